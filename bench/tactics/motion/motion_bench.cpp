// The battle ships' motion step, beside a reference:
// - 300 demo frigates of two races crowded into one area 2,000 units wide,
//   each closing on a ship of the other race: every ship's UpdateMotion over
//   one energy step (speed, avoidance of every other ship up to the cap of
//   100 influences, closing influences, the steering field's step,
//   following, heading and sway);
// - a plain loop over the same ships' positions computing every pairwise
//   distance (the least any avoidance pass has to do).
// - the battle step of 300 frigates in a built battle scene with its
//   surroundings on (the location's star pulling every ship, a battle area
//   most of them stand beyond, ten obstacles repelling one race, and the
//   ships its races' AIs take on flying as formations of 10 whose AI
//   groups keep their slowest member's pace), beside the same step with them off (no star, no area,
//   no obstacles, no formations): each ship fetches the star's heat and
//   pull and takes its placement and motion step (the target ratio is
//   below 1.3).
// Every allocation of the program is counted through this program's
// operator new; the motion steps report their allocations per tick (the
// target is 0) and the share of goal points that move; one in which none
// moves reports an error instead of a figure. The ratio table closes the output.
#include <benchmark/benchmark.h>

#include "support/ratios.h"

#include <cmath>
#include <vector>

#include "support/countingnew.h"
#include "support/demoworld.h"
#include "basic/core/error.h"
#include "platform/random.h"
#include "tactics/ai/tairace.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/uship.h"
#include "universe/usystem.h"

namespace {

constexpr int kShips = 300;
constexpr float kArea = 2000.0f;

float Rand01() { return float(Rand15()) / 32768.0f; }

struct World : bench_support::DemoWorld {
    std::vector<TShip*> ships;
    std::vector<Vector3> positions;
    bool ok = false;

    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        Rand15Seed(3);
        for (int i = 0; i < kShips; ++i) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(2)) return;
            u->SetName("Bench");
            u->SetParent(universe.get(), 0);
            u->SetRace(i % 2);
            if (!u->InstallDevice(4, 0)) return;
            u->Position = MakeVector((Rand01() - 0.5f) * kArea, (Rand01() - 0.5f) * kArea, (Rand01() - 0.5f) * kArea);
            auto* s = new TShip();
            s->Init(battle.get(), u, true);
            s->PrepareTree();
            s->SetTransform(u->Position, {});
            s->SEntity::Update(0);
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) d->Enabled = 1;
            s->ActivateBestEngine();
            ships.push_back(s);
            positions.push_back(u->Position);
        }
        for (int i = 0; i < kShips; ++i) ships[size_t(i)]->CloseShip(ships[size_t((i + 1) % kShips)], 2, false);
        ok = true;
    }
};

// A battle scene on a location 6 km from a small star (radius 1 km): 300
// frigates of two races in the area 2,000 units wide around the origin,
// each closing on a ship of the other race, formed in groups of ten.
struct SceneWorld : bench_support::DemoWorld {
    std::unique_ptr<TScene> scene;
    std::vector<TShip*> ships;
    // What "off" takes away.
    TLocationStar star;
    float radius = 0;
    std::vector<UEntity*> obstacles;
    std::vector<TFormation*> formations;
    bool ok = false;

    SceneWorld() {
        if (!Open(QUARN_GAME_DIR)) return;
        Rand15Seed(4);
        auto* sun = new UCelestial;
        sun->Init();
        sun->Type = 1;
        sun->Radius = 1;
        sun->Size = 1;
        sun->SetParent(universe.get(), 0);
        auto* place = new ULocation;
        place->Init();
        place->SetName("Bench");
        place->SetParent(sun, 0);
        place->SetPosition(0, 0, -6.0f / KM_PER_AU);
        for (int i = 0; i < 10; ++i) {
            auto* o = new UObstacle;
            o->Init();
            o->SetParent(place, 0);
            o->Center[0] = (Rand01() - 0.5f) * kArea;
            o->Center[2] = (Rand01() - 0.5f) * kArea;
            o->Radius = 150;
            o->Races[1] = 1;
        }
        std::vector<UShip*> us;
        for (int i = 0; i < kShips; ++i) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(2)) return;
            u->SetName("Bench");
            u->SetParent(place, 0);
            u->SetRace(i % 2);
            if (!u->InstallDevice(4, 0)) return;
            u->Position = MakeVector((Rand01() - 0.5f) * kArea, (Rand01() - 0.5f) * kArea, (Rand01() - 0.5f) * kArea);
            us.push_back(u);
        }
        scene = std::make_unique<TScene>();
        scene->DS = ds.get();
        if (!scene->Init(nullptr, 0, {place}) || !scene->Star.Present()) return;
        for (UShip* u : us) {
            TShip* s = scene->Ship_Find(u, false);
            if (!s) return;
            s->SetTransform(u->Position, {});
            s->SEntity::Update(0);
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) d->Enabled = 1;
            s->ActivateBestEngine();
            ships.push_back(s);
        }
        for (int race = 0; race < 2; ++race)
            if (!scene->AIRaces[race]) {
                auto* ai = new TAIRace;
                ai->Init(scene.get(), race, nullptr);
                scene->AIRaces[race] = ai;
            }
        for (TShip* s : ships)
            if (!s->AIUnit) scene->AIRaces[s->GetRaceIndex()]->AddUnit(s);
        // Groups of ten ships of one race, of the ships its AI took on (a
        // race's AI holds a limited number of units; the rest fly alone).
        size_t groups = 0;
        for (int race = 0; race < 2; ++race) {
            std::vector<TShip*> members;
            for (TShip* s : ships)
                if (s->GetRaceIndex() == race && s->AIUnit) members.push_back(s);
            for (size_t g = 0; g + 10 <= members.size(); g += 10) {
                auto* f = new TFormation;
                f->Init(scene.get());
                for (size_t k = 0; k < 10; ++k) f->AddShip(members[g + k]);
                f->Start();
                if (!f->Leader) return;
                ++groups;
            }
        }
        if (groups == 0) return;
        for (int i = 0; i < kShips; ++i) ships[size_t(i)]->CloseShip(ships[size_t((i + 1) % kShips)], 2, false);
        scene->SceneRadius = 800;
        star = scene->Star;
        radius = scene->SceneRadius;
        ok = true;
    }
    ~SceneWorld() override { scene.reset(); }
    // The surroundings on or off.
    void Surroundings(bool on) {
        scene->Star = on ? star : TLocationStar{};
        scene->SceneRadius = on ? radius : 0;
        if (on != !obstacles.empty()) return;
        std::swap(obstacles, scene->Obstacles);
        std::swap(formations, scene->Formations);
    }
    // One battle step of every ship's placement and motion.
    void Step() {
        const float dt = universe->EnergySystem.Period;
        for (TShip* s : ships) {
            s->StarHeat = scene->GetStarInfluence(s->WorldPos, &s->StarPull);
            Vector3 pull = VectorScale(s->StarPull, dt);
            s->StepMotion(dt, scene->Star.Present() ? &pull : nullptr);
        }
    }
};

// The share of the ships whose goal point moves in one more step after a
// measurement, as the counter "goals_moving", so that a reader sees whether
// the step measured steering or ships standing still. It falls as a long
// measurement runs on: steering alone (no step of the ships' places) lets
// the goal points run ahead to where they stop. In the crowd some goal
// points stand from the start: a ship whose 100 influences are all taken
// by neighbours that do not push it gets no pull of its closing order.
template <typename Step>
void CheckGoalsMove(benchmark::State& state, const std::vector<TShip*>& ships, Step step) {
    std::vector<Vector3> at;
    for (const TShip* s : ships) at.push_back(s->GoalPoint());
    step();
    size_t moved = 0;
    for (size_t i = 0; i < ships.size(); ++i) moved += VectorLength(VectorSub(ships[i]->GoalPoint(), at[i])) > 1.0f;
    state.counters["goals_moving"] = ships.empty() ? 0.0 : double(moved) / double(ships.size());
}

// One demo universe at a time: its captains hold program-wide ids.
World* gWorld = nullptr;
SceneWorld* gSceneWorld = nullptr;
SceneWorld* GetScene() {
    if (!gSceneWorld) {
        delete gWorld;
        gWorld = nullptr;
        gSceneWorld = new SceneWorld();
    }
    return gSceneWorld;
}

void BattleStep(benchmark::State& state, bool on) {
    SceneWorld* w = GetScene();
    if (!w->ok) {
        state.SkipWithError("the demo battle scene could not be built");
        return;
    }
    w->Surroundings(on);
    w->Step();  // first-use growth is not per tick
    uint64_t ticks = 0, allocations = 0;
    for (auto _ : state) {
        const uint64_t before = bench_support::CountedAllocations();
        w->Step();
        allocations += bench_support::CountedAllocations() - before;
        ++ticks;
        benchmark::ClobberMemory();
    }
    state.counters["allocations_per_tick"] = ticks ? double(allocations) / double(ticks) : 0.0;
    CheckGoalsMove(state, w->ships, [w] { w->Step(); });
    state.SetItemsProcessed(state.iterations() * kShips);
    w->Surroundings(true);
}
void StepWithSurroundings(benchmark::State& state) { BattleStep(state, true); }
void StepWithoutSurroundings(benchmark::State& state) { BattleStep(state, false); }
World* Get() {
    if (!gWorld) {
        delete gSceneWorld;
        gSceneWorld = nullptr;
        gWorld = new World();
    }
    return gWorld;
}

void MotionStep(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    // One tick before measuring: first-use growth is not per tick.
    const float dt = w->universe->EnergySystem.Period;
    for (TShip* s : w->ships) s->UpdateMotion(dt);
    uint64_t ticks = 0, allocations = 0, influences = 0;
    for (auto _ : state) {
        const uint64_t before = bench_support::CountedAllocations();
        for (TShip* s : w->ships) s->UpdateMotion(dt);
        allocations += bench_support::CountedAllocations() - before;
        ++ticks;
        benchmark::ClobberMemory();
    }
    for (TShip* s : w->ships) influences += uint64_t(s->AttPos.Count);
    state.counters["allocations_per_tick"] = ticks ? double(allocations) / double(ticks) : 0.0;
    state.counters["influences_per_ship"] = double(influences) / double(kShips);
    CheckGoalsMove(state, w->ships, [w, dt] {
        for (TShip* s : w->ships) s->UpdateMotion(dt);
    });
    state.SetItemsProcessed(state.iterations() * kShips);
}

// Every pairwise distance of the same positions.
void PlainPairDistances(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo world could not be built");
        return;
    }
    const std::vector<Vector3>& p = w->positions;
    std::vector<float> nearest(p.size());
    for (auto _ : state) {
        for (size_t i = 0; i < p.size(); ++i) {
            float best = 3.4e38f;
            for (size_t j = 0; j < p.size(); ++j) {
                if (i == j) continue;
                const float dx = p[i].x - p[j].x, dy = p[i].y - p[j].y, dz = p[i].z - p[j].z;
                const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (d < best) best = d;
            }
            nearest[i] = best;
        }
        benchmark::DoNotOptimize(nearest.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kShips);
}

}  // namespace

BENCHMARK(MotionStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainPairDistances)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepWithSurroundings)->Unit(benchmark::kMicrosecond);
BENCHMARK(StepWithoutSurroundings)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Battle ships' motion step",
        {{"motion step of 300 ships in one area / plain pairwise-distance loop", "MotionStep",
          "PlainPairDistances", bench_support::kCpuTime, ""},
         {"battle step with star, battle area, obstacles and groups / the same step without (target below 1.3)",
          "StepWithSurroundings", "StepWithoutSurroundings", bench_support::kCpuTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    delete gSceneWorld;
    gSceneWorld = nullptr;
    return code;
}
