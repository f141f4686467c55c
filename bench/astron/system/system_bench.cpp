// One frame (update and render) of the Sol view: a sun, Earth with its moon
// and a station, Mars and two comets with ten trail streams each, under the
// generated sky, beside the reference of an empty frame (an empty scene's
// update and render on the same device). And the comets' per-frame trail
// warm-up (placing the streams and warming them up every frame) beside the
// same trails only stepped once by the flare set. The program closes with
// both ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "support/glgame.h"
#include "support/ratios.h"
#include "astron/asystem.h"

namespace {

constexpr int kSize = 256;

struct World : bench_support::GlGameDevice {
    USystem* sol = nullptr;
    std::unique_ptr<ASystem> view;
    std::unique_ptr<SScene> empty;

    bool Init() {
        using bench_support::AddCelestial;
        if (!Start(kSize)) return false;
        const bench_support::Sol made = bench_support::MakeSol();
        sol = made.system;
        const float palette[8] = {0.05f, 0.05f, 0.12f, 1, 0.2f, 0.15f, 0.3f, 0.5f};
        std::memcpy(sol->Background, palette, sizeof palette);
        AddCelestial(made.earth, "Luna", kMoon, 1737, {0.3026f, 0, 0.95f}, "planets\\planet_luna_E");
        AddCelestial(made.sun, "Comet A", kComet, 12, {0.4f, 0.1f, 0.5f});
        AddCelestial(made.sun, "Comet B", kComet, 12, {-0.5f, -0.1f, 0.7f});
        view = std::make_unique<ASystem>();
        if (!bench_support::StartSystemView(*view, ds.get(), sol)) return false;
        view->Focused = nullptr;
        empty = std::make_unique<SScene>();
        empty->Init(nullptr, ds.get(), true);
        empty->Projection = view->BaseProjection;
        return true;
    }
    ~World() {
        view.reset();
        empty.reset();
        SetSystemView(nullptr);
        delete sol;
        Stop();
    }
};

World* gWorld = nullptr;

void SolFrame() {
    gWorld->Clear();
    gWorld->view->Update(0.016f);
    gWorld->view->Render();
}

void EmptyFrame() {
    gWorld->Clear();
    bench_support::EmptySceneFrame(gWorld->empty.get());
}

void CometWarmUp() {
    for (ACelestial* c : gWorld->view->Celestials)
        if (c->uCelestial->Type == kComet) c->UpdateComet();
    gWorld->view->FlareSet->FrameTime = 0.016f;
    gWorld->view->FlareSet->BuildTrails();
}

void TrailsOnce() {
    gWorld->view->FlareSet->FrameTime = 0.016f;
    gWorld->view->FlareSet->BuildTrails();
}

template <class F>
void Run(benchmark::State& state, F f) {
    bench_support::RunFrames(state, gWorld, f);
}

void BM_SolFrame(benchmark::State& s) { Run(s, SolFrame); }
void BM_EmptyFrame(benchmark::State& s) { Run(s, EmptyFrame); }
void BM_CometWarmUpPerFrame(benchmark::State& s) { Run(s, CometWarmUp); }
void BM_TrailsUpdatedOnce(benchmark::State& s) { Run(s, TrailsOnce); }
BENCHMARK(BM_SolFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CometWarmUpPerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrailsUpdatedOnce)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    auto world = std::make_unique<World>();
    if (world->Init()) gWorld = world.get();
    const int rc = bench_support::RunWithRatios(
        argc, argv, "Sol view",
        {{"Sol view frame / empty frame", "BM_SolFrame", "BM_EmptyFrame", bench_support::kCpuTime, ""},
         {"comet warm-up per frame / trails once", "BM_CometWarmUpPerFrame", "BM_TrailsUpdatedOnce",
          bench_support::kCpuTime, ""}});
    gWorld = nullptr;
    world.reset();
    return rc;
}
