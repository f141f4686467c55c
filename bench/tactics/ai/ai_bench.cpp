// The battle AI's condition cycle, beside a reference:
// - 29 demo corvettes of four races, each refitted with 20 pulse lasers
//   (the class gets further weapon slots for the benchmark), every ship
//   detected and identified by every race and every race hostile to the
//   others; one iteration runs the unit distance tables and the condition
//   cycle of the four race AIs (stances, inventory, countermeasures,
//   firepower and launcher assessment, condition events, commands, target
//   choice, shields, steering, engines);
// - a plain loop over the same 4 x 29 x 29 unit pairs and 20 weapons doing
//   one multiply-add each.
// The demo universe and meshes come from the built game folder; the device
// is the null device. The ratio table closes the output.
#include <benchmark/benchmark.h>

#include "support/demoworld.h"
#include "support/ratios.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/random.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/devices/tdevice.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

constexpr int kUnits = 29;
constexpr int kRaces = 4;
constexpr int kWeapons = 20;
constexpr int kWeaponType = 1;  // the demo's pulse laser
constexpr int kClass = 1;       // the demo's corvette

struct World : bench_support::DemoWorld {
    std::unique_ptr<TScene> scene;
    bool ok = false;

    // The corvette gets logical weapon slots up to 20 weapons, sharing the
    // mount of its second weapon slot.
    bool RefitClass() {
        UShipClass& c = universe->ShipClasses[kClass];
        const int weaponSlot = 2;
        if (c.NumLogSlots < weaponSlot || !c.LogSlots[weaponSlot]) return false;
        int weapons = 0;
        for (int s = 1; s <= c.NumLogSlots; ++s) weapons += c.LogSlots[s] && c.LogSlots[s][30];
        while (weapons < kWeapons && c.NumLogSlots < kMaxLogSlots) {
            const int s = ++c.NumLogSlots;
            c.LogSlots[s] = new uint8_t[kDeviceSetFlags];
            std::memcpy(c.LogSlots[s], c.LogSlots[weaponSlot], kDeviceSetFlags);
            c.PhysSlots[s] = c.PhysSlots[weaponSlot];
            ++weapons;
        }
        return weapons >= kWeapons;
    }

    bool Build() {
        if (!Open(QUARN_GAME_DIR) || !RefitClass()) return false;
        Rand15Seed(7);
        universe->EnergySystem.Period = 0.04f;
        auto* location = new ULocation;
        location->Init();
        location->SetName("Bench");
        location->SetParent(universe.get(), 0);
        for (int i = 0; i < kUnits; ++i) {
            auto* s = new UShip;
            s->Init();
            s->SetClass(kClass);
            s->SetParent(location, 0);
            s->SetRace(i % kRaces);
            s->RemoveDevices();
            const UShipClass& c = universe->ShipClasses[kClass];
            int placed = 0;
            for (int slot = 1; slot <= c.NumLogSlots && placed < kWeapons; ++slot)
                if (c.LogSlots[slot] && c.LogSlots[slot][30] && s->InstallDevice(kWeaponType, slot)) ++placed;
            for (int type : {3, 4, 7, 8, 9}) s->InstallDevice(type, 0);
            // A ring 2500 units across: every pair within weapon range.
            const float a = 6.2831853f * float(i) / float(kUnits);
            s->Position = Vector3(1250 * std::cos(a), float(i % 3) * 100, 1250 * std::sin(a));
        }
        scene = std::make_unique<TScene>();
        scene->DS = ds.get();
        if (!scene->Init(nullptr, 0, {location})) return false;
        for (int r = 0; r < kRaces; ++r)
            if (!scene->AIRaces[r]) {
                auto* ai = new TAIRace;
                ai->Init(scene.get(), r, nullptr);
                scene->AIRaces[r] = ai;
            }
        for (TShip* t = scene->Ships.First; t; t = t->Next)
            for (int r = 0; r < kRaces; ++r) t->Detected[r] = 1, t->Identified[r] = 1;
        for (int r = 0; r < kRaces; ++r)
            for (int o = 0; o < kRaces; ++o)
                if (o != r) scene->AIRaces[r]->Relations[o] = TAIRace::kHostile;
        int units = 0;
        for (TShip* t = scene->Ships.First; t; t = t->Next) units += t->UnitSlot > 0;
        scene->UpdateUnitDistances();
        ok = units == kUnits;
        return ok;
    }
    ~World() override { scene.reset(); }
};

World* gWorld = nullptr;

void BM_AICycle(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no battle");
        return;
    }
    TScene* s = gWorld->scene.get();
    for (auto _ : state) {
        s->UpdateUnitDistances();
        for (TAIRace* ai : s->AIRaces)
            if (ai) ai->Process();
    }
    // What the cycle worked on: devices and listed weapons per unit.
    double devices = 0, weapons = 0, units = 0;
    for (TAIRace* ai : s->AIRaces)
        for (int u = 1; ai && u < TAIRace::kUnits; ++u)
            if (const TAIUnit* unit = ai->Units[u]; unit && unit->DecMaker) {
                ++units;
                weapons += unit->WeaponCount;
                for (TDevice* d = unit->Ship->FirstDevice(); d; d = d->Next) devices += d->Category == 1;
            }
    state.counters["weapon_devices_per_ship"] = units ? devices / units : 0;
    state.counters["listed_weapons_per_unit"] = units ? weapons / units : 0;
}
BENCHMARK(BM_AICycle)->Unit(benchmark::kMicrosecond);

// One multiply-add per race, unit pair and weapon.
void BM_PlainPairs(benchmark::State& state) {
    std::vector<float> gain(size_t(kRaces) * kUnits * kUnits * kWeapons, 0.5f), weight(kWeapons, 1.25f);
    for (auto _ : state) {
        float sum = 0;
        size_t k = 0;
        for (int r = 0; r < kRaces; ++r)
            for (int i = 0; i < kUnits; ++i)
                for (int j = 0; j < kUnits; ++j)
                    for (int w = 0; w < kWeapons; ++w) sum += gain[k++] * weight[size_t(w)];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainPairs)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    World world;
    if (world.Build()) gWorld = &world;
    else std::fprintf(stderr, "the AI battle could not be built from %s\n", QUARN_GAME_DIR);
    return bench_support::RunWithRatios(
        argc, argv, "Condition cycle of 4 race AIs x 29 units x 20 weapons",
        {{"AI cycle / plain multiply-add loop", "BM_AICycle", "BM_PlainPairs", bench_support::kCpuTime, ""}});
}
