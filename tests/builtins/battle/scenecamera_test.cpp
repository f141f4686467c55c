// The battle camera built-ins on a real battle, the rig stepped by hand at
// fixed times: linear moves, following and letting go of a ship, jumps and
// moves taken over, the eye around a ship in its axes and in world axes,
// anchors that keep their point, the weapon and boat views (the camera
// riding the followed weapon's shot as the battle runs), the stored modes,
// and the refusals that leave the camera as it was.
#include <cmath>
#include <string>

#include "basic/maths/angles.h"
#include "battlefixture.h"
#include "engine/effects/defxbase.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"

using namespace battletest;

namespace {

void ExpectNear(const Vector3& got, const Vector3& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

class SceneCamera : public BattleBuiltins {
protected:
    void SetUp() override {
        BattleBuiltins::SetUp();
        if (HasFatalFailure()) return;
        UShip* own = ShipAt(1, 1, "Own");
        UShip* other = ShipAt(1, 2, "Other");
        own->InstallDevice(1, 0);
        Build();
        a_ = BattleShipOf(own);
        b_ = BattleShipOf(other);
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
        // Ship a stands at (1000, 0, 0) turned a quarter round the vertical
        // axis, so its own axes differ from the world's.
        a_->SetTransform(MakeVector(1000, 0, 0), {0, 90, 0});
        a_->World = a_->Local;
        a_->WorldPos = MakeVector(1000, 0, 0);
        b_->SetTransform(MakeVector(-1000, 0, 0), {0, 0, 0});
        b_->World = b_->Local;
        b_->WorldPos = MakeVector(-1000, 0, 0);
        for (TDevice* d = a_->FirstDevice(); d; d = d->Next)
            if (!weapon_) weapon_ = d->AsTWeapon();
        sa_ = Ref("a", a_);
        sb_ = Ref("b", b_);
        scene_->Camera.MinDistance = 1;
        scene_->Camera.MaxDistance = 1e6f;
    }
    // The eye after the rig ran for the seconds.
    Vector3 EyeAfter(float seconds) {
        scene_->Camera.Update(seconds);
        return scene_->Camera.Eye;
    }
    TShip* a_ = nullptr;
    TShip* b_ = nullptr;
    TWeapon* weapon_ = nullptr;
    std::string sa_, sb_;
};

TEST_F(SceneCamera, OnlyTheMoveAfterCamLinearIsLinear) {
    EXPECT_EQ(Eval("camLinear()"), 1);
    EXPECT_TRUE(scene_->CamNextLinear);
    EXPECT_EQ(Eval("camMoveTo(0, 0, -1000, 0, 0, 0, 0, 2)"), 1);
    EXPECT_TRUE(scene_->Camera.OrbitMotion.Linear);
    EXPECT_TRUE(scene_->Camera.TargetMotion.Linear);
    EXPECT_FALSE(scene_->CamNextLinear);
    EXPECT_EQ(Eval("camMoveTo(0, 500, -1000, 0, 0, 0, 0, 2)"), 1);
    EXPECT_FALSE(scene_->Camera.OrbitMotion.Linear);
    EXPECT_FALSE(scene_->Camera.TargetMotion.Linear);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SceneCamera, AMoveOfTimeZeroJumpsAndASecondMoveContinuesFromWhereTheEyeIs) {
    EXPECT_EQ(Eval("camMoveTo(0, 0, -1000, 0, 0, 0, 0, 0)"), 1);
    ExpectNear(EyeAfter(0), MakeVector(0, 0, -1000), 0.5f, "jumped");
    EXPECT_EQ(scene_->LookedAt, nullptr);
    EXPECT_TRUE(scene_->CamExplicit);
    EXPECT_EQ(Eval("camMoveTo(0, 0, -3000, 0, 0, 0, 0, 2)"), 1);
    ExpectNear(EyeAfter(0), MakeVector(0, 0, -1000), 0.5f, "the move starts where the eye is");
    const Vector3 half = EyeAfter(1);
    EXPECT_LT(half.z, -1000.5f);
    EXPECT_GT(half.z, -2999.5f);
    // Taken over half way: the new move starts at the current point.
    EXPECT_EQ(Eval("camMoveTo(0, 0, -500, 0, 0, 0, 0, 2)"), 1);
    ExpectNear(EyeAfter(0), half, 0.5f, "taken over where it stood");
    ExpectNear(EyeAfter(2), MakeVector(0, 0, -500), 0.5f, "ends on its target");
}

TEST_F(SceneCamera, LettingGoOfAShipLeavesTheEyeAndFollowingItAgainChangesOnlyTheDistance) {
    EXPECT_EQ(Eval("camMoveTo(0, 0, -1000, 0, 0, 0, 0, 0)"), 1);
    const Vector3 eye = EyeAfter(0);
    EXPECT_EQ(Eval("camLookAt(0, 1)"), 1);
    EXPECT_EQ(scene_->LookedAt, nullptr);
    EXPECT_TRUE(scene_->Camera.Tracking) << "free to turn about its eye";
    ExpectNear(EyeAfter(0), eye, 0.5f, "left where it is");

    EXPECT_EQ(Eval("camLookAt(" + sa_ + ", 0)"), 1);
    EXPECT_EQ(scene_->LookedAt, a_);
    EyeAfter(0);
    EXPECT_EQ(Eval("camShift(0, 0, 1, 0)"), 1);  // zoom out
    EyeAfter(0);
    const CamMotion target = scene_->Camera.TargetMotion;
    const Vector3 orbit = scene_->Camera.OrbitMotion.TargetPos;
    EXPECT_EQ(Eval("camLookAt(" + sa_ + ", 1)"), 1);
    const CamMotion& t = scene_->Camera.TargetMotion;
    EXPECT_EQ(t.Moving, target.Moving);
    ExpectNear(t.TargetPos, target.TargetPos, 1e-3f, "the target stays");
    const Vector3 o = scene_->Camera.OrbitMotion.TargetPos;
    EXPECT_FLOAT_EQ(o.x, orbit.x);
    EXPECT_FLOAT_EQ(o.y, orbit.y);
    const float d = 2.5f * a_->Radius;
    EXPECT_NEAR(scene_->Camera.LogDistance ? std::exp(o.z) : o.z, d, 1e-2f * d) << "only the distance";
    // Something that is no ship is refused and changes nothing.
    EXPECT_EQ(Eval("camLookAt(" + Ref("w", weapon_) + ", 1)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a ship"));
    EXPECT_EQ(scene_->LookedAt, a_);
}

TEST_F(SceneCamera, TheEyeOfOrientIsInTheShipsAxesAndOfOrientAbsInTheWorlds) {
    ASSERT_NE(a_, nullptr);
    EXPECT_EQ(Eval("camOrient(" + sa_ + ", 0, 0, 500, 0)"), 1);
    EXPECT_EQ(scene_->LookedAt, a_);
    ExpectNear(EyeAfter(0), TransformCoord(MakeVector(0, 0, 500), a_->World), 0.5f, "ship axes");
    EXPECT_EQ(Eval("camOrientAbs(" + sa_ + ", 0, 0, 0, 500, 0)"), 1);
    ExpectNear(EyeAfter(0), MakeVector(1000, 0, 500), 0.5f, "world axes");
    // A heading of 90 degrees in world axes: +x; a pitch of 90 looks down.
    EXPECT_EQ(Eval("camOrientAbs(" + sa_ + ", 90, 0, 0, 500, 0)"), 1);
    ExpectNear(EyeAfter(0), MakeVector(1500, 0, 0), 0.5f, "heading");
    EXPECT_EQ(Eval("camOrientRoll(" + sb_ + ", 0, 0, 30, 400, 0)"), 1);
    ExpectNear(EyeAfter(0), MakeVector(-1000, 0, 400), 0.5f, "b's axes are the world's");
    // A pitch of 30 degrees: the eye's height in the ship's axes is minus
    // the distance times its sine.
    EXPECT_EQ(Eval("camOrient(" + sb_ + ", 0, 30, 400, 0)"), 1);
    ExpectNear(EyeAfter(0), MakeVector(-1000, -200, 400 * std::cos(30 * kDegree)), 0.5f, "pitched");
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SceneCamera, ANegativeAnchorModeKeepsThePointItHasNow) {
    EXPECT_EQ(Eval("camLocate(0, 0, 100, 200, 300, 0, 0, 0, 0, 0, 0, 0)"), 1);
    EXPECT_TRUE(scene_->CamRelMode);
    Vector3 before;
    ASSERT_TRUE(scene_->CamRelPos.Resolve(&before));
    ExpectNear(before, MakeVector(100, 200, 300), 1e-3f, "absolute");
    EXPECT_EQ(Eval("camLocate(" + sa_ + ", -2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)"), 1);
    EXPECT_EQ(scene_->CamRelPos.Object, a_);
    EXPECT_EQ(scene_->CamRelPos.Mode, 2);
    Vector3 after;
    ASSERT_TRUE(scene_->CamRelPos.Resolve(&after));
    ExpectNear(after, before, 1e-2f, "kept");
    // A camera command of the orbit leaves relative mode.
    EXPECT_EQ(Eval("camLookAt(" + sa_ + ", 0)"), 1);
    EXPECT_FALSE(scene_->CamRelMode);
}

TEST_F(SceneCamera, TheBoatViewEndsTheWeaponViewAndNoneEndsBoth) {
    ASSERT_NE(weapon_, nullptr);
    const std::string w = Ref("w", weapon_);
    EXPECT_EQ(Eval("camWeaponView(" + w + ")"), 1);
    EXPECT_EQ(scene_->FollowedWeapon, weapon_);
    EXPECT_EQ(Vars::FromID(Eval("camViewedWeapon()")), weapon_);
    // b becomes a boat bound for a.
    TShot carrier;
    b_->CarrierShot = &carrier;
    EXPECT_EQ(Eval("camBoatView(" + sb_ + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Boat has no target"));
    carrier.Target = a_;
    EXPECT_EQ(Eval("camBoatView(" + sa_ + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Ship is not a boat"));
    EXPECT_EQ(Eval("camBoatView(" + w + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a ship"));
    EXPECT_EQ(scene_->FollowedWeapon, weapon_) << "refusals change nothing";
    EXPECT_EQ(Eval("camBoatView(" + sb_ + ")"), 1);
    EXPECT_EQ(Eval("camViewedWeapon()"), 0);
    EXPECT_EQ(Vars::FromID(Eval("camViewedBoat()")), b_);
    EXPECT_EQ(scene_->Focused, a_);
    EXPECT_EQ(Eval("camWeaponView(" + w + ")"), 1);
    EXPECT_EQ(Eval("camBoatView(0)"), 1);
    EXPECT_EQ(scene_->FollowedWeapon, nullptr);
    EXPECT_EQ(scene_->Followed, nullptr);
    EXPECT_EQ(scene_->Focused, nullptr);
    b_->CarrierShot = nullptr;
    carrier.Target = nullptr;
}

// A weapon view taken by the built-in moves the battle's camera: as the
// battle runs, the eye rides the weapon's shot nearest its target (half
// the shot's length behind its point, looking along its flight) and goes
// with it towards the target.
TEST_F(SceneCamera, TheWeaponViewRidesTheWeaponsShotAsTheBattleRuns) {
    // Shots need their effects: the demo's effects table.
    const bool ownEffects = !::EfxBase;
    if (ownEffects) ASSERT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
    // A battle of its own: a gunner with its reactor, drive and shields, and
    // its target 2500 ahead, away from the fixture's ships.
    UShip* gunner = ShipAt(1, 1, "Gunner", Vector3(0, 0, -8000));
    UShip* target = ShipAt(1, 2, "Target", Vector3(0, 0, -5500));
    for (int d : {1, 4, 7, 8, 9}) ASSERT_NE(gunner->InstallDevice(d, 0), nullptr) << d;
    for (int d : {4, 7, 8, 9}) ASSERT_NE(target->InstallDevice(d, 0), nullptr) << d;
    scene_.reset();
    Build();
    universe_->Relations[1][2] = universe_->Relations[2][1] = 2;
    TShip* g = BattleShipOf(gunner);
    TShip* t = BattleShipOf(target);
    ASSERT_TRUE(g && t);
    for (TShip* s = scene_->Ships.First; s; s = s->Next)
        for (int race : {1, 2}) s->Detected[race] = s->LastDetected[race] = s->Identified[race] = 1;
    TWeapon* gun = nullptr;
    for (TDevice* d = g->FirstDevice(); d && !gun; d = d->Next) gun = d->AsTWeapon();
    ASSERT_NE(gun, nullptr);
    g->AIRemove();  // the gun fires as the test says
    gun->SetActive(true, false);
    gun->SetTarget(t, false);
    EXPECT_EQ(Eval("camWeaponView(" + Ref("w", gun) + ")"), 1);
    const float step = universe_->EnergySystem.Period;
    TShot* shot = nullptr;
    for (int i = 0; i < int(20 / step) && !shot; ++i) {
        scene_->Process(step);
        shot = static_cast<TShot*>(scene_->FollowedShot);
    }
    ASSERT_NE(shot, nullptr) << "the gun fired and the camera took its shot";
    EXPECT_EQ(shot->Weapon, gun);
    const Vector3 first = scene_->CamPos;
    Vector3 last = first;
    int rides = 0;
    for (int i = 0; i < 5 && scene_->FollowedShot == shot && !shot->Ending; ++i) {
        const Vector3 dir = NormalizedVector(shot->GetDirection());
        const Vector3 expected = VectorSub(shot->WorldPos, VectorScale(dir, 0.5f * std::max(shot->Travel.Size, 0.0f)));
        ExpectNear(scene_->CamPos, expected, 1.0f, "on the shot");
        last = scene_->CamPos;
        ++rides;
        scene_->Process(step);
    }
    EXPECT_GE(rides, 3);
    EXPECT_GT(VectorLength(VectorSub(last, first)), 50.0f) << "the eye went with the shot";
    EXPECT_LT(VectorLength(VectorSub(last, t->WorldPos)), VectorLength(VectorSub(first, t->WorldPos)))
        << "towards the target";
    EXPECT_TRUE(TakeErrors().empty());
    gun->SetActive(false, false);
    scene_.reset();  // its shots hold effects of the table
    if (ownEffects) DestroyEffectsDatabase();
}

TEST_F(SceneCamera, ModesAreTruncatedAndBadNumbersLeaveTheCameraAsItWas) {
    struct Case {
        std::string line;
        float result;
        const char* error;
    } cases[] = {
        {"camTripleMode(1.9)", 1, nullptr},
        {"camGoRound(-0.5)", 1, nullptr},
        {"camMoveTo(sqrt(0 - 1), 0, 0, 0, 0, 0, 0, 1)", 0, "Parameter 1: Not a finite number"},
        {"camMoveTo(0, 0, 10, 0, 0, 0, 0, log(0))", 0, "Parameter 8: Not a finite number"},
        {"camOrient(" + sa_ + ", sqrt(0 - 1), 0, 500, 0)", 0, "Parameter 2: Not a finite number"},
        {"camShift(0, 0, 1, sqrt(0 - 1))", 0, "Parameter 4: Not a finite number"},
        {"camRoll(log(0), 1)", 0, "Parameter 1: Not a finite number"},
        {"camOrient(5, 0, 0, 500, 0)", 0, "Parameter 1: Not a ship"},
        {"camTurnTo(5, 1)", 0, "Parameter 1: Not a scene object"},
        {"camMoveToShip(0, 0, 0, 5, 0, 1)", 0, "Parameter 4: Not a ship"},
        {"camWeaponView(" + sa_ + ")", 0, "Parameter 1: Not a weapon"},
    };
    scene_->CamGoRound = 7;
    EXPECT_EQ(Eval("camMoveTo(0, 0, -1000, 0, 0, 0, 0, 0)"), 1);
    const Vector3 eye = EyeAfter(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Eval(c.line), c.result);
        if (c.error)
            EXPECT_TRUE(OneErrorSaying(c.error));
        else
            EXPECT_TRUE(TakeErrors().empty());
    }
    EXPECT_EQ(scene_->TripleMode, 1);
    EXPECT_EQ(scene_->CamGoRound, 0);
    EXPECT_FALSE(scene_->Camera.OrbitMotion.Moving);
    EXPECT_FALSE(scene_->Camera.RollMotion.Moving);
    ExpectNear(EyeAfter(0), eye, 0.5f, "unchanged");
    // An eye on its own target point keeps the view's direction.
    EXPECT_EQ(Eval("camMoveTo(0, 0, 0, 0, 0, 0, 0, 0)"), 1);
    const Vector3 e = EyeAfter(0);
    EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
}

}  // namespace
