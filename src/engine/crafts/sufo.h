#pragma once
// Alien energy formations. SUfo is a glowing polyhedron (octahedron,
// dodecahedron or icosahedron): its edges are beams, its vertices glow, rays
// shoot through its faces and a core light burns in the middle; it spins,
// shines brighter from afar, can scatter its pieces and gather them back,
// or form itself from the pieces of other bodies. It draws nothing itself:
// each piece (unit) steers one effect entity built from a definition made in
// code. SUfoLegion is a sky-wide legion of animated sprites wandering around
// the six main directions far away.
// Main thread only.

#include <cstdint>
#include <vector>

#include "engine/scene/scene.h"

class SEfx;
class SUfo;
class DAniEfx;

enum : int32_t {
    ENT_UFO = 80,
    ENT_UFOLEGION = 81,
};

enum : int32_t {
    UFO_NONE = 0,
    UFO_EDGE = 1,
    UFO_GLOW = 2,
    UFO_RAY = 3,
    UFO_CORE = 4,
    UFO_SPARK = 5,
};

struct SUfoUnit {
    SUfo* Owner = nullptr;
    int32_t Kind = UFO_NONE;
    Vector3 HomeA{}, HomeB{};
    Vector3 TargetPoint{}, TargetEnd{};
    float ColourA[4] = {};
    float ColourB[4] = {};
    SEfx* Effect = nullptr;
    ~SUfoUnit();
};

struct UfoSolid {
    int32_t Vertices, Faces, PerFace;
    float V[20][3];
    int32_t F[20][5];
};
// The three solids (index 0 octahedron, 1 dodecahedron, 2 icosahedron).
extern const UfoSolid UfoSolids[3];

class SUfo : public SBoxedEntity {
public:
    ~SUfo() override;
    void Update(float dt) override;

    bool Init(SScene* scene, float size, float height, int polyhedron, float extraUnits, bool altColours,
              SEntity* parent);
    // Forms this body from the units of the bodies given; a unit that finds
    // no unit of its kind among them keeps its own targets.
    bool Reset(SUfo* const* swarms, int count);
    bool ScatterUnits(float duration, bool gather, const Vector3* point);

    float Size = 0, Height = 0;
    float ExtraUnits = 0;
    float SpinFactor = 0;
    float SpinSpeed = 1.0f;
    float Brightness = 0;
    uint8_t AltColours = 0;
    const UfoSolid* Solid = nullptr;
    int32_t EdgeCount = 0;
    int32_t UnitCount = 0;
    SUfoUnit* Units = nullptr;
    float SpinRate = 0, SpinAngle = 0;
    Matrix4 ScaleMatrix;
    Matrix4 Placement;
    uint8_t Scattering = 0;
    uint8_t Gathering = 0;
    float Progress = 0;
    float Level = 0;
    float Flash = 0;
    float MoveDuration = 0, MoveTimer = 0;
    float FlashTimer = 0;
    // Units Reset found no match for (tests).
    int32_t UnmatchedUnits = 0;

private:
    void Shuffle();
    void SetUp(SUfoUnit& u, int kind, int index);
    void Steer(SUfoUnit& u);
    float ColdColour(float c[4]) const;
};

struct LegionUnit {
    int32_t Direction = 0;
    DAniEfx* Ani = nullptr;
    float Value[3] = {};
    float Target[3] = {};
    float Speed[3] = {};
};

class SUfoLegion : public SEntity {
public:
    ~SUfoLegion() override;
    void Update(float dt) override;
    bool Init(SScene* scene, int n);

    std::vector<LegionUnit> Units;
    DAniEfx* Extra = nullptr;
};
