// The world view's movie screen with a double of the briefing movie player
// (the real player lives in a module above): the movie starts behind a
// fade, is ticked and drawn in world state 52, Escape reaches its Skip, and
// the finish flag ends it at the next tick with the end event; a player
// that does not start leaves nothing behind and raises the end event.
#include <memory>

#include "game/ginterface.h"
#include "game/gview.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/vars.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

struct PlayerLog {
    int made = 0, started = 0, skips = 0, ticks = 0, renders = 0, closed = 0, deleted = 0;
    bool startResult = true;
    bool finished = false;
};
PlayerLog& Log() {
    static PlayerLog log;
    return log;
}

class FakePlayer : public GMoviePlayer {
public:
    ~FakePlayer() override { ++Log().deleted; }
    bool Start(DEfxBase*, const char*) override { return ++Log().started, Log().startResult; }
    void Skip() override { ++Log().skips; }
    void Tick(float) override { ++Log().ticks; }
    void Render() override { ++Log().renders; }
    void Close() override { ++Log().closed; }
    bool Finished() const override { return Log().finished; }
};

int& EndEvents() {
    static int n = 0;
    return n;
}

float CountEnd(ExpElement*, Vars*) { return float(++EndEvents()); }

class MovieScreen : public WorldViewTest {
protected:
    void SetUp() override {
        WorldViewTest::SetUp();
        static cSimpleFunction count("countMovieEnd", {}, CountEnd);
        static bool registered = false;
        if (!registered) RegisterBuiltin(&count), registered = true;
        Log() = PlayerLog{};
        EndEvents() = 0;
        SetMoviePlayerFactory([]() -> GMoviePlayer* { return ++Log().made, new FakePlayer; });
        ScriptTextReader r("Rule Event MovieDone Action \"countMovieEnd()\" end\n", "movie.rules");
        ASSERT_TRUE(rules.Load(r));
    }
    void TearDown() override {
        SetMoviePlayerFactory(nullptr);
        WorldViewTest::TearDown();
    }
    cRuleSet rules;
};

TEST_F(MovieScreen, TheMovieRunsInItsStateUntilItsFinishFlagEndsIt) {
    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    const int screen = view->screenState;
    ASSERT_TRUE(view->PlayMovie("m001", &rules, "MovieDone"));
    EXPECT_EQ(Log().started, 1);
    EXPECT_EQ(CurrentMoviePlayer, view->movie);
    ASSERT_TRUE(RunUntil(52, 0.25f, 20));
    for (int i = 0; i < 3; ++i) view->Tick(0.1f), view->Render();
    EXPECT_GE(Log().ticks, 3);
    EXPECT_GE(Log().renders, 3);
    // Escape through the movie mode reaches the player; the movie goes on.
    GIMovie mode;
    mode.OnInput(WM_KEYDOWN, 27, 0);
    EXPECT_EQ(Log().skips, 1);
    EXPECT_EQ(view->worldState, 52);
    EXPECT_EQ(EndEvents(), 0);
    // The script's finish flag: the next tick ends it.
    Log().finished = true;
    const int ticks = Log().ticks;
    view->Tick(0.1f);
    EXPECT_EQ(Log().ticks, ticks) << "a finished movie is not ticked again";
    EXPECT_NE(view->worldState, 52);
    EXPECT_EQ(view->screenState, screen);
    EXPECT_EQ(Log().closed, 1);
    EXPECT_EQ(Log().deleted, 1);
    EXPECT_EQ(view->movie, nullptr);
    EXPECT_EQ(CurrentMoviePlayer, nullptr);
    EXPECT_EQ(EndEvents(), 1);
}

TEST_F(MovieScreen, APlayerThatDoesNotStartLeavesNothingAndRaisesTheEndEvent) {
    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    const int screen = view->screenState, state = view->worldState;
    Log().startResult = false;
    EXPECT_FALSE(view->PlayMovie("m001", &rules, "MovieDone"));
    EXPECT_EQ(Log().deleted, 1);
    EXPECT_EQ(view->movie, nullptr);
    EXPECT_EQ(CurrentMoviePlayer, nullptr);
    EXPECT_EQ(view->screenState, screen);
    EXPECT_EQ(view->worldState, state);
    EXPECT_EQ(view->pendingWorldState, 0);
    EXPECT_EQ(EndEvents(), 1);
    // A name that is no plain file name never reaches a player.
    EXPECT_FALSE(view->PlayMovie("..\\m001", &rules, "MovieDone"));
    EXPECT_EQ(Log().made, 1);
    EXPECT_EQ(EndEvents(), 2);
}

}  // namespace
}  // namespace wvtest
