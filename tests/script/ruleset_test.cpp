// Rule sets, events and state machines: order of a raise, results, retiring,
// ticking, delay and when, battle events, limits and the state block.
#include <algorithm>
#include <cstring>

#include "platform/random.h"
#include "scriptfixture.h"

using namespace scripttest;

namespace {

// Retires the rule set attached to the pool the call runs in. Called from a rule's action, it lets
// a set retire itself while one of its own events is still running.
float RetireSelf(ExpElement*, Vars* pool) {
    if (pool && pool->GetRuleSet()) pool->GetRuleSet()->Retire();
    return 1;
}

class RuleSetTest : public ScriptTest {
protected:
    void SetUp() override {
        // Registration takes the object's address and happens once, so the object is static and
        // outlives the single test that registers it. The done flag keeps later tests from
        // registering it again.
        static cSimpleFunction retire("retireSelf", {}, RetireSelf);
        static bool done = false;
        if (!done) {
            RegisterCoreBuiltins();
            RegisterBuiltin(&retire);
            done = true;
        }
        ScriptTest::SetUp();
    }
    // Reads a result that a rule left in the U pool. A variable that was never set reads as 0, so
    // an expected 0 also means the rule did not run.
    float U(const char* name) { return global->GetVarOrZero(name); }
    // Takes a set off the fixture's list, because TearDown deletes what is on it. Needed for sets
    // that are freed during the test, which would otherwise be deleted twice.
    cRuleSet* Forget(cRuleSet* s) {
        sets.erase(std::remove(sets.begin(), sets.end(), s), sets.end());
        return s;
    }
};

// Most Hit rules append their own digit to U.log by multiplying by ten first, so the finished
// number spells out which rules ran and in what order. Calm gives 1, Deep 2, On 3, the set's own
// rules 4 and 5, Angry 8 and the disabled rule 9.
const char kShipRules[] = R"X(
name Ship
machine "Mood"
    State Calm
        tick 10
        Rule Event Hit Action "U.log := U.log * 10 + 1" end
        Rule Event Tick Action "U.ticks := U.ticks + 1" end
        Rule Event In Action "U.ins := U.ins + 1; U.inArg := E.a" end
        Rule Event Out Action "U.outs := U.outs + 1" end
        machine "Inner"
            State Deep
                Rule Event Hit Action "U.log := U.log * 10 + 2" end
                Rule Event Out Action "U.innerOut := U.outs" end
            end
        end
    end
    State Angry
        Rule Event Hit Action "U.log := U.log * 10 + 8" end
    end
    State Still
        tick 0
    end
end
machine "Other"
    State On
        Rule Event Hit Action "U.log := U.log * 10 + 3" end
    end
end
Rule Event Hit Action "U.log := U.log * 10 + 4" end
Rule
    Event hit
    :Action
        U.log := U.log * 10 + 5
    :end
end
Rule Name Off Event Hit Disabled Action "U.log := U.log * 10 + 9" end
)X";

TEST_F(RuleSetTest, ARaiseRunsMachineStatesDepthFirstThenOwnRules) {
    cRuleSet* rs = LoadSet(kShipRules);
    rs->Attach(pool);
    // The second argument of ChangeState runs as an expression that fills the E pool of the In
    // event, which is how the In rule finds 6 in E.a. Machine names ignore case.
    EXPECT_FLOAT_EQ(Eval("mood := getMachine(\"mood\"); mood:ChangeState(Calm, E.a := 6)"), 1);
    EXPECT_FLOAT_EQ(U("ins"), 1);
    EXPECT_FLOAT_EQ(U("inArg"), 6);
    cRuleSetMachine* mood = rs->FindMachine("MOOD");
    ASSERT_NE(mood, nullptr);
    EXPECT_EQ(mood->fullName, "Ship$Mood");
    EXPECT_EQ(mood->current->rules->name, "Ship$Mood.Calm");
    // The nested machine belongs to the rules of Calm, so it is reached through mood->current,
    // which is set only once Calm has been entered. Entering Calm does not put Inner into a state;
    // that takes its own ChangeState.
    Eval("ChangeState(Deep, 0)", mood->current->rules->machines[0]);
    Eval("ChangeState(On, 0)", rs->FindMachine("Other"));

    Eval("debugOn()");
    Console().clear();
    VarTree args;
    // U.log grows 2, 21, 213, 2134, 21345: the nested Deep before its parent Calm, then the second
    // machine, then the set's own two rules in file order. The disabled rule adds no 9.
    cRuleSet::FireEvent(rs, &args, "HIT");
    Eval("debugOff()");
    EXPECT_FLOAT_EQ(U("log"), 21345);
    std::vector<std::string> banners;
    // Keeps just the opening banners, since debug output also echoes values. They show the pool
    // each group of rules runs in: for a state it is the pool of its machine.
    for (const std::string& l : Console())
        if (l.rfind(">>>>> event", 0) == 0) banners.push_back(l);
    const std::vector<std::string> expected = {
        ">>>>> event Ship$Mood.Calm$Inner.Deep/HIT (pool Ship$Mood.Calm$Inner)",
        ">>>>> event Ship$Mood.Calm/HIT (pool Ship$Mood)",
        ">>>>> event Ship$Other.On/HIT (pool Ship$Other)",
        ">>>>> event Ship/HIT (pool Ship)",
    };
    EXPECT_EQ(banners, expected);
    EXPECT_TRUE(ConsoleHas("<<<<< HIT  ==>  21345"));

    // The disabled rule comes back by name; a machine without state is skipped.
    global->SetVar("log", 0);
    Eval("enable(\"off\")");
    Eval("LeaveState()", rs->FindMachine("Other"));
    // With Other out of its state the 3 drops out, and the enabled rule now adds its 9 at the end:
    // 2, 1, 4, 5, 9.
    cRuleSet::FireEvent(rs, nullptr, "Hit");
    EXPECT_FLOAT_EQ(U("log"), 21459);
    // Leaving Calm runs its Out rules before the nested machine's.
    Eval("ChangeState(Angry, 0)", mood);
    EXPECT_FLOAT_EQ(U("outs"), 1);
    // The nested Out rule copies U.outs. It sees 1 because the Out rule of Calm has already
    // counted; in the opposite order it would have copied 0.
    EXPECT_FLOAT_EQ(U("innerOut"), 1);
    EXPECT_EQ(Eval("isinstate(Angry)", mood), 1);
    EXPECT_EQ(Eval("isinstate(Calm)", mood), 0);
}

// The value of an event is that of the last rule that ran, unless a rule calls return, whose value
// is kept even when later rules run.
TEST_F(RuleSetTest, EventResultIsTheLastRuleUnlessReturned) {
    cRuleSet* rs = LoadSet(R"X(
        Rule Event Plain Action "3" end
        Rule Event Plain Action "4" end
        Rule Event Val Action "return(7)" end
        Rule Event Val Action "3" end
        Rule Event Twice Action "return(1); return(2)" end
        Rule Event Nested Action "return(5); localEvent(Val, 0)" end
        Rule Event Skip Disabled Action "1" end
    )X");
    rs->Attach(pool);
    EXPECT_FLOAT_EQ(cRuleSet::FireEvent(rs, nullptr, "plain"), 4);
    // The second Val rule gives 3 after return(7), and the event still answers 7.
    EXPECT_FLOAT_EQ(cRuleSet::FireEvent(rs, nullptr, "Val"), 7);
    Eval("debugOn()");
    // A second return in the same event replaces the first. Debug output is on for this raise so
    // that the warning about the replaced 1 reaches the console.
    EXPECT_FLOAT_EQ(cRuleSet::FireEvent(rs, nullptr, "Twice"), 2);
    Eval("debugOff()");
    EXPECT_TRUE(ConsoleHas("WARNING! Overriding return value 1"));
    EXPECT_FLOAT_EQ(cRuleSet::FireEvent(rs, nullptr, "Nested"), 5);  // the inner event has its own slot
    // An event whose rules are all disabled gives 0, the same as an event that has no rules.
    EXPECT_FLOAT_EQ(cRuleSet::FireEvent(rs, nullptr, "Skip"), 0);
    EXPECT_FLOAT_EQ(cRuleSet::FireEvent(rs, nullptr, "Nothing"), 0);
    EXPECT_FLOAT_EQ(Eval("localEvent(Val)"), 7);
}

TEST_F(RuleSetTest, ASetThatRetiresItselfStopsAndGoesNextFrame) {
    // DeleteRetiredRuleSets frees this set below, so the fixture must not keep it.
    cRuleSet* rs = Forget(LoadSet(R"X(
        Rule Event Go Action "U.before := 1" end
        Rule Event Go Action "retireSelf()" end
        Rule Event Go Action "U.after := 1" end
    )X"));
    rs->Attach(pool);
    // The second of three rules retires the set. The first has run by then, and the third must not
    // run although it belongs to the same event.
    cRuleSet::FireEvent(rs, nullptr, "Go");
    EXPECT_FLOAT_EQ(U("before"), 1);
    EXPECT_FLOAT_EQ(U("after"), 0);
    // The set can still be read here because retiring detaches it from its pool and queues it,
    // while the memory goes in DeleteRetiredRuleSets. After that call rs must not be used.
    EXPECT_TRUE(rs->retired);
    EXPECT_EQ(pool->GetRuleSet(), nullptr);
    ASSERT_EQ(RetiredRuleSets.size(), 1u);
    DeleteRetiredRuleSets();
    EXPECT_TRUE(RetiredRuleSets.empty());
}

TEST_F(RuleSetTest, MachineTicksWithTheSeededGenerator) {
    cRuleSet* rs = LoadSet(kShipRules);
    rs->Attach(pool);
    cRuleSetMachine* mood = rs->FindMachine("Mood");
    Rand15Seed(777);
    // Saving the generator state, drawing one number and putting the state back makes ChangeState
    // draw that same number, so the armed time can be predicted exactly. Any other draw in between
    // would break the match.
    uint32_t state = Rand15State();
    // The period is scaled by a factor from 0.7 up to but not including 1.3. With tick 10 that
    // gives 7 to just under 13 seconds; a draw of 16384 would give exactly 10.
    float expected = (0.7f + 0.6f * static_cast<float>(Rand15()) / 32768.0f) * 10.0f;
    Rand15SetState(state);
    Eval("ChangeState(Calm, 0)", mood);
    EXPECT_FLOAT_EQ(mood->timeToTick, expected);
    EXPECT_GE(expected, 7.0f);
    EXPECT_LT(expected, 13.0f);
    float t = 0;
    // The limit of 20 seconds ends the loop if no tick comes. Time moves in quarter seconds, so
    // the tick falls on the first step at or past the armed time: armed at 9.1, it would run at
    // 9.25.
    while (U("ticks") == 0 && t < 20) {
        rs->TickMachines(0.25f);
        t += 0.25f;
    }
    EXPECT_GE(t, expected);
    EXPECT_LT(t, expected + 0.25f);
    EXPECT_FLOAT_EQ(U("ticks"), 1);

    // A state with period 0 never ticks.
    Eval("ChangeState(Still, 0)", mood);
    // Period 0 is stored as the largest time, so counting down in steps of a second does not reach
    // zero.
    EXPECT_FLOAT_EQ(mood->timeToTick, kScriptMaxFloat);
    global->SetVar("ticks", 0);
    for (int i = 0; i < 100; ++i) rs->TickMachines(1.0f);
    EXPECT_FLOAT_EQ(U("ticks"), 0);

    // ChangeTick re-arms; ChangeState into the current state runs Out and In.
    Eval("ChangeState(Calm, 0)", mood);
    // Entering Calm has just run its In rule again, so the counts are taken here and the next
    // lines compare differences.
    float ins = U("ins"), outs = U("outs");
    Eval("ChangeState(Calm, 0)", mood);
    EXPECT_FLOAT_EQ(U("ins"), ins + 1);
    EXPECT_FLOAT_EQ(U("outs"), outs + 1);
    Eval("ChangeTick(1)", mood);
    // ChangeTick applies the same random factor to the new period, so 1 becomes 0.7 to 1.3.
    EXPECT_GE(mood->timeToTick, 0.7f);
    EXPECT_LT(mood->timeToTick, 1.3f);
}

TEST_F(RuleSetTest, ATickThatLeavesTheStateArmsNothing) {
    cRuleSet* rs = LoadSet(R"X(
        machine "M"
            State A
                tick 1
                Rule Event Tick Action "U.t := U.t + 1; LeaveState()" end
            end
        end
    )X");
    rs->Attach(pool);
    cRuleSetMachine* m = rs->FindMachine("M");
    Eval("ChangeState(A, 0)", m);
    // Five seconds pass in all. With a period of at most 1.3 seconds, a timer armed again after
    // the first tick would have fired several times, and U.t would be above 1.
    for (int i = 0; i < 10; ++i) rs->TickMachines(0.5f);
    EXPECT_FLOAT_EQ(U("t"), 1);
    EXPECT_EQ(m->current, nullptr);
}

TEST_F(RuleSetTest, MachineErrorsAreScriptErrors) {
    // The fixture's pool is a plain variable tree and no machine, so the implied parameter 0 is
    // refused. The host records the box and the call gives 0.
    EXPECT_FLOAT_EQ(Eval("ChangeState(A, 0)"), 0);
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    EXPECT_NE(host.errorBoxes[0].find("Parameter 0: Not a machine"), std::string::npos);
    cRuleSet* rs = LoadSet("machine \"M\" State A end end");
    rs->Attach(pool);
    EXPECT_FLOAT_EQ(Eval("ChangeState(Nowhere, 0)", rs->FindMachine("M")), 0);
    ASSERT_EQ(host.errorBoxes.size(), 2u);
    EXPECT_NE(host.errorBoxes[1].find("Parameter 1: Machine state not defined"), std::string::npos);
    // A pool without a rule set has nowhere to raise a local event.
    VarTree bare;
    EXPECT_FLOAT_EQ(Eval("localEvent(X, 0)", &bare), 0);
    EXPECT_NE(host.errorBoxes.back().find("Pool not assigned to ruleset"), std::string::npos);
    // With parameter checks off the same raise still gives 0 but shows no box, so the count stays
    // at three.
    EXPECT_FLOAT_EQ(Eval("paramCheckOff(); localEvent(X, 0)", &bare), 0);
    EXPECT_EQ(host.errorBoxes.size(), 3u);
}

TEST_F(RuleSetTest, DelayGeneratesNamedRulesAndStartsTimers) {
    cRuleSet* rs = LoadSet(R"X(
        Rule Event Go Action "delay(0, 1, U.d := U.d + 1, E.k := 5); delay(0, 2, U.d := U.d + E.k * 10, E.k := 3)" end
        Rule Event Named Action "delay(later, 1, U.n := 1, 0)" end
    )X");
    rs->Attach(pool);
    // No event has been raised yet: the rules come into being while the set is parsed. Unnamed
    // delays are numbered from 0 in the order they appear, and a named one uses its name.
    EXPECT_TRUE(rs->HasEventRules("__delayed000000"));
    EXPECT_TRUE(rs->HasEventRules("__delayed000001"));
    EXPECT_TRUE(rs->HasEventRules("__delayedlater"));
    // Event names are indexed in lower case, so a direct look into eventIndex has to use "go".
    ASSERT_NE(rs->eventIndex.find("go"), rs->eventIndex.end());
    // The delayed expression has moved into the generated rule. What stays in the action is a
    // Timer call with the rule's event name, the time and the argument expression.
    EXPECT_EQ(rs->eventIndex.find("go")->second->action->Text(),
              "Timer(__delayed000000, 1, E.k := 5) ; Timer(__delayed000001, 2, E.k := 3)");
    // Raising Go just starts the two timers. The first adds 1 after one second; the second adds 3
    // * 10 after two, giving 31. Had it seen the first timer's E.k of 5, the result would be 51.
    cRuleSet::FireEvent(rs, nullptr, "Go");
    EXPECT_FLOAT_EQ(U("d"), 0);
    rs->TickMachines(1.0f);
    EXPECT_FLOAT_EQ(U("d"), 1);
    rs->TickMachines(1.0f);
    EXPECT_FLOAT_EQ(U("d"), 31);

    // A second delay of the same name in one set does not parse.
    ExpElement* tree = nullptr;
    EXPECT_FALSE(ExprParse("delay(later, 1, 0, 0)", tree, rs, nullptr, 1));
    EXPECT_TRUE(ConsoleHas("ERROR : Delay later multiply defined!"));
    // Not below a member operator.
    EXPECT_FALSE(ExprParse("x:delay(other, 1, 0, 0)", tree, rs, nullptr, 1));
}

TEST_F(RuleSetTest, DuplicateDelayInAFileIsAnInputError) {
    // The load ends the process, so it runs in a child process, where removing the host leaves
    // this test's host alone. The expected text is a regular expression: its dots match the
    // backslashes of the path. The second delay stands on the third line of the text, which is the
    // line reported.
    EXPECT_EXIT(
        {
            SetScriptHost(nullptr);
            cRuleSet s;
            ScriptTextReader r("Rule Event A Action \"delay(x, 1, 0, 0)\" end\nRule Event B\nAction \"delay(x, 2, 0, 0)\" end",
                               "universe\\tactics\\commands\\dup.command");
            s.Load(r);
        },
        ::testing::ExitedWithCode(3), "File: universe.tactics.commands.dup.command\nLine: 3");
}

TEST_F(RuleSetTest, WhenRunsAtOnceOrPollsItsCondition) {
    cRuleSet* rs = LoadSet(R"X(
        Rule Event Now Action "when(a, 2, U.go, U.done := U.done + 1)" end
        Rule Event Later Action "when(b, 2, U.go2, U.done2 := U.done2 + 1)" end
    )X");
    rs->Attach(pool);
    global->SetVar("go", 1);
    // U.go is already 1, so the action runs inside the raise and no timer is left behind.
    cRuleSet::FireEvent(rs, nullptr, "Now");
    EXPECT_FLOAT_EQ(U("done"), 1);
    EXPECT_TRUE(pool->Timers().empty());

    // U.go2 has never been set and reads as 0, so the condition is put on a timer of two seconds.
    cRuleSet::FireEvent(rs, nullptr, "Later");
    EXPECT_FLOAT_EQ(U("done2"), 0);
    ASSERT_EQ(pool->Timers().size(), 1u);
    rs->TickMachines(2.0f);
    EXPECT_FLOAT_EQ(U("done2"), 0);  // still false: polled again
    EXPECT_EQ(pool->Timers().size(), 1u);
    global->SetVar("go2", 1);
    // The poll that finds the condition true runs the action and does not start the timer again.
    rs->TickMachines(2.0f);
    EXPECT_FLOAT_EQ(U("done2"), 1);
    EXPECT_TRUE(pool->Timers().empty());
}

// A battle of two races with one unit each. Race numbers index arrays of two entries directly, so
// RaceRules and RaceUnits must be asked only about races for which HasRaceAI answers true, 0 and
// 1.
struct TwoRaceBattle : ScriptBattle {
    cRuleSet* races[2] = {};
    VarTree* racePools[2] = {};
    ScriptBattleUnit units[2];
    bool Running() override { return true; }
    bool HasRaceAI(int race) override { return race < 2; }
    cRuleSet* RaceRules(int race) override { return races[race]; }
    void RaceUnits(int race, std::vector<ScriptBattleUnit>& out) override { out.push_back(units[race]); }
    int ShipRace(Vars*) override { return 0; }
    void ClearShipCommand(Vars*) override {}
};

TEST_F(RuleSetTest, BattleEventsCanBeConsumedByMissionAndRaces) {
    TwoRaceBattle battle;
    VarTree missionPool, race0, race1, ship0, ship1;
    // The letter O lets the unit's rule compare O.this with this, which shows that the event runs
    // with the ship itself as the O pool.
    ship0.SetPoolLetter('O');
    ship1.SetPoolLetter('O');
    // A rule consumes the event by setting E.off. The mission copies U.stopAll into it, which is 0
    // for the first raise and 1 for the second, so one rule covers both cases.
    cRuleSet* mission = LoadSet("Rule Event Fired Action \"U.m := U.m + 1; E.off := U.stopAll\" end");
    mission->Attach(&missionPool);
    battle.races[0] = LoadSet("Rule Event Fired Action \"U.r0 := U.r0 + 1; E.off := 1\" end");
    battle.races[0]->Attach(&race0);
    battle.races[1] = LoadSet("Rule Event Fired Action \"U.r1 := U.r1 + 1; U.offSeen := E.off\" end");
    battle.races[1]->Attach(&race1);
    battle.units[0] = {&ship0, LoadSet("Rule Event Fired Action \"U.u0 := U.u0 + 1\" end"), "first"};
    battle.units[1] = {&ship1, LoadSet("Rule Event Fired Action \"U.u1 := U.u1 + 1; U.own := O.this = this\" end"),
                       "second"};
    battle.units[0].rules->Attach(&ship0);
    battle.units[1].rules->Attach(&ship1);
    SetScriptBattle(&battle);
    ActiveMissionRules = mission;

    VarTree args;
    // The order is the mission, then for each race its own rules followed by its units. Race 0
    // sets E.off, which holds back its unit but not race 1.
    FireRaceEvent(nullptr, &args, "Fired", -1);
    EXPECT_FLOAT_EQ(U("m"), 1);
    EXPECT_FLOAT_EQ(U("r0"), 1);
    EXPECT_FLOAT_EQ(U("u0"), 0);  // race 0 consumed it for its units
    EXPECT_FLOAT_EQ(U("r1"), 1);
    EXPECT_FLOAT_EQ(U("offSeen"), 0);  // reset before the next race
    EXPECT_FLOAT_EQ(U("u1"), 1);
    EXPECT_FLOAT_EQ(U("own"), 1);

    global->SetVar("stopAll", 1);
    // The mission now consumes the event before the races see it, so only U.m moves. Null
    // arguments still leave the rules an E pool to write off into.
    FireRaceEvent(nullptr, nullptr, "Fired", -1);
    EXPECT_FLOAT_EQ(U("m"), 2);
    EXPECT_FLOAT_EQ(U("r0"), 1);
    EXPECT_FLOAT_EQ(U("r1"), 1);
}

TEST_F(RuleSetTest, EventsThatRaiseThemselvesEndInAScriptError) {
    cRuleSet* rs = LoadSet(R"X(
        Rule Event Loop Action "U.depth := U.depth + 1; localEvent(Loop)" end
    )X");
    rs->Attach(pool);
    cRuleSet::FireEvent(rs, nullptr, "Loop");
    // Each level counts once before raising the next, so the count equals the limit exactly. The
    // raise beyond it fails with one error box, not one for each level on the way back.
    EXPECT_FLOAT_EQ(U("depth"), static_cast<float>(ScriptEventDepthLimit));
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    EXPECT_NE(host.errorBoxes[0].find("Event Loop nested too deeply"), std::string::npos);
    EXPECT_NE(host.errorBoxes[0].find("Rule: event Loop"), std::string::npos);

    // Raising itself twice per level would double the work per level: once
    // the limit is hit, the remaining raises of that event fail at once.
    cRuleSet* fan = LoadSet(R"X(
        Rule Event Fan Action "U.calls := U.calls + 1; localEvent(Fan); localEvent(Fan)" end
    )X");
    // The fan set gets a pool of its own because the fixture's pool already has a rule set
    // attached.
    VarTree fanPool;
    fan->Attach(&fanPool);
    cRuleSet::FireEvent(fan, nullptr, "Fan");
    // Two raises on each level would make about two to the power of the limit calls if every
    // branch went on. The bound allows a linear number, and one more box covers the whole run.
    EXPECT_LE(U("calls"), 2.0f * static_cast<float>(ScriptEventDepthLimit) + 2);
    EXPECT_EQ(host.errorBoxes.size(), 2u);
    // The next outermost event runs normally again.
    global->SetVar("depth", 0);
    cRuleSet::FireEvent(rs, nullptr, "Loop");
    EXPECT_FLOAT_EQ(U("depth"), static_cast<float>(ScriptEventDepthLimit));
}

TEST_F(RuleSetTest, ScriptBoxesWithoutADisplayTakeTheirDefaultAnswer) {
    host.noBoxes = true;  // headless or a dedicated server
    Eval("msgbox(\"hello\")");
    EXPECT_TRUE(host.messageBoxes.empty());
    EXPECT_TRUE(ConsoleHas("Script message: hello"));
    // A script error is logged, shows no box, and the statement goes on.
    EXPECT_FLOAT_EQ(Eval("assert(0); after := 1; after"), 1);
    EXPECT_TRUE(host.errorBoxes.empty());
    EXPECT_TRUE(ConsoleHas("***** SCRIPT ERROR"));
    EXPECT_TRUE(ConsoleHas("Assertion failed."));
    // With a display the boxes are shown.
    host.noBoxes = false;
    Eval("msgbox(\"shown\")");
    ASSERT_EQ(host.messageBoxes.size(), 1u);
    EXPECT_EQ(host.messageBoxes[0], "Script message|shown");
    Eval("assert(0)");
    EXPECT_EQ(host.errorBoxes.size(), 1u);
    // The default host has no display.
    SetScriptHost(nullptr);
    // The value 2 shows that the default host, too, lets the statement go on after the failed
    // assert.
    EXPECT_FLOAT_EQ(Eval("assert(0); after := 2; after"), 2);
    SetScriptHost(&host);
}

TEST_F(RuleSetTest, StateBlockIsWrittenReadAndWrittenAgainIdentically) {
    cRuleSet* a = LoadSet(kShipRules);
    a->Attach(pool);
    // The block records differences from the loaded text, so a set in which no rule was switched
    // has no Rule or Event entries.
    ScriptStringWriter untouched;
    a->SaveState(untouched, "", "RULESET");
    EXPECT_EQ(untouched.Text().find("Rule "), std::string::npos);
    EXPECT_EQ(untouched.Text().find("Event "), std::string::npos);

    cRuleSetMachine* mood = a->FindMachine("Mood");
    Eval("ChangeState(Calm, 0); speed := 4", mood);
    Eval("ChangeState(Deep, 0)", mood->current->rules->machines[0]);
    Eval("disable(\"Off\")");
    // Switches two of the set's own rules away from their text: the first one off, and Off, which
    // the text disables, on.
    a->eventRules[0]->enabled = false;
    a->EnableRules("Off");
    ScriptStringWriter w1;
    a->SaveState(w1, "\t", "TACTICS_RULES");
    // An Event entry holds the index of the rule and its new state: rule 2 is Off, now 1, and rule
    // 0 is now 0. Rule 1 is as loaded and has no entry to expect.
    EXPECT_NE(w1.Text().find("\t\tEvent 2 1\r\n"), std::string::npos);
    EXPECT_NE(w1.Text().find("\t\tEvent 0 0\r\n"), std::string::npos);

    cRuleSet* b = LoadSet(kShipRules);
    VarTree other;
    b->Attach(&other);
    b->eventRules[1]->enabled = false;  // reset by loading
    std::string text = w1.Text();
    // LoadState starts behind the block's tag, so the tag is cut off here.
    size_t cut = text.find("TACTICS_RULES") + std::strlen("TACTICS_RULES");
    LoadingSaveGame = true;
    // The machines of a take their ids back in b; a's go first.
    Vars::FromBits(mood->GetID());
    ScriptTextReader r(text.substr(cut), "save");
    // From here on mood points into freed memory. The text was taken and the machine's id read
    // while the set was still alive.
    cRuleSet::Delete(Forget(a));
    b->LoadState(r);
    LoadingSaveGame = false;
    Vars::AssignMissingIDs();
    EXPECT_TRUE(b->eventRules[1]->enabled);
    cRuleSetMachine* bm = b->FindMachine("Mood");
    ASSERT_NE(bm->current, nullptr);
    EXPECT_EQ(bm->current->name, "Calm");
    EXPECT_FLOAT_EQ(bm->GetVarOrZero("speed"), 4);
    ScriptStringWriter w2;
    b->SaveState(w2, "\t", "TACTICS_RULES");
    // Comparing whole texts also covers what is not checked one by one above, such as the state of
    // the nested machine.
    EXPECT_EQ(w1.Text(), w2.Text());
}

TEST_F(RuleSetTest, InstancesShareTheTemplateAndLiveApart) {
    cRuleSet* t = LoadSet(kShipRules);
    cRuleSet* inst = new cRuleSet();
    inst->InitFromTemplate(t);
    inst->Attach(pool);
    EXPECT_EQ(inst->name, "Ship");
    EXPECT_EQ(inst->eventRules.size(), t->eventRules.size());
    // The action trees are shared by pointer, while the machines are separate objects, because an
    // instance has its own current state.
    EXPECT_EQ(inst->eventRules[0]->action, t->eventRules[0]->action);
    cRuleSetMachine* m = inst->FindMachine("mood");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m, t->FindMachine("mood"));
    EXPECT_EQ(m->states[0]->rules->name, "Ship$Mood.Calm");
    Eval("ChangeState(Calm, 0)", m);
    cRuleSet::FireEvent(inst, nullptr, "Hit");
    // Calm gives 1 and the set's own rules 4 and 5. Inner and Other have not been put into a state
    // and add nothing.
    EXPECT_FLOAT_EQ(U("log"), 145);
    // The instance was made here and is not on the fixture's list, so retiring it is what frees
    // it. The template stays with the fixture.
    inst->Retire();
    DeleteRetiredRuleSets();
    // The template still works after its instance is gone.
    VarTree p2;
    t->Attach(&p2);
    global->SetVar("log", 0);
    cRuleSet::FireEvent(t, nullptr, "Hit");
    // No 1 in front: the instance's move to Calm did not reach the template's machine, which is
    // still without a state.
    EXPECT_FLOAT_EQ(U("log"), 45);
}

TEST_F(RuleSetTest, OnAClientNoRuleRuns) {
    host.client = true;
    // The client flag is set before loading because the load itself leaves out the event rules.
    // Rules without an event are kept.
    cRuleSet* rs = LoadSet("Rule Event Go Action \"U.x := 1\" end Rule Name Plain Action \"1\" end");
    EXPECT_TRUE(rs->eventRules.empty());
    EXPECT_EQ(rs->plainRules.size(), 1u);
    rs->Attach(pool);
    EXPECT_FLOAT_EQ(cRuleSet::FireEvent(rs, nullptr, "Go"), 0);
    host.client = false;
}

}  // namespace
