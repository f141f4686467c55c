// What an engine's micro-jump asks of its ship: whether it may jump, and
// the energy the jump takes from the device reserves.
#include <algorithm>

#include "tactics/scene/tscene.h"
#include "tactics/ship/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

// A ship may jump with a jump engine when the battle is not at a hub, it
// has a micro-jump area and its reserves hold the engine's energy need.
// (A ship that steers along a position motion may jump without an area;
// ships have no such motion yet, so only the area counts.)
bool TShip::CanMicroJump(int deviceType) const {
    if (!Universe || deviceType < 1 || deviceType >= kDeviceTypeCount) return false;
    const UDeviceType& type = Universe->DeviceTypes[deviceType];
    if (type.Category != 3 || !type.v.engine.Jump) return false;
    if (const auto* scene = dynamic_cast<const TScene*>(Battle); scene && scene->uQuarn) return false;
    if (!(MicroJumpRadius[1] > 0)) return false;
    return TotalReserve >= type.EnergyIn;
}

// Takes the amount from the reserves of the active devices, in list order.
void TShip::DrainReserve(float amount) {
    if (!(amount > 0)) return;
    float taken = 0;
    for (TDevice* d = FirstDevice(); d && amount > 0; d = d->Next) {
        UDevice* u = d->UDev;
        if (!u || !u->Active || !(u->Reserve > 0)) continue;
        const float take = std::min(amount, u->Reserve);
        u->Reserve = std::max(0.0f, u->Reserve - take);  // never above what it held
        d->ReserveChanged = 1;
        amount -= take;
        taken += take;
    }
    TotalReserve -= taken;
}
