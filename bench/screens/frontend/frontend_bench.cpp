// A front-end screen frame at 1024 x 768 with the demo game's textures: the
// grid sweep and the logo rebuilt every frame, the 27 frame quads, the
// title bar, four main buttons and five menu items, updated and drawn. The
// reference draws as many vertices as that frame submits, rebuilt every
// frame, as one buffer in one call. The ratio is what splitting the look
// into many small textured buffers costs.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "support/guiframe.h"
#include "support/ratios.h"

#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gl/glcontext.h"
#include "newgui/buttons/guistatebutton.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guifont.h"
#include "newgui/guimessage.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gsmpbase.h"

namespace {

// One benchmark times a live front-end screen, the other times a single buffer holding the same
// vertex load. Each builds its own Scene, which opens a GL context, mounts the demo folder and
// sets the global pointers the GUI works through; the destructor undoes this. ShowFrontEnd runs
// one frame and leaves its vertex count in gFrameVertices, and that count sizes the OneBuffer
// screen, so it has to be known before the reference is built. Setup stays outside the timed
// loops. Because the globals point into the current Scene, two Scenes must not be alive at once.
constexpr int kW = 1024, kH = 768;

// The menu look with two main buttons in each section and five items.
class BenchFront : public GSMPBase {
public:
    explicit BenchFront(guiMessageSource* source) : GSMPBase("BenchFront", source) {
        mTitleText = "Multiplayer";
        mMenuCount = 5;
        for (int i = 0; i < kMaxMenuItems; ++i) mMenuCaptions[i] = ("Menu entry " + std::to_string(i)).c_str();
        mLeftCount = mRightCount = 2;
        for (int i = 0; i < 2; ++i) {
            mLeftCaptions[i] = "Options";
            mRightCaptions[i] = "Back";
        }
        // Counts and captions are changed above this point, since nothing in this class builds the
        // screen a second time.
        BuildFrame();
        Rebuild();
        BuildControls();
    }
};

// The reference: one buffer of n vertices (quads), refilled every frame.
class OneBuffer : public guiScreen {
public:
    // The vertex count is rounded down to whole quads: 1003 gives 250 quads, hence 1000 vertices
    // and 1500 indices.
    OneBuffer(guiMessageSource* source, int vertices, DTexture* texture)
        : guiScreen(source, "OneBuffer"), quads_(vertices / 4) {
        vb_ = std::make_unique<guiVertexBuffer>(true, quads_ * 4, quads_ * 6, GuiTriangleList);
        vb_->mTexture = texture;
        vb_->mBlend = 65;
    }
    void OnUpdate(float dt, bool before) override {
        // Only the call with before set does any work, so a frame that calls both ways still moves
        // and refills the quads once.
        if (!before) return;
        t_ += dt;
        for (int q = 0; q < quads_; ++q) {
            // The remainders scatter the quads with x in 0..983 and y in 0..727: quad 30 lands at
            // 1110 % 984 = 126 and 1590 % 728 = 134. Adding t_ shifts x as time passes, so the
            // data really changes between frames.
            const float x = float((q * 37) % (kW - 40)) + t_, y = float((q * 53) % (kH - 40));
            guiVertex* v = vb_->Vertices + 4 * q;
            v[0] = {x, y, 0xFFFFFFFFu, 0, 0};
            v[1] = {x + 32, y, 0xFFFFFFFFu, 1, 0};
            v[2] = {x + 32, y + 32, 0xFFFFFFFFu, 1, 1};
            v[3] = {x, y + 32, 0xFFFFFFFFu, 0, 1};
            // Two triangles share the quad's four vertices: quad 2 starts at vertex 8 and gets 8,
            // 9, 10 and 8, 10, 11. Indices are 16 bits wide, which covers 16384 quads; past that
            // i0 would wrap round to the first vertices.
            const uint16_t i0 = uint16_t(4 * q);
            const uint16_t idx[6] = {i0, uint16_t(i0 + 1), uint16_t(i0 + 2), i0, uint16_t(i0 + 2), uint16_t(i0 + 3)};
            for (int k = 0; k < 6; ++k) vb_->Indices[6 * q + k] = idx[k];
        }
        vb_->Reserve(quads_ * 4, quads_ * 6, quads_ * 2);
    }
    void OnDraw(int phase) override {
        if (phase == 0) vb_->Draw();
    }

private:
    int quads_;
    float t_ = 0;
    std::unique_ptr<guiVertexBuffer> vb_;
};

// A missing or hidden buffer counts as 0, so callers can add up optional parts without testing
// them first.
int Vertices(const guiVertexBuffer* b) { return b && b->mVisible ? b->mVtxCnt : 0; }

// The vertices one frame of the front-end screen submits.
int FrameVertices(BenchFront& s) {
    int n = Vertices(s.Background()) + Vertices(s.MenuShade()) + Vertices(s.Grid()->Buffer());
    for (guiShadePanel* p : {s.ContentPanel(), s.MenuPanel()}) n += Vertices(p->Fill()) + Vertices(p->Outline());
    for (int i = 0; i < s.Frame()->Count(); ++i) n += Vertices(s.Frame()->At(i));
    GMP_Logo* logo = s.Logo();
    n += Vertices(logo->LogoBuffer()) + Vertices(logo->GlowLeftBuffer()) + Vertices(logo->GlowRightBuffer()) +
         Vertices(logo->GlowCentreBuffer()) + Vertices(logo->BoltBuffer(0));
    // The 12 is three quads of four vertices, a fixed number that must follow any change to the
    // title bar's pieces.
    n += 12 + Vertices(s.Title()->CaptionBuffer());  // the title's three pieces and caption
    for (int i = 0; i < 5; ++i) {
        // The fifth pass has a menu item but no main button; the null stands in for it and the
        // inner loop skips it.
        guiStateButton* b = i < 4 ? static_cast<guiStateButton*>(s.MainButton(i)) : nullptr;
        for (guiStateButton* c : {b, static_cast<guiStateButton*>(s.MenuItem(i))})
            if (c) n += Vertices(c->BackgroundBuffer()) + Vertices(c->CaptionBuffer());
    }
    return n;
}

struct Scene {
    // Declared first and so destroyed last: the GL context outlives everything below that was made
    // on it.
    quarn::test::GlContext ctx{kW, kH};
    CVDisk disk;
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<guiRender> render;
    DTexture* fontTex = nullptr;
    DTexture* cursor = nullptr;
    guiWindowsMessageSource source;
    std::unique_ptr<guiScreen> screen;

    bool Start() {
        if (!ctx.Ok()) return false;
        disk.Init();
        disk.SetFolder(QUARN_GAME_DIR);
        VDisk = &disk;
        ds = std::make_unique<DSpace>();
        DSpaceHost host;
        host.Gl.framebuffer = ctx.Framebuffer();
        if (!ds->Init(host, 0, kW, kH, DM_WINDOW, false, DSpaceSettings())) return false;
        DS = ds.get();
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\");
        fontTex = DTexture::GetTexture(ds.get(), "fonts\\arial__1252");
        cursor = DTexture::GetTexture(ds.get(), "GUI\\MP\\FrameT");
        if (!fontTex || !cursor) return false;
        GuiFontSmall = CreateGuiFontFromTexture(fontTex, 0.39f);
        GuiFontMedium = CreateGuiFontFromTexture(fontTex, 0.5f);
        GuiFontLarge = CreateGuiFontFromTexture(fontTex, 0.75f);
        MouseDef def;
        def.Texture = cursor;
        def.Width = def.Height = 16;
        MouseDefs.Add(def);
        render = std::make_unique<guiRender>();
        return true;
    }
    void Frame() { bench_support::DrawGuiFrame(ds.get()); }
    // This also runs when Start gave up half way, hence the tests on the textures. Users go before
    // what they use: screen, renderer, textures, then the space, and the globals are cleared so
    // that none points into a dead Scene.
    ~Scene() {
        screen.reset();
        guiScreen::ActiveScreen = nullptr;
        render.reset();
        GuiFontSmall = GuiFontMedium = GuiFontLarge = nullptr;
        MouseDefs.Clear();
        if (fontTex) fontTex->Release();
        if (cursor) cursor->Release();
        ForgetTextureNameMap(ds.get());
        ds.reset();
        DS = nullptr;
        VDisk = nullptr;
    }
};

// Outlives the Scenes to carry the count from one benchmark to the next; 0 means not measured yet.
int gFrameVertices = 0;

// Shows the front-end screen, runs its first frame and counts its vertices.
void ShowFrontEnd(Scene& s) {
    // s.screen owns the object, and front only keeps the derived type for counting. The frame must
    // run before the count, which reads sizes and visibility as that frame left them.
    auto* front = new BenchFront(&s.source);
    s.screen.reset(front);
    front->Show(false);
    s.Frame();
    gFrameVertices = FrameVertices(*front);
}

void BM_FrontEndFrame(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    ShowFrontEnd(s);
    for (auto _ : state) s.Frame();
    state.counters["vertices"] = gFrameVertices;
}
BENCHMARK(BM_FrontEndFrame)->Unit(benchmark::kMicrosecond);

void BM_OneBufferSameVertices(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    if (gFrameVertices == 0) ShowFrontEnd(s);  // run alone: measure the front-end frame once
    // The new screen is built before the assignment destroys a front-end screen left by the
    // measurement above.
    s.screen = std::make_unique<OneBuffer>(&s.source, gFrameVertices, s.cursor);
    s.screen->Show(false);
    for (auto _ : state) s.Frame();
    state.counters["vertices"] = gFrameVertices;
}
BENCHMARK(BM_OneBufferSameVertices)->Unit(benchmark::kMicrosecond);

}  // namespace

// The names in the table repeat the benchmark functions' names, so renaming a function means
// changing its string too.
int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "A front-end screen frame against the same vertex count drawn as one buffer",
        {{"front-end frame / one buffer", "BM_FrontEndFrame", "BM_OneBufferSameVertices", bench_support::kCpuTime,
          ""}});
}
