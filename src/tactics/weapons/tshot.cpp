// Shots: the set-up of one shot of a salvo (hit chance, device choice,
// aiming point, fire arc), the Start, Travel and End phases, area blasts
// and blinding pulses, the blasts of exploding ships and scripts, and the
// release of a shot back to its pool.
#include "tactics/weapons/tshot.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "engine/effects/sefx.h"
#include "engine/scene/picking.h"
#include "engine/shields/sshield.h"
#include "script/vars.h"
#include "tactics/scene/tobjects.h"
#include "tactics/scene/tscene.h"
#include "tactics/scene/tstep.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tsupport.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"
#include "platform/random.h"
#include "basic/maths/angles.h"

using namespace weapons;

namespace {


// Turns a vector about the vertical axis and leaves y alone. A positive angle takes +z towards +x:
// {0, 0, 1} turned by pi/2 becomes {1, 0, 0}. This is the same sense as the atan2(x, z) headings
// in ChooseTargetPoint, so heading differences can be passed straight in.
Vector3 RotateY(const Vector3& v, float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

// A ship's shield bubble while its shield is up: radius > 0, else false.
bool UpBubble(TShip* s, float* radius) {
    // The order matters: Shield is read through its pointer only after ShieldIsUp has said yes. On
    // false the caller's radius is left as it was, which is why callers start it at 0.
    if (!s || !s->ShieldIsUp() || s->ShieldCollapsed || s->Shield->Fortress) return false;
    if (!(s->Shield->Radius > 0)) return false;
    *radius = s->Shield->Radius;
    return true;
}

// The ship whose shield bubble contains the point (the nearest centre
// first), other than `skip`; null for none.
TShip* CoveringShip(TBattle* battle, const Vector3& p, TShip* skip) {
    // Walks the battle's ships and keeps the nearest centre among the bubbles that hold the point.
    // A point exactly on the bubble's edge is outside (d < r is strict). With a null skip, a
    // ship's own bubble can be the answer for its own position.
    if (!battle) return nullptr;
    TShip* best = nullptr;
    float bestD = 0;
    for (TShip* s = battle->Ships.First; s; s = s->Next) {
        float r = 0;
        if (s == skip || !UpBubble(s, &r)) continue;
        const float d = weapons::Distance(p, s->WorldPos);
        if (d < r && (!best || d < bestD)) {
            best = s;
            bestD = d;
        }
    }
    return best;
}

// First meeting of the segment a->b with the sphere from outside: t in
// [0, 1] and true, else false.
bool SegmentSphere(const Vector3& a, const Vector3& b, const Vector3& c, float r, float* t) {
    // Solves |a + t*d - c| = r, a quadratic in t with the coefficients A, B and C. Example in one
    // axis: a = -10, b = 10, c = 0, r = 5 gives A = 400, B = -400, C = 75, a discriminant of 40000
    // and t = (400 - 200) / 800 = 0.25, which is the point -5.
    const Vector3 d = VectorSub(b, a), m = VectorSub(a, c);
    const float A = VectorDot(d, d), B = 2 * VectorDot(m, d), C = VectorDot(m, m) - r * r;
    if (!(A > 0) || C < 0) return false;  // no length, or starting inside
    const float disc = B * B - 4 * A * C;
    if (disc < 0) return false;
    // The smaller root is the entry point; the larger one would be where the line leaves the
    // sphere. A root outside 0..1 means that the sphere lies behind the start or beyond the end.
    const float t0 = (-B - std::sqrt(disc)) / (2 * A);
    if (t0 < 0 || t0 > 1) return false;
    *t = t0;
    return true;
}

// Wider than UpBubble: a fortress shield and one without a radius count too. The callers use it
// for the target's own shield and then take the ship's Radius as the sphere.
bool ShieldWorking(TShip* s) { return s && s->ShieldIsUp() && !s->ShieldCollapsed; }

// Returns an effect on which the caller holds one reference, to be given back through Drop. Null
// comes back for no battle, an id of 0 or less, or a failed creation; a size that is not positive
// becomes 1. Because of this reference, a RefCount of 1 or less elsewhere means that nobody but
// the shot holds the effect any more.
SEfx* MakeEffect(TBattle* battle, int id, float size, const Vector3& at, TShip* colours) {
    if (!battle || id <= 0) return nullptr;
    SEfx* e = SEfx::Create(battle, id, size > 0 ? size : 1.0f, &at);
    if (!e) return nullptr;
    ShipEffectColours(colours, e->ModColor, e->ModColorB);
    e->AddRef();
    return e;
}

// The caller's pointer is cleared before the release, so nothing that runs during it can reach the
// effect through the shot, and a second Drop does nothing.
void Drop(SEfx*& e) {
    if (!e) return;
    SEfx* x = e;
    e = nullptr;
    x->Release();
}

}  // namespace

// The first pair gives the phase's kind and its value, the second the effect and its size. They
// fill ShotPhase by position, so the order here must follow the order of its fields.
ShotPhase PhaseOf(const EffectRef pair[2]) { return {pair[0].effect, pair[0].param, pair[1].effect, pair[1].param}; }

// Takes the shot from the scene's pool when there is one, otherwise from the general heap, where a
// failed allocation gives null. Attach passes the same pool to InitIn, so both must choose it in
// the same way.
TShot* NewShot(TBattle* battle) {
    auto* scene = dynamic_cast<TScene*>(battle);
    if (scene && scene->ShotHeap) return scene->ShotHeap->Alloc();
    return new (std::nothrow) TShot();
}

// Full strength up to the radius, then falling with the square of the distance: at 30 with a
// radius of 10, k is 3 and the factor 1/9. A negative distance also gives 1, and a radius of 0 or
// less gives no blast.
float TShot::BlastFactor(float distance, float radius) {
    if (!(radius > 0)) return 0;
    const float k = std::max(1.0f, distance / radius);
    return 1.0f / (k * k);
}

// Cleanup may have run before, as ReleaseBattleShots calls it directly, so it has to bear a second
// run.
TShot::~TShot() { Cleanup(); }

namespace {
// Sets up the entity in the battle with its pool.
bool Attach(TShot* s, TBattle* battle) {
    // Battle is set only once InitIn has succeeded. Cleanup tests it before it touches the
    // target's count and the ammunition, so a shot that failed to attach skips both.
    auto* scene = dynamic_cast<TScene*>(battle);
    if (!s->InitIn(battle, scene ? scene->ShotHeap : nullptr)) return false;
    s->AddRef();
    s->Battle = battle;
    return true;
}
// Writes the translation row of the local matrix and the world position together, so that code
// reading WorldPos later in the same tick sees the new place.
void SetPos(TShot* s, const Vector3& p) {
    s->Local.m[3][0] = p.x;
    s->Local.m[3][1] = p.y;
    s->Local.m[3][2] = p.z;
    s->WorldPos = p;
}
}  // namespace

// ---------------------------------------------------------------- geometry

void TShot::InvalidateCaches() { TargetValid = StartValid = DirValid = false; }

// The sources are tried from the most to the least specific, and the result is kept until
// StartValid is cleared. Whoever changes StartPoint or Cannon must clear it, or the old start
// stays in use.
Vector3 TShot::GetStartPosition() {
    if (StartValid) return StartCache;
    if (StartPointSet) StartCache = StartPoint;
    else if (Cannon) StartCache = Cannon->GetFirePosition();
    else if (Weapon && Weapon->DeviceBody) StartCache = Weapon->DeviceBody->WorldPos;
    else if (Ship) StartCache = Ship->WorldPos;
    else StartCache = WorldPos;
    StartValid = true;
    return StartCache;
}

// TargetPoint is kept in the target's own space and turned into world space here, so the aiming
// point moves and rotates with the target. Without a target the shot's own position stands in.
Vector3 TShot::GetTargetPosition() {
    if (TargetValid) return TargetCache;
    TargetCache = Target ? TransformCoord(TargetPoint, Target->World) : WorldPos;
    TargetValid = true;
    return TargetCache;
}

// When start and target coincide there is nothing to normalise, and +z is used so that the result
// still has length 1.
Vector3 TShot::GetDirection() {
    if (DirValid) return DirCache;
    const Vector3 d = VectorSub(GetTargetPosition(), GetStartPosition());
    DirCache = IsNearZeroVector(d) ? Vector3{0, 0, 1} : NormalizedVector(d);
    DirValid = true;
    return DirCache;
}

// ---------------------------------------------------------------- set-up

float TShot::ComputeHitChance(TWeapon* weapon) const {
    // The result has three meanings: a positive chance, 0 for a shot that goes but misses, and -1
    // for a shot that Fire refuses. Craft, boats, area blasts and shots without a target skip the
    // table and get 1.
    if (!Target || Travel.Kind == TRAVEL_CRAFT || Travel.Kind == TRAVEL_BOAT || WEnd.Kind == END_AREA) return 1.0f;
    // A precision set on the weapon replaces both the table and the countermeasures. Set to 0 or
    // less it refuses the shot, unlike a chance that countermeasures bring down to 0.
    if (weapon->PrecisionSet) return weapon->Precision > 0 ? weapon->Precision : -1.0f;
    const UDeviceType* t = weapon->DevType();
    float p = t ? Target->GetHitChance(t->v.weapon.HitChanceCat, weapon->FireRangeClass) : 0.0f;
    if (!(p > 0)) return -1.0f;  // the table's 0 refuses the shot
    // An ordinary ship subtracts its devices' values: a table chance of 0.7 less 0.9 ends as 0. A
    // target that itself belongs to a shot subtracts nothing and can get a protecting factor
    // instead.
    if (!Target->CarrierShot) {
        p -= Target->SumDeviceValue(Ship, weapon->FireRangeClass);
    } else {
        // The factor applies when the weapon that sent the target craft aims at the firing ship,
        // or when the firing ship is itself a craft sent by that same weapon.
        const TWeapon* w = Target->CarrierShot->Weapon;
        if (w && (w->EffTarget == Ship || (Ship && Ship->CarrierShot && Ship->CarrierShot->Weapon == w)) && Universe)
            p *= Universe->EnergySystem.TargetProtect;
    }
    // Countermeasures that take the chance below 0 leave 0: the shot still
    // goes (and misses).
    return std::max(p, 0.0f);
}

// Picks the device that a direct hit strikes and, where wanted, a visible point on it. True with
// TargetDev null is a normal result: the shot goes without a device. False comes back only when
// marked devices exist but none can be struck from here.
bool TShot::ChooseDevice(TWeapon* weapon, Vector3* point, int* pointIndex) {
    *pointIndex = -1;
    TargetDev = nullptr;
    const UDeviceType* wt = weapon->DevType();
    if (!Target || !wt) return true;
    const auto& w = wt->v.weapon;
    const int race = Ship ? Ship->GetRaceIndex() : -1;
    // Set when the weapon has Purpose[3] and this ship has targeted a device that its race has
    // scanned. From then on only marked devices are candidates, and the random choice among all
    // devices is off.
    bool marked = false;
    if (race >= 0 && w.Purpose[3])
        for (TDevice* d = Target->FirstDevice(); d && !marked; d = d->Next)
            marked = d->Scanned[race] && d->IsTargetedBy(Ship);
    const Vector3 toShooter = Ship ? VectorSub(Ship->WorldPos, Target->WorldPos) : Vector3{0, 0, 1};
    // The direction to the shooter is brought into the target's space because the slots' angles
    // are compared with it there.
    const Vector3 dir =
        IsNearZeroVector(toShooter) ? Vector3{0, 0, 1}
                                    : NormalizedVector(TransformNormal(toShooter, InverseMatrix(Target->World)));
    struct Candidate {
        TDevice* device;
        int point;
    };
    // The first list holds each device that shows at least one point to the shooter, the second
    // those that are also scanned and wanted.
    std::vector<Candidate> all, preferred;
    for (TDevice* d = Target->FirstDevice(); d; d = d->Next) {
        const TDeviceSlot* slot = d->MountSlot;
        if (!slot) continue;
        // Collects the slot's angles that face the shooter, at most 20 to fit the array. ArcCos is
        // a cosine, so a larger value means a narrower cone: 0.5 admits directions up to 60
        // degrees off.
        int visible[20], n = 0;
        for (int i = 0; i < std::min(slot->NumAngles, 20); ++i)
            if (VectorDot(slot->Angles[i].Direction, dir) >= slot->ArcCos) visible[n++] = i;
        if (n == 0) continue;
        // One of the visible points is drawn at random. The min keeps the index in range should
        // the random fraction reach 1; the pick lambda below does the same.
        const Candidate c{d, visible[std::min(n - 1, int(Rand15Fraction() * float(n)))]};
        all.push_back(c);
        const UDeviceType* dt = d->DevType();
        const bool scanned = race >= 0 && d->Scanned[race];
        // With marks, the marked devices are wanted. Otherwise it is those in the weapon's damage
        // set, as long as they are of category 1 or active.
        const bool wanted = marked ? d->IsTargetedBy(Ship)
                                   : (w.DamageSetId > 0 && dt && dt->Sets[w.DamageSetId] &&
                                      (d->Category == 1 || d->IsActive()));
        if (scanned && wanted) preferred.push_back(c);
    }
    auto pick = [](const std::vector<Candidate>& v) { return v[std::min(v.size() - 1, size_t(Rand15Fraction() * float(v.size())))]; };
    // With a damage set, DamageSetAmount is the share of shots that go for the preferred list: at
    // 0.7 about 70 percent do, and the rest draw from all visible devices. Marks or a missing set
    // decide this without drawing a random number.
    const bool fromAll = !marked && (w.DamageSetId <= 0 || Rand15Fraction() >= w.DamageSetAmount);
    if (fromAll) {
        if (all.empty()) return true;
        const Candidate c = pick(all);
        TargetDev = c.device;
        // Without Purpose[3] the device is chosen but pointIndex stays -1, so ChooseTargetPoint
        // aims along the line to the hull and not at the device.
        if (w.Purpose[3]) {
            *pointIndex = c.point;
            *point = c.device->MountSlot->Angles[c.point].Position;
        }
        return true;
    }
    // No preferred device shows itself. For marked devices the weapon pauses for a second and the
    // shot is refused; for a damage set the shot goes on with no device.
    if (preferred.empty()) {
        if (marked) {
            weapon->Suspend = 1.0f;
            return false;
        }
        return true;
    }
    const Candidate c = pick(preferred);
    TargetDev = c.device;
    *pointIndex = c.point;
    *point = c.device->MountSlot->Angles[c.point].Position;
    return true;
}

// Sets TargetPoint in the target's space and clears the cached world position. Hit must be decided
// before the call, since it chooses between a point beside the ship and one on it. Without a
// target nothing changes.
void TShot::ChooseTargetPoint(const Vector3* visiblePoint) {
    if (!Target) return;
    Vector3 world;
    const Vector3 centre = Target->WorldPos;
    const float radius = std::max(Target->Radius, 1.0f);
    if (!Hit) {
        Vector3 away = Ship ? VectorSub(Ship->WorldPos, centre) : Vector3{0, 0, 1};
        // The height is dropped, so a miss is placed around the target in the horizontal plane.
        away.y = 0;
        away = IsNearZeroVector(away) ? Vector3{0, 0, 1} : NormalizedVector(away);
        const Vector3 rel = Ship ? VectorSub(Target->MvPos.GetVelocity(), Ship->MvPos.GetVelocity())
                                 : Target->MvPos.GetVelocity();
        // The angle turns the direction towards the shooter onto the heading of the target's
        // motion relative to the shooter, give or take 40 degrees. Without relative motion no side
        // is preferred, and the whole circle is used.
        float angle;
        if (std::fabs(rel.x) >= 0.0001f || std::fabs(rel.y) >= 0.0001f || std::fabs(rel.z) >= 0.0001f)
            angle = std::atan2(rel.x, rel.z) - std::atan2(away.x, away.z) + RandIn(-40, 40) * kPi / 180;
        else
            angle = RandIn(-kPi, kPi);
        const float r = Rand15Fraction();
        // Distance of the miss from the centre, in target radii: with Precision 0.5 it runs from
        // 1.3 (r = 0) to 1.1 (r = 1). A better precision brings the miss closer, yet the point
        // stays outside the radius.
        const float dist = (1.5f - (r * (1 - Precision) + Precision) * 0.4f) * radius;
        world = VectorAdd(centre, VectorScale(RotateY(away, angle), dist));
    } else if (visiblePoint) {
        world = TransformCoord(*visiblePoint, Target->World);
    } else if (Target->Ufo) {
        // A swarm is struck somewhere among its units.
        TargetPoint = Target->RandomInnerPoint();
        TargetValid = false;
        return;
    } else {
        // Where the line from the firing ship meets the hull mesh; a line
        // that meets none (no mesh, or through a gap) ends at the centre.
        TargetPoint = Vector3{};
        TargetValid = false;
        // The ray is traced in the target's space, where the centre is the origin. The direction
        // is therefore the negated start, and t is the fraction of the way from the shooter to the
        // centre.
        const Matrix4 toShip = InverseMatrix(Target->World);
        const Vector3 from = TransformCoord(Ship ? Ship->WorldPos : centre, toShip);
        const Vector3 towards = VectorScale(from, -1.0f);
        float t = 0;
        if (Target->Mesh && !IsNearZeroVector(towards) && Target->Mesh->IntersectRay(from, towards, &t))
            TargetPoint = VectorAdd(from, VectorScale(towards, t));
        return;
    }
    // Back into the target's space, so that GetTargetPosition can carry the point along with the
    // ship.
    TargetPoint = TransformCoord(world, InverseMatrix(Target->World));
    TargetValid = false;
}

// Only turret starts are tested. With cannons the weapon picks one for the target point, and none
// means no shot; without cannons the ship's own firing angle decides. Needs the aiming point to be
// set first.
bool TShot::CheckFireArc(TWeapon* weapon) {
    if (StartPhase.Kind != START_TURRET) return true;
    const Vector3 target = GetTargetPosition();
    if (weapon->Cannons.Count > 0) {
        Cannon = weapon->ChooseCannon(target);
        // The chosen cannon's muzzle comes before the device body in GetStartPosition, so a start
        // or direction cached earlier no longer holds.
        StartValid = DirValid = false;
        return Cannon != nullptr;
    }
    const UDeviceType* t = weapon->DevType();
    // The limit is in radians off the ship's nose, and 0 means no limit. With a limit of 0.785 a
    // target at a cosine of 0.5 is 1.047 off and is refused.
    const float arc = t ? t->v.weapon.ShipMaxFireAng : 0.0f;
    if (arc > 0 && Ship) {
        const Vector3 fwd = NormalizedVector({Ship->World.m[2][0], Ship->World.m[2][1], Ship->World.m[2][2]});
        const Vector3 to = VectorSub(target, Ship->WorldPos);
        if (IsNearZeroVector(to)) return true;
        // Rounding can push the dot product of two unit vectors just past 1, where acos would give
        // no number.
        const float c = std::clamp(VectorDot(fwd, NormalizedVector(to)), -1.0f, 1.0f);
        if (std::acos(c) > arc) return false;
    }
    return true;
}

bool TShot::LineOfFireBlocked(SScene* scene, TShip* from, TShip* target) {
    if (!scene || !from || !target) return false;
    const Vector3 span = VectorSub(target->WorldPos, from->WorldPos);
    SIntersector* hit = nullptr;
    float t = 0;
    // The nearest volume on the ray, in multiples of the span: only what
    // lies before the target's own volume can be in the way.
    if (!scene->IntersectShips(from->WorldPos, span, &hit, &t) || !hit) return false;
    // With a span of 1000, a volume met at 400 gives t = 0.4 and blocks, while one at 995 gives
    // 0.995 and counts as being at the target.
    return hit->Entity != target && t < 0.99f;
}

// Runs the whole set-up in a fixed order: owners, copied values, refusals, hit and device, aiming
// point, arc, travel effect or body, start. Ammunition and charge are spent only after Start has
// succeeded. A refusal after the first step leaves the shot attached and on the weapon's list
// until it is cleaned up.
bool TShot::Fire(TWeapon* weapon) {
    // 1. The entity and the owners.
    QASSERT_AT(weapon && weapon->Battle && Attach(this, weapon->Battle), "false", "_tactics\\tshot", 0);
    Ship = weapon->Ship;
    Weapon = weapon;
    weapon->Shots.Append(this);
    // 2. Copies from the device type.
    const UDeviceType* t = weapon->DevType();
    if (!t || !Ship) return false;
    const auto& w = t->v.weapon;
    CopyTypeValues(*t);
    // An effective target that is not a ship leaves Target null, and the steps for a target are
    // skipped.
    Target = weapon->EffTarget ? weapon->EffTarget->AsTShip() : nullptr;
    LastMode = -1;
    // 3. Reserve energy.
    if (w.ReserveCons > 0) {
        if (Ship->TotalReserve < w.ReserveCons) return false;
        Ship->DrainReserve(w.ReserveCons);
    }
    // 4. Area blasts reach range class 4.
    if (WEnd.Kind == END_AREA && weapon->FireRangeClass > 4) return false;
    // 5. Line of fire: another ship in the way refuses.
    if (Target && Ship->GoRound && !Ship->CarrierShot &&
        (Travel.Kind == TRAVEL_BEAM || Travel.Kind == TRAVEL_PROJECTILE || Travel.Kind == TRAVEL_RAM) &&
        LineOfFireBlocked(Battle, Ship, Target))
        return false;
    // 6. Start point and beam range.
    const bool distant = Ship->uShip && Ship->uShip->Distant;
    // A distant ship fires from its own position: StartPointSet outranks cannon and device. This
    // branch also passes over the beam range test, and Start plays no start effect for such a
    // ship.
    if (distant) {
        StartPoint = Ship->WorldPos;
        StartPointSet = true;
    } else if (Travel.Kind == TRAVEL_BEAM && Target && weapons::Distance(Ship->WorldPos, Target->WorldPos) > Travel.Value) {
        // For a beam the travel value is its range; for a projectile BeginTravel uses the same
        // value as the speed.
        return false;
    }
    // 7. The hit chance.
    Precision = ComputeHitChance(weapon);
    // Only a negative chance refuses. A chance of 0 goes on and becomes a miss at the hit roll.
    if (Precision < 0) return false;
    // 8. Bonus, hit and device choice for direct hits.
    DamBonus = 1;
    // Holds a point only when visibleIndex is 0 or more; the index, not the vector, says whether a
    // device point was chosen.
    Vector3 visible{};
    int visibleIndex = -1;
    if (WEnd.Kind == END_HIT && Target) {
        // A craft docked on a shield (kind 8) is hit only from above its
        // back: the weapon waits half a second for a better angle.
        if (Ship->CarrierShot && Target->CraftKind == 8 && Target->State.Docking == 4) {
            // The direction to the shooter in the craft's own box space. A y of 0.866 is the
            // cosine of 30 degrees, so the shooter must be within 30 degrees of straight above.
            const Vector3 up = TransformNormal(VectorSub(Ship->WorldPos, Target->WorldPos), Target->GetWorldToBox());
            if (IsNearZeroVector(up) || NormalizedVector(up).y < 0.866f) {
                weapon->Suspend = 0.5f;
                return false;
            }
        }
        const int tr = Target->GetRaceIndex();
        if (!weapon->IsFlak() && tr >= 0 && tr < kShipRaces && Ship->SurpriseTime[tr] > 0 && Universe) {
            // Surprise is looked up by the target's race and raises both chance and damage. The
            // chance may pass 1 here, which simply makes the hit roll succeed.
            Precision += Universe->Scanning.SurpriseBonus;
            DamBonus = Universe->Scanning.SurpriseDamage;
        }
        // Multiplies what surprise has set: a surprise damage of 1.5 and a crew factor of 1.2 give
        // 1.8.
        DamBonus *= Ship->CrewWeaponFactor;
        Hit = Rand15Fraction() < Precision;
        // The target's engineering crew keeps its devices out of harm's
        // way: its repair factor above 1 comes off the device hit chance.
        if (Hit && Target->BehaviourFlags[4] && Rand15Fraction() < w.DeviceHitChance - (Target->CrewRepairFactor - 1)) {
            // Example for the roll above: a device hit chance of 0.5 against a repair factor of
            // 1.2 leaves 0.3. A false result refuses the whole shot, not just the device.
            if (!ChooseDevice(weapon, &visible, &visibleIndex)) return false;
        }
    }
    // Counted from 1 so that 0 can mean no point; the fire record carries it in this form, and
    // FireAsRecorded takes the 1 off again.
    HitPointIndex = visibleIndex + 1;
    // 10. The aiming point.
    if (Target && (WEnd.Kind == END_HIT || WEnd.Kind == END_AREA || WEnd.Kind == END_BLIND))
        ChooseTargetPoint(visibleIndex >= 0 ? &visible : nullptr);
    // The travel set-up and Start read these positions, so values cached before the aiming point
    // and start were chosen must go.
    InvalidateCaches();
    // 11. The fire arc.
    if (!CheckFireArc(weapon)) return false;
    // 12. The travel set-up.
    if (!SetUpTravel()) return false;
    // 13. Start.
    DamFact = 1;
    // Start can run straight through to the impact: a beam without a craft start strikes its
    // target inside this call. DamFact has to be 1 beforehand because shields reduce it on the
    // way.
    if (!Start()) return false;
    // 14. Bookkeeping on the target.
    const double clock = Clock(Battle);
    if (Target && (WEnd.Kind == END_HIT || WEnd.Kind == END_AREA)) {
        // The first shooter stays recorded as TargetedBy. TargetInced remembers that this shot
        // raised the count, so that Cleanup lowers it exactly once.
        if (!Target->TargetedBy) Target->TargetedBy = Ship;
        ++Target->TargetedCount;
        TargetInced = true;
    }
    const int race = Ship->GetRaceIndex();
    if (Target && (WEnd.Kind == END_HIT || WEnd.Kind == END_AREA || WEnd.Kind == END_BLIND)) {
        Ship->LastShot = clock;
        if (race >= 0 && race < kShipRaces) Target->ShotByRaces[race] = clock;
        const int unit = Ship->UnitSlot;
        // Slot 0 means no unit, and the table is used for slots 1 to 29. A stored time of 0 stands
        // for not yet shot, so the event must be raised before the time is written.
        if (unit > 0 && unit < 30) {
            const bool first = Target->ShotByUnits[unit] == 0;
            if (first && Target->UnitSlot > 0) RaiseWithObject(Battle, Target, "FirstShot", "shooter", Ship);
            Target->ShotByUnits[unit] = clock;
        }
        if (Target->IsPlayerRaceShip() && WEnd.Kind != END_AREA) {
            TShot* carrier = Target->CarrierShot;
            if (!carrier) {
                if (Target->Warnings) Target->Warnings->Raise(Target->CloakOpac >= 1 ? 15 : 24, Ship);
            } else if (Target->CraftKind == 5) {
                // A fighter under fire: its mother ship hears of it.
                if (TShip* mother = carrier->Ship; mother && mother->Warnings) mother->Warnings->Raise(33, carrier->Weapon);
            } else if (Target->CraftKind == 6) {
                // An evacuation boat under fire: the ship it flies to.
                if (TShip* to = carrier->Target; to && to->Warnings) to->Warnings->Raise(5);
            }
        }
        // 15. A unit's attack reveals it to the target's race.
        const int tr = Target->GetRaceIndex();
        if (Ship->UnitSlot > 0 && Target->BehaviourFlags[4] && tr >= 0 && tr < kShipRaces && tr != race &&
            !Ship->ScanFrozen[tr]) {
            // Detection, identification and scan are revealed separately: each has its own
            // disabling flag and its own blind time.
            if (!Ship->DetectDisabled[tr] && !(Ship->DetectBlindTime > 0)) Ship->Detected[tr] = 1;
            if (!Ship->IdentDisabled[tr] && !(Ship->IdentBlindTime > 0)) Ship->Identified[tr] = 1;
            if (!Ship->ScanDisabled[tr] && !(Ship->ScanBlindTime > 0)) Ship->Scanned[tr] = 1;
        }
    }
    // 16. Ammunition.
    const uint32_t have = weapon->Ammo();
    // The amount is at least 0 and at most what is loaded, so the unsigned subtraction cannot
    // wrap: with 3 loaded and 5 asked for, 3 are taken and 0 remain.
    const uint32_t n = std::min<uint32_t>(have, uint32_t(std::max(0, w.CountDec)));
    weapon->SetAmmo(have - n);
    if (weapon->IsSquadron()) {
        // A squadron's shot keeps the number of craft it took, and Cleanup adds what is left of it
        // to the weapon's ammunition.
        Count = n;
    } else {
        if (Ship->UnitSlot > 0 && weapon->Ammo() == 0) RaiseWithObject(Battle, Ship, "WeaponEmpty", "location", weapon);
        // With unlimited ammunition the weapon is filled to its maximum, or, where no maximum is
        // given, gets back the rounds just taken.
        if (w.CountDec != 0 && (WeaponSwitches().UnlimitedAmmo || (Battle && Battle->UnlimitedAmmo)))
            weapon->SetAmmo(w.MaxCount > 0 ? uint32_t(w.MaxCount) : weapon->Ammo() + n);
    }
    // 17. Statistics of the player's race.
    if (Battle->KeepsStatistics && Ship->BehaviourFlags[4] && n > 0 && race == PlayerRace()) {
        // The counters grow by the rounds taken, not by one for each shot.
        if (Travel.Kind == TRAVEL_PROJECTILE) Battle->FiredProjectiles += int32_t(n);
        else if (Travel.Kind == TRAVEL_CRAFT && WEnd.Kind == END_AREA) Battle->FiredCraftBlasts += int32_t(n);
    }
    // 18. The fire record.
    if (NetHostSession() && weapon->SendsFireRecords) {
        // Built after the ammunition has been updated, since the record carries the count left
        // after the shot.
        uint8_t rec[kFireRecordSize];
        BuildFireRecord(rec);
        NetRecord(rec, sizeof rec);
        // A craft's body is made again on each client: its devices take
        // the host's units from the list.
        if (Body) Body->SendDeviceList();
    }
    // 19. A player's emptied direct-fire weapon.
    if (WEnd.Kind == END_HIT && weapon->Ammo() == 0 && Ship->Warnings && Ship->IsPlayerRaceShip())
        Ship->Warnings->Raise(25, weapon);
    // 20. The charge is spent.
    weapon->EnergyStored = 0;
    if (t->Crisis > 0) Ship->ReduceFullCap(t->Crisis);
    Initialized = true;
    // A random delay from 3 to 6.
    RadioTime = 3 + Rand15Fraction() * 3;
    return true;
}

// Shared by Fire and FireAsRecorded, and run before either looks at the phase kinds. Later steps
// read these copies, which is what lets explosions and blasts fill in values of their own without
// a weapon.
void TShot::CopyTypeValues(const UDeviceType& t) {
    const auto& w = t.v.weapon;
    Substance = w.Substance;
    DamageShield = w.DamageShield;
    PenetrateShield = w.PenetrateShield;
    DamageHull = w.DamageHull;
    MaxHullDam = w.MaxHullDam;
    DamageEnergy = w.DamageEnergy;
    DamageDevice = w.DamageDevice;
    IonizeDevice = w.IonizeDevice;
    CrisisOut = w.CrisisOut;
    ReserveConsOut = w.ReserveConsOut;
    StartPhase = PhaseOf(w.Start);
    Travel = PhaseOf(w.Travel);
    WEnd = PhaseOf(w.End);
}

// Craft and boats get a body, other kinds a travel effect at the start position, and a beam's
// effect is stretched to the target. Must run after aiming, because it reads both positions. A
// travel effect of 0 is allowed: the shot travels unseen.
bool TShot::SetUpTravel() {
    if (Travel.Kind == TRAVEL_CRAFT || Travel.Kind == TRAVEL_BOAT) {
        QASSERT_AT(CreateBody(), "false", "_tactics\\tshot", 0);
    } else if (Travel.Effect > 0) {
        TravelEfx = MakeEffect(Battle, Travel.Effect, Travel.Size, GetStartPosition(), Ship);
        if (!TravelEfx) return false;
        if (Travel.Kind == TRAVEL_BEAM) TravelEfx->EndPosition = GetTargetPosition();
    }
    return true;
}

// Repeats a shot that the host has already decided. Hit, precision, device, cannon and bonus come
// from the record, and the refusals of Fire (range, arc, reserve, line of fire) are not repeated.
// The point of a miss is not in the record and is drawn again here.
bool TShot::FireAsRecorded(TWeapon* weapon, const RecordedShot& r) {
    const UDeviceType* t = weapon ? weapon->DevType() : nullptr;
    if (!t || !weapon->Ship || !weapon->Battle) return false;
    QASSERT_AT(Attach(this, weapon->Battle), "false", "_tactics\\tshot", 0);
    Ship = weapon->Ship;
    Weapon = weapon;
    weapon->Shots.Append(this);
    CopyTypeValues(*t);
    Target = r.Target;
    // The device is taken only if it belongs to the recorded target; otherwise the shot goes on
    // without one.
    TargetDev = r.Target && r.TargetDev && r.TargetDev->Ship == r.Target ? r.TargetDev : nullptr;
    Cannon = r.Cannon;
    LastMode = -1;
    Precision = r.Precision;
    Hit = r.Hit;
    DamBonus = r.DamBonus;
    if (Ship->uShip && Ship->uShip->Distant) {
        StartPoint = Ship->WorldPos;
        StartPointSet = true;
    }
    // The host's chosen hit point of the device, when it names one.
    const TDeviceSlot* slot = TargetDev ? TargetDev->MountSlot : nullptr;
    // The index must lie within the slot's angles and the limit of 20 that ChooseDevice uses.
    // Anything else counts as no point, and the aim falls back to the hull.
    const bool visible = slot && r.HitPoint > 0 && r.HitPoint <= std::min(slot->NumAngles, 20);
    HitPointIndex = visible ? r.HitPoint : 0;
    const Vector3 point = visible ? slot->Angles[r.HitPoint - 1].Position : Vector3{};
    if (Target && (WEnd.Kind == END_HIT || WEnd.Kind == END_AREA || WEnd.Kind == END_BLIND))
        ChooseTargetPoint(visible ? &point : nullptr);
    InvalidateCaches();
    if (!SetUpTravel()) return false;
    DamFact = 1;
    if (!Start()) return false;
    if (weapon->IsSquadron()) Count = r.Count;
    // The record holds the count after the shot, so it is set as it is and nothing is subtracted
    // here.
    weapon->SetAmmo(r.WeaponCount);
    if (Target && (WEnd.Kind == END_HIT || WEnd.Kind == END_AREA || WEnd.Kind == END_BLIND))
        Ship->LastShot = Clock(Battle);
    weapon->EnergyStored = 0;
    Initialized = true;
    RadioTime = 3 + Rand15Fraction() * 3;
    return true;
}

// The order and widths are the wire format and must match the reader. The fields written here take
// 27 bytes (2+1+2+2+1+4+1+4+2+4+4), and the assertion guards the total size. A missing object is
// written as 0.
void TShot::BuildFireRecord(uint8_t out[kFireRecordSize]) const {
    TRecord r(kFireRecord);
    r.U16(Weapon ? UnitNumber(Weapon) : 0);
    r.U8(Cannon ? uint32_t(Cannon->Index) : 0);
    r.U16(Target ? UnitNumber(Target) : 0);
    r.U16(TargetDev ? UnitNumber(TargetDev) : 0);
    r.U8(uint32_t(std::clamp(HitPointIndex, 0, 255)));
    r.F32(Precision);
    r.U8(Hit ? 1 : 0);
    r.F32(DamBonus);
    r.U16(Body ? UnitNumber(Body) : 0);
    r.U32(Weapon ? Weapon->Ammo() : 0);
    r.U32(Count);
    QASSERT(r.Size() == kFireRecordSize);
    std::copy(r.Bytes().begin(), r.Bytes().end(), out);
}

// ---------------------------------------------------------------- phases

bool TShot::Start() {
    // Places the shot, launches a craft if the start needs one, makes the start effect and runs
    // the first step at once, so travel need not wait for the next tick. A call while already
    // starting changes nothing.
    if (Starting) return true;
    SetPos(this, GetStartPosition());
    if ((StartPhase.Kind == START_CRAFT || StartPhase.Kind == START_EMITTER) && !StartCraft()) return false;
    const bool distant = Ship && Ship->uShip && Ship->uShip->Distant;
    if (!distant && StartPhase.Effect > 0) {
        StartEfx = MakeEffect(Battle, StartPhase.Effect, StartPhase.Size, WorldPos, Ship);
        if (!StartEfx) return false;
    }
    // Must come before StartStep, which clears it again when there is no start effect to wait for.
    Starting = true;
    return StartStep();
}

bool TShot::StartStep() {
    // Only the shot's own reference is left, so the effect has finished and can be let go.
    if (StartEfx && StartEfx->RefCount <= 1) Drop(StartEfx);
    if (StartPhase.Kind == START_CRAFT || StartPhase.Kind == START_EMITTER) return CraftStartStep();
    // Travel begins with the first step, while the start effect may still be playing. The two
    // phases then overlap, and Starting lasts until the effect is gone.
    if (!Travelled) BeginTravel();
    if (StartEfx) {
        StartEfx->SetPosition(GetStartPosition());
    } else {
        Starting = false;
    }
    return true;
}

// Runs once for each journey; DrainStep clears Travelled to start another. A beam does its work
// here at once, craft go their own way, and moving shots get their duration.
void TShot::BeginTravel() {
    if (Travelled) return;
    Travelled = Travelling = true;
    const Vector3 start = GetStartPosition();
    switch (Travel.Kind) {
    case TRAVEL_BEAM: {
        BeamMid = false;
        if (Target) {
            const Vector3 end = GetTargetPosition();
            // A bubble over the target's position comes first, and it may be the target's own or
            // another ship's. Without one, the target's working shield is tried at its hull
            // radius, but only for a shot that hits.
            TShip* shielder = CoveringShip(Battle, Target->WorldPos, nullptr);
            float radius = 0, tHit = 0;
            if (shielder) UpBubble(shielder, &radius);
            else if (Hit && ShieldWorking(Target)) shielder = Target, radius = std::max(Target->Radius, 1.0f);
            if (shielder && SegmentSphere(start, end, shielder->WorldPos, radius, &tHit)) {
                ShieldPoint = VectorAdd(start, VectorScale(VectorSub(end, start), tHit));
                // HitShield lowers DamFact to the share that gets through. BeamMid then tells
                // whether the shield took a part and the beam must be drawn in two pieces.
                shielder->HitShield(this, ShieldPoint);
                BeamMid = DamFact < 1;
                // The beam plays on the shield while it lasts, from now on.
                BeamShield = shielder;
                BeamShieldRadius = radius;
                BeamShieldTime = 0;
            }
            if (BeamMid) {
                // With DamFact 0.3 the flash on the shield has 0.7 of the end effect's size, a
                // second beam of 0.3 of the travel size runs on to the target, and the first beam
                // is cut off at the shield.
                FlashEfx = MakeEffect(Battle, WEnd.Effect, (1 - DamFact) * WEnd.Size, ShieldPoint, Ship);
                if (DamFact > 0) {
                    BeamMidEfx = MakeEffect(Battle, Travel.Effect, Travel.Size * DamFact, ShieldPoint, Ship);
                    if (BeamMidEfx) BeamMidEfx->EndPosition = end;
                }
                if (TravelEfx) TravelEfx->EndPosition = ShieldPoint;
            }
            // A beam strikes in the moment it is fired, and what TravelStep does for it later is
            // display. A missing beam has no impact.
            if (Hit) Impact();
        }
        break;
    }
    case TRAVEL_CRAFT:
    case TRAVEL_BOAT:
        BeginCraftTravel();
        return;
    case TRAVEL_RAM:
        // The rammer itself is moved along the path, so its start is pinned to where it is now.
        // Otherwise the start would follow the ship, and the interpolation would run from a moving
        // origin.
        StartPoint = Ship ? Ship->WorldPos : start;
        StartPointSet = true;
        StartValid = false;
        [[fallthrough]];
    case TRAVEL_PROJECTILE: {
        TravelTime = 0;
        // The duration is fixed at launch as distance over speed: 600 at 200 takes 3. Without a
        // speed it is 0, and the shot arrives in the step below.
        const float d = weapons::Distance(GetStartPosition(), GetTargetPosition());
        TravelDur = Travel.Value > 0 ? d / Travel.Value : 0;
        break;
    }
    default:
        break;
    }
    // A step of no time puts the shot in place without computing a velocity or testing shields.
    TravelStep(0);
}

// Moves the shot for one step. False makes Tick release it, which is how a shield stops a
// projectile; the normal end clears Travelling and returns true.
bool TShot::TravelStep(float dt) {
    if (!Travelling) return true;
    if (Travel.Kind == TRAVEL_BEAM) {
        SetPos(this, GetStartPosition());
        TravelTime += dt;
        if (BeamShield) {
            // Where the beam meets the shield now, and every half to whole
            // second the shield shows the beam's hit there.
            float tHit = 0;
            const Vector3 start = GetStartPosition(), end = GetTargetPosition();
            // When the line no longer meets the shield, the last point is kept.
            if (SegmentSphere(start, end, BeamShield->WorldPos, BeamShieldRadius, &tHit))
                ShieldPoint = VectorAdd(start, VectorScale(VectorSub(end, start), tHit));
            BeamShieldTime -= dt;
            // BeginTravel sets the timer to 0, so the first hit shows at once. The next delay is
            // drawn from VisualRand15Fraction and not from the generator that decides hits.
            if (BeamShieldTime <= 0) {
                if (BeamShield->Shield) BeamShield->Shield->Hit(0.5f, ShieldPoint, 2);
                BeamShieldTime = 0.5f + 0.5f * VisualRand15Fraction();
            }
            if (BeamMid) {
                if (TravelEfx) TravelEfx->EndPosition = ShieldPoint;
                if (BeamMidEfx) BeamMidEfx->SetPosition(ShieldPoint);
            }
        }
        if (FlashEfx && BeamMid) FlashEfx->SetPosition(ShieldPoint);
        // The beam phase ends when its effect is over or after one second, whichever comes first;
        // without an effect it ends in this step.
        const bool effectGone = !TravelEfx || TravelEfx->RefCount <= 1 || TravelEfx->Finished();
        if (effectGone || TravelTime >= 1.0f) {
            Drop(TravelEfx);
            Drop(BeamMidEfx);
            Travelling = false;
        }
        return true;
    }
    if (Travel.Kind == TRAVEL_CRAFT || Travel.Kind == TRAVEL_BOAT) return CraftTravelStep(dt);
    if (Travel.Kind != TRAVEL_PROJECTILE && Travel.Kind != TRAVEL_RAM) {
        Travelling = false;
        return true;
    }
    // Both ends are read again on each step, so the shot keeps heading for a moving target and
    // still arrives at the planned time. At half of TravelDur it is halfway between the present
    // start and the present target.
    const Vector3 start = GetStartPosition(), end = GetTargetPosition();
    const Vector3 before = WorldPos;
    TravelTime += dt;
    const float f = TravelDur > 0 ? std::min(1.0f, TravelTime / TravelDur) : 1.0f;
    const Vector3 now = VectorAdd(start, VectorScale(VectorSub(end, start), f));
    if (dt > 0) WVelocity = VectorScale(VectorSub(now, before), 1.0f / dt);
    SetPos(this, now);
    // The shield is met once per shot. The test covers the whole stretch moved in this step, so a
    // fast shot cannot jump over the shield between two ticks.
    if (!Intersected && Target && dt > 0) {
        TShip* shielder = CoveringShip(Battle, Target->WorldPos, nullptr);
        float radius = 0, tHit = 0;
        if (shielder) UpBubble(shielder, &radius);
        else if (Hit && ShieldWorking(Target)) shielder = Target, radius = std::max(Target->Radius, 1.0f);
        if (shielder && SegmentSphere(before, now, shielder->WorldPos, radius, &tHit)) {
            Intersected = true;
            const Vector3 at = VectorAdd(before, VectorScale(VectorSub(now, before), tHit));
            if (WEnd.Kind == END_HIT) {
                shielder->HitShield(this, at);
                if (DamFact < 1) {
                    // The part that got through flies on, and its effect is dimmed by the same
                    // share.
                    if (TravelEfx) TravelEfx->Magnitude *= DamFact;
                    SEfx* flash = MakeEffect(Battle, WEnd.Effect, (1 - DamFact) * WEnd.Size, at, Ship);
                    if (flash) {
                        // The flash moves along with the shielding ship. Drop gives back only the
                        // shot's reference, and the shot keeps no pointer to it.
                        flash->Velocity = shielder->MvPos.GetVelocity();
                        Drop(flash);
                    }
                }
                // Nothing got through: the shot ends at the shield without an impact on the
                // target.
                if (!(DamFact > 0)) {
                    SetPos(this, at);
                    Drop(TravelEfx);
                    Travelling = false;
                    return false;  // the shield stopped it
                }
            } else {
                // Shots with another end do not pierce the shield: they stop where they were
                // before this step, outside it. Setting the time to the full duration makes the
                // arrival below trigger the impact there at once.
                SetPos(this, before);
                TravelTime = TravelDur;
            }
        }
    }
    // The rammer is moved by the difference to the shot's position, so ship and shot travel as
    // one.
    if (Travel.Kind == TRAVEL_RAM && Ship) Ship->MoveBy(VectorSub(WorldPos, Ship->WorldPos));
    if (TravelEfx) TravelEfx->SetPosition(WorldPos);
    if (TravelTime >= TravelDur) {
        Drop(TravelEfx);
        Travelling = false;
        Impact();
    }
    return true;
}

// Lists the ships in reach before damage is dealt. The factor must be at least 0.1, which by the
// inverse square is about 3.16 times the radius. Ships without a race or with a condition of 2 or
// more are left out.
std::vector<TShot::BlastVictim> TShot::AreaVictims(float radius) {
    std::vector<BlastVictim> out;
    if (!Battle) return out;
    for (TShip* s = Battle->Ships.First; s; s = s->Next) {
        if (!s->HasRace() || s->State.Condition >= 2) continue;
        const float k = BlastFactor(weapons::Distance(WorldPos, s->WorldPos), radius);
        if (k < 0.1f) continue;
        out.push_back({s, k});
    }
    return out;
}

// Runs once, until DrainStep clears Impacted for a new journey. It makes the end effect, deals out
// damage or blindness by the end kind, and hands over to EndStep.
bool TShot::Impact() {
    if (Impacted) return true;
    Impacted = true;
    Ending = true;
    const Vector3 pos = WorldPos;
    if (WEnd.Effect > 0 && WEnd.Kind == END_ASSAULT_SHIELD) {
        SEfx* e = MakeEffect(Battle, WEnd.Effect, WEnd.Size, pos, Ship);
        // Let go at once, since this end is shown by repeated shield hits in DrainStep and needs
        // no end effect to follow.
        Drop(e);
    } else if (WEnd.Effect > 0 && Travel.Kind != TRAVEL_CRAFT) {
        const Vector3 at = (Hit && WEnd.Kind == END_HIT) ? GetTargetPosition() : pos;
        EndEfx = MakeEffect(Battle, WEnd.Effect, WEnd.Size, at, Ship);
        if (EndEfx && Travel.Kind == TRAVEL_PROJECTILE && WEnd.Kind == END_HIT)
            EndEfx->Velocity = Hit && Target ? Target->MvPos.GetVelocity() : WVelocity;
    }
    switch (WEnd.Kind) {
    case END_HIT:
        if (Hit && Target) {
            if (EndEfx) EndEfx->Strength = Target->CloakOpac;
            const Vector3 point = GetTargetPosition();
            // The direction of the blow: along the line of fire for a beam, along the flight
            // velocity for a projectile or rammer. Other kinds pass none.
            Vector3 dir{};
            const Vector3* pdir = nullptr;
            if (Travel.Kind == TRAVEL_BEAM) dir = VectorSub(point, GetStartPosition()), pdir = &dir;
            else if (Travel.Kind == TRAVEL_PROJECTILE || Travel.Kind == TRAVEL_RAM) dir = WVelocity, pdir = &dir;
            Target->Hit(this, &point, pdir);
        }
        break;
    case END_AREA: {
        const float R = WEnd.Value;
        // Shields first: each ship's unit factor is what its shield let
        // through.
        std::vector<std::pair<TShip*, float>> factors;
        for (TShip* s = Battle ? Battle->Ships.First : nullptr; s; s = s->Next) {
            float r = 0;
            if (!UpBubble(s, &r)) continue;
            // Measured from the bubble's surface. A negative value means that the blast went off
            // inside, where the shield is not hit and its factor stays 1.
            const float d = weapons::Distance(pos, s->WorldPos) - r;
            float unit = 1;
            if (d >= 0) {
                DamFact = BlastFactor(d, R);
                // Example: a blast 20 off the surface with a radius of 10 starts at 0.25. If the
                // shield leaves 0.1 of it, its unit factor is 0.4, and ships covered by it take
                // 0.4 of their own blast factor.
                const float before = DamFact;
                s->HitShield(this, pos);
                unit = before > 0 ? DamFact / before : 0;
            }
            factors.push_back({s, unit});
        }
        auto unitFactor = [&](TShip* s) {
            for (auto& f : factors)
                if (f.first == s) return f.second;
            return 1.0f;
        };
        const int lo = Universe ? Universe->EnergySystem.AreaRndAmount[0] : 1;
        const int hi = Universe ? std::max(lo, Universe->EnergySystem.AreaRndAmount[1]) : 1;
        for (const BlastVictim& v : AreaVictims(R)) {
            TShip* s = v.ship;
            DamFact = v.factor;
            // Looks for another ship's bubble over the victim. It helps only if the way from the
            // blast enters it from outside, so a blast within the bubble is not weakened.
            TShip* cover = CoveringShip(Battle, s->WorldPos, s);
            float r = 0, tHit = 0;
            if (cover && UpBubble(cover, &r) && SegmentSphere(pos, s->WorldPos, cover->WorldPos, r, &tHit))
                DamFact *= unitFactor(cover);
            else
                s->HitShield(this, pos);
            // Ships without BehaviourFlags[4] take a thousandth of the damage.
            float k = DamFact * (s->BehaviourFlags[4] ? 1.0f : 0.001f);
            if (!(k > 0)) continue;
            std::vector<TDevice*> all, preferred;
            const UDeviceType* wt = Weapon ? Weapon->DevType() : nullptr;
            const int set = wt ? wt->v.weapon.DamageSetId : 0;
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) {
                all.push_back(d);
                const UDeviceType* dt = d->DevType();
                if (set > 0 && dt && dt->Sets[set] && (d->Category == 1 || d->IsActive())) preferred.push_back(d);
            }
            // Both limits are included: with 2 and 4 the result is 2, 3 or 4.
            const int hits = lo + int(Rand15Fraction() * float(hi - lo + 1));
            for (int h = 0; h < std::max(hits, 1); ++h) {
                const bool fromPreferred = set > 0 && wt && Rand15Fraction() < wt->v.weapon.DamageSetAmount;
                const std::vector<TDevice*>& list = fromPreferred ? preferred : all;
                // An empty list leaves no device, and the hit goes on without one.
                TargetDev = list.empty() ? nullptr : list[std::min(list.size() - 1, size_t(Rand15Fraction() * float(list.size())))];
                // Set again for each hit, so that all of them start from the same strength
                // whatever the hit before did to DamFact.
                DamFact = k;
                s->Hit(this, nullptr, nullptr);
            }
        }
        break;
    }
    case END_ASSAULT_SHIELD:
        // Docked on the target's shield: the first shield hit shows at once.
        FightTime = 0;
        break;
    case END_ASSAULT:
        if (Target && Ship) {
            const int race = Ship->GetRaceIndex();
            if (race >= 0 && race < kShipRaces) Target->ShotByRaces[race] = Clock(Battle);
        }
        break;
    case END_BLIND: {
        const float blinder = Weapon && Weapon->DevType() ? Weapon->DevType()->v.weapon.Blinder : 0.0f;
        for (TShip* s = Battle ? Battle->Ships.First : nullptr; s; s = s->Next) {
            // The pulse fades like a blast and is dropped below 0.1. Ships are not told apart by
            // side, so the firing ship can be blinded as well.
            float k = BlastFactor(weapons::Distance(pos, s->WorldPos), WEnd.Value);
            if (k < 0.1f || !Universe) continue;
            k *= blinder;
            // The longer time wins and times do not add up: a pulse worth 10 leaves a remaining 12
            // as it is.
            s->DetectBlindTime = std::max(s->DetectBlindTime, k * Universe->Scanning.DetectBlind);
            s->IdentBlindTime = std::max(s->IdentBlindTime, k * Universe->Scanning.IdentBlind);
            s->ScanBlindTime = std::max(s->ScanBlindTime, k * Universe->Scanning.ScanBlind);
        }
        break;
    }
    default:
        break;
    }
    if (Travel.Kind == TRAVEL_RAM && Hit && Ship && Target) {
        // The rammer ends its run in the target: it takes on most of the
        // target's motion and is wrecked by its own impact (its hull is
        // used up; the hull update makes it explode).
        const Vector3 v = VectorScale(Target->MvPos.GetVelocity(), 0.75f);
        // The new velocity goes to the motion state, the ship and the universe ship alike, so that
        // no copy brings the old course back.
        Ship->MvPos.Set(Ship->MvPos.Position, v, Vector3{});
        Ship->Velocity = v;
        if (Ship->uShip) Ship->uShip->ConstVel = v;
        Ship->SetHullDamage(Ship->HPmax());
        LogPrint("\"%s\" rammed \"%s\" and is wrecked", Ship->GetName(), Target->GetName());
        // There is no end phase for a rammer. Travelling is already off, so Tick releases the shot
        // once the start phase is over too.
        Ending = false;
        return true;
    }
    return EndStep();
}

bool TShot::EndStep(float dt) {
    if (!Ending) return true;
    // An assault goes on for as long as the craft's body exists; the end effect has no say in it.
    if (WEnd.Kind == END_ASSAULT) return Body != nullptr;
    if (WEnd.Kind == END_ASSAULT_SHIELD) return DrainStep(dt);
    if (EndEfx && (EndEfx->RefCount <= 1 || EndEfx->Finished())) Drop(EndEfx);
    if (!EndEfx) {
        Ending = false;
        return true;
    }
    // On a hit the effect stays on the struck point of the moving target, otherwise on the shot's
    // own position.
    EndEfx->SetPosition(Hit && WEnd.Kind == END_HIT ? GetTargetPosition() : WorldPos);
    return true;
}

// The step of a craft that drains the shield it is docked on. WEnd.Value is the loss for one
// energy step, so 0.1 with a step of 2 seconds takes 0.05 in one second. Clients leave the
// integrity alone and only show the hits. Without a body the shot ends.
bool TShot::DrainStep(float dt) {
    if (!Body) return false;
    if (!Target || !ShieldWorking(Target)) {
        // The shield is down: the craft lets go of the hull and flies on
        // under its order.
        Ending = false;
        // Impacted and Travelled are both cleared so that the same shot can travel and strike a
        // second time; left set, BeginTravel and Impact would return at once.
        Impacted = false;
        if (!NetIsClient() && Body->State.Docking == 4 && Battle && Battle->Running) Body->LaunchFrom(nullptr);
        Travelled = false;
        BeginTravel();
        return true;
    }
    // Battle time drains the shield: the End value each energy step.
    if (Battle && Battle->Running && !NetIsClient() && !Target->IsPlayerSide() && Target->ShieldDevice && dt > 0)
        Target->SetShieldIntegrity(Target->ShieldDevice->Integrity - WEnd.Value * dt / BattleStepSeconds());
    // The visible hits keep their own timer at random gaps of half to a whole second, independent
    // of the drain.
    FightTime -= dt;
    if (FightTime <= 0) {
        if (Target->Shield) Target->Shield->Hit(0.5f, WorldPos, 2);
        FightTime = 0.5f + 0.5f * VisualRand15Fraction();
    }
    return true;
}

// One tick: check that the shot still has a purpose, drop the cached positions, follow the body,
// then step the phases. After Release the shot may be gone, so each such branch returns without
// touching it again.
void TShot::Tick(float dt) {
    // A shot whose ship is gone ends here, except for blasts marked NoSDel, which have no ship
    // from the start.
    if (!Ship && !NoSDel) {
        Release();
        return;
    }
    const int end = WEnd.Kind;
    // Whether the shot still has something to do. Assault, fighter and probe craft decide it in
    // their own ticks; the other kinds need a target.
    bool orders;
    if (end == END_ASSAULT || end == END_ASSAULT_SHIELD) orders = Body && AssaultCraftTick();
    else if (end == END_FIGHTER) orders = FighterTick(dt);
    else if (end == END_PROBE) orders = ProbeTick(dt);
    else orders = Target != nullptr;
    if (!orders) {
        Release();
        return;
    }
    // Ships have moved since the last tick, so start, target and direction must be worked out
    // again before the phases read them.
    InvalidateCaches();
    if (Body) FollowBody(dt);
    // The phases run in order, and the first that returns false ends the shot. It also ends when
    // no phase is active any more; several can be active together, such as a start effect during
    // travel.
    const bool alive = (!Starting || StartStep()) && TravelStep(dt) && EndStep(dt) &&
                       (!Cancelling || CancelStep(false)) && (Starting || Travelling || Ending || Cancelling);
    if (!alive) {
        Release();
        return;
    }
    if (TravelEfx) TravelEfx->SetPosition(WorldPos);
}

// ---------------------------------------------------------------- special shots

bool TShot::InitExplosion(TShip* ship) {
    // An explosion is a shot without ship, weapon or target. It is filled in here and does its
    // whole damage in the one call to Impact.
    QASSERT_AT(ship && ship->Battle && Attach(this, ship->Battle), "false", "_tactics\\tshot", 0);
    const UShipClass* cls = ship->uShip ? ship->uShip->Class : nullptr;
    Substance = 2;
    PenetrateShield = 500;
    // Nine percent of the class's full hull: 1000 gives 90 to hull and devices and 22.5 to
    // shields. Without a class or a race the damage is 0.
    DamageHull = DamageDevice = (cls && ship->HasRace()) ? cls->HPmax * 0.09f : 0.0f;
    DamageShield = DamageHull / 4;
    // Impact makes no end effect for this travel kind, so the effect can be made below with the
    // ship's velocity.
    Travel.Kind = TRAVEL_CRAFT;
    WEnd.Kind = END_AREA;
    WEnd.Value = 2 * ship->Radius;
    if (cls) {
        WEnd.Effect = cls->FinalEfx.effect;
        WEnd.Size = cls->FinalEfx.param;
    }
    Precision = DamBonus = DamFact = 1;
    SetPos(this, ship->WorldPos);
    QASSERT_AT(Impact(), "false", "_tactics\\tshot", 0);
    if (cls && cls->FinalEfx.effect > 0) {
        SEfx* e = MakeEffect(Battle, cls->FinalEfx.effect, cls->FinalEfx.param, ship->WorldPos, ship);
        if (e) {
            e->Velocity = ship->MvPos.GetVelocity();
            Drop(e);
        }
    }
    return true;
}

bool TShot::InitBlast(TBattle* scene, const Vector3& position, int effect, float effectSize, int substance,
                      float radius, float damageShield, float penetrate, float damageHull, float damageDevice) {
    QASSERT_AT(scene && Attach(this, scene), "false", "_tactics\\tshot", 0);
    // A blast has no firing ship; without this mark Tick would release it for that reason.
    NoSDel = true;
    Substance = substance;
    WEnd.Value = radius;
    DamageShield = damageShield;
    PenetrateShield = penetrate;
    DamageHull = damageHull;
    DamageDevice = damageDevice;
    WEnd.Effect = effect;
    WEnd.Size = effectSize;
    // Keeps Impact from making the end effect itself; it is made below without a ship's colours.
    Travel.Kind = TRAVEL_CRAFT;
    WEnd.Kind = END_AREA;
    Precision = DamBonus = DamFact = 1;
    SetPos(this, position);
    QASSERT_AT(Impact(), "false", "_tactics\\tshot", 0);
    if (effect > 0) {
        EndEfx = MakeEffect(Battle, effect, effectSize, position, nullptr);
        if (!EndEfx) return false;
        // Impact ended in EndStep, which found no effect and cleared Ending, so the phase is
        // switched on again for the effect just made.
        Ending = true;
    }
    return true;
}

bool TShot::InitBoat(TShip* from, TShip* destination, int boatClass, int race) {
    // The battle is taken from the destination, which must exist; the origin is passed on to
    // SetUpBoat as given.
    QASSERT_AT(destination && destination->Battle && Attach(this, destination->Battle), "false", "_tactics\\tshot", 0);
    return SetUpBoat(from, destination, boatClass, race);
}

// ---------------------------------------------------------------- release

void ForgetDeviceInShots(TBattle* battle, TDevice* device) {
    if (!battle || !device) return;
    // Only device slots (the target device and the craft's weapons) are on
    // a device's list.
    device->ShotRefs.DropAll();
}

// These overloads lead from an object to its list of the slots that name it, and give null for a
// null object. ShotRefs serves the shots' slots, AimRefs the weapons' aims.
ShotRefList* ShotRefsOf(TShip* ship) { return ship ? &ship->ShotRefs : nullptr; }
ShotRefList* ShotRefsOf(TDevice* device) { return device ? &device->ShotRefs : nullptr; }
// A general object counts here only if it is a ship; the AimRefsOf below also accepts a device.
ShotRefList* ShotRefsOf(Vars* object) { return ShotRefsOf(object ? object->AsTShip() : nullptr); }
ShotRefList* AimRefsOf(TShip* ship) { return ship ? &ship->AimRefs : nullptr; }
ShotRefList* AimRefsOf(TDevice* device) { return device ? &device->AimRefs : nullptr; }
ShotRefList* AimRefsOf(Vars* object) {
    if (!object) return nullptr;
    if (TShip* ship = object->AsTShip()) return &ship->AimRefs;
    return AimRefsOf(object->AsTDevice());
}

void ReleaseBattleShots(TBattle* battle) {
    if (!battle) return;
    for (SEntity* e = battle->Entities.First; e; e = e->NextInScene)
        if (auto* s = e->Type == kShotEntityType ? dynamic_cast<TShot*>(e) : nullptr) {
            // Must run while Battle is still set, because it gives back ammunition, lowers the
            // target's count and frees the camera through the battle.
            s->Cleanup();
            // The battle is going: the shot is deleted with the scene's
            // entities after the battle's own part is gone, when asking the
            // battle anything (its kind) is undefined.
            s->Battle = nullptr;
        }
}

// Clears the pointers to a ship that is going away, in shots and weapons alike. With all false, a
// shot that has a body keeps its Ship.
void ForgetShipInShots(TBattle* battle, TShip* ship, bool all) {
    if (!battle || !ship) return;
    // The shots naming the ship, each once; forgetting changes the list.
    std::vector<TShot*> shots;
    for (ShotRefNode* n = ship->ShotRefs.First(); n; n = n->NextInList())
        if (std::find(shots.begin(), shots.end(), n->Shot()) == shots.end()) shots.push_back(n->Shot());
    for (TShot* s : shots) {
        if (s->Ship == ship && (all || !s->Body)) s->Ship = nullptr;
        if (s->Target == ship) {
            // The device belongs to the ship and goes with it. TargetInced is cleared because the
            // count it stands for was on this ship; a later target must not be counted down for
            // it.
            s->Target = nullptr;
            s->TargetDev = nullptr;
            s->TargetInced = false;
        }
        if (s->Body == ship) s->Body = nullptr;
        if (s->LastTarget == ship) s->LastTarget = nullptr;
    }
    // Weapons keep the ship as their effective target, order target and
    // transfer destination until their next tick: not past its going.
    if (ship->AimRefs.Empty()) return;
    // Weapons of all ships in the battle are searched, as one on either side may hold the ship.
    // The empty-list test above spares this walk when nobody aims at it.
    for (TShip* o = battle->Ships.First; o; o = o->Next)
        for (TDevice* d = o->FirstDevice(); d; d = d->Next)
            if (TWeapon* w = d->AsTWeapon()) {
                if (w->EffTarget == ship) w->EffTarget = nullptr;
                if (w->tfTarget == ship) w->tfTarget = nullptr;
                if (w->TransferringTo == ship) w->TransferringTo = nullptr;
            }
}

// Gives back what the shot holds: effects, body, its place in the target's count, ammunition, its
// place on the weapon's list and the camera. Pointers and counters are cleared on the way, so a
// second run gives nothing back twice.
void TShot::Cleanup() {
    Drop(TravelEfx);
    Drop(BeamMidEfx);
    Drop(FlashEfx);
    ReleaseBody();
    Drop(StartEfx);
    Drop(EndEfx);
    if (Battle) {
        if (TargetInced && Target && Target->TargetedCount > 0) --Target->TargetedCount;
        TargetInced = false;
        // Craft still counted with the shot return to the weapon. This must come before Weapon is
        // cleared below, and Count is set to 0 so that they return once.
        if (Weapon && Count) Weapon->SetAmmo(Weapon->Ammo() + Count);
        Count = 0;
    }
    if (Weapon) Weapon->Shots.Remove(this);
    Weapon = nullptr;
    // The camera no longer rides a shot that is over.
    if (auto* scene = dynamic_cast<TScene*>(Battle); scene && scene->FollowedShot == this) scene->FollowedShot = nullptr;
}
