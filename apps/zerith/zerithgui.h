#pragma once
// The stand-in world view's legacy GUI window: the demo window "gui\demo"
// opened on the game's GUI root over the scene, as an interface mode would
// open its window; its component events are logged. It goes with the
// stand-in.

#include <cstdint>

#include "gui/guispace.h"

class GUIWindow;

class ZerithLegacyGui : public GUIOwner {
public:
    // Opens the demo window when the game folder has one.
    void Start(GUISpace* space);
    void Shutdown();

    bool IsActive() const override { return true; }
    bool OnWindowMessage(uint32_t, uint64_t, int64_t) override { return false; }
    bool OnGUIEvent(int code, const char* name, int param) override;

    GUIWindow* demo = nullptr;
};
