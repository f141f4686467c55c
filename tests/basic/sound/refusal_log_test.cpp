// Sound files the readers refuse say so in the log, with the file's name
// and the reason: a sound that does not play is otherwise a silent mystery.
#include <gtest/gtest.h>

#include <string>

#include "basic/core/error.h"
#include "basic/sound/soundfile.h"
#include "basic/sound/soundstream.h"
#include "basic/sound/waveio.h"
#include "fixtures.h"
#include "support/tempdir.h"

using namespace fx;

namespace {

const WaveFormat kMono16 = MakePcmFormat(1, 22050, 16);

class RefusalLog : public ::testing::Test {
protected:
    void SetUp() override {
        LogSetPath((dir.Path() / "log.txt").c_str());
        LogEnable(true);
    }
    void TearDown() override { LogSetPath(nullptr); }
    std::string Log() const { return quarn::test::TempDir::Read(dir.Path() / "log.txt"); }
    quarn::test::TempDir dir;
    MemoryFiles files;
};

TEST_F(RefusalLog, DamagedWaveFilesNameTheFileAndTheReason) {
    const Bytes fmt = FmtData(kMono16, true);
    const Bytes data = Pcm16(std::vector<int16_t>(1000, 7));  // 2000 bytes
    // The data chunk claims twice what the file holds (the RIFF length is
    // true to the file).
    Bytes longData = Riff({{"fmt ", fmt}, {"data", data}});
    PutLE32(longData.data() + 12 + 8 + fmt.size() + 4, 4000);
    // The format chunk claims more than the file holds.
    Bytes longFmt = Riff({{"fmt ", fmt}, {"data", data}});
    PutLE32(longFmt.data() + 16, 0x7FFFFFF0u);
    // A file cut inside a chunk that a lying RIFF length lets through.
    Bytes cutList = Riff({{"LIST", Bytes(100, 'x')}, {"fmt ", fmt}, {"data", data}});
    cutList.resize(60);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"longdata.wav", longData,
         "the \"data\" chunk claims 4000 bytes, the RIFF body holds 2000 after its header"},
        {"longfmt.wav", longFmt,
         "the \"fmt \" chunk claims 2147483632 bytes, the RIFF body holds 2026 after its header"},
        {"cut.wav", cutList, "the file ends inside the \"LIST\" chunk (100 bytes claimed)"},
        {"nodata.wav", Riff({{"fmt ", fmt}}), "no \"data\" chunk"},
        {"nofmt.wav", Riff({{"data", data}}), "no \"fmt \" chunk"},
        {"empty.wav", Bytes{}, "the file is empty"},
        {"text.wav", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'},
         "not a RIFF WAVE file"},
        {"short.wav", Riff({}, -4), "the RIFF length 0 is shorter than its \"WAVE\" tag"},
    };
    for (const Case& c : cases) {
        files.Add(c.name, c.bytes);
        CSoundFile f;
        EXPECT_FALSE(f.Open(c.name)) << c.name;
        const std::string expected = std::string("sound \"") + c.name + "\" refused: " + c.reason;
        EXPECT_NE(Log().find(expected), std::string::npos) << expected << "\n" << Log();
    }
    // The static and streamed loaders refuse it the same way, with the
    // line, on a device that renders into memory.
    CWaveIO io;
    ASSERT_TRUE(io.InitLoopback(22050));
    files.Add("sound\\longdata.wav", longData);
    std::snprintf(io.Folder, sizeof io.Folder, "sound\\");
    CWOBStatic s;
    EXPECT_FALSE(s.Load(&io, "longdata.wav", 0, false));
    auto* player = new CWOBFilePlayer;
    EXPECT_FALSE(player->Open(&io, "longdata.wav"));
    delete player;
    const std::string text = Log();
    size_t lines = 0;
    for (size_t at = text.find("sound \"sound\\longdata.wav\" refused"); at != std::string::npos;
         at = text.find("sound \"sound\\longdata.wav\" refused", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << text;
}

}  // namespace
