// Docking: a hauler docks at the demo outpost and launches again (states,
// events, records in order), a launch towards the own target while still
// approaching, the uniform choice among free guides, and who may use which
// kind of guide behind a raised conforming shield.
#include <cmath>

#include "tactics/ship/shipfixture.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "tactics/weapons/tshot.h"

namespace {

using namespace shiptest;

constexpr float kStep = 0.04f;

class DockingTest : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before its objects are used.
        if (HasFatalFailure()) return;
        Rand15Seed(5);
        // The mission's rules count the events in the order they come: the
        // variable "seq" gains one digit per event.
        rules_ = new cRuleSet();
        // Order shows in the number: Arriving makes 0 * 10 + 1 = 1, Docked then makes 1 * 10 + 2 =
        // 12. A missing, repeated or swapped event gives a different value.
        ScriptTextReader reader(
            R"X(Rule Event Arriving Action "U.seq := U.seq * 10 + 1; U.loc := E.location" end
Rule Event Docked Action "U.seq := U.seq * 10 + 2" end
Rule Event Launching Action "U.seq := U.seq * 10 + 3" end
Rule Event Launched Action "U.seq := U.seq * 10 + 4; U.who := E.ship" end
Rule Event Breached Action "U.seq := U.seq * 10 + 5" end)X",
            "mission.rules");
        rules_->Load(reader);
        saved_ = ActiveMissionRules;
        ActiveMissionRules = rules_;

        outpost_ = ShipWith(4, 0, {});
        outpost_->Radius = 80;
        Place(outpost_, {});
        hauler_ = ShipWith(3, 0, {4});
        hauler_->Radius = 45;
        Place(hauler_, MakeVector(400, 0, 0));
        for (TDevice* d = hauler_->FirstDevice(); d; d = d->Next) d->Enabled = 1;
        hauler_->ActivateBestEngine();
        ASSERT_NE(hauler_->Engine, nullptr);
    }
    void TearDown() override {
        // The global pointer is put back before the delete, so it never refers to a destroyed rule
        // set.
        ActiveMissionRules = saved_;
        delete rules_;
        ShipFixture::TearDown();
    }
    static void Place(TShip* s, const Vector3& at) {
        // The qualified call runs SEntity's own Update, and with zero elapsed time, so placing a
        // ship runs no motion step.
        s->SetTransform(at, {});
        s->SEntity::Update(0);
    }
    static void Tick(TShip* s) {
        s->StepMotion(kStep, nullptr);
        s->SEntity::Update(0);
    }
    // Ticks until the ship's docking state is the one wanted; false after
    // the step limit.
    static bool TickUntil(TShip* s, int state, int limit = 3000) {
        // The state is tested before each step, so a ship already in the wanted state does not
        // move. The default limit of 3000 steps is 120 s of motion. A state entered and left
        // within one step would be missed.
        for (int i = 0; i < limit && s->State.Docking != state; ++i) Tick(s);
        return s->State.Docking == state;
    }
    // A variable that no rule has written reads as 0, which is what lets a test assert that no
    // event came.
    float U(const char* name) { return global_->GetVarOrZero(name); }
    static std::vector<int> DockRecords(const RecordingNet& net) {
        std::vector<int> out;
        // Keeps the order of sending and drops records outside the docking range, so other traffic
        // cannot disturb the comparison.
        for (int id : RecordingNet::Ids(net.appended))
            if (id >= 1290 && id <= 1370) out.push_back(id);
        return out;
    }

    cRuleSet* rules_ = nullptr;
    cRuleSet* saved_ = nullptr;
    TShip* outpost_ = nullptr;
    TShip* hauler_ = nullptr;
};

TEST_F(DockingTest, HaulerDocksAtTheOutpostAndLaunches) {
    RecordingNet net;
    SetTNetLink(&net);
    ASSERT_EQ(outpost_->NumGuides, 2) << "the outpost mesh has two dock guides";
    hauler_->RequestDock(outpost_);
    ASSERT_EQ(hauler_->State.Docking, 1);
    // The pointer is kept for the whole test because the guide is still inspected after the launch
    // has released it.
    ShipGuide* g = hauler_->DockGuidePtr();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Ship, hauler_);
    EXPECT_EQ(g->Type, 0u);

    ASSERT_TRUE(TickUntil(hauler_, 2)) << "the approach reaches the outer point";
    EXPECT_EQ(hauler_->Parent, static_cast<SEntity*>(outpost_));
    ASSERT_TRUE(TickUntil(hauler_, 3));
    // The guide's door is shut: the hauler waits at the outer point.
    for (int i = 0; i < 50; ++i) Tick(hauler_);
    EXPECT_EQ(hauler_->State.Docking, 3);
    EXPECT_FALSE(hauler_->State.DockOpen);
    // From state 2 on the outpost is the hauler's parent, so MvPos.Position is compared with the
    // guide point directly. World positions need the point transformed by the outpost's World
    // first, as done for the inner point below.
    EXPECT_LT(VectorLength(VectorSub(hauler_->MvPos.Position, g->Outer)), 1.0f);
    g->Open = true;
    ASSERT_TRUE(TickUntil(hauler_, 4));
    EXPECT_LT(VectorLength(VectorSub(hauler_->MvPos.Position, g->Inner)), 1e-3f);
    const Vector3 inner = TransformCoord(g->Inner, outpost_->World);
    EXPECT_LT(VectorLength(VectorSub(hauler_->WorldPos, inner)), 1e-2f);

    // Docked: the motion step leaves the ship where it is.
    const Vector3 docked = hauler_->MvPos.Position;
    for (int i = 0; i < 20; ++i) Tick(hauler_);
    EXPECT_EQ(VectorLength(VectorSub(hauler_->MvPos.Position, docked)), 0.0f);

    ASSERT_TRUE(hauler_->LaunchFrom(nullptr));
    EXPECT_EQ(hauler_->State.Docking, 5);
    ASSERT_TRUE(TickUntil(hauler_, 0));
    EXPECT_EQ(hauler_->Parent, nullptr);
    EXPECT_EQ(g->Ship, nullptr) << "the guide is free again";
    EXPECT_EQ(hauler_->State.DockTarget, nullptr);
    const Vector3 outer = TransformCoord(g->Outer, outpost_->World);
    EXPECT_LT(VectorLength(VectorSub(hauler_->uShip->Position, outer)), 1e-2f);
    EXPECT_LT(VectorLength(VectorSub(hauler_->GoalPoint(), outer)), 20.0f) << "steering again from there";

    EXPECT_EQ(U("seq"), 1234.0f) << "Arriving, Docked, Launching, Launched";
    EXPECT_EQ(U("loc"), IdToFloat(outpost_->GetID()));
    EXPECT_EQ(U("who"), IdToFloat(hauler_->GetID()));
    // 1340 does not occur in a plain docking; the breaching test expects it just before 1330.
    EXPECT_EQ(DockRecords(net), (std::vector<int>{1290, 1300, 1310, 1320, 1330, 1350, 1360, 1370}));
    for (const auto& r : net.appended) {
        // The id is stored low byte first: 1290 arrives as 10 and 5, and 10 + 5 * 256 = 1290.
        const int id = r[0] | (r[1] << 8);
        if (id == 1290 || id == 1350) {
            // These two records carry three bytes more than the others: the outpost's unit number
            // in bytes 4 and 5, low byte first, and the guide's index in byte 6.
            ASSERT_EQ(r.size(), 7u);
            EXPECT_EQ(r[4] | (r[5] << 8), UnitNumber(outpost_));
            EXPECT_EQ(int(r[6]), int(g - outpost_->Guides));
        } else if (id > 1290 && id <= 1370) {
            EXPECT_EQ(r.size(), 4u) << id;
        }
    }
}

TEST_F(DockingTest, LaunchTowardsTheOwnTargetWhileApproachingTurnsBack) {
    hauler_->RequestDock(outpost_);
    ASSERT_EQ(hauler_->State.Docking, 1);
    ShipGuide* g = hauler_->DockGuidePtr();
    ASSERT_NE(g, nullptr);
    // The call returns false and yet has an effect: it drops the dock target and frees the guide.
    // Arriving has not fired this early in the approach, so "seq" is still 0.
    EXPECT_FALSE(hauler_->Launch(outpost_));
    EXPECT_EQ(hauler_->State.Docking, 0);
    EXPECT_EQ(hauler_->State.DockTarget, nullptr);
    EXPECT_EQ(g->Ship, nullptr);
    EXPECT_EQ(U("seq"), 0.0f) << "no event";
    EXPECT_FALSE(hauler_->Undock()) << "nothing left to leave";
    EXPECT_FALSE(hauler_->Launch(nullptr)) << "no carrier and no dock target";
}

TEST_F(DockingTest, FullyReservedTargetLeavesTheShipUndocked) {
    TShip* other = ShipWith(3, 0, {4});
    // Any non-null Ship marks a guide as taken, so the request finds none free and must not leave
    // a dock target behind.
    for (int i = 0; i < outpost_->NumGuides; ++i) outpost_->Guides[i].Ship = other;
    hauler_->RequestDock(outpost_);
    EXPECT_EQ(hauler_->State.Docking, 0);
    EXPECT_EQ(hauler_->State.DockTarget, nullptr);
}

TEST_F(DockingTest, FreeGuidesAreChosenUniformly) {
    TShip* carrier = ShipWith(3, 0, {});
    // Restarts the list so that the new guides take indices 0 to 4, which the counts below rely
    // on.
    carrier->NumGuides = 0;
    for (int i = 0; i < 4; ++i) carrier->AddGuide(0, MakeVector(float(i), 0, 0), MakeVector(float(i), 0, 100));
    carrier->AddGuide(1, {}, MakeVector(0, 0, -100));  // another kind: never chosen
    // The fifth guide is kept free, so only its kind can be the reason it is never chosen.
    carrier->Guides[4].Ship = nullptr;
    int counts[5] = {};
    constexpr int kDraws = 10000;
    for (int i = 0; i < kDraws; ++i) {
        ShipGuide* g = carrier->ReserveGuide(hauler_, 0);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Ship, hauler_);
        ++counts[g - carrier->Guides];
        g->Ship = nullptr;
    }
    EXPECT_EQ(counts[4], 0);
    double chi = 0;
    const double expected = kDraws / 4.0;
    // Each guide is expected 2500 times. Counts of 2550, 2450, 2500 and 2500 would add 1 + 1 + 0 +
    // 0 = 2, well under the limit.
    for (int i = 0; i < 4; ++i) chi += (counts[i] - expected) * (counts[i] - expected) / expected;
    EXPECT_LT(chi, 16.27) << "chi-square, 3 degrees of freedom, p = 0.001";
}

// Behind a raised conforming shield a foreign ship may only breach; without
// it nobody breaches and anyone docks or boards.
TEST_F(DockingTest, ConformingShieldDecidesTheGuideKinds) {
    TShip* foreign = ShipWith(3, 1, {4});
    ASSERT_FALSE(foreign->IsAlliedWith(outpost_));
    outpost_->NumGuides = 0;
    // One guide of each kind, so a refusal cannot be hidden by a second guide of the same kind.
    for (unsigned kind : {0u, 1u, 2u}) outpost_->AddGuide(kind, {}, MakeVector(0, 0, 100));
    auto* shield = new SShield();
    ASSERT_TRUE(shield->Init(battle_.get(), outpost_, 0.5f, true));
    struct Case {
        bool shieldUp;
        TShip* who;
        int kind;
        bool granted;
    };
    // A ship of the outpost's own race gets every kind while the shield is up, but is refused kind
    // 2 like a foreign one once it is down.
    const Case cases[] = {
        {true, foreign, 0, false}, {true, foreign, 1, false}, {true, foreign, 2, true},
        {true, hauler_, 0, true},  {true, hauler_, 1, true},  {true, hauler_, 2, true},
        {false, foreign, 0, true}, {false, foreign, 1, true}, {false, foreign, 2, false},
        {false, hauler_, 2, false},
    };
    for (const Case& c : cases) {
        shield->Shown = c.shieldUp;
        ASSERT_EQ(outpost_->ConformingShieldUp(), c.shieldUp);
        ShipGuide* g = outpost_->ReserveGuide(c.who, c.kind);
        EXPECT_EQ(g != nullptr, c.granted) << "shield " << c.shieldUp << " kind " << c.kind
                                           << (c.who == foreign ? " foreign" : " own race");
        if (g) {
            EXPECT_EQ(g->Type, unsigned(c.kind));
            // Frees the guide for later rows: kind 0 is granted to the hauler with the shield up
            // and again to the foreign ship with it down.
            g->Ship = nullptr;
        }
    }
    // A bubble shield is no conforming shield.
    shield->Shown = true;
    // Shown stays true, so the changed result comes from the radius alone.
    shield->Radius = 300;
    EXPECT_FALSE(outpost_->ConformingShieldUp());
}

// A boarding craft at a hostile hull breaches when it reaches the inner
// point.
TEST_F(DockingTest, BoardingCraftBreachesTheHull) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* boarder = ShipWith(3, 1, {4});
    boarder->Radius = 45;
    Place(boarder, MakeVector(-300, 0, 0));
    for (TDevice* d = boarder->FirstDevice(); d; d = d->Next) d->Enabled = 1;
    boarder->ActivateBestEngine();
    // A launched commando craft: the shot that carries it, from no weapon.
    TShot* carrier = NewShot(battle_.get());
    ASSERT_NE(carrier, nullptr);
    carrier->Target = outpost_;
    boarder->CarrierShot = carrier;
    boarder->CraftKind = 4;
    outpost_->NumGuides = 0;
    ShipGuide* g = outpost_->AddGuide(1, MakeVector(-30, 0, 0), MakeVector(-200, 0, 0));
    // Opened in advance, so the craft is not held at the outer point as the hauler was.
    g->Open = true;
    boarder->RequestDock(outpost_);
    ASSERT_EQ(boarder->State.Docking, 1);
    ASSERT_EQ(boarder->DockGuidePtr(), g);
    ASSERT_TRUE(TickUntil(boarder, 4));
    EXPECT_TRUE(g->Breached);
    EXPECT_GT(outpost_->CommandoScanTime, 0);
    // Breached takes the place of Docked: 1 * 10 + 5 = 15, with no digit 2 in between.
    EXPECT_EQ(U("seq"), 15.0f) << "Arriving, Breached";
    EXPECT_EQ(DockRecords(net), (std::vector<int>{1290, 1300, 1310, 1320, 1340, 1330}));
    EXPECT_TRUE(boarder->Undock());
    EXPECT_FALSE(g->Breached);
    EXPECT_EQ(g->Ship, nullptr);
    // Shot and craft refer to each other by plain pointers, so the craft's link is cut before the
    // shot is released.
    boarder->CarrierShot = nullptr;
    carrier->Target = nullptr;
    carrier->Release();
}

}  // namespace
