// The battle view's screen markers drawn on a headless GL device and read
// back: corner brackets (eight legs, closed on small rectangles), side
// ticks, the corner mark, colours above 1; and the jump shrink's matrix.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "basic/render/dspace.h"
#include "gl/readback.h"
#include "gl/spacehost.h"
#include "tactics/ship/tmarkers.h"

namespace {

class Markers : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 64;
    void SetUp() override {
        DSpaceHost host;
        if (!quarn::test::MakeSpaceHost(true, kW, kH, ctx_, host)) GTEST_SKIP() << "no GL context";
        ds_ = std::make_unique<DSpace>();
        ASSERT_TRUE(ds_->Init(host, 0, kW, kH, DM_WINDOW, false));
        ds_->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        ds_->SetBlendMode(0);
        ds_->Device->SetRenderState(GFXRS_ZENABLE, 0);
    }
    void TearDown() override {
        ds_.reset();
        ctx_.reset();
    }
    void Read() {
        GfxSurface* rb = nullptr;
        ASSERT_GE(ds_->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &rb), 0);
        px_ = quarn::test::ReadBackBuffer(*ds_, rb, kW, kH);
        rb->Release();
    }
    uint32_t At(int x, int y) const { return px_[size_t(y * kW + x)]; }
    bool Lit(int x, int y) const { return (At(x, y) & 0xFFFFFFu) != 0; }
    // A line of the device lies on its row or column or next to it.
    bool LitNearRow(int x, int y) const { return Lit(x, y) || Lit(x, y - 1) || Lit(x, y + 1); }
    bool LitNearColumn(int x, int y) const { return Lit(x, y) || Lit(x - 1, y) || Lit(x + 1, y); }
    uint32_t Lines() const { return ds_->Stats.Counters[DSTAT_LINES]; }
    uint32_t Triangles() const { return ds_->Stats.Counters[DSTAT_TRIANGLES]; }

    std::unique_ptr<quarn::test::GlContext> ctx_;
    std::unique_ptr<DSpace> ds_;
    std::vector<uint32_t> px_;
};

const float kWhite[4] = {1, 1, 1, 1};

TEST_F(Markers, BracketsDrawEightLegsAndLeaveTheSidesBetweenThemOpen) {
    const uint32_t lines = Lines();
    DrawScreenBrackets(ds_.get(), kWhite, 10, 10, 50, 40, 8);
    Read();
    EXPECT_EQ(Lines() - lines, 8u);
    // Each corner: a horizontal and a vertical leg, 4 units from the corner.
    const struct {
        int x, y;
        bool row;
    } legs[] = {{14, 10, true}, {10, 14, false}, {46, 10, true}, {50, 14, false},
                {14, 40, true}, {10, 36, false}, {46, 40, true}, {50, 36, false}};
    for (const auto& l : legs)
        EXPECT_TRUE(l.row ? LitNearRow(l.x, l.y) : LitNearColumn(l.x, l.y)) << l.x << "," << l.y;
    // The middles of the sides and the inside stay dark.
    for (auto [x, y] : {std::pair{30, 10}, {30, 40}, {10, 25}, {50, 25}, {30, 25}})
        EXPECT_FALSE(Lit(x, y) || Lit(x, y - 1) || Lit(x, y + 1) || Lit(x - 1, y) || Lit(x + 1, y)) << x << "," << y;
}

TEST_F(Markers, ASmallRectangleGetsClosedCorners) {
    // Legs of 8 on a 6 x 4 rectangle are cut to 3 and 2: the legs meet in
    // the middles of the sides (whose last pixel a line leaves out).
    DrawScreenBrackets(ds_.get(), kWhite, 20, 20, 26, 24, 8);
    Read();
    for (int x : {21, 22, 24, 25}) {
        EXPECT_TRUE(LitNearRow(x, 20)) << x;
        EXPECT_TRUE(LitNearRow(x, 24)) << x;
    }
    for (int y : {21, 23}) {
        EXPECT_TRUE(LitNearColumn(20, y)) << y;
        EXPECT_TRUE(LitNearColumn(26, y)) << y;
    }
    // Nothing reaches past the rectangle.
    EXPECT_FALSE(Lit(30, 20) || Lit(20, 30) || Lit(16, 22));
}

TEST_F(Markers, TicksPointInwardsFromTheMiddlesAndTheCornerMarkIsOneTriangle) {
    const uint32_t lines = Lines(), tris = Triangles();
    DrawScreenTicks(ds_.get(), kWhite, 10, 10, 50, 50, 6);
    DrawScreenCornerMark(ds_.get(), kWhite, 40, 20, 8);
    Read();
    EXPECT_EQ(Lines() - lines, 4u);
    EXPECT_EQ(Triangles() - tris, 1u);
    EXPECT_TRUE(LitNearRow(13, 30));     // left tick
    EXPECT_TRUE(LitNearRow(47, 30));     // right tick
    EXPECT_TRUE(LitNearColumn(30, 13));  // top tick
    EXPECT_TRUE(LitNearColumn(30, 47));  // bottom tick
    EXPECT_FALSE(Lit(20, 30) || Lit(30, 20) || Lit(30, 30));
    // The mark: right angle at (40, 20), legs to the left and upwards.
    EXPECT_TRUE(Lit(38, 18));
    EXPECT_FALSE(Lit(42, 18));  // right of the corner
    EXPECT_FALSE(Lit(38, 22));  // below the corner
}

TEST_F(Markers, ColourComponentsAboveOneSaturate) {
    const float colours[][4] = {{2.0f, 0.5f, -1.0f, 5.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    const uint32_t expect[] = {0xFF8000u, 0xFFFFFFu};
    for (int i = 0; i < 2; ++i) {
        ds_->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        DrawScreenCornerMark(ds_.get(), colours[i], 40, 40, 20);
        Read();
        const uint32_t p = At(34, 34) & 0xFFFFFFu;
        EXPECT_EQ(p >> 16, expect[i] >> 16) << i;
        EXPECT_NEAR(int((p >> 8) & 0xFF), int((expect[i] >> 8) & 0xFF), 1) << i;
        EXPECT_EQ(p & 0xFF, expect[i] & 0xFF) << i;
    }
}

TEST(ScaleAboutPoint, ShrinksTowardsThePointAndNeverCollapses) {
    const struct {
        float f;
        float scale;  // what a unit offset from the point becomes
    } cases[] = {{0, 1}, {0.5f, 0.5f}, {0.99f, 0.01f}, {1.0f, 0.01f}, {3.0f, 0.01f}};
    for (const auto& c : cases) {
        Matrix4 m = TranslationMatrix(0, 5, 0);
        ScaleAboutPoint(&m, c.f, 10, 0, 0);
        // A point 100 units from the jump point (after the ship's own matrix).
        const Vector3 p = TransformCoord(MakeVector(110, -5, 0), m);
        EXPECT_NEAR(p.x, 10 + 100 * c.scale, 1e-3f) << c.f;
        EXPECT_NEAR(p.y, 0, 1e-4f) << c.f;
    }
}

}  // namespace
