// Streamed playback: the file player's ring is refilled by its own thread
// while the loopback device renders, and the result has no gaps.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "basic/sound/soundstream.h"
#include "fixtures.h"

using namespace fx;

namespace {

constexpr int kRate = 44100;

class StreamTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(io.InitLoopback(kRate)); }

    // Renders `frames` frames in 10 ms steps, giving the streaming thread
    // time to refill after each step (it must keep three blocks queued).
    std::vector<float> Play(CWOBStreamer& s, int frames) {
        std::vector<float> out;
        for (int done = 0; done < frames; done += 441) {
            auto chunk = io.Device()->Render(441);
            out.insert(out.end(), chunk.begin(), chunk.end());
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (s.QueuedBlocks() < 3 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return out;
    }

    // The largest second difference of the left channel after `skip` frames:
    // small for a continuous 441 Hz sine, about the amplitude at any gap.
    static double Roughness(const std::vector<float>& v, size_t skip) {
        double worst = 0;
        for (size_t i = skip + 1; i + 1 < v.size() / 2; ++i)
            worst = std::max(worst, std::abs(double(v[2 * i + 2]) - 2 * v[2 * i] + v[2 * i - 2]));
        return worst;
    }

    MemoryFiles files;
    CWaveIO io;
};

TEST_F(StreamTest, LoopingFilesPlayWithoutGaps) {
    // Whole periods of a 441 Hz sine (100 samples each), so the loop itself
    // is seamless: a long file, one shorter than a block, and an Ogg file.
    files.Add("long.wav", Wave(MakePcmFormat(1, kRate, 16), Sine(54200, 1, kRate, 441)));
    files.Add("short.wav", Wave(MakePcmFormat(1, kRate, 16), Sine(500, 1, kRate, 441)));
    files.Add("stereo.wav", Wave(MakePcmFormat(2, kRate, 16), Sine(30000, 2, kRate, 441)));
    for (const char* name : {"long.wav", "short.wav", "stereo.wav"}) {
        CWOBFilePlayer p;
        ASSERT_TRUE(p.Open(&io, name)) << name;
        EXPECT_TRUE(p.Loop);
        EXPECT_EQ(p.BlockSize, p.Format.AvgBytesPerSec / 20);
        EXPECT_EQ(p.Size, 16 * p.BlockSize);
        EXPECT_EQ(p.QueuedBlocks(), 4);  // primed, not yet playing
        p.Play(DSBPLAY_LOOPING);
        auto out = Play(p, 3 * kRate);
        double rms = Rms(out, 0);
        EXPECT_GT(rms, 0.1) << name;
        EXPECT_LT(Roughness(out, 64), 0.02) << name << " rms " << rms;
        EXPECT_GE(p.BlocksFilled(), 60u) << name;  // 3 s of 0.05 s blocks went through the ring
    }
}

TEST_F(StreamTest, OggMusicStreamsAndLoops) {
    files.Add("music\\theme.ogg", EncodeOgg(2, kRate, kRate / 2, [](int, int i) {
                  return 0.4f * std::sin(2 * 3.14159265f * 441 * i / kRate);
              }));
    std::snprintf(io.Folder, sizeof io.Folder, "music\\");
    CWOBFilePlayer p;
    ASSERT_TRUE(p.Open(&io, "theme.ogg"));
    EXPECT_EQ(p.Format.Channels, 2);
    p.Play(DSBPLAY_LOOPING);
    auto out = Play(p, 2 * kRate);
    EXPECT_GT(Rms(out, 0), 0.15);
    // Half-second file: it was opened again at least three times to loop.
    EXPECT_GE(files.Opens("music\\theme.ogg"), 4);
    // Quiet nowhere for longer than a few samples.
    size_t run = 0, longest = 0;
    for (size_t i = 2000; i < out.size() / 2; ++i) {
        run = std::abs(out[2 * i]) < 1e-4 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 8u);
}

TEST_F(StreamTest, VanishedFileGivesSilenceAndKeepsRunning) {
    files.Add("gone.wav", Wave(MakePcmFormat(1, kRate, 16), Sine(4410, 1, kRate, 441)));
    auto p = std::make_unique<CWOBFilePlayer>();
    ASSERT_TRUE(p->Open(&io, "gone.wav"));
    p->Play(DSBPLAY_LOOPING);
    EXPECT_GT(Rms(Play(*p, kRate / 2), 0), 0.1);
    files.Remove("gone.wav");
    Play(*p, kRate / 2);  // what was queued plays out
    uint64_t before = p->BlocksFilled();
    auto later = Play(*p, kRate / 2);
    EXPECT_LT(Rms(later, 0), 1e-4);
    EXPECT_GT(p->BlocksFilled(), before + 5);  // still streaming (silence)
    EXPECT_TRUE(p->IsPlaying());
    p.reset();  // joins its thread while playing
    EXPECT_EQ(io.OutBufs.Count, 0u);
}

TEST_F(StreamTest, PlayerIsNotMadeWithoutItsFile) {
    CWOBFilePlayer p;
    EXPECT_FALSE(p.Open(&io, "none.ogg"));
    EXPECT_EQ(io.OutBufs.Count, 0u);
}

}  // namespace
