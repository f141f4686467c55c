#pragma once
// The particle system: the registry of particle definitions by name (read
// from "universe\engine\particles\" and then "mod_particles\"), the list of
// live particles and the per-frame step that ages them, evaluates their
// variables, drives their flares, sprites, strips and snakes in a flare set
// and lets their emitters spawn children. It draws nothing itself.
//
// All per-particle storage (particle records, effector instances, emitter
// instances) comes from the program's fixed-size pools; creating or
// destroying a particle makes no heap allocation of its own.
//
// A particle lives until its age reaches its duration; one whose children
// still live stays in the list, frozen. When a particle is destroyed while
// its children live, they keep living as root particles. Destroying the
// particles of a flare set touches only that set's particles and clears the
// holder links of those that effect entities held.
// Main thread only.

#include <cstdint>

#include "basic/maths/commonmath.h"
#include "engine/effects/particledesc.h"

class DAniEfx;
class DFlare;
class DFlareSet;
class DTrail;
class cEmitter;
class cParticle;

constexpr int kMaxLiveParticles = 3000;

// One effector instance: interval, values drawn at creation, list links.
template <class V>
struct EffectorInstOf {
    EffectorInstOf* Next;
    EffectorInstOf* Prev;
    int32_t Kind;
    float Start, End;
    V A, B;
    float Exponent;
    uint8_t FirstUse;
};
using ScalarEffInst = EffectorInstOf<float>;
using VectorEffInst = EffectorInstOf<Vector3>;

struct cParticleVar {
    float Value;
    ScalarEffInst* First;
    int32_t Count;
};
struct cParticleVectorVar {
    Vector3 Value;
    VectorEffInst* First;
    int32_t Count;
};

class cEmitter {
public:
    cEmitter* Next;
    cEmitter* Prev;
    cParticle* Particle;
    const cEmitterDesc* Desc;
    int32_t Remaining;
    float TimeToNext;
    float DistanceToNext;

    void Update(float dt);
    void Emit(const Vector3& point, float age);
};

class cParticle {
public:
    // A particle of the definition in the set (owner: the emitter that
    // spawned it, or null for a root particle); null when the pool gives no
    // record. The caller positions it.
    static cParticle* Create(DFlareSet* set, const cParticleDesc* desc, cEmitter* owner = nullptr);
    // Destroys it: parts released to the flare set (the snake fades out),
    // instances freed, unlinked; the record goes back to the pool.
    void Destroy();
    void Update(float dt);
    // The particle that emitted this one, or null (a root particle, or one
    // whose emitting particle has been destroyed).
    cParticle* EmitterParticle() const;
    // An effect entity that holds the particle registers where it keeps the
    // pointer; destroying the particle from outside clears it.
    void SetHolder(cParticle** holder) { Holder = holder; }

    cParticle* Next;
    cParticle* Prev;
    int32_t RefCount;
    Matrix4 Frame;
    Vector3 Gravity, Wind;
    DFlareSet* FlareSet;
    cEmitter* OwnerEmitter;
    cParticle* Parent;      // the owner emitter's particle when created
    uint64_t ParentSerial;  // its serial then
    uint64_t Serial;        // 0 while the record is free
    cEmitter* FirstEmitter;
    int32_t EmitterCount;
    const cParticleDesc* Desc;
    float Duration;
    float Scale, Brightness;
    float TintA[4], TintB[4];
    float TimeScale;
    cParticleVectorVar Position, Velocity;
    cParticleVar FlareSize, FlarePulse;
    cParticleVectorVar FlareColor, FlareColorB;
    cParticleVar SeqSize, SeqHeightF, SeqRotation;
    cParticleVectorVar SeqColor;
    cParticleVar SeqAlpha;
    cParticleVectorVar StripEndPosition, StripEndVelocity;
    cParticleVar StripRadius, StripPulse;
    cParticleVectorVar StripColor, StripColorB;
    cParticleVectorVar SnakeNodeVelocity;
    cParticleVar SnakeStartRadius, SnakeEndRadius;
    cParticleVectorVar SnakeColor, SnakeColorB;
    DFlare* Flare;
    DAniEfx* Sequence;
    DTrail* Strip;
    DTrail* Snake;
    float SequenceStart;
    float Age;
    uint8_t Dead;
    uint8_t FirstStep;
    uint8_t Listed;  // 1 in the step's list, 2 in the held list
    Vector3 PreviousPosition;
    cParticle** Holder;

private:
    friend class cParticleSystem;
    void Init(DFlareSet* set, const cParticleDesc* desc, cEmitter* owner);
    void ReleaseParts();
};

// The colour of a part from a colour value: RGB, or with the heat flag the
// heat ramp of v.x times v.y; tinted; red, green and blue times brightness.
void ParticleColor(const Vector3& v, float brightness, bool heat, const float tint[4], float out[4]);

class cParticleSystem : public ParticleDescRegistry {
public:
    // Destroys an existing instance, publishes a new one and loads both
    // particle folders.
    static cParticleSystem* Create();
    // An instance without loading (tests, tools).
    static cParticleSystem* CreateEmpty();
    static void Destroy();
    static cParticleSystem* Instance;

    void Update(float dt);
    // Destroys every live particle (all == null) or those of one flare set.
    void DestroyAllParticles(DFlareSet* onlyOf = nullptr);
    // Reads the ".prt" files of a folder of the virtual disk.
    void LoadFolder(const char* folder);

    cParticleDesc* Find(const char* name) override;
    bool Insert(std::unique_ptr<cParticleDesc> desc) override;

    int32_t LiveCount = 0;
    bool Alternate = false;
    cParticle* Head = nullptr;
    cParticle* Tail = nullptr;
    // Dead particles that effect entities still hold: out of the step's
    // list, still reached by DestroyAllParticles.
    cParticle* HeldHead = nullptr;

    ~cParticleSystem() override;

private:
    cParticleSystem();
    struct Impl;
    Impl* M;
};

cParticleDesc* GetParticleDesc(const char* name);
