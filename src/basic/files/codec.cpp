#include "basic/files/codec.h"

#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The stream is fixed by the format (see codec.h); what is free is how fast
// it is found and read back. The compressor keeps, beside each slot of the
// table, the 18 bytes at its position, and measures all eight candidates of
// a set against the input 16 bytes at a time without branches and without
// reading the candidates from the input. The decoder decodes a group
// whose items cannot reach either buffer's end without per-item bounds, and
// copies literal runs and matches in wide steps; every other group goes
// item by item with every bound tested, exactly as before.

namespace {

// Every slot points here at the start of a block, so data that begins like
// it compresses from the first byte. Part of the stream format.
constexpr uint8_t kInitial[18] = {'1', '2', '3', '4', '5', '6', '7', '8', '9',
                                  '0', '1', '2', '3', '4', '5', '6', '7', '8'};
constexpr uint32_t kMaxMatch = 18;
constexpr uint32_t kMinMatch = 3;
constexpr uint32_t kGroupItems = 16;
constexpr uint8_t kFlagCompressed = 0;
constexpr uint8_t kFlagStored = 1;
constexpr uint32_t kHeader = 4;
// The most a group writes (16 copies of 18) and reads (16 copies of 2).
constexpr uint32_t kGroupMaxOutput = kMaxMatch * kGroupItems;
constexpr uint32_t kGroupMaxInput = 2 * kGroupItems;
// Wide copies may run this far past an item's end (never past the room the
// unchecked group path asks for).
constexpr uint32_t kWideSlack = 16;

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

// The set of the three bytes at p, from their first four read as one
// little-endian word `v`. Bits of the product at and below bit 12 depend only
// on the multiplicand's bits at and below 12, so bits of p0 shifted past them
// need no mask.
inline uint32_t HashOf(uint32_t v, const uint8_t* p) {
    uint32_t x = (v << 8) ^ ((v >> 4) & 0xFF0) ^ p[2];
    return ((40543u * x) >> 4) & 511u;
}

inline uint32_t HashSet(const uint8_t* p) {
    uint32_t v = (static_cast<uint32_t>(p[0]) << 8) ^ (static_cast<uint32_t>(p[1]) << 4) ^ p[2];
    return ((40543u * v) >> 4) & 511u;
}

inline void ResetTable(BlockCodecWork& work) {
    for (uint32_t& s : work.slot) s = kBlockSlotConstant;
    work.rotation = 0;
}

// Replaces the next way (by the one rotation counter) of a set.
inline void Put(BlockCodecWork& work, uint32_t set, uint32_t position) {
    work.slot[set * 8 + work.rotation] = position;
    work.rotation = (work.rotation + 1) & 7;
}

inline uint16_t TailOf(const uint8_t* p) { return static_cast<uint16_t>(p[16] | (p[17] << 8)); }

// The compressor's table also starts with every slot on kInitial.
inline void ResetCompressorTable(BlockCodecWork& work) {
    for (BlockCodecSet& set : work.sets) {
        for (auto& h : set.head) std::memcpy(h, kInitial, 16);
        for (uint32_t& s : set.slot) s = kBlockSlotConstant;
        for (uint16_t& t : set.tail) t = TailOf(kInitial);
    }
}

// The compressor's Put also keeps the bytes at the position. The rotation
// counter is the caller's local copy (kept in a register).
inline void PutWithHead(BlockCodecSet* sets, uint32_t& rotation, uint32_t set, uint32_t position,
                        const uint8_t* input) {
    BlockCodecSet& s = sets[set];
    s.slot[rotation] = position;
    std::memcpy(s.head[rotation], input + position, 16);
    s.tail[rotation] = TailOf(input + position);
    rotation = (rotation + 1) & 7;
}

// The longest match among the eight ways of a set at `here` (kMaxMatch bytes
// readable), the first way on a tie, as the format's way-by-way search
// finds it: each way is measured from its kept bytes without branches, and
// the largest key (length, then the earlier way) is taken. Returns the key:
// length << 3 | (7 - way).
inline uint32_t Max(uint32_t a, uint32_t b) { return a > b ? a : b; }

#if defined(__SSE2__)
// The key of one way over bytes 0-15 (bit 16 stops the count at 16 and
// keeps tzcnt's input non-zero).
inline uint32_t HeadKey(const BlockCodecSet& set, __m128i h, uint32_t way) {
    __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(set.head[way]));
    uint32_t equal = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, h)));
    return (static_cast<uint32_t>(__builtin_ctz(equal ^ 0x1FFFFu)) << 3) | (7 - way);
}
#else
inline uint32_t HeadKey(const BlockCodecSet& set, const uint8_t* here, uint32_t way) {
    uint32_t n = 0;
    while (n < 16 && set.head[way][n] == here[n]) ++n;
    return (n << 3) | (7 - way);
}
#endif

inline uint32_t BestWay(const BlockCodecSet& set, const uint8_t* here) {
#if defined(__SSE2__)
    __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here));
#else
    const uint8_t* h = here;
#endif
    uint32_t low = Max(Max(HeadKey(set, h, 0), HeadKey(set, h, 1)), Max(HeadKey(set, h, 2), HeadKey(set, h, 3)));
    uint32_t high = Max(Max(HeadKey(set, h, 4), HeadKey(set, h, 5)), Max(HeadKey(set, h, 6), HeadKey(set, h, 7)));
    uint32_t best = Max(low, high);
    if (best < (16u << 3)) return best;
    // Some way agrees on 16 bytes (about one copy in ten): bytes 16 and 17
    // decide among those.
    uint32_t hereTail = TailOf(here);
    best = 0;
    for (uint32_t way = 0; way < 8; ++way) {
        uint32_t key = HeadKey(set, h, way);
        if (key >= (16u << 3)) {
            uint32_t x = set.tail[way] ^ hereTail;
            key += (static_cast<uint32_t>((x & 0xFF) == 0) + static_cast<uint32_t>(x == 0)) << 3;
        }
        best = Max(best, key);
    }
    return best;
}

uint32_t Stored(const uint8_t* input, uint32_t length, uint8_t* output) {
    output[0] = kFlagStored;
    output[1] = output[2] = output[3] = 0;
    if (length) std::memcpy(output + kHeader, input, length);
    return length + kHeader;
}

}  // namespace

uint32_t BlockCompress(BlockCodecWork& work, const uint8_t* input, uint32_t length, uint8_t* output) {
    ResetCompressorTable(work);
    BlockCodecSet* const sets = work.sets;
    uint32_t rotation = 0;
    output[0] = kFlagCompressed;
    output[1] = output[2] = output[3] = 0;
    uint8_t* out = output + kHeader;
    uint8_t* controlAt = out;
    uint32_t control = 0;
    uint32_t bit = 1;  // the next item's control bit
    uint32_t p = 0;
    // Sets of the literals since the last copy not yet in the table:
    // `setA` two back, `setB` the previous one.
    uint32_t setA = 0, setB = 0;
    uint32_t pending = 0;

    // A group's control word is reserved before its items; once the output
    // overtakes the input at a group start the block is stored instead.
    auto startGroup = [&]() {
        controlAt = out;
        out += 2;
        control = 0;
        bit = 1;
        return static_cast<uint32_t>(out - output) <= length;
    };
    auto endGroup = [&]() {
        controlAt[0] = static_cast<uint8_t>(control);
        controlAt[1] = static_cast<uint8_t>(control >> 8);
    };
    if (!startGroup()) return Stored(input, length, output);

    // Positions from which a copy may start (kMaxMatch bytes remain).
    const uint32_t searchEnd = length >= kMaxMatch ? length - kMaxMatch + 1 : 0;
    while (p < searchEnd) {
        if (bit == (1u << kGroupItems)) {
            endGroup();
            if (!startGroup()) return Stored(input, length, output);
        }
        const uint8_t* here = input + p;
        uint32_t set = HashOf(Load32(here), here);
        uint32_t key = BestWay(sets[set], here);
        uint32_t best = key >> 3;
        if (best >= kMinMatch) {
            uint32_t slot = set * 8 + 7 - (key & 7);
            out[0] = static_cast<uint8_t>(((slot >> 8) << 4) | (best - kMinMatch));
            out[1] = static_cast<uint8_t>(slot);
            out += 2;
            control |= bit;
            if (pending == 2) PutWithHead(sets, rotation, setA, p - 2, input);
            if (pending >= 1) PutWithHead(sets, rotation, setB, p - 1, input);
            PutWithHead(sets, rotation, set, p, input);
            pending = 0;
            p += best;
        } else {
            *out++ = *here;
            if (pending == 2) PutWithHead(sets, rotation, setA, p - 2, input);
            setA = setB;
            setB = set;
            pending += pending < 2;
            ++p;
        }
        bit <<= 1;
    }
    // Too close to the end for a copy: no later item can use a table update
    // made here, so none is made.
    while (p < length) {
        if (bit == (1u << kGroupItems)) {
            endGroup();
            if (!startGroup()) return Stored(input, length, output);
        }
        *out++ = input[p++];
        bit <<= 1;
    }
    if (bit > 1) {
        control |= (0x10000u - bit);  // unused item bits are 1
        endGroup();
    } else {
        out -= 2;  // a group without items is not written
    }
    return static_cast<uint32_t>(out - output);
}

namespace {

// Decodes one item with every bound tested: the input end and the output
// capacity.
inline bool DecodeItemChecked(BlockCodecWork& work, bool copy, const uint8_t* input, uint32_t length,
                              uint32_t& i, uint8_t* output, uint32_t capacity, uint32_t& s, int& pending) {
    if (!copy) {
        if (s >= capacity) return false;
        output[s] = input[i++];
        if (pending == 2) {
            Put(work, HashSet(output + s - 2), s - 2);
        } else {
            ++pending;
        }
        ++s;
        return true;
    }
    if (length - i < 2) return false;
    uint32_t a = input[i];
    uint32_t b = input[i + 1];
    i += 2;
    uint32_t slot = ((a >> 4) << 8) | b;
    uint32_t n = (a & 15) + kMinMatch;
    if (capacity - s < n) return false;
    uint32_t from = work.slot[slot];
    if (from == kBlockSlotConstant) {
        std::memcpy(output + s, kInitial, n);
    } else {
        if (from >= s) return false;  // cannot happen: slots only hold earlier positions
        // Byte by byte: an overlapping source repeats the output just written.
        for (uint32_t k = 0; k < n; ++k) output[s + k] = output[from + k];
    }
    if (pending == 2) {
        Put(work, HashSet(output + s - 2), s - 2);
        Put(work, HashSet(output + s - 1), s - 1);
    } else if (pending == 1) {
        Put(work, HashSet(output + s - 1), s - 1);
    }
    Put(work, slot >> 3, s);
    pending = 0;
    s += n;
    return true;
}

// Decodes a whole group of 16 items that the caller has shown to fit: at
// least kGroupMaxInput + kWideSlack input bytes and kGroupMaxOutput +
// kWideSlack output bytes remain. Literal runs and copies move in wide steps
// that may write up to kWideSlack bytes past the item (later items or the
// caller overwrite them; they stay inside the room shown).
inline bool DecodeGroupWide(BlockCodecWork& work, uint32_t control, const uint8_t* input, uint32_t& i,
                            uint8_t* output, uint32_t& s, int& pending) {
    uint32_t k = 0;
    while (k < kGroupItems) {
        uint32_t bits = control >> k;
        if (!(bits & 1)) {
            // A run of literals up to the next copy or the group's end.
            uint32_t r = static_cast<uint32_t>(std::countr_zero(bits | (1u << (kGroupItems - k))));
            std::memcpy(output + s, input + i, 16);
            i += r;
            // Every literal since the last copy but the last two goes into
            // the table, in order.
            uint32_t end = s + r;
            for (uint32_t t = s - static_cast<uint32_t>(pending); t + 2 < end; ++t)
                Put(work, HashOf(Load32(output + t), output + t), t);
            pending = pending + static_cast<int>(r) >= 2 ? 2 : pending + static_cast<int>(r);
            s = end;
            k += r;
            continue;
        }
        uint32_t a = input[i];
        uint32_t b = input[i + 1];
        i += 2;
        uint32_t slot = ((a >> 4) << 8) | b;
        uint32_t n = (a & 15) + kMinMatch;
        uint32_t from = work.slot[slot];
        uint8_t* to = output + s;
        if (from == kBlockSlotConstant) {
            std::memcpy(to, kInitial, 16);
            std::memcpy(to + 16, kInitial + 16, 2);
        } else {
            if (from >= s) return false;  // cannot happen: slots only hold earlier positions
            const uint8_t* src = output + from;
            uint32_t distance = s - from;
            if (distance >= 16) {
                std::memcpy(to, src, 16);
                std::memcpy(to + 16, src + 16, 2);
            } else if (distance >= 8) {
                // Each step reads only bytes final before it.
                std::memcpy(to, src, 8);
                std::memcpy(to + 8, src + 8, 8);
                std::memcpy(to + 16, src + 16, 2);
            } else {
                // A short distance repeats the output just written.
                for (uint32_t c = 0; c < n; ++c) to[c] = src[c];
            }
        }
        if (pending == 2) {
            Put(work, HashOf(Load32(output + s - 2), output + s - 2), s - 2);
            Put(work, HashOf(Load32(output + s - 1), output + s - 1), s - 1);
        } else if (pending == 1) {
            Put(work, HashOf(Load32(output + s - 1), output + s - 1), s - 1);
        }
        Put(work, slot >> 3, s);
        pending = 0;
        s += n;
        ++k;
    }
    return true;
}

}  // namespace

bool BlockDecompress(BlockCodecWork& work, const uint8_t* input, uint32_t length, uint8_t* output,
                     uint32_t capacity, uint32_t* produced) {
    *produced = 0;
    if (length < kHeader || input[1] || input[2] || input[3]) return false;
    if (input[0] == kFlagStored) {
        uint32_t n = length - kHeader;
        if (n > capacity) return false;
        if (n) std::memcpy(output, input + kHeader, n);
        *produced = n;
        return true;
    }
    if (input[0] != kFlagCompressed) return false;

    ResetTable(work);
    uint32_t i = kHeader;
    uint32_t s = 0;
    int pending = 0;
    bool ok = true;
    while (ok && i < length) {
        if (length - i < 2) {
            ok = false;
            break;
        }
        uint32_t control = input[i] | (static_cast<uint32_t>(input[i + 1]) << 8);
        i += 2;
        if (i == length) {
            ok = false;  // a control word without items is never written
            break;
        }
        if (length - i >= kGroupMaxInput + kWideSlack && capacity - s >= kGroupMaxOutput + kWideSlack) {
            // A whole group, and the wide steps' slack, fits in what remains
            // of both buffers.
            ok = DecodeGroupWide(work, control, input, i, output, s, pending);
        } else {
            for (uint32_t k = 0; k < kGroupItems && ok && i < length; ++k)
                ok = DecodeItemChecked(work, (control >> k) & 1, input, length, i, output, capacity, s, pending);
        }
    }
    *produced = s;
    return ok;
}

bool BlockCodec(int action, const uint8_t* input, uint32_t length, uint8_t* output, uint32_t capacity,
                uint32_t* outputLength) {
    *outputLength = 0;
    if (action != kBlockActionCompress && action != kBlockActionDecompress) return false;
    std::unique_ptr<BlockCodecWork> work(new BlockCodecWork);  // set up by each action
    if (action == kBlockActionCompress) {
        if (capacity < kBlockCompressSlack || capacity - kBlockCompressSlack < length) return false;
        *outputLength = BlockCompress(*work, input, length, output);
        return true;
    }
    return BlockDecompress(*work, input, length, output, capacity, outputLength);
}
