#pragma once
// Background file bodies built byte by byte, for the reader tests.

#include <cstdint>
#include <string>

namespace astrontest {

// The body of a background file: `items` items of a grid (2 x 2 unless
// given), no texture (or a name of nameLen characters), heat arrays (heat
// flag 1) or colours; the counts can be set apart from the grid.
inline std::string OneItemBody(uint32_t vc = 4, uint32_t tc = 2, int32_t cols = 2, int32_t rows = 2, uint16_t nameLen = 0,
                        uint8_t heatFlag = 1, uint32_t items = 1) {
    std::string s;
    auto put = [&](const void* p, size_t n) { s.append(static_cast<const char*>(p), n); };
    auto u32 = [&](uint32_t v) { put(&v, 4); };
    auto f32 = [&](float v) { put(&v, 4); };
    s.push_back(0), s.push_back(0);
    u32(items);
    for (uint32_t n = 0; n < items; ++n) {
        u32(vc), u32(tc);
        for (uint32_t i = 0; i < vc; ++i) {
            f32(float(i)), f32(0), f32(1000), u32(0xFFFFFFFFu), u32(0), f32(0), f32(0);
        }
        s.push_back(0);
        for (int i = 0; i < 4; ++i) f32(0);
        for (int i = 0; i < 16; ++i) f32(i % 5 == 0 ? 1.0f : 0.0f);
        f32(1), f32(1);
        put(&cols, 4), put(&rows, 4);
        u32(2);
        for (int i = 0; i < 5; ++i) f32(0);
        f32(-1), f32(0), f32(0);
        put(&nameLen, 2);
        s.append(nameLen, 'a');
        s.push_back(char(heatFlag));
        const uint32_t per = heatFlag == 1 ? 8 : 16;
        for (uint32_t i = 0; i < vc * per / 4; ++i) f32(0.5f);
    }
    return s;
}

}  // namespace astrontest
