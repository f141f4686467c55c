#pragma once
// The controls of the legacy system map beside its icon groups: the
// location information window with its moon and group rows, the command
// strip and the pointer marker. Each is made from a container template of
// the legacy GUI ("gui\containers\") or found in the mode's window, sits in
// the mode's control list and refreshes from the mode every frame. The
// window owns the components; a control only points at them.
// Main thread only.

#include "game/ginterface.h"

class DTexture;
class GISystem;
class GUIButton;
class GUIComponent;
class GUIContainer;
class GUIIcon;
class GUITextBox;
class ULocation;

namespace sysctl {

// The container template of that name, or null (with a log line).
GUIContainer* Template(const char* name);
// A named child of a container, or null.
GUIComponent* Part(GUIComponent* parent, const char* name);
// Writes the text of an edit box part (other kinds are left alone).
void SetText(GUIComponent* part, const char* text);
// The text colour of an edit box part from colour-table entry n.
void SetTextColour(GUIComponent* part, int entry);

}  // namespace sysctl

// One moon row of the information window (template "strategy_moonicon").
// Shown while it has an object known at all: its "Name" is the object's
// name. A click flies the camera to the moon, a double click also selects
// it.
class GSMoonIcon {
public:
    static constexpr float kRowHeight = 20;
    bool Init(GISystem* mode, GUIComponent* window, int index);
    void Tick();
    void Click(bool doubleClick) const;

    ULocation* object = nullptr;
    GISystem* mode = nullptr;
    int index = 0;
    GUIComponent* root = nullptr;
    GUIComponent* activate = nullptr;
    GUIComponent* mesh = nullptr;
    GUIComponent* name = nullptr;
};

// One group row of the information window (template "Tactics_groupentry"):
// a ship type's icon and an amount. Type 0 hides the row.
class GSGroupRow {
public:
    GSGroupRow() = default;
    GSGroupRow(const GSGroupRow&) = delete;
    GSGroupRow& operator=(const GSGroupRow&) = delete;
    ~GSGroupRow();
    bool Init(GUIComponent* window, int index);
    void Set(int typeIndex, int amount);
    void Refresh();

    int typeIndex = 0, amount = 0;
    float y = 0;
    GUIComponent* root = nullptr;
    GUIIcon* icon = nullptr;
    GUIComponent* amountText = nullptr;
    DTexture* texture = nullptr;  // the row's own reference
};

// The information window ("LocInfoWindow"): the selection's display name
// and kind icon, its text cells, eight moon rows and ten group rows (both
// emptied every frame: nothing lists moons or groups yet, so they stay
// hidden) and the tooltips of its two buttons. Shown and hidden by the
// mode with the selection.
class GSLocInfoWnd : public GUIControl {
public:
    static constexpr int kMoons = 8, kGroupRows = 10;
    bool Init(GISystem* mode);
    void Tick(float dt) override;

    GISystem* mode = nullptr;
    GUIComponent* window = nullptr;
    GUIComponent* name = nullptr;
    GUITextBox* info = nullptr;
    GUIIcon* icon = nullptr;
    GSMoonIcon moons[kMoons];
    GSGroupRow groups[kGroupRows];
    bool built = false;  // Init finished: every part and row exists
};

// One button of the command strip (template "strategy_command_first" for
// index 1, "strategy_command" for the others) in the window's
// "CommandStrip": its icon is the mode's command icon of its index; shown
// while the mode has a selection. A click gives no order.
class GSCommandCtrl : public GUIControl {
public:
    static constexpr int kCount = 5;
    bool Init(GISystem* mode, int index);
    void Tick(float dt) override;
    // Where index i stands in the strip.
    static float XOf(int index) { return index == 0 ? 213.0f : 57.0f * float(index - 1) - 15.0f; }

    GISystem* mode = nullptr;
    int index = 0;
    GUIComponent* root = nullptr;
    GUIComponent* activate = nullptr;
    GUIIcon* icon = nullptr;
    GUIComponent* title = nullptr;
    GUIComponent* hatter = nullptr;
    bool built = false;  // Init finished
};

// The pointer marker (template "Tactics_cursor"): in front of everything
// on the mode's window, following the legacy GUI's pointer. The mode clears
// its image every frame; leaving a location icon clears it too.
class GSCursorCtrl : public GUIControl {
public:
    bool Init(GISystem* mode);
    void Tick(float dt) override;
    void ClearImage();

    GISystem* mode = nullptr;
    GUIComponent* root = nullptr;
    GUIIcon* icon = nullptr;
};
