// Starting scripts by name from other scripts: a race's tactics (the state
// machine that leads an AI race's units), a ship's order given by script,
// and the test of a ship's current order. Parameters travel in a pool made
// for one call: the caller's parameter expression assigns variables of
// pool letter E, and the started script reads them from its event pool.
#include <string>

#include "builtins/ai/aicommon.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/scriptregistry.h"
#include "script/vars.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"

namespace {

float SetRaceTactics(ExpElement* E, Vars* pool) {
    if (!tScene) return 0;
    int32_t race = 0;
    if (!EvalRaceParam(E, pool, 0, &race)) return 0;
    TAIRace* ai = SceneAIRace(race);
    if (!ai) return Reject(E, pool, 0, "Not an AI race");
    VarTree parameters;
    EvalParameters(E, pool, 2, &parameters);
    const std::string name = EvalText(E, pool, 1);
    // An unknown name is no argument error: it clears the race's tactics
    // with a trace line.
    ai->SetTactics(name.c_str(), &parameters);
    return 1;
}

float ClearRaceTactics(ExpElement* E, Vars* pool) {
    if (!RequireBattle(E, pool)) return 0;
    int32_t race = 0;
    if (!EvalRaceParam(E, pool, 0, &race)) return 0;
    TAIRace* ai = SceneAIRace(race);
    if (!ai) return Reject(E, pool, 0, "Not an AI race");
    ai->ClearTactics();
    return 1;
}

float SendCommand(ExpElement* E, Vars* pool) {
    if (!RequireBattle(E, pool)) return 0;
    TShip* ship = nullptr;
    if (!EvalShipParam(E, pool, 0, &ship)) return 0;
    VarTree parameters;
    EvalParameters(E, pool, 3, &parameters);
    const int32_t id = EvalWhole(E, pool, 2);
    const std::string name = EvalText(E, pool, 1);
    // A ship no AI unit steers takes no script order; nothing changes. An
    // unknown name clears the ship's order with a trace line.
    if (ship->AIUnit) ship->SetCommand(name.c_str(), id, &parameters);
    return 1;
}

// The ship is the current object (an order script asks about its own
// ship); the argument is the order's name.
float actcommand(ExpElement* E, Vars* pool) {
    if (!RequireBattle(E, pool)) return 0;
    TShip* ship = nullptr;
    if (!CurrentShip(E, pool, &ship)) return 0;
    const std::string name = EvalText(E, pool, 0);
    return ship->OrderRules && ScriptStricmp(ship->OrderRules->name.c_str(), name.c_str()) == 0 ? 1.0f : 0.0f;
}

const BuiltinBinding kTacticsBuiltins[] = {
    {"SetRaceTactics", 3, SetRaceTactics},
    {"ClearRaceTactics", 1, ClearRaceTactics},
    {"SendCommand", 4, SendCommand},
    {"actcommand", 1, actcommand},
};

}  // namespace

bool RegisterAITacticsBuiltins() { return BindBuiltins(kTacticsBuiltins); }
