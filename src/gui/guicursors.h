#pragma once
// GUICursors: the legacy cursor set. It loads the three cursor textures
// and, once per frame, decides whether the system pointer is shown: shown
// while visible and the current cursor's texture exists, hidden otherwise;
// the pointer is switched only when that state changes, and never while a
// screen of the new GUI toolkit is active (it owns the pointer then).

#include "basic/app/dapplication.h"

class DSpace;
class DTexture;

class GUICursors : public DCursorSet {
public:
    static const char* const Names[3];

    // Loads the textures of the table (a missing one stays null).
    static GUICursors* Load(DSpace* device);
    ~GUICursors() override;
    void Release() override;
    void Draw() override { UpdateSystemCursor(); }
    void UpdateSystemCursor();

    DTexture* textures[3] = {};
    int current = -1;
    bool visible = false;
    // The pointer state last set, and how it is set (the main window's
    // pointer by default; tests count the calls).
    bool shown = false;
    bool shownKnown = false;
    void (*showPointer)(bool show) = nullptr;
};
