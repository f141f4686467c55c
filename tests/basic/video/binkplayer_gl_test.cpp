// The movie drawn by the device into a headless GL context: the frame goes
// through the texture and lands letter-boxed in the middle of the screen.
#include <gtest/gtest.h>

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
    readback->Release();
}

}  // namespace
