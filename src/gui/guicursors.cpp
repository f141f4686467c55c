/*
 * Turns the visible flag and the current index into a single show or hide request for the system
 * pointer. Draw runs UpdateSystemCursor, which compares the wanted state with the one it set last
 * and acts on a change alone.
 */
#include "gui/guicursors.h"

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gui/guicomponent.h"
#include "newgui/guiscreen.h"
#include "platform/window/window.h"

const char* const GUICursors::Names[3] = {"gui\\cursor_main", "misc\\targetcursor", "misc\\resizecursor"};

GUICursors* GUICursors::Load(DSpace* device) {
    auto* c = new GUICursors();
    for (int i = 0; i < 3; ++i) c->textures[i] = device ? DTexture::GetTexture(device, Names[i]) : nullptr;
    c->current = 0;
    c->visible = true;
    return c;
}

GUICursors::~GUICursors() { Release(); }

void GUICursors::Release() {
    for (DTexture*& t : textures) DropTexture(t);
}

void GUICursors::UpdateSystemCursor() {
    // The new GUI's screen sets the pointer meanwhile: after it, the state
    // is set anew.
    if (guiScreen::ActiveScreen) {
        shownKnown = false;
        return;
    }
    // The range test comes before the lookup because current is -1 until Load sets it, which would
    // index outside textures.
    bool want = visible && current >= 0 && current < 3 && textures[current] != nullptr;
    if (shownKnown && want == shown) return;
    shown = want;
    shownKnown = true;
    if (Game) Game->SystemCursorShown = want;
    if (showPointer) showPointer(want);
    else if (Game && Game->Window) Game->Window->ShowCursor(want);
}
