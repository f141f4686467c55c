#pragma once
// The services the game shell uses of subsystems that live above it: the
// developer console and watch windows, the script
// debugger's flags, the order registry, the game screens (the screen shown last, its in-game menu,
// flash messages and message box, the tactical countdown box, the
// front-end client options), the multiplayer session, the dedicated-server
// dialog and the engine movie's sound track. A module that provides a service fills its entry in
// ShellNeighbours() at start-up; an empty entry is reported once with
// "<service>: not built yet" and the shell goes on as if the service had
// nothing to do. That is the fallback of the shell tests: zerith's main
// fills every entry (InstallConsole, InstallOrderRegistry, RegisterScreens,
// RegisterDedicatedServerDialog, RegisterZerithStandIns).
// Main thread only.

#include <cstdint>

class guiScreen;
class UShip;

struct GShellNeighbours {
    // Developer console.
    void (*CreateConsole)() = nullptr;
    bool (*ConsoleExecute)(const char* line) = nullptr;
    // Runs a multiplayer player's line on the host's console: what it
    // prints goes back to that player while the host shares its console.
    bool (*ConsoleExecuteFor)(uint32_t playerId, const char* line) = nullptr;
    void (*ConsolePrint)(int style, const char* text) = nullptr;
    // Brings the console window to the top with the focus on its command box.
    void (*FocusConsole)() = nullptr;
    // Watch windows.
    void (*RefreshWatchWindows)() = nullptr;
    void (*OpenWatchWindow)() = nullptr;
    // Script debugger: its break and step-over flags.
    void (*SetDebugBreak)(bool on) = nullptr;
    void (*SetDebugStepOver)(bool on) = nullptr;
    // Orders.
    void (*RegisterCommands)() = nullptr;
    void (*FreeCommands)() = nullptr;
    // The game screen shown last (GSBase::Instance): whether there is one,
    // its Esc action, its flash message and its message box (text, kind).
    bool (*HasGameScreen)() = nullptr;
    void (*OpenIngameMenu)() = nullptr;
    void (*ShowFlashMessage)(const char* text) = nullptr;
    void (*OpenMessageBox)(const char* text, int kind) = nullptr;
    // Whether a screen is a game screen kept among the persistent screens
    // (hidden with HideAgain instead of being deleted), and that hiding.
    bool (*IsPersistentGameScreen)(guiScreen* screen) = nullptr;
    void (*HideAgain)(guiScreen* screen) = nullptr;
    // Opens the client-options popup on the front-end screen shown last
    // (the console's "mpoptions").
    void (*OpenClientOptions)() = nullptr;
    // Opens the campaign start or continue popup on the main menu (the
    // console's "startcampaign" and "continuecampaign").
    void (*OpenCampaignPopup)(bool continueCampaign) = nullptr;
    // The name of the current entry of the main menu's mod-mission list
    // ("" when the entry has none); null when no menu shows such a list
    // (the console's "startmodmission").
    const char* (*CurrentModMission)() = nullptr;
    // The star map's system markers of visible systems refresh themselves
    // (the console's "showall"); the number refreshed.
    int (*RefreshMapMarkers)() = nullptr;
    // The typed-command hook of the active screen.
    bool (*ScreenTypedCommand)(guiScreen* screen, const char* text) = nullptr;
    // Forgets the in-game screens' conversation and tutorial, stops the
    // countdown box, empties the chat history and hides the battle
    // screen's conversation window, tutorial window and message box.
    void (*ResetInGameScreenState)() = nullptr;
    // The tactical screen's countdown box; updated each battle frame while
    // it shows (the battle screen draws it).
    void (*CreateCountdownBox)() = nullptr;
    void (*FreeCountdownBox)() = nullptr;
    void (*UpdateCountdownBox)(float dt) = nullptr;
    // The scripts' start (seconds, event raised when the time is up) and
    // stop of the countdown.
    void (*StartCountdownBox)(double seconds, const char* event) = nullptr;
    void (*StopCountdownBox)() = nullptr;
    // Multiplayer: sends bytes through the current session.
    void (*MultiplayerSend)(const void* data, int length) = nullptr;
    uint32_t (*OwnPlayerId)() = nullptr;
    // The face the own player chose, from its player record (-1: no
    // session or no record).
    int (*OwnPlayerFace)() = nullptr;
    // Dedicated-server dialog.
    bool (*OpenDedicatedDialog)() = nullptr;
    void (*RefreshDedicatedGames)() = nullptr;
    float* DedicatedRelaunchCountdown = nullptr;
    void (*LaunchDedicatedGame)() = nullptr;
    void (*CloseDedicatedDialog)() = nullptr;
    // The engine movie's sound track: opens NAME; plays up to a frame
    // (true at its end); stops and frees it.
    bool (*OpenSoundTrack)(const char* file) = nullptr;
    bool (*PlaySoundTrackTo)(int frame) = nullptr;
    void (*StopSoundTrack)() = nullptr;
    // The fleet screen: opened on a ship (null: on its first card) with or
    // without Undo; the read-only switch for its next visit.
    void (*OpenFleetScreen)(UShip* ship, bool allowUndo) = nullptr;
    void (*SetFleetScreenReadOnly)(bool on) = nullptr;
};

GShellNeighbours& ShellNeighbours();

// Logs "<what>: not built yet".
void LogNotBuiltYet(const char* what);
// The same, once per name for the life of the program (for services the
// frame would otherwise report every frame).
void LogNotBuiltYetOnce(const char* what);

// Pumps the dialog toolkit's events (the modal loop and the debugger's stop
// run inside a caller's message handling and keep the tool windows alive).
struct GDialogPump {
    void (*Pump)() = nullptr;
};
GDialogPump& DialogPump();
