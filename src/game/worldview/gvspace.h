#pragma once
// Room worldview: the world view GVSpace and what only it uses.
//
// GVSpace holds what the game world is doing (galaxy map, the zoom through
// two nebulae into a star system and back, the star system, a battle, a
// briefing, a video, the intro) and decides which full screen or interface
// mode the player sees. It keeps two numbers: the screen state (ids 0 to 22
// shared with the screen factory, with a history for GoBack) and the world
// state (1 galaxy, 2-8 zoom in, 9 system, 10-15 battle, 25 wormhole travel,
// 30-35 leaving, 40 briefing, 50 intro, 51 video, 52 briefing movie, 16 and
// 60 menus). Every change of the world goes through it: the story, the
// script built-ins and the save game talk to it through the hooks it fills
// (UStoryShell, MissionWorldView, USystemView, USaveWorldView).
//
// Files: gvspace.cpp (object, screens, start-up, teardown), gvframe.cpp (the
// per-frame state machine, zoom and render), gvpresent.cpp (briefings,
// videos, movies, intro, GVMovie), gvbattle.cpp (scene list, battle entry),
// gvsave.cpp (the GVSPACE save block and ReadVarsRef), gvscenes.* (the
// scenes behind small interfaces), dfadeoverlay.* (the full-screen fade).
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/gview.h"
#include "game/worldview/gvscenes.h"

class CVFile;
class CVReader;
class DBinkPlayer;
class DFadeOverlay;
class GInterface;
class UEntity;
class cRuleSet;
class TShip;
class UShip;

// Largest event name kept (stored NUL-terminated in 52 bytes).
constexpr size_t kEventNameMax = 51;
// The video and subtitle names are built in buffers of this size.
constexpr size_t kVideoNameBuffer = 256;

// The names of a video's files for speech language `speech` and text
// language `text`: the first choice when `exists` says it is there, else
// the fallback. The subtitle name is empty when subtitles are off. False
// (with a log line naming it) when the name is unsafe (a separator, "..",
// an absolute path, empty) or too long for the buffers.
struct VideoFiles {
    std::string Video, Subtitles;
};
bool BuildVideoFiles(const char* name, unsigned speech, unsigned text, bool subtitles,
                     bool (*exists)(const char* path), VideoFiles* out);
// Whether a game file can be opened (through the virtual disk when there
// is one, else as a loose file).
bool GameFileExists(const char* path);
// A name from a script or mod that becomes part of a path: not empty, no
// separator, no "..", no drive or absolute path, shorter than the buffer.
bool IsSafeDataName(const char* name, size_t limit);

class GVSpace : public GWorldView {
public:
    GVSpace();
    ~GVSpace() override;

    // ---- start-up and screens ----
    bool Init() override;
    void SetScreen(int id, bool remember);
    // The display took another size: every kept screen takes it, and the
    // screen on show is made again for it, so that it is laid out for the
    // new size (the kept battle screen and the multiplayer screens, whose
    // state lives in the screen objects, only take the size).
    void RelayoutScreen() override;
    void GoBack() override;
    void LeaveScreen();
    bool ShowMainMenu() override;
    bool ResetToGalaxy() override;
    bool EnterMultiplayer() override;
    bool StartServer() override;
    bool StartClient();
    void ShowBattleOrLobby(bool battle);
    void SkipTransition() override;
    int ScreenState() const override { return screenState; }
    void CloseScreen() override;
    void PushScreenHistory(int id) override { history.push_back(id); }

    // ---- frame ----
    // Runs an action at the start of the next Tick (a screen that must not
    // change the world while it is being shown asks for this).
    void RunNextFrame(std::function<void()> action) { nextFrame_.push_back(std::move(action)); }
    void Tick(float dt) override;
    void Render() override;
    void Render2D() override;
    void PostRender() override;
    bool CameraGoTo(UEntity* target, bool fast, const char* event);
    void ZoomIn();
    void ZoomToLocation();

    // ---- briefings, videos, movies, intro ----
    bool PlayBriefing(const char* name, cRuleSet* rules, const char* event);
    void EndBriefing(bool fireEvent) override;
    bool OpenBriefingEditor(const char* name);
    void PlayBink(const char* name, cRuleSet* rules, const char* event);
    void StopBink(bool fireEvent) override;
    bool PlayMovie(const char* name, cRuleSet* rules, const char* event);
    void EndMovie();
    // The machine around a briefing movie: every playing sound paused, 3D
    // sounds off, unreferenced meshes freed, the device at its best quality
    // and the post-frame effect off; and back at its end.
    void EnterMovieSettings();
    void LeaveMovieSettings();
    bool PlayIntro() override;
    bool PlayingBink() const override { return bink != nullptr; }
    void SetBinkVolume(int volume) override;
    bool BinkHasSound() const override;
    bool HasBriefing() const override { return briefing; }
    bool BriefingPlaying() const override;
    void SetBriefingPlaying(bool on) override;
    DScreen* BriefingOverlay() const override;
    bool ShowsIntro() const override { return intro != nullptr; }
    void SkipIntro() override;
    bool MovieRunning() const override { return worldState == 52; }
    void SkipMovie() override;

    // ---- battle entry ----
    bool SetSingleScene(UEntity* object);
    bool EnterLocation(UEntity* object);
    // False with a script error naming the mission when it cannot start
    // (outside 1..300, undefined, without location): the world stays.
    bool EnterMission(int mission, int unused, bool quick);
    // A multiplayer battle: the mission's location is entered at once under
    // the lobby (the screen shown stays), battle type 2. A client's battle
    // (mirrored) runs neither the mission's scripts nor its ships.
    bool EnterMultiplayerBattle(int mission, bool mirrored = false);
    bool CompleteSceneList();
    // An edited movie's battle: every child of the first scene object goes
    // (the movie brings its own ships).
    void DropSceneChildren();
    void AddSceneKind(UEntity* object, int kind);
    void AddSceneObject(UEntity* object);
    bool StartBattle();
    void EndBattle();
    void RemoveUnitShip(UShip* ship);
    void RemoveShip(TShip* ship);
    bool OpenMissionEditor(int mission, int unused, const char* movieFile);
    void CloseMissionEditor();
    TScene* Battle() const override;
    const char* BattleBodyName() const override;
    // guiSelect of the scripts: ids above 23 ignored, 8 treated as 0.
    void ScriptSelectScreen(int id);
    // A hub's look after a script reverted its field: the background colour
    // (with the flag that it was set) and the second colour, the hub sun's.
    // Applied at once to the hub's vortex and sun when the view shows one.
    void SetHubColours(const float background[4], const float second[4]);
    float hubColour[4] = {};
    bool hubColourSet = false;
    float hubColour2[4] = {};

    // ---- save block ----
    bool SaveSection(CVFile* file, const std::string& indent);
    void PrepareLoad();
    void LoadSection(CVReader* reader);

    // The system editor's reload: the scene of the current system goes
    // (before the system is deleted), then the reloaded system becomes the
    // current one with a scene of its own.
    void DropSystemView() { DropSystemScene(); }
    void ShowReloadedSystem(UEntity* system) {
        uSystem = system;
        MakeSystemFor(system);
    }

    // ---- fields ----
    GInterface* zoomMode = nullptr;
    GInterface* galaxyMode = nullptr;
    GInterface* systemMode = nullptr;
    GInterface* titleMode = nullptr;
    GInterface* movieMode = nullptr;
    GInterface* briefMode = nullptr;
    GInterface* binkMode = nullptr;
    GInterface* missionEditorMode = nullptr;
    GInterface* briefEditorMode = nullptr;
    bool missionEditorOn = false;
    bool briefingEditorOn = false;
    // Halts ship motion, radiation and repair in the battle while set. No
    // screen sets it yet: it stays clear.
    bool MotionHalt = false;
    UEntity* uSystem = nullptr;
    UEntity* currentHub = nullptr;
    GVGalaxyScene* galaxy = nullptr;
    GVNebulaScene* outerNebula = nullptr;
    GVNebulaScene* innerNebula = nullptr;
    GVSystemScene* aSystem = nullptr;
    GVWormholeScene* wormhole = nullptr;
    GVBattleScene* tScene = nullptr;
    DFadeOverlay* fade = nullptr;
    // A timeline briefing is being played; its player (null when the
    // screens module registered none: the briefing then ends at once).
    bool briefing = false;
    class GBriefingPlayer* briefingPlayer = nullptr;
    DBinkPlayer* bink = nullptr;
    GMoviePlayer* movie = nullptr;  // the briefing movie of world state 52
    bool menuAfterVideo = false;
    bool episodeEndAfterVideo = false;
    GVIntroScene* intro = nullptr;
    bool episodeEndPending = false;
    int32_t worldState = 0;
    int32_t overlayState = 0;
    bool sceneEventRunning = false;
    int32_t screenState = 0;
    int32_t battleScreen = 3;
    std::vector<int32_t> history;
    int32_t pendingWorldState = 0;
    cRuleSet* endEventRules = nullptr;
    char endEventName[kEventNameMax + 1] = {};
    int32_t savedWorldState = 0;
    int32_t savedMusic = 0;
    // The device's bump-map switch and the Display "Flags" option while a
    // briefing movie plays (restored at its end).
    bool savedFeatureSwitch = false;
    uint32_t savedDisplayFlags = 0;
    float zoomFrameSize = 0;
    UEntity* cameraTarget = nullptr;
    bool enterOnArrival = false;
    bool fastTransitions = false;
    bool targetFocused = false;
    bool arrivalEventPending = false;
    char arrivalEventName[kEventNameMax + 1] = {};
    int32_t battleType = 0;
    int32_t missionNumber = 0;
    // The battle being entered is a client's copy of the host's.
    bool mirroredBattle = false;
    std::vector<UEntity*> uScene;
    // The screen ids shown, in order (tests and the log read them).
    std::vector<int32_t> screensShown;

    // The music player's requested track (0 without one).
    int32_t RequestedMusic() const;
    void PlayMusic(int32_t track);
    // How often the music player was updated in the last Tick, and with
    // which step (tests read them).
    int32_t musicUpdates = 0;
    float musicStep = -1;

private:
    void CloseCurrentScreen(int newId);
    void ShowScreen(int id);
    void RunState(float& dt);
    void BattleFrame(float& dt);
    void SystemTargetRule(float dt);
    void GalaxyTargetRule(float dt);
    void IntroFinished();
    void DrawZoomFrame();
    void SetWorldState(int32_t state) { worldState = state; }
    void StoreEndEvent(cRuleSet* rules, const char* event);
    void FireEndEvent();
    void CreateModes();
    void DeleteModes();
    void BuildCornerShape();
    void RemoveBattleShip(TShip* ship);
    void ClearTarget() { cameraTarget = nullptr; }
    void DropSystemScene();
    // Makes the system scene for an object and registers it as the
    // universe's system view.
    void MakeSystemFor(UEntity* object);
    std::vector<std::function<void()>> nextFrame_;
};

// The mission editor's room (game/editor/mission) registers itself here:
// the world view makes its "MissionEditor" mode through MakeMode (a named
// mode without work when none is registered), and "editmovie" hands the
// engine movie to LoadEditedMovie (false: no movie to edit; the mission it
// was recorded in is written to *mission).
struct MissionEditorCalls {
    GInterface* (*MakeMode)() = nullptr;
    bool (*LoadEditedMovie)(const char* file, int* mission) = nullptr;
    // The world view leaves the editor's battle: the edited movie goes.
    void (*DropEditedMovie)() = nullptr;
    // True while an engine movie is loaded for editing: its battle is built
    // without the location's own objects (the movie brings its ships).
    bool (*EditingMovie)() = nullptr;
    // The editor's battle is built: the edited movie plays its frame 0 in it.
    void (*SeatEditedMovie)(TScene* battle) = nullptr;
    // "moviebatch": runs a batch file (game path) on the edited movie as
    // soon as the movie editor is open; false without an edited movie.
    bool (*RunMovieBatch)(const char* file) = nullptr;
    // The battle screen's developer key: the small "Running Mission" window
    // over the mission being played (reload it, or edit it).
    void (*OpenRunningWindow)() = nullptr;
};
MissionEditorCalls& MissionEditorHooks();

// The legacy galaxy mode "Starmap" with its window, and the legacy system
// mode "System" initialised (a window without its parts is the assertion).
GInterface* MakeGalaxyMode();
GInterface* MakeSystemMode();
// The maker of the "BriefEditor" mode (the briefing editor's library
// registers it; without one the mode only has its name).
using ModeMaker = GInterface* (*)();
void SetBriefEditorModeMaker(ModeMaker maker);

// The star map's panel calls around a timeline briefing (filled by the
// star map's room; empty entries do nothing).
struct StarMapPanels {
    void (*Hide)() = nullptr;
    void (*Show)() = nullptr;
};
StarMapPanels& StarMapPanelCalls();

// The one world view (null until Init, and in a briefing-movie start).
GVSpace* WorldView();

// Registers GVSpace as the game's world view and GVMovie as its
// briefing-movie view.
void RegisterWorldView();
// The hooks of the story, the missions, the save body and the battle
// (installed by Init, removed by the destructor).
void InstallWorldViewHooks();
void RemoveWorldViewHooks();

// Reads an object reference of a saved game: null for 0 when allowed; the
// input-error box "No object", "Object not found", "Not a universe object",
// "Not an integer", "Unexpected end of file" otherwise.
UEntity* ReadVarsRef(CVReader* reader, bool zeroAllowed);
UEntity* ReadVarsRefOfKind(CVReader* reader, int kind, bool zeroAllowed);

// Copies an event name into a 52-byte field, cutting a longer one with a
// log line.
void CopyEventName(char (&field)[kEventNameMax + 1], const char* name);
