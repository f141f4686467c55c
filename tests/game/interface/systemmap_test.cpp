// The legacy system map on a small universe: which locations get the 100
// icon groups, the markers parents show for their fleets and stations,
// the other list's two orders, the show-all key, the camera's answer to
// the mouse (and its silence over the GUI), Backspace by the editor flag,
// and the window's parts with the two toggles.
#include <gtest/gtest.h>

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
#include "gui/guiwindow.h"
#include "gui/kinds/guibutton.h"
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
        T* e = new T;
        e->Init();
        e->Name = name;
        e->SetParent(parent, 0);
        if constexpr (std::is_base_of_v<ULocation, T>) {
            if (race >= 0) e->SetRace(race);
            e->SetDetectionLevel(4);  // artificial objects start unknown
            scene_.order.push_back(e);
        }
        return e;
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
                             "\"caption\""}) {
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
    // Each row template: absent, or one of its parts missing ("Mesh" may be).
    for (const char* row : {"containers/strategy_locicon.cont", "containers/strategy_locicon_left.cont"}) {
        EXPECT_FALSE(Init(demo, Demo("containers/location_icon.cont"), {{row, ""}})) << row << " absent";
        TearDown();
        for (const char* part : {"\"Activate\"", "\"Name\"", "\"Info\"", "\"Icon\"", "\"QuarnIcon\""}) {
            std::string text = Demo(row);
            const size_t at = text.find(part);
            ASSERT_NE(at, std::string::npos) << row << part;
            text.replace(at, std::strlen(part), "\"renamed\"");
            EXPECT_FALSE(Init(demo, Demo("containers/location_icon.cont"), {{row, text}})) << row << part;
            TearDown();
        }
    }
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
    auto* button = static_cast<GUIButton*>(mode_->shortcutParts[1].activate);
    button->OnLeftPress(button);
    EXPECT_EQ(mode_->jumpTarget, mode_->shortcuts[1]);
    mode_->jumpTarget = nullptr;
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
    FakeScene scene;
    scene.order = {base, blip};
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
    EXPECT_FALSE(g.markers[0]->open);
    EXPECT_TRUE(g.selectIcon->open);
    EXPECT_FALSE(mode_->groupParts[1].root->open) << "the anomaly sits on its parent";
    EXPECT_FALSE(mode_->groupParts[2].root->open) << "no object";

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
    auto* empty = static_cast<GUIButton*>(mode_->groupParts[2].activate);
    empty->OnLeftPress(empty);
    EXPECT_EQ(mode_->selected, blip);
    mode_->sceneOverride = nullptr;
}

}  // namespace
