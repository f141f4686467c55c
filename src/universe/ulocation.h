#pragma once
// Places of the campaign map: ULocation and its family (artificial and
// movable locations, stations, fleets, gate-network hubs and the gates that
// lead to them). A location belongs to a race, moves on an orbit around its
// parent location (or sits still), has a radius, fog and a detection level
// that decides how the player sees it. Celestial bodies (usystem.h) are
// locations too. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/orbit.h"
#include "universe/uentity.h"

class UShip;
class UQuarnGate;

// Reads "Race" with a race id or "#name" constant into the entity; true
// when the keyword was "Race".
bool ReadRaceKeyword(URaceEntity* entity, CVReader* reader, const char* keyword);
// "%sRace #%s\n" when the entity has a race.
bool WriteRaceLine(URaceEntity* entity, CVFile* file, const std::string& indent);

class ULocation : public URaceEntity {
public:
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
    virtual void SetDetectionLevel(int n) { DetectionLevel = n; }
    virtual int LocationKind() { return 0; }
    virtual int KindIndex();
    virtual const char* KindText();
    virtual const char* DisplayText();
    virtual bool IsVisible();
    virtual Vector3 PositionAt(double dt);

    int32_t MotionMode = 1;
    OrbitElements Orbit;
    float Radius = 10000.0f;
    float FogColor[4] = {0, 0, 0, 1};
    float FogDensity = 0, FogHiding = 0;
    Vector3 LocalPosition{0, 0, 0}, WorldPosition{0, 0, 0}, Velocity{0, 0, 0};
    bool MissionHidden = false, BriefingHidden = false;
    int32_t DetectionLevel = 4;
    std::string kindText, displayText;
};

class UArtificial : public ULocation {
public:
    bool IsKindOf(int kind) override { return kind == kUArtificial || ULocation::IsKindOf(kind); }
    bool Init() override;
};

class UMovable : public UArtificial {
public:
    bool IsKindOf(int kind) override { return kind == kUMovable || UArtificial::IsKindOf(kind); }
};

class UStation : public UArtificial {
public:
    bool IsKindOf(int kind) override { return kind == kUStation || UArtificial::IsKindOf(kind); }
    bool Init() override;
    bool Validate() override;
    const char* TypeName() override { return "station"; }
    int LocationKind() override { return 12; }
    void SetRace(int id) override;
    void SetDetectionLevel(int n) override;
    UShip* MainShip = nullptr;
};

class UFleet : public UMovable {
public:
    bool IsKindOf(int kind) override { return kind == kUFleet || UMovable::IsKindOf(kind); }
    bool Init() override;
    void Update() override;
    bool SetParent(UEntity* parent, int index) override;
    const char* TypeName() override { return "fleet"; }
    int LocationKind() override { return 13; }
    void SetRace(int id) override;
    void ShipJoined(UShip* ship);
    void RecomputeRange();
    double StartTime = 0, EndTime = 0;
    ULocation* From = nullptr;
    ULocation* To = nullptr;
    bool ShortRange = false;
};

// A gate-network hub: a place outside the systems with its own background.
class UQuarn : public UEntity {
public:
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

// Registers the section keywords of systems, locations, ships, devices and
// captains with the entity factory; idempotent.
void RegisterCampaignEntityClasses();
