// The battle ships' period step, beside a reference:
// - 300 demo frigates with six devices each (two lasers, a swarm launcher,
//   a shield, an engine, a repair bay), damaged between the devices'
//   disable limits and with hulls past the warning thresholds: every
//   device's period tick (condition, hysteresis, switching off), every
//   hull's update and every warnings queue's tick;
// - a plain loop doing the same damage-ratio and hysteresis arithmetic over
//   as many floats (1,800 devices and 300 hulls).
// The demo universe and meshes come from the built game folder; the device
// is the null device. The ratio table closes the output.
#include <benchmark/benchmark.h>

#include "support/demoworld.h"
#include "support/ratios.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "gl/spacehost.h"
#include "platform/random.h"
#include "script/function.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

constexpr int kShips = 300;
constexpr int kDevicesPerShip = 6;
constexpr float kDt = 0.1f;

struct World : bench_support::DemoWorld {
    std::vector<TShip*> ships;
    bool ok = false;

    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        Rand15Seed(11);
        EnergySystemTable& es = universe->EnergySystem;
        es.DevDisableLimit = 0.6f;
        es.DevReactivateLimit = 0.3f;
        const int race = universe->PlayersRace;
        for (int i = 0; i < kShips; ++i) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(2)) return;
            u->SetName("Bench");
            u->SetParent(universe.get(), 0);
            u->SetRace(race);
            for (int type : {1, 1, 2, 3, 4, 5})
                if (!u->InstallDevice(type, 0)) return;
            // Hulls between the warning thresholds and the disabling limit.
            u->HPrecent = (0.3f + 0.5f * float(Rand15()) / 32768.0f) * u->Class->HPmax;
            auto* s = new TShip();
            s->Init(battle.get(), u, true);
            s->PrepareTree();
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) {
                d->DevType()->HPmax = 100;
                d->UDev->HPrecent = 20.0f + 60.0f * float(Rand15()) / 32768.0f;
                d->SetActive(true, false);
            }
            ships.push_back(s);
        }
        ok = true;
    }
};

World* gWorld = nullptr;
World* Get() {
    if (!gWorld) gWorld = new World();
    return gWorld;
}

void PeriodStep(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    w->battle->InPeriodStep = true;
    for (auto _ : state) {
        for (TShip* s : w->ships) {
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) d->Tick(kDt);
            s->UpdateHull();
            if (s->Warnings) s->Warnings->Tick(kDt);
        }
        benchmark::ClobberMemory();
    }
    w->battle->InPeriodStep = false;
    state.SetItemsProcessed(state.iterations() * kShips);
}

// The same arithmetic over plain floats: damage ratios of the devices and
// hulls and the condition hysteresis of the devices.
void PlainRatios(benchmark::State& state) {
    const int n = kShips * kDevicesPerShip;
    std::vector<float> hp(n), hpMax(n, 100.0f), damage(n), hull(kShips), hullMax(kShips, 2500.0f), hullDamage(kShips);
    std::vector<int> condition(n);
    Rand15Seed(11);
    for (float& h : hp) h = 20.0f + 60.0f * float(Rand15()) / 32768.0f;
    for (float& h : hull) h = (0.3f + 0.5f * float(Rand15()) / 32768.0f) * 2500.0f;
    const float disable = 0.6f, reactivate = 0.3f;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const float r = hpMax[i] > 0 ? hp[i] / hpMax[i] : 0.0f;
            damage[i] = r;
            const int c = condition[i];
            condition[i] = r == 1.0f ? 2 : r < reactivate ? 0 : (c == 0 && r >= disable) ? 1 : c;
        }
        for (int i = 0; i < kShips; ++i) hullDamage[i] = hullMax[i] > 0 ? hull[i] / hullMax[i] : 0.0f;
        benchmark::DoNotOptimize(damage.data());
        benchmark::DoNotOptimize(condition.data());
        benchmark::DoNotOptimize(hullDamage.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShips);
}

}  // namespace

BENCHMARK(PeriodStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainRatios)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Battle ships' period step",
        {{"period step of 300 ships x 6 devices / plain damage-ratio loop", "PeriodStep", "PlainRatios",
          bench_support::kCpuTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
