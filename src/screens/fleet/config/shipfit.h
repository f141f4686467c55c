#pragma once
// config/: the refit of one ship on the fleet screen's configuration page.
// shipfit.h holds the fit rules both configuration screens (campaign and
// multiplayer) ask again and again: the categories a slot shows, whether a
// device type has a slot on the ship at all, how a slot card looks while a
// type is chosen, and which device types are squadron boats. The rules read
// the universe and change nothing. The operations that change the ship
// (install, remove, repair, Accept and Undo) are in shiprefit.h, the record
// Undo returns to in snapshot.h, the requests the multiplayer twins send in
// mprequests.h. Main thread only.

#include <cstdint>

class UDeviceType;
class UShip;
class UShipClass;

namespace fleet {

// The categories (rows of DeviceCategories) whose sets the slot accepts,
// in table order, at most three; returns how many were written.
int SlotCategories(const UShip* ship, int slot, int out[3]);

// True when some slot not holding one of the ship type's own devices
// shares a set with the type. Unique sets play no part here.
bool HasFittingSlot(const UShip* ship, const UDeviceType* type);

// How a slot card looks while a device type is chosen in the device list:
// free of marks (no type), a candidate (the type fits, or could exchange
// the slot's unique-set device) or blocked. The multiplayer cards consult
// no exchange.
enum class SlotFit { Unmarked, Candidate, Blocked };
SlotFit SlotFitState(const UShip* ship, int type, int slot, bool multiplayer = false);
// A drop installs only on a free slot that is not blocked.
bool SlotAcceptsDrop(const UShip* ship, int type, int slot, bool multiplayer = false);

// A boat launcher: a weapon whose launcher kind (the first value of its
// "End") is 4, 5, 8 or 11.
bool IsBoatType(const UDeviceType* type);
// The class of the boats a launcher carries (its travel phase's class for
// the craft kinds 3 and 4), else null.
const UShipClass* BoatClass(const UDeviceType* type);
// The ship class's "Carrier" less what the ship's boats take already.
float FreeCarrierCapacity(UShip* ship);
// The device type of the number (1..kDeviceTypeCount - 1, defined), else null.
UDeviceType* DeviceTypeOf(int type);
// The ship's type does not supply the device type itself (no ship type:
// every device type is allowed).
bool ShipTypeAllows(const UShip* ship, int type);
// Set 38 marks devices never offered by the refit.
constexpr int kNeverOfferedSet = 38;

}  // namespace fleet
