// The star-system view: the local frame, picking, entering a location, the
// hub, the fog overlay, the background file and the universe's markers.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "cosmicbodies.h"
#include "engine/holes/swormhole.h"
#include "systemfixture.h"

namespace astrontest {
namespace {

class SystemViewTest : public SystemFixture {
protected:
    float RigDistance() { return std::exp(view_->Rig.OrbitMotion.Position.z); }
    void PutBg(const std::string& body, const char* signature = "SYSTEMBG") {
        CVFile f;
        ASSERT_TRUE(f.OpenOut(dir_.File("systems/sol.bg").string().c_str(), signature, true, false));
        ASSERT_TRUE(f.Write(body.data(), uint32_t(body.size())));
        ASSERT_TRUE(f.Close());
        CVDisk::ForgetListings();
    }
};

TEST_F(SystemViewTest, FocusingAMoonEntersTheLocalFrameOfItsPlanet) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* earth = Add(sun, "Earth", kPlanet, 6378, {1, 0, 0});
    UCelestial* moon = Add(earth, "Moon", kMoon, 1737, {1.00257f, 0, 0});
    ASSERT_TRUE(MakeView());
    view_->FocusLocation(0, Body(moon), false, false, false);
    const Vector3 m = Body(moon)->WorldPos;
    view_->Rig.Place(0, VectorAdd(m, MakeVector(0.02f, 0, 0)), m);
    view_->Update(0);
    EXPECT_EQ(view_->Scale, 1);  // 0.02 AU away: still the plain frame
    view_->Rig.Place(0, VectorAdd(m, MakeVector(0.005f, 0, 0)), m);
    view_->Update(0);
    ASSERT_EQ(view_->Scale, 2000);
    EXPECT_EQ(view_->FrameLocation, Body(earth));
    EXPECT_NEAR(RigDistance(), 0.005f * 2000, 0.5f);
    // Places are now relative to the planet and magnified.
    EXPECT_NEAR(Body(moon)->WorldPos.x, 0.00257f * 2000, 0.05f);
    EXPECT_NEAR(Body(earth)->WorldPos.x, 0, 1e-3);
    // Moving away again returns to scale 1, the distance divided by 2000.
    view_->Rig.OrbitMotion.Set(MakeVector(view_->Rig.OrbitMotion.Position.x, view_->Rig.OrbitMotion.Position.y,
                                          std::log(0.03f * 2000)),
                               {}, {});
    view_->Update(0);
    view_->Update(0);
    EXPECT_EQ(view_->Scale, 1);
    EXPECT_EQ(view_->FrameLocation, nullptr);
    EXPECT_NEAR(RigDistance(), 0.03f, 0.002f);
}

TEST_F(SystemViewTest, PickingPrefersTheSmallerRectangleThenTheFirst) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* a = Add(sun, "A", kPlanet, 6000, {1, 0, 0});
    UCelestial* b = Add(sun, "B", kPlanet, 6000, {2, 0, 0});
    ASSERT_TRUE(MakeView());
    auto rect = [](ALocation* l, float x0, float y0, float x1, float y1) {
        l->PickMin = MakeVector(x0, y0, 0), l->PickMax = MakeVector(x1, y1, 1);
    };
    for (ALocation* l : view_->Locations) rect(l, -10, -10, -9, -9);
    struct Case {
        float ax1, bx1;  // right edges of A and B (both start at 10, 10)
        float x, y;
        ALocation* want;
    } cases[] = {{40, 20, 15, 15, Body(b)},   // B is smaller
                 {20, 40, 15, 15, Body(a)},   // A is smaller
                 {30, 30, 15, 15, Body(a)},   // equal: the first in list order
                 {30, 30, 10, 15, nullptr},   // on the edge: not strictly inside
                 {30, 30, 15, -1, nullptr}};  // above the screen
    for (const Case& c : cases) {
        rect(Body(a), 10, 10, c.ax1, 30);
        rect(Body(b), 10, 10, c.bx1, 30);
        view_->Picked = nullptr;
        view_->Location_Pick(c.x, c.y);
        EXPECT_EQ(view_->Picked, c.want) << c.ax1 << " " << c.bx1 << " " << c.x;
    }
}

TEST_F(SystemViewTest, EnteringALocationHidesFarMarkersButNoSun) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* here = Add(sun, "Here", kPlanet, 6000, {1, 0, 0});
    UCelestial* near = Add(sun, "Near", kPlanet, 6000, {1.1499f, 0, 0});
    UCelestial* edge = Add(sun, "Edge", kPlanet, 6000, {1.1501f, 0, 0});
    UCelestial* far = Add(sun, "Far", kPlanet, 6000, {2, 0, 0});
    ASSERT_TRUE(MakeView());
    view_->Location_Select(Body(here));
    EXPECT_TRUE(Body(sun)->Visible);
    EXPECT_TRUE(Body(here)->Visible);
    EXPECT_TRUE(Body(near)->Visible);
    EXPECT_FALSE(Body(edge)->Visible);
    EXPECT_FALSE(Body(far)->Visible);
    EXPECT_FALSE(Body(far)->Planet->Visible);
    view_->Location_ShowAll();
    EXPECT_TRUE(Body(far)->Visible && Body(far)->Planet->Visible);
}

TEST_F(SystemViewTest, HubViewRefusesFocusSelectedAndMovesNothing) {
    ASSERT_TRUE(MakeWorld(false));
    auto* hub = new UQuarn();
    hub->Init();
    hub->Name = "Hub";
    hub->NumStars = 800;
    view_ = std::make_unique<ASystem>();
    ASSERT_TRUE(view_->Init(nullptr, ds_.get(), hub));
    EXPECT_EQ(view_->aBackground->PointCount, 800);  // a hub's stars are points
    EXPECT_EQ(view_->aBackground->Warp, 1);
    const Vector3 eye = view_->Rig.Eye;
    EXPECT_FALSE(view_->FocusSelected(nullptr));
    view_->Update(0.1f);
    EXPECT_NEAR(VectorLength(VectorSub(view_->Rig.Eye, eye)), 0, 1e-3);
    EXPECT_EQ(view_->CloseUp, 0);
    view_.reset();
    delete hub;
}

TEST_F(SystemViewTest, HubViewUpdatesAndDrawsItsWormhole) {
    if (!MakeWorld(true)) GTEST_SKIP() << "no GL";
    auto* hub = new UQuarn();
    hub->Init();
    hub->Name = "Hub";
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    std::memcpy(hub->Color, colour, sizeof colour);
    // The funnel takes its colours from the black-body ramp: white here.
    {
        const std::vector<float> ramp(PLANCK_ENTRIES * 3, 1.0f);
        std::filesystem::create_directories(dir_.File("universe/engine"));
        std::ofstream(dir_.File("universe/engine/planck.col"), std::ios::binary)
            .write(reinterpret_cast<const char*>(ramp.data()), std::streamsize(PLANCK_FILE_SIZE));
        CVDisk::ForgetListings();
        ASSERT_TRUE(LoadColorRamp());
    }
    view_ = std::make_unique<ASystem>();
    ASSERT_TRUE(view_->Init(nullptr, ds_.get(), hub));
    SWormhole* w = view_->Wormhole;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Radius, 100000.0f);
    EXPECT_EQ(w->Type, 40);
    EXPECT_TRUE(w->FlareA && w->FlareB && w->FlareC && w->PlateTexture);
    EXPECT_EQ(w->InEnvMap, 1);  // also in reflections
    for (int c = 0; c < 4; ++c) EXPECT_EQ(w->WormColour[c], colour[c]);
    // The view's update runs it: its streaks start flowing.
    view_->Update(0.1f);
    EXPECT_EQ(w->ActiveParticles, 100);
    // Drawn by the view: the funnel shows at the centre of the picture, seen
    // from the rig's place on its axis (flares off, so only the plates count).
    view_->SkipFlares = 1;
    const int shown = CentreBrightness();
    w->SetVisible(false);
    const int hidden = CentreBrightness();
    EXPECT_GT(shown, hidden + 300) << shown << " " << hidden;
    // The sky's warp runs from the wormhole toward the camera, wherever the
    // wormhole stands.
    w->SetVisible(true);
    w->Local = TranslationMatrix(0, 50000, 50000);
    view_->Update(0);
    view_->Render();
    EXPECT_NEAR(view_->aBackground->WarpAxis.y, -1, 1e-4);
    // The wormhole goes with the view (its flares and trails with it, which
    // the sanitizer checks).
    view_.reset();
    delete hub;
    FreeColorRamp();
}

// A scene entity that counts its draws.
class DrawCounter : public SEntity {
public:
    void Render() override { ++Draws; }
    int Draws = 0;
};

// On a three-screen display only the middle screen shows the system, unless
// its user asks for every screen (the battle's backdrop); the environment
// map's pass draws it whatever the screen.
TEST_F(SystemViewTest, OnThreeScreensOnlyTheMiddleOneShowsTheSystemUnlessAllAreAsked) {
    ASSERT_TRUE(MakeWorld(false));
    ASSERT_TRUE(MakeView());
    auto* probe = new DrawCounter();
    ASSERT_TRUE(probe->Init(view_.get(), nullptr, 90));
    struct Case {
        int tripleHead, head;
        bool all, envPass, drawn;
    } cases[] = {{0, 0, false, false, true},  {1, 1, false, false, false}, {1, 2, false, false, true},
                 {1, 3, false, false, false}, {1, 1, true, false, true},   {1, 3, false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.tripleHead << " " << c.head << (c.all ? " all" : "") << (c.envPass ? " env" : ""));
        ds_->TripleHead = c.tripleHead;
        ds_->Head = c.head;
        view_->DrawAllViewports = c.all ? 1 : 0;
        view_->EnvPass = c.envPass;
        probe->InEnvMap = 1;
        probe->Draws = 0;
        view_->Render();
        EXPECT_EQ(probe->Draws > 0, c.drawn);
    }
    view_->EnvPass = false;
    view_->DrawAllViewports = 0;
    ds_->TripleHead = 0, ds_->Head = 0;
}

int gSystemWaitFrames = 0;

// Building the view starts the wait screen before anything else and keeps
// the load out of the next frame's time.
TEST_F(SystemViewTest, BuildingTheViewStartsTheWaitScreenAndRestartsTheTiming) {
    ASSERT_TRUE(MakeWorld(false));
    DApplication app;
    DApplication* saved = Game;
    Game = &app;
    gSystemWaitFrames = 0;
    SetWaitScreenStartHook([](bool) { ++gSystemWaitFrames; });
    ASSERT_TRUE(MakeView());
    SetWaitScreenStartHook(nullptr);
    Game = saved;
    EXPECT_EQ(gSystemWaitFrames, 1);
    EXPECT_TRUE(app.RestartTiming);
}

TEST_F(SystemViewTest, FogOverlayRisesInsideAFoggyLocation) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* comet = Add(sun, "Comet", kComet, 10, {3, 0, 0});
    comet->FogDensity = 0.5f;
    const float fog[4] = {1, 1, 1, 1};
    std::memcpy(comet->FogColor, fog, sizeof fog);
    ASSERT_TRUE(MakeView());
    ASSERT_EQ(view_->FogLocations.size(), 1u);
    const float r = Body(comet)->GetRadius();
    struct Case {
        float w, intensity;
    } cases[] = {{1.2f, 0}, {1.0f, 0}, {0.85f, 0.5f}, {0.7f, 1}, {0.5f, 1}};
    for (const Case& c : cases) {
        view_->CamPos = VectorAdd(Body(comet)->WorldPos, MakeVector(0, c.w * r, 0));
        view_->UpdateFog();
        EXPECT_NEAR(view_->OverlayIntensity, c.intensity, 1e-3) << c.w;
        EXPECT_EQ(view_->FogDensityNow, c.w < 1 ? 0.5f : 0.0f) << c.w;
    }
}

// A battle location entered at once (no flight through the system first):
// the view enters the planet's local frame while the far comet is already
// hidden. The comet still takes its place in that frame, so its universe
// place, near the frame's origin in magnified units, does not fog the
// camera over and the sky stays drawn.
TEST_F(SystemViewTest, ALocationEnteredAtOnceKeepsItsSkyClearOfAHiddenFarComet) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* mars = Add(sun, "Mars", kPlanet, 3396, {1.5f, 0, 0});
    UCelestial* comet = Add(sun, "Comet", kComet, 12, {0.6f, 0, 0});
    ASSERT_TRUE(MakeView());
    ASSERT_EQ(view_->FogLocations.size(), 1u);
    ASSERT_TRUE(view_->FocusSelected(mars));
    for (int frame = 0; frame < 3; ++frame) view_->Update(1.0f / 30);
    ASSERT_EQ(view_->Scale, 2000);
    ASSERT_EQ(view_->FrameLocation, Body(mars));
    EXPECT_FALSE(Body(comet)->Visible);
    EXPECT_NEAR(Body(comet)->WorldPos.x, (0.6f - 1.5f) * 2000, 0.5f);
    EXPECT_EQ(view_->OverlayIntensity, 0);
    EXPECT_TRUE(view_->aBackground->Visible);
    // Shown again, the comet is where the hidden one was placed.
    view_->Location_ShowAll();
    view_->Update(1.0f / 30);
    EXPECT_NEAR(Body(comet)->WorldPos.x, (0.6f - 1.5f) * 2000, 0.5f);
}

TEST_F(SystemViewTest, BackgroundFileReplacesOrKeepsTheGeneratedSky) {
    struct Case {
        const char* what;
        std::string body;  // empty: no file
        const char* signature;
        bool init;
        int items;
    } cases[] = {
        {"no file", "", "SYSTEMBG", true, 6},
        {"another signature", OneItemBody(), "GALAXY", true, 6},
        {"damaged", OneItemBody(4, 2, 2, 2, 0, 3), "SYSTEMBG", true, 6},
        {"sound", OneItemBody(), "SYSTEMBG", true, 1},
        {"no items", OneItemBody(4, 2, 2, 2, 0, 1, 0), "SYSTEMBG", false, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeWorld(false));
        Add(system_, "Sun", kSun, 696000, {0, 0, 0});
        if (!c.body.empty()) PutBg(c.body, c.signature);
        EXPECT_EQ(MakeView(), c.init) << c.what;
        if (c.init) EXPECT_EQ(view_->aBackground->Cosmic->Count, c.items) << c.what;
        TearDown();
        std::filesystem::remove(dir_.File("systems/sol.bg"));
    }
}

TEST_F(SystemViewTest, LocationsMadeWhileTheViewShowsGainMarkers) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* earth = Add(sun, "Earth", kPlanet, 6378, {1, 0, 0});
    ASSERT_TRUE(MakeView());
    EXPECT_EQ(view_->Locations.size(), 2u);
    EXPECT_EQ(view_->Focused, Body(sun));  // the first celestial
    auto* station = Add<UStation>(earth, "Dock", 0, 100, {1.0001f, 0, 0});
    ALocation* m = ASystem::MarkerOf(station);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(view_->Locations.size(), 3u);
    EXPECT_EQ(m->ParentLocation, Body(earth));
    EXPECT_TRUE(m->DrawAsPoint);
    EXPECT_EQ(view_->Location_FindByName("dock"), m);
    delete station;
    EXPECT_EQ(view_->Locations.size(), 2u);
    EXPECT_EQ(view_->Location_FindByName("Dock"), nullptr);
}

}  // namespace
}  // namespace astrontest

namespace astrontest {
namespace {

class OrbitLinesTest : public SystemFixture {};

TEST_F(OrbitLinesTest, OrbitsShowForMovingBodiesAndTheFramesMoons) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* earth = Add(sun, "Earth", kPlanet, 6378, {1, 0, 0});
    UCelestial* moon = Add(earth, "Moon", kMoon, 1737, {1.00257f, 0, 0});
    UCelestial* still = Add(sun, "Still", kPlanet, 3000, {2, 0, 0});
    UCelestial* mars = Add(sun, "Mars", kPlanet, 3396, {1.5f, 0, 0});
    for (UCelestial* c : {earth, moon, mars}) c->Orbit.Period = 100;
    ASSERT_TRUE(MakeView());
    auto draws = [&](ULocation* l) {
        ALocation* m = ASystem::MarkerOf(l);
        m->OrbitDraws = 0;
        m->DrawOrbit();
        return m->OrbitDraws;
    };
    // Plain frame: every moving body under a celestial; not the sun, not a
    // body that stands still.
    EXPECT_EQ(draws(earth), 1);
    EXPECT_EQ(draws(moon), 1);
    EXPECT_EQ(draws(mars), 1);
    EXPECT_EQ(draws(still), 0);
    EXPECT_EQ(draws(sun), 0);
    // In Earth's local frame, focused on the moon: only the orbits of the
    // frame planet's other bodies (not the frame, not the focus, not Mars).
    view_->FocusLocation(0, Body(moon), false, false, false);
    view_->Rig.Place(0, VectorAdd(Body(moon)->WorldPos, MakeVector(0.005f, 0, 0)), Body(moon)->WorldPos);
    view_->Update(0);
    ASSERT_EQ(view_->FrameLocation, Body(earth));
    EXPECT_EQ(draws(moon), 0);
    EXPECT_EQ(draws(earth), 0);
    EXPECT_EQ(draws(mars), 0);
    // A hidden body draws no orbit; the editor draws the highlighted one's
    // when it has a perihelion.
    Body(mars)->SetVisible(false);
    view_->FocusLocation(0, nullptr, false, false, false);
    view_->Update(0);
    EXPECT_EQ(draws(mars), 0);
    Body(mars)->SetVisible(true);
    still->Orbit.Pericentre = 2;
    view_->Highlighted = Body(still);
    view_->EditorMode = true;
    EXPECT_EQ(draws(still), 1);
}

}  // namespace
}  // namespace astrontest
