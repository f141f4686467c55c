// A screen distortion through the game's own frame: the game object on a
// headless GL device runs its frames with the world view in a battle of the
// demo game (the real battle scene at Earth), and the lens of the gate's
// rift entry there bends the picture the game shows. The post render that draws it goes from the
// game object through the world view and its battle scene to the battle;
// the scene frame keeps the picture as the battle drew it, so the two read
// back side by side show what the post render did.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "engine/effects/defxbase.h"
#include "engine/holes/sdistortion.h"
#include "engine/holes/sslit.h"
#include "engine/scene/senvmap.h"
#include "game/game.h"
#include "game/worldview/dfadeoverlay.h"
#include "game/worldview/gvscenes.h"
#include "game/worldview/gvspace.h"
#include "platform/random.h"
#include "support/gl/glcontext.h"
#include "support/gl/readback.h"
#include "support/gl/testapp.h"
#include "tactics/scene/tscene.h"
#include "tactics/gates/tgate.h"
#include "universefixture.h"

namespace {

class GameFrameDistortion : public unitest::UniverseTest {
protected:
    static constexpr int kW = 64, kH = 64;

    void SetUp() override {
        UniverseTest::SetUp();
        ctx_ = std::make_unique<quarn::test::GlContext>(kW, kH);
        if (!ctx_->Ok()) GTEST_SKIP() << "no GL context: " << ctx_->Error();
        Rand15Seed(1);
        // The built game folder: the battle draws its meshes and textures.
        UseFolder(QUARN_GAME_DIR);
        game_ = new GGame();
        TheGame = game_;
        ASSERT_TRUE(quarn::test::StartTestApp(game_, *ctx_, kW, kH));
        game_->FixedStepRate = 20;
        std::snprintf(DS->TexturePath, sizeof DS->TexturePath, "textures\\;textures\\meshes\\;textures\\planets\\");
        std::snprintf(DS->MeshPath, sizeof DS->MeshPath, "meshes\\");
        SEnvMap::Shutdown();
        SShadowMap::Shutdown();
        ASSERT_TRUE(universe->Load());
        ASSERT_NE(CreateEffectsDatabase(DS, nullptr), nullptr);
        // The game's system view and battle; the demo game has no galaxy
        // map, so the celestial scenes are the stand-ins.
        savedMakers_ = SceneMakers();
        RegisterRealSceneMakers();
        GVSceneMakers& makers = SceneMakers();
        makers.Galaxy = nullptr;
        makers.Nebula = nullptr;
        makers.Wormhole = nullptr;
        makers.Intro = nullptr;
        view_ = new GVSpace;
        ASSERT_TRUE(view_->Init());
        ASSERT_EQ(game_->View, view_);
        ASSERT_EQ(DS->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &readback_), 0);
    }
    void TearDown() override {
        if (view_) view_->EndBattle();
        delete view_;
        if (readback_) readback_->Release();
        SceneMakers() = savedMakers_;
        DestroyEffectsDatabase();
        SEnvMap::Shutdown();
        SShadowMap::Shutdown();
        universe.reset();
        if (game_) {
            // The frames and the device as the shell's shutdown frees them,
            // without the game's own shutdown of what the fixture owns.
            for (DAppFrame** f : {&game_->Frame, &game_->CaptureFrameObj, &game_->WorkFrame, &game_->GlowSource,
                                  &game_->GlowBlur})
                if (*f) (*f)->Release(), *f = nullptr;
            AppReleaseDevice(game_);
            delete game_;
            TheGame = nullptr;
            Game = nullptr;
            ClockUseReal();
        }
        ctx_.reset();
        UniverseTest::TearDown();
    }

    // The battle at Earth, entered as the world view enters a location, in
    // battle (world state 14) with the world's fade gone.
    TScene* EnterBattle() {
        UEntity* sol = universe->FindByName("Sol");
        UEntity* earth = sol ? sol->FindByName("Earth") : nullptr;
        EXPECT_NE(earth, nullptr) << "the demo game's Earth";
        if (!earth || !view_->EnterLocation(earth)) return nullptr;
        for (int i = 0; i < 200 && (view_->worldState != 14 || view_->fade->Intensity > 0); ++i) game_->RunFrame();
        EXPECT_EQ(view_->worldState, 14) << LogText();
        return view_->Battle();
    }
    // The picture the game shows after a frame; the scene frame as the
    // battle drew it, copied over the back buffer (the shown picture goes).
    std::vector<uint32_t> Shown() { return quarn::test::ReadBackBuffer(*DS, readback_, kW, kH); }
    std::vector<uint32_t> SceneFrame() {
        GfxSurface* s = nullptr;
        EXPECT_EQ(game_->Frame->ColourTexture()->GetSurfaceLevel(0, 0, &s), 0);
        if (!s) return {};
        EXPECT_EQ(DS->Device->StretchRect(s, nullptr, DS->BackBuffer, nullptr, GFXTEXF_NONE), 0);
        s->Release();
        return Shown();
    }
    // Pixels brighter than a dim background star.
    static int Bright(const std::vector<uint32_t>& px) {
        int n = 0;
        for (uint32_t p : px) n += int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255) > 240;
        return n;
    }
    std::unique_ptr<quarn::test::GlContext> ctx_;
    GGame* game_ = nullptr;
    GVSpace* view_ = nullptr;
    GVSceneMakers savedMakers_;
    GfxSurface* readback_ = nullptr;
};

// The gate at Earth keeps a rift entry open, whose lens magnifies the
// picture around the entry's glow.
TEST_F(GameFrameDistortion, TheGatesRiftEntryBendsThePictureTheGameShows) {
    TScene* battle = EnterBattle();
    ASSERT_NE(battle, nullptr);
    TGate* gate = battle->FindGateByName("Sol Gate");
    ASSERT_NE(gate, nullptr) << "the Sol Gate stands at Earth";
    ASSERT_TRUE(gate->HubEntry && gate->HubEntry->Distortion) << "its entry is open, with its lens";
    SPlanarDist* lens = gate->HubEntry->Distortion;
    ASSERT_GT(lens->Size, 0);
    // The camera stands as far from the entry as makes the lens 16 pixels
    // in radius.
    const Vector3 entry = lens->WorldPos;
    const Vector3 eye = VectorAdd(entry, MakeVector(0, 0, lens->Size / 16));
    auto look = [&](const Vector3& at) {
        battle->CustomView = true;
        battle->CustomCamPos = eye;
        battle->CustomCamMatrix = LookAtMatrix(eye, at, MakeVector(0, 1, 0), 0);
        battle->CustomFov = 1.2217305f;
        game_->RunFrame();
    };

    // Behind the camera the lens draws nothing: the frames are kept and the
    // game shows the scene frame as the battle drew it.
    look(VectorAdd(eye, MakeVector(0, 0, 1)));
    ASSERT_NE(game_->CaptureFrameObj, nullptr) << "the lens keeps the frames";
    const std::vector<uint32_t> unbent = Shown();
    EXPECT_TRUE(unbent == SceneFrame()) << "nothing drawn in the post render: the scene frame is shown";

    look(entry);
    const std::vector<uint32_t> shown = Shown();
    const std::vector<uint32_t> scene = SceneFrame();
    const int glowDrawn = Bright(scene), glowShown = Bright(shown);
    EXPECT_GT(glowDrawn, 0) << "the battle drew the entry's glow";
    EXPECT_GT(glowShown, 4 * glowDrawn) << "the lens magnified it in the picture the game shows";
}

}  // namespace
