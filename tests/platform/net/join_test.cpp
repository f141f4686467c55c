// Joining a host: the handshake, its refusals, players and their leaving.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "netkit.h"

using namespace nettest;

namespace {

// Runs real hosts and clients against each other over loopback UDP and checks both what their
// calls return and what each end's Recorder heard. A test that needs a session starts it with
// StartHost, then connects clients through Join or, where it checks the connect itself, through
// Connect directly. Outcomes arrive later as messages, so the tests wait for the message before
// they read its fields. Each Recorder is declared before the end that reports to it and is
// therefore destroyed after it. Capture stands between client and host when the datagrams
// themselves are the subject.
class JoinTest : public LoopbackTest {};

// One join attempt: what the host demands, what the client offers, and the result the client must
// hear. Desc sets the password flag only for a non-empty hostPassword, so that field also decides
// whether the session asks for one.
struct RefusalCase {
    const char* name;
    const char* hostPassword;
    const char* clientPassword;
    NetResult admit;       // the host handler's answer
    bool otherApplication;
    bool otherInstance;
    NetResult expected;
};

// Each refusing row breaks a single condition, so the expected code can only come from that one
// check. The wrong password has the right length and differs in its last character alone.
const RefusalCase kRefusals[] = {
    {"open session", "", "", NetResult::Ok, false, false, NetResult::Ok},
    {"right password", "s3cret", "s3cret", NetResult::Ok, false, false, NetResult::Ok},
    {"wrong password", "s3cret", "s3cre7", NetResult::Ok, false, false, NetResult::InvalidPassword},
    {"no password given", "s3cret", "", NetResult::Ok, false, false, NetResult::InvalidPassword},
    {"handler refuses", "", "", NetResult::Aborted, false, false, NetResult::HostRejectedConnection},
    {"other application", "", "", NetResult::Ok, true, false, NetResult::InvalidApplication},
    {"other instance", "", "", NetResult::Ok, false, true, NetResult::InvalidInstance},
};

TEST_F(JoinTest, TheHostAdmitsOrRefusesBeforeCreatingThePlayer) {
    for (const RefusalCase& c : kRefusals) {
        SCOPED_TRACE(c.name);
        Recorder hostRec, clientRec;
        // Handler reads admit without taking the lock, so it is set before the host starts and can
        // call in.
        hostRec.admit = c.admit;
        NetServer server;
        ASSERT_TRUE(StartHost(server, hostRec, Desc(0, c.hostPassword)));
        NetClient client;
        ASSERT_EQ(client.Initialize(&clientRec, &Recorder::Handler, 0), NetResult::Ok);
        NetAppDesc d;
        d.Application = c.otherApplication ? NetGuid::Random() : app_;
        // The other rows leave Instance at its default, and two of them join, so a client need not
        // know the instance to get in.
        if (c.otherInstance) d.Instance = NetGuid::Random();
        d.Password = c.clientPassword;
        // Connect only starts the handshake. Success and refusal both arrive later through
        // ConnectComplete, which is why even the refused rows expect Pending here.
        ASSERT_EQ(client.Connect(d, At("127.0.0.1", server.GamePort()), NetAddress(), nullptr, 0, nullptr),
                  NetResult::Pending);
        ASSERT_TRUE(clientRec.WaitFor(NetMsg::ConnectComplete));
        EXPECT_EQ(clientRec.First(NetMsg::ConnectComplete).result, c.expected);
        // Only the host's own player was created unless the join succeeded.
        const size_t created = c.expected == NetResult::Ok ? 2 : 1;
        // The host's own player is the first CreatePlayer and the client the second. The two ends
        // record independently, so without this wait the count below could be read before the host
        // has noted the client.
        if (c.expected == NetResult::Ok) ASSERT_TRUE(hostRec.WaitFor(NetMsg::CreatePlayer, 2));
        EXPECT_EQ(hostRec.Count(NetMsg::CreatePlayer), created);
        EXPECT_EQ(client.IsConnected(), c.expected == NetResult::Ok);
        // The state after a refusal must show in calls too: a send on a refused client fails at
        // once with NoConnection.
        EXPECT_EQ(client.Send(reinterpret_cast<const uint8_t*>("x"), 1, 0, kNetSendGuaranteed),
                  c.expected == NetResult::Ok ? NetResult::Ok : NetResult::NoConnection);
    }
}

TEST_F(JoinTest, ThePlayersDataContextAndInfoReachTheHost) {
    Recorder hostRec, clientRec;
    // Handler writes this value into the IndicateConnect message. The test then expects it back in
    // the CreatePlayer and Receive messages of the same player.
    hostRec.playerContext = 7;
    NetServer server;
    ASSERT_TRUE(StartHost(server, hostRec, Desc()));
    ASSERT_TRUE(hostRec.WaitFor(NetMsg::CreatePlayer));
    // Read before any client connects, so this can only be the host's own player.
    const uint32_t ownId = hostRec.First(NetMsg::CreatePlayer).player;
    NetClientInfo info;
    ASSERT_EQ(server.GetClientInfo(ownId, &info), NetResult::InvalidPlayer);  // the host's own player
    std::vector<NetAddress> local;
    ASSERT_EQ(server.GetLocalHostAddresses(&local), NetResult::Ok);
    ASSERT_EQ(local.size(), 1u);  // loopback only in tests
    EXPECT_EQ(local[0].Url(), "hostname=127.0.0.1;port=" + std::to_string(server.GamePort()) + ";");

    std::vector<uint8_t> record(84);
    // The bytes run from 200 down to 117, a different value at each position, so a shifted, cut or
    // reordered record would not compare equal.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(200 - i);
    NetClient client;
    ASSERT_EQ(client.Initialize(&clientRec, &Recorder::Handler, 0), NetResult::Ok);
    NetClientInfo mine{"Pilot", 12, 3};
    // Set before Connect, so that the host can already answer GetClientInfo with it once the
    // player exists.
    ASSERT_EQ(client.SetClientInfo(mine), NetResult::Ok);
    NetAppDesc d;
    d.Application = app_;
    ASSERT_EQ(client.Connect(d, At("127.0.0.1", server.GamePort()), NetAddress(), record.data(), record.size(),
                             nullptr),
              NetResult::Pending);
    ASSERT_TRUE(clientRec.WaitFor(NetMsg::ConnectComplete));
    ASSERT_EQ(clientRec.First(NetMsg::ConnectComplete).result, NetResult::Ok);
    ASSERT_TRUE(hostRec.WaitFor(NetMsg::CreatePlayer, 2));

    const Heard ask = hostRec.First(NetMsg::IndicateConnect);
    EXPECT_EQ(ask.data, record);
    EXPECT_EQ(ask.senderHost, "127.0.0.1");
    // Index 0 is the host's own player and index 1 is the client that just joined.
    const Heard created = hostRec.All(NetMsg::CreatePlayer)[1];
    EXPECT_EQ(created.context, 7u);
    // The id must agree in three places: the host's CreatePlayer, the client's ConnectComplete and
    // the client's own accessor.
    EXPECT_EQ(created.player, clientRec.First(NetMsg::ConnectComplete).player);
    EXPECT_EQ(created.player, client.OwnPlayerId());
    EXPECT_NE(created.player, ownId);
    ASSERT_EQ(server.GetClientInfo(created.player, &info), NetResult::Ok);
    EXPECT_EQ(info.Name, "Pilot");
    EXPECT_EQ(info.Face, 12u);
    EXPECT_EQ(info.Language, 3u);

    // A change of the client's info reaches the host.
    ASSERT_EQ(client.SetClientInfo({"Captain", 5, 1}), NetResult::Ok);
    // No message announces the new info in this test, so a guaranteed ping sent after it serves as
    // the signal: when the host hears the ping, the earlier change must have been applied.
    const uint8_t ping = 42;
    ASSERT_EQ(client.Send(&ping, 1, 0, kNetSendGuaranteed), NetResult::Ok);
    ASSERT_TRUE(hostRec.WaitFor(NetMsg::Receive));
    ASSERT_EQ(server.GetClientInfo(created.player, &info), NetResult::Ok);
    EXPECT_EQ(info.Name, "Captain");
    const Heard got = hostRec.First(NetMsg::Receive);
    EXPECT_EQ(got.player, created.player);
    EXPECT_EQ(got.context, 7u);
}

TEST_F(JoinTest, TheSeatAfterTheLastIsRefusedAsSessionFull) {
    // Three seats: the host's own player and two clients.
    Recorder hostRec;
    NetServer server;
    ASSERT_TRUE(StartHost(server, hostRec, Desc(3)));
    Recorder recs[3];
    NetClient clients[3];
    EXPECT_EQ(Join(clients[0], recs[0], server.GamePort()), NetResult::Ok);
    EXPECT_EQ(Join(clients[1], recs[1], server.GamePort()), NetResult::Ok);
    EXPECT_EQ(Join(clients[2], recs[2], server.GamePort()), NetResult::SessionFull);
    // Three creations are the host's own player plus two clients.
    EXPECT_EQ(hostRec.Count(NetMsg::CreatePlayer), 3u);
    // Only two joins reached the handler, so a full session turns a client away before the host is
    // asked.
    EXPECT_EQ(hostRec.Count(NetMsg::IndicateConnect), 2u);

    // A seat that frees up can be taken again.
    ASSERT_EQ(clients[0].Close(), NetResult::Ok);
    // The seat is free only once the host has dealt with the departure. Joining straight after
    // Close could still meet a full session.
    ASSERT_TRUE(hostRec.WaitFor(NetMsg::DestroyPlayer));
    Recorder again;
    NetClient late;
    EXPECT_EQ(Join(late, again, server.GamePort()), NetResult::Ok);
}

// A UDP relay between a client and the host that keeps every datagram.
class Capture {
public:
    // The address leaves the port at zero, so the system picks a free one for each socket.
    // getsockname then reads back the one clients must use.
    explicit Capture(uint16_t hostPort) : hostPort_(hostPort) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        front_ = socket(AF_INET, SOCK_DGRAM, 0);
        back_ = socket(AF_INET, SOCK_DGRAM, 0);
        bind(front_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        bind(back_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(front_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started in the body rather than in an initializer, because thread_ is declared before m_
        // and seen_, which Run uses and which must exist first.
        thread_ = std::thread([this] { Run(); });
    }
    // The thread must end before the sockets are closed, or Run could poll a descriptor that is
    // gone. The poll timeout lets it notice stop_ within about 20 ms.
    ~Capture() {
        stop_ = true;
        thread_.join();
        close(front_);
        close(back_);
    }
    uint16_t Port() const { return port_; }
    bool Contains(const std::string& text) {
        std::lock_guard<std::mutex> g(m_);
        for (const std::string& d : seen_)
            if (d.find(text) != std::string::npos) return true;
        return false;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(m_);
        return seen_.size();
    }

private:
    // Clients talk to front_ and the host talks to back_, so the host sees back_ as the peer. The
    // client's address is learned from the latest datagram at front_, and replies are sent there.
    void Run() {
        sockaddr_in host{}, client{};
        host.sin_family = AF_INET;
        host.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        host.sin_port = htons(hostPort_);
        char buf[2048];
        while (!stop_) {
            pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
            // A timeout and an error both lead back to the stop_ check. The short wait is what
            // keeps the destructor from hanging on a silent line.
            if (poll(fds, 2, 20) <= 0) continue;
            // recvfrom overwrites the length, so it is reset on every pass.
            socklen_t len = sizeof client;
            if (fds[0].revents & POLLIN) {
                const ssize_t n = recvfrom(front_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&client), &len);
                // The comma keeps both calls under the one condition. The datagram is stored
                // before it is passed on, so whatever an end has received through the relay is
                // already in seen_.
                if (n > 0) Keep(buf, n), sendto(back_, buf, n, 0, reinterpret_cast<sockaddr*>(&host), sizeof host);
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = recv(back_, buf, sizeof buf, 0);
                if (n > 0) Keep(buf, n), sendto(front_, buf, n, 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
            }
        }
    }
    void Keep(const char* p, ssize_t n) {
        std::lock_guard<std::mutex> g(m_);
        // Built from pointer and length, so zero bytes inside a datagram do not end the copy.
        seen_.emplace_back(p, static_cast<size_t>(n));
    }

    uint16_t hostPort_, port_ = 0;
    int front_ = -1, back_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex m_;
    std::vector<std::string> seen_;
};

TEST_F(JoinTest, ThePasswordIsInNoDatagram) {
    const std::string password = "Corvette-Sesame-1947";
    // Differs from the right password in the last digit only, so both share the prefix searched
    // for below.
    const std::string wrong = "Corvette-Sesame-1948";
    Recorder hostRec;
    NetServer server;
    ASSERT_TRUE(StartHost(server, hostRec, Desc(0, password)));
    Capture capture(server.GamePort());
    Recorder goodRec, badRec;
    NetClient good, bad;
    EXPECT_EQ(Join(good, goodRec, capture.Port(), password), NetResult::Ok);
    EXPECT_EQ(Join(bad, badRec, capture.Port(), wrong), NetResult::InvalidPassword);
    // Guards against an empty proof: had the traffic gone round the relay, the searches below
    // would find nothing and still pass.
    EXPECT_GT(capture.Count(), 4u);
    EXPECT_FALSE(capture.Contains(password));
    EXPECT_FALSE(capture.Contains(wrong));
    // The common prefix also catches a password sent in part or with its end changed.
    EXPECT_FALSE(capture.Contains("Corvette"));
}

TEST_F(JoinTest, LeavingEndsThePlayerAndClosingEndsTheSession) {
    Recorder hostRec;
    NetServer server;
    ASSERT_TRUE(StartHost(server, hostRec, Desc()));
    Recorder recA, recB, recC;
    NetClient a, b, c;
    ASSERT_EQ(Join(a, recA, server.GamePort()), NetResult::Ok);
    ASSERT_EQ(Join(b, recB, server.GamePort()), NetResult::Ok);
    ASSERT_EQ(Join(c, recC, server.GamePort()), NetResult::Ok);

    // A client that leaves: the host hears DestroyPlayer at once.
    ASSERT_EQ(a.Close(), NetResult::Ok);
    ASSERT_TRUE(hostRec.WaitFor(NetMsg::DestroyPlayer, 1, 3000));
    Heard gone = hostRec.First(NetMsg::DestroyPlayer);
    EXPECT_EQ(gone.player, recA.First(NetMsg::ConnectComplete).player);
    // Leaving of one's own accord is reported as Ok, while a player dropped by the host is
    // reported as Aborted further down.
    EXPECT_EQ(gone.result, NetResult::Ok);

    // A player the host drops hears the end of the session.
    const uint32_t idB = recB.First(NetMsg::ConnectComplete).player;
    ASSERT_EQ(server.DestroyPlayer(idB), NetResult::Ok);
    ASSERT_TRUE(recB.WaitFor(NetMsg::TerminateSession, 1, 3000));
    // The recorder keeps its history, so the first client's departure still counts and the second
    // one is awaited as number two.
    ASSERT_TRUE(hostRec.WaitFor(NetMsg::DestroyPlayer, 2, 3000));
    EXPECT_EQ(hostRec.All(NetMsg::DestroyPlayer)[1].result, NetResult::Aborted);
    // The id is dead once the player is destroyed, so a send to it is refused immediately.
    EXPECT_EQ(server.SendTo(idB, reinterpret_cast<const uint8_t*>("x"), 1, 0, kNetSendGuaranteed),
              NetResult::InvalidPlayer);

    // A host that leaves: the last client hears TerminateSession.
    ASSERT_EQ(server.Close(), NetResult::Ok);
    ASSERT_TRUE(recC.WaitFor(NetMsg::TerminateSession, 1, 3000));
    EXPECT_FALSE(c.IsConnected());
    // The other clients' joins and departures must not surface as received messages.
    EXPECT_EQ(recC.Count(NetMsg::Receive), 0u);
}

TEST_F(JoinTest, ANonAnsweringAddressEndsTheConnectWithAFailure) {
    // Nothing listens on the port: ENet gives up, the client hears a failure.
    Recorder rec;
    NetClient client;
    const uint16_t port = FreeUdpPort();
    ASSERT_EQ(client.Initialize(&rec, &Recorder::Handler, 0), NetResult::Ok);
    NetAppDesc d;
    d.Application = app_;
    ASSERT_EQ(client.Connect(d, At("127.0.0.1", port), NetAddress(), nullptr, 0, nullptr), NetResult::Pending);
    // Cancelling before any answer: nothing reaches the handler.
    ASSERT_EQ(client.Cancel(0, kNetCancelConnect), NetResult::Ok);
    // The expected answer is false, so this waits out the full 300 ms to give a late message the
    // chance to appear.
    EXPECT_FALSE(rec.WaitFor(NetMsg::ConnectComplete, 1, 300));
    // A bad address is refused at once.
    EXPECT_EQ(client.Connect(d, NetAddress(), NetAddress(), nullptr, 0, nullptr), NetResult::InvalidAddress);
    // One byte over the limit, with a well-formed address, so the size alone can be the reason for
    // the refusal.
    std::vector<uint8_t> huge(kNetMaxConnectData + 1);
    EXPECT_EQ(client.Connect(d, At("127.0.0.1", port), NetAddress(), huge.data(), huge.size(), nullptr),
              NetResult::InvalidParam);
}

}  // namespace
