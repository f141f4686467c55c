// What the AI's order built-ins cost a tactic script: one AI tick of 30
// units, each running the 20 `t` calls of one rule action (one parsed
// expression evaluated in the unit's ship, as the rule machinery does),
// beside the same order-field stores in a plain C++ loop. The ratio line
// gives script time per tick over C++ time per tick.
//
// The script takes some 60 to 80 times the C++ loop (33 us against 0.43 us
// for 600 calls): about 55 ns a call. Its profile: walking the parsed
// action and evaluating each call's arguments (the evaluator 32%, the
// sequence of calls 6%), converting and range-checking them (8%), finding
// the acting ship, its unit and its decision maker for each call (11%), and
// the variable pools opened and closed around it (5%). The C++ loop does
// only the stores the calls end in, under a nanosecond a call, and is the
// right reference: the ratio is what calling an order from a tactic script
// costs over setting the order, which is the interpreter's own price.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "scriptworld.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/ship/tship.h"

namespace {

constexpr int kUnits = 30;

// The rule action each unit runs: twenty order calls.
const char* const kAction =
    "tMoveToIntensity(2); tAwayFromIntensity(3); tEngineMode(1); tForbid(1, \"1x0x1\"); tPlayerControl(0); "
    "tMoveTo(10, 20, 30, 0); tClearMove(); tFireTo(U:target, 2); tClearFire(); tGuard(U:target, 500, 30); "
    "tClearGuard(); tAwayFrom(U:target, 3); tClearAway(U:target); tClearAwayAll(); tRequestDetectionEvent(); "
    "tRequestOverforceEvent(150); tRequestShipInRangeEvent(3, 2); tRequestNoShipsInRangeEvent(4, 1); "
    "tMoveTo(U:target, 2, 0); tClearTerritory()";

// Thirty steered ships of one race AI (no battle scene: the order
// built-ins need only the ship, its unit and its decision maker) and a
// target ship. Kept for the whole run.
struct Units : ScriptWorld {
    TAIRace* race = new TAIRace;
    TShip* target = new TShip();
    std::vector<TShip*> ships;
    ExpElement* action = nullptr;

    Units() {
        Universe = universe;
        race->Init(nullptr, 2, nullptr);
        for (int i = 0; i < kUnits; ++i) {
            auto* ship = new TShip();
            auto* unit = new TAIUnit;
            unit->Race = race;
            unit->RaceIndex = 2;
            unit->Ship = ship;
            unit->UnitID = i + 1;
            unit->DecMaker = new TAIDecMaker;
            unit->DecMaker->Init(unit);
            ship->AIUnit = unit;
            ships.push_back(ship);
        }
        global->SetVar("target", IdToFloat(target->GetID()));
        if (!ExprParse(kAction, action, nullptr, nullptr, 1) || !action) std::abort();
    }
};

Units& TheUnits() {
    static Units* u = new Units;
    return *u;
}

void BM_ScriptTick(benchmark::State& state) {
    Units& u = TheUnits();
    double sum = 0;
    for (auto _ : state)
        for (TShip* ship : u.ships) sum += static_cast<double>(u.action->Evaluate(ship, false));
    benchmark::DoNotOptimize(sum);
    // The last call of the action answers 1 on every ship.
    if (sum != static_cast<double>(state.iterations()) * kUnits) state.SkipWithError("a call failed");
}

// The same stores, written straight into each decision maker.
void BM_NativeTick(benchmark::State& state) {
    Units& u = TheUnits();
    TShip* target = u.target;
    const float moveDefault = 2, awayDefault = 3;
    double sum = 0;
    for (auto _ : state)
        for (TShip* ship : u.ships) {
            benchmark::DoNotOptimize(ship);
            TAIUnit* unit = ship->AIUnit;
            TAIDecMaker* dm = unit->DecMaker;
            TAICommand& C = dm->Command;
            C.MoveToIntensity = moveDefault;
            C.AwayFromIntensity = awayDefault;
            C.EngineMode = 1;
            dm->Forbid = (dm->Forbid | 0x20 | 0x400) & ~uint32_t(0x100);
            dm->Forbid = 0;
            C.MoveTo = true, C.MoveToShip = nullptr, C.MoveToPosition = Vector3(10, 20, 30), C.Detour = false;
            C.Reached = false;
            C.MoveTo = false, C.MoveToShip = nullptr;
            C.FireTo.Active = true, C.FireTo.Ship = target, C.FireTo.Purpose = 2;
            C.FireTo.Active = false, C.FireTo.Ship = nullptr;
            C.Guard.Active = true, C.Guard.Ship = target, C.Guard.Radius = 500, C.Guard.Intensity = 0.3f;
            C.Guard.Active = false, C.Guard.Ship = nullptr;
            dm->AddAwayFrom(target, 3);
            dm->RemoveAwayFrom(target);
            for (TAIAwayFrom& a : C.AwayFrom) a = TAIAwayFrom{};
            unit->DetectionEventRequest = true;
            unit->OverforceEventRequest = 1.5f;
            unit->ShipInRangeEventRequest = 2, unit->ShipInRangeBand = 3;
            unit->NoShipsInRangeEventRequest = 1, unit->NoShipsInRangeBand = 4;
            C.MoveTo = true, C.MoveToShip = target, C.MoveToBand = 2, C.Detour = false;
            C.Approaching = false, C.Reached = false;
            dm->RemoveAwayFrom(target);
            dm->Territory.Center = nullptr;
            sum += 1;
        }
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_ScriptTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativeTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv, "Ratio (CPU time per AI tick of 30 units, script / C++)",
                                        {{"20 order calls a unit", "BM_ScriptTick", "BM_NativeTick",
                                          bench_support::kCpuTime, ""}});
}
