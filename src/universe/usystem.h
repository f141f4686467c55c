#pragma once
// Star systems and their natural bodies. A USystem is the root of
// everything in one star system (suns, planets, moons, asteroids, comets,
// stations, fleets), with its place on the galaxy map, background and fog
// and the file it came from. A UCelestial is a body: a location on a Kepler
// orbit that fills missing physical values from its radius. NameBodies names
// generated bodies by their order under their parent. Main thread only.

#include <cstdint>
#include <string>

#include "basic/maths/orbit.h"
#include "universe/ulocation.h"

class USystem : public UEntity {
public:
    bool IsKindOf(int kind) override { return kind == kUSystem || UEntity::IsKindOf(kind); }
    bool Init() override;
    bool Prepare() override;
    const char* TypeName() override { return "system"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    // Writes the system to FileName (and every modified hub to its own
    // file); false when any write fails.
    bool SaveFile();

    char FileName[101] = {};
    char CatalogID[51] = {};
    float Position[3] = {};
    float IdealCamPos[4] = {0, 2, -4, 0};
    float Roll = 0;
    float Background[8] = {};
    int32_t NumStars = 0;
    float FogColor[4] = {0, 0, 0, 1};
    float FogDensity = 0, FogHiding = 0;
    bool VisibleOnStarmap = false, Closed = false;
};

enum UCelestialType : int { kSun = 1, kPlanet = 2, kMoon = 3, kAsteroid = 4, kComet = 5 };

// Counts, scales and deviancy of the generator template a body was last
// filled from.
struct SysGenRecord {
    int32_t Counts[10] = {};
    float SystemScale = 1, PlanetScale = 1, Deviancy = 0;
};

class UCelestial : public ULocation {
public:
    bool IsKindOf(int kind) override { return kind == kUCelestial || ULocation::IsKindOf(kind); }
    bool Init() override;
    bool Prepare() override;
    void Update() override;
    const char* TypeName() override { return "celestial"; }
    int LocationKind() override;
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    void ComputeDerivedValues();

    int32_t Type = 0;
    float Mass = 0, Gravity = 0;
    bool SurfaceColony = false;
    float Color = 0.75f, Size = 0;  // suns
    char Class = 0;                 // other bodies
    char Mesh[101] = {};
    char Ring[51] = {};
    float RingInner = 0, RingOuter = 0;
    float RingColor[4] = {1, 1, 1, 1};
    char AuxMesh[51] = {};
    float AuxParam = 0;
    float SurfColor[4] = {1, 1, 1, 1};
    float SurfSpecular[4] = {0, 0, 0, 1};
    float AtmosColor[4] = {0, 0, 0, 1};
    bool NoNightSide = false;
    float RotationPeriod = 0, PeriodMultiplier = 0, RotationOffset = 0;
    bool RotationFromOrbit = false;  // turns once per orbit (no day of its own)
    double RotationEpoch = 0;
    float Obliquity = 0, LongOfRotationAxis = 0, PrecessionRate = 0;
    Matrix4 Rotation;
    SysGenRecord Generator;
};

bool HasCelestial(UEntity* system);
UCelestial* OutermostBody(UEntity* parent);
void NameBodies(UCelestial* body);
// The Roman numeral of 1..20 ("I".."XX"); past 20 the decimal number.
std::string RomanNumeral(int n);

// Reads one ".system" file (a system block without head) and remembers its
// path; false when it cannot be opened.
bool LoadSystemFile(const char* path);
// Reads one ".quarn" hub file the same way.
bool LoadHubFile(const char* path);
