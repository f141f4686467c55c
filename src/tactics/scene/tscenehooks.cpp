// What the running battle installs in the modules below it: the universe's
// battle hooks (ships and captains through the ship room, asteroids, the
// asteroid radius from the mesh cache, the mission's ship placer), the
// script engine's battle and selection world, and the scene's built-in
// `transmission`.
#include <cmath>
#include <cstdio>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/selection.h"
#include "tactics/ai/tairace.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/scene/tscene.h"
#include "tactics/scene/tscenehooks.h"
#include "tactics/ship/tbattlehooks.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/ugenerator.h"
#include "universe/umission.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

// Gate for nearly every battle query below: it gives the scene only while one is installed and its
// Running flag is set. Before the start, after the end and after ClearBattleHooks callers
// therefore get null and must answer with an empty list, false or a null pointer.
TScene* Battle() { return tScene && tScene->TBattle::Running ? tScene : nullptr; }

// ---------------------------------------------------------------- script battle

class SceneScriptBattle : public ScriptBattle {
public:
    bool Running() override { return Battle() != nullptr; }
    bool HasRaceAI(int race) override { return Battle() && Battle()->HasAIRace(race); }
    // HasRaceAI has to come first, since the other branch dereferences both Battle() and the
    // race's AIRaces entry. A race without an AI gives null, which callers must expect.
    cRuleSet* RaceRules(int race) override {
        return HasRaceAI(race) ? Battle()->AIRaces[race]->Tactics : nullptr;
    }
    // The list is emptied before the test, so a vector the caller reuses holds no units of an
    // earlier call when the race has no AI.
    void RaceUnits(int race, std::vector<ScriptBattleUnit>& out) override {
        out.clear();
        if (HasRaceAI(race)) Battle()->AIRaces[race]->CommandUnits(out);
    }
    // Gives -1 for a null object as well as for one that is no battle ship.
    int ShipRace(Vars* ship) override {
        TShip* s = ship ? ship->AsTShip() : nullptr;
        return s ? s->GetRaceIndex() : -1;
    }
    void ClearShipCommand(Vars* ship) override {
        if (TShip* s = ship ? ship->AsTShip() : nullptr) s->ClearCommand(false);
    }
};

// ---------------------------------------------------------------- selection world

class SceneSelectionWorld : public ScriptSelectionWorld {
public:
    // `below` is the world that was installed before this one. It may be null and is not owned
    // here; the universe queries go to it when it exists.
    explicit SceneSelectionWorld(ScriptSelectionWorld* below) : below_(below) {}
    bool BattleExists() override { return Battle() != nullptr; }
    // The order is each ship followed directly by its own devices, then the net objects. Only the
    // Ships list is walked, so ships in RemovedShips are not offered for selection.
    void BattleObjects(std::vector<Vars*>& out) override {
        out.clear();
        TScene* b = Battle();
        if (!b) return;
        for (TShip* s = b->Ships.First; s; s = s->Next) {
            out.push_back(s);
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) out.push_back(d);
        }
        for (PooledListNode* n = b->NetObjects.First(); n; n = n->Next) {
            auto* v = static_cast<Vars*>(n->Item);
            // Keeps a net object only if it is its own universe object. One that merely stands for
            // another universe object, or has none, is left out.
            if (v->GetUniverseObject() == v) out.push_back(v);
        }
    }
    void BattleShips(std::vector<Vars*>& out) override {
        out.clear();
        if (TScene* b = Battle())
            for (TShip* s = b->Ships.First; s; s = s->Next) out.push_back(s);
    }
    bool ShipPropertyShip(Vars* ship) override {
        TShip* s = ship ? ship->AsTShip() : nullptr;
        // Slot 0 means the ship holds no unit slot, and a LaunchRecord marks a launched craft, so
        // neither counts as a ship here. Condition 1 still passes, 2 and above do not.
        return s && s->UnitSlot > 0 && !s->LaunchRecord && s->State.Condition < 2;
    }
    bool ShipPropertyBoat(Vars* ship) override {
        TShip* s = ship ? ship->AsTShip() : nullptr;
        return s && s->CraftKind != 0;
    }
    void ShipDevices(Vars* ship, std::vector<Vars*>& out) override {
        out.clear();
        if (TShip* s = ship ? ship->AsTShip() : nullptr)
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) out.push_back(d);
    }
    Vars* UniverseRoot() override { return below_ ? below_->UniverseRoot() : Universe; }
    Vars* UniverseObjectOf(Vars* object) override {
        if (below_) return below_->UniverseObjectOf(object);
        return object ? object->GetUniverseObject() : nullptr;
    }
    // With a world below, filling and clearing `out` is left to that world. The fallback lists
    // direct children only, not their descendants, and gives an empty list for a null entity.
    void UniverseChildren(Vars* entity, std::vector<Vars*>& out) override {
        if (below_) return below_->UniverseChildren(entity, out);
        out.clear();
        UEntity* e = entity ? entity->GetUniverseObject() : nullptr;
        for (UEntity* c = e && e->children ? e->children->first : nullptr; c; c = c->next) out.push_back(c);
    }
    ScriptSelectionWorld* below_;
};

SceneScriptBattle g_scriptBattle;
// g_world is owned and deleted here; the two "below" pointers are only remembered so that
// ClearBattleHooks can put them back.
SceneSelectionWorld* g_world = nullptr;
ScriptSelectionWorld* g_worldBelow = nullptr;
ScriptBattle* g_battleBelow = nullptr;

// ---------------------------------------------------------------- universe hooks

UEntity* AsteroidLocation(TScene* battle) { return battle->Entities.empty() ? nullptr : battle->Entities.front(); }

// False means that the battle made no ship for it. Otherwise the ship starts out known to all
// races, so none of them has to detect or scan it first.
bool AsteroidAddShip(TScene* battle, UShip* ship, uint8_t value) {
    TShip* s = battle->Ship_Add(ship, true);
    if (!s) return false;
    // Asteroids a script makes go with their battle ships; the mission
    // editor's (value 0) stay in the location.
    s->DelUShip = value;
    s->FullyKnown = true;
    for (int r = 0; r < TScene::kRaces; ++r) s->Detected[r] = s->Identified[r] = s->Scanned[r] = 1;
    return true;
}

float LengthSquared(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// The mesh cache's radius of a class mesh (the mesh stays cached).
float CachedMeshRadius(const UShipClass* cls) {
    // Asks for tScene and its DS rather than Battle(), so the cache also serves a scene that is
    // not running yet. Without them, or for a class with no mesh name, the radius comes from
    // MeshFileRadius.
    if (!tScene || !tScene->DS || !cls->Mesh[0]) return MeshFileRadius(cls);
    char path[96];
    std::snprintf(path, sizeof path, "meshes\\%s", cls->Mesh);
    DMesh* mesh = tScene->DS->GetMesh(path);
    // A radius is never negative, so -1 tells the caller that the mesh could not be had.
    if (!mesh) return -1.0f;
    // The radius is the distance from the mesh origin to the farther of the two box corners. With
    // BoxMin (-3, -4, 0) and BoxMax (1, 2, 2) the squares are 25 and 9, which gives 5.
    const float r = std::sqrt(std::fmax(LengthSquared(mesh->BoxMin), LengthSquared(mesh->BoxMax)));
    mesh->Release();
    return r;
}

// The typeId test must precede the cast to UShip. Any other entity, a null one, or a call without
// a running battle is refused with false.
bool PlaceMissionShip(UEntity* ship) {
    TScene* b = Battle();
    if (!b || !ship || ship->typeId != kUShip) return false;
    return b->Ship_Add(static_cast<UShip*>(ship), true) != nullptr;
}

// ---------------------------------------------------------------- transmission

void Report(ExpElement* E, Vars* pool, int param, const char* message) {
    if (!ParamCheckSilent()) ScriptError(E, pool, param, message);
}

TShip* ShipArgument(ExpElement* E, Vars* pool, int i) {
    // Script values are floats, so an object argument arrives as a number that FromID turns back
    // into the object.
    const float v = (*E)[i]->Evaluate(pool, true);
    Vars* object = Vars::FromID(v);
    return object ? object->AsTShip() : nullptr;
}

// Arguments are checked in order and the first failure reports its index and returns 0, so later
// ones are not evaluated. Index -1 marks an error that belongs to no argument.
float B_transmission(ExpElement* E, Vars* pool) {
    TScene* b = Battle();
    if (!b) {
        Report(E, pool, -1, "No battle");
        return 0;
    }
    TShip* a = ShipArgument(E, pool, 0);
    if (!a) {
        Report(E, pool, 0, "Not a ship");
        return 0;
    }
    TShip* to = ShipArgument(E, pool, 1);
    if (!to) {
        Report(E, pool, 1, "Not a ship");
        return 0;
    }
    if (to == a) {
        Report(E, pool, 1, "A ship cannot transmit to itself");
        return 0;
    }
    const float duration = (*E)[2]->Evaluate(pool, true);
    QASSERT(StartTransmission(b, a, to, duration));
    return 1.0f;
}

}  // namespace

void InstallBattleHooks(TScene* scene) {
    // Set first, because the hooks installed below find their battle through tScene.
    tScene = scene;
    InstallBattleUniverseHooks(scene);
    AsteroidBattleHooks asteroids;
    asteroids.Location = AsteroidLocation;
    asteroids.AddShip = AsteroidAddShip;
    SetAsteroidBattleHooks(asteroids);
    SetAsteroidRadiusFunction(CachedMeshRadius);
    SetMissionShipPlacer(PlaceMissionShip);
    g_battleBelow = GetScriptBattle();
    SetScriptBattle(&g_scriptBattle);
    g_worldBelow = GetScriptSelectionWorld();
    delete g_world;
    g_world = new SceneSelectionWorld(g_worldBelow);
    SetScriptSelectionWorld(g_world);
}

void ClearBattleHooks(TScene* scene) {
    // Only the installed scene can take the hooks down. A second call for the same scene also ends
    // here, as tScene is null by then.
    if (tScene != scene) return;
    ClearBattleUniverseHooks();
    SetAsteroidBattleHooks(AsteroidBattleHooks());
    SetAsteroidRadiusFunction(nullptr);
    SetMissionShipPlacer(nullptr);
    // The earlier battle and world go back in before g_world is deleted, so the script engine is
    // never left pointing at a freed world.
    SetScriptBattle(g_battleBelow);
    SetScriptSelectionWorld(g_worldBelow);
    delete g_world;
    g_world = nullptr;
    g_worldBelow = nullptr;
    g_battleBelow = nullptr;
    tScene = nullptr;
}

// The 3 matches the arguments B_transmission reads: two ships and a duration. If that binding
// fails, the traffic built-ins are not registered either.
bool RegisterSceneBuiltins() { return BindBuiltin("transmission", 3, B_transmission) && RegisterTrafficBuiltins(); }
