/*
 * Builds a DSpace in window mode for a test and owns it until the test ends. The null variant
 * needs no graphics context and suits checks of states, counters and results. The GL variant draws
 * into a context's framebuffer and reads pixels back through a surface of the same size.
 */
#pragma once
// DSpace over the null device (no GL needed) or over a headless GL context.

#include <gtest/gtest.h>

#include <memory>

#include "basic/render/dspace.h"
#include "gl/glcontext.h"

inline std::unique_ptr<DSpace> MakeNullSpace(const GfxCaps& caps = GfxCaps(), int w = 64, int h = 48,
                                             const DSpaceSettings& settings = DSpaceSettings()) {
    auto ds = std::make_unique<DSpace>();
    DSpaceHost host;
    host.Null = true;
    host.NullCaps = caps;
    ds->Init(host, 0, w, h, DM_WINDOW, false, settings);
    return ds;
}

class NullSpaceTest : public ::testing::Test {
protected:
    void SetUp() override { ds_ = MakeNullSpace(); }
    void TearDown() override { ds_.reset(); }
    std::unique_ptr<DSpace> ds_;
};

class GlSpaceTest : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 64;
    void SetUp() override {
        ctx_ = std::make_unique<quarn::test::GlContext>(kW, kH);
        // A skip leaves SetUp at once and the test body does not run, but TearDown still does,
        // with ds_ empty and readback_ null.
        if (!ctx_->Ok()) GTEST_SKIP() << "no GL context: " << ctx_->Error();
        ds_ = std::make_unique<DSpace>();
        DSpaceHost host;
        host.Gl.framebuffer = ctx_->Framebuffer();
        ASSERT_TRUE(ds_->Init(host, 0, kW, kH, DM_WINDOW, false, DSpaceSettings()));
        ASSERT_GE(ds_->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &readback_), 0);
    }
    // The order is the reverse of SetUp: the surface comes from the device, and the device needs
    // its GL context while it is destroyed.
    void TearDown() override {
        if (readback_) readback_->Release();
        ds_.reset();
        ctx_.reset();
    }
    // Pixels of the scene target (BackBuffer), 0xAARRGGBB, top row first.
    uint32_t Pixel(int x, int y) {
        // The scene target is X8R8G8B8: alpha reads back as 255.
        EXPECT_GE(ds_->Device->GetRenderTargetData(ds_->BackBuffer, readback_), 0);
        GfxLockedRect lr;
        readback_->LockRect(&lr, 0);
        uint32_t p = static_cast<const uint32_t*>(lr.pBits)[y * kW + x];
        readback_->UnlockRect();
        return p;
    }
    std::unique_ptr<quarn::test::GlContext> ctx_;
    std::unique_ptr<DSpace> ds_;
    GfxSurface* readback_ = nullptr;
};
