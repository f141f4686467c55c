// The scene-object built-ins: mission scripts find the objects of a battle
// by name, bring campaign ships and fleets into the running battle, take
// ships out of it, and set the race the player plays. On a multiplayer
// host every ship that comes or goes is announced to the clients.
#include <strings.h>

#include <vector>

#include "basic/core/error.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

constexpr uint16_t kShipAppears = 1078;
constexpr uint16_t kShipDisappears = 1079;

float IdOf(Vars* v) { return v ? IdToFloat(v->GetID()) : 0.0f; }

// The name key of a scene object: its universe object's key when it has
// one (a battle ship's campaign ship, a device's record), else its own.
const char* KeyNameOf(Vars* object) {
    if (UEntity* e = object->GetUniverseObject()) return e->GetKeyName();
    return object->GetKeyName();
}

// The display name of a script object: its universe object's (a battle
// ship shows its campaign ship's), else its own.
const char* DisplayNameOf(Vars* object) {
    if (UEntity* e = object->GetUniverseObject()) return e->GetName();
    return object->GetName();
}

// Brings one campaign ship into the battle; null (with the script error
// "Cannot create ship") when the battle cannot make it. A ship without a
// class has nothing to build a battle ship from: it is refused before the
// battle tries (where the failure would end the program).
TShip* AddShipToScene(ExpElement* E, Vars* pool, TScene* scene, UShip* ship) {
    TShip* added = ship->Class ? scene->Ship_Add(ship, true) : nullptr;
    if (!added) {
        Reject(E, pool, -1, "Cannot create ship");
        return nullptr;
    }
    LogPrint("battle: \"%s\" appears", ship->GetKeyName());
    if (NetHostSession()) {
        const TRecord record =
            TRecord(kShipAppears).U16(UnitNumber(added)).U8(static_cast<uint32_t>(added->Index) & 0xFF);
        AppendHostState(record.Data(), record.Size());
        added->SendFullState();
    }
    return added;
}

float isname(ExpElement* E, Vars* pool) {
    Vars* object = EvalObject(E, pool, 0);
    const std::string name = EvalText(E, pool, 1);
    return object && strcasecmp(DisplayNameOf(object), name.c_str()) == 0 ? 1.0f : 0.0f;
}

float gethidden(ExpElement* E, Vars* pool) {
    const std::string name = EvalText(E, pool, 0);
    UMission* mission = RequireMission(E, pool);
    if (!mission || !mission->HiddenRoot || name.empty()) return 0;
    return IdOf(mission->HiddenRoot->FindByName(name.c_str()));
}

float getSceneObj(ExpElement* E, Vars* pool) {
    const std::string name = EvalText(E, pool, 0);
    TScene* scene = RequireBattle(E, pool);
    if (!scene || name.empty()) return 0;
    for (PooledListNode* n = scene->NetObjects.First(); n; n = n->Next) {
        auto* object = static_cast<Vars*>(n->Item);
        if (strcasecmp(KeyNameOf(object), name.c_str()) == 0) return IdOf(object);
    }
    // The battle's jump gates are named by their universe gates and the
    // pipes' entries by their pipes, so a rule can open and close a
    // system's gate, or send ships into a pipe, by its name.
    for (TGate* gate : scene->GateList)
        if ((gate->QuarnGate || gate->Pipe) && strcasecmp(KeyNameOf(gate), name.c_str()) == 0) return IdOf(gate);
    return 0;
}

// The battle location (the first of the scene's entities).
UEntity* BattleLocation(TScene* scene) { return scene->Entities.empty() ? nullptr : scene->Entities.front(); }

float appear(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    UEntity* entity = nullptr;
    if (!EvalEntityParam(E, pool, 0, &entity)) return 0;
    if (!entity->IsKindOf(kUShip) && !entity->IsKindOf(kUFleet)) return Reject(E, pool, 0, "Ship or fleet expected");
    if (entity->fromMission)
        if (UEntity* location = BattleLocation(scene)) entity->SetParent(location, 0);
    if (entity->IsKindOf(kUShip)) return IdOf(AddShipToScene(E, pool, scene, static_cast<UShip*>(entity)));
    std::vector<UEntity*> ships;
    entity->CollectByKind(kUShip, ships);
    for (UEntity* ship : ships) AddShipToScene(E, pool, scene, static_cast<UShip*>(ship));
    return 1;
}

float appearFleet(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    UEntity* fleet = nullptr;
    if (!EvalEntityOfKindParam(E, pool, 0, kUFleet, &fleet)) return 0;
    const int32_t number = EvalWhole(E, pool, 1);
    if (UEntity* location = BattleLocation(scene)) fleet->SetParent(location, 0);
    Selection& selection = pool->GetSelection(number);
    selection.count = 0;
    std::vector<UEntity*> ships;
    fleet->CollectChildrenIf([](UEntity* e) { return e->IsKindOf(kUShip); }, ships);
    for (UEntity* ship : ships) {
        TShip* added = AddShipToScene(E, pool, scene, static_cast<UShip*>(ship));
        if (!added) continue;
        if (selection.count >= Selection::kMaxEntries) {
            ScriptTrace("Selection size too small!");
            continue;
        }
        selection.entries[selection.count++] = {IdOf(added), 1.0f};
    }
    return 1;
}

float disappear(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    TShip* ship = nullptr;
    if (!EvalShipParam(E, pool, 0, &ship)) return 0;
    const float universeShip = IdOf(ship->uShip);
    const uint16_t unit = UnitNumber(ship);
    scene->RemoveShip(ship);
    if (NetHostSession()) {
        const TRecord record = TRecord(kShipDisappears).U16(unit);
        AppendHostState(record.Data(), record.Size());
    }
    return universeShip;
}

float setPlayersRace(ExpElement* E, Vars* pool) {
    int32_t race = 0;
    if (!EvalRaceParam(E, pool, 0, &race)) return 0;
    if (Universe) Universe->PlayersRace = race;
    if (Vars* u = PoolFromSlot(kPoolSlotU)) u->SetVar("PlayersRace", static_cast<float>(race));
    return 1;
}

const BuiltinBinding kSceneBuiltins[] = {
    {"isname", 2, isname},           {"gethidden", 1, gethidden}, {"getSceneObj", 1, getSceneObj},
    {"get", 1, getSceneObj},         {"appear", 1, appear},       {"appearFleet", 2, appearFleet},
    {"disappear", 1, disappear},     {"setPlayersRace", 1, setPlayersRace},
};

}  // namespace

bool RegisterSceneObjectBuiltins() { return BindBuiltins(kSceneBuiltins); }
