/*
 * Runs the popup in which a player edits name, face, chat, voice and port settings. Show copies
 * the options block into the controls, the user changes only the controls, and Apply writes them
 * back and saves, while Cancel just closes; the block therefore stays untouched until Apply. The
 * face chooser keeps the selection, its buttons report clicks to it, and a scroll bar shifts them
 * under a clipped window. RegisterClientOptions must run before other code can create or open the
 * popup through the hooks.
 */
#include "screens/frontend/gmpclientoptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/files/options.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "net/session/gmulti.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/editor/guieditor.h"
#include "newgui/guifont.h"
#include "newgui/guimessage.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/values/gvalues.h"
#include "screens/frame/screencolours.h"
#include "screens/frontend/gsmpbase.h"
#include "script/texts.h"
#include "universe/unpcmanager.h"

QUARN_DEFINE_TYPE_TAG(GMPPopCO_NPCBtn)
QUARN_DEFINE_TYPE_TAG(GMPPopCO_NPCChooser)
QUARN_DEFINE_TYPE_TAG(GMPClientOptions)

namespace {

// Same value as kEdge and GBoxTitle::kOutlineColor, so the popup's lines match the other frames.
constexpr uint32_t kLine = 0xFF5C84AEu;
constexpr uint32_t kSelected = 0xFF00B6EDu;
constexpr float kValueColumn = 80;
// Port 0 is left out because a stored 0 means that no custom port is set.
constexpr int kPortMin = 1, kPortMax = 65535;
// The fifth sound level is the voice volume.
constexpr int kVoiceLevel = 4;

// Gives null until both the game and its NPC manager exist, so callers must cope with a face that
// has no image.
DTexture* ProgramFace(int face) {
    return TheGame && TheGame->npcManager ? TheGame->npcManager->GetFace(face) : nullptr;
}

// The range is checked before the look-up, so the "no face" value -1 gives null and never reaches
// the function.
DTexture* FaceImage(int face) {
    FaceLookup look = ClientOptionsFaces();
    return face >= 0 && face < kFaceCount && look ? look(face) : nullptr;
}

// The number a port field shows now (typed or set), or 0 when it holds no
// port number.
uint32_t PortOf(const GValueEditor* field) {
    // The whole text must be a number in range: "8080" gives 8080, while "80a" stops at the "a"
    // and "70000" is too large, so both give 0.
    const char* text = field->Text().c_str();
    if (!*text) return 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (*end != '\0' || v < kPortMin || v > kPortMax) return 0;
    return uint32_t(v);
}

void ShowPort(GValueEditor* field, uint32_t stored) {
    // The signed cast makes a huge unsigned value negative before clamping: 0xFFFFFFFF becomes -1
    // and shows as 1, as does 0, while 70000 shows as 65535.
    const int v = int(std::clamp<int64_t>(int32_t(stored), kPortMin, kPortMax));
    field->SetValue(v);
    field->SetText(std::to_string(v).c_str());
}

GComboBox* OnOffRow(GSBase* owner, guiControl* parent, const guiRect& r, const char* captionKey,
                    const char* tooltipKey) {
    auto* row = new GComboBox(kValueColumn, owner, r, GetText(captionKey), parent);
    // Item 0 is OFF, item 1 is ON. GetText may share its buffer: each is
    // copied by AddItem before the next look-up.
    row->AddItem(GetText("mpcap_co_OFF"));
    row->AddItem(GetText("mpcap_co_ON"));
    SetTooltipKeys(row, tooltipKey);
    return row;
}

GValueEditor* PortRow(GSBase* owner, guiControl* parent, const guiRect& r, const char* captionKey,
                      const char* tooltipKey) {
    auto* field = new GValueEditor(kValueColumn, owner, r, GetText(captionKey), kPortMin, kPortMax, false, false,
                                   parent);
    field->SetCharset(5);
    SetTooltipKeys(field, tooltipKey);
    return field;
}

float FontHeight() { return GuiFontSmall ? float(GuiFontSmall->Height()) : 0.0f; }

}  // namespace

// Returns a reference so that the image source can be replaced. Do so before the popup is
// constructed: its buttons fetch their images once, in BuildButtons, whereas Select looks the face
// up anew each time.
FaceLookup& ClientOptionsFaces() {
    static FaceLookup lookup = ProgramFace;
    return lookup;
}

int FaceFromOption(uint32_t stored) {
    // Apply stores "no face" as 0xFFFFFFFF; the cast turns that back into -1. Any other number
    // outside the face range also ends as -1.
    const int32_t face = int32_t(stored);
    return face >= 0 && face < kFaceCount ? face : -1;
}

// ---- face button ----

GMPPopCO_NPCBtn::GMPPopCO_NPCBtn(GMPPopCO_NPCChooser* chooser, int face, const guiPoint& at, DTexture* image)
    : guiControl(("NPCBtn" + std::to_string(face)).c_str(), chooser,
                 guiRect{at.x, at.y, at.x + kSize, at.y + kSize}, chooser),
      mChooser(chooser),
      mFace(face),
      mImage(image) {
    mPicture = new guiVertexBuffer(false, 4, GuiTriangleFan);
    mOutline = new guiVertexBuffer(false, 4, 8, GuiLineList);
    UpdateAbsoluteRect();
}

GMPPopCO_NPCBtn::~GMPPopCO_NPCBtn() {
    delete mPicture;
    delete mOutline;
}

// The colour is baked into the outline by Rebuild, so a new selection shows only after the button
// has been marked dirty, which Select does.
uint32_t GMPPopCO_NPCBtn::OutlineColour() const { return mChooser->Selected() == mFace ? kSelected : kLine; }

bool GMPPopCO_NPCBtn::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code != 1) return false;
    mChooser->Select(mFace);
    return true;
}

// A button scrolled partly out of the window reacts only on its visible part. The right and bottom
// edges are exclusive, so a point exactly on w.x2 misses.
bool GMPPopCO_NPCBtn::HitTest(const guiPoint& p) {
    const guiRect w = mChooser->VisibleWindow();
    return guiControl::HitTest(p) && w.x1 <= p.x && p.x < w.x2 && w.y1 <= p.y && p.y < w.y2;
}

void GMPPopCO_NPCBtn::OnParentMoved() {
    guiControl::OnParentMoved();
    // The vertices hold absolute screen coordinates, so every move of the parent, scrolling
    // included, makes them stale.
    mDirty = true;
}

void GMPPopCO_NPCBtn::Rebuild() {
    const guiRect& a = mAbsRect;
    const guiPoint corners[4] = {{a.x1, a.y1}, {a.x2, a.y1}, {a.x2, a.y2}, {a.x1, a.y2}};
    static const uint16_t kSegments[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    mOutline->SetIndexedLines(corners, 4, kSegments, 8, OutlineColour());
    // The picture is inset by one unit on each side to leave the outline uncovered.
    if (mImage)
        AddTexturedRectScaled(mPicture, {a.x1 + 1, a.y1 + 1, a.x2 - 1, a.y2 - 1}, mImage, kWhite, 65);
    mDirty = false;
}

void GMPPopCO_NPCBtn::OnDraw(int phase) {
    if (phase != 0) return;
    if (mImage) mPicture->Draw();
    mOutline->Draw();
}

// ---- face chooser ----

GMPPopCO_NPCChooser::GMPPopCO_NPCChooser(GMPPopupBase* popup, const guiRect& rect)
    : guiControl("NPCChooser", popup, rect, popup), mPopup(popup) {
    mTexL = GuiTextureOrAssert("GUI\\MP\\Popup\\ClientOptions\\CharsL", "mTexL");
    mTexM = GuiTextureOrAssert("GUI\\MP\\Popup\\ClientOptions\\CharsM", "mTexM");
    mTexR = GuiTextureOrAssert("GUI\\MP\\Popup\\ClientOptions\\CharsR", "mTexR");
    mStrip = new VertexBufferList(false);
    for (int i = 0; i < 3; ++i) mStrip->Append(new guiVertexBuffer(false, 4, GuiTriangleFan));
    mFacePicture = new guiVertexBuffer(false, 4, GuiTriangleFan);
    mConnectors = new guiVertexBuffer(false, 6, GuiLineList);
    UpdateAbsoluteRect();
}

GMPPopCO_NPCChooser::~GMPPopCO_NPCChooser() {
    delete mStrip;
    delete mFacePicture;
    delete mConnectors;
    GuiReleaseTexture(mTexL);
    GuiReleaseTexture(mTexM);
    GuiReleaseTexture(mTexR);
}

// Call once: mButtons is not reset, so a second call would add another set of buttons after the
// first and another scroll bar.
void GMPPopCO_NPCChooser::BuildButtons() {
    for (int face = 0; face < kFaceCount; ++face) {
        DTexture* image = FaceImage(face);
        // Faces without an image get no button and leave no gap, since the place comes from
        // mButtons and not from the face number. If face 1 has no image, face 2 takes the second
        // place, at x = 5 + kStep.
        if (!image) continue;
        auto* b = new GMPPopCO_NPCBtn(this, face, {5 + kStep * float(mButtons), 3}, image);
        SetTooltipKeys(b, "mpcctt_face");
        ++mButtons;
    }
    const guiRect& r = mRect;
    // The bar is a child of the popup, so the child offset that moves the buttons does not move
    // it. That is why its rectangle starts from mRect, the chooser's place within the popup. Its
    // notifications come to the chooser.
    mScroll = new guiQuarnScrollBar(GuiBarStarMap, "NPCSlider", mPopup, {r.x1 + 5, r.y1 + 40, r.x1 + 381, r.y1 + 50},
                                    this);
    mPopup->Children().BringToFront(mScroll);
    mScroll->UpdateAbsoluteRect();
    // The range is the length of the button row beyond the window, so the end of the bar brings
    // the last button into view.
    mScroll->SetRange(kStep * float(mButtons) - kWindow);
    mScroll->SetPosition(0, false);
}

void GMPPopCO_NPCChooser::Select(int face) {
    // Any number outside the face range becomes -1, which matches no button and leaves the picture
    // square empty.
    mSelected = face >= 0 && face < kFaceCount ? face : -1;
    mSelectedImage = FaceImage(mSelected);
    mDirty = true;
    // Both the button that loses the selection and the one that gains it need a new outline
    // colour, so all are marked for rebuilding.
    for (guiControl* c = mChildren->Head(); c; c = c->NextSibling()) c->SetDirty();
}

bool GMPPopCO_NPCChooser::OnNotify(guiControl* sender, int32_t code, intptr_t) {
    if (sender != mScroll || code != ScrollChanged) return false;
    // Rounding down keeps the buttons on whole units: position 12.7 shifts them left by 12.
    // HitTest and Draw use the window, which stays in place.
    SetChildOffset({-std::floor(mScroll->Position()), 0});
    UpdateAbsoluteRect();
    return true;
}

guiRect GMPPopCO_NPCChooser::VisibleWindow() const {
    const guiRect& a = mAbsRect;
    // The corner (5, 3) is also where BuildButtons puts the first button, and 5 to 381 is the span
    // of the scroll bar; change these together.
    return {a.x1 + 5, a.y1 + 3, a.x1 + 381, a.y1 + 37};
}

void GMPPopCO_NPCChooser::OnParentMoved() {
    guiControl::OnParentMoved();
    mDirty = true;
}

void GMPPopCO_NPCChooser::Rebuild() {
    const guiRect& a = mAbsRect;
    // The strip runs 78 units past the control's own right edge to make room for the 64 x 64
    // picture square of the selected face.
    AddThreeSliceBar(*mStrip, 0, {a.x1, a.y1, a.x2 + 78, a.y2}, mTexL, mTexM, mTexR, kWhite, 65);
    const guiRect square{a.x2 + 13, a.y1 + 1, a.x2 + 77, a.y1 + 65};
    if (mSelectedImage)
        AddTexturedRectScaled(mFacePicture, square, mSelectedImage, kWhite, 65);
    else
        mFacePicture->SetRect(square, 0, nullptr);  // an empty square
    // Points are taken in pairs, so the corner at (208, 58) appears twice. The first two lines
    // lead from the scroll bar to the picture square; the third climbs 29 units from the top edge,
    // which from y = 148 in the popup reaches 119, the bottom of the name field.
    const guiPoint lines[6] = {{a.x1 + 208, a.y1 + 46}, {a.x1 + 208, a.y1 + 58}, {a.x1 + 208, a.y1 + 58},
                               {a.x1 + 393, a.y1 + 58}, {a.x1 + 424, a.y1},      {a.x1 + 424, a.y1 - 29}};
    mConnectors->SetLines(lines, 6, kLine, 66);
    mDirty = false;
}

void GMPPopCO_NPCChooser::Draw() {
    mStrip->Draw();
    mConnectors->Draw();
    // Drawn before the clip is set, because the square lies outside the button window.
    if (mSelectedImage) mFacePicture->Draw();
    guiRender* render = guiRender::Instance;
    guiRect saved;
    if (render) {
        saved = render->GetClip();
        render->SetClip(VisibleWindow());
    }
    // Buttons scrolled wholly out of the window are not drawn at all.
    const guiRect w = VisibleWindow();
    for (guiControl* c = mChildren->Tail(); c; c = c->PrevSibling()) {
        const guiRect& r = c->AbsRect();
        if (c->Visibility() != GuiHidden && r.x2 > w.x1 && r.x1 < w.x2) c->Draw();
    }
    // Without this, whatever is drawn next would stay clipped to the button window.
    if (render) render->SetClip(saved);
}

// ---- the popup ----

GMPClientOptions::GMPClientOptions(GSMPBase* owner)
    : GMPPopupBase("ClientOptions", owner, CentredOn(owner, kWidth, kHeight), GetText("mpcap_ClientOptions")),
      mOwnerScreen(owner) {
    const float fh = FontHeight();

    GuiStyleDesc style = DefaultGuiStyle;
    style.Font = GuiFontSmall;
    style.MaxLength = kNameChars;
    mName = new guiEditor(style, "edPlayerName", this, {259, 105, 524, 119}, this);
    mName->mRequireNonBlank = mName->mNoLeadingSpace = mName->mNoTrailingSpace = true;
    SetTooltipKeys(mName, "mpcctt_name");
    // The label sits above the field by the font height plus 2: a height of 10 puts it at y = 93.
    mNameLabel = new guiLabel(this, GetText("mpcap_co_PlayerName"), GuiFontSmall, guiPoint{259, 105 - (fh + 2)}, kWhite,
                              false);

    mChooser = new GMPPopCO_NPCChooser(this, {84, 148, 465, 214});
    SetTooltipKeys(mChooser, "mpcctt_face");

    mVoice = OnOffRow(owner, this, {42, 253, 272, 271}, "mpcap_co_Voice", "mpcctt_VoiceOn");
    mChat = OnOffRow(owner, this, {42, 341, 272, 359}, "mpcap_co_Chat", "mpcctt_ChatOn");
    mPortChoice = OnOffRow(owner, this, {341, 253, 571, 271}, "mpcap_co_DefPort", "mpcctt_CustPort");
    mPort = PortRow(owner, this, {341, 283, 571, 301}, "mpcap_co_PortNum", "mpcctt_CustPort");
    mMasterChoice = OnOffRow(owner, this, {341, 323, 571, 341}, "mpcap_co_MSDefPort", "mpcctt_CusSrvPort");
    mMasterPort = PortRow(owner, this, {341, 353, 571, 371}, "mpcap_co_MSPortNum", "mpcctt_CusSrvPort");

    // The range of 100 makes the position a percentage; LoadFromOptions and Apply convert to and
    // from a level of 0 to 1.
    mVolume = new guiQuarnScrollBar(GuiBarSliderTrack, "VolSlider", this, {44, 292, 270, 303}, this);
    mVolume->SetRange(100);
    SetTooltipKeys(mVolume, "mpcctt_VoiceVol");
    mVolumeLabel = new guiLabel(this, GetText("mpcap_co_Volume"), GuiFontSmall, guiPoint{42, 292 - (fh + 4)}, kWhite,
                                false);
    const std::string testCaption = GetTextUpper("mpcap_co_VoiceTest");
    mVoiceTest = new GMPPop_SimpleButton(this, {0, 310}, this, testCaption.c_str());
    mVoiceTest->CreateBuffers();
    // The width depends on the caption, so the button is made at x = 0, measured, then moved to
    // end at x = 270, level with the slider. A width of 60 gives 210 to 270.
    const float testWidth = mVoiceTest->Rect().x2 - mVoiceTest->Rect().x1;
    mVoiceTest->SetRect({270 - testWidth, 310, 270, mVoiceTest->Rect().y2});
    mVoiceTest->UpdateAbsoluteRect();
    SetTooltipKeys(mVoiceTest, "mpcctt_VoiceTest");
    // Voice is not offered: its controls exist but stay hidden.
    for (guiControl* c : {static_cast<guiControl*>(mVoice), static_cast<guiControl*>(mVolume),
                          static_cast<guiControl*>(mVolumeLabel), static_cast<guiControl*>(mVoiceTest)})
        c->SetVisibility(GuiHidden);

    mOKCancel = new GMP_OKCancel(owner, this, {0, 0});
    PlaceAtContentBottom(mOKCancel);

    mTexVolL = GuiTextureOrAssert("GUI\\MP\\Popup\\ClientOptions\\VolumeL", "mTexVolL");
    mTexVolM = GuiTextureOrAssert("GUI\\MP\\Popup\\ClientOptions\\VolumeM", "mTexVolM");
    mTexVolR = GuiTextureOrAssert("GUI\\MP\\Popup\\ClientOptions\\VolumeR", "mTexVolR");
    mSeparator = new guiVertexBuffer(false, 2, GuiLineList);
    mTrough = new VertexBufferList(false);
    for (int i = 0; i < 3; ++i) mTrough->Append(new guiVertexBuffer(false, 4, GuiTriangleFan));

    mChooser->BuildButtons();
    mDirty = true;
}

// Frees only the buffers and textures the constructor obtained; the controls are not deleted here.
GMPClientOptions::~GMPClientOptions() {
    delete mSeparator;
    delete mTrough;
    GuiReleaseTexture(mTexVolL);
    GuiReleaseTexture(mTexVolM);
    GuiReleaseTexture(mTexVolR);
}

// Reloading on each opening discards edits left in the controls by an earlier Cancel. The owner's
// buttons and menu stay disabled until Hide enables them again.
void GMPClientOptions::Show(bool animate) {
    GMPPopupBase::Show(animate);
    mOwnerScreen->EnableMainButtons(false);
    mOwnerScreen->EnableMenuItems(false);
    LoadFromOptions();
}

void GMPClientOptions::Hide(bool animate) {
    GMPPopupBase::Hide(animate);
    mOwnerScreen->EnableMainButtons(true);
    mOwnerScreen->EnableMenuItems(true);
}

void GMPClientOptions::LoadFromOptions() {
    const MultiplayerOptions& m = Options::Block.Multiplayer;
    mName->SetText(m.PlayerName);
    mVoice->SetCurrent(m.VoiceEnabled != 0 ? 1 : 0);
    // The ports are unsigned in the block; a negative number read from an
    // older file stands there as a huge one and counts as off.
    const bool customPort = int32_t(m.Port) > 0;
    mPortChoice->SetCurrent(customPort ? 1 : 0);
    if (mPort->Enabled() != customPort) mPort->SetEnabled(customPort);
    ShowPort(mPort, m.Port);
    const bool customMaster = int32_t(m.MasterClientPort) > 0;
    mMasterChoice->SetCurrent(customMaster ? 1 : 0);
    if (mMasterPort->Enabled() != customMaster) mMasterPort->SetEnabled(customMaster);
    ShowPort(mMasterPort, m.MasterClientPort);
    mChat->SetCurrent(m.ChatEnabled != 0 ? 1 : 0);
    mChooser->Select(FaceFromOption(m.PlayerFace));
    mChooser->UpdateAbsoluteRect();
    // A level of 0.35 shows as 35. The finite check is needed because clamping would let a NaN
    // through; NaN and infinity both show as 0.
    const float level = Options::Block.Sound.Levels[kVoiceLevel] * 100.0f;
    mVolume->SetPosition(std::isfinite(level) ? std::clamp(level, 0.0f, 100.0f) : 0.0f, false);
}

void GMPClientOptions::Apply() {
    MultiplayerOptions& m = Options::Block.Multiplayer;
    // A name too long for the field is cut to fit and still ends in a zero.
    std::snprintf(m.PlayerName, sizeof m.PlayerName, "%s", mName->Text().c_str());
    m.PlayerFace = uint32_t(int32_t(mChooser->Selected()));
    m.VoiceEnabled = mVoice->Current() == 1 ? 1 : 0;
    // Voice off releases the running session's voice connection.
    if (gMulti && m.VoiceEnabled == 0) gMulti->ReleaseVoice();
    Options::Block.Sound.Levels[kVoiceLevel] = mVolume->Position() * 0.01f;
    m.ChatEnabled = mChat->Current() == 1 ? 1 : 0;
    // An ON choice whose field holds no valid port also stores 0, so the row shows OFF at the next
    // opening.
    m.Port = mPortChoice->Current() == 1 ? PortOf(mPort) : 0;
    m.MasterClientPort = mMasterChoice->Current() == 1 ? PortOf(mMasterPort) : 0;
    Options::Save(false, true, false, true);
    Hide(false);
    // Sent last, so the listener finds the options stored and the popup hidden. Cancel sends the
    // same message, which therefore does not tell whether anything changed.
    NotifyListener(MsgClosed, 0);
}

void GMPClientOptions::Cancel() {
    Hide(false);
    NotifyListener(MsgClosed, 0);
}

// Code 13 applies and 27 cancels, but only while the popup is fully shown and neither Shift nor
// Ctrl is held; otherwise the key is left unhandled.
bool GMPClientOptions::OnButtonDown(const guiPoint&, uint8_t code, int32_t mods) {
    if (code != 13 && code != 27) return false;
    if (mods & (GuiModShift | GuiModCtrl)) return false;
    if (mVisibility != GuiShown) return false;
    if (code == 13)
        Apply();
    else
        Cancel();
    return true;
}

bool GMPClientOptions::OnNotify(guiControl* sender, int32_t code, intptr_t) {
    if (code == GMP_OKCancel::MsgOK) {
        Apply();
        return true;
    }
    if (code == GMP_OKCancel::MsgCancel) {
        Cancel();
        return true;
    }
    if (code == ComboChanged) {
        if (sender == mPortChoice) {
            const bool on = mPortChoice->Current() == 1;
            if (mPort->Enabled() != on) mPort->SetEnabled(on);
        } else {
            // A change in any other combo box also lands here. This is harmless, as the state is
            // read from mMasterChoice and not from the sender.
            const bool on = mMasterChoice->Current() == 1;
            if (mMasterPort->Enabled() != on) mMasterPort->SetEnabled(on);
        }
        return true;
    }
    return sender != nullptr && sender == mVoiceTest;
}

void GMPClientOptions::Rebuild() {
    GMPPopupBase::Rebuild();
    const guiRect& a = mAbsRect;
    const guiPoint line[2] = {{a.x1 + 23, a.y1 + 243}, {a.x1 + 581, a.y1 + 243}};
    mSeparator->SetLines(line, 2, kLine, 66);
    // The trough spans x 42 to 272, two units more on each side than the slider that runs in it.
    AddThreeSliceBar(*mTrough, 0, {a.x1 + 42, a.y1 + 293, a.x1 + 272, a.y1 + 303}, mTexVolL, mTexVolM, mTexVolR,
                     kWhite, 65);
    mDirty = false;
}

void GMPClientOptions::OnDraw(int phase) {
    // The base draws first, so the separator and trough appear on top of the popup's own drawing.
    GMPPopupBase::OnDraw(phase);
    if (phase != 0) return;
    mSeparator->Draw();
    mTrough->Draw();
}

void RegisterClientOptions() {
    GMPClientOptionsHooks& h = ClientOptionsHooks();
    h.Create = [](GSMPBase* owner) -> guiControl* { return new GMPClientOptions(owner); };
    h.LoadFromOptions = [](guiControl* popup) {
        // The hook receives a plain guiControl, so the type is checked before the cast; null or
        // another kind of control is ignored.
        if (popup && popup->IsA(GMPClientOptions::Class)) static_cast<GMPClientOptions*>(popup)->LoadFromOptions();
    };
    ShellNeighbours().OpenClientOptions = [] {
        // The screen is looked up at each call, not at registration, so the popup opens on
        // whichever front-end screen is current then.
        GSMPBase* screen = GSMPBase::CurrentFrontEndScreen;
        if (!screen) {
            LogPrint("mpoptions: no front-end screen is shown");
            return;
        }
        screen->OpenClientOptions();
    };
}
