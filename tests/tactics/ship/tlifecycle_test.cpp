// Crew bonuses, experience, statistics and a battle ship's leaving: its
// events, the campaign ship it may delete, the squadrons it settles, the
// station it takes off the map, and the universe's hooks.
#include "shipfixture.h"
#include "tactics/ship/tbattlehooks.h"
#include "tactics/ship/tlists.h"
#include "tactics/ship/tstatistics.h"
#include "tactics/weapons/tweapon.h"
#include "universe/ulocation.h"
#include "universe/ustory.h"

using namespace shiptest;

namespace {

class Lifecycle : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        player = universe_->PlayersRace;
    }
    void TearDown() override {
        ClearBattleUniverseHooks();
        ShipFixture::TearDown();
    }
    UNPC* Crew(UShip* ship, int level, int s0, int s1, int s2, bool captain) {
        auto* n = new UNPC;
        EXPECT_TRUE(n->Init());
        n->CrewLevel = level;
        n->Skill[0] = s0, n->Skill[1] = s1, n->Skill[2] = s2;
        n->SetParent(ship, 0);
        if (captain) ship->Captain = n;
        return n;
    }
    int CountUShips() {
        std::vector<UEntity*> list;
        universe_->CollectByType(kUShip, list);
        return int(list.size());
    }
    int player = 0;
};

TEST_F(Lifecycle, ExperienceCountsTheHighestLevelReachedPerTally) {
    TShip* s = ShipWith(2, player, {});
    const int table[3][6] = {{0, 10, 20, 30, 40, 50}, {5, 15, 25, 35, 45, 55}, {100, 200, 300, 400, 500, 600}};
    std::memcpy(battle_->ExperienceTable, table, sizeof table);
    const struct {
        float t0, t1, t2;
        int xp;
    } cases[] = {
        {-1, 4.9f, 99, 0},    // below every threshold (level 0 of the first row is 0: adds 0 x 1)
        {10, 0, 0, 1},        // level 1 of the first tally
        {50, 0, 0, 5},        // at the level-5 threshold
        {1e6f, 0, 0, 5},      // far above it
        {0, 55, 600, 10},     // level 5 of the other two
        {29.9f, 25, 100, 4},  // 2 + 2 + 0
    };
    for (const auto& c : cases) {
        s->CrewPoints.Tally[0] = c.t0, s->CrewPoints.Tally[1] = c.t1, s->CrewPoints.Tally[2] = c.t2;
        EXPECT_EQ(s->ComputeExperience(), c.xp) << c.t0 << " " << c.t1 << " " << c.t2;
    }
    // The ship type's weights multiply the levels; the sum is truncated.
    UShipType* type = &universe_->ShipTypes[1];
    type->XPFactor[1] = 1.5f;
    type->XPFactor[2] = 0.25f;
    s->uShip->ShipType = type;
    s->CrewPoints.Tally[0] = 50, s->CrewPoints.Tally[1] = 25, s->CrewPoints.Tally[2] = 0;
    EXPECT_EQ(s->ComputeExperience(), 8);  // 5 x 1.5 + 2 x 0.25 = 8.0
    s->CrewPoints.Tally[1] = 15;           // 7.5 + 0.25 = 7.75
    EXPECT_EQ(s->ComputeExperience(), 7);
}

TEST_F(Lifecycle, CrewFactorsOnlyForBehaviourZeroWithACaptain) {
    universe_->Crew.SkillBonus = 0.1f;
    const struct {
        int behaviour;
        bool captain;
        int level;
        float weapon, repair, scan;
    } cases[] = {{0, true, 3, 1.5f, 1.7f, 1.2f}, {0, false, 1, 1, 1, 1}, {2, true, 1, 1, 1, 1}, {1, true, 1, 1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour * 10 + c.captain);
        UShip* u = NewUShip(2, player);
        UNPC* captain = Crew(u, 3, 2, 7, 1, false);
        Crew(u, 1, 5, 0, 2, false);  // the best skill of anyone aboard counts
        u->Captain = c.captain ? captain : nullptr;
        TShip* s = Build(u, true);
        u->Behaviour = c.behaviour;
        s->UpdateCrewBonuses();
        EXPECT_EQ(s->CrewLevel, c.level);
        EXPECT_FLOAT_EQ(s->CrewWeaponFactor, c.weapon);
        EXPECT_FLOAT_EQ(s->CrewRepairFactor, c.repair);
        EXPECT_FLOAT_EQ(s->CrewScanFactor, c.scan);
    }
}

TEST_F(Lifecycle, TheCaptainHookRecomputesTheBattleShipsCrew) {
    universe_->Crew.SkillBonus = 0.1f;
    UShip* u = NewUShip(2, player);
    TShip* s = Build(u, true);
    UNPC* captain = Crew(u, 2, 4, 0, 0, true);
    InstallBattleUniverseHooks(battle_.get());
    captain->RefreshBattleCaptain();
    EXPECT_FLOAT_EQ(s->CrewWeaponFactor, 1.4f);
    EXPECT_EQ(s->CrewLevel, 2);
    // The captain leaves: the ship's crew is recomputed without it.
    u->Captain = nullptr;
    delete captain;
    EXPECT_FLOAT_EQ(s->CrewWeaponFactor, 1.0f);
    ClearBattleUniverseHooks();
}

TEST_F(Lifecycle, LeavingRaisesTheEventOfItsReasonOnce) {
    const char* names[] = {"Deleted", "JumpedOut", "Splitted", "United", "RunAway", "Exploded", nullptr};
    for (int reason = 0; reason <= 6; ++reason) {
        battle_->events.clear();
        TShip* s = ShipWith(2, player, {});
        s->DelEvent = reason;
        delete s;
        if (names[reason]) {
            ASSERT_EQ(battle_->EventNames(), std::vector<std::string>{names[reason]}) << reason;
            EXPECT_EQ(battle_->events[0].race, player);
        } else {
            EXPECT_TRUE(battle_->events.empty()) << reason;
        }
    }
    // No event for a preloaded ship, an inactive one, one without class, or
    // when the battle is not running.
    const std::function<void(TShip*)> silence[] = {
        [&](TShip* s) {
            battle_->UnlinkShip(s);
            battle_->LinkShip(s, true);
        },
        [](TShip* s) { s->Active = 0; },
        [](TShip* s) { s->uShip->Class = nullptr; },
        [&](TShip*) { battle_->Running = false; },
    };
    for (const auto& f : silence) {
        battle_->events.clear();
        battle_->Running = true;
        TShip* s = ShipWith(2, player, {});
        f(s);
        delete s;
        EXPECT_TRUE(battle_->events.empty());
    }
}

TEST_F(Lifecycle, StatisticsAreProcessedOnce) {
    battle_->KeepsStatistics = true;
    // The entry keeps the name the player knows the ship by, not its id.
    TShip* s = ShipWith(2, player, {}, "shp_LostOne");
    s->uShip->DisplayName = "Lost One";
    s->SetBehaviour(0);
    s->uShip->Destroyed = true;
    s->ProcessStatistics();
    s->ProcessStatistics();
    ASSERT_EQ(battle_->LostShips.Count, 1);
    EXPECT_STREQ(battle_->LostShips.First->Name, "Lost One");
    EXPECT_TRUE(battle_->LostShips.First->PlayerSide);
    EXPECT_EQ(s->LostShip, battle_->LostShips.First);
    delete s;  // leaving does not count it again; the entry is marked deleted
    EXPECT_EQ(battle_->LostShips.Count, 1);
    EXPECT_TRUE(battle_->LostShips.First->Deleted);

    // A ship that is not a full ship is counted in the kill list by class.
    for (int i = 0; i < 2; ++i) {
        TShip* k = ShipWith(2, player == 1 ? 2 : 1, {});
        k->SetBehaviour(3);  // F4 off
        k->uShip->Destroyed = true;
        delete k;
    }
    ASSERT_EQ(battle_->Kills.Count, 1);
    EXPECT_EQ(battle_->Kills.First->ClassId, 2);
    EXPECT_EQ(battle_->Kills.First->Count, 2);

    // The mission's statistics receive both lists for the debriefing.
    MissionStatistics st;
    RecordBattleStatistics(*battle_, st);
    ASSERT_EQ(st.LostShips.size(), 1u);
    EXPECT_STREQ(st.LostShips[0].Ship.Name, "Lost One");
    EXPECT_EQ(st.LostShips[0].Ship.ClassID, 2);
    EXPECT_EQ(st.LostShips[0].Side, 1);
    EXPECT_EQ(st.LostShips[0].Destroyed, 1);
    ASSERT_EQ(st.LostBoats.size(), 1u);
    EXPECT_EQ(st.LostBoats[0].ClassID, 2);
    EXPECT_EQ(st.LostBoats[0].Count, 2u);
    EXPECT_EQ(st.LostBoats[0].Side, 0);

    // Craft are present in the battle too (an evacuated boat is even a
    // derelict, flag F4 on) but are no full ships: a fighter counts in the
    // kill list by class, an evacuation boat nowhere.
    for (int kind : {5, 6}) {
        TShip* c = ShipWith(10, player == 1 ? 2 : 1, {});
        c->CraftKind = kind;
        c->SetBehaviour(2);
        c->uShip->Destroyed = true;
        delete c;
    }
    EXPECT_EQ(battle_->LostShips.Count, 1);
    ASSERT_EQ(battle_->Kills.Count, 2);
    EXPECT_EQ(battle_->Kills.First->Next->ClassId, 10);
    EXPECT_EQ(battle_->Kills.First->Next->Count, 1);

    // A surviving ship's captain gains the experience.
    TShip* v = ShipWith(2, player, {});
    UNPC* captain = Crew(v->uShip, 4, 1, 1, 1, true);  // at the top level: no promotion resets the XP
    v->SetBehaviour(0);
    battle_->ExperienceTable[0][5] = 10;
    v->CrewPoints.Tally[0] = 12;
    captain->XP = 0;
    v->ProcessStatistics();
    v->ProcessStatistics();
    EXPECT_EQ(captain->XP, 5);
}

// Two battle ships of one campaign ship, both deleting it: deleting the
// second reaches the first, whose deletion waits for the end of the step;
// deleting the first leaves the second alone. The campaign ship is deleted
// once, by the last battle ship that stands for it.
TEST_F(Lifecycle, ASecondBattleShipOfTheSameCampaignShipGoesAtTheEndOfTheStep) {
    const int before = CountUShips();
    UShip* u = NewUShip(2, player);
    TShip* first = Build(u, true);
    TShip* second = Build(u, true);
    ASSERT_EQ(CountUShips(), before + 1);
    delete second;
    EXPECT_EQ(battle_->Ships.Count, 1);
    EXPECT_TRUE(battle_->IsDeferred(first));
    EXPECT_EQ(first->uShip, u);  // still there until the step ends
    EXPECT_EQ(CountUShips(), before + 1);
    battle_->RunDeferredDeletes();
    EXPECT_EQ(battle_->Ships.Count, 0);
    EXPECT_EQ(CountUShips(), before);

    UShip* v = NewUShip(2, player);
    first = Build(v, true);
    second = Build(v, true);
    delete first;
    EXPECT_FALSE(battle_->IsDeferred(second));
    EXPECT_EQ(battle_->Ships.First, second);
    EXPECT_EQ(CountUShips(), before + 1);
    delete second;
    EXPECT_EQ(CountUShips(), before);
}

TEST_F(Lifecycle, ACampaignShipDeletedDuringTheBattleTakesItsBattleShipAlong) {
    InstallBattleUniverseHooks(battle_.get());
    UShip* u = NewUShip(2, player);
    Build(u, true);
    Build(NewUShip(2, player), true);
    delete u;
    EXPECT_EQ(battle_->Ships.Count, 1);
    EXPECT_NE(battle_->Ships.First->uShip, u);
}

// A carrier that leaves a single-player battle settles its squadrons into
// its campaign ship: by device order, each hangar squadron with craft left
// stays while the class's carrier room holds it (its largest single size
// too), fighters keep their count (craft out included); the others go with
// their campaign devices. A battle that keeps no squadrons leaves them; a
// mecha emitter keeps its count whatever the room.
TEST_F(Lifecycle, SquadronsSettleIntoTheCarriersRoomWhenTheShipLeaves) {
    constexpr int kFighterBay = 20, kWingBay = 25;
    struct Bay {
        int type, hangar, out;  // craft aboard and in flight
    };
    struct Left {
        int type, count;
    };
    struct Case {
        const char* what;
        int cls;  // 7: room 16, largest 8; 1: room 8, largest 4
        std::vector<Bay> bays;
        bool keeps, mecha;
        std::vector<Left> left;
    } cases[] = {
        {"room of a cruiser", 7,
         {{kWingBay, 6, 0}, {kWingBay, 0, 0}, {kFighterBay, 3, 2}, {kWingBay, 6, 0}, {kFighterBay, 4, 0}},
         true, false, {{kWingBay, 6}, {kFighterBay, 5}, {kWingBay, 6}}},
        {"a bay too large for a corvette", 1, {{kWingBay, 6, 0}, {kFighterBay, 4, 0}}, true, false,
         {{kFighterBay, 4}}},
        {"a battle that keeps no squadrons", 1, {{kWingBay, 6, 0}, {kFighterBay, 0, 0}}, false, false,
         {{kWingBay, 6}, {kFighterBay, 0}}},
        {"mecha emitters", 1, {{kFighterBay, 3, 1}, {kFighterBay, 9, 0}, {kFighterBay, 4, 0}}, true, true,
         {{kFighterBay, 4}, {kFighterBay, 9}, {kFighterBay, 4}}},
    };
    TShip* bodies = ShipWith(10, player, {}, "Craft");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        battle_->KeepsSquadrons = c.keeps;
        universe_->DeviceTypes[kFighterBay].v.weapon.Start[0].effect = c.mecha ? 3 : 1;
        UShip* u = NewUShip(c.cls, player, "Carrier");
        for (const Bay& b : c.bays) ASSERT_NE(u->InstallDevice(b.type, 0), nullptr);
        TShip* carrier = Build(u, false);
        std::vector<std::unique_ptr<TShot>> flights;
        size_t i = 0;
        for (TDevice* d = carrier->FirstDevice(); d; d = d->Next) {
            TWeapon* w = d->AsTWeapon();
            if (!w || !w->IsCraftLauncher()) continue;
            w->UDev->Count = c.bays[i].hangar;
            if (c.bays[i].out) {
                flights.push_back(std::make_unique<TShot>());
                flights.back()->Body = bodies;
                flights.back()->Count = uint32_t(c.bays[i].out);
                w->Shots.Append(flights.back().get());
            }
            ++i;
        }
        ASSERT_EQ(i, c.bays.size());
        delete carrier;
        std::vector<UEntity*> devices;
        u->CollectByType(kUDevice, devices);
        std::vector<Left> left;
        for (UEntity* e : devices) {
            auto* d = static_cast<UDevice*>(e);
            if (d->Category() == 1) left.push_back({d->Type->ID, d->Count});
        }
        ASSERT_EQ(left.size(), c.left.size());
        for (size_t k = 0; k < left.size(); ++k) {
            EXPECT_EQ(left[k].type, c.left[k].type) << k;
            EXPECT_EQ(left[k].count, c.left[k].count) << k;
        }
        delete u;
    }
    battle_->KeepsSquadrons = true;
    delete bodies;
}

// A squadron in the middle of a transfer finishes it when its ship leaves:
// the craft still aboard go down with the ship, the launcher and its
// campaign device move to the receiver.
TEST_F(Lifecycle, ASquadronInTransferFinishesItWhenItsShipLeaves) {
    UShip* u = NewUShip(7, player, "Sinking");
    ASSERT_NE(u->InstallDevice(20, 0), nullptr);
    TShip* carrier = Build(u, false);
    TShip* receiver = ShipWith(7, player, {}, "Receiver");
    TWeapon* bay = DeviceOfCategory(carrier, 1)->AsTWeapon();
    ASSERT_NE(bay, nullptr);
    bay->TransferTo(receiver, false);
    ASSERT_EQ(bay->TransferringTo, receiver);
    bay->UDev->Count = 3;
    delete carrier;
    EXPECT_EQ(bay->Ship, receiver);
    EXPECT_EQ(DeviceOfCategory(receiver, 1), bay);
    EXPECT_EQ(bay->UDev->parent, receiver->uShip);
    EXPECT_EQ(bay->UDev->Count, 0);
    EXPECT_EQ(bay->TransferringTo, nullptr);
    delete u;
    delete receiver;
}

// A station whose main ship is lost in a single-player battle leaves the
// map: its fleets go to the station's parent, the station to the story's
// depot. In a multiplayer battle nothing moves.
TEST_F(Lifecycle, ALostStationHandsItsFleetsToItsParent) {
    ASSERT_NE(universe_->Story.Depot, nullptr);
    for (const bool multiplayer : {false, true}) {
        SCOPED_TRACE(multiplayer);
        auto* place = new ULocation;
        ASSERT_TRUE(place->Init());
        place->SetName("Orbit");
        place->SetParent(universe_.get(), 0);
        auto* station = new UStation;
        ASSERT_TRUE(station->Init());
        station->SetName("Outpost");
        station->SetParent(place, 0);
        auto* core = new UShip;
        ASSERT_TRUE(core->Init());
        ASSERT_TRUE(core->SetClass(4));
        core->StationMain = true;
        core->SetParent(station, 0);
        ASSERT_EQ(station->MainShip, core);
        std::vector<UFleet*> fleets;
        for (const char* name : {"Guard", "Reserve"}) {
            auto* f = new UFleet;
            ASSERT_TRUE(f->Init());
            f->SetName(name);
            f->SetParent(station, 0);
            fleets.push_back(f);
        }
        battle_->Multiplayer = multiplayer;
        TShip* t = Build(core, true);
        delete t;
        battle_->Multiplayer = false;
        for (UFleet* f : fleets) EXPECT_EQ(f->parent, multiplayer ? static_cast<UEntity*>(station) : place);
        EXPECT_EQ(station->parent, multiplayer ? static_cast<UEntity*>(place) : universe_->Story.Depot);
        EXPECT_EQ(core->parent, station) << "the main ship stays with its station";
        delete place;
        if (!multiplayer) delete station;
    }
}

TEST_F(Lifecycle, RemovingADeviceThatIsNotListedLeavesTheListAlone) {
    // A device that is not in its ship's list leaves the list unchanged.
    TShip* s = ShipWith(2, player, {1, 1});
    TDevice* d = s->FirstDevice();
    ASSERT_TRUE(ListRemove(s->DeviceList, d, &TDevice::Prev, &TDevice::Next));
    EXPECT_EQ(s->DeviceList.Count, 1);
    EXPECT_FALSE(ListRemove(s->DeviceList, d, &TDevice::Prev, &TDevice::Next));
    EXPECT_EQ(s->DeviceList.Count, 1);
    EXPECT_NE(s->DeviceList.First, d);
    ListAppend(s->DeviceList, d, &TDevice::Prev, &TDevice::Next);
    EXPECT_EQ(s->DeviceList.Last, d);
}

}  // namespace
