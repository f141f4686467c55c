/*
 * Routes the multiplayer screens' calls to the game object and the world view through a table of
 * function pointers. The mpactions functions read their entry on each call, and the table starts
 * out filled with the Program functions, so replacing an entry redirects every later call through
 * it. Without a game object messages go to the log; without a world view the screen switches do
 * nothing.
 */
#include "screens/multiplayer/screenactions.h"

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/worldview/gvspace.h"

namespace {

// The world view deletes the screen it leaves; a switch made from a
// screen's own handler counts as inside a modal loop, so that the screen
// is only hidden now and deleted when the frame ends.
struct InsideHandler {
    // The depth is raised for the life of the object, so every return path lowers it again, and
    // nested switches add up.
    InsideHandler() {
        if (TheGame) ++TheGame->ModalDepth;
    }
    ~InsideHandler() {
        if (TheGame) --TheGame->ModalDepth;
    }
    InsideHandler(const InsideHandler&) = delete;
    InsideHandler& operator=(const InsideHandler&) = delete;
};

void ProgramMessageBox(const char* text, int kind) {
    if (TheGame && !TheGame->HiddenWindow)
        TheGame->ModalMessageBox(text, kind);
    else
        LogPrint("message box: %s", text);
}

void ProgramPostError(const std::string& /*caption*/, const std::string& text) {
    if (TheGame && !TheGame->HiddenWindow)
        TheGame->PostMessageBox(text);
    else
        LogPrint("message box: %s", text.c_str());
}

bool ProgramStartServer() {
    GVSpace* view = WorldView();
    if (!view) return false;
    // The guard is destroyed only after the result is taken, so the whole start counts as inside
    // the handler.
    InsideHandler inside;
    return view->StartServer();
}

void ProgramSetScreen(int state, bool remember) {
    GVSpace* view = WorldView();
    if (!view) return;
    InsideHandler inside;
    view->SetScreen(state, remember);
}

int ProgramScreenState() {
    GVSpace* view = WorldView();
    return view ? view->ScreenState() : -1;
}

void ProgramShowMainMenu() {
    GVSpace* view = WorldView();
    if (!view) return;
    InsideHandler inside;
    view->ShowMainMenu();
}

bool ProgramDedicated() { return TheGame && TheGame->HiddenWindow; }

}  // namespace

GMPScreenActions& MPScreenActions() {
    // The initialisers go by position and must follow the struct's field order. ProgramStartServer
    // and ProgramDedicated have the same type, so swapping those two would still compile.
    static GMPScreenActions actions{ProgramMessageBox, ProgramPostError,   ProgramStartServer, ProgramSetScreen,
                                    ProgramScreenState, ProgramShowMainMenu, ProgramDedicated};
    return actions;
}

namespace mpactions {

void MessageBox(const char* text, int kind) {
    if (auto f = MPScreenActions().MessageBox) f(text, kind);
}

void PostError(const std::string& caption, const std::string& text) {
    if (auto f = MPScreenActions().PostError) f(caption, text);
}

bool StartServer() {
    auto f = MPScreenActions().StartServer;
    // A missing entry counts as a failed start.
    return f && f();
}

void SetScreen(int state, bool remember) {
    if (auto f = MPScreenActions().SetScreen) f(state, remember);
}

int ScreenState() {
    auto f = MPScreenActions().ScreenState;
    return f ? f() : -1;
}

void ShowMainMenu() {
    if (auto f = MPScreenActions().ShowMainMenu) f();
}

bool Dedicated() {
    auto f = MPScreenActions().Dedicated;
    return f && f();
}

}  // namespace mpactions
