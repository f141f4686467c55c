// The own ship buttons (enabled by the selection and the scene's HUD
// switches), the squadron panel (cells per launch group, the launched
// groups' hull and ammunition) and the objectives panel (its lists and
// their rows: objectives with state icons, log lines with portraits and
// captions, hints; the scroll bar of the shown list; the pause it holds and
// the window it restores).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "newgui/bars/guiquarnscrollbar.h"
#include "panelfixture.h"
#include "screens/frame/gdialogwnd.h"
#include "screens/frame/gtutorialwnd.h"
#include "script/dialogs/cdialogs.h"
#include "universe/unpcmanager.h"
#include "tactics/scene/tscene.h"
#include "tactics/weapons/tshot.h"
#include "universe/umission.h"

namespace {

using paneltest::PanelFixture;
using tactest::kCtrl;

using OwnShipButtons = PanelFixture;
using SquadronPanel = PanelFixture;
using ObjectivesPanel = PanelFixture;

TEST_F(OwnShipButtons, FollowTheSelectionTheSceneAndTheGameKind) {
    GSTacOwnShipButtons* osb = screen_->OwnShipButtons();
    ASSERT_NE(osb, nullptr);
    Click(Centre(Own(0)));
    gui_.Frame(0.02f);
    EXPECT_EQ(osb->Visibility(), GuiShown);
    EXPECT_EQ(osb->mShip, Own(0));
    EXPECT_TRUE(osb->ManualButton()->Enabled());
    EXPECT_TRUE(osb->RepairButton()->Enabled());
    EXPECT_TRUE(osb->InfoButton()->Enabled());

    // The repair panel open: its button checked, manual's not.
    osb->RepairButton()->Click();
    EXPECT_EQ(TacState.PanelMode, 2);
    EXPECT_TRUE(osb->RepairButton()->IsChecked());
    EXPECT_FALSE(osb->ManualButton()->IsChecked());
    osb->ManualButton()->Click();
    EXPECT_EQ(TacState.PanelMode, 1);

    // The scene switches the repair panel off: disabled by the next frame.
    tScene->GUIEnable[5] = 0;
    gui_.Frame(0.02f);
    EXPECT_FALSE(osb->RepairButton()->Enabled());
    EXPECT_TRUE(osb->ManualButton()->Enabled());
    tScene->GUIEnable[5] = 1;

    // Two ships: no manual or repair; the information button stays.
    Click(Centre(Own(1)), kCtrl);
    gui_.Frame(0.02f);
    EXPECT_EQ(osb->mShip, nullptr);
    EXPECT_FALSE(osb->ManualButton()->Enabled());
    EXPECT_FALSE(osb->RepairButton()->Enabled());
    EXPECT_TRUE(osb->InfoButton()->Enabled());

    // A multiplayer battle: the information button stays disabled and a
    // click opens nothing.
    tScene->Multiplayer = true;
    gui_.Frame(0.02f);
    EXPECT_FALSE(osb->InfoButton()->Enabled());
    screen_->ToggleObjectives();
    EXPECT_FALSE(screen_->ObjectivesPanel()->IsOpen());
    tScene->Multiplayer = false;
}

// A carrier of the fixture: Own(1)'s swarm launcher made a launcher of
// fighter groups two crafts strong.
class Squadrons : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        if (HasFatalFailure()) return;
        Type(2).v.weapon.End[0].effect = 4;
        Type(2).v.weapon.CountDec = 2;
        launcher_ = WeaponOf(Own(1), 2);
        ASSERT_NE(launcher_, nullptr);
        ASSERT_TRUE(launcher_->IsSquadron());
        panel_ = screen_->SquadronPanel();
        ASSERT_NE(panel_, nullptr);
    }
    void TearDown() override {
        for (TShot* s : launched_) {
            launcher_->Shots.Remove(s);
            s->Body = nullptr;
            delete s;
        }
        PanelFixture::TearDown();
    }
    void Fill(int units) {
        launcher_->SetAmmo(uint32_t(units));
        panel_->mSquadron = launcher_;
        panel_->SetSquadron();
    }
    // A launched group flown by the ship.
    void Launch(TShip* craft, int count) {
        auto* s = new TShot;
        s->Body = craft;
        s->Count = uint32_t(count);
        launcher_->Shots.Append(s);
        launched_.push_back(s);
    }
    TWeapon* launcher_ = nullptr;
    GSTacSquadronPanel* panel_ = nullptr;
    std::vector<TShot*> launched_;
};

TEST_F(Squadrons, CellsPerLaunchGroupAtMostFiveAndFortyPixelsApart) {
    struct Case {
        int units, cells;
    };
    for (const Case& c : {Case{6, 3}, Case{5, 3}, Case{1, 1}, Case{14, 5}, Case{0, 0}}) {
        Fill(c.units);
        EXPECT_EQ(panel_->Cells(), c.cells) << c.units << " units";
    }
    // The craft class's icon sets the step between cells, never below 40.
    Fill(6);
    EXPECT_GT(panel_->CellWidth(), 40.0f) << "the demo craft's icon is wider than 36 pixels";
    EXPECT_EQ(panel_->Rect().x2 - panel_->Rect().x1, 12 + 3 * panel_->CellWidth());
    Type(2).v.weapon.Travel[1].effect = -1;  // a class without an icon
    Fill(6);
    EXPECT_EQ(panel_->CellWidth(), 40.0f) << "an icon narrower than 36 pixels";
    EXPECT_EQ(panel_->Rect().x2 - panel_->Rect().x1, 12 + 3 * 40.0f);
    EXPECT_EQ(panel_->Visibility(), GuiShown);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(panel_->Bar(i).mValue, 1.0f);
        EXPECT_EQ(panel_->Bar(i).mState, GuiGaugeNormal);
        EXPECT_EQ(panel_->Ammo1(i), -1) << "nothing launched";
    }
    EXPECT_EQ(panel_->InfoButton()->Visibility(), GuiShown);
    EXPECT_EQ(panel_->InfoButton()->Rect().x1, panel_->Rect().x2 + 4);
    panel_->Hide(false);
    EXPECT_NE(panel_->InfoButton()->Visibility(), GuiShown);
}

TEST_F(Squadrons, ALaunchedGroupShowsItsHullAndOnlyTheWeaponsItHas) {
    TShip* craft = Enemy(2);  // one weapon device
    craft->SetHullPoints(0.8f * craft->HPmax());
    TWeapon* gun = nullptr;
    int weapons = 0;
    for (TDevice* d = craft->FirstDevice(); d; d = d->Next)
        if (d->Category == 1 && d->AsTWeapon()) gun = gun ? gun : d->AsTWeapon(), ++weapons;
    ASSERT_EQ(weapons, 1);
    gun->SetAmmo(9);
    Launch(craft, 2);
    Fill(4);
    ASSERT_EQ(panel_->Cells(), 3) << "two in the group, four aboard";
    EXPECT_NEAR(panel_->Bar(0).mValue, 0.2f, 1e-4);
    EXPECT_EQ(panel_->Bar(0).mState, GuiGaugeCritical);
    EXPECT_EQ(panel_->Ammo1(0), 9);
    EXPECT_EQ(panel_->Ammo2(0), -1);
    panel_->Rebuild();
    EXPECT_EQ(panel_->AmmoText(0), "1: {1}9") << "only the first line";
    EXPECT_EQ(panel_->AmmoText(1), "");

    // The launcher goes: the screen forgets it and hides the panel.
    screen_->OnSquadronRemoved(launcher_);
    EXPECT_EQ(panel_->mSquadron, nullptr);
    EXPECT_NE(panel_->Visibility(), GuiShown);
}

// A mission with objectives of the test's choosing.
std::unique_ptr<UMission> MakeMission(int id, std::vector<MissionObjective> objectives) {
    auto m = std::make_unique<UMission>(id);
    m->Objectives = std::move(objectives);
    return m;
}

// The texts of a tab's rows, in list order.
std::vector<std::string> Texts(guiList* list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list->ItemCount(); ++i) {
        guiListItem* it = list->Item(i);
        if (it->IsA(GSTacOP_TextItem::Class)) out.push_back(static_cast<GSTacOP_TextItem*>(it)->Text());
        if (it->IsA(GSTacOP_Objective::Class)) out.push_back(static_cast<GSTacOP_Objective*>(it)->Text());
        if (it->IsA(GSTacOP_MsgLogEntry::Class)) out.push_back(static_cast<GSTacOP_MsgLogEntry*>(it)->Text());
        if (it->IsA(GSTacOP_TutorialEntry::Class)) out.push_back(static_cast<GSTacOP_TutorialEntry*>(it)->Text());
    }
    return out;
}

GSTacOP_Objective* ObjectiveRow(guiList* list, int32_t i) {
    guiListItem* it = list->Item(i);
    return it->IsA(GSTacOP_Objective::Class) ? static_cast<GSTacOP_Objective*>(it) : nullptr;
}

TEST_F(ObjectivesPanel, ListsObjectivesUnderTheirHeadersAndKeepsThemUntilTheMissionChanges) {
    GSTacObjectivesPanel* op = screen_->ObjectivesPanel();
    ASSERT_NE(op, nullptr);
    UMission* saved = ActMission;
    auto m1 = MakeMission(1, {{2, false, 0}, {3, false, 1}, {9, true, -1}});
    ActMission = m1.get();
    op->Open();
    const std::string primary = GetText("debcap_Primary"), secondary = GetText("debcap_Secondary");
    EXPECT_EQ(Texts(op->List(0)),
              (std::vector<std::string>{primary, secondary, GetText("Objective_1_2"), GetText("Objective_1_3")}))
        << "only secondary objectives: both headers; a hidden one is not listed";
    op->Close();
    // A primary objective appears: before the secondary header.
    m1->SetObjectiveState(9, 0);
    TutorialHistory().push_back(TutorialRecord{"", "First", "", "Hint one"});
    op->Open();
    ASSERT_EQ(op->List(0)->ItemCount(), 5);
    ASSERT_NE(ObjectiveRow(op->List(0), 1), nullptr);
    EXPECT_EQ(ObjectiveRow(op->List(0), 1)->ObjectiveId(), 9u);
    EXPECT_EQ(Texts(op->List(0))[2], secondary);
    ASSERT_NE(ObjectiveRow(op->List(0), 4), nullptr);
    EXPECT_EQ(ObjectiveRow(op->List(0), 4)->State(), 1);
    TutorialHistory().push_back(TutorialRecord{"", "Second", "", "Hint two"});
    gui_.Frame(0.02f);
    op->ShowTab(2);
    gui_.Frame(0.02f);
    ASSERT_GE(op->List(2)->ItemCount(), 2);
    EXPECT_EQ(Texts(op->List(2))[0], "Hint two") << "newest first";
    EXPECT_EQ(Texts(op->List(2))[1], "Hint one");
    op->Close();

    // A new mission starts from empty lists.
    auto m2 = MakeMission(2, {});
    ActMission = m2.get();
    op->Open();
    EXPECT_EQ(op->List(0)->ItemCount(), 0);
    op->Close();
    ActMission = saved;
    TutorialHistory().pop_back();
    TutorialHistory().pop_back();
}

TEST_F(ObjectivesPanel, ObjectiveRowsShowTheIconOfTheirState) {
    GSTacObjectivesPanel* op = screen_->ObjectivesPanel();
    UMission* saved = ActMission;
    auto m = MakeMission(1, {{1, true, 0}, {2, true, 1}, {3, true, 2}});
    ActMission = m.get();
    op->Open();
    struct Case {
        uint32_t id;
        const char* icon;
    };
    const Case cases[] = {{1, "ObjIncomp"}, {2, "ObjSucc"}, {3, "ObjFail"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        GSTacOP_Objective* row = nullptr;
        for (int32_t i = 0; i < op->List(0)->ItemCount(); ++i)
            if (GSTacOP_Objective* o = ObjectiveRow(op->List(0), i); o && o->ObjectiveId() == c.id) row = o;
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->Icon(), nullptr);
        EXPECT_NE(std::string(row->Icon()->Name).find(c.icon), std::string::npos) << row->Icon()->Name;
        EXPECT_GE(row->GetHeight(), row->Icon()->Height + 8.0f);
    }
    // A state that changes changes the icon at the next refresh.
    m->SetObjectiveState(1, 1);
    gui_.Frame(0.02f);
    EXPECT_EQ(ObjectiveRow(op->List(0), 1)->State(), 1);
    EXPECT_NE(std::string(ObjectiveRow(op->List(0), 1)->Icon()->Name).find("ObjSucc"), std::string::npos);
    op->Close();
    ActMission = saved;
}

TEST_F(ObjectivesPanel, LogRowsCarryPortraitsAndCaptionsAndALongLogScrolls) {
    GSTacObjectivesPanel* op = screen_->ObjectivesPanel();
    auto npcs = std::make_unique<cNpcManager>(&gui_.Space());
    guiDialogNPC::Npcs = npcs.get();
    cDialogManager manager;
    cDialogManager* savedManager = DialogManager;
    DialogManager = &manager;
    cDialogDef def;
    std::snprintf(def.Name, sizeof def.Name, "log");
    def.Text = "Report.";
    // One row per case, listed newest first.
    struct Case {
        const char* what;
        int32_t npc;
        const char* location;  // the speaker's place (a text id), or ""
        bool portrait;
        std::string caption;
    };
    const std::string reyes = "{0}COMMANDER REYES";
    std::string format = GetText("taccap_DialogTitle");
    LowerCaseText(format);
    const std::string at = format == "%s from %s" ? "{1}{0}COMMANDER REYES{1} from {2}EARTH{1}" : "";
    const Case cases[] = {
        {"a captain with a face", 1, "", true, reyes},
        {"the same captain somewhere", 1, "Earth", true, at},
        {"no speaker", -1, "", false, "{0}???"},
        {"a captain id nobody has, whose face has no picture", 150, "", false, "{0}???"},
    };
    for (const Case& c : cases) {
        auto e = cDialogEntry::FromDefinition(&def, false, nullptr);
        e->Npc = c.npc;
        std::snprintf(e->LocationIdName, sizeof e->LocationIdName, "%s", c.location);
        manager.TacticalHistory.push_back(std::move(e));
    }
    op->Open();
    op->ShowTab(1);
    gui_.Frame(0.02f);
    guiList* log = op->List(1);
    ASSERT_EQ(log->ItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[3 - i];
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(log->Item(i)->IsA(GSTacOP_MsgLogEntry::Class));
        auto* row = static_cast<GSTacOP_MsgLogEntry*>(log->Item(i));
        EXPECT_EQ(row->Portrait() != nullptr, c.portrait);
        if (!c.caption.empty()) EXPECT_EQ(row->Caption(), c.caption);
        EXPECT_EQ(row->Text(), "Report.");
        EXPECT_GE(row->GetHeight(), 42.0f) << "never lower than its portrait's frame";
    }
    EXPECT_EQ(log->MaxScroll(), 0.0f) << "four rows fit";
    // A log of forty lines: the scroll bar of the shown list takes its range
    // and scrolls it.
    for (int i = 0; i < 36; ++i) {
        auto e = cDialogEntry::FromDefinition(&def, false, nullptr);
        e->Npc = 1 + i % 5;
        manager.TacticalHistory.push_back(std::move(e));
    }
    gui_.Frame(0.02f);
    gui_.Frame(0.02f);
    ASSERT_EQ(log->ItemCount(), 40);
    EXPECT_GT(log->MaxScroll(), 0.0f);
    guiQuarnScrollBar* bar = op->ScrollBar();
    EXPECT_EQ(log->ScrollBar(), bar);
    EXPECT_EQ(op->List(0)->ScrollBar(), nullptr) << "the bar belongs to the shown list alone";
    EXPECT_FLOAT_EQ(bar->Range(), log->MaxScroll());
    bar->SetPosition(bar->Range(), true);
    EXPECT_FLOAT_EQ(log->ScrollTarget(), log->MaxScroll());
    // A new battle's empty history empties the log at the next refresh.
    manager.TacticalHistory.clear();
    gui_.Frame(0.02f);
    EXPECT_EQ(log->ItemCount(), 0);
    op->Close();
    DialogManager = savedManager;
    guiDialogNPC::Npcs = nullptr;
}

TEST_F(ObjectivesPanel, OpeningHoldsThePauseAndClosingRestoresIt) {
    GSTacObjectivesPanel* op = screen_->ObjectivesPanel();
    for (bool before : {false, true}) {
        tScene->Paused = before;
        Key('O');
        ASSERT_TRUE(op->IsOpen());
        EXPECT_TRUE(tScene->Paused);
        Key(0x20);  // the pause key does nothing while the panel is open
        EXPECT_TRUE(tScene->Paused);
        Key('O');
        EXPECT_FALSE(op->IsOpen());
        EXPECT_EQ(tScene->Paused, before);
    }
    // The tab title is revealed one character each 0.05 seconds.
    op->Open();
    op->ShowTab(1);
    const size_t n = op->TabTitle().size();
    ASSERT_GT(n, 3u);
    gui_.Frame(0.101f);
    EXPECT_EQ(op->RevealedTitle().size(), 3u);
    for (int i = 0; i < 20; ++i) gui_.Frame(0.05f);
    EXPECT_EQ(op->RevealedTitle(), op->TabTitle()) << "fully shown after a second";
    // A script disabling the panel closes it.
    tScene->GUIEnable[6] = 0;
    gui_.Frame(0.02f);
    EXPECT_FALSE(op->IsOpen());
    Key('O');
    EXPECT_FALSE(op->IsOpen());
    tScene->GUIEnable[6] = 1;
}

}  // namespace
