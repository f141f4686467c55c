// Battle devices: creation on a ship, switching, damage condition, repair,
// warnings when a device stops working, positions, script properties, the
// TDEVICE block and the devices' network records.
#include "tactics/devices/tdevice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "basic/core/error.h"
#include "platform/random.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "engine/crafts/scrafts.h"
#include "engine/effects/sefx.h"
#include "script/ruleset.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tlists.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

// Ignores case, so script properties and saved keywords match in any spelling of upper and lower
// case.
bool NameIs(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Records of a device: id and unit number first.
TRecord DeviceRecord(uint16_t id, TDevice* d) {
    // The unit number lets the other side find the device again, as FindDeviceByUnit does. Callers
    // append their own fields after it.
    TRecord r(id);
    r.U16(UnitNumber(d));
    return r;
}

int PlayerRace() { return Universe ? Universe->PlayersRace : -1; }

}  // namespace

// ---------------------------------------------------------------- basics

UDeviceType* TDevice::DevType() const { return UDev ? UDev->Type : nullptr; }
bool TDevice::IsActive() const { return UDev && UDev->Active; }

// The most damage a device may take. Ships of a class with HPregen stop at 99 percent: with HPmax
// 200 the cap is 198, the ratio stays at 0.99, and UpdateCondition never finds the device
// destroyed. A negative HPmax becomes 0, which keeps the range for the clamps valid.
float TDevice::DamageCap() const {
    const UDeviceType* t = DevType();
    const float hpMax = t ? std::max(0.0f, t->HPmax) : 0.0f;
    const UShipClass* c = Ship && Ship->uShip ? Ship->uShip->Class : nullptr;
    return (c && c->HPregen > 0) ? 0.99f * hpMax : hpMax;
}

// Decided by the effect of the first End entry alone. Such launchers are refused by CanRepair and
// do not count as working weapons in RaiseDamageWarnings.
bool TDevice::IsCraftLauncher() const {
    const UDeviceType* t = DevType();
    if (Category != 1 || !t) return false;
    const int end = t->v.weapon.End[0].effect;
    return end == 4 || end == 5 || end == 8 || end == 11;
}

// The text belongs to the device type, so callers must not free it or keep it longer than the
// type.
const char* TDevice::GetName() {
    const UDeviceType* t = DevType();
    return t ? t->Name.c_str() : "";
}
UEntity* TDevice::GetUniverseObject() { return UDev; }

ScriptVector TDevice::GetPosition() {
    const Vector3 p = GetPositionPoint();
    return {p.x, p.y, p.z};
}

// ---------------------------------------------------------------- creation

bool TDevice::Init(TShip* ship, UDevice* device) {
    // Joins the device to the battle's list and the ship's list, finds its mount, builds its body
    // and then switches it on if needed. The destructor undoes the list entries and the reserve
    // room.
    if (NetHostSession()) SetMPID(0);
    QASSERT_AT(SEntity::Init(ship->Battle, ship, ENT_TDEVICE), "false", "_tactics\\tship", 0);
    Battle = ship->Battle;
    Battle->Devices.Append(this);
    Ship = ship;
    ListAppend(ship->DeviceList, static_cast<TDevice*>(this), &TDevice::Prev, &TDevice::Next);
    UDeviceType* t = device->Type;
    Category = t ? uint32_t(t->Category) : 0;
    UDev = device;

    // Mount slot: the class maps the logical slot to a physical one.
    MountSlot = nullptr;
    const int s = device->index;
    const UShipClass* cls = ship->uShip ? ship->uShip->Class : nullptr;
    // Slots count from 1 on both sides. An index or mapping out of range leaves MountSlot null,
    // and the device then has no body and takes the ship's position.
    if (s > 0 && s <= kMaxLogSlots && cls) {
        const int k = cls->PhysSlots[s];
        // Points into the ship's own slot array, so it must be found anew when the device changes
        // ships.
        if (k > 0 && k <= kShipDeviceSlots) MountSlot = &ship->DeviceSlots[k];
    }

    // Device body on the mount slot (weapons build their own turrets).
    if (Category != 1 && t && t->Mesh[0] && MountSlot && MountSlot->NumPlaces > 0) {
        auto* body = new SBody();
        if (!body->InitByName(Battle, ship, t->Mesh, ENT_DEVICEBODY)) {
            delete body;
            QASSERT_AT(false, "false", "_tactics\\tship", 0);
        }
        body->EnvMap = Battle->ShipEnvMap();
        body->ShadowMap = Battle->ShipShadowMap();
        body->InheritOpacity = 1;
        body->InheritSize = 1;
        body->Local = MountSlot->Places[0];
        DeviceBody = body;
        const Vector3 a = body->BoxMin, b = body->BoxMax;
        // The bits of c pick the low or high side on each axis: c = 5 takes b.x, a.y and b.z. All
        // eight corners are needed because the mount matrix may turn the box.
        for (int c = 0; c < 8; ++c) {
            const Vector3 corner{(c & 1) ? b.x : a.x, (c & 2) ? b.y : a.y, (c & 4) ? b.z : a.z};
            ship->ExtendBox(TransformCoord(corner, body->Local));
        }
    }

    if (t) {
        if (Category == 4) ship->TotalReserveCap += t->v.other.MaxReserve;
        IonizerActive = t->Ionizer[2] > 0 || t->Ionizer[3] > 0 || t->Ionizer[4] > 0;
        if (t->Sets[81]) ship->LongRangeDrive = this;
        // A loaded battle keeps the reserve the device already has; a new one starts full.
        if (Category == 4 && !Battle->LoadingSave) device->Reserve = t->v.other.MaxReserve;
    }

    Enabled = 1;
    const bool wasActive = device->Active;
    // SetActive ignores a switch to the state already held. Clearing the flag first makes the
    // start a real change. Enabled has to be set before, since SetActive refuses to switch on a
    // disabled device.
    device->Active = false;
    if (wasActive || (t && (t->Automatic || t->DefActive))) SetActive(true, false);
    return true;
}

// Writes the results of the battle back to the campaign device and takes the device out of
// everything that refers to it. UDev must still be alive at this point.
TDevice::~TDevice() {
    if (DeviceBody) {
        delete DeviceBody;
        DeviceBody = nullptr;
    }
    if (UDev && Ship) {
        const UDeviceType* t = DevType();
        // Weapons with a Carried size are not taken off the ship's remaining device points.
        if (t && !(Category == 1 && t->v.weapon.Carried != 0))
            Ship->DevPointsRemain = std::max(0.0f, Ship->DevPointsRemain - t->HPmax);
        UDev->Active = false;
        UDev->RepairPriority = 1;
        // What a race scanned during the battle becomes lasting knowledge of the campaign device.
        for (int r = 0; r < 65; ++r)
            if (Scanned[r]) UDev->KnownBy[r] = 1;
    }
    if (Ship) {
        const UDeviceType* t = DevType();
        if (Category == 4 && t) Ship->TotalReserveCap -= t->v.other.MaxReserve;
        // The ship keeps plain pointers to some of its devices; each one that names this device
        // must be cleared or it would dangle.
        TDevice** refs[] = {&Ship->ScannerWeapon, &Ship->Engine, &Ship->LatestEngine, &Ship->LongRangeDrive};
        for (TDevice** r : refs)
            if (*r == this) *r = nullptr;
        if (Ship->ShieldDevice == static_cast<TDevice*>(this)) Ship->ShieldDevice = nullptr;
        ListRemove(Ship->DeviceList, static_cast<TDevice*>(this), &TDevice::Prev, &TDevice::Next);
        Ship->ReleaseDeviceEffects();
    }
    if (Battle) {
        Battle->Devices.Remove(this);
        Battle->ClearShipReferences(this);
    }
}

// Removes the battle device together with its campaign device. The hook and the record come first,
// while the device is still whole. The caller must not touch the device afterwards.
void TDevice::Remove() {
    if (GetTScreenHooks().DeviceRemoved) GetTScreenHooks().DeviceRemoved(this);
    if (Battle && Battle->BoundToLocation) DeviceRecord(1105, this).Record();
    // Kept aside because the destructor still writes to the campaign device: it has to be deleted
    // second, and the member is gone by then.
    UDevice* u = UDev;
    delete this;
    delete u;
}

// Moves a device to another ship. A null parent, the present parent or an entity that is not a
// ship changes nothing.
void TDevice::SetParent(SEntity* parent) {
    if (!parent || parent == Parent || parent->Type != ENT_SHIP) return;
    auto* ship = dynamic_cast<TShip*>(parent);
    if (!ship) return;
    SEntity::SetParent(parent);
    if (UDev && ship->uShip) {
        // The campaign device picks a slot on the new ship, which sets its
        // count to that ship's full count; the units it brings are kept up
        // to that.
        const int32_t units = UDev->Count;
        UDev->SetParent(ship->uShip, 0);
        // With a full count of 5 on the new ship, 3 units stay 3 and 8 units become 5.
        UDev->Count = std::min(units, UDev->FullCount);
    }
    LogPrint("device %s moves from \"%s\" to \"%s\"", GetName(), Ship ? Ship->GetName() : "", ship->GetName());
    // The old ship lets go of the device as if it were gone (its shield,
    // engine, scanner and long-range drive references, its reserve room),
    // and the new ship takes it up where it has no such device yet.
    const UDeviceType* t = DevType();
    // Taken from the old ship's total and added to the new one's, so both stay equal to the sum of
    // their devices.
    const float reserve = Category == 4 && t ? t->v.other.MaxReserve : 0.0f;
    if (TShip* old = Ship) {
        TDevice** refs[] = {&old->ScannerWeapon, &old->Engine, &old->LatestEngine, &old->LongRangeDrive};
        for (TDevice** r : refs)
            if (*r == this) *r = nullptr;
        if (old->ShieldDevice == static_cast<TDevice*>(this)) old->ShieldDevice = nullptr;
        old->TotalReserveCap -= reserve;
        // The list links are members of the device, so it has to leave the old list before it is
        // appended to the new one.
        ListRemove(old->DeviceList, static_cast<TDevice*>(this), &TDevice::Prev, &TDevice::Next);
        old->ReleaseDeviceEffects();
    }
    ListAppend(ship->DeviceList, static_cast<TDevice*>(this), &TDevice::Prev, &TDevice::Next);
    ship->TotalReserveCap += reserve;
    if (Category == 2 && !ship->ShieldDevice) ship->ShieldDevice = AsTShield();
    if (t && t->Sets[81] && !ship->LongRangeDrive) ship->LongRangeDrive = this;
    if (Category == 1 && t && t->v.weapon.End[0].effect == 10 && !ship->ScannerWeapon) ship->ScannerWeapon = this;
    Ship = ship;
    // The old pointer leads into the former ship's slots. It is cleared first so that a device
    // without a valid slot on the new ship does not keep it.
    MountSlot = nullptr;
    const UShipClass* cls = ship->uShip ? ship->uShip->Class : nullptr;
    const int s = UDev ? UDev->index : 0;
    if (s > 0 && s <= kMaxLogSlots && cls) {
        const int k = cls->PhysSlots[s];
        if (k > 0 && k <= kShipDeviceSlots) MountSlot = &ship->DeviceSlots[k];
    }
    // The device body goes along (the old ship would delete it with its
    // children) and sits on the new mount place.
    if (DeviceBody) {
        DeviceBody->SetParent(ship);
        if (MountSlot && MountSlot->NumPlaces > 0) DeviceBody->Local = MountSlot->Places[0];
    }
    // The new ship's shield bubble, emitter or cloak (an emitter needs a
    // mount place on its new slot; without one the ship goes without it).
    if (!(t && t->Sets[38]) || (MountSlot && MountSlot->NumPlaces > 0)) ship->CreateDeviceEffects(true);
    // Carries the device's unit number and then the new ship's.
    TRecord r = DeviceRecord(3055, this);
    r.U16(UnitNumber(ship));
    r.Record();
}

// ---------------------------------------------------------------- switching

bool TDevice::SetActive(bool on, bool request) {
    // Returns true when the state changed or a request went out. A client's request skips the
    // checks and the local change and only sends record 3060.
    if (!(NetIsClient() && request)) {
        // Cleared even when the call then changes nothing.
        PowerCut = 0;
        if (!UDev || on == bool(UDev->Active)) return false;
        // These conditions only bar switching on; switching off is always allowed, which
        // UpdateCondition and SetEnabled rely on.
        if (on && (!Enabled || Ship->State.Condition > 0 || Condition > 0)) return false;
        UDev->Active = on;
        const UDeviceType* t = DevType();
        // Devices of category 2 play no switching effect here.
        if (Category != 2 && t) {
            const EffectRef& e = on ? t->OnEfx : t->OffEfx;
            if (e.effect != 0 && Battle) {
                const Vector3 p = Ship->WorldPos;
                SEfx::Create(Battle, e.effect, e.param, &p);
            }
        }
    }
    if (NetInSession()) {
        TRecord r = DeviceRecord(3060, this);
        r.U8(on ? 1 : 0);
        r.RecordOrRequest(request);
    }
    // Scripts hear of the change only while both the battle and this device allow events.
    if (Battle && Battle->RaisesEvents && ActivateEventsEnabled) {
        VarTree args;
        args.SetVar("device", IdToFloat(GetID()));
        Battle->RaiseRaceEvent(Ship, &args, on ? "DeviceActivated" : "DeviceDeactivated", Ship->GetRaceIndex());
    }
    return true;
}

// Disabling also switches the device off, but enabling does not switch it on again.
void TDevice::SetEnabled(bool enabled) {
    Enabled = enabled;
    if (!enabled) SetActive(false, false);
    TRecord r = DeviceRecord(3062, this);
    r.U8(enabled ? 1 : 0);
    if (NetInSession()) r.Record();
}

void TDevice::SetScanned(int race, bool scanned) {
    QASSERT_AT(0 <= race && race < 65, "0 <= race && race < 65", "_tactics\\tship", 0);
    // An unchanged flag returns early, so no record is made for it.
    if (bool(Scanned[race]) == scanned) return;
    Scanned[race] = scanned;
    TRecord r = DeviceRecord(1260, this);
    r.U8(uint32_t(race)).U8(scanned ? 1 : 0);
    r.Record();
}

void TDevice::SetTargetedByRace(unsigned race, bool targeted, bool request) {
    if (!(NetIsClient() && request)) {
        // A negative race turns into a large unsigned number and is caught by the same test.
        if (race > 64 || bool(Targeted[race]) == targeted) return;
        Targeted[race] = targeted;
    }
    if (NetInSession()) {
        TRecord r = DeviceRecord(3070, this);
        r.U8(race).U8(targeted ? 1 : 0);
        r.RecordOrRequest(request);
    }
}

void TDevice::SetTargetedBy(TShip* by, bool targeted) {
    if (!by) return;
    // In a network session Targeted is indexed by player slot, otherwise by race. IsTargetedBy and
    // the last warning in RaiseDamageWarnings use the same rule, and all three must change
    // together.
    const int index = NetInSession() ? by->PlayerIndex : by->GetRaceIndex();
    if (index < 0) return;
    SetTargetedByRace(unsigned(index), targeted, true);
}

bool TDevice::IsTargetedBy(TShip* by) const {
    if (!by) return false;
    const int index = NetInSession() ? by->PlayerIndex : by->GetRaceIndex();
    return index >= 0 && index < 65 && Targeted[index];
}

void TDevice::SetRepairPriority(int priority, bool request) {
    if (!(NetIsClient() && request)) {
        if (!UDev) return;
        // UpdateRepair multiplies the priority by 100, so the range 1 to 3 gives three separate
        // bands in the repair order.
        priority = std::clamp(priority, 1, 3);
        if (UDev->RepairPriority == priority) return;
        UDev->RepairPriority = priority;
    }
    if (NetInSession()) {
        TRecord r = DeviceRecord(3080, this);
        r.U8(uint32_t(priority));
        r.RecordOrRequest(request);
    }
}

// Not to be confused with UDev->Active, which says whether the device is switched on.
void TDevice::SetEntityActive(bool active) {
    // The entity's active flag is its Visible switch in the scene graph.
    if (bool(Visible) == active) return;
    Visible = active;
    TRecord r = DeviceRecord(1265, this);
    r.U8(active ? 1 : 0);
    r.Record();
}

// Only marks and reports the cut; the device is not switched off here. The next SetActive that is
// not a client's request clears the mark.
void TDevice::CutPower() {
    PowerCut = 1;
    if (Ship->Warnings && Ship->IsPlayerRaceShip()) Ship->Warnings->Raise(12, this);
    DeviceRecord(1172, this).Record();
}

// ---------------------------------------------------------------- damage and repair

void TDevice::SetDamagePoints(float hp) {
    if (!UDev) return;
    // The value is damage taken, not strength left: 0 is intact and DamageCap the worst. Damage
    // and Condition follow only when UpdateCondition next runs.
    const float v = std::clamp(hp, 0.0f, DamageCap());
    if (v != UDev->HPrecent) {
        UDev->HPrecent = v;
        DamageChanged = 1;
    }
}

bool TDevice::CanRepair() const {
    const UDeviceType* t = DevType();
    if (!t || !UDev || IsCraftLauncher() || t->RepairHP <= 0) return false;
    // An intact device needs no repair, and one at full HPmax is destroyed and beyond it. A device
    // held at the 99 percent cap can still be repaired.
    if (UDev->HPrecent <= 0 || UDev->HPrecent >= t->HPmax) return false;
    return RepairDisabTime <= 0;
}

void TDevice::Repair(float points) {
    // Tick takes off one in each period step, so the mark fades after two steps without further
    // repair. UpdateRepair reads it to favour work already under way.
    Repairing = 2;
    const int race = Ship->GetRaceIndex();
    if (race >= 0 && Battle) points *= Battle->RepairFactor[race];
    // Set before the client leaves, so clients hold the mark and the rate without changing the
    // damage themselves.
    LastRepair = points;
    if (NetIsClient() || !UDev) return;
    const float v = std::clamp(UDev->HPrecent - points, 0.0f, DamageCap());
    if (v != UDev->HPrecent) {
        UDev->HPrecent = v;
        DamageChanged = 1;
    }
    // Counts the points offered, even if less damage was left: 50 points add 0.5.
    Ship->CrewPoints.Tally[1] += points * 0.01f;
}

// Turns the damage ratio into a condition: 0 works, 1 is disabled, 2 is destroyed. Between the two
// limits the old condition stays, so a device does not flicker. With limits of 0.7 and 0.5, a
// ratio of 0.6 leaves a working device working and a disabled one disabled.
void TDevice::UpdateCondition() {
    const UDeviceType* t = DevType();
    const float hpMax = t ? t->HPmax : 0.0f;
    // A type without hit points cannot be damaged: ratio 0.
    Damage = (hpMax > 0 && UDev) ? UDev->HPrecent / hpMax : 0.0f;
    const float disable = Universe ? Universe->EnergySystem.DevDisableLimit : 1.0f;
    const float reactivate = Universe ? Universe->EnergySystem.DevReactivateLimit : 0.0f;
    const int c = Condition;
    // Exact comparison is enough because damage equal to HPmax divides to exactly 1.
    if (Damage == 1.0f) {
        Condition = 2;
    } else if (Damage < reactivate) {
        Condition = 0;
        DisabCounted = 0;
    } else if (c == 0 && Damage >= disable) {
        Condition = 1;
    }
    // A destroyed device is no longer a target for anyone; this happens once, on the step it is
    // lost.
    if (Condition == 2 && c < 2) std::memset(Targeted, 0, sizeof Targeted);
    if (!NetIsClient()) {
        // Must come before the switching off below, since RaiseDamageWarnings asks whether the
        // device was still on. Going from disabled to destroyed raises nothing again.
        if (c == 0 && Condition > 0) RaiseDamageWarnings();
        if (IsActive()) {
            const int maneuver = t ? t->Maneuver : 0;
            // A device tied to a maneuver goes off as soon as the ship flies a different one.
            if (Ship->State.Condition >= 1 || Condition > 0 || (maneuver != 0 && Ship->CurrentManeuver != maneuver))
                SetActive(false, false);
        }
    }
}

void TDevice::Tick(float dt) {
    if (!Ship || !Ship->Active) return;
    if (DeviceBody && !DetailSet && DeviceBody->SizeScale == 1.0f && Ship->Radius > 0) {
        const Vector3 e = VectorSub(DeviceBody->BoxMax, DeviceBody->BoxMin);
        // Half the box diagonal relative to the ship's radius: a diagonal of 4 on a ship of radius
        // 20 gives 0.1. Done once, and only where the scale is still 1.
        DeviceBody->SizeScale = 0.5f * VectorLength(e) / Ship->Radius;
        DetailSet = true;
    }
    // Runs down with every tick, while the work below waits for the period step.
    if (RepairDisabTime > 0) RepairDisabTime -= dt;
    if (Battle && Battle->InPeriodStep && !Battle->LoadingSave) {
        if (Repairing) --Repairing;
        UpdateCondition();
        if (DeviceBody) {
            if (Ship->Animating && IsActive())
                DeviceBody->PlayAnim("def", false, true, 5.0f);
            else
                DeviceBody->SetAnimRate("def", 5.0f);
        }
        const int e = Ship->UnitSlot;
        const UDeviceType* t = DevType();
        if (IonizerActive && IsActive() && e > 0 && t) {
            const int race = Ship->GetRaceIndex();
            for (TShip* o = Battle->Ships.First; o; o = o->Next) {
                const int j = o->UnitSlot;
                const int orace = o->GetRaceIndex();
                // Ships of the device's own race are spared; those of any other race are affected,
                // hostile or not. Both ships need a unit slot, as it indexes the range table.
                if (j <= 0 || orace < 0 || orace == race) continue;
                const int rc = Battle->RangeClass[e][j];
                // Levels add up over devices and steps. The range test also keeps the index into
                // Ionizer within bounds.
                if (rc >= 1 && rc <= 5) o->IonizationLevel += t->Ionizer[rc];
            }
        }
    }
    if (Battle && Battle->InNetSyncStep && NetHostSession() && UDev) {
        // However often the damage changed since the last sync step, the host sends only the
        // latest value.
        if (DamageChanged) {
            TRecord r = DeviceRecord(1170, this);
            r.F32(UDev->HPrecent).Record();
            DamageChanged = 0;
        }
        if (ReserveChanged) {
            TRecord r = DeviceRecord(1171, this);
            r.F32(UDev->Reserve).Record();
            ReserveChanged = 0;
        }
    }
}

// Called by UpdateCondition when a working device fails. Condition is already the new one, but the
// device may still be switched on, and several warnings depend on that.
void TDevice::RaiseDamageWarnings() {
    TWarnings* w = Ship->Warnings;
    if (!w) return;
    const UDeviceType* t = DevType();
    const bool player = Ship->IsPlayerRaceShip();
    const bool wasOn = IsActive();
    switch (Category) {
    case 1:
        if (player && t) {
            // Starts with the purposes this weapon served and strikes out those another working
            // weapon still covers; what is left is lost to the ship. If this one served 1 and 3
            // and another serves 3, only purpose 1 is reported, as warning 51.
            bool open[5] = {};
            for (int p = 1; p <= 4; ++p) open[p] = t->v.weapon.Purpose[p];
            bool anyWorking = false;
            for (TDevice* d = Ship->FirstDevice(); d; d = d->Next) {
                if (d == this || d->Category != 1 || d->Condition != 0 || d->IsCraftLauncher() || !d->DevType())
                    continue;
                anyWorking = true;
                for (int p = 1; p <= 4; ++p)
                    if (d->DevType()->v.weapon.Purpose[p]) open[p] = false;
            }
            // With no working weapon left a single warning replaces those for each purpose.
            if (!anyWorking) {
                w->Raise(17, this);
            } else {
                if (open[1]) w->Raise(51, this);
                if (open[2]) w->Raise(50, this);
                if (open[3]) w->Raise(52, this);
                if (open[4]) w->Raise(53, this);
            }
            if (wasOn) w->Raise(16, this);
        }
        break;
    case 2:
        if (wasOn && player) w->Raise(19, this);
        break;
    case 3: {
        // Looks for another working device of category 3. If there is one, the loss is reported
        // only when this device was on; without one it is reported in any case.
        bool other = false;
        for (TDevice* d = Ship->FirstDevice(); d; d = d->Next)
            if (d != this && d->Category == 3 && d->Condition == 0) other = true;
        if (other) {
            if (wasOn && player) w->Raise(t && t->Sets[14] ? 23 : 20, this);
        } else if (player) {
            w->Raise(21, this);
        } else {
            const int pr = PlayerRace();
            // For a ship of another race the player hears of the loss only if his race has
            // identified it and it is hostile.
            if (pr >= 0 && pr < 65 && Ship->Identified[pr] > 0 && Ship->IsHostileToPlayer()) w->Raise(73, this);
        }
        break;
    }
    default:
        if (wasOn && t) {
            if (t->Detected > 1)
                w->Raise(22, this);
            else if (t->Sets[81])
                w->Raise(54, this);
        }
        break;
    }
    // Follows the index rule of SetTargetedBy: the local player's slot in a session, otherwise his
    // race.
    int mark = PlayerRace();
    if (NetInSession() && GetTNetLink()) mark = GetTNetLink()->LocalPlayerSlot();
    if (mark >= 0 && mark < 65 && Targeted[mark]) w->Raise(56, this);
    DeviceRecord(1173, this).Record();
}

// ---------------------------------------------------------------- positions

Vector3 TDevice::GetPositionPoint() const {
    // The first angle is preferred, then the first place, then the ship's own position. Without a
    // mount or a ship the result is the origin.
    if (MountSlot && MountSlot->NumAngles > 0) return TransformCoord(MountSlot->Angles[0].Position, Ship->World);
    if (MountSlot && MountSlot->NumPlaces > 0) {
        const Matrix4& m = MountSlot->Places[0];
        // The translation of a place matrix is in its fourth row.
        return TransformCoord({m.m[3][0], m.m[3][1], m.m[3][2]}, Ship->World);
    }
    return Ship ? Ship->WorldPos : Vector3{};
}

Vector3 TDevice::GetHitPoint() const {
    // A device with a body is hit at the centre of its box. Otherwise a random angle or place of
    // the mount is used, so hits spread over a slot with several.
    if (DeviceBody) return TransformCoord(DeviceBody->BoxCentre, DeviceBody->World);
    if (MountSlot && MountSlot->NumAngles > 0) {
        // Scales the random number to an index: with 4 angles, 20000 gives 2.44 and so index 2.
        const int i = int(float(Rand15()) * float(MountSlot->NumAngles) / 32768.0f);
        return TransformCoord(MountSlot->Angles[i].Position, Ship->World);
    }
    if (MountSlot && MountSlot->NumPlaces > 0) {
        const int i = int(float(Rand15()) * float(MountSlot->NumPlaces) / 32768.0f);
        const Matrix4& m = MountSlot->Places[i];
        return TransformCoord({m.m[3][0], m.m[3][1], m.m[3][2]}, Ship->World);
    }
    return Ship ? Ship->GetCentreWorld() : Vector3{};
}

// ---------------------------------------------------------------- properties

bool TDevice::GetVar(const char* name, float& value) {
    const UDeviceType* t = DevType();
    if (NameIs(name, "device")) value = 1;
    else if (NameIs(name, "uobject")) value = IdToFloat(UDev ? UDev->GetID() : 0);
    else if (NameIs(name, "owner")) value = IdToFloat(Ship ? Ship->GetID() : 0);
    else if (NameIs(name, "support")) value = Category == 4 ? 1.0f : 0.0f;
    else if (NameIs(name, "devtype")) value = t ? float(t->ID) : 0.0f;
    else if (NameIs(name, "energyin")) value = t ? t->EnergyIn : 0.0f;
    else if (NameIs(name, "damage")) value = Damage * 100.0f;
    else if (NameIs(name, "active")) value = IsActive() ? 1.0f : 0.0f;
    else if (NameIs(name, "working")) value = Condition == 0 ? 1.0f : 0.0f;
    else if (NameIs(name, "destroyed")) value = Condition == 2 ? 1.0f : 0.0f;
    else if (NameIs(name, "repairpriority")) value = UDev ? float(UDev->RepairPriority) : 0.0f;
    else if (NameIs(name, "notarget")) value = t && t->NoTarget ? 1.0f : 0.0f;
    else return false;
    return true;
}

void TDevice::SetVar(const char* name, float value) {
    const UDeviceType* t = DevType();
    if (NameIs(name, "damage")) {
        if (!UDev || !t) return;
        // Takes percent, as GetVar reports it: 50 on a type with HPmax 200 stores 100. GetVar
        // reads Damage, so the new value shows there only after the next UpdateCondition.
        const float v = std::clamp(value * 0.01f * t->HPmax, 0.0f, DamageCap());
        if (v != UDev->HPrecent) {
            UDev->HPrecent = v;
            DamageChanged = 1;
        }
    } else if (NameIs(name, "active")) {
        // Applied as a direct change, not as a request to the host.
        SetActive(value != 0, false);
    } else if (NameIs(name, "repairpriority")) {
        SetRepairPriority(int(value), false);
    }
}

// Answers its own name first and leaves the rest to the base, so a shield also counts as a
// "device".
bool TShield::GetVar(const char* name, float& value) {
    if (NameIs(name, "shield")) {
        value = 1;
        return true;
    }
    return TDevice::GetVar(name, value);
}

bool TShield::Init(TShip* ship, UDevice* device) {
    TDevice::Init(ship, device);
    // Set after the base Init, which registers the entity as ENT_TDEVICE.
    Type = ENT_TSHIELD;
    return true;
}

bool TShield::SetActive(bool on, bool request) {
    const bool changed = TDevice::SetActive(on, request);
    // A shield that goes off loses its Integrity; a call that changes nothing leaves it alone.
    if (changed && !on) Integrity = 0;
    return changed;
}

// ---------------------------------------------------------------- saved battles

bool TDevice::ReadState(CVReader* r, const char* kw) {
    // Reads the value that follows one keyword. The names must match those of WriteCommon. False
    // tells the caller that the keyword is not known here; DisabCounted has no value and its
    // presence alone means 1.
    if (NameIs(kw, "Enabled")) Enabled = r->ReadInteger() != 0;
    else if (NameIs(kw, "Targeted")) r->ReadIdSet(Targeted, 0, 65);
    else if (NameIs(kw, "ActivateEventsEnabled")) ActivateEventsEnabled = r->ReadInteger() != 0;
    else if (NameIs(kw, "Damage")) Damage = r->ReadSingle();
    else if (NameIs(kw, "Condition")) Condition = r->ReadInteger();
    else if (NameIs(kw, "Repairing")) Repairing = r->ReadInteger();
    else if (NameIs(kw, "RepairDisabTime")) RepairDisabTime = r->ReadSingle();
    else if (NameIs(kw, "DisabCounted")) DisabCounted = 1;
    else if (NameIs(kw, "Scanned")) r->ReadIdSet(Scanned, 0, 65);
    else return false;
    return true;
}

// Kept apart from WriteState so that a shield can write the same fields and add its own.
void TDevice::WriteCommon(CVFile* f, const std::string& in) {
    const char* i = in.c_str();
    f->WriteFormatted("%sEnabled %u\n", i, unsigned(Enabled));
    f->WriteFormatted("%sTargeted ", i);
    f->WriteFlagIndices(0, 65, Targeted);
    f->WriteFormatted("%sActivateEventsEnabled %u\n", i, unsigned(ActivateEventsEnabled));
    f->WriteFormatted("%sDamage %s\n", i, SaveFloatText(Damage).c_str());
    f->WriteFormatted("%sCondition %u\n", i, unsigned(Condition));
    f->WriteFormatted("%sRepairing %u\n", i, unsigned(Repairing));
    f->WriteFormatted("%sRepairDisabTime %s\n", i, SaveFloatText(RepairDisabTime).c_str());
    if (DisabCounted) f->WriteFormatted("%sDisabCounted\n", i);
    f->WriteFormatted("%sScanned ", i);
    f->WriteFlagIndices(0, 65, Scanned);
}

void TDevice::WriteState(CVFile* f, const std::string& indent) { WriteCommon(f, indent); }

bool TShield::ReadState(CVReader* r, const char* kw) {
    // Only the shield's extra keyword is handled here; the shared ones go to the base.
    if (NameIs(kw, "Integrity")) {
        Integrity = r->ReadSingle();
        return true;
    }
    return TDevice::ReadState(r, kw);
}

void TShield::WriteState(CVFile* f, const std::string& indent) {
    WriteCommon(f, indent);
    f->WriteFormatted("%sIntegrity %s\n", indent.c_str(), SaveFloatText(Integrity).c_str());
}

void TDevice::LoadState(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        // Unlike the other keywords, END must be in capitals to close the block.
        if (std::strcmp(tok, "END") == 0) break;
        if (!ReadState(r, tok)) r->InputError("Invalid keyword");
    }
    // Init may have switched the device on before its saved state was read, so one saved as
    // disabled has to be switched off here.
    if (!Enabled) SetActive(false, false);
}

// ---------------------------------------------------------------- requests

TDevice* FindDeviceByUnit(TBattle* battle, uint16_t unit) {
    // Unit number 0 stands for no device and is never searched for. The search runs through the
    // whole battle list.
    if (!battle || unit == 0) return nullptr;
    for (TDevice* d : battle->Devices)
        if (UnitNumber(d) == unit) return d;
    return nullptr;
}

bool RequestUnitBelongsToSender(TBattle* battle, uint16_t unit, int senderSlot) {
    const TDevice* d = FindDeviceByUnit(battle, unit);
    // A unit that is not found, or a device without a ship, belongs to no sender and gives false.
    return d && d->Ship && d->Ship->AnswersToPlayer(senderSlot);
}

bool TDevice::HasPurpose(int purpose) const {
    const UDeviceType* t = DevType();
    // Purposes count from 1 to 6; any other number gives false instead of reading outside the
    // array.
    return Category == 1 && t && purpose >= 1 && purpose <= 6 && t->v.weapon.Purpose[purpose];
}
