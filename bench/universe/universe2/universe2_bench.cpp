// The save body of a mid-campaign universe (the demo campaign with twenty
// more systems of bodies, stations, ships with devices and captains, and an
// active mission): written to memory-backed files and read back; the
// reference is writing and reading the same bytes with the plain file layer
// (the closing ratio line: body time / plain time). The per-tick tree update
// moves every body on its orbit; its reference is one pass over the same
// entities.
//
// Most of the body's 827 KB are the ships' nearly 4,000 devices, which take
// some 40% of the writing and of the reading each (eleven formatted lines a
// device; on reading, its block found, made, read and checked against the
// ship's slots). On a quiet machine the ratio is about 2.8; with the machine
// loaded the body's CPU time grows by two thirds or more while the plain
// copy's grows by a fifth, since the body's time is largely in walking and
// allocating thousands of small objects, which other work on the machine's
// shared caches slows far more than a copy of bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "support/ratios.h"
#include "basic/files/consts.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/catalogue.h"
#include "script/function.h"
#include "universe/umission.h"
#include "universe/usave.h"
#include "universe/uship.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace fs = std::filesystem;

namespace {

struct World {
    CVDisk disk;
    VarTree* global = nullptr;
    UUniverse* universe = nullptr;
    fs::path tmp;
    World() {
        // A folder of this run's own: two runs side by side (a loaded
        // machine's usual case) would otherwise write and read the same
        // files at once, and one run's body could be read half written by
        // the other.
        tmp = fs::temp_directory_path() / ("quarn_bench_universe2_" + std::to_string(getpid()));
        fs::create_directories(tmp);
        disk.Init();
        disk.SetFolder((fs::path(QUARN_BENCH_SOURCE_DIR) / "data" / "game").string().c_str());
        VDisk = &disk;
        RegisterCatalogue();  // the demo story's rules call game built-ins
        global = new VarTree(Vars::GlobalPoolTag{});
        global->PushPool('U');
        universe = new UUniverse;
        if (!universe->Load()) std::abort();
        UEntity* earth = universe->FindByName("Earth");
        for (int s = 0; s < 20; ++s) {
            auto* sys = new USystem;
            sys->Init();
            sys->SetName(("Gen" + std::to_string(s)).c_str());
            auto* sun = new UCelestial;
            sun->Init();
            sun->Type = kSun;
            sun->Radius = 600000;
            sun->SetParent(sys, 0);
            for (int p = 0; p < 8; ++p) {
                auto* b = new UCelestial;
                b->Init();
                b->Type = kPlanet;
                b->Radius = 5000;
                b->Orbit.SemiMajorAxis = 0.5f + p;
                b->SetParent(sun, 0);
                auto* st = new UStation;
                st->Init();
                st->SetRace(1);
                st->SetName(("Station" + std::to_string(s * 8 + p)).c_str());
                st->SetParent(b, 0);
                for (int k = 0; k < 3; ++k) {
                    auto* ship = new UShip;
                    ship->Init();
                    ship->SetClass(2);
                    ship->SetName("Ship");
                    ship->SetParent(st, 0);
                    ship->AddClassDefDevices();
                }
            }
            NameBodies(sun);
        }
        if (!Missions[1]) Missions[1] = new UMission(1);
        if (!Missions[1]->Activate(earth)) std::abort();
        Missions[1]->Objectives = {{1, true, 0}, {2, false, 1}};
        universe->PrepareTree();
    }
    ~World() {
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }
};

World& TheWorld() {
    static World w;
    return w;
}

std::string WriteBody(const fs::path& path) {
    CVFile f;
    f.OpenOut(path.string().c_str(), nullptr, false, false);
    if (!WriteSaveBody(&f, nullptr)) std::abort();
    f.Close();
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void BM_SaveBodyWriteRead(benchmark::State& state) {
    World& w = TheWorld();
    fs::path path = w.tmp / "body.sav";
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = WriteBody(path);
        CVReader r(VDisk);
        r.OpenMemory("body.sav", text.data(), text.size());
        if (!LoadSaveBody(&r)) std::abort();
        bytes += text.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_SaveBodyWriteRead)->Unit(benchmark::kMillisecond);

// The two halves of the above, to see where the time goes.
void BM_SaveBodyWrite(benchmark::State& state) {
    World& w = TheWorld();
    fs::path path = w.tmp / "write.sav";
    for (auto _ : state) {
        CVFile f;
        f.OpenOut(path.string().c_str(), nullptr, false, false);
        if (!WriteSaveBody(&f, nullptr)) std::abort();
        f.Close();
    }
}
BENCHMARK(BM_SaveBodyWrite)->Unit(benchmark::kMillisecond);

void BM_SaveBodyRead(benchmark::State& state) {
    World& w = TheWorld();
    const std::string text = WriteBody(w.tmp / "read.sav");
    for (auto _ : state) {
        CVReader r(VDisk);
        r.OpenMemory("body.sav", text.data(), text.size());
        if (!LoadSaveBody(&r)) std::abort();
    }
}
BENCHMARK(BM_SaveBodyRead)->Unit(benchmark::kMillisecond);

void BM_PlainWriteReadReference(benchmark::State& state) {
    World& w = TheWorld();
    std::string text = WriteBody(w.tmp / "ref.sav");
    size_t bytes = 0;
    for (auto _ : state) {
        CVFile f;
        f.OpenOut((w.tmp / "plain.sav").string().c_str(), nullptr, false, false);
        f.Write(text.data(), static_cast<uint32_t>(text.size()));
        f.Close();
        std::ifstream in(w.tmp / "plain.sav", std::ios::binary);
        std::string back((std::istreambuf_iterator<char>(in)), {});
        benchmark::DoNotOptimize(back.data());
        bytes += back.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PlainWriteReadReference)->Unit(benchmark::kMillisecond);

void BM_UpdateTree(benchmark::State& state) {
    World& w = TheWorld();
    double t = 0;
    for (auto _ : state) {
        t += 0.1;
        w.universe->Cal.positionTime = t;
        w.universe->UpdateTree();
    }
}
BENCHMARK(BM_UpdateTree)->Unit(benchmark::kMicrosecond);

void BM_TreeWalkReference(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        int n = 0;
        w.universe->FindFirst([&n](UEntity*) { ++n; return false; }, true);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_TreeWalkReference)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    using bench_support::kCpuTime;
    return bench_support::RunWithRatios(
        argc, argv, "Ratios (CPU time per iteration)",
        {{"save body write + read / plain write + read", "BM_SaveBodyWriteRead", "BM_PlainWriteReadReference",
          kCpuTime, "<= 3"},
         {"tree update / tree walk", "BM_UpdateTree", "BM_TreeWalkReference", kCpuTime, "none set"}});
}
