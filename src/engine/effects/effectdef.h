#pragma once
// Room effects: the effects database and what it plays. The database of the
// engine files with its effect definitions (effectdef.h, defxbase.h), the
// flare set with its flares, animated sprites, overlays and trails
// (dflares.h), and the particle system with its ".prt" definitions
// (particledesc.h, particlesystem.h).
//
// EffectDef: one numbered effect definition of efx.ini (ids 1..399). Each
// part is a plain record of the values its keywords set; what the parts do
// when an effect plays belongs to the effect entity. Records are plain data
// so that an effect entity can copy a definition and change its copy.

#include <cstdint>

class cParticleDesc;

// "Multiply": a count and three values (spread, size variation, delay
// variation) repeating the part in child effects.
struct EfxMultiply {
    int32_t Count;
    float Spread, SizeVariation, DelayVariation;
};

struct EfxFlarePart {
    int32_t Type;  // 1..14, 0 = no flare
    uint8_t NoZTest, Behind, Distant, NotLight;  // NotLight: set by code only
    float Size;
    float Color[4];
    float ColorB[4];
    float Heat, HeatB;
    uint8_t Planck;
    float RFactor, Delay, Attack, Sustain, Decay, PulseFactor;
    float ShakeFactor;  // stored times 100000
    EfxMultiply Multiply;
};

struct EfxAniPart {
    int32_t Index[2];
    float Speed, Size;
    float Color[4];
    float Delay;
    EfxMultiply Multiply;
};

struct EfxStripPart {
    int32_t Texture;
    int32_t Ani[2];
    float AniSpeed, Length, Radius;
    float Color[4];
    float ColorB[4];
    float Heat, HeatB;
    uint8_t Planck, Additive;
    float Delay, Attack, Sustain, Decay, PulseFactor;
    EfxMultiply Multiply;
};

struct EfxSnakePart {
    int32_t Texture;
    float TexScale;
    uint8_t CrSect;
    float Period, Speed, SRadius, ERadius;
    float Color[4];
    float ColorB[4];
    float Heat, HeatB;
    uint8_t Planck, Additive;
    float Delay, Attack, Sustain, Decay, NodeAtt, NodeSus, NodeDec;
};

struct EfxCombustPart {
    float Size, Intensity, Spread, Heat, Delay, Attack, Sustain, Decay;
};

struct EfxSparkPart {
    int32_t Count;
    float Heat, HeatDecay, MinSpeed, MaxSpeed;
};

struct EfxRingPart {
    float Color[4];
    float Delay, Speed;
    uint8_t Reverse;
};

struct EfxFlashPart {
    int32_t Type;
    float Radius;
    float Color[4];
    float Heat, Delay, Attack, Sustain, Decay, PulseFactor;
};

struct EfxSoundPart {
    int32_t Index[2];
    float Level, Delay;
};

constexpr int kEffectIds = 400;         // table entries; ids 1..399
constexpr int kEffectNameChars = 51;    // particle name

struct EffectDef {
    int32_t Id;    // 0 = undefined
    int32_t Link;  // effect id or 0
    EffectDef* LinkedDef;
    uint8_t NoModColor;
    struct {
        char Name[kEffectNameChars + 1];
        cParticleDesc* Desc;
        float Scale;
    } Particle;
    EfxFlarePart Flare;
    EfxAniPart Ani;
    EfxStripPart Strip;
    EfxSnakePart Snake;
    EfxCombustPart Combust;
    EfxSparkPart Spark;
    EfxRingPart Ring;
    EfxFlashPart Flash;
    EfxSoundPart Sound;

    // Every field 0 but the defaults of the parts (white colours, Decay -1,
    // speeds 1.0, snake texture scale 20 and period 0.1, heats 1.0, spark
    // heat decay 0.1).
    void ApplyDefaults();
};
