#include "widgettex.h"

#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

enum class Look { Normal, Hover, Empty };

Rgba Face(Look look) {
    switch (look) {
    case Look::Hover: return C(0.45f, 0.75f, 1.0f);
    case Look::Empty: return C(0.2f, 0.25f, 0.3f, 0.8f);
    default: return C(0.2f, 0.45f, 0.75f);
    }
}

// A bevelled square button with a triangle pointing up or down.
void PaintArrowButton(Image& im, bool up, Look look) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    im.Box(0, 0, w, h, C(0.05f, 0.1f, 0.18f, 0.9f));
    im.Frame(0.5f, 0.5f, w - 0.5f, h - 0.5f, 1, Face(look));
    const Rgba arrow = look == Look::Empty ? C(0.35f, 0.4f, 0.45f) : C(0.85f, 0.95f, 1.0f);
    for (float k = 0; k < h * 0.35f; k += 0.5f) {
        const float y = up ? h * 0.3f + k : h * 0.7f - k;
        const float half = k * 0.9f;
        im.Line(w / 2 - half, y, w / 2 + half, y, 1.0f, arrow);
    }
}

// A thumb: a rounded bar with grip lines across its middle.
void PaintThumb(Image& im, bool vertical, Look look) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    im.Box(1, 1, w - 1, h - 1, Face(look));
    im.Frame(1, 1, w - 1, h - 1, 1, C(0.75f, 0.9f, 1.0f));
    for (int k = -1; k <= 1; ++k) {
        if (vertical)
            im.Line(3, h / 2 + 3.0f * float(k), w - 3, h / 2 + 3.0f * float(k), 1.0f, C(0.85f, 0.95f, 1.0f));
        else
            im.Line(w / 2 + 3.0f * float(k), 3, w / 2 + 3.0f * float(k), h - 3, 1.0f, C(0.85f, 0.95f, 1.0f));
    }
}

// Gauge background: a dark trough with a light rim (caps round one side).
void PaintGaugeBack(Image& im, int side) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    const float x0 = side < 0 ? 1.0f : 0.0f, x1 = side > 0 ? w - 1 : w;
    im.Box(x0, 1, x1, h - 1, C(0.04f, 0.07f, 0.12f, 0.9f));
    im.Line(x0, 0.5f, x1, 0.5f, 1, C(0.45f, 0.6f, 0.8f));
    im.Line(x0, h - 0.5f, x1, h - 0.5f, 1, C(0.45f, 0.6f, 0.8f));
    if (side < 0) im.Line(0.5f, 0, 0.5f, h, 1, C(0.45f, 0.6f, 0.8f));
    if (side > 0) im.Line(w - 0.5f, 0, w - 0.5f, h, 1, C(0.45f, 0.6f, 0.8f));
}

// A gauge fill: the colour with a lighter band on top, tileable across.
void PaintGaugeFill(Image& im, Rgba c) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(c);
    im.Box(0, 0, w, h * 0.35f, C(c.r + (1 - c.r) * 0.4f, c.g + (1 - c.g) * 0.4f, c.b + (1 - c.b) * 0.4f));
}

// The paragraph picture of the demo texts: a small probe over a planet.
void PaintProbe(Image& im) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0.02f, 0.03f, 0.08f));
    im.Disc(w * 0.75f, h * 1.05f, w * 0.55f, C(0.25f, 0.45f, 0.7f));
    im.Box(w * 0.3f, h * 0.3f, w * 0.5f, h * 0.45f, C(0.8f, 0.8f, 0.85f));
    im.Box(w * 0.1f, h * 0.34f, w * 0.28f, h * 0.41f, C(0.3f, 0.5f, 0.9f));
    im.Box(w * 0.52f, h * 0.34f, w * 0.7f, h * 0.41f, C(0.3f, 0.5f, 0.9f));
    im.Frame(0.5f, 0.5f, w - 0.5f, h - 0.5f, 1, C(0.45f, 0.6f, 0.8f));
}

// One piece of a nine-slice frame: a dark panel with a light rim along the
// piece's outer sides (dx, dy: -1 left/top, 1 right/bottom, 0 none).
void PaintFramePiece(Image& im, int dx, int dy) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0.03f, 0.06f, 0.1f, 0.85f));
    const Rgba rim = C(0.36f, 0.52f, 0.68f);
    if (dx < 0) im.Line(1.5f, 0, 1.5f, h, 2, rim);
    if (dx > 0) im.Line(w - 1.5f, 0, w - 1.5f, h, 2, rim);
    if (dy < 0) im.Line(0, 1.5f, w, 1.5f, 2, rim);
    if (dy > 0) im.Line(0, h - 1.5f, w, h - 1.5f, 2, rim);
}

void AddBarStyle(std::vector<PlanetTexture>& out, const std::string& prefix, int size, const char* hoverThumb) {
    const std::string base = "Gui\\" + prefix;
    for (bool up : {true, false}) {
        const std::string b = base + (up ? "BtnUp" : "BtnDown");
        out.push_back({b, size, size, [up](Image& im) { PaintArrowButton(im, up, Look::Normal); }});
        out.push_back({b + "Sel", size, size, [up](Image& im) { PaintArrowButton(im, up, Look::Hover); }});
        out.push_back({b + "Empty", size, size, [up](Image& im) { PaintArrowButton(im, up, Look::Empty); }});
    }
    out.push_back({base + "Slider", size, 2 * size, [](Image& im) { PaintThumb(im, true, Look::Normal); }});
    out.push_back({base + hoverThumb, size, 2 * size, [](Image& im) { PaintThumb(im, true, Look::Hover); }});
}

}  // namespace

std::vector<PlanetTexture> WidgetTextures() {
    std::vector<PlanetTexture> t;
    AddBarStyle(t, "SBL", 16, "SliderSel2");
    AddBarStyle(t, "SBR", 16, "SliderSel");
    AddBarStyle(t, "SBRB", 16, "SliderSel");
    t.push_back({"Gui\\StarMap\\SolSysScrollThumb", 64, 16, [](Image& im) { PaintThumb(im, false, Look::Normal); }});
    t.push_back({"Gui\\slider", 16, 16, [](Image& im) { PaintThumb(im, false, Look::Normal); }});
    t.push_back({"Gui\\slidersel", 16, 16, [](Image& im) { PaintThumb(im, false, Look::Hover); }});
    for (const char* size : {"", "big"}) {
        // The big bar is 7 high (a 5 pixel fill inside a 1 pixel rim): the
        // move panel's power bars are 5 high, and a unit card has 8 pixels
        // between the bar's top and the resource points line under it.
        const int h = *size ? 7 : 8;
        const std::string g = std::string("Gui\\hp") + size;
        t.push_back({g + "bkgleft", 4, h, [](Image& im) { PaintGaugeBack(im, -1); }});
        t.push_back({g + "bkgtile", 16, h, [](Image& im) { PaintGaugeBack(im, 0); }});
        t.push_back({g + "bkgright", 4, h, [](Image& im) { PaintGaugeBack(im, 1); }});
        const int fh = h - 2;
        auto fill = [&](const char* name, Rgba c) {
            t.push_back({g + name, 16, fh, [c](Image& im) { PaintGaugeFill(im, c); }});
        };
        fill(*size ? "green" : "yellow", *size ? C(0.2f, 0.8f, 0.3f) : C(0.9f, 0.8f, 0.2f));
        fill("red", C(0.85f, 0.15f, 0.1f));
        fill("orange", C(0.95f, 0.55f, 0.1f));
        fill("blue", C(0.2f, 0.5f, 0.95f));
    }
    t.push_back({"Gui\\Pictures\\probe", 64, 64, PaintProbe});
    // The in-game menu's frame style: corners 12 x 12, edges 12 thick.
    struct Piece {
        const char* name;
        int w, h, dx, dy;
    };
    static const Piece kFrame[] = {{"FrameTL", 12, 12, -1, -1}, {"FrameT", 16, 12, 0, -1}, {"FrameTR", 12, 12, 1, -1},
                                   {"FrameL", 12, 16, -1, 0},   {"FrameR", 12, 16, 1, 0},  {"FrameBL", 12, 12, -1, 1},
                                   {"FrameB", 16, 12, 0, 1},    {"FrameBR", 12, 12, 1, 1}};
    for (const Piece& p : kFrame)
        t.push_back({std::string("Gui\\IngameMenu\\") + p.name, p.w, p.h,
                     [p](Image& im) { PaintFramePiece(im, p.dx, p.dy); }});
    // The tooltip's nine-slice frame in the same style: corners and edges
    // 6 thick, the centre a plain fill.
    static const Piece kTooltip[] = {{"TTTL", 6, 6, -1, -1}, {"TTTM", 8, 6, 0, -1}, {"TTTR", 6, 6, 1, -1},
                                     {"TTML", 6, 8, -1, 0},  {"TTMM", 8, 8, 0, 0},  {"TTMR", 6, 8, 1, 0},
                                     {"TTBL", 6, 6, -1, 1},  {"TTBM", 8, 6, 0, 1},  {"TTBR", 6, 6, 1, 1}};
    for (const Piece& p : kTooltip)
        t.push_back({std::string("Gui\\") + p.name, p.w, p.h, [p](Image& im) { PaintFramePiece(im, p.dx, p.dy); }});
    // The in-game menu's command buttons: a dark bar with a blue rim, and
    // its lit hover look.
    for (bool hover : {false, true})
        t.push_back({hover ? "Gui\\MP\\menuitemhov" : "Gui\\MP\\menuitem", 256, 32, [hover](Image& im) {
                         im.Fill(hover ? C(0.16f, 0.32f, 0.5f, 0.95f) : C(0.04f, 0.08f, 0.14f, 0.9f));
                         const Rgba rim = hover ? C(0.55f, 0.8f, 1.0f) : C(0.36f, 0.52f, 0.68f);
                         im.Line(0, 1, 256, 1, 2, rim);
                         im.Line(0, 31, 256, 31, 2, rim);
                     }});
    return t;
}
