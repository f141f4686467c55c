/*
 * Plays effects built from an EffectDef. Creation takes an SEfx from the scene's pool, Init ties
 * it to a scene and a flare set, and Prepare builds the parts its copied definition asks for.
 * Update then moves the effect, drives those parts by their time envelopes and calls Stop once no
 * part has anything left to do. Render draws just the ring and the sparks, and settles whether
 * those two are over, which Update reads. Multiply parts and linked definitions become child
 * effects that copy their state from the parent. SCombust emits short-lived effects as puffs and
 * keeps them in its own list, while SCloud holds a fixed ball of sprites.
 */
#include "engine/effects/sefx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/particlesystem.h"
#include "platform/random.h"

namespace {

constexpr const char* kSefxShownFile = "_engine/sefx";
// Position and packed colour, the layout of EfxSparkVertex; the two must change together, because
// RenderSparks passes that struct's size as the stride.
constexpr uint32_t kSparkFvf = GFXFVF_XYZ | GFXFVF_DIFFUSE;

// A failed creation: the assertion "false" of the effect entities.
bool EfxFail(unsigned line) {
    ReportAssertion("false", kSefxShownFile, line);
    return false;
}

// Effects are only shown: their random looks come from the visual sequence.
float R() { return VisualRand15Fraction(); }
// Uniform in [-s, s).
float Symmetric(float s) { return (2.0f * R() - 1.0f) * s; }
// Uniform integer in [a, b] (just a when b is not above it).
int32_t RandomIntBetween(int32_t a, int32_t b) { return b > a ? a + VisualRand15() % (b - a + 1) : a; }

// The part colour: heat ramp of x * heat, or the colour's RGB times x.
void PartColour(const float colour[4], float x, float heat, bool planck, float out[4]) {
    const DColor c = HeatOrScaledColor(DColor{colour[0], colour[1], colour[2], colour[3]}, x, heat, planck);
    out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

// Colour of a flare, strip or snake: part colour, tint, brightness.
void ShadeColour(const float colour[4], float m, float heat, bool planck, const float tint[4], float brightness,
                 float out[4]) {
    // Brightness scales red, green and blue alone; alpha keeps the value the tint gave it.
    PartColour(colour, m, heat, planck, out);
    ApplyTint(out, tint);
    for (int i = 0; i < 3; ++i) out[i] *= brightness;
}

// Alpha is not looked at, so a black second colour without heat counts as absent. Prepare picks
// the flare's one or two colour look with this same test, so the look and the colours written in
// ShadePart agree.
bool HasColourB(const float colourB[4], float heatB) {
    return colourB[0] > 0 || colourB[1] > 0 || colourB[2] > 0 || heatB > 0;
}

// Both colours of a flare, strip or snake part at envelope value m (the
// second only when the part has one).
template <class Part>
void ShadePart(const Part& d, float m, const float tintA[4], const float tintB[4], float brightness, float outA[4],
               float outB[4]) {
    // When the part has no second colour, outB is left untouched.
    ShadeColour(d.Color, m, d.Heat, d.Planck, tintA, brightness, outA);
    if (HasColourB(d.ColorB, d.HeatB)) ShadeColour(d.ColorB, m, d.HeatB, d.Planck, tintB, brightness, outB);
}

// Returns every field an entity's Init sets to the state of a new entity,
// keeping the child-list header.
void ResetEntityFields(SEntity& e) {
    // Run this after Unlink: it wipes the parent, sibling and scene links, and an entity still in
    // those lists would stay reachable from its neighbours while it sits in the pool.
    e.DS = nullptr;
    e.Scene = nullptr;
    e.PrevInScene = e.NextInScene = e.Parent = e.PrevSibling = e.NextSibling = nullptr;
    e.Type = 0;
    e.ID = 0;
    e.Intersector = nullptr;
    e.RefCount = 0;
    e.Visible = e.InheritSize = e.InheritOpacity = e.CentredOnCamera = e.Attached = 0;
    e.Local = Matrix4{};
    e.Scaled = e.Dirty = e.PostUpdateHook = 0;
    e.World = Matrix4{};
    e.WorldChanged = e.ScaledInWorld = 0;
    e.WorldPos = Vector3{};
    e.SizeScale = e.ApparentSize = e.Distance = 0;
    e.Renderable = e.DrawAsPoint = 0;
    std::memset(e.Colour, 0, sizeof e.Colour);
    e.Opacity = 0;
    e.InEnvMap = e.CastsShadowVolume = e.Updated = e.LastAttached = 0;
    e.LastLocal = Matrix4{};
}

// Drops the effect's reference to its particle.
void DropParticle(cParticle*& p) {
    // The pointer is cleared and the holder unregistered before the count drops, so destroying the
    // particle has no way back into the effect.
    if (!p) return;
    cParticle* q = p;
    p = nullptr;
    q->SetHolder(nullptr);
    // A live particle is destroyed by the system's step once it dies.
    if (--q->RefCount < 1 && q->Listed != 1) q->Destroy();
}

// A random unit vector perpendicular to d (d away from zero), the cross
// product with a random vector redrawn while it is nearly zero.
Vector3 RandomPerpendicularOf(const Vector3& d) {
    // The loop ends once one component of the cross product reaches 0.0001, which a zero d can
    // never give. Both callers therefore test NearZero(Direction) first and use a fixed axis
    // instead.
    for (;;) {
        const Vector3 c = VectorCross(d, MakeVector(Symmetric(1), Symmetric(1), Symmetric(1)));
        if (std::fabs(c.x) >= 0.0001f || std::fabs(c.y) >= 0.0001f || std::fabs(c.z) >= 0.0001f)
            return NormalizedVector(c);
    }
}

bool NearZero(const Vector3& v) {
    return std::fabs(v.x) < 0.0001f && std::fabs(v.y) < 0.0001f && std::fabs(v.z) < 0.0001f;
}

}  // namespace

// ============================================================================
// Envelope and tint
// ============================================================================

EnvelopeState EfxEnvelope(float age, float delay, float attack, float sustain, float decay, float* f) {
    *f = 0;
    // Example with delay 1, attack 2, sustain 3, decay 4: age 0.5 is Waiting, age 2 gives 0.5, age
    // 5 gives 1, age 8 gives 1 - 2/4 = 0.5, and from age 10 on it is Done. The level stays 0 for
    // Waiting and Done, so callers may use it without looking at the state.
    if (age < delay) return EnvelopeState::Waiting;
    const float t = age - delay;
    // An attack of 0 skips this branch, since t is at least 0 here, and so never divides by zero.
    if (t < attack) {
        *f = t / attack;
        return EnvelopeState::Active;
    }
    // A negative decay, the default of the parts, holds full level for ever; such an effect ends
    // only when it is stopped or released from outside.
    if (decay < 0 || t - attack < sustain) {
        *f = 1;
        return EnvelopeState::Active;
    }
    const float d = t - attack - sustain;
    // With a decay of 0 this test fails at once and the part is Done as soon as its sustain is
    // over, again without a division by zero.
    if (d < decay) {
        *f = 1 - d / decay;
        return EnvelopeState::Active;
    }
    return EnvelopeState::Done;
}

// Blends the colour towards the tint at the colour's own luminance, with tint[3] as the strength.
// Pure red under a green tint of strength 0.5 has L = 0.2125 and becomes (0.5, 0.106, 0). Alpha
// moves towards 1 by the same share.
void ApplyTint(float c[4], const float tint[4]) {
    // Strength 0 is the off switch: Update clears the fourth value of both tints when the
    // definition forbids tinting.
    const float s = tint[3];
    if (s == 0) return;
    const float L = 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
    for (int i = 0; i < 3; ++i) c[i] += (tint[i] * L - c[i]) * s;
    c[3] += (1 - c[3]) * s;
}

// ============================================================================
// SEfx: creation and pool
// ============================================================================

SEfx* SEfx::TakeFromPool(SScene* scene) {
    // The free list is linked through PoolNext. A pooled effect needs no cleaning here because
    // Recycle has already reset it, default definition included, so it matches the new one made
    // below. Any new field has to be reset in Recycle as well.
    if (scene && scene->EfxFree.First) {
        auto* e = static_cast<SEfx*>(scene->EfxFree.First);
        scene->EfxFree.First = e->PoolNext;
        --scene->EfxFree.Count;
        e->PoolNext = nullptr;
        return e;
    }
    auto* e = new SEfx();
    e->Desc.ApplyDefaults();
    return e;
}

SEfx* SEfx::Create(SScene* scene, int id, float intensity, const Vector3* position) {
    // Ids outside 1..399 give null without an assertion. The definition is copied into the effect,
    // so changing Desc later leaves the table as it was.
    if (!scene || !scene->EfxBase || id < 1 || id >= kEffectIds) return nullptr;
    return CreateFromDesc(scene, scene->EfxBase->Effects[id], intensity, position, scene->FlareSet);
}

SEfx* SEfx::CreateFromDesc(SScene* scene, const EffectDef& desc, float intensity, const Vector3* position,
                           DFlareSet* set) {
    // Init comes first because Prepare needs the scene and the flare set, and the definition must
    // be in place before Prepare reads it.
    SEfx* e = TakeFromPool(scene);
    if (!e->Init(scene, set)) {
        delete e;
        return nullptr;
    }
    e->Desc = desc;
    e->Magnitude = intensity;
    // Deleting a half-built effect is enough: its destructor runs FreeParts, which gives back
    // whatever parts were made before the failure.
    if (!e->Prepare()) {
        delete e;
        return nullptr;
    }
    // The parts follow this point from Update on, which places them anew on each call.
    if (position) e->SetPosition(*position);
    return e;
}

bool SEfx::Init(SScene* scene, DFlareSet* set) {
    if (!scene || !SEntity::Init(scene, nullptr, ENT_EFX)) return EfxFail(__LINE__);
    // The effect's own reference. Stop or Update drops it when the effect has ended, so whoever
    // wants to keep the pointer longer must add one.
    ++RefCount;
    FlareSet = set ? set : scene->FlareSet;
    if (!FlareSet) return EfxFail(__LINE__);
    Opacity = 0.5f;
    // These are all multipliers. Recycle leaves them at 0, so a reused effect would be invisible
    // and silent without being set to 1 here.
    Magnitude = Strength = Brightness = SoundPitch = RelIntensity = StripTo = SnakeFactor = 1.0f;
    Local = IdentityMatrix();
    World = Local;
    return true;
}

void SEfx::SetPosition(const Vector3& p) {
    // Local receives the world point even for an effect with a parent, because Update has already
    // worked the parent's position into it.
    Local.m[3][0] = p.x, Local.m[3][1] = p.y, Local.m[3][2] = p.z;
    World = Local;
    WorldPos = p;
}

bool SEfx::LoadParticle() {
    // Letting go of the old particle first makes it possible to call this again after the
    // definition's particle name has changed.
    DropParticle(Particle);
    // Particles switched off or no particle named is success with Particle left null, not a
    // failure.
    if (!(EfxOptionFlags(DS) & EFXOPT_PARTICLES) || !Desc.Particle.Name[0]) return true;
    Desc.Particle.Desc = GetParticleDesc(Desc.Particle.Name);
    QASSERT_AT(Desc.Particle.Desc, "Desc.Particle.Desc", kSefxShownFile, __LINE__);
    if (!Desc.Particle.Desc) return false;
    Particle = cParticle::Create(FlareSet, Desc.Particle.Desc);
    QASSERT_AT(Particle, "Particle", kSefxShownFile, __LINE__);
    if (!Particle) return false;
    // The reference and the holder address belong together and are both undone by DropParticle.
    // The holder lets the particle system null this effect's pointer when it destroys the particle
    // itself.
    ++Particle->RefCount;
    Particle->SetHolder(&Particle);
    Particle->Scale = Desc.Particle.Scale;
    Particle->Position.Value = Position();
    return true;
}

bool SEfx::SpawnMultiply(const EfxMultiply& m, const EffectDef& part) {
    // Count children are made in addition to the part this effect shows itself. Each is offset
    // within a cube of half side Spread, and Update keeps adding that offset to the parent's
    // position.
    for (int i = 0; i < m.Count; ++i) {
        SEfx* c = TakeFromPool(Scene);
        if (!c->Init(Scene, FlareSet)) {
            delete c;
            return EfxFail(__LINE__);
        }
        c->SetParent(this);
        c->Desc = part;
        c->Offset = MakeVector(Symmetric(m.Spread), Symmetric(m.Spread), Symmetric(m.Spread));
        // A SizeVariation of 0.3 gives 0.7 to 1.3. The absolute value and the floor of 0.1 keep
        // larger variations from giving a negative or zero size, which also protects the division
        // in the next line.
        c->RelIntensity = std::max(std::fabs(1 + Symmetric(m.SizeVariation)), 0.1f);
        // Larger copies play their sprite more slowly, but not below normal speed: speed 2 becomes
        // 1.6 at size 1.25, and 1 at size 4.
        c->Desc.Ani.Speed = std::max(Desc.Ani.Speed / c->RelIntensity, 1.0f);
        // One delay is drawn per child and added to several parts. The child has just one of them,
        // so adding it everywhere saves telling which.
        const float delay = R() * m.DelayVariation;
        c->Desc.Flare.Delay += delay;
        c->Desc.Ani.Delay += delay;
        c->Desc.Strip.Delay += delay;
        c->Desc.Sound.Delay += delay;
        if (!c->Prepare()) return EfxFail(__LINE__);
    }
    return true;
}

bool SEfx::Prepare() {
    // A part turned off by an option is skipped and counts as success; a false return means a
    // wanted part could not be made, and the caller drops the effect. Parts start hidden, and
    // Update shows them when their delay is over.
    const uint32_t options = EfxOptionFlags(DS);
    // 1. particle
    if ((options & EFXOPT_PARTICLES) && Desc.Particle.Name[0] && !LoadParticle()) return EfxFail(__LINE__);
    // A one-part copy of the definition for Multiply children.
    auto onePart = [this](auto EffectDef::*member) {
        EffectDef d;
        std::memset(static_cast<void*>(&d), 0, sizeof d);
        d.ApplyDefaults();
        d.NoModColor = Desc.NoModColor;
        // The member pointer selects the one part to copy. Its Multiply count is then cleared, or
        // each child would spawn children of its own without end.
        d.*member = Desc.*member;
        (d.*member).Multiply.Count = 0;
        return d;
    };
    // 2. flare
    const EfxFlarePart& fl = Desc.Flare;
    if (fl.Type != 0) {
        Flare = DFlare::Create(FlareSet);
        if (!Flare) return EfxFail(__LINE__);
        const bool twoColour = HasColourB(fl.ColorB, fl.HeatB);
        // Types 1..14 become looks 0..13; any other non-zero type keeps the look a new flare has.
        if (fl.Type >= 1 && fl.Type <= 14) Flare->SetType(twoColour, fl.Type - 1);
        uint32_t flags = 0;
        if (fl.NoZTest) flags += FLARE_NOTEST;
        if (fl.Behind) flags += FLARE_NOTEST | FLARE_NEVERVISIBLE;
        if (fl.Distant) flags += FLARE_SCREENUNITS | FLARE_FARPLANE;
        if (fl.NotLight) flags += FLARE_NOTLIGHT;
        Flare->Flags = flags;
        Flare->Reflection = fl.RFactor;
        Flare->Visible = 0;
        if (fl.Multiply.Count > 0 && !SpawnMultiply(fl.Multiply, onePart(&EffectDef::Flare))) return false;
    }
    // 3. sprite
    const EfxAniPart& an = Desc.Ani;
    if (an.Index[0] != 0) {
        // A second index makes a random choice between both, ends included. One that is not above
        // the first yields the first.
        const int kind = an.Index[1] != 0 ? RandomIntBetween(an.Index[0], an.Index[1]) : an.Index[0];
        Sprite = DAniEfx::Create(FlareSet, kind);
        if (!Sprite) return EfxFail(__LINE__);
        // Speed 1 means 25 frames per second.
        Sprite->FrameRate = an.Speed * 25.0f;
        Sprite->Visible = 0;
        if (an.Multiply.Count > 0 && !SpawnMultiply(an.Multiply, onePart(&EffectDef::Ani))) return false;
    }
    // 4. strip
    const EfxStripPart& st = Desc.Strip;
    // Either a texture or an animated sheet is enough to make a strip.
    if (st.Texture != 0 || st.Ani[0] != 0) {
        Strip = DTrail::Create(FlareSet);
        if (!Strip) return EfxFail(__LINE__);
        Strip->Texture = st.Texture;
        Strip->AniKind = st.Ani[1] != 0 ? RandomIntBetween(st.Ani[0], st.Ani[1]) : st.Ani[0];
        Strip->AniRate = st.AniSpeed * 25.0f;
        if (st.Additive) Strip->Blend = 3;
        Strip->Visible = 0;
        if (st.Multiply.Count > 0 && !SpawnMultiply(st.Multiply, onePart(&EffectDef::Strip))) return false;
    }
    // 5. snake
    const EfxSnakePart& sn = Desc.Snake;
    if ((options & EFXOPT_SNAKES) && sn.Texture != 0) {
        Snake = DTrail::Create(FlareSet);
        if (!Snake) return EfxFail(__LINE__);
        Snake->Texture = sn.Texture;
        Snake->TexScale = sn.TexScale;
        Snake->CrossSection = sn.CrSect;
        if (sn.Additive) Snake->Blend = 3;
        Snake->SetNodeTiming(sn.Period, sn.NodeAtt, sn.NodeSus, sn.NodeDec);
        Snake->Visible = 0;
    }
    // 6. combustion glow
    if ((options & EFXOPT_COMBUST) && Desc.Combust.Size > 0) {
        Glow = new SCombust();
        if (!Glow->Init(Scene)) return EfxFail(__LINE__);
        // The link runs both ways: FreeParts and the destructor of SCombust each clear the other
        // side's pointer, so neither is left pointing at a deleted object.
        Glow->Owner = this;
        Glow->Rate = Desc.Combust.Intensity;
        Glow->Spread = Desc.Combust.Spread;
        Glow->Heat = Desc.Combust.Heat;
        Glow->Visible = 0;
    }
    // 7. sparks
    const EfxSparkPart& sp = Desc.Spark;
    if ((options & EFXOPT_PARTICLES) && sp.Count > 0) {
        Sparks.resize(size_t(sp.Count));
        // Two vertices per spark, the tail and the head of its line.
        SparkVtxs.assign(size_t(sp.Count) * 2, EfxSparkVertex{});
        for (EfxSpark& s : Sparks) {
            s.Velocity = VectorScale(VisualRandomUnitVector(), sp.MinSpeed + R() * (sp.MaxSpeed - sp.MinSpeed));
            // Length is a flight time of 0.05 to 0.1 seconds, not a distance: RenderSparks
            // multiplies it by the velocity, so faster sparks draw longer lines.
            s.Length = 0.05f + 0.05f * R();
            s.HeatDecay = (0.7f + 0.6f * R()) * sp.HeatDecay;
        }
        // Marks the sparks as burning, so that Update cannot end the effect before RenderSparks
        // has computed their heat.
        SparksDone = 0;
    }
    // 8. ring
    if (Desc.Ring.Speed > 0) {
        // The texture and the mesh are made by the first ring effect and then shared through the
        // effects base. Without a device the ring has no picture but still runs its time.
        DEfxBase* db = Scene->EfxBase;
        if (db && DS && DS->Device) {
            if (!db->ExpRingTexture) db->ExpRingTexture = DTexture::GetTexture(DS, "fx\\expring");
            if (!db->ExpRingTexture) return EfxFail(__LINE__);
            if (!db->RingMesh) db->RingMesh = Mesh_Ring(DS, 30, 0.5f, 1.0f);
            if (!db->RingMesh) return EfxFail(__LINE__);
        }
        RingDone = 0;
    }
    // 9. sound
    const EfxSoundPart& so = Desc.Sound;
    DSoundSet* sounds = Scene->EfxBase ? Scene->EfxBase->SoundSet : nullptr;
    // A looping sound gets a source of its own here, kept quiet until Update passes the delay.
    // Other sounds are left for Update to play once, as is a loop whose source could not be made,
    // because soundStarted_ then stays 0.
    if (sounds && so.Index[0] >= 1 && so.Index[0] < 300 && sounds->Sounds[so.Index[0]].Loop) {
        Sound = DSoundSrc::Create(sounds, so.Index[0], so.Index[1] > so.Index[0] ? so.Index[1] : 0);
        if (Sound) {
            Sound->Flag = 0;
            soundStarted_ = 1;
        }
    }
    // 10. linked effect
    if (Desc.LinkedDef) {
        // The child prepares its own link in turn, so a chain of linked definitions has to end in
        // one whose LinkedDef is null.
        SEfx* c = TakeFromPool(Scene);
        if (!c->Init(Scene, FlareSet)) {
            delete c;
            return EfxFail(__LINE__);
        }
        c->Desc = *Desc.LinkedDef;
        c->Magnitude = 1.0f;
        c->SetParent(this);
        if (!c->Prepare()) return EfxFail(__LINE__);
    }
    return true;
}

// ============================================================================
// SEfx: release and recycling
// ============================================================================

void SEfx::FreeParts() {
    // Both Recycle and the destructor run this. Each pointer is cleared after its release, so a
    // second call finds nothing to do.
    DropParticle(Particle);
    if (Flare) Flare->Release();
    if (Sprite) Sprite->Release();
    if (Strip) Strip->Release();
    if (Snake) Snake->Release();
    Flare = nullptr, Sprite = nullptr, Strip = nullptr, Snake = nullptr;
    if (Glow) {
        SCombust* g = Glow;
        Glow = nullptr;
        // Cleared before the delete, so that the glow's destructor does not write back into this
        // effect.
        g->Owner = nullptr;
        delete g;
    }
    if (Sound) Sound->Release();
    Sound = nullptr;
    Sparks.clear();
    SparkVtxs.clear();
    // A puff still in its emitter's list takes itself out, or the emitter would later walk into a
    // pooled effect.
    if (PuffOf) PuffOf->Unlink(this);
}

SEfx::~SEfx() { FreeParts(); }

void SEfx::Recycle() {
    FreeParts();
    // The loop takes the first child each time and relies on that child leaving the list as it
    // goes; a child that stayed would make it run for ever. Child effects are recycled whatever
    // their reference count is.
    while (SEntity* c = Children.First) {
        if (c->Type == ENT_EFX) static_cast<SEfx*>(c)->Recycle();
        else delete c;
    }
    // Saved now because ResetEntityFields clears Scene, and the pool to return to belongs to it.
    SScene* scene = Scene;
    Unlink();
    ResetEntityFields(*this);
    FlareSet = nullptr;
    Target = nullptr;
    std::memset(static_cast<void*>(&Desc), 0, sizeof Desc);
    Desc.ApplyDefaults();
    Magnitude = Strength = Brightness = SoundPitch = 0;
    std::memset(ModColor, 0, sizeof ModColor);
    std::memset(ModColorB, 0, sizeof ModColorB);
    EndPosition = Velocity = EndVelocity = NodeVelocity = Offset = previous_ = Vector3{};
    StripAlong = 0;
    StripFrom = StripTo = SnakeFactor = RelIntensity = LastShake = 0;
    // Done is the resting state: an effect without sparks or ring must not be kept alive by them.
    // Prepare clears the flags when it makes either part.
    SparksDone = RingDone = 1;
    LightOn = 0;
    LightRange = LightFactor = 0;
    std::memset(LightColour, 0, sizeof LightColour);
    age_ = 0;
    finished_ = released_ = soundStarted_ = alternate_ = hasPrevious_ = 0;
    if (!scene) {
        delete this;
        return;
    }
    PoolNext = static_cast<SEfx*>(scene->EfxFree.First);
    scene->EfxFree.First = this;
    ++scene->EfxFree.Count;
}

int SEfx::Release() {
    // At zero the effect goes back to the pool instead of being freed, so an old pointer may soon
    // refer to a different effect.
    if (--RefCount > 0) return RefCount;
    Recycle();
    return 0;
}

void SEfx::SwitchLightOn(float range, const float colour[4], float factor) {
    // Stores the settings only; Update adds the light to the scene on each call while the effect
    // still burns.
    LightOn = 1;
    LightRange = range;
    LightFactor = factor;
    std::memcpy(LightColour, colour, sizeof LightColour);
}

void SEfx::HideParts() {
    // The snake and the glow are not touched here and go when FreeParts runs.
    if (Flare) Flare->Visible = 0;
    if (Sprite) Sprite->Visible = 0;
    if (Strip) Strip->Visible = 0;
    if (Sound) Sound->Flag = 0;
}

void SEfx::Stop() {
    // A second call does nothing. While children remain, the effect stays as a hidden leader for
    // them and Update drops the reference after the last one has gone.
    if (finished_) return;
    HideParts();
    finished_ = 1;
    if (!Children.First) {
        // Set before Release, because Release may put the effect into the pool, and writing to it
        // afterwards would spoil a clean entry. Callers must not touch the effect after Stop for
        // the same reason.
        released_ = 1;
        Release();
    }
}

// ============================================================================
// SEfx: update
// ============================================================================

void SEfx::Update(float dt) {
    // 1. follow
    const bool stripOrGlow = Strip || Glow;
    // A root effect moves by its own velocity, a child effect copies its parent effect, and a
    // child of any other entity sits at that entity's position with an optional Target for the far
    // end.
    if (!Parent) {
        SetPosition(VectorAdd(Position(), VectorScale(Velocity, dt)));
        if (stripOrGlow) EndPosition = VectorAdd(EndPosition, VectorScale(EndVelocity, dt));
    } else if (Parent->Type == ENT_EFX) {
        auto* p = static_cast<SEfx*>(Parent);
        // The child's own share is kept apart in RelIntensity, so a share of 0.8 under a parent of
        // 2 gives 1.6 each time instead of building up.
        Magnitude = RelIntensity * p->Magnitude;
        Strength = p->Strength;
        std::memcpy(ModColor, p->ModColor, sizeof ModColor);
        std::memcpy(ModColorB, p->ModColorB, sizeof ModColorB);
        SetPosition(VectorAdd(p->Position(), Offset));
        if (stripOrGlow) {
            Desc.Strip.Length = p->Desc.Strip.Length;
            EndPosition = VectorAdd(p->EndPosition, Offset);
            StripAlong = p->StripAlong;
            StripFrom = p->StripFrom;
            StripTo = p->StripTo;
        }
    } else {
        SetPosition(Parent->WorldPos);
        if (Target) EndPosition = Target->WorldPos;
    }
    // 2. a finished effect waits for its children
    if (finished_) {
        // The movement above still runs for a finished effect, because its children keep reading
        // their position and strength from it.
        if (!released_ && !Children.First) {
            released_ = 1;
            Release();
        }
        return;
    }
    // 3.
    age_ += dt;
    // Flips on the tick flagged as first and never while dt is 0, so a standing clock holds the
    // pulse in its current phase.
    if (Game && Game->FirstTick && dt > 0) alternate_ ^= 1;
    // Has to follow the copying from the parent above, which would bring the tint strengths back.
    if (Desc.NoModColor) ModColor[3] = ModColorB[3] = 0;
    const Vector3 pos = Position();
    // Starts true, and each part with something left clears it. A part still in its delay counts
    // as unfinished; an effect without parts ends in its first Update.
    bool finished = true;
    float f = 0;
    // 4. particle
    if (Particle) {
        // Particle turns null through the holder link when the system destroys it, so this test
        // covers that case too.
        Particle->Position.Value = pos;
        Particle->Scale = Magnitude * Desc.Particle.Scale;
        std::memcpy(Particle->TintA, ModColor, sizeof ModColor);
        std::memcpy(Particle->TintB, ModColorB, sizeof ModColorB);
        Particle->Wind = Velocity;
        if (!Particle->Dead) finished = false;
    }
    const bool pulse = alternate_ != 0;
    float flareLevel = 0;
    if (Flare) {
        const EfxFlarePart& d = Desc.Flare;
        const EnvelopeState s = EfxEnvelope(age_, d.Delay, d.Attack, d.Sustain, d.Decay, &f);
        Flare->Visible = s == EnvelopeState::Active;
        if (s != EnvelopeState::Done) finished = false;
        if (s == EnvelopeState::Active) {
            const float m = Strength * f;
            flareLevel = m;
            Flare->Position = pos;
            // Strength and envelope act on both size and colour, Magnitude on size alone. With
            // Magnitude 2, level 0.5 and Size 10 the flare measures 10, and with a PulseFactor of
            // 0.8 it alternates between 10 and 8.
            Flare->Size = Magnitude * m * d.Size * (d.PulseFactor > 0 && pulse ? d.PulseFactor : 1.0f);
            ShadePart(d, m, ModColor, ModColorB, Brightness, Flare->ColorA, Flare->ColorB);
            if (d.ShakeFactor > 0) {
                // The shake falls with the square of the camera distance: a LastShake of 100 seen
                // from 10 units adds 1. Effects add up in ShakeAmplitude, and a camera exactly at
                // the effect is skipped to avoid dividing by zero.
                LastShake = Magnitude * 0.2f * d.ShakeFactor * m;
                const Vector3 to = VectorSub(pos, Scene->CamPos);
                const float d2 = VectorDot(to, to);
                if (d2 > 0) Scene->ShakeAmplitude += LastShake / d2;
            }
        }
    }
    // The close-view light burns with the flare (with the effect's strength
    // when it has none).
    if (LightOn && Scene) {
        const float k = LightFactor * (Flare ? flareLevel : Strength);
        if (k > 0) {
            const float c[4] = {LightColour[0] * k, LightColour[1] * k, LightColour[2] * k, LightColour[3] * k};
            Scene->AddPointLight(pos, c, LightRange);
        }
    }
    if (Sprite) {
        const EfxAniPart& d = Desc.Ani;
        // A sprite has no envelope: it appears after its delay and lasts for one run of its sheet.
        // It takes the second tint, and Strength does not affect it.
        const float t = age_ - d.Delay;
        Sprite->Visible = t >= 0;
        Sprite->Position = pos;
        Sprite->Size = Magnitude * d.Size;
        std::memcpy(Sprite->Color, d.Color, sizeof Sprite->Color);
        ApplyTint(Sprite->Color, ModColorB);
        for (int i = 0; i < 3; ++i) Sprite->Color[i] *= Brightness;
        Sprite->Time = std::max(t, 0.0f);
        // The sheet's running time at this sprite's frame rate.
        const float running = Sprite->FrameRate > 0 ? Sprite->Duration * 25.0f / Sprite->FrameRate : 0.0f;
        if (t <= running) finished = false;
    }
    if (Strip) {
        const EfxStripPart& d = Desc.Strip;
        const EnvelopeState s = EfxEnvelope(age_, d.Delay, d.Attack, d.Sustain, d.Decay, &f);
        Strip->Visible = s == EnvelopeState::Active;
        if (s != EnvelopeState::Done) finished = false;
        if (s == EnvelopeState::Active) {
            const float m = Strength * f;
            if (Strip->AniKind) Strip->AniTime = age_ - d.Delay;
            if (!StripAlong) {
                Strip->Start = pos;
                Strip->End = EndPosition;
            } else {
                // Shows just the stretch from StripFrom to StripTo, as shares of Length measured
                // towards EndPosition. Length 100 with 0.2 and 0.5 draws from 20 to 50 units, and
                // the texture is cut to 0.5..0.8 to match, so it does not get squeezed as the
                // stretch changes.
                const Vector3 u = NormalizedVector(VectorSub(EndPosition, pos));
                Strip->Start = VectorAdd(pos, VectorScale(u, StripFrom * d.Length));
                Strip->End = VectorAdd(pos, VectorScale(u, StripTo * d.Length));
                Strip->TexCoords[0] = 0, Strip->TexCoords[1] = 1 - StripTo;
                Strip->TexCoords[2] = 1, Strip->TexCoords[3] = 1 - StripFrom;
            }
            Strip->Radius = Magnitude * m * d.Radius * (d.PulseFactor > 0 && pulse ? d.PulseFactor : 1.0f);
            ShadePart(d, m, ModColor, ModColorB, Brightness, Strip->ColorA, Strip->ColorB);
        }
    }
    if (Snake) {
        const EfxSnakePart& d = Desc.Snake;
        const EnvelopeState s = EfxEnvelope(age_, d.Delay, d.Attack, d.Sustain, d.Decay, &f);
        if (s != EnvelopeState::Done) finished = false;
        if (s == EnvelopeState::Active) {
            const float m = Strength * f;
            // Once shown, the snake is not hidden here again; after its envelope ends it keeps the
            // last values set.
            Snake->Visible = 1;
            Snake->TimeFactor = SnakeFactor;
            Snake->Start = pos;
            Snake->NodeVelocity = NodeVelocity;
            Snake->Radius = Magnitude * m * d.SRadius;
            Snake->EndRadius = Magnitude * m * d.ERadius;
            ShadePart(d, m, ModColor, ModColorB, Brightness, Snake->ColorA, Snake->ColorB);
        }
    }
    if (Glow) {
        const EfxCombustPart& d = Desc.Combust;
        const EnvelopeState s = EfxEnvelope(age_, d.Delay, d.Attack, d.Sustain, d.Decay, &f);
        if (s != EnvelopeState::Done) finished = false;
        // The glow also stays on once shown. After its envelope f is 0, so its Size goes to 0.
        if (s == EnvelopeState::Active) Glow->Visible = 1;
        if (Glow->Visible) {
            Glow->SetPosition(pos);
            const Vector3 motion = VectorSub(pos, previous_);
            // Speed comes from the distance moved: 2 units in 0.1 seconds give 20 per second.
            // Direction points backwards, so puffs trail behind. A standing effect keeps the last
            // values, and hasPrevious_ keeps the first call from measuring a jump from the origin.
            if (hasPrevious_ && dt > 0 && !NearZero(motion)) {
                Glow->Velocity = VectorScale(motion, 1.0f / dt);
                Glow->Direction = VectorScale(NormalizedVector(motion), -1.0f);
            }
            Glow->Size = Magnitude * Strength * f * d.Size;
            std::memcpy(Glow->TintA, ModColor, sizeof ModColor);
            std::memcpy(Glow->TintB, ModColorB, sizeof ModColorB);
        }
        previous_ = pos;
        hasPrevious_ = 1;
    }
    // Both flags are settled in Render, so they tell the state of the last drawing.
    if (!SparksDone || !RingDone) finished = false;
    if (Desc.Flash.Type >= 1 && Desc.Flash.Type <= 4) {
        const EfxFlashPart& d = Desc.Flash;
        if (EfxEnvelope(age_, d.Delay, d.Attack, d.Sustain, d.Decay, &f) != EnvelopeState::Done) finished = false;
        UpdateFlash();
    }
    // Sound
    const EfxSoundPart& so = Desc.Sound;
    if (Sound) {
        Sound->Flag = age_ >= so.Delay;
        if (Sound->Flag) {
            Sound->Position[0] = pos.x, Sound->Position[1] = pos.y, Sound->Position[2] = pos.z;
            Sound->Level = Magnitude * so.Level;
            Sound->Pitch = SoundPitch;
        }
    } else if (!soundStarted_ && so.Index[0] >= 1 && so.Index[0] < 300) {
        // Set before the sound set is looked up, so the attempt is made once even when there is no
        // set to play from.
        soundStarted_ = 1;
        DSoundSet* sounds = Scene->EfxBase ? Scene->EfxBase->SoundSet : nullptr;
        const float at[3] = {pos.x, pos.y, pos.z};
        if (sounds) sounds->PlaySound3D(at, so.Index[0], so.Index[1], Magnitude * so.Level);
    }
    // 5.
    if (finished) Stop();
}

void SEfx::UpdateFlash() {
    const EfxFlashPart& d = Desc.Flash;
    float f = 0;
    // Update calls this for any flash type in range; outside the active stretch nothing is added.
    if (EfxEnvelope(age_, d.Delay, d.Attack, d.Sustain, d.Decay, &f) != EnvelopeState::Active) return;
    DEfxBase* db = Scene->EfxBase;
    if (!db) return;
    const float e = Strength * f;
    float base[4];
    if (d.Heat > 0) {
        const DColor c = HeatToColor(e * d.Heat);
        base[0] = c.r, base[1] = c.g, base[2] = c.b, base[3] = c.a;
    } else {
        for (int i = 0; i < 3; ++i) base[i] = d.Color[i] * e;
        base[3] = d.Color[3];
    }
    const float h0 = Magnitude * (d.PulseFactor > 0 && alternate_ ? d.PulseFactor : 1.0f);
    // Full strength inside Radius times Magnitude, beyond it the inverse square: at twice that
    // distance q is 4 and a quarter remains. A radius of 0 leaves q at 0 and so turns the falloff
    // off.
    const float r2 = (d.Radius * Magnitude) * (d.Radius * Magnitude);
    const bool triple = DS && DS->Settings.TripleHead != 0;
    const Vector3 pos = Position();
    // Entry 0 serves the single view, entries 1 to 3 the three heads, each measured from its own
    // camera position.
    for (int part = triple ? 1 : 0; part <= (triple ? 3 : 0); ++part) {
        float h = h0;
        const Vector3 to = VectorSub(pos, Scene->HeadCamPos[part]);
        const float q = r2 > 0 ? VectorDot(to, to) / r2 : 0;
        if (q > 1) h /= q;
        float c[4] = {base[0] * h, base[1] * h, base[2] * h, base[3]};
        ApplyTint(c, ModColor);
        // Flashes of one type share a slot and add up, so several at once give a brighter image.
        // Note the two bases: ImageColors is indexed by the type itself, ImageEfx by type - 1.
        float* slot = db->ImageColors[part][d.Type];
        for (int i = 0; i < 3; ++i) slot[i] += c[i];
        slot[3] = 1;
        if (db->ImageEfx[d.Type - 1]) db->ImageEfx[d.Type - 1]->Alpha = 1.0f;
    }
}

// ============================================================================
// SEfx: render
// ============================================================================

void SEfx::Render() {
    // Effects cast no shadows: a ship's group drawn into the shadow map
    // passes its effects over.
    if (finished_ || !EfxScreen.Allows(0x20) || Scene->ShadowMapPass) return;
    // A distant flare's position is an offset from the camera. It is added here, on top of the
    // plain position Update wrote, so the flare stays put in the view as the camera moves.
    if (Flare && Desc.Flare.Distant) Flare->Position = VectorAdd(Position(), Scene->CamPos);
    GfxDevice* d = DS ? DS->Device : nullptr;
    uint32_t fog = 0;
    if (d) {
        fog = d->GetRenderState(GFXRS_FOGCOLOR);
        // Black fog lets additive drawing fade out with distance; any other fog colour would be
        // added to the picture. The old value is put back below.
        d->SetRenderState(GFXRS_FOGCOLOR, 0);
    }
    RenderRing();
    RenderSparks();
    if (d) d->SetRenderState(GFXRS_FOGCOLOR, fog);
}

void SEfx::RenderRing() {
    // Starts as done, so an effect without a ring is never held back; a ring clears it again until
    // its radius reaches 10000.
    RingDone = 1;
    const EfxRingPart& rp = Desc.Ring;
    if (rp.Speed <= 0) return;
    // The radius grows with time: age 3, delay 1, Magnitude 1 and Speed 2000 give 4000. The end
    // test uses this growing value before it is reversed, so a reversed ring, which shrinks to
    // nothing when it reaches 5000, runs as long as a normal one.
    float r = (age_ - rp.Delay) * Magnitude * rp.Speed;
    if (r < 10000) RingDone = 0;
    if (rp.Reverse) r = 5000 - r;
    if (r <= 0) return;
    // Brightness falls with the square of the radius and is 1 at 1000: a radius of 2000 leaves a
    // quarter. Below 1000 the colour is capped at 1 and faded in instead, so radius 500 turns 0.5
    // into 2, then 1, then 0.25.
    const float k = 1000000.0f / (r * r);
    float c[4] = {rp.Color[0] * k, rp.Color[1] * k, rp.Color[2] * k, rp.Color[3]};
    if (r < 1000) {
        for (int i = 0; i < 3; ++i) c[i] = std::min(c[i], 1.0f);
        const float fade = (r / 1000) * (r / 1000);
        for (float& x : c) x *= fade;
    }
    ApplyTint(c, ModColorB);
    for (int i = 0; i < 3; ++i) c[i] *= Brightness;
    DEfxBase* db = Scene->EfxBase;
    GfxDevice* d = DS ? DS->Device : nullptr;
    // Checked after RingDone is set, so the ring's timing runs on even when it cannot be drawn.
    if (!d || !db || !db->RingMesh || !db->ExpRingTexture || !db->RingMesh->VertexBuffer) return;
    // Scaled by r, +Z turned towards the camera, placed at the effect.
    const Vector3 pos = Position();
    Vector3 toCam = VectorSub(Scene->CamPos, pos);
    // With the camera exactly at the effect there is no direction to turn to, so a fixed one is
    // used.
    if (IsNearZeroVector(toCam)) toCam = MakeVector(0, 0, 1);
    Matrix4 w = MultiplyMatrix(UniformScalingMatrix(r), OrientationFromDirection(toCam));
    w.m[3][0] = pos.x, w.m[3][1] = pos.y, w.m[3][2] = pos.z;
    DS->SetWorldTransform(w);
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    DS->SetTextureFactor(PackColour(c));
    // Texture x factor, added as the screen blend (one, inverse source colour).
    constexpr int kRingBlend = 2;
    SetEffectStages(DS, db->ExpRingTexture, kRingBlend, GFXTA_TFACTOR, false);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_CCW);
    if (DS->ZBuffer) DS->SetDepthMode(true, false);
    DS->SetBlendMode(kRingBlend);
    DMesh* m = db->RingMesh;
    DS->SetFVF(m->VertexFormat);
    DS->SetStreamSource(m->VertexBuffer, uint32_t(m->VertexSize));
    // A strip of n vertices holds n - 2 triangles.
    DS->DrawPrimitive(GFXPT_TRIANGLESTRIP, 0, uint32_t(m->VertexCount - 2));
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    d->SetTexture(0, nullptr);
    DS->DisableTextureStage(1);
}

void SEfx::RenderSparks() {
    if (Sparks.empty()) return;
    // Sparks fade in over the first half second: 0.25 at age 0.25, full from 0.5 on.
    const float g = std::min((2 * age_) * (2 * age_), 1.0f);
    bool hot = false;
    for (size_t i = 0; i < Sparks.size(); ++i) {
        const EfxSpark& s = Sparks[i];
        EfxSparkVertex* v = &SparkVtxs[2 * i];
        // Heat falls in a straight line, so a spark of heat 1 and decay 0.1 is cold after 10
        // seconds.
        const float h = Desc.Spark.Heat - s.HeatDecay * age_;
        // Sparks fly straight, relative to the effect, and the world transform adds its position.
        // At speed 100, Length 0.05, Magnitude 1 and age 1 the line runs from 100 to 105 units.
        const Vector3 a = VectorScale(s.Velocity, Magnitude * age_);
        const Vector3 b = VectorScale(s.Velocity, (s.Length + age_) * Magnitude);
        // Cold sparks keep colour 0, which adds nothing under additive blending, so they can stay
        // in the buffer and the line count remains fixed.
        v[0] = {a.x, a.y, a.z, 0};
        v[1] = {b.x, b.y, b.z, 0};
        if (h <= 0) continue;
        hot = true;
        for (int end = 0; end < 2; ++end) {
            // The tail is drawn 0.25 cooler than the head.
            const DColor hc = HeatToColor(end == 0 ? h - 0.25f : h);
            float c[4] = {hc.r * g, hc.g * g, hc.b * g, hc.a * g};
            ApplyTint(c, ModColorB);
            for (int j = 0; j < 3; ++j) c[j] *= Brightness;
            v[end].Colour = PackColour(c);
        }
    }
    // Decided before the device is tested, so the sparks also burn out without one.
    if (hot) SparksDone = 0;
    else SparksDone = 1;
    GfxDevice* d = DS ? DS->Device : nullptr;
    if (!d || !hot) return;
    const Vector3 pos = Position();
    DS->SetWorldTransform(TranslationMatrixFromVector(pos));
    if (DS->ZBuffer) DS->SetDepthMode(true, false);
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    // With stage 0 disabled the vertex colour reaches the screen unchanged.
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetTexture(0, nullptr);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ONE);
    d->SetFVF(kSparkFvf);
    d->DrawPrimitiveUP(GFXPT_LINELIST, uint32_t(Sparks.size()), SparkVtxs.data(), sizeof(EfxSparkVertex));
    // The draw call above goes straight to the device, so its lines are counted by hand.
    DS->CountPrimitives(GFXPT_LINELIST, uint32_t(Sparks.size()));
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
}

// ============================================================================
// SCombust
// ============================================================================

bool SCombust::Init(SScene* scene) {
    if (!scene || !SEntity::Init(scene, nullptr, ENT_COMBUST)) return false;
    ++RefCount;
    Local = IdentityMatrix();
    return true;
}

// Each conditional picks the slot that points at the puff, either a neighbour's link or the list's
// own end. The puff must be in this list, and its reference is left for the caller to release.
void SCombust::Unlink(SEfx* puff) {
    (puff->PuffPrev ? puff->PuffPrev->PuffNext : Puffs.First) = puff->PuffNext;
    (puff->PuffNext ? puff->PuffNext->PuffPrev : Puffs.Last) = puff->PuffPrev;
    puff->PuffPrev = puff->PuffNext = nullptr;
    puff->PuffOf = nullptr;
    --Puffs.Count;
}

SCombust::~SCombust() {
    if (Owner) Owner->Glow = nullptr;
    while (SEfx* p = Puffs.First) {
        // Unlinked before the release, since recycling the puff would otherwise unlink it a second
        // time. A puff that still burns holds its own reference and finishes without the emitter.
        Unlink(p);
        p->Release();
    }
}

int SCombust::Release() {
    if (--RefCount > 0) return RefCount;
    if (Owner) Owner->Glow = nullptr;
    Owner = nullptr;
    delete this;
    return 0;
}

void SCombust::SetPosition(const Vector3& p) {
    Local.m[3][0] = p.x, Local.m[3][1] = p.y, Local.m[3][2] = p.z;
    WorldPos = p;
}

void SCombust::Update(float dt) {
    SEntity::Update(dt);
    TimeToNext -= dt;
    // At most one puff per call. The next follows after 0.1 to 0.2 seconds divided by Rate, so
    // Rate 2 gives 0.05 to 0.1.
    if (TimeToNext <= 0) {
        EmitPuff();
        TimeToNext = (0.1f + 0.1f * R()) / Rate;
    }
    for (SEfx* p = Puffs.First; p;) {
        // Read ahead, because Unlink clears the puff's links.
        SEfx* next = p->PuffNext;
        // A count of 1 means the puff has dropped its own reference on ending and just this list
        // still holds it.
        if (p->RefCount <= 1) {
            Unlink(p);
            p->Release();
        }
        p = next;
    }
}

void SCombust::EmitPuff() {
    EffectDef d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    d.ApplyDefaults();
    // The first colour gets 70 to 100 percent of Heat, the second below 35 to 70, so the two
    // always differ in range.
    const float c = (0.7f + 0.3f * R()) * Heat;
    d.Flare.Type = 11;
    d.Flare.Behind = 1;
    d.Flare.Size = (0.5f + 0.5f * R()) * Size;
    d.Flare.Heat = c;
    d.Flare.HeatB = (0.35f + 0.35f * R()) * Heat;
    // TimeScale divides the times and multiplies the sprite speed, keeping both in step. At 1 a
    // puff lasts 1.5 to 2 seconds, at 2 half as long.
    d.Flare.Attack = (0.3f + 0.1f * R()) / TimeScale;
    d.Flare.Sustain = (0.2f + 0.1f * R()) / TimeScale;
    d.Flare.Decay = (1 + 0.3f * R()) / TimeScale;
    d.Flare.PulseFactor = 0.9f + 0.1f * R();
    d.Ani.Index[0] = 1;
    d.Ani.Speed = TimeScale;
    d.Ani.Size = (0.5f + 0.5f * R()) * 0.3f * Size;
    const DColor hc = HeatToColor(c);
    d.Ani.Color[0] = hc.r, d.Ani.Color[1] = hc.g, d.Ani.Color[2] = hc.b, d.Ani.Color[3] = hc.a;
    const Vector3 at = WorldPos;
    SEfx* p = SEfx::CreateFromDesc(Scene, d, 1.0f, &at);
    if (!p) return;
    // The list's own reference: without it a puff that ends would return to the pool while still
    // linked here.
    p->AddRef();
    p->PuffOf = this;
    p->PuffPrev = Puffs.Last;
    (Puffs.Last ? Puffs.Last->PuffNext : Puffs.First) = p;
    Puffs.Last = p;
    ++Puffs.Count;
    Vector3 w;
    // An emitter that has not moved yet has no direction and sends its puffs straight up.
    if (NearZero(Direction)) {
        w = MakeVector(0, 1, 0);
    } else {
        // The sideways push is up to Spread long against a Direction of length 1, so a Spread of 1
        // opens the cone to just under 45 degrees.
        const Vector3 side = VectorScale(RandomPerpendicularOf(Direction), R() * Spread);
        w = NormalizedVector(VectorAdd(Direction, side));
    }
    // Size 700 at Rate 1 gives 20 to 40 units per second. The emitter's own velocity is added
    // below, so puffs leave it at this speed however fast it moves.
    const float b = (0.5f + 0.5f * R()) * (Size / 700.0f * Rate * 40.0f);
    p->Velocity = VectorAdd(Velocity, VectorScale(w, b));
    p->Brightness = Brightness;
    std::memcpy(p->ModColor, TintA, sizeof TintA);
    std::memcpy(p->ModColorB, TintB, sizeof TintB);
}

void SCombust::Blast() {
    // Only puffs nearer than half of Size are hit. At a speed of 1000, v is 40: such a puff gets a
    // Magnitude of 0.6 to 0.8 and a sideways push of 28 to 40.
    const float v = VectorLength(Velocity) * 0.04f;
    for (SEfx* p = Puffs.First; p; p = p->PuffNext) {
        if (VectorLength(VectorSub(p->Position(), WorldPos)) >= Size / 2) continue;
        p->Magnitude = (0.015f + 0.005f * R()) * v;
        const Vector3 n = NearZero(Direction) ? MakeVector(0, 0, 1) : RandomPerpendicularOf(Direction);
        // Takes off the emitter's current velocity, which EmitPuff had given the puff, so the puff
        // stays behind instead of travelling along.
        p->Velocity = VectorSub(VectorAdd(p->Velocity, VectorScale(n, (0.7f + 0.3f * R()) * v)), Velocity);
    }
}

// ============================================================================
// SCloud
// ============================================================================

bool SCloud::Init(SScene* scene) {
    if (!scene || !SEntity::Init(scene, nullptr, ENT_CLOUD)) return false;
    BoxMin = MakeVector(0, 0, 0);
    BoxMax = MakeVector(1e-10f, 1e-10f, 1e-10f);
    return true;
}

SCloud::~SCloud() {
    // The cloud owns its sprites in the flare set and has to give each one back.
    for (Puff& p : Puffs)
        if (p.Sprite) p.Sprite->Release();
    Puffs.clear();
}

bool SCloud::AddPuffs(const Vector3& e, int count, int k1, int k2, float size, const float colour[4]) {
    DFlareSet* set = Scene ? Scene->FlareSet : nullptr;
    if (!set) return false;
    for (int i = 0; i < count; ++i) {
        Vector3 p{};
        bool inside = false;
        // Drawing from the cube until a point falls inside the ball spreads the puffs evenly
        // through it; about half of the draws succeed, so 20 tries are rarely used up.
        for (int tries = 0; tries < 20 && !inside; ++tries) {
            p = MakeVector(Symmetric(1), Symmetric(1), Symmetric(1));
            inside = VectorLength(p) <= 1;
        }
        // Missed the ball 20 times: the last point pulled onto its surface.
        if (!inside) p = NormalizedVector(p);
        DAniEfx* a = DAniEfx::Create(set, RandomIntBetween(k1, k2));
        // Puffs added before a failure stay in the cloud.
        if (!a) return false;
        // One shift per puff moves all channels towards white or away from it: 0.6 ends between
        // 0.54 and 0.66.
        const float w = Symmetric(0.15f);
        for (int j = 0; j < 4; ++j) a->Color[j] = colour[j] + (1.0f - colour[j]) * w;
        const float r2 = VectorDot(p, p);
        // Puffs thin out towards the rim: 0.75 of the alpha at half radius, none at the surface.
        a->Color[3] *= std::max(1 - r2, 0.0f);
        // The unit ball is stretched by e to an ellipsoid here, after the alpha was taken from the
        // round shape.
        Puffs.push_back({MakeVector(p.x * e.x, p.y * e.y, p.z * e.z), (0.5f + 0.5f * R()) * size, a});
    }
    ExtendBox(VectorScale(e, -1));
    ExtendBox(e);
    return true;
}

void SCloud::Update(float dt) {
    SBoxedEntity::Update(dt);
    // The length of the transformed Z axis stands for the scale of the whole matrix, so the
    // cloud's scaling is expected to be the same along all axes.
    const float s = VectorLength(TransformNormal(MakeVector(0, 0, 1), World));
    for (Puff& p : Puffs) {
        // Puffs are stored in the cloud's own space and the sprites need world positions, so both
        // are worked out again whenever the cloud updates.
        p.Sprite->Position = TransformCoord(p.Position, World);
        p.Sprite->Size = p.Size * s;
    }
}

void SCloud::PreRender() {
    SBoxedEntity::PreRender();
    // A cloud small enough to be drawn as a point shows no sprites. The flare set knows nothing of
    // this entity's state, so it is handed on to each sprite below.
    if (DrawAsPoint) Renderable = 0;
    for (Puff& p : Puffs)
        if (p.Sprite->Visible != Renderable) p.Sprite->Visible = Renderable;
}

void SCloud::SetVisible(bool flag) {
    // Hiding takes effect on the sprites at once, while showing waits for the next PreRender,
    // which decides whether the cloud can be drawn.
    Visible = flag;
    if (!flag)
        for (Puff& p : Puffs) p.Sprite->Visible = 0;
}
