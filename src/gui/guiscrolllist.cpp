/*
 * Turns the pointer's height over a container into a scroll speed. HandleMessage stores the speed
 * on a move and clears it on unpick; Tick adds it to the scroll position before the container
 * ticks, so scrolling goes on while the pointer rests.
 */
#include "gui/guiscrolllist.h"

#include <cstring>

#include "basic/core/error.h"

GUIScrollList* CreateGUIScrollList(GUISpace* sp, float x, float y, int width, int height,
                                   float maxAutoSpeed) {
    auto* list = new GUIScrollList(sp);
    list->s.x = x;
    list->s.y = y;
    list->s.width = width;
    list->s.height = height;
    std::memset(list->s.stop, 1, sizeof list->s.stop);
    GUIContainerSettings cs;
    cs.clipper = 1;
    bool ok = list->InitContainer(nullptr, cs);
    QASSERT_AT(ok, "false", "..\\_gui\\gui_container", 30);
    list->KindId = KIND_SCROLLLIST;
    list->maxAutoSpeed = maxAutoSpeed;
    return list;
}

bool GUIScrollList::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul,
                         const Colour* add) {
    ScrollTo(0, scrollY + GUIRoundAway(autoSpeed));
    return GUIContainer::Tick(ox, oy, dt, clip, mul, add);
}

bool GUIScrollList::HandleMessage(int x, int y, int code, int flag) {
    bool taken = GUIContainer::HandleMessage(x, y, code, flag);
    switch (code & 0xFFFF) {
        case GUIMSG_MOVE: {
            if (!HitTest(x, y)) return false;
            // The speed follows the pointer's distance from the list's own
            // middle, so a list placed anywhere in its owner stands still with
            // the pointer at its middle.
            const float half = float(s.height) / 2;
            // With s.y 100, height 200 and maxAutoSpeed 8, a pointer at y 250 gives (250 - 100 -
            // 100) / 100 * 8 = 4, and one at y 100 gives -8. A list of zero height gets speed 0
            // instead of a division by zero.
            autoSpeed = half > 0 ? (float(y) - s.y - half) / half * maxAutoSpeed : 0;
            return taken;
        }
        case GUIMSG_UNPICK:
            autoSpeed = 0;
            return taken;
        default:
            return taken;
    }
}
