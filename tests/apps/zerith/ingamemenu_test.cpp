// The in-game menu in the running game: Esc on the star-map start opens it
// over the still running frames, a click on "Main menu" asks Yes/No, and
// Enter answers Yes and goes to the main menu.
#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The picture is 320 x 240; the six 256 x 32 command buttons stand 10 apart
// from y = -1, centred: button i spans y = -1 + 42 i .. +32, x = 32 .. 288.
constexpr int kButtonTop(int i) { return -1 + 42 * i; }

TEST(ZerithIngameMenu, EscOpensTheMenuAndMainMenuAsksThenLeavesForTheMainMenu) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    BlackHomeSky(root);
    const std::string script =
        "wait 60\nkey esc\nwait 30\nwaitms 1100\nkey ctrl+h\nwait 3\n"
        "move 160 " + std::to_string(kButtonTop(5) + 16) + "\nwait 3\n"
        "click left 160 " + std::to_string(kButtonTop(5) + 16) + "\nwait 10\nkey enter\nwait 30\nkey ctrl+q\n";
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=30"}, {"/nolau", "starmap"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");

    // Frames go on while the menu is open: the frame counter, which logs
    // once a second of the clock, logs between the Esc and the screenshot.
    const size_t esc = log.find("taking a mini shot");
    const size_t shot = log.find("screenshot \"", esc == std::string::npos ? 0 : esc);
    ASSERT_NE(esc, std::string::npos) << log;
    ASSERT_NE(shot, std::string::npos) << log;
    EXPECT_NE(log.substr(esc, shot - esc).find("frames in the last second"), std::string::npos) << log;

    // Yes leads to the main menu: world state 16, then screen 7.
    const size_t state16 = log.find("world view: world state 16", shot);
    ASSERT_NE(state16, std::string::npos) << log;
    EXPECT_NE(log.find("world view: screen 7", state16), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // The screenshot shows the menu: the command buttons' dark blue over a
    // darkened picture, and their captions.
    const std::string bmp = OneScreenshot(root);
    ASSERT_FALSE(bmp.empty());
    int bluish = 0, bright = 0, total = 0;
    for (int y = kButtonTop(1) + 3; y < kButtonTop(1) + 29; ++y)
        for (int x = 40; x < 280; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
            ++total;
            bluish += b > r + 4 && b < 90;
            bright += r > 150 && g > 150 && b > 150;
        }
    EXPECT_GT(bluish, total / 2) << "the item picture fills the button";
    EXPECT_GT(bright, 20) << "the caption is drawn";
    EXPECT_LT(bright, total / 4) << "a caption, not a bright picture";
}

}  // namespace
