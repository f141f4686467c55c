/*
 * Records strokes as nodes and turns them into blended screen triangles. MoveTo, LineTo and
 * EndStroke add nodes and count the vertices and indices they will need; a node's offsets are
 * settled when the next line or the end of the stroke is known, so they are written one call late.
 * Build turns the nodes into the vertex and index holders, and Render draws from those, so Build
 * must follow a change to the nodes before the next Render.
 */
#include "basic/render/dshape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/core/error.h"
#include "basic/maths/angles.h"

namespace {


// Normalised when longer than 0.001, else as it is.
void Normalise(float& x, float& y) {
    const float len = std::sqrt(x * x + y * y);
    if (len > 0.001f) x /= len, y /= len;
}

// Clamps each product of colour and tint to 0..1 and packs alpha, red, green and blue from the top
// byte down; 0.5 times a tint of 1 gives 127.5, rounded to 128. With clearAlpha the colour parts
// stay and just alpha is 0, so a feather fades out without darkening.
uint32_t PackColour(const float c[4], const float tint[4], bool clearAlpha) {
    auto chan = [](float v) {
        v = std::clamp(v, 0.0f, 1.0f);
        return uint32_t(std::lround(v * 255.0f));
    };
    const uint32_t a = clearAlpha ? 0 : chan(c[3] * tint[3]);
    return a << 24 | chan(c[0] * tint[0]) << 16 | chan(c[1] * tint[1]) << 8 | chan(c[2] * tint[2]);
}

}  // namespace

DShape::DShape(DSpace* device) : Device(device) {}

DShape::~DShape() {
    if (Vertices) Vertices->Release();
    if (Indices) Indices->Release();
}

// The colour is copied into nodes as they are added, but the widths are read when a node's offsets
// are worked out, so a width changed between two lines already applies to the corner between them.
void DShape::SetStroke(float lineWidth, float featherWidth, const float colour[4]) {
    LineWidth = lineWidth;
    FeatherWidth = featherWidth;
    std::memcpy(StrokeColour, colour, sizeof StrokeColour);
}

void DShape::SetFill(bool on, float centreX, float centreY, const float colour[4]) {
    Fill = on;
    FillCentre[0] = centreX;
    FillCentre[1] = centreY;
    if (colour) std::memcpy(FillColour, colour, sizeof FillColour);
}

// Keeps the node storage, the holders and the index pattern, so the next shape reuses the memory
// and, with the same strokes, the indices.
void DShape::Clear() {
    NodeCount = 0;
    VertexCount = 0;
    IndexCount = 0;
    FillVertexCount = 0;
    LastDir[0] = DSHAPE_NO_DIRECTION;
    LastDir[1] = 0;
}

DShape::Node* DShape::AddNode() {
    // Each node takes four stroke vertices, so 16384 nodes use vertices 0 to 65535, the whole
    // range of a 16-bit index.
    if (NodeCount >= DSHAPE_MAX_NODES) {
        if (!nodeLimitLogged_)
            LogPrint("2D shape: more than %d nodes, the rest is dropped", DSHAPE_MAX_NODES);
        nodeLimitLogged_ = true;
        return nullptr;
    }
    if (NodeCount >= int32_t(Nodes.size())) {
        // At least ten more nodes at a time; doubling keeps long shapes linear.
        if (Nodes.capacity() <= Nodes.size()) Nodes.reserve(std::max(Nodes.size() + 10, Nodes.size() * 2));
        Nodes.resize(Nodes.size() + 1);
    }
    // A slot reused after Clear still holds its old offsets and flags, so it is reset first. The
    // pointer is good until the next AddNode, which may move the array.
    Node* n = &Nodes[size_t(NodeCount++)];
    *n = Node{};
    std::memcpy(n->colour, StrokeColour, sizeof n->colour);
    return n;
}

// Closes an open stroke before it starts a new one. A given direction stands for a line arriving
// at this point: the first LineTo then mitres against it and adds no cap. A direction no longer
// than 0.001 counts as none.
void DShape::MoveTo(float x, float y, float z, float dirX, float dirY) {
    EndStroke();
    if (NodeCount >= DSHAPE_MAX_NODES) {
        AddNode();  // logs
        return;
    }
    LastDir[0] = DSHAPE_NO_DIRECTION;
    LastDir[1] = 0;
    if (dirX != DSHAPE_NO_DIRECTION) {
        float dx = dirX, dy = dirY;
        if (std::sqrt(dx * dx + dy * dy) > 0.001f) {
            Normalise(dx, dy);
            LastDir[0] = dx;
            LastDir[1] = dy;
        }
    }
    Node* n = AddNode();
    n->x = x, n->y = y, n->z = z;
    n->strokeStart = true;
    // The start node needs its own centre and colour because the first fill triangle takes both
    // from the node before it.
    if (Fill) {
        std::memcpy(n->fillCentre, FillCentre, sizeof n->fillCentre);
        std::memcpy(n->fillColour, FillColour, sizeof n->fillColour);
    }
    VertexCount += 4;
}

void DShape::LineTo(float x, float y, float z) {
    if (NodeCount == 0 || Nodes[size_t(NodeCount - 1)].strokeEnd) return;
    if (NodeCount >= DSHAPE_MAX_NODES) {
        AddNode();  // logs
        return;
    }
    const float w = LineWidth / 2, f = w + FeatherWidth;
    Node& L = Nodes[size_t(NodeCount - 1)];
    float nx = x - L.x, ny = y - L.y;
    Normalise(nx, ny);
    if (LastDir[0] != DSHAPE_NO_DIRECTION) {
        const float px = LastDir[0], py = LastDir[1];
        // (mx, my) is the mitre: it measures 1 along the normals of both lines, so both keep their
        // width at the corner. Going from (1,0) to (0,1), k is -1 and the mitre is (-1,1); a half
        // width of 2 makes the inner offset (-2,2). When k is 0 the lines are parallel, and the
        // plain normal avoids a division by zero.
        const float k = (py - ny) * nx - (px - nx) * ny;
        float mx, my;
        if (k != 0.0f)
            mx = (px - nx) / k, my = (py - ny) / k;
        else
            mx = -ny, my = nx;
        L.inner[0] = w * mx, L.inner[1] = w * my;
        L.outer[0] = f * mx, L.outer[1] = f * my;
    } else {
        L.inner[0] = w * -ny, L.inner[1] = w * nx;
        L.outer[0] = f * -ny, L.outer[1] = f * nx;
        if (FeatherWidth != 0.0f) {
            L.cap[0] = -FeatherWidth * nx, L.cap[1] = -FeatherWidth * ny;
            IndexCount += 6;
        }
    }
    LastDir[0] = nx, LastDir[1] = ny;
    Node* n = AddNode();  // may move the array: L is not used below
    n->x = x, n->y = y, n->z = z;
    VertexCount += 4;
    IndexCount += 18;
    if (Fill) {
        n->filled = true;
        std::memcpy(n->fillCentre, FillCentre, sizeof n->fillCentre);
        std::memcpy(n->fillColour, FillColour, sizeof n->fillColour);
        FillVertexCount += 3;
    }
}

void DShape::EndStroke(float dirX, float dirY) {
    if (NodeCount == 0) return;
    Node& L = Nodes[size_t(NodeCount - 1)];
    if (L.strokeStart || L.strokeEnd) return;
    L.strokeEnd = true;
    const float w = LineWidth / 2, f = w + FeatherWidth;
    if (dirX != DSHAPE_NO_DIRECTION) {
        float qx = dirX, qy = dirY;
        Normalise(qx, qy);
        const float dx = LastDir[0] - qx, dy = LastDir[1] - qy;
        L.inner[0] = w * dx, L.inner[1] = w * dy;
        L.outer[0] = f * dx, L.outer[1] = f * dy;
    } else {
        // The end is cut square and its cap points forwards. For a line along (1,0) with width 4
        // and feather 1, inner is (0,2), outer is (0,3) and cap is (1,0).
        const float dx = LastDir[0], dy = LastDir[1];
        L.inner[0] = w * -dy, L.inner[1] = w * dx;
        L.outer[0] = f * -dy, L.outer[1] = f * dx;
        if (FeatherWidth != 0.0f) {
            L.cap[0] = FeatherWidth * dx, L.cap[1] = FeatherWidth * dy;
            IndexCount += 6;
        }
    }
}

void DShape::ArcTo(float endX, float endY, float cx, float cy, int segments) {
    if (NodeCount == 0 || Nodes[size_t(NodeCount - 1)].strokeEnd) return;
    const Node& L = Nodes[size_t(NodeCount - 1)];
    const float lx = L.x, ly = L.y;
    float a0 = std::atan2(ly - cy, lx - cx);
    float a1 = std::atan2(endY - cy, endX - cx);
    // From a start angle of pi/2 to an end angle of 0, the end becomes 2 pi and the arc runs three
    // quarters of a turn forwards.
    if (a0 > a1) a1 += 2 * kPi;
    const float r0 = std::sqrt((lx - cx) * (lx - cx) + (ly - cy) * (ly - cy));
    const float r1 = std::sqrt((endX - cx) * (endX - cx) + (endY - cy) * (endY - cy));
    // Radius and angle move in equal steps, so unequal radii give a spiral: from 10 to 20 in 4
    // segments the points lie at 12.5, 15 and 17.5. The last line goes to the given end itself,
    // free of rounding; with 1 segment or fewer it is the only line.
    for (int k = 1; k < segments; ++k) {
        const float r = r0 + float(k) * (r1 - r0) / float(segments);
        const float a = a0 + float(k) * (a1 - a0) / float(segments);
        LineTo(cx + r * std::cos(a), cy + r * std::sin(a), 0);
    }
    LineTo(endX, endY, 0);
}

// The scale acts on node positions and fill centres but not on the offsets, so a scaled shape
// keeps its line and feather widths. An open stroke is ended first because its last node has no
// offsets yet.
void DShape::Build(float ox, float oy, float scale, const float strokeTint[4], const float fillTint[4]) {
    EndStroke();
    IndicesWritten = 0;
    if (VertexCount == 0 || !Device) return;
    if (!Vertices) {
        Vertices =
            DDynVertexBuffer::Create(Device, 100, FVF_SCREEN, sizeof(DScreenVertex), true, false, false);
        Indices = new DDynIndexBuffer();
        Indices->Device = Device;
        Indices->GrowStep = 100;
        Indices->Managed = true;
    }
    const int total = VertexCount + FillVertexCount;
    auto* v = static_cast<DScreenVertex*>(Vertices->Reserve(0, total));
    if (!v) return;
    std::memset(v, 0, sizeof(DScreenVertex) * size_t(total));

    // The index pattern of these nodes; indices are written again only when
    // the holder is too small or the pattern changed.
    std::vector<uint8_t> pattern(static_cast<size_t>(NodeCount));
    for (int i = 0; i < NodeCount; ++i) {
        const Node& n = Nodes[size_t(i)];
        pattern[size_t(i)] = uint8_t((n.strokeStart ? 1 : 0) | ((n.cap[0] != 0 || n.cap[1] != 0) ? 2 : 0));
    }
    // While ix stays null, the triangles below are skipped and the old indices stay in use. A
    // different node count also changes the pattern, which has one byte per node.
    const bool writeIndices = Indices->Capacity < IndexCount || pattern != indexPattern_;
    uint16_t* ix = nullptr;
    if (IndexCount > 0) {
        if (writeIndices) {
            ix = static_cast<uint16_t*>(Indices->Reserve(0, IndexCount));
            if (!ix) {
                Vertices->Unlock();
                return;
            }
            indexPattern_ = pattern;
        }
    }

    const float sx = Device->ScaleX, sy = Device->ScaleY, offX = Device->OffsetX, offY = Device->OffsetY;
    auto put = [&](DScreenVertex& out, float x, float y, float z, uint32_t colour) {
        out.x = x * sx + offX;
        out.y = y * sy + offY;
        out.z = z;
        out.rhw = 1.0f;
        out.colour = colour;
    };
    int fillAt = VertexCount;
    int written = 0;
    auto tri = [&](int a, int b, int c) {
        if (!ix || written + 3 > IndexCount) return;
        ix[written++] = uint16_t(a);
        ix[written++] = uint16_t(b);
        ix[written++] = uint16_t(c);
    };
    for (int i = 0; i < NodeCount; ++i) {
        const Node& n = Nodes[size_t(i)];
        const int b = 4 * i;
        const float px = n.x * scale + ox, py = n.y * scale + oy;
        const uint32_t solid = PackColour(n.colour, strokeTint, false);
        const uint32_t clear = PackColour(n.colour, strokeTint, true);
        // A cross-section runs clear, solid, solid, clear. A start at (100,50) going along (1,0)
        // with width 4 and feather 1, with no scaling or shift, gives (99,53), (100,52), (100,48)
        // and (99,47): the cap moves just the clear pair.
        put(v[b], px + n.outer[0] + n.cap[0], py + n.outer[1] + n.cap[1], n.z, clear);
        put(v[b + 1], px + n.inner[0], py + n.inner[1], n.z, solid);
        put(v[b + 2], px - n.inner[0], py - n.inner[1], n.z, solid);
        put(v[b + 3], px - n.outer[0] + n.cap[0], py - n.outer[1] + n.cap[1], n.z, clear);
        if (i > 0 && n.filled && fillAt + 3 <= total) {
            const Node& p = Nodes[size_t(i - 1)];
            const uint32_t prevFill = PackColour(p.fillColour, fillTint, false);
            put(v[fillAt], p.fillCentre[0] * scale + ox, p.fillCentre[1] * scale + oy, p.z, prevFill);
            put(v[fillAt + 1], p.x * scale + ox, p.y * scale + oy, p.z, prevFill);
            put(v[fillAt + 2], px, py, n.z, PackColour(n.fillColour, fillTint, false));
            fillAt += 3;
        }
        if (ix) {
            if (n.cap[0] != 0 || n.cap[1] != 0) {
                tri(b, b + 1, b + 3);
                tri(b + 3, b + 1, b + 2);
            }
            if (!n.strokeStart) {
                // Joins this cross-section to the one before by three strips; for node 1 the first
                // is the triangles 1, 0, 5 and 5, 0, 4. A stroke start skips this, which keeps
                // strokes apart.
                tri(b - 3, b - 4, b + 1);
                tri(b + 1, b - 4, b);
                tri(b - 2, b - 3, b + 2);
                tri(b + 2, b - 3, b + 1);
                tri(b - 1, b - 2, b + 3);
                tri(b + 3, b - 2, b + 2);
            }
        }
    }
    IndicesWritten = written;
    Vertices->Unlock();
    Indices->Unlock();
}

void DShape::Render(const DShapeViewport* vpRect) {
    if (VertexCount == 0 || !Device || !Device->Device || !Vertices || !Vertices->Buffer) return;
    DSpace* ds = Device;
    GfxDevice* d = ds->Device;
    if (vpRect) {
        GfxViewport vp{};
        // The position is rounded and the size rounded up, then both are cut to the target: a left
        // edge at -20 with a width of 100 becomes 0 and 80.
        const float x0 = std::round(vpRect->x * ds->ScaleX + ds->OffsetX);
        const float y0 = std::round(vpRect->y * ds->ScaleY + ds->OffsetY);
        float w = std::ceil(vpRect->width * ds->ScaleX), h = std::ceil(vpRect->height * ds->ScaleY);
        const float left = std::clamp(x0, 0.0f, float(ds->Width)),
                    top = std::clamp(y0, 0.0f, float(ds->Height));
        w = std::clamp(x0 + w, left, float(ds->Width)) - left;
        h = std::clamp(y0 + h, top, float(ds->Height)) - top;
        vp.X = uint32_t(left), vp.Y = uint32_t(top), vp.Width = uint32_t(w), vp.Height = uint32_t(h);
        vp.MinZ = vpRect->minZ, vp.MaxZ = vpRect->maxZ;
        const GfxResult hr = d->SetViewport(vp);
        DS_CHECK(hr, "DS->SetViewport(&vp)");
    }
    ds->DisableTextureStage(0);
    d->SetTexture(0, nullptr);
    const bool depth = Device2DDepth(ds);
    if (depth) ds->SetDepthMode(true, true);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_SRCALPHA);
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCALPHA);
    ds->SetFVF(FVF_SCREEN);
    d->SetPixelProgram(nullptr);
    ds->SetStreamSource(Vertices->Buffer, sizeof(DScreenVertex));
    ds->SetIndices(Indices ? Indices->Buffer : nullptr);
    // Fills are drawn first so that the strokes lie on top of their edges.
    if (FillVertexCount > 0)
        ds->DrawPrimitive(GFXPT_TRIANGLELIST, uint32_t(VertexCount), uint32_t(FillVertexCount / 3));
    if (IndexCount > 0 && Indices && Indices->Buffer)
        ds->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(VertexCount), 0, uint32_t(IndexCount / 3));
    // Blending ends switched off, whatever it was before, so a caller that needs it must set it
    // again.
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    if (depth) ds->SetDepthMode(false, false);
    if (vpRect) {
        const GfxResult hr = d->SetViewport(ds->Viewport);
        DS_CHECK(hr, "DS->SetViewport(&DS->Viewport)");
    }
}
