#pragma once
// GUIScrollList: a container that scrolls itself vertically while the
// pointer hovers over it, the faster the farther the pointer is from its
// vertical middle (up to maxAutoSpeed units per tick, upwards above the
// middle, downwards below it). It has no file keyword: code builds it
// (CreateGUIScrollList) and fills it with children like any container.

#include "gui/guicontainer.h"

class GUIScrollList : public GUIContainer {
public:
    explicit GUIScrollList(GUISpace* space) : GUIContainer(space) {}

    // Scrolls by the hover speed (per tick, not per second), then ticks as a
    // container.
    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    // A mouse move over the list sets the hover speed; the pointer leaving
    // it (unpick) stops it.
    bool HandleMessage(int x, int y, int code, int flag) override;

    float maxAutoSpeed = 0;
    float autoSpeed = 0;
};

// A scroll list of that rectangle (in its owner's units), clipping its
// children, with the hover speed limit.
GUIScrollList* CreateGUIScrollList(GUISpace* space, float x, float y, int width, int height,
                                   float maxAutoSpeed);
