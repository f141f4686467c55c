/*
 * Builds the texture list for the server browser, the lobby and the results popup's close button.
 * LobbyTextures only records names, sizes and paint functions; the drawing happens when those
 * functions are run on an Image. Most entries reuse a few painters, for bands, button faces and
 * icons, that scale to the image size, while the two panel frames work out from letters in the
 * piece's name which sides to draw. The tab painters keep a reference to the label font, so the
 * font must stay alive until they have run.
 */
#include "lobbytex.h"

#include <functional>
#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

const Rgba kEdge = C(0.36f, 0.52f, 0.68f);
const Rgba kBright = C(0.70f, 0.85f, 1.0f);
const Rgba kClear = C(0, 0, 0, 0);

// A band piece: a dark (or, selected, blue) face with rails at top and
// bottom; caps close the rails at their end.
void PaintBand(Image& im, bool lit, bool leftCap, bool rightCap) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kClear);
    // The face leaves two clear rows above and below. In a 20 pixel high band it covers y = 2 to
    // 18, with the rails just inside at 2.5 and 17.5.
    im.Box(0, 2, w, h - 2, lit ? C(0.10f, 0.35f, 0.55f, 0.9f) : C(0.06f, 0.10f, 0.16f, 0.85f));
    im.Line(0, 2.5f, w, 2.5f, 1, lit ? kBright : kEdge);
    im.Line(0, h - 2.5f, w, h - 2.5f, 1, lit ? kBright : kEdge);
    if (leftCap) im.Line(1.5f, 2, 1.5f, h - 2, 2, lit ? kBright : kEdge);
    if (rightCap) im.Line(w - 1.5f, 2, w - 1.5f, h - 2, 2, lit ? kBright : kEdge);
}

// A square button face, lighter when hovered, brightest when selected.
void PaintButton(Image& im, int look) {
    const float w = float(im.Width()), h = float(im.Height());
    // Looks are 0 normal, 1 hovered, 2 selected; there is no disabled face. The value indexes the
    // array unchecked.
    const Rgba faces[3] = {C(0.10f, 0.20f, 0.32f, 0.9f), C(0.25f, 0.50f, 0.80f, 0.95f), C(0.20f, 0.65f, 0.90f)};
    im.Fill(kClear);
    im.Box(1, 1, w - 1, h - 1, faces[look]);
    im.Frame(1, 1, w - 1, h - 1, 1.2f, look ? kBright : kEdge);
}

// Icons: a filled disc, a cross, a ring, a key, speaker waves.
void PaintDisc(Image& im, Rgba c) {
    im.Fill(kClear);
    // The radius follows the height, so a wide image still gets a round disc; at 16 x 16 it is
    // 4.8.
    im.Disc(float(im.Width()) / 2, float(im.Height()) / 2, float(im.Height()) * 0.3f, c);
}
void PaintCross(Image& im, Rgba c) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kClear);
    // The strokes span the middle half of the image, from 4 to 12 at 16 x 16.
    im.Line(w * 0.25f, h * 0.25f, w * 0.75f, h * 0.75f, 2.5f, c);
    im.Line(w * 0.75f, h * 0.25f, w * 0.25f, h * 0.75f, 2.5f, c);
}
void PaintRing(Image& im, Rgba c) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kClear);
    // The outline is drawn as a square frame over the middle 40 percent, hollow so that it reads
    // differently from PaintDisc.
    im.Frame(w * 0.3f, h * 0.3f, w * 0.7f, h * 0.7f, 1.5f, c);
}
void PaintKey(Image& im) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kClear);
    im.Disc(w * 0.3f, h / 2, h * 0.22f, C(0.95f, 0.8f, 0.3f));
    // The shaft starts at 0.4 w, inside the disc's right edge, so that no gap shows between them.
    // At 16 x 16 it starts at 6.4 and the disc reaches 8.3.
    im.Line(w * 0.4f, h / 2, w * 0.85f, h / 2, 2, C(0.95f, 0.8f, 0.3f));
    im.Line(w * 0.75f, h / 2, w * 0.75f, h * 0.72f, 2, C(0.95f, 0.8f, 0.3f));
}
// Draws the speaker body and, to its right, the given number of upright bars; 0 leaves the body
// alone.
void PaintVoice(Image& im, int waves, Rgba c) {
    const float w = float(im.Width()), h = float(im.Height());
    im.Fill(kClear);
    im.Box(w * 0.2f, h * 0.38f, w * 0.38f, h * 0.62f, c);
    for (int i = 0; i < waves; ++i) {
        // Bars step right by 0.14 w and grow by 0.06 h at both ends. At 16 x 16 the first stands
        // at x = 8 from y = 5.6 to 10.4, the third at x = 12.48 from 3.68 to 12.32. A fifth would
        // fall outside the image.
        const float x = w * (0.5f + 0.14f * float(i));
        im.Line(x, h * (0.35f - 0.06f * float(i)), x, h * (0.65f + 0.06f * float(i)), 1.5f, c);
    }
}

}  // namespace

std::vector<PlanetTexture> LobbyTextures(const FontRaster& label) {
    std::vector<PlanetTexture> t;
    auto add = [&t](const std::string& name, int w, int h, std::function<void(Image&)> paint) {
        t.push_back({name, w, h, std::move(paint)});
    };
    const std::string sb = "Gui\\MP\\ServerBrowser\\";
    // One pass gives the plain names and dark look, the other the "Sel" names and blue look, which
    // keeps both sets the same size.
    for (bool sel : {false, true}) {
        const std::string s = sel ? "Sel" : "";
        add(sb + "ItemLeft" + s, 16, 20, [sel](Image& im) { PaintBand(im, sel, true, false); });
        add(sb + "ItemTile" + s, 32, 20, [sel](Image& im) { PaintBand(im, sel, false, false); });
        add(sb + "ItemRight" + s, 16, 20, [sel](Image& im) { PaintBand(im, sel, false, true); });
        add(sb + "ItemSmallTile" + s, 8, 20, [sel](Image& im) { PaintBand(im, sel, false, false); });
    }
    add(sb + "Key", 16, 16, PaintKey);
    add(sb + "ColLeft", 8, 20, [](Image& im) { PaintBand(im, false, true, false); });
    add(sb + "ColTile", 32, 20, [](Image& im) { PaintBand(im, false, false, false); });
    add(sb + "ColRight", 8, 20, [](Image& im) { PaintBand(im, false, false, true); });
    const struct {
        const char* name;
        const char* caption;
    } kTabs[] = {{"BtnLan", "LAN"}, {"BtnInternet", "INTERNET"}, {"BtnFav", "FAVOURITES"}};
    for (const auto& tab : kTabs)
        for (int look = 0; look < 3; ++look) {
            const std::string caption = tab.caption;
            // caption and look are copied into the painter, but label is held by reference.
            add(sb + tab.name + (look == 0 ? "" : look == 1 ? "Hov" : "Sel"), 112, 24,
                [look, caption, &label](Image& im) {
                    PaintButton(im, look);
                    // Half the leftover width goes on the left, which centres the caption on the
                    // 112 pixel tab.
                    label.Draw(im, (im.Width() - label.Measure(caption)) / 2, 17, caption, C(1, 1, 1));
                });
        }

    const std::string lob = "Gui\\MP\\Lobby\\";
    for (const char* kind : {"Team", "NoTeam", "TC"}) {
        // Only "Team" gets the blue band; "NoTeam" and "TC" share the dark one.
        const bool lit = std::string(kind) == "Team";
        add(lob + kind + "Left", 16, 20, [lit](Image& im) { PaintBand(im, lit, true, false); });
        add(lob + kind + "Tile", 32, 20, [lit](Image& im) { PaintBand(im, lit, false, false); });
        add(lob + kind + "Right", 16, 20, [lit](Image& im) { PaintBand(im, lit, false, true); });
    }
    add(lob + "StateLive", 16, 16, [](Image& im) { PaintDisc(im, C(0.3f, 0.9f, 0.4f)); });
    add(lob + "StateDead", 16, 16, [](Image& im) { PaintCross(im, C(0.9f, 0.3f, 0.3f)); });
    add(lob + "StateNotJoined", 16, 16, [](Image& im) { PaintRing(im, kEdge); });
    add(lob + "IconPlaying", 16, 16, [](Image& im) { PaintDisc(im, C(0.3f, 0.9f, 0.4f)); });
    add(lob + "IconDead", 16, 16, [](Image& im) { PaintCross(im, C(0.9f, 0.3f, 0.3f)); });
    add(lob + "IconNotJoined", 16, 16, [](Image& im) { PaintRing(im, kEdge); });
    add(lob + "VoiceNone", 16, 16, [](Image& im) { PaintVoice(im, 0, kEdge); });
    add(lob + "Voice", 16, 16, [](Image& im) { PaintVoice(im, 1, kBright); });
    add(lob + "VoiceSpeak", 16, 16, [](Image& im) { PaintVoice(im, 3, kBright); });
    add(lob + "VoiceDis", 16, 16, [](Image& im) { PaintCross(im, C(0.9f, 0.3f, 0.3f, 0.8f)); });
    add(lob + "TeamBtn", 24, 16, [](Image& im) { PaintButton(im, 0); });
    add(lob + "TeamBtnHov", 24, 16, [](Image& im) { PaintButton(im, 1); });
    add(lob + "TeamBtnSel", 24, 16, [](Image& im) { PaintButton(im, 2); });
    for (const char* piece : {"GSTL", "GST", "GSTR", "GSL", "GSR", "GSBL", "GSB", "GSBR"}) {
        const std::string p = piece;
        // The common prefix "GS" holds neither T nor B, so searching the whole name is enough.
        // "GSTL" gives top and left, "GSB" gives bottom alone.
        const bool top = p.find('T') != std::string::npos && p != "GSL" && p != "GSR";
        const bool bottom = p.find('B') != std::string::npos;
        const bool left = p.back() == 'L', right = p.back() == 'R';
        add(lob + piece, 16, 16, [top, bottom, left, right](Image& im) {
            const float w = float(im.Width()), h = float(im.Height());
            im.Fill(kClear);
            if (top) im.Line(0, 2, w, 2, 2, kBright);
            if (bottom) im.Line(0, h - 2, w, h - 2, 2, kBright);
            if (left) im.Line(2, 0, 2, h, 2, kBright);
            if (right) im.Line(w - 2, 0, w - 2, h, 2, kBright);
        });
    }
    // The fleet panel's frame: thin rails along its sides and a divider
    // down its middle, joined to the top and bottom rails by the "C"
    // pieces; the pieces are no larger than their rails (the panel is
    // drawn every frame).
    for (const char* piece : {"SLTL", "SLT", "SLTC", "SLTR", "SLL", "SLVC", "SLR", "SLBL", "SLB", "SLBC", "SLBR"}) {
        // Skips the prefix "SL", so the first letter left tells the row and the last the column.
        // "SLTC" becomes "TC", top and centre; "SLL" becomes "L", left with neither top nor
        // bottom.
        const std::string p = piece + 2;
        const bool top = p[0] == 'T', bottom = p[0] == 'B';
        const bool left = p.back() == 'L', right = p.back() == 'R', centre = p.back() == 'C';
        // Edges 4 texels thick; the divider's pieces 8 wide, its joints 8 tall.
        const int w = centre ? 8 : (left || right) ? 4 : 16, h = (top || bottom) ? (centre ? 8 : 4) : 16;
        add(lob + piece, w, h, [top, bottom, left, right, centre](Image& im) {
            const float w = float(im.Width()), h = float(im.Height());
            im.Fill(kClear);
            if (top) im.Line(0, 2, w, 2, 2, kEdge);
            if (bottom) im.Line(0, h - 2, w, h - 2, 2, kEdge);
            // On corners and joints the uprights begin or end at the rail's own line, so they
            // don't stick out past the frame.
            const float y1 = top ? 2 : 0, y2 = bottom ? h - 2 : h;
            if (left) im.Line(2, y1, 2, y2, 2, kEdge);
            if (right) im.Line(w - 2, y1, w - 2, y2, 2, kEdge);
            if (centre) {
                im.Line(w / 2, y1, w / 2, y2, 2, kEdge);
                // The dot marks only the two joints; the plain divider piece is repeated and stays
                // without one.
                if (top || bottom) im.Disc(w / 2, top ? 3 : h - 3, 2.5f, kBright);
            }
        });
    }
    add(lob + "BtnSC", 160, 22, [](Image& im) { PaintButton(im, 0); });
    add(lob + "BtnSCHov", 160, 22, [](Image& im) { PaintButton(im, 1); });
    add(lob + "FrameBtn", 24, 24, [](Image& im) { PaintButton(im, 0); });
    add(lob + "FrameBtnHov", 24, 24, [](Image& im) { PaintButton(im, 1); });
    add(lob + "IconKick", 16, 16, [](Image& im) { PaintCross(im, C(1, 1, 1)); });
    add(lob + "IconBan", 16, 16, [](Image& im) { PaintRing(im, C(1, 1, 1)); });
    // Unlike the buttons above, these stay switched on, so they need a selected face as well.
    for (const char* toggle : {"BtnChat", "BtnVoice"}) {
        add(lob + toggle, 80, 20, [](Image& im) { PaintButton(im, 0); });
        add(lob + toggle + "Hov", 80, 20, [](Image& im) { PaintButton(im, 1); });
        add(lob + toggle + "Sel", 80, 20, [](Image& im) { PaintButton(im, 2); });
    }
    const std::string obj = "Gui\\Tactics\\ObjectivesPanel\\";
    add(obj + "BtnClose", 24, 24, [](Image& im) { PaintButton(im, 0); });
    add(obj + "BtnCloseHov", 24, 24, [](Image& im) { PaintButton(im, 1); });
    add(obj + "X", 16, 16, [](Image& im) { PaintCross(im, C(1, 1, 1)); });
    return t;
}
