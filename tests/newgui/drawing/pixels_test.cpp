// Frame boxes, hold-phase sweep grids and gauge fills drawn through the GL
// device and read back as pixels.

#include <gtest/gtest.h>

#include <vector>

#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/pixelfixture.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guirender.h"
#include "newgui/guivtxbuff.h"

namespace {

// Adds drawing and pixel access to the pixel fixture, for a picture 64 pixels wide.
class GuiDrawingPixelTest : public GuiPixelTest {
protected:
    // Draws between a clear to black and the read-back.
    template <class F>
    std::vector<uint32_t> Draw(F draw) {
        guiRender::Instance->UploadDirty();
        gui_.Space().Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
        guiRender::Instance->BeginState();
        draw();
        guiRender::Instance->EndState();
        return gui_.Pixels();
    }
    // Alpha is masked off, so a pixel left at the clear colour reads as 0. The coordinates are not
    // checked and must lie inside the picture.
    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) {
        return px[size_t(y) * 64 + size_t(x)] & 0xFFFFFFu;
    }
};

TEST_F(GuiDrawingPixelTest, FrameBoxFillsAndOutlines) {
    guiFrameBox box;
    box.SetRect({10, 10, 40, 30}, 0xFF00FF00u, 0xFFFF0000u);
    const std::vector<uint32_t> px = Draw([&] { box.Draw(); });
    EXPECT_EQ(At(px, 25, 20), 0xFF0000u) << "fill";
    EXPECT_EQ(At(px, 25, 11), 0x00FF00u) << "top outline one pixel in";
    EXPECT_EQ(At(px, 25, 30), 0x00FF00u) << "bottom outline on y2";
    EXPECT_EQ(At(px, 25, 5), 0u) << "outside";
    // Width 0: the outline still shows.
    box.SetRect({50, 10, 50, 30}, 0xFF00FF00u, 0xFFFF0000u);
    // At zero width the sides fall on x 50 and 51; a few columns are scanned, so the test does not
    // depend on which one the line lands on.
    const std::vector<uint32_t> thin = Draw([&] { box.Draw(); });
    int green = 0;
    for (int x = 48; x < 53; ++x) green += At(thin, x, 20) == 0x00FF00u;
    EXPECT_GE(green, 1);
}

// The sweep ends at 1 s, so 1.5 s is well inside the 100 s hold and no highlight may be left.
TEST_F(GuiDrawingPixelTest, SweepGridInAHoldIsAllBaseColour) {
    guiSweepGrid grid;
    guiSweepGridDesc d;
    d.Rect = {0, 0, 60, 60};
    d.FirstX = d.FirstY = 4;
    d.StepX = d.StepY = 10;
    d.BaseColor = 0xFF0000FFu;
    d.HighlightColor = 0xFFFFFFFFu;
    d.Mode = GuiSweepAcross;
    d.HalfWidthX = 15;
    d.SweepTime = 1;
    d.HoldTime = 100;
    grid.Setup(d);
    guiVertexBuffer* b = grid.Tick(1.5f);
    ASSERT_EQ(grid.Phase(), 1);
    const std::vector<uint32_t> px = Draw([&] { b->Draw(); });
    int lit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t p = At(px, x, y);
            if (p != 0) {
                ++lit;
                EXPECT_EQ(p, 0x0000FFu) << x << "," << y;
            }
        }
    // Keeps an empty picture from passing, since the loop checks only lit pixels.
    EXPECT_GT(lit, 100) << "the lines are drawn";
}

// The fill should cover x 11 to 35. The samples stay about two pixels away from both ends, so edge
// rounding cannot decide the result. The single colour makes it irrelevant how the texture is laid
// over the fill.
TEST_F(GuiDrawingPixelTest, GaugeFillCoversItsShareOfTheInnerWidth) {
    DTexture* cyan = MakeTexture(16, 4, [](int, int) { return 0xFF00FFFFu; });
    ASSERT_NE(cyan, nullptr);
    guiProgressBar g({10, 40, 60, 50});
    g.mTexNormal = cyan;
    g.mValue = 50;  // of 100: 24 of the 48 inner pixels from x = 11
    // The value and texture are set as plain fields, so the bar is rebuilt before it is drawn.
    g.Rebuild();
    const std::vector<uint32_t> px = Draw([&] { g.Draw(); });
    for (int x = 13; x <= 33; ++x) EXPECT_EQ(At(px, x, 43), 0x00FFFFu) << x;
    for (int x : {8, 37, 50}) EXPECT_EQ(At(px, x, 43), 0u) << x;
    g.mTexNormal = nullptr;
}

}  // namespace
