#pragma once
// GIGalaxy, the interface mode "Starmap": the galaxy on the legacy window
// GUI. The mouse turns and zooms the galaxy camera (right drag turns,
// right and left drag or the wheel zoom); a double click on a system's
// icon travels there (to the universe when no marker is selected by then).
// With the world view's editor flag the arrow keys move the selected
// system in the galaxy (Ctrl turns its roll) and Ctrl+S saves the moved
// systems. Every galaxy marker gets an icon on the window, a copy of the
// template "systemicon" over the marker's projected point, shown while its
// system is visible on the star map, with the name "<system> system".
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "game/ginterface.h"
#include "game/interface/systemmap.h"

class AGalaxy;
class AGlxSys;
class GUIComponent;
class UEntity;

class GIGalaxy : public GInterface {
public:
    const char* GetName() const override { return "Starmap"; }
    void Refresh() override;
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnKey(uint32_t message, uint64_t wParam, int64_t lParam) override;
    void Tick(float dt) override;

    bool HandleMessage(uint32_t message, uint64_t wParam, const sysmap::Mouse& mouse);
    // A system icon's click (select) and double click (select and choose).
    void ClickMarker(AGlxSys* marker, bool doubleClick);

    // One icon: its parts, the marker it shows this frame.
    struct SystemIcon {
        GIGalaxy* mode = nullptr;
        GUIComponent* root = nullptr;
        GUIComponent* activate = nullptr;
        GUIComponent* icon = nullptr;
        GUIComponent* name = nullptr;  // "Name", beside the frame "NevKeret"
        AGlxSys* marker = nullptr;
    };
    std::vector<std::unique_ptr<SystemIcon>> systemIcons;
    bool iconsFailed = false;

    bool systemChosen = false;
    // The galaxy scene (null: the world view's); not owned.
    AGalaxy* galaxyOverride = nullptr;
    // Where a chosen system goes (default: the world view's travel).
    std::function<void(UEntity* target)> travel;

    void OnDeactivated() override;

private:
    AGalaxy* Galaxy() const;
    // Binds the markers in order to the icons, making icons as needed.
    void BindIcons();
    SystemIcon* MakeIcon(int index);
    bool EditorKey(int32_t code);
};
