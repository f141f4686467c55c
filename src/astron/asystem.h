#pragma once
// The star-system view: the 3D scene of one star system or gate-network
// hub. It holds the markers and bodies of every location (acelestial.h),
// the sky (ABackground, optionally read from the system's ".bg" file), the
// suns' lights, atmosphere glows, orbit lines and a full-screen overlay for
// fog and glare, and a camera rig that focuses locations and switches into
// a magnified local frame (scale 2000) near small bodies. It is the
// universe's system view (USystemView): locations created or removed while
// it is current gain or lose their markers. Main thread only.

#include <cstdint>
#include <vector>

#include "astron/acelestial.h"
#include "astron/acosmic.h"
#include "engine/camera/camerarig.h"
#include "engine/scene/scene.h"
#include "universe/ulocation.h"

class DImageEfx;
class SWormhole;
class IDirect3DVertexBuffer;
class IDirect3DIndexBuffer;
class USystem;

class ASystem : public SScene, public USystemView {
public:
    ASystem() = default;
    ~ASystem() override;

    // A system (type 100) or hub (106); false for any other object, or when
    // the system's ".bg" file opens but holds no drawable item.
    bool Init(DEfxBase* efxBase, DSpace* device, UEntity* object);
    void Update(float dt) override;
    void Render() override;

    void ViewAll(float time);
    void FocusCentre(float time);
    void ResetView();
    void FocusLocation(float time, ALocation* location, bool sizeDistance, bool close, bool fromIdeal);
    void FocusLocationAt(float time, float distance, ALocation* location, const Vector3& angles);
    bool FocusSelected(ULocation* object);
    bool FocusObject(ULocation* object);
    void ZoomToSelected();
    void SetFov(float fov);

    // USystemView: a new location gets its marker and body.
    bool Location_Add(ULocation* object) override;
    bool Location_Add(ULocation* object, bool prepare);
    bool Location_AddTree(UEntity* object, bool prepare);
    void Location_Remove(ALocation* marker);
    ALocation* Location_Find(ULocation* object) const;
    ALocation* Location_FindByName(const char* name) const;
    void Location_Pick(float x, float y);
    void Location_Highlight(ULocation* object);
    void Location_Select(ALocation* marker);
    void Location_ShowAll();
    void ShowLocationsNear(ULocation* object);

    void ComputeBodyScales();
    float GetRadius();

    // The fog and overlay step of the update (from the camera position).
    void UpdateFog();
    void UpdateSunLight(float minRadius, const Vector3& point);
    void SetupSunLights(float ambient, float diffuse, float specular);
    void DisableSunLights();

    // The marker of a universe location (null when none).
    static ALocation* MarkerOf(ULocation* object);
    // The nearest celestial above the object in the universe tree.
    static UCelestial* CelestialAncestor(UEntity* object);

    // ---- fields ----
    USystem* System = nullptr;
    UEntity* Hub = nullptr;
    float LightTint[4] = {1, 1, 1, 1};
    DTexture* SpecularTexture = nullptr;
    IDirect3DVertexBuffer* GlowV = nullptr;
    IDirect3DIndexBuffer* GlowI = nullptr;
    int32_t GlowVertices = 0, GlowTriangles = 0;
    IDirect3DVertexBuffer* Circle = nullptr;
    int32_t CircleVertices = 0;
    ABackground* aBackground = nullptr;
    std::vector<ALocation*> Locations;
    std::vector<ACelestial*> Celestials;
    ASun* FirstSun = nullptr;
    ASun* LastSun = nullptr;
    int32_t SunCount = 0;
    std::vector<ALocation*> FogLocations;
    ALocation* HighlightedCelestial = nullptr;
    ALocation* Picked = nullptr;
    ALocation* Highlighted = nullptr;
    ALocation* Focused = nullptr;
    ALocation* PreviousFocus = nullptr;
    ALocation* PendingFocus = nullptr;
    ALocation* Selected = nullptr;
    SWormhole* Wormhole = nullptr;
    ASun* HubSun = nullptr;
    float TotalLuminance = 0;
    float SunColor[4] = {0, 0, 0, 1};
    float OverlaySunColor[4] = {0, 0, 0, 1};
    float FogDensityNow = 0, FogHidingNow = 0;
    // The colour of the fog whose density is current (a near fog location's
    // or the system's).
    float FogColorNow[4] = {0, 0, 0, 1};
    DImageEfx* Overlay = nullptr;
    float OverlayColor[4] = {0, 0, 0, 0};
    float OverlayIntensity = 0;
    uint8_t DrawAllViewports = 0, FlareFlag = 0, SkipEffects = 0, SkipFlares = 0, OutsideCamera = 0;
    // While a battle updates the view: the battle scene, which plays the
    // flashes of a planet's surface battle, and the flare set the battle
    // draws from the view's camera behind its own entities.
    SScene* BattleScene = nullptr;
    DFlareSet* BattleBackdrop = nullptr;
    uint8_t CloseUp = 0;
    float Scale = 1;
    ALocation* FrameLocation = nullptr;
    Matrix4 FrameMatrix;
    CameraRig Rig;
    uint8_t Blink = 0;
    float BlinkCountdown = 0.05f;
    float CurrentFov = 0;
    Matrix4 BaseProjection;
    CamMotion Zoom;
    // Glow discs drawn in the last render (tests).
    int32_t AtmosphereDraws = 0;

private:
    void OnMarkerRemoved(ULocationMarker* marker) override;
    ALocation* MakeMarker(ULocation* object, bool prepare);
    void BuildGlowDisc();
    void BuildCircle();
};
