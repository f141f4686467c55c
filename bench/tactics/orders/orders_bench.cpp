// The order registry's unit and target test, beside a reference:
// - every registered order (the 30 built-ins and the demo's user order)
//   asked CanExecute for each of 200 demo frigates (laser, swarm launcher,
//   shield, ion drive, reactor; half of the player's race, half hostile)
//   against the next ship, and for each pair the order's record 3110 built
//   as a client would send it;
// - a memcpy of the same number of 39-byte records.
// The demo universe, meshes and mod_commands.ini come from the built game
// folder; the device is the null device. The ratio table closes the output.
#include <benchmark/benchmark.h>

#include "support/demoworld.h"
#include "support/ratios.h"

#include <cstring>
#include <vector>

#include "basic/core/error.h"
#include "tactics/orders/tcommand.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace {

constexpr int kShips = 200;
constexpr int kOwn = 1, kEnemy = 2;

struct World : bench_support::DemoWorld {
    std::vector<TShip*> ships;
    std::vector<TCommand*> orders;
    bool ok = false;

    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        universe->PlayersRace = kOwn;
        universe->Relations[kOwn][kEnemy] = universe->Relations[kEnemy][kOwn] = 2;
        RegisterCommands();
        for (TCommand* c : CommandList) orders.push_back(c);
        for (int i = 0; i < kShips; ++i) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(2)) return;
            u->SetName("Bench");
            u->SetParent(universe.get(), 0);
            u->SetRace(i % 2 ? kEnemy : kOwn);
            for (int type : {1, 2, 3, 4, 7})
                if (!u->InstallDevice(type, 0)) return;
            auto* s = new TShip();
            if (!s->Init(battle.get(), u, true)) return;
            ships.push_back(s);
        }
        ok = !orders.empty();
    }
    ~World() override {
        for (TShip* s : ships) delete s;
        ReleaseCommands();
    }
};

World* gWorld = nullptr;
World* Get() {
    if (!gWorld) gWorld = new World();
    return gWorld;
}

std::size_t Pairs() { return Get()->orders.size() * kShips; }

void CanExecuteAndRecord(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    std::vector<uint8_t> out(Pairs() * kTacticalCommandSize);
    int allowed = 0;
    for (auto _ : state) {
        uint8_t* at = out.data();
        for (TCommand* c : w->orders)
            for (int i = 0; i < kShips; ++i) {
                TShip* unit = w->ships[size_t(i)];
                TShip* target = w->ships[size_t((i + 1) % kShips)];
                allowed += c->CanExecute(unit, target);
                const auto record = BuildTacticalCommand(MakeTacticalCommand(unit, target, c->Name(), nullptr));
                std::memcpy(at, record.data(), record.size());
                at += record.size();
            }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(allowed);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Pairs()));
}

// The same bytes copied record by record.
void CopyRecords(benchmark::State& state) {
    const std::size_t n = Pairs();
    std::vector<uint8_t> in(n * kTacticalCommandSize), out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 31);
    for (auto _ : state) {
        for (std::size_t i = 0; i < n; ++i)
            std::memcpy(out.data() + i * kTacticalCommandSize, in.data() + i * kTacticalCommandSize,
                        kTacticalCommandSize);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

}  // namespace

BENCHMARK(CanExecuteAndRecord)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyRecords)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Orders: CanExecute and record 3110",
        {{"CanExecute + record 3110 of every order x 200 ships / memcpy of the records", "CanExecuteAndRecord",
          "CopyRecords", bench_support::kCpuTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
