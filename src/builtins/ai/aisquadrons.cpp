// The squadron planning values a unit AI keeps for its ship's launcher
// weapons (one record per weapon, one per weapon and target unit) and its
// per-weapon damage table, read by tactic scripts that decide where a
// squadron goes. The values are the unit AI's; these built-ins find the
// weapon's place in its unit's list and read.
#include "builtins/ai/aicommon.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "script/expr.h"
#include "script/function.h"
#include "tactics/ai/taiunit.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uuniverse.h"

namespace {

// What one lookup found: the weapon's owner unit, its place in the unit's
// list, and (for the built-ins with a target) the target's unit id.
struct SquadronLookup {
    TAIUnit* unit = nullptr;
    int index = -1;
    int target = 0;
};

// The common lookup. False ends the call with 0: a bad argument (reported),
// a weapon its unit does not list, a target no race steers (both silent).
bool Lookup(ExpElement* E, Vars* pool, bool withTarget, SquadronLookup* out) {
    TWeapon* weapon = nullptr;
    if (!EvalWeaponParam(E, pool, &weapon)) return false;
    out->unit = ControllingUnit(weapon->Ship);
    if (!out->unit) return Reject(E, pool, 0, "Weapons owner is not an AI unit");
    for (int i = 0; i < out->unit->WeaponCount && i < kAIMaxWeapons; ++i)
        if (out->unit->Weapons[i] == weapon) {
            out->index = i;
            break;
        }
    if (out->index < 0) return false;
    if (!withTarget) return true;
    TShip* target = nullptr;
    if (!EvalShipParam(E, pool, 1, &target)) return false;
    TAIUnit* targetUnit = ControllingUnit(target);
    if (!targetUnit || targetUnit->UnitID <= 0 || targetUnit->UnitID >= kAIUnits) return false;
    out->target = targetUnit->UnitID;
    return true;
}

bool EvalPurpose(ExpElement* E, Vars* pool, int i, int32_t* purpose) {
    return EvalWholeInRange(E, pool, i, 1, 3, purpose) || Reject(E, pool, i, "Invalid purpose");
}

// One built-in per launcher field.
template <float AILauncher::*Field>
float LauncherValue(ExpElement* E, Vars* pool) {
    SquadronLookup L;
    if (!Lookup(E, pool, false, &L)) return 0;
    return L.unit->Launchers[L.index].*Field;
}

float swAmmo(ExpElement* E, Vars* pool) {
    SquadronLookup L;
    if (!Lookup(E, pool, false, &L)) return 0;
    return float(L.unit->Launchers[L.index].Ammo);
}

// One built-in per sortie field.
template <float AILaunchTarget::*Field>
float SortieValue(ExpElement* E, Vars* pool) {
    SquadronLookup L;
    if (!Lookup(E, pool, true, &L)) return 0;
    return L.unit->LaunchTargets[L.index][L.target].*Field;
}

// One built-in per sortie field with a value for each purpose 1..3.
template <float (AILaunchTarget::*Field)[3]>
float SortiePurposeValue(ExpElement* E, Vars* pool) {
    SquadronLookup L;
    int32_t purpose = 0;
    if (!Lookup(E, pool, true, &L) || !EvalPurpose(E, pool, 2, &purpose)) return 0;
    return (L.unit->LaunchTargets[L.index][L.target].*Field)[purpose - 1];
}

float swAttackable(ExpElement* E, Vars* pool) {
    SquadronLookup L;
    if (!Lookup(E, pool, true, &L)) return 0;
    return L.unit->LaunchTargets[L.index][L.target].Allowed ? 1.0f : 0.0f;
}

float weaponDamage(ExpElement* E, Vars* pool) {
    SquadronLookup L;
    int32_t band = 0, purpose = 0;
    if (!Lookup(E, pool, true, &L)) return 0;
    if (!EvalWholeInRange(E, pool, 2, 2, 3, &band)) return Reject(E, pool, 2, "Invalid range");
    if (!EvalPurpose(E, pool, 3, &purpose)) return 0;
    const float step = Universe ? Universe->EnergySystem.Period : 0.0f;
    return step > 0 ? L.unit->Gain[L.index][L.target][band][purpose - 1] / step : 0.0f;
}

const BuiltinBinding kSquadronBuiltins[] = {
    {"swVelocity", 1, LauncherValue<&AILauncher::Speed>},
    {"swHPmax", 1, LauncherValue<&AILauncher::FullHull>},
    {"swHPrecent", 1, LauncherValue<&AILauncher::HullLeft>},
    {"swAmmo", 1, swAmmo},
    {"swIdealStayDur", 1, LauncherValue<&AILauncher::IdealStay>},
    {"swEffStayDur", 1, LauncherValue<&AILauncher::EffectiveStay>},
    {"swTravelTime", 2, SortieValue<&AILaunchTarget::TravelTime>},
    {"swTravelLoss", 2, SortieValue<&AILaunchTarget::TravelLoss>},
    {"swReturnLoss", 2, SortieValue<&AILaunchTarget::ReturnLoss>},
    {"swStayingLoss", 2, SortieValue<&AILaunchTarget::StayLoss>},
    {"swMaxStayDur", 2, SortieValue<&AILaunchTarget::MaxStay>},
    {"swGain", 3, SortiePurposeValue<&AILaunchTarget::Gain>},
    {"swMGain", 3, SortiePurposeValue<&AILaunchTarget::HitDamage>},
    {"swLoss", 3, SortiePurposeValue<&AILaunchTarget::Loss>},
    {"swAttackable", 2, swAttackable},
    {"weaponDamage", 4, weaponDamage},
};

}  // namespace

bool RegisterAISquadronBuiltins() { return BindBuiltins(kSquadronBuiltins); }
