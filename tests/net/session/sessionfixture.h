#pragma once
// The session tests' fixture over the doubles of sessiondoubles.h.
//   HostTest: a host over a FakeWorld with helpers for players and teams.
//   LogCapture: the program's log in a file of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "net/bundle.h"
#include "net/messages.h"
#include "net/mpgame.h"
#include "net/session/gserver.h"
#include "net/wire.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "sessiondoubles.h"

namespace sessiontest {

using quarn::test::LogCapture;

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
