/*
 * Builds the list of star map and galaxy screen textures, each a name, a size and a painter that
 * draws it from simple shapes. StarMapTextures only records the painters; texgen's main later
 * creates an image of the listed size, runs the painter on it and writes the result without
 * smaller levels. Some painters scale with the image's width, while others use fixed pixel
 * positions and fit only the size they are listed with.
 */
#include "starmaptex.h"

#include <cmath>
#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }
const Rgba kWhite = C(1, 1, 1);
// White at zero alpha rather than black, so that filtering across a shape's edge does not mix a
// dark fringe into an icon that is tinted later.
const Rgba kClear = C(1, 1, 1, 0);
const Rgba kPipe = C(0.35f, 0.52f, 0.68f);
const Rgba kPanel = C(0.05f, 0.1f, 0.17f, 0.9f);
const Rgba kEdge = C(0.3f, 0.55f, 0.75f);

// Every kind icon has an opaque white core, so the centre pixel shows the
// tint exactly; the outline tells the kinds apart.
void KindShape(Image& im, int kind) {
    im.Fill(kClear);
    const float s = float(im.Width()), c = s / 2, r = s * 0.42f;
    switch (kind) {
        case 4: im.Glow(c, c, r, 1.0f, kWhite); break;                      // sun
        case 6: im.Ring(c, c, r * 0.75f, r * 0.95f, kWhite); break;          // ringed planet
        case 9: case 10:                                                   // asteroids
            // Steps of 1.3 radians come close to a fifth of a turn, which spreads the five rocks
            // around the centre. At 32 pixels they sit 9.4 from it with a radius of 2.2, just
            // clear of the core's 6.4.
            for (int i = 0; i < 5; ++i)
                im.Disc(c + r * 0.7f * std::cos(i * 1.3f), c + r * 0.7f * std::sin(i * 1.3f), s * 0.07f, kWhite);
            break;
        case 11: im.Ring(c, c, r * 0.6f, r * 0.8f, kWhite); break;          // gate
        case 12: im.Frame(c - r, c - r, c + r, c + r, s * 0.07f, kWhite); break;  // station
        case 13:                                                           // fleet
            im.Line(c - r, c + r * 0.6f, c, c - r, s * 0.07f, kWhite);
            im.Line(c, c - r, c + r, c + r * 0.6f, s * 0.07f, kWhite);
            break;
        case 15: im.Line(c, c - r, c, c + r, s * 0.05f, kWhite), im.Line(c - r, c, c + r, c, s * 0.05f, kWhite); break;
        // Kinds 1, 2, 3, 5, 7, 8 and 14 have no case of their own and share this plain ring.
        default: im.Ring(c, c, r * 0.8f, r, kWhite); break;
    }
    // Drawn last, so that the core covers whatever the shape put in the middle, such as the sun's
    // glow or the crossing lines of kind 15.
    im.Disc(c, c, s * 0.2f, kWhite);
}

void Badge(Image& im) {
    im.Fill(kClear);
    im.Disc(8, 8, 5.5f, kWhite);
}

void Marker(Image& im) {
    im.Fill(kClear);
    const float c = float(im.Width()) / 2;
    im.Ring(c, c, c - 5, c - 3, C(1, 1, 1, 0.9f));
    for (int i = 0; i < 4; ++i) {
        const float a = float(i) * 1.5707964f;
        // Four ticks a quarter turn apart, running outwards from the ring's rim. At 64 pixels the
        // ring ends 29 from the centre and a tick runs from 29 to 31.5, half a pixel short of the
        // image's edge.
        im.Line(c + (c - 3) * std::cos(a), c + (c - 3) * std::sin(a), c + (c - 0.5f) * std::cos(a),
                c + (c - 0.5f) * std::sin(a), 2.0f, kWhite);
    }
}

void SysIcon(Image& im) {
    im.Fill(kClear);
    const float c = float(im.Width()) / 2;
    im.Glow(c, c, c, 1.5f, C(1.0f, 0.85f, 0.5f, 1));
    // A round glow looks the same at every angle; this line across it, from x = 2 to 30 at 32
    // pixels, is what lets the icon's rotation be seen.
    im.Line(c - c + 2, c, c + c - 2, c, 1.5f, C(1, 1, 1, 0.8f));
}

void Plate(Image& im, bool selected) {
    im.Fill(kClear);
    // The marker sits at (127, 23) (selected: (120, 32)); the name plate
    // runs left of it under the name.
    const float y0 = selected ? 66.0f : 49.0f;
    // The plate is 16 pixels high in both forms and the selected one lies 17 lower, at 66 instead
    // of 49. The positions are pixels of the 256 x 128 texture.
    im.Box(20, y0, 156, y0 + 16, C(0.04f, 0.1f, 0.18f, 0.75f));
    im.Frame(20, y0, 156, y0 + 16, 1.0f, selected ? C(1.0f, 0.75f, 0.2f) : kEdge);
}

void Solid(Image& im, Rgba fill, Rgba edge) {
    im.Fill(fill);
    im.Frame(0, 0, float(im.Width()), float(im.Height()), 1.0f, edge);
}

void PipeV(Image& im) {
    im.Fill(kClear);
    // The pipe fills pixels 2 to 6 of the 8-pixel tile. PipeH and PipeCorner use the same band, so
    // a change of width here must be made in all three or the pieces no longer meet.
    im.Box(2, 0, 6, float(im.Height()), kPipe);
}

void PipeH(Image& im) {
    im.Fill(kClear);
    im.Box(0, 2, float(im.Width()), 6, kPipe);
}

void PipeCorner(Image& im) {
    im.Fill(kClear);
    // Both arms start at 2, which leaves the outer corner clear, and run to the bottom and right
    // edges. The colour is opaque, so the square where they overlap shows no darker patch.
    im.Box(2, 2, 6, float(im.Height()), kPipe);
    im.Box(2, 2, float(im.Width()), 6, kPipe);
}

// A command icon: a white glyph per command.
void CommandIcon(Image& im, int command) {
    im.Fill(kClear);
    const float s = float(im.Width()), c = s / 2;
    switch (command) {
        case 0: im.Frame(8, 6, s - 8, s - 6, 2, kWhite), im.Line(c, 6, c, s - 6, 1.5f, kWhite); break;
        case 1:
            // A triangle pointing right, filled row by row. At 32 pixels the rows go from 10 to
            // 21: row 15 is 7 pixels long, row 16 the longest at 8.4, row 21 only 1.4.
            for (float y = 10; y < s - 10; y += 1) im.Line(11, y, 11 + (y < c ? y - 10 : s - 10 - y) * 1.4f, y, 1, kWhite);
            break;
        case 2: case 3: case 4:
            im.Frame(9, 7, s - 9, s - 7, 2, kWhite);
            // One to three dots tell commands 2, 3 and 4 apart: command 4 runs i from 0 to 2 and
            // sets them at x = 12, 16 and 20.
            for (int i = 0; i <= command - 2; ++i) im.Disc(12 + 4.0f * float(i), c, 1.6f, kWhite);
            break;
        case 5: im.Line(8, s - 9, c, 8, 2.5f, kWhite), im.Line(c, 8, s - 8, s - 9, 2.5f, kWhite); break;
        case 6: im.Disc(c, c, 9, kWhite), im.Disc(c, c, 5, kClear), im.Disc(c, c, 2.5f, kWhite); break;
        default: im.Line(s - 9, c, 9, c, 2.5f, kWhite), im.Line(9, c, 15, c - 6, 2.5f, kWhite), im.Line(9, c, 15, c + 6, 2.5f, kWhite); break;
    }
}

}  // namespace

std::vector<PlanetTexture> StarMapTextures() {
    std::vector<PlanetTexture> t;
    t.push_back({"Icons\\Strategy\\kijeloles", 64, 64, Marker});
    t.push_back({"Icons\\Strategy\\sysicon", 32, 32, SysIcon});
    static const char* const kKinds[16] = {nullptr, "anomaly", "nebula", "alien", "sun", "globe", "ring_planet",
                                           "moon", "comet", "asteroida", "ast", "wormhole", "station", "fleet",
                                           "szonda", "navigation_point"};
    const std::string icons = "Gui\\StarMap\\Icons\\";
    // Starts at 1 because entry 0 is a null pointer, which must not be appended to a string. The
    // index is also the kind that KindShape switches on, so the order of the names matters.
    for (int k = 1; k < 16; ++k) {
        t.push_back({icons + kKinds[k] + "_32", 32, 32, [k](Image& im) { KindShape(im, k); }});
        t.push_back({icons + kKinds[k] + "_big", 64, 64, [k](Image& im) { KindShape(im, k); }});
    }
    for (const char* own : {"own_station_big", "enemy_station_big"})
        t.push_back({icons + own, 64, 64, [](Image& im) { KindShape(im, 12); }});
    for (const char* own : {"own_fleet_big", "enemy_fleet_big"})
        t.push_back({icons + own, 64, 64, [](Image& im) { KindShape(im, 13); }});
    for (const char* b : {"fleet_16", "station_16", "anomaly_16", "alien_16", "szonda_16", "wormhole_16",
                          "navigation_point_16"})
        t.push_back({icons + b, 16, 16, Badge});
    t.push_back({icons + "Galaxy_Big", 32, 32, [](Image& im) { KindShape(im, 4); }});

    const std::string sm = "Gui\\StarMap\\";
    t.push_back({sm + "TopLeft", 256, 32, [](Image& im) { Solid(im, kPanel, kEdge); }});
    t.push_back({sm + "TopLeft_End", 16, 32, [](Image& im) { Solid(im, kPanel, kEdge); }});
    t.push_back({sm + "TopRight", 256, 32, [](Image& im) { Solid(im, kPanel, kEdge); }});
    t.push_back({sm + "PipeTL", 8, 8, PipeCorner});
    t.push_back({sm + "PipeBL", 8, 8, PipeCorner});
    t.push_back({sm + "PipeBR", 8, 8, PipeCorner});
    t.push_back({sm + "PipeV", 8, 8, PipeV});
    t.push_back({sm + "PipeH", 8, 8, PipeH});
    for (const char* p : {"SolSysLeft", "SolSysTile", "SolSysRight"})
        t.push_back({sm + p, 16, 32, [](Image& im) { im.Fill(kPanel); }});
    for (const char* p : {"SolSysCapLeft", "SolSysCapTile", "SolSysCapRight"})
        t.push_back({sm + p, 8, 16, [](Image& im) { im.Fill(C(0.1f, 0.2f, 0.3f, 0.9f)); }});
    t.push_back({sm + "SolSysBtn", 64, 16, [](Image& im) { Solid(im, C(0.08f, 0.18f, 0.3f), kEdge); }});
    t.push_back({sm + "SolSysBtnHov", 64, 16, [](Image& im) { Solid(im, C(0.15f, 0.3f, 0.45f), kWhite); }});
    t.push_back({sm + "SolSysBtnSel", 64, 16, [](Image& im) { Solid(im, C(0.3f, 0.25f, 0.05f), kWhite); }});
    for (const char* p : {"CmdBarLeft", "CmdBarMid", "CmdBarRight"})
        t.push_back({sm + p, 16, 32, [](Image& im) { im.Fill(kPanel); }});
    t.push_back({sm + "CmdBtn", 32, 32, [](Image& im) { Solid(im, C(0.06f, 0.12f, 0.2f), kEdge); }});
    t.push_back({sm + "CmdBtnHov", 32, 32, [](Image& im) { Solid(im, C(0.12f, 0.24f, 0.38f), kWhite); }});
    t.push_back({sm + "CmdBtnDis", 32, 32, [](Image& im) { Solid(im, C(0.1f, 0.1f, 0.1f), C(0.3f, 0.3f, 0.3f)); }});
    static const char* const kCommands[8] = {"IconDiary", "IconMovie", "IconBrief", "IconBrief1",
                                             "IconBrief2", "IconFleetScr", "IconMission", "IconBack"};
    // The position in kCommands is the number CommandIcon switches on. It is captured by value,
    // since the painter runs long after this loop has ended.
    for (int c = 0; c < 8; ++c) t.push_back({sm + kCommands[c], 32, 32, [c](Image& im) { CommandIcon(im, c); }});

    const std::string gx = "Gui\\Galaxy\\";
    t.push_back({gx + "sys", 256, 128, [](Image& im) { Plate(im, false); }});
    t.push_back({gx + "syssel", 256, 128, [](Image& im) { Plate(im, true); }});
    for (const char* p : {"InfoTL", "InfoT", "InfoTR", "InfoL", "InfoR", "InfoBL", "InfoB", "InfoBR"})
        t.push_back({gx + p, 8, 8, [](Image& im) { Solid(im, kPanel, kEdge); }});
    // The middle piece has no edge, which would draw a grid wherever the piece is repeated.
    t.push_back({gx + "InfoM", 8, 8, [](Image& im) { im.Fill(kPanel); }});
    return t;
}
