// The `transmission` built-in and the beams it makes; formations and
// traffic as the scene keeps them.
#include "scenefixture.h"
#include "script/catalogue.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/scene/tscenehooks.h"
#include "tactics/ship/tship.h"

namespace scenetest {
namespace {

// Each test starts with the script catalogue and the scene's built-ins registered, so that Eval
// can run `transmission`; a test that needs a battle calls Build itself.
class Transmission : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the registration would run on a half-made fixture.
        if (HasFatalFailure()) return;
        RegisterCatalogue();
        ASSERT_TRUE(RegisterSceneBuiltins());
    }
};

TEST_F(Transmission, ABeamRunsForItsSecondsAndANewOneEndsTheOld) {
    UShip* ua = ShipAt(1, 1, "A");
    UShip* ub = ShipAt(1, 1, "B");
    UShip* uc = ShipAt(1, 1, "C");
    TScene* s = Build();
    TShip* a = s->Ship_Find(ua, false);
    TShip* b = s->Ship_Find(ub, false);
    TShip* c = s->Ship_Find(uc, false);
    // Scripts name ships by id, so each pointer is stored as an id in a global variable that the
    // expressions read as U:a, U:b and U:c.
    global_->SetVar("a", Vars::IdOrZero(a));
    global_->SetVar("b", Vars::IdOrZero(b));
    global_->SetVar("c", Vars::IdOrZero(c));
    EXPECT_FLOAT_EQ(Eval("transmission(U:a, U:b, 0.1)"), 1.0f);
    ASSERT_EQ(s->Transmissions.size(), 1u);
    EXPECT_TRUE(s->Transmissions[0]->Involves(a));
    EXPECT_TRUE(s->Transmissions[0]->Involves(b));
    // B now talks to C: A's beam ends.
    EXPECT_FLOAT_EQ(Eval("transmission(U:c, U:b, 0.1)"), 1.0f);
    // Still one beam, not two: B takes part in both calls, so the second call replaces the first
    // beam.
    ASSERT_EQ(s->Transmissions.size(), 1u);
    EXPECT_FALSE(s->Transmissions[0]->Involves(a));
    s->Process(0.06f);
    EXPECT_EQ(s->Transmissions.size(), 1u);
    // The two steps add up to 0.12 s against the beam's 0.1 s: it survives the first at 0.06 and
    // is gone after the second.
    s->Process(0.06f);
    EXPECT_TRUE(s->Transmissions.empty());
    EXPECT_TRUE(errors_.boxes.empty());
}

TEST_F(Transmission, ANonShipIsReportedForItsParameterAndTheRestIsNotEvaluated) {
    UShip* ua = ShipAt(1, 1, "A");
    TScene* s = Build();
    TShip* a = s->Ship_Find(ua, false);
    global_->SetVar("a", Vars::IdOrZero(a));
    struct Case {
        const char* expr;
        const char* parameter;
    };
    // The assignments to `touched` are probes: had an argument after the bad one been evaluated,
    // `touched` would read 1 instead of 0.
    const Case cases[] = {
        {"transmission(12345, U:touched := 1, U:touched := 1)", "Parameter 1: Not a ship"},
        {"transmission(U:a, 0, U:touched := 1)", "Parameter 2: Not a ship"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        errors_.boxes.clear();
        EXPECT_FLOAT_EQ(Eval(c.expr), 0.0f);
        EXPECT_FLOAT_EQ(U("touched"), 0.0f);
        ASSERT_EQ(errors_.boxes.size(), 1u);
        EXPECT_NE(errors_.boxes[0].find(c.parameter), std::string::npos) << errors_.boxes[0];
        // Under the parameter check the same call is silent.
        PoolTable.paramCheck = 1;
        EXPECT_FLOAT_EQ(Eval(c.expr), 0.0f);
        // Reset before the next case, which expects an error box again. The check above is
        // non-fatal, so this line is reached even when it fails.
        PoolTable.paramCheck = 0;
        EXPECT_EQ(errors_.boxes.size(), 1u);
    }
    EXPECT_TRUE(s->Transmissions.empty());
}

TEST_F(Transmission, WithoutABattleItIsTheScriptErrorNoBattle) {
    // Build is not called here, so there is no battle, and the call fails before its third
    // argument is evaluated.
    EXPECT_FLOAT_EQ(Eval("transmission(1, 2, U:touched := 1)"), 0.0f);
    ASSERT_EQ(errors_.boxes.size(), 1u);
    EXPECT_NE(errors_.boxes[0].find("No battle"), std::string::npos) << errors_.boxes[0];
    EXPECT_FLOAT_EQ(U("touched"), 0.0f);
}

TEST_F(Transmission, FormationsKeepEachShipInOneAndTrafficAnswersItsName) {
    UShip* ua = ShipAt(1, 1, "A");
    UShip* ub = ShipAt(1, 1, "B");
    TScene* s = Build();
    TShip* a = s->Ship_Find(ua, false);
    TShip* b = s->Ship_Find(ub, false);
    auto* f1 = new TFormation;
    f1->Init(s);
    auto* f2 = new TFormation;
    f2->Init(s);
    EXPECT_TRUE(f1->AddShip(a));
    EXPECT_FALSE(f1->AddShip(a));
    // Joining f2 takes the ship out of f1, whereas adding it again to the formation it is already
    // in returns false.
    EXPECT_TRUE(f2->AddShip(a));
    EXPECT_FALSE(f1->Contains(a));
    EXPECT_EQ(FormationOf(s, a), f2);
    // Arranging uses a formation of its own and leaves none behind.
    EXPECT_TRUE(s->ArrangeShips({b}, 2, nullptr));
    EXPECT_EQ(s->Formations.size(), 2u);
    EXPECT_FALSE(s->ArrangeShips({}, 2, nullptr));
    // Deleting a formation also takes it off the scene's list, leaving f2 alone there.
    delete f1;
    EXPECT_EQ(s->Formations.size(), 1u);
    auto* traffic = new TTraffic;
    traffic->Init(s);
    // Starts at 0 so that the 1 read below must come from GetVar.
    float v = 0;
    EXPECT_TRUE(traffic->GetVar("Traffic", v));
    EXPECT_FLOAT_EQ(v, 1.0f);
    EXPECT_EQ(s->Traffic.size(), 1u);
    // The scene deletes what is left with it.
    scene_.reset();
}

}  // namespace
}  // namespace scenetest
