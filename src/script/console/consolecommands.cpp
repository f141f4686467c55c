// ConsoleExecute: the console commands and script expressions of one line.
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "engine/effects/defxbase.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/worldview/gvsession.h"
#include "game/worldview/gvspace.h"
#include "script/console/console.h"
#include "script/console/watch.h"
#include "script/expr.h"
#include "script/vars.h"
#include "universe/uentity.h"
#include "universe/umission.h"
#include "universe/ustory.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

// How a command ended: go on with the next word, stop the line with its
// own result, or fail (its message is printed, the line stops).
enum class Outcome { Next, EndTrue, EndFalse, Failed };

struct Words {
    const char* cursor;
    std::string Next() {
        char word[1024];
        NextCommandLineWord(word, sizeof word, &cursor);
        return word;
    }
};

Outcome Fail(const char* message) {
    ConsolePrintf(Console, kConsoleErrorColour, 0, "%s", message);
    return Outcome::Failed;
}

GVSpace* View() { return WorldView(); }

// The mission a word names: a word starting with a letter by its
// Identifier, any other by its number; 0 when there is none.
int MissionFromWord(const std::string& word) {
    if (!word.empty() && std::isalpha(static_cast<unsigned char>(word[0]))) {
        for (int i = 1; i < kMissionCount; ++i)
            if (Missions[i] && strcasecmp(Missions[i]->Identifier.c_str(), word.c_str()) == 0) return i;
        return 0;
    }
    const int n = std::atoi(word.c_str());
    if (n < 1 || n >= kMissionCount || !Missions[n]) return 0;
    return n;
}

// The fallbacks below serve the console tests, which run without a game
// object, a world view or screens; zerith has its game object, creates
// its world view before any console line runs (GGame::StartWorldView) and
// registers the popups through RegisterScreens (RegisterClientOptions,
// RegisterMainMenu).
Outcome CloseApp(Words&) {
    if (TheGame)
        TheGame->Close();
    else
        LogNotBuiltYet("closeapp (no game object)");
    return Outcome::Next;
}

Outcome LoadGame(Words&) {
    // As every screen switch: the time spent building the screen is no
    // game time.
    if (ConsoleGameHooks().RestartFrameClock) ConsoleGameHooks().RestartFrameClock();
    GVSpace* view = View();
    const bool dedicated = TheGame && TheGame->HiddenWindow;
    if (view && !dedicated && view->ScreenState() != 21) view->SetScreen(21, true);
    return Outcome::Next;
}

Outcome DiffLevel(Words& w) {
    const int level = std::atoi(w.Next().c_str());
    if (level < 1 || level > 3) return Fail("Invalid difficulty level");
    Story().DifficultyLevel = level;
    return Outcome::Next;
}

Outcome MpServer(Words&) {
    if (!gvSpace) {
        LogNotBuiltYet("mpserver (world view)");
        return Outcome::EndFalse;
    }
    return gvSpace->EnterMultiplayer() ? Outcome::EndTrue : Outcome::EndFalse;
}

Outcome MpClient(Words&) {
    GVSpace* view = View();
    if (!view) {
        LogNotBuiltYet("mpclient (world view)");
        return Outcome::EndFalse;
    }
    return view->StartClient() ? Outcome::EndTrue : Outcome::EndFalse;
}

Outcome MpOptions(Words&) {
    GShellNeighbours& n = ShellNeighbours();
    if (n.OpenClientOptions)
        n.OpenClientOptions();
    else
        LogNotBuiltYet("mpoptions (front-end screens)");
    return Outcome::Next;
}

Outcome CampaignPopup(bool continueCampaign) {
    GShellNeighbours& n = ShellNeighbours();
    if (n.OpenCampaignPopup)
        n.OpenCampaignPopup(continueCampaign);
    else
        LogNotBuiltYet(continueCampaign ? "continuecampaign (main menu)" : "startcampaign (main menu)");
    return Outcome::Next;
}

// The briefing editor on the main menu's current mod mission.
Outcome StartModMission(Words&) {
    const char* (*current)() = ShellNeighbours().CurrentModMission;
    const char* name = current ? current() : nullptr;
    GVSpace* view = View();
    if (name && view) view->OpenBriefingEditor(name);
    return Outcome::Next;
}

Outcome ResumeGame(Words&) {
    if (ConsoleGameHooks().RestartFromInitial) ConsoleGameHooks().RestartFromInitial();
    return Outcome::Next;
}

Outcome ContinueGame(Words&) {
    if (ConsoleGameHooks().LoadGame) ConsoleGameHooks().LoadGame("____current");
    return Outcome::Next;
}

Outcome StartCampaign(Words&) { return CampaignPopup(false); }
Outcome ContinueCampaign(Words&) { return CampaignPopup(true); }

bool ClientActive() {
    ConsoleClient& c = ConsoleClientHooks();
    return c.Active && c.Active();
}

Outcome MpConsole(int on) {
    if (!ClientActive()) return Fail("Multiplay client inactive");
    if (ConsoleClientHooks().SendConsoleRequest) ConsoleClientHooks().SendConsoleRequest(on);
    return Outcome::Next;
}

Outcome MpConsoleOn(Words&) { return MpConsole(1); }
Outcome MpConsoleOff(Words&) { return MpConsole(0); }

// "mpstate [seconds]": the multiplayer battle's state now, and with a
// number each time the game clock shows a multiple of it (0 stops).
Outcome MpState(Words& w) {
    const char* before = w.cursor;
    const std::string word = w.Next();
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))
        SetMultiplayerStatePeriod(std::atoi(word.c_str()));
    else
        w.cursor = before;  // not a number: the next command's word
    LogMultiplayerState();
    return Outcome::Next;
}

Outcome ShowAll(Words&) {
    if (Universe) {
        std::vector<UEntity*> systems;
        Universe->CollectByKind(kUSystem, systems);
        for (UEntity* s : systems) static_cast<USystem*>(s)->VisibleOnStarmap = true;
    }
    const int refreshed = ShellNeighbours().RefreshMapMarkers ? ShellNeighbours().RefreshMapMarkers() : 0;
    LogPrint("showall: every star system visible, %d map marker(s) refreshed", refreshed);
    return Outcome::Next;
}

Outcome Mission(Words& w) {
    const int m = MissionFromWord(w.Next());
    if (!m) return Fail("Invalid mission ID");
    Story().EnterMissionDirect(m);
    return Outcome::Next;
}

Outcome EditMission(Words& w) {
    const int m = MissionFromWord(w.Next());
    if (!m) return Fail("Invalid mission ID");
    GVSpace* view = View();
    if (!view || !view->OpenMissionEditor(m, 0, nullptr)) return Fail("Command failed");
    return Outcome::Next;
}

// The file "<name><extension>" of the engine-movie folder; empty for a
// name that could leave that folder.
std::string EngineMovieFile(const std::string& name, const char* extension) {
    if (!IsSafeDataName(name.c_str(), 200)) return {};
    return std::string(EfxBase ? EfxBase->EmvPath : "") + name + extension;
}

Outcome EditMovie(Words& w) {
    const std::string file = EngineMovieFile(w.Next(), ".emv");
    GVSpace* view = View();
    if (!view || file.empty() || !view->OpenMissionEditor(0, 0, file.c_str())) return Fail("Command failed");
    return Outcome::Next;
}

// "moviebatch <name>": the batch file "<name>.emb" of the engine-movie
// folder runs in the movie editor (once it is open on a movie).
Outcome MovieBatch(Words& w) {
    const std::string file = EngineMovieFile(w.Next(), ".emb");
    const MissionEditorCalls& hooks = MissionEditorHooks();
    if (file.empty() || !hooks.RunMovieBatch || !hooks.RunMovieBatch(file.c_str())) return Fail("Command failed");
    return Outcome::Next;
}

Outcome EditBrief(Words& w) {
    const std::string name = w.Next();
    GVSpace* view = View();
    if (!view || !view->OpenBriefingEditor(name.c_str())) return Fail("Command failed");
    return Outcome::Next;
}

struct Command {
    const char* name;
    Outcome (*run)(Words& words);
};

const Command kCommands[] = {
    {"closeapp", CloseApp},
    {"startcampaign", StartCampaign},
    {"startmodmission", StartModMission},
    {"resumegame", ResumeGame},
    {"continuecampaign", ContinueCampaign},
    {"continuegame", ContinueGame},
    {"loadgame", LoadGame},
    {"difflevel", DiffLevel},
    {"mpserver", MpServer},
    {"mpclient", MpClient},
    {"mpoptions", MpOptions},
    {"mpconsoleon", MpConsoleOn},
    {"mpconsoleoff", MpConsoleOff},
    {"mpstate", MpState},
    {"showall", ShowAll},
    {"mission", Mission},
    {"editmission", EditMission},
    {"editmovie", EditMovie},
    {"moviebatch", MovieBatch},
    {"editbrief", EditBrief},
};

const Command* FindCommand(const std::string& word) {
    for (const Command& c : kCommands)
        if (strcasecmp(c.name, word.c_str()) == 0) return &c;
    return nullptr;
}

// ">>": the rest of the line from its fourth character on, as chat.
Outcome Chat(const char* line) {
    if (!ClientActive()) return Fail("Multiplay client inactive");
    const size_t length = std::strlen(line);
    if (ConsoleClientHooks().SendChat) ConsoleClientHooks().SendChat(length > 3 ? line + 3 : "");
    return Outcome::EndTrue;
}

// A line that is no command: the whole line as an expression.
bool EvaluateLine(const char* line, const std::string& firstWord) {
    ExpElement* tree = nullptr;
    if (!ExprParse(line, tree, nullptr, nullptr, 1) || !tree) {
        if (tree) tree->Destroy();
        // The parser's description (its box text is in the log), then the verdict.
        if (!ExprLastError().empty())
            ConsolePrintf(Console, kConsoleErrorColour, 0, "Error in expression: %s",
                          ExprLastError().c_str());
        ConsolePrintf(Console, kConsoleErrorColour, 0, "Bad command %s", firstWord.c_str());
        return false;
    }
    Vars* pool = PoolTable.slots[kPoolSlotM] ? PoolTable.slots[kPoolSlotM] : PoolTable.slots[kPoolSlotU];
    const int32_t counter = DebugCounter;
    const bool trace = TraceFlag;
    DebugCounter = 1000;
    TraceFlag = false;
    const float value = tree->Evaluate(pool, true);
    DebugCounter = counter;
    TraceFlag = trace;
    ConsolePrintf(Console, kConsoleOkColour, 0, "==>  %s", FormatScriptValue(value).c_str());
    tree->Destroy();
    return true;
}

}  // namespace

bool ConsoleExecute(const char* line) {
    if (!line) line = "";
    ConsolePrintf(Console, kConsoleEchoColour, 0, "%s", "");
    ConsolePrintf(Console, kConsoleEchoColour, 0, "%s", line);
    Words words{line};
    for (;;) {
        const std::string word = words.Next();
        if (word.empty()) break;
        Outcome outcome;
        if (word == ">>") {
            outcome = Chat(line);
        } else if (const Command* c = FindCommand(word)) {
            outcome = c->run(words);
        } else {
            if (!EvaluateLine(line, word)) return false;
            break;
        }
        if (outcome == Outcome::Failed) return false;
        if (outcome == Outcome::EndTrue) return true;
        if (outcome == Outcome::EndFalse) return false;
        ConsolePrintf(Console, kConsoleOkColour, 0, "OK");
    }
    cWatch::RefreshAll();
    return true;
}
