// The demo universe loads from the game folder; the tables hold what its
// files say after the conversions (percent, angles, default counts, slot
// fitting), relations keep their default and symmetry, the calendar counts
// days, and "GameStart" reaches the story's rules.
#include <cmath>
#include <string>

#include "basic/files/consts.h"

#include "universefixture.h"

using namespace unitest;

namespace {

// Factor from degrees to radians, in float like the fields it is compared with: 90 * kDeg is about
// 1.5708.
constexpr float kDeg = 3.1415927f / 180.0f;

// Loads the whole demo universe again for each test, so a test may change tables, the clock or
// relations without harm to the next one.
class DemoUniverse : public UniverseTest {
protected:
    // The base set-up comes first because it provides the universe, and the folder must be chosen
    // before Load reads from it. A failed ASSERT here makes gtest skip the test body, so the tests
    // use the tables without asking again whether the load worked.
    void SetUp() override {
        UniverseTest::SetUp();
        UseFolder(DemoGameDir());
        ASSERT_TRUE(universe->Load());
    }
};

TEST_F(DemoUniverse, LoadsLogsItsTimeAndStartsTheStory) {
    float started = 0;
    ASSERT_TRUE(global->GetVar("GameStarted", started));
    // The variable is the only trace the event leaves here: it is read through the global pool,
    // and a value of exactly 1 is expected, so neither a missing nor a summed-up start would pass.
    EXPECT_EQ(started, 1.0f) << "GameStart must reach the story rules once";
    std::string log = LogText();
    EXPECT_NE(log.find("initializing UUniverse"), std::string::npos);
    EXPECT_NE(log.find("reading \"universe\\tactics\\races.ini\""), std::string::npos);
    EXPECT_NE(log.find("reading \"universe\\main.ini\""), std::string::npos);
    EXPECT_NE(log.find("Loadtime Loadtime: UNIVERSE:"), std::string::npos) << log;
    EXPECT_EQ(universe->Name, "Universe");
    EXPECT_EQ(universe->typeId, kUUniverse);
    EXPECT_EQ(universe->Title, "Quarn Demo Campaign");
    ASSERT_EQ(universe->MainMenu.size(), 2u);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
    // the command may go on after the call to uStartMission.
    EXPECT_EQ(universe->MainMenu[0].command.rfind("uStartMission(1,1)", 0), 0u);
    // The story's depot and the diary.
    ASSERT_NE(universe->FindByName("StoryDepot"), nullptr);
    ASSERT_EQ(universe->Story.Diary.size(), 9u);
    // Dates in the diary are held as day numbers counted from 1 January 2112: 10 February is 31 +
    // 9 = day 40.
    EXPECT_EQ(universe->Story.Diary[1].From, UUniverse::DateToDays(2112, 2, 10));
    EXPECT_EQ(universe->Story.Diary[2].Name, "diary_firstcontact");
    // This is the largest float value widened to double. It stands for an entry without an end,
    // and since the widening is exact the two can be compared with EXPECT_EQ.
    EXPECT_EQ(universe->Story.Diary[0].Until, 3.4028234663852886e38);
    // The calendar starts at day 0 and the global pool knows it.
    float year = 0;
    global->GetVar("Year", year);
    EXPECT_EQ(year, 2112.0f);
}

TEST_F(DemoUniverse, RacesCivilizationsAndNamedConstants) {
    const UUniverse& u = *universe;
    EXPECT_TRUE(u.Races[0].Defined && u.Races[1].Defined && u.Races[2].Defined);
    EXPECT_FALSE(u.Races[3].Defined);
    // Races and civilizations point into the universe's own tables, so the check compares
    // addresses and not names: a copy with equal contents would fail.
    EXPECT_EQ(u.Races[2].Civilization, &u.Civilizations[1]);
    EXPECT_EQ(u.Civilizations[1].FirstRace, &u.Races[1]) << "the first race read that names the civilization";
    EXPECT_TRUE(u.Races[0].Available);
    EXPECT_NE(u.Races[1].AI, nullptr);
    EXPECT_EQ(u.Races[1].AI->race, &u.Races[1]);
    EXPECT_EQ(u.Races[0].AI->race, &u.Races[0]) << "the player's race has a race AI too";
    EXPECT_EQ(u.Races[1].Tactics.NumTransportClasses, 1);
    EXPECT_EQ(u.Races[1].Tactics.StationClasses[0], 4);
    // One variable serves all names below. The && tests the result of FindConstant first, so a
    // value left over from the name before cannot pass for a name that is not found.
    float v = -1;
    // Only the first entry has to spell out std::pair, the others take its type. Names from
    // different tables (races, civilizations, classes, devices, theories) all resolve to an index,
    // which FindConstant hands out as a float.
    for (auto [name, id] : {std::pair{"Kesh", 2}, {"Drift", 1}, {"Frigate", 2}, {"SwarmLauncher", 2},
                            {"FrigateRaider", 2}, {"FieldTheory", 1}})
        EXPECT_TRUE(FindConstant(name, &v) && v == static_cast<float>(id)) << name;
}

TEST_F(DemoUniverse, RelationsHaveDefaultsAndAreSymmetric) {
    const UUniverse& u = *universe;
    // Pairs are listed in both directions to show the symmetry: 1 towards 2 and 2 towards 1 are
    // both 1. The pair 5 and 7 shows the default of 3, and a race towards itself is 0 even at
    // index 64, so the table needs at least 65 rows and columns.
    struct Case {
        int a, b, expected;
    } cases[] = {{1, 2, 1}, {2, 1, 1}, {0, 2, 2}, {2, 0, 2}, {0, 1, 3}, {1, 0, 3}, {5, 7, 3}, {2, 2, 0}, {64, 64, 0}};
    for (const Case& c : cases) EXPECT_EQ(u.Relations[c.a][c.b], c.expected) << c.a << "," << c.b;
}

TEST_F(DemoUniverse, SlotFittingChoosesTheLeastUsedFittingSlot) {
    const UUniverse& u = *universe;
    // For a ship class, phys lists the physical slot expected for each logical slot in order.
    // Class 3 shows the rule at its plainest: 5 and 6 are equally used and 5 is taken, then 6 is
    // the less used one, then both are equal again, which gives 5, 6, 5, 6.
    struct Case {
        int cls;
        std::vector<int> phys;
    } cases[] = {
        // 30/31, 30, then 40 and 51 each on the least used slot; the three
        // reactor slots (66) alternate over multiple slots 5 and 6.
        {1, {1, 2, 5, 6, 5, 6, 5}},
        // A third 40/51 slot shares multiple slot 5; 50 takes 7 before 8;
        // the reactors go to 6 (used twice against 5's three), 5, 6.
        {2, {1, 2, 3, 5, 6, 5, 7, 6, 5, 6}},
        {3, {5, 6, 5, 6}},
        // The outpost's two repair bay slots (50): 7, then 8.
        {4, {1, 2, 7, 8}},
        {0, {}},
    };
    for (const Case& c : cases) {
        const UShipClass& k = u.ShipClasses[c.cls];
        // The count is asserted before the loop, so no slot beyond those the class has is
        // compared. Class 0 has no slots and is tested by this line alone.
        ASSERT_EQ(k.NumLogSlots, static_cast<int>(c.phys.size())) << k.Name;
        // PhysSlots counts from 1 while the vector counts from 0, hence the i + 1 on one side
        // only.
        for (size_t i = 0; i < c.phys.size(); ++i) EXPECT_EQ(k.PhysSlots[i + 1], c.phys[i]) << k.Name << " slot " << i + 1;
    }
    EXPECT_EQ(u.Slots.Usage[5], 2);
    EXPECT_EQ(u.Slots.Usage[7], 1);
    EXPECT_FLOAT_EQ(u.Slots.Angle[8], 90 * kDeg);
    // A logical slot can accept several slot types at once: slot 1 of this class takes both 30 and
    // 31, which is the "30/31" of the first case above.
    EXPECT_TRUE(u.ShipClasses[1].LogSlots[1][30] && u.ShipClasses[1].LogSlots[1][31]);
    EXPECT_EQ(u.ShipClasses[1].GUIIcon, "icons\\classes\\corvette") << "the class's own icon kept";
    EXPECT_EQ(u.ShipClasses[6].GUIIcon, "icons\\E_cruiser") << "the wreck has none: default icon applied by Prepare";
}

TEST_F(DemoUniverse, DefaultDeviceCountsAndMPValues) {
    const UUniverse& u = *universe;
    // Class 2 has WeapCntFact 1.25: the laser's MaxCount 10 gives 12.5 + 0.5 -> 13.
    const UShipClass& frigate = u.ShipClasses[2];
    // Each case points at a pair of parallel arrays, types and counts, read at the same index from
    // 0. The factor's rounding is add 0.5 and cut: with WeapCntFact 1.0 the laser's 10 becomes
    // 10.5 and is cut to 10. Device type 3 appears twice because the same shield gets 1 in a class
    // but 0 in a ship type.
    struct Case {
        const int32_t* types;
        const int32_t* counts;
        int index, type, count;
        const char* what;
    } cases[] = {
        {frigate.DefDevices, frigate.DefDevCounts, 0, 1, 13, "weapon by MaxCount x WeapCntFact"},
        {frigate.DefDevices, frigate.DefDevCounts, 1, 2, 6, "weapon by CountDec x GroupFire"},
        {frigate.DefDevices, frigate.DefDevCounts, 2, 3, 1, "shield in a class is raised to 1"},
        {u.ShipClasses[1].DefDevices, u.ShipClasses[1].DefDevCounts, 0, 1, 10, "WeapCntFact 1.0"},
        {u.ShipClasses[1].DefDevices, u.ShipClasses[1].DefDevCounts, 1, 1, 2, "explicit count"},
        {u.ShipClasses[4].DefDevices, u.ShipClasses[4].DefDevCounts, 0, 1, 4, "explicit count"},
        {u.ShipTypes[2].DefDevices, u.ShipTypes[2].DefDevCounts, 2, 3, 0, "shield in a ship type stays 0"},
        {u.ShipTypes[2].Devices, u.ShipTypes[2].DevCounts, 0, 1, 13, "type takes its class's factor"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.types[c.index], c.type) << c.what;
        EXPECT_EQ(c.counts[c.index], c.count) << c.what;
    }
    // 250 + devices (10 + 15 + 12) + default devices (the ion beam's 14 +
    // 15 + 12 + 8 + 5 + the weapon, shield and drive reactors' 6 each).
    EXPECT_EQ(u.ShipTypes[2].MPValue, 250 + 37 + 72);
    EXPECT_EQ(u.ShipTypes[1].Class, &u.ShipClasses[1]);
    EXPECT_EQ(u.ShipTypes[1].NumDisabDevices, 1);
    EXPECT_FLOAT_EQ(u.ShipTypes[1].XPFactor[1], 1.2f);
    EXPECT_FLOAT_EQ(u.ShipTypes[1].XPFactor[2], 1.0f);
}

// Each side of the duel can win it on kills: the ship types both teams
// buy (the patrol corvette and the raiding frigate) carry a hull weapon
// that draws only energy (no rounds to run out of) and has no cap on the
// hull damage it may deal. The pulse laser's rounds are gone after a few
// seconds of fire, and it stops at half the hull anyway. They carry a
// generator of each energy category (weapons, screens, drives): a ship
// without the drives' energy crawls at a fraction of its speed and never
// closes on its enemy, one without the screens' never raises its screen.
TEST_F(DemoUniverse, TheMultiplayerShipTypesCarryAWeaponThatCanFinishAShipAndTheirGenerators) {
    const UUniverse& u = *universe;
    for (int id : {1, 2}) {
        const UShipType& type = u.ShipTypes[id];
        bool finisher = false;
        // Indexed directly by energy category 1 to 3, so entry 0 stays unused.
        bool output[4] = {};
        std::string seen;
        // Runs over one device list and adds to finisher, output and seen. It is called for the
        // fitted and for the default devices, so a weapon or generator counts whichever list holds
        // it.
        auto look = [&](int count, const int32_t* types) {
            for (int i = 0; i < count; ++i) {
                const UDeviceType& t = u.DeviceTypes[types[i]];
                // The category is checked against 1 to 3 before it is used as an index into
                // output. A device that names a category but gives no energy does not count as a
                // generator.
                if (t.EnergyOutputCategory >= 1 && t.EnergyOutputCategory <= 3 && t.EnergyOutput > 0)
                    output[t.EnergyOutputCategory] = true;
                // The weapon values are read only after Category says the device is a weapon,
                // because v holds different data for weapons, shields and engines. Purpose[2]
                // picks the weapons meant for the hull.
                if (t.Category != 1 || !t.v.weapon.Purpose[2]) continue;
                seen += " " + t.Name;
                // All three conditions must hold for the same weapon: no rounds used per shot, no
                // cap on hull damage (0 means none) and some hull damage at all. The laser of
                // device type 1 fails already on its cap, MaxHullDam 0.5.
                finisher |= t.v.weapon.CountDec == 0 && t.v.weapon.MaxHullDam == 0 && t.v.weapon.DamageHull > 0;
            }
        };
        look(type.NumDevices, type.Devices);
        look(type.NumDefDevices, type.DefDevices);
        EXPECT_TRUE(finisher) << type.Name << " hull weapons:" << seen;
        for (int category = 1; category <= 3; ++category)
            EXPECT_TRUE(output[category]) << type.Name << ": no generator of energy category " << category;
    }
}

TEST_F(DemoUniverse, PercentAndAngleConversions) {
    const UUniverse& u = *universe;
    const UDeviceType& laser = u.DeviceTypes[1];
    const UDeviceType& drive = u.DeviceTypes[4];
    const UDeviceType& bay = u.DeviceTypes[5];
    // Expected values are those held after loading, not those in the files: the text beside each
    // one names the keyword with its number, so "MaxHullDam 50" must be held as 0.5. Entries
    // marked as not divided, such as DevLossLimits, guard against a conversion applied to too many
    // keywords.
    struct Case {
        float actual, expected;
        const char* what;
    } cases[] = {
        {laser.v.weapon.MaxHullDam, 0.5f, "MaxHullDam 50"},
        {laser.v.weapon.DeviceHitChance, 0.1f, "DeviceHitChance 10"},
        {laser.v.weapon.DamageSetAmount, 0.25f, "DamageSet 30 25"},
        {laser.v.weapon.ShipMaxFireAng, 30 * kDeg, "ShipMaxFireAng in radians"},
        {laser.v.weapon.CannonMaxFireAng, 95 * kDeg, "weapon category sets 95 degrees"},
        {laser.RepairHP, 0.2f, "HPmax 200 / 1000"},
        {drive.v.engine.RotVelFact, 1.0f, "RotVelFact before Category 3 is reset"},
        {drive.v.engine.VelocityFactor, 1.0f, "VelocityFactor 100"},
        {u.DeviceTypes[3].v.shield.Mask, 1.0f, "shield category sets Mask"},
        {bay.Detector, 1.2f, "Detector 120"},
        {bay.Scanned, 1.0f, "default 1.0"},
        {bay.Ionizer[2], 0.15f, "Ionizer 2 15"},
        {bay.v.other.CCM[2], 0.3f, "CCM 2 30"},
        {u.ShipClasses[1].RotVelFact, 1.2f, "class RotVelFact 120"},
        {u.ShipClasses[2].DetectBase, 0.8f, "class DetectBase 80"},
        {u.ShipClasses[2].DeviceRepairHP, 2.0f, "DeviceRepairHP after HPmax stays"},
        {u.ShipClasses[1].DeviceRepairHP, 0.2f, "HPmax 1000 / 5000"},
        {u.EnergySystem.RadiationDamage, 50.0f, "RadiationDamage 0.5 x 100"},
        {u.EnergySystem.ShieldFactor[2], 0.8f, "ShieldFactor 2 80"},
        {u.EnergySystem.RepairDisabDam[4], 0.1f, "RepairDisabDam 4 10"},
        {static_cast<float>(u.EnergySystem.EngineerResourcePoints[2]), 3.0f, "EngineerResourcePoints level 2"},
        {u.Crew.EvacDamageLimit[3], 0.6f, "EvacDamageLimit 3 60"},
        {u.Scanning.EntrenchRange, 0.8f, "EntrenchRange 80"},
        {u.Scanning.ProbePeriod[1], 10.0f, "ProbePeriod second value"},
        {u.AISystem.DevLossLimits[1], 10.0f, "DevLossLimits not divided"},
        {u.AISystem.DevLossDangers[1], 0.1f, "DevLossDangers divided"},
        {u.AISystem.DangerBehav[2], 0.3f, "DangerBehav third"},
        {u.Maneuvers[1].FormDecayRad, 1.0f, "FormDecayRad raised to 1"},
        {u.Maneuvers[1].EngineEnergy, 0.8f, "EngineEnergy 80"},
        {u.BaseHitChance[1][2][3], 0.7f, "hit chance 1, target 2, band 3"},
        {u.BaseHitChance[2][4][1], 0.99f, "hit chance 2, target 4, band 1"},
        {u.Formations[1].Positions[3].z, -600.0f, "formation position 4"},
        {u.RangeBands[3].lowerBound, 4000.0f, "band 3 lower bound"},
        {u.RangeBands[3].middle, 6000.0f, "band 3 middle"},
    };
    // The tolerance is absolute. It forgives rounding in values near 1, but floats near 6000 lie
    // about 0.0005 apart, so the large distances must match exactly.
    for (const Case& c : cases) EXPECT_NEAR(c.actual, c.expected, 1e-5f) << c.what;
    EXPECT_EQ(u.Formations[1].Count, 4);
    EXPECT_TRUE(u.RangeBands[1].flagF);
    EXPECT_FALSE(u.RangeBands[2].flagF);
    EXPECT_STREQ(u.EffectCategories[3].text, "Storm");
    EXPECT_STREQ(laser.ScanName[1], "unknown weapon") << "empty scan names take the category text";
    EXPECT_STREQ(laser.ScanName[0], "Laser");
    EXPECT_EQ(u.TechCategories[2].Theory, &u.Theories[2]);
}

TEST_F(DemoUniverse, DistanceBands) {
    // The upper bound belongs to the band: 1500 is still in band 1 and 1500.5 is in band 2. A
    // distance beyond the last bound stays in band 5 instead of giving an index outside the table.
    struct Case {
        float d;
        int band;
    } cases[] = {{0, 1}, {1500, 1}, {1500.5f, 2}, {15000, 4}, {29999, 5}, {1e9f, 5}};
    for (const Case& c : cases) EXPECT_EQ(universe->DistanceBand(c.d), c.band) << c.d;
}

TEST_F(DemoUniverse, TheoryScanPointsStopAtTheirLimit) {
    UTheory& t = universe->Theories[1];
    // Makes sure that the five calls below really go past the limit. If the demo data gave the
    // theory more points, the test would prove nothing.
    ASSERT_EQ(t.Point, 3);
    for (int i = 0; i < 5; ++i) t.AddScanPoint();
    EXPECT_EQ(t.ScannedPoints, 3);
}

TEST_F(DemoUniverse, CalendarArithmetic) {
    struct DateCase {
        // Every year has 365 days, also 2112: day 59 (31 + 28) is 1 March, not 29 February. A part
        // of a day belongs to the day it lies in, so 58.75 is still 28 February.
        double days;
        int y, m, d;
    } dates[] = {{0, 2112, 1, 1},   {364, 2112, 12, 31}, {365, 2113, 1, 1},
                 {59, 2112, 3, 1},  {40, 2112, 2, 10},   {58.75, 2112, 2, 28}};
    for (const DateCase& c : dates) {
        int y, m, d;
        UUniverse::DaysToDate(c.days, &y, &m, &d);
        // Packs a date into one number, 2112-02-10 into 21120210, so that a single comparison
        // covers year, month and day.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.days;
        // DateToDays gives whole days, so the way back is only tested for day numbers without a
        // fraction.
        if (c.days == std::floor(c.days)) {
            EXPECT_EQ(UUniverse::DateToDays(c.y, c.m, c.d), c.days);
        }
    }
    EXPECT_EQ(UUniverse::FormatGameDate(40, 2), "2112.02.10.");
    EXPECT_EQ(UUniverse::FormatGameDate(40, 0), "10/02/2112");
    EXPECT_EQ(UUniverse::FormatSaveDate(365 + 59), "2113.03.01.");
    // The save format must survive the round trip: 365 + 59 = 424 days is one full year and then 1
    // March.
    EXPECT_EQ(UUniverse::ParseSaveDate("2113.03.01."), 365 + 59);

    // Speed 0: the date stands while the position time runs at the saved speed.
    universe->SetSavedTimeSpeed(3);
    universe->SetTimeSpeed(0);
    // At the saved speed 3 a day takes 4.8 units of time, so 48 units move the position time by 10
    // days. At speed 2 below a day takes 9.6 units, and 384 units make 40 days.
    universe->AdvanceTime(48.0f);
    EXPECT_EQ(universe->Cal.globalTime, 0.0);
    EXPECT_NEAR(universe->Cal.positionTime, 10.0, 1e-6);
    universe->SetTimeSpeed(2);
    universe->AdvanceTime(48.0f * 8);  // 40 days
    EXPECT_NEAR(universe->Cal.globalTime, 40.0, 1e-4);
    EXPECT_EQ(universe->Cal.month, 2);
    EXPECT_EQ(universe->Cal.day, 10);
    float day = 0;
    global->GetVar("Day", day);
    EXPECT_EQ(day, 10.0f);
    universe->SetPositionTime(3.4028234663852886e38);
    // The largest float is no real time for SetPositionTime: it ties the position time back to the
    // calendar's date.
    EXPECT_EQ(universe->Cal.positionTime, universe->Cal.globalTime);
}

TEST_F(DemoUniverse, BadTimeSpeedIsFatal) {
    // 4 is the first value above the valid speeds 0 to 3. EXPECT_EXIT runs the call in a child
    // process and looks for the failed condition in what that process prints, so the fatal exit
    // does not end the test program.
    EXPECT_EXIT(universe->SetTimeSpeed(4), ::testing::ExitedWithCode(3), "0 <= m && m < 4");
}

}  // namespace
