// The NAT traversal manager: its state table, the host and client roles
// against the facilitator fixture, proxies, host change, the address book
// and UPnP against a fake gateway.
#include "net/nat/natmanager.h"

#include <gtest/gtest.h>

#include "fakegateway.h"
#include "natkit.h"
#include "net/nat/upnp.h"

using namespace nattest;

namespace {

// Results 1, 2 and 4 move the two punch states to failed, reached and busy. An established proxy
// reacts to 2 only, and the ready, host and idle rows must stay where they are.
TEST(NatManagerStates, HandlerResultsMoveTheStateTable) {
    using M = NatManager;
    struct Case {
        int state, result, expected;
    } cases[] = {
        {M::kPunchHost, 1, M::kFailed},
        {M::kPunchHost, 2, M::kHostReached},
        {M::kPunchHost, 4, M::kHostBusy},
        {M::kPunchMember, 1, M::kFailed},
        {M::kPunchMember, 2, M::kMemberReached},
        {M::kPunchMember, 4, M::kMemberBusy},
        {M::kClientReady, 1, M::kClientReady},
        {M::kClientReady, 2, M::kClientReady},
        {M::kClientReady, 4, M::kClientReady},
        {M::kProxyEstablished, 1, M::kProxyEstablished},
        {M::kProxyEstablished, 2, M::kProxyComplete},
        {M::kProxyEstablished, 4, M::kProxyEstablished},
        {M::kHost, 2, M::kHost},
        {M::kIdle, 1, M::kIdle},
    };
    for (const Case& c : cases) {
        // A new manager for each row keeps one row's outcome from leaking into the next.
        NatManager m;
        m.SetState(c.state);
        m.ApplyHandlerResult(c.result);
        EXPECT_EQ(m.GetState(), c.expected) << "state " << c.state << " result " << c.result;
    }
    NatManager m;
    // A new manager isn't active until SetIdle, so idle counts as an active state, distinct from
    // never having been set up.
    EXPECT_FALSE(m.IsActive());
    m.SetIdle();
    EXPECT_TRUE(m.IsActive());
    // Pins the numeric layout the role checks depend on: 3 alone is the host and 4 to 10 are the
    // client states. Renumbering or inserting a state breaks this loop.
    for (int s = 0; s <= 13; ++s) {
        m.SetState(s);
        EXPECT_EQ(m.IsClient(), s >= 4 && s <= 10) << s;
        EXPECT_EQ(m.IsHost(), s == 3) << s;
    }
}

TEST(NatManagerStates, NatTypeNamesAndIdentifierTexts) {
    NatManager m;
    // The codes aren't ordered by strictness: 7 reads as OPEN like 0 and 1, while 5, 6 and the
    // out-of-range -1 read as UNKNOWN.
    const std::pair<int, const char*> names[] = {{0, "OPEN"},     {1, "OPEN"},     {7, "OPEN"},
                                                 {2, "MODERATE"}, {3, "MODERATE"}, {4, "STRICT"},
                                                 {5, "UNKNOWN"},  {6, "UNKNOWN"},  {-1, "UNKNOWN"}};
    for (auto [code, name] : names) {
        m.SetNatType(code);
        EXPECT_STREQ(m.GetNatTypeName(), name) << code;
    }
    // Room for the 20 digits of the largest 64-bit number and the terminator.
    char text[21];
    EXPECT_FALSE(m.GetGuidText(text, sizeof text)) << "stopped: no identifier";
    EXPECT_FALSE(m.GetOwnGuidText(text, sizeof text));
    // The manager is still stopped, yet a host identifier that was set explicitly is enough for
    // GetGuidText.
    m.SetHostGuid(PeerGuid::Of(16777215));
    EXPECT_TRUE(m.GetGuidText(text, sizeof text));
    EXPECT_STREQ(text, "16777215");
    // "16777215" has 8 digits, so it needs 9 bytes; a buffer of 8 must be refused, not filled with
    // a cut-off text.
    EXPECT_FALSE(m.GetGuidText(text, 8)) << "no room for the terminator";
    // Trailing characters make the whole text invalid; the leading 12 is not taken.
    EXPECT_EQ(PeerGuid::FromText("12x").Assigned(), false);
    // Twenty nines exceed the 64-bit maximum of 18446744073709551615, so the overflow must give an
    // unassigned identifier and not a wrapped one.
    EXPECT_EQ(PeerGuid::FromText("99999999999999999999").Assigned(), false);
    EXPECT_EQ(PeerGuid{}.ToText(), "UNASSIGNED_RAKNET_GUID");
}

TEST(NatManagerBook, APlayerAtTheGamePortBindsThePeerSeenAtItsTraversalPort) {
    NatManager m;  // ports 23022 and 2302
    Udp game;
    const PeerGuid peer = PeerGuid::Of(4711);
    m.RecordPeerAddress(peer, PeerAddress{0x7F000005, 23022});
    m.RecordPeerAddress(peer, PeerAddress{0x7F000005, 23022});  // again: no duplicate
    // One sighting at the traversal port 23022 yields two entries, the second at the same IP with
    // the game port 2302. That derived entry is what lets a player be found later.
    EXPECT_EQ(m.BookOf(peer), (std::vector<PeerAddress>{{0x7F000005, 23022}, {0x7F000005, 2302}}));
    // The relay's remote address uses port 40000, which matches neither book entry, so the player
    // can only be bound through the identifier 4711.
    ASSERT_TRUE(m.AddRelayEntry(PeerAddress{0x7F000005, 40000}, game.At(), nullptr, PeerGuid::Of(1), peer,
                                PeerAddress{}));
    const char* texts[] = {"127.0.0.5"};
    const uint16_t ports[] = {2302};
    m.OnPlayerCreated(7, texts, ports, 1);
    EXPECT_EQ(m.Relays()[0].key, 7);
    EXPECT_EQ(m.Relays()[0].state, 2);
    // A player at an address nobody knows binds nothing.
    const char* other[] = {"127.0.0.6"};
    m.OnPlayerCreated(8, other, ports, 1);
    EXPECT_EQ(m.Relays()[0].key, 7);
    // The book stays bounded.
    for (uint64_t g = 1; g < 2 * NatManager::kMaxBook; ++g)
        m.RecordPeerAddress(PeerGuid::Of(100000 + g), PeerAddress{0x7F000007, 1});
    // The loop offers nearly twice kMaxBook peers, and the last one must not be found: a full book
    // turns newcomers away.
    EXPECT_TRUE(m.BookOf(PeerGuid::Of(100000 + 2 * NatManager::kMaxBook - 1)).empty());
}

TEST(NatManagerBook, ConnectingPlayersBindAndRemovedAddressesDropTheirRelays) {
    NatManager m;
    Udp game;
    const PeerAddress a{0x7F000005, 40000}, b{0x7F000006, 40001};
    ASSERT_TRUE(m.AddRelayEntry(a, game.At(), nullptr, PeerGuid::Of(1), PeerGuid::Of(10), PeerAddress{}));
    ASSERT_TRUE(m.AddRelayEntry(b, game.At(), nullptr, PeerGuid::Of(1), PeerGuid::Of(11), PeerAddress{}));
    // Both peers are members first, so the end of the test can show that removing a relay also
    // removes its member.
    m.AddMember(PeerGuid::Of(10));
    m.AddMember(PeerGuid::Of(11));
    // A null text, an unparsable one and an unknown address are passed over.
    const char* texts[] = {nullptr, "not an address", "127.0.0.9", "127.0.0.5"};
    const uint16_t ports[] = {40000, 40000, 40000, 40000};
    m.OnPlayerConnecting(texts, ports, 4);
    EXPECT_EQ(m.Relays()[0].state, 2);
    // A negative time means that no pending period is running, as the relay is now bound.
    EXPECT_LT(m.Relays()[0].pendingSince, 0.0);
    // The second relay wasn't named, so it stays in state 1.
    EXPECT_EQ(m.Relays()[1].state, 1);
    const char* gone[] = {"127.0.0.6"};
    const uint16_t gonePorts[] = {40001};
    m.RemoveRelaysByAddress(gone, gonePorts, 1);
    ASSERT_EQ(m.Relays().size(), 1u);
    EXPECT_EQ(m.Relays()[0].remoteGuid, PeerGuid::Of(10));
    EXPECT_EQ(m.Members(), std::vector<PeerGuid>{PeerGuid::Of(10)});
}

// Anyone on the internet may connect to the traversal peer. A manager on a
// detached peer (what Deliver hands it takes the receive path) meets a
// stranger that did so: the stranger is not taken for the facilitator when
// the host starts, and its proxy results neither make a relay to an
// address it names nor move the host out of hosting; the same
// notification from the facilitator the host connected to is taken.
TEST(NatManagerStrangers, ASystemThatConnectedToThePeerSpeaksNeitherAsFacilitatorNorAsProxy) {
    const PeerAddress facilitator{kLoopback, 40000}, stranger{kLoopback + 1, 40001}, proxy{0x0A000001, 6000};
    const PeerGuid facilitatorGuid = PeerGuid::Of(0x0100F00F), strangerGuid = PeerGuid::Of(0x01000007);
    // Hands a datagram straight to the peer with a chosen sender address, so no sockets or timing
    // are involved.
    auto deliver = [](NatManager& m, const std::vector<uint8_t>& d, const PeerAddress& from) {
        m.Peer()->Deliver(d.data(), d.size(), from);
    };
    const NatConfig config = LoopbackConfig(facilitator.port);
    {
        NatManager m(config);
        ASSERT_TRUE(m.StartDetached());
        // The stranger connects before the host starts, so it is the only connected system when
        // StartHost looks for its facilitator.
        deliver(m, PeerWriter(peermsg::kConnectRequest).Guid(strangerGuid).Bytes(), stranger);
        // StartHost succeeds even without a facilitator; the failure shows only in the handler's
        // state.
        ASSERT_TRUE(m.StartHost());
        EXPECT_NE(m.HostHandler()->facilitator, stranger);
        EXPECT_EQ(m.HostHandler()->state, BaseNatHandlerState::kFailed) << "no facilitator reached";
    }
    NatManager m(config);
    ASSERT_TRUE(m.StartDetached());
    m.SetLocalGameAddress("127.0.0.1", config.gamePort);
    // Connect goes first, so that the acceptance delivered next answers a connection the manager
    // itself asked for. That is what sets the facilitator apart from the stranger, who only sent a
    // request.
    ASSERT_TRUE(m.Peer()->Connect("127.0.0.1", facilitator.port, 1, 500));
    deliver(m, PeerWriter(peermsg::kAccepted).Guid(facilitatorGuid).Bytes(), facilitator);
    ASSERT_TRUE(m.StartHost());
    ASSERT_EQ(m.HostHandler()->facilitator, facilitator);
    deliver(m, PeerWriter(peermsg::kConnectRequest).Guid(strangerGuid).Bytes(), stranger);
    // Builds the same proxy result for either sender; only the code and the sender's identifier
    // vary, so a different outcome must come from who sent it.
    auto result = [&](uint8_t code, const PeerGuid& sender) {
        return PeerWriter(peermsg::kProxyResult)
            .Guid(sender)
            .U8(code)
            .Address(proxy)
            .Guid(PeerGuid::Of(0x01000008))  // the client that is forwarded
            .Guid(m.OwnGuid())
            .Address(PeerAddress{kLoopback + 2, 40002})
            .Address(PeerAddress{})
            .Bytes();
    };
    // Each code could lead somewhere else: a notification to a new relay, success or no servers to
    // a change of state. None may have an effect when it comes from the stranger.
    for (uint8_t code : {ProxyClient::kNotification, ProxyClient::kSucceeded, ProxyClient::kNoServers})
        deliver(m, result(code, strangerGuid), stranger);
    // The checks come after an Update, so results that are only acted on there are covered as
    // well.
    m.Update();
    EXPECT_EQ(m.GetState(), NatManager::kHost);
    EXPECT_TRUE(m.Relays().empty());
    EXPECT_TRUE(m.Members().empty());
    // The counterpart to the refusals above: the same notification, now from the facilitator,
    // makes a relay to the proxy's address and a member of the forwarded client. It shows that the
    // earlier ones weren't dropped for being malformed.
    deliver(m, result(ProxyClient::kNotification, facilitatorGuid), facilitator);
    m.Update();
    ASSERT_EQ(m.Relays().size(), 1u);
    EXPECT_EQ(m.Relays()[0].remoteAddress, proxy);
    EXPECT_EQ(m.Members(), std::vector<PeerGuid>{PeerGuid::Of(0x01000008)});
}

// Fixture for tests that run a host and a client against a facilitator. It holds the host's
// session socket, both managers and the pump thread, and offers helpers to connect the two and to
// pass packets between them.
class NatRoles : public NatFixture {
protected:
    void TearDown() override {
        // The pump goes first because its thread calls Update on the host; destroying the host
        // before that thread is joined would leave it using a dead object.
        pump.reset();
        client.reset();
        host.reset();
        NatFixture::TearDown();
    }
    // A host serving `hostGame`, pumped as the game's frame does, and a
    // client that punched (or proxied) to it.
    void HostAndPunchingClient() {
        host = Manager();
        ASSERT_TRUE(host->StartHost());
        // Set before the pump starts, while the host is still used by one thread only.
        host->SetLocalGameAddress("127.0.0.1", hostGame.At().port);
        pump = std::make_unique<Pump>(*host);
        client = Manager();
        // PunchToHost returns only once the attempt is settled, so the host has to be updated by
        // the pump meanwhile.
        ASSERT_TRUE(client->PunchToHost(host->OwnGuid().ToText().c_str()));
        EXPECT_EQ(client->GetState(), NatManager::kClientReady);
        // The host records its member on the pump's thread, which may come slightly after the
        // client is ready.
        ASSERT_TRUE(WaitFor([&] { return host->Members().size() == 1; }));
        EXPECT_EQ(host->Members()[0], client->OwnGuid());
    }
    // The client's session end talks to its relay; the host's hears it and
    // answers.
    void ExpectSessionsTalk() {
        std::string relayIp;
        uint16_t relayPort = 0;
        ASSERT_TRUE(client->GetRelayAddress(&relayIp, &relayPort));
        EXPECT_EQ(relayIp, "127.0.0.2");
        // The client's session end must sit on its configured game port, since the relay delivers
        // the host's answers there. FreeUdpPort released that port earlier, hence the check that
        // it could be bound.
        Udp clientGame(0x7F000002, client->GetGamePort());
        ASSERT_TRUE(clientGame.Bound());
        clientGame.SendTo(Frame({5, 6, 7}), PeerAddress{0x7F000002, relayPort});
        PeerAddress from;
        EXPECT_EQ(hostGame.Receive(&from), Frame({5, 6, 7}));
        // `from` is the host's relay for this client, not the client itself; answering it takes
        // the packet back along the same path.
        hostGame.SendTo(Frame({8}), from);
        EXPECT_EQ(clientGame.Receive(), Frame({8}));
    }

    Udp hostGame;
    std::unique_ptr<NatManager> host, client;
    std::unique_ptr<Pump> pump;
};

TEST_F(NatRoles, HostRegistersLearnsItsNatTypeAndPublishesItsIdentifier) {
    Facilitator::Settings s;
    // Type 3 is one of the two codes that read as MODERATE.
    s.natType = 3;
    StartFacilitator(s);
    host = Manager();
    ASSERT_TRUE(host->StartHost());
    EXPECT_TRUE(host->IsHost());
    EXPECT_STREQ(host->GetNatTypeName(), "MODERATE");
    EXPECT_EQ(facilitator->Count(peermsg::kNatTypeRequest), 1);
    char text[21];
    ASSERT_TRUE(host->GetGuidText(text, sizeof text));
    EXPECT_EQ(PeerGuid::FromText(text), host->OwnGuid());
    // Own identifiers stay below 2^24 = 16777216.
    EXPECT_LT(host->OwnGuid().g, 1u << 24);
    // Started again after a stop, it keeps the NAT type and skips detection.
    host->Shutdown(0);
    EXPECT_FALSE(host->GetGuidText(text, sizeof text));
    EXPECT_EQ(host->GetState(), NatManager::kIdle);
    ASSERT_TRUE(host->StartHost());
    // The count is still 1, so the second start sent no request and the name below comes from the
    // remembered type.
    EXPECT_EQ(facilitator->Count(peermsg::kNatTypeRequest), 1);
    EXPECT_STREQ(host->GetNatTypeName(), "MODERATE");
}

TEST_F(NatRoles, ClientPunchesToTheHostAndTheirSessionsTalkThroughRelays) {
    StartFacilitator();
    HostAndPunchingClient();
    EXPECT_EQ(client->HostGuid(), host->OwnGuid());
    // Starts as true, so the check below passes only if the call really writes false.
    bool proxied = true;
    std::string target;
    uint16_t targetPort = 0;
    ASSERT_TRUE(client->GetConnectAddress(&target, &targetPort, &proxied));
    EXPECT_FALSE(proxied);
    // The client's connect address leads to the host's traversal port, not to its game port; the
    // relays carry the session from there.
    EXPECT_EQ(targetPort, host->Peer()->BoundAddress().port);
    ExpectSessionsTalk();
}

TEST_F(NatRoles, BusyHostIsRetriedThreeTimesThenTheClientGivesUpWithoutAProxy) {
    Facilitator::Settings s;
    s.proxy = false;
    StartFacilitator(s);
    host = Manager();
    ASSERT_TRUE(host->StartHost());
    host->SendPunchStatus(true);  // busy with another client's punch
    // The facilitator must know the host is busy before the client asks, or the first punch could
    // go through.
    ASSERT_TRUE(WaitFor([&] { return facilitator->Count(peermsg::kPunchStatus) == 1; }));
    client = Manager();
    EXPECT_FALSE(client->PunchToHost(host->OwnGuid().ToText().c_str()));
    EXPECT_EQ(facilitator->Count(peermsg::kPunchRequest), 4) << "one try and three retries";
    // Even with proxies switched off the client asks for one, exactly once, before it gives up and
    // stops.
    EXPECT_EQ(facilitator->Count(peermsg::kProxyRequest), 1);
    EXPECT_FALSE(client->IsRunning());
}

TEST_F(NatRoles, AFailedPunchFallsBackToTheProxy) {
    Facilitator::Settings s;
    // Punches fail but proxies stay on, so the same helper reaches its ready state by the other
    // route.
    s.failPunch = true;
    StartFacilitator(s);
    HostAndPunchingClient();
    ASSERT_TRUE(client->ProxyAddress().Assigned());
    bool proxied = false;
    std::string target;
    uint16_t port = 0;
    ASSERT_TRUE(client->GetConnectAddress(&target, &port, &proxied));
    EXPECT_TRUE(proxied);
    EXPECT_EQ(port, client->ProxyAddress().port);
    ExpectSessionsTalk();  // through the proxy
}

TEST_F(NatRoles, FacilitatorDownHostStartsClientFailsAndAPortTakenFailsStart) {
    // Nothing listens at the facilitator's port.
    NatConfig c = LoopbackConfig(FreeUdpPort());
    // One attempt instead of two keeps the wait for an absent facilitator short.
    c.connectAttempts = 1;
    NatManager host(c);
    int waitFrames = 0;
    host.SetWaitHook([&] { ++waitFrames; });
    // A missing facilitator doesn't stop hosting: the manager still reaches kHost with its handler
    // failed and its NAT type unknown.
    EXPECT_TRUE(host.StartHost());
    EXPECT_GT(waitFrames, 0) << "the wait screen is drawn while start-up blocks";
    EXPECT_EQ(host.GetState(), NatManager::kHost);
    EXPECT_EQ(host.HostHandler()->state, BaseNatHandlerState::kFailed);
    EXPECT_STREQ(host.GetNatTypeName(), "UNKNOWN");
    NatManager client(c);
    // A client depends on the facilitator to find its host, so here the start fails and the
    // manager is stopped again.
    EXPECT_FALSE(client.PunchToHost(host.OwnGuid().ToText().c_str()));
    EXPECT_FALSE(client.IsRunning());

    Udp taken;
    NatConfig t = c;
    // `taken` holds this port until the test ends, so binding to it fails. Start must then leave
    // no peer behind, and StartHost must fail too.
    t.peerPort = taken.At().port;
    NatManager blocked(t);
    EXPECT_FALSE(blocked.Start());
    EXPECT_EQ(blocked.Peer(), nullptr);
    EXPECT_FALSE(blocked.StartHost());
}

TEST_F(NatRoles, TheOverrideNamesTheFacilitatorButNeverTheProxyCoordinator) {
    // Two facilitators on one port of two loopback addresses: the override
    // one cannot punch, the built-in one coordinates proxies.
    Facilitator::Settings fail;
    fail.failPunch = true;
    StartFacilitator(fail);
    Facilitator builtIn;
    // The same port number is needed on both addresses, because the configuration has a single
    // facilitatorPort for the override and the built-in host.
    ASSERT_TRUE(builtIn.Start(facilitator->Port(), 0x7F000003, {}));
    NatConfig c = LoopbackConfig(facilitator->Port());
    c.builtInHost = "127.0.0.3";
    NatManager host(c);
    host.SetFacilitatorOverride("127.0.0.1");
    ASSERT_TRUE(host.StartHost());
    Pump pump(host);
    NatManager client(c);
    client.SetFacilitatorOverride("127.0.0.1");
    EXPECT_FALSE(client.PunchToHost(host.OwnGuid().ToText().c_str()))
        << "the host is not known to the coordinator";
    EXPECT_GE(facilitator->Count(peermsg::kPunchRequest), 1);
    // The counts show the split: punch requests reach only the override and the one proxy request
    // only the built-in facilitator.
    EXPECT_EQ(facilitator->Count(peermsg::kProxyRequest), 0);
    EXPECT_EQ(builtIn.Count(peermsg::kProxyRequest), 1);
    EXPECT_EQ(builtIn.Count(peermsg::kPunchRequest), 0);
}

TEST_F(NatRoles, LeavingPlayersAndFacilitatorDropsExpireRelays) {
    StartFacilitator();
    host = Manager();
    double now = 5000;
    // Time moves only when the test changes `now`, so expiry can be checked to the millisecond.
    host->SetClock([&] { return now; });
    ASSERT_TRUE(host->StartHost());
    Udp game, remote;
    ASSERT_TRUE(host->AddRelayEntry(remote.At(), game.At(), nullptr, host->OwnGuid(), PeerGuid::Of(77),
                                    PeerAddress{}));
    host->BindRelayByGuid(3, "77");
    host->OnPlayerLeft(3);
    // The player left at 5000. At 6099 the relay must still be there, and at 6100, 1100 ms after
    // leaving, it must be gone.
    now += 1099;
    host->Update();
    EXPECT_EQ(host->Relays().size(), 1u);
    now += 1;
    host->Update();
    EXPECT_TRUE(host->Relays().empty());

    // The facilitator's 136 drops a relay at once; the same from anyone else does nothing.
    ASSERT_TRUE(host->AddRelayEntry(remote.At(), game.At(), nullptr, host->OwnGuid(), PeerGuid::Of(78),
                                    PeerAddress{}));
    // A real peer, but never the host's facilitator; its message names the identifier of the
    // existing relay, so only the sender can be the reason to ignore it.
    UdpPeer stranger;
    ASSERT_TRUE(stranger.Startup(4, 0, kLoopback));
    stranger.Send(PeerWriter(peermsg::kDisconnectClient).Guid(PeerGuid::Of(78)).Bytes(),
                  host->Peer()->BoundAddress());
    // About 100 ms of real time for the datagram to arrive and be handled. The test's clock stands
    // still, so the relay can't go by expiry.
    for (int i = 0; i < 20; ++i) {
        host->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(host->Relays().size(), 1u);
}

TEST_F(NatRoles, HostChangeReroutesRelaysThroughTheOldHostViaTheProxy) {
    StartFacilitator();
    client = Manager();
    ASSERT_TRUE(client->Start());
    // Forces the ready state, so the relays can be set up by hand without a host to punch to.
    client->SetState(NatManager::kClientReady);
    Udp game, oldHost;
    const PeerGuid oldGuid = PeerGuid::Of(100), newGuid = PeerGuid::Of(200);
    ASSERT_TRUE(
        client->AddRelayEntry(oldHost.At(), game.At(), nullptr, client->OwnGuid(), oldGuid, PeerAddress{}));
    // The new host, 200, is reached at the old host's address, as when the old host forwards for
    // it. Losing the old host therefore cuts this path too.
    ASSERT_TRUE(client->RelayViaHost(game.At(), client->OwnGuid(), newGuid, oldHost.At(), nullptr));
    client->BindRelayByGuid(1, "100");
    client->BindRelayByGuid(2, "200");
    // Player 2, bound to identifier 200, takes over from player 1, bound to 100.
    client->MigrateHost(false, 2, 1);
    ASSERT_TRUE(WaitFor([&] { return facilitator->Count(peermsg::kProxyRequest) == 1; }));
    EXPECT_EQ(client->PendingHostGuid(), newGuid) << "the new host waits for its proxy";
    // A negative expireAt means no expiry is scheduled: the relays must stay while the proxy is
    // being arranged.
    for (const NatRelay& r : client->Relays()) EXPECT_LT(r.expireAt, 0.0);

    // Without a proxy client (stopped manager) every relay goes 100 ms later.
    NatManager stopped(LoopbackConfig(1));
    double now = 0;
    stopped.SetClock([&] { return now; });
    ASSERT_TRUE(
        stopped.AddRelayEntry(oldHost.At(), game.At(), nullptr, PeerGuid::Of(1), oldGuid, PeerAddress{}));
    ASSERT_TRUE(stopped.RelayViaHost(game.At(), PeerGuid::Of(1), newGuid, oldHost.At(), nullptr));
    stopped.BindRelayByGuid(1, "100");
    stopped.BindRelayByGuid(2, "200");
    // With no proxy to wait for, the new host is adopted at once, and both relays, which led
    // through the old host, are scheduled to go.
    stopped.MigrateHost(false, 2, 1);
    EXPECT_EQ(stopped.HostGuid(), newGuid);
    // At 99 both relays remain and at 100 both are gone, which fixes the delay at exactly 100 ms.
    now = 99;
    stopped.ExpireRelays();
    EXPECT_EQ(stopped.Relays().size(), 2u);
    now = 100;
    stopped.ExpireRelays();
    EXPECT_TRUE(stopped.Relays().empty());
}

TEST_F(NatRoles, AClientBecomingHostTakesTheOtherRelaysAsMembers) {
    StartFacilitator();
    client = Manager();
    ASSERT_TRUE(client->Start());
    client->SetState(NatManager::kClientReady);
    Udp game, oldHost, other;
    ASSERT_TRUE(client->AddRelayEntry(oldHost.At(), game.At(), nullptr, client->OwnGuid(), PeerGuid::Of(100),
                                      PeerAddress{}));
    ASSERT_TRUE(client->AddRelayEntry(other.At(), game.At(), nullptr, client->OwnGuid(), PeerGuid::Of(300),
                                      PeerAddress{}));
    client->BindRelayByGuid(1, "100");
    client->BindRelayByGuid(3, "300");
    // The first argument makes this manager the host, so no new host's key is needed; player 1 is
    // the old host that left.
    client->MigrateHost(true, 0, 1);
    EXPECT_TRUE(client->IsHost());
    EXPECT_EQ(client->HostGuid(), client->OwnGuid());
    // Only 300 becomes a member. The old host, 100, has a relay as well but must not be carried
    // over.
    EXPECT_EQ(client->Members(), std::vector<PeerGuid>{PeerGuid::Of(300)});
}

TEST_F(NatRoles, UPnPMapsThePeerPortWithAFiniteLeaseOnceAndDeletesItAtShutdown) {
    StartFacilitator();
    // Declared before the manager, so it is destroyed after it and can still answer while the
    // manager shuts down.
    FakeGateway gateway;
    NatConfig c = LoopbackConfig(facilitator->Port());
    // LoopbackConfig leaves the peer port at 0; a known port is needed here to compare with what
    // the gateway was asked to map.
    c.peerPort = FreeUdpPort();
    c.upnpRootUrl = gateway.RootUrl();
    c.upnpLeaseSeconds = 600;
    NatManager host(c);
    ASSERT_TRUE(host.StartUPnP());
    ASSERT_TRUE(host.StartHost());  // waits for the mapping
    EXPECT_TRUE(host.IsUPnPDone());
    // A copy that must outlive `m`, which refers to an entry inside it.
    const auto mappings = gateway.Mappings();
    ASSERT_EQ(mappings.size(), 1u);
    const FakeGateway::Call& m = mappings.begin()->second;
    EXPECT_EQ(m.args.at("NewExternalPort"), std::to_string(c.peerPort));
    EXPECT_EQ(m.args.at("NewInternalPort"), std::to_string(c.peerPort));
    EXPECT_EQ(m.args.at("NewProtocol"), "UDP");
    EXPECT_EQ(m.args.at("NewLeaseDuration"), "600");
    EXPECT_EQ(m.args.at("NewInternalClient"), "127.0.0.1");
    // One query for the port's mapping belongs to the sequence, next to the request that adds it.
    EXPECT_EQ(gateway.CountOf("GetSpecificPortMappingEntry"), 1);
    host.Shutdown(0);
    // Shutdown returns only after the gateway has handled the deletion, so no wait is needed here.
    EXPECT_TRUE(gateway.Mappings().empty());
    EXPECT_EQ(gateway.CountOf("DeletePortMapping"), 1);

    // A second attempt in the same process maps nothing.
    ASSERT_TRUE(host.StartUPnP());
    // The second attempt still reports that it is done, so whoever waits for it isn't held up; the
    // unchanged count of AddPortMapping shows that it asked for nothing.
    ASSERT_TRUE(WaitFor([&] { return host.IsUPnPDone(); }));
    EXPECT_EQ(gateway.CountOf("AddPortMapping"), 1);
}

}  // namespace
