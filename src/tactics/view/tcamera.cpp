// The battle camera controller: the camera commands of scripts and the
// battle screen, the relative camera points, the follow camera, the
// three-screen views, keeping the eye out of ships and inside the playing
// field, the camera flash and the automatic cinematic camera.
//
// Camera slots of the scene (SScene::HeadCamPos / HeadView): 0 the left
// screen, 1 the centre, 2 the right, 3 the previous frame's camera; the
// render camera is the scene's CamPos / View.
#include <algorithm>
#include <cmath>
#include <vector>

#include "astron/asystem.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "engine/effects/dflares.h"
#include "script/scripthost.h"
#include "tactics/scene/tscene.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/view/tview.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "basic/maths/angles.h"

namespace {

// The camera never leaves a sphere of at least this radius.
constexpr float kMinFieldRadius = 70000.0f;

// Every random choice in this file draws through here, so one more or one fewer call shifts the
// results of all later draws from the same generator.
float Random01() { return float(ScriptRand()) / 32768.0f; }
float RandomAngle(float maxDeg) { return (Random01() * 2 - 1) * maxDeg * kDegree; }
// Picks points in a cube and redraws those outside the unit ball, since keeping the corners would
// favour diagonal directions. Points very near the centre are redrawn too, because they have no
// usable direction to normalize. The number of draws therefore varies from call to call.
Vector3 RandomDirection() {
    Vector3 v;
    do {
        // One draw at a time, z first (the order the recorded runs were made
        // with): the order of a call's arguments is the compiler's.
        v.z = Random01() * 2 - 1;
        v.y = Random01() * 2 - 1;
        v.x = Random01() * 2 - 1;
    } while (VectorLength(v) < 1e-3f || VectorLength(v) > 1);
    return NormalizedVector(v);
}

// Brings an angle into -pi..pi by whole turns, so a difference of 350 degrees becomes -10. It
// loops once per turn and is meant for angles only a few turns out.
float WrapPi(float a) {
    while (a > kPi) a -= 2 * kPi;
    while (a < -kPi) a += 2 * kPi;
    return a;
}

// The scene entity behind a script object (ships, gates, shots), or null.
SEntity* EntityOf(Vars* object) { return object ? dynamic_cast<SEntity*>(object) : nullptr; }

// The object must not be null: EntityOf accepts null, but the fallback below calls through the
// pointer.
Vector3 PositionOf(Vars* object) {
    if (SEntity* e = EntityOf(object)) return e->WorldPos;
    const ScriptVector p = object->GetPosition();
    return MakeVector(p.x, p.y, p.z);
}

// Compares axis by axis with a small tolerance, so that rounding from resolving the same point
// through two matrices does not count as a move.
bool Differs(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) >= 1e-4f || std::fabs(a.y - b.y) >= 1e-4f || std::fabs(a.z - b.z) >= 1e-4f;
}

// Every camera command takes the next move linear when asked to.
void ApplyNextLinear(TScene& s) {
    // The flag is written to all five motions even when it is false, which also undoes the linear
    // setting of an earlier command. Clearing it afterwards makes a request last for one command
    // only.
    CameraRig& r = s.Camera;
    for (CamMotion* m : {&r.OrbitMotion, &r.TargetMotion, &r.RollMotion, &r.EyeMotion, &r.FreeAngles})
        m->SetLinear(s.CamNextLinear);
    s.CamNextLinear = false;
}

// The common start of the orbit-mode camera commands.
void Preamble(TScene& s) {
    // Commands call this before they start a move, because the linear setting has to be in place
    // by then. Leaving relative mode here stops CameraPass from pulling the camera back to the old
    // anchors.
    s.Camera.SetFreeMode(false);
    s.CamRelMode = false;
    ApplyNextLinear(s);
}

// The previous looked-at ship: the old one, or none while the look motion
// still runs.
void KeepPreviousLook(TScene& s) { s.PrevLookedAt = s.Camera.TargetMotion.Moving ? nullptr : s.LookedAt; }

// FollowedShot is not cleared here. UpdateFollowedWeapon drops it in the next camera pass, once it
// finds no followed weapon.
void ClearFollowing(TScene& s) {
    s.TargetViewObj = nullptr;
    s.FollowedWeapon = nullptr;
    s.Followed = nullptr;
    s.Focused = nullptr;
}

// The z of the orbit position holds the distance itself or its natural logarithm, depending on
// LogDistance. Code that reads or writes it directly has to make the same distinction.
float OrbitDistance(const CameraRig& r) {
    const float v = r.OrbitMotion.Position.z;
    return r.LogDistance ? std::exp(v) : v;
}

// Retargets a motion that runs, or puts a resting one on its target.
void Follow(CamMotion& m, const Vector3* start, const Vector3& target) {
    // CameraPass calls this every frame with targets that move: a running transition has its end
    // corrected, while a resting motion is pinned to the target without lagging behind it.
    if (m.Moving) m.Retarget(start, &target);
    else m.Set(target, Vector3{}, Vector3{});
}

// Translates a view matrix so that its eye moves by delta.
Matrix4 MoveView(const Matrix4& view, const Vector3& delta) {
    // Moving the eye by delta equals moving the world by -delta before the view is applied, hence
    // the negated translation on the left of the product.
    return MultiplyMatrix(TranslationMatrixFromVector(VectorScale(delta, -1)), view);
}

// A ship's roll: the angle of its X axis above the horizontal plane turned
// into the plane of its Y axis.
float RollOf(const SEntity* e) { return std::atan2(e->World.m[0][1], e->World.m[1][1]); }

bool ShieldUp(const TShip* s) { return s->ShieldDevice && !s->ShieldCollapsed; }

}  // namespace

// ---------------------------------------------------------------- points

void CamPoint::Set(Vars* object, int mode, const Vector3& offset) {
    // Modes: 1 is a fixed world point, 2 an offset in the object's own frame, 3 an offset in its
    // box frame, and anything else an offset from its position along the world axes.
    if (mode >= 0) {
        Object = object;
        Mode = mode;
        Offset = offset;
        return;
    }
    // A negative mode re-anchors the point where it is now, in the new
    // anchor's frame, and moves it by the given offset in that frame.
    Vector3 world;
    // The old anchor has to be resolved before Object and Mode are overwritten, or the present
    // position of the point would be lost.
    Resolve(&world);
    Object = object;
    Mode = -mode;
    SEntity* e = object ? EntityOf(object) : nullptr;
    auto* boxed = dynamic_cast<SBoxedEntity*>(e);
    Vector3 here;
    // Each branch inverts the matching one in Resolve, including the fallback for objects that
    // lack the needed frame. With the point at (100,0,0), a new object at (40,0,0), mode -4 and
    // offset (0,5,0), the stored Offset becomes (60,5,0).
    if (!object || Mode == 1) here = world;
    else if (Mode == 2 && e) here = TransformCoord(world, InverseMatrix(e->World));
    else if (Mode == 3 && boxed) here = TransformCoord(world, boxed->GetWorldToBox());
    else here = VectorSub(world, PositionOf(object));
    Offset = VectorAdd(here, offset);
}

// Works from the anchor's present transform, so calling it each frame makes the point travel with
// the object. Without an object the Offset is itself the world position, whatever the mode.
bool CamPoint::Resolve(Vector3* out) const {
    if (!Object || Mode == 1) {
        *out = Offset;
        return true;
    }
    // Objects that are no scene entity, or have no box for mode 3, fall through to the plain
    // position offset instead of failing.
    SEntity* e = EntityOf(Object);
    auto* boxed = dynamic_cast<SBoxedEntity*>(e);
    if (Mode == 2 && e) *out = TransformCoord(Offset, e->World);
    else if (Mode == 3 && boxed) *out = TransformCoord(Offset, boxed->GetBoxToWorld());
    else *out = VectorAdd(PositionOf(Object), Offset);
    return true;
}

// ---------------------------------------------------------------- commands

Vector3 TScene::LookPointOf(TShip* ship) {
    // The correction grows with the ship: at radius 400 it is 0.3 of LookOffset, at radius 800 it
    // is 0.6.
    return VectorSub(ship->WorldPos, VectorScale(ship->LookOffset, 0.3f * ship->Radius / 400.0f));
}

void TScene::CamLookAtShip(float time, TShip* ship) {
    Preamble(*this);
    TShip* old = LookedAt;
    // Must run before LookedAt is replaced, since it copies the old ship into PrevLookedAt.
    // CameraPass uses that ship as the moving start of the transition.
    KeepPreviousLook(*this);
    LookedAt = ship;
    if (ship) {
        // Asking for the ship already looked at does not restart the look motion; only the
        // distance is set anew.
        if (ship != old) {
            Camera.TargetMotion.MoveTo(time, LookPointOf(ship), Vector3{});
            Camera.Tracking = false;
        }
        // Keeps both orbit angles and changes the distance to 2.5 radii, converted to a logarithm
        // where the rig stores one: radius 400 gives 1000, stored as about 6.91.
        const Vector3 o = Camera.OrbitMotion.Position;
        const float d = 2.5f * ship->Radius;
        Camera.OrbitMotion.MoveTo(time, MakeVector(o.x, o.y, Camera.LogDistance ? std::log(d) : d), Vector3{});
    } else {
        Camera.Approach(0.1f);
        Camera.Tracking = true;
        PrevLookedAt = nullptr;
    }
    ClearFollowing(*this);
}

void TScene::CamLookAtPoint(float time, const Vector3& point) {
    Preamble(*this);
    KeepPreviousLook(*this);
    LookedAt = nullptr;
    Camera.TargetMotion.MoveTo(time, point, Vector3{});
    Camera.SetDistance(time, 2000.0f);
    ClearFollowing(*this);
}

// Leaves LookedAt and the followed objects as they are, unlike the other orbit commands, so a ship
// being looked at goes on steering the look target in CameraPass.
void TScene::CamTurnTo(float time, const Vector3& point) {
    Preamble(*this);
    Camera.LookAt(time, point);
}

void TScene::CamPlace(const Vector3& eye, const Vector3& at, float roll, float time) {
    Preamble(*this);
    KeepPreviousLook(*this);
    LookedAt = nullptr;
    Camera.FlyTo(time, eye, at, roll, true, true);
    ClearFollowing(*this);
    // Marks the view as chosen by a command, so that SyncCameraController restores it after it
    // replaces the rig.
    CamExplicit = true;
}

void TScene::CamMoveTo(const Vector3& eye, TShip* ship, float roll, float time) {
    // Without a ship the camera keeps its present look point and only the eye and roll change.
    if (!ship) {
        CamPlace(eye, Camera.TargetMotion.Position, roll, time);
        return;
    }
    Preamble(*this);
    TShip* old = LookedAt;
    KeepPreviousLook(*this);
    LookedAt = ship;
    // The look part of the flight is requested only for a different ship; for the same one
    // CameraPass already keeps the look target on it.
    Camera.FlyTo(time, eye, ship->WorldPos, roll, ship != old, true);
    ClearFollowing(*this);
    CamExplicit = true;
}

void TScene::CamOrbitShip(float distance, TShip* ship, const Vector3& toward, float roll, float time) {
    if (!ship) return;
    Preamble(*this);
    TShip* old = LookedAt;
    KeepPreviousLook(*this);
    LookedAt = ship;
    Camera.FrameTarget(time, distance, ship->WorldPos, toward, roll, ship != old);
    ClearFollowing(*this);
    CamExplicit = true;
}

void TScene::CamOrient(float heading, float pitch, float distance, TShip* ship, float roll, float time) {
    if (!ship) return;
    // Builds the offset in the ship's frame from angles in radians: heading 0 and pitch 0 point
    // along its Z axis, a heading of pi/2 along X, and positive pitch toward Y. It is turned into
    // a world point once, so the eye does not turn with the ship afterwards.
    const Vector3 offset = VectorScale(
        MakeVector(std::cos(pitch) * std::sin(heading), std::sin(pitch), std::cos(pitch) * std::cos(heading)), distance);
    CamMoveTo(TransformCoord(offset, ship->World), ship, roll, time);
}

void TScene::CamSetRelative(Vars* eyeObj, int eyeMode, const Vector3& eyeOffset, Vars* lookObj, int lookMode,
                            const Vector3& lookOffset, float roll, float time) {
    const bool wasRelative = CamRelMode;
    // The old points are saved before Set overwrites them: they are the start of the transition
    // and the basis for the change test below.
    if (wasRelative) {
        PrevCamRelPos = CamRelPos;
        PrevCamRelAt = CamRelAt;
    }
    CamRelPos.Set(eyeObj, eyeMode, eyeOffset);
    CamRelAt.Set(lookObj, lookMode, lookOffset);
    if (!Camera.Free) Camera.SetFreeMode(true);
    ApplyNextLinear(*this);
    CamRelMode = true;
    Vector3 eye, at;
    CamRelPos.Resolve(&eye);
    CamRelAt.Resolve(&at);
    bool eyeChanged = true, lookChanged = true;
    // Comparing resolved world positions rather than anchors means that re-anchoring a point where
    // it already is starts no new motion for it.
    if (wasRelative) {
        Vector3 prevEye, prevAt;
        PrevCamRelPos.Resolve(&prevEye);
        PrevCamRelAt.Resolve(&prevAt);
        eyeChanged = Differs(eye, prevEye);
        lookChanged = Differs(at, prevAt);
    } else {
        // Coming from the orbit camera there are no earlier anchors, so the present eye and look
        // point are frozen as world points (no object, mode 1) and serve as the start that
        // CameraPass resolves.
        PrevCamRelPos = CamPoint{nullptr, 1, Camera.Eye};
        PrevCamRelAt = CamPoint{nullptr, 1, Camera.TargetMotion.Position};
    }
    Camera.FlyTo(time, eye, at, roll, lookChanged, eyeChanged);
    // Relative mode steers by its two points alone, so the looked-at ships of the orbit camera are
    // dropped.
    LookedAt = PrevLookedAt = nullptr;
    ClearFollowing(*this);
    CamExplicit = true;
}

void TScene::ZoomOut() {
    Frozen = false;
    CamGoRound = 0;
    CamLookAtShip(0.5f, nullptr);
    // Issued after CamLookAtShip so that this distance, with its longer time, is the last one set.
    Camera.SetDistance(kLeaveCameraTime, 50000.0f);
}

void TScene::StartLeaveCamera() {
    ZoomOut();
    // No shot carries the camera away from the zoom.
    FollowedShot = nullptr;
    LeaveCameraLeft = kLeaveCameraTime;
}

void TScene::StepLeaveCamera(float dt) {
    // A negative step counts as zero, and the countdown stops at zero: 0.1 left with a step of
    // 0.25 gives 0, not -0.15.
    if (LeaveCameraLeft > 0) LeaveCameraLeft = std::max(0.0f, LeaveCameraLeft - std::max(dt, 0.0f));
}

void TScene::SyncCameraController() {
    Process(0);
    Vector3 keptEye{}, keptAt{};
    float keptRoll = 0;
    // An explicit view is read out first, because the rig holding it is overwritten below. The
    // roll lives in a different motion in free mode than in orbit mode.
    if (CamExplicit) {
        Camera.Update(0);
        keptEye = Camera.Eye;
        keptAt = Camera.TargetMotion.Position;
        keptRoll = Camera.Free ? Camera.FreeAngles.Position.z : Camera.RollMotion.Position.z;
    }
    if (aSystem) {
        Camera = aSystem->Rig;
        LocationOffset = aSystem->Focused ? aSystem->Focused->WorldPos : Vector3{};
    }
    // Has to precede the new orbit position, whose z is written as a plain distance and not as a
    // logarithm.
    Camera.LogDistance = false;
    Camera.MaxDistance = 30000.0f;
    const Vector3 o = Camera.OrbitMotion.Position;
    Camera.OrbitMotion.Set(MakeVector(o.x, o.y, uQuarn ? 100000.0f : 50000.0f), Vector3{}, Vector3{});
    Camera.TargetMotion.Set(LookedAt ? LookPointOf(LookedAt) : Vector3{}, Vector3{}, Vector3{});
    Camera.Update(0);
    // Remembers where the battle camera starts; the chase position below uses it to choose the
    // side of the ship.
    SyncedCamPos = Camera.Eye;
    if (CamExplicit) {
        // A flight of zero time puts the explicit view back on the replaced rig.
        Camera.FlyTo(0.0f, keptEye, keptAt, keptRoll, true, true);
    } else if (CameraTarget) {
        TShip* target = CameraTarget;
        CamLookAtShip(0.5f, nullptr);
        Vector3 eye, at;
        ChasePosition(target->WorldPos, target->Velocity, SyncedCamPos, &eye, &at);
        Camera.FlyTo(0.5f, eye, at, CameraRig::kKeepRoll, true, true);
    } else {
        // The orbit was just set far out, so this half-second move brings the camera in to three
        // radii of the looked-at ship, or to 2000 without one.
        Camera.SetDistance(0.5f, LookedAt ? 3.0f * LookedAt->Radius : 2000.0f);
    }
    CameraTarget = nullptr;
}

void TScene::SyncSystemCamera() {
    if (!aSystem) return;
    Camera.Update(0);
    CameraRig& sys = aSystem->Rig;
    // Read after the update above, so that the matrix matches the rig's current motions.
    const Matrix4 view = Camera.GetViewMatrix();
    // The battle camera's orientation becomes the system camera's base.
    Matrix4 orient = TransposeMatrix(view);
    // Transposing inverts the rotation but carries the view's translation into the last column.
    // Clearing these cells leaves a pure rotation for Base.
    orient.m[0][3] = orient.m[1][3] = orient.m[2][3] = 0;
    orient.m[3][0] = orient.m[3][1] = orient.m[3][2] = 0;
    orient.m[3][3] = 1;
    sys.Base = MultiplyMatrix(RotationYMatrix(kPi), orient);
    // The matrix alone turns the system camera: no orbit angles or roll on
    // top of it.
    sys.OrbitMotion.Set(MakeVector(0, 0, sys.OrbitMotion.Position.z), Vector3{}, Vector3{});
    sys.RollMotion.Set(Vector3{}, Vector3{}, Vector3{});
    sys.TargetMotion.Set(Vector3{}, Vector3{}, Vector3{});
}

// Looks 2000 ahead of a moving ship, or at the ship itself when it rests, since a zero velocity
// cannot be normalized. The eye goes 3500 from the ship in a random direction.
void ChasePosition(const Vector3& shipPos, const Vector3& shipVelocity, const Vector3& reference, Vector3* eye,
                   Vector3* lookPoint) {
    *lookPoint = VectorLength(shipVelocity) > 0
                     ? VectorAdd(shipPos, VectorScale(NormalizedVector(shipVelocity), 2000.0f))
                     : shipPos;
    Vector3 dir = RandomDirection();
    const Vector3 away = VectorSub(shipPos, reference);
    // Flipping the direction puts the eye in the half-space beyond the ship as seen from the
    // reference, so the camera never ends up on the near side.
    if (VectorDot(dir, away) < 0) dir = VectorScale(dir, -1);
    *eye = VectorAdd(shipPos, VectorScale(dir, 3500.0f));
}

// ---------------------------------------------------------------- flash

void TScene::FlyToCameraTarget() {
    if (!CameraTarget) return;
    CamLookAtShip(0.5f, nullptr);
    // A ship on its way: the middle of the move it makes, else where it is.
    const CamMotion& route = CameraTarget->MvPos;
    // The point is taken once and stored in CameraTargetPoint, so UpdateCameraFlash measures
    // against a fixed goal even while the ship flies on.
    const Vector3 point =
        route.Moving ? VectorScale(VectorAdd(route.StartPos, route.TargetPos), 0.5f) : CameraTarget->WorldPos;
    CameraTargetPoint = point;
    Camera.Approach(0.5f * VectorLength(VectorSub(point, Camera.Eye)));
    Camera.TargetMotion.MoveTo(0.4f, point, Vector3{});
    Camera.Tracking = false;
    // A distance this small carries the eye almost onto the point, which lets it pass the 50-unit
    // mark that ends the flash.
    Camera.SetDistance(1.0f, 1.0f);
    if (CameraFlash) CameraFlash->Alpha = 1.0f;
    CameraFlashMode = 1;
}

void TScene::UpdateCameraFlash() {
    auto strength = [&](float s) {
        if (CameraFlash) CameraFlash->Alpha = s;
    };
    if (CameraFlashMode == 1) {
        if (!CameraTarget) {
            CameraFlashMode = 0;
            strength(0);
            return;
        }
        // Brightness follows the distance left: full at 50, 0.8 to the fifth power (about 0.33) at
        // 150, and nothing from 550 outward. The power keeps the screen dark until the last
        // stretch.
        const Vector3 point = CameraTargetPoint;
        const float d = VectorLength(VectorSub(point, Camera.Eye));
        if (d < 50.0f) {
            CameraFlashMode = 0;
            strength(0);
            return;
        }
        Follow(Camera.TargetMotion, nullptr, point);
        strength(std::pow(std::max(0.0f, 1.0f - (d - 50.0f) / 500.0f), 5.0f));
    } else if (CameraFlashMode == 10) {
        // A missing fade counts as ended, so this mode cannot outlive the screen fade it
        // accompanies.
        const bool fadeEnded = !Fade || Fade->Alpha == FadeTarget;
        if (fadeEnded) {
            CameraFlashMode = 0;
            strength(0);
            return;
        }
        const CamMotion& m = Camera.Free ? Camera.EyeMotion : Camera.OrbitMotion;
        // Here brightness falls over the first fifth of the running move: at a tenth of it the
        // strength is 0.5 to the fifth power, about 0.03. A move without duration counts as
        // complete, which also avoids dividing by zero.
        const float part = m.Duration > 0 ? m.Elapsed / m.Duration : 1.0f;
        strength(std::pow(std::max(0.0f, 1.0f - part / 0.2f), 5.0f));
    }
}

// The weapon the camera follows: a launcher's first flying craft (looking
// past it at its target), or for any other weapon with a target the shot
// of it nearest to that target, which the camera rides on.
void TScene::UpdateFollowedWeapon() {
    TWeapon* w = FollowedWeapon ? FollowedWeapon->AsTWeapon() : nullptr;
    // Runs before the early return, so that a shot left from another weapon, or from none, is let
    // go even when nothing is followed any more.
    if (auto* shot = static_cast<TShot*>(FollowedShot); shot && (!w || shot->Weapon != w)) FollowedShot = nullptr;
    if (!FollowedWeapon) return;
    if (!w) {
        FollowedWeapon = nullptr;
        return;
    }
    if (w->IsCraftLauncher()) {
        Followed = Focused = nullptr;
        for (TShot* s = w->Shots.First; s; s = s->NextShot) {
            TShip* b = s->Body;
            // Craft that are gone, hidden or in condition 2 and above are passed over. The first
            // suitable one in list order wins, so the view moves to the next craft when this one
            // drops out.
            if (!b || !b->Active || !b->Visible || b->State.Condition >= 2) continue;
            const bool flying = b->CraftKind == 8 ? b->State.Docking != 5 : b->State.Docking < 2;
            if (!flying) continue;
            Followed = b;
            // Prefers the current target, then the last one if it is a ship. When neither exists
            // Focused stays null and CameraPass shows no follow view, though the craft remains
            // followed.
            Focused = s->Target ? s->Target : s->LastTarget ? s->LastTarget->AsTShip() : nullptr;
            return;
        }
        // With no craft in flight the weapon itself is released, so following does not resume by
        // itself at a later launch.
        FollowedWeapon = nullptr;
        return;
    }
    // The craft a launcher followed before is no longer the view (only a
    // launcher sets them while a weapon is followed).
    Followed = Focused = nullptr;
    // Without a target the camera keeps riding the shot it rides.
    if (!w->EffTarget) return;
    const Vector3 at = PositionOf(w->EffTarget);
    TShot* nearest = nullptr;
    float best = 0;
    for (TShot* s = w->Shots.First; s; s = s->NextShot) {
        // Only shots starting or under way qualify. If none does, FollowedShot becomes null below
        // and the camera leaves the ride.
        if (s->Ending || !(s->Starting || s->Travelling)) continue;
        const float d = VectorLength(VectorSub(s->WorldPos, at));
        if (!nearest || d < best) nearest = s, best = d;
    }
    FollowedShot = nearest;
}

// The craft of a followed squadron: the log says when the camera starts
// riding behind it, and, two seconds on, how far the eye kept from it.
void TScene::WatchFollowedCraft(const Vector3& eye) {
    if (!FollowedWeapon || !Followed) {
        FollowWatchId = 0;
        return;
    }
    const uint32_t id = Followed->GetID();
    // A new craft restarts the clock and the peak distance, so the figures logged later belong to
    // one craft alone.
    if (id != FollowWatchId) {
        FollowWatchId = id;
        FollowWatchSince = Time;
        FollowWatchRadii = 0;
        FollowWatchLogged = false;
        LogPrint("battle camera: follows \"%s\" of the squadron", Followed->GetName());
    }
    if (Followed->Radius > 0)
        FollowWatchRadii = std::max(FollowWatchRadii, VectorLength(VectorSub(eye, Followed->WorldPos)) / Followed->Radius);
    if (!FollowWatchLogged && Time - FollowWatchSince >= 2.0) {
        FollowWatchLogged = true;
        LogPrint("battle camera: behind \"%s\" for 2 s, eye at most %.2f radii away", Followed->GetName(),
                 double(FollowWatchRadii));
    }
}

// ---------------------------------------------------------------- views

void TScene::FitPlayerShips(Vector3* eye, Matrix4* view) {
    const Matrix4 camView = View;
    // Takes the scene's field of view, then the display's, then 1.2 radians. The tangent of half
    // of it relates an offset from the view axis to the distance needed to show it.
    const float tanHalf = std::tan((Fov > 0 ? Fov : DS ? DS->Fov : 1.2f) / 2);
    std::vector<Vector3> pts;
    std::vector<float> radii;
    for (TShip* s = Ships.First; s; s = s->Next) {
        if (s->Behaviour() != 0) continue;
        // The index range is tested first because Detected is indexed with the player's race.
        const bool known = PlayerRaceIndex >= 0 && PlayerRaceIndex < kRaces &&
                           (s->GetRaceIndex() == PlayerRaceIndex || s->Detected[PlayerRaceIndex]);
        if (!known) continue;
        pts.push_back(TransformCoord(s->WorldPos, camView));
        radii.push_back(s->Radius);
    }
    Vector3 c{};
    float depth = 100.0f;
    if (!pts.empty()) {
        for (const Vector3& p : pts) c = VectorAdd(c, p);
        c = VectorScale(c, 1.0f / float(pts.size()));
        for (size_t i = 0; i < pts.size(); ++i) {
            const float dx = pts[i].x - c.x, dy = pts[i].y - c.y;
            // Distance from the centre needed to fit this ship: its outer edge over the tangent,
            // plus how much nearer to the camera it lies. An offset of 300, radius 100, tangent
            // 0.5 and 50 nearer give 800 + 50 = 850.
            const float d = (std::sqrt(dx * dx + dy * dy) + radii[i]) / tanHalf + (c.z - pts[i].z);
            depth = std::max(depth, d);
        }
    }
    // The view keeps the camera's orientation; c lies straight ahead at depth.
    const Vector3 shift = MakeVector(c.x, c.y, c.z - depth);  // in camera space
    *view = MultiplyMatrix(camView, TranslationMatrixFromVector(VectorScale(shift, -1)));
    *eye = TransformCoord(MakeVector(0, 0, 0), InverseMatrix(*view));
}

void TScene::KeepCameraOutOfShips(Vector3* eye, Matrix4* view) {
    // CamGoRound 0 turns the checks off, including the field limit below; 1 tests the looked-at
    // ship only, and other values test the list up to the first ship that pushes the eye.
    if (CamGoRound == 0 || AutoCamera) return;
    auto test = [&](TShip* s) -> bool {
        if (!s->Visible || !s->IsCollidable() || !(s->Radius > 0)) return false;
        const float k = s->CollisionScale * (ShieldUp(s) ? 1.5f : 1.0f);
        // A cheap sphere test first; the exact one works in box space, where the ship's hull is a
        // unit sphere scaled by k.
        if (VectorLength(VectorSub(*eye, s->WorldPos)) >= s->Radius * k) return false;
        const Vector3 local = TransformCoord(*eye, s->GetWorldToBox());
        const float len = VectorLength(local);
        // An eye exactly at the centre has no direction to be pushed in and is left there.
        if (!(len > 0) || !(len < k)) return false;
        // Slides the eye outward along its own ray to the surface: with k 1.5 and a local length
        // of 0.5 the local position is tripled. The view is shifted by the same step before the
        // eye is overwritten.
        const Vector3 pushed = TransformCoord(VectorScale(local, k / len), s->GetBoxToWorld());
        *view = MoveView(*view, VectorSub(pushed, *eye));
        *eye = pushed;
        return true;
    };
    if (CamGoRound == 1) {
        if (LookedAt) test(LookedAt);
    } else {
        for (TShip* s = Ships.First; s; s = s->Next)
            if (test(s)) break;
    }
    // Applied after the ship test, so the field limit has the last word. The sphere is centred on
    // the origin: an eye 100000 out in a field of 70000 is scaled by 0.7.
    const float field = std::max(SceneRadius, kMinFieldRadius);
    const float r = VectorLength(*eye);
    if (r > field) {
        const Vector3 back = VectorScale(*eye, field / r);
        *view = MoveView(*view, VectorSub(back, *eye));
        *eye = back;
    }
}

// ---------------------------------------------------------------- automatic camera

void TScene::RunAutoCamera(float t) {
    // Two timers take turns: first the fly-in runs for AutoCamTurnTimer, then a slow orbit starts
    // and AutoCamTimer counts down to the next shot.
    if (AutoCamTurnTimer > 0) {
        AutoCamTurnTimer -= t;
        if (AutoCamTurnTimer <= 0) {
            AutoCamTurnTimer = 0;
            // The yaw is drawn first (the order the recorded runs were made
            // with): the order of a call's arguments is the compiler's.
            const float yaw = RandomAngle(30), pitch = RandomAngle(30);
            // AutoCamTimer has stood still during the fly-in, so the orbit takes 1.3 times the
            // rest of the shot and is still moving when the next one cuts in.
            Camera.Orbit(1.3f * AutoCamTimer, pitch, yaw, 0);
        }
        return;
    }
    AutoCamTimer -= t;
    if (AutoCamTimer > 0) return;
    AutoCamTurnTimer = 3.0f;
    // Gives 5 to 12 seconds, counted only after the three-second fly-in.
    AutoCamTimer = 5.0f + 7.0f * Random01();
    const int player = PlayerRaceIndex;
    std::vector<TShip*> own, others, preferred;
    for (TShip* s = Ships.First; s; s = s->Next) {
        const int race = s->GetRaceIndex();
        if (s->State.Condition != 0) continue;
        if (race == player && race != 0) own.push_back(s);
    }
    if (own.empty()) {
        // The roll is drawn before the direction (the order the recorded
        // battles were made with): the order of a call's arguments is the
        // compiler's.
        const float roll = RandomAngle(30);
        CamPlace(Vector3{}, RandomDirection(), roll, 3.0f);
        return;
    }
    // The remainder keeps the index inside the list even if rounding makes the product reach its
    // size.
    TShip* ship = own[size_t(Random01() * float(own.size())) % own.size()];
    for (TShip* s = Ships.First; s; s = s->Next) {
        const int race = s->GetRaceIndex();
        if (s == ship || s->State.Condition != 0 || race == player) continue;
        if (player < 0 || player >= kRaces || !(race == player || s->Detected[player])) continue;
        others.push_back(s);
        // Hostility in either direction is enough. Such ships are preferred as background; other
        // detected ones serve only when there are none.
        if (ship->IsHostileTo(s) || s->IsHostileTo(ship)) preferred.push_back(s);
    }
    const std::vector<TShip*>& pool = preferred.empty() ? others : preferred;
    const Vector3 toward = pool.empty()
                               ? VectorScale(RandomDirection(), 10000.0f)
                               : pool[size_t(Random01() * float(pool.size())) % pool.size()]->WorldPos;
    // The eye stands one to four radii from the ship. Roll is drawn before distance, as
    // declarators are evaluated from left to right.
    const float roll = RandomAngle(30), distance = (1.0f + 3.0f * Random01()) * ship->Radius;
    // The flight lasts exactly as long as the wait before the orbit begins, so the two moves do
    // not overlap.
    CamOrbitShip(distance, ship, toward, roll, AutoCamTurnTimer);
}

// ---------------------------------------------------------------- the camera pass

void TScene::CameraPass(float t) {
    ShakeEnabled = t > 0 ? 1 : 0;
    bool relative = false;
    if (!Camera.Free) CamRelMode = false;
    if (Camera.Free && CamRelMode) {
        relative = true;
        Vector3 eye, prevEye, at, prevAt;
        // The anchors may have moved since the last frame, so both ends of a running transition
        // are resolved again. This must come before Camera.Update, which uses them.
        CamRelPos.Resolve(&eye);
        PrevCamRelPos.Resolve(&prevEye);
        CamRelAt.Resolve(&at);
        PrevCamRelAt.Resolve(&prevAt);
        Follow(Camera.EyeMotion, &prevEye, eye);
        Follow(Camera.TargetMotion, &prevAt, at);
    }
    if (!relative) {
        if (LookedAt) {
            const Vector3 target = LookPointOf(LookedAt);
            if (PrevLookedAt) {
                const Vector3 from = LookPointOf(PrevLookedAt);
                Follow(Camera.TargetMotion, &from, target);
            } else {
                Follow(Camera.TargetMotion, nullptr, target);
            }
            // Closer than half a radius to the look point the camera shake is switched off.
            if (OrbitDistance(Camera) < 0.5f * LookedAt->Radius) ShakeEnabled = 0;
        }
        if (EnvTick && TargetViewObj) Camera.LookAt(0.5f, PositionOf(TargetViewObj));
    }

    Camera.Update(t);
    UpdateFollowedWeapon();
    CamPos = Camera.Eye;
    View = Camera.GetViewMatrix();
    HeadCamPos[1] = CamPos;
    HeadView[1] = View;

    // Follow camera: behind the followed ship, turned toward the focused one.
    bool hasOverride = false;
    Vector3 overridePos{};
    Matrix4 overrideView = IdentityMatrix();
    if (Followed && Focused) {
        if (EnvTick) {
            const Vector3 xAxis = TransformNormal(MakeVector(1, 0, 0), Focused->World);
            MvFollCam.MoveTo(0.5f, xAxis, Vector3{});
            const Vector3 dir = NormalizedVector(VectorSub(Focused->WorldPos, Followed->WorldPos));
            // Rounding can push a normalized component slightly past 1, for which asin would
            // return NaN.
            const float pitch = std::asin(std::clamp(dir.y, -1.0f, 1.0f));
            const float heading = std::atan2(dir.x, dir.z);
            // Heading and roll are aimed at the nearest equivalent angle: from 350 degrees to a
            // heading of 10 the difference wraps to +20 and the goal is 370, so the camera turns
            // 20 degrees and not 340 back.
            const Vector3 cur = MvFollRot.Position;
            MvFollRot.MoveTo(2.0f,
                             MakeVector(pitch, cur.y + WrapPi(heading - cur.y), cur.z + WrapPi(RollOf(Followed) - cur.z)),
                             Vector3{});
            MvFollRot.WrapAngles = true;
        }
        MvFollCam.Update(t);
        MvFollRot.Update(t);
        const float p = MvFollRot.Position.x, h = MvFollRot.Position.y, r = Followed->Radius;
        const Vector3 back = MakeVector(std::cos(p) * std::sin(h), std::sin(p), std::cos(p) * std::cos(h));
        FollowOffset = VectorScale(MvFollCam.Position, 1.5f * r);
        // Three radii behind the craft on the line from the focused ship, then shifted by up to
        // 1.5 radii along that ship's X axis, smoothed by MvFollCam.
        overridePos = VectorAdd(VectorSub(Followed->WorldPos, VectorScale(back, 3 * r)), FollowOffset);
        overrideView = LookAtMatrix(overridePos, Followed->WorldPos, MakeVector(0, 1, 0), MvFollRot.Position.z);
        hasOverride = true;
        WatchFollowedCraft(overridePos);
    } else {
        FollowWatchId = 0;
    }
    // A followed shot: the camera rides on it, half its length behind its
    // point, looking along its flight.
    const Vector3 shotDir = FollowedShot ? static_cast<TShot*>(FollowedShot)->GetDirection() : Vector3{};
    // The followed craft takes precedence over a shot, and a shot without a direction gives no
    // view.
    if (!hasOverride && FollowedShot && VectorLength(shotDir) > 1e-4f) {
        auto* shot = static_cast<TShot*>(FollowedShot);
        const Vector3 dir = NormalizedVector(shotDir);
        const float length = std::max(shot->Travel.Size, 0.0f);
        overridePos = VectorSub(shot->WorldPos, VectorScale(dir, 0.5f * length));
        // An up vector parallel to the line of sight would leave the view undefined, so a nearly
        // vertical flight uses Z.
        const Vector3 up = std::fabs(dir.y) > 0.99f ? MakeVector(0, 0, 1) : MakeVector(0, 1, 0);
        overrideView = LookAtMatrix(overridePos, VectorAdd(overridePos, dir), up, 0);
        hasOverride = true;
    }

    const bool triple = DS && DS->TripleHead != 0;
    if (triple) {
        if (TripleMode == 0) {
            // The projection's first cell is the reciprocal of the tangent of half the horizontal
            // angle, so a is the full width of one screen: a cell of 1 gives 90 degrees. Turning
            // the side views by it makes the three pictures join.
            const float p = Projection.m[0][0];
            const float a = p != 0 ? 2 * std::atan(1 / p) : 0;
            HeadCamPos[0] = HeadCamPos[2] = HeadCamPos[1];
            HeadView[0] = MultiplyMatrix(HeadView[1], RotationYMatrix(a));
            HeadView[2] = MultiplyMatrix(HeadView[1], RotationYMatrix(-a));
        } else if (TripleMode == 1) {
            FitPlayerShips(&HeadCamPos[0], &HeadView[0]);
            KeepCameraOutOfShips(&HeadCamPos[1], &HeadView[1]);
            if (hasOverride) {
                HeadCamPos[2] = overridePos;
                HeadView[2] = overrideView;
            } else if (TargetShip) {
                const Vector3 look = Camera.TargetMotion.Position;
                Matrix4 v = HeadView[1];
                // 300 units behind the look point in the centre's orientation.
                const Matrix4 inv = InverseMatrix(v);
                const Vector3 forward = NormalizedVector(TransformNormal(MakeVector(0, 0, 1), inv));
                const Vector3 eye = VectorSub(look, VectorScale(forward, 300.0f));
                v = MoveView(v, VectorSub(eye, HeadCamPos[1]));
                // Carries the view from the look point over to the target ship, so the right
                // screen shows it from the same angle as the centre.
                const Vector3 shift = VectorSub(TargetShip->WorldPos, look);
                HeadView[2] = MoveView(v, shift);
                HeadCamPos[2] = VectorAdd(eye, shift);
            } else {
                HeadCamPos[2] = HeadCamPos[1];
                HeadView[2] = HeadView[1];
            }
        }
        // Copied back because the centre view may have been pushed out of a ship above.
        CamPos = HeadCamPos[1];
        View = HeadView[1];
    } else if (hasOverride) {
        CamPos = overridePos;
        View = overrideView;
        ShakeEnabled = 0;
    } else {
        // Only the ordinary camera is pushed out; a follow or shot view keeps the place computed
        // for it.
        KeepCameraOutOfShips(&CamPos, &View);
    }
    // Stored last, once all corrections are made, so the next frame sees the camera that was
    // really used.
    HeadCamPos[3] = CamPos;
    HeadView[3] = View;
    ShakeValid = 0;
}
