// The host carries out its players' battle requests: buying and removing
// waiting ships within the budgets and limits, fitting and removing their
// devices, jumping in, deleting navigation points, groups and the unit
// orders of the 3000 range. Every request acts only for the sender the
// transport names and only on that player's own ships; each lobby and
// configuration request is answered with a reply code (1030).
#include <algorithm>

#include "basic/core/error.h"
#include "net/messages.h"
#include "net/session/gserver.h"
#include "net/wire.h"

namespace {

// Player ships one battle holds, over all players.
constexpr int kBattlePlayerShips = 16;
// Groups each player may store (the battle screen's four).
constexpr int kGroupPlaces = 4;

}  // namespace

void GServer::Reply(const MPPlayerSlot& p, int code) {
    // Counted like every line about the player's records; the value left
    // is looked up only for a line that is written.
    if (Guard.TakeLine(p.PlayerId == Local.PlayerId ? 0 : p.PlayerId))
        LogPrint("multiplayer host: request %u of player %u answered %d, value left %d", unsigned{request_},
                 p.PlayerId, code, GetShipValueBudget(p.PlayerId));
    SendReplyCode(p, code);
}

void GServer::Refuse(const MPPlayerSlot& p, int code, const char* why) {
    Guard.Refused(p.PlayerId == Local.PlayerId ? 0 : p.PlayerId, request_, why);
    SendReplyCode(p, code);
}

void GServer::SendReplyCode(const MPPlayerSlot& p, int code) {
    if (p.PlayerId == Local.PlayerId) {
        LastReplyCode = static_cast<uint32_t>(code);
        return;
    }
    uint8_t reply[3];  // the reply record, as msgbuild::ReplyCode makes it
    wire::Put16(reply, 0, msgid::ReplyCode);
    reply[2] = static_cast<uint8_t>(code);
    SendTo(p.PlayerId, reply, sizeof reply);
}

MPShip* GServer::OwnShip(const MPPlayerSlot& p, uint16_t unit) {
    MPBattle* battle = World().Battle();
    MPShip* ship = battle && unit ? battle->FindShip(unit) : nullptr;
    return ship && ship->OwnerSlot() == FindPlayerIndex(p.PlayerId) ? ship : nullptr;
}

int GServer::OnAddShip(MPPlayerSlot& p, uint32_t fleetPlayer, int row) {
    // A player buys only into its own fleet.
    if (fleetPlayer != p.PlayerId) return mpreply::NotYourUnit;
    MPTeamSettings* team = TeamOf(p);
    if (!team || p.State == 3) return p.State == 3 ? mpreply::Dead : mpreply::Unknown;
    MPBattle* battle = World().Battle();
    if (!battle || Block.GameState != 1) return mpreply::NoBattle;
    const int count = std::clamp(team->ShipTypeCount, 0, kMPShipTypes);
    const int type = row >= 0 && row < count ? team->ShipTypes[row] : 0;
    if (type <= 0) return mpreply::NoShipType;
    if (CountShips(0, 0, 0, false) >= kBattlePlayerShips) return mpreply::BattleShipsFull;
    if (team->MaxShips > 0 && CountShips(team->TeamId, 0, 0, false) >= team->MaxShips) return mpreply::TeamShipsFull;
    if (team->MaxShipsPerPlayer > 0 && CountShips(0, p.PlayerId, 0, false) >= team->MaxShipsPerPlayer)
        return mpreply::PlayerShipsFull;
    const int value = battle->ShipTypeValue(type);
    if (value < 0) return mpreply::NoShipType;
    if (GetShipValueBudget(p.PlayerId) - team->MinShipValue < value) return mpreply::NoValue;
    MPShip* ship = battle->AddWaitingShip(FindPlayerIndex(p.PlayerId), type);
    if (!ship) return mpreply::NotCarriedOut;
    // The devices the ship comes with are taken from the team's stock as
    // far as it has them; those it cannot give (none left, or of another
    // civilization than the team's) come with the ship and never go into
    // the stock, so that buying and removing a ship leaves it as it was.
    for (const MPShip::Device& d : ship->Devices()) {
        if (d.TypeId > 0 && d.TypeId < kMPDeviceTypes && team->DevTypeStock[d.TypeId] > 0)
            team->DevTypeStock[d.TypeId] -= 1;
        else if (d.Unit != 0)
            unstockedDevices_.insert(d.Unit);
    }
    AddShipValue(p.PlayerId, -value);
    deltaPending_ = true;
    return mpreply::Done;
}

int GServer::OnRemoveShip(MPPlayerSlot& p, uint32_t fleetPlayer, uint16_t unit) {
    // A request that names no ship of the sender's, or comes after the
    // game's end, leaves the fleet as it is (one naming no unit at all
    // was refused by the value check).
    MPBattle* battle = World().Battle();
    if (!battle || Block.GameState != 1) return Refuse(p, mpreply::NoBattle, "no game runs"), kAnswered;
    if (fleetPlayer != p.PlayerId) return Refuse(p, mpreply::NotYourUnit, "names another player's fleet"), kAnswered;
    MPShip* ship = OwnShip(p, unit);
    if (!ship) return Refuse(p, mpreply::NotYourUnit, "names a unit that is not the sender's"), kAnswered;
    if (ship->Entered()) return mpreply::ShipEntered;
    // The full value goes back, devices to the stock; then the ship leaves.
    ReturnShipValue(*ship, false, true);
    if (!battle->DiscardWaitingShip(*ship)) ship->MarkRemoved();
    deltaPending_ = true;
    return mpreply::Done;
}

int GServer::OnFitDevice(MPPlayerSlot& p, uint32_t fleetPlayer, uint16_t unit, int type, int slot) {
    if (fleetPlayer != p.PlayerId) return mpreply::NotYourUnit;
    MPShip* ship = OwnShip(p, unit);
    if (!ship) return mpreply::NotYourUnit;
    if (ship->Entered()) return mpreply::ShipEntered;
    MPTeamSettings* team = TeamOf(p);
    if (!team) return mpreply::Unknown;
    if (type < 1 || type >= kMPDeviceTypes || team->DevTypeStock[type] <= 0) return mpreply::NoStock;
    if (!ship->FitsSlot(type, slot)) return mpreply::NoSlot;
    if (!CanAffordDevice(*ship, type)) return p.State == 3 ? mpreply::Dead : mpreply::NoValue;
    if (!World().Battle()->FitDevice(*ship, type, slot)) return mpreply::NotCarriedOut;
    team->DevTypeStock[type] -= 1;
    AddShipValue(p.PlayerId, -World().DevicePrice(type));
    deltaPending_ = true;
    return mpreply::Done;
}

int GServer::OnRemoveDevice(MPPlayerSlot& p, uint32_t fleetPlayer, uint16_t deviceUnit) {
    if (fleetPlayer != p.PlayerId) return mpreply::NotYourUnit;
    MPBattle* battle = World().Battle();
    int type = 0;
    MPShip* ship = battle && deviceUnit ? battle->DeviceShip(deviceUnit, &type) : nullptr;
    if (!ship || ship->OwnerSlot() != FindPlayerIndex(p.PlayerId)) return mpreply::NotYourUnit;
    if (ship->Entered()) return mpreply::ShipEntered;
    MPTeamSettings* team = TeamOf(p);
    if (!team) return mpreply::Unknown;
    if (!battle->RemoveDevice(*ship, deviceUnit)) return mpreply::NotCarriedOut;
    // The device was never used: its whole price and the device go back
    // (into the stock when it came from there).
    if (unstockedDevices_.erase(deviceUnit) == 0 && type > 0 && type < kMPDeviceTypes) team->DevTypeStock[type] += 1;
    AddShipValue(p.PlayerId, World().DevicePrice(type));
    deltaPending_ = true;
    return mpreply::Done;
}

int GServer::OnJumpIn(MPPlayerSlot& p) {
    MPBattle* battle = World().Battle();
    if (!battle || Block.GameState != 1) return mpreply::NoBattle;
    if (p.State == 3) return mpreply::Dead;
    MPTeamSettings* team = TeamOf(p);
    if (!team) return mpreply::Unknown;
    const int slot = FindPlayerIndex(p.PlayerId);
    if (!TeamMayJumpIn(p.Team) || Block.PrepareTime > 0 || ChangeWait[slot] > 0) return mpreply::NoJumpInNow;
    std::vector<MPShip*> waiting;
    for (MPShip* s : battle->Ships(false))
        if (s && s->OwnerSlot() == slot) waiting.push_back(s);
    // Once the jump-in time has run out, a player whose ships still wait
    // outside stays out.
    if (!(Block.JumpInTime > 0) && !waiting.empty()) return mpreply::JumpInOver;
    int entered = 0, candidates = 0;
    for (MPShip* s : waiting) {
        if (s->Entered() || s->ValueReturned()) continue;
        ++candidates;
        if (battle->JumpIn(*s, *team)) ++entered;
    }
    if (candidates == 0) return mpreply::NoWaitingShips;
    return entered == candidates ? mpreply::Done : mpreply::NotCarriedOut;
}

int GServer::OnDeleteNavPoint(MPPlayerSlot& p, uint16_t unit) {
    MPBattle* battle = World().Battle();
    if (!battle || Block.GameState != 1) return mpreply::NoBattle;
    return battle->DeleteNavPoint(unit, FindPlayerIndex(p.PlayerId)) ? mpreply::Done : mpreply::NotYourUnit;
}

int GServer::OnGroup(MPPlayerSlot& p, const uint8_t* m) {
    MPBattle* battle = World().Battle();
    if (!battle || Block.GameState != 1) return mpreply::NoBattle;
    const int slot = FindPlayerIndex(p.PlayerId);
    // The player byte must name the sender's own record; the message check
    // has already dropped counts past 16.
    if (m[2] != slot) return mpreply::NotYourUnit;
    const int group = m[3];
    if (group >= kGroupPlaces) return mpreply::Unknown;
    const int count = m[4];
    std::vector<MPShip*> ships;
    for (int i = 0; i < count; ++i) {
        // Units that are not the sender's active ships are left out.
        MPShip* s = OwnShip(p, wire::Get16(m, 5 + 2 * static_cast<size_t>(i)));
        if (s && s->Entered() && std::find(ships.begin(), ships.end(), s) == ships.end()) ships.push_back(s);
    }
    if (ships.size() < 2) return mpreply::NotYourUnit;
    return battle->StoreGroup(slot, group, ships) ? mpreply::Done : mpreply::NotCarriedOut;
}

void GServer::OnUnitRequest(MPPlayerSlot& p, const uint8_t* m, size_t n) {
    MPBattle* battle = World().Battle();
    const uint16_t id = wire::Get16(m, 0);
    const uint32_t sender = p.PlayerId == Local.PlayerId ? 0 : p.PlayerId;
    if (!battle || Block.GameState != 1) {
        Guard.Refused(sender, id, "no battle runs");
        return;
    }
    if (battle->ApplyUnitRequest(m, n, FindPlayerIndex(p.PlayerId)))
        Guard.Line(sender, "multiplayer host: request %u of player %u carried out", unsigned{id}, p.PlayerId);
    else
        Guard.Refused(sender, id, battle->LastRefusal());
}
