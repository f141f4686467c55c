// The battle screen's frame (its update pass and the rebuild of what
// changed) with the own ship panel showing 1 and 30 selected ships, beside
// the same frame with the panel hidden (nothing selected). The panel family
// refreshes its bars, energy rows and gauges, fire counts and switches every
// frame; the ratio is what showing it costs the HUD's frame. 30 ships of
// the player's race stand in a battle of the demo universe (from the built
// game folder); the device is the null device. The ratio table closes the
// output.
#include <benchmark/benchmark.h>

#include "support/demoworld.h"
#include "support/ratios.h"

#include <vector>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "newgui/guimessage.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/panels/ownshippanel.h"
#include "tactics/orders/tcommand.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/uship.h"

namespace {

constexpr int kShips = 30;
constexpr int kOwn = 1;

struct World : bench_support::DemoWorld {
    std::unique_ptr<TScene> scene;
    ULocation* location = nullptr;
    guiWindowsMessageSource source;
    std::unique_ptr<GSTactical> screen;
    std::vector<TShip*> ships;
    bool ok = false;

    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        universe->PlayersRace = kOwn;
        RegisterCommands();
        location = new ULocation;
        location->Init();
        location->SetName("Bench");
        location->SetParent(universe.get(), 0);
        scene = std::make_unique<TScene>();
        scene->DS = ds.get();
        if (!scene->Init(nullptr, 0, {location})) return;
        tScene = scene.get();
        for (int i = 0; i < kShips; ++i) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(1 + i % 2)) return;
            u->SetName("Bench");
            u->SetParent(location, 0);
            u->SetRace(kOwn);
            auto* s = new TShip();
            if (!s->Init(scene.get(), u, true)) return;
            if (scene->Ships.Last != s) scene->LinkShip(s, false);
            s->Active = true;
            s->SetHullPoints(s->HPmax() * 0.1f * float(i % 10));
            ships.push_back(s);
        }
        DS = ds.get();
        screen = std::make_unique<GSTactical>(&source);
        screen->Show(false);
        guiScreen::ActiveScreen = screen.get();
        ok = screen->OwnShipPanel() != nullptr;
    }
    ~World() override {
        guiScreen::ActiveScreen = nullptr;
        screen.reset();
        DS = nullptr;
        TacState.Selection.Forget();
        scene.reset();
        tScene = nullptr;
        GSTactical::SyncScene();
        ReleaseCommands();
    }
    // One HUD frame: the screen's update pass, then the rebuild of every
    // shown control that changed.
    void Frame() {
        guiScreen::UpdateGuiScreen(0.02f);
        for (guiControl* c = screen->Controls().Head(); c; c = c->NextSibling())
            if (c->Visibility() != GuiHidden) c->RebuildDirty();
    }
};

World* gWorld = nullptr;
World* Get() {
    if (!gWorld) gWorld = new World();
    return gWorld;
}

void Run(benchmark::State& state, int shown) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo battle could not be built");
        return;
    }
    GSTacOwnShipPanel* panel = w->screen->OwnShipPanel();
    panel->SetShips(std::vector<TShip*>(w->ships.begin(), w->ships.begin() + shown), 0);
    for (auto _ : state) {
        w->Frame();
        benchmark::DoNotOptimize(panel->Head()->HullBar().mValue);
    }
    panel->SetShips({}, 0);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void FrameWithOneShip(benchmark::State& state) { Run(state, 1); }
void FrameWithThirtyShips(benchmark::State& state) { Run(state, kShips); }
void FrameWithPanelHidden(benchmark::State& state) { Run(state, 0); }

}  // namespace

BENCHMARK(FrameWithOneShip)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameWithThirtyShips)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameWithPanelHidden)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Battle screen: the own ship panel's frame",
        {{"frame with the panel for 1 ship / frame with the panel hidden", "FrameWithOneShip", "FrameWithPanelHidden",
          bench_support::kCpuTime, ""},
         {"frame with the panel for 30 ships / frame with the panel hidden", "FrameWithThirtyShips",
          "FrameWithPanelHidden", bench_support::kCpuTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
