/*
 * Turns particle definitions into live particles, moves them step by step and feeds the results to
 * flares, sequences and trails. The system's Update steps the list of particles, a particle steps
 * its emitters, and an emitter appends new particles to the same list, where the running pass
 * reaches them. Particles, effectors and emitters come from pools, and owners find their items by
 * a first pointer and a count. Definitions belong to the system and are pointed at by the
 * particles, so the particles must be destroyed first.
 */
#include "engine/effects/particlesystem.h"

#include <cmath>
#include <cstring>
#include <new>

#include "basic/core/error.h"
#include "basic/core/namemap.h"
#include "basic/core/woxallocmanager.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/maths/angles.h"
#include "basic/maths/intrange.h"
#include "basic/render/dutils.h"
#include "engine/effects/dflares.h"
#include "platform/random.h"

// The current system, or null. Particle code reaches the lists and the live count through it, so
// it must still be set while particles are being destroyed.
cParticleSystem* cParticleSystem::Instance = nullptr;

namespace {

constexpr const char* kParticlesystemShownFile = "_engine/ParticleSystem";
// Shortest emission interval: a period or distance of 0 would emit for ever
// within one step.
constexpr float kMinInterval = 0.001f;

// A pooled list: the pool of one item kind, the items in use in allocation
// order, and their count. Items of one owner are allocated together, so
// they follow each other in the list; the owner keeps the first and the
// count.
template <class T>
struct PooledItems {
    WoxAllocPool* Pool = nullptr;
    T* Head = nullptr;
    T* Tail = nullptr;
    int32_t Count = 0;

    T* Alloc() {
        if (!Pool) Pool = WoxAllocManager::Instance()->GetPool(sizeof(T));
        auto* item = static_cast<T*>(Pool->Alloc());
        if (!item) return nullptr;
        // Callers build on the zeroed state: Next is null for the new tail, and fields they do not
        // fill in read as 0.
        std::memset(static_cast<void*>(item), 0, sizeof(T));
        item->Prev = Tail;
        (Tail ? Tail->Next : Head) = item;
        Tail = item;
        ++Count;
        return item;
    }
    // Frees n items from the first on, walking the list.
    void Free(T* first, int32_t n) {
        // Counts on the owner's items being neighbours. New items go to the tail and freeing
        // others closes the gap, so a run stays whole. A null first, as in a variable without
        // effectors, frees nothing.
        while (first && n-- > 0) {
            T* next = first->Next;
            (first->Prev ? first->Prev->Next : Head) = first->Next;
            (first->Next ? first->Next->Prev : Tail) = first->Prev;
            Pool->Free(first);  // checks the in-use mark
            --Count;
            first = next;
        }
    }
};

PooledItems<ScalarEffInst> gScalarInsts;
PooledItems<VectorEffInst> gVectorInsts;
PooledItems<cEmitter> gEmitters;
WoxAllocPool* gParticlePool = nullptr;
// Starts at 1 because 0 marks a destroyed particle. It is not reset, so a pool block used again
// gets a serial that children of its former particle do not hold.
uint64_t gNextSerial = 1;

// ---- variables by name ----

float ScalarOf(const cParticle* p, ParticleVarId v) {
    switch (v) {
        case PVAR_POSITION: return p->Position.Value.x;
        case PVAR_VELOCITY: return p->Velocity.Value.x;
        case PVAR_FLARE_SIZE: return p->FlareSize.Value;
        case PVAR_FLARE_COLOR: return p->FlareColor.Value.x;
        case PVAR_FLARE_COLORB: return p->FlareColorB.Value.x;
        case PVAR_SEQUENCE_SIZE: return p->SeqSize.Value;
        case PVAR_SEQUENCE_COLOR: return p->SeqColor.Value.x;
        default: return 0;
    }
}
// A scalar variable read as a vector gives the value on all three axes.
Vector3 VectorOf(const cParticle* p, ParticleVarId v) {
    switch (v) {
        case PVAR_POSITION: return p->Position.Value;
        case PVAR_VELOCITY: return p->Velocity.Value;
        case PVAR_FLARE_COLOR: return p->FlareColor.Value;
        case PVAR_FLARE_COLORB: return p->FlareColorB.Value;
        case PVAR_SEQUENCE_COLOR: return p->SeqColor.Value;
        default: {
            const float s = ScalarOf(p, v);
            return MakeVector(s, s, s);
        }
    }
}

const cParticle* Referenced(const cParticle* self, const cVarRef& ref) {
    // A "p." reference stays with the particle itself. The other kinds need the emitting particle,
    // so a definition that uses "e." fails the assertion in a particle created without an emitter.
    if (ref.Kind == VREF_SELF) return self;
    const cParticle* e = self->EmitterParticle();
    QASSERT_AT(e, "Particle->EmitterParticle()", kParticlesystemShownFile, 0);
    return e;
}

float BaseValue(const cParticle* self, const cScalarBase& b) {
    float v;
    switch (b.Ref.Kind) {
        case VREF_NONE: v = b.Value.Draw(); break;
        case VREF_E_GRAVITY: v = Referenced(self, b.Ref)->Gravity.x; break;
        case VREF_E_WIND: v = Referenced(self, b.Ref)->Wind.x; break;
        default: v = ScalarOf(Referenced(self, b.Ref), b.Ref.Var); break;
    }
    return v * b.Factor.Draw();
}
Vector3 BaseValue(const cParticle* self, const cVectorBase& b) {
    Vector3 v;
    switch (b.Ref.Kind) {
        case VREF_NONE: v = b.Value.Draw(); break;
        case VREF_E_GRAVITY: v = Referenced(self, b.Ref)->Gravity; break;
        case VREF_E_WIND: v = Referenced(self, b.Ref)->Wind; break;
        default: v = VectorOf(Referenced(self, b.Ref), b.Ref.Var); break;
    }
    const Vector3 f = b.Factor.Draw();
    return MakeVector(v.x * f.x, v.y * f.y, v.z * f.z);
}

template <class Var, class Expr, class Items>
void Instantiate(cParticle* p, Var& var, const Expr& e, Items& items) {
    // The base comes first, so an effector that refers to this variable finds its starting value.
    // Random values and references are resolved here once per particle and not followed later,
    // which gives two particles of one definition different but steady courses.
    var.Value = BaseValue(p, e.Base);
    var.First = nullptr;
    var.Count = 0;
    float lastEnd = 0;
    for (const auto& eff : e.Effectors) {
        auto* inst = items.Alloc();
        // When the pool gives nothing, the particle goes on with the effectors it has, and Count
        // covers just those.
        if (!inst) break;
        if (!var.First) var.First = inst;
        ++var.Count;
        inst->Kind = eff.Kind;
        if (eff.Dur) {
            // A "dur" effector begins where the one before it ended: after an end at 1, a drawn
            // length of 0.5 gives 1 to 1.5.
            inst->Start = lastEnd;
            inst->End = inst->Start + eff.Duration.Draw();
        } else {
            inst->Start = eff.Start;
            inst->End = eff.End;
        }
        lastEnd = inst->End;
        inst->A = BaseValue(p, eff.A);
        inst->B = BaseValue(p, eff.B);
        inst->Exponent = eff.Exponent;
        inst->FirstUse = 1;
    }
}
void Inst(cParticle* p, cParticleVar& v, const cParticleExpr& e) { Instantiate(p, v, e, gScalarInsts); }
void Inst(cParticle* p, cParticleVectorVar& v, const cParticleVectorExpr& e) { Instantiate(p, v, e, gVectorInsts); }

float Lerp(float a, float b, float f) { return a + f * (b - a); }
Vector3 Lerp(const Vector3& a, const Vector3& b, float f) {
    return MakeVector(Lerp(a.x, b.x, f), Lerp(a.y, b.y, f), Lerp(a.z, b.z, f));
}
float AddScaled(float v, float a, float dt) { return v + a * dt; }
Vector3 AddScaled(const Vector3& v, const Vector3& a, float dt) { return VectorAdd(v, VectorScale(a, dt)); }

template <class Var>
auto Evaluate(Var& var, float t, float dt) {
    // Effectors act in file order on the same Value, so a later one builds on or overrides an
    // earlier one at the same age. Both ends of an interval count as inside. When none applies,
    // Value keeps what the last step left, which is how a finished lerp holds its result.
    auto* inst = var.First;
    for (int32_t i = 0; i < var.Count && inst; ++i, inst = inst->Next) {
        if (t < inst->Start || t > inst->End) continue;
        switch (inst->Kind) {
            case EFF_CONS: var.Value = inst->A; break;
            case EFF_LERPTO:
                // Captured on first use and then kept, so the lerp starts from wherever the
                // variable stood. Taking it again in later steps would drag the start along.
                if (inst->FirstUse) inst->A = var.Value;
                [[fallthrough]];
            case EFF_LERP: {
                const float span = inst->End - inst->Start;
                // An interval of no length counts as complete, which avoids dividing by 0. From 2
                // to 6 over ages 1 to 3 with exponent 2, age 2 gives f = 0.5, then 0.25, and a
                // value of 3.
                float f = span > 0 ? (t - inst->Start) / span : 1.0f;
                if (inst->Exponent != 1.0f) f = std::pow(f, inst->Exponent);
                var.Value = Lerp(inst->A, inst->B, f);
                break;
            }
            case EFF_VEL: var.Value = AddScaled(var.Value, inst->A, dt); break;
            default: break;
        }
        inst->FirstUse = 0;
    }
    return var.Value;
}

void FreeVar(cParticleVar& v) {
    gScalarInsts.Free(v.First, v.Count);
    v.First = nullptr;
    v.Count = 0;
}
void FreeVar(cParticleVectorVar& v) {
    gVectorInsts.Free(v.First, v.Count);
    v.First = nullptr;
    v.Count = 0;
}

void SetColours(float out[4], float outB[4], cParticleVectorVar& c, cParticleVectorVar& cb, const cPartColors& d,
                const cParticle* p, float t, float dt) {
    ParticleColor(Evaluate(c, t, dt), p->Brightness, d.Heat, p->TintA, out);
    if (d.HasColorB) ParticleColor(Evaluate(cb, t, dt), p->Brightness, d.HeatB, p->TintB, outB);
}

}  // namespace

void ParticleColor(const Vector3& v, float brightness, bool heat, const float tint[4], float out[4]) {
    if (heat) {
        // In heat mode the vector is no colour: x is looked up as the heat, and y scales the
        // resulting red, green and blue while alpha passes unscaled.
        const DColor c = HeatToColor(v.x);
        out[0] = c.r * v.y, out[1] = c.g * v.y, out[2] = c.b * v.y, out[3] = c.a;
    } else {
        out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = 1.0f;
    }
    const float s = tint[3];
    if (s != 0) {
        // L is the weighted brightness of the colour, and s blends from the colour towards the
        // tint times L. Pure red with a pure green tint at strength 0.5 has L = 0.2125 and ends
        // near (0.5, 0.106, 0). Alpha moves towards 1 by the same share.
        const float L = 0.2125f * out[0] + 0.7154f * out[1] + 0.0721f * out[2];
        for (int i = 0; i < 3; ++i) out[i] += (tint[i] * L - out[i]) * s;
        out[3] += (1.0f - out[3]) * s;
    }
    for (int i = 0; i < 3; ++i) out[i] *= brightness;
}

// ---- particles ----

cParticle* cParticle::Create(DFlareSet* set, const cParticleDesc* desc, cEmitter* owner) {
    if (!cParticleSystem::Instance || !desc) return nullptr;
    if (!gParticlePool) gParticlePool = WoxAllocManager::Instance()->GetPool(sizeof(cParticle));
    auto* p = static_cast<cParticle*>(gParticlePool->Alloc());
    if (!p) return nullptr;
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    p->Init(set, desc, owner);
    return p;
}

cParticle* cParticle::EmitterParticle() const {
    // The parent's block may have been freed and used again, so the pointer counts only while its
    // serial is the one noted at birth.
    if (!Parent || Parent->Serial != ParentSerial) return nullptr;
    return Parent;
}

void cParticle::Init(DFlareSet* set, const cParticleDesc* d, cEmitter* owner) {
    cParticleSystem* sys = cParticleSystem::Instance;
    Serial = gNextSerial++;
    // Appending at the tail keeps a child behind the particle that emitted it. Update relies on
    // this order when a living child keeps its parent from being removed.
    Prev = sys->Tail;
    (sys->Tail ? sys->Tail->Next : sys->Head) = this;
    sys->Tail = this;
    Listed = 1;
    ++sys->LiveCount;
    FlareSet = set;
    OwnerEmitter = owner;
    if (owner) {
        Parent = owner->Particle;
        ParentSerial = Parent->Serial;
    }
    Desc = d;
    RefCount = 1;
    Duration = d->Duration.Draw();
    Scale = Brightness = TimeScale = 1.0f;
    // Variables not yet set up read as 0 ("p." references to later ones).
    Inst(this, Position, d->Position);
    Inst(this, Velocity, d->Velocity);
    if (d->Flare.Type != 0) {
        Inst(this, FlareSize, d->Flare.Size);
        Inst(this, FlarePulse, d->Flare.Pulse);
        Inst(this, FlareColor, d->Flare.Colors.Color);
        if (d->Flare.Colors.HasColorB) Inst(this, FlareColorB, d->Flare.Colors.ColorB);
        Flare = set ? DFlare::Create(set) : nullptr;
        if (Flare) {
            // Types count from 1 in the file and from 0 in the flare: 1 becomes 0 and 14 becomes
            // 13. A type outside this range leaves the flare as Create made it.
            if (d->Flare.Type >= 1 && d->Flare.Type <= 14) Flare->SetType(d->Flare.Colors.HasColorB, d->Flare.Type - 1);
            Flare->Flags |= d->Flare.Flags;
        }
    }
    if (d->Sequence.Present) {
        Inst(this, SeqSize, d->Sequence.Size);
        Inst(this, SeqHeightF, d->Sequence.HeightF);
        Inst(this, SeqRotation, d->Sequence.Rotation);
        Inst(this, SeqColor, d->Sequence.Color);
        Inst(this, SeqAlpha, d->Sequence.Alpha);
        // A range may draw beyond any kind (or an infinity): held to the
        // int field, where an unknown kind creates nothing.
        Sequence =
            set ? DAniEfx::Create(set, TruncToRange(d->Sequence.Type.Draw(), INT32_MIN, INT32_MAX)) : nullptr;
        if (Sequence) {
            Sequence->FrameRate = d->Sequence.Fps.Draw();
            const float rate = Sequence->FrameRate > 0 ? Sequence->FrameRate : 25.0f;
            const int n = Sequence->NumFrames;
            // Modes 2 and 3 last 2n - 1 frames instead of n: 8 frames at 25 per second take 15 /
            // 25 = 0.6 seconds, against 0.32 in other modes.
            Sequence->Duration = float((Sequence->Mode == 2 || Sequence->Mode == 3) ? 2 * n - 1 : n) / rate;
            // The start frame in seconds, to which Update adds the age: frame 5 at 25 per second
            // starts 0.2 seconds in.
            SequenceStart = d->Sequence.StartFrame.Draw() / rate;
        }
    }
    if (d->Strip.Type != 0) {
        Inst(this, StripEndPosition, d->Strip.EndPosition);
        Inst(this, StripEndVelocity, d->Strip.EndVelocity);
        Inst(this, StripRadius, d->Strip.Radius);
        Inst(this, StripPulse, d->Strip.Pulse);
        Inst(this, StripColor, d->Strip.Colors.Color);
        if (d->Strip.Colors.HasColorB) Inst(this, StripColorB, d->Strip.Colors.ColorB);
        Strip = set ? DTrail::Create(set) : nullptr;
        if (Strip) Strip->Texture = d->Strip.Type;
    }
    if (d->Snake.Type != 0) {
        Inst(this, SnakeNodeVelocity, d->Snake.NodeVelocity);
        Inst(this, SnakeStartRadius, d->Snake.StartRadius);
        Inst(this, SnakeEndRadius, d->Snake.EndRadius);
        Inst(this, SnakeColor, d->Snake.Colors.Color);
        if (d->Snake.Colors.HasColorB) Inst(this, SnakeColorB, d->Snake.Colors.ColorB);
        Snake = set ? DTrail::Create(set) : nullptr;
        if (Snake) {
            Snake->Texture = d->Snake.Type;
            Snake->SetNodeTiming(d->Snake.Period, d->Snake.Attack, d->Snake.Sustain, d->Snake.Decay);
            Snake->TexScale = d->Snake.TextureScale;
            Snake->CrossSection = d->Snake.CrossSectCircles;
        }
    }
    if (!d->Emitters.empty()) {
        // The frame, gravity and wind are handed down here only to particles with emitters of
        // their own. One without a living emitting particle starts from the identity frame.
        const cParticle* ep = EmitterParticle();
        if (ep) {
            Frame = ep->Frame;
            Gravity = ep->Gravity;
            Wind = ep->Wind;
        } else {
            Frame = IdentityMatrix();
        }
        for (const auto& ed : d->Emitters) {
            cEmitter* e = gEmitters.Alloc();
            if (!e) break;
            if (!FirstEmitter) FirstEmitter = e;
            ++EmitterCount;
            e->Particle = this;
            e->Desc = ed.get();
            if (ed->HasMaxCount) e->Remaining = TruncToRange(ed->MaxCount.Draw(), INT32_MIN, INT32_MAX);
            // The first interval is waited out as well: a particle with a period of 0.5 first
            // emits at age 0.5, not at birth.
            if (ed->HasPeriod) e->TimeToNext = ed->Period.Draw() * TimeScale;
            if (ed->HasDistancePeriod) e->DistanceToNext = ed->DistancePeriod.Draw() * TimeScale * Scale;
        }
    }
    Age = 0;
    Dead = 0;
    FirstStep = 1;
}

void cParticle::ReleaseParts() {
    if (Flare) Flare->Release(), Flare = nullptr;
    if (Sequence) Sequence->Release(), Sequence = nullptr;
    if (Strip) Strip->Release(), Strip = nullptr;
    if (Snake) {
        // The snake fades out and its flare set releases it.
        Snake->Ending = 1;
        Snake = nullptr;
    }
}

void cParticle::Destroy() {
    cParticleSystem* sys = cParticleSystem::Instance;
    if (sys) --sys->LiveCount;
    gEmitters.Free(FirstEmitter, EmitterCount);
    FirstEmitter = nullptr;
    EmitterCount = 0;
    ReleaseParts();
    for (cParticleVar* v : {&FlareSize, &FlarePulse, &SeqSize, &SeqHeightF, &SeqRotation, &SeqAlpha, &StripRadius,
                            &StripPulse, &SnakeStartRadius, &SnakeEndRadius})
        FreeVar(*v);
    for (cParticleVectorVar* v : {&Position, &Velocity, &FlareColor, &FlareColorB, &SeqColor, &StripEndPosition,
                                  &StripEndVelocity, &StripColor, &StripColorB, &SnakeNodeVelocity, &SnakeColor,
                                  &SnakeColorB})
        FreeVar(*v);
    // Listed says which list holds the particle: 1 the live list, 2 the held list, which has no
    // tail pointer, and 0 neither. The system's Update unlinks a dead particle itself and sets 0
    // before calling, so nothing is unlinked twice.
    if (Listed == 1 && sys) {
        (Prev ? Prev->Next : sys->Head) = Next;
        (Next ? Next->Prev : sys->Tail) = Prev;
    } else if (Listed == 2 && sys) {
        (Prev ? Prev->Next : sys->HeldHead) = Next;
        if (Next) Next->Prev = Prev;
    }
    Listed = 0;
    Serial = 0;  // children see their emitting particle gone
    gParticlePool->Free(this);
}

void cParticle::Update(float dt) {
    if (dt <= 0) return;
    Age += dt;
    Dead = Duration <= Age;
    if (Dead) return;
    // Clears the death mark the parent set earlier in the same pass, so a parent is not removed
    // while a child of it lives. With a parent duration of 1 and a child lasting 3 seconds, the
    // parent stays listed, but past its duration it returns above and no longer moves or emits.
    if (cParticle* ep = EmitterParticle()) ep->Dead = 0;
    const float t = Age;
    // Velocity goes first so that the move uses this step's value. The position's own effectors
    // come after the move and can override it.
    Evaluate(Velocity, t, dt);
    Position.Value = VectorAdd(Position.Value, VectorScale(Velocity.Value, dt));
    Evaluate(Position, t, dt);
    const bool alternate = cParticleSystem::Instance && cParticleSystem::Instance->Alternate;
    const cParticleDesc* d = Desc;
    if (Flare) {
        Flare->Position = Position.Value;
        Flare->Size = Evaluate(FlareSize, t, dt) * Scale;
        const float pulse = Evaluate(FlarePulse, t, dt);
        // The pulse applies in every second step of the system: a size of 4 with a pulse of 0.5
        // goes 4, 2, 4, 2, whatever the length of the steps.
        if (alternate) Flare->Size *= pulse;
        SetColours(Flare->ColorA, Flare->ColorB, FlareColor, FlareColorB, d->Flare.Colors, this, t, dt);
    }
    if (Sequence) {
        Sequence->Position = Position.Value;
        Sequence->Time = SequenceStart + Age;
        Sequence->Size = Evaluate(SeqSize, t, dt) * Scale;
        Sequence->Aspect = Evaluate(SeqHeightF, t, dt);
        Sequence->Rotation = Evaluate(SeqRotation, t, dt);
        ParticleColor(Evaluate(SeqColor, t, dt), Brightness, d->Sequence.Heat, TintB, Sequence->Color);
        // Replaces the alpha that ParticleColor has just written, so it has to come second.
        Sequence->Color[3] = Evaluate(SeqAlpha, t, dt) * Brightness;
    }
    if (Strip) {
        StripEndPosition.Value = AddScaled(StripEndPosition.Value, Evaluate(StripEndVelocity, t, dt), dt);
        Evaluate(StripEndPosition, t, dt);
        Strip->Start = Position.Value;
        Strip->End = StripEndPosition.Value;
        Strip->Radius = Evaluate(StripRadius, t, dt) * Scale;
        const float pulse = Evaluate(StripPulse, t, dt);
        if (alternate) Strip->Radius *= pulse;
        SetColours(Strip->ColorA, Strip->ColorB, StripColor, StripColorB, d->Strip.Colors, this, t, dt);
    }
    if (Snake) {
        Snake->Start = Position.Value;
        Snake->NodeVelocity = Evaluate(SnakeNodeVelocity, t, dt);
        Snake->Radius = Evaluate(SnakeStartRadius, t, dt) * Scale;
        Snake->EndRadius = Evaluate(SnakeEndRadius, t, dt) * Scale;
        SetColours(Snake->ColorA, Snake->ColorB, SnakeColor, SnakeColorB, d->Snake.Colors, this, t, dt);
    }
    if (EmitterCount) {
        // The first step has no earlier position. Taking the current one makes the path empty; the
        // zeros left by creation would spread emissions all the way from the origin.
        if (FirstStep) PreviousPosition = Position.Value;
        cEmitter* e = FirstEmitter;
        for (int32_t i = 0; i < EmitterCount && e; ++i, e = e->Next) e->Update(dt);
        PreviousPosition = Position.Value;
    }
    FirstStep = 0;
}

// ---- emitters ----

void cEmitter::Update(float dt) {
    const cEmitterDesc* ed = Desc;
    cParticle* P = Particle;
    const bool limited = ed->HasMaxCount;
    // Live particles only grow during a step, so once the system is full
    // nothing more is created until the next one. The loops below stop
    // there: a count of 2^31, or a path of 1e30 walked in steps of 0.001
    // (where the float sum stops moving), would otherwise never end.
    const cParticleSystem* sys = cParticleSystem::Instance;
    auto full = [sys, ed] { return !sys || sys->LiveCount >= kMaxLiveParticles || !ed->Emit; };
    // A count without any period is emitted at once, at the particle's position and with age 0.
    // Remaining ends at 0, so later steps add nothing.
    if (limited && !ed->HasPeriod && !ed->HasDistancePeriod) {
        while (Remaining > 0) {
            if (full()) {
                Remaining = 0;  // what emitting the rest one by one would leave
                break;
            }
            Emit(P->Position.Value, 0);
        }
    }
    const Vector3 prev = P->PreviousPosition, pos = P->Position.Value;
    if (ed->HasPeriod) {
        // Emissions are placed along the step's path at their own times, and their age is what
        // remains of the step. With dt 0.05 and a period of 0.02 they fall at 0.02 and 0.04, with
        // ages 0.03 and 0.01, and a wait of 0.01 is carried into the next step.
        const Vector3 rate = VectorScale(VectorSub(pos, prev), 1.0f / dt);
        Vector3 point = prev;
        float t = TimeToNext;
        while (t <= dt && (!limited || Remaining > 0)) {
            if (full()) {
                // Chosen so that the subtraction after the loop leaves TimeToNext as it was, and
                // emission resumes with the same wait once there is room.
                t = dt + TimeToNext;  // the rest of this step's path is skipped
                break;
            }
            point = VectorAdd(point, VectorScale(rate, TimeToNext));
            Emit(point, dt - t);
            TimeToNext = std::fmax(ed->Period.Draw() * P->TimeScale, kMinInterval);
            t += TimeToNext;
        }
        TimeToNext = t - dt;
    }
    if (ed->HasDistancePeriod) {
        const Vector3 path = VectorSub(pos, prev);
        const float d = VectorLength(path);
        if (d > 0) {
            const Vector3 u = VectorScale(path, 1.0f / d);
            Vector3 point = prev;
            float s = DistanceToNext;
            while (s <= d && (!limited || Remaining > 0)) {
                if (full()) {
                    s = d + DistanceToNext;
                    break;
                }
                point = VectorAdd(point, VectorScale(u, DistanceToNext));
                // The age is the share of the step still to go: on a path of 10 with an interval
                // of 4 and dt 0.1, the points at 4 and 8 get ages 0.06 and 0.02, and a distance of
                // 2 is carried over.
                Emit(point, (d - s) / d * dt);
                DistanceToNext = std::fmax(ed->DistancePeriod.Draw() * P->TimeScale * P->Scale, kMinInterval);
                s += DistanceToNext;
            }
            DistanceToNext = s - d;
        }
    }
}

void cEmitter::Emit(const Vector3& point, float age) {
    const cEmitterDesc* ed = Desc;
    cParticle* P = Particle;
    // Counted before the checks, so an emission that is refused uses up its place too.
    if (ed->HasMaxCount) --Remaining;
    cParticleSystem* sys = cParticleSystem::Instance;
    if (!sys || sys->LiveCount >= kMaxLiveParticles || !ed->Emit) return;
    Vector3 dir, offset;
    switch (ed->Shape) {
        case EMIT_CONE: {
            // The angle is the full opening in degrees and h half of it in radians, so 60 gives
            // about 0.524. Both angles are drawn from -h up to h around local Z, and the resulting
            // vector has length 1 whatever they are.
            const float h = ed->Angle.Draw() * kPi / 180.0f * 0.5f;
            const float a1 = -h + 2 * h * VisualRand15Fraction(), a2 = -h + 2 * h * VisualRand15Fraction();
            Vector3 local = MakeVector(std::sin(a2) * std::cos(a1), std::sin(a1), std::cos(a2) * std::cos(a1));
            dir = TransformCoord(TransformCoord(local, ed->Orientation), P->Frame);
            break;
        }
        case EMIT_CYLINDER: {
            dir = TransformCoord(TransformCoord(MakeVector(0, 0, 1), ed->Orientation), P->Frame);
            // Starting points lie on a circle around the axis: a constant radius gives a ring, a
            // range from 0 fills the disc. The direction stays parallel to the axis.
            const float a = -kPi + 2 * kPi * VisualRand15Fraction();
            const float r = ed->Radius.Draw() * P->Scale;
            offset = TransformCoord(TransformCoord(MakeVector(r * std::cos(a), r * std::sin(a), 0), ed->Orientation),
                                    P->Frame);
            break;
        }
        default:
            // One random vector serves as both direction and offset, so particles start on the
            // sphere and move along its radius.
            dir = VisualRandomUnitVector();
            offset = VectorScale(dir, ed->Radius.Draw() * P->Scale);
            break;
    }
    const float speed = ed->Velocity.Draw() * P->Scale;
    cParticle* c = cParticle::Create(P->FlareSet, ed->Emit, this);
    if (!c) return;
    c->Scale = P->Scale;
    c->Brightness = P->Brightness;
    std::memcpy(c->TintA, P->TintA, sizeof c->TintA);
    std::memcpy(c->TintB, P->TintB, sizeof c->TintB);
    c->TimeScale = P->TimeScale;
    // These replace the position and velocity values Init drew from the definition, while the
    // effectors of both remain.
    c->Position.Value = VectorAdd(point, offset);
    c->Velocity.Value = VectorScale(dir, speed);
    c->Age = age;
}

// ---- the system ----

struct cParticleSystem::Impl {
    NameMapOf<cParticleDesc*> Map;
};

cParticleSystem::cParticleSystem() : M(new Impl) {}

cParticleSystem::~cParticleSystem() {
    // Particles point at the definitions, so they go before the map's contents, and while Instance
    // still gives access to the lists. After Destroy, Instance is already null and this part is
    // skipped.
    if (Instance == this) {
        DestroyAllParticles();
        Instance = nullptr;
    }
    for (auto it = M->Map.begin(); it != M->Map.end(); ++it) delete it->second;
    delete M;
}

cParticleSystem* cParticleSystem::CreateEmpty() {
    Destroy();
    Instance = new cParticleSystem();
    return Instance;
}

cParticleSystem* cParticleSystem::Create() {
    CreateEmpty();
    Instance->LoadFolder("universe\\engine\\particles\\");
    // The order matters: definitions in this folder can emit those of the first one, but not the
    // other way round.
    Instance->LoadFolder("universe\\engine\\mod_particles\\");
    Instance->Alternate = false;
    return Instance;
}

void cParticleSystem::Destroy() {
    if (!Instance) return;
    cParticleSystem* s = Instance;
    s->DestroyAllParticles();
    Instance = nullptr;
    delete s;
}

void cParticleSystem::LoadFolder(const char* folder) {
    if (!VDisk) return;
    CVFindData* f = VDisk->FindFirst(folder, ".prt");
    if (!f) return;
    do {
        // In a do loop, continue jumps to the condition, so FindNext still moves past the folder.
        if (f->Folder) continue;
        CVReader* r = VDisk->Open(f->Path);
        QASSERT_AT(r, "0", kParticlesystemShownFile, 0);
        const bool ok = ReadParticleFile(r, *this);
        r->Close();
        delete r;
        // A name defined twice, also across the two folders.
        QASSERT_AT(ok, "false", "_basic/WoxAssocMap", 0);
    } while (VDisk->FindNext(f));
    VDisk->FindClose(f);
}

cParticleDesc* cParticleSystem::Find(const char* name) {
    auto it = M->Map.Find(name ? name : "");
    return it == M->Map.end() ? nullptr : it->second;
}

bool cParticleSystem::Insert(std::unique_ptr<cParticleDesc> desc) {
    const std::string name = desc->Name;
    if (!M->Map.Insert(name.c_str(), desc.get()).second) return false;
    // Ownership passes to the map only once the insertion has worked; a refused definition is
    // deleted along with desc.
    desc.release();
    return true;
}

void cParticleSystem::Update(float dt) {
    if (dt > 0) Alternate = !Alternate;
    // Particles emitted during the pass are appended and stepped in it too.
    for (cParticle* p = Head; p; p = p->Next) p->Update(dt);
    // Removal waits until the whole list has been stepped, since a child further down can still
    // clear its parent's mark.
    for (cParticle* p = Head; p;) {
        cParticle* next = p->Next;
        if (p->Dead) {
            (p->Prev ? p->Prev->Next : Head) = p->Next;
            (p->Next ? p->Next->Prev : Tail) = p->Prev;
            p->Prev = p->Next = nullptr;
            p->Listed = 0;
            if (--p->RefCount < 1) {
                p->Destroy();
            } else {
                // Someone else still refers to the particle, so it moves to the held list. It is
                // no longer stepped there but counts as live until it is destroyed.
                p->Next = HeldHead;
                if (HeldHead) HeldHead->Prev = p;
                HeldHead = p;
                p->Listed = 2;
            }
        }
        p = next;
    }
}

void cParticleSystem::DestroyAllParticles(DFlareSet* onlyOf) {
    // `next` may be destroyed only by this loop, never by Destroy.
    auto sweep = [onlyOf](cParticle* p) {
        while (p) {
            cParticle* next = p->Next;
            if (!onlyOf || p->FlareSet == onlyOf) {
                // Holder is the address of a pointer kept elsewhere, cleared here so that it does
                // not outlast the particle.
                if (p->Holder) *p->Holder = nullptr;
                p->Destroy();
            }
            p = next;
        }
    };
    sweep(HeldHead);
    sweep(Head);
    if (!onlyOf) LiveCount = 0;
}

cParticleDesc* GetParticleDesc(const char* name) {
    return cParticleSystem::Instance ? cParticleSystem::Instance->Find(name) : nullptr;
}
