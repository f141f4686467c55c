#pragma once
// Room holes: holes in space and the screen distortions around them.
//
// swormhole.h: SWormhole, a wormhole or jump-gate vortex: two textured
// funnel plates that always face the camera, up to 1000 particle streaks
// (trails of the flare set) spiralling through five nested spinning shells
// toward the centre (or out of it), and up to three flares. It rebuilds its
// plate buffers after a device reset. Star-system views, the travel scene,
// the intro, briefing movies and the battle create wormholes.
//
// sslit.h: rifts (SSlit) and the openings on them (SSlitEntry).
// sdistortion.h: the screen-space lens and the refraction sphere, and the
// application's post-effect capture frame they read.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "basic/render/dresource.h"
#include "engine/effects/dflares.h"
#include "engine/scene/scene.h"

class DFlare;
class DFlareSet;
class DTexture;
class DTrail;

class IDirect3DVertexBuffer;
class IDirect3DIndexBuffer;

enum : uint32_t {
    WORMHOLE_FLARE_A = 1,
    WORMHOLE_FLARE_B = 2,
    WORMHOLE_FLARE_C = 4,
    WORMHOLE_PLATES = 8,
    WORMHOLE_CONE = 16,
    WORMHOLE_CONE_SQUARED = 32,
};

constexpr int kWormholeShells = 5;
constexpr int kWormholeParticles = 1000;

struct WormholeShell {
    float Inner = 0, Outer = 0;
    float SpinA = 0, SpinB = 0;
    Matrix4 Rotation;
};

struct WormholeParticle {
    DTrail* Trail = nullptr;
    Vector3 Direction{};
    float MaxProgress = 0;
    float Progress = 0;
    int32_t Shell = 0;
};

class SWormhole : public SBoxedEntity, public DDeviceResetSensitive {
public:
    ~SWormhole() override;
    void Update(float dt) override;
    void PreRender() override;
    void Render() override;
    void OnRestore() override;

    bool Init(SScene* scene, float radius, uint32_t flags, const float colour[4], int32_t type);
    void SetVisible(bool flag);
    bool RestorePlates();
    // Writes the kept plate vertices into their buffer.
    void UploadPlates();

    uint32_t Flags = 0;
    float Radius = 0;
    float SpinRate = 0;
    float PlateVRate = 0, PlateURate = 0;
    float ParticleSpeed = 0;
    float WormColour[4] = {};
    int32_t MaxParticles = 100;
    float InnerRadius = 0;
    float PolarSquash = 0;
    float StreakWidth = 0.02f;
    uint8_t UseExtraRotation = 0;
    Matrix4 ExtraRotation;
    Vector3 Drift{};
    float OuterColour[4] = {0, 0.1f, 0.3f, 1};
    float InnerColour[4] = {0.4f, 0.7f, 1, 1};
    int32_t TrailBlend = 2;
    uint8_t Outflow = 0;
    uint8_t ClosedPlates = 1;
    DFlare* FlareA = nullptr;
    DFlare* FlareB = nullptr;
    DFlare* FlareC = nullptr;
    float Pulse = 0, PulseTarget = 0;
    uint8_t PulseRising = 0;
    WormholeShell Shells[kWormholeShells];
    int32_t ActiveParticles = 0;
    WormholeParticle* Particles = nullptr;
    DTexture* PlateTexture = nullptr;
    int32_t PlateVertexCount = 0;
    int32_t PlateIndexCount = 4560;
    IDirect3DVertexBuffer* PlateVertices = nullptr;
    IDirect3DIndexBuffer* PlateIndices = nullptr;
    float PlateScroll[4] = {};
    // The plate vertices as last written (positions, colours, coordinates).
    std::vector<TrailVertex> PlateCopy;
    // Where trails come from (the scene's flare set).
    DFlareSet* TrailSet = nullptr;
    bool NoStreaks = false;  // a scene without flares: no particle streaks
    // Shell changes of the last update (tests).
    int32_t ShellChanges = 0;
};
