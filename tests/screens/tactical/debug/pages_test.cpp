// The developer's AI pages: page stepping, the text each page writes for a
// fixture unit of the seeded demo battle, and what a unit without decision
// maker shows.

#include <string>
#include <vector>

#include "screens/tactical/debug/tacdebug.h"
#include "tactics/ai/aifixture.h"
#include "tactics/devices/tdevice.h"
#include "tactics/weapons/tweapon.h"
#include "universe/utypes.h"

namespace aitest {
namespace {

const std::string kTitle = " 18 1.00,1.00,0.00|";

class DebugPages : public AIFixture {
protected:
    void SetUp() override {
        AIFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(BuildBattle(), nullptr);
        race_ = AI(kOwn);
        own_ = UnitOf(kOwn, Own(0));
        ASSERT_NE(own_, nullptr);
        ASSERT_NE(own_->DecMaker, nullptr);
        own_->TakeInventory();
    }
    std::vector<std::string> Page(int page, const TAIUnit* unit) {
        DebugPen pen;
        DrawDebugPage(pen, page, race_, unit);
        return pen.Lines();
    }
    TAIRace* race_ = nullptr;
    TAIUnit* own_ = nullptr;
};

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
    for (int page : {0, 12, -1, 13}) EXPECT_TRUE(Page(page, own_).empty()) << "page " << page;
    for (int page = 1; page <= 11; ++page) EXPECT_FALSE(Page(page, own_).empty()) << "page " << page;
}

TEST_F(DebugPages, ForbidNamesShowHyphensInTheirColumns) {
    own_->DecMaker->Forbid = 64;
    EXPECT_EQ(Page(10, own_), (std::vector<std::string>{
                                  "300 210" + kTitle + "Forbids{1.00,1.00,0.00} - {1.00,1.00,0.00}Own0",
                                  "340 430 14 0.70,0.40,0.00|FIRE-NOTSHOTBY",
                              }));
    // Every group starts 40 below the title; bit 4096 has no line.
    own_->DecMaker->Forbid = 1 | 4 | 32 | 128 | 2048 | 4096 | 16384;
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

TEST_F(DebugPages, UnitWithoutDecisionMakerShowsOnlyWhatNeedsNone) {
    // The own race's unit for an enemy ship has no decision maker.
    const TAIUnit* enemy = UnitOf(kOwn, Enemy(0));
    ASSERT_NE(enemy, nullptr);
    ASSERT_EQ(enemy->DecMaker, nullptr);
    struct Case {
        int page;
        std::string first;
        size_t lines;
    };
    const std::string named = "{1.00,1.00,0.00} - {1.00,1.00,0.00}Enemy0";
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
    EXPECT_EQ(Page(11, enemy)[1], "320 210 14 0.70,0.70,0.00|Full Capacity:   0.00");
    // Weapon Damages shows in full: the title, its band and the ship.
    const std::vector<std::string> damages = Page(3, enemy);
    ASSERT_FALSE(damages.empty());
    EXPECT_EQ(damages[0].rfind("300 210" + kTitle + "WeaponDamages - ", 0), 0u) << damages[0];
    EXPECT_NE(damages[0].find(named), std::string::npos) << damages[0];
    // A missing unit shows the title alone.
    EXPECT_EQ(Page(2, nullptr), (std::vector<std::string>{"300 210" + kTitle + "RangeAttacks and RangeTargets"}));
}

TEST_F(DebugPages, WeaponDamagesGolden) {
    ASSERT_GE(own_->WeaponCount, 1);
    TDevice* laser = own_->Weapons[0];
    const_cast<UDeviceType*>(laser->DevType())->v.weapon.End[0].effect = 1;
    const std::string laserName = laser->DevType()->DisplayName.empty() ? laser->DevType()->Name
                                                                        : laser->DevType()->DisplayName;
    for (bool& o : own_->Opponent) o = false;
    const int e0 = Enemy(0)->UnitSlot, e2 = Enemy(2)->UnitSlot;
    own_->Opponent[e0] = own_->Opponent[e2] = true;
    own_->Usable[0][2] = true;
    own_->Usable[0][3] = false;
    own_->Gain[0][e0][2][0] = 12.4f, own_->Gain[0][e0][2][1] = 7, own_->Gain[0][e0][2][2] = 1500;
    own_->Gain[0][e2][2][0] = 3;
    const std::vector<std::string> band2 = Page(3, own_);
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

TEST_F(DebugPages, GainsDangersListsEnemiesInRelationTwo) {
    DetectAll();
    Cycle();
    for (int i = 1; i < kAIUnits; ++i)
        if (TAIUnit* u = race_->Unit(i)) u->Stance = 3;
    const int e1 = Enemy(1)->UnitSlot;
    race_->Unit(e1)->Stance = 2;
    own_->AvgIntegrity = 55;
    for (int k = 0; k < 3; ++k) own_->Damage[e1][2][k] = float(10 * (k + 1)), own_->Damage[e1][3][k] = float(k);
    for (int k = 0; k < 4; ++k) own_->DecMaker->DangerBase[e1][k] = 0.25f * float(k);
    const std::vector<std::string> lines = Page(5, own_);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 4), "  55");
    EXPECT_EQ(lines[4], "360 310 14 0.50,0.50,0.00|Enemy1");
    EXPECT_EQ(lines[5], "360 380 14 0.50,0.50,0.70|  10   20   30      0    1    2           0%  25%        50%  75%");
    // No enemies: no rows.
    race_->Unit(e1)->Stance = 3;
    EXPECT_EQ(Page(5, own_).size(), 4u);
}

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
    EXPECT_TRUE(DeviceConditionColour(&odd) == DeviceConditionColour(nullptr));
}

}  // namespace
}  // namespace aitest
