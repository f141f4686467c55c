// Entering a location or a mission, the battle's scene list, building and
// tearing down the battle scene, removing ships, the mission editor's
// battle.
#include <algorithm>
#include <cstdio>

#include "astron/asystem.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/worldview/gvdialogs.h"
#include "game/worldview/gvspace.h"
#include "platform/hooks.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "tactics/movie/tmovie.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tstatistics.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

bool Loading() { return Universe && Universe->LoadingSave; }

void Broken(const char* expression, int line) { ReportAssertion(expression, __FILE__, line); }

void FireMissionEvent(const char* name) {
    if (!ActMission || !ActMission->Rules) return;
    VarTree args;
    cRuleSet::FireEvent(ActMission->Rules, &args, name);
}

UEntity* FirstDescendantOfKind(UEntity* e, int kind) {
    for (UEntity* c = e->children ? e->children->first : nullptr; c; c = c->next) {
        if (c->IsKindOf(kind)) return c;
        if (UEntity* d = FirstDescendantOfKind(c, kind)) return d;
    }
    return nullptr;
}

UEntity* AncestorOfKind(UEntity* e, int kind) {
    for (UEntity* p = e->parent; p; p = p->parent)
        if (p->IsKindOf(kind)) return p;
    return nullptr;
}

// The mission of a number when it is defined, else null.
UMission* DefinedMission(int mission) {
    return mission >= 1 && mission < kMissionCount ? Missions[mission] : nullptr;
}

}  // namespace

void GVSpace::MakeSystemFor(UEntity* object) {
    DropSystemScene();
    aSystem = MakeSystemScene(object);
    if (ASystem* real = aSystem->Real()) SetSystemView(real);
}

bool GVSpace::SetSingleScene(UEntity* object) {
    uScene.assign(1, object);
    battleType = 0;
    CompleteSceneList();
    cameraTarget = uScene.front();
    enterOnArrival = fastTransitions = true;
    targetFocused = false;
    return true;
}

void GVSpace::AddSceneObject(UEntity* object) {
    if (object && std::find(uScene.begin(), uScene.end(), object) == uScene.end()) uScene.push_back(object);
}

void GVSpace::AddSceneKind(UEntity* object, int kind) {
    for (UEntity* e : uScene)
        if (e->IsKindOf(kind)) return;
    UEntity* found = AncestorOfKind(object, kind);
    if (!found) found = FirstDescendantOfKind(object, kind);
    if (found) uScene.push_back(found);
}

void GVSpace::DropSceneChildren() {
    if (uScene.empty()) Broken("uScene.First", __LINE__);
    UEntity* location = uScene.front();
    int dropped = 0;
    for (UEntity* e = location->children ? location->children->first : nullptr; e; e = e->next) ++dropped;
    location->DeleteChildren();
    LogPrint("battle: %d objects of \"%s\" left out, the edited movie brings its own ships", dropped,
             location->Name.c_str());
}

bool GVSpace::CompleteSceneList() {
    if (MissionEditorHooks().EditingMovie && MissionEditorHooks().EditingMovie()) {
        DropSceneChildren();
        return true;
    }
    const size_t count = uScene.size();
    for (size_t i = 0; i < count; ++i) {
        UEntity* e = uScene[i];
        AddSceneKind(e, kUAsteroidField);
        AddSceneKind(e, kUStation);
        AddSceneKind(e, kUQuarnGate);
    }
    const size_t withKinds = uScene.size();
    for (size_t i = 0; i < withKinds; ++i) {
        UEntity* e = uScene[i];
        if (!e->IsKindOf(kUAsteroidField)) continue;
        UEntity* scene = FirstDescendantOfKind(e, kUAsteroidScene);
        if (!scene) Broken("E = I->Ptr->FindSubType(UET_ASTSCENE)", __LINE__);
        uScene.push_back(scene);
    }
    return true;
}

bool GVSpace::EnterLocation(UEntity* object) {
    if (!object) Broken("false", __LINE__);
    if (!Loading()) {
        if (TheGame) TheGame->ShowWaitScreen(true);
        LeaveScreen();
        uScene.assign(1, object);
        CompleteSceneList();
    }
    if (object->typeId == kUSystem) {
        uSystem = object;
        MakeSystemFor(object);
        aSystem->ViewAll();
        SetScreen(2, false);
        worldState = 9;
        return true;
    }
    currentHub = object->typeId == kUQuarn ? object : object->FindAncestorByType(kUQuarn);
    if (!currentHub) {
        if (!object->IsKindOf(kULocation)) Broken("false", __LINE__);
        uSystem = object->FindAncestorByType(kUSystem);
        if (!uSystem) Broken("false", __LINE__);
    }
    MakeSystemFor(currentHub ? currentHub : uSystem);
    if (!currentHub) {
        if (uScene.empty() || !uScene.front()->IsKindOf(kULocation)) Broken("false", __LINE__);
        if (!aSystem->FocusSelected(uScene.front())) Broken("false", __LINE__);
    }
    if (!StartBattle()) Broken("false", __LINE__);
    if (tScene) tScene->SyncCamera();
    worldState = 13;
    return true;
}

bool GVSpace::EnterMission(int mission, int, bool quick) {
    UMission* m = DefinedMission(mission);
    const char* why = mission < 1 || mission > 300 ? "is outside 1 to 300"
                      : !m                        ? "is not defined"
                      : !m->DefLocation           ? "has no location"
                                                  : nullptr;
    if (why) {
        char text[128];
        std::snprintf(text, sizeof text, "EnterMission: mission %d %s", mission, why);
        LogPrint("%s", text);
        ScriptErrorText(text);
        return false;
    }
    battleType = 1;
    missionNumber = mission;
    if (quick) return EnterLocation(m->DefLocation);
    if (TheGame) TheGame->ShowWaitScreen(false);
    PrecacheMissionSpeakers(mission);
    if (!aSystem) ResetToGalaxy();
    uScene.assign(1, m->DefLocation);
    CompleteSceneList();
    cameraTarget = uScene.front();
    enterOnArrival = fastTransitions = true;
    targetFocused = false;
    return true;
}

bool GVSpace::EnterMultiplayerBattle(int mission, bool mirrored) {
    // The lobby (or the game setup screen that started the game) stays
    // shown over the battle.
    overlayState = 60;
    mirroredBattle = mirrored;
    const bool entered = EnterMission(mission, 0, true);
    mirroredBattle = false;
    if (!entered) return false;
    battleType = 2;
    return tScene != nullptr;
}

bool GVSpace::StartBattle() {
    if (!Loading()) EndBattle();
    if (uScene.empty()) Broken("false", __LINE__);
    battleScreen = 3;
    if (!Loading() && battleType == 0) missionNumber = 99;
    UMission* m = nullptr;
    if (missionNumber) {
        m = DefinedMission(missionNumber);
        if (missionNumber > 300) Broken("false", __LINE__);
        if (m && !Loading() && mirroredBattle) {
            // A client's battle: the host runs the scripts and announces
            // the ships.
            LogPrint("battle: mission %d entered without its ships and scripts", missionNumber);
        } else if (m && !Loading()) {
            if (!m->Activate(uScene.front())) LogPrint("mission %d could not be activated", missionNumber);
            UEntity* location = uScene.front();
            if (MissionEditorHooks().EditingMovie && MissionEditorHooks().EditingMovie()) DropSceneChildren();
            // The fleets, stations and hub gates that now stand at the
            // location (the mission's among them) join the battle; the
            // scene makes the first hub gate of the list its gate.
            for (UEntity* e = location->children ? location->children->first : nullptr; e; e = e->next)
                if (e->typeId == kUFleet || e->typeId == kUStation || e->IsKindOf(kUQuarnGate)) AddSceneObject(e);
            if (!missionEditorOn) FireMissionEvent("MissionInit");
        } else if (!m) {
            LogPrint("mission %d is not defined: the scene runs without mission rules", missionNumber);
        }
    }
    GVBattleSetup setup;
    setup.System = aSystem ? aSystem->Real() : nullptr;
    setup.BattleType = battleType;
    setup.Objects = uScene.data();
    setup.ObjectCount = int(uScene.size());
    tScene = MakeBattleScene(setup);
    // Fallback of the world view tests without a battle maker; zerith
    // registers one (RegisterRealSceneMakers through RegisterWorldView, and
    // RegisterZerithStandIns over it) that always gives a battle.
    if (!tScene) {
        LogNotBuiltYetOnce("battle scene");
        return true;
    }
    if (TScene* t = tScene->Real()) {
        t->Overlay = Overlay;
        t->WithoutMission = battleType == 0;
        t->SPTimer.Left = 1.1f;
        t->TPTimer.Left = 1.2f;
        t->COTimer.Left = 1.0f;
    }
    tScene->Process(0);
    LogPrint("battle: scene of mission %d built with %zu objects", missionNumber, uScene.size());
    // The log says what the battle's frames cost when it ends.
    if (Game) Game->BeginFramePeriod();
    if (missionNumber && m && !Loading() && !missionEditorOn && !mirroredBattle) {
        sceneEventRunning = true;
        FireMissionEvent("SceneInit");
        sceneEventRunning = false;
    }
    return true;
}

void GVSpace::EndBattle() {
    if (!tScene) return;
    EndBattleDialogs();
    // The battle's countdown, conversation, tutorial and message box go
    // with it.
    if (ShellNeighbours().ResetInGameScreenState)
        ShellNeighbours().ResetInGameScreenState();
    else
        LogNotBuiltYetOnce("in-game screen state reset");
    PlayMusic(1);
    // The 3D sounds a script or a briefing switched off are heard again.
    if (DSoundSet* sounds = ::EfxBase ? ::EfxBase->SoundSet : nullptr) sounds->EffectsOn = true;
    if (missionNumber && ActMission && ActMission->Rules) {
        // The mission's timers end with its battle, before its last event.
        if (Vars* pool = ActMission->Rules->pool) pool->ClearTimers();
        if (!missionEditorOn) FireMissionEvent("SceneEnd");
    }
    // The mission's log entry keeps the battle's losses for the debriefing.
    if (missionNumber && !missionEditorOn)
        if (TScene* battle = tScene->Real())
            if (StoryLogEntry* entry = Story().LastLogEntry()) RecordBattleStatistics(*battle, entry->Statistics);
    // The world view drops its movie with the battle it records or plays.
    if (CurrentMovie) CurrentMovie->Stop();
    if (Game) Game->EndFramePeriod("the battle");
    // The mission editor's edited movie plays its objects in this battle.
    if (MissionEditorHooks().DropEditedMovie) MissionEditorHooks().DropEditedMovie();
    delete tScene;
    tScene = nullptr;
    if (missionNumber) {
        if (UMission* m = DefinedMission(missionNumber))
            if (m == ActMission) m->Deactivate();
    }
}

TScene* GVSpace::Battle() const { return tScene ? tScene->Real() : nullptr; }

const char* GVSpace::BattleBodyName() const {
    if (uScene.empty()) return nullptr;
    UEntity* e = uScene.front();
    if (e->typeId != kUCelestial) e = e->FindAncestorByKind(kUCelestial);
    return e ? e->GetName() : nullptr;
}

void GVSpace::RemoveUnitShip(UShip* ship) {
    TScene* t = Battle();
    if (!t || !ship) return;
    if (TShip* s = t->Ship_Find(ship, true)) t->RemoveShip(s);
}

void GVSpace::RemoveShip(TShip* ship) {
    ForgetSpeakerDialogs(ship);
    if (TScene* t = Battle())
        if (ship) t->RemoveShip(ship);
}

MissionEditorCalls& MissionEditorHooks() {
    static MissionEditorCalls calls;
    return calls;
}

// The battle screen's developer key reaches the "Running Mission" window
// through it.
HOOK_PROBE("MissionEditor.OpenRunningWindow", MissionEditorHooks().OpenRunningWindow);

bool GVSpace::OpenMissionEditor(int mission, int, const char* movieFile) {
    const MissionEditorCalls& hooks = MissionEditorHooks();
    if (hooks.DropEditedMovie) hooks.DropEditedMovie();
    LeaveScreen();
    missionEditorOn = false;
    EntityMissionEditorOpen = false;
    if (::DS) ::DS->HighQuality = 0;
    if (movieFile && *movieFile) {
        // A movie is edited in high quality (the finer shadow map).
        if (::DS) ::DS->HighQuality = 1;
        if (!hooks.LoadEditedMovie || !hooks.LoadEditedMovie(movieFile, &mission)) {
            LogPrint("OpenMissionEditor: the movie \"%s\" cannot be edited", movieFile);
            return false;
        }
    }
    // The editor opens missions 1..299 that have a location; anything else
    // leaves the world as it is (the console names the mission it asked for).
    UMission* m = DefinedMission(mission);
    if (!m || !m->DefLocation) {
        LogPrint("OpenMissionEditor: mission %d %s", mission, !m ? "is not defined" : "has no location");
        return false;
    }
    battleType = 1;
    missionNumber = mission;
    missionEditorOn = true;
    EntityMissionEditorOpen = true;
    EnterLocation(m->DefLocation);
    if (TScene* t = Battle()) t->CamGoRound = 0;
    if (TScene* t = Battle(); t && hooks.SeatEditedMovie && hooks.EditingMovie && hooks.EditingMovie())
        hooks.SeatEditedMovie(t);
    SetScreen(18, false);
    SetWorldState(14);
    PlayMusic(0);
    LogPrint("world view: mission editor on mission %d (world state 14)", mission);
    return true;
}

void GVSpace::CloseMissionEditor() {
    if (MissionEditorHooks().DropEditedMovie) MissionEditorHooks().DropEditedMovie();
    LeaveScreen();
    missionEditorOn = false;
    EntityMissionEditorOpen = false;
    if (::DS) ::DS->HighQuality = 0;
}
