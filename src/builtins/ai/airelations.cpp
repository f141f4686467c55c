// Race relations, the unit switch and territories given from outside: the
// mission scripts read and change how each race's AI stands towards every
// race (one-sided; allies need both sides at 1, enemies either side at 2),
// let a race turn on whoever shoots at it, switch a ship's decision maker
// off and on, and give a ship a territory around an object or an area.
#include "builtins/ai/aicommon.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "script/expr.h"
#include "script/function.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"

namespace {

// Race argument i and its AI race, made when missing. A race the battle
// cannot give an AI (no race AI record, no battle) is "Not an AI race".
TAIRace* EvalRaceMakingAI(ExpElement* E, Vars* pool, int i, int32_t* race) {
    if (!EvalRaceParam(E, pool, i, race)) return nullptr;
    if (TScene* scene = tScene) scene->AddAIRace(*race);
    TAIRace* ai = SceneAIRace(*race);
    if (!ai) Reject(E, pool, i, "Not an AI race");
    return ai;
}

// Race argument i whose AI race must already exist.
TAIRace* EvalExistingAIRace(ExpElement* E, Vars* pool, int i) {
    int32_t race = 0;
    if (!EvalRaceParam(E, pool, i, &race)) return nullptr;
    TAIRace* ai = SceneAIRace(race);
    if (!ai) Reject(E, pool, i, "Not an AI race");
    return ai;
}

bool EvalRelation(ExpElement* E, Vars* pool, int i, int32_t lo, int32_t* out) {
    return EvalWholeInRange(E, pool, i, lo, 7, out) || Reject(E, pool, i, "Invalid relation");
}

// Ship argument 0 and its controlling unit; false (no report) without one.
bool EvalSteeredShip(ExpElement* E, Vars* pool, TAIUnit** unit) {
    TShip* ship = nullptr;
    if (!EvalShipParam(E, pool, 0, &ship)) return false;
    *unit = ControllingUnit(ship);
    return *unit != nullptr;
}

void StoreOuterTerritory(TAIUnit* unit, Vars* centre, float minR, float maxR, float intensity) {
    TAITerritory& T = unit->DecMaker->Territory;
    T.Center = centre;
    T.MinRadius = minR;
    T.MaxRadius = maxR;
    T.DecayRadius = 2 * maxR;
    T.Intensity = intensity;
    T.Command = 0;
    T.TargetValid = false;
}

float setRelation(ExpElement* E, Vars* pool) {
    int32_t a = 0, b = 0, r = 0;
    TAIRace* ai = EvalRaceMakingAI(E, pool, 0, &a);
    if (!ai || !EvalRaceParam(E, pool, 1, &b)) return 0;
    if (a == b) return Reject(E, pool, 1, "The two races are identical");
    if (!EvalRelation(E, pool, 2, 1, &r)) return 0;
    ai->SetRelation(b, r);
    return 1;
}

float getRelation(ExpElement* E, Vars* pool) {
    int32_t a = 0, b = 0;
    TAIRace* ai = EvalRaceMakingAI(E, pool, 0, &a);
    if (!ai || !EvalRaceParam(E, pool, 1, &b)) return 0;
    return a == b ? 0.0f : float(ai->Relations[b]);
}

float getUnitRelation(ExpElement* E, Vars* pool) {
    int32_t race = 0;
    TAIRace* ai = EvalRaceMakingAI(E, pool, 0, &race);
    TShip* ship = nullptr;
    if (!ai || !EvalShipParam(E, pool, 1, &ship)) return 0;
    TAIUnit* unit = RaceUnitFor(ai, ship);
    return unit ? float(unit->Stance) : 0.0f;
}

float setRelationAll(ExpElement* E, Vars* pool) {
    TAIRace* ai = EvalExistingAIRace(E, pool, 0);
    int32_t r = 0;
    if (!ai || !EvalRelation(E, pool, 1, 0, &r)) return 0;
    for (int i = 0; i < TAIRace::kRaces; ++i)
        if (i != ai->RaceIndex) ai->SetRelation(i, r);
    return 1;
}

float enableAutoEnemy(ExpElement* E, Vars* pool) {
    TAIRace* ai = EvalExistingAIRace(E, pool, 0);
    if (!ai) return 0;
    ai->AutoEnemy = EvalFlag(E, pool, 1);
    return 1;
}

float enableUnit(ExpElement* E, Vars* pool) {
    TAIUnit* unit = nullptr;
    if (!EvalSteeredShip(E, pool, &unit)) return 0;
    unit->DecMaker->Enabled = EvalFlag(E, pool, 1);
    return 1;
}

float setTerritory(ExpElement* E, Vars* pool) {
    TAIUnit* unit = nullptr;
    if (!EvalSteeredShip(E, pool, &unit)) return 0;
    Vars* object = EvalObject(E, pool, 1);
    if (!object) {
        unit->DecMaker->Territory.Center = nullptr;
        return 1;
    }
    Vars* centre = object->AsTacticalObject();
    if (!centre) return Reject(E, pool, 1, "Not a scene object");
    const float minR = (*E)[2]->Evaluate(pool, true), maxR = (*E)[3]->Evaluate(pool, true);
    StoreOuterTerritory(unit, centre, minR, maxR, EvalPercent(E, pool, 4));
    return 1;
}

float setTerrArea(ExpElement* E, Vars* pool) {
    TAIUnit* unit = nullptr;
    TArea* area = nullptr;
    if (!EvalSteeredShip(E, pool, &unit) || !EvalAreaParam(E, pool, 1, &area)) return 0;
    StoreOuterTerritory(unit, area, 0, area->Radius, EvalPercent(E, pool, 2));
    return 1;
}

const BuiltinBinding kRelationBuiltins[] = {
    {"setRelation", 3, setRelation},
    {"getRelation", 2, getRelation},
    {"getUnitRelation", 2, getUnitRelation},
    {"setRelationAll", 2, setRelationAll},
    {"enableAutoEnemy", 2, enableAutoEnemy},
    {"enableUnit", 2, enableUnit},
    {"setTerritory", 5, setTerritory},
    {"setTerrArea", 3, setTerrArea},
};

}  // namespace

bool RegisterAIRelationBuiltins() { return BindBuiltins(kRelationBuiltins); }
