// The Kesh hunt in the whole program: mission 1 gives the Kesh race its
// tactics when the battle's AI starts and the arriving scout its hunting
// order; the tactics see their parameter at "TacticInit" and answer the
// scout's ship-in-range request (for whichever of the player's ships it
// finds first) with a fire and a move order that the scout's unit takes.
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithAITactics, TheKeshTacticsAnswerTheScoutsRequestWithOrders) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    // Half a second of game time a frame: the scout arrives after some 40
    // frames and finds the Gateway within band 3 soon after.
    const int code = RunZerith(root, "wait 160\nkey ctrl+q\n", {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=2"},
                               {"/c", "uStartMission(1,1)"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    // The tactics' console lines: the parameter, then the request answered
    // with both orders taken (1 + 1).
    ExpectInOrder(log, {"battle: scene of mission 1 built", "KeshHunt: TacticInit, territory area  0",
                        "battle: \"Kesh Scout\" appears",
                        "KeshHunt: CO_ShipInRange  ship/Kesh Scout  ship/"});
    // Whichever of the player's ships the scout finds first, it is in band 2.
    const size_t request = log.find("KeshHunt: CO_ShipInRange  ship/Kesh Scout  ship/");
    ASSERT_NE(request, std::string::npos) << log;
    const std::string line = log.substr(request, log.find('\n', request) - request);
    EXPECT_EQ(line.substr(line.size() - 3), "  2") << line;
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;
    EXPECT_EQ(log.find("No race tactics"), std::string::npos);
    EXPECT_EQ(log.find("No command tactics"), std::string::npos);
}

}  // namespace
