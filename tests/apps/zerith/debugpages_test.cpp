// The developer's AI pages in mission 1's battle: with the first own ship
// selected, Ctrl+Down twice shows the Range Attacks page, whose yellow
// title stands on the top overlay where the battle had none before.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithDebugPages, CtrlDownShowsTheRangeAttacksPageOfTheSelectedShip) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    const std::string script =
        "wait 90\ndown shift\nwait 1\nkey 1\nwait 1\nup shift\nwait 2\nkey ctrl+h\nwait 40\n"
        "key ctrl+down\nwait 1\nkey ctrl+down\nwait 3\nkey ctrl+h\nwait 2\nclose\n";
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"}, {"/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"tactical debug page 1: ", "tactical debug page 2: "});
    EXPECT_EQ(log.find("tactical debug page 2: no ship"), std::string::npos) << log;
    EXPECT_EQ(log.find("tactical debug page 2: the ship has no unit"), std::string::npos) << log;
    std::vector<fs::path> shots = Screenshots(root);
    ASSERT_EQ(shots.size(), 2u);
    // In the order taken: the names carry the time to the second only, and
    // a second shot within the same second ("... 2.bmp") sorts before the
    // first by name.
    std::sort(shots.begin(), shots.end(), [](const fs::path& a, const fs::path& b) {
        return fs::last_write_time(a) < fs::last_write_time(b);
    });
    // The title "RangeAttacks and RangeTargets - ..." at (210, 300) of the
    // 1024 x 768 frame: (131, 187) in the 640 x 480 window.
    auto yellow = [](const std::string& bmp) { return CountNearColour(bmp, 128, 176, 400, 200, 255, 255, 0, 60); };
    const int before = yellow(Slurp(shots[0])), after = yellow(Slurp(shots[1]));
    EXPECT_GT(after, before + 40) << before << " yellow pixels before, " << after << " after";
}

}  // namespace
