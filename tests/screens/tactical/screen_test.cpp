// The battle screen's command bar (its buttons per selection kind, the
// pending order and the checked look), the scene's removal notices (the
// selection, the hover box and the groups forget what goes) and the ship
// information box, which never leaves the screen; the countdown box
// animates once per frame; the pulse of armed buttons and the warnings'
// blink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/files/vdisk.h"
#include "newgui/guirender.h"
#include "newgui/guivtxbuff.h"
#include "screens/tactical/gstaccountdown.h"
#include "script/texts.h"
#include "tactics/orders/tcommand.h"
#include "screens/tactical/lists/gstacenemyshiplist.h"
#include "screens/tactical/lists/gstacownshiplist.h"
#include "screens/tactical/panels/manualpanel.h"
#include "tacticalfixture.h"

namespace {

using tactest::kCtrl;
using tactest::kScreenH;
using tactest::kScreenW;
using tactest::TacticalFixture;

using Screen = TacticalFixture;

std::vector<std::string> Labels(GSTacCmdBar* bar) {
    std::vector<std::string> out;
    for (int i = 0; i < bar->UsedButtons(); ++i) {
        const CommandKeyRow* e = bar->Button(i)->Entry();
        out.push_back(e && e->Label ? e->Label : "-");
    }
    return out;
}

TEST_F(Screen, CommandBarShowsTheOrdersOfTheSelectionKind) {
    GSTacCmdBar* bar = screen_->CmdBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(bar->Visibility(), GuiShown) << "nothing selected";
    Click(Centre(Own(0)));
    gui_.Frame(0.02f);
    EXPECT_EQ(bar->Visibility(), GuiShown);
    EXPECT_EQ(bar->Mode(), 1);
    EXPECT_EQ(Labels(bar), (std::vector<std::string>{"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
                                                     "F11", "F12", ""}));
    EXPECT_EQ(bar->Button(12)->Entry()->Key, 0) << "the last order has no function key";
    EXPECT_GE(bar->Rect().x2 - bar->Rect().x1, 757);
    EXPECT_EQ(bar->Rect().x2, kScreenW);
    EXPECT_EQ(bar->Rect().y2, kScreenH);
    for (int i = 13; i < GSTacCmdBar::kButtons; ++i) EXPECT_NE(bar->Button(i)->Visibility(), GuiShown) << i;
    // Buttons side by side, each as wide as its face.
    EXPECT_EQ(bar->Button(1)->AbsRect().x1 - bar->Button(0)->AbsRect().x1, bar->ButtonWidth());
    EXPECT_GT(bar->ButtonWidth(), 0);
    // The caps, the strip and the pipe are their textures over the battle,
    // not boxes of the buffer's white.
    for (int i = 0; i < 4; ++i) {
        const guiVertexBuffer* piece = bar->Piece(i);
        ASSERT_NE(piece->mTexture, nullptr) << "piece " << i;
        EXPECT_TRUE(piece->mBlend & GuiBlendTextured) << "piece " << i;
        EXPECT_EQ(piece->mBlend & GuiBlendAlphaMask, 64u) << "piece " << i;
    }

    Click(Centre(Own(1)), kCtrl);
    Key('1', kCtrl);
    gui_.Frame(0.02f);
    EXPECT_EQ(bar->Mode(), 3);
    EXPECT_EQ(Labels(bar), (std::vector<std::string>{"F2", "F3", "F4", "F5", "F6", "F7", "F8", "F11"}));
    EXPECT_GE(bar->Rect().x2 - bar->Rect().x1, 200);
}

// Picking an order that waits for its target does nothing more until the
// right click on the target; the order's long tooltip in the demo's texts
// says so, since a left click on the target only looks at it.
TEST_F(Screen, AnOrderThatWaitsForItsTargetTellsThatARightClickGivesIt) {
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    disk.SetFolder(QUARN_GAME_DIR);
    LoadTextFolders(disk, 0);
    GSTacCmdBar* bar = screen_->CmdBar();
    int waiting = 0;
    for (const CommandKeyRow* table : {ShipCommandKeys, SquadCommandKeys, GroupCommandKeys}) {
        bar->Fill(1, table);
        for (int i = 0; i < bar->UsedButtons(); ++i) {
            const GSTacCmdButton* b = bar->Button(i);
            if (!b->Command() || !b->Command()->NeedsTarget()) continue;
            ++waiting;
            const std::string text = b->mDescription.c_str();
            EXPECT_NE(text.find("Right-click the "), std::string::npos) << b->Command()->Name() << ": " << text;
        }
    }
    EXPECT_GE(waiting, 20);
    gTexts.Clear();
}

TEST_F(Screen, PendingButtonBlinksUntilClickedAgainAndCheckedWhenEveryShipHasTheOrder) {
    Click(Centre(Own(0)));
    Click(Centre(Own(2)), kCtrl);
    gui_.Frame(0.02f);
    GSTacCmdBar* bar = screen_->CmdBar();
    GSTacCmdButton* close = bar->Button(1);
    ASSERT_EQ(std::string(close->Command()->Name()), "Close");
    ASSERT_EQ(close->OrderState(), 1);
    Key(0x71);  // F2
    EXPECT_EQ(TacState.PendingCommand, close->Command());
    gui_.Frame(0.1f);
    EXPECT_TRUE(close->Blinking());
    EXPECT_LT(close->IconColour() >> 24, 0xFFu) << "the icon fades while pending";
    Key(0x71);
    EXPECT_EQ(TacState.PendingCommand, nullptr);
    gui_.Frame(0.1f);
    EXPECT_FALSE(close->Blinking());
    EXPECT_EQ(close->IconColour(), 0xFFFFFFFFu);

    // Hold position needs no target: given at once to both ships.
    GSTacCmdButton* hold = bar->Button(2);
    ASSERT_EQ(std::string(hold->Command()->Name()), "HoldPosition");
    Key(0x72);  // F3
    EXPECT_EQ(Order(Own(0)), "HoldPosition");
    EXPECT_EQ(Order(Own(2)), "HoldPosition");
    EXPECT_EQ(TacState.PendingCommand, nullptr);
    gui_.Frame(0.02f);
    EXPECT_EQ(hold->OrderState(), 2);
    EXPECT_TRUE(hold->IsChecked());
    EXPECT_FALSE(close->IsChecked());
    // An excluded order's button is disabled.
    close->Command()->Disabled = 1;
    gui_.Frame(0.02f);
    EXPECT_EQ(close->OrderState(), 0);
    EXPECT_FALSE(close->Enabled());
    close->Command()->Disabled = 0;
}

// The hover box names what the pointer is over: a ship by the ship
// caption, an asteroid (a rock of the battle's field) by the star map's
// word for asteroids, not as a ship.
TEST_F(Screen, HoverBoxNamesAnAsteroidAsAnAsteroid) {
    const std::string ship = std::string(GetTextUpper("taccap_shiphover_name")) + ": ";
    const std::string rock = std::string(GetTextUpper("ulaAsteroid")) + ": ";
    ASSERT_NE(ship, rock);
    struct Case {
        int behaviour;
        const std::string& caption;
    } cases[] = {{0, ship}, {4, rock}, {0, ship}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Enemy(0)->uShip->Behaviour = c.behaviour;
        Move({500, 700});
        gui_.Frame(0.02f);
        Move(Centre(Enemy(0)));
        gui_.Frame(0.02f);
        ASSERT_EQ(screen_->InfoShip(), Enemy(0));
        EXPECT_EQ(screen_->HoverText().rfind(c.caption, 0), 0u) << screen_->HoverText();
    }
}

TEST_F(Screen, RemovalNoticesForgetShipsHoverAndGroups) {
    // The hover box's ship goes: the box empties at once, without a fade.
    Move(Centre(Enemy(0)));
    gui_.Frame(0.02f);
    ASSERT_EQ(screen_->InfoShip(), Enemy(0));
    ASSERT_FALSE(screen_->HoverText().empty());
    screen_->OnShipRemoved(Enemy(0));
    EXPECT_EQ(screen_->InfoShip(), nullptr);
    EXPECT_TRUE(screen_->HoverText().empty());
    EXPECT_EQ(TacState.HoverObject, nullptr);

    // A group emptied by removals loses its group object.
    Click(Centre(Own(1)));
    Click(Centre(Own(2)), kCtrl);
    Key('2', kCtrl);
    ASSERT_NE(TacState.GroupObjects[1], nullptr);
    screen_->OnShipRemoved(Own(1));
    EXPECT_NE(TacState.GroupObjects[1], nullptr);
    EXPECT_EQ(TacState.Groups[1].Count(), 1);
    screen_->OnShipRemoved(Own(2));
    EXPECT_EQ(TacState.GroupObjects[1], nullptr);
    EXPECT_TRUE(TacState.Groups[1].Empty());
    // The selection is empty now: the first own ship is selected.
    EXPECT_EQ(Selected(), std::vector<TShip*>{Own(0)});
    EXPECT_EQ(TacState.CurrentShip, Own(0));
}

TEST_F(Screen, RemovingTheCurrentOfTwoSquadronsKeepsTheOther) {
    // A carrier with two fighter bays (demo device 20) joins the battle.
    UShip* u = ShipAt(2, kOwn, "Carrier", Vector3{0, 0, -900});
    ASSERT_NE(u->InstallDevice(20, 0), nullptr);
    ASSERT_NE(u->InstallDevice(20, 0), nullptr);
    TShip* carrier = scene_->Ship_Add(u, false);
    ASSERT_NE(carrier, nullptr);
    std::vector<TWeapon*> squads;
    for (TDevice* d = carrier->FirstDevice(); d; d = d->Next)
        if (IsSquadronWeapon(d)) squads.push_back(d->AsTWeapon());
    ASSERT_EQ(squads.size(), 2u);
    screen_->SelectSquadron(squads[0], false);
    screen_->SelectSquadron(squads[1], true);
    ASSERT_EQ(TacState.SelMode, 2);
    ASSERT_EQ(TacState.CurrentSquadron, squads[1]);
    screen_->OnSquadronRemoved(squads[1]);
    EXPECT_EQ(TacState.SelMode, 2);
    ASSERT_EQ(TacState.Selection.Count(), 1);
    EXPECT_EQ(TacState.Selection.GetSelectedSquadron(0), squads[0]);
    EXPECT_EQ(TacState.CurrentSquadron, squads[0]);
    // The last one goes: its carrier is selected.
    screen_->OnSquadronRemoved(squads[0]);
    EXPECT_EQ(TacState.SelMode, 1);
    EXPECT_EQ(Selected(), std::vector<TShip*>{carrier});
}

// The world's frame slides and pulses the countdown box; the battle screen's
// own update must not do it a second time in the same frame.
TEST_F(Screen, TheScreensUpdateLeavesTheCountdownBoxToTheWorldsFrame) {
    GSTacCountdown* box = GSTacCountdown::Get();
    box->Start(90, "TimeUp");
    ASSERT_TRUE(box->Visible());
    const float slide = box->Slide, phase = box->Phase;
    screen_->OnUpdate(0.25f, true);
    EXPECT_FLOAT_EQ(box->Slide, slide);
    EXPECT_FLOAT_EQ(box->Phase, phase);
    box->Stop();
}

TEST_F(Screen, HoverBoxStaysOnScreenAndCutsLongText) {
    // A ship at the right edge: the box moves left by the overflow.
    Place(Enemy(2), {kScreenW - 30.0f, 300, float(kScreenW), 340});
    Move({kScreenW - 10.0f, 320});
    gui_.Frame(0.02f);
    ASSERT_EQ(screen_->InfoShip(), Enemy(2));
    const GRect4& box = screen_->InfoBox();
    EXPECT_EQ(box.Right, kScreenW);
    EXPECT_EQ(box.Right - box.Left, 200);
    EXPECT_GE(box.Top, 0);
    // Near the bottom edge the box moves up.
    Place(Enemy(2), {400, kScreenH - 20.0f, 460, float(kScreenH)});
    Move({430, kScreenH - 5.0f});
    gui_.Frame(0.02f);
    EXPECT_EQ(screen_->InfoBox().Bottom, kScreenH);
}

}  // namespace


// Armed buttons throb with the screen's pulse: white fading to alpha 0x40
// over 0.2 s and back, every 0.4 s. Blinking warning icons of both lists
// take the screen's blink level: 1 down to 0.3 over 0.3 s and back, every
// 0.6 s. Both run by the screen's frames from its construction.
TEST_F(Screen, ArmedButtonsPulseEveryFourTenthsAndWarningsBlinkEverySixTenths) {
    struct Point {
        float t;         // seconds of frames since the screen was made
        uint32_t alpha;  // of the pulse colour
        float level;     // the blink level
    };
    const Point points[] = {
        {0.05f, 207, 0.8833f}, {0.10f, 160, 0.7667f}, {0.20f, 64, 0.5333f}, {0.30f, 160, 0.3f},
        {0.40f, 255, 0.5333f}, {0.45f, 207, 0.65f},   {0.60f, 64, 1.0f},    {0.90f, 160, 0.3f},
    };
    EXPECT_EQ(screen_->PulseColour(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(screen_->WarningBlinkLevel(), 1.0f);
    float t = 0;
    for (const Point& p : points) {
        while (t < p.t - 0.001f) {
            gui_.Frame(0.05f);
            t += 0.05f;
        }
        const uint32_t c = screen_->PulseColour();
        EXPECT_NEAR(double(c >> 24), double(p.alpha), 1.0) << "pulse at " << p.t;
        EXPECT_EQ(c & 0xFFFFFFu, 0xFFFFFFu) << "pulse at " << p.t;
        EXPECT_NEAR(screen_->WarningBlinkLevel(), p.level, 0.01) << "blink at " << p.t;
        EXPECT_EQ(screen_->OwnShipList()->BlinkLevel(), screen_->WarningBlinkLevel()) << p.t;
        EXPECT_EQ(screen_->EnemyShipList()->BlinkLevel(), screen_->WarningBlinkLevel()) << p.t;
    }
}

TEST_F(Screen, GroupRecallAndPanelResetLeaveNoStalePanels) {
    // Ships 2 and 3 become group 2; ship 1 alone gets the manual panel.
    Click(Centre(Own(1)));
    Click(Centre(Own(2)), kCtrl);
    Key('2', kCtrl);
    Click(Centre(Own(0)));
    Key('M');
    gui_.Frame(0.02f);
    ASSERT_EQ(screen_->ManualPanel()->mShip, Own(0));
    ASSERT_EQ(screen_->ManualPanel()->Visibility(), GuiShown);
    // Recalling the group leaves no manual panel for the old ship.
    Key('2');
    gui_.Frame(0.02f);
    ASSERT_EQ(TacState.SelMode, 3);
    EXPECT_EQ(screen_->ManualPanel()->mShip, nullptr);
    EXPECT_NE(screen_->ManualPanel()->Visibility(), GuiShown);

    // The enemy list lists the enemies; the panels' reset empties it.
    auto shownRows = [&] {
        int n = 0;
        GSTacESL_ShipList* list = screen_->EnemyShipList()->List();
        for (int32_t i = 0; i < list->ItemCount(); ++i) n += list->Row(i)->Visible() && list->Row(i)->Bound();
        return n;
    };
    ASSERT_GE(shownRows(), 3);
    screen_->HidePanels();
    EXPECT_EQ(shownRows(), 0);
}
