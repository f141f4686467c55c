// The event requests scripts give their units and the estimates they read:
// range requests raised once with the ship found, overforce by the count
// within band 3, the critical-damage request on another race's unit, and
// the per-second and percent scaling of damage and danger.
#include <string>

#include "aibuiltinsfixture.h"
#include "universe/uuniverse.h"

using namespace aibuiltinstest;

namespace {

// Exercises the script functions that register event requests and read damage and danger
// estimates, one call at a time against a small battle. A request is evaluated in a ship's
// context, its stored form is read back from the unit or ship, and in the range and overforce
// tests AI cycles then decide whether the event is raised. The estimate test goes the other way:
// it writes numbers into the unit's tables and reads them back through the script. A battle has to
// be built before a unit can be looked up.
class Events : public AIBuiltins {};

TEST_F(Events, RangeRequestsAreCheckedStoredAndRaisedOnce) {
    MissionRules(R"X(Rule Event CO_ShipInRange Action "U.seen := U.seen + 1; U.found := E.shipinrange" end)X");
    ASSERT_NE(BuildBattle(), nullptr);
    DetectAll();
    TAIUnit* u = UnitOf(kOwn, Own(0));
    struct Case {
        const char* call;
        float result;
        int mode, band;  // stored request afterwards
        const char* error;
    };
    // The rows share one unit, so the two failing rows must still show mode 0 and band 2 from the
    // first: a rejected call stores nothing. The last row drops the fraction of 2.7, and its mode
    // 2 is the request the cycles below act on.
    const Case cases[] = {
        {"tRequestShipInRangeEvent(2, 0)", 1, 0, 2, ""},
        {"tRequestShipInRangeEvent(6, 2)", 0, 0, 2, "Parameter 1: Invalid range"},
        {"tRequestShipInRangeEvent(2, 4)", 0, 0, 2, "Parameter 2: Invalid mode"},
        {"tRequestShipInRangeEvent(2.7, 2)", 1, 2, 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EvalIn(Own(0), c.call), c.result) << c.call;
        EXPECT_EQ(u->ShipInRangeEventRequest, c.mode) << c.call;
        EXPECT_EQ(u->ShipInRangeBand, c.band) << c.call;
        // Errors are collected on each row, because a message left over from a failing row would
        // break the empty check of the next one.
        if (*c.error)
            EXPECT_TRUE(OneErrorSaying(c.error)) << c.call;
        else
            EXPECT_TRUE(TakeErrors().empty()) << c.call;
    }
    Cycle(2);
    EXPECT_EQ(U("seen"), 1);
    // The rule kept the ship as a numeric id, which FromID turns back into an object. Which of the
    // three enemies gets reported is left open.
    Vars* found = Vars::FromID(U("found"));
    EXPECT_TRUE(found == Enemy(0) || found == Enemy(1) || found == Enemy(2)) << "a hostile ship within band 2";
    Cycle(2);
    EXPECT_EQ(U("seen"), 1) << "a second event needs a new request";
    EXPECT_EQ(EvalIn(Own(0), "tRequestNoShipsInRangeEvent(1, 3)"), 1);
    EXPECT_EQ(u->NoShipsInRangeEventRequest, 3);
    EXPECT_EQ(u->NoShipsInRangeBand, 1);
}

TEST_F(Events, OverforceCountsHostileAgainstOwnUnitsWithinBandThree) {
    struct Case {
        const char* what;
        bool ownFarAway;  // Own2 leaves band 3: two own units remain
        bool raised;
    };
    // The request of 150 percent is stored as 1.5. Three hostile against two own is exactly 1.5
    // and raises the event, so reaching the threshold is enough; three against three is 1 and
    // stays silent.
    const Case cases[] = {{"three hostile against two own", true, true}, {"three against three", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // gtest has already run SetUp for the first row and runs TearDown after the last, so the
        // fixture is recycled only between rows.
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        ASSERT_NE(BuildBattle(), nullptr);
        // The move comes before DetectAll so that detection works with the new position.
        if (c.ownFarAway) MoveShip(Own(2), Vector3{-20000, 0, 0});
        DetectAll();
        EXPECT_EQ(EvalIn(Own(0), "tRequestOverforceEvent(150)"), 1);
        EXPECT_FLOAT_EQ(UnitOf(kOwn, Own(0))->OverforceEventRequest, 1.5f);
        Cycle(3);
        EXPECT_EQ(Raised("CO_Overforce", Own(0)), c.raised ? 1 : 0);
    }
}

TEST_F(Events, CriticalDamageWatchesThroughTheNamedRacesUnit) {
    ASSERT_NE(BuildBattle(), nullptr);
    EXPECT_EQ(EvalIn(Own(0), "tRequestCriticalDamageEvent(0, 50)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not an AI race"));
    EXPECT_EQ(EvalIn(Own(0), "tRequestCriticalDamageEvent(3, 50)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid race ID"));
    // Race 2 has its own unit for Own0, and the request lands there as 0.5; the unit of the ship's
    // own race keeps 0.
    EXPECT_EQ(EvalIn(Own(0), "tRequestCriticalDamageEvent(2, 50)"), 1) << "the enemy watches our ship";
    EXPECT_FLOAT_EQ(UnitOf(kEnemy, Own(0))->CriticalDamageEventRequest, 0.5f);
    EXPECT_EQ(UnitOf(kOwn, Own(0))->CriticalDamageEventRequest, 0);
    EXPECT_EQ(EvalIn(global_, "tRequestCriticalDamageEvent(2, 50)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 0: Not a ship"));
    // The first-hit request needs no unit.
    Unsteer(Own(2));
    EXPECT_EQ(EvalIn(Own(2), "tRequestFirstHitEvent()"), 1);
    // This request is stored on the ship itself, not on a unit.
    EXPECT_EQ(Own(2)->FirstHitEventRequest, 1);
}

TEST_F(Events, EstimatesAreScaledAndCheckedInOrder) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIUnit* u = UnitOf(kOwn, Own(0));
    const int e1 = Enemy(1)->UnitSlot;
    const float step = universe_->EnergySystem.Period;
    ASSERT_GT(step, 0);
    // Damage is kept per energy step, so the script value is 6 / step. Band 3 is index 3 here, but
    // purpose 2 is index 1.
    u->Damage[e1][3][1] = 6;
    // The last index is the purpose as the script passes it, 2 or 3, and the stored fraction is
    // read as a percentage: 0.25 gives 25.
    u->DecMaker->DangerBase[e1][2] = 0.25f;  // band 3, hull
    u->DecMaker->DangerBase[e1][3] = 0.75f;  // band 3, the second share
    // Danger counts its bands from index 0 for band 2; 1.5 reads as 150.
    u->DecMaker->Danger[e1][0] = 1.5f;       // band 2
    const std::string e = Ref("e1", Enemy(1));
    struct Case {
        std::string call;
        float want;
        const char* error;
    };
    const Case cases[] = {
        {"tDamage(" + e + ", 3, 2)", 6 / step, ""},
        {"tDamage(" + e + ", 1, 2)", 0, "Parameter 2: Invalid range"},
        {"tDamage(" + e + ", 3, 4)", 0, "Parameter 3: Invalid purpose"},
        {"tDangerBase(" + e + ", 3, 2)", 25, ""},
        {"tDangerBase(" + e + ", 3, 3)", 75, ""},
        {"tDangerBase(" + e + ", 3, 1)", 0, "Parameter 3: Invalid purpose"},
        {"tDanger(" + e + ", 2)", 150, ""},
        {"tDanger(" + e + ", 4)", 0, "Parameter 2: Invalid range"},
        {"tDanger(7, 2)", 0, "Parameter 1: Not a ship"},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(EvalIn(Own(0), c.call), c.want) << c.call;
        if (*c.error)
            EXPECT_TRUE(OneErrorSaying(c.error)) << c.call;
        else
            EXPECT_TRUE(TakeErrors().empty()) << c.call;
    }
    // A hostile ship no race steers: 0 without a report.
    Unsteer(Enemy(1));
    // The same call returned 150 in the table above.
    EXPECT_EQ(EvalIn(Own(0), "tDanger(" + e + ", 2)"), 0);
    EXPECT_TRUE(TakeErrors().empty());
    // The top speed comes from the unit's fastest engine, known after a
    // condition cycle took the inventory.
    Cycle();
    EXPECT_GT(EvalIn(Own(0), "tGetMaxVelocity()"), 0);
}

}  // namespace
