// A game-screen frame (update and draw of a GSBase with 24 captioned
// buttons) with a flash message that is laid out again every frame while it
// shows and fades, and a two-line tooltip built anew every frame. The
// reference is the same screen without flash message and tooltip. The ratio
// is what the two cost on top of an ordinary frame.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/ratios.h"

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gl/glcontext.h"
#include "newgui/buttons/guistatebutton.h"
#include "newgui/guifont.h"
#include "newgui/guimessage.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"
#include "screens/frame/gsbase.h"

namespace {

// Both benchmarks draw the same GSBase screen, and only one adds the flash message and tooltip to
// it. No game folder is needed: the Scene makes its font page in memory and registers blank
// textures under the names the GUI asks for. Start therefore creates textures and font first, then
// the renderer, the screen and its buttons. Frame advances the GUI by a fixed step, draws it and,
// on request, draws the tooltip over it. The GUI globals point into the Scene, so only one may
// exist at a time.
constexpr int kW = 1024, kH = 768, kButtons = 24;

// One glyph page: every character 8 pixels wide in a 16 x 16 grid.
std::string FontPage() {
    // The size is a 3-byte head plus 256 records of 17 bytes: 3 + 4352 = 4355. A record is one
    // width byte followed by four floats.
    std::string d(4355, '\0');
    d[0] = 12;
    d[1] = 1;
    for (int c = 0; c < 256; ++c) {
        char* r = d.data() + 3 + 17 * c;
        r[0] = 8;
        // Left, top, right and bottom of the glyph's cell as fractions of the texture. Character
        // 65 is in column 1, row 4, giving 0.0625, 0.25, 0.125 and 0.3125.
        const float f[4] = {(c % 16) / 16.0f, (c / 16) / 16.0f, (c % 16 + 1) / 16.0f, (c / 16 + 1) / 16.0f};
        // Records are 17 bytes apart, so the floats are not aligned and have to be copied as
        // bytes.
        std::memcpy(r + 1, f, 16);
    }
    return d;
}

struct Scene {
    quarn::test::GlContext ctx{kW, kH};
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<guiRender> render;
    std::vector<DTexture*> made;
    std::unique_ptr<guiFont> font;
    guiWindowsMessageSource source;
    std::unique_ptr<GSBase> screen;
    // Held as a member so that the bytes handed to the font stay in place for as long as the font
    // exists.
    std::string page = FontPage();

    DTexture* Add(const char* name, int w, int h) {
        DTexture* t = DTexture::CreateBlank(ds.get(), w, h, 4, GFXPOOL_MANAGED, 0, false);
        GfxLockedRect lr;
        t->Texture->LockRect(0, 0, &lr, 0);
        for (int i = 0; i < w * h; ++i) static_cast<uint32_t*>(lr.pBits)[i] = 0xC0305070u;
        t->Texture->UnlockRect(0, 0);
        // Registered by name, the texture can be found without a file behind it. The pointer is
        // also kept in made, from which the destructor destroys it.
        TextureNameMap(ds.get()).Insert(name, t);
        made.push_back(t);
        return t;
    }
    bool Start() {
        if (!ctx.Ok()) return false;
        ds = std::make_unique<DSpace>();
        DSpaceHost host;
        host.Gl.framebuffer = ctx.Framebuffer();
        if (!ds->Init(host, 0, kW, kH, DM_WINDOW, false, DSpaceSettings())) return false;
        DS = ds.get();
        DTexture* fontTex = Add("bench\\font", 256, 256);
        font = std::make_unique<guiFont>(fontTex, reinterpret_cast<const uint8_t*>(page.data()), page.size(), 1.0f);
        // All three sizes share one font object, so the destructor clears the three pointers
        // before it frees the font.
        GuiFontSmall = GuiFontMedium = GuiFontLarge = font.get();
        for (const char* p : {"TTTL", "TTTM", "TTTR", "TTML", "TTMM", "TTMR", "TTBL", "TTBM", "TTBR"})
            Add((std::string("GUI\\") + p).c_str(), 8, 8);
        for (const char* p : {"FrameTL", "FrameT", "FrameTR", "FrameL", "FrameR", "FrameBL", "FrameB", "FrameBR"})
            Add((std::string("GUI\\IngameMenu\\") + p).c_str(), 12, 12);
        Add("GUI\\MP\\menuitem", 256, 32);
        Add("GUI\\MP\\menuitemhov", 256, 32);
        render = std::make_unique<guiRender>();
        screen = std::make_unique<GSBase>("Bench", &source);
        for (int i = 0; i < kButtons; ++i) {
            // Four columns and six rows: button 23 is in column 3, row 5, at x = 760, y = 360, and
            // ends at 960 by 400, well inside the screen.
            const float x = float(40 + (i % 4) * 240), y = float(60 + (i / 4) * 60);
            auto* b = new guiStateButton(("B" + std::to_string(i)).c_str(), nullptr, guiRect{x, y, x + 200, y + 40},
                                         nullptr);
            screen->Controls().Add(b);
            b->SetCaption(("COMMAND " + std::to_string(i)).c_str());
            b->CreateBuffers();
        }
        screen->Show(false);
        return true;
    }
    void Frame(bool tooltip) {
        // The step is fixed, so fading depends on the number of frames and not on how fast the
        // machine runs them.
        guiScreen::UpdateGuiScreen(1.0f / 60);
        ds->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
        guiScreen::RenderGuiScreen();
        // The tooltip gets a pass of its own after the screen, so it lies on top. Changed buffers
        // are uploaded before the drawing state is opened.
        if (tooltip) {
            guiRender::Instance->UploadDirty();
            guiRender::Instance->BeginState();
            screen->RenderTooltip();
            guiRender::Instance->EndState();
        }
        // Waits until GL has carried out the frame's commands, so that queued drawing does not
        // spill into the next iteration.
        glFinish();
    }
    // The screen and renderer go before the font and textures they draw with, and the textures
    // before the space that made them. If Start failed early there is no space and made is empty.
    ~Scene() {
        screen.reset();
        guiScreen::ActiveScreen = nullptr;
        render.reset();
        GuiFontSmall = GuiFontMedium = GuiFontLarge = nullptr;
        font.reset();
        if (ds)
            for (DTexture* t : made) t->Destroy();
        ForgetTextureNameMap(ds.get());
        ds.reset();
        DS = nullptr;
    }
};

void BM_FrameWithFlashAndTooltip(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        // Repost when the message has faded, so that every frame rebuilds it.
        if (s.screen->FlashText().IsEmpty()) GSBase::ShowFlashMessage("the fleet cannot leave the system now");
        // Built inside the timed loop but before the frame, so the measurement covers laying the
        // tooltip out as well as drawing it.
        s.screen->BuildTooltip(nullptr, "Jump drive@Charges in twelve seconds", guiPoint{500, 400});
        s.Frame(true);
    }
}
BENCHMARK(BM_FrameWithFlashAndTooltip)->Unit(benchmark::kMicrosecond);

void BM_FramePlain(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context");
        return;
    }
    // No message is posted and no tooltip is built here, which leaves the ordinary cost of the
    // buttons and the screen.
    for (auto _ : state) s.Frame(false);
}
BENCHMARK(BM_FramePlain)->Unit(benchmark::kMicrosecond);

}  // namespace

// A renamed benchmark function needs its string in this table changed as well.
int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "A game-screen frame with a fading flash message and a tooltip against the same frame without",
        {{"with flash and tooltip / plain", "BM_FrameWithFlashAndTooltip", "BM_FramePlain", bench_support::kCpuTime,
          ""}});
}
