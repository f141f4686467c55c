/*
 * Checks the geometry, the noise and the drawing of DDynSphere. Place sets the outline and Animate
 * advances the noise, and both show up in one vertex buffer: 31 rows of six vertices, a left and a
 * right one for each of three tinted layers, followed by a fan that covers the same outline. Most
 * tests read that buffer back without drawing, while the GL fixture renders and compares pixels.
 * Noise depends on the random generator, which the first fixture seeds.
 */
#include <algorithm>
#include <cmath>

#include "basic/render/ddynres.h"
#include "basic/render/ddynsphere.h"
#include "platform/random.h"
#include "shapefixture.h"

namespace {

// Works on a space made without GL, as only vertex contents and counters are examined. The fixed
// seed makes the noise tests see the same frames on each run.
class DynSphereTest : public Space2D {
protected:
    void SetUp() override {
        ASSERT_TRUE(MakeSpace(false));
        Rand15Seed(7);
    }
    // Returns a copy, so a later Place or Animate cannot change the vertices a test is still
    // comparing.
    std::vector<DScreenVertex> Vertices(DDynSphere* s) {
        // Place leaves the holder locked, so its lock is ended before the buffer is locked again
        // for reading.
        s->Vertices->Unlock();
        void* p = nullptr;
        EXPECT_GE(s->Vertices->Buffer->Buffer->Lock(0, 0, &p, GFXLOCK_READONLY), 0);
        const auto* v = static_cast<const DScreenVertex*>(p);
        std::vector<DScreenVertex> out(v, v + DDynSphere::kGridVertices + DDynSphere::kFanVertices);
        s->Vertices->Buffer->Buffer->Unlock();
        return out;
    }
    // Shift 16 is red, 8 green, 0 blue and 24 alpha: 0xFFFF1A1A gives 255 at 16 and 26 at 8.
    static int Chan(uint32_t c, int shift) { return int((c >> shift) & 255); }
};

}  // namespace

TEST_F(DynSphereTest, OvalAndRectangleOutlines) {
    for (bool oval : {true, false}) {
        SCOPED_TRACE(oval ? "oval" : "rectangle");
        DDynSphere* s = DDynSphere::Create(ds_.get(), oval);
        ASSERT_NE(s, nullptr);
        // Left, top, width and height: the centre is (200, 95) and the 30 bands are 3 high.
        s->Place(100, 50, 200, 90);
        std::vector<DScreenVertex> v = Vertices(s);
        for (int i = 0; i <= 30; ++i) {
            // Half the width as a fraction of the full width. For the oval, row 6 lies at -0.6 and
            // gives 0.5 x 0.8 = 0.4, so x runs from 120 to 280. The max keeps rounding at the ends
            // from putting a negative number under the root.
            const float half =
                oval ? 0.5f * std::sqrt(std::max(0.0f, 1 - std::pow(-1 + i * 2 / 30.0f, 2.0f))) : 0.5f;
            EXPECT_NEAR(s->Profile[i], half, 1e-6);
            for (int j = 0; j < 3; ++j) {
                const DScreenVertex& l = v[size_t(i * 6 + j * 2)];
                const DScreenVertex& r = v[size_t(i * 6 + j * 2 + 1)];
                EXPECT_NEAR(l.x, 200 - half * 200, 1e-3);
                EXPECT_NEAR(r.x, 200 + half * 200, 1e-3);
                EXPECT_NEAR(l.y, 50 + i * 3.0f, 1e-3);
            }
        }
        if (oval) {
            EXPECT_NEAR(v[0].x, v[1].x, 1e-4);  // no width at the top and bottom
            EXPECT_NEAR(v[180].x, v[181].x, 1e-4);
        }
        // The fan: centre, then around the outline, closing on its first edge vertex.
        const DScreenVertex* fan = &v[186];
        EXPECT_FLOAT_EQ(fan[0].x, 200);
        EXPECT_FLOAT_EQ(fan[0].y, 95);
        // Entries 1 to 62 are the two sides of 31 rows; entry 63 repeats entry 1 to close the
        // outline.
        EXPECT_FLOAT_EQ(fan[63].x, fan[1].x);
        EXPECT_FLOAT_EQ(fan[63].y, fan[1].y);
        EXPECT_EQ(fan[5].colour, 0u);
        delete s;
    }
}

// Target 0: the clean picture, U across 0..1, V down the bands, tint factor 1.
TEST_F(DynSphereTest, CleanPictureAtTargetZero) {
    DDynSphere* s = DDynSphere::Create(ds_.get(), false);
    ASSERT_NE(s, nullptr);
    // The target must be set before Animate, which derives the level, the texture coordinates and
    // the colours from it.
    s->NoiseTarget = 0;
    s->Animate(0.1f);
    EXPECT_EQ(s->NoiseLevel, 0.0f);
    std::vector<DScreenVertex> v = Vertices(s);
    const uint32_t tints[3] = {0xFFFF1A1Au, 0xFF1AFF1Au, 0xFF1A1AFFu};  // 0.1 -> 26
    for (int i = 0; i <= 30; ++i)
        for (int j = 0; j < 3; ++j) {
            const DScreenVertex& l = v[size_t(i * 6 + j * 2)];
            const DScreenVertex& r = v[size_t(i * 6 + j * 2 + 1)];
            EXPECT_NEAR(l.u, 0.0f, 1e-5);
            EXPECT_NEAR(r.u, 1.0f, 1e-5);
            // The last edge wraps to 0 (the coordinate wrap draws it as 1).
            EXPECT_NEAR(std::fmod(l.v + 1e-4f, 1.0f), std::fmod(i / 30.0f + 1e-4f, 1.0f), 1e-4);
            EXPECT_EQ(l.colour, tints[j]);
            EXPECT_EQ(r.colour, tints[j]);
        }
    delete s;
}

// Target 2: full noise every frame: colour factors over [0, 6), jitter of
// up to 0.08 between the layers of a band edge.
TEST_F(DynSphereTest, FullNoiseAtTargetTwo) {
    DDynSphere* s = DDynSphere::Create(ds_.get(), false);
    ASSERT_NE(s, nullptr);
    s->NoiseTarget = 2;
    // Extremes are gathered over all 40 frames, because a single frame need not come near the
    // limits of the random ranges.
    int lowMin = 255, lowMax = 0, highMax = 0;
    float jitterMax = 0;
    for (int frame = 0; frame < 40; ++frame) {
        s->Animate(0.03f);
        EXPECT_EQ(s->NoiseLevel, 1.0f);
        EXPECT_GE(s->ScaleU, 1.0f);
        EXPECT_LE(s->ScaleU, 1.05f + 1e-6f);
        std::vector<DScreenVertex> v = Vertices(s);
        for (int i = 0; i <= 30; ++i) {
            float mids[3];
            for (int j = 0; j < 3; ++j) {
                const DScreenVertex& l = v[size_t(i * 6 + j * 2)];
                const DScreenVertex& r = v[size_t(i * 6 + j * 2 + 1)];
                EXPECT_NEAR(r.u - l.u, s->Profile[i] * 2 * s->ScaleU, 1e-4);
                // The middle of the two edges cancels the width and leaves only the layer's shift.
                // Two layers can move 0.08 in opposite directions, hence the limit of 0.16 between
                // them.
                mids[j] = (l.u + r.u) / 2;
                // Layer j's own channel is tint 1.0 x k, the others 0.1 x k.
                const int own = 16 - 8 * j;
                for (int sh : {0, 8, 16}) {
                    const int c = Chan(l.colour, sh);
                    if (sh == own) {
                        highMax = std::max(highMax, c);
                    } else {
                        lowMin = std::min(lowMin, c);
                        lowMax = std::max(lowMax, c);
                    }
                }
                EXPECT_EQ(Chan(l.colour, 24), 255);
            }
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    EXPECT_LE(std::fabs(mids[a] - mids[b]), 0.16f + 1e-5f);
                    jitterMax = std::max(jitterMax, std::fabs(mids[a] - mids[b]));
                }
        }
    }
    // With k below 6 the weak channels stay under 0.1 x 6 x 255 = 153. Reaching 130 takes a k of
    // about 5.1 and falling to 10 one of about 0.4, so both ends of the range must occur. The
    // layer's own channel is already full at k = 1.
    EXPECT_LE(lowMax, 153);  // 0.1 x k < 0.6
    EXPECT_GE(lowMax, 130);
    EXPECT_LE(lowMin, 10);
    EXPECT_EQ(highMax, 255);
    EXPECT_GT(jitterMax, 0.1f);
    delete s;
}

// Target 0.6: the level decays by 0.1 to 0.3 per second and, reaching the
// floor, jumps back to between 0.3 and 0.6.
TEST_F(DynSphereTest, PartialNoiseDecaysAndJumpsBack) {
    DDynSphere* s = DDynSphere::Create(ds_.get(), true);
    ASSERT_NE(s, nullptr);
    s->NoiseTarget = 0.6f;
    const float dt = 0.05f;
    // The first step already puts the level in the jump range, from half the target up to the
    // target.
    s->Animate(dt);
    float prev = s->NoiseLevel;
    EXPECT_GE(prev, 0.3f);
    EXPECT_LT(prev, 0.6f);
    int jumps = 0, decays = 0;
    for (int frame = 0; frame < 400; ++frame) {
        s->Animate(dt);
        const float l = s->NoiseLevel;
        EXPECT_LE(l, 0.6f);
        // At 0.05 s a frame, a decay lowers the level by 0.005 to 0.015.
        const float rate = (prev - l) / dt;
        const bool decay = rate >= 0.1f - 1e-3f && rate <= 0.3f + 1e-3f;
        const bool jump = l >= 0.3f - 1e-6f && l < 0.6f;
        EXPECT_TRUE(decay || jump) << prev << " -> " << l;
        // A small drop that ends between 0.3 and 0.6 fits both descriptions and is counted as
        // decay.
        if (decay)
            ++decays;
        else
            ++jumps;
        // A level that reaches the floor is replaced within the same Animate call, so a level
        // below the floor is not seen from outside.
        EXPECT_LT(s->NoiseFloor, l + 1e-6f);
        prev = l;
    }
    EXPECT_GT(jumps, 0);
    EXPECT_GT(decays, jumps);
    delete s;
}

TEST_F(DynSphereTest, PlaceWithUnchangedValuesLeavesTheVerticesAlone) {
    DDynSphere* s = DDynSphere::Create(ds_.get(), false);
    ASSERT_NE(s, nullptr);
    s->Place(1, 2, 30, 40);
    // Unlocking first makes Locked a witness: it stays null if Place skips the work and is set
    // again once the height changes.
    s->Vertices->Unlock();
    s->Place(1, 2, 30, 40);
    EXPECT_EQ(s->Vertices->Locked, nullptr);
    s->Place(1, 2, 30, 41);
    EXPECT_NE(s->Vertices->Locked, nullptr);
    // Nothing is drawn without a picture.
    const uint32_t before = ds_->Stats.Counters[DSTAT_TRIANGLES];
    s->Render();
    EXPECT_EQ(ds_->Stats.Counters[DSTAT_TRIANGLES], before);
    delete s;
}

// Renders for real, so its tests are skipped where no GL context can be made.
class DynSphereGl : public Space2D {
protected:
    static int Chan(uint32_t c, int shift) { return int((c >> shift) & 255); }
    void SetUp() override {
        if (!MakeSpace(true)) GTEST_SKIP() << "no GL context";
    }
};

// Target 0 over a grey picture: the three tints add up to 1.2 times the
// picture; an oval leaves the corners as they were.
TEST_F(DynSphereGl, CleanPictureAddsTheThreeTints) {
    DTexture* pic = DTexture::CreateBlank(ds_.get(), 4, 4, 4, GFXPOOL_MANAGED, 0, false);
    ASSERT_NE(pic, nullptr);
    GfxLockedRect lr{};
    ASSERT_GE(pic->Texture->LockRect(0, 0, &lr, 0), 0);
    // Writes the 16 texels as one run, which relies on a row of four taking exactly 16 bytes.
    for (int i = 0; i < 16; ++i) static_cast<uint32_t*>(lr.pBits)[i] = 0xFF646464u;  // grey 100
    pic->Texture->UnlockRect(0, 0);
    for (bool oval : {false, true}) {
        SCOPED_TRACE(oval ? "oval" : "rectangle");
        DDynSphere* s = DDynSphere::Create(ds_.get(), oval);
        ASSERT_NE(s, nullptr);
        s->Picture = pic;
        s->NoiseTarget = 0;
        s->Place(0, 0, 64, 64);
        s->Animate(0.02f);
        // The blue background tells covering from adding: where the shape is drawn, blue must drop
        // from 255 to 120.
        ds_->Device->Clear(GFXCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
        const uint32_t before = ds_->Stats.Counters[DSTAT_TRIANGLES];
        s->Render();
        // 62 triangles of the fan and 3 layers x 30 bands x 2 triangles.
        EXPECT_EQ(ds_->Stats.Counters[DSTAT_TRIANGLES] - before, 62u + 180u);
        std::vector<uint32_t> px = Pixels();
        const uint32_t centre = px[size_t(32 * kW + 32)];
        // Each channel is full in one layer and 0.1 in the other two: 100 x 1.2 = 120. The
        // tolerance takes up the rounding of the three passes.
        for (int sh : {0, 8, 16}) EXPECT_NEAR(Chan(centre, sh), 120, 3) << sh;
        // Pixel (1, 1) lies inside the rectangle but outside the oval, which must leave it blue.
        const uint32_t corner = px[size_t(1 * kW + 1)];
        if (oval)
            EXPECT_EQ(corner & 0xFFFFFFu, 0x0000FFu) << std::hex << corner;
        else
            for (int sh : {0, 8, 16}) EXPECT_NEAR(Chan(corner, sh), 120, 3) << sh;
        delete s;
    }
    // The sphere does not own its picture: both rounds share this one, and it is destroyed after
    // the last sphere is gone.
    pic->Destroy();
}
