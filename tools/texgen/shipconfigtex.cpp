#include "shipconfigtex.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }
const Rgba kClear = C(1, 1, 1, 0);
const Rgba kWhite = C(1, 1, 1);
const Rgba kRim = C(0.36f, 0.52f, 0.68f);
const Rgba kRimBright = C(0.70f, 0.90f, 1.0f);
const Rgba kRimGrey = C(0.47f, 0.47f, 0.47f);
const Rgba kFace = C(0.04f, 0.10f, 0.18f, 0.85f);
const Rgba kFaceSel = C(0.05f, 0.30f, 0.45f, 0.9f);
const Rgba kFaceGrey = C(0.12f, 0.12f, 0.12f, 0.8f);

// A band piece: face with the rim on the named sides.
void Piece(Image& im, bool left, bool right, Rgba face, Rgba rim) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(face);
    im.Line(0, 1, w, 1, 2, rim);
    im.Line(0, h - 1, w, h - 1, 2, rim);
    if (left) im.Line(1, 0, 1, h, 2, rim);
    if (right) im.Line(w - 1, 0, w - 1, h, 2, rim);
}

// The category icons are white marks (the game tints them): each kind of
// device gets a shape of its own so that the categories tell apart.
void CategoryIcon(Image& im, int row) {
    im.Fill(kClear);
    const float s = float(im.Width()), c = s / 2, lw = std::max(1.5f, s / 12);
    switch (row) {
        case 0: case 1: case 2: case 3: {  // weapons: barrels, more for heavier kinds
            const int barrels = row + 1;
            for (int b = 0; b < barrels; ++b) {
                const float y = s * (0.3f + 0.4f * float(b) / float(std::max(1, barrels - 1 + (barrels == 1))));
                im.Line(s * 0.15f, barrels == 1 ? c : y, s * 0.85f, barrels == 1 ? c : y, lw, kWhite);
            }
            im.Disc(s * 0.2f, c, s * 0.14f, kWhite);
            break;
        }
        case 4: case 5:  // shields: rings, a double one for the fort shield
            im.Ring(c, c, s * 0.30f, s * 0.30f + lw, kWhite);
            if (row == 5) im.Ring(c, c, s * 0.40f, s * 0.40f + lw, kWhite);
            break;
        case 6: case 7: case 8:  // generators and cells: boxes with bolts
            im.Frame(s * 0.2f, s * 0.25f, s * 0.8f, s * 0.75f, lw, kWhite);
            im.Line(s * 0.55f, s * 0.3f, s * 0.45f, s * 0.5f, lw, kWhite);
            im.Line(s * 0.45f, s * 0.5f, s * 0.55f, s * 0.7f, lw, kWhite);
            if (row >= 7) im.Box(s * 0.8f, s * 0.4f, s * 0.9f, s * 0.6f, kWhite);
            if (row == 8) im.Box(s * 0.1f, s * 0.4f, s * 0.2f, s * 0.6f, kWhite);
            break;
        case 9:  // turning: an arc with a head
            im.Ring(c, c, s * 0.28f, s * 0.28f + lw, kWhite);
            im.Disc(s * 0.78f, c, s * 0.1f, kWhite);
            break;
        case 10:  // scanner: a dish and its beam
            im.Disc(c, c, s * 0.12f, kWhite);
            im.Ring(c, c, s * 0.32f, s * 0.32f + lw, kWhite);
            im.Line(c, c, s * 0.85f, s * 0.15f, lw, kWhite);
            break;
        default: {  // engines: nozzles, one more per kind
            const int nozzles = row - 10;
            for (int n = 0; n < nozzles; ++n) {
                const float y = s * (0.2f + 0.6f * (float(n) + 0.5f) / float(nozzles));
                im.Line(s * 0.2f, y, s * 0.65f, y, lw * 1.5f, kWhite);
                im.Disc(s * 0.75f, y, s * 0.08f, kWhite);
            }
            break;
        }
    }
}

void Arrow(Image& im, bool up) {
    im.Fill(kClear);
    const float w = float(im.Width()), h = float(im.Height());
    const float tip = up ? 2.0f : h - 2, base = up ? h - 2 : 2.0f;
    im.Line(1, base, w / 2, tip, 2, kWhite);
    im.Line(w / 2, tip, w - 1, base, 2, kWhite);
}

void Frame(Image& im, Rgba face, Rgba rim) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(face);
    im.Frame(0.5f, 0.5f, w - 0.5f, h - 0.5f, 1.5f, rim);
}

void Trash(Image& im) {
    im.Fill(kClear);
    const float s = float(im.Width());
    im.Line(s * 0.2f, s * 0.25f, s * 0.8f, s * 0.25f, 1.5f, kWhite);
    im.Frame(s * 0.28f, s * 0.3f, s * 0.72f, s * 0.85f, 1.5f, kWhite);
    im.Line(s * 0.5f, s * 0.4f, s * 0.5f, s * 0.75f, 1, kWhite);
}

void Wrench(Image& im) {
    im.Fill(kClear);
    const float s = float(im.Width());
    im.Line(s * 0.25f, s * 0.75f, s * 0.65f, s * 0.35f, 2, kWhite);
    im.Ring(s * 0.7f, s * 0.3f, s * 0.1f, s * 0.2f, kWhite);
}

}  // namespace

std::vector<PlanetTexture> ShipConfigTextures() {
    std::vector<PlanetTexture> t;
    const std::string f = "Gui\\Fleet\\";
    // The icon ids of the device categories, in table order.
    static const char* const kIcons[15] = {
        "normal_weapon", "heavy_weapon",    "siege_weapon",  "special_weapons", "normal_shield",
        "fort_shield",   "weapon_generator", "other_generator", "energy_cell",   "turn_support",
        "science_scanner", "main_engine",   "secondary_engine", "special_engine", "IP_engine"};
    for (int i = 0; i < 15; ++i) {
        t.push_back({f + "Icons\\" + kIcons[i], 32, 32, [i](Image& im) { CategoryIcon(im, i); }});
        t.push_back({f + "Icons\\" + kIcons[i] + "_sm", 16, 16, [i](Image& im) { CategoryIcon(im, i); }});
    }
    // Device list rows: 16 high, the category rows 32 with the box beside.
    struct Look {
        const char* suffix;
        Rgba face, rim;
    };
    const Look rowLooks[3] = {{"", kFace, kRim}, {"Sel", kFaceSel, kRimBright}, {"_Grey", kFaceGrey, kRimGrey}};
    for (const Look& l : rowLooks) {
        const Rgba face = l.face, rim = l.rim;
        t.push_back({f + "DevLeft" + l.suffix, 8, 16, [face, rim](Image& im) { Piece(im, true, false, face, rim); }});
        t.push_back({f + "DevTile" + l.suffix, 16, 16, [face, rim](Image& im) { Piece(im, false, false, face, rim); }});
        t.push_back({f + "DevRight" + l.suffix, 8, 16, [face, rim](Image& im) { Piece(im, false, true, face, rim); }});
    }
    // The category rows' plain pieces and box (DevCatLeft/Tile/Right,
    // DevCatBox, 40 high) come with the debriefing's textures; the selected
    // pieces match their sizes.
    t.push_back({f + "DevCatLeftSel", 12, 40, [](Image& im) { Piece(im, true, false, kFaceSel, kRimBright); }});
    t.push_back({f + "DevCatTileSel", 32, 40, [](Image& im) { Piece(im, false, false, kFaceSel, kRimBright); }});
    t.push_back({f + "DevCatRightSel", 12, 40, [](Image& im) { Piece(im, false, true, kFaceSel, kRimBright); }});
    t.push_back({f + "ArrowUp", 12, 8, [](Image& im) { Arrow(im, true); }});
    t.push_back({f + "ArrowDown", 12, 8, [](Image& im) { Arrow(im, false); }});
    // The stock's header band and right edge. The right piece carries the
    // two repair buttons (at 106 and 150 from its left end, 40 wide) and,
    // 220 from its right end, the resource points line: 435 wide, so that
    // the line starts right of the buttons. With the 6 pixel left end the
    // two fill the stock of a 1024 wide screen.
    t.push_back({f + "DevicesTL", 6, 48, [](Image& im) { Piece(im, true, false, kFace, kRim); }});
    t.push_back({f + "DevicesTTile", 16, 48, [](Image& im) { Piece(im, false, false, kFace, kRim); }});
    t.push_back({f + "DevicesTRight", 435, 48, [](Image& im) { Piece(im, false, true, kFace, kRim); }});
    t.push_back({f + "DevicesTRightMP", 435, 48, [](Image& im) { Piece(im, false, true, kFace, kRimBright); }});
    t.push_back({f + "DevicesRight", 4, 16, [](Image& im) {
                     im.Fill(kClear);
                     im.Line(2, 0, 2, float(im.Height()), 2, kRim);
                 }});
    const Look buttonLooks[3] = {{"", kFace, kRim}, {"Hov", C(0.08f, 0.18f, 0.28f, 0.9f), kRimBright},
                                 {"Sel", kFaceSel, kRimBright}};
    for (const Look& l : buttonLooks) {
        const Rgba face = l.face, rim = l.rim;
        t.push_back({f + "DevBtnLeft" + l.suffix, 40, 24, [face, rim](Image& im) { Frame(im, face, rim); }});
    }
    t.push_back({f + "HullRepairIcon", 16, 16, Wrench});
    t.push_back({f + "DevRepairIcon", 16, 16, [](Image& im) {
                     Wrench(im);
                     im.Frame(1, 1, 15, 15, 1, kWhite);
                 }});
    // Slot cards: a blue and a grey band, 52 high, and their buttons.
    for (int grey = 0; grey < 2; ++grey) {
        const std::string colour = grey ? "Grey" : "Blue";
        for (int hov = 0; hov < 2; ++hov) {
            const Rgba face = grey ? kFaceGrey : hov ? kFaceSel : kFace;
            const Rgba rim = grey ? kRimGrey : hov ? kRimBright : kRim;
            const std::string h = hov ? "Hov" : "";
            t.push_back({f + "SlotBkg" + colour + "L" + h, 8, 52, [face, rim](Image& im) { Piece(im, true, false, face, rim); }});
            t.push_back({f + "SlotBkg" + colour + "M" + h, 16, 52, [face, rim](Image& im) { Piece(im, false, false, face, rim); }});
            t.push_back({f + "SlotBkg" + colour + "R" + h, 8, 52, [face, rim](Image& im) { Piece(im, false, true, face, rim); }});
            t.push_back({f + "SlotBkgMP" + colour + "R" + h, 8, 52, [face, rim](Image& im) { Piece(im, false, true, face, rim); }});
        }
        const char* const states[4] = {"", "Hov", "Sel", "SelHov"};
        for (int s = 0; s < 4; ++s) {
            const Rgba face = grey ? kFaceGrey : s >= 2 ? kFaceSel : kFace;
            const Rgba rim = grey ? kRimGrey : (s & 1) ? kRimBright : kRim;
            t.push_back({f + "SlotBtn" + (grey ? "Grey" : "") + states[s], 22, 22,
                         [face, rim](Image& im) { Frame(im, face, rim); }});
        }
    }
    t.push_back({f + "TrashIcon", 16, 16, Trash});
    t.push_back({f + "IconSlotRepair", 16, 16, Wrench});
    // Squadron cards: the slot cards' bands in their own names.
    for (int grey = 0; grey < 2; ++grey)
        for (int hov = 0; hov < 2; ++hov) {
            const Rgba face = grey ? kFaceGrey : hov ? kFaceSel : kFace;
            const Rgba rim = grey ? kRimGrey : hov ? kRimBright : kRim;
            const std::string name = f + "SquadronSlot" + (grey ? "Grey" : "Blue");
            const std::string h = hov ? "Hov" : "";
            t.push_back({name + "L" + h, 8, 52, [face, rim](Image& im) { Piece(im, true, false, face, rim); }});
            t.push_back({name + "M" + h, 16, 52, [face, rim](Image& im) { Piece(im, false, false, face, rim); }});
            t.push_back({name + "R" + h, 8, 52, [face, rim](Image& im) { Piece(im, false, true, face, rim); }});
        }
    // The squadron stock rows' boxes, where the boat's picture sits.
    t.push_back({f + "DevBox", 28, 32, [](Image& im) { Frame(im, kFace, kRim); }});
    t.push_back({f + "DevBoxSel", 28, 32, [](Image& im) { Frame(im, kFaceSel, kRimBright); }});
    t.push_back({f + "DevBox_Grey", 28, 32, [](Image& im) { Frame(im, kFaceGrey, kRimGrey); }});
    // The slot column's tabs and the Accept and Undo buttons: plain, hover
    // and (tabs) checked.
    for (const char* name : {"TabDevices", "TabSquadrons"}) {
        t.push_back({f + name, 92, 20, [](Image& im) { Frame(im, kFace, kRim); }});
        t.push_back({f + name + "Hov", 92, 20, [](Image& im) { Frame(im, C(0.08f, 0.18f, 0.28f, 0.9f), kRimBright); }});
        t.push_back({f + name + "Sel", 92, 20, [](Image& im) { Frame(im, kFaceSel, kRimBright); }});
    }
    for (const char* name : {"BtnAccept", "BtnUndo"}) {
        t.push_back({f + name, 90, 24, [](Image& im) { Frame(im, kFace, kRim); }});
        t.push_back({f + name + "Hov", 90, 24, [](Image& im) { Frame(im, C(0.08f, 0.18f, 0.28f, 0.9f), kRimBright); }});
    }
    // The slot column's strips under its tabs and under Accept and Undo,
    // narrower than the column: its frame lines run from its left edge to
    // them.
    t.push_back({f + "DevPerSqBkg", 220, 32, [](Image& im) { Piece(im, true, true, kFace, kRim); }});
    t.push_back({f + "SlotsBottom", 220, 16, [](Image& im) { Piece(im, true, true, kFace, kRim); }});
    return t;
}
