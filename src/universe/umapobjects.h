#pragma once
// Small map objects that sit in a star system's tree and that the battle
// scene reads when a battle is built there: effect areas (a push or pull
// whose strength decays with distance), obstacles, pipes (corridors from an
// entry to an exit), named places and background images.
// Main thread only.

#include <cstdint>

#include "universe/uentity.h"
#include "universe/utypes.h"

// What the running battle does when one of its zones goes: an effect or an
// obstacle being deleted, however that comes about (the mission editor, a
// script, its location deleted with it), makes the battle drop every
// reference it holds to it. The battle installs the hook while it runs;
// null while none runs.
struct ZoneBattleHooks {
    void (*ZoneGone)(UEntity* zone) = nullptr;
};
void SetZoneBattleHooks(const ZoneBattleHooks& hooks);

class UEffect : public UEntity {
public:
    // A running battle first drops what it holds of the effect.
    ~UEffect() override;
    bool IsKindOf(int kind) override { return kind == kUEffect || UEntity::IsKindOf(kind); }
    bool Init() override;
    bool Prepare() override;
    const char* TypeName() override { return "effect"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    ScriptVector GetPosition() override { return {Center[0], Center[1], Center[2]}; }
    // The distance from the centre at which the area's level falls to
    // `level` (a fraction, as Strength): DecayRad (type 1) or 3 x Radius
    // (type 2) for a level of 0 or less, 0 from Strength on, between them
    // linearly (type 1) or as Radius x sqrt(Strength / level) (type 2); -1
    // for the other decay types. The unit AI steers by it (the area's
    // influence radius for the level a ship can suppress).
    float StrengthAt(float level) const;

    int32_t Category = 0;
    float Center[3] = {};
    float Radius = 1000.0f;
    int32_t DecayType = 0;
    float DecayRad = 0;
    float Strength = 1.0f;  // fraction
};

class UObstacle : public UEntity {
public:
    // A running battle first drops what it holds of the obstacle.
    ~UObstacle() override;
    bool IsKindOf(int kind) override { return kind == kUObstacle || UEntity::IsKindOf(kind); }
    bool Init() override;
    const char* TypeName() override { return "obstacle"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    ScriptVector GetPosition() override { return {Center[0], Center[1], Center[2]}; }

    float Center[3] = {};
    float Radius = 1000.0f;
    uint8_t Races[kRaceCount] = {};
    uint8_t TargetTypes[30] = {};
};

class UPipe : public UEntity {
public:
    bool IsKindOf(int kind) override { return kind == kUPipe || UEntity::IsKindOf(kind); }
    bool Init() override;
    const char* TypeName() override { return "pipe"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    ScriptVector GetPosition() override { return {Entry[0], Entry[1], Entry[2]}; }

    float Entry[3] = {};
    float EntryValue = 1000.0f;
    float Exit[3] = {0, 0, 5000.0f};
    float ExitValues[2] = {100.0f, 1000.0f};
    float ChargeTime = 0;
};

class UPlace : public UEntity {
public:
    bool IsKindOf(int kind) override { return kind == kUPlace || UEntity::IsKindOf(kind); }
    bool Init() override;
    const char* TypeName() override { return "place"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    bool GetVar(const char* name, float& value) override;
    ScriptVector GetPosition() override { return {Position[0], Position[1], Position[2]}; }

    float Position[3] = {};
    float Orientation[3] = {};  // radians, stored as (b, -a, -c) of the written angles
};

class UBgImage : public UEntity {
public:
    bool IsKindOf(int kind) override { return kind == kUBgImage || UEntity::IsKindOf(kind); }
    bool Init() override;
    const char* TypeName() override { return "bgimage"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;

    char Texture[52] = {};
    float Color[4] = {1, 1, 1, 1};
    int32_t Blend = 1;
    float Orientation[3] = {};
    float Scale[2] = {1, 1};
};

// Angles as written (degrees a, b, c) into the stored form and back.
void AnglesToStored(const float degrees[3], float stored[3]);
void StoredToAngles(const float stored[3], float degrees[3]);
