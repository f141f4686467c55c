// The star map's side panels in the running game: on Sol's map D opens the
// diary, the Kesh Watch entry is picked and double-clicked, the map of
// Varkesh opens with the diary on the same entry; there the diary closes,
// the Tactical and Astro buttons switch the objects list and a row click
// selects its object.
#include <algorithm>
#include <cstdlib>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The picture is 640 x 480. Sol's marker stands at (378, 270) in the
// default galaxy view. The diary's list starts at (41, 87), its cards are
// 48 pixels high (the second: the Kesh Watch entry); the objects list's
// head buttons Astro and Tactical at (444, 21) and (555, 21), its first row's
// icon at (595, 61).
constexpr int kW = 640, kH = 480;

int Count(const std::string& bmp, int x0, int y0, int x1, int y1, int r, int g, int b) {
    return CountNearColour(bmp, x0, y0, x1, y1, r, g, b, 8);
}

TEST(ZerithStarMapPanels, TheDiarySendsTheMapToVarkeshAndOpensThereAgain) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, kW, kH);

    // Tenth-of-a-second frames: Sol's map is up some 100 frames after its
    // marker's double click, Varkesh's some 150 after the entry's.
    const std::string script =
        "wait 20\n"
        "move 378 270\nwait 2\nclick left 378 270 double\nwait 120\n"
        "key d\nwait 20\nkey ctrl+h\nwait 2\n"
        "move 150 160\nwait 2\nclick left 150 160\nwait 5\nclick left 150 160 double\nwait 170\n"
        "key ctrl+h\nwait 2\n"
        "key d\nwait 10\n"
        "move 555 21\nwait 2\nclick left 555 21\nwait 5\n"
        "move 444 21\nwait 2\nclick left 444 21\nwait 5\n"
        "move 595 61\nwait 2\nclick left 595 61\nwait 10\nkey ctrl+h\nwait 2\nkey ctrl+q\n";
    // The walk ends with the last screenshot.
    const int code = RunZerithUntil(root, script, {"picked in the objects list", "screenshot \""},
                                    {"QUARN_FIXED_STEP=10"}, {"/nolau", "starmap"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    // The new map opens the diary while it is built, before the world view
    // reports the screen.
    ExpectInOrder(log, {"world view: screen 2", "star map: the diary sends the camera to \"Kesh Watch\"",
                        "star map: the diary opens again on \"diary_keshwatch\" (order 0)",
                        "world view: screen 2", "star map: the objects list shows the Tactical view",
                        "star map: the objects list shows the Astro view", "picked in the objects list"});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    std::vector<fs::path> shots = Screenshots(root);
    ASSERT_EQ(shots.size(), 3u);
    std::sort(shots.begin(), shots.end(), [](const fs::path& a, const fs::path& b) {
        return fs::last_write_time(a) < fs::last_write_time(b);
    });
    const std::string sol = Slurp(shots[0]), varkesh = Slurp(shots[1]);
    int w = 0, h = 0;
    ASSERT_GE(BmpPixel(sol, 0, 0, &w, &h), 0);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // The diary's summary and cards on the left of both maps: the card
    // rims' blue and the white of the summary's words and numbers in the
    // row above the buttons. Its small letters are drawn from the font's
    // smaller levels, whose filtered edges seldom give pure white: the white
    // is taken loosely (a grey summary, drawn dim, stays below).
    for (const std::string* shot : {&sol, &varkesh}) {
        EXPECT_GE(Count(*shot, 40, 87, 259, 300, 92, 133, 173), 60) << "card rims";
        EXPECT_GE(CountNearColour(*shot, 9, 37, 259, 60, 255, 255, 255, 60), 12) << "the summary line";
    }
}

}  // namespace
