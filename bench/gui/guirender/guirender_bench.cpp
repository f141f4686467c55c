// A front-end-sized GUI frame: 300 vertex buffers (250 lines of text with
// 8,000 glyph quads in all, half of them rebuilt every frame, and 50
// rectangles), uploaded into the shared render buffers and drawn one buffer
// at a time with its own texture, colour and blend state. The reference
// draws the same vertices as one indexed triangle list through the graphics
// device, uploaded whole every frame. The ratio of the two is the cost of
// drawing the GUI buffer by buffer.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/ratios.h"

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gl/glcontext.h"
#include "newgui/guifont.h"
#include "newgui/guirender.h"
#include "newgui/guivtxbuff.h"

namespace {

constexpr int kW = 1024, kH = 768;
constexpr int kTextBuffers = 250, kGlyphsPerBuffer = 32, kRects = 50;

// One glyph page: every character 8 pixels wide in a 16 x 16 grid.
std::string FontPage() {
    // 4355 bytes are a 3-byte header plus 256 records of 17 bytes, each a width byte followed by
    // four floats. 'A' (65) starts at 3 + 17 * 65 = 1108 and lies in column 1, row 4, so its u
    // runs from 0.0625 to 0.125 and its v from 0.25 to 0.3125.
    std::string d(4355, '\0');
    d[0] = 12;
    d[1] = 1;
    for (int c = 0; c < 256; ++c) {
        char* r = d.data() + 3 + 17 * c;
        r[0] = 8;
        const float f[4] = {(c % 16) / 16.0f, (c / 16) / 16.0f, (c % 16 + 1) / 16.0f, (c / 16 + 1) / 16.0f};
        // Copied bytewise because r + 1 is not aligned for a float.
        std::memcpy(r + 1, f, 16);
    }
    return d;
}

// Adding the frame number shifts every letter by one, so a rebuilt line differs from the one it
// replaces. Line(0, 0) runs A to Z and then wraps to A to F.
std::string Line(int i, int frame) {
    std::string s;
    for (int k = 0; k < kGlyphsPerBuffer; ++k) s += char('A' + (i + k + frame) % 26);
    return s;
}

struct Scene {
    quarn::test::GlContext ctx{kW, kH};
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<guiRender> render;
    DTexture* tex = nullptr;
    std::unique_ptr<guiFont> font;
    std::vector<std::unique_ptr<guiVertexBuffer>> buffers;
    std::string page = FontPage();

    // On false the scene is only partly built; the caller must skip its run, and the destructor
    // copes with the members still null.
    bool Start() {
        if (!ctx.Ok()) return false;
        ds = std::make_unique<DSpace>();
        DSpaceHost host;
        host.Gl.framebuffer = ctx.Framebuffer();
        if (!ds->Init(host, 0, kW, kH, DM_WINDOW, false, DSpaceSettings())) return false;
        DS = ds.get();
        tex = DTexture::CreateBlank(ds.get(), 256, 256, 4, GFXPOOL_MANAGED, 0, false);
        GfxLockedRect lr;
        tex->Texture->LockRect(0, 0, &lr, 0);
        // The multiplication wraps modulo 2^32 and scatters the values; the OR keeps the top byte
        // of each texel at 0x80 or above.
        for (int i = 0; i < 256 * 256; ++i) static_cast<uint32_t*>(lr.pBits)[i] = (i * 2654435761u) | 0x80000000u;
        tex->Texture->UnlockRect(0, 0);
        font = std::make_unique<guiFont>(tex, reinterpret_cast<const uint8_t*>(page.data()), page.size(), 1.0f);
        render = std::make_unique<guiRender>();
        for (int i = 0; i < kTextBuffers; ++i) {
            // Even buffers are created with true, and they are the ones BM_GuiBuffers rewrites.
            // Each glyph takes 4 vertices and 6 indices, so a line needs 128 and 192.
            auto b = std::make_unique<guiVertexBuffer>(i % 2 == 0, 4 * kGlyphsPerBuffer, 6 * kGlyphsPerBuffer,
                                                       GuiTriangleList);
            // 32 glyphs of 8 pixels fill a 256-pixel column, four to a row. Buffer 249 lands at
            // (256, 744).
            b->SetText({float(i % 4) * 256, float(i / 4) * 12}, Line(i, 0).c_str(), 0xFFFFFFFFu, font.get(), -1);
            buffers.push_back(std::move(b));
        }
        for (int i = 0; i < kRects; ++i) {
            auto b = std::make_unique<guiVertexBuffer>(false, 4, GuiTriangleFan);
            b->SetRect({float(i * 20), 700, float(i * 20 + 18), 760}, 0xC0406080u, nullptr);
            buffers.push_back(std::move(b));
        }
        return true;
    }
    // Buffers go before the renderer and the font they were built with, and the texture before the
    // device space that created it. ctx is the first member, so the GL context outlives them all.
    ~Scene() {
        buffers.clear();
        render.reset();
        font.reset();
        if (tex) tex->Destroy();
        ds.reset();
        DS = nullptr;
    }
};

void BM_GuiBuffers(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        // Start used frame 0, so counting up first makes even the first timed frame change its
        // text.
        ++frame;
        for (int i = 0; i < kTextBuffers; i += 2)
            s.buffers[size_t(i)]->SetText({float(i % 4) * 256, float(i / 4) * 12}, Line(i, frame).c_str(),
                                          0xFFFFFFFFu, s.font.get(), -1);
        s.ds->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
        // The rewritten lines must reach the shared buffers before the draws below read them.
        guiRender::Instance->UploadDirty();
        guiRender::Instance->BeginState();
        for (auto& b : s.buffers) b->Draw();
        guiRender::Instance->EndState();
        // Waits until GL has finished, so the measured time includes the drawing and not just the
        // queuing of commands.
        glFinish();
    }
    state.counters["buffers"] = double(s.buffers.size());
}
BENCHMARK(BM_GuiBuffers)->Unit(benchmark::kMillisecond);

void BM_OneIndexedDraw(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context");
        return;
    }
    // The same vertices and indices, gathered into one pair of buffers.
    std::vector<DScreenVertex> verts;
    std::vector<uint16_t> idx;
    std::vector<uint32_t> textIdx;
    for (auto& b : s.buffers) {
        // Indices count from the start of their own buffer; base moves them past the vertices
        // already gathered. Index 5 of the second text line becomes 128 + 5 = 133.
        const uint32_t base = uint32_t(verts.size());
        for (int k = 0; k < b->mVtxCnt; ++k) {
            const guiVertex& v = b->Vertices[k];
            verts.push_back({v.x + 0.5f, v.y + 0.5f, 0, 1, v.color, v.u, v.v});
        }
        // Rectangles have no indices: their four-vertex fan is spelled out as triangles 0-1-2 and
        // 0-2-3.
        if (b->mIdxCnt > 0)
            for (int k = 0; k < b->mIdxCnt; ++k) textIdx.push_back(base + b->Indices[k]);
        else
            for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) textIdx.push_back(base + k);
    }
    // Checked on the 32-bit indices, before narrowing could wrap them. The scene gives 250 * 128 +
    // 50 * 4 = 32,200 vertices.
    if (verts.size() > 65536) {
        state.SkipWithError("too many vertices for 16-bit indices");
        return;
    }
    for (uint32_t k : textIdx) idx.push_back(uint16_t(k));
    GfxDevice* dev = s.ds->Device;
    GfxBuffer* vb = nullptr;
    GfxBuffer* ib = nullptr;
    dev->CreateVertexBuffer(uint32_t(verts.size() * sizeof(DScreenVertex)), GFXUSAGE_WRITEONLY | GFXUSAGE_DYNAMIC,
                            FVF_SCREEN, GFXPOOL_DEFAULT, &vb);
    dev->CreateIndexBuffer(uint32_t(idx.size() * 2), GFXUSAGE_WRITEONLY, GFXPOOL_DEFAULT, &ib);
    void* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, idx.data(), idx.size() * 2);
    ib->Unlock();
    guiRender::Instance->BeginState();
    guiRender::Instance->SetBlend(69);
    dev->SetTexture(0, s.tex->Texture);
    for (auto _ : state) {
        dev->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
        // Discarding the old contents lets the driver supply fresh memory instead of waiting for
        // the previous frame's draw.
        vb->Lock(0, 0, &p, GFXLOCK_DISCARD);
        std::memcpy(p, verts.data(), verts.size() * sizeof(DScreenVertex));
        vb->Unlock();
        dev->SetStreamSource(vb, 0, sizeof(DScreenVertex));
        dev->SetIndices(ib);
        dev->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 0, uint32_t(verts.size()), 0, uint32_t(idx.size() / 3));
        glFinish();
    }
    guiRender::Instance->EndState();
    // Released here because the device goes away with the scene when the function returns.
    vb->Release();
    ib->Release();
    state.counters["vertices"] = double(verts.size());
}
BENCHMARK(BM_OneIndexedDraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The two names must match the registered benchmarks, or there are no results to pair.
    return bench_support::RunWithRatios(argc, argv, "Frame time ratio (wall time per frame)",
                                        {{"GUI frame time / one indexed draw (300 buffers, 8000 glyph quads)",
                                          "BM_GuiBuffers", "BM_OneIndexedDraw", bench_support::kRealTime, ""}});
}
