// A briefing movie frame beside its reference, at 1024 x 1024 on a headless
// GL context:
// - MovieFrame: the tick and drawing of a view of four layers, each a small
//   scene with its sprites rendered into the 512 x 512 layer target, the
//   glow mask filled and blurred, and the layer composited by the compose
//   program over the picture behind; then the picture stretched to the
//   screen, the overlay and the scan lines;
// - OneLayerFrame: one such layer's tick and drawing straight to the
//   screen.
// Each case waits for the GL work to finish (a pixel read). The ratio table
// closes the output.
#include <benchmark/benchmark.h>

#include "support/ratios.h"
#include "support/glgame.h"

#include "platform/random.h"
#include "screens/briefing/blayer.h"
#include "screens/briefing/bmovie.h"
#include "screens/briefing/bobjects.h"
#include "script/function.h"

namespace {

constexpr float kDt = 1.0f / 60;
constexpr int kLayers = 4;

// Sprites of a layer: a backdrop and a few moving glows.
void FillLayer(BLayer* layer, int index) {
    for (int i = 0; i < 4; ++i) {
        auto* s = new BSprite();
        if (!s->Init(layer, "fx\\flare_glow")) return;
        s->SetPosition(200.0f + 200.0f * float(i), 200.0f + 100.0f * float(index));
        s->SetVelocity(20.0f * float(i + 1), 10.0f);
        s->SetScale(2.0f + float(i));
        const float c = 0.25f * float(index + 1);
        s->SetColour(c, 1 - c, 0.5f, 1);
    }
}

struct World {
    bench_support::GlGameDevice device;
    BMovie movie;
    BView* scratch = nullptr;  // the view of the reference layer, never current
    bool ok = false;

    World() {
        if (!device.Start(1024)) {
            std::fprintf(stderr, "no GL context\n");
            return;
        }
        DS = device.ds.get();  // the movie plays on the game's device
        Rand15Seed(3);
        RegisterCoreBuiltins();
        if (!movie.Start(nullptr, "m001")) {
            std::fprintf(stderr, "the demo movie does not start\n");
            return;
        }
        BView* view = movie.AddView();
        for (int i = 0; i < kLayers; ++i) {
            BLayer* layer = view->AddLayer(false);
            if (!layer) return;
            FillLayer(layer, i);
        }
        movie.SetCurrentView(view);
        scratch = movie.AddView();
        BLayer* single = scratch->AddLayer(false);
        if (!single) return;
        FillLayer(single, 0);
        ok = movie.UsesPixelPrograms();
    }
    ~World() {
        movie.Close();
        DS = nullptr;
        device.Stop();
    }
};

World* gWorld = nullptr;
World& TheWorld() {
    if (!gWorld) gWorld = new World();
    return *gWorld;
}

void MovieFrame(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("no GL context, no pixel programs or no demo game folder");
    for (auto _ : state) {
        w.device.Clear();
        w.movie.Tick(kDt);
        w.movie.Render();
        benchmark::DoNotOptimize(w.device.ctx->Pixel(0, 0));  // waits for the GPU
    }
    state.counters["layers"] = kLayers;
}

void OneLayerFrame(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("no GL context, no pixel programs or no demo game folder");
    BLayer* layer = w.scratch->layers[0];
    for (auto _ : state) {
        w.device.Clear();
        layer->Update(kDt);
        layer->ApplyLights();
        layer->SScene::Render();
        benchmark::DoNotOptimize(w.device.ctx->Pixel(0, 0));
    }
}

}  // namespace

BENCHMARK(MovieFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneLayerFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const int code = bench_support::RunWithRatios(
        argc, argv, "Briefing movie",
        {{"movie frame (4 layers, 512² targets, blur, composition) / one layer to the screen", "MovieFrame",
          "OneLayerFrame", bench_support::kRealTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
