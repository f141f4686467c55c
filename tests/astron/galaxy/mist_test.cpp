// The nebula views: the inner view's density, the opening zoom and the
// camera moves the world view drives.
#include <gtest/gtest.h>

#include <memory>

#include "astron/acosmic.h"
#include "astron/galaxy/amist.h"
#include "astron/galaxy/betweenfixture.h"
#include "engine/effects/dflares.h"

namespace betweentest {
namespace {

// Checks the nebula view in its inner and outer forms: what its backdrop holds, how it zooms open
// and how the camera flies in and out. Make builds the views and the universe on its first call
// and reuses them afterwards, so only that call's gl flag counts, and a further call just adds
// another system and a view on it. The tests then step the view with Update and read its zoom,
// projection, camera and fade.
class MistTest : public BetweenFixture {
protected:
    std::unique_ptr<AMist> Make(bool inner, int numStars, bool gl = false) {
        if (!ds_) {
            if (!MakeViews(gl, false)) return nullptr;
            MakeUniverse();
        }
        USystem* s = AddSystem(region_, "Sol", MakeVector(0, 0, 0), 0, numStars);
        auto m = std::make_unique<AMist>();
        EXPECT_TRUE(m->Init(nullptr, s, inner, ds_.get()));
        return m;
    }
};

TEST_F(MistTest, TheInnerViewsDensityFollowsNumStarsAndZeroLeavesOnlyTheSkyPatches) {
    struct Case {
        int numStars;
        // The numbers fit five points for each star and one flare for every 60, rounded down: 2000
        // stars give 10000 points and 2000 / 60 = 33 flares.
        int flares, points;
    } cases[] = {{0, 0, 0}, {300, 5, 1500}, {2000, 33, 10000}};
    for (const Case& c : cases) {
        auto m = Make(true, c.numStars, true);
        if (!m) GTEST_SKIP() << "no headless GL";
        auto* stars = dynamic_cast<AStars*>(m->Backdrop);
        ASSERT_NE(stars, nullptr);
        EXPECT_EQ(stars->FlareCount, c.flares) << c.numStars;
        EXPECT_EQ(m->FlareSet->Flares.Count, c.flares) << c.numStars;
        EXPECT_EQ(stars->PointCount, c.points) << c.numStars;
        EXPECT_GT(stars->Cosmic->Count, 0) << c.numStars;  // the palette's sky patches
        m->Update(0.1f);
        ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        m->Render();
        // The number drawn is read only after Render, and must match the number made, so no point
        // is left out of the frame.
        EXPECT_EQ(stars->PointsDrawn, c.points) << c.numStars;
    }
    // The outer view shows the mist from outside.
    auto outer = Make(false, 0);
    EXPECT_NE(dynamic_cast<AMistic*>(outer->Backdrop), nullptr);
    EXPECT_EQ(outer->Inner, 0);
}

TEST_F(MistTest, AfterInitialisationTheZoomGrowsFromATenthToFullSizeInThreeTenthsOfASecond) {
    for (bool inner : {false, true}) {
        auto m = Make(inner, 100);
        ASSERT_TRUE(m);
        EXPECT_FLOAT_EQ(m->ZoomMotion.Position.x, 0.1f);
        float t = 0, last = 0.1f;
        // Passes no time but carries the starting zoom of 0.1 into the projection, which is the
        // base projection's scale times the zoom.
        m->Update(0);
        EXPECT_FLOAT_EQ(m->Projection.m[1][1], 0.1f * m->BaseProjection.m[1][1]);
        while (m->ExpandRunning()) {
            m->Update(0.05f);
            t += 0.05f;
            const float z = m->ZoomMotion.Position.x;
            EXPECT_GE(z, last) << t;
            EXPECT_FLOAT_EQ(m->Projection.m[1][1], z * m->BaseProjection.m[1][1]);
            last = z;
        }
        EXPECT_NEAR(t, 0.3f, 1e-4f);
        EXPECT_FLOAT_EQ(m->ZoomMotion.Position.x, 1);
        // At full size the projection is the base one (80 degrees).
        m->Update(0.05f);
        // Compared exactly, not within rounding, because a view at rest has to use the base
        // projection itself. The angle below is 40 degrees in radians, half the field of view.
        EXPECT_EQ(m->Projection.m[1][1], m->BaseProjection.m[1][1]);
        EXPECT_NEAR(m->BaseProjection.m[1][1], 1 / std::tan(0.6981317f), 1e-5f);
    }
}

TEST_F(MistTest, TheWorldViewsMovesEndWhereTheyShouldWithTheTransitionValue) {
    struct Case {
        bool inner;
        float restZ;
    } cases[] = {{false, 40000}, {true, 80000}};
    for (const Case& c : cases) {
        auto m = Make(c.inner, 100);
        ASSERT_TRUE(m);
        m->ResetView(true);
        m->Update(0);
        EXPECT_FLOAT_EQ(m->CamPos.z, c.restZ);
        EXPECT_FALSE(m->CameraMoving());
        // Fly into the centre: 0 until the last 0.7 s, 0.02 on arrival.
        m->EnterView();
        // The opening zoom has had no time to run here, so entering must set it to full size at
        // once.
        EXPECT_FLOAT_EQ(m->ZoomMotion.Position.x, 1);
        float t = 0;
        while (m->CameraMoving()) {
            m->Update(0.1f);
            t += 0.1f;
            // Looks only at the updates at 0.1 and 0.2 s, well before the fade sets in.
            if (t < 0.25f) EXPECT_EQ(m->Fade, 0.0f) << t;
        }
        EXPECT_NEAR(m->Fade, 0.02f, 1e-5f);
        EXPECT_NEAR(m->CamPos.z, 0, 1e-3f);
        m->ExpandView();
        while (m->ExpandRunning()) m->Update(0.1f);
        EXPECT_FLOAT_EQ(m->Fade, 1.0f);
        m->ResetView(false);
        t = 0;
        while (m->CameraMoving()) m->Update(0.1f), t += 0.1f;
        // The flight back takes 2.5 s; the tolerance allows for one step of 0.1 s plus rounding.
        EXPECT_NEAR(t, 2.5f, 0.11f);
        EXPECT_FLOAT_EQ(m->CamPos.z, c.restZ);
    }
}

}  // namespace
}  // namespace betweentest
