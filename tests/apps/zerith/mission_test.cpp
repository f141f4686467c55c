// Mission 1's rules in the whole program: "uStartMission(1,1)" on the
// command line runs the campaign into the battle at Earth, whose rules
// count down to the Kesh scout's arrival, bring the scout in far from the
// fleet, and end the battle when the scout's time limit runs out, with the
// Kesh as the winner; the story records the mission as failed and shows
// the debriefing.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithMission, TheScoutArrivesOnTheCountdownAndTheTimeLimitEndsTheBattle) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    DisplaySwitchesOff(root);
    // Half a second of game time a frame: the 20-second countdown and the
    // four-minute limit pass in some 560 frames.
    // The walk ends once the world view is back on the star system.
    const int code = RunZerithUntil(
        root, "wait 700\nkey ctrl+q\n", {"world view: world state 31", "world view: world state 9"},
        {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=2"}, {"/c", "uStartMission(1,1)"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::vector<std::string> inOrder = {
        "battle: scene of mission 1 built",
        "battle: \"Kesh Scout\" appears",
        "initializing TShip \"Ast.001\"",
        "mission 1: objective 1 state 2",
        "battle: winner 2",
        // The battle ends through the world view's leaving state, and the
        // story takes the mission as failed: the debriefing says so over
        // the star system.
        "world view: world state 31",
        "debriefing: mission 1 failed",
        "world view: screen 4",
        "world view: world state 9",
    };
    size_t at = 0;
    for (const std::string& piece : inOrder) {
        const size_t found = at == std::string::npos ? at : log.find(piece, at);
        EXPECT_NE(found, std::string::npos) << piece << "\n" << log;
        at = found;
    }
    // The scout came once, and nothing went wrong on the way.
    const std::string scout = "\"Kesh Scout\" appears";
    const size_t first = log.find(scout);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(scout, first + 1), std::string::npos);
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;
    // A failed mission leaves no automatic save for a next mission.
    EXPECT_EQ(log.find("/save/__auto_"), std::string::npos) << log;
}

}  // namespace
