// What the multiplayer screens read of the program's session: received
// chat lines land in the chat history, and the server-state panel's view
// follows the client's connection.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/session/gclient.h"
#include "net/session/sessionworld.h"
#include "net/wire.h"
#include "screens/frontend/gmpserverinfo.h"
#include "screens/frontend/gsmpbase.h"

namespace {

// The chat history outlives a test, so it is cleared before the line arrives, for the count of one
// to hold, and again afterwards.
TEST(SessionLinkTest, ReceivedChatLinesReachTheChatHistory) {
    GSMPBase::ClearChatHistory();
    ASSERT_NE(SessionChatSink(), nullptr);
    // The number passed with the line must come out as the entry's Value, and the name and text
    // must not change places.
    SessionChatSink()(0x2002, "Ann", "hello");
    GChatHistory& h = ChatHistory();
    ASSERT_EQ(h.Count, 1);
    EXPECT_EQ(h.Lines[0].Value, 0x2002u);
    EXPECT_STREQ(h.Lines[0].Sender, "Ann");
    EXPECT_STREQ(h.Lines[0].Message, "hello");
    GSMPBase::ClearChatHistory();
}

TEST(SessionLinkTest, PanelViewFollowsTheClient) {
    ASSERT_NE(MultiplayerSessionReader(), nullptr);
    GMPSessionView none;
    // No client has been made yet, so the reader reports that there is no session at all.
    EXPECT_FALSE(MultiplayerSessionReader()(none));

    GClient client;
    client.Init();
    GMPSessionView idle;
    // An initialised client is a session even while it is not connected: the reader now succeeds,
    // with neither flag set.
    ASSERT_TRUE(MultiplayerSessionReader()(idle));
    EXPECT_FALSE(idle.Hosting);
    EXPECT_FALSE(idle.Joined);

    struct Case {
        uint32_t state;
        int logMode;
        bool joined, replaying;
        // The number the panel uses for the connection, which is not the client's own constant:
        // connecting becomes 2, complete 3 and failed 0. A failed connection still counts as
        // joined.
        int panelState;
    };
    const Case cases[] = {
        {GClient::StateConnecting, kLogRecording, true, false, 2},
        {GClient::StateComplete, kLogRecording, true, false, 3},
        {GClient::StateFailed, kLogRecording, true, false, 0},
        {GClient::StateComplete, kLogReplaying, true, true, 3},
    };
    client.ServerName = "Quarn Server";
    client.ServerAddress = "127.0.0.1:2302";
    client.Local.PlayerId = 0x2002;
    // The local player stands in slot 3, not the first one, so the ping of 42 is found only if the
    // slot is looked up by the player's id.
    client.Block.Players[3].PlayerId = 0x2002;
    client.Block.Players[3].Ping = 42;
    client.Block.GameState = 1;
    wire::CopyText(client.Block.GameName, sizeof client.Block.GameName, "Skirmish");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        // Connection state and log mode are the only things that vary. Names, ping and game state
        // must come through the same in each case, also for a failed connection and a replay.
        client.ConnState = k.state;
        client.Log.Mode = k.logMode;
        GMPSessionView v;
        ASSERT_TRUE(MultiplayerSessionReader()(v));
        EXPECT_EQ(v.Joined, k.joined);
        EXPECT_EQ(v.Replaying, k.replaying);
        EXPECT_EQ(v.ConnState, k.panelState);
        EXPECT_EQ(v.HostName, "Quarn Server");
        EXPECT_EQ(v.ServerAddress, "127.0.0.1:2302");
        EXPECT_EQ(v.Ping, 42u);
        EXPECT_EQ(v.GameState, 1);
        EXPECT_EQ(v.GameName, "Skirmish");
    }
    // The last case left the log in replay mode, so the mode is reset before the client is
    // destroyed at the end of the test.
    client.Log.Mode = kLogNone;
}

}  // namespace
