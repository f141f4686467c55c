#pragma once
// Finds the first earlier entry whose position lies within 0.0001 of a given
// one in every coordinate, without scanning all entries: entries are kept
// in cells of that size, and only the 27 cells around the position can hold
// a match. The caller's predicate decides the match; among matching
// entries the one added first (lowest number) wins, exactly as a scan
// from the start would find it.
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

class NearGrid {
public:
    void Clear() { cells_.clear(); }

    void Add(const float* position, uint32_t number) { cells_[CellOf(position)].push_back(number); }

    template <typename Match>
    int32_t FindFirst(const float* position, Match match) const {
        Cell c = CellOf(position);
        int64_t best = -1;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto it = cells_.find(Cell{c.x + dx, c.y + dy, c.z + dz});
                    if (it == cells_.end()) continue;
                    for (uint32_t n : it->second) {
                        if (best >= 0 && int64_t(n) >= best) break;
                        if (match(n)) {
                            best = n;
                            break;
                        }
                    }
                }
        return static_cast<int32_t>(best);
    }

private:
    struct Cell {
        int64_t x, y, z;
        bool operator==(const Cell&) const = default;
    };
    struct CellHash {
        size_t operator()(const Cell& c) const {
            uint64_t h = uint64_t(c.x) * 0x9E3779B97F4A7C15ull;
            h ^= uint64_t(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
            h ^= uint64_t(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
            return size_t(h);
        }
    };
    static int64_t Quantise(float v) {
        // Values that can never match anything (NaN) share one far cell;
        // huge values are clamped, which only merges cells far apart.
        if (std::isnan(v)) return INT64_MIN / 2;
        double q = std::floor(double(v) * 10000.0);
        if (q > 1e15) q = 1e15;
        if (q < -1e15) q = -1e15;
        return int64_t(q);
    }
    static Cell CellOf(const float* p) { return Cell{Quantise(p[0]), Quantise(p[1]), Quantise(p[2])}; }

    std::unordered_map<Cell, std::vector<uint32_t>, CellHash> cells_;
};
