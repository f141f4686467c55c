// The video player on small movies encoded by the test: pacing against the
// clock, letterboxing, subtitles, scrambled heads and the movie's sound.
#include "basic/video/binkplayer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/sound/soundset.h"
#include "movie_fixture.h"
#include "platform/clock.h"
#include "platform/video/video.h"
#include "support/tempdir.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string AsString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The grey of the frame shown (its top-left pixel), as a frame index.
int ShownFrame(const DBinkPlayer& p) {
    int r = p.Frame[0];
    int best = -1, dist = 1000;
    for (int i = 0; i < 40; ++i)
        if (std::abs(movie::Grey(i) - r) < dist) dist = std::abs(movie::Grey(i) - r), best = i;
    return dist <= 6 ? best : -1;
}

class VideoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        container = new Bytes(movie::Encode(64, 48, 25, 10));
        ASSERT_FALSE(container->empty()) << "FFmpeg's MPEG-4 encoder must be there";
    }
    static void TearDownTestSuite() { delete container; }
    std::string WriteMovie(const Bytes& file, const char* name = "intro.dat") {
        return dir.Write(name, AsString(file)).string();
    }
    quarn::test::TempDir dir;
    VideoScreen screen;
    static Bytes* container;
};
Bytes* VideoTest::container = nullptr;

TEST_F(VideoTest, DecoderReadsThroughItsByteSource) {
    auto d = video::Decoder::Open(std::make_unique<video::MemorySource>(*container));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Width(), 64);
    EXPECT_EQ(d->Height(), 48);
    EXPECT_EQ(d->RateNum() / d->RateDen(), 25);
    EXPECT_EQ(d->FrameCount(), 10);
    int n = 0;
    while (d->DecodeFrame()) {
        EXPECT_NEAR(d->Pixels()[0], movie::Grey(n), 6) << n;
        EXPECT_EQ(d->Pixels()[3], 255);
        ++n;
    }
    EXPECT_EQ(n, 10);
    std::string why;
    EXPECT_FALSE(video::Decoder::Open(std::make_unique<video::MemorySource>(Bytes(5000, 7)), &why));
    EXPECT_FALSE(why.empty());
    Bytes cut(container->begin(), container->begin() + 300);
    EXPECT_FALSE(video::Decoder::Open(std::make_unique<video::MemorySource>(cut)));
}

// A damaged stream may change the picture's size midway (here a raw MPEG-4
// stream whose second half is another movie of another size): those
// pictures are dropped, the ones of the movie's own size still play.
TEST_F(VideoTest, PicturesOfAnotherSizeMidStreamAreDropped) {
    Bytes joined = movie::Encode(64, 48, 25, 4, false, "m4v");
    const Bytes smaller = movie::Encode(32, 16, 25, 3, false, "m4v");
    ASSERT_FALSE(joined.empty() || smaller.empty());
    joined.insert(joined.end(), smaller.begin(), smaller.end());
    auto d = video::Decoder::Open(std::make_unique<video::MemorySource>(joined));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Width(), 64);
    EXPECT_EQ(d->Height(), 48);
    int n = 0;
    for (; n < 20 && d->DecodeFrame(); ++n) EXPECT_NEAR(d->Pixels()[0], movie::Grey(n), 6) << n;
    EXPECT_EQ(n, 4);
}

// Pictures narrower than the converter's groups of pixels (a damaged or
// odd header may give any size): converted without writing past the
// decoder's buffer, which the sanitized build reports when it is freed.
TEST_F(VideoTest, NarrowPicturesConvert) {
    for (const auto& [w, h] : {std::pair{2, 20}, std::pair{6, 10}, std::pair{10, 2}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        for (int round = 0; round < 4; ++round) {
            auto d = video::Decoder::Open(std::make_unique<video::MemorySource>(movie::Encode(w, h, 25, 3)));
            ASSERT_TRUE(d);
            EXPECT_EQ(d->Width(), w);
            int n = 0;
            for (; n < 10 && d->DecodeFrame(); ++n) EXPECT_NEAR(d->Pixels()[0], movie::Grey(n), 8) << n;
            EXPECT_EQ(n, 3);
        }
    }
}

TEST_F(VideoTest, FramesArePacedByTheClock) {
    DBinkPlayer p;
    ASSERT_TRUE(p.Init(screen, nullptr, WriteMovie(movie::MovieFile(*container)).c_str(), nullptr));
    EXPECT_EQ(p.FramesPerSecond, 25u);
    EXPECT_EQ(p.FrameCount, 10);
    EXPECT_EQ(p.FrameWidth, 64);
    EXPECT_EQ(p.FrameHeight, 64);  // power-of-two frame, the movie in its top part
    EXPECT_FLOAT_EQ(p.Time, -0.001f);
    // The game's clock, faked: each update passes the time since the last.
    ClockSetFake(0);
    int64_t last = ClockMicroseconds();
    auto step = [&](int64_t micros) {
        ClockAdvanceFake(micros);
        int64_t now = ClockMicroseconds();
        p.Update(static_cast<float>(now - last) / 1e6f);
        last = now;
    };
    struct Case {
        int64_t micros;
        uint64_t copies;
        int shown;
    } cases[] = {
        {0, 0, -1},      // still before the first frame
        {1000, 1, 0},    // the first frame
        {38000, 1, 0},   // 0.038 s: the same frame, nothing copied
        {2000, 2, 1},    // 0.040 s: the next one
        {200000, 3, 6},  // a jump of 0.2 s: frames decoded up to the due one, the last shown
        {40000, 4, 7},
    };
    for (auto& c : cases) {
        step(c.micros);
        EXPECT_EQ(p.FramesCopied, c.copies) << c.micros;
        if (c.shown >= 0) {
            EXPECT_EQ(ShownFrame(p), c.shown) << c.micros;
        }
        EXPECT_FALSE(p.Finished);
    }
    EXPECT_EQ(p.CurrentFrame, 9);
    step(40000);
    EXPECT_EQ(ShownFrame(p), 8);
    EXPECT_FALSE(p.Finished);
    // The frame number has reached the frame count: the movie ends there,
    // the tenth picture is not decoded.
    step(40000);
    EXPECT_TRUE(p.Finished);
    EXPECT_EQ(p.FramesCopied, 5u);
    EXPECT_EQ(ShownFrame(p), 8);
    EXPECT_EQ(p.CurrentFrame, 10);
    ClockUseReal();
    p.Render();  // says it is not built yet, and nothing breaks
    p.Close();
}

TEST_F(VideoTest, UncountedMoviesPlayToTheirLastFrame) {
    // A raw MPEG-4 stream has no frame count: the movie ends when the
    // decoder has no more pictures.
    Bytes raw = movie::Encode(64, 48, 25, 6, false, "m4v");
    ASSERT_FALSE(raw.empty());
    DBinkPlayer p;
    ASSERT_TRUE(p.Init(screen, nullptr, WriteMovie(movie::MovieFile(raw), "raw.dat").c_str(), nullptr));
    EXPECT_EQ(p.FrameCount, 0);
    int shown = -1;
    for (int i = 0; i < 20 && !p.Finished; ++i) {
        p.Update(0.04f);
        if (!p.Finished) shown = ShownFrame(p);
    }
    EXPECT_TRUE(p.Finished);
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(p.CurrentFrame, 7);
}

TEST_F(VideoTest, LetterboxKeepsTheAspect) {
    DBinkPlayer p;
    screen.Width = 1280;
    screen.Height = 1024;
    ASSERT_TRUE(p.Init(screen, nullptr, WriteMovie(movie::MovieFile(*container)).c_str(), nullptr));
    struct Case {
        float x, y, w, h;
        FloatRect drawn;
    } cases[] = {
        {0, 0, 1280, 1024, {0, 32, 1280, 960}},    // bars above and below
        {0, 0, 1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
        {100, 50, 640, 480, {100, 50, 640, 480}},  // the movie's own aspect
    };
    for (auto& c : cases) {
        p.SetArea(c.x, c.y, c.w, c.h);
        EXPECT_FLOAT_EQ(p.Drawn.X, c.drawn.X) << c.w;
        EXPECT_FLOAT_EQ(p.Drawn.Y, c.drawn.Y) << c.w;
        EXPECT_FLOAT_EQ(p.Drawn.W, c.drawn.W) << c.w;
        EXPECT_FLOAT_EQ(p.Drawn.H, c.drawn.H) << c.w;
    }
    // Init fits the movie to the whole screen.
    DBinkPlayer q;
    ASSERT_TRUE(q.Init(screen, nullptr, WriteMovie(movie::MovieFile(*container), "b.dat").c_str(), nullptr));
    EXPECT_FLOAT_EQ(q.Drawn.Y, 32);
}

TEST_F(VideoTest, SubtitlesShowAndClearAtTheirTimeCodes) {
    auto subs = dir.Write("intro.txt",
                          "00:00:00:02 text \"First\"\r\n"
                          "00:00:00:04 clear\r\n"
                          "00:00:00:06 text \"Skipped\"\r\n"
                          "00:00:00:07 text \"Latest\"\r\n"
                          "00:01:02:10 text \"Late\"\r\n");
    screen.Width = 1280;
    screen.Height = 1024;
    DBinkPlayer p;
    ASSERT_TRUE(p.Init(screen, nullptr, WriteMovie(movie::MovieFile(*container)).c_str(), subs.c_str()));
    ASSERT_EQ(p.Subtitles.size(), 6u);
    EXPECT_FLOAT_EQ(p.Subtitles[0].Time, 0.08f);
    EXPECT_FLOAT_EQ(p.Subtitles[4].Time, 62.4f);
    EXPECT_EQ(p.Subtitles[5].Time, FLT_MAX);
    EXPECT_FALSE(p.Subtitles[1].HasText);
    p.Update(0.07f);
    EXPECT_TRUE(p.Overlay.empty());
    p.Update(0.02f);  // passes 0.08 s
    ASSERT_EQ(p.Overlay.size(), 1u);
    EXPECT_EQ(p.Overlay[0].Text, "First");
    // 1280x960 movie in 1280x1024: 32 pixels below it, more than 1.5 font
    // sizes (19.2): the line sits in the middle of the bar.
    EXPECT_FLOAT_EQ(p.Overlay[0].FontSize, 19.2f);
    EXPECT_FLOAT_EQ(p.Overlay[0].X, 640);
    EXPECT_NEAR(p.Overlay[0].Y, 1008 - 0.5f * 1.3f * 19.2f, 1e-3);
    p.Update(0.08f);  // 0.169: cleared
    EXPECT_TRUE(p.Overlay.empty());
    EXPECT_EQ(p.CurrentSubtitle, 1);
    p.Update(0.12f);  // 0.289: two fell due; the latest shows
    ASSERT_EQ(p.Overlay.size(), 1u);
    EXPECT_EQ(p.Overlay[0].Text, "Latest");
    EXPECT_EQ(p.CurrentSubtitle, 3);
}

TEST_F(VideoTest, SubtitleLinesAndPlacementInsideTheMovie) {
    screen.Width = 1920;
    screen.Height = 1080;
    screen.OverlayScale[0] = screen.OverlayScale[1] = 2.0f;
    screen.OverlayOffset[0] = 10;
    DBinkPlayer p;
    ASSERT_TRUE(p.Init(screen, nullptr, WriteMovie(movie::MovieFile(*container)).c_str(), nullptr));
    ASSERT_EQ(p.Subtitles.size(), 1u);  // only the end entry
    SubtitleEntry e;
    e.Time = 0.1f;
    e.HasText = true;
    e.Text = "One\r\nTwo\n\n\nThree";
    p.Subtitles.insert(p.Subtitles.begin(), e);
    p.Update(0.2f);
    ASSERT_EQ(p.Overlay.size(), 3u);  // empty lines vanish
    // 1440x1080 fills the height: no room below, so two font sizes above
    // the movie's bottom edge.
    float size = 1440 * 0.015f;
    float base = 1080 - 2 * size;
    EXPECT_FLOAT_EQ(p.Overlay[0].X, (240 + 720 - 10) / 2.0f);
    EXPECT_FLOAT_EQ(p.Overlay[0].FontSize, size / 2);
    EXPECT_NEAR(p.Overlay[0].Y, (base - 3 * 0.5f * 1.3f * size) / 2, 1e-3);
    EXPECT_NEAR(p.Overlay[2].Y - p.Overlay[0].Y, 2 * 1.3f * size / 2, 1e-3);
    EXPECT_EQ(p.Overlay[2].Text, "Three");
}

TEST_F(VideoTest, ScrambledHeadIsUndoneInMemoryOnly) {
    Bytes file = movie::MovieFile(*container);
    ASSERT_GT(file.size(), kMovieScrambledHead);
    Bytes stored = file;
    DBinkPlayer::ScrambleHead(stored.data(), stored.size(), 0x5C);
    EXPECT_EQ(stored[0], 0x5C);
    EXPECT_NE(stored, file);
    EXPECT_EQ(Bytes(stored.begin() + kMovieScrambledHead, stored.end()),
              Bytes(file.begin() + kMovieScrambledHead, file.end()));
    Bytes back = stored;
    DBinkPlayer::UnscrambleHead(back.data(), back.size());
    EXPECT_EQ(back, file);

    std::string path = WriteMovie(stored);
    chmod(path.c_str(), 0444);  // read-only, as installed
    struct stat before {};
    stat(path.c_str(), &before);
    {
        DBinkPlayer p;
        ASSERT_TRUE(p.Init(screen, nullptr, path.c_str(), nullptr));
        for (int i = 0; i < 12; ++i) p.Update(0.04f);
        EXPECT_EQ(ShownFrame(p), 8);  // played through to its end
        p.Close();
    }
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_EQ(AsString(stored), quarn::test::TempDir::Read(path));  // never written
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(VideoTest, BadMoviesDoNotOpen) {
    DBinkPlayer p;
    EXPECT_FALSE(p.Init(screen, nullptr, (dir.Path() / "missing.dat").c_str(), nullptr));
    EXPECT_FALSE(p.Init(screen, nullptr, WriteMovie(Bytes(6000, 0x33), "noise.dat").c_str(), nullptr));
    Bytes cut = movie::MovieFile(*container);
    cut.resize(500);
    EXPECT_FALSE(p.Init(screen, nullptr, WriteMovie(cut, "cut.dat").c_str(), nullptr));
    EXPECT_FALSE(p.Init(screen, nullptr, WriteMovie(Bytes{}, "empty.dat").c_str(), nullptr));
    // A movie whose pictures are all damaged: the stream names its codec but
    // no picture tells the decoder its pixel format, which the picture
    // conversion cannot take.
    Bytes blank = *container;
    for (size_t i = 0; i + 8 <= blank.size(); ++i)
        if (std::memcmp(&blank[i], "00dc", 4) == 0) {
            const size_t n = blank[i + 4] | blank[i + 5] << 8 | blank[i + 6] << 16 | size_t(blank[i + 7]) << 24;
            for (size_t k = i + 8; k < std::min(blank.size(), i + 8 + n); ++k) blank[k] = 0;
        }
    std::string why;
    EXPECT_FALSE(video::Decoder::Open(std::make_unique<video::MemorySource>(blank), &why));
    EXPECT_EQ(why, "unsupported picture format");
    EXPECT_FALSE(p.Init(screen, nullptr, WriteMovie(movie::MovieFile(blank), "blank.dat").c_str(), nullptr));
    p.Update(0.1f);  // nothing open: nothing happens
    EXPECT_FALSE(p.Finished);
}

TEST_F(VideoTest, BadSubtitleFilesEndInTheInputErrorBox) {
    std::string movieFile = WriteMovie(movie::MovieFile(*container));
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"00:00:01:00 show \"x\"", "Invalid keyword"},
        {"00:00:01:00", "Unexpected end of file"},
        {"00:00:01:00 \"x\"", "Not an identifier"},
    };
    for (auto& c : cases) {
        auto subs = dir.Write("bad.txt", c.text);
        EXPECT_EXIT(
            {
                DBinkPlayer p;
                p.Init(screen, nullptr, movieFile.c_str(), subs.c_str());
                std::exit(0);
            },
            ::testing::ExitedWithCode(3), c.message)
            << c.text;
    }
    // A subtitle file that does not exist: no subtitles.
    DBinkPlayer p;
    ASSERT_TRUE(p.Init(screen, nullptr, movieFile.c_str(), (dir.Path() / "none.txt").c_str()));
    EXPECT_EQ(p.Subtitles.size(), 1u);
}

TEST(VideoSound, TheMovieVolumeIsTheVoicesLevelOfTheOptions) {
    quarn::test::TempDir dir;
    auto path = dir.Write("talk.dat", AsString(movie::MovieFile(movie::Encode(64, 48, 25, 5, true))));
    const float saved = Options::Block.Sound.Levels[1];
    const struct {
        float level;
        int32_t millibels;  // of 28000 x level out of 32768
    } cases[] = {{1.0f, -136}, {0.5f, -738}, {0.0f, -10000}};
    for (const auto& c : cases) {
        Options::Block.Sound.Levels[1] = c.level;
        CWaveIO io;
        ASSERT_TRUE(io.InitLoopback(44100));
        // The device's own voice level does not lower the movie again.
        io.SetLevel(-3000, 1);
        DBinkPlayer p;
        ASSERT_TRUE(p.Init(VideoScreen{}, &io, path.c_str(), nullptr));
        ASSERT_NE(io.OutBufs.Head, nullptr);
        const CWaveOutBuf& b = *io.OutBufs.Head;
        EXPECT_EQ(b.Volume, c.millibels) << c.level;
        EXPECT_EQ(io.LevelledVolume(b.Volume, b.Level), c.millibels) << c.level;
        p.Close();
    }
    Options::Block.Sound.Levels[1] = saved;
}

TEST(VideoSound, TheMovieSoundPlaysThroughTheDevice) {
    quarn::test::TempDir dir;
    Bytes withSound = movie::MovieFile(movie::Encode(64, 48, 25, 50, true));
    ASSERT_GT(withSound.size(), 1000u);
    auto path = dir.Write("talk.dat", AsString(withSound));
    CWaveIO io;
    ASSERT_TRUE(io.InitLoopback(44100));
    DBinkPlayer p;
    ASSERT_TRUE(p.Init(VideoScreen{}, &io, path.c_str(), nullptr));
    EXPECT_EQ(io.OutBufs.Count, 1u);
    std::vector<float> out;
    for (int i = 0; i < 40; ++i) {
        p.Update(0.04f);
        // Real time for the sound's streaming thread to take what was decoded.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto part = io.Device()->Render(1764);
        out.insert(out.end(), part.begin(), part.end());
    }
    // The tone arrives after the primed silence: in the last 0.8 s the
    // power sits at 441 Hz (Goertzel), whatever the streaming thread's timing.
    auto power = [&](double hz) {
        double w = 2 * M_PI * hz / 44100, c = 2 * std::cos(w), s1 = 0, s2 = 0;
        for (size_t i = out.size() - 2 * 35280; i < out.size(); i += 2) {
            double s0 = out[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        return s1 * s1 + s2 * s2 - c * s1 * s2;
    };
    EXPECT_GT(power(441), 100 * power(600));
    EXPECT_GT(power(441), 100 * power(300));
    double sum = 0;
    for (size_t i = out.size() - 2 * 35280; i < out.size(); i += 2) sum += double(out[i]) * out[i];
    EXPECT_GT(std::sqrt(sum / 35280), 0.02);
    p.Close();
    EXPECT_EQ(io.OutBufs.Count, 0u);
}

}  // namespace
