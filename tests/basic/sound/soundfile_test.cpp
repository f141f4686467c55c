// Reading WAVE and Ogg Vorbis files, and writing WAVE files.
#include "basic/sound/soundfile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "fixtures.h"
#include "support/tempdir.h"

using namespace fx;

namespace {

const WaveFormat kMono16 = MakePcmFormat(1, 44100, 16);

// Returns the whole log so far, including lines from earlier cases in the same test, so a search
// needs text that only its own case can produce.
std::string LogText(const quarn::test::TempDir& dir) {
    return quarn::test::TempDir::Read(dir.Path() / "log.txt");
}

class SoundFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogSetPath((dir.Path() / "log.txt").c_str());
        LogEnable(true);
    }
    // Runs before the members are destroyed, so the log lets go of its path while the temporary
    // folder still exists.
    void TearDown() override { LogSetPath(nullptr); }
    quarn::test::TempDir dir;
    MemoryFiles files;
};

// The length cases rest on Riff's adjustment. With -2 the RIFF field says 44 instead of 46: the
// tag, the 18-byte format chunk and the data header use 38, leaving 6 bytes for a chunk that
// claims 8.
TEST_F(SoundFileTest, WaveChunksAreWalkedInOrder) {
    Bytes data = Pcm16({1, 2, 3, 4});
    Bytes fmt = FmtData(kMono16, true);
    Bytes longFmt = fmt;
    longFmt.insert(longFmt.end(), {9, 9, 9, 9, 9, 9});  // a 24-byte format chunk
    struct Case {
        const char* what;
        Bytes file;
        bool opens;
    } cases[] = {
        {"plain", Riff({{"fmt ", fmt}, {"data", data}}), true},
        {"LIST before fmt", Riff({{"LIST", Bytes(7, 'x')}, {"fmt ", fmt}, {"data", data}}), true},
        {"16-byte fmt", Riff({{"fmt ", FmtData(kMono16)}, {"data", data}}), true},
        {"fmt longer than 18 bytes", Riff({{"fmt ", longFmt}, {"data", data}}), true},
        {"data before fmt", Riff({{"data", data}, {"fmt ", fmt}}), false},
        {"no data", Riff({{"fmt ", fmt}}), false},
        {"no fmt", Riff({{"data", data}}), false},
        {"RIFF length below 4", Riff({}, -4), false},
        {"chunk longer than the RIFF body", Riff({{"fmt ", fmt}, {"data", data}}, -2), false},
        {"not RIFF", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, false},
        {"empty", Bytes{}, false},
        {"rate beyond 384000", Riff({{"fmt ", FmtData(MakePcmFormat(1, 1000000, 16))}, {"data", data}}),
         false},
        {"8-bit format tag 3 (float)",
         Riff({{"fmt ", FmtData([] {
                    // A copy of the mono format with only the tag changed; the other fields stay
                    // valid, so the tag alone must cause the refusal.
                    auto f = kMono16;
                    f.FormatTag = 3;
                    return f;
                }())},
               {"data", data}}),
         false},
    };
    for (auto& c : cases) {
        // Each case replaces the previous bytes under the same name.
        files.Add("a.wav", c.file);
        CSoundFile f;
        EXPECT_EQ(f.Open("a.wav"), c.opens) << c.what;
        if (!c.opens) continue;
        EXPECT_EQ(f.Format.Channels, 1) << c.what;
        EXPECT_EQ(f.Format.SamplesPerSec, 44100u) << c.what;
        EXPECT_EQ(f.DataBytes, 8u) << c.what;
        int16_t got[8] = {};
        // Asks for more than the chunk holds: the read must stop after the 8 data bytes, and the
        // next one must return 0.
        EXPECT_EQ(f.Read(got, 100), 8u) << c.what;
        EXPECT_EQ(got[0], 1);
        EXPECT_EQ(got[3], 4);
        EXPECT_EQ(f.Read(got, 100), 0u);
    }
    EXPECT_FALSE(CSoundFile().Open("missing.wav"));
}

TEST_F(SoundFileTest, TruncatedWaveReadsShortAndReopenRewinds) {
    Bytes full = Wave(kMono16, Sine(1000, 1, 44100, 441));
    // The data is 2000 bytes and loses its last 500. Both length fields keep their claims and
    // agree with each other, so the file opens and only the reading comes up short.
    Bytes cut(full.begin(), full.end() - 500);
    files.Add("cut.wav", cut);
    CSoundFile f;
    ASSERT_TRUE(f.Open("cut.wav"));  // the header is whole
    std::vector<uint8_t> buf(2000);
    EXPECT_EQ(f.Read(buf.data(), 2000), 1500u);
    // Remaining counts down from the length the header claims, not from what the file holds: 2000
    // - 1500 = 500.
    EXPECT_EQ(f.Remaining, 500u);
    ASSERT_TRUE(f.Reopen());
    EXPECT_EQ(f.Remaining, 2000u);
    // 1000 mono frames of 2 bytes at 88200 bytes per second, about 0.0227 s.
    EXPECT_NEAR(f.Duration(), 2000.0 / 88200, 1e-6);
}

TEST_F(SoundFileTest, SpeechFallsBackToTheDefaultLanguage) {
    files.Add("dialogs\\00\\hello.wav", Wave(kMono16, {5, 6}));
    CSoundFile f;
    ASSERT_TRUE(f.Open("dialogs\\07\\hello.wav"));
    EXPECT_STREQ(f.Name, "dialogs\\00\\hello.wav");  // kept for later reopens
    ASSERT_TRUE(f.Reopen());
    // One open through the fallback and one by Reopen; the miss in folder 07 is not counted under
    // this name.
    EXPECT_EQ(files.Opens("dialogs\\00\\hello.wav"), 2);
    // Only the folders 00..09 fall back.
    EXPECT_FALSE(CSoundFile().Open("dialogs\\12\\hello.wav"));
    // The file in folder 00 is still there, so a failure here means that the fallback was not used
    // for this path.
    EXPECT_FALSE(CSoundFile().Open("speech\\07\\hello.wav"));
}

TEST_F(SoundFileTest, OggMonoFormatAndClamping) {
    // A slow square wave of amplitude 1.5: decoded values beyond full scale
    // become 32767 and -32768.
    files.Add("loud.ogg",
              EncodeOgg(1, 22050, 22050, [](int, int i) { return (i / 2205) % 2 ? 1.5f : -1.5f; }));
    // The second name checks that the extension is recognised in capitals. The table compares
    // names exactly, so the stream has to be added under that spelling too.
    for (const char* name : {"loud.ogg", "LOUD.OGG"}) {
        if (std::string(name) == "LOUD.OGG")
            files.Add("LOUD.OGG",
                      EncodeOgg(1, 22050, 22050, [](int, int i) { return (i / 2205) % 2 ? 1.5f : -1.5f; }));
        CSoundFile f;
        ASSERT_TRUE(f.Open(name)) << name;
        EXPECT_TRUE(f.IsOgg);
        EXPECT_EQ(f.Format.Channels, 1);
        EXPECT_EQ(f.Format.SamplesPerSec, 22050u);
        EXPECT_EQ(f.Format.BlockAlign, 2);
        EXPECT_EQ(f.Format.AvgBytesPerSec, 44100u);
        // Unlike a WAVE file, an Ogg file reports neither a data length nor a duration after
        // opening, so callers must read until the end.
        EXPECT_EQ(f.DataBytes, 0u);
        EXPECT_EQ(f.Duration(), 0.0f);
        std::vector<int16_t> s(30000);
        uint32_t got = f.Read(s.data(), 60000);
        EXPECT_EQ(got, 44100u);  // every frame, then the end
        // Drops the untouched zeros behind the 22050 decoded samples.
        s.resize(got / 2);
        EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
        EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
    }
}

TEST_F(SoundFileTest, OggWithMoreThanTwoChannelsIsMixedToStereo) {
    // Three channels in Vorbis order: left, centre, right. A tone in the
    // left channel only, then in the right only.
    auto tone = [](int c, int i, int which) {
        // Only the chosen channel sounds; the centre stays silent in both files, since it would
        // reach both sides of the mix.
        return c == which ? 0.5f * std::sin(2 * 3.14159f * 441 * i / 44100) : 0.f;
    };
    files.Add("left.ogg", EncodeOgg(3, 44100, 22050, [&](int c, int i) { return tone(c, i, 0); }));
    files.Add("right.ogg", EncodeOgg(3, 44100, 22050, [&](int c, int i) { return tone(c, i, 2); }));
    for (int side = 0; side < 2; ++side) {
        CSoundFile f;
        ASSERT_TRUE(f.Open(side ? "right.ogg" : "left.ogg"));
        EXPECT_EQ(f.Format.Channels, 2);
        EXPECT_EQ(f.Format.BlockAlign, 4);
        EXPECT_EQ(f.Format.AvgBytesPerSec, 44100u * 4);
        std::vector<int16_t> s(44100);
        uint32_t got = f.Read(s.data(), 88200);
        EXPECT_EQ(got, 88200u);
        double e[2] = {0, 0};
        // Even positions are left and odd ones right, so e holds the energy of each side.
        for (size_t i = 0; i < s.size(); ++i) e[i % 2] += double(s[i]) * s[i];
        // A hundredfold energy is a tenfold amplitude, or 20 dB between the sides.
        EXPECT_GT(e[side], 100 * e[1 - side]) << side;
        EXPECT_GT(e[side], 0);
    }
}

TEST_F(SoundFileTest, BadOggFailsToOpenWithALogLine) {
    Bytes good = EncodeOgg(2, 44100, 5 * 44100, [](int c, int i) { return 0.3f * std::sin(0.05f * i + c); });
    // Keeps the damaged ranges below inside the stream: at 6001 bytes the late damage covers 4500
    // to 5499.
    ASSERT_GT(good.size(), 6000u);
    Bytes setupDamaged = good;
    // The third header (the codebooks) lies in the second page: wreck it.
    for (size_t i = 200; i < 3000 && i < setupDamaged.size(); ++i) setupDamaged[i] ^= 0x5A;
    Bytes garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7 + 3);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* logged;
    } cases[] = {
        {"damaged.ogg", setupDamaged, "damaged.ogg\": "},
        {"garbage.ogg", garbage, "Input does not appear to be an Ogg bitstream"},
        {"cut.ogg", Bytes(good.begin(), good.begin() + 100), "damaged"},
        {"tiny.ogg", Bytes{'O', 'g'}, "tiny.ogg"},
    };
    // Replaces the text in the table, because the log already holds the name damaged.ogg from the
    // first case and a search for "damaged" would match that line.
    cases[2].logged = "cut.ogg\": ";
    for (auto& c : cases) {
        files.Add(c.name, c.bytes);
        CSoundFile f;
        EXPECT_FALSE(f.Open(c.name)) << c.name;
        EXPECT_NE(LogText(dir).find(c.logged), std::string::npos) << c.name << "\n" << LogText(dir);
    }
    // Damage in the audio pages: it opens, decodes what it can and ends.
    Bytes audioDamaged = good;
    // XOR with a nonzero value is sure to change each byte it touches.
    for (size_t i = good.size() * 3 / 4; i < good.size() * 3 / 4 + 1000; ++i) audioDamaged[i] ^= 0xA5;
    files.Add("late.ogg", audioDamaged);
    CSoundFile f;
    ASSERT_TRUE(f.Open("late.ogg"));
    // One mebibyte exceeds the 882000 bytes of the undamaged five seconds, so a single read can
    // reach the end.
    std::vector<uint8_t> buf(1 << 20);
    uint32_t got = f.Read(buf.data(), static_cast<uint32_t>(buf.size()));
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, 5 * 44100u * 4);
}

TEST_F(SoundFileTest, WaveWriterLengths) {
    auto path = dir.File("rec.wav");
    CWaveWriter w;
    WaveFormat f = MakePcmFormat(2, 44100, 16);
    ASSERT_TRUE(w.Open(path.c_str(), f));
    std::vector<uint8_t> block(8820);
    for (int b = 0; b < 3; ++b) {
        // The pattern shifts by one per block, so blocks that were swapped or repeated would show
        // when read back.
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + b);
        ASSERT_TRUE(w.Append(block.data(), 8820));
    }
    ASSERT_TRUE(w.Close());
    std::string bytes = quarn::test::TempDir::Read(path);
    // Three blocks of 8820 bytes make 26460, plus 46 of headers: 12 for RIFF and WAVE, 8 + 18 for
    // the format chunk, 8 for the data header.
    ASSERT_EQ(bytes.size(), 26506u);
    auto at = [&](size_t o) { return GetLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + o); };
    // The RIFF length leaves out its own 8-byte header: 26506 - 8.
    EXPECT_EQ(at(4), 26498u);
    EXPECT_EQ(at(16), 18u);
    EXPECT_EQ(at(42), 26460u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The two zero bytes are the extra-size field that ends the 18-byte format chunk. The explicit
    // length is needed because a plain C string would stop at the first zero.
    EXPECT_EQ(bytes.substr(36, 6), std::string("\0\0data", 6));
    // And it reads back as it was written (from the disk, not from memory).
    SetSoundOpener(nullptr);
    CSoundFile r;
    ASSERT_TRUE(r.Open(path.c_str()));
    EXPECT_EQ(r.Format.Channels, 2);
    EXPECT_EQ(r.DataBytes, 26460u);
    std::vector<uint8_t> back(26460);
    EXPECT_EQ(r.Read(back.data(), 26460), 26460u);
    // Byte 5 of the third block, which was written as 5 + 2.
    EXPECT_EQ(back[8820 * 2 + 5], static_cast<uint8_t>(5 + 2));
    // A folder that does not exist: no file, a clear failure.
    CWaveWriter bad;
    EXPECT_FALSE(bad.Open((dir.Path() / "no" / "such" / "x.wav").c_str(), f));
}

}  // namespace

namespace {

TEST(SoundFileDisk, FilesComeFromTheVirtualDisk) {
    quarn::test::TempDir dir;
    // Both temporaries live until the end of the statement, and equal input gives equal bytes, so
    // the pointer and the size belong together.
    dir.Write("sound/Weapons/Laser.wav",
              std::string(reinterpret_cast<const char*>(Wave(kMono16, {7, 8, 9}).data()),
                          Wave(kMono16, {7, 8, 9}).size()));
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    disk.SetFolder(dir.Path().c_str());
    SetSoundDisk(&disk);
    CSoundFile f;
    EXPECT_TRUE(f.Open("sound\\weapons\\laser.wav"));  // backslashes and any case
    int16_t s[3] = {};
    EXPECT_EQ(f.Read(s, 6), 6u);
    EXPECT_EQ(s[2], 9);
    f.Close();
    EXPECT_FALSE(CSoundFile().Open("sound\\missing.wav"));
    // The disk is a local object, so the sound code must drop its pointer before the test returns.
    SetSoundDisk(nullptr);
}

}  // namespace
