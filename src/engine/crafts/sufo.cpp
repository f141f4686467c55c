/*
 * SUfo turns a table solid into a list of units, each owning one effect: edges first, then the
 * core, then a changing mix of spark, glows and rays. Update works out the shared Progress, Level,
 * Flash and Placement, has Shuffle rebuild the changing units every few seconds, and lets Steer
 * place, tint or hide each effect. ScatterUnits and Reset only set targets and timers; the flight
 * itself happens in later updates. SUfoLegion is separate: it moves its sprites directly on slow
 * random paths.
 */
#include "engine/crafts/sufo.h"

#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "basic/maths/angles.h"
#include "basic/render/dutils.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "platform/random.h"

namespace {

constexpr const char* kSufoShownFile = "_engine/sufo";

// The formations are only shown: their random looks come from the visual
// sequence.
int RandBelow(int n) { return n > 0 ? int(VisualRand15Fraction() * float(n)) : 0; }

// Goes 80% of the way to white, so 0.2 becomes 0.84; alpha is forced to 1.
void Whiten(const float in[4], float out[4]) {
    for (int i = 0; i < 3; ++i) out[i] = in[i] + (1.0f - in[i]) * 0.8f;
    out[3] = 1.0f;
}

Vector3 LerpVector(const Vector3& a, const Vector3& b, float t) { return VectorAdd(a, VectorScale(VectorSub(b, a), t)); }

// Each vertex built from these has length 1, as do the octahedron's, so ScaleMatrix alone sets a
// body's radius and height.
constexpr float a_ = 0.356822f, b_ = 0.934172f, c_ = 0.57735f, p_ = 0.850651f, q_ = 0.525731f;

}  // namespace

// Each face lists its corners in order around the rim. Init takes neighbouring entries, and the
// last with the first, as edges, and expects each edge in exactly two faces: the octahedron gives
// 8 * 3 / 2 = 12. A table that breaks this would put the core in the wrong slot.
const UfoSolid UfoSolids[3] = {
    {6, 8, 3,
     {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
     {{0, 2, 4}, {0, 5, 2}, {0, 4, 3}, {0, 3, 5}, {1, 4, 2}, {1, 2, 5}, {1, 3, 4}, {1, 5, 3}}},
    {20, 12, 5,
     {{0, a_, b_},   {0, -a_, b_},  {0, -a_, -b_}, {0, a_, -b_},  {b_, 0, a_},   {-b_, 0, a_},  {-b_, 0, -a_},
      {b_, 0, -a_},  {a_, b_, 0},   {-a_, b_, 0},  {-a_, -b_, 0}, {a_, -b_, 0},  {c_, c_, c_},  {-c_, c_, c_},
      {-c_, -c_, c_}, {c_, -c_, c_}, {c_, -c_, -c_}, {c_, c_, -c_}, {-c_, c_, -c_}, {-c_, -c_, -c_}},
     {{0, 1, 15, 4, 12}, {0, 12, 8, 9, 13}, {0, 13, 5, 14, 1}, {1, 14, 10, 11, 15}, {2, 3, 17, 7, 16},
      {2, 16, 11, 10, 19}, {2, 19, 6, 18, 3}, {3, 18, 9, 8, 17}, {4, 15, 11, 16, 7}, {4, 7, 17, 8, 12},
      {5, 13, 9, 18, 6}, {5, 6, 19, 10, 14}}},
    {12, 20, 3,
     {{0, p_, q_}, {0, -p_, q_}, {0, p_, -q_}, {0, -p_, -q_}, {q_, 0, p_}, {-q_, 0, p_}, {q_, 0, -p_},
      {-q_, 0, -p_}, {p_, q_, 0}, {-p_, q_, 0}, {p_, -q_, 0}, {-p_, -q_, 0}},
     {{0, 5, 4}, {0, 4, 8}, {4, 10, 8}, {1, 10, 4}, {1, 4, 5}, {1, 5, 11}, {5, 9, 11}, {0, 9, 5}, {0, 2, 9},
      {0, 8, 2}, {1, 11, 3}, {1, 3, 10}, {2, 6, 7}, {2, 8, 6}, {6, 8, 10}, {3, 6, 10}, {3, 7, 6}, {3, 11, 7},
      {7, 11, 9}, {2, 7, 9}}},
};

// The unit owns its effect, so deleting the Units array frees the effects too.
SUfoUnit::~SUfoUnit() { delete Effect; }

// ============================================================================
// SUfo
// ============================================================================

bool SUfo::Init(SScene* scene, float size, float height, int polyhedron, float extraUnits, bool altColours,
                SEntity* parent) {
    if (!SEntity::Init(scene, parent, ENT_UFO)) return false;
    Size = size, Height = height;
    ScaleMatrix = ScalingMatrix(size, height, size);
    AltColours = altColours;
    ExtraUnits = extraUnits;
    Placement = IdentityMatrix();
    if (polyhedron < 0 || polyhedron > 2) return false;
    Solid = &UfoSolids[polyhedron];
    EdgeCount = Solid->Faces * Solid->PerFace / 2;
    // A non-finite value counts as 0 and the rest is held to 0..100, so the conversion to int
    // below stays in range. 0.5 adds 20 units, 100 adds 4000.
    const float extra = std::isfinite(extraUnits) ? std::fmin(std::fmax(extraUnits, 0.0f), 100.0f) : 0.0f;
    UnitCount = EdgeCount + int32_t(40.0f * extra);
    // Whatever the argument, the core and (past the octahedron) the vertex
    // spark get their units.
    const int32_t least = EdgeCount + (polyhedron == 0 ? 1 : 2);
    if (UnitCount < least) UnitCount = least;
    Units = new SUfoUnit[size_t(UnitCount)];
    for (int i = 0; i < UnitCount; ++i) Units[i].Owner = this;
    // Marked in both directions, because the second face may run along a shared edge the other
    // way.
    bool used[20][20] = {};
    int next = 0;
    for (int f = 0; f < Solid->Faces; ++f)
        for (int k = 0; k < Solid->PerFace; ++k) {
            const int e = Solid->F[f][k], g = Solid->F[f][(k + 1) % Solid->PerFace];
            if (used[e][g]) continue;
            used[e][g] = used[g][e] = true;
            // The two vertex numbers are packed into one index, which SetUp splits again: 3 and 17
            // give 77, then 77 / 20 = 3 and 77 % 20 = 17.
            SetUp(Units[next], UFO_EDGE, e * 20 + g);
            ++next;
        }
    // Here next equals EdgeCount, and Shuffle relies on the core sitting in that slot. The units
    // after it stay empty until the first Update, where FlashTimer is still 0 and so triggers a
    // shuffle.
    SetUp(Units[next], UFO_CORE, 0);
    // Larger bodies turn more slowly: the factor is about 0.35 at size 100 and half that at size
    // 200.
    SpinFactor = 0.34906587f / (size / 100.0f);
    SpinSpeed = 1.0f;
    BoxMin = MakeVector(-size, -height, -size);
    BoxMax = MakeVector(size, height, size);
    return true;
}

SUfo::~SUfo() { delete[] Units; }

// Red to orange from size 1000 up, blue below it, with fresh random values on each call.
float SUfo::ColdColour(float c[4]) const {
    if (Size >= 1000) {
        c[0] = 1, c[1] = VisualRand15Fraction() * 0.5f, c[2] = 0, c[3] = 1;
    } else {
        c[0] = 0.2f + VisualRand15Fraction() * 0.3f, c[1] = 0.3f + VisualRand15Fraction() * 0.4f, c[2] = 1, c[3] = 1;
    }
    return c[0];
}

// Replaces whatever the unit was showing. If the new effect can't be set up, Effect stays null and
// the other methods skip the unit. TargetPoint and TargetEnd are left alone, so a unit rebuilt
// during a scatter still heads for its old target.
void SUfo::SetUp(SUfoUnit& u, int kind, int index) {
    delete u.Effect;
    u.Effect = nullptr;
    u.Kind = kind;
    EffectDef d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    auto vertex = [this](int v) {
        return TransformCoord(MakeVector(Solid->V[v][0], Solid->V[v][1], Solid->V[v][2]), ScaleMatrix);
    };
    switch (kind) {
    case UFO_EDGE: {
        u.HomeA = vertex(index / 20);
        u.HomeB = vertex(index % 20);
        ColdColour(u.ColourB);
        Whiten(u.ColourB, u.ColourA);
        d.Strip.Texture = 11, d.Strip.Additive = 1;
        // Only a starting width, up to 20 at size 100 and above; Shuffle replaces it with a random
        // one.
        d.Strip.Radius = std::fmin(Size, 100.0f) / 100.0f * 20.0f;
        d.Strip.Sustain = 1, d.Strip.Decay = -1, d.Strip.PulseFactor = 0.5f;
        break;
    }
    case UFO_GLOW: {
        u.HomeA = vertex(index);
        // About half of the glows sit inside the body, at 70% of the way to their vertex.
        if (VisualRand15() < 16384) u.HomeA = VectorScale(u.HomeA, 0.7f);
        ColdColour(u.ColourB);
        Whiten(u.ColourB, u.ColourA);
        d.Flare.Type = 11, d.Flare.Behind = 1;
        d.Flare.Size = 400 + VisualRand15Fraction() * 400;
        std::memcpy(d.Flare.Color, u.ColourA, sizeof d.Flare.Color);
        std::memcpy(d.Flare.ColorB, u.ColourB, sizeof d.Flare.ColorB);
        d.Flare.Sustain = 1, d.Flare.Decay = -1, d.Flare.PulseFactor = 0.9f;
        break;
    }
    case UFO_RAY: {
        // One random number sets both length and colour, so the longer a ray is, the darker it
        // gets.
        const float f = VisualRand15Fraction();
        Vector3 p = MakeVector(0, 0, 0);
        float left = 1.0f;
        const int n = Solid->PerFace;
        // Random weights that add up to 1 give a point within the face. Each corner takes at most
        // half of what is left and the last takes the rest: with draws of 0.4 and 0.6 a triangle
        // gets 0.2, 0.24 and 0.56.
        for (int i = 0; i < n; ++i) {
            const float w = i + 1 < n ? VisualRand15Fraction() * 0.5f * left : left;
            left -= w;
            const float* v = Solid->V[Solid->F[index][i]];
            p = VectorAdd(p, VectorScale(MakeVector(v[0], v[1], v[2]), w));
        }
        // The end lies 5 to 15 times as far out as the face point. HomeA is not set, as Steer
        // starts rays at WorldPos.
        u.HomeB = VectorScale(TransformCoord(p, ScaleMatrix), 5 + 10 * f);
        if (Size >= 1000) {
            const float c[4] = {1 - 0.5f * f, 0.2f - 0.2f * f, 0, 1};
            std::memcpy(u.ColourA, c, sizeof c);
        } else {
            const float c[4] = {0.4f - 0.4f * f, 0.7f - 0.6f * f, 1 - 0.7f * f, 1};
            std::memcpy(u.ColourA, c, sizeof c);
        }
        d.Strip.Texture = 11, d.Strip.Additive = 1;
        d.Strip.Radius = (100 + VisualRand15Fraction() * 100) * (Size >= 1000 ? 10.0f : 1.0f);
        d.Strip.Sustain = 1, d.Strip.Decay = -1, d.Strip.PulseFactor = 0.5f;
        break;
    }
    case UFO_CORE: {
        const float white[4] = {1, 1, 1, 1};
        std::memcpy(u.ColourA, white, sizeof white);
        // The heat value rises with size: 0.25 at size 100, 0.4 at size 400.
        const DColor h = HeatToColor((Size - 100) / 300 * 0.15f + 0.25f);
        float b[4] = {h.r * 0.8f, h.g * 0.8f, h.b * 0.8f, h.a};
        if (AltColours) std::swap(b[0], b[2]);
        std::memcpy(u.ColourB, b, sizeof b);
        d.Flare.Type = 12, d.Flare.NoZTest = 1;
        d.Flare.Size = Size * 80;
        std::memcpy(d.Flare.Color, u.ColourA, sizeof d.Flare.Color);
        std::memcpy(d.Flare.ColorB, u.ColourB, sizeof d.Flare.ColorB);
        d.Flare.Sustain = 1, d.Flare.Decay = -1, d.Flare.PulseFactor = 0.8f;
        break;
    }
    case UFO_SPARK: {
        u.HomeA = vertex(index);
        const float b[4] = {0.2f + VisualRand15Fraction() * 0.3f, 0.3f + VisualRand15Fraction() * 0.4f, 1, 1};
        std::memcpy(u.ColourB, b, sizeof b);
        Whiten(u.ColourB, u.ColourA);
        d.Flare.Type = 6, d.Flare.RFactor = 10;
        d.Flare.Size = Size * 20;
        std::memcpy(d.Flare.Color, u.ColourA, sizeof d.Flare.Color);
        std::memcpy(d.Flare.ColorB, u.ColourB, sizeof d.Flare.ColorB);
        d.Flare.Sustain = 1, d.Flare.Decay = -1, d.Flare.PulseFactor = 0.8f;
        if (Size >= 1000) {
            d.Flash.Type = 2, d.Flash.Radius = 30000;
            const float c[4] = {1, 0.5f, 0, 1};
            std::memcpy(d.Flash.Color, c, sizeof c);
            d.Flash.Decay = -1;
        }
        break;
    }
    default:
        return;
    }
    SEfx* e = SEfx::TakeFromPool(Scene);
    if (!e->Init(Scene)) {
        delete e;
        return;
    }
    e->Magnitude = 1.0f;
    e->Desc = d;
    if (!e->Prepare()) {
        delete e;
        return;
    }
    // Stored only once both Init and Prepare have succeeded, so a non-null Effect is ready to be
    // steered.
    u.Effect = e;
}

// Edges keep their place and only change width, and the core is left as it is. The octahedron has
// no spark; on the other solids it takes the first slot after the core. Of the remaining units
// about a third become glows and the rest rays.
void SUfo::Shuffle() {
    for (int i = 0; i < EdgeCount; ++i)
        if (Units[i].Effect) Units[i].Effect->Desc.Strip.Radius = (20 + VisualRand15Fraction() * 20) * Size / 100;
    int i = EdgeCount + 1;
    if (Solid != &UfoSolids[0] && i < UnitCount) SetUp(Units[i++], UFO_SPARK, RandBelow(Solid->Vertices));
    for (; i < UnitCount; ++i) {
        if (RandBelow(3) == 0) SetUp(Units[i], UFO_GLOW, RandBelow(Solid->Vertices));
        else SetUp(Units[i], UFO_RAY, RandBelow(Solid->Faces));
    }
}

void SUfo::Update(float dt) {
    SBoxedEntity::Update(dt);
    // Progress is 0 with the pieces at home and 1 with them at their targets. It is worked out
    // anew from the timers on each update.
    Progress = 0;
    if (Scattering) {
        MoveTimer += dt;
        bool ended = false;
        if (MoveTimer >= MoveDuration) {
            MoveTimer = MoveDuration;
            // A gather ends here, while a plain scatter stays at Progress 1 until something else
            // is started.
            if (Gathering) Scattering = 0, ended = true;
        }
        // The root makes the start fast: after a quarter of the time the pieces are halfway.
        Progress = MoveDuration > 0 ? std::sqrt(MoveTimer / MoveDuration) : 1.0f;
        if (Gathering) Progress = 1 - Progress;
        // A timer left above 0 would send the next update into the countdown branch below and play
        // the arrival again.
        if (ended) MoveTimer = 0;
    } else if (MoveTimer > 0) {
        MoveTimer -= dt;
        if (MoveTimer > 0) Progress = std::sqrt(MoveTimer / MoveDuration);
        else Flash = std::fmax(Flash, 1.0f);
    }
    FlashTimer -= dt;
    bool shuffle = false;
    // Every 5 to 8 seconds the body flashes, picks a new spin rate in either direction and
    // reshuffles.
    if (FlashTimer <= 0) {
        Flash = std::fmax(Flash, 0.7f);
        FlashTimer = 5 + VisualRand15Fraction() * 3;
        SpinRate = (VisualRand15Fraction() * 4 - 2) * SpinFactor;
        shuffle = true;
    }
    SpinAngle += SpinSpeed * dt * SpinRate;
    Placement = MultiplyMatrix(RotationYMatrix(-SpinAngle), World);
    // Brightness grows with the fourth power of the distance up to reach, which is 6 times the
    // size and stops growing at size 500. At size 100 reach is 600, so a camera 300 away gives
    // 0.0625 before Brightness is applied.
    const float reach = std::fmin(Size, 500.0f) / 100.0f * 600.0f;
    float level = reach > 0 ? VectorLength(VectorSub(WorldPos, Scene->CamPos)) / reach : 1.0f;
    level = level < 1 ? level * level * level * level : 1.0f;
    Level = std::fmin(level * Brightness, 1.0f);
    Flash = std::fmax(Flash - dt, 0.0f);
    // Has to come before the loop, so that new effects get their place and colours in this same
    // update.
    if (shuffle) Shuffle();
    for (int i = 0; i < UnitCount; ++i) Steer(Units[i]);
}

void SUfo::Steer(SUfoUnit& u) {
    SEfx* e = u.Effect;
    if (!e) return;
    float a[4], b[4];
    for (int i = 0; i < 4; ++i) {
        // A flash of 1 turns the first colour fully white and takes the second 80% of the way.
        a[i] = u.ColourA[i] + (1 - u.ColourA[i]) * Flash;
        b[i] = u.ColourB[i] + (1 - u.ColourB[i]) * 0.8f * Flash;
    }
    // Scattered pieces fade as they fly: at Progress 0.5 they keep 75% of their colour. Pieces
    // arriving after Reset do not fade, because Scattering is not set for them.
    if (Scattering)
        for (int i = 0; i < 3; ++i) a[i] *= 1 - Progress * Progress, b[i] *= 1 - Progress * Progress;
    const Vector3 pa = TransformCoord(u.HomeA, Placement), pb = TransformCoord(u.HomeB, Placement);
    const Vector3 toCam = NormalizedVector(VectorSub(Scene->CamPos, WorldPos));
    const Vector3 unitAt = u.Kind == UFO_RAY ? e->EndPosition : e->Position();
    // 1 when the unit lies in line with the camera, in front or behind, and 0 when it lies off to
    // the side. Glows are therefore strongest face on, rays and sparks strongest at the side. The
    // position used is the one the effect still has from before this call.
    const float c = std::fabs(VectorDot(toCam, NormalizedVector(VectorSub(unitAt, WorldPos))));
    float I = 0;
    switch (u.Kind) {
    case UFO_EDGE: I = Level * (Flash + 1); break;
    case UFO_GLOW: I = Level * c * c * (Flash + 1); break;
    case UFO_RAY: I = Level * (1 - c) * (1 - c) * (Flash + 1); break;
    // The core and the spark belong to the assembled body, so they vanish while Progress is above
    // 0.
    case UFO_CORE: I = Progress == 0 ? std::sqrt(Level) : 0.0f; break;
    case UFO_SPARK: I = Progress == 0 ? std::sqrt(Level) * (Flash + 1) * (1 - c * c * c) : 0.0f; break;
    default: break;
    }
    if (I <= 0.05f) {
        e->Visible = 0;
        e->HideParts();
        return;
    }
    e->Visible = 1;
    Vector3 pos = u.Kind == UFO_RAY || u.Kind == UFO_CORE ? WorldPos : pa;
    Vector3 end = pb;
    // Depends on edge, glow and ray having consecutive kind numbers.
    if (Progress > 0 && u.Kind >= UFO_EDGE && u.Kind <= UFO_RAY) {
        pos = LerpVector(pos, u.TargetPoint, Progress);
        if (u.Kind != UFO_GLOW) end = LerpVector(end, u.TargetEnd, Progress);
    }
    e->SetPosition(pos);
    if (u.Kind == UFO_EDGE || u.Kind == UFO_RAY) e->EndPosition = end;
    auto scaled = [I](const float in[4], float out[4]) {
        // Intensity goes into the colour channels only; alpha passes through unchanged.
        for (int i = 0; i < 3; ++i) out[i] = in[i] * I;
        out[3] = in[3];
    };
    switch (u.Kind) {
    case UFO_EDGE: scaled(a, e->Desc.Strip.Color), scaled(b, e->Desc.Strip.ColorB); break;
    case UFO_RAY: scaled(a, e->Desc.Strip.Color); break;
    case UFO_GLOW:
    case UFO_SPARK: scaled(a, e->Desc.Flare.Color), scaled(b, e->Desc.Flare.ColorB); break;
    case UFO_CORE: scaled(u.ColourA, e->Desc.Flare.Color), scaled(b, e->Desc.Flare.ColorB); break;
    default: break;
    }
}

bool SUfo::Reset(SUfo* const* swarms, int count) {
    // A timer of 0 makes the Update below reshuffle and steer at once, so the changing units have
    // effects before partners are sought for them.
    FlashTimer = 0;
    Update(0);
    UpdateTree(0);
    UnmatchedUnits = 0;
    for (int i = 0; i < UnitCount; ++i) {
        SUfoUnit& u = Units[i];
        const SUfoUnit* match = nullptr;
        // The partner needs an effect, since its position is read from there.
        auto fits = [&u](const SUfoUnit& o) { return o.Kind == u.Kind && o.Effect; };
        // A few random picks first, then every unit in turn: a list without
        // a unit of this kind leaves the unit where it is.
        for (int tries = 0; tries < 64 && !match && count > 0; ++tries) {
            const SUfo* s = swarms[RandBelow(count)];
            if (!s || s->UnitCount < 1) continue;
            const SUfoUnit& o = s->Units[RandBelow(s->UnitCount)];
            if (fits(o)) match = &o;
        }
        for (int k = 0; k < count && !match; ++k)
            for (int j = 0; swarms[k] && j < swarms[k]->UnitCount && !match; ++j)
                if (fits(swarms[k]->Units[j])) match = &swarms[k]->Units[j];
        if (!match) {
            ++UnmatchedUnits;
            continue;
        }
        u.TargetPoint = match->Effect->Position();
        u.TargetEnd = match->Effect->EndPosition;
    }
    Flash = std::fmax(Flash, 0.3f);
    // A timer above 0 starts the countdown in Update. Over the next 0.5 to 1 second the units
    // travel from the borrowed positions to their own.
    MoveDuration = MoveTimer = 0.5f + VisualRand15Fraction() * 0.5f;
    return true;
}

// Targets are fixed world positions and do not follow the body. With a point, all pieces head for
// it and their ends spread half a size around it; without one, they fly out to 3 sizes from the
// centre. If gather is set, the pieces start at these targets and come home.
bool SUfo::ScatterUnits(float duration, bool gather, const Vector3* point) {
    for (int i = 0; i < UnitCount; ++i) {
        SUfoUnit& u = Units[i];
        if (!u.Effect) continue;
        if (point) {
            u.TargetPoint = *point;
            u.TargetEnd = VectorAdd(*point, VectorScale(VisualRandomUnitVector(), Size * 0.5f));
        } else {
            u.TargetPoint = VectorAdd(WorldPos, VectorScale(VisualRandomUnitVector(), Size * 3));
            u.TargetEnd = VectorAdd(WorldPos, VectorScale(VisualRandomUnitVector(), Size * 2.5f));
        }
    }
    Gathering = gather;
    Flash = std::fmax(Flash, 0.6f);
    Scattering = 1;
    MoveDuration = duration;
    MoveTimer = 0;
    return true;
}

// ============================================================================
// SUfoLegion
// ============================================================================

bool SUfoLegion::Init(SScene* scene, int n) {
    const bool ok = SEntity::Init(scene, nullptr, ENT_UFOLEGION);
    QASSERT_AT(ok, "SEntity::Init(S, 0, 81)", kSufoShownFile, __LINE__);
    // A negative count gives an empty legion.
    Units.resize(size_t(n > 0 ? n : 0));
    for (LegionUnit& u : Units) {
        u.Direction = int(VisualRand15Fraction() * 6);
        u.Ani = DAniEfx::Create(scene->FlareSet, 12);
        QASSERT_AT(u.Ani, "U->Ani = DAniEfx::Create(Scene->FlareSet, 12)", kSufoShownFile, __LINE__);
        u.Ani->Size = (0.5f + VisualRand15Fraction()) * 100000;
        u.Ani->Rotation = VisualRand15Fraction() * 360;
        for (int i = 0; i < 3; ++i) u.Ani->Color[i] = 0.7f + VisualRand15Fraction() * 0.3f;
        u.Ani->Color[3] = 1;
        u.Ani->FrameRate = 20 + VisualRand15Fraction() * 20;
        // Modes 2 and 3 run through 2n - 1 frames: 10 images count as 19, which last 0.95 seconds
        // at 20 frames per second.
        const int frames = (u.Ani->Mode == 2 || u.Ani->Mode == 3) ? 2 * u.Ani->NumFrames - 1 : u.Ani->NumFrames;
        u.Ani->Duration = float(frames) / u.Ani->FrameRate;
        // Random starting times keep the sprites from animating in step.
        u.Ani->Time = VisualRand15Fraction() * u.Ani->Duration;
    }
    return true;
}

SUfoLegion::~SUfoLegion() {
    for (LegionUnit& u : Units)
        if (u.Ani) u.Ani->Release();
    Units.clear();
    if (Extra) Extra->Release();
}

// Each sprite has three values wandering within -1..1, used for elevation, azimuth and distance.
// They turn into a point around one of six axes.
void SUfoLegion::Update(float dt) {
    SEntity::Update(dt);
    for (LegionUnit& u : Units) {
        for (int k = 0; k < 3; ++k) {
            auto pick = [&] {
                u.Target[k] = VisualRand15Fraction() * 2 - 1;
                // 0.002 to 0.1 per second, so even the fastest sweep from -1 to 1 takes 20
                // seconds.
                u.Speed[k] = (0.001f + VisualRand15Fraction() * 0.049f) * 2;
            };
            // Speed 0 means not started, and a picked speed is never 0, so this seeding happens
            // once per value.
            if (u.Speed[k] == 0) {
                u.Value[k] = VisualRand15Fraction() * 2 - 1;
                pick();
                continue;
            }
            const float step = u.Speed[k] * dt;
            if (u.Target[k] > u.Value[k]) {
                u.Value[k] += step;
                if (u.Value[k] > u.Target[k]) u.Value[k] = u.Target[k], pick();
            } else {
                u.Value[k] -= step;
                if (u.Value[k] < u.Target[k]) u.Value[k] = u.Target[k], pick();
            }
        }
        // Both angles stay within 60 degrees of the main direction. Directions 0 to 3 add quarter
        // turns: +Z, +X, -Z, -X.
        const float e = u.Value[0] * kPi / 3;
        float a = u.Value[1] * kPi / 3;
        if (u.Direction < 4) a += float(u.Direction) * kPi / 2;
        // Between 150000 and 250000.
        const float D = 200000 + 50000 * u.Value[2];
        Vector3 p = MakeVector(std::sin(a) * std::cos(e) * D, std::sin(e) * D, std::cos(a) * std::cos(e) * D);
        // Directions 4 and 5 tip the +Z cone over, to +Y and to -Y.
        if (u.Direction == 4) std::swap(p.y, p.z);
        else if (u.Direction == 5) p = MakeVector(p.x, -p.z, p.y);
        if (!u.Ani) continue;
        u.Ani->Position = p;
        // Wraps the time so the animation loops; the test avoids fmod with a zero divisor, which
        // would give NaN.
        u.Ani->Time = u.Ani->Duration > 0 ? std::fmod(u.Ani->Time + dt, u.Ani->Duration) : 0.0f;
    }
}
