/*
 * Decodes and checks texture files against a table of pixel formats. TexReadLayout drives the
 * work: it has TexDecodeHeader unpack the fixed header, then walks the stored mip chains and holds
 * every level record against the limits from TexLevelGeometry. Pixel data is stepped over; the
 * layout notes where it starts. TexChooseFormat works from the decoded header and picks the chain
 * to load. The row number in TexPixForms ties these together, as it is also the chain slot number
 * in a file.
 */
#include "basic/render/texformats.h"

#include <algorithm>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vreader.h"

// A row's position is its meaning: Chains[i] and supported[i] are looked up against row i, so
// moving a row reinterprets existing files. TexBlockBytes recognises the block formats by Bits
// being -1.
const TexPixForm TexPixForms[TEX_FORMAT_COUNT] = {
    {GFXFMT_R5G6B5, 16, 0},
    {GFXFMT_A4R4G4B4, 16, TEXPF_ALPHA},
    {GFXFMT_A8R3G3B2, 16, TEXPF_ALPHA},
    {GFXFMT_X8R8G8B8, 32, 0},
    {GFXFMT_A8R8G8B8, 32, TEXPF_ALPHA},
    {GFXFMT_P8, 8, 0},
    {GFXFMT_DXT1, -1, 0},
    {GFXFMT_DXT2, -1, TEXPF_ALPHA},
    {GFXFMT_DXT3, -1, TEXPF_ALPHA},
    {GFXFMT_DXT4, -1, TEXPF_ALPHA},
    {GFXFMT_DXT5, -1, TEXPF_ALPHA},
    {GFXFMT_V8U8, 16, TEXPF_BUMP},
    {GFXFMT_L6V5U5, 16, TEXPF_BUMP},
    {GFXFMT_A16B16G16R16F, 64, TEXPF_ALPHA},
    {GFXFMT_A32B32G32R32F, 128, TEXPF_ALPHA},
    {GFXFMT_A16B16G16R16, 64, TEXPF_ALPHA},
};
static_assert(sizeof TexPixForms / sizeof TexPixForms[0] == TEX_FORMAT_COUNT);

const uint8_t TexSignature[TEX_SIGNATURE_SIZE] = {'T', 'E', 'X', '1', '9', '9', '9', 'C', 0x0D, 0x0A, 0x1A};

uint32_t TexBlockBytes(int f) {
    if (f < 0 || f >= TEX_FORMAT_COUNT || TexPixForms[f].Bits != -1) return 0;
    return TexPixForms[f].Format == GFXFMT_DXT1 ? 8u : 16u;
}

uint32_t TexAllocSide(uint32_t n) {
    // Doubling stops at 0x80000000, since one more shift would give 0 and the loop would not end.
    // An n of 100 gives 128, and 0 gives 4.
    uint32_t s = 4;
    while (s < n && s < 0x80000000u) s <<= 1;
    return s;
}

void TexLevelGeometry(int f, uint32_t allocW, uint32_t allocH, int level, uint32_t* rows,
                      uint32_t* rowBytes) {
    // Shifting a 32-bit value by 32 or more is undefined, hence the test; sides that shift down to
    // 0 are raised to 1. For a 256 x 64 DXT1 texture, level 3 is 32 x 8, so 2 block rows of 64
    // bytes; level 7 is 2 x 1 and still takes one 8-byte block.
    uint32_t w = level >= 32 ? 1 : std::max(1u, allocW >> level);
    uint32_t h = level >= 32 ? 1 : std::max(1u, allocH >> level);
    if (uint32_t block = TexBlockBytes(f)) {
        *rows = std::max(1u, (h + 3) / 4);
        *rowBytes = std::max(1u, (w + 3) / 4) * block;
    } else {
        *rows = h;
        *rowBytes = f >= 0 && f < TEX_FORMAT_COUNT ? w * uint32_t(TexPixForms[f].Bits) / 8 : 0;
    }
}

static uint32_t U16At(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
static uint32_t U32At(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool TexDecodeHeader(const uint8_t* b, TexFileHeader* out) {
    // The buffer must hold all 103 bytes: the signature, two 16-bit sides, 16 slots of 5 bytes
    // from offset 15 to 95, then two 32-bit extra fields. On a mismatch out is left untouched.
    if (std::memcmp(b, TexSignature, TEX_SIGNATURE_SIZE) != 0) return false;
    out->Width = uint16_t(U16At(b + 11));
    out->Height = uint16_t(U16At(b + 13));
    for (int i = 0; i < TEX_FORMAT_COUNT; ++i) {
        out->Chains[i].Offset = U32At(b + 15 + 5 * i);
        out->Chains[i].Levels = b[15 + 5 * i + 4];
    }
    out->ExtraOffset = U32At(b + 95);
    out->ExtraSize = U32At(b + 99);
    return true;
}

// Levels of a full chain from a top level of w x h down to 1 x 1.
static int FullChainLevels(uint32_t w, uint32_t h) {
    // A 128 x 32 top level gives 8, as the longer side runs 128, 64, 32, 16, 8, 4, 2, 1.
    int n = 1;
    for (uint32_t s = std::max(w, h); s > 1; s >>= 1) ++n;
    return n;
}

bool TexReadLayout(CVReader& r, const char* name, TexFileLayout* out) {
    *out = TexFileLayout{};
    const uint64_t size = r.Size();
    uint8_t head[TEX_HEADER_SIZE];
    r.Seek(0);
    if (r.Read(head, TEX_HEADER_SIZE) != TEX_HEADER_SIZE) {
        LogPrint("texture \"%s\": file shorter than its header", name);
        return false;
    }
    TexFileHeader& h = out->Header;
    if (!TexDecodeHeader(head, &h)) {
        LogPrint("texture \"%s\": wrong signature", name);
        return false;
    }
    if (h.Width == 0 || h.Height == 0) {
        LogPrint("texture \"%s\": image size %ux%u", name, unsigned(h.Width), unsigned(h.Height));
        return false;
    }
    const uint32_t allocW = TexAllocSide(h.Width), allocH = TexAllocSide(h.Height);
    const int maxLevels = FullChainLevels(allocW, allocH);

    struct Span {
        uint64_t begin, end;
        int format;
    } spans[TEX_FORMAT_COUNT];
    int spanCount = 0;

    for (int f = 0; f < TEX_FORMAT_COUNT; ++f) {
        const TexChain& c = h.Chains[f];
        if (c.Levels == 0) continue;
        // This bound also keeps l inside Levels: 16-bit sides round up to at most 65536, whose
        // full chain has 17 levels, equal to TEX_MAX_LEVELS.
        if (c.Levels > maxLevels) {
            LogPrint("texture \"%s\": chain %d has %u levels, a %ux%u image has at most %d", name, f,
                     unsigned(c.Levels), unsigned(h.Width), unsigned(h.Height), maxLevels);
            return false;
        }
        if (c.Offset < TEX_HEADER_SIZE || c.Offset >= size) {
            LogPrint("texture \"%s\": chain %d starts at %u, outside the file (%u bytes)", name, f, c.Offset,
                     unsigned(size));
            return false;
        }
        uint64_t pos = c.Offset;
        for (int l = 0; l < c.Levels; ++l) {
            uint8_t rec[4];
            if (pos + 4 > size || r.Seek(uint32_t(pos)) != pos || r.Read(rec, 4) != 4) {
                LogPrint("texture \"%s\": chain %d level %d runs past the end of the file", name, f, l);
                return false;
            }
            TexLevelRecord& lr = out->Levels[f][l];
            lr.Rows = uint16_t(U16At(rec));
            lr.RowBytes = uint16_t(U16At(rec + 2));
            lr.DataOffset = uint32_t(pos + 4);
            uint32_t rows = 0, rowBytes = 0;
            TexLevelGeometry(f, allocW, allocH, l, &rows, &rowBytes);
            // Fewer or shorter rows than the full level are accepted, so a file may leave out the
            // padding up to the power-of-two side.
            if (lr.Rows > rows || lr.RowBytes > rowBytes) {
                LogPrint(
                    "texture \"%s\": chain %d level %d holds %u rows of %u bytes, the level takes %u of %u",
                    name, f, l, unsigned(lr.Rows), unsigned(lr.RowBytes), rows, rowBytes);
                return false;
            }
            // Widened to 64 bits because two 16-bit factors plus the position can pass 32 bits,
            // and a wrapped position would slip past the size check.
            pos += 4 + uint64_t(lr.Rows) * lr.RowBytes;
            if (pos > size) {
                LogPrint("texture \"%s\": chain %d level %d runs past the end of the file", name, f, l);
                return false;
            }
        }
        spans[spanCount++] = {c.Offset, pos, f};
    }
    // Spans are half-open, so a chain may begin at the byte where another ends.
    for (int i = 0; i < spanCount; ++i)
        for (int j = i + 1; j < spanCount; ++j)
            if (spans[i].begin < spans[j].end && spans[j].begin < spans[i].end) {
                LogPrint("texture \"%s\": chains %d and %d overlap", name, spans[i].format, spans[j].format);
                return false;
            }
    if (h.ExtraOffset == 0 && h.ExtraSize != 0) {
        LogPrint("texture \"%s\": extra data of %u bytes without an offset", name, h.ExtraSize);
        return false;
    }
    if (h.ExtraOffset != 0 &&
        (h.ExtraOffset < TEX_HEADER_SIZE || uint64_t(h.ExtraOffset) + h.ExtraSize > size)) {
        LogPrint("texture \"%s\": extra data at %u (%u bytes) outside the file", name, h.ExtraOffset,
                 h.ExtraSize);
        return false;
    }
    return true;
}

int TexChooseFormat(const TexFileHeader& h, const bool supported[TEX_FORMAT_COUNT]) {
    // Depth is the outer loop, so it outranks row order: with R5G6B5 and X8R8G8B8 both stored and
    // supported, row 3 wins over row 0.
    static const int kBitsOrder[4] = {8, 32, 16, -1};
    for (int bits : kBitsOrder)
        for (int f = 0; f < TEX_FORMAT_COUNT; ++f) {
            const TexPixForm& p = TexPixForms[f];
            if (h.Chains[f].Levels != 0 && !(p.Flags & TEXPF_BUMP) && supported[f] && p.Bits == bits)
                return f;
        }
    return -1;
}
