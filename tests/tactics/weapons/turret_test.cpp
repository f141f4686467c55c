// Turrets on the demo corvette's weapon slot (the demo turret mesh: a base
// turning in yaw, a barrel in pitch): pitch limits, the rest aim without a
// target, the turn speed from the recharge time, invisible turrets of a
// weapon without mesh.
#include <cmath>

#include "tactics/movie/tmovie.h"
#include "weaponfixture.h"

using namespace weapontest;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180;

class Turrets : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        std::snprintf(Type().Mesh, sizeof Type().Mesh, "devices\\pulselaser");
        // Recharge time: EnergyIn 2 / Charge 1 x Period 1 = 2 seconds.
        Type().EnergyIn = 2;
        Type().v.weapon.Charge = 1;
    }
};

TEST_F(Turrets, AimIsClampedBetweenFiveAndEightyFiveDegrees) {
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TWeapon* w = WeaponOf(a);
    ASSERT_GE(w->Cannons.Count, 1);
    TCannon* c = w->Cannons.First;
    ASSERT_TRUE(c->CanTurn());
    const Matrix4 base = MultiplyMatrix(c->Local, a->World);
    const Vector3 centre = TransformCoord(c->Centre, base);
    // Points given in the turret's base frame: straight up, level, below,
    // and 30 degrees up.
    const struct {
        Vector3 local;
        float pitch;
    } cases[] = {{{0, 1000, 0}, 85 * kDeg},
                 {{0, 0, 1000}, 5 * kDeg},
                 {{0, -1000, 10}, 5 * kDeg},
                 {{0, std::sin(30 * kDeg) * 1000, std::cos(30 * kDeg) * 1000}, 30 * kDeg}};
    for (const auto& k : cases) {
        const Vector3 world = VectorAdd(centre, TransformNormal(k.local, base));
        const Vector3 aim = c->AimFor(&world);
        EXPECT_NEAR(aim.x, k.pitch, 1e-4f) << k.local.x << " " << k.local.y << " " << k.local.z;
        EXPECT_GE(aim.x, kCannonMinPitch);
        EXPECT_LE(aim.x, kCannonMaxPitch);
    }
    const Vector3 rest = c->AimFor(nullptr);
    EXPECT_NEAR(rest.x, 10 * kDeg, 1e-6f);
    EXPECT_EQ(rest.y, 0.0f);
}

// A turret that tracked its target points its barrel at it, whichever way
// the ship faces and wherever round it the target stands: the fire
// direction lies within a few degrees of the line to the target (level
// targets are 5 degrees under the lowest aim), so that even a narrow fire
// arc lets the turret fire. A mirrored bearing or an elevation counted
// from the vertical would point it away.
TEST_F(Turrets, ATrackingTurretPointsItsBarrelAtTheTarget) {
    Type().v.weapon.CannonMaxFireAng = 20 * kDeg;
    const struct {
        float heading;  // the ship's yaw, degrees
        Vector3 target;
    } cases[] = {{0, {0, 0, 2000}},     {0, {-2000, 0, 0}},    {0, {2000, 0, 300}},  {0, {300, 0, -2000}},
                 {0, {0, 1000, 1500}},  {90, {0, 0, -2000}},   {90, {0, 0, 2000}},   {-90, {-2000, 0, 100}},
                 {180, {500, 0, 2000}}, {90, {2000, 800, 0}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << k.heading << " target " << k.target.x << " " << k.target.y
                                        << " " << k.target.z);
        TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
        a->SetTransform({0, 0, 0}, {0, k.heading * kDeg, 0});
        a->World = a->Local;
        TShip* b = ShipAt(kEnemy, k.target);
        TWeapon* w = Armed(a, b);
        ASSERT_NE(w, nullptr);
        TCannon* c = w->Cannons.First;
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->CanTurn());
        w->EffTarget = b;
        for (int i = 0; i < 400; ++i) c->Update(0.05f);
        const Vector3 to = NormalizedVector(VectorSub(b->WorldPos, c->GetFirePosition()));
        EXPECT_GT(VectorDot(c->GetFireDirection(), to), std::cos(8 * kDeg));
        EXPECT_EQ(w->ChooseCannon(b->WorldPos), c);
    }
}

// A turret that had a target and lost it turns to 10 degrees elevation.
TEST_F(Turrets, WithoutATargetTheTurretRelaxesToTenDegrees) {
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {0, 2000, 1000});
    TWeapon* w = Armed(a, b);
    TCannon* c = w->Cannons.First;
    ASSERT_NE(c, nullptr);
    w->EffTarget = b;
    for (int i = 0; i < 200; ++i) c->Update(0.05f);
    const float aimed = c->Aim.Position.x + kPi / 2;
    EXPECT_GT(aimed, 20 * kDeg) << "aimed up at the target";
    w->EffTarget = nullptr;
    for (int i = 0; i < 400; ++i) c->Update(0.05f);
    EXPECT_NEAR(c->Aim.Position.x + kPi / 2, 10 * kDeg, 1e-3f);
    EXPECT_NEAR(c->Aim.Position.y, 0.0f, 1e-3f);
}

// The aim motion's speed falls with the square of the recharge time: 2 s
// give 6 pi / 4.
TEST_F(Turrets, TurnSpeedFollowsTheRechargeTime) {
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TCannon* c = WeaponOf(a)->Cannons.First;
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->Aim.Acceleration, 6 * kPi / 4);
    EXPECT_FLOAT_EQ(TCannon::TurnSpeedFor(1), 6 * kPi);
    EXPECT_FLOAT_EQ(TCannon::TurnSpeedFor(4), 6 * kPi / 16);
}

// A weapon without a mesh still has one invisible turret per mount, and
// its shots start at the mount point.
TEST_F(Turrets, AWeaponWithoutMeshHasInvisibleTurretsAtItsMounts) {
    Type().Mesh[0] = 0;
    SetPhases({START_TURRET, 0, 0, 0}, {TRAVEL_PROJECTILE, 10, 0, 0}, {END_HIT, 0, 0, 0});
    Type().v.weapon.CannonMaxFireAng = kPi;
    TShip* a = ShipAt(kOwn, {100, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {100, 0, 1000});
    TWeapon* w = Armed(a, b);
    const int mounts = w->MountSlot ? w->MountSlot->NumPlaces : 0;
    ASSERT_GT(mounts, 0);
    EXPECT_EQ(w->Cannons.Count, mounts);
    for (TCannon* c = w->Cannons.First; c; c = c->NextCannon) {
        EXPECT_TRUE(c->Hidden);
        EXPECT_FALSE(c->CanTurn());
    }
    w->Fire();
    ASSERT_EQ(w->Shots.Count, 1);
    TShot* s = w->Shots.First;
    ASSERT_NE(s->Cannon, nullptr);
    const Vector3 mount = TransformCoord(s->Cannon->MountPos, a->World);
    const Vector3 start = s->GetStartPosition();
    EXPECT_NEAR(start.x, mount.x, 1e-3f);
    EXPECT_NEAR(start.y, mount.y, 1e-3f);
    EXPECT_NEAR(start.z, mount.z, 1e-3f);
}

// Turrets are drawn while the display option's turret bit is set; the
// scene's highlighted turret is drawn whatever its own pre-render would
// say; a turret without mesh never; the highlight goes with the turret.
TEST_F(Turrets, TheDisplayOptionAndTheHighlightDecideWhetherTurretsAreDrawn) {
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TCannon* c = WeaponOf(a)->Cannons.First;
    ASSERT_NE(c, nullptr);
    ASSERT_FALSE(c->Hidden);
    const uint32_t saved = ds_->Settings.Flags;
    struct Case {
        bool option, highlighted;
        int drawn;  // -1: as the mesh's own pre-render decides
    } cases[] = {{false, false, 0}, {false, true, 0}, {true, true, 1}, {true, false, -1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.option << " " << k.highlighted);
        ds_->Settings.Flags = k.option ? saved | kTurretDrawOption : saved & ~kTurretDrawOption;
        battle_->HighlightedTurret = k.highlighted ? c : nullptr;
        c->Renderable = 1 - (k.drawn == 1);
        c->PreRender();
        if (k.drawn >= 0) EXPECT_EQ(c->Renderable, k.drawn);
    }
    // The mesh's own decision: the same as a body's.
    ds_->Settings.Flags = saved | kTurretDrawOption;
    battle_->HighlightedTurret = nullptr;
    c->PreRender();
    const uint8_t own = c->Renderable;
    c->SBody::PreRender();
    EXPECT_EQ(c->Renderable, own);
    // A turret without mesh is never drawn, highlighted or not.
    Type().Mesh[0] = 0;
    TShip* plain = ShipAt(kOwn, {0, 0, 0}, {1});
    TCannon* hidden = WeaponOf(plain)->Cannons.First;
    ASSERT_TRUE(hidden->Hidden);
    battle_->HighlightedTurret = hidden;
    hidden->Renderable = 1;
    hidden->PreRender();
    EXPECT_EQ(hidden->Renderable, 0);
    delete plain;
    EXPECT_EQ(battle_->HighlightedTurret, nullptr) << "the scene forgets a turret that goes";
    ds_->Settings.Flags = saved;
}

// Turning nodes out of sight keep their matrices while no engine movie
// records them, but the aim goes on: the fire direction follows the
// target and the nodes show the aim again once they are drawn.
TEST_F(Turrets, NodesOutOfSightStandStillWhileTheAimGoesOn) {
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {-2000, 300, 0});
    TWeapon* w = Armed(a, b);
    TCannon* c = w->Cannons.First;
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->CanTurn());
    ASSERT_NE(c->YawNode, nullptr);
    ASSERT_NE(c->PitchNode, nullptr);
    w->EffTarget = b;
    auto same = [](const Matrix4& x, const Matrix4& y) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (std::fabs(x.m[i][j] - y.m[i][j]) > 1e-5f) return false;
        return true;
    };
    c->YawNode->Renderable = c->PitchNode->Renderable = 0;
    const Matrix4 yaw = c->YawNode->Local, pitch = c->PitchNode->Local;
    for (int i = 0; i < 200; ++i) c->Update(0.05f);
    EXPECT_TRUE(same(c->YawNode->Local, yaw)) << "out of sight the node keeps its matrix";
    EXPECT_TRUE(same(c->PitchNode->Local, pitch));
    const Vector3 to = NormalizedVector(VectorSub(b->WorldPos, c->GetFirePosition()));
    EXPECT_GT(VectorDot(c->GetFireDirection(), to), std::cos(8 * kDeg)) << "the aim went on";
    // An engine movie records the turret: the nodes turn out of sight too.
    TMovie movie;
    movie.Recording = true;
    CurrentMovie = &movie;
    c->Update(0.05f);
    CurrentMovie = nullptr;
    EXPECT_FALSE(same(c->YawNode->Local, yaw));
    // In sight again the nodes show the aim.
    c->YawNode->Local = yaw;
    c->YawNode->Renderable = c->PitchNode->Renderable = 1;
    c->Update(0.05f);
    EXPECT_FALSE(same(c->YawNode->Local, yaw));
    EXPECT_TRUE(same(MultiplyMatrix(c->PitchNode->Local, MultiplyMatrix(c->YawNode->Local, MultiplyMatrix(c->Local, a->World))),
                     c->AimedPitchWorld(a->World)));
}

}  // namespace
