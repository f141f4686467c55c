/*
 * Builds the two refit requests of a multiplayer client and sends them to the host. The lookup
 * functions first turn a ship, a slot or a campaign device into the unit number that a request
 * carries, with 0 for nothing found. MPRefitRequests then fills a fixed-size message and hands it
 * to the game's Send; without a game the request is dropped silently.
 */
#include "screens/fleet/config/mprequests.h"

#include "net/messages.h"
#include "net/session/gmulti.h"
#include "net/wire.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace fleet {

// The fields lie without padding, 2 + 2 + 2 + 1 + 4 = 11 bytes, so the player starts at the odd
// offset 7.
std::array<uint8_t, 11> InstallRequest(uint16_t shipUnit, uint16_t type, uint8_t slot, uint32_t player) {
    std::array<uint8_t, 11> m{};
    wire::Put16(m.data(), 0, msgid::FitDeviceRequest);
    wire::Put16(m.data(), 2, shipUnit);
    wire::Put16(m.data(), 4, type);
    wire::Put8(m.data(), 6, slot);
    wire::Put32(m.data(), 7, player);
    return m;
}

std::array<uint8_t, 8> RemoveRequest(uint16_t deviceUnit, uint32_t player) {
    std::array<uint8_t, 8> m{};
    wire::Put16(m.data(), 0, msgid::RemoveDeviceRequest);
    wire::Put16(m.data(), 2, deviceUnit);
    wire::Put32(m.data(), 4, player);
    return m;
}

uint16_t ShipUnitNumber(TShip* ship) { return ship ? UnitNumber(ship) : 0; }

uint16_t SlotDeviceUnitNumber(TShip* ship, int slot) {
    if (!ship || !ship->uShip || slot < 1 || slot > kMaxLogSlots) return 0;
    return DeviceUnitNumber(ship, ship->uShip->SlotDevices[slot]);
}

uint16_t DeviceUnitNumber(TShip* ship, const UDevice* device) {
    TDevice* d = ship && device ? ship->FindDevice(device) : nullptr;
    return d ? UnitNumber(d) : 0;
}

GMulti* MPRefitRequests::Game() const { return mGame ? mGame : gMulti; }

void MPRefitRequests::InstallDevice(uint16_t shipUnit, int type, int slot) {
    GMulti* g = Game();
    if (!g) return;
    // Values that do not fit their fields are sent as 0, which the host
    // refuses, rather than cut into another valid number.
    const uint16_t t = type > 0 && type <= 0xFFFF ? uint16_t(type) : 0;
    // A slot outside 0 to 255 becomes 255, not 0, because 0 would ask for a boat; a plain cast
    // would turn 300 into slot 44.
    const uint8_t s = slot >= 0 && slot <= 0xFF ? uint8_t(slot) : 0xFF;
    const auto m = InstallRequest(shipUnit, t, s, mPlayer);
    g->Send(m.data(), m.size());
}

void MPRefitRequests::RemoveDevice(uint16_t deviceUnit) {
    GMulti* g = Game();
    if (!g) return;
    const auto m = RemoveRequest(deviceUnit, mPlayer);
    g->Send(m.data(), m.size());
}

}  // namespace fleet
