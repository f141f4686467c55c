// Relays on loopback: wrapping, unwrapping, the gates on who may move or
// use a relay, forwarding through the host and expiry; what a relay will
// carry, and a session of the transport joining and talking through a pair
// of relays.
#include <gtest/gtest.h>

#include <algorithm>

#include "natkit.h"
#include "netkit.h"
#include "platform/net/address.h"
#include "support/logcapture.h"

using namespace nattest;

namespace {

// Built with Frame, because a relay carries only well-formed frames: the same six letters sent
// bare are among the datagrams refused further down.
const std::vector<uint8_t> kHello = Frame({'h', 'e', 'l', 'l', 'o', '!'});

// A started host and client manager, each with a relay to the other and a
// socket standing for its session end.
class RelayPair : public NatFixture {
protected:
    // The order matters. The facilitator runs before the managers start, and both managers are
    // started before either relay is added, because each entry names the other side's bound peer
    // address. The game end is asked for through HostGameAt, so a derived fixture must have its
    // session end listening before it calls this.
    void SetUp() override {
        NatFixture::SetUp();
        StartFacilitator();
        host = Manager();
        client = Manager();
        ASSERT_TRUE(host->Start());
        ASSERT_TRUE(client->Start());
        host->SetState(NatManager::kHost);
        client->SetState(NatManager::kClientReady);
        // The arguments are the remote's peer address, the local game's address, where to write
        // the address of the relay's new socket, the own guid and the remote guid. The two entries
        // mirror each other, so what one side wraps the other can match to its relay.
        ASSERT_TRUE(host->AddRelayEntry(client->Peer()->BoundAddress(), HostGameAt(), &hostRelay,
                                        host->OwnGuid(), client->OwnGuid(), PeerAddress{}));
        ASSERT_TRUE(client->AddRelayEntry(host->Peer()->BoundAddress(), clientGame.At(), &clientRelay,
                                          client->OwnGuid(), host->OwnGuid(), PeerAddress{}));
    }
    // The managers go first, while the game sockets and what the base fixture set up still exist
    // for them to use.
    void TearDown() override {
        client.reset();
        host.reset();
        NatFixture::TearDown();
    }
    // Where the host's session end listens.
    virtual PeerAddress HostGameAt() const { return hostGame.At(); }
    PeerAddress HostAt() const { return host->Peer()->BoundAddress(); }
    PeerAddress ClientAt() const { return client->Peer()->BoundAddress(); }

    Udp hostGame, clientGame;
    PeerAddress hostRelay, clientRelay;
    std::unique_ptr<NatManager> host, client;
};

// A datagram from clientGame enters at clientRelay, is wrapped and sent to the host's peer port,
// is unwrapped there and leaves from hostRelay to hostGame. The source address is checked because
// the game answers to the address it saw: a reply only finds its way back if that address is the
// relay's socket.
TEST_F(RelayPair, SessionDatagramsCrossBothWaysFromTheRelaySockets) {
    clientGame.SendTo(kHello, clientRelay);
    PeerAddress from;
    EXPECT_EQ(hostGame.Receive(&from), kHello);
    EXPECT_EQ(from, hostRelay);
    const std::vector<uint8_t> reply = Frame({1, 2, 3});
    hostGame.SendTo(reply, hostRelay);
    EXPECT_EQ(clientGame.Receive(&from), reply);
    EXPECT_EQ(from, clientRelay);
}

// The header is 12 bytes: the magic word, the sender's low guid word and the receiver's. A
// datagram needs at least one byte behind it to count as wrapped, so 12 bytes are left alone and
// 13 are taken. Being taken and being delivered are separate answers: the one byte 42 is consumed
// but is no frame, so the game hears nothing.
TEST_F(RelayPair, WrappedDatagramsAreRecognisedByLengthAndMagic) {
    const uint32_t s = Low(client->OwnGuid()), r = Low(host->OwnGuid());
    // The shortest frame: a ping.
    const std::vector<uint8_t> ping = {0x00, 0x01, 0x85, 0xFF, 0x00, 0x01};
    struct Case {
        const char* what;
        std::vector<uint8_t> datagram;
        bool consumed, delivered;
    } cases[] = {
        {"12 bytes", Wrap(0xDEADF00D, s, r, {}), false, false},
        {"13 bytes: wrapped, but no frame of the transport", Wrap(0xDEADF00D, s, r, {42}), true, false},
        {"the shortest frame", Wrap(0xDEADF00D, s, r, ping), true, true},
        {"other magic", Wrap(0xDEADBEEF, s, r, kHello), false, false},
        {"through the host from a client that is no member", Wrap(0xDEADFA11, s, r, kHello), false, false},
    };
    for (const Case& c : cases) {
        // OnIncomingDatagram returns true when the datagram is not the relays' and should go on to
        // other handling, and false when it was consumed, hence the negation.
        EXPECT_EQ(!host->OnIncomingDatagram(c.datagram.data(), c.datagram.size(), ClientAt(), 0), c.consumed)
            << c.what;
        // Where nothing should arrive the wait is only 50 ms, which keeps the refused cases quick;
        // an expected frame gets a full second. An empty vector stands for nothing received.
        EXPECT_EQ(hostGame.Receive(nullptr, c.delivered ? 1000 : 50),
                  c.delivered ? ping : std::vector<uint8_t>{})
            << c.what;
    }
    // The 13-byte case was consumed when it came from the client, so reusing it here leaves the
    // source address as the only reason for a different answer.
    EXPECT_TRUE(
        host->OnIncomingDatagram(cases[1].datagram.data(), cases[1].datagram.size(), PeerAddress{}, 0))
        << "no source: not ours";
    EXPECT_TRUE(host->OnIncomingDatagram(cases[1].datagram.data(), cases[1].datagram.size(),
                                         PeerAddress{0x7F000009, 1}, 0))
        << "from an address no relay knows";
}

// A relay follows its peer to a new port only if the IP is the known one and both guid words
// match. Each refused case breaks one of these conditions. The accepted case has to come last,
// since it changes the remote address that the others are measured against.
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
        // The manager has a single relay here, so index 0 is the one to the client. For a refused
        // case it must still hold the old address, which differs from c.from.
        const PeerAddress now = host->Relays()[0].remoteAddress;
        EXPECT_EQ(now == c.from, c.moves) << c.what;
        EXPECT_EQ(consumed, c.moves) << c.what;
    }
    // All four datagrams carried the same frame, but the first three were not consumed, so this
    // one comes from the accepted case.
    EXPECT_EQ(hostGame.Receive(), kHello);
}

// The client has no relay for the stranger at first. A datagram with the through-the-host magic
// makes one, provided it comes from the host's address; the same bytes from elsewhere are passed
// on and leave no relay behind.
TEST_F(RelayPair, ClientMakesARelayThroughTheHostOnlyForDatagramsFromTheHost) {
    // The host's guid and the local game's address must be known beforehand: the relay is made on
    // arrival of the datagram, and its payload goes to the game at once.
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
    // A copy, so the addresses used below remain those the relay had when it was made.
    const NatRelay relay = client->Relays()[static_cast<size_t>(i)];
    EXPECT_EQ(relay.viaAddress, HostAt());
    PeerAddress from;
    EXPECT_EQ(clientGame.Receive(&from), kHello);
    EXPECT_EQ(from, relay.relayAddress);
    // What the game answers goes back through the host, which forwards it
    // to that member's peer port.
    Udp strangerPeer;
    // To forward, the host needs an entry that tells it the stranger's peer address, and the
    // sending client must be one of its members. Without either, the game's answer would stop at
    // the host.
    ASSERT_TRUE(host->AddRelayEntry(strangerPeer.At(), hostGame.At(), nullptr, host->OwnGuid(),
                                    PeerGuid::Of(stranger), PeerAddress{}));
    host->AddMember(client->OwnGuid());
    clientGame.SendTo(Frame({9, 9}), relay.relayAddress);
    // The answer keeps the through-the-host magic, with the client as sender and the stranger as
    // receiver, the reverse of the words in the datagram that made the relay.
    EXPECT_EQ(strangerPeer.Receive(), Wrap(0xDEADFA11, Low(client->OwnGuid()), stranger, Frame({9, 9})));
}

// Forwarding depends on the sender's words and its address together. The same datagram is offered
// three times: before the client is a member, as a member's words from a foreign address, and
// finally from the member's own address, which alone gets it through.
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
    // Checked before the good datagram is sent, so anything forwarded from the two refused
    // attempts would show up here and not be mistaken for the good one.
    EXPECT_TRUE(otherClient.Receive(nullptr, 200).empty());

    EXPECT_FALSE(host->OnIncomingDatagram(d.data(), d.size(), ClientAt(), 0));
    EXPECT_EQ(otherClient.Receive(), d) << "forwarded whole, header included";
}

// The relay was set up for clientGame, but a datagram from another local port makes that port the
// game's. Both the manager's game port and the relay's game address must follow, or answers from
// the host would still go to the old socket.
TEST_F(RelayPair, TheLocalGameSendingFromANewPortMovesTheGamePort) {
    Udp newGame;
    newGame.SendTo(kHello, clientRelay);
    EXPECT_EQ(hostGame.Receive(), kHello);
    // Polled, because the arrival of the datagram at the host does not promise that the client has
    // already recorded the port.
    EXPECT_TRUE(WaitFor([&] { return client->GetGamePort() == newGame.At().port; }));
    EXPECT_EQ(client->Relays()[0].gameAddress, newGame.At());
    hostGame.SendTo(Frame({7}), hostRelay);
    EXPECT_EQ(newGame.Receive(), Frame({7}));
}

// Both directions apply the same test of what may be carried: datagrams from the local game on the
// client's relay, and unwrapped payloads on the host's. Refusals are logged sparingly, so a flood
// of bad datagrams cannot flood the log as well.
TEST_F(RelayPair, DatagramsThatAreNotTheTransportsAreRefusedWithALogLine) {
    quarn::test::LogCapture log;
    // A session control frame of a layout that exchanges addresses (a
    // table of players with their address texts).
    std::vector<uint8_t> control(200, 0);
    control[4] = 0xC2;
    const std::string address = "hostname=10.0.0.7;port=2302;";
    // The 28 characters end at byte 176 of 200, so zero bytes remain behind them to end the text.
    std::copy(address.begin(), address.end(), control.begin() + 148);
    // One byte too few and one too many: a frame must fill its datagram exactly, not merely begin
    // correctly.
    std::vector<uint8_t> cut = kHello, longer = kHello, unknown = kHello;
    cut.pop_back();
    longer.push_back(0);
    unknown[2] = 0x4D;  // command 13
    // The ping of the recognition test with its first byte changed from 0x00 to 0x40, so that byte
    // alone is the reason for refusal.
    const std::vector<uint8_t> compressed = {0x40, 0x01, 0x85, 0xFF, 0x00, 0x01};
    // The control frame stands first on purpose, since the log spells out just the first refusal
    // of each relay and the checks below look for its wording.
    const std::vector<std::vector<uint8_t>> bad = {
        control, {'h', 'e', 'l', 'l', 'o', '!'}, cut, longer, unknown, compressed};

    // From the local game to the relay's socket...
    for (const auto& d : bad) clientGame.SendTo(d, clientRelay);
    clientGame.SendTo(kHello, clientRelay);
    EXPECT_EQ(hostGame.Receive(), kHello) << "the first datagram to get through is the frame sent after them";
    // ...and wrapped, from the remote peer.
    const uint32_t s = Low(client->OwnGuid()), r = Low(host->OwnGuid());
    // A refused payload is still consumed. The wrapping was addressed to this relay, so handing
    // the datagram on to other handling would be wrong even though the game must not get it.
    for (const auto& d : bad) {
        const std::vector<uint8_t> w = Wrap(0xDEADF00D, s, r, d);
        EXPECT_FALSE(host->OnIncomingDatagram(w.data(), w.size(), ClientAt(), 0)) << "wrapped for us: consumed";
    }
    const std::vector<uint8_t> w = Wrap(0xDEADF00D, s, r, kHello);
    EXPECT_FALSE(host->OnIncomingDatagram(w.data(), w.size(), ClientAt(), 0));
    EXPECT_EQ(hostGame.Receive(), kHello);
    EXPECT_TRUE(hostGame.Receive(nullptr, 50).empty());

    // The first refusal of each relay in full, the rest counted.
    EXPECT_EQ(log.Count("refused: a session control frame with addresses"), 2u) << log.Text();
    // Six bad datagrams on each of two relays make twelve refusals but two full lines, one per
    // relay. The search text has a colon, so the running count line does not match it.
    EXPECT_EQ(log.Count(" refused: "), 2u) << log.Text();
    EXPECT_EQ(log.Count("from the local game at " + clientGame.At().ToText()), 1u) << log.Text();
    // The host's relay has refused 6 so far, and the good frame does not count. Starting at
    // bad.size() adds 994 more, which makes exactly 1000, the total at which the count line is
    // expected.
    for (size_t i = bad.size(); i < 1000; ++i) {
        const std::vector<uint8_t> junk = Wrap(0xDEADF00D, s, r, control);
        host->OnIncomingDatagram(junk.data(), junk.size(), ClientAt(), 0);
    }
    EXPECT_EQ(log.Count("relay of peer " + client->OwnGuid().ToText() + ": 1000 datagrams refused so far"), 1u)
        << log.Text();
    EXPECT_TRUE(hostGame.Receive(nullptr, 50).empty());
}

// A host and a client of the session transport, each behind its relay:
// the client connects to its relay socket as if it were the host.
class RelayedSession : public RelayPair {
protected:
    // The server must be hosting before RelayPair::SetUp runs, because that call reads the
    // server's port through HostGameAt to point the host's relay at it. The application guid is
    // random, and Join copies it so that both ends agree.
    void SetUp() override {
        NetUseLoopbackForTests(NetFreeLoopbackPort());
        desc.Application = NetGuid::Random();
        desc.SessionName = "Relayed";
        desc.Flags |= kNetSessionRequirePassword;
        desc.Password = "secret";
        ASSERT_EQ(server.Initialize(&hostHeard, &nettest::Recorder::Handler, 0), NetResult::Ok);
        ASSERT_EQ(server.Host(desc, NetAddress()), NetResult::Ok);
        RelayPair::SetUp();
    }
    // The reverse of SetUp: the session ends close while the relays still carry their traffic, and
    // the loopback setting is reset last.
    void TearDown() override {
        netClient.Close();
        server.Close();
        RelayPair::TearDown();
        NetUseLoopbackForTests(0);
    }
    // Called from the base SetUp, not from a constructor, so the override is already in effect and
    // the relay leads to the server instead of the plain socket.
    PeerAddress HostGameAt() const override { return PeerAddress{kLoopback, server.GamePort()}; }
    // Joins through the client's relay: the result heard.
    NetResult Join(const char* password) {
        if (netClient.Initialize(&clientHeard, &nettest::Recorder::Handler, 0) != NetResult::Ok)
            return NetResult::Uninitialized;
        NetAppDesc d;
        d.Application = desc.Application;
        d.Password = password;
        NetAddress at;
        at.SetText(kNetKeyHostname, clientRelay.IpText().c_str());
        at.SetNumber(kNetKeyPort, clientRelay.port);
        if (netClient.Connect(d, at, NetAddress(), nullptr, 0, nullptr) != NetResult::Pending)
            return NetResult::Generic;
        if (!clientHeard.WaitFor(NetMsg::ConnectComplete, 1, 8000)) return NetResult::Timeout;
        return clientHeard.First(NetMsg::ConnectComplete).result;
    }
    NatRelay HostsRelay() const { return host->Relays().at(0); }

    nettest::Recorder hostHeard, clientHeard;  // outlive the ends' threads
    NetAppDesc desc;
    NetServer server;
    NetClient netClient;
};

TEST_F(RelayedSession, AClientJoinsAndBothEndsTalkThroughTheRelays) {
    // Capturing starts before the join, so a refused handshake frame would also be counted below.
    quarn::test::LogCapture log;
    ASSERT_EQ(Join("secret"), NetResult::Ok);
    // The host sees the client at its relay socket.
    EXPECT_EQ(hostHeard.First(NetMsg::IndicateConnect).senderPort, hostRelay.port);

    const std::vector<uint8_t> up(1000, 0x5A), down = {1, 2, 3, 4};
    ASSERT_EQ(netClient.Send(up.data(), up.size(), 0, kNetSendGuaranteed), NetResult::Ok);
    ASSERT_TRUE(hostHeard.WaitFor(NetMsg::Receive));
    EXPECT_EQ(hostHeard.First(NetMsg::Receive).data, up);
    // The server learns the client's player number from the message it received, and needs it to
    // address the answer.
    const uint32_t player = hostHeard.First(NetMsg::Receive).player;
    ASSERT_EQ(server.SendTo(player, down.data(), down.size(), 0, kNetSendGuaranteed), NetResult::Ok);
    ASSERT_TRUE(clientHeard.WaitFor(NetMsg::Receive));
    EXPECT_EQ(clientHeard.First(NetMsg::Receive).data, down);

    EXPECT_EQ(log.Count(" refused"), 0u) << "every frame of the session was carried: " << log.Text();
    // A negative expireAt means no end is set for the relay.
    EXPECT_LT(HostsRelay().expireAt, 0.0) << "an admitted client keeps its relay";
}

// The wrong password makes the server send a refusal back through the host's relay. That relay
// recognises it on the way out and sets an expiry time, since the peer will not become a player.
TEST_F(RelayedSession, TheHostsRefusalOfAJoiningClientLetsItsRelayGo) {
    EXPECT_EQ(Join("wrong"), NetResult::InvalidPassword);
    // Polled, because the client hearing the refusal and the host's relay noting it are not tied
    // to one another.
    ASSERT_TRUE(WaitFor([&] { return HostsRelay().expireAt >= 0; }));
    EXPECT_LT(client->Relays().at(0).expireAt, 0.0) << "only the host's side watches for refusals";
}

// Expiry on a manager that is not started, with its clock in the test's hand.
class RelayExpiry : public NatFixture {
protected:
    // The manager is never started, so the tests drive RelayPass and ExpireRelays themselves. The
    // clock is replaced before any relay is added, so that the times relays record count from
    // 1000, in milliseconds.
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
    // Sorted, so that the comparisons do not depend on the order the manager keeps its relays in.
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

// Three separate limits, each tested on both sides of its edge. A relay that is bound but has had
// no traffic and no leaving player, like 40, has no limit running.
TEST_F(RelayExpiry, PendingIdleAndLeftRelaysGoAtTheirTimes) {
    Add(10, 0);  // pending: 30 s
    Add(11, 0);  // pending too, same pass
    Add(20, 5);  // bound, traffic at 1000: 16 s
    Add(30, 6);  // bound, its player leaves: 1100 ms
    Add(40, 7);  // bound, never idle, never left
    for (uint64_t g : {10, 11, 20, 30, 40}) m->AddMember(PeerGuid::Of(g));
    // Local traffic on relay 20 starts its idle clock.
    const NatRelay r20 = m->Relays()[2];
    game.SendTo(Frame({1}), r20.relayAddress);
    // The pass is repeated until the datagram has been picked up; lastActivity is negative until
    // the first traffic. The clock still stands at 1000, so that is the time recorded.
    ASSERT_TRUE(WaitFor([&] {
        m->RelayPass();
        for (const NatRelay& x : m->Relays())
            if (x.remoteGuid.g == 20) return x.lastActivity >= 0;
        return false;
    }));
    m->OnPlayerLeft(6);
    m->OnPlayerLeft(99);  // nobody's key

    // Times must rise, since each step works on what the previous one left. The edges differ: a
    // left relay is gone at exactly 1100 ms, whereas idle and pending ones survive 16000 and 30000
    // and go one millisecond later.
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

// The cap holds for both ways of making a relay, directly and through the host.
TEST_F(RelayExpiry, RelaysAreCappedAndRemovalOutOfRangeDoesNothing) {
    for (uint64_t g = 1; g <= NatManager::kMaxRelays; ++g) Add(g, 0);
    EXPECT_FALSE(m->AddRelayEntry(PeerAddress{kLoopback, 9}, game.At(), nullptr, PeerGuid::Of(1),
                                  PeerGuid::Of(999), PeerAddress{}));
    EXPECT_FALSE(
        m->RelayViaHost(game.At(), PeerGuid::Of(1), PeerGuid::Of(998), PeerAddress{kLoopback, 9}, nullptr));
    // The valid indexes end at kMaxRelays - 1, so this is the first one out of range.
    m->RemoveRelay(NatManager::kMaxRelays);
    EXPECT_EQ(m->Relays().size(), NatManager::kMaxRelays);
    // The same remote and game endpoint reuse their relay.
    EXPECT_TRUE(m->AddRelayEntry(PeerAddress{kLoopback, 1001}, game.At(), nullptr, PeerGuid::Of(1),
                                 PeerGuid::Of(1), PeerAddress{}));
    // Port 1001 is the one Add gave guid 1, so the entry is found again and succeeds although the
    // table is full.
    EXPECT_EQ(m->Relays().size(), NatManager::kMaxRelays);
}

}  // namespace
