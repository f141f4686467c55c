// The galaxy view: orbit limits, flights, the transition value, markers
// and their projection, and a broken galaxy file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "astron/acosmic.h"
#include "astron/galaxy/agalaxy.h"
#include "astron/galaxy/betweenfixture.h"
#include "engine/effects/dflares.h"

namespace betweentest {
namespace {

// Exercises the galaxy view on a tiny universe of three star systems, two under a region and one
// directly under the root. The fixture builds views, universe and markers in that order; the tests
// then start a camera move or zoom, step time through Update and read back the camera, the fade
// value and the markers. Update(0) is the way to bring a view up to date without letting time
// pass, so it comes between an immediate jump and reading CamPos. The two tests that compare
// pixels need a headless GL device and skip without one.
constexpr float kDeg = 3.14159265f / 180.0f;

class GalaxyTest : public BetweenFixture {
protected:
    // The default eye distance is static and outlives a view, as the rebuild after zooming out
    // shows. Without this reset a test would start at whatever distance an earlier one left
    // behind.
    void SetUp() override { AGalaxy::DefaultEyeZ = -10000.0f; }
    bool MakeGalaxy(bool gl) {
        if (!MakeViews(gl)) return false;
        MakeUniverse();
        // The last argument is the roll in degrees; the marker holds it in radians. Sol lies at z
        // = 0 here but its marker is expected at z = 40000, so markers stand deeper than their
        // systems.
        sol_ = AddSystem(region_, "Sol", MakeVector(18000, -9000, 0), 5);
        kesh_ = AddSystem(region_, "Kesh", MakeVector(-26000, 15000, 2000), -12);
        outer_ = AddSystem(universe_.get(), "Outer", MakeVector(0, 30000, 0));
        galaxy_ = std::make_unique<AGalaxy>();
        EXPECT_TRUE(galaxy_->Init(nullptr, ds_.get()));
        return galaxy_->CreateSystems();
    }
    // Steps the view until its camera and zoom rest (at most 10 s).
    void Settle(float dt = 1.0f / 30) {
        // The step limit keeps a camera that never comes to rest from hanging the run; the checks
        // after the call then see the unfinished state.
        for (int i = 0; i < 300 && (galaxy_->CameraMoving() || galaxy_->ExpandRunning()); ++i) galaxy_->Update(dt);
    }
    void TearDown() override {
        // The view was initialised with the fixture's ds_, so it has to go before the base fixture
        // takes its objects down.
        galaxy_.reset();
        BetweenFixture::TearDown();
    }
    USystem *sol_ = nullptr, *kesh_ = nullptr, *outer_ = nullptr;
    std::unique_ptr<AGalaxy> galaxy_;
};

TEST_F(GalaxyTest, MarkersCoverTheSystemsOfTheRootsChildrenInOrderAndRebuild) {
    ASSERT_TRUE(MakeGalaxy(false));
    // Systems under the root's children (the region) and the children
    // themselves (the system directly under the root) all get one.
    ASSERT_EQ(galaxy_->SystemCount(), 3);
    AGlxSys* m = galaxy_->FirstSystem();
    EXPECT_EQ(m->System, sol_);
    EXPECT_FLOAT_EQ(m->Roll, 5 * kDeg);
    EXPECT_EQ(m->Type, ENT_GLXSYS);
    const Vector3 p = m->Position();
    EXPECT_FLOAT_EQ(p.x, 18000);
    EXPECT_FLOAT_EQ(p.z, 40000);
    EXPECT_EQ(m->Next->System, kesh_);
    EXPECT_EQ(m->Next->Next->System, outer_);
    EXPECT_EQ(galaxy_->FindSystem(kesh_), m->Next);
    // FindSystem does more than search: a hit also becomes the current marker. This check
    // therefore depends on the lookup just above it.
    EXPECT_EQ(galaxy_->Current, m->Next);
    // Rebuilding replaces every marker and forgets the current one.
    ASSERT_TRUE(galaxy_->CreateSystems());
    EXPECT_EQ(galaxy_->SystemCount(), 3);
    EXPECT_EQ(galaxy_->Current, nullptr);
    int entities = 0;
    // Counts in the scene's own entity list, not the marker list. Old markers left in the scene by
    // the rebuild would make this 6 while SystemCount still said 3.
    for (SEntity* e = galaxy_->Entities.First; e; e = e->NextInScene) entities += e->Type == ENT_GLXSYS;
    EXPECT_EQ(entities, 3);
    USystem stray;
    EXPECT_EQ(galaxy_->FindSystem(&stray), nullptr);
    EXPECT_EQ(galaxy_->Current, nullptr);
    // The star-map editor moved a system.
    kesh_->Position[0] = 100;
    AGlxSys* k = galaxy_->FindSystem(kesh_);
    // UpdatePosition carries the system's new place into the marker's matrix, whose row 3 holds
    // the translation, so [3][0] is x.
    k->UpdatePosition();
    EXPECT_FLOAT_EQ(k->Local.m[3][0], 100);
}

TEST_F(GalaxyTest, RepeatedOrbitingStaysWithinItsLimitsAndTheDistanceSurvivesARebuild) {
    ASSERT_TRUE(MakeGalaxy(false));
    struct Case {
        const char* what;
        // Changes of pitch, yaw and distance for one OrbitView call; a negative dd moves the eye
        // away. The cases share one view and run on from each other, so their order matters: the
        // last one leaves the eye in the corner that is checked after the loop.
        float dp, dy, dd;
    } cases[] = {
        {"pitch up", -0.05f, 0, 0},   {"pitch down", 0.05f, 0, 0}, {"yaw right", 0, 0.08f, 0},
        {"yaw left", 0, -0.08f, 0},   {"zoom out", 0, 0, -3},      {"zoom in", 0, 0, 3},
        {"all at once", -0.3f, 0.5f, -7},
    };
    // Where each orbit step sends the eye, and where it comes to rest (on
    // its way it moves along chords, a little inside the sphere).
    auto check = [](const Vector3& e, const char* what) {
        const float dist = VectorLength(e);
        // The direction from the eye to the origin, from which pitch and yaw follow. An eye at (0,
        // 0, -10000) gives (0, 0, 1), so both angles are 0.
        const Vector3 d = VectorScale(e, -1.0f / dist);
        EXPECT_LE(std::fabs(std::asin(d.y)), 10 * kDeg + 1e-4f) << what;
        EXPECT_LE(std::fabs(std::atan2(d.x, d.z)), 20 * kDeg + 1e-4f) << what;
        EXPECT_GE(dist, 10000 - 1) << what;
        EXPECT_LE(dist, 20000 + 1) << what;
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 40; ++i) {
            galaxy_->OrbitView(c.dp, c.dy, c.dd);
            // The target is checked here, not CamPos, because the next orbit step comes after only
            // 0.1 s, when the eye may still be on its way.
            check(galaxy_->EyeMotion.TargetPos, c.what);
            galaxy_->Update(0.1f);
        }
        Settle();
        check(galaxy_->CamPos, c.what);
    }
    // Pressed against the corner, the orbit holds there.
    EXPECT_NEAR(std::fabs(std::asin(-galaxy_->CamPos.y / VectorLength(galaxy_->CamPos))), 10 * kDeg, 1e-3f);
    // Zoomed out as far as it goes, then rebuilt: the new view starts there.
    galaxy_->OrbitView(0, 0, -100);
    Settle();
    EXPECT_NEAR(VectorLength(galaxy_->CamPos), 20000, 1);
    galaxy_.reset();
    galaxy_ = std::make_unique<AGalaxy>();
    ASSERT_TRUE(galaxy_->Init(nullptr, ds_.get()));
    galaxy_->Update(0);
    // Only the distance survives, not the angles. With a pitch of 10 and a yaw of 20 degrees kept,
    // z would be about -18508 instead of the full -20000.
    EXPECT_FLOAT_EQ(galaxy_->CamPos.z, -20000);
}

TEST_F(GalaxyTest, FocusingASystemWithoutMarkerClearsTheFocusAndMovesNothing) {
    ASSERT_TRUE(MakeGalaxy(false));
    // With true the view jumps to the system at once; with false it flies there over time.
    galaxy_->FocusSystem(true, sol_);
    ASSERT_EQ(galaxy_->Focused->System, sol_);
    galaxy_->Update(0);
    const Vector3 before = galaxy_->CamPos;
    USystem stray;
    galaxy_->FocusSystem(false, &stray);
    EXPECT_EQ(galaxy_->Focused, nullptr);
    EXPECT_FALSE(galaxy_->CameraMoving());
    // Half a second passes so that a move started by mistake would show up in the position.
    galaxy_->Update(0.5f);
    EXPECT_FLOAT_EQ(galaxy_->CamPos.x, before.x);
    EXPECT_FLOAT_EQ(galaxy_->CamPos.y, before.y);
    EXPECT_FLOAT_EQ(galaxy_->CamPos.z, before.z);
    // No system given and no focus: nothing either.
    galaxy_->FocusSystem(false, nullptr);
    EXPECT_FALSE(galaxy_->CameraMoving());
}

TEST_F(GalaxyTest, FadeIsZeroAtRestReachesTwoHundredthsAtTheEndOfAFlightAndOneAfterTheZoom) {
    ASSERT_TRUE(MakeGalaxy(false));
    Settle();
    galaxy_->Update(0.1f);
    EXPECT_EQ(galaxy_->Fade, 0.0f);
    galaxy_->FocusSystem(false, kesh_);
    ASSERT_TRUE(galaxy_->CameraMoving());
    float t = 0, last = -1;
    while (galaxy_->EyeMotion.Moving) {
        galaxy_->Update(0.05f);
        t += 0.05f;
        // Nothing until the last 0.7 s of the two-second flight, then
        // falling from 1 to 0.02.
        if (t < 1.3f - 1e-3f) EXPECT_EQ(galaxy_->Fade, 0.0f) << t;
        // The fade jumps up from 0 when the last stretch begins, so it is compared with the
        // previous value only once that value is above 0.
        if (last > 0) EXPECT_LE(galaxy_->Fade, last + 1e-6f) << t;
        last = galaxy_->Fade;
    }
    EXPECT_NEAR(t, 2.0f, 0.051f);
    EXPECT_NEAR(galaxy_->Fade, 0.02f, 1e-5f);
    // The eye arrived 90% of the way from the default eye to the system.
    const Vector3 P = galaxy_->Focused->Position(), E = MakeVector(0, 0, -10000);
    // For Kesh at x = -26000 and a start at x = 0 the eye stops at about -23400, short of the
    // system itself.
    EXPECT_NEAR(galaxy_->CamPos.x, E.x + 0.9f * (P.x - E.x), 1);
    EXPECT_NEAR(galaxy_->CamPos.z, E.z + 0.9f * (P.z - E.z), 1);
    // The final zoom: the fade follows the zoom from 0.02 to 1.
    galaxy_->ExpandView();
    last = 0.02f;
    int steps = 0;
    while (galaxy_->ExpandRunning()) {
        galaxy_->Update(0.02f);
        ++steps;
        // The zoom factor runs from 1 to 50, so a fiftieth of it runs from 0.02 to 1. It starts at
        // the value the flight ended on, and the fade has no jump between the two.
        EXPECT_NEAR(galaxy_->Fade, galaxy_->ViewMotion.Position.x / 50, 1e-5f);
        EXPECT_GE(galaxy_->Fade, last - 1e-6f);
        EXPECT_GE(galaxy_->Fade, 0.02f - 1e-6f);
        last = galaxy_->Fade;
    }
    EXPECT_NEAR(steps, 15, 1);  // 0.3 s
    EXPECT_FLOAT_EQ(galaxy_->Fade, 1.0f);
    EXPECT_FLOAT_EQ(galaxy_->Projection.m[1][1], 50 / std::tan(AGalaxy::kFov / 2));
    // The full value of 1 lasts only for the update that ends the zoom; the next one puts the fade
    // back to 0, so a caller has to read it in between.
    galaxy_->Update(0.02f);
    EXPECT_EQ(galaxy_->Fade, 0.0f);
    // Back to the default view.
    galaxy_->ResetView();
    Settle();
    EXPECT_NEAR(galaxy_->CamPos.z, -10000, 1);
    EXPECT_NEAR(galaxy_->CamPos.x, 0, 1);
    EXPECT_FLOAT_EQ(galaxy_->ViewMotion.Position.x, 1);
}

TEST_F(GalaxyTest, AMarkersProjectedPointIsWhereTheSystemIsDrawn) {
    if (!MakeGalaxy(true)) GTEST_SKIP() << "no headless GL";
    // Only a bright cube at each marker's position is drawn.
    galaxy_->Galaxy->Visible = 0;
    for (int i = 0; i < galaxy_->Galaxy->FlareCount; ++i) galaxy_->Galaxy->Flares[i]->Visible = 0;
    DMesh* cube = CubeMesh("cube", 5000);
    struct Case {
        const char* what;
        USystem* focus;
    } cases[] = {{"default view", nullptr}, {"flown to Kesh", nullptr}, {"orbited", nullptr}};
    cases[1].focus = kesh_;
    for (int c = 0; c < 3; ++c) {
        if (cases[c].focus) galaxy_->FocusSystem(true, cases[c].focus);
        // The third case is picked out by its index and starts from the view flown to Kesh, so it
        // resets and orbits first and waits until the camera rests before anything is measured.
        if (c == 2) {
            galaxy_->ResetView();
            galaxy_->OrbitView(0.1f, -0.2f, -4);
            Settle();
        }
        galaxy_->Update(0);
        for (AGlxSys* m = galaxy_->FirstSystem(); m; m = m->Next) {
            SMesh* probe = nullptr;
            {
                // One cube at a time is put into the scene and deleted after its frame. Two cubes
                // in one picture would pull the measured centre to a point between them.
                probe = new SMesh();
                ASSERT_TRUE(probe->Init(galaxy_.get(), cube, nullptr, ENT_MESH));
                const Vector3 p = m->Position();
                probe->Local = TranslationMatrix(p.x, p.y, p.z);
                probe->Prepare();
            }
            galaxy_->Update(0);
            ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
            galaxy_->Render();
            const auto px = Pixels();
            double sx = 0, sy = 0, n = 0;
            // Averages the centres of the bright pixels, so a pixel in column 10 counts as 10.5.
            // The mean is the middle of the drawn cube, to be compared with the marker's projected
            // point.
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    if ((px[size_t(y * kW + x)] & 0xFFFFFF) > 0x404040) sx += x + 0.5, sy += y + 0.5, n += 1;
            // A marker outside the picture has no point to compare and is passed over. If that
            // held for all of them the loop would check nothing, which is why Kesh is required to
            // be renderable at the end.
            if (m->Renderable) {
                ASSERT_GT(n, 0) << cases[c].what << " " << m->System->Name;
                EXPECT_NEAR(sx / n, m->Screen[0], 1.5) << cases[c].what << " " << m->System->Name;
                EXPECT_NEAR(sy / n, m->Screen[1], 1.5) << cases[c].what << " " << m->System->Name;
                EXPECT_GT(m->Screen[2], 0);
                EXPECT_LT(m->Screen[2], 1);
            }
            delete probe;
        }
    }
    // Flown to Kesh its marker is in view.
    galaxy_->FocusSystem(true, kesh_);
    galaxy_->Update(0);
    galaxy_->Render();
    EXPECT_TRUE(galaxy_->FindSystem(kesh_)->Renderable);
}

TEST_F(GalaxyTest, OnAThreeScreenDisplayOnlyTheMiddleScreenIsDrawn) {
    if (!MakeGalaxy(true)) GTEST_SKIP() << "no headless GL";
    galaxy_->Update(0.1f);
    struct Case {
        // Without a triple display head 0 draws the whole view; with one, heads 1 to 3 are the
        // screens and only head 2 may light any pixel.
        int tripleHead, head;
        bool drawn;
    } cases[] = {{0, 0, true}, {1, 1, false}, {1, 2, true}, {1, 3, false}};
    for (const Case& c : cases) {
        ds_->TripleHead = c.tripleHead;
        ds_->Head = c.head;
        ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        galaxy_->Render();
        int lit = 0;
        for (uint32_t p : Pixels()) lit += (p & 0xFFFFFF) != 0;
        EXPECT_EQ(lit > 0, c.drawn) << c.tripleHead << " " << c.head;
    }
    ds_->TripleHead = 0, ds_->Head = 0;
}

TEST_F(GalaxyTest, AMissingOrDamagedGalaxyFileFailsTheBackgroundAndEndsTheViewsInitialisation) {
    struct Case {
        const char* what;
        const char* bytes;  // null: no file
    } cases[] = {{"missing", nullptr}, {"damaged", "not a cosmic set at all"}};
    // In this style the child process starts the test program again and runs this test up to the
    // expected exit, so the setup in the loop is repeated there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // GL tests may have left driver threads
    for (const Case& c : cases) {
        ASSERT_TRUE(MakeViews(false, false));
        if (c.bytes) {
            const std::string path = dir_.File("meshes/cosmic/galaxy.cos").string();
            CVFile f;
            // The file gets a proper GALAXY signature, so the damage lies in the content behind it
            // and the failure comes from reading the set.
            ASSERT_TRUE(f.OpenOut(path.c_str(), "GALAXY", true, false));
            ASSERT_TRUE(f.Write(c.bytes, uint32_t(std::strlen(c.bytes))));
            ASSERT_TRUE(f.Close());
            CVDisk::ForgetListings();
        }
        auto* background = new AGalactic();
        EXPECT_FALSE(background->Init(scene_.get())) << c.what;
        delete background;
        // The background alone reports failure by its return value, but the whole view ends the
        // process with code 3 and must name agalaxy in its error output.
        EXPECT_EXIT(
            {
                AGalaxy g;
                g.Init(nullptr, ds_.get());
            },
            ::testing::ExitedWithCode(3), "agalaxy")
            << c.what;
        // Called by hand so that the next case builds its views afresh; the framework calls it
        // once more after the test, when galaxy_ is still empty.
        TearDown();
    }
}

}  // namespace
}  // namespace betweentest
