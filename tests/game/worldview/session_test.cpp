// The world view's side of a multiplayer host: each frame drains the
// host's queue and flushes its bundles, race names reach the universe, and
// the battle's records reach the host's reliable bundle through the link
// the world view registers.
#include <gtest/gtest.h>

#include "game/neighbours.h"
#include "net/messages.h"
#include "script/texts.h"
#include "net/session/gserver.h"
#include "tactics/ship/tbattle.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"
#include "game/worldview/gvsession.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

class Session : public WorldViewTest {
protected:
    void TearDown() override {
        delete gMulti;
        SetTNetLink(nullptr);
        SetSessionWorld(nullptr);
        WorldViewTest::TearDown();
    }
};

TEST_F(Session, TheFrameDrainsTheHostAndTheLinkAndWorldReachIt) {
    RegisterSessionWorld();
    EXPECT_FALSE(NetInSession()) << "no session yet";
    auto* host = new GServer();
    host->InitWithoutTransport();
    ASSERT_EQ(gMulti, host);
    EXPECT_TRUE(NetHostSession());
    EXPECT_FALSE(NetIsClient());

    // Race names go into the universe's races.
    EXPECT_EQ(host->AddRosterName("Drift"), 50);
    EXPECT_EQ(universe->Races[50].Name, "Drift");

    // A battle record goes into the reliable bundle; the frame flushes it.
    const uint8_t record[] = {0x51, 0x04, 7, 0};  // 1105 for unit 7
    NetRecord(record, sizeof record);
    EXPECT_FALSE(host->ReliableBundle.IsEmpty());

    // The host's own queue is drained by the frame.
    host->Block.Players[0].PlayerId = 5;
    host->Block.Players[0].State = 1;
    host->Block.Teams[1].TeamId = 1;
    host->Local.PlayerId = 5;
    const GameMessage team = msgbuild::TeamRequest(5, 1);
    host->Send(team.data(), team.size());
    view->Tick(0.01f);
    EXPECT_EQ(host->QueueCount(), 0u);
    EXPECT_EQ(host->Block.Players[0].Team, 1);
    EXPECT_TRUE(host->ReliableBundle.IsEmpty()) << "flushed by the frame";
}

// What a device costs a player's budget is its type's ship value; ids
// outside the type table cost nothing.
TEST_F(Session, DevicePricesAreTheDeviceTypesShipValues) {
    GVSessionWorld world;
    universe->DeviceTypes[3].MPValue = 140;
    EXPECT_EQ(world.DevicePrice(3), 140);
    for (const int id : {0, -1, kDeviceTypeCount}) EXPECT_EQ(world.DevicePrice(id), 0) << id;
}

TEST_F(Session, AKickOrBanIsShownInABoxAndAnEndedSessionIsNot) {
    RegisterSessionWorld();
    static std::vector<std::string> shown;
    shown.clear();
    GShellNeighbours& n = ShellNeighbours();
    n.HasGameScreen = [] { return true; };
    n.OpenMessageBox = [](const char* text, int) {
        shown.push_back(text);
        TheGame->ModalDone = true;
    };
    SessionWorld().SessionLeft(100);  // the host ended the session: no box
    SessionWorld().SessionLeft(11);
    SessionWorld().SessionLeft(10);
    for (int64_t id = 1; id <= 3; ++id) game->OnInput(WM_USER, 0, id);
    EXPECT_EQ(shown, (std::vector<std::string>{GetText("mps_banned"), GetText("mps_kicked")}));
    n.HasGameScreen = nullptr;
    n.OpenMessageBox = nullptr;
}

TEST_F(Session, StartingAServerWhileOneRunsKeepsItsSession) {
    RegisterSessionWorld();
    auto* host = new GServer();
    host->InitWithoutTransport();
    host->Block.GameState = 1;  // something only this session knows
    ASSERT_TRUE(view->StartServer());
    ASSERT_NE(gServer, nullptr);
    EXPECT_EQ(gServer->Block.GameState, 1) << "the running server is kept (a new one would be idle)";
    EXPECT_EQ(view->ScreenState(), 11) << "and the setup screen shown";
}

}  // namespace
}  // namespace wvtest
