/*
 * Shows the devices of a ship that the player's race has scanned, one category per tab, and lets
 * the player mark them as targets for the selected ship. SetShip lays the panel out and ends in
 * SelectTab, which empties the button grid; OnUpdate then fills it from the ship's device list and
 * takes out devices that are no longer scanned. Clicks find the ship they mark for through
 * MarkingShip, which reads the shared TacState selection. Changes of tab or content set mDirty,
 * and Rebuild turns the current rectangle into the lines and fade that OnDraw draws.
 */
#include "screens/tactical/lists/gstacenemydevices.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "basic/core/common.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guivtxbuff.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/texts.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GSTacEnemyDevices)
QUARN_DEFINE_TYPE_TAG(GSTacED_Tab)
QUARN_DEFINE_TYPE_TAG(GSTacED_Button)

namespace {

constexpr const char* kGstacenemydevicesFile = "GSTacEnemyDevices";
constexpr float kCell = 102, kRow = 17, kTop = 28;

struct EnemyTabDef {
    const char* Name;
    const char* Caption;
    int Category;
};
// The order is part of the layout: the index is the tab number kept in TacState.EnemyDevSelTab,
// and Shield has to stay last because SetShip hides index 3 and lays out only the first three tabs
// for a ship without a shield.
const EnemyTabDef kEnemyTabs[4] = {{"Engines", "taccap_MP_Engines", 3},
                         {"Supports", "taccap_MP_Supports", 4},
                         {"Weapons", "taccap_MP_Weapons", 1},
                         {"Shield", "taccap_MP_Shield", 2}};

DTexture* Tex(const std::string& leaf, const char* field, unsigned line) {
    return PanelTexture(("Gui\\Tactics\\EnemyShipDevices\\" + leaf).c_str(), field, kGstacenemydevicesFile, line);
}

int PlayerRaceIndex() { return Universe ? Universe->PlayersRace : -1; }

bool ScannedByPlayer(const TDevice* d) {
    const int p = PlayerRaceIndex();
    // Scanned is indexed by race, so the index is checked first; without a universe it is -1 and
    // nothing counts as scanned.
    return p >= 0 && p < 65 && d->Scanned[p];
}

}  // namespace

// ---------------------------------------------------------------- tabs

GSTacED_Tab::GSTacED_Tab(GSTacEnemyDevices* panel, int index)
    : guiStateButton(kEnemyTabs[index].Name, panel, guiRect{0, 0, 10, 10}, panel), mPanel(panel), mIndex(index) {
    mTex[0] = Tex("Tab", "bkg", __LINE__);
    mTex[1] = Tex("TabSel", "bkgsel", __LINE__);
    mTex[2] = Tex("TabHov", "bkghov", __LINE__);
}

GSTacED_Tab::~GSTacED_Tab() {
    // The loop variable is a reference, so GuiReleaseTexture gets the member itself and not a copy
    // of the pointer.
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSTacED_Tab::SetupStates() {
    guiStateButton::SetupStates();
    // Maps each button state to an index in mTex, with -1 for no background. States 2 and 4 take
    // the hover and selected pictures with a fully opaque caption, while 1 and 3 use the dimmer
    // one.
    static const int kBkg[5] = {-1, 0, 1, 2, 1};
    const char* caption = GetText(kEnemyTabs[mIndex].Caption);
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = kBkg[s] >= 0 ? mTex[kBkg[s]] : nullptr;
        if (s == 0) continue;
        mLooks[s].Caption = caption;
        mLooks[s].CaptionColor = s == 2 || s == 4 ? 0xFFFFFFFFu : 0xCCFFFFFFu;
    }
    // The tab takes its size from the normal background picture, and SetShip later uses that size
    // to place the tabs side by side.
    mRect = guiRect{mRect.x1, mRect.y1, mRect.x1 + PanelTexW(mTex[0]), mRect.y1 + PanelTexH(mTex[0])};
    UpdateAbsoluteRect();
}

bool GSTacED_Tab::GetPoint(const char*, guiPoint* out) {
    *out = guiPoint{(mAbsRect.x1 + mAbsRect.x2) * 0.5f, mAbsRect.y2};
    return true;
}

void GSTacED_Tab::GetCaptionPos(const GuiButtonLook& look, guiPoint* out) {
    guiStateButton::GetCaptionPos(look, out);
    out->y -= 1;
}

void GSTacED_Tab::OnClick() { mPanel->SelectTab(mIndex); }
bool GSTacED_Tab::IsChecked() { return mPanel->SelectedTab() == mIndex; }

// ---------------------------------------------------------------- buttons

namespace {
const char* DeviceButtonName(int index) {
    // One static buffer serves all calls, so the text holds only until the next call. The size is
    // enough for any index: 9 letters, at most 11 characters for the number and the final zero
    // make 21.
    static char name[24];
    std::snprintf(name, sizeof name, "DeviceBtn%i", index);
    return name;
}
}  // namespace

GSTacED_Button::GSTacED_Button(GSTacEnemyDevices* panel, int index)
    : GSTacDeviceButton(DeviceButtonName(index), panel, guiRect{0, 0, 10, 10}, panel), mPanel(panel), mIndex(index) {
    mShowBar = true;
    mTexBkg = Tex("DevBtn", "mTexBkg", __LINE__);
    mTexBkgDis = Tex("DevBtnDis", "mTexBkgDis", __LINE__);
    mTexBkgHover = Tex("DevBtnHov", "mTexBkgHover", __LINE__);
    mTexBkgLoad = Tex("DevBtn", "mTexBkgLoad", __LINE__);
    BuildLayout();
}

void GSTacED_Button::UpdateFromDevice(float) {
    mBlink = false;
    // Look 0 stands for an empty slot or a device whose condition is neither 0 nor 1. Both click
    // handlers refuse that look, so such a device cannot be marked or unmarked here.
    if (!mDevice || (mDevice->Condition != 0 && mDevice->Condition != 1)) {
        mLook = 0, mBarValue = 0;
        return;
    }
    // The bar shows what is left: a Damage of 0.25 gives 0.75.
    mBarValue = 1 - mDevice->Damage;
    mLook = DeviceAvailability(mDevice) == 1 ? 2 : 1;
    TShip* a = GSTacEnemyDevices::MarkingShip();
    if (a && mDevice->IsTargetedBy(a)) mBlink = true;
}

void GSTacED_Button::OnClick() {
    const UDeviceType* t = mDevice ? mDevice->DevType() : nullptr;
    TShip* a = GSTacEnemyDevices::MarkingShip();
    // The look is tested first and t is null whenever mDevice is, so the device below is known to
    // exist. Device types flagged NoTarget cannot be marked, and without a selected ship there is
    // nobody to mark for.
    if (mLook == 0 || !t || t->NoTarget || !a) return;
    mDevice->SetTargetedBy(a, !mDevice->IsTargetedBy(a));
}

void GSTacED_Button::OnRightClick() {
    const UDeviceType* t = mDevice ? mDevice->DevType() : nullptr;
    TShip* a = GSTacEnemyDevices::MarkingShip();
    if (mLook == 0 || !t || t->NoTarget || !a) return;
    // Unlike the left click, which toggles, this only removes a mark, so repeated right clicks
    // change nothing more.
    if (mDevice->IsTargetedBy(a)) mDevice->SetTargetedBy(a, false);
}

// ---------------------------------------------------------------- panel

GSTacEnemyDevices::GSTacEnemyDevices(GSTactical* screen)
    : guiControl("EDP", nullptr, guiRect{0, 0, 10, 10}, screen), mScreen(screen) {
    screen->Controls().Add(this);
    mTexFade = Tex("fade", "mTexFade", __LINE__);
    mFadeVb = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mFrameVb = new guiVertexBuffer(true, 6, 10, GuiLineList);
    mTicksVb = new guiVertexBuffer(true, 4, GuiLineList);
    for (int i = 0; i < 4; ++i) {
        mTabs[i] = new GSTacED_Tab(this, i);
        mTabs[i]->CreateBuffers();
    }
    for (int j = 0; j < kButtons; ++j) {
        mButtonsList[j] = new GSTacED_Button(this, j);
        // The buttons are made once and start hidden; Bind shows a button when it gets a device
        // and hides it when it gets null, so no controls are created during the battle.
        mButtonsList[j]->Hide(false);
    }
}

GSTacEnemyDevices::~GSTacEnemyDevices() {
    delete mFadeVb;
    delete mFrameVb;
    delete mTicksVb;
    GuiReleaseTexture(mTexFade);
}

TShip* GSTacEnemyDevices::MarkingShip() {
    const GSTacSelection& sel = TacState.Selection;
    if (sel.Empty()) return nullptr;
    // Only the first selected item counts, so with several ships selected the marks belong to that
    // one. A squadron marks on behalf of the ship that carries its weapon.
    if (sel.ContainsShips) return sel.GetSelectedShip(0);
    TWeapon* squadron = sel.GetSelectedSquadron(0);
    return squadron ? squadron->Ship : nullptr;
}

std::string GSTacEnemyDevices::ScanCaption(const TDevice* d) {
    const UDeviceType* t = d ? d->DevType() : nullptr;
    if (!t) return {};
    if (t->ScanLevel == 2) return DeviceCaption(d);
    // Level 2 has already returned the full caption, level 1 takes the second scan name, and any
    // other level falls back to the first.
    std::string s = t->ScanName[t->ScanLevel == 1 ? 1 : 0];
    UpperCaseText(s);
    return s;
}

bool GSTacEnemyDevices::Listed(const TDevice* d, int category) const {
    if (int(d->Category) != category) return false;
    // Craft launchers are left out of the weapons tab. OnUpdate uses the same test when it decides
    // whether the panel has anything to show.
    return !(d->Category == 1 && d->IsCraftLauncher());
}

GSTacED_Button* GSTacEnemyDevices::FindButton(const TDevice* device) const {
    // Searches only the first mCount buttons, which are the bound ones; later slots hold no
    // device.
    for (int j = 0; j < mCount; ++j)
        if (mButtonsList[j]->mDevice == device) return mButtonsList[j];
    return nullptr;
}

void GSTacEnemyDevices::Bind(int slot, TDevice* device) {
    GSTacED_Button* b = mButtonsList[slot];
    b->mDevice = device;
    if (device) {
        b->mCaption = ScanCaption(device);
        b->Show(false);
    } else {
        b->Hide(false);
    }
}

void GSTacEnemyDevices::SetShip(TShip* ship) {
    // In this return mode the tab comes from the shared record, clamped because a loaded save may
    // hold any integer. Otherwise the panel stays on its current tab from ship to ship.
    if (GSTactical::ReturnMode == 1) mTab = std::clamp(TacState.EnemyDevSelTab, 0, 3);
    mShip = ship;
    // Unbinds everything before the checks, so no button keeps a device of the previous ship even
    // when the panel is then hidden.
    for (int j = 0; j < kButtons; ++j) Bind(j, nullptr);
    mCount = 0;
    if (!ship || !ship->uShip || !ship->uShip->Class || ship->uShip->Class->ID == 0) {
        Hide(false);
        return;
    }
    if (ship->ShieldDevice) {
        mColumns = 4;
        mTabs[3]->Show(false);
    } else {
        mColumns = 3;
        mTabs[3]->Hide(false);
        // The shield tab has just been hidden, so a panel standing on it goes back to the first
        // tab. SelectTab below also writes that change to TacState.
        if (mTab == 3) mTab = 0;
    }
    const float width = float(mColumns) * kCell;
    const float W = float(mScreen->Width());
    const float h = mRect.y2 - mRect.y1;
    // The panel ends 353 from the right edge of the screen and grows to the left. On a screen 1280
    // wide, four columns take 408, so it runs from 519 to 927.
    mRect = guiRect{W - width - 353, 0, W - 353, h};
    UpdateAbsoluteRect();
    for (int i = 0; i < mColumns; ++i) {
        const float tw = mTabs[i]->Rect().x2 - mTabs[i]->Rect().x1, th = mTabs[i]->Rect().y2 - mTabs[i]->Rect().y1;
        // Tabs are placed from the right: tab 0 touches the right edge and each later one stands a
        // tab width further left. Rebuild counts from the same side.
        const float x = width - tw * float(i + 1);
        mTabs[i]->SetRect(guiRect{x, 0, x + tw, th});
        mTabs[i]->UpdateAbsoluteRect();
    }
    for (int j = 0; j < kButtons; ++j) {
        GSTacED_Button* b = mButtonsList[j];
        // Fills rows from left to right. With four columns, button 5 is in column 1 of row 1, at x
        // = 102 and y = 17 + 28 = 45.
        const float x = float(j % mColumns) * kCell, y = float(j / mColumns) * kRow + kTop;
        b->SetRect(guiRect{x, y, x + (b->Rect().x2 - b->Rect().x1), y + (b->Rect().y2 - b->Rect().y1)});
        b->UpdateAbsoluteRect();
    }
    // Comes after the layout because it shortens the rectangle set above. It leaves the grid
    // empty, and the devices appear with the next OnUpdate.
    SelectTab(mTab);
    if (TacState.ShowEnemyDevicePanel && TacGuiEnabled(13)) Show(false);
}

void GSTacEnemyDevices::SelectTab(int tab) {
    tab = std::clamp(tab, 0, 3);
    TacState.EnemyDevSelTab = tab;
    mTab = tab;
    mCategory = kEnemyTabs[tab].Category;
    mCount = 0;
    // The height of a panel without rows, the same as OnUpdate's formula gives for zero rows: 0 +
    // 28 + 4 = 32.
    mRect.y2 = mRect.y1 + 32;
    UpdateAbsoluteRect();
    for (int j = 0; j < kButtons; ++j) Bind(j, nullptr);
    mDirty = true;
}

bool GSTacEnemyDevices::GetPoint(const char* subname, guiPoint* out) {
    if (subname && *subname)
        for (int j = 0; j < mCount; ++j) {
            const UDeviceType* t = mButtonsList[j]->mDevice ? mButtonsList[j]->mDevice->DevType() : nullptr;
            // The subname is matched against the device type's name, ignoring case. If several
            // devices share a type, the first button wins; with no match the answer is the middle
            // of the panel's lower edge.
            if (t && strcasecmp(t->Name.c_str(), subname) == 0) return mButtonsList[j]->GetPoint("", out);
        }
    *out = guiPoint{(mAbsRect.x1 + mAbsRect.x2) * 0.5f, mAbsRect.y2};
    return true;
}

void GSTacEnemyDevices::OnUpdate(float, bool before) {
    if (!before || !mShip) return;
    bool any = false;
    // Looks over all the tabs' categories and not just the open one, so the panel stays in view
    // when the current tab is empty but another has something to list. The search stops at the
    // first hit.
    for (TDevice* d = mShip->FirstDevice(); d && !any; d = d->Next)
        any = ScannedByPlayer(d) && (d->Category >= 2 && d->Category <= 4 ? true : Listed(d, 1));
    const float h = mRect.y2 - mRect.y1;
    if (!any) {
        // With nothing scanned the panel is moved above the screen instead of being hidden. Its
        // height is kept, and the block below brings it back to 0 once a device is scanned.
        mRect = guiRect{mRect.x1, -200, mRect.x2, -200 + h};
        UpdateAbsoluteRect();
        return;
    }
    if (mRect.y1 < 0) {
        mRect = guiRect{mRect.x1, 0, mRect.x2, h};
        UpdateAbsoluteRect();
    }
    bool changed = false;
    for (TDevice* d = mShip->FirstDevice(); d; d = d->Next) {
        if (mCount >= kButtons) break;
        if (!Listed(d, mCategory)) continue;
        if (ScannedByPlayer(d)) {
            // Already listed devices keep their slot and new ones go to the end, so buttons stand
            // in the order the devices were found, not in the order of the ship's list.
            if (FindButton(d)) continue;
            Bind(mCount++, d);
            changed = true;
            continue;
        }
        int k = -1;
        for (int j = 0; j < mCount; ++j)
            if (mButtonsList[j]->mDevice == d) k = j;
        if (k < 0) continue;
        // The devices after it move one place back.
        for (int j = k; j + 1 < mCount; ++j) Bind(j, mButtonsList[j + 1]->mDevice);
        --mCount;
        // After the shift the old last slot still holds a copy of the device now one place
        // earlier, so everything from the new count on is unbound.
        for (int j = mCount; j < kButtons; ++j) Bind(j, nullptr);
        changed = true;
    }
    if (changed) {
        // Rounds up to whole rows: five devices in four columns give (5 + 3) / 4 = 2 rows and a
        // height of 2 * 17 + 28 + 4 = 66.
        const int rows = (mCount + mColumns - 1) / mColumns;
        mRect.y2 = mRect.y1 + float(rows) * kRow + kTop + 4;
        UpdateAbsoluteRect();
        mDirty = true;
    }
}

void GSTacEnemyDevices::Rebuild() {
    const guiRect& r = mAbsRect;
    const float tH = mTabs[0]->Rect().y2 - mTabs[0]->Rect().y1;
    const float t = float(mTab);
    if (mTexFade)
        mFadeVb->SetTexturedRect(guiRect{r.x1 - 4, r.y1 + tH, r.x2 - 2, r.y2}, mFadeVb->mColor, mTexFade,
                                 guiRect{0, 0, TexImageWidth(mTexFade) / TexSurfaceWidth(mTexFade),
                                         TexImageHeight(mTexFade) / TexSurfaceHeight(mTexFade)});
    mFadeVb->mBlend = 65;
    const guiPoint p[6] = {{r.x1 - 4, r.y1 + tH}, {r.x1 - 4, r.y2},          {r.x2 - 2, r.y2},
                           {r.x2 - 2, r.y1 + tH}, {r.x2 - 2 - 102 * t, r.y1 + tH}, {r.x2 - 2 - 102 * t - 97, r.y1 + tH}};
    // Pairs of point indices, one pair per line: left side, bottom, right side, then the top in
    // two pieces. The stretch between points 5 and 4 is left open at the selected tab; for tab 1
    // it runs from 201 to 104 left of the right edge. For tab 0 points 4 and 3 coincide, so the
    // last piece has no length.
    static const uint16_t kSegments[10] = {0, 1, 1, 2, 2, 3, 0, 5, 4, 3};
    mFrameVb->SetIndexedLines(p, 6, kSegments, 10, 0xFFAB8D6Eu);
    mFrameVb->mBlend = 66;
    const float c = float(mColumns);
    const guiPoint ticks[4] = {{r.x2, r.y1}, {r.x2, r.y1 + 6}, {r.x2 - 102 * c, r.y1}, {r.x2 - 102 * c, r.y1 + 6}};
    mTicksVb->SetLines(ticks, 4, 0xFFAB8D6Eu, 66);
    mDirty = false;
}

void GSTacEnemyDevices::OnDraw(int phase) {
    if (phase != 0) return;
    if (mFrameVb->mVisible) mFrameVb->Draw();
    if (mFadeVb->mVisible) mFadeVb->Draw();
    if (mTicksVb->mVisible) mTicksVb->Draw();
}
