#pragma once
// Places of the campaign map: ULocation and its family (artificial and
// movable locations, stations, fleets, gate-network hubs and the gates that
// lead to them). A location belongs to a race, moves on an orbit around its
// parent location (or sits still), has a radius, fog and a detection level
// that decides how the player sees it. Celestial bodies (usystem.h) are
// locations too. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basic/maths/orbit.h"
#include "universe/uentity.h"

class UShip;
class UQuarnGate;
class ULocation;

// A location's marker on the star-system view. The view owns its markers;
// a location points at its own (or at none while no view shows it).
struct ULocationMarker {
    ULocation* Location = nullptr;
    ULocationMarker* Parent = nullptr;
    // The view's own drawing of the marker (its scene entity), or null.
    void* Drawing = nullptr;
};

// What the locations need of the star-system view of the world view and of
// the star map's system mode: the marker list the view draws from, the
// view's two own objects (locations directly under them get markers without
// parent), the editor flag under which every location is visible, the two
// location references the system mode keeps, and the palette of relation
// colours that stations are drawn in. The world view makes one while it
// shows a system and registers it with SetSystemView; locations then add,
// re-parent and remove their markers as they move in the tree. Main thread
// only.
class USystemView {
public:
    USystemView();
    virtual ~USystemView();
    USystemView(const USystemView&) = delete;
    USystemView& operator=(const USystemView&) = delete;

    // Adds a marker for the location unless it has one; its parent is the
    // marker of the location's parent location, when that has one. The view
    // may refuse (false).
    virtual bool Location_Add(ULocation* location);
    // Removes the marker of the location, when it has one.
    void Location_RemoveByObject(ULocation* location);
    // Deletes a marker; markers that had it as parent are left without.
    void Location_Remove(ULocationMarker* marker);
    // Shows an object (a system or hub): drops every marker, then adds one
    // for every location below the object, parents before children.
    void Show(UEntity* object);
    // A location is going away: the references to it are cleared.
    void ForgetLocation(ULocation* location);
    const std::vector<std::unique_ptr<ULocationMarker>>& Markers() const { return markers_; }
    // The view's own drawing of markers: told when a marker is about to be
    // deleted (it is out of the list and no marker has it as parent).
    virtual void OnMarkerRemoved(ULocationMarker*) {}

    UEntity* Object = nullptr;
    UEntity* SecondObject = nullptr;
    bool EditorMode = false;
    ULocation* References[2] = {};
    // Station colours by the relation of the player's race to the
    // station's: [0] for relation 0 (the own race), [1] for 2, [2] for 3, 6
    // and 7, [3] for 1, 4 and 5, [4] for any other value.
    float RelationColors[5][4] = {
        {0.3f, 1.0f, 0.3f, 1}, {0.3f, 0.7f, 1.0f, 1}, {1.0f, 1.0f, 0.3f, 1}, {1.0f, 0.3f, 0.3f, 1}, {0.7f, 0.7f, 0.7f, 1}};

private:
    std::vector<std::unique_ptr<ULocationMarker>> markers_;
};

// The view the locations register with, or null (no world view, tests). A
// view that stops being current drops its markers.
void SetSystemView(USystemView* view);
USystemView* CurrentSystemView();

struct UColor {
    float r = 1, g = 1, b = 1, a = 1;
};

// Reads "Race" with a race id or "#name" constant into the entity; true
// when the keyword was "Race".
bool ReadRaceKeyword(URaceEntity* entity, CVReader* reader, const char* keyword);
// "%sRace #%s\n" when the entity has a race.
bool WriteRaceLine(URaceEntity* entity, CVFile* file, const std::string& indent);

class ULocation : public URaceEntity {
public:
    // Removes the marker, clears the view's references to the location and
    // tells the universe that it is gone.
    ~ULocation() override;
    bool IsKindOf(int kind) override { return kind == kULocation || URaceEntity::IsKindOf(kind); }
    bool Init() override;
    bool Prepare() override;
    void Update() override;
    bool SetParent(UEntity* parent, int index) override;
    const char* TypeName() override { return "location"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    ScriptVector GetPosition() override { return {WorldPosition.x, WorldPosition.y, WorldPosition.z}; }

    virtual void SetPosition(float x, float y, float z);
    virtual void PlaceOnDefaultOrbit();
    virtual void RandomizePeriod();
    // Prepares the orbit around the parent location (its mass gives a
    // period the data left out).
    void PrepareOrbitAroundParent();
    virtual void SetDetectionLevel(int n) { DetectionLevel = n; }
    virtual int LocationKind() { return 0; }
    virtual int KindIndex();
    virtual const char* KindText();
    virtual const char* DisplayText();
    virtual UColor MapColor() { return UColor{}; }
    virtual bool IsVisible();
    virtual Vector3 PositionAt(double dt);

    ULocationMarker* Marker = nullptr;  // owned by the view
    int32_t MotionMode = 1;
    OrbitElements Orbit;
    float Radius = 10000.0f;
    float FogColor[4] = {0, 0, 0, 1};
    float FogDensity = 0, FogHiding = 0;
    Vector3 LocalPosition{0, 0, 0}, WorldPosition{0, 0, 0}, Velocity{0, 0, 0};
    bool MissionHidden = false, BriefingHidden = false;
    int32_t DetectionLevel = 4;
    std::string kindText, displayText;
    // The location's shadow sources, read from "ShadowSource strength x y
    // z" lines (at most four): a battle fought here gives each large ship
    // of a class with shadows an area of less light behind it, per source,
    // in the source's direction (normalised; zero keeps the shadow on the
    // ship), dimmed by the source's strength in light levels.
    static constexpr int kMaxShadowSources = 4;
    struct ShadowSource {
        float Strength = 0;
        Vector3 Direction{0, 0, 0};
    };
    std::vector<ShadowSource> ShadowSources;
};

class UArtificial : public ULocation {
public:
    bool IsKindOf(int kind) override { return kind == kUArtificial || ULocation::IsKindOf(kind); }
    bool Init() override;
};

// A location that can travel: in motion mode 2 it moves on a straight line
// from the start location's world position (at StartTime) to the end
// location's (at EndTime), clamped at both ends; the journey stops when
// either location goes away (wherever the movable is: every movable is
// told, not only those in the universe's tree).
class UMovable : public UArtificial {
public:
    UMovable();
    ~UMovable() override;
    bool IsKindOf(int kind) override { return kind == kUMovable || UArtificial::IsKindOf(kind); }
    void Update() override;
    void EntityRemoved(UEntity* removed) override;
    // Ends the journeys of every movable there is, in the universe's tree or
    // out of it, that lead from or to `removed`.
    static void EndJourneysAt(UEntity* removed);
    // Motion mode 2 from `from` to `to` over the universe times start..end.
    void Travel(ULocation* from, ULocation* to, double start, double end);
    double StartTime = 0, EndTime = 0;
    ULocation* From = nullptr;
    ULocation* To = nullptr;
};

class UStation : public UArtificial {
public:
    bool IsKindOf(int kind) override { return kind == kUStation || UArtificial::IsKindOf(kind); }
    bool Init() override;
    bool Prepare() override;
    const char* TypeName() override { return "station"; }
    int LocationKind() override { return 12; }
    void SetRace(int id) override;
    void SetDetectionLevel(int n) override;
    // By the relation of the player's race to the station's race.
    UColor MapColor() override;
    UShip* MainShip = nullptr;
};

class UFleet : public UMovable {
public:
    bool IsKindOf(int kind) override { return kind == kUFleet || UMovable::IsKindOf(kind); }
    bool Init() override;
    bool SetParent(UEntity* parent, int index) override;
    const char* TypeName() override { return "fleet"; }
    // "ufleet" is a type test; the race cannot be set from scripts.
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    int LocationKind() override { return 13; }
    void SetRace(int id) override;
    void ShipJoined(UShip* ship);
    void RecomputeRange();
    bool ShortRange = false;
};

// A gate-network hub: a place outside the systems with its own background.
class UQuarn : public UEntity {
public:
    ~UQuarn() override;
    bool IsKindOf(int kind) override { return kind == kUQuarn || UEntity::IsKindOf(kind); }
    bool Init() override;
    const char* TypeName() override { return "quarn"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    float Color[4] = {1, 1, 1, 1};
    float GUIColor[4] = {1, 1, 1, 1};
    float Background[8] = {};
    std::vector<UQuarnGate*> Gates;
    int32_t NumStars = 0;
    float Gravity = 1.0f, Damaging = 0;
    float Time = 0;
    std::string FileName;
};

class UQuarnGate : public ULocation {
public:
    ~UQuarnGate() override;
    bool IsKindOf(int kind) override { return kind == kUQuarnGate || ULocation::IsKindOf(kind); }
    bool Init() override;
    bool SetParent(UEntity* parent, int index) override;
    int LocationKind() override { return 11; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    UQuarn* Quarn = nullptr;
    UEntity* System = nullptr;
    bool LeadsToQuarn = false;
    Vector3 PosInScene{0, 0, 0}, PosInQuarn{0, 0, 0};
    bool Locked = false;
    int32_t LockableBy[2] = {-1, 0}, UnlockableBy[2] = {-1, 0};
    int32_t LockTick = 0;
};

// Localised kind labels "ulaAnomaly".."ulaNavPoint" (index 1..15), filled
// once during the universe load.
void LoadLocationKindLabels();
const char* LocationKindLabel(int index);

bool IsInSameSystem(ULocation* a, ULocation* b);
// Gives the player's race a random knowledge of the devices of every ship
// directly in the station (each device known with the probability).
void ApplyToStationShips(UStation* station, float probability);
// The first mission slot 1..299 whose mission's block name or "Name" text
// id is `name` (without regard to case); 0 when none.
int FindMissionSlotByName(const char* name);

// Registers the section keywords of systems, locations, ships, devices and
// captains with the entity factory; idempotent.
void RegisterCampaignEntityClasses();
