// The world view's frame over doubles of its scenes: the zoom from the
// galaxy into a system and back, twenty-fold speed only in the zoom states,
// several state changes in one frame at dt 0 with the music updated once, a
// target in another system, and what is drawn behind which screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "universe/ustory.h"
#include "universe/uuniverse.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

using Frame = WorldViewTest;

bool Fast(int s) { return (s >= 2 && s <= 8) || (s >= 32 && s <= 35); }

TEST_F(Frame, TwentyFoldSpeedOnlyInTheZoomStates) {
    UEntity* earth = Find("Earth");
    ASSERT_NE(earth, nullptr);
    ASSERT_TRUE(view->EnterMission(1, 0, false));
    EXPECT_TRUE(view->fastTransitions);
    ASSERT_TRUE(RunUntil(14)) << "the camera flies to the location and enters it; state " << view->worldState
                              << ", log:\n" << LogText();
    for (int i = 0; i < 3; ++i) view->Tick(0.1f);
    std::set<int> seen;
    for (const Step& s : Steps()) {
        seen.insert(s.state);
        if (s.dt == 0) continue;  // the state was entered in that frame
        EXPECT_FLOAT_EQ(s.dt, Fast(s.state) ? 2.0f : 0.1f) << s.scene << " in state " << s.state;
    }
    // (State 1 zooms in at once without processing the galaxy.)
    for (int s : {2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14}) EXPECT_TRUE(seen.count(s)) << "state " << s;
    EXPECT_EQ(BattlesBuilt(), 1);
    EXPECT_EQ(view->screenState, 3) << "the battle screen after the opening camera";
    EXPECT_EQ(view->missionNumber, 1);
}

TEST_F(Frame, SeveralChangesInOneFrameRunAtZeroWithTheMusicOnce) {
    // A system whose camera has already arrived: 8 -> 9 happens at once and
    // the target rule runs in the same frame.
    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    ASSERT_EQ(view->worldState, 9);
    view->worldState = 8;
    static_cast<FakeSystem*>(view->aSystem)->camera.left = 0;  // arrived
    Steps().clear();
    view->Tick(0.1f);
    EXPECT_EQ(view->worldState, 9);
    EXPECT_EQ(view->screenState, 2);
    ASSERT_EQ(Steps().size(), 2u);
    EXPECT_EQ(Steps()[0].state, 8);
    EXPECT_FLOAT_EQ(Steps()[0].dt, 0.1f);
    EXPECT_EQ(Steps()[1].state, 9);
    EXPECT_FLOAT_EQ(Steps()[1].dt, 0.0f) << "the new state runs at once with dt 0";
    EXPECT_EQ(view->musicUpdates, 1);
    EXPECT_FLOAT_EQ(view->musicStep, 0.0f) << "after a change the music is updated with 0";
    // A frame without a change updates it once with the frame's step.
    view->Tick(0.1f);
    EXPECT_EQ(view->musicUpdates, 1);
    EXPECT_FLOAT_EQ(view->musicStep, 0.1f);
}

TEST_F(Frame, ATargetInAnotherSystemZoomsOutThenInThenFlies) {
    UEntity* sol = Find("Earth")->FindAncestorByType(kUSystem);
    UEntity* drift = Find("Varkesh Drift");
    ASSERT_NE(sol, nullptr);
    ASSERT_NE(drift, nullptr);
    view->EnterLocation(sol);
    ASSERT_EQ(view->uSystem, sol);
    view->CameraGoTo(drift, false, "Arrived");
    std::vector<int> states;
    for (int i = 0; i < 400 && (view->cameraTarget || states.empty()); ++i) {
        view->Tick(0.1f);
        if (states.empty() || states.back() != view->worldState) states.push_back(view->worldState);
    }
    // (States entered and left in one frame do not show in the per-frame
    // list; the scene steps show every state run.)
    std::vector<int> run;
    for (const Step& s : Steps())
        if (run.empty() || run.back() != s.state) run.push_back(s.state);
    std::vector<int> order;
    for (int s : run)
        if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
    // (State 1 zooms in again at once, without processing.)
    const std::vector<int> expected = {32, 33, 34, 35, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_GE(order.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), order.begin())) << "states in the order they ran";
    EXPECT_EQ(view->worldState, 9);
    EXPECT_EQ(view->uSystem, drift->FindAncestorByType(kUSystem));
    auto* system = static_cast<FakeSystem*>(view->aSystem);
    EXPECT_EQ(system->focused, drift) << "then the camera flies to the target";
    EXPECT_EQ(view->cameraTarget, nullptr) << "arrived";
}

TEST_F(Frame, NothingIsDrawnBehindOpaqueScreensAndTheBattleBehindMenus) {
    view->EnterMission(1, 0, true);
    ASSERT_NE(view->tScene, nullptr);
    struct Case {
        int screen, world;
        const char* drawn;  // null: nothing
    } cases[] = {
        {4, 14, nullptr}, {5, 14, nullptr},  {20, 14, nullptr}, {21, 14, nullptr},
        {22, 14, nullptr}, {3, 14, "battle"}, {7, 16, "battle behind menu"}, {13, 60, "battle behind menu"},
        {2, 9, "system"},  {1, 1, "galaxy"},
    };
    for (const Case& c : cases) {
        view->screenState = c.screen;
        view->worldState = c.world;
        Drawn().clear();
        view->Render();
        if (!c.drawn)
            EXPECT_TRUE(Drawn().empty()) << c.screen;
        else
            EXPECT_EQ(Drawn(), std::vector<std::string>{c.drawn}) << c.screen << " " << c.world;
    }
}

TEST_F(Frame, ArrivalEventsAreCutToTheirFieldAndFireOnce) {
    const std::string longName(80, 'E');
    view->CameraGoTo(nullptr, false, longName.c_str());
    EXPECT_EQ(std::string(view->arrivalEventName), std::string(51, 'E'));
    EXPECT_NE(LogText().find("longer than 51 characters"), std::string::npos);
    // The universe as target in the galaxy: arrived at once, event next frame.
    view->Tick(0.1f);
    EXPECT_EQ(view->cameraTarget, nullptr);
    EXPECT_TRUE(view->arrivalEventPending);
    view->Tick(0.1f);
    EXPECT_FALSE(view->arrivalEventPending);
    EXPECT_EQ(view->arrivalEventName[0], 0) << "fired once and emptied";
}

TEST_F(Frame, SkippingATransition) {
    struct Wormhole : GVWormholeScene {
        void Process(float) override {}
        void Render() override {}
    };
    // During the wormhole travel: the travel ends at the next frame.
    view->wormhole = new Wormhole;
    view->SkipTransition();
    EXPECT_FLOAT_EQ(view->wormhole->TravelTime, 5.0f);
    EXPECT_FALSE(view->fastTransitions);
    delete view->wormhole;
    view->wormhole = nullptr;
    // In an interactive briefing: the story is asked to skip it.
    Story().State = 3;
    view->cameraTarget = Find("Earth");
    view->SkipTransition();
    EXPECT_TRUE(view->SkipRequested);
    EXPECT_EQ(view->cameraTarget, nullptr);
    EXPECT_FALSE(view->fastTransitions);
    // Otherwise the transition runs twenty times faster.
    Story().State = 0;
    view->SkipTransition();
    EXPECT_TRUE(view->fastTransitions);
}

}  // namespace
}  // namespace wvtest
