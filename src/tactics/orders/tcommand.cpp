// The tests and the giving of orders: which units may take an order
// against which targets, and what giving a ship or squadron order does.
#include "tactics/orders/tcommand.h"

#include <cstring>

#include "basic/core/error.h"
#include "platform/hooks.h"
#include "script/vars.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/taiunit.h"
#include "tactics/orders/tgroup.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uentity.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

bool (*ShipTeamMayCommand)(const TShip* ship) = nullptr;
HOOK_PROBE("ShipTeamMayCommand", ShipTeamMayCommand);

namespace {

// The target-kind bit of a ship as the player's race sees it: the first
// test that holds of own race, allied, hostile; else neutral.
uint32_t KindOfShip(const TShip* ship) {
    if (IsPlayerRaceShip(ship)) return kTargetOwnRace;
    if (ship->IsAlliedToPlayer()) return kTargetAllied;
    if (ship->IsHostileToPlayer()) return kTargetHostile;
    return kTargetNeutral;
}

bool TeamMayCommand(const TShip* ship) { return !ShipTeamMayCommand || ShipTeamMayCommand(ship); }

// A device counts for the orders until it is destroyed (a disabled one
// still does).
bool Intact(const TDevice* d) { return d->Condition < 2; }

bool HasEngine(const TShip* ship) {
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next)
        if (d->Category == 3 && Intact(d)) return true;
    return false;
}

}  // namespace

bool HasDeviceInSet(const TShip* ship, int set) {
    if (!ship || set < 0 || set >= kDeviceSetFlags) return false;
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next)
        if (Intact(d) && d->DevType() && d->DevType()->Sets[set]) return true;
    return false;
}

bool IsPlayerRaceShip(const TShip* ship) { return ship && ship->IsPlayerRaceShip(); }

bool ShipIsGone(const TShip* ship) {
    if (!ship) return false;
    return ship->Deleting || ship->State.Condition >= 2 || (ship->uShip && ship->uShip->Destroyed);
}

bool HasWeaponForPurpose(TShip* ship, int purpose) {
    if (!HasDeviceInSet(ship, 70)) return false;
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next) {
        if (!Intact(d) || d->Category != 1 || d->IsCraftLauncher()) continue;
        if (d->HasPurpose(purpose) && d->UDev && d->UDev->Count != 0) return true;
    }
    return false;
}

// ---------------------------------------------------------------- ship orders

bool TCommand_Ship::TargetKindAllowed(Vars* unit, Vars* target, uint32_t mask) {
    TShip* ship = unit ? unit->AsTShip() : nullptr;
    if (!ship || !TeamMayCommand(ship)) return false;
    if (!HasEngine(ship)) return false;
    if (!target || !NeedsTarget()) return true;
    if (target == unit) return false;
    if ((mask & kTargetGate) && target->AsTGate()) return true;
    TShip* other = target->AsTShip();
    return other && (KindOfShip(other) & mask) != 0;
}

void TCommand_Ship::Execute(Vars* unit, Vars* target, TGroup* group, bool fromPlayer, bool check) {
    if (!NetInSession())
        QASSERT_AT((Type() == ctShipGroup && group) || (Type() != ctShipGroup && !group),
                   "(Type() == ctShipGroup && G) || (Type() != ctShipGroup && !G)", __FILE__, __LINE__);
    if (!group && check && !CanExecute(unit, target)) return;
    TShip* ship = unit ? unit->AsTShip() : nullptr;
    if (!ship) return;
    if (!(NetIsClient() && fromPlayer)) {
        TAIUnit* ai = ship->AIUnit;
        if (ai && ai->DecMaker) {
            const TAIFormation& f = ai->DecMaker->Formation;
            if (!f.IsLeader && f.LeaderUnit) ai->LeaveFormation();
        }
        ship->DropCommand();
        ship->PlayerCommand = this;
        ship->PlayerCommandGroup = group;
        if (group) group->UpdateLeader();
        ship->SetVar("commandTarget", target ? IdToFloat(target->GetID()) : 0.0f);
        VarTree parameters;
        const std::string script = std::string("Player_") + Name();
        ship->SetCommand(script.c_str(), kPlayerCommandId, &parameters);
        // A multiplayer player's idle ship is held by its player: its unit
        // AI keeps off steering, shields and engines, so that the player's
        // own moves stand, and off fire for a team without the command
        // panel (TShip::SetIdleCommand). An order of the player hands the ship
        // to the order's rules (a Close order must steer it) until the
        // order ends: Idle then gives the player the ship back.
        if (ship->PlayerIndex >= 0 && NetInSession() && std::strcmp(Name(), "Idle") != 0)
            if (TAIUnit* ai = ship->AIUnit; ai && ai->DecMaker) ai->DecMaker->Forbid &= ~uint32_t(kPlayerControl);
        ship->UpdateForbidFire();
    }
    if (NetInSession()) SendTacticalCommand(MakeTacticalCommand(unit, target, Name(), group), fromPlayer);
}

// ---------------------------------------------------------------- squadron orders

bool TCommand_Squad::CanExecuteSquad(Vars* unit, Vars* target, uint32_t mask, bool shipTargets,
                                     bool squadronTargets) {
    TWeapon* w = unit ? unit->AsTWeapon() : nullptr;
    if (!w || !w->IsCraftLauncher() || !w->AllowsMode(uint32_t(SquadCode()))) return false;
    if (!target || !NeedsTarget()) return true;
    if (target == unit) return false;
    const TShip* classed = nullptr;
    if (TShip* ship = target->AsTShip()) {
        if (!shipTargets) return false;
        classed = ship;
    } else {
        TWeapon* other = target->AsTWeapon();
        if (!other || !squadronTargets || w->EndPhase().Kind != END_FIGHTER) return false;
        if (!other->IsCraftLauncher() || !other->AnyCraftFlying()) return false;
        classed = other->Ship;
    }
    return classed && (KindOfShip(classed) & mask) != 0;
}

void TCommand_Squad::Execute(Vars* unit, Vars* target, TGroup*, bool fromPlayer, bool check) {
    TWeapon* w = unit ? unit->AsTWeapon() : nullptr;
    if (!w) return;
    if ((NetIsClient() && fromPlayer) || !check || CanExecute(unit, target))
        w->SetMode(uint32_t(SquadCode()), target, fromPlayer);
}
