// Craft bodies and squadron orders: the members of TShot that make a craft
// or boat body, turn the squadron weapon's order into closing orders for
// it, pick its targets, call it home and carry it through its launch and
// flight.
#include <algorithm>
#include <cmath>
#include <vector>

#include "basic/core/error.h"
#include "basic/sound/soundset.h"
#include "engine/crafts/sufo.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "engine/shields/sshield.h"
#include "script/ruleset.h"
#include "platform/random.h"
#include "tactics/craft/tcraft.h"
#include "tactics/scene/tscene.h"
#include "tactics/sensors/tsensors.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tsupport.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

constexpr const char* kTcraftshotFile = "_tactics\\tcraft";


// The range value of a craft's order: 1 for blast craft, else 2.
int RangeValueFor(int end) { return (end == END_HIT || end == END_AREA) ? 1 : 2; }

// A craft's guns for its squadron's order: the primary and secondary
// weapons run or rest, the flak weapon is switched on or off.
void SetGuns(TDevice* primary, TDevice* secondary, TDevice* flak, bool runPrimary, bool runSecondary, bool flakOn) {
    if (primary) primary->SetEntityActive(runPrimary);
    if (secondary) secondary->SetEntityActive(runSecondary);
    if (flak) flak->SetActive(flakOn, false);
}

TShip* AsShip(Vars* v) { return v ? v->AsTShip() : nullptr; }

// Where a new craft's campaign ship lives: the battle's location, else
// beside the firing ship's campaign ship, else under the universe.
UEntity* BodyParent(TShot* s) {
    if (auto* scene = dynamic_cast<TScene*>(s->Battle); scene && !scene->Entities.empty() && scene->Entities.front())
        return scene->Entities.front();
    if (s->Ship && s->Ship->uShip && s->Ship->uShip->parent) return s->Ship->uShip->parent;
    return Universe;
}

// A random element of the list (the game's 15-bit generator), null when empty.
TShip* PickRandom(const std::vector<TShip*>& list) {
    if (list.empty()) return nullptr;
    return list[size_t(int64_t(list.size()) * Rand15() / 32768)];
}

float Gap(const Vector3& a, const Vector3& b) { return weapons::Distance(a, b); }

int Band(float distance) { return Universe ? Universe->DistanceBand(distance) : 5; }

// The ticks of one shot do not nest: a squadron order given inside a tick
// (the weapon's SetMode ticks every shot with dt 0) leaves the shot that
// is already in its tick to finish it.
std::vector<const TShot*> gTicking;
struct TickGuard {
    const TShot* shot;
    bool nested;
    explicit TickGuard(const TShot* s) : shot(s) {
        nested = std::find(gTicking.begin(), gTicking.end(), s) != gTicking.end();
        if (!nested) gTicking.push_back(s);
    }
    ~TickGuard() {
        if (!nested) gTicking.erase(std::find(gTicking.begin(), gTicking.end(), shot));
    }
};

// The craft is still flying: active and not docking (kind 8: not
// launching from its dock; others: undocked or approaching).
bool Flying(const TShip* b) {
    if (!b || !b->Active) return false;
    return b->CraftKind == 8 ? b->State.Docking != 5 : b->State.Docking <= 1;
}

}  // namespace

// The scan pass's probe step (tprobes.cpp) is registered when the program
// starts.
namespace {
[[maybe_unused]] const bool kProbeHook = (SetProbeKeepHook(&KeepProbeTargets), true);
}  // namespace

TShip* RandomFlyingCraft(TWeapon* weapon) {
    std::vector<TShip*> flying;
    for (TShot* s = weapon ? weapon->Shots.First : nullptr; s; s = s->NextShot)
        if (Flying(s->Body)) flying.push_back(s->Body);
    return PickRandom(flying);
}

// ---------------------------------------------------------------- the body

bool TShot::CreateBody() {
    if (!Battle) return false;
    // 1. The campaign ship of the craft's class with the class's devices.
    auto* us = new UShip;
    QASSERT_AT(us->Init(), "false", kTcraftshotFile, 0);
    us->SetParent(BodyParent(this), -1);
    QASSERT_AT(us->SetClass(Travel.Effect), "false", kTcraftshotFile, 0);
    us->AddClassDefDevices();
    // Craft are not units: the race goes on the campaign ship before the
    // battle ship exists. A squadron being handed over flies for the race
    // its ship transports to.
    int race = Ship ? Ship->GetRaceIndex() : -1;
    const bool transferred = Weapon && Weapon->TransferringTo && Ship && Ship->TransportRace >= 0;
    if (transferred) race = Ship->TransportRace;
    if (race >= 0) us->SetRace(race);
    QASSERT_AT(us->PrepareTree(), "false", kTcraftshotFile, 0);
    // 2. The battle ship.
    auto* body = new TShip;
    QASSERT_AT(body->Init(Battle, us, true), "false", kTcraftshotFile, 0);
    body->PrepareTree();
    // 3. Its carrier shot and craft kind.
    body->CarrierShot = this;
    body->LaunchRecord = this;
    body->CraftKind = WEnd.Kind;
    if (transferred) body->TransportRace = Ship->TransportRace;
    // 4. The multiplayer player of the firing ship.
    if (Ship) {
        body->PlayerIndex = Ship->PlayerIndex;
        body->OwnerPlayerId = Ship->OwnerPlayerId;
        body->LocalPlayerShip = Ship->LocalPlayerShip;
    }
    // 5. Its weapons and the best engine.
    PrimWeapon = SecWeapon = FlakWeapon = nullptr;
    for (TDevice* d = body->FirstDevice(); d; d = d->Next) {
        if (d->Category != 1) continue;
        if (d->HasPurpose(5))
            FlakWeapon = d;
        else if (!PrimWeapon)
            PrimWeapon = d;
        else
            SecWeapon = d;
    }
    body->ActivateBestEngine();
    Body = body;
    return true;
}

void TShot::SetCraftOrder(TShip* target, int range) {
    if (!Body) return;
    if (target) {
        const ClosingOrder& c = Body->Closing[0];
        // The same order again changes nothing and is not announced again.
        if (Body->NumClosing == 1 && c.Mode == 2 && c.Ship == target && int(c.Range) == range) return;
        Body->EmptyClosing();
        Body->Closing[0].Mode = 2;
        Body->Closing[0].Strength = 1.0f;
        Body->Closing[0].Ship = target;
        Body->Closing[0].Range = uint32_t(range);
        Body->NumClosing = 1;
    } else {
        if (Body->NumClosing == 0) return;
        Body->EmptyClosing();
    }
    if (NetHostSession())
        TRecord(kCraftOrderRecord)
            .U16(UnitNumber(Body))
            .U16(target ? UnitNumber(target) : 0)
            .U8(uint32_t(range))
            .Record();
}

bool TShot::Retarget(TShip* target) {
    if (!Body) return false;
    if (!Cancel()) return false;
    Target = target;
    InvalidateCaches();
    if (target) {
        Cancelling = false;
        Body->Launch(nullptr);
        Starting = true;
        if (!StartStep()) return false;
    }
    if (NetHostSession())
        TRecord(kCraftRetargetRecord).U16(UnitNumber(Body)).U16(target ? UnitNumber(target) : 0).Record();
    return true;
}

// ---------------------------------------------------------------- call-back

bool TShot::Cancel() {
    if (Cancelling) return true;
    Starting = Travelling = Ending = false;
    for (SEfx** e : {&StartEfx, &TravelEfx, &EndEfx})
        if (SEfx* x = *e) {
            *e = nullptr;
            x->Release();
        }
    Target = nullptr;
    // A swarm craft flies back to its mother ship's emitter. It closes to
    // range class 1: the emitter takes it back only within 1000 units,
    // and the closing order of range class 2 holds a craft beyond 1500.
    if (StartPhase.Kind == START_EMITTER) {
        if (!Body) return false;
        SetCraftOrder(Ship, 1);
    }
    Cancelling = true;
    return CancelStep(true);
}

bool TShot::CancelStep(bool first) {
    const int end = WEnd.Kind;
    const bool boarding = end == END_ASSAULT || end == END_ASSAULT_SHIELD;
    if (!boarding && end != END_FIGHTER && end != END_PROBE) return true;
    if (NetIsClient()) return true;
    if (!Body) return false;
    TShip* mother = Ship;
    if (!boarding && StartPhase.Kind == START_EMITTER) {
        // A swarm craft flies back into its mother ship's emitter.
        if (!Body->Ufo || !mother || !mother->MechaEmitter) return false;
        if (first) return true;
        if (Gap(Body->WorldPos, mother->WorldPos) >= 1000) return true;
        if (Battle && Battle->RaisesEvents && ActiveMissionRules) {
            VarTree args;
            args.SetVar("ship", IdToFloat(Body->GetID()));
            args.SetVar("location", IdToFloat(mother->GetID()));
            cRuleSet::FireEvent(ActiveMissionRules, &args, "Docked");
        }
        mother->MechaLaunchValue = 1;
        // The emitter takes the swarm unit back: it forms itself anew from
        // its own units and those of the returning swarm.
        SUfo* both[2] = {mother->MechaEmitter, Body->Ufo};
        mother->MechaEmitter->Reset(both, 2);
        Body->Active = 0;
        return false;
    }
    if (Body->State.Condition >= 2) return true;  // removed when its explosion ends
    const int dock = Body->State.Docking;
    if (boarding && dock >= 1 && dock <= 4 && Body->State.DockTarget != mother) {
        if (Battle && Battle->Running) Body->LaunchFrom(nullptr);
        return true;
    }
    if (dock == 4 && Body->State.DockTarget == mother) return false;  // home
    if (dock != 0) {
        const ShipGuide* g = Body->DockGuidePtr();
        SetCraftOrder(g && g->Open ? nullptr : mother, 2);
        return true;
    }
    if (Battle && Battle->Running && mother) Body->RequestDock(mother);
    if (Body->State.Docking == 0) SetCraftOrder(mother, 2);
    return true;
}

// ---------------------------------------------------------------- order handling

bool TShot::AssaultCraftTick() {
    if (!Ship || !Weapon) return false;
    if (NetIsClient()) return true;
    TickGuard guard(this);
    if (guard.nested) return true;
    if (!Target) LastTarget = nullptr;
    const int mode = int(Weapon->Mode);
    if (mode != LastMode) {
        LastMode = mode;
        if (mode != int(Squad_Close) && mode != int(Squad_Attack)) {
            if (!Body || !Body->Active || !Cancel()) return false;
        }
        LastTarget = nullptr;
        SetGuns(PrimWeapon, SecWeapon, FlakWeapon, false, false, true);
    }
    if ((mode == int(Squad_Close) || mode == int(Squad_Attack)) && Weapon->EffTarget != LastTarget) {
        Retarget(AsShip(Weapon->EffTarget));
        LastTarget = Weapon->EffTarget;
    }
    return true;
}

bool TShot::FighterTick(float dt) {
    if (!Body || !Ship || !Weapon) return false;
    if (NetIsClient()) return true;
    TickGuard guard(this);
    if (guard.nested) return true;
    if (!Target) LastTarget = nullptr;
    while (Weapon && int(Weapon->Mode) != LastMode) {
        const uint32_t mode = Weapon->Mode;
        LastMode = int(mode);
        if (mode > Squad_Transfer) continue;
        // Going home (or handed over) starts with the call-back; a patrol
        // looks for its first target; the rest only switch the guns.
        if (mode == Squad_Home || mode == Squad_Evade || mode == Squad_Transfer) {
            if (!Body || Body->State.Condition >= 2 || !Cancel()) return false;
        } else if (mode == Squad_Patrol) {
            PickPatrolTarget();
        }
        if (mode != Squad_Patrol) LastTarget = nullptr;
        const bool second = mode == Squad_AttackB;
        SetGuns(PrimWeapon, SecWeapon, FlakWeapon, mode == Squad_Attack || (second && !SecWeapon), second,
                mode != Squad_Close);
    }
    if (!Weapon || !Body) return false;
    const uint32_t mode = Weapon->Mode;
    // Going home (or handed over): the call-back steps bring it in.
    if (mode == Squad_Home || mode == Squad_Evade || mode == Squad_Transfer) return true;
    FightTime -= dt;
    const bool due = LastTarget != Weapon->EffTarget || FightTime <= 0;
    if (mode == Squad_Guard || mode == Squad_Patrol) {
        if (due) {
            PickPatrolTarget();
            if (Weapon) LastTarget = Weapon->EffTarget;
        }
        if (Weapon && Body) PickCraftInRange();
    } else if (due) {
        PickAttackTarget();
        if (Weapon) LastTarget = Weapon->EffTarget;
    }
    return true;
}

bool TShot::ProbeTick(float dt) {
    if (!Body || !Ship || !Weapon) return false;
    if (NetIsClient()) return true;
    TickGuard guard(this);
    if (guard.nested) return true;
    if (!Target) LastTarget = nullptr;
    const int mode = int(Weapon->Mode);
    if (mode != LastMode) {
        LastMode = mode;
        if (mode != int(Squad_Close) && (Body->State.Condition >= 2 || !Cancel())) return false;
        LastTarget = nullptr;
    }
    if (mode == int(Squad_Close) && Weapon->EffTarget != LastTarget) {
        Retarget(AsShip(Weapon->EffTarget));
        LastTarget = Weapon->EffTarget;
    }
    // The visibility cycle: open to flak during roughly the first
    // ProbePeriod seconds of each cycle.
    const float* period = Universe ? Universe->Scanning.ProbePeriod : nullptr;
    const float r1 = Rand15Fraction(), r2 = Rand15Fraction();
    const float cycle = period ? (0.7f + 0.6f * r1) * (period[0] + period[1]) : 0.0f;
    const float open = period ? (0.7f + 0.6f * r2) * period[0] : 0.0f;
    FlakTime = cycle > 0 ? std::fmod(FlakTime + dt, cycle) : 0.0f;
    FlakDisabled = FlakTime >= open;
    return true;
}

// ---------------------------------------------------------------- targets

void TShot::PickAttackTarget() {
    FightTime = 6 + 4 * Rand15Fraction();
    Vars* t = Weapon ? Weapon->EffTarget.Get() : nullptr;
    if (TShip* ship = AsShip(t)) {
        if (ship != Target) Retarget(ship);
        return;
    }
    TDevice* d = t ? t->AsTDevice() : nullptr;
    TWeapon* squadron = d ? d->AsTWeapon() : nullptr;
    if (squadron && squadron->IsSquadron()) {
        if (TShip* craft = RandomFlyingCraft(squadron)) {
            if (craft != Target) Retarget(craft);
            return;
        }
    }
    if (Weapon) Weapon->SetMode(Squad_Home, nullptr, false);
}

void TShot::PickPatrolTarget() {
    if (!Weapon || !Ship || !Battle) return;
    TShip* mother = Ship;
    const bool patrol = Weapon->Mode == Squad_Patrol;
    // 1. What is protected: the race's units near the mother ship, or the
    // point of the guarded object.
    std::vector<TShip*> guarded;
    Vector3 point{};
    if (patrol) {
        for (TShip* s = Battle->Ships.First; s; s = s->Next)
            if (s->GetRaceIndex() == mother->GetRaceIndex() && s->UnitSlot > 0 && s->State.Condition == 0 &&
                weapons::RangeClassBetween(mother, s) <= 4)
                guarded.push_back(s);
        if (guarded.empty()) {
            Weapon->SetMode(Squad_Home, nullptr, false);
            return;
        }
    } else {
        if (!Weapon->EffTarget) {
            Weapon->SetMode(Squad_Home, nullptr, false);
            return;
        }
        const ScriptVector p = Weapon->EffTarget->GetPosition();
        point = {p.x, p.y, p.z};
    }
    // 2. Hostile craft near what is protected.
    std::vector<TShip*> counted, preferred;
    for (TShip* s = Battle->Ships.First; s; s = s->Next) {
        if (s == Body || !s->CarrierShot || s->CraftKind == 6 || !s->Active || s->State.Condition >= 2 ||
            s->State.Docking != 0 || s->State.Launching || !mother->IsHostileTo(s))
            continue;
        if (patrol) {
            const bool near = std::any_of(guarded.begin(), guarded.end(),
                                          [s](TShip* g) { return weapons::RangeClassBetween(g, s) <= 2; });
            if (!near) continue;
            counted.push_back(s);
            if (Body && weapons::RangeClassBetween(Body, s) <= 2) preferred.push_back(s);
        } else {
            const int band = Band(Gap(s->WorldPos, point));
            if (band == 1 || band == 2) counted.push_back(s);
        }
    }
    // 3. The enemy to fight.
    if (TShip* enemy = PickRandom(preferred.empty() ? counted : preferred)) {
        FightTime = 6 + 4 * Rand15Fraction();
        if (enemy != Target) Retarget(enemy);
        return;
    }
    // 4. None: a guard attacks what it guards, a patrol escorts.
    if (!patrol) {
        PickAttackTarget();
        return;
    }
    TShip* escort = PickRandom(guarded);
    FightTime = 10 + 10 * Rand15Fraction();
    if (escort != Target) Retarget(escort);
}

void TShot::PickCraftInRange() {
    if (!Battle || !Ship || !Body) return;
    TShip* farthest = nullptr;
    float best = -1;
    for (TShip* s = Battle->Ships.First; s; s = s->Next) {
        if (s->CraftKind != 3 || !s->CarrierShot || s->State.Condition >= 2 || s->State.Launching ||
            !Ship->IsHostileTo(s))
            continue;
        const float d = Gap(s->WorldPos, Body->WorldPos);
        const int band = Band(d);
        if (band < 1 || band > 4) continue;
        if (d > best) {
            best = d;
            farthest = s;
        }
    }
    if (farthest && farthest != Target) Retarget(farthest);
}

// ---------------------------------------------------------------- phases of craft and boats

bool TShot::StartCraft() {
    if (!Body) return false;
    if (StartPhase.Kind == START_CRAFT) {
        if (Ship) Body->PutAt(Ship->WorldPos, Ship->uShip ? Ship->uShip->Orientation : Vector3{});
        Body->Active = 0;
        return true;
    }
    // Start kind 3: out of the mother ship's mecha emitter.
    if (!Body->Ufo || !Ship || !Ship->MechaEmitter) return false;
    const Matrix4& w = Ship->MechaEmitter->World;
    const Vector3 up = NormalizedVector(MakeVector(w.m[1][0], w.m[1][1], w.m[1][2]));
    const Vector3 at = VectorAdd(MakeVector(w.m[3][0], w.m[3][1], w.m[3][2]), VectorScale(up, 50.0f));
    Body->PutAt(at, Ship->uShip ? Ship->uShip->Orientation : Vector3{});
    Ship->MechaLaunchValue = 1;
    if (Battle && Battle->RaisesEvents && ActiveMissionRules) {
        VarTree args;
        args.SetVar("ship", IdToFloat(Body->GetID()));
        args.SetVar("location", IdToFloat(Ship->GetID()));
        cRuleSet::FireEvent(ActiveMissionRules, &args, "Launched");
    }
    return true;
}

bool TShot::CraftStartStep() {
    if (StartPhase.Kind == START_EMITTER) {
        Starting = false;
        BeginCraftTravel();
        return true;
    }
    if (NetIsClient()) return true;
    if (!Body) return false;
    if (!Body->Active) {
        // Waits in the hangar until a dock guide of the firing ship is free.
        if (Initialized && Battle && Battle->Running && Ship) Body->LaunchFrom(Ship);
        return true;
    }
    if (Body->State.Docking != 0) return true;
    Starting = false;
    if (WEnd.Kind == END_BOAT) {
        // The boat is out: it flies on its own.
        Ship = nullptr;
        NoSDel = true;
    }
    BeginCraftTravel();
    return true;
}

void TShot::BeginCraftTravel() {
    Travelled = Travelling = true;
    if (NetIsClient() || !Body) return;
    if (Travel.Kind == TRAVEL_CRAFT) SetCraftOrder(Target, RangeValueFor(WEnd.Kind));
    else if (Weapon && Weapon->Mode == Squad_Close) SetCraftOrder(Target, 2);
    CraftTravelStep(0);
}

bool TShot::CraftTravelStep(float dt) {
    if (!Travelling || NetIsClient()) return true;
    if (!Body) return false;
    if (Travel.Kind == TRAVEL_CRAFT) {
        const int end = WEnd.Kind;
        if ((end == END_HIT || end == END_AREA) && !Starting && Body->State.Condition < 2 && Target) {
            // Blast craft blow up at their target: at its shield bubble, or
            // at its hull.
            float reach = Target->Radius * 1.1f;
            if (Target->ShieldIsUp() && Target->Shield && Target->Shield->Radius > 0)
                reach = Target->Shield->Radius * 1.1f;
            else if (!Target->uShip || !Target->uShip->Class || Target->Ufo)
                reach = 200;
            if (Gap(Body->WorldPos, Target->WorldPos) <= reach) Detonate();
        } else if (end == END_ASSAULT_SHIELD && Target && Body->State.Docking == 4 &&
                   Body->State.DockTarget == Target) {
            // Docked on the target's shield: the end phase drains it.
            Travelling = false;
            return Impact();
        } else if ((end == END_ASSAULT || end == END_ASSAULT_SHIELD) && Target && Body->State.Docking == 0 &&
                   Body->Active && !Starting && Battle && Battle->Running &&
                   weapons::RangeClassBetween(Body, Target) <= 2) {
            // A boarding party near its target goes for a boarding guide.
            Body->RequestDock(Target);
        }
        return true;
    }
    // Boats.
    if (Weapon && Weapon->Mode == Squad_Close) return true;
    const int dock = Body->State.Docking;
    if (dock == 4) {
        Travelling = false;
        return true;
    }
    if (dock != 0) {
        const ShipGuide* g = Body->DockGuidePtr();
        SetCraftOrder(g && g->Open ? nullptr : Target.Get(), 2);
        return true;
    }
    Travel.Value -= dt;
    if (Travel.Value <= 0 && Battle && Battle->Running && Target) {
        Body->RequestDock(Target);
        if (Body->State.Docking != 0) return true;
    }
    SetCraftOrder(Target, 2);
    return true;
}

void TShot::FollowBody(float dt) {
    if (!Body) return;
    Local.m[3][0] = Body->WorldPos.x;
    Local.m[3][1] = Body->WorldPos.y;
    Local.m[3][2] = Body->WorldPos.z;
    WorldPos = Body->WorldPos;
    if (WEnd.Kind == END_AREA || !Body->IsPlayerRaceShip()) return;
    RadioTime -= dt;
    if (RadioTime > 0) return;
    // The radio chatter of the player's craft (sounds 22 and 25).
    if (EfxBase && EfxBase->SoundSet) {
        const float at[3] = {Body->WorldPos.x, Body->WorldPos.y, Body->WorldPos.z};
        EfxBase->SoundSet->PlaySound3D(at, 22, 25, 0.7f + 0.1f * VisualRand15Fraction());
    }
    RadioTime = 5 + 5 * Rand15Fraction();
}

bool TShot::Detonate() {
    if (Travel.Kind != TRAVEL_CRAFT || (WEnd.Kind != END_HIT && WEnd.Kind != END_AREA)) return false;
    if (WEnd.Kind == END_HIT && Target) Target->HitShield(this, WorldPos);
    if (NetHostSession()) TRecord(kDetonateRecord).U16(Body ? UnitNumber(Body) : 0).Record();
    if (TShip* b = Body) {
        Body = nullptr;
        b->CarrierShot = nullptr;
        b->LaunchRecord = nullptr;
        b->DelEvent = 5;
        if (Battle) Battle->DeferDelete(b);
    }
    Travelling = false;
    if (SEfx* t = TravelEfx) {
        TravelEfx = nullptr;
        t->Release();
    }
    if (WEnd.Effect > 0 && Battle) {
        if (SEfx* e = SEfx::Create(Battle, WEnd.Effect, WEnd.Size > 0 ? WEnd.Size : 1.0f, &WorldPos))
            weapons::ShipEffectColours(Ship, e->ModColor, e->ModColorB);
    }
    return Impact();
}

void TShot::ReleaseBody() {
    TShip* b = Body;
    Body = nullptr;
    if (!b) return;
    if (b->CarrierShot == this) b->CarrierShot = nullptr;
    if (b->LaunchRecord == this) b->LaunchRecord = nullptr;
    if (!Battle) return;
    if (!b->Active || b->State.Docking == 4) {
        // Back in a hangar (or never out): the craft is counted in the
        // weapon again, its body goes at the end of the step.
        b->DelEvent = -1;
        Battle->DeferDelete(b);
    } else if (b->State.Condition < 2) {
        // A live craft left without its shot is wrecked.
        b->SetHullDamage(b->HPmax());
    }
}

bool TShot::SetUpBoat(TShip* from, TShip* destination, int boatClass, int race) {
    if (!from) NoSDel = true;
    Ship = from;
    Target = destination;
    StartPhase = ShotPhase{START_CRAFT, 0, 0, 0};
    Travel = ShotPhase{TRAVEL_BOAT, 0, boatClass, 0};
    WEnd = ShotPhase{END_BOAT, 0, 0, 0};
    LastMode = -1;
    Precision = DamBonus = DamFact = 1;
    QASSERT_AT(CreateBody(), "false", kTcraftshotFile, 0);
    if (race >= 0 && Body->uShip) {
        Body->uShip->SetRace(race);
    } else if (!from && destination->HasRace() && Body->uShip) {
        Body->uShip->SetRace(destination->GetRaceIndex());
    }
    if (!from) {
        // Enters the scene by itself around the destination and flies in.
        const float pitch = (Rand15Fraction() - 0.5f) * 3.14159265f, yaw = (Rand15Fraction() * 2 - 1) * 3.14159265f;
        const Vector3 dir{std::cos(pitch) * std::sin(yaw), std::sin(pitch), std::cos(pitch) * std::cos(yaw)};
        RangeClassBounds b;
        const float upper = GetRangeClass(2, &b) ? b.Upper : 2 * destination->Radius;
        const float lo = 1.5f * destination->Radius;
        const float d = lo + Rand15Fraction() * std::max(0.0f, upper - lo);
        Body->PutAt(VectorAdd(destination->WorldPos, VectorScale(dir, d)), {});
        Local.m[3][0] = Body->WorldPos.x;
        Local.m[3][1] = Body->WorldPos.y;
        Local.m[3][2] = Body->WorldPos.z;
        WorldPos = Body->WorldPos;
        BeginCraftTravel();
    } else if (!Start()) {
        return false;
    }
    Initialized = true;
    RadioTime = 3 + 3 * Rand15Fraction();
    return true;
}
