#pragma once
// The campaign's progress: which episode and mission run, the story state
// machine's state, the difficulty level, the next mission, the spare device
// stock, the log of played missions with their statistics and the read/new
// state of the diary. Starting and ending episodes and missions raise the
// campaign events ("EpisodeStart", "MissionStart", "MissionEnd",
// "EpisodeEnd", ...) on the story's rule set (Universe->Story.Rules) in a
// fixed order. Main thread only.
//
// The story talks to the game shell and the world view (wait screen, movie
// and briefing state, automatic saves, loading saves) through the hooks of
// UStoryShell; a hook that is not registered answers "nothing runs" for the
// state questions and logs "not built yet" for the actions. Those are the
// universe tests' fallbacks: in zerith the world view's hooks
// (InstallWorldViewHooks, game/worldview/gvhooks.cpp, in GVSpace::Init),
// the game object's (InstallSaveHooks, game/saves/gamesaves.cpp, in
// GGame::Init) and the orders' (InstallOrderRegistry, in zerith's main)
// fill every one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CVFile;
class CVReader;
class UMission;
class UShip;
class UNPC;
class UFleet;
struct DiaryEntry;

// ---------------------------------------------------------------- statistics
//
// The statistics records are saved as byte images of fixed sizes (the save
// format keeps these sizes). Each image is built field by field, little-
// endian, at the offsets below; bytes not named are zero when written and
// ignored when read. Texts are 52 bytes with a terminating zero.

constexpr uint32_t kLostShipBytes = 136;
constexpr uint32_t kLostBoatBytes = 12;
constexpr uint32_t kCrewLevelStepBytes = 120;
constexpr uint32_t kRankStepBytes = 64;
constexpr uint32_t kMedalBytes = 64;
constexpr uint32_t kSummaryNameBytes = 52;
// The most records a save's statistics list may hold, and the most all the
// lists of the story's log may hold together: far above what battles
// record (a list holds a battle's lost ships, the kill counts by side and
// class, or the steps and medals of the player's captains), and a bound on
// the memory a save can ask for with records of a few bytes each.
constexpr int32_t kMaxStatisticsListRecords = 65536;
constexpr int32_t kMaxStatisticsRecords = 262144;

// Captain summary, 60 bytes: Name @0 (52), Face @52, Rank @56.
struct CaptainSummary {
    char Name[kSummaryNameBytes] = {};
    int32_t Face = 0;
    int32_t Rank = 0;
};
// Ship summary, 116 bytes: Name @0 (52), ClassID @52, Captain @56 (60).
struct ShipSummary {
    char Name[kSummaryNameBytes] = {};
    int32_t ClassID = 0;
    CaptainSummary Captain;
};
// 136 bytes: Side @0 (byte, 1 own, 0 enemy), Destroyed @1 (byte),
// Ship @4 (116), Crew @120, EvacuatedCrew @124; 128..135 unused.
struct LostShipRecord {
    uint8_t Side = 0;
    uint8_t Destroyed = 0;
    ShipSummary Ship;
    int32_t Crew = 0;
    int32_t EvacuatedCrew = 0;
};
// 12 bytes: Side @0 (byte), ClassID @4, Count @8.
struct LostBoatRecord {
    uint8_t Side = 0;
    int32_t ClassID = 0;
    uint32_t Count = 0;
};
// 120 bytes: Ship @0 (116), NewCrewLevel @116 (1..4).
struct CrewLevelStep {
    ShipSummary Ship;
    int32_t NewCrewLevel = 0;
};
// 64 bytes: Captain @0 (60), NewRank @60 (0 none, 1..10).
struct RankStep {
    CaptainSummary Captain;
    int32_t NewRank = 0;
};
// 64 bytes: Captain @0 (60), Medal @60.
struct MedalRecord {
    CaptainSummary Captain;
    uint32_t Medal = 0;
};

// Byte images of the records (`bytes` holds the record's size).
void EncodeRecord(const LostShipRecord& r, uint8_t* bytes);
void EncodeRecord(const LostBoatRecord& r, uint8_t* bytes);
void EncodeRecord(const CrewLevelStep& r, uint8_t* bytes);
void EncodeRecord(const RankStep& r, uint8_t* bytes);
void EncodeRecord(const MedalRecord& r, uint8_t* bytes);
void DecodeRecord(const uint8_t* bytes, LostShipRecord* r);
void DecodeRecord(const uint8_t* bytes, LostBoatRecord* r);
void DecodeRecord(const uint8_t* bytes, CrewLevelStep* r);
void DecodeRecord(const uint8_t* bytes, RankStep* r);
void DecodeRecord(const uint8_t* bytes, MedalRecord* r);

struct MissionStatistics {
    std::vector<LostShipRecord> LostShips;
    std::vector<LostBoatRecord> LostBoats;
    std::vector<CrewLevelStep> CrewLevelSteps;
    std::vector<RankStep> RankSteps;
    std::vector<MedalRecord> Medals;
    uint32_t FiredTorpedoes = 0;
    uint32_t FiredMissiles = 0;
};

// The lists of the statistics, for records handed over as byte images.
enum class StoryRecordList { LostShips, LostBoats, CrewLevelSteps, RankSteps, Medals };

struct StoryLogEntry {
    UMission* Mission = nullptr;  // none until the battle records it
    double GameTime = 0;          // days
    bool MissionSucceeded = false;
    MissionStatistics Statistics;
};

// The ship's display name, class and captain; all zero without ship (and
// the captain part all zero without captain).
void FillShipSummary(ShipSummary* summary, UShip* ship);
void FillCaptainSummary(CaptainSummary* summary, UNPC* captain);

// ---------------------------------------------------------------- diary texts

// The localised texts of a diary entry: the title of "t-" + name (empty and
// HasTitle false when the text table has none), the texts of "-" + name and
// of the name (the name itself when missing).
struct DiaryTexts {
    bool HasTitle = false;
    std::string Title, Dash, Name;
};

// ---------------------------------------------------------------- game shell

// What the story asks of the game shell and the world view. Every member
// may be null.
struct UStoryShell {
    // State the tick reads.
    bool (*BattleRunning)() = nullptr;
    bool (*MoviePlaying)() = nullptr;
    bool (*BriefingActive)() = nullptr;
    bool (*SkipRequested)() = nullptr;
    // A briefing step waits while this answers true. The world view keeps
    // no busy state of its briefing display, so the game leaves it null.
    bool (*BriefingDisplayBusy)() = nullptr;
    // Actions.
    void (*WaitFrame)() = nullptr;
    void (*EndBriefing)(bool fireEndEvent) = nullptr;
    void (*NoNextMission)() = nullptr;
    void (*EnterUniverseMission)(int index) = nullptr;
    // Writes the save `name` ("__auto_%u%u") titled `title`; false on failure.
    bool (*AutoSave)(const char* name, const char* title) = nullptr;
    // Loads the save `name`; false when it cannot be loaded.
    bool (*LoadGame)(const char* name) = nullptr;
    // Reloads the start-of-game state.
    void (*RestartFromInitial)() = nullptr;
    // Orders the player may not give ("HideCommand" of the save): the names
    // of the hidden orders, hiding one by name (false: no such order),
    // offering one again by name (false: no such order), and showing all
    // again.
    std::vector<std::string> (*HiddenOrders)() = nullptr;
    bool (*HideOrder)(const char* name) = nullptr;
    bool (*ShowOrder)(const char* name) = nullptr;
    void (*ShowAllOrders)() = nullptr;
};
// Replaces the hooks (a default-constructed value removes them all).
void SetStoryShell(const UStoryShell& shell);
const UStoryShell& StoryShell();

// ---------------------------------------------------------------- story

class UStory {
public:
    static constexpr int kDevTypeStockSize = 500;

    void StartEpisode(int episode);
    void EndEpisode();
    // Without force, asking for the running episode and mission does
    // nothing. A running battle is the fatal assertion "!gvSpace->tScene".
    void StartMission(int episode, int mission, bool force, bool playMovie);
    void EndMission();
    void PlayMissionMovie(bool firstTime);
    void EnterMission();
    // Developer console: ends the episode and enters universe mission
    // `index` directly.
    void EnterMissionDirect(int index);
    // After a won mission: the automatic save of the next mission and
    // "MissionQuit" with "success" 1; a lost one only returns to the idle
    // state.
    void QuitMission();
    // After the debriefing: the next mission, or the world view is told that
    // there is none. Clears the diary's viewed flag first.
    void Continue();
    // The automatic save of the running mission's start, or for episode 1
    // mission 1 the start-of-game state and the mission again.
    void RestartMission();
    // Once per frame.
    void Tick();
    // After a save game was read: the next mission when the last one was
    // won, else the world view is told that there is none.
    void ResumeAfterLoad();
    // Starts the next mission (with force and movie) when the last one was
    // won and a next one is set; false otherwise.
    bool StartNextIfWon();

    // "MissionPlayBriefing" with "index".
    void PlayBriefing(int index);
    // The briefing sequence from a briefing index on: plays that briefing
    // and, when one is active afterwards, lets the tick step through the
    // following ones (state 4).
    void PlayBriefings(int firstIndex);
    // "ConfirmShipConfig" / "AfterConfirmShipConfig" with "ship" (the ship's
    // object id, 0 without ship); the rules' result as an integer (0: the
    // configuration is accepted, n: warning text "fltcap_warn_custom_%03u").
    int ConfirmShipConfig(UShip* ship);
    int AfterConfirmShipConfig(UShip* ship);
    // The fleet screen's warning for a refused configuration: the text of
    // "fltcap_warn_custom_%03u" with the result.
    static std::string ShipConfigWarning(int result);

    // Fills a log entry with the active mission, the game time and
    // MissionSucceeded; needs an active mission ("Universe->ActMission") and
    // a running battle ("gvSpace->tScene").
    void RecordMission(StoryLogEntry* entry);
    // The last log entry (the running mission's), or null.
    StoryLogEntry* LastLogEntry();
    // Appends a record given as its byte image (bytes past the record's
    // size are dropped, missing ones read as zero) to a list of the last log
    // entry; false when there is no log entry. Promotions and medals of
    // captains arrive this way.
    bool AppendRecordImage(StoryRecordList list, const uint8_t* bytes, size_t size);
    void DropEmptyLogEntries();

    // Diary: the entry named so (any case) or null; whether an entry counts
    // as new (it starts after DiaryNewAfter); its texts.
    DiaryEntry* FindDiaryEntry(const char* name);
    bool IsDiaryEntryNew(const DiaryEntry& entry) const;
    const DiaryTexts* TextsOf(const DiaryEntry& entry) const;
    // Looks the texts of every diary entry up (the load calls it).
    void LookUpDiaryTexts();

    // The "STORY" block of a save game; false when a write failed.
    bool Save(CVFile* file, const std::string& indent = "");
    // Reads the block body after its "STORY" head up to its "END"; bad data
    // is an input error naming the file and line.
    void Load(CVReader* reader);

    int32_t DifficultyLevel = 1;
    int32_t State = 0;
    int32_t ActEpisode = 0, ActMission = 0, ActBriefing = 0;
    bool MissionSucceeded = false;
    int32_t NextEpisode = 0, NextMission = 0;
    int32_t DevTypeStock[kDevTypeStockSize] = {};
    std::vector<StoryLogEntry> LogEntries;
    bool DiaryViewed = false;
    double DiaryNewAfter = 0;  // days
    bool InteractiveBriefingDone = false;
    std::vector<DiaryTexts> DiaryTextTable;  // parallel to the universe's diary

private:
    // recordsLeft: the statistics records the story's log may still take.
    void ReadLogEntry(CVReader* reader, int32_t* recordsLeft);
};

// The one story of the running campaign.
UStory& Story();

// The load step after the story's rules and diary: creates the player's
// fleet "fleet_Player" (at the location "Earth", or under the universe with
// a mod active), sets the difficulty level from the options and the state
// to idle, and looks up the diary texts. Returns the fleet.
UFleet* InitStoryProgress();
UFleet* PlayersFleet();
