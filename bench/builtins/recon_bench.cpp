// What the recon built-ins cost a mission script: one rule action that
// sets detection and reads identification of 10 races, run on each of 300
// battle ships on a host whose game is open (every setDetected appends its
// record), beside the same stores in a plain C++ loop. The ratio line gives
// script time per pass over C++ time per pass: dispatch, ship and race
// conversion and the host's recording per call.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "scriptworld.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"

namespace {

constexpr int kShips = 300;
constexpr int kRaces = 10;

// A host whose game is open; records are counted, not sent.
class CountingHost : public TNetLink {
public:
    bool HostSession() const override { return true; }
    bool InSession() const override { return true; }
    bool IsClient() const override { return false; }
    void Append(const uint8_t*, size_t n) override { bytes += n; }
    void Send(const uint8_t*, size_t) override {}
    size_t bytes = 0;
};

// 300 ships of an unbuilt battle scene (the recon built-ins need the scene
// to exist, not to run), the first 10 races the demo universe defines and
// the parsed action. Kept for the whole run.
struct Fleet : ScriptWorld {
    CountingHost host;
    std::vector<TShip*> ships;
    std::vector<int> races;
    ExpElement* action = nullptr;

    Fleet() {
        Universe = universe;
        tScene = new TScene;
        for (int r = 1; r < TScene::kRaces && int(races.size()) < kRaces; ++r)
            if (Universe->Races[r].Defined) races.push_back(r);
        while (int(races.size()) < kRaces) races.push_back(0);  // race 0 is always valid
        for (int i = 0; i < kShips; ++i) ships.push_back(new TShip());
        std::string text;
        for (int r : races) {
            const std::string race = std::to_string(r);
            text += (text.empty() ? "" : "; ") + std::string("setDetected(this, ") + race + ", 1); getIdentified(this, " +
                    race + ")";
        }
        if (!ExprParse(text.c_str(), action, nullptr, nullptr, 1) || !action) std::abort();
        SetTNetLink(&host);
    }
};

Fleet& TheFleet() {
    static Fleet* f = new Fleet;
    return *f;
}

void BM_ScriptPass(benchmark::State& state) {
    Fleet& f = TheFleet();
    const size_t before = f.host.bytes;
    double sum = 0;
    for (auto _ : state)
        for (TShip* ship : f.ships) sum += static_cast<double>(f.action->Evaluate(ship, false));
    benchmark::DoNotOptimize(sum);
    // Every setDetected appended its 7-byte record.
    if (f.host.bytes - before != size_t(state.iterations()) * kShips * kRaces * 7)
        state.SkipWithError("a call failed");
}

// The same stores, written straight into each ship.
void BM_NativePass(benchmark::State& state) {
    Fleet& f = TheFleet();
    double sum = 0;
    for (auto _ : state)
        for (TShip* ship : f.ships) {
            benchmark::DoNotOptimize(ship);
            for (int r : f.races) {
                ship->Detected[r] = ship->LastDetected[r] = 1;
                sum += ship->Identified[r];
            }
        }
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_ScriptPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativePass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv, "Ratio (CPU time per pass over 300 ships, script / C++)",
                                        {{"setDetected and getIdentified of 10 races a ship", "BM_ScriptPass",
                                          "BM_NativePass", bench_support::kCpuTime, ""}});
}
