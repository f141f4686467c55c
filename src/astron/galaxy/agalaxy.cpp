// The galaxy view: markers, orbiting, flights, the final zoom and drawing.
#include "astron/galaxy/agalaxy.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "astron/acosmic.h"
#include "astron/galaxy/viewmaths.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

constexpr const char* kAgalaxySource = "_astron/agalaxy";
// The step is passed in as an argument, so it runs before the assertion looks at its result. Init
// can therefore wrap its working calls in this check directly.
void GalaxyFatal(bool ok, const char* source = kAgalaxySource) { QASSERT_AT(ok, "false", source, 0); }

const Vector3 kOrigin{0, 0, 0};
const Vector3 kRest{0, 0, 0};

// DefaultEyeZ is read on each call, so a distance chosen by orbiting also applies to later focus
// flights and resets. It is negative: the eye sits on the -z side and looks toward +z.
Vector3 DefaultEye() { return MakeVector(0, 0, AGalaxy::DefaultEyeZ); }
Vector3 DefaultView() { return MakeVector(1, AGalaxy::kFov, 0); }

}  // namespace

float AGalaxy::DefaultEyeZ = -10000.0f;

// ---------------------------------------------------------------- markers

AGlxSys::~AGlxSys() {
    // Galaxy is still null when Init failed in the base class, and such a marker was never linked.
    if (Galaxy) Galaxy->Unlink(this);
}

bool AGlxSys::Init(AGalaxy* galaxy, USystem* system) {
    if (!SEntity::Init(galaxy, nullptr, ENT_GLXSYS)) return false;
    // The owner is set and the marker linked only after the base Init succeeded, so the
    // destructor's test of Galaxy tells exactly whether there is a list entry to remove.
    Galaxy = galaxy;
    (galaxy->Last ? galaxy->Last->Next : galaxy->First) = this;
    galaxy->Last = this;
    ++galaxy->Count;
    System = system;
    Roll = system ? system->Roll : 0.0f;
    UpdatePosition();
    return true;
}

// Read afresh from the system on each call. A system at (100, -50, 2000) gives (100, -50, 42000);
// without a system the marker stands at (0, 0, 40000).
Vector3 AGlxSys::Position() const {
    if (!System) return MakeVector(0, 0, 40000);
    return MakeVector(System->Position[0], System->Position[1], System->Position[2] + 40000);
}

// Only the Local matrix depends on this call; the projection in PreRender asks Position() itself
// and so follows a moved system anyway.
void AGlxSys::UpdatePosition() {
    const Vector3 p = Position();
    Local = TranslationMatrix(p.x, p.y, p.z);
    Dirty = 1;
}

void AGlxSys::PreRender() {
    DS->SetWorldTransform(IdentityMatrix());
    // The shaken view keeps the projected points on the picture while the camera shakes.
    // Scene->Projection already holds the screen zoom set by the view's Update.
    const Matrix4 vp = MultiplyMatrix(Scene->GetShakenView(), Scene->Projection);
    Renderable = ProjectToViewport(DS, vp, Position(), Screen) ? 1 : 0;
}

// Current and Focused are cleared first so that neither is left pointing at a marker being
// deleted. When the tail goes, Last falls back to its predecessor, which is null if it was the
// only marker.
void AGalaxy::Unlink(AGlxSys* marker) {
    if (Current == marker) Current = nullptr;
    if (Focused == marker) Focused = nullptr;
    AGlxSys* prev = nullptr;
    for (AGlxSys* m = First; m; prev = m, m = m->Next) {
        if (m != marker) continue;
        (prev ? prev->Next : First) = m->Next;
        if (Last == m) Last = prev;
        --Count;
        break;
    }
    marker->Next = nullptr;
    marker->Galaxy = nullptr;
}

// ---------------------------------------------------------------- the view

AGalaxy::~AGalaxy() {
    // Each marker's destructor unlinks through this object, so the markers are deleted here while
    // the list members still exist.
    DeleteSystems();
    Clear();
}

bool AGalaxy::Init(DEfxBase* efxBase, DSpace* device) {
    LogPrint("initializing AGalaxy");
    LogIndent();
    GalaxyFatal(SScene::Init(efxBase, device, true));
    // The flare textures every flare of the galaxy draws with.
    GalaxyFatal(DS->Host.Null || FlareSet->LoadTextures(false, false, false, false, false), "_engine/dflares");
    First = Last = nullptr;
    Count = 0;
    Galaxy = new AGalactic();
    GalaxyFatal(Galaxy->Init(this));
    GalaxyFatal(Prepare());
    EyeMotion.Set(DefaultEye(), kRest, kRest);
    TargetMotion.Set(kOrigin, kRest, kRest);
    RollMotion.Set(kRest, kRest, kRest);
    ViewMotion.Set(DefaultView(), kRest, kRest);
    ViewMotion.Moving = true;  // settles on the first update
    LogUnindent();
    return true;
}

// The loop ends because each marker's destructor calls Unlink, which moves First on to the next
// one. A marker that did not unlink itself would be deleted again.
void AGalaxy::DeleteSystems() {
    while (First) delete First;
}

bool AGalaxy::CreateSystems() {
    DeleteSystems();
    // The systems are gathered before any marker is made. With no universe or no children the list
    // stays empty and the result is still true. The typeId test in the filter is what permits the
    // cast to USystem below.
    std::vector<UEntity*> systems;
    if (Universe && Universe->children)
        for (UEntity* c = Universe->children->first; c; c = c->next)
            c->CollectIf([](UEntity* e) { return e->typeId == kUSystem; }, systems, true);
    for (UEntity* e : systems) {
        auto* m = new AGlxSys();
        if (!m->Init(this, static_cast<USystem*>(e)) || !m->PrepareTree()) return false;
        for (SEntity* c = m->Children.First; c; c = c->NextSibling) c->UpdateTree(0);
    }
    return true;
}

void AGalaxy::OrbitView(float dp, float dy, float dd) {
    TargetMotion.MoveTo(0.5f, kOrigin, kRest);
    // The angles come from the eye's destination, not its present place, so quick repeated calls
    // add up instead of losing the part not yet flown. The direction runs from the eye to the
    // origin.
    const Vector3 d = NormalizedVector(VectorSub(kOrigin, EyeMotion.TargetPos));
    // The clamp keeps a rounding error just past 1 from turning the arcsine into NaN.
    const float pitch0 = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    const float yaw0 = std::atan2(d.x, d.z);
    const float pitch = std::clamp(pitch0 - dp, -kMaxPitch, kMaxPitch);
    const float yaw = std::clamp(yaw0 + dy, -kMaxYaw, kMaxYaw);
    // A negative dd moves the eye away: from -10000, dd = -2 gives -11000, while dd = 2 gives
    // -9000 and is held at -10000.
    DefaultEyeZ = std::clamp(DefaultEyeZ + 500 * dd, -20000.0f, -10000.0f);
    const float z = DefaultEyeZ;
    // As z is negative, the eye lands opposite the viewing direction. With z = -10000, pitch 0 and
    // yaw 0.1 it goes to about (-998, 0, -9950).
    EyeMotion.MoveTo(0.5f,
                     MakeVector(z * std::cos(pitch) * std::sin(yaw), z * std::sin(pitch), z * std::cos(pitch) * std::cos(yaw)),
                     kRest);
}

AGlxSys* AGalaxy::FindSystem(USystem* system) {
    Current = nullptr;
    for (AGlxSys* m = First; m; m = m->Next)
        if (m->System == system) {
            Current = m;
            break;
        }
    return Current;
}

// A null system reuses the marker focused before. A system without a marker clears Focused, and
// the camera is then left alone.
void AGalaxy::FocusSystem(bool instant, USystem* system) {
    if (system) {
        Focused = nullptr;
        for (AGlxSys* m = First; m; m = m->Next)
            if (m->System == system) {
                Focused = m;
                break;
            }
    }
    if (!Focused) return;
    Update(0);
    const Vector3 P = Focused->Position(), E = DefaultEye();
    const Vector3 PE = VectorSub(P, E);
    // The stop is measured from the default eye, wherever the camera is now. With the eye at z =
    // -10000 and a marker at (0, 0, 40000), it is z = 35000, a tenth of the way short.
    const Vector3 eye = VectorAdd(E, VectorScale(PE, 0.9f));
    const Vector3 roll = MakeVector(Focused->Roll, 0, 0);
    if (instant) {
        EyeMotion.Set(eye, kRest, kRest);
        TargetMotion.Set(P, kRest, kRest);
        RollMotion.Set(roll, kRest, kRest);
        return;
    }
    // The target takes 1.5 s against 2 s for eye and roll, so the system is centred before the eye
    // arrives.
    EyeMotion.MoveTo(2.0f, eye, VectorScale(PE, 0.5f));
    TargetMotion.MoveTo(1.5f, P, kRest);
    RollMotion.MoveTo(2.0f, roll, kRest);
}

void AGalaxy::ResetView() {
    // A curved flight under way is restarted from its present position with its velocity reversed;
    // this must precede the MoveTo that starts the return.
    if (EyeMotion.Moving && !EyeMotion.Linear) {
        const Vector3 v = EyeMotion.GetVelocity();
        EyeMotion.Set(EyeMotion.Position, VectorScale(v, -1), kRest);
    }
    EyeMotion.MoveTo(1.5f, DefaultEye(), kRest);
    TargetMotion.MoveTo(2.0f, kOrigin, kRest);
    ViewMotion.Set(DefaultView(), kRest, kRest);
    RollMotion.MoveTo(1.0f, kRest, kRest);
}

void AGalaxy::ExpandView() {
    // The eye is halted where it is because TransitionFade lets a moving eye take precedence over
    // the zoom, which would hide the zoom's rise to 1.
    EyeMotion.Set(EyeMotion.Position, kRest, kRest);
    ViewMotion.MoveTo(0.3f, MakeVector(50, kFov, 0), kRest);
}

bool AGalaxy::CameraMoving() const { return EyeMotion.Moving || TargetMotion.Moving || RollMotion.Moving; }

void AGalaxy::Update(float dt) {
    SScene::Update(dt);
    // Taken before the motions advance, as a motion may finish during this very step.
    const bool eyeWasMoving = EyeMotion.Moving, viewWasMoving = ViewMotion.Moving;
    EyeMotion.Update(dt);
    TargetMotion.Update(dt);
    RollMotion.Update(dt);
    ViewMotion.Update(dt);
    CamPos = EyeMotion.Position;
    // Built from the motions just advanced, so the order matters: motions, then camera, then
    // projection. The projection is remade each frame because the field of view is itself part of
    // ViewMotion.
    View = LookAtMatrix(CamPos, TargetMotion.Position, MakeVector(0, 1, 0), RollMotion.Position.x);
    const float zoom = ViewMotion.Position.x;
    Projection = ZoomedProjection(PerspectiveLH(ViewMotion.Position.y, DS->Aspect, 0.1f, 400000.0f), zoom);
    // The galaxy's flares twinkle at twice the pace of the frame.
    if (FlareSet) FlareSet->FrameTime += 2 * dt;
    Fade = TransitionFade(eyeWasMoving, EyeMotion, viewWasMoving, zoom);
    UpdateEfxBase(dt);
}

void AGalaxy::Render() { RenderWithFlares(this, true); }
