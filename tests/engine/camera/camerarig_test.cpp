// Camera motions along their quintic polynomial and the rig built on them.
#include "engine/camera/camerarig.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/random.h"

namespace {

Vector3 V(float x, float y, float z) { return MakeVector(x, y, z); }

void Step(CamMotion& m, float seconds, float dt = 0.01f) {
    for (float t = 0; t < seconds - 1e-6f; t += dt) m.Update(dt);
}

// The end values are compared with EXPECT_EQ, not EXPECT_NEAR: the finished move has to stand on
// the target itself, so a result off by one rounding error fails.
TEST(CamMotion, MoveFromRestReachesTheTargetExactlyWithZeroVelocity) {
    CamMotion m;
    m.Set(V(0, 0, 0), V(0, 0, 0), V(0, 0, 0));
    m.MoveTo(2, V(10, 0, 0), V(0, 0, 0));
    m.Update(1.0f);
    EXPECT_NEAR(m.Position.x, 5.0f, 1e-4);  // symmetric polynomial: half way at half time
    EXPECT_GT(m.GetVelocity().x, 0.0f);
    m.Update(1.0f);
    EXPECT_EQ(m.Position.x, 10.0f);
    EXPECT_EQ(m.GetVelocity().x, 0.0f);
    EXPECT_FALSE(m.Moving);
}

// A wandering motion goes to a random point of the cube at a speed of 0.5
// to 1.5 times the cube's side a second (distance / speed), and starts its
// next move once 90 % of the last has passed, not before.
TEST(CamMotion, AWanderStartsItsNextMoveAtNinetyPercentOfTheLast) {
    // The goals are random, so a fixed seed keeps the five moves below the same from run to run.
    Rand15Seed(3);
    CamMotion m;
    m.Set(V(0, 0, 0), V(0, 0, 0), V(0, 0, 0));
    m.Wander(0.01f, -2.0f, 2.0f, 0.5f, 1.5f);
    ASSERT_TRUE(m.Moving) << "a resting motion sets off";
    for (int move = 0; move < 5; ++move) {
        SCOPED_TRACE(move);
        const Vector3 goal = m.TargetPos, from = m.StartPos;
        for (float c : {goal.x, goal.y, goal.z}) {
            EXPECT_GE(c, -2.0f);
            EXPECT_LT(c, 2.0f);
        }
        // The cube's side is 2 - (-2) = 4, so the speed lies between 0.5 * 4 = 2 and 1.5 * 4 = 6
        // units a second. A goal 3 units away may take 0.5 to 1.5 s.
        const float distance = VectorLength(VectorSub(goal, from));
        EXPECT_GE(m.Duration, distance / (1.5f * 4) - 1e-4f);
        EXPECT_LE(m.Duration, distance / (0.5f * 4) + 1e-4f);
        const float duration = m.Duration;
        // Up to 89 % the move goes on...
        while (m.Elapsed + 0.01f < 0.89f * duration) {
            m.Wander(0.01f, -2.0f, 2.0f, 0.5f, 1.5f);
            // The target's x stands for the whole move: it holds still while a move runs, and the
            // next random point is expected to change it.
            ASSERT_EQ(m.TargetPos.x, goal.x);
        }
        // ... and within a few steps past 90 % the next begins from where
        // the motion stands.
        for (int i = 0; i < int(0.02f * duration / 0.01f) + 3 && m.TargetPos.x == goal.x; ++i)
            m.Wander(0.01f, -2.0f, 2.0f, 0.5f, 1.5f);
        // The loop above has time to get from 89 % to 91 % with three steps to spare: a move of
        // 1.2 s allows int(2.4) + 3 = 5 steps.
        ASSERT_NE(m.TargetPos.x, goal.x);
        // The loop stops on the very call that changed the target, so the new move can be at most
        // one step of 0.01 s old.
        EXPECT_LT(m.Elapsed, 0.01f + 1e-6f) << "a fresh move";
    }
}

TEST(CamMotion, ANewMoveDuringAMoveKeepsPositionAndVelocityContinuous) {
    CamMotion m;
    m.MoveTo(2, V(10, 0, 0), V(0, 0, 0));
    m.Update(0.7f);
    const Vector3 p = m.Position, v = m.GetVelocity();
    m.MoveTo(3, V(-5, 4, 0), V(0, 0, 0));
    EXPECT_EQ(m.Position.x, p.x);
    EXPECT_NEAR(m.GetVelocity().x, v.x, 1e-4);
    m.Update(0.001f);
    // One tiny step must carry on along the old velocity. A new move that started from rest would
    // lag behind this point.
    EXPECT_NEAR(m.Position.x, p.x + v.x * 0.001f, 1e-3);
    // The time adds up to 3.001 s for a move of 3 s; running past the end must still stop exactly
    // on the target.
    m.Update(3.0f);
    EXPECT_EQ(m.Position.y, 4.0f);
}

TEST(CamMotion, DurationFromAccelerationAndInstantJumps) {
    CamMotion m;
    m.Acceleration = 2;
    // A duration of 0 asks for one worked out from the distance and Acceleration. Without an
    // acceleration, as with j below, the motion is at its target at once, before any Update.
    m.MoveTo(0, V(8, 0, 0), V(0, 0, 0));
    EXPECT_TRUE(m.Moving);
    EXPECT_FLOAT_EQ(m.Duration, 4.0f);  // 2 * sqrt(8 / 2)
    CamMotion j;
    j.MoveTo(0, V(8, 0, 0), V(0, 0, 0));
    EXPECT_FALSE(j.Moving);
    EXPECT_EQ(j.Position.x, 8.0f);
}

// Ease changes the timing, not the path: the eased motion passes the same points as the plain one
// at other moments.
TEST(CamMotion, EaseExponentWarpsTime) {
    CamMotion plain, eased;
    plain.MoveTo(2, V(10, 0, 0), V(0, 0, 0));
    eased.Ease = 2;
    eased.MoveTo(2, V(10, 0, 0), V(0, 0, 0));
    plain.Update(0.5f);
    eased.Update(1.0f);
    EXPECT_NEAR(eased.Position.x, plain.Position.x, 1e-4);  // (1/2)^2 * 2 = 0.5 s
}

TEST(CamMotion, LinearMovesAtConstantVelocity) {
    CamMotion m;
    m.SetLinear(true);
    m.MoveTo(4, V(8, 0, 0), V(0, 0, 0));
    // A quarter of the time must give a quarter of the way. Half time would prove nothing, since
    // the symmetric polynomial is half way there too.
    m.Update(1);
    EXPECT_FLOAT_EQ(m.Position.x, 2.0f);
    EXPECT_FLOAT_EQ(m.GetVelocity().x, 2.0f);
}

TEST(CamMotion, OffsetAndRetargetShiftAMoveInProgress) {
    CamMotion m;
    m.MoveTo(2, V(10, 0, 0), V(0, 0, 0));
    m.Update(1);
    m.Offset(V(0, 3, 0));
    EXPECT_FLOAT_EQ(m.Position.y, 3.0f);
    // The end of the move keeps y at 3, so Offset has to shift the target along with the position;
    // otherwise this update would bring y back to 0.
    m.Update(1);
    EXPECT_FLOAT_EQ(m.Position.y, 3.0f);
    EXPECT_FLOAT_EQ(m.Position.x, 10.0f);
    const Vector3 t = V(1, 1, 1);
    m.Retarget(nullptr, &t);  // not moving: placed at the target
    EXPECT_FALSE(m.Moving);
    EXPECT_EQ(m.Position.z, 1.0f);
}

TEST(CameraRig, YawTakesTheShorterWayThroughPi) {
    CameraRig rig;
    // OrbitMotion keeps pitch in x, yaw in y and distance in z.
    rig.OrbitMotion.Set(V(0, 3.0f, 10), V(0, 0, 0), V(0, 0, 0));
    rig.Upright = true;
    rig.MaxDistance = 100;
    rig.OrbitTo(1, 10, V(0, 0, 0), V(0, -3.0f, 0), false);
    // From 3.0 straight to -3.0 is a turn of 6 radians; the other way is 2 pi - 6 = 0.283. The
    // target is therefore stored as -3 + 2 pi, outside the range of -pi to pi, and the yaw rises
    // towards it.
    EXPECT_NEAR(rig.OrbitMotion.TargetPos.y, 3.2831853f, 1e-5);
    rig.Update(0.5f);
    EXPECT_GT(rig.OrbitMotion.Position.y, 3.0f);
}

TEST(CameraRig, OrbitZoomStopsAtTheMaximumDistance) {
    CameraRig rig;
    rig.Upright = true;
    rig.MinDistance = 1;
    rig.MaxDistance = 200;
    rig.Place(0, V(0, 0, -100), V(0, 0, 0));
    rig.Orbit(1, 0, 0, 1);  // e^1 * 100 = 271.8
    // The limit applies to the target as soon as Orbit is called, so the move ends at 200 instead
    // of being cut off on its way.
    EXPECT_FLOAT_EQ(rig.OrbitMotion.TargetPos.z, 200.0f);
    rig.Update(2);
    EXPECT_NEAR(VectorLength(rig.Eye), 200.0f, 1e-2);
}

TEST(CameraRig, UprightNeverPitchesPast89Degrees) {
    CameraRig rig;
    rig.Upright = true;
    rig.MinDistance = 1;
    rig.MaxDistance = 1000;
    rig.Place(0, V(0, 0, -100), V(0, 0, 0));
    for (int i = 0; i < 10; ++i) {
        // Ten pushes ask for 5 radians in all, and the fourth already passes the limit (2.0
        // against about 1.553). Each push takes 0.1 s and gets 0.2 s of updates, so it is over
        // before the next.
        rig.Orbit(0.1f, 0.5f, 0, 0);
        for (int k = 0; k < 20; ++k) {
            rig.Update(0.01f);
            EXPECT_LE(rig.OrbitMotion.Position.x, CameraRig::kUprightPitch + 1e-5f);
        }
    }
    EXPECT_FLOAT_EQ(rig.OrbitMotion.TargetPos.x, CameraRig::kUprightPitch);
    rig.Orbit(0, -10, 0, 0);
    EXPECT_FLOAT_EQ(rig.OrbitMotion.TargetPos.x, -CameraRig::kUprightPitch);
}

// Without upright, a finished relative move folds its angles into the base
// orientation: the eye stays where the move left it.
TEST(CameraRig, RelativeMovesFoldIntoTheBaseOrientation) {
    CameraRig rig;
    rig.MaxDistance = 1000;
    rig.Place(0, V(0, 0, -50), V(0, 0, 0));
    rig.Update(0);
    rig.Orbit(1, 0.3f, 0.4f, 0);
    rig.Update(0.5f);
    rig.Update(0.5f);
    const Vector3 eye = rig.Eye;
    EXPECT_EQ(rig.OrbitMotion.Position.x, 0.0f) << "folded";
    EXPECT_EQ(rig.OrbitMotion.Position.y, 0.0f);
    // The eye is now computed from the new base with both angles at zero. Angles lost in the fold,
    // or applied twice, would make it jump here.
    rig.Update(0.1f);
    EXPECT_NEAR(rig.Eye.x, eye.x, 1e-3);
    EXPECT_NEAR(rig.Eye.y, eye.y, 1e-3);
    EXPECT_NEAR(VectorLength(rig.Eye), 50.0f, 1e-3);
    // A second relative move continues from the folded orientation.
    rig.Orbit(1, -0.3f, -0.4f, 0);
    rig.Update(1);
    // Opposite angles about the folded axes need not lead back to the first eye, because rotations
    // do not commute; only the distance is sure to stay.
    EXPECT_NEAR(VectorLength(rig.Eye), 50.0f, 1e-3);
    const Vector3 o = rig.GetOrientation();
    EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y));
}

TEST(CameraRig, PlaceAndViewMatrixLookAtTheTarget) {
    CameraRig rig;
    rig.Upright = true;
    rig.MaxDistance = 1000;
    for (const Vector3& eye : {V(0, 0, -50), V(30, 20, 10), V(-5, 40, 25)}) {
        rig.Place(0, eye, V(1, 2, 3));
        // No time passes, but the update is what brings Eye in line with the new placement.
        rig.Update(0);
        EXPECT_NEAR(rig.Eye.x, eye.x, 1e-3);
        EXPECT_NEAR(rig.Eye.y, eye.y, 1e-3);
        EXPECT_NEAR(rig.Eye.z, eye.z, 1e-3);
        // The target lies straight ahead in view space.
        const Vector3 t = TransformCoord(V(1, 2, 3), rig.GetViewMatrix());
        EXPECT_NEAR(t.x, 0, 1e-3);
        EXPECT_NEAR(t.y, 0, 1e-3);
        EXPECT_GT(t.z, 0);
    }
}

TEST(CameraRig, FreeModeFliesTheEyeAndKeepsTheView) {
    CameraRig rig;
    rig.MaxDistance = 1000;
    rig.Place(0, V(0, 0, -50), V(0, 0, 0));
    rig.SetFreeMode(true);
    // No Update has run since Place, so the switch itself must hand the current eye over to
    // EyeMotion.
    EXPECT_NEAR(rig.EyeMotion.Position.z, -50, 1e-3);
    rig.FlyTo(2, V(10, 0, -40), V(0, 0, 0), CameraRig::kKeepRoll, false, true);
    EXPECT_TRUE(rig.IsMoving());
    rig.Update(2);
    EXPECT_FALSE(rig.IsMoving());
    EXPECT_FLOAT_EQ(rig.Eye.x, 10);
    rig.SetFreeMode(false);
    rig.Update(0);
    // Back in orbit mode the eye must be where the flight ended. An orbit left at its old values
    // would put it at (0, 0, -50) again.
    EXPECT_NEAR(rig.Eye.x, 10, 1e-3);
    EXPECT_NEAR(rig.Eye.z, -40, 1e-3);
}

}  // namespace
