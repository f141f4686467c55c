// The world view's engine movie hooks: while the battle runs, a recording
// movie opens a frame before each battle step (and records after it), a
// playing one ticks its overlay, and leaving the battle drops the movie.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "gui/text/dscreen.h"
#include "tactics/movie/tmovie.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

class EngineMovie : public WorldViewTest {
protected:
    void TearDown() override {
        CurrentMovie = nullptr;
        WorldViewTest::TearDown();
    }
};

TEST_F(EngineMovie, ARecordingMovieGetsAFramePerBattleStepAndEndsWithTheBattle) {
    ASSERT_TRUE(view->EnterMission(1, 0, true));
    ASSERT_NE(view->tScene, nullptr);
    // A movie recording from no scene of its own: the hooks alone count.
    TMovie movie;
    movie.Recording = true;
    CurrentMovie = &movie;
    Steps().clear();
    for (int i = 0; i < 5; ++i) view->Tick(0.1f);
    int battleSteps = 0;
    for (const Step& s : Steps()) battleSteps += s.scene == "battle";
    ASSERT_GT(battleSteps, 0) << LogText();
    EXPECT_EQ(movie.FrameCount, battleSteps);
    EXPECT_EQ(movie.CurrentFrame, battleSteps - 1);
    // A movie that plays takes no frames; its overlay ticks with the battle
    // (its blink phase turns every few ticks).
    movie.Recording = false;
    movie.Overlay = std::make_unique<DScreen>();
    ASSERT_TRUE(movie.Overlay->Init(nullptr));
    std::set<bool> phases;
    for (int i = 0; i < 8; ++i) {
        view->Tick(0.1f);
        phases.insert(movie.Overlay->BlinkPhase());
    }
    EXPECT_EQ(movie.FrameCount, battleSteps);
    EXPECT_EQ(phases.size(), 2u);
    movie.Recording = true;
    view->ShowMainMenu();
    EXPECT_EQ(view->tScene, nullptr);
    EXPECT_EQ(CurrentMovie, nullptr) << "leaving the battle drops the movie";
    EXPECT_FALSE(movie.Recording);
}

}  // namespace
}  // namespace wvtest
