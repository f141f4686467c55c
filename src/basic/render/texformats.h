#pragma once
// The texture pixel-format table and the ".tex" texture file layout.
//
// `TexPixForms` has sixteen rows; the format numbers stored in ".tex" files
// and given to blank textures index it (99 stands for the device's display
// format). A ".tex" file is a 103-byte header (signature, image size, one
// chain slot per row of the table, an optional extra data block) followed by
// mip chains: per level a 16-bit row count, a 16-bit row length in bytes and
// the rows (for the block formats a row is a row of 4 x 4 blocks).
//
// The layout reader is bounded: it checks the signature, that every chain
// and the extra block lie inside the file past the header, that no two
// chains overlap, and that no level holds more rows, or longer rows, than
// the level of that size can take (levels have power-of-two sides of at
// least 4 at the top, halving per level). A file that breaks any of these
// is refused with a log line naming the file and the fault; nothing is read
// past the end of the file. Any thread (no shared state).

#include <cstdint>

#include "platform/gfx/gfxtypes.h"

class CVReader;

enum : uint32_t { TEXPF_ALPHA = 1, TEXPF_BUMP = 256 };

struct TexPixForm {
    GfxFormat Format;
    int32_t Bits;    // bits per pixel; -1 for the 4 x 4 block formats
    uint32_t Flags;  // TEXPF_ALPHA, TEXPF_BUMP
};

constexpr int TEX_FORMAT_COUNT = 16;
constexpr int TEX_DISPLAY_FORMAT = 99;
constexpr uint32_t TEX_HEADER_SIZE = 103;
constexpr uint32_t TEX_SIGNATURE_SIZE = 11;
constexpr int TEX_MAX_LEVELS = 17;  // 65536 x 1 down to 1 x 1

extern const TexPixForm TexPixForms[TEX_FORMAT_COUNT];
extern const uint8_t TexSignature[TEX_SIGNATURE_SIZE];  // "TEX1999C" CR LF 0x1A

// Bytes of one 4 x 4 block of a block format row (8 for DXT1, 16 for the
// others), 0 for plain formats.
uint32_t TexBlockBytes(int formatNumber);

// The power of two at or above n, at least 4.
uint32_t TexAllocSide(uint32_t n);

// Row count and row length in bytes of level `level` of a texture whose top
// level is allocW x allocH, in the table's format `formatNumber`.
void TexLevelGeometry(int formatNumber, uint32_t allocW, uint32_t allocH, int level, uint32_t* rows,
                      uint32_t* rowBytes);

struct TexChain {
    uint32_t Offset = 0;
    uint8_t Levels = 0;  // 0 = not stored
};

struct TexFileHeader {
    uint16_t Width = 0, Height = 0;
    TexChain Chains[TEX_FORMAT_COUNT];
    uint32_t ExtraOffset = 0, ExtraSize = 0;
};

// Decodes the 103 header bytes; false when the signature differs.
bool TexDecodeHeader(const uint8_t* bytes, TexFileHeader* out);

// One level record of a chain as it lies in the file.
struct TexLevelRecord {
    uint16_t Rows = 0, RowBytes = 0;
    uint32_t DataOffset = 0;  // file offset of the first row
};

// The checked layout of a whole file.
struct TexFileLayout {
    TexFileHeader Header;
    TexLevelRecord Levels[TEX_FORMAT_COUNT][TEX_MAX_LEVELS];
};

// Reads the header and every level record through the reader (seeking, never
// past its size) and checks the layout as described above. `name` is shown
// in the log line of a refused file.
bool TexReadLayout(CVReader& reader, const char* name, TexFileLayout* out);

// The chain a loader takes: the first row (in row order) that is stored, is
// not a bump format, is supported by the device (supported[row]) and has 8
// bits per pixel; failing that 32, then 16, then the block formats. The
// 64- and 128-bit rows are never taken. -1 when none qualifies.
int TexChooseFormat(const TexFileHeader& header, const bool supported[TEX_FORMAT_COUNT]);
