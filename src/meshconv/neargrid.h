#pragma once
// Finds the first earlier entry whose position lies within 0.0001 of a given
// one in every coordinate, without scanning all entries: entries are kept
// in cells of 0.001, and a match can only lie in the position's own cell or,
// where the position is within 0.00015 of a cell border, across that border. The caller's predicate decides
// the match; among matching entries the one added first (lowest number) wins, exactly as a scan from the
// start would find it.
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
        int lo[3], hi[3];
        for (int k = 0; k < 3; ++k) Reach(position[k], lo[k], hi[k]);
        int64_t best = -1;
        for (int dx = lo[0]; dx <= hi[0]; ++dx)
            for (int dy = lo[1]; dy <= hi[1]; ++dy)
                for (int dz = lo[2]; dz <= hi[2]; ++dz) {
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
    static constexpr double kCellsPerUnit = 1000.0;
    static constexpr double kBorder = 0.15;  // 0.00015 in cells: the tolerance and a margin

    static double Scaled(float v) {
        // Huge values are clamped, which only merges cells far apart.
        double q = double(v) * kCellsPerUnit;
        if (q > 1e15) q = 1e15;
        if (q < -1e15) q = -1e15;
        return q;
    }
    static int64_t Quantise(float v) {
        // Values that can never match anything (NaN) share one far cell.
        if (std::isnan(v)) return INT64_MIN / 2;
        return int64_t(std::floor(Scaled(v)));
    }
    // Which neighbouring cells along one axis can hold a match.
    static void Reach(float v, int& lo, int& hi) {
        lo = hi = 0;
        if (std::isnan(v)) return;
        double q = Scaled(v);
        double frac = q - std::floor(q);
        if (frac < kBorder) lo = -1;
        if (frac > 1.0 - kBorder) hi = 1;
        if (q >= 1e15 || q <= -1e15) lo = -1, hi = 1;
    }
    static Cell CellOf(const float* p) { return Cell{Quantise(p[0]), Quantise(p[1]), Quantise(p[2])}; }

    std::unordered_map<Cell, std::vector<uint32_t>, CellHash> cells_;
};
