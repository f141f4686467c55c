/*
 * Animates and draws a vortex made of flares, streaks running between its centre and its rim, and
 * two textured plates. Init creates the parts its flags ask for, and Update advances pulse, shell
 * rotation, streaks and plate scroll. Flares and streaks belong to the scene's flare set, so
 * Update only writes their positions, sizes and colours; PreRender and Render deal with the
 * plates, which are turned to face the camera. Plate vertices live in PlateCopy, which is edited
 * in memory and then uploaded whole. A derived class sets Radius, Drift and the colours before
 * calling Update, as they are read there.
 */
#include "engine/holes/swormhole.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "basic/core/error.h"
#include "basic/maths/angles.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "engine/effects/dflares.h"
#include "engine/shields/fxdraw.h"
#include "platform/random.h"
#include "platform/randomrange.h"

namespace {

constexpr const char* kSwormholeShownFile = "_engine/swormhole";
constexpr int kPlateRings = 20;

// fmod keeps the sign of x, so a negative remainder is lifted by one: -0.25 becomes 0.75.
float Wrap1(float x) {
    x = std::fmod(x, 1.0f);
    return x < 0 ? x + 1.0f : x;
}

// Shell k ends at (k+1)^2 / 25, so shells get thicker outward: 0.04, 0.16, 0.36 and so on.
// Progress 0.1 falls in shell 1; progress past the last boundary counts as the last shell.
int ShellOf(float progress) {
    for (int k = 0; k < kWormholeShells; ++k)
        if (progress < float((k + 1) * (k + 1)) / 25.0f) return k;
    return kWormholeShells - 1;
}

}  // namespace

bool SWormhole::Init(SScene* scene, float radius, uint32_t flags, const float colour[4], int32_t type) {
    const bool ok = SEntity::Init(scene, nullptr, type);
    QASSERT_AT(ok, "SEntity::Init(S, 0, typ)", kSwormholeShownFile, __LINE__);
    Flags = flags;
    Radius = radius;
    std::memcpy(WormColour, colour, sizeof WormColour);
    SpinRate = kPi / 180.0f;
    PlateVRate = PlateURate = ParticleSpeed = 0.02f;
    MaxParticles = 100;
    StreakWidth = 0.02f;
    TrailBlend = 2;
    ClosedPlates = !(flags & WORMHOLE_CONE);
    ExtraRotation = IdentityMatrix();
    TrailSet = scene->FlareSet;
    // The parentheses value-initialise the array, so each Trail starts null; Update reads a null
    // Trail as a slot that has not been used yet.
    Particles = new WormholeParticle[kWormholeParticles]();
    // Flares and particle streaks belong to the scene's flare set: a scene
    // made without flares shows the vortex's shells and plates only.
    NoStreaks = !scene->FlareSet;
    // Only the local copy loses the flare bits. Flags keeps what was asked for, so later code
    // tests the flare pointers instead.
    if (NoStreaks) flags &= ~uint32_t(WORMHOLE_FLARE_A | WORMHOLE_FLARE_B | WORMHOLE_FLARE_C);
    if (flags & WORMHOLE_FLARE_A) {
        FlareA = DFlare::Create(scene->FlareSet);
        QASSERT_AT(FlareA, "FlareA = DFlare::Create(Scene->FlareSet)", kSwormholeShownFile, __LINE__);
        FlareA->Flags = 1;
        FlareA->Elements = FlareA->HiddenElements = 0x4;
    }
    if (flags & WORMHOLE_FLARE_B) {
        FlareB = DFlare::Create(scene->FlareSet);
        QASSERT_AT(FlareB, "FlareB = DFlare::Create(Scene->FlareSet)", kSwormholeShownFile, __LINE__);
    }
    if (flags & WORMHOLE_FLARE_C) {
        FlareC = DFlare::Create(scene->FlareSet);
        QASSERT_AT(FlareC, "FlareC = DFlare::Create(Scene->FlareSet)", kSwormholeShownFile, __LINE__);
        FlareC->Flags = 25;
        FlareC->Elements = FlareC->HiddenElements = 0x4;
        FlareC->Size = 6;
        const float c[4] = {0.8f, 0.9f, 1.0f, 1.0f};
        std::memcpy(FlareC->ColorA, c, sizeof c);
    }
    for (int k = 0; k < kWormholeShells; ++k) {
        WormholeShell& s = Shells[k];
        s.Inner = float(k * k) / 25.0f;
        s.Outer = float((k + 1) * (k + 1)) / 25.0f;
        const float inv = 1.0f / s.Outer;
        // SpinB is chosen so that SpinA^2 + SpinB^2 = inv^2, which fixes the total speed while the
        // axis stays random. Inner shells turn faster: shell 0 has inv 25 and shell 1 has 6.25, in
        // degrees per second at the default SpinRate. SpinA stays below inv, which keeps the root
        // real.
        s.SpinA = inv * VisualRandomBetween(0.1f, 0.9f);
        s.SpinB = std::sqrt(inv * inv - s.SpinA * s.SpinA);
        s.Rotation = IdentityMatrix();
    }
    const bool plates = RestorePlates();
    QASSERT_AT(plates, "RestorePlates()", kSwormholeShownFile, __LINE__);
    for (float& s : PlateScroll) s = VisualRandomBetween(0, 1);
    BoxMin = MakeVector(-1, -1, -1);
    BoxMax = MakeVector(1, 1, 1);
    return true;
}

// Builds the plates for Init and again for OnRestore. The texture and buffers are created only
// when missing, while the vertices are rewritten on each call. It succeeds without plates or
// without a device; a missing texture is the case that returns false.
bool SWormhole::RestorePlates() {
    if (!(Flags & WORMHOLE_PLATES)) return true;
    if (!PlateTexture) PlateTexture = DTexture::GetTexture(DS, "starfields\\mist");
    if (!PlateTexture) return false;
    // A closed plate joins its last column to its first. An open one needs a 21st column at the
    // same angle as column 0, because there u has reached 1 instead of 0.
    const int columns = ClosedPlates ? 20 : 21;
    // Two plates of 20 rings make 40 vertices per column: 800 closed, 840 open.
    PlateVertexCount = 40 * columns;
    if (!DS->Device) return true;
    if (!PlateVertices) {
        PlateVertices = CreateFxVertices(DS, kFxLitFvf, sizeof(FxLitVertex), uint32_t(PlateVertexCount));
        QASSERT_AT(PlateVertices,
                   "VPlate = DS->CreateVertexBuffer((0x002 | 0x040 | 0x080 | 0x100), sizeof(D3DLVERTEX), NVPlate, 0, "
                   "(0x00000200L) | (0x00000008L))",
                   kSwormholeShownFile, __LINE__);
    }
    std::vector<uint16_t> idx;
    idx.reserve(size_t(PlateIndexCount));
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < kPlateRings - 1; ++r)
            for (int c = 0; c < 20; ++c) {
                const int K = p * kPlateRings * columns + r * columns + c;
                // L is the next column on the same ring; on a closed plate column 19 goes back to
                // column 0. For plate 1, ring 2, column 19, K is 459 and L is 440.
                const int L = (ClosedPlates && c == 19) ? r * 20 + p * 400 : K + 1;
                for (int i : {K + columns, K, L + columns, L + columns, K, L}) idx.push_back(uint16_t(i));
            }
    if (!PlateIndices) {
        PlateIndices = CreateFxIndices(DS, idx.data(), uint32_t(idx.size()));
        QASSERT_AT(PlateIndices, "IPlate = DS->CreateIndexBuffer(NIPlate)", kSwormholeShownFile, __LINE__);
    }
    // The vertices are kept here and written whole: a write-only buffer
    // gives back nothing of what it held.
    PlateCopy.assign(size_t(PlateVertexCount), FxLitVertex{});
    FxLitVertex* v = PlateCopy.data();
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < kPlateRings; ++r) {
            const float f = float(r) / 19.0f;
            float ring[3] = {};
            if (!ClosedPlates) {
                // One colour is drawn per ring, so it is even around the ring. The squared cone
                // brightens toward the rim, the plain one fades: halfway out the factors are 0.25
                // and 0.5.
                const float s = (Flags & WORMHOLE_CONE_SQUARED) ? f * f : 1 - f;
                ring[0] = s * VisualRandomBetween(0, 0.5f), ring[1] = s * VisualRandomBetween(0.5f, 1.0f), ring[2] = s * VisualRandomBetween(0.8f, 1.0f);
            }
            for (int c = 0; c < columns; ++c, ++v) {
                const float a = float(c) * kPi / 10.0f;
                if (ClosedPlates) {
                    // The square root gives the rings equal areas: f = 0.25 lies at radius 0.5,
                    // with z = -0.0625.
                    v->x = std::cos(a) * std::sqrt(f), v->y = std::sin(a) * std::sqrt(f), v->z = -f * f;
                    const int index = int(std::pow(1 - f, 1.5f) * 1000.0f);
                    const DColor k = PlanckColor(float(index) / 1000.0f);
                    // Colour falls to black at the rim. The plates are drawn additively, so black
                    // adds nothing and the edge does not show.
                    const float dim = 1 - std::sqrt(f);
                    v->diffuse = FxPack(k.r * dim, k.g * dim, k.b * dim, 1);
                } else {
                    // An open plate is a funnel with an elliptic section, five times as wide as
                    // high, whose depth grows with the cube of f: z is -12.5 halfway and -100 at
                    // the rim.
                    v->x = std::cos(a) * 5 * f, v->y = std::sin(a) * f, v->z = -100 * f * f * f;
                    v->diffuse = FxPack(ring[0], ring[1], ring[2], 1);
                }
                v->specular = 0;
                v->u = PlateScroll[p] + float(c) * 0.05f;
                v->v = PlateScroll[2 + p] + float(r) * 0.8f / 19.0f;
            }
        }
    UploadPlates();
    return true;
}

// The discard lock gives up the old contents, so the whole copy is written even when only texture
// coordinates changed. Without a buffer or a copy it does nothing.
void SWormhole::UploadPlates() {
    if (!PlateVertices || PlateCopy.empty()) return;
    void* out = nullptr;
    DS->LockVertexBuffer(PlateVertices, 0, 0, &out, GFXLOCK_DISCARD,
                         "DS->LockVertexBuffer(VPlate, 0, 0, (void**)&V, 0)");
    std::memcpy(out, PlateCopy.data(), PlateCopy.size() * sizeof(FxLitVertex));
    PlateVertices->Buffer->Unlock();
}

void SWormhole::OnRestore() { RestorePlates(); }

SWormhole::~SWormhole() {
    // Must come before Particles is deleted, since hiding releases the streak trails through that
    // array.
    SetVisible(false);
    ReleaseFxBuffer(PlateVertices);
    ReleaseFxBuffer(PlateIndices);
    if (PlateTexture) PlateTexture->Release();
    PlateTexture = nullptr;
    for (DFlare** f : {&FlareA, &FlareB, &FlareC})
        if (*f) (*f)->Release(), *f = nullptr;
    delete[] Particles;
    Particles = nullptr;
}

// Hiding releases the streak trails and resets their count, so after showing again Update makes
// new ones. The flares are only switched off and keep their objects.
void SWormhole::SetVisible(bool flag) {
    if (bool(Visible) == flag) return;
    Visible = flag;
    for (DFlare* f : {FlareA, FlareB, FlareC})
        if (f) f->Visible = flag;
    if (flag || !Particles) return;
    for (int i = 0; i < kWormholeParticles; ++i)
        if (Particles[i].Trail) Particles[i].Trail->Release(), Particles[i].Trail = nullptr;
    ActiveParticles = 0;
}

void SWormhole::Update(float dt) {
    SBoxedEntity::Update(dt);
    ShellChanges = 0;
    // 1. pulse
    if (PulseRising) {
        // The pulse rises at 0.2 per second to a random peak and falls at 0.15: a peak of 0.6
        // takes 3 seconds up and 4 down.
        Pulse += 0.2f * dt;
        if (Pulse >= PulseTarget) Pulse = PulseTarget, PulseRising = 0;
    } else {
        Pulse -= 0.15f * dt;
        if (Pulse <= 0) Pulse = 0, PulseRising = 1, PulseTarget = VisualRandomBetween(0.2f, 1.0f);
    }
    const Vector3 pos = WorldPos;
    // 2. flares
    if (FlareA) {
        FlareA->Position = pos;
        FlareA->Size = (0.7f * Pulse + 0.1f) * Radius;
        std::memcpy(FlareA->ColorA, WormColour, sizeof WormColour);
    }
    if (FlareB) {
        FlareB->Position = pos;
        FlareB->Size = (0.02f * Pulse + 0.08f) * Radius;
        if (Outflow) {
            FlareB->Flags = 0;
            FlareB->SetType(false, 2);
            // Size was assigned afresh just above, so the doubling does not build up over frames.
            FlareB->Size *= 2;
        } else {
            FlareB->Flags = 1;
            FlareB->Elements = FlareB->HiddenElements = 0x80000;
        }
    }
    // 3. shells
    for (WormholeShell& s : Shells)
        s.Rotation = MultiplyMatrix(s.Rotation, MultiplyMatrix(RotationXMatrix(-dt * SpinRate * s.SpinA),
                                                               RotationYMatrix(-dt * SpinRate * s.SpinB)));
    // 4. particles
    for (int i = 0; !NoStreaks && i < kWormholeParticles; ++i) {
        WormholeParticle& q = Particles[i];
        // A slot is free when it has no trail yet or its trail was hidden at the end of a run.
        // Hidden trails are reused, and MaxParticles limits how many run at once.
        if (ActiveParticles < MaxParticles && (!q.Trail || !q.Trail->Visible)) {
            q.MaxProgress = 0.64f + VisualRandomBetween(0.7f, 1.0f) * 0.36f;
            if (q.Trail) {
                q.Progress = Outflow ? 0.0f : q.MaxProgress;
                q.Trail->Visible = 1;
            } else {
                q.Trail = DTrail::Create(TrailSet);
                if (!q.Trail) return;  // no trail left: the rest waits for the next update
                q.Trail->Texture = 11;
                q.Trail->Blend = TrailBlend;
                // A brand-new streak starts at a random point of its run, so the first batch does
                // not move in step; a reused one starts at the beginning of its path.
                q.Progress = VisualRandomBetween(0, q.MaxProgress);
            }
            // Progress may already lie in another shell; the shell change below then moves the
            // streak there without altering its direction.
            q.Shell = Outflow ? 0 : kWormholeShells - 1;
            Vector3 d = VisualRandomUnitVector();
            if (PolarSquash > 0) {
                // Squaring x and z with their signs kept, then normalising, crowds directions
                // toward the y axis: (0.5, 0.71, 0.5) ends with y near 0.89.
                d.x *= std::fabs(d.x), d.z *= std::fabs(d.z);
                d = NormalizedVector(d);
            }
            // Directions are kept in the shell's own frame, so a streak turns with its shell. The
            // transpose of a rotation is its inverse.
            q.Direction = TransformNormal(d, TransposeMatrix(Shells[q.Shell].Rotation));
            ++ActiveParticles;
        }
        if (!q.Trail || !q.Trail->Visible) continue;
        if (Outflow) {
            q.Progress += ParticleSpeed * dt;
            if (q.Progress > q.MaxProgress) {
                q.Trail->Visible = 0;
                --ActiveParticles;
                continue;
            }
        } else {
            q.Progress -= ParticleSpeed * dt;
            if (q.Progress < 0) {
                q.Trail->Visible = 0;
                --ActiveParticles;
                continue;
            }
        }
        const int want = ShellOf(q.Progress);
        if (want != q.Shell) {
            // The direction goes out through the old shell's rotation and back in through the new
            // one's, so the streak does not jump as it crosses. ShellChanges counts the boundaries
            // passed.
            const Vector3 out = TransformNormal(q.Direction, Shells[q.Shell].Rotation);
            while (q.Shell != want) q.Shell += want > q.Shell ? 1 : -1, ++ShellChanges;
            q.Direction = TransformNormal(out, TransposeMatrix(Shells[q.Shell].Rotation));
        }
        Vector3 P = TransformNormal(q.Direction, Shells[q.Shell].Rotation);
        float S = InnerRadius;
        if (PolarSquash > 0) {
            // Pulls the inner end toward the centre near the poles only: e is 0 up to |y| = 0.8,
            // 0.125 at 0.9 and 1 at the pole. It uses P before the extra rotation, so the poles
            // are those of the shells.
            const float e = std::pow(std::fmax(0.0f, (std::fabs(P.y) - 0.8f) / 0.2f), 3.0f);
            S = InnerRadius * (1 - PolarSquash * e);
        }
        if (UseExtraRotation) P = TransformNormal(P, ExtraRotation);
        DTrail* t = q.Trail;
        const float pr = q.Progress;
        t->Start = VectorAdd(pos, VectorScale(P, S));
        // At progress 0 the streak has no length. Drift grows with the square of progress, so
        // halfway out a quarter of it applies and the streak bends mostly near the rim.
        t->End = VectorAdd(VectorAdd(pos, VectorScale(P, S + (Radius - S) * pr)), VectorScale(Drift, pr * pr));
        t->Radius = StreakWidth * (1 - pr) * Radius;
        // The fifth power keeps streaks near OuterColour for most of the way: at progress 0.5 only
        // 3 percent of InnerColour is mixed in.
        const float k = std::pow(1 - pr, 5.0f);
        for (int c = 0; c < 4; ++c) t->ColorA[c] = OuterColour[c] + (InnerColour[c] - OuterColour[c]) * k;
    }
    // 5. plate texture scroll
    if (!(Flags & WORMHOLE_PLATES)) return;
    // Outflow reverses the v scroll but not the u scroll. The two plates move at different rates,
    // so their patterns slide across each other.
    const float t = PlateVRate * dt * (Outflow ? -1.0f : 1.0f);
    PlateScroll[0] += 0.5f * PlateURate * dt;
    PlateScroll[2] += 0.8f * t;
    PlateScroll[1] += 0.9f * PlateURate * dt;
    PlateScroll[3] += 1.5f * t;
    if (ClosedPlates)
        for (float& s : PlateScroll) s = Wrap1(s);
    if (PlateCopy.empty()) return;
    FxLitVertex* v = PlateCopy.data();
    const int columns = PlateVertexCount / 40;
    for (int p = 0; p < 2; ++p)
        for (int r = 0; r < kPlateRings; ++r)
            for (int c = 0; c < columns; ++c, ++v) {
                float vv = PlateScroll[2 + p] + float(r) * 0.8f / 19.0f;
                float uu = PlateScroll[p] + float(c) * 0.05f;
                // Wrapping single vertices works on closed plates because Render turns on texture
                // wrapping, which interpolates the short way from 0.95 to 0. Open plates are drawn
                // without it and need coordinates that run on unbroken.
                if (ClosedPlates) vv = Wrap1(vv), uu = Wrap1(uu);
                v->u = uu, v->v = vv;
            }
    UploadPlates();
}

void SWormhole::PreRender() {
    // Mirrors the vortex through the camera: with the camera at 10 and the vortex at 0, the flare
    // sits at 20.
    if (FlareC) FlareC->Position = VectorSub(VectorScale(Scene->CamPos, 2.0f), WorldPos);
    if (!(Flags & WORMHOLE_PLATES)) {
        Renderable = 0;
        return;
    }
    const Vector3 dir = NormalizedVector(VectorSub(WorldPos, Scene->CamPos));
    // Rounding can push dir.y slightly past 1, where asin gives NaN, hence the clamp.
    const Vector3 angles = MakeVector(std::asin(std::fmin(std::fmax(dir.y, -1.0f), 1.0f)), std::atan2(dir.x, dir.z), 0);
    Matrix4 rot;
    EulerToMatrix(&rot, WorldPos, angles);
    // Replaces the World matrix from the update with one facing the camera, so the cached inverse
    // and box matrices must be marked stale. The lower limit on Radius keeps the scale above zero
    // and the matrix invertible. Radius 6000 gives a scale of 420.
    World = MultiplyMatrix(UniformScalingMatrix(std::fmax(Radius, 1.0f) * 0.07f), rot);
    WorldInverseValid = BoxToWorldValid = WorldToBoxValid = 0;
    SBoxedEntity::PreRender();
}

void SWormhole::Render() {
    GfxDevice* d = DS->Device;
    if (!d || !PlateVertices || !PlateIndices) return;
    DS->SetWorldTransform(World);
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    d->SetTexture(0, PlateTexture ? PlateTexture->Texture : nullptr);
    if (ClosedPlates) d->SetRenderState(GFXRS_WRAP0, GFXWRAP_U | GFXWRAP_V);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_WRAP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_WRAP);
    // Stage 0 multiplies the texture by the vertex colour, and stage 1 multiplies that by
    // WormColour, so the plates can be tinted without rewriting vertices.
    DS->SetTextureFactor(PackColour(WormColour));
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_MODULATE);
    d->SetTextureStageState(1, GFXTSS_COLORARG1, GFXTA_CURRENT);
    d->SetTextureStageState(1, GFXTSS_COLORARG2, GFXTA_TFACTOR);
    d->SetTextureStageState(1, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ONE);
    DS->SetFVF(kFxLitFvf);
    DS->SetStreamSource(PlateVertices, sizeof(FxLitVertex));
    DS->SetIndices(PlateIndices);
    // 2 plates of 19 bands with 20 quads of 2 triangles give 1520, the same for closed and open
    // plates.
    DS->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(PlateVertexCount), 0, 1520);
    // Puts back blending, stage 1, addressing, wrapping and texture factor, which later draws
    // would otherwise inherit.
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
    d->SetRenderState(GFXRS_WRAP0, 0);
    DS->SetTextureFactor(0xFFFFFFFFu);
    d->SetTexture(0, nullptr);
}
