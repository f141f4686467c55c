// Finding hosts: answers to probes on loopback.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "netkit.h"
#include "platform/net/address.h"

using namespace nettest;

namespace {

// Checks how a client finds hosts and how free test ports are drawn. Enumerate prepares a client
// and starts repeated probes; the answers pile up in the client's Recorder, which the tests wait
// on, count and search. Recorders are declared ahead of the ends that call them, so they are
// destroyed after them. That no further answer comes is shown by a 400 ms wait that must run out.
// The last test needs no host: it binds the ports it draws.
class DiscoveryTest : public LoopbackTest {
protected:
    // Starts a local-network enumeration (probes every 50 ms).
    uint32_t Enumerate(NetClient& client, Recorder& rec, const NetAddress& host = NetAddress()) {
        uint32_t handle = 0;
        const NetResult init = client.Initialize(&rec, &Recorder::Handler, 0);
        // The cancelling test calls this twice on one client, so AlreadyInitialized is as good as
        // Ok here.
        EXPECT_TRUE(init == NetResult::Ok || init == NetResult::AlreadyInitialized);
        NetAppDesc d;
        d.Application = app_;
        // The 0 before the 50 is the probe count and sets no limit, so probing goes on until it is
        // cancelled or the client ends. Pending means the answers come later, through the handler.
        EXPECT_EQ(client.EnumHosts(d, host, NetAddress(), 0, 50, 0, nullptr, &handle), NetResult::Pending);
        return handle;
    }
};

TEST_F(DiscoveryTest, AnswerCarriesTheExactDescriptionPlayersAndARoundTrip) {
    Recorder hostRec, clientRec;
    NetServer server;
    NetAppDesc desc = Desc(4);
    // Fills the block to its limit with differing bytes (3, 10, 17 and so on, cut to 8 bits), so a
    // shortened or shifted copy would not compare equal.
    for (size_t i = 0; i < kNetMaxReservedData; ++i) desc.ReservedData.push_back(static_cast<uint8_t>(i * 7 + 3));
    ASSERT_TRUE(StartHost(server, hostRec, desc));
    NetAppDesc published;
    // Read back from the server to learn the Instance it publishes, which the answers must repeat.
    ASSERT_EQ(server.GetApplicationDesc(&published), NetResult::Ok);

    NetClient client;
    Enumerate(client, clientRec);
    // Every probe gets its answer: the same instance answers again.
    ASSERT_TRUE(clientRec.WaitFor(NetMsg::EnumHostsResponse, 2));
    const std::vector<Heard> answers = clientRec.All(NetMsg::EnumHostsResponse);
    for (const Heard& a : answers) {
        EXPECT_EQ(a.desc.ReservedData, desc.ReservedData);
        EXPECT_EQ(a.desc.Instance, published.Instance);
        EXPECT_EQ(a.desc.Application, app_);
        EXPECT_EQ(a.desc.CurrentPlayers, 1u);  // the host's own player
        EXPECT_EQ(a.desc.MaxPlayers, 4u);
        EXPECT_EQ(a.desc.SessionName, "Test Host");
        EXPECT_EQ(a.senderHost, "127.0.0.1");
        EXPECT_EQ(a.senderPort, server.GamePort());
        EXPECT_LT(a.roundTrip, 2000u);
    }

    // A joined player shows in the next answers.
    Recorder playerRec;  // outlives the client whose thread calls it
    NetClient player;
    ASSERT_EQ(Join(player, playerRec, server.GamePort()), NetResult::Ok);
    const size_t before = clientRec.Count(NetMsg::EnumHostsResponse);
    // Waits for two more answers, not one, because the first may have been under way before the
    // join. With 5 heard before, it waits for 7.
    ASSERT_TRUE(clientRec.WaitFor(NetMsg::EnumHostsResponse, before + 2));
    EXPECT_EQ(clientRec.All(NetMsg::EnumHostsResponse).back().desc.CurrentPlayers, 2u);
}

TEST_F(DiscoveryTest, TwoHostsOfOneMachineBothAnswerAndAChangedDescriptionShowsNext) {
    Recorder recA, recB, clientRec;
    NetServer a, b;
    ASSERT_TRUE(StartHost(a, recA, Desc()));
    ASSERT_TRUE(StartHost(b, recB, Desc()));
    ASSERT_NE(a.GamePort(), b.GamePort());
    NetClient client;
    Enumerate(client, clientRec);
    // Searches the whole history by port and name together. Both hosts start with the same name,
    // so the port tells them apart, and old answers cannot pass for the renamed host.
    const auto seen = [&](uint16_t port, const std::string& name) {
        for (const Heard& h : clientRec.All(NetMsg::EnumHostsResponse))
            if (h.senderPort == port && h.desc.SessionName == name) return true;
        return false;
    };
    const auto waitSeen = [&](uint16_t port, const std::string& name) {
        // Each round waits at most 200 ms for one more answer and then searches again, since a new
        // answer may come from the other host. The last search catches one that arrived just at
        // the deadline.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!seen(port, name) && std::chrono::steady_clock::now() < until)
            clientRec.WaitFor(NetMsg::EnumHostsResponse, clientRec.Count(NetMsg::EnumHostsResponse) + 1, 200);
        return seen(port, name);
    };
    EXPECT_TRUE(waitSeen(a.GamePort(), "Test Host"));
    EXPECT_TRUE(waitSeen(b.GamePort(), "Test Host"));

    NetAppDesc changed;
    // Starting from the current description keeps the other fields, so the name and the reserved
    // data are the only changes published.
    ASSERT_EQ(b.GetApplicationDesc(&changed), NetResult::Ok);
    changed.SessionName = "Renamed";
    changed.ReservedData = {1, 2, 3};
    ASSERT_EQ(b.SetApplicationDesc(changed), NetResult::Ok);
    EXPECT_TRUE(waitSeen(b.GamePort(), "Renamed"));
    for (const Heard& h : clientRec.All(NetMsg::EnumHostsResponse))
        if (h.desc.SessionName == "Renamed") EXPECT_EQ(h.desc.ReservedData, changed.ReservedData);
}

TEST_F(DiscoveryTest, OneHostIsFoundAtItsAddressAndOtherApplicationsAreNotAnswered) {
    Recorder hostRec, clientRec, otherRec;
    NetServer server;
    ASSERT_TRUE(StartHost(server, hostRec, Desc()));
    NetClient client;
    // Here the probe goes straight to the game port, which answers probes as well as carrying the
    // game.
    Enumerate(client, clientRec, At("127.0.0.1", server.GamePort()));
    ASSERT_TRUE(clientRec.WaitFor(NetMsg::EnumHostsResponse));
    EXPECT_EQ(clientRec.First(NetMsg::EnumHostsResponse).senderPort, server.GamePort());

    // A client of another application hears nothing.
    NetClient other;
    ASSERT_EQ(other.Initialize(&otherRec, &Recorder::Handler, 0), NetResult::Ok);
    NetAppDesc d;
    d.Application = NetGuid::Random();
    ASSERT_EQ(other.EnumHosts(d, NetAddress(), NetAddress(), 0, 50, 0, nullptr, nullptr), NetResult::Pending);
    // At one probe every 50 ms, 400 ms covers about 8 probes left unanswered.
    EXPECT_FALSE(otherRec.WaitFor(NetMsg::EnumHostsResponse, 1, 400));
}

TEST_F(DiscoveryTest, AfterCancellingNoAnswerReachesTheHandler) {
    Recorder hostRec, clientRec;
    NetServer server;
    ASSERT_TRUE(StartHost(server, hostRec, Desc()));
    NetClient client;
    const uint32_t handle = Enumerate(client, clientRec);
    ASSERT_TRUE(clientRec.WaitFor(NetMsg::EnumHostsResponse));
    ASSERT_EQ(client.Cancel(handle, 0), NetResult::Ok);
    // Counted after Cancel has returned, so answers delivered up to then are included and one more
    // would be a late one.
    const size_t heard = clientRec.Count(NetMsg::EnumHostsResponse);
    EXPECT_FALSE(clientRec.WaitFor(NetMsg::EnumHostsResponse, heard + 1, 400));
    // A cancelled handle is used up; cancelling it again is an error, not a silent success.
    EXPECT_EQ(client.Cancel(handle, 0), NetResult::InvalidHandle);

    // The same with every enumeration cancelled at once.
    Enumerate(client, clientRec);
    // Shows that the new enumeration delivers before it is cancelled; otherwise the silence
    // checked below would prove nothing.
    ASSERT_TRUE(clientRec.WaitFor(NetMsg::EnumHostsResponse, heard + 1));
    ASSERT_EQ(client.Cancel(0, kNetCancelEnum), NetResult::Ok);
    const size_t after = clientRec.Count(NetMsg::EnumHostsResponse);
    EXPECT_FALSE(clientRec.WaitFor(NetMsg::EnumHostsResponse, after + 1, 400));
}

TEST_F(DiscoveryTest, AFixedNumberOfProbesEndsByItself) {
    Recorder hostRec, clientRec;
    NetServer server;
    ASSERT_TRUE(StartHost(server, hostRec, Desc()));
    NetClient client;
    ASSERT_EQ(client.Initialize(&clientRec, &Recorder::Handler, 0), NetResult::Ok);
    NetAppDesc d;
    d.Application = app_;
    // Two probes, 30 ms apart, to a single host give two answers; a third would mean the count was
    // not kept.
    ASSERT_EQ(client.EnumHosts(d, NetAddress(), NetAddress(), 2, 30, 50, nullptr, nullptr), NetResult::Pending);
    ASSERT_TRUE(clientRec.WaitFor(NetMsg::EnumHostsResponse, 2));
    EXPECT_FALSE(clientRec.WaitFor(NetMsg::EnumHostsResponse, 3, 400));
}

}  // namespace

namespace {

// The free ports tests hand to the programs they start: free for UDP and
// TCP, and outside the range the system hands to sockets bound to port 0,
// so a program or test running beside cannot be given one by chance.
TEST(FreeLoopbackPort, IsBindableAndBelowTheEphemeralRange) {
    int low = 0, high = 0;
    // If the range cannot be read, low stays 0 and the comparison below is skipped; the ports must
    // still bind.
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        ASSERT_EQ(std::fscanf(f, "%d %d", &low, &high), 2);
        std::fclose(f);
    }
    std::set<uint16_t> seen;
    for (int i = 0; i < 20; ++i) {
        const uint16_t port = NetFreeLoopbackPort();
        ASSERT_NE(port, 0);
        if (low > 11000) EXPECT_LT(port, low);
        seen.insert(port);
        // UDP and TCP have separate port spaces, so a port free in one may be taken in the other.
        // Each socket is closed before the next is tried.
        for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
            const int fd = socket(AF_INET, type, 0);
            ASSERT_GE(fd, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << port;
            close(fd);
        }
    }
    // Of 20 draws at least 11 must differ: a few repeats are allowed, a fixed port is not.
    EXPECT_GT(seen.size(), 10u) << "drawn at random";
}

}  // namespace
