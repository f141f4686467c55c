// Weapons: creation with their turrets, the tick (effective target,
// automatic and flak targets, firing), salvos, charging, switching,
// targets, squadron orders and transfers, positions and script properties.
#include "tactics/weapons/tweapon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "script/vars.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tlists.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tsupport.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"
#include "tactics/sensors/tscanner.h"
#include "platform/random.h"

using namespace weapons;

namespace {

bool WeaponNameIs(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

constexpr const char* kSquadOrders[] = {"Squad_Home",   "Squad_Evade",  "Squad_Close",   "Squad_Guard",
                                        "Squad_Patrol", "Squad_Attack", "Squad_AttackB", "Squad_Transfer"};

TRecord WeaponRecord(uint16_t id, TWeapon* w) {
    TRecord r(id);
    r.U16(UnitNumber(w));
    return r;
}

bool IsEndSquadron(int end) { return end == END_ASSAULT || end == END_FIGHTER || end == END_ASSAULT_SHIELD || end == END_PROBE; }

}  // namespace

TWeaponSwitches& WeaponSwitches() {
    static TWeaponSwitches switches;
    return switches;
}

const char* SquadOrderName(uint32_t code) { return code < 8 ? kSquadOrders[code] : nullptr; }

// Case is ignored and a null name gives -1. The result is the index in kSquadOrders, so that table
// must keep the order of the Squad_ codes.
int SquadOrderCode(const char* name) {
    for (int i = 0; i < 8; ++i)
        if (name && WeaponNameIs(name, kSquadOrders[i])) return i;
    return -1;
}

// ---------------------------------------------------------------- lists

void ShotList::Append(TShot* s) {
    s->PrevShot = Last;
    s->NextShot = nullptr;
    (Last ? Last->NextShot : First) = s;
    Last = s;
    ++Count;
}

void ShotList::Remove(TShot* s) {
    // A shot is linked if it is the head or has a predecessor. A detached shot has neither, so
    // removing it twice leaves Count alone. The test does not tell lists apart: the caller must
    // use the list that holds the shot.
    bool member = First == s || s->PrevShot;
    if (!member) return;
    (s->PrevShot ? s->PrevShot->NextShot : First) = s->NextShot;
    (s->NextShot ? s->NextShot->PrevShot : Last) = s->PrevShot;
    s->PrevShot = s->NextShot = nullptr;
    --Count;
}

// ---------------------------------------------------------------- family and type values

ShotPhase TWeapon::StartPhase() const {
    const UDeviceType* t = DevType();
    return t ? PhaseOf(t->v.weapon.Start) : ShotPhase{};
}
ShotPhase TWeapon::TravelPhase() const {
    const UDeviceType* t = DevType();
    return t ? PhaseOf(t->v.weapon.Travel) : ShotPhase{};
}
ShotPhase TWeapon::EndPhase() const {
    const UDeviceType* t = DevType();
    return t ? PhaseOf(t->v.weapon.End) : ShotPhase{};
}

bool TWeapon::IsSquadron() const { return IsEndSquadron(EndPhase().Kind); }
bool TWeapon::IsScanner() const { return EndPhase().Kind == END_SCANNER; }

// With EnergyIn 100, Charge 20 and a Period of 0.5 the result is 100 / 20 * 0.5 = 2.5 seconds. The
// negated comparison also turns a NaN charge into 0.
float TWeapon::RechargeTime() const {
    const UDeviceType* t = DevType();
    if (!t || !(t->v.weapon.Charge > 0) || !Universe) return 0;
    const float r = t->EnergyIn / t->v.weapon.Charge * Universe->EnergySystem.Period;
    return std::isfinite(r) ? r : 0.0f;
}

uint32_t TWeapon::Ammo() const { return UDev ? uint32_t(std::max(0, UDev->Count)) : 0; }
void TWeapon::SetAmmo(uint32_t count) {
    // Count is signed. Without the clamp a huge value would turn negative, and Ammo would then
    // read it as 0.
    if (UDev) UDev->Count = int32_t(std::min<uint32_t>(count, 0x7FFFFFFF));
}

TShip* TWeapon::TargetShip() const { return TargetIsShip ? Target.Get() : nullptr; }

// Keeps TargetObj, Target and TargetIsShip in step, so targets should be changed through here.
// TargetIsShip remembers that a ship was given, which lets SyncTarget tell a ship that has gone
// from a target that never was a ship.
void TWeapon::SetTargetObject(Vars* object) {
    TargetObj = object;
    Target = object ? object->AsTShip() : nullptr;
    TargetIsShip = Target != nullptr;
}

void TWeapon::SyncTarget() {
    // When the ship reference has been emptied, this passes null on and clears TargetObj too. A
    // target that is not a ship has the flag off and is left alone.
    if (TargetIsShip && Target != TargetObj) SetTargetObject(Target);
}

// ---------------------------------------------------------------- creation

bool TWeapon::Init(TShip* ship, UDevice* device) {
    QASSERT_AT(TDevice::Init(ship, device), "false", "_tactics\\tweapon", 0);
    Type = ENT_TWEAPON;
    Shots = ShotList{};
    Cannons = CannonList{};
    const UDeviceType* t = DevType();
    if (!t) return true;
    const auto& w = t->v.weapon;
    if (IsSquadron()) {
        SquadronIndex = ++ship->SquadronIndex;
        const int cls = TravelPhase().Effect;
        const bool defined = Universe && cls > 0 && cls < kShipClassCount && Universe->ShipClasses[cls].ID;
        QASSERT_AT(defined, "cls->ID", "_tactics\\tweapon", 0);
        const UShipClass& c = Universe->ShipClasses[cls];
        // Counts the category 1 devices of the craft's class that lack purpose 5, the flak
        // purpose. Two plain weapons and one flak weapon give 2, so DualArmed is set and
        // AllowsMode can accept Squad_AttackB.
        int armed = 0;
        for (int i = 0; i < c.NumDefDevices; ++i) {
            const int d = c.DefDevices[i];
            if (d <= 0 || d >= kDeviceTypeCount) continue;
            const UDeviceType& dt = Universe->DeviceTypes[d];
            if (dt.Category == 1 && !dt.v.weapon.Purpose[5]) ++armed;
        }
        DualArmed = armed >= 2;
    }
    const ShotPhase travel = TravelPhase();
    const float recharge = RechargeTime();
    // RechargeTime answers 0 for a weapon without a charge value, so such a weapon passes the one
    // second test as well.
    const bool rapid = EndPhase().Kind == END_HIT && travel.Kind != TRAVEL_CRAFT && travel.Kind != TRAVEL_BOAT &&
                       recharge < 1.0f;
    ReliableBundle = !rapid;
    SendsFireRecords = true;  // the campaign ship's condition value is not kept: every weapon reports
    // False just on a network client. WeaponTick tests it before automatic fire and before Fire,
    // so a client starts no salvos from its own tick.
    FiresLocally = !(NetIsClient() && SendsFireRecords);
    ContFire = t->Crisis == 0 && w.Blinder == 0;

    // One turret per mount of the physical slot; the turret table holds 8.
    const int mounts = MountSlot ? MountSlot->NumPlaces : 0;
    if (mounts > kMaxCannons && !TooManyMountsLogged) {
        LogPrint("Weapon %s: slot has %d mounts, keeping %d turrets", t->Name.c_str(), mounts, kMaxCannons);
        TooManyMountsLogged = true;
    }
    for (int i = 0; i < std::min(mounts, kMaxCannons); ++i) {
        auto* c = new TCannon();
        if (!c->Init(this, MountSlot->Places[i])) {
            delete c;
            QASSERT_AT(false, "false", "_tactics\\tweapon", 0);
        }
    }

    if (travel.Kind == TRAVEL_CRAFT || travel.Kind == TRAVEL_BOAT) {
        const int cls = travel.Effect;
        // A class with an empty mesh name is skipped quietly; a named mesh that cannot be loaded
        // trips the assertion.
        if (Universe && cls > 0 && cls < kShipClassCount && Universe->ShipClasses[cls].Mesh[0]) {
            TravelMesh = GetMesh(Battle ? Battle->DS : nullptr, Universe->ShipClasses[cls].Mesh);
            QASSERT_AT(TravelMesh != nullptr, "false", "_tactics\\tweapon", 0);
        }
    }
    if (IsScanner()) {
        QASSERT_AT(ScannerCreate(this), "false", "_tactics\\tweapon", 0);
        ship->ScannerWeapon = this;
    }
    return true;
}

// Shots can outlive their weapon, so their back pointers are cleared here instead of the shots
// being released. The next shot is read first because the links are cleared in the same pass.
TWeapon::~TWeapon() {
    for (TShot* s = Shots.First; s;) {
        TShot* n = s->NextShot;
        s->Ship = nullptr;
        s->Weapon = nullptr;
        s->Cannon = nullptr;  // the turrets go with the weapon; the shot flies on without them
        s->PrevShot = s->NextShot = nullptr;
        s = n;
    }
    Shots = ShotList{};
    Cannons.Clear();
    std::fill(std::begin(CannonTable), std::end(CannonTable), nullptr);
    TravelMesh = nullptr;  // the mesh cache keeps it
    ScannerRelease(this);
    // Init lets a later scanner weapon take over the ship's pointer, so it is cleared only while
    // it still names this weapon.
    if (Ship && Ship->ScannerWeapon == this) Ship->ScannerWeapon = nullptr;
}

void TWeapon::Remove() {
    if (IsSquadron() && GetTScreenHooks().DeviceRemoved) GetTScreenHooks().DeviceRemoved(this);
    TDevice::Remove();
}

void TWeapon::SetParent(SEntity* parent) {
    // A null parent, the present parent and anything but a ship are ignored, so a weapon cannot be
    // detached through this call.
    if (!parent || parent == Parent || parent->Type != ENT_SHIP) return;
    auto* ship = dynamic_cast<TShip*>(parent);
    if (!ship) return;
    TDevice::SetParent(parent);
    for (TCannon* c = Cannons.First; c; c = c->NextCannon) {
        c->Ship = ship;
        c->SEntity::SetParent(ship);
        // The cached turret geometry was worked out on the old ship and has to be computed again
        // on the new one.
        c->BaseValid = c->MuzzleValid = c->DirectionValid = false;
    }
    for (TShot* s = Shots.First; s; s = s->NextShot) {
        s->Ship = ship;
        // Craft carrying a transport race, as TransferTo may set, keep the race they have; the
        // others take the race of the new ship.
        if (s->Body && s->Body->TransportRace < 0) s->Body->SetRace(ship->GetRaceIndex());
    }
}

// ---------------------------------------------------------------- the tick

Vars* TWeapon::EffectiveTarget() const {
    if (!Ship || !TargetObj || !Ship->HasRace()) return nullptr;
    const int race = Ship->GetRaceIndex();
    if (TShip* t = TargetObj->AsTShip()) {
        const int other = t->GetRaceIndex();
        if (other != race && race >= 0 && race < kShipRaces && !t->Detected[race]) return nullptr;
    }
    return TargetObj;
}

void TWeapon::WeaponTick(float dt) {
    if (!Ship || !Ship->Active) return;
    // Must come before EffectiveTarget, which reads TargetObj and would otherwise still see a ship
    // that has gone.
    SyncTarget();
    EffTarget = EffectiveTarget();
    if (IsSquadron()) {
        SquadronTick();
        return;
    }
    Tick(dt);  // the device's own step
    // Damage to either the ship or the weapon ends the tick here, after the device's own step has
    // run.
    if (Ship->State.Condition > 0 || Condition > 0) return;
    if (Ammo() == 0 && IsActive()) SetActive(false, false);
    // The tick that uses up the delay still returns. With 0.05 left and a step of 0.1 the value
    // drops to -0.05, and firing is possible from the next tick.
    if (Suspend > 0) {
        Suspend -= dt;
        return;
    }
    if (!Battle || !Battle->Running) return;
    const UDeviceType* t = DevType();
    if (!t) return;
    const auto& w = t->v.weapon;

    // Automatic fire: a ship closing on an enemy fires once within range.
    if (!IsFlak() && FiresLocally && w.AutoDistance > 0 && Ship->NumClosing > 0) {
        // Only the first closing order is looked at, and craft are not fired on this way. Out of
        // range the weapon is switched off, which also drops its energy and target, so it has to
        // charge again once in range.
        const ClosingOrder& c = Ship->Closing[0];
        TShip* o = c.Ship;
        if (c.Mode == 2 && o && !o->CarrierShot && o->CraftKind == 0 && o->HasRace() &&
            o->GetRaceIndex() != Ship->GetRaceIndex()) {
            const float d = weapons::Distance(Ship->WorldPos, o->WorldPos);
            if (d <= w.AutoDistance) {
                SetActive(true, false);
                SetTargetObject(o);
                // The effective target was worked out at the top of the tick, before this ship was
                // chosen, so it has to be replaced for the firing test below.
                EffTarget = o;
            } else {
                SetActive(false, false);
            }
        }
    }
    // Flak: the nearest hostile craft of the wanted kinds.
    if (IsFlak() && IsActive() && Ship->HasRace() && Ship->State.Docking < 2) {
        // A craft whose carrier shot is aimed at another craft turns its flak on that one, or on
        // nothing if both are of the same race. In all other cases the best craft in range is
        // searched anew each tick.
        if (Ship->CarrierShot && Ship->CarrierShot->Target && Ship->CarrierShot->Target->CarrierShot) {
            TShip* craft = Ship->CarrierShot->Target;
            SetTargetObject(craft->GetRaceIndex() == Ship->GetRaceIndex() ? nullptr : craft);
        } else {
            SetTargetObject(ChooseFlakTarget(w.AutoDistance));
        }
        EffTarget = TargetObj;
    }
    if (IsScanner()) ScannerTick(this);

    // A weapon type with Maneuver 0 fires at any time; others wait until the ship flies exactly
    // that maneuver. The stored energy must have reached EnergyIn in full.
    if (FiresLocally && IsActive() && EffTarget && (t->Maneuver == 0 || Ship->CurrentManeuver == t->Maneuver) &&
        EnergyStored >= t->EnergyIn)
        Fire();
}

void TWeapon::SquadronTick() {
    if (NetIsClient()) return;
    // Where the battle does not keep squadrons, one with an empty hangar and no shots left is
    // removed.
    if (Battle && !Battle->KeepsSquadrons && Ammo() == 0 && Shots.Count == 0) {
        Remove();
        return;
    }
    // Done before the orders are read, so the order kept for after the transfer is already in
    // force in the same tick.
    if (TransferringTo && AllCraftOut()) FinishTransfer();
    const bool running = Battle && Battle->Running;
    // Squadrons other than fighters launch only under Squad_Close and Squad_Attack. A lost target
    // calls them home even while the battle is not running; launching needs a running battle.
    if (EndPhase().Kind != END_FIGHTER) {
        if (Mode != Squad_Close && Mode != Squad_Attack) return;
        if (!EffTarget) SetMode(Squad_Home, nullptr, false);
        else if (running) LaunchCraft();
        return;
    }
    switch (Mode) {
    case Squad_Close:
    case Squad_Guard:
        if (!EffTarget) SetMode(Squad_Home, nullptr, false);
        else if (running) LaunchCraft();
        break;
    case Squad_Patrol:
        if (running) LaunchCraft();
        break;
    case Squad_Attack:
    case Squad_AttackB: {
        if (!EffTarget) {
            SetMode(Squad_Home, nullptr, false);
            break;
        }
        if (running && Ammo() != 0) LaunchCraft();
        // The ammunition is read again because the launch above may have emptied the hangar.
        // Against a target that is not a ship the order simply stands.
        if (Ammo() != 0 || !EffTarget->AsTShip()) break;
        // The hangar is empty: the squadron goes home once no craft has
        // rounds left for the order's weapon.
        for (TShot* s = Shots.First; s; s = s->NextShot) {
            // Squad_Attack looks at the primary weapon, Squad_AttackB at the secondary one, or the
            // primary where there is none. One craft with a body and rounds left is enough to keep
            // the order.
            TDevice* d = Mode == Squad_Attack ? s->PrimWeapon : (s->SecWeapon ? s->SecWeapon : s->PrimWeapon);
            if (s->Body && d && d->UDev && d->UDev->Count != 0) return;
        }
        SetMode(Squad_Home, nullptr, false);
        ReportSquadronEmpty();
        break;
    }
    default:
        break;
    }
}

// Needs a valid Ship, which WeaponTick has checked. Distances are measured from the first turret,
// or from the ship if the weapon has none.
TShip* TWeapon::ChooseFlakTarget(float range) {
    if (!Battle) return nullptr;
    const Vector3 from = Cannons.First ? Cannons.First->GetFirePosition() : Ship->WorldPos;
    TShip* best = nullptr;
    float bestScore = 0;
    for (TShip* o = Battle->Ships.First; o; o = o->Next) {
        if (o == Ship || !o->CarrierShot || o->CarrierShot->FlakDisabled || o->Ufo || !o->Active) continue;
        if (o->State.Condition >= 2 || o->State.Docking >= 2 || o->State.Launching || !Ship->IsHostileTo(o)) continue;
        const float d = weapons::Distance(from, o->WorldPos);
        if (d > range) continue;
        const int kind = o->CraftKind;
        // Maps the craft kind to its bit in the ship's FlakTargets mask: kind 3 to 4, kind 5 to 1,
        // kind 6 to 8 and all others to 2.
        const int bit = kind == 3 ? 4 : kind == 5 ? 1 : kind == 6 ? 8 : 2;
        if (!(Ship->FlakTargets & bit)) continue;
        // The lowest score wins. Kind 3 at distance 9000 scores 9000 and beats kind 5 at 100 with
        // 10100, while kind 6 at 100 scores 20100. Within a range below 10000 the kind therefore
        // outranks the distance.
        const float score = d + (kind == 3 ? 0.0f : kind == 6 ? 20000.0f : 10000.0f);
        if (!best || score < bestScore) {
            best = o;
            bestScore = score;
        }
    }
    return best;
}

// ---------------------------------------------------------------- salvos and energy

void TWeapon::Fire() {
    if (IsSquadron() || !Ship || Ship->Cloaking > 0) return;
    // Handled before the ship test below, so a scanner can be given a target that is not a ship.
    if (IsScanner()) {
        ScanTarget();
        return;
    }
    TShip* target = EffTarget ? EffTarget->AsTShip() : nullptr;
    if (!target) return;
    const UDeviceType* t = DevType();
    if (!t) return;
    // A ship marked Distant uses class 3 whatever the real distance is.
    FireRangeClass = (Ship->uShip && Ship->uShip->Distant) ? 3 : RangeClassBetween(Ship, target);
    const int n = t->v.weapon.GroupFire > 0 ? t->v.weapon.GroupFire : 1;
    for (int i = 0; i < n && Ammo() != 0; ++i) {
        TShot* s = NewShot(Battle);
        if (!s) return;
        // A shot that cannot fire is released and ends the salvo. Shots already fired stay, but
        // the weapon is not switched off and no Fired event is raised.
        if (!s->Fire(this)) {
            s->Release();
            return;
        }
    }
    // Switching off also clears the stored energy and the target, so a weapon without continuous
    // fire needs a new activation and target for its next salvo.
    if (!ContFire || DeactOnFire) SetActive(false, false);
    if (FiredEvent) RaiseWithObject(Battle, Ship, "Fired", "location", this);
}

float TWeapon::AddEnergy(float amount) {
    if (!std::isfinite(amount) || amount <= 0) return 0;
    if (IsScanner()) {
        return ScannerAddEnergy(this, amount);
    }
    const UDeviceType* t = DevType();
    const float cap = t ? std::max(0.0f, t->EnergyIn) : 0.0f;
    EnergyStored += amount;
    // With a cap of 100, 90 stored and 25 offered, the sum is 115, so 15 are refused and 10
    // reported as taken. If the store already stood above the cap, the subtraction can go
    // negative, hence the final clamp to 0.
    if (EnergyStored > cap) {
        amount -= EnergyStored - cap;
        EnergyStored = cap;
    }
    return std::max(0.0f, amount);
}

// ---------------------------------------------------------------- switching, targets, orders

bool TWeapon::SetActive(bool on, bool request) {
    // Squadrons have no on state: switching on does nothing, switching off orders them home, and
    // the answer is false either way.
    if (IsSquadron()) {
        if (!on) SetMode(Squad_Home, nullptr, request);
        return false;
    }
    // A client's request leaves the local state untouched. Otherwise energy and targets are
    // cleared even if the weapon was already off.
    if (!on && !(NetIsClient() && request)) {
        EnergyStored = 0;
        SetTargetObject(nullptr);
        EffTarget = nullptr;
        ScannerSwitchedOff(this);
    }
    const bool changed = TDevice::SetActive(on, request);
    if (changed) {
        DeactOnFire = false;
        const UDeviceType* t = DevType();
        // Flak starts with a random part of its full charge, so weapons switched on together do
        // not all become ready at the same moment.
        if (on && IsFlak() && t) EnergyStored = Rand15Fraction() * std::max(0.0f, t->EnergyIn);
    }
    return changed;
}

void TWeapon::SetTarget(Vars* object, bool request) {
    SyncTarget();
    auto record = [&] {
        TRecord r = WeaponRecord(kTargetRecord, this);
        r.U16(object ? UnitNumber(object) : 0);
        r.RecordOrRequest(request);
    };
    // A client only sends its wish and changes nothing locally.
    if (NetIsClient() && request) {
        record();
        return;
    }
    if (object == TargetObj) return;
    // A fighting or scanner weapon must be on before it accepts a target, so callers activate
    // first. Clearing the target is allowed at any time.
    if (object && !IsSquadron() && !IsActive()) return;
    SetTargetObject(object);
    // Takes effect at once without the detection test; the next WeaponTick computes it again.
    EffTarget = object;
    if (IsScanner() && object) ScannerRetarget(this);
    record();
}

void TWeapon::SetMode(uint32_t code, Vars* target, bool request) {
    SyncTarget();
    auto record = [&] {
        TRecord r = WeaponRecord(kModeRecord, this);
        r.U8(code & 0xFF).U16(target ? UnitNumber(target) : 0);
        r.RecordOrRequest(request);
    };
    if (NetIsClient() && request) {
        record();
        return;
    }
    // While a transfer is pending, a new order is also kept for the time after it, since
    // FinishTransfer issues the kept order again.
    if (TransferringTo) {
        tfMode = code;
        tfTarget = target;
    }
    // These two orders carry no target. Dropping it before the comparison makes a repeated order
    // count as unchanged, whatever target came with it.
    if (code == Squad_Home || code == Squad_Patrol) target = nullptr;
    if (code == Mode && target == TargetObj) return;
    // With emitters disabled on the ship, every order except home is refused: the mode and target
    // stay as they were and no record is sent.
    if (code != 0 && StartPhase().Kind == START_EMITTER && Ship && Ship->MechaEmitDisabled) {
        if (Battle && Battle->RaisesEvents && !NetIsClient()) {
            VarTree args;
            args.SetVar("ship", IdToFloat(Ship->GetID()));
            args.SetVar("squadron", IdToFloat(GetID()));
            Battle->RaiseRaceEvent(nullptr, &args, "ForbiddenMechaEmitAttempted", -1);
        }
        return;
    }
    Mode = code;
    SetTargetObject(target);
    EffTarget = target;
    PlayerCommand = SquadOrderName(Mode);
    // A step of zero time lets each shot react to the new order at once. The next shot is read
    // beforehand in case the tick takes this one out of the list.
    for (TShot* s = Shots.First; s;) {
        TShot* n = s->NextShot;
        s->Tick(0);
        s = n;
    }
    record();
}

void TWeapon::TransferTo(TShip* ship, bool request) {
    auto record = [&] {
        TRecord r = WeaponRecord(kTransferRecord, this);
        r.U16(ship ? UnitNumber(ship) : 0);
        r.RecordOrRequest(request);
    };
    if (NetIsClient() && request) {
        record();
        return;
    }
    if (!ship || ship == Ship) return;
    // A squadron already under orders resumes them after the transfer. One at home is sent to
    // close on the new ship, which makes SquadronTick launch its craft, and is ordered home once
    // it belongs there.
    if (Mode != 0) {
        tfMode = Mode;
        tfTarget = TargetObj;
    } else {
        SetMode(Squad_Close, ship, false);
        tfMode = Squad_Home;
        tfTarget = nullptr;
    }
    if (Ship && Ship->TransportRace >= 0)
        for (TShot* s = Shots.First; s; s = s->NextShot)
            if (s->Body) {
                s->Body->SetRace(Ship->TransportRace);
                s->Body->TransportRace = Ship->TransportRace;
            }
    TransferringTo = ship;
    record();
}

// Shots without a usable body are released first, so only the remaining craft change ship.
// SetParent comes before SetMode so that the resumed order, going home included, applies to the
// new ship.
void TWeapon::FinishTransfer() {
    for (TShot* s = Shots.First; s;) {
        TShot* n = s->NextShot;
        if (!s->Body || s->Body->State.Condition >= 2) s->Release();
        s = n;
    }
    TShip* to = TransferringTo;
    // Cleared before SetMode, which would otherwise treat the resumed order as one given during a
    // transfer.
    TransferringTo = nullptr;
    if (to) SetParent(to);
    SetMode(tfMode, tfTarget, false);
    if (GetTScreenHooks().DeviceRemoved) GetTScreenHooks().DeviceRemoved(this);
}

// The transfer can finish once the hangar is empty and no craft is docking or wrecked. A squadron
// without any shots passes too.
bool TWeapon::AllCraftOut() const {
    if (Ammo() != 0) return false;
    for (TShot* s = Shots.First; s; s = s->NextShot) {
        const TShip* b = s->Body;
        if (!b) continue;
        if (b->State.Condition >= 2) return false;
        // Kind 8 is held back only by docking state 5, other kinds by state 2 and above. In state
        // 3 a craft of kind 8 counts as out, any other does not.
        if (b->CraftKind == 8 ? b->State.Docking == 5 : b->State.Docking >= 2) return false;
    }
    return true;
}

bool TWeapon::AnyCraftFlying() const {
    for (TShot* s = Shots.First; s; s = s->NextShot) {
        const TShip* b = s->Body;
        if (b && b->Active && (b->CraftKind == 8 ? b->State.Docking != 5 : b->State.Docking <= 1)) return true;
    }
    return false;
}

// Assault squadrons may go home, close, attack and transfer; probes the same without attacking.
// Other kinds accept every code up to 7, but Squad_AttackB needs two weapons on the craft.
bool TWeapon::AllowsMode(uint32_t code) const {
    const int end = EndPhase().Kind;
    if (end == END_ASSAULT) return code == 0 || code == 2 || code == 5 || code == 7;
    if (end == END_PROBE) return code == 0 || code == 2 || code == 7;
    if (code > 7) return false;
    return code != 6 || DualArmed;
}

// With 3 craft in the hangar and two shots with bodies carrying 2 each, the answer is 3 + 2 + 2 =
// 7.
int TWeapon::GetCount() const {
    int n = int(Ammo());
    for (TShot* s = Shots.First; s; s = s->NextShot)
        if (s->Body || WeaponSwitches().CountAllCraft) n += int(s->Count);
    return n;
}

void TWeapon::ReportSquadronEmpty() {
    // The warning is for ships of the player's race alone, while a network host sends the record
    // for any ship.
    if (Ship && Ship->Warnings && Ship->IsPlayerRaceShip()) Ship->Warnings->Raise(34, this);
    if (NetHostSession()) WeaponRecord(kSquadronEmptyRecord, this).Record();
}

void TWeapon::LaunchCraft() {
    // One craft a step: its shot takes CountDec craft out of the hangar.
    if (Ammo() == 0 || !Battle) return;
    TShot* s = NewShot(Battle);
    if (s && !s->Fire(this)) s->Release();
}
void TWeapon::ScanTarget() { ScannerScanTarget(this); }

TCannon* TWeapon::ChooseCannon(const Vector3& point) {
    const UDeviceType* t = DevType();
    // Cosines are compared instead of angles, and the larger one means the smaller angle. A limit
    // of 60 degrees gives 0.5: a turret 45 degrees off (0.71) qualifies, one 75 degrees off (0.26)
    // does not.
    const float limit = std::cos(t ? t->v.weapon.CannonMaxFireAng : 0.0f);
    TCannon* best = nullptr;
    float bestCos = -2;
    for (TCannon* c = Cannons.First; c; c = c->NextCannon) {
        const Vector3 from = c->GetFirePosition();
        const Vector3 to = VectorSub(point, from);
        const float len = VectorLength(to);
        // A point exactly at the turret has no direction, and scaling by its length would divide
        // by zero.
        if (!(len > 0)) continue;
        const float cosine = VectorDot(c->GetFireDirection(), VectorScale(to, 1.0f / len));
        if (cosine >= limit && cosine > bestCos) {
            best = c;
            bestCos = cosine;
        }
    }
    return best;
}

// ---------------------------------------------------------------- position and properties

ScriptVector TWeapon::GetPosition() {
    if (!IsSquadron()) return TDevice::GetPosition();
    Vector3 sum{};
    int n = 0;
    const Vector3 own = Ship ? Ship->WorldPos : Vector3{};
    // Each craft in the hangar weighs in at the ship's place. With 3 there at x = 0 and one flying
    // at x = 400, the mean is 400 / 4 = 100. With no craft at all the ship's own position is the
    // answer.
    for (uint32_t i = 0; i < Ammo(); ++i, ++n) sum = VectorAdd(sum, own);
    for (TShot* s = Shots.First; s; s = s->NextShot)
        if (s->Body) {
            sum = VectorAdd(sum, s->Body->Active ? s->Body->WorldPos : own);
            ++n;
        }
    const Vector3 p = n ? VectorScale(sum, 1.0f / float(n)) : own;
    return {p.x, p.y, p.z};
}

void TWeapon::SetVar(const char* name, float value) {
    if (WeaponNameIs(name, "contfire")) {
        ContFire = value != 0;
    } else if (WeaponNameIs(name, "mode")) {
        // Keeps the current target with the new order. Values outside 0..7 are ignored and
        // fractions are cut off.
        if (value >= 0 && value <= 7) SetMode(uint32_t(value), TargetObj, false);
    } else if (WeaponNameIs(name, "target")) {
        const uint32_t bits = FloatToBits(value);
        // The float carries the bits of an object id. Bits below kVarsIdBase mean no object, which
        // clears the target. An object that does not report itself as a ship is ignored and the
        // old target stays.
        Vars* object = bits >= kVarsIdBase ? Vars::FromBits(bits) : nullptr;
        float isShip = 0;
        if (!object || (object->GetVar("ship", isShip) && isShip != 0)) SetTarget(object, false);
    } else {
        TDevice::SetVar(name, value);
    }
}

bool TWeapon::GetVar(const char* name, float& value) {
    // The device's own properties win over names handled below. SyncTarget then runs before the
    // target is read, so a ship that has gone is not reported.
    if (TDevice::GetVar(name, value)) return true;
    SyncTarget();
    const UDeviceType* t = DevType();
    if (WeaponNameIs(name, "weapon")) value = 1;
    else if (WeaponNameIs(name, "docktype")) value = IsSquadron() ? 1.0f : 0.0f;
    else if (WeaponNameIs(name, "contfire")) value = ContFire ? 1.0f : 0.0f;
    else if (WeaponNameIs(name, "ammo")) value = float(Ammo());
    else if (WeaponNameIs(name, "count")) value = float(GetCount());
    else if (WeaponNameIs(name, "mode")) value = float(Mode);
    else if (WeaponNameIs(name, "target")) value = IdToFloat(TargetObj ? TargetObj->GetID() : 0);
    else if (WeaponNameIs(name, "hullvalue")) value = t ? t->v.weapon.Purpose[2] : 0;
    else if (WeaponNameIs(name, "devicevalue")) value = t ? t->v.weapon.Purpose[3] : 0;
    else if (WeaponNameIs(name, "shieldvalue")) value = t ? t->v.weapon.Purpose[1] : 0;
    else return false;
    return true;
}
