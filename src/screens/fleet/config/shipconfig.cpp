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

GSFL_SCActionBtn::GSFL_SCActionBtn(const char* name, guiControl* parent, const guiRect& rect, const char* captionId,
                                   std::function<void()> action)
    : guiStateButton(name, parent, rect, nullptr), mAction(std::move(action)) {
    SetCaption(GetTextUpper(captionId));
    CreateBuffers();
    SetEnabled(false);
}

GSFL_SCActionBtn::GSFL_SCActionBtn(const char* name, guiControl* parent, const guiPoint& at, int repairIndex,
                                   std::function<void()> action)
    : guiStateButton(name, parent, guiRect{at.x, at.y, at.x + 10, at.y + 10}, nullptr),
      mAction(std::move(action)),
      mRepairIndex(repairIndex) {
    CreateBuffers();
    SetRect(guiRect{at.x, at.y, at.x + TexImageWidth(mTex[0]), at.y + TexImageHeight(mTex[0])});
    SetTooltipKeys(this, repairIndex == 0 ? "flttt_HullRepair" : "flttt_DevRepair");
    SetEnabled(false);
}

GSFL_SCActionBtn::~GSFL_SCActionBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSFL_SCActionBtn::SetupStates() {
    guiStateButton::SetupStates();
    if (mRepairIndex < 0) return;
    if (!mTex[0]) mTex[0] = GuiTextureOrAssert("Gui\\Fleet\\DevBtnLeft", "mTexBkg");
    if (!mTex[1]) mTex[1] = GuiTextureOrAssert("Gui\\Fleet\\DevBtnLeftHov", "mTexBkgHov");
    if (!mTex[2]) mTex[2] = GuiTextureOrAssert("Gui\\Fleet\\DevBtnLeftSel", "mTexBkgSel");
    if (!mTex[3])
        mTex[3] = mRepairIndex == 0 ? GuiTextureOrAssert("Gui\\Fleet\\HullRepairIcon", "mTexIcon")
                                    : GuiTextureOrAssert("Gui\\Fleet\\DevRepairIcon", "mTexIcon");
    // States: 0 disabled, 1 normal, 2 checked, 3 hover, 4 hover and checked.
    DTexture* const backgrounds[kStates] = {mTex[0], mTex[0], mTex[2], mTex[1], mTex[2]};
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

GSFL_ShipConfig::GSFL_ShipConfig(GSFleet* owner) : guiControl("SC", nullptr, guiRect{0, 0, 10, 10}, nullptr), mOwner(owner) {
    const float W = float(owner->Width()), H = float(owner->Height());
    SetRect(guiRect{325, std::floor(H * 280 / 768 + 18 + 0.5f), W - 28, H - 18});
    owner->Controls().Add(this);
    UpdateAbsoluteRect();
    const float w = Rect().x2 - Rect().x1, h = Rect().y2 - Rect().y1;
    mUndo = new GSFL_SCActionBtn("Undo", this, guiRect{w - 260, h - 34, w - 140, h - 10}, "fltcap_Undo", [this] { Undo(); });
    mAccept = new GSFL_SCActionBtn("Accept", this, guiRect{w - 130, h - 34, w - 10, h - 10}, "fltcap_Accept",
                                   [this] { Accept(); });
    mDevices = new GSFL_SCDevList(this, guiRect{4, 60, w - 264, h - 10}, &mRefit);
    mSlots = new GSFL_SCSlotList(this, guiRect{w - 256, 10, w - 10, h - 44}, &mRefit);
    mDevices->SetSlotList(mSlots);
    mSlots->SetDeviceList(mDevices);
    mSquadStock = new GSFL_SCSquadStock(this, guiRect{4, 60, w - 264, h - 10}, &mRefit);
    mSquads = new GSFL_SCSquadList(this, guiRect{w - 256, 10, w - 10, h - 44}, &mRefit);
    mSquadStock->SetSquadList(mSquads);
    mSquads->SetStock(mSquadStock);
    mTabs[0] = new GSFL_SCActionBtn("TabDevices", this, guiRect{4, 30, 124, 54}, "fltcap_sc_Devices", [this] { SetMode(0); });
    mTabs[1] = new GSFL_SCActionBtn("TabSquadrons", this, guiRect{130, 30, 250, 54}, "fltcap_sc_Squadrons",
                                    [this] { SetMode(1); });
    for (GSFL_SCActionBtn* t : mTabs) t->SetEnabled(true);
    // The repair buttons sit in the stock's header, right of its left part.
    DTexture* right = GuiTextureOrAssert("Gui\\Fleet\\DevicesTRight", "mTexTRight");
    const float headerRight = (w - 230) - TexImageWidth(right);
    GuiReleaseTexture(right);
    mRepair[0] = new GSFL_SCActionBtn("DevBtn0", this, guiPoint{headerRight + 106, 18}, 0, [this] {
        // The hull repair keeps the snapshot; the points it starts from are
        // the new maximum.
        if (mRefit.RepairHull()) mMaxPoints = mRefit.Ship()->AvailResourcePoints;
        Sync();
    });
    mRepair[1] = new GSFL_SCActionBtn("DevBtn1", this, guiPoint{headerRight + 150, 18}, 1, [this] {
        SetMode(0);
        mRefit.RepairAll();
    });
    for (int i = 0; i < fleet::kDeviceCategories; ++i) {
        const std::string icon = std::string("Gui\\Fleet\\Icons\\") + fleet::DeviceCategories[i].IconId;
        mCatIcons[i] = GuiTextureOrAssert(icon.c_str(), "mCatIcons[i]");
        mCatSmallIcons[i] = GuiTextureOrAssert((icon + "_sm").c_str(), "mCatSmallIcons[i]");
    }
    mCaption = new guiVertexBuffer(false, 256, 384, GuiTriangleList);
    SetMode(0);
    mBack = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mText = new guiVertexBuffer(false, 4 * 256, 6 * 256, GuiTriangleList);
    for (guiVertexBuffer*& b : mCosts) b = new guiVertexBuffer(false, 4 * 12, 6 * 12, GuiTriangleList);
    static const char* const kHeader[4][2] = {{"Gui\\Fleet\\DevicesTL", "mTexTL"},
                                              {"Gui\\Fleet\\DevicesTTile", "mTexTTile"},
                                              {"Gui\\Fleet\\DevicesTRight", "mTexTRight"},
                                              {"Gui\\Fleet\\DevicesRight", "mTexRight"}};
    for (int i = 0; i < 4; ++i) {
        mTexHeader[i] = GuiTextureOrAssert(kHeader[i][0], kHeader[i][1]);
        mHeader.AddQuad(nullptr, 0xFFFFFFFFu);
    }
    mRefit.On.Flash = [this](const std::string& text) { mOwner->ShowFlashMessage(text.c_str()); };
    mRefit.On.Changed = [this] { Sync(); };
}

GSFL_ShipConfig::~GSFL_ShipConfig() {
    // The refit's snapshot refers to the preview's devices: it goes first.
    mRefit.Refresh(nullptr, nullptr);
    delete mBack;
    delete mText;
    for (guiVertexBuffer* b : mCosts) delete b;
    for (DTexture*& t : mTexHeader) GuiReleaseTexture(t);
    delete mCaption;
    for (int i = 0; i < fleet::kDeviceCategories; ++i) {
        GuiReleaseTexture(mCatIcons[i]);
        GuiReleaseTexture(mCatSmallIcons[i]);
    }
}

DTexture* GSFL_ShipConfig::CatIcon(int category) const {
    return category >= 0 && category < fleet::kDeviceCategories ? mCatIcons[category] : nullptr;
}

DTexture* GSFL_ShipConfig::CatSmallIcon(int category) const {
    return category >= 0 && category < fleet::kDeviceCategories ? mCatSmallIcons[category] : nullptr;
}

void GSFL_ShipConfig::SetDragCaption(const guiPoint& mouse, const char* text, bool accepted) {
    mCaptionText = text ? text : "";
    mCaptionColour = accepted ? 0xFF00FF00u : 0xFFFF0000u;
    const guiFont* font = GuiFontSmall;
    const float L = font ? std::floor(font->LineHeight()) : 0;
    const float w = font ? float(font->Measure(mCaptionText.c_str(), 64)) : 0;
    const guiPoint centre{mouse.x, mouse.y - L / 2};
    mCaptionBox.SetRect({centre.x - w / 2 - 4, mouse.y - L - 4, centre.x + w / 2 + 4, mouse.y + 4}, 0xFF5C84AEu,
                        0x80000000u);
    if (font) mCaption->SetTextCentered(centre, mCaptionText.c_str(), mCaptionColour, font, 64);
}

void GSFL_ShipConfig::DrawDragCaption() {
    mCaptionBox.Draw();
    mCaption->Draw();
}

void GSFL_ShipConfig::ShowDeviceInfo(const UDeviceType* type) {
    if (GSFL_ShipDisplay* display = mOwner->Display(); display && display->Pages())
        display->Pages()->ShowDeviceInfo(const_cast<UDeviceType*>(type));
}

void GSFL_ShipConfig::HighlightSlot(int slot) {
    mHighlight = slot;
    if (GSFL_ShipDisplay* display = mOwner->Display(); display && display->Viewer()) display->Viewer()->SelectSlot(slot);
}

void GSFL_ShipConfig::Refresh() {
    UShip* ship = mOwner->SelectedShip;
    TShipViewer* viewer = mOwner->Display() ? mOwner->Display()->Viewer() : nullptr;
    TShip* shown = viewer ? viewer->ShowShip : nullptr;
    auto preview = shown ? std::make_unique<fleet::ShipViewerPreview>(shown) : nullptr;
    mMaxPoints = ship ? ship->AvailResourcePoints : 0;
    mRefit.Refresh(ship, preview.get());
    mPreview = std::move(preview);
    // Another ship (or the same one reloaded): no card selected, nothing greyed.
    mSlots->SelectSlot(0);
}

bool GSFL_ShipConfig::Accept() {
    if (!mRefit.HasChanges) return false;
    return mRefit.Accept();
}

void GSFL_ShipConfig::Undo() {
    mRefit.Undo();
    mMaxPoints = mRefit.Ship() ? mRefit.Ship()->AvailResourcePoints : 0;
    Sync();
}

void GSFL_ShipConfig::Sync() {
    mAccept->SetEnabled(mRefit.HasChanges);
    mUndo->SetEnabled(mRefit.HasChanges && mRefit.UndoEnabled);
    const UShip* ship = mRefit.Ship();
    const uint32_t deviceCost = mRefit.DeviceRepairCost();
    mRepair[0]->SetEnabled(ship && !FleetScreenReadOnly && !ship->RepairDone);
    mRepair[1]->SetEnabled(ship && !FleetScreenReadOnly && deviceCost >= 1 && ship->AvailResourcePoints >= deviceCost);
    char line[128];
    std::snprintf(line, sizeof line, "%s: %u/%u", GetTextUpper("fltcap_ResourcePoints"),
                  ship ? ship->AvailResourcePoints : 0u, mMaxPoints);
    mPointsLine = line;
    mListsDue = true;
    SetDirty();
}

void GSFL_ShipConfig::SetMode(int mode) {
    HighlightSlot(0);
    mMode = mode;
    const bool squads = mode != 0;
    for (guiControl* c : {static_cast<guiControl*>(mDevices), static_cast<guiControl*>(mSlots)})
        squads ? c->Hide(false) : c->Show(false);
    for (guiControl* c : {static_cast<guiControl*>(mSquadStock), static_cast<guiControl*>(mSquads)})
        squads ? c->Show(false) : c->Hide(false);
    mListsDue = true;
}

void GSFL_ShipConfig::OnUpdate(float, bool before) {
    if (!before || !mListsDue) return;
    mListsDue = false;
    mDevices->Build();
    mSlots->Build();
    mSquadStock->Build();
    mSquads->Build();
}

void GSFL_ShipConfig::Rebuild() {
    const guiRect& r = AbsRect();
    mBack->SetRect(r, 0x4080C0FFu, nullptr);
    mBack->mBlend = 66;
    // The stock's frame: the header band over its width and the right edge
    // down its side.
    const guiRect stock{r.x1, r.y1, r.x1 + (r.x2 - r.x1) - 230, r.y2 - 6};
    AddThreeSliceBar(mHeader, 0, {stock.x1, stock.y1, stock.x2, stock.y1 + TexImageHeight(mTexHeader[1])}, mTexHeader[0],
                     mTexHeader[1], mTexHeader[2], 0xFFFFFFFFu, 65);
    const float ew = TexImageWidth(mTexHeader[3]), eh = TexImageHeight(mTexHeader[3]);
    const float top = stock.y1 + TexImageHeight(mTexHeader[2]), bottom = stock.y2 - 1;
    mHeader.At(3)->SetTexturedRect({stock.x2 - 6 - ew, top, stock.x2 - 6, bottom}, 0xFFFFFFFFu, mTexHeader[3],
                                   {0, 0, 1, eh > 0 ? (bottom - top) / eh : 1});
    mHeader.At(3)->mBlend = 65;
    const guiPoint points{r.x1 + 10, r.y1 + 14};
    mText->SetText(points, mPointsLine.c_str(), 0xFF80C0FFu, GuiFontMedium, 256);
    mSpots[0] = {points.x - 4, points.y - 4, points.x + 204, points.y + 24};
    // Each cost above its repair button, whole numbers however many digits.
    const uint32_t costs[2] = {mRefit.HullRepairCost(), mRefit.DeviceRepairCost()};
    for (int i = 0; i < 2; ++i) {
        const guiRect& b = mRepair[i]->AbsRect();
        const guiPoint c{(b.x1 + b.x2) / 2, b.y1 - 9};
        char n[16];
        std::snprintf(n, sizeof n, "%u", costs[i]);
        mCosts[i]->SetTextCentered(c, n, 0xFF80C0FFu, GuiFontSmall, 11);
        mSpots[1 + i] = {c.x - 20, c.y - 7, c.x + 20, c.y + 7};
    }
    LogNotBuiltYetOnce("fleet screen: refit squadron looks");
    guiControl::Rebuild();
}

void GSFL_ShipConfig::GetTooltip(const guiPoint& local, my_string& out) {
    const guiPoint p{local.x + AbsRect().x1, local.y + AbsRect().y1};
    auto inside = [&](const guiRect& q) { return p.x >= q.x1 && p.x < q.x2 && p.y >= q.y1 && p.y < q.y2; };
    if (inside(mSpots[2])) out = GetText("fltt_DevRepairRes");
    else if (inside(mSpots[1])) out = GetText("fltt_HullRepairRes");
    else if (inside(mSpots[0])) out = GetText("fltt_ResourcePoints");
    else guiControl::GetTooltip(local, out);
}

void GSFL_ShipConfig::OnDraw(int phase) {
    if (phase != 0) return;
    mBack->Draw();
    mHeader.Draw();
    mText->Draw();
    for (guiVertexBuffer* b : mCosts) b->Draw();
}
