// The game program plays mission 1's battle with mouse and keys: a box drag
// over the screen selects the fleet, Shift+1 picks the first ship, a right
// click on a Kesh patrol ship orders it closed on, F3 holds position,
// Ctrl+1 stores a group that 1 recalls, and Esc opens the in-game menu that
// a second Esc closes; the battle runs on and a window close ends the
// program normally.
#include <cstdio>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The screen rectangle the screenshot logged for a ship (left, top, right,
// bottom); false when the ship was not on the screen.
bool ShipRect(const std::string& log, const std::string& name, int r[4]) {
    const std::string key = "screenshot: ship \"" + name + "\" in ";
    const size_t at = log.find(key);
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at + key.size(), "%d %d %d %d", &r[0], &r[1], &r[2], &r[3]) == 4;
}

TEST(ZerithTactical, SelectsOrdersGroupsAndPausesInMissionOne) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    // An 800 x 600 window: at 320 x 240 the own ship panel in the lower left
    // corner reaches over the patrol ship that the right click orders at.
    MakeGameCopy(root, {}, 800, 600);
    DisplaySwitchesOff(root);
    // Frame-exact game time as in the battle test: after ninety frames the
    // opening camera rests on the fleet. Keys held over several frames
    // (down, wait, up), as a hand holds them.
    const std::string script =
        "wait 90\nkey ctrl+h\nwait 1\n"
        // A box over the whole screen: every own ship on it.
        "press left 2 2\nwait 1\nmove 100 100\nwait 1\nmove 797 597\nwait 1\nrelease left 797 597\nwait 2\n"
        // Shift+1: the player's ship number 1 alone.
        "down shift\nwait 1\nkey 1\nwait 1\nup shift\nwait 2\n"
        // A right click on the Kesh patrol ship (logged at 314 68 330 84).
        "move 322 76\nwait 1\npress right 322 76\nwait 1\nrelease right 322 76\nwait 2\n"
        // F3: hold position, given at once.
        "key f3\nwait 2\n"
        // The fleet again, stored as group 1, then ship 1, then group 1.
        "press left 2 2\nwait 1\nmove 797 597\nwait 1\nrelease left 797 597\nwait 2\n"
        "down ctrl\nwait 1\nkey 1\nwait 1\nup ctrl\nwait 2\n"
        "down shift\nwait 1\nkey 1\nwait 1\nup shift\nwait 2\n"
        "key 1\nwait 2\n"
        // Esc opens the in-game menu, Esc closes it; the battle goes on.
        "key esc\nwait 5\nkey esc\nwait 10\nclose\n";
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"}, {"/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");

    int r[4];
    ASSERT_TRUE(ShipRect(log, "Kesh Patrol Alpha", r)) << log;
    EXPECT_TRUE(r[0] < 322 && 322 < r[2] && r[1] < 76 && 76 < r[3])
        << "the scripted right click lies in the patrol ship's rectangle " << r[0] << " " << r[1] << " " << r[2]
        << " " << r[3];
    ExpectInOrder(log, {
                           "battle screen: selection ships, 1 item(s)",  // the scene's selected ship
                           "world view: screen 3",
                           "screenshot \"",
                           "battle screen: selection ships, 7 item(s)",  // the box: escort and fleet
                           "battle screen: selection ships, 1 item(s)",  // Shift+1
                           "battle screen: order Close to 1 ship(s) on Kesh Patrol Alpha",
                           "battle screen: order HoldPosition to 1 ship(s)",
                           "battle screen: selection ships, 7 item(s)",
                           "battle screen: group 1 stored with 7 ship(s)",
                           "battle screen: selection group, 7 item(s), group 1",
                           "battle screen: selection ships, 1 item(s)",
                           "battle screen: selection group, 7 item(s), group 1",
                           "battle screen: in-game menu",
                           "game shutdown after",
                       });
    // The order's acknowledgement is spoken.
    EXPECT_NE(log.find("warn_86"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("Esc without a game screen"), std::string::npos) << log;
}

}  // namespace
