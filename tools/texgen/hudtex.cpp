#include "hudtex.h"

#include <functional>
#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

const Rgba kEdge = C(0.36f, 0.52f, 0.68f);
const Rgba kBright = C(0.70f, 0.85f, 1.0f);
const Rgba kClear = C(0, 0, 0, 0);
const Rgba kPanel = C(0.05f, 0.09f, 0.15f, 0.85f);

// A piece of the bar: the dark panel with a rail along its top and, for a
// cap, a slanted outer end.
void PaintBarPiece(Image& im, int cap) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kPanel);
    im.Line(0, 1.5f, w, 1.5f, 2, kBright);
    if (cap < 0) im.Line(0.5f, 0, 0.5f, h, 1, kEdge);
    if (cap > 0) im.Line(w - 0.5f, 0, w - 0.5f, h, 1, kEdge);
}

// A button face: a framed square; brighter when hovered, lit when checked,
// dim when disabled.
void PaintButton(Image& im, int look) {
    const float w = float(im.Width()), h = float(im.Height());
    static const Rgba kFace[4] = {C(0.08f, 0.08f, 0.10f, 0.8f), C(0.10f, 0.20f, 0.32f, 0.9f),
                                  C(0.20f, 0.45f, 0.25f, 0.95f), C(0.25f, 0.50f, 0.80f, 0.95f)};
    im.Fill(kClear);
    im.Box(2, 2, w - 2, h - 2, kFace[look]);
    im.Frame(2, 2, w - 2, h - 2, 1.5f, look == 0 ? C(0.3f, 0.3f, 0.3f) : look == 1 ? kEdge : kBright);
}

void PaintCrossHair(Image& im) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kClear);
    const Rgba red = C(1.0f, 0.3f, 0.2f);
    im.Line(w / 2, 2, w / 2, h / 2 - 4, 2, red);
    im.Line(w / 2, h / 2 + 4, w / 2, h - 2, 2, red);
    im.Line(2, h / 2, w / 2 - 4, h / 2, 2, red);
    im.Line(w / 2 + 4, h / 2, w - 2, h / 2, 2, red);
}

}  // namespace

std::vector<PlanetTexture> HudTextures() {
    std::vector<PlanetTexture> t;
    auto add = [&t](const char* name, int w, int h, std::function<void(Image&)> paint) {
        t.push_back({name, w, h, std::move(paint)});
    };
    add("Gui\\Tactics\\WeapCrossHair", 32, 32, PaintCrossHair);
    add("Gui\\Tactics\\CmdBar\\cmdbarleft", 16, 48, [](Image& im) { PaintBarPiece(im, -1); });
    add("Gui\\Tactics\\CmdBar\\cmdbartile", 16, 48, [](Image& im) { PaintBarPiece(im, 0); });
    add("Gui\\Tactics\\CmdBar\\cmdbarright", 24, 48, [](Image& im) { PaintBarPiece(im, 1); });
    add("Gui\\Tactics\\CmdBar\\cmdbarpipe", 16, 4, [](Image& im) {
        im.Fill(kClear);
        im.Line(0, 2, float(im.Width()), 2, 2, kEdge);
    });
    add("Gui\\Tactics\\CmdBar\\cmdbtndis", 56, 48, [](Image& im) { PaintButton(im, 0); });
    add("Gui\\Tactics\\CmdBar\\cmdbtn", 56, 48, [](Image& im) { PaintButton(im, 1); });
    add("Gui\\Tactics\\CmdBar\\cmdbtnsel", 56, 48, [](Image& im) { PaintButton(im, 2); });
    add("Gui\\Tactics\\CmdBar\\cmdbtnhover", 56, 48, [](Image& im) { PaintButton(im, 3); });
    add("Gui\\StarMap\\PipeTL", 16, 16, [](Image& im) {
        im.Fill(kClear);
        im.Line(2, float(im.Height()), 2, 2, 2, kEdge);
        im.Line(2, 2, float(im.Width()), 2, 2, kEdge);
    });
    return t;
}
