/*
 * Runs the squadron tab: a stock list with a row for each boat type on offer, and a card list for
 * the squadrons aboard. Clicks, double clicks and drops on either side go through the shared
 * RefitOps, which changes the ship; rows and cards read stock, price and capacity back from it.
 * The selection is held by the lists, as a type ID in the stock and a position among the cards, so
 * it does not depend on row objects that Build deletes and makes anew. In the campaign a card
 * removed by its button or a double click gives up its device, shrinks and fades over several
 * updates, and is then deleted by its list.
 */
#include "screens/fleet/config/refitsquads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "screens/fleet/config/preview.h"
#include "screens/fleet/config/refitpanel.h"
#include "screens/fleet/config/shipfit.h"
#include "screens/fleet/config/shiprefit.h"
#include "screens/fleet/gsfleet.h"
#include "screens/frame/screencolours.h"
#include "script/texts.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

// RowIn tests these tags with IsA before it casts a list item to the row or card type.
const TypeTag GSFL_SCSquadStockRow::Class = NewTypeTag();
const TypeTag GSFL_SCSquadCard::Class = NewTypeTag();
QUARN_DEFINE_TYPE_TAG(GSFL_SCSquadStock)
QUARN_DEFINE_TYPE_TAG(GSFL_SCSquadList)

namespace fleet {

// Units are grouped by countDec, rounded up, so a part-filled group still gets an icon: 7 units
// with countDec 3 give (7 + 2) / 3 = 3. With countDec 0 or 1 each unit counts, and 8 units are
// capped at 5, the number of icon quads a card has.
int SquadronIcons(int count, int countDec) {
    if (count <= 0) return 0;
    const int n = countDec > 1 ? (count + countDec - 1) / countDec : count;
    return std::min(n, 5);
}

// Null when the type has no boat class, the class names no icon, or there is no DS. Rows and cards
// then leave the icon out. The texture fetched here is released in the destructor of the row or
// card that asked for it.
DTexture* BoatIcon(const UDeviceType* type) {
    const UShipClass* cls = BoatClass(type);
    if (!cls || cls->GUIIcon.empty() || !DS) return nullptr;
    return DTexture::GetTexture(DS, cls->GUIIcon.c_str());
}

}  // namespace fleet

namespace {

constexpr uint32_t kSquadGrey = 0xFF797979u;

// Only the ASCII letters a to z change; other bytes, accented or multi-byte letters among them,
// pass through untouched.
std::string SquadUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Scales the top byte and leaves the colour bits alone: 0xFFC0C0C0 at 0.5 becomes 0x7FC0C0C0, as
// 127.5 is cut to 127. The clamp keeps the result within one byte, so it cannot spill over when
// shifted back.
uint32_t WithAlpha(uint32_t colour, float factor) {
    return (uint32_t(std::clamp(float(colour >> 24) * factor, 0.0f, 255.0f)) << 24) | (colour & 0x00FFFFFFu);
}

// A list row that the drag names by its address: found among the list's
// rows, never dereferenced before.
template <class Row>
Row* RowIn(guiList* list, intptr_t data) {
    // A null list finds nothing, and the drop handlers take a null result as a refusal, so a drag
    // whose row has left the list does nothing.
    for (int i = 0; list && i < list->ItemCount(); ++i)
        if (reinterpret_cast<intptr_t>(list->Item(i)) == data && list->Item(i)->IsA(Row::Class))
            return static_cast<Row*>(list->Item(i));
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- stock rows

GSFL_SCSquadStockRow::GSFL_SCSquadStockRow(fleet::RefitOps* refit, const UDeviceType* type)
    : mRefit(refit), mType(type), mName(SquadUpper(type->ShownName())) {
    // In the order of Rebuild's look: 0 normal, 1 selected, 2 grey.
    static const char* const kBoxes[3][2] = {{"Gui\\Fleet\\DevBox", "mTexBox"},
                                             {"Gui\\Fleet\\DevBoxSel", "mTexBoxSel"},
                                             {"Gui\\Fleet\\DevBox_Grey", "mTexGreyBox"}};
    for (int i = 0; i < 3; ++i) mTexBox[i] = GuiTextureOrAssert(kBoxes[i][0], kBoxes[i][1]);
    // Three groups of left, tile and right. Rebuild picks a group by its offset, 0, 3 or 6, so the
    // order here must match.
    static const char* const kBars[9][2] = {
        {"Gui\\Fleet\\DevLeft", "mTexLeft"},          {"Gui\\Fleet\\DevTile", "mTexTile"},
        {"Gui\\Fleet\\DevRight", "mTexRight"},        {"Gui\\Fleet\\DevLeftSel", "mTexLeftSel"},
        {"Gui\\Fleet\\DevTileSel", "mTexTileSel"},    {"Gui\\Fleet\\DevRightSel", "mTexRightSel"},
        {"Gui\\Fleet\\DevLeft_Grey", "mTexGreyLeft"}, {"Gui\\Fleet\\DevTile_Grey", "mTexGreyTile"},
        {"Gui\\Fleet\\DevRight_Grey", "mTexGreyRight"}};
    for (int i = 0; i < 9; ++i) mTexBar[i] = GuiTextureOrAssert(kBars[i][0], kBars[i][1]);
    mBoatIcon = fleet::BoatIcon(type);
    for (int i = 0; i < 3; ++i) mBar.AddQuad(nullptr, kWhite);
    mBox = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mIcon = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    // Four vertices and six indices per character. The 12 here and the 64 below are the same
    // limits Rebuild passes when it sets the texts, so change them together. Twelve characters
    // hold any 32-bit number with its sign.
    for (guiVertexBuffer*& b : mNumbers) b = new guiVertexBuffer(false, 4 * 12, 6 * 12, GuiTriangleList);
    mBuf = new guiVertexBuffer(false, 4 * 64, 6 * 64, GuiTriangleList);
    mLines = new guiVertexBuffer(false, 6, GuiLineList);
}

GSFL_SCSquadStockRow::~GSFL_SCSquadStockRow() {
    for (DTexture*& t : mTexBox) GuiReleaseTexture(t);
    for (DTexture*& t : mTexBar) GuiReleaseTexture(t);
    GuiReleaseTexture(mBoatIcon);
    delete mBox;
    delete mIcon;
    for (guiVertexBuffer* b : mNumbers) delete b;
    delete mBuf;
    delete mLines;
}

// The cast holds because these rows are made in GSFL_SCSquadStock::Build. A row outside a list has
// no stock, which is why the callers test the result.
GSFL_SCSquadStock* GSFL_SCSquadStockRow::Stock() const { return static_cast<GSFL_SCSquadStock*>(mList); }

float GSFL_SCSquadStockRow::GetHeight() { return TexImageHeight(mTexBox[0]) + 4; }

// Whether this ship may carry the type at all; such a refusal is shown by the grey look.
// Unavailable() covers what can change as the player refits, and is shown by fading. A row can be
// used only when it is allowed and not unavailable.
bool GSFL_SCSquadStockRow::Allowed() const { return mRefit->ShipTypeAllows(mType->ID) && mRefit->MayFit(*mType); }

// True when one of three things is short: boats in stock, free carrier capacity or budget. An
// exact match is enough, so a boat priced at 100 is still available with a budget of 100.
bool GSFL_SCSquadStockRow::Unavailable() const {
    return mRefit->BoatStock(mType->ID) <= 0 || fleet::FreeCarrierCapacity(mRefit->Ship()) < mType->v.weapon.Carried ||
           mRefit->Budget() < mRefit->Price(*mType);
}

// A selected type that can no longer be used loses its highlight, but the list keeps its ID. The
// highlight returns by itself once the type is usable again.
bool GSFL_SCSquadStockRow::Selected() const {
    const GSFL_SCSquadStock* stock = Stock();
    return stock && stock->SelectedType() == mType->ID && Allowed() && !Unavailable();
}

// The slot highlight in the preview is dropped first, whatever the row's state. A usable row
// becomes the selection; an unusable one leaves the old selection alone and only shows its type's
// page.
void GSFL_SCSquadStockRow::OnButtonDown(uint8_t button, int32_t) {
    GSFL_SCSquadStock* stock = Stock();
    if (button != 1 || !stock) return;
    GSFL_SCPanel* panel = stock->Panel();
    if (panel) panel->HighlightSlot(0);
    const bool usable = !Unavailable() && Allowed();
    if (usable) stock->SelectType(mType->ID);
    // The multiplayer stock shows the type's page with the selection too.
    if ((!usable || mRefit->Multiplayer()) && panel) panel->ShowDeviceInfo(mType);
}

// Adds a squadron without a drag, under the same conditions as QueryDrag. The new card does not
// exist yet when AddSquadron succeeds, so the squadron list is told to select its last card at its
// next Build.
void GSFL_SCSquadStockRow::OnDoubleClick(uint8_t button, int32_t) {
    if (button != 1 || mRefit->ReadOnly() || !Allowed() || Unavailable()) return;
    GSFL_SCSquadStock* stock = Stock();
    if (stock) stock->SelectType(mType->ID);
    if (mRefit->Multiplayer() && stock && stock->Panel()) stock->Panel()->ShowDeviceInfo(mType);
    if (mRefit->AddSquadron(mType->ID) && stock && stock->SquadList()) stock->SquadList()->SelectLastOnBuild();
}

void GSFL_SCSquadStockRow::GetTooltip(const guiPoint& rowPoint, my_string& out) {
    // The row point is relative to the row; the columns are absolute.
    const float x = rowPoint.x + mRect.x1;
    // Tested from the right, since the column starts grow to the right. The box left of the
    // quantity counts as the device too: with columns at 46 and 68, x = 30 gives the device text,
    // x = 50 the quantity and x = 80 the device again.
    const char* id = x >= mTextX[3]   ? "fltt_StockCarrierNeeded"
                     : x >= mTextX[2] ? "fltt_StockCost"
                     : x >= mTextX[1] || x < mTextX[0] ? "fltt_StockDevices"
                                                       : "fltt_StockQuantity";
    out = GetText(id);
}

bool GSFL_SCSquadStockRow::QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) {
    // A row that cannot be used never starts a drag, so the squadron list's drop need not check
    // this again. The data is the row's own address, which RowIn looks up there.
    if (mRefit->ReadOnly() || !Allowed() || Unavailable()) return false;
    *data = reinterpret_cast<intptr_t>(this);
    *mode = 2;
    return true;
}

void GSFL_SCSquadStockRow::UpdateDragImage(const guiPoint& mouse, intptr_t, guiControl* target, bool accepted) {
    if (GSFL_SCSquadStock* stock = Stock(); stock && stock->Panel())
        stock->Panel()->SetDragCaption(mouse, mName.c_str(), target && accepted);
}

void GSFL_SCSquadStockRow::DrawDragImage(int phase, intptr_t, guiControl*, bool) {
    if (GSFL_SCSquadStock* stock = Stock(); phase == 0 && stock && stock->Panel()) stock->Panel()->DrawDragCaption();
}

// Stock, capacity and budget change through other rows and cards, so the state is polled and
// compared with the one last drawn. The row is redrawn only when it flips. In these lists level 1
// goes with a change of looks, level 2 with a change of heights or items.
void GSFL_SCSquadStockRow::Update(float) {
    const bool unavailable = Unavailable();
    if (unavailable != mUnavailable) {
        mUnavailable = unavailable;
        SetDirty();
        if (mList) mList->RaiseLevel(1);
    }
}

void GSFL_SCSquadStockRow::Rebuild() {
    const float x1 = mRect.x1, y1 = mRect.y1, x2 = mRect.x2;
    const bool allowed = Allowed(), selected = Selected();
    mUnavailable = Unavailable();
    // Grey comes before the selection; the value indexes mTexBox and chooses the bar's group of
    // three.
    const int look = !allowed ? 2 : selected ? 1 : 0;
    // Only allowed rows are faded to half; a row that is not allowed already shows grey and keeps
    // its full alpha.
    mFactor = allowed && mUnavailable ? 0.5f : 1.0f;
    const uint32_t white = WithAlpha(kWhite, mFactor);
    DTexture* box = mTexBox[look];
    AddTexturedRect(mBox, {x1, y1}, box, white, 69);
    const float B = TexImageWidth(box);
    mIcon->mVisible = mBoatIcon != nullptr;
    if (mBoatIcon)
        AddTexturedRectCentered(mIcon, {x1 + B / 2, y1 + TexImageHeight(box) / 2}, mBoatIcon, white,
                                selected ? 71 : 69);
    DTexture* const* bar = &mTexBar[look == 2 ? 6 : look == 1 ? 3 : 0];
    const float barTop = y1 + 12, barH = TexImageHeight(bar[0]);
    AddThreeSliceBar(mBar, 0, {x1 + B, barTop, x2, barTop + barH}, bar[0], bar[1], bar[2], white, 69);
    const float midY = barTop + barH / 2;
    // Absolute column starts, which GetTooltip reads as well, so the tooltips follow the drawn
    // layout. For a row from 0 to 300 with a box 40 wide, the quantity is at 46, the name at 68,
    // the price at 260 and the carrier space at 280.
    mTextX[0] = x1 + B + 6;
    mTextX[1] = x1 + B + 28;
    mTextX[2] = x2 - 40;
    mTextX[3] = x2 - 20;
    const int32_t qty = mRefit->BoatStock(mType->ID), price = mRefit->Price(*mType);
    const int carried = int(mType->v.weapon.Carried);
    // The row's contents as one line, kept in mText; what is drawn comes from the separate buffers
    // below. snprintf cuts a very long name to the buffer.
    char line[160];
    std::snprintf(line, sizeof line, "%d  %s  %d  %d", qty, mName.c_str(), price, carried);
    mText = line;
    mNumberColour = !allowed ? WithAlpha(kSquadGrey, mFactor) : selected ? white : WithAlpha(0xFFC0C0C0u, mFactor);
    const uint32_t price_ = !allowed ? WithAlpha(kSquadGrey, mFactor) : selected ? white : WithAlpha(0xFF00B6EDu, mFactor);
    mNameColour = allowed ? white : WithAlpha(0xFFC4C4C4u, mFactor);
    const int numbers[3] = {qty, price, carried};
    const float xs[3] = {mTextX[0], mTextX[2], mTextX[3]};
    // The quantity takes the number colour, the price and the carrier space share the other one.
    for (int i = 0; i < 3; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "%d", numbers[i]);
        mNumbers[i]->SetTextVCentered({xs[i], midY}, n, i == 0 ? mNumberColour : price_, GuiFontSmall, 12);
    }
    mBuf->SetTextVCentered({mTextX[1], midY}, mName.c_str(), mNameColour, GuiFontSmall, 64);
    const uint32_t lines = !allowed ? WithAlpha(kSquadGrey, mFactor) : WithAlpha(selected ? 0xFF00B6EDu : 0xFF5C84AEu, mFactor);
    // Three upright separators, each 4 left of the name, price and carrier columns. The points go
    // in pairs, and six is what mLines was made for.
    const guiPoint pts[6] = {{mTextX[1] - 4, barTop + 1}, {mTextX[1] - 4, barTop + barH},
                             {mTextX[2] - 4, barTop + 1}, {mTextX[2] - 4, barTop + barH},
                             {mTextX[3] - 4, barTop + 1}, {mTextX[3] - 4, barTop + barH}};
    mLines->SetLines(pts, 6, lines, 66);
    guiListItem::Rebuild();
}

void GSFL_SCSquadStockRow::Draw() {
    mBox->Draw();
    if (mIcon->mVisible) mIcon->Draw();
    mBar.Draw();
    mLines->Draw();
    for (guiVertexBuffer* b : mNumbers) b->Draw();
    mBuf->Draw();
}

GSFL_SCSquadStock::GSFL_SCSquadStock(GSFL_SCPanel* panel, const guiRect& rect, fleet::RefitOps* refit)
    : guiList("SL", panel, rect, nullptr), mPanel(panel), mRefit(refit) {
    mTooltip = GetText("fltt_Stock");
}

void GSFL_SCSquadStock::Build() {
    DeleteAllItems();
    UShip* ship = mRefit->Ship();
    if (!ship || !ship->Class || !Universe) return;
    // Index 0 is left out because type 0 stands for none in this code, as in SelectType and
    // OnDrop.
    for (int t = 1; t < kDeviceTypeCount; ++t) {
        const UDeviceType& type = Universe->DeviceTypes[t];
        // An entry whose ID is not its own index is skipped, since rows and operations name a type
        // by that ID.
        if (type.ID != t || !fleet::IsBoatType(&type) || type.Sets[fleet::kNeverOfferedSet]) continue;
        // Measured against the ship's whole capacity: a boat that could never fit gets no row,
        // while one that merely lacks free space now keeps its row and is faded.
        if (type.v.weapon.Carried > ship->Class->MaxCarried) continue;
        if (mRefit->OffersBoat(type))
            AddItem(new GSFL_SCSquadStockRow(mRefit, &type));
    }
}

// Every row is marked, because both the old and the new selection change their look. The range
// test guards the table access, so 0 or an ID out of range sets the selection without touching the
// information page.
void GSFL_SCSquadStock::SelectType(int type) {
    mSelectedType = type;
    for (int i = 0; i < ItemCount(); ++i) Row(i)->SetDirty();
    RaiseLevel(1);
    if (mPanel && type > 0 && type < kDeviceTypeCount && Universe) mPanel->ShowDeviceInfo(&Universe->DeviceTypes[type]);
}

// Takes cards from the paired squadron list only, and not one that is already fading. Whether the
// boat may leave the ship was settled by the card's QueryDrag.
bool GSFL_SCSquadStock::QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) {
    GSFL_SCSquadCard* card = source == mSquads ? RowIn<GSFL_SCSquadCard>(mSquads, data) : nullptr;
    return card && card->Device() && !card->Removing();
}

void GSFL_SCSquadStock::OnDrop(guiControl* source, intptr_t data, const guiPoint& p) {
    if (!QueryDrop(source, data, p, nullptr)) return;
    GSFL_SCSquadCard* card = RowIn<GSFL_SCSquadCard>(mSquads, data);
    // Read before the removal, as the device may be gone after it.
    const int type = card->Device()->Type ? card->Device()->Type->ID : 0;
    if (!mRefit->RemoveSquadronDevice(card->Device())) return;
    // In multiplayer the host has yet to answer, so there is no returned boat to show.
    if (!mRefit->Multiplayer()) ShowReturned(type);
    if (mSquads) mSquads->SelectCard(-1);
}

// Sets the selection directly rather than through SelectType, so the information page stays as it
// is. The layout is brought up to date before the scroll, which needs the row's current position.
void GSFL_SCSquadStock::ShowReturned(int type) {
    mSelectedType = type;
    for (int i = 0; i < ItemCount(); ++i) {
        Row(i)->SetDirty();
        if (Row(i)->Type()->ID == type && Row(i)->Visible()) {
            RaiseLevel(2);
            Relayout();
            Row(i)->ScrollIntoView();
        }
    }
}

// ---------------------------------------------------------------- squadron cards

GSFL_SCSquadCard::GSFL_SCSquadCard(fleet::RefitOps* refit, UDevice* device) : mRefit(refit), mDevice(device) {
    // The loops join these parts into texture names: colour 1, look 1, part 2 gives
    // "Gui\Fleet\SquadronSlotGreyRHov", and button colour 0, state 3 gives
    // "Gui\Fleet\SlotBtnSelHov". The order of kStates is what Rebuild counts on: add 1 for hover
    // and 2 for selected.
    static const char* const kColours[2] = {"Blue", "Grey"};
    static const char* const kButtonColours[2] = {"", "Grey"};
    static const char* const kStates[4] = {"", "Hov", "Sel", "SelHov"};
    static const char* const kParts[3] = {"L", "M", "R"};
    char name[96];
    for (int c = 0; c < 2; ++c) {
        for (int h = 0; h < 2; ++h)
            for (int p = 0; p < 3; ++p) {
                std::snprintf(name, sizeof name, "Gui\\Fleet\\SquadronSlot%s%s%s", kColours[c], kParts[p], h ? "Hov" : "");
                mTexBkg[c][h][p] = GuiTextureOrAssert(name, "mTexBkg[i][j]");
            }
        for (int st = 0; st < 4; ++st) {
            std::snprintf(name, sizeof name, "Gui\\Fleet\\SlotBtn%s%s", kButtonColours[c], kStates[st]);
            mTexBtn[c][st] = GuiTextureOrAssert(name, "mTexBtn[i][j]");
        }
    }
    mTexTrash = GuiTextureOrAssert("Gui\\Fleet\\TrashIcon", "mTexBtnIcon");
    // What the card shows is read now: a fading card no longer has its boat.
    const UDeviceType* type = device ? device->Type : nullptr;
    // The ID outlives the device pointer; the list's Build uses it to tell whether the boat is
    // still aboard.
    mDeviceId = device ? device->GetID() : 0;
    mName = type ? SquadUpper(type->ShownName()) : std::string();
    // mBuf below has room for 32 characters.
    if (mName.size() > 32) mName.resize(32);
    mSquadrons = device ? fleet::SquadronIcons(device->Count, type ? type->v.weapon.CountDec : 0) : 0;
    mBoatIcon = fleet::BoatIcon(type);
    // Quads 0 to 2 are the bar, quad 3 is the button.
    for (int i = 0; i < 4; ++i) mBack.AddQuad(nullptr, kWhite);
    mTrash = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mBuf = new guiVertexBuffer(false, 4 * 32, 6 * 32, GuiTriangleList);
    for (guiVertexBuffer*& b : mBoats) b = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
}

GSFL_SCSquadCard::~GSFL_SCSquadCard() {
    for (auto& colour : mTexBkg)
        for (auto& look : colour)
            for (DTexture*& t : look) GuiReleaseTexture(t);
    for (auto& colour : mTexBtn)
        for (DTexture*& t : colour) GuiReleaseTexture(t);
    GuiReleaseTexture(mTexTrash);
    GuiReleaseTexture(mBoatIcon);
    delete mTrash;
    delete mBuf;
    for (guiVertexBuffer* b : mBoats) delete b;
}

GSFL_SCSquadList* GSFL_SCSquadCard::Squads() const { return static_cast<GSFL_SCSquadList*>(mList); }

// The selection is a position in the list, with -1 for none, so that case is ruled out before the
// comparison.
bool GSFL_SCSquadCard::SelectedCard() const {
    const GSFL_SCSquadList* list = Squads();
    return list && list->SelectedCard() >= 0 && list->SelectedCard() == list->IndexOf(this);
}

// Boats that come with the ship type cannot be taken off. A fading card has no device any more and
// so is not removable either.
bool GSFL_SCSquadCard::Removable() const { return mDevice && !mDevice->FromShipType && !mRefit->ReadOnly(); }

// A fading card shrinks with its fade, so the cards below slide up instead of jumping: a full
// height of 50 is 25 at a fade of 0.5.
float GSFL_SCSquadCard::GetHeight() {
    const float full = TexImageHeight(mTexBkg[0][0][0]) + 4;
    return mRemoving ? full * std::max(0.0f, mFade) : full;
}

const guiVertexBuffer* GSFL_SCSquadCard::BoatQuad(int i) const {
    return i >= 0 && i < 5 && mBoats[i]->mVisible ? mBoats[i] : nullptr;
}

void GSFL_SCSquadCard::OnMouseMove(const guiPoint& p, int32_t) {
    if (mRemoving) return;
    // The button's 22 by 22 area, starting 16 from the card's left edge where Rebuild draws it.
    // GetTooltip repeats these numbers, and the trash icon's centre at 27, 11 follows from them,
    // so they must change together.
    const bool hover = Removable() && p.x >= 16 && p.x < 38 && p.y >= 0 && p.y < 22;
    if (hover != mHover) {
        mHover = hover;
        SetDirty();
        if (mList) mList->RaiseLevel(1);
    }
}

void GSFL_SCSquadCard::OnMouseLeave() {
    mHover = false;
    SetDirty();
    if (mList) mList->RaiseLevel(1);
}

// Device, type and list are taken before the operation, which may free the device. False means
// nothing was removed: the card is already fading, its boat is fixed or the operation refused.
bool GSFL_SCSquadCard::Remove() {
    if (mRemoving || !Removable()) return false;
    UDevice* device = mDevice;
    const int type = device && device->Type ? device->Type->ID : 0;
    GSFL_SCSquadList* list = Squads();
    if (!mRefit->RemoveSquadronDevice(device)) return false;
    if (list) list->SelectCard(-1);
    // A multiplayer card stays until the host's answer takes the boat away.
    if (mRefit->Multiplayer()) return true;
    StartRemoving();
    if (GSFL_SCSquadStock* stock = list ? list->Stock() : nullptr) stock->ShowReturned(type);
    return true;
}

void GSFL_SCSquadCard::OnButtonDown(uint8_t button, int32_t) {
    if (button != 1 || mRemoving || !mList) return;
    // mHover comes from the last OnMouseMove, so the press acts on the button that is shown
    // highlighted. Elsewhere on the card a press selects it.
    if (mHover && Removable()) {
        Remove();
        return;
    }
    Squads()->SelectCard(Squads()->IndexOf(this));
}

// Works anywhere on the card. If the first press hit the button and started the fade, Remove
// refuses the second call.
void GSFL_SCSquadCard::OnDoubleClick(uint8_t button, int32_t) {
    if (button == 1) Remove();
}

void GSFL_SCSquadCard::GetTooltip(const guiPoint& p, my_string& out) {
    const bool onRemove = p.x >= 16 && p.x < 38 && p.y >= 0 && p.y < 22;
    out = GetText(onRemove ? "fltt_btnRecycle" : "fltt_SquadronSlot");
}

// The address passed here is what the stock's QueryDrop and OnDrop look up among the cards.
bool GSFL_SCSquadCard::QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) {
    if (mRemoving || !Removable()) return false;
    *data = reinterpret_cast<intptr_t>(this);
    *mode = 2;
    return true;
}

void GSFL_SCSquadCard::UpdateDragImage(const guiPoint& mouse, intptr_t, guiControl* target, bool accepted) {
    if (GSFL_SCSquadList* list = Squads(); list && list->Panel())
        list->Panel()->SetDragCaption(mouse, mName.c_str(), target && accepted);
}

void GSFL_SCSquadCard::DrawDragImage(int phase, intptr_t, guiControl*, bool) {
    if (GSFL_SCSquadList* list = Squads(); phase == 0 && list && list->Panel()) list->Panel()->DrawDragCaption();
}

void GSFL_SCSquadCard::StartRemoving() {
    mRemoving = true;
    mFade = 1;
    mHover = false;
    // The boat has left the ship (and may be freed): the card keeps only
    // what it read.
    mDevice = nullptr;
    SetDirty();
}

// The fade loses twice dt, so a dt of 0.1 takes off 0.2 and the card is gone after about five
// updates. Level 2 is raised because the height changes too. At 0 the card just stops; its list
// removes and deletes it.
void GSFL_SCSquadCard::Update(float dt) {
    if (!mRemoving || mFade <= 0) return;
    mHover = false;
    mFade = std::max(0.0f, mFade - 2 * dt);
    SetDirty();
    if (mList) mList->RaiseLevel(2);
}

void GSFL_SCSquadCard::Rebuild() {
    const guiRect& r = mRect;
    const float factor = mRemoving ? mFade : 1.0f;
    mRemovable = Removable();
    // A fading card has no device and would count as not removable, so mRemoving is tested first
    // to keep it blue rather than turn it grey as it goes.
    const int colour = mRemoving || mRemovable ? 0 : 1;
    const bool selected = SelectedCard();
    const uint32_t white = WithAlpha(kWhite, factor);
    // The background textures named "Hov" are the selected look here; hovering changes only the
    // button.
    DTexture* const* bkg = mTexBkg[colour][selected ? 1 : 0];
    AddThreeSliceBar(mBack, 0, {r.x1, r.y1, r.x2, r.y1 + TexImageHeight(bkg[0])}, bkg[0], bkg[1], bkg[2], white, 69);
    // Selected adds 2 and hover adds 1, so a selected card with the mouse on its button gets state
    // 3, "SelHov". The same value picks the trash icon's tint below.
    const int state = (selected ? 2 : 0) + (mHover && mRemovable ? 1 : 0);
    AddTexturedRect(mBack.At(3), {r.x1 + 16, r.y1}, mTexBtn[colour][state], white, 69);
    static const uint32_t kColours[2][4] = {{0xff4285b1u, 0xffffffffu, 0xff00b6edu, 0xffffffffu},
                                            {0xff797979u, 0xffffffffu, 0xffc4c4c4u, 0xffffffffu}};
    mTrash->mVisible = mRemovable && !mRemoving;
    if (mTrash->mVisible)
        AddTexturedRectCentered(mTrash, {r.x1 + 27, r.y1 + 11}, mTexTrash, WithAlpha(kColours[colour][state], factor), 69);
    mBuf->SetTextVCentered({r.x1 + 55, r.y1 + 12}, mName.c_str(), white, GuiFontSmall, 32);
    // The squadron icons, right-aligned, the first ending 12 from the right.
    float right = r.x2 - 12;
    // Placed from right to left with gaps of 4: with r.x2 at 300 and an icon 20 wide, the first
    // spans 268 to 288 and the second 244 to 264. All icons disappear as soon as the card starts
    // to fade.
    for (int i = 0; i < 5; ++i) {
        mBoats[i]->mVisible = mBoatIcon && !mRemoving && i < mSquadrons;
        if (!mBoats[i]->mVisible) continue;
        const float w = TexImageWidth(mBoatIcon), h = TexImageHeight(mBoatIcon);
        AddTexturedRect(mBoats[i], {right - w, r.y1 + 34 - h / 2}, mBoatIcon, white, selected ? 71 : 69);
        right -= w + 4;
    }
    guiListItem::Rebuild();
}

void GSFL_SCSquadCard::Draw() {
    mBack.Draw();
    if (mTrash->mVisible) mTrash->Draw();
    mBuf->Draw();
    for (guiVertexBuffer* b : mBoats)
        if (b->mVisible) b->Draw();
}

GSFL_SCSquadList::GSFL_SCSquadList(GSFL_SCPanel* panel, const guiRect& rect, fleet::RefitOps* refit)
    : guiList("SQList", panel, rect, nullptr), mPanel(panel), mRefit(refit) {
    mTooltip = GetText("fltt_SquadronSlots");
}

void GSFL_SCSquadList::Build() {
    // Cards still fading keep fading after the new cards. A multiplayer
    // card starts fading once the host has taken its boat off the ship.
    std::vector<VarsID> aboard;
    // Compared by ID, since a card's device pointer may no longer be valid once the boat has left.
    for (UDevice* d : fleet::ShipDevices(mRefit->Ship())) aboard.push_back(d->GetID());
    std::vector<GSFL_SCSquadCard*> fading;
    // Runs backwards because RemoveItem shortens the list; inserting at the front restores the
    // original order. RemoveItem does not delete the card, so those set aside survive
    // DeleteAllItems.
    for (int i = ItemCount() - 1; i >= 0; --i) {
        GSFL_SCSquadCard* c = Card(i);
        if (mRefit->Multiplayer() && !c->Removing() &&
            std::find(aboard.begin(), aboard.end(), c->DeviceId()) == aboard.end())
            c->StartRemoving();
        if (c->Removing() && !c->Faded()) {
            fading.insert(fading.begin(), c);
            RemoveItem(c);
        }
    }
    DeleteAllItems();
    // The set that is never offered is hidden in the campaign only; multiplayer shows such boats
    // when they are aboard.
    for (UDevice* d : fleet::ShipDevices(mRefit->Ship()))
        if (fleet::IsBoat(d) && d->index == 0 && (mRefit->Multiplayer() || !d->Type->Sets[fleet::kNeverOfferedSet]))
            AddItem(new GSFL_SCSquadCard(mRefit, d));
    // Counted before the fading cards are appended, so the selection can only land on a live one.
    // With three new cards and one fading, the last is position 2, not 3; with no cards it becomes
    // -1, which is no selection.
    const int cards = ItemCount();
    if (mSelectLast) mSelected = cards - 1;
    if (mSelected >= cards) mSelected = -1;
    for (GSFL_SCSquadCard* c : fading) AddItem(c);
    if (mSelectLast && mSelected >= 0) {
        RaiseLevel(2);
        Relayout();
        Card(mSelected)->ScrollIntoView();
    }
    // The request holds for one Build; later ones keep the position the player chose.
    mSelectLast = false;
}

// An index out of range or of a fading card clears the selection, which is how callers use -1.
// Clearing leaves the information page as it was.
void GSFL_SCSquadList::SelectCard(int index) {
    mSelected = index >= 0 && index < ItemCount() && !Card(index)->Removing() ? index : -1;
    for (int i = 0; i < ItemCount(); ++i) Card(i)->SetDirty();
    RaiseLevel(1);
    if (mSelected >= 0 && mPanel) {
        const UDevice* d = Card(mSelected)->Device();
        mPanel->ShowDeviceInfo(d ? d->Type : nullptr);
    }
}

bool GSFL_SCSquadList::QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) {
    return source == mStock && RowIn<GSFL_SCSquadStockRow>(mStock, data);
}

// The type is selected in the stock first, so it stays selected even if the squadron cannot be
// added. The card itself appears at the next Build.
void GSFL_SCSquadList::OnDrop(guiControl* source, intptr_t data, const guiPoint&) {
    if (source != mStock) return;
    if (GSFL_SCSquadStockRow* row = RowIn<GSFL_SCSquadStockRow>(mStock, data)) {
        if (mStock) mStock->SelectType(row->Type()->ID);
        if (mRefit->AddSquadron(row->Type()->ID)) SelectLastOnBuild();
    }
}

// Faded cards are deleted here, after the base update has returned, so no card is destroyed inside
// its own Update. The loop runs backwards so that a removal does not skip a card, and the list
// deletes what it took out with RemoveItem.
void GSFL_SCSquadList::OnUpdate(float dt, bool before) {
    guiList::OnUpdate(dt, before);
    if (!before) return;
    bool gone = false;
    for (int i = ItemCount() - 1; i >= 0; --i)
        if (Card(i)->Faded()) {
            GSFL_SCSquadCard* card = Card(i);
            RemoveItem(card);
            delete card;
            gone = true;
        }
    if (gone) RaiseLevel(2);
}
