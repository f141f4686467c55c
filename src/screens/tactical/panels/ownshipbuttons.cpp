/*
 * Shows a cluster of three toggle buttons at the bottom of the battle screen and passes their
 * clicks on. A click goes through the owning group to one of the screen's toggle calls; whether a
 * button looks checked is not stored here but read back from the objectives panel or from
 * TacState.PanelMode. The group's update decides which buttons are enabled, partly from the ship
 * pointer written from outside. One index, 0 to 2, ties together the table row, the click target
 * and the checked test, so these must change together.
 */
#include "screens/tactical/panels/ownshipbuttons.h"

#include <cstdio>
#include <string>

#include "basic/render/dtexture.h"
#include "game/screenfactory.h"
#include "newgui/drawing/guidraw.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/panels/objectivespanel.h"
#include "screens/tactical/panels/panelsupport.h"

QUARN_DEFINE_TYPE_TAG(GSTacOwnShipButtons)
QUARN_DEFINE_TYPE_TAG(GSTacOSB_Btn)

namespace {

constexpr const char* kOwnshipbuttonsFile = "GSTacOwnShipPanel";

struct OSBBTNSTR {
    const char* Name;
    const char* TexName;
    const char* IconName;
    const char* Tooltip;
    float Left, Top;
};
// The order is the button index used by OnClick and IsChecked. Left and Top are offsets inside the
// group, not screen positions.
const OSBBTNSTR kButtons[3] = {{"InfoBtn", "info", "info_icon", "tactt_main_info", 20, 0},
                               {"ManualBtn", "manual", "manual_icon", "tactt_main_hand", 39, 15},
                               {"RepairBtn", "repair", "repair_icon", "tactt_main_rep", 10, 15}};

DTexture* ButtonsTex(const std::string& leaf, const char* field, unsigned line) {
    return PanelTexture(("Gui\\Tactics\\OwnShipPanel\\" + leaf).c_str(), field, kOwnshipbuttonsFile, line);
}

}  // namespace

GSTacOSB_Btn::GSTacOSB_Btn(GSTacOwnShipButtons* buttons, int index)
    : guiStateButton(kButtons[index].Name, buttons, guiRect{0, 0, 10, 10}, buttons), mButtons(buttons), mIndex(index) {
    const OSBBTNSTR& b = kButtons[index];
    SetTooltipKeys(this, b.Tooltip);
    mTex[0] = ButtonsTex(std::string(b.TexName) + "btn", "tex", __LINE__);
    mTex[1] = ButtonsTex(std::string(b.TexName) + "btnhover", "texhover", __LINE__);
    mTex[2] = ButtonsTex(std::string(b.TexName) + "btnsel", "texsel", __LINE__);
    mTex[3] = ButtonsTex(std::string(b.TexName) + "btn_low", "texdis", __LINE__);
    mTex[4] = ButtonsTex(b.IconName, "texicon", __LINE__);
}

GSTacOSB_Btn::~GSTacOSB_Btn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSTacOSB_Btn::SetupStates() {
    guiStateButton::SetupStates();
    // Maps a look to a slot of mTex: disabled, normal, checked, hover, checked with hover. A
    // checked button thus keeps its selected texture under the mouse.
    static const int kTexOfLook[5] = {3, 0, 2, 1, 2};
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = mTex[kTexOfLook[s]];
        mLooks[s].Icon = s == 0 ? nullptr : mTex[4];
        mLooks[s].IconColor = 0xFFFFFFFFu;
    }
    mIconHighlight = true;
    const OSBBTNSTR& b = kButtons[mIndex];
    // The 10 by 10 rect from the constructor is only a placeholder; the real size is that of the
    // normal texture.
    mRect = guiRect{b.Left, b.Top, b.Left + TexImageWidth(mTex[0]), b.Top + TexImageHeight(mTex[0])};
    UpdateAbsoluteRect();
}

// Without a subname the answer is the middle of the top edge; a named point is left to the base
// class.
bool GSTacOSB_Btn::GetPoint(const char* subname, guiPoint* out) {
    if (subname && *subname) return guiControl::GetPoint(subname, out);
    *out = guiPoint{(mAbsRect.x1 + mAbsRect.x2) / 2, mAbsRect.y1};
    return true;
}

void GSTacOSB_Btn::OnClick() {
    GSTactical* screen = mButtons->Owner();
    if (mIndex == 0) screen->ToggleObjectives();
    if (mIndex == 1) screen->ToggleManualPanel();
    if (mIndex == 2) screen->ToggleRepairPanel();
}

bool GSTacOSB_Btn::IsChecked() {
    if (mIndex == 0) return GSTacObjectivesPanel::Instance && GSTacObjectivesPanel::Instance->IsOpen();
    // The indices 1 and 2 double as PanelMode values, so renumbering the buttons would break this
    // test.
    return TacState.PanelMode == mIndex;
}

GSTacOwnShipButtons::GSTacOwnShipButtons(GSTactical* screen)
    : guiControl("OSB", nullptr, guiRect{0, 0, 10, 10}, screen), mScreen(screen) {
    screen->Controls().Add(this);
    const float Hs = float(screen->Height());
    mRect = guiRect{174, Hs - 54, 241, Hs};
    UpdateAbsoluteRect();
    mTexPipe = ButtonsTex("piperight", "mTexPipe", __LINE__);
    mPipe = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mInfo = new GSTacOSB_Btn(this, 0);
    if (TacMultiplayer()) mInfo->SetEnabled(false);
    mInfo->CreateBuffers();
    mManual = new GSTacOSB_Btn(this, 1);
    mManual->CreateBuffers();
    mRepair = new GSTacOSB_Btn(this, 2);
    mRepair->CreateBuffers();
}

GSTacOwnShipButtons::~GSTacOwnShipButtons() {
    delete mPipe;
    GuiReleaseTexture(mTexPipe);
}

void GSTacOwnShipButtons::OnUpdate(float, bool before) {
    if (!before) return;
    mManual->SetEnabled(mShip && TacGuiEnabled(10));
    mRepair->SetEnabled(mShip && TacGuiEnabled(11));
    mInfo->SetEnabled(TacGuiEnabled(12) && !TacMultiplayer());
}

void GSTacOwnShipButtons::Rebuild() {
    // The pipe hangs from the bottom: with a screen 768 high and a texture 50 high it spans 715 to
    // 765.
    AddTexturedRect(mPipe, guiPoint{mAbsRect.x1, float(mScreen->Height()) - 3 - TexImageHeight(mTexPipe)}, mTexPipe,
                    0xFFFFFFFFu, 69);
    mDirty = false;
}

void GSTacOwnShipButtons::OnDraw(int phase) {
    if (phase == 0) mPipe->Draw();
}
