// The developer console with its real widgets: commands and expressions of a
// line, the echo, colours, the output's cap and cuts, the input box's keys
// (Enter, F-key files, history), script output by event depth, console
// sharing on a multiplayer host, and the words that open front-end popups.
#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QWidget>
#include <cstdarg>
#include <string>
#include <vector>

#include "basic/app/dapplication.h"
#include "consolefixture.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "script/console/consoledialog.h"
#include "script/console/watch.h"
#include "script/console/watchdialog.h"
#include "script/expr.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "universe/ustory.h"

using namespace consoletest;

namespace {

// The lines a line's run added after its echo (the empty line and the line).
std::vector<std::string> After(const std::vector<std::string>& lines, const std::string& echo) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == echo) return std::vector<std::string>(lines.begin() + long(i) + 1, lines.end());
    return {};
}

struct LineCase {
    const char* line;
    bool result;
    std::vector<std::string> printed;  // what follows the echo, in order
    int difficulty;                    // the story's level afterwards
    bool quitting;                     // the game was asked to close
};

TEST_F(ConsoleTest, LinesRunTheirCommandsAndExpressions) {
    const LineCase cases[] = {
        {"difflevel 2 closeapp", true, {"OK", "OK"}, 2, true},
        {"DIFFLEVEL 3", true, {"OK"}, 3, false},
        {"difflevel 4 closeapp", false, {"Invalid difficulty level"}, 1, false},
        {"difflevel", false, {"Invalid difficulty level"}, 1, false},
        {"difflevel 2 mission 0 closeapp", false, {"OK", "Invalid mission ID"}, 2, false},
        {"mission 300", false, {"Invalid mission ID"}, 1, false},
        {"mission Nowhere", false, {"Invalid mission ID"}, 1, false},
        {"editmission 0", false, {"Invalid mission ID"}, 1, false},
        {"1+2", true, {"==>  3"}, 1, false},
        {"  7 * 6 ", true, {"==>  42"}, 1, false},
        {"vec(1, 2, 3)", true, {"==>  (1, 2, 3)"}, 1, false},
        // A word that is no command makes the whole line an expression.
        {"difflevel 2 1+2", false, {"OK", "Error in expression: Bad token", "Bad command 1+2"}, 2, false},
        {"mpconsoleon", false, {"Multiplay client inactive"}, 1, false},
        {">> hello", false, {"Multiplay client inactive"}, 1, false},
        {"", true, {}, 1, false},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        delete console;
        console = new cConsoleWindow(true);
        game->Quitting = false;
        Story().DifficultyLevel = 1;
        EXPECT_EQ(ConsoleExecute(c.line), c.result);
        const std::vector<std::string> lines = Lines();
        ASSERT_GE(lines.size(), 3u);
        // The echo: an empty line, then the line as typed.
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], c.line);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.printed);
        EXPECT_EQ(Story().DifficultyLevel, c.difficulty);
        EXPECT_EQ(game->Quitting, c.quitting);
    }
}

TEST_F(ConsoleTest, EchoResultsAndErrorsHaveTheirColours) {
    ConsoleExecute("difflevel 2");
    ConsoleExecute("1+2");
    ConsoleExecute("difflevel 9");
    const std::vector<std::string> lines = Lines();
    struct Want {
        const char* text;
        uint32_t colour;
        bool bold;
    };
    const Want wants[] = {
        {"difflevel 2", 0x800000, true},
        {"OK", 0x8000, false},
        {"==>  3", 0x8000, false},
        {"Invalid difficulty level", 0x80, false},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.text);
        int at = -1;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == w.text) at = int(i);
        ASSERT_GE(at, 0);
        EXPECT_EQ(console->OutputLineColour(at), w.colour);
        EXPECT_EQ(console->OutputLineBold(at), w.bold);
    }
}

TEST_F(ConsoleTest, ALineThatDoesNotParseShowsTheParsersErrorThenBadCommand) {
    EXPECT_FALSE(ConsoleExecute("sin(1 + 2"));
    const std::vector<std::string> after = After(Lines(), "sin(1 + 2");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_NE(after[0].find(ExprLastError()), std::string::npos);
    EXPECT_FALSE(ExprLastError().empty());
    EXPECT_EQ(after[1], "Bad command sin(1");
}

TEST_F(ConsoleTest, PercentSignsAreEchoedAsTyped) {
    ConsoleExecute("%s %d %n");
    EXPECT_EQ(CountLines("%s %d %n"), 1);
    EXPECT_TRUE(OutputHas("Bad command %s"));
}

TEST_F(ConsoleTest, AnExpressionRunsInTheMissionPoolWhenThereIsOne) {
    VarTree mission;
    PoolTable.slots[kPoolSlotM] = &mission;
    ConsoleExecute("where := 5");
    PoolTable.slots[kPoolSlotM] = nullptr;
    EXPECT_FLOAT_EQ(mission.GetVarOrZero("where"), 5);
    EXPECT_FLOAT_EQ(global->GetVarOrZero("where"), 0);
    // Without one, in the global pool; no trace echo either way.
    TraceFlag = true;
    ConsoleExecute("where := 6");
    EXPECT_TRUE(TraceFlag);
    EXPECT_FLOAT_EQ(global->GetVarOrZero("where"), 6);
    EXPECT_FALSE(OutputHas("set "));
}

TEST_F(ConsoleTest, TheOutputNeverHoldsMoreThanAThousandLines) {
    for (int i = 0; i < 1205; ++i) ConsolePrintf(console, 0, 0, "line %d", i);
    EXPECT_EQ(console->OutputLineCount(), kConsoleMaxLines);
    EXPECT_EQ(console->OutputLine(0), "line 205");
    EXPECT_EQ(console->OutputLine(kConsoleMaxLines - 1), "line 1204");
    // A message of several lines counts each of them.
    ConsolePrintf(console, 0, 0, "a\nb\r\nc");
    EXPECT_EQ(console->OutputLineCount(), kConsoleMaxLines);
    EXPECT_EQ(console->OutputLine(kConsoleMaxLines - 2), "b");
}

TEST_F(ConsoleTest, IndentsBecomeSpacesAndOverlongTextsAreCut) {
    ConsolePrintf(console, 0, 2, "%s", "deep\tin");
    EXPECT_EQ(Lines().back(), std::string(16, ' ') + "deep        in");
    const std::string huge(20000, 'x');
    ConsolePrintf(console, 0, 0, "%s", huge.c_str());
    EXPECT_EQ(Lines().back(), std::string(kConsoleMaxText, 'x'));
    // TABs widen a text past the display limit: it is cut there.
    ConsolePrintf(console, 0, 3, "%s", huge.c_str());
    EXPECT_EQ(Lines().back(), std::string(24, ' ') + std::string(kConsoleMaxDisplay - 24, 'x'));
    // Through the va_list form, indented by the event depth.
    EventDepth = 1;
    auto viaV = [](const char* format, ...) {
        va_list ap;
        va_start(ap, format);
        ConsolePrintfV(Console, 0, format, ap);
        va_end(ap);
    };
    viaV("%s-%d", "v", 7);
    EventDepth = 0;
    EXPECT_EQ(Lines().back(), std::string(8, ' ') + "v-7");
}

TEST_F(ConsoleTest, ScriptOutputGoesThroughTheConsoleByEventDepth) {
    cRuleSet* rules = new cRuleSet();
    ScriptTextReader r("Rule Event Hit Action \"msgbox(deep)\" end\n", "test.rules");
    rules->Load(r);
    VarTree owner;
    rules->Attach(&owner);
    cRuleSet::FireEvent(rules, nullptr, "Hit");
    cRuleSet::Delete(rules);
    EXPECT_EQ(CountLines(std::string(8, ' ') + "Script message: deep"), 1);
}

TEST_F(ConsoleTest, EnterRunsTheBoxAndCtrlArrowsBrowseTheHistory) {
    void* input = console->dialog->InputWidget();
    for (const char* line : {"difflevel 1", "difflevel 2", "difflevel 3"}) {
        Type(input, line);
        Key(input, Qt::Key_Return);
        EXPECT_EQ(console->InputText(), "");
    }
    EXPECT_EQ(Story().DifficultyLevel, 3);
    EXPECT_EQ(console->history.size(), 3u);
    // An empty box runs nothing.
    const int before = console->OutputLineCount();
    Key(input, Qt::Key_Return);
    EXPECT_EQ(console->OutputLineCount(), before);
    struct Step {
        int key;
        const char* shown;
    };
    const Step steps[] = {
        {Qt::Key_Up, "difflevel 3"},   {Qt::Key_Up, "difflevel 2"},   {Qt::Key_Up, "difflevel 1"},
        {Qt::Key_Up, "difflevel 1"},   {Qt::Key_Down, "difflevel 2"}, {Qt::Key_Down, "difflevel 3"},
        {Qt::Key_Down, "difflevel 3"},
    };
    for (const Step& s : steps) {
        Key(input, s.key, Qt::ControlModifier);
        EXPECT_EQ(console->InputText(), s.shown);
    }
}

TEST_F(ConsoleTest, ShiftF3StoresTheBoxAndF3BringsItBackUnrun) {
    void* input = console->dialog->InputWidget();
    Type(input, "uStartMission(1,1)");
    Key(input, Qt::Key_F3, Qt::ShiftModifier);
    const std::string path = cConsoleWindow::CommandFilePath(3);
    EXPECT_EQ(path, tmp.Path().string() + "/console_F3.ccm");
    EXPECT_EQ(quarn::test::TempDir::Read(path), "uStartMission(1,1)");
    EXPECT_EQ(Lines().back(), "Command saved to '" + path + "'");
    console->SetInputText("");
    const int before = console->OutputLineCount();
    Key(input, Qt::Key_F3);
    EXPECT_EQ(console->InputText(), "uStartMission(1,1)");
    EXPECT_EQ(console->OutputLineCount(), before);
    // A file with a line break and more lines gives its first line as it
    // stands there, line break and all; the line runs as typed.
    tmp.Write("console_F4.ccm", "difflevel 2\r\nclosing words\n");
    Key(input, Qt::Key_F4);
    EXPECT_EQ(console->InputText(), "difflevel 2\r\n");
    EXPECT_EQ(console->OutputLineCount(), before);
    Story().DifficultyLevel = 1;
    Key(input, Qt::Key_Return);
    EXPECT_EQ(Story().DifficultyLevel, 2);
    ASSERT_FALSE(console->history.empty());
    EXPECT_EQ(console->history.back(), "difflevel 2\r\n");
    Key(input, Qt::Key_F4);
    // A missing file, and a folder that cannot take the file.
    Key(input, Qt::Key_F5);
    EXPECT_EQ(Lines().back(), "File '" + cConsoleWindow::CommandFilePath(5) + "' not found");
    EXPECT_EQ(console->OutputLineColour(console->OutputLineCount() - 1), kConsoleErrorColour);
    snprintf(game->SaveDir, sizeof game->SaveDir, "%s", (tmp.Path() / "missing/").string().c_str());
    Key(input, Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(Lines().back(), "Cannot create file '" + cConsoleWindow::CommandFilePath(6) + "'");
    EXPECT_EQ(console->InputText(), "difflevel 2\r\n");
}

TEST_F(ConsoleTest, TheBoxTakesAtMost499Characters) {
    console->SetInputText(std::string(600, 'a'));
    EXPECT_EQ(console->InputText().size(), kConsoleMaxInput);
}

// Every printed line is offered for sharing with the player whose line
// runs: a player's line runs as typed (control characters blanked), its
// answer goes back to that player, and the host's own lines carry no
// player.
TEST_F(ConsoleTest, PrintedLinesAreOfferedForSharingWithThePlayerWhoseLineRuns) {
    static std::vector<std::pair<uint32_t, std::string>> shared;
    shared.clear();
    ConsoleSharing& share = ConsoleShare();
    const ConsoleSharing saved = share;
    share.Share = [](const char* text, uint32_t requester) { shared.push_back({requester, text}); };
    ConsolePrintf(console, 0, 1, "own");
    EXPECT_TRUE(ConsoleExecuteFor(7, "2+\n3"));
    ConsolePrintf(console, 0, 0, "after");
    share = saved;
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0, "\town"}, {7, ""}, {7, "2+ 3"}, {7, "==>  5"}, {0, "after"}};
    EXPECT_EQ(shared, expected);
}

TEST_F(ConsoleTest, ClientCommandsReachTheClientWhileOneRuns) {
    static std::vector<std::string> calls;
    calls.clear();
    ConsoleClient& client = ConsoleClientHooks();
    client.Active = [] { return true; };
    client.SendChat = [](const char* text) { calls.push_back(std::string("chat ") + text); };
    client.SendConsoleRequest = [](int on) { calls.push_back("request " + std::to_string(on)); };
    EXPECT_TRUE(ConsoleExecute("mpconsoleon mpconsoleoff"));
    EXPECT_TRUE(ConsoleExecute(">> hello there"));
    client = ConsoleClient();
    EXPECT_EQ(calls, (std::vector<std::string>{"request 1", "request 0", "chat hello there"}));
}

TEST_F(ConsoleTest, FrontEndWordsReachTheScreensThatServeThem) {
    static std::vector<std::string> calls;
    calls.clear();
    GShellNeighbours& n = ShellNeighbours();
    const GShellNeighbours saved = n;
    n.OpenClientOptions = [] { calls.push_back("client options"); };
    n.OpenCampaignPopup = [](bool continueCampaign) { calls.push_back(continueCampaign ? "continue" : "start"); };
    EXPECT_TRUE(ConsoleExecute("mpoptions startcampaign continuecampaign difflevel 2"));
    n = saved;
    EXPECT_EQ(calls, (std::vector<std::string>{"client options", "start", "continue"}));
    EXPECT_EQ(Story().DifficultyLevel, 2) << "the line goes on after them";
}

// The words that stand for game calls make them, and the line goes on.
TEST_F(ConsoleTest, GameWordsCallTheGameAndTheLineGoesOn) {
    static std::vector<std::string> calls;
    static const char* modMission = nullptr;
    ConsoleGameCalls& g = ConsoleGameHooks();
    GShellNeighbours& n = ShellNeighbours();
    const ConsoleGameCalls savedGame = g;
    const GShellNeighbours savedShell = n;
    g.RestartFromInitial = [] { calls.push_back("restart from initial"); };
    g.LoadGame = [](const char* name) {
        calls.push_back(std::string("load ") + name);
        return true;
    };
    g.RestartFrameClock = [] { calls.push_back("frame clock"); };
    n.CurrentModMission = [] { return modMission; };
    n.RefreshMapMarkers = [] {
        calls.push_back("markers");
        return 3;
    };
    struct Case {
        const char* line;
        const char* modMission;
        std::vector<std::string> calls;
    } cases[] = {
        {"resumegame difflevel 2", nullptr, {"restart from initial"}},
        {"continuegame difflevel 2", nullptr, {"load ____current"}},
        // The countdown is set even where no load screen can open (no
        // world view here).
        {"loadgame difflevel 2", nullptr, {"frame clock"}},
        {"showall difflevel 2", nullptr, {"markers"}},
        // Without a mod-mission list, or with one but no world view, no
        // briefing editor opens; the line goes on either way.
        {"startmodmission difflevel 2", nullptr, {}},
        {"startmodmission difflevel 2", "m001", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        delete console;
        console = new cConsoleWindow(true);
        calls.clear();
        modMission = c.modMission;
        Story().DifficultyLevel = 1;
        EXPECT_TRUE(ConsoleExecute(c.line));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(Story().DifficultyLevel, 2) << "the line goes on after the word";
        EXPECT_EQ(After(Lines(), c.line), (std::vector<std::string>{"OK", "OK"}));
    }
    g = savedGame;
    n = savedShell;
}

// The game object's own calls: "loadgame" marks its frame clock for a
// restart, as a screen switch does.
TEST_F(ConsoleTest, LoadGameRestartsTheGamesFrameClock) {
    game->RestartTiming = false;
    EXPECT_TRUE(ConsoleExecute("loadgame"));
    EXPECT_TRUE(game->RestartTiming);
}

}  // namespace

namespace {

bool g_dialogFlagSeen = false;
std::string NoFileChosen(cWatch*, bool, const std::string&) {
    g_dialogFlagSeen = SystemDialogActive;
    return std::string();
}

// While the pointer is over the console or a watch window the game's own
// cursor is not drawn (it would stay where the pointer left the game's
// window); while a file dialog of the game is open they leave it alone,
// and the watch window's file dialogs are such dialogs.
TEST_F(ConsoleTest, TheGamesCursorIsNotDrawnWhileThePointerIsOverTheConsoleOrAWatchWindow) {
    cWatch* watch = new cWatch();
    ASSERT_NE(watch->dialog, nullptr);
    for (void* window : {console->dialog->Window(), watch->dialog->Window()}) {
        auto* w = static_cast<QWidget*>(window);
        const QPointF at(5, 5);
        game->HideCursor = false;
        QEnterEvent enter(at, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &enter);
        EXPECT_TRUE(game->HideCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
        EXPECT_FALSE(game->HideCursor);
        SystemDialogActive = true;
        QApplication::sendEvent(w, &enter);
        EXPECT_FALSE(game->HideCursor) << "a file dialog is open";
        SystemDialogActive = false;
    }
    SetWatchFileChooser(NoFileChosen);
    g_dialogFlagSeen = false;
    EXPECT_FALSE(watch->Load());
    EXPECT_TRUE(g_dialogFlagSeen);
    EXPECT_FALSE(SystemDialogActive);
    SetWatchFileChooser(nullptr);
}

}  // namespace
