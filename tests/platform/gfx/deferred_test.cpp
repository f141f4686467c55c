#include "gfxfixture.h"

// Draws kept for a second target (DeferDrawsInto): they land in it in their
// order, each with the states it was made with, while the target is bound
// once; what they read cannot change under them.
class DeferredTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_GE(dev_->CreateTexture(kSize, kSize, 1, GFXUSAGE_RENDERTARGET, GFXFMT_A8R8G8B8, GFXPOOL_DEFAULT,
                                      &glowTex_), 0);
        ASSERT_GE(glowTex_->GetSurfaceLevel(0, 0, &glow_), 0);
        dev_->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
        dev_->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
        dev_->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
        dev_->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    }
    void TearDown() override {
        if (dev_) dev_->DeferDrawsInto(nullptr);
        if (glow_) glow_->Release();
        if (glowTex_) glowTex_->Release();
        GfxTest::TearDown();
    }
    void ToGlow() {
        dev_->SetRenderTarget(0, glow_);
        dev_->SetDepthStencilSurface(nullptr);
    }
    void ToMain() {
        dev_->SetRenderTarget(0, rt_);
        dev_->SetDepthStencilSurface(ds_);
    }
    GfxTexture* glowTex_ = nullptr;
    GfxSurface* glow_ = nullptr;
};

// Draws into the kept target between draws into the main one, as a frame
// draws its glow: each lands as it was drawn (a later one over an earlier
// one, its own viewport), the main target's draws are untouched, and the
// kept target is bound once, when its draws are drawn.
TEST_F(DeferredTest, KeptDrawsLandInOrderWithTheirStatesAndBindTheirTargetOnce) {
    const uint32_t switches = dev_->Statistics().targetSwitches;
    dev_->DeferDrawsInto(glow_);
    ToGlow();
    dev_->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawRect(0, 0, 32, 32, 0xFFFF0000u);
    ToMain();
    dev_->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
    DrawRect(32, 32, 64, 64, 0xFF00FF00u);
    ToGlow();
    ASSERT_GE(dev_->SetViewport(GfxViewport{16, 16, 32, 32, 0, 1}), 0);
    DrawRect(0, 0, 24, 24, 0xFFFFFF00u);  // cut to the viewport: pixels 16..23
    ToMain();
    DrawRect(0, 0, 8, 8, 0xFFFFFFFFu);
    EXPECT_EQ(dev_->Statistics().targetSwitches - switches, 1u);  // the main target only
    dev_->DeferDrawsInto(nullptr);

    const std::vector<uint32_t> g = Pixels(glow_);
    auto at = [&](int x, int y) { return g[size_t(y) * kSize + x]; };
    EXPECT_EQ(at(4, 4), 0xFFFF0000u);
    EXPECT_EQ(at(20, 20), 0xFFFFFF00u);  // the later draw over the earlier one
    EXPECT_EQ(at(16, 23), 0xFFFFFF00u);
    EXPECT_EQ(at(15, 15), 0xFFFF0000u);  // outside its viewport
    EXPECT_EQ(at(24, 24), 0xFFFF0000u);
    EXPECT_EQ(at(40, 40), 0xFF000000u);
    EXPECT_EQ(dev_->Statistics().targetSwitches - switches, 2u);
    EXPECT_EQ(Pixel(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(40, 40), 0xFF00FF00u);
    EXPECT_EQ(Pixel(20, 20), 0xFF0000FFu);
    // The states after the kept draws are the ones set last.
    EXPECT_EQ(dev_->GetViewport().Width, uint32_t(kSize));
    EXPECT_EQ(dev_->GetTextureStageState(0, GFXTSS_COLORARG1), uint32_t(GFXTA_DIFFUSE));
}

// What a kept draw reads is what it was given: its vertex buffer rewritten
// afterwards, its user vertices overwritten after the call; and a draw that
// samples the kept target sees the kept draws.
TEST_F(DeferredTest, KeptDrawsReadWhatTheyWereGiven) {
    GfxBuffer* vb = nullptr;
    ASSERT_GE(dev_->CreateVertexBuffer(4 * sizeof(TLVertex), GFXUSAGE_DYNAMIC | GFXUSAGE_WRITEONLY, kTL,
                                       GFXPOOL_DEFAULT, &vb), 0);
    auto fill = [&](float x0, uint32_t colour) {
        TLVertex* v = nullptr;
        ASSERT_GE(vb->Lock(0, 0, reinterpret_cast<void**>(&v), GFXLOCK_DISCARD), 0);
        v[0] = {x0, 8, 0.5f, 1, colour, 0, 1};
        v[1] = {x0, 0, 0.5f, 1, colour, 0, 0};
        v[2] = {x0 + 8, 8, 0.5f, 1, colour, 1, 1};
        v[3] = {x0 + 8, 0, 0.5f, 1, colour, 1, 0};
        vb->Unlock();
    };
    fill(0, 0xFFFF0000u);
    dev_->DeferDrawsInto(glow_);
    ToGlow();
    dev_->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    dev_->SetFVF(kTL);
    dev_->SetStreamSource(vb, 0, sizeof(TLVertex));
    ASSERT_GE(dev_->DrawPrimitive(GFXPT_TRIANGLESTRIP, 0, 2), 0);
    dev_->SetStreamSource(nullptr, 0, 0);
    fill(16, 0xFF00FF00u);
    TLVertex user[4] = {{32, 8, 0.5f, 1, 0xFF0000FFu, 0, 1},
                        {32, 0, 0.5f, 1, 0xFF0000FFu, 0, 0},
                        {40, 8, 0.5f, 1, 0xFF0000FFu, 1, 1},
                        {40, 0, 0.5f, 1, 0xFF0000FFu, 1, 0}};
    ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, user, sizeof(TLVertex)), 0);
    for (TLVertex& v : user) v.x += 16;

    // The main target takes the kept target's picture through a texture.
    ToMain();
    dev_->Clear(GFXCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    dev_->SetTexture(0, glowTex_);
    dev_->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    dev_->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_POINT);
    dev_->SetSamplerState(0, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
    DrawRect(0, 0, 64, 64, 0xFFFFFFFFu);
    dev_->SetTexture(0, nullptr);
    dev_->DeferDrawsInto(nullptr);
    const std::vector<uint32_t> seen = Pixels();
    auto at = [&](int x, int y) { return seen[size_t(y) * kSize + x]; };
    EXPECT_EQ(at(4, 4), 0xFFFF0000u);   // the buffer as it was drawn
    EXPECT_EQ(at(20, 4), 0xFF000000u);  // not as it was rewritten
    EXPECT_EQ(at(36, 4), 0xFF0000FFu);  // the user's vertices as given
    EXPECT_EQ(at(52, 4), 0xFF000000u);
    vb->Release();
}

// A kept draw keeps its vertex format: the scene goes on with others (here
// one without colours) before the kept draws are drawn, and the kept draw
// still reads its own colours and coordinates.
TEST_F(DeferredTest, KeptDrawsKeepTheirVertexFormat) {
    dev_->DeferDrawsInto(glow_);
    ToGlow();
    dev_->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawRect(0, 0, 16, 16, 0xFFFF0000u);
    ToMain();
    dev_->Clear(GFXCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    struct Plain {
        float x, y, z, rhw;
    } plain[4] = {{32, 40, 0.5f, 1}, {32, 32, 0.5f, 1}, {40, 40, 0.5f, 1}, {40, 32, 0.5f, 1}};
    dev_->SetFVF(GFXFVF_XYZRHW);
    ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, plain, sizeof(Plain)), 0);
    dev_->DeferDrawsInto(nullptr);

    const std::vector<uint32_t> g = Pixels(glow_);
    EXPECT_EQ(g[size_t(8) * kSize + 8], 0xFFFF0000u);
    EXPECT_EQ(g[size_t(20) * kSize + 20], 0xFF000000u);
    EXPECT_EQ(Pixel(36, 36), 0xFFFFFFFFu);  // no colours: white
    EXPECT_EQ(dev_->GetFVF(), uint32_t(GFXFVF_XYZRHW));
}

// A draw or clear that is not kept goes after the kept ones when it
// changes what they read or draws into their target: a draw into the kept
// target while an occlusion query counts (which is not kept) lands over
// the kept target's clear and counts its own samples only; a shadow map's
// next pass clears the depth texture a kept draw compares against (the
// texture is written through its depth surface).
TEST_F(DeferredTest, DrawsThatAreNotKeptWaitForTheKeptOnesTheyTouch) {
    GfxTexture* depth = nullptr;
    ASSERT_GE(dev_->CreateTexture(16, 16, 1, GFXUSAGE_DEPTHSTENCIL, GFXFMT_D24S8, GFXPOOL_DEFAULT, &depth), 0);
    GfxSurface* depthSurface = nullptr;
    ASSERT_GE(depth->GetSurfaceLevel(0, 0, &depthSurface), 0);
    GfxSurface* colour = nullptr;
    ASSERT_GE(dev_->CreateRenderTarget(16, 16, GFXFMT_A8R8G8B8, &colour), 0);
    GfxQuery* query = nullptr;
    ASSERT_GE(dev_->CreateQuery(&query), 0);
    auto shadowPass = [&](float z) {
        dev_->SetRenderTarget(0, colour);
        dev_->SetDepthStencilSurface(depthSurface);
        dev_->Clear(GFXCLEAR_ZBUFFER, 0, z, 0);
    };
    shadowPass(0.5f);

    dev_->DeferDrawsInto(glow_);
    ToGlow();
    dev_->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawRect(48, 48, 56, 56, 0xFF0000FFu);
    query->Begin();
    DrawRect(32, 32, 40, 40, 0xFF00FF00u);
    query->End();

    // Lit where the third coordinate 0.4 lies before the stored depth.
    struct V {
        float x, y, z, rhw;
        uint32_t c;
        float u, v, ref;
    } q[4] = {{0, 8, 0, 1, 0xFFFFFFFFu, 0, 1, 0.4f}, {0, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0.4f},
              {8, 8, 0, 1, 0xFFFFFFFFu, 1, 1, 0.4f}, {8, 0, 0, 1, 0xFFFFFFFFu, 1, 0, 0.4f}};
    dev_->SetTexture(0, depth);
    dev_->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    dev_->SetFVF(GFXFVF_XYZRHW | GFXFVF_DIFFUSE | (1 << GFXFVF_TEXCOUNT_SHIFT) | GfxFvfTexCoordSize3(0));
    ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, q, sizeof(V)), 0);
    dev_->SetTexture(0, nullptr);
    dev_->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    shadowPass(0.25f);  // 0.4 is behind that: the kept draw would be dark
    ToMain();
    dev_->DeferDrawsInto(nullptr);

    const std::vector<uint32_t> g = Pixels(glow_);
    EXPECT_EQ(g[size_t(4) * kSize + 4] & 0xFFFFFFu, 0xFFFFFFu) << "compared against the depth it was drawn with";
    EXPECT_EQ(g[size_t(36) * kSize + 36], 0xFF00FF00u) << "the counted draw after the kept clear";
    EXPECT_EQ(g[size_t(52) * kSize + 52], 0xFF0000FFu);
    EXPECT_EQ(g[size_t(20) * kSize + 20], 0xFF000000u);
    uint32_t samples = 0;
    EXPECT_GE(query->GetData(&samples, true), 0);
    EXPECT_EQ(samples, 64u);
    query->Release();
    colour->Release();
    depthSurface->Release();
    depth->Release();
}
