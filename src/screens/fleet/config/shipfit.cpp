/*
 * Answers which slots of a ship take a device type and which types launch boats, from the
 * universe's tables and the ship's current devices. Category and fit queries compare set flags,
 * while SlotFitState asks the ship itself and SlotAcceptsDrop builds on its answer. Slots count
 * from 1, and type 0 means that no type is chosen.
 */
#include "screens/fleet/config/shipfit.h"

#include "screens/fleet/fleetlogic.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace fleet {

namespace {

bool SlotAcceptsSet(const UShip* ship, int slot, int set) {
    if (!ship || !ship->Class || slot < 1 || slot > ship->Class->NumLogSlots || slot > kMaxLogSlots) return false;
    const uint8_t* flags = ship->Class->LogSlots[slot];
    return flags && set > 0 && set < kDeviceSetFlags && flags[set];
}

}  // namespace

int SlotCategories(const UShip* ship, int slot, int out[3]) {
    int n = 0;
    for (int row = 0; row < kDeviceCategories && n < 3; ++row) {
        // One matching set is enough, and the break keeps a row from being written twice. If only
        // rows 0 and 2 match, out begins 0, 2, the result is 2 and out[2] stays untouched.
        for (int set : DeviceCategories[row].Sets) {
            if (set && SlotAcceptsSet(ship, slot, set)) {
                out[n++] = row;
                break;
            }
        }
    }
    return n;
}

bool HasFittingSlot(const UShip* ship, const UDeviceType* type) {
    if (!ship || !ship->Class || !type) return false;
    for (int s = 1; s <= ship->Class->NumLogSlots && s <= kMaxLogSlots; ++s) {
        const UDevice* d = ship->SlotDevices[s];
        // Other occupied slots still count, since the refit can empty them.
        if (d && d->FromShipType) continue;
        for (int set = 1; set < kDeviceSetFlags; ++set)
            if (type->Sets[set] && SlotAcceptsSet(ship, s, set)) return true;
    }
    return false;
}

SlotFit SlotFitState(const UShip* ship, int type, int slot, bool multiplayer) {
    if (type == 0) return SlotFit::Unmarked;
    if (!ship || !ship->Class) return SlotFit::Blocked;
    if (ship->CanFitDevice(type, slot)) return SlotFit::Candidate;
    if (!multiplayer && ship->CanReplaceDevice(type, slot)) return SlotFit::Candidate;
    return SlotFit::Blocked;
}

bool SlotAcceptsDrop(const UShip* ship, int type, int slot, bool multiplayer) {
    if (!ship || !ship->Class || type == 0 || slot < 1 || slot > ship->Class->NumLogSlots) return false;
    // The slot must be empty, so a candidate found through CanReplaceDevice on an occupied slot is
    // still refused.
    return !ship->SlotDevices[slot] && SlotFitState(ship, type, slot, multiplayer) != SlotFit::Blocked;
}

bool IsBoatType(const UDeviceType* type) {
    if (!type || type->Category != 1) return false;
    const int kind = type->v.weapon.End[0].effect;
    return kind == 4 || kind == 5 || kind == 8 || kind == 11;
}

const UShipClass* BoatClass(const UDeviceType* type) {
    if (!IsBoatType(type) || !Universe) return nullptr;
    // The second travel value is an index into ShipClasses, and 0 is a valid one.
    const int travel = type->v.weapon.Travel[0].effect, cls = type->v.weapon.Travel[1].effect;
    if ((travel != 3 && travel != 4) || cls < 0 || cls >= kShipClassCount) return nullptr;
    return &Universe->ShipClasses[cls];
}

float FreeCarrierCapacity(UShip* ship) {
    if (!ship || !ship->Class) return 0;
    return ship->Class->Carrier - ship->GetTransportCapacity();
}

UDeviceType* DeviceTypeOf(int type) {
    // An entry counts as defined only when its ID equals its own index.
    if (!Universe || type < 1 || type >= kDeviceTypeCount || Universe->DeviceTypes[type].ID != type) return nullptr;
    return &Universe->DeviceTypes[type];
}

bool ShipTypeAllows(const UShip* ship, int type) {
    const UShipType* st = ship ? ship->ShipType : nullptr;
    if (!st) return true;
    for (int i = 0; i < st->NumDevices && i < kMaxDevices; ++i)
        if (st->Devices[i] == type) return false;
    return true;
}

}  // namespace fleet
