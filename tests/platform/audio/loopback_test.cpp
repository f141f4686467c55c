// The OpenAL layer rendered through the loopback device: what comes out is
// measured sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/audio/audio.h"

using namespace audio;

namespace {

constexpr int kRate = 44100;

// Samples are interleaved, with the same value in every channel of a frame. At 441 Hz one cycle is
// exactly 100 frames, so a buffer of whole cycles can loop without a jump at the seam.
std::vector<int16_t> Sine(int frames, double hz, double amp = 0.5, int channels = 1) {
    std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(std::lround(amp * 32767 * std::sin(2 * M_PI * hz * i / kRate)));
    return s;
}

// Skip counts frames, not samples. The default of two channels matches the stereo output the tests
// measure, and a vector with nothing to sum gives 0 instead of dividing by zero.
double Rms(const std::vector<float>& v, int channel, int channels = 2, size_t skip = 0) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = skip * channels + channel; i < v.size(); i += channels, ++n) sum += double(v[i]) * v[i];
    return n ? std::sqrt(sum / n) : 0;
}

// Zero crossings per second of one channel: the frequency that plays.
double Frequency(const std::vector<float>& v, int channel, int channels = 2) {
    // A sine changes sign twice per cycle, hence the division by 2. Over 22050 frames, 441
    // crossings give 441 / 2 / 0.5 s = 441 Hz, so one crossing more or less shifts the result by 1
    // Hz.
    int crossings = 0;
    size_t frames = v.size() / channels;
    for (size_t i = 1; i < frames; ++i)
        if ((v[(i - 1) * channels + channel] < 0) != (v[i * channels + channel] < 0)) ++crossings;
    return crossings / 2.0 / (double(frames) / kRate);
}

class Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        dev = Device::OpenLoopback(kRate);
        ASSERT_TRUE(dev) << "the loopback device must open";
        mono.rate = kRate;
        mono.channels = 1;
        // The size is in bytes: one second of 16-bit mono, holding 441 whole cycles. The sample
        // vector is a temporary that lives only until this statement ends.
        ASSERT_TRUE(tone.SetData(mono, Sine(kRate, 441).data(), kRate * 2));
    }
    // Members are destroyed in reverse order, so the buffer goes before the device.
    std::unique_ptr<Device> dev;
    PcmFormat mono;
    Buffer tone;
};

// The curve is 10^(mB / 2000): -600 gives 10^-0.3 = 0.501187. From -10000 down the expected gain
// is plain 0, and positive values are held at 1.
TEST(AudioGain, MillibelsToLinear) {
    struct {
        int mB;
        double gain;
    } cases[] = {{0, 1.0},      {-600, 0.501187}, {-2000, 0.1}, {-6000, 0.001},
                 {-10000, 0.0}, {-12000, 0.0},    {300, 1.0}};
    for (auto c : cases) EXPECT_NEAR(GainFromMillibels(c.mB), c.gain, 1e-5) << c.mB;
}

TEST_F(Loopback, VolumeInHundredthsOfDecibel) {
    Source s(*dev, false);
    s.AttachBuffer(tone);
    s.SetLooping(true);
    s.Play();
    // Later levels are compared with this one, so the test doesn't depend on the absolute output
    // level of the mixer.
    double full = Rms(dev->Render(8820), 0);
    ASSERT_GT(full, 0.05);
    for (int mB : {-600, -2000, -4000}) {
        s.SetVolume(mB);
        dev->Render(2048);  // let the gain ramp settle
        double db = 20 * std::log10(Rms(dev->Render(8820), 0) / full);
        EXPECT_NEAR(db, mB / 100.0, 0.2) << mB;
    }
    s.SetVolume(-10000);
    dev->Render(2048);
    EXPECT_LT(Rms(dev->Render(4410), 0), 1e-6);
}

TEST_F(Loopback, PanMovesTheSoundBetweenChannels) {
    Source s(*dev, false);
    s.AttachBuffer(tone);
    s.SetLooping(true);
    s.Play();
    double previousBalance = -1e9;
    for (int pan : {-10000, -5000, 0, 5000, 10000}) {
        s.SetPan(pan);
        dev->Render(2048);
        auto out = dev->Render(8820);
        double l = Rms(out, 0), r = Rms(out, 1);
        // The small offsets keep the logarithm finite if a channel is silent.
        double balance = 20 * std::log10((r + 1e-9) / (l + 1e-9));
        EXPECT_GT(balance, previousBalance) << pan;
        if (pan == 0) {
            EXPECT_NEAR(l, r, 1e-4);
        } else if (pan == -10000) {
            EXPECT_GT(l, 4 * r);
        } else if (pan == 10000) {
            EXPECT_GT(r, 4 * l);
        }
        previousBalance = balance;
    }
}

TEST_F(Loopback, SourceOnTheLeftIsLouderLeftAndFollowsDistance) {
    // Listener at the origin looking along +z (left-handed): -x is left.
    const float front[3] = {0, 0, 1}, top[3] = {0, 1, 0};
    dev->SetListenerOrientation(front, top, false);
    Source s(*dev, true);
    s.SetDistances(10.0f, 1e9f, false);
    // This is exactly the minimum distance, the reference for the halving measured below: 10 / 20
    // = 0.5.
    s.SetPosition(-10, 0, 0, false);
    s.AttachBuffer(tone);
    s.SetLooping(true);
    s.Play();
    auto near = dev->Render(8820);
    EXPECT_GT(Rms(near, 0), 2 * Rms(near, 1));
    // Twice the minimum distance: half the amplitude (inverse distance).
    s.SetPosition(-20, 0, 0, false);
    dev->Render(2048);
    auto far = dev->Render(8820);
    EXPECT_NEAR(Rms(far, 0) / Rms(near, 0), 0.5, 0.02);
    // In front: both channels alike. Held back until committed.
    s.SetPosition(0, 0, 10, true);
    // Rendering past the settling time before measuring shows that the move is really pending, not
    // just still ramping.
    dev->Render(2048);
    auto held = dev->Render(4410);
    EXPECT_GT(Rms(held, 0), 2 * Rms(held, 1));
    dev->Commit3D();
    dev->Render(2048);
    auto ahead = dev->Render(4410);
    EXPECT_NEAR(Rms(ahead, 0), Rms(ahead, 1), 1e-3);
    // Turning the listener round puts the source on the right.
    const float back[3] = {0, 0, -1};
    s.SetPosition(-10, 0, 0, false);
    dev->SetListenerOrientation(back, top, false);
    dev->Render(2048);
    auto turned = dev->Render(4410);
    EXPECT_GT(Rms(turned, 1), 2 * Rms(turned, 0));
}

TEST_F(Loopback, PitchChangesTheFrequency) {
    Source s(*dev, false);
    s.AttachBuffer(tone);
    s.SetLooping(true);
    s.Play();
    EXPECT_NEAR(Frequency(dev->Render(kRate / 2), 0), 441, 3);
    s.SetPitch(2.0f);  // 88200 Hz playback of 44100 Hz data
    dev->Render(1024);
    EXPECT_NEAR(Frequency(dev->Render(kRate / 2), 0), 882, 5);
}

TEST_F(Loopback, StopKeepsThePositionAndQueuesPlayInOrder) {
    Source s(*dev, false);
    s.AttachBuffer(tone);
    s.Play();
    dev->Render(4410);
    s.Stop();
    uint32_t at = s.ByteOffset();
    // 4410 frames of 2 bytes are 8820 bytes; the tolerance allows for 1024 frames either way.
    EXPECT_NEAR(at, 8820u, 2048u);
    EXPECT_FALSE(s.Playing());
    dev->Render(4410);
    EXPECT_EQ(s.ByteOffset(), at);
    s.Play();
    EXPECT_TRUE(s.Playing());

    // Two queued blocks of different levels come out one after the other.
    Source q(*dev, false);
    Buffer a, b;
    auto loud = Sine(4410, 441, 0.8), soft = Sine(4410, 441, 0.2);
    a.SetData(mono, loud.data(), loud.size() * 2);
    b.SetData(mono, soft.data(), soft.size() * 2);
    // The first source would otherwise still be sounding and be mixed into the levels measured for
    // the queue.
    s.Stop();
    q.Queue(a);
    q.Queue(b);
    EXPECT_EQ(q.QueuedCount(), 2);
    q.Play();
    // The declarators are evaluated left to right, and each render is as long as one block, so
    // each result holds one level: 0.8 / 0.2 = 4.
    auto first = dev->Render(4410), second = dev->Render(4410);
    EXPECT_NEAR(Rms(first, 0) / Rms(second, 0), 4.0, 0.3);
    EXPECT_EQ(q.ProcessedCount(), 2);
    EXPECT_EQ(q.Unqueue(), a.Id());
    EXPECT_EQ(q.Unqueue(), b.Id());
    // An empty queue yields 0 rather than a buffer id.
    EXPECT_EQ(q.Unqueue(), 0u);
}

}  // namespace
