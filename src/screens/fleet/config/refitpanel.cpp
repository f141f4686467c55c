#include "screens/fleet/config/refitpanel.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "game/screenfactory.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/guiscreen.h"
#include "newgui/lists/guilist.h"
#include "screens/fleet/config/refitlists.h"
#include "screens/fleet/config/refitops.h"
#include "screens/fleet/config/refitsquads.h"
#include "screens/fleet/config/shipconfig.h"
#include "screens/fleet/config/shipfit.h"
#include "script/texts.h"
#include "universe/uship.h"

QUARN_DEFINE_TYPE_TAG(GSFL_SCPanel)
QUARN_DEFINE_TYPE_TAG(GSFL_SCSlotsBtn)

// The line's light blue, and for its figures the paler blue the fleet
// screen gives its own resource points figure.
const uint32_t GSFL_SCPanel::kPointsColours[2] = {0xFF80C0FFu, 0xCCBAE0F9u};

namespace {

// The slot column's buttons: caption, textures (normal, hover, checked),
// tooltip. Accept and Undo show their normal texture when checked.
struct SlotsBtnRow {
    const char* caption;
    const char* tex[3];
    const char* tooltip;
};
constexpr SlotsBtnRow kSlotsBtn[4] = {
    {"fltcap_TabDevices", {"TabDevices", "TabDevicesHov", "TabDevicesSel"}, "flttt_BtnDevices"},
    {"fltcap_TabSquadrons", {"TabSquadrons", "TabSquadronsHov", "TabSquadronsSel"}, "flttt_BtnSquadrons"},
    {"fltcap_BtnAccept", {"BtnAccept", "BtnAcceptHov", "BtnAccept"}, "flttt_BtnAccept"},
    {"fltcap_BtnUndo", {"BtnUndo", "BtnUndoHov", "BtnUndo"}, "flttt_BtnUndo"}};

std::string FleetTexture(const char* name) { return std::string("Gui\\Fleet\\") + name; }

}  // namespace

// ---------------------------------------------------------------- column buttons

GSFL_SCSlotsBtn::GSFL_SCSlotsBtn(GSFL_SCPanel* panel, int index, const guiPoint& at, std::function<void()> action)
    : guiStateButton(("SLBtn" + std::to_string(index)).c_str(), panel, guiRect{at.x, at.y, at.x + 10, at.y + 10}, nullptr),
      mPanel(panel),
      mIndex(index < 0 || index > 3 ? 0 : index),
      mAction(std::move(action)) {
    CreateBuffers();
    SetRect(guiRect{at.x, at.y, at.x + TexImageWidth(mTex[0]), at.y + TexImageHeight(mTex[0])});
    UpdateAbsoluteRect();
    SetTooltipKeys(this, kSlotsBtn[mIndex].tooltip);
}

GSFL_SCSlotsBtn::~GSFL_SCSlotsBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

const char* GSFL_SCSlotsBtn::TextureName(int index, int look) {
    return index >= 0 && index < 4 && look >= 0 && look < 3 ? kSlotsBtn[index].tex[look] : "";
}

void GSFL_SCSlotsBtn::SetupStates() {
    guiStateButton::SetupStates();
    static const char* const kFields[3] = {"mTexNormal", "mTexHover", "mTexChecked"};
    for (int i = 0; i < 3; ++i)
        if (!mTex[i]) mTex[i] = GuiTextureOrAssert(FleetTexture(kSlotsBtn[mIndex].tex[i]).c_str(), kFields[i]);
    // States: 0 disabled, 1 normal, 2 checked, 3 hover, 4 hover and checked.
    DTexture* const backgrounds[kStates] = {mTex[0], mTex[0], mTex[2], mTex[1], mTex[2]};
    const char* caption = GetTextUpper(kSlotsBtn[mIndex].caption);
    for (int st = 0; st < kStates; ++st) {
        mLooks[st].Background = backgrounds[st];
        mLooks[st].BackgroundColor = st == 0 ? 0xA0FFFFFFu : 0xFFFFFFFFu;
        mLooks[st].Caption = caption;
        mLooks[st].CaptionColor = st == 0 ? 0xA0A0A0A0u : 0xFFFFFFFFu;
    }
}

bool GSFL_SCSlotsBtn::IsChecked() {
    if (mIndex > 1 || !mPanel) return false;
    return (mPanel->Mode() != 0) == (mIndex == 1);
}

void GSFL_SCSlotsBtn::OnClick() {
    if (mIndex == 0 && mPanel) mPanel->SetMode(0);
    else if (mIndex == 1 && mPanel) mPanel->SetMode(1);
    else if (mAction) mAction();
}

// ---------------------------------------------------------------- panel

GSFL_SCPanel::GSFL_SCPanel(guiScreen* screen) : guiControl("SC", nullptr, guiRect{0, 0, 10, 10}, nullptr) {
    const float W = float(screen->Width()), H = float(screen->Height());
    SetRect(guiRect{325, std::floor(H * 280 / 768 + 18 + 0.5f), W - 28, H - 18});
    screen->Controls().Add(this);
    UpdateAbsoluteRect();
    for (int i = 0; i < fleet::kDeviceCategories; ++i) {
        const std::string icon = std::string("Gui\\Fleet\\Icons\\") + fleet::DeviceCategories[i].IconId;
        mCatIcons[i] = GuiTextureOrAssert(icon.c_str(), "mCatIcons[i]");
        mCatSmallIcons[i] = GuiTextureOrAssert((icon + "_sm").c_str(), "mCatSmallIcons[i]");
    }
    mCaption = new guiVertexBuffer(false, 256, 384, GuiTriangleList);
    mBack = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mText = new guiVertexBuffer(false, 4 * 256, 6 * 256, GuiTriangleList);
    mCarrierLines = new guiVertexBuffer(false, 8, GuiLineList);
    for (guiVertexBuffer*& b : mCarrierBand) b = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    for (guiVertexBuffer*& b : mCarrierText) b = new guiVertexBuffer(false, 4 * 64, 6 * 64, GuiTriangleList);
    mStockCaption = GetTextUpper("fltcap_sc_Stock");
    mStockCaptionBuf = new guiVertexBuffer(false, 4 * 64, 6 * 64, GuiTriangleList);
}

void GSFL_SCPanel::BuildLists(fleet::RefitOps* ops, float slotsBottom, const char* headerRight) {
    mOps = ops;
    mTexCarrierTop = GuiTextureOrAssert("Gui\\Fleet\\DevPerSqBkg", "mTexTop");
    const float w = Rect().x2 - Rect().x1, h = Rect().y2 - Rect().y1;
    // The slot column: the tabs at its top, the slot cards below them, the
    // squadron cards under the carrier header. A panel too narrow for the
    // full column beside a usable stock (a small window) halves its width
    // between the two and stacks the tabs, so that neither list lies under
    // the other.
    const float top = kColumnTop, R = ColumnRight();
    mNarrow = w - 264 - 4 < kMinStockWidth;
    const float left = mNarrow ? std::floor(w / 2) + 4 : w - 256;
    mStockRight = mNarrow ? left - 4 : w - 230;
    // Narrow, the stock also ends above the page's bottom buttons, which
    // then stand under it as well as under the slot cards.
    const guiRect stock{4, 60, mNarrow ? left - 8 : w - 264, mNarrow ? h - slotsBottom : h - 10};
    mTabs[0] = new GSFL_SCSlotsBtn(this, 0, mNarrow ? guiPoint{left, 4} : guiPoint{R - 210, top + 7}, nullptr);
    const guiRect& t0 = mTabs[0]->Rect();
    mTabs[1] = new GSFL_SCSlotsBtn(this, 1, mNarrow ? guiPoint{left, t0.y2 + 2} : guiPoint{R - 115, top + 7}, nullptr);
    // Narrow: the cards start under the stacked tabs, the squadron cards
    // under the carrier header, which keeps its height.
    const float slotsTop = mNarrow ? mTabs[1]->Rect().y2 + 4 : top + 32;
    mCarrierLeft = mNarrow ? left : R - 17 - 195;
    mCarrierRight = mNarrow ? w - 10 : R - 17;
    mCarrierTop = mNarrow ? slotsTop : top + 30;
    // The cards end 14 left of the column's right edge; beside them their
    // scroll bar, from 12 left of the edge.
    mColumnLeft = left;
    mDevices = new GSFL_SCDevList(this, stock, ops);
    mSlots = new GSFL_SCSlotList(this, guiRect{left, slotsTop, R - 14, h - slotsBottom}, ops);
    mDevices->SetSlotList(mSlots);
    mSlots->SetDeviceList(mDevices);
    mSquadStock = new GSFL_SCSquadStock(this, stock, ops);
    mSquads = new GSFL_SCSquadList(this, guiRect{left, mCarrierTop + 38, R - 14, h - slotsBottom}, ops);
    mSquadStock->SetSquadList(mSquads);
    mSquads->SetStock(mSquadStock);
    mSlotBar = new guiQuarnScrollBar(GuiBarRightListB, "SLSB", this, guiRect{R - 12, slotsTop, R + 8, h - slotsBottom},
                                     mSlots);
    mSquadBar = new guiQuarnScrollBar(GuiBarRightListB, "SQSB", this,
                                      guiRect{R - 12, mCarrierTop + 38, R + 8, h - slotsBottom}, mSquads);
    for (auto [list, bar] : {std::pair<guiList*, guiQuarnScrollBar*>{mSlots, mSlotBar}, {mSquads, mSquadBar}}) {
        list->SetScrollBar(bar);
        list->SyncScrollBar();
    }
    // The column's strips under the tabs and (campaign) under Accept and
    // Undo, and the frame lines to them.
    if (!ops->Multiplayer()) mTexColumnBottom = GuiTextureOrAssert("Gui\\Fleet\\SlotsBottom", "mTexBottom");
    mColumnTop = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mColumnBottom = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mColumnLines = new guiVertexBuffer(false, 4, GuiLineList);
    const char* const kHeader[4][2] = {{"Gui\\Fleet\\DevicesTL", "mTexTL"},
                                       {"Gui\\Fleet\\DevicesTTile", "mTexTTile"},
                                       {headerRight, "mTexTRight"},
                                       {"Gui\\Fleet\\DevicesRight", "mTexRight"}};
    for (int i = 0; i < 4; ++i) {
        mTexHeader[i] = GuiTextureOrAssert(kHeader[i][0], kHeader[i][1]);
        mHeader.AddQuad(nullptr, 0xFFFFFFFFu);
    }
    SetMode(0);
}

void GSFL_SCPanel::SetMode(int mode) {
    HighlightSlot(0);
    mMode = mode;
    // Either tab starts with nothing chosen: the pages show the ship again.
    if (mDevices) mDevices->SelectDeviceType(0);
    if (mSquadStock) mSquadStock->SelectType(0);
    ShowShipInfo();
    const bool squads = mode != 0;
    for (guiControl* c : {static_cast<guiControl*>(mDevices), static_cast<guiControl*>(mSlots),
                          static_cast<guiControl*>(mSlotBar)})
        squads ? c->Hide(false) : c->Show(false);
    for (guiControl* c : {static_cast<guiControl*>(mSquadStock), static_cast<guiControl*>(mSquads),
                          static_cast<guiControl*>(mSquadBar)})
        squads ? c->Show(false) : c->Hide(false);
    mListsDue = true;
    SetDirty();
}

guiList* GSFL_SCPanel::StockAt(const guiPoint& local) const {
    if (!mDevices || local.x < 0 || local.x > mStockRight || local.y < 0 || local.y > mDevices->Rect().y2)
        return nullptr;
    return mMode == 0 ? static_cast<guiList*>(mDevices) : static_cast<guiList*>(mSquadStock);
}

bool GSFL_SCPanel::QueryDrop(guiControl* source, intptr_t data, const guiPoint& local, MouseDef** cursor) {
    guiList* stock = StockAt(local);
    return stock && stock->QueryDrop(source, data, local, cursor);
}

void GSFL_SCPanel::OnDrop(guiControl* source, intptr_t data, const guiPoint& local) {
    if (guiList* stock = StockAt(local)) stock->OnDrop(source, data, local);
}

void GSFL_SCPanel::OnUpdate(float dt, bool before) {
    if (before && mListsDue && mDevices) {
        mListsDue = false;
        mDevices->Build();
        mSlots->Build();
        mSquadStock->Build();
        mSquads->Build();
        // The carrier header reads the ship again.
        SetDirty();
    }
    guiControl::OnUpdate(dt, before);
}

void GSFL_SCPanel::SetPointsLine(const std::string& line) {
    mPointsLine = line;
    SetDirty();
}

void GSFL_SCPanel::Rebuild() {
    const guiRect& r = AbsRect();
    mBack->SetRect(r, 0x4080C0FFu, nullptr);
    mBack->mBlend = 66;
    // The stock's frame: the header band over its width and the right edge
    // down its side.
    const guiRect stock{r.x1, r.y1, r.x1 + mStockRight, r.y2 - 6};
    if (mTexHeader[0]) {
        const guiRect band{stock.x1, stock.y1, stock.x2, stock.y1 + TexImageHeight(mTexHeader[1])};
        AddThreeSliceBar(mHeader, 0, band, mTexHeader[0], mTexHeader[1], mTexHeader[2], 0xFFFFFFFFu, 65);
        // A stock narrower than the two end pieces (a small window): no
        // tile, the right piece squeezed in after the left one, so that
        // the band stays over the stock.
        const float left = band.x1 + TexImageWidth(mTexHeader[0]);
        if (band.x2 - TexImageWidth(mTexHeader[2]) < left) {
            mHeader.At(1)->SetRect({left, band.y1, left, band.y1}, 0, nullptr);
            AddTexturedRectScaled(mHeader.At(2), {left, band.y1, band.x2, band.y1 + TexImageHeight(mTexHeader[2])},
                                  mTexHeader[2], 0xFFFFFFFFu, 65);
        }
        const float ew = TexImageWidth(mTexHeader[3]), eh = TexImageHeight(mTexHeader[3]);
        const float top = stock.y1 + TexImageHeight(mTexHeader[2]), bottom = stock.y2 - 1;
        mHeader.At(3)->SetTexturedRect({stock.x2 - 6 - ew, top, stock.x2 - 6, bottom}, 0xFFFFFFFFu, mTexHeader[3],
                                       {0, 0, 1, eh > 0 ? (bottom - top) / eh : 1});
        mHeader.At(3)->mBlend = 65;
    }
    // The stock's caption under the points line, where the header ends.
    mStockCaptionBuf->SetText({r.x1 + 10, r.y1 + 36}, mStockCaption.c_str(), 0xFF80C0FFu, GuiFontLarge, 64);
    BuildCarrierHeader();
    BuildColumnFrame();
    // The points line at the header's right end, right of the repair
    // buttons; "{1}" marks the figures, "{0}" returns to the caption colour.
    const guiPoint points{stock.x2 - 220, r.y1 + 23};
    const float lineH = GuiFontMedium ? float(GuiFontMedium->Height()) : 0.0f;
    const float top = std::floor(points.y - lineH / 2 + 0.5f);
    mText->SetColorCodedText(guiRect{points.x, top, points.x + 200, top + lineH}, mPointsLine.c_str(), kPointsColours,
                             2, GuiFontMedium);
    mPointsSpot = {points.x - 4, top - 4, points.x + 204, top + 24};
    guiControl::Rebuild();
}

void GSFL_SCPanel::GetTooltip(const guiPoint& local, my_string& out) {
    const guiPoint p{local.x + AbsRect().x1, local.y + AbsRect().y1};
    const guiRect& q = mPointsSpot;
    auto inside = [&](const guiRect& q) { return p.x >= q.x1 && p.x < q.x2 && p.y >= q.y1 && p.y < q.y2; };
    if (inside(q)) out = GetText("fltt_ResourcePoints");
    else if (mMode != 0 && inside(mCarrierSpot[1])) out = GetText("fltt_SquadronAvail");
    else if (mMode != 0 && inside(mCarrierSpot[0])) out = GetText("fltt_SquadronTotal");
    else if (mMode != 0 && inside(mCarrierBox)) out = GetText("fltt_SquadronSlot");
    else guiControl::GetTooltip(local, out);
}

void GSFL_SCPanel::OnDraw(int phase) {
    if (phase != 0) return;
    mBack->Draw();
    mHeader.Draw();
    mText->Draw();
    mStockCaptionBuf->Draw();
    // A narrow panel's column (a small window) stacks its tabs instead.
    if (!mNarrow) {
        if (mTexColumnBottom) mColumnBottom->Draw();
        mColumnLines->Draw();
        mColumnTop->Draw();
    }
    if (mMode == 0) return;
    for (guiVertexBuffer* b : mCarrierBand) b->Draw();
    mCarrierLines->Draw();
    for (guiVertexBuffer* b : mCarrierText) b->Draw();
}

void GSFL_SCPanel::BuildCarrierHeader() {
    // The box right of the squadron cards' column, from 17 inside its right
    // edge, 195 wide, under the tabs: a caption band and two lines of
    // numbers read from the ship now.
    const guiRect& a = AbsRect();
    const float T = a.y1 + mCarrierTop - 18;
    const float x1 = a.x1 + mCarrierLeft, x2 = a.x1 + mCarrierRight;
    mCarrierBox = {x1, T + 18, x2, T + 52};
    const guiPoint lines[8] = {{x1, T + 18}, {x1, T + 52}, {x2, T + 18}, {x2, T + 52},
                               {x1, T + 52}, {x2, T + 52}, {x1, T + 24}, {x2, T + 24}};
    mCarrierLines->SetLines(lines, 8, 0xFF5C84AEu, 66);
    // The band: the frame colour at both ends fading to black 80 inside.
    const float inner[4] = {x1, x1 + 80, x2 - 80, x2};
    for (int i = 0; i < 3; ++i) {
        mCarrierBand[i]->SetRect({inner[i], T + 24, inner[i + 1], T + 52}, 0x80000000u, nullptr);
        mCarrierBand[i]->mBlend = 66;
    }
    mCarrierBand[0]->Vertices[0].color = mCarrierBand[0]->Vertices[3].color = 0x805C84AEu;
    mCarrierBand[2]->Vertices[1].color = mCarrierBand[2]->Vertices[2].color = 0x805C84AEu;
    UShip* ship = mOps ? mOps->Ship() : nullptr;
    const float total = ship && ship->Class ? ship->Class->Carrier : 0;
    const float avail = ship && ship->Class ? fleet::FreeCarrierCapacity(ship) : 0;
    char n[32];
    std::snprintf(n, sizeof n, "%.0f", double(total));
    mCarrier[0] = n;
    std::snprintf(n, sizeof n, "%.0f", double(avail));
    mCarrier[1] = n;
    const guiFont* font = GuiFontSmall;
    const float L = font ? std::floor(font->LineHeight()) : 12;
    const char* captions[2] = {"fltcap_TotalCarrierCap", "fltcap_AvailCarrierCap"};
    DTexture* top = mTexCarrierTop;
    const float spotW = top ? TexImageWidth(top) : 195;
    for (int i = 0; i < 2; ++i) {
        const float y = T + 26 + float(i) * (L + 2);
        mCarrierText[2 * i]->SetText({x1 + 6, y}, GetTextUpper(captions[i]), 0xFF80C0FFu, font, 64);
        mCarrierText[2 * i + 1]->SetTextRight({x2 - 6, y}, mCarrier[i].c_str(), 0xFFFFFFFFu, font, 16);
        mCarrierSpot[i] = {x1 + 6, y, x1 + 6 + spotW, y + L};
    }
}

void GSFL_SCPanel::BuildColumnFrame() {
    if (!mColumnTop) return;
    // The strips at their own size in the column's top and bottom right
    // corners; the lines from the column's left edge, 5 below its top and 7
    // above its bottom, to 2 pixels right of the strips' left ends (1 in
    // the multiplayer column, whose lower line runs to 1 past its right
    // edge: it has no bottom strip).
    const guiRect& a = AbsRect();
    const float right = a.x1 + ColumnRight(), left = a.x1 + mColumnLeft;
    const float top = a.y1 + kColumnTop, bottom = a.y2;
    DTexture* topTex = mTexCarrierTop;
    const float topLeft = right - TexImageWidth(topTex);
    AddTexturedRect(mColumnTop, {topLeft, top}, topTex, 0xFFFFFFFFu, 65);
    const bool mp = !mTexColumnBottom;
    float bottomEnd = right + 1;
    if (!mp) {
        const float bottomLeft = right - TexImageWidth(mTexColumnBottom);
        AddTexturedRect(mColumnBottom, {bottomLeft, bottom - TexImageHeight(mTexColumnBottom)}, mTexColumnBottom,
                        0xFFFFFFFFu, 65);
        bottomEnd = bottomLeft + 2;
    }
    const guiPoint lines[4] = {
        {left, top + 5}, {topLeft + (mp ? 1 : 2), top + 5}, {left, bottom - 7}, {bottomEnd, bottom - 7}};
    mColumnLines->SetLines(lines, 4, 0xFF5C84AEu, 66);
}

GSFL_SCPanel::~GSFL_SCPanel() {
    delete mColumnTop;
    delete mColumnBottom;
    delete mColumnLines;
    GuiReleaseTexture(mTexColumnBottom);
    delete mCarrierLines;
    for (guiVertexBuffer* b : mCarrierBand) delete b;
    for (guiVertexBuffer* b : mCarrierText) delete b;
    delete mStockCaptionBuf;
    GuiReleaseTexture(mTexCarrierTop);
    delete mCaption;
    delete mBack;
    delete mText;
    for (DTexture*& t : mTexHeader) GuiReleaseTexture(t);
    for (int i = 0; i < fleet::kDeviceCategories; ++i) {
        GuiReleaseTexture(mCatIcons[i]);
        GuiReleaseTexture(mCatSmallIcons[i]);
    }
}

DTexture* GSFL_SCPanel::CatIcon(int category) const {
    return category >= 0 && category < fleet::kDeviceCategories ? mCatIcons[category] : nullptr;
}

DTexture* GSFL_SCPanel::CatSmallIcon(int category) const {
    return category >= 0 && category < fleet::kDeviceCategories ? mCatSmallIcons[category] : nullptr;
}

void GSFL_SCPanel::SetDragCaption(const guiPoint& mouse, const char* text, bool accepted) {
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

void GSFL_SCPanel::DrawDragCaption() {
    mCaptionBox.Draw();
    mCaption->Draw();
}
