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

#include "../support/ratios.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "gl/spacehost.h"
#include "platform/random.h"
#include "script/function.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

// Every allocation of the program passes here and is counted.
namespace {
std::atomic<uint64_t> gAllocations{0};
}  // namespace

void* operator new(size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++gAllocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kShips = 300;
constexpr float kArea = 2000.0f;

float Rand01() { return float(Rand15()) / 32768.0f; }

struct World {
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<CVDisk> disk;
    std::unique_ptr<DSpace> ds;
    VarTree* global = nullptr;
    std::unique_ptr<UUniverse> universe;
    std::unique_ptr<TBattle> battle;
    std::vector<TShip*> ships;
    std::vector<Vector3> positions;
    bool ok = false;

    World() {
        RegisterCoreBuiltins();
        ClearConstants();
        global = new VarTree(Vars::GlobalPoolTag{});
        global->PushPool('U');
        disk = std::make_unique<CVDisk>();
        disk->Init();
        disk->SetFolder(QUARN_GAME_DIR);
        VDisk = disk.get();
        DSpaceHost host;
        quarn::test::MakeSpaceHost(false, 64, 64, ctx, host);
        ds = std::make_unique<DSpace>();
        if (!ds->Init(host, 0, 64, 64, DM_WINDOW, false, DSpaceSettings())) return;
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\;textures\\meshes\\");
        std::snprintf(ds->MeshPath, sizeof ds->MeshPath, "meshes\\");
        universe = std::make_unique<UUniverse>();
        if (!universe->Load()) return;
        Rand15Seed(3);
        battle = std::make_unique<TBattle>();
        battle->Init(nullptr, ds.get(), true);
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
    ~World() {
        battle.reset();
        universe.reset();
        delete global;
        ClearPoolStacks();
        ClearConstants();
        ds.reset();
        VDisk = nullptr;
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
        const uint64_t before = gAllocations.load();
        for (TShip* s : w->ships) s->UpdateMotion();
        allocations += gAllocations.load() - before;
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
