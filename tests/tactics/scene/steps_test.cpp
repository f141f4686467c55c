// The frame step: how a frame's time is cut into battle steps under pause,
// fast mode, a scripted time factor and as a client; the hub's field; the
// fade event; the race-AI countdowns, the unit distance table and the
// environment step's support and radiation ticks.
#include <cmath>

#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"
#include "scenefixture.h"
#include "script/ruleset.h"
#include "tactics/ship/tship.h"
#include "universe/umapobjects.h"

namespace scenetest {
namespace {

using Steps = SceneFixture;

struct StepCase {
    const char* name;
    bool paused, fast, client;
    float timeFactor;
    std::vector<float> scaled, unscaled;
};

TEST_F(Steps, AFrameIsCutIntoStepsByTheSpeedRules) {
    const StepCase cases[] = {
        {"normal speed", false, false, false, 1.0f, {0.04f, 0.04f, 0.02f}, {0.04f, 0.04f, 0.02f}},
        {"fast mode", false, true, false, 1.0f,
         {0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.02f},
         {0.04f / 3, 0.04f / 3, 0.04f / 3, 0.04f / 3, 0.04f / 3, 0.04f / 3, 0.04f / 3, 0.02f / 3}},
        {"paused: battle stands, camera runs", true, false, false, 1.0f, {0.0f}, {0.1f}},
        {"fast mode overrides the pause", true, true, false, 1.0f,
         {0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.04f, 0.02f},
         {0.04f / 3, 0.04f / 3, 0.04f / 3, 0.04f / 3, 0.04f / 3, 0.04f / 3, 0.04f / 3, 0.02f / 3}},
        {"time factor one half", false, false, false, 0.5f, {0.05f}, {0.1f}},
        {"client ignores pause and fast mode", true, true, true, 1.0f, {0.04f, 0.04f, 0.02f},
         {0.04f, 0.04f, 0.02f}},
        {"client ignores the time factor's speed", false, false, true, 0.5f, {0.1f}, {0.1f}},
    };
    shiptest::RecordingNet net;
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        net.host = !c.client;
        net.client = c.client;
        SetTNetLink(c.client ? &net : nullptr);
        scene_->Paused = c.paused;
        scene_->FastMode = c.fast;
        scene_->TimeFactor = c.timeFactor;
        const double before = scene_->Time;
        scene_->Process(0.1f);
        ASSERT_EQ(scene_->LastSteps.size(), c.scaled.size());
        double sum = 0;
        for (size_t i = 0; i < c.scaled.size(); ++i) {
            EXPECT_NEAR(scene_->LastSteps[i], c.scaled[i], 1e-6f) << "step " << i;
            EXPECT_NEAR(scene_->LastStepsUnscaled[i], c.unscaled[i], 1e-6f) << "step " << i;
            sum += c.scaled[i];
        }
        EXPECT_NEAR(scene_->Time - before, sum, 1e-6);
        SetTNetLink(nullptr);
        scene_.reset();
    }
}

// The sound set runs at the scripted speed, slowed to 0.3 of it in a hub
// (pitch and voice lives follow it); the set gets its own speed back when
// the battle goes.
TEST_F(Steps, TheSoundSetTakesTheScriptedSpeedSlowedInAHub) {
    auto* hub = new UQuarn;
    hub->Init();
    hub->SetParent(universe_.get(), 0);
    DEfxBase base;
    DSoundSet sounds;
    base.SoundSet = &sounds;
    const struct {
        bool hub;
        float timeFactor, expected;
    } cases[] = {{false, 1.0f, 1.0f}, {false, 0.5f, 0.5f}, {true, 1.0f, 0.3f}, {true, 2.0f, 0.6f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.hub ? "hub" : "location") << ", factor " << c.timeFactor);
        TScene* s = c.hub ? Build({hub}) : Build();
        ASSERT_EQ(s->uQuarn != nullptr, c.hub);
        s->EfxBase = &base;
        s->TimeFactor = c.timeFactor;
        s->Process(0.1f);
        EXPECT_FLOAT_EQ(sounds.TimeScale, c.expected);
        scene_.reset();
        EXPECT_FLOAT_EQ(sounds.TimeScale, 1.0f) << "the battle went";
    }
    base.SoundSet = nullptr;
}

bool gWorldViewPaused = false;

// The battle's sounds pause while the battle is frozen or paused, its menu
// is up or the world view around it is paused (the game skipping ahead),
// and go on when none of these holds.
TEST_F(Steps, TheSoundsPauseWithTheBattleAndWithTheWorldView) {
    TScene* s = Build();
    bool (*const saved)() = TScene::WorldViewPaused;
    TScene::WorldViewPaused = [] { return gWorldViewPaused; };
    const struct {
        const char* name;
        bool frozen, paused, menu, worldView;
    } cases[] = {
        {"frozen", true, false, false, false},
        {"paused", false, true, false, false},
        {"the menu", false, false, true, false},
        {"the world view", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s->Frozen = c.frozen, s->Paused = c.paused, s->MenuPaused = c.menu;
        gWorldViewPaused = c.worldView;
        s->Process(0.1f);
        EXPECT_TRUE(s->SoundsPaused);
        s->Frozen = s->Paused = s->MenuPaused = false;
        gWorldViewPaused = false;
        s->Process(0.1f);
        EXPECT_FALSE(s->SoundsPaused) << "none holds";
    }
    TScene::WorldViewPaused = saved;
}

TEST_F(Steps, FrozenStopsTheCameraTooAndDragStopsBattleTime) {
    Build();
    scene_->Frozen = true;
    scene_->Process(0.1f);
    EXPECT_EQ(scene_->LastSteps, std::vector<float>{0.0f});
    EXPECT_EQ(scene_->LastStepsUnscaled, std::vector<float>{0.0f});
    scene_->Frozen = false;
    scene_->DragMode = 1;
    scene_->Process(0.1f);
    EXPECT_EQ(scene_->LastSteps, std::vector<float>{0.0f});
    EXPECT_NEAR(scene_->LastStepsUnscaled[0], 0.1f, 1e-6f);
}

TEST_F(Steps, AFrameWhoseFogCouldNotBeMadeEndsBeforeItsStepsAndTheNextRuns) {
    TScene* s = Build();
    const double before = s->Time;
    s->FogFailed = true;
    s->Process(0.1f);
    EXPECT_TRUE(s->LastSteps.empty());
    EXPECT_DOUBLE_EQ(s->Time, before);
    s->Process(0.1f);
    EXPECT_EQ(s->LastSteps.size(), 3u);
    EXPECT_NEAR(s->Time - before, 0.1, 1e-6);
}

TEST_F(Steps, TheHubFieldIsFullInsideItsCoreAndFallsOffOutside) {
    auto* hub = new UQuarn;
    hub->Init();
    hub->SetParent(universe_.get(), 0);
    hub->Damaging = 2.0f;
    hub->Gravity = 0.5f;
    TScene* s = Build({hub});
    Vector3 pull(9, 9, 9);
    EXPECT_FLOAT_EQ(s->QuarnFieldAt(Vector3(1999, 0, 0), &pull), 100000.0f);
    EXPECT_FLOAT_EQ(pull.x, 0);
    EXPECT_FLOAT_EQ(pull.y, 0);
    EXPECT_FLOAT_EQ(pull.z, 0);
    const float e = std::pow(1.08f, 10.0f);
    EXPECT_NEAR(s->QuarnFieldAt(Vector3(0, 2000, 0), &pull), 2.0f * e, 1e-4f);
    EXPECT_NEAR(pull.y, -2000.0f * (e * 1000 + 100) * 0.5f / 2000.0f, 1e-2f);
    EXPECT_FLOAT_EQ(pull.x, 0);
    // Far out the field is gone; a reverted hub has none at all.
    EXPECT_FLOAT_EQ(s->QuarnFieldAt(Vector3(0, 0, 200000), nullptr), 0.0f);
    s->QuarnReverted = true;
    EXPECT_FLOAT_EQ(s->QuarnFieldAt(Vector3(1999, 0, 0), &pull), 0.0f);
    EXPECT_FLOAT_EQ(pull.x, 0);
}

TEST_F(Steps, OutsideAHubThereIsNoField) {
    TScene* s = Build();
    Vector3 pull(1, 1, 1);
    EXPECT_FLOAT_EQ(s->QuarnFieldAt(Vector3(10, 0, 0), &pull), 0.0f);
    EXPECT_FLOAT_EQ(pull.x, 0);
}

TEST_F(Steps, AFadeEventIsRaisedOnceWhenTheFadeArrivesAndClearedAnyway) {
    cRuleSet* rules = new cRuleSet();
    ScriptTextReader reader(R"X(Rule Event FadeDone Action "U:fades := U:fades + 1" end)X", "fade.rules");
    rules->Load(reader);
    cRuleSet* saved = ActiveMissionRules;
    ActiveMissionRules = rules;
    TScene* s = Build();
    ASSERT_NE(s->Fade, nullptr);
    s->FadeTarget = 1.0f;
    s->FadeSpeed = 10.0f;  // 0.1 s to arrive
    s->FadeEvent = "FadeDone";
    s->Process(0.04f);
    EXPECT_FLOAT_EQ(U("fades"), 0);  // not there yet
    EXPECT_EQ(s->FadeEvent, "FadeDone");
    s->Process(0.1f);
    EXPECT_FLOAT_EQ(U("fades"), 1);
    EXPECT_TRUE(s->FadeEvent.empty());
    s->Process(0.1f);
    EXPECT_FLOAT_EQ(U("fades"), 1);
    // Without mission rules the event is dropped when the fade arrives.
    ActiveMissionRules = nullptr;
    s->FadeTarget = 0.0f;
    s->FadeEvent = "FadeDone";
    s->Process(0.2f);
    EXPECT_TRUE(s->FadeEvent.empty());
    EXPECT_FLOAT_EQ(U("fades"), 1);
    ActiveMissionRules = saved;
    scene_.reset();
    delete rules;
}

TEST_F(Steps, TheAICountdownsReloadWithTheirPeriodsAndAClientOnlyKeepsDistances) {
    universe_->AISystem.SPPeriod = 2.0f;
    universe_->AISystem.TPPeriod = 3.0f;
    universe_->AISystem.COPeriod = 4.0f;
    TScene* s = Build();
    s->SPTimer.Left = 0.05f;
    s->TPTimer.Left = 0.5f;
    s->COTimer.Left = 0.01f;
    s->ProcessAITimers(0.1f);
    EXPECT_FLOAT_EQ(s->SPTimer.Left, 2.0f);  // the overshoot is dropped
    EXPECT_FLOAT_EQ(s->TPTimer.Left, 0.4f);
    EXPECT_FLOAT_EQ(s->COTimer.Left, 4.0f);
    shiptest::RecordingNet net;
    net.host = false;
    net.client = true;
    SetTNetLink(&net);
    s->COTimer.Left = 0.01f;
    s->ProcessAITimers(0.1f);
    EXPECT_TRUE(s->COTimer.Expired);
    EXPECT_LT(s->COTimer.Left, 0.0f);  // a client never reloads
    SetTNetLink(nullptr);
}

// A scene replaying an edited engine movie keeps its clock but counts down
// no race-AI step (the movie places every ship).
TEST_F(Steps, AMovieReplayKeepsTimeButRunsNoRaceAI) {
    universe_->AISystem.COPeriod = 4.0f;
    TScene* s = Build();
    struct Case {
        bool replay;
        float lowest, highest;  // the countdown after 0.1 s from 0.05
    } cases[] = {{true, 0.05f, 0.05f}, {false, 3.8f, 4.0f}};  // reloaded with the period
    for (const Case& c : cases) {
        s->MovieReplay = c.replay;
        s->COTimer.Left = 0.05f;
        const float before = s->Time;
        s->Process(0.1f);
        EXPECT_NEAR(s->Time - before, 0.1f, 1e-4) << c.replay;
        EXPECT_GE(s->COTimer.Left, c.lowest) << c.replay;
        EXPECT_LE(s->COTimer.Left, c.highest) << c.replay;
    }
}

TEST_F(Steps, TheDistanceTableHoldsPairsOfNumberedUnitsWithTheirRangeBands) {
    for (int b = 1; b <= 5; ++b) universe_->RangeBands[b].limit = 1000.0f * b;
    ShipAt(1, 1, "A", Vector3(0, 0, 0));
    ShipAt(1, 1, "B", Vector3(0, 0, 2500));
    ShipAt(1, 2, "C", Vector3(0, 0, 90000));
    TScene* s = Build();
    int slot = 1;
    for (TShip* t = s->Ships.First; t; t = t->Next) t->UnitSlot = slot++;
    s->UpdateUnitDistances();
    EXPECT_FLOAT_EQ(s->Distance[1][2], 2500.0f);
    EXPECT_FLOAT_EQ(s->Distance[2][1], 2500.0f);
    EXPECT_EQ(s->RangeClass[1][2], 3);
    EXPECT_EQ(s->RangeClass[1][3], 5);  // past the last band
    EXPECT_EQ(s->RangeClass[1][1], 0);
    EXPECT_FLOAT_EQ(s->Distance[0][1], 0.0f);
}

// A friendly ship near the surface of the fortress bubble over it pushes
// the bubble every energy step; each step starts the pushes afresh, so the
// push stays as strong as the ship's nearness makes it and goes when the
// ship goes.
TEST_F(Steps, AFortressBubbleIsPushedAfreshEachStep) {
    UShip* fu = ShipAt(2, 1, "Fort", Vector3(0, 0, 0));
    ShipAt(1, 1, "Friend", Vector3(1150, 0, 0));
    Build();
    TShip* fort = scene_->Ship_Find(fu, false);
    ASSERT_NE(fort, nullptr);
    TShip* friendShip = fort->Next ? fort->Next : scene_->Ships.First;
    ASSERT_NE(friendShip, fort);
    // A raised fortress bubble of 1200 units (its own shield state leaves a
    // ship without shield device alone).
    ASSERT_TRUE(fort->CreateShieldBubble(1200));
    ASSERT_NE(fort->Shield, nullptr);
    ASSERT_NE(fort->Shield->Bubble, nullptr);
    fort->Shield->Shown = 1;
    fort->Shield->Fade = 0;
    auto push = [&] {
        float most = 0;
        for (int k = 0; k < ShieldBubble::kNodes; ++k) {
            const ShieldNode& n = fort->Shield->Bubble->Nodes[k];
            most = std::max(most, std::fabs(n.pu) + std::fabs(n.pv));
        }
        return most;
    };
    const float period = universe_->EnergySystem.Period;
    for (int i = 0; i < 3; ++i) scene_->Process(period);
    ASSERT_EQ(friendShip->FortShip, fort) << "the friend is under the fortress";
    const float first = push();
    EXPECT_GT(first, 0) << "the friend pushes the bubble";
    for (int i = 0; i < 20; ++i) scene_->Process(period);
    EXPECT_NEAR(push(), first, 1e-3f * first) << "as strong after twenty steps, not twenty times stronger";
    // The friend gone, the push goes with the next step.
    scene_->RemoveShip(friendShip);
    scene_->Process(period);
    EXPECT_EQ(push(), 0.0f);
}

TEST_F(Steps, AreaEffectLevelsFollowTheirDecay) {
    auto* fx = new UEffect;
    fx->Init();
    fx->SetParent(location_, 0);
    fx->Category = 2;
    fx->DecayType = 1;
    fx->Radius = 100;
    fx->DecayRad = 300;
    fx->Strength = 0.8f;
    TScene* s = Build();
    EXPECT_FLOAT_EQ(s->EffectLevelAt(Vector3(50, 0, 0), 2), 0.8f);
    EXPECT_FLOAT_EQ(s->EffectLevelAt(Vector3(200, 0, 0), 2), 0.4f);
    EXPECT_FLOAT_EQ(s->EffectLevelAt(Vector3(300, 0, 0), 2), 0.0f);
    EXPECT_FLOAT_EQ(s->EffectLevelAt(Vector3(200, 0, 0), 3), 0.0f);  // another category
    fx->DecayType = 2;
    EXPECT_FLOAT_EQ(s->EffectLevelAt(Vector3(200, 0, 0), 2), 0.2f);  // strength / 4
}

// An area effect scatters its sparks every 0.2 to 0.35 s. The sparks only
// show: they draw on the visual sequence, and the battle's own sequence,
// which a save carries, moves no differently with them than without.
TEST_F(Steps, AreaEffectSparksComeEveryFifthOfASecondOrSoAndLeaveTheBattlesSequenceAlone) {
    auto drawsOfOneStep = [&](bool withEffect) {
        if (withEffect) {
            auto* fx = new UEffect;
            fx->Init();
            fx->SetParent(location_, 0);
            fx->Category = 3;
            fx->DecayType = 2;
            fx->Radius = 500;
            fx->Strength = 1;
        }
        Build();
        scene_->EffectTimer = 0;
        Rand15SetState(12345);
        scene_->Process(0.04f);
        return Rand15State();
    };
    const uint32_t without = drawsOfOneStep(false);
    scene_.reset();
    const uint32_t with = drawsOfOneStep(true);
    EXPECT_GE(scene_->EffectTimer, 0.2f - 0.04f);
    EXPECT_LE(scene_->EffectTimer, 0.35f);
    EXPECT_EQ(with, without);
}

// Only a frame's period step updates the ships' hull, energy and device
// condition: a ship placed after one (PutAt updates its tree) waits for the
// next, so a device wrecked between frames counts as wrecked from then.
TEST_F(Steps, AShipPlacedBetweenFramesWaitsForTheNextPeriodStep) {
    UShip* u = ShipAt(2, 1, "Placed");
    ASSERT_NE(u->InstallDevice(5, 0), nullptr);
    TScene* s = Build();
    TShip* ship = s->Ship_Find(u, false);
    TDevice* reactor = DeviceOfCategory(ship, 4);
    ASSERT_NE(reactor, nullptr);
    const float L = universe_->EnergySystem.Period;
    s->Process(L);
    ASSERT_TRUE(s->EnvTick) << "the frame ended with a period step";
    ASSERT_EQ(reactor->Condition, 0);
    reactor->SetDamagePoints(reactor->DevType()->HPmax);
    ship->PutAt(MakeVector(500, 0, 0), MakeVector(0, 0, 0));
    EXPECT_EQ(reactor->Condition, 0) << "placed between frames";
    s->Process(L);
    ASSERT_TRUE(s->EnvTick);
    EXPECT_EQ(reactor->Condition, 2) << "the next period step finds it wrecked";
}

// Each environment step first clears both values of every active ship's
// support-effect records, then runs the support and the radiation tick of
// every active ship: each record holds one step's support served and
// radiation stood in, never more; a ship out of the battle keeps its own.
TEST_F(Steps, TheEnvironmentStepRunsTheSupportAndRadiationTicksOfEveryActiveShip) {
    auto* fx = new UEffect;
    fx->Init();
    fx->SetParent(location_, 0);
    fx->Category = 2;
    fx->DecayType = 1;
    fx->Radius = 1000;
    fx->DecayRad = 2000;
    fx->Strength = 0.5f;
    UShip* hot = ShipAt(2, 1, "Hot", Vector3(0, 0, 0));
    UShip* cool = ShipAt(2, 1, "Cool", Vector3(0, 0, 8000));
    UShip* away = ShipAt(2, 1, "Away", Vector3(0, 0, -8000));
    TScene* s = Build();
    TShip* out = s->Ship_Find(away, false);
    s->RemoveShip(out);
    out->SupportEffects[0] = {7, 7};
    const float L = universe_->EnergySystem.Period;
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        s->Process(L);
        ASSERT_TRUE(s->EnvTick);
        for (UShip* u : {hot, cool}) {
            TShip* t = s->Ship_Find(u, false);
            SCOPED_TRACE(u->Name);
            const float served = t->HullSupportDemand + t->RadiationSupportDemand -
                                 t->SupportShortfall * universe_->EnergySystem.RadiationSuppReq;
            EXPECT_NEAR(t->SupportEffects[0].Support, std::max(0.0f, served) * L, 1e-6f);
            EXPECT_NEAR(t->SupportEffects[0].Radiation, u == hot ? 0.5f * L : 0.0f, 1e-6f);
        }
        EXPECT_EQ(out->SupportEffects[0].Support, 7);
        EXPECT_EQ(out->SupportEffects[0].Radiation, 7);
    }
    EXPECT_GT(s->Ship_Find(hot, false)->RadiationSupportDemand, 0) << "the radiation asks for support";
}

}  // namespace
}  // namespace scenetest
