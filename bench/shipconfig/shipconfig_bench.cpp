// One frame of the fleet screen's configuration page on the demo's
// flagship (the device list, the slot cards, the preview drawn) beside one
// frame of the ship preview alone; and one frame after a change, when the
// page builds its lists again, beside one without a change. The change is a
// hull repair undone: the ship's state stays the same from one iteration
// to the next.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <memory>

#include "../support/ratios.h"
#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "builtins/builtins.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "screens/fleet/gsfleet.h"
#include "screens/fleet/config/refitlists.h"
#include "screens/fleet/config/shipconfig.h"
#include "screens/fleet/gsflpanels.h"
#include "script/catalogue.h"
#include "script/function.h"
#include "script/texts.h"
#include "script/vars.h"
#include "tactics/viewer/tshipviewer.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

constexpr int kW = 1024, kH = 768;

TShipViewer* MakeViewer(float x, float y, float w, float h) {
    auto* v = new TShipViewer;
    v->Init(x, y, w, h);
    return v;
}

struct World {
    CVDisk disk;
    quarn::test::GuiHarness gui;
    DTexture* fontTex = nullptr;
    VarTree* global = nullptr;
    std::unique_ptr<UUniverse> universe;
    std::unique_ptr<GSFleet> screen;
    bool ok = false;

    World() {
        RegisterCatalogue();  // the demo story's rules call game built-ins:
        RegisterUniverseBuiltins();  // its start moves the demo ships into the fleet
        ClearConstants();
        global = new VarTree(Vars::GlobalPoolTag{});
        global->PushPool('U');
        disk.Init();
        disk.SetFolder(QUARN_GAME_DIR);
        VDisk = &disk;
        if (!gui.Start(true, kW, kH)) return;
        std::snprintf(gui.Space().TexturePath, sizeof gui.Space().TexturePath, "textures\\;textures\\meshes\\");
        std::snprintf(gui.Space().MeshPath, sizeof gui.Space().MeshPath, "meshes\\");
        fontTex = DTexture::GetTexture(&gui.Space(), "fonts\\arial__1252");
        if (!fontTex) return;
        GuiFontSmall = CreateGuiFontFromTexture(fontTex, 0.3928571f);
        GuiFontMedium = CreateGuiFontFromTexture(fontTex, 0.5f);
        GuiFontLarge = CreateGuiFontFromTexture(fontTex, 0.75f);
        LoadTextFolders(disk, 0);
        universe = std::make_unique<UUniverse>();
        if (!universe->Load()) return;
        Universe = universe.get();
        GSFL_ShipDisplay::MakeViewer = MakeViewer;
        screen = std::make_unique<GSFleet>(&gui.Source());
        screen->Show(false);
        screen->SetPage(1);
        ok = screen->SelectedShip && screen->Display()->Viewer() && screen->Display()->Viewer()->ShowShip;
        // The first frames load what the page draws and build its lists.
        for (int i = 0; ok && i < 5; ++i) gui.Frame(1.0f / 60);
    }
};

World* Get() {
    static World* w = new World();  // lives to the end of the program
    return w;
}

void BM_ConfigPageFrame(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("no GL context or no demo fleet");
        return;
    }
    for (auto _ : state) {
        w->gui.Frame(1.0f / 60);
        glFinish();
    }
    state.counters["rows"] = w->screen->Config()->DeviceList()->ItemCount();
    state.counters["cards"] = w->screen->Config()->SlotList()->ItemCount();
}
BENCHMARK(BM_ConfigPageFrame)->Unit(benchmark::kMillisecond);

void BM_ConfigPageFrameAfterChange(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("no GL context or no demo fleet");
        return;
    }
    GSFL_ShipConfig* c = w->screen->Config();
    for (auto _ : state) {
        c->MarkChanged();
        c->Undo();  // back to the state of the reload; the lists are due again
        w->gui.Frame(1.0f / 60);
        glFinish();
    }
}
BENCHMARK(BM_ConfigPageFrameAfterChange)->Unit(benchmark::kMillisecond);

void BM_PreviewAlone(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("no GL context or no demo fleet");
        return;
    }
    TShipViewer* v = w->screen->Display()->Viewer();
    for (auto _ : state) {
        v->Update(1.0f / 60);
        v->Render();
        glFinish();
    }
}
BENCHMARK(BM_PreviewAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Configuration page frame on the demo flagship",
        {{"configuration page frame / ship preview alone", "BM_ConfigPageFrame", "BM_PreviewAlone",
          bench_support::kCpuTime, ""},
         {"frame after a change / frame without", "BM_ConfigPageFrameAfterChange", "BM_ConfigPageFrame",
          bench_support::kCpuTime, ""}});
}
