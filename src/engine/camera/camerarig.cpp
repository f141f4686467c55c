/*
 * Moves a camera along timed curves, either circling a target or flying freely. Each CamMotion
 * carries one vector from its present state to a goal, and CameraRig combines several: in orbit
 * mode one vector holds pitch, yaw and distance, while in free mode the eye has its own motion.
 * Calls such as FlyTo or Orbit with a positive time only start motions; Update advances them and
 * derives the eye, so it must run before the view matrix is read. Unless the rig is upright, part
 * of the rotation is kept in Base, and the orbit angles are relative to it.
 */
#include "engine/camera/camerarig.h"

#include <algorithm>
#include <cmath>

#include "basic/maths/angles.h"
#include "basic/render/dutils.h"

namespace {

// FrameTarget and LookAt add this pitch and subtract the yaw below, so the camera stands off the
// line through the two points instead of exactly on it.
constexpr float kFramePitch = 0.34906587f;  // 20 degrees
constexpr float kFrameYaw = 0.43633232f;    // 25 degrees

Vector3 V(float x, float y, float z) { return MakeVector(x, y, z); }

// Evaluates a polynomial whose constant term is c[0]; n must be at least 1. With coefficients 1,
// 2, 3 and t = 2 it goes 3, then 3*2+2 = 8, then 8*2+1 = 17.
Vector3 Horner(const Vector3* c, int n, float t) {
    Vector3 r = c[n - 1];
    for (int k = n - 2; k >= 0; --k) r = VectorAdd(VectorScale(r, t), c[k]);
    return r;
}

Matrix4 Euler(float pitch, float yaw, float roll) {
    Matrix4 m;
    EulerToMatrix(&m, Vector3{}, V(pitch, yaw, roll));
    return m;
}

// Pitch and yaw of a direction (normalised first).
void AnglesOf(const Vector3& dir, float* pitch, float* yaw) {
    // Yaw is measured from +z towards +x, so (0,0,1) gives 0 and (1,0,0) a quarter turn. The clamp
    // keeps rounding from pushing y just past 1, where asin would return NaN.
    const Vector3 n = NormalizedVector(dir);
    *pitch = std::asin(std::clamp(n.y, -1.0f, 1.0f));
    *yaw = std::atan2(n.x, n.z);
}

// Compares each axis on its own, not the distance. Callers use it to avoid taking a direction
// between two points that coincide.
bool Differs(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) >= 0.0001f || std::fabs(a.y - b.y) >= 0.0001f || std::fabs(a.z - b.z) >= 0.0001f;
}

}  // namespace

// Adds or takes off a single turn, so the result lies in [-pi, pi) only for inputs from -3 pi up
// to, but not including, 3 pi. Applied to a difference of angles it gives the shorter way round:
// 3.5 becomes about -2.78.
float WrapAngleOnce(float a) {
    if (a >= kPi) return a - kTwoPi;
    if (a < -kPi) return a + kTwoPi;
    return a;
}

// ============================================================================
// CamMotion
// ============================================================================

void CamMotion::Set(const Vector3& p, const Vector3& v, const Vector3& a) {
    // Stops any motion and makes start, goal and present state equal. The curve coefficients may
    // stay stale, because the getters read the plain fields while Moving is false.
    Moving = false;
    StartPos = TargetPos = Position = p;
    StartVel = TargetVel = Velocity = v;
    StartAcc = TargetAcc = Accel = Linear ? Vector3{} : a;
    Duration = 0;
    Elapsed = 0;
}

// Fits the curve to the start and target values. Duration must be above zero because it is a
// divisor; MoveTo sees to that, and Retarget comes here only during a move. A linear motion needs
// just its constant velocity.
void CamMotion::Coefficients() {
    const float T = Duration;
    if (Linear) {
        Velocity = VectorScale(VectorSub(TargetPos, StartPos), 1.0f / T);
        return;
    }
    const Vector3 P = StartPos, Vv = StartVel, A = StartAcc, Q = TargetPos, W = TargetVel, B = TargetAcc;
    // The c values use time scaled to 0..1, hence the factors T and T squared on velocity and
    // acceleration. A move from 0 to 1 at rest at both ends gives c3 = 10, c4 = -15, c5 = 6 and
    // zero for the others.
    Vector3 c0 = P, c1 = VectorScale(Vv, T), c2 = VectorScale(A, T * T / 2);
    // c5 = 6Q - 3TW + T^2 B / 2 - c2 - 3c1 - 6c0
    Vector3 c5 = VectorSub(VectorAdd(VectorScale(Q, 6), VectorScale(B, T * T / 2)), VectorScale(W, 3 * T));
    c5 = VectorSub(c5, VectorAdd(c2, VectorAdd(VectorScale(c1, 3), VectorScale(c0, 6))));
    // c4 = (T^2 B - 14 c5 + 4 c2) / 6 + c1 + c0 - Q
    Vector3 c4 = VectorScale(VectorAdd(VectorSub(VectorScale(B, T * T), VectorScale(c5, 14)), VectorScale(c2, 4)),
                             1.0f / 6.0f);
    c4 = VectorSub(VectorAdd(c4, VectorAdd(c1, c0)), Q);
    // c3 = Q - c5 - c4 - c2 - c1 - c0
    Vector3 c3 = VectorSub(Q, VectorAdd(c5, VectorAdd(c4, VectorAdd(c2, VectorAdd(c1, c0)))));
    const Vector3 cs[6] = {c0, c1, c2, c3, c4, c5};
    // Converts to real time by dividing the k-th coefficient by T to the power k. For the 0 to 1
    // move with T = 2, C[3] is 10/8 = 1.25, and the position after one second is 0.5.
    float tk = 1;
    for (int k = 0; k < 6; ++k) {
        C[k] = VectorScale(cs[k], 1.0f / tk);
        tk *= T;
    }
    // Velocity and acceleration are the first and second derivatives of the same polynomial, so
    // they must be rebuilt whenever C changes.
    for (int k = 0; k < 5; ++k) CV[k] = VectorScale(C[k + 1], float(k + 1));
    for (int k = 0; k < 4; ++k) CA[k] = VectorScale(CV[k + 1], float(k + 1));
}

float CamMotion::WarpedTime() const {
    // Bends time but keeps both ends in place. With Ease 2 and a duration of 4, two seconds
    // elapsed count as 0.25 * 4 = 1, so the motion starts more slowly.
    if (Ease > 0 && Duration > 0) return std::pow(Elapsed / Duration, Ease) * Duration;
    return Elapsed;
}

Vector3 CamMotion::GetVelocity() const {
    // Update does not refresh the Velocity field during a curved move, so it is worked out from
    // the curve here. For linear or resting motions the field itself is right.
    if (Moving && !Linear) return Horner(CV, 5, WarpedTime());
    return Velocity;
}

Vector3 CamMotion::GetAcceleration() const {
    if (Moving && !Linear) return Horner(CA, 4, WarpedTime());
    return Accel;
}

void CamMotion::MoveTo(float T, const Vector3& target, const Vector3& targetVelocity) {
    // Without a given time, derives one from Acceleration: speeding up over half the way and
    // braking over the rest takes 2 * sqrt(distance / acceleration). A distance of 100 at 4 takes
    // 10. Zero distance leaves T at 0, which becomes a jump below.
    if (T <= 0 && Acceleration > 0) T = 2.0f * std::sqrt(VectorLength(VectorSub(target, Position)) / Acceleration);
    if (T <= 0) {
        Set(target, targetVelocity, Vector3{});
        return;
    }
    // Interrupting a curved move: the live velocity and acceleration are read from the old curve
    // before it is overwritten. Without this the new move would start from stale values and the
    // camera would jerk.
    if (Moving && !Linear) {
        Velocity = GetVelocity();
        Accel = GetAcceleration();
    }
    StartPos = Position;
    StartVel = Velocity;
    StartAcc = Linear ? Vector3{} : Accel;
    TargetPos = target;
    TargetVel = targetVelocity;
    TargetAcc = Vector3{};
    Duration = T;
    Coefficients();
    Elapsed = 0;
    Moving = true;
    // Wrapping is switched off by each new move, so a caller that wants it must set WrapAngles
    // after MoveTo, as FlyTo does.
    WrapAngles = false;
}

void CamMotion::Wander(float dt, float low, float high, float speedLow, float speedHigh) {
    Update(dt);
    // A new goal is chosen once 90% of the time has passed, for example after 9 of 10 seconds. The
    // motion still has speed then, and MoveTo carries it over, so the wandering doesn't halt at
    // each goal.
    if (Moving && Elapsed < 0.9f * Duration) return;
    Vector3 goal;
    float duration = 0;
    WanderPick(Position, low, high, speedLow, speedHigh, &goal, &duration);
    MoveTo(duration, goal, Vector3{});
}

void CamMotion::Update(float dt) {
    if (!Moving) return;
    Elapsed += dt;
    // The end state is copied from the goal, so rounding in the polynomial leaves no error. Time
    // beyond the end is dropped.
    if (Elapsed >= Duration) {
        Position = TargetPos;
        Velocity = TargetVel;
        Accel = TargetAcc;
        Moving = false;
    } else if (Linear) {
        Position = VectorAdd(StartPos, VectorScale(Velocity, Elapsed));
    } else {
        Position = Horner(C, 6, WarpedTime());
    }
    // Only the reported y and z are wrapped. The curve stays unwrapped, so the next step still
    // computes a continuous path; x is left as it is.
    if (WrapAngles) {
        Position.y = WrapAngleOnce(Position.y);
        Position.z = WrapAngleOnce(Position.z);
    }
}

void CamMotion::SetLinear(bool linear) {
    if (linear == Linear) return;
    // Read before the switch, since the getters depend on Linear. Set then needs the new mode,
    // because it drops the acceleration for linear motion, and it ends any move under way.
    const Vector3 p = Position, v = GetVelocity(), a = GetAcceleration();
    Linear = linear;
    Set(p, v, a);
}

// Shifts the whole path without disturbing a running move. Only C[0] holds a position; the other
// coefficients describe velocity and higher terms, which a constant shift does not change.
void CamMotion::Offset(const Vector3& d) {
    Position = VectorAdd(Position, d);
    StartPos = VectorAdd(StartPos, d);
    TargetPos = VectorAdd(TargetPos, d);
    C[0] = VectorAdd(C[0], d);
}

void CamMotion::Retarget(const Vector3* newStart, const Vector3* newTarget) {
    // At rest a new start means nothing and is ignored, while a new target is taken at once as a
    // jump.
    if (!Moving) {
        if (newTarget) Set(*newTarget, TargetVel, Vector3{});
        return;
    }
    // Duration and Elapsed are kept, so the move still ends on time, but the position changes to
    // the new curve at the next Update.
    if (newStart) StartPos = *newStart;
    if (newTarget) TargetPos = *newTarget;
    Coefficients();
}

CamMotionState CamMotion::Snapshot() const {
    CamMotionState s;
    s.StartPos = StartPos, s.StartVel = StartVel, s.StartAcc = StartAcc, s.TargetPos = TargetPos;
    s.Duration = Duration, s.Elapsed = Elapsed, s.Moving = Moving;
    return s;
}

// ============================================================================
// CameraRig
// ============================================================================

float CameraRig::DistanceValue(float d) const { return LogDistance ? std::log(d) : d; }
// Inverse of DistanceValue. In logarithmic form a motion passes through equal ratios: halfway
// between 10 and 1000 lies 100. The distance must then be above zero.
float CameraRig::DistanceOf(float v) const { return LogDistance ? std::exp(v) : v; }

void CameraRig::Update(float dt) {
    // The target goes first, because the orbit eye below is placed relative to its new position.
    TargetMotion.Update(dt);
    if (Free) {
        EyeMotion.Update(dt);
        FreeAngles.Update(dt);
        Eye = EyeMotion.Position;
        return;
    }
    // Taken before the motions advance, so the step in which both come to rest can be recognised
    // below.
    const bool wasMoving = OrbitMotion.Moving || RollMotion.Moving;
    OrbitMotion.Update(dt);
    RollMotion.Update(dt);
    const Vector3 o = OrbitMotion.Position;
    ViewRotation = MultiplyMatrix(Euler(o.x, o.y, RollMotion.Position.z), Base);
    // Once all turning has ended, the angles are moved into Base and restart at zero. The product
    // is unchanged, so the picture does not jump; only the distance in z is kept.
    if (!Upright && wasMoving && !OrbitMotion.Moving && !RollMotion.Moving) {
        Base = ViewRotation;
        OrbitMotion.Set(V(0, 0, o.z), Vector3{}, Vector3{});
        RollMotion.Set(Vector3{}, Vector3{}, Vector3{});
    }
    float d = DistanceOf(o.z);
    // The lower limit is applied to the eye, not to the stored distance. Tracking lifts it,
    // because Orbit then asks for a distance of only 0.1.
    if (!Tracking && d < MinDistance) d = MinDistance;
    Eye = VectorAdd(TargetMotion.Position, TransformNormal(V(0, 0, d), ViewRotation));
}

// Moves the present angles into Base without changing the view. Offset is used instead of Set so
// running moves go on: an angle at 0.3 heading for 0.5 becomes 0 heading for 0.2.
void CameraRig::Fold() {
    if (Upright) return;
    const Vector3 o = OrbitMotion.Position;
    const float roll = RollMotion.Position.z;
    Base = MultiplyMatrix(Euler(o.x, o.y, roll), Base);
    OrbitMotion.Offset(V(-o.x, -o.y, 0));
    RollMotion.Offset(V(0, 0, -roll));
}

void CameraRig::Unfold() {
    // Upright angles are absolute already (the base stays the identity).
    if (Upright) return;
    // Folding first puts the entire rotation into Base, from which absolute angles can be read.
    // FlyTo and OrbitTo need this because their goals are absolute.
    Fold();
    Vector3 a;
    DirectionToAngles(&a, Base);
    Base = IdentityMatrix();
    OrbitMotion.Offset(V(a.x - OrbitMotion.Position.x, a.y - OrbitMotion.Position.y, 0));
    RollMotion.Offset(V(0, 0, a.z - RollMotion.Position.z));
}

void CameraRig::SetFreeMode(bool free) {
    if (free == Free) return;
    // Brings Eye and ViewRotation up to date without advancing time. It must run before Free
    // changes, because Update follows the old mode.
    Update(0);
    if (free) {
        EyeMotion.Set(Eye, Vector3{}, Vector3{});
        FreeAngles.Set(V(0, 0, RollMotion.Position.z), Vector3{}, Vector3{});
    } else {
        // The orbit is rebuilt from where the eye and target are now, so the angles are absolute
        // and Base must be the identity.
        Base = IdentityMatrix();
        const Vector3 diff = VectorSub(Eye, TargetMotion.Position);
        float pitch, yaw;
        AnglesOf(diff, &pitch, &yaw);
        OrbitMotion.Set(V(pitch, yaw, DistanceValue(VectorLength(diff))), Vector3{}, Vector3{});
        RollMotion.Set(FreeAngles.Position, Vector3{}, Vector3{});
        Tracking = false;
    }
    Free = free;
}

void CameraRig::Place(float roll, const Vector3& eye, const Vector3& target) {
    if (Free) {
        EyeMotion.Set(eye, Vector3{}, Vector3{});
        FreeAngles.Set(V(0, 0, roll), Vector3{}, Vector3{});
    } else {
        const Vector3 diff = VectorSub(eye, target);
        float pitch, yaw;
        AnglesOf(diff, &pitch, &yaw);
        OrbitMotion.Set(V(pitch, yaw, DistanceValue(VectorLength(diff))), Vector3{}, Vector3{});
        RollMotion.Set(V(0, 0, roll), Vector3{}, Vector3{});
        Base = IdentityMatrix();
        ViewRotation = Euler(pitch, yaw, roll);
        Tracking = false;
    }
    TargetMotion.Set(target, Vector3{}, Vector3{});
    // Computes the eye at once, so it is right even before the next Update.
    if (!Free) Eye = VectorAdd(target, TransformNormal(V(0, 0, VectorLength(VectorSub(eye, target))), ViewRotation));
    else Eye = eye;
}

void CameraRig::FlyTo(float time, const Vector3& eye, const Vector3& target, float roll, bool moveTarget,
                      bool moveEye) {
    if (Free) {
        if (moveEye) EyeMotion.MoveTo(time, eye, Vector3{});
        if (roll != kKeepRoll) {
            const float cur = FreeAngles.Position.z;
            // Turns the shorter way: from 3.0 to -3.0 the difference -6.0 wraps to about 0.28, so
            // the goal is 3.28 and not almost a full turn back.
            FreeAngles.MoveTo(time, V(0, 0, cur + WrapAngleOnce(roll - cur)), Vector3{});
            FreeAngles.WrapAngles = true;
        }
    } else {
        Unfold();
        const Vector3 diff = VectorSub(eye, target);
        float pitch, yaw;
        AnglesOf(diff, &pitch, &yaw);
        const float curYaw = OrbitMotion.Position.y;
        OrbitMotion.MoveTo(time, V(pitch, curYaw + WrapAngleOnce(yaw - curYaw), DistanceValue(VectorLength(diff))),
                           Vector3{});
        // kKeepRoll is a marker compared exactly, so callers must pass it unaltered. Any other
        // value starts a roll.
        if (roll != kKeepRoll) {
            const float cur = RollMotion.Position.z;
            RollMotion.MoveTo(time, V(0, 0, cur + WrapAngleOnce(roll - cur)), Vector3{});
        }
        Tracking = false;
    }
    if (moveTarget) TargetMotion.MoveTo(time, target, Vector3{});
}

void CameraRig::OrbitTo(float time, float distance, const Vector3& target, const Vector3& angles, bool moveTarget) {
    if (Free) return;
    Unfold();
    const float curYaw = OrbitMotion.Position.y, curRoll = RollMotion.Position.z;
    // Yaw and roll take the shorter way round, while pitch is used as given.
    OrbitMotion.MoveTo(time, V(angles.x, curYaw + WrapAngleOnce(angles.y - curYaw), DistanceValue(distance)),
                       Vector3{});
    RollMotion.MoveTo(time, V(0, 0, curRoll + WrapAngleOnce(angles.z - curRoll)), Vector3{});
    if (moveTarget) TargetMotion.MoveTo(time, target, Vector3{});
    Tracking = false;
}

void CameraRig::FrameTarget(float time, float distance, const Vector3& target, const Vector3& from, float roll,
                            bool moveTarget) {
    if (Free || !Differs(target, from)) return;
    float pitch, yaw;
    AnglesOf(VectorSub(target, from), &pitch, &yaw);
    pitch += kFramePitch;
    yaw -= kFrameYaw;
    // Builds a direction from pitch and yaw, the reverse of AnglesOf. As the angles come from the
    // line running from the point to the target, the eye lands beyond the target and looks back,
    // with that point behind it.
    const Vector3 eye = VectorAdd(
        target, VectorScale(V(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)), distance));
    FlyTo(time, eye, target, roll, moveTarget, true);
}

void CameraRig::Orbit(float time, float deltaPitch, float deltaYaw, float zoom) {
    if (Free) return;
    Fold();
    // Adds to the goal rather than the present angle, so repeated calls during a move add up
    // instead of losing the part not yet travelled.
    float pitch = OrbitMotion.TargetPos.x + deltaPitch;
    if (Upright) pitch = std::clamp(pitch, -kUprightPitch, kUprightPitch);
    const float yaw = OrbitMotion.TargetPos.y + deltaYaw;
    float dist;
    if (Tracking) {
        dist = DistanceValue(0.1f);
        // While tracking, zoom shifts the target along the line of sight instead of changing the
        // distance: 0.5 moves it 500 units back towards the eye's side.
        const Vector3 dir = NormalizedVector(VectorSub(TargetMotion.Position, Eye));
        TargetMotion.MoveTo(time, VectorSub(TargetMotion.TargetPos, VectorScale(dir, zoom * 1000.0f)), Vector3{});
    } else {
        // Zoom is an exponent, so 0.1 lengthens the distance by about 10.5% and -0.1 undoes it,
        // unless a limit cut in.
        float d = DistanceOf(OrbitMotion.TargetPos.z) * std::exp(zoom);
        d = std::clamp(d, MinDistance, MaxDistance);
        dist = DistanceValue(d);
    }
    OrbitMotion.MoveTo(time, V(pitch, yaw, dist), Vector3{});
}

void CameraRig::SetDistance(float time, float distance) {
    if (Free) return;
    // The angles keep their goals, but their move restarts with the new time, since all three
    // share one motion.
    OrbitMotion.MoveTo(time, V(OrbitMotion.TargetPos.x, OrbitMotion.TargetPos.y, DistanceValue(distance)), Vector3{});
}

void CameraRig::Roll(float time, float angle) {
    if (Free) return;
    RollMotion.MoveTo(time, V(0, 0, RollMotion.TargetPos.z + angle), Vector3{});
}

void CameraRig::LookAt(float time, const Vector3& point) {
    if (Free) return;
    Fold();
    const Vector3 t = TargetMotion.Position;
    if (!Differs(t, point)) return;
    // The orbit angles count from Base after Fold, so the direction must be taken into Base's
    // frame before its angles are read.
    const Vector3 local = TransformNormal(VectorSub(t, point), InverseMatrix(Base));
    float pitch, yaw;
    AnglesOf(local, &pitch, &yaw);
    OrbitMotion.MoveTo(time, V(pitch + kFramePitch, yaw - kFrameYaw, OrbitMotion.TargetPos.z), Vector3{});
}

void CameraRig::Approach(float distance) {
    if (Free) return;
    Update(0);
    const Vector3 dir = NormalizedVector(VectorSub(TargetMotion.Position, Eye));
    // Brings the target to the eye: it is placed at the given distance along the line of sight,
    // and the orbit distance is set to match. The eye therefore stays put, unless the minimum
    // distance pushes it out.
    TargetMotion.Set(VectorAdd(Eye, VectorScale(dir, distance)), Vector3{}, Vector3{});
    OrbitMotion.Set(V(OrbitMotion.Position.x, OrbitMotion.Position.y, DistanceValue(distance)), Vector3{}, Vector3{});
    Fold();
}

void CameraRig::ScaleDistance(float factor) {
    if (Free) return;
    MinDistance *= factor;
    // In logarithmic form, adding log(factor) multiplies the distance: a factor of 2 adds about
    // 0.69. Offset treats start and goal alike, so a running zoom continues.
    OrbitMotion.Offset(V(0, 0, LogDistance ? std::log(factor) : factor));
}

bool CameraRig::IsMoving() const {
    // Only motions that the current mode advances are counted; one left over from the other mode
    // would otherwise never finish.
    if (Free) return EyeMotion.Moving || TargetMotion.Moving || FreeAngles.Moving;
    return OrbitMotion.Moving || TargetMotion.Moving || RollMotion.Moving;
}

Vector3 CameraRig::GetOrientation() const {
    if (Free) {
        float pitch, yaw;
        AnglesOf(VectorSub(Eye, TargetMotion.Position), &pitch, &yaw);
        return V(pitch, yaw, -FreeAngles.Position.z);
    }
    Vector3 a;
    DirectionToAngles(&a, ViewRotation);
    return a;
}

Matrix4 CameraRig::GetViewMatrix() const {
    if (Free) return LookAtMatrix(Eye, TargetMotion.Position, V(0, 1, 0), -FreeAngles.Position.z);
    // Undoes the eye's position, then its rotation. The eye sits on the +z side of the target and
    // looks back along -z, so a half turn about y makes the viewing direction +z.
    return MultiplyMatrix(MultiplyMatrix(TranslationMatrix(-Eye.x, -Eye.y, -Eye.z), InverseMatrix(ViewRotation)),
                          RotationYMatrix(-kPi));
}
