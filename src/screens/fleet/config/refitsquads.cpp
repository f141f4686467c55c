#include "screens/fleet/config/refitsquads.h"

#include <algorithm>
#include <cstdio>

#include "newgui/guifont.h"
#include "screens/fleet/config/preview.h"
#include "screens/fleet/config/refitpanel.h"
#include "screens/fleet/config/shipfit.h"
#include "screens/fleet/config/shiprefit.h"
#include "screens/fleet/gsfleet.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

const TypeTag GSFL_SCSquadStockRow::Class = NewTypeTag();
const TypeTag GSFL_SCSquadCard::Class = NewTypeTag();
QUARN_DEFINE_TYPE_TAG(GSFL_SCSquadStock)
QUARN_DEFINE_TYPE_TAG(GSFL_SCSquadList)

namespace fleet {

int SquadronIcons(int count, int countDec) {
    if (count <= 0) return 0;
    const int n = countDec > 1 ? (count + countDec - 1) / countDec : count;
    return std::min(n, 5);
}

}  // namespace fleet

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A list row that the drag names by its address: found among the list's
// rows, never dereferenced before.
template <class Row>
Row* RowIn(guiList* list, intptr_t data) {
    for (int i = 0; list && i < list->ItemCount(); ++i)
        if (reinterpret_cast<intptr_t>(list->Item(i)) == data && list->Item(i)->IsA(Row::Class))
            return static_cast<Row*>(list->Item(i));
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- stock rows

GSFL_SCSquadStockRow::GSFL_SCSquadStockRow(fleet::RefitOps* refit, const UDeviceType* type)
    : mRefit(refit), mType(type) {
    mBuf = new guiVertexBuffer(false, 4 * 96, 6 * 96, GuiTriangleList);
}

GSFL_SCSquadStockRow::~GSFL_SCSquadStockRow() { delete mBuf; }

bool GSFL_SCSquadStockRow::Available() const {
    const int id = mType->ID;
    return mRefit->BoatStock(id) > 0 && mRefit->ShipTypeAllows(id) && mRefit->MayFit(*mType) &&
           mRefit->Budget() >= mRefit->Price(*mType);
}

void GSFL_SCSquadStockRow::OnButtonDown(uint8_t button, int32_t) {
    auto* stock = static_cast<GSFL_SCSquadStock*>(mList);
    if (button != 1 || !stock || !mRefit->Multiplayer()) return;
    if (Available()) stock->SelectType(mType->ID);
    stock->ShowInfo(mType);
}

void GSFL_SCSquadStockRow::OnDoubleClick(uint8_t button, int32_t) {
    if (button == 1) mRefit->AddSquadron(mType->ID);
}

bool GSFL_SCSquadStockRow::QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) {
    if (mRefit->ReadOnly() || mRefit->BoatStock(mType->ID) <= 0) return false;
    *data = reinterpret_cast<intptr_t>(this);
    *mode = 2;
    return true;
}

void GSFL_SCSquadStockRow::Rebuild() {
    char line[160];
    std::string name = mType->Name;
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::snprintf(line, sizeof line, "%d  %s  %d  %d", mRefit->BoatStock(mType->ID), name.c_str(), mRefit->Price(*mType),
                  int(mType->v.weapon.Carried));
    mText = line;
    mBuf->SetText({mRect.x1 + 4, mRect.y1 + 3}, mText.c_str(), kWhite, GuiFontSmall, 96);
    guiListItem::Rebuild();
}

GSFL_SCSquadStock::GSFL_SCSquadStock(guiControl* parent, const guiRect& rect, fleet::RefitOps* refit)
    : guiList("SL", parent, rect, nullptr), mRefit(refit), mPanel(dynamic_cast<GSFL_SCPanel*>(parent)) {}

void GSFL_SCSquadStock::SelectType(int type) {
    mSelectedType = type;
    for (int i = 0; i < ItemCount(); ++i) Row(i)->SetSelected(Row(i)->Type()->ID == type);
}

void GSFL_SCSquadStock::ShowInfo(const UDeviceType* type) {
    if (mPanel) mPanel->ShowDeviceInfo(type);
}

void GSFL_SCSquadStock::Build() {
    DeleteAllItems();
    const UShip* ship = mRefit->Ship();
    if (!ship || !ship->Class || !Universe) return;
    for (int t = 1; t < kDeviceTypeCount; ++t) {
        const UDeviceType& type = Universe->DeviceTypes[t];
        if (type.ID != t || !fleet::IsBoatType(&type) || type.Sets[fleet::kNeverOfferedSet]) continue;
        if (type.v.weapon.Carried > ship->Class->MaxCarried) continue;
        if (mRefit->OffersBoat(type))
            AddItem(new GSFL_SCSquadStockRow(mRefit, &type));
    }
    SelectType(mSelectedType);
}

bool GSFL_SCSquadStock::QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) {
    return source == mSquads && RowIn<GSFL_SCSquadCard>(mSquads, data);
}

void GSFL_SCSquadStock::OnDrop(guiControl* source, intptr_t data, const guiPoint&) {
    if (source != mSquads) return;
    if (GSFL_SCSquadCard* card = RowIn<GSFL_SCSquadCard>(mSquads, data)) mRefit->RemoveSquadronDevice(card->Device());
}

// ---------------------------------------------------------------- squadron cards

GSFL_SCSquadCard::GSFL_SCSquadCard(fleet::RefitOps* refit, UDevice* device) : mRefit(refit), mDevice(device) {
    mBuf = new guiVertexBuffer(false, 4 * 96, 6 * 96, GuiTriangleList);
}

GSFL_SCSquadCard::~GSFL_SCSquadCard() { delete mBuf; }

int GSFL_SCSquadCard::Icons() const {
    return fleet::SquadronIcons(mDevice->Count, mDevice->Type ? mDevice->Type->v.weapon.CountDec : 0);
}

void GSFL_SCSquadCard::OnDoubleClick(uint8_t button, int32_t) {
    if (button == 1) mRefit->RemoveSquadronDevice(mDevice);
}

bool GSFL_SCSquadCard::QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) {
    if (mRefit->ReadOnly() || mDevice->FromShipType) return false;
    *data = reinterpret_cast<intptr_t>(this);
    *mode = 2;
    return true;
}

void GSFL_SCSquadCard::Rebuild() {
    std::string name = mDevice->Type ? mDevice->Type->Name : "";
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    name += "  " + std::string(size_t(Icons()), '*');
    mBuf->SetText({mRect.x1 + 4, mRect.y1 + 6}, name.c_str(), kWhite, GuiFontSmall, 96);
    guiListItem::Rebuild();
}

GSFL_SCSquadList::GSFL_SCSquadList(guiControl* parent, const guiRect& rect, fleet::RefitOps* refit)
    : guiList("SQList", parent, rect, nullptr), mRefit(refit) {}

void GSFL_SCSquadList::Build() {
    DeleteAllItems();
    for (UDevice* d : fleet::ShipDevices(mRefit->Ship()))
        if (fleet::IsBoat(d) && d->index == 0 && !d->Type->Sets[fleet::kNeverOfferedSet])
            AddItem(new GSFL_SCSquadCard(mRefit, d));
}

bool GSFL_SCSquadList::QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) {
    return source == mStock && RowIn<GSFL_SCSquadStockRow>(mStock, data);
}

void GSFL_SCSquadList::OnDrop(guiControl* source, intptr_t data, const guiPoint&) {
    if (source != mStock) return;
    if (GSFL_SCSquadStockRow* row = RowIn<GSFL_SCSquadStockRow>(mStock, data)) mRefit->AddSquadron(row->Type()->ID);
}
