// The event built-ins that reach the mission and the battle: mEvent,
// EventEx, tEvent and StartTimer, through a battle double.
#include "scriptfixture.h"

using namespace scripttest;

namespace {

// A battle ship as the script engine sees one: a pool with letter O that
// answers the ship test. The pointer is only tested, never used.
class FakeShip : public VarTree {
public:
    FakeShip() { SetPoolLetter('O'); }
    TShip* AsTShip() override { return reinterpret_cast<TShip*>(this); }
};

// Battle double whose answers a test changes through its fields. Race 0 alone has an AI, so a
// shipRace of 3 stands for a race without one and -1 for a ship with no race.
struct OneRaceBattle : ScriptBattle {
    bool running = true;
    int shipRace = 0;
    cRuleSet* raceRules = nullptr;
    int cleared = 0;
    bool Running() override { return running; }
    bool HasRaceAI(int race) override { return race == 0; }
    cRuleSet* RaceRules(int) override { return raceRules; }
    void RaceUnits(int, std::vector<ScriptBattleUnit>&) override {}
    int ShipRace(Vars*) override { return shipRace; }
    void ClearShipCommand(Vars*) override { ++cleared; }
};

// Mission and race rules hang on separate pools, and their actions copy what they saw into U, so a
// test can check which handler ran and with which event variables.
class BattleTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        SetScriptBattle(&battle);
        battle.raceRules = LoadSet(R"X(
            Rule Event Report Action "U.cmd := E.commandid; U.ship := E.ship; U.v := E.v; 5" end
            Rule Event Failed Action "U.failed := 1" end
            Rule Event Broadcast Action "U.race := E.v" end
        )X");
        battle.raceRules->Attach(&racePool);
        mission = LoadSet(R"X(
            Rule Event Ask Action "U.seenE := E.q; U.seenP := P.q; 9" end
            Rule Event Broadcast Action "U.mission := E.v; U.fromShip := E.ship" end
            Rule Event Later Action "U.later := E.w" end
        )X");
        mission->Attach(&missionPool);
        ActiveMissionRules = mission;
    }
    OneRaceBattle battle;
    VarTree racePool, missionPool;
    cRuleSet* mission = nullptr;
    FakeShip ship;
    // Gives 0 for a variable that was never set, so a check for 0 also shows that no handler or
    // argument wrote it.
    float U(const char* n) { return global->GetVarOrZero(n); }
};

TEST_F(BattleTest, EventBuiltinsReachMissionRaceAndBattle) {
    ship.SetVar("commandid", 12);
    // The handler finds both the ship's own commandid and the v set by the argument in E; the last
    // expression of Report's action, 5, becomes the result.
    EXPECT_FLOAT_EQ(Eval("tEvent(Report, E.v := 4)", &ship), 5);
    EXPECT_FLOAT_EQ(U("cmd"), 12);
    EXPECT_FLOAT_EQ(U("v"), 4);
    EXPECT_EQ(Vars::FromID(U("ship")), &ship);
    // The capitals still reach the rule named Failed. A count of 1 here also shows that the Report
    // before it cleared no command.
    Eval("tEvent(FAILED, 0)", &ship);
    EXPECT_EQ(battle.cleared, 1);
    EXPECT_FLOAT_EQ(U("failed"), 1);

    EXPECT_FLOAT_EQ(Eval("mEvent(Ask, E.q := 3)"), 9);
    EXPECT_FLOAT_EQ(U("seenE"), 3);
    EXPECT_FLOAT_EQ(U("seenP"), 3);  // the tree stays pushed while the mission runs

    // Both rule sets have a Broadcast rule, and one call runs the two.
    EXPECT_FLOAT_EQ(Eval("EventEx(Broadcast, E.v := 2)", &ship), 1);
    EXPECT_FLOAT_EQ(U("mission"), 2);
    EXPECT_FLOAT_EQ(U("race"), 2);
    EXPECT_EQ(Vars::FromID(U("fromShip")), &ship);

    EXPECT_FLOAT_EQ(Eval("StartTimer(Later, 1, E.w := 6)"), 1);
    // The timer waits in the mission's pool, so ticking that pool by the whole delay of 1 fires
    // Later, which still finds the w given at the start.
    missionPool.TickTimers(1.0f);
    EXPECT_FLOAT_EQ(U("later"), 6);
}

TEST_F(BattleTest, EventBuiltinsOutsideABattleOrShipDoNothing) {
    EXPECT_FLOAT_EQ(Eval("tEvent(Report, 0)"), 0);
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    EXPECT_NE(host.errorBoxes[0].find("Not a ship"), std::string::npos);
    battle.shipRace = -1;
    EXPECT_FLOAT_EQ(Eval("tEvent(Report, 0)", &ship), 0);
    EXPECT_NE(host.errorBoxes.back().find("Ship has no race"), std::string::npos);
    battle.shipRace = 3;
    EXPECT_FLOAT_EQ(Eval("tEvent(Report, 0)", &ship), 0);
    EXPECT_NE(host.errorBoxes.back().find("Ship has no AI race"), std::string::npos);
    battle.running = false;
    EXPECT_FLOAT_EQ(Eval("tEvent(Report, U.touched := 1)", &ship), 0);
    EXPECT_FLOAT_EQ(Eval("StartTimer(Later, 1, U.touched := 1)"), 0);
    EXPECT_FLOAT_EQ(U("touched"), 0);  // nothing evaluated
    ActiveMissionRules = nullptr;
    EXPECT_FLOAT_EQ(Eval("mEvent(Ask, 0)"), 0);
}

}  // namespace
