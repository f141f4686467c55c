// The server browser over the host screens' fixture with the client's
// list and calls replaced by a recorder: rows kept in the order hosts were
// found and updated by identity code, the tabs restarting the listing,
// favourites, the join button's password rule, version and mod checks,
// direct-address mode and the replay key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostfixture.h"
#include "net/session/gclient.h"
#include "support/tempdir.h"
#include "net/wire.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gmpserverinfo.h"
#include "screens/multiplayer/browser/gsmpserverbrowser.h"
#include "newgui/values/gvalues.h"

namespace {

struct ClientRecord {
    std::vector<ServerListEntry> List;
    bool Changed = false;
    std::vector<std::pair<uint32_t, bool>> Refreshes;
    struct Join {
        int Position;
        std::string Password, Address;
        uint32_t Port;
    };
    std::vector<Join> Joins;
    std::vector<std::string> Favourites;
    std::vector<std::string> Replayed;
    std::string LogToChoose;
};
ClientRecord& Rec() {
    static ClientRecord r;
    return r;
}

ServerListEntry Host(const char* code, const char* name, bool info = true) {
    ServerListEntry e;
    wire::CopyText(e.Host.IdentityCode, sizeof e.Host.IdentityCode, code);
    wire::CopyText(e.Host.HostName, sizeof e.Host.HostName, name);
    wire::CopyText(e.Host.GameName, sizeof e.Host.GameName, "Duel");
    e.HasInfo = info;
    e.Host.MaxPlayers = 12;
    e.Host.CurrentPlayers = 2;
    return e;
}

class Browser : public hosttest::HostScreenTest {
protected:
    void SetUp() override {
        HostScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string dir = "GUI\\MP\\ServerBrowser\\";
        for (const char* leaf : {"ItemLeft", "ItemTile", "ItemRight", "ItemLeftSel", "ItemTileSel", "ItemRightSel",
                                 "Key", "ColLeft", "ColTile", "ColRight", "BtnLan", "BtnLanHov", "BtnLanSel",
                                 "BtnInternet", "BtnInternetHov", "BtnInternetSel", "BtnFav", "BtnFavHov", "BtnFavSel"})
            frametest::Paint(tex_->Add((dir + leaf).c_str(), 24, 16), 0xFF406080u);
        Rec() = ClientRecord{};
        saved_ = BrowserActions();
        GMPBrowserActions& a = BrowserActions();
        a.List = [] { return Rec().List; };
        a.TakeListChanged = [] { return std::exchange(Rec().Changed, false); };
        a.Refresh = [](uint32_t mask, bool restart) { Rec().Refreshes.push_back({mask, restart}); };
        a.Connect = [](int position, const char* password, const char* address, uint32_t port) {
            Rec().Joins.push_back({position, password ? password : "", address ? address : "", port});
            return !(address && std::string(address).empty());
        };
        a.IsFavourite = [](const ServerListEntry& e) {
            for (const std::string& f : Rec().Favourites)
                if (f == e.Host.IdentityCode) return true;
            return false;
        };
        a.AddFavourite = [](const ServerListEntry& e) { Rec().Favourites.push_back(e.Host.IdentityCode); };
        a.RemoveFavourite = [](const ServerListEntry& e) { std::erase(Rec().Favourites, std::string(e.Host.IdentityCode)); };
        a.AddressText = [](const ServerListEntry&) { return std::string("10.0.0.1:5000"); };
        a.ChooseLog = [] { return Rec().LogToChoose; };
        a.Replay = [](const char* path, std::string*) {
            Rec().Replayed.push_back(path);
            return true;
        };
        GSMP_ServerBrowser::LastTab = -1;
        GSMP_ServerBrowser::SessionPassword.clear();
        Recorded().State = 12;
    }
    void TearDown() override {
        browser_.reset();
        BrowserActions() = saved_;
        HostScreenTest::TearDown();
    }
    static hosttest::Asked& Recorded() { return hosttest::Recorded(); }
    GSMP_ServerBrowser& Make() {
        browser_ = std::make_unique<GSMP_ServerBrowser>(&gui_.Source());
        browser_->Show(false);
        return *browser_;
    }
    void Frame() {
        browser_->OnUpdate(0.02f, true);
    }
    std::string Rows() {
        std::string out;
        for (int i = 0; i < browser_->List()->ItemCount(); ++i)
            out += static_cast<GMPSB_ServerItem*>(browser_->List()->Item(i))->NameText() + ";";
        return out;
    }
    std::unique_ptr<GSMP_ServerBrowser> browser_;
    GMPBrowserActions saved_;
};

TEST_F(Browser, RowsKeepOrderAndUpdateByIdentityCode) {
    Rec().List = {Host("aa", "Alpha"), Host("bb", "Beta", false)};
    Make();
    EXPECT_EQ(Rows(), "Alpha;Beta;");
    auto* beta = static_cast<GMPSB_ServerItem*>(browser_->List()->Item(1));
    EXPECT_EQ(beta->GameNameText(), GetText("mpcap_sb_NA"));
    // A new host goes last; a known code updates its row in place; a host
    // that left goes with the selection on it.
    browser_->Select("AA");  // codes compare without regard to case
    ASSERT_NE(browser_->FindSelected(), nullptr);
    Rec().List = {Host("cc", "Gamma"), Host("bb", "Beta again")};
    Rec().Changed = true;
    Frame();
    EXPECT_EQ(Rows(), "Beta again;Gamma;");
    EXPECT_EQ(browser_->FindSelected(), nullptr);
    EXPECT_EQ(browser_->List()->Item(0), beta) << "the row is updated, not replaced";
    // Names from the network show as plain text.
    Rec().List = {Host("dd", "\\c9\\")};
    Rec().Changed = true;
    Frame();
    browser_->OnDraw(0);
    EXPECT_EQ(Rows(), "\\c9\\;");
}

// The view tabs, the column headers and the list each keep a band of
// their own inside the content: no tab covers a header's caption, and the
// headers sit on one row right above the list.
TEST_F(Browser, TabsHeadersAndListDoNotOverlap) {
    Make();
    const GRect4& c = browser_->ContentRect();
    const guiRect& list = browser_->List()->Rect();
    auto overlap = [](const guiRect& a, const guiRect& b) {
        return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
    };
    for (int t = 0; t < 3; ++t) {
        const guiRect& tab = browser_->ViewTab(t)->Rect();
        EXPECT_GE(tab.y1, c.Top) << t;
        EXPECT_LE(tab.y2, list.y1) << t;
        for (int h = 0; h < 6; ++h)
            EXPECT_FALSE(overlap(tab, browser_->HeaderRect(h)))
                << "tab " << t << " (" << tab.x1 << " " << tab.y1 << " " << tab.x2 << " " << tab.y2 << ") covers header "
                << h;
    }
    for (int h = 0; h < 6; ++h) {
        const guiRect& r = browser_->HeaderRect(h);
        EXPECT_LE(r.y2, list.y1) << h;
        EXPECT_GE(r.y1, list.y1 - 40) << h;
        EXPECT_GE(r.x1, list.x1) << h;
        if (h > 0) EXPECT_GE(r.x1, browser_->HeaderRect(h - 1).x2) << h;
    }
    EXPECT_EQ(list.x1, c.Left + 4);
    EXPECT_EQ(list.y2, c.Bottom - 24);
}

// A row's texts stand under their column headers: the host's name, game
// name and type and the players and ping each within its column's span,
// a name too long for its column cut at its edge.
TEST_F(Browser, ARowsTextsStandUnderTheirHeaders) {
    ServerListEntry e = Host("aa", "A host whose name runs far past its column");
    wire::CopyText(e.Host.GameType, sizeof e.Host.GameType, "Team battle");
    e.Latency = 42;
    Rec().List = {e};
    Make();
    browser_->List()->Rebuild();
    auto* row = static_cast<GMPSB_ServerItem*>(browser_->List()->Item(0));
    row->Rebuild();
    for (int i = 0; i < GMPSB_ServerItem::kColumns; ++i) {
        SCOPED_TRACE(i);
        const guiVertexBuffer* text = row->ColumnText(i);
        const guiRect& col = browser_->HeaderRect(i);
        ASSERT_GT(text->mVtxCnt, 0);
        for (int v = 0; v < text->mVtxCnt; ++v) {
            EXPECT_GE(text->Vertices[v].x, col.x1);
            EXPECT_LE(text->Vertices[v].x, col.x2);
        }
    }
}

TEST_F(Browser, TabsRestartTheListingAndFavourites) {
    Options::Block.Multiplayer.HostEnumMode = 0;
    Rec().List = {Host("aa", "Alpha")};
    Make();
    ASSERT_EQ(Rec().Refreshes.size(), 1u);
    EXPECT_EQ(Rec().Refreshes[0], (std::pair<uint32_t, bool>{listsrc::Lan, true}));
    browser_->SetTab(1);
    browser_->SetTab(0);
    browser_->SetTab(0);  // the same tab again: no restart
    const std::vector<std::pair<uint32_t, bool>> expected = {
        {listsrc::Lan, true}, {listsrc::Internet, true}, {listsrc::Lan, true}, {listsrc::Lan, false}};
    EXPECT_EQ(Rec().Refreshes, expected);
    EXPECT_EQ(Options::Block.Multiplayer.HostEnumMode, 0u);

    // On the internet tab a selected host can be added once; on the
    // favourites tab removing it deletes its row and the selection.
    browser_->SetTab(1);
    browser_->Select("aa");
    EXPECT_TRUE(browser_->MenuItem(2)->Enabled());
    browser_->OnMenuItem(2);
    EXPECT_EQ(Rec().Favourites, std::vector<std::string>{"aa"});
    browser_->Select("aa");
    EXPECT_FALSE(browser_->MenuItem(2)->Enabled()) << "already a favourite";
    browser_->SetTab(2);
    browser_->Select("aa");
    EXPECT_TRUE(browser_->MenuItem(2)->Enabled());
    browser_->OnMenuItem(2);
    EXPECT_TRUE(Rec().Favourites.empty());
    EXPECT_EQ(Rows(), "");
    EXPECT_TRUE(browser_->SelectedCode().empty());
    EXPECT_FALSE(browser_->MenuItem(2)->Enabled());
}

TEST_F(Browser, JoinRulesAndChecks) {
    auto locked = Host("aa", "Locked");
    locked.Host.PasswordFlag = 1;
    auto old = Host("bb", "Old");
    old.Host.Version = 0x1029;
    old.Host.PasswordFlag = 1;
    auto modded = Host("cc", "Modded");
    wire::CopyText(modded.Host.ModName, sizeof modded.Host.ModName, "Nebula");
    Rec().List = {locked, old, modded};
    Make();

    // A password wanted: join stays off until one character is typed.
    browser_->Select("aa");
    Frame();
    EXPECT_FALSE(browser_->MenuItem(0)->Enabled());
    EXPECT_EQ(browser_->PasswordEditor()->Visibility(), GuiShown);
    browser_->PasswordEditor()->SetText("s");
    Frame();
    EXPECT_TRUE(browser_->MenuItem(0)->Enabled());
    browser_->Join();
    ASSERT_EQ(Rec().Joins.size(), 1u);
    EXPECT_EQ(Rec().Joins[0].Position, 0);
    EXPECT_EQ(Rec().Joins[0].Password, "s");
    EXPECT_EQ(Recorded().Screens, std::vector<int>{13});
    // The password lives for the session only.
    EXPECT_STREQ(Options::Block.Multiplayer.Password, "");
    EXPECT_EQ(GSMP_ServerBrowser::SessionPassword, "s");

    // Another version, even with a password, and a missing mod: error boxes,
    // no join.
    browser_->Select("bb");
    browser_->PasswordEditor()->SetText("s");
    browser_->Join();
    browser_->Select("cc");
    browser_->Join();
    EXPECT_EQ(Rec().Joins.size(), 1u);
    ASSERT_EQ(Recorded().Errors.size(), 2u);
    EXPECT_NE(Recorded().Errors[0].find("different game version"), std::string::npos);
    EXPECT_EQ(Recorded().Errors[1], "The selected server needs the modification \"Nebula\"");
}

TEST_F(Browser, DirectModeAndReplay) {
    Make();
    EXPECT_FALSE(browser_->OnTypedCommand("xy"));
    EXPECT_TRUE(browser_->OnTypedCommand("xq"));
    EXPECT_EQ(browser_->Tab(), 1);
    EXPECT_TRUE(browser_->DirectMode());
    EXPECT_NE(browser_->List()->Visibility(), GuiShown);
    EXPECT_TRUE(browser_->MenuItem(0)->Enabled());
    // An address the client refuses: the box, no lobby.
    browser_->AddressEditor()->SetText("");
    browser_->PortEditor()->SetValue(5000);
    browser_->Join();
    EXPECT_EQ(Recorded().Boxes, std::vector<std::string>{"Invalid IP address or port"});
    browser_->AddressEditor()->SetText("127.0.0.1");
    browser_->Join();
    ASSERT_EQ(Rec().Joins.size(), 2u);
    EXPECT_EQ(Rec().Joins[1].Address, "127.0.0.1");
    EXPECT_EQ(Rec().Joins[1].Port, 5000u);
    EXPECT_STREQ(Options::Block.Multiplayer.DirectIP, "127.0.0.1");
    EXPECT_EQ(Recorded().Screens, std::vector<int>{13});

    // Ctrl+R replays the chosen log and shows the lobby; nothing chosen,
    // nothing happens.
    Recorded().Screens.clear();
    Recorded().State = 12;
    browser_->OnButtonDown({0, 0}, 'R', GuiModCtrl);
    EXPECT_TRUE(Rec().Replayed.empty());
    Rec().LogToChoose = "mpmsg001.log";
    browser_->OnButtonDown({0, 0}, 'R', GuiModCtrl);
    EXPECT_EQ(Rec().Replayed, std::vector<std::string>{"mpmsg001.log"});
    EXPECT_EQ(Recorded().Screens, std::vector<int>{13});
}

// Ctrl+R over the client's own replay with logs in a temporary folder: a
// log cut short, damaged or not a log at all gives the error box naming
// the file and the browser stays; an empty log is a log (nothing
// replayed, the lobby follows); a cancelled dialog does nothing.
TEST_F(Browser, ReplayRefusesBadLogsWithABoxNamingTheFile) {
    quarn::test::TempDir dir;
    GClient client;
    struct CurrentClient {
        GClient* saved = gClient;
        ~CurrentClient() { gClient = saved; }
    } current;
    gClient = &client;
    BrowserActions().Replay = saved_.Replay;  // the program's: the current client's replay
    auto record = [](uint8_t direction, uint16_t id, size_t bytes) {
        std::string r(11, '\0');
        r[8] = char(direction);
        r[9] = char(bytes & 0xFF);
        r[10] = char(bytes >> 8);
        std::string m(bytes, '\0');
        if (bytes >= 2) m[0] = char(id & 0xFF), m[1] = char(id >> 8);
        return r + m;
    };
    const struct {
        const char* file;
        std::string bytes;
    } bad[] = {
        {"mpmsg 0101 000001.log", record(1, 1021, 20).substr(0, 25)},
        {"mpmsg 0101 000002.log", record(1, 1021, 20) + record(7, 1021, 20)},
        {"mpmsg 0101 000003.log", "Player names and scores, not a log\n"},
    };
    Make();
    for (const auto& k : bad) {
        SCOPED_TRACE(k.file);
        Recorded().Errors.clear();
        Recorded().Screens.clear();
        Rec().LogToChoose = dir.Write(k.file, k.bytes).string();
        browser_->OnButtonDown({0, 0}, 'R', GuiModCtrl);
        ASSERT_EQ(Recorded().Errors.size(), 1u);
        EXPECT_NE(Recorded().Errors[0].find("\"" + Rec().LogToChoose + "\""), std::string::npos)
            << Recorded().Errors[0];
        EXPECT_TRUE(Recorded().Screens.empty());
        EXPECT_EQ(GSMP_ServerBrowser::Instance, browser_.get());
        EXPECT_EQ(client.ConnState, GClient::StateIdle);
    }
    // The dialog cancelled: nothing at all.
    Recorded().Errors.clear();
    Rec().LogToChoose.clear();
    browser_->OnButtonDown({0, 0}, 'R', GuiModCtrl);
    EXPECT_TRUE(Recorded().Errors.empty());
    EXPECT_TRUE(Recorded().Screens.empty());
    // An empty log replays nothing and the lobby follows.
    Rec().LogToChoose = dir.Write("mpmsg 0101 000004.log", "").string();
    browser_->OnButtonDown({0, 0}, 'R', GuiModCtrl);
    EXPECT_TRUE(Recorded().Errors.empty());
    EXPECT_EQ(Recorded().Screens, std::vector<int>{13});
    EXPECT_EQ(client.ConnState, GClient::StateComplete);
    EXPECT_EQ(client.Log.Mode, kLogReplaying);
    client.Leave();
}

}  // namespace
