/*
 * Checks the render helpers against hand-worked numbers: heat and temperature colours, Euler
 * matrices, random directions, a ray against a sphere, wandering values and Bezier points. Most
 * tests call one function and compare its result directly. The ramp tests need more: they write a
 * table file into a temporary folder, which the loader reaches through the global VDisk, and the
 * loaded ramp outlives a test unless it is freed. Tests that draw random numbers seed the
 * generator first, so that a failure repeats.
 */
#include "basic/render/dutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "platform/random.h"
#include "tempdir.h"

namespace {

// Alpha defaults to 1, so a check that names only three channels also demands an opaque colour.
void ExpectColour(const DColor& c, float r, float g, float b, float a = 1.0f) {
    EXPECT_NEAR(c.r, r, 1e-5);
    EXPECT_NEAR(c.g, g, 1e-5);
    EXPECT_NEAR(c.b, b, 1e-5);
    EXPECT_NEAR(c.a, a, 1e-5);
}

// Appends the float's bit pattern with the lowest byte first, whatever the byte order of the host:
// 1.0f is 0x3F800000 and gives the bytes 00 00 80 3F.
void PutFloat(std::string& s, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) s += char((u >> (8 * i)) & 255);
}

// A loose virtual disk on a temporary folder with the log in it.
class RampTest : public ::testing::Test {
protected:
    void SetUp() override {
        disk_.Init();
        disk_.SetFolder(dir_.Path().c_str());
        VDisk = &disk_;
        log_ = (dir_.Path() / "test.log").string();
        LogSetPath(log_.c_str());
        LogEnable(true);
        // The ramp is global, so one left by an earlier test would hide a failed load here.
        FreeColorRamp();
    }
    void TearDown() override {
        FreeColorRamp();
        // disk_ is destroyed with the fixture after TearDown, so the global pointer must let go of
        // it first.
        VDisk = nullptr;
        LogSetPath("");
        CVDisk::ForgetListings();
    }
    // Entry i = (i / 1500, 1 - i / 1500, 0.5).
    std::string Ramp(size_t bytes) {
        // 1500 entries of three 4-byte floats make 18000 bytes. The result is then cut to the
        // requested length, so a test can ask for a file that is one byte short or empty.
        std::string s;
        for (int i = 0; i < 1500; ++i) {
            PutFloat(s, i / 1500.0f);
            PutFloat(s, 1 - i / 1500.0f);
            PutFloat(s, 0.5f);
        }
        return s.substr(0, bytes);
    }
    void Write(const std::string& bytes) {
        dir_.Write("universe/engine/planck.col", bytes);
        // The missing-file test looks for the ramp before it exists, so listings must be forgotten
        // for the new file to be found.
        CVDisk::ForgetListings();
    }
    // Declared before disk_ and therefore destroyed after it, so the folder outlives the disk that
    // points to it.
    quarn::test::TempDir dir_;
    CVDisk disk_;
    std::string log_;
};

}  // namespace

// The samples lie on the knots, 0.25 apart, and halfway between them, which pins linear blending:
// 0.375 lies between (1, 0.5, 0) and (1, 1, 0.3) and gives (1, 0.75, 0.15). From 1.5 upward, below
// zero and for NaN the colour is opaque black.
TEST(HeatRamp, TableOfHeatColours) {
    struct Case {
        float heat, r, g, b;
    } cases[] = {
        {0.0f, 0, 0, 0},       {0.125f, 0.5f, 0.25f, 0},   {0.25f, 1, 0.5f, 0},    {0.375f, 1, 0.75f, 0.15f},
        {0.5f, 1, 1, 0.3f},    {0.625f, 1, 1, 0.65f},      {0.75f, 1, 1, 1},       {0.875f, 0.8f, 0.8f, 1},
        {1.0f, 0.6f, 0.6f, 1}, {1.125f, 0.6f, 0.3f, 0.8f}, {1.25f, 0.6f, 0, 0.6f}, {1.375f, 0.3f, 0, 0.3f},
        {1.5f, 0, 0, 0},       {-0.01f, 0, 0, 0},          {7.0f, 0, 0, 0},        {NAN, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heat);
        ExpectColour(HeatToColor(c.heat), c.r, c.g, c.b);
    }
}

TEST_F(RampTest, PlanckRampIsReadWholeAndIndexedByThousandths) {
    // Damages the shared identity matrix on purpose; the check after the load expects it to be an
    // identity again.
    IdentityMat.m[1][2] = 5;
    Write(Ramp(PLANCK_FILE_SIZE));
    ASSERT_TRUE(LoadColorRamp());
    EXPECT_TRUE(IsIdentityMatrix(IdentityMat));
    // The entry is the value times 1000, rounded down: 0.0015 gives 1.5 and so entry 1. The case
    // -0.0005 matters because plain truncation toward zero would turn -0.5 into entry 0 instead of
    // black.
    struct Case {
        float value;
        int entry;  // -1: opaque black
    } cases[] = {{0.0f, 0},  {0.0015f, 1}, {0.25f, 250},   {1.4999f, 1499},
                 {1.5f, -1}, {2.0f, -1},   {-0.0005f, -1}, {-1.0f, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.entry < 0)
            ExpectColour(PlanckColor(c.value), 0, 0, 0);
        else
            ExpectColour(PlanckColor(c.value), c.entry / 1500.0f, 1 - c.entry / 1500.0f, 0.5f);
    }
    // Heat selects the ramp; without heat the base colour is scaled, alpha kept.
    const DColor base{0.5f, 0.25f, 1.0f, 0.4f};
    // Both selectors work at 0.5 x 0.5 = 0.25, which is entry 250 of the ramp.
    ExpectColour(HeatOrScaledColor(base, 0.5f, 0.5f, true), 250 / 1500.0f, 1 - 250 / 1500.0f, 0.5f);
    // Without the ramp flag the same 0.25 goes through the heat table, whose knot there is (1,
    // 0.5, 0).
    ExpectColour(HeatOrScaledColor(base, 0.5f, 0.5f, false), 1, 0.5f, 0);
    // Zero heat wins over the ramp flag. The scaled blue, 1.0 x 2, stays at 2.0, so the result is
    // not clamped to 1.
    ExpectColour(HeatOrScaledColor(base, 2.0f, 0.0f, true), 1.0f, 0.5f, 2.0f, 0.4f);
}

TEST_F(RampTest, ShortOrMissingRampFails) {
    EXPECT_FALSE(LoadColorRamp());  // missing
    Write(Ramp(PLANCK_FILE_SIZE - 1));
    EXPECT_FALSE(LoadColorRamp());
    EXPECT_NE(quarn::test::TempDir::Read(log_).find("holds 17999 bytes, not 18000"), std::string::npos);
    // A failed load leaves no partial ramp behind: a value inside the range still gives black.
    ExpectColour(PlanckColor(0.25f), 0, 0, 0);
    Write(Ramp(0));
    EXPECT_FALSE(LoadColorRamp());
}

TEST_F(RampTest, DemoGameRampLoads) {
    const std::filesystem::path game = QUARN_GAME_DIR;
    if (!std::filesystem::exists(game / "universe" / "engine" / "planck.col"))
        GTEST_SKIP() << "no game folder";
    // Points the fixture's disk at the real game folder instead of the temporary one; the log
    // stays in the temporary folder.
    disk_.SetFolder(game.string().c_str());
    ASSERT_TRUE(LoadColorRamp());
    ExpectColour(PlanckColor(0.0f), 0, 0, 0);
    // Value 0.65 reads entry 650, so one entry spans 10 K.
    const DColor white = PlanckColor(0.65f);  // 6500 K
    EXPECT_GT(white.r, 0.9f);
    EXPECT_GT(white.g, 0.9f);
    EXPECT_GT(white.b, 0.9f);
}

TEST(Angles, EulerAnglesSurviveARoundTripThroughAMatrix) {
    // Pitch stays inside plus or minus pi/2, and yaw and roll inside plus or minus pi. Beyond
    // these limits other angles describe the same matrix, and at a pitch of exactly pi/2 yaw and
    // roll can no longer be told apart.
    const float pitches[] = {-1.5f, -0.7f, 0.0f, 0.4f, 1.2f};
    const float yaws[] = {-3.0f, -1.0f, 0.0f, 2.0f, 3.1f};
    const float rolls[] = {-3.0f, -0.5f, 0.0f, 1.0f, 3.1f};
    for (float p : pitches)
        for (float y : yaws)
            for (float r : rolls) {
                SCOPED_TRACE(testing::Message() << p << " " << y << " " << r);
                Matrix4 m;
                EulerToMatrix(&m, Vector3{}, MakeVector(p, y, r));
                Vector3 back;
                DirectionToAngles(&back, m);
                // The tolerance is wider than elsewhere because cos(-1.5) is only about 0.07,
                // which magnifies float rounding when the angles are recovered.
                EXPECT_NEAR(back.x, p, 2e-4);
                EXPECT_NEAR(back.y, y, 2e-4);
                EXPECT_NEAR(back.z, r, 2e-4);
            }
}

TEST(Angles, EulerMatrixRowsAreTheAxesAndThePosition) {
    const float p = 0.3f, y = -1.1f, r = 0.7f;
    Matrix4 m;
    EulerToMatrix(&m, MakeVector(5, 6, 7), MakeVector(p, y, r));
    // Third row: forward (sin yaw cos pitch, sin pitch, cos yaw cos pitch).
    EXPECT_NEAR(m.m[2][0], std::sin(y) * std::cos(p), 1e-6);
    EXPECT_NEAR(m.m[2][1], std::sin(p), 1e-6);
    EXPECT_NEAR(m.m[2][2], std::cos(y) * std::cos(p), 1e-6);
    // The three axis rows must be of unit length and perpendicular to each other, with zero in the
    // fourth column. The position sits in the fourth row.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.m[i][3], 0.0f);
        for (int j = 0; j < 3; ++j) {
            float dot = 0;
            for (int k = 0; k < 3; ++k) dot += m.m[i][k] * m.m[j][k];
            EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-5);
        }
    }
    EXPECT_EQ(m.m[3][0], 5.0f);
    EXPECT_EQ(m.m[3][2], 7.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    // Roll alone turns x toward -y (the row of x is (cos r, -sin r, 0)).
    EulerToMatrix(&m, Vector3{}, MakeVector(0, 0, r));
    EXPECT_NEAR(m.m[0][0], std::cos(r), 1e-6);
    EXPECT_NEAR(m.m[0][1], -std::sin(r), 1e-6);
}

TEST(RandomDirections, UnitVectorsSpreadAndRepeatWithTheSeed) {
    Rand15Seed(1234);
    const Vector3 first = RandomUnitVector();
    Rand15Seed(1234);
    const Vector3 again = RandomUnitVector();
    EXPECT_EQ(first.x, again.x);
    EXPECT_EQ(first.z, again.z);
    Vector3 sum{};
    int octants = 0;
    for (int i = 0; i < 4000; ++i) {
        Vector3 v = RandomUnitVector();
        EXPECT_NEAR(VectorLength(v), 1.0f, 1e-5);
        sum = VectorAdd(sum, v);
        // The signs of x, y and z form a number from 0 to 7 that selects one bit: (+, -, +) gives
        // 1 + 4 = 5 and sets bit 5. All eight octants together make 0xFF.
        octants |= 1 << ((v.x > 0) | (v.y > 0) << 1 | (v.z > 0) << 2);
        Vector3 w = RandomPerpendicular(v);
        EXPECT_NEAR(VectorLength(w), 1.0f, 1e-5);
        EXPECT_NEAR(VectorDot(v, w), 0.0f, 1e-5);
    }
    EXPECT_EQ(octants, 0xFF);
    // The mean of 4000 even directions has a length of about 1 / sqrt(4000) = 0.016, so 0.05
    // leaves room for chance but catches a bias.
    EXPECT_LT(VectorLength(sum) / 4000, 0.05f);
    // A zero vector has no perpendicular plane: still a unit vector.
    EXPECT_NEAR(VectorLength(RandomPerpendicular(Vector3{})), 1.0f, 1e-5);
}

// The results are multiples s of d in p + s * d, not distances: doubling d halves them. The matrix
// takes the sphere to the unit sphere, so scaling by 0.5 describes radius 2, and from z = -6 the
// surface is met at s = 4 and s = 8. A sphere behind the start still counts as a hit, with
// negative values, while a start inside or on the surface does not.
TEST(SphereTest, RayAgainstTheUnitSphereTable) {
    struct Case {
        const char* what;
        Matrix4 m;
        Vector3 p, d;
        bool hit;
        float nearS, farS;
    } cases[] = {
        {"straight in", IdentityMatrix(), {0, 0, -3}, {0, 0, 1}, true, 2, 4},
        {"longer direction", IdentityMatrix(), {0, 0, -3}, {0, 0, 2}, true, 1, 2},
        {"from inside", IdentityMatrix(), {0, 0, 0.5f}, {0, 0, 1}, false, 0, 0},
        {"on the surface", IdentityMatrix(), {0, 0, 1}, {0, 0, 1}, false, 0, 0},
        {"passing by", IdentityMatrix(), {0, 2, -3}, {0, 0, 1}, false, 0, 0},
        {"sphere of radius 2", UniformScalingMatrix(0.5f), {0, 0, -6}, {0, 0, 1}, true, 4, 8},
        {"behind the point", IdentityMatrix(), {0, 0, 3}, {0, 0, 1}, true, -4, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float farS = 99, nearS = 99;
        // The far value comes before the near one in the argument list.
        EXPECT_EQ(SphereOcclusionTest(c.m, c.p, c.d, &farS, &nearS), c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(nearS, c.nearS, 1e-5);
        EXPECT_NEAR(farS, c.farS, 1e-5);
    }
}

TEST(Wander, AlternatingValueBouncesBetweenItsBounds) {
    Rand15Seed(99);
    float value = 2.0f, target = 0.0f, speed = 0.0f;
    // This first call picks a target and a speed but leaves the value where it is.
    WanderValue(value, target, speed, 0.1f, 1.0f, 3.0f, 0.5f, 1.0f, true, false);
    EXPECT_EQ(value, 2.0f);  // no random start
    EXPECT_EQ(target, 1.0f);
    // Speeds are given in range widths per unit of time: 0.5 to 1.0 times the width 3 - 1 = 2.
    EXPECT_GE(speed, 0.5f * 2);
    EXPECT_LT(speed, 1.0f * 2);
    std::vector<float> reached;
    for (int i = 0; i < 2000; ++i) {
        const float old = target;
        WanderValue(value, target, speed, 0.05f, 1.0f, 3.0f, 0.5f, 1.0f, true, false);
        EXPECT_GE(value, 1.0f);
        EXPECT_LE(value, 3.0f);
        if (target != old) {
            EXPECT_EQ(value, old);  // a passed target is taken exactly
            reached.push_back(old);
            EXPECT_EQ(target, old == 1.0f ? 3.0f : 1.0f);
            EXPECT_GE(speed, 1.0f);
            EXPECT_LT(speed, 2.0f);
        }
    }
    // Without several reached targets the alternation check below would pass on an empty list.
    ASSERT_GE(reached.size(), 4u);
    for (size_t i = 1; i < reached.size(); ++i) EXPECT_NE(reached[i], reached[i - 1]);
}

TEST(Wander, RandomTargetsAndVectorsStayInTheirRange) {
    Rand15Seed(5);
    // The start of -10 lies outside 2 to 4, so the range checks hold only if the random start
    // replaces it.
    float value = -10.0f, target = 0.0f, speed = 0.0f;
    WanderValue(value, target, speed, 0.1f, 2.0f, 4.0f, 1.0f, 2.0f, false, true);
    EXPECT_GE(value, 2.0f);  // random start
    EXPECT_LT(value, 4.0f);
    for (int i = 0; i < 500; ++i) {
        WanderValue(value, target, speed, 0.02f, 2.0f, 4.0f, 1.0f, 2.0f, false, true);
        EXPECT_GE(target, 2.0f);
        EXPECT_LT(target, 4.0f);
        EXPECT_GE(speed, 2.0f);
        EXPECT_LT(speed, 4.0f);
        EXPECT_GE(value, 2.0f);
        EXPECT_LE(value, 4.0f);
    }
    Vector3 v{}, t{}, s{};
    for (int i = 0; i < 100; ++i) {
        WanderVector(v, t, s, 0.05f, -1.0f, 1.0f, 0.2f, 0.4f);
        for (float c : {v.x, v.y, v.z}) {
            EXPECT_GE(c, -1.0f);
            EXPECT_LE(c, 1.0f);
        }
    }
    // Each component draws its own targets and speeds; shared draws would keep x and y equal.
    EXPECT_NE(v.x, v.y);
    Vector3 goal;
    float duration = 0;
    // The start is the origin, so the length of the goal is the distance travelled. At a distance
    // of 20 the duration lies between 2 and 4.
    WanderPick(MakeVector(0, 0, 0), 10.0f, 20.0f, 0.5f, 1.0f, &goal, &duration);
    const float dist = VectorLength(goal);
    for (float c : {goal.x, goal.y, goal.z}) {
        EXPECT_GE(c, 10.0f);
        EXPECT_LT(c, 20.0f);
    }
    EXPECT_GE(duration, dist / 10.0f - 1e-4f);  // speed below 1.0 x 10
    EXPECT_LE(duration, dist / 5.0f + 1e-4f);   // speed at least 0.5 x 10
}

TEST(Bezier, DeCasteljauPointsAndTheTwentyPointLimit) {
    const Vector3 p[3] = {{0, 0, 0}, {2, 4, 0}, {4, 0, 8}};
    Vector3 out;
    // One point is a curve that stays at that point; two points give a straight line.
    BezierPoint(&out, p, 0.3f, 1);
    EXPECT_EQ(out.y, 0.0f);
    BezierPoint(&out, p, 0.25f, 2);
    EXPECT_NEAR(out.x, 0.5f, 1e-6);
    EXPECT_NEAR(out.y, 1.0f, 1e-6);
    const float t = 0.4f;
    BezierPoint(&out, p, t, 3);
    for (int k = 0; k < 3; ++k) {
        const float a[3] = {p[0].x, p[1].x, p[2].x}, b[3] = {p[0].y, p[1].y, p[2].y},
                    c[3] = {p[0].z, p[1].z, p[2].z};
        const float* v = k == 0 ? a : k == 1 ? b : c;
        // At t = 0.4 the weights are 0.36, 0.48 and 0.16, so y is 0.48 x 4 = 1.92.
        const float want = (1 - t) * (1 - t) * v[0] + 2 * t * (1 - t) * v[1] + t * t * v[2];
        EXPECT_NEAR(k == 0 ? out.x : k == 1 ? out.y : out.z, want, 1e-5);
    }
    BezierPoint(&out, p, 1.0f, 3);
    EXPECT_NEAR(out.z, 8.0f, 1e-6);
    // out still holds x = 4 from the call before, so the zero shows that a count of 0 writes the
    // result.
    BezierPoint(&out, p, 0.5f, 0);
    EXPECT_EQ(out.x, 0.0f);

    // Points past the twentieth are not used.
    std::vector<Vector3> many(30);
    // The tail has y = 1000, so any use of it shows in y. In x, twenty points end at 0.7 x 19 =
    // 13.3, while thirty would give 20.3.
    for (int i = 0; i < 30; ++i) many[size_t(i)] = MakeVector(float(i), i >= 20 ? 1000.0f : 0.0f, 0);
    Vector3 twenty, thirty;
    BezierPoint(&twenty, many.data(), 0.7f, 20);
    BezierPoint(&thirty, many.data(), 0.7f, 30);
    EXPECT_EQ(twenty.x, thirty.x);
    EXPECT_EQ(thirty.y, 0.0f);
}
