/*
 * Init builds the index list once; Update then recomputes all vertices on the CPU. It turns the
 * scanner's position into the target's frame, casts a ray from there through each point of three
 * upright strands, and bends the points that hit onto the unit sphere. The results go to Written
 * and Glow first and reach the vertex buffer only if there is one, so the motion also runs without
 * a device. Render draws what the last Update left in that buffer.
 */
#include "engine/crafts/sscanner.h"

#include <cmath>
#include <cstring>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/render/dresource.h"
#include "engine/shields/fxdraw.h"
#include "platform/random.h"

namespace {

float R01() { return VisualRand15Fraction(); }

// Moves toward the target; on reaching or passing it stops there and picks
// the next target and speed.
template <class Pick>
void Move(ScannerWander& w, float dt, Pick pick) {
    // Any overshoot is dropped, and at most one target is picked per call. A target equal to the
    // current value takes the falling branch and is replaced at once, so the value can't stick
    // there.
    const float step = w.Speed * dt;
    if (w.Target > w.Current) {
        w.Current += step;
        if (w.Current >= w.Target) w.Current = w.Target, pick(w);
    } else {
        w.Current -= step;
        if (w.Current <= w.Target) w.Current = w.Target, pick(w);
    }
}

// The nearer hit of the ray o + t d (d unit) with the unit sphere.
bool RaySphere(const Vector3& o, const Vector3& d, Vector3* hit) {
    // Roots of t*t + 2bt + c = 0. From (0,0,2) along (0,0,-1): b = -2, c = 3, disc = 1, t = 1, hit
    // (0,0,1). An origin inside the sphere makes c negative and t negative, so it counts as a
    // miss.
    const float b = VectorDot(o, d), c = VectorDot(o, o) - 1.0f;
    const float disc = b * b - c;
    if (disc < 0) return false;
    const float t = -b - std::sqrt(disc);
    if (t < 0) return false;
    *hit = VectorAdd(o, VectorScale(d, t));
    return true;
}

}  // namespace

bool SScanner::Init(SScene* scene, int32_t type) {
    if (!SEntity::Init(scene, nullptr, type)) return false;
    Opacity = 0.5f;
    TargetFrame = IdentityMatrix();
    for (int s = 0; s < kStrands; ++s) Strands[s].Base = MakeVector(float(s - 1) * 0.5f, 0, 0);
    Written = new FxLitVertex[kVertices]();
    if (!DS->Device) return true;
    Vertices = CreateFxVertices(DS, kFxLitFvf, sizeof(FxLitVertex), kVertices);
    if (!Vertices) return false;
    uint16_t idx[kTriangles * 3];
    uint16_t* p = idx;
    for (int s = 0; s < kStrands; ++s)
        for (int j = 0; j < kPoints - 1; ++j) {
            // A strand has 41 points of 4 vertices, hence 164. The apex column needs one triangle
            // per segment because its vertices coincide; the two outer bands need two each. 5
            // triangles * 40 segments * 3 strands = 600.
            const int b = 164 * s + 4 * j;
            for (int i : {b, b + 5, b + 1, b + 1, b + 5, b + 2, b + 2, b + 5, b + 6, b + 2, b + 6, b + 3, b + 3, b + 6,
                          b + 7})
                *p++ = uint16_t(i);
        }
    Indices = CreateFxIndices(DS, idx, kTriangles * 3);
    return Indices != nullptr;
}

SScanner::~SScanner() {
    ReleaseFxBuffer(Vertices);
    ReleaseFxBuffer(Indices);
    delete[] Written;
}

void SScanner::Update(float dt) {
    SEntity::Update(dt);
    const float spacing = 2 * HalfWidth / float(kPoints - 1);
    if (Game && Game->FirstTick && dt > 0) Alternate = !Alternate;
    // The target is the unit sphere only in its own frame, so the apex has to be brought there
    // before any ray is cast.
    const Vector3 apex = TransformCoord(WorldPos, InverseMatrix(TargetFrame));
    // Rotated frame: +Z toward the apex; F carries it to the world.
    const Matrix4 F = MultiplyMatrix(
        MultiplyMatrix(UniformScalingMatrix(SphereScale != 0 ? 1.0f / SphereScale : 1.0f),
                       OrientationFromDirection(IsNearZeroVector(apex) ? MakeVector(0, 0, 1) : apex)),
        TargetFrame);
    const Vector3 a = MakeVector(0, 0, VectorLength(apex));
    const float A = WanderAmplitude, s2 = SphereScale * SphereScale;
    FxLitVertex* v = Written;
    for (int s = 0; s < kStrands; ++s) {
        ScannerStrand& st = Strands[s];
        auto pickLateral = [A](ScannerWander& w) {
            w.Target = -A + 2 * A * R01();
            w.Speed = (0.1f + 0.3f * R01()) * 2 * A;
        };
        // Speed 0 marks a value that has not started yet: it gets a random place instead of
        // drifting out from 0.
        if (st.Lateral.Speed == 0) {
            st.Lateral.Current = -A + 2 * A * R01();
            pickLateral(st.Lateral);
        } else {
            Move(st.Lateral, dt, pickLateral);
        }
        float y = HalfWidth;
        for (int k = 0; k < kPoints; ++k, y -= spacing) {
            ScannerPoint& pt = st.Points[k];
            // Jitter swings between -0.03 and 0.03 at 0.12 to 0.24 per second, so one crossing
            // takes a quarter to half a second.
            auto pickJitter = [](ScannerWander& w) {
                w.Target = w.Target > 0 ? -0.03f : 0.03f;
                w.Speed = (2 + 2 * R01()) * 0.06f;
            };
            auto pickPhase = [](ScannerWander& w) {
                w.Target = w.Target > 0.5f ? 0.0f : 1.0f;
                w.Speed = 1 + R01();
            };
            if (pt.Jitter.Speed == 0) pt.Jitter.Current = -0.03f + 0.06f * R01(), pickJitter(pt.Jitter);
            else Move(pt.Jitter, dt, pickJitter);
            if (pt.Phase.Speed == 0) pickPhase(pt.Phase);
            else Move(pt.Phase, dt, pickPhase);
            Vector3 P = MakeVector(st.Base.x + st.Lateral.Current + pt.Jitter.Current, st.Base.y + y, st.Base.z);
            // The ray runs from the apex through the point on the plane z = 0; a point whose ray
            // misses the sphere stays on that plane.
            const Vector3 dir = NormalizedVector(VectorSub(P, a));
            Vector3 hitPoint;
            const bool hit = RaySphere(a, dir, &hitPoint);
            if (hit) P = hitPoint;
            const Vector3 n = SurfaceNormals ? NormalizedVector(P) : dir;
            const float fade = (1 - std::fabs(y) / HalfWidth) * Intensity;
            const float phase = pt.Phase.Current * (Alternate ? 1.0f : 0.6f);
            float c[4];
            for (int i = 0; i < 4; ++i) c[i] = ColourA[i] + (ColourB[i] - ColourA[i]) * phase;
            if (FlickerOn && VisualRand15() < 16384) {
                const float f = 0.5f + 0.5f * R01();
                for (int i = 0; i < 4; ++i) c[i] += (FlickerColour[i] - c[i]) * f;
            }
            const Vector3 Q = VectorAdd(P, VectorScale(n, 0.5f));
            float g = 1;
            // Glow grows toward the rim of the sphere's outline at this x. With SphereScale 1, Q.x
            // = 0 and Q.y = 0.75, the ratio is 0.75 and g = 0.5; up to half the height g is 0. The
            // r > 0 test keeps the root and the division valid.
            if (!SurfaceNormals && hit && Q.x < SphereScale) {
                const float r = s2 - Q.x * Q.x;
                g = r > 0 ? std::fmin(std::fmax((std::fabs(Q.y / std::sqrt(r)) - 0.5f) * 2, 0.0f), 1.0f) : 0.0f;
            }
            Glow[s][k] = g;
            const bool softEnd = k == 0 || k == kPoints - 2;
            auto put = [](FxLitVertex* o, const Vector3& p, uint32_t colour) {
                o->x = p.x, o->y = p.y, o->z = p.z;
                o->diffuse = colour;
                o->specular = 0;
                o->u = o->v = 0;
            };
            put(v++, WorldPos,
                FxPack(EdgeColour[0] * fade, EdgeColour[1] * fade, EdgeColour[2] * fade, softEnd ? 0.0f : EdgeColour[3] * fade));
            put(v++, TransformCoord(P, F), FxPack(c[0] * fade, c[1] * fade, c[2] * fade, c[3] * fade));
            put(v++, TransformCoord(Q, F), FxPack(c[0] * fade * g, c[1] * fade * g, c[2] * fade * g, c[3] * fade * g));
            // Colour 0 at the far vertex lets the outer band fade out to nothing.
            put(v++, TransformCoord(VectorAdd(P, VectorScale(n, 5 * HalfWidth)), F), 0);
        }
    }
    if (!Vertices) return;
    void* out = nullptr;
    DS->LockVertexBuffer(Vertices, 0, 0, &out, GFXLOCK_DISCARD,
                         "DS->LockVertexBuffer(Vertices, 0, 0, (void**)&V, D3DLOCK_DISCARD)");
    std::memcpy(out, Written, sizeof(FxLitVertex) * kVertices);
    Vertices->Buffer->Unlock();
}

void SScanner::Render() {
    if (!DS->Device || !Vertices || !Indices) return;
    // The vertices are already in world space.
    DS->SetWorldTransform(IdentityMatrix());
    FxDrawGlowList(DS, kFxLitFvf, Vertices, sizeof(FxLitVertex), Indices, kVertices, kTriangles);
}
