// The settings built-ins: the player's text and speech languages, the
// story's difficulty level, quitting the running mission from its battle,
// the captains of the NPC table and their skills, and switching orders of
// the battle screen off and on (through the story's order hooks, which the
// battle fills).
#include <string>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "game/worldview/gvspace.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

float uLanguage(ExpElement*, Vars*) { return static_cast<float>(Options::Block.Misc.Language); }
float uSpeechLanguage(ExpElement*, Vars*) { return static_cast<float>(Options::Block.Misc.SpeechLanguage); }
float uDifficultyLevel(ExpElement*, Vars*) { return static_cast<float>(Story().DifficultyLevel); }

float uSetDifficultyLevel(ExpElement* E, Vars* pool) {
    int32_t level = 0;
    if (!EvalWholeInRange(E, pool, 0, 1, 3, &level)) return Reject(E, pool, 0, "Invalid difficulty level");
    Story().DifficultyLevel = level;
    return 1;
}

float uQuitMission(ExpElement* E, Vars* pool) {
    const bool success = EvalFlag(E, pool, 0);
    // The quit is recorded in the running mission's log entry, which needs
    // the mission and its battle: without them nothing changes.
    if (!RequireMission(E, pool)) return 0;
    UStory& story = Story();
    StoryLogEntry* entry = story.LastLogEntry();
    const UStoryShell& shell = StoryShell();
    if (entry && !(shell.BattleRunning && shell.BattleRunning())) return Missing(E, pool, "No battle scene");
    story.MissionSucceeded = success;
    if (entry) story.RecordMission(entry);
    if (GVSpace* view = WorldView()) {
        // The world view leaves the battle and completes the quit when the
        // transition has ended.
        view->fastTransitions = false;
        view->ZoomToLocation();
    } else {
        // No world view to run a transition: the quit completes at once.
        story.QuitMission();
    }
    return 1;
}

float uGetNPC(ExpElement* E, Vars* pool) {
    int32_t n = 0;
    if (!EvalWholeInRange(E, pool, 0, 0, kCaptainCount - 1, &n) || !CaptainTable[n])
        return Reject(E, pool, 0, "Invalid NPC id");
    return IdToFloat(CaptainTable[n]->GetID());
}

// The current object as a captain and argument 0 as a skill number 1..3.
UNPC* SkillOf(ExpElement* E, Vars* pool, int32_t* skill) {
    UEntity* e = nullptr;
    if (!CurrentEntityOfKind(E, pool, kUNPC, &e)) return nullptr;
    if (!EvalWholeInRange(E, pool, 0, 1, 3, skill)) {
        Reject(E, pool, 0, "Invalid skill");
        return nullptr;
    }
    return static_cast<UNPC*>(e);
}

float uSetSkill(ExpElement* E, Vars* pool) {
    int32_t skill = 0;
    UNPC* npc = SkillOf(E, pool, &skill);
    if (!npc) return 0;
    npc->Skill[skill - 1] = EvalWhole(E, pool, 1, npc->Skill[skill - 1]);
    npc->RefreshBattleCaptain();
    return 1;
}

float uGetSkill(ExpElement* E, Vars* pool) {
    int32_t skill = 0;
    UNPC* npc = SkillOf(E, pool, &skill);
    return npc ? static_cast<float>(npc->Skill[skill - 1]) : 0.0f;
}

float uGui_EnableCommand(ExpElement* E, Vars* pool) {
    const std::string name = EvalText(E, pool, 0);
    const bool enabled = EvalFlag(E, pool, 1);
    const UStoryShell& shell = StoryShell();
    bool (*hook)(const char*) = enabled ? shell.ShowOrder : shell.HideOrder;
    // Fallback of the built-in tests; zerith's main registers the orders
    // (InstallOrderRegistry, tactics/orders/tcommandlist.cpp).
    if (!hook) {
        LogPrint("uGui_EnableCommand: orders of the battle screen: not built yet");
        return 0;
    }
    if (!hook(name.c_str())) return Reject(E, pool, 0, "Command not found");
    return 1;
}

const BuiltinBinding kSettingsBuiltins[] = {
    {"uLanguage", 0, uLanguage},
    {"uSpeechLanguage", 0, uSpeechLanguage},
    {"uDifficultyLevel", 0, uDifficultyLevel},
    {"uSetDifficultyLevel", 1, uSetDifficultyLevel},
    {"uQuitMission", 1, uQuitMission},
    {"uGetNPC", 1, uGetNPC},
    {"uSetSkill", 2, uSetSkill},
    {"uGetSkill", 1, uGetSkill},
    {"uGui_EnableCommand", 2, uGui_EnableCommand},
};

}  // namespace

bool RegisterSettingsBuiltins() { return BindBuiltins(kSettingsBuiltins); }
