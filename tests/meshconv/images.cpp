/*
 * Writes and reads ordinary image files for the tests and takes texture files apart into their
 * levels. The image work goes through the stb libraries, whose code is compiled here with static
 * linkage so that it cannot clash with another copy in the same program. The texture parser uses
 * no library: it checks the header, follows the offset of the single used slot through its levels,
 * then takes the auxiliary block, and reports the first thing that does not fit.
 */
#include "images.h"

#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace texttest {

// The last four characters choose the format, in lower case only, so the path needs at least four.
// Pixels are tightly packed, w * h * comp bytes.
bool WriteImage(const std::string& path, int w, int h, int comp, const std::vector<uint8_t>& pixels) {
    std::string ext = path.substr(path.size() - 4);
    if (ext == ".png") return stbi_write_png(path.c_str(), w, h, comp, pixels.data(), w * comp) != 0;
    if (ext == ".tga") return stbi_write_tga(path.c_str(), w, h, comp, pixels.data()) != 0;
    if (ext == ".bmp") return stbi_write_bmp(path.c_str(), w, h, comp, pixels.data()) != 0;
    return false;
}

bool ReadImage(const std::string& path, int& w, int& h, std::vector<uint8_t>& rgba) {
    int comp = 0;
    // Asking for 4 channels gives RGBA whatever the file holds; comp receives the file's own count
    // and is not used.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &comp, 4);
    if (!data) return false;
    rgba.assign(data, data + size_t(w) * size_t(h) * 4);
    stbi_image_free(data);
    return true;
}

// Expects a fresh TexFile with a negative slot, because levels are appended and a set slot counts
// as a second one. After a failure it may be partly filled.
bool ParseTex(const std::string& b, TexFile& t, std::string* why) {
    auto bad = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    // The casts matter: where char is signed, a byte above 0x7F would otherwise spread its sign
    // over the result.
    auto u16 = [&b](size_t at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); };
    auto u32 = [&b](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(b[at + size_t(i)]);
        return v;
    };
    static const char magic[11] = {'T', 'E', 'X', '1', '9', '9', '9', 'C', 0x0D, 0x0A, 0x1A};
    // 103 = 11 + 2 + 2 + 16 * 5 + 4 + 4, so the fixed offsets read below lie inside the data.
    if (b.size() < 103 || std::memcmp(b.data(), magic, 11) != 0) return bad("header");
    t.width = u16(11);
    t.height = u16(13);
    for (int s = 0; s < 16; ++s) {
        // Each entry is a 4-byte offset and a level count: slot 2 starts at 25 and has its count
        // at 29.
        uint8_t count = uint8_t(b[15 + s * 5 + 4]);
        if (!count) continue;
        if (t.slot >= 0) return bad("more than one slot");
        t.slot = s;
        size_t pos = u32(15 + size_t(s) * 5);
        for (int l = 0; l < count; ++l) {
            if (pos + 4 > b.size()) return bad("level header");
            TexLevel level;
            level.rows = u16(pos);
            level.bytesPerRow = u16(pos + 2);
            pos += 4;
            size_t n = size_t(level.rows) * level.bytesPerRow;
            if (pos + n > b.size()) return bad("level rows");
            level.bytes.assign(b.begin() + long(pos), b.begin() + long(pos + n));
            pos += n;
            t.levels.push_back(std::move(level));
        }
    }
    t.auxOffset = u32(95);
    t.auxSize = u32(99);
    if (t.auxOffset) {
        // Widened before adding, so that two large 32-bit values do not wrap past the check where
        // size_t is 64 bits.
        if (size_t(t.auxOffset) + t.auxSize > b.size()) return bad("aux");
        t.aux.assign(b.begin() + t.auxOffset, b.begin() + t.auxOffset + t.auxSize);
    } else if (t.auxSize) {
        return bad("aux size without offset");
    }
    return t.slot >= 0 ? true : bad("no slot");
}

}  // namespace texttest
