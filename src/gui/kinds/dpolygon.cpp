/*
 * Turns an outline of points into a coloured fill, an optional edge band and soft borders one
 * pixel wide. AddPoint keeps a mitre vector at each corner, SetTransform places points and mitres
 * and settles the colours, BuildVertices lays rings of vertices around the outline, and Render
 * draws the index ranges between them. The calls must come in that order, because each reads what
 * the one before stored. Vertices and indices are also kept in memory, so building works without a
 * device.
 */
#include "gui/kinds/dpolygon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"

namespace {

constexpr float kBig = 3.4028235e38f;

// Twice the signed area of the outline; the orientation sign is +1 for 0 or more.
float TwiceArea(const std::vector<DPolygonPoint>& p) {
    // The shoelace sum: the unit square (0,0), (1,0), (1,1), (0,1) gives 2, and the same points in
    // reverse order give -2.
    float sum = 0;
    size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const DPolygonPoint& a = p[i];
        const DPolygonPoint& b = p[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

void Normalise(float& x, float& y) {
    float len = std::sqrt(x * x + y * y);
    // Vectors this short stay as they are, which avoids a division by zero when two neighbouring
    // points coincide.
    if (len > 0.001f) x /= len, y /= len;
}

Colour WithAlpha(const Colour& c, float a) { return Colour{c.r, c.g, c.b, a}; }

Colour Clamp01Mul(const Colour& c, const Colour& add, const Colour& mul) {
    // The sum is clamped before the multiplication: 0.8 plus 0.5 becomes 1, and a factor of 0.5
    // then gives 0.5.
    auto ch = [](float v, float a, float m) { return std::clamp(v + a, 0.0f, 1.0f) * m; };
    return Colour{ch(c.r, add.r, mul.r), ch(c.g, add.g, mul.g), ch(c.b, add.b, mul.b), ch(c.a, add.a, mul.a)};
}

// Strictly inside the triangle (a, b, c) by the horizontal crossings of its
// edges; a corner itself counts as outside.
bool InsideTriangle(const DPolygonPoint& P, const DPolygonPoint& a, const DPolygonPoint& b, const DPolygonPoint& c) {
    const DPolygonPoint* t[3] = {&a, &b, &c};
    for (const DPolygonPoint* q : t)
        if (q->x == P.x && q->y == P.y) return false;
    float xs[3];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const DPolygonPoint& e0 = *t[i];
        const DPolygonPoint& e1 = *t[(i + 1) % 3];
        if (P.y < std::min(e0.y, e1.y) || P.y > std::max(e0.y, e1.y)) continue;
        // A horizontal edge has no single crossing and would divide by zero, so its first end
        // stands for it.
        xs[n++] = e0.y == e1.y ? e0.x : e0.x + (P.y - e0.y) * (e1.x - e0.x) / (e1.y - e0.y);
    }
    if (n != 2) return false;
    return P.x > std::min(xs[0], xs[1]) && P.x < std::max(xs[0], xs[1]);
}

}  // namespace

DPolygon::~DPolygon() { ReleaseBuffers(); }

// Clears the outline as well, so points must be added after this call.
bool DPolygon::Init() {
    fill = edge = 1;
    fillColor = Colour{1, 0.5f, 0, 1};
    edgeWidth = 1;
    edgeColor = Colour{1, 0, 0, 1};
    forcedBlend = fillStyle = 0;
    gradColor1 = Colour{0.25f, 0.25f, 0.25f, 1};
    gradColor2 = Colour{0.75f, 0.75f, 0.75f, 1};
    builtPointCount = vertexCount = indexCount = 0;
    points.clear();
    return true;
}

void DPolygon::AddPoint(float x, float y) {
    DPolygonPoint p;
    p.x = x;
    p.y = y;
    points.push_back(p);
    // Recomputes the whole outline, since a new point changes its neighbours' mitres and may even
    // flip the orientation.
    UpdateMiters();
}

void DPolygon::MakeRegular(float radius, float startDegrees, int count) {
    for (int k = 0; k < count; ++k) {
        float h = (startDegrees + float(k) * 360.0f / float(count)) * 3.14159265f / 180.0f;
        // Corners lie at radius times the square root of 2 from the origin, so radius is half the
        // side of a square: count 4 from 0 degrees gives (r, r), (r, -r), (-r, -r), (-r, r).
        // Points are appended to those already there.
        AddPoint(radius * (std::cos(h) + std::sin(h)), radius * (std::cos(h) - std::sin(h)));
    }
}

// The built buffers stay until the next BuildVertices. Refilling with the same number of points
// needs force there, or the old triangulation is used again.
void DPolygon::ClearPoints() { points.clear(); }

void DPolygon::UpdateMiters() {
    size_t n = points.size();
    if (n == 0) return;
    // The sign turns the edge normals outwards whichever way round the points were given.
    float s = TwiceArea(points) >= 0 ? 1.0f : -1.0f;
    for (size_t i = 0; i < n; ++i) {
        const DPolygonPoint& p = points[(i + n - 1) % n];
        const DPolygonPoint& r = points[(i + 1) % n];
        DPolygonPoint& q = points[i];
        float nax = s * (q.y - p.y), nay = s * (p.x - q.x);
        float nbx = s * (r.y - q.y), nby = s * (q.x - r.x);
        Normalise(nax, nay);
        Normalise(nbx, nby);
        float c = nax * nbx + nay * nby;
        // This is 1 / cos of half the angle between the two normals, the stretch that keeps a band
        // equally wide around a corner. At a right angle c is 0 and the factor 1.414, so a
        // square's mitre comes out as (1, 1) in size. Where the outline folds back on itself c is
        // -1 and the division would fail; the limit below also tames sharp spikes.
        float factor = c > -1 ? std::sqrt(2.0f / (c + 1.0f)) : kBig;
        factor = std::min(factor, kMiterLimit);
        float mx = nax + nbx, my = nay + nby;
        Normalise(mx, my);
        q.mx = mx * factor;
        q.my = my * factor;
    }
}

void DPolygon::SetTransform(float scaleX, float scaleY, float angleDegrees, float offsetX, float offsetY,
                            float pivotX, float pivotY, const Colour& add, const Colour& mul) {
    float a = angleDegrees * 3.14159265f / 180.0f;
    float ca = std::cos(a), sa = std::sin(a);
    minX = minY = kBig;
    maxX = maxY = -kBig;
    for (DPolygonPoint& p : points) {
        float dx = p.x - pivotX, dy = p.y - pivotY;
        // Rotates about the pivot, then scales, then shifts. At 90 degrees the offset (1, 0) from
        // the pivot becomes (0, -1).
        p.tx = (dx * ca + dy * sa) * scaleX + pivotX + offsetX;
        p.ty = (dy * ca - dx * sa) * scaleY + pivotY + offsetY;
        // Mitres are rotated but not scaled, so that the soft borders keep their width in pixels
        // at any scale.
        p.tmx = p.mx * ca + p.my * sa;
        p.tmy = p.my * ca - p.mx * sa;
        minX = std::min(minX, p.tx), maxX = std::max(maxX, p.tx);
        minY = std::min(minY, p.ty), maxY = std::max(maxY, p.ty);
    }
    finalFillColor = Clamp01Mul(fillColor, add, mul);
    finalEdgeColor = Clamp01Mul(edgeColor, add, mul);
}

// Ear clipping: cuts off a corner whose triangle turns the same way as the outline and holds no
// other point, until three corners remain. A square yields 3, 0, 1 and then 1, 2, 3. It returns
// false if no corner can be cut, with the triangles found so far left in out.
bool DPolygon::Triangulate(std::vector<uint16_t>& out) const {
    size_t n = points.size();
    if (n < 3) return false;
    bool negative = TwiceArea(points) < 0;
    std::vector<uint16_t> work(n);
    for (size_t i = 0; i < n; ++i) work[i] = uint16_t(i);
    while (work.size() > 3) {
        bool found = false;
        size_t m = work.size();
        for (size_t k = 0; k < m && !found; ++k) {
            const DPolygonPoint& a = points[work[(k + m - 1) % m]];
            const DPolygonPoint& b = points[work[k]];
            const DPolygonPoint& c = points[work[(k + 1) % m]];
            float cross = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
            if ((cross < 0) != negative) continue;
            bool blocked = false;
            for (size_t j = 0; j < n && !blocked; ++j) {
                const DPolygonPoint& P = points[j];
                // Compared by address, so a different point at the same position is still tested.
                if (&P == &a || &P == &b || &P == &c) continue;
                blocked = InsideTriangle(P, a, b, c);
            }
            if (blocked) continue;
            out.push_back(work[(k + m - 1) % m]);
            out.push_back(work[k]);
            out.push_back(work[(k + 1) % m]);
            work.erase(work.begin() + long(k));
            found = true;
        }
        if (!found) return false;
    }
    out.insert(out.end(), work.begin(), work.end());
    return true;
}

void DPolygon::BuildIndices() {
    int n = int(points.size());
    // Remembered so that BuildVertices can tell when the number of points changes. It does not
    // notice a switch of fill or edge, which therefore needs force.
    builtPointCount = n;
    fillIndexCount = fringeIndexCount = edgeIndexCount = outerIndexCount = indexCount = 0;
    indices.clear();
    if (n < 3) return;
    for (int i = 0; i < n; ++i) points[size_t(i)].vertexIndex = uint16_t(i);
    if (fill) {
        // A failed clipping draws only the triangles it found.
        Triangulate(indices);
        fillIndexCount = int(indices.size());
    }
    // Joins two rings of n vertices with two triangles per side, the last side wrapping round to
    // point 0. Ring k starts at vertex k * n, the layout BuildVertices writes.
    auto band = [&](int inner, int outer) {
        for (int i = 0; i < n; ++i) {
            int j = i + 1 == n ? 0 : i + 1;
            const int t[6] = {inner + i, outer + i, outer + j, inner + j, outer + j, inner + i};
            for (int v : t) indices.push_back(uint16_t(v));
        }
        return 6 * n;
    };
    // The ranges are appended in the order fill, fringe, edge, outer, and Render steps through
    // them in that order. A square with fill and edge has 6 + 24 + 24 + 24 = 78 indices on 16
    // vertices.
    fringeIndexCount = band(0, n);
    if (edge) {
        edgeIndexCount = band(n, 2 * n);
        outerIndexCount = band(2 * n, 3 * n);
    }
    indexCount = int(indices.size());
    // Without an index buffer the indices remain in the vector only.
    if (indexCount == 0 || !indexBuffer) return;
    if (auto* ix = static_cast<uint16_t*>(indexBuffer->Reserve(0, indexCount))) {
        std::memcpy(ix, indices.data(), indices.size() * sizeof(uint16_t));
        indexBuffer->Unlock();
    }
}

uint32_t DPolygon::FillColourAt(float gu, float gv) const {
    float t;
    switch (fillStyle) {
    case 0: return PackColour(finalFillColor);
    // With minY 10 and maxY 30, a gv of 15 gives 0.25, a quarter of the way from gradColor1 to
    // gradColor2. A box without height takes gradColor1 instead of dividing by zero.
    case 1: t = maxY > minY ? (gv - minY) / (maxY - minY) : 0; break;
    case 2: t = maxX > minX ? (gu - minX) / (maxX - minX) : 0; break;
    case 3: t = std::fabs(gv); break;
    case 4: t = std::fabs(gu); break;
    default: return PackColour(finalFillColor);  // an unknown style fills flat
    }
    const Colour& a = gradColor1;
    const Colour& b = gradColor2;
    return PackColour(Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
                             a.a + (b.a - a.a) * t});
}

void DPolygon::BuildVertices(bool force) {
    if (device && device->Device && !vertexBuffer) {
        // Managed buffers: a build fills their copy in memory, which goes to
        // the device when unlocked.
        vertexBuffer = DDynVertexBuffer::Create(device, 50, FVF_SCREEN, sizeof(DScreenVertex), true, false, false);
        // The index buffer has to exist before BuildIndices below, which would otherwise have
        // nowhere to copy to.
        indexBuffer = new DDynIndexBuffer();
        indexBuffer->Device = device;
        indexBuffer->GrowStep = 50;
        indexBuffer->Managed = true;
    }
    int n = int(points.size());
    if (force || builtPointCount != n) BuildIndices();
    // Two rings make the fill and its fade; an edge adds two more.
    vertexCount = n < 3 ? 0 : (edge ? 4 * n : 2 * n);
    vertices.clear();
    if ((!fill && !edge) || vertexCount == 0) return;

    int B = forcedBlend ? forcedBlend : 1;
    auto alphaByte = [](const Colour& c) { return PackColour(c) >> 24; };
    // A gradient may hold translucent colours at either end, so it is always blended; a flat fill
    // is blended only if its alpha is below 255 or a mode is forced.
    if (fillStyle >= 1 && fillStyle <= 4) fillBlend = uint8_t(B);
    else fillBlend = uint8_t(forcedBlend ? forcedBlend : alphaByte(finalFillColor) < 255 ? 1 : 0);
    fringeBlend = outerBlend = uint8_t(B);
    edgeBlend = uint8_t(alphaByte(finalEdgeColor) == 255 ? 0 : B);

    float sx = device ? device->ScaleX : 1, sy = device ? device->ScaleY : 1;
    float ox = device ? device->OffsetX : 0, oy = device ? device->OffsetY : 0;
    float W = edgeWidth;
    vertices.assign(size_t(vertexCount), DScreenVertex{0, 0, 0, 1, 0, 0, 0});
    uint32_t edgeCol = PackColour(finalEdgeColor);
    uint32_t edgeClear = PackColour(WithAlpha(finalEdgeColor, 0));
    uint32_t fillClear = PackColour(WithAlpha(finalFillColor, 0));
    for (int i = 0; i < n; ++i) {
        const DPolygonPoint& p = points[size_t(i)];
        // GUI units to pixels with the device's scale and offset, as every
        // other GUI builder maps them.
        float x0 = p.tx * sx + ox, y0 = p.ty * sy + oy;
        // Moves the inner ring back by half the edge width, so that the edge straddles the
        // outline. For a corner at x 10 with mitre 1, scale 1 and width 4, the four rings lie at
        // 8, 9, 13 and 14: solid edge from 9 to 13, a one-pixel blend on either side.
        if (edge) x0 -= W * p.tmx * 0.5f * sx, y0 -= W * p.tmy * 0.5f * sy;
        DScreenVertex* v = vertices.data();
        auto put = [&](int ring, float x, float y, uint32_t c) {
            DScreenVertex& o = v[ring * n + i];
            o.x = x, o.y = y, o.colour = c;
        };
        // FillColourAt expects GUI units, so the pixel mapping is undone. Without a fill the inner
        // ring is the edge colour at zero alpha, which makes the edge fade inwards to nothing.
        put(0, x0, y0, fill ? FillColourAt((x0 - ox) / sx, (y0 - oy) / sy) : edgeClear);
        put(1, x0 + p.tmx, y0 + p.tmy, edge ? edgeCol : fillClear);
        if (edge) {
            float x2 = x0 + W * p.tmx * sx + p.tmx, y2 = y0 + W * p.tmy * sy + p.tmy;
            put(2, x2, y2, edgeCol);
            put(3, x2 + p.tmx, y2 + p.tmy, edgeClear);
        }
    }
    if (!vertexBuffer) return;
    if (auto* out = static_cast<DScreenVertex*>(vertexBuffer->Reserve(0, vertexCount))) {
        std::memcpy(out, vertices.data(), vertices.size() * sizeof(DScreenVertex));
        vertexBuffer->Unlock();
    }
}

void DPolygon::Render(const GfxViewport* clip) {
    if ((!fill && !edge) || vertexCount == 0 || indexCount == 0) return;
    if (!device || !device->Device || !vertexBuffer || !vertexBuffer->Buffer || !indexBuffer ||
        !indexBuffer->Buffer)
        return;
    GfxDevice* d = device->Device;
    vertexBuffer->Unlock();
    indexBuffer->Unlock();
    device->SetStreamSource(vertexBuffer->Buffer, sizeof(DScreenVertex));
    device->SetIndices(indexBuffer->Buffer);
    d->SetPixelProgram(nullptr);
    device->SetVertexShaderByIndex(-1);
    device->SetFVF(FVF_SCREEN);
    device->DisableTextureStage(0);
    d->SetTexture(0, nullptr);
    // The clip comes in GUI units; the device's own viewport is put back at the end.
    if (clip) device->SetViewport(GUIViewportToPixels(device, *clip));
    int first = 0;
    auto draw = [&](int count, uint8_t blend, bool on) {
        if (on && count > 0) {
            // A range chosen to draw without blending holds only opaque
            // colours, which alpha blending (mode 1) leaves exactly as they
            // are; drawing it so spares the drivers that rebuild their
            // pipeline at every switch of blending a switch per range.
            device->SetBlendMode(blend == 0 ? 1 : blend);
            device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(vertexCount), uint32_t(first),
                                         uint32_t(count / 3));
        }
        // Advances even when the range was skipped, since its indices are still in the buffer and
        // the next range starts after them.
        first += count;
    };
    draw(fillIndexCount, fillBlend, fill);
    draw(fringeIndexCount, fringeBlend, true);
    // At width 0 rings 1 and 2 coincide and the band has no area; the fades on both sides are
    // still drawn.
    draw(edgeIndexCount, edgeBlend, edge && edgeWidth > 0);
    draw(outerIndexCount, outerBlend, edge);
    // Leaves blending off for whatever is drawn next.
    device->SetBlendMode(0);
    if (clip) device->SetViewport(device->Viewport);
}

void DPolygon::ReleaseBuffers() {
    if (vertexBuffer) vertexBuffer->Release();
    if (indexBuffer) {
        indexBuffer->Release();
    }
    vertexBuffer = nullptr;
    indexBuffer = nullptr;
    // No outline has -1 points, so the next BuildVertices is bound to rebuild the indices and fill
    // the new index buffer.
    builtPointCount = -1;
}

GfxViewport GUIViewportToPixels(DSpace* device, const GfxViewport& clip) {
    GfxViewport vp{};
    // Negative positions become 0 before the conversion, because a negative float has no valid
    // unsigned value. Positions round down and sizes up: at scale 1.5 and offset 0, X 101 becomes
    // 151 and a width of 101 becomes 152.
    vp.X = uint32_t(std::max(0.0f, std::trunc(float(clip.X) * device->ScaleX + device->OffsetX)));
    vp.Y = uint32_t(std::max(0.0f, std::trunc(float(clip.Y) * device->ScaleY + device->OffsetY)));
    vp.Width = uint32_t(std::ceil(float(clip.Width) * device->ScaleX));
    vp.Height = uint32_t(std::ceil(float(clip.Height) * device->ScaleY));
    vp.MinZ = clip.MinZ, vp.MaxZ = clip.MaxZ;
    uint32_t w = uint32_t(device->Width), h = uint32_t(device->Height);
    // A clip wholly off the target yields a single pixel in the corner, not an empty viewport. It
    // also ensures that the subtractions below cannot wrap around.
    if (vp.X >= w || vp.Y >= h) return GfxViewport{0, 0, 1, 1, vp.MinZ, vp.MaxZ};
    // Cuts the size at the target's border: X 1000 with width 100 on a target 1024 wide leaves 24.
    vp.Width = std::max(1u, std::min(vp.Width, w - vp.X));
    vp.Height = std::max(1u, std::min(vp.Height, h - vp.Y));
    return vp;
}
