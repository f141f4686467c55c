// The debriefing in the whole program: mission 1 started from the command
// line ends by its time limit, the world view shows the debriefing with the
// mission's outcome and objectives, the accomplishments tab is picked, and
// Continue goes on as the outcome asks: after a win mission 2 starts on the
// star map with its briefing, after a loss the star map, then the main menu
// through the end-of-story request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

constexpr int kW = 640, kH = 480;

// Half a second of game time a frame: the countdown, the scout's four
// minutes and the leaving transition pass in some 600 frames.
const std::vector<std::string> kEnv = {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=2"};

TEST(ZerithDebriefing, MissionOneEndsInTheDebriefingAndContinueFollowsTheOutcome) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, kW, kH);
    // The accomplishments tab starts at the divider (35 + 314) + 222, below
    // the frame's top (35 + 48) and 8 pixels of margin.
    const std::string script = "wait 720\n" + Click(600, 100, 5) + "key ctrl+h\nwait 3\nkey enter\nwait 30\nkey ctrl+q\n";
    const int code = RunZerith(root, script, kEnv, {"/c", "uStartMission(1,1)"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    ExpectInOrder(log, {"battle: winner 2", "world view: world state 31", "debriefing: mission 1 ", "world view: screen 4",
                        "debriefing: tab 1", "world view: screen 2", "debriefing: continue"});
    const size_t shown = log.find("debriefing: mission 1 ");
    ASSERT_NE(shown, std::string::npos);
    const std::string line = log.substr(shown, log.find('\n', shown) - shown);
    // Mission 1 has four visible objectives: two headings, four rows and
    // the evaluation's heading and text.
    EXPECT_NE(line.find(", 8 objective rows"), std::string::npos) << line;
    if (line.find("succeeded") != std::string::npos) {
        ExpectInOrder(log, {"debriefing: continue with mission 2 of episode 1", "########## starting mission 1/2",
                            "world view: timeline briefing \"m002\" starts"});
    } else {
        EXPECT_NE(line.find("failed"), std::string::npos) << line;
        ExpectInOrder(log, {"debriefing: continue, end of the story", "world view: screen 7"});
    }
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;
    EXPECT_EQ(log.find("GSDebriefing: not built yet"), std::string::npos) << log;
    // The screenshot shows the debriefing's frame: its rim down the left
    // edge and the outcome in its colour at the top right.
    const std::string shot = OneScreenshot(root, kW, kH);
    ASSERT_FALSE(shot.empty());
    EXPECT_GT(CountNearColour(shot, 35, 120, 40, 420, 0x5c, 0x84, 0xae, 40), 300);
    const bool won = line.find("succeeded") != std::string::npos;
    EXPECT_GT(won ? CountNearColour(shot, 300, 35, 600, 90, 0x3a, 0x86, 0x23, 40)
                  : CountNearColour(shot, 300, 35, 600, 90, 0xc8, 0x03, 0x03, 40),
              20);
}

}  // namespace
