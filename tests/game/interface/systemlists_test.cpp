// The legacy system map's two object lists on the demo window: which rows
// show which objects and how (names, selection look, icon, the hub-gate
// mark), what a click on a row does, the order caption, the panels'
// slides when the mode fades, the lists' locks and the assertion for a
// list that cannot be set up.
#include "game/interface/systemlists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gui/guilocks.h"
#include "gui/guiscrolllist.h"
#include "gui/guispace.h"
#include "gui/kinds/guibutton.h"
#include "gui/kinds/guiicon.h"
#include "gui/text/guieditbox.h"
#include "systemwindow.h"
#include "universe/ugenerator.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

// Checks the two object lists against a small universe whose objects are also entered in a fake
// scene. A test first calls Start (or Init with its own templates), adds objects and then runs
// Frame, in which the mode works out the rows and its controls put them on screen. What came out
// is read from the pooled rows through Own and Other. Nothing appears in a list before a Frame,
// and mode_ cannot be used before the window has loaded. The tests call the buttons' handlers
// directly and look for the effect in the mode's selection and in the scene's record of calls.
class SystemLists : public SystemWindow {
protected:
    // The player is race 0 and race 2 is hostile to it, so race 0 objects belong in the own list
    // and race 2 objects in the other one. Star and Mars are always there, which gives the other
    // list a body to show before a test adds anything.
    void SetUp() override {
        universe_ = std::make_unique<UUniverse>();
        universe_->PlayersRace = 0;
        for (int r = 0; r < 4; ++r) universe_->Races[r].ID = r;
        universe_->Relations[2][0] = 2;
        system_ = Add<USystem>(universe_.get(), "Testsys");
        sun_ = Body(system_, "Star", kSun);
        mars_ = Body(sun_, "Mars", kPlanet);
    }
    // The locks are global, so they are cleared here even when a test stops between setting and
    // clearing them. mode_ can be null if no window was loaded. The universe goes last because the
    // mode's rows and selection point at its objects.
    void TearDown() override {
        GUILocks()[GUILOCK_OWNLIST] = GUILocks()[GUILOCK_OTHERLIST] = 0;
        if (mode_) mode_->sceneOverride = nullptr;
        SystemWindow::TearDown();
        universe_.reset();
    }
    // Returns false when the window does not load, in which case the scene is not attached. Tests
    // wrap the call in ASSERT_TRUE, since everything after it uses mode_.
    bool Start() {
        if (!Init(DemoWindow())) return false;
        mode_->sceneOverride = &scene_;
        return true;
    }
    // Creates an object below the parent and enters it in scene_ as well, so the order of the Add
    // calls is the scene order the lists start from. The race stays at -1 for bodies and the gate.
    template <class T>
    T* Add(UEntity* parent, const char* name, int race = -1) {
        return AddTo<T>(scene_, parent, name, race);
    }
    UCelestial* Body(UEntity* parent, const char* name, int type) {
        auto* b = Add<UCelestial>(parent, name);
        b->Type = type;
        return b;
    }
    // One frame as the mode list runs it: the mode, then its controls.
    void Frame(float dt = 0.016f) {
        // The mode goes first because its tick computes the rows that the controls then show. In
        // the other order the lists would lag one frame behind.
        mode_->Tick(dt);
        for (GUIControl* c : mode_->Controls) c->Tick(dt);
    }
    GSShortCutListCtrl& Own() { return *mode_->ownShortcuts; }
    GSShortCutListCtrl& Other() { return *mode_->otherShortcuts; }
    // The objects of the shown rows, top to bottom.
    static std::vector<ULocation*> ShownObjects(GSShortCutListCtrl& list) {
        // Rows that are closed are left out even if they still hold an object, as the row of a
        // hidden comet does.
        std::vector<ULocation*> out;
        for (auto& r : list.rows)
            if (r->root->open) out.push_back(r->object);
        return out;
    }
    // Searches closed rows too and returns null if no row holds the object. Together with
    // ShownObjects this tells a hidden row from a missing one.
    static GSLocationIcon* RowOf(GSShortCutListCtrl& list, ULocation* l) {
        for (auto& r : list.rows)
            if (r->object == l) return r.get();
        return nullptr;
    }
    // The bottom edge of the lowest shown row.
    static int ShownBottom(GSShortCutListCtrl& list) {
        // Starts at 0, so a list without open rows has its bottom at 0. The result is cut to an
        // int to compare with the list's contentHeight.
        float bottom = 0;
        for (auto& r : list.rows)
            if (r->root->open) bottom = std::max(bottom, r->root->s.y + float(r->root->s.height));
        return int(bottom);
    }

    std::unique_ptr<UUniverse> universe_;
    USystem* system_ = nullptr;
    UCelestial* sun_ = nullptr;
    UCelestial* mars_ = nullptr;
    FakeScene scene_;
};

// Each list hides by its own width of 140 towards the nearer side: the own list at x 2 goes left,
// the other one, whose right edge is at 1022, goes right.
TEST_F(SystemLists, TheListsStandWhereTheModePutsThemWithThirtyRowsEach) {
    ASSERT_TRUE(Start());
    struct Case {
        GUIScrollList* list;
        const char* name;
        float x, y;
        int width, height;
        float hiddenOffset;
    } cases[] = {{mode_->ownList, "OwnList", 2, 85, 140, 439, -140},
                 {mode_->otherList, "EnemyList", 882, 85, 140, 587, 140}};
    for (const Case& c : cases) {
        ASSERT_NE(c.list, nullptr) << c.name;
        EXPECT_EQ(mode_->Window->FindComponent(c.name), c.list) << "attached to the window";
        EXPECT_TRUE(c.list->open) << c.name;
        EXPECT_EQ(c.list->s.x, c.x) << c.name;
        EXPECT_EQ(c.list->s.y, c.y) << c.name;
        EXPECT_EQ(c.list->s.width, c.width) << c.name;
        EXPECT_EQ(c.list->s.height, c.height) << c.name;
        EXPECT_EQ(c.list->maxAutoSpeed, 5) << c.name;
        EXPECT_TRUE(c.list->cs.clipper) << c.name;
        ASSERT_EQ(c.list->s.keyFrameCount, 2) << c.name;
        // The track has two keys, shown and hidden, 0.2 s apart. The show animation begins at 0.2,
        // the hidden end.
        EXPECT_FLOAT_EQ(c.list->s.keyFrames[1].time - c.list->s.keyFrames[0].time, 0.2f) << c.name;
        EXPECT_EQ(c.list->s.keyFrames[1].offsetX, c.hiddenOffset) << c.name;
        EXPECT_FLOAT_EQ(c.list->s.ShowAnim.from, 0.2f) << c.name;
        // The rows are made once, as a fixed pool of 30 children, and are there even while no
        // object fills them.
        EXPECT_EQ(c.list->children.size(), 30u) << c.name;
    }
}

TEST_F(SystemLists, ARowsOptionalMeshIsDrawnInFrontAtDepth60) {
    // A row template with a mesh view as its first part.
    std::string text = Demo("containers/strategy_locicon.cont");
    const size_t at = text.find("RECT \"back\"");
    // Inserting at npos would throw, so a changed template has to stop the test here.
    ASSERT_NE(at, std::string::npos);
    text.insert(at, "MESH \"Mesh\" 0 0 32 32\n");
    // Init is called directly because the changed template must be passed in. No scene is
    // attached, as the rows are only inspected and no frame runs.
    ASSERT_TRUE(Init(DemoWindow(), Demo("containers/location_icon.cont"),
                     {{"strategy_locicon", text}}));
    for (auto& row : mode_->otherShortcuts->rows) {
        ASSERT_NE(row->mesh, nullptr);
        EXPECT_EQ(row->mesh->s.Z, 60);
        EXPECT_EQ(row->root->children.back(), row->mesh) << "in front of the other parts";
    }
    for (auto& row : mode_->ownShortcuts->rows) EXPECT_EQ(row->mesh, nullptr) << "the own rows have none";
}

// The expected order is station, fleet, probe, the reverse of the order in which they are added.
// The hostile station must not appear at all.
TEST_F(SystemLists, TheOwnListShowsStationsFleetsAndProbesWithTheSelectionLook) {
    ASSERT_TRUE(Start());
    // Scene order puts the probe first: the list still goes by kind.
    ULocation* probe = Add<USpyProbe>(mars_, "Eye", 0);
    ULocation* fleet = Add<UFleet>(mars_, "Home fleet", 0);
    ULocation* station = Add<UStation>(mars_, "Home", 0);
    Add<UStation>(mars_, "Raider base", 2);
    mode_->selected = fleet;
    // The mode's own hook gives each row its kind's picture of the icon set.
    Frame();
    // Without this check the comparison below would also pass with two null pictures.
    ASSERT_NE(mode_->listIcons[fleet->KindIndex()], nullptr) << "the fixture's fleet picture";
    EXPECT_EQ(Own().rows[1]->icon->textures[0], mode_->listIcons[fleet->KindIndex()]);
    DTexture* stationIcon = DTexture::CreateBlank(&world_->gui.Space(), 4, 4, 4, GFXPOOL_MANAGED, 0, false);
    ASSERT_NE(stationIcon, nullptr);
    int askedKind = -1;
    // Replaces the mode's hook by one that knows a picture for stations only, so the fleet's row
    // must lose the picture it got in the frame before. The hook refers to locals of this test and
    // is removed again before they go.
    Own().iconFor = [&](int kind) {
        askedKind = std::max(askedKind, kind);
        return kind == station->KindIndex() ? stationIcon : nullptr;
    };
    Frame();

    const std::vector<ULocation*> expected{station, fleet, probe};
    ASSERT_EQ(ShownObjects(Own()), expected);
    for (size_t i = 0; i < expected.size(); ++i) {
        const GSLocationIcon& row = *Own().rows[i];
        SCOPED_TRACE(expected[i]->Name);
        EXPECT_EQ(row.root->s.x, 0);
        // Rows stand 35 apart: 0, 35 and 70 for the three objects.
        EXPECT_EQ(row.root->s.y, 35.0f * float(i));
        EXPECT_EQ(row.root->s.width, 140);
        EXPECT_EQ(row.activate->s.width, 140);
        EXPECT_STREQ(row.name->text, expected[i]->DisplayText());
        const bool selected = expected[i] == fleet;
        // Entry 1 of the GUI colours marks the selected row and entry 20 the others.
        EXPECT_EQ(row.name->es.TextColor, GUIColourAt(selected ? 1 : 20));
        EXPECT_EQ(bool(row.icon->Highlight), selected);
        EXPECT_FALSE(row.info->open);
        const UColor c = expected[i]->MapColor();
        EXPECT_EQ(row.icon->s.keyFrames[0].MulColor, (Colour{c.r, c.g, c.b, c.a}));
    }
    EXPECT_EQ(Own().rows[0]->icon->textures[0], stationIcon) << "the station kind's picture";
    EXPECT_EQ(Own().rows[1]->icon->textures[0], nullptr);
    EXPECT_FALSE(Own().rows[3]->root->open) << "no fourth own object";
    EXPECT_EQ(mode_->ownList->contentWidth, 140);
    // The last row counts with its own height instead of the 35 step, so the content ends exactly
    // at its lower edge.
    EXPECT_EQ(mode_->ownList->contentHeight, 2 * 35 + Own().rows[2]->root->s.height)
        << "exactly the shown rows";

    // A new selection moves the look; without a picture hook no picture.
    mode_->selected = station;
    // An empty hook is allowed and has to clear pictures set earlier, not leave them standing.
    Own().iconFor = nullptr;
    Frame();
    EXPECT_EQ(Own().rows[0]->name->es.TextColor, GUIColourAt(1));
    EXPECT_TRUE(Own().rows[0]->icon->Highlight);
    EXPECT_EQ(Own().rows[1]->name->es.TextColor, GUIColourAt(20));
    EXPECT_FALSE(Own().rows[1]->icon->Highlight);
    EXPECT_EQ(Own().rows[0]->icon->textures[0], nullptr);
    mode_->selected = nullptr;
    // Destroyed only after a frame without the hook, when the station's row has let go of the
    // picture.
    stationIcon->Destroy();
}

// The mark depends on the parent: Gatekeeper hangs below the gate and gets it, while Raider base
// below Mars does not, although both are stations of race 2.
TEST_F(SystemLists, TheOtherListHidesCometRowsMoonsAndOwnObjectsAndMarksStationsAtHubGates) {
    ASSERT_TRUE(Start());
    UCelestial* moon = Body(mars_, "Phobos", kMoon);
    UCelestial* comet = Body(sun_, "Tail", kComet);
    auto* gate = Add<UQuarnGate>(sun_, "Gate");
    ULocation* gateStation = Add<UStation>(gate, "Gatekeeper", 2);
    ULocation* raider = Add<UStation>(mars_, "Raider base", 2);
    ULocation* own = Add<UFleet>(mars_, "Home fleet", 0);
    mode_->otherOrder = 1;  // scene order: comets are listed whatever the toggle
    Frame();
    std::vector<ULocation*> shown = ShownObjects(Other());
    for (ULocation* l : shown) {
        EXPECT_NE(l, moon) << "no moons";
        EXPECT_NE(l, own) << "no own objects";
    }
    EXPECT_EQ(std::count(shown.begin(), shown.end(), comet), 0) << "comets are hidden";
    ASSERT_NE(RowOf(Other(), comet), nullptr) << "the row has the comet, it is just not shown";
    EXPECT_EQ(std::count(shown.begin(), shown.end(), raider), 1);
    // The closed comet row adds nothing to the height; the content ends at the lowest open row.
    EXPECT_EQ(mode_->otherList->contentHeight, ShownBottom(Other()));

    GSLocationIcon* keeper = RowOf(Other(), gateStation);
    ASSERT_NE(keeper, nullptr);
    EXPECT_TRUE(keeper->root->open);
    EXPECT_TRUE(keeper->quarnIcon->open) << "a station at a hub gate";
    EXPECT_FALSE(RowOf(Other(), raider)->quarnIcon->open);

    // Comets on: the comet's row shows.
    mode_->Toggle(sysmap::kCometType);
    Frame();
    shown = ShownObjects(Other());
    EXPECT_EQ(std::count(shown.begin(), shown.end(), comet), 1);
    EXPECT_EQ(mode_->otherList->contentHeight, ShownBottom(Other()));
}

TEST_F(SystemLists, ARowClickSelectsADoubleClickFocusesAndEnteringABodyRestartsItsHighlight) {
    ASSERT_TRUE(Start());
    ULocation* raider = Add<UStation>(mars_, "Raider base", 2);
    mode_->otherOrder = 1;  // scene order (order 0 needs the world view's system)
    Frame();
    GSLocationIcon* planetRow = RowOf(Other(), mars_);
    GSLocationIcon* stationRow = RowOf(Other(), raider);
    ASSERT_NE(planetRow, nullptr);
    ASSERT_NE(stationRow, nullptr);
    GUIButton* b = stationRow->activate;
    ASSERT_NE(b->OnLeftPress, nullptr);
    // A press selects and highlights in one step. Flying to the object is left to the double
    // click.
    b->OnLeftPress(b);
    EXPECT_EQ(mode_->selected, raider);
    EXPECT_EQ(scene_.highlighted, raider);
    EXPECT_EQ(scene_.focused, nullptr) << "a click does not fly";
    b->OnLeftDoubleClick(b);
    EXPECT_EQ(scene_.focused, raider);

    // Entering a row: a body's highlight restarts, a station's does not.
    scene_.highlighted = nullptr;
    stationRow->activate->OnPick(stationRow->activate);
    EXPECT_EQ(scene_.highlighted, nullptr);
    planetRow->activate->OnPick(planetRow->activate);
    EXPECT_EQ(scene_.highlighted, mars_);
    EXPECT_EQ(mode_->selected, raider) << "entering does not select";

    // An empty row does nothing.
    GSLocationIcon* empty = Other().rows.back().get();
    ASSERT_EQ(empty->object, nullptr);
    empty->activate->OnLeftPress(empty->activate);
    EXPECT_EQ(mode_->selected, raider);
    EXPECT_EQ(empty->GetName(), nullptr);
    EXPECT_STREQ(stationRow->GetName(), "Raider base");
    mode_->selected = nullptr;
}

// Row 1 is used, not row 0, so that the row's own offset of 35 counts: the name is measured from
// 85 + 35 = 120. GetAnchor answers in display pixels, which is why the GUI position is multiplied
// by the scale and moved by the offset.
TEST_F(SystemLists, ARowsAnchorIsTheLeftEndOfItsNamesMiddleLine) {
    ASSERT_TRUE(Start());
    Add<UFleet>(mars_, "One", 0);
    Add<UFleet>(mars_, "Two", 0);
    Frame();
    const GSLocationIcon& row = *Own().rows[1];
    const DSpace& ds = world_->gui.Space();
    // The list at (2, 85), row 1 at 35 below its top, the name inside the row.
    const float gx = 2 + row.name->s.x, gy = 85 + 35 + row.name->s.y + float(row.name->s.height) / 2;
    float x = 0, y = 0;
    row.GetAnchor(&x, &y);
    EXPECT_NEAR(x, gx * ds.ScaleX + ds.OffsetX, 0.01f);
    EXPECT_NEAR(y, gy * ds.ScaleY + ds.OffsetY, 0.01f);
}

TEST_F(SystemLists, TheOrderCaptionFollowsTheSwitch) {
    ASSERT_TRUE(Start());
    auto* order = static_cast<GUIButton*>(mode_->orderSwitch);
    std::vector<std::string> captions;
    for (int i = 0; i < 3; ++i) {
        // The caption is written during the frame, so it is read after Frame and before the next
        // press. The three readings belong to orders 0, 1 and 0; the last press is not read any
        // more.
        Frame();
        captions.push_back(mode_->orderCaption->caption->text);
        order->OnLeftPress(order);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Normal", "Hierarchy", "Normal"}));
}

TEST_F(SystemLists, ThePanelsSlideOutWhenTheModeClosesAndBackWhenItOpens) {
    ASSERT_TRUE(Start());
    GUIComponent* panels[] = {mode_->infoWindow,      mode_->ownList,    mode_->otherList,
                              mode_->systemListPanel, mode_->backButton, mode_->enemyOrderPanel};
    mode_->ActivateMode();
    ASSERT_TRUE(mode_->Active);
    // Let the opening slides finish.
    for (int i = 0; i < 5; ++i) world_->space->Tick(0.1f);
    // Opens all six by hand, so that the closing below starts with every panel open, including the
    // information window, which has no selection to show.
    for (GUIComponent* c : panels) c->Open();
    EXPECT_NEAR(mode_->ownList->keyTrack->frame.offsetX, 0, 1e-4f);

    mode_->Close();  // the fade-out
    ASSERT_TRUE(mode_->Fading);
    // The slides run on the GUI space's clock. After 0.1 s of 0.2 s the own list is at half of
    // -140, which is -70.
    world_->space->Tick(0.1f);
    for (GUIComponent* c : panels) EXPECT_TRUE(c->open) << c->name << ": still there midway";
    EXPECT_NEAR(mode_->ownList->keyTrack->frame.offsetX, -70, 1) << "half its hidden offset";
    EXPECT_NEAR(mode_->otherList->keyTrack->frame.offsetX, 70, 1);
    world_->space->Tick(0.1f);
    // A little extra time: 0.1 + 0.1 + 0.02 = 0.22 s is surely past the end of the slide despite
    // rounding, and the offset must stay at -140.
    world_->space->Tick(0.02f);
    for (GUIComponent* c : panels) EXPECT_FALSE(c->open) << c->name << ": hidden after 0.2 s";
    EXPECT_NEAR(mode_->ownList->keyTrack->frame.offsetX, -140, 1e-3f);

    // The mode's fade has a clock of its own that the ticks of the GUI space do not move. 0.25 s
    // takes it past its end.
    GInterface::TickAll(0.25f);  // the mode's own fade ends: deactivated
    ASSERT_FALSE(mode_->Active);
    mode_->ActivateMode();  // the fade-in
    // Checked before any tick: the panels open with the activation and then slide in from their
    // hidden place.
    for (GUIComponent* c : panels) EXPECT_TRUE(c->open) << c->name << ": back at once";
    world_->space->Tick(0.1f);
    EXPECT_NEAR(mode_->ownList->keyTrack->frame.offsetX, -70, 1) << "sliding back in";
    EXPECT_NEAR(mode_->otherList->keyTrack->frame.offsetX, 70, 1);
    world_->space->Tick(0.12f);
    EXPECT_NEAR(mode_->ownList->keyTrack->frame.offsetX, 0, 1e-3f);
    mode_->DeactivateMode();
}

TEST_F(SystemLists, LockedListsKeepTheirRows) {
    ASSERT_TRUE(Start());
    ULocation* first = Add<UStation>(mars_, "First", 0);
    mode_->otherOrder = 1;  // scene order (order 0 needs the world view's system)
    Frame();
    ASSERT_EQ(ShownObjects(Own()), std::vector<ULocation*>{first});
    // Kept to compare with later, as the other list already shows Mars and the star's surroundings
    // before the lock.
    const std::vector<ULocation*> otherBefore = ShownObjects(Other());
    GUILocks()[GUILOCK_OWNLIST] = 1;
    GUILocks()[GUILOCK_OTHERLIST] = 1;
    ULocation* second = Add<UStation>(mars_, "Second", 0);
    ULocation* raider = Add<UStation>(mars_, "Raider", 2);
    Frame();
    EXPECT_EQ(ShownObjects(Own()), std::vector<ULocation*>{first}) << "own list locked";
    EXPECT_EQ(ShownObjects(Other()), otherBefore) << "other list locked";
    // The lock acts on the list control and not on the mode: two rows are computed while one is
    // shown. That is why a single frame after unlocking brings the lists up to date.
    EXPECT_EQ(mode_->ownRows.size(), 2u) << "the mode still computes its rows";

    GUILocks()[GUILOCK_OWNLIST] = 0;
    GUILocks()[GUILOCK_OTHERLIST] = 0;
    Frame();
    EXPECT_EQ(ShownObjects(Own()), (std::vector<ULocation*>{first, second}));
    // Row lookup is enough here, as Raider was added under the lock and could not have had a row
    // before.
    EXPECT_NE(RowOf(Other(), raider), nullptr);
}

// EXPECT_EXIT runs Init in a child process, so the exit does not end the test run and mode_ stays
// unset in this one. The expected text is a pattern matched against the error output, where each
// dot stands for one character. The number in the message tells the two lists' assertions apart,
// so the expected text must change when those assertions move in the source.
TEST_F(SystemLists, AListThatCannotBeSetUpIsTheAssertion) {
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {{"OwnList", "gisystem.Line: 2016..Expression: false"},
                 {"EnemyList", "gisystem.Line: 2032..Expression: false"}};
    for (const Case& c : cases) {
        // A window that already has a component of the list's name.
        const std::string window = DemoWindow() + "\nCONTAINER \"" + c.name + "\" 0 0 10 10\nEND\n";
        EXPECT_EXIT(Init(window), ::testing::ExitedWithCode(3), c.expected) << c.name;
    }
}

}  // namespace
