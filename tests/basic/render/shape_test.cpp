#include <cmath>
#include <functional>

#include "basic/render/ddynres.h"
#include "basic/render/dshape.h"
#include "shapefixture.h"

namespace {

const float kWhite[4] = {1, 1, 1, 1};

class ShapeTest : public Space2D {
protected:
    void SetUp() override { ASSERT_TRUE(MakeSpace(false)); }
    // The built vertices.
    std::vector<DScreenVertex> Built(DShape& s) {
        void* p = nullptr;
        EXPECT_GE(s.Vertices->Buffer->Buffer->Lock(0, 0, &p, GFXLOCK_READONLY), 0);
        const auto* v = static_cast<const DScreenVertex*>(p);
        std::vector<DScreenVertex> out(v, v + s.VertexCount + s.FillVertexCount);
        s.Vertices->Buffer->Buffer->Unlock();
        return out;
    }
};

}  // namespace

TEST_F(ShapeTest, CountsOfVerticesIndicesAndFillsPerStroke) {
    struct Case {
        const char* what;
        float feather;
        bool fill;
        std::function<void(DShape&)> strokes;
        int vertices, indices, fills;
    } cases[] = {
        {"single move", 2, false, [](DShape& s) { s.MoveTo(10, 10, 0); }, 4, 0, 0},
        {"one line without feather", 0, false, [](DShape& s) { s.MoveTo(0, 0, 0), s.LineTo(10, 0, 0); }, 8,
         18, 0},
        {"one line with feather: two caps", 2, false,
         [](DShape& s) { s.MoveTo(0, 0, 0), s.LineTo(10, 0, 0); }, 8, 6 + 18 + 6, 0},
        {"two segments", 0, false,
         [](DShape& s) { s.MoveTo(0, 0, 0), s.LineTo(10, 0, 0), s.LineTo(10, 10, 0); }, 12, 36, 0},
        {"two strokes with feather", 1, false,
         [](DShape& s) { s.MoveTo(0, 0, 0), s.LineTo(10, 0, 0), s.MoveTo(0, 5, 0), s.LineTo(10, 5, 0); }, 16,
         60, 0},
        {"end with a direction: no end cap", 1, false,
         [](DShape& s) { s.MoveTo(0, 0, 0), s.LineTo(10, 0, 0), s.EndStroke(0, 1); }, 8, 6 + 18, 0},
        {"filled", 0, true, [](DShape& s) { s.MoveTo(0, 0, 0), s.LineTo(10, 0, 0), s.LineTo(10, 10, 0); }, 12,
         36, 6},
        {"line after the end does nothing", 0, false,
         [](DShape& s) { s.MoveTo(0, 0, 0), s.LineTo(10, 0, 0), s.EndStroke(), s.LineTo(20, 0, 0); }, 8, 18,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DShape s(ds_.get());
        s.SetStroke(4, c.feather, kWhite);
        s.SetFill(c.fill, 5, 5, kWhite);
        c.strokes(s);
        s.Build(0, 0, 1, kWhite, kWhite);
        EXPECT_EQ(s.VertexCount, c.vertices);
        EXPECT_EQ(s.IndexCount, c.indices);
        EXPECT_EQ(s.FillVertexCount, c.fills);
        EXPECT_EQ(s.IndicesWritten, c.indices);
        const uint32_t before = ds_->Stats.Counters[DSTAT_TRIANGLES];
        s.Render();
        EXPECT_EQ(ds_->Stats.Counters[DSTAT_TRIANGLES] - before, uint32_t((c.indices + c.fills) / 3));
    }
}

// Joins: collinear segments use the plain perpendicular; a corner the mitre
// that reaches both lines' edges; caps stick out by the feather.
TEST_F(ShapeTest, JoinOffsetsAndCaps) {
    DShape s(ds_.get());
    s.SetStroke(4, 3, kWhite);  // w = 2, f = 5
    s.MoveTo(0, 0, 0);
    s.LineTo(10, 0, 0);
    s.LineTo(20, 0, 0);
    s.LineTo(20, 10, 0);
    s.Build(100, 200, 1, kWhite, kWhite);
    const DShape::Node* n = s.Nodes.data();
    EXPECT_FLOAT_EQ(n[1].inner[0], 0);
    EXPECT_FLOAT_EQ(n[1].inner[1], 2);
    EXPECT_FLOAT_EQ(n[1].outer[1], 5);
    // Turn from +x to +y: mitre (-1, 1) times the half widths.
    EXPECT_FLOAT_EQ(n[2].inner[0], -2);
    EXPECT_FLOAT_EQ(n[2].inner[1], 2);
    EXPECT_FLOAT_EQ(n[2].outer[0], -5);
    EXPECT_FLOAT_EQ(n[2].outer[1], 5);
    // Start cap backwards, end cap forwards.
    EXPECT_FLOAT_EQ(n[0].cap[0], -3);
    EXPECT_FLOAT_EQ(n[0].cap[1], 0);
    EXPECT_FLOAT_EQ(n[3].cap[0], 0);
    EXPECT_FLOAT_EQ(n[3].cap[1], 3);
    EXPECT_TRUE(n[3].strokeEnd);

    std::vector<DScreenVertex> v = Built(s);
    // Node 0 at (100, 200): outer edges with the cap, alpha 0; inner solid.
    EXPECT_FLOAT_EQ(v[0].x, 100 + 0 - 3);
    EXPECT_FLOAT_EQ(v[0].y, 200 + 5);
    EXPECT_EQ(v[0].colour, 0x00FFFFFFu);
    EXPECT_FLOAT_EQ(v[1].y, 202);
    EXPECT_EQ(v[1].colour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(v[2].y, 198);
    EXPECT_FLOAT_EQ(v[3].x, 97);
    EXPECT_FLOAT_EQ(v[3].y, 195);
    EXPECT_EQ(v[3].colour, 0x00FFFFFFu);
    EXPECT_EQ(v[1].rhw, 1.0f);
}

TEST_F(ShapeTest, ColoursAreTintedClampedAndMappedToTheScreen) {
    ds_->ScaleX = 2.0f, ds_->OffsetX = 10.0f, ds_->ScaleY = 0.5f, ds_->OffsetY = -4.0f;
    DShape s(ds_.get());
    const float colour[4] = {0.5f, 1.0f, 0.2f, 0.8f};
    s.SetStroke(2, 0, colour);
    s.MoveTo(0, 0, 0.25f);
    s.LineTo(10, 0, 0.25f);
    const float tint[4] = {3.0f, 0.5f, 1.0f, 1.0f};
    s.Build(1, 2, 3, tint, kWhite);
    std::vector<DScreenVertex> v = Built(s);
    // Node 1 at (10 x 3 + 1, 0 x 3 + 2) = (31, 2), inner offset (0, 1).
    EXPECT_FLOAT_EQ(v[5].x, 31 * 2.0f + 10);
    EXPECT_FLOAT_EQ(v[5].y, 3 * 0.5f - 4);
    EXPECT_FLOAT_EQ(v[5].z, 0.25f);
    // Red 1.5 clamps to 255; green 0.5 -> 128; blue 0.2 -> 51; alpha 0.8 -> 204.
    EXPECT_EQ(v[5].colour, 0xCCFF8033u);
}

// Indices are written when the holder is too small or the strokes' pattern
// changed; the same strokes again write none.
TEST_F(ShapeTest, RebuildWithTheSameStrokesWritesNoIndices) {
    DShape s(ds_.get());
    s.SetStroke(2, 1, kWhite);
    auto strokes = [&](bool loneMoveFirst) {
        s.Clear();
        if (loneMoveFirst) s.MoveTo(50, 50, 0);
        s.MoveTo(0, 0, 0);
        s.LineTo(10, 0, 0);
        s.LineTo(10, 10, 0);
        if (!loneMoveFirst) s.MoveTo(50, 50, 0);
        s.Build(0, 0, 1, kWhite, kWhite);
    };
    strokes(false);
    EXPECT_EQ(s.IndicesWritten, s.IndexCount);
    strokes(false);
    EXPECT_EQ(s.IndicesWritten, 0);
    // Same counts, other vertices: the indices must follow.
    strokes(true);
    EXPECT_EQ(s.IndicesWritten, s.IndexCount);
    void* p = nullptr;
    ASSERT_GE(s.Indices->Buffer->Buffer->Lock(0, 0, &p, GFXLOCK_READONLY), 0);
    const auto* ix = static_cast<const uint16_t*>(p);
    EXPECT_EQ(*std::min_element(ix, ix + s.IndexCount), 4);  // the lone node's vertices 0-3 are not used
    s.Indices->Buffer->Buffer->Unlock();
}

// Arcs run toward increasing angle: from 3 rad to -3 rad through pi, from
// -3 rad to 3 rad the long way through 0; either way without a jump.
TEST_F(ShapeTest, ArcsRunTowardIncreasingAngleWithoutJumps) {
    struct Case {
        float from, to;
        float through;  // an angle the arc passes
    } cases[] = {{3.0f, -3.0f, 3.14159265f}, {-3.0f, 3.0f, 0.0f}, {0.5f, 1.5f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        DShape s(ds_.get());
        s.SetStroke(2, 0, kWhite);
        const float r = 10;
        s.MoveTo(r * std::cos(c.from), r * std::sin(c.from), 0);
        const int segments = 16;
        s.ArcTo(r * std::cos(c.to), r * std::sin(c.to), 0, 0, segments);
        ASSERT_EQ(s.NodeCount, segments + 1);
        float prev = c.from, span = c.to > c.from ? c.to - c.from : c.to - c.from + 6.2831853f;
        float step = span / segments;
        bool passed = false;
        for (int i = 1; i < s.NodeCount; ++i) {
            const DShape::Node& n = s.Nodes[size_t(i)];
            EXPECT_NEAR(std::hypot(n.x, n.y), r, 1e-3);
            float a = std::atan2(n.y, n.x);
            while (a < prev - 1e-4f) a += 6.2831853f;  // unwrap
            EXPECT_NEAR(a - prev, step, 1e-3) << "node " << i;
            float t = c.through;
            while (t < prev) t += 6.2831853f;
            if (t <= a + 1e-4f) passed = true;
            prev = a;
        }
        EXPECT_TRUE(passed);
    }
}

TEST_F(ShapeTest, NodeCountIsBoundedForSixteenBitIndices) {
    DShape s(ds_.get());
    s.SetStroke(1, 0, kWhite);
    s.MoveTo(0, 0, 0);
    for (int i = 1; i < DSHAPE_MAX_NODES + 50; ++i) s.LineTo(float(i % 200), float(i / 200), 0);
    EXPECT_EQ(s.NodeCount, DSHAPE_MAX_NODES);
    EXPECT_EQ(s.VertexCount, 4 * DSHAPE_MAX_NODES);
    s.Build(0, 0, 1, kWhite, kWhite);
    void* p = nullptr;
    ASSERT_GE(s.Indices->Buffer->Buffer->Lock(0, 0, &p, GFXLOCK_READONLY), 0);
    const auto* ix = static_cast<const uint16_t*>(p);
    EXPECT_EQ(*std::max_element(ix, ix + s.IndexCount), 4 * DSHAPE_MAX_NODES - 1);
    s.Indices->Buffer->Buffer->Unlock();
}

class ShapeGl : public Space2D {
protected:
    void SetUp() override {
        if (!MakeSpace(true)) GTEST_SKIP() << "no GL context";
    }
};

// A white feathered line on black: solid across its width, then an alpha
// ramp over the feather on both sides, nothing beyond.
TEST_F(ShapeGl, FeatheredLineHasAnAlphaRampAcrossItsWidth) {
    ds_->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DShape s(ds_.get());
    s.SetStroke(4, 8, kWhite);  // solid 30..34, feather to 22 and 42
    s.MoveTo(-20, 32, 0);
    s.LineTo(84, 32, 0);
    s.Build(0, 0, 1, kWhite, kWhite);
    s.Render();
    std::vector<uint32_t> px = Pixels();
    auto at = [&](int y) { return quarn::test::ChanG(px[size_t(y * kW + 32)]); };
    for (int y = 31; y <= 33; ++y) EXPECT_GE(at(y), 250) << y;
    for (int y : {0, 20, 44, 63}) EXPECT_EQ(at(y), 0) << y;
    // Strictly falling through the feather on either side, with values between.
    int between = 0;
    for (int d = 3; d <= 9; ++d) {
        EXPECT_LT(at(32 + d), at(32 + d - 1)) << "below, " << d;
        EXPECT_LT(at(32 - d), at(32 - d + 1)) << "above, " << d;
        EXPECT_NEAR(at(32 + d), at(32 - d), 40) << d;
        if (at(32 + d) > 10 && at(32 + d) < 245) ++between;
    }
    EXPECT_GE(between, 5);
    // The ramp is even: about one eighth of full per pixel of feather.
    EXPECT_NEAR(at(38), 255 * 4 / 8, 40);
}

TEST_F(ShapeGl, FillPaintsTheFanTowardItsCentre) {
    ds_->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DShape s(ds_.get());
    const float clear[4] = {1, 1, 1, 0};
    const float red[4] = {1, 0, 0, 1};
    s.SetStroke(1, 0, clear);
    s.SetFill(true, 32, 32, red);
    s.MoveTo(10, 10, 0);
    s.LineTo(54, 10, 0);
    s.LineTo(54, 54, 0);
    s.Build(0, 0, 1, kWhite, kWhite);
    s.Render();
    std::vector<uint32_t> px = Pixels();
    EXPECT_EQ(px[size_t(16 * kW + 32)] & 0xFFFFFFu, 0xFF0000u);  // in (centre, n0, n1)
    EXPECT_EQ(px[size_t(32 * kW + 48)] & 0xFFFFFFu, 0xFF0000u);  // in (centre, n1, n2)
    EXPECT_EQ(px[size_t(48 * kW + 16)] & 0xFFFFFFu, 0u);         // outside the fan
}

// With a viewport the shape is drawn only inside it, at its own screen
// position (pre-transformed vertices are not moved by the viewport), and
// the device's viewport is back afterwards.
TEST_F(ShapeGl, ViewportLimitsTheDrawing) {
    ds_->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    DShape s(ds_.get());
    s.SetStroke(6, 0, kWhite);
    s.MoveTo(-10, 20, 0);
    s.LineTo(80, 20, 0);
    s.Build(0, 0, 1, kWhite, kWhite);
    const DShapeViewport vp{16, 16, 32, 32, 0, 1};
    s.Render(&vp);
    EXPECT_EQ(ds_->Device->GetViewport().X, ds_->Viewport.X);
    EXPECT_EQ(ds_->Device->GetViewport().Width, ds_->Viewport.Width);
    std::vector<uint32_t> px = Pixels();
    auto g = [&](int x, int y) { return quarn::test::ChanG(px[size_t(y * kW + x)]); };
    EXPECT_EQ(g(30, 20), 255);
    EXPECT_EQ(g(47, 20), 255);
    EXPECT_EQ(g(10, 20), 0);  // left of the viewport
    EXPECT_EQ(g(50, 20), 0);  // right of it
    EXPECT_EQ(g(30, 36), 0);  // where a viewport-relative line would be
}
