// Bump-environment stages: the signed (du, dv) of one stage, through its
// 2x2 matrix, moves where the next stage samples; the luminance form also
// scales the next stage's colour by the clamped luminance term.

#include <cmath>

#include "gfxfixture.h"

namespace {

uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class BumpEnvTest : public GfxTest {
protected:
    void TearDown() override {
        if (dev_) {
            dev_->SetTexture(0, nullptr);
            dev_->SetTexture(1, nullptr);
        }
        if (bump_) bump_->Release();
        if (base_) base_->Release();
        GfxTest::TearDown();
    }
    // A 1x1 bump texture holding one 16-bit texel of the given format.
    void MakeBump(GfxFormat f, uint16_t texel) {
        ASSERT_GE(dev_->CreateTexture(1, 1, 1, 0, f, GFXPOOL_MANAGED, &bump_), 0);
        GfxLockedRect lr;
        ASSERT_GE(bump_->LockRect(0, 0, &lr, 0), 0);
        uint8_t* p = static_cast<uint8_t*>(lr.pBits);
        p[0] = uint8_t(texel & 0xFF);
        p[1] = uint8_t(texel >> 8);
        bump_->UnlockRect(0, 0);
    }
    // An 8x8 base texture whose texel (x, y) is red 32x, green 32y.
    void MakeBase(bool white) {
        ASSERT_GE(dev_->CreateTexture(8, 8, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &base_), 0);
        GfxLockedRect lr;
        ASSERT_GE(base_->LockRect(0, 0, &lr, 0), 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                    white ? 0xFFFFFFFFu : 0xFF000000u | uint32_t(x * 32) << 16 | uint32_t(y * 32) << 8;
        base_->UnlockRect(0, 0);
    }
    // Stage 0 bumps, stage 1 shows its texture through the first
    // coordinate set; point sampling with wrap.
    void SetStages(uint32_t op, const float m[4], float lscale, float loffset) {
        dev_->SetTexture(0, bump_);
        dev_->SetTexture(1, base_);
        dev_->SetTextureStageState(0, GFXTSS_COLOROP, op);
        dev_->SetTextureStageState(0, GFXTSS_BUMPENVMAT00, FloatBits(m[0]));
        dev_->SetTextureStageState(0, GFXTSS_BUMPENVMAT01, FloatBits(m[1]));
        dev_->SetTextureStageState(0, GFXTSS_BUMPENVMAT10, FloatBits(m[2]));
        dev_->SetTextureStageState(0, GFXTSS_BUMPENVMAT11, FloatBits(m[3]));
        dev_->SetTextureStageState(0, GFXTSS_BUMPENVLSCALE, FloatBits(lscale));
        dev_->SetTextureStageState(0, GFXTSS_BUMPENVLOFFSET, FloatBits(loffset));
        dev_->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
        dev_->SetTextureStageState(1, GFXTSS_COLORARG1, GFXTA_TEXTURE);
        dev_->SetTextureStageState(1, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
        dev_->SetTextureStageState(1, GFXTSS_ALPHAARG1, GFXTA_TEXTURE);
        dev_->SetTextureStageState(1, GFXTSS_TEXCOORDINDEX, 0);
        for (uint32_t s = 0; s < 2; ++s) {
            dev_->SetSamplerState(s, GFXSAMP_MINFILTER, GFXTEXF_POINT);
            dev_->SetSamplerState(s, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
            dev_->SetSamplerState(s, GFXSAMP_MIPFILTER, GFXTEXF_NONE);
        }
    }
    GfxTexture* bump_ = nullptr;
    GfxTexture* base_ = nullptr;
};

}  // namespace

// A constant (du, dv) = (1, -1) through different matrices shifts the
// 8x8 base texture by whole texels: each texel covers 8 x 8 pixels.
TEST_F(BumpEnvTest, OffsetShiftsNextStageByExpectedTexels) {
    MakeBump(GFXFMT_V8U8, uint16_t(0x81 << 8 | 0x7F));  // v = -127 (-1.0), u = +127 (+1.0)
    MakeBase(false);
    struct Case {
        float m[4];  // 00, 01, 10, 11
        int du, dv;  // expected shift in texels
    } cases[] = {
        {{0, 0, 0, 0}, 0, 0},             // no matrix: no shift
        {{0.25f, 0, 0, 0.125f}, 2, -1},   // diagonal
        {{0, 0.375f, 0.25f, 0}, -2, 3},   // off-diagonal: u takes dv, v takes du
    };
    for (const Case& c : cases) {
        SetStages(GFXTOP_BUMPENVMAP, c.m, 0, 0);
        dev_->Clear(GFXCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        DrawRect(0, 0, 64, 64, 0xFFFFFFFF);
        std::vector<uint32_t> px = Pixels();
        for (auto [x, y] : {std::pair{4, 4}, std::pair{20, 44}, std::pair{60, 12}, std::pair{36, 60}}) {
            int tx = ((x / 8 + c.du) % 8 + 8) % 8, ty = ((y / 8 + c.dv) % 8 + 8) % 8;
            uint32_t want = 0xFF000000u | uint32_t(tx * 32) << 16 | uint32_t(ty * 32) << 8;
            EXPECT_EQ(px[size_t(y) * kSize + x], want)
                << "matrix " << c.m[0] << "," << c.m[1] << "," << c.m[2] << "," << c.m[3] << " at " << x << "," << y;
        }
    }
}

// Luminance: the next stage's colour times clamp(L * scale + offset); the
// bump stage itself passes the current colour on, so a plain bump stage
// leaves the next stage's colour alone.
TEST_F(BumpEnvTest, LuminanceScalesNextStageColour) {
    MakeBump(GFXFMT_L6V5U5, uint16_t(63 << 10));  // L = 1, no offset
    MakeBase(true);
    const float none[4] = {0, 0, 0, 0};
    struct Case {
        uint32_t op;
        float scale, offset;
        int want;
    } cases[] = {
        {GFXTOP_BUMPENVMAPLUMINANCE, 0.5f, 0.0f, 128},
        {GFXTOP_BUMPENVMAPLUMINANCE, 0.25f, 0.5f, 191},
        {GFXTOP_BUMPENVMAPLUMINANCE, 1.0f, 0.5f, 255},   // clamped above
        {GFXTOP_BUMPENVMAPLUMINANCE, -1.0f, 0.25f, 0},   // clamped below
        {GFXTOP_BUMPENVMAP, 0.5f, 0.0f, 255},            // no luminance term
    };
    for (const Case& c : cases) {
        SetStages(c.op, none, c.scale, c.offset);
        dev_->Clear(GFXCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
        DrawRect(0, 0, 64, 64, 0xFFFFFFFF);
        uint32_t p = Pixel(30, 30);
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(Ch(p, shift), c.want, 2) << "scale " << c.scale << " offset " << c.offset << " op " << c.op;
    }
}
