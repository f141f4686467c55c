/*
 * Holds the registration points through which higher modules supply the world view, the movie view
 * and the movie player, together with the base behaviour of the views. The factories are plain
 * pointers set at start-up and read when a view or player is needed, with null meaning none. Views
 * take their devices from the game object when built and withdraw the global pointers to
 * themselves when destroyed.
 */
#include "game/gview.h"

#include "basic/core/error.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "tactics/scene/tscene.h"

GWorldView* gvSpace = nullptr;

namespace {
WorldViewFactory gWorldViewFactory = nullptr;
MovieViewFactory gMovieViewFactory = nullptr;
}  // namespace

void SetWorldViewFactory(WorldViewFactory factory) { gWorldViewFactory = factory; }
WorldViewFactory GetWorldViewFactory() { return gWorldViewFactory; }
void SetMovieViewFactory(MovieViewFactory factory) { gMovieViewFactory = factory; }
MovieViewFactory GetMovieViewFactory() { return gMovieViewFactory; }

namespace {
MoviePlayerFactory gMoviePlayerFactory = nullptr;
}  // namespace

GMoviePlayer* CurrentMoviePlayer = nullptr;

void SetMoviePlayerFactory(MoviePlayerFactory factory) { gMoviePlayerFactory = factory; }

// Each call asks the factory for a player and leaves CurrentMoviePlayer unchanged.
GMoviePlayer* MakeMoviePlayer() {
    // Fallback of the shell tests; zerith's RegisterScreens registers it
    // (RegisterBriefingMovies, screens/briefing/bmovie.cpp).
    if (!gMoviePlayerFactory) {
        LogNotBuiltYetOnce("briefing movie player (BMovie)");
        return nullptr;
    }
    return gMoviePlayerFactory();
}

// The pointers are copied once, so a device the game object replaces later does not reach an
// existing view.
GView::GView() {
    if (TheGame) {
        Device = TheGame->DS;
        Sound = TheGame->WaveIO;
        Overlay = TheGame->Screen;
    }
}

GView::~GView() {
    // The comparison matters when a new view is installed before the old one is deleted: the old
    // one must not clear its successor's pointer.
    if (TheGame && TheGame->View == this) TheGame->View = nullptr;
}

// Runs before the GView destructor, so gvSpace is cleared before the game object's View.
GWorldView::~GWorldView() {
    if (gvSpace == this) gvSpace = nullptr;
}

bool GWorldView::Init() { return true; }

// The defaults below serve the shell tests' world views; zerith's world
// view is GVSpace (RegisterWorldView, game/worldview/gvhooks.cpp), which
// overrides every one of them.

bool GWorldView::ShowMainMenu() {
    LogNotBuiltYet("main menu (GVSpace::ShowMainMenu)");
    return true;
}

bool GWorldView::ResetToGalaxy() {
    LogNotBuiltYet("galaxy (GVSpace::ResetToGalaxy)");
    return true;
}

bool GWorldView::PlayIntro() {
    LogNotBuiltYet("title intro (GVSpace::PlayIntro)");
    return true;
}

bool GWorldView::EnterMultiplayer() {
    LogNotBuiltYet("multiplayer screens (GVSpace::EnterMultiplayer)");
    return true;
}

bool GWorldView::StartServer() {
    LogNotBuiltYet("server start (GVSpace::StartServer)");
    return true;
}

void GWorldView::CloseScreen() { LogNotBuiltYet("screen close (GVSpace)"); }

void GWorldView::GoBack() { LogNotBuiltYet("screen history (GVSpace::GoBack)"); }

void GWorldView::SkipTransition() { LogNotBuiltYet("transition skip (GVSpace::SkipTransition)"); }

// Works through the virtual Battle, so a view that overrides only that gets the rebuild as well;
// the default Battle is null and nothing happens.
void GWorldView::RebuildBattleParticles() {
    if (TScene* battle = Battle()) battle->ReloadEffects();
}

void GWorldView::StopBink(bool) { LogNotBuiltYet("video (GVSpace::StopBink)"); }

void GWorldView::EndBriefing(bool) { LogNotBuiltYet("briefing (GVSpace::EndBriefing)"); }

void GWorldView::SkipMovie() { LogNotBuiltYet("briefing movie skip"); }
