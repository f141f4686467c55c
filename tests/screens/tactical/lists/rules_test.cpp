// The ship lists' rules without drawing: row heights, bar fills, wing
// counts, colour bytes, sort key steps and the row order (ships by their
// keys, trees kept together, free and gate rows last).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "screens/tactical/lists/shiplistrules.h"

using namespace shiplists;

TEST(ShipListRules, RowHeights) {
    struct Case {
        const char* what;
        int got, want;
    };
    // Each expected height is a number of the form 4k + 1 plus 2, so a height moves in steps of 4
    // pixels. The own ship row without a shield adds up to 32, is raised to 33 and ends at 35.
    const Case cases[] = {
        // a = 7 + 2 + 14 + 5 + 4 = 32, b = 36 raised to 37, + 2.
        {"own ship row, 16 px icon, shield", OwnRowHeight(7, 16, true, true), 39},
        {"own ship row, 16 px icon, no shield", OwnRowHeight(7, 16, true, false), 35},
        {"own ship row without icon", OwnRowHeight(7, -1, true, false), 31},
        {"own squadron row, 10 px icon", OwnRowHeight(7, 10, false, false), 23},
        {"enemy ship row, 16 px icon, shield", EnemyRowHeight(7, 16, 0, true, true), 43},
        {"enemy ship row, 16 px icon, no shield", EnemyRowHeight(7, 16, 0, true, false), 39},
        {"enemy ship row, class index 0", EnemyRowHeight(7, 16, 0, false, true), 31},
        {"enemy gate row", EnemyRowHeight(7, 16, 2, true, true), 31},
        {"enemy squadron row", EnemyRowHeight(7, 10, 1, true, false), 23},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    for (int n = -3; n < 40; ++n) {
        const int r = RaiseToFourPlusOne(n);
        // The remainder of a negative number is negative or zero in C++, so 4 is added before the
        // second modulo: -3 % 4 is -3, which becomes 1.
        EXPECT_EQ(((r % 4) + 4) % 4, 1) << n;
        // Four neighbouring whole numbers hold just one of the form 4k + 1, so with the check
        // above this pins the result: the smallest such number not below n.
        EXPECT_TRUE(r >= n && r < n + 4) << n;
    }
}

TEST(ShipListRules, ChildRowsCollapseOverTheAnimation) {
    EXPECT_EQ(ChildRowHeight(35, false, false, 1), 35);
    EXPECT_EQ(ChildRowHeight(35, true, false, 0), 0);
    // Half of 35 is 17.5; cutting off the fraction would give 17.
    EXPECT_EQ(ChildRowHeight(35, false, true, 0.5f), 18) << "rounded to the nearest pixel";
    EXPECT_EQ(ChildRowHeight(35, false, true, 7.0f), 35) << "an open fraction past 1 is the full height";
}

TEST(ShipListRules, BarFillsWingsColoursAndFractions) {
    EXPECT_EQ(BarLevel(0.25f), BarLow);
    // This value and 0.66666 lie just below one and two thirds. Limits at the exact thirds would
    // drop both bars a level.
    EXPECT_EQ(BarLevel(0.33333f), BarMiddle);
    EXPECT_EQ(BarLevel(0.66666f), BarNormal);
    // Comparisons with NaN are false, so the level it falls to depends on how the tests are
    // arranged; it has to be the low one.
    EXPECT_EQ(BarLevel(std::nanf("")), BarLow);

    struct Wing {
        int craft, countDec, want;
    };
    // A started group counts as a whole one: 9 craft in fours give 3. A group size of 0 works like
    // 1, negative craft give none, and 40 craft in pairs stop at 5 instead of 20.
    for (const Wing& w : {Wing{9, 4, 3}, Wing{6, 2, 3}, Wing{6, 1, 5}, Wing{3, 0, 3}, Wing{0, 2, 0}, Wing{-4, 2, 0},
                          Wing{40, 2, 5}})
        EXPECT_EQ(WingCount(w.craft, w.countDec), w.want) << w.craft << " craft, groups of " << w.countDec;

    const float white[4] = {1, 1, 1, 1}, mixed[4] = {2.0f, 0.5f, -1.0f, 0.2f};
    EXPECT_EQ(ColourFromFloats(white), 0xFFFFFFFFu);
    // The floats come as red, green, blue, alpha and are packed with alpha on top. Red 2.0 is held
    // at FF and blue -1.0 at 00, green 127.5 rounds up to 80, and alpha 0.2 * 255 = 51 is 33.
    EXPECT_EQ(ColourFromFloats(mixed), 0x33FF8000u);

    EXPECT_EQ(Fraction(3, 0), 0.0f) << "no points to gain: an empty bar";
    EXPECT_EQ(Fraction(std::nanf(""), 4), 0.0f);
    EXPECT_EQ(Fraction(1, 4), 0.25f);

    std::string cut;
    CutInto(cut, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", kNameChars);
    EXPECT_EQ(cut.size(), 32u);
    // The same string is used again to show that a cut replaces the old text, and that a null
    // source empties it.
    CutInto(cut, "12345678", kShortChars);
    EXPECT_EQ(cut, "12345");
    CutInto(cut, nullptr, kMarkChars);
    EXPECT_EQ(cut, "");
}

TEST(ShipListRules, SortKeyClickComesBackIntoTheFourKeys) {
    // The step is (key + 1) modulo 4, so 7 gives 0. From -2 it reaches -1, and a negative result
    // becomes 0, not 3.
    for (auto [from, to] : {std::pair{0, 1}, {3, 0}, {4, 1}, {7, 0}, {-2, 0}}) EXPECT_EQ(NextSortKey(from), to) << from;
}

namespace {

// Ship rows with keys; returns the names in list order.
struct Table {
    // Rows and names run in parallel: a row's index is also its name's index and what a child
    // stores as its parent, so both must grow together.
    std::vector<RowOrderInfo> rows;
    std::vector<std::string> names;
    int Ship(const char* name, float value, int fixed = 0, int side = 0, int parent = -1) {
        RowOrderInfo r;
        r.used = r.hasShip = r.shipRow = true;
        r.parent = parent;
        r.key.value = value;
        r.key.fixedRank = fixed;
        r.key.sideRank = side;
        names.push_back(name);
        rows.push_back(r);
        return int(rows.size()) - 1;
    }
    // The row is not marked as a ship row, so its number places it among its parent's squadrons.
    int Squadron(const char* name, int parent, int number) {
        RowOrderInfo r;
        r.used = r.hasShip = true;
        r.parent = parent;
        r.number = number;
        names.push_back(name);
        rows.push_back(r);
        return int(rows.size()) - 1;
    }
    std::vector<std::string> Order(bool useValue, bool ascending) {
        // Names are linked only once the table is complete: a c_str() taken earlier could dangle
        // when the vector grows and moves its strings.
        for (size_t i = 0; i < rows.size(); ++i) rows[i].key.name = names[i].c_str();
        std::vector<int> order;
        RowOrder().Compute(rows, useValue, ascending, order);
        std::vector<std::string> out;
        for (int i : order) out.push_back(names[size_t(i)]);
        return out;
    }
};

using Names = std::vector<std::string>;

}  // namespace

TEST(ShipListRules, ShipOrderByKeyThenNameEachWay) {
    // Damage: the key is 1 - damage, so ascending puts damage 0.7 first.
    Table t;
    t.Ship("Light", 1 - 0.2f);
    t.Ship("Heavy", 1 - 0.7f);
    t.Ship("bravo", 0.5f);
    t.Ship("Alpha", 0.5f);
    EXPECT_EQ(t.Order(true, true), (Names{"Heavy", "Alpha", "bravo", "Light"}));
    // Descending is the full reverse, so ships with equal values swap their names' order too.
    EXPECT_EQ(t.Order(true, false), (Names{"Light", "bravo", "Alpha", "Heavy"}));
    // Case is ignored: by plain character codes "bravo" would come after "Light".
    EXPECT_EQ(t.Order(false, true), (Names{"Alpha", "bravo", "Heavy", "Light"})) << "no key (range without focus): names";

    // Values that are not numbers sort after the numbers and the sort ends.
    Table n;
    n.Ship("Nan1", std::nanf(""));
    n.Ship("Far", 900);
    n.Ship("Nan2", std::nanf(""));
    n.Ship("Near", 10);
    n.Ship("Inf", std::numeric_limits<float>::infinity());
    // A plain less-than on NaN is no valid ordering for a sort, so NaN needs a place of its own.
    // Infinity still counts as a number, and the two NaN rows fall back to their names.
    EXPECT_EQ(n.Order(true, true), (Names{"Near", "Far", "Inf", "Nan1", "Nan2"}));
}

TEST(ShipListRules, FixedRanksIgnoreTheDirection) {
    // Own list in multiplayer: the local player's ships stay on top either
    // way; the race step turns with the direction.
    Table mp;
    mp.Ship("Other", 1, 2);
    mp.Ship("Mine B", 2, 0);
    mp.Ship("Nobody", 3, 1);
    mp.Ship("Mine A", 1, 0);
    EXPECT_EQ(mp.Order(true, true), (Names{"Mine A", "Mine B", "Nobody", "Other"}));
    // Only the two ships sharing rank 0 change places; "Other" stays last by its rank although its
    // value ties for the lowest.
    EXPECT_EQ(mp.Order(true, false), (Names{"Mine B", "Mine A", "Nobody", "Other"}));

    // Enemy list: hostile identified ships lead, allied ships trail.
    Table e;
    e.Ship("Ally", 100, 3);
    e.Ship("Neutral", 5, 2);
    e.Ship("Foe", 1, 1);
    e.Ship("Unknown", 50, 2);
    EXPECT_EQ(e.Order(true, true), (Names{"Foe", "Neutral", "Unknown", "Ally"}));
    EXPECT_EQ(e.Order(true, false), (Names{"Foe", "Unknown", "Neutral", "Ally"}));
}

TEST(ShipListRules, TreesStayTogetherAndFreeRowsGoLast) {
    Table t;
    // It is added first, so that plain index order could not put it last by chance.
    RowOrderInfo freeRow;  // a free row stays behind the used ones
    t.rows.push_back(freeRow);
    t.names.push_back("free");
    const int station = t.Ship("Station", 5);
    const int carrier = t.Ship("Carrier", 1);
    t.Squadron("Carrier/2", carrier, 2);
    // Its own key of 0 would put it at the head of the ascending list if it were sorted alone.
    const int block = t.Ship("Block", 0, 0, 0, station);  // sorts by its station
    t.Squadron("Carrier/1", carrier, 1);
    t.Squadron("Station/1", station, 1);
    t.Squadron("Block/1", block, 1);
    t.Ship("Zulu", 3);
    EXPECT_EQ(t.Order(true, true), (Names{"Carrier", "Carrier/1", "Carrier/2", "Zulu", "Station", "Block", "Block/1",
                                          "Station/1", "free"}));
    // The direction turns the top ships, while squadrons keep rising by number and the docked
    // ship's tree stays ahead of the station's own squadron.
    EXPECT_EQ(t.Order(true, false), (Names{"Station", "Block", "Block/1", "Station/1", "Zulu", "Carrier",
                                           "Carrier/1", "Carrier/2", "free"}));

    // Parents that point at each other still give an order.
    Table loop;
    const int a = loop.Ship("A", 1);
    const int b = loop.Ship("B", 2, 0, 0, a);
    // Neither row has a top ship above it now, so a walk up the parents must be bounded. Only the
    // count is checked: both rows come out, once the call returns.
    loop.rows[size_t(a)].parent = b;
    EXPECT_EQ(loop.Order(true, true).size(), 2u);

    // Gate rows follow the ships in their own order.
    Table g;
    RowOrderInfo gate;
    gate.used = true;
    gate.gate = true;
    g.rows.push_back(gate);
    g.names.push_back("gate 1");
    g.Ship("Ship", 1);
    g.rows.push_back(gate);
    g.names.push_back("gate 2");
    // The order asked for is descending, yet the gates keep the sequence in which they were added.
    EXPECT_EQ(g.Order(true, false), (Names{"Ship", "gate 1", "gate 2"}));
}
