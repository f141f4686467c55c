// The per-frame ordering of the battle HUD's ship lists with 50, 200 and
// 500 rows: the keys of every row are refreshed (values drift as ships
// move and take damage), then the rows are ordered as the own list (side
// and multiplayer steps, station trees, squadrons under their carriers)
// and as the enemy list (relation ranks, gates last). Beside each frame
// the same keys go through a plain std::stable_sort by value, the
// reference; the counters give the time of each and the heap allocations
// per frame once the tables have grown (0 is the aim), the ratio lines at
// the end the list's time over the reference's. The
// lists sort with std::sort under a total order (the row index decides
// last), which gives the stable result without a temporary buffer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "screens/tactical/lists/shiplistrules.h"
#include "support/countingnew.h"
#include "support/ratios.h"

namespace {

using namespace shiplists;

struct Fixture {
    std::vector<RowOrderInfo> rows;
    std::vector<std::string> names;
    std::vector<int> order, reference;
    RowOrder sorter;
    std::mt19937 rng{7};

    // About a third of the ships carry two squadrons; every tenth ship is a
    // station block under the ship before it; the enemy list adds gates.
    Fixture(int count, bool enemy) {
        rows.reserve(size_t(count));
        names.reserve(size_t(count));
        int lastShip = -1;
        while (int(rows.size()) < count) {
            const int n = int(rows.size());
            RowOrderInfo r;
            r.used = r.hasShip = true;
            if (enemy && n % 25 == 24) {
                r.gate = true;
                r.hasShip = false;
            } else if (lastShip >= 0 && n % 3 == 0 && rows[size_t(lastShip)].parent < 0) {
                r.parent = lastShip;
                r.number = 1 + (n % 2);
            } else {
                r.shipRow = true;
                r.parent = n % 10 == 9 && lastShip >= 0 ? lastShip : -1;
                r.key.fixedRank = enemy ? 1 + n % 3 : (n % 7 == 0 ? 2 : 0);
                r.key.sideRank = enemy ? 0 : n % 5 == 0;
                lastShip = n;
            }
            names.push_back("Ship " + std::to_string(n * 7919 % 1000));
            rows.push_back(r);
        }
        for (size_t i = 0; i < rows.size(); ++i) rows[i].key.name = names[i].c_str();
        reference.resize(rows.size());
    }
    // One frame's drift of the key values.
    void Drift() {
        std::uniform_real_distribution<float> d(0, 5000);
        for (RowOrderInfo& r : rows)
            if (r.shipRow) r.key.value = d(rng);
    }
    void Reference() {
        for (size_t i = 0; i < reference.size(); ++i) reference[i] = int(i);
        std::stable_sort(reference.begin(), reference.end(),
                         [&](int a, int b) { return rows[size_t(a)].key.value < rows[size_t(b)].key.value; });
    }
};

void Run(benchmark::State& state, bool enemy) {
    Fixture f(int(state.range(0)), enemy);
    // Warm-up: the scratch tables grow to the row count.
    for (int i = 0; i < 3; ++i) {
        f.Drift();
        f.sorter.Compute(f.rows, true, i % 2 == 0, f.order);
    }
    using Clock = std::chrono::steady_clock;
    double listNs = 0, referenceNs = 0;
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state) {
        f.Drift();
        const uint64_t before = bench_support::CountedAllocations();
        const auto t0 = Clock::now();
        f.sorter.Compute(f.rows, true, frames % 2 == 0, f.order);
        const auto t1 = Clock::now();
        allocations += bench_support::CountedAllocations() - before;
        f.Reference();
        const auto t2 = Clock::now();
        listNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
        referenceNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(t2 - t1).count());
        benchmark::DoNotOptimize(f.order.data());
        benchmark::DoNotOptimize(f.reference.data());
        ++frames;
    }
    state.counters["list_ns_per_frame"] = frames ? listNs / double(frames) : 0;
    state.counters["stable_sort_ns_per_frame"] = frames ? referenceNs / double(frames) : 0;
    state.counters["allocations_per_frame"] = frames ? double(allocations) / double(frames) : 0;
}

void BM_OwnListOrder(benchmark::State& state) { Run(state, false); }
void BM_EnemyListOrder(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_OwnListOrder)->Arg(50)->Arg(200)->Arg(500);
BENCHMARK(BM_EnemyListOrder)->Arg(50)->Arg(200)->Arg(500);

}  // namespace

int main(int argc, char** argv) {
    std::vector<bench_support::RatioLine> lines;
    for (const char* list : {"Own", "Enemy"})
        for (const char* rows : {"50", "200", "500"})
            lines.push_back({std::string(list) + " list, " + rows + " rows / stable_sort",
                             std::string("BM_") + list + "ListOrder/" + rows,
                             std::string("BM_") + list + "ListOrder/" + rows, "list_ns_per_frame", "",
                             "stable_sort_ns_per_frame"});
    return bench_support::RunWithRatios(argc, argv, "Ordering the ship lists each frame (lower is faster)",
                                        std::move(lines));
}
