// The particle step and the flare set's occlusion tests, each beside a
// reference:
// - one step of 3,000 live particles that carry flares, snake trails and
//   emitters, beside a plain loop doing the same arithmetic (integrate the
//   velocity, lerp size and colour, age) on an array of 3,000 records;
// - one frame of 200 flares with one occlusion query each, beside the same
//   flares drawn without queries (headless GL).
// The ratio lines at the end give each beside its reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "engine/effects/dflares.h"
#include "engine/effects/particlesystem.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "platform/random.h"
#include "support/ratios.h"

namespace {

constexpr int kParticles = 3000;
constexpr float kDt = 1.0f / 60;

const char* const kDefs = R"(
PARTICLE "p"
  velocity [<-1,-1,-1>, <1,1,1>]
  FLARE type 2 size 3 { cont lerp 3, 1 } color <1, 0.5, 0.2> { cont lerp <1,0.5,0.2>, <0.2,0.1,0> } END
  SNAKE type 13 period 0.1 attack 0.1 sustain 0.2 decay 0.5 startradius 1 endradius 3 color <0.4,0.4,0.4> END
  EMITTER period 100 velocity 1 EMIT duration 0.1 END END
END)";

struct Setup {
    DFlareSet set;
    Setup() {
        cParticleSystem::CreateEmpty();
        set.Init(nullptr);
        CVReader r;
        r.OpenMemory("bench.prt", kDefs, std::char_traits<char>::length(kDefs));
        ReadParticleFile(&r, *cParticleSystem::Instance);
        const cParticleDesc* d = GetParticleDesc("p");
        for (int i = 0; i < kParticles; ++i) cParticle::Create(&set, d);
        for (int i = 0; i < 5; ++i) cParticleSystem::Instance->Update(kDt);
    }
    ~Setup() { cParticleSystem::Destroy(); }
};

void ParticleStep(benchmark::State& state) {
    Setup s;
    for (auto _ : state) cParticleSystem::Instance->Update(kDt);
    state.counters["live"] = cParticleSystem::Instance->LiveCount;
}

// The same step followed by the trails: snake steps and their bands.
void ParticleStepWithTrails(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        cParticleSystem::Instance->Update(kDt);
        s.set.FrameTime = kDt;
        s.set.BuildTrails();
    }
    state.counters["vertices"] = s.set.TrailRows[5].Count + s.set.TrailRows[4].Count;
}

struct Plain {
    Vector3 pos, vel;
    float size, age;
    float colour[3];
};

void PlainLoop(benchmark::State& state) {
    std::vector<Plain> a(kParticles);
    for (auto& p : a) p.vel = MakeVector(0.1f, 0.2f, 0.3f);
    for (auto _ : state) {
        for (auto& p : a) {
            p.age += kDt;
            p.pos = VectorAdd(p.pos, VectorScale(p.vel, kDt));
            const float f = p.age / 100.0f;
            p.size = 3 + f * (1 - 3);
            p.colour[0] = 1 + f * (0.2f - 1), p.colour[1] = 0.5f + f * (0.1f - 0.5f), p.colour[2] = 0.2f - 0.2f * f;
        }
        benchmark::DoNotOptimize(a.data());
    }
}

struct FlareScene {
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<DFlareSet> set;
    bool ok = false;
    FlareScene() {
        ds = quarn::test::StartGlSpace(640, 480, ctx);
        if (!ds) return;
        const float zn = 1, zf = 10000, s = 1.0f / std::tan(0.6f);
        Matrix4 p;
        p.m[0][0] = s / ds->Aspect, p.m[1][1] = s, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1;
        p.m[3][2] = -zn * zf / (zf - zn);
        ds->SetProjectionTransform(p);
        set = std::make_unique<DFlareSet>();
        set->Init(ds.get());
        Rand15Seed(3);
        for (int i = 0; i < 200; ++i) {
            DFlare* f = DFlare::Create(set.get());
            f->SetType(false, 1);
            f->Position = MakeVector(float(Rand15() % 600) - 300, float(Rand15() % 400) - 200, 500);
            f->Size = 100;
        }
        ok = true;
    }
};

// One scene for the whole run (one GL context), deleted before exit.
FlareScene* gScene = nullptr;
FlareScene& Scene() {
    if (!gScene) gScene = new FlareScene();
    return *gScene;
}

void Flares(benchmark::State& state, bool queries) {
    FlareScene& scene = Scene();
    if (!scene.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    scene.set->NoTests = queries ? 0 : 1;
    for (auto _ : state) {
        scene.set->Render();
    }
    state.counters["queries"] = scene.set->Figures.Queries;
}

}  // namespace

BENCHMARK(ParticleStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleStepWithTrails)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Flares, with_queries, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Flares, without_queries, false)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    using bench_support::kCpuTime;
    const int code = bench_support::RunWithRatios(
        argc, argv, "Particles and flares (lower is faster)",
        {{"particle step / plain loop (CPU)", "ParticleStep", "PlainLoop", kCpuTime, ""},
         {"particle step with trails / plain loop (CPU)", "ParticleStepWithTrails", "PlainLoop", kCpuTime,
          ""},
         {"flares with queries / without (wall clock)", "Flares/with_queries", "Flares/without_queries",
          bench_support::kRealTime, ""}});
    delete gScene;
    gScene = nullptr;
    return code;
}
