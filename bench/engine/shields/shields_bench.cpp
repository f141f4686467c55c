// Shields and wormholes, each beside a reference:
// - four bubble shields updating (wave step, 3,321 vertices written into
//   their buffers each), beside copying the same vertex bytes with memcpy;
// - one frame (update and drawing, flares and trails included) of a scene
//   with one wormhole of 1,000 particles, beside the frame of an empty scene.
// Headless GL; the textures come from the built demo game folder. The ratio
// table closes the output.
#include <benchmark/benchmark.h>

#include "support/ratios.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "engine/crafts/scrafts.h"
#include "engine/effects/dflares.h"
#include "engine/holes/swormhole.h"
#include "engine/scene/scene.h"
#include "engine/shields/sshield.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "platform/random.h"

namespace {

constexpr float kDt = 1.0f / 60;

// Built once by TheWorld() and shared by the benchmarks that need GL. Declaration order matters at
// the end: members are destroyed in reverse, so ctx, declared first, outlives everything the
// destructor body resets.
struct World {
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<CVDisk> disk;
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<SScene> shields, hole, empty;
    std::vector<SShield*> bubbles;
    // Set only by the constructor's last statement. After an early return it stays false and the
    // scenes may be null or half filled, so a benchmark must test it before touching them.
    bool ok = false;

    // Needs ds, since it reads the aspect ratio and hands the raw pointer to the scene. The
    // projection copies view z into w; f = 1 / tan(0.6) gives a vertical half angle of 0.6
    // radians, and the depth numerator is 0 at z = 1 and reaches zf at z = 100000.
    std::unique_ptr<SScene> Scene() {
        auto s = std::make_unique<SScene>();
        s->Init(nullptr, ds.get(), true);
        const float zn = 1, zf = 100000, f = 1.0f / std::tan(0.6f);
        Matrix4 p;
        p.m[0][0] = f / ds->Aspect, p.m[1][1] = f, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1;
        p.m[3][2] = -zn * zf / (zf - zn);
        s->Projection = p;
        s->View = IdentityMatrix();
        return s;
    }

    World() {
        disk = std::make_unique<CVDisk>();
        disk->Init();
        disk->SetFolder(QUARN_GAME_DIR);
        // Published before anything below loads a texture, because the textures come from this
        // folder.
        VDisk = disk.get();
        ds = quarn::test::StartGlSpace(640, 480, ctx);
        if (!ds) return;
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\");
        // A fixed seed, so that whatever draws from Rand15 below gets the same numbers in every
        // run.
        Rand15Seed(5);
        shields = Scene();
        for (int i = 0; i < 4; ++i) {
            auto* ship = new SShip();
            ship->Init(shields.get(), nullptr, false, false, ENT_SHIP);
            // Places the four ships 3000 apart and centred on the view axis: x = -4500, -1500,
            // 1500 and 4500.
            ship->Local = TranslationMatrix(float(i) * 3000 - 4500, 0, 8000);
            ship->EmitterA = MakeVector(0, -400, 0);
            ship->EmitterB = MakeVector(0, 400, 0);
            auto* s = new SShield();
            s->Init(shields.get(), ship, 1.0471976f, true);
            // A bubble that cannot be built ends the constructor with ok still false and with hole
            // and empty still null.
            if (!s->InitBubble(1000)) return;
            bubbles.push_back(s);
        }
        shields->Update(kDt);
        // Each bubble is hit once, outside the timed loops. UpdateBubbles adds no further hits, so
        // a longer run steps further away from this one.
        for (SShield* s : bubbles) s->Hit(2.0f, MakeVector(0, 0, 0), 0);
        hole = Scene();
        const float colour[4] = {0.5f, 0.7f, 1, 1};
        auto* w = new SWormhole();
        w->Init(hole.get(), 2000, WORMHOLE_FLARE_A | WORMHOLE_FLARE_B | WORMHOLE_PLATES, colour, 30);
        w->MaxParticles = 1000;
        w->Local = TranslationMatrix(0, 0, 6000);
        w->PrepareTree();
        empty = Scene();
        // Three untimed frames each, 0.05 s of simulated time, keep first-frame work out of the
        // measurement. The comma puts both calls in the loop body.
        for (int i = 0; i < 3; ++i) FrameOf(hole.get()), FrameOf(empty.get());
        ok = true;
    }
    // The scenes hold the raw DSpace pointer, so they go before ds, and ds goes before the GL
    // context. VDisk is cleared while disk still exists, so the global never points at a destroyed
    // disk.
    ~World() {
        shields.reset();
        hole.reset();
        empty.reset();
        ds.reset();
        VDisk = nullptr;
    }
    // One step and one draw. The flare set is drawn separately after the scene, so the world
    // matrix is put back to identity first and the set gets its own time step before it renders.
    void FrameOf(SScene* s) {
        s->Update(kDt);
        s->Render();
        ds->SetWorldTransform(IdentityMatrix());
        s->FlareSet->FrameTime = kDt;
        s->FlareSet->Render();
    }
    // Calls the bubbles directly instead of going through SScene::Update, so the timing holds no
    // scene walk and no drawing.
    void UpdateBubbles() {
        for (SShield* s : bubbles) s->Bubble->Update(kDt);
    }
};

World* gWorld = nullptr;
// Builds the world on first use, before the caller's timed loop starts. A world that failed is
// kept too, so setup is not tried again for the next benchmark.
World& TheWorld() {
    if (!gWorld) gWorld = new World();
    return *gWorld;
}

void BubbleUpdates(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("no GL context or no demo textures");
    for (auto _ : state) w.UpdateBubbles();
    state.counters["vertices"] = double(w.bubbles.size() * ShieldBubble::kVertices);
}

void CopyVertexBytes(benchmark::State& state) {
    // The 4 has to match the number of bubbles the World constructor makes, or the ratio compares
    // different amounts of data: 4 x 3,321 = 13,284 vertices.
    const size_t bytes = 4 * ShieldBubble::kVertices * sizeof(FxLitVertex);
    // Both vectors are filled here, so their memory has been written once before the first timed
    // copy.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
}

void WormholeFrame(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("no GL context or no demo textures");
    for (auto _ : state) w.FrameOf(w.hole.get());
}

// Runs the same FrameOf as WormholeFrame on a scene with no entities added, so the ratio shows
// what the wormhole adds to the fixed cost of a frame.
void EmptyFrame(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("no GL context or no demo textures");
    for (auto _ : state) w.FrameOf(w.empty.get());
}

}  // namespace

BENCHMARK(BubbleUpdates)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyVertexBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(WormholeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const int code = bench_support::RunWithRatios(
        argc, argv, "Shields and wormholes",
        {{"four bubble updates / memcpy of their vertices", "BubbleUpdates", "CopyVertexBytes",
          bench_support::kCpuTime, ""},
         {"wormhole frame (1,000 particles) / empty frame", "WormholeFrame", "EmptyFrame", bench_support::kCpuTime,
          ""}});
    // Runs after the last benchmark and before main returns, so the GL objects go while the
    // program is still whole. The pointer is null if a filter ran only CopyVertexBytes, and delete
    // accepts that.
    delete gWorld;
    gWorld = nullptr;
    return code;
}
