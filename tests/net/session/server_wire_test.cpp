// The host on the session transport (loopback): a joining client gets the
// whole block with its own record, its chat line comes back, broadcasts of
// 255 bytes travel in a bundle and of 256 alone, a refused connect record
// never becomes a player, a player that leaves frees its record, and the
// ships a leaving, kicked or banned player bought never answer to the
// player who takes the freed record next; a forged client's requests for
// ships it does not own, for units that do not exist, cut short or by the
// ten thousand are refused with lines while the honest player plays on.
#include <chrono>
#include <cstring>
#include <thread>

#include "basic/files/options.h"
#include "netkit.h"
#include "platform/net/server.h"
#include "sessionfixture.h"

namespace {

using namespace sessiontest;

class HostWireTest : public nettest::LoopbackTest {
protected:
    virtual bool Dedicated() const { return false; }
    void SetUp() override {
        LoopbackTest::SetUp();
        world.IsDedicated = Dedicated();
        saved = Options::Block;
        MultiplayerOptions& mp = Options::Block.Multiplayer;
        mp.Port = 0;
        mp.HostMaxPlayers = 12;
        mp.HostInternet = 0;
        mp.HostPassword[0] = 0;
        wire::CopyText(mp.PlayerName, sizeof mp.PlayerName, "Host\\b");
        wire::CopyText(Options::Block.Misc.GameName, sizeof Options::Block.Misc.GameName, "");
        host.LogFolder = logs.Path().string();
        host.BanListFolder = logs.Path().string();
        ASSERT_TRUE(host.Init());
        port = static_cast<NetServer*>(host.GetDirectPlay())->GamePort();
    }
    void TearDown() override {
        Options::Block = saved;
        LoopbackTest::TearDown();
    }
    // Runs host frames until `done` or 5 seconds passed.
    template <class F>
    bool Frames(F done) {
        for (int i = 0; i < 500; ++i) {
            host.Tick(0.01f);
            host.FlushBundles();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void RunFrames(int n) {
        for (int i = 0; i < n; ++i) {
            host.Tick(0.01f);
            host.FlushBundles();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Whether what the client heard rebuilds the host's block.
    bool ClientHasTheBlock(nettest::Recorder& rec, std::vector<uint8_t>* mirrorOut = nullptr) {
        std::vector<uint8_t> packed(kMPGameSettingsSize), mirror(kMPGameSettingsSize, 0xEE);
        host.Block.Pack(packed.data());
        for (const GameMessage& m : Heard(rec))
            if (wire::Get16(m.data(), 0) == msgid::StateRun) ApplyStateRun(mirror.data(), m.data(), m.size());
        if (mirrorOut) *mirrorOut = mirror;
        return mirror == packed;
    }
    // Joins the host with this program's connect record (scrambled with
    // `key`; another identity code when given): the join's result.
    NetResult JoinHost(NetClient& client, nettest::Recorder& rec, uint8_t key,
                       const char* identity = nullptr) {
        ConnectRecord connect = ConnectRecord::ForThisPlayer();
        if (identity) wire::CopyText(connect.IdentityCode, sizeof connect.IdentityCode, identity);
        const std::vector<uint8_t> record = connect.Pack(key);
        const NetGuid app = SessionApplicationGuid();
        return Join(client, rec, port, "", record, &app);
    }
    // Every message the client heard, bundles opened.
    static std::vector<GameMessage> Heard(nettest::Recorder& rec) {
        std::vector<GameMessage> out;
        for (nettest::Heard& h : rec.All(NetMsg::Receive)) {
            if (h.data.size() >= 2 && wire::Get16(h.data.data(), 0) == msgid::Bundle)
                OpenBundle(h.data.data(), h.data.size(), [&](const uint8_t* m, size_t n) { out.emplace_back(m, m + n); });
            else
                out.push_back(h.data);
        }
        return out;
    }

    OptionsBlock saved;
    quarn::test::TempDir logs;
    FakeWorld world;
    GServer host{&world};
    uint16_t port = 0;
};

TEST_F(HostWireTest, AJoiningClientGetsTheBlockWithItsRecordAndItsChatBack) {
    EXPECT_NE(host.Local.PlayerId, 0u);
    EXPECT_EQ(host.Block.Players[0].PlayerId, host.Local.PlayerId) << "the host takes the first record";
    EXPECT_STREQ(host.Block.Players[0].Name, "Host") << "escapes taken out";
    // The addresses the lobby shows carry the game port.
    const std::string addresses = host.GetLocalAddressText();
    EXPECT_NE(addresses.find(":" + std::to_string(port)), std::string::npos) << addresses;

    nettest::Recorder rec;  // outlives the client's thread
    NetClient client;
    ASSERT_EQ(JoinHost(client, rec, 9), NetResult::Ok);
    const uint32_t own = client.OwnPlayerId();
    ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(own) == 1; }));

    // The block as the client mirrors it from what it heard.
    std::vector<uint8_t> mirror;
    ASSERT_TRUE(Frames([&] { return ClientHasTheBlock(rec, &mirror); }));
    MPPlayerSlot mine;
    mine.Unpack(mirror.data() + mpgame::PlayerOffset(1));
    EXPECT_EQ(mine.PlayerId, own);

    // A chat line to everybody comes back to its sender and reaches the history.
    const GameMessage chat = msgbuild::ChatLine(own, 0xFF, "hello host");
    ASSERT_EQ(client.Send(chat.data(), chat.size(), 0, kNetSendGuaranteed), NetResult::Ok);
    auto chatBack = [&] {
        for (const GameMessage& m : Heard(rec))
            if (m == chat) return true;
        return false;
    };
    ASSERT_TRUE(Frames(chatBack));
    ASSERT_EQ(world.ChatLines.size(), 1u);
    EXPECT_EQ(world.ChatLines[0].Text, "hello host");

    // The client leaves: its record and slot are free again.
    client.Close();
    ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(own) < 0; }));
    EXPECT_FALSE(host.ConnectSlots[1].InUse);
}

TEST_F(HostWireTest, BroadcastsOf255BytesAreBundledAnd256GoAlone) {
    nettest::Recorder rec;  // outlives the client's thread
    NetClient client;
    ASSERT_EQ(JoinHost(client, rec, 1), NetResult::Ok);
    const uint32_t own = client.OwnPlayerId();
    ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(own) >= 0; }));
    ASSERT_TRUE(Frames([&] { return ClientHasTheBlock(rec); }));
    const size_t before = rec.Count(NetMsg::Receive);
    host.FlushBundles();  // nothing pending: no empty bundle goes out
    const GameMessage small = msgbuild::ChatLine(own, 0xFF, std::string(247, 's').c_str());
    const GameMessage large = msgbuild::ChatLine(own, 0xFF, std::string(248, 'l').c_str());
    host.SendTo(0, small.data(), small.size());
    host.SendTo(0, large.data(), large.size());
    host.FlushBundles();
    // What arrives after this point, told apart by content (a late state
    // delta of the join may arrive too).
    int largeAlone = 0, smallAlone = 0, smallBundled = 0, largeBundled = 0, emptyBundles = 0;
    auto count = [&] {
        largeAlone = smallAlone = smallBundled = largeBundled = emptyBundles = 0;
        const std::vector<nettest::Heard> all = rec.All(NetMsg::Receive);
        for (size_t i = before; i < all.size(); ++i) {
            std::vector<uint8_t> bytes = all[i].data;
            if (bytes.size() >= 2 && wire::Get16(bytes.data(), 0) == msgid::Bundle) {
                std::vector<GameMessage> inside;
                OpenBundle(bytes.data(), bytes.size(), [&](const uint8_t* m, size_t n) { inside.emplace_back(m, m + n); });
                emptyBundles += inside.empty();
                for (const GameMessage& m : inside) {
                    smallBundled += m == small;
                    largeBundled += m == large;
                }
            } else {
                largeAlone += bytes == large;
                smallAlone += bytes == small;
            }
        }
        return largeAlone == 1 && smallBundled == 1;
    };
    ASSERT_TRUE(Frames(count));
    EXPECT_EQ(smallAlone, 0) << "255 bytes never go alone";
    EXPECT_EQ(largeBundled, 0) << "256 bytes never go into a bundle";
    EXPECT_EQ(emptyBundles, 0);
}

TEST_F(HostWireTest, ARefusedConnectRecordNeverBecomesAPlayer) {
    nettest::Recorder rec;  // outlives the client's thread
    NetClient client;
    std::vector<uint8_t> record = ConnectRecord::ForThisPlayer().Pack(1);
    record.pop_back();  // 83 bytes
    const NetGuid app = SessionApplicationGuid();
    EXPECT_EQ(Join(client, rec, port, "", record, &app), NetResult::HostRejectedConnection);
    RunFrames(20);
    for (int i = 1; i < kMPPlayers; ++i) EXPECT_EQ(host.Block.Players[i].PlayerId, 0u);
    EXPECT_EQ(host.FindFreeConnectSlot(), 1);
}

class DedicatedHostWireTest : public HostWireTest {
protected:
    bool Dedicated() const override { return true; }
    // Joins a new client; the result of the join.
    NetResult JoinOne(std::unique_ptr<NetClient>& client, std::unique_ptr<nettest::Recorder>& rec) {
        if (client) client->Close();
        client = std::make_unique<NetClient>();
        rec = std::make_unique<nettest::Recorder>();
        return JoinHost(*client, *rec, 4);
    }
};

// How a player goes: it leaves, the host kicks it or the host bans it.
enum class Departure { Leaves, Kicked, Banned };

// A running game on a dedicated host: team 1 buys ships of type 5 (with a
// device of type 40) and may jump in at once.
class RunningGameWireTest : public DedicatedHostWireTest {
protected:
    void SetUp() override {
        DedicatedHostWireTest::SetUp();
        // A running game whose team 1 buys ships of type 5 (with a device
        // of type 40) and may jump in at once.
        host.Block.GameState = 1;
        host.Block.JumpInTime = MPGameSettings::kNoJumpInTime;
        MPTeamSettings& team = host.Block.Teams[1];
        team.TeamId = 1;
        team.AvailShipValue = 1000;
        team.TeamChangeEnabled = 1;
        team.ShipTypeCount = 1;
        team.ShipTypes[0] = 5;
        team.DevTypeStock[40] = 1;
        world.Scene.TypeValues = {{5, 300}};
        world.Scene.TypeDevices[5] = {40};
        world.Scene.DevicePrices[40] = 50;
    }
    // Sends a message from the client, guaranteed.
    static void Send(NetClient& client, const GameMessage& m) {
        ASSERT_EQ(client.Send(m.data(), m.size(), 0, kNetSendGuaranteed), NetResult::Ok);
    }
    // The player of `client` takes team 1, buys a ship and jumps it in: the
    // ship.
    FakeShip* Fly(NetClient& client, uint32_t player, LogCapture& log) {
        const size_t ships = world.Scene.Waiting.size();
        Send(client, msgbuild::TeamRequest(player, 1));
        Send(client, msgbuild::AddShipRequest(player, 0, player));
        if (!Frames([&] { return world.Scene.Waiting.size() == ships + 1; })) {
            ADD_FAILURE() << log.Text();
            return nullptr;
        }
        FakeShip* ship = world.Scene.Waiting.back().get();
        Send(client, msgbuild::JumpInRequest(player));
        if (!Frames([&] { return ship->HasEntered; })) {
            ADD_FAILURE() << log.Text();
            return nullptr;
        }
        ship->Team = 1;  // the battle's ship fights in its owner's team
        return ship;
    }
    // A move order (3040) for `unit`.
    static GameMessage Move(uint16_t unit) {
        GameMessage move(16, 0);
        wire::Put16(move.data(), 0, 3040);
        wire::Put16(move.data(), 2, unit);
        return move;
    }
};

class FreedRecordTest : public RunningGameWireTest, public ::testing::WithParamInterface<Departure> {};

TEST_P(FreedRecordTest, ShipsOfADepartedPlayerNeverAnswerToTheNextPlayerInItsRecord) {
    sessiontest::LogCapture log;
    nettest::Recorder recA, recB;  // outlive the clients' threads
    NetClient a;
    ASSERT_EQ(JoinHost(a, recA, 3), NetResult::Ok);
    const uint32_t ann = a.OwnPlayerId();
    ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(ann) == 0; }));

    // Ann takes team 1, buys a ship and jumps it in.
    FakeShip* flown = Fly(a, ann, log);
    ASSERT_NE(flown, nullptr);
    FakeShip& ship = *flown;
    ASSERT_EQ(ship.Owner, 0);
    ASSERT_EQ(ship.DeviceUnits.size(), 1u);
    const uint16_t shipUnit = ship.UnitId, deviceUnit = ship.DeviceUnits[0].Unit;
    // While Ann holds the record, the ship is hers to move.
    const GameMessage move = Move(shipUnit);
    Send(a, move);
    ASSERT_TRUE(Frames([&] { return world.Scene.Applied == 1; })) << log.Text();

    switch (GetParam()) {
        case Departure::Leaves:
            a.Close();
            break;
        case Departure::Kicked:
            ASSERT_TRUE(host.KickPlayer(ann));
            break;
        case Departure::Banned:
            ASSERT_TRUE(host.BanPlayer(ann));
            break;
    }
    ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(ann) < 0; })) << log.Text();
    // What becomes of a departed player's ship: it jumps out with its
    // value credited, and belongs to no player record from then on.
    EXPECT_TRUE(ship.JumpingOut);
    EXPECT_TRUE(ship.Returned);
    EXPECT_EQ(ship.Events, (std::vector<std::string>{"MPShipJumpingOut team 1"}));
    EXPECT_EQ(ship.Owner, -1);

    // Bob (another identity: Ann's may be banned) takes the freed record.
    NetClient b;
    ASSERT_EQ(JoinHost(b, recB, 5, "bob-identity"), NetResult::Ok);
    const uint32_t bob = b.OwnPlayerId();
    ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(bob) == 0; })) << "the freed record";
    GameMessage target(6, 0), device(5, 0);
    wire::Put16(target.data(), 0, 3090);
    wire::Put16(target.data(), 2, deviceUnit);
    wire::Put16(target.data(), 4, shipUnit);
    wire::Put16(device.data(), 0, 3060);
    wire::Put16(device.data(), 2, deviceUnit);
    device[4] = 1;
    for (const GameMessage& m : {move, target, device}) Send(b, m);
    const std::string prefix = " of player " + std::to_string(bob) + " refused: not the sender's unit";
    auto refused = [&] {
        for (const char* id : {"3040", "3090", "3060"})
            if (log.Count(std::string("record ") + id + prefix) != 1) return false;
        return true;
    };
    ASSERT_TRUE(Frames(refused)) << log.Text();
    EXPECT_EQ(world.Scene.Applied, 1) << "only Ann's own move was carried out";
}

INSTANTIATE_TEST_SUITE_P(Departures, FreedRecordTest,
                         ::testing::Values(Departure::Leaves, Departure::Kicked, Departure::Banned),
                         [](const ::testing::TestParamInfo<Departure>& info) {
                             return info.param == Departure::Leaves   ? std::string("Leaves")
                                    : info.param == Departure::Kicked ? std::string("Kicked")
                                                                      : std::string("Banned");
                         });

// What the host keeps of its players, their teams and the battle's ships;
// the players' pings, which the transport measures, left out.
std::string HostState(const MPGameSettings& block, FakeBattle& scene) {
    std::string out;
    for (MPPlayerSlot p : block.Players) {
        p.Ping = 0;
        uint8_t b[kMPPlayerSlotSize];
        p.Pack(b);
        out.append(reinterpret_cast<const char*>(b), sizeof b);
    }
    for (const MPTeamSettings& t : block.Teams) {
        std::vector<uint8_t> b(kMPTeamSettingsSize);
        t.Pack(b.data());
        out.append(b.begin(), b.end());
    }
    for (bool active : {true, false})
        for (MPShip* m : scene.Ships(active)) {
            const auto& s = static_cast<const FakeShip&>(*m);
            out += "|ship " + std::to_string(s.UnitId) + " owner " + std::to_string(s.Owner) + " team " +
                   std::to_string(s.Team) + " entered " + std::to_string(s.HasEntered) + " devices " +
                   std::to_string(s.Fitted.size()) + " events " + std::to_string(s.Events.size()) +
                   (s.Removed ? " removed" : "") + (s.JumpingOut ? " jumping" : "");
        }
    return out;
}

TEST_F(RunningGameWireTest, AForgedClientIsRefusedLineByLineWhileTheHonestPlayerPlaysOn) {
    LogCapture log;
    nettest::Recorder recA, recM;  // outlive the clients' threads
    NetClient ann, mallory;
    ASSERT_EQ(JoinHost(ann, recA, 3), NetResult::Ok);
    const uint32_t annId = ann.OwnPlayerId();
    ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(annId) == 0; }));
    FakeShip* annsShip = Fly(ann, annId, log);
    ASSERT_NE(annsShip, nullptr);
    const uint16_t shipUnit = annsShip->UnitId, deviceUnit = annsShip->DeviceUnits.at(0).Unit;
    ASSERT_EQ(JoinHost(mallory, recM, 6, "mallory-identity"), NetResult::Ok);
    const uint32_t mal = mallory.OwnPlayerId();
    ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(mal) == 1; }));
    Send(mallory, msgbuild::TeamRequest(mal, 1));
    ASSERT_TRUE(Frames([&] { return host.Block.Players[1].Team == 1; }));

    const std::string before = HostState(host.Block, world.Scene);
    const int applied = world.Scene.Applied;
    GameMessage device(5, 0);
    wire::Put16(device.data(), 0, 3060);
    wire::Put16(device.data(), 2, deviceUnit);
    device[4] = 1;
    GameMessage cut = Move(shipUnit);
    cut.resize(10);
    const std::string of = " of player " + std::to_string(mal) + " ";
    struct Forgery {
        const char* what;
        GameMessage record;
        std::string line;
    } forgeries[] = {
        {"a move of Ann's ship", Move(shipUnit), "record 3040" + of + "refused: not the sender's unit"},
        {"a device of Ann's ship", device, "record 3060" + of + "refused: not the sender's unit"},
        {"Ann's ship sold", msgbuild::RemoveShipRequest(mal, shipUnit, mal),
         "record 2012" + of + "refused: names a unit that is not the sender's"},
        {"a unit past every unit", Move(0xFFFF), "record 3040" + of + "refused: not the sender's unit"},
        {"unit 0", Move(0), "record 3040" + of + "refused: not the sender's unit"},
        {"a device past every unit", msgbuild::RemoveDeviceRequest(0xFFFF, mal),
         "request 2016" + of + "answered " + std::to_string(mpreply::NotYourUnit)},
        {"a move cut short", cut, "record 3040" + of + "refused: length differs from the message's (10 bytes)"},
        {"a record shorter than its id", GameMessage{0x40},
         "record 0" + of + "refused: shorter than a message id (1 bytes)"},
    };
    for (const Forgery& f : forgeries) {
        SCOPED_TRACE(f.what);
        const size_t seen = log.Count(f.line);
        Send(mallory, f.record);
        EXPECT_TRUE(Frames([&] { return log.Count(f.line) == seen + 1; })) << f.line << "\n" << log.Text();
        host.Guard.Advance(1.0f);  // a second of the host's own for each line
    }
    EXPECT_EQ(world.Scene.Applied, applied) << "nothing of Mallory's was carried out";
    EXPECT_EQ(HostState(host.Block, world.Scene), before) << "nothing lost or changed";

    // Ten thousand moves sent at once, all heard within one second of the
    // host's clock (its frames run without moving it), and Ann's orders
    // while they arrive.
    host.Guard.Advance(1.0f);
    auto linesNamingMallory = [&] {
        const std::string text = log.Text(), a = "player " + std::to_string(mal) + " ",
                          b = "player " + std::to_string(mal) + ":";
        size_t n = 0;
        for (size_t at = 0, eol; at < text.size(); at = eol + 1) {
            eol = text.find('\n', at);
            if (eol == std::string::npos) eol = text.size();
            const std::string line = text.substr(at, eol - at);
            n += line.find(a) != std::string::npos || line.find(b) != std::string::npos;
        }
        return n;
    };
    const size_t linesBefore = linesNamingMallory();
    for (int i = 0; i < 10000; ++i) Send(mallory, Move(shipUnit));
    for (int i = 1; i <= 3; ++i) Send(ann, Move(shipUnit));
    auto heard = [&] { return host.Guard.RefusedThisSecond(mal) == 10000 && world.Scene.Applied == applied + 3; };
    for (int i = 0; i < 1500 && !heard(); ++i) {
        host.Tick(0.0f);
        host.FlushBundles();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(heard()) << host.Guard.RefusedThisSecond(mal) << " refused, " << world.Scene.Applied - applied
                         << " of Ann's carried out\n"
                         << log.Text();
    const HostGuard::Limits limits = host.Guard.GetLimits();
    EXPECT_EQ(host.Guard.RecordsThisSecond(mal), limits.RecordsPerSecond) << "her allowance, each refused as not hers";
    // The second ends: Mallory's lines are the first few refusals, the line
    // of her going over her limits and two summaries.
    host.Tick(1.0f);
    const uint32_t over = 10000 - limits.RecordsPerSecond;
    EXPECT_EQ(log.Count("player " + std::to_string(mal) + ": " + std::to_string(over) + " records (" +
                        std::to_string(over * 16) + " bytes) refused in the last second, over its limits"),
              1u)
        << log.Text();
    EXPECT_EQ(log.Count("player " + std::to_string(mal) + ": " +
                        std::to_string(limits.RecordsPerSecond - HostGuard::kLinesPerSecond) +
                        " more lines of the last second left out (" + std::to_string(limits.RecordsPerSecond) +
                        " records refused)"),
              1u)
        << log.Text();
    EXPECT_EQ(linesNamingMallory() - linesBefore, HostGuard::kLinesPerSecond + 3) << log.Text();
    EXPECT_EQ(world.Scene.Applied, applied + 3) << "all of Ann's orders and none of Mallory's";
    EXPECT_EQ(HostState(host.Block, world.Scene), before) << "nothing lost or changed";
    EXPECT_GE(host.FindPlayerIndex(mal), 0) << "refused, not dropped";
}

TEST_F(DedicatedHostWireTest, TheDedicatedHostTakesNoSeatAndCountsOnlyPlayers) {
    EXPECT_NE(host.Local.PlayerId, 0u);
    EXPECT_EQ(host.Block.Players[0].PlayerId, 0u) << "no record for the dedicated host";
    EXPECT_EQ(host.HostRecord.Dedicated, 1u);
    EXPECT_EQ(host.HostRecord.MaxPlayers, 12u);
    EXPECT_EQ(host.HostRecord.CurrentPlayers, 0u);
    std::unique_ptr<nettest::Recorder> rec;  // outlives the client's thread
    std::unique_ptr<NetClient> client;
    ASSERT_EQ(JoinOne(client, rec), NetResult::Ok);
    const uint32_t own = client->OwnPlayerId();
    ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(own) == 0; }));
    EXPECT_EQ(host.HostRecord.CurrentPlayers, 1u);
}

TEST_F(DedicatedHostWireTest, ThirteenJoinAndLeaveCyclesAreAdmittedAndAThirteenthPlayerIsNot) {
    for (int cycle = 0; cycle < 13; ++cycle) {
        SCOPED_TRACE(cycle);
        std::unique_ptr<nettest::Recorder> rec;  // outlives the client's thread
        std::unique_ptr<NetClient> client;
        ASSERT_EQ(JoinOne(client, rec), NetResult::Ok);
        const uint32_t own = client->OwnPlayerId();
        ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(own) >= 0; }));
        client->Close();
        ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(own) < 0; }));
    }
    std::vector<std::unique_ptr<nettest::Recorder>> recs(13);  // outlive the clients' threads
    std::vector<std::unique_ptr<NetClient>> clients(13);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(JoinOne(clients[i], recs[i]), NetResult::Ok);
    }
    EXPECT_NE(JoinOne(clients[12], recs[12]), NetResult::Ok);
    ASSERT_TRUE(Frames([&] {
        int n = 0;
        for (const MPPlayerSlot& p : host.Block.Players) n += p.PlayerId != 0;
        return n == 12;
    }));
}

}  // namespace
