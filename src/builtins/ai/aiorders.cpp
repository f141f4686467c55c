// The unit AI's standing orders as scripts give them: energy control,
// territory, the forbidden activities, move, away-from, fire and guard
// orders, formations and the engine mode of the ship whose script runs.
// The built-ins only write the decision maker's order fields; the decision
// maker carries them out on its own tick. Also the helpers every AI family
// shares (aicommon.h).
#include <cmath>
#include <cstring>

#include "builtins/ai/aicommon.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uuniverse.h"

// ---------------------------------------------------------------- shared helpers

TAIUnit* ControllingUnit(const TShip* ship) {
    TAIUnit* unit = ship ? ship->AIUnit : nullptr;
    // The unit must point back to this same ship, so a unit that now belongs to another ship is
    // not returned. The order functions below use unit->DecMaker without a test of their own and
    // depend on the check made here.
    return unit && unit->DecMaker && unit->Ship == ship ? unit : nullptr;
}

bool ActingUnit(ExpElement* E, Vars* pool, TShip** ship, TAIUnit** unit) {
    if (!CurrentShip(E, pool, ship)) return false;
    *unit = ControllingUnit(*ship);
    // The ship output is already filled in when this returns false for lack of a unit, so callers
    // must go by the return value and not by the ship pointer.
    return *unit != nullptr;
}

TAIRace* SceneAIRace(int race) {
    // The scene and both bounds are tested before the array is indexed, so an unchecked race
    // number may be passed in.
    return tScene && race >= 0 && race < TAIRace::kRaces ? tScene->AIRaces[race] : nullptr;
}

TAIUnit* RaceUnitFor(TAIRace* race, const TShip* ship) {
    if (!race || !ship) return nullptr;
    TAIUnit* unit = race->Unit(ship->UnitSlot);
    // The slot number alone does not prove a match, hence the comparison with the ship. Unlike
    // ControllingUnit this does not ask for a decision maker, so callers must not assume that the
    // unit has one.
    return unit && unit->Ship == ship ? unit : nullptr;
}

void EvalParameters(ExpElement* E, Vars* pool, int i, VarTree* parameters) {
    // The push and pop must stay paired around the evaluation: what argument i assigns to E goes
    // into the caller's tree during that time, and the pool letter is released again before the
    // caller reads the tree.
    parameters->PushPool('E');
    (*E)[i]->Evaluate(pool, true);
    parameters->PopPool('E');
}

// 75 becomes 0.75. Nothing is clamped, so 150 gives 1.5 and negative numbers pass through.
float EvalPercent(ExpElement* E, Vars* pool, int i) { return (*E)[i]->Evaluate(pool, true) * 0.01f; }

namespace {

// Both defaults are read from the universe's AI settings at the moment of the call and fall back
// to 0 while no universe is loaded.
float DefaultMoveIntensity() { return Universe ? Universe->AISystem.MoveToIntensity : 0.0f; }
float DefaultAwayIntensity() { return Universe ? Universe->AISystem.AwayFromIntensity : 0.0f; }

bool EvalCategory(ExpElement* E, Vars* pool, int i, int32_t* out) {
    return EvalWholeInRange(E, pool, i, 1, 4, out) || Reject(E, pool, i, "Invalid device category");
}

// Reject runs only when the range test fails, so a bad argument is reported once and its result
// becomes this function's result. Callers therefore just return 0 without another report.
bool EvalInRange(ExpElement* E, Vars* pool, int i, int32_t lo, int32_t hi, const char* reason, int32_t* out) {
    return EvalWholeInRange(E, pool, i, lo, hi, out) || Reject(E, pool, i, reason);
}

// A number truncated to an unsigned 32-bit bit set (NaN and values out of
// range give 0).
uint32_t EvalBits(ExpElement* E, Vars* pool, int i) {
    const double v = (*E)[i]->Evaluate(pool, true);
    // The limits apply before truncation: -0.5 is let through and becomes 0, and 4294967295.5
    // still fits as 4294967295. Casting a value outside the target type's range would be undefined
    // behaviour, so such values are sorted out here.
    if (!std::isfinite(v) || v <= -1.0 || v >= 4294967296.0) return 0;
    // 6.9 becomes 6, which is the bits 0x2 and 0x4.
    return uint32_t(int64_t(std::trunc(v)));
}

// Both forms of tSetTerritory end here, so a new order replaces every field of the old one
// together. Clearing TargetValid keeps a target left over from the previous territory from
// counting as valid for the new one. The intensity is expected as a fraction, already converted by
// EvalPercent.
void StoreTerritory(TAIDecMaker* dm, Vars* centre, float minR, float maxR, float decayR, float intensity,
                    int command) {
    TAITerritory& T = dm->Territory;
    T.Center = centre;
    T.MinRadius = minR;
    T.MaxRadius = maxR;
    T.DecayRadius = decayR;
    T.Intensity = intensity;
    T.Command = command;
    T.TargetValid = false;
}

// ---------------------------------------------------------------- energy

float tAutoEnergyMode(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int32_t cat = 0;
    // The energy built-ins act on the ship itself, so they need a current ship but no controlling
    // unit.
    if (!CurrentShip(E, pool, &ship) || !EvalCategory(E, pool, 0, &cat)) return 0;
    ship->SetAutoEnergyMode(cat, EvalFlag(E, pool, 1), false);
    return 1;
}

float tEnergyMode(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int32_t cat = 0, mode = 0;
    if (!CurrentShip(E, pool, &ship) || !EvalCategory(E, pool, 0, &cat) ||
        !EvalInRange(E, pool, 1, 0, 2, "Invalid mode", &mode))
        return 0;
    // Automatic control of the category is switched off before the fixed mode is set, so that the
    // two do not compete for the same category. Both arguments have been checked by then, and a
    // bad mode leaves automatic control as it was.
    ship->SetAutoEnergyMode(cat, false, false);
    ship->SetEnergyMode(cat, mode, false);
    return 1;
}

// ---------------------------------------------------------------- territory

// An order to the ship whose script runs: `order` gets the ship and its
// unit and gives the result; without a controlling unit nothing happens
// (result 0).
template <class Order>
float ForActingUnit(ExpElement* E, Vars* pool, Order order) {
    TShip* ship = nullptr;
    TAIUnit* unit = nullptr;
    // The order runs before this function returns, which is why the lambdas below may capture E
    // and pool by reference. A result of 0 can mean either a missing unit or an argument the order
    // refused.
    return ActingUnit(E, pool, &ship, &unit) ? order(ship, unit) : 0.0f;
}

float tSetTerritory6(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        // The centre: a scene object, or otherwise an area number.
        Vars* centre = nullptr;
        // An object argument decides the branch: one that is not a scene object is rejected here
        // and is not tried as an area number.
        if (Vars* object = EvalObject(E, pool, 0)) {
            centre = object->AsTacticalObject();
            if (!centre) return Reject(E, pool, 0, "Not a scene object");
        } else {
            TArea* area = nullptr;
            if (!EvalAreaParam(E, pool, 0, &area)) return 0.0f;
            centre = area;
        }
        int32_t command = 0;
        // The command is the last argument but is checked before the store, so an invalid one
        // leaves the old territory in force. The radii are stored as given, without comparing them
        // to each other.
        if (!EvalInRange(E, pool, 5, 0, 3, "Invalid command", &command)) return 0.0f;
        const float minR = (*E)[1]->Evaluate(pool, true), maxR = (*E)[2]->Evaluate(pool, true),
                    decayR = (*E)[3]->Evaluate(pool, true);
        StoreTerritory(unit->DecMaker, centre, minR, maxR, decayR, EvalPercent(E, pool, 4), command);
        return 1.0f;
    });
}

float tSetTerritory3(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        TArea* area = nullptr;
        if (!EvalAreaParam(E, pool, 0, &area)) return 0.0f;
        const float intensity = EvalPercent(E, pool, 1);
        int32_t command = 0;
        if (!EvalInRange(E, pool, 2, 0, 3, "Invalid command", &command)) return 0.0f;
        // The short form takes its radii from the area. With a radius of 400 and an intensity
        // argument of 50 it stores minimum 0, maximum 400, decay 400 and intensity 0.5. The radius
        // is copied, so a later change to the area's radius needs a new order.
        StoreTerritory(unit->DecMaker, area, 0, area->Radius, area->Radius, intensity, command);
        return 1.0f;
    });
}

float tClearTerritory(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [](TShip*, TAIUnit* unit) -> float {
        // Just the centre is reset; the radii, intensity and command keep their old values until
        // StoreTerritory overwrites them. Code that reads the territory must therefore look at the
        // centre first.
        unit->DecMaker->Territory.Center = nullptr;
        return 1.0f;
    });
}

// ---------------------------------------------------------------- forbidden activities

// The bits each group of tForbid addresses, one per character; 0 marks a
// position that accepts a character and changes nothing.
struct ForbidGroup {
    // The number of characters tForbid expects for the group, which must not exceed the size of
    // bits. Entries of bits beyond it are zero-initialised and not read.
    int count;
    uint32_t bits[5];
};
// The row is the group argument, 0 to 4, and the column is the character position. Group 4 and the
// second position of group 2 accept characters without effect. Bits 0x80 and 0x1000 are in no row,
// so tForbid cannot change them, while tSetForbid and tClearForbid take a raw mask and can.
constexpr ForbidGroup kForbidGroups[5] = {
    {5, {0x1, 0x2, 0x4, 0x8, 0x10}},
    {5, {0x20, 0x40, 0x100, 0x200, 0x400}},
    {2, {0x800, 0}},
    {2, {0x2000, 0x4000}},
    {2, {0, 0}},
};

// Each character decides one bit: 1 sets it, 0 clears it and x leaves it alone. Group 3 with the
// text "1x" sets 0x2000 and keeps 0x4000 as it was, and bits of other groups are not touched.
float tForbid(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip* ship, TAIUnit* unit) -> float {
        const std::string text = EvalText(E, pool, 1);
        int32_t group = 0;
        if (!EvalInRange(E, pool, 0, 0, 4, "Invalid group", &group)) return 0.0f;
        const ForbidGroup& g = kForbidGroups[group];
        uint32_t& forbid = unit->DecMaker->Forbid;
        for (int k = 0; k < g.count; ++k) {
            if (size_t(k) >= text.size()) return Reject(E, pool, 1, "Not enough bits");
            const char c = text[size_t(k)];
            if (c != '0' && c != '1' && c != 'x') return Reject(E, pool, 1, "Bits must be 0 or 1");
            if (c == '1') forbid |= g.bits[k];
            if (c == '0') forbid &= ~g.bits[k];
        }
        if (text.size() > size_t(g.count)) return Reject(E, pool, 1, "Too many bits");
        // Fire control suspended on a computer race: its weapons stop at once.
        if ((forbid & kForbidFire) && !ship->IsPlayerRaceShip())
            for (int w = 0; w < unit->WeaponCount && w < kAIMaxWeapons; ++w)
                if (TWeapon* weapon = unit->Weapons[w]) {
                    // The condition above looks at the whole mask, not just at the bits this call
                    // changed, so a call for another group also stops the weapons while a fire bit
                    // is set. Empty weapon slots are skipped.
                    weapon->SetActive(false, false);
                    weapon->SetMode(0, nullptr, false);
                }
        return 1.0f;
    });
}

float tSetForbid(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip* ship, TAIUnit* unit) -> float {
        // Adds to the mask and leaves the bits already set. A value that EvalBits turns into 0
        // changes nothing here.
        unit->DecMaker->Forbid |= EvalBits(E, pool, 0);
        // Has to come after the mask is changed, so that the ship updates its state from the new
        // bits.
        ship->UpdateForbidFire();
        return 1.0f;
    });
}

float tClearForbid(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip* ship, TAIUnit* unit) -> float {
        const uint32_t bits = EvalBits(E, pool, 0);
        uint32_t& forbid = unit->DecMaker->Forbid;
        // A mask of 0 means clear everything, since removing no bits would be pointless. Otherwise
        // just the named bits go: 0x7 with an argument of 2 leaves 0x5.
        forbid = bits == 0 ? 0 : forbid & ~bits;
        ship->UpdateForbidFire();
        return 1.0f;
    });
}

float tPlayerControl(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        // Replaces the whole mask, unlike tSetForbid and tClearForbid. Bits set by earlier calls
        // are lost in both cases, and passing false leaves nothing forbidden.
        unit->DecMaker->Forbid = EvalFlag(E, pool, 0) ? uint32_t(kPlayerControl) : 0u;
        return 1.0f;
    });
}

// ---------------------------------------------------------------- move and away-from

float tMoveToIntensity(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        const float v = (*E)[0]->Evaluate(pool, true);
        // Zero, a negative number or NaN fails the comparison and selects the default, which gives
        // scripts a way to return to it. The value is kept apart from the move order itself, so it
        // survives tClearMove.
        unit->DecMaker->Command.MoveToIntensity = v > 0 ? v : DefaultMoveIntensity();
        return 1.0f;
    });
}

float tMoveToPosition(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        // The vector takes up arguments 0 to 2, which is why the detour flag is argument 3 and
        // this form of tMoveTo is registered with four arguments.
        const ScriptVector p = __EVALVEC(E, pool, 0);
        TAICommand& C = unit->DecMaker->Command;
        C.MoveTo = true;
        // A ship target left from an earlier order must go, or the order would carry both a ship
        // and a position.
        C.MoveToShip = nullptr;
        C.MoveToPosition = Vector3(p.x, p.y, p.z);
        C.Detour = EvalFlag(E, pool, 3);
        C.Reached = false;
        return 1.0f;
    });
}

float tMoveToShip(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        TShip* target = nullptr;
        int32_t band = 0;
        // Ship and band are both checked before the command is touched, so a refused call leaves
        // the previous move order intact.
        if (!EvalShipParam(E, pool, 0, &target) || !EvalRangeParam(E, pool, 1, &band)) return 0.0f;
        TAICommand& C = unit->DecMaker->Command;
        C.MoveTo = true;
        C.MoveToShip = target;
        C.MoveToBand = band;
        C.Detour = EvalFlag(E, pool, 2);
        C.Approaching = false;
        // Progress flags of the previous order are reset, otherwise the new one could count as
        // reached before the ship has moved.
        C.Reached = false;
        // A ship cannot be approached and avoided at once, so the newer order wins. AddAwayFrom
        // does the reverse for tAwayFrom.
        unit->DecMaker->RemoveAwayFrom(target);
        return 1.0f;
    });
}

float tClearMove(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [](TShip*, TAIUnit* unit) -> float {
        // Position, band and detour flag stay behind, so MoveTo is what tells whether they mean
        // anything.
        unit->DecMaker->Command.MoveTo = false;
        unit->DecMaker->Command.MoveToShip = nullptr;
        return 1.0f;
    });
}

float tAwayFromIntensity(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        const float v = (*E)[0]->Evaluate(pool, true);
        // Same rule as for the move intensity: anything not above zero selects the default. One
        // value serves the whole list of avoided ships.
        unit->DecMaker->Command.AwayFromIntensity = v > 0 ? v : DefaultAwayIntensity();
        return 1.0f;
    });
}

// The list of avoided ships has a fixed size and AddAwayFrom returns false when it cannot take the
// entry. That report uses index -1 because no single argument is to blame, as ActingUnit does for
// a pool that is not a ship.
float tAwayFrom(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        TShip* avoid = nullptr;
        int32_t band = 0;
        if (!EvalShipParam(E, pool, 0, &avoid) || !EvalRangeParam(E, pool, 1, &band)) return 0.0f;
        // The decision maker also drops a move order towards the avoided ship.
        if (!unit->DecMaker->AddAwayFrom(avoid, band)) return Reject(E, pool, -1, "No more awayfroms available");
        return 1.0f;
    });
}

float tClearAway(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        TShip* avoid = nullptr;
        if (!EvalShipParam(E, pool, 0, &avoid)) return 0.0f;
        // The call returns 1 whether or not the ship was on the list, so scripts may clear without
        // asking first.
        unit->DecMaker->RemoveAwayFrom(avoid);
        return 1.0f;
    });
}

float tClearAwayAll(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [](TShip*, TAIUnit* unit) -> float {
        // The loop variable must be a reference, or just copies would be reset. AwayFromIntensity
        // is not part of the entries and keeps its value.
        for (TAIAwayFrom& a : unit->DecMaker->Command.AwayFrom) a = TAIAwayFrom{};
        return 1.0f;
    });
}

// ---------------------------------------------------------------- fire and guard

float tFireTo(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        TShip* target = nullptr;
        int32_t purpose = 0;
        // Purposes run from 1 to 3 here, while forbidFirePurp accepts 1 to 6, so the two ranges
        // must not be merged.
        if (!EvalShipParam(E, pool, 0, &target) || !EvalInRange(E, pool, 1, 1, 3, "Invalid purpose", &purpose))
            return 0.0f;
        auto& F = unit->DecMaker->Command.FireTo;
        F.Active = true;
        F.Ship = target;
        F.Purpose = purpose;
        return 1.0f;
    });
}

float tClearFire(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [](TShip*, TAIUnit* unit) -> float {
        // Purpose keeps its last value and has no meaning while Active is false.
        unit->DecMaker->Command.FireTo.Active = false;
        unit->DecMaker->Command.FireTo.Ship = nullptr;
        return 1.0f;
    });
}

// Race and ship are both arguments here, so the setting goes to the named race's own unit for that
// ship, even if another race steers it. A race without AI is reported, but a missing unit gives 0
// silently.
float forbidFirePurp(ExpElement* E, Vars* pool) {
    int32_t race = 0;
    if (!EvalRaceParam(E, pool, 0, &race)) return 0;
    TAIRace* ai = SceneAIRace(race);
    if (!ai) return Reject(E, pool, 0, "Not an AI race");
    TShip* ship = nullptr;
    if (!EvalShipParam(E, pool, 1, &ship)) return 0;
    TAIUnit* unit = RaceUnitFor(ai, ship);
    if (!unit) return 0;
    int32_t purpose = 0;
    if (!EvalInRange(E, pool, 2, 1, 6, "Invalid purpose", &purpose)) return 0;
    // The purpose is used directly as the index, so the array must have at least seven entries;
    // entry 0 is not written here.
    unit->ForbidFirePurp[purpose] = EvalFlag(E, pool, 3);
    return 1;
}

float tGuard(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        TShip* guarded = nullptr;
        if (!EvalShipParam(E, pool, 0, &guarded)) return 0.0f;
        auto& G = unit->DecMaker->Command.Guard;
        G.Radius = (*E)[1]->Evaluate(pool, true);
        // The radius is taken as given and the intensity as a percentage: arguments of 300 and 75
        // store 300 and 0.75. All fields are filled in within one call, so a new guard order fully
        // replaces the old one.
        G.Intensity = EvalPercent(E, pool, 2);
        G.Active = true;
        G.Ship = guarded;
        return 1.0f;
    });
}

float tClearGuard(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [](TShip*, TAIUnit* unit) -> float {
        // Radius and intensity remain stored, and tGuard overwrites them with the next order.
        unit->DecMaker->Command.Guard.Active = false;
        unit->DecMaker->Command.Guard.Ship = nullptr;
        return 1.0f;
    });
}

// ---------------------------------------------------------------- formations, command, engines

float tSetFormation(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        int32_t formation = 0, type = 0;
        // Both numbers are checked before SetFormation is called, so a bad type does not leave the
        // unit with a half-changed formation.
        if (!EvalInRange(E, pool, 0, 1, 9, "Invalid formation", &formation) ||
            !EvalInRange(E, pool, 1, 0, 2, "Invalid formation type", &type))
            return 0.0f;
        unit->SetFormation(formation, type);
        return 1.0f;
    });
}

float tClearFormation(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [](TShip*, TAIUnit* unit) -> float {
        // Also registered as tClearFollow, because leaving the formation is what ends following
        // too.
        unit->LeaveFormation();
        return 1.0f;
    });
}

float tClearCommand(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!CurrentShip(E, pool, &ship)) return 0;
    // Goes through the ship and not through the decision maker, so it needs no controlling unit
    // and returns 1 for any current ship.
    ship->ClearCommand(false);
    return 1;
}

float tFollow(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        TShip* leaderShip = nullptr;
        if (!EvalShipParam(E, pool, 0, &leaderShip)) return 0.0f;
        TAIUnit* leader = ControllingUnit(leaderShip);
        // A leader ship without a controlling unit gives 0 without a report, whereas a steered
        // ship that leads no formation is reported as a script error.
        if (!leader) return 0.0f;
        if (!leader->DecMaker->Formation.IsLeader) return Reject(E, pool, 0, "Unit is not a formation leader");
        // The script passes decay before intensity, and just the intensity is a percentage. It is
        // evaluated first, which matters if the argument expressions have side effects.
        const float intensity = EvalPercent(E, pool, 2);
        const float decay = (*E)[1]->Evaluate(pool, true);
        // A full formation (ten followers) or the leader itself takes no one;
        // the call is accepted all the same.
        unit->Follow(leader, decay, intensity, true);
        return 1.0f;
    });
}

float tEngineMode(ExpElement* E, Vars* pool) {
    return ForActingUnit(E, pool, [&](TShip*, TAIUnit* unit) -> float {
        int32_t mode = 0;
        if (!EvalInRange(E, pool, 0, 0, 3, "Invalid engine mode", &mode)) return 0.0f;
        // Only stores the choice, from 0 to 3; no engine is switched in this call.
        unit->DecMaker->Command.EngineMode = mode;
        return 1.0f;
    });
}

// Script name, argument count and handler. A name may appear twice with different counts, as
// tSetTerritory and tMoveTo do, and the count then selects the handler. The count has to cover the
// highest argument index the handler reads: tFollow reads up to index 2 and is registered with 3.
const BuiltinBinding kOrderBuiltins[] = {
    {"tAutoEnergyMode", 2, tAutoEnergyMode},
    {"tEnergyMode", 2, tEnergyMode},
    {"tSetTerritory", 6, tSetTerritory6},
    {"tSetTerritory", 3, tSetTerritory3},
    {"tClearTerritory", 0, tClearTerritory},
    {"tForbid", 2, tForbid},
    {"tSetForbid", 1, tSetForbid},
    {"tClearForbid", 1, tClearForbid},
    {"tPlayerControl", 1, tPlayerControl},
    {"tMoveToIntensity", 1, tMoveToIntensity},
    {"tMoveTo", 4, tMoveToPosition},
    {"tMoveTo", 3, tMoveToShip},
    {"tClearMove", 0, tClearMove},
    {"tAwayFromIntensity", 1, tAwayFromIntensity},
    {"tAwayFrom", 2, tAwayFrom},
    {"tClearAway", 1, tClearAway},
    {"tClearAwayAll", 0, tClearAwayAll},
    {"tFireTo", 2, tFireTo},
    {"tClearFire", 0, tClearFire},
    {"forbidFirePurp", 4, forbidFirePurp},
    {"tGuard", 3, tGuard},
    {"tClearGuard", 0, tClearGuard},
    {"tSetFormation", 2, tSetFormation},
    {"tClearFormation", 0, tClearFormation},
    {"tClearCommand", 0, tClearCommand},
    {"tFollow", 3, tFollow},
    {"tClearFollow", 0, tClearFormation},
    {"tEngineMode", 1, tEngineMode},
};

}  // namespace

// The handlers and the table are local to this file, so scripts reach them only through this call;
// its result is whatever BindBuiltins reports.
bool RegisterAIOrderBuiltins() { return BindBuiltins(kOrderBuiltins); }
