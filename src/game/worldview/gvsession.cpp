// The world view's side of the multiplayer sessions.
#include "game/worldview/gvsession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/worldview/gvspace.h"
#include "net/mpgame.h"
#include "net/session/gserver.h"
#include "net/wire.h"
#include "script/ruleset.h"
#include "script/texts.h"
#include "script/values.h"
#include "script/vars.h"
#include "tactics/devices/tdevice.h"
#include "tactics/scene/thostrequests.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/trequestdrop.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

// The leaving event of a ship that leaves the battle with its player
// ("JumpedOut").
constexpr int kLeftBattle = 1;

// A battle ship as the host's ship-value bookkeeping sees it: the owner is
// the ship's player record, its team that record's team.
class GVShip : public MPShip {
public:
    explicit GVShip(TShip* ship) : s_(ship) {}
    // A record that a later player took is not the owner of the ships the
    // record's earlier player left behind.
    int OwnerSlot() const override {
        const int slot = s_->PlayerIndex;
        if (slot < 0 || slot >= kMPPlayers) return -1;
        return !gMulti || gMulti->Block.Players[slot].PlayerId == s_->OwnerPlayerId ? slot : -1;
    }
    int TeamId() const override {
        const int owner = OwnerSlot();
        return owner >= 0 && gMulti ? gMulti->Block.Players[owner].Team : 0;
    }
    int ShipTypeId() const override { return s_->uShip && s_->uShip->ShipType ? s_->uShip->ShipType->ID : 0; }
    bool Present() const override { return s_->Active != 0; }
    bool Entered() const override { return !s_->Preloaded; }
    bool ValueReturned() const override { return s_->ValueReturned != 0; }
    void SetValueReturned() override { s_->ValueReturned = 1; }
    int ClassPrice() const override { return Class() ? Class()->MPValue : 0; }
    float ClassHitPoints() const override { return Class() ? Class()->HPmax : 0; }
    std::vector<Device> Devices() const override {
        std::vector<Device> out;
        for (TDevice* d = s_->FirstDevice(); d; d = d->Next)
            if (const UDeviceType* t = d->DevType()) out.push_back({t->ID, t->MPValue, d->Damage <= 0, UnitNumber(d)});
        return out;
    }
    void RaiseEvent(const char* name, int team) override {
        if (!s_->Battle) return;
        VarTree args;
        args.SetVar("team", static_cast<float>(team));
        s_->Battle->RaiseRaceEvent(s_, &args, name, s_->GetRaceIndex());
    }
    // A waiting ship whose value went back leaves the battle for good, so
    // that it no longer counts against the limits nor waits in a fleet.
    void MarkRemoved() override {
        if (tScene && s_->Battle == tScene && s_->Preloaded) DiscardWaitingShip(tScene, s_);
    }
    bool StartJumpOut() override {
        if (s_->JumpOut()) return true;
        if (tScene && s_->Battle == tScene && !s_->Preloaded && !tScene->IsDeferred(s_)) {
            s_->DelEvent = kLeftBattle;
            tScene->DeferDelete(s_);
        }
        return false;
    }
    void OwnerLinkChanged() override {}
    void ClearOwner() override {
        s_->AttachPlayer(-1);
        s_->CeaseFire();
        if (NetHostSession()) TRecord(1077).U16(UnitNumber(s_)).U32(0).Record();
    }
    uint16_t Unit() const override { return UnitNumber(s_); }
    std::string Name() const override { return s_->GetName(); }
    bool FitsSlot(int deviceTypeId, int slot) const override { return ShipFitsSlot(s_, deviceTypeId, slot); }
    TShip* Ship() const { return s_; }

private:
    const UShipClass* Class() const { return s_->uShip ? s_->uShip->Class : nullptr; }
    TShip* s_;
};

TShip* ShipOf(MPShip& ship) { return static_cast<GVShip&>(ship).Ship(); }

// A taken player record of the current session, or null.
const MPPlayerSlot* PlayerRecord(int slot) {
    return gMulti && slot >= 0 && slot < kMPPlayers && gMulti->Block.Players[slot].PlayerId
               ? &gMulti->Block.Players[slot]
               : nullptr;
}

// The race of a player record of the current session, -1 for none.
int PlayerRace(int slot) {
    const MPPlayerSlot* p = PlayerRecord(slot);
    return p ? p->RaceId : -1;
}

// The battle scene's two ship lists.
class GVBattle : public MPBattle {
public:
    std::vector<MPShip*> Ships(bool active) override {
        auto& wraps = wraps_[active ? 0 : 1];
        wraps.clear();
        std::vector<MPShip*> out;
        if (!tScene) return out;
        for (TShip* s = active ? tScene->Ships.First : tScene->RemovedShips.First; s; s = s->Next) {
            wraps.push_back(std::make_unique<GVShip>(s));
            out.push_back(wraps.back().get());
        }
        return out;
    }
    // The scene asks the session for the own player's record whenever it
    // needs it (TNetLink::LocalPlayerSlot): nothing to keep here.
    void SetLocalPlayerIndex(int) override {}
    void SetPlayersRace(int raceId) override {
        if (tScene) tScene->SetPlayersRace(raceId);
    }

    // The host's requests, carried out on the battle scene.
    int ShipTypeValue(int shipTypeId) override { return NewShipValue(shipTypeId); }
    MPShip* AddWaitingShip(int ownerSlot, int shipTypeId) override {
        return Wrap(AddWaitingPlayerShip(tScene, ownerSlot, PlayerRace(ownerSlot), shipTypeId));
    }
    bool DiscardWaitingShip(MPShip& ship) override {
        TShip* s = ShipOf(ship);
        if (!s->Preloaded) return false;
        Forget(s);
        return ::DiscardWaitingShip(tScene, s);
    }
    MPShip* FindShip(uint16_t unit) override { return Wrap(FindAnyShipOfUnit(tScene, unit)); }
    MPShip* DeviceShip(uint16_t deviceUnit, int* typeId) override {
        TDevice* d = FindAnyDeviceOfUnit(tScene, deviceUnit);
        if (!d || !d->Ship) return nullptr;
        const UDeviceType* t = d->DevType();
        *typeId = t ? t->ID : 0;
        return Wrap(d->Ship);
    }
    bool FitDevice(MPShip& ship, int deviceTypeId, int slot) override {
        return FitWaitingShipDevice(ShipOf(ship), deviceTypeId, slot) != nullptr;
    }
    bool RemoveDevice(MPShip& ship, uint16_t deviceUnit) override {
        return RemoveWaitingShipDevice(ShipOf(ship), FindAnyDeviceOfUnit(tScene, deviceUnit));
    }
    // The clients' battles know the ships the host announces: those of the
    // battle entered, then each that jumps in.
    // A joining player learns the waiting ships too (made, then put among
    // the waiting ones), as the players present learned them when bought:
    // a waiting ship that jumps in later comes back into its battle.
    void AnnounceShips() override {
        if (!tScene) return;
        // Every ship first, then the orders: an order may name a ship that
        // comes later in the list.
        for (TShip* s = tScene->Ships.First; s; s = s->Next) s->SendCreate(false);
        for (TShip* s = tScene->RemovedShips.First; s; s = s->Next) AnnounceWaitingShip(s);
        for (TShip* s = tScene->Ships.First; s; s = s->Next) s->SendOrderState();
    }
    // The clients know the ship from its purchase: the jump brings their
    // copy in (another announcement would be refused as a known unit).
    bool JumpIn(MPShip& ship, const MPTeamSettings& team) override {
        return JumpInAt(tScene, ShipOf(ship), team.SpawnPosition);
    }
    bool DeleteNavPoint(uint16_t unit, int senderSlot) override {
        return DeletePlayerNavPoint(tScene, unit, PlayerRace(senderSlot));
    }
    bool StoreGroup(int senderSlot, int group, const std::vector<MPShip*>& ships) override {
        std::vector<TShip*> members;
        for (MPShip* s : ships) members.push_back(ShipOf(*s));
        return StorePlayerGroup(tScene, senderSlot, group, members);
    }
    bool ApplyUnitRequest(const uint8_t* message, size_t length, int senderSlot) override {
        // The host writes the reason with the player (a few lines a second).
        RequestRefusalScope scope;
        const bool applied =
            ApplyPlayerUnitRequest(tScene, message, length, senderSlot, PlayerRace(senderSlot));
        refusal_ = scope.Reason() ? scope.Reason() : "not carried out";
        return applied;
    }
    const char* LastRefusal() const override { return refusal_; }

private:
    // One wrapper per ship asked for, kept until the ship is discarded (a
    // wrapper only holds the pointer: one whose ship went is never handed
    // out again but for a new ship at the same place, which it then wraps).
    MPShip* Wrap(TShip* ship) {
        if (!ship) return nullptr;
        for (auto& w : singles_)
            if (w->Ship() == ship) return w.get();
        singles_.push_back(std::make_unique<GVShip>(ship));
        return singles_.back().get();
    }
    void Forget(TShip* ship) {
        for (auto& list : {&wraps_[0], &wraps_[1], &singles_})
            list->erase(std::remove_if(list->begin(), list->end(), [ship](const auto& w) { return w->Ship() == ship; }),
                        list->end());
    }
    std::vector<std::unique_ptr<GVShip>> wraps_[2];
    std::vector<std::unique_ptr<GVShip>> singles_;
    const char* refusal_ = "not carried out";
};

GVBattle g_battle;

// The mission slot of the game's battle (0 none).
int g_gameMission = 0;

// Deletes a game's mission once no battle runs it; true when it went.
bool DropGameMission(int id) {
    UMission* m = id > 0 && id < kMissionCount ? Missions[id] : nullptr;
    if (!m || !m->Multiplayer || ActMission == m) return false;
    delete m;
    Missions[id] = nullptr;
    VObjects::Collect();
    Vars::RecomputeMaxIDs();
    return true;
}

// The battle's records and requests travel through the current session:
// the host's records into its bundles, a client's requests to its
// host; a ship that leaves gives its value back to its owner.
class GVNetLink : public TNetLink {
public:
    bool HostSession() const override { return gServer != nullptr; }
    bool InSession() const override { return gMulti != nullptr; }
    bool IsClient() const override { return gMulti && !gServer; }
    void Append(const uint8_t* data, size_t size) override {
        if (gServer) gServer->AppendRecord(data, size);
    }
    void Send(const uint8_t* data, size_t size) override {
        if (gMulti && !gServer) gMulti->Send(data, size);
    }
    int LocalPlayerSlot() const override { return gMulti ? gMulti->FindPlayerIndex(gMulti->Local.PlayerId) : -1; }
    int PlayerSlotOfId(uint32_t playerId) const override { return gMulti ? gMulti->FindPlayerIndex(playerId) : -1; }
    uint32_t PlayerIdOfSlot(int slot) const override { return PlayerRecord(slot) ? PlayerRecord(slot)->PlayerId : 0; }
    int PlayerRaceOfSlot(int slot) const override {
        const MPPlayerSlot* p = PlayerRecord(slot);
        return p && p->Team != 0 ? p->RaceId : -1;
    }
    int PlayerTeamOfSlot(int slot) const override { return PlayerRecord(slot) ? PlayerRecord(slot)->Team : 0; }
    bool PlayerPresentOfSlot(int slot) const override {
        const MPPlayerSlot* p = PlayerRecord(slot);
        return p && (p->State == 1 || p->State == 2);
    }
    void ReturnShipValue(TShip* ship, bool jumpedOut) override {
        if (!gServer || !ship) return;
        GVShip s(ship);
        gServer->ReturnShipValue(s, jumpedOut, false);
    }
    void CreditPlayer(int slot, float gain, int kills) override {
        if (!gServer || slot < 0 || slot >= kMPPlayers) return;
        MPPlayerSlot& p = gServer->Block.Players[slot];
        if (p.PlayerId == 0) return;
        p.Gain += gain;
        p.Kills += kills;
        if (p.Team >= 1 && p.Team < kMPTeamRecords) {
            gServer->Block.Teams[p.Team].Gain += gain;
            gServer->Block.Teams[p.Team].Kills += kills;
        }
        // A kill reaches the players at once; gains ride on the clock's
        // next delta.
        if (kills) gServer->SendStateDelta();
    }
};

}  // namespace

bool GVSessionWorld::Dedicated() const { return TheGame && TheGame->HiddenWindow; }

MPBattle* GVSessionWorld::Battle() { return tScene ? &g_battle : nullptr; }

bool EnterGameMission(const MPGameEntry& entry, bool mirrored) {
    auto* view = dynamic_cast<GVSpace*>(gvSpace);
    if (!view || !VDisk || !Universe) return false;
    int id = 1;
    while (id < kMissionCount && Missions[id]) ++id;
    if (id == kMissionCount) {
        LogPrint("multiplayer battle: no free mission slot");
        return false;
    }
    CVReader* r = VDisk->Open(entry.SourcePath.c_str());
    if (!r) {
        LogPrint("multiplayer battle: \"%s\" cannot be opened", entry.SourcePath.c_str());
        return false;
    }
    r->Seek(entry.MissionPosition);
    auto* m = new UMission(id);
    Missions[id] = m;
    m->Multiplayer = true;
    m->Identifier = std::string("[MULTIPLAYER] ") + entry.Settings.GameName;
    m->Title = m->Identifier;
    const bool read = m->ReadHeader(r);
    r->Close();
    delete r;
    if (!read || !m->DefLocation) {
        LogPrint("multiplayer battle: the mission of \"%s\" has no location", entry.Settings.GameName);
        Missions[id] = nullptr;
        delete m;
        return false;
    }
    LogPrint("multiplayer battle: mission %d of \"%s\"%s", id, entry.Settings.GameName,
             mirrored ? ", the host's ships" : "");
    const int previous = g_gameMission;
    const bool entered = view->EnterMultiplayerBattle(id, mirrored);
    // A game left without its end (a client that left the session) keeps
    // its mission until the next game's battle replaced its battle.
    if (entered && previous && previous != id) DropGameMission(previous);
    if (entered) g_gameMission = id;
    return entered;
}

void EndGameMission() {
    auto* view = dynamic_cast<GVSpace*>(gvSpace);
    const int id = g_gameMission;
    if (!view || !id) return;
    view->RunNextFrame([view, id] {
        // A game started meanwhile has a battle and a mission of its own.
        if (view->tScene && view->missionNumber == id) view->EndBattle();
        if (DropGameMission(id)) LogPrint("multiplayer battle: the game's mission %d ended", id);
        if (g_gameMission == id) g_gameMission = 0;
    });
}

void FillLocationFields(MPGameSettings& block, UEntity* location) {
    std::memset(block.LocationParentName, 0, sizeof block.LocationParentName);
    std::memset(block.LocationValues, 0, sizeof block.LocationValues);
    std::memset(block.LocationText, 0, sizeof block.LocationText);
    block.ViewValue = 0;
    std::memset(block.ViewData, 0, sizeof block.ViewData);
    if (!location) return;
    if (UEntity* parent = location->parent)
        wire::CopyText(block.LocationParentName, sizeof block.LocationParentName, parent->GetName());
    auto* place = location->IsKindOf(kULocation) ? static_cast<ULocation*>(location) : nullptr;
    if (!place) return;
    const Vector3& p = place->WorldPosition;
    int i = 0;
    for (const float v : {p.x, p.y, p.z})
        block.LocationValues[i++] =
            std::isfinite(v) ? static_cast<int32_t>(std::lround(std::clamp(double(v), -2147483647.0, 2147483647.0))) : 0;
    if (const char* text = place->DisplayText()) wire::CopyText(block.LocationText, sizeof block.LocationText, text);
    block.ViewValue = place->LocationKind();
    for (int c = 0; c < 4; ++c) {
        uint32_t bits;
        std::memcpy(&bits, &place->FogColor[c], 4);
        for (int b = 0; b < 4; ++b) block.ViewData[4 * c + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
}

void ApplyGameSettings(const MPGameSettings& block) {
    auto* view = dynamic_cast<GVSpace*>(gvSpace);
    if (!view) return;
    TScene* scene = view->Battle();
    if (scene) scene->SceneRadius = block.SceneRadius;
    view->PlayMusic(block.Music);
    // What the battle and the music player now hold.
    LogPrint("multiplayer battle: scene radius %.0f, music %d", scene ? double(scene->SceneRadius) : -1.0,
             int(view->RequestedMusic()));
}

bool GVSessionWorld::EnterBattle(const MPGameEntry& entry, MPGameSettings& block) {
    if (!EnterGameMission(entry, false)) return false;
    auto* view = dynamic_cast<GVSpace*>(gvSpace);
    UMission* m = view && view->missionNumber > 0 && view->missionNumber < kMissionCount ? Missions[view->missionNumber]
                                                                                         : nullptr;
    // The ships the teams may buy, loaded before anyone buys one.
    std::vector<int> types;
    for (const MPTeamSettings& t : block.Teams)
        if (t.TeamId != 0)
            for (int i = 0; i < std::clamp(t.ShipTypeCount, 0, kMPShipTypes); ++i) types.push_back(t.ShipTypes[i]);
    if (TScene* scene = view ? view->Battle() : nullptr; scene && !PreloadShipTypes(scene, types)) {
        EndGameMission();
        return false;
    }
    FillLocationFields(block, m ? m->DefLocation : nullptr);
    ApplyGameSettings(block);
    return true;
}

void GVSessionWorld::GameOver() {
    if (!Universe) return;
    VarTree args;
    cRuleSet::FireEvent(Universe->Story.Rules, &args, "MPGameOver");
}

void GVSessionWorld::LeaveBattle() {
    if (auto* view = dynamic_cast<GVSpace*>(gvSpace)) view->ShowBattleOrLobby(false);
    EndGameMission();
}

void GVSessionWorld::NameRace(int raceId, const char* name) {
    if (!Universe || raceId < 0 || raceId >= kRaceCount) return;
    // A game's race exists once it is named, also where the universe's
    // data leaves it undefined: its ships' race is then this one.
    URace& race = Universe->Races[raceId];
    race.SetName(name);
    if (race.ID == 0) race.ID = raceId;
    // Its ships detect, answer fire and see the other sides as hostile
    // only under a race AI: a game's race without one in the data gets
    // the default decision maker.
    if (!race.AI) race.AI = new RaceAIRecord{&race};
}

void GVSessionWorld::ChatLineAdded(uint32_t playerId, const char* sender, const char* text) {
    if (ChatSink sink = SessionChatSink()) sink(playerId, sender, text);
    else GNoSessionWorld::ChatLineAdded(playerId, sender, text);
}

void GVSessionWorld::RefreshDialog() {
    if (auto refresh = ShellNeighbours().RefreshDedicatedGames) refresh();
}

void GVSessionWorld::SessionLeft(int reason) {
    // 10 kicked, 11 banned, 100 the host terminated the session; the
    // client's refusal of a game it does not have tells its own box.
    LogPrint("multiplayer: left the session (reason %d)", reason);
    const char* key = reason == 10    ? "mps_kicked"
                      : reason == 11  ? "mps_banned"
                      : reason == 100 ? "mps_terminated"
                                      : nullptr;
    const char* text = key ? GetText(key) : nullptr;
    if (TheGame && text && !TheGame->HiddenWindow) TheGame->PostMessageBox(text);
    // The session is gone: the player starts again at the server browser,
    // as after quitting the lobby, rather than in a lobby of nobody.
    if (auto* view = dynamic_cast<GVSpace*>(gvSpace)) view->StartClient();
}

void GVSessionWorld::GameAborted() {
    if (auto* view = dynamic_cast<GVSpace*>(gvSpace)) view->ShowBattleOrLobby(false);
}

namespace {
struct PlayerLine {
    uint32_t Player;
    std::string Text;
};
std::vector<PlayerLine>& PendingPlayerLines() {
    static std::vector<PlayerLine> lines;
    return lines;
}
constexpr size_t kMaxPendingPlayerLines = 16;
}  // namespace

void GVSessionWorld::ConsoleCommand(uint32_t playerId, const char* text) {
    std::vector<PlayerLine>& lines = PendingPlayerLines();
    if (lines.size() >= kMaxPendingPlayerLines) {
        LogPrint("multiplayer host: console line of player %u refused: too many lines this frame", playerId);
        return;
    }
    lines.push_back({playerId, text ? text : ""});
}

void RunPlayerConsoleLines() {
    std::vector<PlayerLine> lines;
    lines.swap(PendingPlayerLines());
    for (const PlayerLine& line : lines) {
        // A line before may have ended the session or its sharing.
        if (!gServer || !gServer->ConsoleSharing) {
            LogPrint("multiplayer host: console line of player %u dropped: the console is no longer shared",
                     line.Player);
            continue;
        }
        if (auto run = ShellNeighbours().ConsoleExecuteFor) run(line.Player, line.Text.c_str());
        else LogPrint("multiplayer host: console line of player %u dropped: no console", line.Player);
    }
}

void GVSessionWorld::ConsoleLine(const char* text) {
    if (auto print = ShellNeighbours().ConsolePrint) {
        const std::string line = std::string("host: ") + (text ? text : "");
        print(0, line.c_str());
    } else {
        LogPrint("host: %s", text ? text : "");
    }
}

int GVSessionWorld::DevicePrice(int deviceTypeId) {
    if (!Universe || deviceTypeId <= 0 || deviceTypeId >= kDeviceTypeCount) return 0;
    return Universe->DeviceTypes[deviceTypeId].MPValue;
}

void GVSessionWorld::EndBattleView() {
    if (auto* view = dynamic_cast<GVSpace*>(gvSpace)) view->ShowBattleOrLobby(false);
    EndGameMission();
}

namespace {

int statePeriod = 0;
int stateClockShown = -1;

// The tallies as this machine's copy of the block has them.
void LogTallies(const MPGameSettings& b) {
    for (int t = 1; t < kMPTeamRecords; ++t)
        if (b.Teams[t].TeamId)
            LogPrint("multiplayer state: team %d kills %d gain %.2f", t, b.Teams[t].Kills, b.Teams[t].Gain);
    for (int i = 0; i < kMPPlayers; ++i)
        if (b.Players[i].PlayerId)
            LogPrint("multiplayer state: player %d team %d kills %d gain %.2f", i + 1, b.Players[i].Team,
                     b.Players[i].Kills, b.Players[i].Gain);
}

// The whole seconds the running game's clock shows; -1 outside a game.
int GameClockSeconds() {
    if (!gMulti || gMulti->Block.GameState != 1) return -1;
    const MPGameSettings& b = gMulti->Block;
    return static_cast<int>(std::ceil(b.PrepareTime > 0 ? b.PrepareTime : std::max(0.0f, b.Duration)));
}

}  // namespace

void LogMultiplayerState() {
    const int clock = GameClockSeconds();
    if (clock < 0 || !tScene) return;
    // Navigation points (class 0: the players' points and the markers a
    // race keeps where it last saw an enemy) are no ships: counted apart.
    std::vector<TShip*> ships;
    size_t points = 0;
    for (TShip* s = tScene->Ships.First; s; s = s->Next)
        if (s->uShip && s->uShip->Class) {
            if (s->uShip->Class->ID == 0)
                ++points;
            else
                ships.push_back(s);
        }
    LogPrint("multiplayer state at clock %d: %zu ships, %zu navigation points", clock, ships.size(), points);
    for (TShip* s : ships) {
        const float H = s->HPmax();
        const float hull = H > 0 ? std::clamp((H - s->HullPoints()) / H, 0.0f, 1.0f) : 1.0f;
        std::string devices;
        for (TDevice* d = s->FirstDevice(); d; d = d->Next) {
            const UDeviceType* t = d->DevType();
            char one[64];
            std::snprintf(one, sizeof one, " %u=%d:%d/%d/%d", unsigned(UnitNumber(d)), t ? t->ID : 0,
                          d->IsActive() ? 1 : 0, d->Enabled ? 1 : 0, d->Condition);
            devices += one;
        }
        // The ship it flies to close on, if any (0: none), as this
        // machine's copy of its motions has it.
        unsigned closing = 0;
        for (int i = 0; i < s->NumClosing && i < kMaxClosing && !closing; ++i)
            if (s->Closing[i].Mode == 2 && s->Closing[i].Ship) closing = UnitNumber(s->Closing[i].Ship);
        const ScriptVector at = s->GetPosition();
        LogPrint("multiplayer state: ship %u class %d owner %u hull %.3f devices%s at %.1f %.1f %.1f closing on %u",
                 UnitNumber(s), s->uShip->Class->ID, OwnerNumber(s->PlayerIndex), hull, devices.c_str(), at.x, at.y,
                 at.z, closing);
    }
    LogTallies(gMulti->Block);
}

void SetMultiplayerStatePeriod(int seconds) {
    statePeriod = std::max(0, seconds);
    stateClockShown = -1;
}

void TickMultiplayerState() {
    if (statePeriod <= 0) return;
    // The rules may end the game at the kill that decides it, before the
    // clock shows another second: the final tallies are logged once then.
    if (stateClockShown >= 0 && gMulti && gMulti->Block.GameState == 2) {
        stateClockShown = -1;
        LogPrint("multiplayer state at the end of the game");
        LogTallies(gMulti->Block);
        return;
    }
    const int clock = GameClockSeconds();
    if (clock < 0 || clock == stateClockShown) return;
    stateClockShown = clock;
    if (clock % statePeriod == 0) LogMultiplayerState();
}

void RegisterSessionWorld() {
    if (const char* period = std::getenv("QUARN_MPSTATE_PERIOD"); period && *period)
        SetMultiplayerStatePeriod(std::atoi(period));
    static GVSessionWorld world;
    static GVNetLink link;
    SetSessionWorld(&world);
    SetTNetLink(&link);
    // While hosting blocks on NAT traversal the player sees the wait screen.
    SessionWaitFrame() = [] {
        if (TheGame) TheGame->ShowWaitScreen(false);
    };
    // The shell's view of the current multiplayer session: whether one
    // exists (push to talk, Esc and the device-loss hooks ask), its sending
    // (a client's message goes to its host, the host's into its own queue)
    // and the own player id.
    SetSessionActiveHook([] { return gMulti != nullptr; });
    GShellNeighbours& n = ShellNeighbours();
    n.MultiplayerSend = [](const void* data, int length) {
        if (gMulti && data && length > 0) gMulti->Send(static_cast<const uint8_t*>(data), size_t(length));
    };
    n.OwnPlayerId = [] { return gMulti ? gMulti->Local.PlayerId : 0u; };
    n.OwnPlayerFace = [] {
        const MPPlayerSlot* own = gMulti ? gMulti->FindPlayer(gMulti->Local.PlayerId) : nullptr;
        return own ? static_cast<int>(own->Face) : -1;
    };
}
