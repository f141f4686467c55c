// Ship motion in its surroundings, in built battles: the battle area's edge
// draws present ships back, obstacles repel the races and target types they
// list, an AI group flying as a formation keeps its slowest member's pace
// and does not avoid itself, a follower catches up and then keeps to its
// leader's speed, a formation leader keeps outsiders beyond its formation's
// radius, the world view's motion halt stops every ship, and no ship leaves
// the finite world over ten thousand steps.
#include <cmath>
#include <functional>

#include "platform/random.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/devices/tdevice.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/scenefixture.h"
#include "tactics/scene/tformation.h"
#include "tactics/shipmotion/tmotion.h"
#include "universe/usystem.h"

namespace scenetest {
namespace {

constexpr int kDrive = 460, kFastDrive = 461;
constexpr float kStep = 0.04f;

class Surroundings : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        // Engines whose side factor is 1: the alignment never slows a ship.
        const std::string types =
            "DEVICETYPE 460\n\tName \"TestDrive\"\n\tCategory 3\n\tSets 40 ;\n\tVelocityFactor 100\n"
            "\tSideVelFact 100\n\tRotVelFact 1000\nDEVICETYPE\n"
            "DEVICETYPE 461\n\tName \"TestFastDrive\"\n\tCategory 3\n\tSets 40 ;\n\tVelocityFactor 150\n"
            "\tSideVelFact 100\n\tRotVelFact 1000\nDEVICETYPE\n";
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("types.ini", types.data(), types.size()));
        universe_->ReadSections(&r);
        Rand15Seed(5);
    }
    void TearDown() override {
        TBattle::WorldViewMotionHalt = nullptr;
        SceneFixture::TearDown();
    }
    // A campaign ship of the class and race at the point with one engine.
    UShip* Craft(int cls, int race, const char* name, const Vector3& at, int drive = kDrive) {
        UShip* u = ShipAt(cls, race, name, at);
        EXPECT_NE(u->InstallDevice(drive, 0), nullptr);
        return u;
    }
    // The battle ship of a campaign ship, known to every race (so that it
    // shows), placed where its campaign ship stands, with its engine
    // running, radius 50.
    TShip* Running(UShip* u, float radius = 50) {
        TShip* s = scene_->Ship_Find(u, false);
        EXPECT_NE(s, nullptr);
        s->MakeFullyKnown();
        s->DetectedFade = 0;
        s->PutAt(u->Position, u->Orientation);
        for (TDevice* d = s->FirstDevice(); d; d = d->Next) d->Enabled = 1;
        s->ActivateBestEngine();
        EXPECT_NE(s->Engine, nullptr);
        s->Radius = radius;
        return s;
    }
    static void Tick(TShip* s, int n = 1) {
        for (int i = 0; i < n; ++i) {
            s->StepMotion(kStep, nullptr);
            s->SEntity::Update(0);
        }
    }
    // The repulsor centred on the point, or null.
    static const DriftEntry* RepulsorAt(const TShip* s, const Vector3& at) {
        for (int i = 0; i < s->AttPos.Count; ++i)
            if (s->AttPos.Entries[i].Repels && VectorLength(VectorSub(s->AttPos.Entries[i].Centre, at)) < 1e-2f)
                return &s->AttPos.Entries[i];
        return nullptr;
    }
    // Units of the ships in the race's AI (the race AI of our own when the
    // demo race flies none).
    void Units(std::initializer_list<TShip*> ships, int race) {
        TAIRace* ai = scene_->AIRaces[race] ? scene_->AIRaces[race] : GiveAI(race);
        for (TShip* s : ships)
            if (!s->AIUnit) ai->AddUnit(s);
        for (TShip* s : ships) ASSERT_TRUE(s->AIUnit && s->AIUnit->DecMaker) << s->uShip->Name;
    }
    static float Gap(const Vector3& a, const Vector3& b) { return VectorLength(VectorSub(a, b)); }
};

// Beyond the battle area's radius R a present ship is drawn back towards
// the origin (an attractor from R to R + 1000, weight 3); within R it is
// left alone, and without an area, or for a ship not present, there is none.
TEST_F(Surroundings, TheBattleAreaTurnsShipsBack) {
    UShip* u = Craft(2, 1, "Stray", Vector3(0, 0, 0));
    Build();
    EXPECT_FLOAT_EQ(scene_->SceneRadius, 70000) << "the battle area is the playing field";
    TShip* s = Running(u);
    struct Case {
        const char* name;
        float radius;  // the scene's
        float x;       // the ship's place
        bool present;
        bool attractor;
        bool back;  // the goal point moves back towards the origin
    };
    const Case cases[] = {
        {"beyond the edge", 10000, 14000, true, true, true},
        {"within the area", 10000, 8000, true, true, false},
        {"no battle area", 0, 14000, true, false, false},
        {"not present", 10000, 14000, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene_->SceneRadius = c.radius;
        s->BehaviourFlags[4] = c.present;
        s->PutAt(Vector3(c.x, 0, 0), Vector3(0, 0, 0));
        Tick(s);
        // The ship has no orders: the only attractor at the origin is the
        // area's.
        const DriftEntry* area = nullptr;
        int attractors = 0;
        for (int i = 0; i < s->AttPos.Count; ++i)
            if (!s->AttPos.Entries[i].Repels && VectorLength(s->AttPos.Entries[i].Centre) < 1e-3f) {
                area = &s->AttPos.Entries[i];
                ++attractors;
            }
        ASSERT_EQ(area != nullptr, c.attractor);
        if (area) {
            EXPECT_EQ(attractors, 1);
            EXPECT_EQ(area->RadiusA, kUnlimitedReach);
            EXPECT_FLOAT_EQ(area->RadiusB, c.radius) << "Radius1: the area's radius";
            EXPECT_FLOAT_EQ(area->RadiusC, c.radius + 1000) << "Radius2";
            EXPECT_FLOAT_EQ(area->Strength, 3) << "weight";
        }
        Tick(s, 25);
        if (c.back) {
            EXPECT_LT(s->GoalPoint().x, c.x - 100);
        } else {
            EXPECT_NEAR(s->GoalPoint().x, c.x, 1e-2f);
        }
    }
    s->BehaviourFlags[4] = 1;
}

// An obstacle of the location repels the ships of its races and target
// types (radius r to 1.1 r, weight 20, swirl 2); other ships pass.
TEST_F(Surroundings, ObstaclesRepelTheRacesAndTargetTypesTheyList) {
    auto* ob = new UObstacle;
    ob->Init();
    ob->SetParent(location_, 0);
    ob->Center[2] = 1500;
    ob->Radius = 800;
    ob->Races[2] = 1;        // race 2
    ob->TargetTypes[3] = 1;  // haulers
    UShip* frigate1 = Craft(2, 1, "Frigate1", Vector3(0, 0, 0));
    UShip* frigate2 = Craft(2, 2, "Frigate2", Vector3(0, 0, -5000));
    UShip* hauler1 = Craft(3, 1, "Hauler1", Vector3(0, 0, -10000));
    Build();
    ASSERT_EQ(scene_->Obstacles.size(), 1u);
    const Vector3 centre(0, 0, 1500);
    const struct {
        UShip* ship;
        bool repelled;
    } cases[] = {{frigate1, false}, {frigate2, true}, {hauler1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ship->Name);
        TShip* s = Running(c.ship);
        Tick(s);
        const DriftEntry* e = RepulsorAt(s, centre);
        ASSERT_EQ(e != nullptr, c.repelled);
        if (!e) continue;
        EXPECT_EQ(e->RadiusA, 0);
        EXPECT_FLOAT_EQ(e->RadiusB, 800);
        EXPECT_FLOAT_EQ(e->RadiusC, 880);
        EXPECT_FLOAT_EQ(e->Strength, 20);
        EXPECT_FLOAT_EQ(e->Swirl, 2);
    }
    // Heading through it, a repelled ship goes round; the other goes on
    // straight through (each flies alone, the other far aside).
    auto fly = [&](TShip* s, TShip* aside) {
        aside->PutAt(Vector3(30000, 0, 0), Vector3(0, 0, 0));
        s->PutAt(Vector3(0, 0, 0), Vector3(0, 0, 0));
        s->CloseAbs(Vector3(0, 0, 4000), false);
        float nearest = 1e9f;
        for (int i = 0; i < 400; ++i) {
            Tick(s);
            nearest = std::min(nearest, Gap(s->GoalPoint(), centre));
        }
        return nearest;
    };
    TShip* repelled = Running(frigate2);
    TShip* passing = Running(frigate1);
    Running(hauler1)->PutAt(Vector3(-30000, 0, 0), Vector3(0, 0, 0));
    EXPECT_GT(fly(repelled, passing), 700);
    EXPECT_LT(fly(passing, repelled), 100);
}

// A group flying as a formation keeps the slowest member's pace, and its
// members do not avoid one another; a ship outside it is avoided.
TEST_F(Surroundings, AGroupThatMovesTogetherWaitsForItsSlowestMember) {
    UShip* fast = Craft(1, 1, "Corvette", Vector3(0, 0, 0));   // velocity 400
    UShip* slow = Craft(3, 1, "Hauler", Vector3(300, 0, 0));   // velocity 200
    UShip* other = Craft(1, 2, "Outsider", Vector3(-300, 0, 0));
    Build();
    TShip* a = Running(fast);
    TShip* b = Running(slow);
    TShip* o = Running(other);
    Units({a, b}, 1);
    universe_->Maneuvers[1].ID = 1;
    universe_->Maneuvers[1].FormShape = 1;
    auto* f = new TFormation;
    f->Init(scene_.get());
    f->AddShip(a);
    f->AddShip(b);
    f->ForLeader = a;
    f->Start();
    ASSERT_EQ(f->Leader, a);
    ASSERT_TRUE(b->AIUnit->DecMaker->Formation.LeaderUnit == a->AIUnit);
    // The leader takes the order; the hauler follows it (an order of its
    // own would take it out of the formation).
    a->CloseAbs(Vector3(0, 0, 20000), false);
    ASSERT_TRUE(f->Contains(b));
    Tick(a);
    Tick(b);
    EXPECT_NEAR(a->SteerSpeed, 200, 1e-2f) << "the corvette waits for the hauler";
    EXPECT_NEAR(b->SteerSpeed, 200, 1e-2f);
    EXPECT_EQ(RepulsorAt(a, b->WorldPos), nullptr) << "members do not avoid each other";
    EXPECT_EQ(RepulsorAt(b, a->WorldPos), nullptr);
    EXPECT_NE(RepulsorAt(a, o->WorldPos), nullptr) << "an outsider is avoided";
    // Outside the formation the corvette flies at its own speed again.
    f->RemoveShip(b);
    Tick(a);
    EXPECT_NEAR(a->SteerSpeed, 400, 1e-2f);
}

// A follower of an AI group that does not fly as a formation sets its
// catch-up flag within 200 of its place and clears it beyond 500; while it
// is set the follower flies at most 1.2 times its leader's speed.
TEST_F(Surroundings, AFollowerKeepsToItsLeadersSpeedOnceItHasCaughtUp) {
    UShip* lead = Craft(1, 1, "Leader", Vector3(0, 0, 0));                    // 400
    UShip* wing = Craft(1, 1, "Wing", Vector3(400, 0, 0), kFastDrive);        // 600
    Build();
    TShip* l = Running(lead);
    TShip* w = Running(wing);
    Units({l, w}, 1);
    l->AIUnit->SetFormation(1, 0);
    ASSERT_TRUE(w->AIUnit->Follow(l->AIUnit, 1000, 0.5f, false));
    TAIFormation& slot = w->AIUnit->DecMaker->Formation;
    w->CloseAbs(Vector3(0, 0, 30000), false);
    const struct {
        float gap;  // the follower's distance to its place
        bool flag;
        float speed;
    } steps[] = {{1000, false, 600}, {150, true, 480}, {400, true, 480}, {600, false, 600}, {300, false, 600},
                 {199, true, 480}};
    for (const auto& st : steps) {
        SCOPED_TRACE(st.gap);
        slot.PositionDistance = st.gap;
        Tick(w);
        EXPECT_EQ(w->LeaderSpeed, st.flag);
        EXPECT_NEAR(w->SteerSpeed, st.speed, 1e-2f);
    }
    // The leader itself has no catch-up flag.
    Tick(l);
    EXPECT_FALSE(l->LeaderSpeed);
}

// A formation leader keeps an outsider beyond its formation's radius plus
// the outsider's radius, and the outsider keeps the same berth from the
// leader; the outer radius stays 1.2 x the sum of the two ships' radii.
TEST_F(Surroundings, AFormationLeaderWidensTheInnerAvoidanceRadius) {
    UShip* lead = Craft(1, 1, "Leader", Vector3(0, 0, 0));
    UShip* wing = Craft(1, 1, "Wing", Vector3(200, 0, 0));
    UShip* other = Craft(1, 2, "Outsider", Vector3(0, 0, 400));
    Build();
    TShip* l = Running(lead);
    TShip* w = Running(wing);
    TShip* o = Running(other, 30);
    auto* f = new TFormation;
    f->Init(scene_.get());
    f->AddShip(l);
    f->AddShip(w);
    f->Leader = l;
    f->Radius = 1000;
    const struct {
        TShip* self;
        TShip* other;
        float r1, r2;
    } cases[] = {{l, o, 1030, 96}, {o, l, 1030, 96}, {l, w, 100, 120}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.self->uShip->Name + " avoiding " + c.other->uShip->Name);
        Tick(c.self);
        const DriftEntry* e = RepulsorAt(c.self, c.other->WorldPos);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->RadiusB, c.r1);
        EXPECT_FLOAT_EQ(e->RadiusC, c.r2);
    }
}

// The heading at rest: a ship placed for its formation's jump faces the
// gate; a formation's leader turns to its lead weapon's target once the
// target lies beyond 0.8 of the weapon's firing angle, and not within it;
// a ship with nothing of either keeps its heading.
TEST_F(Surroundings, AtRestTheHeadingTurnsToTheFormationsGateOrItsLeadTarget) {
    const float yaw90 = 3.14159265f / 2;
    struct Case {
        const char* name;
        bool gate;         // the formation jumps through a gate 2000 ahead of its waiting point
        float targetYaw;   // where the lead weapon's target lies (degrees from +z; < -360: none)
        float expectYaw;   // the heading's yaw afterwards (radians)
    };
    const Case cases[] = {
        {"placed at its jump gate", true, -999, 0},
        {"lead target 120 degrees off", false, 120, yaw90 / 3},
        {"lead target 60 degrees off", false, 60, -yaw90},
        {"nothing to turn to", false, -999, -yaw90},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(n++);
        UShip* lead = Craft(1, 1, ("Lead" + tag).c_str(), Vector3(0, 0, 0));
        EXPECT_NE(lead->InstallDevice(1, 0), nullptr);  // a pulse laser, firing angle 95 degrees
        UShip* mark = Craft(1, 2, ("Mark" + tag).c_str(), Vector3(0, 0, 3000));
        Build();
        TShip* l = Running(lead);
        TShip* m = Running(mark);
        l->GoRound = 0;
        auto* f = new TFormation;
        f->Init(scene_.get());
        f->AddShip(l);
        f->Leader = l;
        l->PutAt(Vector3(0, 0, 0), Vector3(0, -yaw90, 0));  // facing -x
        if (c.gate) {
            // The leader waits 2000 out of the gate, here where it stands.
            auto* gate = new TGate;
            gate->Position = Vector3(0, 0, 2000);
            gate->Direction = Vector3(0, 0, -1);
            ASSERT_TRUE(gate->Init(scene_.get(), gkFormationJump));
            ASSERT_TRUE(gate->MakeReady());
            f->Gate = gate;
            f->GateMade = true;
        }
        if (c.targetYaw > -360) {
            const float a = c.targetYaw * 3.14159265f / 180 - yaw90;  // from the bow at -x
            m->PutAt(Vector3(3000 * std::sin(a), 0, 3000 * std::cos(a)), Vector3(0, 0, 0));
            TDevice* gun = l->FindDeviceOfType(1, true);
            ASSERT_NE(gun, nullptr);
            gun->Target = m;
            f->Device = gun;
        }
        Tick(l, 250);
        EXPECT_NEAR(l->MvRotOrg.Position.y, c.expectYaw, 0.05f);
        EXPECT_LT(Gap(l->MvPos.Position, Vector3(0, 0, 0)), 100.0f) << "it turned on the spot";
        delete f;
    }
}

// While the world view halts motion no ship moves.
TEST_F(Surroundings, TheMotionHaltStopsEveryShip) {
    UShip* u = Craft(2, 1, "Halted", Vector3(0, 0, 0));
    Build();
    TShip* s = Running(u);
    s->CloseAbs(Vector3(0, 0, 5000), false);
    TBattle::WorldViewMotionHalt = [] { return true; };
    Tick(s, 50);
    EXPECT_NEAR(Gap(s->GoalPoint(), Vector3(0, 0, 0)), 0, 1e-3f);
    TBattle::WorldViewMotionHalt = [] { return false; };
    Tick(s, 50);
    EXPECT_GT(s->GoalPoint().z, 100);
}

// Stars, the battle area, obstacles and groups together: over ten thousand
// steps every ship keeps a finite place, whatever odd spot it starts on (the
// star's centre, an obstacle's centre, far outside the area).
TEST_F(Surroundings, NoShipIsFlungToInfinity) {
    auto* sun = new UCelestial;
    sun->Init();
    sun->Type = 1;
    sun->Radius = 5;
    sun->Size = 1;
    sun->SetParent(universe_.get(), 0);
    location_->SetParent(sun, 0);
    location_->SetPosition(0, 0, 20.0f / 149597870.0f);  // 20 km from the star
    auto* ob = new UObstacle;
    ob->Init();
    ob->SetParent(location_, 0);
    ob->Radius = 2000;
    for (uint8_t& r : ob->Races) r = 1;
    std::vector<UShip*> us;
    const Vector3 spots[] = {{0, 0, -20000}, {0, 0, 0}, {300, 0, 0}, {90000, 0, 0}, {0, 1e5f, 0}, {-50, 0, -19990}};
    int n = 0;
    for (const Vector3& p : spots) us.push_back(Craft(n % 2 ? 3 : 1, 1 + n % 2, ("S" + std::to_string(n)).c_str(), p)), ++n;
    Build();
    ASSERT_TRUE(scene_->Star.Present());
    scene_->SceneRadius = 30000;
    std::vector<TShip*> ships;
    for (UShip* u : us) ships.push_back(Running(u));
    Units({ships[0], ships[2]}, 1);
    auto* f = new TFormation;
    f->Init(scene_.get());
    f->AddShip(ships[0]);
    f->AddShip(ships[2]);
    f->Start();
    for (size_t i = 0; i < ships.size(); ++i)
        ships[i]->CloseAbs(Vector3(i % 2 ? -40000.0f : 0.0f, 0, i % 3 ? 40000.0f : -20000.0f), false);
    for (int i = 0; i < 10000; ++i) scene_->Process(kStep);
    for (TShip* s = scene_->Ships.First; s; s = s->Next) {
        SCOPED_TRACE(s->uShip->Name);
        const Vector3 p = s->uShip->Position;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_LT(VectorLength(p), 1e6f);
    }
}

}  // namespace
}  // namespace scenetest
