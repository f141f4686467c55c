// The wait screen on a headless GL device: the first call of a loading
// sequence draws, then every tenth; the frames run on across sequences and
// repeat every 150 calls; the veil dims the picture behind the animation
// only when asked. Read back from the real back buffer it presents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/waitscreen.h"
#include "gui/guiworld.h"
#include "support/gl/fillrect.h"
#include "toolimage.h"

namespace {

constexpr int kSize = 64, kFrameH = 4;

// Frame f is a 64 x 4 band of red f * 16; texel (50, 0) is the veil's green
// (and its neighbours, so that filtering keeps the colour).
void WriteAnimation(quarn::test::GuiWorld& world) {
    Image im(kSize, kFrameH * GWaitScreen::kFrames);
    for (int f = 0; f < GWaitScreen::kFrames; ++f)
        im.Box(0, float(f * kFrameH), kSize, float(f * kFrameH + kFrameH), Rgba{float(f * 16) / 255.0f, 0, 0, 1});
    im.Box(48, 0, 54, 2, Rgba{0, 1, 0, 1});
    const std::vector<uint8_t> tex = EncodeTex(im, false, {});
    world.dir.Write("textures/GUI/loadseq.tex", std::string(tex.begin(), tex.end()));
}

class WaitScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (!world.Start(true, kSize, kSize)) GTEST_SKIP() << world.gui.Error();
        std::snprintf(ds().TexturePath, sizeof ds().TexturePath, "textures\\");
        WriteAnimation(world);
        ASSERT_GE(ds().CreateImageSurface(kSize, kSize, GFXFMT_A8R8G8B8, &readback), 0);
    }
    void TearDown() override {
        if (readback) readback->Release();
    }
    DSpace& ds() { return world.gui.Space(); }
    // The last rendered frame: one colour in the game's render target.
    void RenderFrame(uint32_t colour) { ds().Device->Clear(GFXCLEAR_TARGET, colour, 1.0f, 0); }
    // Paints the presented picture over, so that a call that draws shows.
    void PaintScreen(uint32_t colour) {
        ds().Device->SetRenderTarget(0, ds().DevBackBuffer);
        ds().Device->Clear(GFXCLEAR_TARGET, colour, 1.0f, 0);
        ds().Device->SetRenderTarget(0, ds().BackBuffer);
    }
    uint32_t Shown(int x, int y) {
        EXPECT_GE(ds().Device->GetRenderTargetData(ds().DevBackBuffer, readback), 0);
        GfxLockedRect lr;
        readback->LockRect(&lr, 0);
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch);
        const uint32_t p = row[x] & 0xFFFFFFu;
        readback->UnlockRect();
        return p;
    }
    quarn::test::GuiWorld world;
    GfxSurface* readback = nullptr;
};

bool Near(uint32_t a, uint32_t b) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int(a >> s & 255) - int(b >> s & 255)) > 3) return false;
    return true;
}

TEST_F(WaitScreen, DrawsTheFirstCallThenEveryTenth) {
    GWaitScreen wait(&ds(), "GUI\\loadseq", 0);
    RenderFrame(0xFF0000FFu);
    std::string drawn;
    for (int call = 0; call < 25; ++call) {
        PaintScreen(0xFFFF00FFu);
        wait.WaitFrame();
        drawn += Shown(1, 1) == 0xFF00FFu ? '.' : 'D';
        if (call == 20) {
            EXPECT_TRUE(Near(Shown(1, 1), 0x200000u)) << std::hex << Shown(1, 1) << ": frame 2";
            EXPECT_TRUE(Near(Shown(1, kFrameH + 2), 0x0000FFu)) << "the last rendered frame below the animation";
        }
    }
    EXPECT_EQ(drawn, "D.........D.........D....");
    EXPECT_EQ(wait.CallsSinceStart, 25);
    // A new sequence: the game's next tick forgets the frame shown last, so
    // the first call draws again; the step count runs on.
    wait.LastFrame = -1;
    wait.CallsSinceStart = 0;
    PaintScreen(0xFFFF00FFu);
    wait.WaitFrame();
    EXPECT_TRUE(Near(Shown(1, 1), 0x200000u)) << std::hex << Shown(1, 1);
}

TEST_F(WaitScreen, FramesRepeatEveryHundredAndFiftySteps) {
    GWaitScreen wait(&ds(), "GUI\\loadseq", 0);
    RenderFrame(0xFF000000u);
    struct Case {
        int step;
        uint32_t red;
    } cases[] = {{0, 0}, {149, 14 * 16}, {150, 0}, {160, 16}, {299, 14 * 16}, {310, 16}};
    for (const Case& c : cases) {
        wait.Step = c.step;
        wait.LastFrame = -1;
        wait.WaitFrame();
        EXPECT_EQ(GWaitScreen::FrameAt(c.step), int(c.red / 16)) << c.step;
        EXPECT_TRUE(Near(Shown(1, 1), c.red << 16)) << c.step << ": " << std::hex << Shown(1, 1);
    }
}

TEST_F(WaitScreen, TheVeilDimsThePictureOnlyWhenAsked) {
    struct Case {
        bool backdrop;
        uint32_t behind;
    } cases[] = {
        {false, 0x0000FFu},  // the last frame as it was
        {true, 0x00BF40u},   // 3/4 of the veil's green over 1/4 of the blue
    };
    for (const Case& c : cases) {
        GWaitScreen wait(&ds(), "GUI\\loadseq", 0);
        wait.Backdrop = c.backdrop;
        RenderFrame(0xFF0000FFu);
        wait.WaitFrame();
        EXPECT_TRUE(Near(Shown(30, 40), c.behind)) << c.backdrop << ": " << std::hex << Shown(30, 40);
        EXPECT_TRUE(Near(Shown(1, 1), 0x000000u)) << "frame 0 drawn over the veil";
    }
}

TEST_F(WaitScreen, TripleHeadPutsTheAnimationOnTheMiddleScreen) {
    GWaitScreen wait(&ds(), "GUI\\loadseq", kSize / 3);
    RenderFrame(0xFF0000FFu);
    wait.Step = 20;  // frame 2
    wait.WaitFrame();
    EXPECT_TRUE(Near(Shown(kSize / 3 + 1, 1), 0x200000u)) << std::hex << Shown(kSize / 3 + 1, 1);
    EXPECT_TRUE(Near(Shown(kSize / 3 - 2, 1), 0x0000FFu)) << "left of it the last frame";
}

}  // namespace
