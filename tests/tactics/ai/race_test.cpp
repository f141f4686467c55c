// The race AI: starting relations, which relation changes raise
// "RelationChanged", auto-enemy for recent shots only, "AIInit" on the
// mission rules alone, tactics that drop every AI ship's command when
// replaced or cleared (its event, id and group leader) and empty its
// closing list without undocking it, and a 30th unit that finds no slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "rulesfixture.h"
#include "support/tempdir.h"
#include "tactics/ai/tairace.h"
#include "tactics/orders/tgroup.h"
#include "tactics/ship/tbattle.h"
#include "tactics/shipmotion/closingcheck.h"
#include "universe/uship.h"

namespace {

using aitest::RulesFixture;

class RaceAI : public RulesFixture {
protected:
    void TearDown() override {
        SetTNetLink(nullptr);
        RulesFixture::TearDown();
    }
};

constexpr const char* kCountRelations =
    R"X(Rule Event RelationChanged Action "U.changes := U.changes + 1; U.airace := E.airace; U.race := E.race; U.prev := E.prevrelation; U.rel := E.relation" end)X";

TEST_F(RaceAI, RelationsStartFromTheUniverseOrAllHostileInMultiplayer) {
    universe_->Relations[4][5] = 1;
    universe_->Relations[4][6] = 3;
    shiptest::RecordingNet net;
    const struct {
        bool multiplayer;
        int towards5, towards6;
    } cases[] = {{false, 1, 3}, {true, 2, 2}};
    for (const auto& c : cases) {
        SetTNetLink(c.multiplayer ? &net : nullptr);
        TAIRace ai;
        ASSERT_TRUE(ai.Init(nullptr, 4, nullptr));
        EXPECT_EQ(ai.Relations[4], 0);
        EXPECT_EQ(ai.Relations[5], c.towards5) << c.multiplayer;
        EXPECT_EQ(ai.Relations[6], c.towards6) << c.multiplayer;
        EXPECT_TRUE(ai.AutoEnemy);
        EXPECT_TRUE(ai.FirstTPTurn);
        if (c.multiplayer)
            for (int r = 0; r < TAIRace::kRaces; ++r)
                if (r != 4) EXPECT_EQ(ai.Relations[r], 2) << r;
    }
}

TEST_F(RaceAI, OnlyAChangeWhileTheBattleRunsWithMissionRulesIsRaised) {
    MissionRules(kCountRelations);
    TScene* s = BuildBattle();
    ASSERT_NE(s, nullptr);
    TAIRace* ai = AI(kOwn);
    const struct {
        const char* what;
        int race, value;
        bool running, rules;
        bool result;
        int changes;  // events raised
    } cases[] = {
        {"unchanged", kEnemy, 2, true, true, true, 0},
        {"own race", kOwn, 2, true, true, false, 0},
        {"past the last race", 65, 2, true, true, false, 0},
        {"negative race", -1, 2, true, true, false, 0},
        {"not running", 7, 1, false, true, true, 0},
        {"no mission rules", 8, 1, true, false, true, 0},
        {"a change", 9, 4, true, true, true, 1},
    };
    for (const auto& c : cases) {
        global_->SetVar("changes", 0);
        s->TBattle::Running = c.running;
        ActiveMissionRules = c.rules ? missionRules_ : nullptr;
        const int before = c.race >= 0 && c.race < 65 ? ai->Relations[c.race] : 0;
        EXPECT_EQ(ai->SetRelation(c.race, c.value), c.result) << c.what;
        if (c.result) EXPECT_EQ(ai->Relations[c.race], c.value) << c.what;
        if (!c.result && c.race >= 0 && c.race < 65) EXPECT_EQ(ai->Relations[c.race], before) << c.what;
        EXPECT_EQ(U("changes"), c.changes) << c.what;
        if (c.changes) {
            EXPECT_EQ(U("airace"), kOwn);
            EXPECT_EQ(U("race"), c.race);
            EXPECT_EQ(U("prev"), before);
            EXPECT_EQ(U("rel"), c.value);
        }
    }
    s->TBattle::Running = true;
}

// An allied race that shot at one of the race's ships within the two
// seconds before a cycle turns hostile; an older shot is not noticed, nor
// is a race that never shot, even in the battle's first two seconds.
TEST_F(RaceAI, AutoEnemyTurnsARecentAlliedShooterHostile) {
    MissionRules(kCountRelations);
    const int ally = 3;
    const struct {
        const char* what;
        bool autoEnemy;
        double age;  // seconds before the cycle; < 0: never shot
        double time;    // the scene time of the cycle
        int relation;
    } cases[] = {
        {"shot a second ago", true, 1.0, 100, 2},
        {"shot 2.5 seconds ago", true, 2.5, 110, 1},
        {"auto-enemy off", false, 1.0, 120, 1},
        {"never shot, one second into the battle", true, -1, 1, 1},
    };
    TScene* s = BuildBattle();
    ASSERT_NE(s, nullptr);
    for (const auto& c : cases) {
        s->Time = c.time;
        global_->SetVar("changes", 0);
        TAIRace* ai = AI(kOwn);
        ai->Relations[ally] = 1;
        ai->AutoEnemy = c.autoEnemy;
        Own(1)->ShotByRaces[ally] = c.age < 0 ? 0 : s->Time - c.age;
        Own(1)->ShotByRaces[kOwn] = s->Time - 0.5;  // its own race's shot changes nothing
        Cycle();
        EXPECT_EQ(ai->Relations[ally], c.relation) << c.what;
        EXPECT_EQ(ai->Relations[kOwn], 0) << c.what;
        EXPECT_EQ(U("changes"), c.relation == 2 ? 1 : 0) << c.what;
        if (c.relation == 2) {
            EXPECT_EQ(U("prev"), 1);
            EXPECT_EQ(U("rel"), 2);
            EXPECT_EQ(U("race"), ally);
        }
        Own(1)->ShotByRaces[ally] = 0;
    }
}

// "AIInit" reaches the mission rules only, once, in battles of a type
// other than 0; a race without a civilization reports -1.
TEST_F(RaceAI, AIInitReachesOnlyTheMissionRulesOnce) {
    MissionRules(R"X(Rule Event AIInit Action "U.inits := U.inits + 1; U.civ := E.civilization; U.who := E.race" end)X");
    Rules(R"X(Rule Event AIInit Action "U.tactics := U.tactics + 1" end)X", "InitProbe");
    TScene* s = BuildBattle();
    ASSERT_NE(s, nullptr);
    TAIRace* ai = AI(kOwn);
    ai->SetTactics("InitProbe", nullptr);
    ASSERT_NE(ai->Tactics, nullptr);
    UCivilization* civ = universe_->Races[kOwn].Civilization;
    ASSERT_NE(civ, nullptr);
    const struct {
        const char* what;
        int battleType;
        bool civilization;
        int inits;
        float reported;
    } cases[] = {
        {"battle type 0", 0, true, 0, 0},
        {"a mission battle", 1, true, 1, float(civ->ID)},
        {"a race without civilization", 1, false, 1, -1},
    };
    for (const auto& c : cases) {
        for (const char* v : {"inits", "civ", "who", "tactics"}) global_->SetVar(v, 0);
        s->BattleType = c.battleType;
        ai->FirstTPTurn = true;
        universe_->Races[kOwn].Civilization = c.civilization ? civ : nullptr;
        const int tp = ai->TPCounter;
        ai->TacticsTick();
        ai->TacticsTick();
        EXPECT_EQ(ai->TPCounter, tp + 2) << c.what;
        EXPECT_EQ(U("inits"), c.inits) << c.what;
        EXPECT_EQ(U("tactics"), 0) << c.what;
        EXPECT_EQ(ai->FirstTPTurn, c.inits == 0) << c.what;
        if (c.inits) {
            EXPECT_EQ(U("civ"), c.reported) << c.what;
            EXPECT_EQ(U("who"), kOwn) << c.what;
        }
    }
    universe_->Races[kOwn].Civilization = civ;
}

// Every race AI holds a unit for every AI ship, so replacing one race's
// tactics drops the commands of all of them; an unknown name clears the
// tactics; arguments raise "TacticInit" for that race.
TEST_F(RaceAI, ReplacingTacticsDropsEveryAIShipsCommand) {
    MissionRules(R"X(Rule Event TacticInit Action "U.tinit := U.tinit + 1" end)X");
    Rules(R"X(Rule Event TacticInit Action "U.mine := T.race" end)X", "First");
    Rules(R"X(Rule Event TacticInit Action "U.mine := 100 + T.race" end)X", "Second");
    TScene* s = BuildBattle();
    ASSERT_NE(s, nullptr);
    TAIRace* ai = AI(kOwn);
    VarTree args;
    ai->SetTactics("First", &args);
    ASSERT_NE(ai->Tactics, nullptr);
    EXPECT_EQ(U("tinit"), 1);
    EXPECT_EQ(U("mine"), kOwn);
    EXPECT_EQ(ai->VARS->GetVarOrZero("race"), kOwn);
    std::vector<TShip*> all;
    for (int i = 0; i < 3; ++i) all.insert(all.end(), {Own(i), Enemy(i)});
    for (TShip* ship : all) ship->OrderRules = Rules(R"X(Rule Event Idle Action "1" end)X");
    ai->SetTactics("Second", nullptr);
    ASSERT_NE(ai->Tactics, nullptr);
    EXPECT_EQ(U("tinit"), 1) << "no arguments, no TacticInit";
    for (TShip* ship : all) EXPECT_EQ(ship->OrderRules, nullptr) << ship->GetName();
    for (TShip* ship : all) ship->OrderRules = Rules(R"X(Rule Event Idle Action "1" end)X");
    ai->SetTactics("NoSuchTactics", nullptr);
    EXPECT_EQ(ai->Tactics, nullptr);
    for (TShip* ship : all) EXPECT_EQ(ship->OrderRules, nullptr) << ship->GetName();
    // Without tactics there is nothing to clear and commands stay.
    Own(0)->OrderRules = Rules(R"X(Rule Event Idle Action "1" end)X");
    ai->ClearTactics();
    EXPECT_NE(Own(0)->OrderRules, nullptr);
    Own(0)->OrderRules->Retire();
    Own(0)->OrderRules = nullptr;
}

// Clearing a race's tactics drops each AI ship's order the way the ship
// itself does: "ClearCommand" runs once on every order, "commandid"
// returns to 0, and a group loses the member as a follower of its orders
// and elects its leader again. A ship without an order keeps its values.
TEST_F(RaceAI, ClearingTacticsDropsEachOrderWithItsEventIdAndGroupLeader) {
    Rules(R"X(Rule Event TacticInit Action "1" end)X", "First");
    TScene* s = BuildBattle();
    ASSERT_NE(s, nullptr);
    TAIRace* ai = AI(kOwn);
    ai->SetTactics("First", nullptr);
    ASSERT_NE(ai->Tactics, nullptr);
    TGroup* g = TGroup::Create(s, kOwn, 0);
    for (TShip* ship : {Own(1), Own(2)}) {
        g->AddShip(ship);
        ship->PlayerCommandGroup = g;
    }
    g->UpdateLeader();
    ASSERT_EQ(g->Leader, Own(2)) << "the larger one";
    const char* order = R"X(Rule Event ClearCommand Action "U.cleared := U.cleared + 1" end)X";
    const std::vector<TShip*> ordered = {Own(0), Own(2), Enemy(1)};
    for (TShip* ship : ordered) {
        ship->OrderRules = Rules(order);
        ship->SetVar("commandid", 7);
    }
    Own(1)->SetVar("commandid", 3);
    ai->ClearTactics();
    EXPECT_EQ(ai->Tactics, nullptr);
    EXPECT_EQ(U("cleared"), 3);
    for (TShip* ship : ordered) {
        SCOPED_TRACE(ship->GetName());
        EXPECT_EQ(ship->OrderRules, nullptr);
        float id = -1;
        EXPECT_TRUE(ship->GetVar("commandid", id));
        EXPECT_EQ(id, 0);
    }
    float kept = 0;
    EXPECT_TRUE(Own(1)->GetVar("commandid", kept));
    EXPECT_EQ(kept, 3) << "no order, nothing dropped";
    EXPECT_EQ(Own(2)->PlayerCommandGroup, nullptr);
    EXPECT_EQ(g->Leader, Own(1)) << "the member still in the group's orders";
}

// Clearing a race's tactics empties every AI ship's closing list (all ten
// entries and the count) and drops its maneuver, sets a craft free of its
// launch, and leaves a docked ship at its carrier's dock. Requests that the
// decision makers gathered in the cycle under way are still steered at its
// end.
TEST_F(RaceAI, ClearingTacticsEmptiesClosingListsFreesCraftAndKeepsTheDocked) {
    Rules(R"X(Rule Event TacticInit Action "1" end)X", "First");
    TScene* s = BuildBattle();
    ASSERT_NE(s, nullptr);
    Cycle();  // the units take their inventories (engines)
    TAIRace* ai = AI(kOwn);
    ai->SetTactics("First", nullptr);
    ASSERT_NE(ai->Tactics, nullptr);

    // The frigate carries two dock guides. Own0 (an ordinary ship) docks at
    // one of them; Own2 flies as a craft that the AIs already knew as a
    // ship and is being launched from the other.
    TShip* carrier = Own(1);
    TShip* docked = Own(0);
    TShip* craft = Own(2);
    carrier->NumGuides = 0;
    carrier->AddGuide(0, MakeVector(0, 0, 20), MakeVector(0, 0, 300));
    carrier->AddGuide(0, MakeVector(0, 0, -20), MakeVector(0, 0, -300));
    docked->RequestDock(carrier);
    docked->EnterDock();
    docked->ArriveAtDock();
    docked->FinishDocking();
    ASSERT_EQ(docked->State.Docking, 4);
    const int dock = docked->State.DockGuide;
    ASSERT_TRUE(dock == 0 || dock == 1);
    craft->CraftKind = 4;
    ASSERT_TRUE(craft->Launch(carrier));
    ASSERT_EQ(craft->State.Docking, 5);
    ShipGuide* launchGuide = craft->DockGuidePtr();
    ASSERT_NE(launchGuide, nullptr);

    // Every AI ship, of either race, holds a full closing list in which
    // every field of every entry is set, and flies a maneuver.
    std::vector<TShip*> all;
    for (int i = 0; i < 3; ++i) all.insert(all.end(), {Own(i), Enemy(i)});
    for (TShip* ship : all) {
        for (ClosingOrder& c : ship->Closing) {
            c.Mode = 2;
            c.Strength = 0.5f;
            c.Ship = Enemy(0);
            c.Range = 3;
            c.TerrCenter = Enemy(1);
            c.TerrMinRad = 100, c.TerrMaxRad = 200;
            c.AbsPos = MakeVector(1, 2, 3);
            c.Tag = 2;
        }
        ship->NumClosing = kMaxClosing;
        ship->CurrentManeuver = 3;
    }
    // The carrier's decision maker has gathered a move this cycle.
    TAIDecMaker* dm = DecMakerOf(carrier);
    ASSERT_NE(dm, nullptr);
    ASSERT_GT(dm->Unit->EngineCount, 0);
    const Vector3 goal = MakeVector(500, 0, 900);
    AIMotion* request = dm->AppendMotion();
    ASSERT_NE(request, nullptr);
    *request = AIMotion{false, kMotionPoint, nullptr, 0, goal, 0.9f, kMotionCommand};

    ai->ClearTactics();
    EXPECT_EQ(ai->Tactics, nullptr);
    for (TShip* ship : all) {
        SCOPED_TRACE(ship->GetName());
        ExpectClosingListEmpty(*ship);
        EXPECT_EQ(ship->CurrentManeuver, 0);
    }
    EXPECT_EQ(docked->State.Docking, 4) << "still docked";
    EXPECT_EQ(docked->State.DockTarget, carrier);
    EXPECT_EQ(docked->State.DockGuide, dock);
    EXPECT_EQ(carrier->Guides[dock].Ship, docked);
    EXPECT_EQ(docked->Parent, static_cast<SEntity*>(carrier));
    EXPECT_EQ(craft->State.Docking, 0) << "the launch is over";
    EXPECT_EQ(craft->State.DockTarget, nullptr);
    EXPECT_EQ(launchGuide->Ship, nullptr) << "its guide is free again";
    EXPECT_EQ(craft->Parent, nullptr);

    // The cycle's end steers the carrier by the move it gathered.
    dm->Steer();
    ASSERT_EQ(carrier->NumClosing, 1);
    EXPECT_EQ(carrier->Closing[0].Mode, uint32_t(kMotionPoint));
    EXPECT_EQ(VectorLength(VectorSub(carrier->Closing[0].AbsPos, goal)), 0.0f);
}

// The log of a test, in a file of its own.
class LogFile {
public:
    LogFile() : path_((dir_.Path() / "test.log").string()) {
        LogSetPath(path_.c_str());
        LogEnable(true);
    }
    ~LogFile() { LogSetPath(nullptr); }
    std::string Text() const { return quarn::test::TempDir::Read(path_); }

private:
    quarn::test::TempDir dir_;
    std::string path_;
};

TEST_F(RaceAI, AUnitWithoutAFreeSlotStaysOutsideTheAIAndSaysSo) {
    TScene* s = BuildBattle();
    ASSERT_NE(s, nullptr);
    LogFile log;
    TShip* late = Own(0);
    const int had = late->UnitSlot;
    late->UnitSlot = 0;
    s->UnitSlots[had] = nullptr;
    for (int i = 1; i < kUnitSlots; ++i)
        if (!s->UnitSlots[i]) s->UnitSlots[i] = Enemy(0);
    EXPECT_FALSE(AI(kOwn)->AddUnit(late));
    EXPECT_EQ(late->UnitSlot, 0);
    EXPECT_NE(log.Text().find("ai: no free unit slot for ship \"Own0\" (29 in use)"), std::string::npos) << log.Text();
    for (int i = 1; i < kUnitSlots; ++i)
        if (s->UnitSlots[i] == Enemy(0) && i != Enemy(0)->UnitSlot) s->UnitSlots[i] = nullptr;
    EXPECT_TRUE(AI(kOwn)->AddUnit(late)) << "a slot freed again is taken";
    EXPECT_GT(late->UnitSlot, 0);
}

TEST_F(RaceAI, ABattleGoesOnWithMoreShipsThanUnitSlots) {
    TScene* s = BuildBattle();
    ASSERT_NE(s, nullptr);
    LogFile log;
    // Six ships are in; 23 more fill the slots and the 30th finds none.
    std::vector<TShip*> added;
    for (int i = 0; i < 24; ++i) {
        UShip* u = ShipAt(1, kOwn, ("Extra" + std::to_string(i)).c_str(), Vector3(-2000.0f, 0, 300.0f * float(i)));
        TShip* t = s->Ship_Add(u, true);
        ASSERT_NE(t, nullptr) << i;
        added.push_back(t);
    }
    for (size_t i = 0; i + 1 < added.size(); ++i) EXPECT_GT(added[i]->UnitSlot, 0) << i;
    EXPECT_EQ(added.back()->UnitSlot, 0);
    EXPECT_EQ(added.back()->AIUnit, nullptr);
    EXPECT_NE(log.Text().find("no free unit slot for ship \"Extra23\""), std::string::npos) << log.Text();
    for (int i = 0; i < 20; ++i) s->Process(0.1f);
    EXPECT_EQ(s->Ship_Find(added.back()->uShip, false), added.back()) << "still in the battle";
}

}  // namespace
