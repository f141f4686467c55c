// Race relations from scripts: checks, one-sided relations and alliances,
// the "RelationChanged" event only on a change and with its variables,
// and the outer territory and unit switch of a ship.
#include <string>

#include "aibuiltinsfixture.h"
#include "tactics/scene/tscene.h"

using namespace aibuiltinstest;

namespace {

// Changes race relations through script calls and compares the AI's relation table, the alliance
// test of the scene and the event scripts receive. A relation is stored per direction, so one call
// changes one side, and an alliance needs a 1 from both. The last test turns to calls that name
// their ship as an argument and so run from the global pool, where the unit orders given by a ship
// itself would fail.
class Relations : public AIBuiltins {};

// The event's variables are copied into U so the test can read them after the call, and the
// counter tells a missing event from a repeated one.
const char* const kCountChanges =
    R"X(Rule Event RelationChanged Action "U.changes := U.changes + 1; U.airace := E.airace; U.race := E.race; U.prev := E.prevrelation; U.rel := E.relation" end)X";

TEST_F(Relations, SetRelationChecksItsArgumentsInOrder) {
    ASSERT_NE(BuildBattle(), nullptr);
    struct Case {
        const char* call;
        float result;
        const char* error;
    };
    // Valid relations run from 1 to 7, so 0 and 8 are both refused. Asking for a race's relation
    // to itself gives 0 without a report.
    const Case cases[] = {
        {"setRelation(1, 1, 2)", 0, "Parameter 2: The two races are identical"},
        {"setRelation(1, 2, 0)", 0, "Parameter 3: Invalid relation"},
        {"setRelation(1, 2, 8)", 0, "Parameter 3: Invalid relation"},
        {"setRelation(1, 9, 2)", 0, "Parameter 2: Invalid race ID"},
        {"setRelationAll(1, 8)", 0, "Parameter 2: Invalid relation"},
        {"setRelationAll(0, 1)", 0, "Parameter 1: Not an AI race"},
        {"enableAutoEnemy(0, 1)", 0, "Parameter 1: Not an AI race"},
        {"getRelation(1, 1)", 0, ""},
        {"getRelation(1, 2)", 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EvalIn(global_, c.call), c.result) << c.call;
        if (*c.error)
            EXPECT_TRUE(OneErrorSaying(c.error)) << c.call;
        else
            EXPECT_TRUE(TakeErrors().empty()) << c.call;
    }
    EXPECT_EQ(AI(1)->Relations[2], 2) << "every failure left the relation";
    // This has to be checked before the getRelation call below, which creates the AI of race 0.
    EXPECT_EQ(AI(0), nullptr) << "setRelationAll and enableAutoEnemy make no AI race";
    // setRelationAll may store 0, which setRelation refuses.
    EXPECT_EQ(EvalIn(global_, "setRelationAll(1, 0)"), 1);
    EXPECT_EQ(AI(1)->Relations[2], 0);
    EXPECT_EQ(AI(1)->Relations[0], 0);
    // getRelation makes the race's AI when missing.
    EXPECT_EQ(EvalIn(global_, "getRelation(0, 1)"), float(universe_->Relations[0][1]));
    EXPECT_NE(AI(0), nullptr);
}

TEST_F(Relations, AlliancesNeedBothSidesAndOnlyChangesAreRaised) {
    MissionRules(kCountChanges);
    ASSERT_NE(BuildBattle(), nullptr);
    EXPECT_EQ(EvalIn(global_, "setRelation(1, 2, 2)"), 1);
    EXPECT_EQ(U("changes"), 0) << "an unchanged relation raises nothing";
    // No cycle runs before the checks: the event is raised within the call itself.
    EXPECT_EQ(EvalIn(global_, "setRelation(1, 2, 1)"), 1);
    EXPECT_EQ(U("changes"), 1);
    EXPECT_EQ(U("airace"), 1);
    EXPECT_EQ(U("race"), 2);
    EXPECT_EQ(U("prev"), 2);
    EXPECT_EQ(U("rel"), 1);
    EXPECT_EQ(EvalIn(global_, "getRelation(2, 1)"), 2) << "one-sided";
    EXPECT_FALSE(scene_->AreAllied(1, 2));
    EXPECT_EQ(EvalIn(global_, "setRelation(2, 1, 1)"), 1);
    EXPECT_TRUE(scene_->AreAllied(1, 2));
    // Replacing the 1 on one side is enough to end the alliance, although race 1 still holds its
    // own.
    EXPECT_EQ(EvalIn(global_, "setRelation(2, 1, 5)"), 1) << "3 to 7 are stored";
    EXPECT_EQ(EvalIn(global_, "getRelation(2, 1)"), 5);
    EXPECT_FALSE(scene_->AreAllied(1, 2));
    EXPECT_EQ(EvalIn(global_, "enableAutoEnemy(1, 0)"), 1);
    EXPECT_FALSE(AI(1)->AutoEnemy);
}

TEST_F(Relations, OuterTerritoryAndUnitSwitchActOnTheArgumentShip) {
    ASSERT_NE(BuildBattle(), nullptr);
    const std::string o0 = Ref("o0", Own(0)), e0 = Ref("e0", Enemy(0));
    TAIDecMaker* dm = DM(Own(0));
    EXPECT_EQ(EvalIn(global_, "setTerritory(" + o0 + ", " + e0 + ", 100, 300, 60)"), 1);
    EXPECT_EQ(dm->Territory.Center, Enemy(0));
    EXPECT_EQ(dm->Territory.MinRadius, 100);
    // This form takes no decay radius; it stores 600, twice the maximum of 300.
    EXPECT_EQ(dm->Territory.DecayRadius, 600);
    EXPECT_FLOAT_EQ(dm->Territory.Intensity, 0.6f);
    // The universe-side object has a valid reference but is not part of the scene, so it can't be
    // a centre.
    EXPECT_EQ(EvalIn(global_, "setTerritory(" + o0 + ", " + Ref("camp", uships_[1][0]) + ", 1, 2, 3)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Not a scene object"));
    // A centre of 0 clears the territory, and the radii 1 and 2 passed along are ignored.
    EXPECT_EQ(EvalIn(global_, "setTerritory(" + o0 + ", 0, 1, 2, 3)"), 1);
    EXPECT_EQ(dm->Territory.Center, nullptr);
    EXPECT_EQ(dm->Territory.MaxRadius, 300) << "clearing keeps the other fields";
    EXPECT_EQ(EvalIn(global_, "enableUnit(" + o0 + ", 0)"), 1);
    EXPECT_FALSE(dm->Enabled);
    DetectAll();
    Cycle();
    // The relation is asked from the view of race 1, after detection and a cycle; its own ship
    // gives 0.
    EXPECT_EQ(EvalIn(global_, "getUnitRelation(1, " + e0 + ")"), 2) << "a detected enemy";
    EXPECT_EQ(EvalIn(global_, "getUnitRelation(1, " + o0 + ")"), 0);
    Unsteer(Own(2));
    // The 0 is the only sign that nothing was switched.
    EXPECT_EQ(EvalIn(global_, "enableUnit(" + Ref("o2", Own(2)) + ", 0)"), 0);
    EXPECT_TRUE(TakeErrors().empty()) << "an unsteered ship is no error";
}

}  // namespace
