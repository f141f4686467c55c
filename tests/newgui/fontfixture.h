#pragma once
// Glyph pages written by the tests themselves, in the layout fontgen writes
// (4355-byte pages: cell height, spacing, line gap, 256 records of width and
// four little-endian floats uLeft, vTop, uRight, vBottom).

#include <cstdint>
#include <cstring>
#include <string>

namespace fontfix {

constexpr size_t kPage = 4355;

struct Rec {
    uint8_t width;
    float uLeft, vTop, uRight, vBottom;
};

inline void PutRec(std::string& data, int page, int c, const Rec& r) {
    char* p = data.data() + size_t(page) * kPage + 3 + 17 * size_t(c);
    p[0] = char(r.width);
    const float f[4] = {r.uLeft, r.vTop, r.uRight, r.vBottom};
    for (int i = 0; i < 4; ++i) {
        uint32_t v;
        std::memcpy(&v, &f[i], 4);
        for (int b = 0; b < 4; ++b) p[1 + 4 * i + b] = char((v >> (8 * b)) & 255);
    }
}

// Pages where glyph c of page p has width 4 + c % 3 and the texture
// rectangle (c / 256, p, (c + 1) / 256, p + 1), so a quad's u and v name
// its character and page. Page 0 header: cell height, spacing, line gap.
inline std::string MakePages(int pages, uint8_t cell = 10, uint8_t spacing = 1, uint8_t gap = 2) {
    std::string data(kPage * size_t(pages), '\0');
    data[0] = char(cell);
    data[1] = char(spacing);
    data[2] = char(gap);
    for (int p = 0; p < pages; ++p)
        for (int c = 0; c < 256; ++c)
            PutRec(data, p, c, {uint8_t(4 + c % 3), c / 256.0f, float(p), (c + 1) / 256.0f, float(p + 1)});
    return data;
}

// Marks byte `lead` of page 0 as a lead byte whose characters are on `page`.
inline void MarkLead(std::string& data, int lead, float page) { PutRec(data, 0, lead, {0, -10.0f, page, 0, 0}); }

// Advance of character c in MakePages (spacing 1, scale 1).
inline int Adv(unsigned char c) { return 4 + c % 3 - 1; }

}  // namespace fontfix
