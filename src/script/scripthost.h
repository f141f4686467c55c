#pragma once
// Services the script engine needs from the modules above it: boxes, the
// developer console, the script debugger stop, the multiplayer client test
// and the random generator. The game shell registers its own implementation
// at start-up (SetScriptHost); until then, and in tests, the default host runs
// headless: every box writes its text to the log and stderr and takes its
// default answer (a script error box answers Ignore, a message box OK), the
// console text goes to the log, and the debugger stop returns at once.
// Main thread only.

#include <cstdint>
#include <string>

enum class ScriptBoxAnswer { Abort, Retry, Ignore };

// Console colours (Windows colour references, kept as data).
constexpr uint32_t kConsoleColourEvent = 0x808000;
constexpr uint32_t kConsoleColourError = 0x000080;
constexpr uint32_t kConsoleColourDefault = 0x000000;

// The line the script debugger prints when it stops.
constexpr const char kDebugStoppedLine[] =
    "-------------------- STOPPED,  F10: step over,  F11: step into,  F9: continue --------------------";

class ScriptHost {
public:
    virtual ~ScriptHost() = default;

    // Program name as the box titles show it, e.g. "zerith".
    virtual const char* ProgramName();
    // True where no box may block: no display, QUARN_HEADLESS=1 or a
    // dedicated server. The engine then shows no box at all: the text goes
    // to the log and stderr and the box's default answer is taken (a script
    // error goes on as after Ignore, an input error from a file still ends
    // the program).
    virtual bool NoBoxes();

    // One line for the developer console (which also feeds the log while
    // the log is on). The default writes it to the log.
    virtual void ConsoleLine(const char* text, uint32_t colour);
    // Brings the console to the top with the focus in its input line.
    virtual void ConsoleToFront() {}
    // Disables or enables the main window around a box.
    virtual void EnableMainWindow(bool /*on*/) {}

    // The "%s script error" box: Abort, Retry, Ignore with the stop icon.
    virtual ScriptBoxAnswer ScriptErrorBox(const char* title, const char* text);
    // A modal box with one OK button ("Script message", input errors).
    virtual void MessageBox(const char* title, const char* text);

    // The script debugger stop: prints the two texts (either may be empty)
    // and the stop line and waits until the developer steps or continues.
    // The default prints them and returns at once.
    virtual void DebugBreakLoop(const char* location, const char* statement);

    // True while the program runs as a multiplayer client.
    virtual bool RunningAsClient() { return false; }
};

ScriptHost& GetScriptHost();
// Installs a host; null restores the default. The host is not owned.
void SetScriptHost(ScriptHost* host);

// The project's 15-bit random generator as the script engine uses it
// (values 0..32767).
int ScriptRand();
void ScriptSeedRand(uint32_t seed);

// Program name upper-cased, for the box titles.
std::string ScriptProgramNameUpper();
