/*
 * Parses a mip-mapped texture held in memory into chains of levels, one per format, and works out
 * how strongly a font glyph in it would show on screen. ReadTex checks and copies the levels and
 * the extra block, ReadFontPage decodes that block, and GlyphPeakAlpha samples chain 4 through the
 * page's rectangles. The calls belong in that order, since sampling relies on the row sizes
 * ReadTex has matched to each level's sides. No state is kept between calls.
 */
#include "support/texreader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Little-endian; the caller makes sure that o + 4 bytes exist. Without the uint8_t cast a signed
// char of 0x80 or more would set all the higher bits.
uint32_t U32(const std::string& b, size_t o) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[o + k])) << (8 * k);
    return v;
}

uint32_t U16(const std::string& b, size_t o) {
    return static_cast<uint8_t>(b[o]) | (static_cast<uint32_t>(static_cast<uint8_t>(b[o + 1])) << 8);
}

// Bits per texel of each format number; 0 for block-compressed formats.
// The side of a texture's first level for an image side.
int PowerOfTwoSide(int v) {
    int p = 4;
    while (p < v) p *= 2;
    return p;
}

// The zeros, formats 6 to 10, send ReadTex to its block-size rule.
const int kBits[16] = {16, 16, 16, 32, 32, 8, 0, 0, 0, 0, 0, 16, 16, 64, 128, 64};

}  // namespace

// Each refusal sets `error` through the comma operator and returns false, leaving `info` partly
// filled.
bool ReadTex(const std::string& file, TexInfo& info, std::string& error) {
    info = TexInfo{};
    const size_t kHeader = 103;
    if (file.size() < kHeader) return error = "shorter than the header", false;
    if (file.compare(0, 11, std::string("TEX1999C\r\n\x1A", 11)) != 0) return error = "wrong signature", false;
    info.width = static_cast<int>(U16(file, 11));
    info.height = static_cast<int>(U16(file, 13));
    if (info.width == 0 || info.height == 0) return error = "empty image", false;

    std::vector<std::pair<size_t, size_t>> used;  // byte ranges of chains and the extra block
    for (int f = 0; f < 16; ++f) {
        TexChain& chain = info.chains[f];
        // Five bytes per chain, a 32-bit offset and a level count: sixteen from byte 15 end at 95,
        // where the extra block's fields start.
        chain.offset = U32(file, 15 + 5 * f);
        int count = static_cast<uint8_t>(file[15 + 5 * f + 4]);
        if (count == 0) continue;
        chain.present = true;
        if (chain.offset < kHeader) return error = "chain " + std::to_string(f) + " inside the header", false;
        size_t at = chain.offset;
        for (int i = 0; i < count; ++i) {
            TexLevel level;
            // Every level has power-of-two sides, the first at least 4 x 4
            // with the image in its top-left corner.
            level.width = std::max(1, PowerOfTwoSide(info.width) >> i);
            level.height = std::max(1, PowerOfTwoSide(info.height) >> i);
            if (at + 4 > file.size()) return error = "level header past the end", false;
            level.rows = static_cast<int>(U16(file, at));
            level.bytesPerRow = static_cast<int>(U16(file, at + 2));
            at += 4;
            int wantRows = level.height, wantRow = level.width * kBits[f] / 8;
            // A 64 x 64 level of format 6 has 16 rows of 128 bytes; a 2 x 2 level still takes one
            // whole block.
            if (kBits[f] == 0) {  // 4 x 4 blocks, 8 bytes for DXT1, else 16
                wantRows = std::max(1, level.height / 4);
                wantRow = (level.width + 3) / 4 * (f == 6 ? 8 : 16);
            }
            if (level.rows != wantRows || level.bytesPerRow != wantRow)
                return error = "level " + std::to_string(i) + " of chain " + std::to_string(f) + " does not fit the image",
                       false;
            size_t size = static_cast<size_t>(level.rows) * level.bytesPerRow;
            if (at + size > file.size()) return error = "level rows past the end", false;
            level.bytes = file.substr(at, size);
            at += size;
            chain.levels.push_back(std::move(level));
        }
        used.emplace_back(chain.offset, at);
    }
    uint32_t extraOffset = U32(file, 95), extraSize = U32(file, 99);
    if (extraOffset == 0 && extraSize != 0) return error = "extra block size without an offset", false;
    if (extraOffset != 0) {
        // Summed in 64 bits, as offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and
        // pass.
        if (extraOffset < kHeader || static_cast<uint64_t>(extraOffset) + extraSize > file.size())
            return error = "extra block outside the file", false;
        info.extra = file.substr(extraOffset, extraSize);
        used.emplace_back(extraOffset, static_cast<size_t>(extraOffset) + extraSize);
    }
    // Once sorted by start, any overlap shows between neighbours; ranges that only touch are
    // accepted.
    std::sort(used.begin(), used.end());
    for (size_t i = 1; i < used.size(); ++i)
        if (used[i].first < used[i - 1].second) return error = "chains or extra block overlap", false;
    return true;
}

FontPage ReadFontPage(const std::string& extra) {
    FontPage page;
    // A short block gives an all-zero page, for which GlyphPeakAlpha returns 0 at every code.
    if (extra.size() < 3 + 17 * 256) return page;
    page.cellHeight = static_cast<uint8_t>(extra[0]);
    page.spacing = static_cast<uint8_t>(extra[1]);
    page.lineGap = static_cast<uint8_t>(extra[2]);
    for (int c = 0; c < 256; ++c) {
        // Each record is 17 bytes, a width and four floats, so code 65 starts at byte 1108.
        size_t o = 3 + 17 * static_cast<size_t>(c);
        page.advance[c] = static_cast<uint8_t>(extra[o]);
        for (int k = 0; k < 4; ++k) {
            uint32_t v = U32(extra, o + 1 + 4 * k);
            std::memcpy(&page.rect[c][k], &v, 4);
        }
    }
    return page;
}

namespace {

// Bilinear alpha (0..1) of a level at texture coordinates, edges clamped.
double SampleAlpha(const TexLevel& l, double u, double v) {
    // Texel centres lie at half steps, so u = 0.5 / width gives s = 0. At u = 0, s is -0.5 and
    // floor gives -1, which clamps to the edge texel.
    const double s = u * l.width - 0.5, t = v * l.height - 0.5;
    const int x0 = int(std::floor(s)), y0 = int(std::floor(t));
    const double fx = s - x0, fy = t - y0;
    auto at = [&](int x, int y) {
        return l.Alpha(std::clamp(x, 0, l.width - 1), std::clamp(y, 0, l.height - 1)) / 255.0;
    };
    return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
}

}  // namespace

int GlyphPeakAlpha(const TexInfo& info, const FontPage& page, int code, float scale, bool trilinear, float offset) {
    const std::vector<TexLevel>& levels = info.chains[4].levels;
    if (levels.empty() || code < 0 || code > 255 || !page.advance[code]) return 0;
    const int qw = int(float(page.advance[code]) * scale), qh = int(float(page.cellHeight) * scale);
    if (qw <= 0 || qh <= 0) return 0;
    const float* r = page.rect[code];
    // Texels of the largest level per pixel, across and down: the larger
    // picks the level.
    const double texels = std::max(double(r[2] - r[0]) * levels[0].width / qw, double(r[3] - r[1]) * levels[0].height / qh);
    // Three texels per pixel give log2(3), about 1.58: trilinear mixes levels 1 and 2 with weight
    // 0.58 on level 2, nearest takes level 2. The 1e-9 keeps an empty rectangle out of log2(0).
    const double lod = std::clamp(std::log2(std::max(texels, 1e-9)), 0.0, double(levels.size() - 1));
    const int lo = trilinear ? int(std::floor(lod)) : int(std::floor(lod + 0.5));
    const int hi = trilinear ? std::min(lo + 1, int(levels.size()) - 1) : lo;
    const double mix = trilinear ? lod - lo : 0;
    double peak = 0;
    for (int j = 0; j < qh; ++j)
        for (int i = 0; i <= qw; ++i) {
            // The pixel centres the quad covers: x0 <= centre < x0 + qw.
            const double across = i + 0.5 - offset;
            // At offset 0.75 column 0 falls out (-0.25) and column qw comes in (qw - 0.25), which
            // is why the loop runs to qw inclusive.
            if (across < 0 || across >= qw) continue;
            const double u = r[0] + (r[2] - r[0]) * across / qw, v = r[1] + (r[3] - r[1]) * (j + 0.5) / qh;
            const double a = SampleAlpha(levels[size_t(lo)], u, v) * (1 - mix) + SampleAlpha(levels[size_t(hi)], u, v) * mix;
            peak = std::max(peak, a);
        }
    return int(std::lround(peak * 255));
}

int WeakestGlyphInk(const TexInfo& info, const FontPage& page, int code, float scale, bool trilinear) {
    int weakest = 255;
    // Offsets run from 0 to 0.875; a full pixel would only repeat offset 0 one column on.
    for (int k = 0; k < 8; ++k) weakest = std::min(weakest, GlyphPeakAlpha(info, page, code, scale, trilinear, k / 8.0f));
    return weakest;
}
