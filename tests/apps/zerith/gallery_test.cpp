// The start form "gallery" in the running game: the widget gallery shows
// over the frame and the game ends normally with it open.
#include <fstream>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithGallery, TheGalleryStartFormDrawsTheWidgetsAndEndsCleanly) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    // The gallery is laid out for an 800 x 600 screen.
    MakeGameCopy(root, {"gui"}, 800, 600);
    const int code = RunZerith(root, "wait 3\nkey ctrl+h\nwait 2\nkey ctrl+q\n", {}, {"gallery"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_NE(log.find("widget gallery: shown"), std::string::npos) << log;
    // No world view runs behind the gallery: what is not black is the
    // widgets (list rows and bar, editors, buttons, gauges, frame, text).
    const std::string shot = OneScreenshot(root, 800, 600);
    ASSERT_FALSE(shot.empty());
    int lit = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) lit += (BmpPixel(shot, x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 800 * 600 / 20) << "lit pixels: " << lit;
}

}  // namespace
