// The mission-state built-ins: the battle's twenty script areas, the
// battle's winner and its end, the active mission's objectives, the
// battle's GUI-event switch, the temporary flag of universe objects,
// distances and range classes between scene objects, the technology and
// secret settings of universe objects, and asteroid fields generated into
// the running battle.
#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "game/worldview/gvspace.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ugenerator.h"
#include "universe/umission.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

// The most asteroids one call may ask for: each costs a ship and up to
// twenty placement tries against every other asteroid.
constexpr int32_t kMaxAsteroids = 2000;

// ---------------------------------------------------------------- areas

float setArea(ExpElement* E, Vars* pool) {
    // The area, the object and the radius are all worked out before the first field is written, so
    // a call that fails on the area or the object leaves the area's old setting in place.
    TArea* area = nullptr;
    if (!EvalAreaParam(E, pool, 0, &area)) return 0;
    Vars* object = nullptr;
    if (!EvalSceneObjectParam(E, pool, 1, false, &object)) return 0;
    const float radius = (*E)[2]->Evaluate(pool, true);
    area->Used = true;
    // IsPoint says which centre counts: false selects Object, true selects Point. Point is not
    // reset here.
    area->IsPoint = false;
    area->Object = object;
    area->Radius = radius;
    return 1;
}

float setAreaAbs(ExpElement* E, Vars* pool) {
    // The centre takes argument slots 1 to 3, which puts the radius in slot 4 and makes five
    // arguments in the binding table. Object keeps whatever an earlier setArea stored, so code
    // that reads an area has to look at IsPoint before it picks a centre.
    TArea* area = nullptr;
    if (!EvalAreaParam(E, pool, 0, &area)) return 0;
    const ScriptVector centre = __EVALVEC(E, pool, 1);
    const float radius = (*E)[4]->Evaluate(pool, true);
    area->Used = true;
    area->IsPoint = true;
    area->Point = {centre.x, centre.y, centre.z};
    area->Radius = radius;
    return 1;
}

float clearArea(ExpElement* E, Vars* pool) {
    TArea* area = nullptr;
    if (!EvalAreaParam(E, pool, 0, &area)) return 0;
    area->ClearVars();
    return 1;
}

float area(ExpElement* E, Vars* pool) {
    TArea* a = nullptr;
    if (!EvalAreaParam(E, pool, 0, &a)) return 0;
    // Built-ins hand back a float, so the area's ID goes through IdToFloat instead of a plain
    // cast.
    return IdToFloat(a->GetID());
}

float inArea(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!EvalShipParam(E, pool, 0, &ship)) return 0;
    int32_t n = 0;
    if (!EvalAreaIndexParam(E, pool, 1, &n)) return 0;
    // No distance is measured here. The answer is the flag stored on the ship for this area, so it
    // is as recent as the last update of that flag. A rejected ship or area also gives 0, which a
    // script cannot tell from "outside".
    return ship->Areas[n] ? 1.0f : 0.0f;
}

// ---------------------------------------------------------------- the battle's end

float setWinner(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    const int32_t winner = EvalWhole(E, pool, 0);
    // The bytes of the number are copied unchanged, and the length comes from State. State must
    // therefore not be wider than the four bytes of winner, or the copy would read past it.
    std::memcpy(scene->State, &winner, sizeof scene->State);
    LogPrint("battle: winner %d", static_cast<int>(winner));
    return 1;
}

float quitMission(ExpElement* E, Vars* pool) {
    if (!RequireBattle(E, pool)) return 0;
    // The scene itself is not changed here; the visible effect is in the world view. Having no
    // world view is not a failure, and the script still gets 1.
    if (GVSpace* view = WorldView()) {
        view->ZoomToLocation();
        view->fastTransitions = false;
    }
    return 1;
}

// ---------------------------------------------------------------- objectives

MissionObjective* ObjectiveParam(ExpElement* E, Vars* pool) {
    // Shared by the three objective built-ins. A null result means the call has already failed in
    // here, so callers return 0 without rejecting a second time.
    UMission* mission = RequireMission(E, pool);
    if (!mission) return nullptr;
    const int32_t id = EvalWhole(E, pool, 0, -1);
    // The sign is tested before the cast because -1 would turn into 4294967295 as an unsigned ID
    // and be looked up as if it were real.
    MissionObjective* o = id >= 0 ? mission->FindObjective(static_cast<uint32_t>(id)) : nullptr;
    if (!o) Reject(E, pool, 0, "Invalid objective ID");
    return o;
}

float SetObjectivePrimary(ExpElement* E, Vars* pool) {
    MissionObjective* o = ObjectiveParam(E, pool);
    if (!o) return 0;
    o->Primary = EvalFlag(E, pool, 1);
    return 1;
}

float MissionObjectiveGet(ExpElement* E, Vars* pool) {
    MissionObjective* o = ObjectiveParam(E, pool);
    // A failed lookup gives 0, which is also a state an objective can have, so the result alone
    // does not prove that the objective exists.
    return o ? static_cast<float>(o->State) : 0.0f;
}

float MissionObjectiveSet(ExpElement* E, Vars* pool) {
    MissionObjective* o = ObjectiveParam(E, pool);
    if (!o) return 0;
    int32_t state = 0;
    // The new state goes into a local first, so a refused value leaves the objective's State as it
    // was.
    if (!EvalWholeInRange(E, pool, 1, -1, 2, &state)) return Reject(E, pool, 1, "Invalid objective state");
    o->State = state;
    // ActMission is read only for the log text; the mission that was changed is the one
    // ObjectiveParam found. With no ActMission the line prints mission 0.
    LogPrint("mission %d: objective %u state %d", ActMission ? ActMission->ID : 0, static_cast<unsigned>(o->ID),
             static_cast<int>(state));
    return 1;
}

// ---------------------------------------------------------------- switches and flags

float enableGUIEvents(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    // Only the entry at index 2 is switched; the other GUIEnable entries keep their values.
    scene->GUIEnable[2] = EvalFlag(E, pool, 0) ? 1 : 0;
    return 1;
}

float setTemporary(ExpElement* E, Vars* pool) {
    if (!RequireBattle(E, pool)) return 0;
    // Both arguments are evaluated before either is judged, so the flag's expression runs even
    // when the object is then refused.
    Vars* object = EvalObject(E, pool, 0);
    const bool flag = EvalFlag(E, pool, 1);
    UEntity* entity = nullptr;
    // A scene ship is only the battle's side of a ship, and fromMission lives on the universe
    // side, so a ship is followed to its uShip. Anything else goes through GetEntity. A scene ship
    // without a uShip ends in the rejection below.
    if (TShip* ship = object ? object->AsTShip() : nullptr) entity = ship->uShip;
    else entity = GetEntity(object);
    if (!entity) return Reject(E, pool, 0, "Ship or universe object expected");
    entity->fromMission = flag;
    return 1;
}

// ---------------------------------------------------------------- distances

bool DistanceBetween(ExpElement* E, Vars* pool, float* out) {
    // On success out holds the straight distance between the two positions, with no allowance for
    // the objects' sizes: (0,0,0) and (3,4,12) give the root of 9 + 16 + 144, which is 13. On
    // failure out is not written and the rejection has already been made.
    Vars* first = EvalObject(E, pool, 0);
    Vars* a = first ? first->AsTacticalObject() : nullptr;
    if (!a) return Reject(E, pool, 0, "Not a scene object");
    Vars* b = nullptr;
    if (!EvalSceneObjectParam(E, pool, 1, false, &b)) return false;
    const ScriptVector p = a->GetPosition();
    const ScriptVector q = b->GetPosition();
    const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    *out = std::sqrt(dx * dx + dy * dy + dz * dz);
    return true;
}

float distance(ExpElement* E, Vars* pool) {
    float d = 0;
    // 0 stands both for a failed call and for two objects at the same position.
    return DistanceBetween(E, pool, &d) ? d : 0.0f;
}

float range(ExpElement* E, Vars* pool) {
    float d = 0;
    if (!DistanceBetween(E, pool, &d)) return 0;
    // The first band whose limit reaches the distance wins, so the limits must rise from band 1 to
    // band 5. With limits 10, 20, 30, 40 and 50, a distance of 20 is band 2, 20.5 is band 3, and
    // 70 passes every limit and falls through to 5. A failed call returns 0, which is not a band.
    for (int band = 1; band <= 5; ++band)
        if (Universe && Universe->RangeBands[band].limit >= d) return static_cast<float>(band);
    return 5;
}

// ---------------------------------------------------------------- technology and secrets

float setTechCat(ExpElement* E, Vars* pool) {
    UEntity* entity = nullptr;
    // The result is kept and tested only after the other two arguments have been evaluated, so
    // their expressions run whether or not the first one names an entity.
    const bool isEntity = EvalEntityParam(E, pool, 0, &entity);
    const int32_t category = EvalWhole(E, pool, 1, -1);
    const int32_t points = EvalWhole(E, pool, 2);
    if (!isEntity) return 0;
    // Category 0 means "none". Only the pointer is cleared; techPoints and techPointsScanned keep
    // their values.
    if (category == 0) {
        entity->techCategory = nullptr;
        return 1;
    }
    if (category < 1 || category >= kTechCatCount || !Universe) return 0;
    // The entity points into the Universe's own table and holds no copy, so the pointer is good
    // only as long as that table is.
    entity->techCategory = &Universe->TechCategories[category];
    entity->techPoints = points;
    // Nothing of the new category has been learnt by scanning yet.
    entity->techPointsScanned = 0;
    return 1;
}

UTheory* DefinedTheory(int32_t t) {
    // A slot counts as defined when its ID equals its own index: theory 7 exists only if
    // Theories[7].ID is 7. Slot 0 is never returned, which leaves 0 free to mean "no secret" in
    // assignSecret.
    if (!Universe || t < 1 || t >= kTheoryCount || Universe->Theories[t].ID != t) return nullptr;
    return &Universe->Theories[t];
}

float assignSecret(ExpElement* E, Vars* pool) {
    UEntity* entity = nullptr;
    if (!EvalEntityParam(E, pool, 0, &entity)) return 0;
    const int32_t t = EvalWhole(E, pool, 1, -1);
    if (t == 0) {
        entity->secret = nullptr;
        return 1;
    }
    UTheory* theory = DefinedTheory(t);
    if (!theory) return Reject(E, pool, 1, "Invalid theory ID");
    entity->secret = theory;
    // The scanned points belong to the theory, not to the entity. Assigning a theory that another
    // object already carries therefore resets the progress seen through that object too.
    theory->ScannedPoints = 0;
    return 1;
}

float resetTheoryPoints(ExpElement* E, Vars* pool) {
    UEntity* entity = nullptr;
    if (!EvalEntityParam(E, pool, 0, &entity)) return 0;
    // Only the scanning progress goes back to 0; the category and its techPoints stay, so the
    // object can be scanned again from the start.
    entity->techPointsScanned = 0;
    return 1;
}

float resetSecretPoints(ExpElement* E, Vars* pool) {
    UEntity* entity = nullptr;
    if (!EvalEntityParam(E, pool, 0, &entity)) return 0;
    // The pointer is null until a secret is assigned, or after assignSecret with 0, so it is
    // tested before the points behind it are touched.
    if (!entity->secret) return Reject(E, pool, 0, "Object has no secret");
    entity->secret->ScannedPoints = 0;
    return 1;
}

// ---------------------------------------------------------------- asteroid fields

bool DefinedShipClass(int32_t c) {
    // The same rule as for theories: a class slot is in use when its ID matches its index, and
    // class 0 is not accepted.
    return Universe && c >= 1 && c < kShipClassCount && Universe->ShipClasses[c].ID == c;
}

// Comparisons with NaN are false, so a NaN component fails this test without a check of its own.
bool NonNegative(const ScriptVector& v) { return v.x >= 0 && v.y >= 0 && v.z >= 0; }

float genAsteroidField(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    UAsteroidGenerator g;
    g.Count = EvalWhole(E, pool, 0);
    const ScriptVector centre = __EVALVEC(E, pool, 1);
    const ScriptVector radii = __EVALVEC(E, pool, 4);
    g.MinClass = EvalWhole(E, pool, 7);
    g.MaxClass = EvalWhole(E, pool, 8);
    g.ClassExponent = (*E)[9]->Evaluate(pool, true);
    g.Spacing = (*E)[10]->Evaluate(pool, true);
    g.NumSpheres = 0;
    // A field the generator cannot make sensibly is refused before a ship
    // is made: classes out of order or undefined, negative or NaN sizes.
    const bool valid = g.Count <= kMaxAsteroids && DefinedShipClass(g.MinClass) && DefinedShipClass(g.MaxClass) &&
                       g.MinClass <= g.MaxClass && NonNegative(radii) && g.Spacing >= 0 &&
                       std::isfinite(g.ClassExponent);
    // The index -1 rejects the call as a whole, since the fault may lie in a combination of
    // arguments such as the two classes.
    if (!valid) return Reject(E, pool, -1, "Invalid asteroid field");
    // This comes after the validity test, so a count of 0 or less succeeds without making anything
    // only when the other values are valid; a bad class is still reported.
    if (g.Count <= 0) return 1;
    g.Center = {centre.x, centre.y, centre.z};
    g.HalfSize = {radii.x, radii.y, radii.z};
    return g.Generate(nullptr, scene, 1, nullptr, "Ast.") ? 1.0f : 0.0f;
}

// Each row gives the script name, the argument count and the function. MissionObjective appears
// twice and is told apart by its count: one argument reads the state, two set it. A vector uses
// three slots, so genAsteroidField has 1 + 3 + 3 + 4 = 11. A count must cover the highest index
// its function evaluates.
const BuiltinBinding kMissionBuiltins[] = {
    {"setArea", 3, setArea},
    {"setAreaAbs", 5, setAreaAbs},
    {"clearArea", 1, clearArea},
    {"area", 1, area},
    {"inArea", 2, inArea},
    {"setWinner", 1, setWinner},
    {"quitMission", 0, quitMission},
    {"SetObjectivePrimary", 2, SetObjectivePrimary},
    {"MissionObjective", 1, MissionObjectiveGet},
    {"MissionObjective", 2, MissionObjectiveSet},
    {"enableGUIEvents", 1, enableGUIEvents},
    {"setTemporary", 2, setTemporary},
    {"distance", 2, distance},
    {"range", 2, range},
    {"setTechCat", 3, setTechCat},
    {"assignSecret", 2, assignSecret},
    {"resetTheoryPoints", 1, resetTheoryPoints},
    {"resetSecretPoints", 1, resetSecretPoints},
    {"genAsteroidField", 11, genAsteroidField},
};

}  // namespace

bool RegisterMissionBuiltins() { return BindBuiltins(kMissionBuiltins); }
