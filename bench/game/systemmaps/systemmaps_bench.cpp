// The two system maps over one system of 100 locations (a sun, 33 planets
// each with an own fleet and a station of another race, moons):
// - one frame of the legacy system mode on the demo window: the 100 icon
//   groups bound to the scene's locations and drawn with their markers, the
//   own and other lists (60 rows) filled and their rows shown;
// - one icon update of the star map over the same locations.
// Headless GL for the star map. The ratio table closes the output.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "support/starmapworld.h"

#include "game/game.h"
#include "game/interface/gisystem.h"
#include "gui/guispace.h"

namespace {

using bench_support::StarMapWorld;

// The legacy mode's view of the same locations, all on screen.
class BenchScene : public SystemMapScene {
public:
    bool Exists() override { return true; }
    std::vector<ULocation*> Locations() override { return world->placed; }
    sysmap::ScreenPoint Point(ULocation*) override { return {}; }
    bool FreeMode() override { return false; }
    void Orbit(float, float, float, float) override {}
    void Roll(float, float) override {}
    void Pick(int, int) override {}
    void FocusCentre(float) override {}
    void Focus(ULocation*, float) override {}
    void Highlight(ULocation*) override {}
    ULocation* Highlighted() override { return nullptr; }
    StarMapWorld* world = nullptr;
};

struct Maps {
    StarMapWorld world;
    BenchScene scene;
    std::unique_ptr<GUISpace> space;  // the legacy GUI with the demo templates
    GGame game;
    std::unique_ptr<GISystem> legacy;

    // A known location of the race (none below 0) placed at (x, y).
    template <class T>
    T* Make(UEntity* parent, const std::string& name, int race, float x, float y) {
        T* e = StarMapWorld::Add<T>(parent, name);
        if (race >= 0) e->SetRace(race);
        e->SetDetectionLevel(4);  // artificial objects start unknown
        world.Place(e, x, y);
        return e;
    }
    bool Start() {
        if (!world.Open()) return false;
        auto* sun = Make<UCelestial>(world.system, "Star", -1, 512, 384);
        sun->Type = kSun;
        for (int p = 0; world.placed.size() < 100; ++p) {
            const float x = 40 + float(p % 11) * 90, y = 100 + float(p / 11) * 200;
            auto* planet = Make<UCelestial>(sun, "P" + std::to_string(p), -1, x, y);
            planet->Type = kPlanet;
            if (world.placed.size() < 100) Make<UFleet>(planet, "F" + std::to_string(p), 0, x + 30, y + 30);
            if (world.placed.size() < 100) Make<UStation>(planet, "S" + std::to_string(p), 1 + p % 3, x + 3, y + 2);
        }
        world.ShowStarMap();
        scene.world = &world;
        space = std::make_unique<GUISpace>(&world.gui.Space(), nullptr);
        space->Load();
        space->LoadContainerDir("gui\\containers\\", "");
        game.DS = &world.gui.Space();
        game.GuiSpace = space.get();
        TheGame = &game;
        Game = &game;
        legacy = std::make_unique<GISystem>();
        legacy->sceneOverride = &scene;
        if (!legacy->Init()) return false;
        legacy->otherOrder = 1;
        Frame();
        return world.screen->IconCount() == 100 && legacy->groups[99].object != nullptr &&
               legacy->ownRows.size() + legacy->otherRows.size() == 60;
    }
    // The mode's tick, then its controls' (the lists' rows, the information
    // window, the command strip, the cursor).
    void Frame() {
        legacy->Tick(0.016f);
        for (GUIControl* c : legacy->Controls) c->Tick(0.016f);
    }
    // The mode lets go of the locations and its window before the world goes.
    ~Maps() {
        legacy.reset();
        space.reset();
        TheGame = nullptr;
        Game = nullptr;
    }
};

void BM_LegacySystemTick(benchmark::State& state) {
    Maps m;
    if (!m.Start()) {
        state.SkipWithError("no GL context, no demo textures or no demo system window");
        return;
    }
    for (auto _ : state) m.Frame();
    state.counters["rows"] = double(m.legacy->ownRows.size() + m.legacy->otherRows.size());
}
BENCHMARK(BM_LegacySystemTick)->Unit(benchmark::kMicrosecond);

void BM_StarMapIcons(benchmark::State& state) {
    Maps m;
    if (!m.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    for (auto _ : state) m.world.screen->UpdateIcons();
}
BENCHMARK(BM_StarMapIcons)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "A legacy system-map tick against a star-map icon update of the same 100 locations",
        {{"legacy tick / star-map icons", "BM_LegacySystemTick", "BM_StarMapIcons", bench_support::kCpuTime, ""}});
}
