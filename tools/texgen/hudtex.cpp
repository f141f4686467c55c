/*
 * Builds the list of battle screen textures: crosshair, command bar, ship lists, gate images and
 * class icons. An entry pairs a name and a pixel size with a function that paints an Image;
 * building the list paints nothing, it only stores the functions. HudTextures adds the crosshair
 * and bar, then hands the same list to AddShipListTextures to extend. The painters share one small
 * palette, and the button and list painters pick their colours by a look number. Because the
 * stored functions outlive the code that creates them, their lambdas capture what they need by
 * value.
 */
#include "hudtex.h"

#include <functional>
#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

const Rgba kEdge = C(0.36f, 0.52f, 0.68f);
const Rgba kBright = C(0.70f, 0.85f, 1.0f);
const Rgba kClear = C(0, 0, 0, 0);
const Rgba kPanel = C(0.05f, 0.09f, 0.15f, 0.85f);

// A piece of the bar: the dark panel with a rail along its top and, for a
// cap, a slanted outer end.
void PaintBarPiece(Image& im, int cap) {
    // The sign of cap picks the closed side: negative draws an upright line at the left border,
    // positive at the right. With 0 neither is drawn, so copies of the tile piece join without a
    // seam.
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kPanel);
    im.Line(0, 1.5f, w, 1.5f, 2, kBright);
    if (cap < 0) im.Line(0.5f, 0, 0.5f, h, 1, kEdge);
    if (cap > 0) im.Line(w - 0.5f, 0, w - 0.5f, h, 1, kEdge);
}

// A button face: a framed square; brighter when hovered, lit when checked,
// dim when disabled.
void PaintButton(Image& im, int look) {
    const float w = float(im.Width()), h = float(im.Height());
    // look indexes this table unchecked, so it must be 0 to 3: disabled, normal, checked, hovered.
    // The order is the one HudTextures uses for the "cmdbtn" names.
    static const Rgba kFace[4] = {C(0.08f, 0.08f, 0.10f, 0.8f), C(0.10f, 0.20f, 0.32f, 0.9f),
                                  C(0.20f, 0.45f, 0.25f, 0.95f), C(0.25f, 0.50f, 0.80f, 0.95f)};
    im.Fill(kClear);
    im.Box(2, 2, w - 2, h - 2, kFace[look]);
    // Looks 2 and 3 share the bright frame, so a checked and a hovered button differ by face
    // colour alone.
    im.Frame(2, 2, w - 2, h - 2, 1.5f, look == 0 ? C(0.3f, 0.3f, 0.3f) : look == 1 ? kEdge : kBright);
}

// Four separate arms stop 4 pixels short of the centre, so the point aimed at stays uncovered. At
// 32 x 32 the upright arms run from y = 2 to 12 and from 20 to 30.
void PaintCrossHair(Image& im) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kClear);
    const Rgba red = C(1.0f, 0.3f, 0.2f);
    im.Line(w / 2, 2, w / 2, h / 2 - 4, 2, red);
    im.Line(w / 2, h / 2 + 4, w / 2, h - 2, 2, red);
    im.Line(2, h / 2, w / 2 - 4, h / 2, 2, red);
    im.Line(w / 2 + 4, h / 2, w - 2, h / 2, 2, red);
}

// A panel piece of the ship lists: the dark panel with an edge, brighter
// when it is a hover or selected look.
void PaintListPiece(Image& im, int look) {
    const float w = float(im.Width()), h = float(im.Height());
    // Three looks here, not four: 0 plain, 1 hover, 2 selected. A look outside 0 to 2 would read
    // past the table.
    static const Rgba kFace[3] = {C(0.05f, 0.09f, 0.15f, 0.85f), C(0.12f, 0.24f, 0.40f, 0.9f),
                                  C(0.20f, 0.40f, 0.30f, 0.95f)};
    im.Fill(kFace[look]);
    im.Frame(0, 0, w, h, 1, look ? kBright : kEdge);
}

// A small outline of a hull, pointing right, for a class icon.
void PaintHull(Image& im, Rgba tint) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kClear);
    // The two long sides meet at the middle of the right edge; for a 32 x 16 icon the tip lies at
    // (31, 8).
    im.Line(1, 1, w - 1, h / 2, 1.5f, tint);
    im.Line(1, h - 1, w - 1, h / 2, 1.5f, tint);
    im.Line(1, 1, 1, h - 1, 1.5f, tint);
}

void PaintTreeButton(Image& im, bool plus) {
    // The odd size of 9 matters: w / 2 is 4.5, the middle of the fifth pixel, so the one pixel
    // wide strokes sit on a single row and column and the sign is symmetric.
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kClear);
    im.Frame(0, 0, w, h, 1, C(1, 1, 1));
    im.Line(2, h / 2, w - 2, h / 2, 1, C(1, 1, 1));
    if (plus) im.Line(w / 2, 2, w / 2, h - 2, 1, C(1, 1, 1));
}

void PaintArrow(Image& im, bool up) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kClear);
    // y grows downwards, so an up arrow has its tip at the small y. At 8 x 8 that gives tip 1 and
    // base 7; the down arrow swaps them.
    const float tip = up ? 1.0f : h - 1, base = up ? h - 1 : 1.0f;
    im.Line(w / 2, tip, 1, base, 1.5f, kBright);
    im.Line(w / 2, tip, w - 1, base, 1.5f, kBright);
}

// The ship lists, the enemy ship card, the unknown-object and gate images,
// the tree buttons and sort arrows, and one icon per demo ship class.
void AddShipListTextures(std::vector<PlanetTexture>& t) {
    auto add = [&t](const std::string& name, int w, int h, std::function<void(Image&)> paint) {
        t.push_back({name, w, h, std::move(paint)});
    };
    // Makes a painter for one look. The inner lambda keeps its own copy of look, as the argument
    // is gone by the time the texture is painted.
    auto piece = [](int look) { return [look](Image& im) { PaintListPiece(im, look); }; };
    const std::string osl = "Gui\\Tactics\\OwnShipList\\";
    for (const char* n : {"margintop", "margintile", "marginbottom"}) add(osl + n, 4, 16, piece(0));
    // Slim bars: the own list's header stays 24 pixels high.
    add(osl + "groupbkgleft", 16, 12, piece(0));
    add(osl + "groupbkgtile", 16, 12, piece(0));
    add(osl + "groupbkgright", 8, 12, piece(0));
    add(osl + "groupbtn", 14, 12, piece(1));
    add(osl + "groupbtnsel", 14, 12, piece(2));
    for (const char* n : {"sortbkgleft", "sortbkgright", "sortbtnleft", "sortbtnright"}) add(osl + n, 8, 12, piece(0));
    add(osl + "sortbkgtile", 16, 12, piece(0));
    add(osl + "sortbtntile", 16, 12, piece(1));
    add(osl + "sortdirbtn", 12, 12, piece(1));
    add(osl + "sortdirbtnhov", 12, 12, piece(2));
    add(osl + "shiplistendright", 16, 6, piece(0));
    // Lines at x = 0, 4, 8 and 12 leave the same gap across the right border, so the grid keeps
    // its rhythm when the 16 pixel image is repeated sideways.
    add(osl + "shipselgrid", 16, 16, [](Image& im) {
        im.Fill(C(0.25f, 0.5f, 0.8f, 0.25f));
        for (int x = 0; x < im.Width(); x += 4) im.Line(float(x), 0, float(x), float(im.Height()), 1, C(0.4f, 0.7f, 1.0f, 0.3f));
    });
    const std::string esl = "Gui\\Tactics\\EnemyShipList\\";
    for (const char* n : {"MarginTop", "MarginTile", "MarginBottom"}) add(esl + n, 4, 16, piece(0));
    add(esl + "BtnsBkg", 170, 18, piece(0));
    add(esl + "SortBkg", 170, 18, piece(0));
    add(esl + "ShipListEndLeft", 16, 6, piece(0));
    for (const char* side : {"Left", "Right"}) {
        add(esl + side + "Btn", 80, 16, piece(0));
        add(esl + side + "BtnHover", 80, 16, piece(1));
        add(esl + side + "BtnSel", 80, 16, piece(2));
    }
    add(esl + "SortBtn", 120, 16, piece(0));
    add(esl + "SortBtnHover", 120, 16, piece(1));
    add(esl + "SortDirBtn", 22, 16, piece(0));
    add(esl + "SortDirBtnHover", 22, 16, piece(1));
    const std::string esp = "Gui\\Tactics\\EnemyShipPanel\\";
    add(esp + "PanelBkgC", 16, 16, piece(0));
    add(esp + "PanelBkgH", 32, 16, piece(0));
    add(esp + "PanelBkgV", 16, 16, piece(0));
    // The interior piece is a flat fill without the edge that PaintListPiece draws, so no lines
    // appear inside the panel.
    add(esp + "PanelBkgI", 16, 16, [](Image& im) { im.Fill(kPanel); });
    add("Gui\\UnknownShip", 32, 16, [](Image& im) {
        // PaintHull clears the whole image first, so the extra stroke has to come after it.
        PaintHull(im, C(0.5f, 0.5f, 0.5f));
        im.Line(14, 4, 18, 12, 1.5f, C(0.8f, 0.8f, 0.8f));
    });
    add("Gui\\QuarnGate", 32, 16, [](Image& im) {
        im.Fill(kClear);
        im.Ring(16, 8, 5, 7, C(0.5f, 0.6f, 0.7f));
    });
    add("Gui\\QuarnGate_OPEN", 32, 16, [](Image& im) {
        im.Fill(kClear);
        im.Ring(16, 8, 5, 7, C(0.3f, 0.9f, 1.0f));
        // Radius 4 keeps the glow inside the ring, whose radii are 5 and 7.
        im.Disc(16, 8, 4, C(0.6f, 1.0f, 1.0f, 0.7f));
    });
    add("Gui\\TreeBtnMinus", 9, 9, [](Image& im) { PaintTreeButton(im, false); });
    add("Gui\\TreeBtnPlus", 9, 9, [](Image& im) { PaintTreeButton(im, true); });
    add("Gui\\Tactics\\arrowup", 8, 8, [](Image& im) { PaintArrow(im, true); });
    add("Gui\\Tactics\\arrowdown", 8, 8, [](Image& im) { PaintArrow(im, false); });
    // Class icons (GUIIcon of the demo classes): ships 32 x 16, craft 12 x 10.
    const struct {
        const char* name;
        int w, h;
        Rgba tint;
    } kIcons[] = {{"corvette", 32, 16, C(0.7f, 0.9f, 1.0f)}, {"frigate", 32, 16, C(0.8f, 1.0f, 0.7f)},
                  {"hauler", 32, 16, C(1.0f, 0.9f, 0.6f)},   {"outpost", 32, 16, C(0.9f, 0.7f, 1.0f)},
                  {"dockmodule", 32, 16, C(0.9f, 0.8f, 0.9f)}, {"fighter", 12, 10, C(0.7f, 1.0f, 1.0f)}};
    for (const auto& i : kIcons) {
        // Copied out of the row so that the lambda holds the colour itself; kIcons is a local
        // array and no longer exists when the icon is painted.
        const Rgba tint = i.tint;
        add(std::string("icons\\classes\\") + i.name, i.w, i.h, [tint](Image& im) { PaintHull(im, tint); });
    }
}

}  // namespace

std::vector<PlanetTexture> HudTextures() {
    std::vector<PlanetTexture> t;
    auto add = [&t](const char* name, int w, int h, std::function<void(Image&)> paint) {
        t.push_back({name, w, h, std::move(paint)});
    };
    add("Gui\\Tactics\\WeapCrossHair", 32, 32, PaintCrossHair);
    // The order bar is 38 high: the manual and repair panels end 39 pixels
    // above the screen's bottom, right over it.
    add("Gui\\Tactics\\CmdBar\\cmdbarleft", 16, 38, [](Image& im) { PaintBarPiece(im, -1); });
    add("Gui\\Tactics\\CmdBar\\cmdbartile", 16, 38, [](Image& im) { PaintBarPiece(im, 0); });
    add("Gui\\Tactics\\CmdBar\\cmdbarright", 24, 38, [](Image& im) { PaintBarPiece(im, 1); });
    add("Gui\\Tactics\\CmdBar\\cmdbarpipe", 16, 4, [](Image& im) {
        im.Fill(kClear);
        im.Line(0, 2, float(im.Width()), 2, 2, kEdge);
    });
    // The name endings map to looks: "dis" is 0, none is 1, "sel" is 2 and "hover" is 3.
    add("Gui\\Tactics\\CmdBar\\cmdbtndis", 56, 38, [](Image& im) { PaintButton(im, 0); });
    add("Gui\\Tactics\\CmdBar\\cmdbtn", 56, 38, [](Image& im) { PaintButton(im, 1); });
    add("Gui\\Tactics\\CmdBar\\cmdbtnsel", 56, 38, [](Image& im) { PaintButton(im, 2); });
    add("Gui\\Tactics\\CmdBar\\cmdbtnhover", 56, 38, [](Image& im) { PaintButton(im, 3); });
    add("Gui\\StarMap\\PipeTL", 16, 16, [](Image& im) {
        im.Fill(kClear);
        // Both strokes meet at (2, 2) and run out to the bottom and right borders, where adjoining
        // pipe pieces can continue them.
        im.Line(2, float(im.Height()), 2, 2, 2, kEdge);
        im.Line(2, 2, float(im.Width()), 2, 2, kEdge);
    });
    AddShipListTextures(t);
    return t;
}
