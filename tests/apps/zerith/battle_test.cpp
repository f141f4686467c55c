// The game program enters mission 1's battle at Earth: the battle scene is
// built on Sol's system view with the location's ships, the camera looks at
// the first player ship in front of Sol's backdrop, and Escape ends the
// program normally.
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
    // Frame-exact game time: the camera has settled on the ship when the
    // screenshot is taken, however busy the machine is.
    const int code = RunZerith(root, "wait 3\nkey ctrl+h\nwait 1\nkey esc\n",
                               {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"});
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
    // The looked-at ship covers the centre: a lit hull, brighter than the
    // sky of the corner but not the white of a sun's glare, which the hull
    // hides.
    int hull = 0;
    for (int y = h / 2 - 4; y <= h / 2 + 4; ++y)
        for (int x = w / 2 - 4; x <= w / 2 + 4; ++x) {
            const int sum = Sum(bmp, x, y);
            hull += sum > 90 && sum < 690;
        }
    EXPECT_GE(hull, 40) << "the first player ship at the centre";
}

}  // namespace
