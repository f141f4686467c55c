#pragma once
// The markers and bodies of a star-system view. ALocation stands for every
// universe location the view shows: it places itself from the universe's
// positions each frame (in the view's local frame when the view has one),
// projects a pick rectangle, draws its orbit line and owns the particle
// cloud of an asteroid field. ACelestial adds the bodies: a sun (ASun, with
// its glare flare and directional light), a planet or moon (APlanet, a
// textured sphere or a mesh of its own, with an optional ring APlanetRing)
// or a comet (a head flare and ten trail streams). The universe objects are
// read every frame and never owned. Main thread only.

#include <cstdint>
#include <string>

#include "engine/scene/smesh.h"
#include "platform/gfx/gfxtypes.h"

class ASystem;
class ACelestial;
class APlanet;
class APlanetRing;
class DFlare;
class DFlareSet;
class SEfx;
class DTrail;
class DLight;
class DTexture;
class SCloud;
class ULocation;
class UCelestial;
class UFleet;
struct ULocationMarker;

enum : int32_t { ENT_LOCATION = 60, ENT_SUN = 62, ENT_PLANET = 63, ENT_RING = 64 };

// Kilometres to astronomical units.
constexpr float kKmToAU = 6.684587e-9f;

class ALocation : public SEntity {
public:
    // Deletes the cloud, leaves the view's lists and clears every view
    // reference to the marker (a focused marker moves the focus to nothing).
    ~ALocation() override;
    void Update(float dt) override;
    void PreRender() override;
    // Takes the marker's place in the view's current frame: the universe's,
    // or the local frame's, magnified. A shown marker's update does it; the
    // view does it for hidden markers, which take no update (no time passes
    // for them).
    void PlaceInFrame(float dt = 0);

    // False only when an asteroid field's cloud cannot be made.
    bool Init(ASystem* view, ULocation* location, ULocationMarker* marker);
    virtual void UpdateScale() {}
    virtual void SetVisible(bool flag);
    virtual void ShowParts(bool flag);
    virtual float GetRadius();
    virtual void DrawOrbit();
    virtual bool IsCelestial() const { return false; }
    // Switches the marker's sprites (the flares it shows) off for the frame
    // being drawn; their next update shows them again.
    virtual void HideSprite() {}
    // Clears every location's highlight time and starts this one's.
    void ResetHighlight();

    ALocation* ParentLocation = nullptr;
    ASystem* aSystem = nullptr;
    ULocation* Location = nullptr;
    ULocationMarker* Marker = nullptr;
    UCelestial* uCelestial = nullptr;
    UFleet* Fleet = nullptr;
    SCloud* Cloud = nullptr;
    float HighlightTime = 0;
    float Brightness = 1;
    Vector3 ScreenPoint{0, 0, 0};
    Vector3 PickMin{0, 0, 0}, PickMax{0, 0, 0};
    // Orbit lines drawn by the last DrawOrbit (tests).
    int32_t OrbitDraws = 0;
    // Set while a battle is fought at the location: the battle's backdrop
    // switches its sprites off (outside a hub).
    uint8_t HiddenInBattle = 0;
};

class ASun : public SEntity {
public:
    ~ASun() override;
    void PreRender() override;
    void Render() override;

    bool Init(ACelestial* owner);
    bool InitHub(ASystem* view, const float color[4]);
    // The light for a lit point with the minimum occluder radius (AU);
    // updates the device light, the base colour and the luminance.
    void ComputeLight(float minRadius, const Vector3& point);
    // Glow sizes and colours for a brightness.
    void Glow(float brightness, float* size, float* size2, float c1[4], float c2[4], float light[4]) const;
    float BrightnessAt(const Vector3& point) const;
    void SwitchLight(bool on);

    ASystem* aSystem = nullptr;
    ASun* NextSun = nullptr;
    uint8_t LightOn = 1;
    float Intensity = 1;
    UCelestial* uCelestial = nullptr;
    ACelestial* Owner = nullptr;
    DFlare* Flare = nullptr;
    DLight* Light = nullptr;
    float BaseColor[4] = {1, 1, 1, 1};
    float Ambient[4] = {}, Diffuse[4] = {}, Specular[4] = {};
    float Luminance = 0;
    Vector3 LightDir{0, 0, 1};
    uint8_t Occluded = 0;
};

// Passes a planet drew in its last render (bits of APlanet::LastPasses).
enum : uint32_t {
    PLANET_PASS_BUMP = 1,
    PLANET_PASS_SPECULAR = 2,
    PLANET_PASS_DAY = 4,
    PLANET_PASS_NIGHT = 8,
};

class APlanet : public SMesh {
public:
    ~APlanet() override;
    void Update(float dt) override;
    void PreRender() override;
    void Render() override;

    bool Init(ACelestial* owner);
    void SetActive(bool flag);
    void SetTexturesLoaded(bool flag);
    void UpdateMesh();
    void UpdateRing();
    // Draws the atmosphere glow (the view has set up the glow disc).
    void RenderAtmosphere();
    // One flash of a surface battle: a flare at a random point of the
    // surface, played by the battle scene in the flare set given.
    SEfx* SurfaceFlash(SScene* battle, DFlareSet* backdrop);
    // Texture matrix that maps the specular sphere's positions to the
    // specular texture for a sun at the position: the highlight sits where
    // the half vector between eye and sun meets the surface.
    Matrix4 LightTextureMatrix(const Vector3& sunPos);

    ASystem* aSystem = nullptr;
    UCelestial* uCelestial = nullptr;
    ACelestial* Owner = nullptr;
    std::string Name;
    APlanetRing* Ring = nullptr;
    SMesh* AuxMesh = nullptr;
    float Radius = 0;
    uint8_t SurfaceBattle = 0;
    uint8_t OwnMesh = 0;
    DMesh* Sphere2 = nullptr;
    std::string BumpName, NightName;
    DTexture* DayTexture = nullptr;
    DTexture* BumpTexture = nullptr;
    DTexture* NightTexture = nullptr;
    float SurfaceCountdown = 0;
    // Drawing passes of the last render (tests): 1 mesh only, 2 own passes,
    // and which of those (PLANET_PASS_ bits).
    int32_t LastRenderPath = 0;
    uint32_t LastPasses = 0;

private:
    void RenderBumped(GfxMaterial surface, bool oneLight);
    void RenderSpecular(const float surfSpecular[4]);
    void RenderDay(const GfxMaterial& surface, bool specular);
    void RenderNight();
};

class APlanetRing : public SMesh {
public:
    ~APlanetRing() override;
    void Update(float dt) override;
    void PreRender() override;
    void Render() override;

    bool Init(APlanet* planet);
    void SetActive(bool flag);
    bool UpdateRadii();
    void UpdateColor();

    ASystem* aSystem = nullptr;
    UCelestial* uCelestial = nullptr;
    ACelestial* Owner = nullptr;
    APlanet* Planet = nullptr;
    float Inner = 0, Outer = 0;
    DTexture* Texture = nullptr;
    GfxMaterial Material{};
};

constexpr int kCometStreams = 10;

class ACelestial : public ALocation {
public:
    ~ACelestial() override;
    void Update(float dt) override;
    void UpdateScale() override;
    void SetVisible(bool flag) override;
    void ShowParts(bool flag) override;
    float GetRadius() override;
    void DrawOrbit() override;
    bool IsCelestial() const override { return true; }
    // A sun's glare and a comet's head.
    void HideSprite() override;

    bool Init(ASystem* view, UCelestial* body, ULocationMarker* marker);
    // The largest distance to a celestial below the body, or its radius.
    float SystemRadius();
    void BuildComet();
    void UpdateComet();

    ASun* Sun = nullptr;
    APlanet* Planet = nullptr;
    DFlare* CometHead = nullptr;
    DTrail* Streams[kCometStreams] = {};
    Vector3 StreamDir[kCometStreams];
    float StreamSpeed[kCometStreams] = {};
};
