// Flares drawn on a headless GL device: sizes, occlusion queries, the exact
// coverage test and the flash when a flare comes out from behind something.
#include <cmath>
#include <vector>

#include "basic/render/dtexture.h"
#include "efxfixture.h"
#include "gl/readback.h"
#include "gl/spacehost.h"

namespace {

class FlarePixels : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 64;
    void SetUp() override {
        ResetAniTextures();
        DSpaceHost host;
        if (!quarn::test::MakeSpaceHost(true, kW, kH, ctx_, host)) GTEST_SKIP() << "no GL context";
        ds_ = std::make_unique<DSpace>();
        ASSERT_TRUE(ds_->Init(host, 0, kW, kH, DM_WINDOW, false));
        set_ = std::make_unique<DFlareSet>();
        set_->Init(ds_.get());
        efxtest::LookAlongZ(*ds_);
        Clear();
    }
    void TearDown() override {
        set_.reset();
        ds_.reset();
        ctx_.reset();
    }
    void Clear() { ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0); }
    // Writes depth z over the columns x0..x1 (all rows) without colour.
    void Occlude(float x0, float x1, float z) {
        GfxDevice* d = ds_->Device;
        const DScreenVertex v[4] = {{x0, 0, z, 1, 0, 0, 0}, {x1, 0, z, 1, 0, 0, 0}, {x0, kH, z, 1, 0, 0, 0},
                                    {x1, kH, z, 1, 0, 0, 0}};
        d->SetVertexProgram(nullptr);
        d->SetPixelProgram(nullptr);
        d->SetTexture(0, nullptr);
        d->SetRenderState(GFXRS_COLORWRITEENABLE, 0);
        d->SetRenderState(GFXRS_ZENABLE, 1);
        d->SetRenderState(GFXRS_ZWRITEENABLE, 1);
        d->SetRenderState(GFXRS_ZFUNC, GFXCMP_ALWAYS);
        ds_->SetFVF(FVF_SCREEN);
        d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(DScreenVertex));
        d->SetRenderState(GFXRS_ZFUNC, GFXCMP_LESSEQUAL);
        d->SetRenderState(GFXRS_COLORWRITEENABLE, 0xF);
    }
    // A flare in the middle of the view at distance 1000 whose screen size
    // is `screen`.
    DFlare* Flare(float screen) {
        DFlare* f = DFlare::Create(set_.get());
        f->Position = MakeVector(0, 0, 1000);
        f->SetType(false, 1);
        const float scale = ds_->GetProjection().m[1][1] / (ds_->Aspect / (4.0f / 3.0f)) / 1.428148f;
        f->Size = screen / (scale / 1000.0f * float(kH) / 768.0f);
        return f;
    }
    std::vector<uint32_t> Pixels() {
        GfxSurface* rb = nullptr;
        EXPECT_GE(ds_->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &rb), 0);
        auto px = quarn::test::ReadBackBuffer(*ds_, rb, kW, kH);
        rb->Release();
        return px;
    }
    uint32_t Centre() { return Pixels()[size_t(kH / 2 * kW + kW / 2)]; }
    static int Green(uint32_t c) { return int((c >> 8) & 0xFF); }
    static int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
    // A 16 x 16 texture as the effect textures are made: white everywhere,
    // its shape (a disc of radius 4 texels about the centre) in the alpha.
    DTexture* DiscTexture() {
        DTexture* t = DTexture::CreateBlank(ds_.get(), 16, 16, kArgbFormat, GFXPOOL_MANAGED, 0, false);
        EXPECT_NE(t, nullptr);
        if (!t) return nullptr;
        GfxLockedRect lr;
        EXPECT_GE(t->Texture->LockRect(0, 0, &lr, 0), 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float dx = float(x) + 0.5f - 8, dy = float(y) + 0.5f - 8;
                static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] =
                    dx * dx + dy * dy <= 16 ? 0xFFFFFFFFu : 0x00FFFFFFu;
            }
        t->Texture->UnlockRect(0, 0);
        return t;
    }
    // A sprite of a single-frame definition (mode 1) whose texture entry of
    // that kind shows the disc texture.
    DAniEfx* DiscSprite(int id, int entry, DTexture* tex, float z, float screenHeight) {
        ResetAniTextures();
        AniTextures().Defs[id] = AniDef{1, 1, 1, 1, entry};
        set_->AniTexs[entry].Texture = tex;
        tex->AddRef();
        DAniEfx* a = DAniEfx::Create(set_.get(), id);
        EXPECT_NE(a, nullptr);
        a->Position = MakeVector(0, 0, z);
        // The quad is 64 x unit x Size / z high.
        const float scale = ds_->GetProjection().m[1][1] / (ds_->Aspect / (4.0f / 3.0f)) / 1.428148f;
        a->Size = screenHeight * z / (64 * scale * float(kH) / 768.0f);
        return a;
    }
    // Pixels at least this bright in the green channel.
    int Bright(const std::vector<uint32_t>& px, int level = 100) {
        int n = 0;
        for (uint32_t p : px) n += Green(p) >= level;
        return n;
    }
    static constexpr int kArgbFormat = 4;  // A8R8G8B8 row of the pixel-format table

    std::unique_ptr<quarn::test::GlContext> ctx_;
    std::unique_ptr<DSpace> ds_;
    std::unique_ptr<DFlareSet> set_;
};

TEST_F(FlarePixels, TinyFlaresDrawNothingSmallOnesAPoint) {
    DFlare* f = Flare(0.002f);
    set_->Render();
    EXPECT_EQ(set_->Figures.Queries, 0);
    EXPECT_EQ(Green(Centre()), 0);
    f->Release();

    Flare(0.02f);
    set_->Render();
    EXPECT_EQ(set_->Figures.Queries, 0);  // too small to be tested
    EXPECT_EQ(set_->Figures.Points, 1);
    EXPECT_GT(Green(Centre()), 100);
}

TEST_F(FlarePixels, QueriesHideFlaresBehindDepth) {
    DFlare* f = Flare(0.2f);
    set_->Render();
    EXPECT_EQ(set_->Figures.Queries, 1);
    EXPECT_EQ(f->Coverage, 1.0f);
    Clear();
    Occlude(0, kW, 0.1f);
    set_->Render();
    EXPECT_EQ(f->Coverage, 0.0f);
    set_->AllHidden = 1;  // nothing tested, everything hidden
    Clear();
    set_->Render();
    EXPECT_EQ(set_->Figures.Queries, 0);
    EXPECT_EQ(f->Coverage, 0.0f);
}

// A set drawn as the backdrop of another scene tests its flares behind
// everything that scene drew, whatever their own depth: anything in front
// hides them, and only the cleared depth lets them through.
TEST_F(FlarePixels, ABackdropSetTestsBehindEverythingDrawn) {
    DFlare* point = Flare(0.2f);
    DFlare* exact = Flare(4.0f);
    exact->Flags |= FLARE_EXACTTEST;
    Occlude(0, kW, 0.999999f);  // far behind the flares' own depth
    set_->Render();
    ASSERT_LT(point->ScreenZ, 0.999999f);
    EXPECT_EQ(point->Coverage, 1.0f);
    EXPECT_GT(exact->Coverage, 0.9f);
    set_->TestDepth = 1.0f;
    Clear();
    Occlude(0, kW, 0.999999f);
    set_->Render();
    EXPECT_EQ(point->Coverage, 0.0f);
    EXPECT_EQ(exact->Coverage, 0.0f);
    Clear();  // nothing drawn: the backdrop's flares show
    set_->Render();
    EXPECT_EQ(point->Coverage, 1.0f);
    EXPECT_GT(exact->Coverage, 0.9f);
}

// Every test point has its own query, all read back in the same frame: each
// flare gets its own answer.
TEST_F(FlarePixels, EachTestedFlareGetsItsOwnAnswer) {
    std::vector<DFlare*> flares;
    for (float x : {-300.0f, 300.0f, -150.0f, 150.0f}) {
        flares.push_back(Flare(0.2f));
        flares.back()->Position.x = x;
    }
    Occlude(0, kW / 2, 0.1f);  // the left half
    set_->Render();
    EXPECT_EQ(set_->Figures.Queries, 4);
    const float expected[] = {0, 1, 0, 1};
    for (size_t i = 0; i < flares.size(); ++i) EXPECT_EQ(flares[i]->Coverage, expected[i]) << i;
    // Fewer test points in the next frame: the answers still match.
    flares[0]->Release();
    flares[3]->Release();
    Clear();
    Occlude(kW / 2, kW, 0.1f);  // now the right half
    set_->Render();
    EXPECT_EQ(set_->Figures.Queries, 2);
    EXPECT_EQ(flares[1]->Coverage, 0.0f);
    EXPECT_EQ(flares[2]->Coverage, 1.0f);
}

TEST_F(FlarePixels, ExactTestOfAHalfHiddenFlare) {
    DFlare* f = Flare(4.0f);
    f->Flags |= FLARE_EXACTTEST;
    Occlude(0, kW / 2, 0.1f);
    set_->Render();
    EXPECT_EQ(set_->Figures.ExactTests, 1);
    // (0.5 - 0.3) / 0.7 of its full strength, clipped to the view.
    const float h = 1 + std::trunc(5 * f->ScreenSize);
    const float clip = std::min(1.0f, float(kW) / (2 * h + 1)) * std::min(1.0f, float(kH) / (2 * h + 1));
    EXPECT_NEAR(f->Coverage, (0.5f - 0.3f) / 0.7f * clip, 0.04f);
}

TEST_F(FlarePixels, ComingOutFromBehindFlashes) {
    DFlare* f = Flare(0.2f);
    f->Flash = 0.5f;
    Occlude(0, kW, 0.1f);
    set_->FrameTime = 0.02f;
    set_->Render();
    EXPECT_EQ(f->Coverage, 0.0f);
    Clear();
    set_->FrameTime = 0.02f;
    set_->Render();
    EXPECT_FLOAT_EQ(f->Brightness, 1 + 20 * 0.5f);
    // The boost of 10 falls by 16 per second: gone after 10 / 16 s.
    float t = 0;
    while (t < 10.0f / 16 - 0.03f) {
        set_->FrameTime = 0.02f;
        set_->Render();
        t += 0.02f;
    }
    EXPECT_GT(f->Brightness, 1.0f);
    for (int i = 0; i < 4; ++i) {
        set_->FrameTime = 0.02f;
        set_->Render();
    }
    EXPECT_FLOAT_EQ(f->Brightness, 1.0f);
}

TEST_F(FlarePixels, StripsAndSnakesReachThePicture) {
    DTrail* t = DTrail::Create(set_.get());
    t->Start = MakeVector(-50, 0, 100);
    t->End = MakeVector(50, 0, 100);
    t->Radius = 5;
    t->ColorA[1] = 1;
    set_->Render();
    EXPECT_GT(Green(Centre()), 100);
    EXPECT_EQ(set_->Figures.TrailVertices[0], 6);
}

// The effect textures carry their shapes in their alpha channels: a large
// element drawn additively shows the disc of its texture, not a square of
// the flare's colour.
TEST_F(FlarePixels, LargeElementsShowTheirTexturesShape) {
    DTexture* disc = DiscTexture();
    ASSERT_NE(disc, nullptr);
    set_->Textures[2] = disc;  // "fx\flare_glow": the glow rows
    set_->NoTests = 1;
    DFlare* f = Flare(0.6f);
    f->SetType(false, 7);  // one element: 0x10, the glow row 9, factor 40, additive
    set_->Render();
    ASSERT_GT(set_->Figures.RowVertices[9], 0);
    const std::vector<uint32_t> px = Pixels();
    const int half = int(40 * f->ScreenSize);  // half the element's side in pixels
    ASSERT_GT(half, 12);
    EXPECT_GT(Green(px[size_t(kH / 2 * kW + kW / 2)]), 200) << "the disc";
    // Inside the element's square but outside the disc: nothing added.
    const int c = half - 3;
    for (int k = 0; k < 4; ++k) {
        const int x = kW / 2 + ((k & 1) ? c : -c), y = kH / 2 + ((k & 2) ? c : -c);
        EXPECT_EQ(Green(px[size_t(y * kW + x)]), 0) << "corner " << x << "," << y;
    }
    set_.reset();
    disc->Destroy();
}

// A single-frame sprite, unturned and unstretched, is one point sprite of
// its texture, as large as its quad would be; turned it is a quad again.
TEST_F(FlarePixels, SingleFrameSpritesArePointSprites) {
    ASSERT_TRUE(ds_->LargePointSprites);
    DTexture* disc = DiscTexture();
    ASSERT_NE(disc, nullptr);
    DAniEfx* a = DiscSprite(17, 15, disc, 100, 32);  // "fx\part_glow", additive
    set_->Render();
    EXPECT_EQ(set_->Figures.SpritePoints, 1);
    EXPECT_EQ(set_->Figures.SpriteQuads, 0);
    std::vector<uint32_t> px = Pixels();
    const int point = Bright(px);
    EXPECT_GT(Green(px[size_t(kH / 2 * kW + kW / 2)]), 200);
    EXPECT_EQ(Green(px[size_t((kH / 2 - 13) * kW + kW / 2 - 13)]), 0) << "outside the disc";
    a->Rotation = 360;  // the same picture as a quad
    Clear();
    set_->Render();
    EXPECT_EQ(set_->Figures.SpritePoints, 0);
    EXPECT_EQ(set_->Figures.SpriteQuads, 1);
    const int quad = Bright(Pixels());
    EXPECT_GT(point, 100);
    EXPECT_NEAR(point, quad, quad / 8) << "point " << point << ", quad " << quad;
    // Several frames, or larger than the device's points: a quad.
    a->Rotation = 0;
    a->NumFrames = 2;
    set_->Render();
    EXPECT_EQ(set_->Figures.SpritePoints, 0);
    EXPECT_EQ(set_->Figures.SpriteQuads, 1);
    a->NumFrames = 1;
    a->Size *= (ds_->Device->Caps().maxPointSize + 8) / 32;
    set_->Render();
    EXPECT_EQ(set_->Figures.SpritePoints, 0);
    EXPECT_EQ(set_->Figures.SpriteQuads, 1);
    set_.reset();
    disc->Destroy();
}

// Under fog, sprites of kind 1 fog towards the scene's fog colour (the
// device's when the set draws), the others towards black; the scene's fog
// colour is back afterwards.
TEST_F(FlarePixels, FoggedSpritesOfKindOneTakeTheScenesFogColour) {
    DTexture* disc = DiscTexture();
    ASSERT_NE(disc, nullptr);
    struct Case {
        int id, entry, kind;
        int red;  // at the centre
    } cases[] = {{20, 6, 1, 255}, {17, 15, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        DAniEfx* a = DiscSprite(c.id, c.entry, disc, 200, 32);
        ASSERT_EQ(AniTextures().Texs[c.entry].Kind, c.kind);
        a->Color[0] = a->Color[2] = 0;  // green: the fog shows as red
        ds_->Device->SetRenderState(GFXRS_FOGCOLOR, 0xFFFF0000u);
        set_->FogDensity = 0.05f;  // e^(-0.05 x 200): all fog
        Clear();
        set_->Render();
        const uint32_t p = Centre();
        EXPECT_NEAR(Red(p), c.red, 8);
        EXPECT_LT(Green(p), 8);
        EXPECT_EQ(ds_->Device->GetRenderState(GFXRS_FOGCOLOR), 0xFFFF0000u);
        a->Release();
    }
    set_.reset();
    disc->Destroy();
}

// An overlay with a gradient runs from its colour at the top to its second
// colour at the bottom; without, it is one colour.
TEST_F(FlarePixels, OverlayGradient) {
    DImageEfx* o = DImageEfx::Create(ds_.get());
    ASSERT_NE(o, nullptr);
    o->Kind = 1;
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    std::memcpy(o->Color, red, sizeof red);
    std::memcpy(o->Color2, blue, sizeof blue);
    o->Alpha = 1;
    for (uint8_t gradient : {0, 1}) {
        o->Gradient = gradient;
        Clear();
        o->Render();
        const std::vector<uint32_t> px = Pixels();
        const uint32_t top = px[size_t(kW / 2)], bottom = px[size_t((kH - 1) * kW + kW / 2)];
        EXPECT_GT(Red(top), 240) << int(gradient);
        EXPECT_EQ(top & 0xFF, 0u);
        EXPECT_EQ(Red(bottom) > 240, !gradient);
        EXPECT_EQ(int(bottom & 0xFF) > 240, bool(gradient));
        EXPECT_NEAR(Red(px[size_t(kH / 2 * kW)]), gradient ? 128 : 255, 8) << "half way";
    }
    o->Release();
}

}  // namespace
