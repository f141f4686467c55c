// Closing orders and maneuvers: where a ship should be relative to another
// ship, a territory or a point. Every tick each order becomes one or two
// influences of the ship's steering field; the strongest order that closes
// on a ship also drives maneuver legs around its target (strafing, running
// through, attacking a device, hovering above a docked craft). Also the
// host's check of the clients' motion requests.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "basic/maths/angles.h"
#include "basic/render/dutils.h"
#include "platform/random.h"
#include "tactics/orders/tcommand.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/ship/tship.h"
#include "tactics/ship/trequestdrop.h"
#include "tactics/warnings/twarnings.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {


float PointGap(const Vector3& a, const Vector3& b) { return VectorLength(VectorSub(a, b)); }

// The point an order refers to; false when it has none.
bool OrderPoint(const ClosingOrder& c, Vector3* out) {
    // Modes 1 and 6 refer to a territory's centre, 2 to 4 to another ship, 5 to a fixed point. An
    // order without a point is skipped by AddClosingInfluences.
    switch (c.Mode) {
    case 1:
    case 6:
        if (!c.TerrCenter) return false;
        {
            const ScriptVector p = c.TerrCenter->GetPosition();
            *out = MakeVector(p.x, p.y, p.z);
        }
        return true;
    case 2:
    case 3:
    case 4:
        if (!c.Ship) return false;
        *out = c.Ship->WorldPos;
        return true;
    case 5:
        *out = c.AbsPos;
        return true;
    default:
        return false;
    }
}

// A random direction within the cone around the axis whose cosine limit is
// given (azimuth uniform, cosine uniform between the limit and 1).
Vector3 RandomInCone(const Vector3& axis, float cosLimit) {
    const Vector3 a = NormalizedVector(axis);
    // A limit of 0.5 and a draw of 0.5 give a cosine of 0.75, a direction about 41 degrees off the
    // axis.
    const float c = cosLimit + Rand15Fraction() * (1.0f - cosLimit);
    const float s = std::sqrt(std::max(0.0f, 1.0f - c * c));
    const float phi = Rand15Fraction() * 2.0f * kPi;
    const Vector3 u = NormalizedVector(RandomPerpendicular(a));
    const Vector3 v = VectorCross(a, u);
    return VectorAdd(VectorScale(a, c), VectorAdd(VectorScale(u, s * std::cos(phi)), VectorScale(v, s * std::sin(phi))));
}

// The player slot or race a ship's side targets devices with.
int SideIndex(const TShip& s) { return NetInSession() && s.PlayerIndex >= 0 ? s.PlayerIndex : s.GetRaceIndex(); }

// The devices of q that the ship may attack with aimed weapons: scanned by
// its race, targeted by its side, with mount places.
void AttackableDevices(const TShip& s, TShip* q, std::vector<TDevice*>* out) {
    out->clear();
    // The list stays empty unless one of the ship's own devices with purpose 3 is aimed at q;
    // UpdateManeuver then falls back to the behaviour of the ship's class.
    bool aiming = false;
    for (TDevice* d = s.FirstDevice(); d && !aiming; d = d->Next) aiming = d->HasPurpose(3) && d->Target == q;
    if (!aiming) return;
    const int race = s.GetRaceIndex(), side = SideIndex(s);
    // Both numbers index per-race arrays of the device below, so either one out of range means no
    // devices.
    if (race < 0 || race >= kShipRaces || side < 0 || side >= kShipRaces) return;
    for (TDevice* d = q->FirstDevice(); d; d = d->Next)
        if (d->Scanned[race] && d->Targeted[side] && d->MountSlot && d->MountSlot->NumPlaces > 0) out->push_back(d);
}

// Sent when a leg starts and when a maneuver ends. In the second case RBehav is 0 and the ship
// goes out as unit 0, which stands for none.
void SendManeuverRecord(TShip* s) {
    if (!NetHostSession()) return;
    const Vector3& c = s->RBehCenter;
    TRecord(1200)
        .U16(UnitNumber(s))
        .U8(uint32_t(s->RBehav))
        .U16(s->RBehShip ? UnitNumber(s->RBehShip) : 0)
        .U8(uint32_t(s->RBehRange))
        .F32(c.x)
        .F32(c.y)
        .F32(c.z)
        .F32(s->RotOrgZ)
        .Record();
}

bool IsLaunchedCraft(const TShip& s) { return s.CarrierShot != nullptr; }

}  // namespace

// ---------------------------------------------------------------- orders

void TShip::CloseShip(TShip* target, int range, bool request) {
    // A formation's leader takes it through its gate: no move order turns it.
    if (LeadsFormationThroughGate(this)) return;
    range = std::clamp(range, 1, kRangeClasses);
    const bool client = NetIsClient();
    // A client that requests the order changes nothing of its own ship here. The host receives the
    // message in HostApplyMotionRequest and calls this method again with request false.
    if (!(client && request)) {
        Undock();
        // Emptying resets all the slots, so it has to come before slot 0 is filled.
        EmptyClosing();
        LeaveFormation(this, false);
        Closing[0].Mode = 2;
        Closing[0].Strength = 1.0f;
        Closing[0].Ship = target;
        Closing[0].Range = uint32_t(range);
        NumClosing = 1;
        if (!Engine) ActivateBestEngine();
    }
    if (!NetInSession()) return;
    TRecord r(kMsgCloseShip);
    // The closing byte 2 is what HostApplyMotionRequest looks for at offset 7; it refuses the
    // message if it finds another value there.
    r.U16(UnitNumber(this)).U16(target ? UnitNumber(target) : 0).U8(uint32_t(range)).U8(2);
    if (NetHostSession() && !client) r.Record();
    if (client && request) r.Request();
}

void TShip::CloseAbs(const Vector3& position, bool request) {
    if (LeadsFormationThroughGate(this)) return;
    const bool client = NetIsClient();
    // As in CloseShip, a requesting client leaves its orders alone and just sends the message
    // below.
    if (!(client && request)) {
        Undock();
        EmptyClosing();
        LeaveFormation(this, false);
        Closing[0].Mode = 5;
        Closing[0].Strength = 1.0f;
        Closing[0].AbsPos = position;
        NumClosing = 1;
        if (!Engine) ActivateBestEngine();
    }
    if (!NetInSession()) return;
    TRecord r(kMsgCloseAbs);
    r.U16(UnitNumber(this)).F32(position.x).F32(position.y).F32(position.z);
    if (NetHostSession() && !client) r.Record();
    if (client && request) r.Request();
}

void TShip::CancelClose(bool request) {
    const bool client = NetIsClient();
    TRecord r(kMsgCancelClose);
    r.U16(UnitNumber(this));
    if (client && request) {
        r.Request();
        return;
    }
    // With no orders there is nothing to cancel, and the host sends no record.
    if (NumClosing == 0) return;
    EmptyClosing();
    if (NetHostSession() && !client) r.Record();
}

void TShip::EmptyClosing() {
    for (ClosingOrder& c : Closing) c = ClosingOrder();
    NumClosing = 0;
}

// Goes further than CancelClose: it also undocks, resets the current maneuver and leaves the
// formation, and it sends no close message itself.
void TShip::ClearClosing() {
    Undock();
    EmptyClosing();
    CurrentManeuver = 0;
    LeaveFormation(this, true);
}

void TShip::ForgetClosingTarget(TShip* gone) {
    if (!gone) return;
    int kept = 0;
    const int n = std::clamp(NumClosing, 0, kMaxClosing);
    // Remaining orders move down without changing their sequence: A, gone, B becomes A, B with a
    // count of 2. The freed slots are reset so that no pointer to the lost ship stays behind in
    // them.
    for (int i = 0; i < n; ++i)
        if (Closing[i].Ship != gone && Closing[i].TerrCenter != gone) Closing[kept++] = Closing[i];
    for (int i = kept; i < kMaxClosing; ++i) Closing[i] = ClosingOrder();
    NumClosing = kept;
    // GetManeuverPoint reads through RBehShip, so a maneuver around the lost ship must end
    // together with its orders.
    if (RBehShip == gone) {
        RBehav = 0;
        RBehShip = nullptr;
        RBehavCount = 0;
    }
}

// Picks the strongest mode 2 order that has a ship, or -1. The comparison is strict, so on a tie
// the lower index wins: strengths 0.5, 1, 1 give index 1.
int TShip::PrimaryClosing() const {
    int best = -1;
    const int n = std::clamp(NumClosing, 0, kMaxClosing);
    for (int i = 0; i < n; ++i)
        if (Closing[i].Mode == 2 && Closing[i].Ship && (best < 0 || Closing[i].Strength > Closing[best].Strength))
            best = i;
    return best;
}

Vector3 TShip::GetManeuverPoint() const {
    if (!RBehShip) return Vector3{};
    // For maneuvers 10 and 11 the centre is in the target's own space, so the point turns with the
    // target. For the others it is an offset along the world axes that follows the target's
    // position but not its rotation.
    if (RBehav == 10 || RBehav == 11) return TransformCoord(RBehCenter, RBehShip->World);
    return VectorAdd(RBehShip->WorldPos, RBehCenter);
}

// ---------------------------------------------------------------- influences

void TShip::AddClosingInfluences() {
    const int n = std::clamp(NumClosing, 0, kMaxClosing);
    const int primary = PrimaryClosing();
    DriftEntry* primaryRepulsor = nullptr;
    DriftEntry* primaryAttractor = nullptr;
    bool reached = false;
    for (int i = 0; i < n; ++i) {
        const ClosingOrder& c = Closing[i];
        Vector3 p;
        if (!OrderPoint(c, &p)) continue;
        const float w = c.Strength;
        RangeClassBounds r, next, prev;
        // Capping before the cast keeps a huge unsigned range from turning into a negative index.
        const int k = int(std::min<uint32_t>(c.Range, 1000));
        switch (c.Mode) {
        case 1: {
            // The two influences meet at the mean radius. With limits of 1000 and 3000 the
            // repelling one gets 1000 and 2000, the attracting one 2000 and 3000, which holds the
            // ship in the band between them.
            const float mean = (c.TerrMinRad + c.TerrMaxRad) / 2;
            AddSteeringInfluence(AttPos, true, p, 0, c.TerrMinRad, mean, w, 0.5f);
            AddSteeringInfluence(AttPos, false, p, kUnlimitedReach, mean, c.TerrMaxRad, w, 0);
            break;
        }
        case 2:
            if (!GetRangeClass(k, &r)) break;
            {
                DriftEntry* rep = AddSteeringInfluence(AttPos, true, p, 0, r.Lower, r.Mid, w, 0.5f);
                DriftEntry* att = AddSteeringInfluence(AttPos, false, p, kUnlimitedReach, r.Mid, r.Upper, w, 0);
                // The pair of the primary order is remembered because a running maneuver rewrites
                // it after the loop.
                if (i == primary) primaryRepulsor = rep, primaryAttractor = att;
            }
            break;
        // Repulsion alone: this order pushes the ship out past the class but never draws it back.
        // The factor 1.01 puts it just above another order of equal strength.
        case 3:
            // Class 5 would need the middle distance of a sixth class.
            if (GetRangeClass(k, &r) && GetRangeClass(k + 1, &next))
                AddSteeringInfluence(AttPos, true, p, 0, r.Upper, next.Mid, 1.01f * w, 0.5f);
            break;
        case 4:
            if (!GetRangeClass(k, &r)) break;
            // Mode 4 drives the ship out of the class on either side. Classes 1 and 2 get the
            // outward push alone, 3 and 4 get both influences, and from 5 on just the inward pull
            // is left.
            if (k <= 4 && GetRangeClass(k + 1, &next))
                AddSteeringInfluence(AttPos, true, p, r.Mid - 10, r.Upper, next.Mid, 1.01f * w, 0.5f);
            if (k >= 3 && GetRangeClass(k - 1, &prev))
                AddSteeringInfluence(AttPos, false, p, r.Mid, prev.Mid, r.Lower, w, 0);
            break;
        case 5:
            AddSteeringInfluence(AttPos, false, p, kUnlimitedReach, 0, 2 * Radius, w, 0);
            // The flag is acted on after the loop, so several points reached in one call raise the
            // warning once. Orders with tag 3 never set it.
            if (c.Tag != 3 && PointGap(MvPos.Position, p) <= 200) reached = true;
            break;
        case 6:
            AddSteeringInfluence(AttPos, true, p, 0, c.TerrMaxRad, 1.2f * c.TerrMaxRad, w, 2);
            break;
        default:
            break;
        }
    }
    if (reached && Warnings && IsPlayerRaceShip()) Warnings->Raise(44);

    // Maneuver legs are drawn at random, so a client does not choose its own; the host sends out
    // each leg it picks.
    if (NetIsClient()) return;
    UpdateManeuver();
    if (RBehav != 0 && primary >= 0) {
        // The repelling entry is turned into a pull towards the maneuver point, with the strength
        // of the order kept.
        if (primaryRepulsor) {
            DriftEntry& e = *primaryRepulsor;
            e.Repels = false;
            e.Centre = GetManeuverPoint();
            e.RadiusA = kUnlimitedReach;
            e.RadiusB = 0;
            e.RadiusC = 4 * Radius;
            e.Strength = Closing[primary].Strength;
            e.Swirl = 0;
        }
        // Left active, this entry would still pull towards the target itself and compete with the
        // maneuver point.
        if (primaryAttractor) primaryAttractor->Active = false;
    }
}

// ---------------------------------------------------------------- maneuvers

void TShip::UpdateManeuver() {
    const int primary = PrimaryClosing();
    // Returns early when no maneuver runs, so the end is recorded once and not again on each tick.
    auto end = [this] {
        if (RBehav == 0) return;
        RBehav = 0;
        RBehShip = nullptr;
        RBehavCount = 0;
        SendManeuverRecord(this);
    };
    if (primary < 0) {
        end();
        return;
    }
    TShip* q = Closing[primary].Ship;
    const int R = int(std::min<uint32_t>(Closing[primary].Range, 1000));
    RangeClassBounds b;
    // Rejected ranges end the maneuver here, before R is used as an index into the class's
    // RangeBehav.
    if (!GetRangeClass(R, &b)) {
        end();
        return;
    }
    static thread_local std::vector<TDevice*> devices;
    // The vector keeps its contents between calls, and AttackableDevices, which also clears it, is
    // not called on every path.
    devices.clear();
    int K = 0;
    // Hovering above a docked craft comes first, then attacking devices, then the behaviour the
    // ship's class sets for this range.
    if (HasRace() && R == 2 && q->CraftKind == 8 && q->State.Docking == 4) {
        K = 11;
    } else {
        if (HasRace() && R == 2) AttackableDevices(*this, q, &devices);
        if (!devices.empty())
            K = 10;
        else if (uShip && uShip->Class)
            K = uShip->Class->RangeBehav[R];
    }
    // These four kinds have a case in the switch below; any other value means no maneuver.
    if (K != 1 && K != 2 && K != 10 && K != 11) {
        end();
        return;
    }
    const bool same = K == RBehav && q == RBehShip && R == RBehRange;
    // An unchanged maneuver keeps its leg until its time has run out or the steering goal is
    // within two radii of the point. A new target, range or kind starts a leg at once.
    if (same && RBehTime > 0 && PointGap(AttPos.Position, GetManeuverPoint()) >= 2 * Radius) return;
    if (!same) RBehavCount = 0;

    RBehav = K;
    RBehShip = q;
    RBehRange = R;
    // A class with bounds 1000, 2000 and 3000 gives distances from 1500 to 2500. If the radii make
    // m 1800, the lower end rises to 1800; if m is 2600, the range becomes 2600 to 3000.
    float lo = (b.Lower + b.Mid) / 2, hi = (b.Mid + b.Upper) / 2;
    const float m = 1.2f * (q->Radius + Radius);
    if (m > lo) lo = m;
    if (m >= hi) hi = b.Upper;
    float distance = lo + Rand15Fraction() * (hi - lo);
    if (!q->BehaviourFlags[4]) distance *= 0.1f;
    const bool large = Universe && q->Radius >= Universe->Scanning.EntrenchMinRad;
    const Vector3 goal = AttPos.Position, qPos = q->WorldPos;
    Vector3 dir{0, 0, 1};
    switch (K) {
    case 1: {
        const Vector3 u = NormalizedVector(VectorSub(goal, qPos));
        // The new point lies 20 to 40 degrees further round the target than the goal does now, at
        // the target's height, so successive legs lead around it in one direction. From bearing 0,
        // a draw of 0.5 gives 30 degrees and the direction (0.5, 0, 0.87).
        const float yaw = std::atan2(u.x, u.z) + (20 + 20 * Rand15Fraction()) * kDegree;
        dir = MakeVector(std::sin(yaw), 0, std::cos(yaw));
        break;
    }
    case 2:
        // Points from the goal through the target, which puts the new point on the far side and
        // makes the ship run past.
        dir = NormalizedVector(VectorSub(qPos, goal));
        if (large) distance = b.Upper;
        break;
    case 10: {
        // Scales the 15-bit draw to an index: with three devices, 16384 gives 1.
        TDevice* d = devices[std::min<size_t>(size_t(Rand15()) * devices.size() / 32768, devices.size() - 1)];
        const TDeviceSlot& slot = *d->MountSlot;
        // The mount places are in the target's own space, so the goal is brought there before it
        // is compared with them.
        const Vector3 local = TransformCoord(goal, q->GetWorldInverse());
        int bestPlace = 0;
        // Finds the place whose normal, the second matrix row, faces the goal best. The start
        // value -2 is below any cosine, so the first place is always accepted.
        float bestDot = -2;
        for (int i = 0; i < std::min(slot.NumPlaces, 8); ++i) {
            const Matrix4& pl = slot.Places[i];
            const Vector3 normal = NormalizedVector(MakeVector(pl.m[1][0], pl.m[1][1], pl.m[1][2]));
            const Vector3 at = MakeVector(pl.m[3][0], pl.m[3][1], pl.m[3][2]);
            const float dot = VectorDot(normal, NormalizedVector(VectorSub(local, at)));
            if (dot > bestDot) bestDot = dot, bestPlace = i;
        }
        const Matrix4& pl = slot.Places[bestPlace];
        dir = RandomInCone(MakeVector(pl.m[1][0], pl.m[1][1], pl.m[1][2]), std::clamp(slot.ArcCos, -1.0f, 1.0f));
        // A launched craft still far out first heads for a point close to the hull; nearer in, it
        // uses the same distances as other ships.
        if (IsLaunchedCraft(*this) && PointGap(MvPos.Position, qPos) > 1.4f * q->Radius)
            distance = 1.2f * q->Radius;
        else if (large)
            distance = b.Upper;
        break;
    }
    case 11: {
        // 0.9397 is the cosine of 20 degrees, so the point stays within 20 degrees of the target's
        // own y axis.
        const float c = 0.9397f + Rand15Fraction() * (1.0f - 0.9397f);
        const float s = std::sqrt(std::max(0.0f, 1 - c * c));
        const float phi = Rand15Fraction() * 2 * kPi;
        dir = MakeVector(s * std::cos(phi), c, s * std::sin(phi));
        // A launched craft more than 500 away goes in to 100; once nearer, its next leg leads back
        // out to 1500.
        distance = IsLaunchedCraft(*this) && PointGap(MvPos.Position, qPos) > 500 ? 100.0f : 1500.0f;
        break;
    }
    }
    RBehCenter = VectorScale(dir, distance);
    RotOrgZ = (Rand15Fraction() * 2 - 1) * kPi;
    // GetManeuverPoint reads RBehCenter, so the centre must be set first. A leg of 2000 at a speed
    // of 50 lasts 40; the floor of 0.001 prevents a division by zero.
    RBehTime = PointGap(AttPos.Position, GetManeuverPoint()) / std::max(SteerSpeed, 0.001f);
    ++RBehavCount;
    // Comes last so that the record carries the finished leg.
    SendManeuverRecord(this);
}

// ---------------------------------------------------------------- requests

namespace {

// Any battle ship with the unit number (the target of a request), or null.
TShip* FindShipByUnit(TBattle* battle, uint16_t unit) {
    if (!battle || unit == 0) return nullptr;
    for (TShip* s = battle->Ships.First; s; s = s->Next)
        if (UnitNumber(s) == unit) return s;
    return nullptr;
}

}  // namespace

bool HostApplyMotionRequest(TBattle* battle, int senderSlot, const uint8_t* data, size_t size) {
    // Four bytes cover the message id and the unit number read below; each case checks the length
    // of its own fields.
    if (!data || size < 4 || senderSlot < 0) return false;
    auto u16 = [data](size_t at) { return uint16_t(data[at] | (data[at + 1] << 8)); };
    auto f32 = [data](size_t at) {
        float f;
        std::memcpy(&f, data + at, 4);  // little-endian host
        return f;
    };
    const uint16_t id = u16(0);
    TShip* ship = RequestUnitOfSender(battle, u16(2), senderSlot);
    if (!ship) return false;
    switch (id) {
    case kMsgSpeedFactor: {
        if (size < 8) return false;
        const float f = f32(4);
        if (!std::isfinite(f)) return false;
        ship->SetSpeedFactor(f, false);  // clamped to 0.1 .. MaxSpeedFactor
        return true;
    }
    case kMsgCloseShip: {
        if (size < 8 || data[7] != 2) return false;
        const uint16_t targetUnit = u16(4);
        TShip* target = FindShipByUnit(battle, targetUnit);
        // Unit 0 stands for no target and passes this check, while an unknown number other than 0
        // is refused.
        if (targetUnit != 0 && !target) return false;
        // A client's request may cross the loss of its target on the way.
        if (ShipIsGone(target)) return RequestDropped(id, "the target is gone");
        // With request false the host carries out the order itself and records it for the session.
        ship->CloseShip(target, std::clamp(int(data[6]), 1, kRangeClasses), false);
        return true;
    }
    case kMsgCloseAbs: {
        // Four bytes of header and three floats of four bytes make 16.
        if (size < 16) return false;
        const Vector3 p = MakeVector(f32(4), f32(8), f32(12));
        // A NaN or infinite coordinate would spread through the steering distances, so the order
        // is refused before it touches the ship.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        ship->CloseAbs(p, false);
        return true;
    }
    // Needs no fields beyond the header, and counts as applied even if the ship had no orders.
    case kMsgCancelClose:
        ship->CancelClose(false);
        return true;
    default:
        return false;
    }
}
