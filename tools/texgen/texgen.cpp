// Placeholder textures of the demo game: flare sprites, trail strips,
// animated frame sheets, star backgrounds, interface icons, effect maps and
// the faces of the demo captains.
// Every texture is drawn from simple shapes (discs, rings, glows, lines) and,
// where a label helps to recognise it on screen, its name or frame number,
// so that the game shows something plainly intended everywhere it asks for
// one of these files. The output depends on nothing but this program and the
// label font: two runs give identical files.
//
// Usage: texgen <game folder> <label font .ttf>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/effects/flaretextures.h"
#include "toolfile.h"
#include "loadseq.h"
#include "mptex.h"
#include "battletex.h"
#include "guikindtex.h"
#include "strategytex.h"
#include "planettex.h"
#include "toolimage.h"
#include "widgettex.h"
#include "conversetex.h"
#include "valuetex.h"
#include "gamesetuptex.h"
#include "lobbytex.h"
#include "frontendtex.h"
#include "hudtex.h"
#include "ownpaneltex.h"
#include "devicepaneltex.h"
#include "popuptex.h"
#include "savestex.h"
#include "smpanelstex.h"
#include "starmaptex.h"
#include "fleettex.h"
#include "shipconfigtex.h"
#include "debriefingtex.h"

namespace {

const float kPi = 3.14159265358979f;

// The classic 15-bit linear congruential generator, seeded per texture, so
// star fields and debris come out the same in every build.
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }
    float Unit() { return Next() / 32768.0f; }

private:
    uint32_t state_;
};

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

const FontRaster* gLabelFont = nullptr;  // 12-pixel labels
const FontRaster* gBigFont = nullptr;    // 28-pixel labels
const FontRaster* gTinyFont = nullptr;   // 7-pixel labels of the 16-pixel icons

void Label(Image& im, int x, int y, const std::string& text, Rgba c, bool big = false) {
    (big ? gBigFont : gLabelFont)->Draw(im, x, y, text, c);
}

void CentredLabel(Image& im, float cx, float baseline, const std::string& text, Rgba c, bool big = false) {
    const FontRaster* f = big ? gBigFont : gLabelFont;
    f->Draw(im, static_cast<int>(cx) - f->Measure(text) / 2, static_cast<int>(baseline), text, c);
}

// ---- flare sprites: white on transparent, tinted by the game -------------

// A light's falloff from its centre: a small core at full strength, bright
// within the inner tenth, a faint halo beyond, nothing at the rim. A sun's
// glow spans hundreds of pixels across the screen; with an even falloff over
// the whole disc it washed the picture out white, where the light of a sun
// or an explosion shows as a small hot core. The core's plateau keeps that
// core hot where the glow is small on the screen (an explosion's glow a few
// tens of pixels wide), whose smaller levels average it with its halo.
float LightFalloff(float r) {
    if (r >= 1) return 0;
    constexpr float kCore = 0.06f;
    const float rim = (1 - r) * (1 - r);
    const float core = r < kCore ? 1.0f : std::exp(-(r - kCore) / 0.08f);
    return rim * (0.55f * core + 0.45f * std::exp(-r / 0.4f));
}

void PaintGlow(Image& im) {
    const float c = im.Width() / 2.0f;
    for (int y = 0; y < im.Height(); ++y)
        for (int x = 0; x < im.Width(); ++x) {
            const float r = std::hypot(x + 0.5f - c, y + 0.5f - c) / c;
            im.Blend(x, y, C(1, 1, 1), LightFalloff(r));
        }
}

// A small core and thin rays that taper along their length: the star's
// square is the largest of a sun's elements, and rays a few texels wide
// became bars tens of pixels wide across the screen.
void PaintStar(Image& im) {
    const float c = im.Width() / 2.0f;
    for (int y = 0; y < im.Height(); ++y)
        for (int x = 0; x < im.Width(); ++x) {
            const float dx = x + 0.5f - c, dy = y + 0.5f - c;
            float light = LightFalloff(std::hypot(dx, dy) / (0.5f * c));
            for (int k = 0; k < 4; ++k) {
                const float a = static_cast<float>(k) * kPi / 4;
                const float along = std::fabs(dx * std::cos(a) + dy * std::sin(a));
                const float across = std::fabs(-dx * std::sin(a) + dy * std::cos(a));
                const bool main = k % 2 == 0;
                const float len = (main ? 0.92f : 0.6f) * c, half = main ? 1.1f : 0.8f;
                if (along >= len || across >= half + 0.5f) continue;
                const float cover = std::min(1.0f, half + 0.5f - across);
                const float fade = (1 - along / len) * (1 - along / len);
                light = 1 - (1 - light) * (1 - (main ? 0.8f : 0.5f) * cover * fade);
            }
            im.Blend(x, y, C(1, 1, 1), light);
        }
}

void PaintRing(Image& im) {
    float c = im.Width() / 2.0f;
    // Inside its square: the ring drawn as a flare's ring fills it whole.
    im.Ring(c, c, c * 0.72f, c * 0.84f, C(1, 1, 1, 0.9f));
    im.Ring(c, c, c * 0.64f, c * 0.9f, C(1, 1, 1, 0.25f));
}

// A thin line across the middle, brightest at the centre. The flare set
// draws a band of the texture's height over its whole square, so the line's
// thickness on the screen is its share of that band: a line filling the band
// spread a haze over the whole picture.
void PaintStreak(Image& im) {
    const float cx = im.Width() / 2.0f, cy = im.Height() / 2.0f;
    for (int x = 0; x < im.Width(); ++x) {
        const float t = 1.0f - std::fabs(x + 0.5f - cx) / cx;
        for (int y = 0; y < im.Height(); ++y) {
            const float v = (y + 0.5f - cy) / 1.2f;
            const float edge = 1.0f - std::fabs(y + 0.5f - cy) / cy;
            if (t > 0 && edge > 0) im.Blend(x, y, C(1, 1, 1), 0.7f * t * t * t * std::exp(-v * v) * edge);
        }
    }
}

void PaintDisc(Image& im, float alpha) {
    float c = im.Width() / 2.0f;
    im.Disc(c, c, c * 0.9f, C(1, 1, 1, alpha));
    im.Ring(c, c, c * 0.82f, c * 0.9f, C(1, 1, 1, 1.0f));
}

void PaintGreenRing(Image& im) {
    float cx = im.Width() / 2.0f, cy = im.Height() / 2.0f;
    im.Ring(cx, cy, cy * 0.72f, cy * 0.86f, C(0.4f, 1.0f, 0.5f, 0.9f));
    im.Glow(cx, cy, cy, 1.0f, C(0.3f, 0.8f, 0.4f, 0.2f));
}

void PaintReflection(Image& im, int style) {
    float c = im.Width() / 2.0f;
    switch (style) {
        case 0:  // ring
            im.Ring(c, c, c * 0.85f, c * 0.95f, C(1, 1, 1, 0.7f));
            break;
        case 1:  // even disc
            im.Disc(c, c, c * 0.92f, C(1, 1, 1, 0.5f));
            break;
        case 2:  // dim disc with a soft edge
            im.Glow(c, c, c * 0.95f, 0.5f, C(1, 1, 1, 0.35f));
            break;
        default: {  // rainbow: concentric coloured rings
            const Rgba bands[] = {C(1, 0, 0, 0.6f), C(1, 0.6f, 0, 0.6f), C(1, 1, 0, 0.6f),
                                  C(0, 1, 0, 0.6f), C(0, 0.6f, 1, 0.6f), C(0.5f, 0, 1, 0.6f)};
            for (int i = 0; i < 6; ++i) im.Ring(c, c, c * (0.62f + 0.055f * i), c * (0.675f + 0.055f * i), bands[i]);
        }
    }
}

// ---- trails --------------------------------------------------------------

void PaintBeam(Image& im) {  // across v: bright core, soft sides
    for (int y = 0; y < im.Height(); ++y) {
        float v = 1.0f - std::fabs((y + 0.5f) / im.Height() * 2 - 1);
        for (int x = 0; x < im.Width(); ++x) im.Blend(x, y, C(1, 1, 1), std::pow(v, 2.0f));
    }
}

void PaintFlame(Image& im) {  // fades along u, hot core across v
    for (int y = 0; y < im.Height(); ++y) {
        float v = 1.0f - std::fabs((y + 0.5f) / im.Height() * 2 - 1);
        for (int x = 0; x < im.Width(); ++x) {
            float u = 1.0f - (x + 0.5f) / im.Width();
            im.Blend(x, y, C(1.0f, 0.55f + 0.45f * v, 0.2f + 0.6f * v * v), std::pow(v, 1.5f) * u);
        }
    }
}

void PaintCloudStrip(Image& im) {  // puffs along a strip
    for (int i = 0; i < 8; ++i) {
        float cx = (i + 0.5f) * im.Width() / 8.0f;
        im.Glow(cx, im.Height() / 2.0f, im.Height() * 0.5f, 1.5f, C(1, 1, 1, 0.7f));
    }
}

void PaintCloudCircle(Image& im) {
    float c = im.Width() / 2.0f;
    im.Glow(c, c, c, 1.2f, C(1, 1, 1, 0.8f));
    for (int i = 0; i < 6; ++i) {
        float a = i * kPi / 3;
        im.Glow(c + std::cos(a) * c * 0.4f, c + std::sin(a) * c * 0.4f, c * 0.45f, 2.0f, C(1, 1, 1, 0.5f));
    }
}

// ---- animated frame sheets -------------------------------------------------

enum class AniStyle { Fireball, Ionize, Ebomb, Mecha };

// cols x rows cells, frames of them used, row by row; each frame shows its
// number so that a wrong frame order is visible on screen.
void PaintSheet(Image& im, int cols, int rows, int frames, AniStyle style) {
    int cw = im.Width() / cols, ch = im.Height() / rows;
    for (int f = 0; f < frames; ++f) {
        float t = frames > 1 ? static_cast<float>(f) / (frames - 1) : 0.0f;
        int x0 = (f % cols) * cw, y0 = (f / cols) * ch;
        float cx = x0 + cw / 2.0f, cy = y0 + ch / 2.0f, r = cw / 2.0f * 0.95f;
        im.SetClip(x0, y0, x0 + cw, y0 + ch);
        switch (style) {
            case AniStyle::Fireball: {
                float fade = 1.0f - t;
                im.Glow(cx, cy, r * (0.3f + 0.7f * std::sqrt(t)), 1.0f, C(1.0f, 0.5f + 0.5f * fade, 0.2f * fade, fade));
                im.Disc(cx, cy, r * 0.25f * fade, C(1, 1, 0.8f, fade));
                break;
            }
            case AniStyle::Ionize:
                im.Ring(cx, cy, r * t * 0.85f, r * (t * 0.85f + 0.1f), C(0.5f, 0.7f, 1.0f, 1.0f - t));
                im.Glow(cx, cy, r * 0.5f, 2.0f, C(0.6f, 0.8f, 1.0f, 0.8f * (1.0f - t)));
                break;
            case AniStyle::Ebomb: {
                float p = 0.5f + 0.5f * std::sin(t * 2 * kPi);
                im.Glow(cx, cy, r * (0.6f + 0.4f * p), 1.5f, C(0.8f, 0.9f, 1.0f, 0.9f));
                break;
            }
            case AniStyle::Mecha: {
                float a = t * 2 * kPi;
                for (int k = 0; k < 3; ++k) {
                    float b = a + k * kPi / 3;
                    im.Line(cx - std::cos(b) * r * 0.8f, cy - std::sin(b) * r * 0.8f, cx + std::cos(b) * r * 0.8f,
                            cy + std::sin(b) * r * 0.8f, 2.0f, C(0.8f, 0.9f, 0.7f, 0.9f));
                }
                im.Ring(cx, cy, r * 0.3f, r * 0.4f, C(0.8f, 0.9f, 0.7f, 0.9f));
                break;
            }
        }
        if (cw >= 32) Label(im, x0 + 2, y0 + 12, std::to_string(f), C(1, 1, 1, 0.6f));
        im.ClearClip();
    }
}

// ---- single sprites ------------------------------------------------------

void PaintWreck(Image& im, int variant) {
    float c = im.Width() / 2.0f;
    Lcg rng(100u + variant);
    for (int i = 0; i < 5 + variant; ++i) {
        float a = rng.Unit() * 2 * kPi, d = rng.Unit() * c * 0.6f;
        float x = c + std::cos(a) * d, y = c + std::sin(a) * d;
        float b = rng.Unit() * kPi;
        float len = c * (0.15f + 0.2f * rng.Unit());
        im.Line(x - std::cos(b) * len, y - std::sin(b) * len, x + std::cos(b) * len, y + std::sin(b) * len,
                3.0f + 2.0f * rng.Unit(), C(0.55f, 0.55f, 0.6f));
    }
    CentredLabel(im, c, im.Height() - 4.0f, "wreck " + std::string(1, static_cast<char>('A' + variant)),
                 C(1, 1, 1, 0.7f));
}

void PaintAsteroid(Image& im, int variant) {
    float c = im.Width() / 2.0f;
    Lcg rng(200u + variant);
    im.Disc(c, c, c * 0.7f, C(0.45f, 0.4f, 0.35f));
    for (int i = 0; i < 6; ++i) {
        float a = rng.Unit() * 2 * kPi, d = rng.Unit() * c * 0.45f;
        im.Ring(c + std::cos(a) * d, c + std::sin(a) * d, c * 0.05f, c * (0.08f + 0.06f * rng.Unit()),
                C(0.3f, 0.27f, 0.24f));
    }
    im.Glow(c - c * 0.25f, c - c * 0.25f, c * 0.5f, 1.5f, C(1, 1, 1, 0.25f));
}

void PaintNebulaPuff(Image& im, int variant) {
    float c = im.Width() / 2.0f;
    const Rgba tints[] = {C(0.6f, 0.4f, 1.0f), C(1.0f, 0.4f, 0.5f), C(0.4f, 0.8f, 1.0f), C(0.5f, 1.0f, 0.6f)};
    Lcg rng(300u + variant);
    for (int i = 0; i < 5; ++i) {
        float a = rng.Unit() * 2 * kPi, d = rng.Unit() * c * 0.35f;
        Rgba t = tints[variant % 4];
        t.a = 0.35f;
        im.Glow(c + std::cos(a) * d, c + std::sin(a) * d, c * (0.5f + 0.3f * rng.Unit()), 1.5f, t);
    }
}

// ---- maps and backgrounds ------------------------------------------------

void PaintStarfield(Image& im, int stars, uint32_t seed) {
    im.Fill(C(0, 0, 0, 1));
    Lcg rng(seed);
    for (int i = 0; i < stars; ++i) {
        float x = rng.Unit() * im.Width(), y = rng.Unit() * im.Height();
        float m = rng.Unit();
        float size = 0.6f + 1.6f * m * m * m;
        float warm = rng.Unit();
        im.Disc(x, y, size, C(0.8f + 0.2f * warm, 0.85f, 1.0f - 0.2f * warm, 0.4f + 0.6f * m));
    }
}

void PaintMist(Image& im) {
    float c = im.Width() / 2.0f;
    for (int i = 0; i < 3; ++i) im.Glow(c, c, c * (1.0f - 0.25f * i), 1.0f, C(0.6f, 0.65f, 0.8f, 0.25f));
}

void PaintDamage(Image& im) {  // scorch marks and cracks, drawn dark on clear
    float c = im.Width() / 2.0f;
    im.Glow(c, c, c * 0.9f, 1.0f, C(0.05f, 0.04f, 0.03f, 0.9f));
    for (int k = 0; k < 7; ++k) {
        float a = k * 2 * kPi / 7 + 0.3f;
        im.Line(c, c, c + std::cos(a) * c * 0.95f, c + std::sin(a) * c * 0.95f, 2.0f, C(0.02f, 0.02f, 0.02f, 1));
    }
    CentredLabel(im, c, im.Height() - 6.0f, "damage", C(1, 0.5f, 0.3f, 0.8f));
}

void PaintGrid(Image& im, Rgba line, int cells, const std::string& label) {
    float step = static_cast<float>(im.Width()) / cells;
    for (int i = 0; i <= cells; ++i) {
        im.Line(i * step, 0, i * step, static_cast<float>(im.Height()), 1.5f, line);
        im.Line(0, i * step, static_cast<float>(im.Width()), i * step, 1.5f, line);
    }
    if (!label.empty()) CentredLabel(im, im.Width() / 2.0f, im.Height() / 2.0f + 4, label, C(1, 1, 1, 0.8f));
}

void PaintHexLace(Image& im, Rgba c) {
    float s = im.Width() / 8.0f;
    float h = s * std::sqrt(3.0f) / 2;
    for (int row = -1; row <= static_cast<int>(im.Height() / h) + 1; ++row)
        for (int col = -1; col <= 9; ++col) {
            float cx = col * s * 1.5f, cy = row * h * 2 + ((col & 1) ? h : 0);
            for (int k = 0; k < 6; ++k) {
                float a0 = k * kPi / 3, a1 = (k + 1) * kPi / 3;
                im.Line(cx + std::cos(a0) * s, cy + std::sin(a0) * s, cx + std::cos(a1) * s, cy + std::sin(a1) * s,
                        1.5f, c);
            }
        }
}

void PaintScanLines(Image& im) {  // the top row lit, the others dark
    im.Fill(C(0, 0, 0, 1));
    for (int x = 0; x < im.Width(); ++x) im.Set(x, 0, C(0.5f, 0.5f, 0.5f, 1));
}

void PaintSpecular(Image& im) {  // highlight ramp: black to white along u
    for (int x = 0; x < im.Width(); ++x) {
        float u = (x + 0.5f) / im.Width();
        float v = std::pow(u, 16.0f);
        for (int y = 0; y < im.Height(); ++y) im.Set(x, y, C(v, v, v, 1));
    }
}

void PaintIllumination(Image& im) {  // neutral lighting: mid grey everywhere
    im.Fill(C(0.5f, 0.5f, 0.5f, 1));
}

void PaintExpRing(Image& im) {  // across v: a bright rim with a soft inner edge
    for (int y = 0; y < im.Height(); ++y) {
        float v = (y + 0.5f) / im.Height();
        float a = v < 0.85f ? std::pow(v / 0.85f, 3.0f) : (1.0f - v) / 0.15f;
        for (int x = 0; x < im.Width(); ++x) im.Blend(x, y, C(1, 0.95f, 0.85f), a);
    }
}

void PaintFortShield(Image& im) {
    PaintHexLace(im, C(0.4f, 0.7f, 1.0f, 0.6f));
}

void PaintLogo(Image& im) {
    im.Fill(C(0, 0, 0, 0));
    float cx = im.Width() / 2.0f, cy = im.Height() / 2.0f - 20;
    // A planet with three moons on their orbit.
    im.Ring(cx, cy, 68, 72, C(0.4f, 0.65f, 1.0f, 0.6f));
    im.Disc(cx, cy, 40, C(0.4f, 0.65f, 1.0f));
    for (int k = 0; k < 3; ++k) {
        float a = -kPi / 2 + k * 2 * kPi / 3;
        im.Disc(cx + std::cos(a) * 70, cy + std::sin(a) * 70, 9, C(0.9f, 0.9f, 1.0f));
    }
    CentredLabel(im, cx, im.Height() - 30.0f, "QUARN DEMO", C(0.9f, 0.95f, 1.0f), true);
}

void PaintCursor(Image& im) {
    // An arrow with its tip at (3, 2), the cursor's hot spot.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x <= y / 2 + 1; ++x) im.Set(3 + x, 2 + y, C(1, 1, 1, 1));
    im.Line(3, 2, 3, 24, 1.5f, C(0, 0, 0, 1));
    im.Line(3, 2, 16, 15, 1.5f, C(0, 0, 0, 1));
}

void PaintTargetCursor(Image& im) {
    // Cross hairs in a ring, the hot spot at the centre; dark edges keep it
    // visible over bright scenery.
    const float c = im.Width() / 2.0f;
    for (const auto& [width, tint] : {std::pair{3.5f, C(0, 0, 0, 0.8f)}, std::pair{1.5f, C(1, 0.35f, 0.25f, 1)}}) {
        im.Ring(c, c, 9 - width / 2, 9 + width / 2, tint);
        im.Line(c, 2, c, c - 4, width, tint);
        im.Line(c, c + 4, c, im.Height() - 2.0f, width, tint);
        im.Line(2, c, c - 4, c, width, tint);
        im.Line(c + 4, c, im.Width() - 2.0f, c, width, tint);
    }
}

void PaintResizeCursor(Image& im) {
    // A diagonal double arrow from the top-left to the bottom-right corner.
    const float a = 6, b = im.Width() - 6.0f;
    for (const auto& [width, tint] : {std::pair{4.0f, C(0, 0, 0, 1)}, std::pair{2.0f, C(1, 1, 1, 1)}}) {
        im.Line(a, a, b, b, width, tint);
        for (float end : {a, b}) {
            const float dir = end == a ? 1.0f : -1.0f;
            im.Line(end, end, end + dir * 8, end, width, tint);
            im.Line(end, end, end, end + dir * 8, width, tint);
        }
    }
}

void PaintSliderKnob(Image& im) {
    // An upright rounded knob, lit from above, with a grip line across.
    const float w = static_cast<float>(im.Width()), h = static_cast<float>(im.Height());
    const float r = w / 2 - 1;
    im.Box(1, r, w - 1, h - r, C(0.15f, 0.35f, 0.65f));
    im.Disc(w / 2, r + 1, r, C(0.15f, 0.35f, 0.65f));
    im.Disc(w / 2, h - r - 1, r, C(0.15f, 0.35f, 0.65f));
    im.Box(3, r, w - 3, h / 2, C(0.4f, 0.65f, 1.0f));
    im.Disc(w / 2, r + 1, r - 2, C(0.4f, 0.65f, 1.0f));
    im.Line(3, h / 2, w - 3, h / 2, 1.5f, C(0.8f, 0.9f, 1.0f));
}

void PaintIcon(Image& im, const std::string& label, Rgba tint) {
    im.Box(2, 2, im.Width() - 2.0f, im.Height() - 2.0f, C(0.05f, 0.1f, 0.2f, 0.8f));
    im.Frame(2, 2, im.Width() - 2.0f, im.Height() - 2.0f, 2, tint);
    CentredLabel(im, im.Width() / 2.0f, im.Height() / 2.0f + 4, label, tint);
}

// A ship warning's icon: the ship lists set them 17 pixels apart at their
// natural size, so they are 16 pixels square, the warning's short name in
// the tiny font inside a frame.
void PaintWarningIcon(Image& im, const std::string& label) {
    const float w = static_cast<float>(im.Width()), h = static_cast<float>(im.Height());
    im.Box(0, 0, w, h, C(0.05f, 0.1f, 0.2f, 0.8f));
    im.Frame(0, 0, w, h, 1, C(1, 1, 1));
    gTinyFont->Draw(im, static_cast<int>(w / 2) - gTinyFont->Measure(label) / 2,
                    static_cast<int>(h / 2) + gTinyFont->Ascent() / 2, label, C(1, 1, 1));
}

// The icon of a class without one of its own (navigation points, asteroids,
// classes the data gives no icon): a plain outline with no word, since it
// stands for things of every kind.
void PaintShipIcon(Image& im, Rgba tint) {
    float cx = im.Width() / 2.0f, cy = im.Height() / 2.0f;
    im.Line(cx, cy - 20, cx - 14, cy + 18, 3, tint);
    im.Line(cx, cy - 20, cx + 14, cy + 18, 3, tint);
    im.Line(cx - 14, cy + 18, cx + 14, cy + 18, 3, tint);
}

// ---- captain faces -------------------------------------------------------

// Head and shoulders of a demo captain in the uniform of its race, pips on
// the collar. Frame 0 (mouth closed) is also the
// portrait; the later frames open the mouth for the talking head.
void PaintFace(Image& im, int face, int frame) {
    static const float kMouth[] = {0.0f, 0.45f, 1.0f, 0.6f};
    const bool kesh = face == 3;  // the Kesh captain of the demo
    const Rgba skins[] = {C(0.87f, 0.72f, 0.6f), C(0.62f, 0.45f, 0.33f), C(0.42f, 0.3f, 0.22f),
                          C(0.93f, 0.8f, 0.7f)};
    const Rgba skin = kesh ? C(0.55f, 0.68f, 0.5f) : skins[face % 4];
    const Rgba uniform = kesh ? C(0.5f, 0.12f, 0.1f) : C(0.12f, 0.22f, 0.45f);
    const float w = static_cast<float>(im.Width()), h = static_cast<float>(im.Height());
    im.Fill(C(0.05f, 0.08f, 0.14f, 1));
    im.Glow(w / 2, h * 0.45f, w * 0.6f, 1.5f, C(0.2f, 0.35f, 0.55f, 0.6f));
    im.Disc(w / 2, h * 1.05f, w * 0.45f, uniform);            // shoulders
    im.Box(w * 0.42f, h * 0.6f, w * 0.58f, h * 0.75f, skin);   // neck
    im.Disc(w / 2, h * 0.42f, w * 0.24f, skin);                // head
    im.Glow(w / 2, h * 0.24f, w * 0.22f, 0.7f, kesh ? C(0.3f, 0.4f, 0.25f) : C(0.2f, 0.14f, 0.1f));  // hair
    for (float ex : {w * 0.41f, w * 0.59f}) {
        im.Disc(ex, h * 0.4f, w * 0.035f, C(1, 1, 1));
        im.Disc(ex, h * 0.4f, w * 0.018f, C(0.1f, 0.1f, 0.15f));
    }
    const float open = kMouth[frame % 4];
    im.Line(w * 0.43f, h * 0.53f, w * 0.57f, h * 0.53f, 2.0f, C(0.35f, 0.12f, 0.12f));
    if (open > 0) im.Disc(w / 2, h * 0.535f, w * 0.045f * open + 1.0f, C(0.25f, 0.05f, 0.05f));
    // Rank pips on the collar tell faces of the same skin apart: one to
    // five, in one of four metals. No text: a portrait shows a person, and
    // a number written on it read as the captain's name.
    const Rgba metals[] = {C(0.95f, 0.8f, 0.3f), C(0.8f, 0.82f, 0.88f), C(0.8f, 0.5f, 0.3f), C(0.5f, 0.85f, 0.9f)};
    const int pips = 1 + face % 5;
    for (int k = 0; k < pips; ++k)
        im.Disc(w * (0.5f + 0.07f * (k - (pips - 1) / 2.0f)), h * 0.86f, w * 0.025f, metals[(face / 5) % 4]);
}

// ---- hull textures ---------------------------------------------------------

// Plates of a ship's hull: a base colour, a grid of plate seams with a few
// plates shaded darker or lighter (fixed per texture) and a stripe in the
// race's colour, so every hull is recognisable. No lettering: the hulls
// wear their texture through a cubic projection, which shows it mirrored
// on one of each pair of opposite faces, so a word on it read backwards on
// one side ("CORVETTE"); the ship's name is painted readable on both sides
// by the hull's inscription parts.
void PaintHull(Image& im, Rgba base, Rgba stripe, uint32_t seed) {
    Lcg rng(seed);
    im.Fill(base);
    const int plate = im.Width() / 8;
    for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 8; ++px) {
            const float shade = 0.85f + 0.3f * rng.Unit();
            im.Box(px * plate + 1.0f, py * plate + 1.0f, (px + 1) * plate - 1.0f, (py + 1) * plate - 1.0f,
                   C(base.r * shade, base.g * shade, base.b * shade));
        }
    for (int k = 0; k <= 8; ++k) {
        im.Line(k * plate, 0, k * plate, im.Height(), 1.5f, C(base.r * 0.5f, base.g * 0.5f, base.b * 0.5f));
        im.Line(0, k * plate, im.Width(), k * plate, 1.5f, C(base.r * 0.5f, base.g * 0.5f, base.b * 0.5f));
    }
    im.Box(0, im.Height() * 0.45f, im.Width(), im.Height() * 0.55f, stripe);
}

// The bump map of a hull texture ("<hull>__bump"): the plates' normals in
// the colour (flat: straight out of the surface) and their gloss in the
// alpha, higher on the plates than in the seams. The gloss weighs the
// highlights and, on reflective hulls, the reflection of the sky. A hull's
// faces are flat, so a highlight covers a whole face seen near the mirror
// angle of the sun: at the full sun a plate's highlight adds up to 0.8 x
// its gloss to the lit colour, and a gloss above a third drew a sunlit face
// white (the glow pass blooms it too). Painted hulls stay matt (plates
// 0.16 to 0.3); only a polished hull (the frigate) shines.
void PaintHullBump(Image& im, uint32_t seed, bool polished = false) {
    Lcg rng(seed);
    im.Fill(C(0.5f, 0.5f, 1.0f, polished ? 0.15f : 0.06f));
    const int plate = im.Width() / 8;
    for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 8; ++px) {
            const float gloss = polished ? 0.45f + 0.35f * rng.Unit() : 0.16f + 0.14f * rng.Unit();
            // Written, not blended: the alpha is the gloss, not a coverage.
            for (int y = py * plate + 2; y < (py + 1) * plate - 1; ++y)
                for (int x = px * plate + 2; x < (px + 1) * plate - 1; ++x) im.Set(x, y, C(0.5f, 0.5f, 1.0f, gloss));
        }
}

// A flare texture drawn into the part of it that a flare's square shows
// (the middle fractions of its sides the flare texture table gives): the
// painter fills that part as if it were the whole image, so its shape fades
// out before the square's edges, and the rest stays transparent. Other
// textures are painted whole.
std::function<void(Image&)> InFlareWindow(const char* name, std::function<void(Image&)> paint) {
    for (const FlareTextureInfo& t : FlareTextureTable) {
        if (std::strcmp(t.Name, name) != 0 || t.Width <= 0 || t.Height <= 0 || (t.Width >= 1 && t.Height >= 1))
            continue;
        return [w = t.Width, h = t.Height, paint = std::move(paint)](Image& im) {
            const int pw = std::max(1, static_cast<int>(std::lround(im.Width() * w)));
            const int ph = std::max(1, static_cast<int>(std::lround(im.Height() * h)));
            Image part(pw, ph);
            paint(part);
            const int x0 = (im.Width() - pw) / 2, y0 = (im.Height() - ph) / 2;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) im.Set(x0 + x, y0 + y, part.Get(x, y));
        };
    }
    return paint;
}

struct Entry {
    const char* name;  // game name without ".tex", below "textures\"
    int width, height;
    bool mipmapped;
    std::function<void(Image&)> paint;
    // The coverage gain of the smaller levels (WriteTex): a light that falls
    // off steeply keeps its hot core where it is small on the screen, whose
    // levels would otherwise average the core away into its dark rim.
    float smallCover = 1;
};

std::vector<Entry> Table() {
    std::vector<Entry> t = {
        {"fx\\expring", 256, 64, true, PaintExpRing},
        {"fx\\flare_glow", 128, 128, true, PaintGlow, 3},
        {"fx\\flare_star", 256, 256, true, PaintStar},
        {"fx\\flare_ring", 128, 128, true, PaintRing},
        // Its square shows only the middle 7 % of the rows: tall enough
        // that the streak's fade across fits into them.
        {"fx\\flare_streak", 256, 1024, true, PaintStreak},
        {"fx\\flare_disc", 128, 128, true, [](Image& im) { PaintDisc(im, 0.5f); }},
        {"fx\\flare_disca", 128, 128, true, [](Image& im) { PaintDisc(im, 0.25f); }},
        {"fx\\flare_gring", 128, 128, true, PaintGreenRing},
        {"fx\\flare_refl_ring", 64, 64, true, [](Image& im) { PaintReflection(im, 0); }},
        {"fx\\flare_refl_even", 64, 64, true, [](Image& im) { PaintReflection(im, 1); }},
        {"fx\\flare_refl_dim", 64, 64, true, [](Image& im) { PaintReflection(im, 2); }},
        {"fx\\flare_refl_rainbow", 128, 128, true, [](Image& im) { PaintReflection(im, 3); }},
        {"fx\\beam", 128, 32, true, PaintBeam},
        {"fx\\flame", 128, 32, true, PaintFlame},
        {"fx\\cloud_snake", 256, 32, true, PaintCloudStrip},
        {"fx\\cloud_snake_circ", 64, 64, true, PaintCloudCircle},
        // Animated textures: cells laid out as the animated-texture table
        // expects (columns x rows over the whole texture).
        {"fx\\explosion_A", 512, 256, true, [](Image& im) { PaintSheet(im, 8, 4, 32, AniStyle::Fireball); }},
        {"fx\\explosion_B", 512, 256, true, [](Image& im) { PaintSheet(im, 8, 4, 32, AniStyle::Fireball); }},
        {"fx\\explosion_C", 512, 256, true, [](Image& im) { PaintSheet(im, 16, 8, 128, AniStyle::Fireball); }},
        {"fx\\explosion_D", 512, 512, true, [](Image& im) { PaintSheet(im, 16, 16, 256, AniStyle::Fireball); }},
        {"fx\\ionize_A", 512, 256, true, [](Image& im) { PaintSheet(im, 8, 4, 32, AniStyle::Ionize); }},
        {"fx\\ebomb_A", 256, 256, true, [](Image& im) { PaintSheet(im, 4, 4, 16, AniStyle::Ebomb); }},
        {"fx\\mecha", 512, 256, true, [](Image& im) { PaintSheet(im, 16, 8, 128, AniStyle::Mecha); }},
        {"fx\\fireadd_08", 64, 64, true, [](Image& im) { im.Glow(32, 32, 32, 1.2f, C(1, 0.6f, 0.25f)); }},
        {"fx\\part_glow", 32, 32, true, [](Image& im) { im.Glow(16, 16, 16, 2.0f, C(1, 1, 1)); }},
        {"fx\\damage", 128, 128, true, PaintDamage},
        {"fx\\illum_map", 64, 64, true, PaintIllumination},
        {"fx\\shgrid_A", 128, 128, true, [](Image& im) { PaintGrid(im, C(0.4f, 0.8f, 1.0f, 0.7f), 8, ""); }},
        {"fx\\fortshield", 256, 256, true, PaintFortShield},
        {"fx\\specular", 256, 4, true, PaintSpecular},
        // The screen's scan lines: the opening movie, the timeline briefing
        // and the briefing movies draw the first column of this texture
        // repeated 96 times down the screen (4 texels, one of them lit), a
        // line every 8 pixels at 768; a lace pattern there drew a few wide
        // bands wherever its lines crossed the first column.
        {"fx\\lace", 4, 4, false, PaintScanLines},
        // Mission 1's briefing picture: red Mars on black.
        {"briefings\\m001_mars", 128, 96, true,
         [](Image& im) {
             im.Fill(C(0.02f, 0.02f, 0.05f));
             im.Glow(64, 48, 40, 3.0f, C(0.85f, 0.4f, 0.2f));
         }},
        {"fx\\bluelace", 128, 128, true, [](Image& im) { PaintHexLace(im, C(0.4f, 0.65f, 1.0f, 0.7f)); }},
        {"starfields\\mist", 256, 256, true, PaintMist},
        {"starfields\\starsbg", 1024, 512, true, [](Image& im) { PaintStarfield(im, 2500, 11); }},
        {"starfields\\starsbg_low", 512, 256, true, [](Image& im) { PaintStarfield(im, 600, 12); }},
        {"starfields\\starsbg_dense", 1024, 512, true, [](Image& im) { PaintStarfield(im, 7000, 13); }},
        // The sky editor's picture items: a reddish and a bluish nebula.
        {"starfields\\starfield_01", 256, 128, true,
         [](Image& im) {
             im.Fill(C(0, 0, 0));
             im.Glow(128, 64, 60, 2.0f, C(0.7f, 0.3f, 0.25f));
         }},
        {"starfields\\starfield_02", 128, 128, true,
         [](Image& im) {
             im.Fill(C(0, 0, 0));
             im.Glow(64, 64, 56, 2.5f, C(0.3f, 0.45f, 0.8f));
         }},
        // Background images the mission editor places on the sky: a pale
        // galaxy and a greenish cloud.
        {"bgimages\\bgimage_01", 128, 128, true,
         [](Image& im) {
             im.Fill(C(0, 0, 0, 0));
             im.Glow(64, 64, 50, 2.5f, C(0.85f, 0.8f, 0.7f));
         }},
        {"bgimages\\bgimage_02", 128, 64, true,
         [](Image& im) {
             im.Fill(C(0, 0, 0, 0));
             im.Glow(64, 32, 30, 2.0f, C(0.35f, 0.7f, 0.45f));
         }},
        {"misc\\kalvunlogo", 512, 256, true, PaintLogo},
        {"Gui\\cursor_main", 32, 32, false, PaintCursor},
        {"misc\\targetcursor", 32, 32, false, PaintTargetCursor},
        {"misc\\resizecursor", 32, 32, false, PaintResizeCursor},
        // The knob of the legacy GUI's sliders.
        {"icons\\csuszkagomb", 16, 32, false, PaintSliderKnob},
        {"icons\\commands\\cmd00", 52, 32, true, [](Image& im) { PaintIcon(im, "cmd 00", C(0.5f, 0.8f, 1.0f)); }},
        {"icons\\E_cruiser", 64, 64, true, [](Image& im) { PaintShipIcon(im, C(0.6f, 1.0f, 0.6f)); }},
        // Ship warning icons (white, tinted by the warning's colour when drawn).
        {"icons\\warnings\\w_hull", 16, 16, true, [](Image& im) { PaintWarningIcon(im, "HUL"); }},
        {"icons\\warnings\\w_energy", 16, 16, true, [](Image& im) { PaintWarningIcon(im, "NRG"); }},
        {"icons\\warnings\\w_weapon", 16, 16, true, [](Image& im) { PaintWarningIcon(im, "WPN"); }},
        {"icons\\warnings\\w_engine", 16, 16, true, [](Image& im) { PaintWarningIcon(im, "ENG"); }},
        {"icons\\warnings\\w_shield", 16, 16, true, [](Image& im) { PaintWarningIcon(im, "SHD"); }},
        {"icons\\warnings\\w_contact", 16, 16, true, [](Image& im) { PaintWarningIcon(im, "CON"); }},
        {"icons\\warnings\\w_craft", 16, 16, true, [](Image& im) { PaintWarningIcon(im, "CRF"); }},
        {"icons\\warnings\\w_incoming", 16, 16, true, [](Image& im) { PaintWarningIcon(im, "INC"); }},
        {"icons\\warnings\\w_boat", 16, 16, true, [](Image& im) { PaintWarningIcon(im, "BOT"); }},
        {"icons\\warnings\\w_scan", 16, 16, true, [](Image& im) { PaintWarningIcon(im, "SCN"); }},
        {"icons\\warnings\\w_info", 16, 16, true, [](Image& im) { PaintWarningIcon(im, "INF"); }},
        // Hulls of the demo meshes (meshgen's models name them).
        {"meshes\\hull_corvette", 256, 256, true,
         [](Image& im) { PaintHull(im, C(0.62f, 0.66f, 0.72f), C(0.3f, 0.55f, 1.0f), 101); }},
        {"meshes\\hull_frigate", 256, 256, true,
         [](Image& im) { PaintHull(im, C(0.55f, 0.6f, 0.58f), C(0.3f, 0.55f, 1.0f), 102); }},
        {"meshes\\hull_hauler", 256, 256, true,
         [](Image& im) { PaintHull(im, C(0.7f, 0.62f, 0.5f), C(1.0f, 0.7f, 0.2f), 103); }},
        {"meshes\\hull_outpost", 256, 256, true,
         [](Image& im) { PaintHull(im, C(0.6f, 0.6f, 0.66f), C(0.9f, 0.9f, 0.3f), 104); }},
        {"meshes\\hull_device", 128, 128, true,
         [](Image& im) { PaintHull(im, C(0.45f, 0.47f, 0.5f), C(0.9f, 0.3f, 0.2f), 105); }},
        // Their bump maps: with them the hulls are drawn by the bump-mapping
        // programs, which take the shadow map and the environment map.
        {"meshes\\hull_corvette__bump", 256, 256, true, [](Image& im) { PaintHullBump(im, 201); }},
        {"meshes\\hull_frigate__bump", 256, 256, true, [](Image& im) { PaintHullBump(im, 202, true); }},
        {"meshes\\hull_hauler__bump", 256, 256, true, [](Image& im) { PaintHullBump(im, 203); }},
        {"meshes\\hull_outpost__bump", 256, 256, true, [](Image& im) { PaintHullBump(im, 204); }},
        {"meshes\\hull_device__bump", 128, 128, true, [](Image& im) { PaintHullBump(im, 205); }},
        // The hull meshes' inscription quads name this texture; the battle
        // paints each ship's own inscription in its place.
        {"meshes\\__inscription__", 256, 64, true, [](Image& im) { im.Fill(C(0.05f, 0.05f, 0.1f)); }},
        // Its bump map, which the hull's bump pass asks for beside it: flat
        // and matt, so the painted letters keep their own colour.
        {"meshes\\__inscription____bump", 64, 16, true, [](Image& im) { im.Fill(C(0.5f, 0.5f, 1.0f, 0.06f)); }},
    };
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: texgen <game folder> <label font .ttf>\n");
        return 2;
    }
    std::string root = argv[1];
    FontRaster tiny, small, big;
    if (!tiny.Open(argv[2], 7) || !small.Open(argv[2], 12) || !big.Open(argv[2], 28)) return 1;
    gTinyFont = &tiny;
    gLabelFont = &small;
    gBigFont = &big;

    std::vector<Entry> table = Table();
    for (Entry& e : table) e.paint = InFlareWindow(e.name, std::move(e.paint));
    // Numbered sprite families.
    static const char* const kWrecks[] = {"fx\\part_wreck_A", "fx\\part_wreck_B", "fx\\part_wreck_C",
                                          "fx\\part_wreck_D"};
    static const char* const kAsteroids[] = {"asteroids\\astsprite_01", "asteroids\\astsprite_02",
                                             "asteroids\\astsprite_03", "asteroids\\astsprite_04"};
    static const char* const kNebulae[] = {"asteroids\\nebsprite_01", "asteroids\\nebsprite_02",
                                           "asteroids\\nebsprite_03", "asteroids\\nebsprite_04"};
    for (int i = 0; i < 4; ++i) {
        table.push_back({kWrecks[i], 64, 64, true, [i](Image& im) { PaintWreck(im, i); }});
        table.push_back({kAsteroids[i], 64, 64, true, [i](Image& im) { PaintAsteroid(im, i); }});
        table.push_back({kNebulae[i], 128, 128, true, [i](Image& im) { PaintNebulaPuff(im, i); }});
    }

    // Faces of the demo captains: "npc\NNN\000" is the portrait and the
    // first frame of the talking head, which has four frames. Face 0 is
    // the multiplayer players' default portrait; 20 to 24 are the story
    // fleet's captains and officer (story\objects\fleet.sobj), 21, 33 and
    // 47 mission 1's flagship crew.
    std::deque<std::string> faceNames;  // the entries point at these names
    for (int face : {0, 1, 3, 4, 5, 6, 12, 20, 21, 22, 23, 24, 33, 47})
        for (int frame = 0; frame < 4; ++frame) {
            char name[32];
            std::snprintf(name, sizeof name, "npc\\%03d\\%03d", face, frame);
            faceNames.push_back(name);
            table.push_back({faceNames.back().c_str(), 128, 128, true,
                             [face, frame](Image& im) { PaintFace(im, face, frame); }});
        }

    // The order buttons: "icons\commands\command_<order>_on" and its
    // greyed "_off" form for every built-in order and the demo mod's order.
    // The battle's order bar centres an icon on its 56 x 38 button: a larger
    // one stood out above the bar over the manual panel's speed line.
    static const char* const kOrders[][2] = {
        {"Idle", "IDLE"},          {"RunAway", "FLEE"},        {"Close", "CLOSE"},
        {"Recon", "RECON"},        {"Stealth", "STLTH"},       {"Artillery", "ARTY"},
        {"DrainShield", "DRAIN"},  {"DestroyHull", "HULL"},    {"AttackDevice", "DEV"},
        {"SpecAttack", "SPEC"},    {"Guard", "GUARD"},         {"HoldPosition", "HOLD"},
        {"LongRange", "LONG"},     {"JumpOut", "JUMP"},        {"Close_Group", "G CLS"},
        {"HoldPosition_Group", "G HLD"}, {"RunAway_Group", "G FLE"}, {"DrainShield_Group", "G DRN"},
        {"AttackDevice_Group", "G DEV"}, {"Destroy_Group", "G HUL"}, {"Siege_Group", "SIEGE"},
        {"Guard_Group", "G GRD"},  {"Squad_Home", "HOME"},     {"Squad_Evade", "EVADE"},
        {"Squad_Close", "S CLS"},  {"Squad_Guard", "S GRD"},   {"Squad_Patrol", "PATRL"},
        {"Squad_Attack", "S ATK"}, {"Squad_AttackB", "S ATB"}, {"Squad_Transfer", "XFER"},
        {"Escort", "ESCRT"}};
    std::deque<std::string> orderIcons;  // the entries point at these names
    for (const auto& order : kOrders)
        for (bool on : {true, false}) {
            orderIcons.push_back(std::string("icons\\commands\\command_") + order[0] + (on ? "_on" : "_off"));
            const std::string label = order[1];
            table.push_back({orderIcons.back().c_str(), 52, 32, true, [label, on](Image& im) {
                                 PaintIcon(im, label, on ? C(0.5f, 0.8f, 1.0f) : C(0.45f, 0.45f, 0.45f));
                             }});
        }

    const std::vector<PlanetTexture> planets = PlanetTextures();  // the entries point at these names
    for (const PlanetTexture& p : planets) table.push_back({p.name.c_str(), p.width, p.height, true, p.paint});
    const std::vector<PlanetTexture> previews = MultiplayerPreviews(small);
    for (const PlanetTexture& p : previews) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> battle = BattleTextures();
    for (const PlanetTexture& p : battle) table.push_back({p.name.c_str(), p.width, p.height, true, p.paint});
    const std::vector<PlanetTexture> loading = LoadSequenceTextures();
    for (const PlanetTexture& p : loading) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> guiKinds = GuiKindTextures();
    for (const PlanetTexture& p : guiKinds) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> widgets = WidgetTextures();
    for (const PlanetTexture& p : widgets) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> converse = ConverseTextures();
    for (const PlanetTexture& p : converse) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> valueRows = ValueRowTextures();
    for (const PlanetTexture& p : valueRows) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> frontEnd = FrontEndTextures(big);
    for (const PlanetTexture& p : frontEnd) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> popups = PopupTextures();
    for (const PlanetTexture& p : popups) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> gameSetup = GameSetupTextures();
    for (const PlanetTexture& p : gameSetup) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> lobby = LobbyTextures(small);
    for (const PlanetTexture& p : lobby) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> saveScreen = SaveScreenTextures();
    for (const PlanetTexture& p : saveScreen) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> hud = HudTextures();
    for (const PlanetTexture& p : hud) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> starMap = StarMapTextures();
    for (const PlanetTexture& p : starMap) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> smPanels = StarMapPanelTextures();
    for (const PlanetTexture& p : smPanels) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> ownPanels = OwnPanelTextures();
    const std::vector<PlanetTexture> devicePanels = DevicePanelTextures();
    for (const PlanetTexture& p : ownPanels) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    for (const PlanetTexture& p : devicePanels) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> fleetScreen = FleetTextures();
    for (const PlanetTexture& p : fleetScreen) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> shipConfig = ShipConfigTextures();
    for (const PlanetTexture& p : shipConfig) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> debriefing = DebriefingTextures();
    for (const PlanetTexture& p : debriefing) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});
    const std::vector<PlanetTexture> strategy = StrategyTextures();
    for (const PlanetTexture& p : strategy) table.push_back({p.name.c_str(), p.width, p.height, false, p.paint});

    for (const Entry& e : table) {
        Image im(e.width, e.height);
        e.paint(im);
        if (!WriteTex(GamePath(root, std::string("textures\\") + e.name + ".tex"), im, e.mipmapped, {}, e.smallCover)) return 1;
    }
    return 0;
}
