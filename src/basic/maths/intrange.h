#pragma once
// Values drawn from the number ranges of data files (particle definitions,
// effects) that become an int field: a frame, a kind, a count. A range may
// draw past what the field holds, or an infinity or NaN when its bounds are
// far apart; the field gets the nearest value it can hold instead of an
// undefined conversion. Free functions, any thread.

#include <cstdint>

// x truncated toward zero and held to [low, high]: a value beyond either end
// (an infinity too) gives that end, NaN gives low.
inline int32_t TruncToRange(double x, int32_t low, int32_t high) {
    if (!(x >= double(low))) return low;  // NaN too
    if (x >= double(high)) return high;
    return static_cast<int32_t>(x);
}
