// The post-effect capture frame end to end on a headless GL device: a lens
// distortion's update keeps the frames, the application captures the scene,
// the lens redraws it magnified through the work frame, and the picture on
// screen is read back; without a distortion the frames go away.
#include <gtest/gtest.h>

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
        FillRect(DS, 29, 21, 35, 27, 0xFFFFFFFFu);
    }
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

}  // namespace
