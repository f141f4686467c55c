#pragma once
// The in-game editors live under game/editor/ (mission, movie, briefing),
// each a room of its own above the game shell.
//
// The mission editor: the interface mode "MissionEditor" that turns the
// running battle scene of a mission into an editing mode for developers.
// The world view enters it ("editmission" of the console, the Running
// Mission window) on world state 14, screen 18. The editor lists the
// objects of the mission's location as editor objects (gmeobject.h), picks
// them under the mouse, moves, turns and resizes the selection, adds objects
// and asteroid groups, and writes the mission file back (missionfile.h).
// Its windows "Mission Editor" (193), "Add Objects" (194) and "Running
// Mission" (195) are Qt widgets (editorwindows.h); without a Qt platform the
// mode works without them.
//
// The movie flavour (an engine movie being edited) is reached only through
// movieflavour.h.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/editor/mission/gmeobject.h"
#include "game/ginterface.h"

class GVSpace;
class UMission;
class MissionEditorWindows;

class GIMissionEditor : public GInterface {
public:
    GIMissionEditor();
    ~GIMissionEditor() override;

    // ---- GInterface ----
    const char* GetName() const override { return "MissionEditor"; }
    void Render() override;
    bool QueryClose() override;
    bool OnKey(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;
    void OnActivated() override;
    void OnDeactivated() override;
    void Tick(float dt) override;

    // ---- editing ----
    void SetModified(bool on);
    // Brings the windows up to date: 1 list, 2 list marks, 4 properties,
    // 8 check boxes (255 everything).
    void UpdateDialogs(int flags);
    void SelectAll();
    void ClearSelection();
    void DeleteSelection();
    void FocusObject(GMEObject* object);
    // The object under the point: the smallest half-open screen box holding
    // it, the earlier object on equal areas; null when none.
    GMEObject* PickAt(float x, float y) const;
    void PickHover(float x, float y) { hover = PickAt(x, y); }
    // The list's marks taken into the selection (the windows call it).
    void SyncSelectionFromList(const std::vector<bool>& marks);
    // A click on one of the seven three-state check boxes of the editor
    // window (1113 Dynamic, 1107/1017/1108/1109/1015/1016 display bits).
    void ToggleCheck(int controlId);
    // A command of the editor window; false for an id the window does not
    // route (Enter, Escape and ids of no control).
    bool EditorCommand(int controlId);
    // Ctrl+F: the selection in formation. False (nothing changes) unless it
    // holds only ships of one race and at most one fleet entry.
    bool FormSelection();
    // Saves the mission file; on failure a message box names the file and
    // the editor stays modified.
    bool Save();
    // "Reload Mission": the editor's button asks first when modified
    // (Cancel: false); the running window's asks nothing. A mission that
    // cannot be read again ends the program with the assertion box.
    bool ReloadMission(bool keepPlaying, bool ask = true);
    bool SaveAndStart();
    // The "Running Mission" window over the mission being played (the
    // battle screen opens it too); its reload acts on the active mission.
    void OpenRunningWindow();

    // "Add" of the Add Objects window: a new object of the type position
    // (kinds 1..11 as positions 0..10) named `name`, selected; ships of the
    // ship type (0: of the class) and race (-1: none), asteroids of the
    // class. Null when that type cannot be added here.
    GMEObject* AddFromWindow(int typePosition, const std::string& name, int shipType = 0, int classId = 0,
                             int race = -1);

    // "Generate": up to `count` asteroids of the classes first..last (drawn
    // with the class power) inside the ellipsoid of the radii around the
    // origin, named prefix + "%03u"; they are listed, selected and become
    // mission entities. The number made.
    int GenerateAsteroids(int count, const Vector3& radii, int firstClass, int lastClass, float power,
                          const std::string& prefix);
    // The prefix the next asteroid group is offered ("Ast.NN.").
    std::string AsteroidPrefix() const;

    // ---- the mouse gestures ----
    void StartDrag();
    // Ends the drag; a selected focus object keeps the camera's centre.
    void EndDrag();
    // The camera's centre moves to the object over half a second (its
    // distance stays).
    void CentreCameraOn(const GMEObject* object);
    // A mouse move of the drag (pixels dx, dy; variant 0 no button, 1 the
    // left, 2 the right): the selection follows the mouse at the drag
    // distance (the left button changes the distance); a place seen
    // through (the place view) moves in its own frame instead; seen
    // through the first selected camera, that camera orbits its looked-at
    // point (0), moves along its view (1) or turns about its eye (2).
    void DragStep(float dx, float dy, int variant);
    // Space: the scene is seen from the place view, or normally again (the
    // scene's camera override).
    void ShowPlaceView();
    // R: turns the selection about its mean position, in view space (about
    // the view axis with the left button held, else about the view's y and
    // x axes), by 2 pi / 1000 per reference pixel; in the movie the
    // selected cameras roll by dy instead.
    void StartRotation();
    void RotationStep(float dx, float dy, bool leftHeld, const Matrix4& view);
    // S: the selection's radii (the outer ones with the left button) grow
    // by exp(dx / 300); in the movie the selected cameras' field of view.
    void ScaleStep(float dx, bool outer);
    // I: the selected effects' strength by dx / 200; in the movie the
    // selected cameras' shake by dx / 2000.
    void IntensityStep(float dx);
    // The numeric keypad on the selected background images: each channel
    // (red, green, blue, alpha) moves by its delta within 0..1; the texture
    // steps to the next (or previous) name of the background texture list,
    // wrapping at both ends. Both show at once in the sky.
    void BgImageColourStep(const float delta[4]);
    void BgImageTextureStep(bool backwards);

    // Adds an editor object for an entity or fleet entry; null when it
    // cannot be bound.
    GMEObject* AddObject(UEntity* entity, int fleetEntry, GMEObject* parent = nullptr);
    // Inserts into the list in sort-key order (after the last object whose
    // key compares less or equal; equal keys keep creation order).
    void InsertSorted(GMEObject* object);
    // Removes from the list and frees (targets untouched).
    void FreeObject(GMEObject* object);

    // The answer of "Save changes?".
    enum class Answer { Yes, No, Cancel };
    std::function<Answer(const char* question, bool withCancel)> Ask;
    // Projects a world point to pixels (x, y, depth w); false when it is not
    // in view. Set from the device; tests give their own.
    std::function<bool(const Vector3&, float&, float&, float&)> Project;
    // The device's vertical reference scale (marker sizes).
    float ScaleY = 1;

    // ---- fields ----
    TScene* scene = nullptr;
    UMission* mission = nullptr;
    std::vector<GMEObject*> objects;   // owned, in sort-key order
    std::vector<GMEObject*> selection;  // in selection order; the first is current
    GMEObject* hover = nullptr;
    GMEObject* focus = nullptr;
    UPlace* placeView = nullptr;
    int32_t kindCounters[kMEKindCount] = {};
    bool dragging = false;
    float dragDistance = 0;
    Vector3 dragAnchor;
    bool rotating = false;
    Vector3 rotationCentre;
    bool scaling = false;
    bool intensity = false;
    bool modified = false;
    // Mission entities of the scene that have no editor object (a fleet):
    // not listed, but written back with the mission.
    std::vector<UEntity*> unlisted;
    std::unique_ptr<MissionEditorWindows> windows;
    // The hooks of the world view's frame: the overlay is drawn, gestures
    // read the mouse (false until activated).
    bool activeEditor = false;

private:
    void BuildObjectList();
    void MessageBox(const std::string& text);
};

// Multiplies the drag distance by exp(dy / sy / 70) and keeps it within
// 5..50000 (a depth drag never passes the camera nor runs off to infinity).
float StepDragDistance(float distance, float dy, float sy);

// Hands the battle over to the editor: no ship stays selected, and the
// battle camera lets go of a ship it looks at, over half a second.
void ReleaseBattleForEditing(TScene* scene);

// The one mission editor of the world view (null before it is made).
GIMissionEditor* MissionEditor();

// Registers the editor with the world view (its mode and the movie
// flavour's entry points).
void InstallMissionEditor();
