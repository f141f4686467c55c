// Colour maths, textured pieces (three-slice, nine-slice, split bars),
// frame boxes, shade panels and sweep grids, checked on the geometry they
// write.

#include <gtest/gtest.h>

#include <vector>

#include "gui/guiharness.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/drawing/texfix.h"
#include "newgui/guivtxbuff.h"

namespace {

// Each row calls its helper while the array is built, so the loop only compares results. The two
// helpers treat fractions differently: 255 x 0.5 = 127.5 becomes 0x80 in LerpColor but 0x7F in
// ScaleColorRGB. A factor outside 0..1 is accepted and each channel is limited on its own: at t =
// 3 red goes 128 + 127 x 3 = 509 to 255 while green goes 255 - 765 to 0.
TEST(GuiColours, ScaleAndLerpTable) {
    struct Case {
        const char* what;
        uint32_t got, want;
    };
    const Case cases[] = {
        {"lerp t=0 is the first colour", LerpColor(0x80123456u, 0xFFFFFFFFu, 0), 0x80123456u},
        {"lerp t=1 is the second colour", LerpColor(0x80123456u, 0x10ABCDEFu, 1), 0x10ABCDEFu},
        {"lerp black-white 0.5 is grey 128", LerpColor(0xFF000000u, 0xFFFFFFFFu, 0.5f), 0xFF808080u},
        {"lerp blends alpha too", LerpColor(0x00000000u, 0xFF000000u, 0.5f), 0x80000000u},
        {"lerp past 1 is limited per channel", LerpColor(0xFF80FF00u, 0xFFFF0000u, 3), 0xFFFF0000u},
        {"lerp below 0 is limited per channel", LerpColor(0xFF808080u, 0xFFFFFFFFu, -2), 0xFF000000u},
        {"alpha x -1 is 0", ScaleColorAlpha(0xC8112233u, -1), 0x00112233u},
        {"alpha 200 x 2 is 255", ScaleColorAlpha(0xC8112233u, 2), 0xFF112233u},
        {"alpha is truncated", ScaleColorAlpha(0x64112233u, 0.5f + 0.004f), 0x32112233u},
        {"rgb x 0.5 truncates, alpha stays", ScaleColorRGB(0x80FF8103u, 0.5f), 0x807F4001u},
        {"rgb x 3 is limited", ScaleColorRGB(0x80406080u, 3), 0x80C0FFFFu},
        {"rgb x -1 is black", ScaleColorRGB(0x80406080u, -1), 0x80000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what << std::hex << " got " << c.got;
}

// Gives each test a GUI on the null device and a set of named textures, so the checks read the
// vertices in the buffers and never pixels.
class GuiDrawingTest : public ::testing::Test {
protected:
    // The textures are created on the GUI's space, so Start has to succeed first. If it fails, the
    // ASSERT leaves tex_ null, which TearDown copes with.
    void SetUp() override {
        ASSERT_TRUE(gui_.Start(false, 800, 600));
        tex_ = std::make_unique<texfix::Textures>(&gui_.Space());
    }
    // The reverse order of SetUp: destroying the textures also erases their names from the space's
    // map, so it has to happen while the GUI is still up.
    void TearDown() override {
        tex_.reset();
        gui_.Stop();
    }
    // Takes vertex 0 as the top-left and vertex 2 as the bottom-right corner, so it describes only
    // the first quad of a buffer and depends on that vertex order.
    static guiRect Quad(const guiVertexBuffer* b) { return {b->Vertices[0].x, b->Vertices[0].y, b->Vertices[2].x, b->Vertices[2].y}; }
    static guiRect UV(const guiVertexBuffer* b) { return {b->Vertices[0].u, b->Vertices[0].v, b->Vertices[2].u, b->Vertices[2].v}; }

    quarn::test::GuiHarness gui_;
    std::unique_ptr<texfix::Textures> tex_;
};

// A failure is reported at a line in this helper, so `what` has to tell which call it came from.
// The checks are EXPECTs, so all four edges are compared even after one differs.
void ExpectRect(const guiRect& got, const guiRect& want, const char* what) {
    EXPECT_FLOAT_EQ(got.x1, want.x1) << what;
    EXPECT_FLOAT_EQ(got.y1, want.y1) << what;
    EXPECT_FLOAT_EQ(got.x2, want.x2) << what;
    EXPECT_FLOAT_EQ(got.y2, want.y2) << what;
}

// The picture (20 x 10) is smaller than its surface (32 x 16). Positions must follow the picture,
// and texture coordinates must stop at the picture's share of the surface, 20/32 and 10/16, or the
// unused border would show.
TEST_F(GuiDrawingTest, SingleQuadsUseThePictureSizeAndSurfaceRange) {
    DTexture* t = tex_->Add("pic", 20, 10, 32, 16);
    guiVertexBuffer b(false, 4, GuiTriangleFan);
    AddTexturedRect(&b, {5, 7}, t, 0xFF00FF00u, 71);
    ExpectRect(Quad(&b), {5, 7, 25, 17}, "at the point");
    ExpectRect(UV(&b), {0, 0, 20.0f / 32, 10.0f / 16}, "picture range");
    EXPECT_EQ(b.mBlend, 71u);
    EXPECT_TRUE(b.mVisible);
    AddTexturedRectCentered(&b, {50.3f, 50.3f}, t, 0, 65);
    // 50.3 less half the picture is 40.3 and 45.3. The corner is brought to the whole pixel 40, 45
    // and the size stays 20 x 10.
    ExpectRect(Quad(&b), {40, 45, 60, 55}, "centred on whole pixels");
    AddTexturedRectScaled(&b, {0, 0, 100, 40}, t, 0, 65);
    ExpectRect(Quad(&b), {0, 0, 100, 40}, "stretched");
    ExpectRect(UV(&b), {0, 0, 20.0f / 32, 10.0f / 16}, "whole picture stretched");
}

// All eight border pieces differ in some measure, so a piece placed by its neighbour's width or
// height gives a wrong number. Buffers are numbered row by row: 0 to 2 the top, 3 to 5 the middle
// with the centre at 4, 6 to 8 the bottom.
TEST_F(GuiDrawingTest, NineSliceEdgesRunBetweenTheCornersAndTile) {
    GuiNineSlice s;
    s.TopLeft = tex_->Add("tl", 8, 6);
    s.Top = tex_->Add("t", 16, 4);
    s.TopRight = tex_->Add("tr", 10, 6);
    s.Left = tex_->Add("l", 5, 16);
    s.Right = tex_->Add("r", 7, 16);
    s.BottomLeft = tex_->Add("bl", 8, 9);
    s.Bottom = tex_->Add("b", 16, 3);
    s.BottomRight = tex_->Add("br", 10, 9);
    VertexBufferList list(false);
    for (int i = 0; i < 9; ++i) list.AddQuad(nullptr, 0);
    // Exactly as wide as the two corners: the top edge has length 0.
    AddNineSliceFrame(list, s, {100, 50, 118, 150});
    // The edge starts at 100 + 8 and ends at 118 - 10, both 108.
    ExpectRect(Quad(list.At(1)), {108, 50, 108, 54}, "top edge of length 0");
    EXPECT_FLOAT_EQ(UV(list.At(1)).x2, 0) << "texture range 0 .. 0";
    EXPECT_FALSE(list.At(4)->mVisible) << "no centre: buffer 4 untouched";
    // A wider frame: edges tile by their lengths, sides run between A and B.
    AddNineSliceFrame(list, s, {100, 50, 150, 150});
    // The edge is now 140 - 108 = 32 px long, two repeats of the 16 px texture.
    ExpectRect(Quad(list.At(1)), {108, 50, 140, 54}, "top edge");
    EXPECT_FLOAT_EQ(UV(list.At(1)).x2, 32.0f / 16);
    // A is where the top corners end, 50 + 6 = 56, and B where the bottom corners begin, 150 - 9 =
    // 141. The sides are 85 px long and keep their own texture's width.
    ExpectRect(Quad(list.At(3)), {100, 56, 105, 141}, "left edge from A to B");
    EXPECT_FLOAT_EQ(UV(list.At(3)).y2, 85.0f / 16);
    ExpectRect(Quad(list.At(5)), {143, 56, 150, 141}, "right edge");
    ExpectRect(Quad(list.At(6)), {100, 141, 108, 150}, "bottom-left at B");
    // The bottom edge hangs from B and is only as high as its own texture, 141 + 3 = 144, so it
    // does not reach the frame's lower side at 150.
    ExpectRect(Quad(list.At(7)), {108, 141, 140, 144}, "bottom edge");
    ExpectRect(Quad(list.At(8)), {140, 141, 150, 150}, "bottom-right");
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
        EXPECT_EQ(list.At(i)->mColor, 0xFFFFFFFFu) << i;
        EXPECT_EQ(list.At(i)->mBlend, 65u) << i;
    }
    s.Centre = tex_->Add("c", 8, 8);
    AddNineSliceFrame(list, s, {100, 50, 150, 150});
    // The centre is bounded by the side pieces and not by the corners: 100 + 5 = 105 to 150 - 7 =
    // 143 across, and A to B down. That makes 38 x 85 px over an 8 x 8 texture.
    ExpectRect(Quad(list.At(4)), {105, 56, 143, 141}, "centre between the sides");
    ExpectRect(UV(list.At(4)), {0, 0, 38.0f / 8, 85.0f / 8}, "centre tiled both ways");
}

// The list starts empty and the first call fills it with three buffers. The rectangle sets only
// the length of the bar; its thickness comes from the textures, so a rectangle 20 px high gives
// caps of 12 and a middle of 10.
TEST_F(GuiDrawingTest, ThreeSliceBarsMakeTheirBuffersAndTileTheMiddle) {
    DTexture* l = tex_->Add("l", 4, 12);
    DTexture* m = tex_->Add("m", 16, 10, 16, 16);
    DTexture* r = tex_->Add("r", 6, 12);
    VertexBufferList list(false);
    AddThreeSliceFrame(list, {10, 20, 110, 40}, l, m, r, 0xFF112233u);
    ASSERT_EQ(list.Count(), 3);
    ExpectRect(Quad(list.At(0)), {10, 20, 14, 32}, "left cap");
    ExpectRect(Quad(list.At(1)), {14, 20, 104, 30}, "middle as high as its texture");
    // Across, the 90 px between the caps (14 to 104) repeat a 16 px texture. Down, the range ends
    // at the picture's 10 of 16 surface rows.
    ExpectRect(UV(list.At(1)), {0, 0, 90.0f / 16, 10.0f / 16}, "middle tiled across");
    ExpectRect(Quad(list.At(2)), {104, 20, 110, 32}, "right cap");
    EXPECT_EQ(list.At(1)->mColor, 0xFF112233u);
    AddVerticalThreeSliceFrame(list, {10, 20, 30, 120}, r, m, l);
    ASSERT_EQ(list.Count(), 3) << "existing buffers are reused";
    // The top cap is now `r`, 12 high, and the bottom cap `l`, also 12, which leaves 32 to 108.
    // The 76 px are divided by the picture's height of 10.
    ExpectRect(Quad(list.At(1)), {10, 32, 26, 108}, "vertical middle");
    ExpectRect(UV(list.At(1)), {0, 0, 1, 76.0f / 10}, "tiled down");
    ExpectRect(Quad(list.At(2)), {10, 108, 14, 120}, "bottom cap");
}

TEST_F(GuiDrawingTest, SplitBarsShowAOnTheLeftAndBOnTheRight) {
    DTexture* a = tex_->Add("a", 100, 8, 128, 8);
    DTexture* b = tex_->Add("b", 100, 8, 128, 8);
    guiVertexBuffer first(false, 4, GuiTriangleFan), second(false, 4, GuiTriangleFan);
    const guiRect r{10, 5, 110, 13};
    struct Case {
        float split;
        DTexture* only;  // null: both pieces
    };
    // The split is rounded to a whole pixel before the choice is made: 10.4 becomes 10, the left
    // edge, so A has no width and only B is drawn. 40.6 becomes 41 and leaves room for both.
    const Case cases[] = {{-20, b}, {10, b}, {10.4f, b}, {110, a}, {300, a}, {40.6f, nullptr}};
    for (const Case& c : cases) {
        // Set before each call, so that a hidden second buffer is the work of this call and not
        // left from the case before.
        second.mVisible = true;
        AddSplitBar(&first, a, &second, b, r, c.split);
        // A lone piece goes into the first buffer whichever texture it is, so the first buffer's
        // texture tells A from B.
        if (c.only) {
            EXPECT_EQ(first.mTexture, c.only) << c.split;
            EXPECT_FALSE(second.mVisible) << c.split;
            ExpectRect(Quad(&first), {10, 5, 110, 13}, "natural size");
            continue;
        }
        ExpectRect(Quad(&first), {10, 5, 41, 13}, "A up to the split");
        EXPECT_FLOAT_EQ(UV(&first).x2, 31.0f / 128);
        ExpectRect(Quad(&second), {41, 5, 110, 13}, "B after it");
        // B starts at the texture column where A stopped, 41 - 10 = 31, so moving the split
        // uncovers one picture or the other without sliding either.
        ExpectRect(UV(&second), {31.0f / 128, 0, 100.0f / 128, 1}, "B aligned with A");
    }
    // The tiled form counts in picture widths of 100, not surface widths of 128: 250 px are 2.5
    // repeats. B starts its own pattern at 0 instead of continuing from A.
    AddSplitBarTiled(&first, a, &second, b, {0, 0, 400, 8}, 250);
    ExpectRect(Quad(&first), {0, 0, 250, 8}, "tiled A");
    EXPECT_FLOAT_EQ(UV(&first).x2, 2.5f);
    ExpectRect(UV(&second), {0, 0, 1.5f, 1}, "tiled B from 0");
    AddSplitBarTiled(&first, a, &second, b, {0, 0, 400, 8}, 0);
    EXPECT_EQ(first.mTexture, b);
    EXPECT_FALSE(second.mVisible);
    ExpectRect(Quad(&first), {0, 0, 400, 8}, "B over the whole length");
}

// The outline is inset by one pixel on the left and top only, so at zero width its left side (11)
// lies right of its right side (10). It must still be built and visible.
TEST_F(GuiDrawingTest, FrameBoxOfWidthZeroIsStillOutlined) {
    guiFrameBox box({10, 20, 10, 60});
    ASSERT_TRUE(box.Outline()->mVisible);
    ASSERT_EQ(box.Outline()->mVtxCnt, 4);
    ASSERT_EQ(box.Outline()->mIdxCnt, 8);
    EXPECT_EQ(box.Outline()->Vertices[0].x, 11) << "x1 + 1 lies right of x2";
    EXPECT_EQ(box.Outline()->Vertices[1].x, 10);
    EXPECT_EQ(box.Outline()->Vertices[0].y, 21);
    EXPECT_EQ(box.Outline()->Vertices[2].y, 60);
    EXPECT_EQ(box.Outline()->Vertices[0].color, 0xFF5C84AEu);
    EXPECT_EQ(box.Fill()->Vertices[0].color, 0xBF000000u);
    EXPECT_EQ(box.Fill()->mBlend, 66u);
    EXPECT_EQ(box.Outline()->mBlend, 66u);
    // Four index pairs, one per side; the last pair returns to vertex 0 and closes the box.
    const std::vector<uint16_t> closed(box.Outline()->Indices, box.Outline()->Indices + 8);
    EXPECT_EQ(closed, (std::vector<uint16_t>{0, 1, 1, 2, 2, 3, 3, 0}));
}

// A band of 40 centred in 200 px puts the inner columns at 80 and 120. Four columns in two rows
// make 8 vertices, with vertex i + 4 below vertex i, and three quads of 6 indices make 18.
TEST_F(GuiDrawingTest, ShadePanelBandAndGradient) {
    guiShadePanel p;
    p.SetBand({0, 0, 200, 30}, 40);
    ASSERT_EQ(p.Fill()->mVtxCnt, 8);
    ASSERT_EQ(p.Fill()->mIdxCnt, 18);
    const float xs[4] = {0, 80, 120, 200};
    const uint32_t cs[4] = {0x805C84AEu, 0x80000000u, 0x80000000u, 0x805C84AEu};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.Fill()->Vertices[i].x, xs[i]);
        EXPECT_EQ(p.Fill()->Vertices[i].color, cs[i]);
        EXPECT_EQ(p.Fill()->Vertices[i + 4].y, 30);
        EXPECT_EQ(p.Fill()->Vertices[i + 4].color, cs[i]);
    }
    EXPECT_EQ(p.OutlineColor(), 0u);
    p.SetGradient({0, 0, 10, 10}, 0xFF0000FFu, 0xFF00FF00u, 0xFFFFFFFFu);
    EXPECT_EQ(p.Fill()->mPrimitive, GuiTriangleFan);
    EXPECT_EQ(p.Fill()->Vertices[1].color, 0xFF0000FFu);
    EXPECT_EQ(p.Fill()->Vertices[2].color, 0xFF00FF00u);
    EXPECT_TRUE(p.Outline()->mVisible);
    // An outline colour of 0 hides the outline, even though the call before had shown it.
    p.SetGradient({0, 0, 10, 10}, 0xFF0000FFu, 0xFF00FF00u, 0);
    EXPECT_FALSE(p.Outline()->mVisible);
}

class GuiSweepGridTest : public GuiDrawingTest {
protected:
    // Lines stand at x = 5, 15 .. 95 and y = 5, 15 .. 45. A full alternate cycle lasts 1 + 0.5 + 1
    // + 0.5 = 3 s, one of a single direction 1.5 s; the times in the tests below rest on these
    // numbers.
    guiSweepGridDesc Desc(int32_t mode) {
        guiSweepGridDesc d;
        d.Rect = {0, 0, 100, 50};
        d.FirstX = 5;
        d.FirstY = 5;
        d.StepX = 10;
        d.StepY = 10;
        d.BaseColor = 0xFF102030u;
        d.HighlightColor = 0xFFFFFFFFu;
        d.Mode = mode;
        d.HalfWidthX = 20;
        d.HalfWidthY = 10;
        d.SweepTime = 1;
        d.HoldTime = 0.5f;
        return d;
    }
};

// Phases 0 and 2 are the sweeps across and down, 1 and 3 the holds after them. At 2.1 s alternate
// mode is 0.6 s into phase 2, while across mode has begun its second cycle and is back in phase 0.
// Mode 7 is expected to run like GuiSweepDown.
TEST_F(GuiSweepGridTest, PhaseOrderPerMode) {
    struct Case {
        int32_t mode;
        std::vector<int32_t> phases;  // after each step of 0.7 s
    };
    // Sweeps of 1 s, holds of 0.5 s: times 0.7, 1.4, 2.1, 2.8, 3.5, 4.2.
    const Case cases[] = {
        {GuiSweepAlternate, {0, 1, 2, 3, 0, 1}},
        {GuiSweepAcross, {0, 1, 0, 1, 0, 1}},
        {GuiSweepDown, {2, 3, 2, 3, 2, 3}},
        {7, {2, 3, 2, 3, 2, 3}},
    };
    for (const Case& c : cases) {
        guiSweepGrid g;
        g.Setup(Desc(c.mode));
        std::vector<int32_t> seen;
        for (int k = 0; k < 6; ++k) {
            g.Tick(0.7f);
            seen.push_back(g.Phase());
        }
        EXPECT_EQ(seen, c.phases) << "mode " << c.mode;
    }
    // The order itself: alternate mode sweeps across, holds, sweeps down, holds.
    guiSweepGrid g;
    g.Setup(Desc(GuiSweepAlternate));
    // Only changes are recorded, beginning with the phase right after Setup. The 40 steps add up
    // to 4 s: one whole cycle and a second sweep across, up to the hold that follows it.
    std::vector<int32_t> order{g.Phase()};
    for (int i = 0; i < 40; ++i) {
        g.Tick(0.1f);
        if (g.Phase() != order.back()) order.push_back(g.Phase());
    }
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 0, 1}));
}

// Time left over when a phase ends has to pass into the next one, through as many phases as the
// step covers; dropping it would make the animation depend on the frame rate.
TEST_F(GuiSweepGridTest, ALongStepCarriesSeveralPhaseChanges) {
    guiSweepGrid g;
    g.Setup(Desc(GuiSweepAlternate));
    g.Tick(2.7f);  // 1 across + 0.5 hold + 1 down, 0.2 into the second hold
    EXPECT_EQ(g.Phase(), 3);
    EXPECT_NEAR(g.PhaseTime(), 0.2f, 1e-5f);
    g.Tick(30.1f);  // ten whole cycles of 3 s and 0.1 more: 0.3 into the hold
    EXPECT_EQ(g.Phase(), 3);
    EXPECT_NEAR(g.PhaseTime(), 0.3f, 1e-3f);
}

TEST_F(GuiSweepGridTest, HoldShowsTheBaseColourAndTheBandSplitsLines) {
    guiSweepGrid g;
    g.Setup(Desc(GuiSweepAlternate));
    guiVertexBuffer* b = g.Tick(1.2f);  // holding
    ASSERT_EQ(g.Phase(), 1);
    ASSERT_GT(b->mVtxCnt, 0);
    for (int i = 0; i < b->mVtxCnt; ++i) EXPECT_EQ(b->Vertices[i].color, 0xFF102030u) << i;
    EXPECT_EQ(b->mBlend, 66u);
    EXPECT_EQ(b->mPrimitive, GuiLineList);
    // Sweeping across at half time: centre at -20 + 140 x 0.5 = 50.
    g.Setup(Desc(GuiSweepAcross));
    // Setup starts the grid afresh: the 0.2 s already spent in the hold are gone, or the band
    // would not be at its halfway point here.
    b = g.Tick(0.5f);
    EXPECT_FLOAT_EQ(g.BandCentre(), 50);
    // The highlight fades with the distance from the centre: full at 50, half at 40, which is 10
    // of the 20 px half-width away, and gone at 30.
    EXPECT_EQ(g.ColorAt(50), 0xFFFFFFFFu);
    EXPECT_EQ(g.ColorAt(30), 0xFF102030u);
    EXPECT_EQ(g.ColorAt(40), LerpColor(0xFF102030u, 0xFFFFFFFFu, 0.5f));
    // Horizontal lines (y = 5 .. 45) are split at 30, 50 and 70: 5 points.
    int splitAt50 = 0, verticalAt55 = 0;
    for (int i = 0; i < b->mVtxCnt; ++i) {
        const guiVertex& v = b->Vertices[i];
        if (v.x == 50 && v.y == 5) {
            ++splitAt50;
            EXPECT_EQ(v.color, 0xFFFFFFFFu);
        }
        if (v.x == 55 && v.y == 0) {
            ++verticalAt55;
            EXPECT_EQ(v.color, g.ColorAt(55)) << "a vertical line takes the colour at its x";
        }
    }
    // These counts also prove that the colour checks inside the loop ran at all. The split point
    // is expected once, so the segments on both sides of it share one vertex.
    EXPECT_EQ(splitAt50, 1);
    EXPECT_EQ(verticalAt55, 1);
}

}  // namespace
