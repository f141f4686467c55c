// Ship damage: a shot meeting the shield (HitShield) and the hull (Hit),
// armour, the hull limit of a shot, ionisation, absorber classes, the
// shooter's credit, and when a ship counts as disabled.
#include <cmath>
#include <map>
#include <utility>

#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"
#include "shipfixture.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tsupport.h"

using namespace shiptest;

namespace {

// Demo device types: 1 PulseLaser, 3 DeflectorScreen, 4 IonDrive,
// 5 RepairBay (support, reserve 50), 6 StrikeWing. Class 1 is the corvette,
// class 2 the frigate (HPmax 2500); races 1 and 2 are hostile.
class Damage : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        EnergySystemTable& e = universe_->EnergySystem;
        e.ShieldLimit = 0.2f;
        e.IonizingDestroyFactor = 0;
        e.IonizingHPDamage = 10;
        e.DevRepairDisabTime = 3;
        e.DevDisableLimit = 0.25f;
        Rand15Seed(5);
        Fresh();
    }
    // A new target (frigate, race 2, armour 5) and shooter (corvette, race 1).
    void Fresh() {
        target = ShipWith(2, 2, {1, 3, 4, 5}, "Target");
        shooter = ShipWith(1, 1, {1}, "Shooter");
        target->uShip->Armor = 5;
        target->BehaviourFlags[4] = 1;
        target->BehaviourFlags[5] = 1;
        laser = DeviceOfCategory(target, 1);
        bay = DeviceOfCategory(target, 4);
        bay->UDev->Active = true;
        bay->UDev->Reserve = 40;
        target->ShieldDevice->Integrity = 300;
        target->ShieldPointsRemain = 500;
        target->DevPointsRemain = 1000;
    }
    // The shield raised with the defence for every substance.
    void RaiseShield(float defence) {
        ASSERT_TRUE(target->CreateDeviceEffects(false));
        ASSERT_NE(target->Shield, nullptr);
        target->Shield->Shown = 1;
        for (int k = 1; k <= 3; ++k) target->ShieldDefense[k] = defence;
    }
    // A full hit of substance 1 from the shooter.
    void Aim(TShot& s) {
        s.Ship = shooter;
        s.Substance = 1;
        s.DamBonus = 1;
        s.DamFact = 1;
    }
    // What the shooter has been credited so far.
    float Credited() const { return shooter->DamageDealt + shooter->CrewPoints.Tally[0]; }
    float Hull() const { return target->HullPoints(); }

    TShip* target = nullptr;
    TShip* shooter = nullptr;
    TDevice* laser = nullptr;
    TDevice* bay = nullptr;
    const Vector3 point{0, 0, 10};
};

// The shield-contact and hull-contact rules, one case a row: the shot, the
// shield's defence (negative: no shield raised) and what follows.
TEST_F(Damage, ShieldAndHullContactFollowTheTable) {
    struct Case {
        const char* name;
        float defence;
        float penetrate, damageShield, damageHull, damageEnergy, crisis, drain, maxHullDam;
        float hullBefore;
        // Expected: the impact factor, hull points, shield integrity, the
        // energy capacity and the bay's reserve afterwards.
        float damFact, hull, integrity, fullCap, reserve;
    };
    const Case cases[] = {
        // Penetration 0 against a raised shield stops everything but the
        // shield's own loss.
        {"penetration 0 stops the shot", 40, 0, 50, 100, 20, 0.5f, 10, 0, 0, 0, 0, 250, 1, 40},
        // A defence below 0.001 lets the shot through whole; the shield
        // loses nothing, the hull takes damage minus armour.
        {"defence below 0.001 passes", 0.0005f, 0, 50, 100, 0, 0, 0, 0, 0, 1, 95, 300, 1, 40},
        // Penetration 10 against defence 40 at ShieldLimit 0.2 scales by 0.25.
        {"penetration scales the hit", 40, 10, 0, 105, 0, 0, 0, 0, 0, 0.25f, 105 * 0.25f - 5, 300, 1, 40},
        // Penetration 4 of 40 is below ShieldLimit: nothing passes.
        {"penetration below the limit", 40, 4, 0, 105, 0, 0, 0, 0, 0, 0, 0, 300, 1, 40},
        // Armour swallows the hull damage, yet the energy hits land.
        {"armour absorbs, energy drains", -1, 0, 0, 4, 20, 0.5f, 10, 0, 0, 1, 0, 280, 0.5f, 30},
        // A shot may bring the hull to half of HPmax at most: at 60 % nothing.
        {"hull limit already passed", -1, 0, 0, 100, 0, 0, 0, 0.5f, 1500, 1, 1500, 300, 1, 40},
        // ...and from 45 % only up to 50 %.
        {"hull limit caps the hit", -1, 0, 0, 300, 0, 0, 0, 0.5f, 1125, 1, 1250, 300, 1, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        if (c.defence >= 0) RaiseShield(c.defence);
        target->SetHullDamage(c.hullBefore);
        TShot s;
        Aim(s);
        s.PenetrateShield = c.penetrate;
        s.DamageShield = c.damageShield;
        s.DamageHull = c.damageHull;
        s.DamageEnergy = c.damageEnergy;
        s.CrisisOut = c.crisis;
        s.ReserveConsOut = c.drain;
        s.MaxHullDam = c.maxHullDam;
        target->HitShield(&s, point);
        target->Hit(&s, &point, nullptr);
        EXPECT_FLOAT_EQ(s.DamFact, c.damFact);
        EXPECT_NEAR(Hull(), c.hull, 1e-3);
        EXPECT_FLOAT_EQ(target->ShieldDevice->Integrity, c.integrity);
        EXPECT_FLOAT_EQ(target->FullCap, c.fullCap);
        EXPECT_FLOAT_EQ(bay->UDev->Reserve, c.reserve);
    }
}

// Ionisation sets a device's damage to a share of its HPmax; only a full
// hit (DamFact exactly 1) may destroy it outright.
TEST_F(Damage, IonisationDestroysOnlyOnAFullHit) {
    universe_->EnergySystem.IonizingDestroyFactor = 1;  // always, when allowed
    const float devMax = laser->DevType()->HPmax;
    for (const float fact : {1.0f, 0.5f}) {
        laser->UDev->HPrecent = 0;
        target->SetHullDamage(0);
        TShot s;
        Aim(s);
        s.DamFact = fact;
        s.TargetDev = laser;
        s.IonizeDevice = 0.6f;
        target->Hit(&s, nullptr, nullptr);
        const float want = fact == 1.0f ? devMax : fact * 0.6f * devMax;
        EXPECT_FLOAT_EQ(laser->UDev->HPrecent, want) << "DamFact " << fact;
        // The hull takes 0.7 .. 1.3 x DamFact x IonizingHPDamage.
        EXPECT_GE(Hull(), 0.7f * fact * 10 - 1e-4f);
        EXPECT_LT(Hull(), 1.3f * fact * 10);
        EXPECT_FLOAT_EQ(laser->RepairDisabTime, 3);
    }
    // An ionisation share below the present damage leaves it.
    laser->UDev->HPrecent = 150;
    TShot s;
    Aim(s);
    s.DamFact = 0.5f;
    s.TargetDev = laser;
    s.IonizeDevice = 0.6f;
    target->Hit(&s, nullptr, nullptr);
    EXPECT_FLOAT_EQ(laser->UDev->HPrecent, 150);
}

// An absorber class turns hits into reserve and takes nothing else, unless
// the shot drains reserves.
TEST_F(Damage, AbsorberGainsReserveAndLosesNothingElse) {
    target->uShip->Class->Absorb = 0.1f;
    TShot s;
    Aim(s);
    s.DamageHull = 55;  // 50 past the armour
    s.DamageEnergy = 30;
    s.DamageDevice = 20;
    s.TargetDev = laser;
    s.CrisisOut = 0.5f;
    s.IonizeDevice = 1;
    const float before = Credited();
    target->Hit(&s, &point, nullptr);
    EXPECT_FLOAT_EQ(bay->UDev->Reserve, 40 + (50 + 30 + 20) * 0.1f);
    EXPECT_FLOAT_EQ(Hull(), 0);
    EXPECT_FLOAT_EQ(laser->UDev->HPrecent, 0);
    EXPECT_FLOAT_EQ(target->ShieldDevice->Integrity, 300);
    EXPECT_FLOAT_EQ(target->FullCap, 1);
    EXPECT_FLOAT_EQ(Credited(), before);
    // A draining shot takes reserve instead.
    s.ReserveConsOut = 8;
    s.DamFact = 0.5f;
    target->Hit(&s, &point, nullptr);
    EXPECT_FLOAT_EQ(bay->UDev->Reserve, 50 - 4);
}

// The destruction of a ship earns its shooter a kill credit once, however
// often it is hit afterwards; same-race hits credit nothing.
TEST_F(Damage, CreditGoesToOtherRacesAndAKillCountsOnce) {
    const float hpMax = target->HPmax();
    target->SetHullDamage(hpMax - 10);
    TShot s;
    Aim(s);
    s.DamageHull = 25;  // 20 past the armour
    float before = Credited();
    target->Hit(&s, &point, nullptr);
    EXPECT_FLOAT_EQ(Hull(), hpMax);
    EXPECT_EQ(target->KillCounted, 1);
    EXPECT_FLOAT_EQ(Credited() - before, 20 / 100.0f + hpMax / 1000.0f);
    before = Credited();
    target->Hit(&s, &point, nullptr);
    EXPECT_FLOAT_EQ(Credited() - before, 20 / 100.0f);

    // A ship of the target's own race.
    Fresh();
    RaiseShield(40);
    TShip* mate = ShipWith(1, 2, {1}, "Mate");
    TShot f;
    Aim(f);
    f.Ship = mate;
    f.DamageShield = 30;
    f.PenetrateShield = 100;
    f.DamageHull = 105;
    f.DamageDevice = 50;
    f.TargetDev = laser;
    target->HitShield(&f, point);
    target->Hit(&f, &point, nullptr);
    EXPECT_FLOAT_EQ(Hull(), 100);  // the damage itself lands
    EXPECT_FLOAT_EQ(target->ShieldPointsRemain, 500);
    EXPECT_FLOAT_EQ(target->DevPointsRemain, 1000);
    EXPECT_FLOAT_EQ(mate->DamageDealt + mate->CrewPoints.Tally[0], 0);
    // The same shot from another race earns shield and device credit.
    before = Credited();
    Aim(f);
    f.DamageShield = 30;
    f.TargetDev = laser;
    target->HitShield(&f, point);
    target->Hit(&f, &point, nullptr);
    EXPECT_FLOAT_EQ(target->ShieldPointsRemain, 470);
    EXPECT_FLOAT_EQ(target->DevPointsRemain, 950);
    EXPECT_GT(Credited(), before + 30 / 300.0f);
}

// The host's side of a session: what the battle credits to the player
// records, by record.
class CreditsLink : public TNetLink {
public:
    bool HostSession() const override { return true; }
    bool InSession() const override { return true; }
    bool IsClient() const override { return false; }
    void Append(const uint8_t*, size_t) override {}
    void Send(const uint8_t*, size_t) override {}
    void CreditPlayer(int slot, float gain, int kills) override {
        gains[slot] += gain;
        kills_[slot] += kills;
    }
    std::map<int, float> gains;
    std::map<int, int> kills_;
};

// On the host the credit goes to the shooter's player record instead of
// its crew: the damage as gain, a kill once to the shooter's record, and
// the destroyed ship's player loses HPmax / 200 of its gain; a ship
// disabled counts as killed. A launched craft of a player's carrier costs
// that player 15 when it is shot down.
TEST_F(Damage, OnTheHostKillsAndGainsGoToThePlayerRecords) {
    CreditsLink link;
    SetTNetLink(&link);
    const float hpMax = target->HPmax();
    shooter->PlayerIndex = 0;
    target->PlayerIndex = 3;
    target->SetHullDamage(hpMax - 10);
    TShot s;
    Aim(s);
    s.DamageHull = 25;  // 20 past the armour: the ship is destroyed
    target->Hit(&s, &point, nullptr);
    target->Hit(&s, &point, nullptr);
    EXPECT_EQ(link.kills_[0], 1) << "a kill counts once";
    EXPECT_EQ(link.kills_[3], 0);
    EXPECT_FLOAT_EQ(link.gains[0], 2 * 20 / 100.0f + hpMax / 1000.0f);
    EXPECT_FLOAT_EQ(link.gains[3], -hpMax / 200.0f);
    EXPECT_FLOAT_EQ(shooter->CrewPoints.Tally[0], 0) << "the crew's tally is single player's";

    // A ship disabled on the host counts as a kill before its hull is gone.
    Fresh();
    link.gains.clear();
    link.kills_.clear();
    shooter->PlayerIndex = 1;
    target->PlayerIndex = -1;
    for (TDevice* d = target->FirstDevice(); d; d = d->Next)
        if (d != laser) d->UDev->HPrecent = d->DevType()->HPmax;
    TShot d;
    Aim(d);
    d.DamageHull = 25;
    d.DamageDevice = 10000;
    d.TargetDev = laser;
    target->Hit(&d, &point, nullptr);
    EXPECT_LT(Hull(), hpMax);
    EXPECT_EQ(link.kills_[1], 1);

    // A craft of player 2's carrier shot down.
    TShip* craft = ShipWith(2, 2, {1}, "Craft");
    TShot launch;
    craft->CarrierShot = &launch;
    craft->CraftKind = 4;
    craft->PlayerIndex = 2;
    craft->SetHullDamage(craft->HPmax() - 1);
    link.gains.clear();
    s.DamageHull = 50;
    craft->Hit(&s, &point, nullptr);
    EXPECT_FLOAT_EQ(link.gains[2], -15.0f);
    craft->CarrierShot = nullptr;
    SetTNetLink(nullptr);
}

// A protected ship shows the hit but keeps its hull, devices and shield.
TEST_F(Damage, ProtectedShipsAndGateJumpsTakeNoDamage) {
    RaiseShield(40);
    TShot s;
    Aim(s);
    s.DamageShield = 30;
    s.PenetrateShield = 100;
    s.DamageHull = 105;
    s.DamageDevice = 40;
    s.TargetDev = laser;
    target->Undamageable = 1;
    target->HitShield(&s, point);
    target->Hit(&s, &point, nullptr);
    EXPECT_FLOAT_EQ(Hull(), 0);
    EXPECT_FLOAT_EQ(laser->UDev->HPrecent, 0);
    EXPECT_FLOAT_EQ(target->ShieldDevice->Integrity, 300);
    target->Undamageable = 0;
    int gate = 0;
    target->JumpPoint = &gate;
    target->ApplyDamage(100, 40, laser, &point, nullptr, 1);
    EXPECT_FLOAT_EQ(Hull(), 0);
    target->JumpPoint = nullptr;
}

// The impact effect of a hull hit takes the ship's effect colours, its
// cloak opacity and its velocity (with twice the star's push near the
// location's star); on the followed ship, which the camera
// sees up close, it carries the close-view light.
TEST_F(Damage, ImpactsTakeTheShipsColoursAndLightTheFollowedShip) {
    ASSERT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
    battle_->EfxBase = ::EfxBase;
    const UShipClass* cls = target->uShip->Class;
    ASSERT_GT(cls->ImpactEfx.effect, 0);
    target->Velocity = MakeVector(5, 0, -2);
    target->CloakOpac = 0.75f;
    auto newest = [&]() -> SEfx* {
        SEfx* last = nullptr;
        for (SEntity* e = battle_->Entities.First; e; e = e->NextInScene)
            if (e->Type == ENT_EFX) last = static_cast<SEfx*>(e);
        return last;
    };
    float a[4], b[4];
    weapons::ShipEffectColours(target, a, b);
    for (bool followed : {false, true}) {
        SCOPED_TRACE(followed);
        battle_->Followed = followed ? target : nullptr;
        SEfx* before = newest();
        target->ApplyDamage(50, 0, nullptr, &point, nullptr, 1);
        SEfx* e = newest();
        ASSERT_NE(e, before) << "an impact effect";
        EXPECT_EQ(e->LightOn, followed ? 1 : 0);
        if (followed) {
            EXPECT_FLOAT_EQ(e->LightRange, 100000);
            EXPECT_FLOAT_EQ(e->LightFactor, 0.5f);
            const float light[4] = {56, 80, 0, 1};
            for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(e->LightColour[i], light[i]) << i;
        }
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(e->ModColor[i], a[i]) << i;
            EXPECT_FLOAT_EQ(e->ModColorB[i], b[i]) << i;
        }
        EXPECT_FLOAT_EQ(e->Opacity, 0.75f);
        EXPECT_FLOAT_EQ(e->Velocity.x, 5);
        EXPECT_FLOAT_EQ(e->Velocity.z, -2);
    }
    battle_->Followed = nullptr;
    // Near the location's star the effect drifts with twice its push too.
    battle_->Star.Intensity = 0.5f;
    target->StarPull = MakeVector(0, -20, 0);
    target->ApplyDamage(50, 0, nullptr, &point, nullptr, 1);
    const SEfx* e = newest();
    EXPECT_FLOAT_EQ(e->Velocity.x, 5);
    EXPECT_FLOAT_EQ(e->Velocity.y, -40);
    EXPECT_FLOAT_EQ(e->Velocity.z, -2);
    battle_->Star = TLocationStar{};
    battle_.reset();
    DestroyEffectsDatabase();
}

// The setters keep their ranges and answer NaN with nothing.
TEST_F(Damage, SettersClampAndRefuseNaN) {
    target->SetHullDamage(-5);
    EXPECT_FLOAT_EQ(Hull(), 0);
    target->SetHullDamage(1e9f);
    EXPECT_FLOAT_EQ(Hull(), target->HPmax());
    target->SetHullDamage(std::nanf(""));
    EXPECT_FALSE(std::isnan(Hull()));
    target->ShieldDirty = 0;
    target->SetShieldIntegrity(1e9f);
    EXPECT_FLOAT_EQ(target->ShieldDevice->Integrity, target->ShieldDevice->DevType()->v.shield.MaxIntegrity);
    EXPECT_EQ(target->ShieldDirty, 1);
    target->ShieldDevice->DevType()->v.shield.MaxIntegrity = 0;
    target->SetShieldIntegrity(50);
    EXPECT_FLOAT_EQ(target->ShieldDevice->Integrity, 0);
}

// A ship stays in the fight with a working engine, or a working weapon
// together with a working special device, or (when launchers count) a
// launcher; one without devices is disabled.
TEST_F(Damage, DisabledFollowsTheWorkingDevices) {
    auto& types = universe_->DeviceTypes;
    types[3].Sets[70] = 1;                   // the shield is a special device
    // The strike wing launches fighters of the corvette class.
    types[6].v.weapon.End[0].effect = 5;
    types[6].v.weapon.Travel[0].effect = 3;
    types[6].v.weapon.Travel[1].effect = 1;
    TShip* s = ShipWith(2, 2, {1, 3, 4, 6});
    TDevice* weapon = DeviceOfCategory(s, 1);
    TDevice* shield = DeviceOfCategory(s, 2);
    TDevice* engine = DeviceOfCategory(s, 3);
    auto wreck = [](TDevice* d, bool broken) { d->UDev->HPrecent = broken ? d->DevType()->HPmax : 0; };
    const struct {
        bool weapon, shield, engine;
        bool disabled, disabledCountingLaunchers;
    } rows[] = {
        {false, false, false, false, false},  // all working
        {false, false, true, false, false},   // weapon and special device
        {false, true, true, true, false},     // weapon alone; the launcher keeps it
        {true, false, true, true, false},     // special device alone
        {true, true, false, false, false},    // the engine alone
    };
    for (const auto& r : rows) {
        wreck(weapon, r.weapon);
        wreck(shield, r.shield);
        wreck(engine, r.engine);
        EXPECT_EQ(s->IsDisabled(false), r.disabled) << r.weapon << r.shield << r.engine;
        EXPECT_EQ(s->IsDisabled(true), r.disabledCountingLaunchers) << r.weapon << r.shield << r.engine;
    }
    TShip* bare = ShipWith(2, 2, {});
    EXPECT_TRUE(bare->IsDisabled(true));
}

}  // namespace
