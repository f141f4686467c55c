/*
 * Draws one model as a scene entity: an SMesh holds the shared DMesh, animation slots and detail
 * choice, and makes an SMeshItem for the nodes whose names lack '#'. Each frame SMesh::Update
 * moves the animation clocks, then the items sample their node matrices from them, so items must
 * come after their mesh in the scene list. SMesh::Render writes the mesh-wide settings into the
 * DMesh and the items draw its parts, in a way that depends on the scene's current pass (shadow
 * map, stencil volumes, lit). Items also own SDamageDecal objects, which copy lit overlay
 * triangles into dynamic buffers as damage grows and are blended over the drawn part.
 */
#include "engine/scene/smesh.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "engine/effects/dflares.h"
#include "engine/scene/senvmap.h"
#include "platform/random.h"

namespace {

constexpr const char* kSmeshShownFile = "_engine/smesh";
// Must match the field order of DMeshOverlayVertex, which the decal buffers hold: position, two
// colours, one texture coordinate set.
constexpr uint32_t kDecalFvf = GFXFVF_XYZ | GFXFVF_DIFFUSE | GFXFVF_SPECULAR | (1u << GFXFVF_TEXCOUNT_SHIFT);
constexpr uint32_t kDamageDecalOption = 0x2000;  // bit of the display option flags

bool SameName(const char* a, const char* b) { return a && b && strcasecmp(a, b) == 0; }

// The device hands back float render states as raw 32-bit values. Copying the bytes keeps the
// bits, where a cast would convert the integer's value.
float FloatFromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

}  // namespace

// ============================================================================
// SMesh
// ============================================================================

bool SMesh::Init(SScene* scene, DMesh* mesh, SEntity* parent, int32_t type) {
    // The base goes first because CreateItems needs Scene and its entity list. The mesh takes its
    // own reference, so the caller still has to release the one it holds.
    if (!SEntity::Init(scene, parent, type)) return false;
    Mesh = mesh;
    if (Mesh) {
        Mesh->AddRef();
        BoxMin = Mesh->BoxMin;
        BoxMax = Mesh->BoxMax;
    }
    // On failure the items already made and the mesh reference stay until the destructor frees
    // them.
    if (!CreateItems()) return false;
    GlowScale = 1.0f;
    CullBack = DepthTest = DepthWrite = Lighting = 1;
    Lit = Glow = 1;
    return true;
}

// A null or empty name gives the empty mesh without a log line; a name that fails to load is
// logged and gives the same. Init adds its own reference, so the one obtained here is released
// whether Init succeeds or not.
bool SMesh::InitByName(SScene* scene, const char* meshName, SEntity* parent) {
    DMesh* m = meshName && meshName[0] ? GetMesh(scene->DS, meshName) : DMesh::CreateNull(scene->DS);
    if (!m) {
        LogPrint("mesh \"%s\" cannot be loaded: the empty mesh stands in", meshName);
        m = DMesh::CreateNull(scene->DS);
    }
    const bool ok = Init(scene, m, parent, ENT_MESH);
    if (m) m->Release();
    return ok;
}

// Makes the items in node order. A child finds its parent's item only if that item exists already;
// a child of a skipped '#' node, or of a node later in the list, hangs from the mesh itself.
bool SMesh::CreateItems() {
    if (!Mesh) return true;
    SEntity* after = this;
    for (DMeshNode* n = Mesh->Nodes; n; n = n->Next) {
        if (std::strchr(n->Name, '#')) continue;
        auto* item = new SMeshItem();
        if (!item->Init(this, n)) {
            delete item;
            return false;
        }
        // Items follow their mesh (and each other) directly in update order.
        if (after->NextInScene != item) {
            // Moves the item from its present place to directly behind the previous one. With a
            // scene list of mesh, B, and a new item at the end, the result is mesh, item, B; a
            // second item then gives mesh, item, item 2, B. Without this, entities between mesh
            // and items would update between them.
            SEntityList& l = Scene->Entities;
            // unlink from the end
            if (item->PrevInScene) item->PrevInScene->NextInScene = item->NextInScene;
            else l.First = item->NextInScene;
            if (item->NextInScene) item->NextInScene->PrevInScene = item->PrevInScene;
            else l.Last = item->PrevInScene;
            // relink behind `after`
            item->PrevInScene = after;
            // The old successor must be read and patched before the last step overwrites the link
            // in `after`, or the rest of the scene list would be lost.
            item->NextInScene = after->NextInScene;
            if (after->NextInScene) after->NextInScene->PrevInScene = item;
            else l.Last = item;
            after->NextInScene = item;
        }
        // Items take the flag once, when they are made.
        item->InEnvMap = InEnvMap;
        after = item;
    }
    return true;
}

void SMesh::DeleteItems() {
    while (FirstItem) delete FirstItem;  // each item's destructor leaves the list
}

SMesh::~SMesh() {
    // Items point at nodes of the mesh and their decals at its levels, so they go before the mesh
    // reference does.
    DeleteItems();
    if (Mesh) Mesh->Release();
    Mesh = nullptr;
}

// Swaps the model and builds new items, which means that damage decals of the old items are
// deleted too. If Prepare fails the new mesh is already held but has no items. A null mesh leaves
// the old box in place.
bool SMesh::SetMesh(DMesh* mesh, bool prepare) {
    DeleteItems();
    if (Mesh) Mesh->Release();
    Mesh = mesh;
    if (Mesh) {
        Mesh->AddRef();
        BoxMin = Mesh->BoxMin;
        BoxMax = Mesh->BoxMax;
    }
    if (prepare && !Prepare()) return false;
    QASSERT_AT(CreateItems(), "((SMeshItem*)(E = new SMeshItem))->Init(this, I)", kSmeshShownFile, __LINE__);
    return true;
}

// Linear search through the item list; null for a node that was skipped or whose item is not made
// yet.
SMeshItem* SMesh::ItemOf(const DMeshNode* node) const {
    for (SMeshItem* i = FirstItem; i; i = i->NextItem)
        if (i->Node == node) return i;
    return nullptr;
}

// Sets the flag on the mesh and on the items that exist at the time of the call.
void SMesh::SetCastsShadow(bool on) {
    CastsShadowVolume = on;
    for (SMeshItem* i = FirstItem; i; i = i->NextItem) i->CastsShadowVolume = on;
}

// Starts every slot whose animation has this name, ignoring case; slot k belongs to animation k,
// and animations past SMESH_ANIM_SLOTS are not played. Time is not reset, so a reversed animation
// runs back from where it stands. An unknown name still returns true.
bool SMesh::PlayAnim(const char* name, bool reverse, bool loop, float fadeTime) {
    if (!Mesh) return true;
    for (int k = 0; k < Mesh->AnimationCount && k < SMESH_ANIM_SLOTS; ++k) {
        if (!SameName(Mesh->Animations[k].Name, name)) continue;
        SMeshAnimSlot& s = Anims[k];
        s.Reverse = reverse;
        s.Loop = loop;
        s.Target = reverse ? 0.0f : Mesh->Animations[k].Length;
        if (fadeTime > 0) {
            // Update adds Rate * dt to Speed until it reaches 1: a fade of 0.5 s gives Rate 2, so
            // from standstill full speed comes after half a second.
            s.Rate = 1.0f / fadeTime;
        } else {
            s.Speed = 1.0f;
            s.Rate = 0;
        }
        s.Active = 1;
    }
    return true;
}

// Slows an animation to a halt. The negative rate lowers Speed in Update, which switches the slot
// off at 0: with a fade of 2 s the rate is -0.5, so full speed takes two seconds to die. A fade of
// 0 or less stops it at once. Time stays where it is in both cases.
bool SMesh::SetAnimRate(const char* name, float fadeTime) {
    if (!Mesh) return true;
    for (int k = 0; k < Mesh->AnimationCount && k < SMESH_ANIM_SLOTS; ++k) {
        if (!SameName(Mesh->Animations[k].Name, name)) continue;
        SMeshAnimSlot& s = Anims[k];
        if (fadeTime > 0) {
            s.Rate = -1.0f / fadeTime;
        } else {
            s.Speed = 0;
            s.Rate = 0;
            s.Active = 0;
        }
    }
    return true;
}

// Poses the items at once, without the slot being active, since SMeshItem::Update only samples
// active slots. False when no animation has the name.
bool SMesh::SetAnimTime(const char* name, float time) {
    if (!Mesh) return false;
    bool found = false;
    for (int k = 0; k < Mesh->AnimationCount && k < SMESH_ANIM_SLOTS; ++k) {
        if (!SameName(Mesh->Animations[k].Name, name)) continue;
        found = true;
        Anims[k].Time = time;
        for (SMeshItem* i = FirstItem; i; i = i->NextItem) {
            if (!i->Node->AnimatedInRange[k]) continue;
            bool scaled = false;
            // An animation is a stretch of the mesh's common time line: one that starts at 10 and
            // is set to time 1.5 is sampled at 11.5.
            i->Local = Mesh->NodeMatrixAtTime(i->Node, Mesh->Animations[k].Start + time, &scaled);
            i->Scaled = scaled;
            // Attached marks an identity local matrix (see SMeshItem::Init), which no longer holds
            // once an animation sets Local.
            i->Attached = 0;
        }
    }
    return found;
}

// False as soon as one animation of this name has a Time below its Length. An unknown name, or no
// mesh, counts as finished.
bool SMesh::IsAnimFinished(const char* name) const {
    if (!Mesh) return true;
    for (int k = 0; k < Mesh->AnimationCount && k < SMESH_ANIM_SLOTS; ++k)
        if (SameName(Mesh->Animations[k].Name, name) && Anims[k].Time < Mesh->Animations[k].Length) return false;
    return true;
}

void SMesh::Update(float dt) {
    SBoxedEntity::Update(dt);
    if (!Mesh || Mesh->AnimationCount == 0) return;
    // Tells the items, which update after this, whether there is a new pose to sample.
    AnimAdvanced = 0;
    for (int k = 0; k < Mesh->AnimationCount && k < SMESH_ANIM_SLOTS; ++k) {
        SMeshAnimSlot& s = Anims[k];
        if (!s.Active) continue;
        const float length = Mesh->Animations[k].Length;
        s.Speed += s.Rate * dt;
        if (s.Speed > 1) s.Speed = 1;
        // A fade-out ends here. The rest of the loop body then runs with a step of 0, which moves
        // nothing.
        if (s.Speed <= 0) {
            s.Speed = 0;
            s.Active = 0;
        }
        const float step = dt * s.Speed;
        if (!s.Reverse) {
            if (s.Loop) {
                // Wraps past the end: length 2, time 1.9 and step 0.3 give 2.2, so 0.2. A zero
                // length would make fmod return NaN, hence the test.
                s.Time = length > 0 ? std::fmod(s.Time + step, length) : 0.0f;
            } else if (s.Time >= s.Target) {
                // The slot goes off one update after it reaches the target. It is still active in
                // the update that lands on the target, so the items get to sample the exact end
                // pose.
                s.Active = 0;
            } else {
                s.Time = std::fmin(s.Time + step, s.Target);
            }
        } else {
            if (s.Loop) {
                s.Time = length > 0 ? std::fmod(s.Time - step, length) : 0.0f;
                // fmod keeps the sign of its first argument: time 0.1 less a step of 0.3 gives
                // -0.2, which with length 2 becomes 1.8.
                if (s.Time < 0) s.Time += length;
            } else if (s.Target >= s.Time) {
                s.Active = 0;
            } else {
                s.Time = std::fmax(s.Time - step, s.Target);
            }
        }
        AnimAdvanced = 1;
    }
}

// Chooses shading by apparent size. Detail starts at 0.1, or is forced by the device's full detail
// or a forced level; FullDetail also needs a fully opaque mesh. DetailBlend keeps its last value
// while Detail is off.
void SMesh::UpdateDetail() {
    const float size = InheritSize && Parent ? Parent->ApparentSize : ApparentSize;
    Detail = DS->FullDetail || ForcedLevel != 0 || size >= 0.1f;
    FullDetail = Detail && Opacity == 1.0f;
    if (Detail) {
        // Ramps from 0 at size 0.1 to 1 at 0.19, so specular light and shadows fade in instead of
        // popping: size 0.145 gives 0.045 / 0.9 / 0.1 = 0.5.
        float b = (size - 0.1f) / 0.9f / 0.1f;
        DetailBlend = b < 0 ? 0 : (b > 1 ? 1 : b);
    }
}

void SMesh::PreRender() {
    if (Scene->ShadowMapPass) {
        Renderable = 1;
        DrawAsPoint = 0;
        // Size 1 leaves each item's size equal to its part's SizeRatio, so the view's distance
        // does not decide which casters reach the map.
        ApparentSize = 1.0f;
    } else if (Scene->StencilPass1) {
        // Only meshes in full detail cast volumes, and only they are drawn again in the second
        // stencil pass; the others were drawn with all flags in the ordinary pass.
        Renderable = FullDetail;
    } else if (Scene->StencilPass2 && !FullDetail) {
        Renderable = 0;
    } else {
        SBoxedEntity::PreRender();
        // Without items there is nothing for a point to stand in for.
        if (!FirstItem) DrawAsPoint = 0;
    }
}

void SMesh::Render() {
    // These two passes need geometry only, so the shading values are left alone.
    if (!Mesh || Scene->ShadowMapPass || Scene->StencilPass1) return;
    if (!Scene->StencilPass2) {
        // Detail is chosen in the ordinary pass and then kept for the stencil passes, which must
        // agree with it on which meshes are in full detail. SkipDetailOnce keeps the previous
        // choice for one render.
        if (SkipDetailOnce) SkipDetailOnce = 0;
        else UpdateDetail();
        if (DS->StencilShadows && FullDetail) Scene->ShadowVolumesRequested = 1;
    }
    // The DMesh can be shared by several SMesh entities, so these values hold for this one only
    // until another writes its own. They must be set before this mesh's items draw.
    Mesh->AmbientOnly = Scene->StencilPass2;
    Mesh->GlowScale = GlowScale;
    Mesh->Opacity = Opacity;
    Mesh->EffectShading = Detail;
    // In the environment pass the cube map is being rendered, so no mesh may reflect it then.
    Mesh->EnvironmentTexture = Detail && !Scene->EnvPass && EnvMap ? EnvMap->MeshTexture() : nullptr;
    Mesh->ShadowTexture = FullDetail && ShadowMap ? ShadowMap->MeshTexture() : nullptr;
    Mesh->BumpEnable = Detail;
    Mesh->SpecularScale = DetailBlend;
    Mesh->ShadowWeight = DetailBlend;
    Mesh->GlowPass = Glow && Detail;
    if (Detail && DS->Device) {
        const float density = FloatFromBits(DS->Device->GetRenderState(GFXRS_FOGDENSITY));
        // Exponential fog factor at the mesh's distance, passed in the fourth component: density
        // 0.01 at distance 100 gives exp(-1), about 0.37.
        const float c[4] = {0, 0, 0, std::exp(-density * Distance)};
        DS->Device->SetVertexShaderConstantF(60, c, 1);
    }
}

bool SMesh::CreateDamageDecals(float scale, int32_t blendMode, uint32_t textureFactor, float uOffset,
                               float vOffset) {
    // Makes one decal for each detail level that has overlay vertices, because the item later
    // draws only the decal of the level it has just rendered. On failure the decals made so far
    // stay.
    for (SMeshItem* i = FirstItem; i; i = i->NextItem) {
        if (!i->Node->Part) continue;
        for (DMeshLevel* l = i->Node->Part->Coarsest; l; l = l->Next) {
            if (l->OverlayVertexCount == 0) continue;
            auto* d = new SDamageDecal();
            if (!d->Init(i, l, scale, uOffset, vOffset)) {
                delete d;
                return false;
            }
            // Replaces the default mode that Init sets, so it has to come after Init.
            d->BlendMode = blendMode;
            d->TextureFactor = textureFactor;
        }
    }
    return true;
}

void SMesh::DeleteDamageDecals() {
    for (SMeshItem* i = FirstItem; i; i = i->NextItem) {
        while (i->FirstDecal) {
            SDamageDecal* d = i->FirstDecal;
            // The decal is taken off the list before it is deleted, so its destructor does not
            // find itself there and does not lower DecalCount; the count is therefore cleared
            // below.
            i->FirstDecal = d->Next;
            delete d;
        }
        i->LastDecal = nullptr;
        i->DecalCount = 0;
    }
}

void SMesh::SetDamageLevel(float x) {
    for (SMeshItem* i = FirstItem; i; i = i->NextItem)
        for (SDamageDecal* d = i->FirstDecal; d; d = d->Next) {
            if (d->Frozen) continue;
            // Damage has gone down: start again from nothing, as lit vertices are never put out
            // one by one. If the new level is under 0.04 the function stops at the next test, and
            // the decal stays empty.
            if (x < d->DamageLevel) d->Reset();
            // Ignores small steps, which saves a rebuild on every call: from 0.5 a level of 0.52
            // does nothing, 0.55 does.
            if (x - d->DamageLevel < 0.04f) continue;
            d->DamageLevel = x;
            const int32_t n = d->Level->OverlayVertexCount;
            for (int32_t k = 0; k < n; ++k) {
                SDecalElement& e = d->Elements[k];
                if (e.Intensity >= 0.9f) continue;
                // Lights random vertices until about the fraction x is lit. With x = 0.5 and 20 of
                // 100 lit, each remaining vertex has a chance of 0.3, so some 24 of the 80 join.
                // LitCount changes only in Rebuild, so the chance is the same for the whole loop.
                if (float(VisualRand15()) / 32768.0f < x - float(d->LitCount) / float(n)) {
                    e.Lit = 1;
                    // Starts at 0.9, the threshold by which Rebuild counts a vertex as lit and
                    // this loop skips it.
                    e.Intensity = 0.9f + float(VisualRand15()) * 0.1000000238f / 32768.0f;
                }
            }
            d->Rebuild();
        }
}

// Scorches the vertices round a point, which must be in the space of the overlay vertices, since
// no transform is applied. Hits add up, and DamageLevel is not touched.
void SMesh::AddDamageAt(float amount, const Vector3& point) {
    for (SMeshItem* i = FirstItem; i; i = i->NextItem)
        for (SDamageDecal* d = i->FirstDecal; d; d = d->Next) {
            if (d->Frozen) continue;
            for (int32_t k = 0; k < d->Level->OverlayVertexCount; ++k) {
                const DMeshOverlayVertex& v = d->Level->OverlayVertices[k];
                const Vector3 diff = VectorSub(MakeVector(v.x, v.y, v.z), point);
                // Full strength within 12 units, then falling with the square of the distance: an
                // amount of 0.6 gives 0.6 at 12 units, but 0.15 at 24, which is under the 0.3
                // cut-off and leaves no mark.
                const float d2 = VectorDot(diff, diff) / 144.0f;
                const float b = amount / std::fmax(d2, 1.0f);
                if (b >= 0.3f) {
                    d->Elements[k].Lit = 1;
                    d->Elements[k].Intensity += b;
                }
            }
            d->Rebuild();
        }
}

// ============================================================================
// SMeshItem
// ============================================================================

bool SMeshItem::Init(SMesh* owner, DMeshNode* node) {
    SEntity* parent = owner;
    // The item hangs from its parent node's item where there is one, so that moving a node carries
    // its children; otherwise it hangs from the mesh.
    if (node->Parent)
        if (SMeshItem* p = owner->ItemOf(node->Parent)) parent = p;
    if (!SEntity::Init(owner->Scene, parent, ENT_MESHITEM)) return false;
    Owner = owner;
    // The item joins the owner's list only after the base succeeded, in creation order, which is
    // the node order.
    if (owner->LastItem) owner->LastItem->NextItem = this;
    else owner->FirstItem = this;
    owner->LastItem = this;
    ++owner->ItemCount;
    Node = node;
    Local = node->RestLocal;
    Scaled = node->Scaled;
    Attached = IsIdentityMatrix(Local);
    return true;
}

SMeshItem::~SMeshItem() {
    while (FirstDecal) {
        SDamageDecal* d = FirstDecal;
        FirstDecal = d->Next;
        delete d;
    }
    if (Owner) {
        // The list is singly linked, so the predecessor is found by walking. SMesh::DeleteItems
        // relies on this step to advance its loop.
        SMeshItem* prev = nullptr;
        for (SMeshItem* i = Owner->FirstItem; i; prev = i, i = i->NextItem)
            if (i == this) {
                if (prev) prev->NextItem = NextItem;
                else Owner->FirstItem = NextItem;
                if (Owner->LastItem == this) Owner->LastItem = prev;
                --Owner->ItemCount;
                break;
            }
    }
}

void SMeshItem::Update(float dt) {
    // Under a hidden mesh the item keeps its last pose and skips the base update too.
    if (!Owner->Visible) return;
    DMesh* m = Owner->Mesh;
    if (Node->Animated && Owner->AnimAdvanced && m->AnimationCount) {
        for (int k = 0; k < m->AnimationCount && k < SMESH_ANIM_SLOTS; ++k) {
            if (!Owner->Anims[k].Active || !Node->AnimatedInRange[k]) continue;
            bool scaled = false;
            // Poses are not mixed: when several active slots animate this node, the highest slot
            // wins, as each one overwrites Local.
            Local = m->NodeMatrixAtTime(Node, m->Animations[k].Start + Owner->Anims[k].Time, &scaled);
            Scaled = scaled;
            Attached = 0;
        }
    }
    // Runs last so that the base sees this frame's Local.
    SEntity::Update(dt);
}

void SMeshItem::PreRender() {
    Renderable = Node->Part && Owner->Visible && Owner->Renderable && !Owner->DrawAsPoint;
    if (!Renderable) return;
    // The part's share of the mesh's size. At mesh size 0.02 a part with ratio 0.2 has 0.004 and
    // falls under the 0.005 limit; the largest part is kept even then, unless SizeScale is below
    // 1, so a distant mesh does not vanish whole.
    ApparentSize = Node->Part->SizeRatio * Owner->ApparentSize;
    // Full detail and the editor's high quality keep every part.
    if (!DS->FullDetail && !DS->HighQuality && ApparentSize < 0.005f &&
        (!Node->Part->Largest || Owner->SizeScale < 1.0f))
        Renderable = 0;
    Opacity = Owner->Opacity;
}

void SMeshItem::Render() {
    DMesh* mesh = Owner->Mesh;
    GfxDevice* d = DS->Device;
    if (!d || !mesh) return;
    // 1. A screen without any layer of meshes or effects draws no mesh
    // item (without a screen, every item draws).
    if (!EfxScreen.Allows(kScreenMeshItemBits)) return;
    Matrix4 world = World;
    // Replaces only the translation, so the mesh keeps its rotation but never gets nearer to or
    // farther from the camera.
    if (Owner->CentredOnCamera)
        world.m[3][0] = Scene->CamPos.x, world.m[3][1] = Scene->CamPos.y, world.m[3][2] = Scene->CamPos.z;
    DS->SetWorldTransform(world);
    DMeshPart* part = Node->Part;
    if (Scene->ShadowMapPass) {
        if (Owner->CullBack) d->SetRenderState(GFXRS_CULLMODE, GFXCULL_CCW);
        if (ShadowMapShaderPass(DS)) {
            // Transposed because the vertex program reads the matrix as four constant registers,
            // 14 to 17.
            const Matrix4 t = TransposeMatrix(MultiplyMatrix(world, DS->GetViewProjection()));
            d->SetVertexShaderConstantF(14, &t.m[0][0], 4);
        }
        // In the shader path the shadow map's vertex program stays set: a
        // mesh of another vertex format only changes the vertex layout.
        const bool shaderPath = ShadowMapShaderPass(DS);
        bool setFormat = true;
        if (shaderPath) {
            setFormat = false;
            if (mesh->VertexFormat != MESHFVF_BUMP) d->SetFVF(mesh->VertexFormat);
        }
        // Distance 0 and size 1 make the level choice treat the part as close and large.
        if (DS->FullDetail) mesh->RenderPart(part, 0, 1.0f, false, setFormat, 0, 255);
        else mesh->RenderPart(part, Owner->Distance, ApparentSize, false, setFormat, Owner->ForcedLevel, 255);
        d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
        return;
    }
    if (Scene->StencilPass1) {
        // A mesh that inherits its size also takes the parent's reach for its volumes. The cast
        // below requires that parent to be an SBoxedEntity.
        SEntity* sizeOwner = Owner->InheritSize && Owner->Parent ? Owner->Parent : Owner;
        auto* boxed = static_cast<SBoxedEntity*>(sizeOwner);
        // The volume is extruded by ten times the reach of the box; when none can be built, the
        // part casts no shadow.
        if (!mesh->BuildShadowVolume(part, 10.0f * boxed->BoxReach)) return;
        DS->SetFVF(MESHFVF_XYZ);
        if (DS->TwoSidedStencil) {
            d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
            mesh->DrawShadowVolume();
        } else {
            // Without two-sided stencil the volume is drawn twice, once per facing: one set of
            // faces adds to the stencil and the other takes away, so a pixel between them keeps a
            // count other than zero.
            d->SetRenderState(GFXRS_CULLMODE, GFXCULL_CCW);
            d->SetRenderState(GFXRS_STENCILPASS, GFXSTENCILOP_INCR);
            mesh->DrawShadowVolume();
            d->SetRenderState(GFXRS_CULLMODE, GFXCULL_CW);
            d->SetRenderState(GFXRS_STENCILPASS, GFXSTENCILOP_DECR);
            mesh->DrawShadowVolume();
        }
        d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
        return;
    }
    if (Owner->ShadowMap) {
        // World space to shadow map space for this item, in constants 25 to 28; it depends on the
        // item's own matrix and so is set per item.
        const Matrix4 t = TransposeMatrix(MultiplyMatrix(world, Owner->ShadowMap->ShadowMatrix));
        d->SetVertexShaderConstantF(25, &t.m[0][0], 4);
    }
    d->SetRenderState(GFXRS_CULLMODE, Owner->CullBack ? GFXCULL_CCW : GFXCULL_NONE);
    DS->SetDepthMode(Owner->DepthTest, Owner->DepthWrite);
    d->SetRenderState(GFXRS_LIGHTING, Owner->Lighting ? 1 : 0);
    // Lighting needs normals of unit length, and a scaled world matrix changes their length.
    // Unscaled items skip the cost.
    d->SetRenderState(GFXRS_NORMALIZENORMALS, Owner->Lighting && ScaledInWorld ? 1 : 0);
    // With stencil shadows a mesh in full detail is drawn here with flag 1 only and comes back in
    // the second stencil pass with 255. Other meshes take 255 at once, as they have no second
    // pass.
    const uint32_t flags = !Scene->StencilPass2 && Owner->FullDetail && DS->StencilShadows ? 1 : 255;
    if (DS->FullDetail || DS->HighQuality)
        LastLevel = mesh->RenderPart(part, 0, 1.0f, Owner->Lit, true, Owner->ForcedLevel, flags);
    else
        LastLevel = mesh->RenderPart(part, Owner->Distance, ApparentSize, Owner->Lit, true, Owner->ForcedLevel, flags);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    d->SetRenderState(GFXRS_NORMALIZENORMALS, 0);
    // Decals wait for the draw that has the full flags, so under stencil shadows they are not
    // painted before the second pass.
    if (EfxScreen.Allows(kScreenDamageDecalBits) && (DS->Settings.Flags & kDamageDecalOption) && flags == 255 &&
        FirstDecal && ApparentSize >= 0.1f) {
        const uint32_t fogColour = d->GetRenderState(GFXRS_FOGCOLOR);
        const uint32_t fogMode = d->GetRenderState(GFXRS_FOGTABLEMODE);
        const uint32_t stencil = d->GetRenderState(GFXRS_STENCILENABLE);
        // The marks blend over a surface that is already fogged. With black fog they fade out with
        // distance where the blend mode ignores black, instead of adding the fog colour again.
        d->SetRenderState(GFXRS_FOGCOLOR, 0);
        DS->SetFVF(kDecalFvf);
        d->SetRenderState(GFXRS_STENCILENABLE, 0);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
        d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
        d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
        d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_MODULATE);
        d->SetTextureStageState(1, GFXTSS_COLORARG1, GFXTA_CURRENT);
        d->SetTextureStageState(1, GFXTSS_COLORARG2, GFXTA_TFACTOR);
        // Tests depth but does not write it, as the marks lie on the surface just drawn.
        DS->SetDepthMode(true, false);
        // Only the decal built for the level just rendered fits its surface.
        for (SDamageDecal* dc = FirstDecal; dc; dc = dc->Next)
            if (dc->Level == LastLevel) dc->Draw();
        d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
        d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
        d->SetRenderState(GFXRS_FOGCOLOR, fogColour);
        d->SetRenderState(GFXRS_FOGTABLEMODE, fogMode);
        d->SetRenderState(GFXRS_STENCILENABLE, stencil);
    }
    DS->SetDepthMode(false, false);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
}

// ============================================================================
// SDamageDecal
// ============================================================================

bool SDamageDecal::Init(SMeshItem* item, DMeshLevel* level, float scale, float uOffset, float vOffset) {
    DS = item->DS;
    Item = item;
    Level = level;
    // Joins the item's list before anything can fail, so after a false return the caller can
    // simply delete the decal and the destructor unlinks it.
    if (item->LastDecal) item->LastDecal->Next = this;
    else item->FirstDecal = this;
    item->LastDecal = this;
    ++item->DecalCount;
    Texture = DTexture::GetTexture(DS, "fx\\damage");
    if (!Texture) return false;
    const int32_t n = level->OverlayVertexCount;
    Elements = new SDecalElement[size_t(n)];
    for (int32_t k = 0; k < n; ++k) {
        // A larger scale stretches the texture: with scale 2 a coordinate of 3 becomes 1.5 plus
        // the offset.
        Elements[k].u = level->OverlayVertices[k].u / scale + uOffset;
        Elements[k].v = level->OverlayVertices[k].v / scale + vOffset;
    }
    // One zeroed flag per triangle; the extra one keeps the size above zero.
    TriangleDone = new uint8_t[size_t(level->OverlayIndexCount / 3 + 1)]();
    Vertices = DDynVertexBuffer::Create(DS, n > 0 ? n : 1, kDecalFvf, sizeof(DMeshOverlayVertex), false, true, false);
    Indices = new DDynIndexBuffer();
    Indices->Device = DS;
    Indices->GrowStep = level->OverlayIndexCount > 0 ? level->OverlayIndexCount : 3;
    Indices->Dynamic = true;
    BlendMode = 3;
    CallWaitScreen();
    return true;
}

SDamageDecal::~SDamageDecal() {
    // Leave the item's list when still in it (the item unlinks its own
    // decals before deleting them).
    if (Item) {
        SDamageDecal* prev = nullptr;
        for (SDamageDecal* d = Item->FirstDecal; d; prev = d, d = d->Next)
            if (d == this) {
                if (prev) prev->Next = Next;
                else Item->FirstDecal = Next;
                if (Item->LastDecal == this) Item->LastDecal = prev;
                --Item->DecalCount;
                break;
            }
        if (!Item->FirstDecal) Item->LastDecal = nullptr;
    }
    if (Texture) Texture->Release();
    delete[] Elements;
    delete[] TriangleDone;
    if (Vertices) Vertices->Release();
    if (Indices) Indices->Release();
}

// Empties the decal without freeing its buffers: with the used counts at 0, the next Rebuild
// writes over the old contents.
void SDamageDecal::Reset() {
    const int32_t n = Level->OverlayVertexCount;
    for (int32_t k = 0; k < n; ++k) {
        Elements[k].Intensity = 0;
        Elements[k].Slot = -1;
        Elements[k].Lit = 0;
    }
    std::memset(TriangleDone, 0, size_t(Level->OverlayIndexCount / 3 + 1));
    VertexUsed = IndexUsed = 0;
    LitCount = 0;
    DamageLevel = 0;
}

// Adds to the buffers what is newly lit, then refreshes the colours of the vertices in use. A
// triangle is added once, when any of its corners is lit; unlit corners start black, so the mark
// fades out towards them.
void SDamageDecal::Rebuild() {
    const int32_t triangles = Level->OverlayIndexCount / 3;
    const uint16_t* ix = Level->OverlayIndices;
    for (int32_t t = 0; t < triangles; ++t) {
        if (TriangleDone[t]) continue;
        const uint16_t c[3] = {ix[3 * t], ix[3 * t + 1], ix[3 * t + 2]};
        if (c[0] >= Level->OverlayVertexCount || c[1] >= Level->OverlayVertexCount ||
            c[2] >= Level->OverlayVertexCount)
            continue;
        if (!Elements[c[0]].Lit && !Elements[c[1]].Lit && !Elements[c[2]].Lit) continue;
        auto* out = static_cast<uint16_t*>(Indices->Reserve(IndexUsed, 3));
        // The triangle is not marked done and IndexUsed has not moved, so the next Rebuild tries
        // it again.
        if (!out) return;
        for (int k = 0; k < 3; ++k) {
            SDecalElement& e = Elements[c[k]];
            // Slot is the vertex's place in the buffer, -1 while it has none. Triangles that share
            // a corner thus share one vertex.
            if (e.Slot < 0) {
                auto* v = static_cast<DMeshOverlayVertex*>(Vertices->Reserve(VertexUsed, 1));
                if (!v) return;
                const DMeshOverlayVertex& src = Level->OverlayVertices[c[k]];
                *v = DMeshOverlayVertex{src.x, src.y, src.z, 0, 0, e.u, e.v};
                e.Slot = VertexUsed++;
            }
            out[k] = uint16_t(e.Slot);
        }
        IndexUsed += 3;
        TriangleDone[t] = 1;
    }
    LitCount = 0;
    for (int32_t k = 0; k < Level->OverlayVertexCount; ++k) {
        const SDecalElement& e = Elements[k];
        if (e.Intensity >= 0.9f) ++LitCount;
        if (e.Slot < 0) continue;
        float c = e.Intensity * 255.0f;
        // AddDamageAt can push Intensity above 1, so the value is clamped before it becomes a
        // byte.
        c = c < 0 ? 0 : (c > 255 ? 255 : c);
        auto* v = static_cast<DMeshOverlayVertex*>(Vertices->Reserve(e.Slot, 1));
        // Opaque grey: intensity 0.9 gives 229, hence 0xFFE5E5E5.
        if (v) v->Diffuse = 0xFF000000u + uint32_t(c) * 0x010101u;
    }
}

namespace {
// The device's numbered blend modes under which a black source colour
// leaves the target as it was, whatever its alpha.
bool BlackBlendsToNothing(int32_t mode) {
    switch (mode) {
    case 2: case 3: case 4: case 6: case 7: case 8: case 10: case 12: case 14: return true;
    default: return false;
    }
}
}  // namespace

void SDamageDecal::Draw() {
    // Rebuild writes through Reserve and does not unlock, so both buffers are unlocked here before
    // the device reads them.
    Vertices->Unlock();
    Indices->Unlock();
    if (IndexUsed == 0) return;
    GfxDevice* d = DS->Device;
    Texture->Bind(0);
    // Of the modes used here only mode 1 gets an alpha made from texture and vertex colour; for
    // the others the alpha stage is off.
    if (BlendMode == 1) {
        d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_MODULATE);
        d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_TEXTURE);
        d->SetTextureStageState(0, GFXTSS_ALPHAARG2, GFXTA_DIFFUSE);
    } else {
        d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    }
    DS->SetBlendMode(BlendMode);
    d->SetRenderState(GFXRS_TEXTUREFACTOR, TextureFactor);
    DS->SetStreamSource(Vertices->Buffer, sizeof(DMeshOverlayVertex));
    DS->SetIndices(Indices->Buffer);
    DS->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(VertexUsed), 0, uint32_t(IndexUsed / 3));
    // Glowing scorch marks: once more into the application's glow frame
    // while no frame is the target and the mesh draws its glow pass; marks
    // whose colour is black and whose blending leaves a target as it is
    // under black would change nothing there.
    if (Game && Game->GlowSource && !Game->RenderingIntoFrame && Level->Mesh && Level->Mesh->GlowPass &&
        !((TextureFactor & 0xFFFFFFu) == 0 && BlackBlendsToNothing(BlendMode))) {
        // Clears neither colour nor depth, so the marks add to what the glow frame already holds.
        Game->GlowSource->BeginRender(false, false);
        const DPlainFiltering plain(DS);
        DS->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(VertexUsed), 0, uint32_t(IndexUsed / 3));
        Game->GlowSource->EndRender();
    }
    // Unbinds the decal's buffers, so the device does not keep using them after the decal is
    // rebuilt or deleted.
    DS->SetStreamSource(nullptr, 0);
    DS->SetIndices(nullptr);
}
