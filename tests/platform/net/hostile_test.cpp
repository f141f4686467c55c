// Nothing from the network is trusted: random datagrams, peers that break
// the handshake and probe floods leave the ends working.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "netkit.h"

using namespace nettest;

namespace {

// Feeds a host and a client bad or excessive input over loopback and checks what reaches their
// handlers. Plain UDP sockets send noise and probe floods, while RawEnd is a bare ENet end that
// builds the handshake by hand, as a player facing the real server or as a host facing the real
// client. Recorder counts show what got through; the host's own player accounts for one
// CreatePlayer. The handshake tests pump for 200 ms before they expect silence, so the other side
// has had time to react. The rate limiter is also tested alone, with times passed in.
class HostileTest : public LoopbackTest {
protected:
    // Takes address and port in host byte order and converts both, as sockaddr_in wants network
    // order.
    static sockaddr_in Loop(uint16_t port, in_addr_t host = INADDR_LOOPBACK) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(host);
        a.sin_port = htons(port);
        return a;
    }
    // Port 0 lets the system pick a free port. SO_BROADCAST is needed because one test sends to
    // the loopback broadcast address, which is refused without it. The caller closes the
    // descriptor.
    static int Udp() {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        sockaddr_in a = Loop(0);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        return fd;
    }
    NetProbe Probe() const {
        NetProbe p;
        p.Application = app_;
        p.Nonce = 77;
        return p;
    }
};

TEST_F(HostileTest, TenThousandRandomDatagramsLeaveTheHostWorking) {
    Recorder hostRec;
    NetServer server;
    ASSERT_TRUE(StartHost(server, hostRec, Desc(4)));
    const int fd = Udp();
    const sockaddr_in targets[] = {Loop(server.GamePort()), Loop(discoveryPort_, 0x7FFFFFFF)};
    // The fixed seed repeats the same bytes on each run, so a failure can be reproduced.
    std::mt19937 rng(20261215);
    std::vector<uint8_t> buf(1400);
    const std::vector<uint8_t> probe = NetWriteProbe(Probe());
    for (int i = 0; i < 10000; ++i) {
        // Lengths run from 0 to 1399, so empty datagrams are sent too.
        const size_t n = rng() % buf.size();
        for (size_t k = 0; k < n; ++k) buf[k] = static_cast<uint8_t>(rng());
        switch (i % 4) {
        case 1:  // our magic with a random tail
            if (n >= 5) std::copy(probe.begin(), probe.begin() + 5, buf.begin());
            break;
        case 2:  // a probe with random bytes in its fields
            // Sends a full probe's length whatever n is, so bytes past n are left over from
            // earlier rounds. The continue skips the shared sendto below, which would send the
            // buffer a second time.
            std::copy(probe.begin(), probe.begin() + 5, buf.begin());
            sendto(fd, buf.data(), kNetProbeSize, 0, reinterpret_cast<const sockaddr*>(&targets[i % 2]),
                   sizeof(sockaddr_in));
            continue;
        default: break;
        }
        sendto(fd, buf.data(), n, 0, reinterpret_cast<const sockaddr*>(&targets[i % 2]), sizeof(sockaddr_in));
    }
    close(fd);
    // Still finds, admits and hears a player.
    Recorder clientRec;
    NetClient client;
    ASSERT_EQ(Join(client, clientRec, server.GamePort()), NetResult::Ok);
    const uint8_t hello[] = {1, 2, 3};
    ASSERT_EQ(client.Send(hello, sizeof hello, 0, kNetSendGuaranteed), NetResult::Ok);
    ASSERT_TRUE(hostRec.WaitFor(NetMsg::Receive));
    EXPECT_EQ(hostRec.First(NetMsg::Receive).data, std::vector<uint8_t>(hello, hello + 3));
    // Nothing of the noise reached the handler.
    EXPECT_EQ(hostRec.Count(NetMsg::IndicateConnect), 1u);
    // The host's own player and the one that joined.
    EXPECT_EQ(hostRec.Count(NetMsg::CreatePlayer), 2u);
    EXPECT_EQ(hostRec.Count(NetMsg::Receive), 1u);
    EXPECT_EQ(hostRec.Count(NetMsg::DestroyPlayer), 0u);
}

TEST_F(HostileTest, ProbesAreAnsweredAtABoundedRatePerSource) {
    Recorder hostRec;
    NetServer server;
    ASSERT_TRUE(StartHost(server, hostRec, Desc()));
    const int fd = Udp();
    const std::vector<uint8_t> probe = NetWriteProbe(Probe());
    const sockaddr_in to = Loop(server.GamePort());
    for (int i = 0; i < 300; ++i)
        sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    size_t answers = 0;
    // Each recv waits up to 300 ms; the first one to time out returns -1 and ends the loop, so the
    // count is complete once the host falls silent.
    timeval wait{0, 300000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    uint8_t buf[1500];
    NetAnswer a;
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0) break;
        ASSERT_TRUE(NetReadAnswer(buf, static_cast<size_t>(n), a));
        EXPECT_EQ(a.Nonce, 77u);
        ++answers;
    }
    close(fd);
    EXPECT_GE(answers, 1u);
    // The burst and what refills while the probes come in.
    EXPECT_LE(answers, static_cast<size_t>(NetRateLimiter::kBurst) + 5);
}

// The numbers show a bucket of 20 that regains one answer per 100 ms: at 1000 it is emptied, at
// 1050 it holds 0.5 and refuses, at 1200 it holds 2 and allows. Sources 1 and 2 are already known
// when the last loop adds kMaxSources more, which takes the table past its size.
TEST(RateLimiterTest, EachSourceHasItsOwnBucketThatRefillsWithTime) {
    NetRateLimiter limiter;
    size_t allowed = 0;
    for (int i = 0; i < 100; ++i) allowed += limiter.Allow(1, 1000);
    EXPECT_EQ(allowed, 20u);
    EXPECT_TRUE(limiter.Allow(2, 1000));   // another source is not held back
    EXPECT_FALSE(limiter.Allow(1, 1050));  // half an answer refilled
    EXPECT_TRUE(limiter.Allow(1, 1200));   // two refilled
    // Past the table's size the idlest source is forgotten, never refused.
    for (uint32_t s = 10; s < 10 + NetRateLimiter::kMaxSources; ++s) EXPECT_TRUE(limiter.Allow(s, 2000));
}

// A raw ENet end speaking our packets by hand.
class RawEnd {
public:
    // With port 0 the system chooses, so the real port is read back from the socket. ENet wants
    // the host in network order but the port in host order, hence the single htonl.
    explicit RawEnd(uint16_t port = 0) {
        NetEnsureEnet();
        ENetAddress a{};
        a.host = htonl(INADDR_LOOPBACK);
        a.port = port;
        host_ = enet_host_create(&a, 4, 2, 0, 0);
        ENetAddress bound{};
        enet_socket_get_address(host_->socket, &bound);
        port_ = bound.port;
    }
    ~RawEnd() { enet_host_destroy(host_); }
    uint16_t Port() const { return port_; }
    // Only starts the connect; it completes while Await services the host. The data value reaches
    // the other end with its connect event.
    ENetPeer* Connect(uint16_t port, uint32_t data) {
        ENetAddress a{};
        a.host = htonl(INADDR_LOOPBACK);
        a.port = port;
        return enet_host_connect(host_, &a, 2, data);
    }
    // Services until an event of the type comes (true) or the time ends.
    bool Await(ENetEventType type, ENetEvent* out = nullptr, int ms = 3000) {
        const uint32_t until = NetNowMs() + ms;
        ENetEvent ev;
        // The signed difference keeps working when the millisecond counter wraps: with until = 5
        // and now = 0xFFFFFFFB it gives 10, still time left.
        while (static_cast<int32_t>(until - NetNowMs()) > 0) {
            if (enet_host_service(host_, &ev, 10) <= 0) continue;
            if (ev.type == type) {
                // A caller that passes out takes over the packet and must destroy it; otherwise it
                // is destroyed here. Events of other types are dropped along the way, so awaits
                // must follow the order in which events arrive.
                if (out) *out = ev;
                else if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                return true;
            }
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        }
        return false;
    }
    void Send(ENetPeer* peer, const std::vector<uint8_t>& bytes) {
        // ENet copies the bytes here, so a temporary vector will do. Reliable packets on one
        // channel arrive in the order sent, which the tests build on.
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }
    // ENet never reports an event of type NONE, so this services the host for the full time and
    // discards what arrives.
    void Pump(int ms) { Await(ENET_EVENT_TYPE_NONE, nullptr, ms); }

private:
    ENetHost* host_;
    uint16_t port_ = 0;
};

TEST_F(HostileTest, APeerThatBreaksTheHandshakeIsNeverHeard) {
    Recorder hostRec;
    NetServer server;
    ASSERT_TRUE(StartHost(server, hostRec, Desc()));

    // Another program's connect: dropped at once.
    RawEnd stranger;
    stranger.Connect(server.GamePort(), 0x12345678);
    // ENet finishes its own connect before the server can judge the data value, so the stranger
    // sees a connect first and then the disconnect.
    EXPECT_TRUE(stranger.Await(ENET_EVENT_TYPE_CONNECT));
    EXPECT_TRUE(stranger.Await(ENET_EVENT_TYPE_DISCONNECT));

    RawEnd rogue;
    ENetPeer* peer = rogue.Connect(server.GamePort(), kNetConnectMagic);
    ASSERT_TRUE(rogue.Await(ENET_EVENT_TYPE_CONNECT));
    ENetEvent ev;
    ASSERT_TRUE(rogue.Await(ENET_EVENT_TYPE_RECEIVE, &ev));
    NetPacket challenge;
    ASSERT_TRUE(NetReadPacket(ev.packet->data, ev.packet->dataLength, challenge));
    ASSERT_EQ(challenge.Kind, NetKind::Challenge);
    enet_packet_destroy(ev.packet);

    // Data before joining, the host's own kinds and a cut join: all dropped.
    rogue.Send(peer, {static_cast<uint8_t>(NetKind::Data), 1, 2, 3});
    rogue.Send(peer, NetWriteAccept(5, 6));
    rogue.Send(peer, NetWriteRefuse(NetResult::SessionFull));
    rogue.Send(peer, NetWriteChallenge(challenge.Challenge, challenge.Instance, false));
    std::vector<uint8_t> join = NetWriteJoin(app_, NetGuid(), {}, {"x", 0, 0}, nullptr, 0);
    // One byte short of a proper join; the whole one is kept for later, to show that the same
    // connection is still accepted after all this.
    rogue.Send(peer, std::vector<uint8_t>(join.begin(), join.end() - 1));
    rogue.Send(peer, {0x77, 0, 0});
    rogue.Pump(200);
    EXPECT_EQ(hostRec.Count(NetMsg::IndicateConnect), 0u);
    EXPECT_EQ(hostRec.Count(NetMsg::Receive), 0u);
    EXPECT_EQ(hostRec.Count(NetMsg::CreatePlayer), 1u);

    // A proper join is taken; a second join and its data as a player only once.
    rogue.Send(peer, join);
    ASSERT_TRUE(rogue.Await(ENET_EVENT_TYPE_RECEIVE, &ev));
    NetPacket accept;
    ASSERT_TRUE(NetReadPacket(ev.packet->data, ev.packet->dataLength, accept));
    EXPECT_EQ(accept.Kind, NetKind::Accept);
    enet_packet_destroy(ev.packet);
    rogue.Send(peer, join);
    rogue.Send(peer, {static_cast<uint8_t>(NetKind::Data), 9});
    // The second join was sent ahead of this data on the same ordered channel, so once the data is
    // heard the join has been dealt with and the count of 1 is final.
    ASSERT_TRUE(hostRec.WaitFor(NetMsg::Receive));
    EXPECT_EQ(hostRec.Count(NetMsg::IndicateConnect), 1u);
    // The handler gets the payload without the leading kind byte: {Data, 9} arrives as {9}.
    EXPECT_EQ(hostRec.First(NetMsg::Receive).data, std::vector<uint8_t>{9});
    EXPECT_EQ(hostRec.First(NetMsg::Receive).player, accept.OwnId);
}

TEST_F(HostileTest, AClientTakesOnlyWhatItsHostMaySendWhenItMaySendIt) {
    RawEnd fake;
    Recorder clientRec;
    NetClient client;
    ASSERT_EQ(client.Initialize(&clientRec, &Recorder::Handler, 0), NetResult::Ok);
    NetAppDesc d;
    d.Application = app_;
    ASSERT_EQ(client.Connect(d, At("127.0.0.1", fake.Port()), NetAddress(), nullptr, 0, nullptr), NetResult::Pending);
    ENetEvent ev;
    // The event's peer is the fake host's only way to write back to the client.
    ASSERT_TRUE(fake.Await(ENET_EVENT_TYPE_CONNECT, &ev));
    ENetPeer* peer = ev.peer;
    // Data and an accept before any challenge: dropped.
    fake.Send(peer, {static_cast<uint8_t>(NetKind::Data), 4, 4});
    fake.Send(peer, NetWriteAccept(5, 6));
    // A join is what a client sends, so a client must not act on one either.
    fake.Send(peer, NetWriteJoin(app_, NetGuid(), {}, {}, nullptr, 0));
    fake.Pump(200);
    EXPECT_EQ(clientRec.Count(NetMsg::ConnectComplete), 0u);
    EXPECT_EQ(clientRec.Count(NetMsg::Receive), 0u);
    EXPECT_FALSE(client.IsConnected());
    // A refusal ends the connect with its code, and nothing after it counts.
    fake.Send(peer, NetWriteRefuse(NetResult::InvalidPassword));
    fake.Send(peer, {static_cast<uint8_t>(NetKind::Data), 4, 4});
    ASSERT_TRUE(clientRec.WaitFor(NetMsg::ConnectComplete));
    // Gives the data sent after the refusal time to arrive, so the counts below would show it or a
    // second completion.
    fake.Pump(200);
    EXPECT_EQ(clientRec.First(NetMsg::ConnectComplete).result, NetResult::InvalidPassword);
    EXPECT_EQ(clientRec.Count(NetMsg::ConnectComplete), 1u);
    EXPECT_EQ(clientRec.Count(NetMsg::Receive), 0u);
}

}  // namespace
