// The main menu in the running game at 1024 x 768: the default start shows
// it (screen 7) with its frame and buttons in the screenshot; its Options
// button opens the options screen and Esc there comes back; Esc on the
// menu opens no in-game menu; Quit ends the game with 0. With "/c
// mpoptions" the client options popup opens over it and Enter writes the
// user's Multiplayer options; over the server browser's client session it
// applies them to the session as well. With a mod the menu warns that the game may
// play differently.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/net/address.h"
#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The single main buttons at this size: centres of the left (Options) and
// right (Quit) one, set into the frame's bottom edge.
constexpr int kOptionsX = 185, kQuitX = 839, kButtonY = 724;

void MakeCopy(const fs::path& root) { MakeGameCopy(root, {}, 1024, 768); }

int Blue(int64_t p) { return int(p & 255); }
int Red(int64_t p) { return int((p >> 16) & 255); }

TEST(ZerithMainMenu, OptionsAndBackEscapeStaysQuitEnds) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeCopy(root);
    // The screenshot after the start's five-second fade-in.
    const std::string script = "wait 150\nkey ctrl+h\nwait 2\n" + Click(kOptionsX, kButtonY) +
                               "wait 20\nkey esc\nwait 20\nkey esc\nwait 10\n" + Click(kQuitX, kButtonY) +
                               "wait 900\nkey ctrl+q\n";
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=30"}, {"/nolau"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"world view: screen 7", "world view: screen 5", "world view: screen 7", "game shutdown after"});
    // Neither Esc opened the in-game menu, and Quit ended the game at once
    // (the closing Ctrl+Q comes 30 seconds later).
    EXPECT_EQ(log.find("taking a mini shot"), std::string::npos) << log;
    const size_t frames = log.find("game shutdown after ");
    ASSERT_NE(frames, std::string::npos);
    EXPECT_LT(std::stoi(log.substr(frames + 20)), 600) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    const std::string bmp = OneScreenshot(root, 1024, 768);
    ASSERT_FALSE(bmp.empty());
    // Both main buttons show their blue faces (beside their captions); the
    // frame's left edge is steel, not black.
    for (int x : {kOptionsX - 60, kQuitX + 60}) {
        const int64_t p = BmpPixel(bmp, x, kButtonY - 12);
        EXPECT_GT(Blue(p), Red(p) + 30) << x << ": " << std::hex << p;
    }
    EXPECT_GT(BmpPixel(bmp, 30, 300), 0x101010) << "the frame's left edge";
}

TEST(ZerithMainMenu, TheConsolesMpoptionsOpensTheClientOptionsAndEnterApplies) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeCopy(root);
    const std::string script = "wait 150\nkey ctrl+h\nwait 2\nkey enter\nwait 10\n" + Click(kQuitX, kButtonY) +
                               "wait 900\nkey ctrl+q\n";
    const int code =
        RunZerith(root, script, {"QUARN_FIXED_STEP=30", "QT_QPA_PLATFORM=offscreen"}, {"/nolau", "/c", "mpoptions"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"start form: console", "world view: screen 7", "game shutdown after"});
    EXPECT_EQ(log.find("not built yet: GMPClientOptions"), std::string::npos) << log;
    // Enter applied: the user's Multiplayer and Sound files were written.
    bool multiplayer = false, sound = false, display = false;
    const fs::path user = root.parent_path() / "user";
    if (fs::exists(user))
        for (const auto& e : fs::recursive_directory_iterator(user)) {
            multiplayer |= e.path().filename() == "Multiplayer.ini";
            sound |= e.path().filename() == "Sound.ini";
            display |= e.path().filename() == "Display.ini";
        }
    EXPECT_TRUE(multiplayer);
    EXPECT_TRUE(sound);
    EXPECT_FALSE(display);
    // The popup stood over the menu: its dark panel covers the window's
    // centre, where the menu alone shows its logo.
    const std::string bmp = OneScreenshot(root, 1024, 768);
    ASSERT_FALSE(bmp.empty());
    const int64_t centre = BmpPixel(bmp, 512 - 290, 384 + 200);
    EXPECT_LT(Red(centre) + Blue(centre), 0x60) << std::hex << centre;
}

// The server browser's MULTIPLAYER OPTIONS opens the client options over a
// running client session; Enter applies them to the session as well
// (voice off releases its voice connection) and writes the user's files,
// with nothing of the program missing on the way.
TEST(ZerithMainMenu, TheServerBrowsersClientOptionsApplyToItsSession) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeCopy(root);
    const std::string script = "wait 150\n" + Click(512, 709, 20) + "key enter\nwait 10\nkey ctrl+q\n";
    // A port of its own: no host of another program shows in the list.
    const int code = RunZerith(root, script,
                               {"QUARN_FIXED_STEP=30", "QT_QPA_PLATFORM=offscreen",
                                "QUARN_NET_TEST_PORT=" + std::to_string(NetFreeLoopbackPort())},
                               {"/nolau", "/c", "mpclient"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"start form: console", "world view: screen 12", "game shutdown after"});
    EXPECT_EQ(log.find("not built yet"), std::string::npos) << log;
    bool multiplayer = false;
    const fs::path user = root.parent_path() / "user";
    if (fs::exists(user))
        for (const auto& e : fs::recursive_directory_iterator(user))
            multiplayer |= e.path().filename() == "Multiplayer.ini";
    EXPECT_TRUE(multiplayer) << "Enter applied the popup";
}

// Warm (red over blue) pixels in the band above the frame's bottom left,
// where the mod warning's letters stand; the steel and blue of the menu
// have none.
int WarningPixels(const std::string& bmp) {
    int n = 0;
    for (int y = 682; y < 702; ++y)
        for (int x = 60; x < 500; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            n += Red(p) > Blue(p) + 0x40;
        }
    return n;
}

TEST(ZerithMainMenu, AModShowsTheWarningAndNoModNone) {
    for (bool mod : {false, true}) {
        quarn::test::TempDir tmp;
        const fs::path root = fs::path(tmp.Path()) / "game";
        MakeCopy(root);
        fs::create_directories(root / "mods" / "Demo");
        std::vector<std::string> args{"/nolau"};
        if (mod) args.insert(args.end(), {"/mod", "Demo"});
        const int code = RunZerith(root, "wait 150\nkey ctrl+h\nwait 2\nkey ctrl+q\n", {"QUARN_FIXED_STEP=30"}, args);
        EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
        const std::string bmp = OneScreenshot(root, 1024, 768);
        ASSERT_FALSE(bmp.empty());
        if (mod)
            EXPECT_GT(WarningPixels(bmp), 20) << "the warning's letters";
        else
            EXPECT_EQ(WarningPixels(bmp), 0);
    }
}

// The briefing list of the menu at this size, in the order of the names:
// its rows "m002" (the third) and "m003" (the sixth, after m002's two
// follow-up briefings), and EDIT BRIEFING, the first menu item.
constexpr int kListX = 512, kM002Y = 169, kM003Y = 247, kEditX = 512, kEditY = 578;

// The near-white pixels of EDIT BRIEFING's caption in a picture: a
// disabled caption is drawn at half strength.
int EditCaptionLight(const std::string& bmp) {
    int n = 0;
    for (int y = kEditY - 7; y <= kEditY + 7; ++y)
        for (int x = kEditX - 60; x <= kEditX + 60; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            n += p >= 0 && std::min({Red(p), int((p >> 8) & 255), Blue(p)}) > 200;
        }
    return n;
}

// Picking a briefing in the menu's list: EDIT BRIEFING does nothing and
// shows dimmed until a row is picked, then lights and opens the editor on
// that briefing; a double click on a row opens the editor at once.
TEST(ZerithMainMenu, ABriefingPickedInTheListOpensTheEditor) {
    const std::string editor = "briefing editor: \"universe\\story\\briefings\\";
    {
        quarn::test::TempDir tmp;
        const fs::path root = fs::path(tmp.Path()) / "game";
        MakeCopy(root);
        const std::string script = "wait 150\nkey ctrl+h\nwait 2\n" + Click(kEditX, kEditY, 20) +
                                   Click(kListX, kM002Y, 10) + "move 900 300\nwait 5\nkey ctrl+h\nwait 2\n" +
                                   Click(kEditX, kEditY, 30) + "key ctrl+q\n";
        const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=30", "QT_QPA_PLATFORM=offscreen"}, {"/nolau"});
        EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
        const std::string log = Slurp(root / "log" / "zerith.log");
        // The click before the pick opened nothing: the one editor is m002's,
        // after both pictures.
        const std::vector<std::string> shots = LoggedScreenshots(log);
        ASSERT_EQ(shots.size(), 2u) << log;
        EXPECT_EQ(log.find("world view: timeline briefing"), log.find("world view: timeline briefing \"m002\"")) << log;
        ExpectInOrder(log, {"screenshot \"", "screenshot \"", editor + "m002.brief\"", "game shutdown after"});
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        const int dim = EditCaptionLight(shots[0]), lit = EditCaptionLight(shots[1]);
        EXPECT_GT(lit, 40) << "EDIT BRIEFING lights once a briefing is picked";
        EXPECT_LT(dim, lit / 4) << dim << " " << lit;
    }
    {
        quarn::test::TempDir tmp;
        const fs::path root = fs::path(tmp.Path()) / "game";
        MakeCopy(root);
        const std::string at = std::to_string(kListX) + " " + std::to_string(kM003Y);
        const int code = RunZerith(root, "wait 150\nmove " + at + "\nwait 3\nclick left " + at + " double\nwait 30\nkey ctrl+q\n",
                                   {"QUARN_FIXED_STEP=30", "QT_QPA_PLATFORM=offscreen"}, {"/nolau"});
        EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
        const std::string log = Slurp(root / "log" / "zerith.log");
        ExpectInOrder(log, {"world view: screen 7", editor + "m003.brief\"", "game shutdown after"});
    }
}

}  // namespace
