/*
 * Draws through a GL context and compares the pixels read back with values worked out here. The
 * blend test clears to a destination colour, draws a pre-transformed quad in the source colour and
 * checks one pixel inside it, once for each mode. The present test reads the window rather than
 * the scene target, so it sees what the final copy does, then loses and resets the device and
 * draws again.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include "devicefixture.h"

// The fourteen blend modes: a known source colour drawn over a known
// destination gives each mode's formula, channel by channel, within 1.
TEST_F(GlSpaceTest, BlendModesFollowTheirFormulas) {
    const float s[4] = {200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 96 / 255.0f};  // r g b a
    const float d[3] = {80 / 255.0f, 128 / 255.0f, 192 / 255.0f};
    // The same two colours as s and d, packed as 0xAARRGGBB: 0x60 is alpha 96 and 0xC8 is red 200.
    // Change both forms together.
    const uint32_t src = 0x60C86432u, dst = 0xFF5080C0u;
    using F = std::function<float(int)>;  // factor for channel c
    F zero = [](int) { return 0.0f; }, one = [](int) { return 1.0f; };
    F sa = [&](int) { return s[3]; }, isa = [&](int) { return 1 - s[3]; };
    F sc = [&](int c) { return s[c]; }, isc = [&](int c) { return 1 - s[c]; };
    F dc = [&](int c) { return d[c]; }, idc = [&](int c) { return 1 - d[c]; };
    // The result is source * sf + destination * df, or destination minus source with revsub. Entry
    // 0 is a blank that lets the mode number be the index; its factors are empty and calling them
    // would throw, so the loop starts at 1.
    struct Mode {
        bool revsub;
        F sf, df;
    } modes[15] = {{},
                   {false, sa, isa},  {false, one, isc}, {false, one, one}, {false, sa, one},   {false, zero, sc},
                   {false, zero, isc}, {false, dc, one},  {false, idc, isc}, {false, isa, isa}, {false, zero, one},
                   {false, isa, sa},  {true, one, one},  {true, sa, isa},  {false, isa, one}};
    ds_->SetFVF(GFXFVF_XYZRHW | GFXFVF_DIFFUSE | (1 << GFXFVF_TEXCOUNT_SHIFT));
    GfxDevice* g = ds_->Device;
    g->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    g->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    g->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    g->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    struct V {
        float x, y, z, rhw;
        uint32_t c;
        float u, v;
    } q[4] = {{0, 8, 0, 1, src, 0, 0}, {0, 0, 0, 1, src, 0, 0}, {8, 8, 0, 1, src, 0, 0}, {8, 0, 0, 1, src, 0, 0}};
    for (int m = 1; m <= 14; ++m) {
        ds_->SetBlendMode(0);
        g->Clear(GFXCLEAR_TARGET, dst, 1, 0);
        ds_->SetBlendMode(m);
        g->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, q, sizeof(V));
        uint32_t p = Pixel(4, 4);
        int got[3] = {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
        for (int c = 0; c < 3; ++c) {
            float a = s[c] * modes[m].sf(c), b = d[c] * modes[m].df(c);
            // Mode 1 on red: 200 * 96 / 255 + 80 * 159 / 255 is about 125. The clamp matters for
            // mode 3, where 200 + 80 stops at 255, and for mode 12, where 80 - 200 stops at 0.
            float r = std::clamp(modes[m].revsub ? b - a : a + b, 0.0f, 1.0f);
            EXPECT_NEAR(got[c], std::lround(r * 255), 1) << "mode " << m << " channel " << c;
        }
    }
    ds_->SetBlendMode(0);
}

// Present copies the scene target to the window, through the gamma ramp when
// one is set; after a simulated device loss and reset the device draws and
// presents again.
TEST_F(GlSpaceTest, PresentAppliesGammaAndSurvivesReset) {
    auto hostCentre = [&] { return ctx_->Pixel(kW / 2, kH / 2) & 0xFFFFFFu; };
    ds_->Device->Clear(GFXCLEAR_TARGET, 0xFF404040u, 1, 0);
    ASSERT_EQ(ds_->Present(true), GFX_OK);
    EXPECT_EQ(hostCentre(), 0x404040u);
    ds_->SetGamma(2.0f);  // 64/255 -> its square root: 128
    ds_->Present(true);
    uint32_t p = hostCentre();
    EXPECT_NEAR(int(p & 255), 128, 1);
    EXPECT_NEAR(int((p >> 16) & 255), 128, 1);
    ds_->SetGamma(1.0f);

    ds_->Device->SimulateDeviceLoss();
    EXPECT_EQ(ds_->Present(true), GFXERR_DEVICELOST);
    ds_->Reset();
    EXPECT_EQ(ds_->DeviceLost, 0);
    ds_->Device->Clear(GFXCLEAR_TARGET, 0xFF102030u, 1, 0);
    EXPECT_EQ(Pixel(3, 3) & 0xFFFFFFu, 0x102030u);
    ASSERT_EQ(ds_->Present(true), GFX_OK);
    EXPECT_EQ(hostCentre(), 0x102030u);
}
