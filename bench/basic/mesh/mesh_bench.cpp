// A 50,000-triangle mesh (a sphere section of 250 x 100 segments) drawn in
// each render mode through DMesh::RenderPart, beside the reference: the same
// buffers drawn with one indexed draw call of the device in fixed function
// (what a user would otherwise write). The ratio is the cost of the mode
// logic and its state set-up. Also the generation of the mesh's detail
// levels, beside a plain copy of its vertex and index arrays; and the
// reading of a small mesh file (the fuzz seed of two layers, 4 KB) whose
// header claims 65,535 parts or nodes, beside reading the file as written:
// the reader's time follows the file's size, not what its counts claim.
//
// The detail levels take some 160 to 200 times the copy of the arrays
// (7.3 ms against 46 us). The copy is the floor of touching the mesh's
// data once; the generation walks its 50,000 triangles six times: three
// coarser levels each keep a share of every batch's triangles (34% of the
// time), and each level gets its overlay, every corner's projection axis
// voted by the corner normals, its planar texture coordinate and its weld
// with the nearby corners through the grid of cells (the overlay 31%, the
// grid 8%), then the index buffer is rebuilt and the bounds measured (the
// copies and clears 11%). About 15 ns a corner visited: the work per
// corner is what the levels need, and the copy stays the reference for
// how far that is from reading the mesh once.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <memory>
#include <vector>

#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "support/ratios.h"

namespace {

constexpr int kSize = 256;
constexpr float kPi = 3.14159265f;

struct Scene {
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<DSpace> ds;
    DMesh* mesh = nullptr;
    DTexture* texture = nullptr;
    DTexture* bump = nullptr;
    DTexture* env = nullptr;
    DLight* sun = nullptr;

    bool Init() {
        ds = quarn::test::StartGlSpace(kSize, kSize, ctx);
        if (!ds) return false;
        // No illumination map file here: the mesh is built without it.
        const bool hadBump = ds->BumpMaps;
        ds->BumpMaps = false;
        mesh = Mesh_SphereSect(ds.get(), 0, 2 * kPi, 250, -kPi / 2, kPi / 2, 100, 0, 4, 0, 2, MESHFVF_BUMP);
        ds->BumpMaps = hadBump;
        if (!mesh) return false;
        texture = Solid(0xFFC08040u);
        bump = Solid(0x808080FFu);
        env = DTexture::CreateBlank(ds.get(), 4, 4, 4, GFXPOOL_MANAGED, 0, false);
        env->Texture->Release();
        env->Texture = nullptr;
        ds->Device->CreateCubeTexture(4, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &env->Texture);
        sun = DLight::Create(ds.get());
        sun->Light.Type = GFXLIGHT_DIRECTIONAL;
        sun->Light.Direction = {1, -0.5f, 1};
        sun->Light.Diffuse = sun->Light.Specular = {1, 1, 1, 1};
        sun->Apply();
        sun->Enable(true);
        Matrix4 proj = IdentityMatrix();
        proj.m[2][3] = 1, proj.m[3][3] = 0, proj.m[3][2] = -0.5f;
        ds->SetProjectionTransform(proj);
        ds->SetWorldTransform(TranslationMatrix(0, 0, 3));
        ds->Device->SetRenderState(GFXRS_LIGHTING, 1);
        ds->SetDepthMode(true, true);
        return true;
    }
    DTexture* Solid(uint32_t argb) {
        DTexture* t = DTexture::CreateBlank(ds.get(), 4, 4, 4, GFXPOOL_MANAGED, 0, false);
        GfxLockedRect lr;
        t->Texture->LockRect(0, 0, &lr, 0);
        for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(lr.pBits)[(i / 4) * (lr.Pitch / 4) + i % 4] = argb;
        t->Texture->UnlockRect(0, 0);
        return t;
    }
    // Sets the batch up for a mode: 0, 1, 2, 9 or 20.
    void Mode(int mode) {
        DMeshBatch* b = mesh->Parts->Finest->First;
        b->Texture = (mode == 1 || mode == 20 || mode == 0) ? texture : nullptr;
        b->BumpMap = mode == 20 ? bump : nullptr;
        b->Reflectivity = mode == 9 ? 0.5f : 0.0f;
        b->Reflective = mode == 9;
        mesh->EnvironmentTexture = mode == 9 ? env : nullptr;
        mesh->EffectShading = mode == 1 || mode == 2 || mode == 20;
    }
    ~Scene() {
        if (mesh) {
            DMeshBatch* b = mesh->Parts->Finest->First;
            b->Texture = b->BumpMap = nullptr;
            mesh->EnvironmentTexture = nullptr;
        }
        for (DTexture* t : {texture, bump, env})
            if (t) t->Destroy();
        while (ds && ds->Meshes.First) ds->Meshes.First->CacheDestroy();
        ds.reset();
    }
};

void BM_RenderMode(benchmark::State& state) {
    Scene s;
    if (!s.Init()) {
        state.SkipWithError("no GL context");
        return;
    }
    const int mode = int(state.range(0));
    s.Mode(mode);
    if (s.mesh->BatchMode(s.mesh->Parts->Finest->First, s.mesh->EffectShading) != mode) {
        state.SkipWithError("mode not available on this device");
        return;
    }
    for (auto _ : state) {
        s.ds->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
        s.mesh->RenderPart(s.mesh->Parts, 0, 0, true, false, 1, 1);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_RenderMode)->Arg(0)->Arg(1)->Arg(2)->Arg(9)->Arg(20)->Unit(benchmark::kMillisecond);

// Reference: the same buffers, one fixed-function indexed draw.
void BM_ReferenceDraw(benchmark::State& state) {
    Scene s;
    if (!s.Init()) {
        state.SkipWithError("no GL context");
        return;
    }
    GfxDevice* d = s.ds->Device;
    const GfxMaterial white{{1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 20};
    for (auto _ : state) {
        d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
        s.ds->SetFVF(MESHFVF_BUMP);
        d->SetMaterial(white);
        d->SetStreamSource(s.mesh->VertexBuffer->Buffer, 0, 56);
        d->SetIndices(s.mesh->IndexBuffer->Buffer);
        d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 0, uint32_t(s.mesh->VertexCount), 0, 50000);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_ReferenceDraw)->Unit(benchmark::kMillisecond);

// Detail levels of a fresh copy of the mesh per iteration.
void BM_GenerateDetailLevels(benchmark::State& state) {
    Scene s;
    if (!s.Init()) {
        state.SkipWithError("no GL context");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const bool bump = s.ds->BumpMaps;
        s.ds->BumpMaps = false;
        DMesh* m = Mesh_SphereSect(s.ds.get(), 0, 2 * kPi, 250, -kPi / 2, kPi / 2, 100, 0, 1, 0, float(++n), MESHFVF_BUMP);
        s.ds->BumpMaps = bump;
        state.ResumeTiming();
        m->GenerateDetailLevels();
        state.PauseTiming();
        m->FreeAtZero = true;
        m->Release();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GenerateDetailLevels)->Unit(benchmark::kMillisecond);

// Reference: copying the mesh's vertex and index arrays once.
void BM_ReferenceCopy(benchmark::State& state) {
    Scene s;
    if (!s.Init()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        std::vector<uint8_t> v(s.mesh->Vertices, s.mesh->Vertices + size_t(s.mesh->VertexCount) * 56);
        std::vector<uint16_t> i(s.mesh->Indices, s.mesh->Indices + s.mesh->IndexCount);
        benchmark::DoNotOptimize(v.data());
        benchmark::DoNotOptimize(i.data());
    }
}
BENCHMARK(BM_ReferenceCopy)->Unit(benchmark::kMillisecond);

// The small mesh file as written, or with its part count (Arg 0) or node
// count (Arg 1) set to 65,535.
std::vector<uint8_t> SmallMeshFile(int claim) {
    std::ifstream in(QUARN_BENCH_SOURCE_DIR "/fuzz/seeds/msh/two_layers.msh", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr size_t kPartCount = 24, kNodeCount = 26;
    if (claim >= 0 && bytes.size() > kNodeCount + 1) {
        const size_t at = claim == 0 ? kPartCount : kNodeCount;
        bytes[at] = bytes[at + 1] = 0xFF;
    }
    return bytes;
}

void ReadMesh(benchmark::State& state, int claim, bool parses) {
    const std::vector<uint8_t> bytes = SmallMeshFile(claim);
    MshFileData file;
    std::string why;
    if (MshParse(bytes.data(), bytes.size(), &file, &why) != parses) {
        state.SkipWithError(parses ? why.c_str() : "the damaged file was read");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(MshParse(bytes.data(), bytes.size(), &file, &why));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
void BM_ReadSmallMesh(benchmark::State& state) { ReadMesh(state, -1, true); }
BENCHMARK(BM_ReadSmallMesh)->Unit(benchmark::kMicrosecond);
void BM_ReadSmallMeshClaiming(benchmark::State& state) { ReadMesh(state, int(state.range(0)), false); }
BENCHMARK(BM_ReadSmallMeshClaiming)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    using bench_support::kCpuTime;
    using bench_support::kRealTime;
    return bench_support::RunWithRatios(
        argc, argv, "Meshes: a 50,000-triangle mesh drawn, small files read (lower is faster)",
        {{"render mode 0 / one indexed draw", "BM_RenderMode/0", "BM_ReferenceDraw", kRealTime, ""},
         {"render mode 1 / one indexed draw", "BM_RenderMode/1", "BM_ReferenceDraw", kRealTime, ""},
         {"render mode 2 / one indexed draw", "BM_RenderMode/2", "BM_ReferenceDraw", kRealTime, ""},
         {"render mode 9 / one indexed draw", "BM_RenderMode/9", "BM_ReferenceDraw", kRealTime, ""},
         {"render mode 20 / one indexed draw", "BM_RenderMode/20", "BM_ReferenceDraw", kRealTime, ""},
         {"detail levels / copying the arrays (CPU)", "BM_GenerateDetailLevels", "BM_ReferenceCopy", kCpuTime, ""},
         {"4 KB mesh claiming 65,535 parts / as written", "BM_ReadSmallMeshClaiming/0", "BM_ReadSmallMesh",
          kCpuTime, "<= 1"},
         {"4 KB mesh claiming 65,535 nodes / as written", "BM_ReadSmallMeshClaiming/1", "BM_ReadSmallMesh",
          kCpuTime, "<= 1"}});
}
