// Steering: merging of motion requests, the territory leash, and what
// Steer writes into the ship's motion list.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "aifixture.h"
#include "universe/umapobjects.h"

namespace aitest {
namespace {

// Fixture shared by the steering tests. The scene's Effects list holds raw pointers to the areas a
// test adds, while areas_ owns the objects, so each area must be registered in both places and
// leave the scene's list before it is freed.
class Steering : public AIFixture {
protected:
    // Teardown runs in three steps: unlink the areas from the scene, let the base fixture clean
    // up, then free them. The scene is tested first because a test whose battle was never built
    // may have none.
    void TearDown() override {
        // The test's areas leave the scene before it goes.
        if (scene_)
            for (auto& fx : areas_) scene_->Effects.erase(std::remove(scene_->Effects.begin(), scene_->Effects.end(),
                                                                      fx.get()),
                                                          scene_->Effects.end());
        AIFixture::TearDown();
        // Freed last, so no pointer to an area can dangle while the base fixture still works with
        // the scene.
        areas_.clear();
    }
    // The own corvette's decision maker at the start of a cycle (inventory
    // taken, requests emptied).
    TAIDecMaker* Fresh() {
        TAIUnit* u = UnitOf(kOwn, Own(0));
        EXPECT_NE(u, nullptr);
        // The EXPECT above doesn't stop the function, and gtest's ASSERT macros can't be used in
        // one that returns a value. Null is passed on so that the caller's own ASSERT ends the
        // test.
        if (!u) return nullptr;
        // The stance comes first because it is what gives an own ship its decision maker; DecMaker
        // is read only after both calls.
        u->UpdateStance();
        u->BeginCycle();
        return u->DecMaker;
    }
    // A harmful area (category 2, linear decay) at the point; category 3 is
    // an area to hide in.
    UEffect* HarmfulArea(const Vector3& at, float radius, float decayRad, float strength, int category = 2) {
        auto fx = std::make_unique<UEffect>();
        fx->Category = category;
        // Linear decay is the default; a test that wants inverse-square decay sets 2 on the
        // returned area.
        fx->DecayType = 1;
        fx->Center[0] = at.x, fx->Center[1] = at.y, fx->Center[2] = at.z;
        fx->Radius = radius;
        fx->DecayRad = decayRad;
        fx->Strength = strength;
        // The raw pointer must be taken before the move below, which leaves fx empty. The address
        // handed out stays valid when areas_ grows, since only the owning pointers are relocated.
        scene_->Effects.push_back(fx.get());
        areas_.push_back(std::move(fx));
        return areas_.back().get();
    }
    std::vector<std::unique_ptr<UEffect>> areas_;
};

TEST_F(Steering, TwoMoveRequestsKeepTheStrongerAndOnEqualWeightsTheSmallerBand) {
    ASSERT_NE(BuildBattle(), nullptr);
    struct Case {
        float w1;
        int b1;
        float w2;
        int b2;
        float weight;
        int band;
        int target;  // 0 the first request's ship, 1 the second's
    };
    // The cases come in mirrored pairs, so the result must not depend on the order of the calls:
    // 0.8 at band 2 beats 0.5 at band 3 whether it comes first or second, and at equal weights of
    // 0.6 band 2 beats band 3 both ways.
    const Case cases[] = {
        {0.5f, 3, 0.8f, 2, 0.8f, 2, 1}, {0.8f, 2, 0.5f, 3, 0.8f, 2, 0},
        {0.6f, 3, 0.6f, 2, 0.6f, 2, 1}, {0.6f, 2, 0.6f, 3, 0.6f, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w1 << "@" << c.b1 << " then " << c.w2 << "@" << c.b2);
        TAIDecMaker* dm = Fresh();
        ASSERT_NE(dm, nullptr);
        // A move order at one ship and a guard of another.
        dm->AddMoveToShip(c.w1, Enemy(0), c.b1);
        dm->AddMoveToShip(c.w2, Own(1), c.b2);
        // Move requests share one entry even when they name different ships; the loser is dropped,
        // not queued.
        ASSERT_EQ(dm->MotionCount, 1);
        const AIMotion& m = dm->Motions[0];
        EXPECT_EQ(m.Type, kMotionToShip);
        EXPECT_FLOAT_EQ(m.Weight, c.weight);
        EXPECT_EQ(m.Band, c.band);
        // The weight, band and target must all come from the same request, so a merge that mixed
        // the two would show here.
        EXPECT_EQ(m.Target, c.target ? Own(1) : Enemy(0));
        EXPECT_EQ(m.Kind, kMotionCommand);
    }
}

TEST_F(Steering, AnAwayMotionReplacesOnlyAWeakerMoveToTheSameShip) {
    ASSERT_NE(BuildBattle(), nullptr);
    struct Case {
        const char* what;
        bool awayFirst;
        float move, away;
        int type;
        float weight;
        int band;
    };
    // The bands differ, 2 for the move and 3 for the away motion, so the band also tells which
    // request survived. The stronger one wins in either order: an away motion of 0.8 displaces a
    // move of 0.5 but yields to one of 0.9.
    const Case cases[] = {
        {"weaker move, then away", false, 0.5f, 0.8f, kMotionAway, 0.8f, 3},
        {"stronger move, then away", false, 0.9f, 0.8f, kMotionToShip, 0.9f, 2},
        {"away, then a weaker move", true, 0.5f, 0.8f, kMotionAway, 0.8f, 3},
        {"away, then a stronger move", true, 0.9f, 0.3f, kMotionToShip, 0.9f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAIDecMaker* dm = Fresh();
        ASSERT_NE(dm, nullptr);
        auto move = [&] { dm->AddMoveToShip(c.move, Enemy(0), 2); };
        auto away = [&] { dm->AddAwayFromShip(c.away, Enemy(0), 3, kMotionCommand); };
        // The comma operator runs its operands from left to right, so each branch fixes the order
        // of the two requests.
        if (c.awayFirst) away(), move();
        else move(), away();
        ASSERT_EQ(dm->MotionCount, 1);
        EXPECT_EQ(dm->Motions[0].Type, c.type);
        EXPECT_FLOAT_EQ(dm->Motions[0].Weight, c.weight);
        EXPECT_EQ(dm->Motions[0].Band, c.band);
    }
    // Danger avoidance (kind 0) is what Forbid 0x2 and 0x8 switch off.
    for (uint32_t forbid : {0x2u, 0x8u}) {
        TAIDecMaker* dm = Fresh();
        dm->Forbid = forbid;
        // The two requests differ in ship as well as in kind, so the single entry left can be
        // recognised by its target: the danger request is refused and the commanded one passes.
        dm->AddAwayFromShip(0.8f, Enemy(0), 3, kMotionDanger);
        dm->AddAwayFromShip(0.8f, Enemy(1), 3, kMotionCommand);
        ASSERT_EQ(dm->MotionCount, 1) << forbid;
        EXPECT_EQ(dm->Motions[0].Target, Enemy(1));
        // Forbid is set on the unit's own decision maker, so it is put back before the next round.
        dm->Forbid = 0;
    }
}

TEST_F(Steering, TheTerritoryLeashWeakensRequestsOutsideItsShell) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIDecMaker* dm = Fresh();
    ASSERT_NE(dm, nullptr);
    // Distances in the table are measured along x from this point, which has to be the position of
    // the ship set as the territory's centre below.
    const Vector3 c = AIShipPosition(Own(1));
    struct Case {
        const char* what;
        float min, max, decay, intensity;
        float distance;
        float weight;
    };
    // With a shell of 1000 and a decay radius of 2000, a point at 1500 is halfway through the zone
    // and keeps 1 - 500/1000 = 0.5. That survives an intensity of 0.2, but falls to 0 against 0.6.
    // Below the inner radius the expected 0.5 fits the same zone width: 800 - 300 = 500 out of
    // 1000. With equal radii the weight drops to 0 at once.
    const Case cases[] = {
        {"inside the shell", 0, 1000, 2000, 0.2f, 500, 1.0f},
        {"halfway out of the decay zone", 0, 1000, 2000, 0.2f, 1500, 0.5f},
        {"beyond the decay zone", 0, 1000, 2000, 0.2f, 2500, 0.0f},
        {"weaker than the leash", 0, 1000, 2000, 0.6f, 1500, 0.0f},
        {"below the inner radius", 800, 1000, 2000, 0.2f, 300, 0.5f},
        {"no decay zone", 0, 1000, 1000, 0.0f, 1001, 0.0f},
    };
    dm->Territory.Center = Own(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dm->Territory.MinRadius = k.min;
        dm->Territory.MaxRadius = k.max;
        dm->Territory.DecayRadius = k.decay;
        dm->Territory.Intensity = k.intensity;
        const Vector3 p{c.x + k.distance, c.y, c.z};
        EXPECT_NEAR(dm->MotionWeight(1.0f, p), k.weight, 1e-5f);
        // This loop reuses one decision maker, so the entry of the previous case must go before
        // the count below means anything.
        dm->ClearMotions();
        dm->AddMoveToPoint(1.0f, p, kMotionCommand, false);
        // A request whose weight falls to 0 is not stored at all, rather than stored with weight
        // 0.
        EXPECT_EQ(dm->MotionCount, k.weight > 0 ? 1 : 0);
    }
}

TEST_F(Steering, MaxSimMotionsZeroLeavesOnlyAreaAvoidance) {
    ASSERT_NE(BuildBattle(), nullptr);
    UEffect* fx = HarmfulArea(Vector3{0, 0, -8000}, 2000, 500, 1.0f);
    struct Case {
        int maxSim;
        std::vector<int> types;
    };
    // The limit counts requests only: at 0 the point motion disappears while the avoidance is
    // still written; at 4 both are, the point first.
    for (const Case& c : {Case{0, {kMotionAvoid}}, Case{4, {kMotionPoint, kMotionAvoid}}}) {
        SCOPED_TRACE(c.maxSim);
        universe_->AISystem.MaxSimMotions = c.maxSim;
        TAIDecMaker* dm = Fresh();
        ASSERT_NE(dm, nullptr);
        // Steer writes an empty list for a ship without a working engine, which would hide what
        // this test looks for.
        ASSERT_GT(dm->Unit->EngineCount, 0);
        dm->AddMoveToPoint(0.7f, Vector3{0, 0, 5000}, kMotionCommand, false);
        dm->Steer();
        std::vector<int> types;
        for (int i = 0; i < Own(0)->NumClosing; ++i) types.push_back(int(Own(0)->Closing[i].Mode));
        EXPECT_EQ(types, c.types);
        // Avoidance entries follow the requested motions, so the area's entry is the last one.
        const ClosingOrder& avoid = Own(0)->Closing[Own(0)->NumClosing - 1];
        EXPECT_EQ(avoid.TerrCenter, fx);
        EXPECT_FLOAT_EQ(avoid.Strength, 1.0f);
        if (c.maxSim == 0) {
            // Nothing written: the ship has no energy to spare, so the area
            // reaches its full decay radius.
            EXPECT_FLOAT_EQ(avoid.TerrMaxRad, 500 / 1.2f);
        } else {
            EXPECT_FLOAT_EQ(Own(0)->Closing[0].Strength, 0.7f);
            // The request's kind travels into the ship's list as the entry's Tag.
            EXPECT_EQ(Own(0)->Closing[0].Tag, kMotionCommand);
        }
    }
}

// A harmful area the ship cannot endure is avoided out to where its level
// falls to what the ship suppresses at its first motion's energy: the
// area's radius for that level (linear or inverse-square decay), less a
// sixth.
TEST_F(Steering, AnAvoidedAreaReachesToWhereItsLevelFallsToTheShipsSurplus) {
    ASSERT_NE(BuildBattle(), nullptr);
    universe_->AISystem.MaxSimMotions = 4;
    // Its supports' output doubled from the reserve (energy mode 2): at 0.7
    // the ship spares 200 x 0.7 - 100 = 40 for suppression.
    TShip* ship = Own(0);
    ship->CategoryOutput[4] = 100;
    ship->Consumption[4] = 0;
    ship->ConsumptionType[4] = 2;
    ship->TotalReserve = 1000;
    TAIDecMaker* probe = Fresh();
    ASSERT_NE(probe, nullptr);
    // Asked of the decision maker itself, so the expected reach rests on the same surplus that
    // steering uses for a first motion of weight 0.7.
    const float a = probe->EnergySurplus(0.7f);
    ASSERT_NEAR(a, 40 / universe_->EnergySystem.RadiationSuppReq, 1e-4f);
    // Strength twice the surplus: the ship suppresses half of the area.
    const float strength = 2 * a, R = 2000, D = 3000;
    // The surplus is half the strength. Linear decay therefore gives 3000 + (2000 - 3000) / 2 =
    // 2500, and inverse-square decay 2000 x 1.4142 = 2828.4; divided by 1.2 these become about
    // 2083.3 and 2357.0.
    struct Case {
        int decay;
        float reach;
    } cases[] = {
        {1, D + (R - D) * a / strength},        // halfway from the decay radius to the radius
        {2, R * std::sqrt(strength / a)},       // sqrt 2 radii
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.decay);
        UEffect* fx = HarmfulArea(Vector3{0, 0, -8000}, R, D, strength);
        fx->DecayType = c.decay;
        TAIDecMaker* dm = Fresh();
        ASSERT_NE(dm, nullptr);
        dm->AddMoveToPoint(0.7f, Vector3{0, 0, 5000}, kMotionCommand, false);
        dm->Steer();
        ASSERT_GT(Own(0)->NumClosing, 0);
        const ClosingOrder& avoid = Own(0)->Closing[Own(0)->NumClosing - 1];
        ASSERT_EQ(avoid.Mode, uint32_t(kMotionAvoid));
        EXPECT_EQ(avoid.TerrCenter, fx);
        // The inner and outer radius are expected to be equal, so the avoidance has a sharp edge
        // here instead of a fading zone.
        EXPECT_NEAR(avoid.TerrMinRad, c.reach / 1.2f, 0.01f);
        EXPECT_NEAR(avoid.TerrMaxRad, c.reach / 1.2f, 0.01f);
        // The next case must meet only its own area. The object itself stays in areas_ until
        // teardown, where removing it from the scene again finds nothing and does no harm.
        scene_->Effects.erase(std::remove(scene_->Effects.begin(), scene_->Effects.end(), fx), scene_->Effects.end());
    }
}

TEST_F(Steering, AShipWithoutAWorkingEngineGetsAnEmptyList) {
    ASSERT_NE(BuildBattle(), nullptr);
    universe_->AISystem.MaxSimMotions = 4;
    TDevice* engine = DeviceOfCategory(Own(0), 3);
    ASSERT_NE(engine, nullptr);
    // Condition 0, the working engine, has to come first: it fills the list with two entries, so
    // the later conditions show that Steer empties a list already in use.
    for (int condition : {0, 2, 1}) {
        SCOPED_TRACE(condition);
        engine->Condition = condition;
        TAIDecMaker* dm = Fresh();
        ASSERT_NE(dm, nullptr);
        dm->AddMoveToPoint(0.7f, Vector3{0, 0, 5000}, kMotionCommand, false);
        // A ship motion and a point motion are of different types and don't merge, hence the two
        // entries expected with a working engine.
        dm->AddMoveToShip(0.5f, Enemy(0), 2);
        dm->Steer();
        EXPECT_EQ(Own(0)->NumClosing, condition == 0 ? 2 : 0);
        // The count alone isn't enough: the first entry's mode must be reset too, so that no
        // motion from the earlier case lingers there.
        if (condition != 0) EXPECT_EQ(Own(0)->Closing[0].Mode, 0u);
    }
}

TEST_F(Steering, SteerKeepsTheStrongestWithinTheShipsTenMotionsAndSixtyRequests) {
    ASSERT_NE(BuildBattle(), nullptr);
    // Set well above ten, so that the ship's own list is what limits the result.
    universe_->AISystem.MaxSimMotions = 50;
    HarmfulArea(Vector3{0, 0, -8000}, 2000, 500, 1.0f);
    HarmfulArea(Vector3{0, 0, 9000}, 2000, 500, 1.0f);
    TAIDecMaker* dm = Fresh();
    ASSERT_NE(dm, nullptr);
    // Weights rise from 0.01 to 0.70. Point requests don't merge, and once the list is full later
    // ones are refused even if stronger, so the last one kept is the sixtieth, with 0.60.
    for (int i = 0; i < 70; ++i) dm->AddMoveToPoint(float(i + 1) / 100, Vector3{float(i), 0, 4000}, kMotionCommand, false);
    EXPECT_EQ(dm->MotionCount, kAIMaxMotions);
    EXPECT_FLOAT_EQ(dm->Motions[kAIMaxMotions - 1].Weight, 0.60f);
    dm->Steer();
    ASSERT_EQ(Own(0)->NumClosing, 10);
    std::vector<float> strengths;
    for (int i = 0; i < 10; ++i) strengths.push_back(Own(0)->Closing[i].Strength);
    // Sorted because the test fixes which motions are kept, not the order in which they are
    // written.
    std::sort(strengths.begin(), strengths.end(), std::greater<float>());
    // The two areas take two of the ten places with strength 1.0, which leaves eight for the
    // strongest requests, 0.60 down to 0.53.
    const std::vector<float> expected = {1.0f, 1.0f, 0.60f, 0.59f, 0.58f, 0.57f, 0.56f, 0.55f, 0.54f, 0.53f};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(strengths[i], expected[i], 1e-6f) << i;
}

TEST_F(Steering, TheTerritoryFillsInWhereNoRequestIsStrongEnough) {
    ASSERT_NE(BuildBattle(), nullptr);
    // Two places, so a request and the territory's own motion both fit and their order can be
    // compared.
    universe_->AISystem.MaxSimMotions = 2;
    struct Case {
        const char* what;
        int command;
        float intensity;
        float request;  // 0: none
        std::vector<int> types;
    };
    // The order of types shows which motion came out ahead: against an intensity of 0.5, a request
    // of 0.4 comes after the territory's motion and one of 0.6 before it. At intensity 0 even 0.01
    // goes first. Command 2 yields a point instead of a shell, and command 3 falls back to the
    // shell when there is nowhere to hide.
    const Case cases[] = {
        {"shell without requests", 0, 0.5f, 0, {kMotionShell}},
        {"patrol without requests", 2, 0.5f, 0, {kMotionPoint}},
        {"a weaker request", 0, 0.5f, 0.4f, {kMotionShell, kMotionPoint}},
        {"a stronger request", 0, 0.5f, 0.6f, {kMotionPoint, kMotionShell}},
        {"intensity 0: any request wins", 0, 0.0f, 0.01f, {kMotionPoint, kMotionShell}},
        {"hiding without cover, areas or spare energy", 3, 0.5f, 0, {kMotionShell}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAIDecMaker* dm = Fresh();
        ASSERT_NE(dm, nullptr);
        // Clears whatever the previous case left, including a patrol target that is still valid.
        dm->Territory = TAITerritory{};
        dm->Territory.Center = Own(1);
        // Large enough that the requested point lies inside the shell, so the leash leaves the
        // request's weight alone.
        dm->Territory.MaxRadius = 100000;
        dm->Territory.DecayRadius = 200000;
        dm->Territory.Intensity = c.intensity;
        dm->Territory.Command = c.command;
        // Must run before Steer, since the patrol motion takes its point from the target chosen
        // here.
        dm->Unit->UpdatePatrolTarget();
        if (c.request > 0) dm->AddMoveToPoint(c.request, Vector3{0, 0, 3000}, kMotionCommand, false);
        dm->Steer();
        std::vector<int> types;
        for (int i = 0; i < Own(0)->NumClosing; ++i) types.push_back(int(Own(0)->Closing[i].Mode));
        EXPECT_EQ(types, c.types);
        for (int i = 0; i < Own(0)->NumClosing; ++i)
            if (Own(0)->Closing[i].Tag == kMotionTerritory) {
                EXPECT_FLOAT_EQ(Own(0)->Closing[i].Strength, c.intensity);
                if (c.command == 2) {
                    EXPECT_TRUE(dm->Territory.TargetValid);
                    const Vector3 p = Own(0)->Closing[i].AbsPos;
                    EXPECT_FLOAT_EQ(p.x, dm->Territory.Target.x);
                    EXPECT_FLOAT_EQ(p.z, dm->Territory.Target.z);
                }
            }
    }
}

TEST_F(Steering, CoverIsTakenBehindAWreckAsTheHostilesSeeIt) {
    ASSERT_NE(BuildBattle(), nullptr);
    // Own2 becomes a wreck at (1500, 0, 0), radius 150; Own0 (radius 50)
    // stands at (0, 0, -1000); the enemies at x = 3000.
    Own(2)->uShip->Behaviour = 1;
    MoveShip(Own(2), Vector3{1500, 0, 0});
    MoveShip(Own(0), Vector3{0, 0, -1000});
    Detect(Own(2), kOwn);
    struct Case {
        const char* what;
        bool hostilesSeen;
        float coverLevel;  // the wreck's harmful-area level
        bool found;
        Vector3 point;
    };
    // Enemy0 looks along the x axis, so the hidden point is 1500 - 240 = 1260. In the second case
    // the wreck is 1802.78 from the ship, and 240 along that line gives about (1300.3, 0, -133.1).
    const Case cases[] = {
        // Behind the wreck as Enemy0 sees it: 1.2 x (50 + 150) beyond it.
        {"hostiles in view", true, 0, true, {1260, 0, 0}},
        // Without hostiles: on the ship's side of the wreck.
        {"no hostiles in view", false, 0, true, {1500 - 240 * 1500 / 1802.78f, 0, -240 * 1000 / 1802.78f}},
        {"the wreck lies in a harmful area", true, 0.5f, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With 0 the enemies stay unidentified, and an unidentified ship doesn't count as hostile.
        for (int i = 0; i < 3; ++i) Detect(Enemy(i), kOwn, c.hostilesSeen ? 1 : 0);
        Own(2)->AreaLevels[2] = c.coverLevel;
        Cycle();
        TAIDecMaker* dm = DecMakerOf(Own(0));
        ASSERT_NE(dm, nullptr);
        Vector3 p{0, 0, 0};
        ASSERT_EQ(dm->FindCover(0, &p, false, false), c.found);
        // Without cover there is no point to compare, so only the return value counts.
        if (!c.found) continue;
        EXPECT_NEAR(p.x, c.point.x, 0.5f);
        EXPECT_NEAR(p.y, c.point.y, 0.5f);
        EXPECT_NEAR(p.z, c.point.z, 0.5f);
    }
}

TEST_F(Steering, ADetourGoesThroughTheNearestHidingAreaOnTheWay) {
    ASSERT_NE(BuildBattle(), nullptr);
    HarmfulArea(Vector3{-5000, 0, 0}, 2000, 0, 1.0f, 3);  // behind the ship
    // The farther area is added before the nearer one, so picking the first in the list that lies
    // ahead would give the wrong point.
    HarmfulArea(Vector3{14000, 0, 0}, 2000, 0, 1.0f, 3);
    HarmfulArea(Vector3{10000, 0, 0}, 2000, 0, 1.0f, 3);
    struct Case {
        bool detour;
        float x;  // of the one point motion
    };
    // The area's centre moved towards the ship by 0.8 of its radius.
    for (const Case c : {Case{true, 8400}, Case{false, 20000}}) {
        SCOPED_TRACE(c.detour);
        TAIDecMaker* dm = Fresh();
        ASSERT_NE(dm, nullptr);
        TAICommand& C = dm->Command;
        C.MoveTo = true;
        // With no ship named, the order is aimed at the position below.
        C.MoveToShip = nullptr;
        C.MoveToPosition = Vector3{20000, 0, 0};
        C.Detour = c.detour;
        C.MoveToIntensity = 0.8f;
        dm->Unit->ApplyCommand();
        // The detour takes the place of the final destination for now; it isn't added as a second
        // motion.
        ASSERT_EQ(dm->MotionCount, 1);
        EXPECT_EQ(dm->Motions[0].Type, kMotionPoint);
        EXPECT_NEAR(dm->Motions[0].Point.x, c.x, 0.5f);
        EXPECT_FLOAT_EQ(dm->Motions[0].Weight, 0.8f);
        // Neither heading for the detour nor setting out for the destination may mark the order as
        // fulfilled.
        EXPECT_FALSE(C.Reached);
    }
}

}  // namespace
}  // namespace aitest
