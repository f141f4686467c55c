// What an area explosion costs a mission script: one `areaExplosion` call
// at the middle of 300 battle ships spread 400 to 3400 units out (each is
// tested for the blast's reach and damage factor; the radius of 100 leaves
// every factor below the tenth that hits), beside a plain C++ loop doing
// the same distance tests and factors. The ratio line gives script time
// per call over C++ time per pass: dispatch, argument conversion, the
// shot's set-up and its shield and reach passes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "scriptworld.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "universe/uship.h"

namespace {

constexpr int kShips = 300;
constexpr float kRadius = 100;

// 300 ships of the first defined race in an unbuilt battle scene (the blast
// needs the scene's ship list, not a running battle) and the parsed call.
struct Field : ScriptWorld {
    std::vector<TShip*> ships;
    ExpElement* call = nullptr;

    Field() {
        Universe = universe;
        int race = 1;
        while (race < TScene::kRaces && !Universe->Races[race].Defined) ++race;
        tScene = new TScene;
        for (int i = 0; i < kShips; ++i) {
            auto* u = new UShip;
            if (!u->Init() || !u->SetClass(1)) std::abort();
            u->SetRace(race);
            auto* s = new TShip();
            s->uShip = u;
            const float d = 400.0f + 10.0f * float(i), a = 0.7f * float(i);
            s->WorldPos = MakeVector(d * std::cos(a), 0.1f * d, d * std::sin(a));
            tScene->LinkShip(s, false);
            ships.push_back(s);
        }
        if (!ExprParse("areaExplosion(0, 0, 0, 0, 1, 1, 100, 10, 500, 20, 5)", call, nullptr, nullptr, 1) || !call)
            std::abort();
    }
};

Field& TheField() {
    static Field* f = new Field;
    return *f;
}

void BM_ScriptExplosion(benchmark::State& state) {
    Field& f = TheField();
    double sum = 0;
    for (auto _ : state) sum += static_cast<double>(f.call->Evaluate(f.global, false));
    benchmark::DoNotOptimize(sum);
    if (sum != double(state.iterations())) state.SkipWithError("a call failed");
}

// The same reach test and factor for every ship, written straight.
void BM_NativePass(benchmark::State& state) {
    Field& f = TheField();
    int hit = 0;
    for (auto _ : state)
        for (TShip* s : f.ships) {
            const Vector3& p = s->WorldPos;
            const float k = TShot::BlastFactor(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), kRadius);
            hit += s->HasRace() && k >= 0.1f;
        }
    benchmark::DoNotOptimize(hit);
}

BENCHMARK(BM_ScriptExplosion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NativePass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv, "Ratio (CPU time per blast over 300 ships, script / C++)",
                                        {{"areaExplosion reaching 300 ships", "BM_ScriptExplosion", "BM_NativePass",
                                          bench_support::kCpuTime, ""}});
}
