#pragma once
// SGravDist: the gravity distortion of a long-range jump. A funnel of glowing
// rings, pinched in the middle like an hourglass, opens along the jump
// direction in the ship's box space; its rings stream backwards and twist
// while the jump charges, a flare burns at the far end and a looping sound
// (sound 116) swells with it. The battle ship creates one on demand, sets
// the jump target and drives the level: 0 to 1 while charging, up to 2
// during the jump (longer funnel, bigger flare, silent), then back down.
// Main thread only.

#include <cstdint>

#include "engine/scene/scene.h"

class DFlare;
class DSoundSrc;
class SShip;
class IDirect3DVertexBuffer;
class IDirect3DIndexBuffer;

struct GravRingPoint {
    float c, s;
};

class SGravDist : public SEntity {
public:
    static constexpr int kSegments = 20, kRings = 20;
    static constexpr int kVertices = kSegments * kRings;              // 400
    static constexpr int kTriangles = (kRings - 1) * kSegments * 2;   // 760

    ~SGravDist() override;
    void Update(float dt) override;
    void PreRender() override;
    void Render() override;

    bool Init(SShip* ship);

    SShip* Ship = nullptr;
    Vector3 Target{};
    float Level = 0;
    DFlare* Flare = nullptr;
    DSoundSrc* Sound = nullptr;
    int32_t Segments = kSegments, Rings = kRings;
    int32_t VertexCount = kVertices, TriangleCount = kTriangles;
    GravRingPoint* RingPoints = nullptr;
    float (*PointColours)[4] = nullptr;
    IDirect3DVertexBuffer* Vertices = nullptr;
    IDirect3DIndexBuffer* Indices = nullptr;
    float Phase = 0;
    float Scroll = 0;
    // Derived by the last update (tests and the drawing read them).
    float Fill = 0, Over = 0, FunnelLength = 0;
    int32_t RingShifts = 0;
    // The vertex colours written by the last update (ARGB), ring after ring.
    uint32_t Written[kVertices] = {};

private:
    bool CreateMesh();
    void MakeRing(int ring);
};
