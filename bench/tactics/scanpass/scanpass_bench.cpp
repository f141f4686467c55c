// The battle's scan pass, beside a reference:
// - 300 demo corvettes of 10 races (30 each) on a grid 400 units apart,
//   every one an observer and a target: each pass computes every ship's
//   sensor values, lets every observer (strongest first) try every ship of
//   the other races (detection, identification, device scanning) and ends
//   with every ship's per-race decision;
// - a plain loop measuring the distance of every pair of the same ships;
// - one battle step (every ship's and shot's tick) of a second battle where
//   60 fighters from twelve carriers fly in formation on a friendly ship,
//   reported beside the same reference;
// - the pass over 400 ships beside the pass over 200 ships on the same grid
//   (at the same density): how the pass grows with the battle.
// Each battle of the pass is settled before it is timed (see Settle).
// The demo universe and meshes come from the built game folder; the device
// is the null device. The ratio table closes the output. Further battle
// step benchmarks may join this program beside the pass.
#include <benchmark/benchmark.h>

#include "support/demoworld.h"
#include "support/pairdistances.h"
#include "support/ratios.h"

#include <cmath>
#include <vector>

#include "basic/core/error.h"
#include "platform/random.h"
#include "engine/effects/defxbase.h"
#include "tactics/sensors/tsensors.h"
#include "tactics/weapons/tweapon.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

constexpr int kShips = 300;
constexpr int kRaces = 10;

// Every race of the pass has a race AI (the decision skips races without).
class ScanBattle : public TBattle {
public:
    bool HasAIRace(int race) const override { return race >= 0 && race < kRaces; }
};

// A demo corvette of race i % 10 with a detector, a scanner and a shield
// (device types 1, 3, 4), placed at p in the battle; null when the demo
// data cannot make it.
TShip* AddCorvette(bench_support::DemoWorld& w, TBattle* battle, int i, const Vector3& p) {
    auto* u = new UShip;
    u->Init();
    if (!u->SetClass(1)) return nullptr;
    u->SetName("Bench");
    u->SetParent(w.universe.get(), 0);
    u->SetRace(i % kRaces);
    for (int type : {1, 3, 4})
        if (!u->InstallDevice(type, 0)) return nullptr;
    auto* s = new TShip();
    if (!s->Init(battle, u, true)) return nullptr;
    s->SetTransform(p, {0, 0, 0});
    s->World = s->Local;
    s->WorldPos = p;
    return s->GetRaceIndex() >= 0 && s->GetRaceIndex() < kRaces ? s : nullptr;
}

// Ship i's place on the benchmark's grid: 20 columns and rows 400 apart.
Vector3 GridPlace(int i) { return {float(i % 20) * 400.0f, float(i / 20) * 400.0f, 0}; }

// Runs passes over the battle until what the races know of its ships stops
// changing. A fresh battle's first passes cost up to twice a settled one's:
// every target is tried for identification and its devices for scanning
// until it has them, and a race identifies one ship a pass, so 400 ships
// take some 500 passes to settle and 200 ships half as many. Measured from
// a fresh start, a figure would depend on how many passes the benchmark
// library happened to run before and while timing (fewer on a loaded
// machine), and the larger battle would be timed in its dearer start while
// the smaller one had settled. False when it does not settle.
bool Settle(TBattle* battle) {
    auto known = [battle] {
        long n = 0;
        for (TShip* s = battle->Ships.First; s; s = s->Next)
            for (int r = 0; r < kRaces; ++r) n += (s->Identified[r] != 0) + s->Scanned[r] * 1000L;
        return n;
    };
    long before = -1;
    for (int block = 0; block < 100; ++block) {
        for (int i = 0; i < 50; ++i) RunScanPass(battle);
        const long now = known();
        if (now == before) return true;
        before = now;
    }
    return false;
}

// A battle of its own with n ships on the grid, settled: a larger battle
// covers more rows at the same density, so each ship has about as many
// ships near it and two grids differ in their size alone.
struct GridField {
    std::unique_ptr<ScanBattle> battle;
    bool ok = false;
    GridField(bench_support::DemoWorld& w, int n) : battle(std::make_unique<ScanBattle>()) {
        battle->Init(nullptr, w.ds.get(), true);
        for (int i = 0; i < n; ++i)
            if (!AddCorvette(w, battle.get(), i, GridPlace(i))) return;
        ok = Settle(battle.get());
    }
};

struct World : bench_support::DemoWorld {
    std::vector<TShip*> ships;
    bool ok = false;
    std::unique_ptr<GridField> field200, field400;

    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        battle = std::make_unique<ScanBattle>();
        battle->Init(nullptr, ds.get(), true);
        Rand15Seed(7);
        ScanningTable& sc = universe->Scanning;
        sc.DetectRange = 6000;  // some near, some far
        sc.ScanRange = 3000;
        for (int r = 0; r < kRaces; ++r) universe->Races[r].ID = r;
        for (int i = 0; i < kShips; ++i) {
            TShip* s = AddCorvette(*this, battle.get(), i, GridPlace(i));
            if (!s) return;
            ships.push_back(s);
        }
        field200 = std::make_unique<GridField>(*this, 200);
        field400 = std::make_unique<GridField>(*this, 400);
        ok = Settle(battle.get()) && field200->ok && field400->ok;
    }
};

// Twelve frigate carriers of race 0 with a fighter bay each (five craft)
// and a corvette of their race the squadrons close on: once every craft is
// out, 60 fighters fly under orders in each step.
struct FighterWorld {
    std::unique_ptr<TBattle> battle;
    std::vector<TWeapon*> bays;
    bool ok = false;
    static constexpr float kStep = 0.04f;

    explicit FighterWorld(bench_support::DemoWorld& w) {
        if (!::EfxBase && !CreateEffectsDatabase(w.ds.get(), nullptr)) return;
        battle = std::make_unique<TBattle>();
        battle->Init(nullptr, w.ds.get(), true);
        Rand15Seed(11);
        w.universe->EnergySystem.Period = kStep;
        auto ship = [&](int cls, const Vector3& p, std::initializer_list<int> devices) -> TShip* {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(cls)) return nullptr;
            u->SetName("Flight");
            u->SetParent(w.universe.get(), 0);
            u->SetRace(0);
            for (int type : devices)
                if (!u->InstallDevice(type, 0)) return nullptr;
            auto* s = new TShip();
            if (!s->Init(battle.get(), u, true)) return nullptr;
            s->SetTransform(p, {0, 0, 0});
            return s;
        };
        TShip* escorted = ship(1, {0, 0, 6000}, {4, 9});
        if (!escorted) return;
        for (int i = 0; i < 12; ++i) {
            TShip* carrier = ship(2, {float(i % 4) * 600.0f, float(i / 4) * 600.0f, 0}, {20, 4, 7, 8, 9});
            if (!carrier) return;
            for (TDevice* d = carrier->FirstDevice(); d; d = d->Next)
                if (TWeapon* bay = d->AsTWeapon(); bay && bay->IsSquadron()) {
                    bay->SetMode(Squad_Close, escorted, false);
                    bays.push_back(bay);
                }
        }
        // Steps until every craft is out of its hangar and flying.
        for (int i = 0; i < 5000 && Flying() < 60; ++i) Step();
        ok = Flying() == 60;
    }
    ~FighterWorld() {
        battle.reset();
        DestroyEffectsDatabase();
    }
    void Step() {
        battle->InPeriodStep = true;
        battle->Update(kStep);
        battle->RunDeferredDeletes();
    }
    int Flying() const {
        int n = 0;
        for (TWeapon* bay : bays)
            for (TShot* s = bay->Shots.First; s; s = s->NextShot)
                n += s->Body && s->Body->Active && s->Body->State.Docking == 0;
        return n;
    }
};

World* gWorld = nullptr;
FighterWorld* gFighters = nullptr;
World* Get() {
    if (!gWorld) gWorld = new World();
    return gWorld;
}

void ScanPassOf300(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built or did not settle");
        return;
    }
    for (auto _ : state) {
        RunScanPass(w->battle.get());
        benchmark::ClobberMemory();
    }
    int detected = 0;
    for (TShip* s : w->ships)
        for (int r = 0; r < kRaces; ++r) detected += s->Detected[r];
    state.counters["detections"] = double(detected);
    state.SetItemsProcessed(state.iterations() * kShips);
}

// The pass over the 200 or the 400 ships of a grid field: the pass costs
// about observers x targets, so twice the ships cost about four times.
void ScanPassOfGrid(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    GridField& field = state.range(0) == 400 ? *w->field400 : *w->field200;
    for (auto _ : state) {
        RunScanPass(field.battle.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StepWith60FightersInFlight(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    if (!gFighters) gFighters = new FighterWorld(*w);
    if (!gFighters->ok) {
        state.SkipWithError("the fighters could not be launched");
        return;
    }
    for (auto _ : state) {
        gFighters->Step();
        benchmark::ClobberMemory();
    }
    state.counters["flying"] = double(gFighters->Flying());
    state.SetItemsProcessed(state.iterations() * 60);
}

// The reference: the distance of every pair of the same ships.
void PairDistances(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    bench_support::RunPairDistances(state, w->ships);
}

}  // namespace

BENCHMARK(ScanPassOf300)->Unit(benchmark::kMicrosecond);
BENCHMARK(PairDistances)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepWith60FightersInFlight)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScanPassOfGrid)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Scan pass",
        {{"scan pass of 300 ships of 10 races / pairwise distances of 300 ships", "ScanPassOf300", "PairDistances",
          bench_support::kCpuTime, "<= 32"},
         {"battle step with 60 fighters in flight / pairwise distances of 300 ships", "StepWith60FightersInFlight",
          "PairDistances", bench_support::kCpuTime, ""},
         {"scan pass of 400 ships / of 200 ships (same grid)", "ScanPassOfGrid/400", "ScanPassOfGrid/200",
          bench_support::kCpuTime, "<= 4.5"}});
    delete gFighters;
    gFighters = nullptr;
    delete gWorld;
    gWorld = nullptr;
    return code;
}
