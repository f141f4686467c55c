#include "zerithgui.h"

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "gui/guicursors.h"
#include "gui/guiwindow.h"
#include "platform/clock.h"

void ZerithLegacyGui::LoadColours() {
    GUISpace colours(nullptr, nullptr);
    colours.LoadColors();
}

void ZerithLegacyGui::Start(DApplication* app, DSpace* device, CWaveIO* sound, bool hiddenWindow) {
    uint32_t start = ClockMilliseconds(), now = 0;
    // The cursor set belongs to a window the player sees.
    if (!hiddenWindow && app && !app->Cursors) app->Cursors = GUICursors::Load(device);
    space = new GUISpace(device, sound);
    // Without its fonts or its glow texture the GUI cannot draw: the game
    // cannot start (GUISpace::Load logs which texture is missing).
    if (!space->Load()) ReportAssertion("false", __FILE__, __LINE__);
    LogLoadTime("GUISpace", start, &now, false);
    // Across three monitors every window stands on the middle one: the GUI
    // frame's left edge moves to the middle monitor's left edge. Where the
    // frame spans all three monitors that is a third of the window width;
    // where the device already centres it on the middle one, nothing.
    if (device && device->TripleHead && app && device->ScaleX > 0) {
        space->windowOffsetX = int((float(app->Width / 3) - device->OffsetX) / device->ScaleX);
        LogPrint("legacy GUI: windows moved right by %d units onto the middle screen", space->windowOffsetX);
    }
    // The demo window stands for an interface mode's window: its components
    // are opened with it, and it stays open over the scene.
    demo = LoadGUIWindow(space, "gui\\demo", this, "gui\\demo");
    if (!demo) {
        LogPrint("legacy GUI: no demo window \"gui\\demo.gui\"");
        return;
    }
    for (GUIComponent* c = demo->first; c; c = c->nextInWindow) c->Open();
    demo->Open();
    LogPrint("legacy GUI: window \"%s\" open with %d components", demo->name, demo->count);
}

void ZerithLegacyGui::Tick(float dt) {
    if (space) space->Tick(dt);
}

void ZerithLegacyGui::Render() {
    if (space) space->Render();
}

bool ZerithLegacyGui::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    return space && space->HandleMessage(message, wParam, lParam);
}

void ZerithLegacyGui::Shutdown() {
    delete demo;  // closes it, which takes it off the root's list
    delete space;
    space = nullptr;
    demo = nullptr;
}

bool ZerithLegacyGui::OnGUIEvent(int code, const char* name, int param) {
    LogPrint("legacy GUI event %d \"%s\" %u", code, name ? name : "", unsigned(param));
    return false;
}
