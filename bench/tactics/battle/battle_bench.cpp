// TScene::Process of a battle with 200 demo ships, one frame of 1/60 s
// (fixed steps of the energy period), beside the reference a plain scene
// would cost: SScene::Update of 200 mesh entities with the same meshes.
// The program prints the ratio battle / plain scene and the allocations
// one battle step makes, counted through this program's operator new
// (target: none once the battle runs).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "basic/files/vdisk.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "engine/scene/scene.h"
#include "engine/scene/smesh.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "script/catalogue.h"
#include "script/function.h"
#include "script/vars.h"
#include "support/ratios.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

// Every allocation of the program passes through the counting operator new.
#include "support/countingnew.h"

namespace {

constexpr int kShips = 200;
constexpr float kFrame = 1.0f / 60;

struct World {
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<CVDisk> disk;
    VarTree* global = nullptr;
    std::unique_ptr<UUniverse> universe;
    std::unique_ptr<TScene> battle;
    std::unique_ptr<SScene> plain;
    std::vector<DMesh*> meshes;

    bool Init() {
        ds = quarn::test::StartGlSpace(64, 64, ctx);
        if (!ds) return false;
        disk = std::make_unique<CVDisk>();
        disk->Init();
        disk->SetFolder(QUARN_GAME_DIR);
        VDisk = disk.get();
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\;textures\\meshes\\");
        std::snprintf(ds->MeshPath, sizeof ds->MeshPath, "meshes\\");
        RegisterCatalogue();  // the demo story's rules call game built-ins
        global = new VarTree(Vars::GlobalPoolTag{});
        global->PushPool('U');
        universe = std::make_unique<UUniverse>();
        if (!universe->Load()) return false;
        universe->EnergySystem.Period = 0.04f;
        auto* location = new ULocation;
        location->Init();
        location->SetName("Bench");
        location->SetParent(universe.get(), 0);
        // The demo's ship classes with a mesh, in turn, on a grid.
        std::vector<int> classes;
        for (int c = 1; c < kShipClassCount; ++c)
            if (universe->ShipClasses[c].Mesh[0] && universe->ShipClasses[c].Behaviour != 3) classes.push_back(c);
        if (classes.empty()) return false;
        for (int i = 0; i < kShips; ++i) {
            auto* s = new UShip;
            s->Init();
            s->SetClass(classes[size_t(i) % classes.size()]);
            s->SetParent(location, 0);
            s->SetRace(1 + i % 2);
            s->Position = Vector3(float(i % 20) * 600 - 6000, 0, float(i / 20) * 600);
        }
        // No race AIs: a battle holds at most 29 AI units, and the AI's
        // cycle has a benchmark of its own.
        for (URace& race : universe->Races) {
            delete race.AI;
            race.AI = nullptr;
        }
        battle = std::make_unique<TScene>();
        battle->DS = ds.get();
        if (!battle->Init(nullptr, 0, {location})) return false;
        battle->Process(0);
        // The reference: the same meshes as plain entities.
        plain = std::make_unique<SScene>();
        plain->Init(nullptr, ds.get(), false);
        int i = 0;
        for (TShip* t = battle->Ships.First; t; t = t->Next, ++i) {
            if (!t->Mesh) continue;
            auto* e = new SMesh();
            e->Init(plain.get(), t->Mesh, nullptr, ENT_MESH);
            e->Local = TranslationMatrix(float(i % 20) * 600 - 6000, 0, float(i / 20) * 600);
        }
        return plain->Prepare();
    }
};

World* gWorld = nullptr;

void BM_BattleProcess(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no battle");
        return;
    }
    uint64_t steps = 0, allocations = 0;
    for (auto _ : state) {
        const uint64_t before = bench_support::CountedAllocations();
        gWorld->battle->Process(kFrame);
        allocations += bench_support::CountedAllocations() - before;
        steps += gWorld->battle->LastSteps.size();
    }
    state.counters["steps_per_frame"] = double(steps) / double(state.iterations());
    state.counters["allocations_per_step"] = steps ? double(allocations) / double(steps) : 0.0;
}
BENCHMARK(BM_BattleProcess)->Unit(benchmark::kMicrosecond);

void BM_PlainSceneUpdate(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no battle");
        return;
    }
    for (auto _ : state) gWorld->plain->Update(kFrame);
}
BENCHMARK(BM_PlainSceneUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    World world;
    if (world.Init()) gWorld = &world;
    else std::fprintf(stderr, "the battle could not be built from %s\n", QUARN_GAME_DIR);
    // Warm up: the first frames fill the pools and one-time logs.
    if (gWorld)
        for (int i = 0; i < 30; ++i) gWorld->battle->Process(kFrame);
    return bench_support::RunWithRatios(
        argc, argv, "Battle step of 200 ships",
        {{"Process / plain SScene::Update (200 entities)", "BM_BattleProcess", "BM_PlainSceneUpdate",
          bench_support::kCpuTime, "<= 80"}});
}
