/*
 * Runs the program's one SDL window with its OpenGL context and message queue, and plays input
 * scripts into it. Real events enter through PumpSdl and scripted ones through InjectEvent; both
 * pass the same translator into the same queue. The owner's loop takes messages out with
 * PeekMessage or GetMessage, passes them to TranslateMessage for characters, then to
 * DispatchMessage, which calls the owner's procedure or the default one. BeginTurn, called once
 * per turn, feeds a loaded script until a command has to wait. Without a display the queue, the
 * scripts and the procedure still work, while calls that need a real window do nothing.
 */
#include "platform/window/window.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/leakcheck/leakcheck.h"

namespace {

// A static inside a function is built on first use, so the text is ready no matter how early the
// video is started.
std::string& VideoReport() {
    static std::string report;
    return report;
}

// Starts SDL's video for the process; it stays up until the process ends, so
// the desktop query and the window share one start. With an X display named,
// no Wayland display and no driver asked for, the X11 driver is the only
// right one: when its start fails, SDL would go on to drivers without a
// window on that display (its off-screen driver among them) and the game
// would run drawing into nothing. So the X11 driver is asked for by name, a
// failed start is tried again a few times and logged, and a start that keeps
// failing is an error.
bool StartVideo(std::string* error) {
    // When video is already up, this changes neither the hints nor the report.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    // Without the first hint, SDL would queue SDL_QUIT when the last window closes, and the
    // translator would turn that into a second WM_CLOSE. The second hint lets the click that
    // focuses the window also count as a click.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as not set.
    const bool x11Only = (!asked || !asked[0]) && display && display[0] && (!wayland || !wayland[0]);
    std::string failures;
    constexpr int kAttempts = 5;
    // The pause grows by 100 ms with each failed try, so five failures take 1.5 seconds of waiting
    // in total.
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (x11Only) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            const char* driver = SDL_GetCurrentVideoDriver();
            VideoReport() = std::string("video driver \"") + (driver ? driver : "?") + "\"";
            // Failed tries are kept in the report even after a success, so a shaky start still
            // shows up in it.
            if (!failures.empty()) VideoReport() += ", after failed starts: " + failures;
            return true;
        }
        if (!failures.empty()) failures += "; ";
        failures += "attempt " + std::to_string(attempt) + ": " + SDL_GetError();
        // Without the forced driver SDL has already gone through its own list of drivers, so a
        // single try is enough.
        if (!x11Only) break;
        SDL_Delay(Uint32(100 * attempt));
    }
    if (error) *error = "SDL video" + std::string(x11Only ? " (X11 display " + std::string(display) + ")" : "") +
                        ": " + failures;
    VideoReport() = "no video: " + failures;
    return false;
}

}  // namespace

PlatformWindow::PlatformWindow() = default;

// Teardown goes from the inside out: the window with its context, then the cursor, and the video
// subsystem last, since the other two need it running.
PlatformWindow::~PlatformWindow() {
    if (Exists()) {
        // No procedure calls from a destructor: the owner is going away.
        procedure_ = nullptr;
        Destroy();
    }
    if (waitCursor_) SDL_FreeCursor(waitCursor_);
    // SDL counts starts of a subsystem. This gives back the one Create took; the one StartVideo
    // took remains, so video stays up for the process.
    if (sdlVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Returns false with the reason in *error, if given, and leaves no half-made window behind, so it
// can be called again after a failure.
bool PlatformWindow::Create(const CreateParams& p, std::string* error) {
    displayless_ = false;
    if (window_) {
        if (error) *error = "the window exists already";
        return false;
    }
    if (!sdlVideo_) {
        // Only the close button and signals end the program through WM_CLOSE;
        // SDL must not add a quit of its own when the window goes (a hint
        // StartVideo sets).
        if (!StartVideo(error)) return false;
        // Video is already running here; this second start only adds a reference for this object,
        // which the destructor returns.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            if (error) *error = std::string("SDL video: ") + SDL_GetError();
            return false;
        }
        sdlVideo_ = true;
    }
    // SDL reads the GL attributes when it creates the window and the context, so they must be set
    // before both. The reset first clears anything set earlier.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | (p.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    // Full screen is a borderless window kept on top at the desktop's corner, with no change of
    // display mode. The bordered, resizable and centred settings are ignored in that case.
    if (p.fullScreen) {
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
        x = y = 0;
    } else {
        if (!p.bordered) flags |= SDL_WINDOW_BORDERLESS;
        // A window can only be resizable when it has a border to drag.
        if (p.resizable && p.bordered) flags |= SDL_WINDOW_RESIZABLE;
        if (!p.centred) x = y = 0;
    }
    window_ = SDL_CreateWindow(p.title ? p.title : "", x, y, p.clientWidth, p.clientHeight, flags);
    if (!window_) {
        if (error) *error = std::string("SDL window: ") + SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    // The window is taken down again, so a window that exists has a context too.
    if (!context_) {
        if (error) *error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    quarn::KeepGraphicsDriversLoaded();
    // SDL sends SDL_TEXTINPUT only while text input is on, and the translator needs those events
    // to give key-downs their characters.
    SDL_StartTextInput();
    // Keys or buttons recorded as held before this window existed must not leak into its first
    // messages.
    translator_.Reset();
    return true;
}

// Has no effect when a real window exists. From here on Destroy still sends WM_DESTROY, but no SDL
// call is needed.
void PlatformWindow::CreateWithoutDisplay() {
    if (!window_) displayless_ = true;
}

// Sends WM_DESTROY while the window and its context still exist, so the procedure can release its
// graphics objects. A call with nothing to destroy returns quietly.
void PlatformWindow::Destroy() {
    if (displayless_) {
        // Cleared before the procedure runs, so a Destroy called from inside it finds nothing left
        // and returns.
        displayless_ = false;
        if (procedure_) procedure_(this, WM_DESTROY, 0, 0);
        return;
    }
    if (!window_) return;
    // The procedure may change window_, so the handle is kept here and compared after the call.
    SDL_Window* w = window_;
    if (procedure_) procedure_(this, WM_DESTROY, 0, 0);
    if (window_ != w) return;  // destroyed from inside the procedure
    if (context_) {
        // The context is released from the thread before it is deleted, and both members are
        // cleared before the window itself goes.
        SDL_GL_MakeCurrent(w, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    context_ = nullptr;
    window_ = nullptr;
    SDL_DestroyWindow(w);
}

// Closing is the only message with a default effect. A procedure that answers WM_CLOSE itself,
// without passing it here or calling Destroy, keeps the window open.
int64_t PlatformWindow::DefaultProcedure(uint32_t message, uint64_t, int64_t) {
    if (message == WM_CLOSE) Destroy();
    return 0;
}

// With `wait` set it sleeps until an event comes or 100 ms have passed, so GetMessage regains
// control regularly. After the first event it drains whatever else SDL holds, without blocking.
void PlatformWindow::PumpSdl(bool wait) {
    if (!sdlVideo_) return;
    SDL_Event e;
    if (wait) {
        if (!SDL_WaitEventTimeout(&e, 100)) return;
        translator_.Translate(e, ClockMilliseconds(), queue_);
    }
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_MOUSEMOTION) {
            lastX_ = e.motion.x;
            lastY_ = e.motion.y;
        }
        translator_.Translate(e, ClockMilliseconds(), queue_);
    }
}

// Never blocks. SDL is pumped first, so fresh input lands behind the messages already queued, and
// the oldest one is returned.
bool PlatformWindow::PeekMessage(WinMsg* out) {
    PumpSdl(false);
    if (!queue_.empty()) {
        *out = queue_.front();
        queue_.pop_front();
        return true;
    }
    // WM_QUIT is never stored in the queue; it is made up here once the queue is empty. Messages
    // queued before the quit request are thus still delivered, and clearing the flag makes one
    // request give one WM_QUIT.
    if (quitPosted_) {
        quitPosted_ = false;
        *out = WinMsg{};
        out->message = WM_QUIT;
        out->wParam = static_cast<uint64_t>(quitCode_);
        out->time = ClockMilliseconds();
        return true;
    }
    return false;
}

// Blocks until there is a message. Without a window it returns a WM_NULL message instead of
// waiting forever, so the caller must accept an empty message.
void PlatformWindow::GetMessage(WinMsg* out) {
    for (;;) {
        if (PeekMessage(out)) return;
        // Checked only after PeekMessage found nothing, so messages left over from a window
        // already destroyed, and a pending quit, still come out first.
        if (!sdlVideo_ || !window_) {
            // Nothing can arrive any more.
            *out = WinMsg{};
            return;
        }
        PumpSdl(true);
        if (!queue_.empty() || quitPosted_) continue;
    }
}

void PlatformWindow::PostMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    WinMsg m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = ClockMilliseconds();
    queue_.push_back(m);
}

// Only records the request. A second call before the quit is delivered replaces the exit code.
void PlatformWindow::PostQuitMessage(int exitCode) {
    quitPosted_ = true;
    quitCode_ = exitCode;
}

// Expects a message already taken from the queue. The character goes to the front so that it is
// the very next message: typing "a" gives WM_KEYDOWN with 'A', then WM_CHAR with 'a', ahead of any
// input that was waiting.
void PlatformWindow::TranslateMessage(const WinMsg& msg) {
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.charCode) {
        WinMsg c;
        c.message = msg.message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        c.wParam = msg.charCode;
        c.lParam = msg.lParam;
        c.time = msg.time;
        queue_.push_front(c);
    }
}

int64_t PlatformWindow::DispatchMessage(const WinMsg& msg) {
    return SendMessage(msg.message, msg.wParam, msg.lParam);
}

// Calls the procedure directly, past the queue, and returns its result. A procedure that is set
// gets everything, and the default runs only if it chooses to call it.
int64_t PlatformWindow::SendMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (procedure_) return procedure_(this, message, wParam, lParam);
    return DefaultProcedure(message, wParam, lParam);
}

// Takes the same route as real input, so held buttons and modifiers are tracked alike. It needs no
// SDL video, which lets scripts run without a display.
void PlatformWindow::InjectEvent(const SDL_Event& event) {
    if (event.type == SDL_MOUSEMOTION) {
        lastX_ = event.motion.x;
        lastY_ = event.motion.y;
    }
    translator_.Translate(event, ClockMilliseconds(), queue_);
}

// Skips the translator: the message is queued exactly as given, with its own time, and does not
// change which keys or buttons count as held.
void PlatformWindow::InjectMessage(const WinMsg& msg) { queue_.push_back(msg); }

// ---- input scripts ----

namespace {

// Names are matched without regard to case. SDL's codes for letters and digits are their
// lower-case ASCII values, so a single character converts directly. An unknown name gives
// SDLK_UNKNOWN, which the parser reports.
SDL_Keycode ScriptKey(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return static_cast<SDL_Keycode>(name[0]);
    static const struct {
        const char* name;
        SDL_Keycode key;
    } names[] = {
        {"shift", SDLK_LSHIFT},  {"ctrl", SDLK_LCTRL},
        {"alt", SDLK_LALT},      {"tab", SDLK_TAB},
        {"enter", SDLK_RETURN},  {"esc", SDLK_ESCAPE},
        {"space", SDLK_SPACE},   {"backspace", SDLK_BACKSPACE},
        {"delete", SDLK_DELETE}, {"insert", SDLK_INSERT},
        {"home", SDLK_HOME},     {"end", SDLK_END},
        {"pgup", SDLK_PAGEUP},   {"pgdn", SDLK_PAGEDOWN},
        {"left", SDLK_LEFT},     {"right", SDLK_RIGHT},
        {"up", SDLK_UP},         {"down", SDLK_DOWN},
        {"pause", SDLK_PAUSE},
    };
    for (const auto& n : names)
        if (name == n.name) return n.key;
    // SDL places keypad 0 after keypad 9, so 0 is handled apart. "numpad7" gives SDLK_KP_1 + 6,
    // which is keypad 7.
    if (name.size() == 7 && name.compare(0, 6, "numpad") == 0 && std::isdigit(static_cast<unsigned char>(name[6])))
        return name[6] == '0' ? SDLK_KP_0 : SDLK_KP_1 + (name[6] - '1');
    if (name.size() >= 2 && name[0] == 'f') {
        int f = std::atoi(name.c_str() + 1);
        // atoi stops at the first non-digit and would read "f1x" as 1; the search for other
        // characters rejects such names.
        if (f >= 1 && f <= 12 && name.find_first_not_of("0123456789", 1) == std::string::npos)
            return SDLK_F1 + f - 1;
    }
    return SDLK_UNKNOWN;
}

// Only the left-hand modifiers appear, since ScriptKey produces no right-hand ones.
uint16_t ModOf(SDL_Keycode k) {
    switch (k) {
        case SDLK_LSHIFT:
            return KMOD_LSHIFT;
        case SDLK_LCTRL:
            return KMOD_LCTRL;
        case SDLK_LALT:
            return KMOD_LALT;
        default:
            return 0;
    }
}

}  // namespace

bool PlatformWindow::LoadInputScript(const char* path, std::string* error) {
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) {
        if (error) *error = std::string("cannot read the input script ") + (path ? path : "");
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return LoadInputScriptText(ss.str(), error);
}

// Parses into a separate list first, so a script with an error leaves the one already running
// untouched.
bool PlatformWindow::LoadInputScriptText(const std::string& text, std::string* error) {
    std::vector<ScriptCommand> commands;
    if (!ParseInputScript(text, &commands, error)) return false;
    script_ = std::move(commands);
    scriptPos_ = 0;
    scriptWait_ = 0;
    scriptMods_ = 0;
    return true;
}

// Appends to *out and stops at the first bad line, so after a failure *out may already hold
// commands from the lines above; callers pass a fresh list and drop it on failure. Values are
// checked here, which lets BeginTurn run them without further tests.
bool PlatformWindow::ParseInputScript(const std::string& text, std::vector<ScriptCommand>* out, std::string* error) {
    std::vector<ScriptCommand>& commands = *out;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // Returns false so that a branch can report and leave in one statement.
    auto fail = [&](const std::string& why) {
        if (error) *error = "input script line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNo;
        // Scripts are read as binary, so files with CRLF line ends still carry the '\r' here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string cmd;
        // Blank lines and lines starting with '#' produce no command but still count in the line
        // numbers of error messages.
        if (!(words >> cmd) || cmd[0] == '#') continue;
        ScriptCommand c{};
        if (cmd == "wait") {
            c.kind = ScriptCommand::Wait;
            if (!(words >> c.a) || c.a < 0 || c.a > 1000000) return fail("wait needs a turn count");
            commands.push_back(c);
        } else if (cmd == "waitms") {
            c.kind = ScriptCommand::WaitMs;
            if (!(words >> c.a) || c.a < 0 || c.a > 3600000) return fail("waitms needs milliseconds");
            commands.push_back(c);
        } else if (cmd == "waitfile" || cmd == "runfile") {
            // runfile waits for the file as waitfile does, then runs the
            // commands it holds (a driving test writes them once it has
            // seen what the program did).
            c.kind = cmd == "waitfile" ? ScriptCommand::WaitFile : ScriptCommand::RunFile;
            // Takes the rest of the line after the leading blanks, so a path may contain spaces.
            std::getline(words >> std::ws, c.text);
            if (c.text.empty()) return fail(cmd + " needs a path");
            commands.push_back(c);
        } else if (cmd == "key" || cmd == "down" || cmd == "up") {
            std::string keys;
            if (!(words >> keys)) return fail(cmd + " needs a key");
            std::vector<SDL_Keycode> list;
            size_t start = 0;
            // Splits at each '+'. "ctrl+" leaves an empty last name, which ScriptKey does not
            // know, so the line is refused.
            for (;;) {
                size_t plus = keys.find('+', start);
                std::string name =
                    keys.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
                SDL_Keycode k = ScriptKey(name);
                if (k == SDLK_UNKNOWN) return fail("unknown key \"" + name + "\"");
                list.push_back(k);
                if (plus == std::string::npos) break;
                start = plus + 1;
            }
            if (cmd != "key" && list.size() != 1) return fail(cmd + " takes one key");
            // "key" becomes presses in the written order and releases in reverse: "key ctrl+a"
            // gives Ctrl down, A down, A up, Ctrl up. The modifier is thus held for the whole
            // stroke.
            if (cmd != "up") {
                for (SDL_Keycode k : list) {
                    ScriptCommand d{};
                    d.kind = ScriptCommand::KeyDown;
                    d.a = k;
                    commands.push_back(d);
                }
            }
            if (cmd != "down") {
                // The index is tested and then lowered, so the unsigned counter ends cleanly at
                // zero.
                for (size_t i = list.size(); i-- > 0;) {
                    ScriptCommand u{};
                    u.kind = ScriptCommand::KeyUp;
                    u.a = list[i];
                    commands.push_back(u);
                }
            }
        } else if (cmd == "text") {
            c.kind = ScriptCommand::Text;
            std::getline(words >> std::ws, c.text);
            // Each character is typed later as a key of its own, and only these have a key code
            // that follows directly from the character.
            for (char ch : c.text)
                if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != ' ')
                    return fail("text takes letters, digits and blanks");
            commands.push_back(c);
        } else if (cmd == "move") {
            c.kind = ScriptCommand::Move;
            if (!(words >> c.a >> c.b)) return fail("move needs x and y");
            commands.push_back(c);
        } else if (cmd == "click") {
            c.kind = ScriptCommand::Click;
            std::string button, dbl;
            if (!(words >> button >> c.a >> c.b)) return fail("click needs a button, x and y");
            if (button != "left" && button != "right") return fail("click button is left or right");
            c.c = button == "left" ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
            // The text field carries the number of clicks. Anything other than "double" after the
            // position means a single click.
            c.text = (words >> dbl && dbl == "double") ? "2" : "1";
            commands.push_back(c);
        } else if (cmd == "press" || cmd == "release") {
            // One button goes down (or up) at a point: drags are a press,
            // moves and a release.
            c.kind = cmd == "press" ? ScriptCommand::Press : ScriptCommand::Release;
            std::string button;
            if (!(words >> button >> c.a >> c.b)) return fail(cmd + " needs a button, x and y");
            if (button != "left" && button != "right") return fail(cmd + " button is left or right");
            c.c = button == "left" ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
            commands.push_back(c);
        } else if (cmd == "wheel") {
            c.kind = ScriptCommand::Wheel;
            if (!(words >> c.a) || c.a < -100 || c.a > 100) return fail("wheel needs a notch count (-100 to 100)");
            commands.push_back(c);
        } else if (cmd == "focus") {
            c.kind = ScriptCommand::Focus;
            std::string on;
            if (!(words >> on) || (on != "on" && on != "off")) return fail("focus takes on or off");
            // Stored as 1 or 0, which BeginTurn turns into focus gained or lost.
            c.a = on == "on";
            commands.push_back(c);
        } else if (cmd == "close") {
            c.kind = ScriptCommand::Close;
            commands.push_back(c);
        } else if (cmd == "resize") {
            c.kind = ScriptCommand::Resize;
            if (!(words >> c.a >> c.b) || c.a < 64 || c.b < 64 || c.a > 8192 || c.b > 8192)
                return fail("resize needs a width and a height (64 to 8192)");
            commands.push_back(c);
        } else {
            return fail("unknown command \"" + cmd + "\"");
        }
    }
    return true;
}

// Builds the event SDL would send for the key and passes it to InjectEvent. `text`, when given, is
// what the key types, and matters only on the way down.
void PlatformWindow::PushScriptKey(SDL_Keycode key, bool down, const char* text) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    // SDL's keyboard layout is asked only when video is up. Otherwise the scan code stays unknown,
    // and the key is recognised by its SDL key alone.
    e.key.keysym.scancode = sdlVideo_ ? SDL_GetScancodeFromKey(key) : SDL_SCANCODE_UNKNOWN;
    if (down)
        scriptMods_ |= ModOf(key);
    else
        scriptMods_ &= ~ModOf(key);
    // Num Lock is always reported as on, so "numpad7" arrives as the digit and not as Home,
    // whatever the real keyboard's state.
    e.key.keysym.mod = scriptMods_ | KMOD_NUM;
    InjectEvent(e);
    // The text event must follow its key-down at once, because the translator attaches it only to
    // the last message in the queue.
    if (down && text) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        std::snprintf(t.text.text, sizeof t.text.text, "%s", text);
        InjectEvent(t);
    }
}

// Runs commands one after another within a single turn until a wait holds the script back or it
// ends. Commands that inject input only queue messages; the owner's loop handles them afterwards.
void PlatformWindow::BeginTurn() {
    if (scriptWait_ > 0) {
        --scriptWait_;
        return;
    }
    while (scriptPos_ < script_.size()) {
        const ScriptCommand& c = script_[scriptPos_++];
        switch (c.kind) {
            case ScriptCommand::Wait:
                if (c.a > 0) {
                    // The current turn counts as the first. After "wait 3" the counter is 2, the
                    // next two turns use it up, and the script goes on in the turn after them.
                    scriptWait_ = c.a - 1;
                    return;
                }
                break;
            case ScriptCommand::WaitMs: {
                const uint64_t now = SDL_GetTicks64();
                // Zero means the wait has not started. The deadline is fixed the first time the
                // command is seen: "waitms 500" reached at 2000 ms runs until 2500, however many
                // turns that takes.
                if (scriptDeadline_ == 0) scriptDeadline_ = now + uint64_t(c.a);
                if (now < scriptDeadline_) {
                    --scriptPos_;  // asked again next turn
                    return;
                }
                scriptDeadline_ = 0;
                break;
            }
            case ScriptCommand::WaitFile:
                // Being able to open the file is the test for its existence.
                if (!std::ifstream(c.text)) {
                    --scriptPos_;  // asked again next turn
                    return;
                }
                break;
            case ScriptCommand::RunFile: {
                std::ifstream in(c.text, std::ios::binary);
                if (!in) {
                    --scriptPos_;  // asked again next turn
                    return;
                }
                std::stringstream ss;
                ss << in.rdbuf();
                const std::string path = c.text;
                std::vector<ScriptCommand> more;
                std::string error;
                // A file that does not parse is reported and dropped whole; none of its commands
                // run, and the script goes on after the runfile line.
                if (!ParseInputScript(ss.str(), &more, &error)) {
                    std::fprintf(stderr, "input script file %s: %s\n", path.c_str(), error.c_str());
                    break;
                }
                // scriptPos_ already points past the runfile command, so the new commands run
                // next, before the rest of the script. The insert may move the whole list, so `c`
                // must not be used after it.
                script_.insert(script_.begin() + std::ptrdiff_t(scriptPos_), more.begin(), more.end());
                break;
            }
            case ScriptCommand::KeyDown:
            case ScriptCommand::KeyUp:
                PushScriptKey(c.a, c.kind == ScriptCommand::KeyDown, nullptr);
                break;
            case ScriptCommand::Text:
                // Types each character as a full keystroke. For "A" that is Shift down, the a key
                // down with text "A", the a key up and Shift up, so the program sees both the key
                // codes and the right character.
                for (char ch : c.text) {
                    char s[2] = {ch, 0};
                    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    bool upper = ch != lower;
                    if (upper) PushScriptKey(SDLK_LSHIFT, true, nullptr);
                    PushScriptKey(ch == ' ' ? SDLK_SPACE : static_cast<SDL_Keycode>(lower), true, s);
                    PushScriptKey(ch == ' ' ? SDLK_SPACE : static_cast<SDL_Keycode>(lower), false, nullptr);
                    if (upper) PushScriptKey(SDLK_LSHIFT, false, nullptr);
                }
                break;
            case ScriptCommand::Move: {
                SDL_Event e{};
                e.type = SDL_MOUSEMOTION;
                e.motion.x = c.a;
                e.motion.y = c.b;
                // The relative motion must be worked out before InjectEvent, which overwrites the
                // last position.
                e.motion.xrel = c.a - lastX_;
                e.motion.yrel = c.b - lastY_;
                InjectEvent(e);
                break;
            }
            case ScriptCommand::Click: {
                SDL_Event e{};
                e.button.button = static_cast<Uint8>(c.c);
                e.button.x = c.a;
                e.button.y = c.b;
                const int clicks = c.text == "2" ? 2 : 1;
                // A double click is two full clicks with the counts 1 and 2, as SDL reports it;
                // the translator then turns the second press into the double-click message.
                for (int i = 1; i <= clicks; ++i) {
                    e.type = SDL_MOUSEBUTTONDOWN;
                    e.button.state = SDL_PRESSED;
                    e.button.clicks = static_cast<Uint8>(i);
                    InjectEvent(e);
                    e.type = SDL_MOUSEBUTTONUP;
                    e.button.state = SDL_RELEASED;
                    InjectEvent(e);
                }
                break;
            }
            case ScriptCommand::Press:
            case ScriptCommand::Release: {
                // A real pointer has to travel to a spot before a button changes there, so a
                // motion is sent first unless it is already at that point.
                if (c.a != lastX_ || c.b != lastY_) {
                    SDL_Event m{};
                    m.type = SDL_MOUSEMOTION;
                    m.motion.x = c.a;
                    m.motion.y = c.b;
                    m.motion.xrel = c.a - lastX_;
                    m.motion.yrel = c.b - lastY_;
                    InjectEvent(m);
                }
                SDL_Event e{};
                e.type = c.kind == ScriptCommand::Press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.state = c.kind == ScriptCommand::Press ? SDL_PRESSED : SDL_RELEASED;
                e.button.button = static_cast<Uint8>(c.c);
                // The count stays at 1, so scripted presses never form a double click, however
                // close together they are.
                e.button.clicks = 1;
                e.button.x = c.a;
                e.button.y = c.b;
                InjectEvent(e);
                break;
            }
            case ScriptCommand::Wheel: {
                SDL_Event e{};
                e.type = SDL_MOUSEWHEEL;
                e.wheel.y = c.a;
                e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
                InjectEvent(e);
                break;
            }
            case ScriptCommand::Focus: {
                SDL_Event e{};
                e.type = SDL_WINDOWEVENT;
                // Only the event is made up; the real window's focus does not change.
                e.window.event = c.a ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
                InjectEvent(e);
                break;
            }
            case ScriptCommand::Close: {
                SDL_Event e{};
                e.type = SDL_WINDOWEVENT;
                // Acts like the close button: it arrives as WM_CLOSE, and the procedure can still
                // refuse it.
                e.window.event = SDL_WINDOWEVENT_CLOSE;
                InjectEvent(e);
                break;
            }
            case ScriptCommand::Resize: {
                // A real window is resized as well; without one the program only gets the size
                // message.
                if (window_) SDL_SetWindowSize(window_, c.a, c.b);
                // What the window manager reports once the frame is dragged.
                SDL_Event e{};
                e.type = SDL_WINDOWEVENT;
                e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
                e.window.data1 = c.a;
                e.window.data2 = c.b;
                InjectEvent(e);
                break;
            }
        }
    }
}

// ---- window state ----

void PlatformWindow::Show(bool show) {
    if (!window_) return;
    if (show)
        SDL_ShowWindow(window_);
    else
        SDL_HideWindow(window_);
}

bool PlatformWindow::Visible() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN); }

void PlatformWindow::Focus() {
    if (!window_) return;
    SDL_RaiseWindow(window_);
    SDL_SetWindowInputFocus(window_);
}

bool PlatformWindow::IsActive() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS);
}

void PlatformWindow::SetTitle(const char* title) {
    if (window_) SDL_SetWindowTitle(window_, title ? title : "");
}

// The size of the drawing surface in pixels, as rendering needs it. Without a window both values
// are 0, and either pointer may be null.
void PlatformWindow::GetClientSize(int* width, int* height) const {
    int w = 0, h = 0;
    if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void PlatformWindow::SetClientSize(int width, int height) {
    if (window_) SDL_SetWindowSize(window_, width, height);
}

// Works before any window exists, since it starts video itself and Create later finds it running.
// It asks for display 0 and leaves the outputs untouched on failure.
bool PlatformWindow::GetDesktopSize(int* width, int* height) {
    SDL_DisplayMode mode;
    if (!StartVideo(nullptr) || SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    if (width) *width = mode.w;
    if (height) *height = mode.h;
    return true;
}

std::string PlatformWindow::VideoStartReport() { return VideoReport(); }

// ---- cursor ----

void PlatformWindow::ShowCursor(bool show) {
    // The wish is remembered even without video, so CursorShown answers with the last request and
    // not with SDL's state.
    cursorShown_ = show;
    if (sdlVideo_) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool PlatformWindow::CursorShown() const { return cursorShown_; }

void PlatformWindow::SetWaitCursor(bool wait) {
    if (!sdlVideo_) return;
    if (wait) {
        // Made on first use and kept for later calls; the destructor frees it. If SDL has no such
        // cursor, the current one stays.
        if (!waitCursor_) waitCursor_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
        if (waitCursor_) SDL_SetCursor(waitCursor_);
    } else {
        // SDL owns the default cursor, so it must not be freed here.
        SDL_SetCursor(SDL_GetDefaultCursor());
    }
}

void PlatformWindow::GetCursorPos(int* x, int* y) const {
    // The live position counts only while the pointer is over this window. Otherwise the last one
    // recorded is used, which is also how scripted moves show up without a display.
    int cx = lastX_, cy = lastY_;
    if (window_ && SDL_GetMouseFocus() == window_) SDL_GetMouseState(&cx, &cy);
    if (x) *x = cx;
    if (y) *y = cy;
}

// When the pointer is elsewhere or there is no window, only the recorded position changes, and
// GetCursorPos then returns it.
void PlatformWindow::WarpCursor(int x, int y) {
    lastX_ = x;
    lastY_ = y;
    if (window_ && SDL_GetMouseFocus() == window_) SDL_WarpMouseInWindow(window_, x, y);
}

// ---- drawing ----

void PlatformWindow::MakeCurrent() {
    if (window_ && context_) SDL_GL_MakeCurrent(window_, context_);
}

void PlatformWindow::SwapBuffers() {
    if (window_) SDL_GL_SwapWindow(window_);
}

// SDL applies the interval to the context that is current on the calling thread, so MakeCurrent
// must have been called there first.
void PlatformWindow::SetSwapInterval(int interval) {
    if (context_) SDL_GL_SetSwapInterval(interval);
}
