// The battle's saved state, beside a reference:
// - the TSCENE block of a battle of 200 demo frigates (laser, swarm
//   launcher, shield, ion drive, reactor; a closing order each; the race
//   AIs of both sides with their 29 units) written to a file, and the file
//   read back into the same battle;
// - a plain write of the same number of bytes to a file and a plain read
//   of them back;
// - one engine movie frame of the 200 ships recorded, beside writing the
//   same bytes with fwrite.
// The size of the block is reported (bytes in all, per ship). The demo
// universe and meshes come from the built game folder; the device is the
// null device. The ratio table closes the output.
#include <benchmark/benchmark.h>

#include "support/demoworld.h"
#include "support/plainfile.h"
#include "support/ratios.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/uship.h"

namespace {

constexpr int kShips = 200;

struct World : bench_support::DemoWorld {
    std::unique_ptr<TScene> scene;
    std::string path;
    bool ok = false;

    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        auto* location = new ULocation;
        location->Init();
        location->SetName("Benchfield");
        location->SetParent(universe.get(), 0);
        for (int i = 0; i < kShips; ++i) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(2)) return;
            u->SetName("Bench");
            u->SetParent(location, 0);
            u->SetRace(1 + i % 2);
            u->Position = Vector3{float(i % 20) * 400.0f, 0, float(i / 20) * 400.0f};
            for (int type : {1, 2, 3, 4, 7})
                if (!u->InstallDevice(type, 0)) return;
        }
        // The battle is built without race AIs; then both sides get theirs,
        // which hold the first 29 ships as units (the others stay outside
        // the AI), so that the block carries their TAIRACE and TAIUNIT blocks.
        std::vector<RaceAIRecord*> records;
        for (URace& r : universe->Races) records.push_back(std::exchange(r.AI, nullptr));
        scene = std::make_unique<TScene>();
        scene->DS = ds.get();
        const bool built = scene->Init(nullptr, 0, {location});
        for (size_t i = 0; i < records.size(); ++i) universe->Races[i].AI = records[i];
        if (!built) return;
        const bool logging = LogEnabled();
        LogEnable(false);  // one line per ship left outside
        const bool withAI = scene->AddAIRace(1) && scene->AddAIRace(2);
        LogEnable(logging);
        if (!withAI) return;
        std::vector<TShip*> ships;
        for (TShip* s = scene->Ships.First; s; s = s->Next) ships.push_back(s);
        if (ships.size() != size_t(kShips)) return;
        for (size_t i = 0; i < ships.size(); ++i) ships[i]->CloseShip(ships[(i + 1) % ships.size()], 2, false);
        path = (std::filesystem::temp_directory_path() / ("quarn_battlesave_" + std::to_string(getpid()) + ".sav"))
                   .string();
        ok = true;
    }
    ~World() override {
        scene.reset();
        std::remove(path.c_str());
    }
};

World* gWorld = nullptr;
World* Get() {
    if (!gWorld) gWorld = new World();
    return gWorld;
}

uint32_t WriteScene(World* w) {
    CVFile f;
    if (!f.OpenOut(w->path.c_str(), nullptr, false, false)) return 0;
    if (!w->scene->WriteState(&f, "")) return 0;
    const uint32_t size = f.Size();
    return f.Close() ? size : 0;
}


// Reads the block back over the battle: "TSCENE", then its body.
bool ReadScene(World* w, const std::vector<uint8_t>& bytes) {
    CVReader r;
    if (!r.OpenMemory("battle.sav", bytes.data(), bytes.size())) return false;
    char tok[TOKEN_BUFFER_SIZE];
    if (r.NextToken(tok) != TOKEN_IDENTIFIER) return false;
    w->scene->ReadState(&r);
    return true;
}

void WriteAndReadScene(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo battle could not be built");
        return;
    }
    bench_support::RunBlockWriteAndRead(
        state, w->path, kShips, "the battle's block did not write and read back", [&] { return WriteScene(w); },
        [&](const std::vector<uint8_t>& bytes) { return ReadScene(w, bytes); });
}

// The same number of bytes written in one go and read back.
void WriteAndReadPlain(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo battle could not be built");
        return;
    }
    const uint32_t size = WriteScene(w);
    bench_support::RunPlainWriteAndRead(state, w->path, size);
}

// ---- engine movie recording: one frame of the 200 ships recorded, beside
// writing the same bytes with fwrite.
std::string MoviePath(World* w) { return w->path + ".emv"; }

// A recording needs an active mission: mission 1 while none is.
struct MovieScope {
    World* w = Get();
    UMission mission{1};
    UMission* saved = ActMission;
    explicit MovieScope(benchmark::State& state) {
        if (!w->ok) state.SkipWithError("the demo battle could not be built");
        if (!ActMission) ActMission = &mission;
    }
    ~MovieScope() {
        ActMission = saved;
        std::remove(MoviePath(w).c_str());
        std::remove((MoviePath(w) + "s").c_str());
    }
};

void RecordMovieFrame(benchmark::State& state) {
    MovieScope scope(state);
    World* w = scope.w;
    if (!w->ok) return;
    auto movie = std::make_unique<TMovie>();
    movie->StartRecording(MoviePath(w).c_str(), w->scene.get());
    uint64_t frameBytes = 0;
    for (auto _ : state) {
        const uint64_t before = movie->Written;
        movie->NextFrame();
        movie->RecordFrame();
        frameBytes = movie->Written - before;
        if (movie->Written > (64u << 20)) {  // a fresh movie now and then
            state.PauseTiming();
            movie = std::make_unique<TMovie>();
            movie->StartRecording(MoviePath(w).c_str(), w->scene.get());
            state.ResumeTiming();
        }
    }
    movie.reset();
    state.counters["bytes_per_frame"] = double(frameBytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frameBytes));
}

// The bytes of one recorded frame, written with fwrite.
void WriteFramePlain(benchmark::State& state) {
    MovieScope scope(state);
    World* w = scope.w;
    if (!w->ok) return;
    uint64_t frameBytes = 0;
    {
        TMovie probe;
        probe.StartRecording(MoviePath(w).c_str(), w->scene.get());
        probe.NextFrame();
        const uint64_t before = probe.Written;
        probe.RecordFrame();
        frameBytes = probe.Written - before;
    }
    std::vector<uint8_t> bytes(frameBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31);
    std::FILE* f = std::fopen(MoviePath(w).c_str(), "wb");
    uint64_t written = 0;
    for (auto _ : state) {
        std::vector<uint8_t> frame(bytes);  // the recorder also builds each frame anew
        if (std::fwrite(frame.data(), 1, frame.size(), f) != frame.size()) {
            state.SkipWithError("the plain file did not write");
            break;
        }
        written += frame.size();
        if (written > (64u << 20)) {
            state.PauseTiming();
            std::fclose(f);
            f = std::fopen(MoviePath(w).c_str(), "wb");
            written = 0;
            state.ResumeTiming();
        }
    }
    std::fclose(f);
    state.counters["bytes_per_frame"] = double(frameBytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frameBytes));
}

}  // namespace

BENCHMARK(WriteAndReadScene)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAndReadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordMovieFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(WriteFramePlain)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Battle save: the TSCENE block of 200 ships",
        {{"write + read of the TSCENE block of 200 ships / plain write + read of the same bytes",
          "WriteAndReadScene", "WriteAndReadPlain", bench_support::kCpuTime, "<= 3"},
         {"recording one movie frame of 200 ships / fwrite of the same bytes", "RecordMovieFrame",
          "WriteFramePlain", bench_support::kCpuTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
