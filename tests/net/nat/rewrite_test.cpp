// The rewriting of session control frames on hand-built frames.
#include "net/nat/rewrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/net/result.h"

namespace {

// A frame under construction: little-endian words, blocks appended behind
// a fixed part, offsets counted from byte 8.
struct FrameBuilder {
    // Kept public, so tests can patch single bytes or swap in a rewritten frame and read it with
    // the same helpers.
    std::vector<uint8_t> b;
    // The frame has at least 8 bytes, since offsets count from there and the type sits at byte 4.
    // A fixed part of 0 serves for a builder whose bytes are replaced at once.
    FrameBuilder(uint8_t type, size_t fixed) : b(std::max<size_t>(fixed, 8), 0) {
        b[0] = 0x88;
        b[4] = type;
    }
    // Overwrites four bytes in place, lowest first: 0x1234 becomes 34 12 00 00. It does not grow
    // the frame, so at + 4 must lie within it.
    void Put(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint32_t Get(size_t at) const {
        return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
               uint32_t{b[at + 3]} << 24;
    }
    // The offset is taken before the bytes go in, so it names the start of the new block: on a
    // fresh frame of 96 bytes it is 88.
    uint32_t Append(const std::vector<uint8_t>& bytes) {
        const uint32_t off = static_cast<uint32_t>(b.size() - 8);
        b.insert(b.end(), bytes.begin(), bytes.end());
        return off;
    }
    // The closing NUL is part of the block, so size words that describe a text must count one more
    // than its length.
    uint32_t AppendText(const std::string& t) {
        std::vector<uint8_t> v(t.begin(), t.end());
        v.push_back(0);
        return Append(v);
    }
    // Reads up to the NUL, so the offset must lead to a text that has one inside the frame.
    std::string TextAt(uint32_t off) const { return std::string(reinterpret_cast<const char*>(&b[8 + off])); }
};

// A directory filled by hand, guid to relay address. It answers both questions the rewriting asks:
// the host looks from an address to a guid, the client from a guid to an address. On a miss the
// output is left untouched.
struct Directory : RelayDirectory {
    std::map<uint64_t, PeerAddress> byGuid;
    bool RemoteOfRelayAddress(const PeerAddress& relay, PeerGuid* remote) const override {
        for (auto& [g, a] : byGuid)
            if (a == relay) {
                *remote = PeerGuid::Of(g);
                return true;
            }
        return false;
    }
    bool RelayAddressOf(const PeerGuid& remote, PeerAddress* relay) const override {
        auto it = byGuid.find(remote.g);
        if (it == byGuid.end()) return false;
        *relay = it->second;
        return true;
    }
};

const PeerAddress kSource{0xCB007105, 40123};  // 203.0.113.5 as a host sees a client
const Directory kNoRelays;

// The buffer is enlarged to 2048 bytes so the frame can grow in place, then cut to the returned
// length. Comparing vectors afterwards therefore checks length and content together. The frame
// passed in must not be longer than 2048. The result starts at -1, so a value that was not written
// would be noticed.
size_t Rewrite(std::vector<uint8_t>& f, bool client, int* result = nullptr,
               const RelayDirectory& dir = kNoRelays, const PeerAddress& peer = PeerAddress{}) {
    int r = -1;
    const size_t length = f.size();
    f.resize(2048);
    const size_t n = RewriteSessionMessage(f.data(), length, f.size(), kSource, peer, client, &r, dir);
    f.resize(n);
    if (result) *result = r;
    return n;
}

// A player connect information: block A, the address text, `records`
// alternate addresses, block B.
FrameBuilder PlayerConnect(int records, bool withText = true) {
    // Blocks lie in the order A, text, alternates, B. With three records that means offsets 88,
    // 96, 126 and 150 and 162 bytes in all, so one block stands before everything the rewriting
    // cuts and one behind it.
    FrameBuilder f(0xC1, 96);
    f.Put(8, 4);
    f.Put(12, 10);
    f.Put(16, f.Append({1, 2, 3, 4, 5, 6, 7, 8}));
    if (withText) {
        const std::string text = "hostname=192.0.2.9;port=2302;";
        f.Put(48, f.AppendText(text));
        f.Put(52, static_cast<uint32_t>(text.size() + 1));
    }
    if (records) {
        std::vector<uint8_t> alt;
        // A record is 8 bytes: 7, 2, the port high byte first (0x08FE is 2302) and the IP. The
        // last byte numbers the records from 1, which shows later which one was kept.
        for (int i = 0; i < records; ++i)
            alt.insert(alt.end(), {7, 2, 0x08, 0xFE, 10, 0, 0, static_cast<uint8_t>(i + 1)});
        f.Put(88, f.Append(alt));
        f.Put(92, static_cast<uint32_t>(alt.size()));
    }
    f.Put(24, f.Append({0xB0, 0xB1, 0xB2, 0xB3}));
    return f;
}

// Two reasons to leave a frame alone: a first byte of 0x80 marks data even if byte 4 looks like a
// known type, and with 0x88 the types 0xDF and 0x01 are not ones that get rewritten.
TEST(RewriteSessionMessage, DataFramesAndUnknownTypesPassUnchanged) {
    for (uint8_t type : {0xC1, 0xC2, 0xC5, 0xDF, 0x01}) {
        FrameBuilder f = PlayerConnect(3);
        f.b[4] = type;
        if (type != 0xDF && type != 0x01) f.b[0] = 0x80;  // a data frame, whatever byte 4 says
        const std::vector<uint8_t> before = f.b;
        for (bool client : {false, true}) {
            std::vector<uint8_t> g = before;
            Rewrite(g, client);
            EXPECT_EQ(g, before) << "type " << int{type} << " client " << client;
        }
    }
}

// The two halves of one journey: the client removes its private addresses before sending, and the
// host writes in the address it sees the client at. The one record left by the client is the room
// the host needs.
TEST(RewriteSessionMessage, ClientStripsTextAndKeepsOneRecordWhichTheHostFills) {
    FrameBuilder f = PlayerConnect(3);
    const uint32_t textSize = f.Get(52), blockA = f.Get(16), blockB = f.Get(24), alt = f.Get(88);
    std::vector<uint8_t> g = f.b;
    const size_t n = Rewrite(g, /*client=*/true);
    // The 30 bytes of text with its NUL go, and two of the three records: 162 - 30 - 16 = 116.
    EXPECT_EQ(n, f.b.size() - textSize - 16);
    FrameBuilder out(0xC1, 0);
    out.b = g;
    EXPECT_EQ(out.Get(48), 0u);
    EXPECT_EQ(out.Get(52), 0u);
    EXPECT_EQ(out.Get(16), blockA) << "a block before the text stays";
    // Only the text was cut in front of the records, so their offset goes from 126 to 96; block B,
    // behind both cuts, goes from 150 to 104.
    EXPECT_EQ(out.Get(88), alt - textSize);
    EXPECT_EQ(out.Get(92), 8u);
    EXPECT_EQ(out.Get(24), blockB - textSize - 16) << "a block behind both moves by both";
    EXPECT_EQ(g[8 + out.Get(24)], 0xB0);
    EXPECT_EQ(g[8 + out.Get(88) + 7], 1) << "the first record is the one kept";

    // The host makes the one record where it sees the client.
    const size_t m = Rewrite(g, /*client=*/false);
    // The record is overwritten in place, so no offset moves.
    EXPECT_EQ(m, n);
    const uint8_t* rec = &g[8 + out.Get(88)];
    EXPECT_EQ(rec[0], 7);
    EXPECT_EQ(rec[1], 2);
    // Inside a record the port and IP have their high byte first, unlike the words of the frame:
    // 40123 is stored as 9C BB.
    EXPECT_EQ(rec[2] << 8 | rec[3], kSource.port);
    EXPECT_EQ(uint32_t{rec[4]} << 24 | uint32_t{rec[5]} << 16 | uint32_t{rec[6]} << 8 | rec[7], kSource.ip);
}

// Even with nothing to strip, the client must leave a record for the host to fill. It goes at the
// very end, so no existing offset has to move: the frame grows from 108 to 116 bytes and the
// record's offset is 100.
TEST(RewriteSessionMessage, ClientWithoutAlternatesAddsThePlaceholder) {
    FrameBuilder f = PlayerConnect(0, /*withText=*/false);
    std::vector<uint8_t> g = f.b;
    ASSERT_EQ(Rewrite(g, true), f.b.size() + 8);
    FrameBuilder out(0xC1, 0);
    out.b = g;
    EXPECT_EQ(out.Get(88), f.b.size() - 8);
    EXPECT_EQ(out.Get(92), 8u);
    EXPECT_EQ(std::vector<uint8_t>(g.end() - 8, g.end()),
              (std::vector<uint8_t>{0x07, 0x02, 0xAA, 0xAA, 0x44, 0x33, 0x22, 0x11}));
}

// Each case spoils one word of a frame that would otherwise be changed, so an unchanged result
// shows that the word was checked. The whole frame is left alone, not just the part with the bad
// word.
TEST(RewriteSessionMessage, PlayerConnectWithABadVersionOrBadOffsetsPassesUnchanged) {
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
    } cases[] = {
        {"first word not 4", 8, 5},
        {"version 6", 12, 6},
        {"version 17", 12, 17},
        {"text past the end", 48, 5000},
        {"text size past the end", 52, 0x7FFFFFFF},
        {"alt size past the end", 92, 4096},
        {"alt offset past the end", 88, 0xFFFFFFF0},
    };
    // The offset 0xFFFFFFF0 tests for wrapping: adding 8 and the size 24 in 32 bits gives 16,
    // which would look like a place inside the frame.
    for (const Case& c : cases)
        for (bool client : {false, true}) {
            FrameBuilder f = PlayerConnect(3);
            f.Put(c.at, c.value);
            if (!client && (c.at == 48 || c.at == 52)) continue;  // the host never reads the text
            std::vector<uint8_t> g = f.b;
            Rewrite(g, client);
            EXPECT_EQ(g, f.b) << c.what << (client ? " (client)" : " (host)");
        }
    // Too short to hold the fixed part.
    FrameBuilder f = PlayerConnect(3);
    // The fixed part is 96 bytes; at 60 the words for the alternates at 88 and 92 are not there to
    // be read.
    f.b.resize(60);
    std::vector<uint8_t> g = f.b;
    Rewrite(g, true);
    EXPECT_EQ(g, f.b);
}

// A session connect information with two player entries and a block
// behind the table.
struct Table {
    // Entries start at byte 140 and take 48 bytes each, so the second is at 188 and the first text
    // begins at byte 236.
    FrameBuilder f{0xC2, 140 + 48 * 2};
    Table(const std::string& first, const std::string& second) {
        // The words at 24, 28, 100 and 108 are ones the rewriting tests before it touches the
        // table; the one at 108 is the number of entries.
        f.Put(24, 2);
        f.Put(28, 2);
        f.Put(100, 12);
        f.Put(108, 2);
        const std::string texts[2] = {first, second};
        for (int i = 0; i < 2; ++i) {
            const size_t e = 140 + 48 * size_t(i);
            f.Put(e, 4);  // before every text
            // An entry holds its text's offset at 16 and its size, NUL included, at 20. Both must
            // be corrected when the text changes length.
            f.Put(e + 16, f.AppendText(texts[i]));
            f.Put(e + 20, static_cast<uint32_t>(texts[i].size() + 1));
        }
        // Two words point to this one block behind the texts, and each has to be shifted on its
        // own.
        f.Put(8, f.Append({0xEE, 0xEF}));
        f.Put(32, f.Get(8));
    }
    uint32_t TextOff(int i) const { return f.Get(140 + 48 * size_t(i) + 16); }
};

// The host knows a relayed player by its text naming a relay address, and appends that player's
// guid as ;g=, so other clients can find their own relay to it. A text without an alternate
// address also gets the placeholder, which gives the client a field to overwrite.
TEST(RewriteSessionMessage, HostTagsPlayersBehindRelaysAndShiftsWhatFollows) {
    Directory dir;
    dir.byGuid[4242] = PeerAddress{0x7F000001, 50001};
    dir.byGuid[777] = PeerAddress{0x7F000001, 50002};
    Table t("hostname=127.0.0.1;port=50001;", "hostname=127.0.0.1;port=50002;alt=0702abcd01020304;");
    const uint32_t block = t.f.Get(8);
    std::vector<uint8_t> g = t.f.b;
    const size_t n = Rewrite(g, false, nullptr, dir);
    const std::string tag1 = std::string(kAltPlaceholder) + ";g=4242", tag2 = ";g=777";
    EXPECT_EQ(n, t.f.b.size() + tag1.size() + tag2.size());
    // Used only to read the result through TextOff; its own bytes are replaced on the next line.
    Table out("", "");
    out.f.b = g;
    EXPECT_EQ(out.f.TextAt(out.TextOff(0)), "hostname=127.0.0.1;port=50001;" + tag1);
    EXPECT_EQ(out.f.TextAt(out.TextOff(1)), "hostname=127.0.0.1;port=50002;alt=0702abcd01020304;" + tag2)
        << "a text that has an alternate address gets only the identifier";
    // The second text lies behind one insertion and moves by that alone, while the block behind
    // both texts moves by the sum.
    EXPECT_EQ(out.TextOff(1), t.TextOff(1) + tag1.size());
    EXPECT_EQ(out.f.Get(8), block + tag1.size() + tag2.size());
    EXPECT_EQ(out.f.Get(32), block + tag1.size() + tag2.size());
    EXPECT_EQ(g[8 + out.f.Get(8)], 0xEE);
    EXPECT_EQ(out.f.Get(140), 4u) << "an offset before the texts stays";

    // A player the host reaches directly is left as it is.
    Table direct("hostname=127.0.0.1;port=50099;", "hostname=10.0.0.1;port=2302;");
    g = direct.f.b;
    Rewrite(g, false, nullptr, dir);
    EXPECT_EQ(g, direct.f.b);
}

// The reverse step: the client reads g=, looks up its own relay to that guid, and puts the relay's
// address in the hostname, the port and the alternate address. Port 0x1234 shows as 4660 in
// decimal and as 1234 in the alternate's hex digits. The 8 behind the sixteen hex digits is no
// part of the record and stays.
TEST(RewriteSessionMessage, ClientPointsTaggedPlayersAtItsRelays) {
    Directory dir;
    dir.byGuid[4242] = PeerAddress{0x7F000002, 0x1234};
    Table t("hostname=198.51.100.7;port=2302;;alt=070259eec12345678;g=4242",
            "hostname=198.51.100.8;port=2302;");
    std::vector<uint8_t> g = t.f.b;
    Rewrite(g, true, nullptr, dir);
    Table out("", "");
    out.f.b = g;
    EXPECT_EQ(out.f.TextAt(out.TextOff(0)),
              "hostname=127.0.0.2;port=4660;alt=07021234"
              "7f000002"
              "8;g=4242");
    EXPECT_EQ(out.f.TextAt(out.TextOff(1)), "hostname=198.51.100.8;port=2302;") << "an untagged player stays";
    // Signed, because the text gets shorter: its size goes from 62 to 58, three characters from
    // the IP and one from the doubled semicolon, so the second text moves by -4.
    const long delta = static_cast<long>(out.f.Get(140 + 20)) - static_cast<long>(t.f.Get(140 + 20));
    EXPECT_EQ(static_cast<long>(out.TextOff(1)), static_cast<long>(t.TextOff(1)) + delta);
    EXPECT_EQ(g[8 + out.f.Get(8)], 0xEE);

    // An identifier with no relay leaves the entry.
    Table unknown("hostname=198.51.100.7;port=2302;g=99", "hostname=198.51.100.8;port=2302;");
    g = unknown.f.b;
    Rewrite(g, true, nullptr, dir);
    EXPECT_EQ(g, unknown.f.b);
}

// The host would change the first entry, whose address is a known relay, and the client the
// second, which carries a known identifier. An unchanged frame is therefore due to the spoiled
// word and not to a lack of work.
TEST(RewriteSessionMessage, SessionTablesFailingTheirTestsPassUnchanged) {
    Directory dir;
    dir.byGuid[4242] = PeerAddress{0x7F000001, 50001};
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        bool client;
    } cases[] = {
        {"host count 9", 24, 9, false},
        {"client count 17", 28, 17, true},
        {"value 256", 100, 256, false},
        {"17 entries", 108, 17, false},
        {"entries past the end", 108, 16, true},
        {"text past the end", 140 + 16, 900, false},
        {"size past the end", 140 + 20, 0xFFFFFFFF, false},
        {"size without its NUL", 140 + 20, 10, false},
    };
    // Sixteen entries pass the limit on their number but would reach byte 140 + 16 * 48 = 908, far
    // behind the frame's 307 bytes. A size of 10 stays inside the frame but ends in the middle of
    // the text, where there is no NUL.
    for (const Case& c : cases) {
        // Each side would change one entry of a sound table.
        Table t("hostname=127.0.0.1;port=50001;", "hostname=127.0.0.1;port=50099;;g=4242");
        t.f.Put(c.at, c.value);
        std::vector<uint8_t> g = t.f.b;
        Rewrite(g, c.client, nullptr, dir);
        EXPECT_EQ(g, t.f.b) << c.what;
    }
    // A result beyond the largest frame is not made.
    Table big("hostname=127.0.0.1;port=50001;", "hostname=127.0.0.1;port=50001;");
    // Ten bytes are left to the limit, and the two identifiers alone, ;g=4242 twice, need 14. The
    // frame has to stay whole, with neither text tagged.
    big.f.b.resize(kRewriteMaxFrame - 10, 0);
    std::vector<uint8_t> g = big.f.b;
    Rewrite(g, false, nullptr, dir);
    EXPECT_EQ(g, big.f.b);
}

// Sending is a host's call with a peer address, receiving a client's call with an empty one. The
// same code gives 2 in the first case and 0 in the second, and the frame itself is not altered.
TEST(RewriteSessionMessage, RefusalsAreReportedOnlyWhenSending) {
    const NetResult refusals[] = {NetResult::Generic,
                                  NetResult::AlreadyClosing,
                                  NetResult::HostRejectedConnection,
                                  NetResult::InvalidApplication,
                                  NetResult::InvalidInstance,
                                  NetResult::InvalidInterface,
                                  NetResult::InvalidPassword,
                                  NetResult::InvalidVersion,
                                  NetResult::NotHost};
    const PeerAddress peer{0x7F000001, 23022};
    auto frame = [](NetResult code) {
        FrameBuilder f(0xC5, 16);
        // Going through a signed 32-bit value keeps the code's bit pattern, so a negative code is
        // stored as the same 32 bits.
        f.Put(8, static_cast<uint32_t>(static_cast<int32_t>(code)));
        return f.b;
    };
    for (NetResult code : refusals) {
        std::vector<uint8_t> g = frame(code);
        const std::vector<uint8_t> before = g;
        int result = 0;
        Rewrite(g, false, &result, kNoRelays, peer);
        EXPECT_EQ(result, 2) << NetResultName(code);
        EXPECT_EQ(g, before);
        Rewrite(g, true, &result, kNoRelays, PeerAddress{});
        EXPECT_EQ(result, 0) << "receiving " << NetResultName(code);
    }
    // Not every failure counts as a refusal: a full session or a timeout reports 0, just as Ok
    // does. The result starts at -1, so the 0 must have been written.
    for (NetResult code : {NetResult::SessionFull, NetResult::Ok, NetResult::Timeout}) {
        std::vector<uint8_t> g = frame(code);
        int result = -1;
        Rewrite(g, false, &result, kNoRelays, peer);
        EXPECT_EQ(result, 0) << NetResultName(code);
    }
}

}  // namespace
