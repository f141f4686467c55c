// The device refuses any texture, render target, depth buffer, surface or
// back buffer side of 0, negative or beyond its maximum, whatever the
// caller: a window size of -1 once reached the mip-level count as 0xFFFFFFFF
// and shifted by 32 (an abort under the sanitizers, an endless loop without).
#include <gtest/gtest.h>

#include <cstdint>

#include "devicefixture.h"

namespace {

GfxCaps SmallCaps() {
    GfxCaps c;
    c.maxTextureWidth = 2048;
    c.maxTextureHeight = 1024;
    return c;
}

TEST(DeviceSizes, EverySideIsCheckedAgainstTheDevice) {
    GfxDevice* d = GfxDevice::CreateNull(64, 48, SmallCaps());
    ASSERT_NE(d, nullptr);
    struct Case {
        int64_t w, h;
        bool ok;
    } cases[] = {
        {1, 1, true},           {2048, 1024, true},     {0, 16, false},          {16, 0, false},
        {2049, 16, false},      {16, 1025, false},      {-1, 720, false},        {720, -1, false},
        {0xFFFFFFFF, 1, false}, {0x80000000, 1, false}, {0x100000000, 1, false},
    };
    for (const Case& c : cases) {
        const uint32_t w = uint32_t(c.w), h = uint32_t(c.h);  // as callers pass int sides
        GfxTexture* t = nullptr;
        GfxResult r = d->CreateTexture(w, h, 0, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t);
        EXPECT_EQ(r >= 0, c.ok) << c.w << " x " << c.h;
        EXPECT_EQ(t != nullptr, c.ok);
        if (t) t->Release();
        GfxSurface* s = nullptr;
        r = d->CreateRenderTarget(w, h, GFXFMT_X8R8G8B8, &s);
        EXPECT_EQ(r >= 0, c.ok) << "target " << c.w << " x " << c.h;
        if (s) s->Release();
        s = nullptr;
        r = d->CreateDepthStencilSurface(w, h, GFXFMT_D24S8, &s);
        EXPECT_EQ(r >= 0, c.ok) << "depth " << c.w << " x " << c.h;
        if (s) s->Release();
        s = nullptr;
        r = d->CreateOffscreenPlainSurface(w, h, GFXFMT_A8R8G8B8, &s);
        EXPECT_EQ(r >= 0, c.ok) << "surface " << c.w << " x " << c.h;
        if (s) s->Release();
        if (c.w == c.h || !c.ok) {
            GfxTexture* cube = nullptr;
            r = d->CreateCubeTexture(w, 0, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &cube);
            const bool edgeOk = c.w >= 1 && c.w <= 1024;
            EXPECT_EQ(r >= 0, edgeOk) << "cube " << c.w;
            if (cube) cube->Release();
        }
    }
    // A full mip chain of the largest texture: twelve levels, no more.
    GfxTexture* t = nullptr;
    ASSERT_GE(d->CreateTexture(2048, 1024, 0, 0, GFXFMT_A8R8G8B8, GFXPOOL_SYSTEMMEM, &t), 0);
    EXPECT_EQ(t->Levels(), 12u);
    t->Release();
    // The back buffer on reset.
    EXPECT_LT(d->Reset(0, 48, false), 0);
    EXPECT_LT(d->Reset(-1, 48, false), 0);
    EXPECT_LT(d->Reset(64, 1025, false), 0);
    EXPECT_GE(d->Reset(2048, 1024, false), 0);
    delete d;
    EXPECT_EQ(GfxDevice::CreateNull(-1, 720, SmallCaps()), nullptr);
    EXPECT_EQ(GfxDevice::CreateNull(0, 0, SmallCaps()), nullptr);
    EXPECT_EQ(GfxDevice::CreateNull(4096, 720, SmallCaps()), nullptr);
}

TEST(DeviceSizes, DSpaceRefusesABackBufferOfNoSize) {
    for (int w : {0, -1}) {
        DSpace ds;
        DSpaceHost host;
        host.Null = true;
        EXPECT_FALSE(ds.Init(host, 0, w, 720, DM_WINDOW, false, DSpaceSettings())) << w;
        EXPECT_EQ(ds.Device, nullptr);
    }
    // Render targets asked of a working device with a negative side.
    auto ds = MakeNullSpace(SmallCaps());
    GfxSurface* s = nullptr;
    EXPECT_LT(ds->CreateRenderTarget(uint32_t(-1), 720, GFXFMT_X8R8G8B8, &s), 0);
    GfxTexture* t = nullptr;
    EXPECT_LT(ds->CreateTargetTexture(uint32_t(-1), 720, GFXUSAGE_RENDERTARGET, GFXFMT_X8R8G8B8, &t), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(t, nullptr);
}

}  // namespace
