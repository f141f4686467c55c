#pragma once
// One thing the mission editor lists, selects and changes: a battle ship
// (ship, navigation point, asteroid), a pipe and its exit, an effect zone, an
// obstacle, a place, a background image, a hub gate, a fleet entry of the
// mission or a movie camera. The object only refers to its target (the
// scene and the universe own them) and gives the editor one face for all of
// them: list name, sort key, properties text, position, radius, screen box,
// visibility and selection.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"

class GIMissionEditor;
class TScene;
class TShip;
class TGate;
class UEntity;
class UEffect;
class UObstacle;
class UPlace;
class UPipe;
class UBgImage;
class UShip;
struct FleetEntry;

enum GMEObjectKind : int32_t {
    kMECamera = 0,
    kMEShip = 1,
    kMEPipe = 2,
    kMELight = 3,
    kMERadiation = 4,
    kMEHider = 5,
    kMEObstacle = 6,
    kMEFleetEntry = 7,
    kMENavPoint = 8,
    kMEAsteroid = 9,
    kMEPlace = 10,
    kMEBgImage = 11,
    kMEGate = 12,
    kMEKindCount = 13,
};

// Display mask bits of an object's overlay.
enum : int32_t {
    kMEShowObject = 1,
    kMEShowAxises = 2,
    kMEShowBounds = 4,
    kMEShowCombat = 8,
    kMEShowArtillery = 16,
    kMEShowBomber = 32,
};

// A screen box in pixels: half-open, left <= x < right, top <= y < bottom.
struct MEScreenBox {
    bool onScreen = false;
    float left = 0, top = 0, right = 0, bottom = 0, depth = 0;
};

class GMEObject {
public:
    // Binds the object to a universe entity (looked up in the editor's
    // scene where a battle object is needed), a fleet entry (number 1..5) or
    // nothing else; links a child to its parent and inserts the object into
    // the editor's list in sort-key order. A root pipe makes its exit child.
    // False when the entity has no battle object or is of no listed type
    // (the object is then in no list).
    bool Init(GIMissionEditor* editor, UEntity* entity, int fleetEntry, GMEObject* parent);
    // Binds the object to a camera track of the edited movie (by index): a
    // root stands for the camera's eye and makes its "looked point" child.
    bool InitCamera(GIMissionEditor* editor, int track, GMEObject* parent);
    // Leaves the selection, the hover and focus fields, the parent and the
    // list; frees the children. The target is untouched.
    void Destroy();

    bool IsShipKind() const { return kind == kMEShip || kind == kMENavPoint || kind == kMEAsteroid; }
    bool IsDynamic() const;
    bool IsMissionEntity() const;
    GMEObject* Root() { return parent ? parent : this; }

    std::string GetListName() const;
    std::string GetSortKey() const;
    std::string GetProperties() const;

    Vector3 GetPosition() const;
    void SetPosition(const Vector3& p);
    // The object's frame: a ship's world matrix, a place's angles, a fleet
    // entry's direction; a plain translation for the others.
    Matrix4 GetTransform() const;
    // Takes position and turn from the matrix (ships and places their three
    // angles, a fleet entry its direction, the others the position only).
    void SetTransform(const Matrix4& m);
    float GetRadius(bool outer) const;
    void SetRadius(float value, bool outer);
    MEScreenBox GetScreenBox() const;
    void SetVisible(bool on);
    void SetSelected(bool on);
    // A background image's picture is made again from its record (colour,
    // texture, angles, scale), so a change shows in the sky at once.
    void ShowBgImageAgain();
    // The scene's camera position (the origin without a scene).
    Vector3 CameraPosition() const;
    // Draws the object's guides over the scene (see the editor's overlay).
    void Draw();
    // Whether the object shows its position marker while a drag runs:
    // asteroids and ships out of the battle only near the drag depth.
    bool DrawsDragSprite() const;
    // Whether its screen box gets the centre ticks: everything without a
    // battle ship, and battle ships other than asteroids that take part in
    // the battle and whose class number is 0 or whose panel mode is 3 (the
    // mode in which the battle ticks a ship it has not identified).
    bool DrawsScreenTicks() const;

    GIMissionEditor* editor = nullptr;
    GMEObject* parent = nullptr;
    std::vector<GMEObject*> children;
    GMEObjectKind kind = kMEShip;
    UEntity* entity = nullptr;
    TShip* ship = nullptr;
    TGate* gate = nullptr;  // a pipe's battle gate (root and child) or a hub gate's
    UEffect* effect = nullptr;
    UObstacle* obstacle = nullptr;
    UPlace* place = nullptr;
    UPipe* pipe = nullptr;
    UBgImage* image = nullptr;
    FleetEntry* fleetEntry = nullptr;
    int fleetEntryNumber = 0;
    int cameraTrack = -1;  // a camera's track index in the edited movie
    bool keep = false;
    bool visible = true;
    bool selected = false;
    int32_t displayMask = kMEShowObject;
    Vector3 dragOffset;
};

// Case-insensitive order of sort keys (the list is grouped by kind, then
// inside ships by dynamic flag, race, class, type and name).
int CompareSortKeys(const std::string& a, const std::string& b);
// A camera's view pyramid: the four corners of the rectangle around the
// looked-at point that the vertical field of view and the aspect ratio
// frame, turned by the roll; false when eye and point coincide or the
// field of view is empty.
bool ViewPyramid(const Vector3& eye, const Vector3& looked, float roll, float fov, float aspect, Vector3* apex,
                 Vector3 corners[4]);
// The universe's combat (0), artillery (1) and bomber (2) ranges that the
// display bits 3..5 show as spheres; 0 without a universe.
float EditorRange(int which);

// Orientation as the properties and the mission file show it: degrees of
// (-a1, a0, -a2) of the stored radians (a0, a1, a2).
Vector3 ShownAngles(const float stored[3]);
