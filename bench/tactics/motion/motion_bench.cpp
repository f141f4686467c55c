// The battle ships' motion step, beside a reference:
// - 300 demo frigates of two races crowded into one area 2,000 units wide,
//   each closing on a ship of the other race: every ship's UpdateMotion
//   (speed, avoidance of every other ship up to the cap of 100 influences,
//   closing influences, the steering field's step, following, heading and
//   sway);
// - a plain loop over the same ships' positions computing every pairwise
//   distance (the least any avoidance pass has to do).
// Every allocation of the program is counted through this program's
// operator new; the motion step reports its allocations per tick (the
// target is 0). The ratio table closes the output.
#include <benchmark/benchmark.h>

#include "support/ratios.h"

#include <cmath>
#include <vector>

#include "support/countingnew.h"
#include "support/demoworld.h"
#include "basic/core/error.h"
#include "platform/random.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace {

constexpr int kShips = 300;
constexpr float kArea = 2000.0f;

float Rand01() { return float(Rand15()) / 32768.0f; }

struct World : bench_support::DemoWorld {
    std::vector<TShip*> ships;
    std::vector<Vector3> positions;
    bool ok = false;

    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        Rand15Seed(3);
        for (int i = 0; i < kShips; ++i) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(2)) return;
            u->SetName("Bench");
            u->SetParent(universe.get(), 0);
            u->SetRace(i % 2);
            if (!u->InstallDevice(4, 0)) return;
            u->Position = MakeVector((Rand01() - 0.5f) * kArea, (Rand01() - 0.5f) * kArea, (Rand01() - 0.5f) * kArea);
            auto* s = new TShip();
            s->Init(battle.get(), u, true);
            s->PrepareTree();
            s->SetTransform(u->Position, {});
            s->SEntity::Update(0);
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) d->Enabled = 1;
            s->ActivateBestEngine();
            ships.push_back(s);
            positions.push_back(u->Position);
        }
        for (int i = 0; i < kShips; ++i) ships[size_t(i)]->CloseShip(ships[size_t((i + 1) % kShips)], 2, false);
        ok = true;
    }
};

World* gWorld = nullptr;
World* Get() {
    if (!gWorld) gWorld = new World();
    return gWorld;
}

void MotionStep(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    // One tick before measuring: first-use growth is not per tick.
    for (TShip* s : w->ships) s->UpdateMotion();
    uint64_t ticks = 0, allocations = 0, influences = 0;
    for (auto _ : state) {
        const uint64_t before = bench_support::CountedAllocations();
        for (TShip* s : w->ships) s->UpdateMotion();
        allocations += bench_support::CountedAllocations() - before;
        ++ticks;
        benchmark::ClobberMemory();
    }
    for (TShip* s : w->ships) influences += uint64_t(s->AttPos.Count);
    state.counters["allocations_per_tick"] = ticks ? double(allocations) / double(ticks) : 0.0;
    state.counters["influences_per_ship"] = double(influences) / double(kShips);
    state.SetItemsProcessed(state.iterations() * kShips);
}

// Every pairwise distance of the same positions.
void PlainPairDistances(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    const std::vector<Vector3>& p = w->positions;
    std::vector<float> nearest(p.size());
    for (auto _ : state) {
        for (size_t i = 0; i < p.size(); ++i) {
            float best = 3.4e38f;
            for (size_t j = 0; j < p.size(); ++j) {
                if (i == j) continue;
                const float dx = p[i].x - p[j].x, dy = p[i].y - p[j].y, dz = p[i].z - p[j].z;
                const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (d < best) best = d;
            }
            nearest[i] = best;
        }
        benchmark::DoNotOptimize(nearest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShips);
}

}  // namespace

BENCHMARK(MotionStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainPairDistances)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Battle ships' motion step",
        {{"motion step of 300 ships in one area / plain pairwise-distance loop", "MotionStep",
          "PlainPairDistances", bench_support::kCpuTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
