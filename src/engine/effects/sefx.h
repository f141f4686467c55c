#pragma once
// Effect entities: the scene entities that play the effects database's
// definitions. SEfx plays one EffectDef (its own copy in Desc): it builds
// the definition's parts (flare, animated sprite, strip, snake, combustion
// glow, sparks, expanding ring, screen flash, sound, particle and a linked
// follow-up effect), runs each through its delay / attack / sustain / decay
// envelope, follows its parent and recycles itself onto its scene's free
// list once every part has ended and no child effect is left. SCombust is a
// combustion glow that keeps shedding small flare puffs (themselves SEfx)
// along its motion; SCloud is a cloud of animated sprites around a
// celestial body.
// Main thread only.

#include <cstdint>
#include <vector>

#include "engine/effects/effectdef.h"
#include "engine/scene/scene.h"

class cParticle;
class DAniEfx;
class DFlare;
class DFlareSet;
class DSoundSrc;
class DTrail;
class SCombust;

enum : int32_t {
    ENT_COMBUST = 21,
    ENT_CLOUD = 22,
};

// Where a part stands in its envelope at `age` (see EfxEnvelope).
enum class EnvelopeState { Waiting, Active, Done };
// The envelope value f (0..1) of a part with the four timings; Decay < 0
// stays active for ever after the attack.
EnvelopeState EfxEnvelope(float age, float delay, float attack, float sustain, float decay, float* f);
// Pulls a colour towards the tint's hue at the colour's brightness by the
// tint's strength (tint[3]); strength 0 leaves it unchanged.
void ApplyTint(float c[4], const float tint[4]);

// One spark of an effect: velocity, length in seconds, heat loss per second.
struct EfxSpark {
    Vector3 Velocity;
    float Length;
    float HeatDecay;
};

// Vertex of the spark lines: position and ARGB colour.
struct EfxSparkVertex {
    float x, y, z;
    uint32_t Colour;
};

class SEfx : public SEntity {
public:
    ~SEfx() override;
    int Release() override;
    bool Prepare() override;
    void Update(float dt) override;
    void Render() override;

    // The definition `id` of the scene's effects database at `intensity`;
    // null when the effect cannot be made.
    static SEfx* Create(SScene* scene, int id, float intensity = 1.0f, const Vector3* position = nullptr);
    static SEfx* CreateFromDesc(SScene* scene, const EffectDef& desc, float intensity = 1.0f,
                                const Vector3* position = nullptr, DFlareSet* set = nullptr);
    // An effect from the scene's free list (or a new one with the
    // definition defaults).
    static SEfx* TakeFromPool(SScene* scene);
    bool Init(SScene* scene, DFlareSet* set = nullptr);
    // (Re)creates the particle after a particle reload.
    bool LoadParticle();
    // Hides flare, sprite and strip and silences the sound source.
    void HideParts();
    // Ends the effect now (an effect that never ends by itself): its parts
    // hide and it gives up its own reference once its children are gone.
    // Holders still release their references.
    void Stop();
    bool Finished() const { return finished_ != 0; }
    float Age() const { return age_; }
    void SetPosition(const Vector3& p);
    // A point light of the colour and reach at the effect (the close-view
    // light of an impact on the followed ship): while the effect plays it
    // adds colour x factor x the flare's strength, falling off with the
    // distance, to the scene's lights (SScene::AddPointLight).
    void SwitchLightOn(float range, const float colour[4], float factor);
    Vector3 Position() const { return MakeVector(Local.m[3][0], Local.m[3][1], Local.m[3][2]); }

    DFlareSet* FlareSet = nullptr;
    SEfx* PoolNext = nullptr;
    SEntity* Target = nullptr;
    EffectDef Desc{};
    float Magnitude = 1.0f;
    float Strength = 1.0f;
    float Brightness = 1.0f;
    float SoundPitch = 1.0f;
    float ModColor[4] = {};
    float ModColorB[4] = {};
    Vector3 EndPosition{};
    Vector3 Velocity{}, EndVelocity{};
    Vector3 NodeVelocity{};
    uint8_t StripAlong = 0;
    float StripFrom = 0, StripTo = 1.0f;
    float SnakeFactor = 1.0f;
    cParticle* Particle = nullptr;
    float LastShake = 0;
    Vector3 Offset{};
    float RelIntensity = 1.0f;
    uint8_t LightOn = 0;
    float LightRange = 0, LightFactor = 0;
    float LightColour[4] = {};

    // The parts (tests read them).
    DFlare* Flare = nullptr;
    DAniEfx* Sprite = nullptr;
    DTrail* Strip = nullptr;
    DTrail* Snake = nullptr;
    SCombust* Glow = nullptr;
    std::vector<EfxSpark> Sparks;
    std::vector<EfxSparkVertex> SparkVtxs;
    DSoundSrc* Sound = nullptr;
    uint8_t SparksDone = 1, RingDone = 1;
    // The glow whose puff this effect is (it unlinks itself when deleted).
    SCombust* PuffOf = nullptr;
    SEfx* PuffNext = nullptr;
    SEfx* PuffPrev = nullptr;

private:
    friend class SCombust;
    bool SpawnMultiply(const EfxMultiply& m, const EffectDef& part);
    void FreeParts();
    void Recycle();
    void UpdateFlash();
    void RenderRing();
    void RenderSparks();

    float age_ = 0;
    uint8_t finished_ = 0;
    uint8_t released_ = 0;
    uint8_t soundStarted_ = 0;
    uint8_t alternate_ = 0;
    uint8_t hasPrevious_ = 0;
    Vector3 previous_{};
};

class SCombust : public SEntity {
public:
    ~SCombust() override;
    int Release() override;
    void Update(float dt) override;
    bool Init(SScene* scene);
    // Pushes the puffs near the glow outwards (an explosion hitting it).
    void Blast();
    void EmitPuff();
    void SetPosition(const Vector3& p);

    float Size = 300.0f;
    float Rate = 1.0f;
    float Spread = 0.3f;
    float Heat = 0.7f;
    float Brightness = 1.0f;
    float TimeScale = 1.0f;
    float TintA[4] = {}, TintB[4] = {};
    Vector3 Velocity{};
    Vector3 Direction{};
    float TimeToNext = 0;
    struct {
        SEfx* First = nullptr;
        SEfx* Last = nullptr;
        int32_t Count = 0;
    } Puffs;
    SEfx* Owner = nullptr;

private:
    friend class SEfx;
    void Unlink(SEfx* puff);
};

class SCloud : public SBoxedEntity {
public:
    ~SCloud() override;
    void Update(float dt) override;
    void PreRender() override;
    bool Init(SScene* scene);
    // Adds `count` puffs inside the ellipsoid of half-extents `extent`.
    bool AddPuffs(const Vector3& extent, int count, int firstKind, int lastKind, float size, const float colour[4]);
    void SetVisible(bool flag);

    struct Puff {
        Vector3 Position;
        float Size;
        DAniEfx* Sprite;
    };
    std::vector<Puff> Puffs;
};
