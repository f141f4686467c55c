/*
 * Holds a scene's entities in one list and runs each frame over it. Update moves the visible
 * entities and the camera shake; Render calls PreRender on each entity, draws the opaque ones,
 * then the tiny ones as one point batch, then the see-through ones, and last the stencil shadow
 * passes. An entity builds its world matrix from its own and its parent's, so a parent has to
 * update first. WorldChanged carries the news to children and to the cached box matrices of
 * SBoxedEntity, whose PreRender decides whether and how the entity is drawn.
 */
#include "engine/scene/scene.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/sound/musicset.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/particlesystem.h"
#include "engine/effects/sefx.h"
#include "engine/scene/picking.h"
#include "platform/random.h"

namespace {

constexpr const char* kSceneShownFile = "_engine/scene";
constexpr uint32_t kPointFvf = GFXFVF_XYZ | GFXFVF_DIFFUSE;


uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Clamps to 0..1 and rounds to nearest: 0.5 gives 127.5 + 0.5, so 128.
uint32_t ColourByte(float x) {
    if (x < 0) x = 0;
    if (x > 1) x = 1;
    return uint32_t(x * 255.0f + 0.5f);
}

// The member pointers choose which pair of links is used, so the same code serves the scene list
// and a parent's child list.
void ListAppend(SEntityList& l, SEntity* e, SEntity* SEntity::*prev, SEntity* SEntity::*next) {
    e->*prev = l.Last;
    e->*next = nullptr;
    if (l.Last) l.Last->*next = e;
    else l.First = e;
    l.Last = e;
    ++l.Count;
}

// Clears the links afterwards, so removing the same entity again finds neither a Prev nor itself
// as First and leaves Count alone.
void ListRemove(SEntityList& l, SEntity* e, SEntity* SEntity::*prev, SEntity* SEntity::*next) {
    if (e->*prev) (e->*prev)->*next = e->*next;
    else if (l.First == e) l.First = e->*next;
    else return;  // not in this list
    if (e->*next) (e->*next)->*prev = e->*prev;
    else l.Last = e->*prev;
    e->*prev = e->*next = nullptr;
    --l.Count;
}

}  // namespace

// Reads count calls and computes count cache misses. A GetWorldToBox with nothing cached adds two
// to both, because it goes through GetWorldInverse.
uint64_t SBoxedEntity::MatrixReads = 0;
uint64_t SBoxedEntity::MatrixComputes = 0;

// Compares bits, so a negative zero counts as non-zero.
bool IsZeroMatrix(const Matrix4& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (FloatBits(m.m[i][j]) != 0) return false;
    return true;
}

// ============================================================================
// SScene
// ============================================================================

bool SScene::Init(DEfxBase* efxBase, DSpace* device, bool withFlares) {
    EfxBase = efxBase;
    // An explicit device wins over the one in efxBase.
    DS = device ? device : (efxBase ? efxBase->DS : nullptr);
    QASSERT_AT(DS || EfxBase, "DS", kSceneShownFile, __LINE__);
    if (withFlares) {
        FlareSet = new DFlareSet();
        const bool ok = FlareSet->Init(DS);
        QASSERT_AT(ok, "FlareSet->Init(DS)", kSceneShownFile, __LINE__);
    }
    Entities = {};
    Intersectors = {};
    EfxFree = {};
    // Grown while it is filled: the points already in it must stay.
    PointBatch = DDynVertexBuffer::Create(DS, 100, kPointFvf, sizeof(SPointVertex), false, true, false);
    TimeFactor = 1.0f;
    ShakeEnabled = 1;
    View = IdentityMatrix();
    ShakeMatrix = IdentityMatrix();
    ShakenView = IdentityMatrix();
    return true;
}

// Each entity's destructor unlinks it and deletes its children, which is what moves these loops
// on. The list heads and the scene must therefore still be alive while entities die.
SScene::~SScene() {
    while (Entities.First) delete Entities.First;
    while (Intersectors.First) delete Intersectors.First;
    // Pooled effects are chained through PoolNext, so the next one is read before the delete.
    while (auto* e = static_cast<SEfx*>(EfxFree.First)) {
        EfxFree.First = e->PoolNext;
        delete e;
    }
    EfxFree.Count = 0;
    delete FlareSet;
    FlareSet = nullptr;
    if (PointBatch) PointBatch->Release();
    PointBatch = nullptr;
}

// Empties the scene but keeps it usable: the point batch object stays and only its vertex buffer
// goes. Capacity and Used are zeroed with it so they do not describe a released buffer.
void SScene::Clear() {
    while (Entities.First) delete Entities.First;
    if (PointBatch) {
        PointBatch->Unlock();
        if (PointBatch->Buffer) PointBatch->Buffer->Release();
        PointBatch->Buffer = nullptr;
        PointBatch->Capacity = PointBatch->Used = 0;
    }
}

bool SScene::Prepare() {
    for (SEntity* e = Entities.First; e; e = e->NextInScene)
        if (!e->Prepare()) return false;
    if (DS && DS->Device) DS->Device->SetRenderState(GFXRS_AMBIENT, 0);
    return true;
}

// Sets only the starting colour; LightColour takes it over at the next ResetLights, which Update
// calls first.
void SScene::SetLight(int i, const Vector3& position, const float colour[4]) {
    if (i < 0 || i >= kLights) return;
    LightPos[i] = position;
    std::copy(colour, colour + 4, LightStart[i]);
}

void SScene::ResetLights() {
    std::memcpy(LightColour, LightStart, sizeof LightColour);
    LightsChanged = 0;
}

// Gives what was added since the last reset; an index out of range gives zeros.
void SScene::LightAdded(int i, float added[4]) const {
    for (int c = 0; c < 4; ++c) added[c] = i >= 0 && i < kLights ? LightColour[i][c] - LightStart[i][c] : 0.0f;
}

void SScene::AddPointLight(const Vector3& position, const float colour[4], float range) {
    const int mode = DS ? DS->LightMode : 0;
    // Light modes below 2 touch light 0 only; mode 2 skips light 0 and goes through the rest.
    for (int i = mode == 2 ? 1 : 0; i < kLights; ++i) {
        const float d = VectorLength(VectorSub(position, LightPos[i]));
        if (d < range) {
            const float k = 1.0f / std::max(d, 1.0f);
            for (int c = 0; c < 4; ++c) LightColour[i][c] += colour[c] * k;
            LightsChanged = 1;
        }
        if (mode < 2) break;
    }
}

void SScene::Update(float dt) {
    ResetLights();
    dt *= TimeFactor;
    // The amplitude lasts for one update, so whatever wants a shake must set it again each frame.
    ShakeAmplitude = 0;
    for (SEntity* e = Entities.First; e; e = e->NextInScene) e->Updated = 0;
    ListChanged = 0;
    SEntity* e = Entities.First;
    while (e) {
        if (e->Visible && !e->Updated) {
            e->Updated = 1;
            e->Update(dt);
            // Unlinking an entity sets ListChanged, and the entity removed may be e itself or its
            // neighbour, so no pointer held here can be followed. The walk restarts at the head,
            // and the Updated marks keep entities from running twice in a frame. Additions go to
            // the tail and need no restart.
            if (ListChanged) {
                ListChanged = 0;
                e = Entities.First;
                continue;
            }
        }
        e = e->NextInScene;
    }
    UpdateShake(dt);
}

// Moves each oscillator in a straight line to a random target, then picks a new one. Targets lie
// in -1 to 1 and speeds between 40 and 60 a second, so a speed of 50 and a dt of 0.01 move the
// value by 0.5.
void SScene::UpdateShake(float dt) {
    for (SShakeOscillator& o : Osc) {
        auto pick = [&o] {
            o.Target = float(VisualRand15()) * 2.0f / 32768.0f - 1.0f;
            o.Speed = (float(VisualRand15()) * 10.0f / 32768.0f + 20.0f) * 2.0f;
        };
        // Picked speeds are at least 40, so zero marks an oscillator that has not started.
        if (o.Speed == 0) {
            o.Value = float(VisualRand15()) * 2.0f / 32768.0f - 1.0f;
            pick();
            continue;
        }
        const float step = o.Speed * dt;
        if (o.Target > o.Value) {
            o.Value += step;
            // The value is set to the target before a new one is picked, so a long frame cannot
            // carry it out of range.
            if (o.Value > o.Target) o.Value = o.Target, pick();
        } else {
            o.Value -= step;
            if (o.Value < o.Target) o.Value = o.Target, pick();
        }
    }
    // Makes the next GetShakeMatrix rebuild the matrix from the new values.
    ShakeValid = 0;
}

// Built once after each UpdateShake, so an amplitude set after the first call has no effect until
// the next one. While frozen, the last matrix is kept.
const Matrix4& SScene::GetShakeMatrix() {
    if (!ShakeValid) {
        if (!ShakeFrozen) {
            // The amplitude is in degrees: 2 degrees with an oscillator at 0.5 turns the view by 1
            // degree.
            const float x = ShakeAmplitude * 3.14159265f / 180.0f;
            if (x == 0) Osc[0].Value = Osc[1].Value = 0;
            // Any time factor other than exactly 1 turns the shake off.
            if (ShakeEnabled && x > 0 && TimeFactor == 1.0f)
                ShakeMatrix = MultiplyMatrix(RotationXMatrix(-(Osc[0].Value * x)), RotationYMatrix(-(Osc[1].Value * x)));
            else
                ShakeMatrix = IdentityMatrix();
        }
        ShakeValid = 1;
    }
    return ShakeMatrix;
}

const Matrix4& SScene::GetShakenView() {
    // Vectors are rows here, so the shake acts after the view and turns about the camera's own
    // axes. The product is rebuilt on every call because View is not tracked for changes.
    ShakenView = MultiplyMatrix(View, GetShakeMatrix());
    return ShakenView;
}

void SScene::UpdateEfxBase(float dt) {
    if (!EfxBase) return;
    // The listener's position and view go in before the sound set updates, so it works with this
    // frame's camera. The dt here is not scaled by TimeFactor.
    if (DSoundSet* sounds = EfxBase->SoundSet) {
        sounds->ListenerPos[0] = CamPos.x, sounds->ListenerPos[1] = CamPos.y, sounds->ListenerPos[2] = CamPos.z;
        std::memcpy(sounds->View, &View, sizeof sounds->View);
    }
    if (cParticleSystem::Instance) cParticleSystem::Instance->Update(dt);
    if (EfxBase->SoundSet) EfxBase->SoundSet->Update(dt);
    if (EfxBase->MusicSet) EfxBase->MusicSet->Update(dt);
}

// Leaves m set as the device's world transform. The result comes from the view pyramid test, not
// from the rectangle.
bool SScene::ProjectBox(const Matrix4& m, Vector3* rectMin, Vector3* rectMax) {
    DS->SetWorldTransform(m);
    *rectMin = MakeVector(FLT_MAX, FLT_MAX, FLT_MAX);
    *rectMax = MakeVector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the signs: i = 5 gives (1, -1, 1).
        const Vector3 c = MakeVector((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
        Vector3 s;
        float rhw = 0;
        DS->ProjectPoint(c, &s, nullptr, &rhw);
        // Corners behind the camera have no usable screen position. If all eight are skipped, the
        // rectangle stays inverted, with min above max.
        if (rhw <= 0) continue;
        rectMin->x = std::fmin(rectMin->x, s.x), rectMin->y = std::fmin(rectMin->y, s.y);
        rectMin->z = std::fmin(rectMin->z, s.z);
        rectMax->x = std::fmax(rectMax->x, s.x), rectMax->y = std::fmax(rectMax->y, s.y);
        rectMax->z = std::fmax(rectMax->z, s.z);
    }
    return !DSpace::BoxOutsidePyramid(DS->GetViewPyramid(), m);
}

void SScene::Render() {
    GfxDevice* d = DS->Device;
    DS->SetProjectionTransform(Projection);
    // The environment pass uses the plain view, so the shake does not show in it.
    DS->SetViewTransform(EnvPass ? View : GetShakenView());
    if (d) {
        float c[4] = {CamPos.x, CamPos.y, CamPos.z, Projection.m[0][0]};
        d->SetVertexShaderConstantF(20, c, 1);
    }
    // Cleared before any entity runs and read after both drawing loops, so the stencil passes run
    // only if a volume was asked for in this frame.
    ShadowVolumesRequested = 0;
    int points = 0;
    PointsDrawn = 0;
    for (SEntity* e = Entities.First; e; e = e->NextInScene) {
        if (!e->Visible || (EnvPass && !e->InEnvMap)) continue;
        // Must come before the tests below, since it is what refreshes Renderable, DrawAsPoint and
        // Opacity.
        e->PreRender();
        if (!e->Renderable) continue;
        if (e->DrawAsPoint) {
            auto* v = PointBatch ? static_cast<SPointVertex*>(PointBatch->Reserve(points, 1)) : nullptr;
            // A failed reservation leaves the count as it is, so the batch has no gaps.
            if (!v) continue;
            v->x = e->WorldPos.x, v->y = e->WorldPos.y, v->z = e->WorldPos.z;
            v->Colour = ColourByte(e->Opacity * e->Colour[3]) << 24 | ColourByte(e->Colour[0]) << 16 |
                        ColourByte(e->Colour[1]) << 8 | ColourByte(e->Colour[2]);
            ++points;
        } else if (e->Opacity >= 1.0f) {
            e->Render();
        }
    }
    if (points) DrawPoints(points);
    // See-through entities blend over what is already there, so they wait for the opaque ones and
    // the points. They are drawn in list order and rely on the Renderable set in the first loop.
    for (SEntity* e = Entities.First; e; e = e->NextInScene)
        if (e->Visible && e->Renderable && e->Opacity < 1.0f && (!EnvPass || e->InEnvMap)) e->Render();
    if (!EnvPass && ShadowVolumesRequested) StencilPasses();
}

void SScene::DrawPoints(int count) {
    // The vertices must be unlocked before the device can draw from them.
    PointBatch->Unlock();
    PointsDrawn = count;
    GfxDevice* d = DS->Device;
    if (!d) return;
    // The points already hold world positions.
    DS->SetWorldTransform(IdentityMatrix());
    if (DS->ZBuffer) DS->SetDepthMode(true, true);
    // With stage 0 disabled and lighting off, the vertex colour reaches the screen directly, and
    // its alpha drives the blend.
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    d->SetTexture(0, nullptr);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_SRCALPHA);
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCALPHA);
    DS->SetFVF(kPointFvf);
    DS->SetStreamSource(PointBatch->Buffer, sizeof(SPointVertex));
    DS->DrawPrimitive(GFXPT_POINTLIST, 0, uint32_t(count));
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    DS->SetDepthMode(false, false);
}

void SScene::RenderShadowCasters() {
    for (SEntity* e = Entities.First; e; e = e->NextInScene) {
        if (!e->Visible || !e->CastsShadowVolume) continue;
        e->PreRender();
        if (e->Renderable) e->Render();
    }
}

// Marks shadowed pixels by counting volume faces in the stencil buffer, then draws the casters
// again where the count is at least 1. StencilPass1 and StencilPass2 tell the entities which pass
// is running.
void SScene::StencilPasses() {
    GfxDevice* d = DS->Device;
    if (!d) return;
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
    // The counting pass must leave the picture and the depth buffer unchanged, so colour and depth
    // writes are off while the depth test stays on.
    d->SetRenderState(GFXRS_COLORWRITEENABLE, 0);
    DS->SetDepthMode(true, false);
    d->SetRenderState(GFXRS_STENCILENABLE, 1);
    d->SetRenderState(GFXRS_STENCILFUNC, GFXCMP_ALWAYS);
    d->SetRenderState(GFXRS_STENCILFAIL, GFXSTENCILOP_KEEP);
    d->SetRenderState(GFXRS_STENCILZFAIL, GFXSTENCILOP_KEEP);
    d->SetRenderState(GFXRS_STENCILREF, 1);
    d->SetRenderState(GFXRS_STENCILMASK, 0xFFFFFFFFu);
    d->SetRenderState(GFXRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    DS->SetFVF(MESHFVF_XYZ);
    // Counter-clockwise faces add one and the others take one away, but only where they pass the
    // depth test. A volume wholly in front of a surface ends at 0; if the surface lies inside it,
    // the far face fails the test and the count stays 1.
    if (DS->TwoSidedStencil) {
        d->SetRenderState(GFXRS_TWOSIDEDSTENCILMODE, 1);
        d->SetRenderState(GFXRS_CCW_STENCILFUNC, GFXCMP_ALWAYS);
        d->SetRenderState(GFXRS_CCW_STENCILFAIL, GFXSTENCILOP_KEEP);
        d->SetRenderState(GFXRS_CCW_STENCILZFAIL, GFXSTENCILOP_KEEP);
        d->SetRenderState(GFXRS_CCW_STENCILPASS, GFXSTENCILOP_INCR);
        d->SetRenderState(GFXRS_STENCILPASS, GFXSTENCILOP_DECR);
    }
    StencilPass1 = 1;
    RenderShadowCasters();
    StencilPass1 = 0;
    d->SetRenderState(GFXRS_TWOSIDEDSTENCILMODE, 0);
    d->SetRenderState(GFXRS_COLORWRITEENABLE, 0xF);
    DS->SetDepthMode(false, false);
    // The test compares the reference with the stencil value, so 1 <= count passes only in shadow.
    // KEEP stops this pass from changing the counts.
    d->SetRenderState(GFXRS_STENCILFUNC, GFXCMP_LESSEQUAL);
    d->SetRenderState(GFXRS_STENCILPASS, GFXSTENCILOP_KEEP);
    StencilPass2 = 1;
    RenderShadowCasters();
    StencilPass2 = 0;
    d->SetRenderState(GFXRS_STENCILENABLE, 0);
}

// ============================================================================
// SEntity
// ============================================================================

bool SEntity::Init(SScene* scene, SEntity* parent, int32_t type) {
    Scene = scene;
    DS = scene->DS;
    // Appending at the tail puts an entity behind a parent that was set up earlier, so the parent
    // updates first.
    ListAppend(scene->Entities, this, &SEntity::PrevInScene, &SEntity::NextInScene);
    Parent = parent;
    if (parent) ListAppend(parent->Children, this, &SEntity::PrevSibling, &SEntity::NextSibling);
    Type = type;
    // The counter fills the low bits under a fixed top nibble: a count of 5 gives 0xF0000005.
    ID = ++scene->EntityCounter | 0xF0000000u;
    Visible = 1;
    Renderable = 1;
    SizeScale = 1.0f;
    ApparentSize = 1.0f;
    Opacity = 1.0f;
    Colour[0] = Colour[1] = Colour[2] = Colour[3] = 1.0f;
    // The first update computes the world matrix even when the local matrix
    // is never set (all zero, which stands for the identity).
    Dirty = 1;
    return true;
}

void SEntity::Unlink() {
    if (Parent) ListRemove(Parent->Children, this, &SEntity::PrevSibling, &SEntity::NextSibling);
    Parent = nullptr;
    if (Scene) {
        ListRemove(Scene->Entities, this, &SEntity::PrevInScene, &SEntity::NextInScene);
        // Tells a running SScene::Update that its position in the list may no longer exist.
        Scene->ListChanged = 1;
    }
}

// Each child removes itself from Children as it dies, which ends the loop. The scene must still
// exist, because Unlink writes to it.
SEntity::~SEntity() {
    delete Intersector;  // its destructor clears our link
    Intersector = nullptr;
    while (Children.First) delete Children.First;
    Unlink();
}

// Returns 0 once the entity has been deleted; the pointer must not be used after that.
int SEntity::Release() {
    if (--RefCount < 1) {
        delete this;
        return 0;
    }
    return RefCount;
}

// Moves only the sibling links; the place in the scene list, and with it the update order, stays
// the same.
void SEntity::SetParent(SEntity* parent) {
    if (Parent) ListRemove(Parent->Children, this, &SEntity::PrevSibling, &SEntity::NextSibling);
    Parent = parent;
    if (parent) ListAppend(parent->Children, this, &SEntity::PrevSibling, &SEntity::NextSibling);
}

void SEntity::Update(float) {
    // Correct only if the parent has already updated in this frame, since the flag describes its
    // latest update.
    const bool parentChanged = Parent && Parent->WorldChanged;
    if (!Dirty && !PostUpdateHook && !parentChanged && Attached == LastAttached &&
        std::memcmp(&Local, &LastLocal, sizeof(Matrix4)) == 0) {
        // Clearing the flag lets children and cached matrices skip their work too.
        WorldChanged = 0;
        return;
    }
    if (Attached) {
        // An attached entity takes the parent's matrix as it is and ignores Local.
        World = Parent ? Parent->World : IdentityMatrix();
        Scaled = 0;
    } else {
        // Row vectors go through the local matrix first, then the parent's.
        World = Parent ? MultiplyMatrix(Local, Parent->World) : Local;
        if (IsZeroMatrix(World)) World = IdentityMatrix();
    }
    ScaledInWorld = Scaled || (Parent && Parent->ScaledInWorld);
    // Runs before WorldPos is taken, so a change the hook makes to World is included. Having a
    // hook also forces this whole path on every update.
    if (PostUpdateHook) AfterWorldUpdate();
    WorldPos = MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]);
    LastLocal = Local;
    LastAttached = Attached;
    Dirty = 0;
    WorldChanged = 1;
}

bool SEntity::PrepareTree() {
    if (!Prepare()) return false;
    for (SEntity* c = Children.First; c; c = c->NextSibling)
        if (!c->PrepareTree()) return false;
    return true;
}

void SEntity::UpdateTree(float dt) {
    // The parent goes first because its children read its World and WorldChanged.
    Update(dt);
    for (SEntity* c = Children.First; c; c = c->NextSibling) c->UpdateTree(dt);
}

void SEntity::RenderTree() {
    PreRender();
    // An entity that is not renderable is skipped, but its children are still visited.
    if (Renderable) Render();
    for (SEntity* c = Children.First; c; c = c->NextSibling) c->RenderTree();
}

void SEntity::SetRenderableTree(bool flag) {
    Renderable = flag;
    for (SEntity* c = Children.First; c; c = c->NextSibling) c->SetRenderableTree(flag);
}

// ============================================================================
// SBoxedEntity
// ============================================================================

bool SBoxedEntity::Prepare() {
    BoxMat = BoxMatrix(BoxMin, BoxMax);
    // A zero matrix has no inverse, so the identity stands in for it.
    BoxInverse = IsZeroMatrix(BoxMat) ? IdentityMatrix() : InverseMatrix(BoxMat);
    BoxReach = VectorLength(TransformCoord(MakeVector(1, 1, 1), BoxMat));
    WorldInverseValid = BoxToWorldValid = WorldToBoxValid = 0;
    return true;
}

void SBoxedEntity::Update(float dt) {
    SEntity::Update(dt);
    // The matrices are only marked stale here and are computed when someone asks for them, so an
    // entity at rest keeps its results.
    if (WorldChanged) WorldInverseValid = BoxToWorldValid = WorldToBoxValid = 0;
}

const Matrix4& SBoxedEntity::GetWorldInverse() {
    ++MatrixReads;
    if (!WorldInverseValid) {
        ++MatrixComputes;
        WorldInverse = InverseMatrix(World);
        WorldInverseValid = 1;
    }
    return WorldInverse;
}

const Matrix4& SBoxedEntity::GetBoxToWorld() {
    ++MatrixReads;
    if (!BoxToWorldValid) {
        ++MatrixComputes;
        BoxToWorld = MultiplyMatrix(BoxMat, World);
        // BoxCentre is refreshed only here, so call this before reading it.
        BoxCentre = MakeVector(BoxToWorld.m[3][0], BoxToWorld.m[3][1], BoxToWorld.m[3][2]);
        BoxToWorldValid = 1;
    }
    return BoxToWorld;
}

const Matrix4& SBoxedEntity::GetWorldToBox() {
    ++MatrixReads;
    if (!WorldToBoxValid) {
        ++MatrixComputes;
        // Goes from world to local space, then from local space to the box.
        WorldToBox = MultiplyMatrix(GetWorldInverse(), BoxInverse);
        WorldToBoxValid = 1;
    }
    return WorldToBox;
}

// Only ever grows the box, so its limits need a starting value first.
void SBoxedEntity::ExtendBox(const Vector3& p) {
    BoxMin = MakeVector(std::fmin(BoxMin.x, p.x), std::fmin(BoxMin.y, p.y), std::fmin(BoxMin.z, p.z));
    BoxMax = MakeVector(std::fmax(BoxMax.x, p.x), std::fmax(BoxMax.y, p.y), std::fmax(BoxMax.z, p.z));
}

Vector3 SBoxedEntity::RandomInnerPoint() const {
    // One draw a coordinate, x first.
    const float x = BoxMin.x + (BoxMax.x - BoxMin.x) * Rand15Fraction();
    // Separate statements fix the order of the draws; C++ leaves the order of evaluating call
    // arguments open.
    const float y = BoxMin.y + (BoxMax.y - BoxMin.y) * Rand15Fraction();
    const float z = BoxMin.z + (BoxMax.z - BoxMin.z) * Rand15Fraction();
    // Shrinks towards the local origin, not the box's centre: with limits -10 and 10, a fraction
    // of 0.75 gives 5, then 3.5.
    return MakeVector(x * 0.7f, y * 0.7f, z * 0.7f);
}

// Takes the corners of the -1..1 cube through m, divides by w and grows the box around them. The
// box is not reset first.
void SBoxedEntity::ComputeFrustumCorners(const Matrix4& m) {
    for (int i = 0; i < 8; ++i) {
        const float in[4] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f, 1.0f};
        float o[4];
        for (int j = 0; j < 4; ++j)
            o[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
        const float r = o[3] != 0 ? 1.0f / o[3] : 0.0f;
        ExtendBox(MakeVector(o[0] * r, o[1] * r, o[2] * r));
    }
}

void SBoxedEntity::PreRender() {
    if (InheritOpacity) Opacity = Parent ? Parent->Opacity : 1.0f;
    // Copies the parent's results and skips the view test, so the parent's PreRender has to run
    // first.
    if (InheritSize) {
        if (Parent) {
            Distance = Parent->Distance;
            ApparentSize = Parent->ApparentSize * SizeScale;
            Renderable = Parent->Visible && Parent->Renderable;
            DrawAsPoint = Parent->DrawAsPoint;
        } else {
            Renderable = 1;
        }
        return;
    }
    Distance = VectorLength(VectorSub(WorldPos, Scene->CamPos));
    const Matrix4& b = GetBoxToWorld();
    // Apparent size is the half diagonal over the distance: 5 units at a distance of 100 give 0.05
    // at a scale of 1. At distance zero the scale alone is used.
    if (Distance > 0)
        ApparentSize = VectorLength(VectorSub(TransformCoord(MakeVector(1, 1, 1), b), BoxCentre)) * SizeScale / Distance;
    else
        ApparentSize = SizeScale;
    bool inView = false;
    if (Opacity > 0) {
        // Works on a copy, so moving the box to the camera does not spoil the cached matrix.
        Matrix4 m = b;
        if (CentredOnCamera) m.m[3][0] = Scene->CamPos.x, m.m[3][1] = Scene->CamPos.y, m.m[3][2] = Scene->CamPos.z;
        inView = Scene->ProjectBox(m, &ScreenMin, &ScreenMax);
    }
    Renderable = inView;
    if (Renderable) {
        ScreenExtent = std::fmax(ScreenMax.x - ScreenMin.x, ScreenMax.y - ScreenMin.y);
        // An entity less than 2 across on screen becomes a single point, unless full detail is on.
        DrawAsPoint = ScreenExtent < 2.0f && !DS->FullDetail;
    }
    ++DS->Stats.Counters[DSTAT_PREPAREDENTITIES];
}
