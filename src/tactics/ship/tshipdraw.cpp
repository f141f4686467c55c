// Drawing a battle ship in the battle view: each ship sets the lights it is
// drawn with (the system's sun lights at the ship's own light level, aimed
// at the ship when the battle location has a star; the light a nearby
// explosion's flare throws on a full ship), draws its shadow-map group into
// the shadow map once a frame, takes its hull inscription and is drawn, or,
// while cloaking, is drawn into the shared cloak frame and shown through its
// cloak. The scene's special passes (environment map, shadow map) and the
// capture into the cloak frame draw the craft plainly.
//
// Choices of our own where the battle's description leaves them open:
// - The star of the lighting is the battle location's star (`Star`, the
//   nearest sun at or above the location), the same one that pulls, heats
//   and tints the ships: a battle at a planet of a system is lit by the
//   system's sun aimed at each ship, only a location without a star (a hub)
//   takes the light of the scene's flares. (Taking only a battle fought at
//   a sun itself for one with a star left the battles at planets to the
//   flare light, whose weight grows with a flare's size: the rift entry's
//   and the engines' large flares drew the hulls near them white.)
// - The system's light scale is the location's base light level (the
//   system view's light at the location); a ship outside every area effect
//   of the light category is thus drawn at level 1.
// - The ship's attached effects are its shadow effects.
// - The system view lights no planet, so of its two planet lights the first
//   is always free: the scene keeps that one light (PlanetLight).
// - The flare query of the planet light counts flares from size 400, full at
//   500, within 2000 units: the description names 500 as the lower and 400
//   as the upper size, which would turn every counted flare into a negative
//   light.
// - Shadow-map groups are made anew every frame from where the ships are:
//   ships with the shadow map that lie within kShadowGroupReach times the
//   sum of their radii of each other (directly or through others) form a
//   group, drawn into the shadow map together so that they shadow each
//   other (a station and its modules, ships flying in close order); a ship
//   with none near is drawn alone (its own turrets and bodies shadow its
//   hull). The shadow light is the device's brightest directional light. A
//   ship asks to be drawn into the map while it is on screen, fully opaque
//   and drawn in detail. The first member drawn this frame draws the whole
//   group, also members listed before it: the description takes the ships
//   from the drawing one onward, which leaves out a caster listed earlier
//   that is off screen (behind the camera) and so never drawn itself.
#include <algorithm>
#include <vector>

#include "astron/acelestial.h"
#include "astron/asystem.h"
#include "basic/render/dspace.h"
#include "engine/effects/dflares.h"
#include "engine/scene/senvmap.h"
#include "engine/shields/scloak.h"
#include "tactics/scene/tscene.h"
#include "tactics/sensors/tsensors.h"
#include "tactics/ship/tship.h"
#include "universe/usystem.h"

namespace {

// Battle units are metres; the system view measures in astronomical units.
constexpr float kAstronomicalUnitKm = 149597870.0f;
constexpr float kBattleUnitKm = 0.001f;

// The planet light's flare query: flare sizes counted from and fully at,
// and the distance within which a flare lights at full strength.
constexpr float kFlareLightMinSize = 400.0f, kFlareLightMaxSize = 500.0f, kFlareLightRange = 2000.0f;

constexpr uint32_t kDirectionalLight = 3;

// Ships closer than this many times the sum of their radii share a
// shadow-map group.
constexpr float kShadowGroupReach = 4.0f;

// The smallest square of the shadow map a group is drawn into.
constexpr int kShadowMapMinPixels = 256;

Vector3 BoxCentreOf(TShip* s) {
    s->GetBoxToWorld();
    return s->BoxCentre;
}

}  // namespace

// ---------------------------------------------------------------- the scene's lights

ASun* TScene::LocationStar() const {
    if (!aSystem || !Star.Present() || !Star.Sun) return nullptr;
    auto* marker = dynamic_cast<ACelestial*>(ASystem::MarkerOf(Star.Sun));
    return marker ? marker->Sun : nullptr;
}

Vector3 TScene::SystemPoint(const Vector3& p) const {
    if (uQuarn) return VectorScale(p, 0.2f);
    const float unit = (aSystem ? aSystem->Scale : 1.0f) * kBattleUnitKm / kAstronomicalUnitKm;
    return VectorAdd(LocationOffset, VectorScale(p, unit));
}

void TScene::StartSceneLights() {
    int i = 0;
    for (ASun* sun = aSystem ? aSystem->FirstSun : nullptr; sun && i < kLights; sun = sun->NextSun)
        SetLight(i++, RenderCamPos, sun->Diffuse);
    static constexpr float kDark[4] = {0, 0, 0, 0};
    for (; i < kLights; ++i) SetLight(i, RenderCamPos, kDark);
}

void TScene::SwitchPlanetLight(bool on) {
    if (on && !PlanetLight && DS) {
        PlanetLight = DLight::Create(DS);
        if (PlanetLight) PlanetLight->Light.Type = kDirectionalLight;
    }
    if (PlanetLight && PlanetLight->Enabled != on) PlanetLight->Enable(on);
}

// ---------------------------------------------------------------- the ship

void TShip::SetDrawLights(TScene* scene) {
    ASystem* system = scene->aSystem;
    const bool star = scene->Star.Present();
    // 1. The sun lights at the ship's light level.
    if (system) {
        if (star) system->UpdateSunLight(0, scene->SystemPoint(BoxCentreOf(this)));
        const float scale = scene->LightLevel;
        float d = scale > 0 ? AreaLevels[1] / scale : 0.0f;
        if (!(d > 0)) d = 0;
        const float diffuse = star ? 0.8f * d : d;
        if (star) system->SetupSunLights(1.5f * d, diffuse, diffuse);
        else system->SetupSunLights(NumShadowEffects() > 0 ? 0.0f : d, diffuse, diffuse);
        // What the scene's entities added to its lights this frame (a
        // wormhole's tint) goes on the sun lights, at the ship's level.
        if (scene->LightsChanged) {
            int i = 0;
            for (ASun* sun = system->FirstSun; sun && i < SScene::kLights; sun = sun->NextSun, ++i) {
                if (!sun->Light) continue;
                float added[4];
                scene->LightAdded(i, added);
                GfxColorValue& c = sun->Light->Light.Diffuse;
                c.r += added[0] * diffuse, c.g += added[1] * diffuse, c.b += added[2] * diffuse;
                sun->Light->Apply();
            }
        }
    }
    // 2. The light of the scene's flares (an explosion) on a full ship.
    if (!star && BehaviourFlags[4] && HasRace() && scene->FlareSet) {
        Vector3 direction;
        float colour[4];
        if (scene->FlareSet->LightAt(BoxCentreOf(this), kFlareLightMinSize, kFlareLightMaxSize, kFlareLightRange,
                                     &direction, colour)) {
            scene->SwitchPlanetLight(true);
            if (DLight* light = scene->PlanetLight) {
                GfxLight& l = light->Light;
                l.Type = kDirectionalLight;
                l.Direction = {direction.x, direction.y, direction.z};
                l.Diffuse = {colour[0], colour[1], colour[2], 1.0f};
                l.Specular = l.Diffuse;
                l.Ambient = {0, 0, 0, 0};
                light->Apply();
            }
            return;
        }
    }
    scene->SwitchPlanetLight(false);
}

void TScene::GroupShadowCasters() {
    static std::vector<TShip*> casters;
    static std::vector<int> root;
    casters.clear();
    for (TShip* s = Ships.First; s; s = s->Next) {
        s->ShadowGroupNumber = 0;
        if (s->ShadowMap && s->Visible) casters.push_back(s);
    }
    const size_t n = casters.size();
    root.resize(n);
    for (size_t i = 0; i < n; ++i) root[i] = int(i);
    auto find = [](int i) {
        while (root[size_t(i)] != i) i = root[size_t(i)] = root[size_t(root[size_t(i)])];
        return i;
    };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const float reach = kShadowGroupReach * (casters[i]->Radius + casters[j]->Radius);
            const Vector3 d = VectorSub(casters[i]->WorldPos, casters[j]->WorldPos);
            if (VectorDot(d, d) >= reach * reach) continue;
            const int a = find(int(i)), b = find(int(j));
            // The group takes the number of its first ship in the list.
            if (a != b) root[size_t(std::max(a, b))] = std::min(a, b);
        }
    static std::vector<int> members;
    members.assign(n, 0);
    for (size_t i = 0; i < n; ++i) ++members[size_t(find(int(i)))];
    for (size_t i = 0; i < n; ++i) {
        const int r = find(int(i));
        casters[i]->ShadowGroupNumber = members[size_t(r)] > 1 ? int32_t(casters[size_t(r)]->ID) : 0;
    }
}

int32_t TShip::ShadowGroup() const { return ShadowGroupNumber; }

bool TShip::WantsShadowMap() const {
    return ShadowMap && Visible && Renderable && !DrawAsPoint && Opacity >= 1.0f &&
           (DS->FullDetail || ApparentSize >= 0.1f);
}

// The side of the shadow map's square a group is drawn into: twice the
// pixels the group spans on screen (its members' diameters side by side),
// a power of two from kShadowMapMinPixels up to the whole map.
static int ShadowMapPixels(const std::vector<SEntity*>& members) {
    float size = 0;
    for (SEntity* e : members) size += static_cast<SBoxedEntity*>(e)->ApparentSize;
    const float screen = float(DS ? DS->Height : 0) * (DS ? DS->GetProjection().m[1][1] : 0.0f);
    const float wanted = 2 * size * screen;
    if (!(wanted > 0)) return 0;
    int pixels = kShadowMapMinPixels;
    while (pixels < wanted && pixels < (1 << 14)) pixels *= 2;
    return pixels;
}

void TShip::DrawShadowGroup(TScene* scene) {
    SShadowMap* map = ShadowMap;
    const DLight* light = DS ? DS->MainLight[0] : nullptr;
    if (!map || map != scene->ShadowMap || !light) return;
    const int32_t group = ShadowGroup();
    if (group != 0 && group == scene->ShadowGroupDrawn) return;
    static std::vector<SEntity*> members;
    members.clear();
    bool asked = false;
    if (group != 0) {
        // The whole group, also members before this ship in the list: a
        // member off screen (behind the camera) is drawn by nobody else.
        for (TShip* s = scene->Ships.First; s; s = s->Next)
            if (s->ShadowMap == map && s->ShadowGroup() == group) {
                members.push_back(s);
                asked = asked || s->WantsShadowMap();
            }
    } else if (WantsShadowMap()) {
        members.push_back(this);
        asked = true;
    }
    if (asked) {
        // The pass sizes and shows its casters for the map; this ship is
        // drawn on screen right after with what its own decision gave.
        const float size = ApparentSize;
        const uint8_t renderable = Renderable, point = DrawAsPoint;
        map->LightDirection = MakeVector(light->Light.Direction.x, light->Light.Direction.y, light->Light.Direction.z);
        map->Render(members.data(), int(members.size()), ShadowMapPixels(members));
        ++ShadowMapDraws;
        ApparentSize = size, Renderable = renderable, DrawAsPoint = point;
    }
    scene->ShadowGroupDrawn = group;
}

void TShip::Render() {
    auto* scene = dynamic_cast<TScene*>(Battle);
    // The environment and shadow-map passes and the stencil shadow passes
    // draw the craft as it is.
    const bool special =
        !Scene || Scene->EnvPass || Scene->ShadowMapPass || Scene->StencilPass1 || Scene->StencilPass2;
    if (special || CloakCapture || !scene) {
        BindInscription(this);
        SShip::Render();
        return;
    }
    // 1. - 2.
    SetDrawLights(scene);
    // 3.
    DrawShadowGroup(scene);
    // 4.
    BindInscription(this);
    // 5. A cloaking ship shows only through its cloak.
    CloakLevel = CloakOpac;
    if (Cloak && CloakOpac < 1.0f && SCloak::Frame()) {
        CloakCapture = true;
        SCloak::CaptureAndRender(this);
        CloakCapture = false;
        return;
    }
    SShip::Render();
}
