// The sound set and the music of the game loaded from the demo game folder:
// every sound the table names loads, the radio sounds are there, and the
// sounds and music play through the loopback device.

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/sound/musicset.h"
#include "basic/sound/soundfile.h"
#include "basic/sound/soundset.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;

fs::path InGame(const std::string& name) {
    std::string rel = name;
    for (char& c : rel)
        if (c == '\\') c = '/';
    return fs::path(QUARN_GAME_DIR) / rel;
}

class DemoSoundSet : public ::testing::Test {
protected:
    void SetUp() override {
        SoundHost = SoundHostState{};
        // Sound files are found through a disk on the game folder, as the
        // game finds them.
        ASSERT_TRUE(disk.Init());
        disk.SetFolder(QUARN_GAME_DIR);
        SetSoundDisk(&disk);
        ASSERT_TRUE(io.InitLoopback(kRate));
        std::snprintf(io.Folder, sizeof io.Folder, "sound\\");
        ASSERT_TRUE(set.Init(&io)) << "the radio sounds do not load";
        music.Init(&io);
        std::snprintf(music.Folder, sizeof music.Folder, "music\\");

        CVReader r;
        ASSERT_TRUE(r.OpenLoose("universe\\engine\\sound.ini", InGame("universe\\engine\\sound.ini").c_str(), true, 0,
                                nullptr));
        char tok[TOKEN_BUFFER_SIZE];
        while (r.NextToken(tok) != TOKEN_END) {
            if (!strcasecmp(tok, "SOUNDGROUPS")) set.ReadGroups(&r);
            else if (!strcasecmp(tok, "SOUNDS")) set.ReadSounds(&r);
            else if (!strcasecmp(tok, "MUSIC")) music.ReadTracks(&r);
            else if (!strcasecmp(tok, "SOUNDSYSTEM")) music.ReadSystem(&r);
            else r.InputError("Invalid keyword");
        }
    }
    void TearDown() override {
        SetSoundDisk(nullptr);
        SoundHost = SoundHostState{};
    }

    float Peak(float seconds) {
        std::vector<float> s = io.Device()->Render(static_cast<int>(seconds * kRate));
        float peak = 0;
        for (float v : s) peak = std::max(peak, std::fabs(v));
        return peak;
    }

    CVDisk disk;
    CWaveIO io;
    DSoundSet set;
    DMusicSet music;
};

TEST_F(DemoSoundSet, EverySoundLoadsAndPlays) {
    ASSERT_TRUE(set.LoadBuffers());
    int defined = 0;
    for (const SoundDef& s : set.Sounds) defined += s.Id != 0;
    EXPECT_GE(defined, 10);
    // The sources the game creates by number.
    for (int id : {116, 122}) {
        DSoundSrc* src = DSoundSrc::Create(&set, id);
        ASSERT_NE(src, nullptr) << id;
        ASSERT_NE(src->Sound, nullptr) << id;
        EXPECT_EQ(src->Sound->Id, id);
        src->Release();
    }
    const float here[3] = {0, 0, 0};
    set.PlaySound3D(here, 51, 51, 1.0f);  // interface: not positional
    set.Update(0.05f);
    EXPECT_GT(Peak(0.1f), 0.05f);
}

TEST_F(DemoSoundSet, IntroMusicAndRadioSpeechPlay) {
    music.StartTrack(6);
    ASSERT_NE(music.Player, nullptr) << "music track 6 (intro) does not open";
    music.StartTrack(0);
    if (std::string(QUARN_ESPEAK) == "none") GTEST_SKIP() << "espeak-ng was not found: no speech files";
    EXPECT_TRUE(set.PlayVoice(1.0f, 0, "dialogs\\00\\demo_contact.wav", 2));
    set.Update(0.05f);
    EXPECT_GT(Peak(0.5f), 0.05f);
}

}  // namespace
