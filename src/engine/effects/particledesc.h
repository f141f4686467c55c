#pragma once
// Particle definitions (cParticleDesc) and their ".prt" files. A definition
// says how long a particle lives, how its position and velocity evolve,
// which visible parts it carries (flare, animated sprite sequence, strip,
// snake trail) and which emitters spawn further particles. Every number can
// be a random range, a reference to a variable of the particle or of the
// particle that emitted it, and a list of effectors over the particle's age.
//
// Syntax (keywords in any case): "PARTICLE" ["name"] body "END"; the body
// holds "duration", "position", "velocity", the blocks FLARE, SEQUENCE,
// STRIP, SNAKE and EMITTER, each ended by "END". Random floats are a number
// or "[" ["/"] min "," max ["," exponent] "]"; random vectors the same with
// "<x, y, z>" vectors. An expression is a base (random value or variable
// reference such as "p.velocity", "e.flare.color", "e.wind"), an optional
// "*" factor, then effectors "{" interval kind values "}". Bad data is the
// input-error box with file and line. An EMIT that names a definition not
// read before it is the input error "Particle not defined".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"

class CVReader;

struct cRandomFloat {
    float Min = 0, Max = 0;
    float Exponent = 0;  // 0 = constant Min
    bool RandomSign = false;
    float Draw() const;
    static cRandomFloat Constant(float v) { return cRandomFloat{v, v, 0, false}; }
};

struct cRandomVector {
    Vector3 Min, Max;
    float Exponent = 0;
    bool RandomSign = false;
    // One random number for all three components: the value lies on the
    // segment from Min to Max.
    Vector3 Draw() const;
    static cRandomVector Constant(const Vector3& v) { return cRandomVector{v, v, 0, false}; }
};

// Variables an expression can name after "e." or "p.".
enum ParticleVarId : int32_t {
    PVAR_POSITION,
    PVAR_VELOCITY,
    PVAR_FLARE_SIZE,
    PVAR_FLARE_COLOR,
    PVAR_FLARE_COLORB,
    PVAR_SEQUENCE_SIZE,
    PVAR_SEQUENCE_COLOR,
    PVAR_COUNT
};
enum VarRefKind : int32_t { VREF_NONE, VREF_E_GRAVITY, VREF_E_WIND, VREF_EMITTER, VREF_SELF };

struct cVarRef {
    VarRefKind Kind = VREF_NONE;
    ParticleVarId Var = PVAR_POSITION;
};

struct cScalarBase {
    cVarRef Ref;
    cRandomFloat Value;
    cRandomFloat Factor = cRandomFloat::Constant(1.0f);
};
struct cVectorBase {
    cVarRef Ref;
    cRandomVector Value;
    cRandomVector Factor = cRandomVector::Constant(MakeVector(1, 1, 1));
};

enum EffectorKind : int32_t { EFF_CONS = 0, EFF_LERP = 1, EFF_LERPTO = 2, EFF_VEL = 3 };
constexpr float kForever = 3.402823466e38f;

template <class Base>
struct cEffectorOf {
    EffectorKind Kind = EFF_CONS;
    float Start = 0, End = kForever;
    bool Dur = false;
    cRandomFloat Duration;
    Base A, B;
    float Exponent = 1.0f;
};
using cEffector = cEffectorOf<cScalarBase>;
using cVectorEffector = cEffectorOf<cVectorBase>;

struct cParticleExpr {
    cScalarBase Base;
    std::vector<cEffector> Effectors;
    static cParticleExpr Constant(float v) {
        cParticleExpr e;
        e.Base.Value = cRandomFloat::Constant(v);
        return e;
    }
};
struct cParticleVectorExpr {
    cVectorBase Base;
    std::vector<cVectorEffector> Effectors;
};

class cParticleDesc;

enum EmitterShape : int32_t { EMIT_SPHERE = 0, EMIT_CONE = 1, EMIT_CYLINDER = 2 };

struct cEmitterDesc {
    EmitterShape Shape = EMIT_SPHERE;
    Matrix4 Orientation = IdentityMatrix();
    cRandomFloat Angle, Radius;
    bool HasMaxCount = false;
    cRandomFloat MaxCount;
    bool HasPeriod = false;
    cRandomFloat Period;
    bool HasDistancePeriod = false;
    cRandomFloat DistancePeriod;
    cRandomFloat Velocity;
    cParticleDesc* Emit = nullptr;               // the emitted definition
    std::unique_ptr<cParticleDesc> InlineDesc;  // owned when written inline
};

struct cPartColors {
    cParticleVectorExpr Color, ColorB;
    bool Heat = false, HasColorB = false, HeatB = false;
};

class cParticleDesc {
public:
    cParticleDesc();
    ~cParticleDesc();
    cParticleDesc(const cParticleDesc&) = delete;
    cParticleDesc& operator=(const cParticleDesc&) = delete;

    std::string Name;
    cRandomFloat Duration = cRandomFloat::Constant(kForever);
    cParticleVectorExpr Position, Velocity;

    struct {
        int32_t Type = 0;
        uint32_t Flags = 0;
        cParticleExpr Size;
        cParticleExpr Pulse = cParticleExpr::Constant(1.0f);
        cPartColors Colors;
        float ReflectF = 1.0f;
    } Flare;
    struct {
        bool Present = false;
        cRandomFloat Type, StartFrame;
        cRandomFloat Fps = cRandomFloat::Constant(25.0f);
        cParticleExpr Size, Rotation;
        cParticleExpr HeightF = cParticleExpr::Constant(1.0f);
        cParticleVectorExpr Color;
        cParticleExpr Alpha = cParticleExpr::Constant(1.0f);
        bool Heat = false;
    } Sequence;
    struct {
        int32_t Type = 0;
        cParticleVectorExpr EndPosition, EndVelocity;
        cParticleExpr Radius;
        cParticleExpr Pulse = cParticleExpr::Constant(1.0f);
        cPartColors Colors;
    } Strip;
    struct {
        int32_t Type = 0;
        float Period = 0.1f, Attack = 0.1f, Sustain = 0, Decay = 1.0f;
        cParticleVectorExpr NodeVelocity;
        cParticleExpr StartRadius, EndRadius;
        cPartColors Colors;
        float TextureScale = 1.0f;
        bool CrossSectCircles = false;
    } Snake;
    std::vector<std::unique_ptr<cEmitterDesc>> Emitters;
};

// Where the reader finds and stores named definitions. Insert gives false
// for a name that is already there (the caller decides what that means).
class ParticleDescRegistry {
public:
    virtual ~ParticleDescRegistry() = default;
    virtual cParticleDesc* Find(const char* name) = 0;
    virtual bool Insert(std::unique_ptr<cParticleDesc> desc) = 0;
};

// Reads every definition of an open ".prt" file into the registry. Returns
// false when the registry refused a name (a duplicate); bad syntax is the
// input-error box.
bool ReadParticleFile(CVReader* reader, ParticleDescRegistry& registry);
