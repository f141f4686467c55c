// Screen markers, editor guides and the jump shrink.
#include "tactics/ship/tmarkers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "basic/render/dspace.h"
#include "engine/effects/dflares.h"

namespace {

// Pre-transformed screen vertex: position, rhw, diffuse, one texture set.
struct ScreenVertex {
    // The member order is the layout the format flags describe: position with rhw first, then
    // diffuse, then texture coordinates. Members cannot be reordered without breaking kScreenFvf.
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
// 16 bytes of position, 4 of colour and 8 of texture coordinates. The struct's size is also the
// stride of the draw call, so padding would shift each vertex after the first.
static_assert(sizeof(ScreenVertex) == 28, "screen marker vertex");
constexpr uint32_t kScreenFvf = GFXFVF_XYZRHW | GFXFVF_DIFFUSE | (1u << GFXFVF_TEXCOUNT_SHIFT);

// World vertex of the tripod: position and diffuse.
struct TripodVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(TripodVertex) == 16, "tripod vertex");

// World vertex of a line: position, diffuse, specular, one texture set.
struct LineVertex {
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};
static_assert(sizeof(LineVertex) == 28, "line vertex");

// The vertex colour alone is drawn: no texture, no vertex declaration or
// program of an earlier drawing.
GfxDevice* BeginPlain(DSpace* ds, uint32_t fvf) {
    // Returns null without a device, so a caller must either test the result or have checked
    // ds->Device beforehand. The states set here stay on the device after the drawing.
    GfxDevice* d = ds ? ds->Device : nullptr;
    if (!d) return nullptr;
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    d->SetTexture(0, nullptr);
    d->SetVertexDeclaration(nullptr);
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    // Set after the declaration is cleared, so that this format is the vertex layout in effect for
    // the draw.
    d->SetFVF(fvf);
    return d;
}

// With rhw 1 the coordinates are taken as pixels, without perspective. The texture coordinates are
// zero because no texture is bound.
ScreenVertex Screen(float x, float y, uint32_t c) { return {x, y, 0.0f, 1.0f, c, 0.0f, 0.0f}; }

// `lines` counts segments, not vertices: v must hold twice as many entries, for example 16 for the
// 8 legs of the brackets.
void DrawScreenLines(DSpace* ds, const ScreenVertex* v, uint32_t lines) {
    GfxDevice* d = BeginPlain(ds, kScreenFvf);
    if (!d) return;
    d->DrawPrimitiveUP(GFXPT_LINELIST, lines, v, sizeof(ScreenVertex));
    ds->CountPrimitives(GFXPT_LINELIST, lines);
}

// Depth test on and depth writes off while the device has a depth buffer.
void DepthForGuides(DSpace* ds, bool on) {
    if (ds->ZBuffer) ds->SetDepthMode(on, false);
}

// Line-list vertices of the shared unit sphere: 20 segments around, 10
// rings from +90 to -90 degrees (meridians and parallels).
const std::vector<Vector3>& UnitSphereLines() {
    // Built on the first call and kept for later ones, so the reference stays valid. It holds 180
    // parallel and 200 meridian segments, 760 points in all.
    static std::vector<Vector3> lines;
    if (!lines.empty()) return lines;
    constexpr int kAround = 20, kRings = 10;
    constexpr float kPi = 3.14159265358979f;
    // Ring 0 is the pole at y = 1, ring 5 the equator and ring 10 the pole at y = -1. Ring 5 with
    // segment 5 has longitude 90 degrees and gives about (0, 0, 1).
    auto at = [](int ring, int seg) {
        const float lat = kPi / 2 - kPi * float(ring) / kRings;
        const float lon = 2 * kPi * float(seg) / kAround;
        return MakeVector(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
    };
    for (int ring = 0; ring <= kRings; ++ring)
        for (int seg = 0; seg < kAround; ++seg) {
            // The poles get no parallel, as it would shrink to a point.
            if (ring > 0 && ring < kRings) {
                lines.push_back(at(ring, seg));
                // The modulo closes the circle: segment 19 joins back to segment 0.
                lines.push_back(at(ring, (seg + 1) % kAround));
            }
            if (ring < kRings) {
                lines.push_back(at(ring, seg));
                lines.push_back(at(ring + 1, seg));
            }
        }
    return lines;
}

}  // namespace

void DrawScreenBrackets(DSpace* ds, const float colour[4], float x0, float y0, float x1, float y1, float size) {
    const uint32_t c = PackColour(colour);
    // Per axis the leg is at most half the side: small rectangles close.
    const float h = std::min(size, (x1 - x0) / 2), v = std::min(size, (y1 - y0) / 2);
    // Two legs start at each corner and point inwards. For a rectangle 10 wide and 40 high with
    // size 8, h is 5 and v is 8: the top and bottom edges close while the sides keep a gap of 24.
    const ScreenVertex lines[16] = {
        Screen(x0, y0, c), Screen(x0 + h, y0, c), Screen(x0, y0, c), Screen(x0, y0 + v, c),
        Screen(x1, y0, c), Screen(x1 - h, y0, c), Screen(x1, y0, c), Screen(x1, y0 + v, c),
        Screen(x0, y1, c), Screen(x0 + h, y1, c), Screen(x0, y1, c), Screen(x0, y1 - v, c),
        Screen(x1, y1, c), Screen(x1 - h, y1, c), Screen(x1, y1, c), Screen(x1, y1 - v, c),
    };
    DrawScreenLines(ds, lines, 8);
}

// One tick runs inwards from the middle of each side. The length is used as given, without the
// brackets' limit of half a side.
void DrawScreenTicks(DSpace* ds, const float colour[4], float x0, float y0, float x1, float y1, float size) {
    const uint32_t c = PackColour(colour);
    const float xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
    const ScreenVertex lines[8] = {
        Screen(x0, ym, c), Screen(x0 + size, ym, c), Screen(x1, ym, c), Screen(x1 - size, ym, c),
        Screen(xm, y0, c), Screen(xm, y0 + size, c), Screen(xm, y1, c), Screen(xm, y1 - size, c),
    };
    DrawScreenLines(ds, lines, 4);
}

void DrawScreenCornerMark(DSpace* ds, const float colour[4], float x, float y, float size) {
    const uint32_t c = PackColour(colour);
    // The right angle sits at (x, y) and the legs run towards smaller x and y, so the caller
    // passes the corner with the largest coordinates.
    const ScreenVertex tri[3] = {Screen(x, y, c), Screen(x - size, y, c), Screen(x, y - size, c)};
    GfxDevice* d = BeginPlain(ds, kScreenFvf);
    if (!d) return;
    // Without culling the triangle shows whatever its winding.
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    d->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, tri, sizeof(ScreenVertex));
    ds->CountPrimitives(GFXPT_TRIANGLELIST, 1);
}

void DrawCrossMarker(DSpace* ds, const Vector3* at, float length) {
    if (!ds || !ds->Device || !at) return;
    // The vertices are already in world space, so an earlier object's transform must not move
    // them.
    ds->SetWorldTransform(IdentityMatrix());
    const Vector3 p = *at;
    // Each axis leans towards one channel: x red, y green, z blue.
    const TripodVertex v[6] = {
        {p.x, p.y, p.z, 0x402810u}, {p.x + length, p.y, p.z, 0x402810u},
        {p.x, p.y, p.z, 0x284010u}, {p.x, p.y + length, p.z, 0x284010u},
        {p.x, p.y, p.z, 0x102840u}, {p.x, p.y, p.z + length, 0x102840u},
    };
    DepthForGuides(ds, true);
    GfxDevice* d = BeginPlain(ds, GFXFVF_XYZ | GFXFVF_DIFFUSE);
    d->DrawPrimitiveUP(GFXPT_LINELIST, 3, v, sizeof(TripodVertex));
    ds->CountPrimitives(GFXPT_LINELIST, 3);
    if (ds->ZBuffer) ds->SetDepthMode(false, false);
}

// Sets neither world transform nor depth mode: the end points go through whatever transform the
// device holds, so the caller must set it first.
void DrawLine3D(DSpace* ds, const Vector3* from, const Vector3* to, const float colour[4]) {
    if (!ds || !ds->Device || !from || !to) return;
    const uint32_t c = PackColour(colour);
    const LineVertex v[2] = {{from->x, from->y, from->z, c, 0, 0, 0}, {to->x, to->y, to->z, c, 0, 0, 0}};
    GfxDevice* d = BeginPlain(ds, GFXFVF_XYZ | GFXFVF_DIFFUSE | GFXFVF_SPECULAR | (1u << GFXFVF_TEXCOUNT_SHIFT));
    d->DrawPrimitiveUP(GFXPT_LINELIST, 1, v, sizeof(LineVertex));
    ds->CountPrimitives(GFXPT_LINELIST, 1);
}

// The shared sphere has radius 1 about the origin, so `world` alone supplies centre and radius.
void DrawWireSphere(DSpace* ds, const Matrix4& world, float red, float green, float blue, float alpha) {
    if (!ds || !ds->Device) return;
    const std::vector<Vector3>& unit = UnitSphereLines();
    const float colour[4] = {red, green, blue, alpha};
    const uint32_t c = PackColour(colour);
    std::vector<TripodVertex> v;
    v.reserve(unit.size());
    for (const Vector3& p : unit) v.push_back({p.x, p.y, p.z, c});
    ds->SetWorldTransform(world);
    DepthForGuides(ds, true);
    GfxDevice* d = BeginPlain(ds, GFXFVF_XYZ | GFXFVF_DIFFUSE);
    d->DrawPrimitiveUP(GFXPT_LINELIST, uint32_t(v.size() / 2), v.data(), sizeof(TripodVertex));
    ds->CountPrimitives(GFXPT_LINELIST, uint32_t(v.size() / 2));
    d->SetRenderState(GFXRS_FILLMODE, GFXFILL_SOLID);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    if (ds->ZBuffer) ds->SetDepthMode(false, false);
}

// Distances from the point shrink to 1 - f of their length. With f = 0.75 and the point at x =
// 100, a matrix positioned at x = 20 moves to x = 80. The matrix is changed in place, so repeated
// calls compound: two with 0.5 leave a quarter.
void ScaleAboutPoint(Matrix4* m, float f, float x, float y, float z) {
    if (!m) return;
    // A factor of 1 would scale by zero and leave a matrix without an inverse; the cap keeps a
    // hundredth of the size.
    f = std::min(f, 0.99f);  // the matrix never collapses
    // The point is moved to the origin first because the scaling works about the origin; the last
    // step moves it back.
    Matrix4 r = MultiplyMatrix(*m, TranslationMatrix(-x, -y, -z));
    r = MultiplyMatrix(r, UniformScalingMatrix(1.0f - f));
    *m = MultiplyMatrix(r, TranslationMatrix(x, y, z));
}
