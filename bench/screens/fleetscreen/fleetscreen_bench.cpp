// One frame of the fleet screen on the demo game's player fleet (update
// with the display's geometry rebuilt for the slot spots' pulse, the
// cards, the captain page, and the 3D preview drawn) beside one frame of
// the ship preview alone (its update and render). The ratio is what the
// screen costs on top of the preview it shows.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "support/ratios.h"
#include "fleetworld.h"

namespace {

using fleetbench::World;

World* Get() { return fleetbench::Get(0); }

void BM_FleetScreenFrame(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("no GL context or no demo fleet");
        return;
    }
    for (auto _ : state) {
        w->gui.Frame(1.0f / 60);
        glFinish();
    }
    state.counters["cards"] = w->screen->Ships()->ItemCount();
}
BENCHMARK(BM_FleetScreenFrame)->Unit(benchmark::kMillisecond);

void BM_PreviewAlone(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("no GL context or no demo fleet");
        return;
    }
    TShipViewer* v = w->screen->Display()->Viewer();
    for (auto _ : state) {
        v->Update(1.0f / 60);
        v->Render();
        glFinish();
    }
}
BENCHMARK(BM_PreviewAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Fleet screen frame on the demo fleet",
        {{"fleet screen frame / ship preview alone", "BM_FleetScreenFrame", "BM_PreviewAlone", bench_support::kCpuTime,
          ""}});
}
