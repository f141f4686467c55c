// The game program draws the star-system view of the player's current
// system behind its fleet, from Earth's place: Sol's stored sky and the
// sun's glare show in a screenshot; a damaged stored sky is refused with a
// log line and the generated sky shows instead.
#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

struct Shot {
    std::string bmp;
    int w = 0, h = 0;
    int Sum(int x, int y) const {
        const int64_t p = BmpPixel(bmp, x, y);
        return p < 0 ? -1 : int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
    }
    // Bright warm pixels (red at least blue) between the frame-time bar and
    // the upper third: the sun's glare. The sky and the orbit lines there
    // are blue, and the glare's shaped texture fades out towards its rim,
    // so its pixels are bright rather than white. Away from the sun the band
    // holds one or two such pixels at most.
    int GlarePixels() const {
        int n = 0;
        for (int y = 30; y < h / 3; ++y)
            for (int x = 0; x < w; ++x) {
                const int64_t p = BmpPixel(bmp, x, y);
                n += Sum(x, y) > 220 && ((p >> 16) & 255) >= (p & 255);
            }
        return n;
    }
    // Pixels of the bottom-left corner that are not black: the sky.
    int SkyPixels() const {
        int n = 0;
        for (int y = h - 40; y < h; ++y)
            for (int x = 0; x < 40; ++x) n += Sum(x, y) > 0;
        return n;
    }
};

Shot RunAndShoot(const fs::path& root, std::string* log) {
    // Game time steps by frames: the orbiting camera stands where it stood
    // when the glare was checked, however busy the machine is.
    // The fleet showcase ("fleet"): the system view behind the orbiting fleet.
    const int code = RunZerith(root, "wait 3\nkey ctrl+h\nwait 1\nkey ctrl+q\n",
                               {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"}, {"fleet"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    *log = Slurp(root / "log" / "zerith.log");
    Shot s;
    const std::vector<fs::path> shots = Screenshots(root);
    EXPECT_EQ(shots.size(), 1u);
    if (shots.empty()) return s;
    s.bmp = Slurp(shots[0]);
    EXPECT_GE(BmpPixel(s.bmp, 0, 0, &s.w, &s.h), 0);
    return s;
}

TEST(ZerithSystemView, SolsSkyAndSunGlareShowBehindTheFleet) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    ASSERT_TRUE(fs::exists(root / "universe" / "systems" / "sol.system.bg"));
    std::string log;
    const Shot s = RunAndShoot(root, &log);
    EXPECT_NE(log.find("initializing ASystem for \"Sol\""), std::string::npos) << log;
    EXPECT_NE(log.find("system view of \"Sol\" from \"Earth\""), std::string::npos) << log;
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    EXPECT_GE(s.GlarePixels(), 10) << "the sun's glare above the fleet";
    EXPECT_GE(s.SkyPixels(), 800) << "the sky fills the corner";
}

TEST(ZerithSystemView, DamagedStoredSkyIsRefusedAndTheGeneratedSkyShows) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    // The right signature, then a body cut short inside its first item.
    std::string bg = Slurp(root / "universe" / "systems" / "sol.system.bg");
    ASSERT_GT(bg.size(), 200u);
    bg.resize(200);
    std::ofstream(root / "universe" / "systems" / "sol.system.bg", std::ios::binary) << bg;
    std::string log;
    const Shot s = RunAndShoot(root, &log);
    EXPECT_NE(log.find("universe\\systems\\sol.system.bg"), std::string::npos) << log;
    EXPECT_NE(log.find("refused"), std::string::npos) << log;
    EXPECT_NE(log.find("system view of \"Sol\" from \"Earth\""), std::string::npos) << log;
    EXPECT_GE(s.GlarePixels(), 10);
}

}  // namespace
