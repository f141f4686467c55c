#pragma once
// UUniverse: the root of the entity tree and the owner of everything the
// campaign reads from its data files: races and civilizations, the type
// records, the tactics and AI tables, the relations between races, the
// presentation tables (range bands, device and effect categories, title,
// main menu) and the game calendar. The game shell creates the one instance,
// stores it in `Universe` and calls Load, which reads the universe files in
// a fixed order and raises "GameStart" on the story's rules.
//
// Load reads through the global virtual disk (`VDisk`). The parts of the
// load that belong to star systems, hubs, captains, missions and the story
// state are separate steps (LoadCaptains, LoadSystemFiles, LoadHubFiles,
// InitStory, LoadMissionFolders, LoadMultiplayerGames) so that their readers
// can be added without touching the order.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "universe/uentity.h"
#include "universe/utypes.h"
#include "universe/uwarning.h"

class cRuleSet;
class CVReader;
class CVFile;

struct RangeBand {
    char text[52] = {};
    float lowerBound = 0, middle = 0, limit = 0;
    bool flagF = false;
    uint32_t hotKey = 0;
};
struct DeviceCategory {
    char text[52] = {};
    uint32_t hotKey = 0;
};
struct EffectCategory {
    int32_t id = 0;
    char text[52] = {};
};
struct MainMenuEntry {
    std::string text;
    std::string command;
};
struct DiaryEntry {
    bool Enabled = true, Read = false;
    double From = 0, Until = 0;
    std::string Location, Name;
};

struct Calendar {
    int32_t epochYear = 2112;
    double globalTime = 0;
    double positionTime = 0;
    int32_t year = 2112, month = 1, day = 1;
    int32_t speedMode = 0, savedSpeedMode = 0;
    float speedFactor = 0, savedSpeedFactor = 0;
};

// The story's part that the load needs: its rule set (bound to the global
// pool U, where "GameStart" is raised), its depot of story objects and the
// diary. Progress, fleet and log belong to the story state proper.
struct UStoryCore {
    cRuleSet* Rules = nullptr;  // owned
    UEntity* Depot = nullptr;   // a child of the universe
    std::vector<DiaryEntry> Diary;
};

class UUniverse : public UEntity {
public:
    UUniverse();
    ~UUniverse() override;
    bool IsKindOf(int kind) override { return kind == kUUniverse || UEntity::IsKindOf(kind); }
    bool Init() override;
    // Every location that goes tells the universe. Only movables keep
    // references to locations (a journey's ends), and all of them are in the
    // registry of live movables, so the notice goes to them directly rather
    // than down the whole tree once for each location deleted.
    void EntityRemoved(UEntity* removed) override;
    // The blocks of a save-game body (header, type records, relations,
    // script pools and rule states, missions, story, world view); every
    // other keyword is an entity keyword or an entity block.
    bool ReadKeyword(CVReader* reader, const char* keyword) override;

    // The whole start-up load; false when a required file is missing or a
    // reader fails (the caller ends the program).
    bool Load();
    using Vars::Load;
    // One universe data file through the section dispatcher. A missing file
    // is the fatal assertion "F = VDisk->Open(fn, 0, true, realm)".
    bool ReadDataFile(const char* path);
    // The section dispatcher over an open reader (tests feed text directly).
    void ReadSections(CVReader* reader);
    void ReadEntityListFile(CVReader* reader, UEntity* target);
    bool PostLoad();

    // Load steps of the star systems, hubs, captains, missions and story.
    bool LoadCaptains();
    bool LoadSystemFiles();
    bool LoadHubFiles();
    bool InitStory();
    bool LoadMissionFolders();
    bool LoadMultiplayerGames();

    // Calendar.
    static double DateToDays(int year, int month, int day);
    static void DaysToDate(double days, int* year, int* month, int* day);
    void SetDate(double days);
    static double ParseSaveDate(const char* text);
    static std::string FormatSaveDate(double days);
    static std::string FormatGameDate(double days, int language);
    float SetTimeSpeed(int mode);
    float SetSavedTimeSpeed(int mode);
    void AdvanceTime(float dt);
    void SetPositionTime(double t);
    int DistanceBand(float distance) const;

    // Star-map editor: writes every system whose `modified` flag is set
    // through the registered system writer; false at the first failure.
    bool SaveModifiedSystems();
    // Developer key: reads the screen texts ("gs" files of systexts) again.
    void ReloadSystemTexts();

    // Relations between races.
    void ResetRelations();
    void ReadRelations(CVReader* reader);
    bool WriteRelations(CVFile* file);
    void ReadCategories(CVReader* reader);
    void ReadMainMenu(CVReader* reader);
    void ReadDiary();
    void ReadDiary(CVReader* reader);  // the diary's entries from an open file

    // Settings of the load.
    std::string ModName;  // the active mod; empty without
    int Language = 0;     // the game language index

    int PlayersRace = 0;
    RangeBand RangeBands[6];
    DeviceCategory DeviceCategories[5];
    EffectCategory EffectCategories[4];
    EnergySystemTable EnergySystem;
    SlotsTable Slots;
    ScanningTable Scanning;
    CrewTableT Crew;
    ManeuverRecord Maneuvers[kManeuverCount];
    UStoryCore Story;
    URace Races[kRaceCount];
    UCivilization Civilizations[kCivilizationCount];
    UShipClass ShipClasses[kShipClassCount];
    UDeviceType DeviceTypes[kDeviceTypeCount];
    UShipType ShipTypes[kShipTypeCount];
    UTheory Theories[kTheoryCount];
    TechCatRecord TechCategories[kTechCatCount];
    float BaseHitChance[kHitChanceCategories][30][6] = {};
    AISystemTable AISystem;
    FormationRecord Formations[kFormationCount];
    WarningRecord Warnings[kWarningCount];  // the ship warnings, by number
    std::string Title;
    std::vector<MainMenuEntry> MainMenu;
    bool LoadingSave = false, ResumeAfterLoad = false, ReadingSystemFiles = false;
    bool LoadingData = false;  // type-record names become named constants
    int SaveMode = 0;
    Calendar Cal;
    int Relations[kRaceCount][kRaceCount] = {};

    // The availability of races, ship classes and device types as the data
    // files gave it: remembered at the end of Load, restored before a save
    // body is read (a save only ever sets availability, so what later play
    // made available must not stay in an earlier save).
    void RememberDataAvailability();
    void RestoreDataAvailability();

private:
    void ReadCategoryText(CVReader* reader, char* out, size_t capacity);
    bool dataRaceAvailable_[kRaceCount] = {};
    bool dataShipClassAvailable_[kShipClassCount] = {};
    bool dataDeviceTypeAvailable_[kDeviceTypeCount] = {};
};

// The one universe (set by its constructor, cleared by its destructor).
extern UUniverse* Universe;

// Readers of sections that other subsystems own (dialogs): each
// reads its block from the reader after the head word (and id). Without a
// registered reader the block is stepped over up to its "END" and a log
// line says that its reader is not built yet (the dialogs' reader,
// ReadDialogBlock, is registered from the start).
using USectionReader = void (*)(CVReader* reader, int id);
void SetDialogReader(USectionReader reader);
// The writer of one star system's file, registered by the star systems.
using USystemWriter = bool (*)(UEntity* system);
void SetSystemWriter(USystemWriter writer);

// Registers the section keywords of the classes of this module (ENTITY and
// the map objects); idempotent.
void RegisterUniverseEntityClasses();
