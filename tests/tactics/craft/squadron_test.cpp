// Squadrons: fighters launch through the carrier's docks, attack, come
// home when called and dock, their count back in the hangar; the second
// attack order runs the secondary gun; patrolling fighters without enemy
// craft escort the race's ships and decide again after 10 to 20 seconds;
// the craft records.
#include <algorithm>

#include "craftfixture.h"
#include "tactics/weapons/tsupport.h"

namespace {

using namespace crafttest;

class Squadrons : public CraftFixture {
protected:
    // A frigate carrier of the own race with a fighter bay, and an unarmed
    // enemy corvette 3000 units ahead.
    void CarrierAndTarget() {
        AddShip(kFrigate, kOwn, "Carrier", Vector3(0, 0, 0), {kFighterBay, 4, 7, 8, 9});
        AddShip(kCorvette, kEnemy, "Target", Vector3(0, 0, 3000), {4, 7, 8, 9});
        Start();
        carrier_ = Named("Carrier");
        target_ = Named("Target");
        ASSERT_NE(carrier_, nullptr);
        ASSERT_NE(target_, nullptr);
        bay_ = Launcher(carrier_, kFighterBay);
        ASSERT_NE(bay_, nullptr);
    }
    bool AllOut() const {
        if (bay_->Ammo() != 0 || bay_->Shots.Count == 0) return false;
        for (TShot* s = bay_->Shots.First; s; s = s->NextShot)
            if (!s->Body || !s->Body->Active || s->Body->State.Docking != 0 || s->Starting) return false;
        return true;
    }
    TShip* carrier_ = nullptr;
    TShip* target_ = nullptr;
    TWeapon* bay_ = nullptr;
};

TEST_F(Squadrons, FightersLaunchAttackAreCalledHomeAndDockWithTheirCountRestored) {
    CarrierAndTarget();
    if (HasFatalFailure()) return;
    const uint32_t full = bay_->Ammo();
    ASSERT_GE(full, 4u) << "the bay's MaxCount, times the class's WeapCntFact";
    bay_->SetMode(Squad_Attack, target_, false);

    // One craft a step leaves the hangar; they launch through the docks
    // one after another and fly at the target.
    Steps(1);
    EXPECT_EQ(bay_->Ammo(), full - 1);
    EXPECT_EQ(bay_->Shots.Count, 1);
    ASSERT_TRUE(StepUntil([&] { return AllOut(); }, 60)) << "all fighters out";
    EXPECT_EQ(CraftInScene(), int(full));
    EXPECT_EQ(bay_->GetCount(), int(full)) << "craft out still count for the squadron";
    for (TShip* b : Bodies(bay_)) {
        EXPECT_EQ(b->CraftKind, END_FIGHTER);
        EXPECT_EQ(b->GetRaceIndex(), kOwn);
        ASSERT_EQ(b->NumClosing, 1);
        EXPECT_EQ(b->Closing[0].Ship, target_);
        EXPECT_EQ(b->Closing[0].Range, 2u);
    }

    // They reach the target and their guns hurt it.
    const float before = target_->HullPoints();
    ASSERT_TRUE(StepUntil([&] { return target_->HullPoints() > before + 20; }, 90)) << "the fighters' guns hit";

    // Called home they dock one by one; the shots end and the hangar holds
    // all four again.
    bay_->SetMode(Squad_Home, nullptr, false);
    for (TShot* s = bay_->Shots.First; s; s = s->NextShot) EXPECT_TRUE(s->Cancelling);
    ASSERT_TRUE(StepUntil([&] { return bay_->Shots.Count == 0; }, 180)) << "every craft home";
    Steps(1);
    EXPECT_EQ(bay_->Ammo(), full);
    EXPECT_EQ(CraftInScene(), 0) << "docked bodies leave the scene";
    EXPECT_EQ(target_->State.Condition, 0);
}

TEST_F(Squadrons, TheSecondAttackOrderRunsTheSecondaryGun) {
    CarrierAndTarget();
    if (HasFatalFailure()) return;
    bay_->SetMode(Squad_Attack, target_, false);
    ASSERT_TRUE(StepUntil([&] { return bay_->Shots.Count > 0 && bay_->Shots.First->Body; }, 5));
    TShot* shot = bay_->Shots.First;
    ASSERT_NE(shot->PrimWeapon, nullptr);
    ASSERT_NE(shot->SecWeapon, nullptr) << "the fighter carries two guns";
    EXPECT_TRUE(bay_->DualArmed);
    // The order change reaches every craft in the same step.
    struct Case {
        uint32_t order;
        bool primary, secondary;
    } cases[] = {
        {Squad_AttackB, false, true},
        {Squad_Attack, true, false},
        {Squad_Guard, false, false},
        {Squad_AttackB, false, true},
    };
    for (const Case& c : cases) {
        bay_->SetMode(c.order, target_, false);
        EXPECT_EQ(shot->LastMode, int(c.order));
        EXPECT_EQ(bool(shot->PrimWeapon->Visible), c.primary) << SquadOrderName(c.order);
        EXPECT_EQ(bool(shot->SecWeapon->Visible), c.secondary) << SquadOrderName(c.order);
    }
    // Running, the secondary gun is the one that fires at the target.
    ASSERT_TRUE(StepUntil([&] { return AllOut(); }, 60));
    const uint32_t secondary = shot->SecWeapon->UDev->Count, primary = shot->PrimWeapon->UDev->Count;
    ASSERT_TRUE(StepUntil([&] { return shot->SecWeapon->UDev->Count < secondary; }, 90)) << "torpedoes fired";
    EXPECT_EQ(shot->PrimWeapon->UDev->Count, primary) << "the cannon rests";
}

TEST_F(Squadrons, PatrollingFightersEscortTheRaceAndDecideAgainAfterTenToTwentySeconds) {
    AddShip(kFrigate, kOwn, "Carrier", Vector3(0, 0, 0), {kFighterBay, 4, 7, 8, 9});
    AddShip(kCorvette, kOwn, "Wingman", Vector3(2000, 0, 0), {4, 7, 8, 9});
    AddShip(kCorvette, kEnemy, "Far", Vector3(0, 0, 25000), {4, 7, 8, 9});
    Start();
    carrier_ = Named("Carrier");
    bay_ = Launcher(carrier_, kFighterBay);
    ASSERT_NE(bay_, nullptr);
    TShip* wingman = Named("Wingman");
    bay_->SetMode(Squad_Patrol, nullptr, false);
    ASSERT_TRUE(StepUntil([&] { return AllOut(); }, 60));
    // Every fighter escorts one of the race's ships near the carrier.
    std::vector<float> decided;
    for (TShot* s = bay_->Shots.First; s; s = s->NextShot) {
        EXPECT_TRUE(s->Target == carrier_ || s->Target == wingman);
        ASSERT_EQ(s->Body->NumClosing, 1);
        EXPECT_EQ(s->Body->Closing[0].Ship, s->Target);
        EXPECT_GT(s->FightTime, 0.0f);
        EXPECT_LE(s->FightTime, 20.0f);
    }
    // Each decides again once its time runs out: a fresh 10 to 20 s.
    TShot* shot = bay_->Shots.First;
    const float left = shot->FightTime;
    Steps(int(left / universe_->EnergySystem.Period) + 2);
    EXPECT_GE(shot->FightTime, 10.0f - 0.2f);
    EXPECT_LE(shot->FightTime, 20.0f);
    EXPECT_TRUE(shot->Target == carrier_ || shot->Target == wingman);
    EXPECT_EQ(bay_->Mode, uint32_t(Squad_Patrol));
}

TEST_F(Squadrons, PatrolWithoutAShipToProtectGoesHome) {
    AddShip(kFrigate, kOwn, "Carrier", Vector3(0, 0, 0), {kFighterBay, 4, 7, 8, 9});
    Start();
    carrier_ = Named("Carrier");
    bay_ = Launcher(carrier_, kFighterBay);
    ASSERT_NE(bay_, nullptr);
    // The carrier is out of action and the race has no other ship: nothing
    // to protect.
    carrier_->State.Condition = 1;
    const uint32_t full = bay_->Ammo();
    bay_->SetMode(Squad_Patrol, nullptr, false);
    ASSERT_TRUE(StepUntil([&] { return bay_->Shots.Count > 0; }, 2));
    ASSERT_TRUE(StepUntil([&] { return bay_->Mode == uint32_t(Squad_Home); }, 30));
    ASSERT_TRUE(StepUntil([&] { return bay_->Shots.Count == 0; }, 120));
    EXPECT_EQ(bay_->Ammo(), full);
}

TEST_F(Squadrons, OrdersAndRetargetsAreAnnouncedWithTheirLayouts) {
    CarrierAndTarget();
    if (HasFatalFailure()) return;
    shiptest::RecordingNet net;
    SetTNetLink(&net);
    bay_->SetMode(Squad_Attack, target_, false);
    ASSERT_TRUE(StepUntil([&] { return AllOut(); }, 60));
    TShot* shot = bay_->Shots.First;
    auto find = [&](int id) -> std::vector<uint8_t> {
        for (const auto& r : net.appended)
            if (r.size() >= 2 && (r[0] | (r[1] << 8)) == id) return r;
        return {};
    };
    const std::vector<uint8_t> order = find(kCraftOrderRecord);
    ASSERT_EQ(order.size(), 7u);
    const uint16_t target = UnitNumber(target_);
    EXPECT_EQ(order[4] | (order[5] << 8), target);
    EXPECT_EQ(order[6], 2);
    // A new target: the craft is called back and sent against it.
    net.appended.clear();
    ASSERT_TRUE(shot->Retarget(carrier_));
    const std::vector<uint8_t> retarget = find(kCraftRetargetRecord);
    ASSERT_EQ(retarget.size(), 6u);
    EXPECT_EQ(retarget[2] | (retarget[3] << 8), UnitNumber(shot->Body));
    EXPECT_EQ(retarget[4] | (retarget[5] << 8), UnitNumber(carrier_));
    EXPECT_EQ(shot->Target, carrier_);
    EXPECT_FALSE(shot->Cancelling);
    SetTNetLink(nullptr);
}

TEST_F(Squadrons, AProbeWatchesItsTargetOpenToFlakPartOfEachCycle) {
    AddShip(kFrigate, kOwn, "Carrier", Vector3(0, 0, 0), {kProbeBay, 4, 7, 8, 9});
    AddShip(kCorvette, kEnemy, "Target", Vector3(0, 0, 3500), {4, 7, 8, 9});
    Start();
    carrier_ = Named("Carrier");
    target_ = Named("Target");
    TWeapon* bay = Launcher(carrier_, kProbeBay);
    ASSERT_NE(bay, nullptr);
    universe_->Scanning.ProbePeriod[0] = 5;
    universe_->Scanning.ProbePeriod[1] = 10;
    bay->SetMode(Squad_Close, target_, false);
    ASSERT_TRUE(StepUntil([&] { return bay->AnyCraftFlying(); }, 30));
    TShot* probe = bay->Shots.First;
    ASSERT_NE(probe->Body, nullptr);
    EXPECT_EQ(probe->Body->CraftKind, END_PROBE);
    ASSERT_TRUE(StepUntil([&] { return weapons::RangeClassBetween(probe->Body, target_) <= 2; }, 60));
    // The scan pass's probe step keeps the target known to the probe's race.
    target_->KeepDetected[kOwn] = 0;
    KeepProbeTargets(scene_.get());
    EXPECT_EQ(target_->KeepDetected[kOwn], 1);
    EXPECT_EQ(target_->KeepDetected[kEnemy], 0);
    // Open to flak about a third of the time (5 of 15 s), never always.
    int open = 0, steps = 0;
    for (; steps < int(120 / universe_->EnergySystem.Period); ++steps) {
        Steps(1);
        open += !probe->FlakDisabled;
    }
    const float share = float(open) / float(steps);
    EXPECT_GT(share, 0.15f);
    EXPECT_LT(share, 0.55f);
    // Any other order calls it home.
    bay->SetMode(Squad_Home, nullptr, false);
    EXPECT_TRUE(probe->Cancelling);
    ASSERT_TRUE(StepUntil([&] { return bay->Shots.Count == 0; }, 120));
}

}  // namespace
