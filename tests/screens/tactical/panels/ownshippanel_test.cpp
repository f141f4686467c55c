// The own ship panel: its head for one ship, several ships and a stored
// group, the hull and shield bars, the energy rows and their mode buttons
// (also as a multiplayer client), the fire and behaviour switches on every
// shown ship, and the crew cards beside the panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/neighbours.h"
#include "panelfixture.h"
#include "screens/frame/gdialogwnd.h"
#include "screens/tactical/panels/panelsupport.h"
#include "universe/unpcmanager.h"
#include "tactics/scene/tscene.h"

namespace {

using paneltest::PanelFixture;
using tactest::kCtrl;
using tactest::kScreenH;

using OwnShipPanel = PanelFixture;

TEST_F(OwnShipPanel, HeadShowsTheShipTheCountOrTheGroupAndHidesWhenEmpty) {
    GSTacOSP_Head* head = osp_->Head();
    const float switchH = head->Switch()->Rect().y2 - head->Switch()->Rect().y1;
    ASSERT_GT(switchH, 0);

    // Through the screen: two ships clicked, then stored as the third group.
    Click(Centre(Own(0)));
    Click(Centre(Own(1)), kCtrl);
    gui_.Frame(0.02f);
    EXPECT_EQ(osp_->Visibility(), GuiShown);
    EXPECT_EQ(osp_->GroupNumber(), 0);
    EXPECT_EQ(head->Caption(), Format("taccap_OSP_HdrMulti", 2));
    EXPECT_EQ(head->TotalHeight(), 14 + switchH) << "several ships: no icons, bars or crew";
    EXPECT_EQ(head->CrewCount(), 0);
    EXPECT_NE(head->Portrait()->Visibility(), GuiShown);
    Key('3', kCtrl);
    gui_.Frame(0.02f);
    EXPECT_EQ(osp_->GroupNumber(), 3);
    EXPECT_EQ(head->Caption(), Format("taccap_OSP_HdrGrp", 3));
    EXPECT_EQ(osp_->Rect().y2, kScreenH);

    // One ship: its name as the player knows it (not its id), a taller
    // head with icons and bars.
    Own(2)->uShip->DisplayName = "Vigil";
    Click(Centre(Own(2)));
    gui_.Frame(0.02f);
    ASSERT_EQ(osp_->Ship(), Own(2));
    EXPECT_EQ(head->Caption(), "Vigil");
    EXPECT_GT(head->TotalHeight(), 14 + switchH);

    // An empty list hides the panel and forgets the group.
    Show({Own(0), Own(1)}, 2);
    osp_->SetShips({}, 4);
    EXPECT_EQ(osp_->GroupNumber(), 0);
    EXPECT_NE(osp_->Visibility(), GuiShown);
    EXPECT_EQ(osp_->Ship(), nullptr);
}

TEST_F(OwnShipPanel, HullAndShieldBarsFollowTheShip) {
    TShip* s = Own(0);
    ASSERT_GT(s->HPmax(), 0);
    ASSERT_NE(s->ShieldDevice, nullptr);
    struct Case {
        float damage, value;
        int state;
    };
    for (const Case& c : {Case{0.5f, 0.5f, GuiGaugeWarning}, Case{0.7f, 0.3f, GuiGaugeCritical},
                          Case{0.0f, 1.0f, GuiGaugeNormal}}) {
        s->SetHullPoints(c.damage * s->HPmax());
        Show({s});
        guiQuarnProgressBar& bar = osp_->Head()->HullBar();
        EXPECT_NEAR(bar.mValue, c.value, 1e-4) << c.damage;
        EXPECT_EQ(bar.mState, c.state) << c.damage;
        const float inner = bar.mRect.x2 - bar.mRect.x1 - bar.mInsets.x1 - bar.mInsets.x2;
        EXPECT_NEAR(bar.FillWidth(), inner * c.value, 1.0f) << "the filled pixels, damage " << c.damage;
    }
    // The shield: its integrity while it works, empty when switched off.
    const UDeviceType* st = s->ShieldDevice->DevType();
    ASSERT_GT(st->v.shield.MaxIntegrity, 0);
    s->ShieldDevice->SetActive(true, false);
    s->ShieldDevice->Integrity = 0.25f * st->v.shield.MaxIntegrity;
    gui_.Frame(0.02f);
    EXPECT_NEAR(osp_->Head()->ShieldBar().mValue, 0.25f, 1e-4);
    s->ShieldDevice->SetActive(false, false);
    gui_.Frame(0.02f);
    EXPECT_EQ(osp_->Head()->ShieldBar().mValue, 0.0f);

    // Without a shield device: no shield bar, no shield row, a shorter head.
    const float withShield = osp_->Head()->TotalHeight();
    const float energyWith = osp_->Energy()->Rect().y2 - osp_->Energy()->Rect().y1;
    TShield* shield = s->ShieldDevice;
    s->ShieldDevice = nullptr;
    Show({s});
    const float barH = osp_->Head()->ShieldBar().mRect.y2 - osp_->Head()->ShieldBar().mRect.y1;
    EXPECT_FALSE(osp_->Head()->ShowsShieldBar());
    EXPECT_EQ(osp_->Head()->TotalHeight(), withShield - barH - 2);
    EXPECT_NE(osp_->Energy()->Row(1)->Visibility(), GuiShown);
    EXPECT_LT(osp_->Energy()->Rect().y2 - osp_->Energy()->Rect().y1, energyWith);
    s->ShieldDevice = shield;
}

TEST_F(OwnShipPanel, EnergyRowsShowTheModeAndTheUseOverThreeGauges) {
    TShip* s = Own(0);
    Show({s});
    GSTacOSP_EnergyBar* weapons = osp_->Energy()->Row(2);
    ASSERT_EQ(weapons->Category(), 1);
    struct Case {
        int mode;
        float base, used;
        int lit;
        float gauges[3];
    };
    for (const Case& c : {Case{2, 10, 18, 2, {1, 0.5f, 0.3f}}, Case{1, 10, 12, 1, {1, 0.2f, 0}},
                          Case{0, 0, 5, 0, {0, 0, 0}}}) {
        s->ConsumptionType[1] = c.mode;
        s->CategoryOutput[1] = c.base;
        s->Consumption[1] = c.used;
        gui_.Frame(0.02f);
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(weapons->Button(b)->LedLit(), b == c.lit) << "mode " << c.mode << " button " << b;
            EXPECT_NEAR(weapons->Button(b)->Gauge().mValue, c.gauges[b], 1e-4) << "mode " << c.mode << " gauge " << b;
            EXPECT_FALSE(std::isnan(weapons->Button(b)->Gauge().mValue));
        }
    }
    // No reserve capacity: an empty reserve bar, never NaN.
    s->TotalReserveCap = 0;
    s->TotalReserve = 0;
    gui_.Frame(0.02f);
    EXPECT_EQ(osp_->Energy()->ReserveBar().mValue, 0.0f);
    s->TotalReserveCap = 100;
    s->TotalReserve = 40;
    gui_.Frame(0.02f);
    EXPECT_NEAR(osp_->Energy()->ReserveBar().mValue, 0.4f, 1e-4);
}

TEST_F(OwnShipPanel, AModeClickSwitchesAutomaticOffAndSetsTheModeOnEveryShownShip) {
    const std::vector<TShip*> three = {Own(0), Own(1), Own(2)};
    Show(three);
    GSTacOSP_EnergyBar* weapons = osp_->Energy()->Row(2);
    for (TShip* s : three) s->AutoConsType[1] = 1, s->ConsumptionType[1] = 0;
    weapons->Button(1)->Click();
    for (TShip* s : three) {
        EXPECT_EQ(s->AutoConsType[1], 0) << s->GetName();
        EXPECT_EQ(s->ConsumptionType[1], 1) << s->GetName();
    }
    EXPECT_EQ(weapons->Mode(), 1.5f);
    gui_.Frame(0.02f);
    EXPECT_TRUE(weapons->Button(1)->LedLit()) << "several ships keep the clicked mode";
    for (int b = 0; b < 3; ++b) EXPECT_EQ(weapons->Button(b)->Gauge().mValue, 0.0f) << "no level for several ships";

    // A multiplayer client asks the host: a pair of requests per ship, the
    // ships unchanged until the host's state returns.
    net_.host = false;
    net_.client = true;
    SetTNetLink(&net_);
    for (TShip* s : three) s->AutoConsType[3] = 1, s->ConsumptionType[3] = 0;
    osp_->Energy()->Row(3)->Button(2)->Click();
    EXPECT_EQ(shiptest::RecordingNet::Ids(net_.sent), (std::vector<int>{3008, 3010, 3008, 3010, 3008, 3010}));
    for (TShip* s : three) {
        EXPECT_EQ(s->AutoConsType[3], 1);
        EXPECT_EQ(s->ConsumptionType[3], 0);
    }
}

TEST_F(OwnShipPanel, FirePanelCountsAndReleasesForEveryShownShip) {
    // Pulse lasers end as kind 1 and count their units: the torpedo row.
    TWeapon* a = WeaponOf(Own(0), 1);
    TWeapon* b = WeaponOf(Own(1), 1);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->EndPhase().Kind, 1);
    Type(1).v.weapon.CountDec = 1;
    a->SetAmmo(4);
    b->SetAmmo(6);
    Show({Own(0), Own(1)});
    GSTacOSP_TorpedoPanel* fire = osp_->Fire();
    EXPECT_EQ(fire->TorpedoCount(), 10);
    EXPECT_EQ(fire->MissileCount(), 0);
    EXPECT_TRUE(fire->TorpedoButton()->Enabled());
    EXPECT_FALSE(fire->MissileButton()->Enabled());
    Type(1).v.weapon.CountDec = 0;
    gui_.Frame(0.02f);
    EXPECT_EQ(fire->TorpedoCount(), 0) << "a type that does not count its units";
    EXPECT_FALSE(fire->TorpedoButton()->Enabled());

    // One of three forbids torpedoes: unchecked ("No"); a click allows all.
    Type(1).v.weapon.CountDec = 1;
    const std::vector<TShip*> three = {Own(0), Own(1), Own(2)};
    Show(three);
    for (TShip* s : three) ASSERT_NE(s->AIUnit, nullptr);
    Own(1)->FireFlags[0] = 0;
    EXPECT_FALSE(fire->TorpedoButton()->IsChecked());
    EXPECT_EQ(std::string(fire->TorpedoButton()->Look(1).Caption.c_str()), GetText("taccap_OSP_No"));
    fire->TorpedoButton()->OnClick();
    for (TShip* s : three) EXPECT_EQ(s->FireFlags[0], 1) << s->GetName();
    EXPECT_TRUE(fire->TorpedoButton()->IsChecked());
    fire->TorpedoButton()->OnClick();
    for (TShip* s : three) EXPECT_EQ(s->FireFlags[0], 0) << s->GetName();
}

TEST_F(OwnShipPanel, BehaviourButtonsShowTheSharedBehaviourAndChangeOnlyWhatDiffers) {
    GSTacOSP_BehaviourPanel* beh = osp_->Behaviour();
    Show({});
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(beh->Button(i)->IsChecked()) << "no ship shown";

    Command("Watch", R"X(Rule Event Beh_changed Action "U.behEvents := U.behEvents + 1" end)X");
    const std::vector<TShip*> three = {Own(0), Own(1), Own(2)};
    SetTNetLink(&net_);
    for (TShip* s : three) {
        VarTree args;
        s->SetCommand("Watch", 1, &args);
        s->PlayerCommand = FindCommand("Close");
        s->SetCommandBehaviour(2, false);
    }
    Show(three);
    global_->SetVar("behEvents", 0);
    net_.appended.clear();
    EXPECT_TRUE(beh->Button(1)->IsChecked());
    EXPECT_FALSE(beh->Button(0)->IsChecked());
    beh->Button(1)->Click();
    EXPECT_TRUE(net_.appended.empty()) << "every ship is defensive already";
    EXPECT_EQ(U("behEvents"), 0);

    Own(2)->SetCommandBehaviour(3, false);
    net_.appended.clear();
    global_->SetVar("behEvents", 0);
    EXPECT_FALSE(beh->Button(1)->IsChecked());
    beh->Button(0)->Click();
    for (TShip* s : three) EXPECT_EQ(s->PlayerCommandBehaviour, 1) << s->GetName();
    EXPECT_EQ(U("behEvents"), 3) << "one event per changed ship";
    EXPECT_EQ(net_.appended.size(), 3u);
    EXPECT_TRUE(beh->Button(0)->IsChecked());
}

TEST_F(OwnShipPanel, CollapsingMovesThePanelAndTheSwitchFollowsTheScene) {
    Show({Own(0)});
    const float tall = osp_->Rect().y1;
    EXPECT_EQ(osp_->Energy()->Visibility(), GuiShown);
    osp_->Head()->Switch()->Click();
    EXPECT_TRUE(osp_->Collapsed());
    EXPECT_NE(osp_->Energy()->Visibility(), GuiShown);
    EXPECT_NE(osp_->Fire()->Visibility(), GuiShown);
    EXPECT_GT(osp_->Rect().y1, tall);
    EXPECT_EQ(osp_->Behaviour()->Rect().y1, osp_->Head()->Rect().y2) << "the behaviour panel right under the head";
    osp_->Head()->Switch()->Click();
    EXPECT_FALSE(osp_->Collapsed());
    EXPECT_EQ(osp_->Rect().y1, tall);

    // The scene disables the energy and fire controls (element 14): the
    // panel collapses once and stays so when they come back.
    tScene->GUIEnable[8] = 0;
    gui_.Frame(0.02f);
    EXPECT_TRUE(osp_->Collapsed());
    EXPECT_NE(osp_->Head()->Switch()->Visibility(), GuiShown);
    tScene->GUIEnable[8] = 1;
    gui_.Frame(0.02f);
    EXPECT_TRUE(osp_->Collapsed());
    EXPECT_EQ(osp_->Head()->Switch()->Visibility(), GuiShown);
}

TEST_F(OwnShipPanel, CrewCardsHoldTheCrewThenTheCaptainBesideThePanel) {
    TShip* s = Own(0);
    UNPC* captain = AddNPC(s, "Captain Orla", 4, 5);
    ASSERT_EQ(s->uShip->Captain, captain);
    UNPC* engineer = AddNPC(s, "Engineer Pike", 2, 6);
    UNPC* scientist = AddNPC(s, std::string(80, 'n').c_str(), 1, 7);
    captain->Skill[0] = 10;
    engineer->Skill[0] = 7;
    Show({s});
    GSTacOSP_Head* head = osp_->Head();
    ASSERT_EQ(head->CrewCount(), 3);
    EXPECT_EQ(head->Card(0)->NPC(), engineer);
    EXPECT_EQ(head->Card(1)->NPC(), scientist);
    EXPECT_EQ(head->Card(2)->NPC(), captain) << "the captain's card last";
    EXPECT_NE(head->RankIcon(), nullptr);
    EXPECT_TRUE(head->Portrait()->Enabled());

    // Collapsed with no lower panel: the column starts 130 pixels above the
    // bottom edge; expanded (or with a lower panel) 220.
    osp_->Head()->Switch()->Click();
    head->PlaceCrewPanels();
    const float step = head->Card(0)->CardHeight() + 8;
    EXPECT_EQ(head->Card(0)->Rect().y1, kScreenH - 130);
    EXPECT_EQ(head->Card(2)->Rect().y1, kScreenH - 130 - 2 * step);
    EXPECT_EQ(head->Card(0)->Visibility(), GuiShown);
    TacState.PanelMode = 2;
    gui_.Frame(0.02f);
    EXPECT_EQ(head->Card(0)->Rect().y1, kScreenH - 220) << "a lower panel opened while the cards show";
    TacState.PanelMode = 0;
    osp_->Head()->Switch()->Click();
    head->PlaceCrewPanels();
    EXPECT_EQ(head->Card(0)->Rect().y1, kScreenH - 220);

    // Values centre on one point; a long name lays out 64 characters.
    for (int i = 0; i < 3; ++i) head->Card(i)->Rebuild();
    EXPECT_NEAR(head->Card(2)->ValueCentre(0), head->Card(0)->ValueCentre(0), 1.0f) << "10 and 7";
    EXPECT_EQ(head->Card(1)->LaidOutName().size(), 64u);
    head->Portrait()->OnMouseLeave();
    for (int i = 0; i < 3; ++i) EXPECT_NE(head->Card(i)->Visibility(), GuiShown);
}

TEST_F(OwnShipPanel, CrewBeyondSixCardsKeepsTheCaptainAndBadRanksAndFacesAreHarmless) {
    // A ship without a captain: rank 0's icon, no portrait, still its crew.
    TShip* s = Own(1);
    s->uShip->Captain = nullptr;
    Show({s});
    EXPECT_NE(osp_->Head()->RankIcon(), nullptr) << "rank 0";
    EXPECT_EQ(osp_->Head()->Portrait()->Face(), nullptr);
    // Its empty portrait shape is a dark frame, not a white box.
    osp_->Head()->Portrait()->Rebuild();
    const guiVertexBuffer* shape = osp_->Head()->Portrait()->Shape();
    ASSERT_GT(shape->mVtxCnt, 0);
    for (int i = 0; i < shape->mVtxCnt; ++i) {
        const uint32_t c = shape->Vertices[i].color;
        EXPECT_LT(std::max({c >> 16 & 255, c >> 8 & 255, c & 255}), 64u) << std::hex << c;
    }

    // Seven NPCs beside the captain: five of them and the captain.
    UNPC* captain = AddNPC(s, "Captain Ruhl", 12, 250);
    for (int i = 0; i < 7; ++i) AddNPC(s, ("Crew " + std::to_string(i)).c_str(), 1, -3);
    ASSERT_EQ(s->uShip->Captain, captain);
    Show({s});
    GSTacOSP_Head* head = osp_->Head();
    EXPECT_EQ(head->CrewCount(), 6);
    EXPECT_EQ(head->Card(5)->NPC(), captain);
    // Rank 12 has no icon: none in the head or on the card (a log line).
    EXPECT_EQ(head->RankIcon(), nullptr);
    EXPECT_EQ(head->Card(5)->RankIcon(), nullptr);
    head->PlaceCrewPanels();
    for (int i = 0; i < 6; ++i) head->Card(i)->Rebuild();
    EXPECT_EQ(head->Card(5)->Rect().y1, kScreenH - 220 - 5 * (head->Card(5)->CardHeight() + 8));
}

// In multiplayer the portrait shows the face the local player chose (its
// player record's), not the captain's; without a record, none.
TEST_F(OwnShipPanel, InMultiplayerThePortraitIsTheLocalPlayersFace) {
    TShip* s = Own(0);
    AddNPC(s, "Captain Orla", 4, 5);
    Show({s});
    // Face 7 stands for a still of its own: a texture the panel holds.
    DTexture* still = osp_->Head()->RankIcon();
    ASSERT_NE(still, nullptr);
    auto npcs = std::make_unique<cNpcManager>(&gui_.Space());
    npcs->Stills[7] = still;
    guiDialogNPC::Npcs = npcs.get();
    ASSERT_NE(tScene, nullptr);
    tScene->Multiplayer = true;
    GShellNeighbours& n = ShellNeighbours();
    const auto before = n.OwnPlayerFace;
    for (const int face : {7, -1}) {
        static int chosen;
        chosen = face;
        n.OwnPlayerFace = [] { return chosen; };
        Show({s});
        EXPECT_EQ(osp_->Head()->Portrait()->Face(), face >= 0 ? still : nullptr) << face;
    }
    n.OwnPlayerFace = before;
    tScene->Multiplayer = false;
    guiDialogNPC::Npcs = nullptr;
    npcs->Stills[7] = nullptr;  // the panel's, not the manager's
}

}  // namespace
