// Ship motion: the speed and following rules as one table (no engine, a
// goal point far away or close by, a faster previous engine), guides that
// point straight up or down, range classes, avoidance radii and the cap of
// 100 influences, evasion, heading, drifting, engine choice, and the host's
// check of the clients' motion requests. Frigates of the demo universe with
// test engines whose side factor is 1 (the alignment then never slows them).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "tactics/ship/shipfixture.h"
#include "platform/random.h"
#include "tactics/shipmotion/tengine.h"

namespace {

using namespace shiptest;

constexpr int kSlowDrive = 460, kFastDrive = 461, kDodgeDrive = 462;
constexpr float kStep = 0.04f;      // the demo's ENERGYSYSTEM Period
constexpr float kFrigateV = 300.0f; // the frigate's class Velocity

class MotionTest : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        if (HasFatalFailure()) return;
        const std::string types =
            "DEVICETYPE 460\n\tName \"TestSlowDrive\"\n\tCategory 3\n\tSets 40 ;\n\tVelocityFactor 100\n"
            "\tSideVelFact 100\n\tRotVelFact 1000\nDEVICETYPE\n"
            "DEVICETYPE 461\n\tName \"TestFastDrive\"\n\tCategory 3\n\tSets 40 ;\n\tVelocityFactor 150\n"
            "\tSideVelFact 100\n\tRotVelFact 100\nDEVICETYPE\n"
            "DEVICETYPE 462\n\tName \"TestDodgeDrive\"\n\tCategory 3\n\tSets 51 ;\n\tVelocityFactor 200\n"
            "\tSideVelFact 100\n\tRotVelFact 100\n\tDodge 50\n\tDodgeRot 40\nDEVICETYPE\n";
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("types.ini", types.data(), types.size()));
        universe_->ReadSections(&r);
        ASSERT_FLOAT_EQ(universe_->EnergySystem.Period, kStep);
        Rand15Seed(7);
    }
    // A frigate of the race with the three test engines, all off, at the
    // position; radius 50.
    TShip* Frigate(int race, const Vector3& at) {
        TShip* s = ShipWith(2, race, {kSlowDrive, kFastDrive, kDodgeDrive});
        for (TDevice* d = s->FirstDevice(); d; d = d->Next) {
            d->SetActive(false, false);
            d->Enabled = 1;
        }
        s->Engine = s->LatestEngine = nullptr;
        s->Radius = 50;
        Place(s, at);
        return s;
    }
    static void Place(TShip* s, const Vector3& at, const Vector3& angles = {}) {
        s->SetTransform(at, angles);
        s->SEntity::Update(0);
    }
    // One simulation step of the ship's motion and its world matrix.
    static void Tick(TShip* s, int n = 1) {
        for (int i = 0; i < n; ++i) {
            s->StepMotion(kStep, nullptr);
            s->SEntity::Update(0);
        }
    }
    static TDevice* EngineOf(TShip* s, int type) {
        for (TDevice* d = s->FirstDevice(); d; d = d->Next)
            if (d->UDev && d->UDev->Type && d->UDev->Type->ID == type) return d;
        return nullptr;
    }
    static float Gap(const Vector3& a, const Vector3& b) { return VectorLength(VectorSub(a, b)); }
};

// The motion rules that decide whether and how fast a ship moves.
TEST_F(MotionTest, SpeedAndFollowingTable) {
    struct Case {
        const char* name;
        int engine;        // 0: none switched on
        int latest;        // the previous engine (0: none)
        float goalOffset;  // goal point along x from the ship
        float velocity;    // the position motion's velocity before the tick
        float expectSteer; // SteerSpeed after the tick
        bool jumped;       // the position is at the goal point after one tick
        bool moving;       // the position motion runs after the tick
        bool latestKept;   // the previous engine still governs
    };
    const float slow = 1.0f * kFrigateV, fast = 1.5f * kFrigateV;
    const Case cases[] = {
        {"no engine stands still", 0, 0, 600, 0, 0, false, false, false},
        {"far goal jumps in one tick", kSlowDrive, 0, 5000, 0, slow, true, false, false},
        {"goal within the radius starts no move", kSlowDrive, 0, 30, 0, slow, false, false, false},
        {"goal beyond the radius starts a move", kSlowDrive, 0, 600, 0, slow, false, true, false},
        {"faster previous engine keeps its speed", kSlowDrive, kFastDrive, 600, 1.3f * fast, fast, false, true, true},
        {"previous engine released when slow", kSlowDrive, kFastDrive, 600, 1.1f * fast, fast, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3 start = MakeVector(100, 0, 0);
        TShip* s = Frigate(0, start);
        s->GoRound = 0;
        if (c.engine) ASSERT_TRUE(EngineOf(s, c.engine)->SetActive(true, false));
        s->LatestEngine = c.latest ? EngineOf(s, c.latest) : nullptr;
        const Vector3 goal = MakeVector(start.x + c.goalOffset, 0, 0);
        s->AttPos.Position = goal;
        s->MvPos.Set(start, MakeVector(c.velocity, 0, 0), {});
        s->MvPos.Acceleration = 100;  // as a ship that has moved before
        const Matrix4 before = s->Local;
        Tick(s);
        EXPECT_NEAR(s->SteerSpeed, c.expectSteer, 1e-3f);
        EXPECT_EQ(s->MvPos.Moving, c.moving);
        EXPECT_EQ(s->LatestEngine != nullptr, c.latestKept);
        if (c.jumped) EXPECT_LT(Gap(s->MvPos.Position, goal), 1e-3f);
        if (!c.engine) {
            EXPECT_EQ(std::memcmp(&before, &s->Local, sizeof before), 0) << "position and heading keep";
            EXPECT_FALSE(s->MvRotOrg.Moving);
            EXPECT_FALSE(s->MvRotDev.Moving);
        }
    }
}

TEST_F(MotionTest, ReleasedPreviousEngineHandsTheSpeedToTheNewOne) {
    TShip* s = Frigate(0, {});
    s->GoRound = 0;
    ASSERT_TRUE(EngineOf(s, kFastDrive)->SetActive(true, false));
    ASSERT_TRUE(EngineOf(s, kSlowDrive)->SetActive(true, false));
    ASSERT_EQ(s->LatestEngine, EngineOf(s, kFastDrive)) << "switching remembers the previous engine";
    s->MvPos.Set({}, MakeVector(5000, 0, 0), {});
    s->AttPos.Position = MakeVector(800, 0, 0);
    Tick(s);
    EXPECT_NEAR(s->SteerSpeed, 1.5f * kFrigateV, 1e-3f);
    EXPECT_NE(s->LatestEngine, nullptr);
    s->MvPos.Set(s->MvPos.Position, {}, {});
    Tick(s);
    EXPECT_EQ(s->LatestEngine, nullptr);
    Tick(s);
    EXPECT_NEAR(s->SteerSpeed, 1.0f * kFrigateV, 1e-3f);
}

TEST_F(MotionTest, VerticalGuidesMoveTheirOuterPointAside) {
    TShip* s = Frigate(0, {});
    struct Case {
        Vector3 inner, outer, expectOuter;
        float expectPitch;
    };
    const float tilt = std::asin(100.0f / std::sqrt(100.0f * 100.0f + 1.0f));
    const Case cases[] = {
        {{0, 0, 0}, {0, 100, 0}, {1, 100, 0}, tilt},
        {{5, 10, 5}, {5, -90, 5}, {6, -90, 5}, -tilt},
        {{0, 0, 0}, {0, 0, 100}, {0, 0, 100}, 0},
    };
    for (const Case& c : cases) {
        s->NumGuides = 0;
        ShipGuide* g = s->AddGuide(0, c.inner, c.outer);
        ASSERT_NE(g, nullptr);
        EXPECT_FLOAT_EQ(g->Outer.x, c.expectOuter.x);
        EXPECT_FLOAT_EQ(g->Outer.y, c.expectOuter.y);
        EXPECT_FLOAT_EQ(g->Outer.z, c.expectOuter.z);
        EXPECT_NEAR(g->OutRot0[0], c.expectPitch, 1e-5f);
        EXPECT_FALSE(g->Open || g->Ship || g->Breached);
    }
}

TEST_F(MotionTest, RangeClassesFollowTheUpperDistances) {
    TShip* a = Frigate(0, {});
    TShip* b = Frigate(0, {});
    struct Case {
        float distance;
        int expect;
    };
    // The demo's CATEGORIES: upper distances 1500, 4000, 8000, 15000, 30000.
    const Case cases[] = {{0, 1},     {1500, 1},     {1501, 2},  {4000, 2},  {7999, 3},
                          {15000, 4}, {29999.f, 5}, {30001, 5}, {1e9f, 5}};
    for (const Case& c : cases) {
        Place(b, MakeVector(0, 0, c.distance));
        EXPECT_EQ(a->GetRangeClassTo(b), c.expect) << c.distance;
    }
    RangeClassBounds r;
    EXPECT_FALSE(GetRangeClass(0, &r));
    EXPECT_FALSE(GetRangeClass(6, &r));
    EXPECT_EQ(r.Upper, 0.0f);
    ASSERT_TRUE(GetRangeClass(3, &r));
    EXPECT_FLOAT_EQ(r.Lower, 4000);
    EXPECT_FLOAT_EQ(r.Mid, 6000);
    EXPECT_FLOAT_EQ(r.Upper, 8000);
}

// The repulsor another ship gives: the sum of the radii, ten times the
// other's radius while it explodes; far ships give none.
TEST_F(MotionTest, AvoidanceRadii) {
    TShip* s = Frigate(0, {});
    ASSERT_TRUE(EngineOf(s, kSlowDrive)->SetActive(true, false));
    TShip* o = Frigate(1, MakeVector(0, 0, 400));
    o->Radius = 30;
    struct Case {
        const char* name;
        float distance;
        int condition;
        bool present;
        float r1;  // 0: no influence
        float swirl;
    };
    const Case cases[] = {
        {"near", 400, 0, true, 80, 2},
        {"exploding", 400, 2, true, 300, 0},
        {"too far", 80 * 1.2f + 1001, 0, true, 0, 0},
        {"not present", 400, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place(o, MakeVector(0, 0, c.distance));
        o->State.Condition = c.condition;
        o->BehaviourFlags[4] = c.present;
        s->AttPos.Position = {};
        Tick(s);
        const DriftEntry* found = nullptr;
        for (int i = 0; i < s->AttPos.Count; ++i)
            if (s->AttPos.Entries[i].Repels && Gap(s->AttPos.Entries[i].Centre, o->WorldPos) < 1e-3f)
                found = &s->AttPos.Entries[i];
        if (c.r1 == 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_FLOAT_EQ(found->RadiusA, 0);
        EXPECT_FLOAT_EQ(found->RadiusB, c.r1);
        EXPECT_FLOAT_EQ(found->RadiusC, 1.2f * c.r1);
        EXPECT_FLOAT_EQ(found->Strength, 20);
        EXPECT_FLOAT_EQ(found->Swirl, c.swirl);
    }
}

TEST_F(MotionTest, InfluencesStopAtOneHundred) {
    TShip* s = Frigate(0, {});
    ASSERT_TRUE(EngineOf(s, kSlowDrive)->SetActive(true, false));
    for (int i = 0; i < 120; ++i) Frigate(1, MakeVector(float(i % 12) * 100 - 600, 0, float(i / 12) * 100 + 200));
    s->CloseAbs(MakeVector(0, 0, 5000), false);
    Tick(s);
    EXPECT_EQ(s->AttPos.Count, DriftField::kMaxEntries);
    EXPECT_TRUE(std::isfinite(s->GoalPoint().x) && std::isfinite(s->GoalPoint().z));
}

// A ship closing on a point far ahead turns its heading to where it goes.
TEST_F(MotionTest, HeadingTurnsTowardsTheTravel) {
    TShip* s = Frigate(0, {});
    s->GoRound = 0;
    ASSERT_TRUE(EngineOf(s, kSlowDrive)->SetActive(true, false));
    s->CloseAbs(MakeVector(8000, 0, 0), false);
    Tick(s, 400);
    EXPECT_GT(s->MvPos.Position.x, 500);
    EXPECT_NEAR(s->MvRotOrg.Position.y, 3.14159265f / 2, 0.05f) << "yaw towards +x";
    EXPECT_NEAR(s->MvRotOrg.Position.x, 0, 0.05f);
    const Vector3 forward = NormalizedVector(MakeVector(s->World.m[2][0], s->World.m[2][1], s->World.m[2][2]));
    EXPECT_GT(forward.x, 0.95f);
}

// An attacked ship with a dodging engine evades: its side toggles with a
// record, its speed drops while off the evasion side, and it sways.
TEST_F(MotionTest, AttackedShipEvadesAndSways) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* s = Frigate(0, {});
    TShip* attacker = Frigate(1, MakeVector(0, 0, 20000));
    s->GoRound = 0;
    ASSERT_TRUE(EngineOf(s, kDodgeDrive)->SetActive(true, false));
    s->TargetedBy = attacker;
    const float full = 2.0f * kFrigateV;
    bool sawSlow = false, sawFull = false;
    for (int i = 0; i < 200; ++i) {
        Tick(s);
        if (std::fabs(s->SteerSpeed - full) < 1e-2f) sawFull = true;
        if (std::fabs(s->SteerSpeed - full / (10 * 0.5f + 1)) < 1e-2f) sawSlow = true;
    }
    EXPECT_TRUE(sawFull && sawSlow);
    int evasions = 0, sways = 0;
    for (const auto& r : net.appended) {
        const int id = r[0] | (r[1] << 8);
        if (id == 1201) {
            ++evasions;
            EXPECT_EQ(r.size(), 17u);
        }
        if (id == 1220) {
            ++sways;
            EXPECT_EQ(r.size(), 21u);
        }
    }
    EXPECT_GE(evasions, 2);
    EXPECT_GE(sways, 1);
    // Without an attacker the evasion ends and the sway settles to zero.
    s->TargetedBy = nullptr;
    net.appended.clear();
    Tick(s, 1000);
    EXPECT_NEAR(s->SteerSpeed, full, 1e-2f);
    EXPECT_LT(VectorLength(s->MvRotDev.Position), 1e-3f);
    ASSERT_FALSE(net.appended.empty());
    EXPECT_EQ(net.appended.back()[4], 0) << "settling record";
}

// Placing a ship sets its campaign position, goal point and motions at
// once; moving it by an offset carries all of them along.
TEST_F(MotionTest, PutAtAndMoveByCarryTheGoalAndTheMotions) {
    TShip* s = Frigate(0, {});
    s->PutAt(MakeVector(10, 20, 30), MakeVector(0, 0.5f, 0.2f));
    for (const Vector3& p : {s->uShip->Position, s->GoalPoint(), s->MvPos.Position, s->WorldPos}) {
        EXPECT_NEAR(p.x, 10, 1e-3f);
        EXPECT_NEAR(p.y, 20, 1e-3f);
        EXPECT_NEAR(p.z, 30, 1e-3f);
    }
    EXPECT_FLOAT_EQ(s->MvRotOrg.Position.y, 0.5f);
    EXPECT_FLOAT_EQ(s->RotOrgZ, 0.2f);
    EXPECT_EQ(VectorLength(s->MvRotDev.Position), 0.0f);
    s->MoveBy(MakeVector(100, 0, -30));
    for (const Vector3& p : {s->uShip->Position, s->GoalPoint(), s->MvPos.Position, s->WorldPos}) {
        EXPECT_NEAR(p.x, 110, 1e-3f);
        EXPECT_NEAR(p.y, 20, 1e-3f);
        EXPECT_NEAR(p.z, 0, 1e-3f);
    }
    EXPECT_FALSE(s->MvPos.Moving) << "no move is left to make";
}

// While its formation's gate jump links the ship it evades on the spot;
// after the link it comes back to where the link began.
TEST_F(MotionTest, HoldPhaseReturnsToWhereTheLinkBegan) {
    TShip* s = Frigate(0, MakeVector(100, 0, 0));
    s->GoRound = 0;
    ASSERT_TRUE(EngineOf(s, kSlowDrive)->SetActive(true, false));
    int gate = 0;
    s->JumpPoint = &gate;
    // Set to 1 each linked tick, then counted down at half speed.
    const float held = 1.0f - 0.5f * kStep;
    Tick(s);
    EXPECT_FLOAT_EQ(s->HoldTime, held);
    EXPECT_FLOAT_EQ(s->HoldPoint.x, 100);
    Tick(s, 40);
    EXPECT_FLOAT_EQ(s->HoldTime, held) << "held while linked";
    EXPECT_GT(VectorLength(VectorSub(s->GoalPoint(), s->HoldPoint)), 1.0f) << "it evades meanwhile";
    s->JumpPoint = nullptr;
    int ticks = 0;
    while (s->HoldTime > 0 && ticks < 200) {
        Tick(s);
        ++ticks;
    }
    EXPECT_NEAR(ticks, 49, 1) << "the hold runs out at half speed";
    EXPECT_LT(VectorLength(VectorSub(s->GoalPoint(), s->HoldPoint)), 1e-3f);
}

// A step steers by the battle time it covers: four seconds in half steps
// move the goal point, the ship and the countdowns as far as four seconds
// in whole steps, and a step that covers no time changes nothing.
TEST_F(MotionTest, AStepSteersByTheTimeItCovers) {
    struct Run {
        TShip* ship;
        float step;
    };
    Run runs[] = {{Frigate(0, MakeVector(0, 0, 0)), kStep}, {Frigate(0, MakeVector(1000, 0, 0)), kStep / 2}};
    for (Run& r : runs) {
        r.ship->GoRound = 0;
        ASSERT_TRUE(EngineOf(r.ship, kSlowDrive)->SetActive(true, false));
        // Off to the side and far: the ship turns while it speeds up.
        r.ship->CloseAbs(VectorAdd(r.ship->MvPos.Position, MakeVector(6000, 0, 3000)), false);
        r.ship->RBehTime = 5;
        const int steps = int(std::lround(4.0f / r.step));
        for (int i = 0; i < steps; ++i) {
            r.ship->StepMotion(r.step, nullptr);
            r.ship->SEntity::Update(0);
        }
    }
    const Vector3 offset = MakeVector(1000, 0, 0);
    TShip* whole = runs[0].ship;
    TShip* halves = runs[1].ship;
    EXPECT_NEAR(VectorLength(whole->GoalPoint()), 4 * kFrigateV, 0.5f) << "four seconds at full speed";
    EXPECT_LT(VectorLength(VectorSub(VectorSub(halves->GoalPoint(), offset), whole->GoalPoint())), 0.5f);
    const float travelled = VectorLength(whole->MvPos.Position);
    EXPECT_GT(travelled, 100.0f);
    EXPECT_LT(VectorLength(VectorSub(VectorSub(halves->MvPos.Position, offset), whole->MvPos.Position)),
              0.01f * travelled + 0.5f);
    EXPECT_NEAR(halves->MvRotOrg.Position.y, whole->MvRotOrg.Position.y, 0.01f) << "both turned as far";
    EXPECT_NEAR(whole->RBehTime, 1.0f, 1e-3f);
    EXPECT_NEAR(halves->RBehTime, 1.0f, 1e-3f);

    // No time: the goal point, the motions and the countdown stay.
    const Vector3 goal = whole->GoalPoint(), place = whole->MvPos.Position, heading = whole->MvRotOrg.Position;
    for (int i = 0; i < 10; ++i) whole->StepMotion(0, nullptr);
    EXPECT_EQ(std::memcmp(&goal, &whole->AttPos.Position, sizeof goal), 0);
    EXPECT_EQ(std::memcmp(&place, &whole->MvPos.Position, sizeof place), 0);
    EXPECT_EQ(std::memcmp(&heading, &whole->MvRotOrg.Position, sizeof heading), 0);
    EXPECT_NEAR(whole->RBehTime, 1.0f, 1e-3f);
}

TEST_F(MotionTest, DriftingClearsOrdersAndKeepsItsVelocity) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* s = Frigate(0, MakeVector(10, 20, 30));
    ASSERT_TRUE(EngineOf(s, kSlowDrive)->SetActive(true, false));
    s->State.Drifting = false;
    s->CloseAbs(MakeVector(0, 0, 5000), false);
    ASSERT_EQ(s->NumClosing, 1);
    net.appended.clear();
    s->SetDrifting(true);
    EXPECT_TRUE(s->State.Drifting);
    EXPECT_EQ(s->NumClosing, 0);
    EXPECT_FLOAT_EQ(s->uShip->Position.y, 20);
    const float spin = 34.906586f / s->Radius;
    for (float w : {s->uShip->ConstRot.x, s->uShip->ConstRot.y, s->uShip->ConstRot.z}) EXPECT_LE(std::fabs(w), spin);
    EXPECT_EQ(s->SteerSpeed, 0.0f) << "a free ship drifts without velocity";
    ASSERT_EQ(RecordingNet::Ids(net.appended), std::vector<int>{1120});
    EXPECT_EQ(net.appended[0].size(), 29u);
    EXPECT_EQ(net.appended[0][4], 1);
    s->SetDrifting(true);
    EXPECT_EQ(net.appended.size(), 1u) << "no change, no record";
    s->SetDrifting(false);
    ASSERT_EQ(net.appended.size(), 2u);
    // The drift's end has the record's one size, its velocities zero, so
    // that a client's message check takes it.
    EXPECT_EQ(net.appended[1].size(), 29u);
    EXPECT_EQ(net.appended[1][4], 0);
    EXPECT_TRUE(std::all_of(net.appended[1].begin() + 5, net.appended[1].end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(MotionTest, EngineChoice) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* s = Frigate(0, {});
    s->ActivateBestEngine();
    EXPECT_EQ(s->Engine, EngineOf(s, kFastDrive)) << "the fastest engine without dodge";
    EngineOf(s, kFastDrive)->Condition = 2;
    EngineOf(s, kSlowDrive)->Condition = 2;
    s->ActivateBestEngine();
    EXPECT_EQ(s->Engine, EngineOf(s, kDodgeDrive)) << "a dodging engine when no other works";
    EngineOf(s, kSlowDrive)->Condition = 0;
    net.appended.clear();
    s->ActivateCruiseEngine();
    EXPECT_EQ(s->Engine, EngineOf(s, kSlowDrive));
    EXPECT_FLOAT_EQ(s->SpeedFactor, universe_->EnergySystem.MaxSpeedFactor);
    const std::vector<int> ids = RecordingNet::Ids(net.appended);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), 3020);
    EXPECT_EQ(net.appended.back().size(), 8u);
    net.appended.clear();
    s->ActivateCruiseEngine();
    EXPECT_TRUE(net.appended.empty()) << "same factor, no record";
}

// Client requests name units by number: only the sender's own ships obey,
// with the range class and speed factor clamped.
TEST_F(MotionTest, HostAppliesOnlyTheSendersOwnRequests) {
    TShip* own = Frigate(0, {});
    TShip* foreign = Frigate(0, MakeVector(0, 0, 3000));
    TShip* target = Frigate(1, MakeVector(0, 0, 9000));
    own->PlayerIndex = 2;
    foreign->PlayerIndex = 3;
    auto rec = [](uint16_t id, TShip* s) {
        const uint16_t u = UnitNumber(s);
        return std::vector<uint8_t>{uint8_t(id), uint8_t(id >> 8), uint8_t(u), uint8_t(u >> 8)};
    };
    auto f32 = [](std::vector<uint8_t>& v, float f) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        v.insert(v.end(), b, b + 4);
    };
    auto closeShip = [&](TShip* s, TShip* t, uint8_t range, uint8_t mode) {
        std::vector<uint8_t> v = rec(3030, s);
        const uint16_t u = t ? UnitNumber(t) : 0;
        v.insert(v.end(), {uint8_t(u), uint8_t(u >> 8), range, mode});
        return v;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool applied;
    };
    std::vector<uint8_t> speedHuge = rec(3020, own), speedNaN = rec(3020, own), speedLow = rec(3020, own);
    f32(speedHuge, 1e9f);
    f32(speedNaN, std::nanf(""));
    f32(speedLow, -5);
    std::vector<uint8_t> abs = rec(3040, own), absBad = rec(3040, own);
    for (float f : {1.0f, 2.0f, 3.0f}) f32(abs, f);
    for (float f : {1.0f, INFINITY, 3.0f}) f32(absBad, f);
    std::vector<uint8_t> unknownTarget = closeShip(own, nullptr, 2, 2);
    std::vector<uint8_t> cut = closeShip(own, target, 2, 2);
    cut.resize(6);
    unknownTarget[4] = 0xFE, unknownTarget[5] = 0xFF;
    const Case cases[] = {
        {"foreign ship", closeShip(foreign, target, 2, 2), false},
        {"range 9 clamped", closeShip(own, target, 9, 2), true},
        {"range 0 clamped", closeShip(own, target, 0, 2), true},
        {"wrong mode", closeShip(own, target, 2, 3), false},
        {"unknown target", unknownTarget, false},
        {"short", cut, false},
        {"speed clamped high", speedHuge, true},
        {"speed not a number", speedNaN, false},
        {"speed clamped low", speedLow, true},
        {"point", abs, true},
        {"point not finite", absBad, false},
        {"cancel foreign", rec(3050, foreign), false},
        {"unknown id", rec(3999, own), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HostApplyMotionRequest(battle_.get(), 2, c.data.data(), c.data.size()), c.applied);
    }
    EXPECT_FALSE(HostApplyMotionRequest(battle_.get(), -1, abs.data(), abs.size())) << "no sender slot";
    EXPECT_EQ(foreign->NumClosing, 0);
    // The last close order was class 0, clamped to 1; then the point.
    EXPECT_EQ(own->NumClosing, 1);
    EXPECT_EQ(own->Closing[0].Mode, 5u);
    EXPECT_FLOAT_EQ(own->Closing[0].AbsPos.y, 2);
    EXPECT_FLOAT_EQ(own->SpeedFactor, 0.1f);
    const std::vector<uint8_t> range9 = closeShip(own, target, 9, 2);
    ASSERT_TRUE(HostApplyMotionRequest(battle_.get(), 2, range9.data(), range9.size()));
    EXPECT_EQ(own->Closing[0].Range, 5u);
    EXPECT_EQ(own->Closing[0].Ship, target);
    ASSERT_TRUE(HostApplyMotionRequest(battle_.get(), 2, speedHuge.data(), speedHuge.size()));
    EXPECT_FLOAT_EQ(own->SpeedFactor, universe_->EnergySystem.MaxSpeedFactor);
    const std::vector<uint8_t> cancel = rec(3050, own);
    ASSERT_TRUE(HostApplyMotionRequest(battle_.get(), 2, cancel.data(), cancel.size()));
    EXPECT_EQ(own->NumClosing, 0);
}

}  // namespace
