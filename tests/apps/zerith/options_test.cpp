// The options screen in the running game at 1024 x 768: Esc on the star-map
// start opens the in-game menu, its Options command shows the options
// screen (frame and menu panel in the screenshot); moving the music slider
// and cancelling writes no option file; switching Trilinear off and
// pressing Enter writes the custom preset into the user's Display options
// and goes back to the star map.
#include <algorithm>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

constexpr int kW = 1024, kH = 768;
// The in-game menu's six commands stand 10 apart, centred on the window;
// Options is the fifth (y 429 .. 463 for items of 30 to 32 pixels).
constexpr int kOptionsCommandY = 446;
// The options screen's menu items: OK, Cancel, Defaults (centres).
constexpr int kCancelY = 616;
// Rows of the options screen at this size (the screen's own test pins them).
constexpr int kMusicSliderX = 855, kMusicSliderY = 202;
constexpr int kTrilinearX = 230, kTrilinearY = 280;

// A game copy with a 1024 x 768 window and a black sky.
void MakeCopy(const fs::path& root) {
    MakeGameCopy(root, {}, 1024, 768);
    BlackHomeSky(root);
}

// The user's option file of that name, wherever the user folder is; empty
// when there is none.
fs::path UserFile(const fs::path& root, const std::string& name) {
    const fs::path user = root.parent_path() / "user";
    if (!fs::exists(user)) return {};
    for (const auto& e : fs::recursive_directory_iterator(user))
        if (e.path().filename() == name) return e.path();
    return {};
}

std::string OpenOptions() {
    return "wait 60\nkey esc\nwait 30\nmove 512 " + std::to_string(kOptionsCommandY) + "\nwait 3\nclick left 512 " +
           std::to_string(kOptionsCommandY) + "\nwait 30\n";
}

// Runs the game from the star-map start with the script; the log, after
// checking that the game ended with 0.
std::string RunFromStarMap(const fs::path& root, const std::string& script) {
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=30"}, {"/nolau", "starmap"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    return Slurp(root / "log" / "zerith.log");
}

TEST(ZerithOptions, OptionsShowAndCancelAfterTheMusicSliderWritesNothing) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeCopy(root);
    const std::string slider = std::to_string(kMusicSliderX) + " " + std::to_string(kMusicSliderY);
    const std::string cancelAt = "512 " + std::to_string(kCancelY);
    const std::string script = OpenOptions() + "move " + slider + "\nwait 3\nclick left " + slider +
                               "\nwait 5\nkey ctrl+h\nwait 3\nmove " + cancelAt + "\nwait 3\nclick left " + cancelAt +
                               "\nwait 30\nkey ctrl+q\n";
    const std::string log = RunFromStarMap(root, script);
    const size_t options = log.find("world view: screen 5");
    ASSERT_NE(options, std::string::npos) << log;
    EXPECT_NE(log.find("world view: screen", options + 10), std::string::npos) << "Cancel goes back\n" << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    for (const char* f : {"Display.ini", "Sound.ini", "Misc.ini"}) EXPECT_TRUE(UserFile(root, f).empty()) << f;

    // The screenshot shows the template: the frame's textured edges at the
    // window's sides and the menu panel's items at the bottom centre, over
    // the black background.
    // One screenshot, after the slider's click (shots are named by the
    // second, so two in one second would be one file).
    const std::string bmp = OneScreenshot(root, kW, kH);
    ASSERT_FALSE(bmp.empty());
    struct Count {
        int total = 0, coloured = 0, bluish = 0, bright = 0;
    };
    auto count = [&](int x0, int y0, int x1, int y1) {
        Count c;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const int64_t p = BmpPixel(bmp, x, y);
                const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
                ++c.total;
                c.coloured += std::max({r, g, b}) > 24;
                c.bluish += b > r + 4;
                c.bright += r > 150 && g > 150 && b > 150;
            }
        return c;
    };
    for (int x0 : {18, kW - 46}) {
        const Count edge = count(x0, 300, x0 + 28, 380);
        EXPECT_GT(edge.coloured, edge.total * 3 / 4) << "frame edge at x " << x0;
    }
    const Count cancel = count(400, 620, 620, 640);
    EXPECT_GT(cancel.bluish, cancel.total / 2) << "the Cancel item's picture";
    EXPECT_GT(cancel.bright, 10) << "its caption";
    EXPECT_LT(cancel.bright, cancel.total / 4);
    const Count title = count(420, 20, 600, 60);
    EXPECT_GT(title.bright, 20) << "the title";

    // The click moved the music slider's knob away from the right end,
    // where the dialog slider's knob, 24 above, still stands.
    int changed = 0;
    for (int y = kMusicSliderY - 4; y <= kMusicSliderY + 4; ++y)
        for (int x = kMusicSliderX + 66; x < kMusicSliderX + 82; ++x)
            changed += BmpPixel(bmp, x, y) != BmpPixel(bmp, x, y - 24);
    EXPECT_GT(changed, 20) << "the knob moved";
}

TEST(ZerithOptions, TrilinearOffThenOkWritesTheCustomPresetAndGoesBack) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeCopy(root);
    const std::string row = std::to_string(kTrilinearX) + " " + std::to_string(kTrilinearY);
    const std::string script = OpenOptions() + "move " + row + "\nwait 3\nclick left " + row +
                               "\nwait 5\nkey enter\nwait 30\nkey ctrl+q\n";
    const std::string log = RunFromStarMap(root, script);
    const size_t options = log.find("world view: screen 5");
    ASSERT_NE(options, std::string::npos) << log;
    const size_t back = log.find("world view: screen", options + 10);
    ASSERT_NE(back, std::string::npos) << log;
    EXPECT_EQ(log.find("world view: screen 5", back), std::string::npos) << log;
    const fs::path display = UserFile(root, "Display.ini");
    ASSERT_FALSE(display.empty());
    const std::string text = Slurp(display);
    EXPECT_NE(text.find("\tPreset 4\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tFlags { FE FF FE FF }"), std::string::npos) << text;
    EXPECT_FALSE(UserFile(root, "Sound.ini").empty());
    EXPECT_FALSE(UserFile(root, "Misc.ini").empty());
}

}  // namespace

// OK with an option file that cannot be written (a folder has its name)
// names the file in a message box; Enter closes it and the screen goes back.
TEST(ZerithOptions, OkThatCannotWriteAnOptionFileSaysSo) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeCopy(root);
    const fs::path blocked = root.parent_path() / "user" / "Quarn" / "Display.ini";
    fs::create_directories(blocked);
    const std::string row = std::to_string(kTrilinearX) + " " + std::to_string(kTrilinearY);
    const std::string script = OpenOptions() + "move " + row + "\nwait 3\nclick left " + row +
                               "\nwait 5\nkey enter\nwait 20\nkey ctrl+h\nwait 3\nkey enter\nwait 30\nkey ctrl+q\n";
    const std::string log = RunFromStarMap(root, script);
    const size_t options = log.find("world view: screen 5");
    ASSERT_NE(options, std::string::npos) << log;
    const size_t failed = log.find("the option file \"" + blocked.string() + "\" could not be written", options);
    ASSERT_NE(failed, std::string::npos) << log;
    const size_t shot = log.find("screenshot \"", failed);
    ASSERT_NE(shot, std::string::npos) << log;
    EXPECT_NE(log.find("world view: screen", shot), std::string::npos) << "the screen goes back once answered\n" << log;
    EXPECT_TRUE(fs::is_directory(blocked));
    // The box stands in the middle of the screen with its two lines of text.
    const std::string bmp = OneScreenshot(root, kW, kH);
    ASSERT_FALSE(bmp.empty());
    int bright = 0;
    for (int y = 350; y < 378; ++y)
        for (int x = 380; x < 640; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            bright += (p >> 16 & 255) > 150 && (p >> 8 & 255) > 150 && (p & 255) > 150;
        }
    EXPECT_GT(bright, 100) << "the message box's text";
}
