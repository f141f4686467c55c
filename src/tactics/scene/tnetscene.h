#pragma once
// What the battle scene exchanges with a multiplayer session: the records
// it builds (a new navigation point 3002, a cleared weapon target 3090),
// the host's game settings a client's scene takes its background and fog
// from, and the owner test the host applies to a client's request before
// carrying it out. The session itself (sending, bundles) is TNetLink's
// (tactics/ship/tbattle.h). Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"
#include "tactics/ship/tbattle.h"

class TScene;
class TShip;

// The host's settings of a multiplayer battle, as a client received them.
struct THostBattleSettings {
    std::string Background;  // empty: none
    float FogDensity = 0;
    float FogColor[4] = {0, 0, 0, 1};
};
// Null (the default) outside a client's session.
void SetHostBattleSettings(const THostBattleSettings* settings);
const THostBattleSettings* HostBattleSettings();

constexpr uint16_t kMsgNavPoint = 3002;
constexpr uint16_t kMsgWeaponTarget = 3090;
constexpr size_t kNavPointRecordSize = 86;
constexpr size_t kWeaponTargetRecordSize = 6;
constexpr size_t kNavPointNameField = 51;

// The 86-byte navigation-point record: id, unit id, name in a 51-byte
// field, position, colour, race byte, low byte of the tag, placed-by-player.
TRecord NavPointRecord(uint16_t unit, const char* name, const Vector3& position, const float colour[4], int race,
                       int tag, bool placedByPlayer);
// The decoded record; false when the bytes are not one (wrong size or id).
struct TNavPointRequest {
    uint16_t Unit = 0;
    char Name[kNavPointNameField] = {};
    Vector3 Position{0, 0, 0};
    float Colour[4] = {};
    int Race = 0;
    int Tag = 0;
    bool PlacedByPlayer = false;
};
bool ReadNavPointRecord(const uint8_t* data, size_t size, TNavPointRequest* out);
// The 6-byte record of a weapon whose target was cleared: {3090, unit, 0}.
TRecord WeaponTargetClearedRecord(uint16_t weaponUnit);

// A ship starts its jump out: {1081, unit}.
constexpr uint16_t kJumpOutRecord = 1081;

// A script placed the ship: {1112, unit, position, angles} on a host.
constexpr uint16_t kPlacementRecord = 1112;
void RecordPlacement(TShip* ship, const Vector3& position, const Vector3& angles);

// The 75-byte jump-in record of ships a script brought in through a fleet
// entry: id, the entry's gate position and direction, the count (1..16),
// 16 unit ids and 16 ship indices (zero past the count).
constexpr uint16_t kJumpInRecord = 1080;
constexpr size_t kJumpInRecordSize = 75;
constexpr size_t kJumpInShips = 16;
// Records the ships' jump-in on a host, one record per 16 ships.
void RecordJumpIn(const Vector3& gatePosition, const Vector3& gateDirection, const std::vector<TShip*>& ships);

// The host's receive path of a client's navigation-point request: the
// point is placed (and recorded for every client) only for the sender's
// own race; anything else (another race, "every race", bytes that are not
// the record) is dropped: null.
TShip* ApplyNavPointRequest(TScene* scene, const uint8_t* data, size_t size, int senderRace);

// The host's owner test for a request naming a ship: the active ship whose
// unit id (low 16 bits of its object id) is `unit`, when the sending
// player controls it (it answers to the sender's slot); null
// otherwise, and the request is dropped. Requests naming a device go
// through RequestUnitBelongsToSender (tactics/devices/tdevice.h).
TShip* RequestUnitOfSender(TBattle* battle, uint16_t unit, int senderSlot);
