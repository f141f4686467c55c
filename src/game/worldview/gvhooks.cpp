// What the universe, the story and the battle ask of the world view: the
// hooks GVSpace fills while it exists, and its registration as the game's
// world view.
#include "astron/asystem.h"
#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "game/neighbours.h"
#include "game/worldview/gvspace.h"
#include "tactics/scene/tscene.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/usave.h"
#include "universe/ustory.h"

GView* MakeMovieView(const char* name);

namespace {

// Asked anew in each hook, so none of them holds on to a world view that has gone; callers must
// allow for null.
GVSpace* V() { return WorldView(); }

class WorldViewForMissions : public MissionWorldView {
public:
    // A mission's dynamic entities wait under its hidden root until its
    // scripts bring them in; only the mission editor shows them at once.
    bool WantsDynamicEntities() override { return V() && V()->missionEditorOn; }
    // Does nothing unless a real system scene stands behind aSystem and the entity is a location;
    // the kind is tested before the cast because the parameter is a plain UEntity.
    void AnnounceLocation(UEntity* location) override {
        ASystem* s = V() && V()->aSystem ? V()->aSystem->Real() : nullptr;
        if (s && location && location->IsKindOf(kULocation)) s->Location_Add(static_cast<ULocation*>(location));
    }
    void HideLocationMarker(UEntity* location) override {
        ASystem* s = V() && V()->aSystem ? V()->aSystem->Real() : nullptr;
        if (s && location && location->IsKindOf(kULocation))
            s->Location_RemoveByObject(static_cast<ULocation*>(location));
    }
};

WorldViewForMissions g_missions;

// A state still waiting for the fade counts too, so a movie is reported as playing from the moment
// it is requested, before worldState changes.
bool Playing(int state) {
    GVSpace* v = V();
    return v && (v->worldState == state || v->pendingWorldState == state);
}

GWorldView* MakeGVSpace() { return new GVSpace; }

}  // namespace

// The story's shell is read, changed and written back, so fields not set here keep their values.
// The lambdas capture nothing and test V() themselves, so a call without a world view gives false
// or does nothing.
void InstallWorldViewHooks() {
    UStoryShell shell = StoryShell();
    shell.BattleRunning = [] { return V() && V()->tScene != nullptr; };
    shell.MoviePlaying = [] { return Playing(51) || Playing(52); };
    shell.BriefingActive = [] { return V() && V()->briefing; };
    shell.SkipRequested = [] { return V() && V()->SkipRequested; };
    shell.BriefingDisplayBusy = [] { return false; };
    shell.EndBriefing = [](bool fire) {
        if (V()) V()->EndBriefing(fire);
    };
    shell.NoNextMission = [] {
        if (V()) V()->ShowMainMenu();
    };
    shell.EnterUniverseMission = [](int index) {
        if (V()) V()->EnterMission(index, 0, false);
    };
    SetStoryShell(shell);
    SetMissionWorldView(&g_missions);
    USaveWorldView save;
    save.PrepareLoad = [] {
        if (V()) V()->PrepareLoad();
    };
    save.BetweenMissions = [] { return V() && V()->worldState == kWorldStateBetweenMissions; };
    // Without a world view this reports failure, as no section was written.
    save.SaveSection = [](CVFile* f, const std::string& indent) { return V() && V()->SaveSection(f, indent); };
    save.LoadSection = [](CVReader* r) {
        if (V()) V()->LoadSection(r);
    };
    save.ContinueBetweenMissions = [] {
        // Only the system view gets its screen back here; in any other state the call is ignored.
        if (V() && V()->worldState == 9) V()->SetScreen(2, false);
    };
    SetSaveWorldView(save);
    // Static hooks of the battle classes, shared by all scenes; RemoveWorldViewHooks has to clear
    // each of them.
    TScene::BattleScreenShown = [] { return V() && V()->screenState == 3; };
    // The game paused by Esc over the battle: the battle's sounds pause too.
    TScene::WorldViewPaused = [] { return Game && Game->RenderSuspended; };
    TBattle::WorldViewMotionHalt = [] { return V() && V()->MotionHalt; };
}

// The counterpart of InstallWorldViewHooks: a hook added there needs its reset here, or it stays
// registered after the world view has gone. The shell is again read and written back, so fields
// that others own are kept.
void RemoveWorldViewHooks() {
    UStoryShell shell = StoryShell();
    shell.BattleRunning = nullptr;
    shell.MoviePlaying = nullptr;
    shell.BriefingActive = nullptr;
    shell.SkipRequested = nullptr;
    shell.BriefingDisplayBusy = nullptr;
    shell.EndBriefing = nullptr;
    shell.NoNextMission = nullptr;
    shell.EnterUniverseMission = nullptr;
    SetStoryShell(shell);
    SetMissionWorldView(nullptr);
    // A default-constructed value replaces the whole set, so new save hooks need no line of their
    // own here.
    SetSaveWorldView(USaveWorldView{});
    TScene::BattleScreenShown = nullptr;
    TScene::WorldViewPaused = nullptr;
    TBattle::WorldViewMotionHalt = nullptr;
}

// Only hands over the makers; no world view is created until the factory is called. MakeMovieView
// is declared at the top of the file and defined elsewhere.
void RegisterWorldView() {
    SetWorldViewFactory(MakeGVSpace);
    SetMovieViewFactory(MakeMovieView);
    RegisterRealSceneMakers();
}
