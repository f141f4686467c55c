// The demo battle beside the cinder star Ember (mission 20, entered by the
// console's "mission 20"): the moon Cinder takes part as a ship of the
// celestial class drawn with its own mesh at its size, the location's
// background images show in the black sky, and Sunward, sent towards the
// star, takes heat hits until the mission's rules see its hull damaged. No
// part of the battle's surroundings logs that it is not built.
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithSurroundings, TheStarBurnsTheMoonStandsInTheBattleAndTheSkyShowsItsImages) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    // Half a second of game time a frame: the flight into Ember and the
    // camera's move onto the first ship are over by the screenshot, and the
    // rules, looking once a second, have seen Sunward's hull damaged by
    // then; the walk ends with the screenshot.
    const int code = RunZerithUntil(root, "wait 16\nkey ctrl+h\nwait 400\nkey ctrl+q\n",
                                    {"mission 20: objective 1 state 1", "screenshot \""},
                                    {"QUARN_FIXED_STEP=2", "QUARN_RANDOM_SEED=7"}, {"/c", "mission 20"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    ExpectInOrder(log, {"initializing TScene for \"Ember Reach\"", "initializing TShip Sunward",
                        "initializing TShip Cinder (celestial body)",
                        "celestial body \"Cinder\": a ship of class 100 with the mesh \"planets\\moon_cinder\" at "
                        "radius 2000",
                        "battle: scene of mission 20 built", "mission 20: objective 1 state 1", "screenshot \""});
    for (const char* part :
         {"GetStarInfluence", "battle-area attractor", "carried gate", "celestial body as battle object",
          "cosmic set", "SupportTick", "RadiationTick", "place property", "has no sky"})
        EXPECT_EQ(log.find(part), std::string::npos) << part << "\n" << log;
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;

    // The pale galaxy hangs low on the right of the opening view, the green
    // cloud high on its left, in the otherwise black, starless sky.
    const std::string bmp = OneScreenshot(root, 640, 480);
    ASSERT_FALSE(bmp.empty());
    EXPECT_GE(CountNearColour(bmp, 360, 200, 500, 340, 217, 204, 178, 50), 100) << "the galaxy image";
    EXPECT_GE(CountNearColour(bmp, 170, 40, 300, 140, 60, 140, 90, 40), 150) << "the cloud image";
}

}  // namespace
