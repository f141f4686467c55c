// Docking, launching and breaching: a ship enters another ship (its
// carrier, or a hull it boards) along one of that ship's guides and leaves
// it again. The sequence is a state machine (0 none, 1 approach, 2 enter,
// 3 arrived, 4 docked, 5 launching) driven by the motion step; each change
// raises a script event on the mission's rules and, on a host, appends a
// ship-state record.
#include <algorithm>
#include <cmath>

#include "basic/render/dutils.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"
#include "script/ruleset.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "tactics/warnings/twarnings.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

// The record carries just the ship's unit number; the target and guide travel in records 1290 and
// 1350.
void ShipRecord(TShip* s, uint16_t id) {
    if (NetHostSession()) TRecord(id).U16(UnitNumber(s)).Record();
}

// Alliance is asked from both sides, so one that only one ship declares is enough.
bool Friendly(const TShip* a, const TShip* b) {
    return a->GetRaceIndex() == b->GetRaceIndex() || a->IsAlliedWith(b) || b->IsAlliedWith(a);
}

// The ship's world matrix as its parent's world and its local matrix give
// it now (the entity's cached one may be a step old).
Matrix4 CurrentWorld(const TShip& s) {
    return s.Parent ? MultiplyMatrix(s.Local, s.Parent->World) : s.Local;
}

bool IsPlayerRace(const TShip* s) { return Universe && s->GetRaceIndex() == Universe->PlayersRace; }

}  // namespace

// ---------------------------------------------------------------- guides

bool TShip::ConformingShieldUp() const { return ShieldIsUp() && !Shield->Fortress && Shield->Radius <= 0; }

// The guide is looked up anew from target and index, and counts only while it still names this
// ship as its holder. A stale index therefore gives null instead of another ship's guide.
ShipGuide* TShip::DockGuidePtr() const {
    const TShip* t = State.DockTarget;
    if (!t || State.DockGuide < 0 || State.DockGuide >= std::min(t->NumGuides, kMaxGuides)) return nullptr;
    ShipGuide* g = const_cast<ShipGuide*>(&t->Guides[State.DockGuide]);
    return g->Ship == this ? g : nullptr;
}

// Gives the requester a random free guide of the kind (0 dock, 1 board, 2 breach), or null.
// Setting the guide's Ship is the reservation; it lasts until Undock or a Launch from elsewhere
// clears it.
ShipGuide* TShip::ReserveGuide(TShip* requester, int kind) {
    if (!requester) return nullptr;
    if (ConformingShieldUp()) {
        // Behind a raised conforming shield only friends dock or board;
        // anyone may breach.
        if (kind != 2 && !Friendly(requester, this)) return nullptr;
    } else if (kind == 2) {
        // Breaching needs a raised conforming shield to go through; without one, boarding is the
        // way in.
        return nullptr;
    }
    const int n = std::clamp(NumGuides, 0, kMaxGuides);
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (Guides[i].Type == uint32_t(kind) && !Guides[i].Ship) ++count;
    if (count == 0) return nullptr;
    // Scales a draw below 32768 to 0..count-1: with 3 free guides, a draw of 20000 gives 60000 /
    // 32768 = 1, the second free one. The second loop must skip by the same test as the counting
    // loop.
    int pick = int(int64_t(count) * Rand15() / 32768);
    for (int i = 0; i < n; ++i) {
        ShipGuide& g = Guides[i];
        if (g.Type != uint32_t(kind) || g.Ship) continue;
        if (pick-- == 0) {
            g.Ship = requester;
            return &g;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- events

namespace {

// The location is read from DockTarget, so an event has to fire before Undock clears it.
void FireDockEvent(TShip* s, const char* name) {
    if (!s->Battle || !s->Battle->RaisesEvents || !ActiveMissionRules) return;
    VarTree args;
    args.SetVar("ship", IdToFloat(s->GetID()));
    args.SetVar("location", s->State.DockTarget ? IdToFloat(s->State.DockTarget->GetID()) : 0.0f);
    cRuleSet::FireEvent(ActiveMissionRules, &args, name);
}

}  // namespace

// ---------------------------------------------------------------- docking

void TShip::RequestDock(TShip* target) {
    if (!Active || State.Docking != 0 || !target || target == this) return;
    int kind = 0;
    // Only a craft with a CarrierShot at an unfriendly target gets kind 1 or 2. CraftKind 6 keeps
    // kind 0 even there.
    if (CarrierShot && CraftKind != 6 && !Friendly(this, target)) kind = CraftKind == 8 ? 2 : 1;
    // The guide is reserved before any state changes, so a refused request leaves the ship's
    // orders and motion as they were.
    ShipGuide* g = target->ReserveGuide(this, kind);
    if (!g) return;
    ClearClosing();
    State.DockTarget = target;
    State.DockGuide = int32_t(g - target->Guides);
    State.Docking = 1;
    if (NetHostSession())
        TRecord(1290).U16(UnitNumber(this)).U16(UnitNumber(target)).U8(uint32_t(State.DockGuide)).Record();
}

// Adds the pull towards the guide's outer point, which UpdateMotion needs again each step because
// it empties the field. True means the ship has entered the target's frame, and UpdateMotion must
// then stop before steering with world coordinates.
bool TShip::ApproachDock() {
    ShipGuide* g = DockGuidePtr();
    if (!g) return false;
    const Vector3 outer = TransformCoord(g->Outer, State.DockTarget->World);
    AddSteeringInfluence(AttPos, false, outer, kUnlimitedReach, 0, Radius, 40, 0);
    // The distance is measured from the steering goal point, not from the ship itself. A client
    // keeps approaching and does not enter by itself.
    if (NetIsClient() || VectorLength(VectorSub(AttPos.Position, outer)) >= 70) return false;
    EnterDock();
    return true;
}

void TShip::EnterDock() {
    TShip* t = State.DockTarget;
    ShipGuide* g = DockGuidePtr();
    if (!t || !g) return;
    if (auto* scene = dynamic_cast<TScene*>(Battle); scene && scene->Followed == this) scene->CamLookAtShip(0.5f, t);
    ClearReferences(-1);
    // Position, velocity and acceleration in the target's frame.
    const Matrix4 world = CurrentWorld(*this);
    const Matrix4 inverse = InverseMatrix(t->World);
    // Velocity and acceleration need only the rotation undone, and the transpose of a pure
    // rotation is its inverse.
    const Matrix4 unturn = TransposeMatrix(t->World);
    const Vector3 position = TransformCoord(MakeVector(world.m[3][0], world.m[3][1], world.m[3][2]), inverse);
    const Vector3 velocity = TransformNormal(MvPos.GetVelocity(), unturn);
    const Vector3 acceleration = TransformNormal(MvPos.GetAcceleration(), unturn);
    // The world matrix must be taken before this call: afterwards CurrentWorld would multiply the
    // old Local by the target's matrix.
    SetParent(t);
    MvPos.Set(position, velocity, acceleration);
    // State 2 lasts as long as this move; DockingStep reports the arrival once MvPos stops.
    MvPos.MoveTo(0, g->Outer, {});
    Matrix4 relative = MultiplyMatrix(world, inverse);
    Vector3 angles;
    DirectionToAngles(&angles, relative);
    MvRotOrg.Set(angles, {}, {});
    MvRotDev.Set({}, {}, {});
    // Relative times the target's world gives the old world matrix again, so the ship does not
    // jump when its parent changes.
    Local = relative;
    Dirty = 1;
    State.Docking = 2;
    ShipRecord(this, 1300);
}

void TShip::ArriveAtDock() {
    if (!State.DockTarget || !DockGuidePtr()) return;
    State.Docking = 3;
    FireDockEvent(this, "Arriving");
    ShipRecord(this, 1310);
}

namespace {

// The time of a pass through a guide: slower classes take longer.
float PassDuration(const TShip& s) {
    const float v = s.uShip && s.uShip->Class ? s.uShip->Class->Velocity : 0;
    const float r = Rand15Fraction();
    // A class velocity of 30 gives 3 to 4, 300 divides that by about 1.26 (2.4 to 3.2), and 3
    // stretches it to about 3.8 to 5. Without a class velocity the plain 3 to 4 is used.
    return v > 0 ? (3 + r) / std::pow(v / 30.0f, 0.1f) : 3 + r;
}

}  // namespace

void TShip::PassToInner() {
    ShipGuide* g = DockGuidePtr();
    if (!g) return;
    // The guide's points and MvPos are both in the target's frame, so the pass follows a moving
    // target without conversion.
    MvPos.MoveTo(PassDuration(*this), g->Inner, {});
    ShipRecord(this, 1320);
}

void TShip::PassToOuter() {
    ShipGuide* g = DockGuidePtr();
    if (!g) return;
    MvPos.MoveTo(PassDuration(*this), g->Outer, {});
    ShipRecord(this, 1360);
}

void TShip::FinishDocking() {
    TShip* t = State.DockTarget;
    ShipGuide* g = DockGuidePtr();
    if (!t || !g) return;
    if (g->Type == 0 && CraftKind == 6) t->UnloadTransport(this);
    State.Docking = 4;
    FireDockEvent(this, g->Type != 0 ? "Breached" : "Docked");
    ShipRecord(this, 1330);
    // Everything below only raises warnings; work that must happen for every target belongs above
    // this return.
    if (!t->Warnings) return;
    TWeapon* weapon = CarrierShot ? CarrierShot->Weapon : nullptr;
    if (CraftKind == 4 && weapon) {
        if (IsPlayerRace(this)) {
            // Back at the weapon's own ship, warning 40 waits until the docking craft is the
            // weapon's last shot (Count is 1); at another ship, 37 is raised each time.
            if (t != weapon->Ship)
                t->Warnings->Raise(37, weapon);
            else if (weapon->Shots.Count == 1)
                t->Warnings->Raise(40, weapon);
        } else if (IsHostileToPlayer() && IsPlayerRace(t)) {
            t->Warnings->Raise(82, this);
        }
    }
    if (CraftKind == 6 && IsPlayerRace(this)) {
        bool other = false;
        for (TShip* s = Battle ? Battle->Ships.First : nullptr; s && !other; s = s->Next)
            other = s != this && s->CraftKind == 6 && IsPlayerRace(s);
        if (!other) t->Warnings->Raise(2);
    }
}

void TShip::BreachHull() {
    TShip* t = State.DockTarget;
    if (!t) return;
    ShipGuide* g = DockGuidePtr();
    // DockingStep tests this flag, so the breach happens once per pass; Undock clears it for the
    // guide's next user.
    if (g) g->Breached = true;
    const UShipClass* cls = uShip ? uShip->Class : nullptr;
    if (CraftKind == 4 && cls && cls->ImpactEfx.effect > 0 && g) {
        if (auto* scene = dynamic_cast<TScene*>(Battle))
            scene->SpawnEffect(cls->ImpactEfx.effect, Radius * 0.003f, TransformCoord(g->Inner, t->World),
                               MakeVector(1, 1, 1));
    }
    if (Universe) {
        t->CommandoBattleTime = Universe->Crew.CommandoBattlePeriod;
        // The factor runs from 0.7 to 1.3, so a period of 10 gives a scan time between 7 and 13.
        t->CommandoScanTime = Universe->Crew.CommandoScanPeriod * (0.7f + 0.6f * Rand15Fraction());
    }
    ShipRecord(this, 1340);
}

// Advances states 2, 3 and 5 and returns whether UpdateMotion may steer. While it returns false,
// the move along the guide has MvPos to itself.
bool TShip::DockingStep() {
    if (NetIsClient()) return false;
    ShipGuide* g = DockGuidePtr();
    switch (State.Docking) {
    case 2:
        if (!MvPos.Moving) {
            ArriveAtDock();
            State.DockOpen = false;
        }
        return false;
    case 3:
        // DockOpen means that the pass has begun, not that the guide is open. Without it, the
        // resting ship waiting for the guide would look like one whose pass has ended.
        if (!State.DockOpen) {
            if (g && g->Open) {
                PassToInner();
                State.DockOpen = true;
            }
        } else if (MvPos.Moving) {
            if (g && g->Type != 0 && !g->Breached && VectorLength(VectorSub(MvPos.Position, g->Inner)) < Radius)
                BreachHull();
        } else {
            FinishDocking();
        }
        return false;
    case 5:
        if (!State.DockOpen) {
            if (g && g->Open) {
                PassToOuter();
                State.DockOpen = true;
            }
            return false;
        }
        if (MvPos.Moving) return false;
        // The event and the warning come before FinishLaunch because both need DockTarget.
        FireDockEvent(this, "Launched");
        if (TWeapon* weapon = CarrierShot ? CarrierShot->Weapon : nullptr;
            weapon && CraftKind == 4 && IsPlayerRace(this) && State.DockTarget && State.DockTarget->Warnings)
            State.DockTarget->Warnings->Raise(weapon->Mode == 0 ? 39 : 35, weapon);
        FinishLaunch();
        return true;
    default:
        return true;
    }
}

// ---------------------------------------------------------------- launching

bool TShip::Launch(TShip* carrier) {
    CmdAttackedDev = nullptr;
    if (!carrier) carrier = State.DockTarget;
    if (!carrier || carrier == this) return false;
    // A ship still on its way in has nothing to launch from, so the docking is cancelled. False
    // keeps LaunchFrom from recording a launch.
    if (carrier == State.DockTarget && (State.Docking == 1 || State.Docking == 2)) {
        Undock();
        return false;
    }
    if (State.Docking == 0 || carrier != State.DockTarget) {
        ShipGuide* g = carrier->ReserveGuide(this, 0);
        // The new guide is secured before the old one is released, so a full carrier leaves the
        // ship docked where it was.
        if (!g) return false;
        // A guide held at another ship is given back.
        if (ShipGuide* old = DockGuidePtr()) {
            old->Ship = nullptr;
            old->Breached = false;
        }
        SetParent(carrier);
        State.DockTarget = carrier;
        State.DockGuide = int32_t(g - carrier->Guides);
        SetTransform(g->Inner, MakeVector(g->OutRot0[0], g->OutRot0[1], g->OutRot0[2]));
        if (!Active) {
            Active = 1;
            const int32_t saved = State.Docking;
            // In state 4 UpdateMotion returns before steering, so this update only places the
            // newly active ship.
            State.Docking = 4;
            UpdateTree(0);
            State.Docking = saved;
        }
    }
    // UpdateMotion returns before DockingStep when the ship has no engine, which would leave the
    // launch stuck in state 5.
    if (!Engine) ActivateBestEngine();
    State.Docking = 5;
    State.DockOpen = false;
    FireDockEvent(this, "Launching");
    return true;
}

bool TShip::LaunchFrom(TShip* carrier) {
    if (!Launch(carrier)) return false;
    if (NetHostSession())
        TRecord(1350)
            .U16(UnitNumber(this))
            .U16(State.DockTarget ? UnitNumber(State.DockTarget) : 0)
            .U8(uint32_t(std::max(State.DockGuide, 0)))
            .Record();
    return true;
}

void TShip::FinishLaunch() {
    if (Undock()) ShipRecord(this, 1370);
}

void TShip::ResetCraftState() {
    if (!CraftKind && !LaunchRecord) return;
    if (State.Docking == 0 && !State.DockTarget && !State.Launching) return;
    Undock();
    State.Launching = false;
}

bool TShip::Undock() {
    if (State.Docking == 0 && !State.DockTarget) return false;
    CmdAttackedDev = nullptr;
    TShip* t = State.DockTarget;
    // In state 1 the ship has not been attached to the target yet and still moves in world space,
    // so only the reservation is dropped.
    if (t && State.Docking != 1) {
        const Matrix4 world = CurrentWorld(*this);
        const Vector3 position = MakeVector(world.m[3][0], world.m[3][1], world.m[3][2]);
        Vector3 angles;
        DirectionToAngles(&angles, world);
        SetParent(nullptr);
        if (uShip) {
            uShip->Position = position;
            uShip->Orientation = angles;
        }
        // The ship leaves with the target's velocity and acceleration, not those of its pass
        // through the guide.
        MvPos.Set(position, t->MvPos.GetVelocity(), t->MvPos.GetAcceleration());
        // The goal point must move too: UpdateMotion puts a ship more than 1500 from its goal
        // point straight onto it.
        AttPos.Position = position;
        MvRotOrg.Set(angles, {}, {});
        MvRotDev.Set({}, {}, {});
        Local = world;
        Dirty = 1;
        Active = 1;
    }
    // The guide is freed before DockTarget and DockGuide are cleared, since DockGuidePtr finds it
    // through them.
    if (ShipGuide* g = DockGuidePtr()) {
        g->Ship = nullptr;
        g->Breached = false;
    }
    State.DockTarget = nullptr;
    State.DockGuide = -1;
    State.Docking = 0;
    return true;
}
