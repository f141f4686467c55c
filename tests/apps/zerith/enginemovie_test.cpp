// The game started on an engine movie's sound track (a name in the game
// folder, with the game's backslashes) renders it offline
// into a WAVE beside it (44100 Hz, 16-bit stereo) and exits 0: a track
// whose last record is at frame 300 gives ten seconds; the demo movie's
// own track renders too.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

uint32_t Get32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The seconds of 44100 Hz 16-bit stereo sound in a WAVE file (-1 when the
// file is not one).
double WaveSeconds(const std::string& wav) {
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) return -1;
    if ((uint8_t(wav[22]) | uint8_t(wav[23]) << 8) != 2 || Get32(wav, 24) != 44100 || Get32(wav, 28) != 176400 ||
        (uint8_t(wav[34]) | uint8_t(wav[35]) << 8) != 16)
        return -1;
    const size_t data = 20 + Get32(wav, 16);
    if (wav.size() < data + 8 || wav.compare(data, 4, "data") != 0) return -1;
    if (Get32(wav, data + 4) != wav.size() - data - 8) return -1;
    return double(Get32(wav, data + 4)) / 176400.0;
}

TEST(ZerithEngineMovie, ATrackEndingAtFrame300RendersTenSecondsAndTheGameExits) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    fs::create_directories(root / "movies");
    std::string track;
    // 81-byte records: 32-bit frame, kind 3 (a source stops), its serial.
    for (uint32_t frame : {0u, 120u, 300u}) {
        char b[81] = {};
        std::memcpy(b, &frame, 4);
        b[4] = 3;
        b[5] = 5;
        track.append(b, sizeof b);
    }
    std::ofstream(root / "movies" / "short.emvs", std::ios::binary) << track;
    const int code = RunZerith(root, "", {}, {"movies\\short.emvs", "/nolau"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const double seconds = WaveSeconds(Slurp(root / "movies" / "short.wav"));
    EXPECT_NEAR(seconds, 10.0, 0.2) << Slurp(root / "log" / "zerith.log");
}

TEST(ZerithEngineMovie, TheDemoMoviesSoundTrackRenders) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {"movies"});
    ASSERT_GT(fs::file_size(root / "movies" / "demo.emvs"), 0u) << "the demo movie's battle played sounds";
    const int code = RunZerith(root, "", {}, {"movies\\demo.emvs", "/nolau"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    EXPECT_GT(WaveSeconds(Slurp(root / "movies" / "demo.wav")), 0.5);
}

}  // namespace
