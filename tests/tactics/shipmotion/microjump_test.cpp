// Micro-jumps: the behaviour flag that allows them, the destination from
// the jump area or the steering field, and the move through the rifts.
#include "../scene/scenefixture.h"
#include "basic/maths/commonmath.h"
#include "tactics/gates/tgate.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace scenetest {
namespace {

class MicroJump : public SceneFixture {
protected:
    TShip* OneShip(const Vector3& at) {
        UShip* u = ShipAt(1, 1, "Jumper", at);
        TScene* s = Build();
        return s->Ship_Find(u, false);
    }
    // The jump rifts of the scene, oldest first.
    std::vector<TGate*> Rifts() const {
        std::vector<TGate*> out;
        for (SEntity* e = scene_->SScene::Entities.First; e; e = e->NextInScene)
            if (e->Type == TGate::kEntityType && static_cast<TGate*>(e)->Kind == gkShipJump)
                out.push_back(static_cast<TGate*>(e));
        return out;
    }
};

TEST_F(MicroJump, WithoutBehaviourFlagSixTheShipNeverJumps) {
    TShip* t = OneShip(Vector3(0, 0, 0));
    ASSERT_NE(t, nullptr);
    t->BehaviourFlags[6] = 0;
    EXPECT_FALSE(t->MicroJumpTo(Vector3(5000, 0, 0)));
    t->MicroJumpRadius[0] = 100;
    t->MicroJumpRadius[1] = 200;
    t->MicroJump();
    EXPECT_NEAR(t->uShip->Position.x, 0, 1e-3);
    EXPECT_NEAR(t->uShip->Position.y, 0, 1e-3);
    t->BehaviourFlags[6] = 1;
    EXPECT_TRUE(t->MicroJumpTo(Vector3(5000, 0, 0)));
    EXPECT_NEAR(t->uShip->Position.x, 5000, 1e-2);
}

TEST_F(MicroJump, AJumpLandsInsideTheAreaShell) {
    TShip* t = OneShip(Vector3(0, 0, 0));
    ASSERT_NE(t, nullptr);
    t->BehaviourFlags[6] = 1;
    t->MicroJumpCentre = Vector3(10000, 0, 0);
    t->MicroJumpRadius[0] = 300;
    t->MicroJumpRadius[1] = 800;
    for (int i = 0; i < 8; ++i) {
        t->MicroJump();
        const float d = VectorLength(VectorSub(t->uShip->Position, t->MicroJumpCentre));
        EXPECT_GE(d, 300 - 0.1f);
        EXPECT_LE(d, 800 + 0.1f);
    }
}

TEST_F(MicroJump, WithoutAreaAndWithoutFlowTheShipStaysButBothRiftsOpen) {
    TShip* t = OneShip(Vector3(400, 0, 0));
    ASSERT_NE(t, nullptr);
    t->BehaviourFlags[6] = 1;
    t->AttPos.Count = 0;
    t->AttPos.Speed = 0;
    t->AttPos.BaseDrift = Vector3(50, 0, 0);  // the bias is dropped for the prediction
    const Vector3 before = t->AttPos.Position;
    t->MicroJump();
    EXPECT_NEAR(t->AttPos.Position.x, before.x, 1e-2);
    EXPECT_NEAR(t->AttPos.Position.z, before.z, 1e-2);
    EXPECT_EQ(t->AttPos.BaseDrift.x, 0.0f);
    // Jumping in place still makes both rifts: each jump flashes two, one
    // facing the other.
    EXPECT_EQ(Rifts().size(), 2u);
    EXPECT_TRUE(t->MicroJumpTo(t->AttPos.Position));
    const std::vector<TGate*> rifts = Rifts();
    ASSERT_EQ(rifts.size(), 4u);
    for (TGate* g : rifts) {
        EXPECT_EQ(g->UseCount, 0);  // opened and at once let go: it fades
        EXPECT_EQ(g->CloseArmed, 1);
    }
    EXPECT_NEAR(VectorDot(rifts[2]->Direction, rifts[3]->Direction), -1, 1e-4);
}

}  // namespace
}  // namespace scenetest
