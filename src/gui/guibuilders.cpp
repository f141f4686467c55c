// The 2D shape builders of GUIComponent: each turns one shape given in GUI
// units into one draw batch of pre-transformed vertices in the shared
// buffer, mapped to pixels with the device's scale and offset.

#include <cmath>

#include "basic/render/dspace.h"
#include "gui/guicomponent.h"
#include "gui/guispace.h"

namespace {

// Positions arrive already in pixels, so depth is 0 and rhw is 1, which leaves no perspective
// divide to apply. The second texture coordinate is called t because v is the vertex. Both
// coordinates default to 0 for untextured shapes.
void Put(DScreenVertex& v, float x, float y, uint32_t colour, float u = 0, float t = 0) {
    v.x = x;
    v.y = y;
    v.z = 0;
    v.rhw = 1;
    v.colour = colour;
    v.u = u;
    v.v = t;
}


// The outline of a rectangle with bevelled corners, in pixels, without the
// closing point; empty for an unknown corner type.
int CutOutline(int type, float x1, float y1, float x2, float y2, float c, float* xs, float* ys) {
    // Both lists must have the same length, since the count returned is that of the y list. The
    // callers pass arrays of six floats, so an outline cannot grow past six points without
    // enlarging them.
    auto set = [&](std::initializer_list<float> px, std::initializer_list<float> py) {
        int n = 0;
        for (float v : px) xs[n++] = v;
        n = 0;
        for (float v : py) ys[n++] = v;
        return n;
    };
    // Types 0, 1, 4 and 5 bevel one corner: top left, top right, bottom right and bottom left.
    // Type 3 bevels both top corners, 6 both bottom ones, and 10 none. With type 0, a corner at
    // (10, 10) and c = 4, the outline starts at (14, 10) and ends at (10, 14), so the closing edge
    // is the bevel itself. Type 5 runs round the other way from the rest.
    switch (type) {
    case 0: return set({x1 + c, x2, x2, x1, x1}, {y1, y1, y2, y2, y1 + c});
    case 1: return set({x1, x2 - c, x2, x2, x1}, {y1, y1, y1 + c, y2, y2});
    case 3: return set({x1 + c, x2 - c, x2, x2, x1, x1}, {y1, y1, y1 + c, y2, y2, y1 + c});
    case 4: return set({x1, x2, x2, x2 - c, x1}, {y1, y1, y2 - c, y2, y2});
    case 5: return set({x1 + c, x2, x2, x1, x1}, {y2, y2, y1, y1, y2 - c});
    case 6: return set({x1, x2, x2, x2 - c, x1 + c, x1}, {y1, y1, y2 - c, y2, y2, y2 - c});
    case 10: return set({x1, x2, x2, x1}, {y1, y1, y2, y2});
    default: return 0;
    }
}

}  // namespace

// Maps a position, not a length: with scale 2 and offset 10, x = 5 becomes 20. Lengths must be
// multiplied by the scale alone. Without a device the value passes through unchanged.
float GUIComponent::PX(float x) const { return device ? x * device->ScaleX + device->OffsetX : x; }
float GUIComponent::PY(float y) const { return device ? y * device->ScaleY + device->OffsetY : y; }

void GUIComponent::AddTriangle(const float* xs, const float* ys, const Colour* cs) {
    // AddBatch returns null when the component has no free batch or the shared buffer has no room.
    // The builders then drop the shape and carry on.
    DScreenVertex* v = AddBatch(3, GFXPT_TRIANGLELIST, nullptr, 1, 1);
    if (!v) return;
    for (int i = 0; i < 3; ++i) Put(v[i], PX(xs[i]), PY(ys[i]), PackColour(cs[i]));
}

void GUIComponent::AddHLine(float x, float y, float length, const Colour& c1, const Colour& c2) {
    DScreenVertex* v = AddBatch(2, GFXPT_LINELIST, nullptr, 1, 1);
    if (!v) return;
    Put(v[0], PX(x), PY(y), PackColour(c1));
    // The length counts both end points, hence the minus one: x = 10 with length 5 ends at 14.
    // SetEdges uses the same convention.
    Put(v[1], PX(x + length - 1), PY(y), PackColour(c2));
}

void GUIComponent::AddVLine(float x, float y, float length, const Colour& c1, const Colour& c2) {
    DScreenVertex* v = AddBatch(2, GFXPT_LINELIST, nullptr, 1, 1);
    if (!v) return;
    Put(v[0], PX(x), PY(y), PackColour(c1));
    Put(v[1], PX(x), PY(y + length - 1), PackColour(c2));
}

void GUIComponent::AddQuad(float x1, float y1, float x2, float y2, const Colour& c, DTexture* tex, int blend) {
    DScreenVertex* v = AddBatch(4, GFXPT_TRIANGLESTRIP, tex, 1, uint32_t(blend));
    if (!v) return;
    float px[2] = {PX(x1), PX(x2)}, py[2] = {PY(y1), PY(y2)};
    // Texture coordinates come from the screen pixel, not from the quad's own corner, so one texel
    // covers one pixel and neighbouring quads continue the same pattern. With an allocated width
    // of 64, pixel 96 gets u = 1.5, which relies on the wrap addressing that DrawBatches sets.
    float tw = tex && tex->AllocWidth ? float(tex->AllocWidth) : 1, th = tex && tex->AllocHeight ? float(tex->AllocHeight) : 1;
    uint32_t col = PackColour(c);
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks left or right and bit 1 top or bottom. That yields top left, top right,
        // bottom left, bottom right, the order in which a four-vertex strip fills the rectangle.
        float x = px[i & 1], y = py[i >> 1];
        Put(v[i], x, y, col, tex ? x / tw : 0, tex ? y / th : 0);
    }
}

void GUIComponent::AddGradientQuad(float x1, float y1, float x2, float y2, const Colour& tl, const Colour& tr,
                                   const Colour& bl, const Colour& br) {
    DScreenVertex* v = AddBatch(4, GFXPT_TRIANGLESTRIP, nullptr, 1, 1);
    if (!v) return;
    Put(v[0], PX(x1), PY(y1), PackColour(tl));
    Put(v[1], PX(x2), PY(y1), PackColour(tr));
    Put(v[2], PX(x1), PY(y2), PackColour(bl));
    Put(v[3], PX(x2), PY(y2), PackColour(br));
}

void GUIComponent::AddFrame(float x1, float y1, float x2, float y2, const Colour& c) {
    DScreenVertex* v = AddBatch(5, GFXPT_LINESTRIP, nullptr, 1, 1);
    if (!v) return;
    // Each side is rounded once and then shared by two corners, so the edges stay exactly
    // horizontal and vertical.
    float l = GUIRoundAway(PX(x1)), t = GUIRoundAway(PY(y1)), r = GUIRoundAway(PX(x2)), b = GUIRoundAway(PY(y2));
    uint32_t col = PackColour(c);
    Put(v[0], l, t, col);
    Put(v[1], r, t, col);
    Put(v[2], r, b, col);
    Put(v[3], l, b, col);
    // A line strip does not close itself, so the first corner is repeated as the fifth vertex.
    Put(v[4], l, t, col);
}

void GUIComponent::AddGrid(float x, float y, float width, float height, const Colour& c, int columns, int rows) {
    // Besides skipping an empty grid, this keeps the divisions by columns and rows below from
    // dividing by zero.
    if (columns <= 0 || rows <= 0) return;
    // There is one more line than cells in each direction, at two vertices a line. 4 columns and 3
    // rows give 5 + 4 lines, and 2 * 7 + 4 = 18 vertices. The two loops must fill exactly this
    // many.
    DScreenVertex* v = AddBatch(2 * (columns + rows) + 4, GFXPT_LINELIST, nullptr, 1, 1);
    if (!v) return;
    uint32_t col = PackColour(c);
    int n = 0;
    for (int i = 0; i <= columns; ++i) {
        // Computed afresh from i instead of adding a step each time, so rounding errors do not
        // build up across the grid.
        float lx = x + width / float(columns) * float(i);
        Put(v[n++], PX(lx), PY(y), col);
        Put(v[n++], PX(lx), PY(y + height), col);
    }
    for (int j = 0; j <= rows; ++j) {
        float ly = y + height / float(rows) * float(j);
        Put(v[n++], PX(x), PY(ly), col);
        Put(v[n++], PX(x + width), PY(ly), col);
    }
}

void GUIComponent::AddCircle(float cx, float cy, float r, const Colour& c) {
    DScreenVertex* v = AddBatch(17, GFXPT_LINESTRIP, nullptr, 1, 1);
    if (!v) return;
    uint32_t col = PackColour(c);
    for (int i = 0; i < 16; ++i) {
        // Sixteen steps of 22.5 degrees make a full turn. Centre and radius are mapped together
        // through PX and PY, so unequal device scales turn the circle into an ellipse.
        float a = float(i) * 22.5f * 3.1415927f / 180.0f;
        Put(v[i], PX(cx + r * std::cos(a)), PY(cy + r * std::sin(a)), col);
    }
    // The closing point is written from the radius directly, without a cosine or sine of 360
    // degrees, so it matches the vertex at angle 0.
    Put(v[16], PX(cx + r), PY(cy), col);
}

void GUIComponent::AddFade(float x1, float y1, float x2, float y2, const Colour& c, bool vertical) {
    Colour clear = c;
    // Only alpha drops to zero. Keeping the red, green and blue means the blend between the
    // corners changes opacity and not hue. The full colour ends up at y2 when vertical, otherwise
    // at x2.
    clear.a = 0;
    if (vertical) AddGradientQuad(x1, y1, x2, y2, clear, clear, c, c);
    else AddGradientQuad(x1, y1, x2, y2, clear, c, clear, c);
}

void GUIComponent::AddCutFrame(float x1, float y1, float x2, float y2, float cut, int type, const Colour& c) {
    float xs[6], ys[6];
    // The bevel is the cut scaled to pixels; the screen offset is a
    // position, not a length, and must not lengthen it.
    float cp = cut * (device ? device->ScaleY : 1.0f);
    int n = CutOutline(type, PX(x1), PY(y1), PX(x2), PY(y2), cp, xs, ys);
    // Checked before AddBatch, so an unknown type uses up neither a batch nor vertices.
    if (n == 0) return;
    DScreenVertex* v = AddBatch(n + 1, GFXPT_LINESTRIP, nullptr, 1, 1);
    if (!v) return;
    uint32_t col = PackColour(c);
    for (int i = 0; i < n; ++i) Put(v[i], xs[i], ys[i], col);
    Put(v[n], xs[0], ys[0], col);
}

void GUIComponent::AddCutPanel(float x1, float y1, float x2, float y2, float cut, int type, const Colour& c,
                               DTexture* tex, bool flatTexture, int blend) {
    float cp = cut * (device ? device->ScaleY : 1.0f);
    float l = PX(x1), t = PY(y1), r = PX(x2), b = PY(y2);
    uint32_t col = PackColour(c);
    uint32_t filter = flatTexture ? 0 : 1;
    float w = r - l, h = b - t;
    // Must run after Put, which resets both coordinates, because it derives them from the stored
    // position. u spans 0 to 1 across the panel. With flatTexture v repeats every four pixels, so
    // a panel 20 pixels high ends at v = 5; otherwise v spans 0 to 1 as well. The zero tests cover
    // a panel without width or height.
    auto uv = [&](DScreenVertex& v) {
        v.u = w != 0 ? (v.x - l) / w : 0;
        v.v = flatTexture ? (v.y - t) / 4.0f : (h != 0 ? (v.y - t) / h : 0);
    };
    // Type 20 is type 6 plus two small triangles standing on the top edge, one at each end and cp
    // high. They take a batch of their own, so this type needs two batches where the others need
    // one.
    if (type == 20) {
        DScreenVertex* v = AddBatch(6, GFXPT_TRIANGLELIST, tex, filter, uint32_t(blend));
        if (v) {
            Put(v[0], l, t - cp, col);
            Put(v[1], l, t, col);
            Put(v[2], l + cp, t, col);
            Put(v[3], r, t - cp, col);
            Put(v[4], r, t, col);
            Put(v[5], r - cp, t, col);
            for (int i = 0; i < 6; ++i) uv(v[i]);
        }
        type = 6;
    }
    float xs[6], ys[6];
    int n = CutOutline(type, l, t, r, b, cp, xs, ys);
    if (n == 0) return;
    if (type == 10) {
        DScreenVertex* v = AddBatch(6, GFXPT_TRIANGLELIST, tex, filter, uint32_t(blend));
        if (!v) return;
        // The outline lists the corners in order round the rectangle, so splitting it along the
        // diagonal from 0 to 2 gives the two triangles.
        const int idx[6] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < 6; ++i) {
            Put(v[i], xs[idx[i]], ys[idx[i]], col);
            uv(v[i]);
        }
        return;
    }
    // A convex outline: one triangle from its centre to each edge.
    DScreenVertex* v = AddBatch(3 * n, GFXPT_TRIANGLELIST, tex, filter, uint32_t(blend));
    if (!v) return;
    float cx = 0, cy = 0;
    for (int i = 0; i < n; ++i) cx += xs[i], cy += ys[i];
    cx /= float(n), cy /= float(n);
    for (int i = 0; i < n; ++i) {
        // Wraps from the last corner back to the first, so the closing edge gets its triangle too.
        int j = (i + 1) % n;
        Put(v[3 * i], cx, cy, col);
        Put(v[3 * i + 1], xs[i], ys[i], col);
        Put(v[3 * i + 2], xs[j], ys[j], col);
        for (int k = 0; k < 3; ++k) uv(v[3 * i + k]);
    }
}

void GUIComponent::AddThickLine(float x1, float y1, float x2, float y2, float thickness, DTexture* tex,
                                const Colour& c) {
    DScreenVertex* v = AddBatch(4, GFXPT_TRIANGLESTRIP, tex, 1, 1);
    if (!v) return;
    float ax = PX(x1), ay = PY(y1), bx = PX(x2), by = PY(y2);
    float dx = bx - ax, dy = by - ay, len = std::sqrt(dx * dx + dy * dy);
    float half = thickness * (device ? device->ScaleY : 1.0f) / 2;
    // The offset is the line's direction turned by a right angle and scaled to half the thickness.
    // From (0, 0) to (30, 40) with thickness 4 at scale 1, len is 50, half is 2 and the offset is
    // (-1.6, 1.2). A line of zero length has no direction, so it takes a vertical offset instead
    // of dividing by zero.
    float nx = len > 0 ? -dy / len * half : 0, ny = len > 0 ? dx / len * half : half;
    // Repeats the texture along the line at its own width: 50 pixels with a texture 25 wide give 2
    // repeats.
    float reps = tex && tex->Width > 0 ? len / float(tex->Width) : 1;
    uint32_t col = PackColour(c);
    Put(v[0], ax + nx, ay + ny, col, 0, 0);
    Put(v[1], bx + nx, by + ny, col, reps, 0);
    Put(v[2], ax - nx, ay - ny, col, 0, 1);
    Put(v[3], bx - nx, by - ny, col, reps, 1);
}

void GUIComponent::AddLine3(float x1, float y1, float x2, float y2, const Colour& c) {
    DScreenVertex* v = AddBatch(6, GFXPT_LINELIST, nullptr, 1, 1);
    if (!v) return;
    float ax = GUIRoundAway(PX(x1)), ay = GUIRoundAway(PY(y1)), bx = GUIRoundAway(PX(x2)), by = GUIRoundAway(PY(y2));
    // Shifted across the segment: sideways for a steep line, up and down
    // for a flat one.
    bool steep = std::fabs(by - ay) > std::fabs(bx - ax);
    float sx = steep ? 1 : 0, sy = steep ? 0 : 1;
    uint32_t col = PackColour(c);
    for (int i = 0; i < 3; ++i) {
        // k runs through -1, 0 and 1, which lays three lines side by side one pixel apart.
        float k = float(i - 1);
        Put(v[2 * i], ax + k * sx, ay + k * sy, col);
        Put(v[2 * i + 1], bx + k * sx, by + k * sy, col);
    }
}

void GUIComponent::AddPolyline(float x, float y, const std::vector<std::pair<float, float>>& pts, const Colour& c) {
    if (pts.empty()) return;
    DScreenVertex* v = AddBatch(int(pts.size()), GFXPT_LINESTRIP, nullptr, 1, 1);
    if (!v) return;
    uint32_t col = PackColour(c);
    // The points are offsets from (x, y) in GUI units. The strip is left open, so a caller wanting
    // a closed shape must repeat the first point.
    for (size_t i = 0; i < pts.size(); ++i) Put(v[i], PX(x + pts[i].first), PY(y + pts[i].second), col);
}

void GUIComponent::AddHexagon(float cx, float cy, float r, DTexture* tex, uint32_t argb) {
    DScreenVertex* v = AddBatch(8, GFXPT_TRIANGLEFAN, tex, 1, 1);
    if (!v) return;
    Put(v[0], PX(cx), PY(cy), argb, 0.5f, 0.5f);
    // Seven rim points for six sides: the last, at 345 degrees, falls on the first at -15 and
    // closes the fan.
    for (int i = 0; i < 7; ++i) {
        float a = (-15.0f + 60.0f * float(i)) * 3.1415927f / 180.0f;
        // p and q are the angle's sine and cosine turned by 45 degrees and lengthened by the
        // square root of 2, so the rim lies about 1.414 * r from the centre. The first point, at
        // -15 degrees, has p = 0.707 and q = 1.225.
        float p = std::cos(a) + std::sin(a), q = std::cos(a) - std::sin(a);
        Put(v[i + 1], PX(cx + r * p), PY(cy + r * q), argb, 0.5f + 0.4f * p, 0.5f + 0.4f * q);
    }
}

static void TexExtent(const DTexture* tex, float* w, float* h) {
    *w = tex && tex->AllocWidth ? float(tex->Width) / float(tex->AllocWidth) : 1;
    *h = tex && tex->AllocHeight ? float(tex->Height) / float(tex->AllocHeight) : 1;
}

void GUIComponent::AddTexturedQuad(DTexture* tex, const float* xs, const float* ys, const Colour& c, int blend,
                                   bool mirror) {
    DScreenVertex* v = AddBatch(4, GFXPT_TRIANGLESTRIP, tex, 1, uint32_t(blend));
    if (!v) return;
    float w, h;
    // The image may fill only part of its allocated surface, so the coordinates stop at the used
    // share: 100 pixels in an allocation of 128 end at 0.78125.
    TexExtent(tex, &w, &h);
    uint32_t col = PackColour(c);
    for (int i = 0; i < 4; ++i) {
        float u = (i & 1) ? w : 0;
        // Mirrors within the used share, swapping 0 and w. Using 1 - u would sample the unused
        // part of the allocation.
        if (mirror) u = w - u;
        Put(v[i], PX(xs[i]), PY(ys[i]), col, u, (i >> 1) ? h : 0);
    }
}

void GUIComponent::AddTexturedRect(float x1, float y1, DTexture* tex, float x2, float y2, const Colour& c, int blend,
                                   bool mirror, bool exact) {
    DScreenVertex* v = AddBatch(4, GFXPT_TRIANGLESTRIP, tex, exact ? 1 : 0, uint32_t(blend));
    if (!v) return;
    float w, h;
    TexExtent(tex, &w, &h);
    // Exact mode keeps the mapped position and filters linearly. Otherwise the quad moves half a
    // pixel left and up and is point sampled, so the shift and the filter flag above belong
    // together.
    float shift = exact ? 0 : -0.5f;
    float px[2] = {PX(x1) + shift, PX(x2) + shift}, py[2] = {PY(y1) + shift, PY(y2) + shift};
    uint32_t col = PackColour(c);
    for (int i = 0; i < 4; ++i) {
        float u = (i & 1) ? w : 0;
        if (mirror) u = w - u;
        Put(v[i], px[i & 1], py[i >> 1], col, u, (i >> 1) ? h : 0);
    }
}

void GUIComponent::AddScanlines(float x1, float y1, float x2, float y2, const Colour& c, int blend) {
    DScreenVertex* v = AddBatch(4, GFXPT_TRIANGLESTRIP, space ? space->glowTexture : nullptr, 0, uint32_t(blend));
    if (!v) return;
    float px[2] = {PX(x1), PX(x2)}, py[2] = {PY(y1), PY(y2)};
    // One repeat of the texture for each four pixels of height, as in AddCutPanel with
    // flatTexture: 40 pixels give v = 10.
    float vmax = (py[1] - py[0]) / 4.0f;
    uint32_t col = PackColour(c);
    for (int i = 0; i < 4; ++i) Put(v[i], px[i & 1], py[i >> 1], col, float(i & 1), (i >> 1) ? vmax : 0);
}

void GUIComponent::AddStrip(float x1, float y1, DTexture* tex, float x2, float y2, const Colour& c) {
    DScreenVertex* v = AddBatch(4, GFXPT_TRIANGLESTRIP, tex, 0, 1);
    if (!v) return;
    float l = std::floor(PX(x1)) - 0.5f, r = std::floor(PX(x2)) - 0.5f;
    float aw = tex && tex->AllocWidth ? float(tex->AllocWidth) : 1;
    float h;
    float w;
    TexExtent(tex, &w, &h);
    float px[2] = {l, r}, py[2] = {PY(y1), PY(y2)};
    uint32_t col = PackColour(c);
    // Across, one texel covers one pixel counted from the left edge, so 100 pixels over an
    // allocated width of 64 end at u = 1.5625. Down, the used height is stretched to fit the
    // strip.
    for (int i = 0; i < 4; ++i) Put(v[i], px[i & 1], py[i >> 1], col, (i & 1) ? (r - l) / aw : 0, (i >> 1) ? h : 0);
}
