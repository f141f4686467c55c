#pragma once
// GISystem, the interface mode "System": one star system on the legacy
// window GUI. Every frame the locations of the system scene that may
// appear on the map are bound to 100 icon groups in scene order, each
// group counts the small markers of what sits around its location (own and
// enemy fleets and stations, anomalies), and the own and other lists are
// filled. The mouse turns and zooms the system camera and picks locations,
// T advances the show-all counter, Backspace flies to the system's centre,
// and while the world view's editor flag is set the system editor of the
// star map takes the keys (bound through a link the screens module
// registers, see SetSystemMapEditorMaker). The two toggles show comets and
// asteroids; both start off.
//
// On the window: the groups (copies of the template "location_icon") with
// their kind icons, markers and selection ring, fading in and out over
// 0.5 s; the twelve shortcut buttons ("system_shortcut" in "SystemList")
// with the systems' names; the order switch and its caption; the two object
// lists with their rows (systemlists.h); the information window with the
// selection's name and kind icon and its "view" and "alsoview" buttons; the
// command strip and the pointer marker (systemcontrols.h). The panels slide
// out and in with the mode's fades. The icon set is taken from the device's
// texture cache at Init and given back at destruction.
// Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "game/ginterface.h"
#include "game/interface/systemmap.h"

class DMesh;
class DTexture;
class GSCommandCtrl;
class GSCursorCtrl;
class GSLocInfoWnd;
class GUIComponent;
class GUIScrollList;
class GSOwnShortCutListCtrl;
class GSEnemyShortCutListCtrl;
class GSEnemyOrderCtrl;
class ULocation;
class UEntity;

// The system editor as the mode uses it (implemented beside the editor).
class SystemMapEditorLink {
public:
    virtual ~SystemMapEditorLink() = default;
    // A key code (Shift 0x10000, Ctrl 0x20000); true when taken.
    virtual bool OnKey(int32_t code, bool editor) = 0;
    // Completes a pending move with the location; true when it did.
    virtual bool CompleteMove(ULocation* location) = 0;
    // The star-field timer and the read-out lines (editor flag set).
    virtual void Tick(float dt) = 0;
    // An object goes away.
    virtual void Forget(UEntity* entity) = 0;
};

class GISystem;
using SystemMapEditorMaker = SystemMapEditorLink* (*)(GISystem* mode);
void SetSystemMapEditorMaker(SystemMapEditorMaker maker);

// The camera, the scene's locations and picking as the mode uses them; the
// default reads the world view's system scene. Tests put their own in.
class SystemMapScene {
public:
    virtual ~SystemMapScene() = default;
    virtual bool Exists() = 0;
    // The objects of the scene's locations in scene order.
    virtual std::vector<ULocation*> Locations() = 0;
    // The location's projected point (display pixels) and whether it is on
    // screen; a location without a marker counts as on screen.
    virtual sysmap::ScreenPoint Point(ULocation* location) = 0;
    // The focused location while the camera is zoomed onto it, else null.
    virtual ULocation* ZoomedFocus() { return nullptr; }
    virtual bool FreeMode() = 0;
    virtual void Orbit(float seconds, float pitch, float yaw, float zoom) = 0;
    virtual void Roll(float seconds, float angle) = 0;
    virtual void Pick(int x, int y) = 0;
    virtual void FocusCentre(float seconds) = 0;
    virtual void Focus(ULocation* location, float seconds) = 0;
    virtual void Highlight(ULocation* location) = 0;
    // The highlighted location's object (the edited body's location).
    virtual ULocation* Highlighted() = 0;
    // Restarts the highlight of a body's location (pointer over its icon).
    virtual void RestartHighlight(ULocation* /*location*/) {}
    // Each location draws its own overlay (before the GUI pass). The world
    // view's system scene draws every location's orbit overlay in its own
    // render pass already, so there is nothing more to draw for it; drawing
    // them twice would lay each blended line over itself.
    virtual void DrawOverlays() {}
};

class GISystem : public GInterface {
public:
    GISystem();
    ~GISystem() override;

    const char* GetName() const override { return "system"; }
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnKey(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnGUIEvent(int code, const char* name, int param) override;
    void OnActivated() override;
    void OnDeactivated() override;
    void Tick(float dt) override;
    // The panels slide out when the mode starts closing, in when it opens.
    void OnFadeStart() override { StartFadeOut(); }
    void StartFadeOut();
    void StartFadeIn();
    // Each location of the system scene draws its overlay.
    void Render() override;

    // Loads the window, looks up its parts, binds the toggles and the back
    // button; false for a missing window or part (nothing is usable then).
    bool Init();
    // Makes the system editor's link when one is registered (Init does).
    void AttachEditor();
    // A shortcut button's click: another system becomes the jump target.
    void Jump(UEntity* system);
    // Selects (null clears); with an object being moved drops it there.
    void SelectObject(ULocation* object);
    void SelectAndHighlight(ULocation* object);
    void FocusOn(ULocation* object);
    // Binds the shown locations to the icon groups and sets the toggles.
    void RefreshLocationControls();
    // One mouse or key message with the given mouse state.
    bool HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam, const sysmap::Mouse& mouse);
    // Toggles comets (type 5) or asteroids (type 4).
    void Toggle(int type);
    bool EditorFlag() const;

    // ---- state ----
    ULocation* selected = nullptr;
    bool enterRequested = false;
    bool showKind[6] = {true, true, true, true, false, false};
    int otherOrder = 0;
    int showAllCounter = 0;
    std::vector<sysmap::Group> groups;  // kGroups entries
    std::vector<ULocation*> ownRows, otherRows;
    UEntity* jumpTarget = nullptr;
    std::vector<UEntity*> shortcuts;  // the systems of the 12 buttons
    // Where a jump goes once the mode has closed (default: the world
    // view's travel with the zoom).
    std::function<void(UEntity* target)> travel;
    struct {
        float x = 0, y = 0;
        bool moved = false;
        int threshold = 7;
    } drag;
    // Colour-table entries of the toggles' captions and backgrounds
    // (index 0 comets, 1 asteroids).
    int captionColor[2] = {80, 80}, backgroundColor[2] = {90, 90};
    // Parts of the window.
    GUIComponent* backButton = nullptr;
    GUIComponent* backActivate = nullptr;
    GUIComponent* systemListPanel = nullptr;
    GUIComponent* enemyOrderPanel = nullptr;
    GUIComponent* orderSwitch = nullptr;  // "enemylistorder": 0 -> 1 -> 0
    GUIComponent* cometsButton = nullptr;
    GUIComponent* asteroidsButton = nullptr;
    GUIComponent* cometsCaption = nullptr;
    GUIComponent* asteroidsCaption = nullptr;
    GUIComponent* cometsBackground = nullptr;
    GUIComponent* asteroidsBackground = nullptr;
    // The information window: shown with a selection; "view" opens the
    // selected location's scene, "alsoview" views its parent.
    GUIComponent* infoWindow = nullptr;
    GUIComponent* viewButton = nullptr;
    GUIComponent* alsoViewButton = nullptr;
    // The two object lists made in code, their rows and the order caption
    // (the controls are in Controls; the window owns the lists).
    GUIScrollList* ownList = nullptr;
    GUIScrollList* otherList = nullptr;
    GSOwnShortCutListCtrl* ownShortcuts = nullptr;
    GSEnemyShortCutListCtrl* otherShortcuts = nullptr;
    GSEnemyOrderCtrl* orderCaption = nullptr;
    // "alsoview": a click flies to the selection's parent, a double click
    // also selects it.
    void ViewParent(bool select);
    // The scene the mode works on (null: the world view's); not owned.
    SystemMapScene* sceneOverride = nullptr;
    // The world view's current system (tests put their own in).
    UEntity* currentSystemOverride = nullptr;
    UEntity* CurrentSystem() const;
    // Whether the pointer is over a GUI component (tests set it).
    int overGuiOverride = -1;
    SystemMapEditorLink* editor = nullptr;

    // The icon set (texture-cache references, null for an empty cell or a
    // texture that cannot be loaded), by kind of object where indexed so.
    DTexture* listIcons[sysmap::kKinds] = {};
    DTexture* mapIcons[sysmap::kKinds] = {};
    DTexture* commandIcons[sysmap::kCommands] = {};
    DTexture* markerIcons[sysmap::kMarkers] = {};
    DTexture* spareIcons[sysmap::kSpares] = {};
    // The sphere-section mesh held while the mode exists.
    DMesh* sphereSection = nullptr;
    // Controls in the mode's control list (deleted with it).
    GSLocInfoWnd* infoControl = nullptr;
    GSCommandCtrl* commands[sysmap::kCommands] = {};
    GSCursorCtrl* cursor = nullptr;
    // How long a group fades in or out.
    static constexpr float kGroupFade = 0.5f;

    SystemMapScene* Scene();

    // The icon groups on the window, made from the template
    // "location_icon" (none while the mode has no window).
    struct GroupParts {
        GUIComponent* root = nullptr;
        GUIComponent* activate = nullptr;
        GUIComponent* icon = nullptr;
        GUIComponent* selectIcon = nullptr;
        GUIComponent* markers[sysmap::kMarkers] = {};
        GISystem* mode = nullptr;
        int index = 0;
        // Fade state: the group's alpha and where it is going (1 shown,
        // 0 hidden).
        float alpha = 0;
        float fadeTarget = 0;
        // The button's click selects the group's object, a double click
        // also flies the camera to it.
        void Click(bool doubleClick) const;
        // Pointer over the button: a body's highlight restarts; leaving
        // clears the pointer marker's image.
        void Enter() const;
        void Leave() const;
    };
    std::vector<GroupParts> groupParts;
    // The 12 shortcut buttons in "SystemList" (template "system_shortcut").
    struct ShortcutParts {
        GUIComponent* root = nullptr;
        GUIComponent* activate = nullptr;
        GUIComponent* light = nullptr;  // "feny": the current system
        GUIComponent* quarnIcon = nullptr;
        GUIComponent* name = nullptr;
        GISystem* mode = nullptr;
        int index = 0;
    };
    std::vector<ShortcutParts> shortcutParts;

private:
    void LoadIconSet();
    void ReleaseIconSet();
    bool BuildControls();
    void ShowGroup(GroupParts& p, const sysmap::Group& g, const sysmap::ScreenPoint& point, float dt);
    bool BuildGroups();
    bool BuildShortcuts();
    void ShowShortcuts();
    void ShowGroups(const std::vector<sysmap::ScreenPoint>& points, float dt);
    bool PointerOverGui(int x, int y) const;
    void SetToggleLook(int index, bool on);
};

// The mode's scene on the world view's system scene.
SystemMapScene* WorldSystemMapScene();
