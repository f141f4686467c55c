#pragma once
// Fixture of the weapons tests: the ship fixture's demo universe and test
// battle, with two hostile races, ships placed at given points, and the
// demo pulse laser (device type 1) reshaped per test into the weapon a
// case needs. Random numbers are seeded for each test.

#include <string>

#include "platform/random.h"
#include "tactics/ship/shipfixture.h"
#include "tactics/weapons/tweapon.h"
#include "support/savetext.h"

namespace weapontest {

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

class WeaponFixture : public shiptest::ShipFixture {
protected:
    static constexpr int kOwn = 1, kEnemy = 2;
    void SetUp() override {
        ShipFixture::SetUp();
        Rand15Seed(12345);
        WeaponSwitches() = TWeaponSwitches{};
        universe_->Relations[kOwn][kEnemy] = universe_->Relations[kEnemy][kOwn] = 2;
        universe_->EnergySystem.Period = 1.0f;
        // Device type 1 as a plain projectile weapon: no turret mesh, direct
        // hits, fired from the ship, flying at 100 units a second.
        UDeviceType& t = Type();
        t.Mesh[0] = 0;
        t.EnergyIn = 10;
        t.v.weapon.Charge = 1;
        t.v.weapon.GroupFire = 1;
        t.v.weapon.CountDec = 1;
        t.v.weapon.MaxCount = 0;
        t.v.weapon.HitChanceCat = 1;
        t.v.weapon.DeviceHitChance = 0;
        t.v.weapon.ShipMaxFireAng = 0;
        t.v.weapon.DamageSetId = 0;
        t.Crisis = 0;
        t.v.weapon.Blinder = 0;
        SetPhases({0, 0, 0, 0}, {TRAVEL_PROJECTILE, 100, 0, 0}, {END_HIT, 0, 0, 0});
        for (int band = 1; band <= 5; ++band) universe_->BaseHitChance[1][1][band] = 1.0f;
    }
    void TearDown() override {
        WeaponSwitches() = TWeaponSwitches{};
        ShipFixture::TearDown();
    }
    UDeviceType& Type(int id = 1) { return universe_->DeviceTypes[id]; }
    void SetPhases(ShotPhase start, ShotPhase travel, ShotPhase end, int id = 1) {
        auto& w = Type(id).v.weapon;
        w.Start[0] = {start.Kind, start.Value}, w.Start[1] = {start.Effect, start.Size};
        w.Travel[0] = {travel.Kind, travel.Value}, w.Travel[1] = {travel.Effect, travel.Size};
        w.End[0] = {end.Kind, end.Value}, w.End[1] = {end.Effect, end.Size};
    }
    // A corvette (class 1) of the race at the point, with the devices.
    TShip* ShipAt(int race, const Vector3& p, std::initializer_list<int> devices = {}) {
        TShip* s = ShipWith(1, race, devices);
        Place(s, p);
        s->Radius = 50;
        return s;
    }
    static void Place(TShip* s, const Vector3& p) {
        s->SetTransform(p, {0, 0, 0});
        s->World = s->Local;
        s->WorldPos = p;
    }
    static TWeapon* WeaponOf(TShip* s) {
        for (TDevice* d = s->FirstDevice(); d; d = d->Next)
            if (TWeapon* w = d->AsTWeapon()) return w;
        return nullptr;
    }
    // A charged, switched-on weapon aimed at the target, which the own race
    // has detected.
    TWeapon* Armed(TShip* shooter, TShip* target) {
        TWeapon* w = WeaponOf(shooter);
        EXPECT_NE(w, nullptr);
        if (!w) return nullptr;
        target->Detected[shooter->GetRaceIndex()] = 1;
        w->SetActive(true, false);
        w->SetTarget(target, false);
        w->EnergyStored = w->DevType()->EnergyIn;
        return w;
    }
    // Ticks every shot of the weapon for the seconds in steps of dt.
    static void Fly(TWeapon* w, float seconds, float dt = 0.05f) {
        for (float t = 0; t < seconds; t += dt)
            for (TShot* s = w->Shots.First; s;) {
                TShot* n = s->NextShot;
                s->Tick(dt);
                s = n;
            }
    }
};

}  // namespace weapontest
