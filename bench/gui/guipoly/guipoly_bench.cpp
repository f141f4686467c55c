// Polygons: 50 polygons of 12 corners, each turned a little, transformed,
// rebuilt (miters, ear clipping, four rings of vertices, four index ranges)
// and drawn every frame, beside the reference that writes the same corners
// as 50 plain triangle fans into one dynamic buffer and draws them.
// Ship preview: one frame of the configuration screens' ship preview (the
// ship into its off-screen frame, the glow where shaders allow, the
// soft-edged quad) beside drawing the ship's mesh once with the same view.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "support/ratios.h"

#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "gui/kinds/dpolygon.h"
#include "script/catalogue.h"
#include "script/function.h"
#include "script/vars.h"
#include "tactics/viewer/tshipviewer.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

// Times two kinds of GUI drawing on a real GL context, each against a cheaper way of drawing the
// same thing. All benchmarks share the one Device from Get, which loads the demo game once and
// reports through its ok flag whether it can be used. The polygon pair places its shapes with
// PolygonCentre so both sides cover the same spots, and the ship pair starts from the same
// Preview. Each timed frame ends in glFinish, and main compares wall time, so the work GL does
// after the calls return is counted.
constexpr int kW = 512, kH = 512, kPolys = 50, kCorners = 12;

struct Device {
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<CVDisk> disk;
    std::unique_ptr<DSpace> ds;
    VarTree* global = nullptr;
    std::unique_ptr<UUniverse> universe;
    bool ok = false;

    // Any failure returns early and leaves ok false, so a benchmark has to test ok before it
    // touches ds or universe. The globals VDisk, DS and Universe are each set as soon as their
    // object is ready, since later steps may load through them.
    Device() {
        RegisterCatalogue();  // the demo story's rules call game built-ins
        ClearConstants();
        global = new VarTree(Vars::GlobalPoolTag{});
        global->PushPool('U');
        disk = std::make_unique<CVDisk>();
        disk->Init();
        disk->SetFolder(QUARN_GAME_DIR);
        VDisk = disk.get();
        DSpaceHost host;
        if (!quarn::test::MakeSpaceHost(true, kW, kH, ctx, host)) return;
        ds = std::make_unique<DSpace>();
        if (!ds->Init(host, 0, kW, kH, DM_WINDOW, false, DSpaceSettings())) return;
        DS = ds.get();
        ds->ScaleX = ds->ScaleY = 1;
        ds->OffsetX = ds->OffsetY = 0;
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\;textures\\meshes\\");
        std::snprintf(ds->MeshPath, sizeof ds->MeshPath, "meshes\\");
        universe = std::make_unique<UUniverse>();
        if (!universe->Load()) return;
        Universe = universe.get();
        ok = true;
    }
};

// The static pointer is set once, so a setup that failed is not tried again and each later caller
// sees the same ok value.
Device* Get() {
    static Device* d = new Device();  // lives to the end of the program
    return d;
}

// Lays the shapes out in 10 columns 45 apart and 5 rows 90 apart. Shape 23 sits at x 175, y 240,
// and the last one, 49, at x 445, y 420, inside the 512 by 512 target.
void PolygonCentre(int i, float* x, float* y) {
    *x = float(40 + (i % 10) * 45);
    *y = float(60 + (i / 10) * 90);
}

// draw = 0: only the rebuilds (transform, miters, indices, vertices into
// the buffers), to tell the building from the drawing.
void BM_Polygons(benchmark::State& state) {
    // The argument comes from the registration below: 1 draws, 0 skips only the Render calls. The
    // clear and glFinish are timed in both cases.
    const bool draw = state.range(0) != 0;
    Device* d = Get();
    if (!d->ok) {
        state.SkipWithError("no GL context or demo game");
        return;
    }
    std::vector<std::unique_ptr<DPolygon>> polys;
    for (int i = 0; i < kPolys; ++i) {
        auto p = std::make_unique<DPolygon>(d->ds.get());
        p->Init();
        // With 12 corners the second argument is -7.5, a quarter of the 30 degrees between
        // neighbouring corners.
        p->MakeRegular(14, -360.0f / (4.0f * kCorners), kCorners);
        p->fillColor = Colour{0.2f, 0.5f, 1.0f, 1};
        polys.push_back(std::move(p));
    }
    float angle = 0;
    const Colour add{0, 0, 0, 0}, mul{1, 1, 1, 1};
    for (auto _ : state) {
        d->ds->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
        // The angle changes every frame, so each polygon has a new transform to build from.
        angle += 1;
        for (int i = 0; i < kPolys; ++i) {
            float x, y;
            PolygonCentre(i, &x, &y);
            polys[size_t(i)]->SetTransform(1, 1, angle, x, y, 0, 0, add, mul);
            polys[size_t(i)]->BuildVertices(true);
        }
        // As the GUI runs: every component ticks (rebuilds), then all draw.
        if (draw)
            for (auto& p : polys) p->Render(nullptr);
        // GL may queue commands and return at once. Waiting here puts the drawing inside the
        // iteration that asked for it.
        glFinish();
    }
    state.counters["triangles_per_polygon"] = double(polys[0]->indexCount / 3);
}
BENCHMARK(BM_Polygons)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PlainFans(benchmark::State& state) {
    Device* d = Get();
    if (!d->ok) {
        state.SkipWithError("no GL context or demo game");
        return;
    }
    DSpace* ds = d->ds.get();
    // Room for 600 vertices, 12 for each of the 50 fans. The buffer is made once outside the
    // timing and released after the loop.
    DDynVertexBuffer* vb = DDynVertexBuffer::Create(ds, kPolys * kCorners, FVF_SCREEN, sizeof(DScreenVertex), false,
                                                    true, false);
    float angle = 0;
    // The radius is 14 times the square root of 2, about 19.8, so fans whose centres are 45 apart
    // do not overlap.
    const float r = 14 * std::sqrt(2.0f);
    for (auto _ : state) {
        ds->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
        angle += 1;
        // The pointer runs on through all 600 vertices, so the fans lie one after another in
        // polygon order. The draw loop relies on that, and the buffer is unlocked before anything
        // is drawn from it.
        auto* v = static_cast<DScreenVertex*>(vb->Reserve(0, kPolys * kCorners));
        for (int i = 0; i < kPolys; ++i) {
            float x, y;
            PolygonCentre(i, &x, &y);
            for (int k = 0; k < kCorners; ++k) {
                // Corners are 30 degrees apart and turn with the frame's angle: at angle 1, corner
                // 3 is at 91 degrees.
                float a = (angle + float(k) * 360.0f / kCorners) * 3.14159265f / 180.0f;
                *v++ = DScreenVertex{x + r * std::cos(a), y + r * std::sin(a), 0, 1, 0xFF3380FFu, 0, 0};
            }
        }
        vb->Unlock();
        ds->SetFVF(FVF_SCREEN);
        ds->DisableTextureStage(0);
        ds->SetStreamSource(vb->Buffer, sizeof(DScreenVertex));
        ds->SetBlendMode(0);
        // Fan i starts at vertex 12 * i, and its 12 corners make 10 triangles, 500 in the whole
        // frame.
        for (int i = 0; i < kPolys; ++i) ds->DrawPrimitive(GFXPT_TRIANGLEFAN, uint32_t(i * kCorners), kCorners - 2);
        glFinish();
    }
    vb->Release();
}
BENCHMARK(BM_PlainFans)->Unit(benchmark::kMillisecond);

struct Preview {
    std::unique_ptr<TShipViewer> viewer;
    UShip* ship = nullptr;
    // Needs a Device whose ok is true, since the ship is placed under its universe. The one Update
    // before timing gives the viewer a chance to build the ship it shows, and a null ShowShip
    // afterwards counts as failure.
    bool Start(Device* d) {
        ship = new UShip;
        ship->Init();
        if (!ship->SetClass(2)) return false;
        ship->SetParent(d->universe.get(), 0);
        viewer = std::make_unique<TShipViewer>();
        viewer->Init(16, 16, 320, 240);
        viewer->SetShip(ship);
        viewer->Update(0.016f);
        return viewer->ShowShip != nullptr;
    }
    // The viewer was handed the ship, so it goes first. Its shared frames are static and do not go
    // with it, hence the separate call. After a failed Start the viewer may be null, which reset
    // accepts.
    ~Preview() {
        viewer.reset();
        TShipViewer::FreeSharedFrames();
        delete ship;
    }
};

void BM_ShipPreviewFrame(benchmark::State& state) {
    Device* d = Get();
    Preview p;
    // The test of ok comes first and stops the evaluation, so Start is not run on a device that
    // failed to set up.
    if (!d->ok || !p.Start(d)) {
        state.SkipWithError("no GL context or demo ship");
        return;
    }
    for (auto _ : state) {
        p.viewer->Update(0.016f);
        p.viewer->Render();
        glFinish();
    }
    // Records whether the glow was part of the frame, because timings with and without it are not
    // comparable.
    state.counters["glow"] = p.viewer->UsesGlow() ? 1 : 0;
}
BENCHMARK(BM_ShipPreviewFrame)->Unit(benchmark::kMillisecond);

void BM_ShipMeshOnce(benchmark::State& state) {
    Device* d = Get();
    Preview p;
    if (!d->ok || !p.Start(d)) {
        state.SkipWithError("no GL context or demo ship");
        return;
    }
    for (auto _ : state) {
        d->ds->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
        // Naming the base class bypasses the viewer's own Render, so only the scene is drawn. No
        // Update runs in this loop, so the view stays as Start left it, and the colour and depth
        // buffers are cleared by hand above.
        p.viewer->SScene::Render();
        glFinish();
    }
}
BENCHMARK(BM_ShipMeshOnce)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Benchmarks registered with Arg carry the value in their name, so the two polygon rows ask
    // for /1 and /0.
    return bench_support::RunWithRatios(
        argc, argv, "Frame time ratio (wall time per frame)",
        {{"50 polygons of 12 corners rebuilt and drawn / the same corners as plain fans", "BM_Polygons/1",
          "BM_PlainFans", bench_support::kRealTime, ""},
         {"50 polygons rebuilt without drawing / the plain fans", "BM_Polygons/0", "BM_PlainFans",
          bench_support::kRealTime, ""},
         {"one ship preview frame / the ship's mesh drawn once", "BM_ShipPreviewFrame", "BM_ShipMeshOnce",
          bench_support::kRealTime, ""}});
}
