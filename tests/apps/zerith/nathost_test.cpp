// The whole program hosting for the internet: `zerith dedicated` with
// HostInternet 1 registers with a facilitator on loopback, publishes its
// traversal peer id in its host record, keeps a master-server client and
// answers a client that punches to that id while it runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "basic/files/options.h"
#include "net/nat/natmanager.h"
#include "net/session/gclient.h"
#include "net/session/sessionfixture.h"
#include "platform/net/client.h"
#include "platform/net/facilitator.h"
#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& done, GClient* client) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        client->Tick(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void SetLine(std::string& text, const std::string& key, const std::string& value) {
    const size_t at = text.find("\t" + key + " ");
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = text.find('\n', at);
    text.replace(at, end - at, "\t" + key + " " + value);
}

TEST(InternetHost, PublishesItsPeerIdAndAnswersPunches) {
    quarn::test::TempDir tmp;
    const fs::path root = tmp.Path() / "game";
    fs::create_directories(root);
    zerithrun::MakeGameCopy(root);
    const uint16_t gamePort = NetFreeLoopbackPort(), discoveryPort = NetFreeLoopbackPort();
    Facilitator facilitator;
    ASSERT_TRUE(facilitator.Start(0, 0x7F000001, {}));
    // The peer port: a free one. UPnP: a local address where no gateway
    // answers, so the program never searches the network for one.
    const uint16_t peerPort = NetFreeLoopbackPort();
    const uint16_t noGateway = NetFreeLoopbackPort();

    const fs::path ini = root / "options" / "Multiplayer.ini";
    std::string text = zerithrun::Slurp(ini);
    SetLine(text, "Port", std::to_string(gamePort));
    SetLine(text, "HostInternet", "1");
    SetLine(text, "RakNetServerIP", "\"127.0.0.1\"");
    std::ofstream(ini, std::ios::binary) << text;

    NetUseLoopbackForTests(discoveryPort);
    const OptionsBlock saved = Options::Block;
    Options::Block.Multiplayer.Port = 0;
    Options::Block.Misc.GameName[0] = 0;
    const pid_t pid = zerithrun::SpawnZerith(
        root, "",
        {"QUARN_NET_TEST_PORT=" + std::to_string(discoveryPort),
         "QUARN_NAT_FACILITATOR_PORT=" + std::to_string(facilitator.Port()),
         "QUARN_NAT_PEER_PORT=" + std::to_string(peerPort),
         "QUARN_NAT_UPNP_URL=http://127.0.0.1:" + std::to_string(noGateway) + "/rootDesc.xml"},
        {"dedicated"});
    ASSERT_NE(pid, 0);
    const auto log = [&] { return zerithrun::Slurp(root / "log" / "zerith.log"); };

    sessiontest::FakeWorld world;
    {
        auto client = std::make_unique<GClient>(&world);
        client->FavouritesFile = (tmp.Path() / "favourites.dat").string();
        client->LogFolder = tmp.Path().string();
        ASSERT_TRUE(client->Init());
        client->RefreshServerList(listsrc::Lan, true);
        ASSERT_TRUE(WaitFor([&] { return client->ServerCount() == 1; }, client.get())) << log();
        const ServerListEntry entry = client->CopyServerList()[0];
        const PeerGuid published = PeerGuid::FromText(entry.Host.NatPeerId);
        ASSERT_TRUE(published.Assigned()) << "host record peer id \"" << entry.Host.NatPeerId << "\"\n"
                                          << log();
        EXPECT_EQ(facilitator.Count(peermsg::kNatTypeRequest), 1);
        EXPECT_NE(log().find("NAT traversal: hosting as peer " + published.ToText()), std::string::npos)
            << log();
        // An internet host keeps a master-server client (the panel's line).
        EXPECT_NE(log().find("multiplayer host: master-server client ready for 127.0.0.1:"), std::string::npos)
            << log();

        // A client reaches the running host by that id through the facilitator.
        UdpPeer::OverrideLocalIps({"127.0.0.2"});
        NatConfig c;
        c.peerPort = 0;
        c.bindIp = 0x7F000001;
        c.facilitatorPort = facilitator.Port();
        c.gamePort = NetFreeLoopbackPort();
        NatManager puncher(c);
        EXPECT_TRUE(puncher.PunchToHost(entry.Host.NatPeerId)) << log();
        EXPECT_EQ(puncher.GetState(), NatManager::kClientReady);
        puncher.Shutdown(0);
        UdpPeer::OverrideLocalIps({});
    }

    kill(pid, SIGTERM);  // our own child, by its id
    int status = 0;
    for (int i = 0; i < 600 && waitpid(pid, &status, WNOHANG) != pid; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_NE(log().find("UPnP: no connected internet gateway"), std::string::npos);
    NetUseLoopbackForTests(0);
    Options::Block = saved;
}

}  // namespace
