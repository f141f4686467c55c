/*
 * Draws a scene into the six faces of a cube texture, draws shadow casters into a depth map seen
 * from the light, and paints inscriptions into small textures. The two maps are shared objects
 * made by the first Instance call, and meshes hold them through a DTexture wrapper round the
 * device texture. Their surfaces go in OnLost and are built again in OnReset, so MeshTexture can
 * return null in between. Each map's Render borrows the device and the scene, then puts back the
 * targets, viewport and matrices it changed. An inscription is painted between Begin, which makes
 * the text layer, and End, which renders it into one shared target and copies the pixels into the
 * texture and its smaller levels.
 */
#include "engine/scene/senvmap.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <cmath>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "engine/scene/scene.h"
#include "platform/hooks.h"

namespace {

constexpr const char* kSenvmapShownFile = "_engine/senvmap";

// One map of each kind per process. While one exists, Instance returns it whatever device is
// passed, so a new device gets its own map only after Shutdown has cleared the pointer.
SEnvMap* gEnvMap = nullptr;
SShadowMap* gShadowMap = nullptr;
const SShadowMap* gRendering = nullptr;  // the map whose Render runs

// The device's shadow vertex program: clip position from registers 14 to
// 17, the clip depth as the diffuse colour that the float target keeps.
constexpr int kShadowVertexShader = 18;

// A texture object the meshes can hold for a device texture the map owns:
// made blank (1 x 1) and given the map's texture instead.
DTexture* WrapTexture(DSpace* ds, GfxTexture* t) {
    // The blank's own texture is released and replaced by t with a reference added, so the wrapper
    // and the map each hold one and can let go in either order.
    DTexture* w = DTexture::CreateBlank(ds, 1, 1, 4, GFXPOOL_MANAGED, 0, false);
    if (!w) return nullptr;
    if (w->Texture) w->Texture->Release();
    w->Texture = t;
    if (t) t->AddRef();
    return w;
}

// Takes the shared texture out of the wrapper before Destroy, so that the wrapper's reference is
// given back exactly once. Safe to call with null, and it clears the caller's pointer.
void DropWrapper(DTexture*& w) {
    if (!w) return;
    if (w->Texture) w->Texture->Release();
    w->Texture = nullptr;
    w->Destroy();
    w = nullptr;
}

template <class T>
void ReleaseGfx(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Save and Restore come in pairs: the device's getters add a reference to each surface, and
// Restore gives them back. The viewport is set after the target because in Direct3D 9 setting
// target 0 resets the viewport to the whole surface.
struct SavedTargets {
    GfxSurface* Target = nullptr;
    GfxSurface* Depth = nullptr;
    GfxViewport Viewport{};
    void Save(DSpace* ds) {
        ds->Device->GetRenderTarget(0, &Target);
        ds->Device->GetDepthStencilSurface(&Depth);
        Viewport = ds->Device->GetViewport();
    }
    void Restore(DSpace* ds) {
        ds->Device->SetRenderTarget(0, Target);
        ds->Device->SetDepthStencilSurface(Depth);
        ds->Device->SetViewport(Viewport);
        ReleaseGfx(Target);
        ReleaseGfx(Depth);
    }
};

}  // namespace

// ============================================================================
// SEnvMap
// ============================================================================

SEnvMap* SEnvMap::Instance(DSpace* device) {
    // A map whose surfaces could not be made is deleted at once and never stored, so the next call
    // tries again. RefCount grows with each successful call, but Shutdown deletes the map whatever
    // the count is.
    if (!gEnvMap) {
        auto* m = new SEnvMap();
        m->DS = device;
        m->Size = 256;
        m->Projection = IdentityMatrix();
        m->CentreTransform = IdentityMatrix();
        if (!m->CreateSurfaces()) {
            delete m;
            return nullptr;
        }
        gEnvMap = m;
    }
    ++gEnvMap->RefCount;
    return gEnvMap;
}

SEnvMap* SEnvMap::Current() { return gEnvMap; }

void SEnvMap::Shutdown() {
    delete gEnvMap;
    gEnvMap = nullptr;
}

SEnvMap::~SEnvMap() { ReleaseSurfaces(); }

bool SEnvMap::CreateSurfaces() {
    if (!DS || !DS->Device) return false;
    GfxDevice* d = DS->Device;
    GfxResult hr = DS->CreateWithRetry(
        [&] { return d->CreateCubeTexture(uint32_t(Size), 1, GFXUSAGE_RENDERTARGET, GFXFMT_A8R8G8B8, GFXPOOL_DEFAULT, &Cube); });
    if (hr < 0 || !Cube) return false;
    hr = DS->CreateWithRetry([&] {
        return d->CreateDepthStencilSurface(uint32_t(Size), uint32_t(Size),
                                            DS->ZBufferFormat ? DS->ZBufferFormat : GFXFMT_D24S8, &Depth);
    });
    // Without a depth surface the cube is released too, so a failure here leaves no half-built set
    // and MeshTexture gives null.
    if (hr < 0 || !Depth) {
        ReleaseSurfaces();
        return false;
    }
    Wrapper = WrapTexture(DS, Cube);
    return Wrapper != nullptr;
}

void SEnvMap::ReleaseSurfaces() {
    DropWrapper(Wrapper);
    ReleaseGfx(Depth);
    ReleaseGfx(Cube);
}

// Direct3D 9 refuses to reset a device while default-pool resources are alive, so the cube, its
// depth surface and the wrapper's extra reference must all go. Size and the matrices stay, and
// OnReset rebuilds from them.
void SEnvMap::OnLost() { ReleaseSurfaces(); }
// The map lives as long as its device: a device made later (a test, a
// second application in one process) makes its own.
void SEnvMap::OnDeviceDestroyed(DSpace* device) {
    // Shutdown deletes this object, so nothing may touch a member after the call.
    if (device == DS && gEnvMap == this) Shutdown();
}
void SEnvMap::OnReset() { QASSERT_AT(CreateSurfaces(), "CreateSurfaces()", kSenvmapShownFile, __LINE__); }

DTexture* SEnvMap::MeshTexture() const { return Cube ? Wrapper : nullptr; }

void SEnvMap::Render() {
    if (!Scene || !Cube || !DS->Device) return;
    GfxDevice* d = DS->Device;
    // The scene's own camera matrices are overwritten for the six faces, as Scene->Render takes no
    // camera argument. They are kept here and put back after the loop.
    const Matrix4 savedProjection = Scene->Projection, savedView = Scene->View;
    Scene->Projection = Projection;
    Scene->EnvPass = 1;
    SavedTargets saved;
    saved.Save(DS);
    static const Vector3 kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The up vectors of the two vertical faces lie along z, since an up vector parallel to the
    // view direction gives no valid look-at matrix.
    static const Vector3 kUps[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    for (uint32_t face = 0; face < 6; ++face) {
        GfxSurface* s = nullptr;
        // A face whose surface cannot be had is skipped, and the other faces are still drawn.
        if (Cube->GetSurfaceLevel(face, 0, &s) < 0) continue;
        d->SetRenderTarget(0, s);
        d->SetDepthStencilSurface(Depth);
        GfxViewport vp{0, 0, uint32_t(Size), uint32_t(Size), 0.0f, 1.0f};
        d->SetViewport(vp);
        // The matrix on the left acts first: CentreTransform is applied to world positions, then
        // the face's camera looks along its axis from the origin.
        Scene->View = MultiplyMatrix(CentreTransform, LookAtMatrix(Vector3{}, kAxes[face], kUps[face], 0));
        d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0, 1.0f, 0);
        // The whole scene is rendered once per face, six times a call, with EnvPass set so that
        // scene code can tell this pass from the normal view.
        Scene->Render();
        s->Release();
    }
    Scene->EnvPass = 0;
    Scene->View = savedView;
    Scene->Projection = savedProjection;
    saved.Restore(DS);
}

// ============================================================================
// SShadowMap
// ============================================================================

SShadowMap* SShadowMap::Instance(DSpace* device) {
    if (!gShadowMap) {
        auto* m = new SShadowMap();
        m->DS = device;
        // The editor's high-quality flag at creation gives the finer map.
        m->Size = device && device->HighQuality ? 2048 : 1024;
        m->ShaderPath = device && device->ShadowMapR32F;
        // Maps depth from -1..1 to 0..1, the clip range of Direct3D: -1 gives 0, 0 gives 0.5 and 1
        // gives 1.
        m->DepthRemap = ScalingMatrix(1, 1, 0.5f);
        m->DepthRemap.m[3][2] = 0.5f;
        // Half a texel is added to the centre because Direct3D 9 samples at texel centres. With
        // Size 1024, h is 0.50049, so clip x -1 becomes 0.00049 and x 1 becomes 1.00049. The y
        // scale is negative as texture rows run downwards. The -0.005 brings the tested depth
        // nearer to the light, so that a lit surface does not shadow itself through rounding.
        const float h = 0.5f + 0.5f / float(m->Size);
        m->TextureBias = IdentityMatrix();
        m->TextureBias.m[0][0] = 0.5f, m->TextureBias.m[1][1] = -0.5f;
        m->TextureBias.m[3][0] = h, m->TextureBias.m[3][1] = h, m->TextureBias.m[3][2] = -0.005f;
        m->ShadowMatrix = IdentityMatrix();
        if (!m->CreateSurfaces()) {
            delete m;
            return nullptr;
        }
        gShadowMap = m;
    }
    ++gShadowMap->RefCount;
    return gShadowMap;
}

SShadowMap* SShadowMap::Current() { return gShadowMap; }

void SShadowMap::Shutdown() {
    delete gShadowMap;
    gShadowMap = nullptr;
}

SShadowMap::~SShadowMap() { ReleaseSurfaces(); }

bool SShadowMap::CreateSurfaces() {
    if (!DS || !DS->Device) return false;
    GfxDevice* d = DS->Device;
    const uint32_t n = uint32_t(Size);
    GfxResult hr;
    // Two ways to keep the depth. With the shader path, meshes sample an R32F colour texture and
    // the D16 surface only serves the depth test. Otherwise the depth-stencil texture itself is
    // sampled, and the colour texture is there to be bound as the render target. Each step runs
    // only if the one before succeeded, and the check at the end releases a partial set.
    if (ShaderPath) {
        hr = DS->CreateTargetTexture(n, n, GFXUSAGE_RENDERTARGET, GFXFMT_R32F, &ShadowTexture);
        if (hr >= 0 && ShadowTexture) hr = ShadowTexture->GetSurfaceLevel(0, 0, &ColourSurface);
        if (hr >= 0) hr = DS->CreateWithRetry([&] { return d->CreateDepthStencilSurface(n, n, GFXFMT_D16, &DepthSurface); });
    } else {
        hr = DS->CreateTargetTexture(n, n, GFXUSAGE_DEPTHSTENCIL, GFXFMT_D24S8, &ShadowTexture);
        if (hr >= 0 && ShadowTexture) hr = ShadowTexture->GetSurfaceLevel(0, 0, &DepthSurface);
        if (hr >= 0) hr = DS->CreateTargetTexture(n, n, GFXUSAGE_RENDERTARGET, GFXFMT_X8R8G8B8, &ColourTexture);
        if (hr >= 0 && ColourTexture) hr = ColourTexture->GetSurfaceLevel(0, 0, &ColourSurface);
    }
    if (hr < 0 || !ShadowTexture || !ColourSurface || !DepthSurface) {
        ReleaseSurfaces();
        return false;
    }
    Wrapper = WrapTexture(DS, ShadowTexture);
    return Wrapper != nullptr;
}

void SShadowMap::ReleaseSurfaces() {
    DropWrapper(Wrapper);
    ReleaseGfx(ColourSurface);
    ReleaseGfx(DepthSurface);
    ReleaseGfx(ShadowTexture);
    ReleaseGfx(ColourTexture);
}

void SShadowMap::OnLost() { ReleaseSurfaces(); }
void SShadowMap::OnDeviceDestroyed(DSpace* device) {
    if (device == DS && gShadowMap == this) Shutdown();
}
void SShadowMap::OnReset() { QASSERT_AT(CreateSurfaces(), "CreateSurfaces()", kSenvmapShownFile, __LINE__); }

DTexture* SShadowMap::MeshTexture() const { return ShadowTexture ? Wrapper : nullptr; }

// Draws the casters into the top-left square of the map, pixels wide, and leaves in ShadowMatrix
// the transform from world space to map coordinates. Every entity must be an SBoxedEntity, as the
// cast is unchecked, and all must belong to the scene of the first. With no casters it returns
// early, leaving the map and ShadowMatrix as they were.
void SShadowMap::Render(SEntity* const* entities, int count, int pixels) {
    if (count <= 0 || !ShadowTexture || !DS->Device) return;
    GfxDevice* d = DS->Device;
    const Matrix4 savedProjection = DS->GetProjection(), savedView = DS->GetView();
    SavedTargets saved;
    saved.Save(DS);
    d->SetRenderTarget(0, ColourSurface);
    d->SetDepthStencilSurface(DepthSurface);
    // A size of zero or less, or one not below Size, means the whole map.
    Used = pixels > 0 && pixels < Size ? pixels : Size;
    // The square is cleared and drawn alone (the clear keeps to the viewport).
    GfxViewport vp{0, 0, uint32_t(Used), uint32_t(Used), 0.0f, 1.0f};
    d->SetViewport(vp);
    // White is 1.0 in the float target, the farthest depth, so texels that no caster covers shadow
    // nothing. The other path has only the depth buffer to clear.
    if (ShaderPath) d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0);
    else d->Clear(GFXCLEAR_ZBUFFER, 0, 1.0f, 0);
    const Matrix4 lightView = LookAtMatrix(Vector3{}, LightDirection, MakeVector(0, 1, 0), 0);
    DS->SetViewTransform(lightView);
    // Bounds of all casters in light space. They start inverted so that the first corner replaces
    // both ends; the three bits of k pick the sign of x, y and z for the eight corners of each
    // box's unit cube.
    Vector3 mn = MakeVector(FLT_MAX, FLT_MAX, FLT_MAX), mx = MakeVector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int i = 0; i < count; ++i) {
        auto* b = static_cast<SBoxedEntity*>(entities[i]);
        const Matrix4 m = MultiplyMatrix(b->GetBoxToWorld(), lightView);
        for (int k = 0; k < 8; ++k) {
            const Vector3 p = TransformCoord(
                MakeVector((k & 1) ? 1.0f : -1.0f, (k & 2) ? 1.0f : -1.0f, (k & 4) ? 1.0f : -1.0f), m);
            mn = MakeVector(std::fmin(mn.x, p.x), std::fmin(mn.y, p.y), std::fmin(mn.z, p.z));
            mx = MakeVector(std::fmax(mx.x, p.x), std::fmax(mx.y, p.y), std::fmax(mx.z, p.z));
        }
    }
    // The depth range gets a thousandth of its depth more on each side: a
    // caster face square to the light lies exactly on the nearest plane,
    // where rounding would clip it out of the map.
    const float pad = (mx.z - mn.z) * 0.001f;
    mn.z -= pad, mx.z += pad;
    const Vector3 ext = VectorSub(mx, mn);
    // Moves the bounds to start at zero, scales them to 0..2 and shifts them to -1..1. With x from
    // -10 to 30 the scale is 2 / 40, so x 20 goes to 30, then 1.5, then 0.5. A flat extent takes
    // scale 1 to avoid dividing by zero.
    const Matrix4 ortho =
        MultiplyMatrix(MultiplyMatrix(TranslationMatrix(-mn.x, -mn.y, -mn.z),
                                      ScalingMatrix(ext.x > 0 ? 2 / ext.x : 1, ext.y > 0 ? 2 / ext.y : 1,
                                                    ext.z > 0 ? 2 / ext.z : 1)),
                       TranslationMatrix(-1, -1, -1));
    DS->SetProjectionTransform(MultiplyMatrix(ortho, DepthRemap));
    // The casters' square of the map: the bias takes the light's view onto
    // it, keeping the half-texel offset of the whole map.
    Matrix4 bias = TextureBias;
    // With Used 512 of Size 1024, f is 0.5: the x scale becomes 0.25 and the offset 0.25049, so
    // clip x -1..1 lands on 0.00049..0.50049, the left half of the map. The depth bias is not
    // scaled.
    const float f = float(Used) / float(Size);
    bias.m[0][0] *= f, bias.m[1][1] *= f;
    bias.m[3][0] = bias.m[3][1] = 0.5f * f + 0.5f / float(Size);
    // Must follow both transform calls above, because it reads the combined matrix back from the
    // device wrapper.
    ShadowMatrix = MultiplyMatrix(DS->GetViewProjection(), bias);
    if (ShaderPath) {
        DS->SetVertexShaderByIndex(kShadowVertexShader);
        DS->SetPixelShaderByIndex(-1);
    }
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
    DS->SetDepthMode(true, true);
    // Without the shader path only depth matters, so colour writes are switched off; they have to
    // be switched on again below or later drawing would leave no colour.
    d->SetRenderState(GFXRS_COLORWRITEENABLE, ShaderPath ? 0xF : 0);
    SScene* scene = entities[0]->Scene;
    // Scene code reads this flag, and ShadowMapShaderPass reads gRendering, to choose how to draw
    // during the pass. Both must be cleared before returning.
    scene->ShadowMapPass = 1;
    gRendering = this;
    for (int i = 0; i < count; ++i) {
        SEntity* e = entities[i];
        // Renderable is tested after PreRender, so a value set there counts. Children are drawn
        // through RenderTree even when the caster itself is not renderable.
        e->PreRender();
        if (e->Renderable) e->Render();
        for (SEntity* c = e->Children.First; c; c = c->NextSibling) c->RenderTree();
    }
    scene->ShadowMapPass = 0;
    gRendering = nullptr;
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    d->SetRenderState(GFXRS_COLORWRITEENABLE, 0xF);
    // The earlier depth mode is not saved: depth is left off, and whoever draws next sets the mode
    // it needs.
    DS->SetDepthMode(false, false);
    saved.Restore(DS);
    DS->SetProjectionTransform(savedProjection);
    DS->SetViewTransform(savedView);
}

// True only while a shadow map's Render is running on this device with the shader path, so meshes
// can ask it in the middle of their own drawing.
bool ShadowMapShaderPass(const DSpace* device) {
    return gRendering && gRendering->DS == device && gRendering->ShaderPath;
}

// ============================================================================
// SInscription
// ============================================================================

bool SInscription::Init(DSpace* device) {
    DS = device;
    // The managed pool keeps the painted texture through a device reset, so only the shared target
    // has to be made again.
    Texture = DTexture::CreateBlank(device, 256, 64, 4, GFXPOOL_MANAGED, 0, true);
    return Texture != nullptr;
}

namespace {
SInscriptionTextMaker gInscriptionTextMaker = nullptr;
HOOK_PROBE("InscriptionTextMaker", gInscriptionTextMaker);

// The one render target all inscriptions paint into (the texture's size).
// It lives in the default pool: a lost device takes it, and the next Begin
// makes it again.
class InscriptionTarget : public DDeviceResetSensitive {
public:
    ~InscriptionTarget() override { OnLost(); }
    void OnLost() override {
        if (Surface) Surface->Release();
        Surface = nullptr;
    }
    GfxSurface* Surface = nullptr;
};
InscriptionTarget* gInscriptionTarget = nullptr;
}  // namespace

void SetInscriptionTextMaker(SInscriptionTextMaker maker) { gInscriptionTextMaker = maker; }

void ReleaseInscriptionTarget() {
    delete gInscriptionTarget;
    gInscriptionTarget = nullptr;
}

// Frees a text layer left by a Begin without an End. The texture is not touched here; it goes
// through Release.
SInscription::~SInscription() { delete TextLayer; }

bool SInscription::Begin(uint32_t background) {
    Background = background;
    // Fallback of the engine tests; the programs that paint inscriptions
    // register the text layer when they have a device
    // (RegisterTextOverlayHooks, gui/text/texthooks.cpp: zerith's GGame::Init
    // and the viewer's ViewerApp::Init).
    if (!gInscriptionTextMaker) {
        LogPrint("inscription text layer: not built yet (no text layer registered)");
        return false;
    }
    if (!DS || !DS->Device || !Texture) return false;
    if (!gInscriptionTarget) gInscriptionTarget = new InscriptionTarget;
    // The target takes the size of the first inscription painted, which fits all of them because
    // Init gives every texture the same 256 x 64.
    if (!gInscriptionTarget->Surface) {
        GfxResult hr = DS->Device->CreateRenderTarget(uint32_t(Texture->Width), uint32_t(Texture->Height),
                                                      GFXFMT_A8R8G8B8, &gInscriptionTarget->Surface);
        if (hr < 0)
            ReportDirectXFailure(hr, GfxResultName(hr), GfxResultDescription(hr),
                                 "DS->CreateRenderTarget(Map->Width, Map->Height, TexPixForms[Map->PixelFormat]"
                                 ".Format, D3DMULTISAMPLE_NONE, FALSE, &Target)",
                                 __FILE__, __LINE__);
    }
    // A second Begin without an End discards the layer of the first.
    delete TextLayer;
    TextLayer = gInscriptionTextMaker(DS);
    return TextLayer != nullptr;
}

bool SInscription::End() {
    if (!TextLayer) return false;
    GfxDevice* d = DS->Device;
    GfxSurface* target = gInscriptionTarget ? gInscriptionTarget->Surface : nullptr;
    // The device may have been lost since Begin, which takes the target. The layer is dropped and
    // the texture keeps its old picture.
    if (!target) {
        delete TextLayer;
        TextLayer = nullptr;
        return false;
    }
    GfxSurface* oldTarget = nullptr;
    GfxSurface* oldDepth = nullptr;
    d->GetRenderTarget(0, &oldTarget);
    d->GetDepthStencilSurface(&oldDepth);
    d->SetRenderTarget(0, target);
    d->SetDepthStencilSurface(nullptr);
    const uint32_t w = target->Width(), h = target->Height();
    d->SetViewport(GfxViewport{0, 0, w, h, 0, 1});
    d->Clear(GFXCLEAR_TARGET, Background, 1.0f, 0);
    TextLayer->Render();
    d->SetRenderTarget(0, oldTarget);
    d->SetDepthStencilSurface(oldDepth);
    // The viewport comes from the device wrapper's own record, as it was not read before painting.
    d->SetViewport(DS->Viewport);
    if (oldTarget) oldTarget->Release();
    if (oldDepth) oldDepth->Release();
    delete TextLayer;
    TextLayer = nullptr;
    // The picture into level 0, then every smaller level a dithered 2 x 2
    // box of the one above it.
    static constexpr uint32_t kDither[2][2] = {{0, 2}, {3, 1}};
    // A copy that fails ends the program through the device failure box, as
    // any failed call of the device in the inscription's drawing does.
    constexpr const char* kCopy = "D3DXLoadSurfaceFromSurface(S, NULL, NULL, Target, NULL, NULL, D3DX_FILTER_NONE, 0)";
    // The texture is filled by the processor, so the pixels go through a plain surface that can be
    // locked. GetRenderTargetData needs it to match the target in size and format.
    GfxSurface* copy = nullptr;
    const GfxResult made = d->CreateOffscreenPlainSurface(w, h, GFXFMT_A8R8G8B8, &copy);
    DS_CHECK(made, kCopy);
    if (made < 0) return false;
    const GfxResult read = d->GetRenderTargetData(target, copy);
    DS_CHECK(read, kCopy);
    bool ok = read >= 0;
    GfxLockedRect src{};
    GfxTexture* t = Texture->Texture;
    if (ok && t && copy->LockRect(&src, 0) >= 0) {
        GfxLockedRect dst{};
        if (t->LockRect(0, 0, &dst, 0) >= 0) {
            // Only the area both share is copied, four bytes a pixel, so 256 pixels make 1024
            // bytes. It goes row by row because the pitch of either side may be larger than the
            // row.
            const uint32_t rows = std::min(h, t->LevelHeight(0)), bytes = 4 * std::min(w, t->LevelWidth(0));
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(static_cast<uint8_t*>(dst.pBits) + size_t(y) * uint32_t(dst.Pitch),
                            static_cast<const uint8_t*>(src.pBits) + size_t(y) * uint32_t(src.Pitch), bytes);
            t->UnlockRect(0, 0);
        }
        copy->UnlockRect();
        // Each level is built from the one just finished, so the order matters. A failed lock ends
        // the loop, after unlocking what was locked, and the smaller levels are left as they are.
        for (uint32_t level = 1; level < t->Levels(); ++level) {
            GfxLockedRect up{}, down{};
            if (t->LockRect(0, level - 1, &up, 0) < 0) break;
            if (t->LockRect(0, level, &down, 0) < 0) {
                t->UnlockRect(0, level - 1);
                break;
            }
            const uint32_t uw = t->LevelWidth(level - 1), uh = t->LevelHeight(level - 1);
            const uint32_t lw = t->LevelWidth(level), lh = t->LevelHeight(level);
            for (uint32_t y = 0; y < lh; ++y)
                for (uint32_t x = 0; x < lw; ++x)
                    for (uint32_t ch = 0; ch < 4; ++ch) {
                        // The four bytes of a pixel are averaged separately. A sum of 10 gives 2,
                        // 3, 3 and 2 over the four dither places, which average to the exact 2.5.
                        // The largest sum, 1020 + 3, still gives 255.
                        uint32_t sum = 0;
                        for (uint32_t k = 0; k < 4; ++k) {
                            // Bit 0 of k picks the column and bit 1 the row. The clamp matters
                            // once one side has shrunk to 1: going from 4 x 1 to 2 x 1, row 1 does
                            // not exist and row 0 is counted twice.
                            const uint32_t sx = std::min(2 * x + (k & 1), uw - 1), sy = std::min(2 * y + (k >> 1), uh - 1);
                            sum += static_cast<const uint8_t*>(up.pBits)[size_t(sy) * uint32_t(up.Pitch) + 4 * sx + ch];
                        }
                        // Ordered dither of the box's remainder: the quarter
                        // steps a rounded box would lose average out over
                        // each 2 x 2 block of the smaller level.
                        static_cast<uint8_t*>(down.pBits)[size_t(y) * uint32_t(down.Pitch) + 4 * x + ch] =
                            uint8_t(std::min<uint32_t>(255, (sum + kDither[y & 1][x & 1]) / 4));
                    }
            t->UnlockRect(0, level);
            t->UnlockRect(0, level - 1);
        }
    }
    copy->Release();
    return ok;
}

// Clearing the pointer makes a second call harmless, and Begin then returns false until Init has
// made a new texture.
void SInscription::Release() {
    if (Texture) Texture->Destroy();
    Texture = nullptr;
}
