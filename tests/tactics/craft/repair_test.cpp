// Repair and boarding parties: the repair capacity goes down the order of
// repair priority and damage, heavy hull damage stops repairs for a while,
// an order holds at most 50 devices; boarding parties lose members by
// their defence margin, sabotage devices and scan the ship's secret.
#include <cmath>
#include <vector>

#include "platform/random.h"
#include "tactics/craft/tcraft.h"
#include "tactics/ship/shipfixture.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/unpc.h"

namespace {

using namespace shiptest;

constexpr int kLaser = 1, kSwarm = 2, kStrikeWing = 6, kAssaultBay = 21;

class Repair : public ShipFixture {
protected:
    // One-second steps make points per second and points per step the same number. Clearing
    // RepairHP on every type means a device is repaired only if the test gives its type a rate, so
    // nothing else draws on the capacity.
    void SetUp() override {
        ShipFixture::SetUp();
        if (HasFatalFailure()) return;
        Rand15Seed(77);
        universe_->EnergySystem.Period = 1.0f;
        universe_->EnergySystem.RepairDisabPeriod = 2;
        universe_->EnergySystem.RepairDisabTime = 4;
        // The same limit is set for levels 1 to 4, so the tests do not depend on which of them is
        // in force.
        for (int level = 1; level <= 4; ++level) universe_->EnergySystem.RepairDisabDam[level] = 0.3f;
        for (UDeviceType& t : universe_->DeviceTypes) t.RepairHP = 0;
    }
    // A frigate whose crew repairs `capacity` points a second, with the
    // devices (type numbers) installed; only types given a RepairHP repair.
    TShip* Ship(float capacity, std::initializer_list<int> devices) {
        TShip* s = ShipWith(2, 1, devices);
        s->uShip->DeviceRepairHP = capacity;
        s->CrewRepairFactor = 1;
        return s;
    }
    // Goes by the type number of the campaign device and skips scene devices that have none. The
    // order is that of the ship's device list, which the fifty-device test relies on.
    static std::vector<TDevice*> OfType(TShip* s, int type) {
        std::vector<TDevice*> out;
        for (TDevice* d = s->FirstDevice(); d; d = d->Next)
            if (d->UDev && d->UDev->Type && d->UDev->Type->ID == type) out.push_back(d);
        return out;
    }
    // HPrecent counts points lost, not points left, so a repair lowers it. LastRepair is cleared
    // so that a later value above zero can only come from a step the test ran.
    static void Damage(TDevice* d, float points) {
        d->UDev->HPrecent = points;
        d->UpdateCondition();
        d->LastRepair = 0;
    }
};

// RepairHP caps what one device takes in a second and the capacity caps the sum. With capacity 5
// and a rate of 3, the first device in order gets 3 and the next the remaining 2; with capacity 3
// the second gets nothing; with 10 both get their 3 and 4 points go unused.
TEST_F(Repair, CapacityGoesDownThePriorityOrder) {
    universe_->DeviceTypes[kLaser].RepairHP = 3;
    universe_->DeviceTypes[kSwarm].RepairHP = 3;
    const float hp = universe_->DeviceTypes[kLaser].HPmax;
    struct Case {
        const char* what;
        int priorityA, priorityB;
        float damageA, damageB;  // hit points lost
        float capacity;
        float repairA, repairB;  // points repaired this step
    } cases[] = {
        {"equal priority: the less damaged first (back in action sooner), the rest to the second", 1, 1, 20,
         50, 5, 3, 2},
        {"equal priority, other order", 1, 1, 50, 20, 5, 2, 3},
        {"priority 3 before 2 although far more damaged", 2, 3, 1, 190, 4, 1, 3},
        {"priority 3 before 1", 3, 1, 10, 150, 3, 3, 0},
        {"enough for both", 2, 2, 30, 30, 10, 3, 3},
    };
    for (const Case& c : cases) {
        TShip* s = Ship(c.capacity, {kLaser, kSwarm});
        TDevice* a = OfType(s, kLaser).at(0);
        TDevice* b = OfType(s, kSwarm).at(0);
        a->UDev->RepairPriority = c.priorityA;
        b->UDev->RepairPriority = c.priorityB;
        Damage(a, c.damageA);
        // The table gives both losses on the laser's scale. Scaling by the ratio of maximum hit
        // points makes B lose the same fraction a laser would, so the table's order holds whether
        // damage is compared in that scale or as a share.
        Damage(b, c.damageB * universe_->DeviceTypes[kSwarm].HPmax / hp);
        const float beforeA = a->UDev->HPrecent, beforeB = b->UDev->HPrecent;
        s->UpdateRepair();
        EXPECT_NEAR(beforeA - a->UDev->HPrecent, c.repairA, 1e-4f) << c.what;
        EXPECT_NEAR(beforeB - b->UDev->HPrecent, c.repairB, 1e-4f) << c.what;
        EXPECT_FLOAT_EQ(s->RepairCapacity, c.capacity) << c.what;
        delete s;
    }
}

// Rates are per second, so a step of 0.04 s repairs 3 * 0.04 = 0.12 points on the first device and
// (5 - 3) * 0.04 = 0.08 on the second. The split itself is the same as with a full second.
TEST_F(Repair, TheStepLengthScalesEachRepair) {
    universe_->DeviceTypes[kLaser].RepairHP = 3;
    universe_->DeviceTypes[kSwarm].RepairHP = 3;
    universe_->EnergySystem.Period = 0.04f;
    TShip* s = Ship(5, {kLaser, kSwarm});
    TDevice* a = OfType(s, kLaser).at(0);
    TDevice* b = OfType(s, kSwarm).at(0);
    Damage(a, 10);
    Damage(b, 100);
    s->UpdateRepair();
    EXPECT_NEAR(a->LastRepair, 0.04f * 3, 1e-6f);
    EXPECT_NEAR(b->LastRepair, 0.04f * 2, 1e-6f);
}

TEST_F(Repair, HeavyHullDamageStopsRepairsForAWhile) {
    universe_->DeviceTypes[kLaser].RepairHP = 3;
    TShip* s = Ship(5, {kLaser});
    TDevice* a = OfType(s, kLaser).at(0);
    // At 3 points a step the seven steps of this test repair far less than 150, so a step without
    // repair is never due to the device being whole.
    Damage(a, 150);
    // Damage below the limit within the period does nothing.
    s->RepairDamageSum = 0.25f;
    s->UpdateRepair();
    EXPECT_GT(a->LastRepair, 0);
    EXPECT_FLOAT_EQ(s->RepairDisabTime, 0);
    // Above it: no repair for RepairDisabTime (4) seconds, then again.
    s->RepairDamageSum = 0.35f;
    std::vector<bool> repaired;
    for (int step = 0; step < 6; ++step) {
        // Cleared before each step, so a step that skips repairs cannot be mistaken for a working
        // one by a value left from earlier.
        a->LastRepair = 0;
        s->UpdateRepair();
        repaired.push_back(a->LastRepair > 0);
        EXPECT_FLOAT_EQ(s->RepairDamageSum, 0) << "the sum starts again";
    }
    // With steps of one second, steps 0 to 2 repair nothing and step 3 repairs again. The exact
    // list pins how the 4-second timer is counted, so moving the countdown to the other side of
    // its check would show up here.
    EXPECT_EQ(repaired, (std::vector<bool>{false, false, false, true, true, true}));
}

// RepairDisabPeriod is 2 and each step lasts 1 second, so the second call closes the window. Were
// the first 0.2 carried over, the total of 0.4 would pass the limit of 0.3 and stop repairs.
TEST_F(Repair, DamageSpreadOverLongerThanThePeriodIsForgotten) {
    universe_->DeviceTypes[kLaser].RepairHP = 3;
    TShip* s = Ship(5, {kLaser});
    Damage(OfType(s, kLaser).at(0), 150);
    s->RepairDamageSum = 0.2f;
    s->UpdateRepair();  // clock 1
    s->UpdateRepair();  // clock 2: the period is over, the sum goes
    EXPECT_FLOAT_EQ(s->RepairDamageSum, 0);
    s->RepairDamageSum = 0.2f;
    s->UpdateRepair();
    EXPECT_FLOAT_EQ(s->RepairDisabTime, 0) << "0.2 + 0.2 in two periods never exceeded 0.3";
}

TEST_F(Repair, AnOrderHoldsFiftyDevicesTheRestWait) {
    // Carried wings take no slot: sixty of them on one ship.
    universe_->DeviceTypes[kStrikeWing].RepairHP = 1;
    UShip* u = NewUShip(2, 1);
    for (int i = 0; i < 60; ++i) ASSERT_NE(u->InstallDevice(kStrikeWing, 0), nullptr);
    TShip* s = Build(u, true);
    // Fifty wings at 1 point each need only 50 points, so the capacity of 1000 could serve all
    // sixty. What leaves the last ten waiting is the length of the order, not a lack of points.
    s->uShip->DeviceRepairHP = 1000;
    std::vector<TDevice*> wings = OfType(s, kStrikeWing);
    ASSERT_EQ(wings.size(), 60u);
    // The last ten are the most damaged: at equal priority they come last
    // and wait.
    for (size_t i = 0; i < wings.size(); ++i) Damage(wings[i], 10.0f + float(i));
    s->UpdateRepair();
    int repaired = 0;
    for (size_t i = 0; i < wings.size(); ++i) {
        repaired += wings[i]->LastRepair > 0;
        // Losses rise from 10 to 69 points along the list, so the fifty least damaged are exactly
        // the first fifty, with losses of 10 to 59.
        EXPECT_EQ(wings[i]->LastRepair > 0, i < 50) << "wing " << i;
    }
    EXPECT_EQ(repaired, kMaxRepairOrder);
}

// Type 5 has no RepairHP here, so the bay only adds capacity and takes none. It is switched on
// explicitly, and the expected total is the crew's 1 point plus the type's AddRepairHP.
TEST_F(Repair, EngineeringDevicesAddTheirPointsAndDerelictsRepairNothing) {
    universe_->DeviceTypes[kLaser].RepairHP = 10;
    TShip* s = Ship(1, {kLaser, 5});
    TDevice* bay = OfType(s, 5).at(0);
    bay->SetActive(true, false);
    TDevice* a = OfType(s, kLaser).at(0);
    Damage(a, 100);
    s->UpdateRepair();
    EXPECT_FLOAT_EQ(s->RepairCapacity, 1 + universe_->DeviceTypes[5].v.other.AddRepairHP);
    s->SetBehaviour(2);
    // The working step above left a value here; without clearing it the check could not tell that
    // the derelict repaired nothing.
    a->LastRepair = 0;
    s->UpdateRepair();
    EXPECT_FLOAT_EQ(a->LastRepair, 0);
}

// ---------------------------------------------------------------- boarding

class Boarding : public ShipFixture {
protected:
    // Sets up by hand the state after a boarding craft has docked: the guide holds the craft, the
    // craft points to its shot, and the shot to the bay and carrier. UpdateBoarders can then be
    // called directly, without flying anything. Tests that need another race change it after this
    // has run.
    void SetUp() override {
        ShipFixture::SetUp();
        if (HasFatalFailure()) return;
        Rand15Seed(9);
        universe_->EnergySystem.Period = 1.0f;
        universe_->Crew.CommandoBattlePeriod = 1;
        universe_->Crew.CommandoScanPeriod = 1;
        universe_->Crew.CommandoDamage = 20;
        universe_->Relations[1][2] = universe_->Relations[2][1] = 2;
        // The boarded ship: a corvette of race 2 with a boarding guide.
        target_ = ShipWith(1, 2, {1, 4});
        for (int i = 0; i < target_->NumGuides && !guide_; ++i)
            if (target_->Guides[i].Type == 1) guide_ = &target_->Guides[i];
        ASSERT_NE(guide_, nullptr) << "the corvette's mesh has a boarding guide";
        // The party: a boarding craft of the carrier's race in that guide,
        // launched from the carrier's assault bay.
        carrier_ = ShipWith(2, boarders_, {kAssaultBay});
        for (TDevice* d = carrier_->FirstDevice(); d && !bay_; d = d->Next) bay_ = d->AsTWeapon();
        ASSERT_NE(bay_, nullptr);
        craft_ = ShipWith(11, boarders_, {});
        shot_.Weapon = bay_;
        shot_.Ship = carrier_;
        shot_.WEnd.Kind = END_ASSAULT;
        shot_.Count = 5;
        craft_->CarrierShot = &shot_;
        guide_->Ship = craft_;
        guide_->Breached = true;
        // At zero the battle tick is due on the first UpdateBoarders, and with both periods at 1
        // second every later call is a tick as well.
        target_->CommandoBattleTime = 0;
        target_->CommandoScanTime = 1e6f;  // no scan ticks unless a test wants them
    }
    // The shot is a member of the fixture, not an object owned by the bay, so its links to ship
    // and weapon are cut before the base class tears the ships down. The craft may be null if
    // SetUp stopped early.
    void TearDown() override {
        if (craft_) craft_->CarrierShot = nullptr;
        shot_.Weapon = nullptr;
        shot_.Ship = nullptr;
        ShipFixture::TearDown();
    }
    // The next two fractions the generator gives, without taking them.
    static std::pair<float, float> NextTwo() {
        const uint32_t state = Rand15State();
        const float u1 = float(Rand15()) / 32768.0f, u2 = float(Rand15()) / 32768.0f;
        Rand15SetState(state);
        return {u1, u2};
    }
    int boarders_ = 1;
    TShip* target_ = nullptr;
    TShip* carrier_ = nullptr;
    TShip* craft_ = nullptr;
    TWeapon* bay_ = nullptr;
    ShipGuide* guide_ = nullptr;
    TShot shot_;
};

// The margin is Security + u2 - (u1 + BatValue + t), with t = 2 / 4 = 0.5 scanned. Margins below 1
// add up: 0.4, 0.8, then 1.2 costs a member and the sum restarts at 0. Keeping the 0.2 left over
// would bring the next loss forward to the fifth tick, where the list still expects 4.
TEST_F(Boarding, AMarginOfFourTenthsCostsOneMemberEveryThirdTick) {
    // The theory of the boarded ship's race is half scanned: t = 0.5.
    const int theory = universe_->Races[2].Civilization->TheoryId;
    universe_->Theories[theory].Point = 4;
    universe_->Theories[theory].ScannedPoints = 2;
    const float bat = bay_->DevType()->v.weapon.BatValue;
    std::vector<uint32_t> counts;
    for (int tick = 0; tick < 6; ++tick) {
        // Security makes the defence exactly 0.4 above the attack.
        const auto [u1, u2] = NextTwo();
        target_->Security = (u1 + bat + 0.5f) + 0.4f - u2;
        target_->UpdateBoarders();
        counts.push_back(shot_.Count);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{5, 5, 4, 4, 4, 3}));
    EXPECT_NEAR(target_->CmdFracDeath, 0.0f, 1e-5f);
}

// From a margin of 1 up, its whole part is lost at once: 2.7 takes two of five, and 3.2 takes all
// three. A negative margin costs nobody.
TEST_F(Boarding, ALargeMarginTakesWholeMembersAndAnEmptyPartyIsLost) {
    struct Case {
        float margin;
        uint32_t count, left;
        bool lost;
    } cases[] = {{1.5f, 5, 4, false}, {2.7f, 5, 3, false}, {3.2f, 3, 0, true}, {-0.5f, 5, 5, false}};
    const int theory = universe_->Races[2].Civilization->TheoryId;
    universe_->Theories[theory].Point = 0;  // no theory: t = 1
    const float bat = bay_->DevType()->v.weapon.BatValue;
    for (const Case& c : cases) {
        shot_.Count = c.count;
        // Starting at 0.5 shows that the saved fraction is not added to a large margin: 2.7 + 0.5
        // = 3.2 would take three members, but only two are lost.
        target_->CmdFracDeath = 0.5f;
        craft_->SetHullPoints(0);
        const auto [u1, u2] = NextTwo();
        target_->Security = (u1 + bat + 1) + c.margin - u2;
        target_->UpdateBoarders();
        EXPECT_EQ(shot_.Count, c.left) << "margin " << c.margin;
        // Hull points count damage here, so a lost craft is one whose value has reached the
        // maximum. That is why each case starts by setting them to 0.
        EXPECT_EQ(craft_->HullPoints() >= craft_->HPmax(), c.lost) << "margin " << c.margin;
        if (c.margin >= 1) EXPECT_FLOAT_EQ(target_->CmdFracDeath, 0) << "whole losses reset the fraction";
    }
}

TEST_F(Boarding, PartiesSabotageADeviceTheirRaceTargets) {
    target_->Security = -100;  // the party always wins
    TDevice* laser = nullptr;
    for (TDevice* d = target_->FirstDevice(); d && !laser; d = d->Next)
        if (d->Category == 1) laser = d;
    ASSERT_NE(laser, nullptr);
    // Nothing is targeted by the boarders' race: no sabotage.
    target_->UpdateBoarders();
    EXPECT_EQ(craft_->CmdAttackedDev, nullptr);
    EXPECT_FLOAT_EQ(laser->UDev->HPrecent, 0);
    // Targets are kept per race, and the party picks only what its own race has marked. The call
    // before this one left the laser untouched although the party was winning.
    laser->Targeted[boarders_] = 1;
    for (int tick = 0; tick < 3; ++tick) target_->UpdateBoarders();
    EXPECT_EQ(craft_->CmdAttackedDev, laser);
    // Each tick deals CommandoDamage, 20, times a random factor from 0.7 to 1.3, so three ticks
    // add up to between 42 and 78 points.
    EXPECT_GE(laser->UDev->HPrecent, 3 * 0.7f * 20 - 1e-3f);
    EXPECT_LE(laser->UDev->HPrecent, 3 * 1.3f * 20 + 1e-3f);
}

TEST_F(Boarding, ThePlayersPartiesScanTheSecretRevealedAtTheFirstPointFinishedAtTheLast) {
    boarders_ = universe_->PlayersRace;
    // The craft was built in SetUp with the default race, so changing boarders_ alone would not
    // make this the player's party.
    craft_->uShip->SetRace(boarders_);
    target_->Security = -100;
    UTheory& secret = universe_->Theories[7];
    struct Case {
        int start, max;
        std::vector<std::string> events;  // over four scan ticks
        int finalPoints;
    } cases[] = {
        {0, 3, {"SecretRevealed", "SecretScanFinished"}, 3},
        {1, 3, {"SecretScanFinished"}, 3},
        {0, 1, {"SecretRevealed", "SecretScanFinished"}, 1},
        {3, 3, {}, 3},
    };
    // Each tick scans one point. From 0 of 3 the first tick reveals the secret, the third finishes
    // it and the fourth adds nothing; from 0 of 1 both events come on the same tick. A secret that
    // already has a point is not revealed again, and a finished one raises no event.
    for (const Case& c : cases) {
        secret.Point = c.max;
        secret.ScannedPoints = c.start;
        target_->uShip->secret = &secret;
        battle_->events.clear();
        // The tally keeps growing from case to case on the same carrier, so only the difference is
        // compared.
        const float tally = carrier_->CrewPoints.Tally[2];
        for (int tick = 0; tick < 4; ++tick) {
            // Overrides the long delay from SetUp before every call, making each of the four
            // updates a scan tick.
            target_->CommandoScanTime = 0;
            target_->UpdateBoarders();
        }
        std::vector<std::string> secrets;
        for (const std::string& e : battle_->EventNames())
            if (e.rfind("Secret", 0) == 0) secrets.push_back(e);
        EXPECT_EQ(secrets, c.events) << "from " << c.start << " of " << c.max;
        EXPECT_EQ(secret.ScannedPoints, c.finalPoints);
        EXPECT_FLOAT_EQ(carrier_->CrewPoints.Tally[2] - tally, float(c.max - c.start)) << "the launcher's scan tally";
    }
    target_->uShip->secret = nullptr;
}

}  // namespace
