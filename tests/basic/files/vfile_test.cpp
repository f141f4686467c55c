// CVFile: the four encodings on disk, seeking, append, block limits,
// damaged files, write failures, views of an archive, formatted writers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "basic/files/codec.h"
#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "platform/random.h"
#include "support/tempdir.h"

namespace {

using quarn::test::TempDir;
namespace fs = std::filesystem;

std::string Hex(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        char t[8];
        std::snprintf(t, sizeof t, "\\x%02X", c);
        out += t;
    }
    return out;
}

// The key of absolute position p, written out from the format's rule.
uint8_t KeyAt(size_t p) { return static_cast<uint8_t>(kScrambleStartKey + kScrambleKeyStep * (p % 256)); }

std::string ScrambleAt(std::string s, size_t from) {
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(s[i] ^ KeyAt(from + i));
    return s;
}

std::string Le32(uint32_t v) {
    std::string s(4, 0);
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// One compressed block as the format lays it out; the payload is XORed with
// a running key when `key` is given (it continues across blocks).
std::string Block(const std::string& data, uint8_t* key = nullptr) {
    std::vector<uint8_t> out(data.size() + kBlockCompressSlack);
    uint32_t c = 0;
    EXPECT_TRUE(BlockCodec(kBlockActionCompress, reinterpret_cast<const uint8_t*>(data.data()),
                           static_cast<uint32_t>(data.size()), out.data(), static_cast<uint32_t>(out.size()), &c));
    std::string payload(out.begin(), out.begin() + c);
    if (key) {
        for (auto& ch : payload) {
            ch = static_cast<char>(ch ^ *key);
            *key = static_cast<uint8_t>(*key + kScrambleKeyStep);
        }
    }
    return Le32(kCompressedBlockMarker) + Le32(static_cast<uint32_t>(data.size())) + Le32(c) + payload;
}

std::string Content(size_t n, int seed) {
    Rand15Seed(static_cast<uint32_t>(seed));
    std::string s(n, 0);
    for (auto& c : s) c = static_cast<char>(Rand15() >> 4);
    return s;
}

std::string ReadAll(CVFile& f) {
    std::string out;
    char buf[777];
    while (uint32_t n = f.Read(buf, sizeof buf)) out.append(buf, n);
    return out;
}

bool WriteFile(const fs::path& p, const char* sig, bool scrambled, bool compressed, const std::string& data) {
    CVFile f;
    if (!f.OpenOut(p.c_str(), sig, scrambled, compressed)) return false;
    f.Write(data.data(), static_cast<uint32_t>(data.size()));
    return f.Close();
}

std::string ReadFile(const fs::path& p, const char* sig, bool scrambled, bool compressed, uint32_t maxBlocks = 0) {
    CVFile f;
    if (!f.OpenIn(p.c_str(), sig, false, scrambled, compressed, maxBlocks)) return "<open failed>";
    return ReadAll(f);
}

struct Encoding {
    const char* what;
    bool scrambled;
    bool compressed;
};

TEST(CVFile, EveryEncodingReadsBackWhatWasWritten) {
    TempDir dir;
    const Encoding encodings[] = {
        {"plain", false, false}, {"scrambled", true, false}, {"compressed", false, true}, {"both", true, true}};
    const size_t sizes[] = {0, 1, 10239, 10240, 10241, 600000};
    for (const auto& e : encodings) {
        for (size_t n : sizes) {
            SCOPED_TRACE(std::string(e.what) + " " + std::to_string(n));
            std::string data = Content(n, static_cast<int>(n));
            auto p = dir.File("f.bin");
            ASSERT_TRUE(WriteFile(p, "Quarn Saved Game", e.scrambled, e.compressed, data));
            EXPECT_EQ(ReadFile(p, "Quarn Saved Game", e.scrambled, e.compressed), data);
        }
    }
}

// The bytes on disk, frozen: every scrambled and compressed data file of the
// game depends on them.
TEST(CVFile, FrozenBytesOnDisk) {
    TempDir dir;
    auto p = dir.File("g.bin");

    ASSERT_TRUE(WriteFile(p, "SYSTEMBG", true, false, "Sol 3"));
    std::string scrambled = TempDir::Read(p);
    EXPECT_EQ(scrambled, ScrambleAt("SYSTEMBGSol 3", 0));
    const std::string frozenScrambled("\x38\xF1\xB6\x76\x1A\xD1\x9B\x51\x00\xFF\xA1\x2A\x74", 13);
    EXPECT_EQ(scrambled, frozenScrambled) << Hex(scrambled);

    ASSERT_TRUE(WriteFile(p, nullptr, false, true, "abcabcabcabcabcabcabcabc"));
    std::string compressed = TempDir::Read(p);
    const std::string frozenCompressed(
        "\x42\x42\x42\x42\x18\x00\x00\x00\x0E\x00\x00\x00\x00\x00\x00\x00\x88\xFF\x61\x62\x63\x5F\xE8\x61\x62\x63", 26);
    EXPECT_EQ(compressed, frozenCompressed) << Hex(compressed);

    ASSERT_TRUE(WriteFile(p, "MPGAMECFG", true, true, "MAP 3;MAP 3;MAP 3;"));
    std::string both = TempDir::Read(p);
    const std::string frozenBoth(
        "\x42\x42\x42\x42\x1B\x00\x00\x00\x23\x00\x00\x00\x6B\xA8\xE5\x22\x5F\x9C\x94\x46\x14\xD1\x80\x4F"
        "\x04\xC2\x86\xB3\x7A\x28\x95\xC1\x14\x21\xA9\x1E\x62\x30\xBD\xE9\x2C\x19\xD0\x9E\x2B\x7B\xBE", 47);
    EXPECT_EQ(both, frozenBoth) << Hex(both);
}

TEST(CVFile, ScrambledFileOnDiskAndSignature) {
    TempDir dir;
    auto p = dir.File("fav.lst");
    std::string data = Content(25000, 3);
    ASSERT_TRUE(WriteFile(p, "MPFAVOURITES", true, false, data));
    EXPECT_EQ(TempDir::Read(p), ScrambleAt("MPFAVOURITES" + data, 0));

    CVFile f;
    ASSERT_TRUE(f.OpenIn(p.c_str(), "MPFAVOURITES", false, true, false));
    char first = 0;
    ASSERT_EQ(f.Read(&first, 1), 1u);
    EXPECT_EQ(first, data[0]);  // the signature was consumed
    f.Close();

    // A wrong signature, and a file shorter than it, fail and leave it closed.
    EXPECT_FALSE(f.OpenIn(p.c_str(), "MPGAMECFG", false, true, false));
    EXPECT_FALSE(f.IsOpen());
    dir.Write("short", ScrambleAt("MPFAV", 0));
    EXPECT_FALSE(f.OpenIn(dir.File("short").c_str(), "MPFAVOURITES", false, true, false));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.OpenIn(dir.File("missing").c_str(), nullptr, false, false, false));
    EXPECT_EQ(f.Read(&first, 1), 0u);
}

TEST(CVFile, SeekAnywhereReadsWhatASequentialReadGives) {
    TempDir dir;
    auto p = dir.File("seek.bin");
    std::string data = Content(31000, 9);
    ASSERT_TRUE(WriteFile(p, "GALAXY", true, false, data));
    std::string whole = "GALAXY" + data;  // positions are file positions

    CVFile f;
    ASSERT_TRUE(f.OpenIn(p.c_str(), "GALAXY", false, true, false));
    ASSERT_TRUE(f.Seek(0));
    std::string sequential = ReadAll(f);
    ASSERT_EQ(sequential, whole);
    const uint32_t positions[] = {0, 1, 5, 6, 7, 255, 256, 257, 10239, 10240, 10241, 10246, 20480, 30999, 31005,
                                  31006, 9, 0};
    for (uint32_t pos : positions) {
        SCOPED_TRACE(pos);
        ASSERT_TRUE(f.Seek(pos));
        EXPECT_EQ(f.Position(), pos);
        EXPECT_EQ(f.Key(), KeyAt(pos));
        char buf[300];
        uint32_t n = f.Read(buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n), sequential.substr(pos, 300));
    }
    // Past the end: clamped to the size.
    ASSERT_TRUE(f.Seek(99999));
    EXPECT_EQ(f.Position(), whole.size());
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0u);

    // Seeking while writing: bytes written over the middle take the key of
    // their position.
    CVFile out;
    ASSERT_TRUE(out.OpenOut(p.c_str(), "GALAXY", true, false));
    out.Write(data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_TRUE(out.Seek(10300));
    out.Write("XYZ", 3);
    ASSERT_TRUE(out.Seek(99999));  // clamped to the size written
    EXPECT_EQ(out.Position(), whole.size());
    out.Write("!", 1);
    ASSERT_TRUE(out.Close());
    std::string changed = whole.substr(0, 10300) + "XYZ" + whole.substr(10303) + "!";
    EXPECT_EQ(TempDir::Read(p), ScrambleAt(changed, 0));
}

TEST(CVFile, AppendContinuesTheKey) {
    TempDir dir;
    auto p = dir.File("log.txt");
    ASSERT_TRUE(WriteFile(p, "MPFAVOURITES", true, false, "first part;"));
    CVFile f;
    ASSERT_TRUE(f.OpenOut(p.c_str(), "MPFAVOURITES", true, false, true));
    EXPECT_EQ(f.Position(), 23u);
    f.Write("second part", 11);
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(TempDir::Read(p), ScrambleAt("MPFAVOURITESfirst part;second part", 0));
    EXPECT_EQ(ReadFile(p, "MPFAVOURITES", true, false), "first part;second part");

    // Appending to a missing file starts it with its signature, so it can be
    // opened again.
    auto fresh = dir.File("new.txt");
    ASSERT_TRUE(f.OpenOut(fresh.c_str(), "MPFAVOURITES", true, false, true));
    f.Write("x", 1);
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(ReadFile(fresh, "MPFAVOURITES", true, false), "x");

    // Plain append.
    auto plain = dir.File("plain.txt");
    ASSERT_TRUE(WriteFile(plain, nullptr, false, false, "abc"));
    ASSERT_TRUE(f.OpenOut(plain.c_str(), nullptr, false, false, true));
    f.Write("def", 3);
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(TempDir::Read(plain), "abcdef");
}

TEST(CVFile, RefusedCombinationsTouchNothing) {
    TempDir dir;
    auto p = dir.File("save.sav");
    ASSERT_TRUE(WriteFile(p, "Quarn Saved Game", true, true, "old save"));
    std::string before = TempDir::Read(p);
    CVFile f;
    EXPECT_FALSE(f.OpenOut(p.c_str(), "Quarn Saved Game", true, true, true));  // compressed + append
    EXPECT_FALSE(f.OpenOut(p.c_str(), nullptr, false, true, true));
    EXPECT_FALSE(f.OpenOut(p.c_str(), nullptr, true, false, false));  // scrambled, no signature
    EXPECT_FALSE(f.OpenOut(p.c_str(), "", true, false, false));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(TempDir::Read(p), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
    // Seek is ignored on a compressed file.
    ASSERT_TRUE(f.OpenIn(p.c_str(), "Quarn Saved Game", false, true, true));
    EXPECT_FALSE(f.Seek(3));
    EXPECT_EQ(ReadAll(f), "old save");
}

TEST(CVFile, ReadersAcceptAnyNumberOfBlocksUpToTheLimit) {
    TempDir dir;
    auto plain = dir.File("three.bin");
    dir.Write("three.bin", Block("first ") + Block("") + Block("second third "));
    uint8_t key = kScrambleStartKey;
    std::string scrambledBlocks = Block("MPGAMECFGone ", &key);
    scrambledBlocks += Block("two ", &key);
    scrambledBlocks += Block("three", &key);
    dir.Write("cfg.bin", scrambledBlocks);
    auto cfg = dir.File("cfg.bin");

    struct Case {
        uint32_t maxBlocks;
        const char* plain;
        const char* scrambled;
    } cases[] = {
        {0, "first second third ", "one two three"},
        {1, "first ", "one "},
        {2, "first ", "one two "},
        {3, "first second third ", "one two three"},
        {9, "first second third ", "one two three"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxBlocks);
        EXPECT_EQ(ReadFile(plain, nullptr, false, true, c.maxBlocks), c.plain);
        EXPECT_EQ(ReadFile(cfg, "MPGAMECFG", true, true, c.maxBlocks), c.scrambled);
    }

    // What we write is exactly one block; an empty file is one block U = 0.
    auto empty = dir.File("empty.bin");
    ASSERT_TRUE(WriteFile(empty, nullptr, false, true, ""));
    EXPECT_EQ(TempDir::Read(empty), Le32(kCompressedBlockMarker) + Le32(0) + Le32(4) + std::string("\x01\0\0\0", 4));
    EXPECT_EQ(ReadFile(empty, nullptr, false, true), "");
}

// A writer that closes its first block early lets a reader limited to one
// block see just that part (a saved game's header for the load list); a
// block closed with nothing pending adds no empty block.
TEST(CVFile, EndCompressedBlockSplitsWhatReadersSee) {
    TempDir dir;
    for (bool scrambled : {false, true}) {
        SCOPED_TRACE(scrambled);
        const char* sig = scrambled ? "SAVE" : nullptr;
        auto path = dir.File(scrambled ? "s.sav" : "p.sav");
        {
            CVFile f;
            ASSERT_TRUE(f.OpenOut(path.c_str(), sig, scrambled, true));
            ASSERT_TRUE(f.WriteFormatted("Header 1"));
            ASSERT_TRUE(f.EndCompressedBlock());
            ASSERT_TRUE(f.EndCompressedBlock());
            ASSERT_TRUE(f.WriteFormatted(" body"));
            ASSERT_TRUE(f.EndCompressedBlock());
            ASSERT_TRUE(f.Close());
        }
        EXPECT_EQ(ReadFile(path, sig, scrambled, true, 1), "Header 1");
        EXPECT_EQ(ReadFile(path, sig, scrambled, true, 2), "Header 1 body");
        EXPECT_EQ(ReadFile(path, sig, scrambled, true, 0), "Header 1 body");
        // Two blocks on disk: the second ends the file.
        const std::string raw = TempDir::Read(path);
        const uint32_t c1 = static_cast<uint8_t>(raw[8]) | static_cast<uint8_t>(raw[9]) << 8;
        const size_t second = 12 + c1;
        ASSERT_LT(second + 12, raw.size());
        EXPECT_EQ(raw.substr(second, 4), Le32(kCompressedBlockMarker));
        const uint32_t c2 = static_cast<uint8_t>(raw[second + 8]) | static_cast<uint8_t>(raw[second + 9]) << 8;
        EXPECT_EQ(raw.size(), second + 12 + c2);
    }
    CVFile plain;
    ASSERT_TRUE(plain.OpenOut(dir.File("plain.txt").c_str(), nullptr, false, false));
    EXPECT_FALSE(plain.EndCompressedBlock());
    EXPECT_TRUE(plain.Close());
}

TEST(CVFile, DamagedCompressedFilesFailToOpen) {
    TempDir dir;
    std::string good = Block(std::string(5000, 'q') + "tail");
    auto withU = [&](uint32_t u) { return good.substr(0, 4) + Le32(u) + good.substr(8); };
    auto withC = [&](uint32_t c) { return good.substr(0, 8) + Le32(c) + good.substr(12); };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short marker", good.substr(0, 3)},
        {"wrong marker", "BBBA" + good.substr(4)},
        {"short header", good.substr(0, 10)},
        {"short payload", good.substr(0, good.size() - 1)},
        {"U too small", withU(5003)},
        {"U too large", withU(5005)},
        {"U beyond any expansion", withU(0xFFFFFFF0u)},
        {"C beyond the file", withC(0x7FFFFFFF)},
        {"C too small", withC(20) },
        {"good block then junk", good + "xy"},
        {"unknown codec flag", good.substr(0, 12) + '\x02' + good.substr(13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = dir.Write("bad.bin", c.bytes);
        CVFile f;
        EXPECT_FALSE(f.OpenIn(p.c_str(), nullptr, false, false, true));
        EXPECT_FALSE(f.IsOpen());
    }
}

TEST(CVFile, WritesGoThroughATemporaryFileRenamedAtClose) {
    TempDir dir;
    auto p = dir.File("Options.ini");
    dir.Write("Options.ini", "old");
    CVFile f;
    ASSERT_TRUE(f.OpenOut(p.c_str(), nullptr, false, false));
    f.Write("new contents", 12);
    f.Flush();
    EXPECT_EQ(TempDir::Read(p), "old");  // not replaced until Close
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(TempDir::Read(p), "new contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);

    // Backslashes in names are folder separators.
    fs::create_directories(dir.Path() / "saves");
    std::string name = dir.Path().string() + "\\saves\\slot1.sav";
    ASSERT_TRUE(f.OpenOut(name.c_str(), nullptr, false, false));
    f.Write("s", 1);
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(TempDir::Read(dir.Path() / "saves" / "slot1.sav"), "s");

    // Through a symbolic link the linked file is replaced; the link stays.
    auto real = dir.Write("real.ini", "old");
    auto link = dir.Path() / "link.ini";
    fs::create_symlink(real, link);
    ASSERT_TRUE(WriteFile(link, nullptr, false, false, "via link"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(TempDir::Read(real), "via link");

    // A folder that does not exist cannot be written: reported at open.
    EXPECT_FALSE(f.OpenOut((dir.Path() / "nowhere" / "x").c_str(), nullptr, false, false));
}

// A write that fails (the file size limit of the process) is reported by
// Close, and the old file survives. Runs in a child process: the limit is
// process-wide.
// Child process body: writes a big file under a file size limit of 4 KiB
// and exits 0 when the failure was reported and nothing was left behind.
[[noreturn]] void WriteUnderSizeLimit(const fs::path& folder, const fs::path& target, bool compressed) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    lim.rlim_cur = lim.rlim_max = 4096;
    setrlimit(RLIMIT_FSIZE, &lim);
    CVFile f;
    bool opened = f.OpenOut(target.c_str(), "Quarn Saved Game", true, compressed);
    std::string big = Content(200000, 1);
    f.Write(big.data(), static_cast<uint32_t>(big.size()));
    bool closed = f.Close();
    bool left = std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1;
    _exit(opened && !closed && !f.IsOpen() && left ? 0 : 1);
}

// A write that fails (the file size limit of the process) is reported by
// Close, and the old file survives. Runs in a child process: the limit is
// process-wide.
TEST(CVFileDeathTest, WriteErrorIsReportedAndOldFileSurvives) {
    TempDir dir;
    auto p = dir.Write("save.sav", "the old save");
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        EXPECT_EXIT(WriteUnderSizeLimit(dir.Path(), p, compressed), ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(TempDir::Read(p), "the old save");
    }
}

TEST(CVFile, ReadOnlyFileIsNotReplaced) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    TempDir dir;
    auto p = dir.Write("Options.ini", "kept");
    fs::permissions(p, fs::perms::owner_read);
    CVFile f;
    EXPECT_FALSE(f.OpenOut(p.c_str(), nullptr, false, false));
    EXPECT_EQ(TempDir::Read(p), "kept");
}

TEST(CVFile, WriteErrorOnADeviceIsReported) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    auto log = dir.File("quarn.log");
    LogSetPath(log.c_str());
    LogEnable(true);
    CVFile f;
    ASSERT_TRUE(f.OpenOut("/dev/full", nullptr, false, false));
    std::string big(30000, 'x');
    f.Write(big.data(), static_cast<uint32_t>(big.size()));  // fills the buffer twice
    EXPECT_TRUE(f.Failed());
    EXPECT_FALSE(f.Write("y", 1));
    EXPECT_FALSE(f.Close());
    LogEnable(false);
    LogSetPath("");
    std::string text = TempDir::Read(log);
    EXPECT_NE(text.find("CVFile: cannot write \"/dev/full\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"/dev/full\" was not written"), std::string::npos) << text;
}

// The virtual disk opens an archive entry as a view of the open archive
// file. An archive is scrambled as a whole; an entry stored unscrambled
// keeps its plain bytes while the key counts their positions.
class CVFileArchiveView : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.File("quarn_00.dat");
        CVFile out;
        ASSERT_TRUE(out.OpenOut(path.c_str(), "quarn", true, false));
        out.Write("DIRECTORY", 9);
        entryA = Content(23000, 11);  // scrambled entry
        offsetA = out.Position();
        out.Write(entryA.data(), static_cast<uint32_t>(entryA.size()));
        entryB = "plain entry stored as is";
        offsetB = out.Position();
        out.SetKeepPlain(true);
        out.Write(entryB.data(), static_cast<uint32_t>(entryB.size()));
        out.SetKeepPlain(false);
        out.Write("END", 3);
        ASSERT_TRUE(out.Close());
        ASSERT_TRUE(archive.OpenIn(path.c_str(), "quarn", false, true, false));
    }

    TempDir dir;
    fs::path path;
    CVFile archive;
    std::string entryA, entryB;
    uint32_t offsetA = 0, offsetB = 0;
};

TEST_F(CVFileArchiveView, EntriesReadBackScrambledOrStored) {
    std::string raw = TempDir::Read(path);
    EXPECT_EQ(raw.substr(offsetB, entryB.size()), entryB);  // stored plainly on disk

    CVFile a, b;
    ASSERT_TRUE(a.OpenRange(archive, offsetA, static_cast<uint32_t>(entryA.size()), true));
    ASSERT_TRUE(b.OpenRange(archive, offsetB, static_cast<uint32_t>(entryB.size()), false));
    archive.Close();  // views have their own handles
    EXPECT_EQ(a.Size(), entryA.size());
    EXPECT_EQ(ReadAll(a), entryA);  // never past the entry
    EXPECT_EQ(ReadAll(b), entryB);

    const uint32_t positions[] = {0, 1, 10239, 10240, 22999, 12, 23000};
    for (uint32_t pos : positions) {
        SCOPED_TRACE(pos);
        ASSERT_TRUE(a.Seek(pos));
        char buf[64];
        uint32_t n = a.Read(buf, sizeof buf);
        EXPECT_EQ(std::string(buf, n), entryA.substr(pos, 64));
    }
    // A view of a view, and a range cut at the end of the host.
    CVFile inner;
    ASSERT_TRUE(inner.OpenRange(a, 100, 50, true));
    EXPECT_EQ(ReadAll(inner), entryA.substr(100, 50));
    CVFile tail;
    ASSERT_TRUE(tail.OpenRange(b, 20, 1000, false));
    EXPECT_EQ(ReadAll(tail), entryB.substr(20));
}

TEST_F(CVFileArchiveView, ReadLimitAndKeepPlainOnTheArchiveItself) {
    // The other way the disk can read an entry: its own archive file, a read
    // limit at the entry's end, keep-plain for stored entries.
    archive.SetReadLimit(offsetB + static_cast<uint32_t>(entryB.size()));
    archive.SetKeepPlain(true);
    ASSERT_TRUE(archive.Seek(offsetB));
    EXPECT_EQ(ReadAll(archive), entryB);
    archive.SetKeepPlain(false);
    archive.SetReadLimit(offsetA + 100);
    ASSERT_TRUE(archive.Seek(offsetA + 90));
    EXPECT_EQ(ReadAll(archive), entryA.substr(90, 10));
    ASSERT_TRUE(archive.Seek(offsetA + 5000));  // clamped to the limit
    EXPECT_EQ(archive.Position(), offsetA + 100);
}

TEST_F(CVFileArchiveView, RefusesHostsItCannotView) {
    CVFile v;
    EXPECT_FALSE(v.OpenRange(v, 0, 1, true));
    CVFile closed;
    EXPECT_FALSE(v.OpenRange(closed, 0, 1, true));
    CVFile writing;
    ASSERT_TRUE(writing.OpenOut(dir.File("w").c_str(), nullptr, false, false));
    EXPECT_FALSE(v.OpenRange(writing, 0, 1, true));
    EXPECT_FALSE(v.OpenRange(archive, 1u << 30, 1, true));
    EXPECT_FALSE(v.IsOpen());
}

CVFileSource* MemoryDisk(const char* name) {
    if (std::strcmp(name, "meshes\\cosmic\\galaxy.cos") != 0) return nullptr;
    std::string bytes = ScrambleAt("GALAXY1 item", 0);
    return new CVMemorySource(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(CVFile, OpensThroughTheVirtualDisk) {
    CVFile f;
    CVFileSetDiskOpener(nullptr);
    EXPECT_FALSE(f.OpenIn("meshes\\cosmic\\galaxy.cos", "GALAXY", true, true, false));
    CVFileSetDiskOpener(&MemoryDisk);
    ASSERT_TRUE(f.OpenIn("meshes\\cosmic\\galaxy.cos", "GALAXY", true, true, false));
    EXPECT_EQ(ReadAll(f), "1 item");
    ASSERT_TRUE(f.Seek(8));
    EXPECT_EQ(ReadAll(f), "item");
    EXPECT_FALSE(f.OpenIn("other", "GALAXY", true, true, false));
    CVFileSetDiskOpener(nullptr);

    // A compressed file from memory.
    uint8_t key = kScrambleStartKey;
    std::string bytes = Block("MPGAMECFGsettings", &key);
    ASSERT_TRUE(f.OpenIn(new CVMemorySource(bytes.data(), static_cast<uint32_t>(bytes.size())), "mem", "MPGAMECFG",
                         true, true));
    EXPECT_EQ(ReadAll(f), "settings");
}

TEST(CVFile, FormattedWriters) {
    TempDir dir;
    auto p = dir.File("out.ini");
    CVFile f;
    EXPECT_FALSE(f.WriteFormatted("closed %d\n", 1));
    ASSERT_TRUE(f.OpenOut(p.c_str(), nullptr, false, false));
    f.WriteFormatted("NAME \"%s\" %d\n\n", "Ship", 7);
    const float m[16] = {1, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, -2, 0, 10, 20, 30, 1};
    f.WriteMatrix(m);
    f.WriteHexBytes(reinterpret_cast<const uint8_t*>("\x00\x7F\xFF"), 3);
    const uint8_t flags[8] = {1, 1, 0, 1, 0, 0, 0, 1};
    f.WriteFlagIndices(1, 7, flags);
    f.WriteFlagIndices(2, 3, flags);
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(TempDir::Read(p),
              "NAME \"Ship\" 7\r\n\r\n"
              " <<1, 0, 0, 0>, <0, 1.5, 0, 0>, <0, 0, -2, 0>, <10, 20, 30, 1>>"
              " { 00 7F FF }"
              "1 3 ;\r\n"
              ";\r\n");

    // A block longer than the writer's chunk keeps every byte in order.
    ASSERT_TRUE(f.OpenOut(p.c_str(), nullptr, false, false));
    std::vector<uint8_t> image(700);
    std::string hex = " {";
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = uint8_t(i * 37 + i / 256);
        char b[4];
        std::snprintf(b, sizeof b, " %02X", image[i]);
        hex += b;
    }
    ASSERT_TRUE(f.WriteHexBytes(image.data(), uint32_t(image.size())));
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(TempDir::Read(p), hex + " }");

    // At most 1,023 characters per call after the line-feed expansion.
    ASSERT_TRUE(f.OpenOut(p.c_str(), nullptr, false, false));
    f.WriteFormatted("%s", std::string(2000, '\n').c_str());
    f.WriteFormatted("%s", std::string(2000, 'a').c_str());
    // A line feed whose CR LF would end past the limit is left out whole.
    f.WriteFormatted("%s\n", std::string(1022, 'b').c_str());
    ASSERT_TRUE(f.Close());
    std::string text = TempDir::Read(p);
    ASSERT_EQ(text.size(), 1022u + 1023u + 1022u);
    EXPECT_EQ(text.substr(1020, 4), "\r\naa");
    EXPECT_EQ(text.substr(1022 + 1023), std::string(1022, 'b'));

    // Every conversion gives printf's text.
    const char* format = "%s|%-6s|%d|%+05d|%u|%08X|%x|%G|%.3f|%.0f|%g|%e|%c|%%|%lld|%5.2f\n";
    char expected[256];
    std::snprintf(expected, sizeof expected, format, "ab", "cd", -42, 7, 4000000000u, 0xBEEFu, 255u, 1.5e-7,
                  -2.0005, 2.5, 123456789.0, 0.000125, 'z', -9000000000LL, 3.14159);
    ASSERT_TRUE(f.OpenOut(p.c_str(), nullptr, false, false));
    f.WriteFormatted(format, "ab", "cd", -42, 7, 4000000000u, 0xBEEFu, 255u, 1.5e-7, -2.0005, 2.5, 123456789.0,
                     0.000125, 'z', -9000000000LL, 3.14159);
    ASSERT_TRUE(f.Close());
    std::string line = expected;
    line.replace(line.size() - 1, 1, "\r\n");
    EXPECT_EQ(TempDir::Read(p), line);
}

}  // namespace
