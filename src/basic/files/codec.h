#pragma once
// The block codec: compresses and decompresses one block of bytes in memory.
// It is the payload format of block-compressed files (CVFile), that is save
// games and multiplayer game configurations, so every constant here is part
// of a file format shared by all writers and readers of the system.
//
// The codec is an LZ77 variant whose copy items name a slot of a hash table
// of earlier positions instead of an offset; compressor and decompressor
// rebuild the same table as they go. A block is:
//   byte 0     flag: 0 = compressed, 1 = stored
//   bytes 1-3  zero
//   bytes 4-   stored: the input bytes; compressed: groups, each a 16-bit
//              little-endian control word (bit k: item k is a copy) and up to
//              16 items (a literal byte, or two bytes A B naming slot
//              (A >> 4) * 256 + B and length (A & 15) + 3).
//
// The decompressor is bounded: it never writes more than the capacity it is
// given and never reads past its input; damaged data gives false.
// Pure functions on caller memory; any thread.

#include <cstdint>

enum BlockCodecAction : int {
    kBlockActionCompress = 1,
    kBlockActionDecompress = 2,
};

// Extra output room BlockCompress needs beyond the input length. A block is at
// most 32 bytes longer than its input; the file layer allocates this much.
constexpr uint32_t kBlockCompressSlack = 1024;
// A compressed block expands at most 288 / 34 times (a group of 16 copies of
// 18 bytes in 34 bytes); the file layer refuses block headers claiming more.
constexpr uint64_t kBlockMaxExpansion = 9;

// Work memory of one compression or decompression: 512 sets of 8 slots.
// Each slot holds an earlier position or kBlockSlotConstant. The decoder
// keeps the table in `slot`; the compressor keeps it in `sets`, where each
// slot's position sits beside the 18 bytes that start there (`head`: bytes
// 0-15, `tail`: bytes 16-17), so that the eight candidates of a set are
// measured together from one set's memory without reading the input. Only
// the positions are part of the format.
struct alignas(64) BlockCodecSet {  // three cache lines
    uint8_t head[8][16];
    uint16_t tail[8];
    uint32_t slot[8];
};
struct BlockCodecWork {
    alignas(64) uint32_t slot[4096];
    alignas(64) BlockCodecSet sets[512];
    uint32_t rotation;
};
constexpr uint32_t kBlockSlotConstant = 0xFFFFFFFFu;

// Compresses `length` bytes into `output`, which holds at least
// length + kBlockCompressSlack bytes; returns the block length.
uint32_t BlockCompress(BlockCodecWork& work, const uint8_t* input, uint32_t length, uint8_t* output);

// Decompresses one block into `output` (room for `capacity` bytes). Returns
// false for a damaged block (unknown flag, truncated item or control word,
// output that would pass `capacity`); `*produced` is the length written.
bool BlockDecompress(BlockCodecWork& work, const uint8_t* input, uint32_t length, uint8_t* output,
                     uint32_t capacity, uint32_t* produced);

// Allocates the work memory and runs one action. For compression `capacity`
// must be at least length + kBlockCompressSlack; for decompression it is the
// decompressed length the caller knows. An unknown action does nothing and
// gives false.
bool BlockCodec(int action, const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity,
                uint32_t* outputLength);
