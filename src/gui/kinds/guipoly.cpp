/*
 * Turns a POLY block or ready-made settings into a polygon component and keeps its vertices in
 * step with the key-frame animation. Load gathers settings and goes through Create, as Clone does,
 * so InitPoly is the one place where the DPolygon is set up. From then on Invalidate raises the
 * rebuild flag, Tick answers it by baking the present colours and transform into vertices, and
 * Render draws what the last rebuild left. After an invalidation Tick must therefore run before
 * Render shows the change.
 */
#include "gui/kinds/guipoly.h"

#include <memory>

#include "basic/core/error.h"
#include <strings.h>

#include "basic/files/vreader.h"
#include "gui/guispace.h"
#include "gui/kinds/guiicon.h"
#include "platform/clock.h"

GUIPoly::~GUIPoly() = default;

GUIComponent* GUIPoly::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;
    GUIPoly probe(sp);
    ReadRect(probe.s, reader);
    GUIPolySettings st;
    // The probe only collects the base layout, which is copied into the real component below. The
    // handler answers false for a keyword that is not one of its own.
    ReadComponentBlock(reader, &probe, "POLY", [&](const char* kw) {
        if (!strcasecmp(kw, "FillStyle")) st.fillStyle = reader.ReadInteger();
        else if (!strcasecmp(kw, "GradCol1")) st.gradColor1 = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "GradCol2")) st.gradColor2 = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "FillColor")) st.fillColor = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "EdgeColor")) st.edgeColor = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "NoFill")) st.fill = 0;
        else if (!strcasecmp(kw, "NoEdge")) st.edge = 0;
        else if (!strcasecmp(kw, "ForceBlend")) st.forceBlend = reader.ReadInteger();
        else if (!strcasecmp(kw, "EdgeWidth")) st.edgeWidth = reader.ReadSingle();
        else if (!strcasecmp(kw, "Point")) {
            // Past 32 points the numbers stay unread and are met as keywords:
            // "Not an identifier".
            if (st.pointCount < GUIPolySettings::kMaxPoints) {
                float* p = st.points[st.pointCount++];
                p[0] = reader.ReadSingle();
                p[1] = reader.ReadSingle();
            }
        } else if (!strcasecmp(kw, "NAngle")) {
            st.cornerCount = reader.ReadInteger();
            st.radius = reader.ReadSingle();
        } else return false;
        return true;
    });
    GUIPoly* c = Create(sp, nm, probe.s, st);
    if (c) c->KindId = KIND_POLY;
    LogLoadTime("GUIPoly::Load", lap, &now, true);
    return c;
}

// Returns null when set-up fails, and the unique_ptr then deletes the half-made component; on
// success the caller owns the result.
GUIPoly* GUIPoly::Create(GUISpace* sp, const char* nm, const GUISettings& layout, const GUIPolySettings& st) {
    std::unique_ptr<GUIPoly> c(new GUIPoly(sp));
    c->s = layout;
    if (!c->InitPoly(nm, st)) return nullptr;
    return c.release();
}

bool GUIPoly::InitPoly(const char* nm, const GUIPolySettings& st) {
    if (!Init(nm)) return false;
    // The settings are kept because Clone builds from them and Tick animates from their colours.
    ps = st;
    polygon = std::make_unique<DPolygon>(device);
    polygon->Init();
    DPolygon& p = *polygon;
    p.edge = ps.edge;
    p.edgeColor = ps.edgeColor;
    p.edgeWidth = ps.edgeWidth;
    p.fill = ps.fill;
    p.fillColor = ps.fillColor;
    p.fillStyle = ps.fillStyle;
    p.gradColor1 = ps.gradColor1;
    p.gradColor2 = ps.gradColor2;
    p.forcedBlend = ps.forceBlend;
    for (int i = 0; i < ps.pointCount; ++i) {
        p.AddPoint(ps.points[i][0], ps.points[i][1]);
        Invalidate();
    }
    if (ps.cornerCount != 0) {
        // A regular polygon replaces any Point lines.
        p.ClearPoints();
        p.BuildVertices(true);
        // The angle passed is minus a quarter of the step between corners: 4 corners give -360 /
        // 16 = -22.5 degrees. A negative count clears the Point lines too but generates no
        // corners.
        if (ps.cornerCount > 0) p.MakeRegular(ps.radius, -360.0f / (4.0f * float(ps.cornerCount)), ps.cornerCount);
        Invalidate();
    }
    return true;
}

bool GUIPoly::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    // The base clears dirty while it places the corners, so the rebuild
    // follows its own flag, set by every invalidation.
    if (rebuild) {
        rebuild = 0;
        DPolygon& p = *polygon;
        // Colours are animated from ps, not from the polygon's last result, so repeated rebuilds
        // do not compound.
        p.edgeColor = AnimColor(ps.edgeColor);
        p.fillColor = AnimColor(ps.fillColor);
        // Without a current key the first key frame applies, so there must be one. The position is
        // a sum: key offset 5, parent origin 100 and own x 20 place the polygon at 125.
        const KeyFrame& K = currentKey ? *currentKey : s.keyFrames[0];
        p.SetTransform(K.scaleX, K.scaleY, K.angle, K.offsetX + ox + s.x, K.offsetY + oy + s.y, s.pivotX, s.pivotY,
                       K.AddColor, K.MulColor);
        p.BuildVertices(true);
    }
    dirty = 0;
    return true;
}

bool GUIPoly::Render(const GfxViewport* clip) {
    if (!GUIComponent::Render(clip)) return false;
    polygon->Render(clip);
    if (space) space->ResetRenderStates();
    return true;
}

bool GUIPoly::HitTestAt(float ox, float oy, int px, int py) const { return GUIIcon::CentredHit(*this, ox, oy, px, py); }
bool GUIPoly::HitTest(int px, int py) const { return GUIIcon::CentredHit(*this, 0, 0, px, py); }
bool GUIPoly::HandleMessage(int x, int y, int code, int flag) { return GUIIcon::PassMessage(*this, x, y, code, flag); }

void GUIPoly::ReleaseResources() {
    // The buffers come back with the next rebuild; whoever releases
    // invalidates before drawing again.
    polygon->ReleaseBuffers();
}

void GUIPoly::Invalidate() {
    GUIComponent::Invalidate();
    rebuild = 1;
}

// The copy gets a DPolygon of its own and starts with rebuild set.
GUIComponent* GUIPoly::Clone() { return Create(space, name, s, ps); }
