#pragma once
// Missions of the campaign: numbered pieces of content with objectives,
// locations and their own variable pool. The universe keeps up to 299 of
// them (Missions[1..299]); at most one is active (ActMission). This file
// holds the mission's state as the save game keeps it: objectives, the
// location references, the hidden root of dynamic entities and the
// variables. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "universe/uentity.h"

class CVFile;
class CVReader;
class VarTree;

constexpr int kMissionCount = 300;  // slots 1..299

struct MissionObjective {
    uint32_t ID = 0;
    bool Primary = false;
    int32_t State = 0;  // -1 hidden, 0 open, 1 achieved, 2 failed
};

class UMission {
public:
    explicit UMission(int id);
    ~UMission();

    // The "MISSION" save block; false when a write failed.
    bool Save(CVFile* file, const std::string& indent);
    // Reads the block body after "MISSION id" up to its "END".
    void LoadState(CVReader* reader);
    // Resolves the object references read by LoadState.
    void ResolveReferences();
    // Makes this the active mission; false when another one is active.
    bool Activate(UEntity* location);
    void Deactivate();
    // Sets an objective's state (-1..2); false for an unknown id or a state
    // outside the range.
    bool SetObjectiveState(uint32_t id, int state);

    int ID = 0;
    std::string FileName;
    std::string NameKey, Title;
    int32_t Description = 0, StoryEpisode = 0, StoryMission = 0;
    std::vector<MissionObjective> Objectives;
    UEntity* DefLocation = nullptr;
    bool CreatedLocation = false;
    std::vector<UEntity*> AddLocations, HideLocations;
    UEntity* Location = nullptr;
    UEntity* HiddenRoot = nullptr;  // owned
    VarTree* Vars = nullptr;        // owned, prefix letter M

private:
    uint32_t defLocationId_ = 0, locationId_ = 0;
    std::vector<uint32_t> addIds_, hideIds_;
};

extern UMission* Missions[kMissionCount];
extern UMission* ActMission;
// Reads the head of a ".mission" file ("MISSION id" and the header
// keywords up to the default location) into its mission slot; the rest of
// the definition is read when the mission is activated. A bad file is an
// input error.
bool LoadMissionFile(const char* path);
// Deletes every mission.
void ClearMissions();
// The entity of an object id read from a save ("0x%08X"), or null.
UEntity* EntityFromId(uint32_t id);
