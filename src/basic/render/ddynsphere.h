#pragma once
// DDynSphere: a picture screen that shows a texture (a portrait, an intro
// picture) in a screen rectangle as if it came over a noisy video link. The
// picture is cut into 30 horizontal bands and drawn three times, additively,
// through red, green and blue tints; every frame each band of each tint gets
// its own random horizontal jitter and brightness, and at high noise the
// picture also shears sideways and rolls vertically. The outline is the
// rectangle or the ellipse inscribed in it; it is first painted black.
//
// Noise target: above 1 constant full noise, 0 or below a clean picture,
// in between a level that decays and jumps back up at random. Random numbers
// come from the project's 15-bit generator.
//
// Main thread only.

#include <cstdint>

class DSpace;
class DTexture;
class DDynVertexBuffer;
class DDynIndexBuffer;

class DDynSphere {
public:
    static constexpr int kRows = 30;
    static constexpr int kLayers = 3;
    static constexpr int kGridVertices = (kRows + 1) * kLayers * 2;  // 186
    static constexpr int kFanVertices = 64;
    static constexpr int kIndices = kRows * kLayers * 6;  // 540

    // Null when the holders cannot be made.
    static DDynSphere* Create(DSpace* device, bool oval);
    ~DDynSphere();
    DDynSphere(const DDynSphere&) = delete;
    DDynSphere& operator=(const DDynSphere&) = delete;

    void BuildGeometry(bool oval);
    void Place(float left, float top, float width, float height);
    void Animate(float dt);
    void Render();

    // ---- fields ----
    DSpace* Device = nullptr;
    float Left = 0, Top = 0, Width = 0, Height = 0;
    DTexture* Picture = nullptr;  // set by the user; nothing is drawn without it
    float Tints[3][4] = {{1.0f, 0.1f, 0.1f, 1.0f}, {0.1f, 1.0f, 0.1f, 1.0f}, {0.1f, 0.1f, 1.0f, 1.0f}};
    float NoiseTarget = 1.0f;
    float NoiseLevel = 0.0f;
    float Brightness = 1.0f;
    int32_t Rows = kRows;
    int32_t Layers = kLayers;
    int32_t GridVertexCount = kGridVertices;
    int32_t IndexCount = kIndices;
    int32_t TriangleCount = kRows * kLayers * 2;  // 180
    DDynVertexBuffer* Vertices = nullptr;
    DDynIndexBuffer* Indices = nullptr;
    float* Profile = nullptr;  // kRows + 1 half-widths, fractions of the width
    float NoiseFloor = 0.0f;
    float OffsetU = 0.0f;
    float OffsetV = 0.0f;
    float ScaleU = 1.0f;
    float StepV = 1.0f / kRows;
    float Phase = 0.0f;

private:
    DDynSphere() = default;
    void WritePositions();
};
