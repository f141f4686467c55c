// The battle's settings and screen control: mission scripts fade the
// picture, switch the world view to another screen, switch parts of the
// battle interface on and off, allow quitting, toggle the mission status
// panel, switch sound, tune experience rewards, the passage of time, fog
// and the scene's size, choose the player's own race, spawn a swarm of
// small machines and find the battle's station. Each body is a thin setter
// over the battle scene or the world view; they act on the values.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "basic/core/error.h"
#include "basic/sound/soundset.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "engine/crafts/sufo.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "game/worldview/gvspace.h"
#include "newgui/guiscreen.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"
#include "astron/asystem.h"
#include "engine/effects/dflares.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

// The screen ids the world view knows, and the battle screen's.
constexpr int32_t kLastScreen = 23;
constexpr int32_t kBattleScreen = 3;
// The most units one swarm may have: each is a drawn animation.
constexpr int32_t kMaxLegionUnits = 100000;
// How far a fade moves at once when it is started (rate x this).
constexpr float kFadeFirstStep = 0.0001f;

float Toward(float value, float target, float step) {
    if (value < target) return std::fmin(value + step, target);
    return std::fmax(value - step, target);
}

float fadeScreen(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    float target = 0, duration = 0;
    if (!EvalFiniteParam(E, pool, 0, &target) || !EvalFiniteParam(E, pool, 1, &duration)) return 0;
    scene->FadeTarget = target;
    scene->FadeSpeed = duration <= 0 ? FLT_MAX : 1.0f / duration;
    if (scene->Fade) scene->Fade->Alpha = Toward(scene->Fade->Alpha, target, scene->FadeSpeed * kFadeFirstStep);
    // Only a name written as a string literal is an event; a variable or a
    // number raises nothing when the fade ends.
    scene->FadeEvent = LiteralText(E, 2);
    return 1;
}

float guiSelect(ExpElement* E, Vars* pool) {
    int32_t id = 0;
    if (!EvalWholeInRange(E, pool, 0, 0, kLastScreen, &id)) return Reject(E, pool, 0, "Invalid interface ID");
    auto* view = dynamic_cast<GVSpace*>(gvSpace);
    if (!view) {
        LogPrint("guiSelect(%d): no world view", int(id));
        return 1;
    }
    if (view->ScreenState() == kBattleScreen) GSTactical::ReturnMode = 2;
    view->ScriptSelectScreen(id);
    if (tScene && id != kBattleScreen) tScene->Paused = false;
    return 1;
}

// The GUIEnable flag index of an interface element, -1 for none.
int GuiFlagOf(int32_t element) {
    switch (element) {
        case 1: return 0;
        case 2: return 1;
        case 10: case 11: case 12: case 13: case 14: return element - 6;
        default: return -1;
    }
}

float guiEnable(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    const int32_t element = EvalWhole(E, pool, 0, -1);
    const bool on = EvalFlag(E, pool, 1);
    const int flag = GuiFlagOf(element);
    if (flag < 0) return 0;
    scene->GUIEnable[flag] = on ? 1 : 0;
    // A panel switched off closes where a ship shows it: 10 the manual
    // control panel (mode 1), 11 the repair panel (mode 2).
    const int32_t closed = element == 10 ? 1 : element == 11 ? 2 : 0;
    if (!on && closed)
        for (TShip* s = scene->Ships.First; s; s = s->Next)
            if (s->GUIPanelMode == closed) s->GUIPanelMode = 0;
    return 1;
}

float enableQuit(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    scene->GUIEnable[3] = EvalFlag(E, pool, 0) ? 1 : 0;
    return 1;
}

float showMissionStatus(ExpElement* E, Vars* pool) {
    auto* tactical = dynamic_cast<GSTactical*>(guiScreen::ActiveScreen);
    if (!tactical) return Missing(E, pool, "No battle screen");
    // The battle screen's own toggle: nothing in a multiplayer game; only
    // while the objectives panel (element 12) is enabled.
    if (TacGuiEnabled(12)) tactical->ToggleObjectives();
    return 1;
}

float soundEnable(ExpElement* E, Vars* pool) {
    if (!RequireBattle(E, pool)) return 0;
    const bool on = EvalFlag(E, pool, 0);
    DSoundSet* sounds = EfxBase ? EfxBase->SoundSet : nullptr;
    if (!sounds) return 1;
    sounds->EffectsOn = on;
    // Switching on again does not resume what was paused.
    if (!on) sounds->PauseAll(0, false);
    return 1;
}

float setXPCategories(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    int32_t level = 0;
    if (!EvalWholeInRange(E, pool, 0, 1, 3, &level)) return Reject(E, pool, 0, "Invalid skill");
    // Row 0 and column 0 belong to the game, never to scripts.
    for (int column = 1; column <= 5; ++column) scene->XPCategories[level * 6 + column] = EvalWhole(E, pool, column);
    return 1;
}

float setMotionFactor(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    float factor = 0;
    if (!scene || !EvalFiniteParam(E, pool, 0, &factor)) return 0;
    scene->TimeFactor = factor;
    return 1;
}

// The fog of the battle's system (the world view's space environment).
USystem* FogOwner(TScene* scene) { return scene->aSystem ? scene->aSystem->System : nullptr; }

float setFogDensity(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    float percent = 0;
    if (!scene || !EvalFiniteParam(E, pool, 0, &percent)) return 0;
    if (USystem* sys = FogOwner(scene)) sys->FogDensity = percent * 0.01f;
    else LogPrint("setFogDensity: the battle has no system view; no fog");
    return 1;
}

float setFogColor(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    float c[4] = {};
    __EVALCOL(E, pool, 0, c);
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(c[i])) return Reject(E, pool, i, "Not a finite number");
    if (USystem* sys = FogOwner(scene)) {
        sys->FogColor[0] = c[0], sys->FogColor[1] = c[1], sys->FogColor[2] = c[2], sys->FogColor[3] = 1;
    } else {
        LogPrint("setFogColor: the battle has no system view; no fog");
    }
    return 1;
}

float setOwnRace(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    int32_t race = 0;
    if (!scene || !EvalRaceParam(E, pool, 0, &race)) return 0;
    if (Universe) scene->PlayerRace = &Universe->Races[race];
    if (!NetInSession()) scene->PlayerRaceIndex = race;
    return 1;
}

float scanEnable(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    scene->ScanEnabled = EvalFlag(E, pool, 0);
    return 1;
}

float setSceneRadius(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    float radius = 0;
    if (!scene || !EvalFiniteParam(E, pool, 0, &radius)) return 0;
    scene->SceneRadius = radius;
    return 1;
}

float addMechaLegion(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    int32_t units = 0;
    if (!EvalWholeInRange(E, pool, 0, 0, kMaxLegionUnits, &units)) return Reject(E, pool, 0, "Invalid number of units");
    // Every unit is an animation of the scene's flare set: without one the
    // swarm cannot be made.
    if (!scene->FlareSet) return Reject(E, pool, 0, "Swarm cannot be made");
    auto* legion = new SUfoLegion;
    if (!legion->Init(scene, units)) return Reject(E, pool, 0, "Swarm cannot be made");
    return 1;
}

// The hub's revert effect follows the hub's dust (286) in the effects
// database.
constexpr int32_t kHubRevertEffect = 287;

float revertQuarn(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    if (!scene->uQuarn) return Missing(E, pool, "Not in a hub");
    // From now on the hub's field neither harms nor pulls.
    scene->QuarnReverted = true;
    if (EfxBase) {
        const Vector3 origin{0, 0, 0};
        SEfx::CreateFromDesc(scene, EfxBase->Effects[kHubRevertEffect], 2.0f, &origin);
    }
    const float background[4] = {0, 0.5f, 1, 1};
    const float second[4] = {background[0] * 0.6f, background[1] * 0.75f, background[2] * 0.9f, background[3]};
    if (auto* view = dynamic_cast<GVSpace*>(gvSpace)) view->SetHubColours(background, second);
    return 1;
}

float getStation(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    for (TShip* s = scene->Ships.First; s; s = s->Next)
        if (s->uShip && s->uShip->Station) return Vars::IdOrZero(s);
    return 0;
}

const BuiltinBinding kSceneSettingsBindings[] = {
    {"fadeScreen", 3, fadeScreen},
    {"guiSelect", 1, guiSelect},
    {"guiEnable", 2, guiEnable},
    {"enableQuit", 1, enableQuit},
    {"showMissionStatus", 1, showMissionStatus},
    {"soundEnable", 1, soundEnable},
    {"setXPCategories", 6, setXPCategories},
    {"setMotionFactor", 1, setMotionFactor},
    {"setFogDensity", 1, setFogDensity},
    {"setFogColor", 3, setFogColor},
    {"setOwnRace", 1, setOwnRace},
    {"scanEnable", 1, scanEnable},
    {"setSceneRadius", 1, setSceneRadius},
    {"addMechaLegion", 1, addMechaLegion},
    {"revertQuarn", 0, revertQuarn},
    {"getStation", 0, getStation},
};

}  // namespace

bool RegisterSceneSettingsBuiltins() { return BindBuiltins(kSceneSettingsBindings); }
