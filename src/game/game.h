#pragma once
// GGame: the game's application object. It fills the sixteen virtual
// operations of the application shell: the two passes over the command line
// (commandline.h), the start-up in order (Init) and the start forms (Start),
// every frame's tick and render order, the keys and typed commands, quitting,
// the modal loop behind message boxes, the script debugger's stop, the
// statistics line, the shutdown and the launcher restart at exit
// (RestartLauncher, the shell's OnExit). It is also the new GUI's one
// message source: every screen is built with it and every window message
// that reaches a screen passes through its ring.
//
// The world view, the screens, the console and the other neighbours above
// this module are reached through gview.h, screenfactory.h and
// neighbours.h; a neighbour nobody registered logs "not built yet" and the
// game goes on without it.
//
// The one object is `TheGame` (also the application's `Game`) from the start
// of Init to the end of the program.
// Main thread only.

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "basic/app/dapplication.h"
#include "game/commandline.h"
#include "newgui/guimessage.h"

class cNpcManager;
class DEfxBase;
class DScreen;
class GUISpace;
class GView;
class GWaitScreen;
class GfxSurface;
class UUniverse;
class VarTree;

class GGame : public DApplication, public guiWindowsMessageSource {
public:
    GGame();
    ~GGame() override;

    // ---- the sixteen operations ----
    bool CanClose() override;
    void Close() override;
    bool Init() override;
    void Shutdown() override;
    // The launcher restart (the shell's last step at exit).
    void OnExit() override { RestartLauncher(); }
    void RestartLauncher();
    void OnDeviceLost() override;
    void OnDeviceReset() override;
    void OnWindowResized() override;
    void Tick(float dt) override;
    void Render() override;
    void Render2D() override;
    void PostRender() override;
    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnTypedCommand(const char* text) override;
    bool ParseCommandLine() override;
    bool Start() override;

    // ---- further operations ----
    void ShowWaitScreen(bool backdrop);
    int RunModalLoop();
    // The message box of the game screen shown last, run modally; without a
    // game screen the assertion "GSBase::Instance".
    int ModalMessageBox(const char* text, int kind);
    void DebugBreakLoop(const char* text1, const char* text2);
    void DrawStatistics();
    // Appends one line of memory figures to "memusage.log" in the game
    // folder; false (with a log line) when the file cannot be written.
    bool AppendMemoryUsage();
    // The hidden typed commands "Q7" to "Q9": difficulty 1 to 3.
    bool SelectDifficulty(int level);
    // Shows a message box from outside the input handling: the text is kept
    // in the game object's queue and the window message 0x400 carries only
    // its number, taken when the message arrives.
    void PostMessageBox(const std::string& text);

    // The launcher program for an executable name: "quarn" and what follows
    // the first nine characters of the name (none when it is shorter).
    static std::string LauncherName(const char* exeName);
    // The launcher's argument words (RelaunchArgs split at blanks).
    std::vector<std::string> LauncherArguments() const;

    // A start form an upper module adds for a first positional word the
    // command line does not know (null = none); true when started.
    using StartFormHandler = bool (*)(GGame* game);
    static void RegisterStartForm(const char* word, StartFormHandler start);
    // A developer's typed command an upper module adds (tried after "Q7" to
    // "Q9" and before the active screen); true when it took the text.
    using TypedCommandHandler = bool (*)(const char* text);
    static void RegisterTypedCommand(TypedCommandHandler handler);

    // ---- saved games (saves/gamesaves.cpp) ----
    // Makes the campaign folder SaveRoot + name current (with `create`
    // first creates it and its "____header.ini"); false changes nothing.
    bool SetCampaignFolder(const char* name, bool create);
    // The difficulty stored in a campaign's header; 1 when it cannot be read.
    void ReadCampaignHeader(const char* name, int& level);
    // Writes SaveDir (SaveRoot when `initial`) + name + ".sav"; false (and
    // the old file untouched) when it could not be written.
    bool SaveGame(const char* name, bool initial);
    // Reads a save back into the universe; false (the world untouched) when
    // it cannot be opened or its start is not a save's.
    bool LoadGame(const char* name, bool initial);
    // The automatic save "__auto_AB" after a mission, also written as the
    // campaign's "____current"; false when nothing was written.
    bool AutoSave();
    void RestartFromInitial();
    // Keeps the frame, scaled to 320 x 240, for the next save.
    void TakeMiniShot();
    // A save's header: true with the outputs set; false (outputs unchanged)
    // when the file cannot be opened or its header does not read.
    bool ReadSaveHeader(const char* name, int& level, double& date, std::string& title);
    // The save's mini shot as a texture of its own (one reference), or null.
    class DTexture* ReadSaveInfo(const char* name);

    // ---- fields, in order ----
    bool Initialised = false;
    DEfxBase* EfxBase = nullptr;
    DScreen* Screen = nullptr;
    DScreen* TopScreen = nullptr;
    cNpcManager* npcManager = nullptr;
    GUISpace* GuiSpace = nullptr;
    GView* View = nullptr;
    int32_t Hold2DFrames = 0;
    bool ShowStats = false;
    int32_t ModalResult = 0;
    bool DebugStopped = false;
    char SaveRoot[260] = {};
    char SaveDir[260] = {};
    char SaveDirRel[260] = {};
    GfxSurface* MiniShot = nullptr;
    bool RelaunchLauncher = true;
    char RelaunchArgs[101] = {};
    int32_t FrameStats[9] = {};
    GWaitScreen* WaitScreen = nullptr;
    bool WaitShown = false;
    bool SoundTrackMovie = false;  // the engine movie's sound track is replayed
    float SoundTrackTime = 0;
    int32_t ModalDepth = 0;
    bool ModalDone = false;
    // The hide-overlays flag: no overlays or GUIs are ticked or drawn.
    bool HideOverlays = false;
    // The universe and the global script pool made by Init.
    UUniverse* Universe = nullptr;
    VarTree* Globals = nullptr;
    // Frames run since start-up (for the shutdown line).
    uint64_t FrameCount = 0;
    // The entry id of the statistics line on TopScreen.
    static constexpr int kStatsId = 10000;

protected:
    // Shift, Ctrl, Alt and the mouse buttons as the application has seen
    // them in its messages so far, not SDL's device state: the modifiers of
    // a GUI message are those in force when its window message arrived,
    // scripted input included.
    bool IsHeld(uint32_t vk) override;

private:
    bool StartDedicated();
    bool StartWorldView(bool initOnly);
    bool StartSoundTrack(const std::string& name);
    void ReloadSystemTexts();
    void AskUnknownStart(const std::string& word);
    // Texts of message boxes posted with 0x400, by number.
    std::deque<std::pair<int64_t, std::string>> messageBoxTexts_;
    int64_t nextMessageBoxId_ = 1;
    uint32_t startMs_ = 0;
};

extern GGame* TheGame;

// Gives the story the game object's automatic save, loading and restart
// (saves/gamesaves.cpp); Init calls it.
void InstallSaveHooks();

// Timers of the frame: watch windows every 0.5 s.
extern float WatchRefreshTimer;
