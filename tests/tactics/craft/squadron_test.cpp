// Squadrons: fighters launch through the carrier's docks, attack, come
// home when called and dock, their count back in the hangar; the second
// attack order runs the secondary gun; patrolling fighters without enemy
// craft escort the race's ships and decide again after 10 to 20 seconds;
// the craft records; a craft made a ship of its own leaves its squadron; a
// swarm craft flies back into its emitter.
#include <algorithm>

#include "craftfixture.h"
#include "engine/crafts/sufo.h"
#include "engine/shields/sshield.h"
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

// Boarding craft of the shield kind (End kind 8) dock on the target's
// raised conforming shield and drain it by the End value every energy
// step, the shield showing their hits; once the shield is down they leave
// the hull and fly on under their order.
TEST_F(Squadrons, ShieldBoardersDrainARaisedShieldAndLeaveWhenItFalls) {
    UDeviceType& t = universe_->DeviceTypes[kAssaultBay];
    t.v.weapon.End[0] = {END_ASSAULT_SHIELD, 60};
    AddShip(kFrigate, kOwn, "Carrier", Vector3(0, 0, 0), {kAssaultBay, 4, 7, 8, 9});
    AddShip(kCorvette, kEnemy, "Target", Vector3(0, 0, 2500), {3, 4, 7, 8, 9});
    Start();
    TShip* carrier = Named("Carrier");
    TShip* target = Named("Target");
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(target, nullptr);
    TWeapon* bay = Launcher(carrier, kAssaultBay);
    ASSERT_NE(bay, nullptr);
    ASSERT_TRUE(StepUntil([&] { return target->ShieldIsUp() && !target->ShieldCollapsed; }, 20)) << "shield up";
    ASSERT_FALSE(target->IsPlayerSide());
    bay->SetMode(Squad_Attack, target, false);
    TShot* docked = nullptr;
    auto onTheHull = [&] {
        for (TShot* s = bay->Shots.First; s; s = s->NextShot)
            if (s->Body && s->Body->State.Docking == 4 && s->Body->State.DockTarget == target && s->Ending)
                docked = s;
        return docked != nullptr;
    };
    ASSERT_TRUE(StepUntil(onTheHull, 180)) << "a craft docked on the shield";
    EXPECT_EQ(docked->Body->CraftKind, END_ASSAULT_SHIELD);
    EXPECT_FALSE(docked->Travelling);
    const float before = target->ShieldDevice->Integrity;
    const float max = target->ShieldDevice->DevType()->v.shield.MaxIntegrity;
    int shown = 0;
    for (int i = 0; i < 3 && !target->ShieldCollapsed; ++i) {
        Steps(1);
        shown += target->Shield->StrongHits > 0;
    }
    EXPECT_LT(target->ShieldDevice->Integrity, before - 60) << "drained by more than it refills";
    EXPECT_GT(shown, 0) << "the shield shows the drain's hits";
    ASSERT_TRUE(StepUntil([&] { return target->ShieldCollapsed != 0; }, 40)) << "drained down";
    EXPECT_LT(target->ShieldDevice->Integrity, 0.1f * max);
    // Its shield down, the craft lets go of the hull and flies on.
    ASSERT_TRUE(StepUntil([&] { return !docked->Ending; }, 2));
    EXPECT_TRUE(docked->Travelling);
    ASSERT_NE(docked->Body, nullptr);
    EXPECT_NE(docked->Body->State.Docking, 4);
    ASSERT_TRUE(StepUntil([&] { return docked->Body->State.Docking == 0; }, 30)) << "out of the dock";
    EXPECT_FALSE(docked->Ending);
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

// A craft made a ship of its own leaves its squadron for good: its shot
// leaves the launcher's list and ends without giving the craft back to the
// hangar; the craft stays in the battle as a unit.
TEST_F(Squadrons, AFighterMadeAMainShipLeavesItsSquadronForGood) {
    CarrierAndTarget();
    if (HasFatalFailure()) return;
    const uint32_t full = bay_->Ammo();
    bay_->SetMode(Squad_Attack, target_, false);
    ASSERT_TRUE(StepUntil([&] { return bay_->Shots.Count > 0 && bay_->Shots.First->Body; }, 10));
    TShot* shot = bay_->Shots.First;
    TShip* craft = shot->Body;
    const int before = bay_->Shots.Count;
    const int count = bay_->GetCount();
    ASSERT_TRUE(craft->MakeMainShip("Stray"));
    EXPECT_EQ(bay_->Shots.Count, before - 1);
    EXPECT_EQ(craft->LaunchRecord, nullptr);
    EXPECT_EQ(craft->CarrierShot, nullptr);
    EXPECT_EQ(craft->CraftKind, 0);
    EXPECT_GT(craft->UnitSlot, 0);
    EXPECT_EQ(craft->uShip->Name, "Stray");
    EXPECT_EQ(shot->Body, nullptr) << "the shot forgot the ship";
    EXPECT_EQ(bay_->GetCount(), count - 1) << "the squadron counts one craft fewer";
    bay_->SetMode(Squad_Home, nullptr, false);
    ASSERT_TRUE(StepUntil([&] { return bay_->Shots.Count == 0; }, 180));
    Steps(2);
    EXPECT_EQ(bay_->Ammo(), full - 1) << "the stray craft is not back in the hangar";
    bool inBattle = false;
    for (TShip* s = scene_->Ships.First; s; s = s->Next) inBattle = inBattle || s == craft;
    EXPECT_TRUE(inBattle);
}

// A swarm craft of a mecha emitter flies back into its mother ship: near
// it, the emitter forms itself anew from its own units and the craft's
// swarm, and the craft goes out of the battle.
TEST_F(Squadrons, ASwarmCraftReturnsIntoItsEmitter) {
    constexpr int kRepairBay = 5, kFighterClass = 10;
    universe_->DeviceTypes[kRepairBay].Sets[38] = 1;              // the emitter
    universe_->DeviceTypes[kFighterBay].v.weapon.Start[0].effect = 3;  // launched from it
    universe_->ShipClasses[kFighterClass].Ufo = 50;
    AddShip(kFrigate, kOwn, "Hive", Vector3(0, 0, 0), {kFighterBay, kRepairBay, 4, 7, 8, 9});
    AddShip(kCorvette, kEnemy, "Target", Vector3(0, 0, 3000), {4, 7, 8, 9});
    Start();
    TShip* hive = Named("Hive");
    target_ = Named("Target");
    bay_ = Launcher(hive, kFighterBay);
    ASSERT_NE(bay_, nullptr);
    ASSERT_NE(hive->MechaEmitter, nullptr);
    bay_->SetMode(Squad_Attack, target_, false);
    ASSERT_TRUE(StepUntil([&] { return bay_->Shots.Count > 0 && bay_->Shots.First->Body; }, 10));
    TShip* craft = bay_->Shots.First->Body;
    ASSERT_NE(craft->Ufo, nullptr);
    ASSERT_TRUE(StepUntil([&] { return VectorLength(VectorSub(craft->WorldPos, hive->WorldPos)) > 1500; }, 60));
    bay_->SetMode(Squad_Home, nullptr, false);
    hive->MechaEmitter->MoveTimer = 0;
    ASSERT_TRUE(StepUntil([&] { return bay_->Shots.Count == 0; }, 120)) << "home";
    EXPECT_GT(hive->MechaEmitter->MoveTimer, 0.0f) << "the emitter took the swarm back";
    EXPECT_GT(hive->MechaLaunchValue, 0.5f);
}

// The camera on a followed squadron rides behind its first flying craft,
// looking past it at the craft's target: over two seconds the eye stays
// within 4.5 craft radii of it (three radii back and one and a half of the
// follow motion). With no craft out any more the weapon is let go.
TEST_F(Squadrons, TheCameraFollowsTheFirstFlyingCraftOfASquadron) {
    CarrierAndTarget();
    if (HasFatalFailure()) return;
    bay_->SetMode(Squad_Attack, target_, false);
    ASSERT_TRUE(StepUntil([&] { return AllOut(); }, 60));
    scene_->FollowedWeapon = bay_;
    Steps(1);
    TShip* first = Bodies(bay_).front();
    ASSERT_EQ(scene_->Followed, first);
    EXPECT_EQ(scene_->Focused, target_);
    ASSERT_GT(first->Radius, 0.0f);
    float farthest = 0;
    for (int i = 0; i < int(2.0f / universe_->EnergySystem.Period); ++i) {
        Steps(1);
        ASSERT_EQ(scene_->Followed, first);
        farthest = std::max(farthest, VectorLength(VectorSub(scene_->CamPos, first->WorldPos)));
    }
    EXPECT_LE(farthest, 4.5f * first->Radius + 1e-2f);
    EXPECT_GE(farthest, 2.0f * first->Radius) << "behind it, not inside";
    bay_->SetMode(Squad_Home, nullptr, false);
    ASSERT_TRUE(StepUntil([&] { return scene_->FollowedWeapon == nullptr; }, 180)) << "no craft out: let go";
    EXPECT_EQ(scene_->Followed, nullptr);
}

// Any other weapon with a target: the camera rides its shot nearest to the
// target, keeps riding it when the weapon loses its target, and lets it go
// when the weapon is no longer followed.
TEST_F(Squadrons, TheCameraRidesTheFollowedWeaponsShotNearestItsTarget) {
    AddShip(kCorvette, kOwn, "Gunner", Vector3(0, 0, 0), {1, 4, 7, 8, 9});
    AddShip(kCorvette, kEnemy, "Target", Vector3(0, 0, 2500), {4, 7, 8, 9});
    Start();
    TShip* gunner = Named("Gunner");
    target_ = Named("Target");
    TWeapon* gun = Launcher(gunner, 1);
    ASSERT_NE(gun, nullptr);
    gunner->AIRemove();  // the gun fires as the test says, not as its race's AI would
    gun->SetActive(true, false);
    gun->SetTarget(target_, false);
    scene_->FollowedWeapon = gun;
    ASSERT_TRUE(StepUntil([&] { return gun->Shots.Count > 0; }, 20));
    Steps(1);
    ASSERT_NE(scene_->FollowedShot, nullptr);
    auto* shot = static_cast<TShot*>(scene_->FollowedShot);
    EXPECT_EQ(shot->Weapon, gun);
    for (TShot* s = gun->Shots.First; s; s = s->NextShot) {
        if (s->Ending) continue;
        EXPECT_LE(VectorLength(VectorSub(shot->WorldPos, target_->WorldPos)),
                  VectorLength(VectorSub(s->WorldPos, target_->WorldPos)) + 1e-3f);
    }
    EXPECT_LT(VectorLength(VectorSub(scene_->CamPos, shot->WorldPos)), 1.0f) << "riding on it";
    EXPECT_EQ(scene_->FollowedWeapon, gun);
    // A weapon that loses its target keeps the camera on the shot it rides
    // while the shot flies on.
    gun->SetActive(false, false);
    gun->SetTarget(nullptr, false);
    ASSERT_EQ(gun->EffTarget, nullptr);
    ASSERT_TRUE(shot->Travelling && !shot->Ending);
    int rides = 0;
    for (int i = 0; i < 3; ++i) {
        Steps(1);
        if (!shot->Travelling || shot->Ending) break;
        EXPECT_EQ(scene_->FollowedShot, shot) << "step " << i;
        EXPECT_LT(VectorLength(VectorSub(scene_->CamPos, shot->WorldPos)), shot->Travel.Size + 1.0f)
            << "riding on it";
        ++rides;
    }
    EXPECT_GE(rides, 1);
    // A shot that is not the followed weapon's is let go.
    scene_->FollowedWeapon = nullptr;
    Steps(1);
    EXPECT_EQ(scene_->FollowedShot, nullptr);
}

}  // namespace
