// Polygons: miters, ear clipping, the vertex rings, what POLY blocks make,
// and what they put on screen.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gui/kinds/dpolygon.h"
#include "gui/kinds/guipoly.h"
#include "kindsworld.h"

using quarn::test::GuiWorld;

namespace {

// Checks polygons from their corner lists to the screen. The first tests put corners straight into
// a polygon without a device, then set a transform and build vertices, in that order, to inspect
// miters, triangles, rings and blend modes. The later ones parse POLY blocks, let the window's
// tick build the vertices, and finally compare rendered frames with the expected shape. The two
// colours here are neutral: one adds nothing and the other multiplies by one.
const Colour kAdd{0, 0, 0, 0}, kMul{1, 1, 1, 1};

// Apart from the offset the transform changes nothing, so vertex positions can be worked out by
// hand from the corners.
void Build(DPolygon& p, float ox = 0, float oy = 0) {
    p.SetTransform(1, 1, 0, ox, oy, 0, 0, kAdd, kMul);
    p.BuildVertices(true);
}

// Alpha is the top byte of the packed colour: 0xFF00FF00 gives 255 and 0x0000FF00 gives 0.
uint32_t Alpha(const DScreenVertex& v) { return v.colour >> 24; }

}  // namespace

TEST(DPolygon, SquareMitersPointOutwardWithLengthRootTwoEitherWinding) {
    const float cw[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (bool reverse : {false, true}) {
        DPolygon p(nullptr);
        p.Init();
        for (int i = 0; i < 4; ++i) {
            const float* q = cw[reverse ? 3 - i : i];
            p.AddPoint(q[0], q[1]);
        }
        // The miters are read without a Build, so adding points alone must leave them up to date.
        // At a right angle the two unit normals add up to (-1, -1) or a like diagonal, of length
        // root two, which moves both edges out by one unit.
        for (const DPolygonPoint& q : p.points) {
            EXPECT_NEAR(std::hypot(q.mx, q.my), std::sqrt(2.0f), 1e-4f) << reverse;
            // Away from the centre (5, 5), along the diagonal.
            EXPECT_NEAR(q.mx, q.x < 5 ? -1.0f : 1.0f, 1e-4f) << reverse;
            EXPECT_NEAR(q.my, q.y < 5 ? -1.0f : 1.0f, 1e-4f) << reverse;
        }
    }
}

TEST(DPolygon, AReversingCornerHasACappedMiter) {
    // The second corner turns straight back: its adjacent edges' normals
    // are opposite, which would put its miter at infinity.
    DPolygon p(nullptr);
    p.Init();
    for (auto [x, y] : {std::pair{0.0f, 0.0f}, {20.0f, 0.0f}, {0.0f, 0.0001f}, {0.0f, 10.0f}}) p.AddPoint(x, y);
    Build(p);
    // The small allowance covers float rounding of a miter that sits exactly at the limit.
    for (const DPolygonPoint& q : p.points) EXPECT_LE(std::hypot(q.mx, q.my), DPolygon::kMiterLimit + 1e-3f);
    for (const DScreenVertex& v : p.vertices) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
        // The corners lie within 20 units of the origin, so a coordinate of 100 or more would mean
        // a miter that ran away.
        EXPECT_LT(std::fabs(v.x), 100.0f);
        EXPECT_LT(std::fabs(v.y), 100.0f);
    }
}

TEST(DPolygon, MakeRegularGivesExactlyNCornersOnTheCircle) {
    for (int n = 3; n <= 12; ++n) {
        DPolygon p(nullptr);
        p.Init();
        p.MakeRegular(10, -360.0f / (4.0f * float(n)), n);
        ASSERT_EQ(int(p.points.size()), n);
        // The size argument is not the radius: 10 puts the corners 10 * 1.4142 = 14.14 from the
        // centre, which for a square is a half side of 10.
        for (const DPolygonPoint& q : p.points) EXPECT_NEAR(std::hypot(q.x, q.y), 10 * std::sqrt(2.0f), 1e-3f) << n;
        const DPolygonPoint &first = p.points.front(), &last = p.points.back();
        // Catches a closing point that repeats the first. Even with twelve corners, neighbours are
        // about 7.3 apart, far above the limit of 1.
        EXPECT_GT(std::hypot(first.x - last.x, first.y - last.y), 1.0f) << n;
        Build(p);
        // Cutting n corners into triangles gives n - 2 of them, so a hexagon has 4 triangles and
        // 12 indices.
        EXPECT_EQ(p.fillIndexCount, 3 * n - 6) << n;
    }
}

TEST(DPolygon, EarClippingCases) {
    // Triangles are written as previous corner, clipped corner, next corner. In the straight-run
    // case 3, 0, 1 cuts off corner 0, and 1, 2, 3 is what remains. When ok is false the triangles
    // found before the search got stuck are still expected in the output: 3 indices instead of the
    // 9 that five corners would need.
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> pts;
        bool ok;
        std::vector<uint16_t> indices;  // empty: only the count is checked
    } cases[] = {
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}, true, {0, 1, 2}},
        {"straight run counts as an ear", {{0, 0}, {5, 0}, {10, 0}, {10, 10}}, true, {3, 0, 1, 1, 2, 3}},
        // The reflex corner (index 3) is never clipped first.
        {"concave L", {{0, 0}, {10, 0}, {10, 20}, {30, 20}, {30, 30}, {0, 30}}, true, {}},
        {"a point on the edge does not block", {{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}}, true, {}},
        // Self-intersecting: one ear, then none.
        {"no ear left", {{4, 6}, {6, 6}, {0, 2}, {0, 3}, {6, 3}}, false, {3, 4, 0}},
    };
    for (const Case& c : cases) {
        DPolygon p(nullptr);
        p.Init();
        for (auto [x, y] : c.pts) p.AddPoint(x, y);
        std::vector<uint16_t> out;
        EXPECT_EQ(p.Triangulate(out), c.ok) << c.what;
        if (!c.indices.empty()) EXPECT_EQ(out, c.indices) << c.what;
        else EXPECT_EQ(out.size(), 3 * (c.pts.size() - 2)) << c.what;
        if (std::string(c.what) == "concave L") EXPECT_NE(out[1], 3) << "the reflex corner went first";
        // What is drawn is what was written, nothing reserved and unwritten.
        Build(p);
        EXPECT_EQ(p.fillIndexCount, int(out.size())) << c.what;
        // Besides the fill there are three bands around the outline, each with one quad of 6
        // indices per corner. The triangle case gives 3 + 3 * 6 * 3 = 57.
        EXPECT_EQ(p.indexCount, int(out.size()) + 3 * 6 * int(c.pts.size())) << c.what;
        for (uint16_t i : p.indices) EXPECT_LT(i, p.vertexCount) << c.what;
    }
}

TEST(DPolygon, RingsAndColours) {
    // A 10 x 10 square at (20, 20), GUI scale 1 and no offset (null device).
    auto square = [](DPolygon& p) {
        p.Init();
        for (auto [x, y] : {std::pair{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 10.0f}, {0.0f, 10.0f}}) p.AddPoint(x, y);
    };
    {
        SCOPED_TRACE("edge off: the fill fades out over one pixel");
        DPolygon p(nullptr);
        square(p);
        p.edge = 0;
        p.fillColor = Colour{0, 1, 0, 1};
        Build(p, 20, 20);
        // Two rings of four: vertices 0 to 3 are the fill's corners and 4 to 7 the faded ring, so
        // i and 4 + i belong to the same corner.
        ASSERT_EQ(p.vertexCount, 8);
        for (int i = 0; i < 4; ++i) {
            const DScreenVertex &in = p.vertices[size_t(i)], &out = p.vertices[size_t(4 + i)];
            EXPECT_EQ(in.colour, 0xFF00FF00u);
            // Red, green and blue stay as they are and only alpha drops to zero, so the rim fades
            // without shifting towards another colour.
            EXPECT_EQ(out.colour, 0x0000FF00u);
            EXPECT_NEAR(std::fabs(out.x - in.x), 1.0f, 1e-4f);
            EXPECT_NEAR(std::fabs(out.y - in.y), 1.0f, 1e-4f);
        }
        // The fill ring is not moved by the fringe: corner 0 stays at 0 + 20 and corner 2 at 10 +
        // 20.
        EXPECT_EQ(p.vertices[0].x, 20.0f);
        EXPECT_EQ(p.vertices[2].y, 30.0f);
    }
    {
        SCOPED_TRACE("edge on: the band lies across the outline");
        DPolygon p(nullptr);
        square(p);
        p.edgeWidth = 2;
        Build(p, 20, 20);
        // Four rings of four vertices, so corner 0 is found at 0, 4, 8 and 12, from the inside
        // out.
        ASSERT_EQ(p.vertexCount, 16);
        // Corner 0 at (20, 20), miter (-1, -1): inner edge one unit inside,
        // outer side one unit outside plus the fringe pixel.
        EXPECT_FLOAT_EQ(p.vertices[0].x, 21);
        EXPECT_FLOAT_EQ(p.vertices[4].x, 20);
        EXPECT_FLOAT_EQ(p.vertices[8].x, 18);
        EXPECT_FLOAT_EQ(p.vertices[12].x, 17);
        EXPECT_EQ(Alpha(p.vertices[4]), 255u);
        EXPECT_EQ(Alpha(p.vertices[12]), 0u);
    }
}

TEST(DPolygon, BlendModes) {
    // A forced value of 0 leaves the choice to the colours and the style. The fill then gets mode
    // 0 when opaque and 1 when half transparent or a gradient. The fringe has a blending mode in
    // every row, even between opaque colours, because its alpha runs down to zero.
    struct Case {
        Colour fill, edge;
        int style, forced;
        uint8_t fillBlend, edgeBlend, fringeBlend;
    } cases[] = {
        {{0, 0, 1, 1}, {1, 1, 1, 1}, 0, 0, 0, 0, 1},  // opaque: no blending
        {{0, 0, 1, 0.5f}, {1, 1, 1, 0.5f}, 0, 0, 1, 1, 1},
        {{0, 0, 1, 1}, {1, 1, 1, 1}, 0, 3, 3, 0, 3},  // an opaque band ignores the forced mode
        {{0, 0, 1, 1}, {1, 1, 1, 1}, 2, 0, 1, 0, 1},  // gradients always blend
    };
    for (const Case& c : cases) {
        DPolygon p(nullptr);
        p.Init();
        p.MakeRegular(5, 0, 4);
        p.fillColor = c.fill, p.edgeColor = c.edge, p.fillStyle = c.style, p.forcedBlend = c.forced;
        Build(p);
        EXPECT_EQ(p.fillBlend, c.fillBlend);
        EXPECT_EQ(p.edgeBlend, c.edgeBlend);
        EXPECT_EQ(p.fringeBlend, c.fringeBlend);
    }
}

TEST(GUIPolyBlock, PointsNAngleAndTheGuiOffset) {
    GuiWorld w;
    ASSERT_TRUE(w.Start(false));
    w.SetMapping(2, 2, 7, 5);
    std::unique_ptr<GUIWindow> win(quarn::test::OpenWindow(
        w, "0 0 100 100\n"
           "POLY \"hex\" 10 10 20 20\n Point 0 0\n Point 5 0\n Point 5 5\n NAngle 6 20\nEND\n"
           "POLY \"tri\" 10 10 20 20\n NoEdge\n Point 0 0\n Point 4 0\n Point 0 4\nEND\n"
           "POLY \"none\" 50 50 20 10\nEND\n"));
    auto* hex = static_cast<GUIPoly*>(win->FindComponent("hex"));
    auto* tri = static_cast<GUIPoly*>(win->FindComponent("tri"));
    auto* none = static_cast<GUIPoly*>(win->FindComponent("none"));
    ASSERT_TRUE(hex && tri && none);
    EXPECT_EQ(hex->KindId, KIND_POLY);
    EXPECT_EQ(hex->polygon->points.size(), 6u);  // the regular polygon replaces the points
    w.Begin();
    // The tick is what fills the vertex lists read below; the window is not rendered here.
    win->Tick(0);
    w.End();
    // Corner (0, 0) of the triangle at GUI (10, 10) lands at 10 * 2 + 7, 10 * 2 + 5.
    ASSERT_EQ(tri->polygon->vertexCount, 6);
    EXPECT_FLOAT_EQ(tri->polygon->vertices[0].x, 27);
    EXPECT_FLOAT_EQ(tri->polygon->vertices[0].y, 25);
    // The second corner, 4 units to the right, lands at (10 + 4) * 2 + 7 = 35.
    EXPECT_FLOAT_EQ(tri->polygon->vertices[1].x, 35);
    // Nothing to draw, yet the centred rectangle hit-tests; messages pass.
    EXPECT_EQ(none->polygon->vertexCount, 0);
    // The block's position is the centre: 20 by 10 around (50, 50) covers x 40 to 60 and y 45 to
    // 55. The far side is excluded, so 59 hits and 60 does not.
    EXPECT_TRUE(none->HitTest(50, 50));
    EXPECT_TRUE(none->HitTest(59, 54));
    EXPECT_FALSE(none->HitTest(60, 50));
    EXPECT_FALSE(none->HandleMessage(50, 50, GUIMSG_LDOWN, 0));
    // A clone is a polygon of its own with the same corners.
    std::unique_ptr<GUIComponent> copy(hex->Clone());
    EXPECT_EQ(static_cast<GUIPoly*>(copy.get())->polygon->points.size(), 6u);
}

TEST(GUIPolyDeathTest, ThirtyThreePointsAreNotAnIdentifier) {
    std::string text = "0 0 10 10\nPOLY \"p\" 0 0 1 1\n";
    for (int i = 0; i < 33; ++i) text += " Point " + std::to_string(i) + " 1\n";
    text += "END\n";
    EXPECT_EXIT(
        {
            GuiWorld w;
            if (!w.Start(false)) std::_Exit(0);
            delete w.Window(text);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "Line: 35.*Not an identifier");
}

namespace {

// win is declared after world and so is destroyed first, while the world it was opened in still
// exists.
struct PolyPixels : ::testing::Test {
    void SetUp() override {
        if (!world.Start(true, 64, 64)) GTEST_SKIP() << world.gui.Error();
    }
    std::vector<uint32_t> Draw(const std::string& text) {
        win.reset(quarn::test::OpenWindow(world, text));
        world.Frame(0);
        return world.gui.Pixels();
    }
    GuiWorld world;
    std::unique_ptr<GUIWindow> win;
};

}  // namespace

TEST_F(PolyPixels, AConcaveLFillsOnlyItsInside) {
    auto p = Draw("0 0 64 64\nPOLY \"l\" 8 8 1 1\n NoEdge\n FillColor #1\n"
                  " Point 0 0\n Point 16 0\n Point 16 32\n Point 48 32\n Point 48 48\n Point 0 48\nEND\n");
    // The expected shape in screen pixels, with the block's position (8, 8) added to its points:
    // an upright leg x 8 to 24 and a foot y 40 to 56.
    auto inL = [](float x, float y) {
        return (x > 8 && x < 24 && y > 8 && y < 56) || (x > 8 && x < 56 && y > 40 && y < 56);
    };
    // Pixels within 1.5 of the outline are left out of the comparison, because the fill fades
    // there and lit or unlit proves nothing.
    auto nearEdge = [&](float x, float y) {
        for (float dx : {-1.5f, 0.0f, 1.5f})
            for (float dy : {-1.5f, 0.0f, 1.5f})
                if (inL(x + dx, y + dy) != inL(x, y)) return true;
        return false;
    };
    int inside = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Sampling at the pixel's centre keeps the test point off the outline, which runs
            // along whole coordinates.
            float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            if (nearEdge(cx, cy)) continue;
            bool lit = (p[size_t(y * 64 + x)] & 0xFFFFFF) != 0;
            EXPECT_EQ(lit, inL(cx, cy)) << x << "," << y;
            inside += inL(cx, cy);
        }
    // Guards against a loop that skipped everything. The L covers 16 * 48 + 32 * 16 = 1280 pixels,
    // so well over 500 remain without the margin.
    EXPECT_GT(inside, 500);
}

TEST_F(PolyPixels, TheOutlineBandIsDrawnAroundTheFill) {
    auto p = Draw("0 0 64 64\nPOLY \"s\" 16 16 1 1\n FillColor 0 0 1 1\n EdgeColor 1 0 0 1\n EdgeWidth 4\n"
                  " Point 0 0\n Point 32 0\n Point 32 32\n Point 0 32\nEND\n");
    auto px = [&](int x, int y) { return p[size_t(y * 64 + x)] & 0xFFFFFF; };
    EXPECT_EQ(px(32, 32), 0x0000FFu);  // fill
    EXPECT_EQ(px(16, 32), 0xFF0000u);  // on the outline (x 14 .. 18)
    // The right side of the outline is at 16 + 32 = 48, and the band of width 4 reaches 2 to
    // either side, x 46 to 50.
    EXPECT_EQ(px(48, 32), 0xFF0000u);
    EXPECT_EQ(px(8, 32), 0u);          // outside
}
