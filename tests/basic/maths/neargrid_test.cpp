// The cell grid behind vertex sharing must find exactly what a scan from
// the first entry finds, also across cell borders.
#include "basic/maths/neargrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

TEST(NearGrid, FindsWhatAScanFindsAcrossCellBorders) {
    std::vector<std::array<float, 3>> points;
    NearGrid grid;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 214013u + 2531011u;
        return int((seed >> 16) & 0x7FFF);
    };
    auto near = [](const std::array<float, 3>& a, const float* b) {
        return std::fabs(a[0] - b[0]) < 0.0001f && std::fabs(a[1] - b[1]) < 0.0001f &&
               std::fabs(a[2] - b[2]) < 0.0001f;
    };
    int found = 0;
    for (int i = 0; i < 20000; ++i) {
        // Points on and around multiples of 0.0005 (cell borders and cell
        // centres), jittered by up to about twice the tolerance.
        float p[3];
        for (float& c : p) c = float(next() % 13 - 6) * 0.0005f + float(next() % 41 - 20) * 0.00001f;
        int32_t scan = -1;
        for (size_t k = 0; k < points.size(); ++k)
            if (near(points[k], p)) {
                scan = int32_t(k);
                break;
            }
        int32_t fast = grid.FindFirst(p, [&](uint32_t k) { return near(points[k], p); });
        ASSERT_EQ(fast, scan) << i;
        if (scan >= 0) {
            ++found;
            continue;
        }
        grid.Add(p, uint32_t(points.size()));
        points.push_back({p[0], p[1], p[2]});
    }
    EXPECT_GT(found, 1000);
    EXPECT_GT(points.size(), 1000u);
}

// Which points have another one within the tolerance: pairs on both sides of
// the limit, across cell borders, a chain whose ends are only near its
// middle, a crowd at one spot, and positions near nothing, not even
// themselves.
TEST(NearGrid, MarksThePointsThatHaveAnotherNearThem) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<std::array<float, 3>> points;
        std::vector<uint8_t> marked;
    };
    const Case cases[] = {
        {"one point", {{1, 2, 3}}, {0}},
        {"the same spot twice", {{1, 2, 3}, {1, 2, 3}}, {1, 1}},
        {"0.00005 apart", {{1, 2, 3}, {1, 2.00005f, 3}}, {1, 1}},
        {"0.0002 apart", {{1, 2, 3}, {1, 2, 3.0002f}}, {0, 0}},
        {"near in two coordinates only", {{1, 2, 3}, {1.00005f, 2.00005f, 3.5f}}, {0, 0}},
        {"across a whole multiple", {{0.00096f, 0, 0}, {0.00104f, 0, 0}}, {1, 1}},
        {"across a half multiple", {{0.00046f, 0, 0}, {0.00054f, 0, 0}}, {1, 1}},
        {"across a corner", {{-0.00003f, 0.00047f, 0.00097f}, {0.00003f, 0.00053f, 0.00103f}}, {1, 1}},
        {"a chain: ends near the middle only",
         {{0, 0, 0}, {0.00018f, 0, 0}, {0.00009f, 0, 0}, {5, 5, 5}},
         {1, 1, 1, 0}},
        {"NaN and infinity, twice each", {{nan, 0, 0}, {nan, 0, 0}, {inf, 0, 0}, {inf, 0, 0}}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        auto marked = MarkNearOthers(c.points.size(), [&](size_t i) { return c.points[i].data(); });
        EXPECT_EQ(marked, c.marked) << c.what;
    }
    std::vector<std::array<float, 3>> crowd(3000, {0.25f, -0.5f, 7.0f});
    crowd.push_back({0.25f, -0.5f, 7.001f});
    auto marked = MarkNearOthers(crowd.size(), [&](size_t i) { return crowd[i].data(); });
    EXPECT_EQ(std::count(marked.begin(), marked.end(), uint8_t(1)), 3000);
    EXPECT_EQ(marked.back(), 0);
}
