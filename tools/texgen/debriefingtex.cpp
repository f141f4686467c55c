/*
 * Lists the textures of a framed window and its controls, each as a name, a size and a function
 * that paints the image when called. Frame pieces come from Edge, which leaves the inside clear;
 * buttons and boxes come from Panel, which fills it; the icons come from PageIcon. All of them
 * draw on the palette constants below, so a change there recolours the whole set.
 */
#include "debriefingtex.h"

#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }
// The palette lives at namespace scope so that the painters can use it without capturing anything.
// These constants are set by calling C in order.
const Rgba kClear = C(1, 1, 1, 0);
const Rgba kRim = C(0.36f, 0.52f, 0.68f);
const Rgba kRimBright = C(0.70f, 0.90f, 1.0f);
const Rgba kFace = C(0.04f, 0.10f, 0.18f, 0.85f);
const Rgba kFaceSel = C(0.05f, 0.30f, 0.45f, 0.9f);

// A frame piece: clear inside, the rim on the named sides.
void Edge(Image& im, bool top, bool bottom, bool left, bool right) {
    const float w = float(im.Width()), h = float(im.Height());
    // Clears the image first, since Fill would wipe out rims drawn before it. Two neighbouring
    // sides make a corner, and their lines meet there.
    im.Fill(kClear);
    if (top) im.Line(0, 2, w, 2, 3, kRim);
    if (bottom) im.Line(0, h - 2, w, h - 2, 3, kRim);
    if (left) im.Line(2, 0, 2, h, 3, kRim);
    if (right) im.Line(w - 2, 0, w - 2, h, 3, kRim);
}

void Panel(Image& im, Rgba face, Rgba rim) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(face);
    im.Frame(0.5f, 0.5f, w - 0.5f, h - 0.5f, 1.5f, rim);
}

// The look is 0 for plain, 1 for hover and 2 for selected. Both of the latter share the bright rim
// and differ in their face.
void Button(Image& im, int look) {
    Panel(im, look == 2 ? kFaceSel : look == 1 ? C(0.08f, 0.18f, 0.28f, 0.9f) : kFace, look ? kRimBright : kRim);
}

// A page icon: a disc with a mark of its own per kind.
void PageIcon(Image& im, int kind) {
    // Kind indexes kTints unchecked, so it must be 0 to 5. The centre and the radii come from the
    // width alone, so the image should be square.
    im.Fill(kClear);
    const float s = float(im.Width()), c = s / 2;
    static const Rgba kTints[6] = {C(0.9f, 0.3f, 0.3f), C(0.9f, 0.7f, 0.2f), C(0.3f, 0.8f, 0.4f),
                                   C(0.4f, 0.7f, 1.0f), C(0.95f, 0.8f, 0.3f), C(0.8f, 0.5f, 1.0f)};
    im.Disc(c, c, c - 3, C(0.05f, 0.12f, 0.2f));
    im.Ring(c, c, c - 5, c - 3, kTints[kind]);
    // Draws kind + 1 upright strokes, 3 pixels apart, so icons can be told apart without their
    // tint. On a 40-pixel icon, kind 2 puts them at x = 12, 15 and 18.
    for (int i = 0; i <= kind; ++i) im.Line(c - 8 + float(i) * 3, c + 6, c - 8 + float(i) * 3, c - 6, 2, kTints[kind]);
}

}  // namespace

std::vector<PlanetTexture> DebriefingTextures() {
    std::vector<PlanetTexture> t;
    const std::string d = "Gui\\Debriefing\\";
    t.push_back({d + "FrameTL", 32, 48, [](Image& im) { Edge(im, true, false, true, false); }});
    // The three top pieces share one look and differ at most in width.
    t.push_back({d + "FrameT1", 32, 48, [](Image& im) { Edge(im, true, false, false, false); }});
    t.push_back({d + "FrameT2", 16, 48, [](Image& im) { Edge(im, true, false, false, false); }});
    t.push_back({d + "FrameT3", 32, 48, [](Image& im) { Edge(im, true, false, false, false); }});
    t.push_back({d + "FrameTR", 32, 48, [](Image& im) { Edge(im, true, false, false, true); }});
    t.push_back({d + "FrameL", 16, 32, [](Image& im) { Edge(im, false, false, true, false); }});
    t.push_back({d + "FrameVI", 8, 32, [](Image& im) { Edge(im, false, false, true, false); }});
    t.push_back({d + "FrameR", 16, 32, [](Image& im) { Edge(im, false, false, false, true); }});
    t.push_back({d + "FrameBL", 32, 24, [](Image& im) { Edge(im, false, true, true, false); }});
    t.push_back({d + "FrameB", 32, 24, [](Image& im) { Edge(im, false, true, false, false); }});
    t.push_back({d + "FrameBR", 32, 24, [](Image& im) { Edge(im, false, true, false, true); }});
    t.push_back({d + "BtnBkg", 32, 40, [](Image& im) { Edge(im, false, true, true, false); }});
    t.push_back({d + "BtnBkgTile", 32, 40, [](Image& im) { Edge(im, false, true, false, false); }});
    t.push_back({d + "BtnBkgEnd", 32, 40, [](Image& im) { Edge(im, false, true, false, true); }});
    t.push_back({d + "PrevNextFrame", 28, 48, [](Image& im) { Edge(im, true, true, true, false); }});
    t.push_back({d + "BackFrame", 52, 51, [](Image& im) { Edge(im, false, true, false, true); }});
    // Both sides get identical pictures under their own names, in three states. The page buttons
    // below have no selected state.
    for (const char* side : {"BtnLeft", "BtnRight"}) {
        t.push_back({d + side, 170, 24, [](Image& im) { Button(im, 0); }});
        t.push_back({d + side + "Hov", 170, 24, [](Image& im) { Button(im, 1); }});
        t.push_back({d + side + "Sel", 170, 24, [](Image& im) { Button(im, 2); }});
    }
    for (const char* page : {"BtnPrev", "BtnNext"}) {
        t.push_back({d + page, 20, 18, [](Image& im) { Button(im, 0); }});
        t.push_back({d + page + "Hov", 20, 18, [](Image& im) { Button(im, 1); }});
    }
    const char* const icons[6] = {"icon_own_losses", "icon_spent_ammunition", "icon_enemy_losses",
                                  "icon_crew_level_upgrades", "icon_medals", "icon_hero_rank_upgrades"};
    // The position in the array is the kind passed to PageIcon, so reordering the names changes
    // their tint and stroke count. The index is captured by value because the loop variable is
    // gone when the painter runs.
    for (int i = 0; i < 6; ++i) t.push_back({d + icons[i], 40, 40, [i](Image& im) { PageIcon(im, i); }});
    const std::string f = "Gui\\Fleet\\";
    t.push_back({f + "DevCatBox", 40, 40, [](Image& im) { Panel(im, kFace, kRim); }});
    // Left end, middle and right end of a strip: all three carry the top and bottom rims, and just
    // the ends close the sides, so the middle can repeat without seams.
    t.push_back({f + "DevCatLeft", 12, 40, [](Image& im) { Edge(im, true, true, true, false); }});
    t.push_back({f + "DevCatTile", 32, 40, [](Image& im) { Edge(im, true, true, false, false); }});
    t.push_back({f + "DevCatRight", 12, 40, [](Image& im) { Edge(im, true, true, false, true); }});
    return t;
}
