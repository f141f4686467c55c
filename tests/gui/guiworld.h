#pragma once
// A small legacy-GUI world for tests: a game folder the test writes into,
// the virtual disk on it, the graphics device (null, or headless GL whose
// picture is read back) at scale 1 and offset 0, and a GUI root with its
// shared buffer. Windows are read from text given by the test.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "gui/guicontainer.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"
#include "gui/guiharness.h"
#include "tempdir.h"

namespace quarn::test {

class GuiWorld {
public:
    // False when GL was asked for and cannot be had (the test skips).
    bool Start(bool gl, int w = 64, int h = 64) {
        if (!disk.Init()) return false;
        disk.SetFolder(dir.Path().string().c_str());
        VDisk = &disk;
        if (!gui.Start(gl, w, h)) return false;
        SetMapping(1, 1, 0, 0);
        space = std::make_unique<GUISpace>(&gui.Space(), nullptr);
        space->Load();  // fonts are absent here: only the buffer and templates matter
        return true;
    }
    ~GuiWorld() {
        space.reset();
        ForgetTextureNameMap(&gui.Space());
        gui.Stop();
        VDisk = nullptr;
    }
    void SetMapping(float sx, float sy, float ox, float oy) {
        DSpace& d = gui.Space();
        d.ScaleX = sx, d.ScaleY = sy, d.OffsetX = ox, d.OffsetY = oy;
    }
    // A window read from `text` (a ".gui" file's content).
    GUIWindow* Window(const std::string& text, GUIOwner* owner = nullptr, const char* name = "test") {
        CVReader r(&disk);
        r.OpenMemory("gui\\test.gui", text.data(), text.size());
        return LoadGUIWindowFrom(space.get(), name, owner, r);
    }
    // Locks the shared buffer as a GUI tick does, so that a test can tick
    // windows or components itself and read the vertices they wrote.
    DScreenVertex* Begin() {
        space->lockedVertices = static_cast<DScreenVertex*>(space->vertices->Reserve(0, GUI_MAX_VERTICES));
        space->usedVertices = 0;
        return space->lockedVertices;
    }
    void End() {
        space->vertices->Unlock();
        space->lockedVertices = nullptr;
    }
    // A tick and render of the open windows; GL pictures are read back.
    void Frame(float dt) {
        space->Tick(dt);
        gui.Space().Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        space->Render();
    }

    TempDir dir;
    CVDisk disk;
    GuiHarness gui;
    std::unique_ptr<GUISpace> space;
};

}  // namespace quarn::test
