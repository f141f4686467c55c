// The fleet-screen benchmarks' world: the demo game over a hidden GUI
// (fonts, texts, the universe whose story start fills the player's fleet)
// and the fleet screen on a page, its ship preview drawn by a viewer of
// its own. Lives to the end of the program.
#pragma once

#include <cstdio>
#include <memory>

#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "builtins/builtins.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "screens/fleet/gsfleet.h"
#include "screens/fleet/gsflpanels.h"
#include "script/catalogue.h"
#include "script/function.h"
#include "script/texts.h"
#include "script/vars.h"
#include "tactics/viewer/tshipviewer.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace fleetbench {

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

    // The screen on PAGE (0 the ships, 1 the configuration).
    explicit World(int page) {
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
        SetGameFonts(fontTex);
        LoadTextFolders(disk, 0);
        universe = std::make_unique<UUniverse>();
        if (!universe->Load()) return;
        Universe = universe.get();
        GSFL_ShipDisplay::MakeViewer = MakeViewer;
        screen = std::make_unique<GSFleet>(&gui.Source());
        screen->Show(false);
        if (page != 0) screen->SetPage(page);
        ok = screen->SelectedShip && screen->Display()->Viewer() && screen->Display()->Viewer()->ShowShip;
    }
};

// The world of the program's benchmarks, made on first use.
inline World* Get(int page) {
    static World* w = new World(page);
    return w;
}

}  // namespace fleetbench
