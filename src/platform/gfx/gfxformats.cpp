// Pixel formats, vertex layouts, result names and the small maths of the
// graphics device.

#include <squish.h>

#include <cstring>

#include "platform/gfx/gfxinternal.h"
#include "platform/gfx/gfxinvert.h"

// Static lookups and conversions that keep no mutable state, so a result depends on the arguments
// alone. A vertex format code or a declaration becomes a GfxLayout, whose attributes use one fixed
// numbering of shader locations: 0 position, 1 normal, 2 and 3 colours, 4 point size, 5 tangent, 6
// binormal, 7 and up texture coordinates. Pixel formats run through one table: GfxFindFormat
// returns the row, the FormatXxx queries read its fields, and its convert code selects the branch
// taken in GfxConvertLevel. Changing a row therefore changes the queries and the conversion
// together.
const char* GfxResultName(GfxResult r) {
    switch (r) {
    case GFX_OK: return "D3D_OK";
    case GFX_FALSE: return "S_FALSE";
    case GFXERR_OUTOFVIDEOMEMORY: return "D3DERR_OUTOFVIDEOMEMORY";
    case GFXERR_WRONGTEXTUREFORMAT: return "D3DERR_WRONGTEXTUREFORMAT";
    case GFXERR_DEVICELOST: return "D3DERR_DEVICELOST";
    case GFXERR_DEVICENOTRESET: return "D3DERR_DEVICENOTRESET";
    case GFXERR_NOTAVAILABLE: return "D3DERR_NOTAVAILABLE";
    case GFXERR_INVALIDCALL: return "D3DERR_INVALIDCALL";
    case GFXERR_OUTOFMEMORY: return "E_OUTOFMEMORY";
    default: return "Unknown";
    }
}

const char* GfxResultDescription(GfxResult r) {
    switch (r) {
    case GFX_OK: return "No error occurred.";
    case GFX_FALSE: return "The data is not ready yet.";
    case GFXERR_OUTOFVIDEOMEMORY: return "Not enough video memory for the operation.";
    case GFXERR_WRONGTEXTUREFORMAT: return "The pixel format of the texture is not supported.";
    case GFXERR_DEVICELOST: return "The device has been lost and cannot be reset yet.";
    case GFXERR_DEVICENOTRESET: return "The device has been lost and can be reset now.";
    case GFXERR_NOTAVAILABLE: return "The queried format or technique is not available.";
    case GFXERR_INVALIDCALL: return "Invalid call: a parameter or the device state is wrong.";
    case GFXERR_OUTOFMEMORY: return "Not enough memory for the operation.";
    default: return "Unknown error.";
    }
}

GfxMatrix GfxTranspose(const GfxMatrix& a) {
    GfxMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

// A matrix that cannot be inverted yields identity, so a caller that passes null for ok cannot
// tell failure from a real identity result.
GfxMatrix GfxInverse(const GfxMatrix& a, bool* ok) {
    GfxMatrix r;
    bool done = GfxInvert4x4(a.m, r.m);
    if (ok) *ok = done;
    return done ? r : GfxMatrix::Identity();
}

// Row vector times matrix: each result component is the dot product of v with one column, so
// translation sits in row 3. With row 3 = (10, 0, 0, 1) in an otherwise identity matrix, (1, 2, 3,
// 1) becomes (11, 2, 3, 1). There is no divide by w.
GfxVector4 GfxTransform(const GfxVector4& v, const GfxMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

// ---- vertex layouts ----------------------------------------------------------

static int TexDimOf(uint32_t fvf, int set) {
    // Each set has a two-bit code from bit 16 up, and code 0 means two floats, so a format that
    // leaves these bits clear gets plain u, v pairs. Set 7 uses bits 30 and 31, the last that fit.
    static const int dims[4] = {2, 3, 4, 1};
    return dims[(fvf >> (16 + 2 * set)) & 3];
}

// The stride is the furthest end of any attribute. Position, diffuse and one two-float set end at
// 12, 16 and 24, so the result is 24. A format the layout code rejects gives 0.
uint32_t GfxFvfSize(uint32_t fvf) {
    GfxLayout l = GfxLayoutFromFvf(fvf);
    if (l.attribs.empty()) return 0;
    uint32_t size = 0;
    for (const GfxAttrib& a : l.attribs) {
        // GL_BGRA in the size field is a GL enum, not a component count; it stands for four packed
        // bytes.
        uint32_t bytes = a.size == GL_BGRA ? 4 : uint32_t(a.size) * 4;
        size = std::max(size, a.offset + bytes);
    }
    return size;
}

// The blocks below follow the order of the fields in vertex memory, since off accumulates from one
// to the next; reordering them would shift the later offsets. Pre-transformed position, diffuse
// and one two-float set land at 0, 16 and 20.
GfxLayout GfxLayoutFromFvf(uint32_t fvf) {
    GfxLayout l;
    uint32_t off = 0;
    // The whole masked field is compared, not single bits, so a position code that merely shares
    // bits with these two is refused.
    uint32_t pos = fvf & GFXFVF_POSITION_MASK;
    if (pos == GFXFVF_XYZ) {
        l.attribs.push_back({0, 3, GL_FLOAT, false, off});
        off += 12;
    } else if (pos == GFXFVF_XYZRHW) {
        l.attribs.push_back({0, 4, GL_FLOAT, false, off});
        l.pretransformed = true;
        off += 16;
    } else {
        return l;  // no position, or blend weights: not taken
    }
    if (fvf & GFXFVF_NORMAL) {
        l.attribs.push_back({1, 3, GL_FLOAT, false, off});
        l.hasNormal = true;
        off += 12;
    }
    // Point size precedes the colours in memory although its shader location, 4, is higher than
    // theirs.
    if (fvf & GFXFVF_PSIZE) {
        l.attribs.push_back({4, 1, GL_FLOAT, false, off});
        l.hasPSize = true;
        off += 4;
    }
    if (fvf & GFXFVF_DIFFUSE) {
        // A 32-bit ARGB colour lies in little-endian memory as B, G, R, A. GL_BGRA restores the
        // order, and GL accepts it only with normalized set. 0xFF800000 reaches the shader as red
        // 0.5, alpha 1.
        l.attribs.push_back({2, GL_BGRA, GL_UNSIGNED_BYTE, true, off});
        l.hasDiffuse = true;
        off += 4;
    }
    if (fvf & GFXFVF_SPECULAR) {
        l.attribs.push_back({3, GL_BGRA, GL_UNSIGNED_BYTE, true, off});
        l.hasSpecular = true;
        off += 4;
    }
    int sets = int((fvf & GFXFVF_TEXCOUNT_MASK) >> GFXFVF_TEXCOUNT_SHIFT);
    // Returns a fresh empty layout, dropping what was gathered so far. It must precede the loop: a
    // ninth set would make TexDimOf shift by 32 bits.
    if (sets > 8) return GfxLayout();
    l.texSets = sets;
    for (int k = 0; k < sets; ++k) {
        int d = TexDimOf(fvf, k);
        l.texDims[k] = d;
        l.attribs.push_back({7 + k, d, GL_FLOAT, false, off});
        off += 4 * d;
    }
    return l;
}

// Unlike the format code path, offsets come from the elements themselves, so gaps and any order of
// fields are kept.
GfxLayout GfxLayoutFromDecl(const std::vector<GfxVertexElement>& els) {
    GfxLayout l;
    for (const GfxVertexElement& e : els) {
        // Stream 0xFF marks the end of the list; elements after it are not read.
        if (e.Stream == 0xFF) break;
        if (e.Stream != 0) continue;
        // Relies on the float types being numbered from 0 by component count: a three-float type
        // is 2 and gives 3.
        int size = e.Type == GFXDECLTYPE_D3DCOLOR ? GL_BGRA : int(e.Type) + 1;
        GLenum type = e.Type == GFXDECLTYPE_D3DCOLOR ? GL_UNSIGNED_BYTE : GL_FLOAT;
        bool norm = e.Type == GFXDECLTYPE_D3DCOLOR;
        // Stays -1 for a usage without a shader location and for texture coordinate index 8 or
        // higher; such an element is left out of the layout.
        int loc = -1;
        switch (e.Usage) {
        case GFXDECLUSAGE_POSITION: loc = 0; break;
        case 9: loc = 0; l.pretransformed = true; break;  // transformed position
        case GFXDECLUSAGE_NORMAL: loc = 1; l.hasNormal = true; break;
        case GFXDECLUSAGE_COLOR:
            loc = e.UsageIndex == 0 ? 2 : 3;
            (e.UsageIndex == 0 ? l.hasDiffuse : l.hasSpecular) = true;
            break;
        case GFXDECLUSAGE_PSIZE: loc = 4; l.hasPSize = true; break;
        case GFXDECLUSAGE_TANGENT: loc = 5; break;
        case GFXDECLUSAGE_BINORMAL: loc = 6; break;
        case GFXDECLUSAGE_TEXCOORD:
            if (e.UsageIndex < 8) {
                loc = 7 + e.UsageIndex;
                // Highest index plus one, not a count: a declaration with only coordinate set 2
                // reports 3 sets.
                l.texSets = std::max(l.texSets, int(e.UsageIndex) + 1);
                // A packed colour used as coordinates counts as 4 components, so the GL enum does
                // not leak into texDims.
                l.texDims[e.UsageIndex] = size == GL_BGRA ? 4 : size;
            }
            break;
        default: break;
        }
        if (loc >= 0) l.attribs.push_back({loc, size, type, norm, e.Offset});
    }
    return l;
}

// ---- pixel formats -----------------------------------------------------------

#define SW(a, b, c, d) {a, b, c, d}
static const GLint kRGBA[4] = SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA);
// For rows with a nonzero convert code, the GL format and type describe the data after
// GfxConvertLevel: L6V5U5 is listed as RGBA floats. The DXT rows carry both the compressed
// internal format and the RGBA bytes of the decoded form. The four-entry swizzle fills channels
// the storage lacks: A8 is kept in red and read back as alpha with black colour, L8 spreads red
// over the colour, and X formats read alpha as one.
static const GfxFormatInfo kFormats[] = {
    {GFXFMT_A8R8G8B8, 32, false, true, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 0, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), true},
    {GFXFMT_X8R8G8B8, 32, false, false, false, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 0, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ONE), true},
    {GFXFMT_R5G6B5, 16, false, false, false, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ONE), true},
    {GFXFMT_X1R5G5B5, 16, false, false, false, GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ONE), false},
    {GFXFMT_A1R5G5B5, 16, false, true, false, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 0, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), false},
    {GFXFMT_A4R4G4B4, 16, false, true, false, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 0, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), false},
    {GFXFMT_A8R3G3B2, 16, false, true, false, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 1, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), false},
    {GFXFMT_A8, 8, false, true, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, SW(GL_ZERO, GL_ZERO, GL_ZERO, GL_RED), false},
    {GFXFMT_L8, 8, false, false, false, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0, SW(GL_RED, GL_RED, GL_RED, GL_ONE), false},
    {GFXFMT_A8L8, 16, false, true, false, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 0, SW(GL_RED, GL_RED, GL_RED, GL_GREEN), false},
    {GFXFMT_V8U8, 16, false, false, false, GL_RG8_SNORM, GL_RG, GL_BYTE, 0, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), false},
    {GFXFMT_L6V5U5, 16, false, false, false, GL_RGBA32F, GL_RGBA, GL_FLOAT, 2, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), false},
    {GFXFMT_A16B16G16R16, 64, false, true, false, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 0, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), true},
    {GFXFMT_R16F, 16, false, false, false, GL_R16F, GL_RED, GL_HALF_FLOAT, 0, SW(GL_RED, GL_ONE, GL_ONE, GL_ONE), true},
    {GFXFMT_G16R16F, 32, false, false, false, GL_RG16F, GL_RG, GL_HALF_FLOAT, 0, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), true},
    {GFXFMT_A16B16G16R16F, 64, false, true, false, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 0, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), true},
    {GFXFMT_R32F, 32, false, false, false, GL_R32F, GL_RED, GL_FLOAT, 0, SW(GL_RED, GL_ONE, GL_ONE, GL_ONE), true},
    {GFXFMT_G32R32F, 64, false, false, false, GL_RG32F, GL_RG, GL_FLOAT, 0, SW(GL_RED, GL_GREEN, GL_ONE, GL_ONE), true},
    {GFXFMT_A32B32G32R32F, 128, false, true, false, GL_RGBA32F, GL_RGBA, GL_FLOAT, 0, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), true},
    {GFXFMT_DXT1, 4, true, false, false, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA, GL_UNSIGNED_BYTE, 3, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), false},
    {GFXFMT_DXT2, 8, true, true, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, GL_UNSIGNED_BYTE, 3, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), false},
    {GFXFMT_DXT3, 8, true, true, false, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, GL_UNSIGNED_BYTE, 3, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), false},
    {GFXFMT_DXT4, 8, true, true, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, GL_UNSIGNED_BYTE, 3, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), false},
    {GFXFMT_DXT5, 8, true, true, false, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, GL_UNSIGNED_BYTE, 3, SW(GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA), false},
    {GFXFMT_D24S8, 32, false, false, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, SW(GL_RED, GL_RED, GL_RED, GL_ONE), false},
    {GFXFMT_D24X8, 32, false, false, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0, SW(GL_RED, GL_RED, GL_RED, GL_ONE), false},
    {GFXFMT_D16, 16, false, false, true, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0, SW(GL_RED, GL_RED, GL_RED, GL_ONE), false},
    {GFXFMT_D32, 32, false, false, true, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0, SW(GL_RED, GL_RED, GL_RED, GL_ONE), false},
};
#undef SW

// Points into the static table, so the caller must not free it; null means the format is not
// listed.
const GfxFormatInfo* GfxFindFormat(GfxFormat f) {
    (void)kRGBA;
    for (const GfxFormatInfo& fi : kFormats)
        if (fi.format == f) return &fi;
    return nullptr;
}

uint32_t GfxDevice::FormatBits(GfxFormat f) {
    const GfxFormatInfo* fi = GfxFindFormat(f);
    return fi ? fi->bits : 0;
}
bool GfxDevice::FormatCompressed(GfxFormat f) {
    const GfxFormatInfo* fi = GfxFindFormat(f);
    return fi && fi->compressed;
}
// False for DXT1, although its GL format can carry one-bit alpha.
bool GfxDevice::FormatHasAlpha(GfxFormat f) {
    const GfxFormatInfo* fi = GfxFindFormat(f);
    return fi && fi->alpha;
}

// The default covers DXT4 and DXT5, so a new block format needs its own case here.
static int SquishFlags(GfxFormat f) {
    switch (f) {
    case GFXFMT_DXT1: return squish::kDxt1;
    case GFXFMT_DXT2:
    case GFXFMT_DXT3: return squish::kDxt3;
    default: return squish::kDxt5;
    }
}

// Pitch is the source row distance in bytes; the output is tightly packed. An empty result for
// convert code 0 means the source needs no conversion, not that it failed.
std::vector<uint8_t> GfxConvertLevel(const GfxFormatInfo& fi, const uint8_t* src, uint32_t w, uint32_t h,
                                     uint32_t pitch) {
    std::vector<uint8_t> out;
    if (fi.convert == 1) {  // A8R3G3B2 -> BGRA8
        out.resize(size_t(w) * h * 4);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // Built from bytes, so neither host byte order nor source alignment matters.
                // 0x80E3 splits into red 7, green 0, blue 3 and alpha 0x80, written as 255, 0,
                // 255, 128 in B, G, R, A order.
                uint16_t v = uint16_t(src[y * pitch + 2 * x] | src[y * pitch + 2 * x + 1] << 8);
                uint8_t* o = &out[(size_t(y) * w + x) * 4];
                uint32_t r = (v >> 5) & 7, g = (v >> 2) & 7, b = v & 3;
                // Multiplying before dividing maps the full range exactly, with 3 becoming 255;
                // values between are truncated.
                o[0] = uint8_t(b * 255 / 3);
                o[1] = uint8_t(g * 255 / 7);
                o[2] = uint8_t(r * 255 / 7);
                o[3] = uint8_t(v >> 8);
            }
    } else if (fi.convert == 2) {  // L6V5U5 -> RGBA32F (u, v, l, 1)
        out.resize(size_t(w) * h * 16);
        float* o = reinterpret_cast<float*>(out.data());
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint16_t v = uint16_t(src[y * pitch + 2 * x] | src[y * pitch + 2 * x + 1] << 8);
                int u5 = v & 31, v5 = (v >> 5) & 31, l6 = (v >> 10) & 63;
                // Sign-extends the five-bit two's complement fields: 31 becomes -1 and 16 becomes
                // -16. The luminance field stays unsigned.
                if (u5 >= 16) u5 -= 32;
                if (v5 >= 16) v5 -= 32;
                float* p = o + (size_t(y) * w + x) * 4;
                // Dividing by 15 makes +15 exactly 1, but -16 would give about -1.07, hence the
                // clamp; -15 and -16 both end at -1.
                p[0] = std::max(-1.0f, u5 / 15.0f);
                p[1] = std::max(-1.0f, v5 / 15.0f);
                p[2] = l6 / 63.0f;
                p[3] = 1.0f;
            }
    } else if (fi.convert == 3) {  // DXT -> RGBA8
        out.resize(size_t(w) * h * 4);
        (void)pitch;
        // Pitch plays no part because squish reads 4x4 blocks back to back, with partial edge
        // blocks stored whole. A 5x5 DXT1 level takes 2x2 blocks of 8 bytes, 32 in all, and yields
        // 100 bytes of RGBA. The source must hold all those blocks.
        squish::DecompressImage(out.data(), int(w), int(h), src, SquishFlags(fi.format));
    }
    return out;
}
