/*
 * Bends the picture of the scene, across the whole screen or around a sphere, by drawing the
 * captured scene again with shifted texture coordinates. Updating either kind of distortion asks
 * for the post-effect frames, and KeepPostEffects builds them on the first call that can succeed.
 * RenderSceneDistortions then walks the scene's entity list and has the distortions read the
 * capture frame's colour while the work frame receives the result. Without a capture frame the
 * whole pass is skipped. The two frames and the flags about them live in Game, so all distortions
 * share them.
 */
#include "engine/holes/sdistortion.h"

#include <cmath>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/maths/angles.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dresource.h"
#include "basic/render/dspace.h"
#include "engine/scene/sframe.h"
#include "engine/shields/fxdraw.h"
#include "platform/random.h"

namespace {

constexpr const char* kSdistortionShownFile = "_engine/swormhole";
// XYZRHW marks vertices already in screen space, so world, view and projection do not move them.
// LensVertex has to keep the matching field order: x, y, z, rhw, diffuse, u, v.
constexpr uint32_t kLensFvf = GFXFVF_XYZRHW | GFXFVF_DIFFUSE | (1u << GFXFVF_TEXCOUNT_SHIFT);

// Only drawn: the visual sequence, so a saved battle goes on exactly.
float U(float a, float b) { return a + (b - a) * VisualRand15Fraction(); }

// Texture stage 0 shows the capture frame's texture alone.
void FrameTextureOnly(GfxDevice* d, DAppFrame* frame) {
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    d->SetTexture(0, frame->ColourTexture());
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    // With blending off the drawn pixels replace what is in the target instead of mixing with it.
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(GFXRS_LIGHTING, 0);
}

}  // namespace

// ============================================================================
// the post-effect capture
// ============================================================================

DAppFrame* PostEffectFrame() { return Game ? Game->CaptureFrameObj : nullptr; }

// Cheap to call on every update: once the capture frame exists it only sets the flag again. After
// a failure CaptureFrameObj stays null, so the next update tries again.
void KeepPostEffects() {
    if (!Game) return;
    // Set ahead of the checks, so the request is recorded even when the frames cannot be made yet.
    Game->KeepPostEffects = true;
    if (Game->CaptureFrameObj || !Game->DS || !Game->DS->Device || Game->HiddenWindow) return;
    AppFrameFactory factory = GetAppFrameFactory();
    // The capture frame shares the scene frame, so it must be one of ours.
    if (factory != CreateAppFrame) return;
    if (!Game->Frame) {
        Game->Frame = factory(Game->DS, Game->Width, Game->Height, 99, true);
        if (!Game->Frame) return;
    }
    // The work frame tests against the scene's depth (a sphere behind a hull
    // bends nothing of it), so it shares the scene frame's depth surface
    // rather than holding one of its own that nothing ever fills.
    auto* scene = static_cast<SFrame*>(Game->Frame);
    auto* work = new SFrame();
    if (!work->Init(Game->DS, Game->Width, Game->Height, 99, false, scene->TargetZ ? scene : nullptr)) {
        work->Release();
        return;
    }
    // The scene frame is now held by two pointers, Frame and CaptureFrameObj, and each needs its
    // own reference. It is taken only after the work frame has succeeded, so the failure path has
    // nothing to undo.
    scene->AddRef();
    Game->CaptureFrameObj = Game->Frame;
    Game->WorkFrame = work;
}

void RenderSceneDistortions(SScene* scene) {
    if (!scene || !PostEffectFrame()) return;
    for (SEntity* e = scene->Entities.First; e; e = e->NextInScene)
        if (e->Type == ENT_PLANARDIST || e->Type == ENT_SPHEREDIST) static_cast<SDistortion*>(e)->RenderDistortion();
}

// ============================================================================
// SDistortion
// ============================================================================

bool SDistortion::Init(SScene* scene, int32_t type) {
    const bool ok = SEntity::Init(scene, nullptr, type);
    QASSERT_AT(ok, "SEntity::Init(S, 0, typ)", kSdistortionShownFile, __LINE__);
    Size = 500.0f;
    return true;
}

// ============================================================================
// SPlanarDist
// ============================================================================

bool SPlanarDist::Init(SScene* scene) {
    const bool ok = SDistortion::Init(scene, ENT_PLANARDIST);
    QASSERT_AT(ok, "SDistortion::Init(S, 44)", kSdistortionShownFile, __LINE__);
    Columns = 100;
    // Fewer rows than columns on a wide screen keep the cells about square: an aspect of 1.6 gives
    // 62 rows and 101 * 63 = 6363 vertices.
    Rows = int32_t(100.0f / (DS->Aspect > 0 ? DS->Aspect : 1.0f));
    if (Rows < 1) Rows = 1;
    VertexCount = (Columns + 1) * (Rows + 1);
    TriangleCount = Rows * 200;
    // Indices are 16 bits wide and reach at most vertex 65535. Init still succeeds without
    // buffers, and RenderDistortion then returns early because Vertices is null.
    if (!DS->Device || VertexCount > 65536) return true;
    Vertices = CreateFxVertices(DS, kLensFvf, sizeof(LensVertex), uint32_t(VertexCount));
    std::vector<uint16_t> idx;
    idx.reserve(size_t(TriangleCount) * 3);
    for (int i = 1; i <= Rows; ++i)
        for (int j = 1; j <= Columns; ++j) {
            // c is the lower right corner of a cell. The offsets 102 and 101 below, like the 200
            // in TriangleCount, assume 100 columns, so changing Columns means changing them too.
            // The first cell has c = 102 and gives the triangles 101, 0, 102 and 102, 0, 1.
            const int c = i * (Columns + 1) + j;
            for (int k : {c - 1, c - 102, c, c, c - 102, c - 101}) idx.push_back(uint16_t(k));
        }
    Indices = CreateFxIndices(DS, idx.data(), uint32_t(idx.size()));
    QASSERT_AT(Vertices && Indices, "(Distortion = new SPlanarDist)->Init(Scene)", kSdistortionShownFile, __LINE__);
    return true;
}

SPlanarDist::~SPlanarDist() {
    ReleaseFxBuffer(Vertices);
    ReleaseFxBuffer(Indices);
}

void SPlanarDist::Update(float dt) {
    SEntity::Update(dt);
    KeepPostEffects();
}

void SPlanarDist::RenderDistortion() {
    DAppFrame* frame = PostEffectFrame();
    GfxDevice* d = DS->Device;
    if (!Visible || !frame || !d || !Vertices) return;
    const Matrix4 savedView = DS->GetView();
    DS->SetProjectionTransform(Scene->Projection);
    DS->SetViewTransform(Scene->GetShakenView());
    DS->SetWorldTransform(IdentityMatrix());
    Vector3 s;
    float rhw = 0;
    DS->ProjectPoint(WorldPos, &s, nullptr, &rhw);
    // A centre outside the depth range has no usable screen position, so nothing is drawn; the
    // view changed above must still be put back.
    if (!(s.z >= 0 && s.z < 1)) {
        DS->SetViewTransform(savedView);
        return;
    }
    const float radius = Size * rhw;
    // Strength 0 gives exponent 1, which makes k below 1 and leaves the picture unbent.
    const float exponent = 2 * Strength + 1;
    const float sw = float(DS->Width), sh = float(DS->Height);
    const float fw = float(frame->FrameWidth()), fh = float(frame->FrameHeight());
    void* out = nullptr;
    DS->LockVertexBuffer(Vertices, 0, 0, &out, GFXLOCK_DISCARD,
                         "DS->LockVertexBuffer(Vertices, 0, 0, (void**)&V, D3DLOCK_DISCARD)");
    auto* v = static_cast<LensVertex*>(out);
    for (int i = 0; i <= Rows; ++i)
        for (int j = 0; j <= Columns; ++j, ++v) {
            const float x = float(j) * sw / float(Columns), y = float(i) * sh / float(Rows);
            v->x = x, v->y = y, v->z = 0, v->rhw = 1;
            v->diffuse = 0xFFFFFFFFu;
            // The random shift of up to two pixels applies to the whole grid, so the picture also
            // shimmers outside the radius.
            float px = x + U(-2, 2), py = y + U(-2, 2);
            const float dx = px - s.x, dy = py - s.y, dd = std::sqrt(dx * dx + dy * dy);
            if (dd < radius && dd > 0) {
                // Moves the sampled point along its line to the centre. With Strength 1, radius
                // 200 and dd 100, k is 0.5^3 * 200 / 100 = 0.25, so the point 25 pixels from the
                // centre is shown here. At dd = radius k is 1, so the bend meets its surroundings
                // without a step; dd = 0 is left out to avoid dividing by zero.
                const float k = std::pow(dd / radius, exponent) * radius / dd;
                px = s.x + dx * k, py = s.y + dy * k;
            }
            // The scene's pixel at screen position p (pixel centres on whole
            // coordinates) is the texel centred half a texel further on.
            v->u = std::fmin(std::fmax((px + 0.5f) / fw, 0.0f), sw / fw);
            // The frame may be larger than the screen, so the upper limit is the used part, not 1:
            // a 768 line screen in a 1024 line frame stops at 0.75.
            v->v = std::fmin(std::fmax((py + 0.5f) / fh, 0.0f), sh / fh);
        }
    Vertices->Buffer->Unlock();
    DS->SetViewTransform(savedView);
    DS->SetWorldTransform(World);
    FrameTextureOnly(d, frame);
    DS->SetDepthMode(false, false);
    DS->SetFVF(kLensFvf);
    DS->SetStreamSource(Vertices, sizeof(LensVertex));
    DS->SetIndices(Indices);
    DS->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(VertexCount), 0, uint32_t(TriangleCount));
    d->SetTexture(0, nullptr);
    // The grid spans the whole screen: the work frame holds the picture.
    Game->WorkFrameFilled = true;
}

// ============================================================================
// SSphereDist
// ============================================================================

bool SSphereDist::Init(SScene* scene) {
    const bool ok = SDistortion::Init(scene, ENT_SPHEREDIST);
    QASSERT_AT(ok, "SDistortion::Init(S, 45)", kSdistortionShownFile, __LINE__);
    if (!DS->Device) return true;
    // The mesh is built once and scaled by Size when drawn, so a growing sphere needs no rebuild.
    Sphere = Mesh_SphereSect(DS, 0.0f, 2.0f * kPi, 40, 0.5f * kPi, -0.5f * kPi, 20, 0, 1, 0, 1, MESHFVF_BUMP);
    QASSERT_AT(Sphere,
               "Sphere = Mesh_SphereSect(DS, 0.0f, (2.0f*3.141592654f), 1, 40, (0.5f*3.141592654f), "
               "-(0.5f*3.141592654f), 1, 20)",
               kSdistortionShownFile, __LINE__);
    return true;
}

SSphereDist::~SSphereDist() {
    if (Sphere) Sphere->Release();
    Sphere = nullptr;
}

void SSphereDist::Update(float dt) {
    SEntity::Update(dt);
    KeepPostEffects();
    if (GrowthSpeed > 0) {
        Size += GrowthSpeed * dt;
        // A growing sphere ends itself once the camera is inside 0.8 of its size, the scale of the
        // inner sphere drawn below: at Size 550 that is nearer than 440. The object is gone
        // afterwards, so no member may be touched past this point.
        if (VectorLength(VectorSub(Scene->CamPos, WorldPos)) < 0.8f * Size) delete this;
    }
}

void SSphereDist::RenderDistortion() {
    DAppFrame* frame = PostEffectFrame();
    GfxDevice* d = DS->Device;
    if (!Visible || !frame || !d || !Sphere || !Sphere->VertexBuffer) return;
    DS->SetProjectionTransform(Scene->Projection);
    DS->SetViewTransform(Scene->GetShakenView());
    const float dist = VectorLength(VectorSub(Scene->CamPos, WorldPos));
    const float reach = dist > 0 ? (1 - Size / dist) : 0.0f;
    // The bend weakens as the camera nears the surface: Size 500 seen from 1000 with Strength 1
    // gives 0.5 * 0.5 * 500 = 125, and from 500 it gives 0. The first two values are the share of
    // the frame the screen uses.
    const float c3[4] = {float(DS->Width) / float(frame->FrameWidth()), float(DS->Height) / float(frame->FrameHeight()),
                         reach * reach * Strength * Size, 0};
    // From the screen position the bent ray meets to its texel's centre.
    const float halfTexel[4] = {0.5f / float(frame->FrameWidth()), 0.5f / float(frame->FrameHeight()), 0, 0};
    const bool depth = DS->ZBufferFormat != GFXFMT_UNKNOWN;
    // The sphere covers a part of the screen: the scene around it first.
    Game->FillWorkFrame();
    // Both passes sample the capture frame, not the work frame they draw into, so the smaller
    // sphere does not bend the larger one's result a second time.
    for (float scale : {Size, 0.8f * Size}) {
        Matrix4 w = UniformScalingMatrix(scale);
        w.m[3][0] = WorldPos.x, w.m[3][1] = WorldPos.y, w.m[3][2] = WorldPos.z;
        DS->SetWorldTransform(w);
        DS->SetShaderMatrices();
        // Matrices here keep the translation in the last row; transposing puts one column in each
        // of the registers 21 to 24, so the shader can transform by dot products.
        const Matrix4 vp = TransposeMatrix(DS->GetViewProjection());
        d->SetVertexShaderConstantF(21, &vp.m[0][0], 4);
        const float cam[4] = {Scene->CamPos.x, Scene->CamPos.y, Scene->CamPos.z, 1};
        d->SetVertexShaderConstantF(20, cam, 1);
        d->SetVertexShaderConstantF(3, c3, 1);
        d->SetVertexShaderConstantF(4, halfTexel, 1);
        if (depth) DS->SetDepthMode(true, false);
        d->SetRenderState(GFXRS_CULLMODE, GFXCULL_CCW);
        FrameTextureOnly(d, frame);
        // Has to follow FrameTextureOnly, which clears the vertex program.
        DS->SetVertexShaderByIndex(15);
        DS->SetStreamSource(Sphere->VertexBuffer, uint32_t(Sphere->VertexSize));
        DS->SetIndices(Sphere->IndexBuffer);
        DS->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(Sphere->VertexCount), 0,
                                 uint32_t(Sphere->IndexCount / 3));
    }
    d->SetVertexProgram(nullptr);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    if (depth) DS->SetDepthMode(false, false);
    // Unbinds the capture texture, so it is not still a texture source if that frame is drawn into
    // next.
    d->SetTexture(0, nullptr);
}
