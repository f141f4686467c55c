// Placement, docking and manoeuvre settings: mission scripts give ships
// dock and breach guides, undock them, put them at a place (absolutely or
// relative to another ship), order them to close on a ship or a point, set
// their speed, and set the switches the steering reads: swarm emission and
// assembly, flak targets, micro-jump area, circling, dodging and a forced
// orientation. A multiplayer host announces a scripted placement.
#include <algorithm>
#include <cmath>

#include "basic/core/error.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "builtins/battle/staging.h"
#include "engine/crafts/sufo.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/values.h"
#include "script/vars.h"
#include "tactics/devices/tdevice.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "basic/maths/angles.h"



namespace {

using staging::OneShip;
using staging::ShipSwitch;
using staging::ShipsOf;

// Guide kinds of the ship simulation.
constexpr unsigned kDockGuide = 0, kBreachGuide = 2;

Vector3 ToVector(const ScriptVector& v) { return MakeVector(v.x, v.y, v.z); }
bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A vector argument (a vector value or three numbers); NaN and infinities
// are refused with "Invalid vector".
bool VectorArg(ExpElement* E, Vars* pool, int i, Vector3* out) {
    *out = ToVector(__EVALVEC(E, pool, i));
    // Reject runs only when the vector is not finite. By then out has been written, so callers
    // must go by the result and not by the contents of out. The three numbers fill slots i to i +
    // 2, so the next argument is at i + 3.
    return Finite(*out) || Reject(E, pool, i, "Invalid vector");
}
bool RotationArg(ExpElement* E, Vars* pool, int i, Vector3* out) {
    *out = ToVector(EvalRotationParam(E, pool, i));
    return Finite(*out) || Reject(E, pool, i, "Invalid orientation");
}
// A number argument that must be finite (radii, speeds, factors).
bool FiniteArg(ExpElement* E, Vars* pool, int i, const char* reason, float* out) {
    *out = (*E)[i]->Evaluate(pool, true);
    // The caller supplies the reason, so the same test can report a speed, a radius or an angle.
    return std::isfinite(*out) || Reject(E, pool, i, reason);
}

// The fourth row of the world matrix holds the translation. This is the row-vector layout that
// putShipRel relies on when it multiplies by hand.
Vector3 WorldPosition(const TShip* ship) { return MakeVector(ship->World.m[3][0], ship->World.m[3][1], ship->World.m[3][2]); }

// Pitch and yaw that face along d (roll 0).
Vector3 Facing(Vector3 d) {
    // Normalizing makes d.y the sine of the pitch. Rounding can leave it a hair above 1, where
    // asin would give NaN, hence the clamp. In radians, (0,0,1) gives yaw 0, (1,0,0) gives yaw
    // pi/2, and (0,1,0) gives pitch pi/2.
    d = NormalizedVector(d);
    return MakeVector(std::asin(std::clamp(d.y, -1.0f, 1.0f)), std::atan2(d.x, d.z), 0.0f);
}

// ---------------------------------------------------------------- guides

float AddGuide(ExpElement* E, Vars* pool, unsigned kind) {
    // Does the work for both addDockPoint and addBreachPoint; only the kind differs. The two
    // points sit in slots 1 and 4, which makes seven arguments with the ship.
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    Vector3 first, second;
    if (!VectorArg(E, pool, 1, &first) || !VectorArg(E, pool, 4, &second)) return 0;
    // Dock and breach guides share one list and one limit, so many guides of one kind leave less
    // room for the other.
    if (ship->NumGuides >= kMaxGuides) return Reject(E, pool, 0, "Too many guides");
    return ship->AddGuide(kind, first, second) ? 1.0f : 0.0f;
}
float addDockPoint(ExpElement* E, Vars* pool) { return AddGuide(E, pool, kDockGuide); }
float addBreachPoint(ExpElement* E, Vars* pool) { return AddGuide(E, pool, kBreachGuide); }

float numDockPoints(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    // Guides of every kind are counted, breach guides included. That matches getDockPoint, whose
    // numbers run from 1 to this count over the same list.
    return static_cast<float>(ship->NumGuides);
}

float numBreachPoints(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    const bool freeOnly = EvalFlag(E, pool, 1);
    (*E)[2]->Evaluate(pool, true);  // read, not used
    int n = 0;
    for (int i = 0; i < ship->NumGuides; ++i) {
        const ShipGuide& g = ship->Guides[i];
        // A guide with a Ship is taken, and it is left out only when the script asks for free
        // ones. With three breach guides, one of them taken, the result is 2 with the flag and 3
        // without it.
        if (g.Type == kBreachGuide && !(freeOnly && g.Ship)) ++n;
    }
    return static_cast<float>(n);
}

float getDockPoint(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    int32_t index = 0;
    const float number = (*E)[1]->Evaluate(pool, true);
    // Scripts count from 1 and the array from 0, so 1 is taken off before the conversion. On a
    // ship with three guides, 3 becomes index 2 and is accepted, while 4 becomes index 3 and is
    // refused, as 0 is with -1.
    if (!TruncateWhole(number - 1.0f, &index) || index < 0 || index >= ship->NumGuides)
        return Reject(E, pool, 1, "Invalid dock/breach index");
    const ShipGuide& g = ship->Guides[index];
    // A third argument of exactly 0 selects the inner point; any other value selects the outer
    // one.
    const Vector3& p = (*E)[2]->Evaluate(pool, true) == 0.0f ? g.Inner : g.Outer;
    // Each call makes a new vector object from the three numbers, so a script that alters the
    // result does not move the guide.
    return Vars::IdOrZero(new VVector(p.x, p.y, p.z));
}

float dockOut(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TShip* carrier = nullptr;
    // The ship to launch is resolved first, then the carrier; if either fails, nothing has been
    // moved.
    if (!OneShip(E, pool, &ship) || !EvalShipParam(E, pool, 1, &carrier)) return 0;
    ship->LaunchFrom(carrier);
    // The tree is updated after the launch so that it works from the ship's state outside the
    // carrier, not from the docked one.
    ship->UpdateTree(0);
    return 1;
}

// ---------------------------------------------------------------- lamp signal

float setLampSignal(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    ship->SetLampSignal(EvalText(E, pool, 1).c_str());
    return 1;
}

float clearLampSignal(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    ship->ClearLampSignal();
    return 1;
}

// ---------------------------------------------------------------- placement

float putShip(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    Vector3 position, angles;
    // Position and angles are both checked before the ship is moved, so a bad orientation cannot
    // leave it at the new place with its old heading.
    if (!VectorArg(E, pool, 1, &position) || !RotationArg(E, pool, 4, &angles)) return 0;
    ship->PutAt(position, angles);
    // Recorded with the same position and angles that PutAt was given, so the announced placement
    // matches the local one.
    RecordPlacement(ship, position, angles);
    return 1;
}

float putShipRel(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TShip* reference = nullptr;
    if (!OneShip(E, pool, &ship) || !EvalShipParam(E, pool, 1, &reference)) return 0;
    Vector3 offset;
    if (!VectorArg(E, pool, 2, &offset)) return 0;
    const Matrix4& m = reference->World;
    float p[4];
    // The offset is in the reference ship's own axes and is carried into the world by its matrix,
    // with an implied fourth component of 1. For an unrotated ship at (100,0,50), the offset
    // (0,10,0) gives (100,10,50) and p[3] = 1.
    for (int c = 0; c < 4; ++c) p[c] = offset.x * m.m[0][c] + offset.y * m.m[1][c] + offset.z * m.m[2][c] + m.m[3][c];
    // The fourth component is divided out; if it is 0 the scene origin is used, which avoids a
    // division by zero.
    const Vector3 at = p[3] == 0.0f ? MakeVector(0, 0, 0) : MakeVector(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
    const int32_t mode = EvalWhole(E, pool, 5);
    Vector3 angles;
    // Mode 1 turns the ship towards the reference and mode 2 away from it. Placed 10 behind an
    // unrotated reference with offset (0,0,-10), mode 1 looks along (0,0,10) for yaw 0, and mode 2
    // along (0,0,-10) for yaw pi. Any other mode copies the reference's orientation without its
    // roll.
    if (mode == 1) {
        angles = Facing(VectorSub(WorldPosition(reference), at));
    } else if (mode == 2) {
        angles = Facing(VectorSub(at, WorldPosition(reference)));
    } else {
        angles = reference->uShip ? reference->uShip->Orientation : MakeVector(0, 0, 0);
        angles.z = 0;
    }
    ship->PutAt(at, angles);
    return 1;
}

float closeShip(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    TShip* target = nullptr;
    int32_t range = 0;
    // The checks run from left to right and stop at the first failure, so the range is not
    // evaluated when the target is refused and no order is given.
    if (!OneShip(E, pool, &ship) || !EvalShipParam(E, pool, 1, &target) || !EvalRangeParam(E, pool, 2, &range))
        return 0;
    ship->CloseShip(target, range, false);
    return 1;
}

float closeAbs(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    Vector3 point;
    if (!OneShip(E, pool, &ship) || !VectorArg(E, pool, 1, &point)) return 0;
    ship->CloseAbs(point, false);
    return 1;
}

float closeOff(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    ship->CancelClose(false);
    return 1;
}

// ---------------------------------------------------------------- speed

float setGlobalSpeedFactor(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    const float factor = (*E)[0]->Evaluate(pool, true);
    // Both tests are needed: NaN is not less than 0, so the sign test alone would let it pass. A
    // factor of 0 is allowed, and setAbsSpeed then changes no speed.
    if (!std::isfinite(factor) || factor < 0) return Reject(E, pool, 0, "Invalid speed factor");
    scene->ShipSpeedFactor = factor;
    return 1;
}

float setSpeedFactor(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    float percent = 0;
    if (!OneShip(E, pool, &ship) || !FiniteArg(E, pool, 1, "Invalid speed", &percent)) return 0;
    ship->SetAutoEnergyMode(3, false, false);
    // The script gives a percentage and the ship takes a factor, so 50 becomes 0.5 and 150 becomes
    // 1.5.
    ship->SetSpeedFactor(percent * 0.01f, false);
    return 1;
}

// The speed factor that gives an absolute speed divides by the engine's
// speed, the scene's factor and the class's; with any of them 0 (or no
// engine) the speed stays as it is. The result is 1 either way.
float setAbsSpeed(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    float speed = 0;
    if (!OneShip(E, pool, &ship) || !FiniteArg(E, pool, 1, "Invalid speed", &speed)) return 0;
    auto* scene = static_cast<TScene*>(tScene);
    // A ship without an active engine gets a chance to start one before the test below gives up on
    // it.
    if (!ship->Engine) ship->ActivateBestEngine();
    // Every pointer that the product below goes through is tested here, so a new factor in it
    // needs its own test in this line.
    if (!ship->Engine || !ship->Engine->DevType() || !ship->uShip || !ship->uShip->Class) return 1;
    const float divisor =
        ship->Engine->DevType()->v.engine.VelocityFactor * scene->ShipSpeedFactor * ship->uShip->Class->Velocity;
    // The product is only a check, as the division itself happens inside SetSpeed. Factors of 2,
    // 0.5 and 100 give 100 and the speed is set; if one of them is 0 the call is skipped.
    if (divisor != 0 && std::isfinite(divisor)) ship->SetSpeed(speed);
    return 1;
}

// ---------------------------------------------------------------- manoeuvre settings

float buildUfoFrom(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    // Tested before the other arguments are read, so a ship without an emitter gets this message
    // even if the value or the point is bad as well.
    if (!ship->MechaEmitter) return Reject(E, pool, 0, "Ship is not an UFO");
    float assembly = 0;
    Vector3 point;
    if (!FiniteArg(E, pool, 1, "Invalid value", &assembly) || !VectorArg(E, pool, 2, &point)) return 0;
    ship->MechaEmitter->ScatterUnits(assembly, true, &point);
    return 1;
}

float setFlakTargets(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    // The current setting is passed as the fallback, so an argument that yields no whole number
    // keeps the ship's present targets.
    ship->SetFlakTargets(EvalWhole(E, pool, 1, ship->FlakTargets));
    return 1;
}

float clearLongRangeDir(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    ship->LongRangeDirSet = false;
    return 1;
}

float setMicroJumpArea(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    Vector3 centre;
    float inner = 0, outer = 0;
    if (!OneShip(E, pool, &ship) || !VectorArg(E, pool, 1, &centre) ||
        !FiniteArg(E, pool, 4, "Invalid radius", &inner) || !FiniteArg(E, pool, 5, "Invalid radius", &outer))
        return 0;
    // All three values have passed their checks by now, so the area never mixes a new centre with
    // old radii.
    ship->MicroJumpCentre = centre;
    ship->MicroJumpRadius[0] = inner;
    ship->MicroJumpRadius[1] = outer;
    return 1;
}

// The flag and the three angles, in radians and in the order pitch, yaw, roll, are set together.
// They stay in force until clearOrient drops the flag.
void ForceAngles(TShip* ship, const Vector3& angles) {
    ship->HForcedRot = true;
    ship->HForcedAngles[0] = angles.x;
    ship->HForcedAngles[1] = angles.y;
    ship->HForcedAngles[2] = angles.z;
}

float forceOrient(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    Vector3 angles;
    if (!OneShip(E, pool, &ship) || !RotationArg(E, pool, 1, &angles)) return 0;
    ForceAngles(ship, angles);
    return 1;
}

float forceOrientObj(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    Vars* object = nullptr;
    float roll = 0;
    if (!OneShip(E, pool, &ship) || !EvalSceneObjectParam(E, pool, 1, false, &object) ||
        !FiniteArg(E, pool, 2, "Invalid angle", &roll))
        return 0;
    const ScriptVector at = object->GetPosition();
    // The direction is worked out once, at the call. Only angles are stored, so the ship does not
    // follow the object if either of them moves later; the script has to call again.
    Vector3 angles = Facing(VectorSub(MakeVector(at.x, at.y, at.z), WorldPosition(ship)));
    // Facing leaves the roll at 0, so it is filled in here. The script's value is in degrees and
    // has its sign reversed: 90 is stored as -90 * kDegree.
    angles.z = -roll * kDegree;
    ForceAngles(ship, angles);
    return 1;
}

float clearOrient(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    // Only the flag is dropped. The stored angles remain but are replaced by the next ForceAngles
    // call.
    ship->HForcedRot = false;
    return 1;
}

// forceOrient is bound twice and chosen by argument count: four for a ship and three angles, three
// for a ship, an object and a roll. The ShipSwitch rows need no function of their own. Their
// second template argument is true just for MechaEmitDisabled, the one field whose sense is the
// opposite of its script name.
const BuiltinBinding kPlacementBuiltins[] = {
    {"addDockPoint", 7, addDockPoint},
    {"addBreachPoint", 7, addBreachPoint},
    {"numDockPoints", 1, numDockPoints},
    {"numBreachPoints", 3, numBreachPoints},
    {"getDockPoint", 3, getDockPoint},
    {"dockOut", 2, dockOut},
    {"setLampSignal", 2, setLampSignal},
    {"clearLampSignal", 1, clearLampSignal},
    {"putShip", 7, putShip},
    {"putShipRel", 6, putShipRel},
    {"closeShip", 3, closeShip},
    {"closeAbs", 4, closeAbs},
    {"closeOff", 1, closeOff},
    {"setGlobalSpeedFactor", 1, setGlobalSpeedFactor},
    {"setSpeedFactor", 2, setSpeedFactor},
    {"setAbsSpeed", 2, setAbsSpeed},
    {"enableMechaEmit", 2, ShipSwitch<&TShip::MechaEmitDisabled, true>},
    {"buildUfoFrom", 5, buildUfoFrom},
    {"setFlakTargets", 2, setFlakTargets},
    {"clearLongRangeDir", 1, clearLongRangeDir},
    {"setMicroJumpArea", 6, setMicroJumpArea},
    {"shipGoRound", 2, ShipSwitch<&TShip::GoRound, false>},
    {"enableDodge", 2, ShipSwitch<&TShip::DodgeEnabled, false>},
    {"forceOrient", 4, forceOrient},
    {"forceOrient", 3, forceOrientObj},
    {"clearOrient", 1, clearOrient},
};

}  // namespace

bool RegisterPlacementBuiltins() { return BindBuiltins(kPlacementBuiltins); }
