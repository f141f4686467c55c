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
