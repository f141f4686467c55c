/*
 * Draws a gauge whose length or tile count follows a value, in the manner its style number
 * selects. Load collects the block's settings in a plain struct and hands them to InitStatus,
 * which stores them and fetches the texture; Clone goes through InitStatus as well. Each Tick
 * computes the shapes afresh from the current value, so a changed value needs no further call, and
 * Render then submits what was queued.
 */
#include "gui/guistatus.h"

#include <cmath>
#include <memory>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "gui/guispace.h"
#include "platform/clock.h"

// A clone gets its texture from its own GetTexture call in InitStatus, not by copying this
// pointer, so each object drops just what it obtained itself.
GUIStatus::~GUIStatus() { DropTexture(texture); }

GUIComponent* GUIStatus::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;  // the stopwatch starts here
    std::unique_ptr<GUIStatus> c(new GUIStatus(sp));
    // The rectangle stands ahead of the settings block in the stream, so it has to be read first.
    ReadRect(c->s, reader);
    GUIStatusSettings st;
    ReadComponentBlock(reader, c.get(), "STATUS", [&](const char* kw) {
        if (!strcasecmp(kw, "Texture")) ReadGUITextureName(reader, st.Texture, sizeof st.Texture);
        else if (!strcasecmp(kw, "TileWidth")) st.TileWidth = reader.ReadSingle();
        else if (!strcasecmp(kw, "TileHeight")) st.TileHeight = reader.ReadSingle();
        else if (!strcasecmp(kw, "Style")) st.style = reader.ReadInteger();
        else if (!strcasecmp(kw, "Align")) st.Align = reader.ReadInteger();
        else if (!strcasecmp(kw, "BarColor")) st.BarColors[0] = ReadGUIColour(reader);
        else if (!strcasecmp(kw, "BarColors")) {
            // This form takes exactly three colours in the order fill, background, frame; the
            // BarColor form sets the fill alone and leaves the other two opaque black.
            for (Colour& col : st.BarColors) col = ReadGUIColour(reader);
        } else return false;
        return true;
    });
    c->InitStatus(nm, st);
    LogLoadTime("GUIStatus::Load", lap, &now, true);
    return c.release();
}

bool GUIStatus::InitStatus(const char* nm, const GUIStatusSettings& settings) {
    maxBatches = 64;
    if (!Init(nm)) return false;
    st = settings;
    // With no texture name or no device the pointer stays null: the tile styles then draw nothing,
    // and styles 5 and 7 leave out their strip.
    if (st.Texture[0] && device) texture = DTexture::GetTexture(device, st.Texture);
    KindId = KIND_STATUS;
    return true;
}

GUIComponent* GUIStatus::Clone() {
    auto* c = new GUIStatus(space);
    CopyBaseInto(c);
    c->InitStatus(name, st);
    return c;
}

bool GUIStatus::Tick(float ox, float oy, float dt, const GfxViewport* clip, const Colour* mul, const Colour* add) {
    if (!GUIComponent::Tick(ox, oy, dt, clip, mul, add)) return false;
    float X = s.x + ox, Y = s.y + oy, W = float(s.width), H = float(s.height);
    float L = s.left + ox, T = s.top + oy, R = s.right + ox, B = s.bottom + oy;
    // One screen pixel in GUI units: at a ScaleX of 2 it is 0.5. It keeps the strip off the frame
    // line at both ends.
    float p = device && device->ScaleX != 0 ? 1.0f / device->ScaleX : 1.0f;
    Colour fill = AnimColor(st.BarColors[0]), back = AnimColor(st.BarColors[1]), frameC = AnimColor(st.BarColors[2]);
    float tw = texture ? float(texture->Width) : 0, th = texture ? float(texture->Height) : 0;
    // The x range of the fill strip of styles 5 and 7.
    auto stripX = [&](float* a, float* b) {
        // With L 10, W 100, p 1 and value 0.25, Align 1 gives 85.25 to 109, anchored at the right;
        // otherwise it is 11 to 34.75. At value 1 both give 11 to 109.
        if (st.Align == 1) *a = L + p + (1 - value) * (W - p), *b = R - p;
        else *a = L + p, *b = L + (W - p) * value;
    };
    // The value is not clamped here, so it must arrive within 0..1; a larger one draws past the
    // rectangle.
    switch (st.style) {
    case 0:
        if (value != 0) AddQuad(X, Y, X + W * value, Y + H, fill);
        break;
    case 1:
        if (value != 0) AddQuad(X, Y, X + W, Y + H * value, fill);
        break;
    case 2:
        if (texture && st.TileWidth > 0) {
            // Only whole tiles count, in the rectangle and in the level: W 100 with TileWidth 30
            // holds 3, and value 0.7 shows 2 of them. TileWidth is just the spacing, as each tile
            // is drawn at the texture's own size.
            int n = int(value * float(int(W / st.TileWidth)));
            for (int i = 0; i < n; ++i)
                AddTexturedRect(X + float(i) * st.TileWidth, Y, texture, X + float(i) * st.TileWidth + tw, Y + th, fill,
                                1, false, true);
        }
        break;
    case 3:
        if (texture && st.TileHeight > 0) {
            int n = int(value * float(int(H / st.TileHeight)));
            for (int i = 0; i < n; ++i) {
                // A nonzero Align stacks tiles from Y onwards, zero from the opposite end: with Y
                // 0, H 100 and TileHeight 20 the first lands at 80, the next at 60.
                float ty = st.Align ? Y + float(i) * st.TileHeight : Y + H - st.TileHeight - float(i) * st.TileHeight;
                AddTexturedRect(X, ty, texture, X + tw, ty + th, fill, 1, false, true);
            }
        }
        break;
    case 4:
        // A line along the middle as thick as the rectangle is high covers its full height; Align
        // 1 keeps the right end fixed.
        if (st.Align == 1) AddThickLine(X + W * (1 - value), Y + H / 2, X + W, Y + H / 2, H, texture, fill);
        else AddThickLine(X, Y + H / 2, X + W * value, Y + H / 2, H, texture, fill);
        break;
    case 5: {
        float a, b;
        stripX(&a, &b);
        if (texture) AddStrip(a, T, texture, b, T + 2 * p, fill);
        float ft = std::floor(T);
        AddFrame(L, ft, R, ft + 2 * p, frameC);
        break;
    }
    case 7: {
        AddQuad(L, T, R, B, back);
        float a, b;
        stripX(&a, &b);
        if (texture) AddStrip(a, T, texture, b, B, fill);
        AddFrame(std::round(L), std::round(T), std::round(R), std::round(B), frameC);
        break;
    }
    // A style without a case, 6 among them, draws nothing, yet Tick still reports success.
    default: break;
    }
    return true;
}

bool GUIStatus::Render(const GfxViewport* clip) {
    if (!GUIComponent::Render(clip)) return false;
    DrawBatches(clip);
    return true;
}
