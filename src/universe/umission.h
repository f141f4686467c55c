#pragma once
// Missions of the campaign: numbered pieces of content with a header (name,
// description, the story mission they start, a default location, briefings,
// objectives), the entities they bring into the universe, fleet entry points
// for the player's fleet, fixed start positions for named objects, and their
// own variable pool (letter M) and rule set. The universe keeps up to 299 of
// them (Missions[1..299]); at most one is active (ActMission).
//
// The universe load reads only each definition's head (up to its default
// location); activating a mission reads the whole ".mission" file again,
// creates its entities in its location and makes its variables and rules
// current; deactivating removes everything it brought. The save game keeps
// every mission's state (the "MISSION" block).
//
// Bad data ends the program through the input-error box naming file and
// line. Texts going into fixed fields (briefing and ship names, gate names)
// longer than their field are input errors, never cut.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"
#include "universe/uentity.h"

class CVFile;
class CVReader;
class VarTree;
class cRuleSet;
class ExpElement;

constexpr int kMissionCount = 300;  // slots 1..299
constexpr int kMissionBriefings = 5;
constexpr int kMissionFleetEntries = 5;  // ids 1..5
constexpr int kFleetEntryShips = 21;

struct MissionObjective {
    uint32_t ID = 0;
    bool Primary = false;
    int32_t State = 0;  // -1 hidden, 0 open, 1 achieved, 2 failed
};

struct MissionBriefing {
    static constexpr size_t kNameMax = 63;
    char Name[kNameMax + 1] = {};
    ExpElement* Condition = nullptr;  // owned; null without condition
    int32_t Kind = 0;                 // 0 free, 1 default NPC only, 2 "selectmax", 3 "ifexists"
    int32_t DefaultNPC = -1;
};

struct FleetEntryShip {
    static constexpr size_t kNameMax = 63;
    bool Used = false;
    char ShipName[kNameMax + 1] = {};
    bool Leader = false;
    int32_t ShipType = 0;   // 1..399 or 0
    int32_t ShipClass = 0;  // 1..249 or 0
    Vector3 Pos;
    Vector3 Orient;  // radians, in the stored angle order
};

struct FleetEntry {
    static constexpr size_t kGateNameMax = 66;
    bool Defined = false;
    int32_t Direction = 0;
    bool HasGate = false;
    char GateName[kGateNameMax + 1] = {};
    Vector3 GatePos, GateDir;
    FleetEntryShip Ships[kFleetEntryShips];
};

struct MissionPosition {
    static constexpr size_t kNameMax = 63;
    int32_t Kind = 0;  // kUShip or kUQuarnGate
    char Name[kNameMax + 1] = {};
    Vector3 Pos;
    Vector3 Orient;  // ships only; radians, in the stored angle order
};

// What mission activation asks of the world view (the game's screen that
// stages missions). Without one, dynamic entities stay hidden and location
// announcements and marker hiding are logged as not available.
class MissionWorldView {
public:
    virtual ~MissionWorldView() = default;
    // True when activation should bring the mission's dynamic entities.
    virtual bool WantsDynamicEntities() = 0;
    // A location named by the mission's "addlocation".
    virtual void AnnounceLocation(UEntity* location) = 0;
    // Hides the marker that shows a "hidelocation" location on the maps.
    virtual void HideLocationMarker(UEntity* location) = 0;
};
void SetMissionWorldView(MissionWorldView* view);
// The battle scene's placement of a universe ship into the running battle;
// false when it cannot be placed.
using MissionShipPlacer = bool (*)(UEntity* ship);
void SetMissionShipPlacer(MissionShipPlacer placer);

class UMission {
public:
    explicit UMission(int id);
    ~UMission();
    UMission(const UMission&) = delete;
    UMission& operator=(const UMission&) = delete;

    // Called right after the section reader met the mission's block head:
    // names the rule set, remembers the file and the position after the
    // head, reads the header up to the default location, then Clear. False
    // when the file cannot be opened again.
    bool ReadHeader(CVReader* reader);
    // Reads the definition from HeaderPos: in header mode up to the first
    // keyword after which the default location is known, in full mode up to
    // the "entities", "dynamic" or "end" part. False when the file cannot
    // be opened.
    bool ReadMissionDefinition(bool fullMode);
    // Reads the "entities" and "dynamic" parts into Root and HiddenRoot.
    // False when the file cannot be opened.
    bool LoadEntities();
    // Makes the mission active in the location; false when another mission
    // is active or the file cannot be read. withDynamic: bring the hidden
    // root's entities when the world view asks for them.
    bool Activate(UEntity* location, bool withDynamic = true);
    // Removes what the mission brought and makes no mission active.
    void Deactivate();
    // A mission read again from its file (the editor's reload) made its own
    // default location afresh: the location is prepared and updated as the
    // universe's first load does for the whole tree. False when it cannot
    // be prepared; true when the mission made none.
    bool PrepareCreatedLocation();
    // Forgets the definition read by ReadMissionDefinition and LoadEntities except
    // the objectives, DefLocation, the header texts and numbers.
    void Clear();
    // True when every ship of the hidden root's subtree can be placed into
    // the running battle.
    bool CheckDynamicShips();

    // The mission editor's text: one fleet entry (id 1..5) and one position
    // line for a ship or gate (other entities write nothing). False when a
    // write failed or the entry id is outside 1..5.
    bool WriteFleetEntry(CVFile* file, int entryId);
    bool WritePositionLine(CVFile* file, UEntity* entity);

    // The "MISSION" save block; false when a write failed.
    bool Save(CVFile* file, const std::string& indent);
    // Reads the block body after "MISSION id" up to its "END".
    void LoadState(CVReader* reader);
    // Makes the mission neither active nor current and forgets a definition
    // read for an activation. The save-body loader calls it for every
    // mission before the world is replaced: a save need not hold a block
    // for each mission.
    void ForgetActivation();
    // References of the block are resolved while it is read (the universe
    // tree comes first in a save); this checks them again after the whole
    // body is read and drops those whose entity is gone.
    void ResolveReferences();

    // Sets an objective's state (-1..2); false for an unknown id or a state
    // outside the range.
    bool SetObjectiveState(uint32_t id, int state);
    // The first objective with the id, or null.
    MissionObjective* FindObjective(uint32_t id);
    // Fleet entry by id 1..5, or null.
    FleetEntry* GetFleetEntry(int entryId);

    int ID = 0;
    std::string Identifier;  // the name a "MISSION name" block gave instead of a number
    std::string NameKey, Title;
    bool Multiplayer = false;
    MissionBriefing Briefings[kMissionBriefings];
    std::vector<MissionObjective> Objectives;
    std::string FileName;
    uint32_t HeaderPos = 0, BodyPos = 0, EntryPos = 0;
    int32_t Description = 0, StoryEpisode = 0, StoryMission = 0;
    UEntity* DefLocation = nullptr;  // owned only when CreatedLocation
    bool CreatedLocation = false;
    std::vector<UEntity*> AddLocations, HideLocations;
    FleetEntry FleetEntries[kMissionFleetEntries];
    std::vector<MissionPosition> Positions;
    VarTree* Vars = nullptr;     // owned, pool letter M
    cRuleSet* Rules = nullptr;   // owned, named "mission%03u"
    UEntity* Root = nullptr;        // owned, "Root %d"
    UEntity* HiddenRoot = nullptr;  // owned, "HRoot %d"
    bool HasAsteroids = false;
    UEntity* Location = nullptr;

private:
    void ReadKeyword(CVReader* reader, const char* keyword, bool fullMode);
    void ReadBriefing(CVReader* reader);
    void ReadObjectives(CVReader* reader);
    void ReadFleetEntry(CVReader* reader);
    void ReadPositions(CVReader* reader);
    void ReadCreatedLocation(CVReader* reader, const char* keyword);
    void ReadRoot(CVReader* reader, UEntity*& root, const char* displayFormat);
    void SetDefLocation(UEntity* e);
    void MakeCurrent();
    void DropCurrent();

    bool varsPushed_ = false;
    bool definitionRead_ = false;
    bool refsFromSave_ = false;
    // Set while an active mission's definition is read for a save block: the
    // save brings the location the definition would create.
    bool readingSaveState_ = false;
    uint32_t defLocationId_ = 0, locationId_ = 0;
    std::vector<uint32_t> addIds_, hideIds_;
};

extern UMission* Missions[kMissionCount];
extern UMission* ActMission;
// The section reader's "MISSION" (an id 1..299 or a name taking the first
// free slot) or "MULTIPLAYER" block: creates the mission and reads its
// header. The rest of the file belongs to the mission. A "MULTIPLAYER"
// block is read by the registered block reader; its mission takes the first
// free slot and is named "[MULTIPLAYER] <game name>". Without a registered
// reader (the universe tests; zerith registers
// RegisterMultiplayerSectionReader) the result is null and a log line says so.
UMission* ReadMissionSection(CVReader* reader, const char* keyword);
// Reads a "MULTIPLAYER" settings block (after its head word) up to its
// "END" and returns the game's name. The multiplayer layer registers it at
// start-up.
using MultiplayerBlockReader = std::string (*)(CVReader* reader);
void SetMultiplayerBlockReader(MultiplayerBlockReader reader);
// One ".mission" file of a mission folder: its mission section (other
// sections before it go through the universe's section dispatcher). False
// when the file cannot be opened. A bad file is an input error.
bool LoadMissionFile(const char* path);
// Deletes every mission.
void ClearMissions();
// The entity of an object id read from a save ("0x%08X"), or null.
UEntity* EntityFromId(uint32_t id);
