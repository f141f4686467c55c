// The NAT traversal peer: connecting, message validation, the datagram
// hook and the punch-through and proxy clients' gates, on loopback.
#include "platform/net/udppeer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/net/facilitator.h"
#include "platform/net/udppeerplugins.h"

namespace {

// Runs real peers against one another over UDP on the loopback address, which is written here as a
// host-order number. The tests start on port 0 so that the system picks a free port, then connect
// or send and poll for the message they expect. Datagrams that a peer would not build itself go
// out through a plain socket. The plugin tests put a facilitator between the peers and check what
// it passes on and what a client believes. Where something must be dropped, a good message follows
// it, and its arrival as the first one shows that the others were discarded.
constexpr uint32_t kLoopback = 0x7F000001;

// Polls every 2 ms, so the default of 2000 gives 1000 tries, or about two seconds. The packet
// handed out is used up, so tests have to take messages in the order they arrive. On false the
// caller must not look at the packet, which is why the tests assert on the result.
bool ReceiveWithin(UdpPeer& p, PeerPacket* out, int ms = 2000) {
    for (int i = 0; i < ms / 2; ++i) {
        if (p.Receive(out)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST(UdpPeer, ConnectsDeliversMessagesAndReportsDisconnects) {
    UdpPeer a, b;
    ASSERT_TRUE(a.Startup(4, 0, kLoopback));
    ASSERT_TRUE(b.Startup(4, 0, kLoopback));
    // The accepting side has to allow incoming connections first; the next test leaves this out to
    // make an attempt fail.
    b.SetMaximumIncomingConnections(4);
    EXPECT_LT(a.MyGuid().g, 1u << 24);
    EXPECT_FALSE(a.MyGuid() == b.MyGuid());
    // True means that the attempt has begun. Its outcome comes later as a message, kAccepted here
    // and kAttemptFailed in the next test.
    ASSERT_TRUE(a.Connect("127.0.0.1", b.BoundAddress().port, 3, 100));
    PeerPacket p;
    ASSERT_TRUE(ReceiveWithin(a, &p));
    EXPECT_EQ(p.data[0], peermsg::kAccepted);
    EXPECT_EQ(p.guid, b.MyGuid());
    EXPECT_EQ(a.ConnectionList(), std::vector<PeerAddress>{b.BoundAddress()});
    // This notice must be taken off before the data message sent below can be seen.
    ASSERT_TRUE(ReceiveWithin(b, &p));
    EXPECT_EQ(p.data[0], peermsg::kNewIncoming);

    ASSERT_TRUE(a.Send(PeerWriter(200).U32(0xA1B2C3D4).Bytes(), b.BoundAddress()));
    ASSERT_TRUE(ReceiveWithin(b, &p));
    // The reader starts behind the type byte, so the first number it gives is the one written
    // after 200.
    PeerReader r(p.data);
    uint32_t v = 0;
    EXPECT_EQ(p.data[0], 200);
    EXPECT_TRUE(r.U32(&v));
    EXPECT_EQ(v, 0xA1B2C3D4u);
    uint8_t extra = 0;
    EXPECT_FALSE(r.U8(&extra)) << "nothing left to read";
    EXPECT_EQ(p.address, a.BoundAddress());

    a.Shutdown(0);
    ASSERT_TRUE(ReceiveWithin(b, &p));
    EXPECT_EQ(p.data[0], peermsg::kDisconnected);
    EXPECT_TRUE(b.ConnectionList().empty());
}

TEST(UdpPeer, ConnectionAttemptsEndAndPortsTakenFail) {
    UdpPeer a, nobody;
    ASSERT_TRUE(a.Startup(4, 0, kLoopback));
    ASSERT_TRUE(nobody.Startup(4, 0, kLoopback));  // accepts no incoming connection
    ASSERT_TRUE(a.Connect("127.0.0.1", nobody.BoundAddress().port, 2, 50));
    PeerPacket p;
    ASSERT_TRUE(ReceiveWithin(a, &p));
    EXPECT_EQ(p.data[0], peermsg::kAttemptFailed);
    // Text that is no address fails at once, with no attempt and no message to wait for.
    EXPECT_FALSE(a.Connect("not an address", 1, 2, 50));

    UdpPeer c;
    // The first peer still holds this port. A failed start must leave the peer inactive.
    EXPECT_FALSE(c.Startup(4, a.BoundAddress().port, kLoopback)) << "port taken";
    EXPECT_FALSE(c.IsActive());
}

TEST(UdpPeer, MalformedDatagramsAreDroppedAndTheHookSeesEverythingFirst) {
    UdpPeer a;
    ASSERT_TRUE(a.Startup(4, 0, kLoopback));
    // Atomic, so the count holds whichever thread calls the hook.
    std::atomic<int> hooked{0};
    a.SetDatagramHook([&](const uint8_t* d, size_t n, const PeerAddress&, int socket) {
        ++hooked;
        EXPECT_EQ(socket, a.Socket());
        // Returning false consumes the datagram. The size of 13 is one type byte, eight bytes of
        // sender and four of content.
        return !(n == 13 && d[0] == 0xEE);  // consumes one kind
    });
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = a.BoundAddress().ToSockaddr();
    auto send = [&](std::vector<uint8_t> d) {
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    const std::vector<uint8_t> cases[] = {
        {200},                                                  // shorter than the header
        {200, 0, 0, 0, 0, 0, 0, 0},                             // one byte short
        {200, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // the unassigned sender
        {0xEE, 0, 0, 0, 0, 0, 0, 0, 9, 1, 2, 3, 4},             // consumed by the hook
        std::vector<uint8_t>(kPeerMaxDatagram + 1, 7),          // too long
    };
    for (const auto& c : cases) send(c);
    // The sender takes eight bytes, high byte first, which makes it 5 here. The peer hands on the
    // type and the content without them, so 201 and 42 are left.
    send({201, 0, 0, 0, 0, 0, 0, 0, 5, 42});  // a sound one last
    PeerPacket p;
    ASSERT_TRUE(ReceiveWithin(a, &p));
    EXPECT_EQ(p.data, (std::vector<uint8_t>{201, 42}));
    EXPECT_EQ(p.guid, PeerGuid::Of(5));
    EXPECT_FALSE(a.Receive(&p));
    // Six datagrams were sent, five cases and the sound one. The consumed one counts too, since
    // the hook adds to the count before it decides.
    EXPECT_EQ(hooked, 5) << "all but the oversized one";
    close(fd);
}

TEST(UdpPeerPlugins, PunchResultsCountOnlyFromTheFacilitatorAndOurOwnPunches) {
    UdpPeer a, stranger;
    ASSERT_TRUE(a.Startup(4, 0, kLoopback));
    ASSERT_TRUE(stranger.Startup(4, 0, kLoopback));
    NatPunchClient punch;
    a.AttachPlugin(&punch);
    Facilitator f;
    ASSERT_TRUE(f.Start(0, kLoopback, {}));
    const PeerAddress facilitator{kLoopback, f.Port()};
    // This call is where the client learns the facilitator's address; the forged messages below
    // come from another one.
    punch.FindRouterPortStride(a, facilitator);
    int successes = 0;
    punch.SetSuccessCallback([&](const PeerGuid&) { ++successes; });
    // A stranger claims a punch succeeded, introduces a peer, fails a punch.
    const std::vector<uint8_t> forged[] = {
        PeerWriter(peermsg::kPunchSucceeded).Bytes(),
        PeerWriter(peermsg::kConnectAt).Guid(PeerGuid::Of(9)).U8(1).Address(stranger.BoundAddress()).Bytes(),
        PeerWriter(peermsg::kPunchFailed).Guid(PeerGuid::Of(9)).Bytes(),
        PeerWriter(peermsg::kPortQuery).Guid(PeerGuid::Of(9)).Bytes(),
    };
    // The stranger never connected: a message can reach a peer without a connection, so the plugin
    // has to judge the source itself.
    for (const auto& m : forged) stranger.Send(m, a.BoundAddress());
    stranger.Send(PeerWriter(250).Bytes(), a.BoundAddress());  // a marker behind them
    PeerPacket p;
    ASSERT_TRUE(ReceiveWithin(a, &p));
    EXPECT_EQ(p.data[0], 250) << "every forged packet was swallowed";
    EXPECT_EQ(successes, 0);
    // The plugin is declared after the peer and so destroyed before it; detaching first keeps the
    // peer from holding a pointer to a dead plugin.
    a.DetachPlugin(&punch);
}

TEST(UdpPeerPlugins, TheFacilitatorBoundsListsAndProxiesOnlyForConnectedTargets) {
    Facilitator::Settings s;
    Facilitator f;
    ASSERT_TRUE(f.Start(0, kLoopback, s));
    UdpPeer host, client;
    ASSERT_TRUE(host.Startup(4, 0, kLoopback));
    ASSERT_TRUE(client.Startup(4, 0, kLoopback));
    ASSERT_TRUE(host.Connect("127.0.0.1", f.Port(), 3, 100));
    ASSERT_TRUE(client.Connect("127.0.0.1", f.Port(), 3, 100));
    PeerPacket p;
    // Both acceptance messages are taken off here, or the later receives would return them in
    // place of the forwarded list.
    ASSERT_TRUE(ReceiveWithin(host, &p));
    ASSERT_TRUE(ReceiveWithin(client, &p));
    const PeerAddress at{kLoopback, f.Port()};

    // A member list of 33 names is not passed on; one of 2 is.
    PeerWriter big(peermsg::kMemberList);
    big.Guid(client.MyGuid()).U32(33);
    for (int i = 0; i < 33; ++i) big.Guid(PeerGuid::Of(1000 + i));
    host.Send(big.Bytes(), at);
    PeerWriter lying(peermsg::kMemberList);
    // The count has to agree with the names that really follow, not just stay under the limit.
    lying.Guid(client.MyGuid()).U32(5).Guid(PeerGuid::Of(1));  // says 5, holds 1
    host.Send(lying.Bytes(), at);
    host.Send(PeerWriter(peermsg::kMemberList)
                  .Guid(client.MyGuid())
                  .U32(2)
                  .Guid(PeerGuid::Of(7))
                  .Guid(PeerGuid::Of(8))
                  .Bytes(),
              at);
    // The host sent the good list last, so had either bad one been passed on, it would have come
    // out here first.
    ASSERT_TRUE(ReceiveWithin(client, &p));
    PeerReader r(p.data);
    uint32_t n = 0;
    EXPECT_EQ(p.data[0], peermsg::kMemberList);
    // The count follows the type directly: the identifier of the addressee, which the host wrote
    // before it, is gone from the forwarded list.
    EXPECT_TRUE(r.U32(&n));
    EXPECT_EQ(n, 2u);

    // Proxy requests: for a target that is not connected, and for one that is.
    struct Results : ProxyResultHandler {
        // Each callback adds its own number, so the list shows which results came and in what
        // order.
        std::vector<int> codes;
        Result last;
        void OnForwardingSuccess(const Result& r) override { codes.push_back(0), last = r; }
        void OnForwardingNotification(const Result& r) override { codes.push_back(1), last = r; }
        void OnNoServersOnline(const Result&) override { codes.push_back(2); }
        void OnRecipientNotConnected(const Result&) override { codes.push_back(3); }
        void OnAllServersBusy(const Result&) override { codes.push_back(4); }
        void OnForwardingInProgress(const Result&) override { codes.push_back(5); }
    } results;
    ProxyClient proxy;
    proxy.SetResultHandler(&results);
    client.AttachPlugin(&proxy);
    ASSERT_TRUE(proxy.RequestForwarding(client, at, PeerAddress{}, PeerGuid::Of(424242), 1000));
    ASSERT_TRUE(proxy.RequestForwarding(client, at, PeerAddress{}, host.MyGuid(), 1000));
    // The answers come through the handler, so the packets received here are ignored. The loop
    // gives up after 500 rounds of 2 ms, about a second.
    for (int i = 0; i < 500 && results.codes.size() < 2; ++i) {
        client.Receive(&p);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(results.codes, (std::vector<int>{3, 0}));
    EXPECT_EQ(results.last.proxyIp, "127.0.0.1");
    // The refused request left no result behind, so this one belongs to the connected target.
    EXPECT_EQ(results.last.targetGuid, host.MyGuid());
    client.DetachPlugin(&proxy);
}

TEST(UdpPeerPlugins, TheFacilitatorTakesNoMessageInAnotherSystemsName) {
    Facilitator f;
    ASSERT_TRUE(f.Start(0, kLoopback, {}));
    UdpPeer host, client;
    ASSERT_TRUE(host.Startup(4, 0, kLoopback));
    ASSERT_TRUE(client.Startup(4, 0, kLoopback));
    ASSERT_TRUE(host.Connect("127.0.0.1", f.Port(), 3, 100));
    ASSERT_TRUE(client.Connect("127.0.0.1", f.Port(), 3, 100));
    PeerPacket p;
    ASSERT_TRUE(ReceiveWithin(host, &p));
    ASSERT_TRUE(ReceiveWithin(client, &p));
    const PeerAddress at{kLoopback, f.Port()};
    // A stranger's datagram carries the host's identifier and says the host
    // is busy; the client's punch request behind it must still reach the host.
    std::vector<uint8_t> forged = {peermsg::kPunchStatus};
    // Writes the identifier high byte first: the shift runs from 56 for the first byte down to 0
    // for the eighth.
    for (int i = 0; i < 8; ++i) forged.push_back(static_cast<uint8_t>(host.MyGuid().g >> (56 - 8 * i)));
    // The writer always begins with a type byte. It is a dummy here, and the +1 below leaves it
    // out, so just the encoded fields are appended.
    const std::vector<uint8_t> body = PeerWriter(0).Guid(PeerGuid{}).U32(1).Bytes();
    forged.insert(forged.end(), body.begin() + 1, body.end());
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_TRUE(UdpPeer::SendRaw(fd, forged.data(), forged.size(), at));
    // Gives the facilitator time to take in the forgery. If the punch request were handled first,
    // the test would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    client.Send(PeerWriter(peermsg::kPunchRequest).Guid(host.MyGuid()).Bytes(), at);
    ASSERT_TRUE(ReceiveWithin(host, &p)) << "the forged busy flag held the punch back";
    EXPECT_EQ(p.data[0], peermsg::kPortQuery);
    // The client has not been told of a busy host or a failed punch either.
    EXPECT_FALSE(client.Receive(&p));
    close(fd);
}

}  // namespace
