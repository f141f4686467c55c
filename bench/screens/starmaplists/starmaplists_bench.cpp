// The star map's objects list runs its build every frame: it walks the
// system view's markers for objects that newly qualify, then sorts the rows
// with the toolkit's exchange sort (the Astro view's comparison climbs the
// tree). Measured on a system of 300 markers in both views, beside a
// stable sort of the same rows by the same comparison: the ratio is what
// the per-frame scan and the exchange sort cost over a plain sort.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "support/starmapworld.h"

#include "screens/starmap/panels/smobjects.h"

namespace {

using bench_support::StarMapWorld;

struct Scene {
    StarMapWorld world;

    // A known location all markers stand on.
    template <class T>
    T* Add(UEntity* parent, const std::string& name) {
        T* e = StarMapWorld::Add<T>(parent, name);
        world.Place(e, 300, 300);
        return e;
    }
    bool Start(bool tactical) {
        if (!world.Open()) return false;
        auto* sun = Add<UCelestial>(world.system, "Star");
        sun->Type = kSun;
        // 300 markers: the sun, 60 planets with a moon each, a station on
        // every planet and 119 fleets of the four races.
        for (int p = 0; p < 60; ++p) {
            auto* planet = Add<UCelestial>(sun, "P" + std::to_string(p));
            planet->Type = kPlanet;
            Add<UCelestial>(planet, "M" + std::to_string(p))->Type = kMoon;
            auto* station = Add<UStation>(planet, "S" + std::to_string(p));
            station->SetRace(p % 4);
            station->SetDetectionLevel(4);
        }
        for (int f = 0; f < 119; ++f) {
            auto* fleet = Add<UFleet>(sun, "F" + std::to_string(f));
            fleet->SetRace(f % 4);
            fleet->SetDetectionLevel(4);
        }
        world.ShowStarMap();
        GSStarMap* screen = world.screen.get();
        screen->TacticalView = tactical ? 1 : 0;
        screen->EnemyPanel()->RebuildList();
        return world.view.Markers().size() == 300 && screen->EnemyPanel()->List()->ItemCount() > 100;
    }
};

// One frame's build of the list (arg: 1 Tactical, 0 Astro).
void BM_ObjectsListBuild(benchmark::State& state) {
    Scene s;
    if (!s.Start(state.range(0) != 0)) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    GSSM_EnemyList* list = s.world.screen->EnemyPanel()->List();
    for (auto _ : state) list->Build();
    state.counters["rows"] = double(list->ItemCount());
}
BENCHMARK(BM_ObjectsListBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The reference: the same rows, in the same order, stable-sorted by the
// same comparison.
void BM_StableSortRows(benchmark::State& state) {
    Scene s;
    if (!s.Start(state.range(0) != 0)) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    GSSM_EnemyList* list = s.world.screen->EnemyPanel()->List();
    std::vector<guiListItem*> rows;
    for (int i = 0; i < list->ItemCount(); ++i) rows.push_back(list->Item(i));
    GSSM_EnemyList::AstroSortFlag = state.range(0) == 0;
    for (auto _ : state) {
        std::vector<guiListItem*> copy = rows;
        std::stable_sort(copy.begin(), copy.end(),
                         [](guiListItem* a, guiListItem* b) { return GSSM_EnemyList::CompareItems(a, b) < 0; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StableSortRows)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "The objects list's per-frame build of 300 markers against a stable sort of its rows",
        {{"Tactical build / stable sort", "BM_ObjectsListBuild/1", "BM_StableSortRows/1", bench_support::kCpuTime, ""},
         {"Astro build / stable sort", "BM_ObjectsListBuild/0", "BM_StableSortRows/0", bench_support::kCpuTime, ""}});
}
