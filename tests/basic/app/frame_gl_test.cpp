// Render-target frames and the application's motion blur and glow on a real
// GL device (headless EGL context): a constant scene gives known pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "engine/scene/sframe.h"
#include "platform/clock.h"
#include "platform/window/window.h"
#include "support/gl/fillrect.h"
#include "support/gl/glcontext.h"
#include "support/gl/testapp.h"

namespace {

using quarn::test::ChanB;
using quarn::test::ChanG;
using quarn::test::ChanR;

using quarn::test::FillRect;

// A pixel of the device's back buffer (row 0 at the top of the picture) as
// 0xAARRGGBB, read through the device like screenshots are.
uint32_t BackPixel(DSpace* ds, int x, int y) {
    GfxSurface* bb = ds->BackBuffer;
    GfxSurface* mem = nullptr;
    if (ds->Device->CreateOffscreenPlainSurface(bb->Width(), bb->Height(), bb->Format(), &mem) < 0)
        return 0xDEADBEEFu;
    uint32_t p = 0xDEADBEEFu;
    GfxLockedRect lr{};
    if (ds->Device->GetRenderTargetData(bb, mem) >= 0 && mem->LockRect(&lr, GFXLOCK_READONLY) >= 0) {
        const uint8_t* q =
            static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch) + size_t(x) * 4;
        p = uint32_t(q[3]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
        mem->UnlockRect();
    }
    mem->Release();
    return p;
}

// An application whose scene is one colour over the whole target.
int gLost = 0, gReset = 0;
bool gFrameBack = false;

class SceneApp : public DApplication {
public:
    uint32_t sceneColour = 0xFFFFFFFFu;
    bool glowing = false;
    void Render() override {
        FillRect(DS, 0, 0, float(DS->Width), float(DS->Height), sceneColour);
        if (glowing && GlowSource) {
            GlowSource->BeginRender(false, false);
            FillRect(DS, 24, 16, 40, 32, 0xFFFFFFFFu);
            GlowSource->EndRender();
        }
    }
    void OnDeviceLost() override { ++gLost; }
    void OnDeviceReset() override {
        ++gReset;
        auto* f = static_cast<SFrame*>(Frame);
        gFrameBack = f && f->Texture && f->Texture->Texture && f->Surface && f->TargetZ;
    }
};

// An application of kind App started on a small GL context of its own.
template <class App>
class AppOnGl : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 48;
    void SetUp() override {
        ctx = std::make_unique<quarn::test::GlContext>(kW, kH);
        if (!ctx->Ok()) GTEST_SKIP() << "no GL context: " << ctx->Error();
        app = new App();
        ASSERT_TRUE(quarn::test::StartTestApp(app, *ctx, kW, kH));
        app->RestartTiming = true;
    }
    void TearDown() override {
        DApplication* a = app;
        quarn::test::StopTestApp(a);
        app = nullptr;
    }
    std::unique_ptr<quarn::test::GlContext> ctx;
    App* app = nullptr;
};

class FrameGl : public AppOnGl<SceneApp> {};

TEST(FrameBlurWeights, TapsSumToTheStrength) {
    struct Case {
        float taps, strength;
        int n, zeros;
    } cases[] = {{3, 1.0f, 8, 5}, {12, 1.4f, 16, 4}, {8, 2.0f, 8, 0}, {1, 1.0f, 8, 7}, {64, 0.5f, 64, 0}};
    for (const Case& c : cases) {
        float w[64];
        const int n = FrameBlurWeights(c.taps, c.strength, w);
        EXPECT_EQ(n, c.n) << c.taps;
        int zeros = 0;
        float sum = 0;
        for (int i = 0; i < n; ++i) {
            zeros += w[i] == 0.0f;
            sum += w[i];
            EXPECT_TRUE(std::isfinite(w[i])) << c.taps;
        }
        EXPECT_EQ(zeros, c.zeros) << c.taps;
        // Each tap is sampled on both sides: the two sides add up to the strength.
        EXPECT_NEAR(2.0f * sum, c.strength, 1e-5f) << c.taps;
        for (int i = 2; i < c.taps && i < n; ++i) EXPECT_LT(w[i], w[i - 1]) << c.taps << " tap " << i;
    }
}

TEST_F(FrameGl, MotionBlurOfAConstantSceneAccumulatesOneMthPerSubFrame) {
    struct Case {
        int m;
        int expected;
    } cases[] = {{10, 250}, {1, 255}, {3, 255}, {4, 252}};
    for (const Case& c : cases) {
        app->MotionBlurFrames = c.m;
        app->RunFrame();  // presents into the context's framebuffer
        const uint32_t p = BackPixel(app->DS, kW * 3 / 4, kH / 4);
        EXPECT_NEAR(ChanR(p), c.expected, 1) << "M=" << c.m;
        EXPECT_NEAR(ChanG(p), c.expected, 1) << "M=" << c.m;
        EXPECT_NEAR(ChanB(p), c.expected, 1) << "M=" << c.m;
        EXPECT_EQ(app->DS->Stats.Counters[DSTAT_TRIANGLES] > 0, true);
    }
    // Motion blur off: the frame goes to the whole back buffer, the blur frames go.
    app->MotionBlurFrames = 0;
    app->sceneColour = 0xFF804020u;
    app->RunFrame();
    EXPECT_EQ(app->MBFrameA, nullptr);
    const uint32_t p = BackPixel(app->DS, 5, kH - 5);
    EXPECT_EQ(ChanR(p), 0x80);
    EXPECT_EQ(ChanG(p), 0x40);
    EXPECT_EQ(ChanB(p), 0x20);
}

TEST_F(FrameGl, SequenceCaptureWritesNumberedFramesFromOne) {
    const std::string folder = ::testing::TempDir() + "quarn_seq_gl";
    std::filesystem::remove_all(folder);
    app->StartSequenceCapture(folder.c_str());
    for (int i = 0; i < 4; ++i) app->RunFrame();
    // Frame 1 skipped, frame 2 counted as number 0, then 00001 and 00002.
    EXPECT_FALSE(std::filesystem::exists(folder + "/seq00000.jpg"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/seq00001.jpg"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/seq00002.jpg"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/seq00003.jpg"));
    // With motion blur only the top-right quarter is written.
    app->MotionBlurFrames = 2;
    app->RunFrame();
    const std::string jpg = folder + "/seq00003.jpg";
    ASSERT_TRUE(std::filesystem::exists(jpg));
    std::ifstream in(jpg, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), {});
    int w = 0, h = 0;
    for (size_t i = 2; i + 9 < d.size(); ++i)
        if (d[i] == 0xFF && (d[i + 1] == 0xC0 || d[i + 1] == 0xC2)) {
            h = d[i + 5] << 8 | d[i + 6];
            w = d[i + 7] << 8 | d[i + 8];
            break;
        }
    EXPECT_EQ(w, kW / 2);
    EXPECT_EQ(h, kH / 2);
    app->CaptureSequence = false;
    std::filesystem::remove_all(folder);
}

TEST_F(FrameGl, ScreenshotsWithinOneSecondAreKeptSideBySide) {
    const std::string root = ::testing::TempDir() + "quarn_shots_gl/";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::snprintf(app->RootFolder, sizeof app->RootFolder, "%s", root.c_str());
    for (int i = 0; i < 3; ++i) {
        app->ScreenshotRequest = true;
        app->RunFrame();
    }
    // However many seconds passed, every picture has a file of its own.
    int shots = 0;
    for (const auto& e : std::filesystem::directory_iterator(root + "screenshots")) shots += e.path().extension() == ".bmp";
    EXPECT_EQ(shots, 3);
    app->RootFolder[0] = 0;
    std::filesystem::remove_all(root);
}

TEST_F(FrameGl, BlurOfAConstantFrameScalesItByStrengthPerPass) {
    auto* frame = static_cast<SFrame*>(CreateAppFrame(app->DS, 32, 32, 99, false));
    ASSERT_NE(frame, nullptr);
    frame->BeginRender(true, false);
    EXPECT_TRUE(app->RenderingIntoFrame);
    FillRect(app->DS, 0, 0, 32, 32, 0xFF404040u);  // 64 / 255
    frame->EndRender();
    EXPECT_FALSE(app->RenderingIntoFrame);
    frame->Blur(12.0f, 1.4f);
    // Two passes: 64 x 1.4 x 1.4 = 125.4 (the first pass rounds to 8 bits).
    frame->Draw(0, 0, 32, 32);
    EXPECT_EQ(frame->LastDrawFilter, uint32_t(GFXTEXF_POINT)) << "exact size: point filtering";
    app->DS->Present(true);
    const uint32_t p = BackPixel(app->DS, 16, 16);
    EXPECT_NEAR(ChanR(p), 125, 2);
    EXPECT_NEAR(ChanG(p), 125, 2);
    frame->Draw(0, 0, 40, 32);
    EXPECT_EQ(frame->LastDrawFilter, uint32_t(GFXTEXF_LINEAR)) << "other size: linear filtering";
    frame->Release();
}

// A draw of four taps whose weights are all zero (past the last tap) adds
// nothing and is not made; the first draw of a pass always is, as it sets
// the pass's pixels (strength 0 blacks the frame out). The weighted sum is
// written as it is, whatever fog or alpha test was left on.
TEST_F(FrameGl, BlurDrawsOnlyTheTapsThatWeighAndIgnoresLeftOverStates) {
    struct Case {
        float taps, strength;
        bool strayStates;
        uint32_t triangles;  // two a draw, both passes
        int centre;          // the blurred grey 64 of the filled frame
    } cases[] = {
        {12, 1.4f, false, 12, 125}, {3, 1.0f, false, 4, 64},  {64, 0.5f, false, 64, 16},
        {12, 0.0f, false, 4, 0},    {12, 1.4f, true, 12, 125},
    };
    for (const Case& c : cases) {
        auto* frame = static_cast<SFrame*>(CreateAppFrame(app->DS, 32, 32, 99, false));
        ASSERT_NE(frame, nullptr);
        frame->BeginRender(true, false);
        FillRect(app->DS, 0, 0, 32, 32, 0xFF404040u);
        frame->EndRender();
        GfxDevice* d = app->DS->Device;
        if (c.strayStates) {
            d->SetRenderState(GFXRS_FOGENABLE, 1);
            d->SetRenderState(GFXRS_FOGTABLEMODE, GFXFOG_EXP);
            const float density = 50.0f;
            uint32_t bits;
            std::memcpy(&bits, &density, 4);
            d->SetRenderState(GFXRS_FOGDENSITY, bits);
            d->SetRenderState(GFXRS_FOGCOLOR, 0xFFFF0000u);
            d->SetRenderState(GFXRS_ALPHATESTENABLE, 1);
            d->SetRenderState(GFXRS_ALPHAFUNC, GFXCMP_NEVER);
        }
        app->DS->Stats = DStatistics{};
        frame->Blur(c.taps, c.strength);
        EXPECT_EQ(app->DS->Stats.Counters[DSTAT_TRIANGLES], c.triangles) << c.taps << " taps";
        d->SetRenderState(GFXRS_FOGENABLE, 0);
        d->SetRenderState(GFXRS_FOGTABLEMODE, GFXFOG_NONE);
        d->SetRenderState(GFXRS_ALPHATESTENABLE, 0);
        d->Clear(GFXCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
        frame->Draw(0, 0, 32, 32);
        app->DS->Present(true);
        const uint32_t p = BackPixel(app->DS, 16, 16);
        EXPECT_NEAR(ChanR(p), c.centre, 2) << c.taps << " taps, strength " << c.strength;
        EXPECT_NEAR(ChanG(p), c.centre, 2) << c.taps << " taps, strength " << c.strength;
        EXPECT_NEAR(ChanB(p), c.centre, 2) << c.taps << " taps, strength " << c.strength;
        frame->Release();
    }
}

TEST_F(FrameGl, GlowAddsTheBlurredGlowSourceOverTheScene) {
    app->EnableGlow(true);
    ASSERT_NE(app->GlowSource, nullptr);
    ASSERT_NE(app->GlowBlur, nullptr);
    app->sceneColour = 0xFF000000u;
    app->glowing = true;  // a white square in the middle of the glow source
    app->RunFrame();
    const uint32_t centre = BackPixel(app->DS, kW / 2, kH / 2);
    const uint32_t corner = BackPixel(app->DS, 1, 1);
    EXPECT_GT(ChanR(centre), 60) << "the glow lands over the black scene";
    EXPECT_LT(ChanR(corner), ChanR(centre)) << "and fades away from the glowing part";
    app->NoGlow = true;
    app->RunFrame();
    EXPECT_EQ(ChanR(BackPixel(app->DS, kW / 2, kH / 2)), 0) << "NoGlow suppresses the pass";
    app->EnableGlow(false);
    EXPECT_EQ(app->GlowSource, nullptr);
    EXPECT_EQ(app->GlowBlur, nullptr);
}

// Every pixel of a picture told apart from its neighbours: red counts the
// columns, green the rows, blue alternates as a checkerboard.
uint32_t PatternPixel(int x, int y) {
    return 0xFF000000u | uint32_t(4 * x) << 16 | uint32_t(5 * y) << 8 | ((x + y) & 1 ? 0xFFu : 0u);
}

void DrawPattern(DSpace* ds, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            FillRect(ds, float(x), float(y), float(x + 1), float(y + 1), PatternPixel(x, y));
}

// The pixels of a render target (row 0 at the top) as 0xAARRGGBB.
std::vector<uint32_t> TargetPixels(DSpace* ds, GfxSurface* target) {
    std::vector<uint32_t> out;
    GfxSurface* mem = nullptr;
    if (ds->Device->CreateOffscreenPlainSurface(target->Width(), target->Height(), GFXFMT_A8R8G8B8, &mem) < 0)
        return out;
    GfxLockedRect lr{};
    if (ds->Device->GetRenderTargetData(target, mem) >= 0 && mem->LockRect(&lr, GFXLOCK_READONLY) >= 0) {
        for (uint32_t y = 0; y < target->Height(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) +
                                                                size_t(y) * size_t(lr.Pitch));
            out.insert(out.end(), row, row + target->Width());
        }
        mem->UnlockRect();
    }
    mem->Release();
    return out;
}

// An application whose scene is the pattern; its post render, when asked,
// copies the scene into the work frame as a screen distortion's does.
class PatternApp : public DApplication {
public:
    bool fillWorkFrame = false;
    void Render() override { DrawPattern(DS, DS->Width, DS->Height); }
    void PostRender() override {
        if (fillWorkFrame) FillWorkFrame();
    }
};

class FramePattern : public AppOnGl<PatternApp> {};

// The picture the player sees is the scene's frame pixel for pixel: shown
// straight, or through the work frame a screen distortion fills (two
// copies); the motion blur's half-size picture is each 2 x 2 block's mean.
TEST_F(FramePattern, TheScreenShowsTheSceneFramePixelForPixel) {
    struct Case {
        const char* name;
        int motionBlur;
        bool workFrame;
    } cases[] = {{"scene frame", 0, false}, {"work frame", 0, true}, {"motion blur", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->MotionBlurFrames = c.motionBlur;
        app->fillWorkFrame = c.workFrame;
        app->EnsureFrame();  // as a screen distortion leaves it for the frames after it
        if (c.workFrame) {
            app->KeepPostEffects = true;  // the frames stay for the frame drawn next
            app->CaptureFrameObj = app->Frame;
            static_cast<SFrame*>(app->Frame)->AddRef();
            app->WorkFrame = CreateAppFrame(app->DS, kW, kH, 99, false);
            ASSERT_NE(app->WorkFrame, nullptr);
        }
        app->RunFrame();
        ASSERT_NE(app->Frame, nullptr);
        const std::vector<uint32_t> scene = TargetPixels(app->DS, static_cast<SFrame*>(app->Frame)->Surface);
        const std::vector<uint32_t> screen = TargetPixels(app->DS, app->DS->BackBuffer);
        ASSERT_EQ(scene.size(), size_t(kW * kH));
        ASSERT_EQ(screen.size(), size_t(kW * kH));
        int wrong = 0;
        if (c.motionBlur == 0) {
            if (c.workFrame) EXPECT_TRUE(app->WorkFrameFilled);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const size_t i = size_t(y) * kW + x;
                    ASSERT_EQ(scene[i], PatternPixel(x, y)) << x << "," << y;
                    if (screen[i] != scene[i] && ++wrong <= 5)
                        ADD_FAILURE() << "screen pixel " << x << "," << y << " is " << std::hex << screen[i]
                                      << ", the scene's " << scene[i];
                }
        } else {
            // The top-right quarter: half-size pixel (x, y) stands for the
            // scene's pixels 2x..2x+1, 2y..2y+1 (the checkerboard averages out).
            for (int y = 0; y < kH / 2; ++y)
                for (int x = 0; x < kW / 2; ++x) {
                    const uint32_t p = screen[size_t(y) * kW + kW / 2 + x];
                    const double r = 8 * x + 2, g = 10 * y + 2.5, b = 127.5;
                    if ((std::fabs(ChanR(p) - r) > 1 || std::fabs(ChanG(p) - g) > 1 ||
                         std::fabs(ChanB(p) - b) > 1) &&
                        ++wrong <= 5)
                        ADD_FAILURE() << "half-size pixel " << x << "," << y << " is " << std::hex << p;
                }
        }
        EXPECT_EQ(wrong, 0);
        app->KeepPostEffects = false;
        for (DAppFrame** f : {&app->CaptureFrameObj, &app->WorkFrame})
            if (*f) (*f)->Release(), *f = nullptr;
    }
}

// The blur spreads a lit pixel evenly to both sides in both directions; a
// glow square in the middle of the glow frame lands on the screen as a
// glow as even as the square.
TEST_F(FramePattern, BlurAndGlowStayCentredOnWhatTheySpread) {
    auto* frame = static_cast<SFrame*>(CreateAppFrame(app->DS, 32, 32, 99, false));
    ASSERT_NE(frame, nullptr);
    frame->BeginRender(true, false);
    FillRect(app->DS, 15, 15, 16, 16, 0xFFFFFFFFu);
    frame->EndRender();
    frame->Blur(8.0f, 2.0f);
    const std::vector<uint32_t> blurred = TargetPixels(app->DS, frame->Surface);
    frame->Release();
    ASSERT_EQ(blurred.size(), size_t(32 * 32));
    auto at = [&](int x, int y) { return ChanR(blurred[size_t(y) * 32 + x]); };
    EXPECT_GT(at(15, 15), at(16, 15));
    EXPECT_GT(at(15, 15), at(15, 16));
    for (int k = 1; k < 8; ++k) {
        EXPECT_EQ(at(15 - k, 15), at(15 + k, 15)) << "left and right at " << k;
        EXPECT_EQ(at(15, 15 - k), at(15, 15 + k)) << "above and below at " << k;
    }

    struct GlowApp : PatternApp {
        void Render() override {
            FillRect(DS, 0, 0, float(DS->Width), float(DS->Height), 0xFF000000u);
            GlowSource->BeginRender(false, false);
            FillRect(DS, 24, 16, 40, 32, 0xFFFFFFFFu);  // centred on the 64 x 48 screen
            GlowSource->EndRender();
        }
    };
    DApplication* a = app;
    quarn::test::StopTestApp(a);
    app = new GlowApp();
    ASSERT_TRUE(quarn::test::StartTestApp(app, *ctx, kW, kH));
    app->EnableGlow(true);
    ASSERT_NE(app->GlowSource, nullptr);
    app->RunFrame();
    const std::vector<uint32_t> screen = TargetPixels(app->DS, app->DS->BackBuffer);
    ASSERT_EQ(screen.size(), size_t(kW * kH));
    auto glow = [&](int x, int y) { return ChanR(screen[size_t(y) * kW + x]); };
    EXPECT_GT(glow(kW / 2, kH / 2), 60);
    int uneven = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW / 2; ++x) {
            const int d = std::abs(glow(x, y) - glow(kW - 1 - x, y)), e = std::abs(glow(x, y) - glow(x, kH - 1 - y));
            if ((d > 1 || e > 1) && ++uneven <= 5)
                ADD_FAILURE() << "glow at " << x << "," << y << " is " << glow(x, y) << ", mirrored "
                              << glow(kW - 1 - x, y) << " and " << glow(x, kH - 1 - y);
        }
    EXPECT_EQ(uneven, 0);
}

TEST_F(FrameGl, LossIsReportedOnceAndFramesComeBackAfterTheReset) {
    app->MotionBlurFrames = 2;
    app->RunFrame();
    ASSERT_NE(app->Frame, nullptr);
    app->DS->Device->SimulateDeviceLoss();
    app->RunFrame();  // presenting finds the loss
    EXPECT_EQ(app->DS->DeviceLost, 1);
    app->Window = new PlatformWindow();
    app->Window->CreateWithoutDisplay();
    app->Window->SetProcedure(&DApplication::WindowProcedure);
    std::string error;
    ASSERT_TRUE(app->Window->LoadInputScriptText("wait 3\nclose\n", &error)) << error;
    gLost = gReset = 0;
    gFrameBack = false;
    SceneApp* running = app;
    app = nullptr;  // Run deletes the object
    running->Run();
    EXPECT_EQ(Game, nullptr);
    EXPECT_EQ(gLost, 1);
    EXPECT_EQ(gReset, 1);
    EXPECT_TRUE(gFrameBack);
}

}  // namespace
