#pragma once
// The program's main window on SDL2 with an OpenGL 3.3 core context, and
// the message queue the application's pump reads.
//
// Messages come from three places, in this order of arrival: SDL's events
// (translated by SdlInputTranslator), messages posted by the program
// (PostMessage, PostQuitMessage), and events or messages a test injects.
// WM_QUIT is handed out only when nothing else is waiting, like the
// desktop's queue does. DispatchMessage calls the window procedure; the
// default procedure destroys the window on WM_CLOSE, and destroying sends
// WM_DESTROY through the procedure.
//
// The queue also works without a window (message-level tests): then only
// posted and injected messages arrive, and a blocking wait on an empty queue
// returns WM_NULL instead of waiting for ever.
//
// Input scripts (testing whole programs): the environment variable
// QUARN_INPUT_SCRIPT names a text file of commands that are fed in as SDL
// events, one group per pump turn (see LoadInputScript).
//
// Main thread only.

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/keymap.h"
#include "platform/window/messages.h"

class PlatformWindow {
public:
    using Procedure =
        std::function<int64_t(PlatformWindow* window, uint32_t message, uint64_t wParam, int64_t lParam)>;

    struct CreateParams {
        const char* title = "";
        int clientWidth = 640, clientHeight = 480;
        bool fullScreen = false;  // borderless, at (0, 0) of the desktop, above other windows
        bool bordered = true;     // windowed: with caption and frame
        bool resizable = true;
        bool visible = false;
        bool centred = true;  // windowed: centred on the desktop, else at (0, 0)
    };

    PlatformWindow();
    ~PlatformWindow();
    PlatformWindow(const PlatformWindow&) = delete;
    PlatformWindow& operator=(const PlatformWindow&) = delete;

    // Starts SDL's video part when needed and creates the window with its GL
    // context (made current). False with the reason in *error.
    bool Create(const CreateParams& params, std::string* error);
    // Sends WM_DESTROY through the procedure and destroys the window and its
    // context. Nothing when there is no window.
    void Destroy();
    // A window without display (hidden server mode): only the queue and the
    // procedure; Destroy still sends WM_DESTROY.
    void CreateWithoutDisplay();
    bool Exists() const { return window_ != nullptr || displayless_; }
    bool HasDisplay() const { return window_ != nullptr; }
    SDL_Window* Handle() const { return window_; }
    SDL_GLContext GLContext() const { return context_; }

    void SetProcedure(Procedure procedure) { procedure_ = std::move(procedure); }
    // What the desktop does with a message nobody handled: WM_CLOSE destroys
    // the window; everything else is ignored (result 0).
    int64_t DefaultProcedure(uint32_t message, uint64_t wParam, int64_t lParam);

    // ---- the queue ----
    // Removes the next message. Non-blocking: false when none waits.
    // Blocking: waits for one (WM_NULL when nothing can ever arrive).
    bool PeekMessage(WinMsg* out);
    void GetMessage(WinMsg* out);
    void PostMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
    void PostQuitMessage(int exitCode);
    // The character of a key-down becomes a WM_CHAR right behind it.
    void TranslateMessage(const WinMsg& msg);
    int64_t DispatchMessage(const WinMsg& msg);
    int64_t SendMessage(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0);
    size_t PendingMessages() const { return queue_.size(); }

    // ---- tests ----
    // An event as if SDL had delivered it (it goes through the translation).
    void InjectEvent(const SDL_Event& event);
    void InjectMessage(const WinMsg& msg);
    // Reads an input script. Lines (blank lines and "#" comments ignored):
    //   wait <n>              let n pump turns pass before the next command
    //   waitfile <path>       let pump turns pass until the file exists (a
    //                         test that changes the program's files while it
    //                         runs makes it when it is done)
    //   runfile <path>        as waitfile, then the commands the file holds
    //                         (a test writes them from what the program's
    //                         log showed so far)
    //   waitms <ms>           let pump turns pass until that much clock time
    //                         has gone by (for what the game does once a
    //                         second of the clock, such as its frame counter)
    //   key <k>[+<k>...]      press the keys in order, release them in reverse
    //                         (e.g. "key ctrl+h", "key ctrl+shift+tab")
    //   down <k> / up <k>     one key
    //   text <chars>          a key press with its character for each letter or digit
    //   move <x> <y>          mouse to a client position
    //   click <left|right> <x> <y> [double]
    //   focus <on|off>        activation gained or lost
    //   close                 the window's close button
    //   resize <w> <h>        the player drags the window's frame: the window
    //                         takes that client size and reports the change
    // Keys: a letter or digit, f1..f12, shift, ctrl, alt, tab, enter, esc,
    // space, backspace, delete, insert, home, end, pgup, pgdn, left, right,
    // up, down. Unknown commands fail the load with the line in *error.
    bool LoadInputScript(const char* path, std::string* error);
    bool LoadInputScriptText(const std::string& text, std::string* error);
    bool InputScriptDone() const { return scriptPos_ >= script_.size(); }
    // One pump turn starts: the script's due commands become events.
    void BeginTurn();

    // ---- window state ----
    void Show(bool show);
    bool Visible() const;
    void Focus();
    bool IsActive() const;
    void SetTitle(const char* title);
    void GetClientSize(int* width, int* height) const;
    void SetClientSize(int width, int height);
    // Size of the desktop the window is on (the first display without a window).
    static bool GetDesktopSize(int* width, int* height);
    // How SDL's video started for this process: the driver's name and any
    // failed attempts before it (for the log).
    static std::string VideoStartReport();

    // ---- cursor ----
    void ShowCursor(bool show);
    bool CursorShown() const;
    void SetWaitCursor(bool wait);
    // Mouse position in client coordinates (the last known one without a window).
    void GetCursorPos(int* x, int* y) const;
    void WarpCursor(int x, int y);
    // The buttons and modifier keys held as the window's events (real or
    // scripted) left them, as the MK_ bits of mouse messages.
    uint32_t HeldInput() const { return translator_.MouseKeyState(); }

    // ---- drawing ----
    void MakeCurrent();
    void SwapBuffers();
    void SetSwapInterval(int interval);

private:
    void PumpSdl(bool wait);
    void PushScriptKey(SDL_Keycode key, bool down, const char* text);

    struct ScriptCommand {
        enum Kind { Wait, WaitFile, RunFile, WaitMs, KeyDown, KeyUp, Text, Move, Click, Press, Release, Wheel, Focus, Close, Resize } kind;
        int a = 0, b = 0, c = 0;
        std::string text;
    };
    static bool ParseInputScript(const std::string& text, std::vector<ScriptCommand>* out, std::string* error);

    SDL_Window* window_ = nullptr;
    bool displayless_ = false;
    SDL_GLContext context_ = nullptr;
    bool sdlVideo_ = false;
    Procedure procedure_;
    std::deque<WinMsg> queue_;
    bool quitPosted_ = false;
    int quitCode_ = 0;
    SdlInputTranslator translator_;
    SDL_Cursor* waitCursor_ = nullptr;
    int lastX_ = 0, lastY_ = 0;
    bool cursorShown_ = true;
    std::vector<ScriptCommand> script_;
    size_t scriptPos_ = 0;
    int scriptWait_ = 0;
    uint64_t scriptDeadline_ = 0;  // SDL ticks a running waitms ends at; 0 when none runs
    uint16_t scriptMods_ = 0;
};
