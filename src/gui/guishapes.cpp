/*
 * Reads lines, grids and rectangles from text blocks and turns them into drawing primitives each
 * tick. A loader takes the rectangle first, then the keyword block, and initialises the component
 * afterwards, once the settings are complete. Tick runs the base tick, then adds primitives at the
 * current position in the animated colour; Render draws them and clears ticked. The stroked line
 * style goes another way: it keeps a shape of its own and draws that instead of batches.
 */
#include "gui/guishapes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "basic/render/dshape.h"
#include "basic/render/dspace.h"
#include "gui/guispace.h"
#include "platform/clock.h"

namespace {
// Clears ticked before the clip test, so even a component that is clipped out must have ticked set
// again before it can draw. A second call with no tick between returns false.
bool RenderBatches(GUIComponent* c, const GfxViewport* clip) {
    if (!c->open || !c->ticked) return false;
    c->ticked = 0;
    if (c->IsClippedOut()) return false;
    c->DrawBatches(clip);
    return true;
}
}  // namespace

// ---- lines -----------------------------------------------------------------------

GUILine::~GUILine() { DropTexture(texture); }

GUIComponent* GUILine::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;  // the stopwatch starts here
    // The unique_ptr owns the component until release, so leaving early by an exception frees it.
    std::unique_ptr<GUILine> c(new GUILine(sp));
    ReadRect(c->s, reader);
    GUILineSettings ls;
    ReadComponentBlock(reader, c.get(), "LINE", [&](const char* kw) {
        if (!strcasecmp(kw, "Color")) ls.color = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "Efx")) ls.efx = reader.ReadInteger();
        else if (!strcasecmp(kw, "Style")) ls.style = reader.ReadInteger();
        else if (!strcasecmp(kw, "Point")) {
            // The x value is read in its own statement because C++ does not fix the order in which
            // arguments are evaluated; two reads inside one call could swap x and y.
            float x = reader.ReadSingle();
            c->AddPoint(x, reader.ReadSingle());
        } else if (!strcasecmp(kw, "Texture")) ReadGUITextureName(reader, ls.texture, sizeof ls.texture);
        else if (!strcasecmp(kw, "UseVP")) ls.useViewport = 1;
        else return false;
        return true;
    });
    c->InitLine(nm, ls);
    LogLoadTime("GUILine::Load", lap, &now, true);
    return c.release();
}

bool GUILine::InitLine(const char* nm, const GUILineSettings& settings) {
    maxBatches = 1;
    if (!Init(nm)) return false;
    ls = settings;
    // The shape exists for style 1 with a device and is null otherwise, so Tick and Render test it
    // before use. The white given here does not last: Tick writes the line's colour into
    // StrokeColour before each build.
    if (ls.style == 1 && device) {
        shape = std::make_unique<DShape>(device);
        const float white[4] = {1, 1, 1, 1};
        shape->SetStroke(shape->LineWidth, shape->FeatherWidth, white);
    }
    if (ls.texture[0] && device) {
        // A repeated InitLine with a texture name gives up the texture held before; with no name
        // the held one stays.
        DropTexture(texture);
        texture = DTexture::GetTexture(device, ls.texture);
    }
    KindId = KIND_LINE;
    return true;
}

// Changes an existing point; an index outside the list is ignored and does not extend it, which is
// AddPoint's job.
void GUILine::SetPoint(int index, float x, float y) {
    if (index < 0 || size_t(index) >= points.size()) return;
    points[size_t(index)] = {x, y};
    Invalidate();
}

// Point changes pass through here, so a moved or added point reaches the kept stroke. Code that
// writes to points directly must call this itself, or style 1 goes on drawing the old line.
void GUILine::Invalidate() {
    GUIComponent::Invalidate();
    shapeDirty = 1;
}

void GUILine::AddPoint(float x, float y) {
    points.emplace_back(x, y);
    Invalidate();
}

// An open line is left untouched and gives false. Otherwise the timers and pending flags are
// cleared first, and OnOpen runs while open is still unset.
bool GUILine::Open() {
    if (open) return false;
    timer = delay = 0;
    openPending = closePending = 0;
    OnOpen();
    open = 1;
    return true;
}

// The points live outside the settings and are copied separately. InitLine then gives the copy its
// own shape and texture reference, so the two lines can be destroyed independently. KindId is
// cleared last because InitLine sets it to KIND_LINE.
GUIComponent* GUILine::Clone() {
    auto* c = new GUILine(space);
    CopyBaseInto(c);
    c->points = points;
    c->InitLine(name, ls);
    c->KindId = 0;
    return c;
}

bool GUILine::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    // The base tick runs whatever the number of points. The test for two points also protects the
    // reads of points[0] and points[1] below.
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add) || points.size() < 2) return false;
    float bx = s.x + ox, by = s.y + oy;
    Colour col = AnimColor(ls.color);
    switch (ls.style) {
    case 0: AddPolyline(bx, by, points, col); break;
    case 1:
        // One stroke through all points, rebuilt only when the line changed.
        if (shape && shapeDirty) {
            const float tint[4] = {1, 1, 1, 1};
            shape->Clear();
            shape->StrokeColour[0] = col.r, shape->StrokeColour[1] = col.g;
            shape->StrokeColour[2] = col.b, shape->StrokeColour[3] = col.a;
            shape->MoveTo(bx + points[0].first, by + points[0].second, 0);
            for (size_t i = 1; i < points.size(); ++i) shape->LineTo(bx + points[i].first, by + points[i].second, 0);
            shape->Build(0, 0, 1, tint, tint);
        }
        break;
    case 2:
        // Joins neighbouring points, so four points give three separate bands.
        for (size_t i = 0; i + 1 < points.size(); ++i)
            AddThickLine(bx + points[i].first, by + points[i].second, bx + points[i + 1].first,
                         by + points[i + 1].second, 8, texture, col);
        break;
    case 3:
        AddLine3(bx + points[0].first, by + points[0].second, bx + points[1].first, by + points[1].second, col);
        break;
    default: break;
    }
    // Reached only after a full pass: with fewer than two points both flags stay set, and the
    // stroke is built once the line has enough points.
    dirty = 0;
    shapeDirty = 0;
    return true;
}

bool GUILine::Render(const GfxViewport* clip) {
    // Without a shape even style 1 falls back to the batches, so the code below can use shape
    // unchecked.
    if (ls.style != 1 || !shape) return RenderBatches(this, ls.useViewport ? clip : nullptr);
    if (!open || !ticked) return false;
    ticked = 0;
    if (IsClippedOut()) return false;
    // With UseVP the line's own viewport wins over the caller's; without it the shape is drawn
    // with no viewport at all.
    const GfxViewport* vp = ls.useViewport ? (s.OwnViewPort ? &s.viewport : clip) : nullptr;
    if (vp) {
        const DShapeViewport r{float(vp->X), float(vp->Y), float(vp->Width), float(vp->Height), vp->MinZ, vp->MaxZ};
        shape->Render(&r);
    } else {
        shape->Render(nullptr);
    }
    // The shape draws outside the batches, so the states that screen vertices rely on are set
    // again for the components drawn after it.
    if (space) space->ResetRenderStates();
    return true;
}

// ---- grids ------------------------------------------------------------------------

GUIComponent* GUIGrid::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;  // the stopwatch starts here
    std::unique_ptr<GUIGrid> c(new GUIGrid(sp));
    ReadRect(c->s, reader);
    ReadComponentBlock(reader, c.get(), "GRID", [&](const char* kw) {
        if (!strcasecmp(kw, "Dimensions")) {
            c->columns = reader.ReadInteger();
            c->rows = reader.ReadInteger();
            // Tick divides by both numbers, so zero must not get through.
            if (c->columns < 1 || c->rows < 1 || c->columns > 1000 || c->rows > 1000)
                reader.InputError("Invalid grid dimensions");
        } else if (!strcasecmp(kw, "Color")) c->color = ReadGUIColour(reader);
        else return false;
        return true;
    });
    c->maxBatches = 32;
    c->Init(nm);
    LogLoadTime("GUIGrid::Load", lap, &now, true);
    return c.release();
}

bool GUIGrid::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    float X = s.x + ox, Y = s.y + oy;
    int w = s.width, h = s.height;
    // A cell is at least one unit, which keeps the remainders below from dividing by zero when the
    // grid is narrower than its column count. With w 200 and 10 columns cw is 20; scrollX 45
    // leaves 5, so the grid starts at X + 5 - 20 = X - 15.
    int cw = std::max(1, w / columns), ch = std::max(1, h / rows);
    Colour col = AnimColor(color);
    AddGrid(X + float(scrollX % cw - cw), Y + float(scrollY % ch - ch), float(w), float(h), col, columns, rows);
    sweepTimer += dt;
    // The highlight rests for 2 seconds, then sweeps for 1.5. The direction flips as a sweep
    // starts, so with sweepAcross initially 0 the first one moves horizontally and the next
    // vertically.
    if (sweepState == 0 && sweepTimer >= 2.0f) {
        sweepState = 1;
        sweepAcross = !sweepAcross;
        sweepTimer = 0;
    } else if (sweepState == 1 && sweepTimer >= 1.5f) {
        sweepState = 0;
        sweepTimer = 0;
    }
    if (sweepState == 1) {
        float t = sweepTimer / 1.5f;
        // Doubles each channel and caps it at 1: 0.3 becomes 0.6, 0.7 becomes 1.
        Colour bright{std::min(1.0f, col.r * 2), std::min(1.0f, col.g * 2), std::min(1.0f, col.b * 2),
                      std::min(1.0f, col.a * 2)};
        const Colour clear{0, 0, 0, 0};
        if (sweepAcross) {
            // The streak is a tenth of the width long and travels from just outside one edge to
            // beyond the other. With w 200, R is 20 and the start runs from t * 240 - 20 = -20 at
            // t 0, over 100 at t 0.5, towards 220.
            float R = 0.1f * float(w);
            for (int i = 0; i <= rows; ++i) {
                float ly = Y + float(scrollY % ch) + float(i) * float(h) / float(rows);
                AddHLine(X + float(scrollX % cw) + t * (2 * R + float(w)) - R, ly, R, clear, bright);
            }
        } else {
            float R = 0.1f * float(h);
            for (int i = 0; i <= columns; ++i) {
                float lx = X + float(scrollX % cw) + float(i) * float(w) / float(columns);
                AddVLine(lx, Y + float(scrollY % ch) + t * (2 * R + float(h)) - R, R, clear, bright);
            }
        }
    }
    // One unit larger than the rectangle, so that lines at offsets w and h fall inside. The origin
    // is clamped at 0 because a negative value would wrap in uint32_t.
    s.OwnViewPort = 1;
    s.viewport = GfxViewport{uint32_t(std::max(0L, std::lround(X))), uint32_t(std::max(0L, std::lround(Y))),
                             uint32_t(w + 1), uint32_t(h + 1), 0, 1};
    return true;
}

bool GUIGrid::Render(const GfxViewport* clip) { return RenderBatches(this, clip); }

// ---- rectangles -----------------------------------------------------------------------

GUIComponent* GUIRect::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;  // the stopwatch starts here
    std::unique_ptr<GUIRect> c(new GUIRect(sp));
    ReadRect(c->s, reader);
    GUIRectSettings rs;
    ReadComponentBlock(reader, c.get(), "RECT", [&](const char* kw) {
        if (!strcasecmp(kw, "Color")) rs.color = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "BgrColor")) rs.bgrColor = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "Style")) rs.style = reader.ReadInteger();
        else if (!strcasecmp(kw, "Blend")) rs.blend = reader.ReadInteger();
        else if (!strcasecmp(kw, "BgrStyle")) rs.bgrStyle = reader.ReadInteger();
        else if (!strcasecmp(kw, "CutSize")) rs.cutSize = reader.ReadSingle();
        else if (!strcasecmp(kw, "CutPos")) rs.cutPos = reader.ReadInteger();
        else return false;
        return true;
    });
    c->InitRect(nm, rs);
    LogLoadTime("GUIRect::Load", lap, &now, true);
    return c.release();
}

bool GUIRect::InitRect(const char* nm, const GUIRectSettings& settings) {
    maxBatches = 16;
    if (!Init(nm)) return false;
    rs = settings;
    s.MsgTransp = 1;
    return true;
}

GUIComponent* GUIRect::Clone() {
    auto* c = new GUIRect(space);
    CopyBaseInto(c);
    c->InitRect(name, rs);
    return c;
}

bool GUIRect::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    // Corners are ordered left top, right top, left bottom, right bottom. They are used as they
    // stand, without adding ox and oy.
    const float* cx = s.cornerX;
    const float* cy = s.cornerY;
    float l = cx[0], t = cy[0], r = cx[3], b = cy[3];
    Colour col = AnimColor(rs.color), bgr = AnimColor(rs.bgrColor);
    DTexture* glow = space && rs.blend != 7 ? space->glowTexture : nullptr;
    // Style 4 with background 4 is left out here because its case below fills a cut panel; a full
    // quad would also cover the corners that are cut away.
    if (rs.bgrStyle == 4 && rs.style != 4) AddQuad(l, t, r, b, bgr, nullptr, rs.blend);
    else if (rs.bgrStyle == 5) AddScanlines(l, t, r, b, bgr, rs.blend);
    float L = rs.cutSize;
    switch (rs.style) {
    case 0: AddFrame(l, t, r, b, col); break;
    case 1:
        // Two strokes of cutSize at each corner, leaving the sides open between them.
        AddHLine(l, t, L, col, col);
        AddVLine(l, t, L, col, col);
        AddHLine(r - L + 2, t, L, col, col);
        AddVLine(r, t, L, col, col);
        AddHLine(l, b, L, col, col);
        AddVLine(l, b - L + 2, L, col, col);
        AddHLine(r - L + 2, b, L, col, col);
        AddVLine(r, b - L + 2, L, col, col);
        break;
    case 2:
        // Full-height sides with short stubs at top and bottom, like a pair of brackets. The extra
        // 1 counts both end rows: from y 10 to y 50 is 41.
        AddVLine(cx[0], cy[0], cy[2] - cy[0] + 1, col, col);
        AddVLine(cx[1], cy[1], cy[3] - cy[1] + 1, col, col);
        AddHLine(l, t, L, col, col);
        AddHLine(r - L + 1, t, L, col, col);
        AddHLine(l, b, L, col, col);
        AddHLine(r - L + 1, b, L, col, col);
        break;
    case 4:
        if (rs.bgrStyle == 4) AddCutPanel(l, t, r, b, L, rs.cutPos, bgr, nullptr, false, rs.blend);
        else AddCutPanel(l, t, r, b, L, rs.cutPos, bgr, glow, true, rs.blend);
        break;
    case 5:
        // The panel is added before the frame, so the outline follows its own fill.
        AddCutPanel(l, t, r, b, L, rs.cutPos, bgr, glow, true, rs.blend);
        AddCutFrame(l, t, r, b, L, rs.cutPos, col);
        break;
    case 6: AddCutFrame(l, t, r, b, L, rs.cutPos, col); break;
    default: break;
    }
    return true;
}

bool GUIRect::Render(const GfxViewport* clip) { return RenderBatches(this, clip); }
