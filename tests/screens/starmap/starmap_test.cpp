// The star map on a headless device: which locations get icons and which
// merge into their parent's with a badge, the icons' colours and round hit
// area, the camera input and its one-second delay, the details texts, the
// panels around a briefing, the travel buttons and the command bar with its
// Back held by the legacy GUI's lock, and the galaxy screen's information box.
#include <cmath>
#include <cstdlib>
#include <functional>

#include "astron/galaxy/agalaxy.h"
#include "basic/core/error.h"
#include "game/worldview/gvscenes.h"
#include "game/worldview/gvspace.h"
#include "gui/guilocks.h"
#include "platform/window/messages.h"
#include "screens/frame/gingamemenu.h"
#include "screens/starmap/gsgalaxy.h"
#include "screens/starmap/gssmpanels.h"
#include "screens/debriefing/gsdebriefing.h"
#include "screens/starmap/panels/smdiary.h"
#include "script/scriptio.h"
#include "script/texts.h"
#include "starmapfixture.h"
#include "support/tempdir.h"

namespace smtest {
namespace {

constexpr float kPi = 3.14159265f;

bool Near(uint32_t a, uint32_t b) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int(a >> s & 255) - int(b >> s & 255)) > 3) return false;
    return true;
}

TEST_F(StarMapTest, IconsFollowTheShownLocationsUpToAHundred) {
    Place(sun_, 900, 700);
    std::vector<ULocation*> stations;
    for (int i = 0; i < 120; ++i) {
        stations.push_back(Station(system_, ("S" + std::to_string(i)).c_str(), 3));
        Place(stations.back(), 20 + float(i % 12) * 80, 60 + float(i / 12) * 60);
    }
    GSStarMap& s = Open();
    Frames(1, 0.05f);
    ASSERT_EQ(s.IconCount(), 100) << "locations after the hundredth get none";
    EXPECT_EQ(s.SelectedLocation, sun_) << "the first location that gets an icon is selected";
    EXPECT_EQ(s.IconAt(0)->Location(), sun_);

    // Kind 0 (nothing detected) removes the icon, later ones move up; a
    // location no longer shown keeps its icon; the freed place goes to the
    // next location in marker order.
    ULocation* second = s.IconAt(2)->Location();
    s.IconAt(1)->Location()->SetDetectionLevel(0);
    s.IconAt(3)->Location()->MissionHidden = true;
    ULocation* hidden = s.IconAt(3)->Location();
    Frames(1, 0.05f);
    EXPECT_EQ(s.IconAt(1)->Location(), second);
    EXPECT_EQ(s.IconAt(2)->Location(), hidden);
    EXPECT_EQ(s.IconCount(), 99) << "removed after this frame's creation";
    Frames(1, 0.05f);
    EXPECT_EQ(s.IconCount(), 100);
    EXPECT_EQ(s.IconAt(99)->Location()->Name, "S99");
}

TEST_F(StarMapTest, AChildOnItsParentFadesAndLeavesABadgeExceptMoonsAndSuns) {
    auto* earth = Add<UCelestial>(sun_, "Earth");
    earth->Type = kPlanet;
    auto* luna = Add<UCelestial>(earth, "Luna");
    luna->Type = kMoon;
    ULocation* gateway = Station(earth, "Gateway", 0);
    ULocation* raiders = Add<UFleet>(sun_, "Raiders");
    static_cast<UFleet*>(raiders)->SetRace(2);
    raiders->SetDetectionLevel(4);
    auto* mars = Add<UCelestial>(sun_, "Mars");
    mars->Type = kPlanet;
    ULocation* kids[4] = {Station(mars, "Own", 0), Add<UFleet>(mars, "Hostile"), Station(mars, "Allied", 1),
                          Station(mars, "Neutral", 3)};
    static_cast<UFleet*>(kids[1])->SetRace(2);
    kids[1]->SetDetectionLevel(4);
    Place(sun_, 800, 600);
    Place(raiders, 803, 604);
    Place(earth, 300, 300);
    Place(luna, 300, 306);
    Place(gateway, 305, 302);
    Place(mars, 500, 300);
    for (ULocation* k : kids) Place(k, 501, 301);
    GSStarMap& s = Open();
    Frames(30, 0.05f);

    GSSM_LocationIcon* e = s.FindIcon(earth);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Badge(2)) << "own station badge";
    EXPECT_EQ(e->BadgeCount(), 1) << "the merged moon leaves none";
    EXPECT_EQ(s.FindIcon(gateway)->Visibility(), GuiHidden) << "the merged station faded out";
    EXPECT_EQ(s.FindIcon(sun_)->BadgeCount(), 0) << "a sun carries no badge";
    GSSM_LocationIcon* m = s.FindIcon(mars);
    for (int b : {2, 1, 8, 6}) EXPECT_TRUE(m->Badge(b)) << b;
    EXPECT_EQ(m->BadgeCount(), 4);

    // Pixels: Earth's one badge sits 20 pixels right of its centre in the
    // own colour; Mars's four badges sit on the quarter turns in badge
    // order (1 hostile fleet, 2 own station, 6 neutral, 8 allied).
    Frames(1, 0.05f);
    EXPECT_TRUE(Near(At(320, 300), 0x4285b1)) << std::hex << At(320, 300);
    EXPECT_TRUE(Near(At(520, 300), 0xb78f6d)) << std::hex << At(520, 300);
    EXPECT_TRUE(Near(At(500, 320), 0x4285b1)) << std::hex << At(500, 320);
    EXPECT_TRUE(Near(At(480, 300), 0x7f7f7f)) << std::hex << At(480, 300);
    EXPECT_TRUE(Near(At(500, 280), 0x3a8623)) << std::hex << At(500, 280);
}

TEST_F(StarMapTest, IconCentresShowTheRelationColours) {
    Place(sun_, 900, 700);  // the selection, brightened, away from the others
    struct Case {
        int race;
        uint32_t colour;
    };
    const Case cases[] = {{0, 0x4285b1}, {1, 0x3a8623}, {2, 0xb78f6d}, {3, 0x7f7f7f}, {-1, 0x00b6ed}};
    int i = 0;
    for (const Case& c : cases) {
        ULocation* st = Station(system_, ("St" + std::to_string(i)).c_str(), c.race);
        Place(st, 100 + 150 * float(i), 200);
        ++i;
    }
    Open();
    Frames(20, 0.05f);  // past the half-second fade
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(Near(At(100 + 150 * k, 200), cases[k].colour))
            << "race " << cases[k].race << ": " << std::hex << At(100 + 150 * k, 200);
}

TEST_F(StarMapTest, ALargeBodyHitsRoundAndHidesItsQuadFromTwentyFourPixels) {
    Place(sun_, 900, 700);
    struct Case {
        const char* name;
        float box;
        bool round, quad;
    };
    const Case cases[] = {{"Big", 100, true, false}, {"Mid", 30, false, false}, {"Small", 20, false, true}};
    std::vector<UCelestial*> bodies;
    for (const Case& c : cases) {
        bodies.push_back(Add<UCelestial>(sun_, c.name));
        bodies.back()->Type = kPlanet;
        Place(bodies.back(), 200 + 250 * float(bodies.size()), 300, true, c.box);
    }
    GSStarMap& s = Open();
    Frames(2, 0.05f);
    for (size_t i = 0; i < bodies.size(); ++i) {
        GSSM_LocationIcon* icon = s.FindIcon(bodies[i]);
        EXPECT_EQ(icon->Round(), cases[i].round) << cases[i].name;
        EXPECT_EQ(icon->DrawsQuad(), cases[i].quad) << cases[i].name;
    }
    GSSM_LocationIcon* big = s.FindIcon(bodies[0]);
    EXPECT_NEAR(big->AbsRect().x2 - big->AbsRect().x1, 75, 1e-3);
    EXPECT_TRUE(big->HitTest(guiPoint{450 + 30, 300})) << "inside the circle";
    EXPECT_FALSE(big->HitTest(guiPoint{450 + 34, 300 + 34})) << "a corner of the square is outside";
    // Clickable although its quad is not drawn: a click selects it.
    Frames(20, 0.05f);
    gui_.Move(450, 300);
    gui_.LeftDown();
    gui_.LeftUp();
    EXPECT_EQ(s.SelectedLocation, bodies[0]);
}

TEST_F(StarMapTest, CameraInputWaitsASecondThenDragsTurnZoomAndRoll) {
    Place(sun_, 900, 700);
    Open();
    gui_.Move(400, 400);
    Frames(5, 0.1f);  // half of the delay
    quarn::test::GuiHarness::Hold(false, false, false, false, true);
    gui_.RightDown();
    gui_.Move(400, 440);
    gui_.Move(400, 480);
    gui_.Send(WM_MOUSEWHEEL, uint64_t(uint16_t(int16_t(-120))) << 16);
    gui_.KeyDown(8);
    EXPECT_TRUE(camera_.calls.empty()) << "nothing during the first second";
    quarn::test::GuiHarness::ReleaseAll();
    gui_.Send(WM_RBUTTONUP);
    Frames(6, 0.1f);

    quarn::test::GuiHarness::Hold(false, false, false, false, true);
    gui_.RightDown();
    gui_.Move(404, 480);
    EXPECT_TRUE(camera_.calls.empty()) << "4 pixels do not start a drag";
    gui_.Move(406, 480);
    EXPECT_TRUE(camera_.calls.empty()) << "the move that starts the drag does not turn";
    gui_.Move(406, 520);
    ASSERT_EQ(camera_.calls.size(), 1u);
    EXPECT_EQ(camera_.calls[0].what, "orbit");
    EXPECT_NEAR(camera_.calls[0].a, 40.0f / 400 * kPi, 1e-5);
    EXPECT_NEAR(camera_.calls[0].b, 6.0f / 400 * kPi, 1e-5) << "measured from where the button went down";
    quarn::test::GuiHarness::Hold(false, false, false, true, true);
    gui_.Move(406, 590);
    ASSERT_EQ(camera_.calls.size(), 2u);
    EXPECT_EQ(camera_.calls[1].what, "orbit");
    EXPECT_NEAR(camera_.calls[1].c, 1.0f, 1e-5) << "both buttons zoom by dy / 70";
    quarn::test::GuiHarness::Hold(false, true, false, false, true);
    gui_.Move(366, 590);
    ASSERT_EQ(camera_.calls.size(), 3u);
    EXPECT_EQ(camera_.calls[2].what, "roll");
    EXPECT_NEAR(camera_.calls[2].a, -40.0f / 200 * kPi, 1e-5) << "Ctrl rolls by the drag's length";
    quarn::test::GuiHarness::ReleaseAll();
    gui_.Send(WM_RBUTTONUP);
    gui_.Move(300, 300);
    EXPECT_EQ(camera_.calls.size(), 3u) << "the drag ended with the button";

    gui_.Send(WM_MOUSEWHEEL, uint64_t(uint16_t(int16_t(-120))) << 16);
    ASSERT_EQ(camera_.calls.size(), 4u);
    EXPECT_NEAR(camera_.calls[3].c, 0.3f, 1e-5);
    gui_.KeyDown(8);
    ASSERT_EQ(camera_.calls.size(), 5u);
    EXPECT_EQ(camera_.calls[4].what, "centre");
}

TEST_F(StarMapTest, PanelsHideForABriefingAndInputWaitsAgainAfterwards) {
    Place(sun_, 900, 700);
    GSStarMap& s = Open();
    Frames(12, 0.1f);
    GSStarMap::HidePanels();
    EXPECT_TRUE(s.PanelsHidden());
    EXPECT_EQ(s.CmdBar()->Visibility(), GuiHidden);
    EXPECT_EQ(static_cast<guiControl*>(s.SolSystems())->Visibility(), GuiHidden);
    EXPECT_NE(static_cast<guiControl*>(s.ActSys())->Visibility(), GuiHidden) << "the header stays";
    Frames(12, 0.1f);
    gui_.KeyDown(8);
    EXPECT_TRUE(camera_.calls.empty()) << "hidden panels: no input";
    GSStarMap::ShowPanels();
    EXPECT_FALSE(s.PanelsHidden());
    EXPECT_NEAR(s.InputDelay(), 1.0f, 1e-6);
    EXPECT_NE(s.CmdBar()->Visibility(), GuiHidden);
    EXPECT_EQ(s.Diary()->Visibility(), GuiHidden) << "the diary stays hidden";
    Frames(12, 0.1f);
    gui_.KeyDown(8);
    EXPECT_EQ(camera_.calls.size(), 1u);
}

// The star map keeps the campaign's clock running behind its in-game menu:
// the menu opens, and the universe's time speed stays as the player set it,
// so the date goes on while the menu is shown.
TEST_F(StarMapTest, TheInGameMenuLeavesTheCampaignClockRunning) {
    GSStarMap& s = Open();
    Frames(12, 0.1f);
    for (int speed : {1, 3}) {
        SCOPED_TRACE(speed);
        universe_->SetTimeSpeed(speed);
        const float factor = universe_->Cal.speedFactor;
        s.OpenIngameMenu();
        EXPECT_EQ(s.IngameMenu()->Visibility(), GuiShown);
        Frames(5, 0.1f);
        EXPECT_EQ(universe_->Cal.speedMode, speed);
        EXPECT_EQ(universe_->Cal.speedFactor, factor);
        const double before = universe_->Cal.globalTime;
        universe_->AdvanceTime(1.0f);
        EXPECT_GT(universe_->Cal.globalTime, before) << "the date goes on under the menu";
        s.OnCommand("resume");
        EXPECT_EQ(s.IngameMenu()->Visibility(), GuiHidden);
    }
}

TEST_F(StarMapTest, DetailsTextsAreLookedUpForTheMissionThenInGeneral) {
    ULocation* gateway = Station(sun_, "Gateway Station", 0);
    auto* earth = Add<UCelestial>(sun_, "Earth");
    auto* luna = Add<UCelestial>(sun_, "Luna");
    GSStarMap& s = Open();
    struct Case {
        int episode, mission;
        ULocation* location;
        bool details;
    };
    const Case cases[] = {{1, 1, gateway, true}, {1, 2, gateway, false}, {1, 1, earth, true},
                          {1, 2, earth, true},   {1, 1, luna, false},    {0, 0, nullptr, false}};
    for (const Case& c : cases) {
        Story().ActEpisode = c.episode;
        Story().ActMission = c.mission;
        EXPECT_EQ(s.HasDetails(c.location), c.details)
            << (c.location ? c.location->Name : "none") << " in " << c.episode << "/" << c.mission;
    }
}

TEST_F(StarMapTest, TravelButtonsOnlyForOpenVisibleOtherSystems) {
    struct Sys {
        const char* name;
        bool visible, closed;
    };
    for (const Sys& d : {Sys{"Alpha", true, false}, Sys{"Shut", true, true}, Sys{"Unknown", false, false},
                         Sys{"Beta", true, false}}) {
        auto* sys = Add<USystem>(universe_.get(), d.name);
        sys->VisibleOnStarmap = d.visible;
        sys->Closed = d.closed;
    }
    GSStarMap& s = Open();
    GSSM_SolSystems* panel = s.SolSystems();
    ASSERT_EQ(panel->Assigned(), 2);
    EXPECT_EQ(panel->Button(0)->System()->Name, "Alpha");
    EXPECT_EQ(panel->Button(1)->System()->Name, "Beta");
    EXPECT_EQ(panel->Button(1)->Rect().x1 - panel->Button(0)->Rect().x1,
              panel->Button(0)->Rect().x2 - panel->Button(0)->Rect().x1 + 6);
    for (int i = 2; i < 20; ++i) EXPECT_EQ(panel->Button(i)->Visibility(), GuiHidden) << i;
}

TEST_F(StarMapTest, CommandBarLayoutColoursAndCommands) {
    GSStarMap& s = Open();
    GSSM_CmdBar* bar = s.CmdBar();
    const float w = bar->ButtonWidth();
    EXPECT_EQ(bar->Button(7)->Rect().x1, 7 * w + 40);
    EXPECT_EQ(bar->Button(6)->Look(1).IconColor, 0xffd19f00u);
    EXPECT_EQ(bar->Button(5)->Look(1).IconColor, 0xff00b6edu);
    bar->Button(3)->SetEnabled(false);
    Frames(1, 0.05f);
    EXPECT_TRUE(bar->Button(3)->Enabled()) << "re-enabled by the next update";

    // Without a world view the commands act at once.
    bar->RunCommand(1);
    EXPECT_EQ(Story().State, 1) << "the movie replays";
    bar->RunCommand(6);
    EXPECT_EQ(Story().State, 5) << "the mission is entered";
    bar->RunCommand(0);
    EXPECT_NE(s.Diary()->Visibility(), GuiHidden) << "the diary command toggles the diary";
}

TEST_F(StarMapTest, GalaxyScreenBarHasNoDiaryNorBackAndAnEmptyInfoBox) {
    GSGalaxy galaxy(&gui_.Source());
    galaxy.Show(false);
    GSSM_CmdBar* bar = galaxy.CmdBar();
    EXPECT_EQ(bar->Button(0), nullptr);
    EXPECT_EQ(bar->Button(7), nullptr);
    EXPECT_EQ(bar->Button(1)->Rect().x1, 0);
    EXPECT_EQ(bar->Button(6)->Rect().x1, 5 * bar->ButtonWidth());
    const guiRect box = galaxy.InfoBox()->AbsRect();
    EXPECT_EQ(box.y2 - box.y1, 100) << "no system: the least height";
    EXPECT_EQ(box.y2, kH - 2);
    EXPECT_TRUE(galaxy.InfoBox()->Text().empty());
    Frames(2, 0.05f);
    galaxy.Hide(false);
}

// The galaxy's information box lays its text out as the star map's
// information panel does, as rich text: a colour switch colours the words
// after it from the debriefing's table, a line break starts a line, and the
// box grows by the laid-out height.
TEST_F(StarMapTest, GalaxyInfoBoxDrawsItsTextAsRichText) {
    ScriptTextReader texts("TEXT \"inf-Star\" 0 \"first \\c1gold\\c0 words\\nsecond line\" END", "galaxy.ini");
    gTexts.Read(texts, 0, false);
    GSGalaxy galaxy(&gui_.Source());
    galaxy.Show(false);
    AGlxSys marker;
    marker.System = system_;
    GGlxInfoBox* box = galaxy.InfoBox();
    box->ShowSystem(&marker);
    Frames(2, 0.05f);
    int gold = 0;
    float top = 1e9f, bottom = -1e9f;
    for (int i = 0; i < box->RichText().Count(); ++i) {
        const guiVertexBuffer* b = box->RichText().At(i);
        for (int v = 0; v < b->mVtxCnt; ++v) {
            gold += b->Vertices[v].color == GSDebriefing::kColours[1];
            top = std::min(top, b->Vertices[v].y), bottom = std::max(bottom, b->Vertices[v].y);
        }
    }
    EXPECT_GT(gold, 0) << "the word after \\c1 in the table's second colour";
    const float line = float(GuiFontSmall->LineHeight());
    EXPECT_GT(bottom - top, 1.5f * line) << "two lines";
    const guiRect r = box->AbsRect();
    EXPECT_GE(r.y2 - r.y1, 100.0f);
    EXPECT_EQ(r.y2, kH - 2);
    box->ShowSystem(nullptr);
    galaxy.Hide(false);
}

// The star map's Back command does nothing while the legacy GUI's
// back-button lock is set.
TEST_F(StarMapTest, TheBackButtonLockKeepsTheStarMap) {
    quarn::test::TempDir dir;
    const std::string log = (dir.Path() / "zerith.log").string();
    LogSetPath(log.c_str());
    LogEnable(true);
    GSStarMap& s = Open();
    GUILocks()[GUILOCK_BACK] = 1;
    s.CmdBar()->RunCommand(7);
    EXPECT_EQ(quarn::test::TempDir::Read(log).find("back to the galaxy"), std::string::npos);
    GUILocks()[GUILOCK_BACK] = 0;
    s.CmdBar()->RunCommand(7);
    EXPECT_NE(quarn::test::TempDir::Read(log).find("star map: back to the galaxy"), std::string::npos);
    LogSetPath("");
}

// The trips the player asks for on the star map run fast (a travel button,
// the diary's go-to); Back leaves the system at the normal pace. The world
// view is the game's own, started as the game starts it.
TEST_F(StarMapTest, TravelButtonsAndTheDiaryAskForAFastTripAndBackForANormalOne) {
    auto* beta = Add<USystem>(universe_.get(), "Beta");
    beta->VisibleOnStarmap = true;
    ULocation* port = Station(sun_, "Port", 0);
    GVSpace view;
    ASSERT_TRUE(view.Init());
    ASSERT_EQ(WorldView(), &view);
    GSStarMap& s = Open();
    ASSERT_EQ(s.SolSystems()->Assigned(), 1);
    struct Trip {
        const char* what;
        std::function<void()> ask;
        UEntity* target;
    } trips[] = {{"travel button", [&] { s.SolSystems()->Button(0)->OnClick(); }, beta},
                 {"diary", [&] { s.Diary()->GoToLocation(port); }, port}};
    for (const Trip& t : trips) {
        view.fastTransitions = false;
        view.cameraTarget = nullptr;
        t.ask();
        EXPECT_EQ(view.cameraTarget, t.target) << t.what;
        EXPECT_TRUE(view.fastTransitions) << t.what;
    }
    // Back from the system view, after a fast trip was asked for: the zoom
    // out starts and runs at its own pace.
    // The system view's camera is still on its way out after the frame.
    struct SlowSystem : GVSystemScene {
        void Process(float) override {}
        void Render() override {}
        bool CameraDone() override { return false; }
        void ViewAll() override {}
        void FocusCentre(float) override {}
        void ResetView() override {}
        void FocusLocation(UEntity*, float) override {}
        UEntity* FocusedLocation() override { return nullptr; }
        bool FocusSelected(UEntity*) override { return true; }
        bool FocusObject(UEntity*) override { return true; }
        void ShowAllAndZoomToSelected() override {}
        void MarkEntered(UEntity*) override {}
    } slow;
    view.aSystem = &slow;
    view.worldState = 9;
    view.cameraTarget = nullptr;
    view.fastTransitions = true;
    GUILocks()[GUILOCK_BACK] = 0;
    s.CmdBar()->RunCommand(7);
    view.Tick(0);
    EXPECT_EQ(view.worldState, 32);
    EXPECT_FALSE(view.fastTransitions);
    view.aSystem = nullptr;
    // Leaving the system the world view closed the star map (it deletes the
    // screen it leaves).
    if (guiScreen::ActiveScreen != screen_.get()) (void)screen_.release();
}

}  // namespace
}  // namespace smtest
