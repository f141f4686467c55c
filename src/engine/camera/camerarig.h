#pragma once
// Room camera: the camera rig with its smooth motions (camerarig.h) and the
// drift field ships use to predict their drift (driftfield.h).
//
// The camera rig of every 3D view. CamMotion moves a three-component value
// (a position, or angles and a distance) to a target in a given time along
// a quintic polynomial that matches position, velocity and acceleration at
// both ends, so a move started during another continues without a jerk (or
// at constant velocity when linear). CameraRig combines five motions into a
// camera that orbits a look-at point (pitch, yaw, distance, roll, relative to
// a base orientation that relative moves fold into) or flies freely (eye and
// look-at point). Plain values, no device; any thread that owns them.

#include "basic/maths/commonmath.h"

struct CamMotionState {
    Vector3 StartPos, StartVel, StartAcc, TargetPos;
    float Duration = 0, Elapsed = 0;
    bool Moving = false;
};

class CamMotion {
public:
    void Set(const Vector3& position, const Vector3& velocity, const Vector3& acceleration);
    void MoveTo(float duration, const Vector3& target, const Vector3& targetVelocity);
    void Update(float dt);
    Vector3 GetVelocity() const;
    Vector3 GetAcceleration() const;
    void SetLinear(bool linear);
    void Offset(const Vector3& delta);
    void Retarget(const Vector3* newStart, const Vector3* newTarget);
    // Random wandering (a camera shake): advances the motion; once its move
    // is 90 % done (or it rests) it starts a move to a random point of the
    // cube [low, high)^3 at a speed in [speedLow, speedHigh) x (high - low),
    // taking distance / speed.
    void Wander(float dt, float low, float high, float speedLow, float speedHigh);
    CamMotionState Snapshot() const;

    bool Linear = false;
    float Acceleration = 0;
    float Ease = 0;
    bool Moving = false;
    Vector3 StartPos, StartVel, StartAcc;
    Vector3 TargetPos, TargetVel, TargetAcc;
    float Duration = 0;
    Vector3 Position;
    float Elapsed = 0;
    bool WrapAngles = false;
    Vector3 Velocity, Accel;
    Vector3 C[6];   // position coefficients, seconds
    Vector3 CV[5];  // velocity coefficients
    Vector3 CA[4];  // acceleration coefficients

private:
    void Coefficients();
    float WarpedTime() const;
};

class CameraRig {
public:
    static constexpr float kKeepRoll = 3.4028235e38f;
    static constexpr float kUprightPitch = 1.553343f;

    void Update(float dt);
    void SetFreeMode(bool free);
    void Place(float roll, const Vector3& eye, const Vector3& target);
    void FlyTo(float time, const Vector3& eye, const Vector3& target, float roll, bool moveTarget, bool moveEye);
    void OrbitTo(float time, float distance, const Vector3& target, const Vector3& angles, bool moveTarget);
    void FrameTarget(float time, float distance, const Vector3& target, const Vector3& from, float roll,
                     bool moveTarget);
    void Orbit(float time, float deltaPitch, float deltaYaw, float zoom);
    void SetDistance(float time, float distance);
    void Roll(float time, float angle);
    void LookAt(float time, const Vector3& point);
    void Approach(float distance);
    void ScaleDistance(float factor);
    bool IsMoving() const;
    Vector3 GetOrientation() const;
    Matrix4 GetViewMatrix() const;

    bool Free = false;
    float MinDistance = 0, MaxDistance = 0;
    bool Tracking = false;
    bool Upright = false;
    bool LogDistance = false;
    CamMotion OrbitMotion;   // pitch, yaw, distance (or its logarithm)
    CamMotion TargetMotion;  // look-at point
    CamMotion RollMotion;    // third component: roll
    Matrix4 Base = IdentityMatrix();
    Matrix4 ViewRotation = IdentityMatrix();
    CamMotion EyeMotion;
    CamMotion FreeAngles;  // third component: roll
    Vector3 Eye;

private:
    void Fold();
    void Unfold();
    float DistanceValue(float d) const;
    float DistanceOf(float v) const;
};

// Angle wrapped into [-pi, pi) by adding or subtracting 2 pi once.
float WrapAngleOnce(float a);
