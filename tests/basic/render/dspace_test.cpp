/*
 * Checks the state a DSpace derives from its device, on the null device, where results are read
 * back as shader constants, render states, viewports and counters instead of pixels. The first
 * tests vary the card's capabilities and the options and look at the programs and features that
 * result. Others set display modes or replace the static device factory to follow what happens
 * when a device is refused. The rest cover transforms, lights, statistics and filtering, with
 * projection and viewport numbers that rest on a 64 by 48 target.
 */
#include <cmath>
#include <vector>

#include "devicefixture.h"

namespace {

GfxCaps Caps(int vs, int ps, bool tnl = true, int textures = 8) {
    GfxCaps c;
    c.vertexShaderVersion = vs;
    c.pixelShaderVersion = ps;
    c.hardwareTnL = tnl;
    c.maxSimultaneousTextures = textures;
    return c;
}

int Count(GfxProgram* const* p, int n) {
    int k = 0;
    for (int i = 0; i < n; ++i) k += p[i] != nullptr;
    return k;
}

}  // namespace

// The expected numbers count filled program slots. The 1.1 card leaves 4 of the 20 vertex slots
// and 4 of the 19 pixel slots empty, and a card without hardware transform gets no programs even
// at model 2.0. There must be as many declarations as vertex programs.
TEST(DSpaceCaps, ProgramsCreatedFollowTheShaderModel) {
    struct Case {
        GfxCaps caps;
        int vs, ps;
    } cases[] = {{Caps(0x200, 0x200), 20, 19}, {Caps(0x101, 0x104), 16, 15}, {Caps(0x200, 0x200, false), 0, 0}};
    for (const Case& c : cases) {
        auto ds = MakeNullSpace(c.caps);
        EXPECT_EQ(Count(ds->VertexShaders, 20), c.vs);
        EXPECT_EQ(Count(ds->PixelShaders, 19), c.ps);
        int decls = 0;
        for (GfxVertexDecl* d : ds->VertexDecls) decls += d != nullptr;
        EXPECT_EQ(decls, c.vs);
    }
}

TEST(DSpaceCaps, FeatureWordIsCapabilitiesAndOptionFlags) {
    // Every feature bit the card supports, cleared by the options.
    DSpaceSettings off;
    // The feature word is what the card can do masked by the option flags, so flags of 0 leave 0
    // whatever the card supports.
    off.Flags = 0;
    auto ds = MakeNullSpace(GfxCaps(), 64, 48, off);
    EXPECT_EQ(ds->Features, 0u);
    EXPECT_FALSE(ds->Trilinear || ds->Anisotropic || ds->EnvMaps || ds->BumpMaps || ds->ShadowMaps || ds->Glow ||
                 ds->StencilShadows);

    // A card without shader model 1.1 still filters trilinear and anisotropic.
    uint32_t w = DSpace::CheckDeviceCaps(Caps(0, 0, false, 2), false, true);
    EXPECT_TRUE(w & DSF_TRILINEAR);
    EXPECT_TRUE(w & DSF_ANISOTROPIC);
    EXPECT_FALSE(w & DSF_BUMPMAPS);
    EXPECT_FALSE(w & DSF_GLOW);
    EXPECT_FALSE(w & DSF_SHADOWMAPS);
    EXPECT_TRUE(w & DSF_ENVMAPS);  // three blend stages, two textures, dot product
    EXPECT_TRUE(w & DSF_STENCILSHADOWS);
    // The bits outside this mask must come back set even for this weak card, which leaves them to
    // the option flags alone.
    EXPECT_EQ(w & ~(0x1Fu | DSF_GLOW | DSF_STENCILSHADOWS), ~(0x1Fu | DSF_GLOW | DSF_STENCILSHADOWS));
    auto plain = MakeNullSpace(Caps(0, 0, false, 2));
    EXPECT_TRUE(plain->EnvMaps && plain->EnvMapsNoShader);
    EXPECT_TRUE(plain->Trilinear && plain->Anisotropic);

    // Model 1.1 with four textures and a depth texture gets shadow maps;
    // model 2.0 gets them without.
    EXPECT_TRUE(DSpace::CheckDeviceCaps(Caps(0x101, 0x101), true, true) & DSF_SHADOWMAPS);
    EXPECT_FALSE(DSpace::CheckDeviceCaps(Caps(0x101, 0x101), false, true) & DSF_SHADOWMAPS);
    EXPECT_TRUE(DSpace::CheckDeviceCaps(Caps(0x200, 0x200), false, true) & DSF_SHADOWMAPS);
    EXPECT_FALSE(DSpace::CheckDeviceCaps(Caps(0x200, 0x200), false, false) & DSF_STENCILSHADOWS);
}

TEST(DSpaceModes, SixteenBitDisplayGetsNoStencil) {
    DSpace a, b;
    a.SetMode(800, 600, DM_FULLSCREEN16, false);
    EXPECT_EQ(a.DisplayFormat, GFXFMT_R5G6B5);
    EXPECT_EQ(a.ZBufferFormat, GFXFMT_D16);
    EXPECT_FALSE(a.StencilAvailable);
    b.SetMode(800, 600, DM_FULLSCREEN32, true);
    EXPECT_EQ(b.ZBufferFormat, GFXFMT_D24S8);
    EXPECT_TRUE(b.StencilAvailable);
    EXPECT_EQ(b.PresentParams.PresentationInterval, 1);
    EXPECT_FALSE(b.PresentParams.Windowed);
}

namespace {
std::vector<std::pair<int, int>> gAttempts;  // (width, refresh)
// Accepts only a width of 1024 at 60 Hz, and records each request before deciding, so the list
// holds the refused attempts too.
GfxDevice* RefusingFactory(const DSpaceHost&, const DPresentParams& pp) {
    gAttempts.push_back({pp.BackBufferWidth, pp.RefreshRate});
    if (pp.BackBufferWidth == 1024 && pp.RefreshRate == 60) return GfxDevice::CreateNull(1024, 768);
    return nullptr;
}
}  // namespace

// A full-screen device that refuses the desktop's 85 Hz is tried at 75, 72,
// 60 Hz and the default rate, then at 1024 x 768.
TEST(DSpaceModes, CreationStepsDownRefreshThenSize) {
    gAttempts.clear();
    // Factory is static and outlives this test, so it is set back to null once Init has run.
    DSpace::Factory = RefusingFactory;
    DSpace ds;
    DSpaceHost host;
    host.Null = true;
    host.DesktopRefreshRate = 85;
    ds.Init(host, 0, 1280, 1024, DM_FULLSCREEN32, false, DSpaceSettings());
    DSpace::Factory = nullptr;
    // Each size starts again at the desktop's 85 Hz. The search ends with the first device
    // obtained, so 1024 at the default rate, written as 0, is not tried.
    std::vector<std::pair<int, int>> want = {{1280, 85}, {1280, 75}, {1280, 72}, {1280, 60}, {1280, 0},
                                             {1024, 85}, {1024, 75}, {1024, 72}, {1024, 60}};
    EXPECT_EQ(gAttempts, want);
    EXPECT_EQ(ds.Width, 1024);
    EXPECT_EQ(ds.Height, 768);
}

TEST(DSpaceModesDeathTest, WindowedCreationFailureIsAnAssertion) {
    EXPECT_EXIT(
        {
            DSpace::Factory = [](const DSpaceHost&, const DPresentParams&) -> GfxDevice* { return nullptr; };
            DSpace ds;
            DSpaceHost host;
            host.Null = true;
            ds.Init(host, 0, 640, 480, DM_WINDOW, false, DSpaceSettings());
        },
        ::testing::ExitedWithCode(3), "Assertion failed");
}

TEST_F(NullSpaceTest, ScreenScaleMapsTheVirtualScreen) {
    ds_->SetMode(1024, 768, DM_WINDOW, false);
    EXPECT_NEAR(ds_->ScaleX, 1.0f, 1e-5);
    EXPECT_NEAR(ds_->ScaleY, 1.0f, 1e-5);
    EXPECT_NEAR(ds_->OffsetX, 0.0f, 1e-3);
    ds_->SetMode(1600, 900, DM_WINDOW, false);  // wider: more virtual width is visible
    // The height fixes the scale: 900 / 768 = 1.171875. The visible width is then 768 * 1600 / 900
    // = 1365.33 units, and the centre 512 lands on 512 * 1.171875 = 600 plus an offset of 200,
    // which is 800.
    EXPECT_NEAR(ds_->ScaleY, 900.0f / 768.0f, 1e-4);
    EXPECT_NEAR(ds_->RefRight - ds_->RefLeft, 768.0f * 1600.0f / 900.0f, 1e-2);
    EXPECT_NEAR(512 * ds_->ScaleX + ds_->OffsetX, 800.0f, 1e-3);  // the centre stays the centre
}

TEST_F(NullSpaceTest, ProjectionFlagsAndRoundTrip) {
    Matrix4 proj{};
    // Left-handed perspective, depth 0..1 between near 1 and far 100.
    float f = 1.0f / std::tan(0.5f), q = 100.0f / 99.0f;
    // f is the cotangent of half the vertical angle, and x is scaled by 48 / 64 to allow for the
    // wider target. The q terms give depth q - q = 0 at z = 1 and (100q - q) / 100 = 1 at z = 100.
    proj.m[0][0] = f * 48.0f / 64.0f;
    proj.m[1][1] = f;
    proj.m[2][2] = q;
    proj.m[2][3] = 1.0f;
    proj.m[3][2] = -q;
    ds_->SetProjectionTransform(proj);
    ds_->SetViewTransform(IdentityMatrix());
    ds_->SetWorldTransform(IdentityMatrix());
    Vector3 s;
    float r = 0;
    // A point on the view axis lands in the middle of the target and sets all three flag bits. r
    // is one over the view depth, 1 / 10.
    EXPECT_EQ(ds_->ProjectPoint(MakeVector(0, 0, 10), &s, nullptr, &r), 7);
    EXPECT_NEAR(s.x, 32.0f, 1e-4);
    EXPECT_NEAR(s.y, 24.0f, 1e-4);
    EXPECT_NEAR(r, 0.1f, 1e-6);
    EXPECT_EQ(ds_->ProjectPoint(MakeVector(0, 0, -10), &s, nullptr, &r), 0);  // behind the camera
    EXPECT_EQ(ds_->ProjectPoint(MakeVector(1000, 0, 10), &s, nullptr, &r), 6);
    Vector3 p = ds_->UnprojectPoint(MakeVector(40, 10, 0.5f), nullptr);
    ds_->ProjectPoint(p, &s, nullptr, &r);
    EXPECT_NEAR(s.x, 40.0f, 1e-3);
    EXPECT_NEAR(s.y, 10.0f, 1e-3);
    EXPECT_NEAR(s.z, 0.5f, 1e-4);
    EXPECT_EQ(ds_->Stats.Counters[DSTAT_WORLDCHANGES], 1u);

    // Boxes against the view pyramid.
    struct Case {
        // At depth 10 the pyramid reaches 10 * tan(0.5) * 64 / 48 = 7.28 to each side. The box at
        // 7 crosses that plane and is not outside, the one at 11 lies wholly beyond it, and the
        // box of size 50 encloses the camera.
        float x, y, z, size;
        bool outside;
    } cases[] = {{0, 0, 10, 1, false}, {0, 0, -10, 1, true},   {100, 0, 10, 1, true},
                 {0, -100, 10, 1, true}, {0, 0, 10, 50, false}, {7, 0, 10, 2, false}, {11, 0, 10, 1, true}};
    for (const Case& c : cases) {
        Matrix4 box = ScalingMatrix(c.size, c.size, c.size);
        box.m[3][0] = c.x, box.m[3][1] = c.y, box.m[3][2] = c.z;
        EXPECT_EQ(DSpace::BoxOutsidePyramid(ds_->GetViewPyramid(), box), c.outside) << c.x << " " << c.y << " " << c.z;
    }
}

TEST_F(NullSpaceTest, BlendModesOutsideTheTableSwitchBlendingOff) {
    for (int m : {0, 15, -1}) {
        // Mode 3 is set first each time, so the 0 read afterwards must come from the mode under
        // test.
        ds_->SetBlendMode(3);
        EXPECT_EQ(ds_->Device->GetRenderState(GFXRS_ALPHABLENDENABLE), 1u);
        ds_->SetBlendMode(m);
        EXPECT_EQ(ds_->Device->GetRenderState(GFXRS_ALPHABLENDENABLE), 0u) << m;
    }
}

TEST_F(NullSpaceTest, MainLightsAreTheTwoBrightestDirectionalOnes) {
    auto light = [&](float r, float g, float b, uint32_t type, GfxVector3 dir) {
        DLight* l = DLight::Create(ds_.get());
        l->Light.Type = type;
        l->Light.Diffuse = {r, g, b, 1};
        l->Light.Specular = {1, 1, 1, 1};
        l->Light.Ambient = {0.1f, 0.1f, 0.1f, 0};
        l->Light.Direction = dir;
        l->Apply();
        l->Enable(true);
        return l;
    };
    DLight* dim = light(0.2f, 0.2f, 0.2f, GFXLIGHT_DIRECTIONAL, {0, 0, 1});
    DLight* point = light(1, 1, 1, GFXLIGHT_POINT, {0, 0, 1});
    DLight* green = light(0, 1, 0, GFXLIGHT_DIRECTIONAL, {0, 0, 0});  // no direction: gets (0, 0, 1)
    DLight* red = light(1, 0, 0, GFXLIGHT_DIRECTIONAL, {2, 0, 0});
    // The white point light is brighter than the others but is passed over for its type; dim comes
    // third and gets no place.
    EXPECT_EQ(ds_->MainLight[0], green);
    EXPECT_EQ(ds_->MainLight[1], red);
    float c[4];
    // Constant 41 holds the first main light's direction and 44 the second's, negated and of unit
    // length: (0, 0, 1) reads z = -1 and (2, 0, 0) reads x = -1.
    ds_->Device->GetVertexShaderConstantF(41, c, 1);
    EXPECT_FLOAT_EQ(c[2], -1.0f);  // towards the light
    ds_->Device->GetVertexShaderConstantF(44, c, 1);
    EXPECT_FLOAT_EQ(c[0], -1.0f);

    ds_->Device->SetRenderState(GFXRS_AMBIENT, 0xFF336699u);
    GfxMaterial m{};
    m.Diffuse = {0.5f, 0.5f, 0.5f, 0.75f};
    m.Ambient = {1, 1, 1, 1};
    m.Specular = {0.25f, 0.25f, 0.25f, 1};
    m.Emissive = {0.1f, 0, 0, 0};
    m.Power = 20;
    ds_->SetShaderMaterial(m);
    ds_->Device->GetVertexShaderConstantF(40, c, 1);
    // Red is 0.2 of global ambient, 0.1 from each main light and 0.1 emissive, 0.5 in all. The
    // other two enabled lights carry ambient as well but add nothing here.
    EXPECT_NEAR(c[0], 0x33 / 255.0f + 0.2f + 0.1f, 1e-6);  // global + two main ambients, + emissive
    EXPECT_NEAR(c[2], 0x99 / 255.0f + 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(c[3], 0.75f);
    ds_->Device->GetPixelShaderConstantF(1, c, 1);
    EXPECT_FLOAT_EQ(c[1], 0.5f);  // green light x material diffuse
    ds_->Device->GetPixelShaderConstantF(3, c, 1);
    EXPECT_FLOAT_EQ(c[0], 0.5f);
    ds_->Device->GetVertexShaderConstantF(50, c, 1);
    EXPECT_FLOAT_EQ(c[3], 20.0f);

    // Switching the first main light off promotes the others.
    green->Enable(false);
    EXPECT_EQ(ds_->MainLight[0], red);
    EXPECT_EQ(ds_->MainLight[1], dim);
    for (DLight* l : {dim, point, green, red}) delete l;
    EXPECT_EQ(ds_->EnabledFirst, nullptr);
    // All 100 slots can be taken, the 101st is refused.
    std::vector<DLight*> all;
    for (int i = 0; i < 100; ++i) all.push_back(DLight::Create(ds_.get()));
    EXPECT_EQ(DLight::Create(ds_.get()), nullptr);
    EXPECT_EQ(all[0]->Light.Range, 1.0e10f);
    EXPECT_EQ(all[0]->Light.Attenuation0, 1.0f);
    for (DLight* l : all) delete l;
}

TEST(DSpaceStatistics, MergeTakesTheMaximumOfTheFirstSeven) {
    DStatistics a, b;
    // One side counts up from 0 and the other down from 9, so a sum would give 9 everywhere. The
    // maximum falls from 9 to 5 and is back at 6 by index 6; the last two entries keep the 7 and 8
    // of a.
    for (int i = 0; i < 9; ++i) a.Counters[i] = uint32_t(i), b.Counters[i] = uint32_t(9 - i);
    MergeStatistics(a, b);
    uint32_t want[9] = {9, 8, 7, 6, 5, 5, 6, 7, 8};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a.Counters[i], want[i]) << i;
}

TEST_F(NullSpaceTest, DrawsCountPrimitivesByType) {
    IDirect3DVertexBuffer* vb = ds_->CreateVertexBuffer(0x42, 16, 12, 0, 0);
    ds_->SetFVF(0x42);
    ds_->SetStreamSource(vb, 16);
    ds_->DrawPrimitive(GFXPT_POINTLIST, 0, 5);
    ds_->DrawPrimitive(GFXPT_LINESTRIP, 0, 3);
    ds_->DrawPrimitive(GFXPT_LINELIST, 0, 2);
    ds_->DrawPrimitive(GFXPT_TRIANGLEFAN, 0, 4);
    ds_->DrawPrimitive(GFXPT_TRIANGLELIST, 0, 4);
    EXPECT_EQ(ds_->Stats.Counters[DSTAT_POINTS], 5u);
    EXPECT_EQ(ds_->Stats.Counters[DSTAT_LINES], 5u);
    EXPECT_EQ(ds_->Stats.Counters[DSTAT_TRIANGLES], 8u);
    ds_->SetStreamSource(nullptr, 0);
    vb->Release();
}

TEST_F(NullSpaceTest, HeadViewportsAreThirdsOfTheTarget) {
    ds_->SetHeadViewport(2);
    // The division is in whole pixels: 64 / 3 is 21, so head 2 covers columns 21 to 41, and head 0
    // brings back the full target.
    EXPECT_EQ(ds_->GetViewport().X, 64u / 3);
    EXPECT_EQ(ds_->GetViewport().Width, 64u / 3);
    EXPECT_EQ(ds_->GetViewport().Height, 48u);
    EXPECT_EQ(ds_->Device->GetViewport().X, 64u / 3);
    ds_->SetHeadViewport(0);
    EXPECT_EQ(ds_->GetViewport().X, 0u);
    EXPECT_EQ(ds_->GetViewport().Width, 64u);
    // The eye is the translation row of the inverse view.
    ds_->SetViewTransform(TranslationMatrix(-1, -2, -3));
    ds_->GetInverseView();
    EXPECT_FLOAT_EQ(ds_->GetEyePosition().x, 1.0f);
    EXPECT_FLOAT_EQ(ds_->GetEyePosition().z, 3.0f);
}

// Plain filtering for a blurred pass: stages 0 and 1 that filter
// anisotropically filter linearly while it lives, point filters stay, and
// every stage filters as before afterwards.
TEST(DSpaceCaps, PlainFilteringReplacesAnisotropicStagesForItsTime) {
    auto ds = MakeNullSpace();
    ASSERT_TRUE(ds->Anisotropic);
    GfxDevice* d = ds->Device;
    d->SetSamplerState(1, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
    {
        // The object changes the filters when it is built and puts them back when this scope ends.
        // The point filter set on stage 1 above shows that each filter is saved and restored by
        // itself, not overwritten with one common value.
        const DPlainFiltering plain(ds.get());
        EXPECT_EQ(d->GetSamplerState(0, GFXSAMP_MINFILTER), uint32_t(GFXTEXF_LINEAR));
        EXPECT_EQ(d->GetSamplerState(0, GFXSAMP_MAGFILTER), uint32_t(GFXTEXF_LINEAR));
        EXPECT_EQ(d->GetSamplerState(1, GFXSAMP_MINFILTER), uint32_t(GFXTEXF_LINEAR));
        EXPECT_EQ(d->GetSamplerState(1, GFXSAMP_MAGFILTER), uint32_t(GFXTEXF_POINT));
        EXPECT_EQ(d->GetSamplerState(0, GFXSAMP_MIPFILTER), uint32_t(GFXTEXF_LINEAR)) << "trilinear stays";
    }
    EXPECT_EQ(d->GetSamplerState(0, GFXSAMP_MINFILTER), uint32_t(GFXTEXF_ANISOTROPIC));
    EXPECT_EQ(d->GetSamplerState(0, GFXSAMP_MAGFILTER), uint32_t(GFXTEXF_ANISOTROPIC));
    EXPECT_EQ(d->GetSamplerState(1, GFXSAMP_MINFILTER), uint32_t(GFXTEXF_ANISOTROPIC));
    EXPECT_EQ(d->GetSamplerState(1, GFXSAMP_MAGFILTER), uint32_t(GFXTEXF_POINT));
}
