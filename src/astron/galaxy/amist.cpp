// The nebula views of a system: the mist from outside and the star cloud
// inside it.
#include "astron/galaxy/amist.h"

#include "astron/acosmic.h"
#include "astron/galaxy/viewmaths.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "universe/usystem.h"

namespace {

constexpr const char* kSource = "_astron/amist";
void Fatal(bool ok, const char* source = kSource) { QASSERT_AT(ok, "false", source, 0); }
const Vector3 kRest{0, 0, 0};

}  // namespace

AMist::~AMist() { Clear(); }

bool AMist::Init(DEfxBase* efxBase, USystem* system, bool inner, DSpace* device) {
    LogPrint("initializing AMist %s for \"%s\"", inner ? "inner" : "outer", system ? system->Name.c_str() : "");
    LogIndent();
    Fatal(SScene::Init(efxBase, device, true));
    Fatal(DS->Host.Null || FlareSet->LoadTextures(false, false, false, false, false), "_engine/dflares");
    Fatal(system != nullptr);
    System = system;
    Inner = inner ? 1 : 0;
    const float* palette = system->Background;
    if (inner) {
        auto* stars = new AStars();
        Backdrop = stars;
        Fatal(stars->Init(this, palette, 5 * system->NumStars));
    } else {
        auto* mist = new AMistic();
        Backdrop = mist;
        Fatal(mist->Init(this, palette));
    }
    Fatal(Prepare());
    BaseProjection = PerspectiveLH(1.3962634f, DS->Aspect, 0.1f, 400000.0f);
    EyeMotion.Set(kRest, kRest, kRest);
    EyeMotion.Moving = true;
    ZoomMotion.Set(MakeVector(0.1f, 0, 0), kRest, kRest);
    ZoomMotion.Moving = true;
    ZoomMotion.MoveTo(0.3f, MakeVector(1, 0, 0), kRest);
    LogUnindent();
    return true;
}

void AMist::ResetView(bool instant) {
    const Vector3 to = MakeVector(0, 0, Inner ? 80000.0f : 40000.0f);
    if (instant)
        EyeMotion.Set(to, kRest, kRest);
    else
        EyeMotion.MoveTo(2.5f, to, kRest);
}

void AMist::EnterView() {
    EyeMotion.MoveTo(1.0f, kRest, kRest);
    ZoomMotion.Set(MakeVector(1, 0, 0), kRest, kRest);
}

void AMist::ExpandView() { ZoomMotion.MoveTo(0.3f, MakeVector(50, 0, 0), kRest); }

void AMist::Update(float dt) {
    SScene::Update(dt);
    const bool eyeWasMoving = EyeMotion.Moving, zoomWasMoving = ZoomMotion.Moving;
    EyeMotion.Update(dt);
    ZoomMotion.Update(dt);
    CamPos = EyeMotion.Position;
    View = LookAtMatrix(CamPos, MakeVector(0, 0, 200000), MakeVector(0, 1, 0), 0);
    const float zoom = ZoomMotion.Position.x;
    Projection = ZoomedProjection(BaseProjection, zoom);
    // The flares twinkle at twice the pace of the frame.
    if (FlareSet) FlareSet->FrameTime += 2 * dt;
    Fade = TransitionFade(eyeWasMoving, EyeMotion, zoomWasMoving, zoom);
    UpdateEfxBase(dt);
}

void AMist::Render() { RenderWithFlares(this, true); }
