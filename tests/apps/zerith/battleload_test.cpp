// A battle loaded from its own in-game menu at 640 x 480. In mission 1's
// battle the player selects the whole fleet (the own ship panel and the
// order bar open), focuses the enemy list's first ship, switches its card
// off with the enemy list's Info button, pauses, and saves the battle from
// the in-game menu; then, in the same battle, the in-game menu's Load loads
// that save. The loaded battle comes back as from another screen, not as if
// the menu had just closed: the pause is gone and the battle clock runs, the
// selection and the own panels are gone, the enemy card's switch is on
// again with the focused enemy in it, and the saved ships are there.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "mpwalk.h"
#include "savewalk.h"
#include "support/tempdir.h"
#include "zerithrun.h"

// A namespace of its own: the unity build puts several walks in one file.
namespace battleload {

using namespace zerithrun;
using namespace savewalk;

// The enemy list's Info button (its card's switch), top right.
constexpr int kInfoX = 585, kInfoY = 9;

// The heads of the battle's ship blocks in a save ("TSHIP 0x...").
std::set<std::string> ShipHeads(const std::string& save) {
    std::set<std::string> out;
    const size_t scene = save.find("TSCENE");
    for (const auto& block :
         quarn::test::SaveBlocks(scene == std::string::npos ? "" : save.substr(scene), {"TSHIP"}))
        out.insert(block.first);
    return out;
}

// What a screenshot of the battle shows of the pause and the panels: the
// red "PAUSE" caption at the left (x 20, 300 pixels above the bottom), the
// Info button lit green, the own ship panel's blue at the bottom left and
// the order bar's light captions along the bottom, and the enemy ship
// card's lit pixels left of the enemy list at the top.
struct BattlePicture {
    int pause, info, ownPanel, orderBar, card;
};
BattlePicture Look(const std::string& bmp) {
    return {
        CountPixels(bmp, 15, 175, 90, 195, [](int r, int g, int b) { return r > 180 && g < 110 && b < 110; }),
        CountPixels(bmp, 548, 3, 622, 16,
                    [](int r, int g, int b) { return g > 80 && g > r + 30 && g > b + 15; }),
        CountPixels(bmp, 12, 280, 174, 440, [](int r, int, int b) { return b > r + 25 && b > 60; }),
        CountPixels(bmp, 180, 440, 640, 480,
                    [](int r, int g, int b) { return r > 120 && g > 120 && b > 120; }),
        CountPixels(bmp, 293, 0, 455, 60, [](int r, int g, int b) { return r + g + b > 240; })};
}

TEST(ZerithBattleLoad, LoadingFromTheBattlesMenuResumesTheBattleUnpausedWithItsPanelsReset) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    DisplaySwitchesOff(root);
    // A screenshot of the paused battle before the save, and one two
    // seconds of battle time (sixty frames) after the load.
    const std::string script =
        "wait 90\nkey a\nwait 3\n" + Click(mpwalk::kEnemyRowX, mpwalk::kEnemyRowY, 3) +
        Click(kInfoX, kInfoY, 3) + "key space\nwait 3\nkey ctrl+h\nwait 3\n" + SaveFromMenu("mid", 10) +
        "key esc\nwait 10\n" + Click(kMenuX, kLoadY, 20) + Click(kFirstCardX, kFirstCardY, 10) +
        "key enter\nwait 60\nkey ctrl+h\nwait 3\n" + SaveFromMenu("after", 10) + "key ctrl+q\n";
    const int code =
        RunZerithUntil(root, script, {"loading save", "game saved: \"", "after.sav\""},
                       {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7", "QT_QPA_PLATFORM=offscreen"},
                       {"/nolau", "/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log,
                  {"world view: screen 3", "enemy ship card: ", "battle: paused", "screenshot \"",
                   "battle screen: in-game menu", "game saved: \"", "mid.sav\"", "world view: screen 3",
                   "battle screen: in-game menu", "world view: screen 21", "loading save \"save\\mid.sav\"",
                   "world view: screen 3", "save \"save\\mid.sav\" loaded", "screenshot \"",
                   "battle screen: in-game menu", "game saved: \"", "after.sav\""});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // The loaded battle, from the load to the menu of the second save: the
    // selection was emptied (the last selection line says no ships), and
    // the enemy focused before the save is in the card again.
    const size_t load = log.find("loading save \"save\\mid.sav\"");
    ASSERT_NE(load, std::string::npos);
    const std::string loaded = log.substr(load, log.rfind("battle screen: in-game menu") - load);
    const std::vector<std::string> selections =
        MatchedTexts(loaded, "battle screen: selection ([a-z]+, [0-9]+) item");
    ASSERT_FALSE(selections.empty()) << loaded;
    EXPECT_EQ(selections.back(), "ships, 0") << loaded;
    const std::vector<std::string> cards = MatchedTexts(log, "enemy ship card: ([^\n]+)");
    ASSERT_FALSE(cards.empty());
    EXPECT_NE(loaded.find("enemy ship card: " + cards.front()), std::string::npos) << loaded;

    // The battle screen's state in the two saves: the player's selection,
    // own panel and switched-off card in the first; in the second, saved
    // from the loaded battle, all of them reset.
    const std::string mid = SaveText(root / "save" / "mid.sav"),
                      after = SaveText(root / "save" / "after.sav");
    ASSERT_FALSE(mid.empty());
    ASSERT_FALSE(after.empty());
    const struct {
        const char* key;
        std::string saved, loaded;
    } state[] = {
        {"ShowOwnShipPanel", "1", "0"},
        {"ShowEnemyShipPanel", "0", "1"},
        {"Selection", "", "1 ;"},  // the first: seven ships, checked below
    };
    for (const auto& s : state) {
        if (!s.saved.empty()) EXPECT_EQ(BlockValue(mid, "GSTACTICAL", s.key), s.saved) << s.key;
        EXPECT_EQ(BlockValue(after, "GSTACTICAL", s.key), s.loaded) << s.key;
    }
    const std::string selected = BlockValue(mid, "GSTACTICAL", "Selection");
    EXPECT_EQ(std::count(selected.begin(), selected.end(), 'x'), 7) << "the whole fleet: " << selected;

    // The battle went on: the clock stood in the paused save and ran for
    // the two seconds after the load; the same ships fight on.
    const double t0 = BattleTime(mid), t1 = BattleTime(after);
    EXPECT_GT(t0, 0);
    EXPECT_GT(t1 - t0, 1.5) << "the loaded battle runs";
    EXPECT_LT(t1 - t0, 3.0);
    EXPECT_GE(ShipHeads(mid).size(), 20u);
    EXPECT_EQ(ShipHeads(after), ShipHeads(mid));

    // What the player sees: before the save the pause caption, the own ship
    // panel and the order bar, and the card's switch off; after the load
    // the opposite of each, and the focused enemy's card is on the screen.
    const std::vector<std::string> shots = LoggedScreenshots(log);
    ASSERT_EQ(shots.size(), 2u);
    const BattlePicture before = Look(shots[0]), resumed = Look(shots[1]);
    EXPECT_GT(before.pause, 20);
    EXPECT_EQ(resumed.pause, 0) << "no pause caption after the load";
    EXPECT_EQ(before.info, 0);
    EXPECT_GT(resumed.info, 300) << "the card's switch is on again";
    EXPECT_GT(before.ownPanel, 2000);
    EXPECT_LT(resumed.ownPanel, 100) << "the own ship panel is hidden";
    // The bar's light captions alone (about 200 pixels): its caps, strip
    // and pipe are textured, no boxes of white.
    EXPECT_GT(before.orderBar, 150);
    EXPECT_LT(resumed.orderBar, 50) << "the order bar is hidden";
    EXPECT_EQ(before.card, 0) << "the card was switched off";
    EXPECT_GT(resumed.card, 500) << "the focused enemy's card shows again, as its lit switch says";
}

}  // namespace battleload
