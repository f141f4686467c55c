// How ships stand to each other, device lookup, selection, the race AIs'
// registration and the clearing of references to a ship that leaves or
// changes hands.
#include <algorithm>

#include "basic/core/error.h"
#include "script/ruleset.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tlists.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"
#include "tactics/sensors/tscanner.h"

namespace {
int PlayerRace() { return Universe ? Universe->PlayersRace : -1; }
bool HasClassNumber(const TShip* s) { return s->uShip && s->uShip->Class && s->uShip->Class->ID != 0; }
}  // namespace

// ---------------------------------------------------------------- relations

bool TShip::IsHostileTo(const TShip* other) const {
    const int a = GetRaceIndex(), b = other ? other->GetRaceIndex() : -1;
    if (a < 0 || b < 0) return false;
    return Battle->Relation(a, b) == 2 || Battle->Relation(b, a) == 2;
}

bool TShip::IsHostileToPlayer() const {
    const int a = GetRaceIndex(), p = PlayerRace();
    if (a < 0 || p < 0) return false;
    return Battle->Relation(a, p) == 2 || Battle->Relation(p, a) == 2;
}

bool TShip::IsAlliedWith(const TShip* other) const {
    const int a = GetRaceIndex(), b = other ? other->GetRaceIndex() : -1;
    if (a < 0 || b < 0 || !HasClassNumber(this) || !HasClassNumber(other)) return false;
    return Battle->AreAllied(a, b);
}

bool TShip::IsAlliedToPlayer() const {
    const int a = GetRaceIndex(), p = PlayerRace();
    if (a < 0 || p < 0 || !HasClassNumber(this)) return false;
    return Battle->AreAllied(a, p);
}

bool TShip::IsPlayerRaceShip() const {
    const int r = GetRaceIndex();
    return r >= 0 && r == PlayerRace();
}

bool TShip::IsPlayerSide() const {
    if (Undamageable) return true;
    return Battle->ProtectsPlayerSide && (IsPlayerRaceShip() || IsAlliedToPlayer());
}

bool TShip::IsIdentifiedEnemy() const {
    const int p = PlayerRace();
    return p >= 0 && p < kShipRaces && Identified[p] > 0 && IsHostileToPlayer();
}

bool TShip::IsActiveCrewed() const {
    const UShipClass* c = uShip ? uShip->Class : nullptr;
    return HasRace() && Behaviour() == 0 && !uShip->StationMain && !uShip->StationBlock && c && !c->NoCrew &&
           !Ufo && c->CollapseTo == 0;
}

bool TShip::IsActiveCrewless() const {
    const UShipClass* c = uShip ? uShip->Class : nullptr;
    return HasRace() && Behaviour() == 0 && !uShip->StationMain && !uShip->StationBlock && c && c->NoCrew &&
           !Ufo && c->CollapseTo == 0;
}

// ---------------------------------------------------------------- device lookup

TDevice* TShip::FindWorkingEngine() const {
    for (TDevice* d = FirstDevice(); d; d = d->Next)
        if (d->Category == 3 && d->Condition == 0) return d;
    return nullptr;
}
TDevice* TShip::FindDevice(const UDevice* device) const {
    for (TDevice* d = FirstDevice(); d; d = d->Next)
        if (d->UDev == device) return d;
    return nullptr;
}
TDevice* TShip::FindDeviceOfType(int type, bool workingOnly) const {
    for (TDevice* d = FirstDevice(); d; d = d->Next)
        if (d->DevType() && d->DevType()->ID == type && (!workingOnly || d->Condition == 0)) return d;
    return nullptr;
}
TDevice* TShip::FindDeviceWithFlag(int flag) const {
    if (flag < 0 || flag >= kDeviceSetFlags) return nullptr;
    for (TDevice* d = FirstDevice(); d; d = d->Next)
        if (d->Condition == 0 && d->DevType() && d->DevType()->Sets[flag]) return d;
    return nullptr;
}
TDevice* TShip::FindDeviceForManeuver(int maneuver) const {
    for (TDevice* d = FirstDevice(); d; d = d->Next)
        if (d->Condition == 0 && d->DevType() && d->DevType()->Maneuver == maneuver) return d;
    return nullptr;
}

// ---------------------------------------------------------------- selection and AI

void TShip::SetSelected(bool on) {
    if (bool(Selected) == on || !Battle) return;
    if (on && (!BehaviourFlags[1] || !Selectable)) return;
    Selected = on;
    if (on)
        ListAppend(Battle->Selection, this, &TShip::SelPrev, &TShip::SelNext);
    else
        ListRemove(Battle->Selection, this, &TShip::SelPrev, &TShip::SelNext);
    if (Battle->RaisesEvents && Battle->SelectionEvents && !NetIsClient()) {
        VarTree args;
        Battle->RaiseRaceEvent(this, &args, on ? "Selected" : "Deselected", GetRaceIndex());
    }
}

bool TShip::AIAdd() {
    const int race = GetRaceIndex();
    if (race >= 0 && Universe && Universe->Races[race].AI && !Battle->AddAIRace(race)) return false;
    for (int r = 0; r < kShipRaces; ++r)
        if (Battle->HasAIRace(r) && !Battle->AIAddUnit(r, this)) return false;
    return true;
}

void TShip::AIRemove() {
    ForcedRotSet = false;
    if (OrderRules) {
        RetiredRuleSets.push_back(OrderRules);
        OrderRules = nullptr;
    }
    if (!Battle) return;
    for (int r = 0; r < kShipRaces; ++r)
        if (Battle->HasAIRace(r)) Battle->AIRemoveUnit(r, this, true);
    if (UnitSlot > 0 && UnitSlot < kUnitSlots && Battle->UnitSlots[UnitSlot] == this)
        Battle->UnitSlots[UnitSlot] = nullptr;
    UnitSlot = 0;
}

// ---------------------------------------------------------------- references

void TShip::ClearReferences(int race) {
    if (!Battle) return;
    if (race < 0 || race == PlayerRace()) {
        auto* scene = dynamic_cast<TScene*>(Battle);
        if (scene) EndTransmissionsOf(scene, this);
        LeaveGroups();
        // The camera rig keeps no ship of its own: the scene's camera ships
        // below are all it follows.
        SetSelected(false);
        if (Battle->TargetShip == this) Battle->TargetShip = nullptr;
        if (Battle->OrderSlot == this) Battle->OrderSlot = nullptr;
        if (Battle->LookedAt == this) {
            Battle->LookedAt = nullptr;
            // The camera looks at nothing, blending over half a second.
            if (scene) scene->CamLookAtShip(0.5f, nullptr);
        }
        for (TShip** p : {&Battle->PrevLookedAt, &Battle->Followed, &Battle->Focused})
            if (*p == this) *p = nullptr;
    }
    // Only a ship that weapon slots name is searched for in the weapons.
    const bool keepIdentified = race >= 0 && race < kShipRaces && Identified[race] > 0;
    for (TShip* s = AimRefs.Empty() ? nullptr : Battle->Ships.First; s; s = s->Next) {
        if (s == this || (race >= 0 && s->GetRaceIndex() != race)) continue;
        if (keepIdentified) continue;
        for (TDevice* d = s->FirstDevice(); d; d = d->Next) {
            if (d->Category != 1 || d->Target != this) continue;
            d->Target = nullptr;
            if (d->HasPurpose(5)) {
                TRecord r(3090);
                r.U16(UnitNumber(d)).U16(0);
                r.Record();
            } else {
                d->SetActive(false, false);
            }
        }
    }
    ForcedRotSet = false;
    for (int r = 0; r < kShipRaces; ++r)
        if ((race < 0 || r == race) && Battle->HasAIRace(r)) Battle->AIRemoveUnit(r, this, false);
}

// TShip::LeaveGroups lives with the ship groups (tactics/orders/tgroup.cpp).

void TShip::ClearAttackerRefs(bool all) {
    Attacker = nullptr;
    if (Battle)
        for (TShip* s = Battle->Ships.First; s; s = s->Next)
            if (s->Attacker == this) s->Attacker = nullptr;
    ForgetShipInShots(Battle, this, all);
}

void TShip::SwitchOffDevices() {
    for (TDevice* d = FirstDevice(); d; d = d->Next) d->SetActive(false, false);
}

// The new ship of a split, a merge or a collapse takes over the old one:
// its name, switches, number and letters (the old ship's letters are
// cleared, so they are not given back when it goes), what every race knows
// of it and the per-race records of who shot at it, and its whole motion
// state, moved by the offset. The ship carries no per-race shield value:
// the per-race records that come with it are the detection switches and the
// shots taken.
void TShip::CopyStateFrom(TShip* other, const Vector3& offset) {
    if (!other || other == this) return;
    if (uShip && other->uShip) {
        uShip->SetName(other->uShip->Name.c_str());
        uShip->DisplayName = other->uShip->DisplayName;
    }
    Undamageable = other->Undamageable;
    EvacBoatsDisabled = other->EvacBoatsDisabled;
    FortPassDisabled = other->FortPassDisabled;
    Index = other->Index;
    // Letters this ship was given of its own go back first.
    ReleaseLetters();
    std::copy(std::begin(other->Letters), std::end(other->Letters), std::begin(Letters));
    std::fill(std::begin(other->Letters), std::end(other->Letters), 0);
    auto copy = [](const auto& from, auto& to) { std::copy(std::begin(from), std::end(from), std::begin(to)); };
    copy(other->Detected, Detected);
    copy(other->LastDetected, LastDetected);
    copy(other->DetectedTime, DetectedTime);
    copy(other->DetectedInBattle, DetectedInBattle);
    copy(other->Identified, Identified);
    copy(other->LastIdentified, LastIdentified);
    copy(other->Scanned, Scanned);
    copy(other->LastScanned, LastScanned);
    copy(other->SurpriseTime, SurpriseTime);
    copy(other->ScanFrozen, ScanFrozen);
    copy(other->DetectDisabled, DetectDisabled);
    copy(other->IdentDisabled, IdentDisabled);
    copy(other->ScanDisabled, ScanDisabled);
    copy(other->ShotByRaces, ShotByRaces);
    FullyKnown = other->FullyKnown;
    DetectedFade = other->DetectedFade;
    // The motion: steering field, the position, heading and sway motions
    // and the roll the heading turns to.
    AttPos = other->AttPos;
    MvPos = other->MvPos;
    MvRotOrg = other->MvRotOrg;
    MvRotDev = other->MvRotDev;
    RotOrgZ = other->RotOrgZ;
    ActivateBestEngine();
    if (uShip && other->uShip) {
        uShip->Position = other->uShip->Position;
        uShip->Orientation = other->uShip->Orientation;
    }
    MoveBy(offset);
}

// ---------------------------------------------------------------- values

float TShip::GetHitChance(int deviceSet, int index) const {
    const UShipClass* c = uShip ? uShip->Class : nullptr;
    if (!Universe || !c || deviceSet < 0 || deviceSet >= kHitChanceCategories || index < 0 || index > 5 ||
        c->TargetType < 0 || c->TargetType >= 30)
        return 0;
    const float v = Universe->BaseHitChance[deviceSet][c->TargetType][index];
    if (v == 0) return 0;
    return (CurBoosterSoundLevel < 0.05f && v <= 1) ? 1.0f : v;
}

// `index` is a range class (1..5), the band the device types' CM values
// are given for: the weapon's fire range class reads the band it fires at.
float TShip::SumDeviceValue(const TShip* other, int index) const {
    if (!BehaviourFlags[4] || index < 1 || index > 5) return 0;
    float sum = 0;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        const UDeviceType* t = d->DevType();
        if (!t || !d->IsActive()) continue;
        float v = t->CM[index];
        if (d->Category == 2) {
            if (ShieldCollapsed) continue;
            v *= ShieldLevel;
        }
        if (other)
            for (TDevice* o = other->FirstDevice(); o; o = o->Next)
                if (o->Category == 4 && o->IsActive() && o->DevType() && t->ID >= 0 && t->ID < kDeviceTypeCount)
                    v -= o->DevType()->v.other.CCM[t->ID];
        sum += std::max(0.0f, v);
    }
    return sum;
}

void TShip::CreditDamage(float amount) {
    if (NetHostSession()) {
        if (TNetLink* link = GetTNetLink()) link->CreditPlayer(PlayerIndex, amount, 0);
        return;
    }
    CrewPoints.Tally[0] += amount;
}

int TShip::GetAvailTheoryPoints() const {
    return AvailTheoryPointsOf(uShip);
}

void TShip::AttachPlayer(int playerSlot) {
    TNetLink* link = GetTNetLink();
    if (!link) {
        // Without a session's records (a battle of its own) the index
        // alone names the owner, as in AnswersToPlayer, and every ship is
        // the one player's.
        PlayerIndex = playerSlot >= 0 ? playerSlot : -1;
        OwnerPlayerId = 0;
        LocalPlayerShip = 1;
        GUIPanelMode = 0;
        return;
    }
    const bool taken = link && playerSlot >= 0 && link->PlayerIdOfSlot(playerSlot) != 0;
    PlayerIndex = taken ? playerSlot : -1;
    OwnerPlayerId = taken ? link->PlayerIdOfSlot(playerSlot) : 0;
    LocalPlayerShip = taken && playerSlot == link->LocalPlayerSlot() ? 1 : 0;
    GUIPanelMode = taken && link->PlayerPresentOfSlot(playerSlot) ? 1 : 0;
}

bool TShip::AnswersToPlayer(int playerSlot) const {
    if (playerSlot < 0 || PlayerIndex != playerSlot) return false;
    // Without a session's records (a battle of its own) the index decides.
    const TNetLink* link = GetTNetLink();
    return !link || OwnerPlayerId == link->PlayerIdOfSlot(playerSlot);
}

bool TShip::SetPlayer(int playerSlot) {
    TNetLink* link = GetTNetLink();
    if (!NetInSession() || LaunchRecord || !link) return false;
    // -1 takes the ship from its player; a free record, and a player
    // without team (it has no race for the ship), are refused.
    const uint32_t id = playerSlot >= 0 ? link->PlayerIdOfSlot(playerSlot) : 0;
    if (playerSlot >= 0 && !id) return false;
    const int race = id ? link->PlayerRaceOfSlot(playerSlot) : -1;
    if (id && race < 0) return false;
    AttachPlayer(id ? playerSlot : -1);
    if (id && !SetRace(race)) return false;
    TRecord(1077).U16(UnitNumber(this)).U32(id).Record();
    return true;
}
