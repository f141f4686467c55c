#pragma once
// Room shields: energy effects that hang on a ship.
//
// sshield.h: SShield, the visible energy shield of a ship (a child entity of
// the ship). An ordinary shield shows up to 20 short-lived glowing patches
// on the ellipsoid around the ship's bounding box where shots strike, and a
// shimmer of idle patches while it is raised, lowered or flashing. A bubble
// shield (after InitBubble) is a whole textured sphere whose texture is
// displaced by a small wave simulation (ShieldBubble), pinned to the ship's
// two emitter points where two flares burn; a negative radius gives the
// fortress form, a dome that collapses from a huge radius while it is
// raised. The battle simulation creates the shield, raises and lowers it
// (Shown), reports hits, penetrations, pushes and flashes; the rest is the
// shield's own per-frame work.
//
// sgravdist.h: the funnel of a long-range jump. scloak.h: the cloak with the
// one frame all cloaks share. fxdraw.h: the drawing helpers these and the
// wormholes share.
//
// Main thread only.

#include <cstdint>

#include "engine/scene/scene.h"
#include "engine/shields/fxdraw.h"

class DFlare;
class DTexture;
class SShip;
class SSphericIsect;
class SShield;
class IDirect3DVertexBuffer;
class IDirect3DIndexBuffer;

enum : int32_t {
    ENT_SHIELD = 90,
    ENT_GRAVDIST = 91,
    ENT_CLOAK = 92,
};

constexpr int kShieldHits = 20;
constexpr int kShieldLayers = 3;

struct ShieldLayer {
    DTexture* Texture = nullptr;
    float ColorA[4] = {1, 1, 1, 1};
    float ColorB[4] = {1, 1, 1, 1};
    float Weight = 1.0f;
};

struct ShieldHit {
    uint8_t Used = 0;
    int32_t Layer = 0;
    float Strength = 0;
    Matrix4 Orientation;
    float Colour[4] = {};
    int32_t StartFrame = 0;
    float Duration = 0;
    float Age = 0;
    float AnimTime = 0;
    void Render(SShield* s);
};

struct ShieldNode {
    float x, y, z;
    float Latitude, Longitude;
    float du, dv;
    float vu, vv;
    float pu, pv;
    float Stress;
    float PushEnergy;
};

class ShieldBubble {
public:
    static constexpr int kColumns = 80, kRings = 40;
    static constexpr int kNodes = kColumns * (kRings + 1);             // 3280
    static constexpr int kVertices = (kColumns + 1) * (kRings + 1);    // 3321
    static constexpr int kTriangles = kColumns * kRings * 2;           // 6400

    ~ShieldBubble();
    bool Init(SShield* shield);
    void Update(float dt);
    void Render();
    // A swirl of the texture around the point (on the velocity).
    void Ripple(float strength, const Vector3& point);
    // A lasting push around the point; the pushes stay until ClearPushes.
    void Push(float strength, const Vector3& point);
    void ClearPushes();
    // The node (ring i 0..40, column j 0..79).
    ShieldNode& Node(int ring, int column) { return Nodes[ring * kColumns + column]; }

    DSpace* DS = nullptr;
    SShield* Shield = nullptr;
    DTexture* Texture = nullptr;
    float UScroll = 0, VScroll = 0;
    ShieldNode* Nodes = nullptr;
    IDirect3DVertexBuffer* Vertices = nullptr;
    IDirect3DIndexBuffer* Indices = nullptr;
    // The vertices written by the last update (drawn from the buffer; tests
    // and the null device read them here).
    FxLitVertex* Written = nullptr;

    // The longest step of the wave simulation; longer updates run in parts.
    static constexpr float kMaxWaveStep = 1.0f / 30.0f;

private:
    void Swirl(float strength, const Vector3& point, bool push);
    void StepWave(float dt, int shownRings);
};

class SShield : public SEntity {
public:
    ~SShield() override;
    void SetParent(SEntity* parent) override;
    bool Prepare() override;
    void Update(float dt) override;
    void PreRender() override;
    void Render() override;

    bool Init(SScene* scene, SShip* ship, float patchAngle, bool shown);
    bool InitBubble(float radius);
    void Hit(float strength, const Vector3& point, int layer);
    void Penetrate(float strength, const Vector3& point, int layer);
    void Shimmer();
    // Angles (latitude, longitude, roll) or null for random ones.
    ShieldHit* AddHit(int layer, float strength, const float* angles);
    void UpdateMatrices();
    // Latitude and longitude of a world point's direction in shield space.
    void HitAngles(const Vector3& point, float* latitude, float* longitude) const;

    SShip* Ship = nullptr;
    uint8_t Fortress = 0;
    float Radius = 0;
    int32_t LayerCount = kShieldLayers;
    ShieldLayer* Layers = nullptr;
    float FadeRate = 2.0f;
    float Flash = 0;
    uint8_t Shown = 0;
    Matrix4 WorldToShield;
    float Fade = 0;
    ShieldHit Hits[kShieldHits];
    int32_t UsedHits = 0;
    int32_t StrongHits = 0;
    float PatchAngle = 0;
    int32_t PatchCells = 5;
    int32_t PatchVertexCount = 36;
    int32_t PatchTriangleCount = 50;
    Vector3* PatchPositions = nullptr;
    IDirect3DVertexBuffer* PatchVertices = nullptr;
    IDirect3DIndexBuffer* PatchIndices = nullptr;
    ShieldBubble* Bubble = nullptr;
    DFlare* EmitterA = nullptr;
    DFlare* EmitterB = nullptr;
    uint8_t FlickerOn = 0;
    float PreviousFlash = 0;
    uint8_t DeleteWhenFaded = 0;
    SSphericIsect* BubbleIsect = nullptr;

private:
    bool CreatePatch();
    void ClearHit(ShieldHit& h);
    void LinkShip(SEntity* ship);
};
