#pragma once
// Finds the first earlier entry whose position lies within 0.0001 of a given
// one in every coordinate, without scanning all entries: entries are kept
// in cells of 0.001, and a match can only lie in the position's own cell or,
// where the position is within 0.00015 of a cell border, across that border.
// The cells are centred on the multiples of 0.001, where modelled
// coordinates (0.1, 0.25, 2.0 ...) tend to lie, so that such a position is
// looked up in its own cell alone rather than in up to eight around a
// corner. The caller's predicate decides the match; among matching entries
// the one added first (lowest number) wins, exactly as a scan from the start
// would find it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class NearGrid {
public:
    // Forgets every entry (in constant time: the cells of earlier contents
    // carry an older generation).
    void Clear() {
        count_ = 0;
        if (++generation_ == 0) {
            for (Slot& s : slots_) s.generation = 0;
            generation_ = 1;
        }
    }

    // Room for about this many entries without growing on the way.
    void Reserve(size_t entries) {
        if (entries * 2 <= slots_.size()) return;
        size_t want = 64;
        while (want < entries * 2) want *= 2;
        Grow(want);
        if (next_.size() < entries) next_.resize(entries);
    }

    // Entries of one cell are found in the order they were added.
    void Add(const float* position, uint32_t number) {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
        if (number >= next_.size()) next_.resize(std::max(size_t(number) + 1, 2 * next_.size()));
        next_[number] = kNone;
        Cell c = CellOf(position);
        size_t i = Home(c);
        while (slots_[i].generation == generation_) {
            if (slots_[i].cell == c) {
                next_[slots_[i].tail] = number;
                slots_[i].tail = number;
                return;
            }
            i = (i + 1) & mask_;
        }
        slots_[i] = Slot{c, number, number, generation_};
        ++count_;
    }

    template <typename Match>
    int32_t FindFirst(const float* position, Match match) const {
        if (count_ == 0) return -1;
        Cell c = CellOf(position);
        int lo[3], hi[3];
        for (int k = 0; k < 3; ++k) Reach(position[k], lo[k], hi[k]);
        int64_t best = -1;
        for (int dx = lo[0]; dx <= hi[0]; ++dx)
            for (int dy = lo[1]; dy <= hi[1]; ++dy)
                for (int dz = lo[2]; dz <= hi[2]; ++dz) {
                    const Slot* slot = Find(Cell{c.x + dx, c.y + dy, c.z + dz});
                    if (!slot) continue;
                    for (uint32_t n = slot->head; n != kNone; n = next_[n]) {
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
    // A cell's entries: a list through next_ from head to tail.
    struct Slot {
        Cell cell{0, 0, 0};
        uint32_t head = 0, tail = 0;
        uint32_t generation = 0;  // occupied when the grid's own
    };
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    static size_t Hash(const Cell& c) {
        uint64_t h = uint64_t(c.x) * 0x9E3779B97F4A7C15ull;
        h ^= uint64_t(c.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= uint64_t(c.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return size_t(h ^ (h >> 29));
    }
    size_t Home(const Cell& c) const { return Hash(c) & mask_; }

    const Slot* Find(const Cell& c) const {
        for (size_t i = Home(c);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.generation != generation_) return nullptr;
            if (s.cell == c) return &s;
        }
    }

    void Grow(size_t size = 0) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(size ? size : old.empty() ? 64 : old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        const uint32_t live = generation_;  // new slots carry generation 0: empty
        for (const Slot& s : old) {
            if (s.generation != live) continue;
            size_t i = Home(s.cell);
            while (slots_[i].generation == live) i = (i + 1) & mask_;
            slots_[i] = s;
        }
    }

    static constexpr double kCellsPerUnit = 1000.0;
    static constexpr double kBorder = 0.15;  // 0.00015 in cells: the tolerance and a margin

    static double Scaled(float v) {
        // Half a cell on: the borders lie halfway between multiples of 0.001.
        // Huge values are clamped, which only merges cells far apart.
        double q = double(v) * kCellsPerUnit + 0.5;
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

    std::vector<Slot> slots_;     // open addressing, at most half full
    std::vector<uint32_t> next_;  // entry number -> the next one in its cell
    size_t mask_ = 0;
    size_t count_ = 0;  // occupied slots
    uint32_t generation_ = 1;
};

// Marks the entries (0 to count - 1, `position(i)` giving each one's three
// coordinates) that lie within 0.0001 of another entry in every coordinate.
// An entry left unmarked can only ever match entries at its own position:
// a first-match search for it needs to look no further than those, and it
// need not be looked for by the others. A position that is not within the
// tolerance of itself (NaN, infinity) is near nothing.
template <typename Position>
std::vector<uint8_t> MarkNearOthers(size_t count, Position position) {
    auto near = [](const float* a, const float* b) {
        return std::fabs(a[0] - b[0]) < 0.0001f && std::fabs(a[1] - b[1]) < 0.0001f &&
               std::fabs(a[2] - b[2]) < 0.0001f;
    };
    std::vector<uint8_t> marked(count, 0);
    NearGrid grid;
    grid.Reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (near(position(i), position(i))) grid.Add(position(i), uint32_t(i));
    for (size_t i = 0; i < count; ++i) {
        const float* p = position(i);
        if (marked[i] || !near(p, p)) continue;
        // The first other entry near this one: the walk stops there, so a
        // crowd of points at one spot costs no more than a single one.
        int32_t other = grid.FindFirst(p, [&](uint32_t j) { return j != i && near(position(j), p); });
        if (other >= 0) marked[i] = marked[size_t(other)] = 1;
    }
    return marked;
}
