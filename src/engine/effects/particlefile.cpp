// The ".prt" reader and the random values of particle definitions.
#include <strings.h>

#include <cmath>
#include <cstring>

#include "basic/core/nesting.h"
#include "basic/files/vreader.h"
#include "engine/effects/particledesc.h"
#include "platform/random.h"

namespace {

// r in [0, 1) raised to the exponent when it is not 1.
float Shaped(float exponent) {
    // The exponent bends the spread of the draws: at 2, a draw of 0.5 becomes 0.25, so values
    // gather near Min, while an exponent below 1 gathers them near Max.
    float r = VisualRand15Fraction();
    if (exponent != 1.0f) r = std::pow(r, exponent);
    return r;
}

bool Is(const char* tok, const char* word) { return strcasecmp(tok, word) == 0; }

// A recursive-descent reader with one token of lookahead. The methods share Tok, the latest token
// read, and put back a token that belongs to someone else. A further read overwrites Tok, so a
// keyword has to be tested before its values are read. The code counts on InputError not
// returning: most checks go straight on after it.
class PrtReader {
public:
    PrtReader(CVReader* r, ParticleDescRegistry& reg) : R(r), Reg(reg) {}

    bool ReadFile() {
        for (;;) {
            const TokenKind k = R->NextToken(Tok);
            if (k == TOKEN_END) return true;
            if (k != TOKEN_IDENTIFIER) R->InputError("Not an identifier");
            if (!Is(Tok, "PARTICLE")) R->InputError("Invalid keyword");
            auto desc = std::make_unique<cParticleDesc>();
            if (R->NextToken(Tok) == TOKEN_STRING)
                desc->Name = Tok;
            else
                R->UnreadToken();
            // The definition enters the registry after its body is read, so an EMIT inside it
            // cannot find the definition being read, and named definitions cannot form a cycle.
            // Those inserted before a refused one stay in the registry.
            ReadBody(*desc);
            if (!Reg.Insert(std::move(desc))) return false;
        }
    }

private:
    // The next token, which must not be the end of the file.
    TokenKind Next() {
        const TokenKind k = R->NextToken(Tok);
        if (k == TOKEN_END) R->InputError("Unexpected end of file");
        return k;
    }
    // Consumes the token only when it is exactly the symbol c. Anything else, the end of the file
    // included, is put back, so optional parts can be tried one after another.
    bool PeekSymbol(char c) {
        const TokenKind k = R->NextToken(Tok);
        if (k == TOKEN_SYMBOL && Tok[0] == c && !Tok[1]) return true;
        R->UnreadToken();
        return false;
    }
    void ExpectSymbol(char c) {
        const TokenKind k = Next();
        if (k != TOKEN_SYMBOL || Tok[0] != c || Tok[1]) R->InputError("Not the expected symbol");
    }
    // A number no float holds (1e39, a 200-digit bound) is "Value out of
    // range" rather than an infinity in the definition.
    float Float() { return R->ReadSingle(); }
    Vector3 Vector(bool scalarAllowed = false) {
        Vector3 v;
        R->ReadVector(&v, scalarAllowed, true);
        return v;
    }
    // "type" of FLARE, STRIP and SNAKE: an integer, 0 at the end of the file.
    int32_t Type() {
        if (R->NextToken(Tok) == TOKEN_END) R->InputError("Unexpected end of file");
        R->UnreadToken();
        return R->ReadInteger();
    }

    // A plain number becomes a constant with Exponent 0, for which Draw returns Min. A bracket
    // gives a range with Exponent 1, an even spread, unless a third value is written: "[/1, 3, 2]"
    // draws between 1 and 3, more often near 1, and turns the result negative half the time.
    cRandomFloat RandomFloat() {
        cRandomFloat f;
        if (!PeekSymbol('[')) {
            f = cRandomFloat::Constant(Float());
            return f;
        }
        f.RandomSign = PeekSymbol('/');
        f.Min = Float();
        ExpectSymbol(',');
        f.Max = Float();
        f.Exponent = 1.0f;
        if (PeekSymbol(',')) f.Exponent = Float();
        ExpectSymbol(']');
        return f;
    }
    cRandomVector RandomVector(bool scalarAllowed = false) {
        cRandomVector v;
        if (!PeekSymbol('[')) return cRandomVector::Constant(Vector(scalarAllowed));
        v.RandomSign = PeekSymbol('/');
        v.Min = Vector(scalarAllowed);
        ExpectSymbol(',');
        v.Max = Vector(scalarAllowed);
        v.Exponent = 1.0f;
        if (PeekSymbol(',')) v.Exponent = Float();
        ExpectSymbol(']');
        return v;
    }

    // A variable reference when the next token is an identifier.
    bool VarRef(cVarRef* ref) {
        // A token that is no identifier is put back, and the caller reads a random value instead.
        // An identifier must be a known variable, so an unknown name ends in the input error.
        if (R->NextToken(Tok) != TOKEN_IDENTIFIER) {
            R->UnreadToken();
            return false;
        }
        if (Is(Tok, "e.gravity")) {
            ref->Kind = VREF_E_GRAVITY;
            return true;
        }
        if (Is(Tok, "e.wind")) {
            ref->Kind = VREF_E_WIND;
            return true;
        }
        // The order must be that of ParticleVarId, since the index found becomes the id. Names are
        // compared after the two characters of the prefix, so "p.flare.size" matches entry 2,
        // PVAR_FLARE_SIZE.
        static const char* const kNames[PVAR_COUNT] = {"position",   "velocity",      "flare.size",    "flare.color",
                                                       "flare.colorB", "sequence.size", "sequence.color"};
        const bool e = !strncasecmp(Tok, "e.", 2), p = !strncasecmp(Tok, "p.", 2);
        if (e || p)
            for (int i = 0; i < PVAR_COUNT; ++i)
                if (Is(Tok + 2, kNames[i])) {
                    ref->Kind = e ? VREF_EMITTER : VREF_SELF;
                    ref->Var = ParticleVarId(i);
                    return true;
                }
        R->InputError("Unrecognized particle variable");
    }
    // A factor may follow a reference as well as a value: "e.flare.size * 0.5" is half the
    // emitting particle's flare size.
    cScalarBase ScalarBase() {
        cScalarBase b;
        if (!VarRef(&b.Ref)) b.Value = RandomFloat();
        if (PeekSymbol('*')) b.Factor = RandomFloat();
        return b;
    }
    cVectorBase VectorBase() {
        cVectorBase b;
        if (!VarRef(&b.Ref)) b.Value = RandomVector();
        if (PeekSymbol('*')) b.Factor = RandomVector(true);
        return b;
    }

    // "{" interval kind values "}"; `lastEnd` is the end written by the
    // previous effector of the expression.
    template <class Eff, class BaseFn>
    Eff Effector(float& lastEnd, BaseFn base) {
        Eff e;
        Next();
        // The interval says at which ages the effector acts. After "intv 0.5, 1", a "to 2" runs
        // from 1 to 2, and a "to" that comes first starts at 0. For "dur" only the length is
        // stored, since it may be random; Instantiate works out the ends for each particle.
        if (R->NextToken(Tok) == TOKEN_IDENTIFIER && Is(Tok, "intv")) {
            e.Start = Float();
            ExpectSymbol(',');
            e.End = Float();
        } else if (Is(Tok, "to")) {
            e.Start = lastEnd;
            e.End = Float();
        } else if (Is(Tok, "dur")) {
            e.Dur = true;
            e.Duration = RandomFloat();
        } else if (Is(Tok, "cont")) {
            // from 0 for ever
        } else {
            R->UnreadToken();  // the default interval; the word is the kind
        }
        lastEnd = e.End;
        Next();
        if (Is(Tok, "cons")) {
            e.Kind = EFF_CONS;
            e.A = base();
        } else if (Is(Tok, "lerp")) {
            e.Kind = EFF_LERP;
            e.A = base();
            ExpectSymbol(',');
            e.B = base();
            if (PeekSymbol(',')) e.Exponent = Float();
        } else if (Is(Tok, "lerpto")) {
            // One value is read, the target B. The start A is taken from the variable itself when
            // the effector first acts.
            e.Kind = EFF_LERPTO;
            e.B = base();
            if (PeekSymbol(',')) e.Exponent = Float();
        } else if (Is(Tok, "vel")) {
            e.Kind = EFF_VEL;
            e.A = base();
        } else {
            R->InputError("Unrecognized effector type");
        }
        ExpectSymbol('}');
        return e;
    }
    bool StartsEffector() {
        const bool brace = PeekSymbol('{');
        if (brace) R->UnreadToken();
        return brace;
    }
    void Scalar(cParticleExpr& x) {
        // A keyword written twice starts its effector list afresh instead of adding to it. The
        // base may be left out, as in "pulse { to 2 lerp 1, 3 }"; the base already in x then
        // stays, which is how a default such as a Pulse of 1 survives.
        x.Effectors.clear();
        if (!StartsEffector()) x.Base = ScalarBase();
        float last = 0;
        while (StartsEffector()) x.Effectors.push_back(Effector<cEffector>(last, [this] { return ScalarBase(); }));
    }
    void VectorExpr(cParticleVectorExpr& x) {
        x.Effectors.clear();
        if (!StartsEffector()) x.Base = VectorBase();
        float last = 0;
        while (StartsEffector())
            x.Effectors.push_back(Effector<cVectorEffector>(last, [this] { return VectorBase(); }));
    }

    // The colour keywords shared by FLARE, STRIP and SNAKE.
    bool Colors(cPartColors& c) {
        // Tok still holds the keyword here. FLARE, STRIP and SNAKE try their own words first and
        // end with this call, which consumes nothing when it does not know the word.
        if (Is(Tok, "color")) {
            VectorExpr(c.Color);
        } else if (Is(Tok, "colorB")) {
            VectorExpr(c.ColorB);
            c.HasColorB = true;
        } else if (Is(Tok, "heatcolor")) {
            VectorExpr(c.Color);
            c.Heat = true;
        } else if (Is(Tok, "heatcolorB")) {
            VectorExpr(c.ColorB);
            c.HasColorB = c.HeatB = true;
        } else {
            return false;
        }
        return true;
    }
    // Reads keywords until "END", handing each to `keyword`, which returns
    // false for an unknown one.
    template <class Fn>
    void Block(const char* unknown, Fn keyword) {
        for (;;) {
            const TokenKind k = Next();
            // END is tested before the handler sees the token, so no property can have that name.
            // Blocks nest because the handler runs an inner block up to its own END before this
            // loop reads on.
            if (k == TOKEN_IDENTIFIER && Is(Tok, "END")) return;
            if (k != TOKEN_IDENTIFIER || !keyword()) R->InputError("%s", unknown);
        }
    }

    void ReadBody(cParticleDesc& d) {
        Block("Unrecognized particle property", [&] {
            if (Is(Tok, "duration")) d.Duration = RandomFloat();
            else if (Is(Tok, "position")) VectorExpr(d.Position);
            else if (Is(Tok, "velocity")) VectorExpr(d.Velocity);
            else if (Is(Tok, "FLARE")) ReadFlare(d);
            else if (Is(Tok, "SEQUENCE")) ReadSequence(d);
            else if (Is(Tok, "STRIP")) ReadStrip(d);
            else if (Is(Tok, "SNAKE")) ReadSnake(d);
            else if (Is(Tok, "EMITTER")) ReadEmitter(d);
            else return false;
            return true;
        });
    }
    void ReadFlare(cParticleDesc& d) {
        auto& f = d.Flare;
        // Opening the block is enough for a flare: type 1 holds unless "type" replaces it. A strip
        // or snake stays at type 0, which cParticle::Init takes as absent, until its "type" is
        // given.
        f.Type = 1;
        Block("Unrecognized flare property", [&] {
            if (Is(Tok, "type")) f.Type = Type();
            else if (Is(Tok, "nocovertest")) f.Flags |= 1;
            else if (Is(Tok, "behind")) f.Flags |= 3;
            else if (Is(Tok, "size")) Scalar(f.Size);
            else if (Is(Tok, "pulse")) Scalar(f.Pulse);
            else if (Is(Tok, "reflectf")) f.ReflectF = Float();
            else return Colors(f.Colors);
            return true;
        });
    }
    void ReadSequence(cParticleDesc& d) {
        auto& s = d.Sequence;
        s.Present = true;
        Block("Unrecognized sequence property", [&] {
            if (Is(Tok, "type")) {
                s.Type = RandomFloat();
                // The draw is cut to a whole number when the particle is made, so the top is
                // widened to give the last kind its share: "[0, 3]" draws from 0 up to 3.99 and
                // yields 0, 1, 2 or 3 about equally. A plain number is unaffected, as Draw returns
                // Min for it.
                s.Type.Max += 0.99f;
            } else if (Is(Tok, "fps")) {
                s.Fps = RandomFloat();
            } else if (Is(Tok, "startframe")) {
                s.StartFrame = RandomFloat();
                s.StartFrame.Max += 0.99f;
            } else if (Is(Tok, "size")) {
                Scalar(s.Size);
            } else if (Is(Tok, "heightf")) {
                Scalar(s.HeightF);
            } else if (Is(Tok, "rotation")) {
                Scalar(s.Rotation);
            } else if (Is(Tok, "alpha")) {
                Scalar(s.Alpha);
            } else if (Is(Tok, "color")) {
                VectorExpr(s.Color);
            } else if (Is(Tok, "heatcolor")) {
                VectorExpr(s.Color);
                s.Heat = true;
            } else {
                return false;
            }
            return true;
        });
    }
    void ReadStrip(cParticleDesc& d) {
        auto& s = d.Strip;
        Block("Unrecognized strip property", [&] {
            if (Is(Tok, "type")) s.Type = Type();
            else if (Is(Tok, "endposition")) VectorExpr(s.EndPosition);
            else if (Is(Tok, "endvelocity")) VectorExpr(s.EndVelocity);
            else if (Is(Tok, "radius")) Scalar(s.Radius);
            else if (Is(Tok, "pulse")) Scalar(s.Pulse);
            else return Colors(s.Colors);
            return true;
        });
    }
    void ReadSnake(cParticleDesc& d) {
        auto& s = d.Snake;
        s.Type = 0;
        // The block starts from a period of 0.05, not from the 0.1 a definition is constructed
        // with.
        s.Period = 0.05f;
        Block("Unrecognized snake property", [&] {
            if (Is(Tok, "type")) s.Type = Type();
            else if (Is(Tok, "period")) s.Period = Float();
            else if (Is(Tok, "attack")) s.Attack = Float();
            else if (Is(Tok, "sustain")) s.Sustain = Float();
            else if (Is(Tok, "decay")) s.Decay = Float();
            else if (Is(Tok, "nodevelocity")) VectorExpr(s.NodeVelocity);
            else if (Is(Tok, "startradius")) Scalar(s.StartRadius);
            else if (Is(Tok, "endradius")) Scalar(s.EndRadius);
            else if (Is(Tok, "texturescale")) s.TextureScale = Float();
            else if (Is(Tok, "crosssectcircles")) s.CrossSectCircles = true;
            else return Colors(s.Colors);
            return true;
        });
    }
    void Axis(cEmitterDesc& e, EmitterShape shape) {
        e.Shape = shape;
        // Transposing a rotation inverts it, so this turns the emitter's local frame, whose axis
        // is Z in cEmitter::Emit, towards the written vector.
        e.Orientation = TransposeMatrix(LookAlongMatrix(Vector()));
    }
    void ReadEmitter(cParticleDesc& d) {
        d.Emitters.push_back(std::make_unique<cEmitterDesc>());
        cEmitterDesc& e = *d.Emitters.back();
        Block("Unrecognized emitter property", [&] {
            if (Is(Tok, "sphere")) {
                e.Shape = EMIT_SPHERE;
                e.Radius = RandomFloat();
            } else if (Is(Tok, "cone")) {
                Axis(e, EMIT_CONE);
                e.Angle = RandomFloat();
            } else if (Is(Tok, "cylinder")) {
                Axis(e, EMIT_CYLINDER);
                e.Radius = RandomFloat();
            } else if (Is(Tok, "maxcount")) {
                // The Has flags tell an absent value from a written 0. Without a maxcount an
                // emitter with a period has no limit of its own, and with neither a count nor a
                // period it emits nothing.
                e.HasMaxCount = true;
                e.MaxCount = RandomFloat();
            } else if (Is(Tok, "period")) {
                e.HasPeriod = true;
                e.Period = RandomFloat();
            } else if (Is(Tok, "distanceperiod")) {
                e.HasDistancePeriod = true;
                e.DistancePeriod = RandomFloat();
            } else if (Is(Tok, "velocity")) {
                e.Velocity = RandomFloat();
            } else if (Is(Tok, "EMIT")) {
                if (R->NextToken(Tok) == TOKEN_STRING) {
                    // Only definitions read before can be named; any other
                    // name would leave the emitter nothing to emit.
                    e.Emit = Reg.Find(Tok);
                    if (!e.Emit) R->InputError("Particle not defined");
                } else {
                    R->UnreadToken();
                    // Each inline particle reads its body within its
                    // emitter's: a hostile file's nesting would otherwise
                    // end only with the stack.
                    if (InlineDepth >= kMaxInlineNesting) R->InputError("Particles nested too deeply");
                    const NestingLevel level(InlineDepth);
                    e.InlineDesc = std::make_unique<cParticleDesc>();
                    ReadBody(*e.InlineDesc);
                    // Emit points at the definition in both forms, so the emitter code need not
                    // tell them apart. This one is owned by the emitter description, a named one
                    // by the registry.
                    e.Emit = e.InlineDesc.get();
                }
            } else {
                return false;
            }
            return true;
        });
    }

    // Far above what an effect's author writes (an emitter of an emitter
    // of a spark is three).
    static constexpr int kMaxInlineNesting = 64;

    CVReader* R;
    ParticleDescRegistry& Reg;
    int InlineDepth = 0;
    char Tok[TOKEN_BUFFER_SIZE] = {};
};

}  // namespace

float cRandomFloat::Draw() const {
    if (Exponent == 0) return Min;
    float v = Min + Shaped(Exponent) * (Max - Min);
    // The sign takes a second draw, made after the value; 16384 splits the 15-bit range of 0 to
    // 32767 in half.
    if (RandomSign && VisualRand15() >= 16384) v = -v;
    return v;
}

Vector3 cRandomVector::Draw() const {
    if (Exponent == 0) return Min;
    const float r = Shaped(Exponent);
    Vector3 v = VectorAdd(Min, VectorScale(VectorSub(Max, Min), r));
    if (RandomSign && VisualRand15() >= 16384) v = VectorScale(v, -1.0f);
    return v;
}

// White by default, since a sequence without a colour keyword would otherwise be multiplied down
// to black.
cParticleDesc::cParticleDesc() { Sequence.Color.Base.Value = cRandomVector::Constant(MakeVector(1, 1, 1)); }
cParticleDesc::~cParticleDesc() = default;

bool ReadParticleFile(CVReader* reader, ParticleDescRegistry& registry) {
    // The registry is what carries over from one file to the next, so a file can name definitions
    // from files read earlier. The reader remains the caller's to close.
    PrtReader p(reader, registry);
    return p.ReadFile();
}
