// A window the player resizes: the game started at 1024 x 768 draws its main
// menu for the size the window takes, laid out again (its frame's edges and
// its two main buttons at the new size's places), not the old picture cut
// off or left in a corner. Its log says so.
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

int Blue(int64_t p) { return int(p & 255); }
int Red(int64_t p) { return int((p >> 16) & 255); }

TEST(ZerithResize, TheMenuIsLaidOutAgainForTheWindowsNewSize) {
    struct Size {
        int w, h;
    } sizes[] = {{1280, 720}, {800, 600}};
    for (const Size& size : sizes) {
        const std::string name = std::to_string(size.w) + "x" + std::to_string(size.h);
        SCOPED_TRACE(name);
        quarn::test::TempDir tmp;
        const fs::path root = fs::path(tmp.Path()) / "game";
        MakeGameCopy(root, {}, 1024, 768);
        const std::string script = "wait 150\nresize " + std::to_string(size.w) + " " + std::to_string(size.h) +
                                   "\nwait 20\nkey ctrl+h\nwait 5\nkey ctrl+q\n";
        const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=30"}, {"/nolau"});
        EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
        const std::string log = Slurp(root / "log" / "zerith.log");
        ExpectInOrder(log, {"world view: screen 7", "window: resized from 1024x768 to " + name,
                            "world view: screen 7 laid out again for " + name, "game shutdown after"});
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        // The picture has the window's new size.
        const std::string bmp = OneScreenshot(root, size.w, size.h);
        ASSERT_FALSE(bmp.empty());
        // The main buttons sit in the middle of the bottom edge's two
        // sections of the new frame (at 1024 x 768 their centres are 185
        // pixels in from either side; each section takes half of the width
        // the menu panel leaves), with their blue faces; the frame's right
        // edge is steel at the new right side.
        const int buttonY = size.h - 44 - 12;
        const int centre = 185 + (size.w - 1024) / 4;
        for (int x : {centre - 60, size.w - centre + 60}) {
            const int64_t p = BmpPixel(bmp, x, buttonY);
            EXPECT_GT(Blue(p), Red(p) + 30) << x << " " << buttonY << ": " << std::hex << p;
        }
        EXPECT_GT(BmpPixel(bmp, size.w - 30, size.h / 2 - 100), 0x101010) << "the frame's right edge";
        EXPECT_GT(BmpPixel(bmp, 30, size.h / 2 - 100), 0x101010) << "the frame's left edge";
    }
}

}  // namespace
