// Bundles sealed and opened again, bad bundles dropped at the first bad
// sub-message, state-delta runs, the connect record and the identity code.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "basic/core/common.h"
#include "basic/files/options.h"
#include "platform/paths.h"
#include "net/bundle.h"
#include "net/identity.h"
#include "net/mpsettings.h"
#include "net/wire.h"
#include "netfixture.h"
#include "platform/random.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Tests how game messages are packed into scrambled bundles, how changed bytes of the settings
// block travel as runs, and how players identify themselves on connecting. Messages are appended
// to a MsgBundle, which is sealed once and then opened through a callback that receives each
// sub-message. State deltas compare a block with a shadow copy, send the differing runs and bring
// the shadow up to date, so that a receiver applying them in order ends up with the same block.
// The connect record uses the same scrambling and carries the identity code kept in a user's
// folder.
GameMessage Record(uint16_t id, size_t n, uint8_t fill) {
    GameMessage m(n, fill);
    wire::Put16(m.data(), 0, id);
    return m;
}

// Works on its own copy of the bytes, so the caller can go on comparing the sealed bundle
// afterwards. Each sub-message is copied out inside the callback, and nothing depends on the
// pointer once that returns.
std::vector<GameMessage> Open(std::vector<uint8_t> bytes, BundleResult* result = nullptr) {
    std::vector<GameMessage> got;
    BundleResult r = OpenBundle(bytes.data(), bytes.size(),
                                [&](const uint8_t* m, size_t n) { got.emplace_back(m, m + n); });
    if (result) *result = r;
    return got;
}

std::vector<uint8_t> Bytes(const MsgBundle& b) { return {b.Data(), b.Data() + b.Length()}; }

TEST(Bundles, SealThenOpenGivesTheSubMessagesBack) {
    const std::vector<GameMessage> sent = {
        msgbuild::StateRun(780, reinterpret_cast<const uint8_t*>("abc"), 3),
        Record(1088, 9, 0x55),
        Record(1140, 8, 0xA1),
        msgbuild::RosterName(50, "Blue"),
        msgbuild::ChatLine(9, 0xFF, ""),
        Record(1211, 191, 0x00),
    };
    // The key comes from this generator, so a fixed seed makes the sealed bytes repeatable.
    Rand15Seed(7);
    MsgBundle b;
    for (const GameMessage& m : sent) ASSERT_TRUE(b.Append(m));
    std::vector<uint8_t> plain = Bytes(b);
    ASSERT_TRUE(b.Seal());
    std::vector<uint8_t> sealed = Bytes(b);
    ASSERT_EQ(sealed.size(), plain.size() + 1) << "the terminating zero";
    EXPECT_EQ(sealed[0], 0x01);
    EXPECT_EQ(sealed[1], 0x00);
    // The comparison leaves out the key at offset 2 and the final zero, so a difference can only
    // come from the scrambling.
    EXPECT_NE(std::vector<uint8_t>(sealed.begin() + 3, sealed.end() - 1),
              std::vector<uint8_t>(plain.begin() + 3, plain.end()))
        << "scrambled from offset 3";
    EXPECT_FALSE(b.Append(sent[0])) << "nothing is appended to a sealed bundle";
    BundleResult r;
    EXPECT_EQ(Open(sealed, &r), sent);
    EXPECT_EQ(r.status, BundleStatus::Ok);

    // Another key scrambles differently and opens the same.
    b.Reset();
    EXPECT_EQ(b.Length(), 3u);
    Rand15Seed(12345);
    for (const GameMessage& m : sent) b.Append(m);
    ASSERT_TRUE(b.Seal());
    std::vector<uint8_t> other = Bytes(b);
    EXPECT_NE(other[2], sealed[2]) << "keys of the two seeds";
    EXPECT_NE(other, sealed);
    EXPECT_EQ(Open(other), sent);
}

TEST(Bundles, EmptyBundlesAreNeverSealedAndBigOnesGrow) {
    MsgBundle b;
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_FALSE(b.Seal());
    EXPECT_EQ(b.Length(), 3u) << "a bundle holding nothing keeps its length of 3";
    EXPECT_FALSE(b.IsSealed());

    // A sub-message is preceded by one length byte, so 255 is the largest size. An empty message
    // is refused too, because a length of 0 marks the end of the bundle.
    GameMessage big(256, 0), biggest(255, 0), none;
    EXPECT_FALSE(b.Append(big)) << "256 bytes do not fit a length byte";
    EXPECT_FALSE(b.Append(none));
    EXPECT_TRUE(b.Append(biggest));

    // 400 records of 191 bytes: past the first 64 KB of room.
    b.Reset();
    std::vector<GameMessage> sent;
    for (int i = 0; i < 400; ++i) {
        sent.push_back(Record(1211, 191, static_cast<uint8_t>(i)));
        ASSERT_TRUE(b.Append(sent.back()));
    }
    // Each record takes 191 bytes and a length byte: 400 * 192 + 3 = 76803 bytes, more than one
    // step and less than two.
    EXPECT_EQ(b.Capacity(), 2 * MsgBundle::kCapacityStep);
    ASSERT_TRUE(b.Seal());
    EXPECT_EQ(Open(Bytes(b)), sent);
}

TEST(Bundles, ABadSubMessageDropsTheRestOfTheBundle) {
    const GameMessage ok = Record(1079, 4, 0x20);
    // Plain bundle bytes from sub-message parts, then scrambled with key 0x5A.
    auto bundle = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> b = {0x01, 0x00, 0x5A};
        for (auto& p : parts) b.insert(b.end(), p.begin(), p.end());
        // Applying the same function to plain bytes scrambles them, since it undoes itself. It
        // starts at offset 2 because the key there is its first byte; the id in front stays
        // readable.
        XorUnscramble(b.data() + 2, b.size() - 2);
        return b;
    };
    auto sub = [](const GameMessage& m) {
        std::vector<uint8_t> p = {static_cast<uint8_t>(m.size())};
        p.insert(p.end(), m.begin(), m.end());
        return p;
    };
    // The id says 4 bytes, but this copy has 5.
    GameMessage longer = ok;
    longer.push_back(0);
    // `delivered` counts the good sub-messages ahead of the bad one; those after it are lost even
    // when they are valid. A zero length byte ends the bundle normally, whatever follows. The run
    // outside the block has offset 0x296C, which is 10604, one past the last byte. The run past
    // the end announces 9 bytes where only 4 remain.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        BundleStatus status;
        size_t delivered;
    } cases[] = {
        {"first length byte 0", bundle({{0}, sub(ok), {0}}), BundleStatus::Ok, 0},
        {"runs past the end", bundle({sub(ok), {9, 0x37, 0x04, 1, 2}}), BundleStatus::RunsPast, 1},
        {"no terminator", bundle({sub(ok), sub(ok)}), BundleStatus::NoTerminator, 2},
        {"a length other than its id's", bundle({sub(ok), sub(longer), sub(ok), {0}}), BundleStatus::BadSubMessage, 1},
        {"a client's request", bundle({sub(msgbuild::TeamRequest(1, 2)), sub(ok), {0}}), BundleStatus::BadSubMessage, 0},
        {"a bundle inside", bundle({{4, 0x01, 0x00, 0x00, 0x00}, {0}}), BundleStatus::BadSubMessage, 0},
        {"a run outside the block", bundle({sub(ok), {6, 0xFD, 0x03, 0x6C, 0x29, 1, 9}, {0}}),
         BundleStatus::BadSubMessage, 1},
        {"unknown id", bundle({{2, 0x09, 0x00}, {0}}), BundleStatus::BadSubMessage, 0},
        {"header only", {0x01, 0x00, 0x5A}, BundleStatus::NotABundle, 0},
        {"not id 1", {0x02, 0x00, 0x5A, 0x00}, BundleStatus::NotABundle, 0},
    };
    for (const Case& c : cases) {
        BundleResult r;
        std::vector<GameMessage> got = Open(c.bytes, &r);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.delivered, c.delivered) << c.what;
        ASSERT_EQ(got.size(), c.delivered) << c.what;
        for (const GameMessage& m : got) EXPECT_EQ(m, ok) << c.what;
    }
}

// ---------------------------------------------------------------- deltas

using Runs = std::vector<std::pair<size_t, size_t>>;

// Only lists the runs and leaves the shadow as it is, unlike SendStateDelta.
Runs RunsOf(const std::vector<uint8_t>& block, const std::vector<uint8_t>& shadow) {
    Runs runs;
    ForEachStateRun(block.data(), shadow.data(), block.size(),
                    [&](size_t offset, size_t n) { runs.emplace_back(offset, n); });
    return runs;
}

TEST(StateDeltas, RunsEndAtEqualBytesAfter245BytesAndAtTheEnd) {
    std::vector<uint8_t> shadow(kMPGameSettingsSize, 0);
    struct Case {
        const char* what;
        std::vector<size_t> changed;
        Runs want;
    } cases[] = {
        {"nothing", {}, {}},
        {"change, equal byte, change", {100, 102}, {{100, 1}, {102, 1}}},
        {"first and last byte", {0, kMPGameSettingsSize - 1}, {{0, 1}, {kMPGameSettingsSize - 1, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> block = shadow;
        for (size_t at : c.changed) block[at] = 0xEE;
        EXPECT_EQ(RunsOf(block, shadow), c.want) << c.what;
    }
    std::vector<uint8_t> block = shadow;
    // The | 1 keeps every byte nonzero, so all 300 differ from the shadow and no equal byte splits
    // the stretch early. It is cut at 245, which leaves 55.
    for (size_t i = 0; i < 300; ++i) block[2000 + i] = static_cast<uint8_t>(i | 1);
    EXPECT_EQ(RunsOf(block, shadow), (Runs{{2000, 245}, {2245, 55}}));
    // 490 is exactly twice 245, so the second run ends with the block and no empty third run may
    // follow.
    std::vector<uint8_t> tail = shadow;
    for (size_t i = kMPGameSettingsSize - 490; i < kMPGameSettingsSize; ++i) tail[i] = 1;
    EXPECT_EQ(RunsOf(tail, shadow), (Runs{{kMPGameSettingsSize - 490, 245}, {kMPGameSettingsSize - 245, 245}}));

    // An unchanged block sends nothing.
    int sends = 0;
    std::vector<uint8_t> same = shadow;
    EXPECT_EQ(SendStateDelta(same.data(), shadow.data(), same.size(), [&](const GameMessage&) { ++sends; }), 0u);
    EXPECT_EQ(sends, 0);
}

TEST(StateDeltas, AReceiverApplyingTheRunsReproducesTheBlock) {
    // The fixed seed repeats the same edits on each run, so a failing round can be reproduced.
    std::mt19937 rng(2026);
    std::vector<uint8_t> host(kMPGameSettingsSize, 0), shadow = host, client = host;
    for (int round = 0; round < 300; ++round) {
        // Random edits: single bytes, stretches across the 245 limit, the ends.
        int edits = static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            size_t len = rng() % 4 == 0 ? 1 + rng() % 700 : 1 + rng() % 8;
            size_t at = rng() % 8 == 0 ? kMPGameSettingsSize - 1 - rng() % 3 : rng() % kMPGameSettingsSize;
            // Stretches are cut off at the end of the block. About a third of the bytes keep their
            // value, which puts equal bytes inside a stretch and splits it into many runs.
            for (size_t i = at; i < at + len && i < kMPGameSettingsSize; ++i)
                host[i] = static_cast<uint8_t>(rng() % 3 == 0 ? host[i] : rng());
        }
        size_t sent = SendStateDelta(host.data(), shadow.data(), host.size(), [&](const GameMessage& m) {
            EXPECT_EQ(CheckMessage(m.data(), m.size(), MsgSide::Host), MsgCheck::Ok);
            EXPECT_TRUE(ApplyStateRun(client.data(), m.data(), m.size()));
        });
        // Compared after every round, so the message names the first round that goes wrong. The
        // shadow must match as well, or the next delta would be taken against old data.
        ASSERT_EQ(client, host) << "round " << round << ", " << sent << " runs";
        ASSERT_EQ(shadow, host);
    }
    // Straight into a bundle: the same runs, opened by the receiver.
    std::vector<uint8_t> before = shadow;
    // Flipping every third byte from 0 to 597 changes 200 bytes with equal ones between them,
    // which makes 200 runs of one byte. The last byte of the block adds the 201st.
    for (size_t i = 0; i < 600; i += 3) host[i] ^= 0xFF;
    host.back() ^= 1;
    MsgBundle bundle;
    size_t runs = SendStateDelta(host.data(), shadow.data(), host.size(), bundle);
    EXPECT_EQ(runs, 201u);
    EXPECT_EQ(shadow, host);
    ASSERT_TRUE(bundle.Seal());
    std::vector<uint8_t> sealed = Bytes(bundle);
    size_t applied = 0;
    OpenBundle(sealed.data(), sealed.size(), [&](const uint8_t* m, size_t n) {
        // ApplyStateRun's result counts as 0 or 1, so the sum is the number of runs accepted.
        applied += ApplyStateRun(client.data(), m, n);
    });
    EXPECT_EQ(applied, runs);
    EXPECT_EQ(client, host);
    EXPECT_NE(client, before);
}

TEST(StateDeltas, BadRunsLeaveTheBlockUnchanged) {
    std::vector<uint8_t> block(kMPGameSettingsSize, 7);
    const std::vector<uint8_t> before = block;
    const auto run = nettest::RawStateRun;
    // The arguments are offset, byte count and total message size. A run is valid with a count
    // from 1 to 245, a size of count + 5 and an end within the block. These break one rule or
    // more: a count of 0 or 246, an end at 10605, a size one short or one over, and a message with
    // another id.
    const GameMessage bad[] = {run(0, 0, 5), run(0, 0, 6), run(0, 246, 251), run(10600, 5, 10), run(65535, 1, 6),
                               run(0, 4, 8), run(0, 4, 10), msgbuild::Kicked(10)};
    for (const GameMessage& m : bad) EXPECT_FALSE(ApplyStateRun(block.data(), m.data(), m.size()));
    EXPECT_EQ(block, before);
    // 10600 + 4 ends exactly at the block's end and is accepted; one byte more was refused above.
    // Byte 10603 is the last one and must no longer be 7.
    EXPECT_TRUE(ApplyStateRun(block.data(), run(10600, 4, 9).data(), 9));
    EXPECT_EQ(block[10603], 1);
}

// ---------------------------------------------------------------- connect record

TEST(ConnectRecords, OneRecordUnderTwoKeysOpensEqual) {
    ConnectRecord rec;
    // Exactly 28 characters, which leaves room for the closing zero in the 30 bytes the record
    // keeps for the code.
    std::strcpy(rec.IdentityCode, "0123456789abcdef0123456789ab");
    std::strcpy(rec.ModName, "MyMod");
    std::vector<uint8_t> a = rec.Pack(0x11), b = rec.Pack(0xC4);
    ASSERT_EQ(a.size(), kConnectRecordSize);
    EXPECT_EQ(a[0], 0x11);
    EXPECT_EQ(b[0], 0xC4);
    EXPECT_NE(std::vector<uint8_t>(a.begin() + 1, a.end()), std::vector<uint8_t>(b.begin() + 1, b.end()));
    EXPECT_NE(std::memcmp(a.data() + 1, rec.IdentityCode, 28), 0) << "the identity code is not in the clear";
    ConnectRecord x, y;
    // Unpacking has to happen before `a` is unscrambled in place further down.
    ASSERT_TRUE(x.Unpack(a.data(), a.size()));
    ASSERT_TRUE(y.Unpack(b.data(), b.size()));
    for (const ConnectRecord* r : {&x, &y}) {
        EXPECT_STREQ(r->IdentityCode, rec.IdentityCode);
        EXPECT_STREQ(r->ModName, "MyMod");
        EXPECT_EQ(r->Version, 0x102A);
    }
    // Plain layout: version at 31, mod name at 33.
    XorUnscramble(a.data(), a.size());
    EXPECT_EQ(wire::Get16(a.data(), 31), 0x102A);
    EXPECT_STREQ(reinterpret_cast<const char*>(a.data() + 33), "MyMod");

    // Mod names match without regard to case, and a null host name counts as no mod. A version one
    // lower is refused even when the mods are the same.
    struct Admit {
        uint16_t version;
        const char* clientMod;
        const char* hostMod;
        bool admitted;
    } admits[] = {
        {0x102A, "MyMod", "mymod", true}, {0x102A, "", "", true},       {0x102A, "", nullptr, true},
        {0x1029, "MyMod", "MyMod", false}, {0x102A, "MyMod", "", false}, {0x102A, "Other", "MyMod", false},
    };
    for (const Admit& c : admits) {
        ConnectRecord r;
        r.Version = c.version;
        std::strcpy(r.ModName, c.clientMod);
        EXPECT_EQ(r.Matches(c.hostMod), c.admitted) << c.clientMod << " / " << (c.hostMod ? c.hostMod : "null");
    }
}

TEST(ConnectRecords, DataOfAnyOtherSizeOrWithUnendedTextsIsRefused) {
    ConnectRecord rec;
    std::strcpy(rec.ModName, "m");
    std::vector<uint8_t> good = rec.Pack(0x33);
    ConnectRecord out;
    std::strcpy(out.ModName, "kept");
    // 83 and 85 lie on either side of the one accepted size. The shorter data is cut from a good
    // record and the longer one padded with a zero, so only the size is wrong.
    for (size_t n : {size_t{0}, size_t{83}, size_t{85}}) {
        std::vector<uint8_t> data = good;
        data.resize(n, 0);
        EXPECT_FALSE(out.Unpack(data.data(), data.size())) << n;
    }
    // Identity room of 30 bytes without its zero.
    std::vector<uint8_t> plain(kConnectRecordSize, 0);
    plain[0] = 0x33;
    // Fills offsets 1 to 30, right up to the version at 31, so the code has no end within its own
    // room.
    std::memset(plain.data() + 1, 'i', 30);
    XorUnscramble(plain.data(), plain.size());
    EXPECT_FALSE(out.Unpack(plain.data(), plain.size()));
    EXPECT_STREQ(out.ModName, "kept") << "a refused record changes nothing";
}

TEST(ConnectRecords, ThisPlayersRecordCarriesItsIdentityAndMod) {
    // The option is shared by the whole program, so its full contents are saved and put back as
    // soon as the record is made.
    char saved[sizeof Options::Block.Misc.GameName];
    std::memcpy(saved, Options::Block.Misc.GameName, sizeof saved);
    std::strcpy(Options::Block.Misc.GameName, "SomeMod");
    ConnectRecord r = ConnectRecord::ForThisPlayer();
    std::memcpy(Options::Block.Misc.GameName, saved, sizeof saved);
    EXPECT_STREQ(r.ModName, "SomeMod");
    EXPECT_EQ(std::string(r.IdentityCode), GetIdentityCode()) << "the user's kept code";
    EXPECT_TRUE(fs::exists(GetUserDataFolder() + "mpidentity"));
    EXPECT_TRUE(r.Matches("somemod"));
}

TEST(IdentityCode, MadeOnceKeptForTheUserOnly) {
    quarn::test::TempDir tmp;
    // The test does not create this folder, so the first call has to make it along with the file.
    const std::string folder = (tmp.Path() / "user").string();
    std::string code = GetIdentityCode(folder);
    ASSERT_EQ(code.size(), kIdentityCodeLength);
    EXPECT_LT(code.size(), kIdentityCodeRoom) << "fits the connect record with its zero";
    struct stat st {};
    ASSERT_EQ(stat((folder + "/mpidentity").c_str(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(GetIdentityCode(folder), code) << "kept";
    // Another user's folder gets another code.
    EXPECT_NE(GetIdentityCode((tmp.Path() / "other").string()), code);
    // A damaged file is replaced.
    std::ofstream(folder + "/mpidentity") << "not a code";
    std::string fresh = GetIdentityCode(folder);
    EXPECT_EQ(fresh.size(), kIdentityCodeLength);
    // Getting the same code again shows that the replacement was written to the file and not
    // merely returned.
    EXPECT_EQ(GetIdentityCode(folder), fresh);
}

}  // namespace
