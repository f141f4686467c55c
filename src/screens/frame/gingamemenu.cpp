/*
 * Builds a hidden menu from a table of label and command pairs, then shows it on Open. The
 * constructor loads the textures first, because the sizes of the frame and the button column come
 * from them, and stores each command under the same index as its button. A click looks up the
 * command by that index and passes it to the handler. Whether a button is enabled is decided in
 * Open, so a change while the menu is showing has no effect until it is opened again.
 */
#include "screens/frame/gingamemenu.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "basic/render/dtexture.h"
#include "newgui/guigeometry.h"
#include "newgui/guiscreen.h"
#include "screens/frame/gsbase.h"
#include "script/texts.h"

QUARN_DEFINE_TYPE_TAG(GIngameMenu)
QUARN_DEFINE_TYPE_TAG(GIngameMenuCmd)

namespace {

std::string CmdName(int32_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "IngameMenuBtn%i", int(index));
    return name;
}

}  // namespace

// ---- command button ----

GIngameMenuCmd::GIngameMenuCmd(GIngameMenu* menu, const guiRect& rect, int32_t index, const char* labelId)
    : guiStateButton(CmdName(index).c_str(), menu, rect, nullptr), mMenu(menu), mIndex(index), mLabel(labelId) {}

// Only hands over the command text; the menu is not hidden here. Without a handler a click does
// nothing.
void GIngameMenuCmd::OnClick() {
    if (mMenu->Handler()) mMenu->Handler()->OnCommand(mMenu->Command(mIndex));
}

void GIngameMenuCmd::SetupStates() {
    // The base setup runs first so that the textures, captions and colours below replace whatever
    // it set.
    guiStateButton::SetupStates();
    const std::string caption = GetTextUpper(mLabel.c_str());
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = s == 3 ? mMenu->ItemHoverTexture() : mMenu->ItemTexture();
        mLooks[s].Caption = caption.c_str();
    }
    // State 0 is drawn at about half opacity (alpha 0x80 of 0xFF), both background and caption.
    mLooks[0].BackgroundColor = 0x80FFFFFFu;
    mLooks[0].CaptionColor = 0x80FFFFFFu;
}

// ---- menu ----

GIngameMenu::GIngameMenu(GSBase* screen, const GIngameMenuEntry* table, CIngameMenuHandler* handler)
    : guiControl("IngameMenu", nullptr, guiRect{0, 0, float(screen->Width()), float(screen->Height())}, nullptr),
      mOwner(screen),
      mHandler(handler),
      mShade(new guiVertexBuffer(false, 4, GuiTriangleFan)) {
    // Counts up to the entry with a null label, so a table without one would be read past its end.
    // A null table gives no buttons.
    int32_t n = 0;
    while (table && table[n].Label) ++n;

    mFrameTex.TopLeft = GuiTextureOrAssert("GUI\\IngameMenu\\FrameTL", "mTexTL");
    mFrameTex.Top = GuiTextureOrAssert("GUI\\IngameMenu\\FrameT", "mTexT");
    mFrameTex.TopRight = GuiTextureOrAssert("GUI\\IngameMenu\\FrameTR", "mTexTR");
    mFrameTex.Left = GuiTextureOrAssert("GUI\\IngameMenu\\FrameL", "mTexL");
    mFrameTex.Right = GuiTextureOrAssert("GUI\\IngameMenu\\FrameR", "mTexR");
    mFrameTex.BottomLeft = GuiTextureOrAssert("GUI\\IngameMenu\\FrameBL", "mTexBL");
    mFrameTex.Bottom = GuiTextureOrAssert("GUI\\IngameMenu\\FrameB", "mTexB");
    mFrameTex.BottomRight = GuiTextureOrAssert("GUI\\IngameMenu\\FrameBR", "mTexBR");
    mItemTex = GuiTextureOrAssert("GUI\\MP\\menuitem", "mTexItem");
    mItemHoverTex = GuiTextureOrAssert("GUI\\MP\\menuitemhov", "mTexItemHov");

    const float W = float(screen->Width()), H = float(screen->Height());
    mShade->SetRect(guiRect{0, 0, W, H}, 0xC0000000u, nullptr);
    const float iw = float(mItemTex->Width), ih = float(mItemTex->Height);
    const float fw = iw + 32 + float(mFrameTex.Left->Width) + float(mFrameTex.Right->Width);
    // Rows plus gaps of 10 between them, 32 of padding and the frame's own edges. Three items 40
    // high need 120 + 20 + 32 = 172 before the edges.
    const float fh = ih * float(n) + float(n - 1) * 10 + 32 + float(mFrameTex.Top->Height) +
                     float(mFrameTex.Bottom->Height);
    const float fl = RoundHalfUp(W / 2 - fw / 2), ft = RoundHalfUp(H / 2 - fh / 2);
    mFrameRect = guiRect{fl, ft, fl + RoundHalfUp(fw), ft + RoundHalfUp(fh)};
    for (int i = 0; i < 9; ++i) mFrame.Append(new guiVertexBuffer(false, 4, GuiTriangleFan));
    AddNineSliceFrame(mFrame, mFrameTex, mFrameRect);

    const float left = RoundHalfUp(W / 2 - iw / 2);
    // Centres the column on the screen like the frame around it. With H = 768 and three items 40
    // high the column is 140 high, so the rows start at 314, 364 and 414.
    const float top = RoundHalfUp(H / 2 - (float(n - 1) * 10 + float(n) * ih) / 2);
    for (int32_t i = 0; i < n; ++i) {
        // A null command is stored as an empty string, which keeps the indices of commands and
        // buttons in step.
        mCommands.emplace_back(table[i].Command ? table[i].Command : "");
        const float y = top + float(i) * (ih + 10);
        auto* b = new GIngameMenuCmd(this, guiRect{left, y, left + RoundHalfUp(iw), y + RoundHalfUp(ih)}, i, table[i].Label);
        b->CreateBuffers();
        b->Rebuild();
        mButtons.push_back(b);
    }
    SetFlag(GuiFlagFocusable, true);
    screen->Controls().Add(this);
    Hide(false);
}

GIngameMenu::~GIngameMenu() {
    delete mShade;
    ReleaseNineSlice(mFrameTex);
    GuiReleaseTexture(mItemTex);
    GuiReleaseTexture(mItemHoverTex);
}

void GIngameMenu::Open() {
    // Without a handler every button is enabled.
    for (size_t i = 0; i < mButtons.size(); ++i)
        mButtons[i]->SetEnabled(!mHandler || mHandler->IsCommandEnabled(mCommands[i].c_str()));
    Show(false);
    mOwner->Controls().BringToFront(this);
    SetFocus();
}

void GIngameMenu::OnDraw(int phase) {
    if (phase != 0) return;
    mShade->Draw();
    mFrame.Draw();
}

bool GIngameMenu::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code == 27) {
        if (mVisibility == GuiShown) {
            Hide(false);
            mOwner->RefreshDialog();
        }
        // Esc is consumed even when the menu is not showing; only the hiding and the dialog
        // refresh depend on that.
        return true;
    }
    return code == 1 || code == 2;
}
