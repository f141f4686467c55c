#pragma once
// The asteroid generator: places asteroid ships (ships whose class behaves
// as an asteroid) at random inside an ellipsoid without overlaps, keeping
// exclusion spheres free, and names them with a prefix and a three-digit
// number. Uses the project's 15-bit generator, so a seed gives the same
// field every time. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/commonmath.h"

class UEntity;
class UShip;
class UShipClass;

struct AsteroidSphere {
    Vector3 Pos{0, 0, 0};
    float Radius = 0;
};

// The radius of a ship class's mesh (its bounding vector's length), or a
// negative value when the mesh cannot be had. The battle's mesh cache
// installs the real one; without it asteroids cannot be placed.
using AsteroidRadiusFunction = float (*)(const UShipClass* cls);
void SetAsteroidRadiusFunction(AsteroidRadiusFunction f);

struct UAsteroidGenerator {
    int32_t Count = 0;
    Vector3 Center{0, 0, 0}, HalfSize{0, 0, 0};
    int32_t MinClass = 0, MaxClass = 0;
    float ClassExponent = 1;
    float Spacing = 1;
    int32_t NumSpheres = 0;
    AsteroidSphere Spheres[8];

    // Fills the scene entity; placed ships are appended to `out` when
    // given. False at the first failure (ships placed before it stay).
    bool Generate(UEntity* scene, std::vector<UShip*>* out, const char* prefix);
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

// A movable artificial location.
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
    float Density = 150;
    int32_t Surface = 0;
    char Background[260] = {};
};

// The field's scene: Density asteroids of its classes in a box of half
// size 40000, clear of range band 2 around the centre, named "Ast.nnn".
UAsteroidScene* MakeAsteroidScene(UAsteroidField* field);
// Registers the section keywords of the generator's classes; idempotent.
void RegisterGeneratorClasses();
