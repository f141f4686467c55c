#pragma once
// The GUI benchmarks' frame: the active screen moved on by a 60th of a
// second, the target cleared black, the screen drawn, and the drawing
// finished before the clock is read.
#include <epoxy/gl.h>

#include "basic/render/dspace.h"
#include "newgui/guiscreen.h"

namespace bench_support {

inline void DrawGuiFrame(DSpace* ds) {
    guiScreen::UpdateGuiScreen(1.0f / 60);
    ds->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
    guiScreen::RenderGuiScreen();
    glFinish();
}

}  // namespace bench_support
