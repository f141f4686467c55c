#pragma once
// A device over a headless GL context, drawing into a 64 x 64 render target
// with a depth-stencil surface; pixels are read back top row first.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gl/glcontext.h"
#include "platform/gfx/gfxdevice.h"

class GfxTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;
    void SetUp() override {
        ctx_ = std::make_unique<quarn::test::GlContext>(kSize, kSize);
        if (!ctx_->Ok()) GTEST_SKIP() << "no GL context: " << ctx_->Error();
        GfxHost host;
        host.framebuffer = ctx_->Framebuffer();
        std::string err;
        dev_ = GfxDevice::CreateGL(host, kSize, kSize, &err);
        ASSERT_NE(dev_, nullptr) << err;
        ASSERT_GE(dev_->CreateRenderTarget(kSize, kSize, GFXFMT_A8R8G8B8, &rt_), 0);
        ASSERT_GE(dev_->CreateDepthStencilSurface(kSize, kSize, GFXFMT_D24S8, &ds_), 0);
        ASSERT_GE(dev_->CreateOffscreenPlainSurface(kSize, kSize, GFXFMT_A8R8G8B8, &readback_), 0);
        dev_->SetRenderTarget(0, rt_);
        dev_->SetDepthStencilSurface(ds_);
        // The engine's defaults for 2D work: no lighting, no culling, no depth.
        dev_->SetRenderState(GFXRS_LIGHTING, 0);
        dev_->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
        dev_->SetRenderState(GFXRS_ZENABLE, 0);
        dev_->SetRenderState(GFXRS_ZWRITEENABLE, 0);
    }
    void TearDown() override {
        if (readback_) readback_->Release();
        if (ds_) ds_->Release();
        if (rt_) rt_->Release();
        delete dev_;
        ctx_.reset();
    }
    // 0xAARRGGBB of the render target (or another of its size), row 0 at the top.
    std::vector<uint32_t> Pixels(GfxSurface* target = nullptr) {
        EXPECT_GE(dev_->GetRenderTargetData(target ? target : rt_, readback_), 0);
        GfxLockedRect lr;
        readback_->LockRect(&lr, 0);
        std::vector<uint32_t> p(kSize * kSize);
        std::memcpy(p.data(), lr.pBits, p.size() * 4);
        readback_->UnlockRect();
        return p;
    }
    uint32_t Pixel(int x, int y) { return Pixels()[size_t(y) * kSize + x]; }

    struct TLVertex {  // pre-transformed, diffuse, one 2D coordinate (format 324)
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    static constexpr uint32_t kTL = GFXFVF_XYZRHW | GFXFVF_DIFFUSE | (1 << GFXFVF_TEXCOUNT_SHIFT);
    // A screen rectangle [x0,x1) x [y0,y1) as a two-triangle strip.
    void DrawRect(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f) {
        TLVertex v[4] = {{x0, y1, z, 1, colour, 0, 1}, {x0, y0, z, 1, colour, 0, 0},
                         {x1, y1, z, 1, colour, 1, 1}, {x1, y0, z, 1, colour, 1, 0}};
        dev_->SetFVF(kTL);
        ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), 0);
    }
    std::unique_ptr<quarn::test::GlContext> ctx_;
    GfxDevice* dev_ = nullptr;
    GfxSurface* rt_ = nullptr;
    GfxSurface* ds_ = nullptr;
    GfxSurface* readback_ = nullptr;
};

inline int Ch(uint32_t p, int shift) { return int((p >> shift) & 255); }
#define EXPECT_CHANNEL_NEAR(pixel, shift, expected, tol) EXPECT_NEAR(Ch(pixel, shift), expected, tol)
