/*
 * Keeps a rift's curve moving and steers the openings that sit on it. Each rift update moves the
 * control points in the rift's own space, turns them into world-space node points along a Bezier
 * curve, and writes those nodes into the trails. An entry reads its rift's node points and scale
 * to place and size itself, then acts back on the rift by retargeting the control point it has
 * claimed. The rift and its entries therefore point at each other, and both destructors undo that
 * link. CreateEntry refreshes the rift before building an entry, because the entry picks its place
 * from the current nodes.
 */
#include "engine/holes/sslit.h"

#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "basic/render/dutils.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/holes/sdistortion.h"
#include "platform/random.h"
#include "platform/randomrange.h"

namespace {

constexpr const char* kSslitShownFile = "_engine/swormhole";

void Wander(SlitWobble& w, float dt, float lo, float hi, float s1, float s2) {
    WanderValue(w.Value, w.Target, w.Speed, dt, lo, hi, s1, s2, false, true);
}

// Nearest integer (halves away from zero).
int Nearest(float x) { return int(std::floor(x + 0.5f)); }

}  // namespace

// ============================================================================
// SSlit
// ============================================================================

Vector3 SSlit::RandomTarget(int i) {
    // The centres run from -1 to 1 in steps of 1/3, and each point strays up to 0.3 from its
    // centre along z: point 3 gets -0.3 to 0.3, point 4 about 0.03 to 0.63. The bands overlap a
    // little, but the points stay spread along the rift.
    const float s = 2.0f / 6.0f, c = float(i) * s - 1.0f;
    const float x = VisualRandomBetween(-0.9f, 0.9f), y = VisualRandomBetween(-0.9f, 0.9f);
    return MakeVector(x, y, VisualRandomBetween(c - 0.9f * s, c + 0.9f * s));
}

bool SSlit::Init(SScene* scene) {
    const bool ok = SEntity::Init(scene, nullptr, ENT_SLIT);
    QASSERT_AT(ok, "SEntity::Init(S, 0, 42)", kSslitShownFile, __LINE__);
    for (int i = 0; i < kPoints; ++i) Points[i].Set(RandomTarget(i), MakeVector(0, 0, 0), MakeVector(0, 0, 0));
    for (int i = 0; i < kTrails; ++i) {
        DTrail* t = DTrail::Create(scene->FlareSet);
        QASSERT_AT(t, "Trails[i] = DTrail::Create(Scene->FlareSet)", kSslitShownFile, __LINE__);
        const bool ring = t->SetCapacity(kNodes);
        QASSERT_AT(ring, "Trails[i]->SetCapacity(30)", kSslitShownFile, __LINE__);
        // WidthFactor is drawn once and kept, while Radius and ColorA hold only until the first
        // update that reaches the trails.
        for (int v = 0; v < kNodes; ++v) {
            TrailNode& n = t->NodeAt(v);
            n.WidthFactor = VisualRandomBetween(0.7f, 1.3f);
            n.Radius = 100.0f;
            n.ColorA[0] = n.ColorA[1] = n.ColorA[2] = n.ColorA[3] = 1.0f;
        }
        if (i == 0) {
            t->Texture = 11, t->CrossSection = 0, t->Blend = 6;
            TrailTexScale[i] = 10.0f;
        } else {
            t->Texture = 13, t->CrossSection = 1, t->Blend = 3;
            TrailTexScale[i] = VisualRandomBetween(0.7f, 1.3f);
        }
        Trails[i] = t;
    }
    Phase = VisualRandomBetween(0, 1);
    BoxMin = MakeVector(-0.3f, -0.3f, -0.3f);
    BoxMax = MakeVector(0.3f, 0.3f, 0.3f);
    Width = 1.0f;
    EndEffects = 1;
    Opacity = 0.5f;
    return true;
}

// An entry that outlives the rift keeps running with a null Rift: it stays at its own WorldPos,
// uses a fixed scale, and its destructor leaves the dead list alone.
SSlit::~SSlit() {
    ReleaseEndEffects();
    for (DTrail*& t : Trails)
        if (t) t->Release(), t = nullptr;
    // Entries outlive nothing of ours: they are children of nobody, so they
    // forget their rift here.
    for (PooledListNode* n = Entries.Head; n; n = n->Next) static_cast<SSlitEntry*>(n->Item)->Rift = nullptr;
    Entries.Clear();
}

// Slots are nulled as they are released, so Update can call this each frame while the ends are
// off, and the destructor can call it again.
void SSlit::ReleaseEndEffects() {
    for (SEfx*& e : EndEfx)
        if (e) e->RefCount = 0, e->Release(), e = nullptr;
}

void SSlit::Update(float dt) {
    SBoxedEntity::Update(dt);
    // Stays 0 when the end effects below cause an early return; the nodes and trails then keep
    // what the last full update gave them.
    NodesUpdated = 0;
    // Measures how far World stretches the local z axis, in thousands: a unit z that becomes 300
    // long gives 0.3. Trail widths and entry sizes are multiplied by it.
    Scale = VectorLength(TransformNormal(MakeVector(0, 0, 1), World)) * 0.001f;
    // 2. end effects
    if (EndsAttached && EndEffects) {
        for (int k = 0; k < 3; ++k) {
            // Effects already made are kept, so a retry after an early return goes on with the
            // first empty slot.
            if (EndEfx[k]) continue;
            const EffectDef* def = Scene->EfxBase ? &Scene->EfxBase->Effects[3] : nullptr;
            if (!def || !def->Id) return;
            SEfx* e = nullptr;
            if (k == 0) {
                e = SEfx::CreateFromDesc(Scene, *def, 0.3f);  // the small one between the ends
            } else {
                e = SEfx::CreateFromDesc(Scene, *def, 1.0f, k == 1 ? &EndA : &EndB);
            }
            if (!e) return;  // the rest of the update waits for an effect
            e->AddRef();
            EndEfx[k] = e;
        }
    } else {
        ReleaseEndEffects();
    }
    // 3. control points
    const Matrix4& inv = GetWorldInverse();
    for (int i = 0; i < kPoints; ++i) {
        CamMotion& m = Points[i];
        // EndA and EndB are world positions, so they go through the inverse here and come back
        // through World below. A Bezier curve meets its first and last control points, which puts
        // nodes 0 and 29 on the two ends.
        if (EndsAttached && (i == 0 || i == kPoints - 1)) {
            m.Set(TransformCoord(i == 0 ? EndA : EndB, inv), MakeVector(0, 0, 0), MakeVector(0, 0, 0));
            continue;
        }
        m.Update(dt);
        // A new target is chosen at 80 percent of the move, so a free point turns before it comes
        // to rest.
        if (!m.Moving || m.Elapsed >= 0.8f * m.Duration) {
            // The target is drawn before the time (the order the recorded
            // results were made with): the order of a call's arguments is
            // the compiler's.
            const Vector3 target = RandomTarget(i);
            m.MoveTo(VisualRandomBetween(6, 10), target, MakeVector(0, 0, 0));
        }
    }
    // 4. scroll
    Scroll += (Reversed ? -0.4f : 0.4f) * dt;
    // Subtracting the floor also wraps the reversed direction: -0.1 becomes 0.9. One cycle takes
    // 2.5 seconds.
    Scroll -= std::floor(Scroll);
    // 5. node points
    Vector3 cp[kPoints];
    for (int i = 0; i < kPoints; ++i) cp[i] = Points[i].Position;
    float amplitude[kNodes];
    for (int v = 0; v < kNodes; ++v) {
        const float w = float(v) / 29.0f;
        Vector3 b;
        BezierPoint(&b, cp, w, kPoints);
        NodePoints[v] = TransformCoord(b, World);
        float g;
        // g is the distance from the middle of the curve, so the amplitude falls to 0 at a closed
        // end: w = 0.25 gives 1 - 0.5^4 = 0.94, w = 0 gives 0. An open end keeps its half at full
        // Width.
        if (w < 0.5f) g = EndAOpen ? 0.0f : 0.5f - w;
        else g = EndBOpen ? 0.0f : w - 0.5f;
        amplitude[v] = (1 - std::pow(2 * g, 4.0f)) * Width;
        // Speeds VisualRandomBetween(0.5, 1.0) x 0.4 per second over the span of 0.4.
        for (SlitWobble& wb : Wobble[v]) Wander(wb, dt, 0.8f, 1.2f, 0.5f, 1.0f);
    }
    // 6. trails
    for (int i = 0; i < kTrails; ++i) {
        DTrail* t = Trails[i];
        for (int v = 0; v < kNodes; ++v) {
            TrailNode& n = t->NodeAt(v);
            n.Position = NodePoints[v];
            const float amp = amplitude[v];
            if (i == 0) {
                n.Radius = amp * 0.02f * Scale * 300.0f;
                n.ColorA[0] = n.ColorA[1] = n.ColorA[2] = n.ColorA[3] = amp;
            } else {
                // Trails 1 to 8 sit an eighth of a cycle apart and shrink as they age. With Scroll
                // 0.9, trail 3 has a = 0.25 + 0.9 - 1 = 0.15. The ramp is 0 at both ends of the
                // cycle, which hides the jump from a = 1 back to 0.
                float a = float(i - 1) / 8.0f + Scroll;
                a -= std::floor(a);
                const float ramp = a < 0.9f ? a / 0.9f : (1 - a) / 0.1f;
                n.Radius = (1 - a) * amp * Scale * 300.0f;
                const DColor c = HeatToColor(0.75f * a);
                const float k = ramp * ramp * amp;
                n.ColorA[0] = c.b * k;
                // Colours are stored blue, green, red, alpha. Only green and red flicker, by a
                // factor per node that the eight outer trails share.
                n.ColorA[1] = c.g * k * Wobble[v][1].Value;
                n.ColorA[2] = c.r * k * Wobble[v][2].Value;
                n.ColorA[3] = c.a * k;
            }
            if (v == 0) {
                n.TexCoord = Phase;
            } else {
                t->TexScale = TrailTexScale[i] * Scale;
                t->UpdateNodeTexCoord(v);
            }
        }
    }
    NodesUpdated = 1;
}

// The zero-time tree update brings Scale and NodePoints up to date before Init searches them. On
// failure the delete also takes the entry off the rift's list; on success the zero-time Update
// places and sizes it before it is returned.
SSlitEntry* SSlit::CreateEntry(const Vector3& point, bool a, bool b) {
    UpdateTree(0);
    auto* e = new SSlitEntry();
    if (!e->Init(this, point, a, b) || !e->Prepare() || !e->PrepareTree()) {
        delete e;
        return nullptr;
    }
    e->Update(0);
    return e;
}

// ============================================================================
// SSlitEntry
// ============================================================================

bool SSlitEntry::Init(SSlit* rift, const Vector3& point, bool a, bool b) {
    Size = 300.0f;
    const float white[4] = {1, 1, 1, 1};
    // This radius and colour last only until the entry's first Update, which derives both from its
    // state.
    SWormhole::Init(rift->Scene, 6000.0f, WORMHOLE_FLARE_A | WORMHOLE_FLARE_B, white, ENT_SLITENTRY);
    MaxParticles = 10;
    Rift = rift;
    rift->Entries.Append(this);
    Point = point;
    Slot = -1;
    // With a alone the entry claims a control point and later pulls it toward Point. With b it
    // sits on the last node. Otherwise, or when all five points are taken, it takes the nearest
    // node and pulls nothing.
    if (a && !b) {
        // The free control point (1..5) whose node lies nearest the point.
        float best = 0;
        for (int i = 1; i <= 5; ++i) {
            bool used = false;
            for (PooledListNode* n = rift->Entries.Head; n; n = n->Next) {
                auto* other = static_cast<SSlitEntry*>(n->Item);
                if (other != this && other->Slot == i) used = true;
            }
            if (used) continue;
            // Control point i corresponds to node 5i, so the candidates are nodes 5, 10, 15, 20
            // and 25.
            const int node = Nearest(float(i) / 6.0f * 30.0f);
            const float d = VectorLength(VectorSub(rift->NodePoints[node < 30 ? node : 29], point));
            if (Slot < 0 || d < best) Slot = i, best = d;
        }
        // The jitter of 0.2 of a slot is one node either way: slot 3 lands on node 14, 15 or 16.
        if (Slot >= 0) NodeIndex = Nearest((float(Slot) + VisualRandomBetween(-0.2f, 0.2f)) / 6.0f * 30.0f);
    }
    if (b) {
        NodeIndex = 29;
    } else if (Slot < 0) {
        float best = 0;
        for (int v = 3; v <= 26; ++v) {
            const float d = VectorLength(VectorSub(rift->NodePoints[v], point));
            if (v == 3 || d < best) NodeIndex = v, best = d;
        }
    }
    if (NodeIndex < 0) NodeIndex = 0;
    if (NodeIndex > 29) NodeIndex = 29;
    Distortion = new SPlanarDist();
    const bool lens = Distortion->Init(Scene);
    QASSERT_AT(lens, "(Distortion = new SPlanarDist)->Init(Scene)", kSslitShownFile, __LINE__);
    const bool prepared = Distortion->PrepareTree();
    QASSERT_AT(prepared, "Distortion->PrepareTree()", kSslitShownFile, __LINE__);
    Timer = 0.2f;
    State = b ? 10 : 0;
    return true;
}

SSlitEntry::~SSlitEntry() {
    delete Distortion;
    Distortion = nullptr;
    if (Rift) Rift->Entries.Remove(this);
}

// Turns State and Timer into the opening measure k, from which radius, colours and lens follow.
// Local, Radius, Drift and the colours must be set before SWormhole::Update, which places the
// flares and streaks with them. In state 3 the entry may delete itself here, so a caller must not
// touch it afterwards.
void SSlitEntry::Update(float dt) {
    Timer -= dt;
    float k = 1;
    switch (State) {
    case 0:
        // k climbs from 0 to 1.2 in 0.2 seconds (0.6 at Timer 0.1), then state 1 lets it settle
        // from 1.2 to 1.
        if (Timer > 0) k = (1 - Timer / 0.2f) * 1.2f;
        else State = 1, Timer = 0.2f, k = 1.2f;
        break;
    case 1:
        if (Timer > 0) k = Timer / 0.2f * 0.2f + 1;
        else State = 2, k = 1;
        break;
    case 2:
        k = 1;
        break;
    case 3:
        if (Timer <= 0) {
            delete this;
            return;
        }
        k = Timer / 5.0f;
        break;
    case 10:
        WanderValue(Breath, BreathTarget, BreathSpeed, dt, 0.7f, 1.5f, 0.1f, 0.3f, false, true);
        k = Breath;
        break;
    default:
        break;
    }
    K = k;
    const float riftScale = Rift ? Rift->Scale : 0.001f;
    // With Size 300 and a rift scale of 1, s is 9000, the radius at k = 1.
    const float s = riftScale * 30.0f * Size;
    Radius = s * k;
    const float c = std::sqrt(std::fmax(k, 0.0f)), h = 0.6f * k;
    auto heat = [](float x, float m, float* out) {
        const DColor col = HeatToColor(x);
        out[0] = col.b * m, out[1] = col.g * m, out[2] = col.r * m, out[3] = col.a;
    };
    heat(h, c, WormColour);
    heat(h - 0.2f, 0.5f * c, OuterColour);
    heat(h - 0.1f, 0.3f * c, InnerColour);
    const Vector3 position = Rift ? Rift->NodePoints[NodeIndex] : WorldPos;
    Local = TranslationMatrix(position.x, position.y, position.z);
    // Points from the node toward Point; the base class adds it to the streaks' outer ends, so
    // they bend that way.
    Drift = VectorScale(NormalizedVector(VectorSub(Point, position)), riftScale * 1000.0f * Size);
    SWormhole::Update(dt);
    if (Rift && Slot >= 0) {
        CamMotion& m = Rift->Points[Slot];
        const Vector3 target = TransformCoord(Point, Rift->GetWorldInverse());
        // The rift gives this point a random target again late in each move. Comparing targets
        // notices that, or a moved rift, and restarts the pull without restarting it each frame.
        if (!m.Moving || VectorLength(VectorSub(m.TargetPos, target)) > 1e-6f) m.MoveTo(2.0f, target, MakeVector(0, 0, 0));
    }
    // Distortion doubles as the once-only flag: it is deleted below, so a closing entry makes one
    // sphere. The entry keeps no pointer to it.
    if (State == 3 && Timer < 4.6f && Distortion) {
        auto* sphere = new SSphereDist();
        const bool ok = sphere->Init(Scene);
        QASSERT_AT(ok, "(Shock = new SSphereDist)->Init(Scene)", kSslitShownFile, __LINE__);
        sphere->Local = TranslationMatrix(WorldPos.x, WorldPos.y, WorldPos.z);
        sphere->Size = 0.01f * s;
        sphere->Strength = 0.5f;
        sphere->GrowthSpeed = 0.15f * s;
        const bool prepared = sphere->PrepareTree();
        QASSERT_AT(prepared, "Shock->PrepareTree()", kSslitShownFile, __LINE__);
        delete Distortion;
        Distortion = nullptr;
    }
    if (Distortion) {
        Distortion->Local = TranslationMatrix(WorldPos.x, WorldPos.y, WorldPos.z);
        Distortion->Size = 50.0f * s;
        // While closing, the lens fades from 1 at Timer 5 through 0.5 at 4.8 to 0 at 4.6, just
        // where the sphere takes over.
        Distortion->Strength = State == 3 ? (Timer - 4.6f) / 0.4f : k;
    }
}
