// The star map's rules that need no device: which badge a merged location
// leaves, the colours, where badges, travel buttons and command buttons go,
// and the details text ids.
#include <gtest/gtest.h>

#include <cmath>

#include "screens/starmap/starmaplogic.h"

namespace {

using namespace starmap;

// Kinds 12 and 13 need a race and then go by relation: for kind 12, relations 1 and 5 share badge
// 8, 3 and 7 share badge 6, and 8 gives -1. Low detection overrides this: kind 12 at detection 1
// gives 4 where detection 4 gives 2.
TEST(StarMapLogic, BadgeByKindDetectionAndRelation) {
    struct Case {
        int kind, detection;
        bool hasRace;
        int relation, badge;
    };
    const Case cases[] = {
        {12, 4, true, 0, 2},   {12, 4, true, 2, 3},   {12, 4, true, 1, 8},  {12, 4, true, 5, 8},
        {12, 4, true, 3, 6},   {12, 4, true, 7, 6},   {12, 4, true, 8, -1}, {12, 4, false, 0, -1},
        {13, 4, true, 0, 0},   {13, 4, true, 2, 1},   {13, 4, true, 4, 7},  {13, 4, true, 6, 5},
        {13, 4, false, 2, -1}, {1, 4, false, 0, 4},   {12, 1, true, 0, 4},  {3, 2, true, 2, 9},
        {11, 4, false, 0, 11}, {14, 4, true, 2, 10},  {15, 4, false, 0, 12}, {7, 4, false, 0, -1},
        {5, 4, true, 0, -1},   {10, 3, false, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BadgeFor(c.kind, c.detection, c.hasRace, c.relation), c.badge)
            << "kind " << c.kind << " detection " << c.detection << " race " << c.hasRace << " relation "
            << c.relation;
}

// The checks have an order: no race decides first, then kinds 0 and 1, and the relation last. Kind
// 1 therefore keeps its colour at relation 2, and a relation outside the table (9 or -1) falls
// back to the colour used without a race.
TEST(StarMapLogic, LocationColourByRaceKindAndRelation) {
    struct Case {
        bool hasRace;
        int kind, relation;
        uint32_t colour;
    };
    const Case cases[] = {
        {false, 12, 2, 0xff00b6edu}, {true, 0, 0, 0xff7f7f7fu},  {true, 1, 2, 0xff00ffffu},
        {true, 12, 0, 0xff4285b1u},  {true, 12, 1, 0xff3a8623u}, {true, 13, 4, 0xff3a8623u},
        {true, 12, 2, 0xffb78f6du},  {true, 12, 3, 0xff7f7f7fu}, {true, 13, 7, 0xff7f7f7fu},
        {true, 12, 9, 0xff00b6edu},  {true, 12, -1, 0xff00b6edu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocationColorFor(c.hasRace, c.kind, c.relation), c.colour)
            << "race " << c.hasRace << " kind " << c.kind << " relation " << c.relation;
}

TEST(StarMapLogic, FourBadgesSitAtTheQuarterTurnsTwentyPixelsOut) {
    // Four badges stand 360 / 4 = 90 degrees apart. Badge 1 is at (100, 50 + 20), so the angle
    // grows towards larger y.
    const float expect[4][2] = {{120, 50}, {100, 70}, {80, 50}, {100, 30}};
    for (int k = 0; k < 4; ++k) {
        float x = 0, y = 0;
        BadgeCentre(100, 50, k, 4, &x, &y);
        EXPECT_NEAR(x, expect[k][0], 1e-3) << k;
        EXPECT_NEAR(y, expect[k][1], 1e-3) << k;
    }
}

TEST(StarMapLogic, TravelButtonsFormOneCentredRowOrTwoRows) {
    const float w = 64, h = 16;
    // Five in a wide panel: one row, 6 pixels apart, centred.
    auto five = PlaceTravelButtons(5, w, h, 600, 32);
    ASSERT_EQ(five.size(), 5u);
    // 5 * 70 - 6 = 344: the last button has no gap after it. The row then starts at (600 - 344) /
    // 2 = 128.
    const float row = 5 * (w + 6) - 6;
    EXPECT_EQ(five[0].x, std::floor((600 - row) / 2 + 0.5f));
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(five[i].x - five[i - 1].x, w + 6);
        EXPECT_EQ(five[i].y, five[0].y);
    }
    // The row is centred in height too: (32 - 16) / 2 = 8.
    EXPECT_EQ(five[0].y, 8);
    // Seven in a narrow panel: 4 then 3, the second row half a button right.
    auto seven = PlaceTravelButtons(7, w, h, 300, 40);
    // One row of seven would need 7 * 70 - 6 = 484 of the 300 pixels; four need 274 and fit. The
    // rows stand 18 pixels apart, and the shorter one moves right by 32.
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_EQ(seven[3].y, seven[0].y);
    EXPECT_EQ(seven[4].y, seven[0].y + h + 2);
    EXPECT_EQ(seven[4].x, seven[0].x + w / 2);
    // Eight: two rows of four starting at the same x.
    auto eight = PlaceTravelButtons(8, w, h, 300, 40);
    ASSERT_EQ(eight.size(), 8u);
    EXPECT_EQ(eight[4].x, eight[0].x);
    EXPECT_EQ(eight[4].y, eight[0].y + h + 2);
    // More than twenty: twenty placed; none: nothing.
    EXPECT_EQ(PlaceTravelButtons(25, w, h, 300, 40).size(), 20u);
    EXPECT_TRUE(PlaceTravelButtons(0, w, h, 300, 40).empty());
}

// Buttons stand edge to edge, so button 6 is at 192. Button 7 gets the extra gap: 224 + 40 = 264.
// The galaxy screen's row starts with button 1, which moves each tested button one width left:
// button 6 is at 160.
TEST(StarMapLogic, CommandButtonsOnTheStarMapAndOnTheGalaxyScreen) {
    const float w = 32;
    EXPECT_EQ(CommandButtonX(0, w, false), 0);
    EXPECT_EQ(CommandButtonX(6, w, false), 6 * w);
    EXPECT_EQ(CommandButtonX(7, w, false), 7 * w + 40) << "Back stands 40 pixels past an eighth button";
    EXPECT_EQ(CommandButtonX(1, w, true), 0) << "the galaxy's Movie button opens the row";
    EXPECT_EQ(CommandButtonX(6, w, true), 5 * w);
}

TEST(StarMapLogic, DetailsIdsAndRealTexts) {
    EXPECT_EQ(DetailsIdSpecific(1, 2, "X"), "dtl012-X");
    EXPECT_EQ(DetailsIdGeneral("X"), "dtl-X");
    // 127 characters and the closing zero make 128 bytes; a longer name is cut, not refused.
    EXPECT_EQ(DetailsIdSpecific(1, 2, std::string(300, 'n').c_str()).size(), 127u) << "cut to the id buffer";
    EXPECT_TRUE(IsRealText("Cradle", "dtl-Earth"));
    // The two strings differ only in case, so the comparison has to ignore it; otherwise an
    // upper-cased id would be shown as a text.
    EXPECT_FALSE(IsRealText("DTL-EARTH", "dtl-Earth")) << "the table answers a missing id with the id";
    EXPECT_FALSE(IsRealText("", "dtl-Earth"));
}

}  // namespace
