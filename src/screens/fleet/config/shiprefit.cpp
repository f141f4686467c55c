/*
 * Carries out the refit directly on the ship, its preview and the story's spare stock, and reports
 * each step through the hooks. An operation first tests everything that could refuse it, then
 * changes the preview and ship, settles points and PaidRP, and marks the change. Refresh must have
 * supplied a ship before anything can be edited. PaidRP remembers what may be refunded until
 * Accept clears it, and the snapshot decides whether a device taken off is kept for Undo or
 * deleted.
 */
#include "screens/fleet/config/shiprefit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "basic/core/error.h"
#include "screens/fleet/config/preview.h"
#include "screens/fleet/config/shipfit.h"
#include "screens/fleet/gsfleet.h"
#include "script/texts.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace fleet {

namespace {

constexpr const char* kShiprefitShownFile = "_gui_Quarn/GSFL_ShipConfig";

UDeviceType* TypeOf(int type) { return DeviceTypeOf(type); }

// Never negative, which the casts to uint32_t in the callers rely on.
int32_t PriceOf(const UDeviceType* t) { return t && t->InstallRP > 0 ? t->InstallRP : 0; }

}  // namespace

// Widening to long long before the negation keeps the lowest int from overflowing. An answer of 7
// gives "fltcap_warn_custom_007", and -5 gives "fltcap_warn_custom_-005".
std::string ShipRefit::VetoKey(int answer) {
    char key[48];
    if (answer < 0)
        std::snprintf(key, sizeof key, "fltcap_warn_custom_-%03u", unsigned(-(long long)answer));
    else
        std::snprintf(key, sizeof key, "fltcap_warn_custom_%03u", unsigned(answer));
    return key;
}

// The operations dereference mShip, its Class and mPreview without further tests once this holds.
bool ShipRefit::Editable() const { return mShip && mShip->Class && mPreview && !FleetScreenReadOnly; }

void ShipRefit::Flash(const std::string& text) {
    if (On.Flash) On.Flash(text);
}

void ShipRefit::Changed() {
    if (On.Changed) On.Changed();
}

// The points are unsigned, so the comparison has to come before the subtraction. Callers have
// already checked that there is a ship.
bool ShipRefit::Pay(int32_t price) {
    if (price < 0 || mShip->AvailResourcePoints < uint32_t(price)) return false;
    mShip->AvailResourcePoints -= uint32_t(price);
    return true;
}

// The preview is settled before the snapshot is taken, because Restore works through that same
// pointer. UndoAllowed is left as it was.
void ShipRefit::Refresh(UShip* ship, RefitPreview* preview) {
    HasChanges = false;
    UndoEnabled = false;
    mShip = ship;
    mOwnPreview.reset();
    if (ship && !preview) {
        mOwnPreview = std::make_unique<DeviceListPreview>(ship);
        preview = mOwnPreview.get();
    }
    mPreview = preview;
    mSnapshot.Take(ship, preview);
    Changed();
}

void ShipRefit::MarkChanged() {
    HasChanges = true;
    UndoEnabled = UndoAllowed;
    Changed();
}

bool ShipRefit::InstallDevice(int type, int slot) {
    UDeviceType* t = TypeOf(type);
    if (!Editable() || !t || !SlotAcceptsDrop(mShip, type, slot) || !ShipTypeAllows(type)) return false;
    const int32_t price = PriceOf(t);
    // Affordability is tested before the preview installs anything, so the Pay below cannot fail
    // and its result is not needed. With 500 points and a price of 120, 380 remain and PaidRP
    // becomes 120.
    if (mShip->AvailResourcePoints < uint32_t(price)) return false;
    UDevice* d = mPreview->Install(type, slot);
    if (!d) {
        LogPrint("refit: device type %d could not be installed in slot %d", type, slot);
        return false;
    }
    Pay(price);
    d->PaidRP = price;
    LogPrint("refit: \"%s\" installed in slot %d for %d points", t->Name.c_str(), slot, price);
    MarkChanged();
    return true;
}

int32_t ShipRefit::StockQuantity(int type) const {
    if (type < 1 || type >= UStory::kDevTypeStockSize) return 0;
    const int32_t n = Story().DevTypeStock[type];
    // Only a count of exactly 0 is raised to 1 for a type the ship supplies; a negative count
    // still yields 0.
    if (n == 0 && IsReproducible(type)) return 1;
    return n < 0 ? 0 : n;
}

bool ShipRefit::InstallFromStock(int type, int slot) {
    if (StockQuantity(type) < 1 || !InstallDevice(type, slot)) return false;
    int32_t& n = Story().DevTypeStock[type];
    // The snapshot's flags decide here and in ReturnToStock alike, so a spare that is used and
    // returned undamaged leaves the count where it began.
    if (!mSnapshot.IsReproducible(type) && n > 0) --n;
    return true;
}

// Only the first empty slot that fits is tried. If the purchase is refused there, for lack of
// points for instance, the result is 0 and later slots are not considered.
int ShipRefit::InstallFromStockFirstFit(int type) {
    if (!mShip || !mShip->Class) return 0;
    for (int s = 1; s <= mShip->Class->NumLogSlots && s <= kMaxLogSlots; ++s)
        if (!mShip->SlotDevices[s] && mShip->CanFitDevice(type, s)) return InstallFromStock(type, s) ? s : 0;
    return 0;
}

// The device may be deleted here, so callers read its type, damage and price beforehand. It is
// detached before Adopt, which ignores a device that still has a parent.
void ShipRefit::TakeOff(UDevice* d) {
    const bool dev = mPreview->Drop(d);
    QASSERT_AT(dev, "dev", kShiprefitShownFile, __LINE__);
    d->SetParent(nullptr, 0);
    d->index = 0;
    // Kept alive only while Undo may put it back.
    if (mSnapshot.Holds(d)) mSnapshot.Adopt(d);
    else delete d;
}

void ShipRefit::ReturnToStock(int type, bool damaged) {
    if (damaged || type < 1 || type >= UStory::kDevTypeStockSize || mSnapshot.IsReproducible(type)) return;
    ++Story().DevTypeStock[type];
}

bool ShipRefit::RemoveSlotDevice(int slot) {
    if (!Editable() || slot < 1 || slot > mShip->Class->NumLogSlots || slot > kMaxLogSlots) return false;
    UDevice* d = mShip->SlotDevices[slot];
    if (!d || d->FromShipType) return false;
    // HPrecent measures damage, not health: 0 is intact.
    const bool damaged = d->HPrecent > 0;
    const int type = d->Type ? d->Type->ID : 0;
    if (!damaged && d->PaidRP > 0) mShip->AvailResourcePoints += uint32_t(d->PaidRP);
    LogPrint("refit: \"%s\" taken out of slot %d", d->Type ? d->Type->Name.c_str() : "", slot);
    TakeOff(d);
    MarkChanged();
    ReturnToStock(type, damaged);
    // MarkChanged has already notified the widgets, but before the stock rose; this second call
    // lets them reload with the new count.
    Changed();
    return true;
}

bool ShipRefit::RepairDevice(UDevice* d) {
    if (!Editable() || !d || d->parent != mShip || !(d->HPrecent > 0) || !d->Type) return false;
    if (!Pay(PriceOf(d->Type))) return false;
    d->HPrecent = 0;
    d->Count = d->FullCount;
    if (d->Type->Category == 4) d->Reserve = d->Type->v.other.MaxReserve;
    MarkChanged();
    return true;
}

// A device the points cannot cover is passed over, and cheaper ones after it still get their turn.
// With 100 points and prices of 80, 50 and 20 in slot order, the first and third are repaired and
// the result is 2.
int ShipRefit::RepairAll() {
    int n = 0;
    if (!Editable()) return 0;
    for (int s = 1; s <= mShip->Class->NumLogSlots && s <= kMaxLogSlots; ++s)
        if (UDevice* d = mShip->SlotDevices[s]; d && d->HPrecent > 0 && RepairDevice(d)) ++n;
    return n;
}

bool ShipRefit::RepairHull() {
    if (!Editable() || mShip->RepairDone) return false;
    mShip->Repair();
    MarkChanged();
    // The hull repair keeps the snapshot and always offers Undo.
    UndoEnabled = true;
    Changed();
    return true;
}

float ShipRefit::FreeCarrierCapacity() const { return fleet::FreeCarrierCapacity(mShip); }

bool ShipRefit::AddSquadron(int type) {
    UDeviceType* t = TypeOf(type);
    if (!Editable() || !IsBoatType(t) || t->Sets[kNeverOfferedSet] || !ShipTypeAllows(type)) return false;
    // Unlike slot devices, boats need a real spare; a type the ship supplies itself gains nothing
    // here.
    if (Story().DevTypeStock[type] <= 0 || FreeCarrierCapacity() < t->v.weapon.Carried) return false;
    const int32_t price = PriceOf(t);
    if (mShip->AvailResourcePoints < uint32_t(price)) return false;
    // Slot 0 marks a boat in a squadron rather than a device in a slot.
    UDevice* d = mPreview->Install(type, 0);
    if (!d) {
        LogPrint("refit: boat type %d could not be added", type);
        return false;
    }
    Pay(price);
    d->PaidRP = price;
    --Story().DevTypeStock[type];
    MarkChanged();
    return true;
}

bool ShipRefit::RemoveSquadronDevice(UDevice* d) {
    if (!Editable() || !d || d->parent != mShip || !IsBoat(d) || d->index != 0 || d->FromShipType) return false;
    // Read now, since TakeOff may delete the device.
    const int type = d->Type->ID;
    if (d->PaidRP > 0) mShip->AvailResourcePoints += uint32_t(d->PaidRP);
    TakeOff(d);
    MarkChanged();
    // Boats go back to the stock whatever their damage.
    ++Story().DevTypeStock[type];
    Changed();
    return true;
}

// A veto returns before anything has changed, so the pending state and Undo survive it. Otherwise
// clearing PaidRP ends the refunds for earlier purchases, and the new snapshot frees the devices
// that were kept only for the old one.
bool ShipRefit::Accept() {
    if (!mShip) return false;
    const int n = Story().ConfirmShipConfig(mShip);
    if (n != 0) {
        LogPrint("refit: the story refuses the configuration (%d)", n);
        Flash(GetText(VetoKey(n).c_str()));
        return false;
    }
    for (UDevice* d : ShipDevices(mShip)) d->PaidRP = 0;
    HasChanges = false;
    UndoAllowed = true;
    UndoEnabled = false;
    mSnapshot.Take(mShip, mPreview);
    LogPrint("refit: \"%s\" accepted", mShip->GetName());
    Flash(GetText("fltcap_warn_acceptd"));
    Changed();
    Story().AfterConfirmShipConfig(mShip);
    return true;
}

void ShipRefit::Undo() {
    if (!mShip) return;
    mSnapshot.Restore();
    // The stand-in preview follows the restored ship; a 3D preview was
    // restored device by device.
    Refresh(mShip, mOwnPreview ? nullptr : mPreview);
    Flash(GetText("fltcap_warn_undone"));
}

uint32_t ShipRefit::HullRepairCost() const {
    if (!mShip || mShip->RepairDone) return 0;
    const float step = Universe ? Universe->EnergySystem.ResourcePointRepair[CurrentDifficultyLevel()] : 0.0f;
    // Without a positive step the division is meaningless and the cost is 1.
    if (!(step > 0)) return 1;
    // Every started step costs a point, and an undamaged hull still costs 1. Damage of 0.6 with a
    // step of 0.25 gives 2.4 + 1, floored to 3.
    const double cost = std::floor(double(mShip->HPrecent) / step + 1.0);
    return cost >= 4294967295.0 ? 4294967295u : uint32_t(cost);
}

uint32_t ShipRefit::DeviceRepairCost() const {
    // Summed in 64 bits so that many high prices are capped at the end instead of wrapping.
    uint64_t sum = 0;
    if (!mShip || !mShip->Class) return 0;
    for (int s = 1; s <= mShip->Class->NumLogSlots && s <= kMaxLogSlots; ++s)
        if (const UDevice* d = mShip->SlotDevices[s]; d && d->HPrecent > 0) sum += uint32_t(PriceOf(d->Type));
    return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(sum);
}

bool ShipRefit::ShipTypeAllows(int type) const { return fleet::ShipTypeAllows(mShip, type); }

bool ShipRefit::PreviewHasDeviceType(int type) const { return mPreview && mPreview->HasDeviceType(type); }

bool ShipRefit::OffersDevice(const UDeviceType& type) const {
    return type.Available && !type.Sets[kNeverOfferedSet] &&
           (Story().DevTypeStock[type.ID] != 0 || PreviewHasDeviceType(type.ID) || IsReproducible(type.ID));
}

// A boat on the preview is listed even if its type is not Available, whereas OffersDevice requires
// Available in every case.
bool ShipRefit::OffersBoat(const UDeviceType& type) const {
    return (type.Available && Story().DevTypeStock[type.ID] != 0) || PreviewHasDeviceType(type.ID);
}

int32_t ShipRefit::Price(const UDeviceType& type) const { return std::max(0, type.InstallRP); }

int64_t ShipRefit::Budget() const { return mShip ? int64_t{mShip->AvailResourcePoints} : 0; }

int32_t ShipRefit::BoatStock(int type) const {
    return type > 0 && type < UStory::kDevTypeStockSize ? Story().DevTypeStock[type] : 0;
}

bool ShipRefit::ReadOnly() const { return FleetScreenReadOnly; }

// Reads the ship's present flags, while the snapshot's method of the same name reads the copy made
// at the last take.
bool ShipRefit::IsReproducible(int type) const {
    return mShip && mShip->ReprDevTypes && type >= 0 && type < kDeviceTypeCount && mShip->ReprDevTypes[type];
}

}  // namespace fleet
