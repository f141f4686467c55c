// The start-server screen: which forms may start a server, the password
// boxes that refuse one, and what a valid start writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "basic/files/options.h"
#include "hostfixture.h"
#include "newgui/values/gvalues.h"
#include "script/texts.h"
#include "support/childprocess.h"

namespace {

using namespace hosttest;
namespace fs = std::filesystem;

// Types a text into an editor as the keyboard would (each character goes
// through the editor's character set and length limit).
void Type(guiEditor* e, const std::string& text) {
    // Cleared first, because InsertChar adds to the text already there. The cast keeps characters
    // above 127 from turning negative.
    e->SetText("");
    for (char c : text) e->InsertChar(uint8_t(c));
}

// Each case overwrites both the name and the player count, so no case depends on the one before
// it.
TEST_F(HostScreenTest, TheFormStartsOnlyWithAcceptableRows) {
    GSMP_StartServer& s = StartServer();
    EXPECT_TRUE(s.IsFormValid()) << "the demo options";
    struct Case {
        const char* name;
        std::string typed;  // into the name row
        const char* players;
        bool valid;
        const char* kept;  // what the name row holds after typing
    };
    const std::string thirtyOne(31, 'a');
    // A null kept means that only the length is checked: 31 typed letters must leave 30. The
    // player counts probe both sides of the limits, with 2 and 12 accepted, 1 and 13 refused.
    // Refused characters and blanks differ: "Hi!" loses its mark and is valid as "Hi", while "
    // Host" keeps its blank and makes the form invalid.
    const Case cases[] = {
        {"plain name", "Host 1", "12", true, "Host 1"},
        {"31 characters keep 30", thirtyOne, "2", true, nullptr},
        {"no exclamation mark", "Hi!", "8", true, "Hi"},
        {"leading blank", " Host", "8", false, " Host"},
        {"trailing blank", "Host ", "8", false, "Host "},
        {"empty name", "", "8", false, ""},
        {"one player", "Host", "1", false, "Host"},
        {"thirteen players", "Host", "13", false, "Host"},
        {"no player count", "Host", "", false, "Host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Type(s.NameEditor(), c.typed);
        s.MaxPlayersEditor()->SetText(c.players);
        if (c.kept)
            EXPECT_STREQ(s.NameEditor()->Text().c_str(), c.kept);
        else
            EXPECT_EQ(s.NameEditor()->Text().Length, 30);
        EXPECT_EQ(s.IsFormValid(), c.valid);
        // IsFormValid answers from the rows directly, but the menu item is compared only after an
        // update has run.
        s.OnUpdate(0.02f, true);
        EXPECT_EQ(s.MenuItem(0)->Enabled(), c.valid) << "START follows the form";
    }
}

TEST_F(HostScreenTest, PasswordRowsFollowTheirBoxAndRefuseBadPairs) {
    GSMP_StartServer& s = StartServer();
    // The expectations below on the box and its two rows hold only for options without a stored
    // password.
    ASSERT_EQ(Options::Block.Multiplayer.HostPassword[0], '\0');
    EXPECT_EQ(s.PasswordBox()->Current(), 0);
    EXPECT_FALSE(s.PasswordEditor()->Enabled());
    EXPECT_FALSE(s.ConfirmEditor()->Enabled());
    s.PasswordBox()->SetCurrent(1);
    // The test delivers the change notice itself, so it does not depend on SetCurrent sending one.
    s.OnComboChanged(s.PasswordBox());
    EXPECT_TRUE(s.PasswordEditor()->Enabled());
    EXPECT_TRUE(s.ConfirmEditor()->Enabled());

    struct Case {
        const char* password;
        const char* confirm;
        const char* box;  // text id of the box shown
    };
    // Two empty texts are equal and still refused, with a message of their own. "secret" against
    // "Secret" shows that the comparison minds upper and lower case.
    const Case cases[] = {
        {"", "", "mpcap_ss_MsgEmptyPwd"},
        {"secret", "Secret", "mpcap_ss_MsgInvalidPwd2"},
        {"secret", "", "mpcap_ss_MsgInvalidPwd2"},
    };
    const fs::path written = dir_.Path() / "user" / "Multiplayer.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + "/" + c.confirm);
        // Emptied for each case so that the size of 1 counts this case's box alone; ServerStarts
        // is not reset and must stay 0 through all the cases.
        Recorded().Boxes.clear();
        s.PasswordEditor()->SetText(c.password);
        s.ConfirmEditor()->SetText(c.confirm);
        s.OnMenuItem(0);
        ASSERT_EQ(Recorded().Boxes.size(), 1u);
        EXPECT_EQ(Recorded().Boxes[0], GetTextUpper(c.box));
        EXPECT_EQ(Recorded().ServerStarts, 0);
        EXPECT_FALSE(fs::exists(written)) << "nothing is written";
    }
}

TEST_F(HostScreenTest, AValidStartWritesTheOptionsAndKeepsThePasswordPrivate) {
    GSMP_StartServer& s = StartServer();
    Type(s.NameEditor(), "My Host");
    s.PortEditor()->SetText("4000");  // shown, but the port box is unticked
    ASSERT_FALSE(s.PortEditor()->CheckBox()->Checked());
    s.MaxPlayersEditor()->SetText("6");
    s.PasswordBox()->SetCurrent(1);
    s.OnComboChanged(s.PasswordBox());
    // The dollar signs must reach the file unchanged; the list of expected lines below holds the
    // same text.
    s.PasswordEditor()->SetText("pa$$word");
    s.ConfirmEditor()->SetText("pa$$word");
    s.OnMenuItem(0);
    EXPECT_TRUE(Recorded().Boxes.empty());
    EXPECT_EQ(Recorded().ServerStarts, 1);

    const fs::path written = dir_.Path() / "user" / "Multiplayer.ini";
    ASSERT_TRUE(fs::exists(written));
    const std::string text = quarn::test::Slurp(written);
    // The typed 4000 must appear as "Port 0", because the port box is unticked. Each line is
    // searched for anywhere in the file, so the order of the options does not matter.
    for (const char* line : {"HostName \"My Host\"", "HostInternet 0", "Port 0", "HostMaxPlayers 6",
                             "HostPassword \"pa$$word\""})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    struct stat st {};
    ASSERT_EQ(stat(written.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: 0600 is read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "only the user reads the password";
    // Only the option file saw it: the other option files stay unwritten.
    EXPECT_FALSE(fs::exists(dir_.Path() / "user" / "Display.ini"));

    // With the port box ticked the typed port is kept.
    s.PortEditor()->CheckBox()->SetChecked(true);
    s.PortEditor()->SetEnabled(true);
    s.PortEditor()->SetText("4000");
    // The matching passwords are still in their rows, so this second start passes the same checks;
    // the port is read from the options in memory this time.
    s.OnMenuItem(0);
    EXPECT_EQ(Options::Block.Multiplayer.Port, 4000u);
}

TEST_F(HostScreenTest, TheClientOptionsPopupParksTheRowsAndGivesThemBack) {
    GSMP_StartServer& s = StartServer();
    // With the box at 0 the password rows are already disabled before the popup opens, so the test
    // can tell restoring from simply enabling everything.
    s.PasswordBox()->SetCurrent(0);
    s.OnComboChanged(s.PasswordBox());
    s.OnMenuItem(1);
    ASSERT_NE(s.ClientOptions(), nullptr);
    for (int i = 0; i < GSMP_StartServer::kRows; ++i) EXPECT_FALSE(s.Row(i)->Enabled()) << i;
    // The popup's closing message is handed to the screen directly, without operating the popup.
    s.OnNotify(s.ClientOptions(), GMPPopupBase::MsgClosed, 0);
    // Rows 4, 5 and 6 must come back disabled and the others enabled, so the state of each row has
    // to survive the popup.
    for (int i = 0; i < GSMP_StartServer::kRows; ++i)
        EXPECT_EQ(s.Row(i)->Enabled(), i != 4 && i != 5 && i != 6) << i << ": as before the popup";
}

}  // namespace
