// The console's printing, its input box's keys and history, and the script
// engine's route into it.
#include "script/console/console.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "basic/core/error.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "net/session/gclient.h"
#include "net/session/gserver.h"
#include "script/console/consoledialog.h"
#include "script/console/qtwidgets.h"
#include "script/console/watch.h"
#include "script/expr.h"
#include "script/scripthost.h"

// Prints, runs and remembers console lines, and connects the script engine and the game shell to
// them. ConsolePrintf and ConsolePrintfV format a line, and PrintText then logs it, hands it to
// the sharing hook and appends it to the dialog if there is one. With a null console a line is
// still logged and shared. Lines from the input box or from a player run through ConsoleExecute,
// and the requester field names the player for as long as that player's line runs. InstallConsole
// only fills hooks and sets the script host; the window itself comes into being when CreateConsole
// is called.
cConsoleWindow* Console = nullptr;

namespace {

void CutTo(std::string& s, size_t n) {
    if (s.size() > n) s.resize(n);
}

// Compares whole colour values: the echo colour 0x800000 is bold, while the OK colour 0x8000 and
// the error colour 0x80 are not.
bool IsBoldColour(uint32_t colour) { return colour == 0x10000 || colour == 0x800000 || colour == 0x808000; }

}  // namespace

// ---------------------------------------------------------------- sharing

ConsoleSharing& ConsoleShare() {
    static ConsoleSharing sharing;
    return sharing;
}

bool ConsoleExecuteFor(uint32_t player, const char* line) {
    std::string text = line ? line : "";
    CutTo(text, kConsoleMaxInput);
    // The cast keeps bytes from 0x80 up out of the control range: where char is signed, 0xE4 would
    // be -28 and turn into a blank.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    ConsoleSharing& share = ConsoleShare();
    // The previous requester is put back afterwards, so later output of the host's own does not go
    // to this player, and a nested call returns to the outer one.
    const uint32_t before = share.requester;
    share.requester = player;
    LogPrint("console line of player %u: %s", player, text.c_str());
    const bool done = ConsoleExecute(text.c_str());
    share.requester = before;
    return done;
}

ConsoleClient& ConsoleClientHooks() {
    static ConsoleClient client;
    return client;
}

ConsoleGameCalls& ConsoleGameHooks() {
    // Built once on the first call and returned by reference, so an entry replaced by a test stays
    // replaced. The default entries look up TheGame at each call and do nothing without it;
    // LoadGame then yields false.
    static ConsoleGameCalls calls = [] {
        ConsoleGameCalls c;
        c.RestartFromInitial = [] {
            if (TheGame) TheGame->RestartFromInitial();
        };
        c.LoadGame = [](const char* name) { return TheGame && TheGame->LoadGame(name, false); };
        c.RestartFrameClock = [] {
            if (TheGame) TheGame->RestartTiming = true;
        };
        return c;
    }();
    return calls;
}

// ---------------------------------------------------------------- printing

namespace {

void PrintText(cConsoleWindow* console, uint32_t colour, int indent, const std::string& body) {
    if (console && console->pendingBlankLine) {
        // Cleared before the recursive call, which would otherwise never end. The blank line takes
        // the same path, so it is logged and shared too.
        console->pendingBlankLine = false;
        PrintText(console, colour, 0, "");
    }
    // A negative indent counts as 0. The TABs count towards the limit: with an indent of 2, at
    // most 9989 bytes of the body remain.
    std::string text(indent > 0 ? size_t(indent) : 0, '\t');
    text += body;
    CutTo(text, kConsoleMaxText);
    LogPrint("%s", text.c_str());
    // A host that shares its console sends the line on (also a host
    // without the console's window: the dedicated host).
    const ConsoleSharing& share = ConsoleShare();
    if (share.Share) share.Share(text.c_str(), share.requester);
    if (!console || !console->dialog) return;
    std::string shown;
    shown.reserve(text.size() + 16);
    // A TAB becomes 8 blanks wherever it stands, not a jump to the next tab stop. This can
    // lengthen the text beyond its first limit, hence the second cut below. The log and the
    // sharing hook got the text with its TABs.
    for (char c : text) {
        if (c == '\t')
            shown.append(8, ' ');
        else
            shown += c;
    }
    CutTo(shown, kConsoleMaxDisplay);
    console->dialog->AppendLine(shown, colour, IsBoldColour(colour));
}

std::string Format(size_t limit, const char* format, va_list args) {
    va_list copy;
    // The first vsnprintf uses up its argument list, so it works on a copy and leaves args intact
    // for the second pass.
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return std::string();
    // The terminating zero needs a byte as well: 511 characters fit the small buffer, 512 take the
    // second pass with a buffer of 513.
    if (size_t(n) < sizeof small) {
        std::string s(small, size_t(n));
        CutTo(s, limit);
        return s;
    }
    std::string big(size_t(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(size_t(n));
    CutTo(big, limit);
    return big;
}

}  // namespace

void ConsolePrintf(cConsoleWindow* console, uint32_t colour, int indent, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string body = Format(kConsoleMaxText, format, ap);
    va_end(ap);
    PrintText(console, colour, indent, body);
}

void ConsolePrintfV(cConsoleWindow* console, uint32_t colour, const char* format, va_list args) {
    // The indent is the event depth at the time of printing. PrintText cuts the result again, so
    // its shorter limit is the one that counts in the end.
    const std::string body = Format(kConsoleMaxFormatted, format, args);
    PrintText(console, colour, EventDepth, body);
}

// ---------------------------------------------------------------- the window

cConsoleWindow::cConsoleWindow(bool withDialog) {
    Console = this;
    history.clear();
    // Without a request for a dialog, Qt is not started at all. If Qt cannot run, dialog stays
    // null and the input text lives in inputText_.
    if (withDialog && EnsureQtWidgets()) dialog = new ConsoleDialog(this);
    historyPos = -1;
}

cConsoleWindow::~cConsoleWindow() {
    delete dialog;
    // A console created later may have taken over the global, which must then stay as it is.
    if (Console == this) Console = nullptr;
}

void ConsolePointerOverWindow(bool over) {
    if (!TheGame) return;
    // Only the hiding is held back while a system dialog is open. Leaving still gets through, so a
    // cursor hidden before the dialog opened can come back.
    if (over && SystemDialogActive) return;
    TheGame->HideCursor = over;
}

std::string cConsoleWindow::InputText() const { return dialog ? dialog->Input() : inputText_; }

void cConsoleWindow::SetInputText(const std::string& text) {
    std::string t = text;
    CutTo(t, kConsoleMaxInput);
    if (dialog)
        dialog->SetInput(t);
    else
        inputText_ = t;
}

void cConsoleWindow::EnterInput() {
    std::string text = InputText();
    CutTo(text, kConsoleMaxInput);
    if (text.empty()) return;
    // The box is emptied before the line runs, so text that the line itself puts into the box is
    // kept.
    SetInputText("");
    ConsoleExecute(text.c_str());
    history.push_back(text);
    // One past the last entry, so the first step back shows the line just run. Failed and repeated
    // lines are kept as well.
    historyPos = int32_t(history.size());
}

std::string cConsoleWindow::CommandFilePath(int k) {
    const char* folder = TheGame ? TheGame->SaveDir : "";
    // Nothing is put between folder and name, so SaveDir must end with a separator. Without a game
    // the path is relative to the current directory.
    char path[600];
    std::snprintf(path, sizeof path, "%sconsole_F%u.ccm", folder, unsigned(k));
    return path;
}

void cConsoleWindow::FunctionKey(int k, bool store) {
    if (k < 1 || k > 8) return;
    const std::string path = CommandFilePath(k);
    if (store) {
        const std::string text = InputText();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        // An empty box writes 0 of 0 bytes, which counts as success and leaves an empty file.
        const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // Closes the file even after a short write. The result matters because buffered bytes may
        // reach the disk only now, and that can fail.
        const bool closed = f && std::fclose(f) == 0;
        if (ok && closed)
            ConsolePrintf(this, kConsoleOkColour, 0, "Command saved to '%s'", path.c_str());
        else
            ConsolePrintf(this, kConsoleErrorColour, 0, "Cannot create file '%s'", path.c_str());
        return;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ConsolePrintf(this, kConsoleErrorColour, 0, "File '%s' not found", path.c_str());
        return;
    }
    char line[kConsoleMaxInput + 1] = {};
    // An empty or unreadable file empties the box. The buffer holds kConsoleMaxInput characters
    // and the terminating zero, so a longer line is cut.
    if (!std::fgets(line, sizeof line, f)) line[0] = 0;
    std::fclose(f);
    // The box gets the first line as the file holds it, its line break
    // included (a line run with it runs the same: a break is white space).
    SetInputText(line);
}

void cConsoleWindow::BrowseHistory(bool back) {
    if (history.empty()) return;
    const int32_t n = int32_t(history.size());
    // With 3 entries and position 3 after Enter, steps back give 2, 1, 0 and then stay at 0; a
    // step forward from 3 gives 2, the last entry. Text typed but not run is overwritten.
    if (back)
        historyPos = historyPos - 1 < 0 ? 0 : historyPos - 1;
    else
        historyPos = historyPos + 1 > n - 1 ? n - 1 : historyPos + 1;
    // A position past the end reads the last entry.
    SetInputText(history[size_t(historyPos < n ? historyPos : n - 1)]);
}

// Without a dialog no output is kept for reading: the count is 0 and the lines are only in the
// log.
int cConsoleWindow::OutputLineCount() const { return dialog ? dialog->LineCount() : 0; }
std::string cConsoleWindow::OutputLine(int i) const { return dialog ? dialog->Line(i) : std::string(); }
uint32_t cConsoleWindow::OutputLineColour(int i) const { return dialog ? dialog->LineColour(i) : 0; }
bool cConsoleWindow::OutputLineBold(int i) const { return dialog && dialog->LineBold(i); }

std::string cConsoleWindow::OutputText() const {
    std::string all;
    for (int i = 0; i < OutputLineCount(); ++i) {
        if (i) all += '\n';
        all += OutputLine(i);
    }
    return all;
}

void cConsoleWindow::Focus() {
    if (dialog) dialog->Focus();
}

// ---------------------------------------------------------------- installing

namespace {

// The default host with the console as the script engine's output.
class ConsoleScriptHost : public ScriptHost {
public:
    void ConsoleLine(const char* text, uint32_t colour) override {
        // Passed as an argument, not as the format, so a percent sign in script text prints as it
        // stands.
        ConsolePrintf(Console, colour, EventDepth, "%s", text);
    }
    void ConsoleToFront() override {
        if (Console) Console->Focus();
    }
    // A stop of the script debugger waits in the game's stop loop, which
    // keeps the console and the game's keys (F9, F10, F11) alive.
    void DebugBreakLoop(const char* location, const char* statement) override {
        if (TheGame)
            TheGame->DebugBreakLoop(location, statement);
        else
            ScriptHost::DebugBreakLoop(location, statement);
    }
};
ConsoleScriptHost g_host;

void CreateConsole() {
    if (Console) return;
    const bool windowed = TheGame && !TheGame->HiddenWindow;
    // The constructor stores the object in Console, so the result of new is not needed here.
    new cConsoleWindow(windowed);
    LogPrint("developer console %s", Console->HasDialog() ? "opened" : "without a window (log only)");
}

void ShellPrint(int style, const char* text) { ConsolePrintf(Console, uint32_t(style), 0, "%s", text); }

void FocusConsole() {
    if (Console) Console->Focus();
}

void OpenWatchWindow() {
    if (!EnsureQtWidgets()) {
        LogPrint("watch window: no window can be shown here (no display)");
        return;
    }
    cWatch* w = new cWatch();
    LogPrint("watch window opened: %s", w->Title().c_str());
}

}  // namespace

void InstallConsole() {
    GShellNeighbours& n = ShellNeighbours();
    n.CreateConsole = CreateConsole;
    n.ConsoleExecute = ConsoleExecute;
    n.ConsoleExecuteFor = ConsoleExecuteFor;
    // The host's console lines reach its players only while it shares its
    // console (the option "HostConsoleSharing").
    ConsoleShare().Share = [](const char* text, uint32_t requester) {
        // gServer, like gClient below, is looked up at each call, so these hooks can be installed
        // before a server or client exists.
        if (gServer && gServer->ConsoleSharing) gServer->SendChat(text, requester);
    };
    n.ConsolePrint = ShellPrint;
    n.FocusConsole = FocusConsole;
    n.RefreshWatchWindows = cWatch::RefreshAll;
    n.OpenWatchWindow = OpenWatchWindow;
    // F9 continues (tracing off), F10 steps over the next event.
    n.SetDebugBreak = [](bool on) { TraceFlag = on; };
    n.SetDebugStepOver = [](bool on) { StepOverFlag = on; };
    // ">>", "mpconsoleon" and "mpconsoleoff" reach the program's client.
    ConsoleClient& client = ConsoleClientHooks();
    client.Active = [] { return gClient && gClient->IsConnected(); };
    client.SendChat = [](const char* text) {
        if (gClient) gClient->SendChat(text);
    };
    client.SendConsoleRequest = [](int on) {
        if (gClient) gClient->SendConsoleRequest(on != 0);
    };
    SetScriptHost(&g_host);
}

void UninstallConsole() {
    // Another host set in the meantime is left in place. The shell entries and the sharing and
    // client hooks stay filled.
    if (&GetScriptHost() == &g_host) SetScriptHost(nullptr);
}
