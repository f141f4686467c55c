// The game program's stand-in 3D scene: zerith started headless on a copy
// of the demo game folder (with its meshes and textures) shows the player's
// fleet at Earth (in front of the system's sky); an input script takes a screenshot and Escape ends the
// program with exit code 0.
#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithScene, ShowsTheFleetAndEscapeEndsWithZero) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);

    // Started with "fleet" the program shows the fleet showcase instead of
    // entering mission 1's battle.
    // Frame-exact game time, so that a busy machine does not turn the
    // orbiting camera toward the sun before the screenshot.
    const int code = RunZerith(root, "wait 3\nkey ctrl+h\nwait 2\nkey ctrl+q\n", {"QUARN_FIXED_STEP=30"}, {"fleet"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    // The demo's player fleet: its five ships (the story's objects, the
    // wreck among them), all corvettes.
    EXPECT_NE(log.find("fleet scene at \"Earth\": 5 ships"), std::string::npos) << log;
    EXPECT_NE(log.find("loading mesh \"ships\\corvette\""), std::string::npos) << log;
    EXPECT_NE(log.find("game shutdown after"), std::string::npos) << log;

    const std::string bmp = OneScreenshot(root);
    ASSERT_FALSE(bmp.empty());
    const int w = 320, h = 240;
    // Hull pixels at the centre (the station, lit grey plates), black space
    // in the corners below the frame-time bar.
    int hull = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int64_t p = BmpPixel(bmp, w / 2 + dx, h / 2 + dy);
            const int sum = int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
            hull += sum > 90;
        }
    EXPECT_GE(hull, 20) << "lit hull around the centre";
    // No hull in the corners below the frame-time bar: only the dark sky of
    // the system behind the fleet.
    for (int cx : {4, w - 5}) {
        int sum = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int64_t p = BmpPixel(bmp, cx + dx, h - 5 + dy);
                sum += int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
            }
        EXPECT_LT(sum / 25, 90) << "corner at x " << cx;
    }
}

}  // namespace
