// Formations, jumps, fleet entries, combat queries, transports and battle
// objects: mission scripts group ships into formations and jumps, define
// and use the mission's fleet entries, bring ships in through them, ask
// who shot a ship, send boats and captains, destroy ships and boats, add
// navigation points and play ship animations. A multiplayer host announces
// every jump-in.
#include <cmath>
#include <vector>

#include "basic/core/error.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "builtins/battle/staging.h"
#include "gui/kinds/guinpc.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"
#include "tactics/devices/tdevice.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

using staging::OneShip;
using staging::ShipSwitch;
using staging::ShipsOf;

constexpr double kShotMemory = 3.0;  // seconds a hit counts as recent
// Highest unit slot that has an entry in a ship's ShotByUnits. Slots are used directly as the
// index and run from 1 to 29 inclusive, so the checks and loops below use <= and skip 0.
constexpr int kAIUnits = 29;

// An optional ship: no object is none; an object must be a battle ship.
bool OptionalShip(ExpElement* E, Vars* pool, int i, TShip** out) {
    *out = nullptr;
    Vars* object = EvalObject(E, pool, i);
    // Leaving the argument empty is a success with a null ship. Callers must therefore test the
    // pointer as well as the result.
    if (!object) return true;
    *out = object->AsTShip();
    return *out || Reject(E, pool, i, "Not a ship");
}

// Fleet entry 1..5 of the active mission, which must be defined. The
// range is reported for `rangeParam`, an undefined entry for `definedParam`.
FleetEntry* EntryParam(ExpElement* E, Vars* pool, int i, int rangeParam, int definedParam) {
    UMission* mission = RequireMission(E, pool);
    if (!mission) return nullptr;
    int32_t n = 0;
    if (!EvalWholeInRange(E, pool, i, 1, kMissionFleetEntries, &n)) {
        Reject(E, pool, rangeParam, "Invalid fleet entry index");
        return nullptr;
    }
    // Entry numbers stay one-based here, as scripts write them. The result points into the
    // mission's own table, so changes made through it last beyond the call.
    FleetEntry* entry = mission->GetFleetEntry(n);
    if (!entry || !entry->Defined) {
        Reject(E, pool, definedParam, "Fleetentry not defined");
        return nullptr;
    }
    return entry;
}

// ---------------------------------------------------------------- formations

// The battle scene, the pool's selection of argument 0 and the optional
// leader of argument 1 that the group built-ins begin with.
bool GroupArgs(ExpElement* E, Vars* pool, TScene** scene, const Selection** selection, TShip** leader) {
    *scene = RequireBattle(E, pool);
    if (!*scene) return false;
    *selection = &pool->GetSelection(EvalWhole(E, pool, 0));
    // The selection is handed out as a pointer to the pool's own object, not a copy, so it is good
    // only while the pool keeps it. The leader may be null even when this succeeds.
    return OptionalShip(E, pool, 1, leader);
}

// Builds a formation from the selected ships, optionally tied to a leader and to one of the
// leader's devices, and returns its id. The formation stays allocated after the call; the script
// ends it by giving the id to endFormation.
float startFormation(ExpElement* E, Vars* pool) {
    TScene* scene = nullptr;
    const Selection* selection = nullptr;
    TShip* leader = nullptr;
    if (!GroupArgs(E, pool, &scene, &selection, &leader)) return 0;
    int32_t type = 0;
    // Type 0 means no device and passes without a universe. Another type must match the ID stored
    // in its own table slot, which turns away unused slots: type 5 passes only if
    // DeviceTypes[5].ID is 5.
    if (!EvalWholeInRange(E, pool, 2, 0, kDeviceTypeCount - 1, &type) ||
        (type != 0 && (!Universe || Universe->DeviceTypes[type].ID != type)))
        return Reject(E, pool, 2, "Invalid device type");
    // Created only after the arguments have been checked, so none of the rejections above has a
    // formation to delete.
    auto* formation = new TFormation;
    QASSERT_AT(formation->Init(scene), "F->Init(gvSpace->tScene)", __FILE__, __LINE__);
    for (TShip* s : ShipsOf(*selection)) formation->AddShip(s);
    formation->ForLeader = leader;
    formation->ForDevice = nullptr;
    // Takes the first device of the wanted type in the leader's list. With no leader, type 0 or no
    // match, ForDevice stays null and the formation starts all the same.
    if (leader && type)
        for (TDevice* d = leader->FirstDevice(); d; d = d->Next)
            if (d->DevType() && d->DevType()->ID == type) {
                formation->ForDevice = d;
                break;
            }
    // Members, leader and device are set before the start, so Start finds the formation complete.
    formation->Start();
    return Vars::IdOrZero(formation);
}

// Shared body of startJump and startJumpEx. It makes a formation like startFormation does, but
// gives it a departure maneuver and a target instead of a device.
float StartJump(ExpElement* E, Vars* pool, bool withEntry) {
    TScene* scene = nullptr;
    const Selection* selection = nullptr;
    TShip* leader = nullptr;
    if (!GroupArgs(E, pool, &scene, &selection, &leader)) return 0;
    Vars* target = EvalObject(E, pool, 2);
    auto* formation = new TFormation;
    // A formation that cannot be initialised has not been given to the script yet, so it must be
    // deleted here.
    if (!formation->Init(scene)) {
        delete formation;
        return 0;
    }
    for (TShip* s : ShipsOf(*selection)) formation->AddShip(s);
    formation->ForLeader = leader;
    formation->ForManeuver = kGateDepartureManeuver;
    // A gate goes into ForGate; any other object goes into LocalTarget. An empty argument 2 also
    // takes the second branch and stores null there.
    if (target && target->AsTGate())
        formation->ForGate = target->AsTGate();
    else
        formation->LocalTarget = target;
    formation->ExpressJump = EvalFlag(E, pool, 3);
    // Argument 4 exists only in the five-argument startJumpEx; startJump is bound with four, so it
    // must not be read there.
    if (withEntry) formation->TargetEntry = EvalWhole(E, pool, 4);
    formation->Start();
    return Vars::IdOrZero(formation);
}
float startJump(ExpElement* E, Vars* pool) { return StartJump(E, pool, false); }
float startJumpEx(ExpElement* E, Vars* pool) { return StartJump(E, pool, true); }

// Deleting the object is what ends the formation. This is the counterpart of the new in
// startFormation and StartJump, and the script must not use the id afterwards.
float endFormation(ExpElement* E, Vars* pool) {
    TFormation* formation = nullptr;
    if (!EvalFormationParam(E, pool, &formation)) return 0;
    delete formation;
    return 1;
}

float putFormationWings(ExpElement* E, Vars* pool) {
    if (!RequireBattle(E, pool)) return 0;
    TFormation* formation = nullptr;
    if (!EvalFormationParam(E, pool, &formation)) return 0;
    formation->PutWings();
    return 1;
}

// ---------------------------------------------------------------- fleet entries

float setFleetEntry(ExpElement* E, Vars* pool) {
    UMission* mission = RequireBattle(E, pool) ? RequireMission(E, pool) : nullptr;
    if (!mission) return 0;
    int32_t n = 0;
    if (!EvalWholeInRange(E, pool, 0, 1, kMissionFleetEntries, &n)) return Reject(E, pool, 0, "Invalid fleet entry index");
    // Each vector takes three arguments: 1 to 3 are the gate's position and 4 to 6 its direction.
    // All six numbers must be finite before the entry is touched, and a bad one is reported for
    // argument 1 whichever it was.
    const ScriptVector first = __EVALVEC(E, pool, 1), second = __EVALVEC(E, pool, 4);
    for (float f : {first.x, first.y, first.z, second.x, second.y, second.z})
        if (!std::isfinite(f)) return Reject(E, pool, 1, "Invalid vector");
    FleetEntry* entry = mission->GetFleetEntry(n);
    if (!entry) return Reject(E, pool, 0, "Invalid fleet entry index");
    // Defined is what EntryParam asks for and HasGate what playerFleetEntry asks for, so an entry
    // set here can be used by both.
    entry->Defined = true;
    entry->HasGate = true;
    entry->GatePos = MakeVector(first.x, first.y, first.z);
    entry->GateDir = MakeVector(second.x, second.y, second.z);
    return 1;
}

float playerFleetEntry(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    FleetEntry* entry = EntryParam(E, pool, 0, 0, 0);
    if (!entry) return 0;
    if (!entry->HasGate) return Reject(E, pool, 0, "Fleetentry has no gate");
    // The scene keeps a pointer to the mission's entry, not a copy. A later setFleetEntry with the
    // same number changes what the scene sees.
    scene->EntryRef = entry;
    return 1;
}

// Where ships come in through an entry: its gate by name, else a new gate
// at the entry's place facing its direction.
TArrival ArrivalOf(const FleetEntry& entry) {
    TArrival arrival;
    // The name wins over the place: with a gate name set, the entry's position and direction are
    // not copied into the arrival.
    if (entry.GateName[0]) {
        arrival.GateName = entry.GateName;
    } else {
        arrival.HasPlace = true;
        arrival.Position = entry.GatePos;
        arrival.Direction = entry.GateDir;
    }
    return arrival;
}

float jumpInShips(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    const Selection& selection = pool->GetSelection(EvalWhole(E, pool, 0));
    FleetEntry* entry = EntryParam(E, pool, 1, 1, 0);
    if (!entry) return 0;
    const std::vector<TShip*> ships = ShipsOf(selection);
    const TArrival arrival = ArrivalOf(*entry);
    // The log line and the jump-in record come only after the scene has accepted the ships, so a
    // refused jump is not announced.
    if (!scene->JumpInShips(ships, &arrival, false, 0)) return 0;
    // The pointer difference is zero-based, so 1 is added to get the script's number: the third
    // entry in the table gives 2 + 1 = 3.
    LogPrint("battle: %zu ships jump in through fleet entry %d", ships.size(),
             static_cast<int>(entry - ActMission->FleetEntries) + 1);
    RecordJumpIn(entry->GatePos, entry->GateDir, ships);
    return 1;
}

float arrangeShips(ExpElement* E, Vars* pool) {
    TScene* scene = nullptr;
    const Selection* selection = nullptr;
    TShip* leader = nullptr;
    if (!GroupArgs(E, pool, &scene, &selection, &leader)) return 0;
    FleetEntry* entry = EntryParam(E, pool, 2, 2, 2);
    if (!entry) return 0;
    std::vector<TShip*> ships = ShipsOf(*selection);
    // The leader goes first: the arrangement forms on it.
    if (leader) {
        // Erasing before inserting keeps the leader from appearing twice when it is also selected,
        // and still adds it when it is not. With leader C, the list A, B, C becomes C, A, B.
        std::erase(ships, leader);
        ships.insert(ships.begin(), leader);
    }
    TArrival arrival = ArrivalOf(*entry);
    // The destination is the entry's own position, and it is set even when ArrivalOf chose a named
    // gate and copied no place.
    arrival.HasDestination = true;
    arrival.Destination = entry->GatePos;
    return scene->ArrangeShips(ships, 0, &arrival) ? 1.0f : 0.0f;
}

// ---------------------------------------------------------------- combat queries

// The ship of argument 0 and the AI unit slot of the shooter of argument 1.
bool ShotArgs(ExpElement* E, Vars* pool, TShip** ship, int* unit) {
    TShip* shooter = nullptr;
    if (!OneShip(E, pool, ship) || !EvalShipParam(E, pool, 1, &shooter)) return false;
    *unit = shooter->UnitSlot;
    // Guards the ShotByUnits index used by isShot and everShot: a shooter with slot 0, a negative
    // slot or one above 29 is rejected.
    if (*unit <= 0 || *unit > kAIUnits) return Reject(E, pool, 1, "Ships is not an AI unit");
    return true;
}

// The limit itself no longer counts. For a hit at time 10, scene time 12.5 gives 2.5 and is
// recent, while 13 gives 3 and is not.
bool RecentlyShot(const TScene* scene, double at) { return scene->Time - at < kShotMemory; }

float isShot(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int unit = 0;
    if (!ShotArgs(E, pool, &ship, &unit)) return 0;
    return RecentlyShot(static_cast<TScene*>(tScene), ship->ShotByUnits[unit]) ? 1.0f : 0.0f;
}

float everShot(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    int unit = 0;
    if (!ShotArgs(E, pool, &ship, &unit)) return 0;
    // Tests the stored time itself and not its age, so a hit from long ago still counts, unlike in
    // isShot.
    return ship->ShotByUnits[unit] > 0 ? 1.0f : 0.0f;
}

// Counts shooting units, not hits. Each slot holds one time, so a unit that hit the ship several
// times within the window adds 1.
float numShooters(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    int n = 0;
    for (int u = 1; u <= kAIUnits; ++u)
        if (RecentlyShot(static_cast<TScene*>(tScene), ship->ShotByUnits[u])) ++n;
    return static_cast<float>(n);
}

float sendTransport(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TShip* target = nullptr;
    int32_t cls = 0;
    if (!OneShip(E, pool, &ship) || !EvalShipParam(E, pool, 1, &target) || !EvalShipClassParam(E, pool, 2, &cls))
        return 0;
    TShip* boat = ship->StartTransport(target, cls);
    if (!boat) return Reject(E, pool, 0, "Cannot launch a boat");
    return Vars::IdOrZero(boat);
}

// Accepted arguments give 1: in a multiplayer game nothing is evacuated,
// which the mission's scripts learn from the ship, not from the result.
float evacuate(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TShip* target = nullptr;
    if (!OneShip(E, pool, &ship) || !OptionalShip(E, pool, 1, &target)) return 0;
    if (!NetInSession() && !ship->Battle->Multiplayer) ship->Evacuate(target);
    return 1;
}

// ---------------------------------------------------------------- battle objects

float terminate(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    // The ship's full maximum is passed as the damage, whatever harm it has already taken: an
    // HPmax of 400 gives 400.
    ship->SetHullDamage(ship->HPmax());
    return 1;
}

float explode(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    // The carrier's shot is what marks a ship as a boat here, and the detonation is asked of that
    // shot, not of the ship.
    if (!ship->CarrierShot) return Reject(E, pool, 0, "Ship is not a boat");
    if (!ship->CarrierShot->Detonate()) return Reject(E, pool, 0, "Cannot explode the boat");
    return 1;
}

// Shared body of both addNavigPoint forms. Argument 0 is the name, 1 to 3 the position and 4 to 6
// the colour; the race comes from the caller, which passes -1 for none.
float AddNavigPoint(ExpElement* E, Vars* pool, int race) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    const std::string name = EvalText(E, pool, 0);
    const ScriptVector at = __EVALVEC(E, pool, 1);
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) return Reject(E, pool, 1, "Invalid vector");
    float colour[4];
    __EVALCOL(E, pool, 4, colour);
    TShip* point =
        scene->Ship_AddNavigPoint(name.c_str(), MakeVector(at.x, at.y, at.z), colour, race, 0, false, true);
    if (!point) return Reject(E, pool, -1, "Cannot add navigation point");
    return Vars::IdOrZero(point);
}

float addNavigPoint(ExpElement* E, Vars* pool) { return AddNavigPoint(E, pool, -1); }

float addNavigPointRace(ExpElement* E, Vars* pool) {
    // Read as a plain number first, so that any negative value, even -0.5, means race -1. Other
    // values must be a whole race number, and this is settled before the point is added.
    const float value = (*E)[7]->Evaluate(pool, true);
    int32_t race = -1;
    if (!(value < 0)) {
        if (!EvalWholeInRange(E, pool, 7, 0, kShipRaces - 1, &race)) return Reject(E, pool, 7, "Invalid race ID");
    }
    return AddNavigPoint(E, pool, race);
}

float playShipAnim(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    const std::string name = EvalText(E, pool, 1);
    ship->PlayScriptAnim(name.c_str(), EvalFlag(E, pool, 2));
    return 1;
}

// A captain of the universe: an object answering "npc" with a non-zero value.
bool NpcParam(ExpElement* E, Vars* pool, UNPC** out) {
    Vars* object = EvalObject(E, pool, 0);
    float is = 0;
    UEntity* e = object ? object->GetUniverseObject() : nullptr;
    // Both tests are needed: the script variable says the object is an NPC, and the kind check
    // makes the cast below valid. The null tests come first because the later ones use the
    // pointers.
    if (!object || !object->GetVar("npc", is) || is == 0 || !e || !e->IsKindOf(kUNPC))
        return Reject(E, pool, 0, "Not an NPC");
    *out = static_cast<UNPC*>(e);
    return true;
}

// The battle ship of the universe ship an NPC sits on, or null.
TShip* BattleShipOfNpc(TScene* scene, UNPC* npc) {
    // Climbs from the NPC's parent and stops at the nearest ship. If that ship is not in the
    // scene, the lookup's result is returned and ships further up are not tried.
    for (UEntity* e = npc->parent; e; e = e->parent)
        if (e->IsKindOf(kUShip)) return scene->Ship_Find(static_cast<UShip*>(e), false);
    return nullptr;
}

float moveNPC(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    UNPC* npc = nullptr;
    TShip* ship = nullptr;
    if (!scene || !NpcParam(E, pool, &npc) || !EvalShipParam(E, pool, 1, &ship)) return 0;
    if (!ship->uShip) return Reject(E, pool, 1, "Not a ship");
    // Must be looked up before SetParent, because the search follows the NPC's parent and would
    // otherwise find the new ship.
    TShip* old = BattleShipOfNpc(scene, npc);
    npc->SetParent(ship->uShip, -1);
    // Both ships need new bonuses after a move. The test keeps a ship from being updated twice
    // when the NPC is already on it.
    if (old && old != ship) old->UpdateCrewBonuses();
    ship->UpdateCrewBonuses();
    return 1;
}

float sendNPC(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    UNPC* npc = nullptr;
    TShip* target = nullptr;
    if (!scene || !NpcParam(E, pool, &npc) || !EvalShipParam(E, pool, 1, &target)) return 0;
    TShip* from = BattleShipOfNpc(scene, npc);
    if (!from) return Reject(E, pool, 0, "NPC is not on a ship existing in this scene");
    // The script does not choose a boat class here; 0 is passed where sendTransport passes its
    // third argument.
    TShip* boat = from->StartTransport(target, 0);
    if (!boat) return Reject(E, pool, 0, "Cannot launch a boat");
    // The NPC changes ship only once the boat exists, so a failed launch leaves it where it was.
    // The carrier's bonuses are updated after that, when its crew has changed.
    if (boat->uShip) npc->SetParent(boat->uShip, -1);
    from->UpdateCrewBonuses();
    return Vars::IdOrZero(boat);
}

float precacheNPC(ExpElement* E, Vars* pool) {
    int32_t index = 0;
    if (!EvalWholeInRange(E, pool, 0, 0, kNpcCount - 1, &index)) return Reject(E, pool, 0, "Invalid NPC index");
    // The NPC is fetched only to have it loaded; the pointer is tested for null and then dropped.
    cNpcManager* npcs = GUINpc::Manager();
    if (!npcs || !npcs->GetNpc(index)) return Reject(E, pool, 0, "Cannot load the NPC");
    return 1;
}

// The number is the argument count and must cover the highest argument index the function reads.
// The name addNavigPoint stands here twice and is told apart by that count: 7 without a race, 8
// with one.
const BuiltinBinding kFormationBuiltins[] = {
    {"startFormation", 3, startFormation},
    {"startJump", 4, startJump},
    {"startJumpEx", 5, startJumpEx},
    {"endFormation", 1, endFormation},
    {"putFormationWings", 1, putFormationWings},
    {"setFleetEntry", 7, setFleetEntry},
    {"playerFleetEntry", 1, playerFleetEntry},
    {"jumpInShips", 2, jumpInShips},
    {"arrangeShips", 3, arrangeShips},
    {"isShot", 2, isShot},
    {"everShot", 2, everShot},
    {"numShooters", 1, numShooters},
    {"sendTransport", 3, sendTransport},
    {"evacuate", 2, evacuate},
    {"terminate", 1, terminate},
    {"explode", 1, explode},
    {"addNavigPoint", 7, addNavigPoint},
    {"addNavigPoint", 8, addNavigPointRace},
    {"playShipAnim", 3, playShipAnim},
    {"moveNPC", 2, moveNPC},
    {"sendNPC", 2, sendNPC},
    {"precacheNPC", 1, precacheNPC},
};

}  // namespace

// The functions above are local to this unit, so the table bound here is how scripts reach them.
bool RegisterFormationBuiltins() { return BindBuiltins(kFormationBuiltins); }
