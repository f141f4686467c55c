// One frame of a timeline briefing over the Sol view: ten shapes (darts,
// curved darts sliding in, three-dart marks and rings, pulsing and fading)
// and ten boxes with justified text, each rebuilt every tick, plus the
// 64 x 64 noise refill and the grain and scan-line passes; beside the
// reference of the Sol view's frame alone. And a briefing frame whose one
// box shows the turning corvette beside the same frame with the box alone
// (the model's cost; a quality target below 1.5). The program closes with
// the ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support/glgame.h"
#include "support/ratios.h"
#include "astron/asystem.h"
#include "basic/files/vreader.h"
#include "screens/briefing/timeline/abitems.h"

namespace {

constexpr int kSize = 256;

std::string BriefingText() {
    std::string t;
    static const char* const kShapes[] = {"Shape 1", "Shape 2 ArcPoint 300 200", "Shape 10", "Shape 11"};
    for (int i = 0; i < 10; ++i) {
        const int x = 60 + 90 * i, y = 100 + 50 * (i % 5);
        t += "GRAPH Dur 100 " + std::string(kShapes[i % 4]) + " Pos " + std::to_string(x) + " " + std::to_string(y) +
             " To " + std::to_string(x + 200) + " " + std::to_string(y + 120) +
             " Size 30 EfxPulse EfxSlideIn EfxFadeOut END\nResp\n";
        t += "BOX Dur 100 Pos " + std::to_string(x) + " 500 To " + std::to_string(x + 180) +
             " 600 From 500 300 EfxPulse Title \"Box\" Text \"A line of words that wraps over a few lines of the "
             "box to be justified\" END\nResp\n";
    }
    return t + "Wait 100\n";
}

// One box with a speaking text, with or without the turning corvette.
std::string ModelBoxText(bool model) {
    return std::string("BOX Dur 100 Pos 80 420 To 400 620 From 220 300 Title \"Kesh scout\" ") +
           (model ? "Mesh \"ships\\corvette\" " : "") +
           "Text \"Catch the scout before it slips away\" END\nWait 100\n";
}

struct World : bench_support::GlGameDevice {
    USystem* sol = nullptr;
    std::unique_ptr<ASystem> view;
    std::unique_ptr<ABriefing> briefing;
    std::unique_ptr<ABriefing> modelBox, plainBox;

    std::unique_ptr<ABriefing> Load(const std::string& text) {
        auto b = std::make_unique<ABriefing>();
        b->device = ds.get();
        b->systemView = view.get();
        CVReader r;
        if (!b->MakeOverlay() || !r.OpenMemory("bench.brief", text.data(), text.size()) || !b->LoadFrom(&r))
            return nullptr;
        b->playing = true;
        return b;
    }

    bool Init() {
        if (!Start(kSize)) return false;
        sol = bench_support::MakeSol().system;
        view = std::make_unique<ASystem>();
        if (!bench_support::StartSystemView(*view, ds.get(), sol)) return false;
        // The game's search paths: the model's textures lie in "meshes".
        std::snprintf(ds->MeshPath, sizeof ds->MeshPath, "meshes\\");
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\;textures\\meshes\\;textures\\planets\\");
        briefing = Load(BriefingText());
        modelBox = Load(ModelBoxText(true));
        plainBox = Load(ModelBoxText(false));
        return briefing && modelBox && modelBox->items.size() > 0 && plainBox;
    }
    ~World() {
        briefing.reset();
        modelBox.reset();
        plainBox.reset();
        view.reset();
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

void BriefingFrame() {
    SolFrame();
    ABriefing& b = *gWorld->briefing;
    // Keep the clock inside the items' time so that every tick animates.
    if (b.time > 50) b.SetTime(0.2f);
    b.Tick(0.016f);
    b.Render();
}

void BoxFrame(ABriefing& b) {
    SolFrame();
    if (b.time > 50) b.SetTime(0.5f);
    b.Tick(0.016f);
    b.Render();
}

void ModelBoxFrame() { BoxFrame(*gWorld->modelBox); }
void PlainBoxFrame() { BoxFrame(*gWorld->plainBox); }

template <class F>
void Run(benchmark::State& state, F f) {
    bench_support::RunFrames(state, gWorld, f);
}

void BM_BriefingFrame(benchmark::State& s) { Run(s, BriefingFrame); }
void BM_SolFrame(benchmark::State& s) { Run(s, SolFrame); }
void BM_ModelBoxFrame(benchmark::State& s) { Run(s, ModelBoxFrame); }
void BM_PlainBoxFrame(benchmark::State& s) { Run(s, PlainBoxFrame); }
BENCHMARK(BM_BriefingFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SolFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModelBoxFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBoxFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    auto world = std::make_unique<World>();
    if (world->Init()) gWorld = world.get();
    const int rc = bench_support::RunWithRatios(
        argc, argv, "Timeline briefing",
        {{"briefing frame over Sol / Sol frame", "BM_BriefingFrame", "BM_SolFrame", bench_support::kCpuTime, ""},
         {"box with the turning model / the same box without", "BM_ModelBoxFrame", "BM_PlainBoxFrame",
          bench_support::kCpuTime, "under 1.5"}});
    gWorld = nullptr;
    world.reset();
    return rc;
}
