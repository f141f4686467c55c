#pragma once
// A device for the 2D drawing tests: null, or over a headless GL context,
// with the 2D reference mapping set to plain pixels.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "gl/readback.h"

class Space2D : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 64;
    bool MakeSpace(bool gl) {
        DSpaceHost host;
        if (!quarn::test::MakeSpaceHost(gl, kW, kH, ctx_, host)) return false;
        ds_ = std::make_unique<DSpace>();
        if (!ds_->Init(host, 0, kW, kH, DM_WINDOW, false, DSpaceSettings())) return false;
        ds_->ScaleX = ds_->ScaleY = 1.0f;
        ds_->OffsetX = ds_->OffsetY = 0.0f;
        if (gl && ds_->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &readback_) < 0)
            return false;
        return true;
    }
    void TearDown() override {
        if (readback_) readback_->Release();
        readback_ = nullptr;
        if (ds_) ForgetTextureNameMap(ds_.get());
        ds_.reset();
        ctx_.reset();
    }
    // The scene target's pixels, 0xAARRGGBB, top row first.
    std::vector<uint32_t> Pixels() {
        return quarn::test::ReadBackBuffer(*ds_, readback_, kW, kH);
    }
    std::unique_ptr<quarn::test::GlContext> ctx_;
    std::unique_ptr<DSpace> ds_;
    GfxSurface* readback_ = nullptr;
};
