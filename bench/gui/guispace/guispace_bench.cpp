// A full legacy GUI window: 1000 rectangles of corner marks (8 lines each),
// which together fill the shared buffer's 16000 vertices, ticked (geometry
// rebuilt into the buffer) and rendered batch by batch every frame. The
// reference draws the same 16000 vertices as one line list from a static
// buffer. The ratio is the cost of the GUI's per-frame rebuild and its one
// draw call per batch; the draw calls of a GUI frame are reported.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/ratios.h"

#include "basic/files/vreader.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "gl/glcontext.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"

namespace {

constexpr int kW = 1024, kH = 768, kRects = 1000;

std::string WindowText() {
    std::string t = "0 0 1024 768\n";
    for (int i = 0; i < kRects; ++i) {
        char b[160];
        std::snprintf(b, sizeof b, "RECT \"r%d\" %d %d 30 20\n Style 1\n CutSize 6\n Color 0.4 0.7 1 1\nEND\n", i,
                      (i % 32) * 32, (i / 32) * 24);
        t += b;
    }
    return t;
}

struct Scene {
    quarn::test::GlContext ctx{kW, kH};
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<GUISpace> space;
    std::unique_ptr<GUIWindow> window;

    bool Start() {
        if (!ctx.Ok()) return false;
        ds = std::make_unique<DSpace>();
        DSpaceHost host;
        host.Gl.framebuffer = ctx.Framebuffer();
        if (!ds->Init(host, 0, kW, kH, DM_WINDOW, false, DSpaceSettings())) return false;
        DS = ds.get();
        ds->ScaleX = ds->ScaleY = 1;
        ds->OffsetX = ds->OffsetY = 0;
        space = std::make_unique<GUISpace>(ds.get(), nullptr);
        space->Load();  // no fonts here: the shared buffer is what counts
        std::string text = WindowText();
        CVReader r;
        r.OpenMemory("bench.gui", text.data(), text.size());
        window.reset(LoadGUIWindowFrom(space.get(), "bench", nullptr, r));
        for (GUIComponent* c = window->first; c; c = c->nextInWindow) c->Open();
        window->Open();
        return true;
    }
    ~Scene() {
        window.reset();
        space.reset();
        ds.reset();
        DS = nullptr;
    }
};

void BM_GuiSpaceFrame(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        s.space->Tick(0.016f);
        s.ds->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
        s.space->Render();
        glFinish();
    }
    state.counters["vertices"] = double(s.space->usedVertices);
    state.counters["draw_calls"] = double(s.space->drawCalls);
}
BENCHMARK(BM_GuiSpaceFrame)->Unit(benchmark::kMillisecond);

void BM_OneStaticDraw(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context");
        return;
    }
    // The vertices of one GUI tick, copied into a static buffer once.
    s.space->Tick(0.016f);
    const int n = s.space->usedVertices;
    std::vector<DScreenVertex> verts(static_cast<size_t>(n));
    auto* p = static_cast<DScreenVertex*>(s.space->vertices->Reserve(0, n));
    std::copy(p, p + n, verts.begin());
    s.space->vertices->Unlock();
    GfxDevice* dev = s.ds->Device;
    GfxBuffer* vb = nullptr;
    dev->CreateVertexBuffer(uint32_t(verts.size() * sizeof(DScreenVertex)), GFXUSAGE_WRITEONLY, FVF_SCREEN,
                            GFXPOOL_MANAGED, &vb);
    void* dst = nullptr;
    vb->Lock(0, 0, &dst, 0);
    std::copy(verts.begin(), verts.end(), static_cast<DScreenVertex*>(dst));
    vb->Unlock();
    s.space->ResetRenderStates();
    s.ds->SetBlendMode(1);
    for (auto _ : state) {
        dev->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
        dev->SetStreamSource(vb, 0, sizeof(DScreenVertex));
        dev->DrawPrimitive(GFXPT_LINELIST, 0, uint32_t(n / 2));
        glFinish();
    }
    vb->Release();
    state.counters["vertices"] = double(n);
    state.counters["draw_calls"] = 1;
}
BENCHMARK(BM_OneStaticDraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv, "Frame time ratio (wall time per frame)",
                                        {{"GUI tick and render / one static draw (16000 vertices, 8000 batches)",
                                          "BM_GuiSpaceFrame", "BM_OneStaticDraw", bench_support::kRealTime, ""}});
}
