// Shots: the hit chance, area blast factors, projectiles that a shield
// stops, a rammer wrecked by its own hit, the fire record's bytes, and the
// TSHOT block with its errors.
#include <cstring>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "engine/effects/defxbase.h"
#include "engine/scene/picking.h"
#include "engine/shields/sshield.h"
#include "support/savetext.h"
#include "weaponfixture.h"

using namespace weapontest;
using shiptest::RecordingNet;

namespace {

using Shots = WeaponFixture;

// The hit chance of a direct-fire shot from the BASEHITCHANCE entry, the
// target's booster level and a fixed Precision; negative refuses.
TEST_F(Shots, HitChanceTable) {
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {0, 0, 1000});
    TWeapon* w = WeaponOf(a);
    w->FireRangeClass = 1;
    const struct {
        float entry, booster;
        bool precisionSet;
        float precision;
        float expected;  // < 0: refused
        const char* what;
    } cases[] = {
        {0.5f, 1.0f, false, 0, 0.5f, "moving target: the entry"},
        {0.5f, 0.01f, false, 0, 1.0f, "stationary target: certain"},
        {1.0f, 0.04f, false, 0, 1.0f, "stationary, entry 1: certain"},
        {1.5f, 0.01f, false, 0, 1.5f, "an entry above 1 stays"},
        {0.3f, 0.05f, false, 0, 0.3f, "booster at 0.05 is moving"},
        {0.0f, 0.01f, false, 0, -1, "entry 0 refuses even a stationary target"},
        {0.5f, 1.0f, true, 0.2f, 0.2f, "Precision overrides"},
        {0.0f, 1.0f, true, 0.7f, 0.7f, "Precision overrides an entry of 0"},
        {0.9f, 1.0f, true, 0.0f, -1, "Precision 0 refuses"},
    };
    for (const auto& c : cases) {
        universe_->BaseHitChance[1][1][1] = c.entry;
        b->CurBoosterSoundLevel = c.booster;
        w->PrecisionSet = c.precisionSet;
        w->Precision = c.precision;
        TShot shot;
        shot.Ship = a;
        shot.Target = b;
        shot.Travel.Kind = TRAVEL_BEAM;
        shot.WEnd.Kind = END_HIT;
        const float p = shot.ComputeHitChance(w);
        if (c.expected < 0)
            EXPECT_LT(p, 0) << c.what;
        else
            EXPECT_FLOAT_EQ(p, c.expected) << c.what;
    }
    // Through a salvo: a refused shot keeps the charge and the rounds.
    universe_->BaseHitChance[1][1][1] = 0;
    w->PrecisionSet = false;
    TWeapon* armed = Armed(a, b);
    armed->SetAmmo(3);
    armed->Fire();
    EXPECT_EQ(armed->Shots.Count, 0);
    EXPECT_EQ(armed->Ammo(), 3u);
    EXPECT_EQ(armed->EnergyStored, 10.0f);
}

// An area blast of radius R: a ship at R takes the full factor, at 2R a
// quarter, at 3.2R (below 0.1) it is skipped.
TEST_F(Shots, AreaBlastFactorsFallWithTheSquareOfTheDistance) {
    const float R = 300;
    const struct {
        float distance, factor;
    } cases[] = {{0, 1}, {R, 1}, {2 * R, 0.25f}, {3.2f * R, 0}};
    TShot blast;
    blast.Battle = battle_.get();
    std::vector<TShip*> ships;
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(TShot::BlastFactor(c.distance, R), c.factor ? c.factor : 1 / (3.2f * 3.2f));
        ships.push_back(ShipAt(kEnemy, {c.distance, 0, 0}));
    }
    TShip* raceless = ShipAt(-1, {0, 0, R});
    ASSERT_FALSE(raceless->HasRace());
    const std::vector<TShot::BlastVictim> victims = blast.AreaVictims(R);
    ASSERT_EQ(victims.size(), 3u) << "the ship at 3.2R and the ship without race are skipped";
    for (size_t i = 0; i < victims.size(); ++i) {
        EXPECT_EQ(victims[i].ship, ships[i]);
        EXPECT_FLOAT_EQ(victims[i].factor, cases[i].factor);
    }
    EXPECT_EQ(TShot::BlastFactor(100, 0), 0.0f) << "no radius: nothing";
}

// A blinding pulse raises (never lowers) the blind times of the ships it
// reaches by its factor times Blinder times the SCANNING values.
TEST_F(Shots, ABlindingPulseRaisesBlindTimesByDistance) {
    const float R = 200;
    universe_->Scanning.DetectBlind = 10;
    universe_->Scanning.IdentBlind = 20;
    universe_->Scanning.ScanBlind = 40;
    Type().v.weapon.Blinder = 2;
    TShip* a = ShipAt(kOwn, {0, 0, -5000}, {1});
    TShip* atR = ShipAt(kEnemy, {R, 0, 0});
    TShip* at2R = ShipAt(kEnemy, {0, 2 * R, 0});
    TShip* far = ShipAt(kEnemy, {0, 0, 4 * R});
    TShip* blinded = ShipAt(kEnemy, {0, 0, R});
    blinded->DetectBlindTime = 100;  // already longer: stays
    TShot pulse;
    pulse.Battle = battle_.get();
    pulse.Ship = a;
    pulse.Weapon = WeaponOf(a);
    pulse.WEnd = {END_BLIND, R, 0, 0};
    pulse.Impact();
    EXPECT_FLOAT_EQ(atR->DetectBlindTime, 20);
    EXPECT_FLOAT_EQ(atR->IdentBlindTime, 40);
    EXPECT_FLOAT_EQ(atR->ScanBlindTime, 80);
    EXPECT_FLOAT_EQ(at2R->DetectBlindTime, 0.25f * 20);
    EXPECT_EQ(far->DetectBlindTime, 0.0f) << "factor below 0.1";
    EXPECT_FLOAT_EQ(blinded->DetectBlindTime, 100);
    EXPECT_FLOAT_EQ(blinded->IdentBlindTime, 40);
    pulse.Weapon = nullptr;
}

// A projectile whose whole damage a shield bubble absorbs stops at the
// bubble and never reaches the target.
TEST_F(Shots, AShieldThatAbsorbsAProjectileWhollyStopsItShort) {
    Type().v.weapon.PenetrateShield = 0;
    Type().v.weapon.DamageShield = 50;
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {0, 0, 1000}, {3});
    ASSERT_TRUE(b->CreateShieldBubble(200));
    ASSERT_NE(b->Shield, nullptr);
    b->Shield->Shown = 1;
    b->ShieldCollapsed = 0;
    b->ShieldDefense[1] = 1000;  // far above any penetration
    if (b->ShieldDevice) b->ShieldDevice->Integrity = 1000;
    const float hull = b->HullPoints();
    TWeapon* w = Armed(a, b);
    w->Fire();
    ASSERT_EQ(w->Shots.Count, 1);
    TShot* s = w->Shots.First;
    ASSERT_TRUE(s->Hit);
    float closest = 1e9f;
    for (int i = 0; i < 400 && w->Shots.Count; ++i) {
        closest = std::min(closest, VectorLength(VectorSub(s->WorldPos, b->WorldPos)));
        Fly(w, 0.05f);
    }
    EXPECT_EQ(w->Shots.Count, 0) << "the shot ended";
    EXPECT_GE(closest, 190.0f) << "it never flew inside the bubble";
    EXPECT_EQ(b->HullPoints(), hull) << "the hull took nothing";
}

// A rammer flies into its target as the shot: a hit leaves it with three
// quarters of the target's velocity and its hull used up to its class's
// HPmax (a negative HPmax counts as 0), which wrecks it.
TEST_F(Shots, ARammerTakesTheTargetsMotionAndIsWreckedByItsHit) {
    SetPhases({0, 0, 0, 0}, {TRAVEL_RAM, 100, 0, 0}, {END_HIT, 0, 0, 0});
    struct Case {
        float hpMax;
        float hull;  // the rammer's hull damage points afterwards
    } cases[] = {{1000, 1000}, {-5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hpMax);
        universe_->ShipClasses[1].HPmax = c.hpMax;
        TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
        TShip* b = ShipAt(kEnemy, {0, 0, 300}, {});
        const Vector3 v{40, 0, -8};
        b->MvPos.Set(b->MvPos.Position, v, Vector3{});
        a->HullChanged = 0;
        TWeapon* w = Armed(a, b);
        w->Fire();
        ASSERT_EQ(w->Shots.Count, 1);
        ASSERT_TRUE(w->Shots.First->Hit);
        for (int i = 0; i < 200 && w->Shots.Count; ++i) Fly(w, 0.05f);
        EXPECT_EQ(w->Shots.Count, 0) << "the run ended with the hit";
        const Vector3 got = a->MvPos.GetVelocity();
        EXPECT_NEAR(got.x, 0.75f * v.x, 1e-4f);
        EXPECT_NEAR(got.y, 0.75f * v.y, 1e-4f);
        EXPECT_NEAR(got.z, 0.75f * v.z, 1e-4f);
        EXPECT_FLOAT_EQ(a->HullPoints(), c.hull);
        EXPECT_EQ(a->HullChanged, c.hull > 0 ? 1 : 0) << "a change is sent again";
        if (c.hull > 0) {
            a->UpdateHull();
            EXPECT_EQ(a->State.Condition, 2) << "wrecked";
        }
        delete a;
        delete b;
    }
}

// The line of fire goes by the ships' own collision volumes, the nearest
// on the ray first: a ship whose volume lies beside the line, or beyond
// the target's near side, or that has no volume is in nobody's way, though
// a sphere of its radius would cross the line before 0.99 of the way.
TEST_F(Shots, TheLineOfFireMeetsCollisionVolumesNotRadii) {
    // The volume of a ship: an ellipsoid with the half axes about its
    // position.
    auto volume = [](TShip* s, const Vector3& halfAxes) {
        auto* v = static_cast<SSphericIsect*>(s->Intersector);
        ASSERT_NE(v, nullptr);
        v->SetVolume(MultiplyMatrix(ScalingMatrix(halfAxes.x, halfAxes.y, halfAxes.z),
                                    TranslationMatrixFromVector(s->WorldPos)));
    };
    struct Case {
        const char* what;
        Vector3 at;        // the third ship's position
        float radius;      // its radius
        Vector3 halfAxes;  // its volume (x 0: none)
        bool fires;
    } cases[] = {
        {"nothing in the way", {0, 0, -3000}, 50, {50, 50, 50}, true},
        {"a ship on the line", {0, 0, 500}, 50, {50, 50, 50}, false},
        {"a long thin ship beside the line", {150, 0, 500}, 400, {20, 20, 400}, true},
        {"a ship behind the target's front", {0, 0, 975}, 10, {10, 10, 10}, true},
        {"a ship without a collision volume", {0, 0, 500}, 50, {0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
        TShip* b = ShipAt(kEnemy, {0, 0, 1000});
        TShip* o = ShipAt(kEnemy, c.at);
        o->Radius = c.radius;
        volume(a, {50, 50, 50});
        volume(b, {50, 50, 50});
        if (c.halfAxes.x > 0) {
            volume(o, c.halfAxes);
        } else {
            delete o->Intersector;
            ASSERT_EQ(o->Intersector, nullptr);
        }
        EXPECT_EQ(TShot::LineOfFireBlocked(battle_.get(), a, b), !c.fires);
        TWeapon* w = Armed(a, b);
        w->Fire();
        EXPECT_EQ(w->Shots.Count, c.fires ? 1 : 0);
        EXPECT_EQ(w->EnergyStored, c.fires ? 0.0f : 10.0f) << "a refused shot costs nothing";
        // A ship that need not go round others fires through them.
        if (!c.fires) {
            a->GoRound = 0;
            w->Fire();
            EXPECT_EQ(w->Shots.Count, 1);
        }
        delete o;
        delete b;
        delete a;
    }
}

// A craft docked on a ship's shield (kind 8) is hit by craft only from
// above its back: any other craft holds its fire for half a second; a full
// ship fires from anywhere.
TEST_F(Shots, CraftHitADockedShieldCraftOnlyFromAbove) {
    TShot carrier;  // the shooter's launch record: it flies as a craft
    struct Case {
        const char* what;
        Vector3 from;  // the shooter, the docked craft at the origin
        bool craft;
        bool fires;
    } cases[] = {
        {"a craft straight above", {0, 800, 0}, true, true},
        {"a craft beside it", {800, 0, 0}, true, false},
        {"a craft below it", {0, -800, 0}, true, false},
        {"a ship beside it", {800, 0, 0}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TShip* a = ShipAt(kOwn, c.from, {1});
        TShip* b = ShipAt(kEnemy, {0, 0, 0});
        a->GoRound = 0;
        if (c.craft) a->CarrierShot = &carrier;
        b->CraftKind = END_ASSAULT_SHIELD;
        b->State.Docking = 4;
        b->SBoxedEntity::Prepare();  // its box, in whose space "above" is measured
        WeaponOf(a)->SetAmmo(5);
        TWeapon* w = Armed(a, b);
        w->Suspend = 0;
        w->Fire();
        EXPECT_EQ(w->Shots.Count, c.fires ? 1 : 0);
        EXPECT_FLOAT_EQ(w->Suspend, c.fires ? 0.0f : 0.5f);
        // Not docked: hit from anywhere.
        b->State.Docking = 0;
        w = Armed(a, b);
        w->Fire();
        EXPECT_EQ(w->Shots.Count, c.fires ? 2 : 1);
        a->CarrierShot = nullptr;
        delete a;
        delete b;
    }
}

// The target's engineering crew keeps its devices out of the way: its
// repair factor above 1 comes off the weapon's device hit chance.
TEST_F(Shots, TheTargetsDeviceProtectionLowersTheDeviceHitChance) {
    Type().v.weapon.DeviceHitChance = 1.0f;
    struct Case {
        float protection;  // the target's repair factor
        bool devicesHit;
    } cases[] = {{1.0f, true}, {1.5f, true}, {2.0f, false}};
    // Shots from all round the target: some see its devices' hit points.
    const Vector3 sides[] = {{0, 0, -2000}, {0, 0, 2000}, {2000, 0, 0}, {-2000, 0, 0}, {0, 2000, 0}, {0, -2000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protection);
        TShip* b = ShipAt(kEnemy, {0, 0, 0}, {3, 4, 7});
        b->CrewRepairFactor = c.protection;
        int hits = 0, onDevices = 0;
        for (const Vector3& side : sides) {
            TShip* a = ShipAt(kOwn, side, {1});
            a->GoRound = 0;
            WeaponOf(a)->SetAmmo(100);
            for (int i = 0; i < 10; ++i) {
                TWeapon* w = Armed(a, b);
                const int before = w->Shots.Count;
                w->Fire();
                ASSERT_EQ(w->Shots.Count, before + 1);
                TShot* s = w->Shots.Last;
                hits += s->Hit;
                onDevices += s->TargetDev != nullptr;
            }
            delete a;
        }
        ASSERT_GT(hits, 50) << "certain hits on a standing target";
        if (c.devicesHit)
            EXPECT_GT(onDevices, 0);
        else
            EXPECT_EQ(onDevices, 0);
        if (c.protection == 1.5f) EXPECT_LT(onDevices, hits) << "half the chance";
        delete b;
    }
}

// Fire at the player's craft warns the ships they belong to: a fighter's
// mother ship (warning 33, about its squadron) and an evacuation boat's
// destination (warning 5); fire at a full ship warns that ship.
TEST_F(Shots, FireAtThePlayersCraftWarnsTheShipsTheyBelongTo) {
    universe_->PlayersRace = kOwn;
    struct Case {
        int kind;  // the target's craft kind (0: a full ship)
        int warning;
        int warned;  // 0 the target, 1 the mother ship, 2 the boat's destination
    } cases[] = {{0, 24, 0}, {END_FIGHTER, 33, 1}, {END_BOAT, 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        TShip* enemy = ShipAt(kEnemy, {0, 0, -2000}, {1});
        TShip* craft = ShipAt(kOwn, {0, 0, 0});
        TShip* mother = ShipAt(kOwn, {3000, 0, 0}, {1});
        TShip* home = ShipAt(kOwn, {-3000, 0, 0});
        for (TShip* s : {craft, mother, home}) {
            s->SetBehaviour(s->Behaviour());
            ASSERT_NE(s->Warnings, nullptr);
        }
        craft->CloakOpac = 0.5f;
        TShot launch;
        launch.Ship = mother;
        launch.Weapon = WeaponOf(mother);
        launch.Target = home;
        if (c.kind) {
            craft->CarrierShot = &launch;
            craft->CraftKind = c.kind;
        }
        TWeapon* w = Armed(enemy, craft);
        w->Fire();
        ASSERT_EQ(w->Shots.Count, 1);
        TShip* warned = c.warned == 0 ? craft : c.warned == 1 ? mother : home;
        const WarningEntry* e = warned->Warnings->Find(c.warning);
        ASSERT_NE(e, nullptr);
        if (c.warned == 1) EXPECT_EQ(e->Subject, launch.Weapon) << "about the squadron";
        for (TShip* s : {craft, mother, home})
            if (s != warned) EXPECT_EQ(s->Warnings->Entries.Count, 0);
        craft->CarrierShot = nullptr;
        launch.Weapon = nullptr;
        for (TShip* s : {enemy, craft, mother, home}) delete s;
    }
}

// A unit's attack reveals it to the target's race: detected, identified and
// scanned, each unless that flag is disabled or blinded for the race; not
// when the attacker is no unit, the target is not present, the races are
// the same, or the attacker's scan state for the race is frozen.
TEST_F(Shots, AnAttackRevealsTheAttackerToTheTargetsRace) {
    struct Case {
        const char* what;
        int shooterUnit;
        bool targetPresent, sameRace, frozen;
        bool detectOff, identBlind, scanOff;
        int detected, identified, scanned;
    } cases[] = {
        {"a unit's hit reveals it", 3, true, false, false, false, false, false, 1, 1, 1},
        {"no unit: nothing", 0, true, false, false, false, false, false, 0, 0, 0},
        {"target not present: nothing", 3, false, false, false, false, false, false, 0, 0, 0},
        {"same race: nothing", 3, true, true, false, false, false, false, 0, 0, 0},
        {"scan state frozen: nothing", 3, true, false, true, false, false, false, 0, 0, 0},
        {"detection disabled", 3, true, false, false, true, false, false, 0, 1, 1},
        {"identification blinded", 3, true, false, false, false, true, false, 1, 0, 1},
        {"scanning disabled", 3, true, false, false, false, false, true, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int targetRace = c.sameRace ? kOwn : kEnemy;
        TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
        TShip* b = ShipAt(targetRace, {0, 0, 1000});
        a->UnitSlot = c.shooterUnit;
        b->BehaviourFlags[4] = c.targetPresent;
        a->ScanFrozen[targetRace] = c.frozen;
        a->DetectDisabled[targetRace] = c.detectOff;
        a->IdentBlindTime = c.identBlind ? 5 : 0;
        a->ScanDisabled[targetRace] = c.scanOff;
        TWeapon* w = Armed(a, b);
        w->Fire();
        ASSERT_EQ(w->Shots.Count, 1) << "the shot was fired";
        EXPECT_EQ(int(a->Detected[targetRace]), c.detected);
        EXPECT_EQ(int(a->Identified[targetRace]), c.identified);
        EXPECT_EQ(int(a->Scanned[targetRace]), c.scanned);
        delete a;
        delete b;
    }
}

// A hit aims where the line from the firing ship meets the hull mesh, a
// swarm somewhere inside the middle 70 percent of its box, and a ship
// without a mesh at its centre.
TEST_F(Shots, HitsAimAtTheHullMeshOrAmongASwarmsUnits) {
    TShip* a = ShipAt(kOwn, {0, 0, -3000}, {1});
    TShip* hull = ShipAt(kEnemy, {0, 0, 0});
    ASSERT_NE(hull->Mesh, nullptr);
    TShot shot;
    shot.Ship = a;
    shot.Target = hull;
    shot.Hit = true;
    shot.ChooseTargetPoint(nullptr);
    const Vector3 p = shot.TargetPoint;
    const Vector3 from = TransformCoord(a->WorldPos, InverseMatrix(hull->World));
    // On the line to the centre, on the mesh.
    const Vector3 along = NormalizedVector(VectorScale(from, -1));
    EXPECT_LT(VectorLength(VectorCross(NormalizedVector(VectorSub(p, from)), along)), 1e-3f);
    float t = 0;
    ASSERT_TRUE(hull->Mesh->IntersectRay(from, VectorScale(from, -1), &t));
    EXPECT_NEAR(VectorLength(VectorSub(p, from)), t * VectorLength(from), 0.5f);
    EXPECT_GT(p.z, hull->Mesh->BoxMin.z - 0.5f);
    EXPECT_LT(VectorLength(p), VectorLength(VectorSub(hull->Mesh->BoxMax, hull->Mesh->BoxMin)));

    TShip* swarm = ShipWith(16, kEnemy, {});
    Place(swarm, {0, 0, 0});
    ASSERT_NE(swarm->Ufo, nullptr);
    const Vector3 lo = VectorScale(swarm->BoxMin, 0.7f), hi = VectorScale(swarm->BoxMax, 0.7f);
    shot.Target = swarm;
    Vector3 first{};
    bool varies = false;
    for (int i = 0; i < 20; ++i) {
        shot.ChooseTargetPoint(nullptr);
        const Vector3 q = shot.TargetPoint;
        for (float v : {q.x - std::min(lo.x, hi.x), std::max(lo.x, hi.x) - q.x, q.y - std::min(lo.y, hi.y),
                        std::max(lo.y, hi.y) - q.y, q.z - std::min(lo.z, hi.z), std::max(lo.z, hi.z) - q.z})
            EXPECT_GE(v, -1e-4f);
        if (i == 0) first = q;
        varies = varies || VectorLength(VectorSub(q, first)) > 1e-3f;
    }
    EXPECT_TRUE(varies) << "a new point every shot";

    TShip* bare = ShipAt(kEnemy, {0, 0, 0});
    DMesh* mesh = bare->Mesh;
    bare->Mesh = nullptr;
    shot.Target = bare;
    shot.ChooseTargetPoint(nullptr);
    EXPECT_EQ(VectorLength(shot.TargetPoint), 0.0f);
    bare->Mesh = mesh;
}

// A beam that meets a shield plays on it while it lasts: besides the hit
// of its absorbed damage, the shield shows a hit of strength 0.5 on its
// third layer at once and again every half to whole second.
TEST_F(Shots, ABeamOnAShieldShowsItsHitsWhileItLasts) {
    ASSERT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
    battle_->EfxBase = ::EfxBase;
    // A beam whose effect lasts: it plays for its whole second.
    SetPhases({0, 0, 0, 0}, {TRAVEL_BEAM, 6000, 27, 1.0f}, {END_HIT, 0, 0, 0});
    Type().v.weapon.Substance = 1;
    Type().v.weapon.DamageShield = 20;
    Type().v.weapon.PenetrateShield = 1000;
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {0, 0, 1000}, {3});
    b->Radius = 400;
    ASSERT_TRUE(b->CreateDeviceEffects(false));
    ASSERT_NE(b->Shield, nullptr);
    ASSERT_EQ(b->Shield->Bubble, nullptr) << "an ordinary shield";
    b->Visible = 1;
    b->Shield->Shown = 1;
    b->Shield->Fade = 0;
    b->ShieldCollapsed = 0;
    b->ShieldDefense[1] = 10;
    auto beamHits = [&] {
        int n = 0;
        for (const ShieldHit& h : b->Shield->Hits) n += h.Used && h.Layer == 2 && h.Strength == 0.5f;
        return n;
    };
    TWeapon* w = Armed(a, b);
    w->Fire();
    ASSERT_EQ(w->Shots.Count, 1);
    TShot* s = w->Shots.First;
    ASSERT_TRUE(s->Hit);
    ASSERT_EQ(s->BeamShield, b);
    EXPECT_GT(beamHits(), 0) << "at once";
    int shown = 0;
    float last = 0, t = 0, longest = 0;
    bool before = true;
    for (int i = 0; i < 40 && w->Shots.Count && s->Travelling; ++i) {
        b->Shield->Update(0.025f);  // hits end after their duration
        Fly(w, 0.025f, 0.025f);
        t += 0.025f;
        const bool now = beamHits() > 0;
        if (now && !before) {
            ++shown;
            if (last > 0) longest = std::max(longest, t - last);
            last = t;
        }
        before = now;
    }
    EXPECT_GE(shown, 1) << "again within the second";
    if (shown > 1) EXPECT_LE(longest, 1.0f + 0.05f);
    EXPECT_GE(last, 0.5f - 0.05f) << "not before half a second";
    battle_.reset();
    DestroyEffectsDatabase();
}

// The fire record, field by field.
TEST_F(Shots, FireRecordFieldByField) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {0, 0, 1000}, {4});
    TWeapon* w = Armed(a, b);
    w->SetAmmo(7);
    net.appended.clear();
    w->Fire();
    ASSERT_EQ(w->Shots.Count, 1);
    TShot* s = w->Shots.First;
    // A known device and hit point, then the record built again.
    s->TargetDev = b->FirstDevice();
    s->HitPointIndex = 2;
    s->DamBonus = 1.25f;
    s->Precision = 0.5f;
    s->Count = 3;
    uint8_t r[kFireRecordSize];
    s->BuildFireRecord(r);
    auto u16 = [&](int at) { return r[at] | (r[at + 1] << 8); };
    auto u32 = [&](int at) { return uint32_t(r[at] | (r[at + 1] << 8) | (r[at + 2] << 16) | (uint32_t(r[at + 3]) << 24)); };
    auto f32 = [&](int at) {
        float f;
        std::memcpy(&f, r + at, 4);
        return f;
    };
    EXPECT_EQ(u16(0), 1270);
    EXPECT_EQ(u16(2), UnitNumber(w));
    EXPECT_EQ(r[4], 0) << "no turret";
    EXPECT_EQ(u16(5), UnitNumber(b));
    EXPECT_EQ(u16(7), UnitNumber(b->FirstDevice()));
    EXPECT_EQ(r[9], 2);
    EXPECT_EQ(f32(10), 0.5f);
    EXPECT_EQ(r[14], s->Hit ? 1 : 0);
    EXPECT_EQ(f32(15), 1.25f);
    EXPECT_EQ(u16(19), 0) << "no body";
    EXPECT_EQ(u32(21), 6u) << "the weapon's count after the shot";
    EXPECT_EQ(u32(25), 3u);
    // The host appended the record of the shot as it was set up.
    ASSERT_EQ(RecordingNet::Ids(net.appended), std::vector<int>{1270});
    EXPECT_EQ(net.appended[0].size(), kFireRecordSize);
}

// ---------------------------------------------------------------- TSHOT

class ShotState : public WeaponFixture {
protected:
    std::string Write(TShot* s, const std::string& name) {
        const std::string path = (dir_.Path() / name).string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        s->WriteState(&f, 1);
        f.Close();
        return quarn::test::TempDir::Read(path);
    }
    // Reads a TSHOT block (the header word first) into a shot of the battle.
    void Read(TShot* s, const std::string& text) {
        CVReader r;
        ASSERT_TRUE(r.OpenMemory("shot.sav", text.data(), text.size()));
        char tok[TOKEN_BUFFER_SIZE];
        r.NextToken(tok);
        ASSERT_STREQ(tok, "TSHOT");
        s->InitForLoad(battle_.get());
        s->ReadState(&r);
    }
};

TEST_F(ShotState, WrittenReadAndWrittenAgainIsByteIdentical) {
    std::snprintf(Type().Mesh, sizeof Type().Mesh, "devices\\pulselaser");
    SetPhases({START_TURRET, 0, 0, 0}, {TRAVEL_PROJECTILE, 10, 0, 0}, {END_HIT, 0, 0, 0});
    Type().v.weapon.CannonMaxFireAng = 3.2f;  // every turret may fire
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {0, 0, 1000});
    TWeapon* w = Armed(a, b);
    ASSERT_GE(w->Cannons.Count, 2);
    w->Fire();
    ASSERT_EQ(w->Shots.Count, 1);
    TShot* s = w->Shots.First;
    ASSERT_NE(s->Cannon, nullptr);
    Fly(w, 0.5f);
    s->TargetDev = nullptr;
    s->WVelocity = {1.5f, -2, 0.25f};
    s->LastTarget = b;
    s->FlakDisabled = true;
    const std::string first = Write(s, "first.txt");
    for (const char* line : {"\tTSHOT\r\n", "\t\tHit\r\n", "\t\tTravelling\r\n", "\t\tFlakDisabled\r\n",
                             "\t\tWVelocity 1.5 -2 0.25\r\n", "\tEND\r\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;
    EXPECT_NE(first.find("\t\tTravel { 02 00 00 00 00 00 20 41 00 00 00 00 00 00 00 00 }\r\n"), std::string::npos)
        << first;

    auto* copy = new TShot();
    Read(copy, first);
    EXPECT_EQ(copy->Weapon, w);
    EXPECT_EQ(copy->Cannon, s->Cannon);
    EXPECT_EQ(w->Shots.Count, 2) << "the read shot joined its weapon";
    EXPECT_EQ(Write(copy, "second.txt"), first);
    copy->Release();
    EXPECT_EQ(w->Shots.Count, 1);
}

// A loaded craft is its shot's craft again: the battle built anew made a
// plain ship of the craft's universe ship, and the shot's "Body" line
// gives it back its launch record and its carrier shot, so that it saves
// as a craft and stays outside the race AIs.
TEST_F(ShotState, ABodyReadBackIsTheShotsCraftAgain) {
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* craft = ShipAt(kOwn, {0, 0, 300});
    TWeapon* w = WeaponOf(a);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(craft->LaunchRecord, nullptr);
    char text[160];
    std::snprintf(text, sizeof text, "TSHOT\r\n\tWeapon 0x%08X\r\n\tBody 0x%08X\r\n\tEND\r\n", w->GetID(),
                  craft->GetID());
    auto* shot = new TShot();
    Read(shot, text);
    EXPECT_EQ(shot->Body, craft);
    EXPECT_EQ(craft->LaunchRecord, shot);
    EXPECT_EQ(craft->CarrierShot, shot);
    EXPECT_FALSE(craft->IsAICapable());
    shot->Release();
    EXPECT_EQ(craft->LaunchRecord, nullptr) << "the released shot lets go of its craft";
}

// A block refused after its weapon line leaves the shot among its
// weapon's shots, so that the weapon, when it goes, lets go of it: the
// shot never names a weapon that is gone.
TEST_F(ShotState, AShotRefusedAfterItsWeaponLineIsAmongItsWeaponsShots) {
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TWeapon* w = WeaponOf(a);
    ASSERT_NE(w, nullptr);
    char text[160];
    std::snprintf(text, sizeof text, "TSHOT\r\n\tWeapon 0x%08X\r\n\tSubstance two\r\nEND\r\n", w->GetID());
    auto* shot = new TShot();
    SetInputErrorHook(quarn::test::ThrowInputError);
    const std::string error = quarn::test::ReadTextError(text, [&](CVReader*) { Read(shot, text); }, "shot.sav");
    SetInputErrorHook(nullptr);
    EXPECT_NE(error.find("Not an integer"), std::string::npos) << error;
    ASSERT_EQ(shot->Weapon, w);
    EXPECT_EQ(w->Shots.Count, 1);
    EXPECT_EQ(w->Shots.First, shot);
    delete a;
    EXPECT_EQ(shot->Weapon, nullptr);
    shot->Release();
}

TEST_F(ShotState, BadBlocksAreInputErrors) {
    std::snprintf(Type().Mesh, sizeof Type().Mesh, "devices\\pulselaser");
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TWeapon* w = WeaponOf(a);
    ASSERT_EQ(w->Cannons.Count, 2);
    char weapon[64];
    std::snprintf(weapon, sizeof weapon, "\tWeapon 0x%08X\r\n", w->GetID());
    const std::string W = weapon;
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"TSHOT\r\n" + W + "\tCannon 9\r\nEND\r\n", "Line: 3.*Invalid cannon index"},
        {"TSHOT\r\n" + W + "\tCannon 0\r\nEND\r\n", "Invalid cannon index"},
        {"TSHOT\r\n\tCannon 1\r\n" + W + "END\r\n", "Line: 2.*No weapon"},
        {"TSHOT\r\n\tStart { 01 02 03 }\r\nEND\r\n", "Line: 2.*Invalid phase record"},
        {"TSHOT\r\n\tWEnd { 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 }\r\nEND\r\n",
         "Invalid phase record"},
        {"TSHOT\r\n\tTravel { 0G 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 }\r\nEND\r\n", "Invalid phase record"},
        {"TSHOT\r\n\tTravel { 00 00", "Unexpected end of file"},
        {"TSHOT\r\n\tSubstance two\r\nEND\r\n", "Not an integer"},
        {"TSHOT\r\n\tWobble\r\nEND\r\n", "Invalid keyword"},
        {"TSHOT\r\n\t42\r\n", "Not an identifier"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                auto* s = new TShot();
                Read(s, c.text);
            },
            ::testing::ExitedWithCode(3), c.message)
            << c.text;
    }
}

}  // namespace
