// One application frame at 1920 x 1080 with a few filled rectangles as the
// scene: plain (the reference), with the glow pass, and with motion blur of
// 2 and 10 sub-frames. The ratio lines at the end give each to the plain
// frame; each case waits for the GL work to finish (glFinish through a pixel read) so the
// GPU's time is counted, and is measured on the wall clock (the software
// GL driver draws on threads of its own).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/render/dspace.h"
#include "engine/scene/sframe.h"
#include "gl/glcontext.h"
#include "platform/clock.h"
#include "support/benchapp.h"
#include "support/ratios.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Vertex {
    float x, y, z, rhw;
    uint32_t colour;
};

class BenchApp : public DApplication {
public:
    void Render() override {
        GfxDevice* d = DS->Device;
        d->SetVertexProgram(nullptr);
        d->SetPixelProgram(nullptr);
        d->SetTexture(0, nullptr);
        d->SetRenderState(GFXRS_ZENABLE, 0);
        d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
        d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
        d->SetFVF(GFXFVF_XYZRHW | GFXFVF_DIFFUSE);
        for (int i = 0; i < 16; ++i) {
            const float x0 = float(i * 110), y0 = float(i * 60), x1 = x0 + 300, y1 = y0 + 200;
            const uint32_t c = 0xFF000000u | uint32_t(i * 0x0F0A05);
            const Vertex v[4] = {{x0, y0, 0, 1, c}, {x1, y0, 0, 1, c}, {x0, y1, 0, 1, c}, {x1, y1, 0, 1, c}};
            d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
        }
    }
};

struct Fixture {
    std::unique_ptr<quarn::test::GlContext> ctx;
    BenchApp* app = nullptr;
    bool ok = false;
    Fixture() {
        RegisterSceneFrames();
        app = new BenchApp();
        if (!bench_support::StartBenchApp(app, kW, kH, ctx)) return;
        ok = true;
    }
    ~Fixture() {
        if (app) {
            app->ShutdownSequence();
            delete app;
        }
        Game = nullptr;
    }
};

void RunFrames(benchmark::State& state, bool glow, int motionBlur) {
    Fixture f;
    if (!f.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    f.app->EnableGlow(glow);
    if (glow && !f.app->GlowSource) {
        state.SkipWithError("glow frames could not be created");
        return;
    }
    f.app->MotionBlurFrames = motionBlur;
    f.app->RunFrame();  // creates the frames
    for (auto _ : state) {
        f.app->RunFrame();
        benchmark::DoNotOptimize(f.ctx->Pixel(0, 0));  // waits for the GPU
    }
}

void BM_FramePlain(benchmark::State& s) { RunFrames(s, false, 0); }
void BM_FrameGlow(benchmark::State& s) { RunFrames(s, true, 0); }
void BM_FrameMotionBlur2(benchmark::State& s) { RunFrames(s, false, 2); }
void BM_FrameMotionBlur10(benchmark::State& s) { RunFrames(s, false, 10); }
void BM_FrameGlowAndMotionBlur10(benchmark::State& s) { RunFrames(s, true, 10); }

BENCHMARK(BM_FramePlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameGlow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameMotionBlur2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameMotionBlur10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameGlowAndMotionBlur10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const std::pair<const char*, const char*> cases[] = {
        {"glow", "BM_FrameGlow"},
        {"motion blur of 2", "BM_FrameMotionBlur2"},
        {"motion blur of 10", "BM_FrameMotionBlur10"},
        {"glow and motion blur of 10", "BM_FrameGlowAndMotionBlur10"}};
    std::vector<bench_support::RatioLine> lines;
    for (const auto& [label, name] : cases)
        lines.push_back({std::string(label) + " / plain frame", std::string(name) + "/real_time",
                         "BM_FramePlain/real_time", bench_support::kRealTime, ""});
    return bench_support::RunWithRatios(argc, argv, "A frame at 1920 x 1080 (lower is faster)",
                                        std::move(lines));
}
