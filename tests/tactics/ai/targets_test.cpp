// Target choice, shields and engines on hand-set assessment tables: a
// target that absorbs is never chosen automatically but takes FireTo; the
// FireTo weapon fires beyond the budget only in energy mode 0; weapons left
// unchosen go off after their shot (flak excepted); barred targets; the
// shield's hold time and the engine change delays.
#include <gtest/gtest.h>

#include "aifixture.h"
#include "tactics/devices/tdevice.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

using aitest::AIFixture;

class Targets : public AIFixture {
protected:
    // The battle, an own ship's unit with its weapons listed (by default
    // the corvette with the ion beam, which needs no ammunition) and the
    // first enemy (band 2 away) hostile and assessed in the race's view.
    void SetUpChoice(int own = 2) {
        ASSERT_NE(BuildBattle(), nullptr);
        scene_->Time = 50;
        ship_ = Own(own);
        unit_ = UnitOf(kOwn, ship_);
        ASSERT_NE(unit_, nullptr);
        ASSERT_NE(unit_->DecMaker, nullptr);
        ListWeapons(unit_);
        ASSERT_GE(unit_->WeaponCount, 1);
        target_ = UnitOf(kOwn, Enemy(0));
        ASSERT_NE(target_, nullptr);
        target_->Stance = 2;
        target_->IsAssessed = true;
        t_ = Enemy(0)->UnitSlot;
        ASSERT_EQ(unit_->BandTo(t_), 2);
        unit_->Usable[0][2] = true;
        unit_->Gain[0][t_][2][1] = 40;  // hull
        unit_->Budget = 100;
    }
    static void ListWeapons(TAIUnit* u) {
        u->WeaponCount = 0;
        for (TDevice* d = u->Ship->FirstDevice(); d; d = d->Next)
            if (TWeapon* w = d->AsTWeapon(); w && u->WeaponCount < kAIMaxWeapons) u->Weapons[u->WeaponCount++] = w;
    }
    void FireTo(TShip* ship, int purpose) {
        TAICommand& c = unit_->DecMaker->Command;
        c.FireTo.Active = true;
        c.FireTo.Ship = ship;
        c.FireTo.Purpose = purpose;
    }
    TWeapon* Weapon0() const { return unit_->Weapons[0]; }

    TShip* ship_ = nullptr;
    TAIUnit* unit_ = nullptr;
    TAIUnit* target_ = nullptr;
    int t_ = 0;
};

TEST_F(Targets, AnAbsorbingTargetIsOnlyFiredAtThroughFireTo) {
    SetUpChoice();
    UShipClass* cls = Enemy(0)->uShip->Class;
    ASSERT_NE(cls, nullptr);
    const float absorb = cls->Absorb;
    const struct {
        const char* what;
        float absorb;
        bool fireTo;
        bool chosen;
    } cases[] = {
        {"plain target, automatic", 0, false, true},
        {"absorbing target, automatic", 0.5f, false, false},
        {"absorbing target, FireTo", 0.5f, true, true},
    };
    for (const auto& c : cases) {
        cls->Absorb = c.absorb;
        unit_->DecMaker->Command.FireTo.Active = false;
        if (c.fireTo) FireTo(Enemy(0), 2);
        Weapon0()->SetTarget(nullptr, false);
        unit_->DecMaker->ChooseTargets();
        EXPECT_EQ(unit_->DecMaker->FireCount, c.chosen ? 1 : 0) << c.what;
        EXPECT_EQ(Weapon0()->TargetShip(), c.chosen ? Enemy(0) : nullptr) << c.what;
        if (c.chosen) {
            EXPECT_EQ(unit_->DecMaker->FireList[0].IsFireTo, c.fireTo) << c.what;
            EXPECT_TRUE(unit_->DecMaker->FireList[0].Fired) << c.what;
        }
    }
    cls->Absorb = absorb;
}

// The FireTo step assigns its best weapon whatever the budget; it fires
// beyond the budget only in weapons energy mode 0. The automatic choice
// needs a budget above 0.
TEST_F(Targets, ABudgetOfZeroStillFiresTheFireToWeaponInEnergyModeZero) {
    SetUpChoice();
    ASSERT_GT(Weapon0()->DevType()->v.weapon.Charge, 0);
    ASSERT_EQ(Weapon0()->DevType()->v.weapon.CountDec, 0);
    const struct {
        const char* what;
        bool fireTo;
        int energyMode;
        bool assigned, fired;
    } cases[] = {
        {"FireTo, mode 0", true, 0, true, true},
        {"FireTo, mode 1", true, 1, true, false},
        {"automatic, mode 0", false, 0, false, false},
    };
    for (const auto& c : cases) {
        unit_->Budget = 0;
        ship_->ConsumptionType[1] = c.energyMode;
        unit_->DecMaker->Command.FireTo.Active = false;
        if (c.fireTo) FireTo(Enemy(0), 2);
        Weapon0()->SetActive(false, false);
        Weapon0()->SetTarget(nullptr, false);
        unit_->DecMaker->ChooseTargets();
        EXPECT_EQ(unit_->DecMaker->FireCount, c.assigned ? 1 : 0) << c.what;
        if (c.assigned) EXPECT_EQ(unit_->DecMaker->FireList[0].Fired, c.fired) << c.what;
        EXPECT_EQ(Weapon0()->TargetShip() == Enemy(0), c.fired) << c.what;
    }
    ship_->ConsumptionType[1] = 0;
}

// Active direct-fire weapons that fire at nothing this cycle go off after
// their current shot; flak weapons are left alone.
TEST_F(Targets, UnchosenDirectFireWeaponsGoOffAfterTheirShotExceptFlak) {
    SetUpChoice();
    UDeviceType* type = Weapon0()->DevType();
    ASSERT_NE(type, nullptr);
    const uint8_t flak = type->v.weapon.Purpose[5];
    const struct {
        const char* what;
        bool flak, active, chosen;
        bool deact;
    } cases[] = {
        {"active, not chosen", false, true, false, true},
        {"inactive, not chosen", false, false, false, false},
        {"active flak, not chosen", true, true, false, false},
        {"active, chosen", false, true, true, false},
    };
    for (const auto& c : cases) {
        type->v.weapon.Purpose[5] = c.flak;
        Weapon0()->DeactOnFire = false;
        Weapon0()->UDev->Active = c.active;
        unit_->DecMaker->Forbid = c.chosen ? 0 : kForbidAutoTargets;
        unit_->DecMaker->ChooseTargets();
        EXPECT_EQ(Weapon0()->DeactOnFire, c.deact) << c.what;
    }
    type->v.weapon.Purpose[5] = flak;
    unit_->DecMaker->Forbid = 0;
}

// With 0x40 only ships that shot at this one within ten seconds are
// targets; a ship that shot within three seconds scores "ShotByModifer"
// times more.
TEST_F(Targets, BarredTargetsAndTheShotByModifier) {
    SetUpChoice();
    TAIDecMaker* d = unit_->DecMaker;
    const double now = scene_->Time;
    const struct {
        const char* what;
        double shotAgo;  // < 0: never shot
        bool barred;
        float factor;
    } cases[] = {
        {"never shot", -1, true, 1},
        {"shot 12 s ago", 12, true, 1},
        {"shot 5 s ago", 5, false, 1},
        {"shot 1 s ago", 1, false, universe_->AISystem.ShotByModifer},
    };
    for (const auto& c : cases) {
        ship_->ShotByUnits[t_] = c.shotAgo < 0 ? 0 : now - c.shotAgo;
        d->Forbid = kForbidFireUnlessShot;
        EXPECT_EQ(d->IsBarredTarget(Enemy(0)), c.barred) << c.what;
        d->Forbid = 0;
        EXPECT_FALSE(d->IsBarredTarget(Enemy(0))) << c.what;
        EXPECT_FLOAT_EQ(d->TargetModifier(10, Enemy(0)), 10 * c.factor) << c.what;
    }
}

// A direct-fire weapon that uses ammunition (the corvette's pulse laser)
// fires only at the FireTo target, and not even there with 0x80.
TEST_F(Targets, AmmunitionWeaponsFireOnlyAtTheFireToTarget) {
    SetUpChoice(0);
    ASSERT_NE(Weapon0()->DevType()->v.weapon.CountDec, 0);
    const struct {
        const char* what;
        bool fireTo;
        uint32_t forbid;
        bool fired;
    } cases[] = {
        {"automatic", false, 0, false},
        {"FireTo", true, 0, true},
        {"FireTo with 0x80", true, kForbidAmmoFireTo, false},
    };
    for (const auto& c : cases) {
        unit_->DecMaker->Command.FireTo.Active = false;
        if (c.fireTo) FireTo(Enemy(0), 2);
        unit_->DecMaker->Forbid = c.forbid;
        Weapon0()->SetTarget(nullptr, false);
        unit_->DecMaker->ChooseTargets();
        EXPECT_EQ(Weapon0()->TargetShip() == Enemy(0), c.fired) << c.what;
    }
    unit_->DecMaker->Forbid = 0;
}

// The shield stays on for "ShieldHoldTime" after the last cycle that saw
// a threat; then it goes off.
TEST_F(Targets, TheShieldHoldsAfterTheLastThreat) {
    SetUpChoice();
    TAIDecMaker* d = unit_->DecMaker;
    TDevice* shield = unit_->Shield;
    if (!shield) {
        for (TDevice* dev = ship_->FirstDevice(); dev; dev = dev->Next)
            if (dev->Category == 2) shield = dev;
        unit_->Shield = shield;
    }
    ASSERT_NE(shield, nullptr);
    target_->Stance = 0;  // nobody hostile nearby
    const float hold = universe_->AISystem.ShieldHoldTime;
    ASSERT_GT(hold, 0);
    unit_->Threats[3] = 1;
    d->ControlShields();
    EXPECT_TRUE(shield->UDev->Active);
    EXPECT_EQ(d->ShieldOnTime, scene_->Time);
    unit_->Threats[3] = 0;
    scene_->Time += hold * 0.5;
    d->ControlShields();
    EXPECT_TRUE(shield->UDev->Active) << "within the hold time";
    scene_->Time += hold;
    d->ControlShields();
    EXPECT_FALSE(shield->UDev->Active) << "after the hold time";
}

}  // namespace
