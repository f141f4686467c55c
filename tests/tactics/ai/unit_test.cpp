// Units and decision makers: stance, the first "Idle" order, condition
// tests that must not pass, and formation links.

#include <string>
#include <vector>

#include "aifixture.h"
#include "tactics/ai/taievents.h"

namespace aitest {
namespace {

class Units : public AIFixture {
protected:
    // A further ship of the own race (class 1) with the radius, with a unit
    // in both race AIs.
    TShip* AddOwnShip(float radius, const char* name) {
        UShip* u = ShipAt(1, kOwn, name, Vector3{-3000, 0, float(extra_++) * 300});
        EXPECT_NE(u->InstallDevice(4, 0), nullptr);
        TShip* s = scene_->Ship_Add(u, true);
        EXPECT_NE(s, nullptr);
        if (s) s->Radius = radius;
        return s;
    }
    int extra_ = 0;
};

TEST_F(Units, StanceNeedsDetectionIdentificationAndAShipBody) {
    ASSERT_NE(BuildBattle(), nullptr);
    struct Case {
        const char* what;
        int detected, identified, behaviour;
        int stance;
    };
    const Case cases[] = {
        {"undetected", 0, 0, 0, 3},
        {"detected, unidentified", 1, 0, 0, 3},
        {"detected, misidentified", 1, -1, 0, 3},
        {"detected and identified", 1, 1, 0, 2},
        {"a wreck, identified", 1, 1, 1, 3},
        {"an asteroid, identified", 1, 1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TShip* enemy = Enemy(0);
        enemy->Detected[kOwn] = uint8_t(c.detected);
        enemy->Identified[kOwn] = int8_t(c.identified);
        enemy->uShip->Behaviour = c.behaviour;
        TAIUnit* u = UnitOf(kOwn, enemy);
        ASSERT_NE(u, nullptr);
        u->UpdateStance();
        EXPECT_EQ(u->Stance, c.stance);
        EXPECT_EQ(u->DecMaker, nullptr);
        u->BeginCycle();
        EXPECT_EQ(u->Evaluated, c.stance == 2);
    }
    // The race's own ship: stance 0 with a decision maker, until it is a wreck.
    TAIUnit* own = UnitOf(kOwn, Own(1));
    own->UpdateStance();
    EXPECT_EQ(own->Stance, 0);
    EXPECT_NE(own->DecMaker, nullptr);
    EXPECT_EQ(Own(1)->AIUnit, own);
    Own(1)->uShip->Behaviour = 1;
    own->UpdateStance();
    EXPECT_EQ(own->Stance, 3);
    EXPECT_EQ(own->DecMaker, nullptr);
    EXPECT_EQ(Own(1)->AIUnit, nullptr);
}

std::vector<TShip*>* idled = nullptr;
void RecordIdle(TShip* s) {
    if (idled) idled->push_back(s);
}

TEST_F(Units, ThePlayersShipsStartIdleExceptWhileLoading) {
    ASSERT_NE(BuildBattle(), nullptr);
    std::vector<TShip*> seen;
    idled = &seen;
    AISetIdleHook = RecordIdle;
    struct Case {
        int playerRace;
        bool loading;
        bool idle;
    };
    for (const Case c : {Case{kOwn, false, true}, Case{kOwn, true, false}, Case{kEnemy, false, false}}) {
        SCOPED_TRACE(testing::Message() << "player race " << c.playerRace << (c.loading ? ", loading" : ""));
        scene_->PlayerRaceIndex = c.playerRace;
        scene_->LoadingSave = c.loading;
        seen.clear();
        // The decision maker is dropped and made again.
        TAIUnit* u = UnitOf(kOwn, Own(0));
        Own(0)->uShip->Behaviour = 1;
        u->UpdateStance();
        Own(0)->uShip->Behaviour = 0;
        u->UpdateStance();
        ASSERT_NE(u->DecMaker, nullptr);
        EXPECT_EQ(seen, c.idle ? std::vector<TShip*>{Own(0)} : std::vector<TShip*>{});
        // An existing decision maker gives no new order.
        seen.clear();
        u->UpdateStance();
        EXPECT_TRUE(seen.empty());
    }
    scene_->LoadingSave = false;
    AISetIdleHook = nullptr;
    idled = nullptr;
}

TEST_F(Units, ABeamOnlyUnitNeverRunsOutWhileAnAmmunitionWeaponDoes) {
    ASSERT_NE(BuildBattle(), nullptr);
    Cycle(3);
    // The hauler's ion beam uses no ammunition: the condition holds from the
    // first cycle, when the event may not pass, and never stops holding.
    EXPECT_EQ(Raised("CO_WeaponRunOut", Own(2)), 0);
    EXPECT_EQ(Raised("CO_WeaponRunOut", Own(0)), 0);
    TDevice* laser = DeviceOfCategory(Own(0), 1);
    ASSERT_NE(laser, nullptr);
    laser->UDev->Count = 0;
    Cycle(2);
    EXPECT_EQ(Raised("CO_WeaponRunOut", Own(0)), 1);
    EXPECT_EQ(Raised("CO_WeaponRunOut", Own(2)), 0);
}

TEST_F(Units, OverforceNeedsAHostileWithinBandThree) {
    struct Case {
        const char* what;
        float enemyX;
        bool detected;
        bool raised;
    };
    const Case cases[] = {
        {"hostiles at band 2", kEnemyX, true, true},
        {"hostiles at band 5", 20000, true, false},
        {"undetected hostiles at band 2", kEnemyX, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) {  // a fresh battle for every case
            TearDown();
            SetUp();
        }
        ASSERT_NE(BuildBattle(), nullptr);
        for (int i = 0; i < 3; ++i) MoveShip(Enemy(i), Vector3{c.enemyX, 0, 600.0f * float(i)});
        if (c.detected) DetectAll();
        TAIUnit* u = UnitOf(kOwn, Own(0));
        u->OverforceEventRequest = 0.5f;
        Cycle(2);
        EXPECT_EQ(Raised("CO_Overforce", Own(0)), c.raised ? 1 : 0);
        // A met request is used up; an unmet one stays pending.
        EXPECT_EQ(u->OverforceEventRequest, c.raised ? 0.0f : 0.5f);
    }
}

TEST_F(Units, FollowersOrderByRadiusAndTheEleventhIsRefused) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIUnit* leader = UnitOf(kOwn, Own(0));
    ASSERT_NE(leader->DecMaker, nullptr);
    leader->SetFormation(1, 0);
    EXPECT_EQ(Own(0)->DodgeEnabled, 1);
    const float radii[] = {50, 200, 100, 200, 75, 300, 10, 100, 60, 90, 500};
    std::vector<TAIUnit*> joined;
    for (float r : radii) {
        TShip* s = AddOwnShip(r, "Follower");
        ASSERT_NE(s, nullptr);
        TAIUnit* u = UnitOf(kOwn, s);
        ASSERT_NE(u, nullptr);
        ASSERT_NE(u->DecMaker, nullptr);
        const bool full = joined.size() == 10;
        EXPECT_EQ(u->Follow(leader, 500, 0.5f, false), !full) << "radius " << r;
        if (!full) joined.push_back(u);
        if (full) EXPECT_EQ(u->DecMaker->Formation.LeaderUnit, nullptr);
    }
    const TAIFormation& f = leader->DecMaker->Formation;
    ASSERT_EQ(f.FollowerCount, 10);
    EXPECT_EQ(Own(0)->DodgeEnabled, 0);
    // Largest first; equal radii keep the order they joined in.
    const float expected[] = {300, 200, 200, 100, 100, 90, 75, 60, 50, 10};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(f.Follower[i], nullptr);
        EXPECT_EQ(f.Follower[i]->Ship->Radius, expected[i]);
        EXPECT_EQ(f.Follower[i]->DecMaker->Formation.Index, i);
        EXPECT_EQ(f.Follower[i]->DecMaker->Formation.LeaderUnit, leader);
    }
    EXPECT_EQ(f.Follower[1], joined[1]);  // the first 200 joined before the second
    EXPECT_EQ(f.Follower[2], joined[3]);
    // A follower that leaves closes the gap.
    joined[5]->LeaveFormation();  // the 300
    EXPECT_EQ(f.FollowerCount, 9);
    EXPECT_EQ(f.Follower[0], joined[1]);
    EXPECT_EQ(joined[1]->DecMaker->Formation.Index, 0);
    EXPECT_EQ(joined[5]->DecMaker->Formation.LeaderUnit, nullptr);
}

TEST_F(Units, ANewFormationOfALeaderReleasesItsFollowers) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIUnit* leader = UnitOf(kOwn, Own(0));
    TAIUnit* a = UnitOf(kOwn, Own(1));
    TAIUnit* b = UnitOf(kOwn, Own(2));
    leader->SetFormation(1, 0);
    ASSERT_TRUE(a->Follow(leader, 400, 0.3f, false));
    ASSERT_TRUE(b->Follow(leader, 400, 0.3f, false));
    leader->SetFormation(1, 2);
    const TAIFormation& f = leader->DecMaker->Formation;
    EXPECT_TRUE(f.IsLeader);
    EXPECT_EQ(f.Type, 2);
    EXPECT_EQ(f.FollowerCount, 0);
    EXPECT_EQ(Own(0)->DodgeEnabled, 1);
    for (TAIUnit* u : {a, b}) EXPECT_EQ(u->DecMaker->Formation.LeaderUnit, nullptr);
    // Released followers join again and leave again cleanly.
    ASSERT_TRUE(a->Follow(leader, 400, 0.3f, false));
    EXPECT_EQ(f.FollowerCount, 1);
    a->LeaveFormation();
    EXPECT_EQ(f.FollowerCount, 0);
    // A follower that becomes a leader leaves its own leader first.
    ASSERT_TRUE(b->Follow(leader, 400, 0.3f, false));
    b->SetFormation(1, 0);
    EXPECT_EQ(f.FollowerCount, 0);
    EXPECT_TRUE(b->DecMaker->Formation.IsLeader);
    // Only a leader can be followed.
    EXPECT_FALSE(a->Follow(UnitOf(kOwn, Own(1)), 400, 0.3f, false));
}

TEST_F(Units, AFollowersDecisionMakerGoingAwayLeavesTheLeadersList) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIUnit* leader = UnitOf(kOwn, Own(0));
    TAIUnit* follower = UnitOf(kOwn, Own(1));
    leader->SetFormation(1, 0);
    ASSERT_TRUE(follower->Follow(leader, 400, 0.3f, false));
    Own(1)->uShip->Behaviour = 1;  // wrecked: the unit loses its decision maker
    follower->UpdateStance();
    EXPECT_EQ(leader->DecMaker->Formation.FollowerCount, 0);
    // And a leader going away frees its followers.
    Own(1)->uShip->Behaviour = 0;
    follower->UpdateStance();
    ASSERT_TRUE(follower->Follow(leader, 400, 0.3f, false));
    Own(0)->uShip->Behaviour = 1;
    leader->UpdateStance();
    EXPECT_EQ(follower->DecMaker->Formation.LeaderUnit, nullptr);
}

}  // namespace
}  // namespace aitest
