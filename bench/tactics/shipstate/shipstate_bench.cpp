// The ships' part of a saved battle, beside a reference:
// - the TSHIP variables and state blocks of 300 demo frigates (laser, swarm
//   launcher, shield, ion drive, reactor; a closing order each) written to
//   a file, and the file read back into the same ships;
// - a plain write of the same number of bytes to a file and a plain read
//   of them back.
// The size of the blocks is reported (bytes in all, per ship). The demo
// universe and meshes come from the built game folder; the device is the
// null device. The ratio table closes the output.
#include <benchmark/benchmark.h>

#include "support/demoworld.h"
#include "support/plainfile.h"
#include "support/ratios.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace {

constexpr int kShips = 300;

struct World : bench_support::DemoWorld {
    std::vector<TShip*> ships;
    std::string path;
    bool ok = false;

    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        for (int i = 0; i < kShips; ++i) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(2)) return;
            u->SetName("Bench");
            u->SetParent(universe.get(), 0);
            u->SetRace(1 + i % 2);
            u->Position = Vector3(float(i) * 300.0f, 0, 0);
            for (int type : {1, 2, 3, 4, 7})
                if (!u->InstallDevice(type, 0)) return;
            auto* s = new TShip();
            if (!s->Init(battle.get(), u, true)) return;
            s->State.Damage = 0.001f * float(i);
            ships.push_back(s);
        }
        for (int i = 0; i < kShips; ++i) ships[size_t(i)]->CloseShip(ships[size_t((i + 1) % kShips)], 2, false);
        path = (std::filesystem::temp_directory_path() / ("quarn_shipstate_" + std::to_string(getpid()) + ".sav"))
                   .string();
        ok = true;
    }
    ~World() override {
        for (TShip* s : ships) delete s;
        std::remove(path.c_str());
    }
};

World* gWorld = nullptr;
World* Get() {
    if (!gWorld) gWorld = new World();
    return gWorld;
}

uint32_t WriteAll(World* w) {
    CVFile f;
    if (!f.OpenOut(w->path.c_str(), nullptr, false, false)) return 0;
    for (TShip* s : w->ships) s->WriteVarsBlock(&f, "");
    for (TShip* s : w->ships) s->WriteState(&f, "");
    const uint32_t size = f.Size();
    return f.Close() ? size : 0;
}

// Reads the TSHIP blocks back: "TSHIP", the id, the body into its ship.
// The variables block names the campaign ship, the state block the battle
// ship.
bool ReadAll(const World* w, const std::vector<uint8_t>& bytes) {
    CVReader r;
    if (!r.OpenMemory("ships.sav", bytes.data(), bytes.size())) return false;
    char tok[TOKEN_BUFFER_SIZE];
    while (r.NextToken(tok) == TOKEN_IDENTIFIER) {
        Vars* named = Vars::FromBits(uint32_t(r.ReadInteger()));
        if (!named) return false;
        TShip* s = named->AsTShip();
        for (TShip* t : w->ships)
            if (!s && t->uShip && t->uShip == named->GetUniverseObject()) s = t;
        if (!s) return false;
        s->ReadState(&r);
    }
    return true;
}


void WriteAndReadShips(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    bench_support::RunBlockWriteAndRead(
        state, w->path, kShips, "the ships' blocks did not write and read back", [&] { return WriteAll(w); },
        [&](const std::vector<uint8_t>& bytes) { return ReadAll(w, bytes); });
}

// The same number of bytes written in one go and read back.
void WriteAndReadPlain(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    const uint32_t size = WriteAll(w);
    bench_support::RunPlainWriteAndRead(state, w->path, size);
}

}  // namespace

BENCHMARK(WriteAndReadShips)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAndReadPlain)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Ship state: TSHIP blocks of 300 ships",
        {{"write + read of 300 ships' TSHIP blocks / plain write + read of the same bytes", "WriteAndReadShips",
          "WriteAndReadPlain", bench_support::kCpuTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
