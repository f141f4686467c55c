/*
 * Lays out and answers a modal question. Open stores the text and kind, shows the box and rebuilds
 * it at once, then returns without waiting for an answer. Rebuild sizes the box from the wrapped
 * text and shows only the buttons that belong to the kind. A button press, Enter or Esc ends in
 * Close, which records the result, passes it to the game object if there is one, and hides the
 * box. The result numbers 1 to 4 also select the button and its caption, so their order must match
 * everywhere.
 */
#include "screens/frame/gmessagebox.h"

#include <cmath>
#include <cstdio>

#include "game/game.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guifont.h"
#include "newgui/guigeometry.h"
#include "newgui/guiscreen.h"
#include "newgui/richtext/guirichtext.h"
#include "screens/frame/gsbase.h"
#include "script/texts.h"

QUARN_DEFINE_TYPE_TAG(GMessageBox)
QUARN_DEFINE_TYPE_TAG(GMsgBoxBtn)

namespace {

// Rounds the corner and the size separately, so the size does not vary with the position: left
// 412.5 and width 100 give 413 to 513.
guiRect RoundedRect(float left, float top, float width, float height) {
    const float l = RoundHalfUp(left), t = RoundHalfUp(top);
    return {l, t, l + RoundHalfUp(width), t + RoundHalfUp(height)};
}

std::string ButtonName(int32_t result) {
    char name[32];
    std::snprintf(name, sizeof name, "MsgBoxBtn%i", int(result));
    return name;
}

// Ordered by result number: entry r - 1 is the caption of result r.
const char* const kCaptionIds[4] = {"MsgBtn_OK", "MsgBtn_Cancel", "MsgBtn_Yes", "MsgBtn_No"};

}  // namespace

// Enter gives the affirmative answer and Esc the negative one. For kind 3 Esc means Cancel, so No
// can be chosen only with its button; a box with just OK gives OK for both keys.
int32_t MessageBoxKeyResult(int32_t kind, bool escape) {
    switch (kind) {
        case 1: return escape ? MsgResultCancel : MsgResultOk;
        case 2: return escape ? MsgResultNo : MsgResultYes;
        case 3: return escape ? MsgResultCancel : MsgResultYes;
        default: return MsgResultOk;
    }
}

// ---- button ----

GMsgBoxBtn::GMsgBoxBtn(GMessageBox* box, const char* caption, int32_t result)
    : guiControl(ButtonName(result).c_str(), box, guiRect{0, 0, 100, 25}, box),
      mBox(box),
      mResult(result),
      mCaption(caption),
      mFrame(new guiFrameBox()),
      mCaptionVb(nullptr) {
    // Each character takes 4 vertices and 6 indices, so a caption of six needs 24 and 36. An empty
    // caption still reserves room for one, which avoids a buffer of size zero.
    const size_t chars = size_t(mCaption.Length) > 0 ? size_t(mCaption.Length) : 1;
    mCaptionVb = new guiVertexBuffer(true, int32_t(4 * chars), int32_t(6 * chars), GuiTriangleList);
    // Stays hidden until the box's Rebuild places it.
    Hide(false);
}

GMsgBoxBtn::~GMsgBoxBtn() {
    delete mCaptionVb;
    delete mFrame;
}

bool GMsgBoxBtn::OnMouseEnter() {
    mHover = true;
    mDirty = true;
    return true;
}

bool GMsgBoxBtn::OnMouseLeave() {
    mHover = false;
    mDirty = true;
    return true;
}

bool GMsgBoxBtn::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    // Answers on the press of the left button, not on its release; other codes are left unhandled.
    if (code != 1) return false;
    mBox->Close(mResult);
    return true;
}

void GMsgBoxBtn::OnDraw(int phase) {
    if (phase != 0) return;
    mFrame->Draw();
    mCaptionVb->Draw();
}

void GMsgBoxBtn::Rebuild() {
    mFrame->SetRect(mAbsRect, mHover ? 0xFF00B6EDu : 0xFF5C84AEu, mHover ? 0x805C84AEu : 0x80000000u);
    const guiPoint centre{(mAbsRect.x1 + mAbsRect.x2) / 2, (mAbsRect.y1 + mAbsRect.y2) / 2};
    // Without a font the caption is skipped, but the frame is still updated.
    if (GuiFontMedium)
        mCaptionVb->SetTextCentered(centre, mCaption.c_str(), mHover ? 0xFFFFFFFFu : 0xFFD0D0D0u, GuiFontMedium,
                                    int(size_t(mCaption.Length)));
    mDirty = false;
}

// ---- box ----

GMessageBox::GMessageBox(GSBase* screen)
    : guiControl("MsgBox", nullptr, guiRect{0, 0, float(screen->Width()), float(screen->Height())}, screen),
      mOwner(screen),
      mText("NO MESSAGE"),
      mBackground(new guiVertexBuffer(false, 4, GuiTriangleFan)),
      mFrame(new guiFrameBox()) {
    SetFlag(GuiFlagFocusable, true);
    SetFlag(GuiFlagEnabled, true);
    for (int32_t r = 1; r <= 4; ++r) {
        // An id without a text is used unchanged, upper-cased.
        mButtons[r - 1] = new GMsgBoxBtn(this, GetTextUpper(kCaptionIds[r - 1]), r);
    }
    screen->Controls().Add(this);
    Hide(false);
}

GMessageBox::~GMessageBox() {
    delete mBackground;
    delete mFrame;
}

void GMessageBox::Open(const char* text, int32_t kind) {
    mText = text ? text : "";
    mKind = kind;
    mDirty = true;
    Show(false);
    mOwner->Controls().BringToFront(this);
    // Rebuilding here rather than waiting for the dirty flag puts the buttons of the new kind in
    // place before Open returns.
    Rebuild();
    SetFocus();
}

void GMessageBox::Close(int32_t result) {
    // Kept even without a game object. The result is written before the done flag, so whoever sees
    // the flag finds the answer already there.
    mLastResult = result;
    if (TheGame) {
        TheGame->ModalResult = result;
        TheGame->ModalDone = true;
    }
    Hide(false);
}

bool GMessageBox::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code != 13 && code != 27) return false;
    Close(MessageBoxKeyResult(mKind, code == 27));
    // With Yes/No/Cancel the key also travels on to the screen.
    return mKind != 3;
}

void GMessageBox::OnDraw(int phase) {
    if (phase != 0) return;
    mBackground->Draw();
    mFrame->Draw();
    mTextList.Draw();
}

void GMessageBox::Rebuild() {
    const float W = float(mOwner->Width()), H = float(mOwner->Height());
    mBackground->SetRect(guiRect{0, 0, W, H}, 0x80000000u, nullptr);
    guiFont* font = GuiFontMedium;
    const float th = font ? float(font->MeasureWrapped(mText.c_str(), 360, '@')) : 0;
    // The 60 is three margins of 20, above the text, between text and buttons, and below the
    // buttons, which are 25 high. Text 32 high gives a box of 117; at H = 768 it spans 326 to 443,
    // with the buttons at 398 to 423. The wrap width of 360 is the box's 400 less 20 on each side.
    const float bh = th + 60 + 25;
    const guiRect box = RoundedRect(W / 2 - 200, H / 2 - bh / 2, 400, bh);
    mFrame->SetRect(box, 0xFF00B6EDu, 0xA00086B4u);
    if (font) {
        static const uint32_t colours[10] = {0xFFFFFFFFu, 0xBF000000u, 0xFFFE9202u, 0xFF20C0FFu, 0xA0C0C0C0u,
                                             0xFFD19F00u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        // Alignment is not an argument of the parser, so it has to be set before the call.
        ParagraphAlignment = GuiAlignCentre;
        ParseParagraphText(mTextList, guiPoint{box.x1 + 20, box.y1 + 20}, (box.x2 - 20) - (box.x1 + 20),
                           mText.c_str(), "", font, font, colours, 0, nullptr);
    }
    const float rowTop = box.y2 - 45;
    const float cx = ((box.x1 + 20) + (box.x2 - 20)) / 2;
    // Hides all four first, otherwise buttons from an earlier kind would remain visible.
    for (GMsgBoxBtn* b : mButtons) b->Hide(false);
    auto place = [&](int32_t result, float left) {
        GMsgBoxBtn* b = mButtons[result - 1];
        b->SetRect(RoundedRect(left, rowTop, 100, 25));
        // The button draws its frame and caption from its absolute rectangle, so that must be
        // refreshed after the move and before its own rebuild.
        b->UpdateAbsoluteRect();
        b->Show(false);
        b->SetDirty();
    };
    // Buttons are 100 wide with gaps of 20, centred on cx. Two span cx - 110 to cx + 110, three
    // span cx - 170 to cx + 170. A kind outside 1 to 3 gets a single OK, matching
    // MessageBoxKeyResult.
    switch (mKind) {
        case 1:
            place(MsgResultOk, cx - 110);
            place(MsgResultCancel, cx + 10);
            break;
        case 2:
            place(MsgResultYes, cx - 110);
            place(MsgResultNo, cx + 10);
            break;
        case 3:
            place(MsgResultYes, cx - 170);
            place(MsgResultNo, cx - 50);
            place(MsgResultCancel, cx + 70);
            break;
        default:
            place(MsgResultOk, cx - 50);
            break;
    }
    mDirty = false;
}
