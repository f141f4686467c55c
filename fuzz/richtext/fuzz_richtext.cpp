// Rich text from outside (text tables, mods): markup parsing and the flow,
// left, centred, right and justified layouts. The first byte picks the
// layout, the second the width, the third the tab stops; the rest is the
// text. No device: pictures are never found, so picture sequences are shown
// as text. Every glyph must come from the text, aligned layouts must keep
// every glyph within the width, and flow layout too unless the glyph starts
// its line; the alignment must be back to justified. Anything else, or a
// crash, sanitizer report or hang, is a fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guirichtext.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// Glyph pages: cell 10, spacing 1, line gap 2; glyph c is 1 + c % 7 wide,
// byte 0x81 leads double-byte characters on page 1.
const guiFont& Font(uint8_t cell) {
    static std::string pages[2];
    static guiFont* fonts[2] = {};
    const int k = cell > 10 ? 1 : 0;
    if (!fonts[k]) {
        std::string& d = pages[k];
        d.assign(guiFont::kPageSize * 2, '\0');
        d[0] = char(cell);
        d[1] = 1;
        d[2] = 2;
        for (int p = 0; p < 2; ++p)
            for (int c = 0; c < 256; ++c) {
                char* r = d.data() + size_t(p) * guiFont::kPageSize + 3 + 17 * size_t(c);
                r[0] = char(1 + c % 7);
                const float uv[4] = {c / 256.0f, float(p), (c + 1) / 256.0f, float(p + 1)};
                std::memcpy(r + 1, uv, sizeof uv);
            }
        char* lead = d.data() + 3 + 17 * 0x81;
        const float mark[4] = {-10.0f, 1.0f, 0, 0};
        lead[0] = 0;
        std::memcpy(lead + 1, mark, sizeof mark);
        fonts[k] = new guiFont(nullptr, reinterpret_cast<const uint8_t*>(d.data()), d.size(), 1.0f);
    }
    return *fonts[k];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int32_t align = int32_t(data[0] % 5) - 1;
    const float width = float(data[1] % 120);
    const float stops[3] = {float(data[2] % 50), float((data[2] >> 2) % 30), float(data[2] % 3 == 0 ? 0 : 7)};
    const int tabCount = data[2] % 4;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    const guiFont& body = Font(10);
    const guiFont& heading = Font(20);
    VertexBufferList list(true);
    ParagraphAlignment = align;
    const float x = 13;
    const float h = ParseParagraphText(list, {x, 5}, width, text.c_str(), "pics", &heading, &body, RichTextColors,
                                       tabCount, stops);
    Check(ParagraphAlignment == GuiAlignJustified);
    Check(h >= float(body.Height()));
    size_t glyphs = 0;
    for (int i = 0; i < list.Count(); ++i) {
        const guiVertexBuffer* b = list.At(i);
        Check(b->mVtxCnt <= b->mVtxCap && b->mIdxCnt <= b->mIdxCap);
        for (int v = 0; v < b->mVtxCnt; v += 4) {
            ++glyphs;
            const float gx = b->Vertices[v].x;
            const float adv = float(int(b->Vertices[v + 1].x - gx) - 1);
            Check(gx >= x);
            if (align != GuiAlignFlow) Check(gx + adv <= x + width);
            else Check(gx + adv <= x + width || gx == x);
        }
    }
    // Literal markup can show every byte, but never more glyphs than bytes.
    Check(glyphs <= std::strlen(text.c_str()));
    return 0;
}
