// The star-system view: construction, markers, focusing, the local frame,
// sun lights, fog and overlay, and drawing.
#include "astron/asystem.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "astron/galaxy/viewmaths.h"
#include "astron/planetpasses.h"
#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/maths/angles.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/holes/swormhole.h"
#include "universe/usystem.h"

namespace {

// Runs the view of one star system or one hub: builds its sky, lights and location drawings, keeps
// the camera tied to the focused location, and draws the frame. Init must succeed first; then
// Update settles the frame, camera, fog and overlay that Render reads. Scale, FrameMatrix and
// FrameLocation are the shared frame state: near the focus the scene is recentred and enlarged
// 2000 times, and distances handed to the camera are multiplied by Scale to match. The focusing
// methods set motion targets on Rig and record Focused, Selected and PendingFocus, which Update
// then follows. Marker removal goes through USystemView and comes back in OnMarkerRemoved.
constexpr const char* kAsystemSource = "_astron/asystem";
void SystemFatal(bool ok, const char* expr = "false") { QASSERT_AT(ok, expr, kAsystemSource, 0); }

// Field order and size must match FVF code 0x1D2 and the stride of 40 given with the buffer: 24
// bytes of position and normal, 8 of colours, 8 of texture coordinates.
struct GlowVertex {
    float x, y, z, nx, ny, nz;
    uint32_t Diffuse, Specular;
    float u, v;
};
static_assert(sizeof(GlowVertex) == 40, "glow vertex");

bool IsSun(UEntity* e) { return e && e->typeId == kUCelestial && static_cast<UCelestial*>(e)->Type == kSun; }

// Converts a distance to the form kept in the z of Rig.OrbitMotion, a natural logarithm while
// LogDistance is set; DistanceOf is the inverse. The floor of 1e-30 keeps a zero distance from
// becoming minus infinity. A distance of 1e-8 is stored as about -18.4.
float DistanceValue(const CameraRig& rig, float d) { return rig.LogDistance ? std::log(std::max(d, 1e-30f)) : d; }
float DistanceOf(const CameraRig& rig, float v) { return rig.LogDistance ? std::exp(v) : v; }

}  // namespace

ASystem::~ASystem() {
    Show(nullptr);  // every marker and its drawing goes
    // Unregisters this view only while it is the current one, so another view that has taken its
    // place stays registered.
    if (CurrentSystemView() == this) SetSystemView(nullptr);
    if (Overlay) Overlay->Release();
    Overlay = nullptr;
    if (SpecularTexture) SpecularTexture->Release();
    SpecularTexture = nullptr;
    if (GlowV) GlowV->Release();
    if (GlowI) GlowI->Release();
    if (Circle) Circle->Release();
    GlowV = nullptr, GlowI = nullptr, Circle = nullptr;
    while (FirstSun) FirstSun->Release();
    delete Wormhole;
    Wormhole = nullptr;
    Clear();
}

// Goes from the universe object through its marker to the drawing. Null comes back for a null
// object, an object without a marker and a marker whose drawing is already detached, so callers
// have to test the result.
ALocation* ASystem::MarkerOf(ULocation* object) {
    return object && object->Marker ? static_cast<ALocation*>(object->Marker->Drawing) : nullptr;
}

// The search starts at the parent, so a celestial is not its own ancestor. Null if nothing above
// the object is a celestial.
UCelestial* ASystem::CelestialAncestor(UEntity* object) {
    for (UEntity* p = object ? object->parent : nullptr; p; p = p->parent)
        if (p->typeId == kUCelestial) return static_cast<UCelestial*>(p);
    return nullptr;
}

// Builds the view for a system or a hub. False comes back for a null object or another type, and
// when the system's background file reads as Empty; the setup after that point, including the
// camera, has then not run.
bool ASystem::Init(DEfxBase* efxBase, DSpace* device, UEntity* object) {
    LogPrint("initializing ASystem for \"%s\"", object ? object->Name.c_str() : "");
    LogIndent();
    // The game's wait screen shows while the system loads, and the frame
    // after the load must not count the load as its time.
    StartWaitScreen();
    if (Game) Game->RestartTiming = true;
    SystemFatal(SScene::Init(efxBase, device, true));
    if (FlareSet) FlareSet->LoadTextures(false, false, true, true, false);
    Overlay = DImageEfx::Create(DS);
    SystemFatal(Overlay != nullptr);
    Overlay->Alpha = 0;
    if (!object || (object->typeId != kUSystem && object->typeId != kUQuarn)) {
        LogUnindent();
        return false;
    }
    if (object->typeId == kUSystem) {
        System = static_cast<USystem*>(object);
        System->VisibleOnStarmap = true;
        SpecularTexture = DTexture::GetTexture(DS, "fx\\specular");
        SystemFatal(SpecularTexture != nullptr);
        BuildGlowDisc();
        BuildCircle();
        aBackground = new ABackground();
        SystemFatal(aBackground->Init(this, System->Background, System->NumStars));
        const std::string bg = std::string(System->FileName) + ".bg";
        CVFile f;
        if (f.OpenIn(bg.c_str(), "SYSTEMBG", true, true, false)) {
            // Only the Empty error ends the load. If the file does not open, or reading fails for
            // another reason, loading carries on.
            if (!aBackground->Cosmic->Read(&f) && aBackground->Cosmic->LastReadError == CosmicReadError::Empty) {
                f.Close();
                LogUnindent();
                return false;
            }
        }
        SetSystemView(this);
        Object = System;
        // The system itself gets no marker, just the locations below it. They are made unprepared
        // here because Prepare() follows once for the whole scene.
        Location_AddTree(System, false);
        f.Close();
    } else {
        Hub = object;
        auto* hub = static_cast<UQuarn*>(object);
        aBackground = new ABackground();
        // A negative count asks ABackground for point stars gathered toward a band, where the
        // system branch passes its count unchanged and so gets star patches for a positive one.
        SystemFatal(aBackground->Init(this, hub->Background, -hub->NumStars));
        aBackground->Warp = 1;
        aBackground->SpinSpeed = 1;
        // The hub's gate vortex: both flares, the glare flare and the
        // funnel plates, also seen in reflections.
        Wormhole = new SWormhole();
        SystemFatal(Wormhole->Init(this, 100000.0f, WORMHOLE_FLARE_A | WORMHOLE_FLARE_B | WORMHOLE_FLARE_C | WORMHOLE_PLATES,
                             hub->Color, 40));
        Wormhole->InEnvMap = 1;
        // Tints the hub's light toward blue: a colour of 1, 1, 1 becomes 0.6, 0.75, 0.9. Alpha is
        // kept.
        const float c[4] = {hub->Color[0] * 0.6f, hub->Color[1] * 0.75f, hub->Color[2] * 0.9f, hub->Color[3]};
        HubSun = new ASun();
        SystemFatal(HubSun->InitHub(this, c));
        SetSystemView(this);
        Object = Hub;
    }
    SystemFatal(Prepare());
    // Set before Place, because it decides whether the orbit's z holds a distance or its
    // logarithm. Code that reads or writes that z directly has to go through DistanceOf and
    // DistanceValue.
    Rig.LogDistance = true;
    Rig.MinDistance = 0;
    Rig.MaxDistance = Hub ? 100000.0f : 100.0f;
    Rig.Place(0, Hub ? MakeVector(0, 0, 50000) : MakeVector(0, 0, 1), MakeVector(0, 0, 0));
    Zoom.Set(MakeVector(1, 0, 0), MakeVector(0, 0, 0), MakeVector(0, 0, 0));
    Zoom.Moving = true;
    Scale = 1;
    FrameMatrix = IdentityMatrix();
    const float white[4] = {1, 1, 1, 1};
    std::memcpy(LightTint, white, sizeof white);
    // A zero-length step fills in the view matrix, projection, fog and marker places, so the first
    // Render does not depend on an earlier Update.
    Update(0);
    LogUnindent();
    return true;
}

void ASystem::BuildGlowDisc() {
    GlowVertices = kGlowDiscVertices, GlowTriangles = kGlowDiscTriangles;
    SystemFatal(::BuildGlowDisc(DS, &GlowV, &GlowI));
}

// Fills a flat disc of 20 rings with 50 vertices each: 1000 vertices, and 19 bands of 100
// triangles, 5700 indices. The two kGlowDisc constants must cover these counts. False means a
// buffer could not be created. The caller owns both buffers.
bool BuildGlowDisc(DSpace* ds, IDirect3DVertexBuffer** vertices, IDirect3DIndexBuffer** indices) {
    IDirect3DVertexBuffer*& GlowV = *vertices;
    IDirect3DIndexBuffer*& GlowI = *indices;
    GlowV = ds->CreateVertexBuffer(0x1D2, 40, kGlowDiscVertices, 0, 0);
    GlowI = ds->CreateIndexBuffer(kGlowDiscTriangles * 3, 0, 0);
    if (!GlowV || !GlowI) return false;
    void* pv = nullptr;
    void* pi = nullptr;
    if (ds->LockVertexBuffer(GlowV, 0, 0, &pv, 0, "DS->LockVertexBuffer(GlowV, 0, 0, (void**)&V, 0)") < 0)
        return true;
    if (ds->LockIndexBuffer(GlowI, 0, 0, &pi, 0, "DS->LockIndexBuffer(GlowI, 0, 0, (void**)&I, 0)") < 0)
        return true;
    auto* V = static_cast<GlowVertex*>(pv);
    auto* I = static_cast<uint16_t*>(pi);
    std::memset(V, 0, sizeof(GlowVertex) * kGlowDiscVertices);
    int k = 0;
    for (int ring = 0; ring < 20; ++ring) {
        // Rings 0 to 18 run evenly from the centre to radius 1, so ring 9 lies at 0.5. The last
        // ring lies just outside at 1.07 and has a zero diffuse colour.
        const float r = ring < 19 ? float(ring) / 18.0f : 1.07f;
        for (int i = 0; i < 50; ++i) {
            const float a = 2 * kPi * float(i) / 50;
            GlowVertex& v = V[ring * 50 + i];
            v.x = r * std::cos(a), v.y = r * std::sin(a), v.z = 0;
            v.Diffuse = ring < 19 ? 0x00FFFFFFu : 0;
            // Inside the rim the normals are those of a unit hemisphere, so the flat disc is lit
            // like a ball: at radius 0.5 nz is about 0.87. From ring 18 outward they lie in the
            // disc's plane.
            if (ring < 18) v.nx = v.x, v.ny = v.y, v.nz = std::sqrt(std::max(0.0f, 1 - r * r));
            else v.nx = std::cos(a), v.ny = std::sin(a), v.nz = 0;
            if (ring == 19) continue;
            // P and Q are neighbours on this ring, and adding 50 gives their partners on the next
            // one. The modulo closes the ring: for i = 49, Q is the ring's first vertex. The
            // outermost ring has no next one, hence the continue above.
            const int P = ring * 50 + i, Q = ring * 50 + (i + 1) % 50;
            const uint16_t t[6] = {uint16_t(P + 50), uint16_t(P), uint16_t(Q + 50),
                                   uint16_t(Q + 50), uint16_t(P), uint16_t(Q)};
            std::memcpy(I + k, t, sizeof t);
            k += 6;
        }
    }
    GlowV->Buffer->Unlock();
    GlowI->Buffer->Unlock();
    return true;
}

// Makes a unit circle in the xz plane whose alpha fades from 255 at the start to 0 at the end of
// the turn.
void ASystem::BuildCircle() {
    CircleVertices = 150;
    Circle = DS->CreateVertexBuffer(0x42, 16, 150, 0, 0);
    SystemFatal(Circle != nullptr);
    void* p = nullptr;
    if (DS->LockVertexBuffer(Circle, 0, 0, &p, 0, "DS->LockVertexBuffer(Circle, 0, 0, (void**)&V, 0)") < 0) return;
    auto* V = static_cast<SPointVertex*>(p);
    float f = 0;
    for (int i = 0; i < 150; ++i) {
        // The steps alone would reach just 0.9905 here, so the last vertex is forced to a full
        // turn and the circle closes.
        if (i == 149) f = 1;
        const uint32_t alpha = uint32_t((1 - f) * 255 + 0.5f);
        V[i] = {std::cos(2 * kPi * f), 0, std::sin(2 * kPi * f), (alpha << 24) | 0xFFFFFFu};
        // The first 50 steps cover 5 percent of the turn and the rest take 0.0095 each, which puts
        // the vertices much closer together at the opaque start.
        f += i < 50 ? 0.001f : 0.0095f;
    }
    Circle->Buffer->Unlock();
}

// ---------------------------------------------------------------- markers

ALocation* ASystem::MakeMarker(ULocation* object, bool prepare) {
    // The universe side creates object->Marker; the drawing built below is then attached to it.
    // Null comes back if either half fails, with the marker removed again.
    if (!USystemView::Location_Add(object) || !object->Marker) return nullptr;
    ULocationMarker* marker = object->Marker;
    ALocation* m = nullptr;
    bool ok;
    if (object->typeId == kUCelestial) {
        auto* c = new ACelestial();
        m = c;
        ok = c->Init(this, static_cast<UCelestial*>(object), marker);
    } else {
        m = new ALocation();
        ok = m->Init(this, object, marker);
    }
    if (ok && prepare) ok = m->PrepareTree();
    if (!ok) {
        USystemView::Location_Remove(marker);  // deletes the drawing too
        return nullptr;
    }
    // The first celestial marked while nothing has the focus becomes the focus, so a freshly
    // loaded system has a body for the camera to follow.
    if (m->IsCelestial() && !Focused) FocusLocation(0.5f, m, false, false, false);
    return m;
}

bool ASystem::Location_Add(ULocation* object) { return Location_Add(object, true); }

// Adds an object and the locations below it. An object that already has a marker counts as done
// and its children are not visited. The first failing child ends the walk with false, and markers
// made before it stay.
bool ASystem::Location_Add(ULocation* object, bool prepare) {
    if (!object) return false;
    if (object->Marker) return true;
    if (!MakeMarker(object, prepare)) return false;
    if (object->children)
        for (UEntity* c = object->children->first; c; c = c->next)
            if (c->IsKindOf(kULocation) && !Location_Add(static_cast<ULocation*>(c), prepare)) return false;
    return true;
}

// Unlike Location_Add, this gives the object itself no marker and passes over a child that fails,
// going on with its siblings. The subtree of a child that is skipped, fails or already has a
// marker is not entered.
bool ASystem::Location_AddTree(UEntity* object, bool prepare) {
    if (!object || !object->children) return true;
    for (UEntity* c = object->children->first; c; c = c->next) {
        if (!c->IsKindOf(kULocation)) continue;
        auto* l = static_cast<ULocation*>(c);
        if (l->Marker) continue;
        if (!MakeMarker(l, prepare)) continue;
        Location_AddTree(l, prepare);
    }
    return true;
}

// Both links are cut before the release, so neither the marker nor the drawing is left pointing at
// the other while it goes away.
void ASystem::OnMarkerRemoved(ULocationMarker* marker) {
    auto* m = static_cast<ALocation*>(marker->Drawing);
    if (!m) return;
    marker->Drawing = nullptr;
    m->Marker = nullptr;
    m->Release();
}

// Children of the marker lose their parent link first, since Update climbs ParentLocation and
// would follow a dangling pointer. A drawing still tied to a marker leaves through USystemView,
// another is released directly.
void ASystem::Location_Remove(ALocation* marker) {
    if (!marker) return;
    for (ALocation* l : Locations)
        if (l->ParentLocation == marker) l->ParentLocation = nullptr;
    if (marker->Marker) USystemView::Location_Remove(marker->Marker);
    else marker->Release();
}

ALocation* ASystem::Location_Find(ULocation* object) const {
    for (ALocation* l : Locations)
        if (l->Location == object) return l;
    return nullptr;
}

ALocation* ASystem::Location_FindByName(const char* name) const {
    for (ALocation* l : Locations)
        if (name && strcasecmp(l->Location->Name.c_str(), name) == 0) return l;
    return nullptr;
}

// Among the pick rectangles containing the point the smallest wins, so a 10 by 10 marker in front
// of a 200 by 200 planet can still be hit. With equal areas the earlier location stays. A miss
// leaves Picked as it was.
void ASystem::Location_Pick(float x, float y) {
    if (y < 0 || x < 0 || x >= float(DS->Width) || y >= float(DS->Height)) return;
    ALocation* best = nullptr;
    float bestArea = 0;
    for (ALocation* l : Locations) {
        if (!(x > l->PickMin.x && x < l->PickMax.x && y > l->PickMin.y && y < l->PickMax.y)) continue;
        const float area = (l->PickMax.x - l->PickMin.x) * (l->PickMax.y - l->PickMin.y);
        if (!best || area < bestArea) best = l, bestArea = area;
    }
    if (best) Picked = best;
}

// A null object, or one without a marker, clears both highlights.
void ASystem::Location_Highlight(ULocation* object) {
    Highlighted = MarkerOf(object);
    HighlightedCelestial = Highlighted && Highlighted->IsCelestial() ? Highlighted : nullptr;
}

// Clears the surroundings of a location for a close view: small parent bodies (radius up to 100)
// and locations 0.15 or more away are hidden, suns being exempt from the distance test. Distances
// use universe positions, so Scale plays no part. Location_ShowAll makes the locations visible
// again.
void ASystem::Location_Select(ALocation* marker) {
    if (!marker) return;
    marker->ShowParts(false);
    if (UCelestial* up = CelestialAncestor(marker->Location); up && up->Radius <= 100)
        if (ALocation* m = MarkerOf(up)) m->SetVisible(false);
    const Vector3 at = marker->Location->WorldPosition;
    for (ALocation* l : Locations) {
        if (l == marker) continue;
        if (l->IsCelestial() && static_cast<ACelestial*>(l)->Sun) continue;
        if (VectorLength(VectorSub(l->Location->WorldPosition, at)) >= 0.15f) l->SetVisible(false);
    }
    // Runs after the hiding above, so textures are loaded just for planets that remain visible and
    // do not have them yet.
    for (ACelestial* c : Celestials)
        if (c->Visible && c->Planet && !c->Planet->OwnMesh && c->Planet->Visible && !c->Planet->DayTexture)
            c->Planet->SetTexturesLoaded(true);
}

void ASystem::Location_ShowAll() {
    for (ALocation* l : Locations) l->SetVisible(true);
}

// Changes no visibility: it loads textures for visible planets within 0.15 of the object that have
// no mesh of their own and no day texture yet.
void ASystem::ShowLocationsNear(ULocation* object) {
    if (!object) return;
    for (ACelestial* c : Celestials) {
        APlanet* p = c->Planet;
        if (!p || p->OwnMesh || !p->Visible || p->DayTexture) continue;
        if (VectorLength(VectorSub(c->Location->WorldPosition, object->WorldPosition)) <= 0.15f)
            p->SetTexturesLoaded(true);
    }
}

// ---------------------------------------------------------------- universe helpers

void ASystem::ComputeBodyScales() {
    for (ACelestial* c : Celestials) {
        UCelestial* u = c->uCelestial;
        const float R = u->Radius;
        u->Gravity = 0;
        u->Orbit.Period = 0;
        // Fills in a missing mass from the radius: 6378 gives mass 0.5 and gravity 0.5, while
        // 12756 gives mass 4 and gravity 1.
        if (u->Mass == 0) u->Mass = std::pow(R / 6378, 3.0f) * 0.5f;
        u->Gravity = u->Mass / std::pow(R / 6378, 2.0f);
        if (u->parent && u->parent->typeId == kUCelestial) {
            auto* p = static_cast<UCelestial*>(u->parent);
            // The parent's mass is filled in on its own turn in this loop, so a parent without a
            // given mass has to come before its children in Celestials; otherwise the period stays
            // 0.
            if (p->Mass > 0) {
                // Derives the axis from the pericentre: 0.5 with eccentricity 0.5 gives 1.
                // Eccentricity 1 is left out because it would divide by zero.
                if (u->Orbit.SemiMajorAxis == 0 && u->Orbit.Eccentricity != 1)
                    u->Orbit.SemiMajorAxis = u->Orbit.Pericentre / (1 - u->Orbit.Eccentricity);
                const float a = u->Orbit.SemiMajorAxis;
                // Kepler's third law: axis 1 around a parent of mass 333000 gives 365.25, and axis
                // 4 gives eight times that.
                u->Orbit.Period = std::sqrt(a * a * a / (p->Mass / 333000)) * 365.25f;
            }
        }
        if (u->Type == kSun && u->Size == 0) u->Size = R / 696000 * 0.8f;
        c->UpdateScale();
    }
}

// The floor of 30 keeps the view limit that ViewAll derives from this at 60 or more, even for a
// tiny or empty system.
float ASystem::GetRadius() {
    float r = 30;
    for (ACelestial* c : Celestials) r = std::max(r, VectorLength(c->Location->WorldPosition));
    return r;
}

// ---------------------------------------------------------------- lights

void ASystem::UpdateSunLight(float minRadius, const Vector3& point) {
    // Rebuilds the totals for one point in the scene. Luminance sums over the whole sun list,
    // colour just over suns whose light is enabled. The results are shared members, so a later
    // call for another point replaces them.
    TotalLuminance = 0;
    SunColor[0] = SunColor[1] = SunColor[2] = 0, SunColor[3] = 1;
    for (ASun* s = FirstSun; s; s = s->NextSun) {
        s->ComputeLight(minRadius, point);
        TotalLuminance += s->Luminance;
        if (!s->Light || !s->Light->Enabled) continue;
        for (int i = 0; i < 3; ++i) SunColor[i] += s->BaseColor[i];
    }
    std::memcpy(OverlaySunColor, SunColor, sizeof SunColor);
}

// The three factors scale the colours but leave alpha alone. A sun with no usable direction gets
// +z, so the light is not given a zero vector.
void ASystem::SetupSunLights(float a, float d, float s) {
    for (ASun* sun = FirstSun; sun; sun = sun->NextSun) {
        if (!sun->Light) continue;
        GfxLight& l = sun->Light->Light;
        const Vector3 dir = IsNearZeroVector(sun->LightDir) ? MakeVector(0, 0, 1) : sun->LightDir;
        l.Direction = {dir.x, dir.y, dir.z};
        l.Ambient = {sun->Ambient[0] * a, sun->Ambient[1] * a, sun->Ambient[2] * a, sun->Ambient[3]};
        l.Diffuse = {sun->Diffuse[0] * d, sun->Diffuse[1] * d, sun->Diffuse[2] * d, sun->Diffuse[3]};
        l.Specular = {sun->Specular[0] * s, sun->Specular[1] * s, sun->Specular[2] * s, sun->Specular[3]};
        sun->Light->Apply();
        if (sun->Light->Enabled) DS->PickMainLights();
    }
}

void ASystem::DisableSunLights() {
    for (ASun* s = FirstSun; s; s = s->NextSun) s->SwitchLight(false);
}

// ---------------------------------------------------------------- focusing

void ASystem::FocusLocation(float T, ALocation* L, bool sizeDistance, bool close, bool fromIdeal) {
    // A flight already under way does not start at the old focus, so the old focus is kept as the
    // starting point only when the target is at rest. Update uses it to keep both ends of the
    // flight on moving bodies.
    if (L != Focused) PreviousFocus = Rig.TargetMotion.Moving ? nullptr : Focused;
    PendingFocus = nullptr;
    const bool isNew = L != Focused;
    if (L && sizeDistance) {
        float D;
        auto* c = L->IsCelestial() ? static_cast<ACelestial*>(L) : nullptr;
        std::vector<UEntity*> below;
        // Picks the viewing distance by what has to fit: 1.3 radii for a plain location, 2 for a
        // close view, 1.3 system radii for a body with celestials below it, else 5. A lone body of
        // radius 2 at Scale 1 is seen from 10, or from 4 when close.
        if (c) c->uCelestial->CollectChildrenIf([](UEntity* e) { return e->typeId == kUCelestial; }, below);
        if (!c) D = 1.3f * L->GetRadius() * Scale;
        else if (close) D = 2 * L->GetRadius() * Scale;
        else if (!below.empty()) D = 1.3f * c->SystemRadius() * Scale;
        else D = 5 * L->GetRadius() * Scale;
        if (fromIdeal && System) {
            const Vector3 ideal = NormalizedVector(MakeVector(System->IdealCamPos[0], System->IdealCamPos[1],
                                                              System->IdealCamPos[2]));
            Rig.FlyTo(T, VectorAdd(L->WorldPos, VectorScale(ideal, D)), L->WorldPos, System->IdealCamPos[3], isNew,
                      true);
        } else if (!isNew) {
            // Focusing the same location again can bring the camera nearer but does not push it
            // back out.
            if (DistanceOf(Rig, Rig.OrbitMotion.TargetPos.z) > D) Rig.SetDistance(T, D);
        } else {
            Rig.SetDistance(T, D);
            Rig.SetFreeMode(false);
            // The look-at point arrives in 0.4 of the time, so with T = 0.5 the target is centred
            // after 0.2 while the distance is still closing. With Tracking off, Update keeps
            // correcting this target.
            Rig.TargetMotion.MoveTo(0.4f * T, L->WorldPos, MakeVector(0, 0, 0));
            Rig.Tracking = false;
        }
        UCelestial* up = CelestialAncestor(L->Location);
        // Remembers the body that the location belongs to, unless it is a sun; Update turns the
        // camera toward it once the flight ends.
        if (up && up->Type != kSun) PendingFocus = MarkerOf(up);
    } else if (L) {
        // Without sizeDistance the distance is a fixed 0.02 universe units, which is 40 in the
        // local frame.
        const float D = 0.02f * Scale;
        if (!isNew) {
            if (DistanceOf(Rig, Rig.OrbitMotion.TargetPos.z) > D) Rig.SetDistance(T, D);
        } else {
            Rig.SetFreeMode(false);
            const Vector3 t = Rig.OrbitMotion.TargetPos;
            Rig.OrbitMotion.MoveTo(T, MakeVector(t.x, t.y, DistanceValue(Rig, D)), MakeVector(0, 0, 0));
            Rig.TargetMotion.MoveTo(0.4f * T, L->WorldPos, MakeVector(0, 0, 0));
            Rig.Tracking = false;
        }
    }
    Focused = L;
}

void ASystem::FocusLocationAt(float T, float distance, ALocation* L, const Vector3& angles) {
    if (L != Focused) PreviousFocus = Rig.TargetMotion.Moving ? nullptr : Focused;
    Rig.OrbitTo(T, distance, L ? L->WorldPos : MakeVector(0, 0, 0), angles, L != Focused);
    Focused = L;
    PendingFocus = nullptr;
}

void ASystem::FocusCentre(float T) {
    if (Celestials.empty() || !System) return;
    // Must come before FlyTo: it sets the focus and the target position that FlyTo then reads.
    FocusLocation(T, Celestials.front(), false, false, false);
    // The stored camera position is in universe coordinates, so FrameMatrix brings it into
    // whichever frame is active.
    const Vector3 ideal = TransformCoord(
        MakeVector(System->IdealCamPos[0], System->IdealCamPos[1], System->IdealCamPos[2]), FrameMatrix);
    Rig.FlyTo(T, ideal, Rig.TargetMotion.TargetPos, System->IdealCamPos[3], true, true);
}

// Returns to the universe frame and plays the opening flight: the camera starts 100 units out
// along the ideal direction and flies to the ideal position, while the zoom grows from 0.1 to 1 in
// half the time.
void ASystem::ViewAll(float T) {
    Update(0);
    Scale = 1;
    FrameMatrix = IdentityMatrix();
    Rig.MaxDistance = 2 * GetRadius();
    if (!Celestials.empty() && System) {
        const Vector3 ideal =
            NormalizedVector(MakeVector(System->IdealCamPos[0], System->IdealCamPos[1], System->IdealCamPos[2]));
        Rig.Place(System->IdealCamPos[3], VectorScale(ideal, 100), Celestials.front()->WorldPos);
        FocusCentre(T);
    }
    Zoom.Set(MakeVector(0.1f, 0, 0), MakeVector(0, 0, 0), MakeVector(0, 0, 0));
    Zoom.MoveTo(T / 2, MakeVector(1, 0, 0), MakeVector(0, 0, 0));
}

void ASystem::ResetView() {
    // Drops the focus first, since Update would otherwise pull the target back to the focused
    // location instead of the origin.
    FocusLocation(0.5f, nullptr, false, false, false);
    if (!System) return;
    const Vector3 ideal =
        NormalizedVector(MakeVector(System->IdealCamPos[0], System->IdealCamPos[1], System->IdealCamPos[2]));
    Rig.FlyTo(0.5f, VectorScale(ideal, Scale * 100), MakeVector(0, 0, 0), System->IdealCamPos[3], true, true);
}

// Jumps into a location at once; a null object reuses the current selection. MinDistance has to be
// 0 here because the camera goes to 1e-8, far below the usual limit. It stays so until Update sees
// the zoom-out and clears Selected.
bool ASystem::FocusSelected(ULocation* object) {
    if (!System) return false;
    if (object) Selected = MarkerOf(object);
    if (!Selected) return false;
    ALocation* s = Selected;
    Location_Select(s);
    Rig.MinDistance = 0;
    FocusLocation(0, s, false, false, false);
    Rig.SetFreeMode(false);
    const Vector3 t = Rig.OrbitMotion.TargetPos;
    Rig.OrbitMotion.Set(MakeVector(t.x, t.y, DistanceValue(Rig, 1e-8f / Scale)), MakeVector(0, 0, 0),
                        MakeVector(0, 0, 0));
    Zoom.Set(MakeVector(1, 0, 0), MakeVector(0, 0, 0), MakeVector(0, 0, 0));
    CloseUp = 1;
    return true;
}

// Enters the location in a flight of 0.5 instead of a jump, and hides nothing around it.
bool ASystem::FocusObject(ULocation* object) {
    Selected = MarkerOf(object);
    if (!Selected) return false;
    Rig.MinDistance = 0;
    FocusLocation(0.5f, Selected, false, false, false);
    const Vector3 t = Rig.OrbitMotion.TargetPos;
    Rig.OrbitMotion.MoveTo(0.5f, MakeVector(t.x, t.y, DistanceValue(Rig, 1e-8f / Scale)), MakeVector(0, 0, 0));
    return true;
}

void ASystem::ZoomToSelected() {
    if (Selected) {
        const float r = Selected->GetRadius() * Scale;
        Rig.SetFreeMode(false);
        const Vector3 t = Rig.OrbitMotion.TargetPos;
        // The same formula as the limit in Update, which clears Selected once the target distance
        // reaches it. Small radii get a fixed margin: 0.0001 gives 0.0012, while 0.002 gives
        // 0.005.
        Rig.OrbitMotion.MoveTo(2, MakeVector(t.x, t.y, DistanceValue(Rig, std::max(2.5f * r, r + 0.0011f))),
                               MakeVector(0, 0, 0));
    }
    CloseUp = 0;
}

void ASystem::SetFov(float fov) {
    if (fov == CurrentFov) return;
    CurrentFov = fov;
    // The hub's scene is far larger than a system's, so its near and far planes move out together.
    const float zn = Hub ? 1.0f : 0.001f, zf = Hub ? 500000.0f : 10000.0f;
    const float c = 1 / std::tan(fov / 2);
    Matrix4 p;
    // Perspective for row vectors: w takes the view depth, and z maps to 0 at the near plane and 1
    // at the far one. The angle is vertical, as x is also divided by the aspect.
    p.m[0][0] = c / DS->Aspect, p.m[1][1] = c, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1;
    p.m[3][2] = -zn * zf / (zf - zn);
    BaseProjection = p;
    DS->Fov = fov;
    DS->UpdateScreenScale();
}

// ---------------------------------------------------------------- frame

void ASystem::UpdateFog() {
    FogDensityNow = FogHidingNow = 0;
    OverlayIntensity = 0;
    bool near = false;
    for (ALocation* l : FogLocations) {
        const float r = l->GetRadius() * Scale;
        // Camera distance in fog radii, where below 1 means inside. A zero radius yields 2, so it
        // counts as outside and nothing is divided by zero.
        const float w = r > 0 ? VectorLength(VectorSub(CamPos, l->WorldPos)) / r : 2.0f;
        if (w >= 1) continue;
        FogDensityNow = l->Location->FogDensity;
        FogHidingNow = l->Location->FogHiding;
        std::copy(l->Location->FogColor, l->Location->FogColor + 4, FogColorNow);
        UpdateSunLight(0, l->WorldPos);
        for (int i = 0; i < 4; ++i) OverlayColor[i] = OverlaySunColor[i] * l->Location->FogColor[i];
        // Full strength up to 0.7 of the radius, then fading to the edge: 0.85 gives 0.5. The
        // first fog location that contains the camera wins.
        OverlayIntensity = std::min(1.0f, 1 - (w - 0.7f) / 0.3f);
        near = true;
        break;
    }
    // System-wide fog applies only when no fog location holds the camera, and then at full
    // strength.
    if (!near && System && System->FogDensity > 0) {
        FogDensityNow = System->FogDensity;
        FogHidingNow = System->FogHiding;
        std::copy(System->FogColor, System->FogColor + 4, FogColorNow);
        UpdateSunLight(0, CamPos);
        for (int i = 0; i < 4; ++i) OverlayColor[i] = OverlaySunColor[i] * System->FogColor[i];
        OverlayIntensity = 1;
    }
    if (FlareSet)
        FlareSet->FogDensity = OverlayIntensity * OverlayIntensity * (Scale > 1 ? 1.0f : 10000.0f) *
                               (CloseUp ? 0.0002f : 0.0001f) * FogDensityNow;
}

void ASystem::Update(float dt) {
    if (System) {
        const float before = Scale;
        bool local = false;
        if (Focused) {
            // Dividing by Scale measures in universe units in both frames, so the threshold of
            // 0.01 does not shift when the frame switches.
            const float d = VectorLength(VectorSub(Rig.Eye, Focused->WorldPos)) / Scale;
            local = d < 0.01f;
        }
        if (local) {
            Scale = 2000;
            // Climbs to the topmost location below a sun, so a moon and its planet share one frame
            // centred on the planet.
            ALocation* f = Focused;
            while (f->ParentLocation && !IsSun(f->ParentLocation->Location)) f = f->ParentLocation;
            FrameLocation = f;
            // Translation comes first, then scaling: with the centre at x = 3, a point at 3.005
            // lands at 10.
            FrameMatrix = MultiplyMatrix(TranslationMatrixFromVector(VectorScale(f->Location->WorldPosition, -1)),
                                         UniformScalingMatrix(2000));
            // Runs only on the step that enters the local frame; repeating it would multiply the
            // camera distance by 2000 again. Leaving the frame divides it back once.
            if (before == 1) Rig.ScaleDistance(2000);
        } else {
            if (before > 1) Rig.ScaleDistance(1 / before);
            Scale = 1;
            FrameLocation = nullptr;
            FrameMatrix = IdentityMatrix();
        }
    }
    // The fog overlay below measures the camera against every fog location,
    // shown or not, so hidden markers too take their places in the frame.
    // Else a location entered at once (a multiplayer battle, a quick
    // mission start: no flight through the system first) leaves the markers
    // it hid at their universe places while the camera sits in the local
    // frame, and a far comet's stale place swallows the camera: the overlay
    // turns opaque and the battle's sky black.
    for (ALocation* l : Locations)
        if (!l->Visible) l->PlaceInFrame();
    // Uses the overlay strength of the previous update, as UpdateFog runs later. A fully opaque
    // overlay would cover the sky anyway.
    if (aBackground) aBackground->Visible = OverlayIntensity < 1;
    SScene::Update(dt);
    BlinkCountdown -= dt;
    if (BlinkCountdown <= 0) {
        BlinkCountdown = 0.05f;
        Blink = !Blink;
    }
    float c = 1;
    if (Focused) {
        const float r = Focused->GetRadius() * Scale;
        c = std::max(2.5f * r, r + 0.0011f);
    }
    // While a location is selected the camera may sit inside the usual limit c. The limit returns
    // when the target distance has grown to c, and the selection ends with it.
    if (Selected) {
        if (DistanceOf(Rig, Rig.OrbitMotion.TargetPos.z) >= c) {
            Rig.MinDistance = c;
            Selected = nullptr;
        }
    } else {
        Rig.MinDistance = c;
    }
    if (!Rig.Tracking && Focused) {
        const Vector3 to = Focused->WorldPos;
        if (PreviousFocus) {
            const Vector3 from = PreviousFocus->WorldPos;
            Rig.TargetMotion.Retarget(&from, &to);
        } else {
            Rig.TargetMotion.Retarget(nullptr, &to);
        }
    }
    if (PendingFocus && !Rig.IsMoving()) {
        Rig.LookAt(0.5f, PendingFocus->WorldPos);
        PendingFocus = nullptr;
    }
    Rig.Update(dt);
    Zoom.Update(dt);
    // CamPos must be taken after Rig.Update and before UpdateFog, which measures the fog from it.
    CamPos = Rig.Eye;
    if (!OutsideCamera) View = Rig.GetViewMatrix();
    const float fov = EfxBase && EfxBase->FieldOfView[0] > 0 ? EfxBase->FieldOfView[0] : DS->Fov;
    SetFov(fov);
    UpdateFog();
    if (FlareSet) {
        FlareSet->FrameTime = dt;
        FlareSet->FlashTime += dt;
    }
    if (!SkipEffects) UpdateEfxBase(dt);
}

void ASystem::Render() {
    // Of a three-screen display only the middle screen shows the system,
    // unless its user (the battle's backdrop) asks for every screen.
    if (!EnvPass && !DrawAllViewports && DrawingSideHead(DS)) return;
    // The scenery draws from depth testing off, as each of its parts leaves
    // it. Whatever drew last in the frame before (a fade over a screen with
    // no window of its own, say) may have left it on: the sky's sprites
    // would then write depth and cut black blocks out of each other and the
    // sun.
    DS->SetDepthMode(false, false);
    const float zoom = Zoom.Position.x;
    // Scales x and y after projection, so a zoom of 2 doubles the image and leaves depth
    // unchanged.
    Projection = zoom != 1 ? MultiplyMatrix(BaseProjection, ScalingMatrix(zoom, zoom, 1)) : BaseProjection;
    if (aBackground && Wormhole) aBackground->WarpAxis = NormalizedVector(VectorSub(CamPos, Wormhole->WorldPos));
    SScene::Render();
    GfxDevice* d = DS->Device;
    if (!EnvPass)
        for (ALocation* l : Locations) l->DrawOrbit();
    AtmosphereDraws = 0;
    if (!EnvPass && (DS->Settings.Flags & (1u << 14)) && GlowV && d) {
        GfxMaterial m{};
        m.Diffuse = {0, 0, 0, 1};
        d->SetMaterial(m);
        d->SetRenderState(GFXRS_LIGHTING, 1);
        d->SetRenderState(GFXRS_NORMALIZENORMALS, 1);
        if (DS->ZBuffer) DS->SetDepthMode(true, false);
        DS->SetFVF(0x1D2);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
        d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
        // Adds the glow without overshooting: 0.5 over 0.5 gives 0.75, so overlapping glows
        // approach white rather than clip.
        d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
        d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCCOLOR);
        DS->SetStreamSource(GlowV, 40);
        DS->SetIndices(GlowI);
        for (ACelestial* c : Celestials)
            if (c->Planet) c->Planet->RenderAtmosphere();
        d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
        DS->SetDepthMode(false, false);
        d->SetRenderState(GFXRS_NORMALIZENORMALS, 0);
        d->SetRenderState(GFXRS_LIGHTING, 0);
    }
    if (Overlay) {
        Overlay->Kind = OverlayIntensity != 1 ? 1 : 0;
        std::memcpy(Overlay->Color, OverlayColor, sizeof OverlayColor);
        Overlay->Alpha = OverlayIntensity;
        Overlay->Render();
    }
    // Flares come after the overlay, so the fog sheet does not cover them; their dimming comes
    // from the FogDensity that UpdateFog sets.
    if (!SkipFlares && FlareSet) {
        FlareSet->EyePos = CamPos;
        FlareSet->Render();
    }
    // Switches the sun lights off so that they do not light whatever is drawn after this view.
    DisableSunLights();
}
