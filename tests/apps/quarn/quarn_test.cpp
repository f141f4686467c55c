// The real `quarn` run offscreen with input scripts on a small game folder
// of its own; a recording stand-in takes the place of the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "apps/quarn/launchrun.h"
#include "support/hookreport.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using launchrun::Home;
using launchrun::Slurp;

// The centre of entry i (0-5) and of the close box.
std::string At(int entry) {
    // Index 6 means the close box. The other entries share x 224 and lie 26 pixels apart from y
    // 176 down, so At(2) gives "224 228" and At(5) gives "224 306".
    return entry == 6 ? "422 17" : "224 " + std::to_string(176 + 26 * entry);
}
// The pointer is moved to the point before the click, and each command ends its line, so the
// result can be joined to other script parts directly.
std::string Click(int entry) { return "move " + At(entry) + "\nclick left " + At(entry) + "\n"; }

// The value of `GameName` in a Misc option file; nullopt when the file is
// missing.
std::optional<std::string> GameNameIn(const fs::path& misc) {
    if (!fs::exists(misc)) return std::nullopt;
    const std::string text = Slurp(misc);
    const size_t at = text.find("GameName \"");
    // "?" tells a file without a quoted GameName from a missing file, which is nullopt above.
    if (at == std::string::npos) return std::string("?");
    // The searched text, with its space and opening quote, is 10 characters long, so the value
    // starts at `at + 10` and runs to the next quote. An empty value gives an empty string, which
    // differs from both "?" and nullopt.
    const size_t end = text.find('"', at + 10);
    return text.substr(at + 10, end - at - 10);
}

class QuarnProgram : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.Path() / "game";
        home_.home = dir_.Path() / "home";
        const fs::path game = QUARN_GAME_DIR;
        launchrun::PlaceProgram(game / "quarn", root_ / "quarn");
        // The recorder is placed under the game's own name. A start by the launcher therefore runs
        // it and adds a "program zerith" line to the record.
        launchrun::PlaceProgram(launchrun::Recorder(), root_ / "zerith");
        // A recursive copy creates its target folder but not the folders above it, so these have
        // to exist before the copy below.
        fs::create_directories(root_ / "universe" / "texts");
        fs::copy(game / "universe" / "texts" / "systexts", root_ / "universe" / "texts" / "systexts",
                 fs::copy_options::recursive);
        fs::create_directories(root_ / "sound");
        fs::copy(game / "sound" / "dialogs", root_ / "sound" / "dialogs", fs::copy_options::recursive);
        for (const char* d : {"launcher", "mods", "options"}) fs::copy(game / d, root_ / d, fs::copy_options::recursive);
    }

    // The user's Misc option file with the game's values and this GameName.
    void PresetGameName(const std::string& name) {
        std::string misc = Slurp(root_ / "options" / "Misc.ini");
        // The shipped option file must hold an empty GameName. The whole pattern, 11 characters
        // with both quotes, is then replaced, so the rest of the file stays as the game delivers
        // it.
        const size_t at = misc.find("GameName \"\"");
        ASSERT_NE(at, std::string::npos);
        misc.replace(at, 11, "GameName \"" + name + "\"");
        fs::create_directories(home_.UserFile("Misc.ini").parent_path());
        // The stream is a temporary: it is closed at the end of this statement, so the text is on
        // disk before a launcher can read it. Binary mode keeps the line ends as they were read.
        std::ofstream(home_.UserFile("Misc.ini"), std::ios::binary) << misc;
    }

    int Run(const std::string& script, const std::vector<std::string>& args = {}) {
        return launchrun::Run(root_ / "quarn", args, script, home_);
    }

    quarn::test::TempDir dir_;
    fs::path root_;
    Home home_;
};

// In each row `passed` is what must reach the game: "/WIN" and "/win" go through in their own
// spelling, while "-x" and "/nolau" are dropped. `gameName` is what the launcher must have saved
// by then, and it is empty for single player.
TEST_F(QuarnProgram, EntriesStartTheGameWithTheirModAndEnd) {
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string script;
        std::vector<std::string> passed;
        const char* gameName;
    } cases[] = {
        {"single player", {"/WIN", "-x", "/win"}, Click(0), {"/WIN", "/win"}, ""},
        {"multiplayer", {"/nolau"}, Click(1), {}, "QUARN Standard Multiplayer Battles"},
        {"a mod", {}, Click(2) + "wait 3\nmenu Demo Mod\n", {}, "Demo Mod"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder appends, so a start left from the row before would make the count below 2
        // instead of 1.
        fs::remove(home_.Record());
        // An old name is set first so that each row has to overwrite it. Single player in
        // particular must clear "Old Mod" and not just leave an empty value alone.
        PresetGameName("Old Mod");
        ASSERT_EQ(Run(c.script + "wait 400\n", c.args), 0);
        // The game is a process of its own and may write its record after the launcher has ended,
        // so its start is waited for.
        const std::vector<launchrun::Start> starts = launchrun::AwaitStarts(home_, 1);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].program, "zerith");
        EXPECT_EQ(fs::path(starts[0].folder), root_);
        EXPECT_EQ(starts[0].args, c.passed);
        EXPECT_EQ(GameNameIn(home_.UserFile("Misc.ini")), std::string(c.gameName));
    }
}

TEST_F(QuarnProgram, ModMenuListsModFoldersOnly) {
    // Only "zz mod" may join Demo Mod in the menu. The first folder is hidden by its dot, and the
    // second is the GameName of the multiplayer entry in lower case, which must be left out
    // despite the different case.
    for (const char* f : {".hidden", "quarn standard multiplayer battles", "zz mod"})
        fs::create_directories(root_ / "mods" / f);
    std::ofstream(root_ / "mods" / "notes.txt") << "not a mod";
    const fs::path shot = home_.home / "shot.png";
    ASSERT_EQ(Run("wait 2\ngrab " + shot.string() + "\n" + Click(2) + "wait 3\ndump " + home_.Dump().string() +
                  "\nmenu-none\nwait 3\n" + Click(5)),
              0);
    // The window is painted from the background picture.
    const QImage window(QString::fromStdString(shot.string()));
    const QImage background(QString::fromStdString((root_ / "launcher" / "background.png").string()));
    ASSERT_EQ(window.size(), QSize(450, 338));
    // The three points lie away from the column of entries, so no caption covers the picture
    // there.
    for (const QPoint p : {QPoint(90, 90), QPoint(300, 60), QPoint(20, 320)})
        EXPECT_EQ(window.pixel(p), background.pixel(p)) << p.x() << "," << p.y();
    EXPECT_NE(Slurp(home_.Dump()).find("QMenu \"mods\" enabled=1 visible=1 text=\"[Demo Mod|zz mod]\""),
              std::string::npos)
        << Slurp(home_.Dump());
    EXPECT_TRUE(launchrun::Starts(home_).empty());
}

TEST_F(QuarnProgram, ClicksThatEndElsewhereDoNothingAndPressesBesideEntriesDrag) {
    const std::string dump = "dump " + home_.Dump().string() + "\n";
    // The first gesture presses entry 0 and releases on entry 1, which must start neither. The
    // second presses at 20 20, beside the entries, and lets go at 50 30. A dump is taken before
    // and after, and the close box ends the run.
    ASSERT_EQ(Run("wait 2\n" + dump + "move " + At(0) + "\npress left " + At(0) + "\nmove " + At(1) +
                  "\nrelease left " + At(1) + "\nwait 3\n" + "move 20 20\npress left 20 20\nmove 50 30\n" +
                  "release left 50 30\nwait 3\n" + dump + Click(6)),
              0);
    EXPECT_TRUE(launchrun::Starts(home_).empty());
    EXPECT_FALSE(fs::exists(home_.UserFile("Misc.ini")));  // nothing was saved
    // The window moved by the drag's way and nothing else happened.
    const std::string d = Slurp(home_.Dump());
    // Both dumps are in the one file, so the first " at=" is the window's place before the drag
    // and the second its place after it.
    const size_t first = d.find(" at=");
    const size_t second = d.find(" at=", first + 1);
    ASSERT_NE(second, std::string::npos) << d;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(std::sscanf(d.c_str() + first, " at=%d,%d", &x0, &y0), 2);
    ASSERT_EQ(std::sscanf(d.c_str() + second, " at=%d,%d", &x1, &y1), 2);
    // Only the difference is compared, because the window's starting place is not fixed by the
    // test: 50 - 20 is 30 across and 30 - 20 is 10 down.
    EXPECT_EQ(x1 - x0, 30);
    EXPECT_EQ(y1 - y0, 10);
}

TEST_F(QuarnProgram, LanguagesAreListedByNameAndSpeechByFolderAndRedrawAtOnce) {
    const std::string dump = "dump " + home_.Dump().string() + "\n";
    // Four dumps are taken: with the language menu open, after Deutsch is chosen, with the speech
    // menu open, and after Deutsch is chosen there. The caption checks below need the German texts
    // while speech is still ENGLISH, and then DEUTSCH, all without a restart.
    ASSERT_EQ(Run(Click(3) + "wait 3\n" + dump + "menu Deutsch\nwait 3\n" + dump + Click(4) + "wait 3\n" + dump +
                  "menu Deutsch\nwait 3\n" + dump + Click(5)),
              0);
    const std::string d = Slurp(home_.Dump());
    // The demo names its languages 0, 1, 2, 3 and 6; speech has 00 and 01.
    EXPECT_NE(d.find("QMenu \"languages\" enabled=1 visible=1 text=\"[*English|Deutsch|Magyar|Fran\xC3\xA7" "ais|"
                     "\xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9]\""),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("QMenu \"speech\" enabled=1 visible=1 text=\"[*English|Deutsch]\""), std::string::npos) << d;
    EXPECT_NE(d.find("Einzelspieler|Mehrspieler|Modifikationen|Sprache|Sprachausgabe: ENGLISH|Beenden"),
              std::string::npos)
        << d;
    EXPECT_NE(d.find("Sprachausgabe: DEUTSCH|Beenden"), std::string::npos) << d;
    const std::string misc = Slurp(home_.UserFile("Misc.ini"));
    EXPECT_NE(misc.find("Language 1"), std::string::npos) << misc;
    EXPECT_NE(misc.find("SpeechLanguage 1"), std::string::npos) << misc;
    EXPECT_TRUE(launchrun::Starts(home_).empty());
}

TEST_F(QuarnProgram, MissingCaptionsShowTheirIdsAndAMissingGameABox) {
    fs::remove(root_ / "zerith");
    fs::remove(root_ / "universe" / "texts" / "systexts" / "gui_launcher.ini");
    fs::remove(root_ / "launcher" / "background.png");
    const std::string dump = "dump " + home_.Dump().string() + "\n";
    const fs::path shot = home_.home / "shot.png";
    ASSERT_EQ(Run("wait 2\ngrab " + shot.string() + "\n" + dump + Click(0) + "wait 3\n" + dump + Click(5)), 0);
    const std::string d = Slurp(home_.Dump());
    // A missing picture is a plain fill that names its id.
    const QImage window(QString::fromStdString(shot.string()));
    ASSERT_FALSE(window.isNull());
    // This point is away from the id in the corner, so it shows the bare fill colour.
    EXPECT_EQ(window.pixel(200, 100), qRgb(20, 28, 48));
    // Counts the pixels in the top left corner that differ from the fill. More than five means
    // that something is written there, without depending on a font's exact shapes.
    int written = 0;
    for (int y = 4; y < 20; ++y)
        for (int x = 4; x < 30; ++x) written += window.pixel(x, y) != qRgb(20, 28, 48);
    EXPECT_GT(written, 5) << "the id is drawn";
    EXPECT_NE(d.find("lau_Singleplayer|lau_Multiplayer|lau_Modifications|lau_Language|lau_SpeechLanguage: "
                     "ENGLISH|lau_Exit"),
              std::string::npos)
        << d;
    EXPECT_NE(Slurp(home_.Stderr()).find("Cannot start zerith"), std::string::npos);
    // The launcher stayed: the second dump came after the box.
    EXPECT_NE(d.find("--", d.find("--") + 2), std::string::npos);
}

TEST_F(QuarnProgram, ASecondLauncherEndsAtOnce) {
    const pid_t first = launchrun::Spawn(root_ / "quarn", {}, "wait 1000000\n", home_);
    ASSERT_GT(first, 0);
    // The first holds its lock once it has written its log.
    for (int i = 0; i < 3000 && Slurp(root_ / "log" / "quarn.log").find("game folder") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(Slurp(root_ / "log" / "quarn.log").find("game folder"), std::string::npos);
    // The copy points to the same home, so a game started by either launcher would show in the one
    // record checked below.
    Home second = home_;
    EXPECT_EQ(launchrun::Run(root_ / "quarn", {}, Click(0), second), 0);
    // With WNOHANG a result of 0 means that the child is still running. It is not reaped by this
    // call, so it can still be stopped and waited for below.
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);  // the first still runs
    EXPECT_TRUE(launchrun::Starts(home_).empty());
    kill(first, SIGTERM);  // our own child, by its id
    launchrun::Wait(first);
}

// The launcher as a user starts it installs every hook that the one list
// gives it (platform/hooks.h).
TEST_F(QuarnProgram, InstallsEveryHookItsStepsCall) {
    const fs::path report = home_.home / "hooks.txt";
    ASSERT_EQ(launchrun::Run(root_ / "quarn", {}, quarn::test::HookReportScript(report), home_), 0)
        << Slurp(home_.Stderr());
    quarn::test::ExpectListedHooksInstalled(Slurp(report), kHookQuarn);
}

}  // namespace
