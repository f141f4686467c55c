// One frame of the fleet screen's configuration page on the demo's
// flagship (the device list, the slot cards, the preview drawn) beside one
// frame of the ship preview alone; and one frame after a change, when the
// page builds its lists again, beside one without a change. The change is a
// hull repair undone: the ship's state stays the same from one iteration
// to the next.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "support/ratios.h"
#include "../fleetscreen/fleetworld.h"
#include "screens/fleet/config/refitlists.h"
#include "screens/fleet/config/shipconfig.h"

namespace {

using fleetbench::World;

// The page builds its lists in its first frames.
World* Get() {
    static World* w = [] {
        World* made = fleetbench::Get(1);
        for (int i = 0; made->ok && i < 5; ++i) made->gui.Frame(1.0f / 60);
        return made;
    }();
    return w;
}

void BM_ConfigPageFrame(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("no GL context or no demo fleet");
        return;
    }
    for (auto _ : state) {
        w->gui.Frame(1.0f / 60);
        glFinish();
    }
    state.counters["rows"] = w->screen->Config()->DeviceList()->ItemCount();
    state.counters["cards"] = w->screen->Config()->SlotList()->ItemCount();
}
BENCHMARK(BM_ConfigPageFrame)->Unit(benchmark::kMillisecond);

void BM_ConfigPageFrameAfterChange(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("no GL context or no demo fleet");
        return;
    }
    GSFL_ShipConfig* c = w->screen->Config();
    for (auto _ : state) {
        c->MarkChanged();
        c->Undo();  // back to the state of the reload; the lists are due again
        w->gui.Frame(1.0f / 60);
        glFinish();
    }
}
BENCHMARK(BM_ConfigPageFrameAfterChange)->Unit(benchmark::kMillisecond);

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
        argc, argv, "Configuration page frame on the demo flagship",
        {{"configuration page frame / ship preview alone", "BM_ConfigPageFrame", "BM_PreviewAlone",
          bench_support::kCpuTime, ""},
         {"frame after a change / frame without", "BM_ConfigPageFrameAfterChange", "BM_ConfigPageFrame",
          bench_support::kCpuTime, ""}});
}
