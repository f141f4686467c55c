// The sound set and the music: tables read from sound.ini text, voices and
// priorities, 3D placement, radio speech, sound-track records and fades,
// played through the loopback device.
#include "basic/sound/soundset.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "basic/sound/musicset.h"
#include "basic/files/vreader.h"
#include "fixtures.h"
#include "platform/random.h"

using namespace fx;

namespace {

constexpr int kRate = 44100;
const WaveFormat kMono = MakePcmFormat(1, kRate, 16);

// Dispatches the block keywords of an engine sound file, as the effects
// database does.
void ReadSoundIni(const std::string& text, DSoundSet* set, DMusicSet* music) {
    CVReader r;
    ASSERT_TRUE(r.OpenMemory("universe\\engine\\sound.ini", text.data(), text.size()));
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r.NextToken(tok);
        if (k == TOKEN_END || strcasecmp(tok, "END") == 0) break;
        if (!strcasecmp(tok, "SOUNDGROUPS"))
            set->ReadGroups(&r);
        else if (!strcasecmp(tok, "SOUNDS"))
            set->ReadSounds(&r);
        else if (!strcasecmp(tok, "MUSIC"))
            music->ReadTracks(&r);
        else if (!strcasecmp(tok, "SOUNDSYSTEM"))
            music->ReadSystem(&r);
        else
            r.InputError("Invalid keyword");
    }
}

const char* const kIni = R"(
SOUNDGROUPS
  1 2      // shots
  3 1
  5 1
  8 1
SOUNDGROUPS
SOUNDS
  1 1 -    "tone_a.wav"
  2 1 -    "tone_b.wav"
  3 1 n    "tone_c.wav"
  4 3 Lc   "long.wav"
  5 5 fD   "long_f.wav"
  6 8 NL   "tone_a.wav"
  7 1 -    "tone_a.wav"
SOUNDS
MUSIC
  1 1.0 "theme_a.wav"
  2 0.5 "theme_b.wav"
MUSIC
SOUNDSYSTEM
  MusicFade 0.5
SOUNDSYSTEM
END
)";

class SoundSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Rand15Seed(7);
        SoundHost = SoundHostState{};
        ASSERT_TRUE(io.InitLoopback(kRate));
        std::snprintf(io.Folder, sizeof io.Folder, "sound\\");
        for (const char* f : {"communication\\static_noise_04.wav", "communication\\comm out.wav",
                              "communication\\radioswitch.wav"})
            files.Add(std::string("sound\\") + f, Wave(kMono, Sine(kRate / 5, 1, kRate, 300, 0.2)));
        files.Add("sound\\tone_a.wav", Wave(kMono, Sine(kRate, 1, kRate, 441)));
        files.Add("sound\\tone_b.wav", Wave(kMono, Sine(kRate, 1, kRate, 882)));
        files.Add("sound\\tone_c.wav", Wave(kMono, Sine(kRate, 1, kRate, 220.5)));
        files.Add("sound\\long.wav", Wave(kMono, Sine(8 * kRate, 1, kRate, 441)));
        files.Add("sound\\long_f.wav", Wave(kMono, Sine(8 * kRate, 1, kRate, 441)));
        files.Add("sound\\speech.wav", Wave(kMono, Sine(kRate / 2, 1, kRate, 600)));
        files.Add("music\\theme_a.wav", Wave(kMono, Sine(kRate, 1, kRate, 441)));
        files.Add("music\\theme_b.wav", Wave(kMono, Sine(kRate, 1, kRate, 882)));
        ASSERT_TRUE(set.Init(&io));
        ReadSoundIni(kIni, &set, &music);
        music.Init(&io);
        std::snprintf(music.Folder, sizeof music.Folder, "music\\");
        ASSERT_TRUE(set.LoadBuffers());
    }
    void TearDown() override { SoundHost = SoundHostState{}; }

    std::vector<float> Render(float seconds) {
        return io.Device()->Render(static_cast<int>(seconds * kRate));
    }
    // The loopback device renders faster than real time: give the music's
    // streaming thread time to refill after each step.
    void WaitForMusic() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (music.Player && music.Player->QueuedBlocks() < 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Frames of the update loop: update, then render dt of sound.
    void Run(float seconds, float dt = 0.05f) {
        for (float t = 0; t < seconds - 1e-4f; t += dt) {
            set.Update(dt);
            music.Update(dt);
            Render(dt);
            WaitForMusic();
        }
    }

    MemoryFiles files;
    CWaveIO io;
    DSoundSet set;
    DMusicSet music;
    const float at1[3] = {0, 0, 1};  // distance 1 from the listener at the origin
};

TEST_F(SoundSetTest, TablesAreRead) {
    EXPECT_EQ(set.Groups[1].VoiceCount, 2);
    EXPECT_EQ(set.Groups[1].Voices.size(), 2u);
    EXPECT_EQ(set.Groups[2].VoiceCount, 0);
    EXPECT_EQ(set.Sounds[3].Group, 1);
    EXPECT_TRUE(set.Sounds[3].NonPositional);
    EXPECT_TRUE(set.Sounds[4].Loop && set.Sounds[4].DistanceLevel && !set.Sounds[4].NonPositional);
    EXPECT_TRUE(set.Sounds[5].FixedPitch && set.Sounds[5].FixedDistance);
    EXPECT_EQ(set.Sounds[6].GroupRef, &set.Groups[8]);
    EXPECT_STREQ(set.Sounds[4].File, "long.wav");
    EXPECT_EQ(set.Sounds[8].Id, 0);
    EXPECT_EQ(set.Sounds[6].Buffer->Level, 2u);  // group 8 plays on level 2
    EXPECT_EQ(set.Sounds[1].Buffer->Level, 0u);
    EXPECT_TRUE(set.Sounds[1].Buffer->Flags & DSBCAPS_CTRL3D);
    EXPECT_FALSE(set.Sounds[3].Buffer->Flags & DSBCAPS_CTRL3D);
    EXPECT_EQ(set.Sounds[6].Buffer->PlayFlags & DSBPLAY_LOOPING, DSBPLAY_LOOPING);
    EXPECT_EQ(music.Tracks[2].Volume, 0.5f);
    EXPECT_STREQ(music.Tracks[2].File, "theme_b.wav");
    EXPECT_FLOAT_EQ(music.FadeTime, 0.5f);
    EXPECT_TRUE(set.Radio[0].Static && set.Radio[1].Switch);
    EXPECT_EQ(set.Radio[1].CommOutA->Level, 1u);
}

TEST(SoundSetInput, BadTablesEndInTheInputErrorBox) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"SOUNDS 1 12 - \"a.wav\" SOUNDS", "Invalid sound group"},
        {"SOUNDS 1 -1 - \"a.wav\" SOUNDS", "Invalid sound group"},
        {"SOUNDGROUPS 10 2 SOUNDGROUPS", "Invalid sound group"},
        {"SOUNDGROUPS 1 x SOUNDGROUPS", "Not an integer"},
        {"SOUNDGROUPS 1", "Unexpected end of file"},
        {"SOUNDS 300 1 - \"a.wav\" SOUNDS", "Invalid sound ID"},
        {"SOUNDS 1 1 - \"a.wav\" 1 1 - \"b.wav\" SOUNDS", "Sound ID already defined"},
        {"SOUNDS 1 1 - a.wav SOUNDS", "Not a string"},
        {"MUSIC 50 1.0 \"a.wav\" MUSIC", "Invalid music ID"},
        {"MUSIC 1 1.0 \"a.wav\" 1 1.0 \"a.wav\" MUSIC", "Music ID already defined"},
        {"MUSIC 1 loud \"a.wav\" MUSIC", "Not a float"},
        {"SOUNDS 1 1 - \"a.wav\" GROUPS", "GROUPS"},
    };
    for (auto& c : cases) {
        EXPECT_EXIT(
            {
                DSoundSet s;
                DMusicSet m;
                s.Init(nullptr);
                ReadSoundIni(c.text, &s, &m);
                std::exit(0);
            },
            ::testing::ExitedWithCode(3), c.message)
            << c.text;
    }
}

TEST_F(SoundSetTest, PrioritiesDecideWhoGetsAVoice) {
    // Both voices of group 1 busy at priority 0.4.
    ASSERT_TRUE(set.AssignVoice(at1, 1, 0, 0.4f));
    ASSERT_TRUE(set.AssignVoice(at1, 2, 0, 0.45f));
    set.Update(0.01f);
    for (auto& v : set.Groups[1].Voices) ASSERT_FALSE(v.Free);
    set.Sounds[1].Voice->Priority = 0.4f;
    set.Sounds[2].Voice->Priority = 0.5f;
    SoundVoice* weakest = set.Sounds[1].Voice;
    EXPECT_EQ(set.AssignVoice(at1, 7, 0, 0.8f), nullptr);  // not more than twice as strong
    SoundVoice* v = set.AssignVoice(at1, 7, 0, 0.81f);
    EXPECT_EQ(v, weakest);
    EXPECT_EQ(set.Sounds[1].Voice, nullptr);
    EXPECT_EQ(set.Sounds[1].Pending, 2);  // the loser stops at the next update
    EXPECT_EQ(set.Sounds[7].Pending, 1);
    EXPECT_FLOAT_EQ(v->Priority, 0.81f);
    // A non-positional sound takes the weakest voice whatever its priority.
    SoundVoice* weakNow = set.Sounds[2].Voice;  // 0.5 against 0.81
    SoundVoice* taken = set.AssignVoice(at1, 3, 0, 0.01f);
    EXPECT_EQ(taken, weakNow);
    EXPECT_EQ(set.Sounds[3].Voice, weakNow);
    EXPECT_EQ(set.Sounds[2].Voice, nullptr);
    // Distance counts: a far positional sound is weak.
    const float far[3] = {0, 0, 100};
    EXPECT_EQ(set.AssignVoice(far, 1, 0, 1.0f), nullptr);
    // Sounds outside the mask or undefined get nothing.
    set.GroupMask &= ~(1u << 3);
    EXPECT_EQ(set.AssignVoice(at1, 4, 0, 1.0f), nullptr);
    EXPECT_EQ(set.AssignVoice(at1, 8, 0, 1.0f), nullptr);
}

TEST_F(SoundSetTest, OneShotsRestartAndRangesPickFreeSounds) {
    set.PlaySound3D(at1, 1, 0, 1.0f);
    set.Update(0.05f);
    ASSERT_TRUE(set.Sounds[1].Buffer->IsPlaying());
    Render(0.5f);
    EXPECT_GT(set.Sounds[1].Buffer->PlayPosition(), 40000u);
    SoundVoice* v = set.Sounds[1].Voice;
    set.PlaySound3D(at1, 1, 0, 1.0f);  // the same sound again: same voice, from the start
    EXPECT_EQ(set.Sounds[1].Voice, v);
    set.Update(0.05f);
    EXPECT_LT(set.Sounds[1].Buffer->PlayPosition(), 4096u);
    // last below first: exactly first; 0 and 300: nothing.
    set.PlaySound3D(at1, 2, 1, 1.0f);
    EXPECT_EQ(set.Sounds[2].Pending, 1);
    EXPECT_EQ(set.Sounds[1].Pending, 0);
    set.Update(0.05f);
    set.PlaySound3D(at1, 0, 0, 1.0f);
    set.PlaySound3D(at1, 300, 0, 1.0f);
    set.PlaySound3D(at1, 1, 300, 1.0f);
    for (auto& s : set.Sounds) EXPECT_EQ(s.Pending, 0);
    // A range plays one of its sounds that has no busy voice: 1 and 2 hold
    // the two voices of group 1, so from 1..3 only 3 can be chosen; it takes
    // the weakest voice, as the strong sound 1 would.
    const float near[3] = {0, 0, 0.1f};
    SoundVoice* got = set.AssignVoice(near, 1, 3, 1.0f);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->Sound, &set.Sounds[3]);
    // Group 1's two voices are now held by 3 and one of 1, 2; the other
    // lost its voice and stops at the next update.
    int holders = (set.Sounds[1].Voice != nullptr) + (set.Sounds[2].Voice != nullptr);
    EXPECT_EQ(holders, 1);
    EXPECT_EQ(set.Sounds[1].Pending + set.Sounds[2].Pending, 2);
}

// A one-shot stops at the next update when it is stopped by its id, and
// its voice is free for the next sound; an id out of range or a silent
// sound changes nothing.
TEST_F(SoundSetTest, AStoppedOneShotEndsAndFreesItsVoice) {
    set.PlaySound3D(at1, 1, 0, 1.0f);
    set.Update(0.05f);
    Render(0.2f);
    ASSERT_TRUE(set.Sounds[1].Buffer->IsPlaying());
    SoundVoice* v = set.Sounds[1].Voice;
    ASSERT_NE(v, nullptr);
    set.StopSound(2);  // silent: nothing to stop
    set.StopSound(0);
    set.StopSound(300);
    EXPECT_EQ(set.Sounds[1].Voice, v);
    set.StopSound(1);
    EXPECT_EQ(set.Sounds[1].Voice, nullptr);
    EXPECT_TRUE(v->Free);
    set.Update(0.05f);
    EXPECT_FALSE(set.Sounds[1].Buffer->IsPlaying());
    // Stopped before it began: it never plays.
    set.PlaySound3D(at1, 2, 0, 1.0f);
    set.StopSound(2);
    set.Update(0.05f);
    EXPECT_FALSE(set.Sounds[2].Buffer->IsPlaying());
}

TEST_F(SoundSetTest, OneShotVoiceIsFreeAfterTwoSecondsOfScaledTime) {
    // Sound 5 has a fixed pitch, so its data plays at the real rate.
    for (float scale : {1.0f, 0.3f}) {
        set.TimeScale = scale;
        set.Sounds[5].Loop = false;
        set.Sounds[5].Buffer->PlayFlags &= ~DSBPLAY_LOOPING;
        set.PlaySound3D(at1, 5, 0, 1.0f);
        SoundVoice* v = set.Sounds[5].Voice;
        ASSERT_NE(v, nullptr);
        float limit = 2.0f / scale;
        Run(limit - 0.2f);
        set.Update(0.0f);
        EXPECT_FALSE(v->Free) << scale;
        EXPECT_TRUE(set.Sounds[5].Buffer->IsPlaying());
        Run(0.3f);
        set.Update(0.0f);
        EXPECT_TRUE(v->Free) << scale;
        EXPECT_TRUE(set.Sounds[5].Buffer->IsPlaying()) << "still playing, but its voice may be taken";
    }
}

TEST_F(SoundSetTest, ListenerFromTheViewPlacesSoundsLeftAndRight) {
    // Identity view: the camera at the origin looking along +z; -x is left.
    const float left[3] = {-3000, 0, 0}, right[3] = {3000, 0, 0};
    set.PlaySound3D(left, 1, 0, 1.0f);
    set.Update(0.05f);
    Render(0.05f);
    auto l = Render(0.2f);
    EXPECT_GT(Rms(l, 0), 2 * Rms(l, 1));
    // Turned round (view rotated 180 degrees about y): the same point is
    // now on the right.
    const float turned[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    std::memcpy(set.View, turned, sizeof turned);
    set.Update(0.05f);
    Render(0.05f);
    auto r = Render(0.2f);
    EXPECT_GT(Rms(r, 1), 2 * Rms(r, 0));
    (void)right;
}

TEST_F(SoundSetTest, SourcesFollowTheirObjectAndRecordTheTrack) {
    struct Recorder : ISoundTrackRecorder {
        int32_t RecordingFrame() const override { return frame; }
        void AppendSoundRecord(const uint8_t (&r)[kSoundTrackRecordSize]) override {
            records.emplace_back(r, r + kSoundTrackRecordSize);
        }
        int32_t frame = 17;
        std::vector<Bytes> records;
    } rec;
    SoundHost.Recorder = &rec;
    DSoundSrc* s = DSoundSrc::Create(&set, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Serial, 0u);
    EXPECT_EQ(DSoundSrc::Create(&set, 300), nullptr);
    EXPECT_EQ(set.FreeSources.Count, 1u);  // the refused one went to the pool
    s->Position[0] = -2500;
    s->Level = 0.75f;
    set.Update(0.05f);
    s->Position[0] = -2000;
    set.Update(0.05f);
    ASSERT_NE(set.Sounds[4].Voice, nullptr);
    EXPECT_FLOAT_EQ(set.Sounds[4].Voice->Velocity[0], 500 / 0.05f);
    EXPECT_TRUE(set.Sounds[4].Buffer->IsPlaying());
    const float pos[3] = {1, 2, 3};
    set.PlaySound3D(pos, 1, 2, 0.5f);
    s->Release();
    EXPECT_EQ(set.Sources.Count, 0u);
    ASSERT_EQ(rec.records.size(), 4u);
    SoundTrackRecord r;
    ASSERT_TRUE(SoundTrackRecord::Decode(rec.records[1].data(), &r));
    EXPECT_EQ(r.Frame, 17);
    EXPECT_EQ(r.Kind, SoundTrackRecord::SOURCE_UPDATE);
    EXPECT_EQ(r.SoundId, 4);
    EXPECT_EQ(r.Flag, 1);
    EXPECT_FLOAT_EQ(r.Position[0], -2000);
    EXPECT_FLOAT_EQ(r.Level, 0.75f);
    // Field offsets of the 81-byte records.
    const Bytes& one = rec.records[2];
    EXPECT_EQ(one[4], 1);
    EXPECT_EQ(GetLE32(one.data() + 17), 1u);
    EXPECT_EQ(GetLE32(one.data() + 21), 2u);
    float f;
    uint32_t u = GetLE32(one.data() + 13);
    std::memcpy(&f, &u, 4);
    EXPECT_FLOAT_EQ(f, 3.0f);
    ASSERT_TRUE(SoundTrackRecord::Decode(rec.records[3].data(), &r));
    EXPECT_EQ(r.Kind, SoundTrackRecord::SOURCE_RELEASED);
    EXPECT_EQ(r.Serial, 0u);
    // Replaying with the recorded serial keeps serials unique afterwards.
    DSoundSrc* again = DSoundSrc::CreateWithSerial(&set, 4, 41);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Serial, 41u);
    EXPECT_EQ(DSoundSrc::Create(&set, 4)->Serial, 42u);
    SoundTrackRecord listener;
    listener.Kind = SoundTrackRecord::LISTENER;
    for (int i = 0; i < 16; ++i) listener.View[i] = float(i);
    uint8_t bytes[kSoundTrackRecordSize];
    listener.Encode(bytes);
    EXPECT_EQ(GetLE32(bytes + 17 + 4 * 15), 0x41700000u);  // 15.0f
    set.ReleaseAllSources();
    EXPECT_EQ(set.Sources.Count, 0u);
}

TEST_F(SoundSetTest, FixedDistanceAndDistanceLevel) {
    // Sound 5 (D): always 1000 units away, so as loud near as far.
    const float nearPos[3] = {-500, 0, 0}, farPos[3] = {-900000, 0, 0};
    double level[2];
    for (int i = 0; i < 2; ++i) {
        set.PlaySound3D(i ? farPos : nearPos, 5, 0, 1.0f);
        set.Update(0.05f);
        Render(0.05f);
        auto out = Render(0.2f);
        level[i] = Rms(out, 0);
        EXPECT_GT(Rms(out, 0), 2 * Rms(out, 1)) << i;  // on the left either way
    }
    EXPECT_NEAR(level[0], level[1], 0.02 * level[0]);
    // Sound 4 (C): a source's level grows as 500000 / squared distance.
    DSoundSrc* src = DSoundSrc::Create(&set, 4);
    ASSERT_NE(src, nullptr);
    src->Position[2] = 1000;
    set.Update(0.05f);
    ASSERT_NE(set.Sounds[4].Voice, nullptr);
    EXPECT_FLOAT_EQ(set.Sounds[4].Voice->Level, 0.5f);
    src->Level = 0.5f;
    src->Position[2] = 500;
    set.Update(0.05f);
    EXPECT_FLOAT_EQ(set.Sounds[4].Voice->Level, 1.0f);
    EXPECT_EQ(set.Sounds[4].Buffer->Volume, 0);
    src->Release();
}

TEST_F(SoundSetTest, PauseAllAndResumeAll) {
    set.PlaySound3D(at1, 6, 0, 1.0f);  // looped, non-positional
    set.Update(0.05f);
    ASSERT_TRUE(set.PlayVoice(1.0f, 1, "speech.wav", 2));
    Render(0.1f);
    uint32_t at = set.Sounds[6].Buffer->PlayPosition();
    set.PauseAll(0, false);
    EXPECT_FALSE(set.Sounds[6].Buffer->IsPlaying());
    EXPECT_TRUE(set.Sounds[6].Paused);
    EXPECT_EQ(set.Radio[1].Voice, nullptr);  // voices are deleted
    Render(0.1f);
    set.ResumeAll();
    EXPECT_TRUE(set.Sounds[6].Buffer->IsPlaying());
    EXPECT_FALSE(set.Sounds[6].Paused);
    EXPECT_NEAR(set.Sounds[6].Buffer->PlayPosition(), at, 1024u);  // from where it stopped
}

TEST_F(SoundSetTest, RadioSpeechClicksAroundTheVoice) {
    ASSERT_TRUE(set.PlayVoice(1.0f, 0, "speech.wav", 1));
    RadioChannel& r = set.Radio[0];
    EXPECT_TRUE(r.Switch->IsPlaying());
    EXPECT_FALSE(r.Voice->IsPlaying());  // the voice waits for the next update
    EXPECT_EQ(r.Switch->Volume, int32_t(3000 * 0.665f) - 3000);
    set.Update(0.05f);
    EXPECT_TRUE(r.Voice->IsPlaying());
    EXPECT_TRUE(r.Static->IsPlaying());
    Render(0.6f);  // the half-second voice ends
    set.Update(0.05f);
    EXPECT_EQ(r.Voice, nullptr);
    EXPECT_TRUE(r.Switch->IsPlaying());
    EXPECT_FALSE(r.Static->IsPlaying());
    // Channel 1 speaks 0.6 times as loud while channel 0 speaks.
    ASSERT_TRUE(set.PlayVoice(1.0f, 0, "speech.wav", 2));
    ASSERT_TRUE(set.PlayVoice(0.5f, 1, "speech.wav", 0));
    EXPECT_TRUE(set.Radio[1].CommOutA->IsPlaying());
    set.Update(0.05f);
    EXPECT_EQ(set.Radio[1].Voice->Volume, int32_t(3000 * 0.5f * 0.855f * 0.6f) - 3000);
    set.StopVoice(0, true);
    set.Update(0.05f);
    EXPECT_EQ(set.Radio[1].Voice->Volume, int32_t(3000 * 0.5f * 0.855f) - 3000);
    EXPECT_FALSE(set.PlayVoice(1.0f, 1, "missing.wav", 1));
    set.VoicesOn = false;
    EXPECT_FALSE(set.PlayVoice(1.0f, 1, "speech.wav", 1));
}

TEST_F(SoundSetTest, MusicFadesBetweenTracks) {
    music.PlayMusic(1);
    EXPECT_TRUE(music.FadeRunning());
    music.Update(0.05f);  // no player: starts at once
    ASSERT_TRUE(music.Player);
    EXPECT_EQ(music.CurrentTrack, 1);
    EXPECT_EQ(music.Player->Level, 3u);
    EXPECT_STREQ(music.Player->File.Name, "music\\theme_a.wav");
    music.PlayMusic(1);  // the playing track: nothing
    EXPECT_FALSE(music.FadeRunning());
    music.PlayMusic(2);
    EXPECT_EQ(music.RequestedTrack, 2);
    music.Update(0.25f);  // half of the 0.5 s fade: track 1 still plays, at half volume
    ASSERT_TRUE(music.Player);
    EXPECT_STREQ(music.Player->File.Name, "music\\theme_a.wav");
    EXPECT_EQ(music.CurrentTrack, 1);
    EXPECT_EQ(music.Player->Volume, int32_t(7000 * 0.5f) - 7000);
    music.Update(0.25f);
    ASSERT_TRUE(music.Player);
    EXPECT_STREQ(music.Player->File.Name, "music\\theme_b.wav");
    EXPECT_EQ(music.CurrentTrack, 2);
    EXPECT_EQ(music.Player->Volume, int32_t(7000 * 0.5f) - 7000);  // track volume 0.5
    // What plays now is track 2's 882 Hz tone.
    Run(0.3f);
    std::vector<float> out;
    for (int i = 0; i < 10; ++i) {
        auto part = Render(0.05f);
        out.insert(out.end(), part.begin(), part.end());
        WaitForMusic();
    }
    int crossings = 0;
    for (size_t i = 2; i < out.size(); i += 2) crossings += (out[i - 2] < 0) != (out[i] < 0);
    EXPECT_NEAR(crossings, 882, 15);
    // Track 0 stops the music.
    music.PlayMusic(0);
    music.Update(0.5f);
    EXPECT_FALSE(music.Player);
}

TEST_F(SoundSetTest, ZeroFadeAndSoundOffStillStartMusic) {
    music.FadeTime = 0;  // no engine file set a fade
    music.PlayMusic(1);
    music.Update(0.05f);
    ASSERT_TRUE(music.Player);
    music.PlayMusic(2);
    music.Update(0.05f);
    EXPECT_EQ(music.CurrentTrack, 2);
    SoundHost.SoundOn = false;
    music.Update(0.05f);
    EXPECT_FALSE(music.Player);
    SoundHost.SoundOn = true;
    music.Update(0.05f);
    ASSERT_TRUE(music.Player);
    EXPECT_EQ(music.CurrentTrack, 2);
    files.Remove("music\\theme_a.wav");
    music.PlayMusic(1);
    music.Update(0.05f);
    EXPECT_FALSE(music.Player);  // silent until the next request
}

TEST(SoundSetSilent, WithoutADeviceEverythingIsQuiet) {
    DSoundSet set;
    DMusicSet music;
    ASSERT_TRUE(set.Init(nullptr));
    EXPECT_TRUE(set.LoadBuffers());
    const float p[3] = {0, 0, 0};
    set.PlaySound3D(p, 1, 0, 1);
    EXPECT_FALSE(set.PlayVoice(1, 0, "x.wav", 1));
    set.Update(0.1f);
    DSoundSrc* s = DSoundSrc::Create(&set, 5);
    ASSERT_NE(s, nullptr);  // sources exist without sound
    s->Release();
    music.PlayMusic(3);
    music.Update(0.1f);
    EXPECT_FALSE(music.Player);
    EXPECT_TRUE(music.Updated);
}

}  // namespace

// A sound-track record from a damaged or hostile movie track: a float field
// that is not a finite number makes the record damaged (the track then ends
// with its log line) instead of reaching the device as a frequency or
// volume no conversion can hold.
TEST(SoundTrackRecords, ValuesThatAreNotFiniteMakeTheRecordDamaged) {
    struct Field {
        uint8_t kind;
        int offset;
        const char* name;
    };
    const Field fields[] = {
        {SoundTrackRecord::ONE_SHOT, 5, "position x"},     {SoundTrackRecord::ONE_SHOT, 13, "position z"},
        {SoundTrackRecord::ONE_SHOT, 25, "level"},         {SoundTrackRecord::SOURCE_UPDATE, 18, "position y"},
        {SoundTrackRecord::SOURCE_UPDATE, 26, "level"},    {SoundTrackRecord::SOURCE_UPDATE, 30, "pitch"},
        {SoundTrackRecord::LISTENER, 9, "position y"},     {SoundTrackRecord::LISTENER, 17, "first view value"},
        {SoundTrackRecord::LISTENER, 77, "last view value"},
    };
    const uint32_t bad[] = {0x7FC00000u /* NaN */, 0xFFFFFFFFu /* NaN */, 0x7F800000u /* +inf */,
                            0xFF800000u /* -inf */};
    for (const Field& f : fields) {
        SCOPED_TRACE(std::string("kind ") + std::to_string(f.kind) + " " + f.name);
        SoundTrackRecord r;
        r.Frame = 12;
        r.Kind = f.kind;
        r.Level = 0.5f;
        r.Pitch = 1.0f;
        r.Position[0] = 100.0f;
        uint8_t bytes[kSoundTrackRecordSize];
        r.Encode(bytes);
        SoundTrackRecord back;
        ASSERT_TRUE(SoundTrackRecord::Decode(bytes, &back));
        for (uint32_t b : bad) {
            uint8_t damaged[kSoundTrackRecordSize];
            std::memcpy(damaged, bytes, sizeof damaged);
            PutLE32(damaged + f.offset, b);
            EXPECT_FALSE(SoundTrackRecord::Decode(damaged, &back)) << std::hex << b;
        }
    }
}

// Levels come from sound tables and from movie sound tracks, so any number
// reaches the conversion: the offset stays in the device's range.
TEST(SoundSetVolume, LevelsGiveOffsetsInTheDevicesRange) {
    const struct {
        float level;
        int32_t volume;
    } cases[] = {{1.0f, 0}, {0.5f, -1500}, {0.0f, -3000}, {-2.0f, -9000},
                 {3.2e11f, 0}, {-3.2e11f, -10000}, {1e30f, 0}, {-1e30f, -10000}};
    for (const auto& c : cases) EXPECT_EQ(DSoundSet::LevelToVolume(c.level), c.volume) << c.level;
}
