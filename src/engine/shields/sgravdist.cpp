/*
 * Draws a funnel of glowing rings along the direction of Target, with a flare and a looping sound
 * driven by the same Level. Init makes the flare, the sound and the ring data; Update uses them
 * without null checks, so Init must have succeeded first. Update turns Level into placement,
 * flare, sound and scroll, then rebuilds the vertices from RingPoints and PointColours. Render
 * draws what the last Update left, with the flare's Visible flag as the gate between them.
 */
#include "engine/shields/sgravdist.h"

#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "basic/maths/angles.h"
#include "basic/render/dresource.h"
#include "basic/sound/soundset.h"
#include "engine/crafts/scrafts.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/shields/fxdraw.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"
#include "platform/randomrange.h"

namespace {

constexpr const char* kSgravdistShownFile = "_engine/sshield";
constexpr uint32_t kFvf = GFXFVF_XYZ | GFXFVF_DIFFUSE;

struct FunnelVertex {
    float x, y, z;
    uint32_t diffuse;
};
// The size serves as the vertex stride and must match kFvf: three floats and one packed colour, 12
// + 4 bytes.
static_assert(sizeof(FunnelVertex) == 16, "funnel vertex");

float WrapAngle(float a) {
    // fmod keeps the sign of its first argument, so a negative remainder is lifted by a full turn.
    // 3.5 becomes 6.64, then 0.36, then -2.78.
    a = std::fmod(a + kPi, 2.0f * kPi);
    if (a < 0) a += 2.0f * kPi;
    return a - kPi;
}

}  // namespace

bool SGravDist::Init(SShip* ship) {
    const bool ok = SEntity::Init(ship->Scene, nullptr, ENT_GRAVDIST);
    QASSERT_AT(ok, "SEntity::Init(Ship->Scene, 0, 91)", kSgravdistShownFile, __LINE__);
    Opacity = 0.5f;
    Ship = ship;
    Flare = Scene->FlareSet ? DFlare::Create(Scene->FlareSet) : nullptr;
    QASSERT_AT(Flare, "Flare = DFlare::Create(Scene->FlareSet)", kSgravdistShownFile, __LINE__);
    Flare->SetType(false, 2);
    DSoundSet* sounds = Scene->EfxBase ? Scene->EfxBase->SoundSet : nullptr;
    Sound = sounds ? DSoundSrc::Create(sounds, 116) : nullptr;
    QASSERT_AT(Sound, "Sound = DSoundSrc::Create(Scene->EfxBase->SoundSet, 116)", kSgravdistShownFile, __LINE__);
    Sound->Level = 0;
    Segments = kSegments, Rings = kRings, VertexCount = kVertices, TriangleCount = kTriangles;
    Phase = VisualRandomBetween(-kPi, kPi);
    const bool mesh = CreateMesh();
    QASSERT_AT(mesh, "CreateMesh()", kSgravdistShownFile, __LINE__);
    return true;
}

bool SGravDist::CreateMesh() {
    // Ring data is made before the device check, so Update can still run and fill Written when
    // there is no device.
    RingPoints = new GravRingPoint[kVertices];
    PointColours = new float[kVertices][4];
    for (int r = 0; r < kRings; ++r) MakeRing(r);
    if (!DS->Device) return true;
    Vertices = CreateFxVertices(DS, kFvf, sizeof(FunnelVertex), kVertices);
    uint16_t idx[kTriangles * 3];
    uint16_t* p = idx;
    // Two triangles join each segment to the next ring, and n1 wraps from 19 to 0 to close the
    // tube. The last ring starts no strip, hence 19 * 20 * 2 = 760.
    for (int i = 0; i < kRings - 1; ++i)
        for (int n = 0; n < kSegments; ++n) {
            const int n1 = (n + 1) % kSegments, S = kSegments;
            *p++ = uint16_t(i * S + n), *p++ = uint16_t((i + 1) * S + n), *p++ = uint16_t(i * S + n1);
            *p++ = uint16_t(i * S + n1), *p++ = uint16_t((i + 1) * S + n), *p++ = uint16_t((i + 1) * S + n1);
        }
    Indices = CreateFxIndices(DS, idx, kTriangles * 3);
    return Vertices && Indices;
}

void SGravDist::MakeRing(int ring) {
    for (int i = 0; i < kSegments; ++i) {
        // A ring keeps the Phase of the moment it was made. Phase moves on before the next one,
        // and that offset between neighbours is the twist.
        const float a = -Phase + float(i) * 2.0f * kPi / float(kSegments);
        GravRingPoint& p = RingPoints[ring * kSegments + i];
        p.c = std::cos(a), p.s = std::sin(a);
        const float k = VisualRandomBetween(0, 1);
        float* c = PointColours[ring * kSegments + i];
        c[0] = 0.5f * k, c[1] = 0.7f * k, c[2] = 1.0f - 0.1f * k, c[3] = 1.0f;
    }
}

SGravDist::~SGravDist() {
    ReleaseFxBuffer(Indices);
    ReleaseFxBuffer(Vertices);
    delete[] PointColours;
    delete[] RingPoints;
    PointColours = nullptr;
    RingPoints = nullptr;
    if (Sound) Sound->Release();
    if (Flare) Flare->Release();
    Sound = nullptr;
    Flare = nullptr;
}

void SGravDist::Update(float dt) {
    Flare->Visible = 0;
    if (!Ship || !Ship->Visible) return;
    const Matrix4& toBox = Ship->GetWorldToBox();
    // Subtracting the transformed world origin cancels the translation of the box matrix, so
    // Target counts as a direction in world space, not as a place.
    const Vector3 o = TransformCoord(MakeVector(0, 0, 0), toBox);
    const Vector3 p = TransformCoord(Target, toBox);
    World = MultiplyMatrix(TransposeMatrix(LookAlongMatrix(VectorSub(p, o))), Ship->GetBoxToWorld());
    WorldPos = MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]);
    if (Level < 0.001f) {
        Fill = Over = 0;
        Sound->Level = 0;
        return;
    }
    // Level 0.6 gives f = 0.6 and t = 0; level 1.4 gives f = 1 and t = 0.4.
    const float f = std::fmin(Level, 1.0f), t = std::fmax(Level - 1.0f, 0.0f);
    Fill = f, Over = t;
    const float scale = Ship->ShieldScale;
    const float g = (2 * f + 1) * scale;
    const float op = Ship->Opacity;
    Flare->Visible = 1;
    // The funnel pinches at q = -1, which is z = -g, so the flare sits in the waist.
    Flare->Position = TransformCoord(MakeVector(0, 0, -g), World);
    Flare->Size = Ship->BoxReach * f * (15 * t + 6);
    const float a[4] = {op, op, op, 1}, b[4] = {0.2f * op, 0.5f * op, op, 1};
    std::memcpy(Flare->ColorA, a, sizeof a);
    std::memcpy(Flare->ColorB, b, sizeof b);
    std::memcpy(Sound->Position, &Ship->WorldPos, sizeof Sound->Position);
    if (t > 0) {
        Sound->Level = 0;
    } else {
        Sound->Level = std::fmin(f / 0.2f, 1.0f);
        Sound->Pitch = 0.5f * f + 0.5f;
    }
    const float x = dt * (0.2f + 0.8f * f);
    Phase = WrapAngle(Phase + 4.363323f * x);
    Scroll += 7 * x;
    // Dropping ring 0 and taking 1 off Scroll cancel out: ring 1 at Scroll 1 stands where ring 0
    // stands at Scroll 0, so nothing jumps.
    if (Scroll >= 1) {
        // One shift at most, however long the step.
        Scroll -= 1;
        std::memmove(RingPoints, RingPoints + kSegments, sizeof(GravRingPoint) * kSegments * (kRings - 1));
        std::memmove(PointColours, PointColours + kSegments, sizeof(float[4]) * kSegments * (kRings - 1));
        MakeRing(kRings - 1);
        ++RingShifts;
    }
    // At Scroll 0 the rings span q from -M to 0.5 in 19 steps of N. With t = 0, M is 2 and N about
    // 0.13.
    const float M = 20 * t + 2, N = (M + 0.5f) / 19.0f;
    FunnelLength = M;
    FunnelVertex verts[kVertices];
    for (int r = 0; r < kRings; ++r) {
        const float q = -M - Scroll * N + float(r) * N;
        // Zero at q = -1, 3.3 * scale at q = -2 and -1.1 * scale at q = 0; a negative radius just
        // turns the ring by half a circle.
        const float radius = (q * q - 1) * 1.1f * scale;
        const float z = q * g;
        // Brightness peaks at the waist and reaches 0 one step N before either end, so rings are
        // black when they are added or dropped.
        float S = q >= -1 ? 1 - (q + 1) / (1.5f - N) : 1 - (-1 - q) / (M - 1 - N);
        if (S < 0) S = 0;
        if (q < -1) S = S * S;
        const float B = 0.5f * op * f * S * S;
        for (int i = 0; i < kSegments; ++i) {
            const int k = r * kSegments + i;
            FunnelVertex& v = verts[k];
            v.x = RingPoints[k].c * radius, v.y = RingPoints[k].s * radius, v.z = z;
            const float* c = PointColours[k];
            v.diffuse = Written[k] = FxPack(c[0] * B, c[1] * B, c[2] * B, c[3]);
        }
    }
    if (!Vertices) return;
    void* out = nullptr;
    DS->LockVertexBuffer(Vertices, 0, 0, &out, GFXLOCK_DISCARD,
                         "DS->LockVertexBuffer(Vertices, 0, 0, (void**)&V, D3DLOCK_DISCARD)");
    std::memcpy(out, verts, sizeof verts);
    Vertices->Buffer->Unlock();
}

void SGravDist::PreRender() { Renderable = 1; }

void SGravDist::Render() {
    if (!Flare->Visible || !Vertices || !DS->Device) return;
    GfxDevice* d = DS->Device;
    DS->SetWorldTransform(World);
    FxDrawGlowList(DS, kFvf, Vertices, sizeof(FunnelVertex), Indices, kVertices, kTriangles);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
}
