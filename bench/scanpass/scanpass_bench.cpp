// The battle's scan pass, beside a reference:
// - 300 demo corvettes of 10 races (30 each) on a grid 400 units apart,
//   every one an observer and a target: each pass computes every ship's
//   sensor values, lets every observer (strongest first) try every ship of
//   the other races (detection, identification, device scanning) and ends
//   with every ship's per-race decision;
// - a plain loop measuring the distance of every pair of the same ships.
// The demo universe and meshes come from the built game folder; the device
// is the null device. The ratio table closes the output. Further battle
// step benchmarks may join this program beside the pass.
#include <benchmark/benchmark.h>

#include "../support/demoworld.h"
#include "../support/pairdistances.h"
#include "../support/ratios.h"

#include <cmath>
#include <vector>

#include "basic/core/error.h"
#include "platform/random.h"
#include "tactics/sensors/tsensors.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

constexpr int kShips = 300;
constexpr int kRaces = 10;

// Every race of the pass has a race AI (the decision skips races without).
class ScanBattle : public TBattle {
public:
    bool HasAIRace(int race) const override { return race >= 0 && race < kRaces; }
};

struct World : bench_support::DemoWorld {
    std::vector<TShip*> ships;
    bool ok = false;

    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        battle = std::make_unique<ScanBattle>();
        battle->Init(nullptr, ds.get(), true);
        Rand15Seed(7);
        ScanningTable& sc = universe->Scanning;
        sc.DetectRange = 6000;  // some near, some far
        sc.ScanRange = 3000;
        for (int r = 0; r < kRaces; ++r) universe->Races[r].ID = r;
        for (int i = 0; i < kShips; ++i) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(1)) return;
            u->SetName("Bench");
            u->SetParent(universe.get(), 0);
            u->SetRace(i % kRaces);
            for (int type : {1, 3, 4})
                if (!u->InstallDevice(type, 0)) return;
            auto* s = new TShip();
            if (!s->Init(battle.get(), u, true)) return;
            const Vector3 p{float(i % 20) * 400.0f, float(i / 20) * 400.0f, 0};
            s->SetTransform(p, {0, 0, 0});
            s->World = s->Local;
            s->WorldPos = p;
            ships.push_back(s);
        }
        ok = true;
        for (TShip* s : ships) ok = ok && s->GetRaceIndex() >= 0 && s->GetRaceIndex() < kRaces;
    }
};

World* gWorld = nullptr;
World* Get() {
    if (!gWorld) gWorld = new World();
    return gWorld;
}

void ScanPassOf300(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    for (auto _ : state) {
        RunScanPass(w->battle.get());
        benchmark::ClobberMemory();
    }
    int detected = 0;
    for (TShip* s : w->ships)
        for (int r = 0; r < kRaces; ++r) detected += s->Detected[r];
    state.counters["detections"] = double(detected);
    state.SetItemsProcessed(state.iterations() * kShips);
}

// The reference: the distance of every pair of the same ships.
void PairDistances(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    bench_support::RunPairDistances(state, w->ships);
}

}  // namespace

BENCHMARK(ScanPassOf300)->Unit(benchmark::kMicrosecond);
BENCHMARK(PairDistances)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Scan pass",
        {{"scan pass of 300 ships of 10 races / pairwise distances of 300 ships", "ScanPassOf300", "PairDistances",
          bench_support::kCpuTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
