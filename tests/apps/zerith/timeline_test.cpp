// Mission 1's timeline briefing in the whole program: a new campaign plays
// it over Sol with the star map's panels hidden (a box, the scan lines and
// the moving date on screen), its last box turns the Kesh corvette (two
// pictures a few frames apart show the model in other positions), it ends
// by itself, the panels return and the battle follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The window is 320 x 240: the 1024 x 768 frame at 5/16.
constexpr float kK = 320.0f / 1024.0f;

// Pixels in the rectangle of the reference frame whose blue stands above
// red by the margin (the first box's preset-1 fill and frame).
int Bluish(const std::string& bmp, float x0, float y0, float x1, float y1, int margin) {
    int n = 0;
    for (int y = int(y0 * kK); y < int(y1 * kK); ++y)
        for (int x = int(x0 * kK); x < int(x1 * kK); ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            n += p >= 0 && int(p & 255) > int(p >> 16 & 255) + margin;
        }
    return n;
}

// The pixels of the rectangle of the reference frame whose blue stands
// above red by the margin, as a mask (the model's blue-grey hull over the
// Kesh box's red fill).
std::vector<bool> BluishMask(const std::string& bmp, float x0, float y0, float x1, float y1, int margin) {
    std::vector<bool> mask;
    for (int y = int(y0 * kK); y < int(y1 * kK); ++y)
        for (int x = int(x0 * kK); x < int(x1 * kK); ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            mask.push_back(p >= 0 && int(p & 255) > int(p >> 16 & 255) + margin);
        }
    return mask;
}

std::vector<fs::path> ShotsInOrder(const fs::path& root) {
    std::vector<fs::path> shots = Screenshots(root);
    std::sort(shots.begin(), shots.end(), [](const fs::path& a, const fs::path& b) {
        return fs::last_write_time(a) < fs::last_write_time(b);
    });
    return shots;
}

TEST(ZerithTimelineBriefing, NewCampaignPlaysMissionOnesBriefingOverSol) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    // Fifth-of-a-second steps: Escape ends the opening movie that comes
    // first, then a screenshot early in the briefing, two while the Kesh box
    // shows its model (from about 12 s of the briefing on), then on to its
    // end (15.5 s) and the battle.
    // The walk ends once the battle is built.
    const int code =
        RunZerithUntil(root, "wait 10\nkey esc\nwait 12\nkey ctrl+h\nwait 48\nkey ctrl+h\nwait 6\nkey ctrl+h\n"
                             "wait 60\nkey ctrl+q\n",
                       {"timeline briefing: its date slides ended", "battle: scene of mission 1 built"},
                       {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=5"}, {"/c", "uStartMission(1,1)"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    ExpectInOrder(
        log, {"world view: timeline briefing \"m001\" starts", "star map panels hidden",
              "briefing \"m001\" plays; its end raises FirstContactBriefingEnded",
              "world view: timeline briefing ends at", "star map panels shown",
              "timeline briefing: its date slides ended 4.0 days on", "battle: scene of mission 1 built"});
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;
    EXPECT_EQ(log.find("Location not found"), std::string::npos) << log;
    const std::vector<fs::path> shots = ShotsInOrder(root);
    ASSERT_EQ(shots.size(), 3u);
    const std::string shot = Slurp(shots[0]);
    // The first box (60, 70)-(440, 180) is filled in its blue; the scan
    // lines tint the rest of the picture blue as well, but faintly.
    EXPECT_GT(Bluish(shot, 64, 74, 436, 176, 12), 200) << "the first box";
    EXPECT_GT(Bluish(shot, 500, 250, 1000, 400, 0), 200) << "the blue scan lines";

    // The Kesh box (80, 420)-(400, 620): between its title and its text the
    // turning corvette, in other positions a few frames apart.
    const std::vector<bool> a = BluishMask(Slurp(shots[1]), 90, 450, 390, 580, 20);
    const std::vector<bool> b = BluishMask(Slurp(shots[2]), 90, 450, 390, 580, 20);
    const auto count = [](const std::vector<bool>& m) { return std::count(m.begin(), m.end(), true); };
    EXPECT_GT(count(a), 30) << "the model in the first picture";
    EXPECT_GT(count(b), 30) << "the model in the second picture";
    int moved = 0;
    for (size_t i = 0; i < a.size(); ++i) moved += a[i] != b[i];
    EXPECT_GT(moved, 20) << "the model turned";
}

}  // namespace
