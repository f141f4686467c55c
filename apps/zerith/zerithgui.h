#pragma once
// The legacy GUI of the stand-in game object, until the game shell and its
// interface modes exist: the GUI root (colours early at start-up, the rest
// after the universe; a font or the glow texture missing ends start-up),
// the legacy cursor set, and the demo window "gui\demo" opened over the
// scene as an interface mode would open its window. The root is ticked and
// drawn every frame and hears every window message first; the demo
// window's component events are logged.

#include <cstdint>

#include "gui/guispace.h"

class CWaveIO;
class DApplication;
class DSpace;
class GUIWindow;

class ZerithLegacyGui : public GUIOwner {
public:
    // Reads the colour table (before the universe is loaded).
    static void LoadColours();
    // Creates and loads the GUI root, the cursor set (not for a hidden
    // window) and opens the demo window when the game folder has one. A
    // font or the glow texture missing is a fatal start-up error.
    void Start(DApplication* app, DSpace* device, CWaveIO* sound, bool hiddenWindow);
    void Tick(float dt);
    void Render();
    bool HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    void Shutdown();

    bool IsActive() const override { return true; }
    bool OnWindowMessage(uint32_t, uint64_t, int64_t) override { return false; }
    bool OnGUIEvent(int code, const char* name, int param) override;

    GUISpace* space = nullptr;
    GUIWindow* demo = nullptr;
};
