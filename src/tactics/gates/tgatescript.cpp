// The gates' script built-ins: "openGate" (gate), "closeGate" (gate,
// delay) and "selectGate" (gate, or 0 for none) of the running battle.
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscene.h"

namespace {

TScene* RunningBattle() { return tScene && tScene->TBattle::Running ? tScene : nullptr; }

void Report(ExpElement* E, Vars* pool, int param, const char* message) {
    if (!ParamCheckSilent()) ScriptError(E, pool, param, message);
}

float Argument(ExpElement* E, Vars* pool, int i) { return (*E)[i]->Evaluate(pool, true); }

// The gate a value of argument i names; null (with the script error) when
// it names none.
TGate* GateOf(ExpElement* E, Vars* pool, int i, float value) {
    Vars* object = Vars::FromID(value);
    TGate* gate = object ? object->AsTGate() : nullptr;
    if (!gate) Report(E, pool, i, "Not a gate");
    return gate;
}

TGate* GateArgument(ExpElement* E, Vars* pool, int i) { return GateOf(E, pool, i, Argument(E, pool, i)); }

float B_openGate(ExpElement* E, Vars* pool) {
    TGate* gate = GateArgument(E, pool, 0);
    if (!gate) return 0;
    gate->Open();
    return 1;
}

float B_closeGate(ExpElement* E, Vars* pool) {
    TGate* gate = GateArgument(E, pool, 0);
    if (!gate) return 0;
    gate->CloseAfter(Argument(E, pool, 1));
    return 1;
}

float B_selectGate(ExpElement* E, Vars* pool) {
    TScene* battle = RunningBattle();
    if (!battle) {
        Report(E, pool, -1, "No battle");
        return 0;
    }
    const float value = Argument(E, pool, 0);
    if (value == 0) {
        battle->SelectedGate = nullptr;
        return 1;
    }
    TGate* gate = GateOf(E, pool, 0, value);
    if (!gate) return 0;
    battle->SelectedGate = gate;
    return 1;
}

}  // namespace

bool RegisterGateBuiltins() {
    bool ok = BindBuiltin("openGate", 1, B_openGate);
    ok &= BindBuiltin("closeGate", 2, B_closeGate);
    ok &= BindBuiltin("selectGate", 1, B_selectGate);
    return ok;
}
