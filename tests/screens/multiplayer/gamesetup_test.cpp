// The game setup screen: the game list's categories, edited copies, reset
// and folding; the option rows' conversions and team modes; START's gate,
// what it saves and starts and what a refused start leaves; the keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basic/files/vreader.h"
#include "hostfixture.h"
#include "newgui/editor/guieditor.h"
#include "newgui/values/gvalues.h"
#include "script/scriptfiles.h"
#include "screens/tactical/gstactical.h"
#include "script/texts.h"

namespace {

using namespace hosttest;
namespace fs = std::filesystem;

// The options a host may change, one bit each. A test passes this mask when it needs live option
// rows; a game given 0 has every row off, and a game given one bit is meant to open just that
// setting.
constexpr uint32_t kAllRows = mpedit::Teamed | mpedit::WinningCondition | mpedit::WinningConditionParam |
                              mpedit::Duration | mpedit::JumpInTime | mpedit::PrepareTime |
                              mpedit::TeamChangeEnabled | mpedit::MaxPlayers | mpedit::MaxShips |
                              mpedit::MaxShipsPerPlayer | mpedit::AvailShipValue | mpedit::MinShipValue |
                              mpedit::DestroyedShipValueRet | mpedit::JumpedShipValueRet | mpedit::JumpOutEnabled |
                              mpedit::CommandPanel;

// The list's rows as "C:<name>" and "G:<name>".
std::vector<std::string> Rows(guiList* list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list->ItemCount(); ++i) {
        guiListItem* row = list->Item(i);
        // A row that is not a category is taken to be a game item without a further check, so a
        // third kind of row in the list would need its own branch before the cast.
        if (row->IsA(GMPGO_GameCat::Class))
            out.push_back("C:" + static_cast<GMPGO_GameCat*>(row)->Name());
        else
            out.push_back(std::string("G:") + static_cast<GMPGO_GameItem*>(row)->Copy().Settings.GameName);
    }
    return out;
}

TEST_F(HostScreenTest, TypesDifferingInCaseFormOneCategoryAndTheFirstGameIsSelected) {
    AddGame({"Team battle", "Duel"});
    AddGame({"Free for all", "Melee"});
    AddGame({"TEAM Battle", "Mirror"});
    GSMP_Games& g = Games();
    // Categories stand in the order their type was first met, titled in capitals, and games follow
    // in the order added within each. Mirror was added last but moves up under TEAM BATTLE, since
    // its type differs from Duel's in case only.
    EXPECT_EQ(Rows(g.GameList()), (std::vector<std::string>{"C:TEAM BATTLE", "G:Duel", "G:Mirror", "C:FREE FOR ALL",
                                                             "G:Melee"}));
    ASSERT_NE(g.SelectedGame, nullptr);
    EXPECT_STREQ(g.SelectedGame->Settings.GameName, "Duel");
    // The edit goes through SelectedGame, which points at the copy held by the list row. The
    // host's own entry must still read 1200 seconds afterwards.
    g.SelectedGame->Settings.Duration = 1;
    EXPECT_FLOAT_EQ(host_->GameList[0]->Settings.Duration, 1200) << "the row's own copy, not the server's entry";
}

TEST_F(HostScreenTest, DescriptionsComeFromTheGameAndReachTheRichTextEscaped) {
    MPGameEntry& e = AddGame({"Battle", "Named"});
    GSMP_Games& g = Games();
    // With no description in the game, the screen builds one from the name and type, and the whole
    // text is shown in capitals.
    EXPECT_EQ(g.DescriptionShown(), "NAME: NAMED\nTYPE: BATTLE\n\nNO DESCRIPTION AVAILABLE!");
    wire::CopyText(e.Settings.GameDescr, sizeof e.Settings.GameDescr, "Red \\c1 alert");
    GSMP_Games& again = Games();
    // The literal stands for two backslashes before C1. Doubling is how the rich text is given a
    // plain backslash; a single one would let the description switch colours with its own \c1.
    EXPECT_EQ(again.DescriptionShown(), "RED \\\\C1 ALERT") << "a game file's backslash stays a character";
}

TEST_F(HostScreenTest, ListRowsShowTheTextsOfTheirTooltipKeys) {
    const std::string block =
        "TEXT \"mpgcsc_mission_box\" 0 \"Kinds of game\" END\n"
        "TEXT \"-mpgcsc_mission_box\" 0 \"Click to fold\" END\n"
        "TEXT \"mpgcsc_games_box\" 0 \"The games\" END\n";
    auto* r = new CVReader;
    ASSERT_TRUE(r->OpenMemory("texts.ini", block.data(), block.size()));
    CVReaderScript rs(r, true);
    gTexts.Read(rs, 0, false);
    AddGame({"Battle", "Duel"});
    GSMP_Games& g = Games();
    // One category and one game: the rows at 0 and 1 are used below, so a wrong count has to stop
    // the test here.
    ASSERT_EQ(g.GameList()->ItemCount(), 2);
    my_string tip, description;
    g.GameList()->Item(0)->GetTooltip({0, 0}, tip);
    g.GameList()->Item(0)->GetDescription({0, 0}, description);
    EXPECT_EQ(tip, "Kinds of game");
    EXPECT_EQ(description, "Click to fold");
    g.GameList()->Item(1)->GetTooltip({0, 0}, tip);
    // The string still holds "Click to fold" from the category row, so the empty result expected
    // below also proves that the call clears what was there.
    g.GameList()->Item(1)->GetDescription({0, 0}, description);
    EXPECT_EQ(tip, "The games");
    EXPECT_EQ(description, "") << "a key without its \"-\" text has no description";
    // The texts are global and would otherwise stay loaded for the tests that run after this one
    // in the same process.
    gTexts.Clear();
}

TEST_F(HostScreenTest, AnEditedGameShowsModifiedUntilReset) {
    AddGame({"Battle", "First", mpedit::Duration});
    AddGame({"Battle", "Second"});
    GSMP_Games& g = Games();
    // SelectedGame is a settings entry, not a row; GetGameItem leads back from it to the list row
    // that owns it.
    GMPGO_GameItem* first = g.GetGameItem(g.SelectedGame);
    ASSERT_NE(first, nullptr);
    // Row 4 shows the duration in minutes while the settings keep seconds, so 45 here must turn up
    // as 2700 in the row's copy once the game is left.
    g.NumberRow(4)->SetText("45");
    // Leaving the game keeps the edit in its row.
    GMPGO_GameItem* second = static_cast<GMPGO_GameItem*>(g.GameList()->Item(2));
    second->OnButtonDown(1, 0);
    // Comparing addresses proves that the selection is the second row's own copy and not an equal
    // entry elsewhere.
    EXPECT_EQ(g.SelectedGame, &second->Copy());
    EXPECT_FLOAT_EQ(first->Copy().Settings.Duration, 45 * 60.0f);
    first->Update(0.01f);
    EXPECT_TRUE(first->Modified());
    EXPECT_EQ(first->NameColour(), GMPGO_GameItem::kModifiedColour);
    second->Update(0.01f);
    EXPECT_FALSE(second->Modified());

    first->OnButtonDown(1, 0);
    EXPECT_EQ(g.NumberRow(4)->Text(), "45") << "the edit comes back with the game";
    // R takes the selected game back to the file's values: 1200 seconds, shown as 20 minutes. The
    // row is updated once more before its modified mark and colour are read.
    g.OnButtonDown({0, 0}, 'R', 0);
    EXPECT_EQ(g.NumberRow(4)->Text(), "20") << "the file's 1200 seconds";
    first->Update(0.01f);
    EXPECT_FALSE(first->Modified());
    EXPECT_NE(first->NameColour(), GMPGO_GameItem::kModifiedColour);
}

TEST_F(HostScreenTest, ACategoryFoldsInAQuarterSecondAndTurnsBackHalfway) {
    AddGame({"Battle", "One"});
    AddGame({"Battle", "Two"});
    GSMP_Games& g = Games();
    auto* cat = static_cast<GMPGO_GameCat*>(g.GameList()->Item(0));
    auto* one = static_cast<GMPGO_GameItem*>(g.GameList()->Item(1));
    auto* two = static_cast<GMPGO_GameItem*>(g.GameList()->Item(2));
    cat->OnButtonDown(1, 0);  // categories start unfolded: the first click folds
    EXPECT_FALSE(cat->Expanded());
    // A full fold takes 0.25 seconds, so 0.125 seconds leaves half of the row's height, and a
    // half-folded row still counts as visible.
    for (GMPGO_GameItem* r : {one, two}) r->Update(0.125f);
    EXPECT_FLOAT_EQ(one->Fraction(), 0.5f);
    EXPECT_TRUE(one->Visible());
    cat->OnButtonDown(1, 0);  // unfold again while they shrink
    // Growth goes on from 0.5 at the same speed: 0.1 / 0.25 adds 0.4 and gives 0.9. The next 0.1
    // seconds would reach 1.3, so the fraction has to stop at 1 and the direction return to 0.
    for (GMPGO_GameItem* r : {one, two}) r->Update(0.1f);
    EXPECT_FLOAT_EQ(one->Fraction(), 0.9f) << "grows from where it was";
    for (GMPGO_GameItem* r : {one, two}) r->Update(0.1f);
    EXPECT_FLOAT_EQ(one->Fraction(), 1.0f);
    EXPECT_EQ(one->Direction(), 0);

    cat->OnButtonDown(1, 0);
    // Three steps make 0.3 seconds, more than the fold needs. The fraction must end at exactly 0
    // and not run below it, and only then is the row hidden.
    for (int i = 0; i < 3; ++i)
        for (GMPGO_GameItem* r : {one, two}) r->Update(0.1f);
    EXPECT_FALSE(one->Visible()) << "hidden once folded";
    EXPECT_FALSE(two->Visible());
    EXPECT_FLOAT_EQ(two->Fraction(), 0.0f);
}

TEST_F(HostScreenTest, OptionRowsConvertTheSettings) {
    MPGameEntry& e = AddGame({"Battle", "Game", kAllRows});
    e.Settings.Duration = 3600;
    e.Settings.JumpInTime = MPGameSettings::kNoJumpInTime;
    e.Settings.Teams[1].MaxShips = 12;  // read from a file; teamed games stop at 8
    GSMP_Games& g = Games();
    EXPECT_EQ(g.NumberRow(4)->Text(), "60");
    // The "no jump-in time" value is not shown as a number: the box is unticked and the field
    // displays the word for unlimited as a hint.
    EXPECT_FALSE(g.NumberRow(5)->CheckBox()->Checked());
    EXPECT_TRUE(g.NumberRow(5)->HintMode());
    EXPECT_STREQ(g.NumberRow(5)->DisplayText().c_str(), GetText("mpcap_go_Unlimited"));
    // The file's 12 ships are cut to 8 when the rows are filled, and storing the rows later writes
    // the 8 back.
    EXPECT_EQ(g.NumberRow(10)->Text(), "8");
    EXPECT_EQ(g.NumberRow(14)->Text(), "25");

    g.NumberRow(4)->SetText("45");
    g.NumberRow(14)->SetText("40");
    g.NumberRow(9)->CheckBox()->SetChecked(false);
    // The box is changed from code, so the test hands the row its ValueChanged notice itself.
    g.NumberRow(9)->OnNotify(g.NumberRow(9)->CheckBox(), ValueChanged, 0);
    g.StoreOptionRows();
    const MPGameSettings& w = g.WorkingSettings;
    EXPECT_FLOAT_EQ(w.Duration, 2700);
    EXPECT_EQ(w.JumpInTime, MPGameSettings::kNoJumpInTime);
    // The row works in whole percent and the setting in a fraction: 40 is stored as 0.4, just as
    // 0.25 was shown as 25.
    EXPECT_FLOAT_EQ(w.Teams[1].DestroyedShipValueRet, 40 * 0.01f);
    EXPECT_EQ(w.Teams[1].MaxShips, 8);
    EXPECT_EQ(w.Teams[1].MaxPlayers, 0) << "an unticked limit stores 0";
    // One set of rows serves both teams, so storing them writes Teams[1] and Teams[2] alike.
    EXPECT_EQ(w.Teams[2].MaxPlayers, 0) << "team B shares the team rows";
    EXPECT_FLOAT_EQ(w.Teams[2].DestroyedShipValueRet, 40 * 0.01f);

    // Winning condition 2 switches the parameter off and keeps it.
    e.Settings.WinningConditionParam = 5;
    // The screen is asked for again so that its rows are filled from the parameter just changed to
    // 5.
    GSMP_Games& h = Games();
    h.ComboRow(2)->SetCurrent(2);
    h.OnComboChanged(h.ComboRow(2));
    EXPECT_FALSE(h.NumberRow(3)->Enabled());
    // Text put in a disabled row must not reach the settings: after the store the parameter is
    // still 5, not 77.
    h.NumberRow(3)->SetText("77");
    h.StoreOptionRows();
    EXPECT_EQ(h.WorkingSettings.WinningCondition, 2);
    EXPECT_EQ(h.WorkingSettings.WinningConditionParam, 5);
}

TEST_F(HostScreenTest, WithoutStarsEveryRowIsOffAndTheFileStarts) {
    MPGameEntry& e = AddGame({"Battle", "Plain", 0});
    GSMP_Games& g = Games();
    for (int row = 1; row <= GSMP_Games::kOptionRows; ++row) {
        guiControl* c = g.OptionRow(row);
        // Combo rows have no number editor and give null here. Where a number row has a tick box,
        // it is the box that must be off; otherwise the control itself is asked.
        const GValueEditor* n = g.NumberRow(row);
        const bool on = n && n->HasCheck() ? n->CheckBox()->Enabled() : c->Enabled();
        EXPECT_FALSE(on) << "row " << row;
    }
    g.NumberRow(4)->SetText("1");  // disabled rows are never written back
    g.OnUpdate(0.02f, true);
    EXPECT_TRUE(g.MenuItem(0)->Enabled());
    g.OnMenuItem(0);
    EXPECT_EQ(world_.Entered, 1);
    // The 1 typed into the disabled duration row would have meant 60 seconds; the game must start
    // with the file's duration instead.
    EXPECT_FLOAT_EQ(host_->Block.Duration, e.Settings.Duration);
    EXPECT_EQ(host_->Block.GameState, 1);
}

TEST_F(HostScreenTest, TeamedToIndividualAndBackCopiesTeamAAndRestoresTheChangeTime) {
    AddGame({"Battle", "Teams", kAllRows});
    GSMP_Games& g = Games();
    g.NumberRow(8)->SetText("35");
    // A mark on team A alone, so that team B can later be recognised as a copy of it.
    g.WorkingSettings.Teams[1].Civilization = 1;
    g.ComboRow(1)->SetCurrent(1);
    g.OnComboChanged(g.ComboRow(1));
    // Entry 1 of this combo is individual play. Team id 0 marks the second team as absent, and row
    // 7 is set to its first entry and switched off.
    EXPECT_EQ(g.WorkingSettings.Teams[2].TeamId, 0) << "team B goes";
    EXPECT_FALSE(g.ComboRow(7)->Enabled());
    EXPECT_EQ(g.ComboRow(7)->Current(), 0);
    g.ComboRow(1)->SetCurrent(0);
    g.OnComboChanged(g.ComboRow(1));
    const MPTeamSettings& b = g.WorkingSettings.Teams[2];
    EXPECT_EQ(b.TeamId, 2);
    EXPECT_EQ(b.Civilization, 1) << "a copy of team A";
    EXPECT_EQ(b.DevTypeStock[1], 4);
    // Going to individual play reset row 7, yet the 35 typed in row 8 before the switch must come
    // back for both teams.
    EXPECT_FLOAT_EQ(g.WorkingSettings.Teams[1].TeamChangeEnabled, 35);
    EXPECT_FLOAT_EQ(b.TeamChangeEnabled, 35);
    EXPECT_EQ(g.NumberRow(8)->Text(), "35");
}

TEST_F(HostScreenTest, StartIsGatedByTheRowsAndThePopup) {
    AddGame({"Battle", "Gate", kAllRows});
    GSMP_Games& g = Games();
    // Row 9 is ticked first so that its number counts; an unticked limit is stored as 0 whatever
    // its text.
    g.NumberRow(9)->CheckBox()->SetChecked(true);
    g.NumberRow(9)->OnNotify(g.NumberRow(9)->CheckBox(), ValueChanged, 0);
    struct Case {
        int row;
        const char* text;
        bool valid;
    };
    // The cases sit on the edges of the ranges: 12 players pass and 13 fail, 8 ships pass in a
    // teamed game and 9 fail, and a percentage may not exceed 100.
    const Case cases[] = {
        {9, "1", false}, {9, "13", false}, {9, "12", true}, {6, "", false},
        {10, "9", false}, {10, "8", true}, {14, "101", false}, {12, "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " = \"" + c.text + "\"");
        // The old text is put back after each case, so that a bad value from one row cannot keep
        // START off in the next case.
        const std::string before = g.NumberRow(c.row)->Text().c_str();
        g.NumberRow(c.row)->SetText(c.text);
        g.OnUpdate(0.02f, true);
        EXPECT_EQ(g.OptionRowsValid(), c.valid);
        EXPECT_EQ(g.MenuItem(0)->Enabled(), c.valid);
        g.NumberRow(c.row)->SetText(before.c_str());
    }
    // The START item follows the rows only when the screen is updated, so restoring the last text
    // needs one more update before the check.
    g.OnUpdate(0.02f, true);
    EXPECT_TRUE(g.MenuItem(0)->Enabled());
    // All the rows are valid at this point, which leaves the popup as the only reason for START to
    // go off.
    g.OnButtonDown({0, 0}, 'S', 0);
    ASSERT_TRUE(g.PopupShown());
    g.OnUpdate(0.02f, true);
    EXPECT_FALSE(g.MenuItem(0)->Enabled()) << "not while the popup is shown";
}

TEST_F(HostScreenTest, StartSavesTheGameStartsAFreshEntryAndShowsTheLobby) {
    AddGame({"Battle", "Saved", kAllRows});
    GSMP_Games& g = Games();
    g.NumberRow(4)->SetText("33");
    GSTactical::ReturnMode = 2;  // the host left the last game's battle for the lobby
    g.StartSelectedGame();
    EXPECT_EQ(GSTactical::ReturnMode, 0) << "the battle screen starts a new battle";
    EXPECT_EQ(world_.Entered, 1);
    EXPECT_EQ(host_->Block.GameState, 1);
    EXPECT_FLOAT_EQ(host_->Block.Duration, 33 * 60.0f);
    EXPECT_EQ(Recorded().Screens, std::vector<int>{13});
    // The file is named after the game and lies in the fixture's own folder.
    const fs::path saved = dir_.Path() / "Saved.mpgcfg";
    ASSERT_TRUE(fs::exists(saved));
    // The saved configuration overlays the file's settings of a new list.
    MPGameEntry fresh;
    // A duration of 1 second cannot be mistaken for the saved 33 * 60 = 1980, so the last check
    // passes only if the file was really read.
    fresh.Settings.Duration = 1;
    fresh.UserConfigPath = saved.string();
    ASSERT_TRUE(fresh.LoadUserConfig());
    EXPECT_FLOAT_EQ(fresh.Settings.Duration, 33 * 60.0f);
}

TEST_F(HostScreenTest, ARefusedStartKeepsTheScreenTheSelectionAndTheSavedSettings) {
    AddGame({"Battle", "Refused", kAllRows});
    AddGame({"Battle", "Other", kAllRows});
    // The world refuses the start, while the rows themselves are valid and START goes through its
    // normal path.
    world_.EnterSucceeds = false;
    GSMP_Games& g = Games();
    MPGameEntry* selected = g.SelectedGame;
    g.NumberRow(4)->SetText("12");
    g.OnMenuItem(0);
    EXPECT_EQ(Recorded().Errors, std::vector<std::string>{GetText("mps_cantstart")});
    EXPECT_TRUE(Recorded().Screens.empty());
    EXPECT_EQ(g.SelectedGame, selected);
    EXPECT_EQ(g.NumberRow(4)->Text(), "12");
    // The settings are saved before the start is attempted, so the file is there even though the
    // game never began.
    EXPECT_TRUE(fs::exists(dir_.Path() / "Refused.mpgcfg"));
}

TEST_F(HostScreenTest, StartWithAnEmptyGameListDoesNothing) {
    GSMP_Games& g = Games();
    EXPECT_EQ(g.SelectedGame, nullptr);
    EXPECT_EQ(g.GameList()->ItemCount(), 0);
    // Both START and reset have to cope with a null SelectedGame, and no error box may appear.
    g.OnMenuItem(0);
    g.OnButtonDown({0, 0}, 'R', 0);
    EXPECT_EQ(world_.Entered, 0);
    EXPECT_TRUE(Recorded().Errors.empty());
}

TEST_F(HostScreenTest, KeysTypeInTheFocusedChatAndActOtherwise) {
    AddGame({"Battle", "Keys", kAllRows});
    GSMP_Games& g = Games();
    guiEditor* chat = g.ChatInput();
    // Enter gives the chat the focus, Enter on it empty takes it away.
    EXPECT_TRUE(g.OnButtonDown({0, 0}, 13, 0));
    EXPECT_TRUE(chat->Focused());
    for (uint8_t key : {uint8_t('R'), uint8_t('S'), uint8_t('C')}) {
        SCOPED_TRACE(key);
        // A reset would turn the 7 into 20, so an unchanged 7 shows that R was swallowed.
        g.NumberRow(4)->SetText("7");
        EXPECT_TRUE(g.OnButtonDown({0, 0}, key, key == 'C' ? GuiModCtrl : 0)) << "swallowed";
        EXPECT_FALSE(g.PopupShown());
        EXPECT_EQ(g.NumberRow(4)->Text(), "7") << "no reset";
        EXPECT_TRUE(chat->Focused());
    }
    // Enter drops the focus only when the line is empty, so this also shows that the swallowed
    // keys put no text into the chat.
    g.OnButtonDown({0, 0}, 13, 0);
    EXPECT_FALSE(chat->Focused());
    // Esc never opens a menu and drops the chat's text and focus.
    g.OnButtonDown({0, 0}, 13, 0);
    chat->SetText("half");
    EXPECT_TRUE(g.OnButtonDown({0, 0}, 27, 0));
    EXPECT_FALSE(chat->Focused());
    EXPECT_STREQ(chat->Text().c_str(), "");
    // With nothing focused Esc still reports itself as handled.
    EXPECT_TRUE(g.OnButtonDown({0, 0}, 27, 0));
    // Without the chat's focus the letters act.
    g.OnButtonDown({0, 0}, 'C', GuiModCtrl);
    EXPECT_TRUE(chat->Focused());
    g.OnButtonDown({0, 0}, 13, 0);
    g.NumberRow(4)->SetText("7");
    g.OnButtonDown({0, 0}, 'R', 0);
    EXPECT_EQ(g.NumberRow(4)->Text(), "20");
    g.OnButtonDown({0, 0}, 'S', 0);
    EXPECT_TRUE(g.PopupShown());
}

TEST_F(HostScreenTest, ChatLinesAreSentAndShownAsPlainText) {
    AddGame({"Battle", "Chat"});
    GSMP_Games& g = Games();
    host_->Local.PlayerId = 0x1001;
    // The local player and the first player slot carry the same id, so the line sent below belongs
    // to a player the host knows, on team 1.
    host_->Block.Players[0].PlayerId = 0x1001;
    host_->Block.Players[0].Team = 1;
    g.OnButtonDown({0, 0}, 13, 0);
    g.ChatInput()->SetText("hello");
    g.OnButtonDown({0, 0}, 13, 0);
    EXPECT_STREQ(g.ChatInput()->Text().c_str(), "");
    EXPECT_TRUE(g.ChatInput()->Focused()) << "the focus stays for the next line";
    // Sending only queues the line; it reaches the world's chat when the host pumps its messages.
    host_->PumpMessages();
    ASSERT_EQ(world_.ChatLines.size(), 1u) << "the line went round the host";
    EXPECT_EQ(world_.ChatLines[0].Text, "hello");
    ChatHistory().Append(7, "Ann\\c3", "hi \\n there");
    ChatHistory().Append(8, "", "server line");
    g.OnUpdate(0.02f, true);
    const std::string& text = g.ChatText();
    // The screen adds its own colour codes around the name and text, while backslashes that came
    // with either are doubled. A line without a sender gets neither name nor ">" but a colour of
    // its own, on a new line.
    EXPECT_NE(text.find("\\c2Ann\\\\c3>    \\c0hi \\\\n there"), std::string::npos) << text;
    EXPECT_NE(text.find("\\n\\c1server line"), std::string::npos) << text;
}

TEST_F(HostScreenTest, TheAddressWordShowsTheLocalAddressesInAnyCase) {
    AddGame({"Battle", "Addr"});
    GSMP_Games& g = Games();
    // A word that is not the command must be left unhandled and open no box; the one that matches
    // does so in mixed case too.
    EXPECT_FALSE(g.OnTypedCommand("xr"));
    EXPECT_TRUE(Recorded().Boxes.empty());
    EXPECT_TRUE(g.OnTypedCommand("xQ"));
    ASSERT_EQ(Recorded().Boxes.size(), 1u);
    EXPECT_EQ(Recorded().Boxes[0], host_->GetLocalAddressText());
}

}  // namespace
