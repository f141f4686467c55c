#include "game/worldview/gvscenes.h"

#include <set>
#include <string>
#include <vector>

#include "astron/asystem.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "engine/effects/defxbase.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "tactics/scene/tscene.h"
#include "basic/files/vreader.h"
#include "universe/uentity.h"
#include "universe/ukeywords.h"
#include "universe/ulocation.h"

// Consumes the words up to and including the first END, so the caller goes on with the statement
// after the block. A file that stops before it is an input error.
void StepOverSavedBlock(CVReader* r) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        const TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k == TOKEN_IDENTIFIER && KeyIs(tok, "END")) return;
    }
}

// The empty block is needed, because the loader enters the battle only when it meets TSCENE.
bool GVQuietBattle::WriteState(CVFile* file, const std::string& indent) {
    return WriteUniverseText(file, "%sTSCENE\n%sEND\n", indent.c_str(), indent.c_str());
}

void GVQuietBattle::ReadState(CVReader* reader) { StepOverSavedBlock(reader); }

GVSceneMakers& SceneMakers() {
    // Built on first use, so makers can be registered during start-up in whatever order.
    static GVSceneMakers makers;
    return makers;
}

namespace {

// ---- stand-ins: nothing drawn, every move ends at once ----

class StandInGalaxy : public GVGalaxyScene {
public:
    void Process(float) override {}
    void Render() override {}
    bool CameraDone() override { return true; }
    bool ExpandDone() override { return true; }
    float ViewParameter() override { return 0; }
    void FlyTo(UEntity*, bool) override {}
    void Expand() override {}
    void ReturnToDefault() override {}
};

class StandInNebula : public GVNebulaScene {
public:
    void Process(float) override {}
    void Render() override {}
    bool CameraDone() override { return true; }
    bool ExpandDone() override { return true; }
    float ViewParameter() override { return 0; }
    void MoveIn() override {}
    void ResetAndFlyToCentre() override {}
    void Expand() override {}
};

// Remembers the last focused location, so that code which sets a focus and asks for it later gets
// the same answer as from a real view.
class StandInSystem : public GVSystemScene {
public:
    void Process(float) override {}
    void Render() override {}
    bool CameraDone() override { return true; }
    void ViewAll() override {}
    void FocusCentre(float) override {}
    void ResetView() override {}
    void FocusLocation(UEntity* location, float) override { focused_ = location; }
    UEntity* FocusedLocation() override { return focused_; }
    // The comma stores the location and then reports success, for null as well.
    bool FocusSelected(UEntity* location) override { return focused_ = location, true; }
    bool FocusObject(UEntity* location) override { return focused_ = location, true; }
    void ShowAllAndZoomToSelected() override {}
    void MarkEntered(UEntity*) override {}

private:
    UEntity* focused_ = nullptr;
};

class StandInWormhole : public GVWormholeScene {
public:
    // Travel time is counted even though nothing is drawn, so code that measures the journey by it
    // still sees it advance.
    void Process(float dt) override { TravelTime += dt; }
    void Render() override {}
};

class StandInIntro : public GVIntroScene {
public:
    void Process(float) override {}
    void Render() override {}
    // Finished from the start, so a world view waiting for the intro does not wait in vain.
    bool Finished() override { return true; }
    void Skip() override {}
};

void NotBuiltOnce(const char* what) { LogNotBuiltYetOnce(what); }

// ---- the engine's star-system view ----

class RealSystem : public GVSystemScene {
public:
    // Takes over the system and deletes it with the scene. Pointers handed out by Real() are
    // therefore valid only as long as this scene.
    explicit RealSystem(ASystem* s) : s_(s) {}
    ~RealSystem() override { delete s_; }
    void Process(float dt) override { s_->Update(dt); }
    void Render() override { s_->Render(); }
    bool CameraDone() override { return !s_->Rig.IsMoving(); }
    void ViewAll() override { s_->ViewAll(1.0f); }
    void FocusCentre(float seconds) override { s_->FocusCentre(seconds); }
    void ResetView() override { s_->ResetView(); }
    void FocusLocation(UEntity* location, float seconds) override {
        ALocation* marker = nullptr;
        // The kind test has to come before the cast, since callers pass plain entities. Null or an
        // object of another kind leaves the marker null, and the call still goes through:
        // PlayBriefing uses that to focus on no location.
        if (location && location->IsKindOf(kULocation)) marker = s_->Location_Find(static_cast<ULocation*>(location));
        s_->FocusLocation(seconds, marker, true, false, false);
    }
    UEntity* FocusedLocation() override { return s_->Focused ? s_->Focused->Location : nullptr; }
    bool FocusSelected(UEntity* location) override {
        // Null and objects that are not locations give false before the cast is reached.
        return location && location->IsKindOf(kULocation) && s_->FocusSelected(static_cast<ULocation*>(location));
    }
    bool FocusObject(UEntity* location) override {
        return location && location->IsKindOf(kULocation) && s_->FocusObject(static_cast<ULocation*>(location));
    }
    void ShowAllAndZoomToSelected() override {
        s_->Location_ShowAll();
        s_->ZoomToSelected();
    }
    // A location without a marker in this system is ignored and the selection stays as it was.
    void MarkEntered(UEntity* location) override {
        if (location && location->IsKindOf(kULocation))
            if (ALocation* m = s_->Location_Find(static_cast<ULocation*>(location))) s_->Location_Select(m);
    }
    ASystem* Real() override { return s_; }

private:
    ASystem* s_;
};

GVSystemScene* MakeRealSystem(UEntity* object) {
    DSpace* ds = TheGame ? TheGame->DS : nullptr;
    if (!ds || !ds->Device || ds->Host.Null || !object) return nullptr;
    auto* s = new ASystem();
    if (!s->Init(::EfxBase, ds, object)) {
        LogPrint("system view of \"%s\" could not be built", object->Name.c_str());
        delete s;
        return nullptr;
    }
    return new RealSystem(s);
}

// ---- the battle scene ----

class RealBattle : public GVBattleScene {
public:
    // Takes over the battle scene and deletes it in the destructor.
    explicit RealBattle(TScene* t) : t_(t) {}
    ~RealBattle() override { delete t_; }
    void Process(float dt) override {
        t_->Process(dt);
        t_->StepLeaveCamera(dt);
    }
    void Render() override { t_->Render(); }
    // The flag is up for this one call only, so the next plain Render draws the normal picture.
    void RenderBehindMenu() override {
        t_->BehindMenu = true;
        t_->Render();
        t_->BehindMenu = false;
    }
    void PostRender() override { t_->PostRender(); }
    bool Frozen() override { return t_->Frozen; }
    // The scene's own pause and the one set by a menu are kept apart, and either is enough to
    // report a pause.
    bool Paused() override { return t_->Paused || t_->MenuPaused; }
    bool EnvironmentStepRan() override { return t_->EnvTick; }
    bool LeaveRequested() override { return false; }
    void ClearLeaveRequest() override {}
    // The jump-out move is the camera move that ends a battle: the camera
    // lets go of what it followed and draws back while the fleet leaves;
    // the world view travels on through the wormhole when it has ended.
    void StartJumpOut() override { t_->StartLeaveCamera(); }
    void StartLeaveCamera() override { t_->StartLeaveCamera(); }
    // The leave and jump-out moves (the opening move ends at once).
    bool CameraMoveRunning() override { return t_->LeaveCameraRunning(); }
    // The system view takes the camera on from where the battle's left it.
    void FinishLeave() override { t_->SyncSystemCamera(); }
    void EnableScripts() override { t_->RulesActive = true; }
    void SyncCamera() override { t_->SyncCameraController(); }
    void SetLobbyFlag(bool) override {}
    bool SelectionEmpty() override { return true; }
    bool WriteState(CVFile* file, const std::string& indent) override { return t_->WriteState(file, indent); }
    void ReadState(CVReader* reader) override { t_->ReadState(reader); }
    TScene* Real() override { return t_; }

private:
    TScene* t_;
};

}  // namespace

// Unlike MakeRealSystem this does not ask for a drawing device: DS may be null, and Init decides
// whether the battle can be built. Objects must point to ObjectCount entries; a count of 0 gives
// an empty list.
GVBattleScene* MakeRealBattleScene(const GVBattleSetup& setup) {
    auto* t = new TScene;
    t->DS = TheGame ? TheGame->DS : nullptr;
    std::vector<UEntity*> objects(setup.Objects, setup.Objects + setup.ObjectCount);
    if (!t->Init(setup.System, setup.BattleType, objects)) {
        delete t;
        return nullptr;
    }
    UEntity* first = objects.empty() ? nullptr : objects.front();
    // The first object is the place of the battle. If it is a location, its world position becomes
    // the offset of the scene; for other kinds the offset keeps its value.
    if (first && first->IsKindOf(kULocation)) t->LocationOffset = static_cast<ULocation*>(first)->WorldPosition;
    return new RealBattle(t);
}

namespace {

// The registered maker's scene or, where it has none to give (a program
// that draws nothing: the dedicated host, a headless run; or a scene whose
// files are missing, which the maker logs), the stand-in. Only a scene
// without a maker at all is one this program lacks: the fallback of the
// world view tests, as zerith registers RegisterRealSceneMakers (through
// RegisterWorldView, gvhooks.cpp).
template <class StandIn, class Maker, class... Args>
auto MadeOrStandIn(Maker maker, const char* what, Args... args) -> decltype(maker(args...)) {
    if (!maker) {
        NotBuiltOnce(what);
    } else if (auto* s = maker(args...)) {
        return s;
    }
    // The return type is the one the maker has, so StandIn must derive from that scene class. The
    // caller owns the result in both cases.
    return new StandIn;
}

}  // namespace

GVGalaxyScene* MakeGalaxyScene() { return MadeOrStandIn<StandInGalaxy>(SceneMakers().Galaxy, "galaxy scene"); }

GVNebulaScene* MakeNebulaScene(UEntity* system, int index) {
    return MadeOrStandIn<StandInNebula>(SceneMakers().Nebula, "nebula scene", system, index);
}

GVSystemScene* MakeSystemScene(UEntity* object) {
    if (SceneMakers().System)
        if (GVSystemScene* s = SceneMakers().System(object)) return s;
    return new StandInSystem;
}

GVWormholeScene* MakeWormholeScene() {
    return MadeOrStandIn<StandInWormhole>(SceneMakers().Wormhole, "wormhole travel scene");
}

GVIntroScene* MakeIntroScene() { return MadeOrStandIn<StandInIntro>(SceneMakers().Intro, "intro scene"); }

GVBattleScene* MakeBattleScene(const GVBattleSetup& setup) {
    return SceneMakers().Battle ? SceneMakers().Battle(setup) : nullptr;
}

// The System and Battle slots are filled after the celestial makers are registered, so these two
// hold whatever that call has put there.
void RegisterRealSceneMakers() {
    RegisterCelestialSceneMakers();
    SceneMakers().System = MakeRealSystem;
    SceneMakers().Battle = MakeRealBattleScene;
}
