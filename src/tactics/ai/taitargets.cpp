// Target choice, shield and engine control of a decision maker: which
// targets are barred, how the unit's command and formation change a score,
// the four phases of weapon assignment within the energy budget, and the
// automatic shield and engine switching.
#include <cstring>

#include "basic/core/error.h"

#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/tscene.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

// End kinds the choice tells apart.
constexpr int kDirectFire = 1, kMissile = 3, kBomber = 5;

const AISystemTable& AISys() {
    // Static because a reference to it is returned; it lets callers read the settings without
    // testing for a universe.
    static const AISystemTable none{};
    return Universe ? Universe->AISystem : none;
}

double Now(const TScene* scene) { return scene ? scene->Time : 0.0; }

// A recorded shot time (0: never shot) later than `since`.
bool TargetShotSince(double shotTime, double since) { return shotTime > 0 && shotTime > since; }

const UDeviceType* TypeOf(const TWeapon* w) { return w ? w->DevType() : nullptr; }
int EndMode(const TWeapon* w) { return w ? w->EndPhase().Kind : 0; }
bool HasPurpose(const TWeapon* w, int p) {
    const UDeviceType* t = TypeOf(w);
    // The range check lets callers pass a command's purpose unchecked, as ChooseTargets does for
    // the launchers.
    return t && p >= 1 && p <= 6 && t->v.weapon.Purpose[p];
}
bool UsesAmmo(const TWeapon* w) {
    const UDeviceType* t = TypeOf(w);
    return t && t->v.weapon.CountDec != 0;
}
float ChargeOf(const TWeapon* w) {
    const UDeviceType* t = TypeOf(w);
    return t ? t->v.weapon.Charge : 0.0f;
}
bool RecordActive(const TDevice* d) { return d && d->UDev && d->UDev->Active; }

}  // namespace

// ---------------------------------------------------------------- scores

bool TAIDecMaker::IsBarredTarget(TShip* ship) const {
    if (!(Forbid & kForbidFireUnlessShot)) return false;
    const int t = ship ? ship->UnitSlot : 0;
    if (t <= 0 || t >= kAIUnits || !Ship) return true;
    return !TargetShotSince(Ship->ShotByUnits[t], Now(Scene) - 10.0);
}

// The adjustments build on each other, so their order matters. A score of 100 with ShotByModifer
// 1.5 becomes 150, and a formation bonus of 0.6 then adds 90 for 240. Ships without a valid unit
// slot keep their raw score.
float TAIDecMaker::TargetModifier(float score, TShip* ship) const {
    const int t = ship ? ship->UnitSlot : 0;
    if (t <= 0 || t >= kAIUnits) return score;
    const double now = Now(Scene);
    if (Ship && TargetShotSince(Ship->ShotByUnits[t], now - 3.0)) score *= AISys().ShotByModifer;
    if (!Formation.IsLeader && Formation.LeaderUnit && Race)
        score += score * Formation.LeaderUnit->FormationTargetBonus(Formation.Intensity, Race->Unit(t));
    if (Command.Guard.Active && Command.Guard.Ship && TargetShotSince(Command.Guard.Ship->ShotByUnits[t], now - 3.0))
        score *= AISys().FormationTargetModifier;
    return score;
}

// Called on the leader's unit by its followers, and gives 0 if that unit does not lead a
// formation. The share x is set rather than summed, so several leader weapons on one target count
// once. Intensity 0.5 with a modifier of 1.2 gives 0.6.
float TAIUnit::FormationTargetBonus(float intensity, TAIUnit* target) const {
    if (!DecMaker || !DecMaker->Formation.IsLeader || !target || !target->Ship || !Ship) return 0;
    const int t = target->UnitID;
    const bool firedAtLeader = t > 0 && t < kAIUnits && TargetShotSince(Ship->ShotByUnits[t], Now(Scene) - 10.0);
    float x = 0;
    switch (DecMaker->Formation.Type) {
        case 1:
            // In type 1 nothing counts without an active FireTo command, not even shots at the
            // leader; type 2 looks at those shots alone.
            if (!DecMaker->Command.FireTo.Active) break;
            for (int i = 0; i < WeaponCount && i < kAIMaxWeapons; ++i) {
                const TWeapon* w = Weapons[i];
                if (w && EndMode(w) == kDirectFire && w->TargetShip() == target->Ship) x = intensity;
            }
            if (firedAtLeader) x = intensity;
            break;
        case 2:
            if (firedAtLeader) x = intensity;
            break;
        default:
            break;
    }
    return AISys().FormationTargetModifier * x;
}

// ---------------------------------------------------------------- target choice

void TAIDecMaker::ChooseTargets() {
    if (!Enabled || (Forbid & kForbidFire) || !Unit || !Ship) return;
    TAIUnit& u = *Unit;
    const int n = u.WeaponCount < kAIMaxWeapons ? u.WeaponCount : kAIMaxWeapons;
    float energy = u.Budget;
    bool assigned[kAIMaxWeapons] = {}, fired[kAIMaxWeapons] = {};
    FireCount = 0;
    const bool modeZero = Ship->ConsumptionType[1] == 0;
    auto append = [&](bool fireTo, int i, TShip* target, float score) -> AIFireOrder* {
        // Marked before the capacity test, because the loops below end only when they run out of
        // unassigned weapons. With a full list the weapon can still fire, just without an entry.
        assigned[i] = true;
        if (FireCount >= kAIMaxFireOrders) return nullptr;
        FireList[FireCount] = AIFireOrder{fireTo, i, target, score, false};
        return &FireList[FireCount++];
    };
    // Checking the energy is up to the caller; this only deducts the charge, so the balance can
    // become negative.
    auto fire = [&](int i, TShip* target, AIFireOrder* order) {
        TWeapon* w = u.Weapons[i];
        energy -= ChargeOf(w);
        w->SetActive(true, false);
        // Compared before SetTarget overwrites the old target, so that only a change of target is
        // logged.
        if (w->TargetShip() != target)
            LogPrint("AI: \"%s\" fires %s at \"%s\"", Ship->GetName() ? Ship->GetName() : "", w->GetName(),
                     target && target->GetName() ? target->GetName() : "");
        w->SetTarget(target, false);
        fired[i] = true;
        if (order) order->Fired = true;
    };

    // 1. The FireTo ship at band 2 or 3: its best weapons of the purpose's kind.
    TShip* fireShip = Command.FireTo.Active ? Command.FireTo.Ship : nullptr;
    const int t = fireShip ? fireShip->UnitSlot : 0;
    const bool fireUnit = t > 0 && t < kAIUnits;
    const int k = Command.FireTo.Purpose;
    if (fireUnit && k >= 1 && k <= 3) {
        const int band = u.BandTo(t);
        // The band does not change inside the loop. Each pass assigns one weapon, and the loop
        // ends when no weapon promises a gain or the energy runs short.
        while (band == 2 || band == 3) {
            int best = -1;
            float bestGain = 0;
            for (int i = 0; i < n; ++i) {
                const TWeapon* w = u.Weapons[i];
                if (!w || assigned[i] || !u.Usable[i][band]) continue;
                if ((Forbid & kForbidAmmoFireTo) && UsesAmmo(w)) continue;
                // Purposes 1 to 3 select gain entries 0 to 2.
                const float g = u.Gain[i][t][band][k - 1];
                if (g > bestGain) best = i, bestGain = g;
            }
            if (best < 0) break;
            AIFireOrder* order = append(true, best, fireShip, bestGain);
            // The weapon that is too expensive stays in the list with Fired unset. If energy mode
            // 0 fires it regardless, for example charge 15 with 10 left, the balance falls to -5
            // and the automatic choice below is skipped.
            if (ChargeOf(u.Weapons[best]) > energy) {
                // In energy mode 0 the weapon fires anyway, and is the last.
                if (modeZero) fire(best, fireShip, order);
                break;
            }
            fire(best, fireShip, order);
        }
    }

    // 2. FireTo launchers, at any band, without energy.
    if (fireShip) {
        for (int i = 0; i < n; ++i) {
            TWeapon* w = u.Weapons[i];
            if (!w || !HasPurpose(w, k)) continue;
            // Testing fireUnit first keeps an invalid slot from indexing the launch table.
            const bool allowed = fireUnit && u.LaunchTargets[i][t].Allowed;
            const int end = EndMode(w);
            if (end == kMissile && !(Forbid & kForbidMissiles) && allowed) {
                w->SetActive(true, false);
                w->SetTarget(fireShip, false);
                fired[i] = true;
            } else if (end == kBomber && !(Forbid & kForbidBombers) && u.Launchers[i].FreeUnit && allowed) {
                w->SetMode(Squad_Attack, fireShip, false);
                fired[i] = true;
            }
        }
    }

    // 3. Automatic choice for the direct-fire weapons left.
    if (!(Forbid & kForbidAutoTargets) && energy > 0) {
        int target[kAIMaxWeapons] = {};
        float score[kAIMaxWeapons] = {};
        for (int i = 0; i < n; ++i) {
            const TWeapon* w = u.Weapons[i];
            if (!w || assigned[i] || EndMode(w) != kDirectFire || HasPurpose(w, 5) || HasPurpose(w, 6) ||
                UsesAmmo(w))
                continue;
            for (int j = 1; j < kAIUnits; ++j) {
                const TAIUnit* T = u.UnitAt(j);
                if (!T || T->Stance != 2 || !T->IsAssessed || !T->Ship || !T->Ship->uShip) continue;
                const UShipClass* cls = T->Ship->uShip->Class;
                if (cls && cls->Absorb > 0) continue;
                // The commanded ship is left to the first phase, so a weapon turned down there
                // does not come back to it here.
                if (fireShip && T->Ship == fireShip) continue;
                if (IsBarredTarget(T->Ship)) continue;
                const int band = u.BandTo(j);
                if ((band != 2 && band != 3) || !u.Usable[i][band]) continue;
                bool forbidden = false;
                for (int p = 1; p <= 6; ++p) forbidden |= T->ForbidFirePurp[p] && HasPurpose(w, p);
                if (forbidden) continue;
                // Hull gain counts against the hull left (at least one point).
                float hullLeft = T->Ship->HPmax() - T->Ship->HullPoints();
                if (!(hullLeft > 1)) hullLeft = 1;
                const float* g = u.Gain[i][j][band];
                // Shield gain of a full share would count 100 points, so gains of 0.2, 25 and 3
                // against 50 hull points left give 20+0.5+3=23.5 before the modifier.
                const float s = TargetModifier(100 * g[0] + g[1] / hullLeft + g[2], T->Ship);
                // Scores start at 0 and slots at 1, so a target of 0 means that nothing worthwhile
                // was found. On equal scores the lower slot stays.
                if (s > score[i]) score[i] = s, target[i] = j;
            }
        }
        for (;;) {
            int best = -1;
            for (int i = 0; i < n; ++i)
                if (!assigned[i] && target[i] && (best < 0 || score[i] > score[best])) best = i;
            if (best < 0) break;
            TShip* ship = u.UnitAt(target[best])->Ship;
            AIFireOrder* order = append(false, best, ship, score[best]);
            // Unlike the first phase, a weapon that costs too much does not end the round. With 10
            // energy and charges of 8, 6 and 2 in order of score, the first and the third fire.
            if (ChargeOf(u.Weapons[best]) > energy) continue;
            fire(best, ship, order);
        }
    }

    // 5. Weapons not fired this cycle.
    for (int i = 0; i < n; ++i) {
        TWeapon* w = u.Weapons[i];
        if (!w || fired[i]) continue;
        const int end = EndMode(w);
        if (end == kDirectFire) {
            // An idle direct-fire weapon that is still active is only flagged here, not switched
            // off; weapons of purpose 5 are left as they are.
            if (!HasPurpose(w, 5) && RecordActive(w)) w->DeactOnFire = true;
        } else if (end == kMissile) {
            // Under either ban the launcher keeps its present state and target. The same holds for
            // the bombers below, which also need a free unit.
            if (Forbid & (kForbidMissiles | kForbidAutoTargets)) continue;
            int best = 0;
            float bestValue = 0;
            for (int j = 1; j < kAIUnits; ++j) {
                const AILaunchTarget& lt = u.LaunchTargets[i][j];
                if (!lt.Allowed || !u.UnitAt(j)) continue;
                // Here the hull gain counts in full, not against the hull left: gains of 0.5, 10
                // and 2 make 62. If no target is worth more than 0, the launcher is switched off.
                const float v = 100 * lt.Gain[0] + lt.Gain[1] + lt.Gain[2];
                if (v > bestValue) best = j, bestValue = v;
            }
            if (best) {
                w->SetActive(true, false);
                w->SetTarget(u.UnitAt(best)->Ship, false);
            } else {
                w->SetActive(false, false);
            }
        } else if (end == kBomber) {
            if ((Forbid & (kForbidBombers | kForbidAutoTargets)) || !u.Launchers[i].FreeUnit) continue;
            int best = 0;
            float bestValue = 0;
            for (int j = 1; j < kAIUnits; ++j) {
                const AILaunchTarget& lt = u.LaunchTargets[i][j];
                if (!lt.Allowed || !u.UnitAt(j)) continue;
                // Bombers leave the first gain out of the value. Without a target they are ordered
                // home.
                const float v = lt.Gain[1] + lt.Gain[2];
                if (v > bestValue) best = j, bestValue = v;
            }
            if (best)
                w->SetMode(Squad_Attack, u.UnitAt(best)->Ship, false);
            else
                w->SetMode(Squad_Home, nullptr, false);
        }
    }
}

// ---------------------------------------------------------------- shields and engines

void TAIDecMaker::ControlShields() {
    if (!Enabled || (Forbid & kForbidShields) || !Unit || !Unit->Shield) return;
    const TAIUnit& u = *Unit;
    bool calm = u.Threats[2] == 0 && u.Threats[3] == 0 && u.Threats[4] == 0;
    for (int j = 1; calm && j < kAIUnits; ++j) {
        const TAIUnit* T = u.UnitAt(j);
        // A hostile unit alone is no alarm: it must also have a band other than 0 and be within
        // ShieldOnDistance.
        if (T && j != u.UnitID && T->Stance == 2 && u.BandTo(j) != 0 && u.DistanceTo(j) <= AISys().ShieldOnDistance)
            calm = false;
    }
    const double now = Now(Scene);
    if (calm) {
        // With a hold time of 5 and the last alarm at 100, the shield stays untouched at 104 and
        // goes off at 105.
        if (now - ShieldOnTime >= AISys().ShieldHoldTime) u.Shield->SetActive(false, false);
        return;
    }
    u.Shield->SetActive(true, false);
    ShieldOnTime = now;
}

// A commanded engine mode from 1 to 3 acts at once and leaves the switch timer alone. Otherwise
// the choice is between CMEngine and FastestEngine, and a change takes effect only after a delay.
void TAIDecMaker::ControlEngines() {
    if (!Enabled || !Unit || !Ship || Unit->EngineCount == 0 || (Forbid & kForbidEngines)) return;
    TAIUnit& u = *Unit;
    auto on = [](TDevice* engine) {
        if (engine) engine->SetActive(true, false);
    };
    switch (Command.EngineMode) {
        case 1:
            on(u.FastestEngine);
            return;
        case 2:
            on(u.CMEngine);
            return;
        case 3:
            on(u.DetectedEngine);
            return;
        default:
            break;
    }
    if (Forbid & kForbidEngineSwitch) return;
    // Kept because the timer may restart only when the wish changes; restarting it in each cycle
    // would put the switch off forever.
    const bool previous = EngineChangeTo;
    bool quick;
    TShip* moveShip = Command.MoveToShip;
    const int m = moveShip ? moveShip->UnitSlot : 0;
    if (m > 0 && m < kAIUnits) {
        // With a ship to move to, CMEngine is wanted once the unit stands in exactly the commanded
        // band, up to band 3. Without one, it is wanted while something targets this ship.
        EngineChangeTo = Command.MoveToBand <= 3 && u.BandTo(m) == Command.MoveToBand;
        quick = false;
    } else {
        EngineChangeTo = Ship->TargetedBy != nullptr;
        quick = !RecordActive(u.CMEngine);
    }
    // A ship with no current engine should not sit out the hold time, so the short delay applies.
    if (!Ship->Engine) quick = true;
    const double now = Now(Scene);
    // Each change of mind starts the wait again. With a hold time of 4, a change at 100 would
    // switch at 104, but a change back at 102 moves the moment to 106 and to the other engine, so
    // short flickers cause no switch.
    if (EngineChangeTo != previous) EngineChangeTime = now + (quick ? 0.1 : AISys().EngineHoldTime);
    if (now >= EngineChangeTime) on(EngineChangeTo ? u.CMEngine : u.FastestEngine);
}
