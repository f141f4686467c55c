// Font textures of the demo game, rendered from the DejaVu fonts through
// FreeType. A font is a ".tex" texture (with its smaller levels) whose extra
// data block is the glyph page the text overlays read (4355 bytes):
//   offset 0: cell height in font units (one font unit is one texel here),
//   offset 1: spacing (taken from a cell's width for the pen's advance;
//   the text overlays read it as horizontal padding), offset 2: line gap
//   (taken from the cell height for the line step; vertical padding to the
//   overlays), both 0 here,
//   then for each character code c (0..255) at 3 + 17 c: the cell's width
//   (1 byte, 0 = no glyph) and the texture rectangle tu0, tv0, tu1, tv1
//   (4 floats, fractions of the texture size).
// Codes 1 and 2 are solid cells: the typing cursor and the brush of lines.
// The rectangle of a character is exactly its cell, as wide as the width
// and as high as the cell height, so the GUI, which draws a glyph's quad
// that many texels times its scale, maps texels to pixels evenly; the
// baseline sits at the font's ascent below the top of the cell.
//
// Character codes are single bytes of a Windows code page. Each font is
// written as "<name>__<code page>" for 1250, 1251 and 1252, and under its
// plain name with the 1252 page, which the game falls back to.
//
// Usage: fontgen <game folder> <DejaVu font folder>

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "toolfile.h"
#include "toolimage.h"

namespace {

const int kPageSize = 3 + 17 * 256;
// Bytes 1 and 2 of the page are read two ways: the GUI takes them from a
// cell's width for the pen's advance and from the cell height for a
// wrapped line's step, the text overlays as padding around the cell. With
// cells that hold exactly their letters both are 0: the pen moves by the
// face's own advance, a line by the cell height, and the overlays draw the
// cell as it is.
const int kSpacing = 0, kLineGap = 0;
// Cells start on a grid of kAlign texels with at least kGap clear texels
// between them, so that neither filtering nor the smaller levels (down to
// a quarter of the size) mix a neighbour into a glyph.
const int kGap = 8;
// The narrowest cell, its ink centred. The small GUI font draws at 11/28
// of the cell size, whole pixels wide: a cell of 7 texels ("I", "l", "i")
// became a quad of 2 pixels whose two samples fell either side of the
// stem, and the letter vanished; 8 texels give 3 pixels, the middle one
// on the stem, and at larger scales more.
const int kNarrowest = 8;
const int kAlign = 4;
// Coverage gain of the smaller levels (see the end of MakeFont).
const float kSmallLevelCover = 3.0f;

struct FontSpec {
    const char* name;  // game name below "textures\"
    const char* file;  // DejaVu file
    int cellHeight;
};

const FontSpec kFonts[] = {
    {"fonts\\ocr", "DejaVuSansMono.ttf", 20},
    {"fonts\\arial", "DejaVuSans.ttf", 28},
    {"fonts\\arial_28", "DejaVuSans.ttf", 28},
    {"fonts\\aero", "DejaVuSansCondensed-Bold.ttf", 24},
    {"fonts\\earth", "DejaVuSans-Bold.ttf", 32},
};

const int kCodePages[] = {1250, 1251, 1252};

// Unicode code point of each byte of a code page (0 = not defined).
bool CodePageTable(int codePage, uint32_t table[256]) {
    std::string from = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-32LE", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::fprintf(stderr, "iconv knows no code page %d\n", codePage);
        return false;
    }
    for (int c = 0; c < 256; ++c) {
        table[c] = 0;
        char in = static_cast<char>(c);
        unsigned char out[8];
        char* ip = &in;
        char* op = reinterpret_cast<char*>(out);
        size_t il = 1, ol = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) && ol == sizeof out - 4)
            table[c] = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
    }
    iconv_close(cd);
    return true;
}

void PutFloat(std::vector<uint8_t>& page, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i) page[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

int AlignUp(int v) { return (v + kAlign - 1) / kAlign * kAlign; }

int NextPowerOfTwo(int v) {
    int p = 1;
    while (p < v) p *= 2;
    return p;
}

bool MakeFont(const std::string& root, const std::string& fontDir, const FontSpec& spec, int codePage,
              const std::string& fileName) {
    uint32_t cp[256];
    if (!CodePageTable(codePage, cp)) return false;

    // The largest pixel size whose ascent and descent fit the cell.
    FontRaster font;
    int size = spec.cellHeight;
    for (;; --size) {
        FontRaster probe;
        if (!probe.Open(fontDir + "/" + spec.file, size)) return false;
        if (probe.Ascent() + probe.Descent() <= spec.cellHeight || size <= 4) break;
    }
    if (!font.Open(fontDir + "/" + spec.file, size)) return false;
    int baseline = font.Ascent() + (spec.cellHeight - font.Ascent() - font.Descent()) / 2;

    // Glyphs of the printable codes; control codes and DEL have none.
    std::vector<FontRaster::Glyph> glyphs(256);
    for (int c = 32; c < 256; ++c) {
        if (c == 127 || cp[c] == 0) continue;
        glyphs[c] = font.Render(cp[c]);
        // Ink left of the pen (the hooks of "J" and "j") widens the letter
        // by as much: the GUI draws a glyph's cell as wide as its advance,
        // and at the small captions' scale the narrow "J" of these fonts
        // with its hook outside the advance read as a bare stem.
        if (glyphs[c].present && glyphs[c].left < 0) {
            glyphs[c].advance -= glyphs[c].left;
            glyphs[c].left = 0;
        }
        if (!glyphs[c].present) continue;
        FontRaster::Glyph& g = glyphs[c];
        // Ink past the advance on the right widens the cell to hold it,
        // since a cell holds exactly what is drawn of its letter.
        g.advance = std::max(g.advance, g.left + g.width);
        // A narrow letter's cell grows to the narrowest, its ink centred
        // (a space stays as wide as it is).
        if (g.width > 0 && g.advance < kNarrowest) {
            g.left = (kNarrowest - g.width) / 2;
            g.advance = kNarrowest;
        }
        g.advance = std::clamp(g.advance, 1, 255);
    }
    // Two solid cells the text overlays draw with: code 1 is the typing
    // cursor (half a cell wide), code 2 the brush of lines.
    for (int c : {1, 2}) {
        FontRaster::Glyph& g = glyphs[c];
        g.present = true;
        g.advance = c == 1 ? std::max(spec.cellHeight / 2, 1) : 4;
        g.left = 0;
        g.top = baseline;
        g.width = g.advance;
        g.height = spec.cellHeight;
        g.cover.assign(static_cast<size_t>(g.width) * g.height, 255);
    }

    // Cells packed row by row.
    const int width = 512;
    const int cellH = spec.cellHeight;
    int x = kGap, y = kGap;
    std::vector<std::pair<int, int>> at(256, {0, 0});
    for (int c = 0; c < 256; ++c) {
        if (!glyphs[c].present) continue;
        const int cellW = glyphs[c].advance;
        if (x + cellW + kGap > width) {
            x = kGap;
            y = AlignUp(y + cellH + kGap);
        }
        at[c] = {x, y};
        x = AlignUp(x + cellW + kGap);
    }
    int height = NextPowerOfTwo(y + cellH + kGap);

    Image sheet(width, height);
    sheet.Fill(Rgba{1, 1, 1, 0});
    std::vector<uint8_t> page(kPageSize, 0);
    page[0] = static_cast<uint8_t>(spec.cellHeight);
    page[1] = kSpacing;
    page[2] = kLineGap;
    for (int c = 0; c < 256; ++c) {
        const FontRaster::Glyph& g = glyphs[c];
        if (!g.present) continue;
        auto [cx, cy] = at[c];
        const int cellW = g.advance;
        const int penX = cx, penY = cy + baseline;
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
                int px = penX + g.left + gx, py = penY - g.top + gy;
                if (px < cx || py < cy || px >= cx + cellW || py >= cy + cellH) continue;  // stays in its cell
                uint8_t v = g.cover[static_cast<size_t>(gy) * g.width + gx];
                Rgba old = sheet.Get(px, py);
                sheet.Set(px, py, Rgba{1, 1, 1, std::max(old.a, v / 255.0f)});
            }
        size_t o = 3 + 17 * static_cast<size_t>(c);
        page[o] = static_cast<uint8_t>(g.advance);
        PutFloat(page, o + 1, static_cast<float>(cx) / width);
        PutFloat(page, o + 5, static_cast<float>(cy) / height);
        PutFloat(page, o + 9, static_cast<float>(cx + cellW) / width);
        PutFloat(page, o + 13, static_cast<float>(cy + cellH) / height);
    }
    // The smaller levels keep strokes solid: averaged alone, a stroke one
    // or two texels wide fades to grey there, and small captions would be
    // drawn dim instead of in their colour. Three times the coverage keeps
    // the thin stems of "I", "i" and "l" at least half strength wherever
    // the small captions' pixels sample them (twice left them at 40 %
    // between two pixels).
    return WriteTex(GamePath(root, "textures\\" + fileName + ".tex"), sheet, true, page, kSmallLevelCover);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen <game folder> <DejaVu font folder>\n");
        return 2;
    }
    for (const FontSpec& spec : kFonts) {
        for (int codePage : kCodePages)
            if (!MakeFont(argv[1], argv[2], spec, codePage, std::string(spec.name) + "__" + std::to_string(codePage)))
                return 1;
        if (!MakeFont(argv[1], argv[2], spec, 1252, spec.name)) return 1;
    }
    return 0;
}
