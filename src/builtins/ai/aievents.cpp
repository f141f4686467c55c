// The unit AI's event requests and estimates as tactic scripts use them:
// a script asks its unit to raise an event once a condition holds
// (detection, overforce, ships in or out of range, critical damage, the
// first hit) and reads the unit's speed, damage and danger estimates. The
// unit AI tests the conditions and keeps the estimates; these built-ins
// only store the requests and scale the values.
#include "builtins/ai/aicommon.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "script/expr.h"
#include "script/function.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/devices/tdevice.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

// The length of one battle step: the estimates count per step, the
// scripts read per second.
float StepLength() { return Universe ? Universe->EnergySystem.Period : 0.0f; }

float PerSecond(float perStep) {
    const float step = StepLength();
    return step > 0 ? perStep / step : 0.0f;
}

// A range request: band 1..5, mode 0..3.
bool EvalRangeRequest(ExpElement* E, Vars* pool, int32_t* band, int32_t* mode) {
    if (!EvalRangeParam(E, pool, 0, band)) return false;
    return EvalWholeInRange(E, pool, 1, 0, 3, mode) || Reject(E, pool, 1, "Invalid mode");
}

bool EvalBand23(ExpElement* E, Vars* pool, int i, int32_t* band) {
    return EvalWholeInRange(E, pool, i, 2, 3, band) || Reject(E, pool, i, "Invalid range");
}

// The unit id of a ship argument's controlling unit; 0 (no report) when
// it has none, -1 when the argument is no ship (reported).
int32_t EvalSteeredUnitId(ExpElement* E, Vars* pool, int i) {
    TShip* ship = nullptr;
    if (!EvalShipParam(E, pool, i, &ship)) return -1;
    TAIUnit* unit = ControllingUnit(ship);
    return unit ? unit->UnitID : 0;
}

float tRequestDetectionEvent(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TAIUnit* unit = nullptr;
    if (!ActingUnit(E, pool, &ship, &unit)) return 0;
    unit->DetectionEventRequest = true;
    return 1;
}

float tRequestOverforceEvent(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TAIUnit* unit = nullptr;
    if (!ActingUnit(E, pool, &ship, &unit)) return 0;
    unit->OverforceEventRequest = EvalPercent(E, pool, 0);
    return 1;
}

float tRequestShipInRangeEvent(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TAIUnit* unit = nullptr;
    int32_t band = 0, mode = 0;
    if (!ActingUnit(E, pool, &ship, &unit) || !EvalRangeRequest(E, pool, &band, &mode)) return 0;
    unit->ShipInRangeEventRequest = mode;
    unit->ShipInRangeBand = band;
    return 1;
}

float tRequestNoShipsInRangeEvent(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TAIUnit* unit = nullptr;
    int32_t band = 0, mode = 0;
    if (!ActingUnit(E, pool, &ship, &unit) || !EvalRangeRequest(E, pool, &band, &mode)) return 0;
    unit->NoShipsInRangeEventRequest = mode;
    unit->NoShipsInRangeBand = band;
    return 1;
}

// The watching race's unit for the ship, so that a race can watch ships
// it does not steer.
float tRequestCriticalDamageEvent(ExpElement* E, Vars* pool) {
    int32_t race = 0;
    if (!EvalRaceParam(E, pool, 0, &race)) return 0;
    TAIRace* ai = SceneAIRace(race);
    if (!ai) return Reject(E, pool, 0, "Not an AI race");
    TShip* ship = nullptr;
    if (!CurrentShip(E, pool, &ship)) return 0;
    TAIUnit* unit = RaceUnitFor(ai, ship);
    if (!unit) return 0;
    unit->CriticalDamageEventRequest = EvalPercent(E, pool, 1);
    return 1;
}

float tRequestFirstHitEvent(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!CurrentShip(E, pool, &ship)) return 0;
    ship->FirstHitEventRequest = 1;
    return 1;
}

// Speed of the running engine at the ship's speed factor.
float tGetVelocity(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!CurrentShip(E, pool, &ship)) return 0;
    const UDeviceType* t = ship->Engine ? ship->Engine->DevType() : nullptr;
    if (!t || !ship->uShip || !ship->uShip->Class) return 0;
    const float scene = tScene && tScene->ShipSpeedFactor > 0 ? tScene->ShipSpeedFactor : 1.0f;
    return scene * ship->uShip->Class->Velocity * t->v.engine.VelocityFactor * ship->SpeedFactor;
}

float tGetMaxVelocity(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TAIUnit* unit = nullptr;
    if (!ActingUnit(E, pool, &ship, &unit)) return 0;
    const UDeviceType* t = unit->FastestEngine ? unit->FastestEngine->DevType() : nullptr;
    if (!t || !ship->uShip || !ship->uShip->Class) return 0;
    const float scene = tScene && tScene->ShipSpeedFactor > 0 ? tScene->ShipSpeedFactor : 1.0f;
    return scene * ship->uShip->Class->Velocity * t->v.engine.VelocityFactor;
}

float tDamage(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TAIUnit* unit = nullptr;
    if (!ActingUnit(E, pool, &ship, &unit)) return 0;
    TShip* target = nullptr;
    if (!EvalShipParam(E, pool, 0, &target)) return 0;
    const int32_t id = target->UnitSlot;
    if (id <= 0 || id >= kAIUnits) return 0;
    int32_t band = 0, purpose = 0;
    if (!EvalBand23(E, pool, 1, &band)) return 0;
    if (!EvalWholeInRange(E, pool, 2, 1, 3, &purpose)) return Reject(E, pool, 2, "Invalid purpose");
    return PerSecond(unit->Damage[id][band][purpose - 1]);
}

float tDamageRecalc(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TAIUnit* unit = nullptr;
    if (!ActingUnit(E, pool, &ship, &unit)) return 0;
    unit->Recalculate();
    return 1;
}

float tDangerBase(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TAIUnit* unit = nullptr;
    if (!ActingUnit(E, pool, &ship, &unit)) return 0;
    const int32_t id = EvalSteeredUnitId(E, pool, 0);
    if (id <= 0 || id >= kAIUnits) return 0;
    int32_t band = 0, purpose = 0;
    if (!EvalBand23(E, pool, 1, &band)) return 0;
    if (!EvalWholeInRange(E, pool, 2, 2, 3, &purpose)) return Reject(E, pool, 2, "Invalid purpose");
    // Two figures per band: the hull share, then the shield share.
    return unit->DecMaker->DangerBase[id][(band - 2) * 2 + (purpose - 2)] * 100.0f;
}

float tDanger(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TAIUnit* unit = nullptr;
    if (!ActingUnit(E, pool, &ship, &unit)) return 0;
    const int32_t id = EvalSteeredUnitId(E, pool, 0);
    if (id <= 0 || id >= kAIUnits) return 0;
    int32_t band = 0;
    if (!EvalBand23(E, pool, 1, &band)) return 0;
    return unit->DecMaker->Danger[id][band - 2] * 100.0f;
}

const BuiltinBinding kEventBuiltins[] = {
    {"tRequestDetectionEvent", 0, tRequestDetectionEvent},
    {"tRequestOverforceEvent", 1, tRequestOverforceEvent},
    {"tRequestShipInRangeEvent", 2, tRequestShipInRangeEvent},
    {"tRequestNoShipsInRangeEvent", 2, tRequestNoShipsInRangeEvent},
    {"tRequestCriticalDamageEvent", 2, tRequestCriticalDamageEvent},
    {"tRequestFirstHitEvent", 0, tRequestFirstHitEvent},
    {"tGetVelocity", 0, tGetVelocity},
    {"tGetMaxVelocity", 0, tGetMaxVelocity},
    {"tDamage", 3, tDamage},
    {"tDamageRecalc", 0, tDamageRecalc},
    {"tDangerBase", 3, tDangerBase},
    {"tDanger", 2, tDanger},
};

}  // namespace

bool RegisterAIEventBuiltins() { return BindBuiltins(kEventBuiltins); }
