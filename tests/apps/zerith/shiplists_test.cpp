// The game program shows both fleets in mission 1's battle: the own ship
// list names the fleet, the enemy ship list the Kesh patrol; a click on a
// patrol ship's row opens its card, a right click on the row orders the
// selected ships to close on it, and Shift+2 picks the player's ship
// number 2 through the own list.
#include <cstdio>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The icon area the enemy list logged last for a ship's row (left, top,
// right, bottom): the list logs a row again each time its order moves it;
// false when the row was not laid out.
bool RowRect(const std::string& log, const std::string& name, int r[4]) {
    const std::string key = "enemy ship list: row of \"" + name + "\" at ";
    const size_t at = log.rfind(key);
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at + key.size(), "%d %d %d %d", &r[0], &r[1], &r[2], &r[3]) == 4;
}

TEST(ZerithShipLists, EnemyRowsFocusAndOrderAndNumbersPickOwnShips) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    // The truce puts the patrol's rows under the rally point's.
    LiftMissionOneTruce(root);
    // Shift+2 picks ship 2 (Ctrl+Shift+1 adds ship 1: two ships only when
    // ship 2 was picked); then the pointer moves onto the list.
    const std::string picks = std::string("wait 90\n") + "down shift\nwait 1\nkey 2\nwait 1\nup shift\nwait 2\n" +
                              "down shift\ndown ctrl\nwait 1\nkey 1\nwait 1\nup ctrl\nup shift\nwait 2\n";
    // A first run finds where the patrol's rows stand when the pointer
    // reaches the list (the same on every run with a fixed step and seed;
    // the list orders its rows by priority, which changes as the battle
    // goes on).
    const std::vector<std::string> env = {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"};
    ASSERT_EQ(RunZerith(root, picks + "move 160 200\nwait 2\nclose\n", env, {"/c", "mission 1"}), 0)
        << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string first = Slurp(root / "log" / "zerith.log");
    int r[4];
    ASSERT_TRUE(RowRect(first, "Kesh Patrol Alpha", r)) << first;
    const int x = (r[0] + r[2]) / 2, y = (r[1] + r[3]) / 2;
    char at[32];
    std::snprintf(at, sizeof at, "%d %d", x, y);

    // The pointer rests on the patrol ship's row, a click focuses it (its
    // card opens), a right click orders ship 2 to close on it; a
    // screenshot shows the lists.
    const std::string script = picks + "move " + at + "\nwait 2\npress left " + at + "\nwait 1\nrelease left " + at +
                               "\nwait 2\n" + "press right " + at + "\nwait 1\nrelease right " + at + "\nwait 2\n" +
                               "key ctrl+h\nwait 2\nclose\n";
    const int code = RunZerith(root, script, env, {"/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {
                           "world view: screen 3",
                           "enemy ship list: row of \"Kesh Patrol Alpha\" at " + std::to_string(r[0]) + " " +
                               std::to_string(r[1]),
                           "battle screen: selection ships, 2 item(s)",
                           "enemy ship card: KESH PATROL ALPHA",
                           "battle screen: order Close to 2 ship(s) on Kesh Patrol Alpha",
                           "screenshot \"",
                           "game shutdown after",
                       });
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("GSTactical: collapsing and expanding the ship lists"), std::string::npos);
    EXPECT_EQ(Screenshots(root).size(), 1u);
}

}  // namespace
