// The battle fights by itself: in mission 1's battle at Earth the race AIs
// of the fleet and of the Kesh patrol that waits within weapon range
// choose targets and fire, and both Kesh ships are destroyed within a
// bounded number of frames at the application's fixed step. (The mission
// holds both sides' fire for its first 20 seconds, a truce this walk
// lifts: the fight, not the mission's script, is under test.)
#include <fstream>
#include <regex>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// Frames of 1/30 s the patrol may take to fall: with the demo fleet's
// corvettes and the carrier's fighters beside the escort it falls in about
// 400, and every frame of a busy battle is dear in a sanitized build.
constexpr int kFrames = 600;

TEST(ZerithAI, TheKeshPatrolIsDestroyedWithinBoundedFrames) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    DisplaySwitchesOff(root);
    LiftMissionOneTruce(root);
    // The fight, not the picture, is under test: a small window keeps the
    // software renderer's 900 frames short on a busy machine.
    fs::create_directories(fs::path(tmp.Path()) / "user" / "Quarn");
    std::ofstream(fs::path(tmp.Path()) / "user" / "Quarn" / "Display.ini", std::ios::binary)
        << "DISPLAY\r\n\tWindowedSize 640 360\r\n\tVSync 0\r\nDISPLAY\r\n";
    // The console's "mission 1" enters the battle from the main menu; the
    // walk ends once the race AI has lost both patrol ships.
    const std::string lost = "AI: race 2 loses \"Kesh Patrol ";
    const int code = RunZerithUntil(root, "wait " + std::to_string(kFrames) + "\nclose\n", {lost, lost},
                                    {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"}, {"/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    // The battle's own lines, after its construction.
    const size_t battle = log.find("initializing TScene for \"Earth\"");
    ASSERT_NE(battle, std::string::npos) << log;
    const std::string fight = log.substr(battle);
    // The patrol's ships fire, and the fleet fires at them.
    EXPECT_TRUE(
        std::regex_search(fight, std::regex("AI: \"Kesh Patrol (Alpha|Beta)\" fires [^\n]+ at \"[^\"]+\"")))
        << fight;
    EXPECT_TRUE(
        std::regex_search(fight, std::regex("AI: \"[^\"]+\" fires [^\n]+ at \"Kesh Patrol (Alpha|Beta)\"")))
        << fight;
    // Both are destroyed before the program ends.
    for (const char* ship : {"Kesh Patrol Alpha", "Kesh Patrol Beta"})
        EXPECT_NE(fight.find(std::string("AI: race 2 loses \"") + ship + "\" (destroyed)"), std::string::npos)
            << ship << "\n"
            << fight;
    EXPECT_EQ(fight.find("ERROR"), std::string::npos) << fight;
}

}  // namespace
