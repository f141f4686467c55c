// Drawing meshes: every render mode into the device's scene target with the
// expected pixels at chosen points (lit side, dark side, glow, reflection),
// translucency and depth writes, inscriptions, the level choice, and the
// generated detail levels.

#include <cmath>

#include "basic/app/dapplication.h"
#include "meshfixture.h"

using namespace meshtest;
using quarn::test::ChanB;
using quarn::test::ChanG;
using quarn::test::ChanR;

namespace {

constexpr float kPi = 3.14159265f;
int32_t editorFlags = -1;
int32_t EditorFlags() { return editorFlags; }

class MeshRender : public MeshFixture {
protected:
    // A unit sphere at (0, 0, 4) lit by a white sun travelling along +x:
    // its left side (seen from the camera) is lit, its right side dark.
    bool SetUpScene() {
        if (!MakeSpace(true)) return false;
        sphere_ = Mesh_SphereSect(ds_.get(), 0, 2 * kPi, 24, -kPi / 2, kPi / 2, 12, 0, 1, 0, 1, MESHFVF_BUMP);
        if (!sphere_) return false;
        sun_ = DLight::Create(ds_.get());
        sun_->Light.Type = GFXLIGHT_DIRECTIONAL;
        sun_->Light.Direction = {1, 0, 0};
        sun_->Light.Diffuse = {1, 1, 1, 1};
        sun_->Apply();
        sun_->Enable(true);
        LookAlongZ();
        ds_->SetWorldTransform(TranslationMatrix(0, 0, 4));
        ScreenOfWorld(MakeVector(-0.8f, 0, 3.4f), &lit_);
        ScreenOfWorld(MakeVector(0.8f, 0, 3.4f), &dark_);
        ScreenOfWorld(MakeVector(1.8f, 1.8f, 4), &outside_);
        batch_ = sphere_->Parts->Finest->First;
        batch_->Material.Ambient = {0, 0, 0, 1};
        return true;
    }
    void ScreenOfWorld(const Vector3& p, int (*xy)[2]) {
        Vector3 s;
        ds_->ProjectPoint(p, &s, &ds_->GetViewProjection(), nullptr);
        (*xy)[0] = int(s.x);
        (*xy)[1] = int(s.y);
    }
    // Clears to blue and draws the sphere lit, translucent batches too.
    std::vector<uint32_t> Draw() {
        GfxDevice* d = ds_->Device;
        d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF0000FFu, 1, 0);
        ds_->SetDepthMode(true, true);
        d->SetRenderState(GFXRS_LIGHTING, 1);
        d->SetRenderState(GFXRS_AMBIENT, 0);
        sphere_->RenderPart(sphere_->Parts, 0, 0, true, false, 0, 1);
        return Pixels();
    }
    uint32_t At(const std::vector<uint32_t>& px, const int (&xy)[2]) { return px[size_t(xy[1] * kW + xy[0])]; }
    DTexture* Tex(const char* name, uint32_t argb) {
        PutTex(name, SolidTex(argb));
        return DTexture::GetTexture(ds_.get(), name);
    }
    void SetTexture(DTexture* t) {
        DTexture* list[1] = {t};
        sphere_->SetTextures(list, GFXTADDRESS_WRAP);
        t->Release();
    }

    DMesh* sphere_ = nullptr;
    DLight* sun_ = nullptr;
    DMeshBatch* batch_ = nullptr;
    int lit_[2], dark_[2], outside_[2];
};

}  // namespace

// Mode 0 (fixed function) and mode 2 (programs, no texture) light the same
// side; the background stays.
TEST_F(MeshRender, UntexturedModesLightOneSide) {
    if (!SetUpScene()) GTEST_SKIP() << "no GL context";
    for (bool shaders : {false, true}) {
        SCOPED_TRACE(shaders);
        sphere_->EffectShading = shaders;
        EXPECT_EQ(sphere_->BatchMode(batch_, shaders), shaders ? 2 : 0);
        const std::vector<uint32_t> px = Draw();
        EXPECT_GT(ChanR(At(px, lit_)), 150);
        EXPECT_GT(ChanG(At(px, lit_)), 150);
        EXPECT_LT(ChanR(At(px, dark_)), 20);
        EXPECT_EQ(At(px, outside_), 0xFF0000FFu);
    }
    EXPECT_GT(ds_->Stats.Counters[DSTAT_TRIANGLES], 0u);
}

// Textured: mode 0 and mode 1 multiply the texture; an opaque texture whose
// alpha is 0 glows in the glow colour on the dark side, scaled by the
// mesh's glow scale.
TEST_F(MeshRender, TexturedModesAndGlow) {
    if (!SetUpScene()) GTEST_SKIP() << "no GL context";
    for (bool shaders : {false, true}) {
        SCOPED_TRACE(shaders);
        sphere_->EffectShading = shaders;
        SetTexture(Tex("red", 0xFFFF0000u));
        EXPECT_EQ(sphere_->BatchMode(batch_, shaders), shaders ? 1 : 0);
        sphere_->GlowScale = 1;
        std::vector<uint32_t> px = Draw();
        EXPECT_GT(ChanR(At(px, lit_)), 150);
        EXPECT_LT(ChanG(At(px, lit_)), 20);
        EXPECT_LT(ChanR(At(px, dark_)), 20);  // opaque texels do not glow
        SetTexture(Tex("glowgreen", 0x0000FF00u));
        px = Draw();
        EXPECT_GT(ChanG(At(px, dark_)), 200);  // transparent texels glow
        sphere_->GlowScale = 0;
        px = Draw();
        EXPECT_LT(ChanG(At(px, dark_)), 20);
        EXPECT_GT(ChanG(At(px, lit_)), 150);
    }
}

// Mode 9: a reflective batch adds the environment cube on both sides.
TEST_F(MeshRender, EnvironmentReflection) {
    if (!SetUpScene()) GTEST_SKIP() << "no GL context";
    DTexture* env = DTexture::CreateBlank(ds_.get(), 4, 4, 4, GFXPOOL_MANAGED, 0, false);
    ASSERT_NE(env, nullptr);
    env->Texture->Release();
    env->Texture = nullptr;
    ASSERT_GE(ds_->Device->CreateCubeTexture(4, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &env->Texture), 0);
    for (uint32_t f = 0; f < 6; ++f) {
        GfxLockedRect lr;
        ASSERT_GE(env->Texture->LockRect(f, 0, &lr, 0), 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x] = 0xFF00FF00u;
        env->Texture->UnlockRect(f, 0);
    }
    batch_->Reflectivity = 1.0f;
    batch_->Reflective = true;
    sphere_->EnvironmentTexture = env;
    EXPECT_EQ(sphere_->BatchMode(batch_, false), 9);
    EXPECT_EQ(sphere_->BatchMode(batch_, false, true), 0);  // not in the glow pass
    std::vector<uint32_t> px = Draw();
    EXPECT_GT(ChanG(At(px, dark_)), 200);
    EXPECT_LT(ChanR(At(px, dark_)), 20);
    EXPECT_GT(ChanR(At(px, lit_)), 150);
    // Without the reflection the dark side is dark.
    batch_->Reflectivity = 0.0f;
    px = Draw();
    EXPECT_LT(ChanG(At(px, dark_)), 20);
    sphere_->EnvironmentTexture = nullptr;
    env->Destroy();
}

// Mode 20: texture and bump map through the model 2 programs.
TEST_F(MeshRender, BumpMappedMode) {
    if (!SetUpScene()) GTEST_SKIP() << "no GL context";
    sphere_->EffectShading = true;
    SetTexture(Tex("white", 0xFFFFFFFFu));
    batch_->BumpMap = Tex("flat__bump", 0x008080FFu);  // flat normal, no gloss
    EXPECT_EQ(sphere_->BatchMode(batch_, true), 20);
    std::vector<uint32_t> px = Draw();
    EXPECT_GT(ChanR(At(px, lit_)), 120);
    EXPECT_LT(ChanR(At(px, dark_)), 20);
    sphere_->BumpEnable = false;
    EXPECT_EQ(sphere_->BatchMode(batch_, true), 1);
}

// Mode 21: the mission editor's display flags draw all-black geometry, or
// white with flag 0x10 or 0x200; 0x200 alone does not choose the mode.
TEST_F(MeshRender, EditorMode) {
    if (!SetUpScene()) GTEST_SKIP() << "no GL context";
    SetMeshEditorFlagsHook(EditorFlags);
    struct Case {
        int32_t flags;
        int mode;
        int red;
    } cases[] = {{0x01, 21, 0},  {0x10, 21, 255}, {0x201, 21, 255}, {0x200, 0, -1},
                 {0x05, 0, -1}, {-1, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        editorFlags = c.flags;
        EXPECT_EQ(sphere_->BatchMode(batch_, false), c.mode);
        if (c.red < 0) continue;
        std::vector<uint32_t> px = Draw();
        EXPECT_NEAR(ChanR(At(px, lit_)), c.red, 2);
        EXPECT_NEAR(ChanR(At(px, dark_)), c.red, 2);
        EXPECT_NEAR(ChanB(At(px, dark_)), c.red, 2);
    }
    SetMeshEditorFlagsHook(nullptr);
}

// Opaque batches write depth; with opacity 0.5 the batch blends and writes
// none, and additive batches never do: a wall drawn behind afterwards shows.
TEST_F(MeshRender, TranslucencyAndDepthWrites) {
    if (!SetUpScene()) GTEST_SKIP() << "no GL context";
    struct Case {
        float opacity;
        int blend;
        bool wallShows;
    } cases[] = {{1, 0, false}, {0.5f, 0, true}, {1, 3, true}, {1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend * 10 + int(c.opacity * 2));
        sphere_->Opacity = c.opacity;
        batch_->BlendMode = c.blend;
        std::vector<uint32_t> px = Draw();
        if (c.opacity < 1) EXPECT_GT(ChanB(At(px, lit_)), 60);  // blended with the blue
        if (c.opacity == 1 && c.blend == 0) EXPECT_EQ(ChanB(At(px, lit_)), ChanR(At(px, lit_)));
        // A red wall behind the sphere, drawn afterwards with the depth test.
        GfxDevice* d = ds_->Device;
        ds_->SetWorldTransform(IdentityMatrix());
        d->SetRenderState(GFXRS_LIGHTING, 0);
        d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
        ds_->SetDepthMode(true, true);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
        d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
        struct V {
            float x, y, z;
            uint32_t c;
        } wall[4] = {{-20, -20, 8, 0xFFFF0000u}, {-20, 20, 8, 0xFFFF0000u}, {20, -20, 8, 0xFFFF0000u},
                     {20, 20, 8, 0xFFFF0000u}};
        ds_->SetFVF(MESHFVF_XYZ_DIFFUSE);
        d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, wall, sizeof(V));
        ds_->SetWorldTransform(TranslationMatrix(0, 0, 4));
        px = Pixels();
        EXPECT_EQ(At(px, dark_) == 0xFFFF0000u, c.wallShows);
    }
}

// A batch with inscription slot 2 draws the mesh's third inscription.
TEST_F(MeshRender, InscriptionSlot) {
    if (!SetUpScene()) GTEST_SKIP() << "no GL context";
    SetTexture(Tex("red", 0xFFFF0000u));
    DTexture* blue = Tex("blue", 0xFF0000FFu);
    sphere_->Inscriptions[2] = blue;
    batch_->InscriptionSlot = 2;
    sun_->Light.Direction = {0, 0, 1};
    sun_->Apply();
    ds_->SetWorldTransform(TranslationMatrix(0, 0, 4));
    int centre[2];
    ScreenOfWorld(MakeVector(0, 0, 3), &centre);
    ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
    std::vector<uint32_t> px = Draw();
    // Lit from behind the camera: the front is lit, showing blue, not red.
    EXPECT_GT(ChanB(At(px, centre)), 150);
    EXPECT_LT(ChanR(At(px, centre)), 20);
    sphere_->Inscriptions[2] = nullptr;
    blue->Release();
}

// What the glow pass draws of a batch: the whole batch where it can put
// light into the glow frame, else an opaque batch as a black silhouette and
// an additive one not at all; other translucent batches, the editor's mode
// and meshes with vertex colours always whole.
TEST_F(MeshRender, GlowPassFormOfEachKindOfBatch) {
    ASSERT_TRUE(MakeSpace(false));
    DMesh* m = Mesh_SphereSect(ds_.get(), 0, 2 * kPi, 8, -kPi / 2, kPi / 2, 4, 0, 1, 0, 1, MESHFVF_BUMP);
    ASSERT_NE(m, nullptr);
    DMeshBatch* b = m->Parts->Finest->First;
    DLight* sun = DLight::Create(ds_.get());
    sun->Light.Type = GFXLIGHT_DIRECTIONAL;
    sun->Light.Direction = {1, 0, 0};
    sun->Light.Diffuse = sun->Light.Specular = {1, 1, 1, 1};
    sun->Apply();
    sun->Enable(true);
    PutTex("opaque", SolidTex(0xFF808080u));
    PutTex("alpha", SolidTex(0x80808080u));
    DTexture* opaque = DTexture::GetTexture(ds_.get(), "opaque");
    DTexture* alpha = DTexture::GetTexture(ds_.get(), "alpha");
    ASSERT_NE(opaque, nullptr);
    ASSERT_NE(alpha, nullptr);
    using Form = DMesh::GlowForm;
    struct Case {
        const char* what;
        bool shaders;
        DTexture* texture;
        DTexture* bump;
        int blend;
        float opacity, emissive, specular, glowScale, specularScale;
        bool reflective;
        uint32_t vertexFormat;
        int32_t editor;
        Form form;
    } cases[] = {
        {"plain hull", false, opaque, nullptr, 0, 1, 0, 0, 1, 1, false, MESHFVF_BUMP, -1, Form::Silhouette},
        {"plain hull, programs", true, opaque, nullptr, 0, 1, 0, 0, 1, 1, false, MESHFVF_BUMP, -1, Form::Silhouette},
        {"untextured", true, nullptr, nullptr, 0, 1, 0, 0, 1, 1, false, MESHFVF_BUMP, -1, Form::Silhouette},
        {"emissive", false, nullptr, nullptr, 0, 1, 0.5f, 0, 1, 1, false, MESHFVF_BUMP, -1, Form::Whole},
        {"emissive at glow scale 0", true, nullptr, nullptr, 0, 1, 0.5f, 0, 0, 1, false, MESHFVF_BUMP, -1,
         Form::Silhouette},
        {"glowing texels", false, alpha, nullptr, 0, 1, 0, 0, 1, 1, false, MESHFVF_BUMP, -1, Form::Whole},
        {"glowing texels at glow scale 0", true, alpha, nullptr, 0, 1, 0, 0, 0, 1, false, MESHFVF_BUMP, -1,
         Form::Silhouette},
        {"emission under an alpha texture", false, alpha, nullptr, 0, 1, 0.5f, 0, 0, 1, false, MESHFVF_BUMP, -1,
         Form::Silhouette},
        {"highlights", false, opaque, nullptr, 0, 1, 0, 0.5f, 1, 1, false, MESHFVF_BUMP, -1, Form::Whole},
        {"highlights, programs", true, opaque, nullptr, 0, 1, 0, 0.5f, 1, 1, false, MESHFVF_BUMP, -1, Form::Whole},
        {"highlights below the stages' 0.01", false, opaque, nullptr, 0, 1, 0, 0.5f, 1, 0.015f, false,
         MESHFVF_BUMP, -1, Form::Silhouette},
        {"gloss map", true, opaque, alpha, 0, 1, 0, 0, 1, 1, false, MESHFVF_BUMP, -1, Form::Whole},
        {"gloss map at specular scale 0", true, opaque, alpha, 0, 1, 0, 0, 1, 0, false, MESHFVF_BUMP, -1,
         Form::Silhouette},
        {"reflecting bump map", true, opaque, opaque, 0, 1, 0, 0, 1, 1, true, MESHFVF_BUMP, -1, Form::Whole},
        {"additive", false, opaque, nullptr, 3, 1, 0, 0, 1, 1, false, MESHFVF_BUMP, -1, Form::Nothing},
        {"additive, emissive", false, nullptr, nullptr, 3, 1, 0.5f, 0, 1, 1, false, MESHFVF_BUMP, -1, Form::Whole},
        {"alpha-blended", false, opaque, nullptr, 2, 1, 0, 0, 1, 1, false, MESHFVF_BUMP, -1, Form::Whole},
        {"half opacity", false, opaque, nullptr, 0, 0.5f, 0, 0, 1, 1, false, MESHFVF_BUMP, -1, Form::Whole},
        {"alpha-tested", false, opaque, nullptr, 1, 1, 0, 0, 1, 1, false, MESHFVF_BUMP, -1, Form::Whole},
        {"vertex colours", false, opaque, nullptr, 0, 1, 0, 0, 1, 1, false, MESHFVF_XYZ_DIFFUSE, -1, Form::Whole},
        {"mission editor", false, opaque, nullptr, 0, 1, 0, 0, 1, 1, false, MESHFVF_BUMP, 0x10, Form::Whole},
    };
    SetMeshEditorFlagsHook(EditorFlags);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b->Texture = c.texture;
        b->BumpMap = c.bump;
        b->BlendMode = c.blend;
        m->Opacity = c.opacity;
        b->Material.Emissive = {c.emissive, 0, 0, 1};
        b->Material.Specular = {c.specular, c.specular, c.specular, 1};
        m->GlowScale = c.glowScale;
        m->SpecularScale = c.specularScale;
        b->Reflective = c.reflective;
        b->Reflectivity = c.reflective ? 1.0f : 0.0f;
        m->EnvironmentTexture = c.reflective ? opaque : nullptr;
        m->EffectShading = c.shaders;
        m->VertexFormat = c.vertexFormat;
        editorFlags = c.editor;
        EXPECT_EQ(int(m->GlowPassForm(b, c.shaders)), int(c.form));
    }
    SetMeshEditorFlagsHook(nullptr);
    editorFlags = -1;
    b->Texture = b->BumpMap = nullptr;
    m->EnvironmentTexture = nullptr;
    m->VertexFormat = MESHFVF_BUMP;
    opaque->Release();
    alpha->Release();
    delete sun;
}

// The application's glow frame for the mesh tests: a render target of the
// scene's size with a depth surface of its own, as the game's.
class GlowFrame : public DAppFrame {
public:
    explicit GlowFrame(DSpace* ds) : ds_(ds) {
        GfxDevice* d = ds->Device;
        EXPECT_GE(d->CreateTexture(uint32_t(ds->Width), uint32_t(ds->Height), 1, GFXUSAGE_RENDERTARGET,
                                   GFXFMT_A8R8G8B8, GFXPOOL_DEFAULT, &texture_),
                  0);
        if (texture_) texture_->GetSurfaceLevel(0, 0, &surface_);
        EXPECT_GE(d->CreateDepthStencilSurface(uint32_t(ds->Width), uint32_t(ds->Height), GFXFMT_D24S8, &depth_), 0);
    }
    ~GlowFrame() override {
        for (GfxResource* r : {static_cast<GfxResource*>(surface_), static_cast<GfxResource*>(depth_),
                               static_cast<GfxResource*>(texture_)})
            if (r) r->Release();
    }
    void BeginRender(bool clear, bool clearDepth) override {
        GfxDevice* d = ds_->Device;
        d->GetRenderTarget(0, &savedTarget_);
        d->GetDepthStencilSurface(&savedDepth_);
        d->SetRenderTarget(0, surface_);
        d->SetDepthStencilSurface(depth_);
        if (clear) d->Clear(GFXCLEAR_TARGET | (clearDepth ? GFXCLEAR_ZBUFFER : 0u), 0, 1, 0);
    }
    void EndRender() override {
        GfxDevice* d = ds_->Device;
        d->SetRenderTarget(0, savedTarget_);
        d->SetDepthStencilSurface(savedDepth_);
        if (savedTarget_) savedTarget_->Release();
        if (savedDepth_) savedDepth_->Release();
        savedTarget_ = savedDepth_ = nullptr;
    }
    void Draw(float, float, float, float) override {}
    void Blur(float, float) override {}
    bool CreateSecondSurface() override { return false; }
    void Release() override {}
    GfxTexture* ColourTexture() const override { return texture_; }
    int FrameWidth() const override { return ds_->Width; }
    int FrameHeight() const override { return ds_->Height; }
    // 0xAARRGGBB of the frame, row 0 at the top.
    uint32_t Pixel(int x, int y) {
        GfxSurface* mem = nullptr;
        uint32_t p = 0xDEADBEEFu;
        GfxDevice* d = ds_->Device;
        if (d->CreateOffscreenPlainSurface(uint32_t(ds_->Width), uint32_t(ds_->Height), GFXFMT_A8R8G8B8, &mem) < 0)
            return p;
        GfxLockedRect lr{};
        if (d->GetRenderTargetData(surface_, mem) >= 0 && mem->LockRect(&lr, GFXLOCK_READONLY) >= 0) {
            p = static_cast<const uint32_t*>(lr.pBits)[size_t(y) * size_t(lr.Pitch / 4) + size_t(x)];
            mem->UnlockRect();
        }
        mem->Release();
        return p;
    }

private:
    DSpace* ds_;
    GfxTexture* texture_ = nullptr;
    GfxSurface* surface_ = nullptr;
    GfxSurface* depth_ = nullptr;
    GfxSurface* savedTarget_ = nullptr;
    GfxSurface* savedDepth_ = nullptr;
};

// The glow pass into the application's glow frame: a glowing sphere far
// behind a plain textured one. Where the plain one stands before it, its
// silhouette hides the glow, as the whole batch drawn black did; beside it
// the glow shows. An additive plain sphere in front adds nothing and hides
// nothing. The stages filter as before once the pass is over.
TEST_F(MeshRender, GlowPassHidesTheGlowBehindAPlainBatch) {
    if (!SetUpScene()) GTEST_SKIP() << "no GL context";
    ASSERT_TRUE(ds_->Glow);
    DApplication app;
    GlowFrame frame(ds_.get());
    app.DS = ds_.get();
    app.GlowSource = &frame;
    Game = &app;
    sphere_->GlowPass = true;
    int centre[2], beside[2];
    ScreenOfWorld(MakeVector(0, 0, 3), &centre);
    ScreenOfWorld(MakeVector(1.05f, 0, 3), &beside);
    for (bool shaders : {false, true}) {
        for (int frontBlend : {0, 3}) {
            SCOPED_TRACE(frontBlend * 10 + shaders);
            sphere_->EffectShading = shaders;
            frame.BeginRender(true, true);
            frame.EndRender();
            ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
            ds_->SetDepthMode(true, true);
            ds_->Device->SetRenderState(GFXRS_LIGHTING, 1);
            // Behind: red emission, six times the size, 12 units out.
            batch_->Texture = nullptr;
            batch_->BlendMode = 0;
            batch_->Material.Emissive = {1, 0, 0, 1};
            Matrix4 back = UniformScalingMatrix(6);
            back.m[3][2] = 12;
            ds_->SetWorldTransform(back);
            sphere_->RenderPart(sphere_->Parts, 0, 0, true, false, 0, 1);
            // In front: the plain sphere, textured, 4 units out.
            SetTexture(Tex("hull", 0xFF808080u));
            batch_->Material.Emissive = {0, 0, 0, 1};
            batch_->Material.Specular = {0, 0, 0, 1};
            batch_->BlendMode = frontBlend;
            EXPECT_EQ(int(sphere_->GlowPassForm(batch_, shaders)),
                      int(frontBlend ? DMesh::GlowForm::Nothing : DMesh::GlowForm::Silhouette));
            ds_->SetWorldTransform(TranslationMatrix(0, 0, 4));
            sphere_->RenderPart(sphere_->Parts, 0, 0, true, false, 0, 1);
            const uint32_t atCentre = frame.Pixel(centre[0], centre[1]), aside = frame.Pixel(beside[0], beside[1]);
            EXPECT_GT(ChanR(aside), 200) << "the glow beside the plain sphere";
            if (frontBlend == 0) EXPECT_LT(ChanR(atCentre), 10) << "hidden by the silhouette";
            else EXPECT_GT(ChanR(atCentre), 200) << "an additive plain batch hides nothing";
            EXPECT_EQ(ChanG(atCentre), 0);
            EXPECT_EQ(ChanB(atCentre), 0);
        }
    }
    EXPECT_EQ(ds_->Device->GetSamplerState(0, GFXSAMP_MINFILTER),
              ds_->Anisotropic ? uint32_t(GFXTEXF_ANISOTROPIC) : uint32_t(GFXTEXF_LINEAR));
    Game = nullptr;
    app.DS = nullptr;
    app.GlowSource = nullptr;
}

// Level choice by distance and by size, and the generated levels.
// A strip batch of an indexed mesh draws the vertices its indices name: the
// sphere's quad on the lit side, not the pole's ring its first vertices make.
TEST_F(MeshRender, AStripOfAnIndexedMeshDrawsWithItsIndices) {
    if (!SetUpScene()) GTEST_SKIP() << "no GL context";
    // The quad of ring 6 (just above the equator) and segment 14, facing -x.
    const uint32_t ring = 6, segment = 14;
    const float lat = -kPi / 2 + (float(ring) + 0.5f) * kPi / 12,
                lon = (float(segment) + 0.5f) * 2 * kPi / 24;
    int quad[2];
    ScreenOfWorld(MakeVector(std::cos(lon) * std::cos(lat), std::sin(lat), 4 + std::sin(lon) * std::cos(lat)),
                  &quad);
    const uint32_t type = batch_->PrimitiveType;
    const int32_t start = batch_->StartIndex, count = batch_->PrimitiveCount;
    batch_->PrimitiveType = GFXPT_TRIANGLESTRIP;
    batch_->StartIndex = int32_t((ring * 24 + segment) * 6);
    batch_->PrimitiveCount = 4;  // its six indices
    const std::vector<uint32_t> px = Draw();
    batch_->PrimitiveType = type;
    batch_->StartIndex = start;
    batch_->PrimitiveCount = count;
    EXPECT_GT(ChanR(At(px, quad)), 100) << std::hex << At(px, quad);
    EXPECT_EQ(At(px, dark_), 0xFF0000FFu) << "the rest of the sphere is not drawn";
}

// The overlay copy of a generated level shares a vertex exactly where a
// scan of the vertices made so far finds one within 0.0001 in position and
// texture coordinate, the first made when several are: vertices crowded
// in chains 0.00006 apart across cell borders, some alone, one not a
// number (never shared).
TEST_F(MeshRender, GeneratedLevelsShareOverlayVerticesAsAScanFindsThem) {
    ASSERT_TRUE(MakeSpace(false));
    DMesh* s = Mesh_SphereSect(ds_.get(), 0, 2 * kPi, 16, -kPi / 2, kPi / 2, 8, 0, 1, 0, 1, MESHFVF_NORMAL_TEX);
    ASSERT_NE(s, nullptr);
    auto vertex = [&](int32_t i) { return reinterpret_cast<float*>(s->Vertices + size_t(i) * size_t(s->VertexSize)); };
    for (int32_t i = 0; i < s->VertexCount; ++i) {
        if (i % 5 == 0) continue;  // left where the sphere has it: alone
        float* p = vertex(i);
        p[0] = 0.0005f + 0.00006f * float(i % 4);
        p[1] = 0.00006f * float(i / 4 % 3);
        p[2] = 0.001f * float(i % 7);
    }
    vertex(7)[1] = NAN;
    s->GenerateDetailLevels();
    int levels = 0;
    for (DMeshLevel* l = s->Parts->Coarsest; l != s->Parts->Finest; l = l->Next, ++levels) {
        std::vector<DMeshOverlayVertex> made;
        std::vector<uint16_t> corners;
        for (const DMeshBatch* b = l->First; b; b = b->Next)
            for (int32_t t = 0; t < b->PrimitiveCount; ++t) {
                const uint16_t* c = s->Indices + b->StartIndex + 3 * t;
                int votes[3] = {0, 0, 0};
                for (int k = 0; k < 3; ++k) {
                    const float* n = vertex(c[k]) + 3;
                    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
                    ++votes[az > ax && az > ay ? 2 : ay > ax ? 1 : 0];
                }
                const int axis = votes[2] > votes[0] && votes[2] > votes[1] ? 2 : votes[1] > votes[0] ? 1 : 0;
                for (int k = 0; k < 3; ++k) {
                    const float* p = vertex(c[k]);
                    DMeshOverlayVertex o;
                    o.x = p[0], o.y = p[1], o.z = p[2];
                    o.u = (axis == 0 ? p[2] : p[0]) + 0.5f;
                    o.v = 0.5f - (axis == 1 ? p[2] : p[1]);
                    size_t j = 0;
                    while (j < made.size() &&
                           !(std::fabs(made[j].x - o.x) < 0.0001f && std::fabs(made[j].y - o.y) < 0.0001f &&
                             std::fabs(made[j].z - o.z) < 0.0001f && std::fabs(made[j].u - o.u) < 0.0001f &&
                             std::fabs(made[j].v - o.v) < 0.0001f))
                        ++j;
                    if (j == made.size()) made.push_back(o);
                    corners.push_back(uint16_t(j));
                }
            }
        EXPECT_LT(made.size(), corners.size()) << "level " << levels << ": some vertices are shared";
        ASSERT_EQ(l->OverlayVertexCount, int32_t(made.size())) << "level " << levels;
        ASSERT_EQ(l->OverlayIndexCount, int32_t(corners.size())) << "level " << levels;
        for (size_t i = 0; i < made.size(); ++i) {
            const DMeshOverlayVertex& v = l->OverlayVertices[i];
            const float got[5] = {v.x, v.y, v.z, v.u, v.v}, want[5] = {made[i].x, made[i].y, made[i].z, made[i].u,
                                                                       made[i].v};
            for (int k = 0; k < 5; ++k)
                EXPECT_TRUE(got[k] == want[k] || (std::isnan(got[k]) && std::isnan(want[k])))
                    << "level " << levels << " vertex " << i << " coordinate " << k;
        }
        for (size_t i = 0; i < corners.size(); ++i)
            EXPECT_EQ(l->OverlayIndices[i], corners[i]) << "level " << levels << " corner " << i;
    }
    EXPECT_EQ(levels, 3);
}

TEST_F(MeshRender, LevelChoiceAndGeneratedLevels) {
    ASSERT_TRUE(MakeSpace(false));
    DMesh* s = Mesh_SphereSect(ds_.get(), 0, 2 * kPi, 16, -kPi / 2, kPi / 2, 8, 0, 1, 0, 1, MESHFVF_NORMAL_TEX);
    ASSERT_NE(s, nullptr);
    DMeshPart* p = s->Parts;
    EXPECT_EQ(s->ChooseLevel(p, 100, 0, 2), p->Finest);  // level 2 of a single level
    s->GenerateDetailLevels();
    ASSERT_EQ(p->LevelCount(), 4);
    const float e = s->LargestExtent;
    EXPECT_FLOAT_EQ(e, 2.0f);
    const float distances[4] = {12 * e, 4.5f * e, 2 * e, 0};
    const int kept[4] = {38, 128, 217, 256};
    int i = 0;
    int total = 0;
    for (DMeshLevel* l = p->Coarsest; l; l = l->Next, ++i) {
        EXPECT_FLOAT_EQ(l->Distance, distances[i]);
        EXPECT_NEAR(l->PrimitiveTotal, kept[i], 1) << i;
        if (l != p->Finest) {
            total += l->PrimitiveTotal;
            EXPECT_EQ(l->OverlayIndexCount, 3 * l->PrimitiveTotal);
            EXPECT_GT(l->OverlayVertexCount, 0);
            EXPECT_LE(l->OverlayVertexCount, 3 * l->PrimitiveTotal);
            for (int32_t k = 0; k < l->OverlayIndexCount; ++k) ASSERT_LT(l->OverlayIndices[k], l->OverlayVertexCount);
            const DMeshBatch* b = l->First;
            for (int32_t k = 0; k < 3 * b->PrimitiveCount; ++k) ASSERT_LT(s->Indices[b->StartIndex + k], 153);
        }
    }
    EXPECT_EQ(s->IndexCount, 768 + 3 * total);
    ASSERT_NE(s->IndexBuffer, nullptr);
    EXPECT_EQ(s->IndexBuffer->Buffer->Size(), uint32_t(2 * s->IndexCount));
    struct Case {
        float distance;
        int level;  // 0 coarsest
    } cases[] = {{3, 3}, {4, 2}, {5, 2}, {9.5f, 1}, {30, 0}, {1, 3}};
    for (const Case& c : cases) {
        DMeshLevel* want = p->Coarsest;
        for (int k = 0; k < c.level; ++k) want = want->Next;
        EXPECT_EQ(s->ChooseLevel(p, c.distance, 0, 0), want) << c.distance;
    }
    EXPECT_EQ(s->ChooseLevel(p, 0, 0, 1), p->Finest);
    EXPECT_EQ(s->ChooseLevel(p, 0, 0, 2), p->Finest->Prev);
    EXPECT_EQ(s->ChooseLevel(p, 0, 0, 9), p->Coarsest);
    // Size-based choice: the first level, coarsest first, whose detail
    // fraction reaches the measure.
    p->HasNegativeLevel = true;
    EXPECT_NEAR(p->Coarsest->DetailFraction, 0.05f, 1e-6);
    EXPECT_EQ(s->ChooseLevel(p, 0, 0.01f, 0), p->Coarsest);
    EXPECT_EQ(s->ChooseLevel(p, 0, 0.5f, 0), p->Finest->Prev);  // (217/256)^4 = 0.516
    EXPECT_EQ(s->ChooseLevel(p, 0, 0.9f, 0), p->Finest);
}
