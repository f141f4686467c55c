// The whole program as a multiplayer host: `zerith dedicated` on 127.0.0.1
// with free ports, and clients in this process that list it, join, get the
// settings block and their player record, chat, leave and come again, and
// are refused when the session is full or their connect record is wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basic/files/options.h"
#include "net/bundle.h"
#include "net/messages.h"
#include "net/hostinfo.h"
#include "net/session/gclient.h"
#include "net/session/sessionfixture.h"
#include "platform/net/client.h"
#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

namespace fs = std::filesystem;
using sessiontest::FakeWorld;

// Waits (ticking the client when one is given) until `done` holds; false
// after 30 seconds. A wait, not a measure of speed.
bool WaitFor(const std::function<bool()>& done, GClient* client = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (client) client->Tick(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A bare transport join with the given connect data; keeps the connection
// until destroyed.
class RawJoin {
public:
    NetResult Run(uint16_t port, const std::vector<uint8_t>& connectData) {
        if (client_.Initialize(this, &RawJoin::Handler, 0) != NetResult::Ok) return NetResult::Uninitialized;
        NetAppDesc desc;
        desc.Application = SessionApplicationGuid();
        const auto host = MakeAddress("127.0.0.1", port);
        if (!host) return NetResult::InvalidAddress;
        const NetResult started = client_.Connect(desc, *host, NetAddress{}, connectData.data(), connectData.size(), nullptr);
        if (!NetSucceeded(started)) return started;
        std::unique_lock<std::mutex> lock(m_);
        if (!cv_.wait_for(lock, std::chrono::seconds(30), [&] { return done_; })) return NetResult::Timeout;
        return result_;
    }

private:
    static NetResult Handler(void* context, NetMsg id, void* message) {
        auto* self = static_cast<RawJoin*>(context);
        if (id == NetMsg::ConnectComplete) {
            std::lock_guard<std::mutex> lock(self->m_);
            self->result_ = static_cast<NetMsgConnectComplete*>(message)->Result;
            self->done_ = true;
            self->cv_.notify_all();
        }
        return NetResult::Ok;
    }

    NetClient client_;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    NetResult result_ = NetResult::Pending;
};

std::vector<uint8_t> GoodRecord() { return ConnectRecord::ForThisPlayer().Pack(0x5A); }

class DedicatedHostTest : public ::testing::Test {
protected:
    // Whether the host's options let it share its console.
    virtual bool ShareConsole() const { return false; }
    void SetUp() override {
        root_ = tmp_.Path() / "game";
        fs::create_directories(root_);
        zerithrun::MakeGameCopy(root_);
        gamePort_ = NetFreeLoopbackPort();
        discoveryPort_ = NetFreeLoopbackPort();
        ASSERT_NE(gamePort_, 0);
        ASSERT_NE(discoveryPort_, 0);
        ASSERT_NE(gamePort_, discoveryPort_);
        // The host's game port.
        const fs::path ini = root_ / "options" / "Multiplayer.ini";
        std::string text = zerithrun::Slurp(ini);
        const size_t at = text.find("\tPort 0");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 7, "\tPort " + std::to_string(gamePort_));
        if (ShareConsole()) {
            const size_t sharing = text.find("\tHostConsoleSharing 0");
            ASSERT_NE(sharing, std::string::npos);
            text.replace(sharing, 21, "\tHostConsoleSharing 1");
        }
        std::ofstream(ini, std::ios::binary) << text;

        NetUseLoopbackForTests(discoveryPort_);
        savedOptions_ = Options::Block;
        Options::Block.Multiplayer.Port = 0;
        wire::CopyText(Options::Block.Multiplayer.PlayerName, sizeof Options::Block.Multiplayer.PlayerName, "Tester");
        Options::Block.Misc.GameName[0] = 0;  // the demo host's mod: none

        pid_ = zerithrun::SpawnZerith(root_, "", {"QUARN_NET_TEST_PORT=" + std::to_string(discoveryPort_)},
                                      {"dedicated"});
        ASSERT_NE(pid_, 0);
    }

    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);  // our own child, by its id
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (waitpid(pid_, &status, WNOHANG) != pid_) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        NetUseLoopbackForTests(0);
        Options::Block = savedOptions_;
    }

    std::unique_ptr<GClient> MakeClient(FakeWorld* world = nullptr) {
        auto client = std::make_unique<GClient>(world ? world : &world_);
        client->FavouritesFile = (tmp_.Path() / "favourites.dat").string();
        client->LogFolder = tmp_.Path().string();
        EXPECT_TRUE(client->Init());
        return client;
    }

    std::string HostLog() const { return zerithrun::Slurp(root_ / "log" / "zerith.log"); }

    quarn::test::TempDir tmp_;
    fs::path root_;
    uint16_t gamePort_ = 0, discoveryPort_ = 0;
    pid_t pid_ = 0;
    FakeWorld world_;
    OptionsBlock savedOptions_;
};

TEST_F(DedicatedHostTest, ListsJoinsChatsAndAdmitsAgainAfterLeaving) {
    std::unique_ptr<GClient> client = MakeClient();
    client->RefreshServerList(listsrc::Lan, true);
    // Listed once, with the dedicated host's own seat not counted.
    ASSERT_TRUE(WaitFor([&] { return client->ServerCount() == 1; }, client.get())) << HostLog();
    ServerListEntry entry = client->CopyServerList()[0];
    EXPECT_TRUE(entry.HasInfo);
    EXPECT_EQ(entry.Host.Dedicated, 1u);
    EXPECT_EQ(entry.Host.CurrentPlayers, 0u);
    EXPECT_STREQ(entry.Host.HostName, "Quarn Server");
    EXPECT_EQ(entry.Port, gamePort_);
    EXPECT_NE(HostLog().find("dedicated server: State: Idle"), std::string::npos) << "the dialog's state";
    {
        RawJoin other;
        ASSERT_EQ(other.Run(gamePort_, GoodRecord()), NetResult::Ok);
        EXPECT_TRUE(WaitFor(
            [&] {
                const std::vector<ServerListEntry> list = client->CopyServerList();
                return list.size() == 1 && list[0].Host.CurrentPlayers == 1;
            },
            client.get()));
        // Answers keep coming from the one instance: still one entry.
        EXPECT_EQ(client->ServerCount(), 1u);
    }

    // Joining the listed host: the block and the own record arrive.
    ASSERT_TRUE(client->Connect(0, "", nullptr, 0));
    ASSERT_TRUE(WaitFor([&] { return client->ConnState == GClient::StateComplete; }, client.get()))
        << "connect result " << client->ConnectResult << " code " << client->FailureCode;
    // The host's block comes in runs of bytes, which may reach the client
    // in more than one drain: the own record is in once its name is whole.
    ASSERT_TRUE(WaitFor(
        [&] {
            const MPPlayerSlot* own = client->Local.PlayerId ? client->FindPlayer(client->Local.PlayerId) : nullptr;
            return own && std::string(own->Name) == "Tester";
        },
        client.get()))
        << HostLog();
    const MPPlayerSlot* own = client->FindPlayer(client->Local.PlayerId);
    ASSERT_NE(own, nullptr);

    // A chat line to everybody comes back.
    client->SendChatLine(0xFF, "hello \\c2all");
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const FakeWorld::Chat& c : world_.ChatLines)
                if (c.Player == client->Local.PlayerId && c.Text == "hello 2all") return true;
            return false;
        },
        client.get()));
    const std::string firstLog = client->Log.Path;
    client->Leave();

    // Thirteen more joins and leaves, one after the other: every one is
    // admitted (a leaving player's seat is freed).
    for (int cycle = 0; cycle < 13; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(client->Connect(0, "", "127.0.0.1", gamePort_));
        ASSERT_TRUE(WaitFor(
            [&] {
                return client->ConnState != GClient::StateConnecting &&
                       (client->ConnState != GClient::StateComplete ||
                        (client->Local.PlayerId && client->FindPlayer(client->Local.PlayerId)));
            },
            client.get()));
        ASSERT_EQ(client->ConnState, GClient::StateComplete) << "code " << client->FailureCode;
        client->Leave();
    }

    // The first connection's log recorded both directions.
    size_t received = 0;
    const ReplayRead read = ReadMessageLog(firstLog, [&](const uint8_t*, size_t) { ++received; });
    EXPECT_EQ(read.Stop, ReplayStop::EndOfFile);
    EXPECT_GT(received, 0u);
}

TEST_F(DedicatedHostTest, RefusesTheThirteenthPlayerAndWrongConnectRecords) {
    std::vector<uint8_t> cutShort = GoodRecord(), tooLong = GoodRecord();
    cutShort.pop_back();
    tooLong.push_back(0);
    ConnectRecord oldVersion = ConnectRecord::ForThisPlayer();
    oldVersion.Version = 0x1029;
    ConnectRecord otherMod = ConnectRecord::ForThisPlayer();
    wire::CopyText(otherMod.ModName, sizeof otherMod.ModName, "othermod");
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    const std::vector<Case> refused = {
        {"83 bytes", cutShort},
        {"85 bytes", tooLong},
        {"version 0x1029", oldVersion.Pack(0x11)},
        {"another mod", otherMod.Pack(0x22)},
    };
    for (const Case& k : refused) {
        SCOPED_TRACE(k.name);
        RawJoin join;
        const NetResult r = join.Run(gamePort_, k.data);
        EXPECT_NE(r, NetResult::Ok) << NetResultName(r);
        EXPECT_NE(r, NetResult::Timeout);
    }

    std::vector<std::unique_ptr<RawJoin>> players;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        players.push_back(std::make_unique<RawJoin>());
        ASSERT_EQ(players.back()->Run(gamePort_, GoodRecord()), NetResult::Ok);
    }
    RawJoin thirteenth;
    const NetResult r = thirteenth.Run(gamePort_, GoodRecord());
    EXPECT_NE(r, NetResult::Ok) << NetResultName(r);
    EXPECT_NE(r, NetResult::Timeout);
}

// The remote console: a player's line (what the console word ">>" sends,
// record 2020) runs on the host's console and its output comes back as
// 1010, but only while the host shares its console; by default the line
// is refused with a log line and nothing comes back.
class SharingHostTest : public DedicatedHostTest {
protected:
    bool ShareConsole() const override { return true; }
};

// Joins the host directly; false when the join or the own record fails.
bool JoinDirectly(GClient& client, uint16_t port) {
    return client.Connect(0, "", "127.0.0.1", port) &&
           WaitFor([&] { return client.ConnState == GClient::StateComplete && client.Local.PlayerId != 0 &&
                                client.FindPlayer(client.Local.PlayerId) != nullptr; },
                   &client);
}

bool Heard(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Players know each other by name: a player whose name is in the session
// already, in any case, is told so and dropped; the seat stays free for
// the next player, and the first keeps his record alone.
TEST_F(DedicatedHostTest, APlayerOfANameAlreadyInTheSessionIsToldAndDropped) {
    std::unique_ptr<GClient> first = MakeClient();
    ASSERT_TRUE(JoinDirectly(*first, gamePort_)) << HostLog();
    auto named = [&](const char* name) {
        int n = 0;
        for (const MPPlayerSlot& p : first->Block.Players) n += p.PlayerId != 0 && std::string(p.Name) == name;
        return n;
    };
    for (const char* name : {"Tester", "TESTER"}) {
        SCOPED_TRACE(name);
        wire::CopyText(Options::Block.Multiplayer.PlayerName, sizeof Options::Block.Multiplayer.PlayerName, name);
        FakeWorld otherWorld;
        std::unique_ptr<GClient> second = MakeClient(&otherWorld);
        ASSERT_TRUE(second->Connect(0, "", "127.0.0.1", gamePort_));
        ASSERT_TRUE(WaitFor([&] { return !otherWorld.LeftReasons.empty(); }, second.get())) << HostLog();
        EXPECT_EQ(otherWorld.LeftReasons, std::vector<int>{kickreason::NameTaken});
        EXPECT_NE(HostLog().find(std::string("refused: the name \"") + name + "\" is taken"), std::string::npos)
            << HostLog();
        first->Tick(0.02f);
    }
    // Another name is admitted, into the seat the refused players left.
    wire::CopyText(Options::Block.Multiplayer.PlayerName, sizeof Options::Block.Multiplayer.PlayerName, "Bob");
    FakeWorld bobWorld;
    std::unique_ptr<GClient> bob = MakeClient(&bobWorld);
    ASSERT_TRUE(JoinDirectly(*bob, gamePort_)) << HostLog();
    EXPECT_TRUE(bobWorld.LeftReasons.empty());
    ASSERT_TRUE(WaitFor([&] { return named("Bob") == 1; }, first.get())) << HostLog();
    EXPECT_EQ(named("Tester"), 1);
    EXPECT_EQ(named("TESTER"), 0);
    EXPECT_TRUE(world_.LeftReasons.empty());
    EXPECT_EQ(bob->FindPlayerIndex(bob->Local.PlayerId), 1) << "the second seat, free again";
}

TEST_F(DedicatedHostTest, APlayersConsoleLineIsRefusedWhileTheHostDoesNotShareItsConsole) {
    std::unique_ptr<GClient> client = MakeClient();
    ASSERT_TRUE(JoinDirectly(*client, gamePort_)) << HostLog();
    client->SendConsoleRequest(true);
    client->SendChat("6*7");
    const std::string refused = "record 2020 of player " + std::to_string(client->Local.PlayerId) +
                                " refused: the host's console is not shared";
    ASSERT_TRUE(WaitFor([&] { return HostLog().find(refused) != std::string::npos; }, client.get())) << HostLog();
    EXPECT_NE(HostLog().find("record 2030 of player"), std::string::npos);
    // A chat line sent after it comes back, the console's answer never did.
    client->SendChatLine(0xFF, "still here");
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const FakeWorld::Chat& c : world_.ChatLines)
                if (c.Text == "still here") return true;
            return false;
        },
        client.get()));
    EXPECT_TRUE(world_.ConsoleLines.empty());
    EXPECT_EQ(HostLog().find("console line of player"), std::string::npos);
}

TEST_F(SharingHostTest, APlayersConsoleLineRunsOnTheHostAndItsOutputComesBack) {
    std::unique_ptr<GClient> client = MakeClient();
    ASSERT_TRUE(JoinDirectly(*client, gamePort_)) << HostLog();
    client->SendChat("6*7");
    ASSERT_TRUE(WaitFor([&] { return Heard(world_.ConsoleLines, "==>  42"); }, client.get())) << HostLog();
    EXPECT_TRUE(Heard(world_.ConsoleLines, "6*7")) << "the line's echo";
    EXPECT_NE(HostLog().find("console line of player " + std::to_string(client->Local.PlayerId) + ": 6*7"),
              std::string::npos);
    // Control characters of the line arrive as blanks; the line runs as
    // the console runs it, nothing else.
    client->SendChat("1+\x01" "2");
    ASSERT_TRUE(WaitFor([&] { return Heard(world_.ConsoleLines, "==>  3"); }, client.get())) << HostLog();
    EXPECT_TRUE(Heard(world_.ConsoleLines, "1+ 2"));
}

}  // namespace

