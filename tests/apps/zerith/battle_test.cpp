// The game program enters mission 1's battle at Earth: the battle scene is
// built on Sol's system view with the location's ships, the camera looks at
// the first player ship in front of Sol's backdrop, and closing the window
// ends the program normally (Esc in the battle opens the in-game menu).
#include <cstdio>
#include <regex>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

int Sum(const std::string& bmp, int x, int y) {
    const int64_t p = BmpPixel(bmp, x, y);
    return p < 0 ? -1 : int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
}

TEST(ZerithBattle, EntersTheBattleAtEarthAndLooksAtTheFirstPlayerShip) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    // Frame-exact game time: the console's "mission 1" enters mission 1, the
    // camera flies there through the galaxy (twenty times faster) and the
    // star system, and after ninety frames of 1/30 s the half-second camera
    // move onto the ship has ended when the screenshot is taken, however
    // busy the machine is.
    const int code = RunZerith(root, "wait 90\nkey ctrl+h\nwait 1\nclose\n",
                               {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"}, {"/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");

    EXPECT_NE(log.find("initializing TScene for \"Earth\""), std::string::npos) << log;
    // Every ship of the location is built, and the construction's time logged.
    const std::regex ship("initializing TShip [^\n]+");
    const auto ships = std::distance(std::sregex_iterator(log.begin(), log.end(), ship), std::sregex_iterator());
    EXPECT_GE(ships, 2) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("Loadtime TScene::Init:[0-9]+\\.[0-9]{2} sec"))) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    const std::vector<fs::path> shots = Screenshots(root);
    ASSERT_EQ(shots.size(), 1u);
    const std::string bmp = Slurp(shots[0]);
    int w = 0, h = 0;
    ASSERT_GE(BmpPixel(bmp, 0, 0, &w, &h), 0);
    // Sol's backdrop fills the bottom-left corner.
    int sky = 0;
    for (int y = h - 40; y < h; ++y)
        for (int x = 0; x < 40; ++x) sky += Sum(bmp, x, y) > 0;
    EXPECT_GE(sky, 800) << "Sol's sky in the corner";
    // The camera looks at the first player ship: the game's own projection
    // puts it at the centre of the picture, large. (From Earth the opening
    // camera faces Sol, so the hull stands dark against the sun's glare.)
    const size_t at = log.find("screenshot: looked-at ship \"Escort Tarsis\" at ");
    ASSERT_NE(at, std::string::npos) << log;
    int x = -1, y = -1, r = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "screenshot: looked-at ship \"Escort Tarsis\" at %d %d, radius %d", &x, &y, &r),
              3);
    EXPECT_NEAR(x, w / 2, 2);
    EXPECT_NEAR(y, h / 2, 2);
    EXPECT_GT(r, h / 8) << "the ship fills a good part of the picture";
}

}  // namespace
