// The options screen at 1024 x 768 on a headless GL device with the demo
// game's textures and font: where its rows lie, what clicking them does to
// the live options and the device, the presets shown on every row, rows the
// device cannot do, the keys, and OK and Cancel with the option files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "basic/files/options.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guiscreen.h"
#include "newgui/values/gvalues.h"
#include "screens/frame/framefixture.h"
#include "screens/frame/gmessagebox.h"
#include "screens/frontend/gboxtitle.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/options/goptioncontrols.h"
#include "screens/options/gsmainoptions.h"
#include "script/texts.h"
#include "support/tempdir.h"

namespace {

constexpr int kW = 1024, kH = 768;

// The program's effects on the test device, with the device's capabilities
// narrowed by a mask (a device that cannot do some features).
class MaskedEffects : public OptionsEffects {
public:
    // All ones lets every capability through. A test that wants fewer clears bits before Open(),
    // so that the rows are right from the moment the screen exists.
    uint32_t mask = 0xFFFFFFFFu;
    OptionsEffects& fx = ProgramOptionsEffects();
    // Asks the real device first and then drops the masked bits: with mask ~0x18, a question about
    // 0x10 gives 0 even on a device that has the feature, while 0x4 is answered by the device
    // alone.
    uint32_t Caps(uint32_t a) override { return fx.Caps(a) & mask; }
    void SetStageFilters(bool t, bool a) override { fx.SetStageFilters(t, a); }
    void SetRenderSwitch(uint32_t bit, bool on) override { fx.SetRenderSwitch(bit, on); }
    // The two scene questions have fixed answers and are not forwarded, so the results here do not
    // depend on a scene being loaded.
    bool HasBattleScene() override { return false; }
    bool HasSystemScene() override { return false; }
    void SetGlowFrames(bool on) override { fx.SetGlowFrames(on); }
    void SetGamma(float g) override { fx.SetGamma(g); }
    void PauseAllSounds() override { fx.PauseAllSounds(); }
    void SetVolumeLevel(uint32_t l, int32_t v) override { fx.SetVolumeLevel(l, v); }
    void SetTooltips(bool e, int32_t l) override { fx.SetTooltips(e, l); }
};

// The game-screen fixture at 1024 x 768; the options screen's own pictures
// are the demo game's, so its layout is the game's.
class MainOptionsTest : public frametest::FrameTest {
protected:
    // Set in the constructor because gtest runs it before SetUp, so the size is already in place
    // when the base fixture starts.
    MainOptionsTest() { width_ = kW, height_ = kH; }
    void SetUp() override {
        FrameTest::SetUp();
        // A skip or fatal failure inside the base SetUp only returns from that function, so it has
        // to be asked for here before the options are touched.
        if (IsSkipped() || HasFatalFailure()) return;
        // Options::Block is global and the screen changes it live, so it is copied before the
        // reset and put back in TearDown; otherwise one test's choices would leak into the next.
        savedBlock_ = Options::Block;
        Options::ResetToDefaults();
        Options::Block.Display.Mode = DM_WINDOW;
        // The second folder is where the tests look for written option files. It is only named
        // here, not created, which lets a test tell that nothing was written from the folder being
        // absent.
        Options::SetFolders(dir_.Path().c_str(), (dir_.Path() / "user").c_str());
    }
    void TearDown() override {
        // The screen goes first, while the message source and effects it was given pointers to are
        // still alive; the base fixture is taken down last.
        options_.reset();
        Options::SetFolders(nullptr, nullptr);
        Options::Block = savedBlock_;
        FrameTest::TearDown();
    }
    // Starting values that a test wants to see on the rows must be in Options::Block before this
    // call. The returned reference is good until the next Open() or options_.reset().
    GSMainOptions& Open() {
        // Without this, make_unique would build the new screen while the old one still existed,
        // since the assignment destroys the old one only afterwards.
        options_.reset();
        options_ = std::make_unique<GSMainOptions>(&gui_.Source(), &fx_);
        options_->Show(false);
        options_->SetCursor(0);
        gui_.Frame(0.05f);
        return *options_;
    }
    // A left click at the centre of an absolute rectangle.
    void Click(const guiRect& r) {
        // The centre is cut to whole pixels, so a rectangle from 10 to 15 is clicked at 12.
        const int x = int((r.x1 + r.x2) / 2), y = int((r.y1 + r.y2) / 2);
        gui_.Move(x, y);
        gui_.LeftDown();
        gui_.LeftUp();
        // One frame runs after the click so that work done per frame is finished before the test
        // looks at the result.
        gui_.Frame(0.05f);
    }
    // Box i of a chain, in screen pixels.
    static guiRect ChainBox(GOptionsChain* c, int i) {
        // BoxRect is relative to the chain, so the chain's own corner is added: a box at 24..56 in
        // a chain at 100 lies at 124..156 on the screen.
        const guiRect& b = c->BoxRect(i);
        const guiRect& a = c->AbsRect();
        return {a.x1 + b.x1, a.y1 + b.y1, a.x1 + b.x2, a.y1 + b.y2};
    }
    // Reads the state back from the device, not from the options, so it shows that a choice really
    // reached the device.
    uint32_t MipFilter(uint32_t stage) { return gui_.Space().Device->GetSamplerState(stage, GFXSAMP_MIPFILTER); }
    std::filesystem::path User() { return dir_.Path() / "user"; }

    quarn::test::TempDir dir_;
    OptionsBlock savedBlock_;
    MaskedEffects fx_;
    // Declared after fx_, so it is destroyed before the effects object it points to.
    std::unique_ptr<GSMainOptions> options_;
};

// Where things lie at 1024 x 768. The whole-program test clicks the music
// slider and the Trilinear row at these places.
TEST_F(MainOptionsTest, LayoutAt1024x768) {
    GSMainOptions& s = Open();
    const GRect4& c = s.ContentRect();
    const guiRect& frame = s.ContentFrame()->Rect();
    EXPECT_FLOAT_EQ(frame.x1, c.Left - 4);
    EXPECT_FLOAT_EQ(frame.y2, c.Bottom + 4);
    const float X1 = c.Left + 12, Y1 = c.Top + 12, X2 = c.Right - 12, Y2 = c.Bottom - 12;
    // The left column takes 69.2% of the inner width, rounded to the nearest whole pixel: an inner
    // width of 900 would give 622.8, hence 623.
    const float w = std::floor((X2 - X1) * 0.692f + 0.5f);
    const guiRect& render = s.Box(0)->Rect();
    EXPECT_FLOAT_EQ(render.x1, X1);
    EXPECT_FLOAT_EQ(render.x2, X1 + w);
    EXPECT_FLOAT_EQ(render.y2, Y2);
    const guiRect& sound = s.Box(3)->Rect();
    EXPECT_FLOAT_EQ(sound.x1, X1 + w + 8);
    EXPECT_FLOAT_EQ(sound.y1, Y1 + 11);
    EXPECT_FLOAT_EQ(sound.y2, Y1 + 181);
    const guiRect& misc = s.Box(4)->Rect();
    EXPECT_FLOAT_EQ(misc.y1, sound.y2 + 8);
    EXPECT_FLOAT_EQ(misc.y2, sound.y2 + 166);
    // Rows: the size selector and gamma slider 180 right of the labels; the
    // details box's Trilinear row 46 below its texture-quality control; the
    // sliders of the sound box 150 in, every 24 from 30 below its top row.
    const float ix1 = render.x1 + 8, iy1 = render.y1 + 38;
    EXPECT_FLOAT_EQ(s.DisplaySize()->AbsRect().x1, ix1 + 180);
    EXPECT_FLOAT_EQ(s.GammaSlider()->AbsRect().y1, iy1 + 24);
    EXPECT_FLOAT_EQ(s.GammaSlider()->AbsRect().y2, iy1 + 35);
    EXPECT_FLOAT_EQ(s.Quality()->AbsRect().y1, iy1 + 48);
    const guiRect& details = s.Box(1)->Rect();
    EXPECT_FLOAT_EQ(details.y1, iy1 + 76);
    EXPECT_FLOAT_EQ(s.Box(2)->Rect().x1, details.x2 + 8);
    EXPECT_FLOAT_EQ(s.TexQuality()->AbsRect().y1, details.y1 + 38);
    EXPECT_FLOAT_EQ(s.FlagRow(0x1)->AbsRect().y1, details.y1 + 38 + 46);
    EXPECT_FLOAT_EQ(s.FlagRow(0x10)->AbsRect().y1, details.y1 + 38 + 46 + 4 * 24);
    EXPECT_FLOAT_EQ(s.ModelDetail()->AbsRect().y1, details.y1 + 38 + 46 + 4 * 24 + 32);
    // The same step of 46 as from texture quality to its first flag row: a radio group is 38 high,
    // which leaves 8 pixels below it.
    EXPECT_FLOAT_EQ(s.FlagRow(0x1000)->AbsRect().y1, s.ModelDetail()->AbsRect().y1 + 46);
    EXPECT_FLOAT_EQ(s.FlagRow(0x8000)->AbsRect().y1, s.Box(2)->Rect().y1 + 38 + 9 * 24);
    EXPECT_FLOAT_EQ(s.VolumeSlider(2)->AbsRect().x1, sound.x1 + 8 + 150);
    // 78 is 30 for the first slider plus two steps of 24, as index 2 is the third slider.
    EXPECT_FLOAT_EQ(s.VolumeSlider(2)->AbsRect().y1, sound.y1 + 38 + 78);
    EXPECT_FLOAT_EQ(s.CamTurnRow()->AbsRect().y1, misc.y1 + 38 + 94);
    // Every row lies inside the content rectangle.
    for (guiControl* r : {static_cast<guiControl*>(s.FlagRow(0x1000)), static_cast<guiControl*>(s.FlagRow(0x8000)),
                          static_cast<guiControl*>(s.CamTurnRow())})
        EXPECT_LE(r->AbsRect().y2, c.Bottom) << r->Name();
    // The points the whole-program test clicks.
    auto inside = [](const guiRect& r, float x, float y) { return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2; };
    // If a layout change breaks these two lines, the click points in the whole-program test have
    // to move as well.
    EXPECT_TRUE(inside(s.VolumeSlider(2)->AbsRect(), 855, 202));
    EXPECT_TRUE(inside(s.FlagRow(0x1)->AbsRect(), 230, 280));
}

TEST_F(MainOptionsTest, TrilinearOffSwitchesTheMipFilterAtOnceAndShowsCustom) {
    GSMainOptions& s = Open();
    // The test needs the row to start on and the preset to be 3; otherwise the click would switch
    // the filter on or the change to custom would prove nothing.
    ASSERT_EQ(s.FlagRow(0x1)->Current(), 1);
    ASSERT_EQ(s.Quality()->Selected(), 3);
    Click(s.FlagRow(0x1)->AbsRect());
    EXPECT_EQ(s.FlagRow(0x1)->Current(), 0);
    EXPECT_EQ(MipFilter(0), uint32_t(GFXTEXF_POINT));
    EXPECT_EQ(MipFilter(1), uint32_t(GFXTEXF_POINT));
    EXPECT_EQ(s.Quality()->Selected(), int32_t(kPresetCustom));
    EXPECT_EQ(Options::Block.Display.Preset, kPresetCustom);
    EXPECT_EQ(Options::Block.Display.FlagBits() & 0x1u, 0u);
}

TEST_F(MainOptionsTest, PresetsShowOnEveryRow) {
    GSMainOptions& s = Open();
    Click(ChainBox(s.Quality(), 1));  // Medium
    EXPECT_EQ(s.TexQuality()->Selected(), 1);
    // Choice indexes start one below the stored quality: index 1 stands for MeshQuality 2.
    EXPECT_EQ(s.ModelDetail()->Selected(), 1);  // MeshQuality 2
    // 0x3760 holds the bits 0x20, 0x40, 0x100, 0x200, 0x400, 0x1000 and 0x2000. So row 0x20 must
    // show 1 and row 0x1 must show 0.
    for (const OptionFlagRow& r : OptionFlagRows)
        EXPECT_EQ(s.FlagRow(r.Bit)->Current(), (0x3760u & r.Bit) ? 1 : 0) << r.TextKey;
    EXPECT_EQ(Options::Block.Display.TexQuality, 1u);

    Click(ChainBox(s.Quality(), 4));  // Custom: nothing changes
    // The stored preset stays at Medium and does not become kPresetCustom: custom is reached by
    // changing a row, not by clicking its box.
    EXPECT_EQ(Options::Block.Display.Preset, 1u);
    EXPECT_EQ(Options::Block.Display.FlagBits(), 0x3760u);

    Click(ChainBox(s.Quality(), 0));  // Low: MeshQuality 0 has no choice
    EXPECT_EQ(s.ModelDetail()->Selected(), -1);
    EXPECT_EQ(s.FlagRow(0x1)->Current(), 0);
    EXPECT_EQ(MipFilter(0), uint32_t(GFXTEXF_POINT));

    // Picking a model detail again makes the preset custom.
    const guiRect& a = s.ModelDetail()->AbsRect();
    // ChoiceRect is relative to the radio group, so the group's corner is added before clicking,
    // as ChainBox does for chains.
    const guiRect& hi = s.ModelDetail()->ChoiceRect(1);
    Click({a.x1 + hi.x1, a.y1 + hi.y1, a.x1 + hi.x2, a.y1 + hi.y2});
    EXPECT_EQ(Options::Block.Display.MeshQuality, 2u);
    EXPECT_EQ(s.Quality()->Selected(), int32_t(kPresetCustom));
}

TEST_F(MainOptionsTest, RowsTheDeviceCannotDoAreDisabledAndOff) {
    // Must come before Open(), which builds the rows from what the device can do.
    fx_.mask = ~(0x8u | 0x10u);
    GSMainOptions& s = Open();
    for (uint32_t bit : {0x8u, 0x10u}) {
        EXPECT_FALSE(s.FlagRow(bit)->Enabled()) << bit;
        EXPECT_EQ(s.FlagRow(bit)->Current(), 0) << bit;
    }
    EXPECT_TRUE(s.FlagRow(0x4)->Enabled());
    Click(s.FlagRow(0x10)->AbsRect());
    EXPECT_EQ(s.FlagRow(0x10)->Current(), 0);
    // The row shows off only because of the device. The stored flag keeps its default, so the
    // preset still matches and stays 3 instead of turning custom.
    EXPECT_EQ(Options::Block.Display.FlagBits() & 0x10u, 0x10u) << "the bit itself stays";
    EXPECT_EQ(Options::Block.Display.Preset, 3u);
}

TEST_F(MainOptionsTest, UnknownSizeShowsDesktopAndControlsSetFromCodeSendNothing) {
    // 1600 x 900 matches no entry of the size selector, which then falls back to entry 0. Gamma 3
    // shows as the slider's top value, 1.
    Options::Block.Display.Size[0] = 1600, Options::Block.Display.Size[1] = 900;
    Options::Block.Display.Gamma = 3.0f;
    GSMainOptions& s = Open();
    EXPECT_EQ(s.DisplaySize()->Selected(), 0);
    EXPECT_FLOAT_EQ(s.GammaSlider()->Value(), 1.0f);
    // Building and showing the options changed nothing: no notification
    // came back from the rows that were set.
    EXPECT_EQ(Options::Block.Display.Size[0], 1600u);
    EXPECT_FALSE(s.Model().GameRestartNeeded);
    // Working is separate from the live Options::Block, so changing it and refreshing the rows
    // moves the slider alone. Slider 2 shows Levels[3], one index higher.
    s.Model().Working.Sound.Levels[3] = 0.5f;
    s.UpdateControls();
    EXPECT_FLOAT_EQ(s.VolumeSlider(2)->Value(), 0.5f);
    EXPECT_EQ(Options::Block.Sound.Levels[3], 1.0f) << "showing is not applying";
}

TEST_F(MainOptionsTest, DefaultsShowOnEveryRowAtOnce) {
    // Each value here differs from its default, so every check after the click proves that a row
    // really moved.
    Options::Block.Display.Size[0] = 1920, Options::Block.Display.Size[1] = 1080;
    Options::Block.Display.Preset = 0;
    Options::Block.Display.SetFlagBits(0);
    Options::Block.Sound.Levels[3] = 0.25f;
    Options::Block.Misc.TooltipLevel = 0;
    Options::Block.Misc.Subtitles = 0;
    GSMainOptions& s = Open();
    ASSERT_EQ(s.DisplaySize()->Selected(), 3);
    ASSERT_EQ(s.FlagRow(0x8000)->Current(), 0);
    // Item 2 of the menu restores the defaults; items 0 and 1 are OK and Cancel.
    Click(s.MenuItem(2)->AbsRect());
    EXPECT_EQ(s.DisplaySize()->Selected(), 0);
    EXPECT_EQ(s.Quality()->Selected(), 3);
    EXPECT_EQ(s.FlagRow(0x8000)->Current(), 1);
    EXPECT_FLOAT_EQ(s.VolumeSlider(2)->Value(), 1.0f);
    EXPECT_EQ(s.Tooltips()->Selected(), 2);
    EXPECT_EQ(s.SubtitlesRow()->Current(), 1);
    EXPECT_EQ(Options::Block.Misc.Subtitles, 1u) << "live at once";
    EXPECT_EQ(MipFilter(0), uint32_t(GFXTEXF_LINEAR));
}

TEST_F(MainOptionsTest, KeysRunOkAndCancelOnlyWithoutShiftOrCtrl) {
    GSMainOptions& s = Open();
    // Makes a change that Cancel would undo, so that the bit tells whether a key cancelled.
    Click(s.FlagRow(0x20)->AbsRect());
    ASSERT_EQ(Options::Block.Display.FlagBits() & 0x20u, 0u);
    for (bool ctrl : {false, true}) {
        // The first round holds Shift, the second Ctrl. Under each, both Enter (13) and Escape
        // (27) are tried and must do nothing.
        quarn::test::GuiHarness::Hold(!ctrl, ctrl, false);
        gui_.KeyDown(13);
        gui_.KeyUp(13);
        gui_.KeyDown(27);
        gui_.KeyUp(27);
        // The modifiers must be up again before the plain Escape below, or that key would be
        // ignored too.
        quarn::test::GuiHarness::ReleaseAll();
    }
    EXPECT_FALSE(std::filesystem::exists(User() / "Display.ini")) << "Shift+Enter and Ctrl+Enter write nothing";
    EXPECT_EQ(Options::Block.Display.FlagBits() & 0x20u, 0u) << "nor cancel";
    gui_.KeyDown(27);
    EXPECT_EQ(Options::Block.Display.FlagBits() & 0x20u, 0x20u) << "Escape cancels";
    EXPECT_FALSE(std::filesystem::exists(User() / "Display.ini"));
}

TEST_F(MainOptionsTest, OkWritesTheFilesAndTellsOfTheRestart) {
    struct Case {
        const char* name;
        // Going to another size and back still asks for a game restart, so the need is remembered
        // and not worked out from the final size. When both kinds are needed, the game restart is
        // the one announced.
        bool size, texture;
        const char* notice;
    } cases[] = {{"size and back", true, false, "mocap_GameRestartNeeded"},
                 {"texture only", false, true, "mocap_SceneRestartNeeded"},
                 {"both", true, true, "mocap_GameRestartNeeded"},
                 {"neither", false, false, nullptr}};
    for (const Case& c : cases) {
        // Clears the files of the round before, so that the checks below see only what this OK
        // wrote.
        std::filesystem::remove_all(User());
        Options::ResetToDefaults();
        GSMainOptions& s = Open();
        if (c.size) {
            // Entry 0 is already selected after the reset, and clicking a selected box sends
            // nothing, so entry 1 has to be chosen first.
            Click(ChainBox(s.DisplaySize(), 1));
            Click(ChainBox(s.DisplaySize(), 0));
        }
        if (c.texture) {
            const guiRect& a = s.TexQuality()->AbsRect();
            const guiRect& low = s.TexQuality()->ChoiceRect(0);
            Click({a.x1 + low.x1, a.y1 + low.y1, a.x1 + low.x2, a.y1 + low.y2});
        }
        s.OnMenuItem(0);
        EXPECT_TRUE(std::filesystem::exists(User() / "Display.ini")) << c.name;
        EXPECT_TRUE(std::filesystem::exists(User() / "Misc.ini")) << c.name;
        GMessageBox* box = s.MessageBox();
        ASSERT_NE(box, nullptr);
        if (c.notice) {
            EXPECT_EQ(box->Visibility(), GuiShown) << c.name;
            // The case holds a text key; the box shows the looked-up text in capitals, so the
            // search is for that form.
            EXPECT_NE(std::string(box->Text().c_str()).find(GetTextUpper(c.notice)), std::string::npos)
                << c.name << ": " << box->Text().c_str();
        } else {
            EXPECT_NE(box->Visibility(), GuiShown) << c.name;
        }
        // Closes the screen before the next round resets the options underneath it.
        options_.reset();
    }
}

// A file that cannot be written is named in a message box; the options the
// player chose stay live.
TEST_F(MainOptionsTest, OkThatCannotWriteAFileSaysWhich) {
    // A folder with the file's name stands in its place, so opening it for writing fails.
    std::filesystem::create_directories(User() / "Display.ini");
    GSMainOptions& s = Open();
    Click(s.FlagRow(0x1)->AbsRect());
    gui_.KeyDown(13);
    GMessageBox* box = s.MessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Visibility(), GuiShown);
    EXPECT_NE(std::string(box->Text().c_str()).find((User() / "Display.ini").string()), std::string::npos)
        << box->Text().c_str();
    EXPECT_EQ(Options::Block.Display.Preset, kPresetCustom);
    EXPECT_EQ(Options::Block.Display.FlagBits() & 0x1u, 0u);
}

TEST_F(MainOptionsTest, CancelAfterTheMusicSliderRestoresItAndWritesNothing) {
    GSMainOptions& s = Open();
    const guiRect& r = s.VolumeSlider(2)->AbsRect();
    // At full volume the knob stands at the right end, so a click 10 pixels from the left end is
    // well clear of it and lowers the level.
    gui_.Move(int(r.x1 + 10), int((r.y1 + r.y2) / 2));
    gui_.LeftDown();
    gui_.LeftUp();
    gui_.Frame(0.05f);
    ASSERT_LT(Options::Block.Sound.Levels[3], 1.0f) << "a click left of the knob lowers the music";
    s.OnMenuItem(1);
    EXPECT_EQ(Options::Block.Sound.Levels[3], 1.0f);
    // Even the user folder must not exist: neither moving the slider nor cancelling touches the
    // disk.
    EXPECT_FALSE(std::filesystem::exists(User()));
}

}  // namespace
