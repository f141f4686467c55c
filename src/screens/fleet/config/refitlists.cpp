#include "screens/fleet/config/refitlists.h"

#include <algorithm>
#include <cstdio>

#include "basic/core/error.h"

#include "newgui/guifont.h"
#include "screens/fleet/config/shipfit.h"
#include "screens/fleet/config/shiprefit.h"
#include "screens/fleet/fleetlogic.h"
#include "screens/fleet/gsfleet.h"
#include "script/texts.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

const TypeTag GSFL_SCDevRow::Class = NewTypeTag();
const TypeTag GSFL_SCSlotCard::Class = NewTypeTag();
QUARN_DEFINE_TYPE_TAG(GSFL_SCDevList)
QUARN_DEFINE_TYPE_TAG(GSFL_SCSlotList)

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

constexpr uint32_t kText = 0xFF80C0FFu, kGrey = 0xFF797979u, kWhite = 0xFFFFFFFFu;

}  // namespace

// ---------------------------------------------------------------- device rows

GSFL_SCDevRow::GSFL_SCDevRow(fleet::ShipRefit* refit, int category, const UDeviceType* type)
    : mRefit(refit), mCategory(category), mType(type) {
    if (type) {
        mName = Upper(type->Name);
    } else {
        char id[64];
        std::snprintf(id, sizeof id, "fltcap_devcat_%s", fleet::DeviceCategories[category].Name);
        mName = GetTextUpper(id);
    }
    mBuf = new guiVertexBuffer(false, 4 * 96, 6 * 96, GuiTriangleList);
}

GSFL_SCDevRow::~GSFL_SCDevRow() { delete mBuf; }

int32_t GSFL_SCDevRow::Quantity() const { return mType ? mRefit->StockQuantity(mType->ID) : 0; }

bool GSFL_SCDevRow::Usable() const {
    return mType && mRefit->ShipTypeAllows(mType->ID) && fleet::HasFittingSlot(mRefit->Ship(), mType);
}

bool GSFL_SCDevRow::Affordable() const {
    return mType && mRefit->Ship() && mRefit->Ship()->AvailResourcePoints >= uint32_t(std::max(0, mType->InstallRP));
}

void GSFL_SCDevRow::OnDoubleClick(uint8_t button, int32_t) {
    if (button != 1 || FleetScreenReadOnly || !Usable() || Quantity() < 1 || !Affordable()) {
        if (button == 1 && mType) LogPrint("refit: \"%s\" cannot be installed now", mName.c_str());
        return;
    }
    if (!mRefit->InstallFromStockFirstFit(mType->ID)) LogPrint("refit: no free slot takes \"%s\"", mName.c_str());
}

bool GSFL_SCDevRow::QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) {
    if (FleetScreenReadOnly || !Usable() || Quantity() < 1 || !Affordable()) return false;
    *data = reinterpret_cast<intptr_t>(this);
    *mode = 2;
    return true;
}

void GSFL_SCDevRow::Rebuild() {
    if (mType) {
        // Whole numbers however many digits they have.
        char line[160];
        std::snprintf(line, sizeof line, "%d  %s  %d", Quantity(), mName.c_str(), mType->InstallRP);
        mText = line;
    } else {
        mText = mName;
    }
    const uint32_t colour = !mType ? kText : !Usable() ? kGrey : kWhite;
    mBuf->SetText({mRect.x1 + 4, mRect.y1 + 3}, mText.c_str(), colour, GuiFontSmall, 96);
    guiListItem::Rebuild();
}

void GSFL_SCDevRow::Draw() { mBuf->Draw(); }

GSFL_SCDevList::GSFL_SCDevList(guiControl* parent, const guiRect& rect, fleet::ShipRefit* refit)
    : guiList("DL", parent, rect, nullptr), mRefit(refit) {}

void GSFL_SCDevList::Build() {
    DeleteAllItems();
    UShip* ship = mRefit->Ship();
    if (!ship || !Universe) return;
    for (int row = 0; row < fleet::kDeviceCategories; ++row) {
        auto* head = new GSFL_SCDevRow(mRefit, row, nullptr);
        AddItem(head);
        int added = 0;
        for (int set : fleet::DeviceCategories[row].Sets) {
            if (!set) continue;
            for (int t = 1; t < kDeviceTypeCount; ++t) {
                const UDeviceType& type = Universe->DeviceTypes[t];
                if (type.ID != t || !type.Sets[set] || type.Sets[fleet::kNeverOfferedSet] || !type.Available) continue;
                if (Story().DevTypeStock[t] == 0 && !mRefit->PreviewHasDeviceType(t) && !mRefit->IsReproducible(t))
                    continue;
                AddItem(new GSFL_SCDevRow(mRefit, row, &type));
                ++added;
            }
        }
        if (!added) delete head;
    }
}

bool GSFL_SCDevList::QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) {
    return mSlots && source == mSlots && data;
}

void GSFL_SCDevList::OnDrop(guiControl* source, intptr_t data, const guiPoint&) {
    if (!mSlots || source != mSlots || !data) return;
    for (int i = 0; i < mSlots->ItemCount(); ++i)
        if (reinterpret_cast<intptr_t>(mSlots->Item(i)) == data) mRefit->RemoveSlotDevice(mSlots->Card(i)->Slot());
}

// ---------------------------------------------------------------- slot cards

GSFL_SCSlotCard::GSFL_SCSlotCard(fleet::ShipRefit* refit, int slot, int position) : mRefit(refit), mSlot(slot) {
    char n[16];
    std::snprintf(n, sizeof n, "%02u", unsigned(position));
    mNumber = n;
    mBuf = new guiVertexBuffer(false, 4 * 96, 6 * 96, GuiTriangleList);
}

GSFL_SCSlotCard::~GSFL_SCSlotCard() { delete mBuf; }

void GSFL_SCSlotCard::OnDoubleClick(uint8_t button, int32_t) {
    if (button == 1 && !FleetScreenReadOnly && !mRefit->RemoveSlotDevice(mSlot))
        LogPrint("refit: slot %d keeps its device", mSlot);
}

bool GSFL_SCSlotCard::QueryDrag(const guiPoint&, intptr_t* data, int* mode, MouseDef**, int*, int*) {
    const UShip* ship = mRefit->Ship();
    const UDevice* d = ship ? ship->SlotDevices[mSlot] : nullptr;
    if (FleetScreenReadOnly || !d || d->FromShipType) return false;
    *data = reinterpret_cast<intptr_t>(this);
    *mode = 2;
    return true;
}

bool GSFL_SCSlotCard::QueryDrop(guiControl* source, intptr_t data, const guiPoint&, MouseDef**) {
    auto* slots = static_cast<GSFL_SCSlotList*>(mList);
    if (!source || !slots || source != slots->DeviceList() || !data) return false;
    const auto* row = reinterpret_cast<const GSFL_SCDevRow*>(data);
    return row->Type() && fleet::SlotAcceptsDrop(mRefit->Ship(), row->Type()->ID, mSlot);
}

void GSFL_SCSlotCard::OnDrop(guiControl* source, intptr_t data, const guiPoint& p) {
    if (!QueryDrop(source, data, p, nullptr)) return;
    mRefit->InstallFromStock(reinterpret_cast<const GSFL_SCDevRow*>(data)->Type()->ID, mSlot);
}

void GSFL_SCSlotCard::Rebuild() {
    const UShip* ship = mRefit->Ship();
    const UDevice* d = ship ? ship->SlotDevices[mSlot] : nullptr;
    mText = mNumber + "  " + (d && d->Type ? Upper(d->Type->Name) : std::string(GetTextUpper("fltcap_EmptySlot")));
    if (d && d->HPrecent > 0) {
        char dmg[24];
        std::snprintf(dmg, sizeof dmg, "  %d%%", int(d->HPrecent));
        mText += dmg;
    }
    mBuf->SetText({mRect.x1 + 4, mRect.y1 + 6}, mText.c_str(), d ? kWhite : kText, GuiFontSmall, 96);
    guiListItem::Rebuild();
}

void GSFL_SCSlotCard::Draw() { mBuf->Draw(); }

GSFL_SCSlotList::GSFL_SCSlotList(guiControl* parent, const guiRect& rect, fleet::ShipRefit* refit)
    : guiList("SList", parent, rect, nullptr), mRefit(refit) {}

void GSFL_SCSlotList::Build() {
    DeleteAllItems();
    const UShip* ship = mRefit->Ship();
    if (!ship || !ship->Class) return;
    int position = 0;
    for (int s = 1; s <= ship->Class->NumLogSlots && s <= kMaxLogSlots; ++s) {
        if ((s == 38 || s == 67) && !ship->SlotDevices[s]) continue;
        AddItem(new GSFL_SCSlotCard(mRefit, s, ++position));
    }
}
