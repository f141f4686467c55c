// The cell grid behind vertex sharing must find exactly what a scan from
// the first entry finds, also across cell borders.
#include "meshconv/neargrid.h"

#include <gtest/gtest.h>

#include <cmath>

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
        // Points on and around cell borders (multiples of 0.001), jittered
        // by up to about twice the tolerance.
        float p[3];
        for (float& c : p) c = float(next() % 7 - 3) * 0.001f + float(next() % 41 - 20) * 0.00001f;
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
