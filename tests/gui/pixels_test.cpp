// What the legacy GUI puts on screen: windows drawn offscreen through the
// graphics device and read back pixel by pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "guiworld.h"

using quarn::test::GuiWorld;

namespace {

constexpr int W = 64, H = 64;

struct Pixels : ::testing::Test {
    void SetUp() override {
        if (!world.Start(true, W, H)) GTEST_SKIP() << world.gui.Error();
    }
    // Loads, opens and draws a window; returns the picture.
    std::vector<uint32_t> Draw(const std::string& text) {
        win.reset(world.Window(text));
        for (GUIComponent* c = win->first; c; c = c->nextInWindow) c->Open();
        win->Open();
        world.Frame(0);
        return world.gui.Pixels();
    }
    static bool Lit(const std::vector<uint32_t>& p, int x, int y) { return (p[size_t(y * W + x)] & 0xFFFFFF) != 0; }
    GuiWorld world;
    std::unique_ptr<GUIWindow> win;
};

// Signed distance of a point to a convex outline given clockwise on screen
// (positive inside).
float Inside(const float* xs, const float* ys, int n, float px, float py) {
    float d = 1e9f;
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        float ex = xs[j] - xs[i], ey = ys[j] - ys[i], len = std::sqrt(ex * ex + ey * ey);
        d = std::min(d, ((px - xs[i]) * ey - (py - ys[i]) * ex) / len * -1);
    }
    return d;
}

}  // namespace

TEST_F(Pixels, FrameLightsItsOutlineAndNothingInside) {
    auto p = Draw("0 0 64 64\nRECT \"f\" 10 10 11 11\n Color #1\nEND\n");
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool onOutline = x >= 10 && x <= 20 && y >= 10 && y <= 20 && (x == 10 || x == 20 || y == 10 || y == 20);
            // The rasteriser leaves out the last pixel of each segment; the
            // bottom-left corner ends one segment and starts the next, which
            // leaves it out on our headless rasteriser (drawn by others).
            if (x == 10 && y == 20) continue;
            EXPECT_EQ(Lit(p, x, y), onOutline) << x << "," << y;
        }
}

TEST_F(Pixels, TheSameWindowAtAnotherScaleAndOffset) {
    world.SetMapping(2, 2, 5, 3);
    auto p = Draw("0 0 64 64\nRECT \"f\" 10 10 11 11\n Color #1\nEND\n");
    // (10, 10)-(20, 20) lands on (25, 23)-(45, 43).
    for (auto [x, y] : {std::pair{25, 23}, {45, 23}, {45, 43}, {26, 43}, {35, 23}, {25, 33}}) EXPECT_TRUE(Lit(p, x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{35, 33}, {24, 23}, {46, 43}, {10, 10}, {20, 20}}) EXPECT_FALSE(Lit(p, x, y)) << x << "," << y;
}

TEST_F(Pixels, CutPanelsFillExactlyTheirOutline) {
    const float x1 = 8, y1 = 8, x2 = 48, y2 = 40, c = 10;
    struct Shape {
        int type;
        std::vector<float> xs, ys;
    } shapes[] = {
        {0, {x1 + c, x2, x2, x1, x1}, {y1, y1, y2, y2, y1 + c}},
        {1, {x1, x2 - c, x2, x2, x1}, {y1, y1, y1 + c, y2, y2}},
        {3, {x1 + c, x2 - c, x2, x2, x1, x1}, {y1, y1, y1 + c, y2, y2, y1 + c}},
        {4, {x1, x2, x2, x2 - c, x1}, {y1, y1, y2 - c, y2, y2}},
        {5, {x1, x2, x2, x1 + c, x1}, {y1, y1, y2, y2, y2 - c}},
        {6, {x1, x2, x2, x2 - c, x1 + c, x1}, {y1, y1, y2 - c, y2, y2, y2 - c}},
        {10, {x1, x2, x2, x1}, {y1, y1, y2, y2}},
    };
    for (const Shape& s : shapes) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "0 0 64 64\nRECT \"p\" %g %g %d %d\n Style 4\n BgrStyle 4\n BgrColor #1\n CutSize %g\n"
                      " CutPos %d\nEND\n",
                      x1, y1, int(x2 - x1 + 1), int(y2 - y1 + 1), c, s.type);
        auto p = Draw(text);
        int n = int(s.xs.size());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                float d = Inside(s.xs.data(), s.ys.data(), n, float(x) + 0.5f, float(y) + 0.5f);
                if (std::fabs(d) < 0.75f) continue;  // on an edge: either way
                EXPECT_EQ(Lit(p, x, y), d > 0) << "type " << s.type << " at " << x << "," << y;
            }
    }
}

TEST_F(Pixels, GridLinesLandWhereTheyShould) {
    auto p = Draw("0 0 64 64\nGRID \"g\" 10 10 40 20\n Dimensions 4 2\n Color #1\nEND\n");
    // The grid is drawn one cell up and left of its rectangle (the scroll
    // shift, kept as data was made for it) and cut to the rectangle: lines
    // at x = 10 .. 40 and y = 10, 20; none at the far edges.
    for (int x : {10, 20, 30, 40}) EXPECT_TRUE(Lit(p, x, 15)) << x;
    for (int y : {10, 20}) EXPECT_TRUE(Lit(p, 15, y)) << y;
    for (auto [x, y] : {std::pair{15, 15}, {50, 15}, {15, 30}, {55, 15}, {5, 15}}) EXPECT_FALSE(Lit(p, x, y)) << x << "," << y;
}

TEST_F(Pixels, StrokedLinesAreDrawnAlongTheirPoints) {
    auto p = Draw("0 0 64 64\nLINE \"l\" 0 0 64 64\n Style 1\n Point 10 30\n Point 50 30\n Point 50 50\n Color #1\nEND\n");
    for (auto [x, y] : {std::pair{20, 30}, {40, 30}, {50, 40}}) EXPECT_TRUE(Lit(p, x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{30, 40}, {5, 30}, {40, 45}, {50, 58}}) EXPECT_FALSE(Lit(p, x, y)) << x << "," << y;
}

TEST_F(Pixels, TabPanelsAddTwoEarsAboveTheirTopCorners) {
    // A tab: a body with both lower corners cut, and above each top corner
    // a small triangle whose side is the cut.
    const float x1 = 8, y1 = 18, x2 = 48, y2 = 50, c = 10;
    auto p = Draw("0 0 64 64\nRECT \"p\" 8 18 41 33\n Style 4\n BgrStyle 4\n BgrColor #1\n CutSize 10\n CutPos 20\nEND\n");
    const float bodyX[] = {x1, x2, x2, x2 - c, x1 + c, x1}, bodyY[] = {y1, y1, y2 - c, y2, y2, y2 - c};
    const float leftX[] = {x1, x1 + c, x1}, leftY[] = {y1 - c, y1, y1};
    const float rightX[] = {x2, x2, x2 - c}, rightY[] = {y1 - c, y1, y1};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float d = std::max({Inside(bodyX, bodyY, 6, px, py), Inside(leftX, leftY, 3, px, py),
                                      Inside(rightX, rightY, 3, px, py)});
            if (std::fabs(d) < 0.75f) continue;  // on an edge: either way
            EXPECT_EQ(Lit(p, x, y), d > 0) << x << "," << y;
        }
}
