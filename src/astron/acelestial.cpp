// Markers and bodies of the star-system view.
#include "astron/acelestial.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "astron/asystem.h"
#include "astron/cosmic.h"
#include "astron/planetpasses.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/maths/angles.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "platform/random.h"
#include "universe/ugenerator.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

constexpr const char* kAcelestialSource = "_astron/acelestial";
float Rand01() { return CosmicRandom(); }

// The checked calls are passed in as ordinary arguments, so an Init inside CelestialFatal runs
// first and only its result reaches QASSERT_AT. Without an expression text the report reads
// "false".
void CelestialFatal(bool ok, const char* expr = "false") { QASSERT_AT(ok, expr, kAcelestialSource, 0); }

// Optional pictures and meshes of a planet: their absence is normal (the
// planet is drawn without them), so looking is quiet.
bool TexFileExists(const std::string& name) {
    const std::string path = "textures\\" + name + ".tex";
    return VDisk && VDisk->Exists(path.c_str());
}

bool MeshFileExists(const DSpace* ds, const std::string& name) {
    const std::string path = name + ".msh";
    return VDisk && VDisk->Exists(path.c_str(), ds->MeshPath);
}

Vector3 UniversePos(ULocation* l) { return l->WorldPosition; }

}  // namespace

// ---------------------------------------------------------------- ALocation

bool ALocation::Init(ASystem* view, ULocation* location, ULocationMarker* marker) {
    // Links run both ways after this: the view lists the location and the marker points back
    // through Drawing. ParentLocation is read from the parent marker's Drawing, so a parent has to
    // be initialised before its children; otherwise the link stays null and the child draws no
    // normal orbit.
    CelestialFatal(SEntity::Init(view, nullptr, ENT_LOCATION));
    aSystem = view;
    Location = location;
    Marker = marker;
    view->Locations.push_back(this);
    if (marker) marker->Drawing = this;
    if (marker && marker->Parent) ParentLocation = static_cast<ALocation*>(marker->Parent->Drawing);
    switch (location->typeId) {
        case kUStation:
        case kUQuarnGate:
        case kUNavPoint:
            DrawAsPoint = 1;
            Colour[0] = Colour[1] = Colour[2] = Colour[3] = 1;
            break;
        case kUAsteroidField: {
            auto* field = static_cast<UAsteroidField*>(location);
            const Vector3 ext = MakeVector(field->Radii[0] * kKmToAU, field->Radii[1] * kKmToAU,
                                           field->Radii[2] * kKmToAU);
            // The number of puffs follows the product of the three radii in km. Radii of 1000,
            // 1000 and 100 give 1e8, hence 1000 background puffs and 100 fog puffs. The cap of
            // 100000 is applied before the cast to int, so a huge field cannot overflow it.
            const double v = double(field->Radii[0]) * field->Radii[1] * field->Radii[2];
            Cloud = new SCloud();
            if (!Cloud->Init(view)) return false;
            Cloud->SetParent(this);
            Cloud->Attached = 1;
            const float white[4] = {1, 1, 1, 1};
            if (field->Background[0] && !Cloud->AddPuffs(ext, int(std::min(v / 100000, 1e5)), 20, 23, 1e-5f, white))
                return false;
            if (location->FogDensity > 0) {
                // Denser fog gets darker puffs: a density of 0.5 gives (1 - 0.2) cubed, about
                // 0.51. ASun::ComputeLight dims sunlight by the same formula, so a change here
                // should be matched there.
                const float k = std::pow(1 - 0.4f * location->FogDensity, 3.0f);
                const float c[4] = {location->FogColor[0] * k, location->FogColor[1] * k, location->FogColor[2] * k,
                                    location->FogColor[3] * k};
                if (!Cloud->AddPuffs(ext, int(std::min(v / 1000000, 1e5)), 25, 28, 3.25e-5f, c)) return false;
                view->FogLocations.push_back(this);
            }
            break;
        }
        case kUFleet: Fleet = static_cast<UFleet*>(location); break;
        default: break;
    }
    UpdateScale();
    Brightness = 1;
    return true;
}

// Other objects hold plain pointers to this location, so each one the view keeps has to be cleared
// here. A null aSystem means Init never got as far as joining a view, and there is nothing to
// undo.
ALocation::~ALocation() {
    delete Cloud;
    Cloud = nullptr;
    ASystem* v = aSystem;
    if (!v) return;
    auto drop = [this](auto& list) { list.erase(std::remove(list.begin(), list.end(), this), list.end()); };
    drop(v->Locations);
    drop(v->FogLocations);
    // Children outlive their parent here; they lose the link and are then placed by the
    // world-position fallback in PlaceInFrame.
    for (ALocation* l : v->Locations)
        if (l->ParentLocation == this) l->ParentLocation = nullptr;
    for (ALocation** ref : {&v->Highlighted, &v->HighlightedCelestial, &v->Picked, &v->PreviousFocus,
                            &v->PendingFocus, &v->Selected, &v->FrameLocation})
        if (*ref == this) *ref = nullptr;
    // The focus is handed over through FocusLocation with a null target instead of just being
    // cleared. It comes after the lists and the other pointers have been purged, so the view no
    // longer finds this object there.
    if (v->Focused == this) v->FocusLocation(0.5f, nullptr, false, false, false);
    // The marker may already belong to a newer drawing, so its pointer is cleared only while it
    // still names this one.
    if (Marker && Marker->Drawing == this) Marker->Drawing = nullptr;
}

void ALocation::PlaceInFrame(float dt) {
    if (!aSystem->FrameLocation) {
        Local = TranslationMatrixFromVector(UniversePos(Location));
    } else {
        // Inside a frame, positions are relative to the frame location and multiplied by Scale: an
        // offset of 0.01 at Scale 100 lands at 1. The frame location itself gets a sum of zero and
        // sits at the origin.
        ALocation* frame = aSystem->FrameLocation;
        Vector3 sum{0, 0, 0};
        ALocation* at = this;
        // Climbs the parents and adds up their local offsets until the frame is met. These small
        // offsets keep digits that a difference of two large world positions would lose.
        for (; at && at != frame; at = at->ParentLocation) sum = VectorAdd(sum, at->Location->LocalPosition);
        // The climb ran out without meeting the frame, as for a location that is not below it, so
        // the partial sum is thrown away and the difference of world positions is used.
        if (!at) sum = VectorSub(UniversePos(Location), UniversePos(frame->Location));
        Local = MultiplyMatrix(TranslationMatrixFromVector(sum), UniformScalingMatrix(aSystem->Scale));
    }
    SEntity::Update(dt);
}

void ALocation::Update(float dt) {
    PlaceInFrame(dt);
    // The time may end slightly below zero, which is why DrawOrbit tests for more than zero and
    // not for inequality.
    if (HighlightTime > 0) HighlightTime -= dt;
}

void ALocation::PreRender() {
    World = IdentityMatrix();
    Vector3 s;
    const int in = DS->ProjectPoint(WorldPos, &s, nullptr, nullptr);
    // All three bits of the result must be set, and no others, for the point to count as drawable.
    Renderable = in == 7;
    ScreenPoint = s;
    // A plain location can be picked within one unit around its screen point. APlanet and ASun
    // write larger boxes into their owner from their own PreRender.
    PickMin = MakeVector(s.x - 1, s.y - 1, s.z - 1);
    PickMax = MakeVector(s.x + 1, s.y + 1, s.z + 1);
    Distance = VectorLength(VectorSub(WorldPos, Scene->CamPos));
    // A location that is not visible in the universe data is dropped even if it projects onto the
    // screen. Its cloud is a separate entity and has to be switched off as well.
    if (!Location->IsVisible()) {
        Renderable = 0;
        if (Cloud) Cloud->Renderable = 0;
    }
}

void ALocation::SetVisible(bool flag) {
    // Visible records the lasting state, while ShowParts touches only the attached pieces. Calling
    // ShowParts alone therefore hides or shows the pieces without changing Visible.
    Visible = flag;
    ShowParts(flag);
}

void ALocation::ShowParts(bool flag) {
    if (Cloud) Cloud->SetVisible(flag);
}

float ALocation::GetRadius() {
    // A cloud counts with 0.3 of half its box diagonal: a box with a diagonal of 2 gives 0.3.
    // Locations without a cloud share one tiny fixed radius, so callers never get zero from that
    // branch.
    if (Cloud) return 0.3f * VectorLength(VectorSub(Cloud->BoxMax, Cloud->BoxMin)) * 0.5f;
    return 6.684587e-7f;
}

void ALocation::ResetHighlight() {
    // All other highlights are cleared first, so only one location blinks at a time. The half
    // second is counted down by Update.
    for (ALocation* l : aSystem->Locations) l->HighlightTime = 0;
    HighlightTime = 0.5f;
}

void ALocation::DrawOrbit() {
    ASystem* v = aSystem;
    if (!v->Circle) return;
    // Two cases lead to a drawn orbit: the editor's highlighted location with a positive
    // pericentre, or a visible location with a positive period whose parent is a celestial. The
    // second case is narrowed further while a frame is set.
    const OrbitElements& o = Location->Orbit;
    bool draw = false;
    if (v->EditorMode && v->Highlighted == this && o.Pericentre > 0) draw = true;
    if (!draw && Location->IsVisible() && o.Period > 0 && ParentLocation && ParentLocation->IsCelestial()) {
        draw = true;
        if (v->FrameLocation) {
            UEntity* planet = Location;
            // Climbs from the location to the ancestor directly below a sun, or to the root if
            // there is no sun above. For a moon this ends at its planet, so in a planet's frame
            // only orbits of that planet's own system remain, without the frame location and the
            // focused one.
            while (planet && planet->parent && !(planet->parent->typeId == kUCelestial &&
                                                 static_cast<UCelestial*>(planet->parent)->Type == kSun))
                planet = planet->parent;
            draw = this != v->FrameLocation && this != v->Focused && planet == v->FrameLocation->Location;
        }
    }
    if (!draw) return;
    float anomaly = 0;
    o.PositionAtTime(Universe ? Universe->Cal.positionTime : 0.0, &anomaly);
    const Matrix4 parent = ParentLocation ? ParentLocation->World : v->FrameMatrix;
    // The shared circle is first turned by the body's anomaly, then shaped by the orbit matrix,
    // then placed at the parent. The first turn makes the colours stored in the circle's vertices
    // travel along the orbit with the body.
    const Matrix4 w = MultiplyMatrix(MultiplyMatrix(RotationYMatrix(anomaly), o.OrbitMatrix), parent);
    float e = 0.6f;  // the orbit colour's alpha
    // A highlighted orbit flashes between alpha 1 and 0.1 as the view's Blink changes. Locations
    // other than celestials of type below 4 are then dimmed to 0.4, so an ordinary one at
    // Brightness 1 ends at 0.24.
    if (HighlightTime > 0) e = v->Blink ? 1.0f : 0.1f;
    float a = Brightness * e;
    if (!(IsCelestial() && uCelestial && uCelestial->Type < 4)) a *= 0.4f;
    const float col[4] = {0.35f, 0.55f, 0.9f, a};
    // Counted before the device check, so the count also rises when there is no device to draw
    // with.
    ++OrbitDraws;
    GfxDevice* d = DS->Device;
    if (!d) return;
    DS->SetWorldTransform(w);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TFACTOR);
    d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_MODULATE);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_TFACTOR);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG2, GFXTA_DIFFUSE);
    DS->SetTextureFactor(PackColor(col));
    DS->SetBlendMode(1);
    // The line is tested against depth but does not write it, so bodies hide the orbit while the
    // orbit hides nothing drawn later.
    if (DS->ZBuffer) DS->SetDepthMode(true, false);
    DS->SetFVF(0x42);
    DS->SetStreamSource(v->Circle, 16);
    DS->DrawPrimitive(GFXPT_LINESTRIP, 0, 149);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    DS->SetDepthMode(false, false);
}

// ---------------------------------------------------------------- ACelestial

bool ACelestial::Init(ASystem* view, UCelestial* body, ULocationMarker* marker) {
    // The base Init enters the body in Locations, this one in Celestials, and the destructors undo
    // both. Exactly one of Sun, the comet parts or Planet is built, so other methods tell the
    // kinds apart by testing these pointers or the type.
    uCelestial = body;
    CelestialFatal(ALocation::Init(view, body, marker));
    view->Celestials.push_back(this);
    if (body->Type == kSun) {
        Sun = new ASun();
        CelestialFatal(Sun->Init(this));
    } else if (body->Type == kComet) {
        BuildComet();
        view->FogLocations.push_back(this);
    } else {
        Planet = new APlanet();
        CelestialFatal(Planet->Init(this));
    }
    return true;
}

ACelestial::~ACelestial() {
    // This destructor runs before ~ALocation, so the view is still linked while the parts unhook
    // themselves from it.
    if (Sun) Sun->Release();
    if (Planet) Planet->Release();
    Sun = nullptr, Planet = nullptr;
    if (CometHead) CometHead->Release();
    for (DTrail*& t : Streams)
        if (t) t->Release(), t = nullptr;
    if (aSystem) {
        auto& c = aSystem->Celestials;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
}

void ACelestial::UpdateScale() {
    if (Planet) Planet->Radius = uCelestial->Radius * kKmToAU;
}

void ACelestial::SetVisible(bool flag) {
    ALocation::SetVisible(flag);
    // Unlike ShowParts, this goes through APlanet::SetActive, which builds or frees the planet's
    // meshes and textures. Toggling it often is therefore costly.
    if (Planet) Planet->SetActive(flag);
}

void ACelestial::ShowParts(bool flag) {
    ALocation::ShowParts(flag);
    if (CometHead) CometHead->Visible = flag;
    for (DTrail* t : Streams)
        if (t) t->Visible = flag;
}

float ACelestial::GetRadius() {
    // The comet test comes first because a comet has neither Sun nor Planet. A ringed planet
    // counts with 0.7 of the ring's outer radius: an outer radius of 0.002 gives 0.0014.
    if (uCelestial->Type == kComet) return 0.033422936f;
    if (Sun) return 0.1f;
    if (Planet) return Planet->Ring ? 0.7f * Planet->Ring->Outer : Planet->Radius;
    return ALocation::GetRadius();
}

float ACelestial::SystemRadius() {
    float r = GetRadius();
    // The result is the larger of the body's own radius and the distance to its farthest celestial
    // descendant. With a radius of 0.0005 and moons at 0.003 and 0.012 it is 0.012; the moon's own
    // radius is not added.
    std::vector<UEntity*> below;
    uCelestial->CollectByKind(kUCelestial, below);
    for (UEntity* e : below) {
        if (e == uCelestial) continue;
        const Vector3 d = VectorSub(static_cast<UCelestial*>(e)->WorldPosition, uCelestial->WorldPosition);
        r = std::max(r, VectorLength(d));
    }
    return r;
}

void ACelestial::DrawOrbit() {
    if (Visible) ALocation::DrawOrbit();
}

void ACelestial::BuildComet() {
    // Without a flare set the comet keeps a null head and null streams. A single failed creation
    // is tolerated too, so code that uses these pointers must test them.
    DFlareSet* set = aSystem->FlareSet;
    if (!set) return;
    CometHead = DFlare::Create(set);
    if (CometHead) {
        CometHead->SetType(false, 7);
        CometHead->Size = 1.0f;
        const float c[4] = {1, 1, 0.9f, 1};
        std::memcpy(CometHead->ColorA, c, sizeof c);
    }
    for (int i = 0; i < kCometStreams; ++i) {
        DTrail* t = DTrail::Create(set);
        Streams[i] = t;
        if (!t) continue;
        t->SetNodeTiming(5, 5, 0, 50 + 20 * Rand01());
        t->Texture = 13;
        t->TexScale = 5 + 5 * Rand01();
        // A stream starts 0.8 to 1.2 times 6000000 km wide, converted to AU, which is about 0.032
        // to 0.048, and widens fivefold towards its end.
        const float s = (0.8f + 0.4f * Rand01()) * 6000000.0f / 149597870.0f;
        t->Radius = s;
        t->EndRadius = 5 * s;
        t->CrossSection = 1;
        t->Blend = 2;
        const float m = 0.2f + 0.1f * Rand01();
        const float c[4] = {m, m, 0.8f * m, m};
        std::memcpy(t->ColorA, c, sizeof c);
        std::memcpy(t->ColorB, c, sizeof c);
        // Each stream leans up to 10 degrees in two directions away from +Z; with both angles zero
        // the direction is exactly (0, 0, 1). UpdateComet later turns this fan to face away from
        // the parent.
        const float a = (-10 + 20 * Rand01()) * kPi / 180, b = (-10 + 20 * Rand01()) * kPi / 180;
        StreamDir[i] = MakeVector(std::sin(b) * std::cos(a), std::sin(a), std::cos(b) * std::cos(a));
        StreamSpeed[i] = (0.8f + 0.4f * Rand01()) * 1000000.0f / 149597870.0f;
    }
}

void ACelestial::UpdateComet() {
    // At an enlarged scale the comet is not shown. Setting Count to zero also empties the trails,
    // so old nodes are not shown when the scale drops back.
    if (aSystem->Scale > 1) {
        if (CometHead) CometHead->Visible = 0;
        for (DTrail* t : Streams)
            if (t) t->Visible = 0, t->Count = 0;
        return;
    }
    CelestialFatal(ParentLocation != nullptr);
    if (CometHead) {
        CometHead->Visible = 1;
        CometHead->Position = WorldPos;
    }
    // The direction runs from the parent to the comet, so the streams point away from the parent
    // whatever way the comet is moving. This is also why a comet must have a parent location.
    const Matrix4 turn = OrientationFromDirection(NormalizedVector(VectorSub(WorldPos, ParentLocation->WorldPos)));
    for (int i = 0; i < kCometStreams; ++i) {
        DTrail* t = Streams[i];
        if (!t) continue;
        t->Visible = 1;
        t->Start = WorldPos;
        t->NodeVelocity = VectorScale(TransformCoord(StreamDir[i], turn), StreamSpeed[i]);
        t->WarmUp();
    }
}

void ACelestial::Update(float dt) {
    // The base update goes first because UpdateComet reads the WorldPos it refreshes.
    ALocation::Update(dt);
    if (uCelestial->Type == kComet && Visible) UpdateComet();
}

// ---------------------------------------------------------------- ASun

bool ASun::Init(ACelestial* owner) {
    CelestialFatal(SEntity::Init(owner->aSystem, owner, ENT_SUN));
    aSystem = owner->aSystem;
    Owner = owner;
    uCelestial = owner->uCelestial;
    // Suns form a singly linked list in the view, appended at LastSun; lighting and the specular
    // and night passes walk it through NextSun. FirstSun, LastSun and SunCount must change
    // together.
    if (aSystem->LastSun) aSystem->LastSun->NextSun = this;
    else aSystem->FirstSun = this;
    aSystem->LastSun = this;
    ++aSystem->SunCount;
    Flare = aSystem->FlareSet ? DFlare::Create(aSystem->FlareSet) : nullptr;
    Light = DLight::Create(DS);
    CelestialFatal(Flare && Light);
    Light->Light.Type = GFXLIGHT_DIRECTIONAL;
    Attached = 1;
    Visible = 1;
    LightOn = 1;
    Intensity = 1;
    return true;
}

bool ASun::InitHub(ASystem* view, const float color[4]) {
    // A hub sun has no owner and no flare: its colour is fixed by the caller, BrightnessAt gives
    // it 1 and PreRender never draws it. It joins the list before the light is created, so after a
    // failure the destructor still has to unlink it.
    if (!SEntity::Init(view, nullptr, ENT_SUN)) return false;
    aSystem = view;
    if (view->LastSun) view->LastSun->NextSun = this;
    else view->FirstSun = this;
    view->LastSun = this;
    ++view->SunCount;
    Light = DLight::Create(DS);
    if (!Light) return false;
    Light->Light.Type = GFXLIGHT_DIRECTIONAL;
    std::memcpy(BaseColor, color, sizeof BaseColor);
    LightOn = 1;
    Intensity = 1;
    return true;
}

ASun::~ASun() {
    if (Flare) Flare->Release();
    Flare = nullptr;
    if (Light) {
        // The light is switched off before it is deleted, so that the main lights are picked again
        // without it.
        SwitchLight(false);
        delete Light;
    }
    Light = nullptr;
    if (aSystem) {
        ASun* prev = nullptr;
        for (ASun* s = aSystem->FirstSun; s; prev = s, s = s->NextSun) {
            if (s != this) continue;
            if (prev) prev->NextSun = NextSun;
            else aSystem->FirstSun = NextSun;
            // Removing the tail moves LastSun back to the previous sun, or to null when this was
            // the only one.
            if (aSystem->LastSun == this) aSystem->LastSun = prev;
            --aSystem->SunCount;
            break;
        }
        if (aSystem->HubSun == this) aSystem->HubSun = nullptr;
    }
}

void ASun::SwitchLight(bool on) {
    if (!Light) return;
    // Picking the main lights is repeated only when the state really changes.
    if (Light->Enabled != on) {
        Light->Enable(on);
        DS->PickMainLights();
    }
}

float ASun::BrightnessAt(const Vector3& point) const {
    if (!Owner) return 1;
    // Dividing by Scale makes the result independent of the view's enlargement. Light falls with
    // the square root of distance and is capped within distance 1: with Size and Intensity 1 it is
    // 1.2 at distance 1 or less and 0.6 at distance 4.
    const float d = std::sqrt(VectorLength(VectorSub(point, WorldPos)) / aSystem->Scale);
    return uCelestial->Size * Intensity * 1.2f / std::max(d, 1.0f);
}

void ASun::Glow(float a, float* size, float* size2, float c1[4], float c2[4], float light[4]) const {
    const float t = uCelestial ? uCelestial->Color : 0.75f;
    const float variation = 0;
    *size = 6 * a;
    *size2 = 0.5f * a * (1 - std::fabs(variation));
    const DColor h1 = HeatToColor(0.75f + 0.6f * variation), h2 = HeatToColor(t + variation);
    c1[0] = h1.r, c1[1] = h1.g, c1[2] = h1.b, c1[3] = h1.a;
    c2[0] = h2.r, c2[1] = h2.g, c2[2] = h2.b, c2[3] = h2.a;
    // The cast light fades far more slowly than the brightness: a brightness of 0.0625 still gives
    // a factor of 0.5. The cap at 1 keeps near points from brightening the colour, and alpha is
    // left unscaled.
    const float k = std::pow(std::min(a, 1.0f), 0.25f);
    for (int i = 0; i < 4; ++i) light[i] = (c1[i] - c2[i]) * 0.4f + c2[i];
    light[0] *= k, light[1] *= k, light[2] *= k;
}

void ASun::PreRender() {
    if (!Owner) {
        Renderable = 0;
        return;
    }
    Vector3 s;
    DS->ProjectPoint(WorldPos, &s, nullptr, nullptr);
    // The flare's size is the one Render last set, so the pick box follows the glow as drawn
    // before. Only x and y are widened; the depth range stays as the owner set it.
    const float w = 20 * (Flare ? Flare->Size : 0);
    Owner->PickMin.x = s.x - w, Owner->PickMin.y = s.y - w;
    Owner->PickMax.x = s.x + w, Owner->PickMax.y = s.y + w;
}

void ASun::Render() {
    // No geometry is drawn here; the method only sets up the flare for the camera's current
    // position. Below a brightness of 0.0001 the flare is hidden, and it becomes visible again on
    // a later call with enough light.
    const float a = BrightnessAt(Scene->CamPos);
    if (!Flare) return;
    if (!LightOn || a < 1e-4f) {
        Flare->Visible = 0;
        return;
    }
    float size, size2, c1[4], c2[4], light[4];
    Glow(a, &size, &size2, c1, c2, light);
    if (Scene->EnvPass) {
        Flare->Flags = 9;
        Flare->SetType(true, 10);
    } else {
        Flare->Flags = 8 | (aSystem->FlareFlag ? 0 : 4) | (aSystem->CloseUp ? 16 : 0);
        Flare->SetType(true, 5);
        // Lens ghosts across the screen belong to the close-up; seen from
        // afar a sun shows its glow, ring and rays alone. The second glow
        // size sets how strongly the ring and ghosts reflect.
        if (!aSystem->CloseUp) Flare->Elements &= ~0x2000u;
        Flare->Reflection = size2;
    }
    Flare->Size = size;
    std::memcpy(Flare->ColorA, c1, sizeof c1);
    std::memcpy(Flare->ColorB, c2, sizeof c2);
    Flare->Position = WorldPos;
    Flare->Visible = 1;
}

void ASun::ComputeLight(float r, const Vector3& point) {
    float b = 1;
    if (Owner) {
        b = BrightnessAt(point);
        // Too faint to matter: the light goes off and Luminance becomes 0, but the colour members
        // keep the values of the previous call.
        if (b < 1e-4f) {
            SwitchLight(false);
            Luminance = 0;
            return;
        }
    }
    LightDir = NormalizedVector(VectorSub(point, WorldPos));
    Occluded = 0;
    if (Owner) {
        float size, size2, c1[4], c2[4];
        // Glow writes BaseColor afresh on each call, so the tint and fog factors below do not pile
        // up. A hub sun skips this block and keeps the colour given to InitHub.
        Glow(b, &size, &size2, c1, c2, BaseColor);
        for (int i = 0; i < 4; ++i) BaseColor[i] *= aSystem->LightTint[i];
        if (aSystem->FogDensityNow > 0) {
            const float k = std::pow(1 - 0.4f * aSystem->FogDensityNow, 3.0f);
            BaseColor[0] *= k, BaseColor[1] *= k, BaseColor[2] *= k;
        }
        const Vector3 toSun = VectorSub(WorldPos, point);
        for (ACelestial* c : aSystem->Celestials) {
            // Bodies smaller than r cast no shadow here. With r at 1.5 times a planet's radius,
            // the figure APlanet::Render hands to UpdateSunLight, the planet is left out of its
            // own shadow test.
            if (c == Owner || !c->Visible || !c->Planet || c->Planet->Radius < r) continue;
            if (VectorLength(VectorSub(c->WorldPos, point)) > aSystem->Scale) continue;
            // Moves the planet to the origin and shrinks it to radius 1, so the occlusion test
            // works on a unit sphere. A hit counts only if at least one crossing lies ahead of the
            // point, towards the sun.
            const Matrix4 m = MultiplyMatrix(TranslationMatrixFromVector(VectorScale(c->WorldPos, -1)),
                                             UniformScalingMatrix(1 / (aSystem->Scale * c->Planet->Radius)));
            float farS = 0, nearS = 0;
            if (SphereOcclusionTest(m, point, toSun, &farS, &nearS) && (farS > 0 || nearS > 0)) {
                Occluded = 1;
                break;
            }
        }
    }
    // Sunlight is split into 0.2 ambient and 0.8 diffuse, and a shadowed point gets neither. The
    // ambient share stays in the member Ambient; the device light itself is given zero ambient.
    const float amb = Occluded ? 0 : 0.2f, dif = Occluded ? 0 : 0.8f;
    for (int i = 0; i < 3; ++i) {
        Ambient[i] = BaseColor[i] * amb;
        Diffuse[i] = BaseColor[i] * dif;
        Specular[i] = Occluded ? 0 : BaseColor[i];
    }
    Ambient[3] = Diffuse[3] = BaseColor[3];
    Specular[3] = Occluded ? 1 : BaseColor[3];
    if (Light) {
        GfxLight& l = Light->Light;
        // A point at the sun's own position has no direction, so +Z stands in to avoid a zero
        // direction in the device light.
        const Vector3 dir = IsNearZeroVector(LightDir) ? MakeVector(0, 0, 1) : LightDir;
        l.Direction = {dir.x, dir.y, dir.z};
        l.Ambient = {0, 0, 0, 0};
        l.Diffuse = {Diffuse[0], Diffuse[1], Diffuse[2], Diffuse[3]};
        l.Specular = {Specular[0], Specular[1], Specular[2], Specular[3]};
        Light->Apply();
        if (!Light->Enabled) Light->Enable(true);
        DS->PickMainLights();
    }
    // These are the usual Rec. 709 luminance weights. The value comes from BaseColor, so it stays
    // above zero even when the point is in shadow.
    Luminance = 0.2125f * BaseColor[0] + 0.7154f * BaseColor[1] + 0.0721f * BaseColor[2];
}

// ---------------------------------------------------------------- APlanet

bool APlanet::Init(ACelestial* owner) {
    // The planet starts with an empty mesh and gets its real one from SetActive. The local
    // reference is released once SMesh::Init has been given the mesh.
    DMesh* null = DMesh::CreateNull(owner->DS);
    CelestialFatal(SMesh::Init(owner->aSystem, null, owner, ENT_PLANET));
    if (null) null->Release();
    aSystem = owner->aSystem;
    uCelestial = owner->uCelestial;
    Owner = owner;
    Name = uCelestial->Mesh;
    if (uCelestial->Ring[0]) {
        Ring = new APlanetRing();
        CelestialFatal(Ring->Init(this));
    }
    Scaled = 1;
    // SetActive returns early when the state does not change, so Visible has to be 0 here or the
    // call below would build nothing. The ring is made beforehand so that it is switched on
    // together with the planet.
    Visible = 0;
    Radius = uCelestial->Radius * kKmToAU;
    SetActive(true);
    return true;
}

APlanet::~APlanet() {
    SetActive(false);
    if (Ring) {
        APlanetRing* r = Ring;
        Ring = nullptr;
        // Cutting the ring's back pointer first keeps ~APlanetRing from writing into a planet that
        // is being destroyed.
        r->Planet = nullptr;
        r->Release();
    }
}

void APlanet::SetActive(bool flag) {
    if (bool(Visible) == flag) return;
    if (Ring) Ring->SetActive(flag);
    if (flag) {
        // A mesh file named after the planet wins; otherwise a sphere is generated. OwnMesh
        // records the choice, and PreRender and Render depend on it: only the generated sphere
        // uses the day, bump and night textures.
        DMesh* own = Name.empty() || !MeshFileExists(DS, Name) ? nullptr : DS->GetMesh(Name.c_str());
        if (own) {
            OwnMesh = 1;
            SetMesh(own, true);
            own->Release();
            PlayAnim("def", false, true, 0);
        } else {
            const bool fine = DS->FullDetail;
            // The lit sphere carries tangents for the bump path; the second
            // one's texture coordinates are its positions, which the light
            // texture matrix turns into the specular highlight.
            DMesh* lit = Mesh_SphereSect(DS, 0, 2 * kPi, fine ? 48 : 32, kPi / 2, -kPi / 2, fine ? 24 : 16, 0, 1, 0, 1,
                                         MESHFVF_BUMP);
            Sphere2 = Mesh_SphereSect(DS, 0, 2 * kPi, fine ? 48 : 32, kPi / 2, -kPi / 2, fine ? 24 : 16, 0, 0, 0, 0,
                                      MESHFVF_TEX3);
            if (lit) {
                SetMesh(lit, true);
                lit->Release();
                // The planet draws its sphere in its own passes.
                if (FirstItem) FirstItem->Visible = 0;
            }
            // Only the names are settled here; the textures are loaded by PreRender when the
            // planet is really drawn. An empty name means the picture is missing or not wanted,
            // and the matching pass is left out.
            BumpName.clear(), NightName.clear();
            if (DS->BumpMaps && TexFileExists(Name + "__bump")) BumpName = Name + "__bump";
            if (!uCelestial->NoNightSide && TexFileExists(Name + "__night")) NightName = Name + "__night";
        }
        if (uCelestial->AuxMesh[0]) {
            AuxMesh = new SMesh();
            QASSERT_AT(AuxMesh->InitByName(aSystem, uCelestial->AuxMesh, this),
                       "(AuxMesh = new SMesh)->Init(aSystem, uCelestial->AuxMesh, this)", kAcelestialSource, 0);
            QASSERT_AT(AuxMesh->PrepareTree(), "AuxMesh->PrepareTree()", kAcelestialSource, 0);
            AuxMesh->Local = UniformScalingMatrix(uCelestial->AuxParam > 0 ? uCelestial->AuxParam : 1);
            AuxMesh->PlayAnim("def", false, true, 0);
        }
    } else {
        if (Sphere2) Sphere2->Release();
        Sphere2 = nullptr;
        DMesh* null = DMesh::CreateNull(DS);
        SetMesh(null, false);
        if (null) null->Release();
        OwnMesh = 0;
        SetTexturesLoaded(false);
        if (AuxMesh) AuxMesh->Release();
        AuxMesh = nullptr;
    }
    Visible = flag;
}

void APlanet::SetTexturesLoaded(bool flag) {
    if (!flag) {
        ReleaseTexture(DayTexture), ReleaseTexture(BumpTexture), ReleaseTexture(NightTexture);
        return;
    }
    // Only missing textures are fetched, so PreRender can call this every time without loading
    // again. Once the planet stops being drawable, the same call with false gives them back.
    if (!DayTexture && !Name.empty()) DayTexture = DTexture::GetTexture(DS, Name.c_str());
    if (!BumpTexture && !BumpName.empty()) BumpTexture = DTexture::GetTexture(DS, BumpName.c_str());
    if (!NightTexture && !NightName.empty()) NightTexture = DTexture::GetTexture(DS, NightName.c_str());
}

void APlanet::UpdateMesh() {
    if (strcasecmp(Name.c_str(), uCelestial->Mesh) == 0) return;
    const bool was = Visible;
    // SetActive reads Name only while switching on, so the planet is switched off, renamed and
    // restored. A hidden planet just takes the new name and loads nothing until it is shown.
    SetActive(false);
    Name = uCelestial->Mesh;
    SetActive(was);
}

void APlanet::UpdateRing() {
    if (!uCelestial->Ring[0]) {
        if (Ring) Ring->Release();
        Ring = nullptr;
        return;
    }
    if (!Ring) {
        Ring = new APlanetRing();
        if (!Ring->Init(this) || !Ring->Prepare()) {
            Ring->Release();
            Ring = nullptr;
        }
    } else if (Ring->Visible) {
        // SetActive(true) keeps a texture that is already loaded; switching off first drops it, so
        // the new ring picture is fetched.
        Ring->SetActive(false);
        Ring->SetActive(true);
    }
}

void APlanet::Update(float dt) {
    // The generated sphere has radius 1, so Radius turns it into its size before the body's
    // rotation is applied.
    Local = MultiplyMatrix(UniformScalingMatrix(Radius), uCelestial->Rotation);
    SMesh::Update(dt);
    // A battle on the surface flashes at random places of it, one flash
    // every 0.2 to 1 second of battle time.
    if (!SurfaceBattle || !aSystem || !aSystem->BattleScene) return;
    SurfaceCountdown -= dt;
    if (SurfaceCountdown > 0) return;
    SurfaceFlash(aSystem->BattleScene, aSystem->BattleBackdrop);
    SurfaceCountdown = 0.2f + 0.8f * VisualRand15Fraction();
}

SEfx* APlanet::SurfaceFlash(SScene* battle, DFlareSet* backdrop) {
    const float c = 0.5f + 0.5f * VisualRand15Fraction();
    const float w = VisualRand15Fraction();
    EffectDef d;
    // The description is cleared first so that parts not filled in below stay zero. The one random
    // c then ties the timing to the size: 0.8 gives an attack of 0.4 and a decay of 4.
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    EfxFlarePart& f = d.Flare;
    f.Type = 11;
    f.NoZTest = 1;
    f.Size = c;
    f.Color[0] = f.Color[1] = f.Color[2] = f.Color[3] = 1;
    // Orange moved towards white.
    const float orange[4] = {1, 0.5f, 0, 1};
    // Each channel covers the fraction w of its way to 1: with w at 0.5, orange (1, 0.5, 0)
    // becomes (1, 0.75, 0.5).
    for (int i = 0; i < 4; ++i) f.ColorB[i] = orange[i] + (1 - orange[i]) * w;
    f.Attack = 0.5f * c;
    f.Decay = 5 * c;
    // A unit vector is a point on the unit sphere, so the planet's World matrix carries it onto
    // the real surface.
    const Vector3 at = TransformCoord(VisualRandomUnitVector(), World);
    return SEfx::CreateFromDesc(battle, d, 0.1f, &at, backdrop);
}

void APlanet::PreRender() {
    if (!uCelestial->IsVisible() || aSystem->OverlayIntensity >= 1) {
        Renderable = 0;
    } else {
        SMesh::PreRender();
        Owner->PickMin = ScreenMin, Owner->PickMax = ScreenMax;
        Vector3 s;
        DS->ProjectPoint(WorldPos, &s, nullptr, nullptr);
        Owner->ScreenPoint = s;
        // In an enlarged view, planets more than 0.15 from the focused location are not drawn. The
        // distance is taken in universe positions, so Scale does not affect it.
        if (aSystem->Scale > 1 && aSystem->Focused &&
            VectorLength(VectorSub(uCelestial->WorldPosition, aSystem->Focused->Location->WorldPosition)) > 0.15f)
            Renderable = 0;
    }
    for (SMeshItem* it = FirstItem; it; it = it->NextItem) it->Renderable = Renderable;
    if (!OwnMesh) SetTexturesLoaded(Visible && Renderable && !DrawAsPoint);
}

Matrix4 APlanet::LightTextureMatrix(const Vector3& sunPos) {
    return HighlightTextureMatrix(GetWorldInverse(), Scene->CamPos, sunPos);
}

Matrix4 HighlightTextureMatrix(const Matrix4& inverseWorld, const Vector3& eye, const Vector3& light) {
    // Eye and light directions in the planet's own space; the half vector is
    // turned onto +Z, so the sphere's positions (its texture coordinates)
    // map the highlight to the centre of the specular texture.
    const Vector3 e = NormalizedVector(TransformCoord(eye, inverseWorld));
    const Vector3 l = NormalizedVector(TransformCoord(light, inverseWorld));
    Matrix4 m = LookAlongMatrix(VectorScale(VectorAdd(e, l), 0.5f));
    // The translation row is overwritten with 1 and everything is then halved, which maps -1..1 to
    // 0..1: a coordinate of 0 becomes (0 + 1) / 2 = 0.5, the middle of the texture.
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 1;
    return MultiplyMatrix(m, UniformScalingMatrix(0.5f));
}

namespace {

GfxTexture* TextureOf(DTexture* t) { return t ? t->Texture : nullptr; }

// The shader path keeps the vertex declaration its shader set.
void DrawSphere(DSpace* ds, DMesh* sphere, bool fixedFunction = true) {
    if (fixedFunction) ds->SetFVF(sphere->VertexFormat);
    ds->SetStreamSource(sphere->VertexBuffer, uint32_t(sphere->VertexSize));
    ds->SetIndices(sphere->IndexBuffer);
    ds->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(sphere->VertexCount), 0,
                             uint32_t(sphere->IndexCount / 3));
}

}  // namespace

void APlanet::Render() {
    // The sun lights are shared by everything in the view, so they are computed for this planet's
    // position before any pass uses them.
    aSystem->UpdateSunLight(1.5f * Radius, WorldPos);
    if (OwnMesh) {
        LastRenderPath = 1;
        SMesh::Render();
        return;
    }
    LastRenderPath = 2;
    LastPasses = 0;
    GfxDevice* d = DS->Device;
    if (!d || !Mesh || !Mesh->VertexBuffer || !Mesh->IndexBuffer) return;
    const float* sc = uCelestial->SurfColor;
    const float* ss = uCelestial->SurfSpecular;
    DS->SetWorldTransform(World);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_CCW);
    if (DS->ZBuffer) DS->SetDepthMode(true, true);
    GfxMaterial surface{};
    surface.Diffuse = {sc[0], sc[1], sc[2], sc[3]};
    // A surface specular of exactly (0, 0, 0, 1) stands for no highlight; any other value turns
    // the highlight on.
    const bool specular = !(ss[0] == 0 && ss[1] == 0 && ss[2] == 0 && ss[3] == 1);
    const int mainLights = (DS->MainLight[0] != nullptr) + (DS->MainLight[1] != nullptr);
    // With one main light the shader handles highlight and night side in a single pass. With two
    // it handles neither, so a planet that needs them falls back to the separate passes, where the
    // bump texture is not used.
    if (BumpTexture && (mainLights == 1 || (mainLights == 2 && !specular && !NightTexture))) {
        RenderBumped(surface, mainLights == 1);
    } else {
        // The highlight has to be drawn before the day pass, which lays the surface over it and
        // lets it through only where the texture is transparent. The night side goes on top at the
        // end.
        if (specular && Sphere2 && Sphere2->VertexBuffer && Sphere2->IndexBuffer) RenderSpecular(ss);
        RenderDay(surface, specular);
        if (NightTexture) RenderNight();
    }
    DS->SetBlendMode(0);
    d->SetRenderState(GFXRS_NORMALIZENORMALS, 0);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    DS->SetDepthMode(false, false);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
}

void APlanet::RenderBumped(GfxMaterial surface, bool oneLight) {
    GfxDevice* d = DS->Device;
    d->SetTexture(0, TextureOf(DayTexture));
    d->SetTexture(1, TextureOf(BumpTexture));
    DS->SetShaderMatrices();
    if (oneLight) {
        const float* ss = uCelestial->SurfSpecular;
        surface.Specular = {ss[0], ss[1], ss[2], ss[3]};
    }
    DS->SetShaderMaterial(surface);
    if (oneLight) {
        // Night lights and the specular highlight come in the same pass: the
        // shadow-side factor (c45) brings the night texture in where the sun
        // does not reach.
        d->SetTexture(2, TextureOf(NightTexture));
        d->SetTexture(3, TextureOf(aSystem->SpecularTexture));
        DS->SetVertexShaderByIndex(10);
        DS->SetPixelShaderByIndex(9);
        const float c45[4] = {8, 8, 8, NightTexture ? 1.0f : 0.0f};
        d->SetVertexShaderConstantF(45, c45, 1);
        const Matrix4 t =
            TransposeMatrix(aSystem->FirstSun ? LightTextureMatrix(aSystem->FirstSun->WorldPos) : IdentityMatrix());
        // Shader constants hold the matrix by columns, hence the transpose. Two registers are
        // enough because only the two texture coordinates are needed.
        d->SetVertexShaderConstantF(21, &t.m[0][0], 2);
    } else {
        DS->SetVertexShaderByIndex(11);
        DS->SetPixelShaderByIndex(10);
    }
    DrawSphere(DS, Mesh, false);
    LastPasses |= PLANET_PASS_BUMP;
    DS->SetPixelShaderByIndex(-1);
    DS->SetFVF(Mesh->VertexFormat);  // drops the shader and its vertex declaration
    for (int stage = 1; stage <= 3; ++stage) {
        d->SetTexture(uint32_t(stage), nullptr);
        DS->DisableTextureStage(stage);
    }
}

void APlanet::RenderSpecular(const float surfSpecular[4]) {
    GfxDevice* d = DS->Device;
    d->SetRenderState(GFXRS_LIGHTING, 0);
    d->SetTexture(0, TextureOf(aSystem->SpecularTexture));
    d->SetTextureStageState(0, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_COUNT2);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_TFACTOR);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    DS->SetBlendMode(0);
    bool first = true;
    for (ASun* sun = aSystem->FirstSun; sun; sun = sun->NextSun) {
        const Matrix4 t = LightTextureMatrix(sun->WorldPos);
        d->SetTransform(GfxTransformState(GFXTS_TEXTURE0), *reinterpret_cast<const GfxMatrix*>(&t));
        float f[4];
        for (int i = 0; i < 4; ++i) f[i] = sun->BaseColor[i] * surfSpecular[i];
        DS->SetTextureFactor(PackColour(f));
        DrawSphere(DS, Sphere2);
        // The first sun is drawn with the mode set above the loop, and the later ones with
        // another. The switch is needed only once, since the mode stays set for the remaining
        // suns.
        if (first) DS->SetBlendMode(3), first = false;
    }
    d->SetTextureStageState(0, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_DISABLE);
    DS->SetTextureFactor(0xFFFFFFFFu);
    // The sphere's depth is already laid down, so the day pass only tests against it. This relies
    // on Sphere2 and the lit sphere being built with the same divisions in SetActive.
    if (DS->ZBuffer) DS->SetDepthMode(true, false);
    LastPasses |= PLANET_PASS_SPECULAR;
}

void APlanet::RenderDay(const GfxMaterial& surface, bool specular) {
    GfxDevice* d = DS->Device;
    d->SetMaterial(surface);
    d->SetTexture(0, TextureOf(DayTexture));
    d->SetRenderState(GFXRS_LIGHTING, 1);
    d->SetRenderState(GFXRS_NORMALIZENORMALS, 1);
    // Without a day texture the surface colour stands alone.
    d->SetTextureStageState(0, GFXTSS_COLOROP, DayTexture ? GFXTOP_MODULATE : GFXTOP_SELECTARG2);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, DayTexture ? GFXTOP_SELECTARG1 : GFXTOP_SELECTARG2);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG2, GFXTA_DIFFUSE);
    if (specular) {
        // The highlight shows through the transparent parts of the day
        // texture (oceans), then the surface is laid over it.
        DS->SetBlendMode(14);
        DrawSphere(DS, Mesh);
        DS->SetBlendMode(1);
        DrawSphere(DS, Mesh);
    } else {
        DS->SetBlendMode(0);
        DrawSphere(DS, Mesh);
    }
    LastPasses |= PLANET_PASS_DAY;
}

void APlanet::RenderNight() {
    GfxDevice* d = DS->Device;
    // White suns on a surface of diffuse 8 saturate wherever light falls, so
    // (1 - diffuse) x night texture is the night texture on the dark side
    // only.
    for (ASun* sun = aSystem->FirstSun; sun; sun = sun->NextSun) {
        // This overwrites the suns' diffuse colour and leaves it white, so the night pass must be
        // the last lit one. The next object gets proper light again through its own
        // UpdateSunLight.
        if (!sun->Light) continue;
        GfxLight& l = sun->Light->Light;
        l.Diffuse = {1, 1, 1, 1};
        if (std::fabs(l.Direction.x) < 1e-4f && std::fabs(l.Direction.y) < 1e-4f && std::fabs(l.Direction.z) < 1e-4f)
            l.Direction = {0, 0, 1};
        sun->Light->Apply();
    }
    GfxMaterial night{};
    // With a diffuse of 8, a surface lit at 0.125 already reaches 1 and shows no night texture,
    // while one lit at 0.05 reaches 0.4 and shows 60 percent of it. Alpha is 0 because the texture
    // operation below adds it to the colour.
    night.Diffuse = {8, 8, 8, 0};
    d->SetMaterial(night);
    d->SetTexture(0, TextureOf(NightTexture));
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATEINVCOLOR_ADDALPHA);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    DS->SetBlendMode(3);
    DrawSphere(DS, Mesh);
    LastPasses |= PLANET_PASS_NIGHT;
}

void APlanet::RenderAtmosphere() {
    const float* ac = uCelestial->AtmosColor;
    // An atmosphere colour of exactly (0, 0, 0, 1) means the planet has none. Renderable comes
    // from PreRender, which therefore has to run first.
    if (!Visible || !Renderable || (ac[0] == 0 && ac[1] == 0 && ac[2] == 0 && ac[3] == 1)) return;
    ASystem* v = aSystem;
    // The tint applies only to this one light computation. It is put back to white straight away,
    // as ComputeLight multiplies it into the light of whatever is drawn next.
    std::memcpy(v->LightTint, ac, sizeof v->LightTint);
    v->UpdateSunLight(1.5f * Radius, WorldPos);
    const float white[4] = {1, 1, 1, 1};
    std::memcpy(v->LightTint, white, sizeof white);
    const float c = v->Scale * Radius;
    // The camera's distance is measured in planet radii. At 1.1 or less the camera has reached the
    // plane in which the glow is placed, and nothing is drawn.
    const float q = VectorLength(VectorSub(Scene->CamPos, WorldPos)) / c;
    if (q <= 1.1f) return;
    // This is the radius, at 1.1 planet radii in front of the centre, of the cone from the eye
    // that touches the sphere. At q = 2 it is 0.9 / 1.732, about 0.52 radii, so the glow's unit
    // circle meets the visible rim.
    const float k = (q - 1.1f) / std::sqrt(q * q - 1) * c;
    const Matrix4 look = MultiplyMatrix(LookAtMatrix(WorldPos, Scene->CamPos, MakeVector(0, 1, 0), 0),
                                        TranslationMatrix(0, 0, -1.1f * c));
    DS->SetWorldTransform(MultiplyMatrix(UniformScalingMatrix(k), InverseMatrix(look)));
    // The draw uses whatever vertex and index buffers are bound at the time; this method binds
    // none, so the caller must have set the glow mesh.
    DS->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(v->GlowVertices), 0, uint32_t(v->GlowTriangles));
    ++v->AtmosphereDraws;
}

// ---------------------------------------------------------------- APlanetRing

bool APlanetRing::Init(APlanet* planet) {
    aSystem = planet->aSystem;
    uCelestial = planet->uCelestial;
    Owner = planet->Owner;
    Planet = planet;
    Inner = uCelestial->RingInner * kKmToAU;
    Outer = uCelestial->RingOuter * kKmToAU;
    DMesh* ring = Mesh_Ring(planet->DS, 50, Inner, Outer);
    // The ring hangs below the celestial and not below the planet, so the planet's scaling by
    // Radius does not reach it. Its mesh is built at its true size in AU instead.
    if (!SMesh::Init(aSystem, ring, Owner, ENT_RING)) return false;
    if (ring) ring->Release();
    UpdateColor();
    Opacity = 0.99f;
    Scaled = 1;
    Visible = 0;
    return true;
}

APlanetRing::~APlanetRing() {
    ReleaseTexture(Texture);
    if (Planet && Planet->Ring == this) Planet->Ring = nullptr;
}

void APlanetRing::SetActive(bool flag) {
    if (flag) {
        if (!Texture) Texture = DTexture::GetTexture(DS, uCelestial->Ring);
    } else {
        ReleaseTexture(Texture);
    }
    Visible = flag;
}

bool APlanetRing::UpdateRadii() {
    Inner = uCelestial->RingInner * kKmToAU;
    Outer = uCelestial->RingOuter * kKmToAU;
    // The radii are built into the vertices, so changing them takes a new mesh; the colour, in
    // contrast, needs only UpdateColor.
    DMesh* ring = Mesh_Ring(DS, 50, Inner, Outer);
    QASSERT_AT(ring, "false", kAcelestialSource, 0);
    const bool ok = SetMesh(ring, true);
    ring->Release();
    return ok;
}

void APlanetRing::UpdateColor() {
    const float* c = uCelestial->RingColor;
    Material = GfxMaterial{};
    // Alpha is capped at 0.99, so even a ring given as fully opaque stays slightly transparent; a
    // value of 0.5 passes unchanged.
    Material.Diffuse = {c[0], c[1], c[2], std::min(c[3], 0.99f)};
}

void APlanetRing::Update(float dt) {
    // The flat ring is tipped a quarter turn about X first and then follows the body's rotation,
    // so it tilts with the planet.
    Local = MultiplyMatrix(RotationXMatrix(-kPi / 2), uCelestial->Rotation);
    SMesh::Update(dt);
}

void APlanetRing::PreRender() {
    if (aSystem->OverlayIntensity >= 1) {
        Renderable = 0;
    } else {
        SMesh::PreRender();
        DrawAsPoint = 0;
    }
    for (SMeshItem* it = FirstItem; it; it = it->NextItem) it->Renderable = Renderable;
}

void APlanetRing::Render() {
    aSystem->UpdateSunLight(0, WorldPos);
    if (Mesh)
        for (DMeshPart* p = Mesh->Parts; p; p = p->Next)
            for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
                for (DMeshBatch* b = l->First; b; b = b->Next) {
                    // The look is written into every batch of every detail level at each draw, so
                    // changes by UpdateColor and meshes replaced by UpdateRadii take effect
                    // without further steps.
                    b->Material = Material;
                    b->Texture = Texture;
                    b->BlendMode = 2;
                }
    Lit = 1;
    SMesh::Render();
}

void ACelestial::HideSprite() {
    // Hiding lasts only until the next set-up: ASun::Render and UpdateComet make the flares
    // visible again by themselves.
    if (Sun && Sun->Flare) Sun->Flare->Visible = 0;
    if (CometHead) CometHead->Visible = 0;
}
