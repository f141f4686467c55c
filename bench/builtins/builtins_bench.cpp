// What a built-in call costs a script beyond its work: uGet on a universe
// fifty times the demo's entity count (the demo loaded, then 49 copies of
// its entities under holders) and uDifficultyLevel, each evaluated as a
// parsed script call (name binding done, argument evaluation, text
// conversion, result as an object id) beside the same work in a plain C++
// loop. A million calls a run; the ratio lines give script time per call
// over C++ time per call. distance: a million calls between two battle
// ships (a built-in dispatch plus two object conversions each) beside the
// same vector arithmetic in a plain loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "scriptworld.h"
#include "script/ruleset.h"
#include "tactics/ship/tship.h"
#include "universe/ustory.h"

namespace {

constexpr int64_t kCalls = 1000000;
constexpr int kCopies = 50;

struct World : ScriptWorld {
    size_t demoEntities = 0, entities = 0;
    std::string nearName = "Kesh Raider";  // found among the demo's entities
    std::string farName;                   // the last entity of the last copy

    World() {
        std::vector<UEntity*> demo;
        universe->CollectIf([](UEntity*) { return true; }, demo, false);
        demoEntities = demo.size();
        for (int k = 1; k < kCopies; ++k) {
            auto* holder = new UEntity;
            holder->Init();
            holder->SetName(("copy " + std::to_string(k)).c_str());
            holder->SetParent(universe, 0);
            for (UEntity* e : demo) {
                auto* c = new UEntity;
                c->Init();
                farName = e->Name + " #" + std::to_string(k);
                c->SetName(farName.c_str());
                c->SetParent(holder, 0);
            }
        }
        std::vector<UEntity*> all;
        universe->CollectIf([](UEntity*) { return true; }, all, false);
        entities = all.size();
        if (!universe->FindByName(nearName.c_str()) || !universe->FindByName(farName.c_str())) std::abort();
    }
};

World& TheWorld() {
    static World w;
    return w;
}

ExpElement* ParseCall(const std::string& text) {
    ExpElement* tree = nullptr;
    if (!ExprParse(text.c_str(), tree, nullptr, nullptr, 1) || !tree) std::abort();
    return tree;
}

// Each result is added up (the sum is checked once at the end), so no call
// can be dropped and no per-call check weighs on either side.
void ScriptCalls(benchmark::State& state, const std::string& line) {
    World& w = TheWorld();
    ExpElement* call = ParseCall(line);
    double sum = 0;
    for (auto _ : state) sum += static_cast<double>(call->Evaluate(w.global, false) != 0);
    call->Destroy();
    benchmark::DoNotOptimize(sum);
    if (sum != static_cast<double>(state.iterations())) state.SkipWithError("a call found nothing");
    state.counters["entities"] = static_cast<double>(w.entities);
    state.counters["x_demo"] = static_cast<double>(w.entities) / static_cast<double>(w.demoEntities);
}

void NativeFind(benchmark::State& state, const std::string& name) {
    World& w = TheWorld();
    double sum = 0;
    for (auto _ : state) {
        UEntity* e = w.universe->FindByName(name.c_str());
        sum += static_cast<double>((e ? IdToFloat(e->GetID()) : 0.0f) != 0);
    }
    benchmark::DoNotOptimize(sum);
    if (sum != static_cast<double>(state.iterations())) state.SkipWithError("a search found nothing");
}

void BM_ScriptGetNear(benchmark::State& s) { ScriptCalls(s, "uGet(\"" + TheWorld().nearName + "\")"); }
void BM_NativeGetNear(benchmark::State& s) { NativeFind(s, TheWorld().nearName); }
void BM_ScriptGetFar(benchmark::State& s) { ScriptCalls(s, "uGet(\"" + TheWorld().farName + "\")"); }
void BM_NativeGetFar(benchmark::State& s) { NativeFind(s, TheWorld().farName); }

void BM_ScriptDifficulty(benchmark::State& s) { ScriptCalls(s, "uDifficultyLevel()"); }
void BM_NativeDifficulty(benchmark::State& state) {
    TheWorld();
    UStory* story = &Story();
    double sum = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(story);
        sum += static_cast<double>(static_cast<float>(story->DifficultyLevel) != 0);
    }
    benchmark::DoNotOptimize(sum);
    if (sum != static_cast<double>(state.iterations())) state.SkipWithError("no level");
}

// Two battle ships as the built-in sees them: script objects whose
// positions are their world positions.
struct TwoShips {
    TShip* a = new TShip();
    TShip* b = new TShip();
    TwoShips() {
        TheWorld();
        a->WorldPos = {100, -20, 300};
        b->WorldPos = {-250, 40, 1300};
        TheWorld().global->SetVar("shipA", IdToFloat(a->GetID()));
        TheWorld().global->SetVar("shipB", IdToFloat(b->GetID()));
    }
};
TwoShips& Ships() {
    static TwoShips s;
    return s;
}

void BM_ScriptDistance(benchmark::State& state) {
    Ships();
    ScriptCalls(state, "distance(U:shipA, U:shipB)");
}
void BM_NativeDistance(benchmark::State& state) {
    TwoShips& s = Ships();
    TShip* a = s.a;
    TShip* b = s.b;
    double sum = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        const float dx = a->WorldPos.x - b->WorldPos.x, dy = a->WorldPos.y - b->WorldPos.y,
                    dz = a->WorldPos.z - b->WorldPos.z;
        sum += static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz) != 0);
    }
    benchmark::DoNotOptimize(sum);
    if (sum != static_cast<double>(state.iterations())) state.SkipWithError("no distance");
}

BENCHMARK(BM_ScriptGetNear)->Iterations(kCalls);
BENCHMARK(BM_NativeGetNear)->Iterations(kCalls);
// A whole walk of the big tree per call: the framework picks the count.
BENCHMARK(BM_ScriptGetFar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeGetFar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptDifficulty)->Iterations(kCalls);
BENCHMARK(BM_NativeDifficulty)->Iterations(kCalls);
BENCHMARK(BM_ScriptDistance)->Iterations(kCalls);
BENCHMARK(BM_NativeDistance)->Iterations(kCalls);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Ratio (CPU time per call, script / C++)",
        {{"uGet near the root", "BM_ScriptGetNear/iterations:1000000", "BM_NativeGetNear/iterations:1000000",
          bench_support::kCpuTime, ""},
         {"uGet at the end of the 50x tree", "BM_ScriptGetFar", "BM_NativeGetFar", bench_support::kCpuTime,
          "<= 1.1"},
         {"uDifficultyLevel", "BM_ScriptDifficulty/iterations:1000000",
          "BM_NativeDifficulty/iterations:1000000", bench_support::kCpuTime, ""},
         {"distance between two battle ships", "BM_ScriptDistance/iterations:1000000",
          "BM_NativeDistance/iterations:1000000", bench_support::kCpuTime, ""}});
}
