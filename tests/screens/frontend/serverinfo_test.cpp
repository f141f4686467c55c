// The server-state panel: the state text for each kind of session, escaping
// of names from the network, and handing the text to the scroller only
// when it changes.
#include <cstring>
#include <string>

#include "frontfixture.h"
#include "newgui/richtext/guitextscroller.h"
#include "screens/frontend/gmpserverinfo.h"

using namespace fronttest;

namespace {

// The text table is not loaded here: every key shows as itself.
struct TextCase {
    // Printed when the case fails, so it names the situation and not the text.
    const char* what;
    GMPSessionView view;
    // When false, the loop passes a null pointer to BuildStateText and the view above is ignored;
    // that differs from a view with no flag set, which is passed as a real session.
    bool session;
    const char* serverName;
    std::string expected;
};

// Sets the master link alone. Hosting and joining keep their defaults, so the expected text has no
// part for a game.
GMPSessionView Master(int state) {
    GMPSessionView v;
    v.HasMasterLink = true;
    v.MasterState = state;
    return v;
}

// Sets the game's name and type for each state, also for idle and unknown ones, so those cases
// show that the state alone decides whether the name appears.
GMPSessionView Hosting(int gameState) {
    GMPSessionView v;
    v.Hosting = true;
    v.GameState = gameState;
    v.GameName = "Duel";
    v.GameType = "Team";
    return v;
}

// Fills in ping and address for each connection state. The cases for states 1 and 2 expect neither
// in the text, and 3 expects both.
GMPSessionView Joined(int conn, uint32_t retries) {
    GMPSessionView v;
    v.Joined = true;
    v.HostName = "alpha";
    v.ConnState = conn;
    v.Retries = retries;
    v.ServerAddress = "127.0.0.1:2300";
    v.Ping = 42;
    v.GameState = 3;  // no game-state line
    return v;
}

// The view read by the panel's update.
GMPSessionView gView;
// Copies the global on each call, so a test changes what the panel sees by writing gView between
// frames. It returns true in each case, which tells the panel that a session exists.
bool ReadView(GMPSessionView& out) {
    out = gView;
    return true;
}

}  // namespace

// Calls BuildStateText directly, without running a frame, so neither the session reader nor the
// scroller takes part. The expected strings hold a backslash followed by a letter as two
// characters; line breaks and colour codes are still unparsed here.
TEST_F(FrontTest, ServerPanelStateTextFollowsTheSession) {
    TestFrontScreen& s = Screen();
    auto* panel = new GMP_ServerInfo(&s, guiRect{60, 60, 360, 300});
    GMPSessionView replaying = Joined(1, 0);
    replaying.Replaying = true;
    // Two flags at once show the order of the parts: the master line comes first, then a blank
    // line and the hosting line.
    GMPSessionView both = Master(3);
    both.Hosting = true;
    both.GameState = 0;
    const TextCase cases[] = {
        {"nothing", {}, false, "", ""},
        {"a session without anything", {}, true, "", ""},
        {"master disconnected", Master(0), true, "", "\\c2mpcap_si_MasterServerState: \\c0mpcap_si_disconnected"},
        {"master waiting", Master(1), true, "", "\\c2mpcap_si_MasterServerState: \\c0mpcap_si_waiting ..."},
        {"master connecting", Master(2), true, "", "\\c2mpcap_si_MasterServerState: \\c0mpcap_si_connecting ..."},
        {"master connected, hosting idle", both, true, "",
         "\\c2mpcap_si_MasterServerState: \\c0mpcap_si_connected\\n\\n\\c2mpcap_si_Idle"},
        {"hosting a running game", Hosting(1), true, "", "\\n\\n\\c2mpcap_si_RunningGame: \\c0Duel (Team)"},
        {"hosting, game over", Hosting(2), true, "", "\\n\\n\\c2mpcap_si_GameOver: \\c0Duel (Team)"},
        {"hosting, unknown state", Hosting(7), true, "", ""},
        {"joined, waiting", Joined(1, 0), true, "",
         "\\n\\n\\c2mpcap_si_Server: \\c0alpha\\n\\c2mpcap_si_ConnState: \\c0mpcap_si_Waiting ..."},
        {"joined, replaying", replaying, true, "",
         "\\n\\n\\c2mpcap_si_Server: \\c0mpcap_si_Replaying\\n\\c2mpcap_si_ConnState: \\c0mpcap_si_Waiting ..."},
        {"joined, connecting", Joined(2, 0), true, "",
         "\\n\\n\\c2mpcap_si_Server: \\c0alpha\\n\\c2mpcap_si_ConnState: \\c0mpcap_si_Connecting ..."},
        {"joined, retrying", Joined(2, 3), true, "",
         "\\n\\n\\c2mpcap_si_Server: \\c0alpha\\n\\c2mpcap_si_ConnState: \\c0mpcap_si_Connecting (mpcap_si_Retrying "
         "3) ..."},
        {"joined, connected", Joined(3, 0), true, "",
         "\\n\\n\\c2mpcap_si_Server: \\c0alpha\\n\\c2mpcap_si_ConnState: \\c0mpcap_si_Connected (127.0.0.1:2300)"
         "\\n\\c2mpcap_si_Ping: \\c042 ms"},
        {"selected server without session", {}, false, "Blue\\Base",
         "\\n\\n\\c2Blue\\\\Base \\c0(10.0.0.9:2300)\\nFirst to 10"},
        {"a hosted game hides the selection", Hosting(0), true, "Blue\\Base", "\\n\\n\\c2mpcap_si_Idle"},
    };
    // One panel serves the whole table, so the server name must be written on each pass or the
    // last case's name would carry over. Address and description stay filled in even where the
    // name is empty; the "nothing" case expects no text, so the name decides whether a selection
    // is shown.
    for (const TextCase& c : cases) {
        panel->mServerName = c.serverName;
        panel->mServerAddress = "10.0.0.9:2300";
        panel->mServerDescription = "First to 10";
        EXPECT_EQ(panel->BuildStateText(c.session ? &c.view : nullptr), c.expected) << c.what;
    }
    // A joined game adds its settings' line after the connection.
    GMPSessionView running = Joined(3, 0);
    // Joined leaves the game state at 3, which adds no line. State 1 adds the same running-game
    // line that a host gets.
    running.GameState = 1;
    running.GameName = "Duel";
    running.GameType = "Team";
    panel->mServerName = "";
    const std::string t = panel->BuildStateText(&running);
    // Compares just the tail, because the server, connection and ping lines that precede it are
    // already checked in the table.
    EXPECT_EQ(t.substr(t.size() - std::strlen("\\n\\n\\c2mpcap_si_RunningGame: \\c0Duel (Team)")),
              "\\n\\n\\c2mpcap_si_RunningGame: \\c0Duel (Team)");
}

// Drives the panel through whole frames and counts the hand-overs in TextChanges, which rises 0,
// 1, 2, 3 over the test. A change of case or an unchanged view must not raise it.
TEST_F(FrontTest, ServerPanelHandsTheTextOverOnlyWhenItChangesIgnoringCase) {
    TestFrontScreen& s = Screen();
    auto* panel = new GMP_ServerInfo(&s, guiRect{60, 60, 360, 300});
    ASSERT_NE(panel->Scroller(), nullptr);
    EXPECT_EQ(std::string(panel->Scroller()->Name()), "tsInfo");
    // Without a multiplayer game the text stays empty and the scroller is
    // never given one.
    Frames(3, 0.02f);
    EXPECT_EQ(panel->TextChanges(), 0);
    EXPECT_STREQ(panel->Scroller()->Text(), "");

    // The reader is shared by the whole program, so it is kept here and put back below. The checks
    // in between use EXPECT, since a failing ASSERT would return at once and leave ReadView
    // installed for later tests.
    GMPSessionReader saved = MultiplayerSessionReader();
    MultiplayerSessionReader() = ReadView;
    gView = Joined(3, 0);
    Frames(3, 0.02f);
    // Three frames read the same view, yet the text is handed over once.
    EXPECT_EQ(panel->TextChanges(), 1);
    EXPECT_NE(std::string(panel->Scroller()->Text()).find("ALPHA"), std::string::npos) << "upper-cased";
    // The scroller's text is upper-cased, so "alpha" and "ALPHA" look the same on the screen and a
    // new hand-over would gain nothing.
    gView.HostName = "ALPHA";  // differs in case only
    Frames(2, 0.02f);
    EXPECT_EQ(panel->TextChanges(), 1);
    // A ping of 43 instead of 42 alters a visible digit, which is enough for the second hand-over.
    gView.Ping = 43;
    Frames(2, 0.02f);
    EXPECT_EQ(panel->TextChanges(), 2);
    EXPECT_NE(std::string(panel->Scroller()->Text()).find("43 MS"), std::string::npos);
    MultiplayerSessionReader() = saved;
    Frames(1, 0.02f);
    // With the old reader back there is no session, so the text goes from filled to empty. That
    // counts as a change as well, and it clears the scroller.
    EXPECT_EQ(panel->TextChanges(), 3);
    EXPECT_STREQ(panel->Scroller()->Text(), "");
}

// The results stop at 4095 characters. A doubled backslash counts as two and is never split, since
// half a pair would join with whatever follows it.
TEST_F(FrontTest, EscapingDoublesBackslashesAndNeverOverrunsItsBuffer) {
    const char* plain = "no backslash";
    EXPECT_EQ(GMP_ServerInfo::EscapeBackslashes(plain), plain) << "returned unchanged";
    struct Case {
        std::string in;
        std::string out;
    };
    // Longer than the limit and without a backslash, so it shows that plain text is cut too: 5000
    // characters come back as 4095.
    const std::string longPlain(5000, 'x');
    const Case cases[] = {
        {"a\\b", "a\\\\b"},
        {"\\\\", "\\\\\\\\"},
        {longPlain, std::string(4095, 'x')},
        // A backslash that would pass the end is left out whole.
        {std::string(4094, 'x') + "\\", std::string(4094, 'x')},
        {std::string(2100, '\\'), std::string(4094, '\\')},
    };
    // In the last case 2100 backslashes would need 4200 characters. 2047 pairs make 4094, and one
    // more pair would reach 4096, so the result ends one short of the limit.
    for (const Case& c : cases) {
        const std::string got = GMP_ServerInfo::EscapeBackslashes(c.in.c_str());
        // The length is compared first and the label is cut to eight characters, so that a failure
        // can be understood without reading thousands of characters.
        EXPECT_EQ(got.size(), c.out.size()) << c.in.substr(0, 8);
        EXPECT_EQ(got, c.out) << c.in.substr(0, 8);
    }
}

TEST_F(FrontTest, ServerPanelHeadingAndLinesAreLaidOut) {
    TestFrontScreen& s = Screen();
    auto* panel = new GMP_ServerInfo(&s, guiRect{60, 60, 360, 300});
    Frames(1, 0.02f);
    // One frame must be enough to bring the panel up to date and clear its dirty flag.
    EXPECT_FALSE(panel->Dirty());
    // Scroller under the heading, inside the panel.
    const guiRect& r = panel->Scroller()->AbsRect();
    // Against the panel's 60, 60, 360, 300 the scroller is inset by 4 on the left and at the
    // bottom and by 18 at the top for the heading, and it reaches the right edge.
    EXPECT_EQ((std::vector<float>{r.x1, r.y1, r.x2, r.y2}), (std::vector<float>{64, 78, 360, 296}));
    // A point well inside the panel. The lowest and third bytes of the colour are bounded and the
    // middle one is left open, so small changes of the tint do not fail the test.
    const uint32_t fill = At(200, 215);
    EXPECT_LT(fill & 0xFF, 0x30u) << "the panel's dark fill";
    EXPECT_LT((fill >> 16) & 0xFF, 0x30u) << "the panel's dark fill";
    // The exact colour may fall on either of two neighbouring columns, so a shift of one pixel in
    // drawing the line is accepted.
    const bool rule = At(356, 250) == 0x5C84AEu || At(357, 250) == 0x5C84AEu;
    EXPECT_TRUE(rule) << "the rule down the right-hand side";
}
