// Flares drawn on a headless GL device: sizes, occlusion queries, the exact
// coverage test and the flash when a flare comes out from behind something.
#include <cmath>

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
    uint32_t Centre() {
        GfxSurface* rb = nullptr;
        EXPECT_GE(ds_->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &rb), 0);
        auto px = quarn::test::ReadBackBuffer(*ds_, rb, kW, kH);
        rb->Release();
        return px[size_t(kH / 2 * kW + kW / 2)];
    }
    static int Green(uint32_t c) { return int((c >> 8) & 0xFF); }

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

}  // namespace
