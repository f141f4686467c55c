/*
 * Moves and draws what a script places in a movie layer. An Init joins the layer's list first and
 * then builds the engine entity, so an object whose Init fails after joining stays listed until it
 * is deleted and its BObject destructor takes it out. Updates apply the rates set by the script to
 * position, size or throttle, then hand the result to the engine base class or to a trail. Sprites
 * work in the 1024 x 768 frame and are converted to the movie target only when drawn.
 */
#include "screens/briefing/bobjects.h"

#include <algorithm>
#include <cmath>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "game/neighbours.h"
#include "platform/paths.h"
#include "screens/briefing/blayer.h"
#include "screens/briefing/bmovie.h"

namespace {

// Clamps to 0..1 and rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
uint8_t Byte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The input order is red, green, blue, alpha, and alpha goes to the top byte: {1, 0.5, 0, 1} gives
// 0xFFFF8000.
uint32_t Argb(const float c[4]) {
    return uint32_t(Byte(c[3])) << 24 | uint32_t(Byte(c[0])) << 16 | uint32_t(Byte(c[1])) << 8 | Byte(c[2]);
}

}  // namespace

bool IsContainedDataName(const char* name) {
    // Null and empty names fail before the path helpers see them.
    return name && name[0] && !IsRootedName(name) && !HasParentStep(name);
}

// ---- BObject ----

BObject::~BObject() {
    // The layer is null when Init refused before joining; there is then no list to leave.
    if (layer) layer->ForgetObject(this);
}

void BObject::Join(BLayer* l) {
    layer = l;
    view = l->view;
    movie = l->movie;
    // Call once per object, as a second call would list it twice.
    l->objects.push_back(this);
}

// ---- BMesh ----

BMesh::~BMesh() {
    delete trail;
    trail = nullptr;
}

bool BMesh::Init(BLayer* l, const char* meshName) {
    if (!l || !IsContainedDataName(meshName)) {
        LogPrint("briefing movie: mesh name \"%s\" refused", meshName ? meshName : "");
        return false;
    }
    Join(l);
    DSpace* ds = l->DS;
    // Two extra mip levels dropped while the craft loads; then the user's
    // own texture detail comes back.
    const int detail = ds->TexQuality;
    ds->TexQuality = 0;
    const bool made = InitByName(l, meshName);
    // Restored before the result is looked at, so a failed load does not leave the detail at 0 for
    // the rest of the game.
    ds->TexQuality = detail;
    if (!made) return false;
    if (Mesh) Mesh->SetInscription(0, -1);
    PrepareTree();
    // The craft's own flame: the booster flame of the effects database
    // without its flare and snake, its strip twice as long (a movie's ship
    // is seen close up). Effects live in the layer's flare set: on a layer
    // without flares the engines burn unseen.
    if (l->FlareSet && ::EfxBase && ::EfxBase->Effects[kMovieCraftFlame].Id != 0) {
        // A private copy, so the changes below do not reach other users of the database entry. The
        // craft holds only a plain pointer to it, so flameDef has to live as long as the craft
        // uses it.
        flameDef = std::make_unique<EffectDef>(::EfxBase->Effects[kMovieCraftFlame]);
        flameDef->Flare.Type = 0;
        flameDef->Strip.Length *= 2;
        flameDef->Snake.Texture = 0;
        FlameDef = flameDef.get();
    }
    return true;
}

void BMesh::SetActive(bool on) {
    Visible = on;
    SetRenderableTree(on);
    if (!on) {
        delete trail;
        trail = nullptr;
    }
}

// The transform and engine power are set before SCraft::Update so that the craft works with this
// tick's values. Throttle stays within 0 to 1: 0.9 at a rate of 0.5 per second over 0.5 s would be
// 1.15 and becomes 1.
void BMesh::Update(float dt) {
    position = VectorAdd(position, VectorScale(velocity, dt));
    angles = VectorAdd(angles, VectorScale(angularVelocity, dt));
    EulerToMatrix(&Local, position, angles);
    Dirty = 1;
    throttle = std::clamp(throttle + throttleRate * dt, 0.0f, 1.0f);
    EnginePower = throttle;
    SCraft::Update(dt);
    // The trail's puffs are effects of the layer's flare set, too.
    if (trailValue > 0 && Scene->FlareSet) {
        if (!trail) {
            trail = new SCombust();
            trail->Init(Scene);
            trail->Rate = 4;
            trail->TimeScale = 2;
        }
        // TrailOffset is a point in the craft's own space; World carries it into the scene.
        trail->SetPosition(TransformCoord(TrailOffset, World));
        trail->Brightness = trailValue;
    } else if (trail) {
        delete trail;
        trail = nullptr;
    }
}

// ---- BSprite ----

BSprite::~BSprite() {
    if (texture) texture->Release();
    texture = nullptr;
}

bool BSprite::Init(BLayer* l, const char* textureName) {
    if (!l || !IsContainedDataName(textureName)) {
        LogPrint("briefing movie: texture name \"%s\" refused", textureName ? textureName : "");
        return false;
    }
    Join(l);
    SEntity::Init(l, nullptr, ENT_MOVIE);
    texture = l->DS->GetTexture(textureName);
    // A script's missing texture fails the call, not the program.
    if (!texture) LogPrint("briefing movie: sprite texture \"%s\" cannot be loaded", textureName);
    return texture != nullptr;
}

void BSprite::Update(float dt) {
    velocity[0] += acceleration[0] * dt, velocity[1] += acceleration[1] * dt;
    position[0] += velocity[0] * dt, position[1] += velocity[1] * dt;
    scale += scaleVelocity * dt;
    scaleY += scaleYVelocity * dt;
    StepMovieWander(wander, wanderOffset, std::hypot(velocity[0], velocity[1]), dt);
}

// The position is the centre of the quad. At 4:3 a 128 x 96 texture at (512, 384) and scale 1
// covers 224 to 288 both ways. Without a texture the rectangle has no size.
void BSprite::TargetRect(float r[4]) const {
    const float k = MovieTargetRowScale(DS->Aspect);
    const float cx = position[0] + wanderOffset.x, cy = position[1] + wanderOffset.y;
    const float hw = texture ? float(texture->Width) * scale / 2 : 0, hh = texture ? float(texture->Height) * scaleY / 2 : 0;
    r[0] = (cx - hw) / 2, r[1] = (cy - hh) * k, r[2] = (cx + hw) / 2, r[3] = (cy + hh) * k;
}

// Serves both the picture and the mask, so the two cover the same rectangle. Depth is off, so a
// sprite lands over whatever was drawn before it.
void BSprite::Draw(uint32_t colour) {
    if (!texture || !Visible || !DS->Device) return;
    float r[4];
    TargetRect(r);
    if (!texture->DrawQuad(r[0], r[1], r[2], r[3], colour)) return;
    GfxDevice* d = DS->Device;
    DS->SetDepthMode(false, false);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_SRCALPHA);
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCALPHA);
    texture->RenderQuad();
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
}

void BSprite::StopWander() {
    wander.Set(Vector3{}, Vector3{}, Vector3{});
    wanderOffset = Vector3{};
}

void BSprite::Render() { Draw(Argb(Colour)); }

// Ignores the sprite's own colour and alpha, so a faded sprite masks the glow as strongly as a
// solid one.
void BSprite::RenderMask() { Draw(0xFF000000u); }

// ---- BBeam ----

BBeam::~BBeam() {
    if (trail) trail->Release();
    trail = nullptr;
}

bool BBeam::Init(BLayer* l) {
    // Refused before joining, so such a beam never enters the layer's list.
    if (!l || !l->FlareSet) return false;
    Join(l);
    SEntity::Init(l, nullptr, ENT_MOVIE);
    Renderable = 0;  // the layer's flare set draws the trail
    trail = DTrail::Create(l->FlareSet);
    return trail != nullptr;
}

void BBeam::Update(float dt) {
    age += dt;
    if (age >= lifetime) {
        // No member may be touched after this, hence the immediate return. A lifetime of 0 ends
        // the beam in its first update.
        delete this;  // leaves the layer and the scene; the walk restarts
        return;
    }
    trail->Start = start;
    trail->End = end;
    // Both ends get the same width, and below the same colour, so the beam is even along its
    // length. Everything is copied each tick, so script changes show at the next update.
    trail->Radius = trail->EndRadius = width;
    std::copy(Colour, Colour + 4, trail->ColorA);
    std::copy(Colour, Colour + 4, trail->ColorB);
    trail->Visible = 1;
}

// ---- BWormhole ----

bool BWormhole::Init(BLayer* l) {
    if (!l) return false;
    Join(l);
    const float colour[4] = {1, 0.5f, 0, 1};
    if (!SWormhole::Init(l, 100, 3, colour, 40)) return false;
    PrepareTree();
    const float amber[4] = {0.7f, 0.4f, 0, 1};
    // Replaces the orange passed to Init with one amber for both rims.
    std::copy(amber, amber + 4, OuterColour);
    std::copy(amber, amber + 4, InnerColour);
    SpinRate = 0.1f;
    // Equal to the 100 passed to SWormhole::Init, so the first Update does not make the size jump.
    size = 100;
    return true;
}

void BWormhole::Update(float dt) {
    // The floor keeps a shrinking vortex above zero: size 1 at a rate of -2 for 1 s stops at 0.01.
    size = std::max(size + sizeRate * dt, kMinSize);
    Radius = size;
    // Carries position only and is rebuilt each tick before the base class runs.
    Local = TranslationMatrixFromVector(position);
    Dirty = 1;
    SWormhole::Update(dt);
}
