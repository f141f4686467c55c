// Story progress: episodes, missions and the events they raise.
#include "universe/ustory.h"

#include "basic/error.h"
#include "basic/options.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/uuniverse.h"

namespace {

void Raise(const char* name, const char* arg = nullptr, float value = 0) {
    if (!Universe || !Universe->Story.Rules) return;
    VarTree args;
    if (arg) args.SetVar(arg, value);
    cRuleSet::FireEvent(Universe->Story.Rules, &args, name);
}

void SetU(const char* name, float v) {
    if (Vars* u = PoolFromSlot(kPoolSlotU)) u->SetVar(name, v);
}

}  // namespace

bool UStory::Save(CVFile*) {
    LogPrint("STORY save block: not built yet");
    return true;
}

void UStory::Load(CVReader*) { LogPrint("STORY save block: not built yet"); }

UStory& Story() {
    static UStory story;
    return story;
}

void UStory::StartEpisode(int episode) {
    EndEpisode();
    LogPrint("########## starting episode %u", static_cast<unsigned>(episode));
    ActEpisode = episode;
    SetU("ActEpisode", static_cast<float>(episode));
    Raise("EpisodeStart");
}

void UStory::EndEpisode() {
    if (!ActEpisode) return;
    LogPrint("########## ending episode %u", static_cast<unsigned>(ActEpisode));
    Raise("EpisodeEnd");
    ActEpisode = 0;
    SetU("ActEpisode", 0);
}

void UStory::StartMission(int episode, int mission, bool force, bool playMovie) {
    if (!force && episode == ActEpisode && mission == ActMission) return;
    EndMission();
    if (episode != ActEpisode) StartEpisode(episode);
    LogPrint("########## starting mission %u/%u", static_cast<unsigned>(episode), static_cast<unsigned>(mission));
    ActMission = mission;
    NextEpisode = NextMission = 0;
    InteractiveBriefingDone = false;
    ++LogEntries;
    SetU("ActMission", static_cast<float>(mission));
    Raise("MissionStart");
    if (playMovie) PlayMissionMovie(true);
}

void UStory::EndMission() {
    if (!ActMission) return;
    LogPrint("########## ending mission %u/%u", static_cast<unsigned>(ActEpisode), static_cast<unsigned>(ActMission));
    Raise("MissionEnd");
    ActMission = 0;
    SetU("ActMission", 0);
}

void UStory::PlayMissionMovie(bool firstTime) {
    Raise(firstTime ? "MissionPlayMovie" : "MissionReplayMovie");
    State = firstTime ? 2 : 1;
}

void UStory::EnterMission() {
    State = 5;
    Raise("MissionEnter");
}

void UStory::QuitMission() {
    if (!MissionSucceeded) {
        State = 0;
        return;
    }
    if (NextMission) LogPrint("automatic save \"__auto_%u%u\": not built yet", NextEpisode, NextMission);
    Raise("MissionQuit", "success", 1);
    State = 0;
}

namespace {
UFleet* g_playersFleet = nullptr;
}

UFleet* PlayersFleet() {
    // The fleet belongs to the tree; a universe that was deleted took it.
    if (!Universe || !g_playersFleet) return nullptr;
    UFleet* f = g_playersFleet;
    return Universe->FindFirst([f](UEntity* e) { return e == f; }, false) ? f : nullptr;
}

UFleet* InitStoryProgress() {
    // Missions of an earlier universe go; this load reads its own.
    ClearMissions();
    UFleet* fleet = new UFleet;
    QASSERT_AT(fleet->Init(), "(PlayersFleet = new UFleet)->Init()", "ustory.cpp", 0);
    fleet->SetName("fleet_Player");
    UEntity* earth = (Universe && Universe->ModName.empty()) ? Universe->FindByName("Earth") : nullptr;
    if (earth) {
        fleet->SetParent(earth, 0);
        fleet->PlaceOnDefaultOrbit();
    } else if (Universe) {
        fleet->SetParent(Universe, 0);
    }
    g_playersFleet = fleet;
    UStory& s = Story();
    s = UStory{};
    s.DifficultyLevel = static_cast<int32_t>(Options::Block.Misc.DifficultyLevel);
    if (s.DifficultyLevel < 1) s.DifficultyLevel = 1;
    s.State = 0;
    return fleet;
}
