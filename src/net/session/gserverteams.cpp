// The host's bookkeeping of players: race names, teams, dead players,
// kicks and bans with the ban list file, and the ship value that goes back
// to a ship's owner when it leaves the battle.
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "net/messages.h"
#include "net/session/gserver.h"
#include "net/wire.h"

// ---- Race names and teams ----------------------------------------------------------

int GServer::AddRosterName(const char* name) {
    // Takes the lowest free entry, and the race id is its index plus kFirstRace: with entries 0
    // and 1 in use, the name goes to entry 2 and kFirstRace + 2 is returned. When entry 0 is
    // shared, the newer name replaces the older one there.
    int i = 0;
    while (i < kMPPlayers && RaceUsed[i]) ++i;
    if (i == kMPPlayers) i = 0;  // every race taken: the first is shared
    RaceUsed[i] = 1;
    const int race = kFirstRace + i;
    char room[kRosterNameRoom];
    wire::CopyText(room, sizeof room, name);
    RaceNames[i] = room;
    World().NameRace(race, room);
    if (server_) ReliableBundle.Append(msgbuild::RosterName(static_cast<uint16_t>(race), room));
    return race;
}

int GServer::AssignToFirstTeam(uint32_t playerId) { return AssignToTeam(playerId, 1); }

// Answers 0 when the player is in the team afterwards, 1 when the team is full, 2 when the present
// team allows no change, 11 for a dead player and 99 for an unknown player or a team number out of
// range.
int GServer::AssignToTeam(uint32_t playerId, int team) {
    MPPlayerSlot* p = FindPlayer(playerId);
    return p ? AssignToTeam(*p, team) : 99;
}

int GServer::AssignToTeam(MPPlayerSlot& p, int team) {
    if (team < 1 || team >= kMPTeamRecords) return 99;
    if (p.State == 3) return 11;
    // Tested before the member count, so asking again for one's own team succeeds even when it is
    // full, and costs no ships.
    if (p.Team == team) return 0;
    if (p.Team != 0 && Block.Teams[p.Team].TeamChangeEnabled == 0) return 2;
    MPTeamSettings& t = Block.Teams[team];
    int members = 0;
    for (const MPPlayerSlot& q : Block.Players)
        if (q.State != 0 && q.Team == team) ++members;
    // The player is not in this team yet and so is not among the members counted: with MaxPlayers
    // 4, a fourth player gets in and a fifth is turned away. 0 means no limit.
    if (t.MaxPlayers != 0 && members >= t.MaxPlayers) return 1;
    if (p.Team != 0) {
        // TeamChangeEnabled is both the switch and the length of the wait. It has to be read
        // before LeaveTeam, which sets p.Team to 0.
        const float wait = Block.Teams[p.Team].TeamChangeEnabled;
        LeaveTeam(p);
        ChangeWait[&p - Block.Players] = wait;
        if (p.PlayerId == Local.PlayerId) TeamChangeWait = wait;
    }
    p.Team = team;
    p.RaceId = t.Individual ? AddRosterName(p.Name) : t.RaceId;
    // Follows LeaveTeam, so the budget starts at AvailShipValue whatever the old ships gave back.
    if (t.Individual) p.Budget = t.AvailShipValue;
    if (p.PlayerId == Local.PlayerId)
        if (MPBattle* battle = World().Battle()) battle->SetPlayersRace(p.RaceId);
    UpdateTransmitTargets();
    World().RefreshDialog();
    return 0;
}

bool GServer::LeaveTeam(uint32_t playerId) {
    MPPlayerSlot* p = FindPlayer(playerId);
    if (!p) return false;
    LeaveTeam(*p);
    return true;
}

void GServer::LeaveTeam(MPPlayerSlot& p) {
    if (p.Team == 0) return;
    // The ships go while the record still names the old team, and with a full refund. Clearing
    // Team first would have their value returned to a player without a team.
    RemoveShipsOf(static_cast<int>(&p - Block.Players), true);
    p.Team = 0;
    UpdateTransmitTargets();
}

bool GServer::SetPlayerDead(uint32_t playerId) {
    MPPlayerSlot* p = FindPlayer(playerId);
    if (!p) return false;
    // Without the full refund: ships already in battle give back only the team's share for jumped
    // ships. The player keeps the team, but State 3 makes AssignToTeam answer 11 from now on.
    RemovePlayerShips(playerId, false);
    p->State = 3;
    UpdateTransmitTargets();
    return true;
}

// Voice transmission needs the voice transport, which this program does not
// carry: there are no targets to set.
void GServer::UpdateTransmitTargets() {}

// ---- Kicks and bans ------------------------------------------------------------------

bool GServer::KickPlayer(uint32_t playerId) {
    if (playerId == 0 || playerId == Local.PlayerId || !FindPlayer(playerId)) return false;
    const GameMessage m = msgbuild::Kicked(kickreason::Kicked);
    // Sent ahead of Disconnect, while the player can still be reached.
    Transmit(playerId, m.data(), m.size(), true);
    Disconnect(playerId);
    return true;
}

bool GServer::BanPlayer(uint32_t playerId) {
    const int i = FindPlayerIndex(playerId);
    if (playerId == 0 || playerId == Local.PlayerId || i < 0) return false;
    {
        // The lock must end with this block: SaveBanList takes QueueLock itself, and a std::mutex
        // locked twice by one thread deadlocks.
        std::lock_guard<std::mutex> lock(QueueLock);
        BannedPlayer b;
        wire::CopyText(b.Name, sizeof b.Name, Block.Players[i].Name);
        wire::CopyText(b.IdentityCode, sizeof b.IdentityCode, ConnectSlots[i].IdentityCode);
        BanList.push_back(b);
    }
    const GameMessage m = msgbuild::Kicked(kickreason::Banned);
    Transmit(playerId, m.data(), m.size(), true);
    SaveBanList();
    Disconnect(playerId);
    return true;
}

bool GServer::IsBanned(const char* identityCode) {
    std::lock_guard<std::mutex> lock(QueueLock);
    // Only the identity code decides; the stored name plays no part, so a new name does not lift a
    // ban.
    for (const BannedPlayer& b : BanList)
        if (std::strncmp(b.IdentityCode, identityCode, sizeof b.IdentityCode) == 0) return true;
    return false;
}

void GServer::LoadBanList() {
    if (!VDisk) return;
    const bool quiet = VDisk->Quiet;
    VDisk->Quiet = true;
    CVReader* r = VDisk->Open(kBanListFile);
    // Put back before the null check, so the disk's setting survives a failed open too. In that
    // case BanList stays as it was.
    VDisk->Quiet = quiet;
    if (!r) return;
    ReadBanList(r);
    r->Close();
    delete r;
}

void GServer::ReadBanList(CVReader* r) {
    // Filled without the lock and moved into BanList in one step at the end, so IsBanned does not
    // meet a half-read list. The file replaces the bans held so far.
    std::vector<BannedPlayer> list;
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok, true);
        // The file may end here, between two entries; an end after a code, before its name, is an
        // input error.
        if (k == TOKEN_END) break;
        BannedPlayer b;
        if (std::strlen(tok) >= sizeof b.IdentityCode)
            r->InputError("Identity code longer than %zu characters", sizeof b.IdentityCode - 1);
        wire::CopyText(b.IdentityCode, sizeof b.IdentityCode, tok);
        k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k != TOKEN_STRING) r->InputError("Not a string");
        if (std::strlen(tok) >= sizeof b.Name) r->InputError("Name longer than %zu characters", sizeof b.Name - 1);
        wire::CopyText(b.Name, sizeof b.Name, tok);
        list.push_back(b);
    }
    std::lock_guard<std::mutex> lock(QueueLock);
    BanList = std::move(list);
}

std::string GServer::BanListText() const {
    std::string text;
    for (const BannedPlayer& b : BanList) {
        text += b.IdentityCode;
        text += " \"";
        text += b.Name;
        text += "\"\n";
    }
    return text;
}

bool GServer::SaveBanList() {
    // BanListFolder comes first, then the virtual disk's folder; with neither, the bare file name
    // is used.
    std::string folder = BanListFolder;
    if (folder.empty() && VDisk) folder = VDisk->GetFolder();
    const std::string path = folder.empty() ? std::string(kBanListFile) : folder + "/" + kBanListFile;
    std::vector<BannedPlayer> list;
    {
        std::lock_guard<std::mutex> lock(QueueLock);
        // Copied so that the lock is not held during the file writing.
        list = BanList;
    }
    CVFile f;
    bool ok = f.OpenOut(path.c_str(), nullptr, false, false);
    for (const BannedPlayer& b : list)
        if (ok) ok = f.WriteFormatted("%s \"%s\"\n", b.IdentityCode, b.Name);
    // Close runs after a failed open or write as well, and its own failure makes the result false.
    if (!f.Close()) ok = false;
    if (!ok) LogPrint("multiplayer host: the ban list %s could not be written; the bans hold for this session", path.c_str());
    return ok;
}

// ---- Ship value ------------------------------------------------------------------------

bool GServer::RemovePlayerShips(uint32_t playerId, bool full) {
    const int owner = FindPlayerIndex(playerId);
    if (owner < 0) return false;
    RemoveShipsOf(owner, full);
    return true;
}

void GServer::RemoveShipsOf(int owner, bool full) {
    if (MPBattle* battle = World().Battle()) {
        // Ships returns a vector by value, so removing a ship cannot disturb the loop. A ship met
        // in both lists is paid for once, because ReturnShipValue checks ValueReturned.
        for (bool active : {true, false})
            for (MPShip* s : battle->Ships(active))
                if (s->OwnerSlot() == owner && (!active || s->Present())) ShipRemoved(*s, full);
    }
}

void GServer::ReleasePlayerShips(int slot) {
    MPBattle* battle = World().Battle();
    if (!battle || slot < 0) return;
    for (bool active : {true, false})
        for (MPShip* s : battle->Ships(active))
            if (s->OwnerSlot() == slot) s->ClearOwner();
}

void GServer::ShipRemoved(MPShip& ship, bool full) {
    const int owner = ship.OwnerSlot();
    if (owner < 0) return;
    const int team = ship.TeamId();
    const unsigned unit = ship.Unit(), player = Block.Players[owner].PlayerId;
    if (!ship.Entered()) {
        ship.RaiseEvent("MPShipRemoved", team);
        // The value goes back before the ship is marked removed or jumps out, since the refund
        // depends on Entered.
        ReturnShipValue(ship, false, full);
        ship.MarkRemoved();
        LogPrint("multiplayer host: the waiting ship %u of player %u is removed", unit, player);
    } else {
        ship.RaiseEvent("MPShipJumpingOut", team);
        ReturnShipValue(ship, true, full);
        if (ship.StartJumpOut())
            LogPrint("multiplayer host: ship %u of player %u jumps out", unit, player);
        else
            LogPrint("multiplayer host: ship %u of player %u cannot jump out and leaves the battle at once", unit,
                     player);
    }
}

void GServer::ReturnShipValue(MPShip& ship, bool jumped, bool full) {
    const int owner = ship.OwnerSlot();
    if (owner < 0 || owner >= kMPPlayers || ship.ValueReturned()) return;
    MPPlayerSlot& p = Block.Players[owner];
    const int teamId = ship.TeamId();
    // A ship without a valid team or type pays nothing, yet is still marked as returned below.
    if (teamId >= 1 && teamId < kMPTeamRecords && ship.ShipTypeId() != 0) {
        MPTeamSettings& team = Block.Teams[teamId];
        const bool refundAll = full || !ship.Entered();
        double value = ship.ClassPrice();
        for (const MPShip::Device& d : ship.Devices()) {
            value += d.Price;
            // The erase must run for every device, refunded or not, so that no unit id stays
            // behind in the set. A device found there adds its price but is not put back into
            // stock.
            const bool stocked = unstockedDevices_.erase(d.Unit) == 0;
            if (refundAll && stocked && d.Intact && d.TypeId > 0 && d.TypeId < kMPDeviceTypes)
                team.DevTypeStock[d.TypeId] += 1;
        }
        // A class price of 1000 and devices of 200 and 301 make 1501: a full refund gives 1501, a
        // jump at 0.5 gives 750, the fraction being cut off.
        const double factor = refundAll ? 1.0 : jumped ? team.JumpedShipValueRet : team.DestroyedShipValueRet;
        AddShipValue(p.PlayerId, static_cast<int>(value * factor));
        if (jumped) {
            // A jump also costs score, even with a full refund: 300 hit points take 2 from the
            // Gain of both team and player.
            const float hull = ship.ClassHitPoints() / 150.0f;
            team.Gain -= hull;
            p.Gain -= hull;
        }
    }
    ship.SetValueReturned();
    ship.OwnerLinkChanged();
    SendStateDelta();
}
