#pragma once
// DPolygon: one filled and outlined 2D polygon drawn in screen space through
// a vertex and an index buffer of its own. Corners are kept in local GUI
// units with a mitred outward direction each; the interior is triangulated
// by ear clipping; fill and outline get one-pixel fringes fading to alpha 0
// so that their edges are smooth. The polygon component (GUIPoly) drives it:
// points at load, SetTransform + BuildVertices(true) per rebuild, Render
// once per frame.
//
// Vertices form rings of n (the point count): ring 0 the inner edge of the
// fill (or the inner fringe of the outline without fill), ring 1 ring 0 one
// pixel further out, and with an outline ring 2 its outer side and ring 3
// one pixel beyond. Index ranges, one after the other: fill, fringe, edge,
// outer.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "gui/guicomponent.h"

class DDynIndexBuffer;
class DDynVertexBuffer;
class DSpace;

struct DPolygonPoint {
    float x = 0, y = 0;    // local position (GUI units)
    float mx = 0, my = 0;  // miter: a unit offset of both adjacent edges meets at (x, y) + miter
    float tx = 0, ty = 0;  // transformed position
    float tmx = 0, tmy = 0;
    uint16_t vertexIndex = 0;
};

class DPolygon {
public:
    // The longest miter, in units of the offset: a corner that nearly
    // reverses the outline would otherwise put its vertices at infinity.
    static constexpr float kMiterLimit = 4.0f;

    explicit DPolygon(DSpace* device) : device(device) {}
    ~DPolygon();
    DPolygon(const DPolygon&) = delete;
    DPolygon& operator=(const DPolygon&) = delete;

    bool Init();
    void AddPoint(float x, float y);
    void MakeRegular(float radius, float startDegrees, int count);
    void ClearPoints();
    void SetTransform(float scaleX, float scaleY, float angleDegrees, float offsetX, float offsetY, float pivotX,
                      float pivotY, const Colour& add, const Colour& mul);
    void BuildVertices(bool force);
    void Render(const GfxViewport* clip);
    // Drops both buffers; the next BuildVertices makes them again.
    void ReleaseBuffers();

    // Ear clipping over the local positions: appends index triples to `out`;
    // false when fewer than 3 points or when no ear is left (the triangles
    // found so far stay in `out`).
    bool Triangulate(std::vector<uint16_t>& out) const;

    // ---- fields ----
    uint8_t fill = 1;
    Colour fillColor{1, 0.5f, 0, 1};
    uint8_t edge = 1;
    float edgeWidth = 1;
    Colour edgeColor{1, 0, 0, 1};
    int forcedBlend = 0;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    int fillStyle = 0;
    Colour gradColor1{0.25f, 0.25f, 0.25f, 1}, gradColor2{0.75f, 0.75f, 0.75f, 1};
    DSpace* device = nullptr;
    int builtPointCount = 0;
    std::vector<DPolygonPoint> points;
    int vertexCount = 0;
    DDynVertexBuffer* vertexBuffer = nullptr;
    int indexCount = 0;
    DDynIndexBuffer* indexBuffer = nullptr;
    int fillIndexCount = 0, fringeIndexCount = 0, edgeIndexCount = 0, outerIndexCount = 0;
    uint8_t fillBlend = 0, fringeBlend = 0, edgeBlend = 0, outerBlend = 0;
    Colour finalFillColor, finalEdgeColor;
    // The vertices and indices of the last build, as written to the buffers
    // (kept so that tests and tools can read them back without a device).
    std::vector<DScreenVertex> vertices;
    std::vector<uint16_t> indices;

private:
    void UpdateMiters();
    void BuildIndices();
    uint32_t FillColourAt(float guiX, float guiY) const;
};

// A viewport in GUI units mapped to device pixels (scale and offset), cut to
// the display.
GfxViewport GUIViewportToPixels(DSpace* device, const GfxViewport& guiViewport);
