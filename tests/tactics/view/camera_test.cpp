// The battle camera: looking at ships, relative camera points, keeping the
// eye out of ships and inside the field, the follow camera and the camera
// move that ends a battle.
#include <cmath>

#include "engine/effects/dflares.h"
#include "script/scripthost.h"
#include "viewfixture.h"

namespace viewtest {
namespace {

class TacticsCamera : public ViewFixture {
protected:
    void SetUp() override { ASSERT_TRUE(MakeBattle(false)); }
    // Runs the rig's moves to their ends.
    void Settle() {
        for (int i = 0; i < 40; ++i) battle_->Camera.Update(0.1f);
    }
};

void ExpectNear(const Vector3& a, const Vector3& b, float tol, const char* what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

TEST_F(TacticsCamera, LookingAgainAtTheLookedShipChangesOnlyTheDistance) {
    TShip* a = ShipAt(MakeVector(1000, 0, 500), 100);
    TShip* b = ShipAt(MakeVector(-3000, 200, 0), 40);
    a->LookOffset = MakeVector(0, 400, 0);
    battle_->Camera.Place(0, MakeVector(0, 0, -10000), MakeVector(0, 0, 0));
    battle_->CamLookAtShip(0.5f, a);
    Settle();
    // The look point sits off the centre by the ship's look offset.
    ExpectNear(battle_->Camera.TargetMotion.Position, MakeVector(1000, -30, 500), 1e-2f, "look point");
    EXPECT_NEAR(battle_->Camera.OrbitMotion.Position.z, 250.0f, 1e-2f);
    const Vector3 angles = battle_->Camera.OrbitMotion.Position;

    a->Radius = 300;
    battle_->Followed = b;
    battle_->CamLookAtShip(0.5f, a);
    EXPECT_FALSE(battle_->Camera.TargetMotion.Moving);
    ExpectNear(battle_->Camera.TargetMotion.TargetPos, MakeVector(1000, -30, 500), 1e-2f, "same look point");
    EXPECT_NEAR(battle_->Camera.OrbitMotion.TargetPos.x, angles.x, 1e-6f);
    EXPECT_NEAR(battle_->Camera.OrbitMotion.TargetPos.y, angles.y, 1e-6f);
    EXPECT_NEAR(battle_->Camera.OrbitMotion.TargetPos.z, 750.0f, 1e-2f);
    EXPECT_EQ(battle_->PrevLookedAt, a);
    EXPECT_EQ(battle_->Followed, nullptr);

    // Another ship moves the look point as well.
    battle_->CamLookAtShip(0.5f, b);
    EXPECT_TRUE(battle_->Camera.TargetMotion.Moving);
    ExpectNear(battle_->Camera.TargetMotion.TargetPos, b->WorldPos, 1e-2f, "new look point");
    EXPECT_EQ(battle_->LookedAt, b);
}

// A ship the camera looks at that leaves the battle lets the camera go where
// it stands: the look point 0.1 in front of the eye, free look, nothing
// followed; a ship the camera does not look at leaves the camera alone.
TEST_F(TacticsCamera, AShipThatLeavesWhileLookedAtLetsTheCameraGo) {
    TShip* looked = ShipAt(MakeVector(1000, 0, 500), 100);
    TShip* other = ShipAt(MakeVector(-3000, 200, 0), 40);
    looked->Battle = other->Battle = battle_.get();
    battle_->Camera.Place(0, MakeVector(0, 0, -10000), MakeVector(0, 0, 0));
    battle_->CamLookAtShip(0.5f, looked);
    Settle();
    other->ClearReferences(-1);
    EXPECT_EQ(battle_->LookedAt, looked);
    EXPECT_FALSE(battle_->Camera.Tracking) << "the other ship leaves the camera bound";
    battle_->Followed = other;
    looked->ClearReferences(-1);
    EXPECT_EQ(battle_->LookedAt, nullptr);
    EXPECT_TRUE(battle_->Camera.Tracking) << "free look";
    EXPECT_EQ(battle_->Followed, nullptr);
    battle_->Camera.Update(0);
    EXPECT_NEAR(VectorLength(VectorSub(battle_->Camera.TargetMotion.Position, battle_->Camera.Eye)), 0.1f, 1e-2f);
}

TEST_F(TacticsCamera, ReanchoredPointKeepsItsWorldPositionMovedByTheOffsetInTheNewFrame) {
    TShip* from = ShipAt(MakeVector(100, 50, -20), 30, 0.7f);
    TShip* to = ShipAt(MakeVector(-400, 10, 900), 80, -1.3f);
    const Vector3 off = MakeVector(7, -3, 5);
    struct Case {
        Vars* object;
        int mode;
        Vector3 move;  // of the point, in world axes, for the offset above
    } cases[] = {{to, -2, TransformNormal(off, to->World)},
                 {to, -4, off},
                 {nullptr, -2, off},
                 {to, -1, off}};
    for (const Case& c : cases) {
        for (const bool withOffset : {false, true}) {
            CamPoint p;
            p.Set(from, 3, MakeVector(0.5f, -0.2f, 0.9f));
            Vector3 before, after;
            ASSERT_TRUE(p.Resolve(&before));
            p.Set(c.object, c.mode, withOffset ? off : MakeVector(0, 0, 0));
            ASSERT_TRUE(p.Resolve(&after));
            EXPECT_EQ(p.Mode, -c.mode);
            EXPECT_EQ(p.Object, c.object);
            ExpectNear(after, withOffset ? VectorAdd(before, c.move) : before, 1e-2f, "kept, then moved");
        }
    }
    // Mode 3 keeps the point in the ship's box frame.
    CamPoint box;
    box.Set(from, 3, MakeVector(0.5f, -0.2f, 0.9f));
    Vector3 before, after;
    ASSERT_TRUE(box.Resolve(&before));
    box.Set(to, -3, MakeVector(0, 0, 0));
    ASSERT_TRUE(box.Resolve(&after));
    ExpectNear(after, before, 1e-2f, "kept in the box frame");
    // A non-negative mode stores the point as given: in the frame of `to`.
    CamPoint q;
    q.Set(to, 2, MakeVector(0, 0, 10));
    Vector3 w;
    q.Resolve(&w);
    ExpectNear(w, TransformCoord(MakeVector(0, 0, 10), to->World), 1e-3f, "mode 2");
}

TEST_F(TacticsCamera, GoRoundPushesTheEyeOutOfShipsAndKeepsItInTheField) {
    TShip* ship = ShipAt(MakeVector(0, 0, 0), 100);
    struct Case {
        int goRound;
        bool autoCamera;
        float sceneRadius;
        Vector3 eye, expected;
    } cases[] = {
        {0, false, 70000, {0, 0, 50}, {0, 0, 50}},              // may enter a ship
        {2, false, 70000, {0, 0, 50}, {0, 0, 100}},             // pushed out radially
        {1, false, 70000, {0, 0, 50}, {0, 0, 50}},              // only the looked-at ship, and none is
        {2, true, 70000, {0, 0, 50}, {0, 0, 50}},               // the automatic camera goes where it likes
        {2, false, 30000, {200000, 0, 0}, {70000, 0, 0}},       // the field is at least 70000
        {1, false, 90000, {0, 200000, 0}, {0, 90000, 0}},       // a larger field
        {0, false, 30000, {200000, 0, 0}, {200000, 0, 0}},      // off: no field either
    };
    for (const Case& c : cases) {
        battle_->CamGoRound = c.goRound;
        battle_->AutoCamera = c.autoCamera;
        battle_->SceneRadius = c.sceneRadius;
        Vector3 eye = c.eye;
        Matrix4 view = LookAtMatrix(eye, MakeVector(0, 0, 1000), MakeVector(0, 1, 0), 0);
        battle_->KeepCameraOutOfShips(&eye, &view);
        ExpectNear(eye, c.expected, 1e-2f, "eye");
        // The view moved with the eye: it still maps the eye to its origin.
        ExpectNear(TransformCoord(eye, view), MakeVector(0, 0, 0), 1e-2f, "view");
    }
    // With CamGoRound 1 the looked-at ship pushes; a larger collision zone
    // pushes farther.
    battle_->AutoCamera = false;
    battle_->SceneRadius = 70000;
    battle_->CamGoRound = 1;
    battle_->LookedAt = ship;
    ship->CollisionScale = 1.2f;
    Vector3 eye = MakeVector(0, 50, 0);
    Matrix4 view = LookAtMatrix(eye, MakeVector(0, 0, 1000), MakeVector(0, 1, 0), 0);
    battle_->KeepCameraOutOfShips(&eye, &view);
    ExpectNear(eye, MakeVector(0, 120, 0), 1e-2f, "collision scale");
}

TEST_F(TacticsCamera, FollowCameraNeedsBothTheFollowedAndTheFocusedShip) {
    TShip* followed = ShipAt(MakeVector(0, 0, 0), 100);
    TShip* focused = ShipAt(MakeVector(0, 0, 5000), 50);
    battle_->Camera.Place(0, MakeVector(0, 3000, -20000), MakeVector(0, 0, 0));
    battle_->CamGoRound = 0;
    battle_->EnvTick = true;

    battle_->Followed = followed;
    battle_->CameraPass(0.1f);
    ExpectNear(battle_->CamPos, battle_->Camera.Eye, 1e-3f, "main camera");

    battle_->Focused = focused;
    for (int i = 0; i < 40; ++i) {
        battle_->CameraPass(0.1f);
        battle_->EnvTick = false;  // the motions are aimed on environment ticks only
    }
    // Behind the followed ship, three radii back from the line to the focus
    // and shifted by 1.5 radii along the focus's x axis.
    ExpectNear(battle_->CamPos, MakeVector(150, 0, -300), 1e-1f, "follow camera");
    // ... looking at the followed ship.
    ExpectNear(TransformCoord(followed->WorldPos, battle_->View), MakeVector(0, 0, std::sqrt(150.0f * 150 + 300 * 300)),
               1e-1f, "looks at it");
    EXPECT_EQ(battle_->ShakeEnabled, 0);
    ExpectNear(battle_->HeadCamPos[3], battle_->CamPos, 1e-3f, "previous slot");
}

// The camera move that ends a battle (the zoom out) lets go of what the
// camera followed and draws back from where the eye stands; it counts as
// running for its time of the world view's clock, also when the battle was
// frozen.
TEST_F(TacticsCamera, TheLeaveCameraDrawsBackAndRunsForItsTime) {
    TShip* ship = ShipAt(MakeVector(0, 0, 0), 100);
    battle_->Camera.Place(0, MakeVector(0, 0, -1000), MakeVector(0, 0, 0));
    battle_->CamLookAtShip(0.5f, ship);
    Settle();
    battle_->Followed = ship;
    battle_->Focused = ShipAt(MakeVector(0, 0, 5000), 50);
    battle_->Frozen = true;
    const Vector3 start = battle_->Camera.Eye;
    EXPECT_FALSE(battle_->LeaveCameraRunning());
    battle_->StartLeaveCamera();
    EXPECT_TRUE(battle_->LeaveCameraRunning());
    EXPECT_FALSE(battle_->Frozen);
    EXPECT_EQ(battle_->LookedAt, nullptr);
    EXPECT_EQ(battle_->Followed, nullptr);
    EXPECT_EQ(battle_->Focused, nullptr);
    float last = 0;
    int steps = 0;
    while (battle_->LeaveCameraRunning() && steps < 100) {
        battle_->CameraPass(0.1f);
        battle_->StepLeaveCamera(0.1f);
        const float d = VectorLength(VectorSub(battle_->CamPos, start));
        EXPECT_GE(d, last - 1e-2f) << "never back nearer";
        last = d;
        ++steps;
    }
    EXPECT_NEAR(steps, TScene::kLeaveCameraTime / 0.1f, 1.0f);
    // The zoom out: 50000 straight back from where the eye stood, along the
    // way it looked (+z, at the ship), no ship holding it.
    EXPECT_NEAR(last, 50000.0f, 1.0f) << "drawn back";
    EXPECT_EQ(battle_->CamGoRound, 0);
    ExpectNear(battle_->CamPos, VectorAdd(start, MakeVector(0, 0, -50000)), 2.0f, "straight back");
    battle_->StepLeaveCamera(0);
    EXPECT_FALSE(battle_->LeaveCameraRunning());
}

TEST_F(TacticsCamera, RelativeCameraSetTwiceAtTheSamePointsStartsNoNewMove) {
    TShip* ship = ShipAt(MakeVector(500, 0, 0), 60);
    battle_->CamSetRelative(ship, 2, MakeVector(0, 0, -300), ship, 0, MakeVector(0, 0, 0), 0, 1.0f);
    EXPECT_TRUE(battle_->Camera.Free);
    EXPECT_TRUE(battle_->Camera.EyeMotion.Moving);
    EXPECT_TRUE(battle_->CamExplicit);
    for (int i = 0; i < 20; ++i) battle_->CameraPass(0.1f);
    ExpectNear(battle_->Camera.Eye, MakeVector(500, 0, -300), 1e-2f, "eye behind the ship");

    battle_->CamSetRelative(ship, 2, MakeVector(0, 0, -300), ship, 0, MakeVector(0, 0, 0), 0, 1.0f);
    EXPECT_FALSE(battle_->Camera.EyeMotion.Moving);
    EXPECT_FALSE(battle_->Camera.TargetMotion.Moving);
    // A changed eye point moves the eye only.
    battle_->CamSetRelative(ship, 2, MakeVector(0, 100, -300), ship, 0, MakeVector(0, 0, 0), 0, 1.0f);
    EXPECT_TRUE(battle_->Camera.EyeMotion.Moving);
    EXPECT_FALSE(battle_->Camera.TargetMotion.Moving);
    // An orbit command ends the relative mode.
    battle_->CamLookAtShip(0.5f, ship);
    EXPECT_FALSE(battle_->CamRelMode);
    EXPECT_FALSE(battle_->Camera.Free);
}

TEST_F(TacticsCamera, FlashGrowsAsTheCameraNearsItsTargetAndEndsWithinFiftyUnits) {
    TShip* target = ShipAt(MakeVector(0, 0, 0), 20);
    battle_->CameraFlash = DImageEfx::Create(ds_.get());
    ASSERT_NE(battle_->CameraFlash, nullptr);
    battle_->FlyToCameraTarget();  // no target: nothing
    EXPECT_EQ(battle_->CameraFlashMode, 0);
    battle_->CameraTarget = target;
    battle_->Camera.Place(0, MakeVector(0, 0, -5000), MakeVector(0, 0, 0));
    battle_->FlyToCameraTarget();
    EXPECT_EQ(battle_->CameraFlashMode, 1);
    EXPECT_FLOAT_EQ(battle_->CameraFlash->Alpha, 1.0f);
    struct Case {
        float distance, strength;
        int mode;
    } cases[] = {{800, 0, 1}, {300, 0.03125f, 1}, {100, 0.59049f, 1}, {49, 0, 0}};
    for (const Case& c : cases) {
        battle_->Camera.Place(0, MakeVector(0, 0, -c.distance), MakeVector(0, 0, 0));
        battle_->UpdateCameraFlash();
        EXPECT_NEAR(battle_->CameraFlash->Alpha, c.strength, 1e-4f) << c.distance;
        EXPECT_EQ(battle_->CameraFlashMode, c.mode) << c.distance;
    }
}

// A ship on its way: the camera flies to the middle of the move it makes
// and flashes as it nears that point.
TEST_F(TacticsCamera, FlyingToAShipOnItsWayAimsAtTheMiddleOfItsMove) {
    TShip* target = ShipAt(MakeVector(0, 0, 0), 20);
    target->MvPos.Set(MakeVector(0, 0, 0), Vector3{}, Vector3{});
    target->MvPos.MoveTo(10.0f, MakeVector(2000, 0, 0), Vector3{});
    battle_->CameraTarget = target;
    battle_->Camera.Place(0, MakeVector(1000, 0, -5000), MakeVector(0, 0, 0));
    battle_->FlyToCameraTarget();
    ExpectNear(battle_->CameraTargetPoint, MakeVector(1000, 0, 0), 1e-3f, "the middle of the move");
    ExpectNear(battle_->Camera.TargetMotion.TargetPos, MakeVector(1000, 0, 0), 1e-3f, "looked at");
    // The flash follows the distance to that point, not to the ship.
    battle_->Camera.Place(0, MakeVector(1000, 0, -100), MakeVector(1000, 0, 0));
    battle_->UpdateCameraFlash();
    EXPECT_EQ(battle_->CameraFlashMode, 1);
    battle_->Camera.Place(0, MakeVector(1000, 0, -40), MakeVector(1000, 0, 0));
    battle_->UpdateCameraFlash();
    EXPECT_EQ(battle_->CameraFlashMode, 0) << "within 50 of the point";
}

// Leaving a battle, the system view takes the camera on as the battle's
// last view turned it, without angles or roll of its own on top.
TEST_F(TacticsCamera, TheSystemCameraTakesTheBattleCamerasTurn) {
    battle_->Camera.Place(0.4f, MakeVector(300, 2000, -9000), MakeVector(500, 0, 0));
    battle_->Camera.Update(0);
    CameraRig& sys = view_->Rig;
    sys.RollMotion.Set(MakeVector(0, 0, 0.7f), Vector3{}, Vector3{});
    sys.OrbitMotion.Set(MakeVector(0.2f, -0.3f, sys.OrbitMotion.Position.z), Vector3{}, Vector3{});
    const float distance = sys.OrbitMotion.Position.z;
    battle_->SyncSystemCamera();
    sys.Update(0);
    const Matrix4 a = battle_->Camera.GetViewMatrix(), b = sys.GetViewMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4f) << r << " " << c;
    EXPECT_FLOAT_EQ(sys.OrbitMotion.Position.x, 0);
    EXPECT_FLOAT_EQ(sys.OrbitMotion.Position.y, 0);
    EXPECT_FLOAT_EQ(sys.OrbitMotion.Position.z, distance) << "its own distance";
    ExpectNear(sys.TargetMotion.Position, MakeVector(0, 0, 0), 1e-6f, "looking at the origin");
}

TEST_F(TacticsCamera, ThreeScreensShowAPanoramaAroundTheCentreView) {
    ds_->TripleHead = 1;
    battle_->TripleMode = 0;
    battle_->SetFov(1.2f);
    battle_->Camera.Place(0.3f, MakeVector(100, 2000, -9000), MakeVector(0, 0, 0));
    battle_->CameraPass(0.1f);
    const float t = 1 / battle_->Projection.m[0][0];
    // The centre screen's left edge is the left screen's right edge, and its
    // right edge the right screen's left edge.
    const Matrix4 toWorld = InverseMatrix(battle_->HeadView[1]);
    for (float side : {-1.0f, 1.0f}) {
        const Vector3 world = TransformCoord(MakeVector(side * t * 1000, 0, 1000), toWorld);
        const Vector3 inSide = TransformCoord(world, battle_->HeadView[side < 0 ? 0 : 2]);
        EXPECT_NEAR(inSide.x / inSide.z, -side * t, 1e-3f) << side;
        EXPECT_NEAR(inSide.y, 0, 1e-1f) << side;
    }
    ExpectNear(battle_->CamPos, battle_->HeadCamPos[1], 1e-3f, "render camera is the centre");
}

TEST_F(TacticsCamera, AutomaticCameraWithoutPlayerShipsLooksAroundFromTheOrigin) {
    ScriptSeedRand(7);
    battle_->AutoCamera = true;
    battle_->PlayerRaceIndex = 0;
    battle_->AutoCamTimer = 0.05f;
    battle_->RunAutoCamera(0.1f);
    EXPECT_FLOAT_EQ(battle_->AutoCamTurnTimer, 3.0f);
    EXPECT_GE(battle_->AutoCamTimer, 5.0f);
    EXPECT_LT(battle_->AutoCamTimer, 12.0f);
    EXPECT_TRUE(battle_->CamExplicit);
    // Placed at the origin, looking at a point one unit away.
    EXPECT_NEAR(battle_->Camera.OrbitMotion.TargetPos.z, 1.0f, 1e-4f);
    Settle();
    ExpectNear(battle_->Camera.Eye, MakeVector(0, 0, 0), 1e-3f, "eye");
    // The slow turn starts when the settling time has run out.
    const float shot = battle_->AutoCamTimer;
    battle_->RunAutoCamera(2.0f);
    EXPECT_FALSE(battle_->Camera.OrbitMotion.Moving);
    battle_->RunAutoCamera(1.0f);
    EXPECT_TRUE(battle_->Camera.OrbitMotion.Moving);
    EXPECT_NEAR(battle_->Camera.OrbitMotion.Duration, 1.3f * shot, 1e-4f);
    EXPECT_FLOAT_EQ(battle_->AutoCamTimer, shot);
}

}  // namespace
}  // namespace viewtest
