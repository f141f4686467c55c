// The world view in the running game: the default start goes to the galaxy
// and then to the main menu, where it stays (Esc opens nothing there); the
// console's "mission 1" enters mission 1's battle from the menu; "intro"
// plays the title intro, then the video 08, then the main menu; Escape
// skips each.
#include <regex>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// A game copy with the movies the intro plays.
void MakeGameWithMovies(const fs::path& root) {
    MakeGameCopy(root, {"gui"});
    for (const char* movie : {"quarn_08.dat", "quarn_11.dat"}) {
        ASSERT_TRUE(fs::exists(fs::path(QUARN_GAME_DIR) / movie)) << movie << " (made by the videogen tool)";
        fs::copy_file(fs::path(QUARN_GAME_DIR) / movie, root / movie);
    }
}

TEST(ZerithWorldView, TheDefaultStartShowsTheGalaxyThenStaysOnTheMainMenu) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    const int code = RunZerith(root, "wait 60\nkey esc\nwait 30\nkey ctrl+q\n", {"QUARN_FIXED_STEP=30"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"initializing GVSpace", "world view: screen 1", "world view: world state 1",
                        "Loadtime GVSpace:", "world view: world state 16", "world view: screen 7",
                        "game shutdown after"});
    EXPECT_EQ(log.find("world view: world state 2"), std::string::npos) << "no mission entered by itself\n" << log;
    EXPECT_EQ(log.find("not built yet: GSMP_Menu"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST(ZerithWorldView, TheConsolesMissionWordEntersMissionOneFromTheMainMenu) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    const int code = RunZerith(root, "wait 60\nclose\n", {"QUARN_FIXED_STEP=30"}, {"/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"start form: console", "world view: world state 16", "world view: screen 7",
                        "world view: world state 2", "initializing TScene for \"Earth\"", "world view: screen 3",
                        "world view: world state 14"});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST(ZerithWorldView, TheIntroThenVideoEightThenTheMainMenuEscapeSkipsEach) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameWithMovies(root);
    // Escape after two seconds ends the intro, a second Escape the video.
    const int code = RunZerith(root, "wait 60\nkey esc\nwait 20\nkey esc\nwait 60\nkey ctrl+q\n",
                               {"QUARN_FIXED_STEP=30"}, {"intro"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"start form: intro", "intro: started", "initializing SIntro", "SIntro ended at",
                        "intro: finished", "video \"08\" plays from \"quarn_08.dat\"",
                        "world view: world state 16", "world view: screen 7"});
    // The intro ended by the Escape, at about two seconds.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("SIntro ended at ([0-9.]+) s"))) << log;
    EXPECT_LT(std::stod(m[1]), 10.0);
}

TEST(ZerithWorldView, WithoutEscapeTheIntroAndTheVideoEndByThemselves) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameWithMovies(root);
    // Two frames a second: the intro's 54 seconds and the video's 5 in few
    // frames (a busy machine draws them slowly).
    const int code = RunZerith(root, "wait 140\nkey ctrl+q\n", {"QUARN_FIXED_STEP=2"}, {"intro"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"initializing SIntro", "SIntro ended at", "video \"08\" plays",
                        "world view: world state 16", "world view: screen 7"});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("SIntro ended at ([0-9.]+) s"))) << log;
    EXPECT_GE(std::stod(m[1]), 50.0) << "it ran to its end";
}

}  // namespace
