#pragma once
// SScanner: a scanning beam. Three wavering strands of light fan out from
// the scanner's position and wrap over the scanned target (the unit sphere
// of TargetFrame), drawn additively as one indexed triangle mesh whose 492
// vertices are rewritten every update. The battle's scanner and
// transmission effects derive from it and set its frame, intensity and
// colours each frame.
// Main thread only.

#include <cstdint>

#include "engine/scene/scene.h"

class IDirect3DVertexBuffer;
class IDirect3DIndexBuffer;
struct TrailVertex;

struct ScannerWander {
    float Current = 0, Target = 0, Speed = 0;
};

struct ScannerPoint {
    ScannerWander Jitter;
    ScannerWander Phase;
};

struct ScannerStrand {
    Vector3 Base{};
    ScannerWander Lateral;
    ScannerPoint Points[75];
};

class SScanner : public SEntity {
public:
    static constexpr int kStrands = 3, kPoints = 41;
    static constexpr int kVertices = 492, kTriangles = 600;

    ~SScanner() override;
    void Update(float dt) override;
    void Render() override;

    bool Init(SScene* scene, int32_t type);

    float HalfWidth = 1.5f;
    float WanderAmplitude = 1.0f;
    float Intensity = 0;
    Matrix4 TargetFrame;
    float SphereScale = 1.0f;
    uint8_t SurfaceNormals = 0;
    float EdgeColour[4] = {0, 0, 0.1f, 1};
    float ColourA[4] = {0, 0, 0.3f, 1};
    float ColourB[4] = {0.1f, 0.3f, 0.5f, 1};
    uint8_t FlickerOn = 0;
    float FlickerColour[4] = {};
    int32_t StrandCount = kStrands, PointsPerStrand = kPoints;
    ScannerStrand Strands[kStrands];
    int32_t VertexCount = kVertices, TriangleCount = kTriangles;
    IDirect3DVertexBuffer* Vertices = nullptr;
    IDirect3DIndexBuffer* Indices = nullptr;
    uint8_t Alternate = 0;
    // The vertices of the last update (strand s, point k at 164 s + 4 k:
    // apex, surface, glow, far), and each point's glow factor g.
    TrailVertex* Written = nullptr;
    float Glow[kStrands][kPoints] = {};
};
