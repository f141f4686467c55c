// Boats, transports, hatches and the evacuation of a lost ship: a boat is a
// small battle ship carried by a boat shot from one ship to another; on
// docking it hands over its passengers and the experience it carries.
#include <algorithm>
#include <vector>

#include "basic/core/error.h"
#include "engine/effects/sefx.h"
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

constexpr const char* kTboatsFile = "_tactics\\tboats";
constexpr int kHatchKeepSet = 38;  // launchers of this device set stay with a derelict

// Gives null without a universe or when the race index lies outside 0 to kRaceCount - 1, so
// callers test the result before reading transport classes.
const RaceTactics* TacticsOf(const TShip* s) {
    const int race = s->GetRaceIndex();
    if (!Universe || race < 0 || race >= kRaceCount) return nullptr;
    return &Universe->Races[race].Tactics;
}

// Reads one float of the ship's class, chosen by member pointer. A ship without campaign ship or
// class reads as 0, so the receiver tests in Evacuate need no null checks of their own.
float ClassValue(const TShip* s, float UShipClass::*field) {
    const UShipClass* c = s->uShip ? s->uShip->Class : nullptr;
    return c ? c->*field : 0.0f;
}

}  // namespace

// Negated test, so a NaN radius also ends with 0. The limit is compared as a float before the
// cast, which keeps a huge radius from overflowing the int. Radius 50 gives 1.25 and so 1 boat;
// 600 and up give 15.
int EvacuationBoatCount(float radius) {
    if (!(radius > 0)) return 0;
    const float n = radius / 400.0f * 10.0f;
    return n >= float(kMaxEvacuationBoats) ? kMaxEvacuationBoats : int(n);
}

// The shares add up to the experience exactly: the integer division's remainder goes to the last
// one. 10 over 3 boats gives 3, 3, 4; 2 over 3 gives 0, 0, 2. With no boats the list is empty.
std::vector<int> SplitExperience(int experience, int boats) {
    std::vector<int> shares;
    if (boats <= 0) return shares;
    const int share = experience / boats;
    int left = experience;
    for (int k = boats - 1; k >= 0; --k) {
        const int take = k == 0 ? left : share;
        shares.push_back(take);
        left -= take;
    }
    return shares;
}

// ---------------------------------------------------------------- transports

TShip* TShip::StartTransport(TShip* target, int boatClass) {
    if (!Battle) return nullptr;
    // Class 0 asks for a random pick among the race's transport classes; without such classes no
    // boat is made.
    if (boatClass == 0) {
        const RaceTactics* t = TacticsOf(this);
        const int c = t ? std::clamp(t->NumTransportClasses, 0, 10) : 0;
        if (c == 0) return nullptr;
        // Scales a 15-bit random number to an index below c: with c = 4 a roll of 20000 gives
        // 80000 / 32768 = 2. The product is taken in 64 bits before the division.
        boatClass = t->TransportClasses[int64_t(c) * Rand15() / 32768];
    }
    TShot* shot = NewShot(Battle);
    if (!shot) return nullptr;
    // With a target the boat flies from this ship to it. Without one there is no sender and this
    // ship is the destination; SetUpBoat places a boat without a sender around its destination.
    if (!shot->InitBoat(target ? this : nullptr, target ? target : this, boatClass, TransportRace)) {
        shot->Release();
        return nullptr;
    }
    TShip* boat = shot->Body;
    if (NetHostSession()) {
        TRecord(kTransportRecord)
            .U16(UnitNumber(this))
            .U16(target ? UnitNumber(target) : 0)
            .U16(uint32_t(boatClass))
            .U16(boat ? UnitNumber(boat) : 0)
            .Record();
        // The clients' copy of the boat makes its own devices: the list
        // names them by the host's units.
        if (boat) boat->SendDeviceList();
    }
    return boat;
}

int TShip::SendNPC(TShip* target, UNPC* npc) {
    TShip* boat = StartTransport(target, 0);
    QASSERT_AT(boat, "B = S->SendNPC(T, N)", kTboatsFile, 0);
    // The NPC rides as a child of the boat's campaign ship, which is where UnloadTransport looks
    // for passengers on arrival.
    if (npc && boat->uShip) npc->SetParent(boat->uShip, -1);
    UpdateCrewBonuses();
    return int(boat->GetID());
}

// Runs on the receiving ship; the boat is the one that has arrived.
void TShip::UnloadTransport(TShip* boat) {
    if (!boat) return;
    // 1. The experience the boat carries goes back to its captain.
    if (boat->TransportedCaptain) {
        boat->TransportedCaptain->XP += boat->TransportedXP;
        // Cleared once paid out, so unloading the same boat again cannot credit the captain twice.
        boat->TransportedXP = 0;
    }
    // 2. One more boat of the lost ship has arrived.
    if (boat->TransportedLostShip) ++boat->TransportedLostShip->BoatsArrived;
    // 3. The passengers come aboard.
    if (boat->uShip && uShip) {
        // The passengers are listed first and moved afterwards, because SetParent changes the very
        // child tree that the collection walks.
        std::vector<UEntity*> crew;
        boat->uShip->CollectChildrenIf([](UEntity* e) { return e->IsKindOf(kUNPC); }, crew);
        for (UEntity* e : crew) e->SetParent(uShip, -1);
    }
    UpdateCrewBonuses();
    // 4. A rescue boat's crew joins the ship's tally.
    if (boat->CraftKind == 6 && boat->uShip) CrewPoints.Tally[1] += boat->uShip->HPrecent;
}

// ---------------------------------------------------------------- hatches

void TShip::BlowHatches() {
    const UShipClass* cls = uShip ? uShip->Class : nullptr;
    // Keeps the loop inside the Guides array whatever NumGuides holds.
    const int n = std::clamp(NumGuides, 0, kMaxGuides);
    for (int i = 0; i < n; ++i) {
        ShipGuide& g = Guides[i];
        if (g.Type != 0) continue;
        // The blast needs a door or a door link and a class with an impact effect. The guide is
        // marked open below even when none of this holds.
        if ((g.Door[0] || g.DoorLink) && cls && cls->ImpactEfx.effect > 0 && Battle) {
            const Vector3 at = TransformCoord(g.Inner, World);
            SEfx* e = SEfx::Create(Battle, cls->ImpactEfx.effect, 0.4f * cls->ImpactEfx.param, &at);
            if (e) {
                Matrix4 turn = World;
                // The translation is cleared because the matrix turns a direction here; otherwise
                // the ship's position would be added to it.
                turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
                const Vector3 out = TransformCoord(NormalizedVector(VectorSub(g.Outer, g.Inner)), turn);
                // The effect drifts outward at 100 while keeping the ship's own velocity, so it
                // does not fall behind a moving wreck.
                e->Velocity = VectorAdd(VectorScale(out, 100.0f), MvPos.GetVelocity());
                weapons::ShipEffectColours(this, e->ModColor, e->ModColorB);
            }
            if (g.Door[0]) PlayAnim(g.Door, false, false, 2);
        }
        // Craft orders read this flag: CancelStep and CraftTravelStep drop a docking craft's
        // closing order once its guide is open.
        g.Open = true;
    }
    if (NetHostSession()) TRecord(kHatchesRecord).U16(UnitNumber(this)).Record();
}

// ---------------------------------------------------------------- evacuation

void TShip::Evacuate(TShip* target) {
    // A single-player feature, for ships with a race; a ship evacuates once.
    if (NetInSession() || !HasRace() || !uShip || !Battle || uShip->Destroyed) return;
    // 1. Its order (the order's rules hear "ClearCommand"), its course and
    // its groups go.
    DropCommand();
    ClearClosing();
    LeaveGroups();
    // 2. A derelict.
    SetBehaviour(2);
    UpdateCrewBonuses();
    if (NetHostSession()) TRecord(1110).U16(UnitNumber(this)).U8(2).Record();
    // 3., 4.
    if (Battle->RaisesEvents && !NetIsClient()) {
        VarTree args;
        Battle->RaiseRaceEvent(this, &args, "FatalDamaged", -1);
    }
    // This is the mark the test at the top looks for. It is set before the boat checks below, so a
    // ship that launches no boats is still evacuated only once.
    uShip->Destroyed = true;
    ProcessStatistics();
    // 5.
    const UShipClass* cls = uShip->Class;
    // Leaves the derelict as it is: hatches stay shut and carried craft are not handed over.
    if ((cls && cls->NoCrew) || EvacBoatsDisabled) return;
    // 6. Boats only for a race with transport classes.
    const RaceTactics* tactics = TacticsOf(this);
    // A race without transport classes skips the boats and hatches but still reaches the hand-over
    // of carried craft in step 9.
    const bool boats = tactics && tactics->NumTransportClasses > 0;
    int n = 0;
    if (boats) {
        n = EvacuationBoatCount(Radius);
        // A small ship stops here, before step 9 too: radius 30 gives 0.75, cut to 0 boats.
        if (n == 0) return;
        BlowHatches();
        if (Warnings) {
            if (IsPlayerRaceShip()) Warnings->Raise(1, this);
            else if (IsIdentifiedEnemy()) Warnings->Raise(74, this);
        }
    }
    // 7. The receivers: the target, or the race's other working ships.
    std::vector<TShip*> receivers;
    // Runs parallel to receivers: used[i] is the carrier space already taken on receivers[i], and
    // grows as squadrons are assigned.
    std::vector<float> used;
    if (target) {
        receivers.push_back(target);
        used.push_back(target->uShip ? target->uShip->GetTransportCapacity() : 0.0f);
    } else {
        for (TShip* s = Battle->Ships.First; s; s = s->Next)
            if (s != this && s->uShip && s->uShip->Behaviour == 0 && s->GetRaceIndex() == GetRaceIndex() &&
                !s->CarrierShot) {
                receivers.push_back(s);
                used.push_back(s->uShip->GetTransportCapacity());
            }
    }
    if (receivers.empty()) return;
    // Index of the receiver with the largest Carrier value, the first one on a tie. It is the
    // fallback for squadrons that fit nowhere.
    size_t best = 0;
    for (size_t i = 1; i < receivers.size(); ++i)
        if (ClassValue(receivers[i], &UShipClass::Carrier) > ClassValue(receivers[best], &UShipClass::Carrier))
            best = i;
    // 8. The boats, the captain's experience shared among them.
    if (n > 0) {
        UNPC* captain = uShip->Captain;
        // Without a captain the list still has n entries, all 0.
        const std::vector<int> shares = SplitExperience(captain ? captain->XP : 0, n);
        if (LostShip) LostShip->BoatsLaunched += n;
        for (int i = 0; i < n; ++i) {
            // A given target takes all boats; otherwise each boat draws its own receiver, so
            // several may go to the same ship.
            TShip* r = target ? target : receivers[size_t(int64_t(receivers.size()) * Rand15() / 32768)];
            TShip* boat = StartTransport(r, 0);
            if (!boat) break;
            if (captain) {
                boat->TransportedCaptain = captain;
                boat->TransportedXP = shares[size_t(i)];
                // Deducted only once the boat exists, so shares of boats that could not start stay
                // with the captain. With 100 XP and 3 boats the captain holds 67, 34, then 0, and
                // regains each share as its boat unloads.
                captain->XP -= shares[size_t(i)];
            }
            // Lets UnloadTransport count the arrival for the lost ship.
            boat->TransportedLostShip = LostShip;
        }
    }
    // 9. Carried craft go to carriers that can take them.
    for (TDevice* d = FirstDevice(); d;) {
        // Read before the transfer, which may take the device out of this ship's list.
        TDevice* next = d->Next;
        TWeapon* w = d->AsTWeapon();
        const UDeviceType* t = d->DevType();
        const int end = w ? w->EndPhase().Kind : 0;
        if (w && t && (end == END_ASSAULT || end == END_FIGHTER) && !t->Sets[kHatchKeepSet] &&
            (w->Shots.Count > 0 || boats)) {
            TShip* to = target;
            if (!to) {
                const float carried = t->v.weapon.Carried;
                float nearest = -1;
                // An index past the end means that no receiver has been found yet.
                size_t pick = receivers.size();
                for (size_t i = 0; i < receivers.size(); ++i) {
                    TShip* r = receivers[i];
                    if (ClassValue(r, &UShipClass::MaxCarried) < carried ||
                        used[i] + carried > ClassValue(r, &UShipClass::Carrier))
                        continue;
                    // Only receivers with room get this far: a squadron of 40 fails at Carrier 100
                    // with 70 used, while one of 30 just fits. The nearest of them wins.
                    const float gap = weapons::Distance(WorldPos, r->WorldPos);
                    if (nearest < 0 || gap < nearest) {
                        nearest = gap;
                        pick = i;
                    }
                }
                if (pick < receivers.size()) {
                    // Books the space at once, so the next squadron in the loop sees the reduced
                    // room.
                    used[pick] += carried;
                    to = receivers[pick];
                } else {
                    // Nobody has room: the squadron goes to the largest carrier regardless, and no
                    // space is booked for it.
                    to = receivers[best];
                }
            }
            w->TransferTo(to, false);
        }
        d = next;
    }
}
