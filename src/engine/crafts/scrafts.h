#pragma once
// Room crafts: what makes a ship model more than a mesh, and the energy
// bodies and scanner beams of the battle.
//
// scrafts.h: the chain of mesh entities every spaceship model is built
// from. SBody is a mesh with position lamps (SLamp children that blink flares
// at the points of the mesh's "blink" markers). SCraft adds engine boosters
// (SBooster children: glowing engine surfaces of the mesh and flame points of
// its "boosters" markers), measures its own velocity and acceleration, turns
// them into a thrust level and drags an engine trail. SShip is a craft that
// can be hit: an ellipsoid intersector on its bounding box, and the shield,
// cloak and jump effects that hang on it. Owners (the battle ship, briefing
// movies, the stand-in game) feed engine power, flame and trail definitions
// and boost mode every frame.
//
// sufo.h: glowing polyhedron energy bodies and sky-wide sprite legions.
// sscanner.h: the scanning beam fanned over a target.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "engine/scene/smesh.h"

class DFlare;
class SEfx;
class SShield;
class SCloak;
struct DMeshMarker;
struct DMeshBatch;
struct EffectDef;

class SLamp;
class SBooster;

// Flares a lamp marker may hold (one per lamp position).
constexpr int kLampFlaresMax = 100;

class SBody : public SMesh {
public:
    ~SBody() override;

    bool Init(SScene* scene, SEntity* parent, DMesh* mesh, bool lampsEnabled, int32_t type);
    bool InitByName(SScene* scene, SEntity* parent, const char* meshName, int32_t type);
    void Update(float dt) override;

    // Lamp signal: a text of signal characters the lamps flash in turn, over
    // and over until cleared: "1" lit 0.15 s, "2" lit 0.5 s, any other
    // character dark 1.0 s; every flash is followed by 0.15 s dark. An empty
    // text is no signal.
    void SetLampSignal(const char* text);
    void ClearLampSignal();
    // Advances the signal by dt seconds (part of Update).
    void StepLampSignal(float dt);
    bool HasLampSignal() const { return !LampSignal.empty(); }

    struct {
        SLamp* First = nullptr;
        SLamp* Last = nullptr;
        int32_t Count = 0;
    } Lamps;
    uint8_t LampsEnabled = 0;
    std::string LampSignal;
    uint8_t SignalLampOn = 0;
    size_t SignalCursor = 0;
    float SignalTimer = 0;
};

class SLamp : public SEntity {
public:
    ~SLamp() override;
    void Update(float dt) override;
    void PreRender() override;
    void Render() override;

    bool Init(SBody* body, SMeshItem* item, DMeshMarker* marker);

    SBody* Body = nullptr;
    SLamp* NextLamp = nullptr;
    SMeshItem* Item = nullptr;
    DMeshMarker* Marker = nullptr;
    float LampColour[4] = {};
    float DarkTime = 0, LitTime = 0;
    DFlare** Flares = nullptr;
    int32_t FlareCount = 0;
    float Phase = 0;
    uint8_t Lit = 0;
};

class SCraft : public SBody {
public:
    ~SCraft() override;
    void Update(float dt) override;
    void Render() override;

    bool Init(SScene* scene, DMesh* mesh, bool lampsEnabled, bool boostersEnabled, int32_t type);
    bool InitByName(SScene* scene, const char* meshName);
    // Releases the engine trail at once.
    void ReleaseTrail();

    struct {
        SBooster* First = nullptr;
        SBooster* Last = nullptr;
        int32_t Count = 0;
    } Boosters;
    float FlameColours[2][4] = {};
    float EnginePower = 0;
    float Inertia = 0;
    uint8_t BoostMode = 0;
    float Flicker = 0;
    uint8_t TrailOnBoosters = 0;
    Vector3 TrailOffset{};
    const EffectDef* FlameDef = nullptr;
    const EffectDef* TrailDef = nullptr;
    float FlameScale = 1.0f, TrailScale = 1.0f;
    uint8_t EnginesForcedOn = 0;
    SEfx* Trail = nullptr;
    int32_t AccelWarmUp = 0;
    Matrix4 Rotation;
    uint8_t MeasureMotion = 0;
    Vector3 Velocity{}, Acceleration{};
    float ThrustRequest = 0;
    float ThrustLevel = 0;
    Vector3 LastPosition{}, LastVelocity{};
    const EffectDef* CurrentTrailDef = nullptr;

private:
    void CreateBoosters(bool pointBoosters);
};

class SBooster : public SEntity {
public:
    ~SBooster() override;
    void Update(float dt) override;

    bool Init(SCraft* craft);
    void ReleaseFlame();

    SCraft* Craft = nullptr;
    SBooster* NextBooster = nullptr;
    DMeshBatch* Surface = nullptr;
    Vector3 Position{};
    Vector3 Direction{};
    float Size = 0;
    uint8_t Main = 0;
    uint8_t BoostMark = 0;
    uint8_t Always = 0;
    float GlowColour[4] = {0, 0, 0, 1};
    const EffectDef* Def = nullptr;
    SEfx* Flame = nullptr;
    uint8_t WasOff = 0;
    float RelightDelay = 0;
    float FlickerPhase = 0;
    // World position of a point booster (set every update).
    Vector3 WorldPosition{};

private:
    void Glow(float m, float o, float dt);
    void GoOff();
};

class SShip : public SCraft {
public:
    ~SShip() override;
    void Update(float dt) override;

    bool Init(SScene* scene, const char* meshName, bool lampsEnabled, bool boostersEnabled, int32_t type);
    bool InitWithMesh(SScene* scene, DMesh* mesh, bool lampsEnabled, bool boostersEnabled);

    SShield* Shield = nullptr;
    // Fields the battle ship keeps for the effects hanging on the ship: the
    // shield ellipsoid's scale over the bounding box, the bubble's two
    // emitter points (ship space), and the cloak visibility (1 = not
    // cloaked) with its cloak entity.
    float ShieldScale = 1.0f;
    Vector3 EmitterA{}, EmitterB{};
    float CloakLevel = 1.0f;
    SCloak* Cloak = nullptr;
};
