// The sound device and its buffers, rendered through the loopback device.
#include "basic/sound/waveio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "basic/sound/soundstream.h"
#include "fixtures.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

using namespace fx;

namespace {

constexpr int kRate = 44100;
const WaveFormat kMono16 = MakePcmFormat(1, kRate, 16);

class WaveIOTest : public ::testing::Test {
protected:
    void SetUp() override {
        io = std::make_unique<CWaveIO>();
        ASSERT_TRUE(io->InitLoopback(kRate));
        files.Add("tone.wav", Wave(kMono16, Sine(kRate, 1, kRate, 441)));
    }
    // Full-scale RMS of the tone as heard in both channels at 0 dB.
    double Level(CWaveOutBuf& b) {
        (void)b;
        io->Device()->Render(2048);  // let gain changes settle
        return Rms(io->Device()->Render(8820), 0);
    }
    MemoryFiles files;
    std::unique_ptr<CWaveIO> io;
};

TEST_F(WaveIOTest, VolumeRuleAddsTheLevelAndClamps) {
    CWOBStatic s;
    ASSERT_TRUE(s.Load(io.get(), "tone.wav", DSBCAPS_CTRLVOLUME, false));
    s.PlayFlags = DSBPLAY_LOOPING;
    s.Play();
    double full = Level(s);
    // A mono sound without 3D plays at full level in both outputs: the
    // tone's amplitude 0.5 has an RMS of 0.5 / sqrt(2).
    EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 1e-3);
    auto both = io->Device()->Render(4410);
    EXPECT_NEAR(Rms(both, 1), full, 1e-3);
    struct Case {
        int32_t offset, levelVolume;
        double db;  // expected, -200 for silence
    } cases[] = {
        {0, 0, 0}, {-600, 0, -6}, {0, -1500, -15}, {-1000, -1000, -20}, {500, -200, 0}, {-9000, -4000, -200},
    };
    for (auto c : cases) {
        io->SetLevel(c.levelVolume, 0);
        s.SetVolume(c.offset);
        double r = Level(s);
        if (c.db <= -200) {
            EXPECT_LT(r, 1e-6) << c.offset << " " << c.levelVolume;
        } else {
            EXPECT_NEAR(Db(r / full), c.db, 0.2) << c.offset << " " << c.levelVolume;
        }
    }
    // A level change re-applies at once to the level's buffers only.
    s.SetVolume(0);
    io->SetLevel(-2000, 0);
    EXPECT_NEAR(Db(Level(s) / full), -20, 0.2);
    io->SetLevel(-4000, 1);
    EXPECT_NEAR(Db(Level(s) / full), -20, 0.2);
    s.SetLevel(1);
    EXPECT_NEAR(Db(Level(s) / full), -40, 0.2);
    s.SetLevel(10);  // beyond the table: nothing changes
    EXPECT_EQ(s.Level, 1u);
    EXPECT_NEAR(Db(Level(s) / full), -40, 0.2);
}

TEST_F(WaveIOTest, PanFrequencyAnd3D) {
    CWOBStatic panned;
    ASSERT_TRUE(panned.Load(io.get(), "tone.wav", DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY, false));
    panned.PlayFlags = DSBPLAY_LOOPING;
    panned.Play();
    // Pan attenuates the far side by its amount in hundredths of a decibel
    // and leaves the near side at the volume; the level adds its own pan.
    const double full = 0.5 / std::sqrt(2.0);  // RMS of the tone at 0 dB
    struct Case {
        int32_t pan, levelPan, volume;
        double leftDb, rightDb;  // -200: silent
    } cases[] = {
        {0, 0, 0, 0, 0},          {-600, 0, 0, 0, -6},     {2000, 0, 0, -20, 0},   {-600, -1400, 0, 0, -20},
        {1000, 0, -300, -13, -3}, {-10000, 0, 0, 0, -200}, {10000, 0, 0, -200, 0}, {8000, 4000, 0, -200, 0},
    };
    for (auto c : cases) {
        io->LevelPan[0] = c.levelPan;
        panned.SetVolume(c.volume);
        panned.SetPan(c.pan);
        io->Device()->Render(2048);
        auto out = io->Device()->Render(8820);
        for (int ch = 0; ch < 2; ++ch) {
            double want = ch ? c.rightDb : c.leftDb;
            double got = Rms(out, ch);
            if (want <= -200) {
                EXPECT_LT(got, 1e-6) << c.pan << " channel " << ch;
            } else {
                EXPECT_NEAR(Db(got / full), want, 0.1) << c.pan << " channel " << ch;
            }
        }
    }
    io->LevelPan[0] = 0;
    panned.SetVolume(0);
    EXPECT_EQ(panned.PlayPosition() % 2, 0u);
    EXPECT_LT(panned.PlayPosition(), panned.Size);
    // Frequency: 441 Hz data played at 88200 samples per second sounds at 882.
    panned.SetPan(0);
    panned.SetFrequency(2 * kRate);
    io->Device()->Render(2048);
    auto fast = io->Device()->Render(kRate / 2);
    int crossings = 0;
    for (size_t i = 2; i < fast.size(); i += 2) crossings += (fast[i - 2] < 0) != (fast[i] < 0);
    EXPECT_NEAR(crossings, 882, 6);
    panned.Stop();

    // A 3D buffer on the listener's left is louder on the left, but only
    // once the deferred settings are committed.
    CWOBStatic spot;
    ASSERT_TRUE(spot.Load(io.get(), "tone.wav", DSBCAPS_CTRL3D, false));
    EXPECT_EQ(io->ApplyMode, DS3D_DEFERRED);
    spot.Set3DDistances(100, 1e9f);
    spot.Set3DPosition(0, 0, 100);
    io->CommitDeferredSettings();
    spot.PlayFlags = DSBPLAY_LOOPING;
    spot.Play();
    io->Device()->Render(2048);
    auto ahead = io->Device()->Render(8820);
    EXPECT_NEAR(Rms(ahead, 0), Rms(ahead, 1), 1e-3);
    spot.Set3DPosition(-100, 0, 0);
    io->Device()->Render(2048);
    auto held = io->Device()->Render(8820);
    EXPECT_NEAR(Rms(held, 0), Rms(held, 1), 1e-3);
    io->CommitDeferredSettings();
    io->Device()->Render(2048);
    auto onLeft = io->Device()->Render(8820);
    EXPECT_GT(Rms(onLeft, 0), 2 * Rms(onLeft, 1));
}

TEST_F(WaveIOTest, IsQuietLooksAtTheNextTenthOfASecond) {
    // Half a second of samples whose high byte is within -5..5, then one
    // sample with high byte 6 a little later.
    std::vector<int16_t> s(kRate, 0);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i % 2 ? 5 * 256 + 255 : -5 * 256);
    s[kRate / 2] = 6 * 256;
    files.Add("speech.wav", Wave(kMono16, s));
    CWOBStatic b;
    ASSERT_TRUE(b.Load(io.get(), "speech.wav", DSBCAPS_LOCDEFER, true));
    EXPECT_TRUE(b.IsQuiet());  // not playing
    b.Play();
    EXPECT_TRUE(b.IsQuiet());
    io->Device()->Render(kRate / 2 - kRate / 20);  // 0.05 s before the loud sample
    EXPECT_FALSE(b.IsQuiet());
    io->Device()->Render(kRate / 10);  // past it
    EXPECT_TRUE(b.IsQuiet());
    io->Device()->Render(kRate);  // ended
    EXPECT_TRUE(b.IsQuiet());
}

TEST_F(WaveIOTest, LoadFailuresAndBufferLists) {
    Bytes tone = Wave(kMono16, Sine(1000, 1, kRate, 441));
    files.Add("cut.wav", Bytes(tone.begin(), tone.end() - 10));
    files.Add("music.ogg", EncodeOgg(1, kRate, 1000, [](int, int i) { return 0.1f * (i % 7); }));
    files.Add("sound\\ok.wav", tone);
    CWOBStatic* a = new CWOBStatic;
    EXPECT_FALSE(a->Load(io.get(), "cut.wav", 0, false));  // truncated: a failure, no assertion
    // A header claiming nearly 4 GB of data in a small file: refused after
    // reading what is there, without reserving the claimed size.
    Bytes huge = tone;
    PutLE32(huge.data() + 4, 0xFFFFFFF0u);
    PutLE32(huge.data() + 40, 0xFFFFFF00u);
    files.Add("huge.wav", huge);
    {
        CWOBStatic big;
        EXPECT_FALSE(big.Load(io.get(), "huge.wav", 0, false));
    }
    CWOBStatic* b = new CWOBStatic;
    EXPECT_FALSE(b->Load(io.get(), "music.ogg", 0, false));
    CWOBStatic* c = new CWOBStatic;
    EXPECT_FALSE(c->Load(io.get(), "missing.wav", 0, false));
    std::snprintf(io->Folder, sizeof io->Folder, "sound\\");
    CWOBStatic* d = new CWOBStatic;
    ASSERT_TRUE(d->Load(io.get(), "ok.wav", DSBCAPS_LOCDEFER, false));
    EXPECT_EQ(d->Size, 2000u);
    EXPECT_EQ(d->PlayFlags, DSBPLAY_LOCHARDWARE);  // many voices: deferred location plays "in hardware"
    EXPECT_TRUE(d->Flags & DSBCAPS_CTRLVOLUME);
    EXPECT_FALSE(d->Flags & DSBCAPS_STATIC);
    EXPECT_EQ(io->OutBufs.Count, 2u);  // the truncated one and d: the others never made a buffer
    delete a;
    EXPECT_EQ(io->OutBufs.Count, 1u);
    EXPECT_EQ(io->OutBufs.Head, d);
    delete b;
    delete c;
    // A device that goes first silences what is still alive, threads
    // included; the owners delete their buffers afterwards.
    files.Add("sound\\loop.wav", Wave(kMono16, Sine(kRate, 1, kRate, 441)));
    auto player = std::make_unique<CWOBFilePlayer>();
    ASSERT_TRUE(player->Open(io.get(), "loop.wav"));
    player->Play(DSBPLAY_LOOPING);
    d->Play();
    io.reset();
    EXPECT_FALSE(d->IsPlaying());
    d->Play();
    d->SetVolume(-100);
    d->Set3DPosition(1, 2, 3);
    EXPECT_EQ(d->PlayPosition(), 0u);
    player->Play(DSBPLAY_LOOPING);
    player->Service();
    EXPECT_FALSE(player->IsPlaying());
    delete d;
    player.reset();
}

TEST_F(WaveIOTest, SoftwareOnlyDevicesMakeStaticBuffers) {
    // A device with few voices: deferred location is dropped, the buffer
    // is static and plays without the hardware flag.
    io->SoftwareOnly = true;
    CWOBStatic b;
    ASSERT_TRUE(b.Load(io.get(), "tone.wav", DSBCAPS_LOCDEFER | DSBCAPS_LOCHARDWARE, false));
    EXPECT_EQ(b.PlayFlags, 0u);
    EXPECT_TRUE(b.Flags & DSBCAPS_STATIC);
    EXPECT_TRUE(b.Flags & DSBCAPS_LOCSOFTWARE);
    EXPECT_FALSE(b.Flags & (DSBCAPS_LOCDEFER | DSBCAPS_LOCHARDWARE));
    EXPECT_TRUE(b.Flags & DSBCAPS_GLOBALFOCUS);
    b.Play();
    EXPECT_TRUE(b.IsPlaying());
}

TEST_F(WaveIOTest, OfflineRenderingIntoAWaveFile) {
    quarn::test::TempDir dir;
    auto path = dir.File("track.wav");
    CWaveWriter w;
    ASSERT_TRUE(w.Open(path.c_str(), io->RenderFormat()));
    CWOBStatic s;
    ASSERT_TRUE(s.Load(io.get(), "tone.wav", 0, false));
    s.SetVolume(-600);
    s.Play();
    ASSERT_TRUE(io->RenderTo(w, kRate / 2));
    ASSERT_TRUE(w.Close());
    SetSoundOpener(nullptr);
    CSoundFile f;
    ASSERT_TRUE(f.Open(path.c_str()));
    EXPECT_EQ(f.Format.Channels, 2);
    EXPECT_EQ(f.Format.SamplesPerSec, 44100u);
    ASSERT_EQ(f.DataBytes, uint32_t(kRate / 2 * 4));
    std::vector<int16_t> pcm(kRate);
    ASSERT_EQ(f.Read(pcm.data(), f.DataBytes), f.DataBytes);
    // The tone (amplitude 0.5) at -6 dB in both channels, sample for sample.
    std::vector<int16_t> tone = Sine(kRate / 2, 1, kRate, 441);
    int worst = 0;
    for (size_t i = 4096; i < tone.size(); ++i) {
        worst = std::max(worst, std::abs(pcm[2 * i] - int(std::lround(tone[i] * 0.501187))));
        EXPECT_EQ(pcm[2 * i], pcm[2 * i + 1]);
    }
    EXPECT_LE(worst, 2);
    CWaveIO none;
    EXPECT_FALSE(none.RenderTo(w, 10));
}

TEST(WaveIOSilent, NoDeviceMeansSilence) {
    // With the null back end there is no output device to open by a name
    // that does not exist; Init fails and the game runs silent.
    CWaveIO io;
    EXPECT_FALSE(io.Init(nullptr, "no such sound device", MakePcmFormat(2, 44100, 16)));
    EXPECT_EQ(io.Device(), nullptr);
}

}  // namespace

namespace {

TEST(WaveIODriver, TheOptionsIdentifierPicksAListedDevice) {
    const std::vector<std::string> listed = {"OpenAL Soft on Speakers", "OpenAL Soft on Headphones", "No Output"};
    // Each listed device has its own identifier, the same in every call.
    EXPECT_EQ(SoundDeviceId(listed[1]), SoundDeviceId(std::string("OpenAL Soft on Headphones")));
    EXPECT_NE(SoundDeviceId(listed[0]), SoundDeviceId(listed[1]));
    EXPECT_NE(SoundDeviceId(listed[1]), SoundDeviceId(listed[2]));
    const std::array<uint8_t, 16> unknown = {1, 2, 3};
    const struct {
        const char* what;
        std::array<uint8_t, 16> driver;
        std::string opened;
        size_t refusals;  // "no sound device has the Driver" lines
    } cases[] = {
        {"all zero: the default device", {}, "", 0},
        {"the second device", SoundDeviceId(listed[1]), listed[1], 0},
        {"the last device", SoundDeviceId(listed[2]), listed[2], 0},
        {"a device that is gone", unknown, "", 1},
    };
    for (const auto& c : cases) {
        quarn::test::LogCapture log;
        uint8_t option[16];
        std::copy(c.driver.begin(), c.driver.end(), option);
        EXPECT_EQ(ChooseSoundDevice(option, listed), c.opened) << c.what;
        EXPECT_EQ(log.Count("no sound device has the Driver { 01 02 03 00"), c.refusals) << c.what;
        // The log lists every device with its identifier in the options
        // file's byte form, so a player can copy one into "Driver".
        EXPECT_EQ(log.Count("sound device \"OpenAL Soft on Headphones\": Driver { "), 1u) << c.what;
    }
    // The identifier in the log is the one that picks the device.
    quarn::test::LogCapture log;
    uint8_t zero[16] = {};
    ChooseSoundDevice(zero, listed);
    const std::string text = log.Text();
    const size_t at = text.find("\"No Output\": Driver {");
    ASSERT_NE(at, std::string::npos) << text;
    uint8_t parsed[16] = {};
    std::istringstream in(text.substr(at + std::strlen("\"No Output\": Driver {")));
    for (uint8_t& b : parsed) {
        unsigned v = 0;
        in >> std::hex >> v;
        b = uint8_t(v);
    }
    EXPECT_EQ(ChooseSoundDevice(parsed, listed), "No Output");
}

TEST(WaveIODriver, ListedDevicesOpenByTheirNames) {
    // The null back end lists its one device; opening it by name works.
    // A back end without a server (a capture test picked one) lists none,
    // and then no default device opens either.
    const std::vector<std::string> names = audio::Device::OutputNames();
    if (names.empty()) {
        CWaveIO none;
        EXPECT_FALSE(none.Init(nullptr, nullptr, MakePcmFormat(2, 44100, 16)));
        return;
    }
    CWaveIO io;
    EXPECT_TRUE(io.Init(nullptr, names.front().c_str(), MakePcmFormat(2, 44100, 16))) << names.front();
    EXPECT_NE(io.Device(), nullptr);
}

}  // namespace
