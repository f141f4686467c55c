// What the races know of a battle ship: mission scripts read and set
// detection, identification and scanning per race, freeze that knowledge,
// switch off a race's ability to gain it, hide ships and make them fully
// known. A multiplayer host tells its clients each change it makes.
#include <cstdint>

#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "builtins/battle/staging.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"
#include "tactics/devices/tdevice.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"

namespace {

using staging::OneShip;
using staging::ShipSwitch;
using staging::ShipsOf;

// Tags of the three record kinds a host writes. Identified and scanned share one layout, built in
// RecordRaceValue; detected carries an extra letters byte and so has its own writer,
// RecordDetected.
constexpr uint16_t kRecDetected = 1230, kRecIdentified = 1240, kRecScanned = 1250;

// The ship of argument 0 and the race of argument 1 ("Not a ship",
// "Invalid race ID"); false after the report.
bool ShipAndRace(ExpElement* E, Vars* pool, TShip** ship, int32_t* race) {
    // The checks run in this order and stop at the first failure, so the outputs may be used only
    // after true. Callers index the per-race arrays with the race directly, so nothing else stands
    // between a script's number and the array bounds.
    if (!RequireBattle(E, pool)) return false;
    if (!EvalShipParam(E, pool, 0, ship)) return false;
    return EvalRaceParam(E, pool, 1, race);
}

// Takes the detection flag from the ship instead of a parameter, so the new value must be stored
// before the call. Only the low byte of the race's letters is sent.
void RecordDetected(TShip* ship, int race) {
    if (!NetHostSession()) return;
    TRecord(kRecDetected)
        .U16(UnitNumber(ship))
        .U8(uint32_t(race))
        .U8(ship->Detected[race])
        .U8(uint32_t(ship->Letters[race]) & 0xFF)
        .Record();
}

// Unlike RecordDetected, this sends the value the caller passes, not one read from the ship.
// Outside a host session it does nothing.
void RecordRaceValue(uint16_t id, TShip* ship, int race, uint8_t value) {
    if (NetHostSession()) TRecord(id).U16(UnitNumber(ship)).U8(uint32_t(race)).U8(value).Record();
}

float hideShip(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    // Every race is covered, the ship's own included. Clearing the flag removes present detection,
    // while the disable switch is a separate array that detectEnable can later reset for a single
    // race.
    for (int r = 0; r < kShipRaces; ++r) {
        ship->Detected[r] = 0;
        ship->DetectDisabled[r] = 1;
    }
    return 1;
}

float unhideShip(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    const bool detected = EvalFlag(E, pool, 1);
    for (int r = 0; r < kShipRaces; ++r) {
        // A false flag leaves detection untouched instead of clearing it: after hideShip the ship
        // still reads 0 for each race, and only the disable switch is lifted.
        if (detected) ship->Detected[r] = 1;
        ship->DetectDisabled[r] = 0;
    }
    return 1;
}

float freezeReconStateAll(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    const uint8_t frozen = EvalFlag(E, pool, 1) ? 1 : 0;
    for (uint8_t& f : ship->ScanFrozen) f = frozen;
    return 1;
}

float freezeReconStateRace(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int32_t race = 0;
    if (!ShipAndRace(E, pool, &ship, &race)) return 0;
    ship->ScanFrozen[race] = EvalFlag(E, pool, 2) ? 1 : 0;
    return 1;
}

// Shared body of the three enable built-ins, with the array chosen by member pointer. Scripts pass
// "enabled" but the ship stores "disabled", so the flag is inverted: 1 stores 0, and 0 stores 1.
float SetDisabled(ExpElement* E, Vars* pool, uint8_t (TShip::*array)[kShipRaces]) {
    TShip* ship = nullptr;
    int32_t race = 0;
    if (!ShipAndRace(E, pool, &ship, &race)) return 0;
    (ship->*array)[race] = EvalFlag(E, pool, 2) ? 0 : 1;
    return 1;
}
float detectEnable(ExpElement* E, Vars* pool) { return SetDisabled(E, pool, &TShip::DetectDisabled); }
float identEnable(ExpElement* E, Vars* pool) { return SetDisabled(E, pool, &TShip::IdentDisabled); }
float shipScanEnable(ExpElement* E, Vars* pool) { return SetDisabled(E, pool, &TShip::ScanDisabled); }

float SetDetection(ExpElement* E, Vars* pool, bool setFade) {
    TShip* ship = nullptr;
    int32_t race = 0;
    if (!ShipAndRace(E, pool, &ship, &race)) return 0;
    const bool detected = EvalFlag(E, pool, 2);
    // The current and last values are written together, so they agree after the call.
    ship->Detected[race] = ship->LastDetected[race] = detected ? 1 : 0;
    if (detected) ship->SetDetectedBy(race);
    auto* scene = dynamic_cast<TScene*>(ship->Battle);
    // The visible state is changed only when the race is the one the player plays; for other races
    // just the knowledge changes. The cast gives null when the ship's battle is not a TScene, and
    // this step is then skipped.
    if (scene && race == scene->PlayerRaceIndex) {
        // Detection sets the fade to 0 and loss sets it to 1. setDetectedFaded skips this line and
        // keeps the fade value the ship already has.
        if (setFade) ship->DetectedFade = detected ? 0.0f : 1.0f;
        ship->SetDetectedState(race, !detected);
    }
    RecordDetected(ship, race);
    return 1;
}
float setDetected(ExpElement* E, Vars* pool) { return SetDetection(E, pool, true); }
float setDetectedFaded(ExpElement* E, Vars* pool) { return SetDetection(E, pool, false); }

// A per-race flag read back as 1 or 0.
float RaceFlag(ExpElement* E, Vars* pool, uint8_t (TShip::*array)[kShipRaces]) {
    TShip* ship = nullptr;
    int32_t race = 0;
    if (!ShipAndRace(E, pool, &ship, &race)) return 0;
    return (ship->*array)[race] ? 1.0f : 0.0f;
}
float getDetected(ExpElement* E, Vars* pool) { return RaceFlag(E, pool, &TShip::Detected); }

// This flag belongs to the ship as a whole, so no race argument is read.
float setMisidentified(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    ship->Misidentify = EvalFlag(E, pool, 1) ? 1 : 0;
    return 1;
}

float setIdentified(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int32_t race = 0;
    if (!ShipAndRace(E, pool, &ship, &race)) return 0;
    // Scripts may store any level; it is kept in one byte (300 is 44).
    const uint8_t level = static_cast<uint8_t>(static_cast<uint32_t>(EvalWhole(E, pool, 2)) & 0xFF);
    // The cast to a signed byte turns levels above 127 negative: 200 is stored as -56, while the
    // record below carries the byte 200.
    ship->Identified[race] = ship->LastIdentified[race] = static_cast<int8_t>(level);
    RecordRaceValue(kRecIdentified, ship, race, level);
    return 1;
}

float getIdentified(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int32_t race = 0;
    if (!ShipAndRace(E, pool, &ship, &race)) return 0;
    return static_cast<float>(ship->Identified[race]);
}

float setScanned(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int32_t race = 0;
    if (!ShipAndRace(E, pool, &ship, &race)) return 0;
    const bool scanned = EvalFlag(E, pool, 2);
    // The devices take the same state as the ship, for this race only. The record sent afterwards
    // holds just the ship's flag and no device data.
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next) d->SetScanned(race, scanned);
    ship->Scanned[race] = ship->LastScanned[race] = scanned ? 1 : 0;
    RecordRaceValue(kRecScanned, ship, race, ship->Scanned[race]);
    return 1;
}

float getScanned(ExpElement* E, Vars* pool) { return RaceFlag(E, pool, &TShip::Scanned); }

float firstnotscanned(ExpElement* E, Vars* pool) {
    const Selection& selection = pool->GetSelection(EvalWhole(E, pool, 0));
    int32_t race = 0;
    if (!EvalRaceParam(E, pool, 1, &race)) return 0;
    // Entries are tried in selection order, and those that no longer lead to an object or are not
    // ships are passed over. With a device, a scanned ship and an unscanned ship, the third
    // entry's ID is returned; 0 means none was left to scan.
    for (int i = 0; i < selection.count; ++i) {
        Vars* object = Vars::FromID(selection.entries[i].value);
        TShip* ship = object ? object->AsTShip() : nullptr;
        if (ship && !ship->Scanned[race]) return IdToFloat(ship->GetID());
    }
    return 0;
}

float makeFullyKnown(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    ship->MakeFullyKnown();
    return 1;
}

float makeFullyKnownRace(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int32_t race = 0;
    if (!ShipAndRace(E, pool, &ship, &race)) return 0;
    ship->MakeKnownTo(race);
    return 1;
}

float getNavigPoint(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int32_t race = 0;
    if (!ShipAndRace(E, pool, &ship, &race)) return 0;
    return Vars::IdOrZero(ship->NavigPoint[race]);
}

// The number is the script argument count and must match the indices the function reads:
// setDetected reads 0 to 2 and is bound with 3. freezeReconState and makeFullyKnown each appear
// twice, told apart only by that count.
const BuiltinBinding kReconBuiltins[] = {
    {"hideShip", 1, hideShip},
    {"unhideShip", 2, unhideShip},
    {"freezeReconState", 2, freezeReconStateAll},
    {"freezeReconState", 3, freezeReconStateRace},
    {"detectEnable", 3, detectEnable},
    {"setDetected", 3, setDetected},
    {"setDetectedFaded", 3, setDetectedFaded},
    {"getDetected", 2, getDetected},
    {"identEnable", 3, identEnable},
    {"setMisidentified", 2, setMisidentified},
    {"setIdentified", 3, setIdentified},
    {"getIdentified", 2, getIdentified},
    {"scanEnable", 3, shipScanEnable},
    {"setScanned", 3, setScanned},
    {"getScanned", 2, getScanned},
    {"firstnotscanned", 2, firstnotscanned},
    {"makeFullyKnown", 1, makeFullyKnown},
    {"makeFullyKnown", 2, makeFullyKnownRace},
    {"getNavigPoint", 2, getNavigPoint},
};

}  // namespace

bool RegisterReconBuiltins() { return BindBuiltins(kReconBuiltins); }
