#pragma once
// The developer console: a dialog beside the game window with a coloured,
// read-only output of everything the script engine prints (capped at 1000
// lines) and an input line for console commands and script expressions.
// ConsolePrintf writes one line to the log and, when the dialog exists, to
// the output; ConsoleExecute runs one line (the input box's Enter, the
// command line's "/c" words). The input box keeps a history (Ctrl+Up and
// Ctrl+Down) and recalls lines from "console_F<k>.ccm" files in the save
// folder (F1..F8; Shift+F1..F8 store the box's text).
//
// The dialog is drawn with Qt Widgets and exists only where Qt can run (a
// display, or an explicit Qt platform such as "offscreen"); without it the
// console still runs commands and logs everything it prints.
//
// InstallConsole fills the game shell's console and watch entries
// (ShellNeighbours) and routes the script engine's printing through
// ConsolePrintf, indented by event depth.
// Main thread only.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class ConsoleDialog;

// Colours (Windows colour values 0x00BBGGRR, kept as data).
constexpr uint32_t kConsoleEchoColour = 0x800000;
constexpr uint32_t kConsoleOkColour = 0x8000;
constexpr uint32_t kConsoleErrorColour = 0x80;

// Longest texts: formatted (with the indent), after TAB expansion, and the
// format of ConsolePrintfV. Longer texts are cut at these lengths.
constexpr size_t kConsoleMaxText = 9991;
constexpr size_t kConsoleMaxDisplay = 9997;
constexpr size_t kConsoleMaxFormatted = 10003;
// Lines the output keeps; the oldest goes first.
constexpr int kConsoleMaxLines = 1000;
// Longest text the input box takes and the F-key files give back.
constexpr size_t kConsoleMaxInput = 499;

class cConsoleWindow {
public:
    // Becomes the console (the global `Console`); with `withDialog` and a
    // usable Qt platform it also creates the dialog.
    explicit cConsoleWindow(bool withDialog);
    ~cConsoleWindow();
    cConsoleWindow(const cConsoleWindow&) = delete;
    cConsoleWindow& operator=(const cConsoleWindow&) = delete;

    bool HasDialog() const { return dialog != nullptr; }

    // ---- the input box (what its keys do; the dialog calls these) ----
    std::string InputText() const;
    void SetInputText(const std::string& text);
    // Enter: runs the box's text and appends it to the history.
    void EnterInput();
    // F1..F8 (k = 1..8): the box gets the first line of the file; with
    // `store`, the box's text is written as the file's whole content.
    void FunctionKey(int k, bool store);
    // Ctrl+Up (back = true) and Ctrl+Down.
    void BrowseHistory(bool back);
    // "<save folder>console_F<k>.ccm".
    static std::string CommandFilePath(int k);

    // ---- the output ----
    int OutputLineCount() const;
    std::string OutputLine(int i) const;
    std::string OutputText() const;
    // Colour (0x00BBGGRR) and boldness of the text at the start of line i.
    uint32_t OutputLineColour(int i) const;
    bool OutputLineBold(int i) const;
    // Shows the dialog, raises it and puts the focus into the input box.
    void Focus();

    // ---- fields ----
    ConsoleDialog* dialog = nullptr;
    bool pendingBlankLine = false;
    int32_t chatRecipient = 0;
    std::vector<std::string> history;
    int32_t historyPos = -1;

private:
    std::string inputText_;  // the box's text while there is no dialog
};

// The console, or null before one was created.
extern cConsoleWindow* Console;

// The pointer came over (or left) the console or a watch window: the
// game's own cursor is not drawn meanwhile, as it would stay behind where
// the pointer left the game's window. While a file dialog of the game is
// open the developer windows leave the cursor alone.
void ConsolePointerOverWindow(bool over);

// One line (see above); `indent` TABs before the text.
void ConsolePrintf(cConsoleWindow* console, uint32_t colour, int indent, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The same with the indent of the current event depth.
void ConsolePrintfV(cConsoleWindow* console, uint32_t colour, const char* format, va_list args);
// Runs one console line; true when the line was handled completely.
bool ConsoleExecute(const char* line);

// Console sharing on a multiplayer host. Every printed line is handed to
// `Share` with the player whose line runs (0: the host's own); the
// program's version sends it (1010) to the players who asked for the
// console and to that player, and only while the host shares its console
// (off by default), so that nothing of the console leaves a host that
// does not.
struct ConsoleSharing {
    void (*Share)(const char* text, uint32_t requester) = nullptr;
    uint32_t requester = 0;
};
ConsoleSharing& ConsoleShare();

// Runs a multiplayer player's line (received by the host): control
// characters become blanks, then the line runs as typed into the console,
// its output going back to `player` through ConsoleShare. Console words
// and script expressions only: nothing reaches a shell.
bool ConsoleExecuteFor(uint32_t player, const char* line);

// The multiplayer client as the console commands ">>", "mpconsoleon" and
// "mpconsoleoff" use it. Empty entries: no client runs.
struct ConsoleClient {
    bool (*Active)() = nullptr;
    void (*SendChat)(const char* text) = nullptr;
    void (*SendConsoleRequest)(int on) = nullptr;
};
ConsoleClient& ConsoleClientHooks();

// The game object's calls behind "resumegame" (the start-of-game state
// again), "continuegame" (the campaign's "____current" save) and the frame
// clock's restart that "loadgame" asks for as every screen switch does.
// They call the game object (nothing without one); tests put their own in.
struct ConsoleGameCalls {
    void (*RestartFromInitial)() = nullptr;
    bool (*LoadGame)(const char* name) = nullptr;
    void (*RestartFrameClock)() = nullptr;
};
ConsoleGameCalls& ConsoleGameHooks();

// Fills the shell's console and watch entries and the script engine's
// console output. Called once from the program's entry.
void InstallConsole();
// Undoes InstallConsole's script routing (tests).
void UninstallConsole();
