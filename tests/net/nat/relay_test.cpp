// Relays on loopback: wrapping, unwrapping, the gates on who may move or
// use a relay, forwarding through the host and expiry.
#include <gtest/gtest.h>

#include <algorithm>

#include "natkit.h"

using namespace nattest;

namespace {

const std::vector<uint8_t> kHello = {'h', 'e', 'l', 'l', 'o', '!'};

// A started host and client manager, each with a relay to the other and a
// socket standing for its session end.
class RelayPair : public NatFixture {
protected:
    void SetUp() override {
        NatFixture::SetUp();
        StartFacilitator();
        host = Manager();
        client = Manager();
        ASSERT_TRUE(host->Start());
        ASSERT_TRUE(client->Start());
        host->SetState(NatManager::kHost);
        client->SetState(NatManager::kClientReady);
        ASSERT_TRUE(host->AddRelayEntry(client->Peer()->BoundAddress(), hostGame.At(), &hostRelay,
                                        host->OwnGuid(), client->OwnGuid(), PeerAddress{}));
        ASSERT_TRUE(client->AddRelayEntry(host->Peer()->BoundAddress(), clientGame.At(), &clientRelay,
                                          client->OwnGuid(), host->OwnGuid(), PeerAddress{}));
    }
    void TearDown() override {
        client.reset();
        host.reset();
        NatFixture::TearDown();
    }
    PeerAddress HostAt() const { return host->Peer()->BoundAddress(); }
    PeerAddress ClientAt() const { return client->Peer()->BoundAddress(); }

    Udp hostGame, clientGame;
    PeerAddress hostRelay, clientRelay;
    std::unique_ptr<NatManager> host, client;
};

TEST_F(RelayPair, SessionDatagramsCrossBothWaysFromTheRelaySockets) {
    clientGame.SendTo(kHello, clientRelay);
    PeerAddress from;
    EXPECT_EQ(hostGame.Receive(&from), kHello);
    EXPECT_EQ(from, hostRelay);
    const std::vector<uint8_t> reply = {1, 2, 3};
    hostGame.SendTo(reply, hostRelay);
    EXPECT_EQ(clientGame.Receive(&from), reply);
    EXPECT_EQ(from, clientRelay);
}

TEST_F(RelayPair, WrappedDatagramsAreRecognisedByLengthAndMagic) {
    const uint32_t s = Low(client->OwnGuid()), r = Low(host->OwnGuid());
    struct Case {
        const char* what;
        std::vector<uint8_t> datagram;
        bool consumed;
    } cases[] = {
        {"12 bytes", Wrap(0xDEADF00D, s, r, {}), false},
        {"13 bytes", Wrap(0xDEADF00D, s, r, {42}), true},
        {"other magic", Wrap(0xDEADBEEF, s, r, kHello), false},
        {"through the host from a client that is no member", Wrap(0xDEADFA11, s, r, kHello), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!host->OnIncomingDatagram(c.datagram.data(), c.datagram.size(), ClientAt(), 0), c.consumed)
            << c.what;
        if (c.consumed) {
            EXPECT_EQ(hostGame.Receive(nullptr, 1000), std::vector<uint8_t>{42}) << c.what;
        }
    }
    EXPECT_TRUE(
        host->OnIncomingDatagram(cases[1].datagram.data(), cases[1].datagram.size(), PeerAddress{}, 0))
        << "no source: not ours";
    EXPECT_TRUE(host->OnIncomingDatagram(cases[1].datagram.data(), cases[1].datagram.size(),
                                         PeerAddress{0x7F000009, 1}, 0))
        << "from an address no relay knows";
}

TEST_F(RelayPair, ANewSourcePortOfTheSamePeerMovesTheRemoteAddress) {
    Udp moved;  // the client's router mapped it anew
    const uint32_t s = Low(client->OwnGuid()), r = Low(host->OwnGuid());
    struct Case {
        const char* what;
        PeerAddress from;
        uint32_t sender, receiver;
        bool moves;
    } cases[] = {
        {"another IP", PeerAddress{0x7F000003, moved.At().port}, s, r, false},
        {"a wrong receiver word", moved.At(), s, r + 1, false},
        {"a stranger's sender word", moved.At(), s + 1, r, false},
        {"the peer from a new port", moved.At(), s, r, true},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> d = Wrap(0xDEADF00D, c.sender, c.receiver, kHello);
        const bool consumed = !host->OnIncomingDatagram(d.data(), d.size(), c.from, 0);
        const PeerAddress now = host->Relays()[0].remoteAddress;
        EXPECT_EQ(now == c.from, c.moves) << c.what;
        EXPECT_EQ(consumed, c.moves) << c.what;
    }
    EXPECT_EQ(hostGame.Receive(), kHello);
}

TEST_F(RelayPair, ClientMakesARelayThroughTheHostOnlyForDatagramsFromTheHost) {
    client->SetHostGuid(host->OwnGuid());
    client->SetLocalGameAddress("127.0.0.1", clientGame.At().port);
    client->SetGamePort(clientGame.At().port);
    const uint32_t stranger = 0x00ABCDEF;
    const std::vector<uint8_t> d = Wrap(0xDEADFA11, stranger, Low(client->OwnGuid()), kHello);
    Udp elsewhere;
    EXPECT_TRUE(client->OnIncomingDatagram(d.data(), d.size(), elsewhere.At(), 0));
    EXPECT_EQ(client->FindRelayByGuid(PeerGuid::Of(stranger)), -1);

    EXPECT_FALSE(client->OnIncomingDatagram(d.data(), d.size(), HostAt(), client->Peer()->Socket()));
    const int i = client->FindRelayByGuid(PeerGuid::Of(stranger));
    ASSERT_GE(i, 0);
    const NatRelay relay = client->Relays()[static_cast<size_t>(i)];
    EXPECT_EQ(relay.viaAddress, HostAt());
    PeerAddress from;
    EXPECT_EQ(clientGame.Receive(&from), kHello);
    EXPECT_EQ(from, relay.relayAddress);
    // What the game answers goes back through the host, which forwards it
    // to that member's peer port.
    Udp strangerPeer;
    ASSERT_TRUE(host->AddRelayEntry(strangerPeer.At(), hostGame.At(), nullptr, host->OwnGuid(),
                                    PeerGuid::Of(stranger), PeerAddress{}));
    host->AddMember(client->OwnGuid());
    clientGame.SendTo({9, 9}, relay.relayAddress);
    EXPECT_EQ(strangerPeer.Receive(), Wrap(0xDEADFA11, Low(client->OwnGuid()), stranger, {9, 9}));
}

TEST_F(RelayPair, HostForwardsOnlyBetweenMembersAtTheirOwnAddresses) {
    Udp otherClient;  // a second member's peer port
    const PeerGuid other = PeerGuid::Of(0x00C0FFEE);
    ASSERT_TRUE(
        host->AddRelayEntry(otherClient.At(), hostGame.At(), nullptr, host->OwnGuid(), other, PeerAddress{}));
    const std::vector<uint8_t> d = Wrap(0xDEADFA11, Low(client->OwnGuid()), Low(other), kHello);

    EXPECT_TRUE(host->OnIncomingDatagram(d.data(), d.size(), ClientAt(), 0)) << "not a member yet";
    host->AddMember(client->OwnGuid());
    Udp impostor;
    EXPECT_TRUE(host->OnIncomingDatagram(d.data(), d.size(), impostor.At(), 0))
        << "a member's words from another address";
    EXPECT_TRUE(otherClient.Receive(nullptr, 200).empty());

    EXPECT_FALSE(host->OnIncomingDatagram(d.data(), d.size(), ClientAt(), 0));
    EXPECT_EQ(otherClient.Receive(), d) << "forwarded whole, header included";
}

TEST_F(RelayPair, TheLocalGameSendingFromANewPortMovesTheGamePort) {
    Udp newGame;
    newGame.SendTo(kHello, clientRelay);
    EXPECT_EQ(hostGame.Receive(), kHello);
    EXPECT_TRUE(WaitFor([&] { return client->GetGamePort() == newGame.At().port; }));
    EXPECT_EQ(client->Relays()[0].gameAddress, newGame.At());
    hostGame.SendTo({7}, hostRelay);
    EXPECT_EQ(newGame.Receive(), std::vector<uint8_t>{7});
}

// Expiry on a manager that is not started, with its clock in the test's hand.
class RelayExpiry : public NatFixture {
protected:
    void SetUp() override {
        NatFixture::SetUp();
        m = std::make_unique<NatManager>(LoopbackConfig(1));
        m->SetClock([this] { return now; });
    }
    // A relay bound to `key` (0: left pending).
    PeerGuid Add(uint64_t g, int key) {
        EXPECT_TRUE(m->AddRelayEntry(PeerAddress{kLoopback, static_cast<uint16_t>(1000 + g)}, game.At(),
                                     nullptr, PeerGuid::Of(1), PeerGuid::Of(g), PeerAddress{}));
        if (key) m->BindRelayByGuid(key, std::to_string(g).c_str());
        return PeerGuid::Of(g);
    }
    std::vector<uint64_t> Alive() const {
        std::vector<uint64_t> r;
        for (const NatRelay& x : m->Relays()) r.push_back(x.remoteGuid.g);
        std::sort(r.begin(), r.end());
        return r;
    }
    double now = 1000.0;
    Udp game;
    std::unique_ptr<NatManager> m;
};

TEST_F(RelayExpiry, PendingIdleAndLeftRelaysGoAtTheirTimes) {
    Add(10, 0);  // pending: 30 s
    Add(11, 0);  // pending too, same pass
    Add(20, 5);  // bound, traffic at 1000: 16 s
    Add(30, 6);  // bound, its player leaves: 1100 ms
    Add(40, 7);  // bound, never idle, never left
    for (uint64_t g : {10, 11, 20, 30, 40}) m->AddMember(PeerGuid::Of(g));
    // Local traffic on relay 20 starts its idle clock.
    const NatRelay r20 = m->Relays()[2];
    game.SendTo({1}, r20.relayAddress);
    ASSERT_TRUE(WaitFor([&] {
        m->RelayPass();
        for (const NatRelay& x : m->Relays())
            if (x.remoteGuid.g == 20) return x.lastActivity >= 0;
        return false;
    }));
    m->OnPlayerLeft(6);
    m->OnPlayerLeft(99);  // nobody's key

    struct Step {
        double at;
        std::vector<uint64_t> alive;
    } steps[] = {
        {1000 + 1099, {10, 11, 20, 30, 40}}, {1000 + 1100, {10, 11, 20, 40}},
        {1000 + 16000, {10, 11, 20, 40}},    {1000 + 16001, {10, 11, 40}},
        {1000 + 30000, {10, 11, 40}},        {1000 + 30001, {40}},
    };
    for (const Step& s : steps) {
        now = s.at;
        m->ExpireRelays();
        EXPECT_EQ(Alive(), s.alive) << "at " << s.at;
    }
    std::vector<uint64_t> members;
    for (const PeerGuid& g : m->Members()) members.push_back(g.g);
    EXPECT_EQ(members, std::vector<uint64_t>{40}) << "expired relays leave the members";
}

TEST_F(RelayExpiry, RelaysAreCappedAndRemovalOutOfRangeDoesNothing) {
    for (uint64_t g = 1; g <= NatManager::kMaxRelays; ++g) Add(g, 0);
    EXPECT_FALSE(m->AddRelayEntry(PeerAddress{kLoopback, 9}, game.At(), nullptr, PeerGuid::Of(1),
                                  PeerGuid::Of(999), PeerAddress{}));
    EXPECT_FALSE(
        m->RelayViaHost(game.At(), PeerGuid::Of(1), PeerGuid::Of(998), PeerAddress{kLoopback, 9}, nullptr));
    m->RemoveRelay(NatManager::kMaxRelays);
    EXPECT_EQ(m->Relays().size(), NatManager::kMaxRelays);
    // The same remote and game endpoint reuse their relay.
    EXPECT_TRUE(m->AddRelayEntry(PeerAddress{kLoopback, 1001}, game.At(), nullptr, PeerGuid::Of(1),
                                 PeerGuid::Of(1), PeerAddress{}));
    EXPECT_EQ(m->Relays().size(), NatManager::kMaxRelays);
}

}  // namespace
