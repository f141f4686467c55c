// The debriefing in the whole program: a new campaign started from the main
// menu's popup plays mission 1, whose battle ends by its time limit as a
// failed mission; the world view shows the debriefing with the outcome and
// the objectives, the accomplishments tab is picked, Ctrl+Backspace
// restarts the mission, and after its second loss Continue leaves the
// failed story for the star map and the main menu.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

constexpr int kW = 640, kH = 480;

// Half a second of game time a frame: the menu's fade-in, the opening
// movie, the briefing, the scout's countdown and the time limit pass in
// some 150 frames.
const std::vector<std::string> kEnv = {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=2"};

// The time limit is the subject of the ZerithMission walk; here the scout
// slips away 20 seconds after it came instead of four minutes.
void ShortenTheTimeLimit(const fs::path& root) {
    const fs::path mission = root / "universe" / "missions" / "m001.mission";
    std::string text = Slurp(mission);
    const std::string limit = "startCountdown(240, ScoutTimeUp)";
    const size_t at = text.find(limit);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, limit.size(), "startCountdown(20, ScoutTimeUp)");
    std::ofstream(mission, std::ios::binary) << text;
}

TEST(ZerithDebriefing, MissionOneLostShowsTheDebriefingWhichRestartsAndContinues) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, kW, kH);
    DisplaySwitchesOff(root);
    ShortenTheTimeLimit(root);
    // The campaign popup: a name and Enter; the debriefing is up by frame
    // 150. The accomplishments tab starts at the divider (35 + 314) + 222,
    // below the frame's top (35 + 48) and 8 pixels of margin.
    const std::string script =
        "wait 12\ntext demo1\nwait 2\nkey enter\nwait 160\n" + Click(600, 100, 5) +
        "key ctrl+h\nwait 3\nkey ctrl+backspace\nwait 170\nkey enter\nwait 40\nkey ctrl+q\n";
    const int code = RunZerithUntil(
        root, script,
        {"debriefing: restart the mission", "debriefing: continue, end of the story", "world view: screen 7"},
        kEnv, {"/nolau", "/c", "startcampaign"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    ExpectInOrder(log,
                  {"campaign \"demo1\" created", "########## starting mission 1/1", "battle: winner 2",
                   "world view: world state 31", "debriefing: mission 1 failed", "world view: screen 4",
                   "debriefing: tab 1", "debriefing: restart the mission",
                   // Mission 1 starts again from the start-of-game state.
                   "loading save \"save\\____initial.sav\"", "########## starting mission 1/1",
                   "battle: scene of mission 1 built", "battle: winner 2", "debriefing: mission 1 failed", "world view: screen 4",
                   "world view: screen 2", "debriefing: continue, end of the story", "world view: screen 7"});
    const size_t shown = log.find("debriefing: mission 1 ");
    ASSERT_NE(shown, std::string::npos);
    const std::string line = log.substr(shown, log.find('\n', shown) - shown);
    // Mission 1 has three visible objectives: two headings, three rows and
    // the evaluation's heading and text.
    EXPECT_NE(line.find(", 7 objective rows"), std::string::npos) << line;
    // A lost mission leads to no next mission.
    EXPECT_EQ(log.find("debriefing: continue with mission"), std::string::npos) << log;
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;
    EXPECT_EQ(log.find("GSDebriefing: not built yet"), std::string::npos) << log;
    // The screenshot shows the debriefing's frame: its rim down the left
    // edge and the outcome in the failure's red at the top right.
    const std::string shot = OneScreenshot(root, kW, kH);
    ASSERT_FALSE(shot.empty());
    EXPECT_GT(CountNearColour(shot, 35, 120, 40, 420, 0x5c, 0x84, 0xae, 40), 300);
    EXPECT_GT(CountNearColour(shot, 300, 35, 600, 90, 0xc8, 0x03, 0x03, 40), 20);
}

}  // namespace
