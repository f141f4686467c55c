// The campaign in the whole program: "uStartMission(1,1)" on the command
// line (what "New campaign" runs) starts the demo's mission 1, and the
// story's rules date the story, play and end the mission's briefing and
// enter its battle. A new player plays the demo campaign through with the
// mouse and keys alone: mission 1 won by orders, the refit, the travel to
// Tarsis, mission 2 won, and mission 3's battle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithCampaign, TheFirstMissionIsDatedBriefedAndEntered) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    // The interface modes' windows and the music as well: the game asks
    // for every file it needs, and none may be missing.
    MakeGameCopy(root, {"gui", "music"});
    DisplaySwitchesOff(root);
    const int code =
        RunZerith(root, "wait 220\nkey ctrl+q\n", {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=10"}, {"/c", "uStartMission(1,1)"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    // In this order: the mission starts, the rules date the story, the
    // story's tick raises the briefing, whose end event enters the battle.
    const std::vector<std::string> inOrder = {
        "start form: console",
        "########## starting episode 1",
        "########## starting mission 1/1",
        "story date: 2112.03.07.",
        "briefing \"m001\" plays; its end raises FirstContactBriefingEnded",
        "battle: scene of mission 1 built",
    };
    size_t at = 0;
    for (const std::string& piece : inOrder) {
        const size_t found = at == std::string::npos ? at : log.find(piece, at);
        EXPECT_NE(found, std::string::npos) << piece << "\n" << log;
        at = found;
    }
    // Nothing went wrong on the way: no script error, the briefing played once.
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;
    EXPECT_EQ(log.find("file not found"), std::string::npos) << log;
    const std::string once = "briefing \"m001\" plays";
    const size_t first = log.find(once);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(once, first + 1), std::string::npos) << log;
}

// The campaign played as a new player would, after "startcampaign" on the
// command line: the popup's name and Enter; the movie and mission 1's
// briefing play out; when the camera has flown out to the Kesh scout, A
// selects every ship, a right click on the scout (the picture's centre)
// orders them onto it and G turns fast time on; the debriefing's Enter
// (Continue) starts mission 2, whose briefing plays over Sol's star map. F
// opens the fleet screen and C its configuration page, where the
// AegisScreen of the depot (found in the scout's wreck) is dragged into the
// flagship's burnt-out shield slot and accepted; Backspace goes back to the
// star map, whose Tarsis button travels there, and M enters the mission.
// The camera shows the raiders: A and a right click order the fleet onto
// them. Won, Enter continues to mission 3, whose briefing plays, and M
// enters its battle at the Sol Gate, where the fleet jumps in through the
// gate. Half a second of game time a frame (fast time triples it).
TEST(ZerithCampaign, ANewPlayerWinsMissionsOneAndTwoByOrdersAndReachesMissionThree) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    // 1024 x 768: the configuration page's device list and slot cards at
    // the places below (the AegisScreen row at y 609..628 under the
    // shields, the third slot's card at 741..985 x 453..503, Accept at
    // (845, 727)); Tarsis's travel button at (548, 16).
    MakeGameCopy(root, {"gui", "music"}, 1024, 768);
    DisplaySwitchesOff(root);
    const std::string order = "key a\nwait 2\nmove 512 384\nwait 2\npress right 512 384\nwait 1\n"
                              "release right 512 384\nwait 2\nkey g\n";
    const std::string script =
        "wait 12\ntext demo1\nwait 2\nkey enter\nwait 104\n" + order +
        // Mission 1 ends within its time limit (160 fast frames).
        "wait 170\nkey enter\nwait 40\n"
        // The refit.
        "key f\nwait 30\nkey c\nwait 10\nmove 530 618\nwait 2\npress left 530 618\nwait 2\nmove 545 618\n"
        "wait 2\nmove 700 560\nwait 2\nmove 900 480\nwait 2\nrelease left 900 480\nwait 10\n" +
        Click(845, 727, 10) + "key backspace\nwait 30\n" +
        // The travel to Tarsis and mission 2.
        Click(548, 16, 60) + "key m\nwait 62\n" + order +
        "wait 150\nkey enter\nwait 40\nkey m\nwait 200\nkey ctrl+q\n";
    const std::vector<std::string> steps = {
        "campaign \"demo1\" created",
        "########## starting mission 1/1",
        "briefing \"m001\" plays",
        "battle: scene of mission 1 built",
        "battle: \"Kesh Scout\" appears",
        "battle screen: order Close to ",
        " on Kesh Scout",
        "AI: race 2 loses \"Kesh Scout\"",
        "mission 1: objective 4 state 1",
        "battle: winner 1",
        "debriefing: mission 1 succeeded",
        "debriefing: continue with mission 2 of episode 1",
        "########## starting mission 1/2",
        "briefing \"m002\" plays",
        "refit: \"AegisScreen\" installed in slot 3",
        "accepted",
        "star map: travel to \"Tarsis\"",
        "star map: entering the mission (\"MissionEnter\")",
        "battle: scene of mission 2 built",
        // The fleet may have broken the raiders before the order comes.
        "battle: winner 1",
        "debriefing: mission 2 succeeded",
        "debriefing: continue with mission 3 of episode 1",
        "########## starting mission 1/3",
        "briefing \"m003\" plays",
        "star map: entering the mission (\"MissionEnter\")",
        "battle: scene of mission 3 built",
        "ships jump in through fleet entry 1",
    };
    const int code = RunZerithUntil(root, script, {steps.back()},
                                    {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=2", "QUARN_RANDOM_SEED=7"},
                                    {"/nolau", "/c", "startcampaign"}, 600);
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    ExpectInOrder(log, steps);
    EXPECT_EQ(log.find("no free unit slot"), std::string::npos) << log;
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;
    EXPECT_EQ(log.find("debriefing: continue, end of the story"), std::string::npos) << log;
    EXPECT_EQ(log.find("file not found"), std::string::npos) << log;
}

}  // namespace
