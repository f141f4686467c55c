/*
 * Builds the texture list for the own ship panel, the objectives panel and the rank icons.
 * OwnPanelTextures stores a paint function with every name and size, and drawing waits until that
 * function is run on an Image. Plate and Face cover the backgrounds and buttons at any size,
 * BehaviourIcon and RankIcon draw by number, and the small one-off icons use fixed coordinates
 * that fit only the size given beside them. Face and the icon painters begin by overwriting the
 * whole image, so symbols on top have to be drawn after them.
 */
#include "ownpaneltex.h"

#include <cstdio>
#include <functional>
#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

const Rgba kEdge = C(0.36f, 0.52f, 0.68f);
const Rgba kBright = C(0.70f, 0.85f, 1.0f);
const Rgba kClear = C(0, 0, 0, 0);
const Rgba kPanel = C(0.05f, 0.09f, 0.15f, 0.85f);

// A framed dark plate (panel pieces and backgrounds).
void Plate(Image& im) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kPanel);
    // The half pixel inset puts the one pixel wide frame on the outermost row and column of
    // pixels.
    im.Frame(0.5f, 0.5f, w - 0.5f, h - 0.5f, 1, kEdge);
}

// A button face: 0 disabled, 1 normal, 2 checked, 3 hover.
void Face(Image& im, int look) {
    const float w = float(im.Width()), h = float(im.Height());
    // look is used as an index without a check and must be 0 to 3.
    static const Rgba kFace[4] = {C(0.08f, 0.08f, 0.10f, 0.8f), C(0.10f, 0.20f, 0.32f, 0.9f),
                                  C(0.20f, 0.45f, 0.25f, 0.95f), C(0.25f, 0.50f, 0.80f, 0.95f)};
    im.Fill(kClear);
    im.Box(1, 1, w - 1, h - 1, kFace[look]);
    im.Frame(1, 1, w - 1, h - 1, 1, look == 0 ? C(0.3f, 0.3f, 0.3f) : look == 1 ? kEdge : kBright);
}

// A behaviour icon: 0 aggressive (arrow), 1 defensive (shield), 2 cautious
// (eye), 3 no fire (crossed circle).
void BehaviourIcon(Image& im, int kind, bool selected) {
    const float w = float(im.Width()), h = float(im.Height());
    const Rgba c = selected ? kBright : kEdge;
    im.Fill(kClear);
    // The numbers follow the order of kBehaviours in OwnPanelTextures; changing one without the
    // other would put the wrong picture under a name.
    switch (kind) {
        case 0:
            // At 20 x 20 the shaft runs from (3, 17) up to (17, 3), and the two short strokes from
            // that corner form the head.
            im.Line(3, h - 3, w - 3, 3, 2, c);
            im.Line(w - 8, 3, w - 3, 3, 2, c);
            im.Line(w - 3, 3, w - 3, 8, 2, c);
            break;
        case 1:
            // The frame stops 5 pixels above the bottom to leave room for the short point below
            // it.
            im.Frame(4, 3, w - 4, h - 5, 2, c);
            im.Line(w / 2, h - 5, w / 2, h - 2, 2, c);
            break;
        case 2:
            // Four strokes make a diamond around the pupil.
            im.Line(2, h / 2, w / 2, 4, 1.5f, c);
            im.Line(w / 2, 4, w - 2, h / 2, 1.5f, c);
            im.Line(2, h / 2, w / 2, h - 4, 1.5f, c);
            im.Line(w / 2, h - 4, w - 2, h / 2, 1.5f, c);
            im.Disc(w / 2, h / 2, 2.5f, c);
            break;
        default:
            im.Frame(3, 3, w - 3, h - 3, 1.5f, c);
            // The slash is red in both states; only the outline shows whether the icon is
            // selected.
            im.Line(3, 3, w - 3, h - 3, 2, C(0.9f, 0.3f, 0.2f));
            break;
    }
}

// A rank icon: one bar per two ranks, a dot for an odd one; rank 0 empty.
void RankIcon(Image& im, int rank) {
    im.Fill(kClear);
    const Rgba gold = C(0.95f, 0.78f, 0.25f);
    // Bars stack upwards from y = 12 in steps of 3, and the integer division drops the odd rank.
    // Rank 7 gives bars at 12, 9 and 6 plus the dot at y = 3; rank 10 gives five bars, the last at
    // y = 0, which is as many as fit.
    for (int i = 0; i < rank / 2; ++i) im.Box(2, 12 - 3 * float(i), 14, 13.5f - 3 * float(i), gold);
    if (rank % 2) im.Disc(8, 3, 2, gold);
}

}  // namespace

std::vector<PlanetTexture> OwnPanelTextures() {
    std::vector<PlanetTexture> t;
    auto add = [&t](const std::string& name, int w, int h, std::function<void(Image&)> paint) {
        t.push_back({name, w, h, std::move(paint)});
    };
    const std::string osp = "Gui\\Tactics\\OwnShipPanel\\";
    for (const char* piece : {"panelbkgi", "panelbkgc", "panelbkgh", "panelbkgv"})
        add(osp + piece, 16, 16, [piece](Image& im) {
            im.Fill(kPanel);
            // Compared as a string, because == on two char pointers would compare addresses.
            // Keeping the pointer in the lambda is fine, as string literals live for the whole
            // program.
            if (std::string(piece) != "panelbkgi") im.Frame(0.5f, 0.5f, 15.5f, 15.5f, 1, kEdge);
        });
    add(osp + "NPCIcon", 5, 8, [](Image& im) {
        im.Fill(kClear);
        im.Disc(2.5f, 2, 1.5f, kBright);
        im.Box(1, 4, 4, 8, kBright);
    });
    // The up button has the normal face and the down button the checked one, so the two differ in
    // colour as well as in the arrow.
    add(osp + "switchbtnup", 16, 10, [](Image& im) {
        Face(im, 1);
        im.Line(4, 6, 8, 3, 1.5f, kBright);
        im.Line(8, 3, 12, 6, 1.5f, kBright);
    });
    add(osp + "switchbtndown", 16, 10, [](Image& im) {
        Face(im, 2);
        im.Line(4, 3, 8, 6, 1.5f, kBright);
        im.Line(8, 6, 12, 3, 1.5f, kBright);
    });
    add(osp + "npcbtn", 30, 36, [](Image& im) { Face(im, 1); });
    add(osp + "npcbtnsel", 30, 36, [](Image& im) { Face(im, 3); });
    // Plate already has the signature of a paint function, so it is passed without a lambda.
    add(osp + "NPCPanelBkg", 160, 70, Plate);
    add(osp + "SupportBkg", 162, 26, Plate);
    add(osp + "EnergyBarBkg", 162, 18, Plate);
    add(osp + "EnergyBtnBig", 44, 18, [](Image& im) { Face(im, 1); });
    add(osp + "EnergyBtnBigSel", 44, 18, [](Image& im) { Face(im, 3); });
    add(osp + "EnergyBtnSmall", 22, 18, [](Image& im) { Face(im, 1); });
    add(osp + "EnergyBtnSmallSel", 22, 18, [](Image& im) { Face(im, 3); });
    add(osp + "EnergyLed", 6, 6, [](Image& im) {
        im.Fill(kClear);
        im.Disc(3, 3, 2.5f, C(0.3f, 1.0f, 0.4f));
    });
    add(osp + "torpedopanel", 162, 38, Plate);
    // Both weapons get the same four faces in the same size; only the name stem differs.
    for (const char* stem : {"Torpedo", "Missile"}) {
        const std::string s = osp + stem;
        add(s + "BtnDis", 48, 14, [](Image& im) { Face(im, 0); });
        add(s + "Btn", 48, 14, [](Image& im) { Face(im, 1); });
        add(s + "BtnSel", 48, 14, [](Image& im) { Face(im, 2); });
        add(s + "BtnHover", 48, 14, [](Image& im) { Face(im, 3); });
    }
    add("gui\\Tactics\\OwnShipPanel\\behaviourpanelbkg", 162, 52, Plate);
    add(osp + "BehavBtn", 32, 28, [](Image& im) { Face(im, 1); });
    add(osp + "BehavBtnHover", 32, 28, [](Image& im) { Face(im, 3); });
    add(osp + "BehavBtnSel", 32, 28, [](Image& im) { Face(im, 2); });
    const char* const kBehaviours[4] = {"Aggressive", "Defensive", "Cautious", "NoFire"};
    for (int i = 0; i < 4; ++i) {
        // i is captured by value, since the loop variable has changed and gone by the time the
        // icon is painted.
        add(osp + "BhvIcon_" + kBehaviours[i], 20, 20, [i](Image& im) { BehaviourIcon(im, i, false); });
        add(osp + "BhvIcon_" + kBehaviours[i] + "Sel", 20, 20, [i](Image& im) { BehaviourIcon(im, i, true); });
    }
    add(osp + "piperight", 16, 6, [](Image& im) {
        im.Fill(kClear);
        im.Line(0, 3, float(im.Width()), 3, 2, kEdge);
    });
    for (const char* b : {"info", "manual", "repair"}) {
        add(osp + b + "btn", 24, 24, [](Image& im) { Face(im, 1); });
        add(osp + b + "btnhover", 24, 24, [](Image& im) { Face(im, 3); });
        add(osp + b + "btnsel", 24, 24, [](Image& im) { Face(im, 2); });
        // The "_low" picture is the disabled face, look 0.
        add(osp + b + "btn_low", 24, 24, [](Image& im) { Face(im, 0); });
    }
    // The symbols are separate 16 x 16 images with a clear ground, so one symbol can be laid over
    // any of the four 24 x 24 button faces.
    add(osp + "info_icon", 16, 16, [](Image& im) {
        im.Fill(kClear);
        im.Disc(8, 3, 1.5f, kBright);
        im.Line(8, 6, 8, 14, 2, kBright);
    });
    add(osp + "manual_icon", 16, 16, [](Image& im) {
        im.Fill(kClear);
        im.Frame(3, 3, 13, 13, 1.5f, kBright);
        im.Disc(8, 8, 2, kBright);
    });
    add(osp + "repair_icon", 16, 16, [](Image& im) {
        im.Fill(kClear);
        im.Line(3, 13, 11, 5, 2.5f, kBright);
        im.Disc(12, 4, 2.5f, kBright);
    });

    const std::string obj = "Gui\\Tactics\\ObjectivesPanel\\";
    for (const char* piece : {"BkgC", "BkgH", "BkgV", "BkgI"})
        add(obj + piece, 32, 32, [piece](Image& im) {
            im.Fill(kPanel);
            if (std::string(piece) != "BkgI") im.Frame(0.5f, 0.5f, 31.5f, 31.5f, 1, kEdge);
        });
    add(obj + "BtnBkg", 240, 42, Plate);
    add(obj + "BtnCloseBkg", 56, 42, Plate);
    // The pipe enters from the left at y = 8, turns at x = 12 and leaves through the bottom. PipeV
    // has the same width and the same x, so it continues the line below.
    add(obj + "PipeTop", 24, 32, [](Image& im) {
        im.Fill(kClear);
        im.Line(12, 8, 12, 32, 2, kEdge);
        im.Line(0, 8, 12, 8, 2, kEdge);
    });
    add(obj + "PipeV", 24, 16, [](Image& im) {
        im.Fill(kClear);
        im.Line(12, 0, 12, 16, 2, kEdge);
    });
    for (const char* tab : {"Obj", "Msg", "Tut"}) {
        add(obj + "Btn" + tab, 100, 20, [](Image& im) { Face(im, 1); });
        // Hover is look 3 and selected is look 2, so the numbers don't follow the order of the
        // lines.
        add(obj + "Btn" + tab + "Hov", 100, 20, [](Image& im) { Face(im, 3); });
        add(obj + "Btn" + tab + "Sel", 100, 20, [](Image& im) { Face(im, 2); });
    }
    add(obj + "BtnClose", 24, 24, [](Image& im) { Face(im, 1); });
    add(obj + "BtnCloseHov", 24, 24, [](Image& im) { Face(im, 3); });
    add(obj + "X", 16, 16, [](Image& im) {
        im.Fill(kClear);
        im.Line(3, 3, 13, 13, 2, kBright);
        im.Line(13, 3, 3, 13, 2, kBright);
    });
    // The three objective marks differ in shape as well as colour: an empty box for open, a green
    // tick for success and a red cross for failure.
    add(obj + "ObjIncomp", 16, 16, [](Image& im) {
        im.Fill(kClear);
        im.Frame(2, 2, 14, 14, 1.5f, kEdge);
    });
    add(obj + "ObjSucc", 16, 16, [](Image& im) {
        im.Fill(kClear);
        im.Line(3, 8, 7, 12, 2, C(0.3f, 0.9f, 0.3f));
        im.Line(7, 12, 13, 3, 2, C(0.3f, 0.9f, 0.3f));
    });
    add(obj + "ObjFail", 16, 16, [](Image& im) {
        im.Fill(kClear);
        im.Line(3, 3, 13, 13, 2, C(0.9f, 0.2f, 0.2f));
        im.Line(13, 3, 3, 13, 2, C(0.9f, 0.2f, 0.2f));
    });
    for (int r = 0; r <= 10; ++r) {
        char name[32];
        // Two digits with a leading zero give "rank_00" to "rank_10". add takes the name as a
        // std::string, so the buffer can be reused on the next turn.
        std::snprintf(name, sizeof name, "Icons\\rank_%02d", r);
        add(name, 16, 16, [r](Image& im) { RankIcon(im, r); });
    }
    return t;
}
