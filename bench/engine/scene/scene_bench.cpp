// SScene::Update + SScene::Render of 5,000 boxed mesh entities (a small
// sphere each, 10 % of them moving every frame) beside the reference a user
// would otherwise write: a plain loop that multiplies the same matrices and
// draws the same mesh part at each entity's place. The ratio line at the
// end gives scene / plain loop; the counter "cached_reads" the share of
// box-matrix reads served from the entities' caches.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "engine/scene/scene.h"
#include "engine/scene/smesh.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "support/ratios.h"

namespace {

constexpr int kSize = 256;
constexpr int kEntities = 5000;
constexpr float kPi = 3.14159265f;

struct World {
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<SScene> scene;
    DMesh* mesh = nullptr;
    DLight* sun = nullptr;
    std::vector<SMesh*> entities;
    std::vector<Matrix4> locals;  // the plain loop's copies
    int frame = 0;

    bool Init() {
        ds = quarn::test::StartGlSpace(kSize, kSize, ctx);
        if (!ds) return false;
        ds->BumpMaps = false;
        mesh = Mesh_SphereSect(ds.get(), 0, 2 * kPi, 12, -kPi / 2, kPi / 2, 6, 0, 1, 0, 1, MESHFVF_NORMAL_TEX);
        if (!mesh) return false;
        mesh->ComputeBounds();
        sun = DLight::Create(ds.get());
        sun->Light.Type = GFXLIGHT_DIRECTIONAL;
        sun->Light.Direction = {1, -0.5f, 1};
        sun->Light.Diffuse = {1, 1, 1, 1};
        sun->Apply();
        sun->Enable(true);
        scene = std::make_unique<SScene>();
        scene->Init(nullptr, ds.get(), false);
        const float s = 1.0f / std::tan(0.6f), zn = 1, zf = 5000;
        Matrix4 p;
        p.m[0][0] = s, p.m[1][1] = s, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1, p.m[3][2] = -zn * zf / (zf - zn);
        scene->Projection = p;
        scene->View = IdentityMatrix();
        // A block of 50 x 100 spheres in front of the camera.
        for (int i = 0; i < kEntities; ++i) {
            auto* e = new SMesh();
            e->Init(scene.get(), mesh, nullptr, ENT_MESH);
            e->Local = TranslationMatrix(float(i % 50) * 4 - 100, float(i / 50 % 10) * 4 - 20, 60 + float(i / 500) * 8);
            entities.push_back(e);
            locals.push_back(e->Local);
        }
        return scene->Prepare();
    }
    // Moves every tenth entity a little.
    void Move() {
        ++frame;
        for (int i = 0; i < kEntities; i += 10) {
            locals[size_t(i)].m[3][1] += (frame & 1) ? 0.01f : -0.01f;
            entities[size_t(i)]->Local = locals[size_t(i)];
        }
    }
    void Clear() { ds->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0, 1.0f, 0); }
};

World* gWorld = nullptr;

// One frame of the scene: move, update, render.
void SceneFrame() {
    gWorld->Move();
    gWorld->Clear();
    gWorld->scene->Update(0.016f);
    gWorld->scene->Render();
}

// One frame of the plain loop: world = local (no parent), the same part
// drawn with the same states per entity (no culling, no points).
void PlainFrame() {
    DSpace* ds = gWorld->ds.get();
    gWorld->Move();
    gWorld->Clear();
    ds->SetProjectionTransform(gWorld->scene->Projection);
    ds->SetViewTransform(gWorld->scene->View);
    ds->Device->SetRenderState(GFXRS_LIGHTING, 1);
    ds->SetDepthMode(true, true);
    for (const Matrix4& l : gWorld->locals) {
        const Matrix4 w = MultiplyMatrix(l, IdentityMatrix());
        ds->SetWorldTransform(w);
        gWorld->mesh->RenderPart(gWorld->mesh->Parts, w.m[3][2], 0.05f, true, true, 0, 255);
    }
    ds->Device->SetRenderState(GFXRS_LIGHTING, 0);
}

double CachedShare() {
    return SBoxedEntity::MatrixReads
               ? 1.0 - double(SBoxedEntity::MatrixComputes) / double(SBoxedEntity::MatrixReads)
               : 0.0;
}

void BM_SceneUpdateRender(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no GL context");
        return;
    }
    SBoxedEntity::MatrixReads = SBoxedEntity::MatrixComputes = 0;
    for (auto _ : state) SceneFrame();
    state.counters["cached_reads"] = CachedShare();
}
BENCHMARK(BM_SceneUpdateRender)->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) PlainFrame();
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    World world;
    if (world.Init()) gWorld = &world;
    const int code = bench_support::RunWithRatios(
        argc, argv, "5,000 boxed mesh entities a frame (wall clock, lower is faster)",
        {{"scene update + render / plain loop", "BM_SceneUpdateRender", "BM_PlainLoop",
          bench_support::kRealTime, ""}});
    if (gWorld)
        std::printf("entities drawn as points by the scene (under two pixels): %d of %d\n",
                    gWorld->scene->PointsDrawn, kEntities);
    gWorld = nullptr;
    return code;
}
