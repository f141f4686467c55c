// Boats and evacuation: how many boats a lost ship launches, how the
// captain's experience is shared and comes back when the boats dock at a
// survivor, who receives the carried craft, and when nothing moves at all
// (multiplayer, no survivor of the race, a launcher that stays).
#include <gtest/gtest.h>

#include <vector>

#include "craftfixture.h"

namespace {

using namespace crafttest;

// One boat goes for each full 40 units of radius, with fractions dropped and a ceiling of 15: 399
// / 40 = 9.97 gives 9, 600 / 40 gives exactly 15, and 5000 stays at 15. A negative radius counts
// as no boats rather than a negative number.
TEST(EvacuationBoats, CountFollowsTheRadius) {
    struct Case {
        float radius;
        int boats;
    } cases[] = {{0, 0}, {39, 0}, {40, 1}, {100, 2}, {399, 9}, {599, 14}, {600, 15}, {5000, 15}, {-10, 0}};
    for (const Case& c : cases) EXPECT_EQ(EvacuationBoatCount(c.radius), c.boats) << "radius " << c.radius;
}

// Each boat gets the whole-number quotient and the last one also takes the remainder, so the
// shares add up to the input: 100 over 3 is 33, 33 and 100 - 66 = 34. With 2 points for 3 boats
// the quotient is 0 and the last boat carries both. Zero boats must give an empty list, not a
// division by zero.
TEST(EvacuationBoats, ExperienceSharesLeaveTheRestToTheLastBoat) {
    EXPECT_EQ(SplitExperience(100, 3), (std::vector<int>{33, 33, 34}));
    EXPECT_EQ(SplitExperience(2, 3), (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(SplitExperience(90, 1), (std::vector<int>{90}));
    EXPECT_TRUE(SplitExperience(50, 0).empty());
}

class Evacuation : public CraftFixture {
protected:
    // Boats of the lost ship in the scene, in launch order.
    std::vector<TShip*> BoatsOf(TShip* lost) {
        std::vector<TShip*> out;
        // A boat is tied to its wreck by the shared LostShip record, not by a pointer to the ship.
        // The check that the record exists keeps a ship not yet evacuated from matching boats
        // whose own record is null.
        for (TShip* s = scene_->Ships.First; s; s = s->Next)
            if (s->CraftKind == END_BOAT && lost->LostShip && s->TransportedLostShip == lost->LostShip) out.push_back(s);
        return out;
    }
    // Puts an officer with the given experience on a campaign ship. The test calls it before
    // Start, so the scene is built on a ship that already has its captain.
    UNPC* Captain(UShip* u, int xp) {
        auto* c = new UNPC;
        EXPECT_TRUE(c->Init());
        EXPECT_TRUE(c->SetParent(u, -1));
        c->XP = xp;
        return c;
    }
};

TEST_F(Evacuation, TheRadiusGivesTheBoatsAndOnlyShipsWithBoatsHandOverTheirCraft) {
    struct Case {
        const char* name;
        float radius;
        size_t boats;
    } cases[] = {{"Lost39", 39, 0}, {"Lost100", 100, 2}, {"Lost600", 600, 15}, {"Lost2000", 2000, 15}};
    for (const Case& c : cases) AddShip(kFrigate, kOwn, c.name, Vector3(0, 0, 0), {kFighterBay});
    AddShip(kCorvette, kOwn, "Survivor", Vector3(4000, 0, 0), {4, 9});
    Start();
    TShip* survivor = Named("Survivor");
    // All four are wrecks already: none receives another's boats.
    for (const Case& c : cases) Named(c.name)->SetBehaviour(2);
    for (const Case& c : cases) {
        TShip* lost = Named(c.name);
        ASSERT_NE(lost, nullptr);
        // The radius is set on the scene ship just before the call, so the boat count depends on
        // the table and not on the frigate's own size.
        lost->Radius = c.radius;
        lost->Evacuate(nullptr);
        // The wrecks had Behaviour 2 before this call and still evacuated, so that value alone
        // cannot be what makes the repeated evacuation further down do nothing.
        EXPECT_EQ(lost->uShip->Behaviour, 2) << c.name << ": a derelict";
        EXPECT_TRUE(lost->uShip->Destroyed) << c.name;
        ASSERT_NE(lost->LostShip, nullptr) << c.name;
        EXPECT_EQ(lost->LostShip->BoatsLaunched, int(c.boats)) << c.name;
        const std::vector<TShip*> boats = BoatsOf(lost);
        EXPECT_EQ(boats.size(), c.boats) << c.name;
        for (TShip* b : boats) {
            EXPECT_EQ(b->uShip->Class->ID, universe_->Races[kOwn].Tactics.TransportClasses[0]) << c.name;
            EXPECT_EQ(b->CarrierShot->Target, survivor) << c.name;
        }
        // The fighter bay goes to the survivor only when boats went.
        EXPECT_EQ(Launcher(lost, kFighterBay)->TransferringTo, c.boats ? survivor : nullptr) << c.name;
    }
    // One event for each of the four ships, including Lost39, which launched no boats.
    EXPECT_EQ(Scene()->Count("FatalDamaged"), 4);
    // A second evacuation of the same wreck changes nothing.
    Named("Lost100")->Evacuate(nullptr);
    EXPECT_EQ(Scene()->Count("FatalDamaged"), 4);
    EXPECT_EQ(BoatsOf(Named("Lost100")).size(), 2u);
}

TEST_F(Evacuation, TheCaptainsExperienceRidesInTheBoatsAndComesBackWhenTheyDock) {
    UShip* u = AddShip(kFrigate, kOwn, "Lost", Vector3(0, 0, 0), {});
    UNPC* captain = Captain(u, 100);
    AddShip(kCorvette, kOwn, "Survivor", Vector3(0, 0, 3000), {4, 9});
    Start();
    TShip* lost = Named("Lost");
    TShip* survivor = Named("Survivor");
    lost->Radius = 120;  // three boats
    lost->Evacuate(nullptr);
    const std::vector<TShip*> boats = BoatsOf(lost);
    ASSERT_EQ(boats.size(), 3u);
    std::vector<int> carried;
    for (TShip* b : boats) {
        EXPECT_EQ(b->TransportedCaptain, captain);
        carried.push_back(b->TransportedXP);
    }
    EXPECT_EQ(carried, (std::vector<int>{33, 33, 34}));
    EXPECT_EQ(captain->XP, 0) << "the experience left with the boats";
    // They leave the wreck through its blown hatches and dock at the
    // survivor one by one; each hands its share back.
    ASSERT_TRUE(StepUntil([&] { return lost->LostShip->BoatsArrived == 3; }, 240)) << "all boats arrive";
    // The shares come back whole: 33 + 33 + 34 = 100, starting from the 0 checked after launch.
    EXPECT_EQ(captain->XP, 100);
    // Arrival is counted before the boat is gone from the ship list, so a few more steps are run
    // before looking for leftovers.
    Steps(2);
    EXPECT_EQ(BoatsOf(lost).size(), 0u) << "docked boats leave the scene";
    EXPECT_EQ(survivor->State.Condition, 0);
}

TEST_F(Evacuation, NothingHappensInAMultiplayerBattle) {
    AddShip(kFrigate, kOwn, "Lost", Vector3(0, 0, 0), {});
    AddShip(kCorvette, kOwn, "Survivor", Vector3(3000, 0, 0), {4, 9});
    Start();
    // The link points at this local object, so it has to be cleared before the test body returns;
    // the fixture's TearDown runs only after the object is destroyed.
    shiptest::RecordingNet net;
    SetTNetLink(&net);
    TShip* lost = Named("Lost");
    // By radius alone this ship would launch 300 / 40 = 7 boats, so an empty scene afterwards is
    // due to the network link.
    lost->Radius = 300;
    lost->Evacuate(nullptr);
    SetTNetLink(nullptr);
    EXPECT_EQ(lost->uShip->Behaviour, 0);
    EXPECT_FALSE(lost->uShip->Destroyed);
    EXPECT_EQ(Scene()->Count("FatalDamaged"), 0);
    EXPECT_EQ(CraftInScene(), 0);
    EXPECT_TRUE(net.appended.empty());
}

TEST_F(Evacuation, WithoutASurvivorOfTheRaceNoBoatsGoButTheShipIsStillLost) {
    AddShip(kFrigate, kOwn, "Lost", Vector3(0, 0, 0), {});
    AddShip(kCorvette, kEnemy, "Enemy", Vector3(3000, 0, 0), {4, 9});
    Start();
    TShip* lost = Named("Lost");
    lost->Radius = 300;
    lost->Evacuate(nullptr);
    EXPECT_EQ(CraftInScene(), 0);
    EXPECT_EQ(lost->uShip->Behaviour, 2);
    EXPECT_TRUE(lost->uShip->Destroyed);
    EXPECT_EQ(Scene()->Count("FatalDamaged"), 1);
    // The hatches were blown all the same.
    for (int i = 0; i < lost->NumGuides; ++i)
        if (lost->Guides[i].Type == 0) EXPECT_TRUE(lost->Guides[i].Open);
}

// Set 38 on a device type marks a launcher that is not handed over. The radius of 100 matters too:
// it yields two boats, and without boats neither bay would be transferred, which would hide the
// difference between them.
TEST_F(Evacuation, ALauncherOfTheKeptSetStaysWithTheWreck) {
    AddShip(kFrigate, kOwn, "Lost", Vector3(0, 0, 0), {kFighterBay, kAssaultBay});
    AddShip(kFrigate, kOwn, "Carrier", Vector3(3000, 0, 0), {4, 9});
    Start();
    universe_->DeviceTypes[kAssaultBay].Sets[38] = 1;
    TShip* lost = Named("Lost");
    lost->Radius = 100;
    lost->Evacuate(nullptr);
    universe_->DeviceTypes[kAssaultBay].Sets[38] = 0;
    EXPECT_EQ(Launcher(lost, kFighterBay)->TransferringTo, Named("Carrier"));
    EXPECT_EQ(Launcher(lost, kAssaultBay)->TransferringTo, nullptr);
}

// Both candidates are 2000 away, but only Near shares the lost ship's race. Passing a target
// overrides the race rule, and all 200 / 40 = 5 boats head for the enemy ship.
TEST_F(Evacuation, AnExplicitTargetTakesEveryBoat) {
    AddShip(kFrigate, kOwn, "Lost", Vector3(0, 0, 0), {});
    AddShip(kCorvette, kOwn, "Near", Vector3(2000, 0, 0), {4, 9});
    AddShip(kCorvette, kEnemy, "Chosen", Vector3(-2000, 0, 0), {4, 9});
    Start();
    TShip* lost = Named("Lost");
    TShip* chosen = Named("Chosen");
    lost->Radius = 200;
    lost->Evacuate(chosen);
    const std::vector<TShip*> boats = BoatsOf(lost);
    ASSERT_EQ(boats.size(), 5u);
    for (TShip* b : boats) EXPECT_EQ(b->CarrierShot->Target, chosen);
}

}  // namespace
