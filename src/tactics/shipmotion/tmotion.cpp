// Ship motion: a battle ship does not integrate forces. Its engine and
// speed factor give the speed at which a steering field of attractors and
// repulsors moves an invisible goal point; the position motion follows the
// goal point, the heading motion turns the ship towards where it goes and
// the sway motion adds a roll and wobble. Also placing, drifting, engine
// choice and range classes.
//
// The surroundings take part in the steering:
// - The battle area is the scene's playing field, `SceneRadius` (70000
//   after the scene is built, 30000 with a procedural background, set by
//   the script built-in "setSceneRadius" and by a multiplayer game's
//   "SceneRadius"): there is no battle-area radius of its own, the field
//   is "the radius of the playing field", the camera already stays within
//   it, and a multiplayer game's radius is handed to the scene as that one
//   value. A present ship beyond it is drawn back by an attractor at the
//   origin; a script switches the area off with setSceneRadius(0).
// - The location's obstacles (kind 104) repel the ships of the races and
//   the target types they list.
// - AI groups are a unit-AI leader with its followers. A group moves
//   together while it flies as one battle formation (the formation's leader
//   leads the group, as a formation's start makes it): all its members then
//   keep the slowest member's pace and do not avoid one another. A follower
//   of any other group catches up at full speed and, once within 200 units
//   of its place (until it falls 500 behind again), flies at most 1.2 times
//   its leader's speed.
#include <algorithm>
#include <cmath>

#include "basic/render/dutils.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/taiunit.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "universe/umapobjects.h"
#include "tactics/shipmotion/tengine.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"
#include "basic/maths/angles.h"

namespace {

// Any angle into [-pi, pi).
float WrapAngle(float a) {
    if (!std::isfinite(a)) return 0;
    a = std::fmod(a + kPi, kTwoPi);
    if (a < 0) a += kTwoPi;
    return a - kPi;
}

float PointDistance(const Vector3& a, const Vector3& b) { return VectorLength(VectorSub(a, b)); }

const UDeviceType* TypeOf(const TDevice* d) { return d ? d->DevType() : nullptr; }

float ClassValue(const TShip& s, float UShipClass::*field, float fallback) {
    return s.uShip && s.uShip->Class ? s.uShip->Class->*field : fallback;
}

float SceneSpeedFactor(const TShip& s) {
    const auto* scene = dynamic_cast<const TScene*>(s.Battle);
    return scene && scene->ShipSpeedFactor > 0 ? scene->ShipSpeedFactor : 1.0f;
}

// A bubble shield the other ship has up (radius above 0), or 0.
float WorkingBubble(const TShip& o) { return o.ShieldIsUp() && o.Shield->Radius > 0 ? o.Shield->Radius : 0; }

// The top speed of a ship with its engine (T without the ship's factor).
float TopSpeed(const TShip& s, const TDevice* engine) {
    const UDeviceType* t = TypeOf(engine);
    return t ? t->v.engine.VelocityFactor * SceneSpeedFactor(s) * ClassValue(s, &UShipClass::Velocity, 0) : 0;
}

// The leader unit of the AI group the ship's unit belongs to: its own unit
// when it leads followers, the leader it follows, else null.
TAIUnit* AIGroupLeader(const TShip& s) {
    const TAIDecMaker* dm = s.AIUnit ? s.AIUnit->DecMaker : nullptr;
    if (!dm) return nullptr;
    const TAIFormation& f = dm->Formation;
    if (f.IsLeader) return f.FollowerCount > 0 ? s.AIUnit : nullptr;
    return f.LeaderUnit;
}

// The AI group of the ship when it moves together (it flies as the ship's
// battle formation, led by the formation's leader), else null.
TAIUnit* MovingAIGroup(const TShip& s, const TFormation* formation) {
    TAIUnit* leader = AIGroupLeader(s);
    return leader && leader->Ship && formation && formation->Leader == leader->Ship ? leader : nullptr;
}

// The speeds of one tick before the evasion factor.
struct Speeds {
    float Top = 0;     // T
    float Factor = 0;  // F
    float Align = 0;   // A
    float Chase = 0;   // P before A and E
    float Turn = 0;    // W
};

// The factor of an AI group's pace for a ship of top speed T: the group's
// members move together at the slowest one's speed, and a follower near
// its place keeps to its leader's.
float GroupFactor(TShip& s, float T, float F, TAIUnit* moving) {
    if (!(T > 0)) return F;
    if (moving) {
        const TAIDecMaker* dm = moving->DecMaker;
        auto lower = [&](const TShip* m) {
            if (m && m->Engine) F = std::min(F, m->SpeedFactor * TopSpeed(*m, m->Engine) / T);
        };
        lower(moving->Ship);
        for (int i = 0; dm && i < dm->Formation.FollowerCount && i < kAIMaxFollowers; ++i)
            if (const TAIUnit* u = dm->Formation.Follower[i]) lower(u->Ship);
    }
    const TAIDecMaker* own = s.AIUnit ? s.AIUnit->DecMaker : nullptr;
    const TAIUnit* leader = own && !own->Formation.IsLeader ? own->Formation.LeaderUnit : nullptr;
    if (!leader || !leader->Ship) {
        s.LeaderSpeed = false;
        return F;
    }
    const float gap = own->Formation.PositionDistance;
    if (gap < 200) s.LeaderSpeed = true;
    else if (gap > 500) s.LeaderSpeed = false;
    if (s.LeaderSpeed) {
        const TShip& l = *leader->Ship;
        const TDevice* e = l.Engine ? l.Engine : l.LatestEngine;
        F = std::min(F, l.SpeedFactor * 1.2f * TopSpeed(l, e) / T);
    }
    return F;
}

Speeds ComputeSpeeds(TShip& s, const UDeviceType* engine, TAIUnit* moving) {
    Speeds v;
    const float V = ClassValue(s, &UShipClass::Velocity, 0);
    v.Top = engine->v.engine.VelocityFactor * SceneSpeedFactor(s) * V;
    v.Factor = GroupFactor(s, v.Top, std::max(s.SpeedFactor, 0.1f), moving);
    s.BoosterRefSpeed = v.Top * 0.15f;
    v.Chase = std::max(v.Top * 0.1f * v.Factor, 0.001f);
    v.Turn = std::max(engine->v.engine.RotVelFact * ClassValue(s, &UShipClass::RotVelFact, 1.0f), 0.001f);
    const float S = engine->v.engine.SideVelFact;
    if (s.SteerSpeed > 0) {
        const Vector3 forward = NormalizedVector(MakeVector(s.Local.m[2][0], s.Local.m[2][1], s.Local.m[2][2]));
        const float c = VectorDot(forward, VectorScale(s.AttPos.Velocity, 1.0f / s.SteerSpeed));
        v.Align = c >= 0 ? (1 - S) * c + S : S + (1 - S) * std::fabs(c) / 2;
    } else {
        v.Align = S;
    }
    return v;
}

// Formations whose leader keeps a wider berth (radius above 0), gathered
// once per motion step: usually none.
struct WideLeaders {
    static constexpr int kMax = 16;
    const TFormation* Of[kMax] = {};
    int Count = 0;
    void Gather(const TScene* scene) {
        Count = 0;
        if (!scene) return;
        for (const TFormation* f : scene->Formations)
            if (f->Leader && f->Radius > 0 && Count < kMax) Of[Count++] = f;
    }
    // The formation with a radius that the ship leads, or null.
    const TFormation* LedBy(const TShip* ship) const {
        for (int i = 0; i < Count; ++i)
            if (Of[i]->Leader == ship) return Of[i];
        return nullptr;
    }
};

// The obstacle keeps the ship out: it lists the ship's race or its class's
// target type.
bool ObstacleExcludes(const UObstacle& o, const TShip& s) {
    const int race = s.GetRaceIndex();
    if (race >= 0 && race < kRaceCount && o.Races[race]) return true;
    const int type = s.uShip && s.uShip->Class ? s.uShip->Class->TargetType : 0;
    return type >= 1 && type < int(sizeof o.TargetTypes) && o.TargetTypes[type];
}

// A formation leader at rest turns to the target of its formation's lead
// weapon once that target lies beyond 0.8 of the weapon's firing angle
// from its bow: the point to turn to, or false.
bool LeadWeaponTarget(const TShip& s, const TFormation* f, Vector3* out) {
    if (!f || f->Leader != &s || !f->Device) return false;
    const TWeapon* w = f->Device->AsTWeapon();
    const UDeviceType* t = w ? w->DevType() : nullptr;
    if (!t) return false;
    Vector3 target;
    if (const TShip* ship = w->Target) {
        target = ship->WorldPos;
    } else if (Vars* object = w->TargetObj) {
        const ScriptVector p = object->GetPosition();
        target = MakeVector(p.x, p.y, p.z);
    } else {
        return false;
    }
    const Vector3 to = VectorSub(target, s.MvPos.Position);
    if (IsNearZeroVector(to)) return false;
    Matrix4 heading;
    EulerToMatrix(&heading, {}, s.MvRotOrg.Position);
    const Vector3 forward = NormalizedVector(TransformNormal(Vector3{0, 0, 1}, heading));
    const float c = std::clamp(VectorDot(forward, NormalizedVector(to)), -1.0f, 1.0f);
    if (!(std::acos(c) > 0.8f * t->v.weapon.CannonMaxFireAng)) return false;
    *out = target;
    return true;
}

}  // namespace

DriftEntry* AddSteeringInfluence(DriftField& f, bool repels, const Vector3& at, float limit, float r1, float r2,
                                 float weight, float swirl) {
    if (f.Count >= DriftField::kMaxEntries) return nullptr;
    DriftEntry& e = f.Entries[f.Count++];
    e.Active = true;
    e.Repels = repels;
    e.Centre = at;
    e.RadiusA = limit;
    e.RadiusB = r1;
    e.RadiusC = r2;
    e.Strength = weight;
    e.Swirl = swirl;
    return &e;
}

bool GetRangeClass(int n, RangeClassBounds* out) {
    *out = RangeClassBounds();
    if (!Universe || n < 1 || n > kRangeClasses) return false;
    const RangeBand& b = Universe->RangeBands[n];
    out->Lower = b.lowerBound;
    out->Mid = b.middle;
    out->Upper = b.limit;
    return true;
}

// ---------------------------------------------------------------- placing

void TShip::ResetMotions(const Vector3& position, const Vector3& angles) {
    AttPos.Position = position;
    AttPos.Velocity = Vector3{};
    MvPos.Set(position, {}, {});
    MvRotOrg.Set(angles, {}, {});
    MvRotDev.Set({}, {}, {});
    RotOrgZ = angles.z;
}

void TShip::PutAt(const Vector3& position, const Vector3& angles) {
    SetTransform(position, angles);
    UpdateTree(0);
}

namespace {
// The campaign ship's position and orientation and the local matrix
// written from the three motions.
void PlaceFromMotions(TShip* s) {
    if (s->uShip) {
        s->uShip->Position = s->MvPos.Position;
        s->uShip->Orientation = s->MvRotOrg.Position;
    }
    Matrix4 heading, sway;
    EulerToMatrix(&heading, s->MvPos.Position, s->MvRotOrg.Position);
    EulerToMatrix(&sway, {}, s->MvRotDev.Position);
    s->Local = MultiplyMatrix(sway, heading);
    s->Dirty = 1;
}

// The world matrices of an entity and its children recomputed from their
// local ones, without running their updates.
void RefreshWorldMatrices(SEntity* e) {
    e->SEntity::Update(0);
    for (SEntity* c = e->Children.First; c; c = c->NextSibling) RefreshWorldMatrices(c);
}
}  // namespace

// Only the placement follows a move: the ship's logic runs with the scene's
// tick, never inside a move (a ram's travel moves the ship while the ship's
// own weapon is firing).
void TShip::MoveBy(const Vector3& offset) {
    if (uShip) uShip->Position = VectorAdd(uShip->Position, offset);
    AttPos.Position = VectorAdd(AttPos.Position, offset);
    MvPos.Offset(offset);
    PlaceFromMotions(this);
    RefreshWorldMatrices(this);
}

bool TShip::StepMotion(float dt, const Vector3* pull) {
    bool moved = false;
    if (pull) {
        AttPos.Position = VectorAdd(AttPos.Position, *pull);
        MvPos.Offset(*pull);
        moved = true;
    }
    moved = moved || MvPos.Moving || MvRotOrg.Moving || MvRotDev.Moving;
    MvPos.Update(dt);
    MvRotOrg.Update(dt);
    MvRotDev.Update(dt);
    UpdateMotion(dt);
    moved = moved || MvPos.Moving || MvRotOrg.Moving || MvRotDev.Moving;
    if (!moved) return false;
    PlaceFromMotions(this);
    return true;
}

// ---------------------------------------------------------------- drifting

void TShip::StartDrift() {
    ClearClosing();
    const Vector3 position = WorldPos;
    Vector3 angles;
    DirectionToAngles(&angles, World);
    Vector3 velocity{};
    if (OwnerStation) {
        const UShipClass* cls = uShip ? uShip->Class : nullptr;
        auto* scene = dynamic_cast<TScene*>(Battle);
        if (cls && cls->ImpactEfx.effect > 0 && scene)
            scene->SpawnEffect(cls->ImpactEfx.effect, 2.0f * cls->ImpactEfx.param, position, MakeVector(1, 1, 1));
        const Vector3 backward = VectorScale(NormalizedVector(MakeVector(World.m[2][0], World.m[2][1], World.m[2][2])), -1);
        velocity = VectorScale(backward, (0.1f + 0.03f * Rand15Fraction()) * OwnerStation->Radius);
    }
    const float spin = Radius > 0 ? 34.906586f / Radius : 0;
    Vector3 rotation = VectorAdd(MvRotOrg.GetVelocity(), MvRotDev.GetVelocity());
    // One draw at a time, z first (the order the recorded battles were made
    // with): the order of a call's arguments is the compiler's.
    const float spinZ = (Rand15Fraction() * 2 - 1) * spin, spinY = (Rand15Fraction() * 2 - 1) * spin,
                spinX = (Rand15Fraction() * 2 - 1) * spin;
    rotation = VectorAdd(rotation, MakeVector(spinX, spinY, spinZ));
    if (uShip) {
        uShip->Position = position;
        uShip->Orientation = angles;
        uShip->ConstVel = velocity;
        uShip->ConstRot = rotation;
    }
    BoosterRefSpeed = 0;
    SteerSpeed = VectorLength(velocity);
}

void TShip::SendDriftRecord() {
    if (!NetHostSession()) return;
    TRecord r(1120);
    r.U16(UnitNumber(this)).U8(State.Drifting ? 1 : 0);
    // One size either way (the message table's 29): zeros when the drift ends.
    const bool drift = State.Drifting && uShip;
    const Vector3 v = drift ? uShip->ConstVel : Vector3{}, w = drift ? uShip->ConstRot : Vector3{};
    r.F32(v.x).F32(v.y).F32(v.z).F32(w.x).F32(w.y).F32(w.z);
    r.Record();
}

// ---------------------------------------------------------------- engines

void TShip::ActivateBestEngine() {
    UpdateEnergy();
    TDevice* best = nullptr;
    TDevice* bestDodging = nullptr;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        const UDeviceType* t = TypeOf(d);
        if (d->Category != 3 || d->Condition != 0 || !t || t->v.engine.Jump) continue;
        TDevice*& slot = t->v.engine.Dodge == 0 ? best : bestDodging;
        if (!slot || t->v.engine.VelocityFactor > TypeOf(slot)->v.engine.VelocityFactor) slot = d;
    }
    TDevice* chosen = best ? best : bestDodging;
    if (chosen && chosen != Engine) chosen->SetActive(true, false);
}

void TShip::ActivateCruiseEngine() {
    TDevice* best = nullptr;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        const UDeviceType* t = TypeOf(d);
        if (d->Category != 3 || d->Condition != 0 || !t || t->v.engine.Jump || t->v.engine.Dodge != 0) continue;
        if (!best || t->v.engine.VelocityFactor > TypeOf(best)->v.engine.VelocityFactor) best = d;
    }
    if (best && best != Engine) best->SetActive(true, false);
    const float factor = std::max(Universe ? Universe->EnergySystem.MaxSpeedFactor : 1.0f, 0.1f);
    if (factor != SpeedFactor) SetSpeedFactor(factor, false);
}

int TShip::GetRangeClassTo(TShip* other) {
    if (!other) return kRangeClasses;
    const float d = PointDistance(WorldPos, other->WorldPos);
    for (int n = 1; n <= kRangeClasses; ++n) {
        RangeClassBounds b;
        if (GetRangeClass(n, &b) && b.Upper >= d) return n;
    }
    return kRangeClasses;
}

// ---------------------------------------------------------------- the step

void TShip::UpdateMotion(float dt) {
    // 1. The world view halts every ship.
    if (TBattle::MotionHalted()) return;
    const bool client = NetIsClient();
    // A long-range jump under way: the drive carries the ship.
    if (LongRangeProgress >= 10) {
        if (!Engine) ActivateBestEngine();
        TrailSuppressed = true;
        return;
    }
    TrailSuppressed = false;
    if (State.Docking == 4) return;
    TDevice* governing = LatestEngine ? LatestEngine : Engine;
    const UDeviceType* engine = TypeOf(governing);
    if (!engine) {
        SteerSpeed = 0;
        return;
    }
    if (!Battle || !Battle->Running) return;
    // Steering goes by the battle time the step covers, so a battle takes
    // the same course however the frames cut its time into steps. A step
    // that covers no time (the player's or the menu's pause, a drag, a
    // placement's update) steers nothing: it would move the goal point and
    // run the evasion and maneuver countdowns on while no time passed.
    if (!(dt > 0)) return;

    auto* scene = dynamic_cast<TScene*>(Battle);
    const TFormation* formation = scene && !scene->Formations.empty() ? FormationOf(scene, this) : nullptr;
    TAIUnit* group = MovingAIGroup(*this, formation);
    Speeds sp = ComputeSpeeds(*this, engine, group);
    if (RBehTime > 0) RBehTime -= dt;

    // Hold phase around a formation's gate jump: the ship evades on the
    // spot while linked and then comes back to where the link began.
    if (!client) {
        if (JumpPoint) {
            if (HoldTime <= 0) {
                HoldPoint = uShip ? uShip->Position : MvPos.Position;
                EvadeSide = false;
                EvadeTime = 0;
            }
            HoldTime = 1;
        }
        if (HoldTime > 0) {
            HoldTime -= dt * 0.5f;
            if (HoldTime <= 0 && PointDistance(MvPos.Position, HoldPoint) < 1400) AttPos.Position = HoldPoint;
        }
    }

    // Evasion and sway strengths.
    float evade = 0, sway = 0;
    if (HoldTime > 0) {
        evade = sway = HoldTime;
    } else if (Engine && DodgeEnabled &&
               (State.Docking <= 1 || (CraftKind == 8 && State.Docking != 5))) {
        // A launched craft dodges while its launcher's order is mode 1; a
        // ship dodges its attackers.
        const bool dodging = CarrierShot ? CarrierShot->Weapon && CarrierShot->Weapon->Mode == 1
                                         : TargetedBy && !State.Formed;
        const UDeviceType* active = TypeOf(Engine);
        if (dodging && active) {
            if (active->v.engine.Dodge > 0) {
                evade = active->v.engine.Dodge;
                if (!client) EvadeTime -= dt;
            }
            if (active->v.engine.DodgeRot > 0) sway = active->v.engine.DodgeRot;
        }
    }

    bool steer = true;
    if (State.Docking == 2 || State.Docking == 3 || State.Docking == 5) steer = DockingStep();

    // Bias and evasion factor.
    float E = 1;
    if (steer) {
        TShip* launcher = CarrierShot ? CarrierShot->Ship.Get() : nullptr;
        if (State.Launching && launcher && PointDistance(MvPos.Position, launcher->WorldPos) <= 1.5f * launcher->Radius) {
            // Out along the launch direction, carried with the launcher.
            AttPos.BaseDrift = VectorAdd(CarrierShot->GetDirection(), launcher->MvPos.GetVelocity());
        } else if (State.Launching) {
            State.Launching = false;
            AttPos.BaseDrift = Vector3{};
        } else if (evade > 0) {
            if (!client && EvadeTime <= 0) {
                EvadeSide = !EvadeSide;
                AttPos.BaseDrift = VectorScale(RandomUnitVector(), 1.5f);
                EvadeTime = EvadeSide ? 0.8f + 0.4f * Rand15Fraction() : 0.5f + 0.5f * Rand15Fraction();
                if (NetHostSession()) {
                    const Vector3& b = AttPos.BaseDrift;
                    TRecord(1201).U16(UnitNumber(this)).U8(EvadeSide).F32(b.x).F32(b.y).F32(b.z).Record();
                }
            }
            E = EvadeSide ? 1.0f : 1.0f / (10.0f * evade + 1.0f);
        } else {
            AttPos.BaseDrift = Vector3{};
        }
    }
    SteerSpeed = sp.Top * sp.Factor * sp.Align * E;
    const float P = sp.Chase * sp.Align * E;
    const float W = sp.Turn;

    if (steer) {
        AttPos.Count = 0;
        FormationSteering(this);
        // Avoidance of other ships, their bubble shields and the obstacles.
        if (HasRace() && GoRound) {
            const bool session = NetInSession();
            WideLeaders wide;
            wide.Gather(scene);
            const TFormation* ownWide = wide.LedBy(this);
            for (TShip* o = Battle->Ships.First; o; o = o->Next) {
                if (o == this || !o->BehaviourFlags[4] || o->Ufo) continue;
                if (!session && o->Opacity <= 0.5f) continue;
                if (o->State.DockTarget == this && o->State.Docking != 0) continue;
                if (CarrierShot && ((State.Launching && o == CarrierShot->Ship) ||
                                    (o == CarrierShot->Target && (CarrierShot->WEnd.Kind == 1 || CarrierShot->WEnd.Kind == 3))))
                    continue;
                if (group && AIGroupLeader(*o) == group) continue;
                const Vector3 at = o->WorldPos;
                const float d = PointDistance(AttPos.Position, at);
                float r1, swirl;
                if (o->State.Condition == 2) {
                    r1 = 10 * o->Radius;
                    swirl = 0;
                } else {
                    r1 = Radius + o->Radius;
                    swirl = 2;
                }
                const float r2 = 1.2f * r1;
                if (o->State.Condition != 2) {
                    // A formation leader keeps outsiders beyond its
                    // formation's radius.
                    if (ownWide && !ownWide->Contains(o)) r1 = std::max(r1, ownWide->Radius + o->Radius);
                    if (const TFormation* f = wide.LedBy(o); f && !f->Contains(this))
                        r1 = std::max(r1, f->Radius + Radius);
                }
                if (d <= r2 + 1000) AddSteeringInfluence(AttPos, true, at, 0, r1, r2, 20, swirl);
                const float B = WorkingBubble(*o);
                if (B > 0 && (FortPassDisabled || (o->GetRaceIndex() != GetRaceIndex() && !IsAlliedWith(o)))) {
                    const float r = Radius;
                    AddSteeringInfluence(AttPos, true, at, B - 10, B + r, 1.05f * (B + r), 20, 2);
                    AddSteeringInfluence(AttPos, false, at, B + 10, (B - r) / 1.05f, B - r, 20, 0);
                }
            }
            if (scene)
                for (UEntity* e : scene->Obstacles) {
                    const auto* o = static_cast<const UObstacle*>(e);
                    if (!ObstacleExcludes(*o, *this)) continue;
                    const Vector3 at = MakeVector(o->Center[0], o->Center[1], o->Center[2]);
                    AddSteeringInfluence(AttPos, true, at, 0, o->Radius, 1.1f * o->Radius, 20, 2);
                }
        }
        // Closing orders, maneuvers and the battle area, or the approach to
        // a dock. A formation's gate jump steers on its own.
        const bool gateRun = JumpPoint || (formation && formation->Leader == this && formation->Gate);
        if ((State.Docking == 0 || NumClosing > 0) && !State.Launching && !gateRun) {
            AddClosingInfluences();
            const float R = Battle->SceneRadius;
            if (BehaviourFlags[4] && R > 0)
                AddSteeringInfluence(AttPos, false, MakeVector(0, 0, 0), kUnlimitedReach, R, R + 1000, 3, 0);
        } else if (State.Docking == 1 && NumClosing == 0) {
            if (ApproachDock()) return;
        }
        AttPos.Speed = SteerSpeed;
        AttPos.Step(dt);

        // The position follows the goal point.
        if (MvPos.Moving && !MvPos.Linear) MvPos.Velocity = MvPos.GetVelocity();
        const bool slow = VectorLength(MvPos.Velocity) <= 1.2f * SteerSpeed;
        if (slow) LatestEngine = nullptr;
        const float gap = PointDistance(MvPos.Position, AttPos.Position);
        if (gap > 1500) {
            MvPos.Set(AttPos.Position, {}, {});
        } else if (gap > std::min(Radius, 100.0f)) {
            if (slow) MvPos.Acceleration = 0.2f * P * P;
            MvPos.MoveTo(0, AttPos.Position, {});
        }
    }

    // Heading: into the long-range jump while the drive runs, at the gate
    // of a formation jump once placed, towards where the ship goes, or at
    // rest a forced heading or the lead weapon's target.
    MvRotOrg.Acceleration = W * 0.001f * P;
    const Vector3 cur = MvRotOrg.Position;
    bool turn = false;
    Vector3 towards{};
    const TGate* jumpGate = formation && State.Formed ? formation->Gate : nullptr;
    if (LongRangeEfxOn && LongRangeDrive && LongRangeDrive->IsActive()) {
        towards = VectorAdd(MvPos.Position, LongRangeDir);
        turn = true;
    } else if (jumpGate) {
        towards = jumpGate->Position;
        turn = true;
    } else if (PointDistance(MvPos.TargetPos, MvPos.Position) < 0.1f * Radius) {
        if (HForcedRot) {
            MvRotOrg.MoveTo(0, MakeVector(HForcedAngles[0], HForcedAngles[1], HForcedAngles[2]), {});
            MvRotOrg.WrapAngles = true;
        } else if (ForcedRotSet) {
            const Vector3 target = MakeVector(ForcedRot[0], cur.y + WrapAngle(ForcedRot[1] - cur.y),
                                              cur.z + WrapAngle(ForcedRot[2] - cur.z));
            MvRotOrg.MoveTo(0, target, {});
            MvRotOrg.WrapAngles = true;
        } else if (LeadWeaponTarget(*this, formation, &towards)) {
            turn = true;
        }
    } else {
        towards = MvPos.TargetPos;
        if (State.Docking == 2 || State.Docking == 3) RotOrgZ = 0;
        turn = true;
    }
    if (turn) {
        const Vector3 u = NormalizedVector(VectorSub(towards, MvPos.Position));
        const float pitch = std::asin(std::clamp(u.y, -1.0f, 1.0f));
        const float yaw = std::atan2(u.x, u.z);
        MvRotOrg.MoveTo(0, MakeVector(pitch, cur.y + WrapAngle(yaw - cur.y), cur.z + WrapAngle(RotOrgZ - cur.z)), {});
        MvRotOrg.WrapAngles = true;
    }

    // Sway: a running sway move is left alone until 70 % of it has run.
    if (MvRotDev.Moving && MvRotDev.Elapsed <= 10 && MvRotDev.Elapsed < 0.7f * MvRotDev.Duration) return;
    if (sway > 0) {
        MvRotDev.Acceleration = sway * 0.005f * P;
        const Vector3 now = MvRotDev.Position;
        // One draw at a time, z first (the order the recorded battles were
        // made with): the order of a call's arguments is the compiler's.
        const float z = now.z + (Rand15Fraction() * 250 - 50) * kDegree;
        const float y = (Rand15Fraction() * 20 - 10) * kDegree;
        const float x = (Rand15Fraction() * 20 - 10) * kDegree;
        const Vector3 target = MakeVector(x, y, z);
        MvRotDev.MoveTo(0, target, {});
        if (NetHostSession())
            TRecord(1220).U16(UnitNumber(this)).U8(1).F32(MvRotDev.Acceleration).F32(target.x).F32(target.y)
                .F32(target.z).Record();
    } else if (MvRotDev.Moving || !IsNearZeroVector(MvRotDev.Position)) {
        MvRotDev.Acceleration = W * 0.005f * P;
        Vector3 now = MvRotDev.Position;
        now.z = WrapAngle(now.z);
        MvRotDev.Set(now, MvRotDev.GetVelocity(), MvRotDev.GetAcceleration());
        MvRotDev.MoveTo(0, {}, {});
        if (NetHostSession())
            TRecord(1220).U16(UnitNumber(this)).U8(0).F32(MvRotDev.Acceleration).F32(0).F32(0).F32(0).Record();
    }
}
