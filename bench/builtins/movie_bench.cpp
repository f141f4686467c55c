// What driving a briefing movie from its script costs: one movie tick of a
// view of three layers with twenty sprites each, whose positions and
// velocities the script sets every frame (two parsed built-in calls per
// sprite, run with the sprite as the current object: class check, argument
// evaluation, field writes), beside the same field writes from a plain C++
// loop and the same tick. The ratio line closes the output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "support/glgame.h"
#include "support/ratios.h"
#include "builtins/builtins.h"
#include "platform/random.h"
#include "screens/briefing/blayer.h"
#include "screens/briefing/bmovie.h"
#include "screens/briefing/bobjects.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"

namespace {

constexpr float kDt = 1.0f / 60;
constexpr int kLayers = 3, kSprites = 20;

struct World {
    bench_support::GlGameDevice device;
    BMovie movie;
    std::vector<BSprite*> sprites;
    ExpElement* setPosition = nullptr;
    ExpElement* setVelocity = nullptr;
    bool ok = false;

    World() {
        if (!device.Start(256)) {
            std::fprintf(stderr, "no GL context\n");
            return;
        }
        DS = device.ds.get();
        Rand15Seed(5);
        RegisterCoreBuiltins();
        RegisterCatalogue();
        if (!RegisterBuiltins() || !movie.Start(nullptr, "m001")) {
            std::fprintf(stderr, "the built-ins or the demo movie do not start\n");
            return;
        }
        BView* view = movie.AddView();
        for (int l = 0; l < kLayers; ++l) {
            BLayer* layer = view->AddLayer(false);
            if (!layer) return;
            for (int i = 0; i < kSprites; ++i) {
                auto* s = new BSprite();
                if (!s->Init(layer, "fx\\flare_glow")) return;
                sprites.push_back(s);
            }
        }
        movie.SetCurrentView(view);
        // The script's writes: the frame counter M.t moves every sprite.
        ok = ExprParse("position(M.t * 0.5, 300 + M.t, 1.5, 1)", setPosition, nullptr, nullptr, 1) &&
             ExprParse("velocity(20, M.t * 0.1, 0, 0.01)", setVelocity, nullptr, nullptr, 1);
    }
    ~World() {
        if (setPosition) setPosition->Destroy();
        if (setVelocity) setVelocity->Destroy();
        movie.Close();
        DS = nullptr;
        device.Stop();
    }
};

World* gWorld = nullptr;
World& TheWorld() {
    if (!gWorld) gWorld = new World();
    return *gWorld;
}

void ScriptDrivenTick(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("no GL context or no demo game folder");
    float t = 0;
    for (auto _ : state) {
        w.movie.vars->SetVar("t", t);
        for (BSprite* s : w.sprites) {
            w.setPosition->Evaluate(s, true);
            w.setVelocity->Evaluate(s, true);
        }
        w.movie.Tick(kDt);
        t += 1;
    }
    benchmark::DoNotOptimize(w.sprites.front()->position[0]);
    state.counters["objects"] = double(w.sprites.size());
}

void PlainTick(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("no GL context or no demo game folder");
    float t = 0;
    for (auto _ : state) {
        w.movie.vars->SetVar("t", t);
        for (BSprite* s : w.sprites) {
            s->SetPosition(t * 0.5f, 300 + t);
            s->SetScales(1.5f, 1);
            s->StopWander();
            s->SetVelocity(20, t * 0.1f);
            s->SetScaleVelocities(0, 0.01f);
        }
        w.movie.Tick(kDt);
        t += 1;
    }
    benchmark::DoNotOptimize(w.sprites.front()->position[0]);
}

}  // namespace

BENCHMARK(ScriptDrivenTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainTick)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const int code = bench_support::RunWithRatios(
        argc, argv, "Briefing movie built-ins",
        {{"movie tick, 3 layers x 20 sprites set by script / set in C++", "ScriptDrivenTick", "PlainTick",
          bench_support::kCpuTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
