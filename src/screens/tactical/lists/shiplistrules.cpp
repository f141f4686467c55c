/*
 * Works out row heights, bar levels, colours and the row order from plain values, with no access
 * to ships or controls. RowOrder::Compute ranks the ships first, then has BuildPath turn each
 * row's parent chain into a path of those ranks, and finally sorts the rows by path. Its tables
 * stay in the object between calls to save allocations, so one RowOrder must not run two
 * computations at once.
 */
#include "screens/tactical/lists/shiplistrules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace shiplists {

int RaiseToFourPlusOne(int n) {
    static const int kAdd[4] = {1, 0, 3, 2};
    // Gives the smallest number not below n that leaves 1 when divided by 4: 22 leaves 2, so 3 is
    // added to make 25. The second modulo keeps the index in range for negative n.
    return n + kAdd[((n % 4) + 4) % 4];
}

namespace {
int FinishHeight(int a) { return RaiseToFourPlusOne(a + 4) + 2; }
}  // namespace

// A negative icon height means no icon. A ship row with line height 10, icon 16 and a shield adds
// up to 35; FinishHeight makes that 39, raises it to 41 and returns 43.
int OwnRowHeight(int lineHeight, int iconHeight, bool shipRow, bool hasShield) {
    const int ih = iconHeight < 0 ? 10 : iconHeight;
    const int e = iconHeight < 0 ? 10 : iconHeight - 2;
    const int a = shipRow ? lineHeight + 2 + e + 5 + (hasShield ? 4 : 0) : ih + 5;
    return FinishHeight(a);
}

int EnemyRowHeight(int fontHeight, int iconHeight, int kind, bool classNonZero, bool hasShield) {
    int h;
    if (kind == 1) {
        h = (iconHeight < 0 ? 10 : iconHeight) + 2 + 5;
    } else {
        h = fontHeight + 2 + (iconHeight < 0 ? 12 : iconHeight);
        // Room for bars is given to ships of a non-zero class alone, so for class 0 the shield
        // adds nothing either.
        if (kind == 0 && classNonZero) h += 5 + (hasShield ? 4 : 0);
    }
    return FinishHeight(h);
}

int ChildRowHeight(int full, bool collapsed, bool animating, float openFraction) {
    // Animation goes before the collapsed flag, which is still false while a row closes. A height
    // of 43 at fraction 0.5 rounds to 22.
    if (animating) return int(std::lround(float(full) * std::clamp(openFraction, 0.0f, 1.0f)));
    return collapsed ? 0 : full;
}

int BarLevel(float fraction) {
    // Written as a negated comparison so that NaN lands in BarLow too.
    if (!(fraction >= 0.33333f)) return BarLow;
    return fraction < 0.66666f ? BarMiddle : BarNormal;
}

int WingCount(int craft, int countDec) {
    if (craft <= 0) return 0;
    // Rounds up, so a partly filled wing still counts: 7 craft at 3 per wing make 3 wings. A
    // countDec of 0 or 1 gives one wing per craft, up to kMaxWings.
    const int n = countDec > 1 ? (craft + countDec - 1) / countDec : craft;
    return std::min(n, kMaxWings);
}

uint8_t ColourByte(float v) {
    if (v >= 1) return 255;
    if (!(v > 0)) return 0;
    return uint8_t(v * 255.0f + 0.5f);
}

// Takes red, green, blue, alpha and packs alpha on top: {1, 0.5, 0, 1} becomes 0xFFFF8000.
uint32_t ColourFromFloats(const float rgba[4]) {
    return uint32_t(ColourByte(rgba[3])) << 24 | uint32_t(ColourByte(rgba[0])) << 16 |
           uint32_t(ColourByte(rgba[1])) << 8 | ColourByte(rgba[2]);
}

// The result is not limited to 1: 30 of 20 gives 1.5.
float Fraction(float num, float den) {
    if (!(den > 0) || !std::isfinite(den) || !std::isfinite(num)) return 0;
    return num / den;
}

void CutInto(std::string& out, const char* text, size_t chars) {
    if (!text) text = "";
    out.assign(text, strnlen(text, chars));
}

int NextSortKey(int sort) { return sort < 0 ? 0 : (sort + 1) % 4; }

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// Numbers first, ascending; values that are not numbers after them, equal
// among themselves.
int CompareValues(float a, float b) {
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return int(na) - int(nb);
    return (a > b) - (a < b);
}

}  // namespace

int CompareShips(const ShipSortKey& a, const ShipSortKey& b, bool useValue, bool ascending) {
    // The fixed rank and the player name ignore the sort direction, so those groups keep their
    // places when the user reverses the list; side, value and name turn with d.
    if (a.fixedRank != b.fixedRank) return a.fixedRank < b.fixedRank ? -1 : 1;
    if (const int c = Sign(strcasecmp(a.player ? a.player : "", b.player ? b.player : ""))) return c;
    const int d = ascending ? 1 : -1;
    if (a.sideRank != b.sideRank) return a.sideRank < b.sideRank ? -d : d;
    if (useValue)
        if (const int c = CompareValues(a.value, b.value)) return c * d;
    return Sign(strcasecmp(a.name ? a.name : "", b.name ? b.name : "")) * d;
}

void RowOrder::BuildPath(const std::vector<RowOrderInfo>& rows, int row, Path& out) const {
    // The chain from the row up to its root (at most four levels; a loop
    // of parents stops there too), then turned root first.
    int chain[4];
    int n = 0;
    // The limit of four keeps a parent loop from running past the end of chain.
    for (int r = row; r >= 0 && r < int(rows.size()) && n < 4; r = rows[size_t(r)].parent) chain[n++] = r;
    out.depth = n;
    for (int i = 0; i < n; ++i) {
        const int r = chain[n - 1 - i];
        const RowOrderInfo& info = rows[size_t(r)];
        // Ships under a parent sort before its squadrons. Squadron 2 of the ship ranked 0 gets the
        // path (0, 0), (1, 2). The ranks must be complete before this runs.
        out.step[i][0] = info.shipRow ? 0 : 1;
        out.step[i][1] = info.shipRow ? mRank[size_t(r)] : info.number;
    }
}

void RowOrder::Compute(const std::vector<RowOrderInfo>& rows, bool useValue, bool ascending,
                       std::vector<int>& order) {
    const size_t n = rows.size();
    mShips.clear();
    mRank.assign(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (rows[i].used && rows[i].hasShip && rows[i].shipRow) mShips.push_back(int(i));
    // Equal rows keep their places: the index is the last key, which makes
    // the order total, so a plain sort gives the stable result without the
    // stable sort's buffer (no allocation in a frame).
    std::sort(mShips.begin(), mShips.end(), [&](int a, int b) {
        const int c = CompareShips(rows[size_t(a)].key, rows[size_t(b)].key, useValue, ascending);
        return c != 0 ? c < 0 : a < b;
    });
    for (size_t k = 0; k < mShips.size(); ++k) mRank[size_t(mShips[k])] = int(k);
    mPaths.resize(n);
    for (size_t i = 0; i < n; ++i) BuildPath(rows, int(i), mPaths[i]);
    order.resize(n);
    for (size_t i = 0; i < n; ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const RowOrderInfo& ra = rows[size_t(a)];
        const RowOrderInfo& rb = rows[size_t(b)];
        // Used rows come first, gates close the used ones, and rows without a ship stand just
        // before the gates.
        if (ra.used != rb.used) return ra.used;
        if (ra.used && ra.gate != rb.gate) return rb.gate;
        if (ra.used && !ra.gate && ra.hasShip != rb.hasShip) return ra.hasShip;
        if (ra.used && !ra.gate) {
            const Path& pa = mPaths[size_t(a)];
            const Path& pb = mPaths[size_t(b)];
            for (int i = 0; i < std::min(pa.depth, pb.depth); ++i)
                for (int k = 0; k < 2; ++k)
                    if (pa.step[i][k] != pb.step[i][k]) return pa.step[i][k] < pb.step[i][k];
            // When one path is the start of the other, the shorter one goes first, which puts a
            // parent directly above its children.
            if (pa.depth != pb.depth) return pa.depth < pb.depth;
        }
        return a < b;
    });
}

}  // namespace shiplists
