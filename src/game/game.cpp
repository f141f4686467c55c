/*
 * Carries the game from its command line to a running view and back to an empty state.
 * ParseCommandLine belongs before Init, because the hidden-window flag and the mod name it sets
 * decide what Init builds and where saves go. Init fills the shared globals in numbered steps, and
 * Start then picks a start form and creates the view that runs it. Shutdown tears the globals down
 * again, view first and script pool near the end. RestartLauncher uses the arguments kept by the
 * first pass and the flag that Start may clear.
 */
#include "game/game.h"
#include "game/gamehooks.h"

#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/consts.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/sound/waveio.h"
#include "engine/effects/defxbase.h"
#include "engine/scene/senvmap.h"
#include "game/gview.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/waitscreen.h"
#include "gui/guicursors.h"
#include "gui/guispace.h"
#include "gui/text/dscreen.h"
#include "gui/text/texthooks.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"
#include "platform/hooks.h"
#include "platform/box.h"
#include "platform/clock.h"
#include "platform/gfx/gfxdevice.h"
#include "platform/random.h"
#include "platform/signals.h"
#include "script/ruleset.h"
#include "script/scriptfiles.h"
#include "script/scriptregistry.h"
#include "script/values.h"
#include "script/vars.h"
#include "tactics/scene/tstep.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/unpcmanager.h"
#include "universe/usysgen.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

// Passed to posix_spawn in RestartLauncher so that the launcher inherits this process's
// environment.
extern char** environ;

// Null until Init sets it. It doesn't own the game; the destructor clears it only if it still
// points to the object being destroyed.
GGame* TheGame = nullptr;

namespace {

// The map is built on first use, so a form can be registered during static initialisation without
// depending on the order of source files.
std::map<std::string, GGame::StartFormHandler>& StartForms() {
    static std::map<std::string, GGame::StartFormHandler> forms;
    return forms;
}

// Cuts text that is too long and still ends it with a zero. The "%s" keeps a percent sign in a
// path or mod name from being read as a format.
void CopyText(char* dst, size_t size, const std::string& text) { std::snprintf(dst, size, "%s", text.c_str()); }

float SecondsSince(uint32_t startMs) { return float(ClockMilliseconds() - startMs) / 1000.0f; }

void LogLoadSeconds(const char* what, uint32_t startMs) {
    LogPrint("Loadtime %s:%.2f sec", what, double(SecondsSince(startMs)));
}

}  // namespace

// Gives null before Init, since TheGame is set there and not in the constructor.
guiMessageSource* ScreenMessageSource() { return TheGame; }

GGame::GGame() { InstallGameHooks(); }

// Frees none of the systems Init made; that is the work of Shutdown.
GGame::~GGame() {
    if (TheGame == this) TheGame = nullptr;
}

// Stores the word in lower case, and Start lowers the typed word the same way, so case doesn't
// matter. Registering a word again replaces its handler, and a null handler removes it.
void GGame::RegisterStartForm(const char* word, StartFormHandler start) {
    std::string key = word;
    // The cast matters because tolower is undefined for negative char values, which non-ASCII
    // letters can have.
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (start)
        StartForms()[key] = start;
    else
        StartForms().erase(key);
}

// ---- first pass ----

bool GGame::ParseCommandLine() {
    const FirstPassResult r = ParseFirstPass(CommandLine, RootFolder);
    for (const std::string& line : r.Refused) LogPrint("%s", line.c_str());
    // A reference to the live options, so the changes below hold for this run even when writing
    // the option file fails; a failure is just logged.
    OptionsBlock& opt = Options::Block;
    // HiddenWindow steers the later stages: Init then loads no cursors and creates no tactical
    // screen, and Start goes straight to the dedicated server.
    if (r.Dedicated) {
        HiddenWindow = true;
        SetHookProgram(kHookDedicated);
    }
    if (r.Windowed) opt.Display.Mode = DM_WINDOW;
    if (r.HasWindowedSize) {
        opt.Display.WindowedSize[0] = r.WindowedW;
        opt.Display.WindowedSize[1] = r.WindowedH;
        if (!Options::Save(true, false, false, false)) LogPrint("the Display option file could not be written");
    }
    // Collects the game name and language changes so that the Misc options are written at most
    // once, and not at all when neither was given.
    bool saveMisc = false;
    if (r.HasGameName) {
        CopyText(opt.Misc.GameName, sizeof opt.Misc.GameName, r.GameName);
        saveMisc = true;
    }
    if (r.HasLanguage) {
        opt.Misc.Language = r.Language;
        opt.Misc.SpeechLanguage = r.SpeechLanguage;
        saveMisc = true;
    }
    if (saveMisc && !Options::Save(false, false, true, false)) LogPrint("the Misc option file could not be written");
    CopyText(RelaunchArgs, sizeof RelaunchArgs, r.RelaunchArgs);
    return true;
}

// ---- start-up ----

void GGame::ShowWaitScreen(bool backdrop) {
    // Set even when there is no wait screen, as in a run without drawing. The timing restart at
    // the end applies in that case too, so time spent loading isn't taken for one long frame.
    WaitShown = true;
    if (WaitScreen) {
        if (backdrop) WaitScreen->Backdrop = true;
        WaitScreen->WaitFrame();
        WaitScreen->CallsSinceStart = 0;
    }
    RestartTiming = true;
}

// The steps depend on their order. A false return comes from the universe or the scripts; it
// leaves Initialised false and undoes nothing, so what was built so far stays in the globals that
// Shutdown deletes.
bool GGame::Init() {
    // 1.
    Initialised = false;
    startMs_ = ClockMilliseconds();
    // Both globals are set before the first step so that code called from the steps can reach the
    // game.
    TheGame = this;
    Game = this;
    // False without a device or with a null host. The environment and shadow maps, the wait screen
    // and the GUI fonts are then skipped, while the data is loaded all the same.
    const bool drawing = DS && DS->Device && !DS->Host.Null;
    GShellNeighbours& n = ShellNeighbours();
    // 2. (Fallback of the shell tests; zerith registers InstallConsole,
    // script/console/console.cpp.)
    if (n.CreateConsole)
        n.CreateConsole();
    else
        LogNotBuiltYet("developer console");
    // 3.
    if (DS) {
        CopyText(DS->TexturePath, sizeof DS->TexturePath, "textures\\;textures\\meshes\\;textures\\planets\\");
        CopyText(DS->MeshPath, sizeof DS->MeshPath, "meshes\\");
        if (drawing && DS->EnvMaps) SEnvMap::Instance(DS);
        if (drawing && DS->ShadowMaps) SShadowMap::Instance(DS);
    }
    // 4. The save folder below the mod's folder when a mod is mounted.
    const char* mod = Options::Block.Misc.GameName;
    // A mod name in the options is not enough; its disk must be mounted too. With root "/g/" and
    // mod "abc" mounted, saves go to "/g/mods/abc/save/"; without the mount they go to "/g/save/".
    const bool modMounted = mod[0] && VDisk && VDisk->ModDisk();
    std::string saveRoot = RootFolder;
    if (modMounted) saveRoot += std::string("mods/") + mod + "/";
    saveRoot += "save/";
    // The error_code form doesn't throw, and a folder that already exists is no error. If the
    // folder can't be made, start-up goes on after a log line.
    std::error_code ec;
    std::filesystem::create_directories(saveRoot, ec);
    if (ec) LogPrint("save folder \"%s\" cannot be created: %s", saveRoot.c_str(), ec.message().c_str());
    CopyText(SaveRoot, sizeof SaveRoot, saveRoot);
    CopyText(SaveDir, sizeof SaveDir, saveRoot);
    CopyText(SaveDirRel, sizeof SaveDirRel, "save\\");
    // 5.
    LogEnable(true);
    // 6.
    if (drawing) {
        // Across three monitors the wait screen starts at the middle one: a back buffer 5760 wide
        // gives x = 1920.
        const int x = DS->TripleHead != 0 ? DS->PresentParams.BackBufferWidth / 3 : 0;
        WaitScreen = new GWaitScreen(DS, "GUI\\loadseq", x);
    }
    ShowWaitScreen(true);
    // 7.
    if (WaveIO) CopyText(WaveIO->Folder, sizeof WaveIO->Folder, "sound\\");
    // 8.
    if (!HiddenWindow && !Cursors) Cursors = GUICursors::Load(DS);
    // 9. A failed Init or AddFont is a broken installation.
    if (DS) {
        RegisterTextOverlayHooks();
        Screen = new DScreen();
        TopScreen = new DScreen();
        for (DScreen* s : {Screen, TopScreen}) {
            QASSERT_AT(s->Init(DS), "(Screen = new DScreen)->Init(DS)", "..\\_game\\game", 0);
            QASSERT_AT(s->AddFont("fonts\\ocr"), "Screen->AddFont(\"fonts\\\\ocr\")", "..\\_game\\game", 0);
        }
        LogPrint("text overlays: %d font(s) each", Screen->FontCount());
    }
    // 10.
    if (!guiRender::Instance) new guiRender();
    if (drawing) LoadGuiCursorAndFonts();
    // 11.
    LoadConstantsFile("universe\\consts.ini");
    LoadConstantsFile("universe\\mod_consts.ini");
    LogLoadSeconds("Constants", startMs_);
    // 12.
    const uint32_t universeStart = ClockMilliseconds();
    EfxBase = CreateEffectsDatabase(DS, WaveIO);
    int effects = 0;
    // Entries with Id 0 are left out of the count.
    for (const EffectDef& e : EfxBase->Effects) effects += e.Id != 0;
    LogPrint("effects database: %d effects", effects);
    // 13.
    npcManager = new cNpcManager(DS);
    // 14.
    // (The test hook QUARN_RANDOM_SEED, applied by the shell, keeps its seed.)
    if (const char* seed = std::getenv("QUARN_RANDOM_SEED"); !seed || !*seed) Rand15Seed(ClockMilliseconds());
    // 15.
    Globals = new VarTree(Vars::GlobalPoolTag{});
    Globals->PushPool('U');
    // 16.
    {
        // A temporary space without device or sound, used just to load the colours before the
        // universe is loaded. The one that draws is made in step 20.
        GUISpace colours(nullptr, nullptr);
        colours.LoadColors();
    }
    // 17.
    Universe = new UUniverse;
    // The mod name and language have to be in place before Load reads the campaign.
    if (modMounted && CVDisk::IsValidModName(mod)) Universe->ModName = mod;
    Universe->Language = int(Options::Block.Misc.Language);
    if (!Universe->Load()) {
        LogPrint("the campaign universe could not be loaded");
        return false;
    }
    LogLoadSeconds("Universe init", universeStart);
    {
        std::vector<UEntity*> systems, ships, captains;
        Universe->CollectByKind(kUSystem, systems);
        Universe->CollectByKind(kUShip, ships);
        Universe->CollectByKind(kUNPC, captains);
        int missions = 0;
        // Missions can hold null slots, so its size would be too high a count.
        for (UMission* m : Missions) missions += m != nullptr;
        LogPrint("campaign \"%s\": %zu star systems, %zu ships, %zu captains, %d missions", Universe->Title.c_str(),
                 systems.size(), ships.size(), captains.size(), missions);
    }
    // 18.
    const uint32_t scriptsStart = ClockMilliseconds();
    if (!LoadScriptRegistry()) {
        LogPrint("the tactics and command scripts could not be loaded");
        return false;
    }
    LogLoadSeconds("Commands & tactics", scriptsStart);
    // 19. (Fallback of the shell tests; zerith registers
    // InstallOrderRegistry, tactics/orders/tcommandlist.cpp.)
    if (n.RegisterCommands)
        n.RegisterCommands();
    else
        LogNotBuiltYet("order registry");
    // 20.
    const uint32_t guiStart = ClockMilliseconds();
    GuiSpace = new GUISpace(DS, WaveIO);
    // Without its fonts or its glow texture the GUI cannot draw.
    if (!GuiSpace->Load()) ReportAssertion("GuiSpace->Load()", __FILE__, __LINE__);
    // Across three monitors every window stands on the middle one: the GUI
    // frame's left edge moves to the middle monitor's left edge (nothing
    // where the device already centres the frame on it).
    if (DS && DS->TripleHead != 0 && DS->ScaleX > 0) {
        // Turns the distance from the frame's left edge to the middle monitor into GUI units. With
        // Width 5760, OffsetX 0 and ScaleX 2 it is 1920 / 2 = 960; with OffsetX already 1920 it is
        // 0. The ScaleX test above keeps the division from failing.
        GuiSpace->windowOffsetX = int((float(Width / 3) - DS->OffsetX) / DS->ScaleX);
        LogPrint("legacy GUI: windows moved right by %d units onto the middle screen", GuiSpace->windowOffsetX);
    }
    LogLoadSeconds("GUISpace", guiStart);
    // 21. The system generator's scenery catalogue: the planet, ring, star
    // field and background picture lists that the star-map editor and the
    // mission editor step through, and the gate-network hubs.
    BuildTextureLists();
    LogPrint("scenery catalogue: %zu ring, %zu star field and %zu background picture texture(s), %zu hub(s)",
             RingTextures.size(), StarfieldTextures.size(), BgImageTextures.size(), QuarnHubs.size());
    // 22.
    InstallSaveHooks();
    // Set before the tactical screen is created, so code run from there already finds the game
    // initialised.
    Initialised = true;
    if (!HiddenWindow) CreateTacticalScreen(this);
    return true;
}

// ---- start forms ----

bool GGame::StartWorldView(bool initOnly) {
    (void)initOnly;
    WorldViewFactory make = GetWorldViewFactory();
    // Fallback of the shell tests; zerith registers RegisterWorldView
    // (game/worldview/gvhooks.cpp).
    if (!make) {
        LogNotBuiltYet("world view");
        // Counts as success although gvSpace stays null, which is why the start forms test gvSpace
        // before using it.
        return true;
    }
    GWorldView* view = make();
    if (!view) return false;
    // View and gvSpace name the same object, and View is the one Shutdown deletes. Both are set
    // before Init so that code called from it can find the view; they stay set if Init fails.
    View = view;
    gvSpace = view;
    return view->Init();
}

bool GGame::StartDedicated() {
    GShellNeighbours& n = ShellNeighbours();
    // Fallback of the shell tests; zerith registers
    // RegisterDedicatedServerDialog (net/dedicated/qtdedicatedview.cpp).
    if (n.OpenDedicatedDialog) {
        if (!n.OpenDedicatedDialog()) return false;
    } else {
        LogNotBuiltYet("dedicated-server dialog");
    }
    if (!StartWorldView(true)) return false;
    // The order is fixed by the short circuit: the server is started only once multiplayer has
    // been entered, and a failure of either ends the start.
    if (gvSpace && (!gvSpace->EnterMultiplayer() || !gvSpace->StartServer())) return false;
    // Comes after the server has started, so the dialog's list is refreshed with that server
    // running.
    if (n.RefreshDedicatedGames) n.RefreshDedicatedGames();
    // Nothing is drawn: the host runs one frame per battle step and sleeps
    // between them (GGame::Tick) instead of spinning a core.
    LogPrint("dedicated server: one frame each %.3f seconds", double(BattleStepSeconds()));
    return true;
}

bool GGame::StartSoundTrack(const std::string& name) {
    GShellNeighbours& n = ShellNeighbours();
    // Fallback of the shell tests; zerith registers RegisterZerithStandIns
    // (apps/zerith/standins.cpp).
    if (!n.OpenSoundTrack) {
        LogNotBuiltYet("engine movie sound track");
        return true;
    }
    if (!n.OpenSoundTrack(name.c_str())) return false;
    // Set only after the track has opened, because Shutdown uses this flag to decide whether there
    // is a track to stop.
    SoundTrackMovie = true;
    SoundTrackTime = 0;
    return true;
}

void GGame::AskUnknownStart(const std::string& word) {
    const std::string text = "Unknown start word \"" + word +
                             "\" on the command line.\n\nKnown: intro, starmap, starmapedit, guitest, "
                             "a \".bbx\" or \".ems\" file name.";
    // Logged before the box is shown, so the reason is on record while the box waits for an
    // answer.
    LogPrint("start: unknown word \"%s\"; the game ends", word.c_str());
    ShowBox(Title, text.c_str(), BoxButtons::Ok, BoxIcon::Stop);
}

// False means the chosen form could not start. A hidden window skips the second pass altogether,
// so the form words on the command line have no effect on a dedicated server.
bool GGame::Start() {
    if (HiddenWindow) {
        LogPrint("start form: dedicated server");
        return StartDedicated();
    }
    const SecondPassResult r = ParseSecondPass(CommandLine);
    // Can only switch the relaunch off; without the word the flag keeps its earlier value.
    if (r.NoLauncher) RelaunchLauncher = false;
    if (r.CaptureSequence) StartSequenceCapture(nullptr);
    // An unknown word is logged as typed, since the form has no name of its own to show.
    const std::string formWord = r.Form == StartForm::Unknown ? r.Word : StartFormName(r.Form);
    LogPrint("start form: %s", formWord.c_str());
    switch (r.Form) {
        case StartForm::Default: {
            if (!StartWorldView(false)) return false;
            if (!gvSpace) return true;
            if (!gvSpace->ResetToGalaxy()) return false;
            // Saved after the reset to the galaxy and before the menu opens, so the state holds
            // nothing the player did. A failed save is logged and the menu still comes up.
            if (!SaveGame("____initial", true)) LogPrint("the start-of-game state could not be saved");
            return gvSpace->ShowMainMenu();
        }
        case StartForm::Console: {
            if (!StartWorldView(false)) return false;
            if (gvSpace && !SaveGame("____initial", true)) LogPrint("the start-of-game state could not be saved");
            if (gvSpace && !gvSpace->ShowMainMenu()) return false;
            GShellNeighbours& n = ShellNeighbours();
            // Fallback of the shell tests; zerith registers InstallConsole
            // (script/console/console.cpp).
            if (!n.ConsoleExecute) {
                LogNotBuiltYet("developer console");
                return true;
            }
            // Runs last, once the world view and main menu are up, so the command can act on them.
            // Its result becomes the result of Start.
            return n.ConsoleExecute(r.ConsoleLine.c_str());
        }
        case StartForm::Intro:
            if (!StartWorldView(false)) return false;
            // Without a world view there is nothing to play, and that counts as success.
            return !gvSpace || gvSpace->PlayIntro();
        case StartForm::StarMap:
            return StartWorldView(false);
        case StartForm::StarMapEdit:
            if (!StartWorldView(false)) return false;
            if (gvSpace) gvSpace->StarMapEditor = true;
            // The editor sees everything: every system on the galaxy map and
            // every plain location detected.
            if (Universe) {
                std::vector<UEntity*> all;
                Universe->CollectIf([](UEntity* e) { return e->typeId == kUSystem || e->typeId == kULocation; },
                                    all, false);
                // The filter above lets through just two types, so whatever is not a system here
                // is a plain location and the cast holds.
                for (UEntity* e : all) {
                    if (e->typeId == kUSystem) static_cast<USystem*>(e)->VisibleOnStarmap = true;
                    else static_cast<ULocation*>(e)->SetDetectionLevel(4);
                }
            }
            return true;
        case StartForm::GuiTest:
            return false;
        case StartForm::BriefingMovie: {
            MovieViewFactory make = GetMovieViewFactory();
            // Fallback of the shell tests; zerith registers
            // RegisterWorldView (game/worldview/gvhooks.cpp).
            if (!make) {
                LogNotBuiltYet("briefing movie view");
                return true;
            }
            // Only View is set. gvSpace stays null for a movie, so Shutdown passes over
            // ShutdownScreens and still deletes the view.
            View = make(r.Word.c_str());
            return View != nullptr;
        }
        case StartForm::SoundTrack:
            return StartSoundTrack(r.Word);
        case StartForm::Unknown: {
            // A lowered copy for the lookup; the message for an unknown word keeps the player's
            // own spelling.
            std::string key = r.Word;
            for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
            const auto it = StartForms().find(key);
            // A registered form takes over completely, and its result is returned as it is.
            if (it != StartForms().end()) return it->second(this);
            AskUnknownStart(r.Word);
            return false;
        }
    }
    return false;
}

// ---- shutdown ----

void GGame::Shutdown() {
    LogPrint("game shutdown after %llu frames", static_cast<unsigned long long>(FrameCount));
    GShellNeighbours& n = ShellNeighbours();
    // 1.
    ShowWaitScreen(true);
    // 2.
    FreeTextureLists();
    // 3.
    if (gvSpace) ShutdownScreens();
    // 4.
    if (MiniShot) MiniShot->Release();
    // Set to null because the reference has just been given back and the pointer may no longer be
    // used.
    MiniShot = nullptr;
    // 5.
    delete View;
    // One delete covers both pointers: gvSpace is either the same object or null. The view goes
    // while the screens, effects, GUI and universe still exist, so its destructor can still reach
    // them.
    View = nullptr;
    gvSpace = nullptr;
    // 6.
    delete npcManager;
    npcManager = nullptr;
    delete Screen;
    Screen = nullptr;
    delete TopScreen;
    TopScreen = nullptr;
    ReleaseInscriptionTarget();
    DestroyEffectsDatabase();
    EfxBase = nullptr;
    delete GuiSpace;
    // The pointers are cleared as their objects go, so code run by later steps can test for null
    // instead of reaching a deleted object.
    GuiSpace = nullptr;
    // 7.
    FreeScriptRegistry();
    // 8.
    delete WaitScreen;
    // Kept until here so that the wait screen can stay up while the view, the screens and the
    // scripts are freed.
    WaitScreen = nullptr;
    // 9.
    if (n.FreeCommands) n.FreeCommands();
    // 10.
    if (n.CloseDedicatedDialog) n.CloseDedicatedDialog();
    // 11.
    VObjects::Collect();
    // 12.
    if (SoundTrackMovie && n.StopSoundTrack) n.StopSoundTrack();
    // Cleared even when no stop function is registered, so the track is not stopped twice.
    SoundTrackMovie = false;
    // What the game made at start-up and the shell does not free itself:
    // the persistent screens' cursors, the GUI renderer, the universe and
    // the global script pool.
    MouseDefs.Clear();
    delete guiRender::Instance;
    // Deleted after the view, the GUI and the script registry, but before the global script pool.
    delete Universe;
    Universe = nullptr;
    DeleteRetiredRuleSets();
    delete Globals;
    Globals = nullptr;
    ClearPoolStacks();
}

// ---- the launcher ----

std::string GGame::LauncherName(const char* exeName) {
    const std::string exe = exeName ? exeName : "";
    // Drops the first nine characters of the program name and keeps the rest: "abcdefghi.exe"
    // gives "quarn.exe". The min keeps substr from throwing on a shorter name, so that one, like a
    // null name, gives plain "quarn".
    return "quarn" + exe.substr(std::min<size_t>(9, exe.size()));
}

// Splits the arguments kept by ParseCommandLine. NextCommandWord moves pos forward on each call,
// and an empty word ends the loop.
std::vector<std::string> GGame::LauncherArguments() const {
    std::vector<std::string> words;
    size_t pos = 0;
    for (;;) {
        std::string w = NextCommandWord(RelaunchArgs, &pos);
        if (w.empty()) break;
        words.push_back(w);
    }
    return words;
}

// Does nothing but log when the relaunch was switched off or a signal ended a dedicated server.
// Otherwise it starts the launcher and doesn't wait for it to finish.
void GGame::RestartLauncher() {
    if (!RelaunchLauncher) {
        LogPrint("launcher restart: not asked for (\"/nolau\")");
        return;
    }
    // A dedicated host that its service manager or operator ended by a
    // signal has nobody at a screen to show a launcher to.
    if (HiddenWindow && PendingTerminationSignal() != 0) {
        LogPrint("launcher restart: not for a dedicated server ended by a signal");
        return;
    }
    // RootFolder has to end in a slash, since the name is appended directly.
    const std::string path = std::string(RootFolder) + LauncherName(ExeName);
    struct stat st {};
    bool started = false;
    // Tested beforehand because posix_spawn may report success even though the child then fails to
    // run the program. The regular-file test is needed as well, since a folder can pass the
    // execute test.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0) {
        // An argument vector, never a command line a shell would read.
        std::vector<std::string> args = LauncherArguments();
        // Holds bare pointers into program and args. Both must stay unchanged and alive until the
        // spawn call returns, so args is complete before the first pointer is taken.
        std::vector<char*> argv;
        std::string program = path;
        argv.push_back(program.data());
        for (std::string& a : args) argv.push_back(a.data());
        // The null entry marks the end of the argument list for posix_spawn.
        argv.push_back(nullptr);
        pid_t pid = 0;
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        // Returns 0 on success and an error number otherwise. The path is used as given, without a
        // search through PATH.
        started = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), environ) == 0;
        posix_spawnattr_destroy(&attr);
        if (started) LogPrint("launcher restart: \"%s\" started", path.c_str());
    }
    // Reached both when the file failed the test and when the spawn failed; the user sees the same
    // box for either.
    if (!started) {
        ShowBox(Title, "Cannot start Quarn Launcher", BoxButtons::Ok, BoxIcon::Stop);
        LogPrint("launcher restart: \"%s\" cannot be started", path.c_str());
    }
}
