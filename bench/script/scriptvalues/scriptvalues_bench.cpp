// Value-object collection: 100,000 value objects alive, 20,000 of them held
// by named variables (200 variable trees of 100 variables), the other
// 80,000 reclaimed by each collection. The reference is Lua 5.4's full
// collection of 100,000 tables of which a table of 20,000 entries holds
// 20,000. The closing line gives the ratio of the two CPU times per
// collection (from the medians with --benchmark_repetitions=3).
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "script/values.h"
#include "script/vars.h"

namespace {

constexpr int kTrees = 200;
constexpr int kVarsPerTree = 100;
constexpr int kAlive = 100000;
constexpr int kHeld = kTrees * kVarsPerTree;

void BM_CollectValueObjects(benchmark::State& state) {
    std::vector<std::unique_ptr<VarTree>> trees;
    for (int t = 0; t < kTrees; ++t) {
        trees.push_back(std::make_unique<VarTree>());
        for (int v = 0; v < kVarsPerTree; ++v) {
            auto* vec = new VVector(static_cast<float>(v), 0, 0);
            trees.back()->SetVar(("v" + std::to_string(v)).c_str(), Vars::IdOrZero(vec));
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = kHeld; i < kAlive; ++i) new VVector(static_cast<float>(i), 1, 2);
        state.ResumeTiming();
        VObjects::Collect();
    }
    if (VObjects::Count() != static_cast<size_t>(kHeld))
        state.SkipWithError("collection kept the wrong objects");
    trees.clear();
    VObjects::DeleteAll();
    state.SetItemsProcessed(state.iterations() * kAlive);
}
BENCHMARK(BM_CollectValueObjects)->Unit(benchmark::kMillisecond);

void BM_CollectLuaTables(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_gc(L, LUA_GCSTOP, 0);
    lua_createtable(L, kHeld, 0);
    for (int i = 1; i <= kHeld; ++i) {
        lua_createtable(L, 3, 0);
        lua_rawseti(L, -2, i);
    }
    lua_setglobal(L, "held");
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = kHeld; i < kAlive; ++i) {
            lua_createtable(L, 3, 0);
            lua_pop(L, 1);
        }
        state.ResumeTiming();
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kAlive);
}
BENCHMARK(BM_CollectLuaTables)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv, "Collection time ratio (lower is faster for the value objects)",
                                        {{"value collection / Lua full collection (CPU time)",
                                          "BM_CollectValueObjects", "BM_CollectLuaTables", bench_support::kCpuTime,
                                          "<= 2"}});
}
