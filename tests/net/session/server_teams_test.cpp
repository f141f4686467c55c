// Teams, race names, budgets and ship value on the host.
#include "sessionfixture.h"

namespace {

using namespace sessiontest;

// Checks the host's team rules by filling team, player and ship records directly, calling one host
// method at a time and reading back the records, the fake ships and the queue. A ship names its
// owner by record index, while most host calls take a player id, so the tests keep the two numbers
// different. Credits go from a ship through its team's pool, and the same pool is what budget and
// device checks read. Tables whose rows would disturb each other build a fresh world and host for
// each row.
class HostTeamsTest : public HostTest {
protected:
    // A ship of type 1 in team 1 owned by record `owner`.
    FakeShip& OwnedShip(bool active, int owner, int price, bool entered = true) {
        FakeShip& s = world.Scene.Add(active);
        s.Owner = owner;
        // Team and type must both be non-zero, since a ship lacking either returns no value and
        // the refund tests below would see no credit.
        s.Team = 1;
        s.Type = 1;
        s.Price = price;
        s.HasEntered = entered;
        return s;
    }
};

TEST_F(HostTeamsTest, AssignToFirstTeamAnswersWithItsCodes) {
    struct Case {
        const char* name;
        int state, team;
        float leftTeamChange;  // TeamChangeEnabled of team 2
        // A maximum of 0 sets no limit: the last row joins with 0 members against a maximum of 0,
        // while 2 members against 2 is full.
        int firstTeamMax, firstTeamMembers;
        uint32_t asked;
        int code, teamAfter;
    } cases[] = {
        {"unknown player", 1, 0, 1, 0, 0, 77, 99, 0},
        {"dead player", 3, 0, 1, 0, 0, 5, 11, 0},
        {"already in team 1", 1, 1, 1, 0, 0, 5, 0, 1},
        {"team change not allowed", 1, 2, 0, 0, 0, 5, 2, 2},
        {"team 1 full", 1, 0, 1, 2, 2, 5, 1, 0},
        {"team 1 has room", 1, 0, 1, 3, 2, 5, 0, 1},
        {"changing from team 2", 1, 2, 1, 0, 0, 5, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The world is declared before the host that points at it, so it is destroyed after it.
        FakeWorld w;
        RecordingServer h(&w);
        h.InitWithoutTransport();
        for (int t : {1, 2}) {
            h.Block.Teams[t].TeamId = t;
            // Team 1 gets race 56 and team 2 race 57, so a joining player's race shows which team
            // it came from.
            h.Block.Teams[t].RaceId = 55 + t;
        }
        h.Block.Teams[1].MaxPlayers = c.firstTeamMax;
        h.Block.Teams[2].TeamChangeEnabled = c.leftTeamChange;
        for (int i = 0; i < c.firstTeamMembers; ++i) {
            // The fillers use records 4 and up and ids from 100, clear of the tested player in
            // record 1 with id 5.
            h.Block.Players[4 + i].PlayerId = 100 + i;
            h.Block.Players[4 + i].State = 1;
            h.Block.Players[4 + i].Team = 1;
        }
        MPPlayerSlot& p = h.Block.Players[1];
        p.PlayerId = 5;
        p.State = c.state;
        p.Team = c.team;
        // Makes the tested player the host's own; the check on the scene's race depends on it.
        h.Local.PlayerId = 5;
        EXPECT_EQ(h.AssignToFirstTeam(c.asked), c.code);
        EXPECT_EQ(p.Team, c.teamAfter);
        // The row already in team 1 also answers 0, but nothing is assigned there, so its race is
        // not checked.
        if (c.code == 0 && c.team != 1) {
            EXPECT_EQ(p.RaceId, 56) << "a Teamed team's race";
            EXPECT_EQ(w.Scene.Race, 56) << "the own player's race reaches the battle";
        }
        // Leaving team 2 starts the wait from that team's TeamChangeEnabled, so the field is both
        // the permission (0 refuses) and the length of the wait.
        if (c.team == 2 && c.code == 0) {
            EXPECT_FLOAT_EQ(h.TeamChangeWait, c.leftTeamChange);
        }
    }
}

// In an individual team the player gets a race of its own, the first free one (50), named after
// the player, and its own budget starts as a copy of the team's 750.
TEST_F(HostTeamsTest, AnIndividualTeamGivesARaceAndTheTeamBudget) {
    DefineTeam(1, true, 750);
    AddPlayer(2, 20, "Solo");
    EXPECT_EQ(host.AssignToFirstTeam(20), 0);
    EXPECT_EQ(host.Block.Players[2].RaceId, 50);
    EXPECT_EQ(world.RaceNames[50], "Solo");
    EXPECT_EQ(host.Block.Players[2].Budget, 750);
    EXPECT_EQ(host.GetShipValueBudget(20), 750);
}

// There are twelve roster races, 50 to 61. The thirteenth name falls back to 50 and overwrites
// "Team 0", while the other names stay.
TEST_F(HostTeamsTest, RosterNamesTakeFreeRacesAndReuseTheFirstWhenAllAreTaken) {
    std::vector<int> races;
    for (int i = 0; i < 13; ++i) races.push_back(host.AddRosterName(("Team " + std::to_string(i)).c_str()));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(races[i], 50 + i);
    EXPECT_EQ(races[12], 50);
    EXPECT_EQ(world.RaceNames[50], "Team 12");
    EXPECT_EQ(world.RaceNames[61], "Team 11");
}

// The result is the larger of the minimum and start plus delta: 100 - 500 gives -400, which is
// raised to 10. The change lands in the team's pool, or in the player's own budget when the team
// is individual.
TEST_F(HostTeamsTest, BudgetsNeverFallBelowTheTeamMinimum) {
    struct Case {
        const char* name;
        bool individual;
        int start, min, delta, expected;
    } cases[] = {
        {"team pool grows", false, 100, 10, 50, 150},
        {"team pool shrinks", false, 100, 10, -60, 40},
        {"team pool stops at the minimum", false, 100, 10, -500, 10},
        {"own budget stops at the minimum", true, 100, 25, -100, 25},
        {"own budget grows", true, 100, 25, 5, 105},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MPTeamSettings& t = DefineTeam(1, c.individual, c.start, c.min);
        MPPlayerSlot& p = AddPlayer(0, 9, "P", 1);
        // Both pools start at the same amount, so the one that must not move can be compared with
        // the start value in either kind of team.
        p.Budget = c.start;
        EXPECT_EQ(host.AddShipValue(9, c.delta), c.expected);
        EXPECT_EQ(host.GetShipValueBudget(9), c.expected);
        EXPECT_EQ(c.individual ? t.AvailShipValue : p.Budget, c.start) << "the other pool is untouched";
    }
    // Id 0, an unknown id and a player without a team all answer 0 instead of touching a pool.
    EXPECT_EQ(host.AddShipValue(0, 10), 0);
    EXPECT_EQ(host.AddShipValue(12345, 10), 0);
    AddPlayer(1, 10, "No team", 0);
    EXPECT_EQ(host.AddShipValue(10, 10), 0);
    EXPECT_EQ(host.GetShipValueBudget(10), 0);
}

// The price may use up exactly what lies above the minimum: 300 - 100 leaves 200, so 200 passes
// and 201 fails.
TEST_F(HostTeamsTest, AffordingADeviceNeedsStockAndBudgetAboveTheMinimum) {
    MPTeamSettings& t = DefineTeam(1, false, 300, 100);
    t.DevTypeStock[7] = 1;
    world.Prices[7] = 200;
    // Cheap enough for the budget, so only the missing stock can refuse type 8.
    world.Prices[8] = 10;
    MPPlayerSlot& p = AddPlayer(0, 9, "P", 1);
    FakeShip ship;
    ship.Owner = 0;
    EXPECT_TRUE(host.CanAffordDevice(ship, 7));
    EXPECT_FALSE(host.CanAffordDevice(ship, 8)) << "none in stock";
    world.Prices[7] = 201;
    EXPECT_FALSE(host.CanAffordDevice(ship, 7)) << "budget less the minimum is short";
    // Back to an affordable price, so that the owner's state is the only reason left to refuse.
    world.Prices[7] = 200;
    p.State = 3;
    EXPECT_FALSE(host.CanAffordDevice(ship, 7)) << "dead owner";
    p.State = 1;
    ship.Owner = -1;
    EXPECT_FALSE(host.CanAffordDevice(ship, 7)) << "no owner";
}

TEST_F(HostTeamsTest, ReturnShipValueCreditsTheOwner) {
    struct Case {
        const char* name;
        bool entered, jumped, full;
        int budgetAfter;
        int stockAfter;  // DevTypeStock of the intact device type
        float gainAfter;
    } cases[] = {
        // Class 1000, devices 200 (intact) and 100 (damaged): value 1300.
        {"full refund", true, true, true, 1000 + 1300, 3, -2.0f},
        {"never entered", false, false, false, 1000 + 1300, 3, 0.0f},
        {"jumped out", true, true, false, 1000 + 650, 2, -2.0f},
        {"destroyed", true, false, false, 1000 + 325, 2, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld w;
        RecordingServer h(&w);
        h.InitWithoutTransport();
        MPTeamSettings& t = h.Block.Teams[1];
        t.TeamId = 1;
        t.AvailShipValue = 1000;
        t.JumpedShipValueRet = 0.5f;
        t.DestroyedShipValueRet = 0.25f;
        t.DevTypeStock[4] = 2;
        h.Block.Players[3].PlayerId = 30;
        h.Block.Players[3].Team = 1;
        FakeShip ship;
        ship.Owner = 3;
        ship.Team = 1;
        ship.Type = 2;
        ship.Price = 1000;
        // 300 / 150 = 2 is taken off the gains, but only in the rows that jumped.
        ship.HitPoints = 300;
        ship.HasEntered = c.entered;
        // Each entry is type, price and whether the device is intact. The damaged one still counts
        // towards the value.
        ship.Fitted = {{4, 200, true}, {5, 100, false}};
        h.ReturnShipValue(ship, c.jumped, c.full);
        EXPECT_EQ(t.AvailShipValue, c.budgetAfter);
        EXPECT_EQ(t.DevTypeStock[4], c.stockAfter);
        EXPECT_EQ(t.DevTypeStock[5], 0) << "damaged devices stay lost";
        EXPECT_FLOAT_EQ(t.Gain, c.gainAfter) << "hull / 150 off the team's gain";
        EXPECT_FLOAT_EQ(h.Block.Players[3].Gain, c.gainAfter) << "and off the owner's";
        EXPECT_EQ(ship.OwnerChanges, 1);
        EXPECT_FALSE(h.ReliableBundle.IsEmpty()) << "the change is broadcast";
        // A second call gives nothing.
        h.ReturnShipValue(ship, c.jumped, c.full);
        // The first call marks the ship as settled, so a ship reported twice is not paid for
        // twice.
        EXPECT_EQ(t.AvailShipValue, c.budgetAfter);
        EXPECT_EQ(t.DevTypeStock[4], c.stockAfter);
        EXPECT_EQ(ship.OwnerChanges, 1);
    }
}

// Each row lacks just one of the three. With "no team" the owner is still in team 1, yet that team
// gets nothing, because the ship's own team counts.
TEST_F(HostTeamsTest, ShipsWithoutOwnerTeamOrTypeReturnNothing) {
    DefineTeam(1, false, 1000);
    AddPlayer(3, 30, "P", 1);
    struct Case {
        const char* name;
        int owner, team, type;
    } cases[] = {{"no owner", -1, 1, 2}, {"no team", 3, 0, 2}, {"no type", 3, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeShip ship;
        ship.Owner = c.owner;
        ship.Team = c.team;
        ship.Type = c.type;
        ship.Price = 500;
        host.ReturnShipValue(ship, false, true);
        EXPECT_EQ(host.Block.Teams[1].AvailShipValue, 1000);
    }
}

// The arguments are team, player id, type and a flag that narrows the count to one list; 0 leaves
// a filter open. Ships without an owner are left out even with no filter set.
TEST_F(HostTeamsTest, CountShipsFiltersBothLists) {
    DefineTeam(1);
    DefineTeam(2);
    AddPlayer(0, 10, "A", 1);
    AddPlayer(1, 11, "B", 2);
    auto add = [&](bool active, int owner, int team, int type, bool present = true) {
        FakeShip& s = world.Scene.Add(active);
        s.Owner = owner;
        s.Team = team;
        s.Type = type;
        s.IsPresent = present;
    };
    add(true, 0, 1, 1);
    add(true, 1, 2, 1);
    add(true, 1, 2, 2, false);  // not present: not counted in the active list
    add(true, -1, 1, 1);        // no owner
    add(false, 0, 1, 2);
    add(false, 1, 2, 1);
    EXPECT_EQ(host.CountShips(0, 0, 0, false), 4);
    EXPECT_EQ(host.CountShips(0, 0, 0, true), 2);
    EXPECT_EQ(host.CountShips(2, 0, 0, false), 2);
    EXPECT_EQ(host.CountShips(0, 10, 0, false), 2);
    // Type 1 matches two active ships and one waiting; the ownerless one would make it four.
    EXPECT_EQ(host.CountShips(0, 0, 1, false), 3);
    EXPECT_EQ(host.CountShips(1, 10, 2, false), 1);
    // Without a battle the answer is 0, even though the scene still holds the ships.
    world.HasBattle = false;
    EXPECT_EQ(host.CountShips(0, 0, 0, false), 0);
}

// Both ships are paid back in full, 1000 + 100 + 200 = 1300. The waiting one is removed at once,
// while the one in battle is told to jump out.
TEST_F(HostTeamsTest, LeavingATeamRemovesThePlayersShipsWithFullRefund) {
    MPTeamSettings& t = DefineTeam(1, false, 1000);
    AddPlayer(0, 10, "A", 1);
    FakeShip& waiting = OwnedShip(false, 0, 100, false);
    FakeShip& flying = OwnedShip(true, 0, 200);
    FakeShip& other = world.Scene.Add(true);
    other.Owner = 5;
    EXPECT_TRUE(host.LeaveTeam(10));
    EXPECT_EQ(host.Block.Players[0].Team, 0);
    EXPECT_EQ(t.AvailShipValue, 1300);
    EXPECT_TRUE(waiting.Removed);
    EXPECT_EQ(waiting.Events, std::vector<std::string>{"MPShipRemoved team 1"});
    EXPECT_TRUE(flying.JumpingOut);
    EXPECT_EQ(flying.Events, std::vector<std::string>{"MPShipJumpingOut team 1"});
    EXPECT_TRUE(other.Events.empty());
    EXPECT_FALSE(host.LeaveTeam(77));
}

// Death counts as a jump out, not a full refund: 200 * 0.5 = 100 is credited. The record stays in
// place with state 3, which is what later blocks joining a team.
TEST_F(HostTeamsTest, ADeadPlayerGetsTheReducedValueBack) {
    MPTeamSettings& t = DefineTeam(1, false, 1000);
    t.JumpedShipValueRet = 0.5f;
    AddPlayer(0, 10, "A", 1);
    OwnedShip(true, 0, 200);
    EXPECT_TRUE(host.SetPlayerDead(10));
    EXPECT_EQ(host.Block.Players[0].State, 3);
    EXPECT_EQ(t.AvailShipValue, 1100);
    EXPECT_EQ(host.AssignToFirstTeam(10), 11) << "a dead player stays out";
}

TEST_F(HostTeamsTest, PeerFlagAndChatLineNeedTheOwnRecord) {
    AddPlayer(0, 10, "Host", 2);
    AddPlayer(1, 11, "Other");
    host.Local.PlayerId = 0;
    EXPECT_FALSE(host.GetPeerFlag(11)) << "own id 0";
    host.SendChatLine(0, "lost");
    EXPECT_EQ(host.QueueCount(), 0u) << "team 0 without an own record sends nothing";
    host.Local.PlayerId = 10;
    EXPECT_TRUE(host.GetPeerFlag(11));
    EXPECT_FALSE(host.GetPeerFlag(12)) << "unknown player";
    // Mute belongs to the own record and is indexed by the other player's record number, not its
    // id.
    host.Block.Players[0].Mute[1] = 1;
    EXPECT_FALSE(host.GetPeerFlag(11)) << "muted";
    host.SendChatLine(0, "hi");
    host.SendChatLine(0xFF, "");
    // 0x1FF keeps only its low byte, 0xFF, which addresses everybody.
    host.SendChatLine(0x1FF, "cut");
    ASSERT_EQ(host.QueueCount(), 3u);
    // The host's lines loop back into its own queue: read them there.
    MsgQueue::Node n;
    std::vector<std::vector<uint8_t>> queued;
    {
        std::lock_guard<std::mutex> lock(host.QueueLock);
        while (host.Queue.Pop(n)) {
            queued.emplace_back(n.Data, n.Data + n.Length);
            // A popped node's bytes belong to the caller, so they are copied first and then freed
            // here.
            delete[] n.Data;
        }
    }
    ASSERT_EQ(queued.size(), 3u);
    // Two bytes of message id, four of sender id, one of team, then the text with its closing
    // zero: 7 + 3 = 10 for "hi".
    EXPECT_EQ(queued[0].size(), 2u + 8u);
    EXPECT_EQ(wire::Get32(queued[0].data(), 2), 10u);
    EXPECT_EQ(queued[0][6], 2) << "the own team";
    EXPECT_EQ(queued[1].size(), 8u) << "an empty text is 8 bytes";
    EXPECT_EQ(queued[1][6], 0xFF);
    EXPECT_EQ(queued[2][6], 0xFF) << "cut to a byte";
}

}  // namespace
