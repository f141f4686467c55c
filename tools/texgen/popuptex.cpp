#include "popuptex.h"

#include <functional>
#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

const Rgba kEdge = C(0.36f, 0.52f, 0.68f);  // the GUI's blue-grey line colour
const Rgba kBright = C(0.70f, 0.85f, 1.0f);
const Rgba kClear = C(0, 0, 0, 0);

// Which sides of a frame piece face outwards (a bright rail runs there).
struct Sides {
    bool top, bottom, left, right;
};

// A frame piece: transparent, with a double rail along its outer sides, so
// tiled edges join without seams and corners close the rails.
void PaintFramePiece(Image& im, Sides s) {
    im.Fill(kClear);
    const float w = float(im.Width()), h = float(im.Height());
    const float rail = 3.5f;
    if (s.top) im.Line(0, rail, w, rail, 2, kBright), im.Line(0, rail + 4, w, rail + 4, 1, kEdge);
    if (s.bottom) im.Line(0, h - rail, w, h - rail, 2, kBright), im.Line(0, h - rail - 4, w, h - rail - 4, 1, kEdge);
    if (s.left) im.Line(rail, 0, rail, h, 2, kBright), im.Line(rail + 4, 0, rail + 4, h, 1, kEdge);
    if (s.right) im.Line(w - rail, 0, w - rail, h, 2, kBright), im.Line(w - rail - 4, 0, w - rail - 4, h, 1, kEdge);
    if ((s.top || s.bottom) && (s.left || s.right))
        im.Disc(s.left ? rail : w - rail, s.top ? rail : h - rail, 3, kBright);
}

// A popup button: a framed face, lighter when hovered; a tick or a cross
// mark at its left end tells OK from Cancel.
void PaintButton(Image& im, bool hover, int mark) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kClear);
    im.Box(2, 2, w - 2, h - 2, hover ? C(0.25f, 0.50f, 0.80f, 0.95f) : C(0.10f, 0.20f, 0.32f, 0.9f));
    im.Frame(2, 2, w - 2, h - 2, 1.5f, hover ? kBright : kEdge);
    const float cx = 16, cy = h / 2;
    if (mark == 1) im.Line(cx - 5, cy, cx - 1, cy + 4, 2, kBright), im.Line(cx - 1, cy + 4, cx + 6, cy - 5, 2, kBright);
    if (mark == 2) im.Line(cx - 5, cy - 5, cx + 5, cy + 5, 2, kBright), im.Line(cx - 5, cy + 5, cx + 5, cy - 5, 2, kBright);
}

// A slot piece of a trough or strip: dark inside, rails top and bottom,
// closed at the caps.
void PaintSlot(Image& im, bool leftCap, bool rightCap) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0.02f, 0.04f, 0.08f, 0.85f));
    im.Line(0, 0.5f, w, 0.5f, 1, kEdge);
    im.Line(0, h - 0.5f, w, h - 0.5f, 1, kEdge);
    if (leftCap) im.Line(0.5f, 0, 0.5f, h, 1, kEdge);
    if (rightCap) im.Line(w - 0.5f, 0, w - 0.5f, h, 1, kEdge);
}

}  // namespace

std::vector<PlanetTexture> PopupTextures() {
    std::vector<PlanetTexture> t;
    auto add = [&t](const char* name, int w, int h, std::function<void(Image&)> paint) {
        t.push_back({std::string("Gui\\MP\\Popup\\") + name, w, h, std::move(paint)});
    };
    auto piece = [](Sides s) { return [s](Image& im) { PaintFramePiece(im, s); }; };
    add("FrameTL", 32, 32, piece({true, false, true, false}));
    add("FrameT", 32, 32, piece({true, false, false, false}));
    add("FrameTR", 32, 32, piece({true, false, false, true}));
    add("FrameL", 32, 32, piece({false, false, true, false}));
    add("FrameR", 32, 32, piece({false, false, false, true}));
    add("FrameBL", 32, 32, piece({false, true, true, false}));
    add("FrameB", 32, 32, piece({false, true, false, false}));
    add("FrameBR", 32, 32, piece({false, true, false, true}));
    for (int hover = 0; hover < 2; ++hover) {
        const std::string h = hover ? "Hov" : "";
        add(("BtnOK" + h).c_str(), 120, 32, [hover](Image& im) { PaintButton(im, hover, 1); });
        add(("BtnCancel" + h).c_str(), 120, 32, [hover](Image& im) { PaintButton(im, hover, 2); });
        add(("SimpleBtn" + h).c_str(), 120, 24, [hover](Image& im) { PaintButton(im, hover, 0); });
    }
    add("ClientOptions\\VolumeL", 8, 16, [](Image& im) { PaintSlot(im, true, false); });
    add("ClientOptions\\VolumeM", 16, 16, [](Image& im) { PaintSlot(im, false, false); });
    add("ClientOptions\\VolumeR", 8, 16, [](Image& im) { PaintSlot(im, false, true); });
    add("ClientOptions\\CharsL", 16, 64, [](Image& im) { PaintSlot(im, true, false); });
    add("ClientOptions\\CharsM", 16, 64, [](Image& im) { PaintSlot(im, false, false); });
    add("ClientOptions\\CharsR", 16, 64, [](Image& im) { PaintSlot(im, false, true); });
    return t;
}
