// Mission 1's staging in the whole program: the battle starts with the
// flagship selected; the Kesh scout comes in unidentified, and once the
// fleet has found it the second Kesh wave jumps in formation through the
// gate of fleet entry 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithStaging, TheSecondWaveJumpsInThroughEntryTwoOnceTheScoutIsFound) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    // Half a second of game time a frame: the scout comes after 40 frames;
    // the screenshot is taken well after the wave came through the gate.
    const int code = RunZerith(root, "wait 240\nkey ctrl+h\nwait 1\nclose\n",
                               {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=2", "QUARN_RANDOM_SEED=7"},
                               {"/c", "uStartMission(1,1)"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    ExpectInOrder(log, {
                           "battle: scene of mission 1 built",
                           "battle: \"Kesh Scout\" appears",
                           "battle: \"Kesh Raider One\" appears",
                           "battle: \"Kesh Raider Two\" appears",
                           "battle: 2 ships jump in through fleet entry 2",
                       });
    // Once only, and without a script error on the way.
    const std::string wave = "jump in through fleet entry";
    const size_t first = log.find(wave);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(wave, first + 1), std::string::npos);
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;
    EXPECT_EQ(log.find("called: not built yet"), std::string::npos) << log;  // every built-in it calls has a body

    const std::vector<fs::path> shots = Screenshots(root);
    ASSERT_EQ(shots.size(), 1u);
    const std::string bmp = Slurp(shots[0]);
    int w = 0, h = 0;
    ASSERT_GE(BmpPixel(bmp, 0, 0, &w, &h), 0);
    int lit = 0;
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            const int64_t p = BmpPixel(bmp, x, y);
            lit += p >= 0 && (p >> 16 & 255) + (p >> 8 & 255) + (p & 255) > 30;
        }
    EXPECT_GT(lit, 100) << "the battle is drawn";
}

}  // namespace
