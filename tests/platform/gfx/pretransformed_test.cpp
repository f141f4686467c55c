#include "gfxfixture.h"

// Pre-transformed rectangles cover exactly the pixels whose centres lie
// inside them, with pixel centres on whole coordinates: [10,20) x [5,9)
// fills columns 10..19 and rows 5..8 and nothing else, in render targets and
// in the host's framebuffer alike.
TEST_F(GfxTest, PretransformedRectangleLandsOnExactPixels) {
    dev_->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    dev_->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    dev_->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    dev_->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    dev_->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawRect(10, 5, 20, 9, 0xFFFF0000u);
    std::vector<uint32_t> p = Pixels();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            bool inside = x >= 10 && x < 20 && y >= 5 && y < 9;
            ASSERT_EQ(p[size_t(y) * kSize + x], inside ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
        }

    // The host framebuffer is stored bottom row first by GL: the same
    // rectangle appears at the top of the picture there too.
    GfxSurface* bb = nullptr;
    ASSERT_GE(dev_->GetBackBuffer(&bb), 0);
    dev_->SetRenderTarget(0, bb);
    dev_->SetDepthStencilSurface(nullptr);
    dev_->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DrawRect(10, 5, 20, 9, 0xFF00FF00u);
    std::vector<uint32_t> host = ctx_->ReadPixels();  // GL order: row 0 at the bottom
    auto at = [&](int x, int y) { return host[size_t(kSize - 1 - y) * kSize + x]; };
    EXPECT_EQ(at(10, 5), 0xFF00FF00u);
    EXPECT_EQ(at(19, 8), 0xFF00FF00u);
    EXPECT_EQ(at(9, 5), 0xFF000000u);
    EXPECT_EQ(at(10, 4), 0xFF000000u);
    EXPECT_EQ(at(20, 8), 0xFF000000u);
    EXPECT_EQ(at(19, 9), 0xFF000000u);
    bb->Release();
}

// A clear covers the viewport only.
TEST_F(GfxTest, ClearCoversTheViewport) {
    dev_->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    GfxViewport vp{8, 4, 16, 8, 0, 1};
    ASSERT_GE(dev_->SetViewport(vp), 0);
    dev_->Clear(GFXCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    EXPECT_EQ(Pixel(8, 4), 0xFF0000FFu);
    EXPECT_EQ(Pixel(23, 11), 0xFF0000FFu);
    EXPECT_EQ(Pixel(7, 4), 0xFF000000u);
    EXPECT_EQ(Pixel(24, 11), 0xFF000000u);
    EXPECT_EQ(Pixel(8, 12), 0xFF000000u);
}
