// The unit AI: creation and stance of units and decision makers, the
// condition tests, the command's motions, territory patrol, formation links
// and the forgetting of ships that leave a race's view.

#include "tactics/ai/taiunit.h"

#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "script/ruleset.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/taievents.h"
#include "tactics/ai/tairace.h"
#include "tactics/scene/tscene.h"
#include "tactics/sensors/tsensors.h"
#include "tactics/shipmotion/tmotion.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

// Keeps each unit's stance towards its ship current and, for units of stance 0, turns the standing
// command into motions. UpdateStance decides whether a decision maker exists, and most later steps
// do nothing without one. BeginCycle must run before the condition tests and ApplyCommand, because
// it clears the motion and fire lists that they and the steering fill again. Requests for events
// are armed in fields of the unit and are mostly disarmed once raised. Formation links run both
// ways, from the leader's follower array and from the follower's LeaderUnit, so both ends have to
// change together.
AIShipHook AISetIdleHook = nullptr;

namespace {

// Null before the universe exists. Callers then choose their own fallback: CheckHullLow skips its
// test and TAIDecMaker::Init uses zero intensities.
const AISystemTable* AISystemOrNull() { return Universe ? &Universe->AISystem : nullptr; }

// The ship's hull damage points and class maximum.
float ClassHPmax(const TShip* s) { return s->uShip && s->uShip->Class ? s->uShip->Class->HPmax : 0.0f; }

// The ship receives the "Idle" order. Without an order registry holding
// "Idle" the player's own closing orders must stand: the decision maker
// leaves the steering to the player and keeps fire, shields and engines.
void SetIdle(TShip* ship, TAIDecMaker* dm) {
    if (AISetIdleHook) {
        AISetIdleHook(ship);
        return;
    }
    if (!ship->SetIdleCommand()) dm->Forbid |= kForbidSteer;
}

}  // namespace

// A ship goes through AIShipPosition, so that its campaign position takes precedence here too; a
// null object gives the origin.
Vector3 AIVarsPosition(Vars* object) {
    if (!object) return Vector3{0, 0, 0};
    if (const TShip* ship = object->AsTShip()) return AIShipPosition(ship);
    const ScriptVector p = object->GetPosition();
    return Vector3{p.x, p.y, p.z};
}

Vector3 AIShipPosition(const TShip* ship) {
    if (!ship) return Vector3{0, 0, 0};
    if (ship->uShip) return ship->uShip->Position;
    // Matrices here use row vectors, so the translation is in the fourth row.
    return Vector3{ship->Local.m[3][0], ship->Local.m[3][1], ship->Local.m[3][2]};
}

float AIDistance(const Vector3& a, const Vector3& b) { return VectorLength(VectorSub(a, b)); }

// With 15-bit random values the elevation runs from -pi/2 to just below pi/2 and the azimuth from
// -pi to just below pi. Two draws of 16384 make both angles 0 and give (0, 0, 1). Elevation is
// uniform as an angle, so directions crowd towards the poles rather than spreading evenly over the
// sphere.
Vector3 AIRandomDirection() {
    const float e = float(Rand15()) * float(M_PI) / 32768.0f - float(M_PI) / 2;
    const float a = float(Rand15()) * 2 * float(M_PI) / 32768.0f - float(M_PI);
    return Vector3{std::sin(a) * std::cos(e), std::sin(e), std::cos(a) * std::cos(e)};
}

int AIBandBetween(const TScene* scene, const TShip* a, const TShip* b) {
    if (!a || !b) return 0;
    const int i = a->UnitSlot, j = b->UnitSlot;
    // Slot 0 is unused and a ship has no band to itself, so both cases fall through to the
    // measured distance.
    if (scene && i > 0 && j > 0 && i < kAIUnits && j < kAIUnits && i != j) return scene->RangeClass[i][j];
    const float d = AIDistance(AIShipPosition(a), AIShipPosition(b));
    // Takes the first band whose limit reaches the distance, which relies on the limits rising
    // with the band. A ship beyond the last limit still counts as band 5.
    for (int band = 1; Universe && band <= 5; ++band)
        if (Universe->RangeBands[band].limit >= d) return band;
    return 5;
}

// The script is retired before the pointer is dropped, and the null pointer turns a second call
// into a no-op.
void AIClearShipCommand(TShip* ship) {
    if (!ship || !ship->OrderRules) return;
    ship->OrderRules->Retire();
    ship->OrderRules = nullptr;
}

// ---------------------------------------------------------------- unit

TAIUnit::TAIUnit() = default;

// LeaveFormation has to come first, since the formation record is part of the decision maker and
// other units may still point at this one through it.
TAIUnit::~TAIUnit() {
    if (DecMaker) {
        LeaveFormation();
        delete DecMaker;
    }
    // Several races each keep a unit for the same ship, so the back pointer is cleared only if it
    // is this unit's own. The race table entry below is guarded in the same way.
    if (Ship && Ship->AIUnit == this) Ship->AIUnit = nullptr;
    if (Race && UnitID > 0 && UnitID < kAIUnits && Race->Units[UnitID] == this) Race->Units[UnitID] = nullptr;
    delete Events;
}

// Race and ship must not be null. The stance is taken last because it reads Race, Scene and
// RaceIndex and may create a decision maker that copies them. An event set left from an earlier
// call is kept and bound again.
bool TAIUnit::Init(TAIRace* race, TShip* ship) {
    Race = race;
    Scene = race->Scene;
    RaceIndex = race->RaceIndex;
    Ship = ship;
    UnitID = ship->UnitSlot;
    if (!Events) Events = new TAIEventSet;
    Events->Bind(RaceIndex, this);
    if (UnitID > 0 && UnitID < kAIUnits) race->Units[UnitID] = this;
    DetectionEventRequest = false;
    OverforceEventRequest = 0;
    ShipInRangeEventRequest = 0;
    return UpdateStance();
}

TAIUnit* TAIUnit::UnitAt(int id) const {
    return Race && id > 0 && id < kAIUnits ? Race->Units[id] : nullptr;
}

int TAIUnit::BandTo(int j) const {
    if (!Scene || UnitID <= 0 || UnitID >= kAIUnits || j <= 0 || j >= kAIUnits) return 0;
    return Scene->RangeClass[UnitID][j];
}

float TAIUnit::DistanceTo(int j) const {
    if (!Scene || UnitID <= 0 || UnitID >= kAIUnits || j <= 0 || j >= kAIUnits) return 0;
    return Scene->Distance[UnitID][j];
}

// The relation may be one-sided: it is enough that either race holds 2 towards the other. Races
// outside the table and a unit without a ship are not hostile.
bool TAIUnit::HostileToRace(int r) const {
    const int own = Ship ? Ship->GetRaceIndex() : -1;
    if (!Scene || own < 0 || own >= kShipRaces || r < 0 || r >= kShipRaces) return false;
    const TAIRace* a = Scene->AIRaces[r];
    const TAIRace* b = Scene->AIRaces[own];
    return (a && a->Relations[own] == 2) || (b && b->Relations[r] == 2);
}

// The ship's race is read afresh on each call, so a ship that changes hands gains or loses its
// decision maker here. An own ship is always visible to its race; a foreign one must be both
// detected and identified, otherwise the stance is 3.
bool TAIUnit::UpdateStance() {
    const UShip* u = Ship ? Ship->uShip : nullptr;
    const int r = Ship ? Ship->GetRaceIndex() : -1;
    const bool eligible = u && r >= 0 && r < kShipRaces && u->Behaviour == 0 &&
                          (r == RaceIndex || (Ship->Detected[RaceIndex] && Ship->Identified[RaceIndex] > 0));
    Stance = eligible ? Race->Relations[r] : 3;
    if (Stance != 0) {
        if (DecMaker) {
            // Followers and leader are released while the formation record still exists; the
            // decision maker's destructor does not do it.
            LeaveFormation();
            delete DecMaker;
            DecMaker = nullptr;
        }
        if (Ship && Ship->AIUnit == this) Ship->AIUnit = nullptr;
        return true;
    }
    if (!DecMaker) {
        auto* dm = new TAIDecMaker;
        // Init also stores the new object in DecMaker, so the unit owns it from here on.
        dm->Init(this);
        Ship->AIUnit = this;
        // While a save is loading no Idle order is issued to the ship.
        const bool loading = (Scene && Scene->LoadingSave) || (Universe && Universe->LoadingSave);
        if (!loading && ((Scene && RaceIndex == Scene->PlayerRaceIndex) || RaceIndex >= 50)) SetIdle(Ship, dm);
    }
    return true;
}

// Only stances 0 and 2 take part in the cycle, and they are each other's opponents: an own unit
// marks the hostile ones, a hostile unit marks the own ones. For other stances the whole Opponent
// row becomes false.
void TAIUnit::BeginCycle() {
    Evaluated = Stance == 0 || Stance == 2;
    const int opposite = Stance == 0 ? 2 : 0;
    for (int j = 0; j < kAIUnits; ++j) {
        const TAIUnit* u = Evaluated ? UnitAt(j) : nullptr;
        Opponent[j] = u && u->Stance == opposite;
    }
    TakeInventory();
    // Requests of the previous cycle are dropped here; without this ApplyCommand would add its
    // motions on top of the old ones.
    if (DecMaker) {
        DecMaker->FireCount = 0;
        for (AIFireOrder& f : DecMaker->FireList) f = AIFireOrder{};
        DecMaker->ClearMotions();
        DecMaker->TerritoryTaken = false;
    }
}

// The order matters: BeginCycle derives Evaluated and Opponent from the stance and takes the
// inventory, and the assessments come after both.
void TAIUnit::Recalculate() {
    UpdateStance();
    BeginCycle();
    AssessCountermeasures();
    AssessFirepower();
}

// ---------------------------------------------------------------- condition tests

void TAIUnit::CheckDeviceEvents() {
    if (!Evaluated || !Ship) return;
    TAIEvent* const* ev = Events->All;
    const bool fireTo = DecMaker && DecMaker->Command.FireTo.Active;
    int weapons = 0, purposeWeapons = 0, shields = 0, engines = 0;
    bool flak = false, charging = false;
    int64_t ammo = 0;
    for (TDevice* d = Ship->FirstDevice(); d; d = d->Next) {
        // A device with a nonzero condition counts as out of action, so it is missing from the
        // totals below. From condition 2 upwards both the disabled and the destroyed event are
        // raised, and only for units with a decision maker.
        if (d->Condition != 0) {
            if (DecMaker) {
                Events->RaiseDeviceDisabled(d);
                if (d->Condition >= 2) Events->RaiseDeviceDestroyed(d);
            }
            continue;
        }
        const UDeviceType* t = d->DevType();
        switch (d->Category) {
            case 1: {
                ++weapons;
                if (fireTo && d->HasPurpose(DecMaker->Command.FireTo.Purpose)) ++purposeWeapons;
                // An active weapon counts as flak if it has purpose 5, otherwise as charging. Both
                // flags are used only for units without a decision maker, that is for hostile
                // ships.
                if (d->UDev && d->UDev->Active) (d->HasPurpose(5) ? flak : charging) = true;
                const int end = t ? PhaseOf(t->v.weapon.End).Kind : 0;
                // Only weapons that use up a count and end in a hit or area effect add to the
                // ammunition. The sum therefore also stays 0 when no working weapon is of that
                // kind.
                if ((end == END_HIT || end == END_AREA) && t->v.weapon.CountDec != 0 && d->UDev) ammo += d->UDev->Count;
                break;
            }
            case 2: ++shields; break;
            case 3: ++engines; break;
            default: break;
        }
    }
    if (weapons == 0) ev[kAIEvWeaponsDisabled]->Raise();
    if (fireTo && purposeWeapons == 0) ev[kAIEvPurposeDisabled]->Raise();
    if (shields == 0) ev[kAIEvShieldsDisabled]->Raise();
    if (engines == 0) ev[kAIEvEnginesDisabled]->Raise();
    // For a hostile ship the race learns only of active weapons; the ammunition event is left to
    // units with a decision maker.
    if (!DecMaker) {
        if (charging) ev[kAIEvChargingWeapons]->Raise();
        if (flak) ev[kAIEvFlakActivated]->Raise();
        return;
    }
    if (ammo == 0) ev[kAIEvWeaponRunOut]->Raise();
}

void TAIUnit::CheckHullLow() {
    const AISystemTable* ai = AISystemOrNull();
    const float hpMax = ClassHPmax(Ship);
    if (!ai || hpMax <= 0) return;
    // HullPoints holds damage taken, so the fraction compared is the hull that is left. With a
    // maximum of 1000, damage of 800 and HullLow 0.25, 0.2 is left and the event is raised.
    if ((hpMax - Ship->HullPoints()) / hpMax <= ai->HullLow) Events->All[kAIEvHullLow]->Raise();
}

void TAIUnit::CheckStateEvents() {
    if (!Ship) return;
    const float hpMax = ClassHPmax(Ship);
    // This request is a damage fraction and is tested before the decision maker check, so it works
    // on foreign ships too. A value of 0 means no request, and raising the event resets it to
    // that.
    if (CriticalDamageEventRequest > 0 && hpMax > 0 && Ship->HullPoints() / hpMax >= CriticalDamageEventRequest) {
        Events->All[kAIEvCriticalDamage]->Raise();
        CriticalDamageEventRequest = 0;
    }
    if (!DecMaker) return;
    if (DetectionEventRequest && Scene) {
        // A unit that never fired at the ship has no time (0): only real
        // shots count, also in the first seconds of a battle.
        for (int i = 1; i < kAIUnits; ++i) {
            const double t = Ship->ShotByUnits[i];
            if (t > 0 && t > Scene->Time - 3.0) {
                Events->All[kAIEvDetected]->Raise();
                DetectionEventRequest = false;
                break;
            }
        }
    }
    if (OverforceEventRequest > 0) {
        // The unit counts itself as own whatever the table says about its band; others count only
        // in bands 1 to 3. With two own and three hostile units the ratio is 1.5, which meets a
        // request of 1.5 or less.
        int own = 0, hostile = 0;
        for (int j = 1; j < kAIUnits; ++j) {
            const TAIUnit* u = UnitAt(j);
            if (!u) continue;
            const int b = BandTo(j);
            if (j != UnitID && (b < 1 || b > 3)) continue;
            own += u->Stance == 0;
            hostile += u->Stance == 2;
        }
        if (own > 0 && float(hostile) / float(own) >= OverforceEventRequest) {
            Events->All[kAIEvOverforce]->Raise();
            OverforceEventRequest = 0;
        }
    }
}

void TAIUnit::CheckRangeEvents() {
    if (!DecMaker) return;
    // Danger is built up again from the assessed units in the loop below, so the old figures must
    // go first.
    DecMaker->ClearDanger();
    int own[6] = {}, hostile[6] = {}, unidentified[6] = {};
    for (int j = 1; j < kAIUnits; ++j) {
        TAIUnit* u = UnitAt(j);
        // The unit itself and ships not detected are left out of both the band counts and the
        // danger.
        if (j == UnitID || !u || !u->IsDetected) continue;
        const int b = BandTo(j);
        if (b >= 1 && b <= 5) {
            own[b] += u->Stance == 0;
            hostile[b] += u->Stance == 2;
            unidentified[b] += !u->IsIdentified;
            const int mode = ShipInRangeEventRequest;
            const bool fits = (mode == 1 && u->Stance == 0) || (mode == 2 && u->Stance == 2) ||
                              (mode == 3 && (u->Stance == 2 || !u->IsIdentified));
            if (mode != 0 && b <= ShipInRangeBand && fits) {
                Events->RaiseShipInRange(u->Ship);
                // Clearing the request disarms it within this same loop, so one request reports
                // one ship: the fitting one with the lowest id.
                ShipInRangeEventRequest = 0;
            }
        }
        // This stands outside the band test, so a detected unit with an unknown band still adds to
        // the danger.
        if (u->IsAssessed) DecMaker->AssessDanger(u);
    }
    if (NoShipsInRangeEventRequest != 0) {
        int o = 0, h = 0, n = 0;
        // The cap at 5 keeps the index inside the arrays. A band of 0 sums nothing, and the event
        // is then raised at once.
        for (int b = 1; b <= std::min(5, NoShipsInRangeBand); ++b) o += own[b], h += hostile[b], n += unidentified[b];
        const int mode = NoShipsInRangeEventRequest;
        if ((mode == 1 && o == 0) || (mode == 2 && h == 0) || (mode == 3 && h == 0 && n == 0)) {
            Events->All[kAIEvNoShipsInRange]->Raise();
            NoShipsInRangeEventRequest = 0;
        }
    }
}

// ---------------------------------------------------------------- territory patrol

void TAIUnit::UpdatePatrolTarget() {
    if (!DecMaker) return;
    TAITerritory& T = DecMaker->Territory;
    if (!T.Center || T.Command != 2) return;
    const AISystemTable* ai = AISystemOrNull();
    const Vector3 here = AIShipPosition(Ship);
    if (T.TargetValid) {
        // One cycle period is taken off per call, so the countdown is right only if this runs once
        // per cycle.
        T.TargetTime -= ai ? ai->COPeriod : 0.0f;
        if (T.TargetTime > 0 && AIDistance(here, T.Target) >= Ship->Radius + 200) return;
    }
    TShip* centreShip = T.Center->AsTShip();
    // Both radii are raised to at least this clearance, so that a point is not placed inside a
    // ship serving as the centre.
    const float c = centreShip ? centreShip->Radius + 200 : 200.0f;
    const float lo = T.MinRadius > c ? T.MinRadius : c;
    const float hi = T.MaxRadius > c ? T.MaxRadius : c;
    // With radii 1000 and 3000 a draw of 16384 gives 2000. The divisor keeps the result just below
    // the upper radius.
    const float r = lo + float(Rand15()) * (hi - lo) / 32768.0f;
    T.Target = VectorAdd(AIVarsPosition(T.Center), VectorScale(AIRandomDirection(), r));
    T.TargetValid = true;
    // Time to fly there at 60 % of the cruise speed; without an engine or
    // speed there is no estimate and the point is kept for 10 seconds.
    float speed = 0;
    if (Ship->Engine && Ship->uShip && Ship->uShip->Class && Ship->Engine->DevType())
        speed = Ship->uShip->Class->Velocity * (Scene ? Scene->ShipSpeedFactor : 1.0f) *
                Ship->Engine->DevType()->v.engine.VelocityFactor;
    T.TargetTime = speed > 0 ? AIDistance(here, T.Target) * 0.6f / speed : 10.0f;
}

// ---------------------------------------------------------------- command

void TAIUnit::ApplyCommand() {
    if (!DecMaker) return;
    TAIDecMaker& dm = *DecMaker;
    TAICommand& C = dm.Command;
    if (C.MoveTo) {
        TShip* target = C.MoveToShip;
        const bool known = target && (target->GetRaceIndex() == RaceIndex ||
                                      (RaceIndex >= 0 && RaceIndex < kShipRaces && target->Detected[RaceIndex]));
        // A detour waypoint replaces the direct motion for this cycle, but the arrival tests below
        // still run.
        const bool waypoint = C.Detour && dm.AddDetourWaypoint();
        if (known) {
            if (!waypoint) {
                dm.AddMoveToShip(C.MoveToIntensity, target, C.MoveToBand);
                C.Approaching = true;
            }
            // Reaching a ship means being exactly in the wanted band, so being closer than that
            // does not count. Reached keeps the event from being raised again for the same
            // command.
            if (!C.Reached && AIBandBetween(Scene, Ship, target) == C.MoveToBand) {
                C.Reached = true;
                Events->All[kAIEvTargetReached]->Raise();
            }
        } else {
            // A target out of sight is followed to the stored position only once it had been
            // approached, since ForgetShip then stored its last known point there.
            if (!waypoint && (!target || C.Approaching))
                dm.AddMoveToPoint(C.MoveToIntensity, C.MoveToPosition, kMotionCommand, true);
            // Arrival at a point counts only for a command without a target ship; reaching the
            // last known point of a lost ship raises nothing.
            if (!target && !C.Reached && AIDistance(AIShipPosition(Ship), C.MoveToPosition) <= 200) {
                C.Reached = true;
                Events->All[kAIEvTargetReached]->Raise();
            }
        }
    }
    for (const TAIAwayFrom& a : C.AwayFrom)
        if (a.Ship) dm.AddAwayFromShip(C.AwayFromIntensity, a.Ship, a.Band, kMotionCommand);
    if (C.Guard.Active && C.Guard.Ship) dm.AddMoveToShip(C.Guard.Intensity, C.Guard.Ship, 2);
    TAIFormation& F = dm.Formation;
    if (!F.IsLeader && F.LeaderUnit) {
        // The three slot queries depend on their order: modes 2 and 1 extrapolate from
        // PreviousPosition, so it may be overwritten with the current slot only after both.
        const Vector3 P = F.SlotPoint(2);
        if (F.Intensity > 0) {
            const float w = dm.MotionWeight(F.Intensity, P);
            if (w > 0)
                if (AIMotion* m = dm.AppendMotion()) *m = AIMotion{false, kMotionPoint, nullptr, 0, P, w, kMotionFormation};
        }
        F.PreviousDistance = F.PositionDistance;
        F.PositionDistance = AIDistance(AIShipPosition(Ship), F.SlotPoint(1));
        F.PreviousPosition = F.SlotPoint(0);
        if (F.ForceRot && F.LeaderUnit->Ship) {
            const TShip* leader = F.LeaderUnit->Ship;
            const Vector3 rot = leader->uShip ? leader->uShip->Orientation : Vector3{0, 0, 0};
            Ship->ForcedRot[0] = rot.x, Ship->ForcedRot[1] = rot.y, Ship->ForcedRot[2] = rot.z;
            Ship->ForcedRotSet = true;
            // Returning here keeps ForcedRotSet; every other path through the command clears it
            // below, which frees the ship's rotation once it stops following.
            return;
        }
    }
    Ship->ForcedRotSet = false;
}

// ---------------------------------------------------------------- formations

void TAIUnit::SetFormation(int formationId, int type) {
    if (!DecMaker) return;
    TAIFormation& F = DecMaker->Formation;
    if (F.IsLeader) {
        // Followers of the old formation are released, never left pointing
        // at a leader whose list no longer holds them.
        F.Disband();
    } else if (F.LeaderUnit && F.LeaderUnit->DecMaker) {
        F.LeaderUnit->DecMaker->Formation.RemoveFollower(this);
    }
    F.IsLeader = true;
    F.LeaderUnit = nullptr;
    F.Index = 0;
    F.FormationID = formationId;
    F.Type = type;
    F.FollowerCount = 0;
    std::fill(std::begin(F.Follower), std::end(F.Follower), nullptr);
}

bool TAIUnit::Follow(TAIUnit* leader, float decayRadius, float intensity, bool forceRot) {
    if (!DecMaker || !leader || leader == this || !leader->DecMaker || !leader->DecMaker->Formation.IsLeader)
        return false;
    // The decay radius is raised to at least 1. AddFollower also detaches this unit from any
    // earlier formation, so nothing has to be left beforehand.
    if (!leader->DecMaker->Formation.AddFollower(std::max(decayRadius, 1.0f), intensity, this)) return false;
    DecMaker->Formation.ForceRot = forceRot;
    // Starts as a large distance; the next ApplyCommand moves it to PreviousDistance and stores
    // the real one.
    DecMaker->Formation.PositionDistance = 10000;
    return true;
}

void TAIUnit::LeaveFormation() {
    if (!DecMaker) return;
    TAIFormation& F = DecMaker->Formation;
    if (F.IsLeader) {
        // Disband does nothing unless IsLeader is still set, so the flag is cleared afterwards.
        F.Disband();
        F.IsLeader = false;
        F.FormationID = 0;
    } else if (F.LeaderUnit) {
        if (F.LeaderUnit->DecMaker)
            F.LeaderUnit->DecMaker->Formation.RemoveFollower(this);
        else
            F.LeaderUnit = nullptr;
    }
}

// Keeps the followers sorted by falling ship radius, with equal radii in order of joining. A full
// list refuses the unit before anything is changed, so its old formation stays intact.
bool TAIFormation::AddFollower(float decayRadius, float intensity, TAIUnit* unit) {
    if (!IsLeader || FollowerCount >= kAIMaxFollowers || !unit || !unit->DecMaker || unit == Owner) return false;
    TAIFormation& uf = unit->DecMaker->Formation;
    if (uf.IsLeader) {
        uf.Disband();
        uf.IsLeader = false;
        uf.FormationID = 0;
    } else if (uf.LeaderUnit && uf.LeaderUnit->DecMaker) {
        // This also covers a unit already following this leader: it is taken out first and so
        // cannot appear twice. It may lower FollowerCount, which is why the place is worked out
        // only afterwards.
        uf.LeaderUnit->DecMaker->Formation.RemoveFollower(unit);
    }
    uf.LeaderUnit = Owner;
    uf.DecayRadius = decayRadius;
    uf.Intensity = intensity;
    const float radius = unit->Ship ? unit->Ship->Radius : 0.0f;
    int place = FollowerCount;
    for (int i = 0; i < FollowerCount; ++i)
        if (Follower[i]->Ship && Follower[i]->Ship->Radius < radius) {
            place = i;
            break;
        }
    // Shifts from the end so that no entry is overwritten, and renumbers each moved follower, as
    // Index selects its formation slot.
    for (int i = FollowerCount; i > place; --i) {
        Follower[i] = Follower[i - 1];
        Follower[i]->DecMaker->Formation.Index = i;
    }
    Follower[place] = unit;
    uf.Index = place;
    ++FollowerCount;
    // A leader does not dodge while it has followers; RemoveFollower and Disband turn dodging on
    // again when the last one is gone.
    if (Owner && Owner->Ship) Owner->Ship->DodgeEnabled = 0;
    return true;
}

void TAIFormation::RemoveFollower(TAIUnit* unit) {
    if (!IsLeader) return;
    int place = -1;
    for (int i = 0; i < FollowerCount; ++i)
        if (Follower[i] == unit) place = i;
    if (place < 0) return;
    // Closes the gap and renumbers. Removing place 1 of four moves 2 to 1 and 3 to 2, and the
    // freed last entry is nulled.
    for (int i = place; i + 1 < FollowerCount; ++i) {
        Follower[i] = Follower[i + 1];
        if (Follower[i]->DecMaker) Follower[i]->DecMaker->Formation.Index = i;
    }
    Follower[--FollowerCount] = nullptr;
    if (unit->DecMaker) unit->DecMaker->Formation.LeaderUnit = nullptr;
    if (FollowerCount == 0 && Owner && Owner->Ship) Owner->Ship->DodgeEnabled = 1;
}

// Cuts the followers loose but leaves IsLeader set, so the caller decides whether the unit goes on
// leading.
void TAIFormation::Disband() {
    if (!IsLeader) return;
    for (int i = 0; i < FollowerCount; ++i) {
        if (Follower[i] && Follower[i]->DecMaker) Follower[i]->DecMaker->Formation.LeaderUnit = nullptr;
        Follower[i] = nullptr;
    }
    FollowerCount = 0;
    if (Owner && Owner->Ship) Owner->Ship->DodgeEnabled = 1;
}

// Modes: 0 the slot now, 1 and 2 extrapolated ahead, 3 the slot shrunk to 0.7 and mirrored in z.
// Without a usable leader, formation or index it returns the origin, so check the leader link
// first, as ApplyCommand does.
Vector3 TAIFormation::SlotPoint(int mode) const {
    const Vector3 zero{0, 0, 0};
    if (IsLeader || !LeaderUnit || !LeaderUnit->DecMaker || !LeaderUnit->Ship || !Universe) return zero;
    const TAIFormation& L = LeaderUnit->DecMaker->Formation;
    const TShip* leader = LeaderUnit->Ship;
    float s = leader->Radius;
    // The followers are sorted by radius, so the first is the largest and one comparison finds the
    // biggest ship of the formation.
    if (L.FollowerCount > 0 && L.Follower[0]->Ship && L.Follower[0]->Ship->Radius > s) s = L.Follower[0]->Ship->Radius;
    if (L.FormationID < 0 || L.FormationID >= kFormationCount || Index < 0 || Index >= 10) return zero;
    const auto& slot = Universe->Formations[L.FormationID].Positions[Index];
    Vector3 p{slot.x, slot.y, slot.z};
    if (mode == 3) p = Vector3{0.7f * p.x, 0.7f * p.y, -0.7f * p.z};
    // Slot coordinates are in units of 2.4 times that radius: with a radius of 50, a coordinate of
    // 1 lies 120 away from the leader.
    p = VectorScale(p, s * 2 * 1.2f);
    const Matrix4& m = leader->World;
    const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    if (w == 0) return zero;
    Vector3 q{(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0]) / w,
              (p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1]) / w,
              (p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]) / w};
    // Carries the movement since PreviousPosition forward by the same amount. On one axis, with
    // 100 before and 110 now, mode 1 gives 120 and mode 2, applying it twice, gives 140.
    auto ahead = [this](const Vector3& x) { return VectorSub(VectorScale(x, 2), PreviousPosition); };
    if (mode == 1) return ahead(q);
    if (mode == 2) return ahead(ahead(q));
    return q;
}

// ---------------------------------------------------------------- decision maker

bool TAIDecMaker::Init(TAIUnit* unit) {
    Unit = unit;
    Scene = unit->Scene;
    Race = unit->Race;
    RaceIndex = unit->RaceIndex;
    UnitID = unit->UnitID;
    Ship = unit->Ship;
    if (Race) {
        TAIDecMakerList& list = Race->DecMakers;
        Prev = list.Last;
        Next = nullptr;
        (Prev ? Prev->Next : list.First) = this;
        list.Last = this;
        ++list.Count;
    }
    unit->DecMaker = this;
    Enabled = true;
    Forbid = 0;
    const AISystemTable* ai = AISystemOrNull();
    Command = TAICommand{};
    Command.MoveToIntensity = ai ? ai->MoveToIntensity : 0.0f;
    Command.AwayFromIntensity = ai ? ai->AwayFromIntensity : 0.0f;
    Formation = TAIFormation{};
    Formation.Owner = unit;
    if (Ship) Ship->NumClosing = 0;
    return true;
}

// Unlinks from the race's list at either end or in the middle. Formation links are not touched, so
// LeaveFormation must have run before, as both deleting callers make sure.
TAIDecMaker::~TAIDecMaker() {
    AIClearShipCommand(Ship);
    if (Unit && Unit->DecMaker == this) Unit->DecMaker = nullptr;
    if (Race) {
        TAIDecMakerList& list = Race->DecMakers;
        (Prev ? Prev->Next : list.First) = Next;
        (Next ? Next->Prev : list.Last) = Prev;
        --list.Count;
    }
}

// A ship already listed keeps its slot and only gets the new band; otherwise the first free slot
// is used. False means that all slots are taken and nothing has changed.
bool TAIDecMaker::AddAwayFrom(TShip* ship, int band) {
    int slot = -1;
    for (int i = 0; i < kAIAwaySlots; ++i)
        if (Command.AwayFrom[i].Ship == ship) slot = i;
    for (int i = 0; slot < 0 && i < kAIAwaySlots; ++i)
        if (!Command.AwayFrom[i].Ship) slot = i;
    if (slot < 0) return false;
    Command.AwayFrom[slot] = TAIAwayFrom{ship, band};
    // The newer order wins: a ship cannot be approached and avoided at once.
    if (ship && ship == Command.MoveToShip) {
        Command.MoveTo = false;
        Command.MoveToShip = nullptr;
    }
    return true;
}

void TAIDecMaker::RemoveAwayFrom(TShip* ship) {
    for (TAIAwayFrom& a : Command.AwayFrom)
        if (a.Ship == ship) {
            a = TAIAwayFrom{};
            return;
        }
}

// With gone set every order on the ship ends. Without it the ship is only out of sight: the move
// and fire orders keep their target, while the guard and away-from orders are dropped in both
// cases.
void TAIDecMaker::ForgetShip(TShip* ship, bool gone) {
    if (!ship) return;
    TAIUnit* su = (ship->UnitSlot > 0 && ship->UnitSlot < kAIUnits) ? Unit->UnitAt(ship->UnitSlot) : nullptr;
    if (su) {
        if (Formation.IsLeader)
            Formation.RemoveFollower(su);
        else if (Formation.LeaderUnit == su)
            Formation.LeaderUnit = nullptr;
    }
    for (int i = 0; i < FireCount && i < kAIMaxFireOrders; ++i)
        if (FireList[i].Target == ship) FireList[i].Target = nullptr;
    for (int i = 0; i < MotionCount; ++i)
        if (Motions[i].Target == ship) Motions[i].Target = nullptr;
    if (Command.MoveToShip == ship) {
        if (gone) {
            Command.MoveTo = false;
            Command.MoveToShip = nullptr;
        } else {
            // Chase the last known point, at the middle of the wanted band.
            const Vector3 at = AIShipPosition(ship);
            const Vector3 dir = VectorSub(AIShipPosition(Ship), at);
            const float len = VectorLength(dir);
            RangeClassBounds rb;
            GetRangeClass(Command.MoveToBand, &rb);
            // From 5000 away with a band middle of 2000, the point lies 2000 from the ship on this
            // ship's side. MoveToShip stays set, so ApplyCommand resumes the chase once the ship
            // is detected again.
            Command.MoveToPosition = len > 0 ? VectorAdd(at, VectorScale(dir, rb.Mid / len)) : at;
        }
    }
    RemoveAwayFrom(ship);
    if (gone && Command.FireTo.Ship == ship) {
        Command.FireTo.Active = false;
        Command.FireTo.Ship = nullptr;
    }
    if (Command.Guard.Ship == ship) {
        Command.Guard.Active = false;
        Command.Guard.Ship = nullptr;
    }
}

void TAIDecMaker::SwapTarget(TShip* from, TShip* to) {
    // A null source must be refused, because it would match every empty slot and fill it with the
    // new target.
    if (!from || from == to) return;
    for (int i = 0; i < FireCount && i < kAIMaxFireOrders; ++i)
        if (FireList[i].Target == from) FireList[i].Target = to;
    for (int i = 0; i < MotionCount && i < kAIMaxMotions; ++i)
        if (Motions[i].Target == from) Motions[i].Target = to;
    for (TAIAwayFrom& a : Command.AwayFrom)
        if (a.Ship == from) a.Ship = to;
    // The three single targets of the command are swapped through their addresses; their bands,
    // intensities and flags stay as they are.
    for (TShip** p : {&Command.MoveToShip, &Command.FireTo.Ship, &Command.Guard.Ship})
        if (*p == from) *p = to;
}

void InstallUnitAIHooks() {
    SetAITargetSwapHook([](TShip* ship, TShip* from, TShip* to) {
        // AIUnit is set only while a unit has a decision maker, so ships not run by one are passed
        // over.
        if (ship && ship->AIUnit && ship->AIUnit->DecMaker) ship->AIUnit->DecMaker->SwapTarget(from, to);
    });
}
