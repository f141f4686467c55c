// Repair, boarding fights, the secret scan and warnings about incoming
// craft: the crew's work under fire, once per energy Period.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/random.h"
#include "script/vars.h"
#include "tactics/craft/tcraft.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tsupport.h"
#include "tactics/weapons/tweapon.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

// Both index a type's Sets. WarnIncomingBoats tests kFighterSetA first, so a type in both sets
// counts as set A.
constexpr int kFighterSetA = 22, kFighterSetB = 20;  // device sets of the fighter warnings

// Does nothing on network clients or in battles without events. Callers may therefore pass a null
// battle.
void RaiseOnTarget(TBattle* battle, Vars* raiser, const char* name, TShip* target) {
    if (!battle || !battle->RaisesEvents || NetIsClient()) return;
    VarTree args;
    args.SetVar("target", IdToFloat(target->GetID()));
    battle->RaiseRaceEvent(raiser, &args, name, -1);
}

// The share of its maximum that the theory linked to the race holds (1
// without one).
float TheoryRatio(int race) {
    // Every missing link falls back to 1, the same as a fully scanned theory. Theory id 0 means
    // none. With 30 of 120 points scanned the result is 0.25.
    if (!Universe || race < 0 || race >= kRaceCount) return 1.0f;
    const UCivilization* civ = Universe->Races[race].Civilization;
    const int id = civ ? civ->TheoryId : 0;
    if (id <= 0 || id >= kTheoryCount) return 1.0f;
    const UTheory& t = Universe->Theories[id];
    return t.Point > 0 ? float(t.ScannedPoints) / float(t.Point) : 1.0f;
}

// HPrecent counts damage upwards, so a device is gone when it reaches HPmax. A type with HPmax 0
// counts as destroyed at once, which keeps it out of the boarders' choice.
bool Destroyed(const TDevice* d) {
    const UDeviceType* t = d->DevType();
    return d->UDev && t && d->UDev->HPrecent >= t->HPmax;
}

}  // namespace

TCraftSwitches& CraftSwitches() {
    static TCraftSwitches switches;
    return switches;
}

// Returns true only when a point was really added; a missing or finished secret gives false. The
// first-point test must come before AddScanPoint, because a count of 0 is what marks the first
// point. A secret of a single point raises both the revealed and the finished event in one call.
bool GainSecretPoint(TShip* target, Vars* raiser) {
    UTheory* secret = target && target->uShip ? target->uShip->secret : nullptr;
    if (!secret || secret->ScannedPoints >= secret->Point) return false;
    TBattle* battle = target->Battle;
    if (secret->ScannedPoints == 0 && battle && battle->RaisesEvents) {
        RaiseOnTarget(battle, raiser, "SecretRevealed", target);
        if (target->Warnings) target->Warnings->Raise(84, target);
    }
    secret->AddScanPoint();
    if (secret->ScannedPoints >= secret->Point) {
        RaiseOnTarget(battle, raiser, "SecretScanFinished", target);
        if (target->Warnings) target->Warnings->Raise(85, target);
    }
    return true;
}

// ---------------------------------------------------------------- repair

void TShip::UpdateRepair() {
    if (TBattle::MotionHalted() || !uShip || uShip->Behaviour != 0 || !Universe) return;
    const EnergySystemTable& es = Universe->EnergySystem;
    const float period = es.Period;
    // 1. Heavy hull damage within a short time stops the repairs.
    const int level = std::clamp(CrewLevel, 1, 4);
    // Damage is summed over fixed windows, not a sliding one: when the clock reaches
    // RepairDisabPeriod, the sum starts again from 0. Two hits on either side of that reset are
    // not added together.
    if (RepairDamageSum > es.RepairDisabDam[level]) {
        RepairDisabTime = es.RepairDisabTime;
        RepairDamageSum = RepairDisabClock = 0;
    } else {
        RepairDisabClock += period;
        if (RepairDisabClock >= es.RepairDisabPeriod) RepairDamageSum = RepairDisabClock = 0;
    }
    // 2.
    if (RepairDisabTime > 0) {
        // The step that sets the pause also counts it down. A pause of two Periods thus loses one
        // step: the first leaves one Period and returns, the second reaches 0 and repairs again.
        RepairDisabTime -= period;
        if (RepairDisabTime > 0) return;
    }
    // 3. The crew's capacity.
    float c = uShip->DeviceRepairHP * CrewRepairFactor;
    // Leaves before the devices are asked, so engineering devices only add to a ship that has
    // repair capacity of its own, and the hangar check below is skipped too.
    if (c == 0) return;
    // 4. Engineering devices add to it; squadrons that no longer fit into
    // the hangar wait outside.
    const UShipClass* cls = uShip->Class;
    // Only the side that owns the battle moves squadrons; a client still works out the repair
    // order.
    const bool owner = !NetIsClient() && !Preloaded;
    float carried = 0;
    bool disabledWaiting = false;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        const UDeviceType* t = d->DevType();
        if (!t) continue;
        // Added after the crew factor was applied, so CrewRepairFactor does not scale this share.
        if (d->Category == 4 && d->IsActive()) c += t->v.other.AddRepairHP;
        TWeapon* w = d->AsTWeapon();
        if (owner && w && w->IsSquadron()) {
            const float need = t->v.weapon.Carried;
            // Room is given in device list order. With Carrier 10 and squadrons of 6, 5 and 4, the
            // 6 fits, the 5 would make 11 and is refused, and the 4 fills it to 10. A refused
            // squadron is sent out only if it is at home.
            if (cls && need <= cls->MaxCarried && carried + need <= cls->Carrier)
                carried += need;
            else if (w->Mode == Squad_Home)
                w->SetMode(Squad_Close, this, false);
        }
        if (d->Condition == 1 && d->CanRepair()) disabledWaiting = true;
    }
    // 5. The order: priority, then the most damaged; a repair under way
    // goes on unless a disabled device waits. At most kMaxRepairOrder
    // devices: the ones of lowest priority wait for the next step.
    struct Entry {
        TDevice* device;
        float priority;
    };
    std::array<Entry, kMaxRepairOrder> order{};
    int n = 0;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        if (!d->CanRepair()) continue;
        // Priorities lie 100 apart and the damage term stays within 0 to 1, so damage only decides
        // between equal priorities. Priority 2 gives 200.75 at Damage 0.25 and 200.25 at 0.75: the
        // larger value goes first.
        float p = float(d->UDev->RepairPriority) * 100 + (1 - d->Damage);
        // The 10 outweighs any difference in damage but never a step of priority. While a disabled
        // device waits, only devices still above the reactivation limit keep it.
        if (d->Repairing != 0 && (!disabledWaiting || d->Damage > es.DevReactivateLimit)) p += 10;
        // Insertion into a list kept in falling order. The strict comparison leaves equal entries
        // in device list order.
        int at = n;
        while (at > 0 && order[size_t(at - 1)].priority < p) --at;
        if (at >= kMaxRepairOrder) continue;
        // When the list is full, the shift starts at the last place and the entry there drops out.
        const int last = std::min(n, kMaxRepairOrder - 1);
        for (int k = last; k > at; --k) order[size_t(k)] = order[size_t(k - 1)];
        order[size_t(at)] = {d, p};
        n = std::min(n + 1, kMaxRepairOrder);
    }
    // 6. The capacity goes down the order.
    RepairCapacity = c;
    for (int i = 0; i < n && c > 0; ++i) {
        TDevice* d = order[size_t(i)].device;
        // The crew factor limits the rate of each device as well as the total. With c = 10 and
        // three devices of rate 6, the first gets 6, the second 4, and the third nothing because c
        // is then below 0.
        const float r = d->DevType()->RepairHP * CrewRepairFactor;
        d->Repair(period * std::min(c, r));
        c -= r;
    }
}

// ---------------------------------------------------------------- boarding parties

void TShip::UpdateBoarders() {
    // Runs on the ship being boarded; the parties are found through the craft in its Guides.
    // Clients take no part.
    if (NetIsClient() || !BehaviourFlags[4] || NumGuides <= 0 || State.Condition == 2 || !Universe || !uShip) return;
    const CrewTableT& crew = Universe->Crew;
    const float period = Universe->EnergySystem.Period;
    // 1., 2. The battle and scan ticks.
    bool fight = false, scan = false;
    if (uShip->Behaviour == 0) {
        // This clock stands still unless Behaviour is 0, while the scan clock below runs on
        // regardless.
        CommandoBattleTime -= period;
        if (CommandoBattleTime <= 0) {
            CommandoBattleTime = crew.CommandoBattlePeriod;
            fight = true;
        }
    }
    CommandoScanTime -= period;
    if (CommandoScanTime <= 0) {
        CommandoScanTime = weapons::RandIn(0.7f, 1.3f) * crew.CommandoScanPeriod;
        scan = true;
    }
    if (!fight && !scan) return;
    // 3.
    const UTheory* secret = uShip->secret;
    // Read once for all parties. If one of them finishes the secret in this loop, GainSecretPoint
    // refuses the next point itself.
    const bool secretOpen = secret && secret->ScannedPoints < secret->Point;
    bool scannedFirst = false;
    const int n = std::clamp(NumGuides, 0, kMaxGuides);
    for (int i = 0; i < n; ++i) {
        ShipGuide& g = Guides[i];
        TShip* craft = g.Breached ? g.Ship : nullptr;
        TShot* party = craft ? craft->CarrierShot : nullptr;
        if (!party || !craft->HasRace() || !party->Weapon || party->WEnd.Kind != END_ASSAULT || party->Count == 0)
            continue;
        const int race = craft->GetRaceIndex();
        // 4a. The device the party attacks.
        TDevice*& attacked = craft->CmdAttackedDev;
        // The choice is kept on the craft, so a party stays with one device over many ticks until
        // that device is destroyed or no longer targeted by its race.
        if (!attacked || !attacked->Targeted[race] || Destroyed(attacked)) {
            std::vector<TDevice*> choice;
            for (TDevice* d = FirstDevice(); d; d = d->Next)
                if (d->Targeted[race] && !Destroyed(d)) choice.push_back(d);
            // Scales the random number to an index below the size: with 3 choices, 16384 gives
            // 49152 / 32768 = 1 and 32767 gives 2.
            attacked = choice.empty() ? nullptr : choice[size_t(int64_t(choice.size()) * Rand15() / 32768)];
        }
        // 4b. Sabotage.
        if (fight && attacked && attacked->UDev)
            attacked->SetDamagePoints(attacked->UDev->HPrecent + weapons::RandIn(0.7f, 1.3f) * crew.CommandoDamage);
        // 4c. The player's parties scan the ship's secret.
        if (scan && !NetInSession() && secretOpen && race == weapons::PlayerRace()) {
            GainSecretPoint(this, craft);
            if (TShip* launcher = party->Weapon->Ship) {
                launcher->CrewPoints.Tally[2] += 1;
                // A better scan crew shortens the wait for the next scan: 8 with a factor of 2
                // becomes 4. Only the first party of a tick may do this, otherwise several parties
                // would divide the time repeatedly.
                if (!scannedFirst && launcher->CrewScanFactor > 0) CommandoScanTime /= launcher->CrewScanFactor;
            }
            scannedFirst = true;
        }
        // 4d. The fight against the ship's security.
        if (!fight) continue;
        const UDeviceType* lt = party->Weapon->DevType();
        // The theory share is that of the boarded ship's race, so knowledge of the defenders helps
        // the attack.
        const float attack = Rand15Fraction() + (lt ? lt->v.weapon.BatValue : 0.0f) + TheoryRatio(GetRaceIndex());
        const float defence =
            Rand15Fraction() + Security + (uShip->Captain ? float(uShip->Captain->Rank) : 0.0f);
        float l = defence - attack;
        // Only the party can lose here; a tie or a stronger attack costs neither side anything.
        if (!(l > 0)) continue;
        if (l < 1) {
            // Losses below one are saved up on this ship. With 0.4 each tick the sum goes 0.4,
            // 0.8, 1.2; the third tick turns l into 1.4, one boarder dies and the sum returns to
            // 0.
            CmdFracDeath += l;
            if (CmdFracDeath >= 1) l += 1;
        }
        if (l >= 1) {
            // Signed arithmetic, because Count is unsigned: 2 boarders with l = 3.7 give -1, which
            // is stored as 0 and ends the craft.
            const int64_t left = int64_t(party->Count) - int64_t(std::trunc(l));
            CmdFracDeath = 0;
            party->Count = uint32_t(std::max<int64_t>(left, 0));
            if (left <= 0) craft->DepleteHull();
        }
    }
}

// ---------------------------------------------------------------- warnings

void TShip::WarnIncomingBoats() {
    // Collects flags over all ships first, so each kind of warning is raised at most once per call
    // however many craft approach.
    if (!IsPlayerRaceShip() || !Warnings || !Battle) return;
    bool missiles = false, assault = false;
    bool fighters[3] = {};
    for (TShip* s = Battle->Ships.First; s; s = s->Next) {
        const TShot* r = s->CarrierShot;
        if (!r || r->Target != this || s->State.Condition != 0 || !s->Active || s->State.Docking >= 2 ||
            s->State.Launching || !(s->IsHostileTo(this) || IsHostileTo(s)))
            continue;
        switch (r->WEnd.Kind) {
        case END_AREA:
            missiles = true;
            break;
        case END_ASSAULT:
        case END_ASSAULT_SHIELD:
            assault = true;
            break;
        case END_FIGHTER: {
            const TWeapon* w = r->Weapon;
            // Fighters count only in the two attack modes; a squadron in another mode raises no
            // warning even if this ship is its target.
            if (!w || (w->Mode != Squad_Attack && w->Mode != Squad_AttackB)) break;
            const UDeviceType* t = w->DevType();
            fighters[t && t->Sets[kFighterSetA] ? 0 : t && t->Sets[kFighterSetB] ? 1 : 2] = true;
            break;
        }
        default:
            break;
        }
    }
    if (missiles) Warnings->Raise(75);
    if (fighters[0]) Warnings->Raise(77);
    if (fighters[1]) Warnings->Raise(78);
    if (fighters[2]) Warnings->Raise(76);
    if (assault) Warnings->Raise(80);
}
