// The options model without a screen: the display-size lookup, the volume
// rule, what a change does to the running program (watched through a
// recording effects object), the restart notices, Cancel, Defaults and the
// option files OK writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basic/files/options.h"
#include "screens/options/optionsmodel.h"
#include "support/tempdir.h"

namespace {

// Records every effect as a line of text.
class RecordingEffects : public OptionsEffects {
public:
    // All bits are set, so each switch counts as supported until a test clears one, as the ~0x10u
    // case below does.
    uint32_t caps = 0xFFFFFFFFu;
    // With both scenes absent, a flag change raises no scene restart on their account; a test
    // turns one on to see it raised.
    bool battle = false, system = false;
    std::vector<std::string> calls;

    // The argument is ignored: whatever bits are asked about, the whole mask comes back.
    uint32_t Caps(uint32_t) override { return caps; }
    void SetStageFilters(bool trilinear, bool anisotropic) override {
        // The last word stands for the anisotropic argument and reads "linear" when it is off, so
        // (false, false) gives "filters point linear" and (true, true) gives "filters linear
        // aniso".
        calls.push_back(std::string("filters ") + (trilinear ? "linear" : "point") + (anisotropic ? " aniso" : " linear"));
    }
    void SetRenderSwitch(uint32_t bit, bool on) override {
        // The bit is written in decimal: 0x8000 shows up as "switch 32768 off".
        calls.push_back("switch " + std::to_string(bit) + (on ? " on" : " off"));
    }
    bool HasBattleScene() override { return battle; }
    bool HasSystemScene() override { return system; }
    void SetGlowFrames(bool on) override { calls.push_back(on ? "glow on" : "glow off"); }
    void SetGamma(float g) override { calls.push_back("gamma " + std::to_string(g)); }
    void PauseAllSounds() override { calls.push_back("pause"); }
    void SetVolumeLevel(uint32_t level, int32_t v) override {
        calls.push_back("level " + std::to_string(level) + " " + std::to_string(v));
    }
    void SetTooltips(bool enabled, int32_t level) override {
        calls.push_back(std::string("tooltips ") + (enabled ? "on " : "off ") + std::to_string(level));
    }
    // Matches a whole recorded line anywhere in the log, so it says nothing about order; tests
    // that care about order look at calls.back().
    bool Has(const std::string& call) const {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }
    int CountPrefix(const std::string& prefix) const {
        int n = 0;
        // rfind with position 0 can only match at the start, which makes it a starts-with test,
        // and the comparison adds 0 or 1. A prefix without a trailing space also matches longer
        // numbers: "switch 16" would count "switch 16384" too.
        for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
        return n;
    }
};

// The model writes to the process-wide Options::Block, so the fixture copies the block first and
// puts it back afterwards. Without that, one test's options would leak into the next.
class OptionsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Options::Block;
        Options::ResetToDefaults();
        Options::Block.Display.Mode = DM_WINDOW;  // as start-up leaves it
        // Begin comes last because it takes the block as it stands for the options of entry, which
        // Cancel later restores. A test that edits the block directly has to call Begin again.
        model_.Begin();
    }
    void TearDown() override { Options::Block = saved_; }

    RecordingEffects fx_;
    // Holds a reference to fx_, which is declared above it and therefore is built earlier and
    // destroyed later.
    OptionsModel model_{fx_};
    OptionsBlock saved_;
};

TEST(OptionsTables, DisplaySizeLookupFallsBackToTheDesktopRow) {
    // Both numbers must match a row: 1280x0 shares its width with row 2 and still falls back to
    // row 0, as does the unlisted 800x600.
    struct Case {
        uint32_t w, h;
        int row;
    } cases[] = {{0, 0, 0}, {1024, 768, 1}, {1280, 720, 2}, {2560, 1080, 5}, {800, 600, 0}, {1280, 0, 0}};
    for (const Case& c : cases) {
        const uint32_t size[2] = {c.w, c.h};
        EXPECT_EQ(DisplaySizeIndex(size), c.row) << c.w << "x" << c.h;
    }
    EXPECT_EQ(DisplaySizeCount(), 6);
}

TEST(OptionsTables, VolumeLevelsInHundredthsOfADecibel) {
    // Levels above zero lie on the straight line (level - 1) * 4000: 0.25 gives -3000 and 0.5
    // gives -2000. 0.0001 works out at -3999.6 and must come out as -4000, not cut to -3999. Zero
    // and below leave the line and jump to -10000.
    struct Case {
        float level;
        int32_t hundredths;
    } cases[] = {{0.0f, -10000}, {-0.5f, -10000}, {0.5f, -2000}, {1.0f, 0}, {0.25f, -3000}, {0.0001f, -4000}};
    for (const Case& c : cases) EXPECT_EQ(VolumeHundredths(c.level), c.hundredths) << c.level;
}

TEST_F(OptionsModelTest, TrilinearOffSetsPointMipFilterAtOnceAndMakesThePresetCustom) {
    model_.SetFlag(0x1, false);
    EXPECT_TRUE(fx_.Has("filters point aniso"));
    EXPECT_EQ(Options::Block.Display.Preset, kPresetCustom);
    // The defaults hold 0xFFFEFFFF; clearing bit 0x1 leaves 0xFFFEFFFE, so no other bit may move
    // when the preset turns custom.
    EXPECT_EQ(Options::Block.Display.FlagBits(), 0xFFFEFFFEu);
    EXPECT_EQ(model_.RestartNoticeKey(), nullptr);
    model_.SetFlag(0x2, false);
    // The filter call carries both settings each time: bit 0x1 is still off from the step before,
    // hence "point" again.
    EXPECT_EQ(fx_.calls.back(), "filters point linear");
}

TEST_F(OptionsModelTest, PresetsLoadTheirRowAndCustomChangesNothing) {
    struct Case {
        // The starting preset is 3, so taking the rows in the order 1, 0, 2, 3 makes each step a
        // real change. Rows 2 and 3 differ only in the flags: 0xFFFEFFFF without bits 0x8000 and
        // 0x2 is 0xFFFE7FFD.
        uint32_t preset, mesh, tex, flags;
    } cases[] = {{1, 2, 1, 0x3760u}, {0, 0, 0, 0u}, {2, 2, 2, 0xFFFE7FFDu}, {3, 2, 2, 0xFFFEFFFFu}};
    for (const Case& c : cases) {
        model_.ApplyPreset(c.preset);
        const DisplayOptions& d = Options::Block.Display;
        EXPECT_EQ(d.Preset, c.preset);
        EXPECT_EQ(d.MeshQuality, c.mesh) << c.preset;
        EXPECT_EQ(d.TexQuality, c.tex) << c.preset;
        EXPECT_EQ(d.FlagBits(), c.flags) << c.preset;
    }
    // A copy by value, taken while preset 3 is loaded. Custom has no row to load, so even the
    // preset number must stay 3.
    const OptionsBlock before = model_.Working;
    model_.ApplyPreset(kPresetCustom);
    EXPECT_EQ(model_.Working.Display.Preset, before.Display.Preset);
    EXPECT_EQ(model_.Working.Display.FlagBits(), before.Display.FlagBits());
}

TEST_F(OptionsModelTest, RestartNoticesFollowWhatChangedAndAreNeverLowered) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own change. The setters apply themselves; a row that writes to Working has to call
        // Apply.
        void (*change)(OptionsModel&);
        // Null means no notice. "size and back" ends on the size it began with and still expects
        // one, because a raised restart is not taken back. In "both" the game restart hides the
        // scene restart.
        const char* notice;
    } cases[] = {
        {"nothing", [](OptionsModel&) {}, nullptr},
        {"size and back", [](OptionsModel& m) { m.SetDisplaySize(3); m.SetDisplaySize(0); }, "mocap_GameRestartNeeded"},
        {"vsync", [](OptionsModel& m) { m.Working.Display.VSync = 0; m.Apply(); }, "mocap_GameRestartNeeded"},
        {"texture quality", [](OptionsModel& m) { m.SetTexQuality(1); }, "mocap_SceneRestartNeeded"},
        {"model detail", [](OptionsModel& m) { m.SetMeshQuality(1); }, "mocap_SceneRestartNeeded"},
        {"both", [](OptionsModel& m) { m.SetTexQuality(0); m.SetDisplaySize(1); }, "mocap_GameRestartNeeded"},
        {"scene-read flag", [](OptionsModel& m) { m.SetFlag(0x20, false); }, nullptr},
    };
    for (const Case& c : cases) {
        // Each row gets fresh options and a fresh model: a notice raised by one row would
        // otherwise still stand in the next.
        Options::ResetToDefaults();
        RecordingEffects fx;
        OptionsModel m(fx);
        m.Begin();
        c.change(m);
        const char* key = m.RestartNoticeKey();
        if (c.notice)
            EXPECT_STREQ(key, c.notice) << c.name;
        else
            EXPECT_EQ(key, nullptr) << c.name;
    }
}

TEST_F(OptionsModelTest, DeviceSwitchesFollowCapsAndScenes) {
    // Reflection with a battle scene: switch and scene restart.
    fx_.battle = true;
    // Bit 0x4 reaches the device at once, and the battle scene is what adds the scene restart.
    model_.SetFlag(0x4, false);
    EXPECT_TRUE(fx_.Has("switch 4 off"));
    EXPECT_TRUE(model_.SceneRestartNeeded);

    // Bump mapping restarts only a star-system scene.
    RecordingEffects fx2;
    OptionsModel m2(fx2);
    // The change made through model_ already sits in the shared block, so the defaults go back
    // before the second model begins.
    Options::ResetToDefaults();
    m2.Begin();
    fx2.battle = true;
    m2.SetFlag(0x8, false);
    EXPECT_TRUE(fx2.Has("switch 8 off"));
    // The battle scene is present here, yet bit 0x8 asks for no restart; only the system scene set
    // next makes the same flag raise it.
    EXPECT_FALSE(m2.SceneRestartNeeded);
    fx2.system = true;
    m2.SetFlag(0x8, true);
    EXPECT_TRUE(m2.SceneRestartNeeded);

    // A bit the device cannot do is not switched; glow makes its frames.
    RecordingEffects fx3;
    // Withholds bit 0x10 alone, so bit 0x8000 in the same run shows that other switches still get
    // through.
    fx3.caps = ~0x10u;
    OptionsModel m3(fx3);
    Options::ResetToDefaults();
    m3.Begin();
    m3.SetFlag(0x10, false);
    m3.SetFlag(0x8000, false);
    EXPECT_EQ(fx3.CountPrefix("switch 16"), 0);
    EXPECT_TRUE(fx3.Has("switch 32768 off"));
    // Bit 0x8000 has two effects, the render switch and the glow frames, and both must be
    // recorded.
    EXPECT_TRUE(fx3.Has("glow off"));
}

TEST_F(OptionsModelTest, SoundGammaAndTooltipsActOnlyOnChange) {
    // Working is only the pending copy; nothing is sent until Apply. The level falls from 1.0 to
    // 0.5, which is (0.5 - 1) * 4000 = -2000.
    model_.Working.Sound.Levels[3] = 0.5f;
    model_.Apply();
    EXPECT_TRUE(fx_.Has("level 3 -2000"));
    EXPECT_EQ(fx_.CountPrefix("level "), 1);
    model_.Working.Sound.Levels[0] = 0.0f;
    model_.Apply();
    EXPECT_TRUE(fx_.Has("level 0 -10000"));
    // Two in total, not three: the second Apply sends level 0 and leaves the unchanged level 3
    // alone.
    EXPECT_EQ(fx_.CountPrefix("level "), 2);
    EXPECT_EQ(fx_.CountPrefix("gamma"), 0);
    EXPECT_EQ(fx_.CountPrefix("pause"), 0);

    // Sound off pauses on every apply.
    model_.Working.Sound.Enabled = 0;
    // Unlike the levels, the pause does not depend on a change: two applies with the same setting
    // give two pauses.
    model_.Apply();
    model_.Apply();
    EXPECT_EQ(fx_.CountPrefix("pause"), 2);

    model_.Working.Display.Gamma = 1.25f;
    model_.Apply();
    EXPECT_TRUE(fx_.Has("gamma " + std::to_string(1.25f)));

    // Level 0 turns tooltips off, 1 turns them on with value 0, and 2 or more gives value 2, so 7
    // ends as 2. Sound is still off, so each Apply pauses as well; reading calls.back() relies on
    // the tooltip call coming after that.
    struct Case {
        uint32_t level;
        const char* call;
    } cases[] = {{0, "tooltips off 0"}, {1, "tooltips on 0"}, {2, "tooltips on 2"}, {7, "tooltips on 2"}};
    for (const Case& c : cases) {
        model_.Working.Misc.TooltipLevel = c.level;
        model_.Apply();
        EXPECT_EQ(fx_.calls.back(), c.call) << c.level;
    }
}

TEST_F(OptionsModelTest, CancelPutsBackTheEntryOptionsAndTheirLevels) {
    // This only changes Working. The SetFlag below applies the whole working copy, which is how
    // the level reaches the block that the assertion checks.
    model_.Working.Sound.Levels[3] = 0.25f;
    model_.SetFlag(0x1, false);
    ASSERT_EQ(Options::Block.Sound.Levels[3], 0.25f);
    // Empties the log so that the lines found below can only come from Cancel.
    fx_.calls.clear();
    model_.Cancel();
    EXPECT_EQ(Options::Block.Sound.Levels[3], 1.0f);
    EXPECT_EQ(Options::Block.Display.Preset, 3u);
    EXPECT_EQ(Options::Block.Display.FlagBits(), 0xFFFEFFFFu);
    EXPECT_TRUE(fx_.Has("filters linear aniso")) << "the stage filters follow the restored flags";
    EXPECT_TRUE(fx_.Has("level 3 0"));
}

TEST_F(OptionsModelTest, DefaultsResetDisplaySoundAndGameSwitchesButKeepTheModeAndTheRest) {
    // Every value here differs from its default and is set before Begin, so the model takes them
    // as the options of entry. Difficulty is the one that Defaults must leave at 3.
    Options::Block.Display.Size[0] = 1920, Options::Block.Display.Size[1] = 1080;
    Options::Block.Display.Preset = 0;
    Options::Block.Sound.Levels[1] = 0.1f;
    Options::Block.Misc.TooltipLevel = 0;
    Options::Block.Misc.Tutorials = 0;
    Options::Block.Misc.DifficultyLevel = 3;
    model_.Begin();
    model_.Defaults();
    const OptionsBlock& b = Options::Block;
    EXPECT_EQ(b.Display.Size[0], 0u);
    EXPECT_EQ(b.Display.Preset, 3u);
    EXPECT_EQ(b.Display.Mode, DM_WINDOW);
    EXPECT_EQ(b.Sound.Levels[1], 1.0f);
    EXPECT_EQ(b.Misc.TooltipLevel, 2u);
    EXPECT_EQ(b.Misc.Tutorials, 1u);
    EXPECT_EQ(b.Misc.DifficultyLevel, 3u) << "not a display or sound option";
    // Going from 1920x1080 back to 0x0 is a change of display size, which needs a game restart.
    EXPECT_TRUE(model_.GameRestartNeeded);
}

// OK's files: Display, Sound and Misc (never Multiplayer), with the custom
// preset, which reads back; a file that cannot be written is named.
TEST_F(OptionsModelTest, SaveWritesThreeFilesWithTheCustomPresetAndNamesAFailure) {
    quarn::test::TempDir dir;
    // Nothing here creates this folder, so a successful save also shows that it gets made.
    const std::filesystem::path user = dir.Path() / "user";
    Options::SetFolders(dir.Path().c_str(), user.c_str());
    model_.SetFlag(0x1, false);
    std::string failed;
    // Save is static and has no model's Working to read; it can see the cleared flag only because
    // SetFlag has already put it into Options::Block.
    ASSERT_TRUE(OptionsModel::Save(&failed));
    EXPECT_TRUE(failed.empty());
    for (const char* f : {"Display.ini", "Sound.ini", "Misc.ini"}) EXPECT_TRUE(std::filesystem::exists(user / f)) << f;
    EXPECT_FALSE(std::filesystem::exists(user / "Multiplayer.ini"));
    EXPECT_NE(quarn::test::TempDir::Read(user / "Display.ini").find("\tPreset 4\r\n"), std::string::npos);
    // Puts the preset back to 3 first, so the 4 found after reading must have come from the file.
    Options::ResetToDefaults();
    Options::Read(nullptr);
    EXPECT_EQ(Options::Block.Display.Preset, 4u) << "the custom preset reads back";

    // The Sound file cannot be replaced: a folder has its name.
    std::filesystem::remove(user / "Sound.ini");
    // A folder of that name blocks the file even for a user who may write everywhere. The file has
    // to be removed beforehand, since a folder cannot be created over it.
    std::filesystem::create_directories(user / "Sound.ini");
    EXPECT_FALSE(OptionsModel::Save(&failed));
    EXPECT_EQ(failed, (user / "Sound.ini").string());
    // The folders are process-wide; left set, they would point later tests at the temporary folder
    // of this one.
    Options::SetFolders(nullptr, nullptr);
}

}  // namespace
