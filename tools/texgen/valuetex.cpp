#include "valuetex.h"

#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

// One piece of the row bar: a dark band with a light rim on top and bottom,
// closed on the left (cap -1), open (tile 0) or ending in a bevel that
// leads into the value box (cap 1).
void PaintBarPiece(Image& im, int cap, bool hover) {
    const float w = float(im.Width()), h = float(im.Height());
    const Rgba fill = hover ? C(0.1f, 0.3f, 0.45f, 0.85f) : C(0.05f, 0.12f, 0.2f, 0.8f);
    const Rgba rim = hover ? C(0.0f, 0.71f, 0.93f) : C(0.36f, 0.52f, 0.68f);
    im.Fill(C(0, 0, 0, 0));
    if (cap > 0) {
        // The band narrows towards the value box in a bevel.
        for (float x = 0; x < w; x += 1) {
            const float inset = x / w * h * 0.3f;
            im.Box(x, inset, x + 1, h - inset, fill);
        }
        im.Line(0, 0.5f, w, h * 0.3f, 1, rim);
        im.Line(0, h - 0.5f, w, h * 0.7f, 1, rim);
        im.Line(w - 0.5f, h * 0.3f, w - 0.5f, h * 0.7f, 1, rim);
        return;
    }
    im.Box(0, 0, w, h, fill);
    im.Line(0, 0.5f, w, 0.5f, 1, rim);
    im.Line(0, h - 0.5f, w, h - 0.5f, 1, rim);
    if (cap < 0) {
        im.Line(0.5f, 0, 0.5f, h, 1, rim);
        im.Box(3, 4, 5, h - 4, rim);  // a small marker at the row's start
    }
}

// Two small triangles, one up and one down, in white.
void PaintUpDown(Image& im) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    for (float k = 0; k < h * 0.3f; k += 0.5f) {
        const float half = k * 0.8f;
        im.Line(w / 2 - half, h * 0.1f + k, w / 2 + half, h * 0.1f + k, 1, C(1, 1, 1));
        im.Line(w / 2 - half, h * 0.9f - k, w / 2 + half, h * 0.9f - k, 1, C(1, 1, 1));
    }
}

void PaintTick(Image& im) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    im.Line(w * 0.15f, h * 0.55f, w * 0.4f, h * 0.8f, 2.5f, C(1, 1, 1));
    im.Line(w * 0.4f, h * 0.8f, w * 0.85f, h * 0.2f, 2.5f, C(1, 1, 1));
}

void PaintCross(Image& im) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    im.Line(w * 0.2f, h * 0.2f, w * 0.8f, h * 0.8f, 2.5f, C(1, 1, 1));
    im.Line(w * 0.8f, h * 0.2f, w * 0.2f, h * 0.8f, 2.5f, C(1, 1, 1));
}

}  // namespace

std::vector<PlanetTexture> ValueRowTextures() {
    std::vector<PlanetTexture> t;
    const std::string dir = "Gui\\MP\\GameOptions\\";
    struct Piece {
        const char* name;
        int width;
        int cap;
    };
    // The tile is as wide as its surface, so that it repeats cleanly.
    const Piece pieces[] = {{"OptionLeft", 16, -1}, {"OptionTile", 32, 0}, {"OptionRightEq", 16, 1}};
    for (const Piece& p : pieces) {
        for (bool hover : {false, true}) {
            const int cap = p.cap;
            t.push_back({dir + p.name + (hover ? "Hov" : ""), p.width, 24,
                         [cap, hover](Image& im) { PaintBarPiece(im, cap, hover); }});
        }
    }
    t.push_back({dir + "ArrowUpDown", 12, 16, [](Image& im) { PaintUpDown(im); }});
    t.push_back({"Gui\\IconSucc", 16, 16, [](Image& im) { PaintTick(im); }});
    t.push_back({"Gui\\IconFail", 16, 16, [](Image& im) { PaintCross(im); }});
    return t;
}
