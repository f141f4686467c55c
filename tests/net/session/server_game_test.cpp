// The host's game lifecycle over the doubles: starting copies the game's
// settings and keeps the players, ending fires once, aborting tells the
// players only when a game ran, and the game clock runs the preparation
// and then the duration down.
#include <algorithm>
#include <filesystem>

#include "sessionfixture.h"

namespace {

using namespace sessiontest;

class HostGameTest : public HostTest {
protected:
    // A game of two teams with distinct bytes all over the settings.
    void MakeEntry(int teams = 2) {
        MPGameSettings& s = entry.Settings;
        wire::CopyText(s.GameName, sizeof s.GameName, "Skirmish");
        wire::CopyText(s.GameType, sizeof s.GameType, "Team");
        s.PrepareTime = 3;
        s.Duration = 5;
        s.Music = 4;
        for (int t = 1; t <= teams; ++t) {
            s.Teams[t].TeamId = t;
            wire::CopyText(s.Teams[t].Name, sizeof s.Teams[t].Name, t == 1 ? "Red" : "Blue");
            s.Teams[t].AvailShipValue = 500 * t;
            s.Teams[t].Gain = 9;
            s.Teams[t].TeamChangeEnabled = 1;
        }
        // The entry's own player records must never reach the block.
        s.Players[0].PlayerId = 999;
    }
    // The block the broadcasts in the reliable bundle build from zero.
    std::vector<uint8_t> MirroredBlock() {
        std::vector<uint8_t> mirror(kMPGameSettingsSize, 0);
        std::vector<uint8_t> bundle(host.ReliableBundle.Data(),
                                    host.ReliableBundle.Data() + host.ReliableBundle.Length());
        for (size_t at = 3; at < bundle.size();) {
            const size_t n = bundle[at];
            if (n == 0) break;
            if (wire::Get16(bundle.data(), at + 1) == msgid::StateRun) {
                EXPECT_TRUE(ApplyStateRun(mirror.data(), bundle.data() + at + 1, n));
            }
            at += n + 1;
        }
        return mirror;
    }

    MPGameEntry entry;
};

TEST_F(HostGameTest, StartCopiesTheSettingsKeepsThePlayersAndMirrorsTheBlock) {
    MakeEntry();
    AddPlayer(0, 11, "Ann");
    AddPlayer(3, 44, "Bob", 0, 0);
    world.IsDedicated = false;
    host.Local.PlayerId = 11;
    // The clients take battle records only once the game runs: the host's
    // ships are announced after the whole block, state 1 too, is sent.
    std::vector<uint8_t> sentAtAnnounce;
    world.Scene.OnAnnounce = [&] { sentAtAnnounce = MirroredBlock(); };

    ASSERT_TRUE(host.StartGame(entry));

    EXPECT_EQ(host.Block.GameState, 1);
    EXPECT_STREQ(host.Block.GameName, "Skirmish");
    EXPECT_EQ(host.Block.Music, 4);
    EXPECT_EQ(host.Block.Teams[2].AvailShipValue, 1000);
    EXPECT_EQ(host.Block.Teams[1].Gain, 0) << "gains start at 0";
    // Teamed teams get a race each, named after the team.
    EXPECT_EQ(host.Block.Teams[1].RaceId, 50);
    EXPECT_EQ(host.Block.Teams[2].RaceId, 51);
    EXPECT_EQ(world.RaceNames[51], "Blue");
    // Players stay, present ones are in the game; the entry's records are not taken.
    EXPECT_EQ(host.Block.Players[0].PlayerId, 11u);
    EXPECT_EQ(host.Block.Players[3].State, 1);
    EXPECT_EQ(host.FindPlayerIndex(999), -1);
    // Location fields come from the world view.
    EXPECT_STREQ(host.Block.LocationText, "Fake Field");
    EXPECT_EQ(host.Block.LocationValues[0], 7);
    EXPECT_EQ(world.Scene.LocalIndex, 0);
    // A log records the game.
    EXPECT_TRUE(host.Log.Recording());
    EXPECT_TRUE(std::filesystem::exists(host.Log.Path));
    // The broadcast runs rebuild the whole block.
    std::vector<uint8_t> packed(kMPGameSettingsSize);
    host.Block.Pack(packed.data());
    EXPECT_EQ(MirroredBlock(), packed);
    EXPECT_EQ(std::count(world.Scene.Calls.begin(), world.Scene.Calls.end(), "announce"), 1);
    EXPECT_EQ(sentAtAnnounce, packed);
}

TEST_F(HostGameTest, AFailedBattleEntryLeavesNoGameRunning) {
    MakeEntry();
    world.EnterSucceeds = false;
    EXPECT_FALSE(host.StartGame(entry));
    EXPECT_EQ(host.Block.GameState, 0);
    EXPECT_TRUE(world.Scene.Calls.empty()) << "no ships announced";
    EXPECT_FALSE(host.Log.Recording());
}

TEST_F(HostGameTest, WithOnlyTheFirstTeamEveryPlayerJoinsIt) {
    MakeEntry(1);
    AddPlayer(0, 11, "Ann");
    AddPlayer(1, 22, "Bob");
    ASSERT_TRUE(host.StartGame(entry));
    EXPECT_EQ(host.Block.Players[0].Team, 1);
    EXPECT_EQ(host.Block.Players[1].Team, 1);
    EXPECT_EQ(host.Block.Players[1].RaceId, host.Block.Teams[1].RaceId);
}

TEST_F(HostGameTest, EndFiresGameOverOnceAndLeavesTheBattle) {
    MakeEntry();
    ASSERT_TRUE(host.StartGame(entry));
    host.EndGame();
    host.EndGame();
    EXPECT_EQ(world.GameOvers, 1);
    EXPECT_EQ(world.Left, 1);
    EXPECT_EQ(host.Block.GameState, 2);
    EXPECT_FALSE(host.Log.Recording());
}

TEST_F(HostGameTest, AbortTellsThePlayersOnlyWhenAGameRan) {
    struct Case {
        const char* name;
        int endState;  // 0 never started, 1 running, 2 finished
        int aborted;   // 1008 messages sent
    } cases[] = {{"idle", 0, 0}, {"running", 1, 1}, {"finished", 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld w;
        RecordingServer h(&w);
        h.LogFolder = logs.Path().string();
        h.InitWithoutTransport();
        MakeEntry();
        h.Block.Players[2].PlayerId = 33;
        h.Block.Players[2].Team = 2;
        if (c.endState >= 1) {
            ASSERT_TRUE(h.StartGame(entry));
        }
        if (c.endState == 2) h.EndGame();
        h.Sends.clear();
        h.AbortGame();
        int sent = 0;
        for (const auto& s : h.Sends) sent += s.Id() == msgid::GameAborted && s.Player == 0;
        EXPECT_EQ(sent, c.aborted);
        EXPECT_EQ(h.Block.GameState, 0);
        EXPECT_EQ(h.Block.GameName[0], 0) << "settings cleared";
        EXPECT_EQ(h.Block.Players[2].PlayerId, 33u) << "players stay";
        EXPECT_EQ(h.Block.Players[2].Team, c.endState == 0 ? 2 : 0) << "teams cleared after a game";
        EXPECT_EQ(w.GameOvers, c.endState == 0 ? 0 : 1);
    }
}

TEST_F(HostGameTest, ClockRunsPreparationThenDurationAndEndsTheGameOnce) {
    MakeEntry();
    ASSERT_TRUE(host.StartGame(entry));
    // Held preparation does not move.
    host.HoldPreparation = true;
    host.Tick(1.0f);
    EXPECT_FLOAT_EQ(host.Block.PrepareTime, 3);
    host.HoldPreparation = false;
    host.Tick(1.0f);
    host.Tick(1.5f);
    EXPECT_FLOAT_EQ(host.Block.PrepareTime, 0.5f);
    EXPECT_FLOAT_EQ(host.Block.Duration, 5) << "the duration waits for the preparation";
    host.Tick(1.0f);  // preparation ends here; the rest of the step is not carried over
    EXPECT_FLOAT_EQ(host.Block.PrepareTime, 0);
    host.Tick(2.0f);
    EXPECT_FLOAT_EQ(host.Block.Duration, 3);
    EXPECT_EQ(host.Block.GameState, 1);
    host.Tick(4.0f);
    EXPECT_EQ(host.Block.GameState, 2);
    EXPECT_FLOAT_EQ(host.Block.Duration, 0);
    host.Tick(1.0f);
    EXPECT_EQ(world.GameOvers, 1);
    // The clock's seconds reached the players.
    std::vector<uint8_t> packed(kMPGameSettingsSize);
    host.Block.Pack(packed.data());
    EXPECT_EQ(MirroredBlock(), packed);
}

// The jump-in time runs from the game's start, the preparation included,
// stands while the preparation is held, and stops at 0; once it is over a
// player whose ships still wait outside may not jump in any more. The
// players' blocks follow it by the second; "unlimited" never moves.
TEST_F(HostGameTest, TheJumpInTimeRunsOutWithTheGameClock) {
    MakeEntry();
    entry.Settings.PrepareTime = 2;
    entry.Settings.Duration = 100;
    entry.Settings.JumpInTime = 4;
    AddPlayer(0, 11, "Ann", 0);
    ASSERT_TRUE(host.StartGame(entry));
    host.Block.Players[0].Team = 1;
    host.HoldPreparation = true;
    host.Tick(1.0f);
    EXPECT_FLOAT_EQ(host.Block.JumpInTime, 4) << "a held preparation holds it too";
    host.HoldPreparation = false;
    host.Tick(1.5f);
    EXPECT_FLOAT_EQ(host.Block.JumpInTime, 2.5f) << "counted in the preparation";
    host.Tick(1.0f);
    EXPECT_FLOAT_EQ(host.Block.JumpInTime, 1.5f) << "and after it";
    std::vector<uint8_t> packed(kMPGameSettingsSize);
    host.Block.Pack(packed.data());
    MPGameSettings mirrored;
    mirrored.Unpack(MirroredBlock().data());
    EXPECT_FLOAT_EQ(mirrored.JumpInTime, 1.5f) << "a new second went to the players";

    // A waiting ship may still jump in, then no more.
    host.Local.PlayerId = 11;
    FakeShip& first = world.Scene.AddOwned(false, 0, 1, 300);
    host.Send(msgbuild::JumpInRequest(11).data(), 6);
    host.Tick(0.1f);
    EXPECT_TRUE(first.HasEntered);
    host.Tick(3.0f);
    EXPECT_FLOAT_EQ(host.Block.JumpInTime, 0);
    host.Tick(1.0f);
    EXPECT_FLOAT_EQ(host.Block.JumpInTime, 0) << "stops at 0";
    FakeShip& second = world.Scene.AddOwned(false, 0, 1, 301);
    host.Send(msgbuild::JumpInRequest(11).data(), 6);
    host.Tick(0.1f);
    EXPECT_FALSE(second.HasEntered);
    EXPECT_EQ(host.LastReplyCode, mpreply::JumpInOver);

    // Unlimited stays unlimited.
    host.AbortGame();
    entry.Settings.JumpInTime = MPGameSettings::kNoJumpInTime;
    ASSERT_TRUE(host.StartGame(entry));
    for (int i = 0; i < 4; ++i) host.Tick(50.0f);
    EXPECT_EQ(host.Block.JumpInTime, MPGameSettings::kNoJumpInTime);
}

// A player joining a running game gets the block, then the ships already in
// the battle, in a bundle of its own after the block; the others are not
// told again. Joining an idle session announces nothing.
TEST_F(HostGameTest, APlayerJoiningARunningGameIsToldItsShips) {
    MakeEntry();
    const uint8_t record[] = {0x51, 0x04, 7, 0};  // 1105 for unit 7
    int calls = 0;
    world.Scene.OnAnnounce = [&] {
        ++calls;
        host.AppendRecord(record, sizeof record);
    };
    host.ConnectSlots[4].InUse = true;
    host.OnPlayerCreated(4, 4040);
    EXPECT_EQ(calls, 0) << "no game runs";

    ASSERT_TRUE(host.StartGame(entry));
    host.FlushBundles();
    host.Sends.clear();
    calls = 0;
    host.ConnectSlots[5].InUse = true;
    host.OnPlayerCreated(5, 5050);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(host.PlayerBundleTarget, 0u) << "later records go to everybody again";
    EXPECT_TRUE(host.ReliableBundle.IsEmpty()) << "nothing announced to the others";
    // The block's runs first, the announcement last, all to the new player.
    std::vector<uint16_t> ids;
    for (const GameMessage& m : host.MessagesTo(5050)) ids.push_back(wire::Get16(m.data(), 0));
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), msgid::StateRun);
    EXPECT_EQ(ids.back(), 1105);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1105), 1);
    EXPECT_TRUE(host.MessagesTo(4040).empty());
}

// A battle record goes into the bundle the message table gives its id: a
// launched craft's course (1210), which the next one replaces, into the
// unreliable bundle, sent without a guarantee; the others into the
// reliable one. While the ships are told to one joining player, all of
// them go into that player's bundle.
TEST_F(HostGameTest, BattleRecordsRideTheBundleTheirIdsAreGiven) {
    MakeEntry();
    ASSERT_TRUE(host.StartGame(entry));
    host.FlushBundles();
    host.Sends.clear();
    uint8_t course[16] = {0xBA, 0x04, 7, 0};        // 1210 for unit 7
    const uint8_t event[] = {0x51, 0x04, 7, 0};  // 1105 for unit 7
    host.AppendRecord(course, sizeof course);
    host.AppendRecord(event, sizeof event);
    host.FlushBundles();
    std::vector<std::pair<bool, std::vector<uint16_t>>> sent;
    for (RecordingServer::Sent& m : host.Sends) {
        ASSERT_EQ(m.Id(), msgid::Bundle);
        EXPECT_EQ(m.Player, 0u);
        std::vector<uint16_t> ids;
        OpenBundle(m.Bytes.data(), m.Bytes.size(), [&](const uint8_t* r, size_t) { ids.push_back(wire::Get16(r, 0)); });
        sent.emplace_back(m.Reliable, ids);
    }
    const std::vector<std::pair<bool, std::vector<uint16_t>>> expected{{true, {1105}}, {false, {1210}}};
    EXPECT_EQ(sent, expected);

    host.Sends.clear();
    world.Scene.OnAnnounce = [&] {
        host.AppendRecord(course, sizeof course);
        host.AppendRecord(event, sizeof event);
    };
    host.ConnectSlots[5].InUse = true;
    host.OnPlayerCreated(5, 5050);
    std::vector<uint16_t> told;
    for (const GameMessage& m : host.MessagesTo(5050)) told.push_back(wire::Get16(m.data(), 0));
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(std::vector<uint16_t>(told.end() - 2, told.end()), (std::vector<uint16_t>{1210, 1105}));
    EXPECT_TRUE(host.UnreliableBundle.IsEmpty()) << "nothing unreliable to the others";
    EXPECT_TRUE(host.ReliableBundle.IsEmpty()) << "nothing to the others";
}

TEST_F(HostGameTest, AGameWithoutDurationRunsOn) {
    MakeEntry();
    entry.Settings.PrepareTime = 0;
    entry.Settings.Duration = 0;
    ASSERT_TRUE(host.StartGame(entry));
    for (int i = 0; i < 5; ++i) host.Tick(10.0f);
    EXPECT_EQ(host.Block.GameState, 1);
    EXPECT_EQ(world.GameOvers, 0);
}

}  // namespace
