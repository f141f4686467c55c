// The game program in mission 1's battle: O opens the objectives panel over
// the battle (the mission's name and objectives on the picture) and the
// battle clock stands still until O closes it; the own ship panel shows the
// flagship with its captain and crew, and a click on the weapons row's
// "150" button sets the flagship's weapons to mode 1 with automatic
// control off.
#include <cstdio>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The number after a key in the log (from the key's first place after
// `from`); NaN when missing.
double NumberAfter(const std::string& log, const std::string& key, size_t from = 0) {
    const size_t at = log.find(key, from);
    double v = 0;
    if (at == std::string::npos || std::sscanf(log.c_str() + at + key.size(), "%lf", &v) != 1) return 0.0 / 0.0;
    return v;
}

// Pixels of the picture's rectangle whose colour is near the given one.
int Near(const std::string& bmp, int x0, int y0, int x1, int y1, int r, int g, int b) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            if (p < 0) continue;
            const int pr = int((p >> 16) & 0xFF), pg = int((p >> 8) & 0xFF), pb = int(p & 0xFF);
            n += std::abs(pr - r) < 60 && std::abs(pg - g) < 60 && std::abs(pb - b) < 60;
        }
    return n;
}

TEST(ZerithOwnPanel, ObjectivesHoldTheBattleAndTheEnergyButtonsSetTheFlagshipsMode) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    // The objectives panel is 600 x 400 pixels: an 800 x 600 window.
    MakeGameCopy(root, {}, 800, 600);
    DisplaySwitchesOff(root);
    // The weapons row's "150" button (the row's left + 109 .. 131): the
    // log below tells where the row stands.
    const int clickX = 12 + 120, clickY = 482;
    const std::string script =
        "wait 90\nkey o\nwait 5\nkey ctrl+h\nwait 1\nwait 30\nkey o\nwait 5\n" +
        ("move " + std::to_string(clickX) + " " + std::to_string(clickY) + "\nwait 1\n") +
        ("press left " + std::to_string(clickX) + " " + std::to_string(clickY) + "\nwait 1\n") +
        ("release left " + std::to_string(clickX) + " " + std::to_string(clickY) + "\nwait 3\nclose\n");
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"}, {"/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");

    ExpectInOrder(log, {"battle screen: own ship panel \"Escort Tarsis\" in ", "world view: screen 3",
                        "battle screen: objectives panel open, mission \"Leaving Earth\"", "screenshot \"",
                        "battle screen: objectives panel closed", "battle screen: energy mode 1 for category 1 on "
                                                                  "\"Escort Tarsis\", now mode 1, automatic 0",
                        "game shutdown after"});
    // The battle clock stood still while the panel was open.
    const size_t openAt = log.find("objectives panel open, mission");
    const double clockOpen = NumberAfter(log, "battle clock ", openAt);
    const double clockClosed = NumberAfter(log, "objectives panel closed, battle clock ");
    EXPECT_GT(clockOpen, 0);
    EXPECT_EQ(clockOpen, clockClosed) << log;
    EXPECT_GE(NumberAfter(log, "\", ", openAt), 3) << "a header and the mission's objectives";

    // The flagship's captain and two of her crew.
    const size_t panel = log.find("own ship panel \"Escort Tarsis\"");
    const size_t cards = log.find(" crew card(s)", panel);
    ASSERT_NE(cards, std::string::npos);
    EXPECT_EQ(log.substr(cards - 3, 3), ", 3") << "the captain and two crew";

    // The scripted click lies in the logged weapons row's "150" button.
    const size_t row = log.find("weapons row in ");
    ASSERT_NE(row, std::string::npos);
    int r[4] = {};
    ASSERT_EQ(std::sscanf(log.c_str() + row, "weapons row in %d %d %d %d", &r[0], &r[1], &r[2], &r[3]), 4);
    EXPECT_TRUE(r[0] + 109 <= clickX && clickX < r[0] + 131 && r[1] <= clickY && clickY < r[3])
        << r[0] << " " << r[1] << " " << r[2] << " " << r[3];

    // The picture: the mission's name in orange at the panel's top left;
    // below the tab title the lists' headings ("Primary objectives",
    // "Secondary objectives") in white and each objective beside its state
    // icon in the same orange.
    const std::string shot = OneScreenshot(root, 800, 600);
    ASSERT_FALSE(shot.empty());
    EXPECT_GT(Near(shot, 116, 104, 400, 124, 0xD1, 0x9F, 0x00), 20) << "the mission's name";
    EXPECT_GT(Near(shot, 116, 150, 600, 240, 0xFF, 0xFF, 0xFF), 80) << "the lists' headings";
    EXPECT_GT(Near(shot, 116, 185, 600, 310, 0xD1, 0x9F, 0x00), 200) << "the objectives";
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

}  // namespace
