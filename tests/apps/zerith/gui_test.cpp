// The game program's legacy GUI: zerith started headless on a copy of the
// demo game folder loads the GUI root after the universe, draws the demo
// window over the scene and routes the mouse to it; without the glow
// texture the game cannot start.
#include <cmath>
#include <regex>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The demo window at the 320 x 240 window: GUI units times 320 / 1024.
constexpr float kScale = 320.0f / 1024.0f;
int Px(float gui) { return int(std::lround(gui * kScale)); }

// Where the game's own load time of the GUI root is logged (npos: nowhere).
size_t GuiLoadTimeLine(const std::string& log) {
    std::smatch m;
    return std::regex_search(log, m, std::regex("Loadtime GUISpace:[0-9]")) ? size_t(m.position(0))
                                                                            : std::string::npos;
}

// Pixels of the interface's blues (frames, grid, knob) in a rectangle.
int BluePixels(const std::string& bmp, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            const int r = int((p >> 16) & 255), b = int(p & 255);
            const int g = int((p >> 8) & 255);
            // The window's lit frame and text blues; the sky's are darker.
            n += p >= 0 && b >= 200 && b > r + 80 && g >= 100;
        }
    return n;
}

// The interface is told apart by its blue: the game folder loses its meshes
// (no ships, shields or wormholes), its home system's sky goes black and its
// sun too faint to glare (the glare's rays and streak are pale blue and
// stand wherever the camera has turned by the time of the screenshot), so
// that little behind the window is blue. Without meshes the program runs
// the fleet showcase ("fleet"), which then stays empty, instead of a
// battle whose ships need them.
void BlackSky(const fs::path& root) {
    fs::remove_all(root / "meshes");
    BlackHomeSky(root);
    const fs::path sol = root / "universe" / "systems" / "sol.system";
    std::string text = Slurp(sol);
    const size_t sun = text.find("Type 1", text.find("CELESTIAL"));
    ASSERT_NE(sun, std::string::npos);
    text.insert(text.find('\n', sun) + 1, "\tSize 0.000001\n");
    std::ofstream(sol, std::ios::binary) << text;
}

TEST(ZerithGui, StartsWithTheGuiRootAndTheDemoWindowTakesTheMouse) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {"gui"});
    BlackSky(root);
    // The demo window stands at (40, 30); its stepped slider (5 steps) at
    // (10, 180), 200 wide: a press 60 % along it is step 2.
    const int sx = Px(40 + 10 + 0.6f * 200), sy = Px(30 + 190);
    const std::string script = "wait 3\nkey ctrl+h\nwait 1\nmove " + std::to_string(sx) + " " +
                               std::to_string(sy) + "\nwait 1\nclick left " + std::to_string(sx) + " " +
                               std::to_string(sy) + "\nwait 2\nkey ctrl+q\n";
    // Ctrl+Q ends the game: Esc goes to the GUI first, and the slider the
    // click gave the keyboard to takes it.
    const int code = RunZerith(root, script, {}, {"fleet"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    // The root loads after the universe, with its load time; the window opens.
    const size_t universe = log.find("campaign \"Quarn Demo Campaign\"");
    const size_t loaded = GuiLoadTimeLine(log);
    ASSERT_NE(universe, std::string::npos) << log;
    ASSERT_NE(loaded, std::string::npos) << log;
    EXPECT_LT(universe, loaded);
    EXPECT_NE(log.find("Loadtime GUISpace::LoadContainers:"), std::string::npos) << log;
    EXPECT_NE(log.find("legacy GUI: window \"gui\\demo\" open with 9 components"), std::string::npos) << log;
    // The press reached the slider through the root and the window: its
    // event 4000 + 2 x 65536 went to the window's owner.
    EXPECT_NE(log.find("legacy GUI event 102 \"slider\" 20000"), std::string::npos) << log;
    EXPECT_NE(log.find("legacy GUI event 102 \"slider\" 135072"), std::string::npos) << log;

    const std::string bmp = OneScreenshot(root);
    ASSERT_FALSE(bmp.empty());
    // The window's frame, grid and rectangles in its place (40, 30)-(440,
    // 330); none of the interface's blue beside it, above the fleet.
    const int inside = BluePixels(bmp, Px(40), Px(30), Px(440), Px(330));
    EXPECT_GE(inside, 150);
    EXPECT_LT(BluePixels(bmp, Px(480), Px(100), 319, Px(280)) * 20, inside);
    // The frame's left edge runs down the window's left side.
    int edge = 0;
    for (int y = Px(60); y <= Px(300); ++y) edge += BluePixels(bmp, Px(40) - 1, y, Px(40) + 1, y) > 0;
    EXPECT_GE(edge, Px(300) - Px(60) - 2);
}

TEST(ZerithGui, AcrossThreeMonitorsTheWindowsStandOnTheMiddleOne) {
    // Mode 2 spreads the GUI frame over all three monitors: windows move
    // right by a third of the window (320 pixels at 0.9375 pixels a unit);
    // mode 1 centres the frame on the middle monitor already.
    struct Case {
        int mode;
        int units;
    } cases[] = {{2, 341}, {1, 0}};
    for (const Case& c : cases) {
        quarn::test::TempDir tmp;
        const fs::path root = fs::path(tmp.Path()) / "game";
        MakeGameCopy(root, {"gui"});
        BlackSky(root);
        std::string display = Slurp(root / "options" / "Display.ini");
        const size_t at = display.find("TripleHead 0");
        ASSERT_NE(at, std::string::npos);
        display[at + 11] = char('0' + c.mode);
        std::ofstream(root / "options" / "Display.ini", std::ios::binary) << display;
        // Ctrl+Q ends the game (the demo window's components take Esc).
        const int code = RunZerith(root, "wait 3\nkey ctrl+h\nwait 2\nkey ctrl+q\n", {}, {"fleet"});
        const std::string log = Slurp(root / "log" / "zerith.log");
        EXPECT_EQ(code, 0) << c.mode;
        EXPECT_NE(log.find("windows moved right by " + std::to_string(c.units) + " units"), std::string::npos)
            << c.mode << "\n"
            << log;
        const std::string bmp = OneScreenshot(root, 960, 240);
        ASSERT_FALSE(bmp.empty()) << c.mode;
        // The rows of the window (the fleet's ships lie below them).
        EXPECT_GE(BluePixels(bmp, 320, 0, 639, Px(330)), 150) << c.mode;
    }
}

TEST(ZerithGui, BrokenGuiDataEndsStartUpWithCodeThreeAndSaysWhy) {
    struct Case {
        const char* what;
        std::vector<const char*> removed;   // files below the game folder
        const char* demo;                   // the demo window's text, or null: the demo's own
        std::vector<std::string> expected;  // in the log
    } cases[] = {
        {"no glow texture",
         {"textures/fx/bluelace.tex"},
         nullptr,
         {"GUISpace: glow texture \"fx\\bluelace\" not found", "Assertion failed."}},
        // A font is found under its code page's name or its plain name.
        {"no font",
         {"textures/fonts/aero__1252.tex", "textures/fonts/aero.tex"},
         nullptr,
         {"GUISpace: font texture \"fonts\\aero\" not found", "Assertion failed."}},
        {"unknown component",
         {},
         "40 30 400 300\nRECT \"r\" 0 0 10 10\nEND\nWIDGET \"w\" 0 0 1 1\nEND\n",
         {"INPUT ERROR", "File: gui\\demo.gui\nLine: 4", "Description: Invalid keyword"}},
        {"unknown template",
         {},
         "40 30 400 300\nCONTAINER \"c\" 0 0 10 10\n\tPreDefined \"panels\\nowhere\"\n",
         {"File: gui\\demo.gui\nLine: 3", "Unknown container template panels\\nowhere"}},
    };
    for (const Case& c : cases) {
        quarn::test::TempDir tmp;
        const fs::path root = fs::path(tmp.Path()) / "game";
        MakeGameCopy(root, {"gui"});
        for (const char* f : c.removed) ASSERT_TRUE(fs::remove(root / f)) << c.what << ": " << f;
        if (c.demo) std::ofstream(root / "gui" / "demo.gui", std::ios::binary) << c.demo;
        // The demo window opens with the fleet showcase.
        const int code = RunZerith(root, "wait 3\nkey ctrl+q\n", {}, {"fleet"});
        const std::string log = Slurp(root / "log" / "zerith.log");
        EXPECT_EQ(code, 3) << c.what;
        for (const std::string& e : c.expected)
            EXPECT_NE(log.find(e), std::string::npos) << c.what << ": " << e << "\n" << log;
        EXPECT_EQ(log.find("game shutdown after"), std::string::npos) << c.what;
        if (!c.removed.empty()) EXPECT_EQ(GuiLoadTimeLine(log), std::string::npos) << c.what;
    }
}

}  // namespace
