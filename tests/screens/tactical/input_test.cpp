// The battle screen's mouse and keys through window messages: click and
// drag thresholds, the box selection, the right-click order, the double
// click in a pause, the number keys and groups (with the client's 2060
// message), deleting a navigation point (3003), placements, named key
// events, the in-game menu taking every message, and the cheat words with
// what they do to the battle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basic/files/options.h"
#include "net/session/gmulti.h"
#include "newgui/editor/guieditor.h"
#include "newgui/fontfixture.h"
#include "newgui/guifont.h"
#include "screens/frontend/gsmpbase.h"
#include "screens/multiplayer/lobby/gameresults.h"
#include "screens/tactical/gstaccountdown.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "tactics/ship/tbattle.h"
#include "tacticalfixture.h"
#include "universe/unpc.h"
#include "universe/uuniverse.h"

namespace {

using tactest::kCtrl;
using tactest::kShift;
using tactest::TacticalFixture;

using Input = TacticalFixture;

TEST_F(Input, LeftAndRightDragThresholds) {
    // A left press on a ship selects it; 9 pixels of movement stay a click,
    // 10 pixels start the box, whose rectangle then decides the selection.
    const guiPoint own0 = Centre(Own(0));
    const struct {
        float dx;
        int dragSeen;
    } left[] = {{9, 0}, {0, 0}, {10, 2}};
    for (const auto& c : left) {
        Keys(0);
        Move(own0);
        Keys(0, true);
        Button(WM_LBUTTONDOWN);
        Move({own0.x, own0.y + c.dx});
        EXPECT_EQ(screen_->DragState(), c.dragSeen) << c.dx;
        Keys(0);
        Button(WM_LBUTTONUP);
        EXPECT_EQ(screen_->DragState(), 0);
    }
    // The 10-pixel box from the ship's centre still overlaps only that ship.
    EXPECT_EQ(Selected(), std::vector<TShip*>{Own(0)});

    // A box over the three own ships selects all three in list order.
    Drag(true, {90, 90}, 100, 400);
    EXPECT_EQ(Selected(), (std::vector<TShip*>{Own(0), Own(1), Own(2)}));

    // Right drags over an enemy: 4 pixels give the offered order, 5 orbit.
    const guiPoint enemy = Centre(Enemy(0));
    Drag(false, enemy, 0, 5);
    EXPECT_EQ(Order(Own(0)), "Idle");
    Drag(false, enemy, 0, 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Order(Own(i)), "Close") << i;
}

TEST_F(Input, RightClickOffersCloseOnEnemiesGuardOnOwnShipsAndKeepsPendingOnSpace) {
    for (int i = 0; i < 3; ++i) ASSERT_NE(Own(i)->Warnings, nullptr);
    Click(Centre(Own(0)));
    Click(Centre(Own(1)), kCtrl);
    ASSERT_EQ(Selected(), (std::vector<TShip*>{Own(0), Own(1)}));
    RightClick(Centre(Enemy(1)));
    EXPECT_EQ(Order(Own(0)), "Close");
    EXPECT_EQ(Order(Own(1)), "Close");
    EXPECT_EQ(Order(Own(2)), "Idle") << "not selected";
    EXPECT_NE(Own(0)->Warnings->Find(86), nullptr);
    EXPECT_NE(Own(1)->Warnings->Find(86), nullptr);
    EXPECT_EQ(Own(2)->Warnings->Find(86), nullptr);

    Click(Centre(Own(0)));
    RightClick(Centre(Own(2)));
    EXPECT_EQ(Order(Own(0)), "Guard");

    // A pending order survives a right click on empty space.
    TCommand* hold = FindCommand("Close");
    TacState.PendingCommand = hold;
    RightClick({500, 700});
    EXPECT_EQ(TacState.PendingCommand, hold);
}

TEST_F(Input, DoubleClickCountsInPauseHoweverLongApart) {
    scene_->Paused = false;
    Key(' ');
    ASSERT_TRUE(scene_->Paused);
    EXPECT_TRUE(screen_->PauseShown());
    scene_->LookedAt = nullptr;
    Click(Centre(Own(1)));
    // The battle clock stands still in the pause: a second click long after
    // is still a double click.
    gui_.Send(WM_LBUTTONDBLCLK, 0, MakeMouseLParam(int(Centre(Own(1)).x), int(Centre(Own(1)).y)));
    EXPECT_EQ(scene_->LookedAt, Own(1));
    // Running, two seconds and more between the clicks are too long.
    Key(' ');
    scene_->LookedAt = nullptr;
    Click(Centre(Own(2)));
    scene_->Time += 2.5;
    gui_.Send(WM_LBUTTONDBLCLK, 0, MakeMouseLParam(int(Centre(Own(2)).x), int(Centre(Own(2)).y)));
    EXPECT_EQ(scene_->LookedAt, nullptr);
}

TEST_F(Input, NumberKeysSelectAndToggleAndGroupsStore) {
    ASSERT_EQ(Own(0)->Index, 1);
    ASSERT_EQ(Own(1)->Index, 2);
    Key('2', kShift);  // 0x10032
    EXPECT_EQ(Selected(), std::vector<TShip*>{Own(1)});
    Key('1', kShift);
    EXPECT_EQ(Selected(), std::vector<TShip*>{Own(0)}) << "Shift+number replaces";
    Key('2', kShift | kCtrl);
    EXPECT_EQ(Selected(), (std::vector<TShip*>{Own(0), Own(1)})) << "Ctrl+Shift+number adds";
    Key('1', kShift | kCtrl);
    EXPECT_EQ(Selected(), std::vector<TShip*>{Own(1)}) << "and takes out again";

    // One ship is no group.
    Key('1', kCtrl);
    EXPECT_EQ(TacState.SelMode, 1);
    EXPECT_EQ(TacState.GroupObjects[0], nullptr);

    Key('3', kShift | kCtrl);
    Key('2', kCtrl);
    EXPECT_EQ(TacState.SelMode, 3);
    EXPECT_EQ(TacState.SelGroup, 1);
    ASSERT_NE(TacState.GroupObjects[1], nullptr);
    EXPECT_TRUE(TacState.GroupObjects[1]->Contains(Own(1)));
    EXPECT_TRUE(TacState.GroupObjects[1]->Contains(Own(2)));
    Key('1', kShift);
    EXPECT_EQ(TacState.SelMode, 1);
    Key('2');
    EXPECT_EQ(TacState.SelMode, 3);
    EXPECT_EQ(Selected(), (std::vector<TShip*>{Own(1), Own(2)}));
    // A group order right-clicked on an enemy reaches every member.
    RightClick(Centre(Enemy(0)));
    EXPECT_EQ(Order(Own(1)), "Close_Group");
    EXPECT_EQ(Order(Own(2)), "Close_Group");
}

TEST_F(Input, ClientStoresAGroupOfSixteenInThirtySevenBytes) {
    shiptest::RecordingNet net;
    net.host = false;
    net.client = true;
    net.localSlot = 1;
    std::vector<TShip*> own{Own(0), Own(1), Own(2)};
    for (int i = 0; i < 15; ++i) {
        TShip* s = scene_->Ship_CreateOfClass(1, kOwn, location_);
        ASSERT_NE(s, nullptr);
        own.push_back(s);
    }
    TacState.NoCameraTurn = true;
    for (size_t i = 0; i < own.size(); ++i) screen_->SelectShip(own[i], i > 0);
    ASSERT_EQ(TacState.Selection.Count(), 18);
    SetTNetLink(&net);
    Key('1', kCtrl);
    SetTNetLink(nullptr);
    ASSERT_EQ(net.sent.size(), 1u);
    const std::vector<uint8_t>& m = net.sent[0];
    ASSERT_EQ(m.size(), 37u);
    EXPECT_EQ(m[0] | m[1] << 8, 2060);
    EXPECT_EQ(m[2], 1) << "the player's side";
    EXPECT_EQ(m[3], 0) << "group 1 is index 0";
    EXPECT_EQ(m[4], 16) << "the message holds 16 ships";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[size_t(5 + 2 * i)] | m[size_t(6 + 2 * i)] << 8, UnitNumber(own[size_t(i)]));
    // The client's group keeps those 16, as the host's will.
    EXPECT_EQ(TacState.Groups[0].Count(), 16);
    EXPECT_EQ(TacState.Selection.Count(), 16);
}

TEST_F(Input, DeleteRemovesTheTargetNavPointOrAsksTheHost) {
    // N, a move and N released place a point.
    Keys(0);
    gui_.KeyDown('N');
    Move({500, 400});
    gui_.KeyUp('N');
    TShip* nav = nullptr;
    for (TShip* s = scene_->Ships.First; s; s = s->Next)
        if (std::strncmp(s->GetName(), "NavPoint.", 9) == 0) nav = s;
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->PlayerDeletable);
    scene_->TargetShip = nav;
    shiptest::RecordingNet net;
    net.host = false;
    net.client = true;
    SetTNetLink(&net);
    Key(0x2E);
    SetTNetLink(nullptr);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0], (std::vector<uint8_t>{0xBB, 0x0B, uint8_t(UnitNumber(nav) & 0xFF),
                                                 uint8_t(UnitNumber(nav) >> 8)}));
    EXPECT_FALSE(nav->DeleteRequested);
    Key(0x2E);
    EXPECT_TRUE(nav->DeleteRequested) << "single player: the point goes";
    // An enemy ship is not the player's to delete.
    scene_->TargetShip = Enemy(0);
    Key(0x2E);
    EXPECT_FALSE(Enemy(0)->DeleteRequested);
}

TEST_F(Input, NavPointPlacementStopsAtTenPoints) {
    const float yellow[4] = {1, 1, 0, 1};
    for (int i = 0; i < 9; ++i)
        ASSERT_NE(scene_->Ship_AddNavigPoint("NavPoint", Vector3{float(i), 0, 0}, yellow, kOwn, 0, true, false),
                  nullptr);
    Keys(0);
    gui_.KeyDown('N');
    EXPECT_EQ(screen_->DragState(), 3) << "nine points: a tenth may be placed";
    Move({400, 300});
    gui_.KeyUp('N');
    EXPECT_EQ(screen_->DragState(), 0);
    EXPECT_EQ(scene_->CountNavigPoints(kOwn), 10);
    gui_.KeyDown('N');
    EXPECT_EQ(screen_->DragState(), 0) << "ten points: N does nothing";
    gui_.KeyUp('N');
    EXPECT_EQ(scene_->CountNavigPoints(kOwn), 10);
}

TEST_F(Input, UnhandledKeysRaiseNamedEventsAndTheMenuTakesEverything) {
    auto rules = std::make_unique<cRuleSet>();
    ScriptTextReader r(
        "Rule Event J Action \"U:J := U:J + 1\" end\n"
        "Rule Event Ctrl_J Action \"U:CJ := U:CJ + 1\" end\n"
        "Rule Event Cheat3 Action \"U:C3 := U:C3 + 1\" end\n",
        "story.rules");
    ASSERT_TRUE(rules->Load(r));
    cRuleSet* saved = universe_->Story.Rules;
    universe_->Story.Rules = rules.get();
    scene_->RulesActive = true;
    auto counter = [this](const char* name) {
        float v = 0;
        global_->GetVar(name, v);
        return v;
    };
    const float j0 = counter("J");
    Key('J');
    Key('J', kCtrl);
    Key(0x63, kCtrl);  // Ctrl+Numpad3: the cheat event, then its own name
    EXPECT_EQ(counter("J"), j0 + 1);
    EXPECT_EQ(counter("CJ"), 1);
    EXPECT_EQ(counter("C3"), 1);

    // With the in-game menu open no key or click reaches the battle.
    screen_->OpenIngameMenu();
    Key('J');
    Key(' ');
    Click(Centre(Own(0)));
    EXPECT_EQ(counter("J"), j0 + 1);
    EXPECT_FALSE(scene_->Paused);
    EXPECT_TRUE(TacState.Selection.Empty());
    universe_->Story.Rules = saved;
}

}  // namespace

namespace {

// In a multiplayer battle Enter opens the chat input, sends its text
// (emptied, still open) and hides it when empty; Esc empties and hides a
// focused input before it leaves for the lobby; a line the session
// receives shows among the five newest; Tab shows and hides the results.
TEST_F(Input, MultiplayerChatKeysLinesAndTheResultsKey) {
    constexpr uint32_t kEnter = 0x0D, kEsc = 0x1B, kTab = 0x09;
    scene_->Multiplayer = true;
    guiEditor* input = screen_->ChatInput();
    ASSERT_NE(input, nullptr);
    EXPECT_NE(input->Visibility(), GuiShown);
    Key(kEnter);
    EXPECT_EQ(input->Visibility(), GuiShown);
    EXPECT_TRUE(input->Focused());
    input->SetText("hello");
    Key('A');  // typing, not "select all"
    EXPECT_TRUE(TacState.Selection.Empty());
    Key(kEnter);
    EXPECT_STREQ(input->Text().c_str(), "");
    EXPECT_EQ(input->Visibility(), GuiShown);
    Key(kEnter);
    EXPECT_NE(input->Visibility(), GuiShown);
    Key(kEnter, kCtrl);
    EXPECT_EQ(input->Visibility(), GuiShown);
    input->SetText("half a line");
    GSTactical::ReturnMode = 0;
    Key(kEsc);
    EXPECT_NE(input->Visibility(), GuiShown);
    EXPECT_STREQ(input->Text().c_str(), "");
    EXPECT_EQ(GSTactical::ReturnMode, 0) << "the first Esc only closed the chat";

    // Six lines arrive: the five newest show, the newest first.
    for (int i = 1; i <= 6; ++i) ChatHistory().Append(uint32_t(i), "Vela", ("line " + std::to_string(i)).c_str());
    screen_->OnUpdate(0.1f, true);
    EXPECT_EQ(screen_->ChatLineShown(0), std::make_pair(std::string("Vela"), std::string("line 6")));
    EXPECT_EQ(screen_->ChatLineShown(4), std::make_pair(std::string("Vela"), std::string("line 2")));
    // They fade after their time and go.
    for (int i = 0; i < 130; ++i) screen_->OnUpdate(0.1f, true);
    EXPECT_EQ(screen_->ChatLineShown(0).second, "");

    Key(kTab);
    ASSERT_NE(screen_->GameResults(), nullptr);
    EXPECT_TRUE(screen_->GameResults()->Shown());
    Key(kTab);
    EXPECT_FALSE(screen_->GameResults()->Shown());
    ChatHistory().Clear();
    scene_->Multiplayer = false;
}

// The chat lines stack upwards from 160 pixels above the bottom, each as
// high as its text wrapped beside the name: a long line takes several text
// lines, and a line break of the rich-text markup one more.
TEST_F(Input, ChatLinesWrapBesideTheirSenders) {
    // A font of 3 to 5 pixel wide characters, lines 10 pixels apart.
    const std::string pages = fontfix::MakePages(1);
    guiFont font(nullptr, reinterpret_cast<const uint8_t*>(pages.data()), pages.size(), 1.0f);
    guiFont* const savedSmall = GuiFontSmall;
    GuiFontSmall = &font;
    scene_->Multiplayer = true;
    const float bottom = float(tactest::kScreenH) - 160;
    auto shown = [&](const std::vector<std::string>& texts) {
        for (const std::string& t : texts) ChatHistory().Append(1, "Vela", t.c_str());
        screen_->OnUpdate(0.01f, true);
        std::vector<float> heights;
        float below = bottom;
        for (int i = 0; i < int(texts.size()); ++i) {
            heights.push_back(below - screen_->ChatLineTop(i));
            below = screen_->ChatLineTop(i);
        }
        return heights;  // the newest first
    };
    const std::vector<float> one = shown({"short", "short too"});
    ASSERT_EQ(one.size(), 2u);
    EXPECT_GT(one[0], 4);
    EXPECT_FLOAT_EQ(one[0], one[1]) << "one text line each";
    std::string longLine;
    while (longLine.size() < 200) longLine += "wrapping words ";
    const std::vector<float> wrapped = shown({"short", longLine, "two\\nlines"});
    ASSERT_EQ(wrapped.size(), 3u);
    EXPECT_FLOAT_EQ(wrapped[2], one[0]);
    EXPECT_GT(wrapped[1], one[0] + 5) << "200 characters do not fit into 500 pixels";
    EXPECT_FLOAT_EQ(wrapped[0], wrapped[1]) << "the markup's line break: two lines as well";
    ChatHistory().Clear();
    scene_->Multiplayer = false;
    screen_->OnUpdate(0.01f, true);
    GuiFontSmall = savedSmall;
}

// A line typed into the battle's chat is sent as chat message 3000; the
// host sends only while its chat is on (the lobby's toggle), a player
// whatever its own switch says. The input empties in every case.
TEST_F(Input, TheHostSendsChatOnlyWhileItsChatIsOn) {
    constexpr uint32_t kEnter = 0x0D;
    class Link : public TNetLink {
    public:
        bool host = true;
        bool HostSession() const override { return host; }
        bool InSession() const override { return true; }
        bool IsClient() const override { return !host; }
        void Append(const uint8_t*, size_t) override {}
        void Send(const uint8_t*, size_t) override {}
    } link;
    class Session : public GMulti {
    public:
        using GMulti::GMulti;
        bool IsActive() const override { return true; }
        void Send(const uint8_t* m, size_t n) override { Sent.emplace_back(reinterpret_cast<const char*>(m + 7), n - 8); }
        NetEndpoint* GetDirectPlay() override { return nullptr; }
        std::vector<std::string> Sent;
    };
    Session session;
    GMulti* const saved = gMulti;
    session.Init();
    session.Local.PlayerId = 11;
    session.Block.Players[0].PlayerId = 11;
    session.Block.Players[0].Team = 1;
    SetTNetLink(&link);
    const uint32_t chatWas = Options::Block.Multiplayer.ChatEnabled;
    scene_->Multiplayer = true;
    struct Case {
        bool host, chatOn, sent;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, false, true}};
    guiEditor* input = screen_->ChatInput();
    ASSERT_NE(input, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host ? "host" : "player") + (c.chatOn ? ", chat on" : ", chat off"));
        link.host = c.host;
        Options::Block.Multiplayer.ChatEnabled = c.chatOn ? 1 : 0;
        session.Sent.clear();
        if (input->Visibility() != GuiShown) Key(kEnter);
        ASSERT_TRUE(input->Focused());
        input->SetText("hello");
        Key(kEnter);
        EXPECT_EQ(session.Sent, c.sent ? std::vector<std::string>{"hello"} : std::vector<std::string>{});
        EXPECT_STREQ(input->Text().c_str(), "");
    }
    Options::Block.Multiplayer.ChatEnabled = chatWas;
    scene_->Multiplayer = false;
    SetTNetLink(nullptr);
    gMulti = saved;
}

TEST_F(Input, DebugPageKeysStepWithWrapAndChooseTheShip) {
    constexpr uint32_t kUp = 0x26, kDown = 0x28;
    EXPECT_EQ(screen_->DebugChoice().page, 0);
    struct Step {
        uint32_t vk;
        int page;
    };
    const Step steps[] = {{kUp, 12}, {kUp, 11}, {kDown, 12}, {kDown, 0}, {kDown, 1}};
    for (const Step& s : steps) {
        Key(s.vk, kCtrl);
        EXPECT_EQ(screen_->DebugChoice().page, s.page) << (s.vk == kUp ? "Ctrl+Up" : "Ctrl+Down");
    }
    EXPECT_TRUE(screen_->DebugChoice().fromSelection);
    Key(kUp, kCtrl | kShift);
    EXPECT_FALSE(screen_->DebugChoice().fromSelection) << "Shift+Ctrl+Up: the focused enemy";
    EXPECT_EQ(screen_->DebugChoice().page, 1);
    Key(kDown, kCtrl | kShift);
    EXPECT_TRUE(screen_->DebugChoice().fromSelection) << "Shift+Ctrl+Down: the first selected own ship";
}

// The in-game menu stops the battle's time, fast time or not, and with it
// the countdown; the battle screen shown again (Resume, or back from the
// save screen) or the conversation coming back starts it again.
TEST_F(Input, TheInGameMenuStopsTheBattleClockUntilTheBattleShowsAgain) {
    scene_->FastMode = true;
    const auto savedClock = GSTacCountdown::BattleClock;
    GSTacCountdown::BattleClock = [] { return tScene ? tScene->Time : 0.0; };
    GSTacCountdown* box = GSTacCountdown::Get();
    box->Start(60, "TimeUp");
    // One frame: the battle's time gained, with the countdown stepped too.
    auto frame = [&] {
        const double before = scene_->Time;
        scene_->Process(0.5f);
        box->Update(0.5f);
        return scene_->Time - before;
    };
    EXPECT_GT(frame(), 0);
    const struct {
        const char* how;
        void (*reopen)(GSTactical* screen);
    } ways[] = {
        {"resume", [](GSTactical* screen) {
             guiScreen::ActiveScreen = nullptr;  // the menu's screen was shown meanwhile
             screen->Show(false);
         }},
        {"conversation", [](GSTactical* screen) { screen->RefreshDialog(); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.how);
        screen_->OpenIngameMenu();
        EXPECT_TRUE(scene_->MenuPaused);
        const double remaining = box->Remaining;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(), 0);
        EXPECT_EQ(box->Remaining, remaining);
        w.reopen(screen_.get());
        EXPECT_FALSE(scene_->MenuPaused);
        EXPECT_GT(frame(), 0);
        EXPECT_LT(box->Remaining, remaining);
    }
    box->Stop();
    GSTacCountdown::BattleClock = savedClock;
}

}  // namespace

namespace {

// What the two scene-wide cheats do to the battle: whether the player's
// ship takes hull damage (an enemy always does), and the battle's
// unlimited-ammunition switch.
struct CheatEffects {
    bool protectedSide;
    bool unlimitedAmmo;
};

class Cheats : public TacticalFixture {
protected:
    CheatEffects Effects() {
        CheatEffects e{};
        const float ownHull = Own(0)->HullPoints(), enemyHull = Enemy(0)->HullPoints();
        Own(0)->ApplyDamage(1, 0, nullptr, nullptr, nullptr, 1);
        Enemy(0)->ApplyDamage(1, 0, nullptr, nullptr, nullptr, 1);
        EXPECT_GT(Enemy(0)->HullPoints(), enemyHull) << "the enemy is never protected";
        e.protectedSide = Own(0)->HullPoints() == ownHull;
        // The battle's switch that every shot reads after it took its rounds.
        e.unlimitedAmmo = scene_->UnlimitedAmmo;
        return e;
    }
    UNPC* Captain(TShip* ship, int level, int skill) {
        auto* n = new UNPC;
        EXPECT_TRUE(n->Init());
        n->CrewLevel = level;
        n->Skill[0] = n->Skill[1] = skill;
        n->Skill[2] = kSkillMax;
        n->SetParent(ship->uShip, 0);
        ship->uShip->Captain = n;
        ship->UpdateCrewBonuses();
        return n;
    }
};

// A captain's change of a ship that is the only one selected selects it
// again (its panels show the new values: a mode that a new selection ends
// ends); with more ships selected, or for a ship not selected, the
// selection stays as it is.
TEST_F(Cheats, ACrewChangeSelectsTheOnlySelectedShipAgain) {
    const TScreenHooks before = GetTScreenHooks();
    TScreenHooks hooks = before;
    hooks.RefreshSelection = GSTactical::RefreshSelection;
    SetTScreenHooks(hooks);
    const struct {
        const char* what;
        std::vector<int> selected;
        int changed;
        bool selectedAgain;
    } cases[] = {
        {"the only selected ship", {0}, 0, true},
        {"one of two selected ships", {0, 1}, 0, false},
        {"a ship not selected", {0}, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TShip*> selection;
        for (size_t i = 0; i < c.selected.size(); ++i) {
            screen_->SelectShip(Own(c.selected[i]), i > 0);
            selection.push_back(Own(c.selected[i]));
        }
        TacState.ManualMoveMode = 2;
        Captain(Own(c.changed), 2, 5);
        EXPECT_EQ(TacState.ManualMoveMode, c.selectedAgain ? 0 : 2);
        EXPECT_EQ(Selected(), selection);
    }
    SetTScreenHooks(before);
}

// The two scene-wide words toggle their switch, the combined word sets both
// to the opposite of invulnerability; each is announced in upper case and
// the battle feels it.
TEST_F(Cheats, TheSceneWideWordsSwitchProtectionAndAmmunition) {
    EXPECT_EQ(Effects().protectedSide, false);
    const struct {
        const char* word;
        CheatEffects after;
        const char* flash;
    } cases[] = {
        {"qxj", {true, false}, "INVULNERABILITY ON"},
        {"ZVQ", {true, true}, "UNLIMITED AMMUNITION ON"},
        {"QXJ", {false, true}, "INVULNERABILITY OFF"},
        // By the invulnerability switch alone: both on, with ammunition
        // already on.
        {"xjz", {true, true}, "INVULNERABILITY AND UNLIMITED AMMUNITION ON"},
        {"XJZ", {false, false}, "INVULNERABILITY AND UNLIMITED AMMUNITION OFF"},
        {"Zvq", {false, true}, "UNLIMITED AMMUNITION ON"},
        {"zvq", {false, false}, "UNLIMITED AMMUNITION OFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_TRUE(screen_->OnTypedCommand(c.word));
        const CheatEffects e = Effects();
        EXPECT_EQ(e.protectedSide, c.after.protectedSide);
        EXPECT_EQ(e.unlimitedAmmo, c.after.unlimitedAmmo);
        EXPECT_STREQ(screen_->FlashText().c_str(), c.flash);
    }
    EXPECT_FALSE(screen_->OnTypedCommand("QXZ")) << "not a word";
    EXPECT_FALSE(screen_->OnTypedCommand("QXJQ"));

    // In a multiplayer battle no word is taken.
    scene_->Multiplayer = true;
    EXPECT_FALSE(screen_->OnTypedCommand("QXJ"));
    EXPECT_FALSE(screen_->OnTypedCommand("XJZ"));
    scene_->Multiplayer = false;
    const CheatEffects e = Effects();
    EXPECT_FALSE(e.protectedSide);
    EXPECT_FALSE(e.unlimitedAmmo);
}

// The crew words act on the captains of the selected ships only, and the
// ships' crew values follow; without a ship selection they do nothing.
TEST_F(Cheats, TheCrewWordsPromoteAndTrainTheSelectedShipsCaptains) {
    UNPC* first = Captain(Own(0), 1, 3);
    UNPC* second = Captain(Own(1), kCrewLevelCount, 9);
    UNPC* other = Captain(Own(2), 2, 5);
    ASSERT_EQ(Own(0)->CrewLevel, 1);

    // Nothing selected: taken, but nobody changes and nothing is announced.
    for (const char* word : {"VQX", "JZQ"}) {
        EXPECT_TRUE(screen_->OnTypedCommand(word));
        EXPECT_STREQ(screen_->FlashText().c_str(), "");
    }
    EXPECT_EQ(first->CrewLevel, 1);
    EXPECT_EQ(first->Skill[0], 3);

    screen_->SelectShip(Own(0), false);
    screen_->SelectShip(Own(1), true);
    ASSERT_EQ(Selected(), (std::vector<TShip*>{Own(0), Own(1)}));
    const float weaponFactor = Own(0)->CrewWeaponFactor;

    const struct {
        const char* word;
        const char* flash;
        int firstLevel, firstSkill, secondLevel, secondSkill;
    } cases[] = {
        // A promotion raises the skills too; the top level stays the top.
        {"vqx", "CREW LEVEL INCREASED", 2, 4, kCrewLevelCount, 10},
        // Training stops at 10.
        {"jzq", "SKILLS INCREASED", 2, 5, kCrewLevelCount, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_TRUE(screen_->OnTypedCommand(c.word));
        EXPECT_STREQ(screen_->FlashText().c_str(), c.flash);
        EXPECT_EQ(first->CrewLevel, c.firstLevel);
        EXPECT_EQ(first->Skill[0], c.firstSkill);
        EXPECT_EQ(first->Skill[1], c.firstSkill);
        EXPECT_EQ(first->Skill[2], kSkillMax);
        EXPECT_EQ(second->CrewLevel, c.secondLevel);
        EXPECT_EQ(second->Skill[0], c.secondSkill);
        // The battle ships' crew values were recomputed.
        EXPECT_EQ(Own(0)->CrewLevel, c.firstLevel);
        EXPECT_EQ(Own(1)->CrewLevel, c.secondLevel);
    }
    EXPECT_GT(Own(0)->CrewWeaponFactor, weaponFactor) << "the better weapon skill counts";
    // The unselected ship's captain is untouched.
    EXPECT_EQ(other->CrewLevel, 2);
    EXPECT_EQ(other->Skill[0], 5);
    EXPECT_EQ(Own(2)->CrewLevel, 2);
}

}  // namespace
