// The lobby screen and the results popup over the host screens' fixture:
// the player list's headers and rows, selection and kick/ban, the chat
// keys with chatting on and off, network texts laid out as plain text,
// and the results' modes, sorting and pulse.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "hostfixture.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/editor/guieditor.h"
#include "newgui/guimessage.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guitextscroller.h"
#include "net/messages.h"
#include "screens/multiplayer/lobby/gameresults.h"
#include "screens/multiplayer/lobby/gsmplobby.h"
#include "screens/multiplayer/shipconfig/gsmpshipconfig.h"

namespace {

class LobbyScreen : public hosttest::HostScreenTest {
protected:
    void SetUp() override {
        HostScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* leaf :
             {"TeamLeft", "TeamTile", "TeamRight", "NoTeamLeft", "NoTeamTile", "NoTeamRight", "StateLive",
              "StateDead", "StateNotJoined", "VoiceNone", "Voice", "VoiceSpeak", "VoiceDis", "TCLeft", "TCTile", "TCRight", "GSTL", "GST", "GSTR", "GSL", "GSR", "GSBL", "GSB", "GSBR",
              "FrameBtn", "FrameBtnHov", "IconKick", "IconBan", "BtnChat", "BtnChatHov", "BtnChatSel", "BtnVoice",
              "BtnVoiceHov", "BtnVoiceSel", "IconPlaying", "IconDead", "IconNotJoined", "BtnSC", "BtnSCHov", "SLTL", "SLT",
              "SLTC", "SLTR", "SLL", "SLVC", "SLR", "SLBL", "SLB", "SLBC", "SLBR"})
            frametest::Paint(tex_->Add((std::string("Gui\\MP\\Lobby\\") + leaf).c_str(), 20, 20), 0xFF406080u);
        // The team buttons as large as the game's, lower than the chooser.
        for (const char* leaf : {"TeamBtn", "TeamBtnHov", "TeamBtnSel"})
            frametest::Paint(tex_->Add((std::string("Gui\\MP\\Lobby\\") + leaf).c_str(), 24, 16), 0xFF406080u);
        for (const char* name : {"GUI\\MP\\ServerBrowser\\ColLeft", "GUI\\MP\\ServerBrowser\\ColTile",
                                 "GUI\\MP\\ServerBrowser\\ColRight", "Gui\\Tactics\\ObjectivesPanel\\BtnClose",
                                 "Gui\\Tactics\\ObjectivesPanel\\BtnCloseHov", "Gui\\Tactics\\ObjectivesPanel\\X"})
            frametest::Paint(tex_->Add(name, 16, 16), 0xFF406080u);
        host_->Local.PlayerId = 1;
        savedLobbyActions_ = LobbyActions();
        LobbyActions().AskYesNo = [](const char*) { return true; };
    }
    void TearDown() override {
        lobby_.reset();
        LobbyActions() = savedLobbyActions_;
        HostScreenTest::TearDown();
    }
    void Player(int slot, uint32_t id, const char* name, int team) {
        MPPlayerSlot& p = host_->Block.Players[slot];
        p.PlayerId = id;
        wire::CopyText(p.Name, sizeof p.Name, name);
        p.Team = team;
    }
    void Teams(bool a, bool b) {
        wire::CopyText(host_->Block.GameName, sizeof host_->Block.GameName, "Duel");
        host_->Block.Teams[1].TeamId = a ? 1 : 0;
        host_->Block.Teams[2].TeamId = b ? 2 : 0;
    }
    GSMP_Lobby& Lobby() {
        lobby_ = std::make_unique<GSMP_Lobby>(&gui_.Source());
        lobby_->Show(false);
        return *lobby_;
    }
    void Frame() { lobby_->OnUpdate(0.02f, true); }
    // The list as section letters and player ids: "A 1 3 B 2 N 4".
    std::string ListShape() {
        std::string out;
        guiList* l = lobby_->PlayerList();
        for (int i = 0; i < l->ItemCount(); ++i) {
            guiListItem* it = l->Item(i);
            if (!out.empty()) out += ' ';
            if (it == lobby_->Header(0)) out += 'N';
            else if (it == lobby_->Header(1)) out += 'A';
            else if (it == lobby_->Header(2)) out += 'B';
            else out += std::to_string(static_cast<GMPLOB_PlayerItem*>(it)->PlayerId);
        }
        return out;
    }
    void Key(uint8_t code, int32_t mods = 0) { lobby_->OnButtonDown({0, 0}, code, mods); }
    // Messages the host sent to itself (its own requests loop back).
    std::vector<std::string> LoopedMessages() {
        std::vector<std::string> out;
        MsgQueue::Node n;
        while (host_->Queue.Pop(n)) {
            out.emplace_back(reinterpret_cast<const char*>(n.Data), n.Length);
            delete[] n.Data;
        }
        return out;
    }
    std::vector<uint16_t> LoopedIds() {
        std::vector<uint16_t> ids;
        for (const std::string& m : LoopedMessages())
            ids.push_back(wire::Get16(reinterpret_cast<const uint8_t*>(m.data()), 0));
        return ids;
    }

    std::unique_ptr<GSMP_Lobby> lobby_;
    GMPLobbyActions savedLobbyActions_;
};

TEST_F(LobbyScreen, PlayerListHeadersAndSlotOrder) {
    Player(0, 1, "Host", 2);
    Player(1, 3, "Cara", 1);
    Player(2, 2, "Bo", 1);
    Player(3, 4, "Dee", 0);
    Player(4, 5, "Odd", 3);  // team 3 is never listed
    Teams(true, true);
    Lobby();
    Frame();
    EXPECT_EQ(ListShape(), "A 3 2 B 1 N 4");
    EXPECT_NE(lobby_->Header(1)->Caption.find("TEAMA"), std::string::npos) << lobby_->Header(1)->Caption;

    // Only team A: the joined players, no team B header; the team B player
    // loses its row.
    Teams(true, false);
    Frame();
    EXPECT_EQ(ListShape(), "A 3 2 N 4");
    EXPECT_NE(lobby_->Header(1)->Caption.find("JOINEDPLAYERS"), std::string::npos) << lobby_->Header(1)->Caption;

    // No game: only the no-team header and the players without team.
    Teams(false, false);
    Frame();
    EXPECT_EQ(ListShape(), "N 4");
}

TEST_F(LobbyScreen, SelectionFollowsTeamsAndKickBanRules) {
    Player(0, 1, "Host", 1);
    Player(1, 2, "Bo", 1);
    Teams(true, true);
    Lobby();
    Frame();
    // The own player is selected once it has a team; kick and ban stay off
    // for the host's own row.
    EXPECT_EQ(lobby_->SelectedPlayer(), 1u);
    EXPECT_FALSE(lobby_->SideButton(0)->Enabled());
    EXPECT_FALSE(lobby_->SideButton(1)->Enabled());
    lobby_->SelectPlayer(2);
    Frame();
    EXPECT_TRUE(lobby_->SideButton(0)->Enabled());
    EXPECT_TRUE(lobby_->ShipList()->FleetList()->Visibility() == GuiShown);
    // The selected player leaves: selection and fleet panel clear.
    host_->Block.Players[1].PlayerId = 0;
    Frame();
    EXPECT_NE(lobby_->SelectedPlayer(), 2u);
    EXPECT_FALSE(lobby_->SideButton(0)->Enabled());

    // The own team's button sends nothing; the other one asks for it and
    // clears the selection until the team changes.
    LoopedIds();
    lobby_->TeamChooser()->Button(1)->OnClick();
    EXPECT_TRUE(LoopedIds().empty());
    lobby_->TeamChooser()->Button(2)->OnClick();
    EXPECT_EQ(LoopedIds(), std::vector<uint16_t>{msgid::TeamRequest});
    EXPECT_EQ(lobby_->SelectedPlayer(), 0u);
    Frame();
    EXPECT_EQ(lobby_->SelectedPlayer(), 0u) << "the own row waits for the new team";
    host_->Block.Players[0].Team = 2;
    Frame();
    EXPECT_EQ(lobby_->SelectedPlayer(), 1u);
    EXPECT_EQ(ListShape(), "A B 1 N");
}

// The side buttons end the selected player's connection after their
// message, kick (reason 10) as ban (11): a client that ignores the message
// goes all the same.
TEST_F(LobbyScreen, KickAndBanDropTheSelectedPlayer) {
    for (const int button : {0, 1}) {
        SCOPED_TRACE(button == 0 ? "kick" : "ban");
        host_->Sends.clear();
        host_->Dropped.clear();
        Player(0, 1, "Host", 1);
        Player(1, 2, "Bo", 1);
        Teams(true, true);
        Lobby();
        Frame();
        lobby_->SelectPlayer(2);
        Frame();
        ASSERT_TRUE(lobby_->SideButton(button)->Enabled());
        lobby_->SideButton(button)->OnClick();
        EXPECT_EQ(host_->Dropped, std::vector<uint32_t>{2});
        const std::vector<GameMessage> sent = host_->MessagesTo(2);
        EXPECT_NE(std::find(sent.begin(), sent.end(), msgbuild::Kicked(button == 0 ? 10 : 11)), sent.end());
    }
}

// A line as long as the chat input allows, without a blank, shows whole:
// the window breaks it over several rows.
TEST_F(LobbyScreen, ALongChatLineShowsWhole) {
    Player(0, 1, "Host", 1);
    Teams(true, true);
    Options::Block.Multiplayer.ChatEnabled = 1;
    Lobby();
    ChatHistory().Append(2, "Bo", std::string(128, 'x').c_str());
    lobby_->RebuildChatHistory();
    guiTextScroller* w = lobby_->ChatWindow();
    ASSERT_NE(w, nullptr);
    w->Rebuild();
    int glyphs = 0;
    std::set<float> rows;
    for (int i = 0; i < w->RichBuffers()->Count(); ++i) {
        const guiVertexBuffer* b = w->RichBuffers()->At(i);
        glyphs += b->mVtxCnt / 4;
        for (int v = 0; v < b->mVtxCnt; v += 4) rows.insert(b->Vertices[v].y);
    }
    EXPECT_GE(glyphs, 128 + 3) << "the sender, its mark and every character";
    EXPECT_GE(rows.size(), 2u);
}

TEST_F(LobbyScreen, ChatKeysWithChatOnAndOff) {
    Player(0, 1, "Host", 1);
    Teams(true, true);
    Options::Block.Multiplayer.ChatEnabled = 1;
    Lobby();
    guiEditor* input = lobby_->ChatInput();
    struct Step {
        uint8_t key;
        int32_t mods;
        const char* typed;  // text put into the input before the key
        bool focusedAfter;
        std::vector<uint16_t> sent;
    } steps[] = {
        {13, 0, nullptr, true, {}},                       // Enter focuses
        {13, 0, "team line", true, {msgid::ChatLine}},    // Enter sends, keeps the focus
        {13, GuiModCtrl, "all", true, {msgid::ChatLine}}, // Ctrl+Enter to everybody
        {13, 0, nullptr, false, {}},                      // empty: drops the focus
        {'C', GuiModCtrl, nullptr, true, {}},             // Ctrl+C focuses
        {27, 0, "dropped", false, {}},                    // Esc empties and drops
    };
    LoopedIds();
    for (const Step& s : steps) {
        if (s.typed) input->SetText(s.typed);
        Key(s.key, s.mods);
        EXPECT_EQ(input->Focused(), s.focusedAfter) << int(s.key);
        EXPECT_EQ(LoopedIds(), s.sent) << int(s.key);
    }
    EXPECT_EQ(input->Text().Length, 0);

    // Chat off: the window empties, the input is disabled and no key
    // focuses it.
    ChatHistory().Append(1, "Host", "hello");
    lobby_->RebuildChatHistory();
    EXPECT_FALSE(lobby_->ChatText().empty());
    lobby_->ToggleChat();
    EXPECT_TRUE(lobby_->ChatText().empty());
    EXPECT_FALSE(input->Enabled());
    Key(13);
    Key('C', GuiModCtrl);
    EXPECT_FALSE(input->Focused());
    lobby_->ToggleChat();
    EXPECT_TRUE(input->Enabled());
}

TEST_F(LobbyScreen, NetworkTextsAreLaidOutPlain) {
    // A name and a line full of rich-text codes show as text and end
    // nothing.
    Player(0, 1, "Host", 1);
    Player(1, 2, "\\c9\\n\\", 1);
    Teams(true, true);
    ChatHistory().Append(2, "\\c2\\", "\\p{x}\\");
    Lobby();
    Frame();
    lobby_->OnDraw(0);
    EXPECT_NE(lobby_->ChatText().find("\\\\p{x}\\\\"), std::string::npos) << lobby_->ChatText();
    ASSERT_NE(lobby_->FindPlayerItem(2), nullptr);
    EXPECT_EQ(lobby_->FindPlayerItem(2)->Name(), "\\C9\\N\\");
}

TEST_F(LobbyScreen, ResultsModesSortAndPulse) {
    Player(0, 1, "Host", 1);
    Player(1, 2, "Bo", 1);
    Player(2, 3, "Cy", 2);
    host_->Block.Players[0].Gain = 10.7f;
    host_->Block.Players[0].Kills = 1;
    host_->Block.Players[1].Gain = 20;
    host_->Block.Players[1].Kills = 0;
    Teams(true, false);
    Lobby();
    GMPGameResults* r = lobby_->Results();
    EXPECT_FALSE(r->Shown());
    Key(9);  // Tab opens
    ASSERT_TRUE(r->Shown());
    EXPECT_EQ(r->Mode(), 1);
    EXPECT_EQ(r->List(1)->Rect().x1, GMPGameResults::kOneListLeft);
    EXPECT_NE(r->List(2)->Visibility(), GuiShown);
    auto order = [&](int team) {
        std::string out;
        for (int i = 0; i < r->List(team)->ItemCount(); ++i)
            out += static_cast<GMPPopGR_PlayerBar*>(r->List(team)->Item(i))->Name() + " ";
        return out;
    };
    EXPECT_EQ(order(1), "Bo Host ");
    // The sort buttons centred at the bottom of the content; a bar's kills
    // in gold at its kills cell, its points in blue at its points cell.
    const guiRect pair = r->SortPair()->Rect(), content = r->ContentRect();
    EXPECT_NEAR((pair.x1 + pair.x2) / 2, (content.x1 + content.x2) / 2, 1);
    EXPECT_EQ(pair.y2, content.y2);
    auto* bar = static_cast<GMPPopGR_PlayerBar*>(r->List(1)->Item(1));
    bar->Rebuild();
    const struct {
        const guiVertexBuffer* text;
        uint32_t colour;
        float left, right;  // the cell's columns from the bar's left
    } cells[] = {{bar->KillsText(), 0xFFD19F00u, 168, 207}, {bar->PointsText(), 0xFF00B6EDu, 211, 250}};
    for (const auto& c : cells) {
        ASSERT_GT(c.text->mVtxCnt, 0);
        for (int v = 0; v < c.text->mVtxCnt; ++v) {
            EXPECT_EQ(c.text->Vertices[v].color, c.colour);
            EXPECT_GE(c.text->Vertices[v].x, bar->Rect().x1 + c.left);
            EXPECT_LE(c.text->Vertices[v].x, bar->Rect().x1 + c.right);
        }
    }
    // A player's new points are drawn at the list's next rebuild, the
    // rows' order unchanged.
    auto* first = static_cast<GMPPopGR_PlayerBar*>(r->List(1)->Item(0));
    r->List(1)->Rebuild();
    EXPECT_EQ(first->PointsText()->mVtxCnt, 8) << "20";
    host_->Block.Players[1].Gain = 456.5f;
    r->OnUpdate(0.02f, true);
    r->List(1)->Rebuild();
    EXPECT_EQ(r->List(1)->Item(0), first);
    EXPECT_EQ(first->PointsText()->mVtxCnt, 12) << "456";
    r->OnNotify(nullptr, GMP_OKCancel::MsgCancel, 0);  // by kills
    r->Refresh();
    EXPECT_EQ(order(1), "Host Bo ");

    // Two teams: two lists, list A back at its place.
    Teams(true, true);
    r->Refresh();
    EXPECT_EQ(r->Mode(), 2);
    EXPECT_EQ(r->List(1)->Rect().x1, GMPGameResults::kTwoListLeft);
    EXPECT_EQ(order(2), "Cy ");
    r->Rebuild();  // the two team bands with their totals
    r->OnDraw(0);

    // A winner pulses only once the game is over.
    host_->Block.WinnerPlayer = 2;
    host_->Block.GameState = 1;
    r->OnUpdate(0.1f, true);
    EXPECT_EQ(r->NameAlpha(2), 1.0f);
    host_->Block.GameState = 2;
    r->OnUpdate(0.1f, true);
    EXPECT_LT(r->NameAlpha(2), 1.0f);

    // A name differing only in case leaves the labels.
    const std::string shown = r->GameNameShown();
    wire::CopyText(host_->Block.GameName, sizeof host_->Block.GameName, "dUEL");
    host_->Block.GameType[0] = 'X';
    r->Refresh();
    EXPECT_EQ(r->GameNameShown(), shown);
    Key(9);  // Tab hides
    EXPECT_FALSE(r->Shown());
}

// The lobby shown after a game ended opens its results once: closing
// them leaves them closed; a lobby of a game still running opens nothing.
TEST_F(LobbyScreen, AGameThatEndedOpensItsResultsOnce) {
    Player(0, 1, "Host", 1);
    Player(1, 2, "Bo", 2);
    Teams(true, true);
    host_->Block.GameState = 1;
    Lobby();
    Frame();
    EXPECT_FALSE(lobby_->Results()->Shown());
    host_->Block.GameState = 2;
    host_->GameFinishedNotice = true;
    Lobby();  // the battle gave the screen back to a new lobby
    Frame();
    EXPECT_TRUE(lobby_->Results()->Shown());
    EXPECT_FALSE(host_->GameFinishedNotice);
    Key(9);  // Tab hides
    EXPECT_FALSE(lobby_->Results()->Shown());
    Frame();
    Frame();
    EXPECT_FALSE(lobby_->Results()->Shown());
}

// The results popup is the lobby's last control: opened at a game's end it
// lies over the player list, whose team band shows through its dark panel
// at most, never in its own colour.
TEST_F(LobbyScreen, TheResultsLieOverThePlayerList) {
    Player(0, 1, "Host", 1);
    Player(1, 2, "Bo", 2);
    Teams(true, true);
    host_->Block.GameState = 2;
    host_->GameFinishedNotice = true;
    Lobby();
    gui_.Frame(0.02f);
    ASSERT_TRUE(lobby_->Results()->Shown());
    // A point of team B's band (the list's textures are painted 0x406080)
    // inside the popup.
    const guiRect band = lobby_->Header(2)->Rect(), popup = lobby_->Results()->AbsRect();
    const int x = int(std::max(band.x1, popup.x1)) + 3, y = int((band.y1 + band.y2) / 2) + 4;
    ASSERT_LT(x, std::min(band.x2, popup.x2) - 20) << "the band lies under the popup";
    ASSERT_GT(y, popup.y1);
    ASSERT_LT(y, popup.y2);
    constexpr uint32_t kBand = 0x406080u;
    EXPECT_NE(gui_.Pixel(x, y) & 0xFFFFFFu, kBand);
    lobby_->Results()->Hide(false);
    gui_.Frame(0.02f);
    EXPECT_EQ(gui_.Pixel(x, y) & 0xFFFFFFu, kBand) << "the band itself";
}

TEST_F(LobbyScreen, ReplyLineLivesTenSecondsPerCode) {
    Player(0, 1, "Host", 1);
    Teams(true, true);
    Lobby();
    GMPLOB_ShipList* panel = lobby_->ShipList();
    auto run = [&](float seconds) {
        for (float t = 0; t < seconds; t += 0.5f) panel->OnUpdate(0.5f, true);
    };
    run(1);
    EXPECT_FALSE(panel->ReplyVisible());
    host_->LastReplyCode = 1;
    run(9);
    EXPECT_TRUE(panel->ReplyVisible());
    EXPECT_EQ(panel->ReplyShown(), 1);
    EXPECT_NE(panel->ReplyText().find("01"), std::string::npos) << panel->ReplyText();
    // A new code replaces the one shown and starts its own ten seconds.
    host_->LastReplyCode = 2;
    run(9);
    EXPECT_TRUE(panel->ReplyVisible());
    EXPECT_EQ(panel->ReplyShown(), 2);
    run(2);
    EXPECT_FALSE(panel->ReplyVisible());
    EXPECT_EQ(host_->LastReplyCode, 0u) << "the session's code is cleared once shown";
    EXPECT_TRUE(panel->ReplyText().empty());
}

TEST_F(LobbyScreen, FleetPanelShowsOwnListsAndLimits) {
    Player(0, 1, "Host", 1);
    Player(1, 2, "Bo", 1);
    Teams(true, true);
    host_->Block.Teams[1].ShipTypeCount = 1;
    host_->Block.Teams[1].ShipTypes[0] = 1;
    host_->Block.Teams[1].MaxShipsPerPlayer = 2;
    for (int i = 0; i < 3; ++i) {
        auto& ship = world_.Scene.Add(true);
        ship.Owner = 0;
        ship.Team = 1;
        ship.Type = 1;
    }
    Lobby();
    Frame();
    GMPLOB_ShipList* panel = lobby_->ShipList();
    panel->OnUpdate(0.02f, true);
    // The own player: both lists with their scroll bars, three fleet rows,
    // one ship too many.
    EXPECT_EQ(panel->AvailableList()->Visibility(), GuiShown);
    EXPECT_EQ(panel->AvailableBar()->Visibility(), GuiShown);
    EXPECT_EQ(panel->FleetBar()->Visibility(), GuiShown);
    EXPECT_EQ(panel->AvailableList()->ItemCount(), 1);
    EXPECT_EQ(panel->FleetList()->ItemCount(), 3);
    EXPECT_EQ(panel->ShipsAllowed(), -1);
    // A team mate: the fleet only.
    lobby_->SelectPlayer(2);
    panel->OnUpdate(0.02f, true);
    EXPECT_NE(panel->AvailableList()->Visibility(), GuiShown);
    EXPECT_NE(panel->AvailableBar()->Visibility(), GuiShown);
    EXPECT_EQ(panel->FleetList()->Visibility(), GuiShown);
    EXPECT_EQ(panel->FleetBar()->Visibility(), GuiShown);
    EXPECT_EQ(panel->FleetList()->ItemCount(), 0);
    // Game over: the lists go and the selection with them.
    host_->Block.GameState = 2;
    Frame();
    panel->OnUpdate(0.02f, true);
    EXPECT_EQ(lobby_->SelectedPlayer(), 0u);
    EXPECT_NE(panel->FleetList()->Visibility(), GuiShown);
    EXPECT_NE(panel->FleetBar()->Visibility(), GuiShown);
}

// A fleet row shows its ship's own name over its type's, and what the
// host charges for the type (its class and the devices it comes with);
// the type's row counts the player's ships of it. A double click on the
// row asks the host to take back that ship by its unit.
TEST_F(LobbyScreen, FleetRowsShowTheirShipAndADoubleClickAsksForItsRemoval) {
    Player(0, 1, "Host", 1);
    Teams(true, true);
    host_->Block.Teams[1].ShipTypeCount = 1;
    host_->Block.Teams[1].ShipTypes[0] = 1;
    universe_->ShipClasses[1].MPValue = 100;
    universe_->ShipTypes[1].MPValue = 162;
    universe_->ShipTypes[1].DisplayName = "Patrol corvette";
    auto& entered = world_.Scene.AddOwned(true, 0, 1, 41);
    entered.ShipName = "Picket";
    auto& waiting = world_.Scene.AddOwned(false, 0, 1, 77);
    waiting.ShipName = "Patrol corvette 77";
    world_.Scene.AddOwned(false, 1, 1, 78);  // another player's
    Lobby();
    Frame();
    GMPLOB_ShipList* panel = lobby_->ShipList();
    panel->OnUpdate(0.02f, true);
    Frame();
    guiList* fleet = panel->FleetList();
    ASSERT_EQ(fleet->ItemCount(), 2);
    auto* first = static_cast<GMPLOB_ShipItem*>(fleet->Item(0));
    auto* second = static_cast<GMPLOB_ShipItem*>(fleet->Item(1));
    EXPECT_EQ(first->Name(), "PICKET");
    EXPECT_EQ(second->Name(), "PATROL CORVETTE 77");
    EXPECT_EQ(second->SecondLine(), "PATROL CORVETTE");
    EXPECT_FALSE(first->Waiting());
    EXPECT_TRUE(second->Waiting());
    EXPECT_EQ(second->Value(), 162);
    EXPECT_EQ(panel->FleetCount(), 2);
    EXPECT_EQ(panel->FleetValue(), 324);
    auto* type = static_cast<GMPLOB_ShipItem*>(panel->AvailableList()->Item(0));
    EXPECT_EQ(type->Name(), "PATROL CORVETTE");
    EXPECT_EQ(type->Value(), 162);
    EXPECT_EQ(type->Owned(), 2);

    // A click highlights the row; the double click asks for unit 77.
    LoopedMessages();
    second->OnButtonDown(1, 0);
    EXPECT_EQ(lobby_->SelectedFleetRow(), second);
    EXPECT_EQ(lobby_->SelectedAvailableRow(), nullptr);
    second->OnDoubleClick(1, 0);
    const std::vector<std::string> sent = LoopedMessages();
    ASSERT_EQ(sent.size(), 1u);
    const auto* m = reinterpret_cast<const uint8_t*>(sent[0].data());
    EXPECT_EQ(wire::Get16(m, 0), msgid::RemoveShipRequest);
    EXPECT_EQ(wire::Get32(m, 2), 1u) << "the fleet's player";
    EXPECT_EQ(wire::Get16(m, 6), 77) << "the ship's unit";
    EXPECT_EQ(wire::Get32(m, 8), 1u) << "the sender";
    // The ship went: its row and its highlight go.
    world_.Scene.Waiting.erase(world_.Scene.Waiting.begin());
    panel->OnUpdate(0.02f, true);
    ASSERT_EQ(fleet->ItemCount(), 1);
    EXPECT_EQ(static_cast<GMPLOB_ShipItem*>(fleet->Item(0))->Unit(), 41);
    EXPECT_EQ(lobby_->SelectedFleetRow(), nullptr);
    EXPECT_EQ(panel->FleetValue(), 162);
}

// The panel's titles, summary numbers and reply line give their tooltips
// where they are drawn, and the rows theirs by column.
TEST_F(LobbyScreen, FleetPanelTextsGiveTheirTooltips) {
    Player(0, 1, "Host", 1);
    Teams(true, true);
    host_->Block.Teams[1].ShipTypeCount = 1;
    host_->Block.Teams[1].ShipTypes[0] = 1;
    world_.Scene.AddOwned(false, 0, 1, 77);
    Lobby();
    Frame();
    GMPLOB_ShipList* panel = lobby_->ShipList();
    host_->LastReplyCode = 25;
    panel->OnUpdate(0.02f, true);
    Frame();
    panel->Rebuild();
    const struct {
        GMPLOB_ShipList::Zone zone;
        const char* key;
    } zones[] = {{GMPLOB_ShipList::AvailTitleZone, "mplobby_availshp_box"},
                 {GMPLOB_ShipList::FleetTitleZone, "mplobby_fleet_box"},
                 {GMPLOB_ShipList::AllowedZone, "mplobby_availcnt"},
                 {GMPLOB_ShipList::ValueLeftZone, "mplobby_fpr_box"},
                 {GMPLOB_ShipList::FleetCountZone, "mplobby_fleetcnt"},
                 {GMPLOB_ShipList::FleetValueZone, "mplobby_fps_box"},
                 {GMPLOB_ShipList::ReplyZone, "mplobby_servermsg"}};
    for (const auto& z : zones) {
        SCOPED_TRACE(z.key);
        const guiRect& r = panel->ZoneRect(z.zone);
        ASSERT_GT(r.x2, r.x1);
        my_string tip;
        panel->GetTooltip({(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2}, tip);
        EXPECT_STREQ(tip.c_str(), GetText(z.key));
    }
    // Apart: no zone holds another's centre, the two halves' texts lie in
    // their halves.
    EXPECT_LT(panel->ZoneRect(GMPLOB_ShipList::ValueLeftZone).x2, panel->Middle());
    EXPECT_GT(panel->ZoneRect(GMPLOB_ShipList::FleetCountZone).x1, panel->Middle());
    my_string tip;
    panel->GetTooltip({panel->Middle(), 200}, tip);
    EXPECT_STREQ(tip.c_str(), "");

    panel->FleetList()->Rebuild();
    panel->AvailableList()->Rebuild();
    auto* row = static_cast<GMPLOB_ShipItem*>(panel->FleetList()->Item(0));
    auto* type = static_cast<GMPLOB_ShipItem*>(panel->AvailableList()->Item(0));
    const float w = row->Rect().x2 - row->Rect().x1;
    ASSERT_GT(w, 60);
    const struct {
        GMPLOB_ShipItem* row;
        float x;
        const char* key;
    } cells[] = {{row, 10, "mplobby_fleetshipcfg"}, {row, w - 10, "mplobby_shiprp"},
                 {type, 10, "mplobby_availship"},   {type, w - 35, "mplobby_shipcnt"},
                 {type, w - 10, "mplobby_shiprp"}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.key);
        c.row->GetTooltip({c.x, 5}, tip);
        EXPECT_STREQ(tip.c_str(), GetText(c.key));
    }
}

TEST_F(LobbyScreen, ConfigureOpensTheShipConfigurationOfTheOwnWaitingShips) {
    Player(0, 1, "Host", 1);
    Player(1, 2, "Bo", 1);
    Teams(true, false);
    static std::vector<int> opened;
    opened.clear();
    LobbyActions().OpenScreen = [](int id) { opened.push_back(id); };
    world_.Scene.Add(true).Owner = 0;  // in the battle already
    world_.Scene.Add(false).Owner = 1;  // Bo's waiting ship
    Lobby();
    Frame();
    GMPLOB_ShipList* panel = lobby_->ShipList();
    guiStateButton* sc = panel->ShipConfigButton();
    ASSERT_NE(sc, nullptr);
    const struct {
        bool ownWaiting;
        uint32_t selected;
        bool enabled;
    } cases[] = {{false, 1, false}, {true, 2, false}, {true, 1, true}};
    for (const auto& c : cases) {
        world_.Scene.Waiting.clear();
        world_.Scene.Add(false).Owner = 1;
        if (c.ownWaiting) world_.Scene.Add(false).Owner = 0;
        lobby_->SelectPlayer(c.selected);
        panel->OnUpdate(0.02f, true);
        EXPECT_EQ(sc->Enabled(), c.enabled) << c.ownWaiting << " " << c.selected;
    }
    sc->OnClick();
    EXPECT_EQ(GSMP_ShipConfig::ConfiguredPlayer, &host_->Block.Players[0]);
    EXPECT_EQ(opened, std::vector<int>{14});
    // Back in a new lobby: the configured player is selected again, once.
    GSMP_ShipConfig::ConfiguredPlayer = &host_->Block.Players[1];
    Lobby();
    Frame();
    EXPECT_EQ(lobby_->SelectedPlayer(), 2u);
    EXPECT_EQ(GSMP_ShipConfig::ConfiguredPlayer, nullptr);
}

// The team chooser at the smallest window and at the size it was drawn
// for: both buttons inside the chooser (a click outside a control's
// rectangle never reaches its children: team A's button used to lie left
// of a chooser narrower than 64 pixels), apart, inside the window, and a
// click on either asks for its team; the large layout as before.
TEST_F(LobbyScreen, BothTeamButtonsStandInsideTheChooserAndTakeClicks) {
    auto inside = [](const guiRect& in, const guiRect& r) {
        return r.x1 >= in.x1 && r.y1 >= in.y1 && r.x2 <= in.x2 && r.y2 <= in.y2 && r.x1 < r.x2 && r.y1 < r.y2;
    };
    auto overlap = [](const guiRect& a, const guiRect& b) {
        return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
    };
    for (const auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        gui_.Space().Width = w, gui_.Space().Height = h;
        Player(0, 1, "Host", 0);
        Teams(true, true);
        Lobby();
        Frame();
        GMPLOB_TeamChooser* c = lobby_->TeamChooser();
        const guiRect& box = c->AbsRect();
        EXPECT_TRUE(inside({0, 0, float(w), float(h)}, box));
        EXPECT_FALSE(overlap(box, lobby_->GameScreen()->AbsRect()));
        EXPECT_FALSE(overlap(box, lobby_->PlayerList()->AbsRect()));
        const guiRect& a = c->Button(1)->AbsRect();
        const guiRect& b = c->Button(2)->AbsRect();
        EXPECT_FALSE(overlap(a, b));
        for (int team : {1, 2}) {
            const guiRect& r = c->Button(team)->AbsRect();
            EXPECT_TRUE(inside(box, r)) << "team " << team << " {" << r.x1 << ", " << r.x2 << "} in {" << box.x1
                                        << ", " << box.x2 << "}";
            LoopedIds();
            // Its left end: a part outside the chooser would not take it.
            gui_.Move(int(r.x1 + 2), int((r.y1 + r.y2) / 2));
            gui_.LeftDown();
            gui_.LeftUp();
            EXPECT_EQ(LoopedIds(), std::vector<uint16_t>{msgid::TeamRequest}) << "team " << team;
        }
        if (w == 1024) {
            EXPECT_FALSE(c->Narrow());
            EXPECT_EQ(a.x1, box.x2 - 64);
            EXPECT_EQ(b.x1, box.x2 - 34);
            EXPECT_EQ(a.y1, box.y1 + 2);
        }
        lobby_.reset();
    }
}

// While a game's battle runs the game panel shows the battle scene's
// picture at its own size from the battle box's top left, inside the box's
// lines and ticks; the lobby sizes the scene's view to the box every frame
// and gives the battle the screen back when it goes. Without a picture the
// box is empty.
TEST_F(LobbyScreen, TheGamePanelShowsTheBattlesLivePicture) {
    static int sizedW, sizedH, pictureW, pictureH;
    static DTexture* picture;
    sizedW = sizedH = -1;
    picture = nullptr;
    LobbyActions().SizePicture = [](int w, int h) { sizedW = w, sizedH = h; };
    LobbyActions().Picture = [](int* w, int* h) -> DTexture* {
        *w = pictureW, *h = pictureH;
        return picture;
    };
    Teams(true, true);
    host_->Block.GameState = 1;
    GSMP_Lobby& l = Lobby();
    gui_.Frame(0.02f);
    const guiRect b = l.GameScreen()->BattleBox();
    ASSERT_GT(b.x2 - b.x1, 40);
    ASSERT_GT(b.y2 - b.y1, 40);
    EXPECT_EQ(sizedW, int(b.x2 - b.x1));
    EXPECT_EQ(sizedH, int(b.y2 - b.y1));
    const int cx = int(b.x1 + 20), cy = int(b.y1 + 20), tickY = int(b.y1 + 10);
    auto rgb = [&](int x, int y) { return gui_.Pixel(x, y) & 0xFFFFFFu; };
    // No picture yet: the box is empty, without lines.
    EXPECT_FALSE(l.GameScreen()->PictureShown());
    constexpr uint32_t kBattle = 0x30C050u;
    EXPECT_NE(rgb(cx, cy), kBattle);
    const uint32_t leftOfBox = rgb(int(b.x1) - 2, tickY), rightOfBox = rgb(int(b.x2) + 5, tickY);

    // The scene's picture: a texture of the battle's colour.
    pictureW = sizedW, pictureH = sizedH;
    // (Its whole surface painted: the device's surfaces are powers of two.)
    picture = tex_->Add("LobbyBattlePicture", pictureW, pictureH, 256, 256);
    frametest::Paint(picture, 0xFF000000u | kBattle);
    gui_.Frame(0.02f);
    EXPECT_TRUE(l.GameScreen()->PictureShown());
    EXPECT_EQ(l.GameScreen()->Preview()->mTexture, picture);
    EXPECT_EQ(rgb(cx, cy), kBattle);
    EXPECT_EQ(rgb(int(b.x2) - 14, int(b.y2) - 4), kBattle) << "the picture fills the box";
    // The ticks reach out of both sides, 10 pixels below the top.
    EXPECT_NE(rgb(int(b.x1) - 2, tickY), leftOfBox);
    EXPECT_NE(rgb(int(b.x2) + 5, tickY), rightOfBox);

    lobby_.reset();
    EXPECT_EQ(sizedW, 0) << "the battle draws on the screen again";
    EXPECT_EQ(sizedH, 0);
}

}  // namespace

