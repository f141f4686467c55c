#include "guikindtex.h"

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

// A filled triangle pointing down, drawn as lines of shrinking width.
void PaintDownArrow(Image& im) {
    im.Fill(C(1, 1, 1, 0));
    const float w = float(im.Width()), h = float(im.Height());
    for (float y = h * 0.3f; y < h * 0.75f; y += 0.5f) {
        const float half = (h * 0.75f - y) * 0.9f;
        im.Line(w / 2 - half, y, w / 2 + half, y, 1.0f, C(0.85f, 0.95f, 1.0f));
    }
}

// A round radio button: a ring, filled with a bright dot when on.
void PaintRadio(Image& im, bool on) {
    im.Fill(C(0, 0, 0, 0));
    const float c = float(im.Width()) / 2;
    im.Disc(c, c, c - 2, C(0.05f, 0.12f, 0.2f, 0.8f));
    im.Ring(c, c, c - 5, c - 2, C(0.45f, 0.75f, 1.0f));
    if (on) {
        im.Glow(c, c, c - 4, 1.5f, C(0.6f, 0.9f, 1.0f, 0.9f));
        im.Disc(c, c, c * 0.35f, C(0.9f, 1.0f, 1.0f));
    }
}

// A dark blue panel with fine diagonal hatching, tileable.
void PaintPanelBackground(Image& im) {
    im.Fill(C(0.04f, 0.08f, 0.14f, 0.85f));
    const float n = float(im.Width());
    for (float k = -n; k < n; k += 8) im.Line(k, 0, k + n, n, 1.0f, C(0.1f, 0.2f, 0.32f, 0.6f));
}

}  // namespace

std::vector<PlanetTexture> GuiKindTextures() {
    return {
        {"icons\\downarrow", 16, 16, PaintDownArrow},
        {"icons\\button_off", 32, 32, [](Image& im) { PaintRadio(im, false); }},
        {"icons\\button_on", 32, 32, [](Image& im) { PaintRadio(im, true); }},
        {"icons\\guibackground", 64, 64, PaintPanelBackground},
    };
}
