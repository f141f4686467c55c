// Assessment: what a race knows of a ship, danger, and estimates that must
// stay finite whatever the data.

#include <cmath>
#include <cstdio>

#include "aifixture.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/utypes.h"

namespace aitest {
namespace {

class Assessment : public AIFixture {
protected:
    // The assessment part of a condition cycle of the race (no decisions):
    // stances, inventories, countermeasures, then firepower.
    void Assess(int race) {
        TAIRace* ai = AI(race);
        ASSERT_NE(ai, nullptr);
        for (TAIUnit* u : ai->Units)
            if (u) u->UpdateStance();
        for (TAIUnit* u : ai->Units)
            if (u) u->BeginCycle();
        for (TAIUnit* u : ai->Units)
            if (u) u->AssessCountermeasures();
        for (TAIUnit* u : ai->Units)
            if (u) u->AssessFirepower();
    }
    // The place of the weapon in the unit's weapon list; -1 when not listed.
    static int WeaponIndex(const TAIUnit* u, const TWeapon* w) {
        for (int i = 0; i < u->WeaponCount; ++i)
            if (u->Weapons[i] == w) return i;
        return -1;
    }
    // Every device of the ship known to the race.
    static void KnowAll(TShip* ship, int race) {
        for (TDevice* d = ship->FirstDevice(); d; d = d->Next)
            if (d->UDev) d->UDev->KnownBy[race] = 1;
    }
    // No shields anywhere, the same armour on every campaign ship.
    void PlainHulls(float armor, float devArmor) {
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 3; ++i) {
                TShip* s = ships_[side][i];
                for (float& d : s->ShieldDefense) d = 0;
                s->uShip->Armor = armor;
                s->uShip->DevArmor = devArmor;
            }
    }
    // Every number of the unit's tables and its decision maker's is finite.
    static bool AllFinite(const TAIUnit* u, std::string* where) {
        auto ok = [&](float v, const char* what) {
            if (std::isfinite(v)) return true;
            *where = what;
            return false;
        };
        for (const auto& a : u->Gain)
            for (const auto& b : a)
                for (const auto& c : b)
                    for (float v : c)
                        if (!ok(v, "Gain")) return false;
        for (const auto& a : u->Damage)
            for (const auto& b : a)
                for (float v : b)
                    if (!ok(v, "Damage")) return false;
        for (const auto& a : u->Countermeasure)
            for (float v : a)
                if (!ok(v, "Countermeasure")) return false;
        for (const AILauncher& l : u->Launchers)
            for (float v : {l.Speed, l.FullHull, l.HullLeft, l.IdealStay, l.EffectiveStay, l.Position.x})
                if (!ok(v, "Launchers")) return false;
        for (const auto& row : u->LaunchTargets)
            for (const AILaunchTarget& t : row) {
                for (float v : {t.TravelTime, t.TravelLoss, t.ReturnLoss, t.StayLoss, t.MaxStay})
                    if (!ok(v, "LaunchTargets")) return false;
                for (int k = 0; k < 3; ++k)
                    if (!ok(t.Gain[k], "LaunchTargets.Gain") || !ok(t.HitDamage[k], "LaunchTargets.HitDamage") ||
                        !ok(t.Loss[k], "LaunchTargets.Loss"))
                        return false;
            }
        if (!ok(u->Budget, "Budget") || !ok(u->AvgIntegrity, "AvgIntegrity") || !ok(u->KnownFraction, "KnownFraction"))
            return false;
        if (const TAIDecMaker* dm = u->DecMaker) {
            for (const auto& a : dm->DangerBase)
                for (float v : a)
                    if (!ok(v, "DangerBase")) return false;
            for (const auto& a : dm->Danger)
                for (float v : a)
                    if (!ok(v, "Danger")) return false;
            for (int i = 0; i < dm->MotionCount; ++i)
                if (!ok(dm->Motions[i].Weight, "Motions")) return false;
        }
        return true;
    }
};

// What one weapon does to a unit, worked out by hand: x = 0.5 and Charge /
// EnergyIn = 2 / 4 make c = 0.25; the shield lets through PenetrateShield /
// its defence (0 under ShieldLimit 0.2, at most 1) of the hull and device
// damage, less the armour.
TEST_F(Assessment, WeaponDamageIsThePenetratingShareOfTheDamageLessTheArmour) {
    ASSERT_NE(BuildBattle(), nullptr);
    DetectAll();
    KnowAll(Enemy(0), kOwn);
    Assess(kOwn);
    TAIUnit* own = UnitOf(kOwn, Own(0));
    TAIUnit* enemy = UnitOf(kOwn, Enemy(0));
    ASSERT_TRUE(own && enemy && own->DecMaker);
    ASSERT_NE(enemy->Shield, nullptr);
    universe_->EnergySystem.ShieldLimit = 0.2f;
    Enemy(0)->uShip->Armor = 10;
    Enemy(0)->uShip->DevArmor = 4;
    Enemy(0)->ShieldLevel = 0.5f;
    universe_->DeviceTypes[enemy->Shield->DevType()->ID].v.shield.IntegrityProtect = 8;
    UDeviceType W = universe_->DeviceTypes[1];
    W.EnergyIn = 4;
    auto& w = W.v.weapon;
    w.Charge = 2, w.Substance = 1;
    w.DamageShield = 30, w.DamageHull = 100, w.DamageDevice = 40, w.DeviceHitChance = 0.5f,
    w.DamageEnergy = 12;
    struct Case {
        const char* what;
        float shield, penetrate;
        bool protect, assessed, fireTo, hullOnly;
        float expected[3];
    } cases[] = {
        {"no shield", 0, 25, false, true, false, false, {0, 22.5f, 4.5f}},
        {"a shield of 50 lets half through", 50, 25, false, true, false, false, {7.5f, 10, 2}},
        {"its integrity protection", 50, 25, true, true, false, false, {6.5f, 10, 2}},
        {"penetration under the limit", 50, 5, false, true, false, false, {7.5f, 0, 0}},
        {"penetration past the shield", 50, 80, false, true, false, false, {7.5f, 22.5f, 4.5f}},
        {"its fire order's target", 50, 25, false, true, true, false, {9, 10, 2}},
        {"a target not assessed", 50, 25, false, false, false, false, {0, 10, 2}},
        {"a hull weapon, its own kinds", 50, 25, false, true, false, true, {0, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enemy->ShieldValue[1] = c.shield;
        enemy->IsAssessed = c.assessed;
        enemy->Shield->UDev->ActShieldComps[5] = c.protect ? 1 : 0;
        own->DecMaker->Command.FireTo.Active = c.fireTo;
        own->DecMaker->Command.FireTo.Ship = c.fireTo ? Enemy(0) : nullptr;
        w.PenetrateShield = c.penetrate;
        for (int k = 1; k <= 3; ++k) w.Purpose[k] = !c.hullOnly || k == 2;
        const AIDamage3 d = own->WeaponDamage(0.5f, &W, enemy, !c.hullOnly);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.v[k], c.expected[k], 1e-4f) << "kind " << k + 1;
    }
    own->DecMaker->Command.FireTo.Active = false;
}

// The weapon energy a unit may spend in a cycle: the weapons' output O plus,
// in energy mode 1, half of O and in mode 2 all of it again, both limited
// to the reserve R; a ship class that absorbs spends its reserve less one.
// The best weapon mix adds the greatest gains while their charges fit.
TEST_F(Assessment, TheBudgetAndTheBestWeaponMixWithinIt) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIUnit* own = UnitOf(kOwn, Own(0));
    ASSERT_NE(own, nullptr);
    TShip* s = Own(0);
    UShipClass& cls = *s->uShip->Class;
    struct Case {
        float absorb;
        int mode;
        float reserve, budget;
    } cases[] = {{0, 0, 3, 10},  {0, 1, 3, 13},  {0, 1, 20, 15}, {0, 2, 3, 13},
                 {0, 2, 20, 20}, {1, 2, 20, 19}, {1, 0, 0.5f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "absorb " << c.absorb << " mode " << c.mode << " reserve " << c.reserve);
        cls.Absorb = c.absorb;
        s->CategoryOutput[1] = 10;
        s->ConsumptionType[1] = c.mode;
        s->TotalReserve = c.reserve;
        own->ComputeBudget();
        EXPECT_FLOAT_EQ(own->Budget, c.budget);
    }
    cls.Absorb = 0;

    // Three weapons of charge 2 with hull gains 5, 8 and 3 against the
    // enemy at band 2: the greatest first while the budget lasts.
    TWeapon* laser = DeviceOfCategory(s, 1)->AsTWeapon();
    ASSERT_NE(laser, nullptr);
    universe_->DeviceTypes[laser->DevType()->ID].v.weapon.Charge = 2;
    const int j = Enemy(0)->UnitSlot;
    own->WeaponCount = 3;
    const float gains[3] = {5, 8, 3};
    for (int i = 0; i < 3; ++i) {
        own->Weapons[i] = laser;
        own->Usable[i][2] = true;
        own->Gain[i][j][2][1] = gains[i];
    }
    const struct { float budget, sum; } mixes[] = {{5, 13}, {6, 16}, {3.9f, 8}, {1, 0}};
    for (const auto& m : mixes) {
        own->Budget = m.budget;
        EXPECT_FLOAT_EQ(own->SumBestWeapons(j, 2, 2), m.sum) << "budget " << m.budget;
    }
    own->Usable[1][2] = false;
    own->Budget = 5;
    EXPECT_FLOAT_EQ(own->SumBestWeapons(j, 2, 2), 8) << "an unusable weapon counts not";
    own->WeaponCount = 0;
}

// A ship's countermeasures lower the hit chance of its opponents: each
// active device's CM at bands 2 and 3 (a shield's only with its component
// 4 on, times the shield level), less the CCM the opponent's active other
// devices hold against that device type; only what stays positive counts.
// The opponent's gains then start from the base hit chance (1 against a
// ship whose boosters are off) less these countermeasures.
TEST_F(Assessment, CountermeasuresLessTheOpponentsCCMLowerItsGains) {
    ASSERT_NE(BuildBattle(), nullptr);
    DetectAll();
    for (TShip* s : {Own(0), Enemy(0)}) KnowAll(s, kOwn), KnowAll(s, kEnemy);
    PlainHulls(10, 4);
    TDevice* drive = DeviceOfCategory(Enemy(0), 3);
    TDevice* shield = DeviceOfCategory(Enemy(0), 2);
    TDevice* reactor = DeviceOfCategory(Own(0), 4);
    ASSERT_TRUE(drive && shield && reactor);
    for (TDevice* d : {drive, shield, reactor}) d->UDev->Active = 1;
    UDeviceType& driveType = universe_->DeviceTypes[drive->DevType()->ID];
    UDeviceType& shieldType = universe_->DeviceTypes[shield->DevType()->ID];
    UDeviceType& reactorType = universe_->DeviceTypes[reactor->DevType()->ID];
    ASSERT_NE(&driveType, &reactorType);
    driveType.CM[2] = 0.2f, driveType.CM[3] = 0.1f;
    shieldType.CM[2] = shieldType.CM[3] = 0.4f;
    Enemy(0)->ShieldLevel = 0.5f;
    // The laser of Own(0): c = x x 2 / 4, hull (100 - 10) x c.
    TWeapon* laser = DeviceOfCategory(Own(0), 1)->AsTWeapon();
    UDeviceType& laserType = universe_->DeviceTypes[laser->DevType()->ID];
    laserType.EnergyIn = 4;
    laserType.v.weapon.Charge = 2;
    laserType.v.weapon.CountDec = 0;
    laserType.v.weapon.DamageHull = 100;
    for (int k = 1; k <= 6; ++k) laserType.v.weapon.Purpose[k] = k == 2;
    const int cat = laserType.v.weapon.HitChanceCat, type = Enemy(0)->uShip->Class->TargetType;
    universe_->BaseHitChance[cat][type][2] = 0.8f;
    universe_->BaseHitChance[cat][type][3] = 0.6f;
    struct Case {
        const char* what;
        bool shieldComponent;
        float ccm, booster;
        float cm2, cm3;  // the enemy's countermeasures against Own(0)
    } cases[] = {
        {"the drive", false, 0, 1, 0.2f, 0.1f},
        {"and the shield at half strength", true, 0, 1, 0.4f, 0.3f},
        {"the reactor's CCM against the drive", true, 0.05f, 1, 0.35f, 0.25f},
        {"a CCM past the drive's CM at band 3", true, 0.15f, 1, 0.25f, 0.2f},
        {"boosters off: a hit chance of 1", true, 0.05f, 0, 0.35f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shield->UDev->ActShieldComps[4] = c.shieldComponent ? 1 : 0;
        reactorType.v.other.CCM[driveType.ID] = c.ccm;
        Enemy(0)->CurBoosterSoundLevel = c.booster;
        Assess(kOwn);
        TAIUnit* own = UnitOf(kOwn, Own(0));
        TAIUnit* enemy = UnitOf(kOwn, Enemy(0));
        EXPECT_NEAR(enemy->Countermeasure[own->UnitID][2], c.cm2, 1e-5f);
        EXPECT_NEAR(enemy->Countermeasure[own->UnitID][3], c.cm3, 1e-5f);
        const int li = WeaponIndex(own, laser);
        ASSERT_GE(li, 0);
        const int j = Enemy(0)->UnitSlot;
        for (int b : {2, 3}) {
            const float base = c.booster < 0.05f ? 1.0f : b == 2 ? 0.8f : 0.6f;
            const float x = base - (b == 2 ? c.cm2 : c.cm3);
            EXPECT_NEAR(own->Gain[li][j][b][1], 90 * x * 0.5f, 1e-3f) << "band " << b;
            EXPECT_EQ(own->Gain[li][j][b][0], 0.0f) << "not a shield weapon";
        }
    }
}

// The launch tables of a missile launcher (blast radius 300, no flight) at
// the frigate Enemy(1): every unit within reach of the blast takes its
// share 1 / (distance / 300)^2 (0.25 at 600, none under 0.1), hull and
// device damage times the mean of AreaRndAmount (3); the launch is allowed
// when the gain reaches MissileGainLimit times one hit, and refused when an
// own ship would take more than MissileLossLimit of one hit.
TEST_F(Assessment, AMissilesTableIsItsSplashOnEveryUnitInReach) {
    UDeviceType& m = universe_->DeviceTypes[2];
    m.EnergyIn = 4;
    auto& w = m.v.weapon;
    w.Charge = 2, w.CountDec = 1;
    w.DamageShield = 30, w.DamageHull = 100, w.DamageDevice = 40, w.DeviceHitChance = 0.5f;
    w.Travel[0] = {TRAVEL_PROJECTILE, 300};
    w.Travel[1] = {0, 0};
    w.End[0] = {END_AREA, 300};
    w.End[1] = {0, 1.0f};
    universe_->EnergySystem.AreaRndAmount[0] = 2;
    universe_->EnergySystem.AreaRndAmount[1] = 4;
    AISystemTable& ai = universe_->AISystem;
    ai.MissileLossLimit = 0.3f;
    ASSERT_NE(BuildBattle(), nullptr);
    DetectAll();
    PlainHulls(10, 4);
    TWeapon* launcher = DeviceOfCategory(Own(1), 1, 1)->AsTWeapon();
    ASSERT_NE(launcher, nullptr);
    ASSERT_EQ(launcher->DevType(), &m);
    launcher->UDev->Count = 4;
    struct Case {
        const char* what;
        float gainLimit;
        bool ownNear;
        bool allowed;
        float loss;
    } cases[] = {
        {"gain 0.75 of a hit, limit 0.7", 0.7f, false, true, 0},
        {"limit 0.8", 0.8f, false, false, 0},
        {"an own ship 300 from the target", 0.7f, true, false, 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ai.MissileGainLimit = c.gainLimit;
        MoveShip(Own(2), c.ownNear ? Vector3{kEnemyX, 0, 900} : Vector3{0, 0, 1200});
        Assess(kOwn);
        TAIUnit* frigate = UnitOf(kOwn, Own(1));
        const int li = WeaponIndex(frigate, launcher);
        ASSERT_GE(li, 0);
        const AILaunchTarget& t = frigate->LaunchTargets[li][Enemy(1)->UnitSlot];
        EXPECT_EQ(frigate->Launchers[li].Speed, 0.0f) << "no flight";
        EXPECT_EQ(t.TravelTime, 0.0f);
        // Enemy(1) whole, Enemy(0) and Enemy(2) a quarter each: c = 0.5 x
        // 1.5; hull 90 c x 3, device 36 x 0.5 c x 3; no shields, no shield gain.
        EXPECT_NEAR(t.Gain[0], 0, 1e-4f);
        EXPECT_NEAR(t.Gain[1], 202.5f, 1e-3f);
        EXPECT_NEAR(t.Gain[2], 40.5f, 1e-3f);
        EXPECT_NEAR(t.HitDamage[0], 30, 1e-4f);
        EXPECT_NEAR(t.HitDamage[1], 270, 1e-3f);
        EXPECT_NEAR(t.HitDamage[2], 54, 1e-3f);
        EXPECT_NEAR(t.Loss[1], c.loss, 1e-3f);
        EXPECT_EQ(t.Allowed, c.allowed);
    }
}

// A bomber launcher (four fighters of 60 hit points at 700 a second, one
// gun each) against the corvette Enemy(2), 3059 away, whose beam is flak
// of 10 points a second: out, the path runs all inside the target's own
// flak reach (counted as the band-2 limit, 4000, the longer of the two);
// back, inside the same ship's reach for the path's length. The stay is
// what the hull left after both ways and BomberHPLimit allows, at most
// the guns' ammunition; the gain is the guns' damage over that stay.
TEST_F(Assessment, ABombersTableWeighsTheFlakOutBackAndAtTheTarget) {
    constexpr int kGun = 23;
    UShipClass& fighter = universe_->ShipClasses[10];
    fighter.Velocity = 700;
    fighter.HPmax = 60;
    fighter.TargetType = 1;
    fighter.NumDefDevices = 2;
    fighter.DefDevices[0] = kGun, fighter.DefDevCounts[0] = 1;
    fighter.DefDevices[1] = 4, fighter.DefDevCounts[1] = 1;
    universe_->DeviceTypes[4].v.engine.VelocityFactor = 1;
    UDeviceType& gun = universe_->DeviceTypes[kGun];
    gun.Category = 1;
    gun.EnergyIn = 100;
    gun.v.weapon.Charge = 1, gun.v.weapon.CountDec = 1, gun.v.weapon.MaxCount = 10;
    gun.v.weapon.HitChanceCat = 2;
    gun.v.weapon.DamageHull = 50, gun.v.weapon.DamageDevice = 0, gun.v.weapon.DamageShield = 0;
    for (int k = 1; k <= 6; ++k) gun.v.weapon.Purpose[k] = k == 2;
    UDeviceType& beam = universe_->DeviceTypes[10];
    beam.EnergyIn = 10;
    beam.v.weapon.Charge = 1, beam.v.weapon.DamageHull = 8, beam.v.weapon.HitChanceCat = 3;
    beam.v.weapon.Purpose[5] = 1;
    universe_->BaseHitChance[2][1][2] = 0.5f;
    universe_->BaseHitChance[3][1][2] = 0.5f;
    AISystemTable& ai = universe_->AISystem;
    ai.BomberStayLimit = 30, ai.BomberGainLimit = 0.5f;
    UDeviceType& bayType = universe_->DeviceTypes[20];
    for (int k = 1; k <= 6; ++k) bayType.v.weapon.Purpose[k] = k == 2;
    ASSERT_NE(BuildBattle(), nullptr);
    DetectAll();
    PlainHulls(10, 4);
    KnowAll(Enemy(2), kOwn);
    DeviceOfCategory(Enemy(2), 1)->UDev->Count = 1;  // a beam's rounds never run out
    TDevice* bayDevice = Own(1)->InstallDevice(20, 0);
    ASSERT_NE(bayDevice, nullptr);
    TWeapon* bay = bayDevice->AsTWeapon();
    bay->UDev->Count = bay->UDev->FullCount = 4;
    const float period = universe_->EnergySystem.Period;
    ASSERT_FLOAT_EQ(period, 0.04f);
    struct Case {
        float hpLimit;
        float maxStay;
        bool allowed;
    } cases[] = {{0.2f, 9.11515f, true}, {0.6f, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hpLimit);
        ai.BomberHPLimit = c.hpLimit;
        Assess(kOwn);
        TAIUnit* frigate = UnitOf(kOwn, Own(1));
        const int li = WeaponIndex(frigate, bay);
        ASSERT_GE(li, 0);
        const AILauncher& L = frigate->Launchers[li];
        EXPECT_FLOAT_EQ(L.Speed, 700);
        EXPECT_FLOAT_EQ(L.FullHull, 240);
        EXPECT_FLOAT_EQ(L.HullLeft, 240);
        EXPECT_EQ(L.Ammo, 10);
        EXPECT_NEAR(L.IdealStay, 16, 1e-4f) << "4 x 100 / 1 x 0.04 s";
        EXPECT_NEAR(L.EffectiveStay, 16, 1e-4f);
        EXPECT_EQ(L.FreeUnit, frigate) << "at home: free";
        const AILaunchTarget& t = frigate->LaunchTargets[li][Enemy(2)->UnitSlot];
        const float path = std::sqrt(kEnemyX * kEnemyX + 600.0f * 600.0f);
        EXPECT_NEAR(t.TravelTime, path / 700, 1e-3f);
        EXPECT_NEAR(t.TravelLoss, 4000 / 700.0f * 10 / 240, 1e-5f) << "the longer of path and band 2";
        EXPECT_NEAR(t.ReturnLoss, path / 700 * 10 / 240, 1e-5f);
        EXPECT_NEAR(t.StayLoss, 10 / 240.0f, 1e-6f);
        EXPECT_NEAR(t.MaxStay, c.maxStay, 1e-3f);
        EXPECT_EQ(t.Allowed, c.allowed);
        // v = 4 x 0.5 x MaxStay / 0.04 x 0.25; c = v / 100; hull (50 - 10) c.
        EXPECT_NEAR(t.Gain[1], c.maxStay * 12.5f * 0.01f * 40, 1e-2f);
        EXPECT_EQ(t.Gain[0], 0.0f);
        EXPECT_EQ(t.Gain[2], 0.0f);
    }
}

TEST_F(Assessment, ADetectedButUnidentifiedShipIsNotAssessedAndCountsFlakThousand) {
    ASSERT_NE(BuildBattle(), nullptr);
    struct Case {
        const char* what;
        int detected, identified;
        bool isDetected, isAssessed, opponent;
    };
    TDevice* laser = DeviceOfCategory(Enemy(0), 1);
    ASSERT_NE(laser, nullptr);
    laser->UDev->KnownBy[kOwn] = 1;
    const Case cases[] = {
        {"undetected", 0, 0, false, false, false},
        {"detected, unidentified", 1, 0, true, false, false},
        {"detected and identified", 1, 1, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Enemy(0)->Detected[kOwn] = uint8_t(c.detected);
        Enemy(0)->Identified[kOwn] = int8_t(c.identified);
        TAIUnit* seen = UnitOf(kOwn, Enemy(0));
        TAIUnit* own = UnitOf(kOwn, Own(0));
        ASSERT_NE(seen, nullptr);
        ASSERT_NE(own, nullptr);
        for (TAIUnit* u : {seen, own}) u->UpdateStance();
        for (TAIUnit* u : {seen, own}) u->BeginCycle();
        EXPECT_EQ(seen->IsDetected, c.isDetected);
        EXPECT_EQ(seen->IsAssessed, c.isAssessed);
        // Only the devices the race knows are listed: here the laser.
        EXPECT_EQ(seen->DeviceCount, c.isAssessed ? 1 : 0);
        EXPECT_EQ(seen->WeaponCount, c.isAssessed ? 1 : 0);
        // The corvette carries no flak: an assessed one has flak power 0.
        EXPECT_FLOAT_EQ(seen->FlakPower(1), c.isAssessed ? 0.0f : 1000.0f);
        EXPECT_EQ(own->Opponent[Enemy(0)->UnitSlot], c.opponent);
    }
}

TEST_F(Assessment, TheDangerValueIsCappedAtTwoHundred) {
    ASSERT_NE(BuildBattle(), nullptr);
    DetectAll();
    AISystemTable& ai = universe_->AISystem;
    ai.DangerPeriod = universe_->EnergySystem.Period;  // the damage per period as it is
    ai.HullHPLimits[0] = 0, ai.HullHPLimits[1] = 1e9f;
    ai.DevLossLimits[0] = ai.DevLossLimits[1] = 1e9f;
    ai.HullHPDangers[1] = 0;
    ai.DangerAttack = ai.DangerMultiAtt = ai.DangerClosing = ai.DangerFaster = 1;
    struct Case {
        float danger;
        uint32_t forbid;
        float expected;
        bool away;
    };
    const Case cases[] = {{0.4f, 0, 0.4f, true}, {150, 0, 150, true}, {450, 0, 200, true}, {450, 0x2, 200, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.danger << " forbid " << c.forbid);
        ai.HullHPDangers[0] = c.danger;
        TAIUnit* own = UnitOf(kOwn, Own(0));
        TAIUnit* enemy = UnitOf(kOwn, Enemy(0));
        for (TAIUnit* u : {own, enemy}) u->UpdateStance();
        for (TAIUnit* u : {own, enemy}) u->BeginCycle();
        ASSERT_EQ(enemy->Stance, 2);
        TAIDecMaker* dm = own->DecMaker;
        ASSERT_NE(dm, nullptr);
        dm->Forbid = c.forbid;
        dm->ClearDanger();
        enemy->Damage[own->UnitID][2][1] = 10;
        enemy->Damage[own->UnitID][3][1] = 10;
        dm->AssessDanger(enemy);
        const int id = enemy->UnitID;
        EXPECT_FLOAT_EQ(dm->Danger[id][0], c.expected);
        EXPECT_FLOAT_EQ(dm->Danger[id][1], c.expected);
        EXPECT_GT(dm->DangerBase[id][0], 0.0f);
        ASSERT_EQ(dm->MotionCount, c.away ? 1 : 0);
        if (c.away) {
            const AIMotion& m = dm->Motions[0];
            EXPECT_EQ(m.Type, kMotionAway);
            EXPECT_EQ(m.Target, Enemy(0));
            EXPECT_EQ(m.Kind, kMotionDanger);
            EXPECT_EQ(m.Band, 3);
            EXPECT_FLOAT_EQ(m.Weight, c.expected);
        }
    }
    // Only hostile units are dangerous.
    TAIDecMaker* dm = UnitOf(kOwn, Own(0))->DecMaker;
    dm->ClearDanger();
    dm->AssessDanger(UnitOf(kOwn, Own(1)));
    EXPECT_EQ(dm->Danger[Own(1)->UnitSlot][0], 0.0f);
}

TEST_F(Assessment, EstimatesWithNothingToDivideByStayFinite) {
    // A free ship class for the crafts of the frigate's launcher.
    constexpr int kCraftClass = 20;
    struct Case {
        const char* what;
        int end;              // the launcher's end kind
        float craftVelocity;  // of the craft class
        float craftHP;
        int fullCount;        // of the launcher
        float laserEnergyIn, laserCharge;
        bool noHullLeft;
    };
    const Case cases[] = {
        {"missiles without speed", END_AREA, 0, 100, 4, 5, 1.5f, false},
        {"missiles without hull", END_AREA, 300, 0, 4, 5, 1.5f, false},
        {"bombers without speed", END_FIGHTER, 0, 100, 4, 5, 1.5f, false},
        {"bombers with a FullCount of 0", END_FIGHTER, 300, 100, 0, 5, 1.5f, false},
        {"a weapon without EnergyIn", END_AREA, 300, 100, 4, 0, 1.5f, false},
        {"a weapon without Charge", END_FIGHTER, 300, 100, 4, 5, 0, false},
        {"ships without hull left", END_AREA, 300, 100, 4, 5, 1.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        UShipClass& craft = universe_->ShipClasses[kCraftClass];
        craft.ID = kCraftClass;
        std::snprintf(craft.Mesh, sizeof craft.Mesh, "%s", universe_->ShipClasses[1].Mesh);
        craft.Velocity = c.craftVelocity;
        craft.HPmax = c.craftHP;
        craft.TargetType = 1;
        craft.NumDefDevices = 1;
        craft.DefDevices[0] = 1;  // armed with the pulse laser
        craft.DefDevCounts[0] = 2;
        auto& launcher = universe_->DeviceTypes[2].v.weapon;
        launcher.Travel[0] = {TRAVEL_CRAFT, 300};
        launcher.Travel[1] = {kCraftClass, 1.0f};
        launcher.End[0] = {c.end, 600};
        launcher.End[1] = {0, 1.0f};
        launcher.Purpose[1] = launcher.Purpose[2] = launcher.Purpose[3] = 1;
        universe_->DeviceTypes[1].EnergyIn = c.laserEnergyIn;
        universe_->DeviceTypes[1].v.weapon.Charge = c.laserCharge;
        universe_->DeviceTypes[2].EnergyIn = c.laserEnergyIn;
        launcher.Charge = c.laserCharge;
        for (int b = 1; b <= 5; ++b)
            for (int t = 0; t < 4; ++t) universe_->BaseHitChance[launcher.HitChanceCat][t][b] = 0.5f;
        ASSERT_NE(BuildBattle(), nullptr);
        DetectAll();
        for (int side = 0; side < 2; ++side) {
            TShip* frigate = ships_[side][1];
            TDevice* l = DeviceOfCategory(frigate, 1, 1);
            ASSERT_NE(l, nullptr);
            l->UDev->Count = 4;
            l->UDev->FullCount = c.fullCount;
            if (c.noHullLeft)
                for (int i = 0; i < 3; ++i) ships_[side][i]->SetHullPoints(ships_[side][i]->HPmax());
        }
        Cycle(2);
        for (int race : {kOwn, kEnemy})
            for (int side = 0; side < 2; ++side)
                for (int i = 0; i < 3; ++i) {
                    const TAIUnit* u = UnitOf(race, ships_[side][i]);
                    ASSERT_NE(u, nullptr);
                    std::string where;
                    EXPECT_TRUE(AllFinite(u, &where)) << "race " << race << " ship " << side << i << ": " << where;
                }
        // The launcher's records against the enemy: no estimate, no launch,
        // and the record counts as not weighed; with something to divide by
        // only the launcher's record is weighed.
        const TAIUnit* frigate = UnitOf(kOwn, Own(1));
        const int enemy = Enemy(1)->UnitSlot;
        for (int i = 0; i < frigate->WeaponCount; ++i) {
            const AILaunchTarget& t = frigate->LaunchTargets[i][enemy];
            if (c.craftVelocity == 0 || c.craftHP == 0 || c.fullCount == 0) {
                EXPECT_FALSE(t.Allowed) << i;
                EXPECT_EQ(t.TravelTime, 0.0f) << i;
                EXPECT_FALSE(t.Computed) << i;
            } else {
                EXPECT_EQ(t.Computed, frigate->Weapons[i]->DevType()->ID == 2) << i;
            }
        }
    }
}

}  // namespace
}  // namespace aitest
