// What a ship's behaviour lets it do, changing sides, becoming a player
// unit, the hull status of every period step and the fading of ships the
// player's race does not see or that cloak.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "basic/core/error.h"
#include "platform/random.h"
#include "engine/scene/picking.h"
#include "engine/scene/smesh.h"
#include "tactics/gates/tgate.h"
#include "tactics/ship/tship.h"
#include "basic/render/dutils.h"
#include "tactics/warnings/twarnings.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

// Capability flags F0..F11 per behaviour 0..5.
constexpr uint8_t kBehaviourFlags[6][12] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1}, {1, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 1},
    {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0}, {1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0},
};

float Random11() { return float(Rand15()) / 32768.0f * 2.0f - 1.0f; }

float MoveTowards(float v, float target, float step) {
    return v < target ? std::min(target, v + step) : std::max(target, v - step);
}

}  // namespace

bool BehaviourFlagsFor(int behaviour, uint8_t out[12]) {
    if (behaviour < 0 || behaviour > 5) return false;
    std::memcpy(out, kBehaviourFlags[behaviour], 12);
    return true;
}

void TShip::SetTransform(const Vector3& position, const Vector3& angles) {
    if (uShip) {
        uShip->Position = position;
        uShip->Orientation = angles;
    }
    EulerToMatrix(&Local, position, angles);
    Dirty = 1;
    ResetMotions(position, angles);
}

void TShip::SetDrifting(bool on) {
    if (State.Drifting == on) return;
    if (on)
        StartDrift();
    else if (uShip)  // a ship that stops drifting stands where its campaign ship says
        SetTransform(uShip->Position, uShip->Orientation);
    State.Drifting = on;
    SendDriftRecord();
}

// MakeFullyKnown lives with detection (tactics/sensors/tdetection.cpp).

void TShip::ApplyBehaviourFlags(int b) {
    if (!BehaviourFlagsFor(b, BehaviourFlags)) return;
    if (b == 1 || b == 2) SwitchOffDevices();
    if (b == 2) DisabledMarker = true;
    SetDrifting(b == 2 || b == 4);
}

// Steps 2 to 4 and 6 of a behaviour change: what the flags now forbid, the
// collision sphere, warnings and hull decals, the crew values and the
// host's record.
void TShip::BehaviourSideEffects() {
    if (Battle) {
        if (!BehaviourFlags[0] && Battle->OrderSlot == this) Battle->OrderSlot = nullptr;
        if (!BehaviourFlags[1]) SetSelected(false);
        if (!BehaviourFlags[2] && Battle->TargetShip == this) Battle->TargetShip = nullptr;
    }
    if (BehaviourFlags[4]) {
        if (!Intersector) {
            auto* isect = new SSphericIsect();
            QASSERT_AT(isect->Init(this), "(new SSphericIsect)->Init(this)", "_tactics\\tship", 0);
        }
        if (!Warnings) Warnings = new TWarnings(this);
    } else {
        delete Intersector;
        delete Warnings;
        Warnings = nullptr;
    }
    const bool decals = BehaviourFlags[4] && Battle && Battle->BoundToLocation && HasRace();
    if (decals && FirstItem && !FirstItem->FirstDecal) {
        const UShipClass* c = uShip ? uShip->Class : nullptr;
        const bool organic = c && c->Organic;
        const float size = uShip && (uShip->StationMain || uShip->StationBlock) ? 1200.0f : 300.0f;
        uint32_t colour = 0xFFFFFFFFu;
        if (organic) {
            auto ch = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
            colour = (ch(c->OrganicColor[3]) << 24) | (ch(c->OrganicColor[0]) << 16) | (ch(c->OrganicColor[1]) << 8) |
                     ch(c->OrganicColor[2]);
        }
        // One draw at a time, the last argument first (the order the
        // recorded battles were made with): the order of a call's arguments
        // is the compiler's.
        const float v = Random11(), u = Random11();
        CreateDamageDecals(size, organic ? 2 : 6, colour, u, v);
    } else if (!decals) {
        DeleteDamageDecals();
    }
    UpdateCrewBonuses();
    if (NetHostSession()) {
        TRecord r(1110);
        r.U16(UnitNumber(this)).U8(uint32_t(Behaviour()));
        r.Record();
    }
}

void TShip::SetBehaviour(int b) {
    if (uShip) uShip->Behaviour = b;
    ApplyBehaviourFlags(b);
    if (b != 0 && Stargate) {
        static_cast<TGate*>(Stargate)->ReleaseFromCarrier();
        Stargate = nullptr;
    }
    BehaviourSideEffects();
}

bool TShip::SetRace(int race) {
    if (!UnitSlot || race > 64 || race < 0 || !uShip) return false;
    const int old = GetRaceIndex();
    if (old == race) return true;
    SetSelected(false);
    if (Battle && Battle->PlayerFocus == this) Battle->PlayerFocus = nullptr;
    if (Battle) ClearOrdersTargetingThis(race);
    if (old >= 0) {
        Detected[old] = LastDetected[old] = 1;
        Identified[old] = std::max<int8_t>(Identified[old], 1);
        LastIdentified[old] = std::max<int8_t>(LastIdentified[old], 1);
        Scanned[old] = LastScanned[old] = 1;
        for (TDevice* d = FirstDevice(); d; d = d->Next) d->SetScanned(old, true);
    }
    // The race AIs forget the ship; it stays a unit in its slot, so that it
    // can change hands again.
    const int slot = UnitSlot;
    AIRemove();
    UnitSlot = slot;
    Battle->UnitSlots[slot] = this;
    uShip->SetRace(race);
    if (uShip->Behaviour != 2) {
        uShip->Behaviour = 0;
        std::fill(std::begin(BehaviourFlags), std::end(BehaviourFlags), 1);
        SetDrifting(false);
        BehaviourSideEffects();
    }
    ResetDetectionFor(race);
    if (!AIAdd()) return false;
    if (Battle) Battle->ShipsChanged();
    return true;
}

bool TShip::MakeMainShip(const char* name) {
    if (!HasRace()) return false;
    if (UnitSlot) return true;
    if (auto* shot = static_cast<TShot*>(LaunchRecord)) {
        // The craft leaves its squadron for good: its shot leaves the
        // launcher's list and gives no craft back to the hangar (the craft
        // is this ship now); with no body and no weapon it ends at its next
        // tick.
        if (shot->Weapon) shot->Weapon->Shots.Remove(shot);
        shot->Weapon = nullptr;
        shot->Count = 0;
        if (shot->Body == this) shot->Body = nullptr;
        LaunchRecord = nullptr;
        if (CarrierShot == shot) CarrierShot = nullptr;
        CraftKind = 0;
    }
    SetBehaviour(State.Damage >= 0.9f ? 2 : 0);
    if (name && uShip) uShip->SetName(name);
    int slot = 1;
    while (slot < kUnitSlots && Battle->UnitSlots[slot]) ++slot;
    if (slot >= kUnitSlots) return false;
    Battle->UnitSlots[slot] = this;
    UnitSlot = slot;
    return AIAdd();
}

void TShip::DepleteHull() {
    const float hp = HPmax();
    if (HullPoints() != hp) SetHullPoints(hp);
}

void TShip::UpdateHull() {
    if (!uShip) return;
    const UShipClass* c = uShip->Class;
    const float hpMax = HPmax();
    const int b = uShip->Behaviour;
    // 1. Regeneration.
    if (b == 0 && c && c->HPregen > 0) {
        const float hp = std::clamp(HullPoints() - c->HPregen, 0.0f, hpMax);
        SetHullPoints(hp);
        if (hp == 0) SetDamageLevel(0);
    }
    // 2. A class without hit points has no damage ratio.
    PrevDamage = State.Damage;
    State.Damage = hpMax > 0 ? HullPoints() / hpMax : 0.0f;
    // 3. Evacuation.
    const int level = std::clamp(CrewLevel, 1, 4);
    const float evac = Universe ? Universe->Crew.EvacDamageLimit[level] : 0.0f;
    const bool crewed = c && !c->NoCrew && HasRace() && b == 0;
    if (crewed && evac > 0 && State.Damage >= evac) Evacuate(nullptr);
    // 4. Disabled at 90 percent, outside multiplayer.
    if (!NetInSession() && BehaviourFlags[4] && !uShip->StationBlock && State.Damage >= 0.9f &&
        State.Condition == 0) {
        if (crewed && uShip->Behaviour == 0 && evac > 0 && State.Damage >= evac) Evacuate(nullptr);
        SetBehaviour(2);
        State.Condition = 1;
    }
    if (uShip->Behaviour == 2 && State.Condition < 1) State.Condition = 1;
    // 5. Destruction: the hull used up, an absorber with nothing absorbed
    // left, or (on the host, every ten seconds) a ship that can neither move
    // nor fight nor launch.
    bool destroy = (State.Damage >= 1.0f && hpMax > 0) || (c && c->Absorb > 0 && TotalReserve <= 0);
    if (NetHostSession()) {
        DisabledCheckTime -= Universe ? Universe->EnergySystem.Period : 0.0f;
        if (DisabledCheckTime <= 0) {
            DisabledCheckTime = 10.0f;
            if (IsDisabled(true)) destroy = true;
        }
    }
    if (destroy && State.Condition < 2) {
        if (c && c->FinalEfx.effect) {
            if (!NetIsClient()) Explode(-1);
        } else {
            uShip->Destroyed = true;
        }
    }
    // 6. Support value.
    if (c) {
        const float m = Universe ? Universe->EnergySystem.MinHullDamageLimit : 0.0f;
        const float t = 0.9f - m != 0 ? std::clamp((State.Damage - m) / (0.9f - m), 0.0f, 1.0f) : 0.0f;
        SupportValue = uShip->SupportIn + (c->SupportOutput - uShip->SupportIn) * t;
    }
    // 7. Hull warnings.
    if (IsPlayerRaceShip() && Warnings && State.Condition < 2 && evac > 0) {
        float threshold = 0;
        if (State.Damage >= 0.8f * evac) {
            Warnings->Raise(14);
            threshold = 0.8f * evac;
        } else if (State.Damage >= 0.5f * evac) {
            Warnings->Raise(13);
            threshold = 0.5f * evac;
        }
        if (threshold > 0 && PrevDamage < threshold) SetAlarm(10.0f);
    }
}

void TShip::UpdateVisibility(float dt) {
    if (!BehaviourFlags[4]) {
        const bool faded = Parent && Parent->Opacity < 1.0f;
        FullOpac = faded ? 0.999f : 1.0f;
        CloakOpac = 1.0f;
        Opacity = 1.0f;
        return;
    }
    const int player = Universe ? Universe->PlayersRace : -1;
    if (GetRaceIndex() == player) {
        FullOpac = 1.0f;
    } else {
        const bool seen = player >= 0 && player < kShipRaces && Detected[player];
        DetectedFade = MoveTowards(DetectedFade, seen ? 0.0f : 1.0f, 0.3f * dt);
        FullOpac = 1.0f - DetectedFade;
    }
    if (HasCloak || Cloak) {
        if (Battle && Battle->Running) {
            float product = 1.0f;
            for (TDevice* d = FirstDevice(); d; d = d->Next)
                if (d->IsActive() && d->DevType() && d->DevType()->Detected > 1) product *= d->DevType()->Detected;
            Cloaking = std::min(product - 1.0f, 1.0f);
        }
        CloakOpac = MoveTowards(CloakOpac, Cloaking > 0 ? 0.55f : 1.0f, 0.28f * dt);
    }
    if (CloakOpac < 1.0f) FullOpac = std::min(FullOpac, 0.999f);
    Opacity = FadedOpacity();
    if (HasRace()) {
        const float reset = Universe ? Universe->Scanning.SurpriseTime : 0.0f;
        for (int r = 0; r < kShipRaces; ++r) {
            if (Detected[r] && Identified[r] >= 0) {
                if (SurpriseTime[r] > 0) SurpriseTime[r] -= dt;
            } else {
                SurpriseTime[r] = reset;
            }
        }
    }
}
