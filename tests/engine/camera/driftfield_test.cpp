// The drift field: base drift, attractor and repulsor shells, prediction.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/camera/driftfield.h"

namespace {

TEST(DriftField, BaseDriftMovesAtTheSpeed) {
    DriftField f;
    f.BaseDrift = MakeVector(1, 0, 0);
    f.Speed = 10;
    f.Step(2);
    EXPECT_FLOAT_EQ(f.Position.x, 20);
    EXPECT_FLOAT_EQ(f.Position.y, 0);
}

// The pull or push of one entry on a point at a distance along x, beside a
// base drift of 1 along z: the velocity keeps the direction of the sum, so
// its x over its z is the entry's factor times its strength.
TEST(DriftField, ShellFactors) {
    struct Case {
        bool repels;
        float a, b, c, distance, factor;
    } cases[] = {
        {false, 10, 2, 8, 5, 0.5f},  // attractor inside its ramp
        {false, 10, 2, 8, 9, 1.0f},  // beyond radius C: full pull
        {false, 10, 2, 8, 1, 0.0f},  // inside radius B: none
        {true, 1, 4, 6, 3, 1.0f},    // repulsor inside radius B
        {true, 1, 4, 6, 5, 0.5f},    // repulsor ramp
        {true, 1, 4, 6, 7, 0.0f},    // beyond radius C
    };
    for (const Case& c : cases) {
        DriftField f;
        f.Count = 1;
        f.Entries[0] = {true, c.repels, MakeVector(0, 0, 0), c.a, c.b, c.c, 2.0f, 0};
        f.BaseDrift = MakeVector(0, 0, 1);
        f.Speed = 1;
        f.Position = MakeVector(c.distance, 0, 0);
        f.Step(0);
        const float expected = (c.repels ? 1 : -1) * c.factor * 2.0f;
        EXPECT_NEAR(f.Velocity.x / f.Velocity.z, expected, 1e-5) << c.repels << " " << c.distance;
    }
}

TEST(DriftField, SwirlPushesSideways) {
    DriftField f;
    f.Count = 1;
    f.Entries[0] = {true, true, MakeVector(0, 0, 0), 1, 4, 6, 1.0f, 1.0f};
    f.Position = MakeVector(3, 0, 0);
    f.BaseDrift = MakeVector(0, 1, 0);
    f.Speed = std::sqrt(3.0f);
    f.Step(0);  // push (1, 0, 0) plus swirl along (3, 0, 0) x (0, 1, 0), plus the drift
    EXPECT_NEAR(f.Velocity.x, 1, 1e-5);
    EXPECT_NEAR(f.Velocity.y, 1, 1e-5);
    EXPECT_NEAR(f.Velocity.z, 1, 1e-5);
    // Without any pull the axis is the offset x (0, 1, 0).
    f.BaseDrift = MakeVector(0, 0, 0);
    f.Position = MakeVector(3, 0, 0);
    f.Speed = std::sqrt(2.0f);
    f.Step(0);
    EXPECT_NEAR(f.Velocity.x, 1, 1e-5);
    EXPECT_NEAR(std::fabs(f.Velocity.z), 1, 1e-5);
}

TEST(DriftField, PredictStepsAtMostOneSecondAndLeavesTheFieldAlone) {
    DriftField f;
    f.BaseDrift = MakeVector(0, 0, 1);
    f.Speed = 4;
    // An attractor whose pull changes along the way shows the step sizes.
    f.Count = 1;
    f.Entries[0] = {true, false, MakeVector(10, 0, 0), 100, 0, 50, 1.0f, 0};
    DriftField manual = f;
    manual.Step(1), manual.Step(1), manual.Step(0.5f);
    Vector3 p, v;
    f.Predict(2.5f, &p, &v);
    EXPECT_FLOAT_EQ(p.x, manual.Position.x);
    EXPECT_FLOAT_EQ(p.z, manual.Position.z);
    EXPECT_FLOAT_EQ(v.x, manual.Velocity.x);
    EXPECT_EQ(f.Position.z, 0.0f);
    EXPECT_EQ(f.Velocity.z, 0.0f);
    DriftField coarse = f;
    coarse.Step(2.5f);
    EXPECT_NE(coarse.Position.x, p.x) << "one long step differs from three short ones";
}

TEST(DriftField, AVelocityThatSumsToZeroStaysUnscaled) {
    DriftField f;
    f.BaseDrift = MakeVector(-1, 0, 0);
    f.Speed = 10;
    f.Count = 1;
    f.Entries[0] = {true, true, MakeVector(0, 0, 0), 1, 4, 6, 1.0f, 0};
    f.Position = MakeVector(3, 0, 0);  // push +1 cancels the drift -1
    f.Step(5);
    EXPECT_EQ(f.Position.x, 3.0f);
    EXPECT_EQ(VectorLength(f.Velocity), 0.0f);
}

}  // namespace
