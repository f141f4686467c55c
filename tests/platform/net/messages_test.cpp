// Messages between a joined client and its host.
#include <cstring>

#include "netkit.h"

using namespace nettest;

namespace {

// Exchanges numbered messages between one host and two joined clients, and checks content, order,
// loss and buffer ownership. SetUp ends only when the host has recorded all three players, so the
// tests can send straight away. Pattern rebuilds a message from its number, so a receiver can be
// checked without keeping what was sent. The tests send first, wait on the receiving Recorder, and
// then compare its history.
class MessagesTest : public LoopbackTest {
protected:
    void SetUp() override {
        // The base comes first because it draws the application id that Desc and Join both use.
        LoopbackTest::SetUp();
        ASSERT_TRUE(StartHost(server_, hostRec_, Desc()));
        for (int i = 0; i < 2; ++i) ASSERT_EQ(Join(clients_[i], clientRecs_[i], server_.GamePort()), NetResult::Ok);
        ASSERT_TRUE(hostRec_.WaitFor(NetMsg::CreatePlayer, 3));
        ownId_ = hostRec_.All(NetMsg::CreatePlayer)[0].player;
    }
    // Clients close before the host, and the loopback setting is reset only after all three ends.
    // One test closes ends itself, so Close may run a second time here and its result is not
    // checked.
    void TearDown() override {
        for (NetClient& c : clients_) c.Close();
        server_.Close();
        LoopbackTest::TearDown();
    }
    uint32_t Id(int i) { return clients_[i].OwnPlayerId(); }

    // Handlers' recorders first: they outlive the ends whose threads call them.
    Recorder hostRec_;
    Recorder clientRecs_[2];
    NetServer server_;
    NetClient clients_[2];
    uint32_t ownId_ = 0;
};

// Message n: its size drawn from n, every byte a function of n and its
// position, so that a reordered, cut or damaged message shows.
std::vector<uint8_t> Pattern(uint32_t n, size_t maxSize) {
    // The unsigned arithmetic wraps, so a number gives the same size on each call. maxSize must be
    // above 4, or the modulo below divides by zero.
    uint32_t s = n * 2654435761u + 12345;
    s = s * 1103515245u + 12345;
    // The drawn size runs from 4, room for the number, to maxSize - 1. For n = 0 and 64 KiB the
    // draw is 57190 bytes.
    std::vector<uint8_t> m(4 + (s >> 8) % (maxSize - 4));
    std::memcpy(m.data(), &n, 4);
    // For n = 10 the byte at 4 is 310 + 28 = 338, stored as 82.
    for (size_t i = 4; i < m.size(); ++i) m[i] = static_cast<uint8_t>(n * 31 + i * 7);
    // Among 1000 messages this picks 11, from 0 to 970. The bytes added by the resize are zero.
    if (n % 97 == 0) m.resize(maxSize);  // the largest size now and then
    return m;
}

TEST_F(MessagesTest, AThousandGuaranteedMessagesOfMixedSizesArriveInOrderBothWays) {
    constexpr uint32_t kCount = 1000;
    constexpr size_t kMax = 64 * 1024;
    for (uint32_t n = 0; n < kCount; ++n) {
        const std::vector<uint8_t> m = Pattern(n, kMax);
        // Both directions carry traffic at the same time, each on a different client, so client 1
        // must end with nothing received.
        ASSERT_EQ(server_.SendTo(Id(0), m.data(), m.size(), 0, kNetSendGuaranteed), NetResult::Ok);
        ASSERT_EQ(clients_[1].Send(m.data(), m.size(), 0, kNetSendGuaranteed), NetResult::Ok);
    }
    ASSERT_TRUE(clientRecs_[0].WaitFor(NetMsg::Receive, kCount, 30000));
    ASSERT_TRUE(hostRec_.WaitFor(NetMsg::Receive, kCount, 30000));
    const std::vector<Heard> atClient = clientRecs_[0].All(NetMsg::Receive);
    const std::vector<Heard> atHost = hostRec_.All(NetMsg::Receive);
    ASSERT_EQ(atClient.size(), kCount);
    ASSERT_EQ(atHost.size(), kCount);
    for (uint32_t n = 0; n < kCount; ++n) {
        // Position n must hold message n, so a lost, doubled or swapped message fails at the first
        // place it shows.
        ASSERT_EQ(atClient[n].data, Pattern(n, kMax)) << "to the client, message " << n;
        ASSERT_EQ(atHost[n].data, Pattern(n, kMax)) << "to the host, message " << n;
        ASSERT_EQ(atClient[n].player, ownId_);
        ASSERT_EQ(atHost[n].player, Id(1));
    }
    EXPECT_EQ(clientRecs_[1].Count(NetMsg::Receive), 0u);
    // The handlers answered Ok, so no buffer may remain in the test's hands.
    EXPECT_EQ(NetHeldBuffers(), 0u);
}

TEST_F(MessagesTest, UnreliableMessagesMayBeLostButNeverDamaged) {
    constexpr uint32_t kCount = 300;
    for (uint32_t n = 0; n < kCount; ++n) {
        const std::vector<uint8_t> m = Pattern(n, 1200);
        ASSERT_EQ(server_.SendTo(kNetAllPlayers, m.data(), m.size(), 800, kNetSendNoComplete | kNetSendNoLoopback),
                  NetResult::Ok);
    }
    // A guaranteed marker after them: once it is there, the rest came or is lost.
    const uint8_t marker[] = {0xEE, 0xEE, 0xEE, 0xEE, 1};
    ASSERT_EQ(server_.SendTo(Id(0), marker, sizeof marker, 0, kNetSendGuaranteed), NetResult::Ok);
    ASSERT_TRUE(clientRecs_[0].WaitFor(NetMsg::Receive, 1, 5000));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool marked = false;
    while (!marked && std::chrono::steady_clock::now() < until) {
        for (const Heard& h : clientRecs_[0].All(NetMsg::Receive)) marked |= h.data.size() == sizeof marker;
        // Waits for one message more than are there now, for at most 100 ms, so the loop neither
        // spins nor overruns its deadline by much.
        if (!marked) clientRecs_[0].WaitFor(NetMsg::Receive, clientRecs_[0].Count(NetMsg::Receive) + 1, 100);
    }
    ASSERT_TRUE(marked);
    size_t seen = 0;
    uint32_t last = 0;
    for (const Heard& h : clientRecs_[0].All(NetMsg::Receive)) {
        if (h.data.size() == sizeof marker) continue;
        ASSERT_GE(h.data.size(), 4u);
        uint32_t n;
        std::memcpy(&n, h.data.data(), 4);
        ASSERT_LT(n, kCount);
        EXPECT_EQ(h.data, Pattern(n, 1200));
        // Gaps are allowed but steps back are not: 3, 4, 7 passes, while 7, 4 or a repeated 7
        // fails. The first message has no predecessor to compare with.
        if (seen) EXPECT_GT(n, last);  // late ones are dropped, never delivered out of order
        last = n;
        ++seen;
    }
    // With nothing received, the loop above would have checked nothing.
    EXPECT_GT(seen, 0u);
    EXPECT_LE(seen, kCount);
}

TEST_F(MessagesTest, AKeptBufferStaysValidUntilReturnedEvenAfterClosing) {
    // Makes the host's handler answer Pending to Receive, which leaves the buffer with the test
    // until NetReturnBuffer.
    hostRec_.keepBuffers = true;
    const std::vector<uint8_t> m = Pattern(5, 4000);
    ASSERT_EQ(clients_[0].Send(m.data(), m.size(), 0, kNetSendGuaranteed), NetResult::Ok);
    ASSERT_TRUE(hostRec_.WaitFor(NetMsg::Receive));
    const Heard kept = hostRec_.First(NetMsg::Receive);
    EXPECT_EQ(NetHeldBuffers(), 1u);
    server_.Close();
    clients_[0].Close();
    // The handler's own pointer still reads the message (the sanitizer
    // would catch a freed one).
    EXPECT_EQ(std::vector<uint8_t>(kept.bytes, kept.bytes + kept.data.size()), m);
    EXPECT_EQ(NetReturnBuffer(kept.buffer), NetResult::Ok);
    // A handle is good for one return. The second is refused and must not disturb the count.
    EXPECT_EQ(NetReturnBuffer(kept.buffer), NetResult::InvalidHandle);
    EXPECT_EQ(NetHeldBuffers(), 0u);
}

TEST_F(MessagesTest, ABroadcastReachesEveryClientButNeverLoopsBack) {
    const uint8_t hello[] = {'h', 'i'};
    ASSERT_EQ(server_.SendTo(kNetAllPlayers, hello, sizeof hello, 0, kNetSendGuaranteed | kNetSendNoLoopback),
              NetResult::Ok);
    for (Recorder& r : clientRecs_) {
        ASSERT_TRUE(r.WaitFor(NetMsg::Receive));
        EXPECT_EQ(r.First(NetMsg::Receive).data, std::vector<uint8_t>(hello, hello + 2));
    }
    EXPECT_EQ(server_.SendTo(ownId_, hello, sizeof hello, 0, kNetSendGuaranteed), NetResult::InvalidPlayer);
    EXPECT_EQ(server_.SendTo(12345, hello, sizeof hello, 0, kNetSendGuaranteed), NetResult::InvalidPlayer);
    // The recipient is valid here, so the zero size is the reason for the refusal.
    EXPECT_EQ(server_.SendTo(Id(0), hello, 0, 0, kNetSendGuaranteed), NetResult::InvalidParam);
    EXPECT_EQ(hostRec_.Count(NetMsg::Receive), 0u);
}

}  // namespace
