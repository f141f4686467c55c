// Developer console and watch window speed, each beside the plain work it
// wraps: a burst of 10,000 console lines into the capped, coloured output
// of the real dialog (offscreen Qt), read back once, beside appending the
// same lines to a string; and a watch window's refresh of 50 entries beside
// evaluating the same parsed trees directly in the same pool.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/catalogue.h"
#include "script/console/console.h"
#include "script/console/qtwidgets.h"
#include "script/console/watch.h"
#include "script/expr.h"
#include "script/vars.h"
#include "support/ratios.h"

namespace {

constexpr int kLines = 10000;
constexpr int kEntries = 50;

void BM_ConsoleLines(benchmark::State& state) {
    cConsoleWindow console(true);
    if (!console.HasDialog()) {
        state.SkipWithError("no Qt platform");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i)
            ConsolePrintf(&console, 0x8000, i & 3, "line %d of the run: %s", i, "text");
        // The lines reach the output widget (as at the next frame's events).
        benchmark::DoNotOptimize(console.OutputLineCount());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ConsoleLines)->Unit(benchmark::kMillisecond);

void BM_StringLines(benchmark::State& state) {
    for (auto _ : state) {
        std::string all;
        char line[128];
        for (int i = 0; i < kLines; ++i) {
            std::snprintf(line, sizeof line, "line %d of the run: %s\r\n", i, "text");
            all += line;
        }
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_StringLines)->Unit(benchmark::kMillisecond);

std::string EntryText(int i) {
    switch (i % 4) {
        case 0:
            return "speed * " + std::to_string(i);
        case 1:
            return "max(speed, " + std::to_string(i) + ") + sqrt(hull)";
        case 2:
            return "if(speed > hull, speed - hull, hull - speed)";
        default:
            return "U.level + " + std::to_string(i);
    }
}

// A pool whose variables change every round, so every row is rewritten.
struct Pools {
    VarTree global{Vars::GlobalPoolTag{}};
    VarTree pool;
    Pools() {
        global.PushPool('U');
        pool.SetVar("hull", 40);
    }
    ~Pools() { global.PopPool('U'); }
};

void BM_WatchRefresh(benchmark::State& state) {
    Pools p;
    cWatch watch;
    watch.SetPool(p.pool.GetID());
    for (int i = 0; i < kEntries; ++i) watch.SetEntryText(watch.AddEntry(), EntryText(i));
    float speed = 0;
    for (auto _ : state) {
        p.pool.SetVar("speed", speed += 1);
        watch.Refresh();
    }
    benchmark::DoNotOptimize(watch.RowValue(0));
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_WatchRefresh)->Unit(benchmark::kMicrosecond);

void BM_DirectEvaluation(benchmark::State& state) {
    Pools p;
    std::vector<ExpElement*> trees;
    for (int i = 0; i < kEntries; ++i) {
        ExpElement* t = nullptr;
        ExprParse(EntryText(i).c_str(), t, nullptr, nullptr, 1);
        trees.push_back(t);
    }
    float speed = 0, sum = 0;
    for (auto _ : state) {
        p.pool.SetVar("speed", speed += 1);
        for (ExpElement* t : trees) sum += t->Evaluate(&p.pool, false);
    }
    benchmark::DoNotOptimize(sum);
    for (ExpElement* t : trees) t->Destroy();
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_DirectEvaluation)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    RegisterCatalogue();
    EnsureQtWidgets();
    return bench_support::RunWithRatios(
        argc, argv, "Console and watch window (CPU, lower is faster)",
        {{"10,000 console lines / appending them to a string", "BM_ConsoleLines", "BM_StringLines",
          bench_support::kCpuTime, ""},
         {"watch refresh of 50 entries / evaluating the trees", "BM_WatchRefresh", "BM_DirectEvaluation",
          bench_support::kCpuTime, ""}});
}
