// The fleet screen in the running game: from the galaxy F opens it and
// Backspace returns to the galaxy; from Sol's star map F opens it on the
// player's fleet (unit cards, the display with its preview), a click picks
// the second card, C and I switch the pages and Backspace returns to the
// star map. The display's preview builds each card's ship under the
// loading animation.
#include <algorithm>
#include <cstdlib>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

constexpr int kW = 1024, kH = 768;

int Count(const std::string& bmp, int x0, int y0, int x1, int y1, int r, int g, int b) {
    return CountNearColour(bmp, x0, y0, x1, y1, r, g, b, 8);
}

TEST(ZerithFleet, OpensFromTheGalaxyAndTheStarMapAndReturnsThere) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 1024, 768);

    // Sol's marker stands at (605, 432) in the default galaxy view; the
    // second unit card's middle at (150, 180).
    const std::string script =
        "wait 20\nkey f\nwait 20\nkey backspace\nwait 20\n"
        "move 605 432\nwait 2\nclick left 605 432 double\nwait 120\n"
        "key f\nwait 30\nkey ctrl+h\nwait 2\n"
        "move 150 180\nwait 2\nclick left 150 180\nwait 5\nkey c\nwait 5\nkey i\nwait 5\nkey backspace\nwait 30\n"
        "key ctrl+q\n";
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=10"}, {"/nolau", "starmap"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    // The new screen selects its first card before the world view reports
    // the switch.
    ExpectInOrder(log, {"world view: screen 1", "fleet screen: ship \"ISS Rorediver\" selected",
                        "world view: screen 20", "fleet screen: back to the galaxy", "world view: screen 1",
                        "galaxy: zooming into \"Sol\"", "world view: screen 2",
                        "fleet screen: ship \"ISS Rorediver\" selected", "world view: screen 20",
                        "fleet screen: ship \"Beacon of Tarsis\" selected",
                        // The preview's ship loads under the loading animation.
                        "initializing TShip \"shp_Beacon\"", "wait screen: ", "fleet screen: page 1",
                        "fleet screen: page 0", "fleet screen: back to the star map", "world view: screen 2"});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("Lost Hope\" selected"), std::string::npos) << "the wreck has no card";

    const std::vector<fs::path> shots = Screenshots(root);
    ASSERT_EQ(shots.size(), 1u);
    const std::string bmp = Slurp(shots[0]);
    int w = 0, h = 0;
    ASSERT_GE(BmpPixel(bmp, 0, 0, &w, &h), 0);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // Four cards (the wreck has none) with their rims in the left column,
    // the first one in the selected look.
    EXPECT_GE(Count(bmp, 30, 38, 300, 430, 92, 133, 173), 600) << "card rims";
    EXPECT_GE(Count(bmp, 30, 38, 300, 134, 179, 230, 255), 200) << "the selected card";
    // The display's outline and grid at the top right, the captain page's
    // frame below it.
    EXPECT_GE(Count(bmp, 325, 18, 996, 300, 92, 132, 174), 400) << "the ship display";
    EXPECT_GE(Count(bmp, 325, 300, 996, 750, 92, 133, 173), 400) << "the captain page";
}

}  // namespace
