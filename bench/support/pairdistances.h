#pragma once
// The reference of the battle benchmarks: a plain loop measuring the
// distance of every pair of the given ships' positions, run as one
// benchmark (items: the ships). Header-only, no target.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "tactics/ship/tship.h"

namespace bench_support {

inline void RunPairDistances(benchmark::State& state, const std::vector<TShip*>& ships) {
    std::vector<Vector3> p;
    for (TShip* s : ships) p.push_back(s->WorldPos);
    std::vector<float> d(p.size() * p.size());
    for (auto _ : state) {
        for (size_t i = 0; i < p.size(); ++i)
            for (size_t j = 0; j < p.size(); ++j) {
                const float x = p[i].x - p[j].x, y = p[i].y - p[j].y, z = p[i].z - p[j].z;
                d[i * p.size() + j] = std::sqrt(x * x + y * y + z * z);
            }
        benchmark::DoNotOptimize(d.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(ships.size()));
}

}  // namespace bench_support
