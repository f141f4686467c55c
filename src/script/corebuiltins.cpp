// The core built-ins: developer switches, assignment by call, events, state
// machine control, control flow, maths, random numbers, variables of other
// objects, timers, and the delay and when rewrites. Registered first, in
// this order, which is also their overload order.
#include <cmath>
#include <cstdio>

#include "basic/core/error.h"
#include "basic/maths/angles.h"
#include "script/builtinparams.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scripthost.h"

namespace {

// An argument tree for an event: parameter i evaluated with the tree as E.
void FillTree(VarTree& tree, ExpElement* E, Vars* pool, int i) {
    // The pool letter E has to point at the tree before the parameter is evaluated, because an
    // argument expression writes its values through E. Nothing is returned: the filled tree is the
    // result.
    tree.PushPool('E');
    (*E)[i]->Evaluate(pool, true);
    // Pairs with the push above. Without it, later uses of E would still reach this tree, which is
    // often a local of the caller.
    tree.PopPool('E');
}

// Reports a bad call unless parameter checks are silenced, and returns false either way. Callers
// therefore have to leave by themselves, often as "return ParamFailed(...), 0.0f". A param of -1
// stands for the call as a whole rather than one of its parameters.
bool ParamFailed(ExpElement* E, Vars* pool, int param, const char* message) {
    if (!ParamCheckSilent()) ScriptError(E, pool, param, message);
    return false;
}

// A null pool is accepted and reported like a pool without a ruleset. The caller gets null in both
// cases and must stop there.
cRuleSet* PoolRuleSet(ExpElement* E, Vars* pool) {
    cRuleSet* rs = pool ? pool->GetRuleSet() : nullptr;
    if (!rs) ParamFailed(E, pool, -1, "Pool not assigned to ruleset");
    return rs;
}

// Works like PoolRuleSet, but for calls that make sense only inside a state machine's pool.
cRuleSetMachine* PoolMachine(ExpElement* E, Vars* pool) {
    cRuleSetMachine* m = pool ? pool->AsMachine() : nullptr;
    if (!m) ParamFailed(E, pool, -1, "Not a machine");
    return m;
}

// The state is looked up by the text of parameter 0, not by its value, so scripts name a state
// without quoting or computing it. The machine must not be null; an unknown name is reported
// against parameter 0 and gives null.
cRuleSetState* NamedState(ExpElement* E, Vars* pool, cRuleSetMachine* m) {
    std::string name = ParamAsWritten(E, 0);
    cRuleSetState* s = m->FindState(name.c_str());
    if (!s) ParamFailed(E, pool, 0, "Machine state not defined");
    return s;
}

// ---------------------------------------------------------------- switches

float B_msgbox(ExpElement* E, Vars*) {
    std::string text = ParamAsWritten(E, 0);
    ScriptHost& host = GetScriptHost();
    if (host.NoBoxes()) {
        // Headless and dedicated: a modal box would stop every session.
        LogPrint("Script message: %s", text.c_str());
        ScriptPrint("Script message: %s", text.c_str());
    } else {
        host.MessageBox("Script message", text.c_str());
    }
    return 1;
}
float B_EnableLog(ExpElement* E, Vars* pool) {
    // Any nonzero value switches the log on, negative ones included.
    LogEnable(ParamValue(E, pool, 0) != 0.0f);
    return 1;
}
float B_debugOn(ExpElement*, Vars*) {
    // The switch is a counter, not a flag, so calls nest: after two debugOff calls it takes two
    // debugOn calls to bring the counter back to where it was. On counts down and off counts up.
    --DebugCounter;
    return 1;
}
float B_debugOff(ExpElement*, Vars*) {
    ++DebugCounter;
    return 1;
}
float B_traceOn(ExpElement*, Vars*) {
    // Unlike the debug switch this is a plain flag, so one traceOff undoes any number of traceOn
    // calls.
    TraceFlag = true;
    return 1;
}
float B_traceOff(ExpElement*, Vars*) {
    TraceFlag = false;
    return 1;
}
float B_paramCheckOn(ExpElement*, Vars*) {
    // Counts the same way as debugOn and debugOff. The counter sits in PoolTable, so a change made
    // by one script holds for the others as well.
    --PoolTable.paramCheck;
    return 1;
}
float B_paramCheckOff(ExpElement*, Vars*) {
    ++PoolTable.paramCheck;
    return 1;
}
float B_assert(ExpElement* E, Vars* pool) {
    // The condition is evaluated even when checks are silenced, so its side effects do not depend
    // on that switch. Silencing removes just the report; a failed assertion still returns 0.
    if (ParamValue(E, pool, 0) != 0.0f) return 1;
    if (!ParamCheckSilent()) ScriptAssertError(E, pool);
    return 0;
}

float B_set(ExpElement* E, Vars* pool) {
    // The value is evaluated first and returned on every path, even when nothing can be stored.
    // That lets an assignment be used inside a larger expression.
    float v = ParamValue(E, pool, 1);
    ExpElement* var = (*E)[0];
    // The target must be a variable element, since its text is the name to store under. Any other
    // expression has no name to assign to.
    if (var->type != EXPELEMENT_VARIABLE) {
        ParamFailed(E, pool, 0, "Not a variable");
        return v;
    }
    std::string val = FormatScriptValue(v);
    ScriptTrace("set %s:%s := %s", pool ? pool->GetName() : "???", var->text.c_str(), val.c_str());
    // A nonzero poolSlot means the script wrote the variable with a pool prefix, so the value goes
    // to whichever pool fills that slot now. Zero means the caller's own pool; if there is none,
    // the value is dropped without a message.
    if (var->poolSlot) {
        Vars* p = PoolTable.slots[var->poolSlot];
        if (!p)
            ScriptPrint("Pool not present by %s", var->text.c_str());
        else
            p->SetVar(var->text.c_str(), v);
    } else if (pool) {
        pool->SetVar(var->text.c_str(), v);
    }
    return v;
}

// ---------------------------------------------------------------- events

float B_tEvent(ExpElement* E, Vars* pool) {
    ScriptBattle* battle = GetScriptBattle();
    // Having no running battle is a normal situation and gives 0 silently. The checks that follow
    // are script errors and are reported.
    if (!battle || !battle->Running()) return 0;
    if (!pool || !pool->AsTShip()) return ParamFailed(E, pool, -1, "Not a ship"), 0.0f;
    int race = battle->ShipRace(pool);
    if (race < 0) return ParamFailed(E, pool, -1, "Ship has no race"), 0.0f;
    if (!battle->HasRaceAI(race)) return ParamFailed(E, pool, -1, "Ship has no AI race"), 0.0f;
    // Read before the command can be cleared below, so the event still carries the id of the
    // command it reports on.
    float commandId = pool->GetVarOrZero("commandid");
    std::string name = ParamAsWritten(E, 0);
    // These two event names, compared without regard to case, end the ship's current command. It
    // is cleared before the event fires, so a command given by the event's rules is not wiped
    // afterwards.
    if (ScriptStricmp(name.c_str(), "Accomplished") == 0 || ScriptStricmp(name.c_str(), "Failed") == 0)
        battle->ClearShipCommand(pool);
    VarTree tree;
    FillTree(tree, E, pool, 1);
    // Set after FillTree, so the ship's own command id replaces a commandid passed by the script.
    // An id of 0 counts as no command and leaves the script's value alone.
    if (commandId != 0.0f) tree.SetVar("commandid", commandId);
    tree.SetVar("ship", Vars::IdOrZero(pool));
    cRuleSet* rules = battle->RaceRules(race);
    if (!rules) return 0;
    Vars* rp = rules->pool;
    // The race's rules expect their own pool under its letter. It is pushed just for the duration
    // of the event and popped after it, under the same condition, so that the caller's view of
    // that letter comes back.
    bool pushed = rp && rp->PoolLetter();
    if (pushed) rp->PushPool(rp->PoolLetter());
    float r = cRuleSet::FireEvent(rules, &tree, name.c_str());
    if (pushed) rp->PopPool(rp->PoolLetter());
    return r;
}

float B_mEvent(ExpElement* E, Vars* pool) {
    // Unlike the other event calls, the tree stays pushed as E until the event has run, not just
    // while the argument is evaluated. The argument is evaluated even when no mission rules are
    // active; the result is then 0.
    std::string name = ParamAsWritten(E, 0);
    VarTree tree;
    tree.PushPool('E');
    (*E)[1]->Evaluate(pool, true);
    float r = ActiveMissionRules ? cRuleSet::FireEvent(ActiveMissionRules, &tree, name.c_str()) : 0.0f;
    tree.PopPool('E');
    return r;
}

float B_EventEx(ExpElement* E, Vars* pool) {
    // A caller that is not a ship sends the event with a null ship instead of failing. The return
    // value is 1 whatever the rules answer, so scripts cannot read a result here.
    std::string name = ParamAsWritten(E, 0);
    VarTree tree;
    FillTree(tree, E, pool, 1);
    FireRaceEvent(pool && pool->AsTShip() ? pool : nullptr, &tree, name.c_str(), -1);
    return 1;
}

// Shared body of the event calls within a ruleset tree. With which at 0 the event goes to the
// caller's ruleset, at 1 to its parent, at 2 to the root. The arguments are evaluated before the
// ruleset is looked up, so their side effects happen even if the call then fails.
float LocalEventOn(ExpElement* E, Vars* pool, int which, bool withArgs) {
    std::string name = ParamAsWritten(E, 0);
    VarTree tree;
    if (withArgs) FillTree(tree, E, pool, 1);
    cRuleSet* rs = PoolRuleSet(E, pool);
    if (!rs) return 0;
    if (which == 1) {
        // A ruleset at the top has nowhere to send a parent event, which is reported. A root event
        // has no such case, because Root is asked of the ruleset itself.
        if (!rs->parent) return ParamFailed(E, pool, -1, "Ruleset has no parent"), 0.0f;
        rs = rs->parent;
    } else if (which == 2) {
        rs = rs->Root();
    }
    return cRuleSet::FireEvent(rs, &tree, name.c_str());
}
float B_localEvent2(ExpElement* E, Vars* pool) { return LocalEventOn(E, pool, 0, true); }
float B_localEvent1(ExpElement* E, Vars* pool) { return LocalEventOn(E, pool, 0, false); }
float B_pEvent(ExpElement* E, Vars* pool) { return LocalEventOn(E, pool, 1, true); }
float B_rootEvent(ExpElement* E, Vars* pool) { return LocalEventOn(E, pool, 2, true); }

float B_return(ExpElement* E, Vars* pool) {
    // Stores the answer of the event now being handled; it does not stop the rule, so actions
    // after it still run. The call itself yields 1, not the stored value.
    float v = ParamValue(E, pool, 0);
    if (EventResultStack.empty()) return 1;
    EventResult& slot = EventResultStack.back();
    // A second return within one event replaces the first. The trace shows the value that is about
    // to be lost.
    if (slot.hasValue) ScriptTrace("WARNING! Overriding return value %G", static_cast<double>(slot.value));
    slot.hasValue = true;
    slot.value = v;
    return 1;
}

// ---------------------------------------------------------------- machines

float B_getMachine(ExpElement* E, Vars* pool) {
    cRuleSet* rs = PoolRuleSet(E, pool);
    if (!rs) return 0;
    // The name is an evaluated string here, so a script can compute it, unlike the state names
    // below. An unknown machine gives id 0, which a script can test.
    std::string name = (*E)[0]->EvalString(pool);
    return Vars::IdOrZero(rs->FindMachine(name.c_str()));
}

float B_ChangeState(ExpElement* E, Vars* pool) {
    cRuleSetMachine* m = PoolMachine(E, pool);
    if (!m) return 0;
    cRuleSetState* s = NamedState(E, pool, m);
    if (!s) return 0;
    // The arguments are evaluated while the machine is still in its old state, so they can use
    // values from there. The tree stays owned by this function and is deleted once SetState has
    // returned.
    VarTree* tree = new VarTree();
    FillTree(*tree, E, pool, 1);
    m->SetState(s, tree);
    delete tree;
    return 1;
}

float B_LeaveState(ExpElement* E, Vars* pool) {
    cRuleSetMachine* m = PoolMachine(E, pool);
    if (!m) return 0;
    // A null state means the machine is in no state at all. From then on isinstate gives 0 for
    // every state name until ChangeState is called.
    m->SetState(nullptr, nullptr);
    return 1;
}

float B_isinstate(ExpElement* E, Vars* pool) {
    cRuleSetMachine* m = PoolMachine(E, pool);
    if (!m) return 0;
    cRuleSetState* s = NamedState(E, pool, m);
    if (!s) return 0;
    // States are compared by address, which works because NamedState returns the machine's own
    // object. A null current never matches, since s has been checked above.
    return m->current == s ? 1.0f : 0.0f;
}

float B_ChangeTick(ExpElement* E, Vars* pool) {
    cRuleSetMachine* m = PoolMachine(E, pool);
    if (!m) return 0;
    float t = ParamValue(E, pool, 0);
    // An unchanged period is left alone, so a rule may call this on each tick without pushing the
    // next tick back. Without a current state there is nothing to change, and the call still
    // returns 1.
    if (m->current && m->current->period != t) {
        m->current->period = t;
        // The first wait is spread between about 0.7 and 1.3 periods, so machines changed at the
        // same moment do not tick in step. With t = 10 and a draw of 16384 it is 10 * (0.7 + 0.3)
        // = 10. A period of zero or less puts the next tick out of reach.
        m->timeToTick =
            t > 0 ? t * (0.7f + 0.59999996f * static_cast<float>(ScriptRand()) / 32768.0f) : kScriptMaxFloat;
    }
    return 1;
}

// ---------------------------------------------------------------- control flow

float B_choose(ExpElement* E, Vars* pool) {
    // Parameters come in pairs of weight and branch: 0 and 1 form the first pair, 2 and 3 the
    // second. An odd one left at the end is ignored by the division.
    int n = E->ParamCount() / 2;
    std::vector<float> w(static_cast<size_t>(n));
    float sum = 0;
    // Each weight is evaluated once and kept, because the draw below needs both the sum and the
    // single weights. Evaluating them again could give other numbers if they are random.
    for (int i = 0; i < n; ++i) sum += (w[static_cast<size_t>(i)] = ParamValue(E, pool, 2 * i));
    ScriptTrace("Choose %d branches sum=%.3f", n, static_cast<double>(sum));
    for (int i = 0; i < n; ++i) ScriptTrace("\t%d - %.3f", i, static_cast<double>(w[static_cast<size_t>(i)]));
    // With no pairs, or weights that add up to zero, there is nothing to draw from. Leaving here
    // also keeps the loop below from reading an empty vector.
    if (sum == 0.0f || n == 0) {
        ScriptPrint("ERROR : Choose - no possible branches!");
        return 0;
    }
    float r = static_cast<float>(ScriptRand()) * sum / 32767.0f;
    ScriptTrace("\tchoose - %.3f", static_cast<double>(r));
    int i = 0;
    // Walks through the weights, taking each one it passes off r. With weights 1 and 3 and r =
    // 2.5, the first is passed, r becomes 1.5, and branch 1 is taken; r = 1 would stay at branch
    // 0. The test on i + 1 keeps rounding errors from running past the last branch.
    while (r > w[static_cast<size_t>(i)] && i + 1 < n) {
        r -= w[static_cast<size_t>(i)];
        ++i;
    }
    ScriptTrace("\tbranch %d", i);
    // Just the chosen branch is evaluated, so the actions in the others do not happen.
    return ParamValue(E, pool, 2 * i + 1);
}

float B_choosefirst(ExpElement* E, Vars* pool) {
    // Takes the same pairs as choose, but reads the first of each as a condition. They are tested
    // in order and testing stops at the first nonzero one, so later conditions are not evaluated
    // and their order is a priority.
    int n = E->ParamCount() / 2;
    for (int i = 0; i < n; ++i)
        if (ParamValue(E, pool, 2 * i) != 0.0f) return ParamValue(E, pool, 2 * i + 1);
    ScriptTrace("Choosefisrt - all branches failed!");
    return 0;
}

// Branches are often actions, so only the one selected by the condition is evaluated. Fetching all
// three values beforehand would run both.
float B_if3(ExpElement* E, Vars* pool) { return ParamValue(E, pool, 0) != 0.0f ? ParamValue(E, pool, 1) : ParamValue(E, pool, 2); }
// Without an else branch a false condition gives 0, the same value a true branch may return.
float B_if2(ExpElement* E, Vars* pool) { return ParamValue(E, pool, 0) != 0.0f ? ParamValue(E, pool, 1) : 0.0f; }

// Rounds are counted across nested while calls, so loops inside loops
// cannot multiply the limit.
int g_whileNesting = 0;
// Reset when an outermost while starts, so one script's long loop does not use up the rounds of
// the next.
uint32_t g_whileRounds = 0;

float B_while(ExpElement* E, Vars* pool) {
    if (g_whileNesting++ == 0) g_whileRounds = 0;
    // The limit is tested before the condition, so once it is reached the condition is not
    // evaluated again.
    while (g_whileRounds < ScriptWhileLimit && ParamValue(E, pool, 0) != 0.0f) {
        ParamValue(E, pool, 1);
        // Equality makes the report appear once. An inner loop that uses up the last round reports
        // it; the loops around it then find the count at the limit and end quietly.
        if (++g_whileRounds == ScriptWhileLimit) {
            char msg[120];
            std::snprintf(msg, sizeof msg, "while: loop stopped after %u rounds", g_whileRounds);
            ScriptPrint("%s", msg);
            if (!ParamCheckSilent()) ScriptError(E, pool, -1, msg);
        }
    }
    // Must balance the increment at the top. If the nesting stayed above zero, the round count
    // would not be reset for the next outermost loop.
    --g_whileNesting;
    return 1;
}

// ---------------------------------------------------------------- maths

float B_not(ExpElement* E, Vars* pool) { return ParamValue(E, pool, 0) == 0.0f ? 1.0f : 0.0f; }
float B_max(ExpElement* E, Vars* pool) {
    // Both values are read into locals first, so each parameter is evaluated once. Using the calls
    // directly in the comparison would run the winner's side effects twice.
    float a = ParamValue(E, pool, 0), b = ParamValue(E, pool, 1);
    return a > b ? a : b;
}
float B_min(ExpElement* E, Vars* pool) {
    float a = ParamValue(E, pool, 0), b = ParamValue(E, pool, 1);
    return a < b ? a : b;
}
float B_ceil(ExpElement* E, Vars* pool) { return static_cast<float>(std::ceil(static_cast<double>(ParamValue(E, pool, 0)))); }
float B_floor(ExpElement* E, Vars* pool) {
    return static_cast<float>(std::floor(static_cast<double>(ParamValue(E, pool, 0))));
}
float B_round(ExpElement* E, Vars* pool) {
    double x = ParamValue(E, pool, 0);
    // Halves go away from zero: 2.5 becomes trunc(3.0) = 3 and -2.5 becomes trunc(-3.0) = -3.
    // Adding 0.5 on both sides would turn -2.5 into -2.
    return static_cast<float>(x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5));
}
float B_sin(ExpElement* E, Vars* pool) { return static_cast<float>(std::sin(static_cast<double>(ParamValue(E, pool, 0)))); }
float B_cos(ExpElement* E, Vars* pool) { return static_cast<float>(std::cos(static_cast<double>(ParamValue(E, pool, 0)))); }
float B_exp(ExpElement* E, Vars* pool) { return static_cast<float>(std::exp(static_cast<double>(ParamValue(E, pool, 0)))); }
float B_log(ExpElement* E, Vars* pool) { return static_cast<float>(std::log(static_cast<double>(ParamValue(E, pool, 0)))); }
float B_sqrt(ExpElement* E, Vars* pool) {
    return static_cast<float>(std::sqrt(static_cast<double>(ParamValue(E, pool, 0))));
}
float B_pow(ExpElement* E, Vars* pool) {
    double a = ParamValue(E, pool, 0), b = ParamValue(E, pool, 1);
    return static_cast<float>(std::pow(a, b));
}
// Sine and cosine take radians, so scripts holding degrees go through this pair. kPi gives 180
// here, and deg2rad turns 180 back into kPi.
float B_rad2deg(ExpElement* E, Vars* pool) { return ParamValue(E, pool, 0) / kPi * 180.0f; }
float B_deg2rad(ExpElement* E, Vars* pool) { return ParamValue(E, pool, 0) * kPi / 180.0f; }
// Divides by 32767, so a draw of 32767 gives exactly 1. The two-parameter form divides by 32768,
// and the same draw stays just short of its upper bound.
float B_rnd0(ExpElement*, Vars*) { return static_cast<float>(ScriptRand() / 32767.0); }
float B_rnd2(ExpElement* E, Vars* pool) {
    // The upper bound is evaluated before the lower one; swapping the lines would change the order
    // of draws for bounds that are random themselves. For rnd(10, 20), a draw of 16384 gives 10 +
    // 16384 * 10 / 32768 = 15.
    float high = ParamValue(E, pool, 1);
    float low = ParamValue(E, pool, 0);
    return low + static_cast<float>(ScriptRand()) * (high - low) / 32768.0f;
}

// ---------------------------------------------------------------- rules, variables

float B_enable(ExpElement* E, Vars* pool) {
    std::string name = (*E)[0]->EvalString(pool);
    // A caller without a ruleset is passed over silently, and the call still returns 1.
    if (pool && pool->GetRuleSet()) pool->GetRuleSet()->EnableRules(name.c_str());
    return 1;
}
float B_disable(ExpElement* E, Vars* pool) {
    std::string name = (*E)[0]->EvalString(pool);
    if (pool && pool->GetRuleSet()) pool->GetRuleSet()->DisableRules(name.c_str());
    return 1;
}

float B_getval(ExpElement* E, Vars* pool) {
    // Objects travel through scripts as numeric ids, such as those returned by getMachine. The id
    // is resolved anew on each call, and one that finds nothing gives a message and 0.
    Vars* obj = Vars::FromID(ParamValue(E, pool, 0));
    if (!obj) {
        ScriptPrint("ERROR : No pool!");
        return 0;
    }
    std::string name = (*E)[1]->EvalString(pool);
    return obj->GetVarOrZero(name.c_str());
}

float B_setval(ExpElement* E, Vars* pool) {
    Vars* obj = Vars::FromID(ParamValue(E, pool, 0));
    // Evaluated before the object is checked, so the value's side effects and the returned value
    // are the same whether or not the object exists. This matches set.
    float v = ParamValue(E, pool, 2);
    if (!obj) {
        ScriptPrint("ERROR : No pool!");
        return v;
    }
    // The name is taken as written here, while getval evaluates its name parameter as a string.
    std::string name = ParamAsWritten(E, 1);
    std::string val = FormatScriptValue(v);
    ScriptTrace("set %s:%s := %s", obj->GetName(), name.c_str(), val.c_str());
    obj->SetVar(name.c_str(), v);
    return v;
}

// ---------------------------------------------------------------- timers

float StartTimerIn(Vars* target, ExpElement* E, Vars* pool) {
    // The arguments are evaluated now, in the caller's pool, and kept with the timer, so the later
    // event sees the values from the time of the call. The tree goes to the timer and the timer to
    // the target; neither is deleted here.
    VarTree* tree = new VarTree();
    FillTree(*tree, E, pool, 2);
    float time = ParamValue(E, pool, 1);
    ScriptTimer* t = new ScriptTimer();
    t->name = ParamAsWritten(E, 0);
    t->timeLeft = time;
    t->arguments = tree;
    target->AddTimer(t);
    return 1;
}

float B_Timer(ExpElement* E, Vars* pool) {
    if (!pool) return 0;
    return StartTimerIn(pool, E, pool);
}

float B_clearTimer(ExpElement* E, Vars* pool) {
    if (!pool) return 0;
    ExpElement* p = (*E)[0];
    // Only a literal 0 clears all timers. An expression that merely works out to 0 is still taken
    // as a name, because the parameter is not evaluated.
    bool all = p->type == EXPELEMENT_CONSTANT && p->number == 0.0f;
    std::string name = all ? std::string() : ParamAsWritten(E, 0);
    return pool->ClearTimersNamed(all ? nullptr : name.c_str()) ? 1.0f : 0.0f;
}

float B_StartTimer(ExpElement* E, Vars* pool) {
    ScriptBattle* battle = GetScriptBattle();
    // The timer lives in the mission's pool instead of the caller's, so it needs a running battle
    // and active mission rules. The arguments still come from the caller's pool.
    if (!battle || !battle->Running() || !ActiveMissionRules || !ActiveMissionRules->pool) return 0;
    return StartTimerIn(ActiveMissionRules->pool, E, pool);
}

// ---------------------------------------------------------------- delay, when

ExpElement* NewLike(ExpElement* E, int32_t type) {
    // Elements made by a rewrite take source and line from the call they replace, so errors in
    // them point at the script text the user wrote.
    ExpElement* e = new ExpElement();
    e->source = E->source;
    e->line = E->line;
    e->type = type;
    e->precedence = E->precedence;
    return e;
}

ExpElement* NameVariable(ExpElement* E, const std::string& name) {
    ExpElement* v = NewLike(E, EXPELEMENT_VARIABLE);
    v->text = name;
    return v;
}

ExpElement* NumberConstant(ExpElement* E, float value) {
    ExpElement* c = NewLike(E, EXPELEMENT_CONSTANT);
    c->number = value;
    return c;
}

bool IsLiteralZero(ExpElement* p) { return p->type == EXPELEMENT_CONSTANT && p->number == 0.0f; }

void DestroyAll(std::vector<ExpElement*>& list) {
    // Entries may be null: a rewrite clears the slot of a parameter it has taken elsewhere, so
    // that it is not destroyed twice.
    for (ExpElement* e : list)
        if (e) e->Destroy();
    list.clear();
}

// Rewrites delay(name, time, action, arguments) while the script is being prepared. The action
// becomes a rule for a generated event, and the call itself becomes a timer for that event.
// Execute is a stub, since no delay call remains after the rewrite.
class cDelay : public cFunction {
public:
    const char* Name() override { return "delay"; }
    const cSignature* Signature() override { return &sig_; }
    bool Check(ExpElement*, cRuleSet* ruleSet) override { return ruleSet != nullptr; }
    bool HasPreprocess() override { return true; }
    float Execute(ExpElement*, Vars*) override { return 0; }
    bool Preprocess(ExpElement* E, cRuleSet* rs) override {
        std::string written;
        char buf[32];
        // A literal 0 asks for a generated name. The counter belongs to the root ruleset, so
        // nested rulesets draw from one sequence; a count of 7 gives the event __delayed000007.
        if (IsLiteralZero((*E)[0])) {
            std::snprintf(buf, sizeof buf, "%06u", rs->Root()->delayCounter++);
            written = buf;
        } else {
            written = ParamAsWritten(E, 0);
        }
        std::string event = "__delayed" + written;
        // Two delays under one name would fire each other's actions. The test comes before
        // TakeParams, so a rejected call still has its parameters.
        if (rs->HasEventRules(event.c_str())) {
            ScriptPrint("ERROR : Delay %s multiply defined!", written.c_str());
            return false;
        }
        std::vector<ExpElement*> params;
        E->TakeParams(params);
        ExpElement* action = params[2];
        // From here the action is held apart from the list, so the failure path can destroy each
        // of them once.
        params[2] = nullptr;
        action->parent = nullptr;
        if (!ExprCheckTree(action, rs)) {
            action->Destroy();
            DestroyAll(params);
            return false;
        }
        // A client adds no rule and frees the action, yet the call is still rewritten below in the
        // same way on both sides.
        if (!RunningAsClient()) {
            cRule* rule = new cRule();
            rule->event = event;
            rule->action = action;
            rs->AddRule(rule);
        } else {
            action->Destroy();
        }
        // The written name has served its purpose. Parameters 1 and 3, the time and the arguments,
        // move into the new call, and the action is already placed or destroyed.
        params[0]->Destroy();
        E->MakeFunction("timer", E->precedence);
        E->AppendParam(NameVariable(E, event));
        E->AppendParam(params[1]);
        E->AppendParam(params[3]);
        return true;
    }

private:
    cSignature sig_{4, {kMaskAny, kMaskNumber, kMaskAny, kMaskAny}};
};

// Rewrites when(name, period, condition, action) into a rule that polls. Each run tests the
// condition and either performs the action or starts a timer for the same event, so polling ends
// once the condition has held. The original call turns into the local event that runs the first
// test.
class cWhen : public cFunction {
public:
    const char* Name() override { return "when"; }
    const cSignature* Signature() override { return &sig_; }
    bool Check(ExpElement*, cRuleSet* ruleSet) override { return ruleSet != nullptr; }
    bool HasPreprocess() override { return true; }
    float Execute(ExpElement*, Vars*) override { return 0; }
    bool Preprocess(ExpElement* E, cRuleSet* rs) override {
        std::string written = ParamAsWritten(E, 0);
        std::string event = "__when" + written;
        if (rs->HasEventRules(event.c_str())) {
            ScriptPrint("ERROR : When %s multiply defined!", written.c_str());
            return false;
        }
        std::vector<ExpElement*> params;
        E->TakeParams(params);
        // Rule action: if(condition, action, timer(V, period, 0)).
        ExpElement* timer = NewLike(E, EXPELEMENT_FUNCTION);
        timer->MakeFunction("timer", E->precedence);
        timer->AppendParam(NameVariable(E, event));
        timer->AppendParam(params[1]);
        timer->AppendParam(NumberConstant(E, 0));
        ExpElement* branch = NewLike(E, EXPELEMENT_FUNCTION);
        branch->MakeFunction("if", E->precedence);
        // From here branch owns the condition, the action and, through the timer, the period.
        // Destroying branch is therefore enough on the paths below, and only the name is freed
        // separately.
        branch->AppendParam(params[2]);
        branch->AppendParam(params[3]);
        branch->AppendParam(timer);
        params[0]->Destroy();
        if (!ExprCheckTree(branch, rs)) {
            branch->Destroy();
            return false;
        }
        if (!RunningAsClient()) {
            cRule* rule = new cRule();
            rule->event = event;
            rule->action = branch;
            rs->AddRule(rule);
        } else {
            branch->Destroy();
        }
        // The first test happens at once instead of after one period. The constant 0 fills the
        // argument place, as it does in the timer.
        E->MakeFunction("localEvent", E->precedence);
        E->AppendParam(NameVariable(E, event));
        E->AppendParam(NumberConstant(E, 0));
        return true;
    }

private:
    cSignature sig_{4, {kMaskAny, kMaskNumber, kMaskAny, kMaskAny}};
};

cSimpleFunction* CoreTable() {
    // Static, because the registry keeps pointers to these entries, and RegisterCoreBuiltins
    // recognises an earlier registration by the address of the first one. Names that appear twice,
    // such as if and rnd, differ in their parameters.
    static cSimpleFunction table[] = {
        {"msgbox", {kMaskText}, B_msgbox},
        {"EnableLog", {kMaskNumber}, B_EnableLog},
        {"debugOn", {}, B_debugOn},
        {"debugOff", {}, B_debugOff},
        {"traceOn", {}, B_traceOn},
        {"traceOff", {}, B_traceOff},
        {"paramCheckOn", {}, B_paramCheckOn},
        {"paramCheckOff", {}, B_paramCheckOff},
        {"assert", {kMaskAny}, B_assert},
        {"set", {kMaskText, kMaskAny}, B_set},
        {"tEvent", {kMaskName, kMaskAny}, B_tEvent},
        {"mEvent", {kMaskName, kMaskAny}, B_mEvent},
        {"EventEx", {kMaskName, kMaskAny}, B_EventEx},
        {"localEvent", {kMaskName, kMaskAny}, B_localEvent2},
        {"localEvent", {kMaskName}, B_localEvent1},
        {"pEvent", {kMaskName, kMaskAny}, B_pEvent},
        {"rootEvent", {kMaskName, kMaskAny}, B_rootEvent},
        {"return", {kMaskNumber}, B_return},
        {"getMachine", {kMaskText}, B_getMachine},
        {"ChangeState", {kMaskName, kMaskAny}, B_ChangeState},
        {"LeaveState", {}, B_LeaveState},
        {"isinstate", {kMaskName}, B_isinstate},
        {"ChangeTick", {kMaskNumber}, B_ChangeTick},
        {"choose", -2, B_choose},
        {"choosefirst", -2, B_choosefirst},
        {"if", {kMaskAny, kMaskAny, kMaskAny}, B_if3},
        {"if", {kMaskAny, kMaskAny}, B_if2},
        {"while", {kMaskAny, kMaskAny}, B_while},
        {"not", {kMaskNumber}, B_not},
        {"max", {kMaskNumber, kMaskNumber}, B_max},
        {"min", {kMaskNumber, kMaskNumber}, B_min},
        {"ceil", {kMaskNumber}, B_ceil},
        {"floor", {kMaskNumber}, B_floor},
        {"round", {kMaskNumber}, B_round},
        {"sin", {kMaskNumber}, B_sin},
        {"cos", {kMaskNumber}, B_cos},
        {"exp", {kMaskNumber}, B_exp},
        {"log", {kMaskNumber}, B_log},
        {"sqrt", {kMaskNumber}, B_sqrt},
        {"pow", {kMaskNumber, kMaskNumber}, B_pow},
        {"rad2deg", {kMaskNumber}, B_rad2deg},
        {"deg2rad", {kMaskNumber}, B_deg2rad},
        {"rnd", {}, B_rnd0},
        {"rnd", {kMaskNumber, kMaskNumber}, B_rnd2},
        {"enable", {kMaskText}, B_enable},
        {"disable", {kMaskText}, B_disable},
        {"getval", {kMaskNumber, kMaskText}, B_getval},
        {"setval", {kMaskNumber, kMaskText, kMaskAny}, B_setval},
        {"Timer", {kMaskName, kMaskNumber, kMaskAny}, B_Timer},
        {"clearTimer", {kMaskAny}, B_clearTimer},
        {"StartTimer", {kMaskName, kMaskNumber, kMaskAny}, B_StartTimer},
    };
    // RegisterCoreBuiltins loops by the constant and not by the table's size. Adding a row without
    // raising the constant stops the build here.
    static_assert(sizeof(table) / sizeof(table[0]) == kCoreBuiltinCount - 2, "core table plus delay and when");
    return table;
}
}  // namespace

void RegisterCoreBuiltins() {
    cSimpleFunction* table = CoreTable();
    // A second call finds the first entry already registered and leaves, so the functions are not
    // listed twice.
    for (cFunction* f : BuiltinRegistry())
        if (f == &table[0]) return;
    static cDelay delay;
    static cWhen when;
    for (int i = 0; i < kCoreBuiltinCount - 2; ++i) RegisterBuiltin(&table[i]);
    RegisterBuiltin(&delay);
    RegisterBuiltin(&when);
}
