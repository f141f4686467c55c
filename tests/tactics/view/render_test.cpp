// Drawing the battle: fog over far objects instead of the background, the
// background's transparent texels, rendering into a frame of its own size,
// the far plane of narrow views, the environment map after a reset, and a
// fog entity that cannot be made.
#include <vector>

#include "astron/cosmic.h"
#include "basic/render/dtexture.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/holes/sdistortion.h"
#include "engine/scene/senvmap.h"
#include "universe/umapobjects.h"
#include "viewfixture.h"

namespace viewtest {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u;

class TacticsRender : public ViewFixture {
protected:
    uint32_t Centre() { return Pixel(kW / 2, kH / 2); }
};

TEST_F(TacticsRender, FogPaintsAFarUnlitQuadInTheFogColourAndDrawsNoBackground) {
    const float fog[4] = {0.2f, 0.6f, 0.4f, 1.0f};
    if (!MakeBattle(true, 1.0f, fog)) GTEST_SKIP() << "no headless GL";
    PutTex("bg/plain", SolidTex(0xFFFFFFFFu));
    battle_->Background = new CCosmic();
    ASSERT_TRUE(battle_->Background->Init(ds_.get()));
    const float white[4] = {1, 1, 1, 1};
    auto* item = new CCosmicItem();
    ASSERT_TRUE(item->Init(battle_->Background, MakeVector(0, 0, 0), 1, 100, 100, "bg\\plain", 3, white, nullptr, nullptr,
                           nullptr, 10, false));
    Probe* quad = AddProbe(battle_.get(), kRed);
    battle_->Background->DrawsLastRender = -1;  // a draw would overwrite it

    DrawBattle();
    const uint32_t p = Centre();
    EXPECT_NEAR(Channel(p, 16), 51, 2) << std::hex << p;
    EXPECT_NEAR(Channel(p, 8), 153, 2) << std::hex << p;
    EXPECT_NEAR(Channel(p, 0), 102, 2) << std::hex << p;
    EXPECT_EQ(quad->Draws, 1);
    EXPECT_EQ(battle_->Background->DrawsLastRender, -1);
    // The fog entity takes the view's density and a tenth of its overlay
    // colour, the fog's colour lit by the sun (here a reddish one).
    ASSERT_NE(battle_->Fog, nullptr);
    EXPECT_FLOAT_EQ(battle_->Fog->Density, 1.0f);
    const float overlay[4] = {0.2f, 0.3f, 0.1f, 0.5f};
    std::copy(overlay, overlay + 4, view_->OverlayColor);
    DrawBattle();
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(battle_->Fog->Color[i], overlay[i] * 0.1f, 1e-6) << i;

    // Without fog the same quad shows its own colour and the background draws.
    system_->FogDensity = 0;
    view_->UpdateFog();
    DrawBattle();
    EXPECT_EQ(Centre() & 0xFFFFFFu, kRed & 0xFFFFFFu);
    EXPECT_GE(battle_->Background->DrawsLastRender, 1);
}

// The fog entity lives while the system view's current fog density is
// positive and weighs its puffs with that density; a script that sets the
// density to 0 takes it away at the view's next update.
TEST_F(TacticsRender, TheFogEntityFollowsTheViewsCurrentDensityAndGoesAtZero) {
    const float colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    if (!MakeBattle(true, 0.5f, colour)) GTEST_SKIP() << "no headless GL";
    DrawBattle();
    ASSERT_NE(battle_->Fog, nullptr);
    EXPECT_FLOAT_EQ(battle_->Fog->Density, 0.5f);
    const struct {
        float system;  // the system's density a script sets
        bool update;   // the view updates before the frame
        float fog;     // the fog entity's density afterwards; 0: none
    } cases[] = {
        {0.25f, true, 0.25f},
        {0.8f, false, 0.25f},  // the view's current density until its next update
        {0.8f, true, 0.8f},
        {0, false, 0.8f},
        {0, true, 0},
        {0.4f, true, 0.4f},  // fog again: a new fog entity
    };
    for (const auto& c : cases) {
        system_->FogDensity = c.system;
        if (c.update) view_->UpdateFog();
        DrawBattle();
        if (c.fog > 0) {
            ASSERT_NE(battle_->Fog, nullptr) << c.system;
            EXPECT_FLOAT_EQ(battle_->Fog->Density, c.fog) << c.system;
        } else {
            EXPECT_EQ(battle_->Fog, nullptr) << c.system;
            // No fog entity is left among the scene's entities.
            int fogs = 0;
            for (SEntity* e = battle_->SScene::Entities.First; e; e = e->NextInScene) fogs += e->Type == 35;
            EXPECT_EQ(fogs, 0);
        }
    }
}

TEST_F(TacticsRender, BackgroundTexelsOfAlphaZeroAreNotDrawn) {
    if (!MakeBattle(true)) GTEST_SKIP() << "no headless GL";
    // White texels, added onto the picture whatever their alpha.
    PutTex("bg/opaque", SolidTex(0xFFFFFFFFu));
    PutTex("bg/clear", SolidTex(0x00FFFFFFu));
    const float white[4] = {1, 1, 1, 1};
    struct Case {
        const char* texture;
        bool lit;
    } cases[] = {{"bg\\opaque", true}, {"bg\\clear", false}};
    for (const Case& c : cases) {
        delete battle_->Background;
        battle_->Background = new CCosmic();
        ASSERT_TRUE(battle_->Background->Init(ds_.get()));
        auto* item = new CCosmicItem();
        ASSERT_TRUE(item->Init(battle_->Background, MakeVector(0, 0, 0), 1, 100, 100, c.texture, 3, white, nullptr,
                               nullptr, nullptr, 10, false));
        DrawBattle();
        const int lit = CountPixels(Pixels(), [](uint32_t p) { return Channel(p, 8) > 100; });
        if (c.lit) EXPECT_GT(lit, 20) << c.texture;
        else EXPECT_EQ(lit, 0) << c.texture;
    }
}

TEST_F(TacticsRender, OnlyTheLayersOfTheMaskAreDrawn) {
    if (!MakeBattle(true)) GTEST_SKIP() << "no headless GL";
    PutTex("bg/plain", SolidTex(0xFFFFFFFFu));
    battle_->Background = new CCosmic();
    ASSERT_TRUE(battle_->Background->Init(ds_.get()));
    const float white[4] = {1, 1, 1, 1};
    auto* item = new CCosmicItem();
    ASSERT_TRUE(item->Init(battle_->Background, MakeVector(0, 0, 0), 1, 100, 100, "bg\\plain", 3, white, nullptr, nullptr,
                           nullptr, 10, false));
    Probe* quad = AddProbe(battle_.get(), kRed);
    struct Case {
        uint32_t mask;
        bool objects, background;
    } cases[] = {
        {0xFFFFFFFFu, true, true}, {0xFFFFFFE7u, true, true},  // everything, the movie's "all"
        {0x1, false, true},        {0x4, true, false},          // "bg", "obj"
        {0x5, true, true},         {0x2, false, false},         // "bgobj", "bgefx"
        {0x1E0, false, false},     {0x8, false, false},         // "efx", the glow pass alone
    };
    battle_->MovieReplay = true;  // the layers are a playing movie's
    for (const Case& c : cases) {
        quad->Draws = 0;
        battle_->Background->DrawsLastRender = -1;
        battle_->RenderLayers = c.mask;
        DrawBattle();
        EXPECT_EQ(quad->Draws > 0, c.objects) << std::hex << c.mask;
        EXPECT_EQ(battle_->Background->DrawsLastRender >= 1, c.background) << std::hex << c.mask;
        // Without the objects nothing red reaches the picture.
        EXPECT_EQ((Centre() & 0xFFFFFFu) == (kRed & 0xFFFFFFu), c.objects) << std::hex << c.mask;
    }
}

TEST_F(TacticsRender, FrameOf320By240DrawsAtFourThirdsAndRestoresTheAspect) {
    if (!MakeBattle(true)) GTEST_SKIP() << "no headless GL";
    Probe* quad = AddProbe(battle_.get(), kRed);
    ds_->Aspect = 2.0f;
    battle_->RenderToFrame = true;
    battle_->RenderFrameWidth = 320;
    battle_->RenderFrameHeight = 240;

    DrawBattle();
    EXPECT_FLOAT_EQ(quad->Aspect, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(ds_->Aspect, 2.0f);
    EXPECT_NEAR(battle_->Projection.m[1][1] / battle_->Projection.m[0][0], 4.0f / 3.0f, 1e-5);
    // The picture went into the frame, not onto the screen.
    EXPECT_EQ(Centre() & 0xFFFFFFu, 0u);
    ASSERT_NE(battle_->RenderFrame, nullptr);
    GfxSurface* rb = nullptr;
    ASSERT_GE(ds_->Device->CreateOffscreenPlainSurface(320, 240, GFXFMT_A8R8G8B8, &rb), 0);
    ASSERT_GE(ds_->Device->GetRenderTargetData(battle_->RenderFrame->Surface, rb), 0);
    GfxLockedRect lr;
    rb->LockRect(&lr, 0);
    const uint32_t framePixel = static_cast<const uint32_t*>(lr.pBits)[120 * 320 + 160];
    rb->UnlockRect();
    rb->Release();
    EXPECT_EQ(framePixel & 0xFFFFFFu, kRed & 0xFFFFFFu);

    // A new width makes a new frame on the next call.
    battle_->RenderFrameWidth = 400;
    DrawBattle();
    ASSERT_NE(battle_->RenderFrame, nullptr);
    EXPECT_EQ(battle_->RenderFrame->Width, 400);
    EXPECT_FLOAT_EQ(quad->Aspect, 400.0f / 240.0f);

    // Back on the screen: no frame, and the projection has the screen's aspect.
    battle_->RenderToFrame = false;
    DrawBattle();
    EXPECT_EQ(battle_->RenderFrame, nullptr);
    EXPECT_NEAR(battle_->Projection.m[1][1] / battle_->Projection.m[0][0], 2.0f, 1e-5);
    EXPECT_EQ(Centre() & 0xFFFFFFu, kRed & 0xFFFFFFu);
}

TEST_F(TacticsRender, ViewsNarrowerThanADegreeReachFifteenTimesFarther) {
    if (!MakeBattle(true)) GTEST_SKIP() << "no headless GL";
    // A quad ten times farther than the far plane.
    Probe* quad = AddProbe(battle_.get(), kRed);
    quad->Depth = 1000000.0f;
    quad->Half = 100000.0f;
    battle_->CustomView = true;
    battle_->CustomCamMatrix = IdentityMatrix();
    const float deg = 3.14159265f / 180.0f;
    struct Case {
        float fov;
        bool seen;
    } cases[] = {{0.5f * deg, true}, {2.0f * deg, false}, {0.9f * deg, true}};
    for (const Case& c : cases) {
        battle_->CustomFov = c.fov;
        DrawBattle();
        EXPECT_EQ((Centre() & 0xFFFFFFu) == (kRed & 0xFFFFFFu), c.seen) << c.fov / deg;
    }
}

TEST_F(TacticsRender, EnvironmentMapRendersOnceAndAgainAfterADeviceReset) {
    if (!MakeBattle(true)) GTEST_SKIP() << "no headless GL";
    battle_->EnvMap = SEnvMap::Instance(ds_.get());
    ASSERT_NE(battle_->EnvMap, nullptr);
    Probe* sky = AddProbe(view_.get());
    sky->InEnvMap = 1;

    // Drawn only when the device asks for it (the battle's construction
    // and a device reset ask).
    ds_->EnvMapUpdate = false;
    DrawBattle();
    EXPECT_EQ(sky->EnvDraws, 0);
    ds_->EnvMapUpdate = true;
    DrawBattle();
    DrawBattle();
    EXPECT_EQ(sky->EnvDraws, 6);  // one cube map, six faces
    EXPECT_TRUE(battle_->EnvMapDone);
    EXPECT_FALSE(ds_->EnvMapUpdate);

    ds_->Reset();
    EXPECT_FALSE(battle_->EnvMapDone);
    DrawBattle();
    DrawBattle();
    EXPECT_EQ(sky->EnvDraws, 12);
    EXPECT_EQ(sky->Draws - sky->EnvDraws, 5);  // the backdrop itself every frame

    // A map that turns with the camera is never done: once it has to be
    // drawn again it is drawn every frame.
    ds_->EnvMapRotating = true;
    DrawBattle();
    EXPECT_EQ(sky->EnvDraws, 12);
    ds_->Reset();
    DrawBattle();
    DrawBattle();
    EXPECT_EQ(sky->EnvDraws, 24);
    ds_->EnvMapRotating = false;

    battle_->EnvMap = nullptr;
    SEnvMap::Shutdown();
}

TEST_F(TacticsRender, ThreeScreensTakeTheirViewAndFieldOfViewPerScreen) {
    ASSERT_TRUE(MakeBattle(false));
    DEfxBase efx;
    efx.FieldOfView[0] = 1.0f;  // one screen
    efx.FieldOfView[1] = 1.5f;  // three screens
    battle_->EfxBase = &efx;
    for (int i = 0; i < 3; ++i) {
        battle_->HeadCamPos[i] = MakeVector(float(i) * 10, 0, 0);
        battle_->HeadView[i] = TranslationMatrix(-float(i) * 10, 0, 0);
    }
    struct Case {
        int tripleHead, head, tripleMode;
        float fov;
        float camX;  // the slot the screen draws from (one screen: the render camera)
    } cases[] = {{0, 0, 0, 1.0f, -1}, {1, 1, 0, 1.5f, 0}, {1, 2, 0, 1.5f, 10}, {1, 3, 1, 1.0f, 20}, {1, 2, 2, 1.5f, 10}};
    for (const Case& c : cases) {
        ds_->TripleHead = c.tripleHead;
        ds_->Head = c.head;
        battle_->TripleMode = c.tripleMode;
        battle_->CamPos = MakeVector(-1, 0, 0);
        battle_->Render();
        EXPECT_FLOAT_EQ(battle_->Fov, c.fov) << c.head << " " << c.tripleMode;
        EXPECT_FLOAT_EQ(ds_->Fov, c.fov) << c.head << " " << c.tripleMode;
        EXPECT_FLOAT_EQ(battle_->CamPos.x, c.camX) << c.head << " " << c.tripleMode;
    }
    battle_->EfxBase = nullptr;
}

TEST_F(TacticsRender, ShipsTakeTheSunlightAtTheBattleLocation) {
    ASSERT_TRUE(MakeWorld(false));
    Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* earth = Add(system_, "Earth", kPlanet, 6378, {1, 0, 0});
    ASSERT_TRUE(MakeView());
    ASSERT_TRUE(StartBattle());
    ASun* sun = view_->FirstSun;
    ASSERT_NE(sun, nullptr);
    ASSERT_NE(sun->Light, nullptr);
    // The battle stands at Earth's place; the system view looks at the sun.
    battle_->LocationOffset = earth->WorldPosition;
    // What the battle's entities are drawn with.
    bool enabled = false;
    GfxLight light{};
    Probe* ship = AddProbe(battle_.get());
    ship->OnDraw = [&] {
        enabled = sun->Light->Enabled;
        light = sun->Light->Light;
    };
    battle_->Render();
    ASSERT_EQ(ship->Draws, 1);
    EXPECT_TRUE(enabled);
    EXPECT_GT(light.Diffuse.r, 0.1f);
    // The sunlight falls from the sun toward the location.
    EXPECT_NEAR(light.Direction.x, 1.0f, 1e-3f);
    // The backdrop's lights are off again once the battle is drawn.
    EXPECT_FALSE(sun->Light->Enabled);
}

int gFogCalls = 0;
AFog* FailFirstFog(SScene* scene) {
    if (gFogCalls++ == 0) return nullptr;
    auto* fog = new AFog();
    EXPECT_TRUE(fog->Init(scene));
    return fog;
}

TEST_F(TacticsRender, FogEntityThatCannotBeMadeEndsTheFrameAndTheNextTriesAgain) {
    const float fog[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    if (!MakeBattle(true, 1.0f, fog)) GTEST_SKIP() << "no headless GL";
    gFogCalls = 0;
    SetBattleFogMaker(FailFirstFog);
    Probe* quad = AddProbe(battle_.get(), kRed);
    battle_->RenderToFrame = true;
    battle_->RenderFrameWidth = 320;
    battle_->RenderFrameHeight = 240;
    ds_->Aspect = 2.0f;

    DrawBattle();
    EXPECT_EQ(battle_->Fog, nullptr);
    EXPECT_EQ(quad->Draws, 0);
    // The cut frame still hands the device back as it was.
    EXPECT_FLOAT_EQ(ds_->Aspect, 2.0f);

    DrawBattle();
    EXPECT_EQ(gFogCalls, 2);
    EXPECT_NE(battle_->Fog, nullptr);
    EXPECT_EQ(quad->Draws, 1);
    DrawBattle();
    EXPECT_EQ(gFogCalls, 2);  // made once
}

TEST_F(TacticsRender, TheNavigationPointBeingPlacedShowsItsMarkerUnlessBehindOrTooClose) {
    if (!MakeBattle(true)) GTEST_SKIP() << "no headless GL";
    battle_->CreateMarkerShape();  // the whole battle set-up makes it
    // The camera sits at the origin looking along +z.
    const auto bright = [](uint32_t p) { return Channel(p, 0) > 200 && Channel(p, 8) > 200 && Channel(p, 16) > 200; };
    battle_->DragMode = 0;
    DrawBattle();
    const int without = CountPixels(Pixels(), bright);
    struct Case {
        Vector3 at;
        bool shown;
    } cases[] = {
        {MakeVector(0, 0, 5000), true},    // 60 units across the marker's circle
        {MakeVector(0, 0, 700), false},    // closer than 750: it would fill the screen
        {MakeVector(0, 0, -5000), false},  // behind the camera
    };
    for (const Case& c : cases) {
        battle_->DragMode = 2;
        battle_->DragPoint = c.at;
        DrawBattle();
        const int with = CountPixels(Pixels(), bright);
        if (c.shown) EXPECT_GT(with, without + 50) << c.at.z;
        else EXPECT_EQ(with, without) << c.at.z;
        const float white[4] = {1, 1, 1, 1};
        EXPECT_EQ(battle_->DrawMarkerShape(c.at, white), c.shown) << c.at.z;
    }
    battle_->DragMode = 0;
}

// While the player drags, the radiation and hider fields of the location
// show a marker at their centres; a light field does not. The markers are
// the battle screen's: none while another screen shows over the battle,
// and nothing at all while the battle is a menu's backdrop.
TEST_F(TacticsRender, DraggingMarksTheRadiationAndHiderFieldsOnTheBattleScreenOnly) {
    if (!MakeBattle(true)) GTEST_SKIP() << "no headless GL";
    battle_->CreateMarkerShape();
    const auto lit = [](uint32_t p) { return Channel(p, 16) > 40 || Channel(p, 8) > 40; };
    static bool shown = true;
    TScene::BattleScreenShown = [] { return shown; };
    struct Case {
        const char* what;
        int category, dragMode;
        bool screen, behindMenu, marked;
    } cases[] = {
        {"radiation, dragging", 2, 1, true, false, true},
        {"hider, placing a point", 3, 2, true, false, true},
        {"light field", 1, 1, true, false, false},
        {"not dragging", 2, 0, true, false, false},
        {"another screen over the battle", 2, 1, false, false, false},
        {"the backdrop of a menu", 2, 1, true, true, false},
    };
    UEffect field;
    field.Center[0] = 0, field.Center[1] = 0, field.Center[2] = 5000;
    battle_->Effects = {&field};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        field.Category = c.category;
        shown = c.screen;
        battle_->BehindMenu = c.behindMenu;
        battle_->DragMode = 0;
        battle_->Effects.clear();
        DrawBattle();
        const int without = CountPixels(Pixels(), lit);
        battle_->Effects = {&field};
        battle_->DragMode = c.dragMode;
        // The dragged point lies behind the camera, far nearer or farther
        // than the field: the marker does not pulse, and a navigation
        // point being placed there is out of sight.
        battle_->DragPoint = MakeVector(0, 0, -20000);
        DrawBattle();
        const int with = CountPixels(Pixels(), lit);
        if (c.marked)
            EXPECT_GT(with, without + 20);
        else
            EXPECT_EQ(with, without);
    }
    battle_->Effects.clear();
    battle_->DragMode = 0;
    battle_->BehindMenu = false;
    TScene::BattleScreenShown = nullptr;
}

TEST_F(TacticsRender, APlayingMoviesShakeIsItsCamerasPlusItsEffectsScaledWhileItKeepsAShakeFile) {
    ASSERT_TRUE(MakeBattle(false));
    // An effect with a shake strength 100 units ahead of the camera.
    SEfx* fx = SEfx::TakeFromPool(battle_.get());
    ASSERT_TRUE(fx->Init(battle_.get()));
    fx->SetPosition(MakeVector(0, 0, 100));
    fx->WorldPos = MakeVector(0, 0, 100);
    fx->LastShake = 5000;
    battle_->ReplayShakeScale = 3;
    struct Case {
        bool replay, custom;
        int mode;
        float shake;
    } cases[] = {
        {false, true, 1, 7.0f},  // no movie plays: the step's shake stays
        {true, false, 0, 0.0f},  {true, true, 0, 2.0f},
        {true, true, 1, 2.0f + 5000 * 3 / 10000.0f}, {true, true, -1, 2.0f + 1.5f},
        {true, false, 1, 1.5f},
    };
    for (const Case& c : cases) {
        battle_->MovieReplay = c.replay;
        battle_->CustomView = c.custom;
        battle_->CustomCamPos = MakeVector(0, 0, 0);
        battle_->CustomCamMatrix = IdentityMatrix();
        battle_->CustomFov = 1.0f;
        battle_->CustomShake = 2.0f;
        battle_->ShakeMode = c.mode;
        battle_->CamPos = MakeVector(0, 0, 0);
        battle_->ShakeAmplitude = 7.0f;
        battle_->Render();
        EXPECT_FLOAT_EQ(battle_->ShakeAmplitude, c.shake) << c.replay << c.custom << c.mode;
    }
}

// Bright pixels (every channel above 150).
int Bright(const std::vector<uint32_t>& px) {
    int n = 0;
    for (uint32_t p : px) n += Channel(p, 0) > 150 && Channel(p, 8) > 150 && Channel(p, 16) > 150;
    return n;
}

TEST_F(TacticsRender, APlayingMovieWithoutTheFlareLayersHidesTheFlaresAndMarkersHiddenInBattleShowNoSprite) {
    if (!MakeWorld(true)) GTEST_SKIP() << "no headless GL";
    // A sun straight ahead of the battle's backdrop camera.
    UCelestial* sol = Add(system_, "Sun", kSun, 696000, {0, 0, 5});
    ASSERT_TRUE(MakeView());
    ASSERT_TRUE(StartBattle());
    // A flare of the battle's own straight ahead.
    DFlare* flare = DFlare::Create(battle_->FlareSet);
    ASSERT_NE(flare, nullptr);
    flare->Visible = 1;
    flare->Position = MakeVector(0, 0, 800);
    flare->Size = 2000;
    flare->Flags = 1;  // no occlusion test
    auto sunPixels = [&] {
        flare->Visible = 0;
        DrawBattle();
        flare->Visible = 1;
        return Bright(Pixels());
    };
    auto flarePixels = [&] {
        const uint8_t lit = Body(sol)->Sun->LightOn;
        Body(sol)->Sun->LightOn = 0;  // the sun's glare off
        DrawBattle();
        Body(sol)->Sun->LightOn = lit;
        return Bright(Pixels());
    };
    const int sun = sunPixels(), own = flarePixels();
    ASSERT_GT(sun, 0);
    ASSERT_GT(own, 0);
    struct Case {
        bool replay;
        uint32_t flags;
        bool sunShown, flareShown;
    } cases[] = {
        {false, 0u, true, true},  // no movie plays: its flags hide nothing
        {true, 0xFFFFFFE7u, true, true},
        {true, ~0x1E0u, true, false},  // no flare, sprite, strip or snake layer
        {true, ~0x1E0u | 0x100u, true, true},  // the snake layer alone draws the set
        {true, ~0x2u, false, true},  // no background effects: no system flares
    };
    for (const Case& c : cases) {
        battle_->MovieReplay = c.replay;
        battle_->RenderLayers = c.flags;
        EXPECT_EQ(sunPixels() > 0, c.sunShown) << std::hex << c.flags;
        EXPECT_EQ(flarePixels() > 0, c.flareShown) << std::hex << c.flags;
    }
    battle_->MovieReplay = false;
    // The marker of the place the battle is fought at shows no sprite.
    Body(sol)->HiddenInBattle = 1;
    EXPECT_EQ(sunPixels(), 0);
    Body(sol)->HiddenInBattle = 0;
    EXPECT_EQ(sunPixels(), sun);
}

// A playing movie's layers are the screen state of the battle's frame: the
// flare set draws its flares, sprites and strips each with its own layer
// (a render job of "efxfl" alone draws no sprite and no trail), and the
// scene's entities draw under the same state, which ends with the frame.
TEST_F(TacticsRender, AMoviesLayersAreTheFramesScreenStateForEachKindOfEffect) {
    if (!MakeBattle(true)) GTEST_SKIP() << "no headless GL";
    DFlareSet* set = battle_->FlareSet;
    ASSERT_NE(set, nullptr);
    DFlare* flare = DFlare::Create(set);
    ASSERT_NE(flare, nullptr);
    flare->Visible = 1;
    flare->Position = MakeVector(0, 0, 800);
    flare->Size = 2000;
    flare->Flags = 1;  // no occlusion test
    flare->SetType(false, 1);
    // A single-frame sprite (definition 17, texture entry 15) and a strip.
    PutTex("fx/disc", SolidTex(0xFFFFFFFFu));
    ResetAniTextures();
    AniTextures().Defs[17] = AniDef{1, 1, 1, 1, 15};
    DTexture* disc = DTexture::GetTexture(ds_.get(), "fx\\disc");
    ASSERT_NE(disc, nullptr);
    set->AniTexs[15].Texture = disc;
    DAniEfx* sprite = DAniEfx::Create(set, 17);
    ASSERT_NE(sprite, nullptr);
    sprite->Position = MakeVector(0, 0, 500);
    sprite->Size = 50;
    DTrail* strip = DTrail::Create(set);
    ASSERT_NE(strip, nullptr);
    strip->Start = MakeVector(-50, 0, 300);
    strip->End = MakeVector(50, 0, 300);
    strip->Radius = 5;
    strip->ColorA[1] = 1;
    Probe* probe = AddProbe(battle_.get());
    EfxScreenState seen;
    probe->OnDraw = [&] { seen = EfxScreen; };

    struct Case {
        const char* job;
        uint32_t mask;
        bool flares, sprites, strips;
    } cases[] = {
        {"all", 0xFFFFFFE7u, true, true, true}, {"efxfl", 0x20, true, false, false},
        {"efxan", 0x40, false, true, false},    {"efxst", 0x80, false, false, true},
        {"efxsn", 0x100, false, false, false},  {"obj efxfl", 0x24, true, false, false},
    };
    battle_->MovieReplay = true;
    for (const Case& c : cases) {
        battle_->RenderLayers = c.mask;
        seen = EfxScreenState();
        DrawBattle();
        int rows = 0;
        for (int n : set->Figures.RowVertices) rows += n;
        EXPECT_EQ(rows > 0, c.flares) << c.job;
        EXPECT_EQ(set->Figures.SpriteQuads + set->Figures.SpritePoints > 0, c.sprites) << c.job;
        EXPECT_EQ(set->Figures.TrailVertices[0] > 0, c.strips) << c.job;
        if (c.mask & TScene::kLayerObjects) {
            EXPECT_TRUE(seen.HasScreen) << c.job;
            EXPECT_EQ(seen.Flags, c.mask) << c.job;
        }
        // The state is the frame's alone.
        EXPECT_FALSE(EfxScreen.HasScreen) << c.job;
    }
    // Without a movie every layer draws, under a screen that allows all.
    battle_->MovieReplay = false;
    DrawBattle();
    EXPECT_GT(set->Figures.SpriteQuads + set->Figures.SpritePoints, 0);
    EXPECT_GT(set->Figures.TrailVertices[0], 0);
    EXPECT_EQ(seen.Flags, 0xFFFFFFFFu);
    ResetAniTextures();
}

// On a three-screen display the star system is drawn on the middle screen
// only, but as the battle's backdrop on every screen.
TEST_F(TacticsRender, TheSystemIsTheBattlesBackdropOnEveryScreen) {
    ASSERT_TRUE(MakeBattle(false));
    Probe* sky = AddProbe(view_.get());
    ds_->TripleHead = 1;
    for (int head : {1, 2, 3}) {
        SCOPED_TRACE(head);
        ds_->Head = head;
        sky->Draws = 0;
        view_->Render();
        EXPECT_EQ(sky->Draws > 0, head == 2) << "the system view alone";
        sky->Draws = 0;
        battle_->Render();
        EXPECT_GT(sky->Draws, 0) << "behind the battle";
        EXPECT_EQ(view_->DrawAllViewports, 0) << "given back";
    }
    ds_->TripleHead = 0, ds_->Head = 0;
}

TEST_F(TacticsRender, TheFollowCameraDrawsPointMarkersAndDebugDrawingTheDistortionsReach) {
    if (!MakeBattle(true)) GTEST_SKIP() << "no headless GL";
    battle_->CreateMarkerShape();
    TShip* followed = ShipAt(MakeVector(0, 0, 5000), 100);
    TShip* focused = ShipAt(MakeVector(3000, 0, 20000), 100);
    DrawBattle();
    const std::vector<uint32_t> plain = Pixels();
    battle_->Followed = followed;
    battle_->Focused = focused;
    ASSERT_EQ(battle_->FollowCameraMode(), 1);
    DrawBattle();
    const std::vector<uint32_t> following = Pixels();
    int changed = 0;
    for (size_t i = 0; i < plain.size(); ++i) changed += (plain[i] & 0xFFFFFFu) != (following[i] & 0xFFFFFFu);
    EXPECT_GT(changed, 20) << "the followed ship's point marker";
    battle_->Followed = battle_->Focused = nullptr;

    // Debug drawing: each distortion's reach as a wire sphere.
    auto* lens = new SPlanarDist();
    ASSERT_TRUE(lens->Init(battle_.get()));
    lens->WorldPos = MakeVector(0, 0, 3000);
    lens->Size = 1000;
    const auto coloured = [](uint32_t p) { return Channel(p, 8) > 150 && Channel(p, 16) < 100; };
    DrawBattle();
    EXPECT_EQ(CountPixels(Pixels(), coloured), 0);
    TScene::DebugDrawing = true;
    DrawBattle();
    TScene::DebugDrawing = false;
    EXPECT_GT(CountPixels(Pixels(), coloured), 20) << "a green sphere";
}

// A location's background image joins the system background's sky: it is
// drawn where it looks from (ahead of the camera here), and leaves the sky
// when it is removed.
TEST_F(TacticsRender, ABackgroundImageShowsInTheSystemsSky) {
    if (!MakeBattle(true)) GTEST_SKIP() << "no headless GL";
    PutTex("bg/image", SolidTex(0xFFFFFFFFu));
    ASSERT_NE(view_->aBackground, nullptr);
    auto* image = new UBgImage;
    image->Init();
    std::snprintf(image->Texture, sizeof image->Texture, "%s", "bg\\image");
    image->Scale[0] = image->Scale[1] = 20;
    const int before = view_->aBackground->Cosmic->Count;
    battle_->AddBackgroundItem(image);
    ASSERT_EQ(battle_->BgItems.size(), 1u);
    EXPECT_EQ(view_->aBackground->Cosmic->Count, before + 1);
    DrawBattle();
    EXPECT_GT(Channel(Centre(), 8), 100) << std::hex << Centre();
    battle_->RemoveBackgroundItem(image);
    EXPECT_EQ(view_->aBackground->Cosmic->Count, before);
    DrawBattle();
    EXPECT_LT(Channel(Centre(), 8), 100) << std::hex << Centre();
    delete image;
}

}  // namespace
}  // namespace viewtest
