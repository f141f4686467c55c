#include "frontendtex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

const Rgba kSteelDark = C(0.10f, 0.14f, 0.20f);
const Rgba kSteel = C(0.22f, 0.30f, 0.40f);
const Rgba kEdge = C(0.36f, 0.52f, 0.68f);   // the GUI's blue-grey line colour
const Rgba kBright = C(0.70f, 0.85f, 1.0f);

// A band of steel: a vertical (across == false: horizontal) gradient from
// dark to light and back, so tiled pieces join without seams along the
// band, with a thin bright line on the side facing the window's inside.
enum class Inner { Top, Bottom, Left, Right, None };

void PaintBand(Image& im, Inner inner) {
    const int w = im.Width(), h = im.Height();
    const bool vertical = inner == Inner::Left || inner == Inner::Right;
    const int across = vertical ? w : h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = (float(vertical ? x : y) + 0.5f) / float(across);
            const float k = 1.0f - std::fabs(t - 0.5f) * 2.0f;  // 0 at the sides, 1 in the middle
            im.Set(x, y, C(kSteelDark.r + (kSteel.r - kSteelDark.r) * k, kSteelDark.g + (kSteel.g - kSteelDark.g) * k,
                           kSteelDark.b + (kSteel.b - kSteelDark.b) * k));
        }
    const float W = float(w), H = float(h);
    switch (inner) {
    case Inner::Top: im.Line(0, 1.5f, W, 1.5f, 2, kEdge); break;
    case Inner::Bottom: im.Line(0, H - 1.5f, W, H - 1.5f, 2, kEdge); break;
    case Inner::Left: im.Line(1.5f, 0, 1.5f, H, 2, kEdge); break;
    case Inner::Right: im.Line(W - 1.5f, 0, W - 1.5f, H, 2, kEdge); break;
    case Inner::None: break;
    }
}

// A corner or joint piece: the band with a rivet.
void PaintJoint(Image& im, Inner inner) {
    PaintBand(im, inner);
    const float w = float(im.Width()), h = float(im.Height());
    im.Frame(1, 1, w - 1, h - 1, 1, kEdge);
    im.Disc(w / 2, h / 2, std::min(w, h) * 0.18f, kBright);
}

// A button set into the bottom edge: bevelled face, lighter when hovered.
void PaintButton(Image& im, bool hover, bool pointLeft) {
    const float w = float(im.Width()), h = float(im.Height());
    PaintBand(im, Inner::Top);
    const Rgba face = hover ? C(0.30f, 0.55f, 0.85f) : C(0.16f, 0.30f, 0.48f);
    im.Box(6, 6, w - 6, h - 4, face);
    im.Frame(6, 6, w - 6, h - 4, 1.5f, hover ? kBright : kEdge);
    // A small arrow on the outer end.
    const float ax = pointLeft ? 16.0f : w - 16.0f, ay = h * 0.35f, d = pointLeft ? -1.0f : 1.0f;
    im.Line(ax - 4 * d, ay - 5, ax + 2 * d, ay, 2, kBright);
    im.Line(ax + 2 * d, ay, ax - 4 * d, ay + 5, 2, kBright);
}

// A menu entry: a framed bar, lighter when hovered.
void PaintEntry(Image& im, bool hover) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    im.Box(2, 2, w - 2, h - 2, hover ? C(0.25f, 0.50f, 0.80f, 0.9f) : C(0.10f, 0.20f, 0.32f, 0.85f));
    im.Frame(2, 2, w - 2, h - 2, 1.5f, hover ? kBright : kEdge);
    im.Line(12, h - 6, w - 12, h - 6, 1, hover ? kBright : kEdge);
}

void PaintTitle(Image& im, Inner ends) {
    const float w = float(im.Width()), h = float(im.Height());
    PaintBand(im, Inner::Bottom);
    im.Line(0, 1.5f, w, 1.5f, 2, kEdge);
    if (ends == Inner::Left) im.Line(1.5f, 0, 1.5f, h, 2, kEdge);
    if (ends == Inner::Right) im.Line(w - 1.5f, 0, w - 1.5f, h, 2, kEdge);
}

void PaintLogoText(Image& im, const FontRaster& font) {
    im.Fill(C(0, 0, 0, 0));
    const std::string text = "QUARN";
    const int x = (im.Width() - font.Measure(text)) / 2;
    const int y = (im.Height() + font.Ascent() - font.Descent()) / 2;
    font.Draw(im, x + 2, y + 2, text, C(0, 0, 0, 0.8f));
    font.Draw(im, x, y, text, C(0.85f, 0.92f, 1.0f));
    im.Line(8, float(im.Height()) - 6, float(im.Width()) - 8, float(im.Height()) - 6, 2, kEdge);
}

void PaintGlow(Image& im, float cxFactor) {
    im.Fill(C(0, 0, 0, 0));
    const float w = float(im.Width()), h = float(im.Height());
    im.Glow(w * cxFactor, h / 2, std::max(w, h) * 0.6f, 1.6f, C(0.4f, 0.7f, 1.0f, 0.8f));
}

void PaintBolts(Image& im) {
    im.Fill(C(0, 0, 0, 0));
    const float w = float(im.Width()), h = float(im.Height());
    // Jagged lightning from the middle outwards, the same in every build.
    uint32_t s = 0xB0175EEDu;
    for (int bolt = 0; bolt < 6; ++bolt) {
        float x = w / 2, y = h / 2;
        const float dir = bolt < 3 ? -1.0f : 1.0f;
        for (int k = 0; k < 12; ++k) {
            s = s * 214013u + 2531011u;
            const float dy = (float((s >> 16) % 41) - 20.0f) * 0.8f;
            const float nx = x + dir * w / 26, ny = std::fmin(std::fmax(y + dy, 4.0f), h - 4);
            im.Line(x, y, nx, ny, 1.5f, C(0.6f, 0.8f, 1.0f, 0.7f));
            x = nx, y = ny;
        }
    }
}

void PaintBoxTab(Image& im) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    im.Box(0, 0, w - 10, h, C(0.16f, 0.26f, 0.38f, 0.95f));
    for (float k = 0; k < 10; k += 0.5f) im.Line(w - 10 + k, k * h / 10, w - 10 + k, h, 1, C(0.16f, 0.26f, 0.38f, 0.95f));
    im.Frame(0.5f, 0.5f, w - 10, h - 0.5f, 1, kEdge);
}

}  // namespace

std::vector<PlanetTexture> FrontEndTextures(const FontRaster& font) {
    std::vector<PlanetTexture> t;
    auto add = [&t](const char* name, int w, int h, std::function<void(Image&)> paint) {
        t.push_back({std::string("Gui\\MP\\") + name, w, h, std::move(paint)});
    };
    auto band = [](Inner i) { return [i](Image& im) { PaintBand(im, i); }; };
    auto joint = [](Inner i) { return [i](Image& im) { PaintJoint(im, i); }; };
    // Top edge: corners and the bay under the title bar 40 high, tiles 24.
    add("FrameTL", 48, 40, joint(Inner::Bottom));
    add("FrameT", 32, 24, band(Inner::Bottom));
    add("FrameTIL", 40, 40, joint(Inner::Bottom));
    add("FrameTIM", 32, 40, band(Inner::Bottom));
    add("FrameTIR", 40, 40, joint(Inner::Bottom));
    add("FrameTR", 48, 40, joint(Inner::Bottom));
    // Side edges 32 wide: tiles, a middle joint, the bottom corners.
    add("FrameL1", 32, 32, band(Inner::Right));
    add("FrameLM", 32, 96, joint(Inner::Right));
    add("FrameL2", 32, 32, band(Inner::Right));
    add("FrameR1", 32, 32, band(Inner::Left));
    add("FrameRM", 32, 96, joint(Inner::Right));
    add("FrameR2", 32, 32, band(Inner::Left));
    // As wide as the side pieces: the right one stands under them.
    add("FrameBL", 32, 56, joint(Inner::Top));
    add("FrameBR", 32, 56, joint(Inner::Top));
    // The bottom strip the main buttons sit in, as high as the buttons.
    add("FrameB", 32, 56, band(Inner::Top));
    for (int hover = 0; hover < 2; ++hover) {
        const std::string h = hover ? "Hov" : "";
        add(("MainBtnLeft" + h).c_str(), 200, 56, [hover](Image& im) { PaintButton(im, hover, true); });
        add(("MainBtnRight" + h).c_str(), 200, 56, [hover](Image& im) { PaintButton(im, hover, false); });
        add(("MainBtnLeftSm" + h).c_str(), 120, 56, [hover](Image& im) { PaintButton(im, hover, true); });
        add(("MainBtnRightSm" + h).c_str(), 120, 56, [hover](Image& im) { PaintButton(im, hover, false); });
        add(("MMI" + h).c_str(), 300, 44, [hover](Image& im) { PaintEntry(im, hover); });
    }
    // The menu panel: 48-pixel corners, 24-pixel sides.
    add("MenuTL", 48, 48, joint(Inner::Bottom));
    add("MenuT", 32, 48, band(Inner::Bottom));
    add("MenuTR", 48, 48, joint(Inner::Bottom));
    add("MenuL", 24, 32, band(Inner::Right));
    add("MenuR", 24, 32, band(Inner::Left));
    add("MenuBL", 48, 24, joint(Inner::Top));
    add("MenuB", 32, 24, band(Inner::Top));
    add("MenuBR", 48, 24, joint(Inner::Top));
    // Title bar: 48 high, ends 40 wide.
    add("TitleL", 40, 48, [](Image& im) { PaintTitle(im, Inner::Left); });
    add("TitleM", 32, 48, [](Image& im) { PaintTitle(im, Inner::None); });
    add("TitleR", 40, 48, [](Image& im) { PaintTitle(im, Inner::Right); });
    // Logo.
    add("Logo\\LogoText", 256, 64, [&font](Image& im) { PaintLogoText(im, font); });
    add("Logo\\GlowL", 64, 72, [](Image& im) { PaintGlow(im, 0.3f); });
    add("Logo\\GlowR", 64, 72, [](Image& im) { PaintGlow(im, 0.7f); });
    add("Logo\\GlowC", 256, 128, [](Image& im) { PaintGlow(im, 0.5f); });
    add("Logo\\Bolts1", 512, 192, PaintBolts);
    // The titled box's tab: the caption is centred 87 pixels in.
    add("GameOptions\\BoxTitle", 184, 24, PaintBoxTab);
    return t;
}
