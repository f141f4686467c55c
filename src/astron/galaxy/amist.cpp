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

constexpr const char* kAmistSource = "_astron/amist";
void MistFatal(bool ok, const char* source = kAmistSource) { QASSERT_AT(ok, "false", source, 0); }
const Vector3 kAtRest{0, 0, 0};

}  // namespace

AMist::~AMist() { Clear(); }

bool AMist::Init(DEfxBase* efxBase, USystem* system, bool inner, DSpace* device) {
    // The log line allows for a null system because the assertion on it comes only further down,
    // before the palette is read.
    LogPrint("initializing AMist %s for \"%s\"", inner ? "inner" : "outer", system ? system->Name.c_str() : "");
    LogIndent();
    MistFatal(SScene::Init(efxBase, device, true));
    MistFatal(DS->Host.Null || FlareSet->LoadTextures(false, false, false, false, false), "_engine/dflares");
    MistFatal(system != nullptr);
    System = system;
    Inner = inner ? 1 : 0;
    const float* palette = system->Background;
    if (inner) {
        auto* stars = new AStars();
        Backdrop = stars;
        // A system with NumStars 300 gets a cloud of 1500 stars.
        MistFatal(stars->Init(this, palette, 5 * system->NumStars));
    } else {
        auto* mist = new AMistic();
        Backdrop = mist;
        MistFatal(mist->Init(this, palette));
    }
    MistFatal(Prepare());
    // The field of view is 80 degrees and does not change, so the projection is built once and
    // Update only applies the zoom to it.
    BaseProjection = PerspectiveLH(1.3962634f, DS->Aspect, 0.1f, 400000.0f);
    EyeMotion.Set(kAtRest, kAtRest, kAtRest);
    EyeMotion.Moving = true;
    // The zoom starts at 0.1 and MoveTo then opens it to 1 in 0.3 s. Set has to come first, as it
    // gives the move its starting value.
    ZoomMotion.Set(MakeVector(0.1f, 0, 0), kAtRest, kAtRest);
    ZoomMotion.Moving = true;
    ZoomMotion.MoveTo(0.3f, MakeVector(1, 0, 0), kAtRest);
    LogUnindent();
    return true;
}

void AMist::ResetView(bool instant) {
    const Vector3 to = MakeVector(0, 0, Inner ? 80000.0f : 40000.0f);
    if (instant)
        EyeMotion.Set(to, kAtRest, kAtRest);
    else
        EyeMotion.MoveTo(2.5f, to, kAtRest);
}

void AMist::EnterView() {
    EyeMotion.MoveTo(1.0f, kAtRest, kAtRest);
    ZoomMotion.Set(MakeVector(1, 0, 0), kAtRest, kAtRest);
}

// A zoom of 50 brings Fade to 1, but only once the eye is at rest, since a moving eye decides the
// value first.
void AMist::ExpandView() { ZoomMotion.MoveTo(0.3f, MakeVector(50, 0, 0), kAtRest); }

void AMist::Update(float dt) {
    SScene::Update(dt);
    const bool eyeWasMoving = EyeMotion.Moving, zoomWasMoving = ZoomMotion.Moving;
    EyeMotion.Update(dt);
    ZoomMotion.Update(dt);
    CamPos = EyeMotion.Position;
    // The look-at point lies beyond both resting places of the eye (z = 40000 and 80000), so the
    // camera faces +z for the whole flight.
    View = LookAtMatrix(CamPos, MakeVector(0, 0, 200000), MakeVector(0, 1, 0), 0);
    const float zoom = ZoomMotion.Position.x;
    Projection = ZoomedProjection(BaseProjection, zoom);
    // The flares twinkle at twice the pace of the frame.
    if (FlareSet) FlareSet->FrameTime += 2 * dt;
    // The flags from before the step go in together with the motions from after it, so this call
    // must follow both motion updates.
    Fade = TransitionFade(eyeWasMoving, EyeMotion, zoomWasMoving, zoom);
    UpdateEfxBase(dt);
}

void AMist::Render() { RenderWithFlares(this, true); }
