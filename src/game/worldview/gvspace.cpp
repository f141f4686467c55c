/*
 * Builds and tears down the world view and moves the player between full screens and interface
 * modes. A change of screen normally runs through SetScreen, which closes the old screen, shows
 * the new one and only then records its id in screenState. The main menu, the galaxy reset and the
 * multiplayer entries call LeaveScreen before they set worldState, because it drops the battle,
 * briefing, video and system scene and puts worldState back to 0. On a dedicated server SetScreen
 * shows nothing and leaves screenState as it was.
 */
#include "game/worldview/gvspace.h"
#include "game/worldview/gvdialogs.h"

#include <algorithm>
#include <cstring>

#include "astron/acelestial.h"
#include "astron/asystem.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/video/binkplayer.h"
#include "basic/files/vdisk.h"
#include "basic/sound/musicset.h"
#include "engine/effects/defxbase.h"
#include "engine/holes/swormhole.h"
#include "game/game.h"
#include "game/ginterface.h"
#include "game/interface/gigalaxy.h"
#include "game/interface/gisystem.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/worldview/dfadeoverlay.h"
#include "game/worldview/gvsession.h"
#include "net/session/gclient.h"
#include "net/session/gserver.h"
#include "newgui/guiscreen.h"
#include "platform/clock.h"
#include "platform/gfx/gfxdevice.h"
#include "tactics/scene/tscene.h"
#include "universe/ulocation.h"
#include "universe/ustory.h"

namespace {

// Set at the start of Init, before the modes are made. The destructor clears it only while it
// still names the object being destroyed, so a view that goes late does not unregister its
// successor.
GVSpace* g_view = nullptr;

// A mode that is not built yet here: it has its name and its window and
// logs that its work is not built yet when it is switched on. Fallback of
// the world view tests; zerith registers both editors' modes
// (InstallMissionEditor, game/editor/mission/gimissioneditor.cpp;
// RegisterBriefingEditor, game/editor/brief/briefeditordialog.cpp).
class GINamedMode : public GInterface {
public:
    explicit GINamedMode(const char* name) : name_(name) {}
    const char* GetName() const override { return name_; }
    void OnActivated() override {
        std::string what = std::string("interface mode \"") + name_ + "\"";
        LogNotBuiltYetOnce(what.c_str());
    }

private:
    // The pointer is kept, not a copy of the text, so the name must outlive the mode; the callers
    // in CreateModes pass string literals.
    const char* name_;
};

}  // namespace

GInterface* MakeGalaxyMode() {
    auto* mode = new GIGalaxy;
    LogIndent();
    LogPrint("initializing GIGalaxy");
    LogUnindent();
    mode->LoadWindow();
    return mode;
}

GInterface* MakeSystemMode() {
    auto* mode = new GISystem;
    // Without its window (no legacy GUI, a game folder without "gui\system")
    // the mode stays idle and says so in the log; a window that lacks its
    // parts is a broken installation.
    if (!mode->Init() && mode->Window) ReportAssertion("systemMode->Init()", __FILE__, __LINE__);
    return mode;
}

namespace {
// Read once, in CreateModes: a maker set after Init has no effect on the mode that already exists.
ModeMaker g_briefEditorMaker = nullptr;
}
void SetBriefEditorModeMaker(ModeMaker maker) { g_briefEditorMaker = maker; }

namespace {

bool IsPersistent(guiScreen* s) {
    // An installed hook replaces the list below altogether; the two are not combined.
    if (auto is = ShellNeighbours().IsPersistentGameScreen) return is(s);
    PersistentScreenArray& a = PersistentScreens();
    for (int32_t i = 0; i < a.Count(); ++i)
        if (a.At(i) == s) return true;
    return false;
}

void HideAgain(guiScreen* s) {
    if (auto hide = ShellNeighbours().HideAgain)
        hide(s);
    else
        s->Hide(false);
    // The screen object lives on, but it must stop being the active one, or the next
    // CloseCurrentScreen would take it for the screen to close.
    if (guiScreen::ActiveScreen == s) guiScreen::ActiveScreen = nullptr;
}

bool Dedicated() { return Game && Game->HiddenWindow; }

void ClearFastForward() {
    if (Game) Game->RenderSuspended = false;
}

void RestartFrameClock() {
    if (Game) Game->RestartTiming = true;
}

}  // namespace

GVSpace* WorldView() { return g_view; }

// A null name gives an empty field. At most 51 characters are copied and the terminator follows
// them: a name of 10 ends at field[10], one of 60 is cut and ends at field[51], the last byte.
void CopyEventName(char (&field)[kEventNameMax + 1], const char* name) {
    field[0] = 0;
    if (!name) return;
    const size_t n = std::strlen(name);
    if (n > kEventNameMax) LogPrint("event name \"%s\" is longer than %zu characters: cut", name, kEventNameMax);
    std::memcpy(field, name, std::min(n, kEventNameMax));
    field[std::min(n, kEventNameMax)] = 0;
}

GVSpace::GVSpace() = default;

GVSpace::~GVSpace() {
    // The order matters: the session goes while the view is still whole, and LeaveScreen
    // deactivates the interface modes, so they are deleted only after it.
    delete gMulti;  // the world view owns the session
    LeaveScreen();
    DeleteModes();
    history.clear();
    delete galaxy;
    galaxy = nullptr;
    delete fade;
    fade = nullptr;
    delete intro;
    intro = nullptr;
    delete wormhole;
    wormhole = nullptr;
    if (movie) {
        movie->Close();
        // The global would otherwise keep pointing at the player deleted on the next line.
        if (CurrentMoviePlayer == movie) CurrentMoviePlayer = nullptr;
        delete movie;
        movie = nullptr;
    }
    if (g_view == this) {
        RemoveWorldViewDialogs();
        RemoveWorldViewHooks();
        g_view = nullptr;
    }
    uScene.clear();
    if (gvSpace == this) gvSpace = nullptr;
}

// ---- start-up ----

void GVSpace::CreateModes() {
    missionEditorMode = MissionEditorHooks().MakeMode ? MissionEditorHooks().MakeMode()
                                                      : new GINamedMode("MissionEditor");
    LogIndent();
    LogPrint("initializing GIMissionEditor");
    missionEditorMode->LoadWindow();
    briefEditorMode = g_briefEditorMaker ? g_briefEditorMaker() : new GINamedMode("BriefEditor");
    LogPrint("initializing GIBriefEditor");
    briefEditorMode->LoadWindow();
    LogUnindent();
    briefMode = new GIBrief;
    briefMode->LoadWindow();
    zoomMode = new GIZoom;
    zoomMode->LoadWindow();
    galaxyMode = MakeGalaxyMode();
    systemMode = MakeSystemMode();
    movieMode = new GIMovie;
    movieMode->LoadWindow();
    auto* title = new GITitle;
    titleMode = title;
    if (!title->Init()) LogPrint("interface mode \"Title\": no window with a \"text\" component");
    binkMode = new GIBink;
    binkMode->LoadWindow();
}

void GVSpace::DeleteModes() {
    // Works on the addresses of the members so that each can be nulled after its delete. Members
    // still null, as when Init never ran, pass through harmlessly.
    for (GInterface** m : {&missionEditorMode, &briefEditorMode, &briefMode, &binkMode, &titleMode, &movieMode,
                           &systemMode, &galaxyMode, &zoomMode}) {
        delete *m;
        *m = nullptr;
    }
}

bool GVSpace::Init() {
    const uint32_t start = ClockMilliseconds();
    g_view = this;
    gvSpace = this;
    LogPrint("initializing GVSpace");
    LogIndent();
    if (TheGame) TheGame->View = this;
    InstallWorldViewHooks();
    InstallWorldViewDialogs();
    fade = DFadeOverlay::Create(Device);
    fade->BlendMode = 6;
    fade->Speed = 0.5f;
    fade->Intensity = 1;
    fade->TargetIntensity = 0;
    galaxy = MakeGalaxyScene();
    CreateModes();
    // Puts worldState and screenState at 0, so the SetScreen(1) below is not taken for a repeat;
    // worldState must be set after this call, not before.
    LeaveScreen();
    worldState = 1;
    SetScreen(1, false);
    LogPrint("world view: world state 1");
    PlayMusic(1);
    LogUnindent();
    LogPrint("Loadtime %s:%.2f sec", "GVSpace", double(ClockMilliseconds() - start) / 1000.0);
    return true;
}

// ---- music ----

int32_t GVSpace::RequestedMusic() const {
    return ::EfxBase && ::EfxBase->MusicSet ? ::EfxBase->MusicSet->RequestedTrack : 0;
}

void GVSpace::PlayMusic(int32_t track) {
    if (::EfxBase && ::EfxBase->MusicSet) ::EfxBase->MusicSet->PlayMusic(track);
}

// ---- screens ----

void GVSpace::CloseCurrentScreen(int newId) {
    GInterface::DeactivateAll({});
    if (guiScreen* s = guiScreen::ActiveScreen) {
        if (IsPersistent(s)) {
            HideAgain(s);
        } else {
            // Cleared before the deletion, so that nothing reaches the dying screen through the
            // active pointer; this also covers the time a postponed deletion is waiting.
            if (guiScreen::ActiveScreen == s) guiScreen::ActiveScreen = nullptr;
            if (TheGame && TheGame->ModalDepth > 0)
                DeleteScreenLater(s);  // a handler of it waits for a message box
            else
                delete s;
        }
    }
    // The screenshot survives only a change to screen 22. Nulling the pointer after the release
    // keeps the next change from releasing it again.
    if (newId != 22 && Game && TheGame && TheGame->MiniShot) {
        TheGame->MiniShot->Release();
        TheGame->MiniShot = nullptr;
    }
    SetLegacyCursorVisible(newId != 0);
}

void GVSpace::CloseScreen() {
    CloseCurrentScreen(0);
    screenState = 0;
}

void GVSpace::ShowScreen(int id) {
    // Recorded before the switch, so ids that show nothing, such as 0, are listed too.
    screensShown.push_back(id);
    switch (id) {
        case 1:
        case 2:
            // Until the game is initialised these two are shown as interface modes by name instead
            // of as screens of their own.
            if (TheGame && TheGame->Initialised) SwitchToScreen(id);
            else GInterface::Activate({id == 1 ? "Starmap" : "System"});
            break;
        case 3:
        case 4:
        case 5:
        case 7:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 20:
        case 21:
        case 22:
            SwitchToScreen(id);
            break;
        case 6: GInterface::Activate({"Zoom"}); break;
        case 16: GInterface::Activate({"Movie"}); break;
        case 18: GInterface::Activate({"MissionEditor"}); break;
        case 19: GInterface::Activate({"Bink"}); break;
        default: break;  // 0, 9, 15, 17 and any other number: nothing
    }
}

void GVSpace::SetScreen(int id, bool remember) {
    // Comes before both early returns, so even a request for the screen already on show ends
    // fast-forward.
    ClearFastForward();
    if (Dedicated()) return;
    if (id == screenState) return;
    // Stores the screen being left, not the new one: going from 1 to 2 with remember set pushes 1,
    // and GoBack then returns to 1.
    if (remember) history.push_back(screenState);
    CloseCurrentScreen(id);
    ShowScreen(id);
    screenState = id;
    RestartFrameClock();
    LogPrint("world view: screen %d", id);
}

void GVSpace::RelayoutScreen() {
    PersistentScreenArray& kept = PersistentScreens();
    for (int32_t i = 0; i < kept.Count(); ++i) {
        // A screen kept twice (made again for a new battle) moves once.
        bool seen = false;
        for (int32_t j = 0; j < i && !seen; ++j) seen = kept.At(j) == kept.At(i);
        if (kept.At(i) && !seen) kept.At(i)->TakeDisplaySize(true);
    }
    if (bink) bink->SetArea(0, 0, float(DS ? DS->Width : 0), float(DS ? DS->Height : 0));
    // The views make their projections again for the new shape.
    if (ASystem* real = aSystem ? aSystem->Real() : nullptr) real->CurrentFov = 0;
    if (::tScene) ::tScene->Fov = 0;
    guiScreen* s = guiScreen::ActiveScreen;
    // A persistent screen already took the new size in the loop above.
    if (!s || IsPersistent(s)) return;
    s->TakeDisplaySize();
    if (Dedicated()) return;
    // A screen whose handler waits for a message box is not deleted now.
    if (TheGame && TheGame->ModalDepth > 0) return;
    const int id = screenState;
    const bool remade = (id >= 1 && id <= 5) || id == 7 || (id >= 20 && id <= 22);
    if (!remade) return;
    // The modal check above means the old screen is deleted here at once, before its replacement
    // is made. Passing the unchanged id keeps the small screenshot when screen 22 is remade, and
    // screenState needs no update.
    CloseCurrentScreen(id);
    ShowScreen(id);
    RestartFrameClock();
    LogPrint("world view: screen %d laid out again for %dx%d", id, DS ? DS->Width : 0, DS ? DS->Height : 0);
}

void GVSpace::ScriptSelectScreen(int id) {
    if (id > 23) return;
    if (id == 8) {
        LogPrint("guiSelect(8): the mode \"Multiplayer\" does not exist; nothing is shown");
        id = 0;
    }
    // While a scene event runs, the choice is only stored in battleScreen and the screen on show
    // stays; a later call in the same event overwrites it.
    if (sceneEventRunning) {
        battleScreen = id;
        return;
    }
    SetScreen(id, false);
}

void GVSpace::SetHubColours(const float background[4], const float second[4]) {
    // The parameters are plain pointers, so the sizes are taken from the members, four floats
    // each. The colours are stored even when no hub is on show.
    std::memcpy(hubColour, background, sizeof hubColour);
    std::memcpy(hubColour2, second, sizeof hubColour2);
    hubColourSet = true;
    ASystem* hub = aSystem ? aSystem->Real() : nullptr;
    if (!hub || !hub->Hub) return;
    if (hub->Wormhole) std::memcpy(hub->Wormhole->WormColour, hubColour, sizeof hubColour);
    if (hub->HubSun) std::memcpy(hub->HubSun->BaseColor, hubColour2, sizeof hubColour2);
}

void GVSpace::GoBack() {
    if (history.empty()) return;
    const int id = history.back();
    // Popped before the switch, and the switch is not remembered, so repeated calls walk further
    // back instead of swapping between two screens.
    history.pop_back();
    SetScreen(id, false);
}

void GVSpace::LeaveScreen() {
    // With an overlay state set, as ShowBattleOrLobby does for the lobby, the screen stays while
    // the world beneath it is cleared. The rest of the method runs in either case.
    if (overlayState == 0) {
        ClearFastForward();
        if (!Dedicated() && screenState != 0) {
            CloseCurrentScreen(0);
            screenState = 0;
            RestartFrameClock();
        }
    }
    ClearTarget();
    delete intro;
    intro = nullptr;
    // The false arguments here and on the next line end the video and the briefing without firing
    // their end events.
    StopBink(false);
    EndBriefing(false);
    EndBattle();
    DropSystemScene();
    delete innerNebula;
    innerNebula = nullptr;
    delete outerNebula;
    outerNebula = nullptr;
    currentHub = nullptr;
    uSystem = nullptr;
    worldState = 0;
}

bool GVSpace::ShowMainMenu() {
    delete gMulti;  // the main menu ends a multiplayer session (host or client)
    LeaveScreen();
    worldState = 16;
    LogPrint("world view: world state 16");
    SetScreen(7, false);
    PlayMusic(1);
    return true;
}

bool GVSpace::ResetToGalaxy() {
    LeaveScreen();
    worldState = 1;
    SetScreen(1, false);
    PlayMusic(1);
    return true;
}

bool GVSpace::EnterMultiplayer() {
    LeaveScreen();
    worldState = 60;
    overlayState = 0;
    SetScreen(10, false);
    return true;
}

// Does not call LeaveScreen, so the world state stays. When Init fails the screen is unchanged
// too, but a client session has already been ended by then.
bool GVSpace::StartServer() {
    RegisterSessionWorld();
    if (gServer) {
        // A running server keeps its session; the new options wait for the
        // next one.
        SetScreen(11, false);
        return true;
    }
    delete gMulti;  // one session at a time: a client goes first
    auto* server = new GServer();
    // The session's message log goes into the game folder, as a client's
    // does, not wherever the process was started.
    server->LogFolder = CVDisk::GetCurrentFolder();
    if (!server->Init()) {
        delete server;
        return false;
    }
    SetScreen(11, false);
    return true;
}

bool GVSpace::StartClient() {
    LeaveScreen();
    RegisterSessionWorld();
    RegisterClientBattle();
    if (gClient) {
        // An existing client is reused after leaving its game; only when there is none is another
        // session deleted and a client made. A failed Init is just logged, and screen 12 is shown
        // all the same.
        gClient->Leave();
    } else {
        delete gMulti;  // one session at a time: a host goes first
        auto* client = new GClient();
        if (!client->Init()) LogPrint("multiplayer client: the session transport did not start");
    }
    worldState = 60;
    overlayState = 0;
    SetScreen(12, false);
    return true;
}

void GVSpace::ShowBattleOrLobby(bool battle) {
    const int wanted = battle ? 3 : 13;
    if (screenState == wanted) return;
    // 60 marks the lobby lying over the world, which makes LeaveScreen keep the screen; the battle
    // screen clears it.
    overlayState = battle ? 0 : 60;
    ClearFastForward();
    if (!Dedicated()) {
        CloseCurrentScreen(wanted);
        ShowScreen(wanted);
    }
    // Set on a dedicated server as well, unlike in SetScreen, so the early return above works
    // there although nothing is shown.
    screenState = wanted;
    RestartFrameClock();
}

void GVSpace::SkipTransition() {
    // The cases exclude each other: a wormhole journey has its travel time set to 5, story state 3
    // drops the camera target and its pending arrival event, and only otherwise are fast
    // transitions switched on.
    if (wormhole) {
        wormhole->TravelTime = 5;
        return;
    }
    if (Story().State == 3) {
        ClearTarget();
        arrivalEventPending = false;
        SkipRequested = true;
        return;
    }
    fastTransitions = true;
}

void GVSpace::DropSystemScene() {
    if (!aSystem) return;
    // The registered system view must be withdrawn before the delete, or it would point at a freed
    // scene. A view registered by someone else is left alone.
    if (ASystem* real = aSystem->Real())
        if (CurrentSystemView() == static_cast<USystemView*>(real)) SetSystemView(nullptr);
    delete aSystem;
    aSystem = nullptr;
}
