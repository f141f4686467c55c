// The master-server client: set up from the options, never connecting.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "basic/files/options.h"
#include "net/masterclient.h"
#include "platform/net/endpoint.h"

namespace {

// Options::Block is shared by the whole process and the tests overwrite it, so the fixture copies
// it before each test and puts the copy back afterwards. Without that, the port one test sets
// would leak into the next.
class MasterClientTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Options::Block; }
    void TearDown() override { Options::Block = saved_; }
    OptionsBlock saved_;
};

TEST_F(MasterClientTest, InitialisesFromTheDemoOptionsAndNeverConnects) {
    // A stand-in master server on a free loopback port: nothing may reach it.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays zero here, which makes bind pick a free one; getsockname below then reads
    // back the number chosen.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);

    Options::SetFolders(QUARN_SOURCE_DIR "/data/game", nullptr);
    // Reset before reading, so that the values checked next come from the defaults and the options
    // file and not from an earlier test.
    Options::Block = Options::Defaults;
    Options::Read("options");
    EXPECT_STREQ(Options::Block.Multiplayer.MasterServerIP, "127.0.0.1");
    EXPECT_EQ(Options::Block.Multiplayer.MasterServerPort, 2442u);  // the demo's setting
    Options::Block.Multiplayer.MasterServerPort = ntohs(a.sin_port);

    {
        GMasterClient master;
        ASSERT_TRUE(master.Init());
        EXPECT_EQ(master.State(), GMasterClient::StateReady);
        EXPECT_EQ(master.ServerAddress().Url(), "hostname=127.0.0.1;port=" + std::to_string(ntohs(a.sin_port)) + ";");
        EXPECT_FALSE(master.DeviceAddress().Has(kNetKeyPort));  // MasterClientPort 0
        EXPECT_FALSE(master.IsConnected());
        EXPECT_FALSE(master.SendStopQuery());
        // The socket was bound before Init, so a datagram sent at any point since then is waiting
        // in it. A result of 0 means that 300 ms passed with nothing to read.
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 300), 0) << "the master client sent something";
    }
    close(fd);
}

TEST_F(MasterClientTest, QueuedMessagesAreKeptAndFreedWithTheClient) {
    const size_t before = NetHeldBuffers();
    {
        GMasterClient master;
        ASSERT_TRUE(master.Init());
        // What the handler does with a receive: queue it and keep the buffer.
        ENetPacket* packet = enet_packet_create("\x05" "abc", 4, ENET_PACKET_FLAG_RELIABLE);
        NetMsgReceive r;
        r.SenderId = 9;
        // The message is a view into the packet, one byte past its start, so its size is 4 - 1 = 3
        // and it stays readable only while the packet lives.
        r.Data = packet->data + 1;
        r.Size = 3;
        r.Buffer = NetHoldBuffer(packet);
        EXPECT_EQ(GMasterClient::MsgHandler(&master, NetMsg::Receive, &r), NetResult::Pending);
        master.Push(9, new uint8_t[4]{1, 2, 3, 4}, 0, 4);  // an own copy
        master.DrainQueue();                               // never drained
        EXPECT_EQ(master.QueueCount(), 2u);
        // Two messages are queued but only the received one holds a transport buffer, so the count
        // rises by one.
        EXPECT_EQ(NetHeldBuffers(), before + 1);

        NetMsgTerminateSession t;
        EXPECT_EQ(GMasterClient::MsgHandler(&master, NetMsg::TerminateSession, &t), NetResult::Ok);
        EXPECT_EQ(master.State(), GMasterClient::StateTerminated);
        NetMsgConnectComplete c;
        c.Result = NetResult::Ok;
        GMasterClient::MsgHandler(&master, NetMsg::ConnectComplete, &c);
        EXPECT_TRUE(master.Connected());
    }
    // Leaving the scope destroyed the client with both messages still queued; the count falls back
    // only because its destruction returns the held buffer.
    EXPECT_EQ(NetHeldBuffers(), before);
}

TEST_F(MasterClientTest, AMasterThatKeepsSendingIsDroppedPastTheQueuesBound) {
    const size_t before = NetHeldBuffers();
    {
        GMasterClient master;
        ASSERT_TRUE(master.Init());
        constexpr size_t kSize = 64 * 1024;
        const std::vector<uint8_t> bytes(kSize, 7);
        size_t kept = 0;
        for (int i = 0; i < 40; ++i) {
            ENetPacket* packet = enet_packet_create(bytes.data(), kSize, ENET_PACKET_FLAG_RELIABLE);
            NetMsgReceive r;
            r.SenderId = 9;
            r.Data = packet->data;
            r.Size = kSize;
            r.Buffer = NetHoldBuffer(packet);
            // Pending means that the client now owns the buffer. With any other result it is still
            // the caller's, and returning it in both cases would free it twice.
            if (GMasterClient::MsgHandler(&master, NetMsg::Receive, &r) == NetResult::Pending)
                ++kept;
            else
                NetReturnBuffer(r.Buffer);  // what the handler did not keep, the transport frees
        }
        // 40 messages of 65536 bytes make 2621440, which must exceed the bound for a refusal to
        // occur. The division rounds down because only whole messages are kept.
        EXPECT_EQ(kept, GMasterBase::kMaxQueuedBytes / kSize);
        EXPECT_EQ(master.QueueCount(), kept);
    }
    EXPECT_EQ(NetHeldBuffers(), before);
}

// The base drains: each message handed on once, in order, then freed.
class Counting : public GMasterBase {
public:
    // Folds sender, first byte and length into one number, so a single comparison checks content
    // and order: 1 * 1000 + 7 + 1 = 1008 and 2 * 1000 + 9 + 2 = 2011.
    void HandleMessage(uint32_t sender, const uint8_t* data, size_t length) override {
        seen.push_back(sender * 1000 + data[0] + length);
    }
    std::vector<uint32_t> seen;
};

TEST(MasterBaseTest, DrainingHandsEachMessageOnInOrder) {
    Counting base;
    base.Push(1, new uint8_t[1]{7}, 0, 1);
    base.Push(2, new uint8_t[2]{9, 9}, 0, 2);
    base.DrainQueue();
    EXPECT_EQ(base.seen, (std::vector<uint32_t>{1008, 2011}));
    EXPECT_EQ(base.QueueCount(), 0u);
}

}  // namespace
