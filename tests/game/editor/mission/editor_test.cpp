// The mission editor's tables: list order by sort key, radii that keep the
// inner one below the outer one, the Add Objects offers, the depth drag's
// limits, formations of one race only, half-open hover boxes, the "Save
// changes?" answer, and the routing of the editor window's check boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "game/editor/mission/addobjects.h"
#include "game/editor/mission/editorwindows.h"
#include "game/editor/mission/gimissioneditor.h"
#include "game/worldview/gvspace.h"
#include "tactics/gates/tgate.h"
#include "universe/ugenerator.h"
#include "universe/umapobjects.h"
#include "universe/umission.h"
#include "universe/uship.h"

#include "universefixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

using namespace unitest;

namespace {

class EditorTest : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        UseFolder(DemoGameDir());
        ASSERT_TRUE(universe->Load());
    }
    void TearDown() override {
        editor.windows.reset();
        editor.selection.clear();
        for (GMEObject* o : editor.objects) delete o;
        editor.objects.clear();
        for (UEntity* e : made) delete e;
        UniverseTest::TearDown();
    }
    UShip* Ship(const char* name, int race, bool dynamic) {
        auto* s = new UShip;
        s->Init();
        s->SetName(name);
        s->SetClass(1);
        s->SetRace(race);
        s->fromDynamic = dynamic;
        made.push_back(s);
        return s;
    }
    // An object bound by hand (no battle scene here), inserted by its key.
    GMEObject* Object(GMEObjectKind kind, UEntity* entity) {
        auto* o = new GMEObject;
        o->editor = &editor;
        o->kind = kind;
        o->entity = entity;
        if (kind == kMEPlace) o->place = static_cast<UPlace*>(entity);
        editor.InsertSorted(o);
        return o;
    }
    UPlace* Place(float x, float y, const char* name = "") {
        auto* p = new UPlace;
        p->Init();
        p->SetName(name);
        p->Position[0] = x;
        p->Position[1] = y;
        made.push_back(p);
        return p;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (GMEObject* o : editor.objects) names.push_back(o->entity ? o->entity->Name : "?");
        return names;
    }

    GIMissionEditor editor;
    std::vector<UEntity*> made;
};

TEST_F(EditorTest, TheListIsGroupedByKindThenDynamicFlagRaceAndName) {
    Object(kMEShip, Ship("Zeta", 1, true));
    Object(kMEShip, Ship("Zeta", 1, false));
    Object(kMEShip, Ship("Alpha", 2, false));
    Object(kMEShip, Ship("Beta", 1, false));
    Object(kMEPlace, Place(0, 0, "A Place"));
    // Equal keys keep the order they were made in.
    GMEObject* first = Object(kMEShip, Ship("Same", 1, false));
    GMEObject* second = Object(kMEShip, Ship("Same", 1, false));
    EXPECT_EQ(Names(), (std::vector<std::string>{"Beta", "Same", "Same", "Zeta", "Alpha", "Zeta", "A Place"}));
    EXPECT_LT(std::find(editor.objects.begin(), editor.objects.end(), first),
              std::find(editor.objects.begin(), editor.objects.end(), second));
    // The dynamic ship's list name is bracketed.
    EXPECT_EQ(editor.objects[5]->GetListName().front(), '[');
    EXPECT_EQ(editor.objects[5]->GetListName().back(), ']');
}

TEST_F(EditorTest, DeletingRemovesMissionEntitiesAndOnlyUnselectsUniverseShips) {
    UShip* own = Ship("Own", 1, false);
    own->fromMission = true;
    UShip* universeShip = Ship("Universe", 1, false);
    GMEObject* mine = Object(kMEShip, own);
    GMEObject* theirs = Object(kMEShip, universeShip);
    UMission mission(8);
    mission.FleetEntries[2].Defined = true;
    editor.mission = &mission;
    GMEObject* entry = editor.AddObject(nullptr, 3);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetListName(), "fleetentry / 3");
    mine->SetSelected(true);
    theirs->SetSelected(true);
    entry->SetSelected(true);
    made.erase(std::find(made.begin(), made.end(), own));  // the editor deletes it
    editor.DeleteSelection();
    EXPECT_TRUE(editor.selection.empty());
    ASSERT_EQ(editor.objects.size(), 1u);
    EXPECT_EQ(editor.objects.front(), theirs);
    EXPECT_FALSE(theirs->selected);
    EXPECT_FALSE(mission.FleetEntries[2].Defined) << "the entry is free for the next one";
    EXPECT_TRUE(editor.modified);
    editor.mission = nullptr;
}

TEST_F(EditorTest, ARadiusNeverPassesItsOuterRadius) {
    UPipe pipe;
    pipe.Init();
    GMEObject root, exit;
    root.kind = exit.kind = kMEPipe;
    root.pipe = exit.pipe = &pipe;
    exit.parent = &root;
    UEffect effect;
    effect.Init();
    effect.DecayType = 1;
    GMEObject zone;
    zone.kind = kMELight;
    zone.effect = &effect;
    struct Case {
        GMEObject* object;
        float innerBefore, outerBefore, value;
        bool outer;
        float inner, outerAfter;
    } cases[] = {
        {&exit, 100, 400, 500, false, 500, 505},   // the outer one moves out
        {&exit, 100, 400, 200, false, 200, 400},   // room enough: unchanged
        {&exit, 300, 400, 250, true, 250 / 1.01f, 250},
        {&exit, 100, 400, 0.2f, false, 1, 400},    // at least 1
        {&zone, 1000, 1200, 2000, false, 2000, 2020},
        {&zone, 1000, 1200, 500, true, 500 / 1.01f, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        float* inner = c.object == &exit ? &pipe.ExitValues[0] : &effect.Radius;
        float* outer = c.object == &exit ? &pipe.ExitValues[1] : &effect.DecayRad;
        *inner = c.innerBefore;
        *outer = c.outerBefore;
        c.object->SetRadius(c.value, c.outer);
        EXPECT_FLOAT_EQ(*inner, c.inner);
        EXPECT_FLOAT_EQ(*outer, c.outerAfter);
        EXPECT_FLOAT_EQ(c.object->GetRadius(false), c.inner);
        EXPECT_FLOAT_EQ(c.object->GetRadius(true), c.outerAfter);
    }
}

TEST_F(EditorTest, TheNameFieldOffersTheNextNameOrTheFirstFreeFleetEntry) {
    UMission mission(5);
    for (int used = 0; used <= 5; ++used) {
        for (int i = 0; i < kMissionFleetEntries; ++i) mission.FleetEntries[i].Defined = i < used;
        const AddNameOffer offer = OfferName(kAddTypeFleetEntry, &mission, 0);
        SCOPED_TRACE(used);
        EXPECT_FALSE(offer.nameEditable);
        EXPECT_EQ(offer.name, used < 5 ? std::to_string(used + 1) : "<no more available>");
        EXPECT_EQ(offer.addEnabled, used < 5);
    }
    const struct {
        int position, made;
        const char* name;
    } names[] = {{2, 0, "Light.01"}, {0, 11, "Ship.12"}, {8, 4, "Asteroid.005"}, {10, 0, "Bgimage.01"}};
    for (const auto& n : names) EXPECT_EQ(OfferName(n.position, &mission, n.made).name, n.name);
}

TEST_F(EditorTest, ShipTypeClassAndRaceBoxesFollowOneAnother) {
    // Class 240 of civilisation 7 (first race 33), class 241 of none; ship
    // types 390 (class 240) and 391 (class 241); ship type 392 has no class.
    universe->Civilizations[7].FirstRace = &universe->Races[33];
    universe->Races[33].ID = 33;
    for (int id : {240, 241}) universe->ShipClasses[id].ID = id;
    universe->ShipClasses[240].Civilization = 7;
    universe->ShipClasses[241].Civilization = -1;
    universe->ShipTypes[390].Class = &universe->ShipClasses[240];
    universe->ShipTypes[391].Class = &universe->ShipClasses[241];
    universe->ShipTypes[392].Class = nullptr;
    const AddShipChoice before{0, 1, 0};
    const struct {
        bool shipType;
        int chosen;
        AddShipChoice after;
    } cases[] = {
        {true, 390, {390, 240, 33}},  // the type's class and its civilisation's race
        {true, 391, {391, 241, -1}},  // a class without civilisation: race "---"
        {true, 392, before},          // no class: nothing changes
        {true, 0, before},            // "---"
        {true, 400, before},          // past the table
        {false, 240, {0, 240, 33}},   // a class resets the ship type
        {false, 241, {0, 241, -1}},
        {false, 0, before},
        {false, 250, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        const AddShipChoice after = c.shipType ? ChooseShipType(before, c.chosen) : ChooseClass(before, c.chosen);
        EXPECT_EQ(after.shipType, c.after.shipType);
        EXPECT_EQ(after.classId, c.after.classId);
        EXPECT_EQ(after.race, c.after.race);
    }
}

TEST_F(EditorTest, ALookedPointFramesTheCamerasViewPyramid) {
    // Eye at the origin, looking 100 along +z with a 90 degree vertical
    // field of view: the rectangle is 200 high, 200 * aspect wide.
    const float quarter = 3.14159265f / 2;
    const struct {
        Vector3 looked;
        float roll, fov, aspect;
        bool drawn;
        Vector3 corner;  // the first corner (left, top as the camera sees it)
    } cases[] = {
        {{0, 0, 100}, 0, quarter, 2, true, {-200, 100, 100}},
        {{0, 0, 100}, quarter, quarter, 2, true, {-100, -200, 100}},  // rolled a quarter
        {{100, 0, 0}, 0, quarter, 1, true, {100, 100, 100}},          // looking along +x
        {{0, 100, 0}, 0, quarter, 1, true, {-100, 100, -100}},        // straight up: x stays right
        {{0, 0, 0}, 0, quarter, 1, false, {}},                        // the eye itself
        {{0, 0, 100}, 0, 0, 1, false, {}},                            // no field of view
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.looked.x + 10 * c.looked.y + c.roll);
        Vector3 apex, corners[4];
        ASSERT_EQ(ViewPyramid(Vector3{0, 0, 0}, c.looked, c.roll, c.fov, c.aspect, &apex, corners), c.drawn);
        if (!c.drawn) continue;
        EXPECT_NEAR(corners[0].x, c.corner.x, 1e-2f);
        EXPECT_NEAR(corners[0].y, c.corner.y, 1e-2f);
        EXPECT_NEAR(corners[0].z, c.corner.z, 1e-2f);
        // The rectangle is centred on the looked-at point.
        EXPECT_NEAR((corners[0].x + corners[2].x) / 2, c.looked.x, 1e-2f);
        EXPECT_NEAR((corners[1].y + corners[3].y) / 2, c.looked.y, 1e-2f);
        EXPECT_NEAR((corners[0].z + corners[2].z) / 2, c.looked.z, 1e-2f);
    }
}

TEST_F(EditorTest, TheAddObjectsBoxesFollowTheChosenShipTypeAndClass) {
    // A demo ship type whose class belongs to a civilisation with a race.
    int shipType = 0;
    for (int id = 1; id < kShipTypeCount && !shipType; ++id) {
        const UShipType& t = universe->ShipTypes[id];
        if (!t.Name.empty() && t.Class && ChooseShipType({}, id).race >= 0) shipType = id;
    }
    if (!shipType) GTEST_SKIP() << "the demo has no ship type of a civilisation";
    editor.windows = MissionEditorWindows::Create(&editor);
    if (!editor.windows) GTEST_SKIP() << "no Qt platform";
    auto* add = static_cast<QWidget*>(editor.windows->AddWindow());
    ASSERT_NE(add, nullptr);
    auto* types = add->findChild<QComboBox*>(QStringLiteral("1104"));
    auto* classes = add->findChild<QComboBox*>(QStringLiteral("1106"));
    auto* races = add->findChild<QComboBox*>(QStringLiteral("1112"));
    ASSERT_TRUE(types && classes && races);
    const AddShipChoice expected = ChooseShipType({}, shipType);
    ASSERT_GT(classes->count(), 1);
    classes->setCurrentIndex(classes->findData(expected.classId) == 0 ? 1 : 0);  // so that the class changes
    types->setCurrentIndex(types->findData(shipType));
    EXPECT_EQ(types->currentData().toInt(), shipType) << "the class it selects does not reset it";
    EXPECT_EQ(classes->currentData().toInt(), expected.classId);
    EXPECT_EQ(races->currentData().toInt(), expected.race);
    // Another class: the ship type goes back to "---".
    const int otherClass = classes->currentIndex() == 0 ? 1 : 0;
    classes->setCurrentIndex(otherClass);
    EXPECT_EQ(types->currentIndex(), 0);
    EXPECT_EQ(races->currentData().toInt(), ChooseClass({}, classes->currentData().toInt()).race);
}

TEST_F(EditorTest, AsteroidGroupsTakeTheNextPrefix) {
    // A group of "MaxCount" 30 with the prefix Ast.03. as the generator
    // names it (small rocks in a roomy ellipsoid: all 30 fit).
    for (int id = 20; id <= 21; ++id) {
        universe->ShipClasses[id].ID = id;
        universe->ShipClasses[id].Behaviour = 4;
    }
    SetAsteroidRadiusFunction([](const UShipClass*) { return 50.0f; });
    auto* scene = new UEntity;
    scene->Init();
    scene->SetParent(universe.get(), 0);
    UAsteroidGenerator g;
    g.Count = 30;
    g.HalfSize = {10000, 10000, 10000};
    g.MinClass = 20;
    g.MaxClass = 21;
    std::vector<UShip*> out;
    EXPECT_TRUE(g.Generate(scene, &out, "Ast.03."));
    SetAsteroidRadiusFunction(nullptr);
    ASSERT_EQ(out.size(), 30u);
    std::vector<std::string> group;
    for (UShip* s : out) group.push_back(s->Name);
    EXPECT_EQ(group.front(), "Ast.03.001");
    EXPECT_EQ(group.back(), "Ast.03.030");
    const struct {
        std::vector<std::string> names;
        const char* prefix;
    } cases[] = {
        {{}, "Ast.01."},
        {group, "Ast.04."},
        {{"Ast.12.001", "Ast.3.001", "Asteroid", "Ast.09x001"}, "Ast.13."},
    };
    for (const auto& c : cases) EXPECT_EQ(NextAsteroidPrefix(c.names), c.prefix);
}

TEST_F(EditorTest, TheDepthDragStaysBetween5And50000) {
    const struct {
        float distance, dy, expected;
    } cases[] = {
        {1000, 0, 1000}, {6, 700, 50000}, {10, -700, 5},
        {40000, 70, 50000}, {1000, 70, 1000 * 2.7182817f},
    };
    for (const auto& c : cases) EXPECT_NEAR(StepDragDistance(c.distance, c.dy, 1), c.expected, c.expected * 1e-4f);
}

TEST_F(EditorTest, OnlyShipsOfOneRaceFormAFormation) {
    GMEObject* a = Object(kMEShip, Ship("A", 1, false));
    GMEObject* b = Object(kMEShip, Ship("B", 2, false));
    GMEObject* p = Object(kMEPlace, Place(0, 0));
    for (auto selection : {std::vector<GMEObject*>{a, b}, std::vector<GMEObject*>{a, p}}) {
        editor.ClearSelection();
        for (GMEObject* o : selection) o->SetSelected(true);
        EXPECT_FALSE(editor.FormSelection());
        EXPECT_FALSE(editor.modified);
    }
}

TEST_F(EditorTest, TurningTheSelectionKeepsItsCentreAndTurnsTheFrames) {
    // Two places 200 apart around (0, 0, 500); the view looks along +z.
    for (bool aboutViewAxis : {false, true}) {
        SCOPED_TRACE(aboutViewAxis);
        editor.ClearSelection();
        GMEObject* a = Object(kMEPlace, Place(100, 0, aboutViewAxis ? "c" : "a"));
        GMEObject* b = Object(kMEPlace, Place(-100, 0, aboutViewAxis ? "d" : "b"));
        a->place->Position[2] = b->place->Position[2] = 500;
        a->SetSelected(true);
        b->SetSelected(true);
        editor.rotating = false;
        editor.StartRotation();
        ASSERT_TRUE(editor.rotating);
        // A quarter turn: 250 reference pixels.
        editor.RotationStep(aboutViewAxis ? 0 : 250, aboutViewAxis ? 250 : 0, aboutViewAxis, IdentityMatrix());
        const Vector3 pa = a->GetPosition(), pb = b->GetPosition();
        EXPECT_NEAR((pa.x + pb.x) / 2, 0, 1e-3f);
        EXPECT_NEAR((pa.y + pb.y) / 2, 0, 1e-3f);
        EXPECT_NEAR((pa.z + pb.z) / 2, 500, 1e-3f);
        EXPECT_NEAR(pa.x, 0, 1e-2f) << "a quarter turn takes x onto the other axis";
        if (aboutViewAxis) {
            EXPECT_NEAR(std::fabs(pa.y), 100, 1e-2f);
            EXPECT_NEAR(pa.z, 500, 1e-3f) << "about the view axis depth stays";
            EXPECT_NEAR(std::fabs(a->place->Orientation[2]), 3.14159265f / 2, 1e-4f) << "a roll";
        } else {
            EXPECT_NEAR(std::fabs(pa.z - 500), 100, 1e-2f);
            EXPECT_NEAR(pa.y, 0, 1e-3f);
            EXPECT_NEAR(std::fabs(a->place->Orientation[1]), 3.14159265f / 2, 1e-4f) << "a yaw";
        }
        EXPECT_TRUE(editor.modified);
        editor.rotating = false;
        editor.SetModified(false);
    }
}

TEST_F(EditorTest, HoverBoxesAreHalfOpenAndEqualBoxesKeepTheEarlierObject) {
    // Places project to their own x, y; boxes are 40 wide (20 around).
    editor.Project = [](const Vector3& p, float& x, float& y, float& w) {
        x = p.x;
        y = p.y;
        w = 1;
        return true;
    };
    GMEObject* left = Object(kMEPlace, Place(100, 100, "a"));
    GMEObject* same = Object(kMEPlace, Place(100, 100, "b"));
    ASSERT_EQ(editor.objects.front(), left);
    ASSERT_NE(same, nullptr);
    const struct {
        float x, y;
        GMEObject* hover;
    } cases[] = {
        {80, 80, left},     // the top-left corner counts; the earlier of equal boxes
        {119.9f, 119.9f, left},
        {120, 100, nullptr},  // the right edge does not
        {100, 120, nullptr},  // nor the bottom edge
        {79.9f, 100, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(editor.PickAt(c.x, c.y), c.hover);
    }
}

TEST_F(EditorTest, SaveChangesCancelKeepsTheEditor) {
    int asked = 0;
    editor.Ask = [&asked](const char* question, bool withCancel) {
        ++asked;
        EXPECT_STREQ(question, "Save changes?");
        EXPECT_TRUE(withCancel);
        return GIMissionEditor::Answer::Cancel;
    };
    EXPECT_TRUE(editor.QueryClose()) << "nothing to save: no question";
    EXPECT_EQ(asked, 0);
    editor.SetModified(true);
    EXPECT_FALSE(editor.QueryClose());
    EXPECT_TRUE(editor.modified);
    editor.Ask = [](const char*, bool) { return GIMissionEditor::Answer::No; };
    EXPECT_TRUE(editor.QueryClose());
    EXPECT_EQ(asked, 1);
}

TEST_F(EditorTest, ASaveThatFailsKeepsTheEditorModified) {
    UMission mission(7);
    mission.FileName = "universe\\missions\\gone.mission";
    editor.mission = &mission;
    editor.SetModified(true);
    EXPECT_FALSE(editor.Save());
    EXPECT_TRUE(editor.modified) << "the changes are still unsaved";
    EXPECT_NE(LogText().find("the mission was not saved: Cannot find the mission file"), std::string::npos)
        << LogText();
    editor.mission = nullptr;
}

TEST_F(EditorTest, TheSevenCheckBoxesAreRoutedExactly) {
    editor.windows = MissionEditorWindows::Create(&editor);
    if (!editor.windows) GTEST_SKIP() << "no Qt platform";
    GMEObject* a = Object(kMEShip, Ship("A", 1, false));
    GMEObject* b = Object(kMEShip, Ship("B", 1, false));
    a->SetSelected(true);
    b->SetSelected(true);
    editor.UpdateDialogs(255);
    // Display bits: object 1107, axises 1017, bounds 1108, combat 1109,
    // artillery 1015, bomber 1016; each click sets the bit on all selected.
    const std::map<int, int> bits{{1107, 1}, {1017, 2}, {1108, 4}, {1109, 8}, {1015, 16}, {1016, 32}};
    for (const auto& [id, bit] : bits) {
        SCOPED_TRACE(id);
        const int before = a->displayMask;
        EXPECT_TRUE(editor.EditorCommand(id));
        EXPECT_EQ(a->displayMask ^ before, bit) << "only this box's bit changes";
        EXPECT_EQ(b->displayMask, a->displayMask);
    }
    // "Dynamic" writes the flag of every selected ship.
    EXPECT_TRUE(editor.EditorCommand(1113));
    EXPECT_TRUE(a->entity->fromDynamic && b->entity->fromDynamic);
    EXPECT_TRUE(editor.modified);
    // Enter and Escape of the window (ids 1 and 2) and ids of no control
    // change nothing.
    const int mask = a->displayMask;
    for (int id : {1, 2, 1000, 1200}) EXPECT_FALSE(editor.EditorCommand(id)) << id;
    EXPECT_EQ(a->displayMask, mask);
    EXPECT_TRUE(a->entity->fromDynamic);
}

}  // namespace

namespace {

// The game installs the editor's calls at start-up; the battle screen's
// developer key reaches the running-mission window through them.
TEST_F(EditorTest, TheBattlesShortcutOpensTheRunningWindowOnTheActiveMission) {
    const MissionEditorCalls savedHooks = MissionEditorHooks();
    bool (*savedGate)() = TGate::MissionEditorOpen;
    UMission* savedActive = ActMission;
    UMission mission(1);
    ActMission = &mission;
    // The editor last edited another mission; its record is not the one
    // played now.
    UMission edited(2);
    editor.mission = &edited;
    InstallMissionEditor();
    ASSERT_NE(MissionEditorHooks().OpenRunningWindow, nullptr);
    MissionEditorHooks().OpenRunningWindow();
    const bool hasWindows = editor.windows != nullptr;
    const bool open = hasWindows && editor.windows->RunningOpen();
    UMission* bound = editor.mission;
    // With no mission played, a record the universe does not hold is not
    // kept for the window's buttons.
    ActMission = nullptr;
    editor.mission = &edited;
    MissionEditorHooks().OpenRunningWindow();
    UMission* unheld = editor.mission;
    editor.mission = nullptr;
    ActMission = savedActive;
    MissionEditorHooks() = savedHooks;
    TGate::MissionEditorOpen = savedGate;
    // Its "Reload Mission" reloads the mission being played.
    EXPECT_EQ(bound, &mission);
    EXPECT_EQ(unheld, nullptr);
    if (!hasWindows) GTEST_SKIP() << "no Qt platform";
    EXPECT_TRUE(open);
    EXPECT_NE(LogText().find("window \"Running Mission\" for mission 1"), std::string::npos) << LogText();
    // The window's two labels start empty, the first in the editor's big
    // font; its movie recording buttons are there but hidden.
    QWidget* running = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("195")) running = w;
    ASSERT_NE(running, nullptr);
    for (const char* id : {"1123", "1124"}) {
        auto* label = running->findChild<QLabel*>(QString::fromLatin1(id));
        ASSERT_NE(label, nullptr) << id;
        EXPECT_TRUE(label->text().isEmpty()) << id;
    }
    const QFont big = running->findChild<QLabel*>(QStringLiteral("1123"))->font();
    EXPECT_EQ(big.pixelSize(), 43);
    EXPECT_TRUE(big.bold());
    for (const char* id : {"1119", "1120"}) {
        auto* button = running->findChild<QPushButton*>(QString::fromLatin1(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->isHidden()) << id;
    }
    for (const char* id : {"1121", "1129", "1165"}) {
        auto* button = running->findChild<QPushButton*>(QString::fromLatin1(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_FALSE(button->isHidden()) << id;
    }
}


// "Reload Mission" reloads the mission the universe runs: without one
// nothing is reloaded and nothing asked; with one, the editor's record of
// a mission edited before gives way to it before the question, which the
// running window's button does not ask.
TEST_F(EditorTest, ReloadActsOnTheActiveMissionOnly) {
    UMission* savedActive = ActMission;
    UMission played(1), edited(2);
    const struct {
        UMission* active;
        bool ask;
        int questions;
        UMission* bound;
    } cases[] = {{nullptr, true, 0, &edited}, {&played, true, 1, &played}, {&played, false, 0, &played}};
    for (const auto& c : cases) {
        ActMission = c.active;
        editor.mission = &edited;
        editor.modified = true;
        int asked = 0;
        editor.Ask = [&asked](const char*, bool) {
            ++asked;
            return GIMissionEditor::Answer::Cancel;
        };
        const bool reloaded = editor.ReloadMission(false, c.ask);
        UMission* bound = editor.mission;
        editor.mission = nullptr;
        ActMission = savedActive;
        EXPECT_FALSE(reloaded);
        EXPECT_EQ(asked, c.questions) << (c.active ? "played" : "none active");
        EXPECT_EQ(bound, c.bound) << (c.active ? "played" : "none active");
    }
}

}  // namespace
