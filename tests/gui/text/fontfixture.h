#pragma once
// A small font for text tests, written into the test's game folder as
// "textures\fonts\<name>.tex": a 32 x 32 texture whose left half is opaque
// white and right half transparent, cell height 16, no padding. Letters,
// digits, punctuation and the space advance 8 font units and show the
// white half (so a printed character is a solid block of the pen colour);
// 'W' advances 16 and shows the whole texture (white on its left half);
// codes 1 and 2 (cursor, line brush) are white too.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gui/guiworld.h"
#include "gui/text/dscreen.h"
#include "toolimage.h"

namespace quarn::test {

inline std::vector<uint8_t> TestFontPage(int cellHeight = 16, size_t bytes = SFontDesc::kBytes) {
    std::vector<uint8_t> page(SFontDesc::kBytes, 0);
    page[0] = uint8_t(cellHeight);
    auto put = [&](int c, int advance, float u1) {
        const size_t o = 3 + 17 * size_t(c);
        page[o] = uint8_t(advance);
        const float r[4] = {0, 0, u1, 1};
        std::memcpy(&page[o + 1], r, sizeof r);
    };
    for (int c = 32; c < 127; ++c) put(c, 8, 0.5f);
    put('W', 16, 1.0f);
    put(1, 8, 0.5f);
    put(2, 8, 0.5f);
    page.resize(bytes);
    return page;
}

// The font texture at a path below the game folder.
inline void WriteTestFontAt(GuiWorld& w, const std::string& path, const std::vector<uint8_t>& page) {
    Image img(32, 32);
    img.Fill(Rgba{1, 1, 1, 0});
    img.Box(0, 0, 16, 32, Rgba{1, 1, 1, 1});
    std::vector<uint8_t> tex = EncodeTex(img, false, page);
    w.dir.Write(path, std::string(tex.begin(), tex.end()));
}

inline void WriteTestFont(GuiWorld& w, const std::string& name, const std::vector<uint8_t>& page = TestFontPage()) {
    WriteTestFontAt(w, "textures/fonts/" + name + ".tex", page);
}

// A world whose device looks for textures below "textures\".
inline bool StartTextWorld(GuiWorld& w, bool gl, int width = 64, int height = 64) {
    if (!w.Start(gl, width, height)) return false;
    std::snprintf(w.gui.Space().TexturePath, sizeof w.gui.Space().TexturePath, "textures\\");
    return true;
}

}  // namespace quarn::test
