// Units and decision makers: stance, the first "Idle" order, condition
// tests that must not pass, and formation links.

#include <string>
#include <vector>

#include "aifixture.h"
#include "tactics/ai/taievents.h"
#include "tactics/sensors/tsensors.h"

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
    // Without ship orders the player keeps the steering of an idle ship.
    scene_->PlayerRaceIndex = kOwn;
    TAIUnit* u = UnitOf(kOwn, Own(1));
    Own(1)->uShip->Behaviour = 1;
    u->UpdateStance();
    Own(1)->uShip->Behaviour = 0;
    u->UpdateStance();
    ASSERT_NE(u->DecMaker, nullptr);
    EXPECT_EQ(u->DecMaker->Forbid, uint32_t(kForbidSteer));
}

TEST_F(Units, ABeamOnlyUnitNeverRunsOutWhileAnAmmunitionWeaponDoes) {
    ASSERT_NE(BuildBattle(), nullptr);
    Cycle(3);
    // The hauler's ion beam uses no ammunition: the condition holds from the
    // first cycle, when the event may not pass, and never stops holding.
    EXPECT_EQ(Raised("CO_WeaponRunOut", Own(2)), 0);
    EXPECT_EQ(Raised("CO_WeaponRunOut", Own(0)), 0);
    // The beam is still a weapon the unit fires with.
    EXPECT_EQ(UnitOf(kOwn, Own(2))->WeaponCount, 1);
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

TEST_F(Units, RangeRequestsAreMetOnceByTheShipsTheirModeNames) {
    // Own0 has Own1 at band 1 and the enemies at band 2 or farther.
    struct Case {
        const char* what;
        bool noShips;  // NoShipsInRange, else ShipInRange
        int mode, band;
        int detected, identified;  // of the enemies by the own race
        bool raised;
    };
    const Case cases[] = {
        {"own ship within band 1", false, 1, 1, 1, 1, true},
        {"hostile within band 1", false, 2, 1, 1, 1, false},
        {"hostile within band 2", false, 2, 2, 1, 1, true},
        {"unidentified hostile, mode 2", false, 2, 2, 1, 0, false},
        {"unidentified ship, mode 3", false, 3, 2, 1, 0, true},
        {"undetected ship, mode 3", false, 3, 2, 0, 0, false},
        {"no hostile within band 1", true, 2, 1, 1, 1, true},
        {"no hostile within band 2", true, 2, 2, 1, 1, false},
        {"no own ship within band 1", true, 1, 1, 1, 1, false},
        {"mode 3 with an unidentified ship", true, 3, 2, 1, 0, false},
        {"mode 3 with undetected ships", true, 3, 2, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        ASSERT_NE(BuildBattle(), nullptr);
        for (int i = 0; i < 3; ++i) Detect(Enemy(i), kOwn, c.identified), Enemy(i)->Detected[kOwn] = uint8_t(c.detected);
        TAIUnit* u = UnitOf(kOwn, Own(0));
        (c.noShips ? u->NoShipsInRangeEventRequest : u->ShipInRangeEventRequest) = c.mode;
        (c.noShips ? u->NoShipsInRangeBand : u->ShipInRangeBand) = c.band;
        Cycle(2);
        EXPECT_EQ(Raised(c.noShips ? "CO_NoShipsInRange" : "CO_ShipInRange", Own(0)), c.raised ? 1 : 0);
        EXPECT_EQ(c.noShips ? u->NoShipsInRangeEventRequest : u->ShipInRangeEventRequest, c.raised ? 0 : c.mode);
    }
}

TEST_F(Units, DetectionAndCriticalDamageRequestsWaitForTheirCondition) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIUnit* u = UnitOf(kOwn, Own(0));
    u->DetectionEventRequest = true;
    u->CriticalDamageEventRequest = 0.5f;
    scene_->Time = 1;  // no unit has fired at the ship yet
    Cycle();
    EXPECT_EQ(Raised("CO_Detected", Own(0)), 0);
    EXPECT_EQ(Raised("CO_CriticalDamage", Own(0)), 0);
    EXPECT_TRUE(u->DetectionEventRequest);
    // A shot 2 seconds ago and half the hull gone meet both.
    scene_->Time = 20;
    Own(0)->ShotByUnits[Enemy(1)->UnitSlot] = 18;
    Own(0)->SetHullPoints(Own(0)->HPmax() * 0.5f);
    Cycle(2);
    EXPECT_EQ(Raised("CO_Detected", Own(0)), 1);
    EXPECT_EQ(Raised("CO_CriticalDamage", Own(0)), 1);
    EXPECT_FALSE(u->DetectionEventRequest);
    EXPECT_EQ(u->CriticalDamageEventRequest, 0.0f);
    // An older shot does not count.
    u->DetectionEventRequest = true;
    scene_->Time = 22;
    Cycle();
    EXPECT_EQ(Raised("CO_Detected", Own(0)), 1);
    EXPECT_TRUE(u->DetectionEventRequest);
}

TEST_F(Units, AMoveToAShipOutOfSightGoesToItsLastPointAndIsNeverReached) {
    ASSERT_NE(BuildBattle(), nullptr);
    universe_->AISystem.MaxSimMotions = 4;
    DetectAll();
    TAIDecMaker* dm = DecMakerOf(Own(0));
    ASSERT_NE(dm, nullptr);
    TAICommand& C = dm->Command;
    C.MoveTo = true;
    C.MoveToShip = Enemy(0);
    C.MoveToBand = 2;  // where it already is
    C.MoveToIntensity = 0.8f;
    Cycle(2);
    EXPECT_EQ(Raised("CO_TargetReached", Own(0)), 1);
    EXPECT_TRUE(C.Reached);
    EXPECT_TRUE(C.Approaching);
    ASSERT_GE(Own(0)->NumClosing, 1);
    EXPECT_EQ(Own(0)->Closing[0].Mode, uint32_t(kMotionToShip));
    EXPECT_EQ(Own(0)->Closing[0].Ship, Enemy(0));

    // The race loses the ship from view: the move goes to a point beside
    // its last position, at the middle of band 2, on the side of Own0.
    C.Reached = false;
    Enemy(0)->Detected[kOwn] = 0;
    AI(kOwn)->ForgetShip(Enemy(0), false);
    EXPECT_EQ(C.MoveToShip, Enemy(0));
    RangeClassBounds band2;
    ASSERT_TRUE(GetRangeClass(2, &band2));
    EXPECT_NEAR(C.MoveToPosition.x, kEnemyX - band2.Mid, 1e-2f);
    EXPECT_NEAR(C.MoveToPosition.z, 0, 1e-2f);
    MoveShip(Own(0), C.MoveToPosition);
    Cycle(2);
    EXPECT_EQ(Raised("CO_TargetReached", Own(0)), 1);
    ASSERT_GE(Own(0)->NumClosing, 1);
    EXPECT_EQ(Own(0)->Closing[0].Mode, uint32_t(kMotionPoint));
    // Once the ship leaves the AI the move is over.
    AI(kOwn)->ForgetShip(Enemy(0), true);
    EXPECT_FALSE(C.MoveTo);
    EXPECT_EQ(C.MoveToShip, nullptr);
}

TEST_F(Units, AwayFromSlotsReuseTheShipsSlotAndCancelAMoveToIt) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIDecMaker* dm = DecMakerOf(Own(0));
    ASSERT_NE(dm, nullptr);
    dm->Command.MoveTo = true;
    dm->Command.MoveToShip = Enemy(2);
    EXPECT_TRUE(dm->AddAwayFrom(Enemy(0), 2));
    EXPECT_TRUE(dm->AddAwayFrom(Enemy(1), 3));
    EXPECT_TRUE(dm->Command.MoveTo);
    EXPECT_TRUE(dm->AddAwayFrom(Enemy(2), 4));
    EXPECT_FALSE(dm->Command.MoveTo);
    EXPECT_EQ(dm->Command.MoveToShip, nullptr);
    EXPECT_FALSE(dm->AddAwayFrom(Own(1), 2));  // all three slots hold others
    EXPECT_TRUE(dm->AddAwayFrom(Enemy(1), 5));  // its own slot again
    EXPECT_EQ(dm->Command.AwayFrom[1].Band, 5);
    dm->RemoveAwayFrom(Enemy(0));
    EXPECT_EQ(dm->Command.AwayFrom[0].Ship, nullptr);
    EXPECT_TRUE(dm->AddAwayFrom(Own(1), 2));
    EXPECT_EQ(dm->Command.AwayFrom[0].Ship, Own(1));
}

TEST_F(Units, PatrolPointsLieInTheTerritoryShellAndAreKeptUntilDue) {
    ASSERT_NE(BuildBattle(), nullptr);
    universe_->AISystem.COPeriod = 0.5f;
    TAIUnit* u = UnitOf(kOwn, Own(0));
    TAITerritory& T = u->DecMaker->Territory;
    T.Center = Own(2);
    T.MinRadius = 1000;
    T.MaxRadius = 2000;
    T.Command = 2;
    const Vector3 centre = AIShipPosition(Own(2));
    for (int i = 0; i < 20; ++i) {
        T.TargetValid = false;
        u->UpdatePatrolTarget();
        ASSERT_TRUE(T.TargetValid);
        const float d = AIDistance(T.Target, centre);
        EXPECT_GE(d, 1000 - 1e-2f);
        EXPECT_LE(d, 2000 + 1e-2f);
        EXPECT_GT(T.TargetTime, 0);
    }
    // A valid point far away is kept while its time runs; then a new one.
    const Vector3 kept = T.Target;
    T.TargetTime = 0.8f;
    u->UpdatePatrolTarget();
    EXPECT_FLOAT_EQ(T.Target.x, kept.x);
    EXPECT_NEAR(T.TargetTime, 0.3f, 1e-6f);
    u->UpdatePatrolTarget();
    EXPECT_NE(T.Target.x, kept.x);
    // A ship without a current engine gets 10 seconds for a point.
    Own(0)->Engine = nullptr;
    T.TargetValid = false;
    u->UpdatePatrolTarget();
    EXPECT_FLOAT_EQ(T.TargetTime, 10.0f);
}

TEST_F(Units, SlotPointsFollowTheLeaderAndLeadAhead) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIUnit* leader = UnitOf(kOwn, Own(0));
    TAIUnit* follower = UnitOf(kOwn, Own(1));
    FormationRecord& rec = universe_->Formations[3];
    rec.Count = 2;
    rec.Positions[0] = {1, 0, -1};
    Own(0)->Radius = 100, Own(1)->Radius = 50;
    leader->SetFormation(3, 0);
    ASSERT_TRUE(follower->Follow(leader, 0, 0.5f, true));  // a decay radius of at least 1
    TAIFormation& f = follower->DecMaker->Formation;
    EXPECT_EQ(f.DecayRadius, 1.0f);
    EXPECT_EQ(f.PositionDistance, 10000.0f);
    Own(0)->World = IdentityMatrix();
    Own(0)->World.m[3][0] = 1000;
    f.PreviousPosition = Vector3{1000, 0, 0};
    // The slot (1, 0, -1) scaled by 2 x 1.2 x the leader's radius 100.
    struct Case {
        int mode;
        Vector3 point;
    };
    const Case cases[] = {{0, {1240, 0, -240}}, {1, {1480, 0, -480}}, {2, {1960, 0, -960}}, {3, {1168, 0, 168}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const Vector3 p = f.SlotPoint(c.mode);
        EXPECT_NEAR(p.x, c.point.x, 1e-2f);
        EXPECT_NEAR(p.y, c.point.y, 1e-2f);
        EXPECT_NEAR(p.z, c.point.z, 1e-2f);
    }
    // A larger first follower sets the scale.
    Own(1)->Radius = 200;
    EXPECT_NEAR(f.SlotPoint(0).x, 1000 + 480, 1e-2f);
    // A leader or an unlinked unit has no slot; neither has a leader matrix with w 0.
    EXPECT_NEAR(leader->DecMaker->Formation.SlotPoint(0).x, 0, 1e-6f);
    Own(0)->World.m[3][3] = 0;
    EXPECT_NEAR(f.SlotPoint(0).x, 0, 1e-6f);

    // Applying the command: forced rotation copies the leader's heading.
    Own(0)->World = IdentityMatrix();
    Own(0)->uShip->Orientation = Vector3{0.1f, 0.2f, 0.3f};
    follower->DecMaker->ClearMotions();
    follower->ApplyCommand();
    EXPECT_TRUE(Own(1)->ForcedRotSet);
    EXPECT_FLOAT_EQ(Own(1)->ForcedRot[1], 0.2f);
    f.ForceRot = false;
    follower->ApplyCommand();
    EXPECT_FALSE(Own(1)->ForcedRotSet);
}

TEST_F(Units, ForgettingAShipClearsTheDecisionMakersReferences) {
    ASSERT_NE(BuildBattle(), nullptr);
    DetectAll();
    for (bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "the ship leaves the AI" : "the ship leaves the race's view");
        TAIDecMaker* dm = DecMakerOf(Own(0));
        ASSERT_NE(dm, nullptr);
        TAICommand& C = dm->Command;
        C.FireTo.Active = true, C.FireTo.Ship = Enemy(1);
        C.Guard.Active = true, C.Guard.Ship = Enemy(1);
        ASSERT_TRUE(dm->AddAwayFrom(Enemy(1), 3));
        ASSERT_TRUE(dm->AddAwayFrom(Enemy(2), 3));
        dm->ClearMotions();
        dm->AddAwayFromShip(0.5f, Enemy(1), 3, kMotionCommand);
        dm->AddAwayFromShip(0.5f, Enemy(2), 3, kMotionCommand);
        dm->FireCount = 1;
        dm->FireList[0].Target = Enemy(1);
        AI(kOwn)->ForgetShip(Enemy(1), gone);
        EXPECT_EQ(dm->Motions[0].Target, nullptr);
        EXPECT_EQ(dm->Motions[1].Target, Enemy(2));
        EXPECT_EQ(dm->FireList[0].Target, nullptr);
        EXPECT_EQ(dm->Command.AwayFrom[0].Ship, nullptr);
        EXPECT_EQ(dm->Command.AwayFrom[1].Ship, Enemy(2));
        EXPECT_FALSE(C.Guard.Active);
        EXPECT_EQ(C.Guard.Ship, nullptr);
        // Fire at it stays ordered while it may come back into view.
        EXPECT_EQ(C.FireTo.Active, !gone);
        EXPECT_EQ(C.FireTo.Ship, gone ? nullptr : Enemy(1));
        dm->RemoveAwayFrom(Enemy(2));
    }
}

// The race loses sight of a ship: its last-known marker stands in for it,
// and the unit AI of every other ship of the race aims at the marker
// instead (the programs install the unit AI's side of the swap at start-up,
// InstallUnitAIHooks); when the race finds the ship again they aim back at
// it. A ship of another race keeps its targets.
TEST_F(Units, LosingAndFindingAShipTurnsTheUnitAIsTargetsToItsMarkerAndBack) {
    ASSERT_NE(BuildBattle(), nullptr);
    DetectAll();
    InstallUnitAIHooks();
    TAIDecMaker* dm = DecMakerOf(Own(0));
    TAIDecMaker* other = DecMakerOf(Enemy(0));
    ASSERT_NE(dm, nullptr);
    ASSERT_NE(other, nullptr);
    TAICommand& C = dm->Command;
    C.MoveTo = true, C.MoveToShip = Enemy(1);
    C.FireTo.Active = true, C.FireTo.Ship = Enemy(1);
    C.Guard.Active = true, C.Guard.Ship = Enemy(2);
    dm->ClearMotions();
    dm->AddAwayFromShip(0.5f, Enemy(1), 3, kMotionCommand);
    dm->FireCount = 1;
    dm->FireList[0].Target = Enemy(1);
    other->Command.Guard.Active = true, other->Command.Guard.Ship = Enemy(1);

    Enemy(1)->SetDetectedState(kOwn, true);
    TShip* marker = Enemy(1)->NavigPoint[kOwn];
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(C.MoveToShip, marker);
    EXPECT_EQ(C.FireTo.Ship, marker);
    EXPECT_EQ(dm->FireList[0].Target, marker);
    EXPECT_EQ(dm->Motions[0].Target, marker);
    EXPECT_EQ(C.Guard.Ship, Enemy(2));
    EXPECT_EQ(other->Command.Guard.Ship, Enemy(1));

    Enemy(1)->SetDetectedState(kOwn, false);
    EXPECT_EQ(Enemy(1)->NavigPoint[kOwn], nullptr);
    EXPECT_EQ(C.MoveToShip, Enemy(1));
    EXPECT_EQ(C.FireTo.Ship, Enemy(1));
    EXPECT_EQ(dm->FireList[0].Target, Enemy(1));
    EXPECT_EQ(dm->Motions[0].Target, Enemy(1));
    SetAITargetSwapHook(nullptr);
}

}  // namespace
}  // namespace aitest
