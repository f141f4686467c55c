// The main menu at 1024 x 768 with the demo game's textures, one frame
// updated and drawn with the client options popup open over it (200 face
// buttons in the chooser's row, scrolled to its middle, drawn clipped to
// the chooser's window) against the main menu alone. The ratio is what the
// open popup adds to a frame.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>

#include "support/guiframe.h"
#include "support/ratios.h"

#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/guifont.h"
#include "newgui/guimessage.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"
#include "screens/frontend/gmpclientoptions.h"
#include "screens/mainmenu/gsmpmenu.h"

namespace {

constexpr int kW = 1024, kH = 768;

DTexture* gFace = nullptr;

// The device, the demo's textures and font, and the main menu shown.
struct MenuScene {
    std::unique_ptr<quarn::test::GlContext> ctx;
    CVDisk disk;
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<guiRender> render;
    DTexture* font = nullptr;
    guiWindowsMessageSource source;
    std::unique_ptr<GSMP_Menu> menu;

    bool Start() {
        disk.Init();
        disk.SetFolder(QUARN_GAME_DIR);
        VDisk = &disk;
        ds = quarn::test::StartGlSpace(kW, kH, ctx);
        if (!ds) return false;
        DS = ds.get();
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\");
        font = DTexture::GetTexture(DS, "fonts\\arial__1252");
        // Every face shows the same picture, which also serves as cursor.
        gFace = DTexture::GetTexture(DS, "GUI\\MP\\Logo\\GlowC");
        if (!font || !gFace) return false;
        SetGameFonts(font);
        MouseDef cursor;
        cursor.Texture = gFace, cursor.Width = 16, cursor.Height = 16;
        MouseDefs.Add(cursor);
        render = std::make_unique<guiRender>();
        RegisterClientOptions();
        ClientOptionsFaces() = [](int) { return gFace; };
        menu = std::make_unique<GSMP_Menu>(&source);
        menu->Show(false);
        Frame();
        return true;
    }
    void Frame() { bench_support::DrawGuiFrame(ds.get()); }
    ~MenuScene() {
        menu.reset();
        guiScreen::ActiveScreen = nullptr;
        render.reset();
        GuiFontSmall = GuiFontMedium = GuiFontLarge = nullptr;
        MouseDefs.Clear();
        for (DTexture** t : {&font, &gFace})
            if (*t) (*t)->Release(), *t = nullptr;
        ForgetTextureNameMap(ds.get());
        ds.reset();
        DS = nullptr;
        VDisk = nullptr;
    }
};

void BM_MainMenuWithClientOptions(benchmark::State& state) {
    MenuScene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    s.menu->OpenClientOptions();
    auto* popup = static_cast<GMPClientOptions*>(s.menu->ClientOptions());
    GMPPopCO_NPCChooser* chooser = popup->Chooser();
    chooser->ScrollBar()->SetPosition(chooser->ScrollBar()->Range() / 2, true);
    s.Frame();
    for (auto _ : state) s.Frame();
    state.counters["faces"] = chooser->ButtonCount();
}
BENCHMARK(BM_MainMenuWithClientOptions)->Unit(benchmark::kMicrosecond);

void BM_MainMenuAlone(benchmark::State& state) {
    MenuScene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    for (auto _ : state) s.Frame();
}
BENCHMARK(BM_MainMenuAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "A main-menu frame with the client options open against the main menu alone",
        {{"menu with client options / menu alone", "BM_MainMenuWithClientOptions", "BM_MainMenuAlone",
          bench_support::kCpuTime, ""}});
}
