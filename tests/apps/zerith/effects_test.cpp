// The game program's effects: zerith started headless on a copy of the demo
// game folder reads the engine files, sounds and particle definitions
// without an input error, and an explosion played by the typed command
// "efx 23" lights its place on the screen above the sky.
#include <cstdio>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// Brightness (sum of red, green and blue) of a pixel.
int Brightness(int64_t p) { return p < 0 ? -1 : int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255); }

TEST(ZerithEffects, LoadsTheEngineFilesAndParticlesWithoutAnInputError) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    const int code = RunZerith(root, "wait 3\nkey ctrl+q\n");
    const std::string log = Slurp(root / "log" / "zerith.log");
    // An input error ends the program with its box and exit code 3.
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt") << log;
    EXPECT_EQ(log.find("INPUT ERROR"), std::string::npos) << log;
    for (const char* f : {"rendering.ini", "sound.ini", "mod_sound.ini", "mod_ani.ini", "efx.ini", "mod_efx.ini"})
        EXPECT_NE(log.find(std::string("reading \"universe\\engine\\") + f + "\""), std::string::npos) << f;
    // efx.ini names particles ("Explosion", "Exhaust", "Smoke"): a missing
    // one would have been the input error "Particle not defined".
    int effects = 0;
    const size_t at = log.find("effects database: ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "effects database: %d effects", &effects), 1);
    EXPECT_GE(effects, 4);
    EXPECT_NE(log.find("game shutdown after"), std::string::npos) << log;
}

TEST(ZerithEffects, AnExplosionIsBrighterThanTheSky) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    const int code =
        RunZerith(root, "wait 3\nkey ctrl+shift+tab\ntext efx 23\nkey tab\nkey ctrl+h\nwait 4\nkey ctrl+q\n", {},
                  {"fleet"});  // the fleet showcase plays typed effects
    const std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const size_t at = log.find("effect 23 plays at screen ");
    ASSERT_NE(at, std::string::npos) << log;
    int x = -1, y = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "effect 23 plays at screen %d %d", &x, &y), 2);
    const std::string bmp = OneScreenshot(root);
    ASSERT_FALSE(bmp.empty()) << log;
    const int w = 320, h = 240;
    ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << x << " " << y;
    // The brightest pixel around the explosion against the sky in the
    // lower corners (lit only by the flash, if at all).
    int bright = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) bright = std::max(bright, Brightness(BmpPixel(bmp, x + dx, y + dy)));
    const int sky = std::max(Brightness(BmpPixel(bmp, 2, h - 3)), Brightness(BmpPixel(bmp, w - 3, h - 3)));
    EXPECT_GT(bright, sky + 120) << "explosion " << bright << ", sky " << sky;
}

}  // namespace
