// The battle ship's energy system: once per Period the supply of each
// category (1 weapons, 2 shield, 3 engines, 4 support) from the active
// generators, topped up from the device reserves by the consumption mode;
// support first, then weapon charging, shield refill and the engine's speed
// factor; the reserves settle the difference. Also the radiation that a
// support shortfall brings, and the settings that players and scripts
// change (a multiplayer client only requests them from the host).
#include "tactics/devices/tenergy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tactics/scene/tnetscene.h"
#include "engine/shields/sshield.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "tactics/devices/tdevice.h"
#include "tactics/shipmotion/tmotion.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

constexpr uint16_t kRecAutoEnergyMode = 3008;
constexpr uint16_t kRecEnergyMode = 3010;
constexpr uint16_t kRecSpeedFactor = 3020;
constexpr uint16_t kRecFlakTargets = 1224;
constexpr uint16_t kRecFullCap = 1130;

const EnergySystemTable& Energy() {
    static const EnergySystemTable none;
    return Universe ? Universe->EnergySystem : none;
}

float MaxSpeedFactor() { return std::max(0.1f, Energy().MaxSpeedFactor); }

bool IsAbsorber(const TShip* s) { return s->uShip && s->uShip->Class && s->uShip->Class->Absorb > 0; }

// A host's state record, or a client's request when it is one.
void Announce(const TRecord& r, bool request) {
    if (!NetInSession()) return;
    if (NetIsClient()) {
        if (request) r.Request();
    } else {
        r.Record();
    }
}

// One step's figures per category 1..4 and the rules that use them.
struct EnergyStep {
    TShip* ship;
    float& out(int k) { return ship->CategoryOutput[k]; }
    float& use(int k) { return ship->Consumption[k]; }
    // Output plus what the consumption mode lets the category take from the
    // reserves.
    float Supply(int k) {
        const int mode = ship->ConsumptionType[k];
        const float x = mode == 1 ? 0.5f * out(k) : mode == 2 ? out(k) : 0.0f;
        return out(k) + std::max(0.0f, std::min(x, ship->TotalReserve));
    }
    // Automatic control: the least mode whose supply covers the need.
    void AutoMode(int k, float need) {
        const int mode = out(k) >= need ? 0 : 1.5f * out(k) >= need ? 1 : 2;
        ship->SetEnergyMode(k, mode, false);
    }
};

}  // namespace

// ---------------------------------------------------------------- the step

void TShip::UpdateEnergy() {
    if (!BehaviourFlags[5]) return;
    const EnergySystemTable& es = Energy();
    const bool client = NetIsClient();
    EnergyStep st{this};

    // 1. Crisis recovery.
    if (FullCap < 1.0f) FullCap = std::min(1.0f, FullCap + es.CrisisDecay);

    // 2. - 4. Outputs: the strongest active generator of each category.
    for (int k = 0; k <= 4; ++k) CategoryOutput[k] = Consumption[k] = 0;
    const UShipClass* cls = uShip ? uShip->Class : nullptr;
    st.out(4) = cls ? std::max(0.0f, cls->SupportOutput) : 0.0f;
    TotalReserve = 0;
    HasECM = 0;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        const UDeviceType* t = d->DevType();
        if (!t) continue;
        if (t->Automatic && !d->IsActive()) d->SetActive(true, false);
        if (!d->IsActive()) continue;
        const int c = t->EnergyOutputCategory;
        if (c >= 1 && c <= 4) st.out(c) = std::max(st.out(c), t->EnergyOutput);
        TotalReserve += d->UDev->Reserve;
        if (t->CM[2] > 0 || t->CM[3] > 0) HasECM = 1;
    }
    for (int k = 1; k <= 3; ++k) st.out(k) *= FullCap;

    // 7. Support: hull and radiation first, then the support devices in
    // list order; a device the supply cannot carry is cut off.
    {
        float need = HullSupportDemand + RadiationSupportDemand;
        for (TDevice* d = FirstDevice(); d; d = d->Next)
            if (d->Category == 4 && d->IsActive() && d->DevType()) need += d->DevType()->EnergyIn;
        if (AutoConsType[4]) st.AutoMode(4, need);
        const float S = st.Supply(4);
        float served = HullSupportDemand + RadiationSupportDemand;
        AvailSuppForDevices = std::max(0.0f, S - served);
        for (TDevice* d = FirstDevice(); d; d = d->Next) {
            const UDeviceType* t = d->DevType();
            if (d->Category != 4 || !t || !(t->EnergyIn > 0)) continue;
            const float e = t->EnergyIn;
            const float u = served + e;
            // Back on once the reserves hold the device for long enough:
            // TotalReserve / e >= limit / Period, without dividing.
            if (d->PowerCut && u <= S && TotalReserve * es.Period >= es.SupportLowReactivateLimit * e)
                d->SetActive(true, false);
            if (!d->IsActive()) continue;
            if (u > S) {
                d->SetActive(false, false);
                if (!client) d->CutPower();
            } else {
                served = u;
            }
        }
        const float shortfall = std::max(0.0f, served - S);
        st.use(4) = served - shortfall;
        SupportShortfall = es.RadiationSuppReq > 0 ? shortfall / es.RadiationSuppReq : 0.0f;
    }

    // 8. Weapons: every weapon charges at the same fraction of its rate;
    // so does the weapon of the ship's formation (the leader's device that
    // gives the maneuver), which every member feeds while it is on.
    {
        float need = 0;
        for (TDevice* d = FirstDevice(); d; d = d->Next) {
            TWeapon* w = d->Category == 1 ? d->AsTWeapon() : nullptr;
            const UDeviceType* t = d->DevType();
            if (!w || !t || !d->IsActive() || t->Maneuver != 0) continue;
            if (w->EnergyStored < t->EnergyIn) need += std::max(0.0f, t->v.weapon.Charge);
        }
        TWeapon* formationWeapon = nullptr;
        if (auto* scene = dynamic_cast<TScene*>(Battle))
            if (TFormation* f = FormationOf(scene, this))
                if (f->Device && f->Device->Category == 1 && f->Device->IsActive() && f->Device->DevType())
                    formationWeapon = f->Device->AsTWeapon();
        // The leader's own weapon without a maneuver is charged above.
        if (formationWeapon && formationWeapon->Ship == this && formationWeapon->DevType()->Maneuver == 0)
            formationWeapon = nullptr;
        if (formationWeapon && formationWeapon->EnergyStored < formationWeapon->DevType()->EnergyIn)
            need += std::max(0.0f, formationWeapon->DevType()->v.weapon.Charge);
        if (AutoConsType[1]) st.AutoMode(1, need);
        if (need > 0) {
            const float avail = IsAbsorber(this) ? std::max(0.0f, TotalReserve - 1.0f) : st.Supply(1);
            const float ratio = std::min(1.0f, avail / need);
            float taken = 0;
            for (TDevice* d = FirstDevice(); d; d = d->Next) {
                TWeapon* w = d->Category == 1 ? d->AsTWeapon() : nullptr;
                const UDeviceType* t = d->DevType();
                if (!w || !t || !d->IsActive() || t->Maneuver != 0) continue;
                if (ratio > 0)
                    taken += w->AddEnergy(std::max(0.0f, t->v.weapon.Charge) * ratio);
                else if (!client)  // a client's weapons switch as the host's records say
                    w->SetActive(false, false);
            }
            // The formation's weapon is the leader's: a member short of
            // energy gives it nothing but does not switch it off.
            if (formationWeapon && ratio > 0)
                taken += formationWeapon->AddEnergy(std::max(0.0f, formationWeapon->DevType()->v.weapon.Charge) * ratio);
            st.use(1) = taken;
        }
    }

    // 9. Shield: refill, then collapse below ShieldCollapse and build again
    // only at ShieldBuild.
    if (TShield* sh = ShieldDevice) {
        const UDeviceType* t = sh->DevType();
        const float maxI = t ? std::max(0.0f, t->v.shield.MaxIntegrity) : 0.0f;
        if (sh->IsActive()) {
            const float missing = maxI - sh->Integrity;
            if (missing > 0) {
                const float given = std::min(missing, st.Supply(2));
                st.use(2) = given;
                SetShieldIntegrity(sh->Integrity + given);
            }
            const float level = maxI > 0 ? sh->Integrity / maxI : 0.0f;
            if (level < es.ShieldCollapse)
                ShieldCollapsed = 1;
            else if (level >= es.ShieldBuild)
                ShieldCollapsed = 0;
        } else {
            ShieldCollapsed = 1;
        }
    }

    // 10. Engine: the need grows with the square of the speed factor.
    if (Engine && Engine->DevType()) {
        const float e = std::max(0.0f, Engine->DevType()->EnergyIn);
        if (AutoConsType[3]) st.AutoMode(3, SpeedFactor * SpeedFactor * e);
        const float affordable = e > 0 ? std::min(MaxSpeedFactor(), std::sqrt(st.Supply(3) / e)) : MaxSpeedFactor();
        if (!AutoConsType[3] || affordable < SpeedFactor) SetSpeedFactor(affordable, false);
        st.use(3) = SpeedFactor * SpeedFactor * e;
    }

    // 11. Settlement with the reserves.
    for (int k = 1; k <= 4; ++k) {
        if (st.use(k) > st.out(k))
            DrainReserve(st.use(k) - st.out(k));
        else if (k == 4 && st.use(k) < st.out(k) && !IsAbsorber(this))
            ChargeReserve(st.out(k) - st.use(k));
    }

    // 12. A raised fortress shield shares its energy with the ships it
    // covers. A fortress is the ship's own bubble (the shield effect's
    // Fortress flag marks the decorative bubble, which covers nobody).
    if (ShieldIsUp() && Shield->Radius > 0 && ShieldDevice && ShieldDevice->DevType() && Battle) {
        int covered = 0;
        for (TShip* s = Battle->Ships.First; s; s = s->Next)
            if (s != this && s->FortShip == this) ++covered;
        if (covered > 0) {
            const float share = ShieldDevice->DevType()->v.shield.Fort[1] / float(covered);
            for (TShip* s = Battle->Ships.First; s; s = s->Next)
                if (s != this && s->FortShip == this) s->ChargeReserve(share);
        }
    }
}

// ---------------------------------------------------------------- environment step

void TShip::SupportTick() {
    const EnergySystemTable& es = Energy();
    const float served = std::max(0.0f, HullSupportDemand + RadiationSupportDemand - SupportShortfall * es.RadiationSuppReq);
    SupportEffects[0].Support += served * es.Period;
}

void TShip::RadiationTick() { SupportEffects[0].Radiation += AreaLevels[2] * Energy().Period; }

// ---------------------------------------------------------------- radiation

void TShip::UpdateRadiation() {
    const UShipClass* cls = uShip ? uShip->Class : nullptr;
    if (TBattle::MotionHalted() || (cls && cls->NoCrew) || !HasRace() || Behaviour() != 0) return;
    int s = 0;
    const bool dockBusy = CraftKind == 8 ? State.Docking == 5 : (State.Docking != 0 && State.Docking != 1);
    if (!dockBusy) {
        if (SupportShortfall > 0.01f) {
            s = 2;
            RadiationHit(Energy().RadiationDamage * SupportShortfall);
        } else if (RadiationSupportDemand > 0) {
            s = 1;
        }
    }
    if (IsPlayerRaceShip() && Warnings) {
        if (s == RadiationState) {
            if (s == 1) Warnings->Raise(7);
            if (s == 2) Warnings->Raise(6);
        } else if (s == 0) {
            Warnings->Raise(9);
        } else if (s == 1) {
            Warnings->Raise(RadiationState != 0 ? 11 : 8);
        } else {
            Warnings->Raise(10);
        }
    }
    RadiationState = s;
}

// ---------------------------------------------------------------- settings

void TShip::SetAutoEnergyMode(int category, bool on, bool request) {
    if (category < 1 || category > 4) return;
    if (bool(AutoConsType[category]) == on) return;
    if (!(NetIsClient() && request)) AutoConsType[category] = on ? 1 : 0;
    TRecord r(kRecAutoEnergyMode);
    r.U16(UnitNumber(this)).U8(uint32_t(category)).U8(on ? 1 : 0);
    Announce(r, request);
}

void TShip::SetEnergyMode(int category, int mode, bool request) {
    if (category < 1 || category > 4) return;
    mode = std::clamp(mode, 0, 2);
    if (ConsumptionType[category] == mode) return;
    if (!(NetIsClient() && request)) ConsumptionType[category] = mode;
    TRecord r(kRecEnergyMode);
    r.U16(UnitNumber(this)).U8(uint32_t(category)).U8(uint32_t(mode));
    Announce(r, request);
}

void TShip::SetSpeedFactor(float factor, bool request) {
    if (std::isnan(factor)) return;
    if (NetIsClient() && request) {
        // The host clamps; the request carries the factor as asked.
        if (factor == SpeedFactor) return;
        TRecord r(kRecSpeedFactor);
        r.U16(UnitNumber(this)).F32(factor);
        r.Request();
        return;
    }
    const float v = std::clamp(factor, 0.1f, MaxSpeedFactor());
    if (v == SpeedFactor) return;
    SpeedFactor = v;
    TRecord r(kRecSpeedFactor);
    r.U16(UnitNumber(this)).F32(v);
    Announce(r, request);
}

void TShip::SetSpeed(float speed) {
    if (!Engine) ActivateBestEngine();
    if (!Engine || !Engine->DevType() || !uShip || !uShip->Class) return;
    SetAutoEnergyMode(3, true, false);
    const auto* scene = dynamic_cast<const TScene*>(Battle);
    const float sceneFactor = scene && scene->ShipSpeedFactor > 0 ? scene->ShipSpeedFactor : 1.0f;
    const float unit = Engine->DevType()->v.engine.VelocityFactor * sceneFactor * uShip->Class->Velocity;
    if (unit > 0 && std::isfinite(speed)) SetSpeedFactor(speed / unit, false);
}

// ---------------------------------------------------------------- reserves

void TShip::ChargeReserve(float amount) {
    if (!(amount > 0)) return;
    float given = 0;
    for (TDevice* d = FirstDevice(); d && amount > 0; d = d->Next) {
        const UDeviceType* t = d->DevType();
        if (d->Category != 4 || !t || !d->IsActive()) continue;
        const float room = t->v.other.MaxReserve - d->UDev->Reserve;
        if (!(room > 0)) continue;
        const float g = std::min(amount, room);
        d->UDev->Reserve += g;
        d->ReserveChanged = 1;
        amount -= g;
        given += g;
    }
    TotalReserve += given;
}

void TShip::SetTotalReserve(float value) {
    if (!(value > 0)) value = 0;
    if (value < TotalReserve)
        DrainReserve(TotalReserve - value);
    else if (value > TotalReserve)
        ChargeReserve(value - TotalReserve);
}

void TShip::SetFlakTargets(int value) {
    if (value == FlakTargets) return;
    FlakTargets = value;
    if (NetHostSession()) {
        TRecord r(kRecFlakTargets);
        r.U16(UnitNumber(this)).U8(uint32_t(value) & 0xFFu);
        r.Record();
    }
}

bool TShip::IsMobile() const {
    if (State.Drifting || State.Condition >= 1) return false;
    for (TDevice* d = FirstDevice(); d; d = d->Next)
        if (d->Category == 3 && d->Condition == 0) return true;
    return false;
}

void TShip::SetFullCap(float value) {
    if (std::isnan(value)) return;
    const float v = std::clamp(value, 0.0f, 1.0f);
    if (v == FullCap) return;
    FullCap = v;
    if (NetHostSession()) {
        TRecord r(kRecFullCap);
        r.U16(UnitNumber(this)).F32(v);
        r.Record();
    }
}

void TShip::ReduceFullCap(float fraction) {
    if (BehaviourFlags[5] && fraction > 0) SetFullCap((1.0f - fraction) * FullCap);
}

// ---------------------------------------------------------------- the host's receive path

bool ApplyEnergyRequest(TBattle* battle, const uint8_t* data, size_t size, int senderSlot) {
    if (!battle || !data || size < 4) return false;
    const uint16_t id = uint16_t(data[0] | (data[1] << 8));
    const uint16_t unit = uint16_t(data[2] | (data[3] << 8));
    if (id == kRecAutoEnergyMode || id == kRecEnergyMode) {
        if (size != 6) return false;
        TShip* s = RequestUnitOfSender(battle, unit, senderSlot);
        const int category = data[4];
        if (!s || category < 1 || category > 4) return false;
        if (id == kRecAutoEnergyMode)
            s->SetAutoEnergyMode(category, data[5] != 0, false);
        else
            s->SetEnergyMode(category, std::min<int>(data[5], 2), false);
        return true;
    }
    // The speed factor is a motion request too: one receive path serves it.
    if (id == kRecSpeedFactor) return HostApplyMotionRequest(battle, senderSlot, data, size);
    return false;
}
