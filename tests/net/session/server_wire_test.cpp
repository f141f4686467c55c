// The host on the session transport (loopback): a joining client gets the
// whole block with its own record, its chat line comes back, broadcasts of
// 255 bytes travel in a bundle and of 256 alone, a refused connect record
// never becomes a player, a player that leaves frees its record, and the
// ships a leaving, kicked or banned player bought never answer to the
// player who takes the freed record next.
#include <chrono>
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

class FreedRecordTest : public DedicatedHostWireTest, public ::testing::WithParamInterface<Departure> {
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
};

TEST_P(FreedRecordTest, ShipsOfADepartedPlayerNeverAnswerToTheNextPlayerInItsRecord) {
    sessiontest::LogCapture log;
    nettest::Recorder recA, recB;  // outlive the clients' threads
    NetClient a;
    ASSERT_EQ(JoinHost(a, recA, 3), NetResult::Ok);
    const uint32_t ann = a.OwnPlayerId();
    ASSERT_TRUE(Frames([&] { return host.FindPlayerIndex(ann) == 0; }));

    // Ann takes team 1, buys a ship and jumps it in.
    Send(a, msgbuild::TeamRequest(ann, 1));
    Send(a, msgbuild::AddShipRequest(ann, 0, ann));
    ASSERT_TRUE(Frames([&] { return world.Scene.Waiting.size() == 1; })) << log.Text();
    Send(a, msgbuild::JumpInRequest(ann));
    FakeShip& ship = *world.Scene.Waiting[0];
    ASSERT_TRUE(Frames([&] { return ship.HasEntered; })) << log.Text();
    ASSERT_EQ(ship.Owner, 0);
    ship.Team = 1;  // the battle's ship fights in its owner's team
    ASSERT_EQ(ship.DeviceUnits.size(), 1u);
    const uint16_t shipUnit = ship.UnitId, deviceUnit = ship.DeviceUnits[0].Unit;
    // While Ann holds the record, the ship is hers to move.
    GameMessage move(16, 0);
    wire::Put16(move.data(), 0, 3040);
    wire::Put16(move.data(), 2, shipUnit);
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
    for (const GameMessage* m : {&move, &target, &device}) Send(b, *m);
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
