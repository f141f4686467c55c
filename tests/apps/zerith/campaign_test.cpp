// The campaign in the whole program: "uStartMission(1,1)" on the command
// line (what "New campaign" runs) starts the demo's mission 1, and the
// story's rules date the story, play and end the mission's briefing and
// enter its battle.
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
    MakeGameCopy(root);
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
    const std::string once = "briefing \"m001\" plays";
    const size_t first = log.find(once);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(once, first + 1), std::string::npos) << log;
}

}  // namespace
