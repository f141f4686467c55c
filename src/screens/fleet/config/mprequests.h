#pragma once
// The multiplayer twins of the refit change nothing on the client: every
// install, boat and removal becomes a request to the host of the
// multiplayer game, sent through its send operation. The host checks every
// field (ship and device ids, type, slot, budget, stock, the player) before
// it acts; its answer arrives as an update of the ship. The player field
// carries the configured player (the one the lobby's ship-configuration
// button chose) in both requests. Main thread only.

#include <array>
#include <cstdint>

class GMulti;
class TShip;
class UDevice;

namespace fleet {

// {u16 2015, u16 ship unit, u16 device type, u8 slot (0: a boat), u32 player}
std::array<uint8_t, 11> InstallRequest(uint16_t shipUnit, uint16_t type, uint8_t slot, uint32_t player);
// {u16 2016, u16 device unit, u32 player}
std::array<uint8_t, 8> RemoveRequest(uint16_t deviceUnit, uint32_t player);

// The unit numbers the requests name: the ship's (0 without a ship) and
// that of the battle device standing for the campaign device in the slot
// (0 when none).
uint16_t ShipUnitNumber(TShip* ship);
uint16_t SlotDeviceUnitNumber(TShip* ship, int slot);
// That of the battle device standing for the campaign device (0 when none).
uint16_t DeviceUnitNumber(TShip* ship, const UDevice* device);

class MPRefitRequests {
public:
    // `game` null: the current multiplayer game (none: nothing is sent).
    MPRefitRequests(GMulti* game, uint32_t configuredPlayer) : mGame(game), mPlayer(configuredPlayer) {}
    void InstallDevice(uint16_t shipUnit, int type, int slot);
    void AddSquadron(uint16_t shipUnit, int type) { InstallDevice(shipUnit, type, 0); }
    void RemoveDevice(uint16_t deviceUnit);
    uint32_t Player() const { return mPlayer; }

private:
    GMulti* Game() const;
    GMulti* mGame;
    uint32_t mPlayer;
};

}  // namespace fleet
