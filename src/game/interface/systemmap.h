#pragma once
// interface/: the legacy map modes on the legacy window GUI. "System"
// (GISystem, gisystem.h) shows one star system with an icon group on every
// visible location, the own and other object lists, the system shortcut
// buttons and two toggles for comets and asteroids, and carries the system
// editor; "Starmap" (GIGalaxy, gigalaxy.h) shows the galaxy with an icon
// per star system.
//
// This file holds what the system mode decides without the GUI: which
// locations get the 100 icon groups, the small markers a group shows for
// what sits around its location, which objects fill the two lists, the
// show-all counter of the key T and how a mouse message moves the camera.
// Main thread only.

#include <cstdint>
#include <vector>

class ULocation;
class UEntity;

namespace sysmap {

constexpr int kGroups = 100;
constexpr int kRows = 30;
constexpr int kMarkers = 9;

// Celestial types that the two toggles hide (the others are always shown).
constexpr int kAsteroidType = 4, kCometType = 5;

// Whether a location may appear on the map: with the show-all counter
// above 0 every named location does, else its own visibility rule.
bool IsShown(ULocation* location, int showAll);

// The icon set, texture names by kind of object (ULocation::KindIndex,
// 0..15; null: no image), of the command strip, of the nine markers and the
// spare icons no control draws.
constexpr int kKinds = 16, kCommands = 5, kSpares = 7;
extern const char* const kListIconNames[kKinds];
extern const char* const kMapIconNames[kKinds];
extern const char* const kCommandIconNames[kCommands];
extern const char* const kMarkerIconNames[kMarkers];
extern const char* const kSpareIconNames[kSpares];
// The colour-table entry of markers 1..9 (-1: the template's colour).
extern const int kMarkerColours[kMarkers];
// A kind index outside 0..15 counts as 0 (nothing known).
inline int ClampKind(int kind) { return kind >= 0 && kind < kKinds ? kind : 0; }

// The show-all counter after the key T: 0 -> 1 -> 2 -> 3 -> 4 -> 0.
inline int NextShowAll(int counter) { return counter >= 4 || counter < 0 ? 0 : counter + 1; }

// The objects of the scene's locations (in scene order) that may appear on
// the map, at most kGroups; the groups after the last get none.
std::vector<ULocation*> BindGroups(const std::vector<ULocation*>& sceneOrder, int showAll);

// One icon group's state of a frame.
struct Group {
    ULocation* object = nullptr;
    // On screen (and in the zoomed planetary system): the group counts for
    // the markers. Drawn only when also not sitting on its parent's group.
    bool visible = false;
    bool overlapped = false;
    bool Drawn() const { return visible && !overlapped; }
    bool selectIcon = false;
    int counters[kMarkers + 1] = {};  // by marker number 1..9
    bool MarkerShown(int n) const { return n >= 1 && n <= kMarkers && counters[n] > 0; }
};

// The first pass's visibility of the bound groups: a group is visible when
// its location is on screen; while the camera is zoomed onto a focused
// location only objects of its planetary system stay; a child whose group
// would sit closer than `minDistance` to its parent's group is not drawn
// (it still gives its parent its marker).
// `points` holds each group's screen point (same index as `groups`).
struct ScreenPoint {
    bool onScreen = true;
    float x = 0, y = 0;
    // The projected rectangle's size (display pixels).
    float boxWidth = 0, boxHeight = 0;
};
void GroupVisibility(std::vector<Group>& groups, const std::vector<ScreenPoint>& points, ULocation* zoomedFocus,
                     float minDistance);

// The star systems of the shortcut buttons: the universe's direct children
// that are star systems, visible on the star map and not closed, at most 12.
constexpr int kShortcuts = 12;
std::vector<UEntity*> ShortcutSystems(UEntity* universe);

// The marker (1..9) an object adds to its parent's group, 0 for none:
// own fleet 1, enemy fleet 2, own station 3, enemy station 4, anomaly 5,
// third relation group (3, 6, 7) fleet 6 and station 7, fourth group (1,
// 4, 5) fleet 8 and station 9.
int MarkerFor(ULocation* object);

// The second pass: every visible group with an object adds its marker to
// the nearest ancestor location's visible group (nothing for an object
// directly under a sun) and shows that group's selection ring when the
// object is the selection. Counters are reset first.
void AddToParents(std::vector<Group>& groups, ULocation* selected);

// The relation of an object's race towards the player's race (the table
// entry (object's race, player's race)); -1 without a race, 0 for the
// player's own race.
int RelationToPlayer(ULocation* object);

// The own list: the player's stations, then fleets, then spy probes, each
// in scene order, at most kRows.
std::vector<ULocation*> OwnRows(const std::vector<ULocation*>& sceneOrder, int showAll);

// The other list. Order 0 ("Normal"): the planets, asteroids and comets of
// the system (tree order) that are shown and whose type is shown, then hub
// gates, asteroid fields, stations and fleets of races whose relation to
// the player is not 0, and navigation points. Order 1 ("Hierarchy"): the
// scene's objects in scene order without moons, hidden objects and the
// player's own. At most kRows.
std::vector<ULocation*> OtherRows(int order, UEntity* system, const std::vector<ULocation*>& sceneOrder,
                                  const bool showKind[6], int showAll);

// The order switch's caption.
inline const char* OrderCaption(int order) { return order == 0 ? "Normal" : "Hierarchy"; }

// What a mouse message does to the camera.
struct Mouse {
    int x = 0, y = 0, prevX = 0, prevY = 0;
    bool left = false, right = false, ctrl = false;
    float scaleX = 1, scaleY = 1;  // display size / 1024 x 768
};
struct CameraStep {
    enum Kind { None, Taken, Orbit, Roll, Pick } kind = None;
    float pitch = 0, yaw = 0, zoom = 0, roll = 0;
};
// Pointer moves and the wheel. `dragMoved` is the drag tracker's state,
// `overGui` whether the pointer is over a GUI component, `freeMode` the
// camera's free mode.
CameraStep SystemCamera(uint32_t message, int wheelDelta, const Mouse& m, bool dragMoved, bool overGui,
                        bool freeMode);
// The galaxy map: right and left held zoom, right held turns, the wheel
// zooms by delta x 0.3.
CameraStep GalaxyCamera(uint32_t message, int wheelDelta, const Mouse& m);

}  // namespace sysmap
