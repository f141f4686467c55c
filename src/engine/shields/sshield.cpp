/*
 * Shows a ship's shield in one of two forms: curved patches that flare up where it is hit, or,
 * after InitBubble, a whole bubble whose surface carries a wave. Both work on a unit sphere that
 * UpdateMatrices places in the world, and HitAngles turns world points into latitude and longitude
 * on it. Hit and Penetrate feed either the Hits slots or the bubble's nodes; Update ages them and
 * moves Fade, where 0 is fully up and 1 is gone. Render sets up additive drawing once for the
 * patches and the bubble. Init must come before InitBubble.
 */
#include "engine/shields/sshield.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/maths/angles.h"
#include "basic/render/dresource.h"
#include "basic/render/dtexture.h"
#include "engine/crafts/scrafts.h"
#include "engine/effects/dflares.h"
#include "engine/scene/picking.h"
#include "platform/random.h"
#include "platform/randomrange.h"

namespace {

constexpr const char* kSshieldShownFile = "_engine/sshield";

// Writes six indices per cell and returns the end of what it wrote, so 5 x 5 cells fill 150
// entries. The stride is the number of vertices in a row, one more than the columns.
uint16_t* GridIndices(int rows, int columns, int stride, uint16_t* out) {
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
            *out++ = uint16_t((i + 1) * stride + j);
            *out++ = uint16_t(i * stride + j);
            *out++ = uint16_t((i + 1) * stride + j + 1);
            *out++ = uint16_t((i + 1) * stride + j + 1);
            *out++ = uint16_t(i * stride + j);
            *out++ = uint16_t(i * stride + j + 1);
        }
    return out;
}

bool FirstRenderPass() { return Game && Game->FirstTick; }

}  // namespace

// ============================================================================
// SShield: set-up
// ============================================================================

bool SShield::Init(SScene* scene, SShip* ship, float patchAngle, bool shown) {
    // The ship may be null here; SetParent can link one later. Layer weights are not set in Init,
    // and Shimmer adds nothing until their sum is above zero.
    const bool ok = SEntity::Init(scene, ship, ENT_SHIELD);
    QASSERT_AT(ok, "SEntity::Init(S, Ship, 90)", kSshieldShownFile, __LINE__);
    Opacity = 0.5f;
    if (ship) {
        Ship = ship;
        ship->Shield = this;
    }
    PatchAngle = patchAngle;
    PatchCells = 5;
    PatchVertexCount = 36;
    PatchTriangleCount = 50;
    WorldToShield = IdentityMatrix();
    const bool patch = CreatePatch();
    QASSERT_AT(patch, "CreatePatch()", kSshieldShownFile, __LINE__);
    Layers = new ShieldLayer[kShieldLayers];
    LayerCount = kShieldLayers;
    for (int i = 0; i < kShieldLayers; ++i) {
        Layers[i].Texture = DTexture::GetTexture(DS, i == 0 ? "fx\\ionize_A" : "fx\\shgrid_A");
        QASSERT_AT(Layers[i].Texture, "L->Texture = DTexture::GetTexture(DS, Name)", kSshieldShownFile, __LINE__);
    }
    Shown = shown;
    // A shield that starts hidden begins fully faded, so raising it later plays the whole fade
    // from 1 to 0.
    if (!shown) Fade = 1.0f;
    FadeRate = 2.0f;
    return true;
}

bool SShield::CreatePatch() {
    // The patch is a piece of the unit sphere centred on +z, PatchAngle wide both ways. A hit's
    // Orientation turns that centre to where it belongs, so one set of positions serves them all.
    PatchPositions = new Vector3[size_t(PatchVertexCount)];
    const float a = PatchAngle;
    for (int i = 0; i <= PatchCells; ++i)
        for (int j = 0; j <= PatchCells; ++j) {
            const float f = -a / 2 + float(i) * a / float(PatchCells);
            const float g = -a / 2 + float(j) * a / float(PatchCells);
            PatchPositions[i * (PatchCells + 1) + j] =
                MakeVector(std::sin(g) * std::cos(f), std::sin(f), std::cos(g) * std::cos(f));
        }
    if (!DS->Device) return true;  // nothing to draw with
    PatchVertices = CreateFxVertices(DS, kFxLitFvf, sizeof(FxLitVertex), uint32_t(PatchVertexCount));
    uint16_t idx[150];
    GridIndices(PatchCells, PatchCells, PatchCells + 1, idx);
    PatchIndices = CreateFxIndices(DS, idx, 150);
    return PatchVertices && PatchIndices;
}

bool SShield::InitBubble(float radius) {
    // A negative radius is a flag, not a size: it selects the fortress form, whose radius Update
    // then drives from Fade.
    if (radius < 0) {
        Fortress = 1;
        Radius = 2000.0f;
    } else {
        Radius = radius;
    }
    BubbleIsect = new SSphericIsect();
    BubbleIsect->Init(this);
    Bubble = new ShieldBubble();
    // A failed bubble is deleted at once, so later tests of Bubble see a plain patch shield.
    // Failures further down leave their objects for the destructor.
    if (!Bubble->Init(this)) {
        delete Bubble;
        Bubble = nullptr;
        return false;
    }
    if (!Scene->FlareSet) return false;
    for (DFlare** f : {&EmitterA, &EmitterB}) {
        *f = DFlare::Create(Scene->FlareSet);
        if (!*f) return false;
        (*f)->SetType(false, 10);
        const float a[4] = {0.8f, 0.9f, 1.0f, 1.0f}, b[4] = {0, 0, 1.0f, 1.0f};
        std::memcpy((*f)->ColorA, a, sizeof a);
        std::memcpy((*f)->ColorB, b, sizeof b);
        if (Fortress) (*f)->ColorA[0] += 0.2f, (*f)->ColorB[0] += 0.2f;
    }
    // A bubble takes 1 / 0.7, about 1.4 seconds, to fade in or out, against half a second at the
    // rate Init sets.
    FadeRate = 0.7f;
    // The matrices from before used the ship's box; with Bubble and Radius set they must be
    // rebuilt at the bubble's size.
    UpdateMatrices();
    return true;
}

SShield::~SShield() {
    if (EmitterA) EmitterA->Release();
    if (EmitterB) EmitterB->Release();
    EmitterA = EmitterB = nullptr;
    delete Bubble;
    Bubble = nullptr;
    if (Layers)
        for (int i = 0; i < LayerCount; ++i)
            if (Layers[i].Texture) Layers[i].Texture->Release();
    delete[] Layers;
    Layers = nullptr;
    ReleaseFxBuffer(PatchVertices);
    ReleaseFxBuffer(PatchIndices);
    delete[] PatchPositions;
    PatchPositions = nullptr;
    // Another shield may have taken over the ship since, and its link must stay.
    if (Ship && Ship->Shield == this) Ship->Shield = nullptr;
    BubbleIsect = nullptr;  // the entity deletes its intersector
}

void SShield::LinkShip(SEntity* parent) {
    // The old ship is let go before the new one is linked. A null parent, or one that is not a
    // ship, leaves the shield without a ship.
    if (Ship && Ship->Shield == this) Ship->Shield = nullptr;
    Ship = parent && parent->Type == ENT_SHIP ? static_cast<SShip*>(parent) : nullptr;
    if (Ship) Ship->Shield = this;
}

void SShield::SetParent(SEntity* parent) {
    SEntity::SetParent(parent);
    LinkShip(parent);
    UpdateMatrices();
}

bool SShield::Prepare() {
    UpdateMatrices();
    return true;
}

void SShield::UpdateMatrices() {
    // A ship still at the identity counts as not placed yet, and the matrices keep their last
    // values. Render relies on this when it tests World for zero.
    if (!Ship || IsIdentityMatrix(Ship->World)) return;
    if (Bubble) {
        World = MultiplyMatrix(UniformScalingMatrix(Radius), Ship->World);
        // The exact inverse of World, built in reverse order: world to ship first, then 1 /
        // Radius, so that surface points get length 1.
        WorldToShield = MultiplyMatrix(Ship->GetWorldInverse(), UniformScalingMatrix(1.0f / Radius));
        if (BubbleIsect) {
            BubbleIsect->VolumeToWorld = World;
            BubbleIsect->WorldToVolume = WorldToShield;
            BubbleIsect->Centre = MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]);
        }
    } else {
        const float s = Ship->ShieldScale;
        World = MultiplyMatrix(UniformScalingMatrix(s), Ship->GetBoxToWorld());
        // A scale of zero would divide by zero; it gives a zero matrix instead.
        WorldToShield = MultiplyMatrix(Ship->GetWorldToBox(), UniformScalingMatrix(s != 0 ? 1.0f / s : 0.0f));
        // static_cast does not check the type: a ship with a patch shield must carry an
        // SSphericIsect or no intersector.
        if (auto* isect = static_cast<SSphericIsect*>(Ship->Intersector)) {
            isect->VolumeToWorld = World;
            isect->WorldToVolume = WorldToShield;
            isect->Centre = MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]);
        }
    }
    WorldPos = MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]);
}

// ============================================================================
// SShield: hits
// ============================================================================

void SShield::HitAngles(const Vector3& point, float* latitude, float* longitude) const {
    // Longitude 0 is +z and latitude rises towards +y, as in the patch and the bubble nodes: the
    // direction (1, 0, 0) gives latitude 0 and longitude pi / 2. The clamp keeps a rounding error
    // just above 1 from making asin return NaN.
    const Vector3 v = NormalizedVector(TransformCoord(point, WorldToShield));
    *latitude = std::asin(std::fmin(std::fmax(v.y, -1.0f), 1.0f));
    *longitude = std::atan2(v.x, v.z);
}

// Takes the first free slot and returns null if none is left or the layer does not exist. Angles
// are latitude, longitude and roll; null picks them at random. A strength above 0 makes a strong
// hit, 0 a faint shimmer, and UsedHits and StrongHits count them until ClearHit.
ShieldHit* SShield::AddHit(int layer, float strength, const float* angles) {
    if (layer < 0 || layer >= LayerCount) return nullptr;
    ShieldHit* h = nullptr;
    for (ShieldHit& s : Hits)
        if (!s.Used) {
            h = &s;
            break;
        }
    if (!h) return nullptr;
    float p, y, r;
    if (angles) {
        p = angles[0], y = angles[1], r = angles[2];
    } else {
        p = VisualRandomBetween(-kPi / 2, kPi / 2), y = VisualRandomBetween(-kPi, kPi), r = VisualRandomBetween(-kPi, kPi);
    }
    const float cp = std::cos(p), sp = std::sin(p), cy = std::cos(y), sy = std::sin(y), cr = std::cos(r),
                sr = std::sin(r);
    Matrix4& o = h->Orientation;
    o = IdentityMatrix();
    o.m[0][0] = cr * cy + sy * sp * sr, o.m[0][1] = -sr * cp, o.m[0][2] = cy * sp * sr - cr * sy;
    o.m[1][0] = sr * cy - sy * sp * cr, o.m[1][1] = cr * cp, o.m[1][2] = -sr * sy - cy * sp * cr;
    // The third row is where +z ends up, so the patch centre lands at latitude p and longitude y,
    // while r only rolls the patch about that axis. With p = 0 and y = pi / 2 the row is (1, 0,
    // 0).
    o.m[2][0] = sy * cp, o.m[2][1] = sp, o.m[2][2] = cy * cp;
    const ShieldLayer& L = Layers[layer];
    const float t = VisualRandomBetween(0, 1);
    // One t serves all channels, so the colour stays on the line between the layer's two colours.
    for (int i = 0; i < 4; ++i) h->Colour[i] = L.ColorA[i] + (L.ColorB[i] - L.ColorA[i]) * t;
    h->StartFrame = int32_t(float(VisualRand15()) * 32.0f / 32768.0f);
    h->Layer = layer;
    h->Strength = strength;
    h->Age = h->AnimTime = 0;
    if (strength > 0) {
        ++StrongHits;
        // Strength 3 gives k = 0.6: a channel of 0.5 moves to 0.8 and the hit lasts 0.6 seconds.
        // From strength 10 on, the duration stays at 2.
        const float k = 0.2f * strength;
        for (int i = 0; i < 4; ++i) h->Colour[i] += (1.0f - h->Colour[i]) * k;
        h->Duration = k > 2.0f ? 2.0f : k;
    } else {
        h->Duration = VisualRandomBetween(0.5f, 2.0f);
    }
    ++UsedHits;
    h->Used = 1;
    return h;
}

void SShield::ClearHit(ShieldHit& h) {
    if (!h.Used) return;
    --UsedHits;
    // Uses the same test as AddHit, so Strength must not cross zero while the slot is in use or
    // StrongHits drifts.
    if (h.Strength > 0) --StrongHits;
    h = ShieldHit{};
}

void SShield::Hit(float strength, const Vector3& point, int layer) {
    // Hits leave no mark while the shield is still fading in or out.
    if (Fade > 0) return;
    if (Bubble) {
        Bubble->Ripple(strength, point);
        return;
    }
    Shimmer();
    float lat, lon;
    HitAngles(point, &lat, &lon);
    const float spread = 30.0f * kPi / 180.0f;
    // Up to three patches scatter within 30 degrees of the hit in latitude and longitude. The cap
    // of 10 strong hits is tested before each, so with 9 active only one is added.
    for (int i = 0; i < 3 && StrongHits < 10; ++i) {
        const float a[3] = {lat + VisualRandomBetween(-spread, spread), lon + VisualRandomBetween(-spread, spread), VisualRandomBetween(-kPi, kPi)};
        AddHit(layer, strength, a);
    }
}

// Marks the exact point with a single patch and no shimmer; a bubble gets a fifth of the strength.
void SShield::Penetrate(float strength, const Vector3& point, int layer) {
    if (Fade > 0) return;
    if (Bubble) {
        Bubble->Ripple(strength * 0.2f, point);
        return;
    }
    if (StrongHits >= 10) return;
    float a[3];
    HitAngles(point, &a[0], &a[1]);
    a[2] = VisualRandomBetween(-kPi, kPi);
    AddHit(layer, strength, a);
}

// Keeps a faint glow over the whole shield by topping the used slots up to 10 with random weak
// hits. Strong hits count towards the 10.
void SShield::Shimmer() {
    if (Bubble) return;
    for (ShieldHit& h : Hits)
        if (h.Used && h.Strength == 0) h.Age = 0;
    if (UsedHits >= 10) return;
    float total = 0;
    for (int i = 0; i < LayerCount; ++i) total += Layers[i].Weight;
    if (!(total > 0)) return;
    while (UsedHits < 10) {
        // Picks a layer in proportion to its weight: with weights 1 and 3, r = 0.5 falls to layer
        // 0 and r = 2 to layer 1. If no layer matches or no slot is free, the loop ends rather
        // than spin.
        const float r = VisualRandomBetween(0, total);
        float sum = 0;
        int layer = -1;
        for (int i = 0; i < LayerCount; ++i) {
            if (Layers[i].Weight <= 0) continue;
            sum += Layers[i].Weight;
            if (r < sum) {
                layer = i;
                break;
            }
        }
        if (layer < 0 || !AddHit(layer, 0, nullptr)) break;
    }
}

// ============================================================================
// SShield: update and drawing
// ============================================================================

void SShield::Update(float dt) {
    if (Bubble) {
        // The emitters go dark first, so the early return for an invisible ship leaves none
        // burning.
        if (EmitterA) EmitterA->Visible = 0;
        if (EmitterB) EmitterB->Visible = 0;
    }
    if (Ship) {
        if (!Ship->Visible) return;
        if (Ship->WorldChanged) UpdateMatrices();
    }
    // PreviousFlash is stored after the decay below, so a difference here means that someone set
    // Flash since the last update, not that it faded.
    if (Fade > 0 || Flash != PreviousFlash) Shimmer();
    const float step = FadeRate * dt;
    if (Shown) {
        Fade = std::fmax(Fade - step, 0.0f);
    } else {
        Fade += step;
        if (Fade >= 1.0f) {
            Fade = 1.0f;
            if (DeleteWhenFaded) {
                // The object is gone after this line, so nothing may touch a member, and the
                // caller must not use the shield after Update.
                delete this;
                return;
            }
        }
    }
    // Flash fades by 1 per second, from 2 at most, and only on a fully raised shield.
    if (Fade == 0) Flash = std::fmin(std::fmax(Flash - dt, 0.0f), 2.0f);
    else Flash = 0;
    PreviousFlash = Flash;
    for (ShieldHit& h : Hits) {
        if (!h.Used) continue;
        h.Age += dt;
        h.AnimTime += dt;
        // Strong hits go as soon as a fade begins. Weak ones stay until Fade reaches 1, because
        // Shimmer keeps restarting their Age.
        if (Fade >= 1.0f || (h.Strength > 0 && Fade > 0) || h.Age >= h.Duration) ClearHit(h);
    }
    if (!Bubble) return;
    if (Ship) {
        // The positions must be set before Bubble->Update, which pulls the poles of the bubble to
        // them.
        if (EmitterA) EmitterA->Position = TransformCoord(Ship->EmitterA, Ship->World);
        if (EmitterB) EmitterB->Position = TransformCoord(Ship->EmitterB, Ship->World);
    }
    if (EmitterA) EmitterA->Visible = 1;
    if (EmitterB) EmitterB->Visible = 1;
    Bubble->Update(dt);
    if (Fade < 1.0f) {
        if (Fortress) {
            // The dome collapses from its huge size onto the station while it
            // is raised (fade 1 -> 0).
            Radius = std::pow(Fade, 10.0f) * 180000.0f + 2000.0f;
            // The radius is 182000 at fade 1 but only about 2176 at fade 0.5. It changes without
            // the ship moving, so the matrices are rebuilt here.
            UpdateMatrices();
        }
        // Requiring dt > 0 stops the flicker while time stands still.
        if (FirstRenderPass() && dt > 0) FlickerOn = !FlickerOn;
        if (EmitterA) EmitterA->Visible = 1;
        // The bubble surface reaches the far pole at fade 0.2, and that is when the second emitter
        // lights.
        if (EmitterB) EmitterB->Visible = Fade < 0.2f;
        const float size = FlickerOn ? 5000.0f : 4000.0f;
        if (EmitterA) {
            EmitterA->Size = size;
            // Falls from 5 times the size at fade 1 to almost nothing at 0.8, then returns to
            // normal size.
            if (Fade > 0.8f) EmitterA->Size *= (Fade - 0.8f) / 0.2f * 5.0f;
        }
        if (EmitterB) {
            EmitterB->Size = size;
            if (EmitterB->Visible && Fade > 0) EmitterB->Size *= Fade / 0.2f * 5.0f;
        }
    } else {
        if (EmitterA) EmitterA->Visible = 0;
        if (EmitterB) EmitterB->Visible = 0;
    }
}

void SShield::PreRender() { Renderable = 1; }

void SShield::Render() {
    if (Scene->ShadowMapPass || !DisplayFilter.Allows(kDisplayFilterShields)) return;
    // A patch shield is drawn only along with its ship's full model; a bubble needs just a visible
    // ship.
    if (Ship && (!Ship->Visible || (!Bubble && (!Ship->Renderable || Ship->DrawAsPoint)))) return;
    if (Fade >= 1.0f) return;
    // Not placed yet (its ship never left the identity placement).
    if (IsZeroMatrix(World)) return;
    GfxDevice* d = DS->Device;
    if (!d) return;
    FxFogScope fog(d);
    FxBeginAdditive(DS, true, GFXBLEND_ONE);
    DS->SetFVF(kFxLitFvf);
    DS->SetStreamSource(PatchVertices, sizeof(FxLitVertex));
    DS->SetIndices(PatchIndices);
    for (ShieldHit& h : Hits)
        if (h.Used) h.Render(this);
    // Comes after the hits because it replaces the stream and indices they share. It relies on the
    // vertex format and blending set above.
    if (Bubble) Bubble->Render();
    FxEndAdditive(DS);
    d->SetTexture(0, nullptr);
}

void ShieldHit::Render(SShield* s) {
    DSpace* ds = s->DS;
    GfxDevice* d = ds->Device;
    // Plays 25 frames a second, and the mask wraps at 32: StartFrame 30 after 0.3 seconds gives
    // 37, which is frame 5.
    const int frame = (StartFrame - int(AnimTime * -25.0f)) & 31;
    DTexture* tex = s->Layers[Layer].Texture;
    d->SetTexture(0, tex ? tex->Texture : nullptr);
    // The glow falls with the square of the life left: a weak hit at half its duration adds 0.2 *
    // 0.25 = 0.05.
    const float fadeout = Duration > 0 ? 1.0f - Age / Duration : 0.0f;
    const float base = Strength != 0 ? Strength : 0.2f;
    float intensity = 0.3f * s->Flash + 0.1f * s->Fade + base * fadeout * fadeout;
    if (s->Ship) intensity *= s->Ship->Opacity;
    float c[4];
    std::memcpy(c, Colour, sizeof c);
    if (s->Flash != 0) {
        const float w = std::fmin(s->Flash, 1.0f);
        for (float& x : c) x += (1.0f - x) * w;
    }
    const uint32_t diffuse = FxPack(c[0] * intensity, c[1] * intensity, c[2] * intensity, c[3]);
    // The texture holds 8 columns by 4 rows of frames: frame 13 is column 5, row 1, so it starts
    // at (0.625, 0.25).
    const float cu = float(frame & 7) * 0.125f, cv = float(frame >> 3) * 0.25f;
    void* p = nullptr;
    if (!s->PatchVertices) return;
    // All hits share this one buffer. Discarding it for each hit gives fresh memory, so patches
    // already queued keep their own vertices.
    ds->LockVertexBuffer(s->PatchVertices, 0, 0, &p, GFXLOCK_DISCARD,
                         "S->DS->LockVertexBuffer(S->Vertices, 0, 0, (void**)&V, D3DLOCK_DISCARD)");
    auto* v = static_cast<FxLitVertex*>(p);
    const int n = s->PatchCells + 1;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j, ++v) {
            const Vector3& q = s->PatchPositions[i * n + j];
            v->x = q.x, v->y = q.y, v->z = q.z;
            v->diffuse = diffuse;
            v->specular = 0;
            v->u = cu + float(j) * 0.125f / float(s->PatchCells);
            v->v = cv + float(i) * 0.25f / float(s->PatchCells);
        }
    s->PatchVertices->Buffer->Unlock();
    Matrix4 w = MultiplyMatrix(Orientation, s->World);
    if (s->Fade != 0 || s->Flash != 0) {
        // Widens the patch sideways before it is turned into place: 5 times at fade 1, twice at
        // flash 2.
        const float k = 1.0f + 4.0f * s->Fade + 0.5f * s->Flash;
        w = MultiplyMatrix(ScalingMatrix(k, k, 1.0f), w);
    }
    ds->SetWorldTransform(w);
    ds->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(s->PatchVertexCount), 0,
                             uint32_t(s->PatchTriangleCount));
}

// ============================================================================
// ShieldBubble
// ============================================================================

bool ShieldBubble::Init(SShield* shield) {
    Shield = shield;
    DS = shield->DS;
    Texture = DTexture::GetTexture(DS, "fx\\fortshield");
    if (!Texture) {
        LogPrint("the shield bubble needs the texture \"fx\\fortshield\"");
        return false;
    }
    Nodes = new ShieldNode[kNodes]();
    for (int i = 0; i <= kRings; ++i) {
        const float lat = -kPi / 2 + float(i) * kPi / float(kRings);
        // Leaves most of the sphere alone but shrinks it sharply near the poles: the factor is 1
        // at 45 degrees, about 0.63 at 80 and 0.2 at the pole itself.
        const float squash = 0.2f + 0.8f * (1.0f - std::pow(std::fabs(std::sin(lat)), 50.0f));
        for (int j = 0; j < kColumns; ++j) {
            const float lon = float(j) * 2.0f * kPi / float(kColumns);
            ShieldNode& n = Node(i, j);
            n.x = std::sin(lon) * std::cos(lat) * squash;
            n.y = std::sin(lat) * squash;
            n.z = std::cos(lon) * std::cos(lat) * squash;
            n.Latitude = lat;
            n.Longitude = lon;
        }
    }
    Written = new FxLitVertex[kVertices]();
    if (!DS->Device) return true;
    Vertices = CreateFxVertices(DS, kFxLitFvf, sizeof(FxLitVertex), kVertices);
    std::vector<uint16_t> idx(size_t(kTriangles) * 3);
    // Rows have one vertex more than columns, because the seam is stored twice with different
    // texture coordinates.
    GridIndices(kRings, kColumns, kColumns + 1, idx.data());
    Indices = CreateFxIndices(DS, idx.data(), uint32_t(idx.size()));
    return Vertices && Indices;
}

ShieldBubble::~ShieldBubble() {
    if (Texture) Texture->Release();
    Texture = nullptr;
    ReleaseFxBuffer(Vertices);
    ReleaseFxBuffer(Indices);
    delete[] Nodes;
    delete[] Written;
}

// Adds a whirl around the point: each node is moved at right angles to its offset from it. A push
// goes into pu and pv, a force that lasts until ClearPushes; otherwise it is a single kick to the
// velocity.
void ShieldBubble::Swirl(float strength, const Vector3& point, bool push) {
    float p0, y0;
    Shield->HitAngles(point, &p0, &y0);
    const float factor = push ? 0.1f : 0.3f;
    const float quarter = kPi / 2;
    for (int k = 0; k < kNodes; ++k) {
        ShieldNode& n = Nodes[k];
        const float dlat = n.Latitude - p0;
        // Takes the short way round: longitudes 3.0 and -3.0 differ by 6.0, which becomes -0.28.
        float dlon = std::fmod(n.Longitude - y0 + kPi, 2.0f * kPi);
        if (dlon < 0) dlon += 2.0f * kPi;
        dlon -= kPi;
        const float h = dlat * dlat + dlon * dlon;
        // h is a squared distance and a divisor below, so the centre is skipped. The reach ends at
        // h = pi / 2, about 1.25 radians.
        if (h < 0.001f || h / quarter >= 1.0f) continue;
        const float q = h / quarter;
        const float kk = (1.0f - q * q) * strength * factor / h;
        if (push) n.pu += -dlat * kk, n.pv += dlon * kk;
        else n.vu += -dlat * kk, n.vv += dlon * kk;
    }
}

void ShieldBubble::Ripple(float strength, const Vector3& point) { Swirl(strength, point, false); }
void ShieldBubble::Push(float strength, const Vector3& point) { Swirl(strength, point, true); }

// Pushes add up over calls, so they must be cleared here before a new set replaces the old.
void ShieldBubble::ClearPushes() {
    if (!Nodes) return;
    for (int i = 0; i < kNodes; ++i) Nodes[i].pu = Nodes[i].pv = 0;
}

void ShieldBubble::StepWave(float dt, int shownRings) {
    // The pole rings lack a neighbour on one side and are left out. Velocities for the whole grid
    // come from the old displacements before the second loop moves any, so the order of nodes does
    // not matter.
    for (int i = 1; i < kRings; ++i)
        for (int j = 0; j < kColumns; ++j) {
            ShieldNode& n = Node(i, j);
            const ShieldNode* nb[4] = {&Node(i, (j + kColumns - 1) % kColumns), &Node(i, (j + 1) % kColumns),
                                       &Node(i - 1, j), &Node(i + 1, j)};
            float fu = n.pu, fv = n.pv;
            for (const ShieldNode* o : nb) fu += o->du - n.du, fv += o->dv - n.dv;
            n.vu += fu * dt * 10.0f;
            n.vv += fv * dt * 10.0f;
            n.Stress = fu * fu + fv * fv;
            n.PushEnergy = 0.2f * (n.pu * n.pu + n.pv * n.pv);
        }
    // Equals exp(-dt), so splitting a frame into parts damps it by the same total factor.
    const float damping = 1.0f / std::exp(dt);
    for (int i = 0; i <= kRings; ++i)
        for (int j = 0; j < kColumns; ++j) {
            ShieldNode& n = Node(i, j);
            // Rings near the poles and from the edge of the revealed part onwards get random
            // jitter instead, which keeps feeding small waves into the rest.
            if (1 < i && i < shownRings - 1) {
                n.du = (n.du + n.vu * dt) * damping;
                n.dv = (n.dv + n.vv * dt) * damping;
            } else {
                n.du = VisualRandomBetween(-0.2f, 0.2f);
                n.dv = VisualRandomBetween(-0.2f, 0.2f);
            }
        }
}

void ShieldBubble::Update(float dt) {
    const float fade = Shield->Fade;
    if (fade >= 1.0f) return;
    // The surface grows from the first pole, fast at first: fade 0.8 gives 0.5 and 20 rings, fade
    // 0.2 gives all 40.
    const float reveal = std::sqrt(std::fmin((1.0f - fade) / 0.8f, 1.0f));
    const int shownRings = int(40.0f * reveal);
    const float hidden = 1.0f - reveal;
    // The wave is stepped explicitly: it stays stable only for short steps,
    // so a long frame (a slow machine, a pause ending) runs in parts.
    const int parts = dt > kMaxWaveStep ? int(std::ceil(dt / kMaxWaveStep)) : 1;
    for (int k = 0; k < parts; ++k) StepWave(dt / float(parts), shownRings);
    Vector3 poleA = MakeVector(0, -1, 0), poleB = MakeVector(0, 1, 0);
    if (Shield->EmitterA) poleA = TransformCoord(Shield->EmitterA->Position, Shield->WorldToShield);
    if (Shield->EmitterB) poleB = TransformCoord(Shield->EmitterB->Position, Shield->WorldToShield);
    UScroll = std::fmod(UScroll + 0.02f * dt, 1.0f);
    VScroll = std::fmod(VScroll + 0.03f * dt, 1.0f);
    const bool flicker = Shield->FlickerOn;
    FxLitVertex* v = Written;
    for (int i = 0; i <= kRings; ++i)
        for (int j = 0; j <= kColumns; ++j, ++v) {
            // The last column repeats node 0 but keeps its own j for u, so the texture runs on
            // across the seam.
            const ShieldNode& n = Node(i, j % kColumns);
            if (i > shownRings) {
                // Black adds nothing in additive drawing, which hides the rings not yet revealed.
                v->diffuse = 0;
            } else {
                const float e = std::fmin(n.Stress, 1.0f);
                float c[4] = {0.4f * e, 0.67f * e + 0.03f, 0.9f * e + 0.1f, 1.0f};
                // Pushed nodes turn towards yellow, but only in every other flicker state, so they
                // blink.
                if (n.PushEnergy > 0 && flicker) {
                    const float f = std::fmin(n.PushEnergy, 1.0f);
                    c[0] += (1 - c[0]) * f, c[1] += (1 - c[1]) * f, c[3] += (1 - c[3]) * f;
                    c[2] -= c[2] * f;
                }
                if (Shield->Fortress) c[0] += 0.1f, c[2] -= 0.05f;
                v->diffuse = FxPack(c[0], c[1], c[2], c[3]);
            }
            // The end rings collapse onto the emitters, drawing the surface out to a tip at each.
            const Vector3 p = i == 0 ? poleA : (i == kRings ? poleB : MakeVector(n.x, n.y, n.z));
            v->x = p.x, v->y = p.y, v->z = p.z;
            v->specular = 0;
            v->u = (float(j) + n.du) * 0.025f + UScroll;
            v->v = (float(i) + n.dv) * 0.05f + VScroll + hidden;
        }
    if (!Vertices) return;
    void* p = nullptr;
    DS->LockVertexBuffer(Vertices, 0, 0, &p, GFXLOCK_DISCARD,
                         "DS->LockVertexBuffer(Vertices, 0, 0, (void**)&V, D3DLOCK_DISCARD)");
    std::memcpy(p, Written, sizeof(FxLitVertex) * kVertices);
    Vertices->Buffer->Unlock();
}

void ShieldBubble::Render() {
    if (Shield->Fade >= 1.0f || !Vertices || !DS->Device) return;
    GfxDevice* d = DS->Device;
    DS->SetWorldTransform(Shield->World);
    d->SetTexture(0, Texture ? Texture->Texture : nullptr);
    // Scrolling takes u and v past 1, so the texture must repeat; clamping is set again after the
    // draw.
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_WRAP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_WRAP);
    DS->SetStreamSource(Vertices, sizeof(FxLitVertex));
    DS->SetIndices(Indices);
    DS->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, kVertices, 0, kTriangles);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
}
