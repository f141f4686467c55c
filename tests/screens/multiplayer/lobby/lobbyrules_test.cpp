// The lobby's rules over a session made in code: the truth tables of
// team changes, sides and jumping in, the game clock, the ships still
// allowed, and the requests captured byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/messages.h"
#include "net/session/gmulti.h"
#include "net/session/sessionfixture.h"
#include "net/wire.h"
#include "screens/multiplayer/lobby/lobbyrules.h"

namespace {

using sessiontest::FakeWorld;

// A session end that records what it sends.
class RecordingMulti : public GMulti {
public:
    using GMulti::GMulti;
    bool IsActive() const override { return true; }
    void Send(const uint8_t* m, size_t n) override { Sent.emplace_back(m, m + n); }
    NetEndpoint* GetDirectPlay() override { return nullptr; }
    std::vector<std::vector<uint8_t>> Sent;
};

class LobbyRules : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gMulti;
        s_.Init();
        s_.Local.PlayerId = 11;
    }
    void TearDown() override { gMulti = saved_; }
    // Players 11 (own), 12 and 13 with the given teams; team records 1 and
    // (when asked) 2.
    void Game(int own, int p12, int p13, bool teamB, float change = 0) {
        MPGameSettings& b = s_.Block;
        wire::CopyText(b.GameName, sizeof b.GameName, "Duel");
        b.Teams[1].TeamId = 1;
        b.Teams[2].TeamId = teamB ? 2 : 0;
        b.Teams[2].TeamChangeEnabled = change;
        const int teams[3] = {own, p12, p13};
        for (int i = 0; i < 3; ++i) {
            b.Players[i].PlayerId = uint32_t(11 + i);
            b.Players[i].Team = teams[i];
        }
    }
    FakeWorld world_;
    RecordingMulti s_{&world_};
    GMulti* saved_ = nullptr;
};

TEST_F(LobbyRules, CanChangeTeamTruthTable) {
    struct Row {
        int own;
        bool teamB;
        float change;
        int state;
        bool ownRecord;
        bool expected;
    } rows[] = {
        {0, true, 0, 0, true, true},    // no team yet: free choice
        {1, true, 0, 0, true, false},   // a team and no changes allowed
        {1, true, 5, 0, true, true},    // changes allowed
        {0, false, 5, 0, true, false},  // only team A: nothing to choose
        {0, true, 5, 2, true, false},   // the game is over
        {0, true, 5, 0, false, false},  // no own record
    };
    for (const Row& r : rows) {
        s_.Block = MPGameSettings{};
        Game(r.own, 1, 2, r.teamB, r.change);
        s_.Block.GameState = r.state;
        if (!r.ownRecord) s_.Block.Players[0].PlayerId = 99;
        EXPECT_EQ(lobbyrules::CanChangeTeam(), r.expected) << r.own << " " << r.teamB << " " << r.change << " " << r.state;
    }
}

TEST_F(LobbyRules, IsSameSidePlayerTruthTable) {
    struct Row {
        int own, p12;
        bool teamB;
        uint32_t asked;
        bool expected;
    } rows[] = {
        {1, 1, true, 12, true},   // team mate
        {1, 2, true, 12, false},  // the other team
        {1, 1, false, 12, false}, // only team A: everybody else is another side
        {1, 1, false, 11, true},  // the own player
        {1, 1, false, 0, true},   // 0 names the own player
        {0, 0, true, 12, false},  // the own player has no team
        {1, 1, true, 77, false},  // no such player
    };
    for (const Row& r : rows) {
        s_.Block = MPGameSettings{};
        Game(r.own, r.p12, 2, r.teamB);
        EXPECT_EQ(lobbyrules::IsSameSidePlayer(r.asked), r.expected) << r.own << " " << r.p12 << " " << r.asked;
    }
}

TEST_F(LobbyRules, CanJumpInTruthTable) {
    struct Row {
        bool battle;
        int state, own;
        float prepare, wait, jumpIn;
        bool waitingShip;
        bool expected;
    } rows[] = {
        {true, 1, 1, 0, 0, 100, true, true},  // jump-in time left: waiting ships do not matter
        {false, 1, 1, 0, 0, 100, false, false},
        {true, 0, 1, 0, 0, 100, false, false},
        {true, 1, 0, 0, 0, 100, false, false},
        {true, 1, 1, 5, 0, 100, false, false},
        {true, 1, 1, 0, 3, 100, false, false},
        {true, 1, 1, 0, 0, 0, true, false},   // time out and a ship waiting outside
        {true, 1, 1, 0, 0, 0, false, true},
    };
    for (const Row& r : rows) {
        s_.Block = MPGameSettings{};
        Game(r.own, 1, 2, true);
        world_.HasBattle = r.battle;
        world_.Scene.Waiting.clear();
        if (r.waitingShip) world_.Scene.Add(false).Owner = 0;
        s_.Block.GameState = r.state;
        s_.Block.PrepareTime = r.prepare;
        s_.TeamChangeWait = r.wait;
        s_.Block.JumpInTime = r.jumpIn;
        EXPECT_EQ(lobbyrules::CanJumpIn(), r.expected)
            << r.battle << " " << r.state << " " << r.own << " " << r.prepare << " " << r.wait << " " << r.jumpIn;
    }
}

TEST_F(LobbyRules, GameClock) {
    struct Row {
        int state;
        float prepare, wait, duration;
        const char* name;
        std::string expected;
    } rows[] = {
        {1, 90.5f, 0, 0, "Duel", "  -01:30"},
        {1, 0, 0, 3725, "Duel", "01:02:05"},
        {1, 5, 20, 3725, "Duel", "  -00:20"},  // the longer wait counts
        {1, 0, 0, 0, "Duel", ""},
        {0, 0, 0, 0, "", ""},                  // no game
    };
    for (const Row& r : rows) {
        s_.Block.GameState = r.state;
        s_.Block.PrepareTime = r.prepare;
        s_.TeamChangeWait = r.wait;
        s_.Block.Duration = r.duration;
        wire::CopyText(s_.Block.GameName, sizeof s_.Block.GameName, r.name);
        EXPECT_EQ(lobbyrules::GameClockText(), r.expected) << r.prepare << " " << r.duration;
    }
    // Game over shows the upper-cased game-over text (its key without a
    // text file), never a clock.
    s_.Block.GameState = 2;
    const std::string over = lobbyrules::GameClockText();
    EXPECT_FALSE(over.empty());
    EXPECT_EQ(over.find(':'), std::string::npos) << over;
    gMulti = nullptr;
    EXPECT_EQ(lobbyrules::GameClockText(), "");
}

TEST_F(LobbyRules, ShipsStillAllowed) {
    Game(1, 1, 2, true);
    MPTeamSettings team;
    team.TeamId = 1;
    // 16 player ships fill the battle: none left, whatever the limits say.
    for (int i = 0; i < 16; ++i) {
        auto& ship = world_.Scene.Add(i % 2 == 0);
        ship.Owner = 2;
        ship.Team = 2;
    }
    EXPECT_EQ(lobbyrules::ShipsStillAllowed(&world_.Scene, team, 11), 0);
    world_.Scene.Active.clear();
    world_.Scene.Waiting.clear();
    // Four own ships and a player limit of 3: already one too many.
    for (int i = 0; i < 4; ++i) {
        auto& ship = world_.Scene.Add(true);
        ship.Owner = 0;
        ship.Team = 1;
    }
    world_.Scene.Add(true).IsPresent = false;  // not in the battle: not counted
    team.MaxShipsPerPlayer = 3;
    EXPECT_EQ(lobbyrules::ShipsStillAllowed(&world_.Scene, team, 11), -1);
    team.MaxShipsPerPlayer = 0;
    team.MaxShips = 6;
    EXPECT_EQ(lobbyrules::ShipsStillAllowed(&world_.Scene, team, 11), 2);
    EXPECT_EQ(lobbyrules::ShipsStillAllowed(nullptr, team, 11), 6);
}

TEST_F(LobbyRules, RequestsByteForByte) {
    Game(1, 2, 0, true);
    s_.Block.Players[0].Mute[1] = 1;  // the own player does not hear player 12
    lobbyrules::RequestTeam(2);
    lobbyrules::ToggleVoiceMute(12);
    lobbyrules::ToggleVoiceMute(13);
    lobbyrules::RequestAddShip(11, 3);
    lobbyrules::RequestRemoveShip(11, 0x1234);
    lobbyrules::RequestJumpIn();
    lobbyrules::SendChat("hi", true);
    lobbyrules::SendChat("team", false);
    lobbyrules::SendChat("", true);  // an empty line is never sent
    const std::vector<std::vector<uint8_t>> expected = {
        {0xDA, 0x07, 11, 0, 0, 0, 2},
        {0xD2, 0x07, 11, 0, 0, 0, 12, 0, 0, 0, 1},
        {0xD2, 0x07, 11, 0, 0, 0, 13, 0, 0, 0, 0},
        {0xDB, 0x07, 11, 0, 0, 0, 3, 0, 11, 0, 0, 0},
        {0xDC, 0x07, 11, 0, 0, 0, 0x34, 0x12, 11, 0, 0, 0},
        {0xE2, 0x07, 11, 0, 0, 0},
        {0xB8, 0x0B, 11, 0, 0, 0, 0xFF, 'h', 'i', 0},
        {0xB8, 0x0B, 11, 0, 0, 0, 1, 't', 'e', 'a', 'm', 0},
    };
    EXPECT_EQ(s_.Sent, expected);
    // Without an own record a team line goes nowhere; without an own id
    // nothing is sent at all.
    s_.Sent.clear();
    s_.Block.Players[0].PlayerId = 0;
    lobbyrules::SendChat("team", false);
    s_.Local.PlayerId = 0;
    lobbyrules::RequestTeam(1);
    lobbyrules::RequestJumpIn();
    EXPECT_TRUE(s_.Sent.empty());
}

}  // namespace
