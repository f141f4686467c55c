#pragma once
// Captains' dialogs: a line of text spoken by a captain, maybe with a
// recorded voice and answers to choose, defined once in the universe's
// DIALOG blocks and queued by mission scripts.
//
// cDialogDef: one DIALOG block (global for the whole program, in file order
// in DialogDefs, found by name without regard to case). cDialogManager: the
// one queue; it shows one dialog at a time, plays its speech through the
// sound set's voice channel 0, times it out, keeps a history and raises the
// answer's or the expire event on the mission's rules. It is saved as the
// "DIALOGS" block of the world view's save section.
//
// What the manager needs of the game around it (the battle scene, the
// captain table, the sound set) it asks its cDialogWorld; what it shows
// goes through a cDialogScreen (the conversation window and talking head of
// the active screen). Both have defaults: no battle, no captains, and a
// screen that says it is not built yet. The defaults serve the script
// tests: zerith's world view gives its manager the world
// (InstallWorldViewDialogs, game/worldview/gvdialogs.cpp) and the screens
// give it theirs (RegisterConverseWindows, screens/frame/gdialogwnd.cpp,
// through RegisterScreens). Main thread only.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CVFile;
class CVReader;
class DSoundSet;
class Vars;

constexpr size_t kDialogNameSize = 64;        // 63 characters and the terminator
constexpr size_t kDialogEventSize = 128;      // expire events
constexpr size_t kDialogLocationSize = 51;    // the speaker's id name
constexpr float kDialogCooldown = 0.5f;       // seconds between two dialogs
constexpr float kDialogCharsPerSecond = 14.0f;

struct cDialogOption {
    std::string Text;   // localised answer
    std::string Event;  // raised when the answer is chosen
};

struct cDialogDef {
    char Name[kDialogNameSize] = {};
    bool NoPlayerControl = false;
    std::vector<cDialogOption> Options;
    float Distort = 0;                 // negative: a clear voice
    int32_t Npc = -1;                  // speaking captain, -1 none
    std::string Text;                  // localised line
    int32_t Layout = 0;                // window placement code
    char ExpireEvent[kDialogEventSize] = {};
    float ChooseTime = 0;              // seconds; 0: from the speech
    cDialogDef* Link = nullptr;        // next of a chain
};

// Every definition in file order (owned).
extern std::vector<cDialogDef*> DialogDefs;
// Deletes every definition (the universe reads them again, tests); the
// manager is reset first, its entries pointing at them.
void ClearDialogDefinitions();

struct cDialogEntry {
    cDialogDef* Def = nullptr;
    bool NoPlayerControl = false;
    bool Pause = false;  // carried through save and load only
    float Distort = 0;
    int32_t Npc = -1;
    int32_t Layout = 0;
    char ExpireEvent[kDialogEventSize] = {};
    bool Queued = false;
    char LocationIdName[kDialogLocationSize] = {};
    bool Priority = false;
    bool Speaking = false;
    float Time = 0;       // seconds left; 0 until known
    int32_t Started = 0;  // 1 once shown

    // An entry of a definition: its flags, distort, captain, layout, expire
    // event and choose time (as time).
    static std::unique_ptr<cDialogEntry> FromDefinition(cDialogDef* def, bool priority, Vars* speaker);
    // Copies text into a fixed field; false when it does not fit (the
    // field then holds nothing).
    static bool SetField(char* field, size_t size, const char* text);
};

// The game around the manager. Defaults: no battle scene, no captain
// parents, no sound set.
class cDialogWorld {
public:
    virtual ~cDialogWorld() = default;
    virtual bool BattleExists() { return false; }
    virtual bool BattlePaused() { return false; }
    virtual float BattleTimeFactor() { return 1.0f; }
    virtual bool BattleRunning() { return false; }
    virtual bool MultiplayerClient() { return false; }
    // The game's paused flag (no speech starts while it is set).
    virtual bool GamePaused() { return false; }
    // The captain's parent object when the captain table holds the id and
    // the parent is neither the universe root nor the story's depot: its
    // name, and whether it is a campaign ship whose Captain is 32 (a clear
    // voice). False otherwise.
    virtual bool CaptainParent(int32_t npc, std::string* name, bool* clearVoice) {
        (void)npc, (void)name, (void)clearVoice;
        return false;
    }
    virtual DSoundSet* SoundSet() { return nullptr; }
    virtual unsigned SpeechLanguage();
};

// The active screen's conversation window and talking head. The default
// logs that showing dialogs is not built yet (the script tests; zerith's
// screens register theirs, RegisterConverseWindows).
class cDialogScreen {
public:
    virtual ~cDialogScreen() = default;
    virtual void ShowDialog(cDialogEntry* entry);
    // Hides the conversation window and forgets the shown entry.
    virtual void HideDialog();
    // The talking head: started with a captain and distort, talking or with
    // its mouth closed; switched between the two; its level value.
    virtual void StartFace(int32_t npc, float distort, bool talking);
    virtual void SetFaceTalking(bool talking) { (void)talking; }
    virtual float FaceLevel() { return 0; }
    // The "TUTORIAL" sub-block of the DIALOGS block.
    virtual bool SaveTutorialBlock(CVFile* file, const std::string& indent);
    virtual void LoadTutorialBlock(CVReader* reader);
};

class cDialogManager {
public:
    cDialogManager();
    virtual ~cDialogManager();
    cDialogManager(const cDialogManager&) = delete;
    cDialogManager& operator=(const cDialogManager&) = delete;

    // Reads one DIALOG block after its keyword; errors are input errors.
    static void LoadDefinitions(CVReader* reader);
    // By name without regard to case; null when not defined.
    static cDialogDef* FindDialog(const char* name);

    // Queues the definition and its chain; the speaker (may be null) gives
    // the entries' location id name.
    void AddPending(cDialogDef* def, Vars* speaker, bool priority);
    // Queues an entry built by the caller (the longer `dialog` overloads).
    void Enqueue(std::unique_ptr<cDialogEntry> entry);
    virtual void Tick(float dt);
    // The player picked answer `index` (0-based) of the active dialog.
    void ChooseOption(int index);
    void EndActiveDialog();
    // `hidedialog`: drops the queued entries of that name and shows the
    // next one at once.
    void RemovePending(const char* name);
    // Ends the active dialog and deletes every queued one (end of a battle,
    // `deletePendingDialogs`).
    void DeleteAllPending();
    // Drops the queued dialogs spoken by an object leaving the battle.
    void RemoveBySpeaker(const char* objectName);
    // The "DIALOGS" block: written whole; read after its keyword.
    bool SaveState(CVFile* file, const std::string& indent);
    void LoadState(CVReader* reader);
    // Back to the start-up state (between games).
    void Reset();

    void SetWorld(cDialogWorld* world) { world_ = world ? world : &defaultWorld_; }
    void SetScreen(cDialogScreen* screen) { screen_ = screen ? screen : &defaultScreen_; }
    cDialogWorld* World() const { return world_; }
    cDialogScreen* Screen() const { return screen_; }

    std::deque<std::unique_ptr<cDialogEntry>> TacticalHistory;
    std::deque<std::unique_ptr<cDialogEntry>> StrategicHistory;
    std::unique_ptr<cDialogEntry> Active;
    std::deque<std::unique_ptr<cDialogEntry>> Pending;
    float Cooldown = 0;

private:
    void Activate(size_t pendingIndex);
    bool ReadEntry(CVReader* reader, cDialogEntry* entry);
    cDialogWorld defaultWorld_;
    cDialogScreen defaultScreen_;
    cDialogWorld* world_ = &defaultWorld_;
    cDialogScreen* screen_ = &defaultScreen_;
};

// The one manager, or null: the world view creates it at start-up.
extern cDialogManager* DialogManager;
// The game screens' view that new managers show through (set once by the
// screens at start-up, RegisterConverseWindows; null: the default that
// logs "not built yet", as in the script tests).
extern cDialogScreen* GameDialogScreen;

// The DIALOG and DIALOGS readers for the universe and the save (free
// functions of the reader signature).
void ReadDialogBlock(CVReader* reader, int id);
