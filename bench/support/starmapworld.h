#pragma once
// What the star-map benchmarks stand on: the GL GUI harness over the demo
// game folder with the game's font, a universe of four races (2 hostile to
// 0) holding one system, the markers the star map reads for each placed
// location instead of projecting them, and the star map showing that
// system.

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "screens/starmap/gsstarmap.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace bench_support {

struct StarMapWorld {
    CVDisk disk;
    quarn::test::GuiHarness gui;
    DTexture* font = nullptr;
    std::unique_ptr<UUniverse> universe;
    USystem* system = nullptr;
    USystemView view;
    std::unique_ptr<GSStarMap> screen;
    std::vector<ULocation*> placed;  // in the order they were placed

    static std::unordered_map<const ULocation*, GSSMMarker>& Markers() {
        static std::unordered_map<const ULocation*, GSSMMarker> m;
        return m;
    }
    static GSSMMarker ReadMarker(ULocation* l) {
        auto it = Markers().find(l);
        return it == Markers().end() ? GSSMMarker{} : it->second;
    }
    // A new entity under PARENT.
    template <class T>
    static T* Add(UEntity* parent, const std::string& name) {
        T* e = new T;
        e->Init();
        e->Name = name;
        e->SetParent(parent, 0);
        return e;
    }
    // The location's marker: on screen at (x, y), 8 wide.
    void Place(ULocation* l, float x, float y) {
        GSSMMarker m;
        m.Exists = m.OnScreen = true;
        m.X = x, m.Y = y, m.BoxW = m.BoxH = 8;
        Markers()[l] = m;
        placed.push_back(l);
    }
    // The GUI, the font and the universe with its system "Bench"; false
    // without a GL context or the demo font.
    bool Open() {
        if (!disk.Init()) return false;
        disk.SetFolder(QUARN_GAME_DIR);
        VDisk = &disk;
        if (!gui.Start(true, 1024, 768)) return false;
        std::snprintf(gui.Space().TexturePath, sizeof gui.Space().TexturePath, "textures\\");
        font = DTexture::GetTexture(&gui.Space(), "fonts\\arial__1252");
        if (!font) return false;
        SetGameFonts(font);
        universe = std::make_unique<UUniverse>();
        for (int r = 0; r < 4; ++r) universe->Races[r].ID = r;
        universe->Relations[0][2] = universe->Relations[2][0] = 2;
        system = Add<USystem>(universe.get(), "Bench");
        return true;
    }
    // The system in the view and the star map over it, its icons placed.
    void ShowStarMap() {
        SetSystemView(&view);
        view.Show(system);
        GSStarMap::ReadMarker = ReadMarker;
        screen = std::make_unique<GSStarMap>(&gui.Source());
        screen->Show(false);
        screen->UpdateIcons();
    }
    ~StarMapWorld() {
        screen.reset();
        guiScreen::ActiveScreen = nullptr;
        SetSystemView(nullptr);
        universe.reset();
        if (font) font->Release();
        gui.Stop();
        VDisk = nullptr;
    }
};

}  // namespace bench_support
