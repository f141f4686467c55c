// The world view's side of a multiplayer host: each frame drains the
// host's queue and flushes its bundles, race names reach the universe, and
// the battle's records reach the host's reliable bundle through the link
// the world view registers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "basic/render/dspace.h"
#include "game/neighbours.h"
#include "net/messages.h"
#include "net/mpgame.h"
#include "script/texts.h"
#include "net/session/gclient.h"
#include "net/session/gserver.h"
#include "tactics/devices/tdevice.h"
#include "tactics/orders/tcommand.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/thostrequests.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"
#include "game/worldview/gvscenes.h"
#include "game/worldview/gvsession.h"
#include "support/logcapture.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

class Session : public WorldViewTest {
protected:
    void TearDown() override {
        SetMultiplayerStatePeriod(0);  // the state log is process-wide
        delete gMulti;
        SetTNetLink(nullptr);
        SetSessionWorld(nullptr);
        WorldViewTest::TearDown();
    }
};

TEST_F(Session, TheFrameDrainsTheHostAndTheLinkAndWorldReachIt) {
    RegisterSessionWorld();
    EXPECT_FALSE(NetInSession()) << "no session yet";
    auto* host = new GServer();
    host->InitWithoutTransport();
    ASSERT_EQ(gMulti, host);
    EXPECT_TRUE(NetHostSession());
    EXPECT_FALSE(NetIsClient());

    // Race names go into the universe's races.
    EXPECT_EQ(host->AddRosterName("Drift"), 50);
    EXPECT_EQ(universe->Races[50].Name, "Drift");
    EXPECT_EQ(universe->Races[50].ID, 50) << "the game's race is defined by its name";

    // A battle record goes into the reliable bundle; the frame flushes it.
    const uint8_t record[] = {0x51, 0x04, 7, 0};  // 1105 for unit 7
    NetRecord(record, sizeof record);
    EXPECT_FALSE(host->ReliableBundle.IsEmpty());
    // While the records go to one player, they go into that player's bundle.
    const size_t shared = host->ReliableBundle.Length();
    host->PlayerBundleTarget = 77;
    NetRecord(record, sizeof record);
    EXPECT_FALSE(host->PlayerBundle.IsEmpty());
    EXPECT_EQ(host->ReliableBundle.Length(), shared) << "not to everybody";
    host->PlayerBundleTarget = 0;
    host->PlayerBundle.Reset();

    // The host's own queue is drained by the frame.
    host->Block.Players[0].PlayerId = 5;
    host->Block.Players[0].State = 1;
    host->Block.Teams[1].TeamId = 1;
    host->Local.PlayerId = 5;
    const GameMessage team = msgbuild::TeamRequest(5, 1);
    host->Send(team.data(), team.size());
    view->Tick(0.01f);
    EXPECT_EQ(host->QueueCount(), 0u);
    EXPECT_EQ(host->Block.Players[0].Team, 1);
    EXPECT_TRUE(host->ReliableBundle.IsEmpty()) << "flushed by the frame";
}

// What a device costs a player's budget is its type's ship value; ids
// outside the type table cost nothing.
TEST_F(Session, DevicePricesAreTheDeviceTypesShipValues) {
    GVSessionWorld world;
    universe->DeviceTypes[3].MPValue = 140;
    EXPECT_EQ(world.DevicePrice(3), 140);
    for (const int id : {0, -1, kDeviceTypeCount}) EXPECT_EQ(world.DevicePrice(id), 0) << id;
}

TEST_F(Session, AKickABanAndAnEndedSessionAreShownInABox) {
    RegisterSessionWorld();
    static std::vector<std::string> shown;
    shown.clear();
    GShellNeighbours& n = ShellNeighbours();
    n.HasGameScreen = [] { return true; };
    n.OpenMessageBox = [](const char* text, int) {
        shown.push_back(text);
        TheGame->ModalDone = true;
    };
    // Each departure starts the client again at the server browser
    // (screen 12): no lobby is left standing for a session that is gone.
    for (const int reason : {100, 11, 10, GClient::kLeftNoGame}) {  // 100: the host ended it
        SCOPED_TRACE(reason);
        view->ShowBattleOrLobby(false);
        ASSERT_NE(view->ScreenState(), 12);
        SessionWorld().SessionLeft(reason);
        EXPECT_EQ(view->ScreenState(), 12);
        EXPECT_NE(gClient, nullptr);
    }
    for (int64_t id = 1; id <= 4; ++id) game->OnInput(WM_USER, 0, id);
    EXPECT_EQ(shown, (std::vector<std::string>{GetText("mps_terminated"), GetText("mps_banned"), GetText("mps_kicked")}));
    n.HasGameScreen = nullptr;
    n.OpenMessageBox = nullptr;
}

// A game's battle: the block's location fields come from the game's
// location; the game's end leaves the battle and, once the frame is over,
// ends it and frees the mission's slot, which the next game takes again.
TEST_F(Session, AGamesLocationFillsTheBlockAndItsEndFreesTheMission) {
    RegisterSessionWorld();
    auto* host = new GServer();
    host->InitWithoutTransport();
    ASSERT_TRUE(host->LoadGameList("universe\\multiplayer\\", ".mpgame"));
    const MPGameEntry* duel = nullptr;
    for (const auto& e : host->GameList)
        if (e->SourcePath.find("duel.mpgame") != std::string::npos) duel = e.get();
    ASSERT_NE(duel, nullptr);
    auto* mars = dynamic_cast<ULocation*>(Find("Mars"));
    ASSERT_NE(mars, nullptr);
    mars->WorldPosition = Vector3(1234.4f, -5.6f, 3e38f);
    mars->FogColor[2] = 0.25f;

    ASSERT_TRUE(host->StartGame(*duel));
    const int id = view->missionNumber;
    ASSERT_TRUE(id > 0 && id < kMissionCount && Missions[id]);
    EXPECT_TRUE(Missions[id]->Multiplayer);
    const MPGameSettings& b = host->Block;
    EXPECT_STREQ(b.LocationParentName, mars->parent->GetName());
    EXPECT_EQ(b.LocationValues[0], 1234);
    EXPECT_EQ(b.LocationValues[1], -6);
    EXPECT_EQ(b.LocationValues[2], 2147483647) << "held at the field's limit";
    EXPECT_STREQ(b.LocationText, mars->DisplayText());
    EXPECT_EQ(b.ViewValue, mars->LocationKind());
    float fog[4];
    std::memcpy(fog, b.ViewData, sizeof fog);
    EXPECT_EQ(fog[2], 0.25f);
    EXPECT_NE(LogText().find("multiplayer battle: scene radius"), std::string::npos);

    host->EndGame();
    EXPECT_EQ(view->ScreenState(), 13) << "the lobby";
    EXPECT_NE(Missions[id], nullptr) << "not while the frame that ended the game runs";
    view->Tick(0.01f);
    EXPECT_EQ(Missions[id], nullptr);
    EXPECT_EQ(view->tScene, nullptr);
    EXPECT_EQ(LogText().find("leaving the multiplayer battle"), std::string::npos);
    EXPECT_NE(LogText().find("multiplayer battle: the game's mission " + std::to_string(id) + " ended"),
              std::string::npos);

    host->AbortGame();
    ASSERT_TRUE(host->StartGame(*duel));
    EXPECT_EQ(view->missionNumber, id) << "the freed slot serves the next game";
}

// A player leaves a running game. However it went (it closed the game, its
// connection timed out or dropped, it was kicked or banned), the transport
// reports the player destroyed (110). Its waiting ship is removed; its
// ship in the battle flies out alone through a gate made ahead of it,
// holding its fire, and belongs to nobody; the value of both is back in
// its team's pool, and a few seconds later the ship has left the battle.
// The demo's multiplayer ships carry no long-range drive: the way out must
// not need one. A ship that cannot move leaves the battle at once.
TEST_F(Session, ALeavingPlayersShipsLeaveTheBattle) {
    RegisterSessionWorld();
    SceneMakers().Battle = MakeRealBattleScene;
    // The built game folder: the game loads its ships' meshes first.
    disk->SetFolder(QUARN_GAME_DIR);
    CVDisk::ForgetListings();
    std::snprintf(DS->MeshPath, sizeof DS->MeshPath, "meshes\\");
    std::snprintf(DS->TexturePath, sizeof DS->TexturePath, "textures\\;textures\\meshes\\");
    auto* host = new GServer();
    host->InitWithoutTransport();
    ASSERT_TRUE(host->LoadGameList("universe\\multiplayer\\", ".mpgame"));
    MPGameEntry* duel = nullptr;
    for (const auto& e : host->GameList)
        if (e->SourcePath.find("duel.mpgame") != std::string::npos) duel = e.get();
    ASSERT_NE(duel, nullptr);
    duel->Settings.PrepareTime = 0;
    ASSERT_TRUE(host->StartGame(*duel)) << LogText();
    TScene* battle = tScene;
    ASSERT_NE(battle, nullptr);
    const int pool = host->Block.Teams[2].AvailShipValue;
    const quarn::test::LogCapture log;

    auto request = [&](uint32_t sender, const GameMessage& m) {
        host->PushCopy(m.data(), m.size(), sender);
        view->Tick(0.04f);
    };
    // A player joins team B, buys a frigate, jumps in and buys another.
    auto join = [&](int slot, uint32_t id) {
        host->ConnectSlots[slot].InUse = true;
        request(0, msgbuild::PlayerCreated(uint32_t(slot), id));
        request(id, msgbuild::TeamRequest(id, 2));
        request(id, msgbuild::AddShipRequest(id, 0, id));
        request(id, msgbuild::JumpInRequest(id));
    };
    join(1, 4242);
    request(4242, msgbuild::AddShipRequest(4242, 0, 4242));
    TShip* in = battle->Ships.First;
    while (in && in->PlayerIndex != 1) in = in->Next;
    ASSERT_NE(in, nullptr) << log.Text();
    ASSERT_EQ(in->LongRangeDrive, nullptr) << "the demo's frigate";
    TShip* waiting = battle->RemovedShips.First;
    while (waiting && waiting->PlayerIndex != 1) waiting = waiting->Next;
    ASSERT_NE(waiting, nullptr) << log.Text();
    const uint16_t inUnit = UnitNumber(in), waitingUnit = UnitNumber(waiting);
    EXPECT_LT(host->Block.Teams[2].AvailShipValue, pool);
    auto firing = [&] {
        for (TDevice* d = in->FirstDevice(); d; d = d->Next)
            if (d->AsTWeapon() && d->IsActive()) return true;
        return false;
    };
    for (TDevice* d = in->FirstDevice(); d; d = d->Next)
        if (TWeapon* w = d->AsTWeapon()) w->SetActive(true, false);
    ASSERT_TRUE(firing()) << "its weapons are on as it leaves";

    request(0, msgbuild::PlayerDestroyed(4242));
    EXPECT_EQ(FindAnyShipOfUnit(battle, waitingUnit), nullptr) << "the waiting ship went";
    ASSERT_EQ(FindAnyShipOfUnit(battle, inUnit), in);
    TFormation* out = FormationOf(battle, in);
    ASSERT_NE(out, nullptr) << log.Text();
    EXPECT_EQ(out->Maneuver, kGateDepartureManeuver);
    EXPECT_NE(out->Gate, nullptr);
    EXPECT_EQ(out->Ships.size(), 1u);
    EXPECT_EQ(in->PlayerIndex, -1) << "the ship belongs to nobody";
    EXPECT_EQ(host->Block.Teams[2].AvailShipValue, pool) << "the value of both is back";
    EXPECT_NE(log.Text().find("ship " + std::to_string(inUnit) + " of player 4242 jumps out"), std::string::npos)
        << log.Text();
    bool held = true;
    for (int frame = 0; frame < 1500 && FindAnyShipOfUnit(battle, inUnit); ++frame) {
        held = held && !firing();
        view->Tick(0.04f);
    }
    EXPECT_EQ(FindAnyShipOfUnit(battle, inUnit), nullptr) << "flown out within a minute";
    EXPECT_TRUE(held) << "no weapon of the leaving ship fired";

    // The next player's frigate has lost its engines when it leaves.
    join(1, 4343);
    TShip* stuck = battle->Ships.First;
    while (stuck && stuck->PlayerIndex != 1) stuck = stuck->Next;
    ASSERT_NE(stuck, nullptr) << log.Text();
    for (TDevice* d = stuck->FirstDevice(); d; d = d->Next)
        if (d->Category == 3 && d->UDev && d->DevType()) {
            d->UDev->HPrecent = d->DevType()->HPmax;  // wrecked
            d->UpdateCondition();
        }
    ASSERT_FALSE(stuck->IsMobile());
    const uint16_t stuckUnit = UnitNumber(stuck);
    request(0, msgbuild::PlayerDestroyed(4343));
    view->Tick(0.04f);
    EXPECT_EQ(FindAnyShipOfUnit(battle, stuckUnit), nullptr) << log.Text();
    const std::string stuckLine = "ship " + std::to_string(stuckUnit) + " of player 4343 cannot jump out";
    EXPECT_NE(log.Text().find(stuckLine), std::string::npos) << log.Text();
    EXPECT_EQ(host->Block.Teams[2].AvailShipValue, pool);
}

// A client plays two games in a row. What the mirror of its battle knows
// of the host's units belongs to that battle: a record naming a unit of the
// game that ended is refused with the one line a unit never made gets in
// any battle, not taken for a unit that went a moment ago, nor left unsaid
// because the first battle had said it.
TEST_F(Session, AClientsNextBattleKnowsNoUnitOfTheGameBefore) {
    RegisterSessionWorld();
    RegisterClientBattle();
    SceneMakers().Battle = MakeRealBattleScene;  // the mirror works on a real battle
    MPGameEntry duel;
    {
        GServer lister;
        ASSERT_TRUE(lister.LoadGameList("universe\\multiplayer\\", ".mpgame"));
        for (const auto& e : lister.GameList)
            if (e->SourcePath.find("duel.mpgame") != std::string::npos) {
                duel.Settings = e->Settings;
                duel.SourcePath = e->SourcePath;
                duel.MissionPosition = e->MissionPosition;
            }
    }
    ASSERT_FALSE(duel.SourcePath.empty());
    auto* client = new GClient();
    gMulti = client;
    ASSERT_TRUE(NetIsClient());
    const ClientBattleHooks& battle = SessionClientBattle();
    auto record = [&](std::vector<uint8_t> bytes) { battle.Record(bytes.data(), bytes.size()); };
    // The shield record of a unit: {1140, unit, shield}.
    auto shield = [](uint16_t unit) {
        return std::vector<uint8_t>{0x74, 0x04, uint8_t(unit), uint8_t(unit >> 8), 0, 0, 0, 0};
    };
    const std::string unknown = "battle record 1140 from the host dropped: unknown ship unit";
    const quarn::test::LogCapture log;

    // The first game: a point of unit 77 comes and goes; a record for unit
    // 78, which the host never made, is refused.
    ASSERT_TRUE(battle.Enter(duel)) << LogText();
    ASSERT_NE(tScene, nullptr);
    const float colour[4] = {1, 1, 1, 1};
    const TRecord point = NavPointRecord(77, "Rally", Vector3(0, 0, 0), colour, 0, 0, false);
    record(point.Bytes());
    ASSERT_NE(FindAnyShipOfUnit(tScene, 77), nullptr) << log.Text();
    record({0x4C, 0x04, 77, 0, 0});  // 1100: removed
    ASSERT_EQ(FindAnyShipOfUnit(tScene, 77), nullptr) << log.Text();
    record(shield(78));
    EXPECT_EQ(log.Count(unknown), 1u) << log.Text();

    // The game ends (its battle goes once the frame is over); the next one
    // starts. A record naming the first game's unit 77 gets that line.
    EndGameMission();
    view->Tick(0.01f);
    ASSERT_EQ(tScene, nullptr);
    ASSERT_TRUE(battle.Enter(duel)) << LogText();
    ASSERT_NE(tScene, nullptr);
    record(shield(77));
    EXPECT_EQ(log.Count(unknown), 2u) << log.Text();
    EXPECT_EQ(log.Count("the ship unit is gone"), 0u) << log.Text();
}

// The records the battle appends, kept, on their way to the link beneath.
class KeptRecords : public TNetLink {
public:
    explicit KeptRecords(TNetLink* inner) : inner_(inner) {}
    bool HostSession() const override { return inner_->HostSession(); }
    bool InSession() const override { return inner_->InSession(); }
    bool IsClient() const override { return inner_->IsClient(); }
    void Append(const uint8_t* data, size_t size) override {
        kept.emplace_back(data, data + size);
        inner_->Append(data, size);
    }
    void Send(const uint8_t* data, size_t size) override { inner_->Send(data, size); }
    int LocalPlayerSlot() const override { return inner_->LocalPlayerSlot(); }
    int PlayerSlotOfId(uint32_t id) const override { return inner_->PlayerSlotOfId(id); }
    uint32_t PlayerIdOfSlot(int slot) const override { return inner_->PlayerIdOfSlot(slot); }
    int PlayerRaceOfSlot(int slot) const override { return inner_->PlayerRaceOfSlot(slot); }
    int PlayerTeamOfSlot(int slot) const override { return inner_->PlayerTeamOfSlot(slot); }
    bool PlayerPresentOfSlot(int slot) const override { return inner_->PlayerPresentOfSlot(slot); }
    TNetLink* Inner() const { return inner_; }
    std::vector<std::vector<uint8_t>> kept;

private:
    TNetLink* inner_;
};

// A player joining a running game hears of every ship before any order:
// a ship's order on a ship that comes after it in the battle reaches the
// client's battle with its target, not dropped for an unknown unit.
TEST_F(Session, AJoiningClientHearsEveryShipBeforeAnyOrder) {
    // The orders the game registers as it starts.
    struct Orders {
        Orders() { RegisterCommands(); }
        ~Orders() { ReleaseCommands(); }
    } orders;
    RegisterSessionWorld();
    RegisterClientBattle();
    SceneMakers().Battle = MakeRealBattleScene;
    disk->SetFolder(QUARN_GAME_DIR);
    CVDisk::ForgetListings();
    std::snprintf(DS->MeshPath, sizeof DS->MeshPath, "meshes\\");
    std::snprintf(DS->TexturePath, sizeof DS->TexturePath, "textures\\;textures\\meshes\\");
    auto* host = new GServer();
    host->InitWithoutTransport();
    ASSERT_TRUE(host->LoadGameList("universe\\multiplayer\\", ".mpgame"));
    MPGameEntry duel;
    for (const auto& e : host->GameList)
        if (e->SourcePath.find("duel.mpgame") != std::string::npos) {
            duel.Settings = e->Settings;
            duel.SourcePath = e->SourcePath;
            duel.MissionPosition = e->MissionPosition;
        }
    ASSERT_FALSE(duel.SourcePath.empty());
    duel.Settings.PrepareTime = 0;
    ASSERT_TRUE(host->StartGame(duel)) << LogText();
    ASSERT_NE(tScene, nullptr);
    const quarn::test::LogCapture log;
    // Two players on the two teams buy a frigate each and jump in.
    auto request = [&](uint32_t sender, const GameMessage& m) {
        host->PushCopy(m.data(), m.size(), sender);
        view->Tick(0.04f);
    };
    for (const auto& [slot, id, team] : {std::tuple{1, 4242u, 2}, std::tuple{2, 4343u, 1}}) {
        host->ConnectSlots[slot].InUse = true;
        request(0, msgbuild::PlayerCreated(uint32_t(slot), id));
        request(id, msgbuild::TeamRequest(id, team));
        request(id, msgbuild::AddShipRequest(id, 0, id));
        request(id, msgbuild::JumpInRequest(id));
    }
    // The first ship of the battle's list closes on its last.
    TShip* hunter = tScene->Ships.First;
    TShip* quarry = tScene->Ships.Last;
    ASSERT_TRUE(hunter && quarry && hunter != quarry) << log.Text();
    ASSERT_NE(hunter->AIUnit, nullptr);
    TCommand* close = FindCommand("Close");
    ASSERT_NE(close, nullptr);
    close->Execute(hunter, quarry, nullptr, false, false);
    const uint16_t hunterUnit = UnitNumber(hunter), quarryUnit = UnitNumber(quarry);

    // What the host says to a player that joins now.
    KeptRecords records(GetTNetLink());
    SetTNetLink(&records);
    host->AnnounceShipsTo(4242);
    SetTNetLink(records.Inner());
    ASSERT_FALSE(records.kept.empty());
    host->EndGame();
    view->Tick(0.01f);
    ASSERT_EQ(tScene, nullptr);
    delete gMulti;
    gMulti = nullptr;

    // The client's battle hears it.
    gMulti = new GClient();
    ASSERT_TRUE(NetIsClient());
    const ClientBattleHooks& battle = SessionClientBattle();
    ASSERT_TRUE(battle.Enter(duel)) << LogText();
    ASSERT_NE(tScene, nullptr);
    const size_t before = log.Text().size();
    for (const auto& r : records.kept) battle.Record(r.data(), r.size());
    const std::string heard = log.Text().substr(before);
    TShip* mirrorHunter = FindAnyShipOfUnit(tScene, hunterUnit);
    TShip* mirrorQuarry = FindAnyShipOfUnit(tScene, quarryUnit);
    ASSERT_TRUE(mirrorHunter && mirrorQuarry) << heard;
    ASSERT_NE(mirrorHunter->PlayerCommand, nullptr) << heard;
    EXPECT_STREQ(mirrorHunter->PlayerCommand->Name(), "Close");
    float target = 0;
    ASSERT_TRUE(mirrorHunter->GetVar("commandTarget", target));
    EXPECT_EQ(FloatToBits(target), FloatToBits(IdToFloat(mirrorQuarry->GetID()))) << heard;
    EXPECT_EQ(heard.find("unknown target unit"), std::string::npos) << heard;
    EXPECT_EQ(heard.find("dropped"), std::string::npos) << heard;
}

// The battle's credits land in the host's block: the player record and its
// team's record; a free record, one without team and one outside the
// records change nothing, and a kill goes out to the players at once.
TEST_F(Session, CreditsReachThePlayerAndTeamRecords) {
    RegisterSessionWorld();
    auto* host = new GServer();
    host->InitWithoutTransport();
    TNetLink* link = GetTNetLink();
    ASSERT_NE(link, nullptr);
    MPGameSettings& b = host->Block;
    b.Players[2].PlayerId = 9;
    b.Players[2].Team = 2;
    b.Players[4].PlayerId = 11;  // no team
    host->ReliableBundle.Reset();
    const MPGameSettings before = b;

    link->CreditPlayer(2, 1.5f, 0);
    EXPECT_TRUE(host->ReliableBundle.IsEmpty()) << "a gain rides on the clock's next delta";
    link->CreditPlayer(2, -0.5f, 1);
    EXPECT_FALSE(host->ReliableBundle.IsEmpty()) << "a kill is sent at once";
    EXPECT_FLOAT_EQ(b.Players[2].Gain, before.Players[2].Gain + 1.0f);
    EXPECT_EQ(b.Players[2].Kills, before.Players[2].Kills + 1);
    EXPECT_FLOAT_EQ(b.Teams[2].Gain, before.Teams[2].Gain + 1.0f);
    EXPECT_EQ(b.Teams[2].Kills, before.Teams[2].Kills + 1);
    EXPECT_EQ(b.Teams[1].Kills, before.Teams[1].Kills);

    link->CreditPlayer(4, 2.0f, 1);
    EXPECT_EQ(b.Players[4].Kills, before.Players[4].Kills + 1);
    for (int t = 0; t < kMPTeamRecords; ++t) EXPECT_EQ(b.Teams[t].Kills, t == 2 ? before.Teams[t].Kills + 1 : before.Teams[t].Kills) << t;
    for (int slot : {-1, 3, kMPPlayers}) link->CreditPlayer(slot, 5.0f, 1);
    EXPECT_EQ(b.Players[3].Kills, before.Players[3].Kills) << "a free record";
    EXPECT_FLOAT_EQ(b.Players[3].Gain, before.Players[3].Gain);
}

// The state log of "mpstate <seconds>": when the game ends between two
// logged seconds (the rules end it at the deciding kill), its final tallies
// are logged once; a game ended without the log running logs nothing.
TEST_F(Session, TheStateLogEndsWithTheFinalTalliesOnce) {
    RegisterSessionWorld();
    auto* host = new GServer();
    host->InitWithoutTransport();
    MPGameSettings& b = host->Block;
    b.Teams[2].TeamId = 2;
    b.Players[1].PlayerId = 9;
    b.Players[1].Team = 2;
    const quarn::test::LogCapture log;
    const std::string end = "multiplayer state at the end of the game";

    b.GameState = 2;
    SetMultiplayerStatePeriod(5);
    TickMultiplayerState();
    EXPECT_EQ(log.Count(end), 0u) << "no game ran while the log was on";

    b.GameState = 1;
    b.PrepareTime = 0;
    b.Duration = 100;
    TickMultiplayerState();
    b.Duration = 99.5f;
    b.Teams[2].Kills = b.Players[1].Kills = 5;
    b.GameState = 2;
    TickMultiplayerState();
    TickMultiplayerState();
    const std::string text = log.Text();
    const size_t at = text.find(end);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(log.Count(end), 1u) << text;
    EXPECT_NE(text.find("multiplayer state: team 2 kills 5", at), std::string::npos) << text;
    EXPECT_NE(text.find("multiplayer state: player 2 team 2 kills 5", at), std::string::npos) << text;

    // With the log off, an ended game logs nothing.
    b.GameState = 1;
    SetMultiplayerStatePeriod(0);
    TickMultiplayerState();
    b.GameState = 2;
    TickMultiplayerState();
    EXPECT_EQ(log.Count(end), 1u);
}

TEST_F(Session, StartingAServerWhileOneRunsKeepsItsSession) {
    RegisterSessionWorld();
    auto* host = new GServer();
    host->InitWithoutTransport();
    host->Block.GameState = 1;  // something only this session knows
    ASSERT_TRUE(view->StartServer());
    ASSERT_NE(gServer, nullptr);
    EXPECT_EQ(gServer->Block.GameState, 1) << "the running server is kept (a new one would be idle)";
    EXPECT_EQ(view->ScreenState(), 11) << "and the setup screen shown";
}

}  // namespace
}  // namespace wvtest
