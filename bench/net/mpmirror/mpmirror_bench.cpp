// A multiplayer client's battle following the host's, beside a reference:
// - the records of one second of a host battle with 100 demo ships (their
//   announcements and full states, then 60 frames of 1/60 s with every
//   ship moving) applied by TMirror to a fresh client scene;
// - the same records only parsed (TMirror::Parse: size, texts, table ids).
// - the records of the 60 frames alone applied to a client scene that has
//   the ships already, beside parsing those.
// The number of records and bytes is reported; a ship's records written
// while it was made, before its announcement, are not applied (counter
// "applied"). The demo universe and meshes come from the built game
// folder (bench_support::DemoWorld); the device is a small GL space. The ratio table closes the
// output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "script/vars.h"
#include "support/demoworld.h"
#include "support/ratios.h"
#include "tactics/scene/tmirror.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

constexpr int kShips = 100;
constexpr float kFrame = 1.0f / 60;

// A session end that keeps what the battle records (host) or sends nothing
// (client).
struct Link : TNetLink {
    bool host = true;
    std::vector<std::vector<uint8_t>> records;
    bool HostSession() const override { return host; }
    bool InSession() const override { return true; }
    bool IsClient() const override { return !host; }
    void Append(const uint8_t* d, size_t n) override { records.emplace_back(d, d + n); }
    void Send(const uint8_t*, size_t) override {}
};

struct World : bench_support::DemoWorld {
    ULocation* location = nullptr;
    Link link;
    size_t bytes = 0;
    size_t framesFrom = 0;  // the first record of the frames

    bool Init() {
        if (!Open(QUARN_GAME_DIR)) return false;
        universe->EnergySystem.Period = 0.04f;
        DropRaceAIs();
        location = AddBenchLocation();
        return Record();
    }
    // The host's battle: 100 ships enter and move for a second.
    bool Record() {
        link.host = true;
        SetTNetLink(&link);
        auto host = NewScene();
        if (!host) return false;
        for (int i = 0; i < kShips; ++i) {
            TShip* s = host->Ship_Create(1 + i % 2, 0, 1 + i % 2, "Bench", 0);
            if (!s) return false;
            s->DelUShip = 1;
            for (int type : {1, 2}) s->InstallDevice(type, 0);
            s->PutAt(Vector3(float(i % 10) * 600, 0, float(i / 10) * 600), {0, 0, 0});
            s->PlayerIndex = i % 12;
            s->SendCreate();
            s->MvPos.MoveTo(3.0f, Vector3(float(i % 10) * 600 + 500, 100, float(i / 10) * 600), {});
        }
        framesFrom = link.records.size();
        for (int f = 0; f < 60; ++f) host->Process(kFrame);
        SetTNetLink(nullptr);  // the host's battle ends unrecorded
        host.reset();
        Vars::ClearMPIDs();
        for (const auto& r : link.records) bytes += r.size();
        return !link.records.empty();
    }
    std::unique_ptr<TScene> NewScene() {
        auto s = std::make_unique<TScene>();
        s->DS = ds.get();
        if (!s->Init(nullptr, 0, {location})) return nullptr;
        return s;
    }
};

World* gWorld = nullptr;

void BM_ApplyRecords(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no recorded battle");
        return;
    }
    Link client;
    client.host = false;
    size_t applied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SetTNetLink(&client);
        auto scene = gWorld->NewScene();
        TMirror mirror(scene.get());
        state.ResumeTiming();
        for (const auto& r : gWorld->link.records)
            applied += mirror.Apply(r.data(), r.size()) == TMirror::Result::Applied ? 1 : 0;
        state.PauseTiming();
        scene.reset();
        Vars::ClearMPIDs();
        SetTNetLink(nullptr);
        state.ResumeTiming();
    }
    state.counters["records"] = double(gWorld->link.records.size());
    state.counters["applied"] = double(applied) / double(state.iterations());
    state.SetBytesProcessed(int64_t(gWorld->bytes) * int64_t(state.iterations()));
}
BENCHMARK(BM_ApplyRecords)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ParseRecords(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no recorded battle");
        return;
    }
    size_t parsed = 0;
    for (auto _ : state)
        for (const auto& r : gWorld->link.records) parsed += TMirror::Parse(r.data(), r.size()) ? 1 : 0;
    benchmark::DoNotOptimize(parsed);
    state.counters["records"] = double(gWorld->link.records.size());
    state.SetBytesProcessed(int64_t(gWorld->bytes) * int64_t(state.iterations()));
}
BENCHMARK(BM_ParseRecords)->Unit(benchmark::kMillisecond);

// The frames' records on a client that has every ship: the scene is made
// and the announcements applied once.
struct FrameClient {
    Link link;
    std::unique_ptr<TScene> scene;
    std::unique_ptr<TMirror> mirror;
    bool ok = false;
    explicit FrameClient(World* w) {
        link.host = false;
        SetTNetLink(&link);
        scene = w->NewScene();
        if (!scene) return;
        mirror = std::make_unique<TMirror>(scene.get());
        for (size_t i = 0; i < w->framesFrom; ++i)
            mirror->Apply(w->link.records[i].data(), w->link.records[i].size());
        ok = true;
    }
    ~FrameClient() {
        mirror.reset();
        scene.reset();
        Vars::ClearMPIDs();
        SetTNetLink(nullptr);
    }
};

void BM_ApplyFrameRecords(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no recorded battle");
        return;
    }
    FrameClient c(gWorld);
    if (!c.ok) {
        state.SkipWithError("no client scene");
        return;
    }
    const auto& rec = gWorld->link.records;
    size_t applied = 0;
    for (auto _ : state)
        for (size_t i = gWorld->framesFrom; i < rec.size(); ++i)
            applied += c.mirror->Apply(rec[i].data(), rec[i].size()) == TMirror::Result::Applied ? 1 : 0;
    state.counters["records"] = double(rec.size() - gWorld->framesFrom);
    state.counters["applied"] = double(applied) / double(state.iterations());
}
BENCHMARK(BM_ApplyFrameRecords)->Unit(benchmark::kMicrosecond);

void BM_ParseFrameRecords(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no recorded battle");
        return;
    }
    const auto& rec = gWorld->link.records;
    size_t parsed = 0;
    for (auto _ : state)
        for (size_t i = gWorld->framesFrom; i < rec.size(); ++i)
            parsed += TMirror::Parse(rec[i].data(), rec[i].size());
    benchmark::DoNotOptimize(parsed);
    state.counters["records"] = double(rec.size() - gWorld->framesFrom);
}
BENCHMARK(BM_ParseFrameRecords)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    LogEnable(false);
    World world;
    if (world.Init())
        gWorld = &world;
    else
        std::fprintf(stderr, "the host battle could not be recorded from %s\n", QUARN_GAME_DIR);
    if (gWorld)
        std::printf("one second of a %d-ship host battle: %zu records, %zu bytes\n", kShips,
                    world.link.records.size(), world.bytes);
    return bench_support::RunWithRatios(
        argc, argv, "Client battle following the host's records",
        {{"apply / parse (one second of 100 ships)", "BM_ApplyRecords/iterations:10", "BM_ParseRecords",
          bench_support::kCpuTime, ""},
         {"apply / parse (the 60 frames' records, ships made)", "BM_ApplyFrameRecords",
          "BM_ParseFrameRecords", bench_support::kCpuTime, ""}});
}
