#pragma once
// DShape: anti-aliased 2D vector graphics. Polylines of a given width are
// built from strokes (MoveTo, LineTo, ArcTo); each line is edged on both
// sides by a feather strip that fades to transparent, joins are mitred,
// stroke ends get feathered caps, and new nodes can be filled as a fan
// towards a fill centre. Coordinates are in the device's 1024 x 768
// reference units (mapped to the screen by the device's 2D mapping). The
// shape is built once into a vertex and an index holder (pre-transformed
// screen vertices) and drawn as often as wanted, optionally inside a
// viewport rectangle.
//
// Indices depend only on the order of stroke starts and caps: a rebuild of
// the same strokes reuses the indices already in the holder. A shape holds
// at most DSHAPE_MAX_NODES nodes (its indices are 16-bit); further nodes
// are dropped with one log line.
//
// Main thread only.

#include <cfloat>
#include <cstdint>
#include <vector>

class DSpace;
class DDynVertexBuffer;
class DDynIndexBuffer;

constexpr int DSHAPE_MAX_NODES = 16384;
constexpr float DSHAPE_NO_DIRECTION = FLT_MAX;

// A viewport in reference units: position, size and depth range.
struct DShapeViewport {
    float x, y, width, height, minZ, maxZ;
};

class DShape {
public:
    struct Node {
        float x = 0, y = 0, z = 0;
        float inner[2] = {}, outer[2] = {}, cap[2] = {};
        float colour[4] = {};
        bool strokeStart = false, strokeEnd = false, filled = false;
        float fillCentre[2] = {};
        float fillColour[4] = {};
    };

    explicit DShape(DSpace* device);
    ~DShape();
    DShape(const DShape&) = delete;
    DShape& operator=(const DShape&) = delete;

    void Clear();
    void MoveTo(float x, float y, float z, float dirX = DSHAPE_NO_DIRECTION, float dirY = 0);
    void LineTo(float x, float y, float z);
    // An arc around the centre towards increasing angle, in `segments` lines.
    void ArcTo(float endX, float endY, float centreX, float centreY, int segments);
    void EndStroke(float dirX = DSHAPE_NO_DIRECTION, float dirY = 0);
    // Fills the holders: positions x scale + offset, colours times the tints.
    void Build(float offsetX, float offsetY, float scale, const float strokeTint[4], const float fillTint[4]);
    void Render(const DShapeViewport* viewport = nullptr);

    void SetStroke(float lineWidth, float featherWidth, const float colour[4]);
    void SetFill(bool on, float centreX, float centreY, const float colour[4]);

    // ---- fields ----
    DSpace* Device = nullptr;
    int32_t NodeCount = 0;
    float LineWidth = 1.0f;
    float FeatherWidth = 1.0f;
    float StrokeColour[4] = {1, 1, 1, 1};
    float FillColour[4] = {1, 1, 1, 1};
    std::vector<Node> Nodes;  // grows by at least 10 nodes at a time
    float LastDir[2] = {DSHAPE_NO_DIRECTION, 0};
    bool Fill = false;
    float FillCentre[2] = {};
    int32_t VertexCount = 0, IndexCount = 0, FillVertexCount = 0;
    DDynVertexBuffer* Vertices = nullptr;
    DDynIndexBuffer* Indices = nullptr;
    // Index writes of the last build (how many; tests and statistics).
    int32_t IndicesWritten = 0;

private:
    Node* AddNode();
    std::vector<uint8_t>
        indexPattern_;  // stroke-start and cap bits of the nodes the indices were written for
    bool nodeLimitLogged_ = false;
};
