/*
 * Lists a ship's devices in four blocks of buttons along the bottom right of the screen, where a
 * click changes a device's repair priority. Setting a ship makes each block walk the ship's device
 * list and hand the matching devices to its buttons. From then on a button reads its look, bar and
 * priority digit straight from its device, and a click goes to the device as well, so the button
 * keeps no priority of its own.
 */
#include "screens/tactical/panels/repairpanel.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "screens/tactical/gstactical.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/texts.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/utypes.h"

QUARN_DEFINE_TYPE_TAG(GSTacRepairPanel)
QUARN_DEFINE_TYPE_TAG(GSTacRP_Block)
QUARN_DEFINE_TYPE_TAG(GSTacRP_Button)

namespace {

constexpr const char* kRepairpanelFile = "GSTacRepairPanel";

struct BlockDef {
    const char* Name;
    float Width;
    const char* Caption;
    int Buttons;
    const char* ButtonName;
};
// The position in this table is the block's kind, which InBlock switches on and the panel's
// constructor counts through, so the three must keep the same order. A button count of 10 also
// selects the two-column layout.
const BlockDef kBlocks[4] = {{"Supports", 225, "taccap_MP_Supports", 10, "SupportBtn%i"},
                             {"Weapons", 225, "taccap_MP_Weapons", 10, "WeaponBtn%i"},
                             {"Generators", 115, "taccap_MP_Generators", 5, "GeneratorBtn%i"},
                             {"Engines", 115, "taccap_MP_Engines", 5, "EngineBtn%i"}};

DTexture* RepairTex(const std::string& leaf, const char* field, unsigned line) {
    return PanelTexture(("Gui\\Tactics\\ManualPanel\\" + leaf).c_str(), field, kRepairpanelFile, line);
}

// Each kind is tested on its own, so a device can appear in more than one block: a category 4
// device that is not automatic and has Sets[63] matches both kind 0 and kind 2. A device without a
// type matches none.
bool InBlock(const TDevice* d, int kind) {
    const UDeviceType* t = d->DevType();
    if (!t) return false;
    switch (kind) {
        case 0: return d->Category == 4 && !t->Automatic;
        case 1: return d->Category == 1 && !d->IsCraftLauncher();
        case 2: return d->Category == 2 || t->Sets[63] || t->Sets[64] || t->Sets[65] || t->Sets[70];
        default: return d->Category == 3 && !t->Automatic;
    }
}

// Accepts null, so callers can pass a button's device without checking it first.
bool Repairable(const TDevice* d) { return d && (d->Condition == 0 || d->Condition == 1); }

}  // namespace

// In a two-column block even indices go left and odd ones right, filling row by row; a single
// column uses the left artwork throughout.
GSTacRP_Button::GSTacRP_Button(const char* name, guiControl* block, int index, bool twoColumns)
    : GSTacDeviceButton(name, block, guiRect{0, 0, 10, 10}, block), mIndex(index) {
    const bool left = !twoColumns || index % 2 == 0;
    const std::string side = left ? "Left" : "Right";
    mBoxSide = left ? 1 : 2;
    mTexBkg = RepairTex("WeapBtn" + side, "mTexBkg", __LINE__);
    mTexBkgDis = RepairTex("WeapBtn" + side + "Dis", "mTexBkgDis", __LINE__);
    mTexBkgHover = RepairTex("WeapBtn" + side + "Hov", "mTexBkgHover", __LINE__);
    mTexBkgLoad = RepairTex("WeapBtn" + side + "Load", "mTexBkgLoad", __LINE__);
    mTexBox = RepairTex("Box" + side, "mTexBox", __LINE__);
    mTexBoxDis = RepairTex("Box" + side + "Dis", "mTexBoxDis", __LINE__);
    mTexBoxHover = RepairTex("Box" + side + "Hov", "mTexBoxHover", __LINE__);
    mShowBar = true;
    BuildLayout();
    // Rows are 17 pixels apart and start 16 below the block's top. Index 3 of a two-column block
    // lands in the right column of row 1, at x 114 and y 33. Only the position is set here; the
    // size is taken from mRect as it stands after BuildLayout.
    const float x = left ? 5 : 114;
    const float y = float(twoColumns ? index / 2 : index) * 17 + 16;
    mRect = guiRect{x, y, x + (mRect.x2 - mRect.x1), y + (mRect.y2 - mRect.y1)};
    UpdateAbsoluteRect();
}

void GSTacRP_Button::UpdateFromDevice(float) {
    if (!Repairable(mDevice)) {
        // Clears every displayed value, so a button whose device is gone or no longer repairable
        // keeps nothing from its earlier state.
        mLook = 0, mBoxChar = 0, mBlink = false, mBarValue = 0;
        return;
    }
    mLook = DeviceAvailability(mDevice) == 1 ? 2 : 1;
    // The bar shows what is left, not what is lost: damage of 0.25 gives 0.75.
    mBarValue = 1 - mDevice->Damage;
    // The clamp keeps the priority to one digit, since the box holds a single character; without a
    // UDev the digit is 1.
    const int priority = mDevice->UDev ? std::clamp(mDevice->UDev->RepairPriority, 1, 3) : 1;
    mBoxChar = char('0' + priority);
    mBlink = mDevice->Repairing > 0;
}

void GSTacRP_Button::OnClick() {
    if (!Repairable(mDevice) || !mDevice->UDev) return;
    // Steps through the priorities in a circle: 1 becomes 2, 2 becomes 3, and 3 % 3 + 1 returns to
    // 1.
    mDevice->SetRepairPriority(mDevice->UDev->RepairPriority % 3 + 1, true);
}

GSTacRP_Block::GSTacRP_Block(GSTacRepairPanel* panel, int kind)
    : GSTacOwnDevicePanel(kBlocks[kind].Width, kBlocks[kind].Name, panel, panel), mRepairPanel(panel), mKind(kind) {
    mCaption = GetText(kBlocks[kind].Caption);
    mCount = kBlocks[kind].Buttons;
    for (int i = 0; i < mCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, kBlocks[kind].ButtonName, i);
        mButtons[i] = new GSTacRP_Button(name, this, i, mCount == 10);
    }
}

// Finds a button by the type name of its device, ignoring case, and returns that button's point.
// An empty or unmatched name falls back to the block's own point. Only the first mShown buttons
// are searched, as Fill leaves the others without a device.
bool GSTacRP_Block::GetPoint(const char* subname, guiPoint* out) {
    if (subname && *subname)
        for (int i = 0; i < mShown; ++i) {
            const UDeviceType* t = mButtons[i]->mDevice ? mButtons[i]->mDevice->DevType() : nullptr;
            if (t && strcasecmp(t->Name.c_str(), subname) == 0) return mButtons[i]->GetPoint("", out);
        }
    return GSTacOwnDevicePanel::GetPoint("", out);
}

void GSTacRP_Block::Fill(TShip* ship) {
    mShown = 0;
    // Devices fill the buttons in list order until the block is full; an eleventh match in a block
    // of ten gets no button.
    for (TDevice* d = ship ? ship->FirstDevice() : nullptr; d && mShown < mCount; d = d->Next) {
        if (!InBlock(d, mKind)) continue;
        GSTacRP_Button* b = mButtons[mShown++];
        b->mDevice = d;
        b->mCaption = DeviceCaption(d);
        b->Show(false);
    }
    // Leftover buttons lose their device pointer as well as being hidden, so none keeps pointing
    // at a device of the ship shown before.
    for (int i = mShown; i < mCount; ++i) mButtons[i]->mDevice = nullptr, mButtons[i]->Hide(false);
}

GSTacRepairPanel::GSTacRepairPanel(GSTactical* screen)
    : guiControl("QZ", nullptr, guiRect{0, 0, 10, 10}, screen), mScreen(screen) {
    // Pointers to the members let one loop create all four blocks; the order here must match the
    // kinds in kBlocks.
    GSTacRP_Block** blocks[4] = {&mSupports, &mWeapons, &mGenerators, &mEngines};
    float x = 0, h = 0;
    for (int k = 0; k < 4; ++k) {
        GSTacRP_Block* b = *blocks[k] = new GSTacRP_Block(this, k);
        const float w = b->Rect().x2 - b->Rect().x1;
        b->SetRect(guiRect{x, 0, x + w, b->Rect().y2 - b->Rect().y1});
        // The gap is added after the last block too, so with rects as wide as the table says x
        // ends at 680 + 4 * 7 = 708, leaving 7 pixels free at the screen's right edge.
        x += w + 7;
        h = std::max(h, b->GetPreferredHeight());
    }
    const float W = float(screen->Width()), H = float(screen->Height());
    mRect = guiRect{W - x, H - h - 38 - 1, W, H - 38 - 1};
    // A second pass is needed because the common height, that of the tallest block, is known only
    // once all four exist.
    for (GSTacRP_Block** b : blocks) (*b)->SetRect(guiRect{(*b)->Rect().x1, 0, (*b)->Rect().x2, h});
    screen->Controls().Add(this);
    UpdateAbsoluteRect();
}

void GSTacRepairPanel::SetShip(TShip* ship) {
    // The blocks are refilled only when the ship changes, so repeated calls with the same ship
    // cost nothing.
    if (ship == mShip) return;
    mShip = ship;
    if (!ship) {
        Hide(false);
        return;
    }
    mSupports->Fill(ship);
    mWeapons->Fill(ship);
    mGenerators->Fill(ship);
    mEngines->Fill(ship);
}
