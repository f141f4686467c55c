// The wormhole travel scene: flash, camera path, the exit effect, sound.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "astron/galaxy/betweenfixture.h"
#include "astron/travel/awormhole.h"
#include "basic/app/dapplication.h"
#include "basic/render/dtexture.h"
#include "basic/files/vreader.h"
#include "basic/sound/waveio.h"
#include "basic/sound/fixtures.h"
#include "basic/sound/soundfile.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/holes/swormhole.h"

namespace betweentest {
namespace {

// The effects database's effect that the travel spawns at the exit.
constexpr int32_t kExitEffectId = 285;
// Two short white flares: the exit effect and one beside it that the travel
// must not take.
const char kExitEfx[] =
    "EFX 284\n\tFLARE\n\t\tType 1\n\t\tSize 300\n\t\tColor 1.0 1.0 1.0\n\t\tAttack 0.05\n\t\tSustain 0.1\n"
    "\t\tDecay 1.5\n\tFLARE\nEFX\n"
    "EFX 285\n\tFLARE\n\t\tType 1\n\t\tSize 300\n\t\tColor 1.0 1.0 1.0\n\t\tAttack 0.05\n\t\tSustain 0.1\n"
    "\t\tDecay 1.5\n\tFLARE\nEFX\n"
    "EFX 286\n\tFLARE\n\t\tType 1\n\t\tSize 300\n\t\tColor 1.0 1.0 1.0\n\t\tAttack 0.05\n\t\tSustain 0.1\n"
    "\t\tDecay 1.5\n\tFLARE\nEFX\n";

class WormholeTest : public BetweenFixture {
protected:
    bool Make(bool gl = false) {
        if (!MakeViews(gl, false)) return false;
        efx_ = std::make_unique<DEfxBase>();
        efx_->ApplyEffectDefaults();
        efx_->DS = ds_.get();
        CVReader r;
        EXPECT_TRUE(r.OpenMemory("efx.ini", kExitEfx, sizeof kExitEfx - 1));
        efx_->ReadBlocks(&r);
        return true;
    }
    std::unique_ptr<AWormhole> Travel() {
        auto w = std::make_unique<AWormhole>();
        EXPECT_TRUE(w->Init(efx_.get(), ds_.get()));
        return w;
    }
    // The effects standing in the scene, by their effect ids.
    static std::vector<int32_t> EffectsIn(const SScene& s) {
        std::vector<int32_t> ids;
        for (SEntity* e = s.Entities.First; e; e = e->NextInScene)
            if (e->Type == ENT_EFX) ids.push_back(static_cast<SEfx*>(e)->Desc.Id);
        return ids;
    }
    void TearDown() override {
        efx_.reset();
        BetweenFixture::TearDown();
    }
    std::unique_ptr<DEfxBase> efx_;
};

TEST_F(WormholeTest, TheFlashFadesFromWhiteToNothingAndTheCameraRestsAtTheMouth) {
    ASSERT_TRUE(Make());
    auto w = Travel();
    EXPECT_EQ(w->Overlay->Kind, 3);
    EXPECT_FLOAT_EQ(w->Overlay->Alpha, 1);
    EXPECT_EQ(w->Wormhole->Flags, 57u);
    EXPECT_FLOAT_EQ(w->Wormhole->Radius, 200000);
    w->Update(0);
    EXPECT_FLOAT_EQ(w->Overlay->Alpha, 1);
    EXPECT_FLOAT_EQ(w->CamPos.z, -1400000);
    struct Step {
        float to;
        float alpha, z;
    } steps[] = {
        {1.0f, std::pow(0.8f, 5.0f), -1120000}, {2.5f, std::pow(0.5f, 5.0f), -700000},
        {5.0f, 0, 0},                            {7.0f, 0, 0},
    };
    float prevShake = -1;
    for (const Step& s : steps) {
        while (w->TravelTime < s.to - 1e-4f) w->Update(0.05f);
        EXPECT_NEAR(w->Overlay->Alpha, s.alpha, 1e-5f) << s.to;
        EXPECT_NEAR(w->CamPos.z, s.z, 1.5f) << s.to;
        EXPECT_FLOAT_EQ(w->CamPos.x, 0);
        // The shake grows with the progress and holds at the end.
        EXPECT_GE(w->ShakeAmplitude, prevShake) << s.to;
        prevShake = w->ShakeAmplitude;
    }
    EXPECT_FLOAT_EQ(w->ShakeAmplitude, 0.5f);
    EXPECT_TRUE(w->Done());
    // The camera looks down the tunnel toward the mouth.
    const Vector3 ahead = TransformCoord(MakeVector(0, 0, 100), w->View);
    EXPECT_GT(ahead.z, 0);
}

// The backdrop flag of each loading sequence the travel starts, and whether
// the tunnel was already built when it started.
std::vector<std::pair<bool, bool>> gTravelWaits;
const AWormhole* gTravel = nullptr;

// The travel starts a loading sequence with the veil before it builds the
// tunnel, and keeps the load out of the next frame's time.
TEST_F(WormholeTest, TheTravelStartsALoadingSequenceWithItsVeilFirst) {
    ASSERT_TRUE(Make());
    DApplication app;
    DApplication* saved = Game;
    Game = &app;
    gTravelWaits.clear();
    SetWaitScreenStartHook([](bool backdrop) { gTravelWaits.emplace_back(backdrop, gTravel->Wormhole != nullptr); });
    auto w = std::make_unique<AWormhole>();
    gTravel = w.get();
    const bool ok = w->Init(efx_.get(), ds_.get());
    SetWaitScreenStartHook(nullptr);
    gTravel = nullptr;
    Game = saved;
    EXPECT_TRUE(ok);
    EXPECT_EQ(gTravelWaits, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_TRUE(app.RestartTiming);
}

TEST_F(WormholeTest, TheExitEffectIsSpawnedOnceAtTheFirstUpdateAtOrAfterItsTime) {
    ASSERT_TRUE(Make());
    struct Case {
        const char* what;
        std::vector<float> steps;
        size_t spawnAt;  // index of the step after which it stands
    } cases[] = {
        {"small steps", {}, 0},
        {"one step to exactly 4.53 s", {4.53f, 0.1f, 0.1f}, 0},
        {"one step just short, then on", {4.5f, 0.02f, 0.02f, 0.5f}, 2},
        {"one jump past the end", {1.0f, 5.0f, 1.0f, 1.0f}, 1},
        {"a single huge step", {20.0f, 0.1f}, 0},
    };
    for (int i = 0; i < 100; ++i) cases[0].steps.push_back(0.1f);
    cases[0].spawnAt = 45;  // t = 4.6: the first update with 5 - t <= 0.47
    for (const Case& c : cases) {
        auto w = Travel();
        for (size_t i = 0; i < c.steps.size(); ++i) {
            w->Update(c.steps[i]);
            const int expected = i >= c.spawnAt ? 1 : 0;
            EXPECT_EQ(w->ExitSpawned, expected) << c.what << " step " << i;
            EXPECT_EQ(w->ExitEffects, expected) << c.what << " step " << i;
            if (i == c.spawnAt) {
                EXPECT_EQ(EffectsIn(*w), std::vector<int32_t>{kExitEffectId}) << c.what;
            }
        }
    }
}

TEST_F(WormholeTest, WithoutASoundDeviceTheSceneRunsSilentAndAMissingSoundFailsInit) {
    ASSERT_TRUE(Make(true) || Make(false));
    auto silent = Travel();
    EXPECT_EQ(silent->Sound, nullptr);
    for (int i = 0; i < 60; ++i) silent->Update(0.1f);
    if (ds_->Device) silent->Render();
    EXPECT_TRUE(silent->Done());
    silent.reset();

    CWaveIO io;
    if (!io.InitLoopback(22050)) GTEST_SKIP() << "no loopback sound device";
    std::snprintf(io.Folder, sizeof io.Folder, "sound\\");
    efx_->WaveIO = &io;
    fx::MemoryFiles files;
    {
        AWormhole w;
        EXPECT_FALSE(w.Init(efx_.get(), ds_.get()));
        EXPECT_EQ(w.Sound, nullptr);
    }
    EXPECT_NE(Log().find("wormhole_travell_01_surround.wav"), std::string::npos);
    // With the sound it loads and keeps playing.
    files.Add("sound\\jumpgate\\wormhole_travell_01_surround.wav",
              fx::Wave(MakePcmFormat(1, 22050, 16), fx::Sine(22050, 1, 22050, 300)));
    AWormhole w;
    ASSERT_TRUE(w.Init(efx_.get(), ds_.get())) << Log();
    ASSERT_NE(w.Sound, nullptr);
    w.Update(0.1f);
    EXPECT_TRUE(w.Sound->IsPlaying());
    w.Update(0.1f);
    EXPECT_TRUE(w.Sound->IsPlaying());
    efx_->WaveIO = nullptr;
}

}  // namespace
}  // namespace betweentest
