#pragma once
// A 64 x 64 picture drawn through the GL device of the headless GUI harness
// (skipped where no GL context can be made), with one test texture of
// chosen texels.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "basic/render/dtexture.h"
#include "gui/guiharness.h"

// A 64 x 64 picture through the GL device.
class GuiPixelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_.Start(true, 64, 64)) GTEST_SKIP() << gui_.Error();
    }
    void TearDown() override {
        if (tex_) tex_->Destroy();
        tex_ = nullptr;
        gui_.Stop();
    }
    // A texture of w x h texels, texel (x, y) = pick(x, y).
    DTexture* MakeTexture(int w, int h, const std::function<uint32_t(int, int)>& pick) {
        tex_ = DTexture::CreateBlank(&gui_.Space(), w, h, 4, GFXPOOL_MANAGED, 0, false);
        EXPECT_NE(tex_, nullptr);
        if (!tex_) return nullptr;
        GfxLockedRect lr;
        EXPECT_GE(tex_->Texture->LockRect(0, 0, &lr, 0), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = pick(x, y);
        tex_->Texture->UnlockRect(0, 0);
        return tex_;
    }
    quarn::test::GuiHarness gui_;
    DTexture* tex_ = nullptr;
};
