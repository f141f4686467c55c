// The star map in the running game: the galaxy screen shows a plate per
// known system, a double click on Sol zooms into its star map (header with
// the date, the location icons, the travel button and the command bar), M
// enters the mission and Back returns to the galaxy.
#include <algorithm>
#include <cstdlib>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The picture is 1024 x 768. Sol's marker stands at (605, 432) in the
// default galaxy view; the command bar's Back button at (500, 749).
constexpr int kW = 1024, kH = 768;

int Count(const std::string& bmp, int x0, int y0, int x1, int y1, int r, int g, int b) {
    return CountNearColour(bmp, x0, y0, x1, y1, r, g, b, 6);
}

// Rows of the area holding a run of at least `length` pixels of the plate
// frame's light blue (blended over the galaxy): each system plate has two,
// its top and bottom edge. The galaxy's glow is grey, the plates' fill dark.
int FrameRows(const std::string& bmp, int x0, int y0, int x1, int y1, int length) {
    int rows = 0;
    for (int y = y0; y < y1; ++y) {
        int run = 0, best = 0;
        for (int x = x0; x < x1; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            const int r = int(p >> 16 & 255), b = int(p & 255);
            run = p >= 0 && b > 150 && b > r + 40 ? run + 1 : 0;
            best = std::max(best, run);
        }
        rows += best >= length;
    }
    return rows;
}

TEST(ZerithStarMap, GalaxyZoomsIntoSolsStarMapWhoseCommandsWork) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 1024, 768);

    const std::string script =
        "wait 20\nkey ctrl+h\nwait 2\n"
        "move 605 432\nwait 2\nclick left 605 432 double\nwait 120\nkey ctrl+h\nwait 2\n"
        "key m\nwait 15\nmove 500 749\nwait 2\nclick left 500 749\nwait 120\nkey ctrl+q\n";
    // Tenth-of-a-second steps: the zooms take few frames.
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=10"}, {"/nolau", "starmap"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"world view: screen 1", "galaxy: zooming into \"Sol\"", "world view: screen 2",
                        "star map: entering the mission (\"MissionEnter\")", "star map: back to the galaxy",
                        "world view: screen 1"});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    std::vector<fs::path> shots = Screenshots(root);
    ASSERT_EQ(shots.size(), 2u);
    std::sort(shots.begin(), shots.end(),
              [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
    const std::string galaxy = Slurp(shots[0]), map = Slurp(shots[1]);
    int w = 0, h = 0;
    ASSERT_GE(BmpPixel(galaxy, 0, 0, &w, &h), 0);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);

    // The galaxy: Sol's plate under its marker, and plates for the three
    // systems shown on the star map (the hidden one has none) between the
    // date box and the command bar.
    EXPECT_EQ(FrameRows(galaxy, 480, 440, 660, 500, 120), 2) << "Sol's plate";
    EXPECT_EQ(FrameRows(galaxy, 230, 60, 1010, 700, 120), 6) << "three plates";

    // The star map: the date in the header's orange, the location icons'
    // cyan, the travel button of Varkesh and the mission command's orange.
    // The date's small letters are drawn from the font's smaller levels:
    // their edges blend into the header, so the orange is taken a little
    // loosely (a date drawn dim stays below).
    EXPECT_GE(CountNearColour(map, 12, 0, 268, 32, 209, 159, 0, 30), 25) << "the date";
    EXPECT_GE(Count(map, 0, 40, kW, 720, 0, 182, 237), 40) << "location icons";
    EXPECT_GE(Count(map, 268, 0, 760, 32, 20, 46, 76), 200) << "one travel button";
    EXPECT_GE(Count(map, 220, 720, 520, kH, 209, 159, 0), 20) << "the mission command";
}

}  // namespace
