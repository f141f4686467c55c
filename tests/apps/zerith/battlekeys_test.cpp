// The battle screen's Enter, cheat words and objectives panel in mission 1:
// the radio check (Ctrl+Numpad1, the story's cheat event 1) starts and one
// Enter acknowledges its first line and dismisses the opening hint; the
// cheat word ZVQ typed on the hidden command line switches unlimited
// ammunition on; once the forty lines are heard, O opens the objectives
// panel, its message log lists them newest first with the speakers'
// portraits (a captain whose face file is not a texture has none, and the
// game goes on), and the scroll bar's down button, held, scrolls the long
// log.
// Ctrl+Shift+T and K show the developer's sample conversation and hint.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// At 800 x 600 the panel spans (100, 100)-(700, 500): its message log tab
// and its scroll bar's down button.
constexpr int kLogTabX = 290, kLogTabY = 474;
const std::string kDown = "690 447";

struct LogRow {
    std::string speaker;
    bool portrait;
    int height;
};

// The message log's rows as the panel made them, newest first.
std::vector<LogRow> LogRows(const std::string& log) {
    std::vector<LogRow> rows;
    const std::regex line("objectives panel logs a line of \"([^\"]*)\", (with|without) portrait, ([0-9]+) px");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        rows.insert(rows.begin(), LogRow{(*it)[1].str(), (*it)[2].str() == "with", std::stoi((*it)[3].str())});
    return rows;
}

// Pixels of a 32 x 32 portrait quad at (x, y) that look like a demo face:
// warm skin over the cool dark ground.
int SkinPixels(const std::string& bmp, int x, int y) {
    int n = 0;
    for (int py = y; py < y + 32; ++py)
        for (int px = x; px < x + 32; ++px) {
            const int64_t p = BmpPixel(bmp, px, py);
            n += p >= 0 && int(p >> 16 & 255) > 120 && int(p >> 16 & 255) > int(p & 255) + 40;
        }
    return n;
}

std::vector<fs::path> ShotsInOrder(const fs::path& root) {
    std::vector<fs::path> shots = Screenshots(root);
    std::sort(shots.begin(), shots.end(), [](const fs::path& a, const fs::path& b) {
        return fs::last_write_time(a) < fs::last_write_time(b);
    });
    return shots;
}

TEST(ZerithBattleKeys, EnterCheatWordsAndTheObjectivesPanelsLongLog) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 800, 600);
    // Ensign Marlowe's face file (captain 5) is no texture.
    std::ofstream(root / "textures" / "npc" / "005" / "000.tex", std::ios::binary) << "not a texture";
    // Sound off: the spoken line lasts its recording's length of game time
    // (a voice would end by the wall clock).
    std::string sound = Slurp(root / "options" / "Sound.ini");
    const size_t on = sound.find("Enabled 1");
    ASSERT_NE(on, std::string::npos);
    sound.replace(on, 9, "Enabled 0");
    std::ofstream(root / "options" / "Sound.ini", std::ios::binary) << sound;
    // The fleet does not look for the Kesh patrol it could scan: its word
    // on the scan would come before the radio check's first line.
    SetOption(root / "universe" / "missions" / "m001.mission", "; StartTimer(PatrolWatch, 2, E.watch := 1)'", "'");
    // Ten frames a second. The opening hint waits for the player; Enter
    // comes within the radio check's first line's five seconds and ends it
    // and dismisses the hint; the other 39 lines take about 33 seconds.
    const std::string script =
        "wait 60\nkey ctrl+numpad1\nwait 5\nkey enter\nwait 3\n"
        "key ctrl+shift+tab\ntext zvq\nkey tab\nwait 400\nkey o\nwait 5\n" +
        Click(kLogTabX, kLogTabY, 10) + "key ctrl+h\nwait 3\n" +
        // The down button scrolls while it is held.
        "move " + kDown + "\nwait 3\npress left " + kDown + "\nwait 10\nrelease left " + kDown +
        "\nwait 10\nkey ctrl+h\nwait 3\nkey o\nwait 5\n"
        "key ctrl+shift+t\nwait 5\nmove 400 200\nwait 3\nkey k\nwait 5\nkey ctrl+q\n";
    const int code = RunZerithUntil(root, script, {"battle screen: sample tutorial window at 400 200"},
                                    {"QUARN_FIXED_STEP=10", "QUARN_RANDOM_SEED=7"}, {"/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"tutorial hint \"m001_hint_cmdbar\"", "battle screen: Enter ends the dialog \"001_radiolog_01\"",
                        "battle screen: Enter dismisses the hint",
                        "battle screen: cheat word: UNLIMITED AMMUNITION ON", "battle screen: objectives panel open",
                        "battle screen: objectives panel tab 1", "battle screen: objectives panel tab 1 scrolled to",
                        "battle screen: objectives panel closed", "battle screen: sample conversation window",
                        "battle screen: sample tutorial window at 400 200"});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // Forty lines of the radio check heard, Marlowe's without portrait.
    const std::vector<LogRow> rows = LogRows(log);
    ASSERT_GE(rows.size(), 40u) << log;
    int withPortrait = 0;
    for (const LogRow& r : rows) {
        if (r.speaker == "ENSIGN MARLOWE") EXPECT_FALSE(r.portrait) << "a face file that is not a texture";
        withPortrait += r.portrait;
    }
    EXPECT_GT(withPortrait, 20);

    // The first picture: the newest rows at the list's top with their
    // portraits; the second: the log scrolled.
    std::smatch at;
    ASSERT_TRUE(std::regex_search(log, at, std::regex("objectives panel tab 1, [0-9]+ row\\(s\\), list at ([0-9]+) ([0-9]+)")));
    const int listX = std::stoi(at[1].str()), listY = std::stoi(at[2].str());
    const std::vector<fs::path> shots = ShotsInOrder(root);
    ASSERT_EQ(shots.size(), 2u);
    const std::string top = Slurp(shots[0]), scrolled = Slurp(shots[1]);
    int y = listY;
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].speaker);
        const int skin = SkinPixels(top, listX + 2, y + 2);
        if (rows[i].portrait)
            EXPECT_GT(skin, 20) << "the speaker's face";
        else
            EXPECT_EQ(skin, 0) << "no portrait";
        y += rows[i].height;
    }
    int changed = 0;
    for (int py = listY; py < listY + 200; ++py)
        for (int px = listX; px < listX + 300; ++px) changed += BmpPixel(top, px, py) != BmpPixel(scrolled, px, py);
    EXPECT_GT(changed, 500) << "the list moved";
    std::smatch scroll;
    ASSERT_TRUE(std::regex_search(log, scroll, std::regex("objectives panel tab 1 scrolled to ([0-9]+) of ([0-9]+)")));
    EXPECT_GT(std::stoi(scroll[1].str()), 0);
    EXPECT_GT(std::stoi(scroll[2].str()), 0);
}

}  // namespace
