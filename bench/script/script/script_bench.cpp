// Script engine benchmarks. The condition benchmark evaluates the same
// 20-node arithmetic and comparison expression in our evaluator and in
// Lua 5.4 (variables read from a table, like our pool's named variables);
// the closing line gives the ratio of the two times per evaluation (from
// the medians with --benchmark_repetitions=3).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "support/ratios.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/vars.h"

namespace {

// (a + b * 2 > c - 4) & (d * e < f + 100) | !g : 10 leaves, 10 operators.
const char kCondition[] = "(a + b * 2 > c - 4) & (d * e < f + 100) | !g";
// Lua treats the number 0 as true, so !g has to be written v.g == 0; "not v.g" would be false for
// every number. "and" binds tighter than "or" and both stop early: with the values below, 3 + 4 *
// 2 = 11 is not above 20 - 4 = 16, so the d * e half is skipped and 1 == 0 makes the result false.
const char kLuaCondition[] =
    "local v = ... return (v.a + v.b * 2 > v.c - 4) and (v.d * v.e < v.f + 100) or (v.g == 0)";

// BM_ConditionLua repeats these names and values in its own table; change both together, or the
// two sides no longer evaluate the same condition.
void SetVariables(VarTree& pool) {
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    float values[] = {3, 4, 20, 5, 6, 7, 1};
    for (int i = 0; i < 7; ++i) pool.SetVar(names[i], values[i]);
}

void BM_ConditionScript(benchmark::State& state) {
    RegisterCoreBuiltins();
    VarTree pool;
    SetVariables(pool);
    ExpElement* tree = nullptr;
    // Parsed once ahead of the loop, so the measured time holds evaluation alone.
    if (!ExprParse(kCondition, tree, nullptr, nullptr, 1) || !tree) {
        state.SkipWithError("parse failed");
        return;
    }
    float sum = 0;
    for (auto _ : state) {
        sum += tree->Evaluate(&pool, true);
        benchmark::DoNotOptimize(sum);
    }
    tree->Destroy();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionScript);

void BM_ConditionLua(benchmark::State& state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, kLuaCondition) != LUA_OK) {
        state.SkipWithError("lua load failed");
        lua_close(L);
        return;
    }
    // luaL_ref pops the compiled chunk and returns its registry key, which also keeps the chunk
    // from being collected.
    int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_createtable(L, 0, 7);
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    double values[] = {3, 4, 20, 5, 6, 7, 1};
    for (int i = 0; i < 7; ++i) {
        lua_pushnumber(L, values[i]);
        // The value just pushed is on top, so the table sits at -2; lua_setfield pops the value
        // and leaves the table on top for the next round.
        lua_setfield(L, -2, names[i]);
    }
    int vars = luaL_ref(L, LUA_REGISTRYINDEX);
    int sum = 0;
    for (auto _ : state) {
        // Function first, then its one argument: lua_call takes both off and leaves one result.
        // The pop after reading it keeps the stack level, which would otherwise grow with each
        // iteration.
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_rawgeti(L, LUA_REGISTRYINDEX, vars);
        lua_call(L, 1, 1);
        sum += lua_toboolean(L, -1);
        lua_pop(L, 1);
        benchmark::DoNotOptimize(sum);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConditionLua);

// Builds whole rules of four lines each, so a count that is no multiple of 4 is rounded up, and
// the name line comes on top: 2000 gives 500 rules, R0 to R1996 in steps of 4, in 2001 lines.
std::string RuleFile(int lines) {
    std::string text = "name Bench\r\n";
    int n = 0;
    while (n < lines) {
        char buf[400];
        std::snprintf(buf, sizeof buf,
                      "Rule Name R%d Event Ev%d\r\n"
                      "  Condition \"E.x > %d & U.flag\"\r\n"
                      "  Action \"U.count := U.count + 1; if(E.y < 3, localEvent(Next%d, E.z := %d), 0)\"\r\n"
                      "end\r\n",
                      n, n % 50, n, n % 7, n);
        text += buf;
        n += 4;
    }
    return text;
}

void BM_ParseRuleFile2000Lines(benchmark::State& state) {
    RegisterCoreBuiltins();
    std::string text = RuleFile(2000);
    for (auto _ : state) {
        // Creating and deleting the set are timed along with the parse; the text itself is built
        // once, before the loop.
        cRuleSet* set = new cRuleSet();
        ScriptTextReader r(text, "bench.rules");
        set->Load(r);
        benchmark::DoNotOptimize(set->eventRules.size());
        cRuleSet::Delete(set);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
    state.SetLabel("lines");
}
BENCHMARK(BM_ParseRuleFile2000Lines)->Unit(benchmark::kMillisecond);

// Entry i of races and entry i of units belong to the same race. The lookups index without a range
// check, so a race number must lie from 0 to races.size() - 1. The pointers are not owned here:
// the benchmark deletes the rule sets and pools.
struct BenchBattle : ScriptBattle {
    std::vector<cRuleSet*> races;
    std::vector<std::vector<ScriptBattleUnit>> units;
    bool Running() override { return true; }
    bool HasRaceAI(int race) override { return race < static_cast<int>(races.size()); }
    cRuleSet* RaceRules(int race) override { return races[static_cast<size_t>(race)]; }
    void RaceUnits(int race, std::vector<ScriptBattleUnit>& out) override {
        const auto& u = units[static_cast<size_t>(race)];
        out.insert(out.end(), u.begin(), u.end());
    }
    int ShipRace(Vars*) override { return 0; }
    void ClearShipCommand(Vars*) override {}
};

// One event goes out to 65 race sets with 29 unit sets each, 65 * 30 = 1950 sets in all. The
// damage of 7 passes both thresholds, 5 and 2.
void BM_RaiseEventThrough65RaceSetsOf29Units(benchmark::State& state) {
    RegisterCoreBuiltins();
    const char kRaceText[] = "Rule Event Fired Condition \"E.damage > 5\" Action \"hits := hits + 1\" end";
    const char kUnitText[] =
        "Rule Event Fired Condition \"E.ship != this & E.damage > 2\" Action \"alert := alert + E.damage\" end";
    // Each text is parsed once into a template, from which the 1950 sets are then initialised.
    cRuleSet raceTemplate, unitTemplate;
    ScriptTextReader rr(kRaceText, "race.tactic"), ur(kUnitText, "unit.command");
    raceTemplate.Load(rr);
    unitTemplate.Load(ur);
    BenchBattle battle;
    // Holds race and ship pools alike, so that one loop can delete them at the end.
    std::vector<VarTree*> pools;
    for (int i = 0; i < 65; ++i) {
        cRuleSet* rs = new cRuleSet();
        rs->InitFromTemplate(&raceTemplate);
        VarTree* p = new VarTree();
        pools.push_back(p);
        rs->Attach(p);
        battle.races.push_back(rs);
        // Adds this race's unit list in step with races, so units.back() below is the list of the
        // race being built.
        battle.units.emplace_back();
        for (int u = 0; u < 29; ++u) {
            VarTree* ship = new VarTree();
            ship->SetPoolLetter('O');
            pools.push_back(ship);
            cRuleSet* cmd = new cRuleSet();
            cmd->InitFromTemplate(&unitTemplate);
            cmd->Attach(ship);
            battle.units.back().push_back({ship, cmd, "unit"});
        }
    }
    SetScriptBattle(&battle);
    VarTree args;
    args.SetVar("damage", 7);
    for (auto _ : state) FireRaceEvent(nullptr, &args, "Fired", -1);
    // The battle is a local object, so the global hook must let go of it before the function
    // returns.
    SetScriptBattle(nullptr);
    state.SetItemsProcessed(state.iterations() * 65 * 30);
    state.SetLabel("rule sets");
    // Rule sets go before the pools they are attached to.
    for (cRuleSet* rs : battle.races) cRuleSet::Delete(rs);
    for (auto& list : battle.units)
        for (auto& u : list) cRuleSet::Delete(u.rules);
    for (VarTree* p : pools) delete p;
}
BENCHMARK(BM_RaiseEventThrough65RaceSetsOf29Units)->Unit(benchmark::kMicrosecond);

}  // namespace

// The benchmarks are looked up by name: renaming one of the functions means changing its string
// here too.
int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv, "Time ratio (lower is faster for the script engine)",
                                        {{"20-node condition / Lua 5.4 (CPU time)", "BM_ConditionScript",
                                          "BM_ConditionLua", bench_support::kCpuTime, "<= 1"}});
}
