#pragma once
// Rule sets: reactive game logic. A rule answers an event by name; when the
// event is raised on its set, the Condition is evaluated and then the Action
// (or the Else). A set belongs to one script-visible object (its owner pool)
// and may hold state machines whose current states have rule sets of their
// own; raising an event runs the current states' sets first, depth first,
// then the set's own rules, synchronously on the caller's stack, and gives a
// float. Machines raise "In" and "Out" on state changes and "Tick" once per
// (randomly spread) period.
//
// Sets dropped while they may be running are retired and deleted once per
// frame (DeleteRetiredRuleSets). Events nest at most ScriptEventDepthLimit
// deep; deeper raises end in a script error and give 0.
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/scriptio.h"
#include "script/vars.h"

class ExpElement;
class cRuleSet;
class cRuleSetMachine;


class cRule {
public:
    ~cRule();
    float Run(Vars* pool);

    cRuleSet* owner = nullptr;
    cRule* templ = nullptr;
    std::string event;  // empty: no event
    std::string name;   // empty: no name
    bool enabled = true;
    ExpElement* condition = nullptr;
    ExpElement* action = nullptr;
    ExpElement* elseTree = nullptr;
    ExpElement* callInProgress = nullptr;
    bool loadedEnabled = true;
};

struct cRuleSetState;

class cRuleSet {
public:
    using Machine = cRuleSetMachine;
    using State = cRuleSetState;

    cRuleSet();
    ~cRuleSet();
    cRuleSet(const cRuleSet&) = delete;
    cRuleSet& operator=(const cRuleSet&) = delete;

    static float FireEvent(cRuleSet* set, Vars* eventObject, const char* name);
    // Raises a name formatted from a fixed format; data (subroutine names,
    // event names from scripts) must go through FireEvent instead.
    static float FireEventf(cRuleSet* set, Vars* eventObject, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    float RunEventRules(const char* name, Vars* tracePool, Vars* eventObject);

    void TickMachines(float dt);
    void EnableRules(const char* name);
    void DisableRules(const char* name);
    bool HasEventRules(const char* name) const;
    Machine* FindMachine(const char* shortName);

    bool Load(ScriptReader& r);
    void InitFromTemplate(cRuleSet* templ);
    void Clear();
    static void Delete(cRuleSet* set);

    void SaveState(ScriptWriter& w, const std::string& indent, const char* tag);
    void LoadState(ScriptReader& r);

    // Owner link (both sides).
    void Attach(Vars* pool);
    void Detach();
    // Drops the set from its owner and queues it for deletion next frame.
    void Retire();
    cRuleSet* Root();

    // Adds a parsed rule (loading, delay/when preprocessing).
    void AddRule(cRule* rule);

    cRuleSet* parent = nullptr;
    cRuleSet* templ = nullptr;
    std::string name;
    bool hasName = false;
    std::vector<Machine*> machines;
    Vars* pool = nullptr;
    bool retired = false;
    std::multimap<std::string_view, cRule*, ScriptNameLess> eventIndex;
    std::vector<cRule*> plainRules;
    std::vector<cRule*> eventRules;
    uint32_t delayCounter = 0;  // generated delay names (root set only)
};

struct cRuleSetState {
    ~cRuleSetState();
    cRuleSetMachine* machine = nullptr;
    cRuleSetState* templ = nullptr;
    std::string name;
    cRuleSet* rules = nullptr;  // owned
    float period = 0;
};

class cRuleSetMachine : public VarTree {
public:
    ~cRuleSetMachine() override;
    const char* GetTypeName() override { return "machine"; }
    const char* GetName() override { return fullName.c_str(); }
    cRuleSetMachine* AsMachine() override { return this; }

    void SetState(cRuleSetState* state, Vars* eventObject);
    void Tick(float dt);
    void InitFromTemplate(cRuleSet* ownerSet, cRuleSetMachine* templ);
    cRuleSetState* FindState(const char* stateName);
    void ArmTick();
    // Leaves the current state without events (state-block reading).
    void DropStateSilently();

    cRuleSet* ownerSet = nullptr;
    cRuleSetMachine* templ = nullptr;
    std::string shortName;
    std::string fullName;
    std::vector<cRuleSetState*> states;
    cRuleSetState* current = nullptr;
    float timeToTick = 0;
};

// Global state of the rule engine.
struct EventResult {
    bool hasValue = false;
    float value = 0;
};
extern std::vector<EventResult> EventResultStack;
extern std::vector<cRule*> RuleCallStack;
extern std::vector<cRuleSet*> RetiredRuleSets;
extern cRuleSet* ActiveMissionRules;
bool RunningAsClient();
void DeleteRetiredRuleSets();
void DeleteRuleSetList(std::vector<cRuleSet*>& list);

// Battle services for the event built-ins and FireRaceEvent. The battle
// scene registers its implementation; without it no battle is running.
struct ScriptBattleUnit {
    Vars* ship = nullptr;       // the battle ship (pushed under its letter)
    cRuleSet* rules = nullptr;  // its command script
    std::string name;           // campaign ship name, for tracing
};
class ScriptBattle {
public:
    virtual ~ScriptBattle() = default;
    virtual bool Running() = 0;
    // Race AI of a race 0..64, or none; its rule set may be null.
    virtual bool HasRaceAI(int race) = 0;
    virtual cRuleSet* RaceRules(int race) = 0;
    // Units of the race AI whose ships belong to the race and run a command
    // script, in unit-slot order.
    virtual void RaceUnits(int race, std::vector<ScriptBattleUnit>& out) = 0;
    // For tEvent: the race index of a battle ship, -1 when it has no race.
    virtual int ShipRace(Vars* ship) = 0;
    virtual void ClearShipCommand(Vars* ship) = 0;
};
void SetScriptBattle(ScriptBattle* battle);
ScriptBattle* GetScriptBattle();

void FireRaceEvent(Vars* ship, VarTree* args, const char* name, int raceIndex);
