// The command line's two passes and the launcher's name, read as plain
// functions over the text: every word the game knows, quoting, the field
// limits and the mod folder check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/commandline.h"
#include "game/game.h"
#include "support/tempdir.h"

namespace {

// Mods that "exist" for the first-pass cases.
bool FakeMods(const std::string&, const std::string& name) {
    // The root is ignored, so the answer depends on the name alone. The empty name passes here
    // just as it does in ModFolderExists.
    return name.empty() || name == "My Mod" || name == "x" || name == kMultiplayerGameName ||
           name == std::string(103, 'm');
}

// A quote switches blank-splitting off or on without ending the word. In 'd"e' the single quote
// opens, the double quote closes, and the last one opens again until the line ends, which leaves
// de.
TEST(CommandLine, WordsSplitAtBlanksAndQuotesToggle) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"  a  b\tc ", {"a", "b", "c"}},
        {"/mod 'My Mod' x", {"/mod", "My Mod", "x"}},
        {"\"a b\"c 'd\"e'", {"a bc", "de"}},  // either quote toggles
        {"say\"hello world\"", {"sayhello world"}},
        {"'unclosed quote", {"unclosed quote"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        size_t pos = 0;
        // An empty result is the only end signal, and pos carries the place in the line from one
        // call to the next.
        for (std::string w; !(w = NextCommandWord(c.line, &pos)).empty();) got.push_back(w);
        EXPECT_EQ(got, c.words) << c.line;
    }
}

// Reading stops at /c: "/c /mod x" sets no mod, and "/mod x /c /win" keeps the mod but not the
// window. Words such as INTRO are passed over without being refused.
TEST(CommandLine, FirstPassSetsOptionsAndRelaunchWords) {
    struct Case {
        const char* line;
        bool dedicated, windowed, hasSize;
        unsigned w, h;
        // Tells a bare /mod, which chooses the empty name, from a line whose mod was refused or
        // never given; GameName is empty in all of these.
        bool hasGame;
        std::string game;
        // Each word kept for the relaunch carries a trailing blank. /wres adds only "/win ",
        // without its two numbers.
        std::string relaunch;
        size_t refused;
    } cases[] = {
        {"/wres 1024 768", false, true, true, 1024, 768, false, "", "/win ", 0},
        {"dedicated /win", true, true, false, 0, 0, false, "", "dedicated /win ", 0},
        {"/mod 'My Mod'", false, false, false, 0, 0, true, "My Mod", "", 0},
        {"/mod", false, false, false, 0, 0, true, "", "", 0},
        {"/c /mod x", false, false, false, 0, 0, false, "", "", 0},
        {"/mod x /c /win", false, false, false, 0, 0, true, "x", "", 0},
        {"/splay", false, false, false, 0, 0, true, "", "", 0},
        {"/mplay", false, false, false, 0, 0, true, kMultiplayerGameName, "", 0},
        {"/MOD x INTRO", false, false, false, 0, 0, true, "x", "", 0},
        // Refused: a mod that is no folder below "mods", a name that leaves
        // it, and one longer than GameName holds; the mod stays unchanged.
        {"/mod missing", false, false, false, 0, 0, false, "", "", 1},
        {"/mod ../outside", false, false, false, 0, 0, false, "", "", 1},
        {"/mod mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm", false,
         false, false, 0, 0, false, "", "", 1},
    };
    for (const Case& c : cases) {
        const FirstPassResult r = ParseFirstPass(c.line, "/nowhere/", FakeMods);
        EXPECT_EQ(r.Dedicated, c.dedicated) << c.line;
        EXPECT_EQ(r.Windowed, c.windowed) << c.line;
        EXPECT_EQ(r.HasWindowedSize, c.hasSize) << c.line;
        EXPECT_EQ(r.WindowedW, c.w) << c.line;
        EXPECT_EQ(r.WindowedH, c.h) << c.line;
        EXPECT_EQ(r.HasGameName, c.hasGame) << c.line;
        EXPECT_EQ(r.GameName, c.game) << c.line;
        EXPECT_EQ(r.RelaunchArgs, c.relaunch) << c.line;
        EXPECT_EQ(r.Refused.size(), c.refused) << c.line;
    }
    // The longest name GameName holds is taken.
    const std::string longest(103, 'm');
    EXPECT_EQ(ParseFirstPass(("/mod " + longest).c_str(), "/", FakeMods).GameName, longest);
}

TEST(CommandLine, RelaunchWordsStopAtTheFieldSize) {
    // 20 × "/win " is 100 characters: the field's limit; the 21st is refused.
    std::string line;
    for (int i = 0; i < 21; ++i) line += "/win ";
    const FirstPassResult r = ParseFirstPass(line.c_str(), "/", FakeMods);
    // Reaching the limit exactly is allowed, trailing blank included: 20 words of 5 characters
    // fill all 100.
    EXPECT_EQ(r.RelaunchArgs.size(), kRelaunchArgsMax);
    // Must be an ASSERT, since the next line indexes the first entry.
    ASSERT_EQ(r.Refused.size(), 1u);
    EXPECT_NE(r.Refused[0].find("launcher"), std::string::npos) << r.Refused[0];
}

TEST(CommandLine, ModFoldersMustExistBelowMods) {
    quarn::test::TempDir tmp;
    const std::filesystem::path root = tmp.Path();
    std::filesystem::create_directories(root / "mods" / "My Mod");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // checks below.
    std::ofstream(root / "mods" / "afile") << "x";
    const std::string r = root.string() + "/";
    EXPECT_TRUE(ModFolderExists(r, "My Mod"));
    EXPECT_TRUE(ModFolderExists(r, "my mod")) << "names ignore case";
    EXPECT_TRUE(ModFolderExists(r, ""));
    EXPECT_FALSE(ModFolderExists(r, "afile"));
    EXPECT_FALSE(ModFolderExists(r, "none"));
    // This path and "My Mod/.." both resolve to the mods folder itself, which exists. Looking for
    // a folder on disk would therefore accept them; the name has to be refused for its form.
    EXPECT_FALSE(ModFolderExists(r, "../mods"));
    EXPECT_FALSE(ModFolderExists(r, "My Mod/.."));
}

// Options are skipped together with their operands: two for /wres and /lang, one for /mod, none
// for the unknown /other, so "fleet" is the first positional word. Reading ends there, which is
// why /nolau counts before intro but not after it.
TEST(CommandLine, SecondPassPicksTheFirstPositionalWord) {
    struct Case {
        const char* line;
        StartForm form;
        bool noLauncher;
        // Keeps the case and path as typed. A .bbx name loses its extension, while .ems and .emvs
        // names stay whole.
        std::string word;
    } cases[] = {
        {"", StartForm::Default, false, ""},
        {"/win /nolau", StartForm::Default, true, ""},
        {"intro starmap", StartForm::Intro, false, "intro"},
        {"/nolau intro", StartForm::Intro, true, "intro"},
        {"intro /nolau", StartForm::Intro, false, "intro"},
        {"STARMAP", StartForm::StarMap, false, "STARMAP"},
        {"starmapedit", StartForm::StarMapEdit, false, "starmapedit"},
        {"guitest", StartForm::GuiTest, false, "guitest"},
        {"intro.bbx", StartForm::BriefingMovie, false, "intro"},
        {"demo.ems", StartForm::SoundTrack, false, "demo.ems"},
        {"movies\\demo.emvs", StartForm::SoundTrack, false, "movies\\demo.emvs"},
        {"/wres 1024 768 /mod x /lang 1 2 /other fleet", StartForm::Unknown, false, "fleet"},
        {"dedicated", StartForm::Unknown, false, "dedicated"},
        {"file.txt", StartForm::Unknown, false, "file.txt"},
    };
    for (const Case& c : cases) {
        const SecondPassResult r = ParseSecondPass(c.line);
        EXPECT_EQ(r.Form, c.form) << c.line;
        EXPECT_EQ(r.NoLauncher, c.noLauncher) << c.line;
        EXPECT_EQ(r.Word, c.word) << c.line;
    }
    // The blanks after /c are dropped, and /mod x stays in the console text instead of being taken
    // as an option.
    const SecondPassResult console = ParseSecondPass("/nolau /c  mission 1 /mod x");
    EXPECT_EQ(console.Form, StartForm::Console);
    EXPECT_TRUE(console.NoLauncher);
    EXPECT_EQ(console.ConsoleLine, "mission 1 /mod x") << "the rest of the line, unread";
    EXPECT_TRUE(ParseSecondPass("/s").CaptureSequence);
}

// The first nine characters give way to "quarn" whatever they are, and the rest is appended:
// quarn_dx9_x64 leaves _x64, giving quarn_x64.
TEST(CommandLine, TheLauncherIsNamedFromThePartAfterNineCharacters) {
    struct Case {
        const char* exe;
        const char* launcher;
    } cases[] = {
        {"zerith", "quarn"},            // shorter than nine: no suffix, nothing read past the name
        {"quarn_dx9", "quarn"},         // exactly nine
        {"quarn_dx9_x64", "quarn_x64"}, // the launcher's own suffix comes back
        {"", "quarn"},
    };
    for (const Case& c : cases) EXPECT_EQ(GGame::LauncherName(c.exe), c.launcher) << c.exe;
}

}  // namespace
