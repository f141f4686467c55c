// The fleet as crafts in the whole program: zerith started headless on a
// copy of the demo game folder shows its ships circling with their booster
// flames burning and the station inside its bubble shield; a screenshot
// taken just after the shield's first hit shows both where the game says
// they are on screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

int Brightness(int64_t p) { return p < 0 ? -1 : int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255); }
int Blue(int64_t p) { return p < 0 ? -1 : int(p & 255); }

TEST(ZerithCrafts, ScreenshotShowsFlamesAndTheShieldAfterAHit) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    // A black sky, so that the bubble's blue stands out from what is behind.
    BlackHomeSky(root);
    // The first hit comes 0.3 s into the scene (of game time, which starts
    // after loading); the screenshot follows it a tenth of a second later.
    // Game time steps by frames and the hit's side is drawn from a fixed
    // seed, so the picture does not depend on how busy the machine is.
    // The fleet showcase ("fleet") shows the crafts.
    const int code = RunZerith(root, "wait 12\nkey ctrl+h\nwait 1\nkey ctrl+q\n",
                               {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"}, {"fleet"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt") << log;
    EXPECT_NE(log.find("station shield raised"), std::string::npos) << log;
    const size_t hit = log.find("station shield hit");
    size_t at = log.find("screenshot: station shield at ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_LT(hit, at) << "the shot came first";
    int cx = -1, cy = -1, r = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "screenshot: station shield at %d %d, radius %d", &cx, &cy, &r), 3);
    at = log.find("screenshot: booster flame at ", at);
    ASSERT_NE(at, std::string::npos) << log;
    int fx = -1, fy = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "screenshot: booster flame at %d %d", &fx, &fy), 2);

    const std::vector<fs::path> shots = Screenshots(root);
    ASSERT_EQ(shots.size(), 1u) << log;
    const std::string bmp = Slurp(shots[0]);
    int w = 0, h = 0;
    ASSERT_GE(BmpPixel(bmp, 0, 0, &w, &h), 0);
    const int sky = std::max(Brightness(BmpPixel(bmp, 2, h - 3)), Brightness(BmpPixel(bmp, w - 3, h - 3)));

    // A flame: the brightest pixel near the booster stands out of the sky.
    ASSERT_TRUE(fx >= 0 && fx < w && fy >= 0 && fy < h) << fx << " " << fy;
    int flame = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx) flame = std::max(flame, Brightness(BmpPixel(bmp, fx + dx, fy + dy)));
    EXPECT_GT(flame, sky + 60) << "flame " << flame << ", sky " << sky;

    // The bubble: a ring between the station's hull and the bubble's edge
    // glows bluer than the sky just outside the bubble (the median of a
    // ring there: the hub gate's swirl lights parts of the sky, the corners
    // too, and a ship may cross the ring).
    ASSERT_GT(r, 8);
    auto ring = [&](std::initializer_list<float> radii) {
        std::vector<int> blues;
        for (int k = 0; k < 64; ++k) {
            const float a = 6.2831853f * float(k) / 64.0f;
            for (float f : radii) {
                const int x = cx + int(std::cos(a) * f * float(r)), y = cy + int(std::sin(a) * f * float(r));
                if (x >= 0 && y >= 0 && x < w && y < h) blues.push_back(Blue(BmpPixel(bmp, x, y)));
            }
        }
        return blues;
    };
    std::vector<int> outside = ring({1.3f, 1.4f});
    ASSERT_GT(outside.size(), 32u);
    std::nth_element(outside.begin(), outside.begin() + outside.size() / 2, outside.end());
    const int skyBlue = outside[outside.size() / 2];
    const std::vector<int> inside = ring({0.8f, 0.9f});
    const int inRing = int(inside.size());
    const int blue = int(std::count_if(inside.begin(), inside.end(), [&](int b) { return b > skyBlue + 4; }));
    ASSERT_GT(inRing, 32);
    // The bubble's texture is a lace: a good part of the ring shows it.
    EXPECT_GT(blue, inRing / 3) << blue << " of " << inRing << " ring pixels are lit by the shield";
}

}  // namespace
