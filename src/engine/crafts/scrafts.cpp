/*
 * Builds ship models from a mesh and animates their lamps, engines and trail. Init walks the
 * mesh's markers and batches and creates lamp and booster children, which link themselves into
 * lists on their owner and unlink themselves when deleted. Each update the craft measures its
 * motion, the boosters turn that into flames and glow and leave a thrust request on the craft, and
 * the craft's update consumes the request to drive the trail. The ship adds an intersector that
 * follows its bounding box.
 */
#include "engine/crafts/scrafts.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dutils.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/scene/picking.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"

namespace {

constexpr const char* kScraftsShownFile = "_engine/scrafts";

// Drops an effect entity at once, whatever references it still holds.
void DropEffect(SEfx*& e) {
    if (!e) return;
    e->RefCount = 0;
    e->Release();
    e = nullptr;
}

}  // namespace

// ============================================================================
// SBody
// ============================================================================

bool SBody::Init(SScene* scene, SEntity* parent, DMesh* mesh, bool lampsEnabled, int32_t type) {
    const bool ok = SMesh::Init(scene, mesh, parent, type);
    QASSERT_AT(ok, "SMesh::Init(S, Mesh, Parent, typ)", kScraftsShownFile, __LINE__);
    // Emptied before the loop below, because each lamp appends itself to this list in its own
    // Init.
    Lamps = {};
    LampsEnabled = lampsEnabled;
    if (!lampsEnabled || !mesh) return true;
    for (DMeshPart* part = mesh->Parts; part; part = part->Next)
        for (DMeshMarker* m = part->Markers; m; m = m->Next) {
            if (strcasecmp(m->Kind, "blink") != 0) continue;
            // One lamp for each mesh item that shows the marker's part, so a part used by two
            // items blinks at both places.
            for (SMeshItem* item = FirstItem; item; item = item->NextItem) {
                if (!item->Node || item->Node->Part != part) continue;
                auto* lamp = new SLamp();
                const bool lit = lamp->Init(this, item, m);
                QASSERT_AT(lit, "L->Init(this, I, M)", kScraftsShownFile, __LINE__);
            }
        }
    return true;
}

// An empty or null name gives a null mesh instead of a failure; only a mesh that cannot be
// obtained returns false, and then Init has not run.
bool SBody::InitByName(SScene* scene, SEntity* parent, const char* meshName, int32_t type) {
    DMesh* m = meshName && meshName[0] ? GetMesh(scene->DS, meshName) : DMesh::CreateNull(scene->DS);
    if (!m) return false;
    Init(scene, parent, m, true, type);
    m->Release();
    return true;
}

// Each deleted lamp takes itself off the list, which moves First on and ends the loop. This has to
// happen while the list still exists, since the lamp destructor walks it.
SBody::~SBody() {
    while (Lamps.First) delete Lamps.First;
}

void SBody::Update(float dt) {
    SMesh::Update(dt);
    StepLampSignal(dt);
}

void SBody::SetLampSignal(const char* text) {
    LampSignal = text ? text : "";
    SignalLampOn = 0;
    SignalCursor = 0;
    SignalTimer = 0;
}

void SBody::ClearLampSignal() {
    LampSignal.clear();
    SignalLampOn = 0;
}

// The timer counts down the current stage and at most one stage changes per call. For "12" the
// lamps are lit 0.15 s, dark 0.15 s, lit 0.5 s, dark 0.15 s, then start over. Time overshot in a
// long step is dropped, not carried into the next stage.
void SBody::StepLampSignal(float dt) {
    constexpr float kGap = 0.15f, kShort = 0.15f, kLong = 0.5f, kPause = 1.0f;
    if (LampSignal.empty()) return;
    SignalTimer -= dt;
    if (SignalTimer > 0) return;
    // The cursor already moved on when this flash began, so only the gap is left to start. Dark
    // characters never come through here and get no extra gap.
    if (SignalLampOn) {
        SignalLampOn = 0;
        SignalTimer = kGap;
        return;
    }
    if (SignalCursor >= LampSignal.size()) SignalCursor = 0;
    const char c = LampSignal[SignalCursor];
    if (++SignalCursor >= LampSignal.size()) SignalCursor = 0;
    SignalLampOn = c == '1' || c == '2';
    SignalTimer = c == '1' ? kShort : c == '2' ? kLong : kPause;
}

// ============================================================================
// SLamp
// ============================================================================

bool SLamp::Init(SBody* body, SMeshItem* item, DMeshMarker* marker) {
    // On failure Body is still null, so the destructor does not look for the lamp in a list it
    // never joined.
    if (!SEntity::Init(body->Scene, body, ENT_LAMP)) return false;
    Body = body;
    (body->Lamps.Last ? body->Lamps.Last->NextLamp : body->Lamps.First) = this;
    body->Lamps.Last = this;
    ++body->Lamps.Count;
    Item = item;
    Marker = marker;
    LampColour[0] = marker->Params[0], LampColour[1] = marker->Params[1], LampColour[2] = marker->Params[2];
    LampColour[3] = 1.0f;
    LitTime = marker->Params[4];
    DarkTime = marker->Params[5];
    // The lamps shine as flares of the scene's set; a scene made without
    // flares (a movie layer that asks for none) has dark lamps.
    FlareCount = marker->PointCount < 0 || !Scene->FlareSet ? 0 : marker->PointCount;
    // Zero-filled, so the destructor can tell created flares from empty slots if creation stops
    // part way.
    if (FlareCount > 0) Flares = new DFlare*[size_t(FlareCount)]();
    for (int i = 0; i < FlareCount; ++i) {
        Flares[i] = DFlare::Create(Scene->FlareSet);
        QASSERT_AT(Flares[i], "Flares[i] = DFlare::Create(Scene->FlareSet)", kScraftsShownFile, __LINE__);
        Flares[i]->Size = marker->Params[3] * 10000.0f;
        Flares[i]->Visible = 0;
    }
    // A random starting point in the cycle keeps lamps with equal times from blinking in step.
    Phase = VisualRand15Fraction() * (LitTime + DarkTime);
    return true;
}

SLamp::~SLamp() {
    for (int i = 0; i < FlareCount; ++i)
        if (Flares[i]) Flares[i]->Release();
    delete[] Flares;
    Flares = nullptr;
    FlareCount = 0;
    if (Body) {
        // Walks the links themselves, so removing the first lamp needs no special case; prev is
        // kept only to repair Last when the tail goes.
        SLamp** link = &Body->Lamps.First;
        SLamp* prev = nullptr;
        while (*link && *link != this) prev = *link, link = &(*link)->NextLamp;
        if (*link) {
            *link = NextLamp;
            if (Body->Lamps.Last == this) Body->Lamps.Last = prev;
            --Body->Lamps.Count;
        }
    }
}

void SLamp::Update(float dt) {
    SEntity::Update(dt);
    const float period = LitTime + DarkTime;
    // The rhythm stands still while the body is invisible. The period test avoids a division by
    // zero in fmod; with both times 0, Phase stays 0 and counts as lit.
    if (Body->Visible && period > 0) Phase = std::fmod(Phase + dt, period);
}

// Set whatever the body's state, as Render itself decides whether the flares show and also has to
// switch them off.
void SLamp::PreRender() { Renderable = 1; }

void SLamp::Render() {
    // A signal takes the lamps over from their own rhythm.
    const bool lit = Body->HasLampSignal() ? Body->SignalLampOn != 0 : Phase >= DarkTime;
    const bool on = Body->Visible && Body->Renderable && !Body->DrawAsPoint && Body->LampsEnabled && lit;
    // A lamp that has just gone dark passes once more so its flares are hidden; after that it
    // costs nothing until lit again.
    if (!on && !Lit) return;
    for (int i = 0; i < FlareCount; ++i) {
        DFlare* f = Flares[i];
        f->Visible = on;
        if (!on) continue;
        f->Position = TransformCoord(Marker->Points[i], Item->World);
        f->ColorA[0] = LampColour[0] * Body->Opacity;
        f->ColorA[1] = LampColour[1] * Body->Opacity;
        f->ColorA[2] = LampColour[2] * Body->Opacity;
        f->ColorA[3] = LampColour[3];
    }
    Lit = on;
}

// ============================================================================
// SCraft
// ============================================================================

bool SCraft::Init(SScene* scene, DMesh* mesh, bool lampsEnabled, bool boostersEnabled, int32_t type) {
    const bool ok = SBody::Init(scene, nullptr, mesh, lampsEnabled, type);
    QASSERT_AT(ok, "SBody::Init(S, 0, Mesh, Lamps, typ)", kScraftsShownFile, __LINE__);
    // Has to come before CreateBoosters, whose boosters append themselves to this list.
    Boosters = {};
    Rotation = IdentityMatrix();
    CreateBoosters(boostersEnabled);
    EnginePower = 1.0f;
    Inertia = 1000.0f;
    // The first measured update has no valid last position and the second no valid last velocity,
    // so Acceleration is first computed on the third.
    AccelWarmUp = 2;
    return true;
}

bool SCraft::InitByName(SScene* scene, const char* meshName) {
    DMesh* m = meshName && meshName[0] ? GetMesh(scene->DS, meshName) : DMesh::CreateNull(scene->DS);
    if (!m) return false;
    Init(scene, m, true, true, ENT_CRAFT);
    m->Release();
    return true;
}

void SCraft::CreateBoosters(bool pointBoosters) {
    if (!Mesh) return;
    for (DMeshPart* part = Mesh->Parts; part; part = part->Next) {
        // Engine surfaces glow, one booster per batch of every detail level.
        for (DMeshLevel* level = part->Coarsest; level; level = level->Next)
            for (DMeshBatch* b = level->First; b; b = b->Next) {
                if (!b->Engine || b->PrimitiveType != GFXPT_TRIANGLELIST || b->PrimitiveCount < 1) continue;
                // Cross products are summed unnormalised, so larger triangles weigh more and the
                // result is the batch's area-weighted normal.
                Vector3 sum = MakeVector(0, 0, 0);
                for (int t = 0; t < b->PrimitiveCount; ++t) {
                    const int32_t base = b->StartIndex + 3 * t;
                    if (!Mesh->Indices || base + 2 >= Mesh->IndexCount) break;
                    const Vector3 p0 = Mesh->VertexPosition(Mesh->Indices[base]);
                    const Vector3 p1 = Mesh->VertexPosition(Mesh->Indices[base + 1]);
                    const Vector3 p2 = Mesh->VertexPosition(Mesh->Indices[base + 2]);
                    sum = VectorAdd(sum, VectorCross(VectorSub(p1, p0), VectorSub(p2, p0)));
                }
                auto* s = new SBooster();
                s->Init(this);
                s->Surface = b;
                s->Direction = NormalizedVector(sum);
                // Main engines point within about 26 degrees of the model's +z axis.
                s->Main = s->Direction.z > 0.9f;
                s->BoostMark = b->Reflectivity > 0;
            }
        if (!pointBoosters) continue;
        for (DMeshMarker* m = part->Markers; m; m = m->Next) {
            if (strcasecmp(m->Kind, "boosters") != 0) continue;
            // Points come in pairs, position first and then a point on the flame side; a leftover
            // odd point is ignored, so five points make two boosters.
            for (int i = 0; i + 1 < m->PointCount; i += 2) {
                auto* s = new SBooster();
                s->Init(this);
                s->Position = m->Points[i];
                s->Direction = NormalizedVector(VectorSub(m->Points[i], m->Points[i + 1]));
                s->Size = m->Params[3];
                s->Main = s->Direction.z > 0.9f;
                s->BoostMark = s->Main && m->Params[4] < 1.0f;
                s->Always = m->Params[10] != 0;
            }
        }
    }
}

SCraft::~SCraft() {
    DropEffect(Trail);
    while (Boosters.First) delete Boosters.First;
}

void SCraft::ReleaseTrail() {
    DropEffect(Trail);
    // Forgetting the definition makes the next thrust build a new trail even if TrailDef has not
    // changed.
    CurrentTrailDef = nullptr;
}

void SCraft::Update(float dt) {
    SBody::Update(dt);
    if (WorldChanged) {
        Rotation = World;
        // Clears the translation row, leaving a matrix that turns booster directions into world
        // space.
        Rotation.m[3][0] = Rotation.m[3][1] = Rotation.m[3][2] = 0;
    }
    if (MeasureMotion) {
        if (dt != 0) {
            Velocity = VectorScale(VectorSub(WorldPos, LastPosition), 1.0f / dt);
            if (AccelWarmUp > 0) --AccelWarmUp;
            else Acceleration = VectorScale(VectorSub(Velocity, LastVelocity), 1.0f / dt);
        } else {
            // No rate can be taken over zero time. Velocity is kept, and the warm-up restarts
            // because the position stored below may include a jump.
            AccelWarmUp = 2;
        }
        LastPosition = WorldPos;
        LastVelocity = Velocity;
    }
    Flicker = std::fmin(std::fmax(Flicker - dt, 0.0f), 2.0f);
    // Thrust rises at once and falls by 0.3 per second: from 0.9 with no further request it
    // reaches 0.6 after one second and 0 after three, when the trail is released.
    ThrustLevel = std::fmax(ThrustRequest, ThrustLevel - 0.3f * dt);
    // Cleared after use so the boosters must ask again for every update.
    ThrustRequest = 0;
    if (ThrustLevel <= 0) {
        ReleaseTrail();
    } else if (TrailDef != CurrentTrailDef) {
        // Definitions are compared by address, so editing one in place does not rebuild a running
        // trail. A null TrailDef just removes the trail.
        DropEffect(Trail);
        CurrentTrailDef = TrailDef;
        if (TrailDef) {
            Trail = SEfx::CreateFromDesc(Scene, *TrailDef, 1.0f);
            if (Trail) Trail->AddRef();
            else CurrentTrailDef = nullptr;  // tried again next update
        }
    }
    if (Trail) {
        GetBoxToWorld();
        Trail->SetPosition(BoxCentre);
        // At thrust 0.5 the size factor is 0.75 and the pitch 0.475; at thrust 1 both are 1.
        Trail->Magnitude = TrailScale * EnginePower * (ThrustLevel * 0.5f + 0.5f);
        Trail->SoundPitch = std::fmin(ThrustLevel * ThrustLevel * 0.7f + 0.3f, 1.5f);
    }
}

void SCraft::Render() {
    // Glow is stored in the mesh's batch, not in the craft, so it is written right before drawing;
    // another craft using the same mesh would overwrite it.
    for (SBooster* b = Boosters.First; b; b = b->NextBooster)
        if (b->Surface) b->Surface->Glow = GfxColorValue{b->GlowColour[0], b->GlowColour[1], b->GlowColour[2], b->GlowColour[3]};
    SMesh::Render();
}

// ============================================================================
// SBooster
// ============================================================================

bool SBooster::Init(SCraft* craft) {
    const bool ok = SEntity::Init(craft->Scene, craft, ENT_BOOSTER);
    QASSERT_AT(ok, "SEntity::Init(C->Scene, C, 73)", kScraftsShownFile, __LINE__);
    Craft = craft;
    (craft->Boosters.Last ? craft->Boosters.Last->NextBooster : craft->Boosters.First) = this;
    craft->Boosters.Last = this;
    ++craft->Boosters.Count;
    return true;
}

SBooster::~SBooster() {
    ReleaseFlame();
    if (!Craft) return;
    SBooster** link = &Craft->Boosters.First;
    SBooster* prev = nullptr;
    while (*link && *link != this) prev = *link, link = &(*link)->NextBooster;
    if (*link) {
        *link = NextBooster;
        if (Craft->Boosters.Last == this) Craft->Boosters.Last = prev;
        --Craft->Boosters.Count;
    }
}

void SBooster::ReleaseFlame() { DropEffect(Flame); }

void SBooster::GoOff() {
    ReleaseFlame();
    // Makes a main point booster wait out its relight delay before it burns again.
    WasOff = 1;
    GlowColour[0] = GlowColour[1] = GlowColour[2] = 0;
    GlowColour[3] = 1;
}

void SBooster::Update(float dt) {
    SEntity::Update(dt);
    SCraft* c = Craft;
    // Always lifts only the Renderable and point-drawing tests. Main engines form two sets, of
    // which the boost-marked one burns only in boost mode and the other only outside it; the
    // direct comparison needs BoostMode to be exactly 0 or 1.
    if (!c->Visible || (!Always && (!c->Renderable || c->DrawAsPoint)) || c->EnginePower < 0.05f ||
        c->Inertia <= 0 || (Main && BoostMark != c->BoostMode)) {
        GoOff();
        return;
    }
    if (c->FlameDef != Def) {
        ReleaseFlame();
        Def = c->FlameDef;
    }
    if (!Surface) WorldPosition = TransformCoord(Position, c->World);
    const Vector3 d = TransformNormal(Direction, c->Rotation);
    float m;
    if (Main && c->EnginesForcedOn) {
        m = 1.0f;
    } else {
        // Acceleration along the booster counts fully and speed a tenth as much: with Inertia
        // 1000, acceleration 500 and speed 2000 give 0.5 + 0.2 = 0.7. Moving against its direction
        // weakens a main engine but is ignored for the others.
        m = VectorDot(c->Acceleration, d) / c->Inertia;
        const float v = VectorDot(c->Velocity, d);
        if (Main || v > 0) m += v / (c->Inertia * 10.0f);
    }
    const float o0 = (0.8f + float(VisualRand15()) * 0.4f / 32768.0f) * c->Flicker;
    if (m <= 0) {
        WasOff = 1;
        ReleaseFlame();
        Glow(0.0f, o0, dt);
        return;
    }
    if (m > 1) m = 1;
    if (!Surface) {
        // After being off, a main flame waits one second, and the update that uses up the delay
        // still returns. With steps of 0.25 s, four updates pass and the fifth lights it. WasOff
        // starts at 0, so a new booster has no delay.
        if (Main && WasOff) {
            WasOff = 0;
            RelightDelay = 1.0f;
        }
        if (RelightDelay > 0) {
            RelightDelay -= dt;
            return;
        }
        // The strongest booster sets the request, not the sum; boosters that are not main count
        // half.
        c->ThrustRequest = std::fmax(c->ThrustRequest, Main ? m : m * 0.5f);
        if (!Flame && Def) {
            // Edited as a copy because the definition belongs to the craft's owner and may serve
            // other boosters.
            EffectDef copy = *Def;
            if (!(Always && c->TrailOnBoosters)) copy.Snake.Texture = 0;
            Flame = SEfx::CreateFromDesc(Scene, copy, c->FlameScale * Size);
            // Flame stays null, so creation is tried again on the next update.
            if (!Flame) return;
            Flame->AddRef();
            Flame->Desc.Strip.Length *= Flame->Magnitude;
            std::memcpy(Flame->ModColor, c->FlameColours[0], sizeof Flame->ModColor);
            std::memcpy(Flame->ModColorB, c->FlameColours[1], sizeof Flame->ModColorB);
        }
        if (Flame && Always && c->TrailOnBoosters && Def)
            Flame->NodeVelocity = VectorAdd(
                VectorSub(c->Velocity, VectorScale(d, (m * 0.5f + 0.5f) * Def->Snake.Speed)), c->TrailOffset);
    }
    const float o = m + o0;
    if (Flame) {
        Flame->Strength = o;
        Flame->Brightness = c->EnginePower;
        Flame->SetPosition(WorldPosition);
        // The flame reaches backwards, against the thrust direction, and lengthens with thrust and
        // flicker: m 0.5 and o0 1 stretch it to 1.5 strip lengths.
        Flame->EndPosition = VectorSub(WorldPosition, VectorScale(d, Flame->Desc.Strip.Length * o));
    }
    Glow(m, o, dt);
}

void SBooster::Glow(float m, float o, float dt) {
    if (!Surface) return;
    if (!Def || Def->Flare.Type == 0) {
        GlowColour[0] = GlowColour[1] = GlowColour[2] = 0;
        GlowColour[3] = 1;
        return;
    }
    const EfxFlarePart& f = Def->Flare;
    // The phase runs from 0 to 2 and wraps, faster with more output: at o = 1 it advances 11 per
    // second, or 5.5 flickers.
    FlickerPhase = std::fmod((o * 10.0f + 1.0f) * dt + FlickerPhase, 2.0f);
    float base[4];
    if (f.Heat > 0) {
        // Heat only selects this branch; the colour comes from HeatB, at 70 % with no thrust and
        // 100 % at full thrust.
        const float t = f.HeatB * (0.7f + 0.3f * m);
        const DColor c = f.Planck ? PlanckColor(t) : HeatToColor(t);
        base[0] = c.r, base[1] = c.g, base[2] = c.b, base[3] = c.a;
    } else {
        for (int i = 0; i < 4; ++i) base[i] = f.ColorB[i] + (f.Color[i] - f.ColorB[i]) * m;
    }
    const float tri = FlickerPhase < 1 ? FlickerPhase : 2.0f - FlickerPhase;
    // The triangle wave keeps brightness between half and full: phase 1.5 gives tri 0.5 and k
    // 0.75. Alpha does not flicker.
    const float k = 0.5f + 0.5f * tri;
    GlowColour[0] = base[0] * k, GlowColour[1] = base[1] * k, GlowColour[2] = base[2] * k;
    GlowColour[3] = base[3];
}

// ============================================================================
// SShip
// ============================================================================

bool SShip::Init(SScene* scene, const char* meshName, bool lampsEnabled, bool boostersEnabled, int32_t) {
    DMesh* m = meshName && meshName[0] ? GetMesh(scene->DS, meshName) : DMesh::CreateNull(scene->DS);
    if (!m) return false;
    InitWithMesh(scene, m, lampsEnabled, boostersEnabled);
    m->Release();
    return true;
}

bool SShip::InitWithMesh(SScene* scene, DMesh* mesh, bool lampsEnabled, bool boostersEnabled) {
    // Levels are added only to a mesh nobody else references, and before SCraft::Init, which
    // creates boosters for the batches of every level present at that time.
    if (scene->EfxBase && scene->EfxBase->FakeLods && mesh && mesh->References <= 1 &&
        !std::strstr(mesh->Name, "\\as_0"))
        mesh->GenerateDetailLevels();
    const bool ok = SCraft::Init(scene, mesh, lampsEnabled, boostersEnabled, ENT_SHIP);
    QASSERT_AT(ok, "SCraft::Init(S, Mesh, Lamps, Boosters, 100)", kScraftsShownFile, __LINE__);
    auto* isect = new SSphericIsect();
    isect->Init(this);
    return true;
}

SShip::~SShip() {
    delete Shield;  // its destructor clears our pointer
    Shield = nullptr;
    // A shield still fading out after the ship let it go looks at its ship
    // as it goes: it goes before the ship's own parts.
    for (SEntity* e = Children.First; e;) {
        if (e->Type != ENT_SHIELD) {
            e = e->NextSibling;
            continue;
        }
        delete e;
        // Starts again from the first child, since the deletion changed the list being walked.
        e = Children.First;
    }
}

void SShip::Update(float dt) {
    SCraft::Update(dt);
    if (!WorldChanged || !Intersector) return;
    // The cast relies on a ship's Intersector being the spheric one made in InitWithMesh;
    // installing another kind would break it.
    auto* isect = static_cast<SSphericIsect*>(Intersector);
    isect->VolumeToWorld = GetBoxToWorld();
    isect->Centre = BoxCentre;
    isect->WorldToVolume = GetWorldToBox();
}
