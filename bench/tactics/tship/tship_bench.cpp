// The battle ships' period step, beside a reference:
// - 300 demo frigates with six devices each (two lasers, a swarm launcher,
//   a shield, an engine, a repair bay), damaged between the devices'
//   disable limits and with hulls past the warning thresholds: every
//   device's period tick (condition, hysteresis, switching off), every
//   hull's update and every warnings queue's tick;
// - a plain loop doing the same damage-ratio and hysteresis arithmetic over
//   as many floats (1,800 devices and 300 hulls);
// - 100 demo frigates in a battle scene, merged in pairs and each merged
//   ship split in two again (the new ships built from their classes, the
//   old ones deleted at the end of the step), beside the same 100 ships
//   copying one another's state (what a split or merge does for each new
//   ship besides building it);
// - the same split and merge of 100 ships in a battle of 400 ships beside
//   one of 200: what the battle's other ships add to each split or merge
//   (the aim is little: finding what names a going ship or device costs
//   about what names it, not the size of the battle).
// The period step counts the heap allocations it makes (the aim is none).
//
// The period step takes some 30 times the plain loop (116 us against 3.8 us
// of CPU): about 55 ns a device. Its profile has the devices' tick at 45%,
// and 85% of that on its first two loads, the device's ship and the ship's
// active flag: 1,800 devices, each its own heap object, and 300 ships of
// some 40 KB each are walked in the ships' order, a cache miss or two for
// every device. Next come the devices' condition (11%), the hull warnings
// raised and found in each ship's queue (16%) and the device meshes'
// animation rate (8%). The plain loop is the reference for the arithmetic
// of the step, the same damage ratios and hysteresis over packed floats;
// the distance between the two is mostly where the game keeps its devices
// and ships, not work the step does twice.
// The demo universe and meshes come from the built game folder; the device
// is the null device. The ratio table closes the output.
#include <benchmark/benchmark.h>

#include "support/countingnew.h"
#include "support/demoworld.h"
#include "support/ratios.h"

#include <algorithm>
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
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"
#include "universe/ulocation.h"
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

// One demo universe at a time (the scene world below has the other): its
// captains hold program-wide ids.
struct SceneWorld;
World* gWorld = nullptr;
SceneWorld* gScene = nullptr;
void DropScene();
World* Get() {
    if (!gWorld) {
        DropScene();
        gWorld = new World();
    }
    return gWorld;
}

// The split and merge world: a battle scene of its own, whose first 100
// frigates are split and merged.
constexpr int kSplitShips = 100;
struct SceneWorld : bench_support::DemoWorld {
    std::unique_ptr<TScene> scene;
    std::vector<TShip*> ships;
    int battleShips = 0;
    bool ok = false;

    explicit SceneWorld(int total) : battleShips(total) {
        if (!Open(QUARN_GAME_DIR)) return;
        Rand15Seed(13);
        universe->EnergySystem.Period = 0.04f;
        auto* location = new ULocation;
        location->Init();
        location->SetName("Bench");
        location->SetParent(universe.get(), 0);
        for (int i = 0; i < total; ++i) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(2)) return;
            u->SetName("Bench");
            u->SetParent(location, 0);
            u->SetRace(1 + i % 2);
            u->AddClassDefDevices();
            u->Position = Vector3(float(i % 10) * 400, 0, float(i / 10) * 400);
        }
        scene = std::make_unique<TScene>();
        scene->DS = ds.get();
        if (!scene->Init(nullptr, 0, {location})) return;
        for (TShip* s = scene->Ships.First; s && int(ships.size()) < kSplitShips; s = s->Next) ships.push_back(s);
        ok = int(ships.size()) == kSplitShips && scene->Ships.Count == total;
    }
    ~SceneWorld() override { scene.reset(); }
};

void DropScene() {
    delete gScene;
    gScene = nullptr;
}
SceneWorld* GetScene(int battleShips = kSplitShips) {
    if (!gScene || gScene->battleShips != battleShips) {
        delete gWorld;
        gWorld = nullptr;
        DropScene();
        gScene = new SceneWorld(battleShips);
    }
    return gScene;
}

void PeriodStep(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    w->battle->InPeriodStep = true;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = bench_support::CountedAllocations();
        for (TShip* s : w->ships) {
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) d->Tick(kDt);
            s->UpdateHull();
            if (s->Warnings) s->Warnings->Tick(kDt);
        }
        allocations += bench_support::CountedAllocations() - before;
        benchmark::ClobberMemory();
    }
    w->battle->InPeriodStep = false;
    state.SetItemsProcessed(state.iterations() * kShips);
    state.counters["allocs_per_step"] = double(allocations) / double(std::max<int64_t>(1, state.iterations()));
}

// Pairs merged into one ship and each merged ship split in two again: 150
// ships built from their classes and 150 deleted at the end of the step.
// The replaced campaign ships go with their battle ships.
void SplitAndMerge(benchmark::State& state) {
    SceneWorld* w = GetScene(state.range(0));
    if (!w->ok) {
        state.SkipWithError("the demo battle could not be built");
        return;
    }
    std::vector<TShip*> next;
    next.reserve(kSplitShips);
    std::vector<TShip*> parts;
    for (auto _ : state) {
        next.clear();
        for (int i = 0; i + 1 < kSplitShips; i += 2) {
            TShip* a = w->ships[size_t(i)];
            TShip* b = w->ships[size_t(i + 1)];
            a->DelUShip = b->DelUShip = 1;
            TShip* merged = w->scene->Ship_Merge({a, b}, 2);
            merged->DelUShip = 1;
            w->scene->Ship_Split(merged, 2, 2, &parts);
            next.insert(next.end(), parts.begin(), parts.end());
        }
        w->scene->RunDeferredDeletes();
        w->ships.swap(next);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSplitShips);
}

// Every ship of the same battle takes over the state of the next one.
void CopyState(benchmark::State& state) {
    SceneWorld* w = GetScene();
    if (!w->ok) {
        state.SkipWithError("the demo battle could not be built");
        return;
    }
    const Vector3 none{0, 0, 0};
    for (auto _ : state) {
        for (int i = 0; i < kSplitShips; ++i)
            w->ships[size_t(i)]->CopyStateFrom(w->ships[size_t((i + 1) % kSplitShips)], none);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSplitShips);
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
BENCHMARK(SplitAndMerge)->Arg(kSplitShips)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyState)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Battle ships' period step",
        {{"period step of 300 ships x 6 devices / plain damage-ratio loop", "PeriodStep", "PlainRatios",
          bench_support::kCpuTime, ""},
         {"split and merge of 100 ships / copying their state", "SplitAndMerge/100", "CopyState",
          bench_support::kCpuTime, ""},
         {"split and merge of 100 ships: 400-ship / 200-ship battle", "SplitAndMerge/400", "SplitAndMerge/200",
          bench_support::kCpuTime, "<= 1.5"}});
    delete gScene;
    gScene = nullptr;
    delete gWorld;
    gWorld = nullptr;
    return code;
}
