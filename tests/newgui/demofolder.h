#pragma once
// The built demo game folder as the program's virtual disk, and a headless
// GUI on the null device that finds its textures there ("textures\..."), as
// the game would. The texture names are forgotten, the GUI stopped and the
// disk withdrawn when it goes.

#include <cstdio>

#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"

class DemoFolderGui {
public:
    DemoFolderGui() = default;
    ~DemoFolderGui() {
        if (started_) ForgetTextureNameMap(&gui_.Space());
        gui_.Stop();
        VDisk = nullptr;
    }
    DemoFolderGui(const DemoFolderGui&) = delete;
    DemoFolderGui& operator=(const DemoFolderGui&) = delete;

    // gl: a device over a headless GL context whose picture the test reads
    // back (false when none can be made), else the null device.
    bool Start(bool gl = false) {
        if (!disk_.Init()) return false;
        disk_.SetFolder(QUARN_GAME_DIR);
        VDisk = &disk_;
        if (!gui_.Start(gl, 640, 480)) return false;
        started_ = true;
        std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "textures\\");
        return true;
    }
    CVDisk& Disk() { return disk_; }
    quarn::test::GuiHarness& Gui() { return gui_; }

private:
    CVDisk disk_;
    quarn::test::GuiHarness gui_;
    bool started_ = false;
};
