/*
 * Paints antialiased shapes and text into an array of float RGBA pixels and turns the result into
 * texture file bytes. Shapes and text work out a coverage per pixel and pass it to Blend, which
 * applies the clip rectangle and composites over what is there; Set and Fill ignore the clip and
 * overwrite. Colours are kept unmultiplied by alpha throughout. A font has to be opened before it
 * yields glyphs. Encoding copies the canvas into a power-of-two level, averages the smaller levels
 * from it, and gives the converter library their bytes to lay out.
 */
#include "toolimage.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "meshconv/texconv.h"
#include "toolfile.h"

namespace {

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Rounds to the nearest step: 0.5 becomes 127.5 and is stored as 128.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255.0f)); }

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    // t is the position of the nearest point along the segment. Clamping it keeps that point
    // between the ends, which gives lines their round caps; a segment of zero length uses t = 0
    // and acts as a single point.
    float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = Clamp01(t);
    float qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

// Next UTF-8 code point of text at i (invalid bytes read as themselves).
uint32_t NextCodePoint(const std::string& text, size_t& i) {
    uint8_t c = static_cast<uint8_t>(text[i++]);
    if (c < 0x80) return c;
    int extra = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : 0;
    // The longer the sequence, the fewer payload bits its lead byte holds: 5, 4 or 3 with one, two
    // or three continuation bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9. The loop also stops
    // at the end of the text, so a cut-off sequence is not read past it.
    uint32_t cp = c & (0x3F >> extra);
    for (int k = 0; k < extra && i < text.size(); ++k) cp = (cp << 6) | (static_cast<uint8_t>(text[i++]) & 0x3F);
    return cp;
}

}  // namespace

Image::Image(int width, int height)
    : width_(width), height_(height), clipX0_(0), clipY0_(0), clipX1_(width), clipY1_(height),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height)) {}

// Unlike Set, this has no bounds check: x and y must lie inside the image.
Rgba Image::Get(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

void Image::Set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void Image::Fill(Rgba c) { std::fill(pixels_.begin(), pixels_.end(), c); }

bool Image::Clipped(int x, int y) const { return x < clipX0_ || y < clipY0_ || x >= clipX1_ || y >= clipY1_; }

// Intersects the rectangle with the image, so the clip test in Blend also keeps its pixel index in
// range. An inverted rectangle, or one wholly outside, lets nothing be painted.
void Image::SetClip(int x0, int y0, int x1, int y1) {
    clipX0_ = std::max(0, x0);
    clipY0_ = std::max(0, y0);
    clipX1_ = std::min(width_, x1);
    clipY1_ = std::min(height_, y1);
}

void Image::ClearClip() { SetClip(0, 0, width_, height_); }

void Image::Blend(int x, int y, Rgba c, float coverage) {
    if (Clipped(x, y)) return;
    float a = Clamp01(c.a * coverage);
    if (a <= 0) return;
    Rgba& d = pixels_[static_cast<size_t>(y) * width_ + x];
    // The colours below are divided by this combined alpha because they are stored unmultiplied.
    // Opaque paint at coverage 0.5 leaves a clear pixel with alpha 0.5 and the full paint colour,
    // and an opaque pixel with alpha 1 and an even mix.
    float outA = a + d.a * (1 - a);
    if (outA <= 0) {
        d = Rgba{};
        return;
    }
    d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    d.a = outA;
}

// A negative inner radius turns off the hole test in Ring; an inner radius of 0 would leave a
// pixel centred on the disc only half covered.
void Image::Disc(float cx, float cy, float radius, Rgba c) { Ring(cx, cy, -1.0f, radius, c); }

void Image::Ring(float cx, float cy, float inner, float outer, Rgba c) {
    int x0 = static_cast<int>(std::floor(cx - outer - 1)), x1 = static_cast<int>(std::ceil(cx + outer + 1));
    int y0 = static_cast<int>(std::floor(cy - outer - 1)), y1 = static_cast<int>(std::ceil(cy + outer + 1));
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float d = std::sqrt(dx * dx + dy * dy);
            // The edge fades across one pixel centred on the radius: with outer = 10, a distance
            // of 9.5 gives 1, 10 gives 0.5 and 10.5 gives 0.
            float cover = Clamp01(outer - d + 0.5f);
            if (inner >= 0) cover = std::min(cover, Clamp01(d - inner + 0.5f));
            if (cover > 0) Blend(x, y, c, cover);
        }
}

void Image::Glow(float cx, float cy, float radius, float power, Rgba c) {
    int x0 = static_cast<int>(std::floor(cx - radius)), x1 = static_cast<int>(std::ceil(cx + radius));
    int y0 = static_cast<int>(std::floor(cy - radius)), y1 = static_cast<int>(std::ceil(cy + radius));
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float t = 1.0f - std::sqrt(dx * dx + dy * dy) / radius;
            // With power 2, a pixel halfway out has t = 0.5 and gets a quarter of the alpha. The
            // test also keeps negative bases out of pow, which returns NaN for them when the
            // exponent is fractional.
            if (t > 0) Blend(x, y, c, std::pow(t, power));
        }
}

void Image::Line(float x0, float y0, float x1, float y1, float width, Rgba c) {
    // Coverage reaches zero half a pixel outside the stroke, so the extra pixel of margin keeps
    // the bounding box from cutting off the soft edge.
    float h = width / 2 + 1;
    int bx0 = static_cast<int>(std::floor(std::min(x0, x1) - h)), bx1 = static_cast<int>(std::ceil(std::max(x0, x1) + h));
    int by0 = static_cast<int>(std::floor(std::min(y0, y1) - h)), by1 = static_cast<int>(std::ceil(std::max(y0, y1) + h));
    for (int y = std::max(0, by0); y < std::min(height_, by1); ++y)
        for (int x = std::max(0, bx0); x < std::min(width_, bx1); ++x) {
            float d = SegmentDistance(x + 0.5f, y + 0.5f, x0, y0, x1, y1);
            float cover = Clamp01(width / 2 - d + 0.5f);
            if (cover > 0) Blend(x, y, c, cover);
        }
}

void Image::Box(float x0, float y0, float x1, float y1, Rgba c) {
    for (int y = std::max(0, static_cast<int>(std::floor(y0))); y < std::min(height_, static_cast<int>(std::ceil(y1))); ++y)
        for (int x = std::max(0, static_cast<int>(std::floor(x0))); x < std::min(width_, static_cast<int>(std::ceil(x1)));
             ++x) {
            // Coverage is the overlap of the pixel square with the box, per axis: with x0 = 2.25,
            // pixel 2 gets 0.75 horizontally. Edges on whole pixels therefore stay sharp.
            float cx = Clamp01(std::min(x + 1.0f, x1) - std::max(static_cast<float>(x), x0));
            float cy = Clamp01(std::min(y + 1.0f, y1) - std::max(static_cast<float>(y), y0));
            Blend(x, y, c, cx * cy);
        }
}

void Image::Frame(float x0, float y0, float x1, float y1, float width, Rgba c) {
    Box(x0, y0, x1, y0 + width, c);
    Box(x0, y1 - width, x1, y1, c);
    // The side strips start and end where the top and bottom strips stop, so a translucent colour
    // is not laid twice over the corners.
    Box(x0, y0 + width, x0 + width, y1 - width, c);
    Box(x1 - width, y0 + width, x1, y1 - width, c);
}

FontRaster::FontRaster() = default;

FontRaster::~FontRaster() {
    // The face goes first because it belongs to the library, and FT_Done_FreeType destroys any
    // faces still open.
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool FontRaster::Open(const std::string& path, int pixelSize) {
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) {
        std::fprintf(stderr, "FreeType cannot start\n");
        return false;
    }
    // Stored before the font file is tried, so that the destructor releases the library even when
    // a later step fails.
    library_ = lib;
    FT_Face face;
    if (FT_New_Face(lib, path.c_str(), 0, &face)) {
        std::fprintf(stderr, "cannot open the font %s\n", path.c_str());
        return false;
    }
    face_ = face;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize))) {
        std::fprintf(stderr, "the font %s has no size %d\n", path.c_str(), pixelSize);
        return false;
    }
    // FreeType metrics count 1/64 pixels; adding 63 before the shift rounds up, so 12.25 pixels
    // (784) become 13. The descender is negative below the baseline, hence the sign change on the
    // next line.
    ascent_ = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    descent_ = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    return true;
}

FontRaster::Glyph FontRaster::Render(uint32_t codePoint) const {
    Glyph g;
    FT_Face face = static_cast<FT_Face>(face_);
    if (!face) return g;
    FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // Index 0 means that the font has no glyph for the code point. The result then keeps present =
    // false, and Draw and Measure skip it without moving the pen.
    if (index == 0 && codePoint != 0x20) return g;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) return g;
    FT_GlyphSlot slot = face->glyph;
    g.present = true;
    // Adding 32, half of 64, rounds to the nearest whole pixel: an advance of 6.5 pixels (416)
    // becomes 7.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.height = static_cast<int>(slot->bitmap.rows);
    // The coverage is copied out because the face has a single glyph slot, which the next load
    // overwrites. Source rows are pitch bytes apart, which can differ from the width.
    g.cover.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            g.cover[static_cast<size_t>(y) * g.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
    return g;
}

int FontRaster::Draw(Image& image, int x, int y, const std::string& text, Rgba c) const {
    int pen = x;
    for (size_t i = 0; i < text.size();) {
        Glyph g = Render(NextCodePoint(text, i));
        if (!g.present) continue;
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx) {
                uint8_t v = g.cover[static_cast<size_t>(gy) * g.width + gx];
                // top counts upwards from the baseline, so with y = 20 and top = 9 the first
                // bitmap row lands on 11. Blend drops whatever falls outside the clip rectangle.
                if (v) image.Blend(pen + g.left + gx, y - g.top + gy, c, v / 255.0f);
            }
        pen += g.advance;
    }
    return pen - x;
}

// Adds up the same rounded advances as Draw, so the result equals the width that Draw returns for
// the same text.
int FontRaster::Measure(const std::string& text) const {
    int w = 0;
    for (size_t i = 0; i < text.size();) {
        Glyph g = Render(NextCodePoint(text, i));
        if (g.present) w += g.advance;
    }
    return w;
}

std::vector<uint8_t> EncodeTex(const Image& image, bool mipmapped, const std::vector<uint8_t>& extra,
                               float smallCover) {
    // Every level has power-of-two sides (at least 4 x 4 for the largest),
    // the image in the top-left corner of the first and the rest of it
    // clear, as every reader of the file expects. Levels, largest first,
    // each averaged from the one before with alpha-weighted 2 x 2 boxes so
    // that transparent texels add no colour.
    auto side = [](int v) {
        // Smallest power of two that holds v, but no less than 4: 3 gives 4, 100 gives 128.
        int p = 4;
        while (p < v) p *= 2;
        return p;
    };
    // The upper limit also keeps the 16-bit row size below in range: 8192 * 4 = 32768 fits, while
    // 16384 * 4 would wrap to 0.
    if (image.Width() < 1 || image.Height() < 1 || image.Width() > 8192 || image.Height() > 8192) return {};
    std::vector<std::vector<Rgba>> levels;
    std::vector<std::pair<int, int>> sizes;
    {
        const int w = side(image.Width()), h = side(image.Height());
        std::vector<Rgba> top(static_cast<size_t>(w) * h);
        for (int y = 0; y < image.Height(); ++y)
            for (int x = 0; x < image.Width(); ++x) top[static_cast<size_t>(y) * w + x] = image.Get(x, y);
        levels.push_back(std::move(top));
        sizes.emplace_back(w, h);
    }
    while (mipmapped && (sizes.back().first > 1 || sizes.back().second > 1)) {
        auto [pw, ph] = sizes.back();
        // Each side stops at 1 while the other goes on halving: 16 x 4 is followed by 8 x 2, 4 x
        // 1, 2 x 1 and 1 x 1.
        int nw = std::max(1, pw / 2), nh = std::max(1, ph / 2);
        const std::vector<Rgba>& prev = levels.back();
        std::vector<Rgba> next(static_cast<size_t>(nw) * nh);
        for (int y = 0; y < nh; ++y)
            for (int x = 0; x < nw; ++x) {
                Rgba sum;
                int n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        // When a side is already 1, the clamp reads its only row or column twice,
                        // so n is still 4 and the average stays right.
                        int sx = std::min(pw - 1, x * 2 + dx), sy = std::min(ph - 1, y * 2 + dy);
                        const Rgba& s = prev[static_cast<size_t>(sy) * pw + sx];
                        sum.r += s.r * s.a;
                        sum.g += s.g * s.a;
                        sum.b += s.b * s.a;
                        sum.a += s.a;
                        ++n;
                    }
                Rgba out;
                out.a = sum.a / n;
                // One opaque red texel among three clear ones gives alpha 0.25 and still full red.
                // A wholly clear box keeps zero colour and avoids dividing by zero.
                if (sum.a > 0) {
                    out.r = sum.r / sum.a;
                    out.g = sum.g / sum.a;
                    out.b = sum.b / sum.a;
                }
                next[static_cast<size_t>(y) * nw + x] = out;
            }
        // prev refers into levels and may dangle after this push, so it must not be used from here
        // on.
        levels.push_back(std::move(next));
        sizes.emplace_back(nw, nh);
    }
    // Each level is averaged from the plain one before; the coverage gain
    // applies to the stored smaller levels only.
    if (smallCover != 1)
        for (size_t i = 1; i < levels.size(); ++i)
            for (Rgba& p : levels[i]) p.a = std::clamp(p.a * smallCover, 0.0f, 1.0f);

    // The converter library lays out the file: one 32-bit ARGB chain
    // (texels stored as the bytes B, G, R, A) and the extra block.
    TextureState state;
    // These are the sides of the canvas itself; the levels carry the padded power-of-two sides.
    state.imageWidth = image.Width();
    state.imageHeight = image.Height();
    state.kind = 0;
    state.storedFormat = kTexA8R8G8B8;
    for (size_t i = 0; i < levels.size(); ++i) {
        TextureLevel level;
        level.width = sizes[i].first;
        level.height = sizes[i].second;
        level.rowCount = static_cast<uint16_t>(level.height);
        level.bytesPerRow = static_cast<uint16_t>(level.width * 4);
        level.bytes.reserve(levels[i].size() * 4);
        for (const Rgba& p : levels[i]) {
            level.bytes.push_back(ToByte(p.b));
            level.bytes.push_back(ToByte(p.g));
            level.bytes.push_back(ToByte(p.r));
            level.bytes.push_back(ToByte(p.a));
        }
        state.levels.push_back(std::move(level));
    }
    state.hasAux = !extra.empty();
    state.aux = extra;
    std::vector<uint8_t> bytes;
    // An empty result is the failure signal that WriteTex tests, so partial output is discarded.
    if (!TextureFileBytes(state, bytes)) bytes.clear();
    return bytes;
}

bool WriteTex(const std::string& path, const Image& image, bool mipmapped, const std::vector<uint8_t>& extra,
              float smallCover) {
    std::vector<uint8_t> bytes = EncodeTex(image, mipmapped, extra, smallCover);
    if (bytes.empty()) {
        std::fprintf(stderr, "the texture %s cannot be laid out\n", path.c_str());
        return false;
    }
    return WriteWholeFile(path, bytes);
}
