// The weapons' battle step, beside a reference:
// - 200 demo frigates in two hostile fleets of 100 facing each other 2,000
//   units apart, four weapons each (three projectile weapons aimed at an
//   enemy ship, one flak weapon choosing among the 50 enemy craft by its
//   scoring), charged a fifth of a salvo per step: every weapon's tick
//   (effective target, flak choice, firing with hit chance, line of fire
//   and aiming point) and every shot in flight's tick (flight, shield
//   test, impact);
// - a plain loop measuring the distance of every pair of the same ships;
// - the line of fire of every ship to its target, through the scene's ship
//   intersection (the nearest collision volume on the ray), beside the
//   sphere test of every other ship's radius that it replaced.
// The demo universe and meshes come from the built game folder; the device
// is the null device. The ratio table closes the output.
#include <benchmark/benchmark.h>

#include "support/demoworld.h"
#include "support/pairdistances.h"
#include "support/ratios.h"

#include <cmath>
#include <vector>

#include "basic/core/error.h"
#include "platform/random.h"
#include "engine/scene/picking.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

constexpr int kShips = 200;
constexpr int kWeaponsPerShip = 4;
constexpr float kDt = 0.05f;

void Phases(UDeviceType& t, int travel, float speed, int end) {
    auto& w = t.v.weapon;
    w.Start[0] = {0, 0}, w.Start[1] = {0, 0};
    w.Travel[0] = {travel, speed}, w.Travel[1] = {0, 0};
    w.End[0] = {end, 0}, w.End[1] = {0, 0};
}

struct World : bench_support::DemoWorld {
    std::vector<TShip*> ships;
    std::vector<TWeapon*> weapons;
    TShot craftCarrier;  // the carrier shot the craft among the ships name
    bool ok = false;

    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        Rand15Seed(11);
        const int a = 1, b = 2;
        universe->Relations[a][b] = universe->Relations[b][a] = 2;
        universe->EnergySystem.Period = 1.0f;
        for (int band = 1; band <= 5; ++band)
            for (int target = 0; target < 30; ++target) universe->BaseHitChance[1][target][band] = 0.5f;
        // Type 1: a carried projectile weapon without damage (the ships stay
        // as they are); type 2: the same as a flak weapon.
        for (int id : {1, 2}) {
            UDeviceType& t = universe->DeviceTypes[id];
            t.Mesh[0] = 0;
            t.EnergyIn = 10;
            auto& w = t.v.weapon;
            w.Carried = 1;
            w.Charge = 1;
            w.GroupFire = 1;
            w.CountDec = 0;
            w.HitChanceCat = 1;
            w.DamageShield = w.DamageHull = w.DamageDevice = w.DamageEnergy = 0;
            w.DeviceHitChance = 0;
            w.ReserveCons = 0;
            t.Crisis = 0;
            w.Blinder = 0;
            for (uint8_t& p : w.Purpose) p = 0;
            w.Purpose[id == 2 ? 5 : 2] = 1;
            w.AutoDistance = id == 2 ? 5000.0f : 0.0f;
            Phases(t, 2, 4000, 1);
        }
        for (int i = 0; i < kShips; ++i) {
            const bool first = i < kShips / 2;
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(2)) return;
            u->SetName("Bench");
            u->SetParent(universe.get(), 0);
            u->SetRace(first ? a : b);
            for (int type : {1, 1, 1, 2})
                if (!u->InstallDevice(type, 0)) return;
            auto* s = new TShip();
            s->Init(battle.get(), u, true);
            const int k = i % (kShips / 2);
            const Vector3 p{float(k % 10) * 300.0f, float(k / 10) * 300.0f, first ? 0.0f : 2000.0f};
            s->SetTransform(p, {0, first ? 0.0f : 3.14159265f, 0});
            s->World = s->Local;
            s->WorldPos = p;
            s->Radius = 60;
            s->GoRound = 0;
            // Every fourth ship flies as a craft of kinds 3, 5 and 6 in turn.
            if (i % 4 == 3) {
                s->CarrierShot = &craftCarrier;
                s->CraftKind = (i / 4) % 3 == 0 ? 3 : (i / 4) % 3 == 1 ? 5 : 6;
            }
            ships.push_back(s);
        }
        for (int i = 0; i < kShips; ++i) {
            TShip* s = ships[size_t(i)];
            for (TShip* o : ships) o->Detected[s->GetRaceIndex()] = 1;
            const int j = (i + kShips / 2) % kShips;
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) {
                TWeapon* w = d->AsTWeapon();
                if (!w) continue;
                w->SetActive(true, false);
                if (!w->IsFlak()) w->SetTarget(ships[size_t(j)], false);
                w->EnergyStored = float(Rand15() % 10);
                weapons.push_back(w);
            }
        }
        // The ships' collision volumes where they stand (the ship's entity
        // update sets them from its box).
        for (TShip* s : ships)
            if (auto* v = static_cast<SSphericIsect*>(s->Intersector)) {
                v->VolumeToWorld = s->GetBoxToWorld();
                v->WorldToVolume = s->GetWorldToBox();
                v->Centre = s->BoxCentre;
            }
        ok = weapons.size() == size_t(kShips * kWeaponsPerShip);
    }
    TShip* TargetOf(size_t i) const { return ships[(i + kShips / 2) % kShips]; }
    ~World() override {
        for (TShip* s : ships) s->CarrierShot = nullptr;
        battle.reset();
    }
};

World* gWorld = nullptr;
World* Get() {
    if (!gWorld) gWorld = new World();
    return gWorld;
}

void WeaponsStep(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    size_t shots = 0;
    for (auto _ : state) {
        for (TWeapon* weapon : w->weapons) {
            weapon->AddEnergy(2.0f);
            weapon->WeaponTick(kDt);
        }
        shots = 0;
        for (TWeapon* weapon : w->weapons)
            for (TShot* s = weapon->Shots.First; s;) {
                TShot* n = s->NextShot;
                s->Tick(kDt);
                ++shots;
                s = n;
            }
        benchmark::ClobberMemory();
    }
    state.counters["shots_in_flight"] = double(shots);
    state.SetItemsProcessed(state.iterations() * kShips);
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

// The line of fire of every ship to its target through the ships'
// collision volumes.
void LineOfFire(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    int blocked = 0;
    for (auto _ : state) {
        blocked = 0;
        for (size_t i = 0; i < w->ships.size(); ++i)
            blocked += TShot::LineOfFireBlocked(w->battle.get(), w->ships[i], w->TargetOf(i));
        benchmark::DoNotOptimize(blocked);
    }
    state.counters["blocked"] = double(blocked);
    state.SetItemsProcessed(state.iterations() * kShips);
}

// The reference: the test it replaced, every other ship's sphere of its
// radius met before 0.99 of the way.
void SphereLineOfFire(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    auto meets = [](const Vector3& a, const Vector3& b, const Vector3& c, float r) {
        const Vector3 d = VectorSub(b, a), m = VectorSub(a, c);
        const float A = VectorDot(d, d), B = 2 * VectorDot(m, d), C = VectorDot(m, m) - r * r;
        if (!(A > 0) || C < 0) return false;
        const float disc = B * B - 4 * A * C;
        if (disc < 0) return false;
        const float t = (-B - std::sqrt(disc)) / (2 * A);
        return t >= 0 && t < 0.99f;
    };
    int blocked = 0;
    for (auto _ : state) {
        blocked = 0;
        for (size_t i = 0; i < w->ships.size(); ++i) {
            TShip* from = w->ships[i];
            TShip* to = w->TargetOf(i);
            for (TShip* o = w->battle->Ships.First; o; o = o->Next) {
                if (o == from || o == to || !(o->Radius > 0)) continue;
                if (meets(from->WorldPos, to->WorldPos, o->WorldPos, o->Radius)) {
                    ++blocked;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(blocked);
    }
    state.counters["blocked"] = double(blocked);
    state.SetItemsProcessed(state.iterations() * kShips);
}

}  // namespace

BENCHMARK(LineOfFire)->Unit(benchmark::kMicrosecond);
BENCHMARK(SphereLineOfFire)->Unit(benchmark::kMicrosecond);
BENCHMARK(WeaponsStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(PairDistances)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Weapons' battle step",
        {{"step of 200 ships x 4 weapons and their shots / pairwise distances of 200 ships", "WeaponsStep",
          "PairDistances", bench_support::kCpuTime, ""},
         {"line of fire of 200 ships by collision volumes / by the spheres of their radii", "LineOfFire",
          "SphereLineOfFire", bench_support::kCpuTime, "<= 2"}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
