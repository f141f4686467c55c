/*
 * Lists the textures of the game setup screen, plus two ship pictures in a fleet folder, as
 * entries of name, size and paint function. The painters above GameSetupTextures clear the image
 * and then draw one shape scaled to it: a band, arrow, button, tab or ship. The lambdas choose the
 * variant, by flags for bands and arrows and by a light value from 0 to 1 for buttons and tabs.
 */
#include "gamesetuptex.h"

#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

const Rgba kRim = C(0.36f, 0.52f, 0.68f);
const Rgba kRimHot = C(0.0f, 0.71f, 0.93f);

// A dark band with a light rim on top and bottom; closed at the left or
// right end when asked.
void PaintBand(Image& im, bool hover, bool closeLeft, bool closeRight) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    im.Box(0, 0, w, h, hover ? C(0.1f, 0.3f, 0.45f, 0.9f) : C(0.05f, 0.14f, 0.24f, 0.9f));
    const Rgba rim = hover ? kRimHot : kRim;
    im.Line(0, 0.5f, w, 0.5f, 1, rim);
    im.Line(0, h - 0.5f, w, h - 0.5f, 1, rim);
    // Only the end pieces are closed. A left piece, any number of tiles and a right piece
    // therefore read as one bar with a continuous rim.
    if (closeLeft) im.Line(0.5f, 0, 0.5f, h, 1, rim);
    if (closeRight) im.Line(w - 0.5f, 0, w - 0.5f, h, 1, rim);
}

// A small white triangle pointing up or down.
void PaintArrow(Image& im, bool up) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    for (float k = 0; k < h * 0.6f; k += 0.5f) {
        const float half = k * 0.7f;
        const float y = up ? h * 0.2f + k : h * 0.8f - k;
        im.Line(w / 2 - half, y, w / 2 + half, y, 1, C(1, 1, 1));
    }
}

// A button face: a rounded panel with a rim, brighter when hovered or
// chosen.
void PaintButton(Image& im, float light) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    // Light blends the face linearly from (0.05, 0.15, 0.25) at 0 to (0.20, 0.40, 0.55) at 1,
    // while the rim switches in one step above 0.5.
    im.Box(1, 1, w - 1, h - 1, C(0.05f + 0.15f * light, 0.15f + 0.25f * light, 0.25f + 0.3f * light, 0.9f));
    im.Frame(0.5f, 0.5f, w - 0.5f, h - 0.5f, 1, light > 0.5f ? kRimHot : kRim);
}

// A tab: open at the bottom, slanted sides.
void PaintTab(Image& im, float light) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    for (float y = 0; y < h; y += 1) {
        // The inset shrinks row by row: at height 24 it is 9.6 at the top and 0.4 in the last row.
        // The rim lines below use the same factor 0.4 and must change with it to stay on the
        // slant.
        const float inset = (h - y) * 0.4f;
        im.Box(inset, y, w - inset, y + 1, C(0.05f + 0.2f * light, 0.15f + 0.3f * light, 0.3f + 0.3f * light, 0.9f));
    }
    const Rgba rim = light > 0.5f ? kRimHot : kRim;
    im.Line(h * 0.4f, 0.5f, w - h * 0.4f, 0.5f, 1, rim);
    im.Line(0, h, h * 0.4f, 0, 1, rim);
    im.Line(w, h, w - h * 0.4f, 0, 1, rim);
}

// A ship seen from above: a hull, wings and engine glow, in the class's
// colours.
void PaintShip(Image& im, Rgba hull, float wingSpan) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(C(0, 0, 0, 0));
    im.Glow(w * 0.15f, h / 2, h * 0.3f, 2, C(0.4f, 0.7f, 1.0f, 0.8f));
    im.Line(w * 0.12f, h / 2, w * 0.92f, h / 2, h * 0.22f, hull);
    // The wings sweep back to the left, and wingSpan is their reach as a share of the height. At
    // height 32 a span of 0.35 puts the tips 11.2 pixels from the middle, at y 4.8 and 27.2; above
    // 0.5 they would leave the picture.
    im.Line(w * 0.35f, h / 2, w * 0.2f, h / 2 - h * wingSpan, 3, hull);
    im.Line(w * 0.35f, h / 2, w * 0.2f, h / 2 + h * wingSpan, 3, hull);
    im.Disc(w * 0.75f, h / 2, h * 0.08f, C(0.8f, 0.9f, 1.0f));
}

}  // namespace

std::vector<PlanetTexture> GameSetupTextures() {
    std::vector<PlanetTexture> t;
    const std::string dir = "Gui\\MP\\GameOptions\\";
    t.push_back({dir + "DescTitle", 114, 22, [](Image& im) { PaintBand(im, false, true, true); }});
    // The category bar has one look only and uses the hover colours for it, which sets it off from
    // the plain item rows.
    t.push_back({dir + "GameCatLeft", 16, 24, [](Image& im) { PaintBand(im, true, true, false); }});
    t.push_back({dir + "GameCatTile", 32, 24, [](Image& im) { PaintBand(im, true, false, false); }});
    t.push_back({dir + "GameCatRight", 24, 24, [](Image& im) { PaintBand(im, true, false, true); }});
    t.push_back({dir + "GameCatBtn", 14, 14, [](Image& im) { PaintButton(im, 0); }});
    t.push_back({dir + "GameCatBtnHov", 14, 14, [](Image& im) { PaintButton(im, 1); }});
    t.push_back({dir + "ArrowUp", 12, 10, [](Image& im) { PaintArrow(im, true); }});
    t.push_back({dir + "ArrowDown", 12, 10, [](Image& im) { PaintArrow(im, false); }});
    for (bool hover : {false, true}) {
        const std::string h = hover ? "Hov" : "";
        t.push_back({dir + "ItemLeft" + h, 16, 24, [hover](Image& im) { PaintBand(im, hover, true, false); }});
        t.push_back({dir + "ItemTile" + h, 32, 24, [hover](Image& im) { PaintBand(im, hover, false, false); }});
        t.push_back({dir + "ItemRight" + h, 16, 24, [hover](Image& im) { PaintBand(im, hover, false, true); }});
    }
    for (const char* team : {"A", "B"}) {
        t.push_back({dir + "TabTeam" + team, 96, 24, [](Image& im) { PaintTab(im, 0); }});
        // A light of 0.6 lies above the 0.5 limit in PaintTab, so a hovered tab gets the hot rim
        // but a darker face than the selected one.
        t.push_back({dir + "TabTeam" + team + "Hov", 96, 24, [](Image& im) { PaintTab(im, 0.6f); }});
        t.push_back({dir + "TabTeam" + team + "Sel", 96, 24, [](Image& im) { PaintTab(im, 1); }});
    }
    t.push_back({dir + "BtnSettings", 160, 28, [](Image& im) { PaintButton(im, 0); }});
    t.push_back({dir + "BtnSettingsHov", 160, 28, [](Image& im) { PaintButton(im, 1); }});
    // These two names are written out in full because they do not lie below dir.
    t.push_back({"Gui\\Fleet\\ShipPictures\\Corvette", 64, 32,
                 [](Image& im) { PaintShip(im, C(0.75f, 0.8f, 0.85f), 0.35f); }});
    t.push_back({"Gui\\Fleet\\ShipPictures\\Frigate", 64, 32,
                 [](Image& im) { PaintShip(im, C(0.85f, 0.6f, 0.4f), 0.45f); }});
    return t;
}
