// The legacy system map on a small universe: which locations get the 100
// icon groups, the markers parents show for their fleets and stations,
// the other list's two orders, the show-all key, the camera's answer to
// the mouse (and its silence over the GUI), Backspace by the editor flag,
// and the window's parts with the two toggles.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "game/fakes.h"
#include "game/game.h"
#include "game/interface/gisystem.h"
#include "game/interface/systemcontrols.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dtexture.h"
#include "gui/guicontainer.h"
#include "gui/guilocks.h"
#include "gui/guiwindow.h"
#include "gui/kinds/guibutton.h"
#include "gui/kinds/guiicon.h"
#include "gui/text/fontfixture.h"
#include "systemwindow.h"
#include "universe/ugenerator.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

constexpr uint32_t kMove = 0x200, kWheel = 0x20A, kKeyDown = 0x100;

class SystemMap : public ::testing::Test {
protected:
    void SetUp() override {
        universe_ = std::make_unique<UUniverse>();
        universe_->PlayersRace = 0;
        for (int r = 0; r < 4; ++r) universe_->Races[r].ID = r;
        universe_->Relations[2][0] = 2;  // race 2 is hostile to the player
        universe_->Relations[1][0] = 1;
        universe_->Relations[3][0] = 3;
        system_ = Add<USystem>(universe_.get(), "Testsys");
        sun_ = Body(system_, "Star", kSun);
        mars_ = Body(sun_, "Mars", kPlanet);
        mode_.sceneOverride = &scene_;
    }
    void TearDown() override { universe_.reset(); }

    template <class T>
    T* Add(UEntity* parent, const char* name, int race = -1) {
        return AddTo<T>(scene_, parent, name, race);
    }
    UCelestial* Body(UEntity* parent, const char* name, int type) {
        auto* b = Add<UCelestial>(parent, name);
        b->Type = type;
        return b;
    }
    sysmap::Group* GroupOf(ULocation* l) {
        for (sysmap::Group& g : mode_.groups)
            if (g.object == l) return &g;
        return nullptr;
    }
    bool Key(int32_t code) { return mode_.HandleMessage(kKeyDown, uint64_t(code), 0, mouse_); }

    std::unique_ptr<UUniverse> universe_;
    USystem* system_ = nullptr;
    UCelestial* sun_ = nullptr;
    UCelestial* mars_ = nullptr;
    FakeScene scene_;
    GISystem mode_;
    sysmap::Mouse mouse_;
};

TEST_F(SystemMap, TheFirstHundredShownLocationsGetGroupsInSceneOrder) {
    std::vector<ULocation*> points;
    for (int i = 0; i < 120; ++i) points.push_back(Add<UNavPoint>(sun_, ("nav" + std::to_string(i)).c_str()));
    // An unnamed location never appears; a hidden one only with show-all.
    Add<UNavPoint>(mars_, "");
    points[5]->DetectionLevel = 0;
    mode_.RefreshLocationControls();
    ASSERT_EQ(mode_.groups.size(), 100u);
    EXPECT_EQ(mode_.groups[0].object, sun_);
    EXPECT_EQ(mode_.groups[1].object, mars_);
    EXPECT_EQ(mode_.groups[2].object, points[0]);
    EXPECT_EQ(mode_.groups[7].object, points[6]) << "the hidden point is skipped";
    EXPECT_EQ(mode_.groups[99].object, points[98]);
    EXPECT_EQ(GroupOf(points[99]), nullptr) << "no group after the hundredth";

    mode_.showAllCounter = 1;
    mode_.RefreshLocationControls();
    EXPECT_EQ(mode_.groups[7].object, points[5]) << "show-all: every named location";
    EXPECT_EQ(mode_.groups[99].object, points[97]);
}

TEST_F(SystemMap, ParentsShowOneMarkerPerKindOfNeighbour) {
    UCelestial* venus = Body(sun_, "Venus", kPlanet);
    UCelestial* moon = Body(mars_, "Phobos", kMoon);
    Add<UFleet>(mars_, "Home fleet", 0);
    Add<UFleet>(mars_, "Second fleet", 0);
    ULocation* raider = Add<UStation>(venus, "Raider base", 2);
    Add<UFleet>(venus, "Traders", 1);
    Add<UFleet>(moon, "Neutrals", 3);
    Add<UFleet>(sun_, "Sunward", 0);  // directly under the sun: no marker anywhere
    auto* anomaly = Add<UNavPoint>(venus, "Blip");
    anomaly->DetectionLevel = 1;
    mode_.selected = raider;
    mode_.Tick(0.016f);

    struct Case {
        ULocation* parent;
        std::vector<int> shown;
        bool selectIcon;
    } cases[] = {
        {mars_, {1}, false},         // two own fleets: one marker
        {venus, {4, 5, 8}, true},    // enemy station, anomaly, trader fleet; the selection is below
        {moon, {6}, false},          // a fleet of the third relation group
        {sun_, {}, false},
    };
    for (const Case& c : cases) {
        sysmap::Group* g = GroupOf(c.parent);
        ASSERT_NE(g, nullptr) << c.parent->Name;
        std::vector<int> shown;
        for (int m = 1; m <= sysmap::kMarkers; ++m)
            if (g->MarkerShown(m)) shown.push_back(m);
        EXPECT_EQ(shown, c.shown) << c.parent->Name;
        EXPECT_EQ(g->selectIcon, c.selectIcon) << c.parent->Name;
    }
    EXPECT_EQ(GroupOf(mars_)->counters[1], 2);

    // A parent off screen passes the markers up to the next visible group.
    scene_.offScreen.insert(moon);
    mode_.Tick(0.016f);
    EXPECT_TRUE(GroupOf(mars_)->MarkerShown(6));
}

TEST_F(SystemMap, TheOtherListInBothOrders) {
    UCelestial* moon = Body(mars_, "Phobos", kMoon);
    UCelestial* comet = Body(sun_, "Tail", kComet);
    UCelestial* rock = Body(sun_, "Rock", kAsteroid);
    ULocation* own = Add<UStation>(mars_, "Home", 0);
    ULocation* enemy = Add<UStation>(mars_, "Raider base", 2);
    ULocation* nav = Add<UNavPoint>(sun_, "Nav");
    ULocation* ownFleet = Add<UFleet>(mars_, "Home fleet", 0);
    (void)moon;
    bool kinds[6] = {true, true, true, true, false, false};
    // Order 1: scene order without moons and own objects.
    EXPECT_EQ(sysmap::OtherRows(1, system_, scene_.order, kinds, 0),
              (std::vector<ULocation*>{sun_, mars_, comet, rock, enemy, nav}));
    // Order 0: planets (then asteroids and comets when shown), then the raced
    // objects of others, then navigation points.
    EXPECT_EQ(sysmap::OtherRows(0, system_, scene_.order, kinds, 0), (std::vector<ULocation*>{mars_, enemy, nav}));
    kinds[5] = kinds[4] = true;
    EXPECT_EQ(sysmap::OtherRows(0, system_, scene_.order, kinds, 0),
              (std::vector<ULocation*>{mars_, rock, comet, enemy, nav}));
    // The own list: stations, then fleets.
    EXPECT_EQ(sysmap::OwnRows(scene_.order, 0), (std::vector<ULocation*>{own, ownFleet}));
    EXPECT_STREQ(sysmap::OrderCaption(0), "Normal");
    EXPECT_STREQ(sysmap::OrderCaption(1), "Hierarchy");
}

TEST_F(SystemMap, GroupsOnTheirParentOrOutsideTheZoomedSystemAreNotDrawn) {
    UCelestial* venus = Body(sun_, "Venus", kPlanet);
    ULocation* near = Add<UFleet>(mars_, "Close fleet", 0);
    ULocation* far = Add<UFleet>(venus, "Far fleet", 0);
    scene_.points[mars_] = {100, 100};
    scene_.points[near] = {104, 103};  // 5 units from Mars
    scene_.points[venus] = {300, 100};
    scene_.points[far] = {300, 130};
    mode_.Tick(0.016f);
    EXPECT_TRUE(GroupOf(near)->visible);
    EXPECT_FALSE(GroupOf(near)->Drawn()) << "sits on its planet";
    EXPECT_TRUE(GroupOf(mars_)->MarkerShown(1)) << "and shows as its planet's marker";
    EXPECT_TRUE(GroupOf(far)->Drawn());
    EXPECT_TRUE(GroupOf(venus)->Drawn());

    // Zoomed onto Venus: only Venus's planetary system stays.
    scene_.zoomed = venus;
    mode_.Tick(0.016f);
    EXPECT_TRUE(GroupOf(venus)->visible);
    EXPECT_TRUE(GroupOf(far)->visible);
    EXPECT_FALSE(GroupOf(mars_)->visible);
    EXPECT_FALSE(GroupOf(near)->visible);
    EXPECT_FALSE(GroupOf(mars_)->MarkerShown(1));
}

TEST_F(SystemMap, ShortcutsListOpenVisibleSystemsAndAJumpWaitsForTheClose) {
    std::vector<USystem*> systems{system_};
    system_->VisibleOnStarmap = true;
    for (int i = 0; i < 14; ++i) {
        auto* s = Add<USystem>(universe_.get(), ("S" + std::to_string(i)).c_str());
        s->VisibleOnStarmap = i != 3;
        s->Closed = i == 4;
        systems.push_back(s);
    }
    const std::vector<UEntity*> shown = sysmap::ShortcutSystems(universe_.get());
    ASSERT_EQ(shown.size(), 12u);
    for (UEntity* e : shown) {
        EXPECT_NE(e, systems[4]) << "closed";
        EXPECT_NE(e, systems[5]) << "not on the star map";
    }

    std::vector<UEntity*> travels;
    mode_.travel = [&](UEntity* t) { travels.push_back(t); };
    mode_.FadeTime = 0.2f;  // as Init sets it
    mode_.ActivateMode();
    mode_.Jump(systems[2]);
    EXPECT_EQ(mode_.jumpTarget, systems[2]);
    mode_.Tick(0.016f);
    EXPECT_TRUE(travels.empty()) << "the mode fades first";
    EXPECT_TRUE(mode_.Fading);
    mode_.DeactivateMode();
    EXPECT_EQ(travels, std::vector<UEntity*>{systems[2]});
    EXPECT_EQ(mode_.jumpTarget, nullptr);
}

TEST_F(SystemMap, ActivationDropsAVanishedSelectionOrClosesWithoutAScene) {
    ULocation* fleet = Add<UFleet>(mars_, "Home fleet", 0);
    mode_.selected = fleet;
    mode_.enterRequested = true;
    mode_.ActivateMode();
    EXPECT_EQ(mode_.selected, fleet);
    EXPECT_FALSE(mode_.enterRequested);
    EXPECT_EQ(mode_.groups[2].object, fleet) << "the groups are bound at once";
    mode_.DeactivateMode();
    scene_.order.pop_back();  // the fleet's location left the scene
    mode_.ActivateMode();
    EXPECT_EQ(mode_.selected, nullptr);
    mode_.DeactivateMode();

    struct NoScene : FakeScene {
        bool Exists() override { return false; }
    } none;
    mode_.sceneOverride = &none;
    mode_.FadeTime = 0.2f;
    mode_.ActivateMode();
    EXPECT_TRUE(mode_.Fading) << "closes with its fade";
}

TEST_F(SystemMap, TCyclesTheShowAllCounter) {
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(Key('T'));
        seen.push_back(mode_.showAllCounter);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 0, 1}));
}

TEST_F(SystemMap, TheMouseTurnsZoomsAndPicksExceptOverTheGui) {
    struct Case {
        const char* what;
        uint32_t message;
        int wheel;
        int dx, dy;
        bool left, right, ctrl, free, overGui;
        bool taken;
        // expected camera calls
        int orbits, rolls, picks;
        float pitch, yaw, zoom, roll;
    } cases[] = {
        {"wheel back", kWheel, -120, 0, 0, false, false, false, false, false, true, 1, 0, 0, 0, 0, 0.6f, 0},
        {"wheel free", kWheel, -120, 0, 0, false, false, false, true, false, true, 1, 0, 0, 0, 0, -6.0f, 0},
        {"wheel over gui", kWheel, -120, 0, 0, false, false, false, false, true, true, 0, 0, 0, 0, 0, 0, 0},
        {"move picks", kMove, 0, 5, 5, false, false, false, false, false, false, 0, 0, 1, 0, 0, 0, 0},
        {"move over gui", kMove, 0, 5, 5, false, true, false, false, true, false, 0, 0, 0, 0, 0, 0, 0},
        {"right drag turns", kMove, 0, 40, 20, false, true, false, false, false, true, 1, 0, 0,
         20 / 400.0f * 3.14159265f, 40 / 400.0f * 3.14159265f, 0, 0},
        {"ctrl drag rolls", kMove, 0, 0, 20, false, true, true, false, false, true, 0, 1, 0, 0, 0, 0,
         20 / 200.0f * 3.14159265f},
        {"both buttons zoom", kMove, 0, 0, 35, true, true, false, false, false, true, 1, 0, 0, 0, 0, 1.0f, 0},
    };
    for (const Case& c : cases) {
        FakeScene scene;
        mode_.sceneOverride = &scene;
        scene.free = c.free;
        mode_.overGuiOverride = c.overGui ? 1 : 0;
        mode_.drag.moved = true;
        sysmap::Mouse m;
        m.prevX = 100, m.prevY = 100, m.x = 100 + c.dx, m.y = 100 + c.dy;
        m.left = c.left, m.right = c.right, m.ctrl = c.ctrl;
        const uint64_t wParam = uint64_t(uint16_t(int16_t(c.wheel))) << 16;
        EXPECT_EQ(mode_.HandleMessage(c.message, wParam, 0, m), c.taken) << c.what;
        ASSERT_EQ(int(scene.orbits.size()), c.orbits) << c.what;
        ASSERT_EQ(int(scene.rolls.size()), c.rolls) << c.what;
        EXPECT_EQ(scene.picks, c.picks) << c.what;
        if (c.orbits) {
            EXPECT_NEAR(scene.orbits[0].pitch, c.pitch, 1e-5f) << c.what;
            EXPECT_NEAR(scene.orbits[0].yaw, c.yaw, 1e-5f) << c.what;
            EXPECT_NEAR(scene.orbits[0].zoom, c.zoom, 1e-5f) << c.what;
        }
        if (c.rolls) EXPECT_NEAR(scene.rolls[0], c.roll, 1e-5f) << c.what;
    }
    // The drag turns only once the pointer left its start by 7 pixels; the
    // start is where the right button went down.
    FakeScene scene;
    mode_.sceneOverride = &scene;
    mode_.overGuiOverride = 0;
    sysmap::Mouse m;
    m.x = m.prevX = 500, m.y = m.prevY = 400, m.right = true;
    mode_.HandleMessage(0x204, 0, 0, m);
    EXPECT_EQ(mode_.drag.x, 500);
    EXPECT_FALSE(mode_.drag.moved);
    m.prevX = 500, m.x = 505;
    mode_.HandleMessage(kMove, 0, 0, m);
    EXPECT_TRUE(scene.orbits.empty()) << "within the threshold the move picks";
}

TEST_F(SystemMap, BackspaceFliesToTheCentreOnlyOutsideTheEditor) {
    gametest::FakeWorldView view;
    struct Case {
        bool editor;
        bool taken;
        int centres;
    } cases[] = {{false, false, 1}, {true, true, 0}};
    for (const Case& c : cases) {
        FakeScene scene;
        mode_.sceneOverride = &scene;
        view.StarMapEditor = c.editor;
        EXPECT_EQ(Key(0x08), c.taken) << c.editor;
        EXPECT_EQ(scene.centres, c.centres) << c.editor;
    }
    // Ctrl+S without the editor is swallowed; other keys pass.
    view.StarMapEditor = false;
    EXPECT_TRUE(Key(0x20053));
    EXPECT_FALSE(Key('Q'));
    gvSpace = nullptr;
}

TEST_F(SystemWindow, TheDemoWindowStartsWithBothTogglesOff) {
    const std::string demo = DemoWindow();
    ASSERT_FALSE(demo.empty());
    ASSERT_TRUE(Init(demo));
    EXPECT_FALSE(mode_->showKind[sysmap::kCometType]);
    EXPECT_FALSE(mode_->showKind[sysmap::kAsteroidType]);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(mode_->captionColor[i], 80);
        EXPECT_EQ(mode_->backgroundColor[i], 90);
    }
    auto* comets = static_cast<GUIButton*>(mode_->cometsButton);
    EXPECT_EQ(comets->state, 0);
    EXPECT_FLOAT_EQ(mode_->FadeTime, 0.2f);
    // A click on the comet toggle shows comets and lights its caption.
    ASSERT_NE(comets->OnLeftPress, nullptr);
    comets->OnLeftPress(comets);
    EXPECT_TRUE(mode_->showKind[sysmap::kCometType]);
    EXPECT_EQ(comets->state, 1);
    EXPECT_EQ(mode_->captionColor[0], 21);
    EXPECT_EQ(mode_->backgroundColor[0], 91);
    EXPECT_EQ(mode_->captionColor[1], 80) << "the asteroid toggle stays";

    // The order switch: a click or a double click advances 0 -> 1 -> 0.
    auto* order = static_cast<GUIButton*>(mode_->orderSwitch);
    EXPECT_EQ(mode_->otherOrder, 0);
    order->OnLeftPress(order);
    EXPECT_EQ(mode_->otherOrder, 1);
    order->OnLeftDoubleClick(order);
    EXPECT_EQ(mode_->otherOrder, 0) << "twice is back to \"Normal\"";
}

TEST_F(SystemWindow, AMissingWindowOrPartFailsInit) {
    const std::string demo = DemoWindow();
    ASSERT_FALSE(demo.empty());
    EXPECT_FALSE(Init("")) << "no window file";
    for (const char* part : {"\"backbutt\"", "\"Activate\"", "\"SystemList\"", "\"CEnemyListOrder\"", "\"enemylistorder\"", "\"comets_btn\"",
                             "\"ast_btn\"", "\"comets_caption\"", "\"ast_caption\"", "\"comets_bkg\"", "\"ast_bkg\"", "\"LocInfoWindow\"", "\"view\"", "\"alsoview\"",
                             "\"caption\"", "\"Name\"", "\"location_info\"", "\"icon\"", "\"Info\"", "\"MoveInfo\"", "\"moveinfo\"", "\"IconKeret\"",
                             "\"Mesh\"", "\"type\"", "\"Buttons\"", "\"Button1\"", "\"Button3\"", "\"CommandStrip\""}) {
        std::string text = demo;
        const size_t at = text.find(part);
        ASSERT_NE(at, std::string::npos) << part;
        text.replace(at, std::strlen(part), "\"renamed\"");
        EXPECT_FALSE(Init(text)) << part;
        TearDown();
    }
    // The group template, and each part of it.
    EXPECT_FALSE(Init(demo, "")) << "no template";
    TearDown();
    const std::string groupTemplate = Demo("containers/location_icon.cont");
    for (const char* part : {"\"Activate\"", "\"Icon\"", "\"SelectIcon\"", "\"KisIcon1\"", "\"KisIcon9\""}) {
        std::string text = groupTemplate;
        const size_t at = text.find(part);
        ASSERT_NE(at, std::string::npos) << part;
        text.replace(at, std::strlen(part), "\"renamed\"");
        EXPECT_FALSE(Init(demo, text)) << part;
        TearDown();
    }
    // The kind icon must be an icon part (it takes the kind's picture).
    {
        std::string text = groupTemplate;
        const size_t at = text.find("ICON \"Icon\"");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 4, "RECT");
        text.replace(text.find("\tState\n\tEND\n", at), 12, "");
        EXPECT_FALSE(Init(demo, text)) << "a plain \"Icon\"";
        TearDown();
    }
    // The other templates: missing, or missing a part.
    const struct {
        const char* name;
        std::vector<const char*> parts;
    } templates[] = {{"strategy_moonicon", {"Activate", "Mesh", "Name"}},
                     {"Tactics_groupentry", {"Icon", "Amount"}},
                     {"strategy_command_first", {"Activate", "Icon", "Title", "Hatter"}},
                     {"strategy_command", {"Activate", "Icon", "Title", "Hatter"}},
                     {"Tactics_cursor", {"Icon"}},
                     // The list rows ("Mesh" is optional).
                     {"strategy_locicon", {"Activate", "Name", "Info", "Icon", "QuarnIcon"}},
                     {"strategy_locicon_left", {"Activate", "Name", "Info", "Icon", "QuarnIcon"}}};
    for (const auto& t : templates) {
        EXPECT_FALSE(Init(demo, groupTemplate, {{t.name, ""}})) << "no " << t.name;
        TearDown();
        const std::string body = Demo((std::string("containers/") + t.name + ".cont").c_str());
        for (const char* part : t.parts) {
            const std::string quoted = std::string("\"") + part + "\"";
            std::string text = body;
            const size_t at = text.find(quoted);
            ASSERT_NE(at, std::string::npos) << t.name << " " << part;
            text.replace(at, quoted.size(), "\"renamed\"");
            EXPECT_FALSE(Init(demo, groupTemplate, {{t.name, text}})) << t.name << " " << part;
            TearDown();
        }
    }
    EXPECT_TRUE(Init(demo)) << "the demo templates are complete";
}

TEST_F(SystemWindow, ShortcutButtonsShowTheOpenSystemsAndJump) {
    ASSERT_TRUE(Init(DemoWindow()));
    ASSERT_EQ(mode_->shortcutParts.size(), 12u);
    UUniverse universe;
    std::vector<USystem*> systems;
    for (int i = 0; i < 3; ++i) {
        auto* s = new USystem;
        s->Init();
        s->VisibleOnStarmap = i != 1;
        s->SetParent(&universe, 0);
        systems.push_back(s);
    }
    FakeScene scene;
    mode_->sceneOverride = &scene;
    mode_->Tick(0.016f);
    ASSERT_EQ(mode_->shortcuts.size(), 2u);
    EXPECT_TRUE(mode_->shortcutParts[0].root->open);
    EXPECT_TRUE(mode_->shortcutParts[1].root->open);
    EXPECT_FALSE(mode_->shortcutParts[2].root->open) << "no third system";
    EXPECT_EQ(mode_->shortcutParts[7].root->s.x, 117.0f);
    EXPECT_EQ(mode_->shortcutParts[7].root->s.y, 29.0f) << "the second row";
    // The second row's frame line runs along its top edge, the first row's
    // stays where the template has it.
    const struct {
        int button;
        float y, width;
    } frames[] = {{1, 26, 117}, {7, -4, 117}};
    for (const auto& f : frames) {
        auto* root = dynamic_cast<GUIContainer*>(mode_->shortcutParts[size_t(f.button)].root);
        GUIComponent* frame = root ? root->FindComponent("keret") : nullptr;
        ASSERT_NE(frame, nullptr) << f.button;
        EXPECT_EQ(frame->s.y, f.y) << f.button;
        EXPECT_EQ(frame->s.width, f.width) << f.button;
    }
    auto* button = static_cast<GUIButton*>(mode_->shortcutParts[1].activate);
    button->OnLeftPress(button);
    EXPECT_EQ(mode_->jumpTarget, mode_->shortcuts[1]);
    mode_->jumpTarget = nullptr;
    // While the legacy GUI locks the system list every button is empty.
    GUILocks()[GUILOCK_SYSTEMLIST] = 1;
    mode_->Tick(0.016f);
    GUILocks()[GUILOCK_SYSTEMLIST] = 0;
    EXPECT_TRUE(mode_->shortcuts.empty());
    EXPECT_FALSE(mode_->shortcutParts[0].root->open) << "locked";
    mode_->sceneOverride = nullptr;
}

TEST_F(SystemWindow, TheInfoWindowFollowsTheSelectionAndItsButtonsEnterOrViewTheParent) {
    ASSERT_TRUE(Init(DemoWindow()));
    UUniverse universe;
    auto* system = new USystem;
    system->Init();
    system->SetParent(&universe, 0);
    auto* planet = new UCelestial;
    planet->Init();
    planet->Name = "Mars";
    planet->SetParent(system, 0);
    auto* station = new UStation;
    station->Init();
    station->Name = "Outpost";
    station->SetParent(planet, 0);
    FakeScene scene;
    mode_->sceneOverride = &scene;
    struct Case {
        ULocation* selected;
        int detection;
        bool window, view;
    } cases[] = {{nullptr, 4, false, false}, {planet, 4, true, false}, {station, 3, true, false}, {station, 4, true, true}};
    for (const Case& c : cases) {
        mode_->selected = c.selected;
        station->DetectionLevel = c.detection;
        mode_->Tick(0.016f);
        EXPECT_EQ(bool(mode_->infoWindow->open), c.window) << (c.selected ? c.selected->Name : "none");
        EXPECT_EQ(bool(mode_->viewButton->open), c.view) << (c.selected ? c.selected->Name : "none");
    }
    // The legacy GUI's lock keeps the window closed over a selection.
    GUILocks()[GUILOCK_INFOWINDOW] = 1;
    mode_->Tick(0.016f);
    GUILocks()[GUILOCK_INFOWINDOW] = 0;
    EXPECT_FALSE(mode_->infoWindow->open) << "locked";
    auto* view = static_cast<GUIButton*>(mode_->viewButton);
    view->OnLeftPress(view);
    EXPECT_TRUE(mode_->enterRequested);
    auto* also = static_cast<GUIButton*>(mode_->alsoViewButton);
    also->OnLeftPress(also);
    EXPECT_EQ(scene.focused, planet);
    EXPECT_EQ(mode_->selected, station) << "a click only views the parent";
    also->OnLeftDoubleClick(also);
    EXPECT_EQ(mode_->selected, planet);
    mode_->enterRequested = false;
    mode_->sceneOverride = nullptr;
}

TEST_F(SystemWindow, GroupsStandOnTheirLocationsWithTheirMarkers) {
    ASSERT_TRUE(Init(DemoWindow()));
    ASSERT_EQ(mode_->groupParts.size(), 100u);
    UUniverse universe;
    auto* system = new USystem;
    system->Init();
    system->SetParent(&universe, 0);
    auto add = [&](UEntity* parent, const char* name) {
        auto* l = new UNavPoint;
        l->Init();
        l->Name = name;
        l->SetParent(parent, 0);
        return l;
    };
    ULocation* base = add(system, "Base");
    ULocation* blip = add(base, "Blip");
    blip->DetectionLevel = 1;  // an anomaly: marker 5 on its parent
    universe.PlayersRace = 0;
    for (int r = 0; r < 3; ++r) universe.Races[r].ID = r;
    universe.Relations[2][0] = 2;
    auto* own = new UFleet;  // marker 1, colour 11
    own->Init();
    own->Name = "Home fleet";
    own->SetParent(base, 0);
    own->SetRace(0);
    own->SetDetectionLevel(4);  // artificial objects start unknown
    auto* raider = new UStation;  // marker 4, colour 14
    raider->Init();
    raider->Name = "Raider base";
    raider->SetParent(base, 0);
    raider->SetRace(2);
    raider->SetDetectionLevel(4);
    FakeScene scene;
    scene.order = {base, blip, own, raider};
    scene.points[base] = {300, 200};
    scene.points[blip] = {302, 201};  // on its parent: not drawn
    mode_->sceneOverride = &scene;
    mode_->selected = base;
    const DSpace& ds = world_->gui.Space();
    mode_->Tick(0.016f);
    const GISystem::GroupParts& g = mode_->groupParts[0];
    EXPECT_TRUE(g.root->open);
    EXPECT_NEAR(g.root->s.x + g.root->s.width / 2.0f, (300 - ds.OffsetX) / ds.ScaleX, 0.5f);
    EXPECT_NEAR(g.root->s.y + g.root->s.height / 2.0f, (200 - ds.OffsetY) / ds.ScaleY, 0.5f);
    EXPECT_TRUE(g.markers[4]->open) << "the anomaly marker";
    // Each marker has its picture of the set and its colour entry.
    ASSERT_NE(mode_->markerIcons[0], nullptr) << "the own fleet's marker picture";
    const struct {
        int marker;  // 1..9
        int colour;
    } markers[] = {{1, 11}, {4, 14}};
    for (const auto& m : markers) {
        GUIIcon* icon = Icon(g.markers[m.marker - 1]);
        ASSERT_NE(icon, nullptr) << m.marker;
        EXPECT_TRUE(icon->open) << m.marker;
        EXPECT_EQ(icon->textures[0], mode_->markerIcons[m.marker - 1]) << m.marker;
        EXPECT_EQ(icon->s.keyFrames[0].MulColor, GUIColourAt(m.colour)) << m.marker;
    }
    EXPECT_NE(mode_->markerIcons[2], nullptr) << "the station marker's picture";
    EXPECT_EQ(mode_->markerIcons[2], mode_->markerIcons[3]) << "one texture, one cache entry";
    EXPECT_FALSE(g.markers[1]->open) << "no enemy fleet";
    EXPECT_TRUE(g.selectIcon->open);
    EXPECT_FALSE(mode_->groupParts[1].root->open) << "the anomaly sits on its parent";
    EXPECT_FALSE(mode_->groupParts[4].root->open) << "no object";

    // A click on a group's button selects and highlights its object, a
    // double click also flies there; an empty group does nothing.
    auto* button = static_cast<GUIButton*>(mode_->groupParts[1].activate);
    ASSERT_NE(button->OnLeftPress, nullptr);
    button->OnLeftPress(button);
    EXPECT_EQ(mode_->selected, blip);
    EXPECT_EQ(scene.highlighted, blip);
    EXPECT_EQ(scene.focused, nullptr);
    button->OnLeftDoubleClick(button);
    EXPECT_EQ(scene.focused, blip);
    auto* empty = static_cast<GUIButton*>(mode_->groupParts[4].activate);
    empty->OnLeftPress(empty);
    EXPECT_EQ(mode_->selected, blip);
    // The pointer over a group restarts only a body's highlight (none here).
    GUIComponent* over = mode_->groupParts[0].activate;
    over->OnPick(over);
    EXPECT_TRUE(scene.restarted.empty()) << "a navigation point is no body";
    // Before the GUI pass the scene's locations draw their overlays.
    mode_->Render();
    EXPECT_EQ(scene.overlays, 1);
    mode_->sceneOverride = nullptr;
}

// A body's icon by its projected size, a station's button and the sun's
// depth: one tick over a sun, a big and a small planet and a station.
TEST_F(SystemWindow, GroupIconsAndButtonsFollowTheKindAndTheProjectedSize) {
    ASSERT_TRUE(Init(DemoWindow()));
    UUniverse universe;
    auto* system = new USystem;
    system->Init();
    system->SetParent(&universe, 0);
    auto body = [&](UEntity* parent, const char* name, int type) {
        auto* b = new UCelestial;
        b->Init();
        b->Name = name;
        b->Type = type;
        b->SetParent(parent, 0);
        return b;
    };
    UCelestial* sun = body(system, "Star", kSun);
    UCelestial* big = body(sun, "Giant", kPlanet);
    UCelestial* small = body(sun, "Pebble", kPlanet);
    auto* station = new UStation;
    station->Init();
    station->Name = "Outpost";
    station->SetParent(small, 0);
    station->SetDetectionLevel(4);
    FakeScene scene;
    scene.order = {sun, big, small, station};
    scene.points[sun] = {10, 10};
    scene.points[big] = {30, 30};
    scene.points[small] = {50, 20};
    scene.points[station] = {50, 50};
    // The big planet's rectangle is 80 x 48 GUI units (10 display pixels wide
    // or more), the small one's 4 x 4 display pixels.
    const DSpace& ds = world_->gui.Space();
    ASSERT_GE(80 * ds.ScaleX, 10.0f);
    scene.boxes[big] = {80 * ds.ScaleX, 48 * ds.ScaleY};
    scene.boxes[small] = {4, 4};
    mode_->sceneOverride = &scene;
    Frame(0.016f);
    ASSERT_NE(mode_->mapIcons[5], nullptr) << "the planet's map icon";
    auto parts = [&](int i) -> const GISystem::GroupParts& { return mode_->groupParts[size_t(i)]; };
    auto button = [&](int i) { return static_cast<GUIButton*>(parts(i).activate); };

    // The big planet: no icon, its button over half its rectangle, hit in a circle.
    EXPECT_TRUE(parts(1).root->open);
    EXPECT_FALSE(parts(1).icon->open) << "seen as itself";
    EXPECT_EQ(parts(1).activate->s.width, 40);
    EXPECT_EQ(parts(1).activate->s.height, 24);
    EXPECT_TRUE(button(1)->bs.radialHit);

    // The small planet: its map icon at the texture's size in the planet's colour.
    GUIIcon* icon = Icon(parts(2).icon);
    EXPECT_TRUE(icon->open);
    EXPECT_EQ(icon->textures[0], mode_->mapIcons[5]);
    EXPECT_EQ(icon->s.width, 16);
    const UColor c = small->MapColor();
    EXPECT_EQ(icon->s.keyFrames[0].MulColor, (Colour{c.r, c.g, c.b, 1}));
    EXPECT_EQ(icon->s.keyFrames[1].MulColor, (Colour{c.r, c.g, c.b, 0}));
    EXPECT_EQ(parts(2).activate->s.width, 16) << "the icon is bigger than half the rectangle";
    EXPECT_FALSE(button(2)->bs.radialHit) << "so the circle is off";

    // The station: no texture here, so a 10 x 10 icon and button, hit in its box,
    // one depth step behind its planet; the sun behind everything.
    EXPECT_EQ(parts(3).activate->s.width, 10);
    EXPECT_EQ(parts(3).activate->s.height, 10);
    EXPECT_FALSE(button(3)->bs.radialHit);
    EXPECT_TRUE(parts(3).icon->open);
    EXPECT_EQ(parts(3).root->s.Z, parts(2).root->s.Z - 1);
    EXPECT_EQ(parts(0).root->s.Z, -2000.0f);
    // The pointer over a body's group restarts its highlight.
    parts(1).activate->OnPick(parts(1).activate);
    EXPECT_EQ(scene.restarted, std::vector<ULocation*>{big});
    // The group carries the object's name, the button its tooltip.
    EXPECT_STREQ(parts(3).root->name, "Outpost");
    EXPECT_EQ(button(3)->tooltip, "Outpost");
    mode_->sceneOverride = nullptr;
}

// Hidden by the zoom filter a group fades out over 0.5 s; off screen it goes
// at once; a group that appears fades in.
TEST_F(SystemWindow, GroupsFadeForTheZoomFilterAndVanishOffScreen) {
    ASSERT_TRUE(Init(DemoWindow()));
    UUniverse universe;
    auto* system = new USystem;
    system->Init();
    system->SetParent(&universe, 0);
    std::vector<UCelestial*> planets;
    for (const char* name : {"Inner", "Outer"}) {
        auto* b = new UCelestial;
        b->Init();
        b->Name = name;
        b->Type = kPlanet;
        b->SetParent(system, 0);
        planets.push_back(b);
    }
    FakeScene scene;
    scene.order = {planets[0], planets[1]};
    scene.points[planets[0]] = {10, 10};
    scene.points[planets[1]] = {40, 40};
    mode_->sceneOverride = &scene;
    const GISystem::GroupParts& inner = mode_->groupParts[0];
    const GISystem::GroupParts& outer = mode_->groupParts[1];
    Frame(0.1f);
    EXPECT_TRUE(outer.root->open);
    EXPECT_GT(outer.alpha, 0.0f);
    EXPECT_LT(outer.alpha, 1.0f) << "fading in";
    Frame(1.0f);
    EXPECT_FLOAT_EQ(outer.root->s.keyFrames[0].MulColor.a, 1.0f);

    scene.zoomed = planets[0];  // only the inner planet's system stays
    Frame(0.25f);
    EXPECT_TRUE(outer.root->open) << "still fading";
    EXPECT_GT(outer.root->s.keyFrames[0].MulColor.a, 0.0f);
    EXPECT_LT(outer.root->s.keyFrames[0].MulColor.a, 1.0f);
    Frame(0.3f);
    EXPECT_FALSE(outer.root->open) << "faded out after 0.5 s";
    EXPECT_TRUE(inner.root->open);

    scene.offScreen.insert(planets[0]);
    Frame(0.016f);
    EXPECT_FALSE(inner.root->open) << "off screen: hidden at once";
    mode_->sceneOverride = nullptr;
}

// The information window names the selection and shows its kind icon; its
// moon and group rows stay hidden. The command strip shows with a selection.
TEST_F(SystemWindow, TheInfoWindowAndTheCommandStripFollowTheSelection) {
    ASSERT_TRUE(Init(DemoWindow()));
    ASSERT_NE(mode_->infoControl, nullptr);
    UUniverse universe;
    auto* system = new USystem;
    system->Init();
    system->SetParent(&universe, 0);
    auto* fleet = new UFleet;
    fleet->Init();
    fleet->Name = "Home fleet";
    fleet->SetParent(system, 0);
    fleet->SetDetectionLevel(4);
    FakeScene scene;
    scene.order = {fleet};
    mode_->sceneOverride = &scene;
    GSLocInfoWnd& info = *mode_->infoControl;

    Frame(0.016f);
    for (GSCommandCtrl* c : mode_->commands) {
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->root->open) << "no selection: command " << c->index;
    }

    mode_->selected = fleet;
    Frame(0.016f);
    EXPECT_STREQ(TextOf(info.name), "Home fleet");
    ASSERT_NE(mode_->listIcons[13], nullptr) << "the fleet's list icon";
    EXPECT_EQ(info.icon->textures[0], mode_->listIcons[13]);
    for (const GSMoonIcon& m : info.moons) EXPECT_FALSE(m.root->open) << "moon row " << m.index;
    for (const GSGroupRow& g : info.groups) EXPECT_FALSE(g.root->open);
    EXPECT_EQ(static_cast<GUIButton*>(mode_->viewButton)->tooltip, "View location");
    EXPECT_EQ(static_cast<GUIButton*>(mode_->alsoViewButton)->tooltip, "View");

    const struct {
        int index;
        float x;
    } strip[] = {{1, -15}, {2, 42}, {3, 99}, {4, 156}, {0, 213}};
    for (const auto& c : strip) {
        GSCommandCtrl* command = mode_->commands[c.index];
        EXPECT_TRUE(command->root->open) << c.index;
        EXPECT_EQ(command->root->s.x, c.x) << c.index;
        EXPECT_EQ(command->root->s.y, 0.0f) << c.index;
        EXPECT_FALSE(command->hatter->open) << c.index;
        EXPECT_EQ(command->icon->textures[0], mode_->commandIcons[c.index]) << c.index;
    }
    EXPECT_NE(mode_->commandIcons[1], nullptr);
    // The window with all of it ticks through the GUI (its pictures and texts
    // are laid out), twice so that changed parts are laid out again.
    mode_->Window->Open();
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(world_->Begin(), nullptr);
        EXPECT_TRUE(mode_->Window->Tick(0.016f));
        world_->End();
        Frame(0.016f);
    }
    EXPECT_TRUE(info.icon->ticked);
    mode_->selected = nullptr;
    mode_->sceneOverride = nullptr;
}

// Nothing fills the moon and group rows yet; given something, they show it
// as they should: a moon row its moon (a click views it, a double click
// also selects it), a group row its amount beside the type's icon.
TEST_F(SystemWindow, MoonAndGroupRowsShowWhatTheyAreGiven) {
    ASSERT_TRUE(Init(DemoWindow()));
    UUniverse universe;
    auto* moon = new UCelestial;
    moon->Init();
    moon->Name = "Phobos";
    moon->Type = kMoon;
    moon->SetParent(&universe, 0);
    FakeScene scene;
    mode_->sceneOverride = &scene;
    GSMoonIcon& row = mode_->infoControl->moons[2];
    EXPECT_EQ(row.root->s.y, 70 + 2 * GSMoonIcon::kRowHeight);
    row.object = moon;
    row.Tick();
    EXPECT_TRUE(row.root->open);
    EXPECT_STREQ(TextOf(row.name), "Phobos");
    auto* button = static_cast<GUIButton*>(row.activate);
    button->OnLeftPress(button);
    EXPECT_EQ(scene.focused, moon);
    EXPECT_EQ(mode_->selected, nullptr) << "a click only views";
    button->OnLeftDoubleClick(button);
    EXPECT_EQ(mode_->selected, moon);
    moon->DetectionLevel = 0;
    row.Tick();
    EXPECT_FALSE(row.root->open) << "unknown: hidden";

    // A type without a texture: a 120 x 15 icon, the amount after it.
    GSGroupRow& group = mode_->infoControl->groups[0];
    group.Set(1, 3);
    group.Refresh();
    EXPECT_TRUE(group.root->open);
    EXPECT_EQ(group.root->s.x, 5.0f);
    EXPECT_EQ(group.icon->s.width, 120);
    EXPECT_EQ(group.icon->s.height, 15);
    EXPECT_STREQ(TextOf(group.amountText), "3");
    EXPECT_EQ(group.amountText->s.x, 120.0f);
    EXPECT_EQ(group.root->s.width, 145);
    EXPECT_EQ(group.root->s.height, 22);
    group.Set(0, 0);
    group.Refresh();
    EXPECT_FALSE(group.root->open) << "type 0 hides the row";
    mode_->selected = nullptr;
    mode_->sceneOverride = nullptr;
}

// The pointer marker follows the GUI's pointer in front of everything; the
// mode clears its picture every frame, and so does leaving a group.
TEST_F(SystemWindow, TheCursorFollowsThePointerInFront) {
    ASSERT_TRUE(Init(DemoWindow()));
    ASSERT_NE(mode_->cursor, nullptr);
    FakeScene scene;
    mode_->sceneOverride = &scene;
    world_->space->mouseX = 300;
    world_->space->mouseY = 200;
    Frame(0.016f);
    GSCursorCtrl& cursor = *mode_->cursor;
    EXPECT_TRUE(cursor.root->open);
    EXPECT_EQ(cursor.root->s.x, 300.0f);
    EXPECT_EQ(cursor.root->s.y, 200.0f);
    mode_->Window->SortByZ();
    EXPECT_EQ(mode_->Window->first, cursor.root) << "drawn last, in front";
    EXPECT_EQ(cursor.root->s.Z, FLT_MAX);

    cursor.icon->SetPicture(0, mode_->markerIcons[0]);
    mode_->Tick(0.016f);
    EXPECT_EQ(cursor.icon->textures[0], nullptr) << "cleared by the mode";
    cursor.icon->SetPicture(0, mode_->markerIcons[0]);
    mode_->groupParts[0].activate->OnUnpick(mode_->groupParts[0].activate);
    EXPECT_EQ(cursor.icon->textures[0], nullptr) << "cleared by leaving a group";
    mode_->sceneOverride = nullptr;
}

// The shortcut buttons name their systems: the current one white and lit.
TEST_F(SystemWindow, ShortcutNamesMarkTheCurrentSystem) {
    ASSERT_TRUE(Init(DemoWindow()));
    UUniverse universe;
    std::vector<USystem*> systems;
    for (const char* name : {"Sol", "Vega"}) {
        auto* s = new USystem;
        s->Init();
        s->Name = name;
        s->VisibleOnStarmap = true;
        s->SetParent(&universe, 0);
        systems.push_back(s);
    }
    FakeScene scene;
    mode_->sceneOverride = &scene;
    mode_->currentSystemOverride = systems[0];
    Frame(0.016f);
    const struct {
        int button;
        const char* name;
        int colour;
        bool light;
    } cases[] = {{0, "Sol", 1, true}, {1, "Vega", 80, false}};
    for (const auto& c : cases) {
        const GISystem::ShortcutParts& p = mode_->shortcutParts[size_t(c.button)];
        EXPECT_STREQ(TextOf(p.name), c.name);
        EXPECT_EQ(static_cast<GUIEditBox*>(p.name)->es.TextColor, GUIColourAt(c.colour)) << c.name;
        EXPECT_EQ(bool(p.light->open), c.light) << c.name;
    }
    mode_->sceneOverride = nullptr;
}

// Every texture the icon set names is in the demo game folder (built by
// the texture generator), and a mode on it holds them all.
TEST(SystemIconSet, EveryNamedTextureIsInTheDemoFolder) {
    quarn::test::GuiWorld world;
    ASSERT_TRUE(quarn::test::StartTextWorld(world, false));
    world.disk.SetFolder(QUARN_GAME_DIR);
    DSpace& ds = world.gui.Space();
    const struct {
        const char* const* names;
        int count;
        bool gaps;  // empty cells allowed
    } sets[] = {{sysmap::kListIconNames, sysmap::kKinds, true},
                {sysmap::kMapIconNames, sysmap::kKinds, true},
                {sysmap::kCommandIconNames, sysmap::kCommands, false},
                {sysmap::kMarkerIconNames, sysmap::kMarkers, false},
                {sysmap::kSpareIconNames, sysmap::kSpares, false}};
    std::set<std::string> seen;
    for (const auto& set : sets)
        for (int i = 0; i < set.count; ++i) {
            const char* name = set.names[i];
            if (!name) {
                EXPECT_TRUE(set.gaps) << i;
                continue;
            }
            EXPECT_EQ(std::string(name).rfind("icons\\strategy\\", 0), 0u) << name;
            DTexture* t = DTexture::GetTexture(&ds, name);
            EXPECT_NE(t, nullptr) << name << " is not in " << QUARN_GAME_DIR;
            if (t) t->Release();
            seen.insert(name);
        }
    EXPECT_EQ(seen.size(), 29u) << "different textures of the set";
}

// The mode holds one reference per slot of the set while it exists, and the
// sphere section once.
TEST_F(SystemWindow, TheIconSetAndTheSphereAreHeldUntilTheModeGoes) {
    ASSERT_TRUE(Init(DemoWindow()));
    DSpace& ds = world_->gui.Space();
    DTexture* fleet = DTexture::GetTexture(&ds, "icons\\strategy\\sajatflotta");
    ASSERT_NE(fleet, nullptr);
    EXPECT_EQ(mode_->markerIcons[0], fleet);
    EXPECT_EQ(mode_->listIcons[13], fleet);
    ASSERT_NE(mode_->sphereSection, nullptr);
    DMesh* sphere = mode_->sphereSection;
    sphere->AddRef();
    const int textureRefs = fleet->Refs, meshRefs = sphere->References;
    mode_.reset();
    // List and map icon of a fleet, and markers 1, 6 and 8.
    EXPECT_EQ(fleet->Refs, textureRefs - 5);
    EXPECT_EQ(sphere->References, meshRefs - 1);
    sphere->Release();
    fleet->Release();
}

}  // namespace
