#include "screens/fleet/config/refitpanel.h"

#include <cmath>

#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "screens/fleet/config/refitlists.h"
#include "screens/fleet/config/refitsquads.h"
#include "screens/fleet/config/shipconfig.h"
#include "script/texts.h"

QUARN_DEFINE_TYPE_TAG(GSFL_SCPanel)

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
}

void GSFL_SCPanel::BuildLists(fleet::RefitOps* ops, float slotsBottom, const char* headerRight) {
    const float w = Rect().x2 - Rect().x1, h = Rect().y2 - Rect().y1;
    mDevices = new GSFL_SCDevList(this, guiRect{4, 60, w - 264, h - 10}, ops);
    mSlots = new GSFL_SCSlotList(this, guiRect{w - 256, 10, w - 10, h - slotsBottom}, ops);
    mDevices->SetSlotList(mSlots);
    mSlots->SetDeviceList(mDevices);
    mSquadStock = new GSFL_SCSquadStock(this, guiRect{4, 60, w - 264, h - 10}, ops);
    mSquads = new GSFL_SCSquadList(this, guiRect{w - 256, 10, w - 10, h - slotsBottom}, ops);
    mSquadStock->SetSquadList(mSquads);
    mSquads->SetStock(mSquadStock);
    mTabs[0] = new GSFL_SCActionBtn("TabDevices", this, guiRect{4, 30, 124, 54}, "fltcap_sc_Devices", [this] { SetMode(0); });
    mTabs[1] = new GSFL_SCActionBtn("TabSquadrons", this, guiRect{130, 30, 250, 54}, "fltcap_sc_Squadrons",
                                    [this] { SetMode(1); });
    for (GSFL_SCActionBtn* t : mTabs) t->SetEnabled(true);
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
    const bool squads = mode != 0;
    for (guiControl* c : {static_cast<guiControl*>(mDevices), static_cast<guiControl*>(mSlots)})
        squads ? c->Hide(false) : c->Show(false);
    for (guiControl* c : {static_cast<guiControl*>(mSquadStock), static_cast<guiControl*>(mSquads)})
        squads ? c->Show(false) : c->Hide(false);
    mListsDue = true;
}

void GSFL_SCPanel::OnUpdate(float dt, bool before) {
    if (before && mListsDue && mDevices) {
        mListsDue = false;
        mDevices->Build();
        mSlots->Build();
        mSquadStock->Build();
        mSquads->Build();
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
    const guiRect stock{r.x1, r.y1, r.x1 + (r.x2 - r.x1) - 230, r.y2 - 6};
    if (mTexHeader[0]) {
        AddThreeSliceBar(mHeader, 0, {stock.x1, stock.y1, stock.x2, stock.y1 + TexImageHeight(mTexHeader[1])},
                         mTexHeader[0], mTexHeader[1], mTexHeader[2], 0xFFFFFFFFu, 65);
        const float ew = TexImageWidth(mTexHeader[3]), eh = TexImageHeight(mTexHeader[3]);
        const float top = stock.y1 + TexImageHeight(mTexHeader[2]), bottom = stock.y2 - 1;
        mHeader.At(3)->SetTexturedRect({stock.x2 - 6 - ew, top, stock.x2 - 6, bottom}, 0xFFFFFFFFu, mTexHeader[3],
                                       {0, 0, 1, eh > 0 ? (bottom - top) / eh : 1});
        mHeader.At(3)->mBlend = 65;
    }
    const guiPoint points{r.x1 + 10, r.y1 + 14};
    mText->SetText(points, mPointsLine.c_str(), 0xFF80C0FFu, GuiFontMedium, 256);
    mPointsSpot = {points.x - 4, points.y - 4, points.x + 204, points.y + 24};
    guiControl::Rebuild();
}

void GSFL_SCPanel::GetTooltip(const guiPoint& local, my_string& out) {
    const guiPoint p{local.x + AbsRect().x1, local.y + AbsRect().y1};
    const guiRect& q = mPointsSpot;
    if (p.x >= q.x1 && p.x < q.x2 && p.y >= q.y1 && p.y < q.y2) out = GetText("fltt_ResourcePoints");
    else guiControl::GetTooltip(local, out);
}

void GSFL_SCPanel::OnDraw(int phase) {
    if (phase != 0) return;
    mBack->Draw();
    mHeader.Draw();
    mText->Draw();
}

GSFL_SCPanel::~GSFL_SCPanel() {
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
