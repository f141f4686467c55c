// Jump funnel and cloak: what the funnel shows and plays at each level (its
// loop heard through the loopback sound device), one ring shift per update,
// the cloak's skipped level, its decloak measure, the half-step turn of its
// second sphere, and the frame all cloaks share.
#include <cmath>

#include "basic/files/vreader.h"
#include "basic/sound/fixtures.h"
#include "basic/sound/soundset.h"
#include "basic/sound/waveio.h"
#include "engine/crafts/craftfixture.h"
#include "engine/crafts/scrafts.h"
#include "engine/effects/defxbase.h"
#include "engine/scene/sframe.h"
#include "engine/shields/scloak.h"
#include "engine/shields/sgravdist.h"
#include "engine/shields/sshield.h"

namespace {

using namespace crafttest;

constexpr int kRate = 22050;

class FunnelTest : public CraftFixture {
protected:
    // Scene with an effects database whose sound set plays sound 116 (a
    // looping tone) on the loopback device, and a ship at (0, 0, 10).
    void Build(bool gl) {
        ASSERT_TRUE(io_.InitLoopback(kRate));
        std::snprintf(io_.Folder, sizeof io_.Folder, "sound\\");
        for (const char* f : {"communication\\static_noise_04.wav", "communication\\comm out.wav",
                              "communication\\radioswitch.wav"})
            files_.Add(std::string("sound\\") + f,
                       fx::Wave(MakePcmFormat(1, kRate, 16), fx::Sine(kRate / 5, 1, kRate, 300, 0.2)));
        files_.Add("sound\\hum.wav", fx::Wave(MakePcmFormat(1, kRate, 16), fx::Sine(kRate, 1, kRate, 441)));
        ASSERT_TRUE(MakeFxScene(gl));
        db_.ApplyEffectDefaults();
        db_.SoundSet = new DSoundSet();
        ASSERT_TRUE(db_.SoundSet->Init(&io_));
        const std::string ini = "SOUNDGROUPS\n 1 2\nSOUNDGROUPS\nSOUNDS\n 116 1 L \"hum.wav\"\nSOUNDS\n";
        CVReader r;
        ASSERT_TRUE(r.OpenMemory("sound.ini", ini.data(), ini.size()));
        char tok[TOKEN_BUFFER_SIZE];
        r.NextToken(tok);
        db_.SoundSet->ReadGroups(&r);
        r.NextToken(tok);
        db_.SoundSet->ReadSounds(&r);
        ASSERT_TRUE(db_.SoundSet->LoadBuffers());
        scene_ = std::make_unique<SScene>();
        scene_->Init(&db_, ds_.get(), true);
        scene_->Projection = IdentityMatrix();
        ship_ = new SShip();
        DMesh* mesh = CubeMesh("hull", 2.0f);
        ASSERT_TRUE(ship_->InitWithMesh(scene_.get(), mesh, false, false));
        mesh->Release();
        ship_->Local = TranslationMatrix(0, 0, 10);
        ship_->PrepareTree();
        Step(0.0f);
    }
    void TearDown() override {
        scene_.reset();  // entities first, then the sound set they play on
        CraftFixture::TearDown();
    }
    // Updates the scene and sound for `seconds`; the RMS of what was heard.
    double Play(float seconds, float dt = 0.05f) {
        std::vector<float> all;
        for (float t = 0; t < seconds - 1e-4f; t += dt) {
            Step(dt);
            db_.SoundSet->Update(dt);
            std::vector<float> s = io_.Device()->Render(int(dt * kRate));
            all.insert(all.end(), s.begin(), s.end());
        }
        return fx::Rms(all, 0);
    }
    fx::MemoryFiles files_;
    CWaveIO io_;
    DEfxBase db_;
    SShip* ship_ = nullptr;
};

TEST_F(FunnelTest, LevelDecidesWhatShowsAndWhatIsHeard) {
    Build(false);
    auto* g = new SGravDist();
    ASSERT_TRUE(g->Init(ship_));
    g->Target = MakeVector(0, 0, 1000);
    // A source at level 0 plays at the sound set's floor of -30 dB: "silent"
    // below is at least 25 dB under the audible loop.
    g->Level = 0.0005f;
    const double quiet = Play(0.5f);
    EXPECT_FALSE(g->Flare->Visible);
    for (uint32_t c : g->Written) EXPECT_EQ(c, 0u);

    g->Level = 0.5f;
    const double heard = Play(0.5f);
    EXPECT_FLOAT_EQ(g->Fill, 0.5f);
    EXPECT_FLOAT_EQ(g->Over, 0.0f);
    EXPECT_FLOAT_EQ(g->FunnelLength, 2.0f);
    EXPECT_TRUE(g->Flare->Visible);
    EXPECT_FLOAT_EQ(g->Sound->Level, 1.0f);
    EXPECT_FLOAT_EQ(g->Sound->Pitch, 0.75f);
    EXPECT_GT(heard, 0.01);
    EXPECT_LT(fx::Db(quiet / heard), -25.0);
    const float small = g->Flare->Size;

    g->Level = 1.5f;
    Play(0.3f);
    EXPECT_LT(fx::Db(Play(0.3f) / heard), -25.0);
    EXPECT_FLOAT_EQ(g->Sound->Level, 0.0f);
    EXPECT_FLOAT_EQ(g->FunnelLength, 12.0f);
    EXPECT_GT(g->Flare->Size, small * 2);
    delete g;
}

TEST_F(FunnelTest, LongStepShiftsTheRingsOnce) {
    Build(false);
    auto* g = new SGravDist();
    ASSERT_TRUE(g->Init(ship_));
    g->Target = MakeVector(0, 0, 1000);
    g->Level = 1.0f;
    const GravRingPoint second = g->RingPoints[SGravDist::kSegments];
    Step(1.0f);  // scroll gains 7 rings' worth
    EXPECT_EQ(g->RingShifts, 1);
    EXPECT_GE(g->Scroll, 1.0f);  // the rest waits for later updates
    EXPECT_EQ(g->RingPoints[0].c, second.c);
    EXPECT_EQ(g->RingPoints[0].s, second.s);
    Step(0.01f);
    EXPECT_EQ(g->RingShifts, 2);
    delete g;
}

TEST_F(FunnelTest, CloakSkipsFullVisibilityAndSharesOneFrame) {
    Build(true);
    ship_->ShieldScale = 2.0f;
    auto* a = new SCloak();
    ASSERT_TRUE(a->Init(ship_));
    SFrame* frame = SCloak::Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Width, 512);
    EXPECT_EQ(frame->Height, 512);
    // Sphere 1 is turned by half a column step against sphere 0.
    const float lon0 = std::atan2(a->Records[50].Base.x, a->Records[50].Base.y);
    const float lon1 = std::atan2(a->Records[160].Base.x, a->Records[160].Base.y);
    EXPECT_NEAR(lon1 - lon0, 3.14159265f / 10, 1e-5f);

    ship_->CloakLevel = 1.0f;
    const CloakVertex before = a->Records[7];
    Step(0.1f);
    a->Render();
    EXPECT_EQ(a->Records[7].GlowSpeed, before.GlowSpeed);
    EXPECT_EQ(a->LastH, -1.0f);
    ship_->CloakLevel = 0.75f;
    Step(0.1f);
    EXPECT_NE(a->Records[7].GlowSpeed, 0.0f);
    a->Render();
    EXPECT_FLOAT_EQ(a->LastH, 0.5f);
    ship_->CloakLevel = 0.3f;
    a->Render();
    EXPECT_FLOAT_EQ(a->LastH, 0.0f);

    auto* b = new SCloak();
    ASSERT_TRUE(b->Init(ship_));
    EXPECT_EQ(SCloak::Frame(), frame);
    EXPECT_EQ(SCloak::Count(), 2);
    delete a;
    EXPECT_EQ(SCloak::Frame(), frame);
    delete b;
    EXPECT_EQ(SCloak::Frame(), nullptr);
    EXPECT_EQ(SCloak::Count(), 0);
}

}  // namespace
