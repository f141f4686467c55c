// The movie drawn by the device into a headless GL context: the frame goes
// through the texture and lands letter-boxed in the middle of the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "basic/video/binkplayer.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gl/glcontext.h"
#include "movie_fixture.h"
#include "support/tempdir.h"

namespace {

constexpr int kW = 64, kH = 64;

TEST(VideoOnScreen, MovieIsDrawnLetterboxedThroughItsTexture) {
    quarn::test::GlContext ctx(kW, kH);
    if (!ctx.Ok()) GTEST_SKIP() << "no GL context: " << ctx.Error();
    DSpace ds;
    DSpaceHost host;
    host.Gl.framebuffer = ctx.Framebuffer();
    ASSERT_TRUE(ds.Init(host, 0, kW, kH, DM_WINDOW, false, DSpaceSettings()));
    GfxSurface* readback = nullptr;
    ASSERT_GE(ds.Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &readback), 0);
    auto pixel = [&](int x, int y) {
        EXPECT_GE(ds.Device->GetRenderTargetData(ds.BackBuffer, readback), 0);
        GfxLockedRect lr;
        readback->LockRect(&lr, 0);
        uint32_t p = static_cast<const uint32_t*>(lr.pBits)[y * kW + x];
        readback->UnlockRect();
        return p & 0xFFFFFFu;
    };

    quarn::test::TempDir dir;
    auto bytes = movie::MovieFile(movie::Encode(64, 48, 25, 4));
    auto path = dir.Write("m.dat", std::string(bytes.begin(), bytes.end()));
    {
        DBinkPlayer p;
        ASSERT_TRUE(p.Init(&ds, nullptr, path.c_str(), nullptr));
        ASSERT_NE(p.FrameTexture, nullptr);
        EXPECT_EQ(p.Screen.Width, kW);
        // 64x48 on a 64x64 screen: bars of 8 rows above and below.
        EXPECT_FLOAT_EQ(p.Drawn.Y, 8);
        EXPECT_FLOAT_EQ(p.Drawn.H, 48);
        for (int frame = 0; frame < 3; ++frame) {
            p.Update(frame == 0 ? 0.001f : 0.04f);
            ds.Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            p.Render();
            int grey = movie::Grey(frame);
            uint32_t centre = pixel(32, 32);
            EXPECT_NEAR(int(centre & 0xFF), grey, 8) << frame;
            EXPECT_NEAR(int((centre >> 16) & 0xFF), grey, 8) << frame;
            EXPECT_EQ(pixel(32, 2), 0u) << "bar above, frame " << frame;
            EXPECT_EQ(pixel(32, 61), 0u) << "bar below, frame " << frame;
            EXPECT_NEAR(int(pixel(32, 10) & 0xFF), grey, 8) << "top row of the movie";
        }
        p.Close();
        EXPECT_EQ(p.FrameTexture, nullptr);
    }
    // A movie started in a frame with no time passed (the world view's
    // switch to the movie right after a screen change): the first update
    // decodes nothing yet, and whatever the fresh texture holds is not
    // drawn; the first picture is the movie's first frame.
    {
        DBinkPlayer p;
        ASSERT_TRUE(p.Init(&ds, nullptr, path.c_str(), nullptr));
        ASSERT_NE(p.FrameTexture, nullptr);
        ASSERT_NE(p.FrameTexture->Texture, nullptr);
        GfxLockedRect lr{};
        ASSERT_GE(p.FrameTexture->Texture->LockRect(0, 0, &lr, 0), 0);
        const int rows = static_cast<int>(p.FrameTexture->Texture->Height());
        for (int y = 0; y < rows; ++y) std::memset(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, 0xFF, lr.Pitch);
        p.FrameTexture->Texture->UnlockRect(0, 0);
        p.Update(0);
        EXPECT_EQ(p.FramesCopied, 0u);
        ds.Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        p.Render();
        EXPECT_EQ(pixel(32, 32), 0u) << "a picture before the movie's first frame";
        p.Update(0.001f);
        ds.Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        p.Render();
        EXPECT_NEAR(int(pixel(32, 32) & 0xFF), movie::Grey(0), 8);
        p.Close();
    }
    readback->Release();
}

}  // namespace
