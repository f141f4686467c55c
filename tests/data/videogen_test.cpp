// The movie generator: two runs give identical bytes, the file has the
// game's movie layout (scrambled head over the marker byte and an AVI
// container), and the game's own video player and decoder play the intro
// whole: 640 x 360 at 25 frames per second, 125 pictures, with sound. The
// story's ending (video 09) is a movie of its own, longer than the intro.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/video/binkplayer.h"
#include "platform/video/video.h"
#include "support/tempdir.h"

extern char** environ;

namespace fs = std::filesystem;
using quarn::test::TempDir;

namespace {

const char kVideogen[] = QUARN_BINARY_DIR "/tools/bin/videogen";

int RunVideogen(const fs::path& out) {
    std::vector<std::string> args{kVideogen, out.string(), QUARN_DEJAVU_DIR "/DejaVuSans-Bold.ttf"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// One generated movie shared by the cases (encoding takes seconds).
class VideogenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        status_ = RunVideogen(dir_->Path());
        if (status_ == 0) bytes_ = TempDir::Read(dir_->Path() / "quarn_11.dat");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kVideogen)) << "build the videogen target first";
        ASSERT_EQ(status_, 0);
        ASSERT_GT(bytes_.size(), kMovieScrambledHead);
    }
    static fs::path Movie(const char* name = "quarn_11.dat") { return dir_->Path() / name; }
    // The stored bytes with the head unscrambled.
    static std::vector<uint8_t> Plain() {
        std::vector<uint8_t> b(bytes_.begin(), bytes_.end());
        DBinkPlayer::UnscrambleHead(b.data(), b.size());
        return b;
    }

    static TempDir* dir_;
    static int status_;
    static std::string bytes_;
};

TempDir* VideogenTest::dir_ = nullptr;
int VideogenTest::status_ = -1;
std::string VideogenTest::bytes_;

TEST_F(VideogenTest, TwoRunsGiveIdenticalBytes) {
    TempDir other;
    ASSERT_EQ(RunVideogen(other.Path()), 0);
    std::string again = TempDir::Read(other.Path() / "quarn_11.dat");
    EXPECT_EQ(again.size(), bytes_.size());
    EXPECT_TRUE(again == bytes_) << "the second run wrote different bytes";
    EXPECT_TRUE(TempDir::Read(other.Path() / "quarn_09.dat") == TempDir::Read(Movie("quarn_09.dat")))
        << "the second run wrote a different ending";
}

TEST_F(VideogenTest, StoredWithScrambledHeadOverMarkerAndAvi) {
    EXPECT_NE(static_cast<uint8_t>(bytes_[0]), 'B') << "the head is stored scrambled";
    std::vector<uint8_t> plain = Plain();
    EXPECT_EQ(plain[0], 'B');
    EXPECT_EQ(std::memcmp(plain.data() + 1, "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(plain.data() + 9, "AVI ", 4), 0);
    // Only the head is scrambled: past it the stored bytes are the plain ones.
    EXPECT_TRUE(std::equal(plain.begin() + kMovieScrambledHead, plain.end(),
                           reinterpret_cast<const uint8_t*>(bytes_.data()) + kMovieScrambledHead));
    // Encoder and muxer version strings stay out of the file (bit-exact mode).
    EXPECT_EQ(bytes_.find("Lavf"), std::string::npos);
    EXPECT_EQ(bytes_.find("Lavc"), std::string::npos);
}

TEST_F(VideogenTest, DecoderSeesEveryPictureAndTheSound) {
    std::vector<uint8_t> plain = Plain();
    plain.erase(plain.begin());  // the marker byte
    std::string why;
    auto d = video::Decoder::Open(std::make_unique<video::MemorySource>(std::move(plain)), &why);
    ASSERT_NE(d, nullptr) << why;
    EXPECT_EQ(d->Width(), 640);
    EXPECT_EQ(d->Height(), 360);
    EXPECT_EQ(d->RateNum() / d->RateDen(), 25);
    EXPECT_EQ(d->FrameCount(), 125);
    ASSERT_TRUE(d->HasAudio());
    int pictures = 0;
    int64_t audioFrames = 0;
    std::vector<int16_t> pcm(2 * 4096);
    while (d->DecodeFrame()) {
        ++pictures;
        while (int got = d->TakeAudio(pcm.data(), 4096)) audioFrames += got;
    }
    while (int got = d->TakeAudio(pcm.data(), 4096)) audioFrames += got;
    EXPECT_EQ(pictures, 125);
    // Nearly 5 s of sound has come out with the pictures.
    EXPECT_GE(audioFrames, 44100 * 45 / 10);
}

// The video after the title (08) is the intro; the one at the story's end
// (09) is the ending: other pictures, twelve seconds of them, the night sky
// and the gate's blue at its start, played to its end by the game's player.
TEST_F(VideogenTest, TheEndingIsAMovieOfItsOwn) {
    EXPECT_TRUE(TempDir::Read(Movie("quarn_08.dat")) == bytes_);
    const std::string ending = TempDir::Read(Movie("quarn_09.dat"));
    ASSERT_GT(ending.size(), kMovieScrambledHead);
    EXPECT_FALSE(ending == bytes_);
    DBinkPlayer player;
    ASSERT_TRUE(player.Init(VideoScreen{}, nullptr, Movie("quarn_09.dat").c_str(), nullptr));
    EXPECT_EQ(player.MovieWidth, 640);
    EXPECT_EQ(player.MovieHeight, 360);
    EXPECT_EQ(player.FrameCount, 300);
    player.Update(4.0f);
    ASSERT_GT(player.FramesCopied, 0u);
    // No orange banner: the top edge is the dark sky; the open gate glows
    // blue left of the middle.
    auto pixel = [&](int x, int y) {
        const uint8_t* p = player.Frame.data() + (static_cast<size_t>(y) * player.FrameWidth + x) * 4;
        return std::vector<int>{p[2], p[1], p[0]};  // R, G, B
    };
    const std::vector<int> sky = pixel(320, 28), gate = pixel(205, 151);
    EXPECT_LT(sky[0], 60);
    EXPECT_LT(sky[2], 80);
    EXPECT_GT(gate[2], 150);
    EXPECT_GT(gate[2], gate[0] + 40);
    int updates = 0;
    while (!player.Finished && updates < 1000) {
        player.Update(0.04f);
        ++updates;
    }
    EXPECT_TRUE(player.Finished);
    EXPECT_GE(player.CurrentFrame, 300);
    player.Close();
}

TEST_F(VideogenTest, PlayerPlaysTheMovieToItsEnd) {
    DBinkPlayer player;
    ASSERT_TRUE(player.Init(VideoScreen{}, nullptr, Movie().c_str(), nullptr));
    EXPECT_EQ(player.MovieWidth, 640);
    EXPECT_EQ(player.MovieHeight, 360);
    EXPECT_EQ(player.FramesPerSecond, 25u);
    EXPECT_EQ(player.FrameCount, 125);

    auto pixel = [&](int x, int y) {
        const uint8_t* p = player.Frame.data() + (static_cast<size_t>(y) * player.FrameWidth + x) * 4;
        return std::vector<int>{p[2], p[1], p[0]};  // R, G, B
    };
    player.Update(0.5f);
    ASSERT_EQ(player.FramesCopied, 1u);
    // The solid orange banner at the top: red high, blue low (B, G, R order).
    std::vector<int> banner = pixel(320, 28);
    EXPECT_GT(banner[0], 200);
    EXPECT_LT(banner[2], 80);
    // Below it the night-blue sky: blue above red down the left edge.
    long red = 0, blue = 0;
    for (int y = 60; y < 300; ++y) {
        red += pixel(2, y)[0];
        blue += pixel(2, y)[2];
    }
    EXPECT_GT(blue, red + 240 * 20);
    std::vector<uint8_t> early = player.Frame;
    player.Update(1.0f);
    EXPECT_NE(player.Frame, early) << "the pictures move";

    int updates = 0;
    while (!player.Finished && updates < 1000) {
        player.Update(0.04f);
        ++updates;
    }
    EXPECT_TRUE(player.Finished);
    EXPECT_GE(player.CurrentFrame, 125);
    player.Close();
    // Playing never writes the stored file.
    EXPECT_TRUE(TempDir::Read(Movie()) == bytes_);
}

}  // namespace
