/*
 * Runs the refit page of the selected ship. Refresh loads that ship and a preview of the viewer's
 * model into mRefit, the state that Accept, Undo and the two repair buttons then work on. Its
 * Changed callback leads to Sync, which sets which buttons are enabled and writes the points line
 * from the ship's points and mMaxPoints. Rebuild places the cost numbers from the buttons'
 * absolute rectangles and records the areas that GetTooltip tests.
 */
#include "screens/fleet/config/shipconfig.h"

#include <cmath>
#include <cstdio>

#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "screens/fleet/config/preview.h"
#include "screens/fleet/config/refitlists.h"
#include "screens/fleet/config/refitsquads.h"
#include "screens/fleet/gsfleet.h"
#include "screens/fleet/gsflpanels.h"
#include "script/texts.h"
#include "tactics/viewer/tshipviewer.h"
#include "universe/uship.h"

QUARN_DEFINE_TYPE_TAG(GSFL_SCActionBtn)
QUARN_DEFINE_TYPE_TAG(GSFL_ShipConfig)

GSFL_SCActionBtn::GSFL_SCActionBtn(const char* name, guiControl* parent, const guiPoint& at, int repairIndex,
                                   std::function<void()> action)
    : guiStateButton(name, parent, guiRect{at.x, at.y, at.x + 10, at.y + 10}, nullptr),
      mAction(std::move(action)),
      mRepairIndex(repairIndex) {
    // The 10 by 10 rectangle given to the base is provisional. The real size comes from mTex[0],
    // which SetupStates loads, so the sizing has to follow this call.
    CreateBuffers();
    SetRect(guiRect{at.x, at.y, at.x + TexImageWidth(mTex[0]), at.y + TexImageHeight(mTex[0])});
    UpdateAbsoluteRect();
    SetTooltipKeys(this, repairIndex == 0 ? "flttt_HullRepair" : "flttt_DevRepair");
    SetEnabled(false);
}

GSFL_SCActionBtn::~GSFL_SCActionBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSFL_SCActionBtn::SetupStates() {
    guiStateButton::SetupStates();
    // The null checks let this run again without taking a second reference, which the destructor's
    // single release per texture would leave behind.
    if (!mTex[0]) mTex[0] = GuiTextureOrAssert("Gui\\Fleet\\DevBtnLeft", "mTexBkg");
    if (!mTex[1]) mTex[1] = GuiTextureOrAssert("Gui\\Fleet\\DevBtnLeftHov", "mTexBkgHov");
    if (!mTex[2]) mTex[2] = GuiTextureOrAssert("Gui\\Fleet\\DevBtnLeftSel", "mTexBkgSel");
    if (!mTex[3])
        mTex[3] = mRepairIndex == 0 ? GuiTextureOrAssert("Gui\\Fleet\\HullRepairIcon", "mTexIcon")
                                    : GuiTextureOrAssert("Gui\\Fleet\\DevRepairIcon", "mTexIcon");
    // States: 0 disabled, 1 normal, 2 checked, 3 hover, 4 hover and checked.
    DTexture* const backgrounds[kStates] = {mTex[0], mTex[0], mTex[2], mTex[1], mTex[2]};
    // The disabled look shares the normal textures and differs just in alpha, about half. A
    // checked button keeps its checked background under the mouse.
    for (int st = 0; st < kStates; ++st) {
        mLooks[st].Background = backgrounds[st];
        mLooks[st].BackgroundColor = st == 0 ? 0x80FFFFFFu : 0xFFFFFFFFu;
        mLooks[st].Icon = mTex[3];
        mLooks[st].IconColor = st == 0 ? 0x7F00B6EDu : 0xFF00B6EDu;
    }
}

void GSFL_SCActionBtn::OnClick() {
    if (mAction) mAction();
}

GSFL_ShipConfig::GSFL_ShipConfig(GSFleet* owner) : GSFL_SCPanel(owner), mOwner(owner) {
    const float h = Rect().y2 - Rect().y1;
    BuildLists(&mRefit, 44, "Gui\\Fleet\\DevicesTRight");
    // Accept and Undo under the slot cards, 11 above the page's bottom.
    mAccept = new GSFL_SCSlotsBtn(this, 2, guiPoint{ColumnRight() - 194, 0}, [this] { Accept(); });
    mUndo = new GSFL_SCSlotsBtn(this, 3, guiPoint{ColumnRight() - 99, 0}, [this] { Undo(); });
    // Both are created at y 0 because their height is known only afterwards. With a page 600 high
    // and a button 30 high, the button ends up from 559 to 589.
    for (GSFL_SCSlotsBtn* b : {mAccept, mUndo}) {
        const float bh = b->Rect().y2 - b->Rect().y1;
        b->SetRect(guiRect{b->Rect().x1, h - 11 - bh, b->Rect().x2, h - 11});
        b->UpdateAbsoluteRect();
        b->SetEnabled(false);
    }
    // The repair buttons sit in the stock's header, right of its left part.
    DTexture* right = GuiTextureOrAssert("Gui\\Fleet\\DevicesTRight", "mTexTRight");
    // The texture is loaded for its width alone and released at once; the result is the left edge
    // of the header's right part.
    const float headerRight = StockRight() - TexImageWidth(right);
    GuiReleaseTexture(right);
    mRepair[0] = new GSFL_SCActionBtn("DevBtn0", this, guiPoint{headerRight + 106, 18}, 0, [this] {
        // The hull repair keeps the snapshot; the points it starts from are
        // the new maximum.
        if (mRefit.RepairHull()) mMaxPoints = mRefit.Ship()->AvailResourcePoints;
        // Runs after a refused repair too, and has to follow the new mMaxPoints because it prints
        // it.
        Sync();
    });
    mRepair[1] = new GSFL_SCActionBtn("DevBtn1", this, guiPoint{headerRight + 150, 18}, 1, [this] {
        SetMode(0);
        mRefit.RepairAll();
    });
    // Room for 12 quads each, while a 32-bit cost has at most 10 digits.
    for (guiVertexBuffer*& b : mCosts) b = new guiVertexBuffer(false, 4 * 12, 6 * 12, GuiTriangleList);
    mRefit.On.Flash = [this](const std::string& text) { mOwner->ShowFlashMessage(text.c_str()); };
    // Hooked up after the buttons exist, since Sync uses them without a null check.
    mRefit.On.Changed = [this] { Sync(); };
}

GSFL_ShipConfig::~GSFL_ShipConfig() {
    // The refit's snapshot refers to the preview's devices: it goes first.
    mRefit.Refresh(nullptr, nullptr);
    for (guiVertexBuffer* b : mCosts) delete b;
}

void GSFL_ShipConfig::ShowDeviceInfo(const UDeviceType* type) {
    if (GSFL_ShipDisplay* display = mOwner->Display(); display && display->Pages())
        display->Pages()->ShowDeviceInfo(const_cast<UDeviceType*>(type));
}

void GSFL_ShipConfig::ShowShipInfo() {
    if (GSFL_ShipDisplay* display = mOwner->Display(); display && display->Pages())
        display->Pages()->ShowShipInfo(mOwner->SelectedShip);
}

void GSFL_ShipConfig::HighlightSlot(int slot) {
    GSFL_SCPanel::HighlightSlot(slot);
    if (GSFL_ShipDisplay* display = mOwner->Display(); display && display->Viewer()) display->Viewer()->SelectSlot(slot);
}

void GSFL_ShipConfig::Refresh() {
    UShip* ship = mOwner->SelectedShip;
    TShipViewer* viewer = mOwner->Display() ? mOwner->Display()->Viewer() : nullptr;
    TShip* shown = viewer ? viewer->ShowShip : nullptr;
    auto preview = shown ? std::make_unique<fleet::ShipViewerPreview>(shown) : nullptr;
    mMaxPoints = ship ? ship->AvailResourcePoints : 0;
    // mPreview still holds the old preview during this call, because the refit's snapshot refers
    // to its devices until it is replaced. Assigning mPreview first would delete them too early.
    mRefit.Refresh(ship, preview.get());
    mPreview = std::move(preview);
    // Another ship (or the same one reloaded): no card selected, nothing greyed.
    SlotList()->SelectSlot(0);
}

bool GSFL_ShipConfig::Accept() {
    if (!mRefit.HasChanges) return false;
    return mRefit.Accept();
}

void GSFL_ShipConfig::Undo() {
    mRefit.Undo();
    // Read after the undo, so the maximum is what the ship holds then, or 0 without a ship.
    mMaxPoints = mRefit.Ship() ? mRefit.Ship()->AvailResourcePoints : 0;
    Sync();
}

void GSFL_ShipConfig::Sync() {
    mAccept->SetEnabled(mRefit.HasChanges);
    mUndo->SetEnabled(mRefit.HasChanges && mRefit.UndoEnabled);
    const UShip* ship = mRefit.Ship();
    const uint32_t deviceCost = mRefit.DeviceRepairCost();
    mRepair[0]->SetEnabled(ship && !FleetScreenReadOnly && !ship->RepairDone);
    // A cost of 0 leaves the button off. A cost of 120 enables it at 120 points but not at 119.
    mRepair[1]->SetEnabled(ship && !FleetScreenReadOnly && deviceCost >= 1 && ship->AvailResourcePoints >= deviceCost);
    // With 350 points left of 500 the numbers read {1}350{0}/{1}500, where the braces are colour
    // codes. The label is escaped so that braces in a translation are not taken for codes.
    char line[128];
    std::snprintf(line, sizeof line, "%s: {1}%u{0}/{1}%u",
                  fleet::EscapeColourCodes(GetTextUpper("fltcap_ResourcePoints")).c_str(),
                  ship ? ship->AvailResourcePoints : 0u, mMaxPoints);
    SetPointsLine(line);
    ListsDue();
}

void GSFL_ShipConfig::Rebuild() {
    GSFL_SCPanel::Rebuild();
    // Each cost above its repair button, whole numbers however many digits.
    const uint32_t costs[2] = {mRefit.HullRepairCost(), mRefit.DeviceRepairCost()};
    for (int i = 0; i < 2; ++i) {
        const guiRect& b = mRepair[i]->AbsRect();
        const guiPoint c{(b.x1 + b.x2) / 2, b.y1 - 9};
        char n[16];
        std::snprintf(n, sizeof n, "%u", costs[i]);
        mCosts[i]->SetTextCentered(c, n, 0xFF80C0FFu, GuiFontSmall, 11);
        // A fixed area of 40 by 14 around the number, in absolute coordinates. A button from x 100
        // to 130 with its top at 50 gives the centre 115, 41 and an area from 95, 34 to 135, 48.
        mSpots[i] = {c.x - 20, c.y - 7, c.x + 20, c.y + 7};
    }
}

void GSFL_ShipConfig::GetTooltip(const guiPoint& local, my_string& out) {
    // The spots are absolute, so the local point is shifted by the page's origin first. The left
    // and top edges count as inside, the right and bottom ones do not.
    const guiPoint p{local.x + AbsRect().x1, local.y + AbsRect().y1};
    auto inside = [&](const guiRect& q) { return p.x >= q.x1 && p.x < q.x2 && p.y >= q.y1 && p.y < q.y2; };
    if (inside(mSpots[1])) out = GetText("fltt_DevRepairRes");
    else if (inside(mSpots[0])) out = GetText("fltt_HullRepairRes");
    else GSFL_SCPanel::GetTooltip(local, out);
}

void GSFL_ShipConfig::OnDraw(int phase) {
    GSFL_SCPanel::OnDraw(phase);
    if (phase != 0) return;
    // Drawn after the panel, so the numbers lie over its header.
    for (guiVertexBuffer* b : mCosts) b->Draw();
}
