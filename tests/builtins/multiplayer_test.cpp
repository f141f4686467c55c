// The multiplayer built-ins on a host without a transport (its sends are
// recorded): players walked over occupied slots, teams and players checked
// with their reasons, gains stored exactly, the jump-in and preparation
// flags kept by the session and not by the block, refusals off the host,
// and the demo game's host rules deciding the winner, which reaches a
// client's mirror of the block when the game ends.
#include <memory>
#include <string>

#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "builtinsfixture.h"
#include "net/bundle.h"
#include "net/mpgame.h"
#include "net/session/gclient.h"
#include "script/catalogue.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "sessionfixture.h"

using namespace builtinstest;

namespace {

class MultiplayerBuiltins : public BuiltinsTest {
protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        server = std::make_unique<sessiontest::RecordingServer>(&world);
        server->LogFolder = logs.Path().string();
        server->InitWithoutTransport();
    }
    void TearDown() override {
        server.reset();
        BuiltinsTest::TearDown();
    }
    // A running game with teams 1 and 2 and players in slots 2, 5 and 9.
    void RunningGame() {
        server->Block.GameState = 1;
        for (int t : {1, 2}) server->Block.Teams[t].TeamId = t;
        server->Block.Teams[2].RaceId = 52;
        const int slots[] = {2, 5, 9};
        for (int i = 0; i < 3; ++i) {
            MPPlayerSlot& p = server->Block.Players[slots[i]];
            p.PlayerId = 100 + uint32_t(slots[i]);
            p.State = 1;
            p.Team = 1 + i % 2;
        }
    }
    std::vector<uint8_t> PackedBlock() {
        std::vector<uint8_t> b(kMPGameSettingsSize);
        server->Block.Pack(b.data());
        return b;
    }

    quarn::test::TempDir logs;
    sessiontest::FakeWorld world;
    std::unique_ptr<sessiontest::RecordingServer> server;
};

TEST_F(MultiplayerBuiltins, EveryFamilyButTheBattleDirectionHasItsBodies) {
    // With the briefing-movie and multiplayer families bound, only battle
    // built-ins (direction, and the lamp signal of mission staging: see the
    // staging tests) may still be without a body.
    EXPECT_EQ(UnboundBuiltinCount(BuiltinFamily::BriefingMovie), 0);
    EXPECT_EQ(UnboundBuiltinCount(BuiltinFamily::Multiplayer), 0);
    std::string unbound;
    for (const std::string& name : UnboundBuiltins())
        if (name.rfind("tactical: ", 0) != 0) unbound += name + "\n";
    EXPECT_EQ(unbound, "");
}

TEST_F(MultiplayerBuiltins, PlayersAreWalkedOverTheOccupiedSlotsInSlotOrder) {
    RunningGame();
    EXPECT_EQ(Eval("mpGetPlayerCount()"), 3.0f);
    EXPECT_EQ(Eval("mpGetPlayer(1)"), 102.0f);
    EXPECT_EQ(Eval("mpGetPlayer(2)"), 105.0f);
    EXPECT_EQ(Eval("mpGetPlayer(3.9)"), 109.0f) << "truncated";
    for (const char* bad : {"mpGetPlayer(4)", "mpGetPlayer(0)", "mpGetPlayer(-1)"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Eval(bad), 0.0f);
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid player index"));
    }
    // A removed player still counts and is still valid.
    EXPECT_EQ(Eval("mpSetDead(105)"), 1.0f);
    EXPECT_EQ(server->Block.Players[5].State, 3);
    EXPECT_EQ(Eval("mpGetPlayerCount()"), 3.0f);
    EXPECT_EQ(Eval("mpIsPlayerValid(105)"), 1.0f);
    EXPECT_EQ(Eval("mpIsPlayerValid(106)"), 0.0f);
    EXPECT_EQ(Eval("mpIsPlayerValid(0)"), 0.0f) << "a free slot's id is no player";
    EXPECT_TRUE(TakeErrors().empty()) << "mpIsPlayerValid reports nothing";
}

TEST_F(MultiplayerBuiltins, TeamAndPlayerArgumentsAreCheckedAndChangeNothingWhenBad) {
    RunningGame();
    struct Case {
        const char* line;
        float result;
        const char* error;  // nullptr: none
    } cases[] = {
        {"mpGetTeamRace(2.9)", 52, nullptr},
        {"mpGetTeamRace(4)", 0, "Parameter 1: Invalid team ID"},
        {"mpGetTeamRace(3)", 0, "Parameter 1: Invalid team ID"},  // not defined
        {"mpGetTeamRace(0)", 0, "Parameter 1: Invalid team ID"},
        {"mpSetTeamGain(3, 5)", 0, "Parameter 1: Invalid team ID"},
        {"mpSetWinnerTeam(-1)", 0, "Parameter 1: Invalid team ID"},
        {"mpSetPlayerGain(0, 5)", 0, "Parameter 1: Invalid player ID"},
        {"mpSetPlayerGain(104, 5)", 0, "Parameter 1: Invalid player ID"},
        {"mpSetWinnerPlayer(7)", 0, "Parameter 1: Invalid player ID"},
        {"mpSetDead(7)", 0, "Parameter 1: Invalid player ID"},
        {"mpGetPlayerKills(7)", 0, "Parameter 1: Invalid player ID"},
    };
    const std::vector<uint8_t> before = PackedBlock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Eval(c.line), c.result);
        if (c.error)
            EXPECT_TRUE(OneErrorSaying(c.error));
        else
            EXPECT_TRUE(TakeErrors().empty());
    }
    EXPECT_EQ(PackedBlock(), before);
    // With the check off the same call is silent.
    Eval("paramCheckOff()");
    EXPECT_EQ(Eval("mpGetTeamRace(4)"), 0.0f);
    Eval("paramCheckOn()");
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(MultiplayerBuiltins, GainsKillsAndWinnersLandInTheBlockAndReachTheClients) {
    RunningGame();
    server->Block.Teams[1].Kills = 4;
    server->Block.Players[9].Kills = 2;
    server->Block.Players[9].Gain = 0.25f;
    EXPECT_EQ(Eval("mpGetTeamKills(1)"), 4.0f);
    EXPECT_EQ(Eval("mpGetPlayerKills(109)"), 2.0f);
    EXPECT_EQ(Eval("mpGetPlayerGain(109)"), 0.25f);
    server->Sends.clear();
    server->ReliableBundle.Reset();
    EXPECT_EQ(Eval("mpSetTeamGain(2, -1.5)"), 1.0f);
    EXPECT_EQ(server->Block.Teams[2].Gain, -1.5f);
    EXPECT_EQ(Eval("mpGetTeamGain(2)"), -1.5f);
    EXPECT_EQ(Eval("mpSetPlayerGain(102, 7.125)"), 1.0f);
    EXPECT_EQ(server->Block.Players[2].Gain, 7.125f);
    EXPECT_EQ(Eval("mpSetWinnerTeam(2)"), 1.0f);
    EXPECT_EQ(server->Block.WinnerTeam, 2);
    EXPECT_EQ(Eval("mpSetWinnerPlayer(109)"), 1.0f);
    EXPECT_EQ(server->Block.WinnerPlayer, 109);
    EXPECT_EQ(Eval("mpEnableJumpOut(1, 0)"), 1.0f);
    EXPECT_FALSE(server->Block.Teams[1].JumpOutEnabled);
    EXPECT_EQ(Eval("mpSpawnPoint(1, vec(1, 2, 3), 0, 0, 4, 5, 0, 0, -1)"), 1.0f);
    const MPTeamSettings& t1 = server->Block.Teams[1];
    EXPECT_EQ(t1.SpawnPosition.x, 1.0f);
    EXPECT_EQ(t1.SpawnPosition.z, 3.0f);
    EXPECT_EQ(t1.SpawnValue4, 4.0f);
    EXPECT_EQ(t1.SpawnValue5, 5.0f);
    EXPECT_EQ(t1.SpawnVector.z, -1.0f);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_FALSE(server->ReliableBundle.IsEmpty()) << "the changes go out as state deltas";
}

TEST_F(MultiplayerBuiltins, JumpInsAndThePreparationHoldAreTheSessionsOwnFlags) {
    RunningGame();
    const std::vector<uint8_t> before = PackedBlock();
    EXPECT_EQ(Eval("mpEnableJumpIn(2, 0)"), 1.0f);
    EXPECT_FALSE(server->TeamMayJumpIn(2));
    EXPECT_TRUE(server->TeamMayJumpIn(1));
    EXPECT_EQ(Eval("mpEnableJumpIn(2, 1)"), 1.0f);
    EXPECT_TRUE(server->TeamMayJumpIn(2));
    EXPECT_EQ(Eval("mpEnableJumpIn(3, 0)"), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Invalid team ID"));
    EXPECT_EQ(Eval("mpHoldPrepare(1)"), 1.0f);
    EXPECT_TRUE(server->HoldPreparation);
    EXPECT_EQ(PackedBlock(), before) << "the block's bytes stay as they were";
    // The held preparation does not count down; released, it does.
    server->Block.PrepareTime = 10;
    server->RunGameClock(1);
    EXPECT_EQ(server->Block.PrepareTime, 10.0f);
    EXPECT_EQ(Eval("mpHoldPrepare(0)"), 1.0f);
    server->RunGameClock(1);
    EXPECT_EQ(server->Block.PrepareTime, 9.0f);
}

TEST_F(MultiplayerBuiltins, TheWinningConditionAndIndividualGamesAreRead) {
    RunningGame();
    server->Block.WinningCondition = 2;
    server->Block.WinningConditionParam = 5;
    EXPECT_EQ(Eval("mpGetWinningCondition()"), 2.0f);
    EXPECT_EQ(Eval("mpGetWinningConditionParam()"), 5.0f);
    EXPECT_EQ(Eval("mpIsIndividual()"), 0.0f) << "team 1 is teamed";
    server->Block.Teams[1].Individual = true;
    EXPECT_EQ(Eval("mpIsIndividual()"), 1.0f);
    server->Block.Teams[1].TeamId = 0;
    EXPECT_EQ(Eval("mpIsIndividual()"), 0.0f) << "no team 1";
}

TEST_F(MultiplayerBuiltins, OffTheHostOfARunningGameEveryBuiltinIsRefused) {
    const char* lines[] = {"mpGameOver()", "mpGetPlayerCount()", "mpSetWinnerTeam(1)", "mpIsPlayerValid(102)"};
    auto refusedEverywhere = [&](const char* where) {
        for (const char* line : lines) {
            SCOPED_TRACE(std::string(where) + ": " + line);
            EXPECT_EQ(Eval(line), 0.0f);
            EXPECT_TRUE(OneErrorSaying("Not the host"));
        }
    };
    // A host outside a game.
    RunningGame();
    server->Block.GameState = 0;
    refusedEverywhere("idle host");
    EXPECT_EQ(server->Block.WinnerTeam, 0);
    // Single player.
    server.reset();
    refusedEverywhere("single player");
    // A client.
    {
        GClient client(&world);
        gClient = &client;  // what joining a host makes it
        refusedEverywhere("client");
        gClient = nullptr;
    }
}

// Rules loaded from their text, attached to a pool of their own while the
// object lives.
struct LoadedRules {
    LoadedRules(const std::string& text, const char* name) {
        ScriptTextReader reader(text, name);
        loaded = set->Load(reader);
        if (loaded) set->Attach(&pool);
    }
    ~LoadedRules() {
        if (loaded) set->Detach();
        cRuleSet::Delete(set);
    }
    void Fire(const char* event) {
        VarTree args;
        cRuleSet::FireEvent(set, &args, event);
    }
    VarTree pool;
    cRuleSet* set = new cRuleSet();
    bool loaded = false;
};

// The demo's team battle carries its host rules in its mission definition.
std::string DemoHostRules() {
    std::unique_ptr<CVReader> r(VDisk ? VDisk->Open("universe\\multiplayer\\duel.mpgame") : nullptr);
    if (!r) return {};
    std::string all(r->Size(), '\0');
    r->Read(all.data(), static_cast<uint32_t>(all.size()));
    const size_t from = all.find("\trules"), to = all.find("\n\tend", from);
    if (from == std::string::npos || to == std::string::npos) return {};
    return all.substr(from + 6, to - from - 6) + "\n";
}

TEST_F(MultiplayerBuiltins, TheDemoHostRulesCountKillsAndGainsAndEndTheGameWithAWinner) {
    const std::string rules = DemoHostRules();
    ASSERT_FALSE(rules.empty());
    RunningGame();
    server->Block.WinningCondition = 1;
    server->Block.WinningConditionParam = 3;  // kills to win
    server->Block.Duration = 600;
    LoadedRules duel(rules, "duel host rules");
    ASSERT_TRUE(duel.loaded);
    duel.Fire("SceneInit");
    auto seconds = [&](int n) {
        for (int i = 0; i < n; ++i) {
            duel.pool.TickTimers(1.0f);
            server->RunGameClock(1.0f);
        }
    };
    // Team 2 leads on kills but has not reached three: the game goes on.
    server->Block.Teams[1].Kills = 1;
    server->Block.Teams[2].Kills = 2;
    seconds(12);
    EXPECT_EQ(server->Block.GameState, 1);
    EXPECT_EQ(server->Block.WinnerTeam, 0);
    // Three kills each: the higher gain decides.
    server->Block.Teams[1].Kills = 3;
    server->Block.Teams[2].Kills = 3;
    server->Block.Teams[1].Gain = -0.5f;
    server->Block.Teams[2].Gain = 1.5f;
    server->Sends.clear();
    seconds(12);
    EXPECT_EQ(server->Block.WinnerTeam, 2);
    EXPECT_EQ(server->Block.GameState, 2) << "mpGameOver ran the clock out";
    EXPECT_EQ(world.GameOvers, 1);
    EXPECT_TRUE(TakeErrors().empty());
    // A client's mirror of the block, built from what the host sent.
    server->FlushBundles();
    std::vector<uint8_t> mirror(kMPGameSettingsSize, 0);
    for (const GameMessage& m : server->MessagesTo(0))
        if (wire::Get16(m.data(), 0) == msgid::StateRun) ApplyStateRun(mirror.data(), m.data(), m.size());
    MPGameSettings seen;
    seen.Unpack(mirror.data());
    EXPECT_EQ(seen.WinnerTeam, 2) << "the clients hear the winner";
    EXPECT_EQ(seen.GameState, 2) << "and that the game is over";
}

// The story's rule for the end of a team game: a game of "Most kills"
// stopped before its rules named a winner goes to the team with more
// kills, equal kills to the higher gain; a draw or another winning
// condition leave the winner as it is.
TEST_F(MultiplayerBuiltins, AStoppedGameOfMostKillsGoesToTheTeamWithMoreKills) {
    std::unique_ptr<CVReader> r(VDisk ? VDisk->Open("universe\\story\\rules\\mostkills.rules") : nullptr);
    ASSERT_TRUE(r);
    std::string rules(r->Size(), '\0');
    r->Read(rules.data(), static_cast<uint32_t>(rules.size()));
    struct Case {
        const char* name;
        int condition, kills1, kills2;
        float gain1, gain2;
        int winner;
    };
    const Case cases[] = {
        {"kills 1 to 3", 1, 1, 3, 40, 20, 2},
        {"kills 3 to 1", 1, 3, 1, 0, 85, 1},
        {"equal kills, the higher gain", 1, 2, 2, 12.5f, 12, 1},
        {"a draw", 1, 2, 2, 12, 12, 0},
        {"last side standing", 0, 1, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningGame();
        MPGameSettings& b = server->Block;
        b.WinningCondition = c.condition;
        b.Teams[1].Kills = c.kills1;
        b.Teams[2].Kills = c.kills2;
        b.Teams[1].Gain = c.gain1;
        b.Teams[2].Gain = c.gain2;
        b.WinnerTeam = 0;
        LoadedRules story(rules, "story rules");
        ASSERT_TRUE(story.loaded);
        story.Fire("MPGameOver");
        EXPECT_EQ(b.WinnerTeam, c.winner);
        EXPECT_TRUE(TakeErrors().empty());
    }
}

// The same rules for a game where every player plays for himself (team 1
// individual): a stopped game of "Most kills" goes to the player with the
// most kills, equal kills to the higher gain, wherever he stands among
// the players; a draw for the lead, or another winning condition, names
// nobody.
TEST_F(MultiplayerBuiltins, AStoppedIndividualGameOfMostKillsGoesToThePlayerWithMostKills) {
    std::unique_ptr<CVReader> r(VDisk ? VDisk->Open("universe\\story\\rules\\mostkills.rules") : nullptr);
    ASSERT_TRUE(r);
    std::string rules(r->Size(), '\0');
    r->Read(rules.data(), static_cast<uint32_t>(rules.size()));
    // The players of RunningGame: ids 102, 105 and 109, in that order.
    struct Case {
        const char* name;
        int condition;
        int kills[3];
        float gain[3];
        uint32_t winner;
    };
    const Case cases[] = {
        {"the last player leads", 1, {1, 2, 4}, {90, 50, -10}, 109},
        {"the first player leads", 1, {5, 2, 4}, {-20, 50, 0}, 102},
        {"equal kills, the higher gain", 1, {3, 3, 1}, {10, 10.5f, 99}, 105},
        {"a draw for the lead", 1, {3, 1, 3}, {10, 99, 10}, 0},
        {"a draw behind the leader", 1, {1, 1, 2}, {0, 0, -5}, 109},
        {"mission rules", 2, {1, 2, 4}, {0, 0, 0}, 0},
    };
    const int slots[] = {2, 5, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningGame();
        MPGameSettings& b = server->Block;
        b.Teams[1].Individual = true;
        b.WinningCondition = c.condition;
        for (int i = 0; i < 3; ++i) {
            b.Players[slots[i]].Kills = c.kills[i];
            b.Players[slots[i]].Gain = c.gain[i];
        }
        b.WinnerPlayer = 0;
        b.WinnerTeam = 0;
        LoadedRules story(rules, "story rules");
        ASSERT_TRUE(story.loaded);
        story.Fire("MPGameOver");
        EXPECT_EQ(uint32_t(b.WinnerPlayer), c.winner);
        EXPECT_EQ(b.WinnerTeam, 0) << "no team wins a game of players";
        EXPECT_TRUE(TakeErrors().empty());
    }
}

}  // namespace
