// A gate carried on a ship's mesh (its "stargate" point group) follows the
// ship: over the steps of a moving, turning ship the gate stands at the
// ship's gate exit in world space, upright (turned about X by -90 degrees,
// scaled by 2000, 1000, 2000) in the ship's orientation, and its rift opens
// at the ship's gate point with its sides 2000 units down and up, 1000 back.
#include "tactics/gates/tgate.h"
#include "tactics/scene/scenefixture.h"

namespace scenetest {
namespace {

class CarriedGate : public SceneFixture {};

TEST_F(CarriedGate, TheGateFollowsTheShipThatCarriesIt) {
    const std::string types =
        "DEVICETYPE 460\n\tName \"TestDrive\"\n\tCategory 3\n\tSets 40 ;\n\tVelocityFactor 100\n"
        "\tSideVelFact 100\n\tRotVelFact 300\nDEVICETYPE\n";
    CVReader r(VDisk);
    ASSERT_TRUE(r.OpenMemory("types.ini", types.data(), types.size()));
    universe_->ReadSections(&r);
    universe_->AISystem.Inactive = true;  // the ship goes where it is sent
    const std::vector<UQuarnGate*> gates = Hub(2);
    AddGroup("ships\\hauler", "stargate", "", {{0, 10, 50}, {0, 10, 150}});
    UShip* u = ShipAt(3, 1, "Tender", Vector3(0, 0, 0));
    ASSERT_NE(u->InstallDevice(460, 0), nullptr);
    TScene* s = Build({location_, gates[0]});
    TShip* t = s->Ship_Find(u, false);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->Stargate, nullptr);
    auto* gate = static_cast<TGate*>(t->Stargate);
    ASSERT_TRUE(gate->HasSlit());
    EXPECT_NEAR(t->StargateExit.z, 2050, 1e-3f) << "2000 out along the group's direction";
    for (TDevice* d = t->FirstDevice(); d; d = d->Next) d->Enabled = 1;
    t->ActivateBestEngine();
    ASSERT_NE(t->Engine, nullptr);
    t->CloseAbs(Vector3(6000, 0, 3000), false);
    // Under way and turning towards the point first.
    for (int i = 0; i < 100; ++i) s->Process(0.04f);
    const Vector3 start = t->WorldPos;
    const float yaw = t->MvRotOrg.Position.y;
    const Matrix4 upright = MultiplyMatrix(RotationXMatrix(-1.5707963f), ScalingMatrix(2000, 1000, 2000));
    for (int step = 0; step < 10; ++step) {
        SCOPED_TRACE(step);
        s->Process(0.04f);
        EXPECT_EQ(gate->Carrier, t);
        const Vector3 exit = TransformCoord(t->StargateExit, t->World);
        EXPECT_LT(VectorLength(VectorSub(gate->Position, exit)), 1e-2f);
        Matrix4 turn = t->World;
        turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
        const Matrix4 expected = MultiplyMatrix(upright, turn);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_NEAR(gate->LocalMatrix.m[i][j], expected.m[i][j], 1e-2f) << i << j;
        // The rift's entry at the gate point, its sides down and up.
        EXPECT_EQ(gate->SlitHasEntry, 1);
        EXPECT_LT(VectorLength(VectorSub(gate->EntryPoints[0], TransformCoord(t->StargatePoint, t->World))), 1e-2f);
        const Vector3 down = TransformCoord(Vector3(0, -2000, -1000), turn);
        const Vector3 up = TransformCoord(Vector3(0, 2000, -1000), turn);
        EXPECT_LT(VectorLength(VectorSub(gate->EntryPoints[1], VectorAdd(gate->Position, down))), 1e-1f);
        EXPECT_LT(VectorLength(VectorSub(gate->EntryPoints[2], VectorAdd(gate->Position, up))), 1e-1f);
    }
    EXPECT_GT(VectorLength(VectorSub(t->WorldPos, start)), 10) << "the ship moved";
    EXPECT_GT(std::fabs(t->MvRotOrg.Position.y - yaw), 1e-3f) << "and turned";
    // A ship that stops being an ordinary one lets the gate go.
    t->SetBehaviour(2);
    EXPECT_EQ(gate->Carrier, nullptr);
}

}  // namespace
}  // namespace scenetest
