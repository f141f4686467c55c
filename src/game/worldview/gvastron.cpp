// The world view's scenes over the engine's celestial scenery: the galaxy
// map, the nebulae, the wormhole travel and the title intro.
#include "astron/galaxy/agalaxy.h"
#include "astron/galaxy/amist.h"
#include "astron/intro/sintro.h"
#include "astron/travel/awormhole.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "engine/effects/defxbase.h"
#include "game/game.h"
#include "game/worldview/gvscenes.h"
#include "game/worldview/gvspace.h"
#include "universe/usystem.h"

namespace {

// The type check is what makes the static_cast valid; null and entities of another type both come
// back as null.
USystem* AsSystem(UEntity* e) { return e && e->typeId == kUSystem ? static_cast<USystem*>(e) : nullptr; }

// Adapts an AGalaxy to the scene interface of the world view. It owns the galaxy it is given and
// deletes it, so the pointer from RealGalaxy must not outlive the scene.
class GalaxyScene : public GVGalaxyScene {
public:
    explicit GalaxyScene(AGalaxy* g) : g_(g) {}
    ~GalaxyScene() override { delete g_; }
    void Process(float dt) override { g_->Update(dt); }
    void Render() override { g_->Render(); }
    bool CameraDone() override { return !g_->CameraMoving(); }
    bool ExpandDone() override { return !g_->ExpandRunning(); }
    float ViewParameter() override { return g_->Fade; }
    void FlyTo(UEntity* system, bool instant) override {
        // Anything that is not a system is ignored, and the view stays where it is.
        if (USystem* s = AsSystem(system)) {
            g_->FindSystem(s);
            g_->FocusSystem(instant, s);
        }
    }
    void Expand() override { g_->ExpandView(); }
    void ReturnToDefault() override { g_->ResetView(); }
    AGalaxy* RealGalaxy() override { return g_; }

private:
    AGalaxy* g_;
};

// The same kind of adapter over an AMist, which it owns and deletes.
class NebulaScene : public GVNebulaScene {
public:
    explicit NebulaScene(AMist* m) : m_(m) {}
    ~NebulaScene() override { delete m_; }
    void Process(float dt) override { m_->Update(dt); }
    void Render() override { m_->Render(); }
    bool CameraDone() override { return !m_->CameraMoving(); }
    bool ExpandDone() override { return !m_->ExpandRunning(); }
    float ViewParameter() override { return m_->Fade; }
    // The eye's target lies at z 80000 when Inner is set and at 40000 otherwise.
    void MoveIn() override { m_->EyeMotion.MoveTo(2.5f, MakeVector(0, 0, m_->Inner ? 80000.0f : 40000.0f), {}); }
    void ResetAndFlyToCentre() override {
        // The reset comes first so that EnterView works from the reset view, not from wherever the
        // camera was left.
        m_->ResetView(true);
        m_->EnterView();
    }
    void Expand() override { m_->ExpandView(); }

private:
    AMist* m_;
};

class WormholeScene : public GVWormholeScene {
public:
    explicit WormholeScene(AWormhole* w) : w_(w) {}
    ~WormholeScene() override { delete w_; }
    void Process(float dt) override {
        // The scene's TravelTime is the copy its users see. It is copied in so that a value set
        // from outside takes effect, and copied back so that they see what Update left; both
        // copies are needed to keep the two in step.
        w_->TravelTime = TravelTime;
        w_->Update(dt);
        TravelTime = w_->TravelTime;
    }
    void Render() override { w_->Render(); }

private:
    AWormhole* w_;
};

class IntroScene : public GVIntroScene {
public:
    explicit IntroScene(SIntro* s) : s_(s) {}
    ~IntroScene() override { delete s_; }
    void Process(float dt) override { s_->Update(dt); }
    void Render() override { s_->Render(); }
    bool Finished() override { return s_->Finished != 0; }
    void Skip() override { s_->Skip(); }

private:
    SIntro* s_;
};

// The scenery needs the effects database and a drawing device: a hidden
// window (a dedicated server) gets the stand-ins.
bool CanMake() {
    // The order matters: each pointer is tested before the next term reads through it. When this
    // fails, the makers below return null before allocating anything.
    return ::EfxBase && TheGame && !TheGame->HiddenWindow && TheGame->DS && TheGame->DS->Device &&
           !TheGame->DS->Host.Null;
}

GVGalaxyScene* MakeGalaxy() {
    if (!CanMake()) return nullptr;
    auto* g = new AGalaxy;
    g->Init(::EfxBase, TheGame->DS);
    // A failed marker is only logged, and the galaxy is still handed out.
    if (!g->CreateSystems()) LogPrint("galaxy: a system marker could not be made");
    return new GalaxyScene(g);
}

GVNebulaScene* MakeNebula(UEntity* system, int index) {
    USystem* s = AsSystem(system);
    if (!CanMake() || !s) return nullptr;
    auto* m = new AMist;
    // The index is reduced to zero or non-zero, so 1 and 2 build the same nebula.
    m->Init(::EfxBase, s, index != 0, TheGame->DS);
    return new NebulaScene(m);
}

GVWormholeScene* MakeWormhole() {
    if (!CanMake()) return nullptr;
    auto* w = new AWormhole;
    // Travel still works as a scene when Init reports failure, unlike the intro, which is given
    // up.
    if (!w->Init(::EfxBase, TheGame->DS)) LogPrint("wormhole travel: its sound could not be loaded");
    return new WormholeScene(w);
}

GVIntroScene* MakeIntro() {
    if (!CanMake()) return nullptr;
    // The intro opens its movie first and cannot go on without it.
    if (!GameFileExists("quarn_11.dat")) {
        LogPrint("intro: its movie \"quarn_11.dat\" is missing; the intro is skipped");
        return nullptr;
    }
    auto* s = new SIntro;
    if (!s->Init(::EfxBase, TheGame->DS)) {
        LogPrint("intro: the scene could not be built");
        // No IntroScene owns the object yet, so it has to be deleted here before returning null.
        delete s;
        return nullptr;
    }
    return new IntroScene(s);
}

}  // namespace

// Puts the four makers into the SceneMakers table, replacing what those entries held. Nothing is
// built here: CanMake is asked at each later call of a maker, so registering may come before the
// device exists.
void RegisterCelestialSceneMakers() {
    GVSceneMakers& m = SceneMakers();
    m.Galaxy = MakeGalaxy;
    m.Nebula = MakeNebula;
    m.Wormhole = MakeWormhole;
    m.Intro = MakeIntro;
}
