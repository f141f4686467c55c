/*
 * Lists the fleet screen's textures as entries of name, size and paint function. The small
 * painters above FleetTextures each draw one kind of picture and take their measures from the
 * Image they get, so one painter serves several sizes. FleetTextures binds them to names through
 * lambdas that fix the look, scale or number. Panels, buttons and check boxes all rest on Piece,
 * which draws a rim only on the sides asked for.
 */
#include "fleettex.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }
// The colour is white although alpha is zero: mixing a clear pixel with a white one channel by
// channel then changes only the alpha, not the colour.
const Rgba kClear = C(1, 1, 1, 0);
const Rgba kWhite = C(1, 1, 1);
const Rgba kRim = C(0.36f, 0.52f, 0.68f);
const Rgba kRimBright = C(0.70f, 0.90f, 1.0f);
const Rgba kFace = C(0.04f, 0.10f, 0.18f, 0.85f);
const Rgba kFaceSel = C(0.05f, 0.30f, 0.45f, 0.9f);

// A panel piece: face with the rim on the named sides.
void Piece(Image& im, bool top, bool bottom, bool left, bool right, Rgba face, Rgba rim) {
    const float w = float(im.Width()), h = float(im.Height());
    // The rims are 2 thick and run 1 pixel inside the edge. Tiles that repeat sideways are asked
    // for without left and right, since a rim there would show as a bar at every join.
    im.Fill(face);
    if (top) im.Line(0, 1, w, 1, 2, rim);
    if (bottom) im.Line(0, h - 1, w, h - 1, 2, rim);
    if (left) im.Line(1, 0, 1, h, 2, rim);
    if (right) im.Line(w - 1, 0, w - 1, h, 2, rim);
}

void Knot(Image& im) {
    im.Fill(kClear);
    const float c = float(im.Width()) / 2;
    im.Disc(c, float(im.Height()) / 2, c - 1, kRim);
    // The dark disc goes on second and leaves a ring of the first one visible. At 16 pixels the
    // radii are 7 and 4, so the ring is 3 wide.
    im.Disc(c, float(im.Height()) / 2, c - 4, C(0.1f, 0.2f, 0.3f));
}

// A button: a rounded face, brighter when hovered, lit when selected.
void Button(Image& im, int look) {
    // Look 0 is plain, 1 hovered and 2 selected; any value but 0 also gets the bright rim below.
    const Rgba face = look == 2 ? kFaceSel : look == 1 ? C(0.08f, 0.18f, 0.28f, 0.9f) : kFace;
    Piece(im, true, true, true, true, face, look ? kRimBright : kRim);
}

// A ship seen from above: a wedge with engines, its size by the class.
void ShipIcon(Image& im, float scale) {
    im.Fill(kClear);
    const float w = float(im.Width()), h = float(im.Height()), cx = w / 2, cy = h / 2;
    // Here l is half the hull's length, and s serves both as the hull's thickness and as half the
    // length of the crossbar. The Corvette, 96 x 40 at scale 0.8, gets l = 34.56 and s = 11.2, so
    // its hull runs from x 13.44 to 82.56. The engine disc sits at the left end.
    const float l = w * 0.45f * scale, s = h * 0.35f * scale;
    im.Line(cx - l, cy, cx + l, cy, s, C(0.75f, 0.85f, 0.95f));
    im.Line(cx - l * 0.6f, cy - s, cx - l * 0.6f, cy + s, 3, C(0.6f, 0.7f, 0.8f));
    im.Disc(cx - l, cy, s * 0.35f, C(0.4f, 0.8f, 1.0f));
}

void Spot(Image& im) {
    im.Fill(kClear);
    const float c = float(im.Width()) / 2;
    im.Glow(c, c, c, 1.5f, C(0.6f, 0.9f, 1.0f));
    im.Disc(c, c, 2, kWhite);
}

void Box(Image& im, bool filled) {
    im.Fill(kClear);
    const float w = float(im.Width()), h = float(im.Height());
    im.Frame(0.5f, 0.5f, w - 0.5f, h - 0.5f, 1, kWhite);
    // The fill starts 2 pixels in, which leaves a gap inside the frame: in a 10 pixel box it
    // covers 2 to 8.
    if (filled) im.Box(2, 2, w - 2, h - 2, kWhite);
}

// A device picture: a coloured emblem with a stripe per picture.
void DevicePicture(Image& im, int n) {
    im.Fill(C(0.02f, 0.05f, 0.1f, 0.8f));
    const float w = float(im.Width()), h = float(im.Height());
    // Red repeats every 4 pictures and blue every 5, so a pair of shades comes back only after 20.
    // Picture 6 gets red 0.6 and blue 0.8.
    const Rgba c = C(0.3f + 0.15f * float(n % 4), 0.5f, 0.9f - 0.1f * float(n % 5));
    im.Ring(w / 2, h / 2, h * 0.25f, h * 0.35f, c);
    im.Line(w * 0.2f, h * 0.8f, w * 0.8f, h * 0.2f, 3, c);
}

void Check(Image& im, bool cross, bool hover) {
    Piece(im, true, true, true, true, hover ? kFaceSel : kFace, hover ? kRimBright : kRim);
    if (cross) {
        const float s = float(im.Width());
        im.Line(3, 3, s - 3, s - 3, 2.5f, kWhite);
        im.Line(s - 3, 3, 3, s - 3, 2.5f, kWhite);
    }
}

// Medal n: a ribbon in one of five colours and a star disc.
void Medal(Image& im, int n) {
    im.Fill(kClear);
    const float w = float(im.Width()), h = float(im.Height());
    static const Rgba kRibbons[5] = {C(0.8f, 0.2f, 0.2f), C(0.2f, 0.4f, 0.9f), C(0.2f, 0.7f, 0.3f),
                                     C(0.8f, 0.6f, 0.1f), C(0.6f, 0.3f, 0.8f)};
    // The remainder keeps the index inside the table for any n from 0 up; a negative n would index
    // before its start.
    im.Box(w * 0.3f, 2, w * 0.7f, h * 0.45f, kRibbons[n % 5]);
    im.Disc(w / 2, h * 0.65f, w * 0.28f, C(0.9f, 0.75f, 0.3f));
    // The inner disc grows by 0, 1 or 2 pixels with n. At width 32 its radius is 3.84 to 5.84,
    // always inside the outer disc's 8.96.
    im.Disc(w / 2, h * 0.65f, w * 0.12f + float(n % 3), C(1.0f, 0.95f, 0.7f));
}

}  // namespace

std::vector<PlanetTexture> FleetTextures() {
    std::vector<PlanetTexture> t;
    const std::string f = "Gui\\Fleet\\";
    for (const char* k : {"KnotTL", "KnotTR", "KnotV", "KnotBL"}) t.push_back({f + k, 16, 16, Knot});
    t.push_back({f + "UCTTLLeft", 16, 24, [](Image& im) { Piece(im, true, true, true, false, kFace, kRim); }});
    t.push_back({f + "UCTTLTile", 16, 24, [](Image& im) { Piece(im, true, true, false, false, kFace, kRim); }});
    t.push_back({f + "UCTTLRight", 16, 24, [](Image& im) { Piece(im, true, true, false, true, kFace, kRim); }});
    t.push_back({f + "BackBtn", 128, 24, [](Image& im) { Button(im, 0); }});
    t.push_back({f + "BackBtnHov", 128, 24, [](Image& im) { Button(im, 1); }});
    for (int sel = 0; sel < 2; ++sel) {
        const std::string s = sel ? "_Sel" : "";
        const Rgba face = sel ? kFaceSel : kFace, rim = sel ? kRimBright : kRim;
        t.push_back({f + "UCLeft" + s, 16, 84, [face, rim](Image& im) { Piece(im, true, true, true, false, face, rim); }});
        t.push_back({f + "UCTile" + s, 16, 84, [face, rim](Image& im) { Piece(im, true, true, false, false, face, rim); }});
        t.push_back({f + "UCRight" + s, 16, 84, [face, rim](Image& im) { Piece(im, true, true, false, true, face, rim); }});
    }
    t.push_back({f + "SkillPtAvail", 16, 16, [](Image& im) {
                     im.Fill(kClear);
                     im.Disc(8, 8, 6, C(0.95f, 0.75f, 0.1f));
                 }});
    t.push_back({f + "ShipIcons\\Corvette", 96, 40, [](Image& im) { ShipIcon(im, 0.8f); }});
    t.push_back({f + "ShipIcons\\Frigate", 120, 44, [](Image& im) { ShipIcon(im, 1.0f); }});
    t.push_back({f + "ShipIcons\\Hauler", 110, 44, [](Image& im) { ShipIcon(im, 0.9f); }});
    t.push_back({f + "SlotSpot", 16, 16, Spot});
    t.push_back({f + "PageBtnBkg", 256, 32, [](Image& im) { Piece(im, true, false, true, true, kFace, kRim); }});
    // The order has to match Button's look numbers, because the index l picks the name's ending
    // and is also passed on as the look.
    const char* const looks[3] = {"", "Hov", "Sel"};
    for (int l = 0; l < 3; ++l)
        for (const char* side : {"PageBtnLeft", "PageBtnRight", "SIBtnLeft", "SIBtnRight"})
            t.push_back({f + side + looks[l], 112, 24, [l](Image& im) { Button(im, l); }});
    t.push_back({f + "Box0", 10, 10, [](Image& im) { Box(im, false); }});
    t.push_back({f + "Box1", 10, 10, [](Image& im) { Box(im, true); }});
    int n = 0;
    for (const char* pic : {"light_laser", "heavy_laser", "rocket", "shield", "main_engine", "energy_cell",
                            "ByCiv\\Concord_normal_weapon", "ByCiv\\Concord_normal_shield", "ByCiv\\Kesh_normal_weapon"}) {
        // Each painter needs its own number, so the count is copied before capture. A picture
        // inserted in the middle shifts the colours of those after it.
        const int k = n++;
        t.push_back({f + "Pic\\" + pic, 128, 64, [k](Image& im) { DevicePicture(im, k); }});
    }
    const char* const parts[9] = {"TL", "TM", "TR", "ML", "MM", "MR", "BL", "BM", "BR"};
    for (int i = 0; i < 9; ++i) {
        // The names run row by row, so i = 5, "MR", gives row 1 and column 2 and gets a right rim
        // only; "MM" gets none.
        const int row = i / 3, col = i % 3;
        t.push_back({f + "ShipInfo" + parts[i], 16, 16, [row, col](Image& im) {
                         Piece(im, row == 0, row == 2, col == 0, col == 2, C(0.03f, 0.07f, 0.12f, 0.75f), kRim);
                     }});
    }
    t.push_back({f + "SkCB", 16, 16, [](Image& im) { Check(im, false, false); }});
    t.push_back({f + "SkCBHov", 16, 16, [](Image& im) { Check(im, false, true); }});
    // The crossed box is painted with the hover colours too, so it stands out from the plain one
    // by face and rim as well.
    t.push_back({f + "SkCBX", 16, 16, [](Image& im) { Check(im, true, true); }});
    t.push_back({f + "Medals\\MedalNorm", 40, 48, [](Image& im) { Piece(im, true, true, true, true, kFace, kRim); }});
    t.push_back({f + "Medals\\MedalHov", 40, 48, [](Image& im) { Piece(im, true, true, true, true, kFace, kRimBright); }});
    t.push_back({f + "Medals\\MedalSel", 40, 48, [](Image& im) { Piece(im, true, true, true, true, kFaceSel, kRimBright); }});
    for (int m = 1; m <= 20; ++m) {
        char name[16];
        // The number is padded to two digits, so medal 1 is named "01". The same m picks the
        // ribbon and the disc size in Medal.
        std::snprintf(name, sizeof name, "%02d", m);
        t.push_back({f + "Medals\\" + name, 32, 40, [m](Image& im) { Medal(im, m); }});
    }
    return t;
}
