/*
 * Turns an image file, or a numbered run of frames, into packed texture levels or a BMP atlas.
 * ConvertImage runs the whole job: it lays the pixels into one RGBA scratch plane with
 * power-of-two sides, may rewrite them as normals, may replace their alpha, then builds the mip
 * chain and packs each level. Results wait in the caller's TextureState, so TextureFileBytes and
 * WriteTexture have something to write only after a conversion. The order of the steps matters,
 * because each one edits the same scratch plane in place.
 */
#include "meshconv/texconv.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "meshconv/convutil.h"
#include "meshconv/imageio.h"

namespace {

constexpr size_t kMaxAuxBytes = size_t(256) << 20;
constexpr int kMaxAtlasHeight = 16384;

// Smallest power of two that holds v, but never less than 4: 3 gives 4, 5 gives 8, 100 gives 128.
// The floor of 4 means a base level is made of whole 4 x 4 blocks when it is compressed.
int NextPow2(int v) {
    int p = 4;
    while (p < v) p <<= 1;
    return p;
}

bool IsPow2AtLeast4(int v) { return v >= 4 && (v & (v - 1)) == 0; }

// An RGBA level of the scratch texture.
struct Plane {
    int width = 0, height = 0;
    // Four bytes per pixel in R, G, B, A order, rows from the top without padding. At() does no
    // range check, so x and y must lie inside the plane.
    std::vector<uint8_t> px;
    uint8_t* At(int x, int y) { return &px[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    const uint8_t* At(int x, int y) const { return &px[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// The zero fill matters: pixels that no later step covers stay transparent black.
Plane MakePlane(int w, int h) {
    Plane p;
    p.width = w;
    p.height = h;
    p.px.assign(size_t(w) * size_t(h) * 4, 0);
    return p;
}

// Copies an image into a rectangle of the plane, scaled with point sampling.
void Blit(Plane& dst, int x0, int y0, int w, int h, const RgbaImage& src) {
    for (int y = 0; y < h; ++y) {
        // The product is taken in 64 bits so that it cannot overflow. As y is below h, sy stays
        // below src.height: shrinking 100 rows to 50 reads row 98 for y = 49.
        int sy = int(int64_t(y) * src.height / h);
        for (int x = 0; x < w; ++x) {
            int sx = int(int64_t(x) * src.width / w);
            const uint8_t* s = &src.pixels[(size_t(sy) * size_t(src.width) + size_t(sx)) * 4];
            std::copy(s, s + 4, dst.At(x0 + x, y0 + y));
        }
    }
}

// Box filter from a larger (or equal) plane onto a smaller one; every
// destination pixel averages the source pixels it covers (rounded).
Plane BoxResample(const Plane& src, int w, int h) {
    Plane dst = MakePlane(w, h);
    // Whole-number step per axis, at least 1, so a side that is already 1 pixel stays at 1 while
    // the other keeps halving. Going from 4 x 1 to 2 x 1 gives fx = 2 and fy = 1, so two pixels
    // are averaged.
    int fx = std::max(1, src.width / w), fy = std::max(1, src.height / h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < fy; ++j)
                for (int i = 0; i < fx; ++i) {
                    const uint8_t* s =
                        src.At(std::min(x * fx + i, src.width - 1), std::min(y * fy + j, src.height - 1));
                    for (int c = 0; c < 4; ++c) sum[c] += s[c];
                }
            unsigned n = unsigned(fx * fy);
            uint8_t* d = dst.At(x, y);
            // Adding n / 2 before the division rounds to nearest: 10, 11, 11, 11 sum to 43, and
            // (43 + 2) / 4 gives 11 where plain division would give 10.
            for (int c = 0; c < 4; ++c) d[c] = uint8_t((sum[c] + n / 2) / n);
        }
    return dst;
}

// Weighted brightness of an RGB pixel as 0 to 1; alpha is ignored. The clamp keeps float rounding
// from leaving that range.
float Luminance(const uint8_t* p) {
    float l = 0.3f * (p[0] / 255.0f) + 0.59f * (p[1] / 255.0f) + 0.11f * (p[2] / 255.0f);
    return std::clamp(l, 0.0f, 1.0f);
}

// 4 x 4 ordered dither thresholds.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Reduces an 8-bit channel to the given number of bits. Without dither it rounds to nearest; with
// dither the rounding point varies by pixel position in a repeating 4 x 4 pattern.
unsigned Quantise(uint8_t v, int bits, bool dither, int x, int y) {
    unsigned top = (1u << bits) - 1;
    // Thresholds run from 0.03125 to 0.96875, always below 1, so 0 and 255 come out exact at every
    // position. For v = 128 at 5 bits the scaled value is 15.56: position (0, 0) adds 0.03 and
    // gives 15, position (1, 0) adds 0.53 and gives 16.
    float t = dither ? (kBayer[y & 3][x & 3] + 0.5f) / 16.0f : 0.5f;
    unsigned q = unsigned(std::floor(v * float(top) / 255.0f + t));
    return std::min(q, top);
}

// Packs one plane into a stored format. Block-compressed formats must leave through the first
// branch, since their table entry has -1 bits per pixel and gives no usable row size.
TextureLevel PackLevel(const Plane& p, int32_t format, bool dither) {
    TextureLevel level;
    level.width = p.width;
    level.height = p.height;
    if (format == kTexDXT1 || format == kTexDXT3) {
        int flags = (format == kTexDXT1 ? squish::kDxt1 : squish::kDxt3) | squish::kColourClusterFit;
        int blockBytes = format == kTexDXT1 ? 8 : 16;
        // For compressed levels a row is a row of 4 x 4 blocks. An 8 x 8 DXT1 level has 2 rows of
        // 16 bytes; levels with a side below 4 still take one whole block, hence the max.
        level.rowCount = uint16_t(std::max(1, p.height / 4));
        level.bytesPerRow = uint16_t(std::max(1, p.width / 4) * blockBytes);
        level.bytes.assign(size_t(squish::GetStorageRequirements(p.width, p.height, flags)), 0);
        squish::CompressImage(p.px.data(), p.width, p.height, level.bytes.data(), flags);
        return level;
    }
    int bytesPerPixel = kStoredFormatTable[format].bitsPerPixel / 8;
    level.rowCount = uint16_t(p.height);
    // The row size must fit 16 bits: 8192 pixels of 4 bytes make 32768, which does.
    level.bytesPerRow = uint16_t(p.width * bytesPerPixel);
    level.bytes.resize(size_t(level.rowCount) * level.bytesPerRow);
    uint8_t* out = level.bytes.data();
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* s = p.At(x, y);
            switch (format) {
                case kTexA8R8G8B8:
                // Bytes go out as B, G, R, A, which is a little-endian 32-bit value with alpha on
                // top. The format without alpha gets 0xFF in that byte.
                case kTexX8R8G8B8:
                    *out++ = s[2];
                    *out++ = s[1];
                    *out++ = s[0];
                    *out++ = format == kTexA8R8G8B8 ? s[3] : 0xFF;
                    break;
                case kTexR5G6B5: {
                    // Red takes the top 5 bits, green the middle 6 and blue the low 5; the low
                    // byte is written first.
                    unsigned v = (Quantise(s[0], 5, dither, x, y) << 11) |
                                 (Quantise(s[1], 6, dither, x, y) << 5) | Quantise(s[2], 5, dither, x, y);
                    *out++ = uint8_t(v);
                    *out++ = uint8_t(v >> 8);
                    break;
                }
                case kTexA4R4G4B4: {
                    unsigned v = (Quantise(s[3], 4, dither, x, y) << 12) |
                                 (Quantise(s[0], 4, dither, x, y) << 8) |
                                 (Quantise(s[1], 4, dither, x, y) << 4) | Quantise(s[2], 4, dither, x, y);
                    *out++ = uint8_t(v);
                    *out++ = uint8_t(v >> 8);
                    break;
                }
                default:
                    break;
            }
        }
    return level;
}

struct PathParts {
    std::string folder, base, ext;
};

// The extension keeps its dot and is empty when the name has none, so folder + base + ext gives a
// usable path again. Only the last dot counts: "a.b.png" splits into "a.b" and ".png".
PathParts SplitPath(const std::string& path) {
    PathParts parts;
    parts.folder = FolderOf(path);
    std::string name = FileNameOf(path);
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) {
        parts.base = name;
    } else {
        parts.base = name.substr(0, dot);
        parts.ext = name.substr(dot);
    }
    return parts;
}

// Records the reason and returns false, so a failing step can leave its caller in one statement.
bool Refuse(TextureState& state, const std::string& why) {
    state.detail = why;
    return false;
}

}  // namespace

bool ConvertImage(TextureState& state, const std::string& inPath, const std::string& alphaPath, int kind,
                  bool makeMips, bool invertAlpha) {
    // Old results go first, so a conversion refused early leaves nothing from the previous one to
    // be written.
    state.levels.clear();
    state.atlasBmp.clear();
    state.aux.clear();
    state.hasAux = false;
    state.detail.clear();
    if (kind < 0 || kind > 3) return Refuse(state, "kind " + std::to_string(kind) + " is not 0 to 3");

    PathParts parts = SplitPath(inPath);
    int inWidth = 0, inHeight = 0;
    bool hasAlpha = false;
    if (!ReadImageInfo(inPath, inWidth, inHeight, hasAlpha)) return Refuse(state, "not a readable image");

    int width = inWidth, height = inHeight;
    int frameCount = 0, frameWidth = 0, frameHeight = 0, perRow = 0;
    std::string auxBase = parts.base;
    if (kind == 3) {
        if (parts.base.size() < 4) return Refuse(state, "a frame name needs four digits");
        // The last four characters are cut without a check that they are digits. Counting always
        // starts at 0001, whichever frame was named, and stops at the first gap.
        auxBase = parts.base.substr(0, parts.base.size() - 4);
        char number[16];
        while (frameCount < 9999) {
            std::snprintf(number, sizeof number, "%04u", unsigned(frameCount + 1));
            if (!FileExists(parts.folder + auxBase + number + parts.ext)) break;
            ++frameCount;
        }
        if (frameCount == 0) return Refuse(state, "no frames");
        frameWidth = inWidth;
        frameHeight = inHeight;
        if (!IsPow2AtLeast4(frameWidth) || !IsPow2AtLeast4(frameHeight))
            return Refuse(state, "frame sides must be powers of two of at least 4");
        // Together with the widths below, this limit keeps perRow at 1 or more, so the divisions
        // by it are valid.
        if (frameWidth > 4096) return Refuse(state, "frames wider than 4096 pixels");
        // Frames 64 pixels wide go 16 to a row in a 1024-wide atlas. Twenty of them need (20 + 15)
        // / 16 = 2 rows, so with 64-pixel heights the atlas is 128 high.
        width = frameWidth <= 64 ? 1024 : frameWidth <= 128 ? 2048 : 4096;
        perRow = width / frameWidth;
        int rows = (frameCount + perRow - 1) / perRow;
        // The product is checked in 64 bits before it is used as an int. The limit is itself a
        // power of two, so rounding the height up cannot exceed it.
        if (int64_t(frameHeight) * rows > kMaxAtlasHeight) return Refuse(state, "atlas too high");
        height = NextPow2(frameHeight * rows);
    } else if (width > kMaxImageSide || height > kMaxImageSide) {
        return Refuse(state, "image larger than 8192 pixels");
    }
    bool mips = makeMips && kind != 3;

    // Scratch texture: RGBA, power-of-two sides, the image in its top-left
    // corner, transparent black elsewhere.
    Plane top = MakePlane(NextPow2(width), NextPow2(height));
    if (kind == 3) {
        char number[16];
        for (int f = 0; f < frameCount; ++f) {
            std::snprintf(number, sizeof number, "%04u", unsigned(f + 1));
            RgbaImage frame;
            if (!LoadImageRgba(parts.folder + auxBase + number + parts.ext, frame))
                return Refuse(state, std::string("frame ") + number + " cannot be read");
            // Frames fill the atlas left to right, then down: with 16 per row, f = 17 lands in
            // column 1 of row 1. A frame of another size is stretched to that of the named frame.
            Blit(top, (f % perRow) * frameWidth, (f / perRow) * frameHeight, frameWidth, frameHeight, frame);
        }
    } else {
        RgbaImage image;
        if (!LoadImageRgba(inPath, image)) return Refuse(state, "not a readable image");
        Blit(top, 0, 0, width, height, image);
    }

    int storedKind = kind;
    bool half = false;
    if (state.normalMap) {
        // Heights are copied out first because the next loop overwrites the pixels they come from,
        // and each normal also needs its right and lower neighbours.
        std::vector<float> heights(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                heights[size_t(y) * size_t(width) + size_t(x)] = Luminance(top.At(x, y)) * state.heightScale;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                float h0 = heights[size_t(y) * size_t(width) + size_t(x)];
                // The neighbour index wraps at the image's edge, not the scratch plane's, so the
                // slopes join up when the image is tiled and the padding never counts as height.
                float h1 = heights[size_t(y) * size_t(width) + size_t((x + 1) % width)];
                float h2 = heights[size_t((y + 1) % height) * size_t(width) + size_t(x)];
                float n[3] = {-(h1 - h0), -(h2 - h0), 1.0f};
                float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                uint8_t* p = top.At(x, y);
                // Maps -1..1 to a byte around 128. Flat ground gives (128, 128, 255); a rise of 1
                // to the right gives x = -0.707, stored as 38.
                p[0] = uint8_t(int(n[0] / len * 127.0f + 128.0f));
                p[1] = uint8_t(int(n[1] / len * 127.0f + 128.0f));
                p[2] = uint8_t(int(n[2] / len * 127.0f + 128.0f));
                p[3] = 255;
            }
        // For normal maps this setting replaces the requested kind: 0 is 32-bit, 1 is 32-bit with
        // both sides halved, 2 is DXT.
        switch (state.normalFormat) {
            case 0:
                storedKind = 0;
                break;
            case 1:
                storedKind = 0;
                half = true;
                break;
            case 2:
                storedKind = 2;
                break;
            default:
                return Refuse(state,
                              "normal-map format " + std::to_string(state.normalFormat) + " is not 0 to 2");
        }
        hasAlpha = false;
    }

    // Has to follow the normal-map step, which sets every alpha it touches to 255. The second
    // image is stretched to the first one's size and its brightness becomes the alpha; setting
    // hasAlpha then selects the format with an alpha channel.
    if (!alphaPath.empty()) {
        RgbaImage alphaImage;
        if (!LoadImageRgba(alphaPath, alphaImage)) return Refuse(state, "the alpha image cannot be read");
        Plane alpha = MakePlane(width, height);
        Blit(alpha, 0, 0, width, height, alphaImage);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int a = int(Luminance(alpha.At(x, y)) * 255.0f);
                top.At(x, y)[3] = uint8_t(invertAlpha ? 255 - a : a);
            }
        hasAlpha = true;
    }

    std::vector<Plane> chain;
    chain.push_back(std::move(top));
    if (mips)
        while (chain.back().width > 1 || chain.back().height > 1) {
            const Plane& last = chain.back();
            // BoxResample returns its own plane before push_back can move the vector, so `last` is
            // still valid while it is read. It must not be used after the push.
            chain.push_back(BoxResample(last, std::max(1, last.width / 2), std::max(1, last.height / 2)));
        }

    // Indexed by kind, then by whether there is alpha. Kind 3 has no row and must be caught before
    // the lookup.
    static const int32_t kFormats[3][2] = {
        {kTexX8R8G8B8, kTexA8R8G8B8}, {kTexR5G6B5, kTexA4R4G4B4}, {kTexDXT1, kTexDXT3}};
    state.kind = storedKind;
    state.storedFormat = storedKind == 3 ? -1 : kFormats[storedKind][hasAlpha ? 1 : 0];
    // The picture's own size, without the padding: a 100 x 60 image is stored in a 128 x 64 level
    // but reported as 100 x 60.
    state.imageWidth = half ? std::max(1, width / 2) : width;
    state.imageHeight = half ? std::max(1, height / 2) : height;

    if (storedKind == 3) {
        RgbaImage atlas;
        atlas.width = chain[0].width;
        atlas.height = chain[0].height;
        atlas.pixels = chain[0].px;
        if (!EncodeBmp24(atlas, state.atlasBmp)) return Refuse(state, "the atlas cannot be encoded");
    } else {
        int w = NextPow2(state.imageWidth), h = NextPow2(state.imageHeight);
        size_t count = 1;
        if (mips)
            for (int a = w, b = h; a > 1 || b > 1; a = std::max(1, a / 2), b = std::max(1, b / 2)) ++count;
        bool dither = !state.normalMap;
        for (size_t i = 0; i < count && i < chain.size(); ++i) {
            int lw = std::max(1, w >> i), lh = std::max(1, h >> i);
            const Plane& src = chain[i];
            // Sizes agree unless the normal map is halved. Then each chain plane is reduced once
            // more before packing, for example 256 to 128 at level 0.
            if (src.width == lw && src.height == lh)
                state.levels.push_back(PackLevel(src, state.storedFormat, dither));
            else
                state.levels.push_back(PackLevel(BoxResample(src, lw, lh), state.storedFormat, dither));
        }
    }

    // For frames the digits are already gone from auxBase, so "walk0001.png" looks for "walk.aux".
    // A missing file is no error.
    std::string auxPath = parts.folder + auxBase + ".aux";
    if (FileExists(auxPath)) {
        if (!ReadWholeFile(auxPath, state.aux, kMaxAuxBytes))
            return Refuse(state, "the .aux file cannot be read");
        state.hasAux = true;
    }
    return true;
}

// Builds the complete file in memory. `out` is emptied first and stays empty on failure. For kind
// 3 it is the BMP alone, without the auxiliary bytes.
bool TextureFileBytes(const TextureState& state, std::vector<uint8_t>& out) {
    out.clear();
    if (state.kind == 3) {
        if (state.atlasBmp.empty()) return false;
        out = state.atlasBmp;
        return true;
    }
    if (state.levels.empty() || state.storedFormat < 0 || state.storedFormat >= kTexFormatCount) return false;
    ByteWriter w;
    w.Bytes(kTexMagic, sizeof kTexMagic);
    w.U16(uint16_t(state.imageWidth));
    w.U16(uint16_t(state.imageHeight));
    // Room for 16 format slots of 5 bytes each, then the offset and size of the auxiliary bytes.
    // With the 15 bytes before them the header comes to 103.
    w.Zeros(16 * 5 + 8);
    // A slot holds a 32-bit offset and an 8-bit level count, and only the stored format's slot is
    // filled. DXT1 is number 6, so its slot is at 15 + 30 = 45. The offset must be taken here,
    // before any level is written.
    size_t slot = 15 + size_t(state.storedFormat) * 5;
    w.PatchU32(slot, uint32_t(w.Size()));
    w.PatchU8(slot + 4, uint8_t(state.levels.size()));
    for (const TextureLevel& level : state.levels) {
        w.U16(level.rowCount);
        w.U16(level.bytesPerRow);
        w.Bytes(level.bytes.data(), level.bytes.size());
    }
    if (state.hasAux) {
        w.PatchU32(95, uint32_t(w.Size()));
        w.PatchU32(99, uint32_t(state.aux.size()));
        w.Bytes(state.aux.data(), state.aux.size());
    }
    // Keeps every offset and size in the header within a signed 32-bit range.
    if (w.Size() > 0x7FFFFFFF) return false;
    out = std::move(w.Data());
    return true;
}

// The bytes are complete before the disk is touched, so a state with nothing to write leaves the
// target alone.
bool WriteTexture(TextureState& state, const std::string& outPath) {
    std::vector<uint8_t> bytes;
    if (!TextureFileBytes(state, bytes)) {
        state.detail = "nothing converted";
        return false;
    }
    if (!WriteFileAtomic(outPath, bytes.data(), bytes.size())) {
        state.detail = "the file cannot be written";
        return false;
    }
    return true;
}
