// Effect entities: envelopes, tints, the life of an effect (finishing,
// children keeping parents alive, recycling), rings, sparks and clouds.
// The scene runs on a device without a drawing back end: every part plays,
// nothing is drawn.
#include <cmath>
#include <memory>

#include "efxfixture.h"
#include "basic/sound/soundset.h"
#include "engine/effects/sefx.h"
#include "platform/random.h"

namespace {

class EfxEntityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetAniTextures();
        ds_.Host.Null = true;  // sprites play without loading textures
        db_ = std::make_unique<DEfxBase>();
        db_->ApplyEffectDefaults();
        scene_ = std::make_unique<SScene>();
        ASSERT_TRUE(scene_->Init(db_.get(), &ds_, true));
        ASSERT_NE(scene_->FlareSet, nullptr);
    }
    void TearDown() override {
        scene_.reset();
        cParticleSystem::Destroy();
    }
    // A definition with the defaults only.
    static EffectDef Blank() {
        EffectDef d;
        std::memset(static_cast<void*>(&d), 0, sizeof d);
        d.ApplyDefaults();
        return d;
    }
    SEfx* Make(const EffectDef& d, float intensity = 1.0f) {
        const Vector3 at = MakeVector(0, 0, 100);
        SEfx* e = SEfx::CreateFromDesc(scene_.get(), d, intensity, &at);
        EXPECT_NE(e, nullptr);
        return e;
    }
    // Whether the effect is still in the scene (not yet recycled).
    bool InScene(const SEfx* e) const {
        for (SEntity* x = scene_->Entities.First; x; x = x->NextInScene)
            if (x == e) return true;
        return false;
    }
    void Step(float dt, int times = 1) {
        for (int i = 0; i < times; ++i) {
            scene_->Update(dt);
            for (SEntity* x = scene_->Entities.First; x; x = x->NextInScene) x->Render();
        }
    }

    DSpace ds_;
    std::unique_ptr<DEfxBase> db_;
    std::unique_ptr<SScene> scene_;
};

TEST(EfxEnvelope, StagesFollowDelayAttackSustainDecay) {
    struct Case {
        float age, delay, attack, sustain, decay;
        EnvelopeState state;
        float f;
    } cases[] = {
        {0.5f, 1.0f, 1.0f, 1.0f, 1.0f, EnvelopeState::Waiting, 0.0f},
        {1.25f, 1.0f, 1.0f, 1.0f, 1.0f, EnvelopeState::Active, 0.25f},
        {2.5f, 1.0f, 1.0f, 1.0f, 1.0f, EnvelopeState::Active, 1.0f},
        {3.75f, 1.0f, 1.0f, 1.0f, 1.0f, EnvelopeState::Active, 0.25f},
        {4.01f, 1.0f, 1.0f, 1.0f, 1.0f, EnvelopeState::Done, 0.0f},
        // No decay: active for ever after the attack, the sustain ignored.
        {1e6f, 0.0f, 1.0f, 1.0f, -1.0f, EnvelopeState::Active, 1.0f},
        // No attack: full at once.
        {0.0f, 0.0f, 0.0f, 0.5f, 1.0f, EnvelopeState::Active, 1.0f},
    };
    for (const Case& c : cases) {
        float f = -1;
        EXPECT_EQ(EfxEnvelope(c.age, c.delay, c.attack, c.sustain, c.decay, &f), c.state) << c.age;
        EXPECT_NEAR(f, c.f, 1e-4f) << c.age;
    }
}

TEST(EfxTint, PullsTowardsTheTintAtTheSameBrightness) {
    float c[4] = {1.0f, 0.0f, 0.0f, 0.5f};
    const float none[4] = {0, 1, 0, 0};
    ApplyTint(c, none);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[3], 0.5f);
    const float green[4] = {0, 1, 0, 1};
    ApplyTint(c, green);  // full strength: the tint times the luminance 0.2125
    EXPECT_NEAR(c[0], 0.0f, 1e-6f);
    EXPECT_NEAR(c[1], 0.2125f, 1e-6f);
    EXPECT_NEAR(c[3], 1.0f, 1e-6f);
    float d[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    const float halfRed[4] = {1, 0, 0, 0.5f};
    ApplyTint(d, halfRed);
    EXPECT_NEAR(d[0], 1.0f, 1e-5f);
    EXPECT_NEAR(d[1], 0.5f, 1e-5f);
    EXPECT_NEAR(d[3], 0.5f, 1e-5f);
}

TEST_F(EfxEntityTest, ASoundOnlyEffectFinishesInItsFirstUpdate) {
    EffectDef d = Blank();
    d.Sound.Index[0] = 5;
    d.Sound.Level = 1.0f;
    d.Sound.Delay = 10.0f;  // played at once regardless of the delay
    SEfx* e = Make(d);
    ASSERT_TRUE(InScene(e));
    Step(0.01f);
    EXPECT_FALSE(InScene(e));
    EXPECT_EQ(scene_->EfxFree.Count, 1);
    // The next effect of the scene is the recycled one, fresh again.
    EffectDef f = Blank();
    f.Flare.Type = 1;
    SEfx* again = Make(f);
    EXPECT_EQ(scene_->EfxFree.Count, 0);
    EXPECT_EQ(again->Magnitude, 1.0f);
    EXPECT_EQ(again->Age(), 0.0f);
    EXPECT_NE(again->Flare, nullptr);
}

TEST_F(EfxEntityTest, APartWithoutDecayNeverEndsUntilItsHolderStopsIt) {
    // Flare, strip, snake and glow each on their own, all without Decay.
    for (int part = 0; part < 4; ++part) {
        EffectDef d = Blank();
        if (part == 0) d.Flare.Type = 1, d.Flare.Size = 10, d.Flare.Attack = 0.1f, d.Flare.Sustain = 0.1f;
        if (part == 1) d.Strip.Texture = 11, d.Strip.Radius = 2, d.Strip.Sustain = 0.1f;
        if (part == 2) d.Snake.Texture = 13, d.Snake.SRadius = 1, d.Snake.Sustain = 0.1f;
        if (part == 3) d.Combust.Size = 50, d.Combust.Intensity = 1, d.Combust.Sustain = 0.1f;
        SEfx* e = Make(d);
        e->AddRef();  // the holder's reference
        Step(0.5f, 200);
        EXPECT_TRUE(InScene(e)) << part;
        EXPECT_FALSE(e->Finished()) << part;
        if (part == 0) {
            EXPECT_TRUE(e->Flare->Visible);
        }
        e->Stop();
        EXPECT_TRUE(e->Finished());
        EXPECT_EQ(e->Release(), 0) << part;
        EXPECT_FALSE(InScene(e)) << part;
    }
}

TEST_F(EfxEntityTest, ALinkedChildKeepsItsParentAliveUntilItIsReleased) {
    EffectDef& parent = db_->Effects[5];
    EffectDef& child = db_->Effects[6];
    parent.Id = 5, child.Id = 6;
    parent.Flare.Type = 1, parent.Flare.Decay = 0.1f;  // ends after 0.1 s
    child.Flare.Type = 2, child.Flare.Decay = 1.1f;    // after 1.1 s
    parent.Link = 6;
    parent.LinkedDef = &child;
    SEfx* e = SEfx::Create(scene_.get(), 5);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->Children.First, nullptr);
    auto* c = static_cast<SEfx*>(e->Children.First);
    EXPECT_EQ(c->Type, ENT_EFX);
    e->SetPosition(MakeVector(1, 2, 3));
    Step(0.25f);
    EXPECT_TRUE(e->Finished());
    EXPECT_FALSE(e->Flare->Visible);  // hidden on finishing
    EXPECT_TRUE(InScene(e));
    EXPECT_FALSE(c->Finished());
    EXPECT_FLOAT_EQ(c->Position().y, 2.0f);  // the child follows
    Step(0.25f, 3);
    EXPECT_TRUE(InScene(e));
    Step(0.25f, 2);  // the child ends, then the parent goes
    EXPECT_FALSE(InScene(c));
    EXPECT_FALSE(InScene(e));
    EXPECT_EQ(scene_->EfxFree.Count, 2);
}

TEST_F(EfxEntityTest, AReversedRingShrinksAndEndsPastTenThousand) {
    EffectDef d = Blank();
    d.Ring.Speed = 1000;
    d.Ring.Reverse = 1;
    SEfx* e = Make(d);
    Step(1.0f, 9);  // unreversed radius 9000: still running
    EXPECT_TRUE(InScene(e));
    Step(1.0f, 2);  // 11000: done at the render, finished at the next update
    EXPECT_FALSE(InScene(e));

    d.Ring.Reverse = 0;
    e = Make(d);
    Step(1.0f, 9);
    EXPECT_TRUE(InScene(e));
}

TEST_F(EfxEntityTest, WithoutParticlesOptionAnEffectHasNoParticleNorSparks) {
    ASSERT_NE(cParticleSystem::CreateEmpty(), nullptr);
    ASSERT_TRUE(efxtest::ReadPrt("PARTICLE \"Puff\"\n\tduration 5\nEND\n"));
    EffectDef d = Blank();
    std::snprintf(d.Particle.Name, sizeof d.Particle.Name, "Puff");
    d.Particle.Scale = 2.0f;
    d.Spark.Count = 8, d.Spark.Heat = 1, d.Spark.MinSpeed = 10, d.Spark.MaxSpeed = 20;
    d.Flare.Type = 1, d.Flare.Decay = 1.0f;
    for (bool particles : {true, false}) {
        ds_.Settings.Flags = particles ? 0xFFFFFFFFu : ~uint32_t(EFXOPT_PARTICLES);
        SEfx* e = Make(d);
        EXPECT_EQ(e->Particle != nullptr, particles);
        EXPECT_EQ(e->Sparks.size(), particles ? 8u : 0u);
        EXPECT_NE(e->Flare, nullptr);  // the other parts still play
        if (particles) {
            EXPECT_FLOAT_EQ(e->Particle->Scale, 2.0f);
        }
        e->Stop();
    }
}

TEST_F(EfxEntityTest, NoModColorIgnoresTheCreatorsTint) {
    EffectDef d = Blank();
    d.Flare.Type = 1, d.Flare.Size = 10, d.Flare.Decay = 1.0f;
    d.Flare.Color[0] = 1, d.Flare.Color[1] = 1, d.Flare.Color[2] = 1;
    d.Flare.Heat = 0;  // plain colours, no heat ramp
    d.Flare.Sustain = 1;
    for (bool noMod : {false, true}) {
        d.NoModColor = noMod;
        SEfx* e = Make(d);
        const float blue[4] = {0, 0, 1, 1};
        std::memcpy(e->ModColor, blue, sizeof blue);
        Step(0.1f);
        if (noMod) {
            EXPECT_FLOAT_EQ(e->Flare->ColorA[0], 1.0f);
            EXPECT_EQ(e->ModColor[3], 0.0f);
        } else {
            EXPECT_NEAR(e->Flare->ColorA[0], 0.0f, 1e-5f);
            EXPECT_NEAR(e->Flare->ColorA[2], 1.0f, 1e-5f);  // white has luminance 1
        }
        e->Stop();
    }
}

// An effect draws its own parts (sparks and ring) on a screen with the
// flares layer, as on none, and leaves them undrawn under a playing movie's
// layers without it: its sparks then take no colour, and a distant flare
// does not follow the camera.
TEST_F(EfxEntityTest, AnEffectDrawsItsOwnPartsOnlyWithTheFlaresLayer) {
    EffectDef d = Blank();
    d.Spark.Count = 6, d.Spark.Heat = 1.0f, d.Spark.HeatDecay = 0.1f, d.Spark.MinSpeed = 10,
    d.Spark.MaxSpeed = 20;
    d.Flare.Type = 1, d.Flare.Distant = 1, d.Flare.Decay = 1.0f;
    scene_->CamPos = MakeVector(0, 500, 0);
    const struct {
        const char* screen;
        bool has;
        uint32_t flags;
        bool drawn;
    } cases[] = {
        {"no screen", false, 0, true},       {"all", true, 0xFFFFFFE7u, true},
        {"efxfl", true, 0x20, true},         {"efx", true, 0x1E0, true},
        {"obj", true, 0x04, false},          {"efxan efxst efxsn", true, 0x1C0, false},
        {"bgefx", true, 0x02, false},        {"nothing", true, 0, false},
    };
    for (const auto& c : cases) {
        SEfx* e = Make(d);
        ASSERT_EQ(e->SparkVtxs.size(), 12u);
        ASSERT_NE(e->Flare, nullptr);
        EfxScreen.HasScreen = c.has;
        EfxScreen.Flags = c.flags;
        Step(0.25f);
        EfxScreen = EfxScreenState();
        bool lit = false;
        for (const EfxSparkVertex& v : e->SparkVtxs) lit |= (v.Colour & 0xFFFFFF) != 0;
        EXPECT_EQ(lit, c.drawn) << c.screen;
        // The distant flare stands the effect's offset away from the camera.
        EXPECT_EQ(e->Flare->Position.y == 500.0f, c.drawn) << c.screen;
        e->Stop();
    }
}

TEST_F(EfxEntityTest, ColdSparksDrawNothingAndEndTheSparks) {
    EffectDef d = Blank();
    d.Spark.Count = 6, d.Spark.Heat = 1.0f, d.Spark.HeatDecay = 1.0f, d.Spark.MinSpeed = 10,
    d.Spark.MaxSpeed = 20;
    SEfx* e = Make(d);
    Step(0.5f);  // heat 1 - (0.7..1.3) x 0.5 > 0: glowing
    EXPECT_FALSE(e->SparksDone);
    bool lit = false;
    for (const EfxSparkVertex& v : e->SparkVtxs) lit |= (v.Colour & 0xFFFFFF) != 0;
    EXPECT_TRUE(lit);
    Step(0.5f, 2);  // age 1.5: every spark has cooled below 0
    for (const EfxSparkVertex& v : e->SparkVtxs) EXPECT_EQ(v.Colour, 0u);
    EXPECT_TRUE(e->SparksDone);
    Step(0.1f);
    EXPECT_FALSE(InScene(e));
}

TEST_F(EfxEntityTest, CloudPuffsFadeFromTheCentreToTheRim) {
    auto* cloud = new SCloud();
    ASSERT_TRUE(cloud->Init(scene_.get()));
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    Rand15Seed(7);
    ASSERT_TRUE(cloud->AddPuffs(MakeVector(100, 50, 20), 200, 1, 2, 10, grey));
    ASSERT_EQ(cloud->Puffs.size(), 200u);
    bool nearCentre = false, nearRim = false;
    for (const SCloud::Puff& p : cloud->Puffs) {
        const Vector3 u = MakeVector(p.Position.x / 100, p.Position.y / 50, p.Position.z / 20);
        const float r2 = VectorDot(u, u);
        ASSERT_LE(r2, 1.0f + 1e-4f);
        // The alpha is the colour's (1 +- 15 % towards white, at most 1)
        // times 1 - |p|^2.
        const float expected = (1 - r2);
        EXPECT_NEAR(p.Sprite->Color[3], expected, 1e-4f);
        nearCentre |= r2 < 0.1f && p.Sprite->Color[3] > 0.89f;
        nearRim |= r2 > 0.95f && p.Sprite->Color[3] < 0.06f;
    }
    EXPECT_TRUE(nearCentre);
    EXPECT_TRUE(nearRim);
    EXPECT_FLOAT_EQ(cloud->BoxMin.x, -100.0f);
    EXPECT_FLOAT_EQ(cloud->BoxMax.y, 50.0f);
    cloud->SetVisible(false);
    for (const SCloud::Puff& p : cloud->Puffs) EXPECT_EQ(p.Sprite->Visible, 0);
    delete cloud;
    EXPECT_EQ(scene_->FlareSet->Anis.Count, 0);
}

}  // namespace

namespace {

TEST_F(EfxEntityTest, AFlashLightsItsOverlayLessWithDistance) {
    EffectDef d = Blank();
    d.Flash.Type = 2, d.Flash.Radius = 100, d.Flash.Heat = 0, d.Flash.Sustain = 1;
    d.Flash.Color[0] = 1, d.Flash.Color[1] = 0.5f, d.Flash.Color[2] = 0;
    const Vector3 at = MakeVector(0, 0, 0);
    scene_->HeadCamPos[0] = MakeVector(0, 0, 50);  // inside the radius: full
    SEfx* near = SEfx::CreateFromDesc(scene_.get(), d, 1.0f, &at);
    Step(0.1f);
    EXPECT_NEAR(db_->ImageColors[0][2][0], 1.0f, 1e-5f);
    EXPECT_NEAR(db_->ImageColors[0][2][1], 0.5f, 1e-5f);
    EXPECT_EQ(db_->ImageColors[0][2][3], 1.0f);
    near->Stop();
    db_->ResetImageEfx();
    scene_->HeadCamPos[0] = MakeVector(0, 0, 200);  // (200 / 100)^2 = 4 times weaker
    SEfx* far = SEfx::CreateFromDesc(scene_.get(), d, 1.0f, &at);
    Step(0.1f);
    EXPECT_NEAR(db_->ImageColors[0][2][0], 0.25f, 1e-5f);
    EXPECT_NEAR(db_->ImageColors[0][1][0], 0.0f, 1e-6f);  // other overlays untouched
    Step(1.0f);  // past the sustain: the flash and with it the effect end
    EXPECT_FALSE(InScene(far));
}

// An effect's point light (the close-view light of an impact) lights the
// scene's lights for the step as seen where they stand: colour x factor x
// the flare's strength over the distance, nothing from its range on, none
// once switched off; the device's light mode picks the lights.
TEST_F(EfxEntityTest, APointLightAddsToTheScenesLightsByDistance) {
    EffectDef d = Blank();
    d.Flare.Type = 1;
    d.Flare.Size = 1;
    d.Flare.Attack = 0;
    d.Flare.Decay = -1;
    static const float kDark[4] = {0, 0, 0, 0};
    const float colour[4] = {56, 80, 0, 1};
    struct Case {
        float lightAt;  // the lights stand this far from the effect
        float range;
        uint8_t mode;
        float expected[4];  // the red added to the four lights
    } cases[] = {
        {100, 100000, 0, {0.5f * 56 / 100, 0, 0, 0}},
        {0.5f, 100000, 0, {0.5f * 56, 0, 0, 0}},  // closer than 1: as at 1
        {200000, 100000, 0, {0, 0, 0, 0}},
        {100, 100000, 2, {0, 0.5f * 56 / 100, 0.5f * 56 / 100, 0.5f * 56 / 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lightAt);
        ds_.LightMode = c.mode;
        for (int i = 0; i < SScene::kLights; ++i) scene_->SetLight(i, MakeVector(0, 0, 100 + c.lightAt), kDark);
        SEfx* e = Make(d);
        e->SwitchLightOn(c.range, colour, 0.5f);
        scene_->Update(0.01f);
        for (int i = 0; i < SScene::kLights; ++i) {
            float added[4];
            scene_->LightAdded(i, added);
            EXPECT_NEAR(added[0], c.expected[i], 1e-4f) << i;
            EXPECT_NEAR(added[1], c.expected[i] * 80 / 56, 1e-4f) << i;
            EXPECT_EQ(added[2], 0.0f) << i;
        }
        EXPECT_EQ(scene_->LightsChanged, c.expected[0] + c.expected[1] > 0 ? 1 : 0);
        e->Stop();
        scene_->Update(0.01f);
    }
    ds_.LightMode = 0;
    // Without its light an effect adds nothing; a recycled effect forgets it.
    SEfx* plain = Make(d);
    scene_->Update(0.01f);
    EXPECT_EQ(scene_->LightsChanged, 0);
    plain->SwitchLightOn(100000, colour, 0.5f);
    plain->Stop();
    scene_->Update(0.01f);
    SEfx* again = Make(d);
    EXPECT_EQ(again->LightOn, 0);
}

TEST_F(EfxEntityTest, TheSceneStepsParticlesAndTheListener) {
    ASSERT_NE(cParticleSystem::CreateEmpty(), nullptr);
    ASSERT_TRUE(efxtest::ReadPrt("PARTICLE \"Blink\"\n\tduration 0.05\nEND\n"));
    db_->SoundSet = new DSoundSet();
    ASSERT_TRUE(db_->SoundSet->Init(nullptr));
    ASSERT_NE(cParticle::Create(scene_->FlareSet, GetParticleDesc("Blink")), nullptr);
    EXPECT_EQ(cParticleSystem::Instance->LiveCount, 1);
    scene_->CamPos = MakeVector(1, 2, 3);
    scene_->View = TranslationMatrix(4, 5, 6);
    scene_->UpdateEfxBase(0.1f);
    EXPECT_EQ(cParticleSystem::Instance->LiveCount, 0);
    EXPECT_FLOAT_EQ(db_->SoundSet->ListenerPos[1], 2.0f);
    EXPECT_FLOAT_EQ(db_->SoundSet->View[13], 5.0f);
}

}  // namespace
