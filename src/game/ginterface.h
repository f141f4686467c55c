#pragma once
// Interface modes: named layers of the user interface that work on the
// legacy GUI rather than on a full screen (galaxy and system maps, the zoom
// transition, the briefing player, the video and movie players, the title
// caption, the editors). Every mode sits in one global list from creation
// to destruction and is switched on and off by name; the game object ticks
// the active ones, lets them draw below and above the legacy GUI and offers
// them the keys it does not use. A mode with a fade time stays active (drawn
// and offered keys, not ticked, deaf to its window) for that long after it
// is told to close.
//
// This file has the base, the list operations and the small modes "Bink",
// "Brief", "Zoom", "Movie" and "Title"; their calls on the world view go
// through GWorldView (gview.h).
// Main thread only.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "gui/guispace.h"

class DSpace;
class GUITextBox;
class GUIWindow;

// A control a mode made on its window; ticked with the mode.
class GUIControl {
public:
    virtual ~GUIControl() = default;
    virtual void OnModeDeactivated() {}
    virtual void Tick(float /*dt*/) {}
};

class GInterface : public GUIOwner {
public:
    GInterface();
    ~GInterface() override;
    GInterface(const GInterface&) = delete;
    GInterface& operator=(const GInterface&) = delete;

    // ---- virtual operations ----
    virtual const char* GetName() const { return ""; }
    virtual void Refresh() {}
    virtual void Render() {}
    virtual void RenderAbove() {}
    virtual bool QueryClose() { return true; }
    virtual bool OnKey(uint32_t /*message*/, uint64_t /*wParam*/, int64_t /*lParam*/) { return false; }
    virtual bool OnInput(uint32_t /*message*/, uint64_t /*wParam*/, int64_t /*lParam*/) { return false; }
    virtual void OnFadeStart() {}
    virtual bool Setup() { return true; }
    virtual bool OnActivate() { return true; }
    virtual void DeleteControls();
    virtual void DeleteTransientControls();
    virtual void NotifyControls();
    virtual void OnActivated() {}
    virtual void OnDeactivated() {}
    virtual void Tick(float /*dt*/) {}

    // GUIOwner: the window's messages reach OnInput while the mode is
    // active and not fading.
    bool IsActive() const override { return Active && !Fading; }
    bool IsFadingOut() const override { return Fading; }
    bool OnWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnGUIEvent(int code, const char* name, int param) override;

    // ---- non-virtual ----
    // Loads "gui\<name>" as the mode's window (none for an unnamed mode or a
    // missing file) and shows its components. Always true.
    bool LoadWindow();
    void Close();
    void ActivateMode();
    void DeactivateMode();

    static GInterface* FindByName(const char* name);
    static void Activate(std::initializer_list<const char*> names);
    static void Deactivate(std::initializer_list<const char*> names);
    static void DeactivateAll(std::initializer_list<const char*> names = {});
    static void TickAll(float dt);
    static bool DispatchInput(uint32_t message, uint64_t wParam, int64_t lParam);
    // The modes in creation order.
    static const std::vector<GInterface*>& All();

    float FadeTime = 0;
    DSpace* Device = nullptr;
    GUIWindow* Window = nullptr;
    bool Active = false;
    float FadeCountdown = 0;
    bool Fading = false;
    std::vector<GUIControl*> Controls;
    std::vector<GUIControl*> TransientControls;
};

// Where a dialog goes beside the game window: its right edge on the game
// window's left edge, its top at the game window's top, kept inside the
// desktop work area. Rectangles are left, top, right, bottom.
struct GRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
GRect PlaceBesideGame(const GRect& dialog, const GRect& gameWindow, const GRect& workArea);
// The game window's rectangle on the desktop; without a window, the
// application's size at the desktop's origin.
GRect GameWindowRect();

class GIBink : public GInterface {
public:
    const char* GetName() const override { return "Bink"; }
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;
    // Keys reach it also without a window of its own.
    bool OnKey(uint32_t message, uint64_t wParam, int64_t lParam) override { return OnInput(message, wParam, lParam); }
};

class GIBrief : public GInterface {
public:
    const char* GetName() const override { return "Brief"; }
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;
    void OnActivated() override;
    void OnDeactivated() override;
};

// The entry id of the briefing's pause caption on its overlay.
constexpr int kPauseCaptionId = 1000000;

class GIZoom : public GInterface {
public:
    const char* GetName() const override { return "Zoom"; }
    // The legacy cursor hides while the zoom runs.
    void OnActivated() override;
    void OnDeactivated() override;
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;
    // Keys reach it also without a window of its own.
    bool OnKey(uint32_t message, uint64_t wParam, int64_t lParam) override { return OnInput(message, wParam, lParam); }
};

class GIMovie : public GInterface {
public:
    const char* GetName() const override { return "Movie"; }
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;
    // Keys reach it also without a window of its own.
    bool OnKey(uint32_t message, uint64_t wParam, int64_t lParam) override { return OnInput(message, wParam, lParam); }
};

class GITitle : public GInterface {
public:
    const char* GetName() const override { return "Title"; }
    // LoadWindow, then the component "text" becomes the text box, emptied
    // and as wide as the display area; false without it.
    bool Init();
    void ShowTitle(bool showDate, bool showLocation, const char* text, bool keep);
    void Tick(float dt) override;

    static constexpr float kShowSeconds = 12.0f;
    GUITextBox* TextBox = nullptr;
    float DisplayTimer = 0;
    bool Keep = false;
};

// Shows or hides the legacy mouse cursor (the game object's cursor set).
void SetLegacyCursorVisible(bool on);
