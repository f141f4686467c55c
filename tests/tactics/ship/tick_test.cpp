// One tick of a battle ship: the cases where its fixed order decides the
// result (a finished explosion ends the tick, drifting ignores the motions,
// probes keep their boosters, the targeting memory, the swarm's glow), the
// location star's pull, heat hits and trail drift, and the marker rectangle
// of an object without class.
#include <functional>

#include "engine/crafts/sufo.h"
#include "engine/effects/effectdef.h"
#include "shipfixture.h"
#include "platform/random.h"
#include "tactics/weapons/tshot.h"

using namespace shiptest;

namespace {

class Tick : public ShipFixture {
protected:
    TShip* Present(int cls = 2) {
        TShip* s = ShipWith(cls, universe_->PlayersRace, {});
        s->SetBehaviour(0);
        return s;
    }
    bool InBattle(const TShip* s) const {
        for (TShip* t = battle_->Ships.First; t; t = t->Next)
            if (t == s) return true;
        return false;
    }
};

TEST_F(Tick, EdgeCasesOfTheOrder) {
    static const EffectDef kFlame{};
    struct Case {
        const char* name;
        std::function<void(TShip*)> setup;
        std::vector<float> steps;
        std::function<void(TShip*)> check;  // null: the ship must be gone
    };
    RecordingNet net;
    const std::vector<Case> cases = {
        {"a finished explosion ends the tick and the ship",
         [&](TShip* s) {
             SetTNetLink(&net);
             s->Explode(0);
             net.appended.clear();
         },
         {0.1f},
         nullptr},
        {"a drifting ship moves by its constant velocity, its position motion reset",
         [](TShip* s) {
             s->State.Drifting = true;
             s->uShip->Position = Vector3(100, 0, 0);
             s->uShip->ConstVel = Vector3(10, 0, -4);
             s->uShip->ConstRot = Vector3(0, 0.5f, 0);
             s->MvPos.Set(Vector3(0, 0, 0), Vector3(50, 0, 0), Vector3(0, 0, 0));
             s->MvPos.MoveTo(5, Vector3(1000, 0, 0), Vector3(0, 0, 0));
         },
         {0.5f, 0.5f},
         [](TShip* s) {
             EXPECT_NEAR(s->uShip->Position.x, 110, 1e-3f);
             EXPECT_NEAR(s->uShip->Position.z, -4, 1e-3f);
             EXPECT_NEAR(s->uShip->Orientation.y, 0.5f, 1e-5f);
             EXPECT_NEAR(s->MvPos.Position.x, 110, 1e-3f);
             EXPECT_FALSE(s->MvPos.Moving);
             EXPECT_NEAR(s->Local.m[3][0], 110, 1e-3f);
             EXPECT_NEAR(s->Velocity.x, 10, 1e-5f);
         }},
        {"a probe keeps its booster settings",
         [](TShip* s) {
             s->CraftKind = 11;
             s->State.Docking = 4;
             s->FlameDef = &kFlame;
         },
         {0.1f},
         [](TShip* s) { EXPECT_EQ(s->FlameDef, &kFlame); }},
        {"a docked ship burns no boosters",
         [](TShip* s) {
             s->State.Docking = 4;
             s->FlameDef = &kFlame;
         },
         {0.1f},
         [](TShip* s) { EXPECT_EQ(s->FlameDef, nullptr); }},
        {"the attacker is remembered for 15 seconds after targeting ends",
         [](TShip* s) {
             s->TargetedBy = s;
             s->Targeted = true;
         },
         {0.1f},
         [](TShip* s) {
             EXPECT_EQ(s->TargetedTime, 15);
             s->Targeted = false;
             for (int i = 0; i < 149; ++i) s->Tick(0.1f);
             EXPECT_EQ(s->TargetedBy, s) << s->TargetedTime;
             s->Tick(0.2f);
             EXPECT_EQ(s->TargetedBy, nullptr);
         }},
        {"a swarm with 100 of reserve glows at half activity",
         [](TShip* s) {
             s->Ufo = new SUfo();
             ASSERT_TRUE(s->Ufo->Init(s->Battle, 100, 100, 0, 0, false, s));
             s->TotalReserve = 100;
         },
         {0.1f},
         [](TShip* s) {
             EXPECT_FLOAT_EQ(s->Ufo->Level, 0.5f);
             EXPECT_FLOAT_EQ(s->Ufo->Brightness, s->Opacity * 0.4f);
             s->TotalReserve = 300;
             s->Tick(0.1f);
             EXPECT_FLOAT_EQ(s->Ufo->Level, 1.0f);
             EXPECT_FLOAT_EQ(s->Ufo->Brightness, s->Opacity);
         }},
        {"ionisation is gathered anew every step",
         [](TShip* s) { s->IonizationLevel = 3; },
         {0.1f},
         [](TShip* s) { EXPECT_EQ(s->IonizationLevel, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShip* s = Present();
        c.setup(s);
        for (float dt : c.steps) s->Tick(dt);
        if (c.check) {
            c.check(s);
            delete s;
        } else {
            EXPECT_FALSE(InBattle(s));
            for (int id : RecordingNet::Ids(net.appended))
                EXPECT_TRUE(id == kFireRecord || id == kDetonateRecord) << id;
        }
        SetTNetLink(nullptr);
    }
}

// The battle's star for the star tests: radius 1000 at (0, 0, 10000).
class StarTick : public Tick {
protected:
    void SetUp() override {
        Tick::SetUp();
        if (HasFatalFailure()) return;
        const std::string types =
            "DEVICETYPE 463\n\tName \"TestGravDrive\"\n\tCategory 3\n\tSets 40 ;\n\tVelocityFactor 100\n"
            "\tGravity\nDEVICETYPE\n";
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("types.ini", types.data(), types.size()));
        universe_->ReadSections(&r);
        battle_->Star.Intensity = 1;
        battle_->Star.Colour = Vector3(1, 0.8f, 0.5f);
        battle_->Star.Centre = Vector3(0, 0, 10000);
        battle_->Star.Radius = 1000;
    }
    // A prepared frigate of race 1 at the point, at rest.
    TShip* At(const Vector3& p, std::initializer_list<int> devices = {}) {
        TShip* s = ShipWith(2, 1, devices);
        EXPECT_TRUE(s->PrepareTree());
        EXPECT_GT(s->Radius, 0);
        s->SetBehaviour(0);
        s->SetTransform(p, Vector3(0, 0, 0));
        s->UpdateTree(0);
        return s;
    }
};

// The pull of the step (dt x the star pull) carries drifting ships and the
// goal of the others; launched craft and engines that resist gravity are
// not pulled, and a resisting ship reports its velocity less the pull.
TEST_F(StarTick, PullEntersPlacement) {
    const Vector3 pull(0, 0, 40);
    const float dt = 0.5f;
    TShot shot;
    struct Case {
        const char* name;
        std::function<void(TShip*)> setup;
        bool pulled;
    };
    const std::vector<Case> cases = {
        {"a drifting ship", [](TShip* s) { s->State.Drifting = true; }, true},
        {"a ship at rest", [](TShip*) {}, true},
        {"a launched craft", [&](TShip* s) { s->CarrierShot = &shot; }, false},
        {"an engine that resists gravity",
         [](TShip* s) {
             for (TDevice* d = s->FirstDevice(); d; d = d->Next) d->Enabled = 1;
             s->ActivateBestEngine();
             ASSERT_NE(s->Engine, nullptr);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShip* s = At(Vector3(100, 0, 0), {463});
        c.setup(s);
        s->StarPull = pull;
        const Vector3 before = s->uShip->Position;
        s->Tick(dt);
        const Vector3 moved = VectorSub(s->uShip->Position, before);
        EXPECT_NEAR(moved.z, c.pulled ? dt * pull.z : 0.0f, 1e-3f);
        EXPECT_NEAR(moved.x, 0, 1e-3f);
        if (s->Engine) {
            EXPECT_NEAR(s->Velocity.z, -pull.z, 1e-3f) << "the velocity less the pull";
        }
        s->CarrierShot = nullptr;
        delete s;
    }
}

// In a period step the ship fetches the heat and pull at its box centre; a
// heat g above the random draw hits with g x g x radius / 500 of the hull
// (times 0.7 to 1.3), and the trail drifts with twice the pull.
TEST_F(StarTick, HeatHitsAndTrailDrift) {
    battle_->InPeriodStep = true;
    struct Case {
        const char* name;
        float distance;  // from the star's centre, along -z
        bool resists;
        int condition;
        bool hit;
    };
    const Case cases[] = {
        {"inside the star: heat 1, a hit every step", 500, false, 0, true},
        {"beyond ten radii: no heat", 10500, false, 0, false},
        {"an engine that resists gravity", 500, true, 0, false},
        {"an exploding ship", 500, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShip* s = At(Vector3(0, 0, 10000 - c.distance), c.resists ? std::initializer_list<int>{463}
                                                                   : std::initializer_list<int>{});
        if (c.resists) {
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) d->Enabled = 1;
            s->ActivateBestEngine();
        }
        s->State.Condition = c.condition;
        s->FinalDur = 1e6f;  // an explosion that does not end
        s->FinalTime = 0;
        s->RepairDamageSum = 0;
        const float hull = s->HullPoints();
        s->Tick(0.04f);
        Vector3 pull;
        const float g = battle_->GetStarInfluence(s->BoxCentre, &pull);
        EXPECT_FLOAT_EQ(s->StarHeat, g);
        EXPECT_NEAR(s->StarPull.z, pull.z, 1e-3f);
        EXPECT_NEAR(s->TrailDrift.z, 2 * pull.z, 1e-3f);
        if (c.hit) {
            const float amount = g * g * s->Radius / 500.0f;
            EXPECT_GE(s->RepairDamageSum, 0.7f * amount - 1e-6f);
            EXPECT_LT(s->RepairDamageSum, 1.3f * amount + 1e-6f);
            EXPECT_GT(s->HullPoints(), hull);
        } else {
            EXPECT_EQ(s->HullPoints(), hull);
        }
        delete s;
    }
    // At twice the radius (g = 0.25) about one step in four hits.
    Rand15Seed(11);
    TShip* s = At(Vector3(0, 0, 8000));
    int hits = 0;
    const int steps = 400;
    for (int i = 0; i < steps; ++i) {
        s->SetTransform(Vector3(0, 0, 8000), Vector3(0, 0, 0));
        const float hull = s->HullPoints();
        s->Tick(0.04f);
        hits += s->HullPoints() > hull;
    }
    EXPECT_NEAR(s->StarHeat, 0.25f, 0.01f);
    EXPECT_GT(hits, steps * 0.17f);
    EXPECT_LT(hits, steps * 0.33f);
}

TEST_F(Tick, AnObjectWithoutClassGetsAMarkerOfFortyThousandOverDepth) {
    TShip* s = Present();
    UShipClass* cls = s->uShip->Class;
    ds_->ScaleX = 1;
    const struct {
        float depth;
        float side;  // the rectangle's width and height
        uint8_t flags;
    } cases[] = {{1000, 80, 0}, {4000, 20, 0}, {8000, 20, 3}, {40000, 20, 3}};
    for (const auto& c : cases) {
        s->uShip->Class = nullptr;
        battle_->CamPos = Vector3(0, 0, 0);
        s->Local = TranslationMatrix(0, 0, c.depth);
        s->Dirty = 1;
        s->UpdateTree(0);
        s->PreRender();
        const Vector3 lo = s->ScreenRect[0][0], hi = s->ScreenRect[0][1];
        EXPECT_NEAR(hi.x - lo.x, c.side, 1e-2f) << c.depth;
        EXPECT_NEAR(hi.y - lo.y, c.side, 1e-2f) << c.depth;
        EXPECT_EQ(s->MarkerSizeFlags, c.flags) << c.depth;
    }
    s->uShip->Class = cls;
}

// The battle view leaves out the markers of a ship whose long-range
// jump-out is under way (it turned into its direction and left its race's
// command) and of one racing away, and draws those of a ship still
// charging.
TEST_F(Tick, NoMarkersForAShipWhoseLongRangeJumpIsUnderWay) {
    TShip* s = Present();
    s->Selected = 1;
    s->OnScreen = true;
    s->ScreenRect[0][0] = Vector3(10, 10, 0.5f);
    s->ScreenRect[0][1] = Vector3(40, 40, 0.5f);
    const struct {
        const char* name;
        float progress;
        uint8_t soundOn;
        bool marked;
    } cases[] = {
        {"charging", 0.5f, 0, true},
        {"fully charged, still turning", 1.0f, 0, true},
        {"turned and jumping out", 1.5f, 1, false},
        {"racing away", 2.0f, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s->LongRangeProgress = c.progress;
        s->LongRangeSoundOn = c.soundOn;
        const uint32_t before = ds_->Stats.Counters[DSTAT_TRIANGLES];
        s->DrawOverlay();
        EXPECT_EQ(ds_->Stats.Counters[DSTAT_TRIANGLES] > before, c.marked) << "the selection's corner mark";
    }
    s->LongRangeProgress = 0;
    s->LongRangeSoundOn = 0;
}

}  // namespace
