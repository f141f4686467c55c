// The battle camera of mission scripts: follow a ship, fly to a point,
// orbit, roll, look over a ship's shoulder, ride on two anchors, ride with
// a weapon's shots or a boat, and the side views of a three-screen
// display. The bodies check and convert their arguments and call the
// scene's camera commands; the scene's per-frame controller does the rest.
//
// Angles arrive in degrees, times in seconds. A time, angle or distance
// that is NaN or infinite is refused ("Not a finite number") and leaves
// the camera as it was.
#include <cmath>
#include <cstdint>

#include "basic/files/options.h"
#include "basic/maths/angles.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "engine/scene/scene.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"

namespace {


// A roll in degrees as the camera commands take it: radians, sign flipped.
float RollOf(float degrees) { return -degrees * kDegree; }

bool Finite(const ScriptVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Vector3 CameraVector(const ScriptVector& v) { return MakeVector(v.x, v.y, v.z); }

// A point argument (three numbers or a vector value at i); "Not a finite
// number" on a NaN or infinite component.
bool EvalPoint(ExpElement* E, Vars* pool, int i, Vector3* out) {
    const ScriptVector v = __EVALVEC(E, pool, i);
    if (!Finite(v)) return Reject(E, pool, i, "Not a finite number");
    *out = CameraVector(v);
    return true;
}

// Where a scene object stands.
Vector3 PositionOf(Vars* object) {
    if (auto* e = dynamic_cast<SEntity*>(object)) return e->WorldPos;
    return CameraVector(object->GetPosition());
}

// A ship argument that may be none: a value that is no object gives none,
// an object of another kind "Not a ship".
bool EvalShipOrNone(ExpElement* E, Vars* pool, int i, TShip** out) {
    Vars* object = EvalObject(E, pool, i);
    *out = nullptr;
    if (!object) return true;
    *out = object->AsTShip();
    return *out ? true : Reject(E, pool, i, "Not a ship");
}

// Heading and pitch (degrees) read as a rotation starting at argument i:
// radians, heading first.
bool EvalHeadingPitch(ExpElement* E, Vars* pool, int i, float* heading, float* pitch) {
    const ScriptVector r = EvalRotationParam(E, pool, i);
    if (!Finite(r)) return Reject(E, pool, i, "Not a finite number");
    *heading = -r.y;
    *pitch = r.x;
    return true;
}

float tripleHead(ExpElement*, Vars*) { return float(Options::Block.Display.TripleHead); }

float camTripleMode(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    scene->TripleMode = EvalWhole(E, pool, 0);
    return 1;
}

float camGoRound(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    scene->CamGoRound = EvalWhole(E, pool, 0);
    return 1;
}

float camLinear(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    scene->CamNextLinear = true;
    return 1;
}

float camLookAt(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    TShip* ship = nullptr;
    float time = 0;
    if (!scene || !EvalShipOrNone(E, pool, 0, &ship) || !EvalFiniteParam(E, pool, 1, &time)) return 0;
    scene->CamLookAtShip(time, ship);
    return 1;
}

float camShift(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    float yaw = 0, pitch = 0, zoom = 0, time = 0;
    if (!EvalHeadingPitch(E, pool, 0, &yaw, &pitch) || !EvalFiniteParam(E, pool, 2, &zoom) ||
        !EvalFiniteParam(E, pool, 3, &time))
        return 0;
    scene->Camera.SetFreeMode(false);
    scene->CamRelMode = false;
    // The pitch change is the second number with its sign flipped.
    scene->Camera.Orbit(time, -pitch, yaw, zoom);
    return 1;
}

float camRoll(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    float angle = 0, time = 0;
    if (!scene || !EvalFiniteParam(E, pool, 0, &angle) || !EvalFiniteParam(E, pool, 1, &time)) return 0;
    scene->Camera.SetFreeMode(false);
    scene->CamRelMode = false;
    scene->Camera.Roll(time, RollOf(angle));
    return 1;
}

float camTurnTo(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    Vars* object = nullptr;
    float time = 0;
    if (!scene || !EvalSceneObjectParam(E, pool, 0, false, &object) || !EvalFiniteParam(E, pool, 1, &time)) return 0;
    scene->CamTurnTo(time, PositionOf(object));
    return 1;
}

bool Coincide(const Vector3& a, const Vector3& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

float camMoveTo(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    Vector3 eye{}, at{};
    float roll = 0, time = 0;
    if (!scene || !EvalPoint(E, pool, 0, &eye) || !EvalPoint(E, pool, 3, &at) || !EvalFiniteParam(E, pool, 6, &roll) ||
        !EvalFiniteParam(E, pool, 7, &time))
        return 0;
    // An eye on its target point has no direction: the view keeps its own
    // and only the target moves there.
    if (Coincide(eye, at)) {
        scene->CamLookAtPoint(time, at);
        return 1;
    }
    scene->CamPlace(eye, at, RollOf(roll), time);
    return 1;
}

float camMoveToShip(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    Vector3 eye{};
    TShip* ship = nullptr;
    float roll = 0, time = 0;
    if (!scene || !EvalPoint(E, pool, 0, &eye) || !EvalShipParam(E, pool, 3, &ship) ||
        !EvalFiniteParam(E, pool, 4, &roll) || !EvalFiniteParam(E, pool, 5, &time))
        return 0;
    if (Coincide(eye, ship->WorldPos)) eye = scene->Camera.Eye;
    scene->CamMoveTo(eye, ship, RollOf(roll), time);
    return 1;
}

float camMoveAndTurn(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    TShip* ship = nullptr;
    Vars* look = nullptr;
    float distance = 0, roll = 0, time = 0;
    if (!scene || !EvalShipParam(E, pool, 0, &ship) || !EvalFiniteParam(E, pool, 1, &distance) ||
        !EvalSceneObjectParam(E, pool, 2, false, &look) || !EvalFiniteParam(E, pool, 3, &roll) ||
        !EvalFiniteParam(E, pool, 4, &time))
        return 0;
    scene->CamOrbitShip(distance, ship, PositionOf(look), RollOf(roll), time);
    return 1;
}

// The eye offset of a heading and pitch at a distance: +z at heading and
// pitch 0, a positive pitch looking down from above.
Vector3 OrientOffset(float heading, float pitch, float distance) {
    return VectorScale(MakeVector(std::sin(heading) * std::cos(pitch), -std::sin(pitch),
                                  std::cos(heading) * std::cos(pitch)),
                       distance);
}

// camOrient (no roll argument), camOrientRoll and camOrientAbs (world axes).
float Orient(ExpElement* E, Vars* pool, bool withRoll, bool worldAxes) {
    TScene* scene = RequireBattle(E, pool);
    TShip* ship = nullptr;
    float heading = 0, pitch = 0, roll = 0, distance = 0, time = 0;
    if (!scene || !EvalShipParam(E, pool, 0, &ship) || !EvalHeadingPitch(E, pool, 1, &heading, &pitch)) return 0;
    const int next = withRoll ? 4 : 3;
    if (withRoll && !EvalFiniteParam(E, pool, 3, &roll)) return 0;
    if (!EvalFiniteParam(E, pool, next, &distance) || !EvalFiniteParam(E, pool, next + 1, &time)) return 0;
    const float r = withRoll ? RollOf(roll) : CameraRig::kKeepRoll;
    if (worldAxes) {
        scene->CamMoveTo(VectorAdd(ship->WorldPos, OrientOffset(heading, pitch, distance)), ship, r, time);
        return 1;
    }
    // The scene's orientation takes the pitch upwards.
    scene->CamOrient(heading, -pitch, distance, ship, r, time);
    return 1;
}
float camOrient(ExpElement* E, Vars* pool) { return Orient(E, pool, false, false); }
float camOrientRoll(ExpElement* E, Vars* pool) { return Orient(E, pool, true, false); }
float camOrientAbs(ExpElement* E, Vars* pool) { return Orient(E, pool, true, true); }

float camTargetView(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    Vars* object = nullptr;
    if (!scene || !EvalSceneObjectParam(E, pool, 0, false, &object)) return 0;
    scene->TargetViewObj = object;
    return 1;
}

float camLocate(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    // Non-objects are absolute points, not errors.
    Vars* eyeObject = EvalObject(E, pool, 0);
    Vars* lookObject = EvalObject(E, pool, 5);
    const int32_t eyeMode = EvalWhole(E, pool, 1), lookMode = EvalWhole(E, pool, 6);
    Vector3 eye{}, look{};
    float roll = 0, time = 0;
    if (!EvalPoint(E, pool, 2, &eye) || !EvalPoint(E, pool, 7, &look) || !EvalFiniteParam(E, pool, 10, &roll) ||
        !EvalFiniteParam(E, pool, 11, &time))
        return 0;
    scene->CamSetRelative(eyeObject, eyeMode, eye, lookObject, lookMode, look, RollOf(roll), time);
    return 1;
}

float camWeaponView(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    TWeapon* weapon = nullptr;
    if (!scene || !EvalWeaponParam(E, pool, &weapon)) return 0;
    scene->FollowedWeapon = weapon;
    return 1;
}

float camViewedWeapon(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    return scene ? Vars::IdOrZero(scene->FollowedWeapon) : 0;
}

float camBoatView(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    Vars* object = EvalObject(E, pool, 0);
    if (!object) {
        scene->FollowedWeapon = nullptr;
        scene->Followed = nullptr;
        scene->Focused = nullptr;
        return 1;
    }
    TShip* boat = object->AsTShip();
    if (!boat) return Reject(E, pool, 0, "Not a ship");
    if (!boat->CarrierShot) return Reject(E, pool, 0, "Ship is not a boat");
    TShip* target = boat->CarrierShot->Target;
    if (!target) return Reject(E, pool, 0, "Boat has no target");
    scene->FollowedWeapon = nullptr;
    scene->Followed = boat;
    scene->Focused = target;
    return 1;
}

float camViewedBoat(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    return scene ? Vars::IdOrZero(scene->Followed) : 0;
}

const BuiltinBinding kSceneCameraBindings[] = {
    {"tripleHead", 0, tripleHead},
    {"camTripleMode", 1, camTripleMode},
    {"camGoRound", 1, camGoRound},
    {"camLinear", 0, camLinear},
    {"camLookAt", 2, camLookAt},
    {"camShift", 4, camShift},
    {"camRoll", 2, camRoll},
    {"camTurnTo", 2, camTurnTo},
    {"camMoveTo", 8, camMoveTo},
    {"camMoveToShip", 6, camMoveToShip},
    {"camMoveAndTurn", 5, camMoveAndTurn},
    {"camOrient", 5, camOrient},
    {"camOrientRoll", 6, camOrientRoll},
    {"camOrientAbs", 6, camOrientAbs},
    {"camTargetView", 1, camTargetView},
    {"camLocate", 12, camLocate},
    {"camWeaponView", 1, camWeaponView},
    {"camViewedWeapon", 0, camViewedWeapon},
    {"camBoatView", 1, camBoatView},
    {"camViewedBoat", 0, camViewedBoat},
};

}  // namespace

bool RegisterSceneCameraBuiltins() { return BindBuiltins(kSceneCameraBindings); }
