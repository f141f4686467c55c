// The host record, its wire form and the address helpers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "basic/core/common.h"
#include "basic/files/options.h"
#include "net/hostinfo.h"
#include "net/mpsettings.h"
#include "net/wire.h"
#include "platform/net/client.h"
#include "platform/net/server.h"

namespace {

// Gives a room the longest text it can hold: size - 1 characters and the closing zero.
void Fill(char* room, size_t size, char c) {
    std::memset(room, c, size - 1);
    room[size - 1] = 0;
}

// Each text fills its room, so one more character would not fit. The state and the two counts are
// above 255, so a test can see the wire form drop their high bytes: 0x102 comes back as 0x02, 300
// as 44 and 260 as 4.
HostInfo FullRecord() {
    HostInfo h;
    for (int i = 0; i < 16; ++i) h.Instance.Bytes[i] = static_cast<uint8_t>(0xA0 + i);
    Fill(h.IdentityCode, sizeof h.IdentityCode, 'i');
    Fill(h.NatPeerId, sizeof h.NatPeerId, 'n');
    Fill(h.HostName, sizeof h.HostName, 'h');
    Fill(h.Description, sizeof h.Description, 'd');
    Fill(h.ModName, sizeof h.ModName, 'm');
    Fill(h.GameType, sizeof h.GameType, 't');
    Fill(h.GameName, sizeof h.GameName, 'g');
    h.PasswordFlag = 1;
    h.Dedicated = 1;
    h.GameState = 0x102;
    h.MaxPlayers = 300;
    h.CurrentPlayers = 260;
    return h;
}

// Compares only what the wire form keeps whole; GameState, MaxPlayers and CurrentPlayers are left
// out because they come back as their low bytes.
void ExpectSame(const HostInfo& a, const HostInfo& b) {
    EXPECT_EQ(a.Instance, b.Instance);
    EXPECT_STREQ(a.IdentityCode, b.IdentityCode);
    EXPECT_STREQ(a.NatPeerId, b.NatPeerId);
    EXPECT_STREQ(a.HostName, b.HostName);
    EXPECT_STREQ(a.Description, b.Description);
    EXPECT_EQ(a.Version, b.Version);
    EXPECT_STREQ(a.ModName, b.ModName);
    EXPECT_EQ(a.PasswordFlag, b.PasswordFlag);
    EXPECT_EQ(a.Dedicated, b.Dedicated);
    EXPECT_STREQ(a.GameType, b.GameType);
    EXPECT_STREQ(a.GameName, b.GameName);
}

TEST(HostInfoTest, AnEmptyRecordIs31BytesAndAFullOneTheLargest) {
    uint8_t out[kHostInfoMaxSize];
    // The fixed parts alone: the key byte, 16 instance bytes, the closing zeros of seven texts,
    // two version bytes and five single-byte values, 1 + 16 + 7 + 2 + 5 = 31.
    EXPECT_EQ(HostInfo().Write(out), 31u);
    EXPECT_EQ(FullRecord().Write(out), kHostInfoMaxSize);
}

TEST(HostInfoTest, WritingAndReadingKeepsEveryFieldButTheLowBytesOfCounts) {
    const HostInfo h = FullRecord();
    uint8_t out[kHostInfoMaxSize];
    const size_t n = h.Write(out);
    HostInfo r;
    ASSERT_TRUE(r.Read(out, n));
    ExpectSame(h, r);
    EXPECT_EQ(r.Version, 0x102Au);
    EXPECT_EQ(r.GameState, 0x02u);
    EXPECT_EQ(r.MaxPlayers, 300u & 0xFF);
    EXPECT_EQ(r.CurrentPlayers, 260u & 0xFF);
}

TEST(HostInfoTest, TwoKeysDifferInEveryScrambledByteAndReadBackEqual) {
    HostInfo h;
    std::strcpy(h.HostName, "Alpha");
    std::strcpy(h.GameName, "Skirmish");
    uint8_t a[kHostInfoMaxSize], b[kHostInfoMaxSize];
    const size_t na = h.WriteWithKey(a, 0x11), nb = h.WriteWithKey(b, 0x9C);
    ASSERT_EQ(na, nb);
    EXPECT_EQ(a[0], 0x11);
    EXPECT_EQ(b[0], 0x9C);
    // Both records hold the same plain bytes, so a difference can only come from the key. The loop
    // starts at 1 because byte 0 is the key itself, in the clear.
    for (size_t i = 1; i < na; ++i) EXPECT_NE(a[i], b[i]) << "byte " << i;
    HostInfo ra, rb;
    ASSERT_TRUE(ra.Read(a, na));
    ASSERT_TRUE(rb.Read(b, nb));
    ExpectSame(ra, rb);
    EXPECT_STREQ(ra.HostName, "Alpha");
}

// A record's plain bytes (after the key byte) with the given texts, then
// scrambled as a host would.
std::vector<uint8_t> Crafted(const std::vector<std::string>& texts, size_t tail = 2) {
    // The key byte and 16 instance bytes left at zero. The key must be set before the scrambling
    // below, which takes it from byte 0.
    std::vector<uint8_t> p(17, 0);
    p[0] = 0x5A;
    // Adds no closing zero: each text must bring its own, which lets a case leave one out.
    auto text = [&](const std::string& t) { p.insert(p.end(), t.begin(), t.end()); };
    text(texts[0]);
    text(texts[1]);
    text(texts[2]);
    text(texts[3]);
    p.push_back(0x2A);
    p.push_back(0x10);
    text(texts[4]);
    p.insert(p.end(), 3, 0);
    text(texts[5]);
    text(texts[6]);
    // A whole record ends with two single-byte values; another tail leaves it short or with bytes
    // over.
    p.insert(p.end(), tail, 0);
    // XOR undoes itself, so the unscrambling pass run over plain bytes scrambles them.
    XorUnscramble(p.data(), p.size());
    return p;
}

TEST(HostInfoTest, RecordsThatOverrunTheirRoomsOrTheirLengthAreRefused) {
    const std::string z(1, '\0');
    const std::vector<std::string> good = {z, z, "host" + z, z, z, z, z};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // This record is only 65 bytes, far below the total limit, so it has to be refused for the
    // room of this one text.
    std::vector<std::string> longId = good;
    longId[0] = std::string(30, 'x') + z;  // 30 characters: no room for the zero
    std::vector<std::string> longName = good;
    longName[6] = std::string(53, 'g') + z;
    std::vector<uint8_t> cut = Crafted(good);
    // The good record has 35 bytes, so 32 are left: still above the 31-byte minimum, and the
    // length check alone would let it through.
    cut.resize(cut.size() - 3);  // ends inside the game type
    std::vector<uint8_t> noZero = Crafted({z, z, "host", z, z, z, z}, 0);  // host name runs to the end
    std::vector<uint8_t> tooLong(kHostInfoMaxSize + 1, 0);
    const Case cases[] = {
        {"identity code past its room", Crafted(longId)},
        {"game name past its room", Crafted(longName)},
        {"cut short", cut},
        {"a text without its zero", noZero},
        {"bytes left over", Crafted(good, 3)},
        {"longer than 443 bytes", tooLong},
        {"shorter than 31 bytes", std::vector<uint8_t>(30, 0)},
    };
    // The undamaged record must read first; otherwise the refusals below could come from a mistake
    // in Crafted's layout.
    HostInfo ok;
    const std::vector<uint8_t> fine = Crafted(good);
    ASSERT_TRUE(ok.Read(fine.data(), fine.size()));
    EXPECT_STREQ(ok.HostName, "host");
    for (const Case& c : cases) {
        // Starts full, so the empty name and zero instance afterwards show that a refusal clears
        // the record. That holds even when the fault is in the game name, which comes after a
        // valid host name.
        HostInfo r = FullRecord();
        EXPECT_FALSE(r.Read(c.bytes.data(), c.bytes.size())) << c.name;
        EXPECT_STREQ(r.HostName, "") << c.name;
        EXPECT_TRUE(r.Instance.IsZero()) << c.name;
    }
}

// Options::Block is shared by the whole program, so each test works on it between a saved copy and
// its restoring.
class HostRecordTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = Options::Block; }
    void TearDown() override { Options::Block = saved_; }
    OptionsBlock saved_;
};

TEST_F(HostRecordTest, TheRecordComesFromTheOptionsTheBlockAndTheDescription) {
    std::strcpy(Options::Block.Multiplayer.HostName, "Deep Space");
    std::strcpy(Options::Block.Multiplayer.HostDescr, "Come in");
    std::strcpy(Options::Block.Misc.GameName, "mymod");
    std::vector<uint8_t> block(kMPGameSettingsSize, 0);
    wire::Put32(block.data(), mpgame::GameState, 1);
    wire::PutText(block.data(), mpgame::GameType, mpgame::GameTypeRoom, "Deathmatch");
    wire::PutText(block.data(), mpgame::GameName, mpgame::GameNameRoom, "Asteroids");
    NetAppDesc desc;
    desc.Instance = NetGuid::Random();
    desc.Flags |= kNetSessionRequirePassword;
    desc.MaxPlayers = 13;
    desc.CurrentPlayers = 3;

    struct Case {
        bool dedicated;
        uint32_t max, current;
    };
    // The same description gives 12 and 2 for a dedicated server but 13 and 3 otherwise: a
    // dedicated host publishes both counts one lower.
    for (const Case c : {Case{true, 12, 2}, Case{false, 13, 3}}) {
        const HostInfo h = MakeHostRecord(desc, block.data(), c.dedicated, "ident", "");
        EXPECT_EQ(h.Instance, desc.Instance);
        EXPECT_STREQ(h.IdentityCode, "ident");
        EXPECT_STREQ(h.HostName, "Deep Space");
        EXPECT_STREQ(h.Description, "Come in");
        EXPECT_STREQ(h.ModName, "mymod");
        EXPECT_STREQ(h.GameType, "Deathmatch");
        EXPECT_STREQ(h.GameName, "Asteroids");
        EXPECT_EQ(h.GameState, 1u);
        EXPECT_EQ(h.PasswordFlag, 1u);
        EXPECT_EQ(h.Dedicated, c.dedicated ? 1u : 0u);
        EXPECT_EQ(h.MaxPlayers, c.max);
        EXPECT_EQ(h.CurrentPlayers, c.current);
    }
}

TEST(AddressHelpersTest, MissingComponentsAreEmptyAndLongNamesAreCut) {
    // The outputs start with junk, so a component the address lacks must be overwritten with an
    // empty text or 0, not just skipped.
    char text[21] = "junk", relay[21] = "junk";
    uint32_t port = 99;
    AddressToText(MakeLocalAddress(), text, &port, relay);
    EXPECT_STREQ(text, "");
    EXPECT_STREQ(relay, "");
    EXPECT_EQ(port, 0u);

    const std::string longName(30, 'a');
    std::optional<NetAddress> a = MakeAddress(longName.c_str(), 2302);
    ASSERT_TRUE(a);
    a->SetText(kNetKeyAlt, "relay.example");
    // One byte larger than the 21 that AddressToText may fill; the 0x7F in the last byte shows
    // whether it wrote too far.
    char room[22];
    std::memset(room, 0x7F, sizeof room);
    AddressToText(*a, room, &port, relay);
    EXPECT_EQ(std::string(room), std::string(20, 'a'));
    EXPECT_EQ(room[20], 0);
    EXPECT_EQ(room[21], 0x7F);  // nothing past the 21-byte room
    EXPECT_EQ(port, 2302u);
    EXPECT_STREQ(relay, "relay.example");

    std::optional<NetAddress> bare = MakeAddress("", 0);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->IsEmpty());
    EXPECT_FALSE(MakeAddress(std::string(300, 'x').c_str(), 1));  // a component that cannot be set
}

// A host publishes its record; a client's probe brings it back whole.
struct Found {
    // Carries the answer from the client's handler to the waiting test; the mutex guards the
    // bytes, as the handler may run on another thread.
    std::mutex m;
    std::condition_variable cv;
    std::vector<uint8_t> reserved;
    // Static because the client takes a plain function; self is the Found given to Initialize.
    static NetResult Handler(void* self, NetMsg id, void* message) {
        auto& f = *static_cast<Found*>(self);
        if (id == NetMsg::EnumHostsResponse) {
            std::lock_guard<std::mutex> g(f.m);
            f.reserved = static_cast<NetMsgEnumHostsResponse*>(message)->Desc->ReservedData;
            f.cv.notify_all();
        }
        return NetResult::Ok;
    }
};
NetResult Quiet(void*, NetMsg, void*) { return NetResult::Ok; }

TEST(HostInfoTest, APublishedRecordReadsBackFromAnAnswer) {
    NetUseLoopbackForTests(NetFreeLoopbackPort());

    NetServer server;
    ASSERT_EQ(server.Initialize(nullptr, &Quiet, 0), NetResult::Ok);
    NetAppDesc desc;
    desc.Application = NetGuid::Random();
    desc.MaxPlayers = 12;
    ASSERT_EQ(server.Host(desc, NetAddress()), NetResult::Ok);
    // Reads the description back from the running session, so that the record and the later
    // SetApplicationDesc carry the session's own instance.
    ASSERT_EQ(server.GetApplicationDesc(&desc), NetResult::Ok);
    HostInfo h = FullRecord();
    h.Instance = desc.Instance;
    uint8_t bytes[kHostInfoMaxSize];
    const size_t n = h.Write(bytes);
    desc.ReservedData.assign(bytes, bytes + n);
    ASSERT_EQ(server.SetApplicationDesc(desc), NetResult::Ok);

    Found found;
    NetClient client;
    ASSERT_EQ(client.Initialize(&found, &Found::Handler, 0), NetResult::Ok);
    ASSERT_EQ(client.EnumHosts(desc, NetAddress(), NetAddress(), 0, 50, 0, nullptr, nullptr), NetResult::Pending);
    // An answer that came before this lock is not lost: the wait tests the stored bytes before it
    // sleeps.
    std::unique_lock<std::mutex> g(found.m);
    ASSERT_TRUE(found.cv.wait_for(g, std::chrono::seconds(5), [&] { return !found.reserved.empty(); }));
    HostInfo r;
    ASSERT_TRUE(r.Read(found.reserved.data(), found.reserved.size()));
    ExpectSame(h, r);
    // Released before closing, since a late answer's handler needs this mutex and would be stuck
    // while the test held it.
    g.unlock();
    client.Close();
    server.Close();
    NetUseLoopbackForTests(0);
}

}  // namespace
