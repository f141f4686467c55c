// The unit AI's condition events: rising edges per cycle (with and without
// passing in the unit's first cycle), one edge per device place, devices
// without a place of their own, and delivery to the mission rules and the
// race AIs in race order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "rulesfixture.h"
#include "tactics/ai/taievents.h"
#include "tactics/devices/tdevice.h"

namespace {

using aitest::RulesFixture;

class Events : public RulesFixture {
protected:
    TAIEventSet* EventsOf(int race, const TShip* ship) {
        TAIUnit* u = UnitOf(race, ship);
        return u ? u->Events : nullptr;
    }
};

// Per cycle: whether the condition holds ('1') and whether the event passes.
TEST_F(Events, AConditionPassesOnlyOnTheCycleItStartsToHold) {
    const struct {
        const char* what;
        bool firstCycleAllowed;  // HullLow may pass in the first cycle, WeaponRunOut may not
        const char* holds;
        const char* passes;
    } cases[] = {
        {"held two cycles, then again after a cycle without it", true, "11011", "10010"},
        {"held in every cycle", true, "11111", "10000"},
        {"starting late", true, "00110", "00100"},
        {"no first-cycle pass: held from the start never passes", false, "11111", "00000"},
        {"no first-cycle pass: passes once it stopped holding", false, "10110", "00100"},
        {"no first-cycle pass: starting in the second cycle", false, "01101", "01001"},
    };
    ASSERT_NE(BuildBattle(), nullptr);
    int i = 0;
    for (const auto& c : cases) {
        // A fresh unit for every case: re-adding the ship replaces its unit.
        TShip* ship = Own(i++ % 3);
        ASSERT_TRUE(AI(kOwn)->AddUnit(ship));
        TAIEventSet* set = EventsOf(kOwn, ship);
        ASSERT_NE(set, nullptr);
        TAIEvent& e = c.firstCycleAllowed ? static_cast<TAIEvent&>(set->HullLow) : set->WeaponRunOut;
        const int before = Raised(e.GetName(), ship);
        std::string passed;
        for (size_t cycle = 0; cycle < std::strlen(c.holds); ++cycle) {
            set->COCounter = int32_t(cycle);
            passed += c.holds[cycle] == '1' && e.Raise() ? '1' : '0';
        }
        EXPECT_EQ(passed, c.passes) << c.what;
        EXPECT_EQ(Raised(e.GetName(), ship) - before, int(std::count(passed.begin(), passed.end(), '1'))) << c.what;
    }
}

// Each device place has its own edge, DeviceDestroyed its own table; the
// arguments name the device being raised for.
TEST_F(Events, TwoDevicesDisabledInOneCycleRaiseOnceEach) {
    ASSERT_NE(BuildBattle(), nullptr);
    TShip* ship = Own(1);
    TAIEventSet* set = EventsOf(kOwn, ship);
    ASSERT_NE(set, nullptr);
    TDevice* a = ship->FirstDevice();
    ASSERT_NE(a, nullptr);
    TDevice* b = a->Next;
    ASSERT_NE(b, nullptr);
    set->COCounter = 3;
    for (TDevice* d : {a, b}) {
        EXPECT_TRUE(set->RaiseDeviceDisabled(d));
        float type = -1;
        ASSERT_TRUE(d->GetVar("devtype", type));
        EXPECT_EQ(set->DeviceDisabled.Args->GetVarOrZero("device"), Vars::IdOrZero(d));
        EXPECT_EQ(set->DeviceDisabled.Args->GetVarOrZero("devtype"), type);
    }
    EXPECT_EQ(set->DeviceDisabled.DeviceLastTrue[0], 3);
    EXPECT_EQ(set->DeviceDisabled.DeviceLastTrue[1], 3);
    EXPECT_FALSE(set->RaiseDeviceDisabled(a)) << "the same device again in the same cycle";
    EXPECT_TRUE(set->RaiseDeviceDestroyed(a)) << "destroyed keeps its own edges";
    EXPECT_EQ(Raised("CO_DeviceDisabled", ship), 2);
    EXPECT_EQ(Raised("CO_DeviceDestroyed", ship), 1);
    set->COCounter = 4;
    EXPECT_FALSE(set->RaiseDeviceDisabled(b)) << "still disabled in the next cycle";
    set->COCounter = 6;
    EXPECT_TRUE(set->RaiseDeviceDisabled(b)) << "disabled again after a cycle without it";
}

// A device that is not in its ship's list, or whose place is beyond the
// counters, raises nothing and leaves every counter as it was.
TEST_F(Events, ADeviceWithoutAPlaceOfItsOwnRaisesNothing) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIEventSet* set = EventsOf(kOwn, Own(0));
    ASSERT_NE(set, nullptr);
    set->COCounter = 5;
    TDevice loose;
    loose.Ship = Own(0);
    int32_t before[TAIEvent_DeviceDisabled::kPlaces];
    std::memcpy(before, set->DeviceDisabled.DeviceLastTrue, sizeof before);
    EXPECT_FALSE(set->RaiseDeviceDisabled(&loose));
    EXPECT_EQ(set->DeviceDisabled.DevicePlace, -1);
    for (int place : {TAIEvent_DeviceDisabled::kPlaces, TAIEvent_DeviceDisabled::kPlaces + 7, -1}) {
        set->DeviceDisabled.DevicePlace = place;
        EXPECT_FALSE(set->DeviceDisabled.Raise()) << place;
    }
    EXPECT_EQ(std::memcmp(before, set->DeviceDisabled.DeviceLastTrue, sizeof before), 0);
    EXPECT_EQ(Raised("CO_DeviceDisabled", Own(0)), 0);
}

// Mission rules first, then every race AI in race order (or only the
// unit's race); "race" names the race AI that owns the unit.
TEST_F(Events, DeliveryReachesTheMissionThenTheRaceAIsInOrder) {
    MissionRules(R"X(Rule Event CO_HullLow Action "U.mission := U.order + 1" end
                     Rule Event CO_FlakActivated Action "U.mission := U.order + 1" end)X");
    Rules(R"X(Rule Event CO_HullLow Action "U.order := U.order * 10 + T.race; U.owner := E.race" end
              Rule Event CO_FlakActivated Action "U.order := U.order * 10 + T.race; U.owner := E.race" end)X",
          "EventProbe");
    ASSERT_NE(BuildBattle(), nullptr);
    AI(kOwn)->SetTactics("EventProbe", nullptr);
    AI(kEnemy)->SetTactics("EventProbe", nullptr);
    ASSERT_NE(AI(kOwn)->Tactics, nullptr);
    ASSERT_NE(AI(kEnemy)->Tactics, nullptr);
    const struct {
        int owner;  // the race AI whose unit raises
        bool everyRace;
        int order;
    } cases[] = {{kEnemy, true, 12}, {kOwn, true, 12}, {kEnemy, false, 2}, {kOwn, false, 1}};
    for (const auto& c : cases) {
        global_->SetVar("order", 0);
        global_->SetVar("mission", 0);
        global_->SetVar("owner", -1);
        TAIEventSet* set = EventsOf(c.owner, Own(0));
        ASSERT_NE(set, nullptr);
        TAIEvent& e = c.everyRace ? static_cast<TAIEvent&>(set->HullLow) : set->FlakActivated;
        EXPECT_EQ(e.Race, c.owner);
        set->COCounter += 2;  // a cycle without the condition between cases
        ASSERT_TRUE(e.Raise());
        EXPECT_EQ(U("mission"), 1) << "the mission's rules run first";
        EXPECT_EQ(U("order"), c.order) << e.GetName() << " of race " << c.owner;
        EXPECT_EQ(U("owner"), c.owner);
    }
}

// In real cycles: two devices of a ship disabled together raise one event
// each; they do not raise again while they stay disabled.
TEST_F(Events, CyclesRaiseDeviceDisabledForEachNewlyDisabledDevice) {
    ASSERT_NE(BuildBattle(), nullptr);
    TShip* ship = Own(1);
    Cycle(1);
    EXPECT_EQ(Raised("CO_DeviceDisabled", ship), 0);
    TDevice* a = ship->FirstDevice();
    ASSERT_TRUE(a && a->Next);
    a->Condition = 1;
    a->Next->Condition = 1;
    Cycle(1);
    EXPECT_EQ(Raised("CO_DeviceDisabled", ship), 2);
    Cycle(2);
    EXPECT_EQ(Raised("CO_DeviceDisabled", ship), 2);
}

}  // namespace
