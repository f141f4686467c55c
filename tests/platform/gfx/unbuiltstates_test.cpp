// Shade mode, mirror-once addressing and the states this device does not
// draw yet (which must say so once instead of being dropped).

#include "gfxfixture.h"

namespace {

class StatesTest : public GfxTest {
protected:
    void Tri(const TLVertex (&v)[3]) {
        dev_->SetFVF(kTL);
        ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, v, sizeof(TLVertex)), 0);
    }
};

}  // namespace

// Flat shading colours the whole triangle with its first corner; Gouraud
// blends the three corners.
TEST_F(StatesTest, FlatShadingTakesFirstCorner) {
    const TLVertex tri[3] = {{0, 0, 0.5f, 1, 0xFFFF0000, 0, 0},
                             {64, 0, 0.5f, 1, 0xFF00FF00, 0, 0},
                             {0, 64, 0.5f, 1, 0xFF0000FF, 0, 0}};
    struct Case {
        uint32_t mode;
        bool flat;
    } cases[] = {{GFXSHADE_FLAT, true}, {GFXSHADE_GOURAUD, false}};
    for (const Case& c : cases) {
        dev_->Clear(GFXCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev_->SetRenderState(GFXRS_SHADEMODE, c.mode);
        Tri(tri);
        for (auto [x, y] : {std::pair{4, 4}, std::pair{40, 8}, std::pair{8, 40}}) {
            uint32_t p = Pixel(x, y);
            if (c.flat) {
                EXPECT_EQ(p, 0xFFFF0000u) << "flat at " << x << "," << y;
            } else if (x > 30 || y > 30) {
                EXPECT_LT(Ch(p, 16), 128) << "gouraud at " << x << "," << y;
            }
        }
    }
}

// Mirror-once: one mirror image around 0, then the edge texel; mirrored
// repeat would show the first texel again beyond +-1.
TEST_F(StatesTest, MirrorOnceClampsBeyondOneMirror) {
    GfxTexture* t = nullptr;
    ASSERT_GE(dev_->CreateTexture(2, 1, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t), 0);
    GfxLockedRect lr;
    t->LockRect(0, 0, &lr, 0);
    static_cast<uint32_t*>(lr.pBits)[0] = 0xFFFF0000;
    static_cast<uint32_t*>(lr.pBits)[1] = 0xFF00FF00;
    t->UnlockRect(0, 0);
    dev_->SetTexture(0, t);
    dev_->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    dev_->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    dev_->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_MIRRORONCE);
    dev_->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_POINT);
    dev_->SetSamplerState(0, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
    dev_->SetSamplerState(0, GFXSAMP_MIPFILTER, GFXTEXF_NONE);
    // u runs from -2 at the left edge to +2 at the right edge.
    TLVertex v[4] = {{0, 64, 0.5f, 1, 0xFFFFFFFF, -2, 0.5f},
                     {0, 0, 0.5f, 1, 0xFFFFFFFF, -2, 0.5f},
                     {64, 64, 0.5f, 1, 0xFFFFFFFF, 2, 0.5f},
                     {64, 0, 0.5f, 1, 0xFFFFFFFF, 2, 0.5f}};
    dev_->SetFVF(kTL);
    ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), 0);
    std::vector<uint32_t> px = Pixels();
    struct Case {
        int x;
        uint32_t want;
    } cases[] = {{2, 0xFF00FF00}, {28, 0xFFFF0000}, {20, 0xFF00FF00}, {40, 0xFF00FF00}, {61, 0xFF00FF00}, {34, 0xFFFF0000}};
    for (const Case& c : cases) EXPECT_EQ(px[32 * kSize + c.x], c.want) << "x=" << c.x;
    dev_->SetTexture(0, nullptr);
    t->Release();
}

// Clip planes and the bump-environment operations are drawn: neither
// reports itself as not built.
TEST_F(StatesTest, BuiltStatesDoNotReportThemselves) {
    ::testing::internal::CaptureStderr();
    dev_->SetRenderState(GFXRS_CLIPPLANEENABLE, 1);
    dev_->SetRenderState(GFXRS_CLIPPLANEENABLE, 0);
    dev_->SetRenderState(GFXRS_CLIPPLANEENABLE, 3);
    dev_->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_BUMPENVMAP);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    dev_->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_BUMPENVMAPLUMINANCE);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    std::string err = ::testing::internal::GetCapturedStderr();
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = err.find(what); p != std::string::npos; p = err.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("user clip planes not built yet"), 0u) << err;
    EXPECT_EQ(count("bump-environment stage operations not built yet"), 0u) << err;
}
