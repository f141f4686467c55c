// The game-control built-ins against the real game object and world view:
// terminateApp asks the game to close, which happens only when every
// active interface mode allows it; gameover answers 0 and leaves the game
// at the world view's next update.
#include "builtinsfixture.h"
#include "game/game.h"
#include "game/ginterface.h"

using namespace builtinstest;

namespace {

// An active mode that may refuse to let the program close.
class Holdout : public GInterface {
public:
    bool allow = false;
    const char* GetName() const override { return "Holdout"; }
    bool QueryClose() override { return allow; }
};

class GameControl : public BuiltinsTest {};

TEST_F(GameControl, TerminateAppClosesOnlyWhenTheGameAllowsIt) {
    Holdout mode;
    mode.Active = true;
    game->State = 1;  // running
    EXPECT_EQ(Eval("terminateApp()"), 1);
    EXPECT_FALSE(game->Quitting) << "a mode refused";
    mode.allow = true;
    EXPECT_EQ(Eval("terminateApp()"), 1);
    EXPECT_TRUE(game->Quitting);
    // The close itself waits for the game's next frame.
    EXPECT_EQ(game->State, 1);
    game->Tick(0.1f);
    EXPECT_EQ(game->State, 0);
    mode.Active = false;
    game->Quitting = false;
}

TEST_F(GameControl, GameOverAnswersZeroAndLeavesOnTheNextUpdate) {
    const int shown = int(view->screensShown.size());
    EXPECT_EQ(Eval("gameover()"), 0);
    EXPECT_EQ(int(view->screensShown.size()), shown) << "nothing before the next update";
    view->Tick(0.1f);
    EXPECT_GT(int(view->screensShown.size()), shown) << "the main menu is shown";
    EXPECT_TRUE(TakeErrors().empty());
}

}  // namespace
