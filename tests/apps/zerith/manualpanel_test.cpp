// The game program in mission 1's battle: once the scout is found, M opens
// the manual panel for the player's ship 1, a click on its first weapon and
// then a target click (the right button, as for orders) on the scout fires
// that weapon at it, and the combat range button with a second target click
// on the scout orders ship 1 to close on it.
#include <cstdio>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

bool ShipRect(const std::string& log, const std::string& name, int r[4]) {
    const std::string key = "screenshot: ship \"" + name + "\" in ";
    const size_t at = log.find(key);
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at + key.size(), "%d %d %d %d", &r[0], &r[1], &r[2], &r[3]) == 4;
}

std::string Click(int x, int y, const char* button = "left") {
    const std::string at = std::to_string(x) + " " + std::to_string(y), b = button;
    return "move " + at + "\nwait 1\npress " + b + " " + at + "\nwait 1\nrelease " + b + " " + at + "\nwait 2\n";
}

TEST(ZerithManualPanel, AWeaponClickThenAClickOnTheScoutFiresAndTheRangeButtonCloses) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 800, 600);
    DisplaySwitchesOff(root);
    // Half a second of game time a frame: the scout comes about 40 frames
    // into the battle, the camera flies out to it and keeps it in the middle
    // of the view, and once it is found manual control is unlocked. Then, in
    // an 800 x 600 window, the manual panel spans 44..800 and 471..561: the
    // first weapon button at (179, 487) 106 x 13, the combat button at
    // (662, 488) 42 x 14; the scout stands at the view's centre, behind the
    // mission's hint, which its close button at (326, 330) puts away.
    const std::string script = "wait 130\nkey ctrl+h\nwait 1\n"
                               "down shift\nwait 1\nkey 1\nwait 1\nup shift\nwait 1\n"
                               "key m\nwait 1\n" +
                               Click(326, 330) + Click(232, 493) + Click(400, 300, "right") + Click(683, 495) +
                               Click(400, 300, "right") + "close\n";
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=2", "QUARN_RANDOM_SEED=7"}, {"/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    int r[4];
    ASSERT_TRUE(ShipRect(log, "Kesh Scout", r)) << log;
    EXPECT_TRUE(r[0] < 400 && 400 < r[2] && r[1] < 300 && 300 < r[3]) << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
    ExpectInOrder(log, {"world view: screen 3", "dialog \"001_scout_found\" queued",
                        "battle screen: manual panel for \"", "battle screen: manual fire at \"Kesh Scout\"",
                        "\" closes on \"Kesh Scout\" at range class 2", "game shutdown after"});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

}  // namespace
