#include "zerithgui.h"

#include "basic/core/error.h"
#include "gui/guiwindow.h"

void ZerithLegacyGui::Start(GUISpace* space) {
    if (!space) return;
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

void ZerithLegacyGui::Shutdown() {
    delete demo;  // closes it, which takes it off the root's list
    demo = nullptr;
}

bool ZerithLegacyGui::OnGUIEvent(int code, const char* name, int param) {
    LogPrint("legacy GUI event %d \"%s\" %u", code, name ? name : "", unsigned(param));
    return false;
}
