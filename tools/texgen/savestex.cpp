/*
 * Builds the list of textures for the load/save screen and the diary cards, each entry pairing a
 * name and size with a function that paints it later. SaveScreenTextures starts the list with the
 * automatic save's picture and lets AddDiaryCardTextures append the coloured cards; other builders
 * can call the latter for the grey set. Both sets go through PaintCardPiece, so a change there
 * shows in each.
 */
#include "savestex.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

Rgba C(float r, float g, float b, float a = 1.0f) { return Rgba{r, g, b, a}; }

// The picture of an automatic save: a dark sky with a ring and two arrows
// turning round it.
void PaintAutoSave(Image& im) {
    const float w = float(im.Width()), h = float(im.Height());
    for (int y = 0; y < im.Height(); ++y) {
        // t grows from 0 at the top to just under 1 at the bottom, so the sky gets lighter and
        // bluer downwards.
        const float t = float(y) / h;
        for (int x = 0; x < im.Width(); ++x) im.Set(x, y, C(0.02f, 0.05f + 0.08f * t, 0.12f + 0.15f * t));
    }
    im.Glow(w / 2, h / 2, 90, 2, C(0.2f, 0.45f, 0.7f, 0.6f));
    im.Ring(w / 2, h / 2, 46, 52, C(0.7f, 0.85f, 1.0f));
    // 49 is the middle of the ring's 46 to 52 band, so both strokes lie on it; the left one is the
    // right one turned by half a circle.
    im.Line(w / 2 + 49, h / 2 - 14, w / 2 + 49, h / 2 + 4, 5, C(0.7f, 0.85f, 1.0f));
    im.Line(w / 2 - 49, h / 2 + 14, w / 2 - 49, h / 2 - 4, 5, C(0.7f, 0.85f, 1.0f));
}

// One card piece: a dark blue face; the outer sides carry the card's rim,
// brighter for the hovered and the selected look.
void PaintCardPiece(Image& im, bool top, bool bottom, bool left, bool right, int state) {
    const float w = float(im.Width()), h = float(im.Height());
    // Hover (1) changes the rim alone, while selection (2) changes the face as well.
    const Rgba face = state == 2 ? C(0.05f, 0.30f, 0.45f, 0.85f) : C(0.04f, 0.10f, 0.18f, 0.8f);
    const Rgba rim = state == 0 ? C(0.36f, 0.52f, 0.68f) : C(0.70f, 0.90f, 1.0f);
    im.Fill(face);
    if (top) im.Line(0, 1, w, 1, 2, rim);
    if (bottom) im.Line(0, h - 1, w, h - 1, 2, rim);
    if (left) im.Line(1, 0, 1, h, 2, rim);
    if (right) im.Line(w - 1, 0, w - 1, h, 2, rim);
}

}  // namespace

// The list holds 34 entries: the picture and 11 pieces in 3 looks.
std::vector<PlanetTexture> SaveScreenTextures() {
    std::vector<PlanetTexture> t;
    t.push_back({"Gui\\AutoSavePic", 320, 240, PaintAutoSave});
    AddDiaryCardTextures(t, false);
    return t;
}

void AddDiaryCardTextures(std::vector<PlanetTexture>& t, bool grey) {
    struct Piece {
        const char* name;
        int w, h;
        bool top, bottom, left, right;
    };
    const Piece pieces[] = {
        {"TL", 16, 16, true, false, true, false}, {"TT1", 16, 16, true, false, false, false},
        {"TM", 16, 16, true, false, false, false}, {"TT2", 16, 16, true, false, false, false},
        {"TR", 16, 16, true, false, false, true}, {"ML", 16, 8, false, false, true, false},
        {"MM", 16, 8, false, false, false, false}, {"MR", 16, 8, false, false, false, true},
        {"BL", 16, 8, false, true, true, false},  {"BM", 16, 8, false, true, false, false},
        {"BR", 16, 8, false, true, false, true},
    };
    // The index into this table is also the state given to PaintCardPiece, so the order must stay
    // normal, hover, selected.
    const char* const states[3] = {"", "Hov", "Sel"};
    const std::string prefix = std::string("Gui\\Starmap\\Diary\\") + (grey ? "GreyCard" : "Card");
    for (int s = 0; s < 3; ++s)
        for (const Piece& p : pieces)
            t.push_back({prefix + p.name + states[s], p.w, p.h, [p, s, grey](Image& im) {
                             PaintCardPiece(im, p.top, p.bottom, p.left, p.right, s);
                             // A read entry's card: the same pieces, faded to grey.
                             if (grey)
                                 for (int y = 0; y < im.Height(); ++y)
                                     for (int x = 0; x < im.Width(); ++x) {
                                         // The plain average keeps the looks apart: the normal
                                         // face (0.04, 0.10, 0.18) becomes about 0.11, the
                                         // selected one about 0.27. Alpha stays as it was.
                                         const Rgba c = im.Get(x, y);
                                         const float l = (c.r + c.g + c.b) / 3;
                                         im.Set(x, y, Rgba{l, l, l, c.a});
                                     }
                         }});
}
