// The developer's AI pages: page stepping, the text each page writes for a
// fixture unit of the seeded demo battle, and what a unit without decision
// maker shows.

#include <string>
#include <vector>

#include "screens/tactical/debug/tacdebug.h"
#include "tactics/ai/aifixture.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/shipmotion/tmotion.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"

namespace aitest {
namespace {

// A page line reads "y x size r,g,b|text", so this is the middle of a heading: size 18 in yellow,
// placed after the position. "300 210" + kTitle + "Energy" is thus the word Energy at y 300, x
// 210. A colour change inside a piece that runs on appears in the text as {r,g,b}.
const std::string kTitle = " 18 1.00,1.00,0.00|";

// Each test draws pages into a recording pen and compares the text lines that come back, so no
// font or screen is involved. The tests stage fields directly on race units, decision makers,
// ships and devices, then call Page(). race_ is the view of the kOwn side and own_ is that race's
// unit for its first ship. Both are plain pointers that this class does not free.
class DebugPages : public AIFixture {
protected:
    void SetUp() override {
        AIFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be checked here before the battle is built on top of it.
        if (HasFatalFailure()) return;
        ASSERT_NE(BuildBattle(), nullptr);
        race_ = AI(kOwn);
        own_ = UnitOf(kOwn, Own(0));
        ASSERT_NE(own_, nullptr);
        ASSERT_NE(own_->DecMaker, nullptr);
        // The tests read WeaponCount and Weapons straight from own_, so the inventory is taken
        // here. A test that uses another unit takes that unit's inventory itself.
        own_->TakeInventory();
    }
    // Every call starts with a new pen, so the result holds the lines of this one page only. The
    // unit may be null, in which case page 2 writes its title alone.
    std::vector<std::string> Page(int page, const TAIUnit* unit) {
        DebugPen pen;
        DrawDebugPage(pen, page, race_, unit);
        return pen.Lines();
    }
    TAIRace* race_ = nullptr;
    TAIUnit* own_ = nullptr;
};

// The thirteen pages form a ring, and "up" means towards the lower number: 1 up gives 0, 0 up
// gives 12, and 12 down gives 0 again.
TEST(DebugPageChoice, StepsWrapBetweenZeroAndTwelve) {
    struct Case {
        int from;
        bool up;
        int to;
    };
    const Case cases[] = {{0, true, 12}, {12, false, 0}, {1, true, 0}, {11, false, 12}, {5, false, 6}};
    for (const Case& c : cases) {
        DebugPageChoice choice;
        choice.page = c.from;
        choice.Step(c.up);
        EXPECT_EQ(choice.page, c.to) << "from " << c.from << (c.up ? " up" : " down");
    }
}

TEST_F(DebugPages, PagesZeroAndTwelveAndOthersOutsideStayEmpty) {
    // Pages 0 and 12 are valid stops of the stepping but draw nothing, while -1 and 13 lie just
    // outside the ring. The eleven pages between them must each write at least one line for a unit
    // with a decision maker.
    for (int page : {0, 12, -1, 13}) EXPECT_TRUE(Page(page, own_).empty()) << "page " << page;
    for (int page = 1; page <= 11; ++page) EXPECT_FALSE(Page(page, own_).empty()) << "page " << page;
}

TEST_F(DebugPages, ForbidNamesShowHyphensInTheirColumns) {
    // A single bit from the middle of its group still lands on the group's first row, y 340. Rows
    // are therefore handed out as names are printed and are not fixed to a bit.
    own_->DecMaker->Forbid = 64;
    EXPECT_EQ(Page(10, own_), (std::vector<std::string>{
                                  "300 210" + kTitle + "Forbids{1.00,1.00,0.00} - {1.00,1.00,0.00}Own0",
                                  "340 430 14 0.70,0.40,0.00|FIRE-NOTSHOTBY",
                              }));
    // Every group starts 40 below the title; bit 4096 has no line.
    own_->DecMaker->Forbid = 1 | 4 | 32 | 128 | 2048 | 4096 | 16384;
    // Seven bits give six names. The groups are columns at x 250, 430, 610 and 790, and within a
    // column each further name goes 20 lower, so the second motion name and the second fire name
    // both sit at y 360.
    EXPECT_EQ(Page(10, own_), (std::vector<std::string>{
                                  "300 210" + kTitle + "Forbids{1.00,1.00,0.00} - {1.00,1.00,0.00}Own0",
                                  "340 250 14 0.70,0.40,0.00|MOTION",
                                  "360 250 14 0.70,0.40,0.00|MOTION-MOTIVATION-CLOSE",
                                  "340 430 14 0.70,0.40,0.00|FIRE",
                                  "360 430 14 0.70,0.40,0.00|FIRE-COUNTED",
                                  "340 610 14 0.70,0.40,0.00|SHIELD",
                                  "340 790 14 0.70,0.40,0.00|ENGINE-NORMAL",
                              }));
}

// Pages 1 and 5 to 9 stop after a bare title, without even the unit's name, when DecMaker is null.
// Pages 2, 3, 10 and 11 still add the name and whatever they can read from the unit or its ship.
TEST_F(DebugPages, UnitWithoutDecisionMakerShowsOnlyWhatNeedsNone) {
    // The own race's unit for an enemy ship has no decision maker.
    const TAIUnit* enemy = UnitOf(kOwn, Enemy(0));
    ASSERT_NE(enemy, nullptr);
    // This is the precondition of the whole test. If the race ever gave enemy units a decision
    // maker, the short pages expected below would no longer apply.
    ASSERT_EQ(enemy->DecMaker, nullptr);
    struct Case {
        int page;
        std::string first;
        size_t lines;
    };
    // The tail of a title that names its unit: the dash and the name follow in the same piece,
    // each behind its own colour mark.
    const std::string named = "{1.00,1.00,0.00} - {1.00,1.00,0.00}Enemy0";
    // The two pages with a second line are 2, which prints its column heads, and 11, which prints
    // the repair capacity. Page 3 is checked separately below because its title carries a band
    // name before the unit's name.
    const Case cases[] = {
        {1, "300 210" + kTitle + "Energy", 1},
        {2, "300 210" + kTitle + "RangeAttacks and RangeTargets" + named, 2},
        {5, "300 210" + kTitle + "Gains, Dangers", 1},
        {6, "300 210" + kTitle + "Special Weapon Gains", 1},
        {7, "240 210" + kTitle + "It's me", 1},
        {8, "300 210" + kTitle + "Tactics", 1},
        {9, "300 210" + kTitle + "Motions and Fires", 1},
        {10, "300 210" + kTitle + "Forbids" + named, 1},
        {11, "300 210" + kTitle + "Repair" + named, 2},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = Page(c.page, enemy);
        ASSERT_EQ(lines.size(), c.lines) << "page " << c.page;
        EXPECT_EQ(lines[0], c.first) << "page " << c.page;
    }
    // Index 1 is valid here because the table above has already asserted two lines for page 11.
    EXPECT_EQ(Page(11, enemy)[1], "320 210 14 0.70,0.70,0.00|Full Capacity:   0.00");
    // Weapon Damages shows in full: the title, its band and the ship.
    const std::vector<std::string> damages = Page(3, enemy);
    ASSERT_FALSE(damages.empty());
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    // The band name that comes next is left open, and the unit's name is looked for on its own.
    EXPECT_EQ(damages[0].rfind("300 210" + kTitle + "WeaponDamages - ", 0), 0u) << damages[0];
    EXPECT_NE(damages[0].find(named), std::string::npos) << damages[0];
    // A missing unit shows the title alone.
    EXPECT_EQ(Page(2, nullptr), (std::vector<std::string>{"300 210" + kTitle + "RangeAttacks and RangeTargets"}));
}

// The page is a grid with a column for each flagged opponent and a row for each listed device. A
// cell prints the three numbers of Gain[weapon][unit slot][band]. Page 3 shows band 2 and page 4
// shows band 3.
TEST_F(DebugPages, WeaponDamagesGolden) {
    ASSERT_GE(own_->WeaponCount, 1);
    TDevice* laser = own_->Weapons[0];
    // DevType() returns a pointer to const. The cast writes into the type record itself and not
    // into something that belongs to this one device.
    const_cast<UDeviceType*>(laser->DevType())->v.weapon.End[0].effect = 1;
    // The same choice the page makes for its row label: the display name if there is one,
    // otherwise the plain name.
    const std::string laserName = laser->DevType()->DisplayName.empty() ? laser->DevType()->Name
                                                                        : laser->DevType()->DisplayName;
    // Flags left over from building the battle would add columns and shift the line indices used
    // below, so all are cleared before the two wanted ones are set.
    for (bool& o : own_->Opponent) o = false;
    // Opponent and the second index of Gain are both addressed by the ship's UnitSlot, not by its
    // number among the enemies.
    const int e0 = Enemy(0)->UnitSlot, e2 = Enemy(2)->UnitSlot;
    own_->Opponent[e0] = own_->Opponent[e2] = true;
    own_->Usable[0][2] = true;
    own_->Usable[0][3] = false;
    // Values print without decimals in fields of four: 12.4, 7 and 1500 become "  12    7 1500".
    // For Enemy2 only the first number is set, so its cell reads 3, 0, 0.
    own_->Gain[0][e0][2][0] = 12.4f, own_->Gain[0][e0][2][1] = 7, own_->Gain[0][e0][2][2] = 1500;
    own_->Gain[0][e2][2][0] = 3;
    const std::vector<std::string> band2 = Page(3, own_);
    // The six lines are the title, two column heads, the device name and two cells. The columns
    // are 130 apart, at x 400 and 530.
    ASSERT_EQ(band2.size(), 6u);
    EXPECT_EQ(band2[1], "320 400 14 0.70,0.70,0.00|Enemy0");
    EXPECT_EQ(band2[2], "320 530 14 0.70,0.70,0.00|Enemy2");
    EXPECT_EQ(band2[3], "336 210 14 0.70,0.70,0.00|" + laserName);
    EXPECT_EQ(band2[4], "336 400 14 0.50,0.50,0.70|  12    7 1500");
    EXPECT_EQ(band2[5], "336 530 14 0.50,0.50,0.70|   3    0    0");
    // Band 3 is not usable for the laser: dashes.
    const std::vector<std::string> band3 = Page(4, own_);
    ASSERT_EQ(band3.size(), 6u);
    EXPECT_EQ(band3[4], "336 400 14 0.50,0.50,0.70|   -    -    -");
    // No target flags: the title and the device rows only.
    for (bool& o : own_->Opponent) o = false;
    EXPECT_EQ(Page(3, own_), (std::vector<std::string>{band2[0], band2[3]}));
}

// A unit gets a name line and a number line on this page only while its Stance is 2. The test sets
// every unit to 3 and then one enemy back to 2, so the rows can be told apart from the four fixed
// lines.
TEST_F(DebugPages, GainsDangersListsEnemiesInRelationTwo) {
    DetectAll();
    Cycle();
    // The stances are written after Cycle(), so the page is drawn from these values whatever the
    // cycle left there. Slot 0 is skipped, and a slot may hold no unit.
    for (int i = 1; i < kAIUnits; ++i)
        if (TAIUnit* u = race_->Unit(i)) u->Stance = 3;
    const int e1 = Enemy(1)->UnitSlot;
    race_->Unit(e1)->Stance = 2;
    own_->AvgIntegrity = 55;
    // Band 2 gets 10, 20, 30 and band 3 gets 0, 1, 2, which are the first six numbers of the
    // expected row. The danger values 0, 0.25, 0.5 and 0.75 follow as percentages.
    for (int k = 0; k < 3; ++k) own_->Damage[e1][2][k] = float(10 * (k + 1)), own_->Damage[e1][3][k] = float(k);
    for (int k = 0; k < 4; ++k) own_->DecMaker->DangerBase[e1][k] = 0.25f * float(k);
    const std::vector<std::string> lines = Page(5, own_);
    ASSERT_EQ(lines.size(), 6u);
    // AvgIntegrity closes the line of values under the heads, right-aligned in four characters, so
    // 55 reads "  55".
    EXPECT_EQ(lines[2].substr(lines[2].size() - 4), "  55");
    EXPECT_EQ(lines[4], "360 310 14 0.50,0.50,0.00|Enemy1");
    EXPECT_EQ(lines[5], "360 380 14 0.50,0.50,0.70|  10   20   30      0    1    2           0%  25%        50%  75%");
    // No enemies: no rows.
    race_->Unit(e1)->Stance = 3;
    EXPECT_EQ(Page(5, own_).size(), 4u);
}

// "Processed": the ship's motion list as the steering wrote it (no list
// kept on the decision maker), one line per motion but the empty and the
// area-avoiding ones; "Fires" moves down below them.
TEST_F(DebugPages, ProcessedShowsTheShipsMotionListAndFiresFollowIt) {
    TShip* s = Own(0);
    TAIDecMaker* dm = own_->DecMaker;
    // With no motions of its own the decision maker adds only the "Motions" head. That puts
    // "Processed" at index 2, right after the title and that head.
    dm->MotionCount = 0;
    dm->FireCount = 1;
    dm->FireList[0] = AIFireOrder{false, 1, nullptr, 3, false};
    // Builds one entry of the ship's motion list. Fields not named here, such as TerrCenter and
    // AbsPos, keep their defaults and are set afterwards where a mode needs them.
    auto order = [](uint32_t mode, float strength, TShip* ship, uint32_t range, int32_t tag) {
        ClosingOrder c;
        c.Mode = mode, c.Strength = strength, c.Ship = ship, c.Range = range, c.Tag = tag;
        return c;
    };
    s->NumClosing = 7;
    s->Closing[0] = order(1, 0.4f, nullptr, 0, 1);
    // A territory entry has no Ship. The page takes the name from TerrCenter instead, which is why
    // this row reads Enemy1.
    s->Closing[0].TerrCenter = Enemy(1);
    s->Closing[1] = order(2, 0.5f, Enemy(0), 2, 2);
    s->Closing[2] = order(6, 1.0f, nullptr, 0, 0);  // avoiding an area: not shown
    s->Closing[3] = order(5, 0.75f, nullptr, 0, 0);
    // A position is shown in thousands, cut towards zero: 1500 gives 1, -2500 gives -2 and 999
    // gives 0. Rounding would turn the last one into 1.
    s->Closing[3].AbsPos = Vector3(1500, -2500, 999);
    s->Closing[4] = order(4, 0.1f, Enemy(1), 2, 7);
    s->Closing[5] = order(3, 0.2f, Enemy(0), 2, 3);
    s->Closing[6] = order(0, 0.3f, nullptr, 0, 0);  // an empty entry: not shown
    const std::vector<std::string> lines = Page(9, own_);
    // Rows start at 358 and are 16 apart. The two skipped entries take no row, so the five shown
    // end at 422. Each row has the name, the kind of motion with its range, and the strength in
    // percent with the source from Tag: 0.4 with Tag 1 gives "40  territory".
    const std::vector<std::string> expected = {
        "340 510 16 0.70,1.00,0.00|Processed",
        "358 510 14 0.40,0.80,0.00|Enemy1",
        "358 610 14 0.40,0.70,0.70|territory",
        "358 750 14 0.40,0.70,0.70|  40  territory",
        "374 510 14 0.40,0.80,0.00|Enemy0",
        "374 610 14 0.40,0.70,0.70|closeto  Short",
        "374 750 14 0.40,0.70,0.70|  50  command",
        "390 510 14 0.40,0.80,0.00|1,-2,0",
        "390 610 14 0.40,0.70,0.70|position",
        "390 750 14 0.40,0.70,0.70|  75  motivation",
        "406 510 14 0.40,0.80,0.00|Enemy1",
        "406 610 14 0.40,0.70,0.70|awayfrom Short",
        "406 750 14 0.40,0.70,0.70|  10  others",
        "422 510 14 0.40,0.80,0.00|Enemy0",
        "422 610 14 0.40,0.70,0.70|outaway  Short",
        "422 750 14 0.40,0.70,0.70|  20  formation",
        "460 510 16 0.70,1.00,0.00|Fires",  // 380 + 16 x the five shown
    };
    // The length is asserted first because the range below is cut from the vector by iterator
    // arithmetic. The fire decision follows the compared part and is not looked at here.
    ASSERT_GE(lines.size(), 2 + expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 2 + long(expected.size())), expected);
    // An empty list shows the head alone and Fires at 380.
    s->NumClosing = 0;
    const std::vector<std::string> empty = Page(9, own_);
    ASSERT_GE(empty.size(), 4u);
    EXPECT_EQ(empty[2], "340 510 16 0.70,1.00,0.00|Processed");
    EXPECT_EQ(empty[3], "380 510 16 0.70,1.00,0.00|Fires");
}

// Every page for the frigate Own1 with a staged energy balance, two
// motions, two fire decisions, a damaged laser under repair and Enemy0 as
// its one target.
TEST_F(DebugPages, EveryPageGoldenForAStagedUnit) {
    TAIUnit* unit = UnitOf(kOwn, Own(1));
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(unit->DecMaker, nullptr);
    // SetUp took the inventory of own_ only, and this test works on a different unit.
    unit->TakeInventory();
    ASSERT_GE(unit->WeaponCount, 2);
    TShip* s = Own(1);
    s->TotalReserve = 50, s->TotalReserveCap = 200;
    // Index 0 is a filler, as the energy categories run from 1 to 4: weapons, shields, engines and
    // devices. The state picks the row's colour: 0 is green, 1 yellow and 2 red.
    const int state[5] = {0, 0, 1, 2, 0};
    const float available[5] = {0, 10, 20, 30, 40}, consumed[5] = {0, 5, 25, 60, 0};
    for (int c = 1; c <= 4; ++c)
        s->ConsumptionType[c] = state[c], s->CategoryOutput[c] = available[c], s->Consumption[c] = consumed[c];
    // These fill the last three columns, which only the Devices row has. The shortfall is shown as
    // what remains, so 0.25 prints as 75.
    s->HullSupportDemand = 3, s->RadiationSupportDemand = 4, s->SupportShortfall = 0.25f;
    TAIDecMaker* dm = unit->DecMaker;
    dm->MotionCount = 2;
    // The first motion shows all its parts: name, "closeto  Short" for range 2, and 50 for a
    // strength of 0.5. The second is of a kind that prints no words, so its row has only the name
    // and 25.
    dm->Motions[0] = AIMotion{false, kMotionToShip, Enemy(0), 2, {}, 0.5f, 0};
    dm->Motions[1] = AIMotion{false, kMotionPoint, Enemy(1), 0, {}, 0.25f, 0};
    dm->FireCount = 2;
    // The second field is an index into the unit's Weapons, so 0 is the pulse laser and 1 the
    // swarm launcher. The two orders differ in both flags and in having a target, which covers
    // "cmnd" against "free", "used" against a blank, and a name against dashes.
    dm->FireList[0] = AIFireOrder{true, 0, Enemy(0), 12, true};
    dm->FireList[1] = AIFireOrder{false, 1, nullptr, 3, false};
    s->RepairCapacity = 2;
    TDevice* laser = unit->Weapons[0];
    // On the repair page the last repair is shown as a share of the ship's capacity, 0.5 of 2
    // being 25%, followed by the damage of 30%. Devices not under repair leave the first number
    // blank.
    laser->Repairing = 1, laser->LastRepair = 0.5f, laser->Damage = 0.3f, laser->Condition = 1;
    for (bool& o : unit->Opponent) o = false;
    unit->Opponent[Enemy(0)->UnitSlot] = true;
    // Each entry is a page number and its complete output, compared as a whole. The order of
    // lines, positions, colours and padding all count, so any change to a page's layout has to be
    // carried over here.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {1,
         {
             "300 210 18 1.00,1.00,0.00|Energy{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
             "330 260 14 0.70,0.70,0.00|Reserve",
             "330 340 14 0.50,0.50,0.70|  50 /  200",
             "350 260 14 0.70,0.70,0.00|           Available     Consumed     HullReq  RadiatReq  RadiatRem",
             "370 260 14 0.70,0.70,0.00|Weapons",
             "370 340 14 0.00,1.00,0.00| 10 +   0       {0.00,1.00,0.00}  5",
             "390 260 14 0.70,0.70,0.00|Shields",
             "390 340 14 1.00,1.00,0.00| 20 +  10       {1.00,1.00,0.00} 25",
             "410 260 14 0.70,0.70,0.00|Engines",
             "410 340 14 1.00,0.00,0.00| 30 +  30       {1.00,0.00,0.00} 60",
             "430 260 14 0.70,0.70,0.00|Devices",
             "430 340 14 0.00,1.00,0.00| 40 +   0       {0.00,1.00,0.00}  0{0.50,0.50,0.70}           3          4         75",
         }},
        {2,
         {
             "300 210 18 1.00,1.00,0.00|RangeAttacks and RangeTargets{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
             "340 310 14 0.70,0.70,0.00|            RangeAttack(c)  RangeTarget(c)  RangeAttack(a)  RangeTarget(a)",
         }},
        {3,
         {
             "300 210 18 1.00,1.00,0.00|WeaponDamages - Short{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
             "320 400 14 0.70,0.70,0.00|Enemy0",
             "336 210 14 0.70,0.70,0.00|Pulse laser",
             "336 400 14 0.50,0.50,0.70|   -    -    -",
         }},
        {4,
         {
             "300 210 18 1.00,1.00,0.00|WeaponDamages - Medium{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
             "320 400 14 0.70,0.70,0.00|Enemy0",
             "336 210 14 0.70,0.70,0.00|Pulse laser",
             "336 400 14 0.50,0.50,0.70|   -    -    -",
         }},
        {5,
         {
             "300 210 18 1.00,1.00,0.00|Gains, Dangers{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
             "320 310 14 0.70,0.70,0.00|                                               HullHP          AvgDeviceHP",
             "320 310 14 0.50,0.50,0.70|                                                      2500                 181",
             "340 310 14 0.70,0.70,0.00|            Damage(c)         Damage(a)        DangerBase(c)   DangerBase(a)",
         }},
        {6,
         {
             "300 210 18 1.00,1.00,0.00|Special Weapon Gains{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
             "320 400 14 0.70,0.70,0.00|Enemy0",
         }},
        {7,
         {
             "240 210 18 1.00,1.00,0.00|It's me{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
             "280 310 14 0.70,0.70,0.00|Captain     {0.50,0.50,0.70}-----",
             "300 310 14 0.70,0.70,0.00|Crew Level  {0.50,0.50,0.70}Green",
             "320 310 14 0.70,0.70,0.00|Crew Skills {0.50,0.50,0.70}-----",
             "340 310 14 0.70,0.70,0.00|Crew XP     {0.50,0.50,0.70}-----",
             "360 310 14 0.70,0.70,0.00|Crew Points {0.50,0.50,0.70}mil:0 eng:0 sci:0",
             "380 310 14 0.70,0.70,0.00|Remain Mil  {0.50,0.50,0.70}total:0  hull:0 shield:0 device:0 destroy:0 boatdestr:0",
             "400 310 14 0.70,0.70,0.00|Npc Bonuses {0.50,0.50,0.70}mil:0% eng:0% sci:0%",
             "440 310 14 0.70,0.70,0.00|UsedWeaponEnergy {0.50,0.50,0.70}0",
             "460 310 14 0.70,0.70,0.00|Hull {0.50,0.50,0.70} 2500/ 2500{0.70,0.70,0.00}   Velocity{0.50,0.50,0.70}    0",
             "500 310 14 0.50,0.50,0.70|AttPos 0 0 600   AttVel 0.00",
             "520 310 14 0.50,0.50,0.70|MvPos 0 0 600   MvRotOrg 0 0 0   MvRotDev 0 0 0   RotOrgZ 0",
             "560 310 14 0.50,0.50,0.70|RBehav 0   Ship --   Range 0   Center 0 0 0",
             "600 310 14 0.50,0.50,0.70|DodgeImp ***",
         }},
        {8,
         {
             "300 210 18 1.00,1.00,0.00|Tactics{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
             "340 310 14 0.70,0.70,0.00|Tactic {0.50,0.50,0.00}-",
             "360 310 14 0.70,0.70,0.00|Command {0.50,0.50,0.00}-",
         }},
        {9,
         {
             "300 210 18 1.00,1.00,0.00|Motions and Fires{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
             "340 210 16 0.70,1.00,0.00|Motions",
             "360 210 14 0.70,0.70,0.00|Enemy0",
             "360 310 14 0.50,0.50,0.70|closeto  Short",
             "360 450 14 0.50,0.50,0.70|  50",
             "376 210 14 0.70,0.70,0.00|Enemy1",
             "376 450 14 0.50,0.50,0.70|  25",
             "340 510 16 0.70,1.00,0.00|Processed",
             "380 510 16 0.70,1.00,0.00|Fires",
             "398 510 14 1.00,1.00,0.00|Pulse laser",
             "398 660 14 1.00,1.00,0.00|Enemy0",
             "398 760 14 1.00,1.00,0.00|   12",
             "398 820 14 1.00,1.00,0.00|cmnd",
             "398 870 14 1.00,1.00,0.00|used",
             "414 510 14 0.00,0.50,0.00|Swarm launcher",
             "414 660 14 0.00,0.50,0.00|-------",
             "414 760 14 0.00,0.50,0.00|    3",
             "414 820 14 0.00,0.50,0.00|free",
             "414 870 14 0.00,0.50,0.00|",
         }},
        {10,
         {
             "300 210 18 1.00,1.00,0.00|Forbids{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
         }},
        {11,
         {
             "300 210 18 1.00,1.00,0.00|Repair{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
             "320 210 14 0.70,0.70,0.00|Full Capacity:   2.00",
             "340 210 14 0.70,0.70,0.00|Weapons",
             "360 210 14 0.80,0.50,0.00|1 {0.80,0.50,0.00} 25% {1.00,0.60,0.00} 30% Pulse laser",
             "380 210 14 0.40,0.40,0.00|1 {0.40,0.40,0.00}     {0.00,0.80,0.00}  0% Swarm launcher",
             "340 460 14 0.70,0.70,0.00|Shield",
             "360 460 14 0.40,0.40,0.00|1 {0.40,0.40,0.00}     {0.00,0.80,0.00}  0% Deflector screen",
             "400 460 14 0.70,0.70,0.00|Engines",
             "420 460 14 0.40,0.40,0.00|1 {0.40,0.40,0.00}     {0.00,0.80,0.00}  0% Ion drive",
             "340 710 14 0.70,0.70,0.00|Generators",
             "360 710 14 0.40,0.40,0.00|1 {0.40,0.40,0.00}     {0.00,0.80,0.00}  0% Weapon reactor",
             "380 710 14 0.40,0.40,0.00|1 {0.40,0.40,0.00}     {0.00,0.80,0.00}  0% Shield reactor",
             "400 710 14 0.40,0.40,0.00|1 {0.40,0.40,0.00}     {0.00,0.80,0.00}  0% Drive reactor",
             "440 710 14 0.70,0.70,0.00|Supports",
             "460 710 14 0.40,0.40,0.00|1 {0.40,0.40,0.00}     {0.00,0.80,0.00}  0% Repair bay",
         }},
    };
    // A mismatch is reported with its page number and the loop goes on, so one run shows every
    // page that differs.
    for (const auto& [page, golden] : cases) {
        DebugPen pen;
        DrawDebugPage(pen, page, race_, unit);
        EXPECT_EQ(pen.Lines(), golden) << "page " << page;
    }
}

// The five looks are slightly damaged, heavily damaged, Condition 1, Condition 2, and no device at
// all. The first two share the default Condition and are told apart by Damage alone.
TEST(DeviceConditionColour, FiveDistinctColours) {
    TDevice intact, worn, damaged, destroyed, odd;
    intact.Damage = 0.1f;
    worn.Damage = 0.9f;
    damaged.Condition = 1;
    destroyed.Condition = 2;
    odd.Condition = 7;
    const Colour colours[] = {DeviceConditionColour(&intact), DeviceConditionColour(&worn),
                              DeviceConditionColour(&damaged), DeviceConditionColour(&destroyed),
                              DeviceConditionColour(nullptr)};
    for (size_t a = 0; a < 5; ++a)
        for (size_t b = a + 1; b < 5; ++b) EXPECT_FALSE(colours[a] == colours[b]) << a << " and " << b;
    // A Condition outside the known values falls back to the colour of a null device, so the
    // function has to accept both.
    EXPECT_TRUE(DeviceConditionColour(&odd) == DeviceConditionColour(nullptr));
}

// "Special Weapon Gains": a block per missile launcher (weapon class 3:
// four lines a column, 70 apart) and per bomber launcher (class 5: its
// launcher record, two lines a column, 38 apart); other weapons take no
// row. A cell is lit for the launcher's own target, green for a launch
// worth it, and a launch the race did not weigh shows "-".
TEST_F(DebugPages, SpecialWeaponGainsShowMissileAndBomberLaunchers) {
    TAIUnit* unit = UnitOf(kOwn, Own(1));
    ASSERT_NE(unit, nullptr);
    unit->TakeInventory();
    // A missile launcher and a bomber bay in the unit's weapon list after
    // its own weapons (the pulse laser and the swarm launcher: no rows).
    UDevice missileDevice, bomberDevice;
    ASSERT_TRUE(missileDevice.SetType(11));  // BlastLauncher, class 3
    ASSERT_TRUE(bomberDevice.SetType(40));   // a bomber launcher, class 5
    // These devices are locals that the unit only points to, so they have to stay in scope until
    // the page has been drawn.
    TWeapon missiles, bombers;
    missiles.UDev = &missileDevice, bombers.UDev = &bomberDevice;
    missiles.Category = bombers.Category = 1;
    const int own = unit->WeaponCount;
    // The two extra entries go behind the unit's own weapons, so the fixed array must have room
    // for both.
    ASSERT_LE(own + 2, kAIMaxWeapons);
    // The same index selects a weapon in Weapons, LaunchTargets and Launchers, so the staged
    // records must use the position the weapon has in the list.
    const int m = own, b = own + 1;
    unit->Weapons[m] = &missiles, unit->Weapons[b] = &bombers;
    unit->WeaponCount = own + 2;
    for (bool& o : unit->Opponent) o = false;
    const int e0 = Enemy(0)->UnitSlot, e1 = Enemy(1)->UnitSlot;
    unit->Opponent[e0] = unit->Opponent[e1] = true;
    AILaunchTarget& mt = unit->LaunchTargets[m][e0];
    // The record is reset before it is filled, so nothing the race worked out earlier can show up
    // in the expected lines.
    mt = AILaunchTarget{};
    mt.Computed = mt.Allowed = true;
    // The last line of a missile cell: time 12 and a loss of 0.25 give " 12: 25".
    mt.TravelTime = 12, mt.TravelLoss = 0.25f;
    // Three lines of three numbers: gains 1 2 3, losses 4 5 6 and hit damages 7 8 9. Different
    // values make a swapped line or column visible.
    for (int k = 0; k < 3; ++k) mt.Gain[k] = float(1 + k), mt.Loss[k] = float(4 + k), mt.HitDamage[k] = float(7 + k);
    unit->LaunchTargets[m][e1] = AILaunchTarget{};  // not weighed
    AILauncher& l = unit->Launchers[b];
    l = AILauncher{};
    // The launcher's own line under its name: hull 30 of 40, ammunition 6 and a stay of 45 give "*
    // 30/40    6  45".
    l.FreeUnit = unit, l.HullLeft = 30, l.FullHull = 40, l.Ammo = 6, l.EffectiveStay = 45;
    AILaunchTarget& bt = unit->LaunchTargets[b][e0];
    bt = AILaunchTarget{};
    // Computed without Allowed: the numbers are shown, but in the plain value colour.
    bt.Computed = true;
    // The stay and two gains form the first line, " 20:  100   50", where Gain[0] has no place.
    // The travel time and the three losses in percent form the second, "  8: 10 20  5".
    bt.MaxStay = 20, bt.TravelTime = 8, bt.TravelLoss = 0.1f, bt.ReturnLoss = 0.2f, bt.StayLoss = 0.05f;
    bt.Gain[1] = 100, bt.Gain[2] = 50;
    unit->LaunchTargets[b][e1] = bt;
    unit->LaunchTargets[b][e1].Allowed = true;  // worth it, but the own target's light wins
    bombers.Target = Enemy(1);
    DebugPen pen;
    DrawDebugPage(pen, 6, race_, unit);
    bombers.Target = nullptr;
    // The count goes back before the expectation and before the locals go out of scope, so later
    // readers of the list see only the unit's own weapons again.
    unit->WeaponCount = own;
    const std::string value = "0.50,0.50,0.70|", marked = "0.60,1.00,0.60|", target = "0.90,1.00,0.70|";
    // Blocks run down the page and the targets run across. The missile block starts at 336 and the
    // bomber block 70 below it at 406. Within a block all cells of one target come before those of
    // the next.
    EXPECT_EQ(pen.Lines(), (std::vector<std::string>{
                               "300 210" + kTitle + "Special Weapon Gains{1.00,1.00,0.00} - {1.00,1.00,0.00}Own1",
                               "320 400 14 0.70,0.70,0.00|Enemy0",
                               "320 530 14 0.70,0.70,0.00|Enemy1",
                               "336 210 14 0.70,0.70,0.00|BlastLauncher",
                               "336 400 14 " + marked + "   1    2    3",
                               "352 400 14 " + marked + "   4    5    6",
                               "368 400 14 " + marked + "   7    8    9",
                               "384 400 14 " + marked + " 12: 25",
                               "336 530 14 " + value + "-",
                               "406 210 14 0.70,0.70,0.00|" + std::string(bomberDevice.Type->Name),
                               "422 210 14 " + value + "* 30/40    6  45",
                               "406 400 14 " + value + " 20:  100   50",
                               "422 400 14 " + value + "  8: 10 20  5",
                               "406 530 14 " + target + " 20:  100   50",
                               "422 530 14 " + target + "  8: 10 20  5",
                           }));
}

// "Remain Mil" counts, for every enemy, the boats an evacuation of it
// would launch (one per 40 units of radius, at most 15) five times over.
TEST_F(DebugPages, RemainingMilitaryCountsTheBoatsOfAnEvacuation) {
    // With every other unit at stance 3, the total comes from Enemy1 alone and can be worked out
    // from its radius.
    for (int i = 1; i < kAIUnits; ++i)
        if (TAIUnit* u = race_->Unit(i)) u->Stance = 3;
    race_->Unit(Enemy(1)->UnitSlot)->Stance = 2;
    const float savedRadius = Enemy(1)->Radius;
    struct Case {
        float radius;
        const char* boats;
    };
    // The boats are whole numbers before the factor of five: 100 / 40 gives 2 and so 10, 250 / 40
    // gives 6 and so 30. A radius of 1000 would give 25 boats, is held at 15 and shows 75.
    for (const Case& c : {Case{0, "boatdestr:0"}, Case{100, "boatdestr:10"}, Case{250, "boatdestr:30"},
                          Case{1000, "boatdestr:75"}}) {
        // The radius belongs to the ship, not to the race's unit, and the page reads it anew on
        // each draw, so no cycle is needed between the cases.
        Enemy(1)->Radius = c.radius;
        const std::vector<std::string> lines = Page(7, own_);
        ASSERT_GE(lines.size(), 7u);
        EXPECT_NE(lines[6].find(c.boats), std::string::npos) << lines[6];
    }
    Enemy(1)->Radius = savedRadius;
}

// The repair page's generators are the devices whose type feeds the
// weapons', the shield's or the engines' energy, whatever their category:
// a shield with an output is listed under both, a device feeding only the
// support energy stays with the supports.
TEST_F(DebugPages, GeneratorsAreTheDevicesFeedingWeaponsShieldOrEngines) {
    // These are references into the universe's type table, so a change applies to all devices of
    // the type. The copies taken below are what restores them.
    UDeviceType& shield = universe_->DeviceTypes[3];   // Deflector screen
    UDeviceType& support = universe_->DeviceTypes[5];  // Repair bay
    const UDeviceType savedShield = shield, savedSupport = support;
    // The output categories are those of the energy page. Category 2 feeds the shields and makes
    // the device a generator, while 4 feeds only the devices and does not.
    shield.EnergyOutputCategory = 2, shield.EnergyOutput = 1;
    support.EnergyOutputCategory = 4, support.EnergyOutput = 2;
    TAIUnit* unit = UnitOf(kOwn, Own(1));
    ASSERT_NE(unit, nullptr);
    const std::vector<std::string> lines = Page(11, unit);
    // The types are put back as soon as the page text exists, before any expectation is evaluated.
    shield = savedShield, support = savedSupport;
    std::vector<std::string> generators, supports;
    std::vector<std::string>* group = nullptr;
    // Both headings stand in the column at x 710 with their devices below, so the last heading
    // seen tells which list a row belongs to. The headings are tested first because they would
    // match the column test too. The spaces around 710 tie the match to x, as y opens the line.
    // The name is what follows the last "% ", so a row ending in "0% Repair bay" gives "Repair
    // bay".
    for (const std::string& l : lines) {
        if (l.find("|Generators") != std::string::npos) group = &generators;
        else if (l.find("|Supports") != std::string::npos) group = &supports;
        else if (group && l.find(" 710 ") != std::string::npos) group->push_back(l.substr(l.rfind("% ") + 2));
    }
    EXPECT_EQ(generators, (std::vector<std::string>{"Deflector screen", "Weapon reactor", "Shield reactor", "Drive reactor"}));
    EXPECT_EQ(supports, (std::vector<std::string>{"Repair bay"}));
}

}  // namespace
}  // namespace aitest
