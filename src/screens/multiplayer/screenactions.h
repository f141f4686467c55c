#pragma once
// What the host's multiplayer screens ask of the program around them: an OK
// box over the active screen, the error box posted to the game window
// (shown when the window's message is pumped, with an owned copy of its
// text), and the world view's switches. The program's versions use the
// game object and the world view; tests put recorders in.
// Main thread only.

#include <string>

struct GMPScreenActions {
    // A modal box of the kind (0: OK) over the active screen.
    void (*MessageBox)(const char* text, int kind) = nullptr;
    // The error box posted to the game window: caption and text are copied.
    void (*PostError)(const std::string& caption, const std::string& text) = nullptr;
    // GVSpace::StartServer: false when the server could not start.
    bool (*StartServer)() = nullptr;
    // Shows a world-view screen state, optionally remembering the current
    // one (the options screen returns there).
    void (*SetScreen)(int state, bool remember) = nullptr;
    // The state the world view shows (-1 without one).
    int (*ScreenState)() = nullptr;
    // The main menu; ends the multiplayer session.
    void (*ShowMainMenu)() = nullptr;
    // Whether the program runs as a dedicated server.
    bool (*Dedicated)() = nullptr;
};

// The program's actions (installed by RegisterHostScreens; every entry
// stays callable: an empty one logs and does nothing).
GMPScreenActions& MPScreenActions();

namespace mpactions {
void MessageBox(const char* text, int kind);
void PostError(const std::string& caption, const std::string& text);
bool StartServer();
void SetScreen(int state, bool remember);
int ScreenState();
void ShowMainMenu();
bool Dedicated();
}  // namespace mpactions
