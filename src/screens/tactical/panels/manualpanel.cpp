/*
 * Lays out the manual control panel at the bottom right of the tactical screen, where the player
 * switches a ship's devices by hand. SetShip hands a ship to four blocks, whose Fill binds its
 * devices to buttons made once in the block constructors. Selecting a weapon turns on
 * TacState.ManualTargetMode and makes its button blink; FireManualWeapons gives the target to the
 * blinking weapons, and the weapon block ends the mode once none blinks. mBlink is thus state that
 * other code acts on, not just a drawing flag. The shield block has one button and adds up to
 * three rows for active shield components.
 */
#include "screens/tactical/panels/manualpanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <strings.h>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/screenfactory.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guivtxbuff.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/panels/movepanel.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/texts.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"

QUARN_DEFINE_TYPE_TAG(GSTacManualPanel)
QUARN_DEFINE_TYPE_TAG(GSTacMP_Block)
QUARN_DEFINE_TYPE_TAG(GSTacMP_DeviceBtn)
QUARN_DEFINE_TYPE_TAG(GSTacMP_WeaponBtn)

namespace {

constexpr const char* kManualpanelFile = "GSTacManualPanel";

struct BlockDef {
    const char* Name;
    float Width;
    const char* Caption;
    float Preferred;
    int Buttons;
};
// Indexed by block kind, 0 to 3. The same order is assumed by kNames, BelongsToBlock and the
// blocks array in the panel's constructor, so a reordering has to touch them together.
const BlockDef kBlocks[4] = {{"Shield", 123, "taccap_MP_Shield", 80, 1},
                             {"Weapons", 225, "taccap_MP_Weapons", 86, 10},
                             {"Supports", 111, "taccap_MP_Supports", 86, 5},
                             {"Engines", 111, "taccap_MP_Engines", 90, 5}};

// The shield's components in table order: component number, icon, tooltip.
struct ShieldComp {
    int Component;
    const char* Icon;
    const char* Tooltip;
};
// The order is a priority: the block shows at most three rows, so with components 1, 2, 3 and 4
// active it lists 1, 3 and 4 and leaves out 2.
const ShieldComp kComps[5] = {{5, "icons\\power_shield", "gt_ttSHCP_INTEGRITY"},
                              {1, "icons\\partivles_shield", "gt_ttSUBS_ENERGY"},
                              {3, "icons\\bomber_shield", "gt_ttSUBS_BOMB"},
                              {4, "icons\\mask_shield", "gt_ttSHCP_MASK"},
                              {2, "icons\\projectiles_shield", "gt_ttSUBS_BODY"}};

DTexture* ManualTex(const std::string& leaf, const char* field, unsigned line) {
    return PanelTexture(("Gui\\Tactics\\ManualPanel\\" + leaf).c_str(), field, kManualpanelFile, line);
}

// The four looks of a button family ("WeapBtnLeft", "EngineBtn" ...).
void LoadLooks(GSTacDeviceButton* b, const std::string& base) {
    b->mTexBkg = ManualTex(base, "mTexBkg", __LINE__);
    b->mTexBkgDis = ManualTex(base + "Dis", "mTexBkgDis", __LINE__);
    b->mTexBkgHover = ManualTex(base + "Hov", "mTexBkgHover", __LINE__);
    b->mTexBkgLoad = ManualTex(base + "Load", "mTexBkgLoad", __LINE__);
}

const char* BlockButtonName(int kind, int index) {
    static char name[32];
    static const char* const kNames[4] = {"ShieldBtn", "WeaponBtn%i", "SupportBtn%i", "EngineBtn%i"};
    std::snprintf(name, sizeof name, kNames[kind], index);
    return name;
}

bool BelongsToBlock(const TDevice* d, int kind) {
    const UDeviceType* t = d->DevType();
    if (!t) return false;
    switch (kind) {
        // Craft launchers and automatic devices get no button. The shield is missing from this
        // switch because Fill takes it from the ship's ShieldDevice.
        case 1: return d->Category == 1 && !t->Automatic && !d->IsCraftLauncher();
        case 2: return d->Category == 4 && !t->Automatic;
        case 3: return d->Category == 3 && !t->Automatic;
        default: return false;
    }
}

}  // namespace

// ---------------------------------------------------------------- buttons

GSTacMP_DeviceBtn::GSTacMP_DeviceBtn(GSTacMP_Block* block, int index, bool shield)
    : GSTacDeviceButton(BlockButtonName(block->mKind, index), block,
                        shield ? guiRect{5, 16, 101, 36} : guiRect{0, 0, 10, 10}, block),
      mIndex(index), mShield(shield) {
    LoadLooks(this, shield ? "ShieldBtn" : "EngineBtn");
    mCaption = "?????";
    BuildLayout();
    // BuildLayout has just set the size, so the position is applied after it with that size kept.
    // Rows are 14 apart from 16: index 3 starts at 58.
    const float top = shield ? 16 : float(index) * 14 + 16;
    mRect = guiRect{5, top, 5 + (mRect.x2 - mRect.x1), top + (mRect.y2 - mRect.y1)};
    UpdateAbsoluteRect();
}

void GSTacMP_DeviceBtn::OnClick() { ToggleDevice(mDevice); }
void GSTacMP_DeviceBtn::OnRightClick() { SwitchDeviceOff(mDevice); }

void GSTacMP_DeviceBtn::UpdateFromDevice(float) {
    if (!mDevice) return;
    if (!mShield) mBlink = false, mBoxChar = 0;
    const int a = DeviceAvailability(mDevice);
    if (a == 0) mLook = 0;
    else if (a == 2) mLook = 1;
    else if (!mDevice->IsActive()) mLook = 2;
    else if (!mShield) mLook = 4;
    else {
        const UDeviceType* t = mDevice->DevType();
        const TShield* s = mDevice->AsTShield();
        // The shield's split image shows its integrity: 150 of 200 gives 0.75 and look 3, 200 of
        // 200 look 4. Without a maximum or a shield object it counts as full, which also avoids
        // dividing by zero.
        const float maxI = t ? t->v.shield.MaxIntegrity : 0.0f;
        mLoadFraction = s && maxI > 0 ? s->Integrity / maxI : 1.0f;
        mLook = mLoadFraction >= 1 ? 4 : 3;
    }
}

GSTacMP_WeaponBtn::GSTacMP_WeaponBtn(GSTacMP_Block* block, int index)
    : GSTacDeviceButton(BlockButtonName(1, index), block, guiRect{0, 0, 10, 10}, block), mIndex(index) {
    // Even indices form the left column with the box at the right end, odd ones the right column
    // with the box at the left, so the boxes face each other. Index 7 lands at x = 114, y = 3 * 14
    // + 16 = 58.
    const bool left = index % 2 == 0;
    const std::string side = left ? "Left" : "Right";
    mBoxSide = left ? 1 : 2;
    LoadLooks(this, "WeapBtn" + side);
    mTexBox = ManualTex("Box" + side, "mTexBox", __LINE__);
    mTexBoxDis = ManualTex("Box" + side + "Dis", "mTexBoxDis", __LINE__);
    mTexBoxHover = ManualTex("Box" + side + "Hov", "mTexBoxHover", __LINE__);
    mCaption = "?????";
    BuildLayout();
    const float x = left ? 5 : 114, y = float(index / 2) * 14 + 16;
    mRect = guiRect{x, y, x + (mRect.x2 - mRect.x1), y + (mRect.y2 - mRect.y1)};
    UpdateAbsoluteRect();
}

void GSTacMP_WeaponBtn::UpdateFromDevice(float) {
    mBlink = mSelected;
    mBoxChar = 0;
    if (!mDevice) return;
    const int a = DeviceAvailability(mDevice);
    // Clearing mBlink but not mSelected keeps an unusable weapon out of FireManualWeapons while
    // remembering the selection for when it is usable again.
    if (a != 1) {
        mLook = a == 0 ? 0 : 1;
        mBlink = false;
        return;
    }
    if (!mDevice->IsActive()) {
        mLook = 2;
        return;
    }
    const TWeapon* w = mDevice->AsTWeapon();
    const UDeviceType* t = mDevice->DevType();
    const float in = t ? t->EnergyIn : 0.0f;
    mLoadFraction = w && in > 0 ? w->EnergyStored / in : 1.0f;
    mLook = mLoadFraction >= 1 ? 4 : 3;
    TShip* target = w ? w->TargetShip() : nullptr;
    if (target) {
        const std::string mark = ShipMarkLabel(target);
        mBoxChar = mark.empty() ? 0 : mark[0];
    } else if (w && w->TargetObj && w->TargetObj->AsTGate()) {
        mBoxChar = '*';
    } else {
        // A selected weapon that is on but has neither a ship nor a gate as target blinks just
        // while a target is being picked; one with such a target, or one still off, blinks as long
        // as it is selected.
        mBlink = mSelected && !TacState.PendingCommand && TacState.ManualTargetMode;
    }
}

void GSTacMP_WeaponBtn::OnClick() {
    if (DeviceAvailability(mDevice) != 1) return;
    // The first click on a usable weapon that is off switches it on and selects it; further clicks
    // flip the selection and leave the weapon on.
    if (mDevice->IsActive()) {
        mSelected = !mSelected;
    } else {
        SwitchDeviceOn(mDevice);
        mSelected = true;
    }
    if (mSelected) {
        // Targeting replaces move mode and waiting commands. PendingCommand has to go, or
        // UpdateFromDevice would keep a weapon without a target from blinking.
        TacState.ManualTargetMode = true;
        TacState.ManualMoveMode = 0;
        TacState.HoverCommand = nullptr;
        TacState.PendingCommand = nullptr;
    }
}

void GSTacMP_WeaponBtn::OnRightClick() {
    if (!mDevice) return;
    mSelected = false;
    TWeapon* w = mDevice->AsTWeapon();
    if (w && w->TargetObj) w->SetTarget(nullptr, true);
    else SwitchDeviceOff(mDevice);
}

// ---------------------------------------------------------------- blocks

GSTacMP_Block::GSTacMP_Block(GSTacManualPanel* panel, int kind)
    : GSTacOwnDevicePanel(kBlocks[kind].Width, kBlocks[kind].Name, panel, panel), mManualPanel(panel), mKind(kind) {
    mCaption = GetText(kBlocks[kind].Caption);
    if (kind == 0) {
        for (int i = 0; i < 5; ++i) {
            mTexParts[i] = DS ? DTexture::GetTexture(DS, kComps[i].Icon) : nullptr;
            if (!mTexParts[i] && DS) ReportAssertion("mTexParts[i] = Game->DS->GetTexture(SHIELDCOMPTEXS[i])", kManualpanelFile, __LINE__);
        }
        for (int i = 0; i < 3; ++i) {
            mRowLines[i] = new guiVertexBuffer(true, 12, GuiLineList);
            mRowIcons[i] = new guiVertexBuffer(true, 4, GuiTriangleFan);
        }
    }
    mCount = kBlocks[kind].Buttons;
    for (int i = 0; i < mCount; ++i) {
        // The panel casts the buttons of block 1 to GSTacMP_WeaponBtn without a check, so this
        // kind must hold no other type.
        if (kind == 1) mButtons[i] = new GSTacMP_WeaponBtn(this, i);
        else mButtons[i] = new GSTacMP_DeviceBtn(this, i, kind == 0);
    }
}

GSTacMP_Block::~GSTacMP_Block() {
    for (int i = 0; i < 3; ++i) delete mRowLines[i], delete mRowIcons[i];
    for (DTexture*& t : mTexParts) GuiReleaseTexture(t);
}

float GSTacMP_Block::GetPreferredHeight() { return kBlocks[mKind].Preferred; }

bool GSTacMP_Block::GetPoint(const char* subname, guiPoint* out) {
    if (mKind != 0 && subname && *subname)
        for (int i = 0; i < mShown; ++i) {
            const UDeviceType* t = mButtons[i]->mDevice ? mButtons[i]->mDevice->DevType() : nullptr;
            if (t && strcasecmp(t->Name.c_str(), subname) == 0) return mButtons[i]->GetPoint("", out);
        }
    return GSTacOwnDevicePanel::GetPoint("", out);
}

void GSTacMP_Block::Fill(TShip* ship) {
    if (mKind == 0) {
        TDevice* shield = ship ? ship->ShieldDevice : nullptr;
        mButtons[0]->mDevice = shield;
        if (shield) {
            mButtons[0]->mCaption = DeviceCaption(shield);
            Show(false);
        } else {
            Hide(false);
        }
        return;
    }
    mShown = 0;
    // Takes devices in the ship's list order until the buttons run out: an eleventh hand-fired
    // weapon gets none. A null ship skips the loop, and every button is then cleared below.
    for (TDevice* d = ship ? ship->FirstDevice() : nullptr; d && mShown < mCount; d = d->Next) {
        if (!BelongsToBlock(d, mKind)) continue;
        GSTacDeviceButton* b = mButtons[mShown++];
        b->mDevice = d;
        b->mCaption = DeviceCaption(d);
        b->Show(false);
    }
    // Drops the pointers to the previous ship's devices, which the hidden buttons would otherwise
    // keep.
    for (int i = mShown; i < mCount; ++i) mButtons[i]->mDevice = nullptr, mButtons[i]->Hide(false);
}

int GSTacMP_Block::RowComponent(int row) const {
    return row >= 0 && row < mRowCount ? kComps[mRowComponents[row]].Component : 0;
}

void GSTacMP_Block::OnUpdate(float, bool before) {
    if (mKind == 0 && before) {
        mRowCount = 0;
        const TDevice* shield = mButtons[0]->mDevice;
        const UDevice* rec = shield ? shield->UDev : nullptr;
        for (int p = 0; p < 5 && rec && mRowCount < 3; ++p)
            if (rec->ActShieldComps[kComps[p].Component]) mRowComponents[mRowCount++] = p;
        mDirty = true;
    }
    // Waits for the after pass because the buttons work out mBlink in their before pass.
    // Deselecting the last weapon, or firing all of them, thus ends targeting here.
    if (mKind == 1 && !before && TacState.ManualTargetMode) {
        bool blinking = false;
        for (int i = 0; i < mShown; ++i) blinking = blinking || mButtons[i]->mBlink;
        if (!blinking) TacState.ManualTargetMode = false;
    }
}

void GSTacMP_Block::Rebuild() {
    if (mKind == 0) {
        const guiRect& b = mButtons[0]->AbsRect();
        const float f = b.x2 - 36;
        for (int j = 0; j < 3; ++j) {
            mRowLines[j]->mVisible = mRowIcons[j]->mVisible = false;
            if (j >= mRowCount) continue;
            // Rows are 13 high and 15 apart, starting 3 below the button: with b.y2 = 36, row 1
            // runs from 54 to 67 with its middle at 60.5.
            const float t = b.y2 + 3 + float(j) * 15, u = t + 13, m = (t + u) * 0.5f;
            // P[0] to P[2] is an elbow from the button down and across to the box, P[3] to P[6]
            // the corners of the 36 wide box; seg pairs them into two plus four lines, the 12
            // points the buffer was made for.
            const guiPoint P[7] = {{b.x1 + 7, b.y2 - 1}, {b.x1 + 7, m}, {f, m}, {f, t}, {f + 36, t}, {f + 36, u}, {f, u}};
            const guiPoint seg[12] = {P[0], P[1], P[1], P[2], P[3], P[4], P[4], P[5], P[5], P[6], P[6], P[3]};
            mRowLines[j]->SetLines(seg, 12, 0xFF5C84AEu, 66);
            DTexture* icon = mTexParts[mRowComponents[j]];
            if (icon)
                AddTexturedRect(mRowIcons[j],
                                guiPoint{std::floor(f + 18 - PanelTexW(icon) / 2 + 0.5f),
                                         std::floor(m - PanelTexH(icon) / 2 + 0.5f)},
                                icon, 0xFF00B6EDu, 65);
            // Kept relative to the block, since RowAt compares them with local points.
            mRowRects[j] = guiRect{f - mAbsRect.x1, t - mAbsRect.y1, f + 36 - mAbsRect.x1, u - mAbsRect.y1};
        }
    }
    GSTacOwnDevicePanel::Rebuild();
}

void GSTacMP_Block::OnDraw(int phase) {
    if (phase != 0) return;
    DrawFrame();
    for (int j = 0; mKind == 0 && j < mRowCount; ++j) mRowLines[j]->Draw();
    for (int j = 0; mKind == 0 && j < mRowCount; ++j) mRowIcons[j]->Draw();
}

int GSTacMP_Block::RowAt(const guiPoint& p) const {
    for (int j = 0; mKind == 0 && j < mRowCount; ++j) {
        const guiRect& r = mRowRects[j];
        if (p.x >= r.x1 && p.x < r.x2 && p.y >= r.y1 && p.y < r.y2) return j;
    }
    return -1;
}

void GSTacMP_Block::GetTooltip(const guiPoint& local, my_string& out) {
    const int row = RowAt(local);
    if (row < 0) return GSTacOwnDevicePanel::GetTooltip(local, out);
    out = GetText(kComps[mRowComponents[row]].Tooltip);
}

void GSTacMP_Block::GetDescription(const guiPoint& local, my_string& out) {
    const int row = RowAt(local);
    if (row < 0) return GSTacOwnDevicePanel::GetDescription(local, out);
    out = TextOrKey((std::string("-") + kComps[mRowComponents[row]].Tooltip).c_str());
}

// ---------------------------------------------------------------- panel

GSTacManualPanel::GSTacManualPanel(GSTactical* screen)
    : guiControl("MP", nullptr, guiRect{0, 0, 10, 10}, screen), mScreen(screen) {
    GSTacMP_Block** blocks[4] = {&mShield, &mWeapons, &mSupports, &mEngines};
    float x = 0, h = 0;
    for (int k = 0; k < 4; ++k) {
        GSTacMP_Block* b = *blocks[k] = new GSTacMP_Block(this, k);
        const float w = b->Rect().x2 - b->Rect().x1;
        b->SetRect(guiRect{x, 0, x + w, b->Rect().y2 - b->Rect().y1});
        // Widths of 123, 225, 111 and 111 plus 7 after each put the blocks at 0, 130, 362 and 480
        // and the move panel at 598.
        x += w + 7;
        h = std::max(h, b->GetPreferredHeight());
    }
    mMove = new GSTacMP_MovePanel(this);
    const float mw = mMove->Rect().x2 - mMove->Rect().x1, mh = mMove->Rect().y2 - mMove->Rect().y1;
    mMove->SetRect(guiRect{x, 0, x + mw, mh});
    x += mw + 2;
    h = std::max(h, mh);
    const float W = float(screen->Width()), H = float(screen->Height());
    // Flush with the right edge and 39 above the bottom: with H = 1080 and h = 90 it spans 951 to
    // 1041.
    mRect = guiRect{W - x, H - h - 38 - 1, W, H - 38 - 1};
    for (GSTacMP_Block** b : blocks) (*b)->SetRect(guiRect{(*b)->Rect().x1, 0, (*b)->Rect().x2, h});
    screen->Controls().Add(this);
    UpdateAbsoluteRect();
}

GSTacManualPanel::~GSTacManualPanel() = default;

void GSTacManualPanel::SetShip(TShip* ship) {
    if (ship == mShip) return;
    // Has to come before Fill: it walks the old ship's count of shown weapons, and a selection
    // left over would pass to whichever weapon of the new ship lands on the same button.
    if (mShip) ReleaseWeapons();
    TacState.ManualTargetMode = false;
    mShip = ship;
    if (!ship) {
        Hide(false);
        return;
    }
    mShield->Fill(ship);
    mWeapons->Fill(ship);
    mEngines->Fill(ship);
    mSupports->Fill(ship);
}

void GSTacManualPanel::ReleaseWeapons() {
    TacState.ManualTargetMode = false;
    for (int i = 0; i < mWeapons->Shown(); ++i) static_cast<GSTacMP_WeaponBtn*>(mWeapons->Button(i))->mSelected = false;
}

void GSTacManualPanel::FireManualWeapons(Vars* target) {
    for (int i = 0; i < mWeapons->Shown(); ++i) {
        auto* b = static_cast<GSTacMP_WeaponBtn*>(mWeapons->Button(i));
        // Tests mBlink rather than mSelected, so weapons that are selected but unusable are passed
        // over.
        if (!b->mBlink || !b->mDevice || !b->mDevice->UDev) continue;
        if (!b->mDevice->IsActive()) SwitchDeviceOn(b->mDevice);
        if (TWeapon* w = b->mDevice->AsTWeapon()) w->SetTarget(target, true);
        b->mSelected = false;
    }
}
