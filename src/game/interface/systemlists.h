#pragma once
// The legacy system map's side lists and the order switch's caption: the
// two scroll lists the mode makes in code ("OwnList" on the left,
// "EnemyList" on the right), their 30 rows each (copies of the templates
// "strategy_locicon_left" and "strategy_locicon") showing the objects the
// mode computed for the frame (GISystem::ownRows and otherRows), and the
// caption "Normal" / "Hierarchy" of the order switch. Also the panels'
// show and hide slides the mode starts when it fades in or out.
//
// The window owns every component (lists, rows); these controls only
// point at them and sit in the mode's control list, ticked after the mode.
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "game/ginterface.h"

class DTexture;
class GISystem;
class GUIButton;
class GUIContainer;
class GUIEditBox;
class GUIIcon;
class GUIScrollList;
class ULocation;

namespace syslists {

constexpr int kRows = 30;
constexpr float kRowHeight = 35;  // row i sits at (0, 35 i)
constexpr int kRowWidth = 140;
constexpr float kMeshDepth = 60;
constexpr float kSlideSeconds = 0.2f;
// Colour-table entries of a row's name: selected and not.
constexpr int kSelectedColour = 1, kRowColour = 20;

// A scroll list on the window: at (x, y) of width x height in the 1024 x
// 768 frame, clipping, hover-scroll speed 5, two key frames 0.2 s apart
// (the second slid by hiddenOffsetX) and a 0.2 s show slide, attached to
// the window and shown. Null when it cannot be set up: no window, or the
// window already has a component of that name.
GUIScrollList* MakeSlidingList(GISystem* mode, const char* name, float x, float y, int width, int height,
                               float hiddenOffsetX);

// Starts a panel's hide slide (key frame time 0 -> seconds, then closed)
// or show slide (opened, seconds -> 0) at once. A panel without key frames
// just closes after that time or opens.
void StartShowHide(GUIComponent* panel, bool show, float seconds);

// Fades the six panels of the mode: "LocInfoWindow", the two lists,
// "SystemList", "backbutt" and "CEnemyListOrder".
void FadePanels(GISystem* mode, bool show);

// Builds the two lists with their rows and the order caption and puts the
// controls into the mode's control list. False when a row template, a
// row's part or the caption is missing; a list that cannot be set up is
// the assertion box.
bool BuildSystemLists(GISystem* mode);

}  // namespace syslists

class GSShortCutListCtrl;

// One row of a list: the object's kind icon in its colour, its display
// name, the selection look, "QuarnIcon" for a station at a hub gate.
class GSLocationIcon {
public:
    // A copy of the template added to the list as row `index`; false when
    // the template or a part is missing ("Mesh" is optional).
    bool InitIn(GSShortCutListCtrl* owner, const char* templateName, int index);
    void Tick(float dt);
    // The mode was deactivated: the name, info and mesh parts give back
    // their drawing resources.
    void OnModeClosed();
    // The object's name, or null without an object.
    const char* GetName() const;
    // The left end of the name's middle line, in display pixels; (0, 0)
    // without a name part.
    void GetAnchor(float* x, float* y) const;
    // What the row's button does: a click selects and highlights, a double
    // click flies the camera there, the pointer entering restarts a body's
    // highlight.
    void Click(bool doubleClick) const;
    void PointerEnter() const;

    GSShortCutListCtrl* list = nullptr;
    int index = 0;
    ULocation* object = nullptr;
    bool shown = false;
    GUIContainer* root = nullptr;
    GUIButton* activate = nullptr;
    GUIEditBox* name = nullptr;
    GUIComponent* info = nullptr;
    GUIIcon* icon = nullptr;
    GUIComponent* quarnIcon = nullptr;
    GUIComponent* mesh = nullptr;
};

// A list of 30 rows on one of the mode's scroll lists.
class GSShortCutListCtrl : public GUIControl {
public:
    // Rows from the template on the list; false when one cannot be made.
    // `lockIndex` is the legacy GUI's lock byte of the list (guilocks.h).
    bool InitOn(GISystem* mode, GUIScrollList* list, const char* rowTemplate, int lockIndex);
    // Gives the rows the frame's objects (unless the list's lock is set),
    // ticks them and fits the content size to the visible rows.
    void Tick(float dt) override;
    void OnModeDeactivated() override;
    // The rows' objects of this frame.
    virtual const std::vector<ULocation*>& Objects() const = 0;

    GISystem* mode = nullptr;
    GUIScrollList* scrollList = nullptr;
    int lock = 0;
    std::vector<std::unique_ptr<GSLocationIcon>> rows;
    // The picture of an object kind (0..15) for the rows' "Icon"; empty or
    // returning null: no picture.
    std::function<DTexture*(int kind)> iconFor;
};

// The player's stations, fleets and probes (GISystem::ownRows).
class GSOwnShortCutListCtrl : public GSShortCutListCtrl {
public:
    const std::vector<ULocation*>& Objects() const override;
};

// The other objects in the mode's order (GISystem::otherRows).
class GSEnemyShortCutListCtrl : public GSShortCutListCtrl {
public:
    const std::vector<ULocation*>& Objects() const override;
};

// The order switch's caption: "Normal" for order 0, "Hierarchy" for 1 (the
// switch's clicks are the mode's).
class GSEnemyOrderCtrl : public GUIControl {
public:
    // False without the "caption" text part in "CEnemyListOrder".
    bool Init(GISystem* mode);
    void Tick(float dt) override;

    GISystem* mode = nullptr;
    GUIEditBox* caption = nullptr;
};
