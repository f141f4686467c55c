// Maths helpers: row-vector, left-handed conventions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "basic/maths/commonmath.h"
#include "basic/maths/intrange.h"

namespace {

void ExpectVec(const Vector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST(Math, GreyToARGBTable) {
    struct Case {
        float x;
        uint32_t argb;
    } cases[] = {{-0.5f, 0xFF000000}, {0, 0xFF000000}, {1, 0xFFFFFFFF}, {2, 0xFFFFFFFF}, {0.5f, 0xFF7F7F7F}};
    for (const Case& c : cases) EXPECT_EQ(GreyToARGB(c.x), c.argb) << c.x;
}

// Values drawn from data ranges held to an int field: never a conversion
// of a value the field cannot hold.
TEST(Math, TruncToRangeTable) {
    const double inf = HUGE_VAL, nan = std::nan("");
    struct Case {
        double x;
        int32_t low, high, expected;
    } cases[] = {
        {2.9, 0, 10, 2},
        {-2.9, -10, 10, -2},
        {-0.5, 0, 10, 0},
        {3e38, INT32_MIN, INT32_MAX, INT32_MAX},
        {-3e38, INT32_MIN, INT32_MAX, INT32_MIN},
        {inf, 0, INT32_MAX, INT32_MAX},
        {-inf, 0, INT32_MAX, 0},
        {nan, 0, INT32_MAX, 0},
        {nan, -5, 5, -5},
        {2147483647.9, INT32_MIN, INT32_MAX, INT32_MAX},
        {-2147483648.9, INT32_MIN, INT32_MAX, INT32_MIN},
        {1e6, 0, 100000, 100000},
    };
    for (const Case& c : cases) EXPECT_EQ(TruncToRange(c.x, c.low, c.high), c.expected) << c.x;
}

TEST(Math, RotationsFollowRowVectorConvention) {
    const float h = static_cast<float>(std::numbers::pi / 2);
    // Left-handed: +Y about X by 90 degrees goes to +Z; +Z about Y goes to +X.
    ExpectVec(TransformCoord({0, 1, 0}, RotationXMatrix(h)), 0, 0, 1);
    ExpectVec(TransformCoord({0, 0, 1}, RotationYMatrix(h)), 1, 0, 0);
    ExpectVec(TransformCoord({1, 0, 0}, RotationZMatrix(h)), 0, 1, 0);
    ExpectVec(TransformCoord({0, 0, 1}, InverseRotationYMatrix(h)), -1, 0, 0);
    // world = local x parent: scale then translate.
    Matrix4 m = MultiplyMatrix(UniformScalingMatrix(2), TranslationMatrix(1, 2, 3));
    ExpectVec(TransformCoord({1, 1, 1}, m), 3, 4, 5);
}

TEST(Math, InverseAndTranspose) {
    Matrix4 m = MultiplyMatrix(RotationYMatrix(0.7f), TranslationMatrix(3, -2, 5));
    Matrix4 p = MultiplyMatrix(m, InverseMatrix(m));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(p.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
    EXPECT_TRUE(IsIdentityMatrix(InverseMatrix(IdentityMatrix())));
    Matrix4 singular = ScalingMatrix(0, 1, 1);
    EXPECT_TRUE(IsIdentityMatrix(InverseMatrix(singular)));
    Matrix4 t = TransposeMatrix(TranslationMatrix(1, 2, 3));
    EXPECT_EQ(t.m[0][3], 1);
    EXPECT_EQ(t.m[2][3], 3);
}

TEST(Math, LookAtAndOrientation) {
    // Looking from (0,0,-5) at the origin: the origin is 5 units ahead.
    Matrix4 v = LookAtMatrix({0, 0, -5}, {0, 0, 0}, {0, 1, 0}, 0);
    ExpectVec(TransformCoord({0, 0, 0}, v), 0, 0, 5);
    ExpectVec(TransformCoord({1, 0, 0}, v), 1, 0, 5);
    // Target on the eye: looks along +Z.
    Matrix4 same = LookAtMatrix({1, 1, 1}, {1, 1, 1}, {0, 1, 0}, 0);
    ExpectVec(TransformCoord({1, 1, 2}, same), 0, 0, 1);
    // Roll rotates the view about Z.
    Matrix4 rolled = LookAtMatrix({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, static_cast<float>(std::numbers::pi / 2));
    ExpectVec(TransformCoord({1, 0, 1}, rolled), 0, 1, 1);
    // The orientation turns +Z into the direction, also straight up.
    Vector3 dirs[] = {{1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {1, 2, 3}};
    for (const Vector3& d : dirs) {
        Vector3 n = NormalizedVector(d);
        ExpectVec(TransformNormal({0, 0, 1}, OrientationFromDirection(d)), n.x, n.y, n.z);
    }
    EXPECT_TRUE(IsNearZeroVector({5e-5f, -5e-5f, 0}));
    EXPECT_FALSE(IsNearZeroVector({2e-4f, 0, 0}));
    Matrix4 rows = MatrixFromRows({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {4, 5, 6});
    ExpectVec(TransformCoord({0, 0, 0}, rows), 4, 5, 6);
}

}  // namespace
