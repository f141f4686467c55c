// The post-effect capture frame end to end on a headless GL device: a lens
// distortion's update keeps the frames, the application captures the scene,
// the lens redraws it magnified through the work frame, and the picture on
// screen is read back; without a distortion the frames go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/render/dspace.h"
#include "engine/holes/sdistortion.h"
#include "engine/scene/scene.h"
#include "engine/scene/sframe.h"
#include "platform/clock.h"
#include "support/gl/fillrect.h"
#include "support/gl/glcontext.h"
#include "support/gl/testapp.h"
#include "support/gl/readback.h"

namespace {

using quarn::test::FillRect;

// The game's part: a scene ticked and drawn (a white square in the middle of
// a black screen), its distortions drawn in the post render.
class LensApp : public DApplication {
public:
    void Tick(float dt) override { scene->Update(dt); }
    void Render() override {
        DS->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        if (ramps) {
            for (int y = 0; y < DS->Height; ++y)
                for (int x = 0; x < DS->Width; ++x)
                    FillRect(DS, float(x), float(y), float(x + 1), float(y + 1), RampPixel(x, y));
        } else {
            FillRect(DS, 29, 21, 35, 27, 0xFFFFFFFFu);
        }
    }
    // Red counts the columns and green the rows: a colour read is a place.
    static uint32_t RampPixel(int x, int y) { return 0xFF000000u | uint32_t(4 * x) << 16 | uint32_t(5 * y) << 8; }
    bool ramps = false;
    void PostRender() override { RenderSceneDistortions(scene.get()); }
    std::unique_ptr<SScene> scene;
};

class CaptureGl : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 48;
    void SetUp() override {
        ctx = std::make_unique<quarn::test::GlContext>(kW, kH);
        if (!ctx->Ok()) GTEST_SKIP() << "no GL context: " << ctx->Error();
        app = new LensApp();
        ASSERT_TRUE(quarn::test::StartTestApp(app, *ctx, kW, kH));
        if (HasFatalFailure()) return;
        auto* ds = DS;
        app->scene = std::make_unique<SScene>();
        app->scene->Init(nullptr, ds, false);
        const float zn = 1, zf = 1000, s = 1.0f / std::tan(0.5f);
        Matrix4 p;
        p.m[0][0] = s / ds->Aspect, p.m[1][1] = s, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1;
        p.m[3][2] = -zn * zf / (zf - zn);
        app->scene->Projection = p;
        ASSERT_EQ(ds->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &readback), 0);
    }
    void TearDown() override {
        if (readback) readback->Release();
        if (app) app->scene.reset();
        DApplication* a = app;
        quarn::test::StopTestApp(a);
        app = nullptr;
    }
    int WhitePixels() {
        int n = 0;
        for (uint32_t p : quarn::test::ReadBackBuffer(*DS, readback, kW, kH)) n += (p & 0xFFFFFF) == 0xFFFFFF;
        return n;
    }
    std::unique_ptr<quarn::test::GlContext> ctx;
    LensApp* app = nullptr;
    GfxSurface* readback = nullptr;
};

TEST_F(CaptureGl, LensDisplacesTheCapturedPicture) {
    app->Tick(0.01f);
    app->RenderFrame();
    EXPECT_EQ(app->CaptureFrameObj, nullptr);
    EXPECT_EQ(WhitePixels(), 36);  // the square as drawn

    auto* lens = new SPlanarDist();
    ASSERT_TRUE(lens->Init(app->scene.get()));
    EXPECT_EQ(lens->Rows, 75);
    lens->Local = TranslationMatrix(0, 0, 10);  // 1/w = 0.1 at the screen centre
    lens->Size = 200.0f;                        // radius 20 pixels
    lens->Strength = 1.0f;
    lens->PrepareTree();
    app->Tick(0.01f);
    ASSERT_NE(app->CaptureFrameObj, nullptr);
    ASSERT_NE(app->WorkFrame, nullptr);
    EXPECT_EQ(app->CaptureFrameObj, app->Frame);
    app->RenderFrame();
    const int magnified = WhitePixels();
    EXPECT_GT(magnified, 36 * 4) << "the middle of the picture is magnified";
    EXPECT_LT(magnified, 40 * 40);

    // Behind the camera the lens draws nothing: the frames are kept, and
    // the scene shows as drawn (not the work frame's last picture).
    lens->Local = TranslationMatrix(0, 0, -10);
    app->Tick(0.01f);
    app->RenderFrame();
    ASSERT_NE(app->CaptureFrameObj, nullptr);
    EXPECT_NEAR(WhitePixels(), 36, 4);

    // No distortion keeps them: the frames go with the next frame.
    delete lens;
    app->Tick(0.01f);
    app->RenderFrame();
    EXPECT_EQ(app->CaptureFrameObj, nullptr);
    EXPECT_EQ(app->WorkFrame, nullptr);
    EXPECT_NEAR(WhitePixels(), 36, 4);  // through the kept scene frame, unmagnified
}

// A distortion that bends nothing redraws the scene where it was: a lens
// without magnification moves each pixel only by its random ripple (no
// shift on the whole), a sphere without strength shows the very pixels
// behind it. Colours of the ramps are read as places (red / 4 columns,
// green / 5 rows) and compared with the scene's, away from the edges
// where the lens's ripple is held inside the picture.
TEST_F(CaptureGl, DistortionsThatBendNothingKeepThePictureInPlace) {
    app->ramps = true;
    struct Case {
        const char* name;
        bool sphere;
        double maxShift;  // pixels, at any one pixel
    } cases[] = {{"lens", false, 2.5}, {"sphere", true, 0.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDistortion* e = nullptr;
        if (c.sphere) {
            auto* sphere = new SSphereDist();
            DS->BumpMaps = false;  // the sphere's mesh then needs no illumination map file
            ASSERT_TRUE(sphere->Init(app->scene.get()));
            sphere->Size = 8.0f;  // about 30 pixels across at 20 units
            sphere->Strength = 0.0f;
            e = sphere;
        } else {
            auto* lens = new SPlanarDist();
            ASSERT_TRUE(lens->Init(app->scene.get()));
            lens->Size = 0.0f;  // no magnification, only the ripple
            lens->Strength = 1.0f;
            e = lens;
        }
        e->Local = TranslationMatrix(0, 0, 20);
        e->PrepareTree();
        app->Tick(0.01f);
        ASSERT_NE(app->WorkFrame, nullptr);
        app->RenderFrame();
        const std::vector<uint32_t> screen = quarn::test::ReadBackBuffer(*DS, readback, kW, kH);
        double sumX = 0, sumY = 0, worst = 0;
        int n = 0;
        for (int y = 4; y < kH - 4; ++y)
            for (int x = 4; x < kW - 4; ++x) {
                const uint32_t p = screen[size_t(y) * kW + x];
                const double dx = ((p >> 16) & 255) / 4.0 - x, dy = ((p >> 8) & 255) / 5.0 - y;
                sumX += dx, sumY += dy, ++n;
                worst = std::max({worst, std::fabs(dx), std::fabs(dy)});
            }
        EXPECT_NEAR(sumX / n, 0.0, 0.15) << "the picture moved sideways on the whole";
        EXPECT_NEAR(sumY / n, 0.0, 0.15) << "the picture moved up or down on the whole";
        EXPECT_LE(worst, c.maxShift);
        delete e;
        app->Tick(0.01f);
        app->RenderFrame();  // the frames go
    }
}

}  // namespace
