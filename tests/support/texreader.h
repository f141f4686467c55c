#pragma once
// A strict reader of the ".tex" layout for the tests of the demo game folder:
// the 103-byte header, the sixteen mip chains (levels largest first, each a
// row count, a row length and the rows; every level with power-of-two sides,
// the first at least 4 x 4 and holding the image in its top-left corner) and the extra data block. Anything
// that runs past the file, overlaps, or does not fit the image is refused
// with a reason. Fonts keep their glyph page in the extra block.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TexLevel {
    int width = 0, height = 0;  // of the level (power-of-two sides)
    int rows = 0, bytesPerRow = 0;
    std::string bytes;
    // Alpha of an ARGB texel (format 4).
    int Alpha(int x, int y) const { return static_cast<uint8_t>(bytes[static_cast<size_t>(y) * bytesPerRow + x * 4 + 3]); }
};

struct TexChain {
    bool present = false;
    uint32_t offset = 0;
    std::vector<TexLevel> levels;
};

struct TexInfo {
    int width = 0, height = 0;
    std::array<TexChain, 16> chains;
    std::string extra;
};

bool ReadTex(const std::string& file, TexInfo& info, std::string& error);

struct FontPage {
    int cellHeight = 0, spacing = 0, lineGap = 0;
    int advance[256] = {};  // the cell's width in texels (0 = no glyph)
    float rect[256][4] = {};  // tu0, tv0, tu1, tv1
};

// The glyph page at the start of a font texture's extra block (at least
// 4355 bytes).
FontPage ReadFontPage(const std::string& extra);

// The strongest alpha (0..255) of a glyph as the GUI draws it at a font
// scale: a quad of int(width x scale) by int(cell height x scale) pixels
// over the glyph's rectangle, its left edge `offset` (0..1) of a pixel past
// a pixel's left edge (the pen moves by fractions of a pixel along a line;
// lines start on whole pixels), each pixel whose centre it covers sampling
// the ARGB chain bilinearly from the level its footprint picks, blended
// with the next smaller level (trilinear) or from the nearest level alone.
int GlyphPeakAlpha(const TexInfo& info, const FontPage& page, int code, float scale, bool trilinear,
                   float offset = 0);
// The weakest of GlyphPeakAlpha over eight offsets across a pixel: what a
// glyph reaches wherever along a line it falls.
int WeakestGlyphInk(const TexInfo& info, const FontPage& page, int code, float scale, bool trilinear);
// What a glyph's strongest drawn pixel reaches at least to count as drawn
// in solid ink: a letter sampled beside its strokes stays near 0, one that
// is drawn faded (the thin "I" of the small captions was) near 120.
constexpr int kSolidInk = 128;
// What a small mark (an apostrophe, a comma) reaches at least to count as
// drawn: being short as well as thin, it shows lighter than a letter.
constexpr int kMarkInk = 96;
