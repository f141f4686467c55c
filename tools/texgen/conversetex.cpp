/*
 * Builds a list of named textures, each with its size and a function that paints it later, so
 * nothing is drawn while the list is made. PaintTile serves the frame pieces and PaintButton the
 * buttons, while the small icons are drawn in place. Because painters outlive the call that lists
 * them, they hold copies of the values they need.
 */
#include "conversetex.h"

#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

// A frame tile: a translucent fill with a rim on the sides given by dx, dy
// (-1 left/top, 1 right/bottom, 0 none).
void PaintTile(Image& im, int dx, int dy, Rgba fill, Rgba rim) {
    const float w = float(im.Width()), h = float(im.Height());
    // Fill covers the whole image, so it must come before the rim lines. A corner tile gets two
    // lines, an edge tile one and the centre tile none.
    im.Fill(fill);
    if (dx < 0) im.Line(1.5f, 0, 1.5f, h, 3, rim);
    if (dx > 0) im.Line(w - 1.5f, 0, w - 1.5f, h, 3, rim);
    if (dy < 0) im.Line(0, 1.5f, w, 1.5f, 3, rim);
    if (dy > 0) im.Line(0, h - 1.5f, w, h - 1.5f, 3, rim);
}

// Hovering changes the colours alone; box and frame keep their place, so swapping the two images
// does not make the button jump.
void PaintButton(Image& im, bool hover) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    im.Box(0, 0, w, h, hover ? C(0.3f, 0.5f, 0.7f, 0.95f) : C(0.1f, 0.18f, 0.28f, 0.95f));
    im.Frame(0.5f, 0.5f, w - 0.5f, h - 0.5f, 1, hover ? C(0.7f, 0.9f, 1.0f) : C(0.4f, 0.6f, 0.8f));
}

}  // namespace

std::vector<PlanetTexture> ConverseTextures() {
    std::vector<PlanetTexture> t;
    // One position in the frame, with the tile's name in both sets. Sharing dx and dy keeps the
    // rims of the friendly and enemy tiles on the same sides.
    struct Piece {
        const char* friendly;
        const char* enemy;
        int dx, dy;
    };
    static const Piece kPieces[] = {
        {"uzenetpanel_felso_bal_tile", "panel_felso_bal_tile", -1, -1},
        {"uzenetpanel_felso_kozep_tile", "panel_felso_kozep_tile", 0, -1},
        {"uzenetpanel_felso_jobb_tile", "panel_felso_jobb_tile", 1, -1},
        {"uzenetpanel_kozepso_bal_tile", "panel_kozep_bal_tile", -1, 0},
        {"uzenetpanel_kozepso_kozep_tile", "panel_kozep_kozep_tile", 0, 0},
        {"uzenetpanel_kozepso_jobb_tile", "panel_kozep_jobb_tile", 1, 0},
        {"uzenetpanel_also_bal_tile", "panel_also_bal_tile", -1, 1},
        {"uzenetpanel_also_kozep_tile", "panel_also_kozep_tile", 0, 1},
        {"uzenetpanel_also_jobb_tile", "panel_also_jobb_tile", 1, 1},
    };
    for (const Piece& p : kPieces) {
        t.push_back({std::string("Gui\\Dialog\\") + p.friendly, 16, 16, [p](Image& im) {
                         PaintTile(im, p.dx, p.dy, C(0.03f, 0.07f, 0.13f, 0.88f), C(0.36f, 0.52f, 0.68f));
                     }});
        t.push_back({std::string("Gui\\Dialog\\") + p.enemy, 16, 16, [p](Image& im) {
                         PaintTile(im, p.dx, p.dy, C(0.12f, 0.07f, 0.03f, 0.88f), C(0.67f, 0.55f, 0.43f));
                     }});
    }
    // Locals of this function, so the painters below capture them by value; a reference would
    // dangle once the list is returned.
    const Rgba fill = C(0.04f, 0.08f, 0.12f, 0.9f), rim = C(0.82f, 0.62f, 0.0f);
    t.push_back({"Gui\\Tutorial\\BkgC", 32, 32, [=](Image& im) { PaintTile(im, -1, -1, fill, rim); }});
    t.push_back({"Gui\\Tutorial\\BkgH", 32, 32, [=](Image& im) { PaintTile(im, 0, -1, fill, rim); }});
    t.push_back({"Gui\\Tutorial\\BkgV", 32, 32, [=](Image& im) { PaintTile(im, -1, 0, fill, rim); }});
    t.push_back({"Gui\\Tutorial\\BkgI", 32, 32, [=](Image& im) { im.Fill(fill); }});
    t.push_back({"Gui\\Tutorial\\BtnsBkg", 294, 24, [=](Image& im) { PaintTile(im, 0, 1, fill, rim); }});
    // Each name yields a plain image and one with "hov" appended. Both kinds are painted alike, so
    // the pictures do not tell next from close.
    for (const char* kind : {"btnnext", "btnclose"}) {
        t.push_back({std::string("Gui\\Tutorial\\") + kind, 40, 20, [](Image& im) { PaintButton(im, false); }});
        t.push_back({std::string("Gui\\Tutorial\\") + kind + "hov", 40, 20, [](Image& im) { PaintButton(im, true); }});
    }
    t.push_back({"Gui\\Tutorial\\arrowsright", 16, 16, [](Image& im) {
                     im.Fill(C(0, 0, 0, 0));
                     // Vertical strokes that shorten to the right form a solid triangle: at k = 0
                     // the stroke at x = 4 runs from y = 2 to 14, and at k = 5.5 the one at x =
                     // 9.5 runs from 7.5 to 8.5. Half-pixel steps leave no gaps between them.
                     for (float k = 0; k < 6; k += 0.5f) im.Line(4 + k, 8 - (6 - k), 4 + k, 8 + (6 - k), 1, C(1, 1, 1));
                 }});
    t.push_back({"Gui\\Tutorial\\X", 16, 16, [](Image& im) {
                     im.Fill(C(0, 0, 0, 0));
                     im.Line(3, 3, 13, 13, 2, C(1, 1, 1));
                     im.Line(13, 3, 3, 13, 2, C(1, 1, 1));
                 }});
    return t;
}
