// Rules, rule sets, state machines, raising events, ticking, instancing, the
// rule-set text and the rule-set state block.
#include "script/ruleset.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "basic/core/error.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/scripthost.h"

// Runs rules in answer to events and ticks, and builds, copies, saves and restores the sets that
// hold them. FireEvent passes an event to the current states of a set's machines, then
// RunEventRules runs the enabled rules filed under that name, and cRule::Run evaluates their
// trees. TickMachines drives the machines, whose states own nested rule sets, so the same paths
// recurse. A set and its pool point at each other, and Attach and Detach keep both links in step.
// The stacks here are shared by nested events, so pushes and pops have to balance.
std::vector<EventResult> EventResultStack;
std::vector<cRule*> RuleCallStack;
// Sets taken out of use but not yet deleted, because one of their rules may still be running.
// DeleteRetiredRuleSets frees them.
std::vector<cRuleSet*> RetiredRuleSets;
cRuleSet* ActiveMissionRules = nullptr;

namespace {
// Set from outside and not deleted here. While it is null, FireRaceEvent reaches the mission rules
// and nothing else.
ScriptBattle* g_battle = nullptr;
constexpr int kMaxMachineNesting = 32;
}  // namespace

void SetScriptBattle(ScriptBattle* battle) { g_battle = battle; }
ScriptBattle* GetScriptBattle() { return g_battle; }

bool RunningAsClient() { return GetScriptHost().RunningAsClient(); }

void DeleteRuleSetList(std::vector<cRuleSet*>& list) {
    std::vector<cRuleSet*> doomed;
    // The list is emptied before the first deletion, so code run by a deletion can add to it
    // without upsetting this loop. DeleteRetiredRuleSets repeats until no such additions are left.
    doomed.swap(list);
    for (cRuleSet* s : doomed) cRuleSet::Delete(s);
}

void DeleteRetiredRuleSets() {
    while (!RetiredRuleSets.empty()) DeleteRuleSetList(RetiredRuleSets);
}

// ================================================================ rules

cRule::~cRule() {
    if (templ) return;  // an instance shares its template's trees
    if (condition) condition->Destroy();
    if (action) action->Destroy();
    if (elseTree) elseTree->Destroy();
}

float cRule::Run(Vars* pool) {
    RuleCallStack.push_back(this);
    // A rule without a condition takes its action. The result is the value of the tree that ran,
    // or 0 when that tree is absent.
    bool takeAction = true;
    if (condition) {
        ScriptTrace("---------- CONDITION ----------");
        float c = condition->Evaluate(pool, true);
        takeAction = c != 0.0f;  // NaN counts as true
    }
    float v = 0;
    if (takeAction) {
        ScriptTrace("---------- ACTION ----------");
        if (action) v = action->Evaluate(pool, true);
    } else {
        ScriptTrace("---------- ELSE ----------");
        if (elseTree) v = elseTree->Evaluate(pool, true);
    }
    if (TraceFlag) GetScriptHost().DebugBreakLoop("", "");
    RuleCallStack.pop_back();
    return v;
}

// ================================================================ rule sets

cRuleSet::cRuleSet() = default;

cRuleSet::~cRuleSet() { Clear(); }

void cRuleSet::Clear() {
    for (cRule* r : plainRules) delete r;
    for (cRule* r : eventRules) delete r;
    plainRules.clear();
    eventRules.clear();
    eventIndex.clear();
    for (Machine* m : machines) delete m;
    machines.clear();
    name.clear();
    hasName = false;
    // Breaks the link with the pool as well, so the pool is not left pointing at a set that is
    // about to go.
    Detach();
}

void cRuleSet::Delete(cRuleSet* set) {
    if (!set) return;
    // The destructor calls Clear again, which then finds nothing left to free.
    set->Clear();
    delete set;
}

void cRuleSet::Attach(Vars* newPool) {
    // Nothing to do when both links already agree. The pool's link is tested too, because another
    // set may have taken over the pool.
    if (pool == newPool && newPool && newPool->GetRuleSet() == this) return;
    Detach();
    if (!newPool) return;
    // A pool has one rule set at a time. The displaced set loses its pool pointer, so it no longer
    // acts on a pool that now belongs to this set.
    if (cRuleSet* old = newPool->GetRuleSet()) old->pool = nullptr;
    newPool->SetRuleSetLink(this);
    pool = newPool;
}

void cRuleSet::Detach() {
    // The pool's link is cleared only if it still names this set; a set attached later keeps its
    // own link.
    if (pool && pool->GetRuleSet() == this) pool->SetRuleSetLink(nullptr);
    pool = nullptr;
}

// Takes the set out of use while its rules may be on the call stack. RunEventRules sees the flag
// after the current rule and stops; the memory stays until DeleteRetiredRuleSets.
void cRuleSet::Retire() {
    Detach();
    // A second entry in the list would delete the set twice.
    if (retired) return;
    retired = true;
    RetiredRuleSets.push_back(this);
}

cRuleSet* cRuleSet::Root() {
    // The set of a machine state has the set that holds the machine as its parent, so this climbs
    // out of nested machines to the outermost set.
    cRuleSet* s = this;
    while (s->parent) s = s->parent;
    return s;
}

void cRuleSet::AddRule(cRule* rule) {
    // The set owns the rule from here on, and Clear deletes it.
    rule->owner = this;
    if (!rule->event.empty()) {
        eventRules.push_back(rule);
        // The key is a view into the rule's own event string, so that string must not change while
        // the set holds the rule. Several rules may share one event name.
        eventIndex.emplace(std::string_view(rule->event), rule);
    } else {
        plainRules.push_back(rule);
    }
}

void cRuleSet::EnableRules(const char* ruleName) {
    // Switches every rule of that name in both lists, and skips unnamed rules. Sets inside machine
    // states are not reached.
    for (auto* list : {&plainRules, &eventRules})
        for (cRule* r : *list)
            if (!r->name.empty() && ScriptStricmp(r->name.c_str(), ruleName) == 0) r->enabled = true;
}

void cRuleSet::DisableRules(const char* ruleName) {
    for (auto* list : {&plainRules, &eventRules})
        for (cRule* r : *list)
            if (!r->name.empty() && ScriptStricmp(r->name.c_str(), ruleName) == 0) r->enabled = false;
}

bool cRuleSet::HasEventRules(const char* eventName) const {
    // Disabled rules count as well, and rules inside machine states do not.
    return eventIndex.find(std::string_view(eventName)) != eventIndex.end();
}

cRuleSet::Machine* cRuleSet::FindMachine(const char* shortName) {
    // Searches from the end, so of two machines with the same short name the one added last is
    // found.
    for (size_t i = machines.size(); i-- > 0;)
        if (ScriptStricmp(machines[i]->shortName.c_str(), shortName) == 0) return machines[i];
    return nullptr;
}

// ================================================================ events

namespace {
// Set when the nesting limit was hit; every raise fails at once until the
// outermost event ends, so events that raise themselves several times per
// level cannot fan out.
bool g_depthExceeded = false;
}  // namespace

float cRuleSet::RunEventRules(const char* eventName, Vars* tracePool, Vars* eventObject) {
    // Depth 0 means a new outermost event, where an earlier overrun no longer matters.
    if (EventDepth == 0) g_depthExceeded = false;
    if (g_depthExceeded) return 0;
    // With a limit of 3, events at depth 0, 1 and 2 run and a raise from inside the third is
    // refused. The error is shown once; g_depthExceeded silences the raises that follow.
    if (EventDepth >= ScriptEventDepthLimit) {
        g_depthExceeded = true;
        char msg[300];
        // The name is cut at 200 characters so that the rest of the message and the limit still
        // fit into the buffer.
        std::snprintf(msg, sizeof msg, "Event %.200s nested too deeply (more than %d events)", eventName,
                      static_cast<int>(ScriptEventDepthLimit));
        ScriptErrorText(msg);
        return 0;
    }
    std::string_view key(eventName);
    // Points at the first rule whose event name is not less than the key. The loop below goes on
    // until a name sorts after it, and so covers the rules of this event.
    auto it = eventIndex.lower_bound(key);
    bool traceWas = TraceFlag;
    // Stepping over runs the whole event without stopping; the flag is put back once the event has
    // ended.
    if (TraceFlag && StepOverFlag) TraceFlag = false;
    // Gives this event its own result slot. Nested events push theirs on top, so a result set
    // inside one does not leak into this one.
    EventResultStack.push_back({});
    ScriptTrace("%s", "");
    if (hasName)
        ScriptTraceColour(kConsoleColourEvent, ">>>>> event %s/%s (pool %s)", name.c_str(), eventName,
                          tracePool ? tracePool->GetName() : "N/A");
    else
        ScriptTraceColour(kConsoleColourEvent, ">>>>> event %s (pool %s)", eventName,
                          tracePool ? tracePool->GetName() : "N/A");
    ++EventDepth;
    // The event object is the E pool while the rules run. It must outlive the event, as it is
    // popped through the same pointer.
    if (eventObject) eventObject->PushPool('E');
    float result = 0;
    ScriptNameLess less;
    while (it != eventIndex.end() && !less(key, it->first)) {
        cRule* rule = it->second;
        // The value of the last enabled rule is the result so far; disabled rules leave it alone.
        if (rule->enabled) result = rule->Run(tracePool);
        // The rule just run may have retired this set, so its other rules no longer apply. The set
        // still exists here as long as DeleteRetiredRuleSets is not called during an event.
        if (retired) break;
        ++it;
    }
    if (eventObject) eventObject->PopPool('E');
    EventResult slot = EventResultStack.back();
    EventResultStack.pop_back();
    // An explicit result overrides the rules' own values: with rules giving 1 and 0 the event
    // yields 0, but with 5 in the slot it yields 5.
    if (slot.hasValue) result = slot.value;
    --EventDepth;
    ScriptTraceColour(kConsoleColourEvent, "<<<<< %s  ==>  %G", eventName, static_cast<double>(result));
    ScriptTrace("%s", "");
    if (traceWas && StepOverFlag) {
        StepOverFlag = false;
        TraceFlag = true;
    }
    // Tracing ends with the outermost event and does not carry over into the next one.
    if (EventResultStack.empty()) TraceFlag = false;
    return result;
}

float cRuleSet::FireEvent(cRuleSet* set, Vars* eventObject, const char* eventName) {
    // Events run on the server side; a client gets 0 and no rule is evaluated.
    if (!set || RunningAsClient()) return 0;
    if (!set->machines.empty()) {
        // Makes the event object the E pool for the whole pass over the machines; RunEventRules
        // pushes it again for its own rules.
        if (eventObject) eventObject->PushPool('E');
        for (size_t i = 0; i < set->machines.size(); ++i) {
            Machine* m = set->machines[i];
            // The current state is read when the machine's turn comes, since an event in an
            // earlier machine may have switched it. The results of states are dropped; the caller
            // gets the value of the set's own rules.
            if (m->current) FireEvent(m->current->rules, eventObject, eventName);
        }
        if (eventObject) eventObject->PopPool('E');
    }
    return set->RunEventRules(eventName, set->pool, eventObject);
}

float cRuleSet::FireEventf(cRuleSet* set, Vars* eventObject, const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    // Names longer than 1023 characters are cut.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return FireEvent(set, eventObject, buf);
}

void FireRaceEvent(Vars* ship, VarTree* args, const char* eventName, int raceIndex) {
    if (RunningAsClient()) return;
    VarTree local;
    // Callers without arguments get a local tree, because the rules need a place for the ship and
    // off variables.
    VarTree* A = args ? args : &local;
    A->SetVar("ship", Vars::IdOrZero(ship));
    if (ActiveMissionRules) cRuleSet::FireEvent(ActiveMissionRules, A, eventName);
    // A non-zero off left by the mission rules stops the event before any race sees it.
    if (A->GetVarOrZero("off") != 0.0f) return;
    ScriptBattle* battle = g_battle;
    if (!battle) return;
    std::vector<ScriptBattleUnit> units;
    for (int i = 0; i <= 64; ++i) {
        // A negative raceIndex addresses all races, otherwise just the one with that index.
        if (raceIndex >= 0 && raceIndex != i) continue;
        if (!battle->HasRaceAI(i)) continue;
        cRuleSet* rules = battle->RaceRules(i);
        Vars* racePool = rules ? rules->pool : nullptr;
        bool pushed = racePool && racePool->PoolLetter();
        // Makes the race's pool reachable by its letter for the race rules and the unit rules.
        // Both ways out of this round have to pop it.
        if (pushed) racePool->PushPool(racePool->PoolLetter());
        if (rules) {
            cRuleSet::FireEvent(rules, A, eventName);
            if (A->GetVarOrZero("off") != 0.0f) {
                // A race that sets off keeps the event from its own units only. If race 2 sets it,
                // the units of race 2 are skipped, off returns to 0 and race 3 is served as usual.
                A->SetVar("off", 0);
                if (pushed) racePool->PopPool(racePool->PoolLetter());
                continue;
            }
        }
        units.clear();
        battle->RaceUnits(i, units);
        for (ScriptBattleUnit& u : units) {
            ScriptTrace("Unit %s:", u.name.c_str());
            bool up = u.ship && u.ship->PoolLetter();
            if (up) u.ship->PushPool(u.ship->PoolLetter());
            cRuleSet::FireEvent(u.rules, A, eventName);
            if (up) u.ship->PopPool(u.ship->PoolLetter());
        }
        if (pushed) racePool->PopPool(racePool->PoolLetter());
    }
}

// ================================================================ machines

cRuleSetState::~cRuleSetState() { cRuleSet::Delete(rules); }

cRuleSetMachine::~cRuleSetMachine() {
    for (cRuleSetState* s : states) delete s;
    states.clear();
    current = nullptr;
}

cRuleSetState* cRuleSetMachine::FindState(const char* stateName) {
    for (cRuleSetState* s : states)
        if (ScriptStricmp(s->name.c_str(), stateName) == 0) return s;
    return nullptr;
}

void cRuleSetMachine::ArmTick() {
    // Spreads ticks around the period: for a period of 10, a random value of 0 gives 7 and 16384
    // gives 10. Without a period the time is set so high that no tick falls due.
    if (current && current->period > 0)
        timeToTick = (0.7f + 0.6f * static_cast<float>(ScriptRand()) / 32768.0f) * current->period;
    else
        timeToTick = kScriptMaxFloat;
}

// Leaves the state without its Out event. LoadState uses it, as restoring a saved state must not
// run script rules.
void cRuleSetMachine::DropStateSilently() {
    if (current && current->rules) current->rules->Detach();
    current = nullptr;
}

void cRuleSetMachine::SetState(cRuleSetState* state, Vars* eventObject) {
    if (cRuleSetState* c = current) {
        VarTree* outArgs = new VarTree();
        // Out runs while the old state is still current and attached, so its rules see the machine
        // as their pool.
        if (!RunningAsClient()) c->rules->RunEventRules("Out", this, outArgs);
        // Nested machines leave their states after the outer Out rules have run; with a null
        // state, SetState enters nothing new.
        for (size_t i = 0; i < c->rules->machines.size(); ++i) c->rules->machines[i]->SetState(nullptr, nullptr);
        c->rules->Detach();
        current = nullptr;
        delete outArgs;
    }
    current = state;
    if (!state) return;
    // Armed before the In event, so the countdown already belongs to the new state when its rules
    // run. Passing the current state again leaves it and enters it anew.
    ArmTick();
    state->rules->Attach(this);
    // Clients switch state and attach the set like the server, but run neither In nor Out rules.
    if (!RunningAsClient()) state->rules->RunEventRules("In", this, eventObject);
}

void cRuleSetMachine::Tick(float dt) {
    if (!current) return;
    timeToTick -= dt;
    // Time overrun is not carried over: with 0.05 left and a dt of 0.1 one tick runs, and ArmTick
    // then starts a fresh period.
    if (timeToTick <= 0) {
        cRuleSet* root = ownerSet ? ownerSet->Root() : nullptr;
        Vars* rootPool = root ? root->pool : nullptr;
        bool pushed = rootPool && rootPool->PoolLetter();
        // Pushes the pool of the outermost set under its letter, so that Tick rules of a nested
        // machine can reach it too.
        if (pushed) rootPool->PushPool(rootPool->PoolLetter());
        if (!RunningAsClient()) {
            VarTree tickArgs;
            current->rules->RunEventRules("Tick", this, &tickArgs);
        }
        if (pushed) rootPool->PopPool(rootPool->PoolLetter());
        // A Tick rule may have left the state or entered another, so current is tested again
        // before the timer is set.
        if (current) ArmTick();
    }
    // Machines nested in the current state, and the timers of this machine's pool, advance along
    // with it. Inactive states stand still.
    if (current) current->rules->TickMachines(dt);
}

void cRuleSet::TickMachines(float dt) {
    // Guards the double link that Attach and Detach maintain: a set with a pool must be the set
    // that pool names.
    QASSERT_AT(!pool || pool->GetRuleSet() == this, "!pool || pool->GetRuleSet()==this", "cRule.cpp", 156);
    for (size_t i = 0; i < machines.size(); ++i) machines[i]->Tick(dt);
    if (pool) pool->TickTimers(dt);
}

// ================================================================ instancing

void cRuleSetMachine::InitFromTemplate(cRuleSet* owner, cRuleSetMachine* t) {
    ownerSet = owner;
    templ = t;
    shortName = t->shortName;
    // Uses the owner's name, so the owner must have copied its name before it creates machines.
    // Owner Ship, machine Move and state Idle give Ship$Move.Idle.
    fullName = owner->name + "$" + shortName;
    for (cRuleSetState* ts : t->states) {
        cRuleSetState* s = new cRuleSetState();
        s->machine = this;
        s->templ = ts;
        s->name = ts->name;
        s->period = ts->period;
        s->rules = new cRuleSet();
        s->rules->InitFromTemplate(ts->rules);
        s->rules->parent = owner;
        // Set after InitFromTemplate, which would overwrite it with the template's name.
        s->rules->name = fullName + "." + s->name;
        s->rules->hasName = true;
        states.push_back(s);
    }
}

void cRuleSet::InitFromTemplate(cRuleSet* t) {
    templ = t;
    name = t->name;
    hasName = t->hasName;
    auto copyRule = [this](cRule* src) {
        cRule* r = new cRule();
        r->templ = src;
        r->event = src->event;
        r->name = src->name;
        r->enabled = src->enabled;
        r->loadedEnabled = src->loadedEnabled;
        // The trees are borrowed, not copied. The template must therefore outlive its instances,
        // and the rule's destructor leaves them alone because templ is set.
        r->condition = src->condition;
        r->action = src->action;
        r->elseTree = src->elseTree;
        AddRule(r);
    };
    // Clients raise no events, so they do without event rules, just as ReadRule drops them on
    // loading.
    if (!RunningAsClient())
        for (cRule* r : t->eventRules) copyRule(r);
    for (cRule* r : t->plainRules) copyRule(r);
    for (Machine* tm : t->machines) {
        Machine* m = new Machine();
        m->InitFromTemplate(this, tm);
        machines.push_back(m);
    }
}

// ================================================================ rule-set text

namespace {
bool Is(const std::string& a, const char* b) { return ScriptStricmp(a.c_str(), b) == 0; }

struct TextPiece {
    std::string text;
    std::string file;
    unsigned line = 0;
};

void ReadRuleOperand(ScriptReader& r, TextPiece& piece) {
    // Position is noted before the token is read, so that a parse error points to where the
    // expression begins.
    piece.file = r.CurrentFileName();
    piece.line = r.CurrentLine();
    std::string t;
    int k = r.NextToken(t, true);
    if (k == kTokEnd) r.InputError("Unexpected end of file");
    // Text is appended, so a keyword repeated within one rule extends the expression instead of
    // replacing it.
    piece.text += t;
}

void ReadRuleBlockText(ScriptReader& r, TextPiece& piece) {
    piece.file = r.CurrentFileName();
    piece.line = r.CurrentLine();
    std::string t;
    r.ReadUntil(t, ":end");
    piece.text += t;
}

bool LoadKeyword(cRuleSet* set, ScriptReader& r, const std::string& kw, int nesting);

void ReadRule(cRuleSet* set, ScriptReader& r) {
    // Held until the set takes it: an input error anywhere in the block
    // unwinds past this frame.
    std::unique_ptr<cRule> rule(new cRule());
    TextPiece cond, act, els;
    std::string t;
    for (;;) {
        int k = r.NextToken(t, true);
        if (k == kTokEnd) break;
        if (Is(t, "end")) break;
        if (Is(t, "Name")) {
            if (r.NextToken(rule->name, true) == kTokEnd) r.InputError("Unexpected end of file");
        } else if (Is(t, "Event")) {
            if (r.NextToken(rule->event, true) == kTokEnd) r.InputError("Unexpected end of file");
        } else if (Is(t, "Condition")) {
            ReadRuleOperand(r, cond);
        } else if (Is(t, ":Condition")) {
            ReadRuleBlockText(r, cond);
        } else if (Is(t, "Action")) {
            ReadRuleOperand(r, act);
        } else if (Is(t, ":Action")) {
            ReadRuleBlockText(r, act);
        } else if (Is(t, "Else")) {
            ReadRuleOperand(r, els);
        } else if (Is(t, ":Else")) {
            ReadRuleBlockText(r, els);
        } else if (Is(t, "Disabled")) {
            // Both flags are cleared, so SaveState does not take a rule disabled in the text for
            // one changed at run time.
            rule->enabled = rule->loadedEnabled = false;
        } else {
            r.InputError("Invalid keyword");
        }
    }
    struct {
        TextPiece* piece;
        ExpElement** tree;
    } parts[] = {{&cond, &rule->condition}, {&act, &rule->action}, {&els, &rule->elseTree}};
    // Parsing waits until the block is complete. A blank piece leaves its tree null, which Run
    // reads as no condition or nothing to do. Finished trees belong to the rule at once and are
    // freed with it if a later one fails.
    for (auto& p : parts) {
        bool blank = true;
        for (char c : p.piece->text)
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') blank = false;
        if (blank) continue;
        ExpElement* tree = nullptr;
        if (!ExprParse(p.piece->text.c_str(), tree, set, p.piece->file.c_str(), p.piece->line)) {
            // Check-pass failures are debug messages only; a file's rule that
            // does not parse is still an input error.
            if (tree) tree->Destroy();
            r.InputErrorF("Expression check failed: %s", ExprLastError().c_str());
        }
        *p.tree = tree;
    }
    // On a client the event rule is dropped only after parsing, so mistakes in its expressions are
    // still reported.
    if (!rule->event.empty() && RunningAsClient()) return;
    set->AddRule(rule.release());
}

void ReadMachine(cRuleSet* set, ScriptReader& r, int nesting) {
    // The top level is 0 and each enclosing state adds 1, so level 32 still loads and 33 is
    // refused. This bounds the recursion through LoadKeyword.
    if (nesting > kMaxMachineNesting) r.InputError("Machines nested too deeply");
    std::string shortName;
    r.ReadString(shortName, false);
    cRuleSetMachine* m = new cRuleSetMachine();
    m->ownerSet = set;
    m->shortName = shortName;
    // Takes the set's name as read so far, so a name keyword has to stand before the machine to
    // become part of it.
    m->fullName = set->name + "$" + shortName;
    // Handed to the set before its states are read, so an input error further down does not orphan
    // the machine. States are added to the machine early in the same way.
    set->machines.push_back(m);
    LogPrint("Loading machine %s", m->fullName.c_str());
    std::string t;
    for (;;) {
        int k = r.NextToken(t, false);
        if (k == kTokEnd) break;
        if (k != kTokIdentifier) r.InputError("Not an identifier");
        if (Is(t, "end")) break;
        if (!Is(t, "State")) r.InputError("Invalid keyword");
        std::string stateName;
        if (r.NextToken(stateName, true) == kTokEnd) r.InputError("Unexpected end of file");
        if (m->FindState(stateName.c_str())) r.InputError("State already defined");
        cRuleSetState* s = new cRuleSetState();
        s->machine = m;
        s->name = stateName;
        s->rules = new cRuleSet();
        s->rules->parent = set;
        s->rules->name = m->fullName + "." + stateName;
        s->rules->hasName = true;
        m->states.push_back(s);
        for (;;) {
            int sk = r.NextToken(t, false);
            if (sk == kTokEnd) break;
            if (sk != kTokIdentifier) r.InputError("Not an identifier");
            if (Is(t, "end")) break;
            if (Is(t, "tick")) {
                std::string num;
                int nk = r.NextToken(num, false);
                if (nk == kTokEnd)
                    s->period = 0;
                else if (nk == kTokInteger || nk == kTokFloat)
                    s->period = static_cast<float>(std::strtod(num.c_str(), nullptr));
                else
                    r.InputError("Not a float");
            } else if (!LoadKeyword(s->rules, r, t, nesting + 1)) {
                r.InputError("Invalid keyword");
            }
        }
        LogPrint("State %s loaded", stateName.c_str());
    }
}

bool LoadKeyword(cRuleSet* set, ScriptReader& r, const std::string& kw, int nesting) {
    if (Is(kw, "Rule")) {
        ReadRule(set, r);
    } else if (Is(kw, "name")) {
        std::string n;
        if (r.NextToken(n, true) == kTokEnd) r.InputError("Unexpected end of file");
        set->name = n;
        set->hasName = true;
    } else if (Is(kw, "machine")) {
        ReadMachine(set, r, nesting);
    } else if (Is(kw, "const")) {
        r.ReadConstants();
    } else {
        // Unknown words are left to the caller, which raises the input error.
        return false;
    }
    return true;
}
}  // namespace

bool cRuleSet::Load(ScriptReader& r) {
    LogPrint("Loading ruleset from %s", r.CurrentFileName());
    LogIndent();
    std::string t;
    for (;;) {
        int k = r.NextToken(t, false);
        if (k == kTokEnd) break;
        if (k != kTokIdentifier) r.InputError("Not an identifier");
        if (Is(t, "end")) break;
        // Adds to what the set already holds; nothing is cleared first. Nesting starts at 0 here.
        if (!LoadKeyword(this, r, t, 0)) r.InputError("Invalid keyword");
    }
    LogUnindent();
    return true;
}

// ================================================================ state block

void cRuleSet::SaveState(ScriptWriter& w, const std::string& indent, const char* tag) {
    w.Printf("\n%s%s\n", indent.c_str(), tag);
    std::string in = indent + "\t";
    // Writes just the flags that differ from the loaded ones: rule 3, enabled in the text and now
    // disabled, becomes Rule 3 0. The index is a position in the list, so loading needs the same
    // rules in the same order.
    for (size_t i = 0; i < plainRules.size(); ++i)
        if (plainRules[i]->enabled != plainRules[i]->loadedEnabled)
            w.Printf("%sRule %u %u\n", in.c_str(), static_cast<unsigned>(i), plainRules[i]->enabled ? 1u : 0u);
    for (size_t i = 0; i < eventRules.size(); ++i)
        if (eventRules[i]->enabled != eventRules[i]->loadedEnabled)
            w.Printf("%sEvent %u %u\n", in.c_str(), static_cast<unsigned>(i), eventRules[i]->enabled ? 1u : 0u);
    for (Machine* m : machines) {
        w.Printf("\n%sMACHINE \"%s\"\n", in.c_str(), m->shortName.c_str());
        std::string in2 = in + "\t";
        w.Printf("%sTimeToTick %s\n", in2.c_str(), SaveFloatText(m->timeToTick).c_str());
        m->SaveBlock(w, in2, "VARS");
        // Inactive states are written too, since their rule flags and periods may have changed
        // while they were active.
        for (State* s : m->states) {
            w.Printf("\n%sSTATE %s\n", in2.c_str(), s->name.c_str());
            std::string in3 = in2 + "\t";
            if (m->current == s) w.Printf("%sActive\n", in3.c_str());
            w.Printf("%stick %s\n", in3.c_str(), SaveFloatText(s->period).c_str());
            s->rules->SaveState(w, in3, "RULESET");
            w.Printf("%sEND\n", in2.c_str());
        }
        w.Printf("%sEND\n", in.c_str());
    }
    w.Printf("%sEND\n", indent.c_str());
}

void cRuleSet::LoadState(ScriptReader& r) {
    // Goes back to the loaded flags first, as the block lists only the differences from them.
    for (cRule* rule : plainRules) rule->enabled = rule->loadedEnabled;
    for (cRule* rule : eventRules) rule->enabled = rule->loadedEnabled;
    std::string t;
    for (;;) {
        int k = r.NextToken(t, false);
        if (k == kTokEnd) break;
        if (k != kTokIdentifier) r.InputError("Not an identifier");
        if (Is(t, "END")) break;
        if (Is(t, "Rule") || Is(t, "Event")) {
            bool plain = Is(t, "Rule");
            int index = r.ReadInteger(false);
            int on = r.ReadInteger(false);
            auto& list = plain ? plainRules : eventRules;
            // Checked before the index is used, because the block may come from a rule set with
            // fewer rules.
            if (index < 0 || static_cast<size_t>(index) >= list.size())
                r.InputError(plain ? "Invalid rule index" : "Invalid event index");
            list[static_cast<size_t>(index)]->enabled = on != 0;
        } else if (Is(t, "MACHINE")) {
            std::string shortName;
            r.ReadString(shortName, false);
            Machine* m = nullptr;
            for (Machine* c : machines)
                if (ScriptStricmp(c->shortName.c_str(), shortName.c_str()) == 0) {
                    m = c;
                    break;
                }
            if (!m) r.InputError("Machine not found");
            // Clears the present state first; a block without an Active entry then leaves the
            // machine without one.
            m->DropStateSilently();
            for (;;) {
                int mk = r.NextToken(t, false);
                if (mk == kTokEnd) break;
                if (mk != kTokIdentifier) r.InputError("Not an identifier");
                if (Is(t, "END")) break;
                if (Is(t, "TimeToTick")) {
                    // The saved countdown is restored as it stood, without calling ArmTick, so the
                    // next tick keeps its time.
                    m->timeToTick = static_cast<float>(r.ReadFloat());
                } else if (Is(t, "VARS")) {
                    m->Load(r);
                } else if (Is(t, "STATE")) {
                    std::string stateName;
                    int sk = r.NextToken(stateName, false);
                    // Numbers and strings are accepted as well, since ReadMachine takes any token
                    // as a state name.
                    if (sk != kTokIdentifier && sk != kTokString && sk != kTokInteger && sk != kTokFloat)
                        r.InputError("Not an identifier");
                    State* s = m->FindState(stateName.c_str());
                    if (!s) r.InputError("State not found");
                    for (;;) {
                        int bk = r.NextToken(t, false);
                        if (bk == kTokEnd) break;
                        if (bk != kTokIdentifier) r.InputError("Not an identifier");
                        if (Is(t, "END")) break;
                        if (Is(t, "Active")) {
                            m->current = s;
                            // Attaches the set directly instead of calling SetState, so no In
                            // event runs and the countdown is not reset.
                            s->rules->Attach(m);
                        } else if (Is(t, "Tick")) {
                            s->period = static_cast<float>(r.ReadFloat());
                        } else if (Is(t, "RULESET")) {
                            s->rules->LoadState(r);
                        } else {
                            r.InputError("Invalid keyword");
                        }
                    }
                } else {
                    r.InputError("Invalid keyword");
                }
            }
        } else {
            r.InputError("Invalid keyword");
        }
    }
}
