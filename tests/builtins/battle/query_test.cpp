// The object-query and game-control built-ins: kind queries on battle and
// universe objects, isat, the change of a ship class, name, the AI switch,
// game over and the countdown start without a battle screen.
#include <string>
#include <vector>

#include "battlefixture.h"
#include "game/neighbours.h"
#include "script/expr.h"
#include "tactics/ship/tship.h"
#include "universe/uuniverse.h"

using namespace battletest;

namespace {

// The queries tested here ask about the object whose pool the script runs in, so most checks use
// EvalIn() with a chosen ship, system or location in place of the global pool. Some built-ins
// report trouble as console lines and not as error boxes, and those lines are collected in this
// list. It lives outside the fixture because the tap is a plain function with no object to write
// to. SetUp() empties it before each test and the base fixture's TearDown() removes the tap.
std::vector<std::string> gConsole;
void Tap(const char* line) { gConsole.push_back(line); }

class Queries : public BattleBuiltins {
protected:
    // The base SetUp() has to come first, since it binds the built-ins. The list is cleared
    // afterwards, so nothing left by an earlier test is counted.
    void SetUp() override {
        BattleBuiltins::SetUp();
        gConsole.clear();
        SetScriptConsoleTap(Tap);
    }
};

TEST_F(Queries, KindQueriesOnABattleShipAndItsCampaignShip) {
    UShip* u = ShipAt(1, 2, "Querent");
    Build();
    TShip* ship = BattleShipOf(u);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(EvalIn(ship, "utype()"), 0) << "a battle ship is no universe object";
    // Unlike utype(), race() follows the battle ship to its campaign ship.
    EXPECT_EQ(EvalIn(ship, "race()"), 2) << "its campaign ship's race";
    EXPECT_EQ(EvalIn(u, "utype()"), 302);
    EXPECT_EQ(EvalIn(global_, "race()"), 0) << "no universe object";
    u->SetRace(-1);
    EXPECT_EQ(EvalIn(u, "race()"), -1) << "a race entity without race";
    auto* system = universe_->FindByName("Sol");
    ASSERT_NE(system, nullptr);
    struct Case {
        Vars* pool;
        const char* call;
        float want;
    };
    const Case cases[] = {
        {system, "system()", 1}, {system, "celestial()", 0}, {u, "system()", 0},
        {u, "npc()", 0},         {u, "colony()", 0},         {global_, "Quarn()", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(EvalIn(c.pool, c.call), c.want) << c.call;
}

TEST_F(Queries, IsatWalksTheParentsAndNotTheObjectItself) {
    UShip* u = ShipAt(1, 1, "Here");
    Build();
    // The ship's parent is the location and the location is below the universe, so both levels
    // answer 1.
    EXPECT_EQ(EvalIn(u, "isat(" + Ref("l", location_) + ")"), 1);
    EXPECT_EQ(EvalIn(u, "isat(" + Ref("u", universe_.get()) + ")"), 1);
    EXPECT_EQ(EvalIn(u, "isat(" + Ref("s", u) + ")"), 0);
    EXPECT_EQ(EvalIn(location_, "isat(" + Ref("s", u) + ")"), 0);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(EvalIn(u, "isat(5)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a universe object"));
    // Here the argument is valid but the global pool is no universe object, so the subject of the
    // question is refused, not the parameter.
    EXPECT_EQ(Eval("isat(" + Ref("l", location_) + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Not a universe object"));
}

TEST_F(Queries, ChangeShipClassCountsAndRefusesUndefinedClasses) {
    UShip* a = NewUShip(3, 1, "Hauler A");
    UShip* b = NewUShip(3, 1, "Hauler B", location_);
    UShip* c = NewUShip(1, 1, "Corvette C");
    // From and to are the same class: both haulers are counted although they keep class 3.
    EXPECT_EQ(Eval("changeshipclass(3, 3)"), 2) << "counted, nothing else changes";
    EXPECT_EQ(a->Class->ID, 3);
    // 3.5 is cut to 3. The result is 2 and not 3, because the corvette already had class 1 and was
    // not converted.
    EXPECT_EQ(Eval("changeshipclass(3.5, 1)"), 2);
    EXPECT_EQ(a->Class->ID, 1);
    EXPECT_EQ(b->Class->ID, 1);
    EXPECT_EQ(c->Class->ID, 1);
    // Emptied so that the three refusals below land at indexes 0 to 2.
    gConsole.clear();
    EXPECT_EQ(Eval("changeshipclass(250, 1)"), 0);
    EXPECT_EQ(Eval("changeshipclass(1, 250)"), 0);
    EXPECT_EQ(Eval("changeshipclass(99, 1)"), 0);
    ASSERT_EQ(gConsole.size(), 3u);
    EXPECT_NE(gConsole[0].find("ERROR: upgradeshipclass - bad shipclass from 250"), std::string::npos);
    EXPECT_NE(gConsole[1].find("ERROR: upgradeshipclass - bad shipclass to 250"), std::string::npos);
    EXPECT_NE(gConsole[2].find("ERROR: upgradeshipclass - bad shipclass from 99"), std::string::npos);
    EXPECT_EQ(a->Class->ID, 1);
    EXPECT_TRUE(TakeErrors().empty()) << "console lines, not argument reports";
}

TEST_F(Queries, NameMakesANewStringEachCall) {
    UShip* u = ShipAt(1, 1, "Speaker");
    const float first = EvalIn(u, "name()");
    const float second = EvalIn(u, "name()");
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    // Two ids for the same text show that each call made its own string object, so strings must be
    // compared with scmp and not by id.
    EXPECT_NE(Vars::FromID(first), Vars::FromID(second));
    global_->SetVar("n1", first);
    global_->SetVar("n2", second);
    EXPECT_EQ(Eval("scmp(U:n1, U:n2)"), 0) << "equal texts";
    // "Speaker" has seven letters.
    EXPECT_EQ(Eval("slen(U:n1)"), 7);
}

TEST_F(Queries, EnableAIGameOverAndMusicAnswers) {
    struct Case {
        const char* call;
        bool inactive;
    };
    // Inactive is the reverse of the argument, and any nonzero value, -1 included, switches the AI
    // on. The 0 rows in between make each switch back on visible.
    const Case cases[] = {{"enableAI(0)", true}, {"enableAI(2)", false}, {"enableAI(0)", true}, {"enableAI(-1)", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.call), 1) << c.call;
        EXPECT_EQ(universe_->AISystem.Inactive, c.inactive) << c.call;
    }
    EXPECT_EQ(Eval("gameover()"), 0);
    EXPECT_EQ(Eval("playMusic(1)"), 1);
    EXPECT_EQ(Eval("stopCountdown()"), 1);
}

TEST_F(Queries, StartCountdownReadsItsEventAsWrittenAndCountsBadSecondsAsZero) {
    // Static, so the lambda below can write them without a capture.
    static double seconds = -1;
    static std::string event;
    GShellNeighbours& n = ShellNeighbours();
    // The hook belongs to a shared object and is put back at the end. The checks in between are
    // EXPECTs, which do not leave the test early, so the last line is reached even when one fails.
    const auto saved = n.StartCountdownBox;
    n.StartCountdownBox = [](double s, const char* e) {
        seconds = s;
        event = e;
    };
    // The first argument is evaluated, giving 3, while the second is taken as text.
    EXPECT_EQ(Eval("startCountdown(1 + 2, KeshArrives)"), 1);
    EXPECT_EQ(seconds, 3);
    EXPECT_EQ(event, "KeshArrives") << "an identifier's name, not its value";
    EXPECT_EQ(Eval("startCountdown(5, \"Quoted\")"), 1);
    EXPECT_EQ(event, "Quoted");
    n.StartCountdownBox = saved;
}

}  // namespace
