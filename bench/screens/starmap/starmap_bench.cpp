// One star-map icon update with 100 icons (creation check, removal check,
// layout from the marker projection, the search for each child's parent
// icon, badges) against a plain loop that projects the same 100 markers and
// places a rectangle for each. The ratio is what the icon bookkeeping costs
// on top of the projection every frame needs anyway.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/ratios.h"
#include "support/starmapworld.h"

#include "screens/starmap/starmaplogic.h"

namespace {

using bench_support::StarMapWorld;

struct Scene {
    StarMapWorld world;

    bool Start() {
        if (!world.Open()) return false;
        auto* sun = StarMapWorld::Add<UCelestial>(world.system, "Star");
        sun->Type = kSun;
        world.Place(sun, 512, 384);
        // 33 planets, each with a station on it (merged, badge), a fleet
        // beside it and, for every third, a moon on it: 100 locations with
        // the sun.
        for (int p = 0; p < 33 && world.placed.size() < 100; ++p) {
            auto* planet = StarMapWorld::Add<UCelestial>(sun, "P" + std::to_string(p));
            planet->Type = kPlanet;
            const float x = 40 + float(p % 11) * 90, y = 100 + float(p / 11) * 200;
            world.Place(planet, x, y);
            auto* station = StarMapWorld::Add<UStation>(planet, "S" + std::to_string(p));
            station->SetRace(p % 4);
            station->SetDetectionLevel(4);
            world.Place(station, x + 3, y + 2);
            if (world.placed.size() < 100) {
                auto* fleet = StarMapWorld::Add<UFleet>(sun, "F" + std::to_string(p));
                fleet->SetRace(2);
                fleet->SetDetectionLevel(4);
                world.Place(fleet, x + 40, y + 60);
            }
        }
        world.ShowStarMap();
        return world.screen->IconCount() == 100;
    }
};

void BM_StarMapUpdateIcons(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    for (auto _ : state) s.world.screen->UpdateIcons();
}
BENCHMARK(BM_StarMapUpdateIcons)->Unit(benchmark::kMicrosecond);

void BM_ProjectMarkers(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    std::vector<guiRect> rects(s.world.placed.size());
    for (auto _ : state) {
        for (size_t i = 0; i < s.world.placed.size(); ++i) {
            ULocation* l = s.world.placed[i];
            const GSSMMarker m = GSStarMap::ReadMarker(l);
            const uint32_t c = starmap::LocationColorFor(l->race != nullptr, l->KindIndex(), 3);
            rects[i] = guiRect{m.X - 16, m.Y - 16, m.X + 16 + float(c & 1), m.Y + 16};
        }
        benchmark::DoNotOptimize(rects.data());
    }
}
BENCHMARK(BM_ProjectMarkers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "A star-map icon update of 100 icons against projecting the same 100 markers",
        {{"icon update / projection", "BM_StarMapUpdateIcons", "BM_ProjectMarkers", bench_support::kCpuTime, ""}});
}
