// Block codec: round trips over the lengths where the format changes
// behaviour, the stream layout, frozen output, damaged blocks, and the live
// codec beside the frozen reference copy of the format's first codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../fuzz/codec/codec_reference.h"
#include "basic/files/codec.h"
#include "platform/random.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes& in) {
    Bytes out(in.size() + kBlockCompressSlack);
    uint32_t n = 0;
    EXPECT_TRUE(BlockCodec(kBlockActionCompress, in.data(), static_cast<uint32_t>(in.size()), out.data(),
                           static_cast<uint32_t>(out.size()), &n));
    out.resize(n);
    return out;
}

constexpr uint8_t kGuard = 0xCD;
constexpr size_t kGuardBytes = 300;

// Decompresses into exactly `stated` bytes followed by a guard zone; checks
// that nothing past the stated size was written.
bool Decompress(const Bytes& block, uint32_t stated, Bytes* out) {
    Bytes buf(stated + kGuardBytes, kGuard);
    uint32_t produced = 12345;
    bool ok = BlockCodec(kBlockActionDecompress, block.data(), static_cast<uint32_t>(block.size()), buf.data(),
                         stated, &produced);
    for (size_t i = stated; i < buf.size(); ++i) {
        if (buf[i] != kGuard) {
            ADD_FAILURE() << "decoder wrote past the stated size at " << i;
            break;
        }
    }
    EXPECT_LE(produced, stated);
    buf.resize(produced <= stated ? produced : stated);
    *out = buf;
    return ok && produced == stated;
}

Bytes Text(size_t n) {
    // Save-like text: keywords, numbers, repeated structure.
    std::string s;
    for (int i = 0; s.size() < n; ++i)
        s += "SHIP \"Vessel " + std::to_string(i % 37) + "\" POS " + std::to_string(i * 7919 % 100000) + " HULL 100;\r\n";
    return Bytes(s.begin(), s.begin() + static_cast<long>(n));
}

Bytes Random(size_t n) {
    Rand15Seed(77);
    Bytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(Rand15() >> 3);
    return b;
}

Bytes RunOf(size_t n) { return Bytes(n, 'z'); }

// Short repeating records, so that even 31 bytes have something to copy.
Bytes Records(size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; ++i) s += "ID " + std::to_string(i % 2) + ";";
    return Bytes(s.begin(), s.begin() + static_cast<long>(n));
}

Bytes FromString(const std::string& s) { return Bytes(s.begin(), s.end()); }

enum class Expect { Stored, Literals, Compressed };

struct RoundTrip {
    const char* what;
    Bytes input;
    Expect expect;
};

TEST(BlockCodec, RoundTripsAtEveryThreshold) {
    std::vector<RoundTrip> cases = {
        {"empty", {}, Expect::Stored},
        {"1 byte", Text(1), Expect::Stored},
        {"5 bytes", Text(5), Expect::Stored},
        {"6 bytes", Text(6), Expect::Literals},
        {"16 bytes", Text(16), Expect::Literals},
        {"17 bytes", Text(17), Expect::Stored},
        {"31 bytes", Records(31), Expect::Compressed},
        {"32 bytes", Records(32), Expect::Compressed},
        {"33 bytes", Records(33), Expect::Compressed},
        {"287 bytes", Records(287), Expect::Compressed},
        {"288 bytes", Records(288), Expect::Compressed},
        {"289 bytes", Records(289), Expect::Compressed},
        {"287 run", RunOf(287), Expect::Compressed},
        {"288 run", RunOf(288), Expect::Compressed},
        {"289 run", RunOf(289), Expect::Compressed},
        {"64 KiB run", RunOf(65536), Expect::Compressed},
        {"32 KiB random", Random(32768), Expect::Stored},
        {"20 KiB text", Text(20000), Expect::Compressed},
        {"initial string", FromString("123456789012345678123456789012345678 and then some more"), Expect::Compressed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes block = Compress(c.input);
        ASSERT_GE(block.size(), 4u);
        EXPECT_EQ(block[1] | block[2] | block[3], 0);
        EXPECT_LE(block.size(), c.input.size() + 32);
        switch (c.expect) {
            case Expect::Stored:
                EXPECT_EQ(block[0], 1);
                EXPECT_EQ(block.size(), c.input.size() + 4);
                break;
            case Expect::Literals:
                // One group of literals: control word 0, then the input.
                EXPECT_EQ(block[0], 0);
                ASSERT_EQ(block.size(), c.input.size() + 6);
                EXPECT_EQ(block[4] | (block[5] << 8), c.input.size() == 16 ? 0 : (0xFFFF << c.input.size()) & 0xFFFF);
                EXPECT_TRUE(std::equal(c.input.begin(), c.input.end(), block.begin() + 6));
                break;
            case Expect::Compressed:
                EXPECT_EQ(block[0], 0);
                EXPECT_LT(block.size(), c.input.size());
                break;
        }
        Bytes back;
        EXPECT_TRUE(Decompress(block, static_cast<uint32_t>(c.input.size()), &back));
        EXPECT_EQ(back, c.input);
    }
}

TEST(BlockCodec, LongRunUsesOverlappingCopiesOfEighteen) {
    Bytes block = Compress(RunOf(65536));
    EXPECT_LT(block.size(), 65536u / 8);
    // After the first literals, items are copies of 18 (A & 15 == 15).
    // First group: control word, then items; find the first copy.
    uint32_t control = block[4] | (block[5] << 8);
    size_t at = 6;
    int k = 0;
    while (!((control >> k) & 1)) ++k, ++at;
    EXPECT_LE(k, 3);
    EXPECT_EQ(block[at] & 15, 15);
}

TEST(BlockCodec, InitialStringMatchesFromTheFirstByte) {
    Bytes in = FromString("123456789012345678xyz, and the rest of a line that goes on");
    Bytes block = Compress(in);
    ASSERT_EQ(block[0], 0);
    EXPECT_EQ(block[4] & 1, 1);      // item 0 is a copy
    EXPECT_EQ(block[6] & 15, 15);    // of 18 bytes
}

// The exact compressor output of a small input, frozen: the compressor's
// choices (hash, way order, rotation) are part of the file format.
TEST(BlockCodec, FrozenOutput) {
    Bytes in = FromString("ORDER 12 ORDER 12 ORDER 13 MOVE 12 12 12 12;");
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x4F, 0x52, 0x44, 0x45, 0x52, 0x20, 0x31, 0x32, 0x20, 0x9D, 0x88, 0x33, 0x20,
        0x4D, 0x4F, 0x56, 0x45, 0x00, 0xE0, 0x20, 0x31, 0x32, 0x20, 0x31, 0x32, 0x20, 0x31, 0x32, 0x20, 0x31, 0x32, 0x3B,
    };
    Bytes block = Compress(in);
    std::string hex;
    for (uint8_t b : block) {
        char t[8];
        std::snprintf(t, sizeof t, "0x%02X, ", b);
        hex += t;
    }
    EXPECT_EQ(block, expected) << hex;
    Bytes back;
    EXPECT_TRUE(Decompress(block, static_cast<uint32_t>(in.size()), &back));
    EXPECT_EQ(back, in);
}

uint32_t TestHash(const char* p) {
    uint32_t b0 = static_cast<uint8_t>(p[0]), b1 = static_cast<uint8_t>(p[1]), b2 = static_cast<uint8_t>(p[2]);
    return ((40543u * ((b0 << 8) ^ (b1 << 4) ^ b2)) >> 4) & 511u;
}

// A block assembled by hand from the format's rules decodes as those rules
// say: a copy from the initial string, and a copy through a slot that only
// the decoder's own table update after a literal can have filled.
TEST(BlockCodec, HandMadeBlockDecodes) {
    // Items: a copy through slot 0x123 of 8 bytes (every slot starts at the
    // initial string), literals a b c d, then a copy of 3 through way 1 of
    // set hash("abc"). The first copy put its start into way 0 (rotation 0 to
    // 1); the literal 'c', third in a row, put the position of 'a' into set
    // hash("abc") at way 1. Control bits after the last item are 1.
    uint32_t slot = TestHash("abc") * 8 + 1;
    Bytes block = {0, 0, 0, 0,
                   0xE1, 0xFF,                                   // items 0 and 5 are copies
                   0x15, 0x23,                                   // slot 0x123, length 5 + 3
                   'a', 'b', 'c', 'd',
                   static_cast<uint8_t>(((slot >> 8) << 4) | 0), static_cast<uint8_t>(slot & 0xFF)};
    Bytes back;
    ASSERT_TRUE(Decompress(block, 15, &back));
    EXPECT_EQ(std::string(back.begin(), back.end()), "12345678abcdabc");
}

struct Damage {
    const char* what;
    Bytes block;
    uint32_t stated;
};

TEST(BlockCodec, DamagedBlocksFailWithoutWritingPastTheStatedSize) {
    Bytes text = Text(700);
    Bytes good = Compress(text);
    ASSERT_EQ(good[0], 0);
    auto u = static_cast<uint32_t>(text.size());
    Bytes storedBlock = Compress(Random(100));
    ASSERT_EQ(storedBlock[0], 1);

    std::vector<Damage> cases;
    cases.push_back({"shorter than the flag bytes", {0, 0}, 10});
    cases.push_back({"unknown flag", [&] { Bytes b = good; b[0] = 2; return b; }(), u});
    cases.push_back({"non-zero padding", [&] { Bytes b = good; b[2] = 1; return b; }(), u});
    cases.push_back({"stated size too small", good, u - 1});
    cases.push_back({"stated size far too small", good, 10});
    cases.push_back({"stated size too large", good, u + 1});
    cases.push_back({"stored, stated size too small", storedBlock, 99});
    cases.push_back({"control word without items", {0, 0, 0, 0, 0, 0}, 0});
    cases.push_back({"half a control word", {0, 0, 0, 0, 'x'}, 1});
    cases.push_back({"copy item cut in half", {0, 0, 0, 0, 0xFF, 0xFF, 0x0F}, 18});
    // Copies that would run past the stated size: 16 copies of 18 bytes
    // (288) into 100, in an unchecked-size group and at the end.
    Bytes copies = {0, 0, 0, 0, 0xFF, 0xFF};
    for (int i = 0; i < 16; ++i) copies.insert(copies.end(), {0x0F, 0x00});
    cases.push_back({"copies past the stated size", copies, 100});
    Bytes longer = copies;
    longer.insert(longer.end(), {0xFF, 0xFF, 0x0F, 0x00});
    cases.push_back({"copies past the stated size, fast path", longer, 290});
    for (size_t cut = 4; cut < good.size(); cut += 7) cases.push_back({"truncated", Bytes(good.begin(), good.begin() + static_cast<long>(cut)), u});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        EXPECT_FALSE(Decompress(c.block, c.stated, &out));
    }
}

TEST(BlockCodec, RandomCorruptionNeverPassesTheStatedSize) {
    Bytes text = Text(3000);
    Bytes good = Compress(text);
    Rand15Seed(5);
    for (int round = 0; round < 2000; ++round) {
        Bytes b = good;
        int flips = 1 + Rand15() % 8;
        for (int f = 0; f < flips; ++f) b[4 + static_cast<size_t>(Rand15()) % (b.size() - 4)] ^= static_cast<uint8_t>(1 + Rand15() % 255);
        if (Rand15() % 2) b.resize(4 + static_cast<size_t>(Rand15()) % (b.size() - 4));
        Bytes out;
        Decompress(b, static_cast<uint32_t>(text.size()), &out);  // checks the guard
    }
}

TEST(BlockCodec, UnknownActionDoesNothing) {
    uint8_t in[4] = {1, 0, 0, 0};
    uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    uint32_t n = 7;
    EXPECT_FALSE(BlockCodec(3, in, 4, out, 8, &n));
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(out[0], 9);
    // Compression refuses an output without the slack.
    EXPECT_FALSE(BlockCodec(kBlockActionCompress, in, 4, out, 8, &n));
}

// ------------------------------------------------- beside the reference codec

// Inputs of every kind the search and the wide decoder treat apart: text,
// short records, runs, few-letter alphabets (short-distance and overlapping
// copies, long candidate lists), the initial string, binary records.
std::vector<Bytes> DifferentialInputs() {
    std::vector<Bytes> inputs;
    Rand15Seed(1234);
    auto alphabet = [](size_t n, int letters) {
        Bytes b(n);
        for (auto& x : b) x = static_cast<uint8_t>('a' + Rand15() % letters);
        return b;
    };
    for (size_t n : {0, 1, 2, 3, 17, 18, 19, 20, 33, 35, 47, 48, 49, 50, 63, 64, 65, 100, 287, 288, 289, 300, 333})
        for (int letters : {1, 2, 3, 5, 26}) inputs.push_back(alphabet(n, letters));
    for (size_t n : {4000, 70000}) {
        for (int letters : {1, 2, 4, 16, 200}) inputs.push_back(alphabet(n, letters));
        inputs.push_back(Text(n));
        inputs.push_back(Records(n));
        inputs.push_back(RunOf(n));
        inputs.push_back(Random(n));
    }
    // Text with binary records between its lines, as saves mix both.
    Bytes mixed = Text(50000);
    for (size_t at = 100; at + 16 < mixed.size(); at += 97)
        for (size_t k = 0; k < 16; ++k) mixed[at + k] = static_cast<uint8_t>(k < 8 ? Rand15() % 4 : 0);
    inputs.push_back(mixed);
    // Runs of every short period, and the initial string repeated.
    for (size_t period = 1; period <= 20; ++period) {
        Bytes b(3000);
        for (size_t k = 0; k < b.size(); ++k) b[k] = static_cast<uint8_t>('A' + (k % period));
        inputs.push_back(b);
    }
    std::string initial;
    while (initial.size() < 5000) initial += "1234567890123456789";
    inputs.push_back(FromString(initial));
    return inputs;
}

// The compressed stream is fixed by the format: the live compressor gives
// the reference compressor's bytes on every input.
TEST(BlockCodec, CompressorGivesTheReferenceBytes) {
    auto work = std::make_unique<BlockCodecWork>();
    auto refWork = std::make_unique<BlockCodecWork>();
    int index = 0;
    for (const Bytes& in : DifferentialInputs()) {
        SCOPED_TRACE("input " + std::to_string(index++) + " of " + std::to_string(in.size()) + " bytes");
        auto n = static_cast<uint32_t>(in.size());
        Bytes live(in.size() + kBlockCompressSlack), ref(in.size() + kBlockCompressSlack);
        uint32_t a = BlockCompress(*work, in.data(), n, live.data());
        uint32_t b = codec_reference::Compress(*refWork, in.data(), n, ref.data());
        ASSERT_EQ(a, b);
        ASSERT_TRUE(std::equal(live.begin(), live.begin() + a, ref.begin()));
        Bytes back;
        EXPECT_TRUE(Decompress(Bytes(live.begin(), live.begin() + a), n, &back));
        EXPECT_EQ(back, in);
    }
}

// The live decoder gives the reference decoder's verdict, length and bytes
// on damaged blocks too (its fast group path and its checked path alike),
// and never writes past the stated size.
TEST(BlockCodec, DecoderAgreesWithTheReferenceOnDamagedBlocks) {
    auto work = std::make_unique<BlockCodecWork>();
    auto refWork = std::make_unique<BlockCodecWork>();
    Rand15Seed(99);
    std::vector<Bytes> inputs = DifferentialInputs();
    int checked = 0;
    for (size_t k = 0; k < inputs.size(); k += 3) {
        const Bytes& in = inputs[k];
        Bytes good(in.size() + kBlockCompressSlack);
        uint32_t n = BlockCompress(*work, in.data(), static_cast<uint32_t>(in.size()), good.data());
        good.resize(n);
        if (good[0] != 0 || n < 8) continue;
        for (int round = 0; round < 40; ++round) {
            Bytes b = good;
            int flips = 1 + Rand15() % 6;
            for (int f = 0; f < flips; ++f)
                b[4 + static_cast<size_t>(Rand15()) % (b.size() - 4)] ^= static_cast<uint8_t>(1 + Rand15() % 255);
            if (Rand15() % 3 == 0) b.resize(4 + static_cast<size_t>(Rand15()) % (b.size() - 4));
            uint32_t stated = static_cast<uint32_t>(in.size());
            if (Rand15() % 4 == 0) stated = static_cast<uint32_t>(Rand15()) % (stated + 40);
            Bytes live(stated + kGuardBytes, kGuard), ref(stated + 1);
            uint32_t pa = 0, pb = 0;
            bool oa = BlockDecompress(*work, b.data(), static_cast<uint32_t>(b.size()), live.data(), stated, &pa);
            bool ob = codec_reference::Decompress(*refWork, b.data(), static_cast<uint32_t>(b.size()), ref.data(),
                                                  stated, &pb);
            ASSERT_EQ(oa, ob) << "input " << k << " round " << round;
            ASSERT_EQ(pa, pb) << "input " << k << " round " << round;
            ASSERT_TRUE(std::equal(live.begin(), live.begin() + pa, ref.begin())) << "input " << k;
            for (size_t g = stated; g < live.size(); ++g) ASSERT_EQ(live[g], kGuard) << "wrote past the stated size";
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

// A digest of the stream of a large save-like buffer, frozen from the
// format's first compressor: the table's every slot and rotation turn over
// many times, which the short frozen block above cannot show.
TEST(BlockCodec, FrozenDigestOfALargeSaveLikeBuffer) {
    std::string s;
    Rand15Seed(2024);
    static const char* const kinds[] = {"SHIP", "STATION", "FLEET", "PLANET", "ORDER", "CARGO"};
    char line[256];
    while (s.size() < 1000000) {
        // Drawn one at a time, last field first (the order the digest was
        // frozen with): the order of a call's arguments is the compiler's.
        const auto owner = Rand15() % 8, hull = Rand15() % 101;
        const double posB = -Rand15() / 11.0, posA = Rand15() / 7.0;
        const auto number = Rand15();
        const char* kind = kinds[Rand15() % 6];
        std::snprintf(line, sizeof line, "%s %d\r\n{\r\n    POS %.3f %.3f\r\n    HULL %d OWNER %d\r\n}\r\n",
                      kind, number, posA, posB, hull, owner);
        s += line;
        for (int i = 0; i < 16; ++i) s.push_back(static_cast<char>(i < 8 ? Rand15() % 4 : 0));
    }
    Bytes in = FromString(s);
    Bytes block = Compress(in);
    uint64_t digest = 14695981039346656037ull;  // FNV-1a
    for (uint8_t b : block) digest = (digest ^ b) * 1099511628211ull;
    EXPECT_EQ(block.size(), 279555u);
    EXPECT_EQ(digest, 0x0E200D0566C7B188ull);
    Bytes back;
    EXPECT_TRUE(Decompress(block, static_cast<uint32_t>(in.size()), &back));
    EXPECT_EQ(back, in);
}

}  // namespace
