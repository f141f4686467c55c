// The mod tools launcher: its window-size table, and the real program run
// offscreen with input scripts; a recording stand-in takes the place of the
// game and the converter.
#include "modlaunch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/quarn/launchrun.h"
#include "support/hookreport.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using launchrun::DumpLine;
using launchrun::Home;
using launchrun::Slurp;

// Besides real rows, the cases hold two sizes that must fall back to row 0: 800 x 600, which is
// not listed, and 1280 x 0, where only the width occurs in the table. Row 0 is therefore also the
// answer for 1024 x 768 itself, and a caller cannot tell a hit there from a miss.
TEST(ModLaunchSizes, RowsReadAsAspectAndSizeAndAreFoundByTheirSize) {
    EXPECT_EQ(WindowSizeText(kWindowSizeTable[0]), "4:3 - 1024 x 768");
    EXPECT_EQ(WindowSizeText(kWindowSizeTable[7]), "16:10 - 1280 x 800");
    EXPECT_EQ(WindowSizeText(kWindowSizeTable[11]), "21:9 - 3440 x 1440");
    const struct {
        uint32_t w, h;
        int row;
    } cases[] = {{1024, 768, 0}, {1280, 720, 3}, {1920, 1200, 9}, {3440, 1440, 11}, {800, 600, 0}, {1280, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(WindowSizeRowOf(c.w, c.h), c.row) << c.w << " x " << c.h;
}

// The tools' buttons, in their order on the dialog.
const char* const kButtons[] = {"solarsystem", "mission", "briefing", "viewer", "converter", "localizer", "windowed"};

// Which buttons a dump shows enabled, as a string of 0 and 1 in button order.
std::string EnabledButtons(const std::string& dump) {
    // A button without a line in the dump gives '?', so the string keeps one character per button
    // and a missing widget fails the comparison instead of shifting the others. "1101111" means
    // that only the third button, briefing, is disabled.
    std::string bits;
    for (const char* b : kButtons) {
        const std::string line = DumpLine(dump, b);
        bits += line.empty() ? '?' : line.find("enabled=1") != std::string::npos ? '1' : '0';
    }
    return bits;
}

// Tells three outcomes apart: nullopt when the file does not exist, "?" when it lacks the key, and
// otherwise the rest of the line after the key and one blank, quotes included.
std::optional<std::string> Field(const fs::path& file, const std::string& key) {
    if (!fs::exists(file)) return std::nullopt;
    const std::string text = Slurp(file);
    const size_t at = text.find(key + " ");
    if (at == std::string::npos) return std::string("?");
    const size_t end = text.find_first_of("\r\n", at);
    // For a text that starts with GameName "Demo Mod", at is 0 and end is 19; the value starts at
    // 9 and has 19 - 0 - 8 - 1 = 10 characters, the two quotes among them. Without a line end, end
    // is npos and substr stops at the end of the text.
    return text.substr(at + key.size() + 1, end - at - key.size() - 1);
}

// Builds a small game folder in a temporary directory for each test. The launcher is the real
// program, while the recorder stands under the names of the game and the converter. No other tool
// is placed, and the test of failing starts depends on that.
class ModLaunchProgram : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.Path() / "game";
        home_.home = dir_.Path() / "home";
        const fs::path game = QUARN_GAME_DIR;
        launchrun::PlaceProgram(game / "modlaunch" / "modlaunch", root_ / "modlaunch" / "modlaunch");
        launchrun::PlaceProgram(launchrun::Recorder(), root_ / "zerith");
        launchrun::PlaceProgram(launchrun::Recorder(), root_ / "modlaunch" / "converter");
        fs::copy(game / "modlaunch" / "icons", root_ / "modlaunch" / "icons", fs::copy_options::recursive);
        for (const char* d : {"mods", "options"}) fs::copy(game / d, root_ / d, fs::copy_options::recursive);
        // These two folders join the mods copied from the game: one whose name needs its blanks
        // and quotes kept, and a hidden one that must stay out of the list.
        fs::create_directories(root_ / "mods" / kQuotedMod);
        fs::create_directories(root_ / "mods" / ".hidden");
    }

    // A user option file with the game's values and one line replaced.
    void Preset(const char* file, const std::string& line, const std::string& by) {
        std::string text = Slurp(root_ / "options" / file);
        const size_t at = text.find(line);
        // A failed ASSERT leaves only this helper, not the calling test; it fires when the game's
        // option file no longer holds the expected line.
        ASSERT_NE(at, std::string::npos) << line;
        text.replace(at, line.size(), by);
        fs::create_directories(home_.UserFile(file).parent_path());
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the program starts. Binary mode keeps the line ends as they were read.
        std::ofstream(home_.UserFile(file), std::ios::binary) << text;
    }

    static constexpr const char* kQuotedMod = "My \"Big\" Mod";
    quarn::test::TempDir dir_;
    fs::path root_;
    Home home_;
};

// Each case runs the program once from an empty home: optional presets, a choice, a dump of the
// widgets, then quit. The dump shows the state of the dialog, and the user's option files show
// what was saved. In the cases marked as writing nothing, a preset must come back unchanged: "demo
// mod" selects the folder Demo Mod but keeps its own spelling.
TEST_F(ModLaunchProgram, ChoicesSetTheOptionsAndTheButtons) {
    const std::string dump = "wait 2\ndump " + home_.Dump().string() + "\n";
    const struct {
        const char* what;
        std::string gameName;  // preset; "" leaves the game's
        std::string windowed;  // preset "w h"; "" leaves the game's
        std::string script;
        std::string buttons;                 // enabled, in button order
        std::string modsLine;                // part of the mod list's dump line
        std::optional<std::string> userGameName;  // after the run; nullopt: no user Misc file
        std::optional<std::string> userSize;      // nullopt: no user Display file
    } cases[] = {
        {"main campaign", "Demo Mod", "", "choose mods <none> (Main Campaign)\n" + dump, "1111111",
         "[<none> (Main Campaign)|Demo Mod|My \"Big\" Mod|QUARN Standard Multiplayer Battles] current 0",
         std::string("\"\""), std::nullopt},
        {"a mod", "", "", "choose mods Demo Mod\n" + dump, "1101111", "current 1", std::string("\"Demo Mod\""),
         std::nullopt},
        {"the battles folder", "", "", "choose mods QUARN Standard Multiplayer Battles\n" + dump, "0100011",
         "current 3", std::string("\"QUARN Standard Multiplayer Battles\""), std::nullopt},
        {"a mod at start, nothing written", "demo mod", "", dump, "1101111", "current 1",
         std::string("\"demo mod\""), std::nullopt},
        {"a missing mod: no selection, nothing written", "Gone Mod", "", dump, "1111111", "current -1",
         std::string("\"Gone Mod\""), std::nullopt},
        {"a name leaving the mods folder: no selection", "../options", "", dump, "1111111", "current -1",
         std::string("\"../options\""), std::nullopt},
        {"an unlisted window size: row 0, nothing written", "", "800 600", dump, "1111111", "current 0",
         std::nullopt, std::string("800 600")},
        {"a window size", "", "", "choose windowsize 16:9 - 1920 x 1080\n" + dump, "1111111", "current 0",
         std::nullopt, std::string("1920 1080")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous case's options, dump and record; otherwise an old Misc.ini or
        // Display.ini would break the cases that expect no user file.
        fs::remove_all(home_.home);
        if (!c.gameName.empty()) Preset("Misc.ini", "GameName \"\"", "GameName \"" + c.gameName + "\"");
        if (!c.windowed.empty()) Preset("Display.ini", "WindowedSize 1280 720", "WindowedSize " + c.windowed);
        ASSERT_EQ(launchrun::Run(root_ / "modlaunch" / "modlaunch", {}, c.script + "push quit\n", home_), 0);
        const std::string d = Slurp(home_.Dump());
        EXPECT_EQ(EnabledButtons(d), c.buttons) << d;
        EXPECT_NE(DumpLine(d, "mods").find(c.modsLine), std::string::npos) << DumpLine(d, "mods");
        // Comparing optionals checks the file's existence and its value at once, since nullopt
        // equals only nullopt.
        EXPECT_EQ(Field(home_.UserFile("Misc.ini"), "GameName"), c.userGameName);
        EXPECT_EQ(Field(home_.UserFile("Display.ini"), "WindowedSize"), c.userSize);
        const std::string sizes = DumpLine(d, "windowsize");
        // The text ends with a separator, so this fixes the first four rows and their order and
        // leaves the later ones open.
        EXPECT_NE(sizes.find("[4:3 - 1024 x 768|4:3 - 1280 x 960|5:4 - 1280 x 1024|16:9 - 1280 x 720|"),
                  std::string::npos)
            << sizes;
        if (c.windowed == "800 600") EXPECT_NE(sizes.find("current 0 \"4:3 - 1024 x 768\""), std::string::npos);
        // Choosing and quitting alone must not start the game or the converter.
        EXPECT_TRUE(launchrun::Starts(home_).empty());
    }
}

TEST_F(ModLaunchProgram, ToolsStartWithTheirArgumentsAndModlaunchStays) {
    // The resolved path is used because the temporary folder may be reached through a symbolic
    // link. Tools are expected to run in the launcher's own folder, even the game, which lies one
    // level above.
    const fs::path own = fs::canonical(root_ / "modlaunch");
    const struct {
        const char* what;
        std::string script;
        const char* program;
        std::vector<std::string> args;
    } cases[] = {
        {"the windowed game", "push windowed\n", "zerith", {"/win", "/nolau"}},
        {"the converter on the main campaign", "push converter\n", "converter",
         {fs::canonical(root_).string()}},
        {"the converter on a mod: one argument, blanks and quotes kept",
         std::string("choose mods ") + kQuotedMod + "\npush converter\n", "converter",
         {fs::canonical(root_ / "mods" / kQuotedMod).string()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home_.home);
        // The script waits and pushes quit only after the tool was started, so the launcher has to
        // go on obeying its script.
        ASSERT_EQ(launchrun::Run(root_ / "modlaunch" / "modlaunch", {}, c.script + "wait 20\npush quit\n", home_), 0);
        const std::vector<launchrun::Start> starts = launchrun::AwaitStarts(home_, 1);
        // Stops the test before starts[0] is read when no start was recorded.
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].program, c.program);
        EXPECT_EQ(fs::path(starts[0].folder), own);
        // Comparing whole lists also catches a path split at its blanks, which would show up as
        // several arguments.
        EXPECT_EQ(starts[0].args, c.args);
    }
}

// Neither tool exists in the folder built by SetUp, so both starts fail. The window size is chosen
// after both failures, and finding it saved shows that the launcher still worked.
TEST_F(ModLaunchProgram, AProgramThatCannotStartGivesABoxAndModlaunchStays) {
    ASSERT_EQ(launchrun::Run(root_ / "modlaunch" / "modlaunch", {},
                             "push mission\nwait 2\npush localizer\nwait 2\n"
                             "choose windowsize 16:10 - 1680 x 1050\nwait 2\npush quit\n",
                             home_),
              0);
    const std::string err = Slurp(home_.Stderr());
    EXPECT_NE(err.find("Failed to start mission_editor"), std::string::npos) << err;
    EXPECT_NE(err.find("Failed to start ../QvnLoc"), std::string::npos) << err;
    EXPECT_EQ(Field(home_.UserFile("Display.ini"), "WindowedSize"), std::string("1680 1050"));
    EXPECT_TRUE(launchrun::Starts(home_).empty());
}

// The mod launcher as a user starts it installs every hook that the one
// list gives it (platform/hooks.h).
TEST_F(ModLaunchProgram, InstallsEveryHookItsStepsCall) {
    // The report lies in the home folder, which Spawn creates before the program runs.
    const fs::path report = home_.home / "hooks.txt";
    ASSERT_EQ(launchrun::Run(root_ / "modlaunch" / "modlaunch", {}, quarn::test::HookReportScript(report), home_), 0)
        << Slurp(home_.Stderr());
    quarn::test::ExpectListedHooksInstalled(Slurp(report), kHookModLaunch);
}

}  // namespace
