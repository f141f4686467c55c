#pragma once
// Test doubles of the world view and the battle for the session tests, and
// a host that records what it hands the transport instead of sending it.
//   FakeShip / FakeBattle: ships with an owner record, team, type, class
//     price and hit points and devices, in the active list or the list of
//     removed and waiting ships; they record events, removals and jumps.
//   FakeWorld: counts the world view's steps (entering and leaving the
//     battle, "MPGameOver"), fills the location fields when a battle is
//     entered, keeps race names, chat lines and console commands.
//   RecordingServer: a GServer whose transport is a list of sends.
//   HostTest: a host over a FakeWorld with helpers for players and teams.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/bundle.h"
#include "net/messages.h"
#include "net/mpgame.h"
#include "net/session/gserver.h"
#include "net/wire.h"
#include "support/tempdir.h"

namespace sessiontest {

class FakeShip : public MPShip {
public:
    int Owner = -1, Team = 0, Type = 0;
    bool IsPresent = true, HasEntered = true, Returned = false;
    int Price = 0;
    float HitPoints = 0;
    std::vector<Device> Fitted;
    // What the session did to the ship.
    std::vector<std::string> Events;  // "<name> team <n>"
    bool Removed = false, JumpingOut = false;
    int OwnerChanges = 0;

    int OwnerSlot() const override { return Owner; }
    int TeamId() const override { return Team; }
    int ShipTypeId() const override { return Type; }
    bool Present() const override { return IsPresent; }
    bool Entered() const override { return HasEntered; }
    bool ValueReturned() const override { return Returned; }
    void SetValueReturned() override { Returned = true; }
    int ClassPrice() const override { return Price; }
    float ClassHitPoints() const override { return HitPoints; }
    std::vector<Device> Devices() const override { return Fitted; }
    void RaiseEvent(const char* name, int team) override {
        Events.push_back(std::string(name) + " team " + std::to_string(team));
    }
    void MarkRemoved() override { Removed = true; }
    void StartJumpOut() override { JumpingOut = true; }
    void OwnerLinkChanged() override { ++OwnerChanges; }
};

class FakeBattle : public MPBattle {
public:
    std::vector<std::unique_ptr<FakeShip>> Active, Waiting;
    int LocalIndex = -2, Race = 0;

    FakeShip& Add(bool active) {
        auto& list = active ? Active : Waiting;
        list.push_back(std::make_unique<FakeShip>());
        return *list.back();
    }
    std::vector<MPShip*> Ships(bool active) override {
        std::vector<MPShip*> out;
        for (auto& s : active ? Active : Waiting) out.push_back(s.get());
        return out;
    }
    void SetLocalPlayerIndex(int index) override { LocalIndex = index; }
    void SetPlayersRace(int raceId) override { Race = raceId; }
};

class FakeWorld : public GSessionWorld {
public:
    bool IsDedicated = false;
    bool HasBattle = true;
    bool EnterSucceeds = true;
    FakeBattle Scene;
    int Entered = 0, GameOvers = 0, Left = 0, Refreshes = 0;
    std::map<int, std::string> RaceNames;
    struct Chat {
        uint32_t Player;
        std::string Sender, Text;
    };
    std::vector<Chat> ChatLines;
    std::vector<std::string> Commands;
    std::map<int, int> Prices;
    std::vector<int> LeftReasons;
    int Aborts = 0, BattleViewsEnded = 0;
    std::vector<std::string> ConsoleLines;

    bool Dedicated() const override { return IsDedicated; }
    MPBattle* Battle() override { return HasBattle ? &Scene : nullptr; }
    // Fills the location fields as the world view does from the mission.
    bool EnterBattle(const MPGameEntry&, MPGameSettings& block) override {
        ++Entered;
        if (!EnterSucceeds) return false;
        wire::CopyText(block.LocationParentName, sizeof block.LocationParentName, "Fake System");
        block.LocationValues[0] = 7;
        wire::CopyText(block.LocationText, sizeof block.LocationText, "Fake Field");
        block.ViewValue = 3;
        return true;
    }
    void GameOver() override { ++GameOvers; }
    void LeaveBattle() override { ++Left; }
    void NameRace(int raceId, const char* name) override { RaceNames[raceId] = name; }
    void ChatLineAdded(uint32_t playerId, const char* sender, const char* text) override {
        ChatLines.push_back({playerId, sender, text});
    }
    void RefreshDialog() override { ++Refreshes; }
    void ConsoleCommand(uint32_t playerId, const char* text) override {
        Commands.push_back(std::to_string(playerId) + ":" + text);
    }
    int DevicePrice(int deviceTypeId) override {
        auto it = Prices.find(deviceTypeId);
        return it == Prices.end() ? 0 : it->second;
    }
    void SessionLeft(int reason) override { LeftReasons.push_back(reason); }
    void GameAborted() override { ++Aborts; }
    void ConsoleLine(const char* text) override { ConsoleLines.push_back(text); }
    void EndBattleView() override { ++BattleViewsEnded; }
};

// A host whose transport is a list: every send it would make.
class RecordingServer : public GServer {
public:
    using GServer::GServer;
    struct Sent {
        uint32_t Player;  // 0: everybody
        std::vector<uint8_t> Bytes;
        bool Reliable;
        uint16_t Id() const { return wire::Get16(Bytes.data(), 0); }
    };
    std::vector<Sent> Sends;
    std::vector<uint32_t> Dropped;

    // The messages that reached `player` (0: the broadcasts), bundles opened.
    std::vector<GameMessage> MessagesTo(uint32_t player) const {
        std::vector<GameMessage> out;
        for (const Sent& s : Sends) {
            if (s.Player != player) continue;
            std::vector<uint8_t> copy = s.Bytes;
            if (s.Id() == msgid::Bundle)
                OpenBundle(copy.data(), copy.size(),
                           [&](const uint8_t* m, size_t n) { out.emplace_back(m, m + n); });
            else
                out.push_back(copy);
        }
        return out;
    }
    using GServer::OnPlayerCreated;

protected:
    void Transmit(uint32_t playerId, const uint8_t* data, size_t length, bool reliable) override {
        Sends.push_back({playerId, std::vector<uint8_t>(data, data + length), reliable});
    }
    void Disconnect(uint32_t playerId) override { Dropped.push_back(playerId); }
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.LogFolder = logs.Path().string();
        host.BanListFolder = logs.Path().string();
        host.InitWithoutTransport();
    }

    // A player record at `index` with a connect slot in use.
    MPPlayerSlot& AddPlayer(int index, uint32_t id, const char* name = "Pilot", int team = 0, int state = 1) {
        MPPlayerSlot& p = host.Block.Players[index];
        p = MPPlayerSlot{};
        p.PlayerId = id;
        wire::CopyText(p.Name, sizeof p.Name, name);
        p.Team = team;
        p.State = state;
        host.ConnectSlots[index].InUse = true;
        return p;
    }
    // Defines team record t.
    MPTeamSettings& DefineTeam(int t, bool individual = false, int avail = 1000, int min = 0) {
        MPTeamSettings& team = host.Block.Teams[t];
        team.TeamId = t;
        team.Individual = individual;
        team.AvailShipValue = avail;
        team.MinShipValue = min;
        team.TeamChangeEnabled = 1;
        return team;
    }
    // Queues a message as if `sender` had sent it, and drains the queue.
    void Receive(const GameMessage& m, uint32_t sender) {
        host.PushCopy(m.data(), m.size(), sender);
        host.PumpMessages();
    }

    quarn::test::TempDir logs;
    FakeWorld world;
    RecordingServer host{&world};
};

}  // namespace sessiontest
