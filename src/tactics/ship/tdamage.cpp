// How a battle ship takes damage: a shot meets its shield (HitShield), then
// its hull (Hit), which turns the shot's values into shield, hull, device,
// capacity and reserve damage, ionises, credits the shooter and shows the
// impact. Heat, radiation and ionising fields take the same hull and device
// path (ApplyDamage). Hull and device values change only on the machine
// that owns the battle; a multiplayer client shows the effects alone.
#include <algorithm>
#include <cmath>
#include <vector>

#include "basic/mesh/dmesh.h"
#include "engine/crafts/sufo.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "platform/random.h"
#include "engine/shields/sshield.h"
#include "platform/randomrange.h"
#include "script/ruleset.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tsupport.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

// Uniform in [a, b) from the project's 15-bit generator.

const EnergySystemTable* Energy() { return Universe ? &Universe->EnergySystem : nullptr; }

const UShipClass* ClassOf(const TShip* s) { return s->uShip ? s->uShip->Class : nullptr; }

// The shield type of the ship's shield device, or null.
const UDeviceType* ShieldType(const TShip* s) { return s->ShieldDevice ? s->ShieldDevice->DevType() : nullptr; }

// The damage ratio of a device (damage / HPmax; a device without hit points
// counts as destroyed).
float DeviceRatio(const TDevice* d) {
    // HPrecent counts damage upwards: 0 is intact and HPmax is destroyed. A device with 30 of 120
    // gives 0.25.
    const UDeviceType* t = d->DevType();
    if (!t || !d->UDev || !(t->HPmax > 0)) return 1.0f;
    return d->UDev->HPrecent / t->HPmax;
}

bool DeviceWorking(const TDevice* d) {
    const UDeviceType* t = d->DevType();
    return t && d->UDev && d->UDev->HPrecent < t->HPmax;
}

// Gives the shooter its credit: the damage tally of its crew (the battle
// statistics' player records take a host's credit).
void Credit(TShip* shooter, float amount) {
    if (shooter && amount > 0) shooter->CreditDamage(amount);
}

// The host's tallies of the ship's player record and its team record.
void CreditOwner(const TShip* ship, float gain, int kills) {
    if (TNetLink* link = GetTNetLink(); link && NetHostSession()) link->CreditPlayer(ship->PlayerIndex, gain, kills);
}

// Raises "FirstHit" on the target once the scene asks for it.
void FirstHitEvent(TShip* target, TShot* shot) {
    // The request is cleared only after the event was raised. A shot without a known shooter
    // leaves it pending for the next hit, and since HitShield and Hit both call this, one shot
    // still raises it once.
    if (!target->FirstHitEventRequest || !target->Battle || !target->Battle->RaisesEvents) return;
    TShip* shooter = TShip::ShooterOf(shot);
    if (!shooter) return;
    VarTree args;
    args.SetVar("shooter", IdToFloat(shooter->GetID()));
    target->Battle->RaiseRaceEvent(target, &args, "FirstHit", -1);
    target->FirstHitEventRequest = 0;
}

// A null ship matches nothing, not even another null.
bool SameRace(const TShip* a, const TShip* b) { return a && b && a->GetRaceIndex() == b->GetRaceIndex(); }

}  // namespace

// A ship that is itself flying as a shot passes the credit on to the ship that fired it. Only one
// such step is followed.
TShip* TShip::ShooterOf(const TShot* shot) {
    if (!shot || !shot->Ship) return nullptr;
    TShip* s = shot->Ship;
    if (s->CarrierShot && s->CarrierShot->Ship) return s->CarrierShot->Ship;
    return s;
}

// ---------------------------------------------------------------- setters

void TShip::SetHullDamage(float points) {
    // Hull points count damage, so HPmax means destroyed. NaN is replaced first because clamp
    // would let it through.
    const float v = std::clamp(std::isnan(points) ? 0.0f : points, 0.0f, HPmax());
    SetHullPoints(v);
}

// Without a device type the maximum is 0 and the integrity falls to 0. ShieldDirty is set only on
// a real change.
void TShip::SetShieldIntegrity(float value) {
    TShield* s = ShieldDevice;
    if (!s) return;
    const UDeviceType* t = s->DevType();
    const float maxI = t ? std::max(0.0f, t->v.shield.MaxIntegrity) : 0.0f;
    const float v = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, maxI);
    if (v != s->Integrity) {
        s->Integrity = v;
        ShieldDirty = 1;
    }
}

// ---------------------------------------------------------------- shield contact

void TShip::HitShield(TShot* shot, const Vector3* point) {
    if (!shot) return;
    FirstHitEvent(this, shot);
    const int sub = std::clamp(shot->Substance, 1, 3);
    // When the shield does not stand in the way, DamFact stays as it is and the shot reaches the
    // hull at full strength. The lower limit on the defence also keeps the division further down
    // from blowing up.
    if (!Shield || !ShieldIsUp() || !(ShieldDefense[sub] >= 0.001f)) return;
    const EnergySystemTable* es = Energy();
    const UDeviceType* st = ShieldType(this);
    const int layer = sub - 1;

    // DamFact is the share of the shot still in play; HitShield lowers it and Hit later scales its
    // damage by it, so the shield must be handled before the hull.
    float a = shot->DamageShield * shot->DamFact;
    if (ShieldDevice && ShieldDevice->UDev && ShieldDevice->UDev->ActShieldComps[5] && st)
        a -= st->v.shield.IntegrityProtect * ActiveShieldFactor;
    if (a > 0) {
        if (!NetIsClient() && !IsPlayerSide() && ShieldDevice) SetShieldIntegrity(ShieldDevice->Integrity - a);
        if (point) Shield->Hit(a * 0.007f, *point, layer);
        TShip* shooter = ShooterOf(shot);
        if (shooter && !SameRace(shooter, this)) {
            // Credit is paid only from the points left in ShieldPointsRemain. With a = 900 and 600
            // left, c is 600, the shooter gets 2 and the pool is empty.
            const float c = std::min(a, ShieldPointsRemain);
            ShieldPointsRemain -= c;
            Credit(shooter, c / 300.0f);
        }
    }

    if (shot->PenetrateShield == 0) {
        shot->DamFact = 0;
    } else {
        // With a penetration of 30, a defence of 50 and DamFact 1, f is 0.6: the shot goes on at
        // 0.6, or stops if ShieldLimit is above that. At f of 1 or more it passes unweakened,
        // hence the empty branch.
        const float f = shot->PenetrateShield / ShieldDefense[sub] * shot->DamFact;
        if (f >= 1.0f) {
        } else if (f < (es ? es->ShieldLimit : 0.0f)) {
            shot->DamFact = 0;
        } else {
            shot->DamFact *= f;
        }
        if (point && shot->PenetrateShield > 0) Shield->Penetrate(shot->PenetrateShield * 0.003f, *point, layer);
    }
}

// ---------------------------------------------------------------- hull contact

void TShip::Hit(TShot* shot, const Vector3* point, const Vector3* normal) {
    if (!shot) return;
    FirstHitEvent(this, shot);
    const float fact = shot->DamFact;
    // Zero means the shield stopped the shot, so the hull sees neither damage nor effect.
    if (fact == 0) return;
    const bool client = NetIsClient();
    const bool prot = IsPlayerSide();
    const UShipClass* cls = ClassOf(this);
    const EnergySystemTable* es = Energy();
    TDevice* dev = shot->TargetDev;
    const float hpMax = HPmax();

    const float e = shot->DamageEnergy * fact;
    const float armor = uShip ? uShip->Armor : 0.0f;
    const float devArmor = uShip ? uShip->DevArmor : 0.0f;
    // Armour is taken off after the factors and cannot turn damage into repair. DamageHull 100,
    // DamBonus 1.5, fact 0.5 and armour 20 give 55. Energy damage takes neither bonus nor armour.
    float hull = std::max(0.0f, shot->DamageHull * shot->DamBonus * fact - armor);
    const float devDam = dev ? std::max(0.0f, shot->DamageDevice * shot->DamBonus * fact - devArmor) : 0.0f;

    // An absorber turns the whole hit, its energy damage included, into
    // reserve and loses nothing else (unless the shot drains reserves).
    if (cls && cls->Absorb > 0) {
        if (shot->ReserveConsOut > 0)
            DrainReserve(shot->ReserveConsOut * fact);
        else
            ChargeReserve((hull + e + devDam) * cls->Absorb);
        // Returning before ApplyDamage means an absorbing ship shows no impact, is not ionised and
        // earns the shooter nothing.
        return;
    }
    if (ShieldDevice && !client && !prot) SetShieldIntegrity(ShieldDevice->Integrity - e);
    if (cls && cls->HPAbsorb > 0) ChargeReserve((devDam + hull) * cls->HPAbsorb);

    if (!client && !prot) {
        const float c = shot->CrisisOut * fact;
        // CrisisOut is a share of the present FullCap, so hits compound: 0.25 at full strength
        // leaves 75 percent, and a second hit about 56.
        if (BehaviourFlags[5] && c > 0) SetFullCap((1.0f - c) * FullCap);
        DrainReserve(shot->ReserveConsOut * fact);
    }

    // MaxHullDam is a ceiling on the total damage this shot may bring the hull to. With hpMax
    // 1000, a limit of 0.5 and 450 already taken, a hit of 100 is cut to 50. The credit below uses
    // the cut value too.
    if (shot->MaxHullDam > 0 && HullPoints() + hull > shot->MaxHullDam * hpMax)
        hull = std::max(0.0f, shot->MaxHullDam * hpMax - HullPoints());

    // Clients call this as well, for the impact effect, and stop right after; what follows belongs
    // to the machine that owns the battle.
    ApplyDamage(hull, devDam, dev, point, normal, 1.0f);
    if (client) return;

    if (dev && shot->IonizeDevice > 0 && !prot && dev->UDev) {
        const UDeviceType* dt = dev->DevType();
        const float devMax = dt ? dt->HPmax : 0.0f;
        const float destroy = es ? es->IonizingDestroyFactor : 0.0f;
        // Only a shot that the shield has not weakened can destroy the device outright.
        if (fact == 1.0f && RandomBetween(0, 1) < destroy) {
            dev->SetDamagePoints(devMax);
        } else {
            // Ionising raises the damage to a level and does not add to it, so equal hits do not
            // pile up. A fact of 0.5, IonizeDevice 0.6 and devMax 200 give 60, and a device
            // already beyond 60 stays as it is.
            const float v = fact * shot->IonizeDevice * devMax;
            if (v > dev->UDev->HPrecent) dev->SetDamagePoints(v);
        }
        const float r = RandomBetween(0.7f, 1.3f);
        SetHullDamage(std::min(0.99f * hpMax, HullPoints() + r * fact * (es ? es->IonizingHPDamage : 0.0f)));
    }
    // The timer restarts on every hit with a target device, even when armour took all the damage.
    if (dev) dev->RepairDisabTime = es ? es->DevRepairDisabTime : 0.0f;

    TShip* shooter = ShooterOf(shot);
    if (!shooter || SameRace(shooter, this)) return;
    const bool host = NetHostSession();
    float credit = 0;
    if (CarrierShot) {
        credit = hull * 0.5f;
        // The comparison can be exact because SetHullDamage clamps to HPmax. KillCounted makes the
        // bonus a single one: a last hit of 40 on a craft pays 20 + 5.
        if (!KillCounted && HullPoints() == hpMax) {
            credit += 5;
            if (host && (CraftKind == 4 || CraftKind == 5 || CraftKind == 8)) CreditOwner(this, -15.0f, 0);
            KillCounted = 1;
        }
    } else if (BehaviourFlags[4]) {
        // Device damage pays only while DevPointsRemain lasts. With devDam 300, 100 points left
        // and hull 400, the credit is (100 + 400) / 100 = 5.
        const float d = std::min(devDam, DevPointsRemain);
        DevPointsRemain -= d;
        credit = (d + hull) / 100.0f;
        // On the host a disabled ship counts as killed although its hull still holds. For hpMax
        // 5000 the shooter gets 5 more and the target's owner loses 25.
        if (!KillCounted && (HullPoints() == hpMax || (host && IsDisabled(false)))) {
            credit += hpMax / 1000.0f;
            if (host) {
                CreditOwner(shooter, 0.0f, 1);
                CreditOwner(this, -hpMax / 200.0f, 0);
            }
            KillCounted = 1;
        }
        const float limit = es ? es->DevDisableLimit : 0.0f;
        // Each device is counted once. Category 2 pays at once, while categories 1 and 3 pay on
        // the host only when no other device of the category is below the limit: of three engines,
        // the last one to fail brings the 10.
        if (dev && !dev->DisabCounted && DeviceRatio(dev) >= limit) {
            dev->DisabCounted = 1;
            if (dev->Category == 2) {
                credit += 10;
            } else if (host && (dev->Category == 1 || dev->Category == 3)) {
                bool otherWorking = false;
                for (TDevice* o = FirstDevice(); o; o = o->Next)
                    if (o != dev && o->Category == dev->Category && DeviceRatio(o) < limit) otherWorking = true;
                if (!otherWorking) credit += 10;
            }
        }
    }
    Credit(shooter, credit);
}

// ---------------------------------------------------------------- shared path

void TShip::ApplyDamage(float hull, float dev, TDevice* device, const Vector3* point, const Vector3* normal,
                        float scale) {
    if (JumpPoint) return;  // a ship passing a gate takes no damage
    const bool client = NetIsClient();
    const bool prot = IsPlayerSide();
    const float hpMax = HPmax();
    if (!client && !Ufo && hull > 0) {
        if (!prot) SetHullDamage(HullPoints() + hull);
        // The sum is kept as a share of HPmax and grows for the player's side too, although its
        // hull is spared: 50 of 1000 adds 0.05.
        if (hpMax > 0) RepairDamageSum += hull / hpMax;
    }
    if (device && dev > 0) {
        if (!client && !Ufo && !prot && device->UDev) device->SetDamagePoints(device->UDev->HPrecent + dev);
        if (device->DeviceBody && device->Category == 2 && Shield) Shield->Flash = std::max(Shield->Flash, 0.2f * dev);
    } else {
        // Device damage that met no device must not enlarge the impact effect below.
        dev = 0;
    }

    // The real damage is already applied; from here on both values are local and only set the size
    // of the effect. Damage changes must therefore go above this line.
    if (BehaviourFlags[4] && hpMax < 9000) {
        hull *= 20;
        dev *= 2;
    }
    const float s = dev * 0.3f + hull;
    if (!(s > 0)) return;
    if (Ufo) {
        // The level only rises here and is shared out over the units: s = 0.5 on 5 units gives
        // 0.5. A count of 0 is taken as 1 to avoid dividing by zero.
        const float n = Ufo->UnitCount > 0 ? float(Ufo->UnitCount) : 1.0f;
        Ufo->Level = std::max(Ufo->Level, std::min(1.0f, 5.0f / n * s));
        return;
    }
    const UShipClass* cls = ClassOf(this);
    if (!point || !cls || !cls->ImpactEfx.effect || !Battle) return;
    // The power flattens the growth, so ten times the damage looks about twice as big. Near s =
    // 667 the power gives 1 and the size is just scale times param, with 2 as the limit.
    const float size = std::min(2.0f, std::pow(s * 0.0015f, 0.3f) * scale * cls->ImpactEfx.param);
    int id = cls->ImpactEfx.effect;
    if (size > 0.4f) {
        if (cls->BigImpactEfx.effect)
            id = cls->BigImpactEfx.effect;
        else if (id < 10)
            id += 40;
        StartCombustion(size, *point);
    }
    // The range is checked after the id was switched, since adding 40 may lead past the table.
    if (!Battle->EfxBase || id < 1 || id >= kEffectIds) return;
    // A copy, so that dimming and muting a tiny impact leaves the shared table untouched.
    EffectDef desc = Battle->EfxBase->Effects[id];
    if (!desc.Id) return;
    if (size < 0.1f) {
        desc.Flare.NotLight = 1;
        desc.Sound.Index[0] = desc.Sound.Index[1] = 0;
    }
    SEfx* e = SEfx::CreateFromDesc(Battle, desc, size, point);
    if (!e) return;
    if (Battle->Followed == this) {
        // The followed ship is seen up close: its impacts light it.
        static constexpr float kCloseLight[4] = {0.7f * 80, 1.0f * 80, 0, 1};
        e->SwitchLightOn(100000, kCloseLight, 0.5f);
    }
    e->Opacity = CloakOpac;
    weapons::ShipEffectColours(this, e->ModColor, e->ModColorB);
    // It drifts with the ship and, near a star, with the star's push.
    e->Velocity = LocationStar(nullptr, nullptr) ? VectorAdd(Velocity, VectorScale(StarPull, 2.0f)) : Velocity;
    // Oriented parts face away from the hit.
    const Vector3 away = normal ? VectorScale(*normal, -1.0f) : VectorSub(*point, WorldPos);
    // A zero vector has no direction to normalise, so the effect then keeps the placement it was
    // created with.
    if (!IsNearZeroVector(away)) {
        Matrix4 m = OrientationFromDirection(NormalizedVector(away));
        // The orientation matrix replaces the whole of Local, so the position has to be written
        // back into its last row.
        m.m[3][0] = point->x, m.m[3][1] = point->y, m.m[3][2] = point->z;
        e->Local = m;
    }
}

// ---------------------------------------------------------------- other sources

void TShip::HeatHit(float amount) {
    if (!(amount > 0)) return;
    // The amount is a share of HPmax: 0.01 on a hull of 5000 gives 35 to 65 points.
    const float a = RandomBetween(0.7f, 1.3f) * amount * HPmax();
    TDevice* device = nullptr;
    Vector3 point = WorldPos;
    // About half of the hits on a ship with devices strike one of them; the others land at a
    // random place on the mesh.
    if (DeviceList.Count > 0 && RandomBetween(0, 1) < 0.5f) {
        // The upper bound is excluded, so n runs from 0 to Count - 1 and the walk ends on a
        // device.
        int n = int(RandomBetween(0, 1) * float(DeviceList.Count));
        device = FirstDevice();
        while (device && n-- > 0) device = device->Next;
        if (device) point = device->GetHitPoint();
    } else if (Mesh) {
        point = TransformCoord(Mesh->RandomSurfacePoint(), World);
    }
    ApplyDamage(a, RandomBetween(0.5f, 1.0f) * a, device, &point, nullptr, 0.2f);
}

void TShip::RadiationHit(float amount) {
    if (!(amount > 0)) return;
    // Slots 0 to 24 are drawn. When no fitting device has that index the radiation does nothing,
    // so a ship with few devices is hurt less often.
    const int slot = int(RandomBetween(0, 25));
    std::vector<TDevice*> candidates;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        const UDeviceType* t = d->DevType();
        if (d->UDev && d->UDev->index == slot && t && t->Sets[100]) candidates.push_back(d);
    }
    if (candidates.empty()) return;
    TDevice* d = candidates[size_t(RandomBetween(0, float(candidates.size())))];
    // Without hull damage and without a point, only the device suffers and no impact is shown.
    ApplyDamage(0, RandomBetween(0.7f, 1.3f) * amount, d, nullptr, nullptr, 1.0f);
}

// IonizationLevel is the chance per device and per call, so calling this more often ionises
// faster.
void TShip::UpdateIonization() {
    if (!BehaviourFlags[4] || !(IonizationLevel > 0)) return;
    const EnergySystemTable* es = Energy();
    const float hpMax = HPmax();
    if (!NetIsClient()) {
        // Hull damage is gathered over all struck devices and written once after the loop.
        float hp = HullPoints();
        for (TDevice* d = FirstDevice(); d; d = d->Next) {
            if (!(RandomBetween(0, 1) < IonizationLevel) || !d->UDev) continue;
            const UDeviceType* t = d->DevType();
            const float devMax = t ? t->HPmax : 0.0f;
            if (RandomBetween(0, 1) < (es ? es->IonizingDestroyFactor : 0.0f))
                d->SetDamagePoints(devMax);
            else
                d->SetDamagePoints(std::max(d->UDev->HPrecent, RandomBetween(0.7f, 0.9f) * devMax));
            hp += RandomBetween(0.7f, 1.3f) * (es ? es->IonizingHPDamage : 0.0f);
        }
        hp = std::clamp(hp, 0.0f, 0.99f * hpMax);
        if (hp != HullPoints()) SetHullPoints(hp);
    }
    // The sparks run on clients too. From a level of 0.002 upwards they appear on every call; at
    // 0.001 on about half of them.
    if (Battle && Mesh && RandomBetween(0, 1) < IonizationLevel * 500.0f) {
        const Vector3 p = TransformCoord(Mesh->RandomSurfacePoint(), World);
        if (SEfx* e = SEfx::Create(Battle, 20, RandomBetween(0.5f, 1.0f) * IonizationLevel * Radius, &p))
            e->Velocity = Velocity;
    }
}

// ---------------------------------------------------------------- disabled

bool TShip::IsDisabled(bool countLaunchers) const {
    // A ship without devices counts as disabled.
    if (!FirstDevice()) return true;
    bool engine = false, weapon = false, special = false, launcher = false;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        const UDeviceType* t = d->DevType();
        if (!t) continue;
        switch (d->Category) {
            case 1:
                // This leaves the switch only: the device counts neither as weapon nor as
                // launcher, and the loop goes on.
                if (t->Sets[35]) break;
                if (d->IsCraftLauncher())
                    launcher = true;
                else if (DeviceWorking(d))
                    weapon = true;
                break;
            case 2:
            case 4:
                if (t->Sets[70] && DeviceWorking(d)) special = true;
                break;
            case 3:
                if (DeviceWorking(d)) engine = true;
                break;
            default: break;
        }
    }
    // A working engine is enough by itself, while a weapon needs a working special device beside
    // it. With the engine gone and only a weapon left, the ship is disabled. Launchers are noted
    // whether they work or not, and matter only when the caller asks for them.
    if (engine || (weapon && special) || (countLaunchers && launcher)) return false;
    return true;
}
