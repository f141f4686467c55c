// The story built-ins: starting missions, the story date and the next
// mission, entering a mission's battle, diary entries, the fleet screen,
// timeline briefings and movies with their end events, captains' dialogs
// and the star map's camera.
#include <cstdio>
#include <string>

#include "astron/asystem.h"
#include "basic/core/error.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "game/neighbours.h"
#include "game/worldview/gvspace.h"
#include "script/builtinparams.h"
#include "script/dialogs/cdialogs.h"
#include "script/expr.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "tactics/scene/tscene.h"
#include "universe/uentity.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

// The world view every story built-in drives; reported when there is none
// (a tool without the game's world).
GVSpace* View(ExpElement* E, Vars* pool) {
    GVSpace* v = WorldView();
    if (!v) Missing(E, pool, "No world view");
    return v;
}

// ---------------------------------------------------------------- missions

float B_uStartMission(ExpElement* E, Vars* pool) {
    const int32_t mission = EvalWhole(E, pool, 1);
    const int32_t episode = EvalWhole(E, pool, 0);
    if (mission < 0 || episode < 0) return Reject(E, pool, mission < 0 ? 1 : 0, "Invalid mission"), kScriptFalse;
    // The story cannot start a mission under a running battle.
    GVSpace* v = WorldView();
    if ((v && v->tScene) || tScene) return Missing(E, pool, "A battle is running"), kScriptFalse;
    Story().StartMission(episode, mission, true, true);
    return kScriptTrue;
}

float B_uSetStoryDate(ExpElement* E, Vars* pool) {
    const std::string text = EvalText(E, pool, 0);
    double days = 0;
    if (!ParseScriptDate(text, &days)) return Reject(E, pool, 0, "Invalid date"), kScriptFalse;
    if (!Universe) return Missing(E, pool, "No universe"), kScriptFalse;
    Universe->SetDate(days);
    LogPrint("story date: %04d.%02d.%02d.", Universe->Cal.year, Universe->Cal.month, Universe->Cal.day);
    Universe->UpdateTree();
    return kScriptTrue;
}

float B_uSetNextMission(ExpElement* E, Vars* pool) {
    const int32_t episode = EvalWhole(E, pool, 0);
    const int32_t mission = EvalWhole(E, pool, 1);
    Story().NextEpisode = mission > 0 ? episode : 0;
    Story().NextMission = mission > 0 ? mission : 0;
    return kScriptTrue;
}

float EnterMission(ExpElement* E, Vars* pool, bool quick) {
    const int32_t mission = EvalWhole(E, pool, 0);
    GVSpace* v = View(E, pool);
    // The world view reports a mission it cannot enter (its number, why).
    return v && v->EnterMission(mission, 0, quick) ? kScriptTrue : kScriptFalse;
}
float B_uEnterMission(ExpElement* E, Vars* pool) { return EnterMission(E, pool, false); }
float B_uEnterMissionQuick(ExpElement* E, Vars* pool) { return EnterMission(E, pool, true); }

float B_uEnableDiaryEntry(ExpElement* E, Vars* pool) {
    const std::string name = EvalText(E, pool, 0);
    const bool enabled = EvalFlag(E, pool, 1);
    DiaryEntry* entry = Story().FindDiaryEntry(name.c_str());
    if (!entry) return kScriptFalse;
    entry->Enabled = enabled;
    return kScriptTrue;
}

// ---------------------------------------------------------------- fleet screen

float B_uShowFleetScreen(ExpElement* E, Vars* pool) {
    UEntity* ship = nullptr;
    if (EvalObject(E, pool, 0) && !EvalEntityOfKindParam(E, pool, 0, kUShip, &ship)) return kScriptFalse;
    const bool allowUndo = EvalFlag(E, pool, 1);
    GShellNeighbours& n = ShellNeighbours();
    // Fallback of the built-in tests; zerith registers RegisterFleetScreen
    // (screens/fleet/gsfleet.cpp) through RegisterScreens.
    if (!n.OpenFleetScreen) {
        LogNotBuiltYet("fleet screen (uShowFleetScreen)");
        return kScriptFalse;
    }
    n.OpenFleetScreen(static_cast<UShip*>(ship), allowUndo);
    return kScriptTrue;
}

float B_uFleetScreenReadOnly(ExpElement* E, Vars* pool) {
    const bool on = EvalFlag(E, pool, 0);
    GShellNeighbours& n = ShellNeighbours();
    // Fallback of the built-in tests, as for uShowFleetScreen.
    if (!n.SetFleetScreenReadOnly) {
        LogNotBuiltYet("fleet screen read-only switch (uFleetScreenReadOnly)");
        return kScriptFalse;
    }
    n.SetFleetScreenReadOnly(on);
    return kScriptTrue;
}

// ---------------------------------------------------------------- playback

// A playback through the world view: a timeline briefing or a movie.
struct Playback {
    const char* what;      // for the log line
    const char* notFound;  // the reason when the file is missing
    // Starts it; true when it plays. One that cannot load ends at once and
    // raises its end event.
    bool (*start)(GVSpace* v, const char* name, cRuleSet* rules, const char* event);
};

const Playback kBriefing = {"briefing", "Briefing not found",
                            [](GVSpace* v, const char* name, cRuleSet* rules, const char* event) {
                                return v->PlayBriefing(name, rules, event);
                            }};
const Playback kMovie = {"movie", "Movie not found",
                         [](GVSpace* v, const char* name, cRuleSet* rules, const char* event) {
                             // A new player replaces the old one only when the
                             // movie opened (both exist when compared).
                             const DBinkPlayer* before = v->bink;
                             v->PlayBink(name, rules, event);
                             return v->bink && v->bink != before;
                         }};

// Argument 0 names the file; argument 1, taken as written, the end event
// raised on the calling object's rules (none for the number 0 or an object
// without rules).
float Play(const Playback& kind, ExpElement* E, Vars* pool) {
    const std::string name = EvalText(E, pool, 0);
    std::string event = WrittenName(E, 1);
    cRuleSet* rules = !event.empty() && pool ? pool->GetRuleSet() : nullptr;
    if (!rules) event.clear();
    GVSpace* v = View(E, pool);
    if (!v) return kScriptFalse;
    if (!kind.start(v, name.c_str(), rules, event.empty() ? nullptr : event.c_str())) {
        Reject(E, pool, 0, IsScriptFileName(name) ? kind.notFound : "Invalid name");
        return kScriptFalse;
    }
    LogPrint("%s \"%s\" plays; its end raises %s", kind.what, name.c_str(), event.empty() ? "no event" : event.c_str());
    return kScriptTrue;
}

float B_uPlayBriefing(ExpElement* E, Vars* pool) { return Play(kBriefing, E, pool); }
float B_uPlayBink(ExpElement* E, Vars* pool) { return Play(kMovie, E, pool); }

float B_uStopBriefing(ExpElement* E, Vars* pool) {
    GVSpace* v = View(E, pool);
    if (!v) return kScriptFalse;
    v->EndBriefing(false);
    return kScriptTrue;
}

float B_uStopBink(ExpElement* E, Vars* pool) {
    GVSpace* v = View(E, pool);
    if (!v) return kScriptFalse;
    v->StopBink(false);
    return kScriptTrue;
}

// ---------------------------------------------------------------- dialogs

float B_uDialog(ExpElement* E, Vars* pool) {
    const std::string name = EvalText(E, pool, 0);
    cDialogDef* def = cDialogManager::FindDialog(name.c_str());
    if (!def) return Reject(E, pool, 0, "Dialog not found"), kScriptFalse;
    Vars* speaker = EvalObject(E, pool, 1);
    // Fallback of the built-in tests; zerith's world view creates the
    // manager in GVSpace::Init (InstallWorldViewDialogs) before any
    // script runs.
    if (!DialogManager) {
        LogNotBuiltYet("dialog manager (uDialog)");
        return kScriptFalse;
    }
    DialogManager->AddPending(def, speaker, false);
    return kScriptTrue;
}

// ---------------------------------------------------------------- star-map camera

float CameraGoTo(ExpElement* E, Vars* pool, const std::string& event) {
    UEntity* target = GetEntity(EvalObject(E, pool, 0));
    const bool fast = EvalFlag(E, pool, 1);
    GVSpace* v = View(E, pool);
    if (!v) return kScriptFalse;
    v->CameraGoTo(target ? target : Universe, fast, event.empty() ? nullptr : event.c_str());
    return kScriptTrue;
}
float B_uCamera_GoTo(ExpElement* E, Vars* pool) { return CameraGoTo(E, pool, ""); }
float B_uCamera_GoToEv(ExpElement* E, Vars* pool) { return CameraGoTo(E, pool, WrittenName(E, 2)); }

float B_uCamera_Enter(ExpElement* E, Vars* pool) {
    UEntity* location = nullptr;
    if (!EvalEntityOfKindParam(E, pool, 0, kULocation, &location)) return kScriptFalse;
    GVSpace* v = View(E, pool);
    return v && v->SetSingleScene(location) ? kScriptTrue : kScriptFalse;
}

// What the world view can enter: a star system, a gate-network hub, or a
// location inside one of them.
bool Enterable(UEntity* object) {
    if (object->typeId == kUSystem || object->typeId == kUQuarn) return true;
    return object->IsKindOf(kULocation) &&
           (object->FindAncestorByType(kUQuarn) || object->FindAncestorByType(kUSystem));
}

float B_uCamera_PutInto(ExpElement* E, Vars* pool) {
    UEntity* object = nullptr;
    if (!EvalEntityParam(E, pool, 0, &object)) return kScriptFalse;
    if (!Enterable(object)) return Reject(E, pool, 0, "Not the expected object type"), kScriptFalse;
    GVSpace* v = View(E, pool);
    return v && v->EnterLocation(object) ? kScriptTrue : kScriptFalse;
}

float B_uCamera_LookAt(ExpElement* E, Vars* pool) {
    if (!RequireSystemView(E, pool)) return kScriptFalse;
    UEntity* location = nullptr;
    if (!EvalEntityOfKindParam(E, pool, 0, kULocation, &location)) return kScriptFalse;
    GVSystemScene* view = WorldView()->aSystem;
    ASystem* real = view->Real();
    ALocation* marker = real ? real->Location_Find(static_cast<ULocation*>(location)) : nullptr;
    if (real && !marker) return Reject(E, pool, 0, "Location not found"), kScriptFalse;
    const bool alongView = EvalFlag(E, pool, 2);
    const bool near = EvalFlag(E, pool, 1);
    const float seconds = (*E)[3]->Evaluate(pool, true);
    if (real) real->FocusLocation(seconds, marker, true, near, alongView);
    else view->FocusLocation(location, seconds);
    return kScriptTrue;
}

float B_uCamera_ToIdeal(ExpElement* E, Vars* pool) {
    const float seconds = (*E)[0]->Evaluate(pool, true);
    GVSpace* v = WorldView();
    // Off the star map there is nothing to focus, and that is no error.
    if (!v || !v->aSystem) return kScriptFalse;
    v->aSystem->FocusCentre(seconds);
    return kScriptTrue;
}

const BuiltinBinding kStoryBindings[] = {
    {"uStartMission", 2, B_uStartMission},
    {"uSetStoryDate", 1, B_uSetStoryDate},
    {"uSetNextMission", 2, B_uSetNextMission},
    {"uEnterMission", 1, B_uEnterMission},
    {"uEnterMissionQuick", 1, B_uEnterMissionQuick},
    {"uEnableDiaryEntry", 2, B_uEnableDiaryEntry},
    {"uShowFleetScreen", 2, B_uShowFleetScreen},
    {"uFleetScreenReadOnly", 1, B_uFleetScreenReadOnly},
    {"uPlayBriefing", 2, B_uPlayBriefing},
    {"uStopBriefing", 0, B_uStopBriefing},
    {"uPlayBink", 2, B_uPlayBink},
    {"uStopBink", 0, B_uStopBink},
    {"uDialog", 2, B_uDialog},
    {"uCamera_GoTo", 2, B_uCamera_GoTo},
    {"uCamera_GoTo", 3, B_uCamera_GoToEv},
    {"uCamera_Enter", 1, B_uCamera_Enter},
    {"uCamera_PutInto", 1, B_uCamera_PutInto},
    {"uCamera_LookAt", 4, B_uCamera_LookAt},
    {"uCamera_ToIdeal", 1, B_uCamera_ToIdeal},
};

}  // namespace

bool RegisterStoryBuiltins() { return BindBuiltins(kStoryBindings); }
