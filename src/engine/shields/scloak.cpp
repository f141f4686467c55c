/*
 * Draws a partly cloaked ship as two flickering shells textured with a picture of the ship itself.
 * CaptureAndRender draws the ship and its children into a frame, then Render projects the shell
 * points onto that picture and adds them to the scene, while Update keeps the per-vertex jitter
 * and brightness moving. All cloaks share one frame, so each capture must be followed by its own
 * Render before the next ship is captured.
 */
#include "engine/shields/scloak.h"

#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "basic/maths/angles.h"
#include "basic/render/dresource.h"
#include "basic/render/dutils.h"
#include "engine/crafts/scrafts.h"
#include "engine/scene/sframe.h"
#include "engine/shields/fxdraw.h"
#include "engine/shields/sshield.h"

namespace {

constexpr const char* kScloakShownFile = "_engine/sshield";

// Created by the first Init and released when the count of cloaks falls back to zero.
SFrame* g_frame = nullptr;
int32_t g_cloaks = 0;

void Wander(float& value, float& target, float& speed, float dt, float lo, float hi, float s1, float s2) {
    WanderValue(value, target, speed, dt, lo, hi, s1, s2, false, true);
}

}  // namespace

SFrame* SCloak::Frame() { return g_frame; }
int32_t SCloak::Count() { return g_cloaks; }

bool SCloak::Init(SShip* ship) {
    const bool ok = SEntity::Init(ship->Scene, ship, ENT_CLOAK);
    QASSERT_AT(ok, "SEntity::Init(Ship->Scene, Ship, 92)", kScloakShownFile, __LINE__);
    Opacity = 0.5f;
    Ship = ship;
    ship->Cloak = this;
    if (!g_frame) {
        g_frame = new SFrame();
        if (!g_frame->Init(DS, 512, 512, 99, true)) {
            // Clearing the pointer after a failed Init makes the assertion below fire and keeps
            // Render from using a half-built frame.
            g_frame->Release();
            g_frame = nullptr;
        }
        QASSERT_AT(g_frame, "CloakFrame->CreateSurfaces()", kScloakShownFile, __LINE__);
    }
    ++g_cloaks;
    SphereSteps = kSteps, VertexCount = kVertices, TriangleCount = kTriangles;
    const bool mesh = CreateMesh();
    QASSERT_AT(mesh, "CreateMesh()", kScloakShownFile, __LINE__);
    return true;
}

bool SCloak::CreateMesh() {
    Records = new CloakVertex[kVertices]();
    CloakVertex* r = Records;
    for (int s = 0; s < 2; ++s)
        for (int ring = 0; ring <= kSteps; ++ring) {
            // Rings run from pole to pole along z, and the ten points of each pole ring coincide.
            // The second shell is turned by half a step, 18 degrees, so its vertices fall between
            // those of the first.
            const float lat = -kPi / 2 + float(ring) * kPi / float(kSteps);
            for (int c = 0; c < kSteps; ++c, ++r) {
                const float lon = float(c) * 2.0f * kPi / float(kSteps) + (s ? kPi / float(kSteps) : 0.0f);
                r->Base = MakeVector(std::sin(lon) * std::cos(lat), std::cos(lon) * std::cos(lat), std::sin(lat));
            }
        }
    // Without a device the records still exist, so Update can run; Render stops at its missing
    // buffers.
    if (!DS->Device) return true;
    Vertices = CreateFxVertices(DS, kFxLitFvf, sizeof(FxLitVertex), kVertices);
    uint16_t idx[kTriangles * 3];
    uint16_t* p = idx;
    for (int s = 0; s < 2; ++s)
        for (int ring = 0; ring < kSteps; ++ring)
            for (int c = 0; c < kSteps; ++c) {
                // The column wraps, so column 9 joins column 0: in ring 0 of the first shell it
                // gives triangles 19, 9, 10 and 10, 9, 0. The literals 10 and 110 rely on kSteps
                // being 10, with 11 rings per shell.
                const int c1 = (c + 1) % kSteps, b = 110 * s;
                *p++ = uint16_t(b + (ring + 1) * 10 + c), *p++ = uint16_t(b + ring * 10 + c);
                *p++ = uint16_t(b + (ring + 1) * 10 + c1);
                *p++ = uint16_t(b + (ring + 1) * 10 + c1), *p++ = uint16_t(b + ring * 10 + c);
                *p++ = uint16_t(b + ring * 10 + c1);
            }
    Indices = CreateFxIndices(DS, idx, kTriangles * 3);
    return Vertices && Indices;
}

SCloak::~SCloak() {
    delete[] Records;
    Records = nullptr;
    ReleaseFxBuffer(Vertices);
    ReleaseFxBuffer(Indices);
    // The ship may already point to another cloak, whose link must survive.
    if (Ship && Ship->Cloak == this) Ship->Cloak = nullptr;
    if (--g_cloaks <= 0) {
        g_cloaks = 0;
        if (g_frame) g_frame->Release();
        g_frame = nullptr;
    }
}

void SCloak::Update(float dt) {
    SEntity::Update(dt);
    if (!Ship || !Ship->Visible || Ship->DrawAsPoint || Ship->CloakLevel == 1.0f) return;
    for (int i = 0; i < kVertices; ++i) {
        CloakVertex& r = Records[i];
        Wander(r.Jitter.x, r.JitterTarget.x, r.JitterSpeed.x, dt, -0.05f, 0.05f, 0.1f, 0.2f);
        Wander(r.Jitter.y, r.JitterTarget.y, r.JitterSpeed.y, dt, -0.05f, 0.05f, 0.1f, 0.2f);
        Wander(r.Jitter.z, r.JitterTarget.z, r.JitterSpeed.z, dt, -0.05f, 0.05f, 0.1f, 0.2f);
        Wander(r.Glow, r.GlowTarget, r.GlowSpeed, dt, -0.5f, 1.0f, 0.2f, 0.5f);
        Wander(r.Sheen, r.SheenTarget, r.SheenSpeed, dt, -3.0f, 0.5f, 0.05f, 0.1f);
    }
}

// The cloak never offers itself to a pass that tests Renderable; CaptureAndRender calls Render
// directly once the picture is ready.
void SCloak::PreRender() { Renderable = 0; }

void SCloak::Render() {
    if (Scene->ShadowMapPass || !Ship || !Ship->Visible || Ship->DrawAsPoint) return;
    const float v = Ship->CloakLevel;
    if (v == 1.0f) return;
    // Up to level 0.5 the shell keeps its full size. Beyond that it shrinks, slowly at first
    // because of the 0.2 power: level 0.75 gives h = 0.5, m about 0.87, and scales of about 0.91
    // across and 0.96 along z, times ShieldScale. Near level 1 they approach 0.3 and 0.7.
    const float h = v < 0.5f ? 0.0f : (v - 0.5f) * 2.0f;
    LastH = h;
    const float glowAdd = 3 * h, sheenAdd = 2 * h, m = std::pow(1 - h, 0.2f);
    const float s = Ship->ShieldScale;
    const float w = s * (0.7f * m + 0.3f), dd = s * (0.3f * m + 0.7f);
    World = MultiplyMatrix(ScalingMatrix(w, w, dd), Ship->GetBoxToWorld());
    GfxDevice* d = DS->Device;
    if (!d || !Vertices || !g_frame) return;
    // Must precede GetWorldViewProjection, which has to include this shell's matrix.
    DS->SetWorldTransform(World);
    const Matrix4& wvp = DS->GetWorldViewProjection();
    const float o = Ship->Opacity;
    void* out = nullptr;
    DS->LockVertexBuffer(Vertices, 0, 0, &out, GFXLOCK_DISCARD,
                         "DS->LockVertexBuffer(Vertices, 0, 0, (void**)&V, D3DLOCK_DISCARD)");
    auto* vx = static_cast<FxLitVertex*>(out);
    for (int i = 0; i < kVertices; ++i, ++vx) {
        const CloakVertex& r = Records[i];
        const float tint[3] = {i < 110 ? 1.0f : 0.6f, 0.9f, i < 110 ? 0.6f : 1.0f};
        const Vector3 p = VectorAdd(r.Base, r.Jitter);
        vx->x = p.x, vx->y = p.y, vx->z = p.z;
        // FxPack clamps negative brightness to black, so points flicker out until the additions
        // lift them: with opacity 1, a Glow of -0.5 is dark at h = 0 but reaches the full tint at
        // h = 0.5, where glowAdd is 1.5.
        const float gk = (r.Glow + glowAdd) * o, sk = (r.Sheen + sheenAdd) * o;
        vx->diffuse = FxPack(tint[0] * gk, tint[1] * gk, tint[2] * gk, 1.0f);
        vx->specular = FxPack(tint[0] * sk, tint[1] * sk, tint[2] * sk, 1.0f);
        // Where the point lands in the cloak frame, at the centre of the
        // texel that holds that pixel (half a texel on from the pixel's place).
        const Vector3 sp = TransformCoord(r.Base, wvp);
        // Projecting Base rather than the jittered point keeps the sampled spot still while the
        // drawn point moves, which makes the picture ripple. It lines up only if the frame was
        // captured with the same view and projection.
        vx->u = (sp.x + 1) * 0.5f + 0.5f / float(g_frame->Width);
        vx->v = (1 - sp.y) * 0.5f + 0.5f / float(g_frame->Height);
    }
    Vertices->Buffer->Unlock();
    FxFogScope fog(d);
    FxBeginAdditive(DS, true, GFXBLEND_ONE);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_CW);
    // Diffuse multiplies the picture, while specular is added after texturing, so the sheen shows
    // even where the picture is black.
    d->SetRenderState(GFXRS_SPECULARENABLE, 1);
    d->SetTexture(0, g_frame->ColourTexture());
    DS->SetFVF(kFxLitFvf);
    DS->SetStreamSource(Vertices, sizeof(FxLitVertex));
    DS->SetIndices(Indices);
    DS->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, kVertices, 0, kTriangles);
    FxEndAdditive(DS);
    d->SetRenderState(GFXRS_SPECULARENABLE, 0);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    // The frame becomes a render target again at the next capture, so it must not stay bound as a
    // texture.
    d->SetTexture(0, nullptr);
}

namespace {

void DrawIntoCloakFrame(SEntity* e, bool top) {
    // Skips the whole subtree below a lamp or cloak, but the entity the walk starts from is drawn
    // whatever its type.
    if (!top && (e->Type == ENT_LAMP || e->Type == ENT_CLOAK)) return;
    e->PreRender();
    if (e->Renderable) e->Render();
    for (SEntity* c = e->Children.First; c; c = c->NextSibling) {
        DrawIntoCloakFrame(c, false);
        // PreRender may have set the flag for this capture; clearing it stops a later test from
        // drawing the child on the strength of it.
        if (c->Type != ENT_LAMP && c->Type != ENT_CLOAK) c->Renderable = 0;
    }
}

}  // namespace

void SCloak::CaptureAndRender(SShip* ship) {
    SCloak* c = ship ? ship->Cloak : nullptr;
    if (!c || !g_frame || ship->CloakLevel >= 1.0f) return;
    GfxDevice* d = ship->DS->Device;
    g_frame->BeginRender(true, true);
    const uint32_t fog = d ? d->GetRenderState(GFXRS_FOGENABLE) : 0;
    // The picture is taken without fog because the shell gets its own black fog when drawn.
    if (d) d->SetRenderState(GFXRS_FOGENABLE, 0);
    DrawIntoCloakFrame(ship, true);
    if (d) d->SetRenderState(GFXRS_FOGENABLE, fog);
    // The capture must end before Render, which samples this frame.
    g_frame->EndRender();
    c->Render();
}
