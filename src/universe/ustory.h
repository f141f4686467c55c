#pragma once
// The campaign's progress: which episode and mission run, the story state
// machine's state, the difficulty level and the next mission. Starting and
// ending episodes and missions raise the campaign events ("EpisodeStart",
// "MissionStart", "MissionEnd", "EpisodeEnd", ...) on the story's rule set
// (Universe->Story.Rules) in a fixed order. Main thread only.

#include <cstdint>

class CVFile;
class CVReader;

class UStory {
public:
    void StartEpisode(int episode);
    void EndEpisode();
    // Without force, asking for the running episode and mission does
    // nothing.
    void StartMission(int episode, int mission, bool force, bool playMovie);
    void EndMission();
    void PlayMissionMovie(bool firstTime);
    void EnterMission();
    // After a won mission: "MissionQuit" with "success" 1; a lost one only
    // returns to the idle state.
    void QuitMission();

    // The "STORY" block of a save game; false when a write failed.
    bool Save(CVFile* file);
    // Reads the block body after its "STORY" head up to its "END".
    void Load(CVReader* reader);

    int32_t DifficultyLevel = 1;
    int32_t State = 0;
    int32_t ActEpisode = 0, ActMission = 0, ActBriefing = 0;
    bool MissionSucceeded = false;
    int32_t NextEpisode = 0, NextMission = 0;
    bool InteractiveBriefingDone = false;
    int32_t LogEntries = 0;  // log entries appended (their records come with the battle)
};

// The one story of the running campaign.
UStory& Story();

class UFleet;
// The load step after the story's rules and diary: creates the player's
// fleet "fleet_Player" (at the location "Earth", or under the universe with
// a mod active), sets the difficulty level from the options and the state
// to idle. Returns the fleet.
UFleet* InitStoryProgress();
UFleet* PlayersFleet();
