#pragma once
// GIGalaxy, the interface mode "Starmap": the galaxy on the legacy window
// GUI. The mouse turns and zooms the galaxy camera (right drag turns,
// right and left drag or the wheel zoom); a double click on a system's
// icon travels there (to the universe when no marker is selected by then).
// With the world view's editor flag the arrow keys move the selected
// system in the galaxy (Ctrl turns its roll) and Ctrl+S saves the moved
// systems. The system icons on the screen (template "systemicon") are not
// built yet: the mode logs that once when it is switched on.
// Main thread only.

#include <cstdint>
#include <functional>

#include "game/ginterface.h"
#include "game/interface/systemmap.h"

class AGalaxy;
class AGlxSys;
class UEntity;

class GIGalaxy : public GInterface {
public:
    const char* GetName() const override { return "Starmap"; }
    void Refresh() override;
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnKey(uint32_t message, uint64_t wParam, int64_t lParam) override;
    void OnActivated() override;
    void Tick(float dt) override;

    bool HandleMessage(uint32_t message, uint64_t wParam, const sysmap::Mouse& mouse);
    // A system icon's click (select) and double click (select and choose).
    void ClickMarker(AGlxSys* marker, bool doubleClick);

    bool systemChosen = false;
    // The galaxy scene (null: the world view's); not owned.
    AGalaxy* galaxyOverride = nullptr;
    // Where a chosen system goes (default: the world view's travel).
    std::function<void(UEntity* target)> travel;

private:
    AGalaxy* Galaxy() const;
    bool EditorKey(int32_t code);
};
