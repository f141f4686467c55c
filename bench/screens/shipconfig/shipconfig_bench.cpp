// One frame of the fleet screen's configuration page on the demo's
// flagship (the device list, the slot cards, the preview drawn) beside one
// frame of the ship preview alone; and one frame after a change, when the
// page builds its lists again, beside one without a change. The change is a
// hull repair undone: the ship's state stays the same from one iteration
// to the next. The multiplayer column: one frame of the multiplayer ship
// configuration screen (eight unit cards re-read from their battle ships,
// the display with its preview) beside the campaign page's frame without
// changes.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "support/ratios.h"
#include "../fleetscreen/fleetworld.h"
#include "screens/fleet/config/refitlists.h"
#include "screens/fleet/config/shipconfig.h"
#include "net/session/gmulti.h"
#include "net/session/sessionworld.h"
#include "screens/multiplayer/shipconfig/gsmpshipconfig.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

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

// A multiplayer game that sends nowhere.
class SilentMulti : public GMulti {
public:
    using GMulti::GMulti;
    bool IsActive() const override { return true; }
    void Send(const uint8_t*, size_t) override {}
    NetEndpoint* GetDirectPlay() override { return nullptr; }
};

// The multiplayer screen over a battle of eight ships of one player, on
// the fleet benchmarks' GUI; made when first asked for, after the campaign
// page has been measured.
struct MPWorld {
    GNoSessionWorld session;
    SilentMulti game{&session};
    TBattle battle;
    std::unique_ptr<GSMP_ShipConfig> screen;
    bool ok = false;
    static inline TBattle* sBattle = nullptr;

    explicit MPWorld(World* w) {
        if (!w->ok) return;
        battle.Init(nullptr, &w->gui.Space(), true);
        sBattle = &battle;
        gMulti = &game;
        game.Block.Players[0].PlayerId = 1;
        std::snprintf(game.Block.Players[0].Name, sizeof game.Block.Players[0].Name, "Ada");
        for (int cls = 1, made = 0; cls < 64 && made < 8; ++cls) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(cls) || !u->Class) {
                delete u;
                continue;
            }
            u->SetName("Unit");
            u->SetParent(w->universe.get(), 0);
            auto* t = new TShip();
            if (!t->Init(&battle, u, true)) return;
            t->PlayerIndex = 0;
            ++made;
            if (made < 8) --cls;  // several ships of a class
        }
        GSMP_ShipConfig::ConfiguredPlayer = &game.Block.Players[0];
        GSMP_ShipConfig::BattleScene = [] { return sBattle; };
        screen = std::make_unique<GSMP_ShipConfig>(&w->gui.Source());
        screen->Show(false);
        for (int i = 0; i < 5; ++i) w->gui.Frame(1.0f / 60);
        ok = screen->Ships()->ItemCount() == 8 && screen->Display()->PreviewShip();
    }
};

void BM_MPShipConfigFrame(benchmark::State& state) {
    World* w = Get();
    static MPWorld* mp = new MPWorld(w);
    if (!mp->ok) {
        state.SkipWithError("no GL context or no demo ship classes");
        return;
    }
    for (auto _ : state) {
        w->gui.Frame(1.0f / 60);
        glFinish();
    }
    state.counters["cards"] = mp->screen->Ships()->ItemCount();
}
// Last: it shows its own screen.
BENCHMARK(BM_MPShipConfigFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Configuration page frame on the demo flagship",
        {{"configuration page frame / ship preview alone", "BM_ConfigPageFrame", "BM_PreviewAlone",
          bench_support::kCpuTime, ""},
         {"frame after a change / frame without", "BM_ConfigPageFrameAfterChange", "BM_ConfigPageFrame",
          bench_support::kCpuTime, ""},
         {"multiplayer configuration frame / campaign page frame", "BM_MPShipConfigFrame", "BM_ConfigPageFrame",
          bench_support::kCpuTime, ""}});
}
