#pragma once
// The asteroid generator: places asteroid ships (ships whose class behaves
// as an asteroid) at random inside an ellipsoid without overlaps, keeping
// exclusion spheres free, and names them with a prefix and a three-digit
// number. Uses the project's 15-bit generator, so a seed gives the same
// field every time. It fills an asteroid field's scene, and a running
// battle on a script's or the mission editor's request (the battle module
// installs AsteroidBattleHooks for that). Also the small locations:
// navigation points, spy probes and asteroid fields. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"

class UEntity;
class UShip;
class UShipClass;

struct AsteroidSphere {
    Vector3 Pos{0, 0, 0};
    float Radius = 0;
};

// The radius of a ship class's mesh (its bounding vector's length), or a
// negative value when the mesh cannot be had. The battle's mesh cache may
// install its own; null (the default) reads the class's mesh file through
// the virtual disk (MeshFileRadius).
using AsteroidRadiusFunction = float (*)(const UShipClass* cls);
void SetAsteroidRadiusFunction(AsteroidRadiusFunction f);
// The distance of the mesh box's far corner from the mesh origin, read
// from "meshes\<class mesh>.msh"; negative (and a log line) when the class
// has no mesh or the file is missing or broken.
float MeshFileRadius(const UShipClass* cls);

// What the generator needs from a running battle; the battle module fills
// it. Location: the battle's own universe location. AddShip: makes the
// battle ship of a new asteroid, sets its flag byte to `value` and makes
// it known, identified and scanned for every race; false on failure.
class TScene;
struct AsteroidBattleHooks {
    UEntity* (*Location)(TScene* battle) = nullptr;
    bool (*AddShip)(TScene* battle, UShip* ship, uint8_t value) = nullptr;
};
void SetAsteroidBattleHooks(const AsteroidBattleHooks& hooks);

struct UAsteroidGenerator {
    int32_t Count = 0;
    Vector3 Center{0, 0, 0}, HalfSize{0, 0, 0};
    int32_t MinClass = 0, MaxClass = 0;
    float ClassExponent = 1;
    float Spacing = 1;
    int32_t NumSpheres = 0;
    AsteroidSphere Spheres[8];

    // Fills the scene entity (without one, the battle's location); with a
    // battle, each placed asteroid also joins the battle with flag `value`.
    // Placed ships are appended to `out` when given. False at the first
    // failure (ships placed before it stay).
    bool Generate(UEntity* scene, TScene* battle, uint8_t value, std::vector<UShip*>* out, const char* prefix);
    bool Generate(UEntity* scene, std::vector<UShip*>* out, const char* prefix) {
        return Generate(scene, nullptr, 0, out, prefix);
    }
};

bool IsAsteroidShip(UEntity* e);

#include "universe/ulocation.h"

// A marker location with a colour.
class UNavPoint : public ULocation {
public:
    bool IsKindOf(int kind) override { return kind == kUNavPoint || ULocation::IsKindOf(kind); }
    bool Init() override;
    const char* TypeName() override { return "navpoint"; }
    int LocationKind() override { return 15; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    float Color[4] = {1, 1, 1, 1};
};

// A movable artificial location: it orbits (MotionMode 1) or travels
// (MotionMode 2, UMovable::Travel) like a fleet; its detection level starts
// at 0.
class USpyProbe : public UMovable {
public:
    bool IsKindOf(int kind) override { return kind == kUSpyProbe || UMovable::IsKindOf(kind); }
    bool Init() override;
    const char* TypeName() override { return "spyprobe"; }
    int LocationKind() override { return 14; }
};

// The entity whose children are a field's generated asteroids.
class UAsteroidScene : public UEntity {
public:
    bool IsKindOf(int kind) override { return kind == kUAsteroidScene || UEntity::IsKindOf(kind); }
    bool Init() override;
    const char* TypeName() override { return "asteroidscene"; }
};

// A location that owns an asteroid scene, generated when it is prepared.
class UAsteroidField : public ULocation {
public:
    bool IsKindOf(int kind) override { return kind == kUAsteroidField || ULocation::IsKindOf(kind); }
    bool Init() override;
    bool Prepare() override;
    const char* TypeName() override { return "asteroidfield"; }
    int LocationKind() override { return 10; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    float Radii[3] = {500, 100, 500};
    int32_t Classes[2] = {105, 130};
    float ClassExponent = 1;
    float Density = 150;  // 0..kMaxAsteroidDensity
    int32_t Surface = 0;
    char Background[260] = {};
};

// The most asteroids a field tries to place.
constexpr float kMaxAsteroidDensity = 10000;

// The field's scene: Density asteroids of its classes in a box of half
// size 40000, clear of range band 2 around the centre, named "Ast.nnn".
UAsteroidScene* MakeAsteroidScene(UAsteroidField* field);
// The same without the assertion: null when an asteroid cannot be made
// (a ship class or its mesh is missing). The editors build a new field's
// scene with it before preparing the field, so that the failure is theirs
// to report.
UAsteroidScene* TryMakeAsteroidScene(UAsteroidField* field);
// Registers the section keywords of the generator's classes; idempotent.
void RegisterGeneratorClasses();
