#pragma once
// The block codec as it was before its search and decoder were made faster
// (commit 09df2a5), frozen: the differential test and fuzz target compare
// the live codec with it. The compressed stream is fixed by the format, so
// the live compressor must give these bytes for every input, and the live
// decoder the same verdict, length and bytes for every block.
#include <cstdint>
#include <cstring>

#include "basic/files/codec.h"

namespace codec_reference {

namespace detail {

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

inline uint32_t Stored(const uint8_t* input, uint32_t length, uint8_t* output) {
    output[0] = kFlagStored;
    output[1] = output[2] = output[3] = 0;
    if (length) std::memcpy(output + kHeader, input, length);
    return length + kHeader;
}

}  // namespace detail

using namespace detail;

inline uint32_t Compress(BlockCodecWork& work, const uint8_t* input, uint32_t length, uint8_t* output) {
    ResetTable(work);
    output[0] = kFlagCompressed;
    output[1] = output[2] = output[3] = 0;
    uint32_t o = kHeader;
    uint32_t p = 0;
    uint32_t controlAt = 0;
    uint32_t control = 0;
    uint32_t items = 0;
    // Sets of the literals since the last copy: [0] two back, [1] previous.
    uint32_t pendingSet[2] = {0, 0};
    int pending = 0;

    // A group's control word is reserved before its items; once the output
    // overtakes the input at a group start the block is stored instead.
    auto startGroup = [&]() {
        controlAt = o;
        o += 2;
        control = 0;
        items = 0;
        return o <= length;
    };
    if (!startGroup()) return Stored(input, length, output);

    while (p < length) {
        if (items == kGroupItems) {
            output[controlAt] = static_cast<uint8_t>(control);
            output[controlAt + 1] = static_cast<uint8_t>(control >> 8);
            if (!startGroup()) return Stored(input, length, output);
        }
        if (length - p >= kMaxMatch) {
            const uint8_t* here = input + p;
            uint32_t set = HashSet(here);
            uint32_t best = 0;
            uint32_t bestWay = 0;
            for (uint32_t way = 0; way < 8; ++way) {
                uint32_t at = work.slot[set * 8 + way];
                const uint8_t* cand = at == kBlockSlotConstant ? kInitial : input + at;
                if (cand[best] != here[best]) continue;
                uint32_t n = 0;
                while (n < kMaxMatch && cand[n] == here[n]) ++n;
                if (n > best) {
                    best = n;
                    bestWay = way;
                    if (best == kMaxMatch) break;
                }
            }
            if (best >= kMinMatch) {
                uint32_t slot = set * 8 + bestWay;
                output[o++] = static_cast<uint8_t>(((slot >> 8) << 4) | (best - kMinMatch));
                output[o++] = static_cast<uint8_t>(slot & 0xFF);
                control |= 1u << items;
                if (pending == 2) {
                    Put(work, pendingSet[0], p - 2);
                    Put(work, pendingSet[1], p - 1);
                } else if (pending == 1) {
                    Put(work, pendingSet[1], p - 1);
                }
                Put(work, set, p);
                pending = 0;
                p += best;
            } else {
                output[o++] = *here;
                if (pending == 2) Put(work, pendingSet[0], p - 2);
                pendingSet[0] = pendingSet[1];
                pendingSet[1] = set;
                if (pending < 2) ++pending;
                ++p;
            }
        } else {
            // Too close to the end for a copy: no later item can use a table
            // update made here, so none is made.
            output[o++] = input[p++];
        }
        ++items;
    }
    if (items > 0) {
        control |= (0xFFFFu << items) & 0xFFFFu;  // unused item bits are 1
        output[controlAt] = static_cast<uint8_t>(control);
        output[controlAt + 1] = static_cast<uint8_t>(control >> 8);
    } else {
        o -= 2;  // a group without items is not written
    }
    return o;
}

namespace detail {

// Decodes one item. Checked: the input end and the output capacity are tested
// (the caller guarantees both for unchecked groups).
template <bool Checked>
inline bool DecodeItem(BlockCodecWork& work, bool copy, const uint8_t* input, uint32_t length, uint32_t& i,
                       uint8_t* output, uint32_t capacity, uint32_t& s, int& pending) {
    if (!copy) {
        if (Checked && s >= capacity) return false;
        output[s] = input[i++];
        if (pending == 2) {
            Put(work, HashSet(output + s - 2), s - 2);
        } else {
            ++pending;
        }
        ++s;
        return true;
    }
    if (Checked && length - i < 2) return false;
    uint32_t a = input[i];
    uint32_t b = input[i + 1];
    i += 2;
    uint32_t slot = ((a >> 4) << 8) | b;
    uint32_t n = (a & 15) + kMinMatch;
    if (Checked && capacity - s < n) return false;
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

}  // namespace detail

inline bool Decompress(BlockCodecWork& work, const uint8_t* input, uint32_t length, uint8_t* output,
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
        if (length - i >= 2 * kGroupItems && capacity - s >= kMaxMatch * kGroupItems) {
            // A whole group fits in what remains of both buffers.
            for (uint32_t k = 0; k < kGroupItems && ok; ++k)
                ok = DecodeItem<false>(work, (control >> k) & 1, input, length, i, output, capacity, s, pending);
        } else {
            for (uint32_t k = 0; k < kGroupItems && ok && i < length; ++k)
                ok = DecodeItem<true>(work, (control >> k) & 1, input, length, i, output, capacity, s, pending);
        }
    }
    *produced = s;
    return ok;
}

}  // namespace codec_reference
