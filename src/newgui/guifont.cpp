/*
 * Decodes the glyph pages stored with a font texture, measures and wraps text with them, and shows
 * text through labels. A font decodes its pages once, when it is built; after that Measure and
 * WrapLayout both step through text with NextChar, so they agree on where a double-byte character
 * ends. Fonts are owned by one program-wide list and handed out as plain pointers. A label sets
 * its rectangle and allocates its geometry in Layout, fills that geometry in Rebuild and draws it
 * in OnDraw.
 */
#include "newgui/guifont.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/core/glyphlog.h"
#include "basic/render/dtexture.h"
#include "newgui/guiassert.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"

guiFont* GuiFontSmall = nullptr;
guiFont* GuiFontMedium = nullptr;
guiFont* GuiFontLarge = nullptr;
guiFont* GuiFontFull = nullptr;

// Assembled byte by byte because the 17-byte records leave the floats unaligned, and so that the
// host's byte order does not matter.
static float ReadFloat(const uint8_t* p) {
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

guiFont::guiFont(DTexture* texture, const uint8_t* data, size_t size, float scale) : mTexture(texture) {
    // A font needs at least its first page.
    GUI_ASSERT(size % kPageSize == 0 && size > 0 && data, "pDataSize % sizeof(SFontDesc) == 0");
    pages_.assign(data, data + size);
    mScale = GetCodePage() < 1000 ? scale * 1.5f : scale;
    const int pages = PageCount();
    // Sized once and not resized later: NextChar and the wrap quads hand out pointers into this
    // array.
    glyphs_.resize(size_t(pages) * 256);
    for (int pg = 0; pg < pages; ++pg)
        for (int c = 0; c < 256; ++c) {
            // Character 65 of page 1 starts at 4355 + 3 + 17 * 65 = 5463.
            const uint8_t* r = pages_.data() + size_t(pg) * kPageSize + 3 + 17 * size_t(c);
            guiGlyph& g = glyphs_[size_t(pg) * 256 + size_t(c)];
            g.Width = r[0];
            g.uLeft = ReadFloat(r + 1);
            g.vTop = ReadFloat(r + 5);
            g.uRight = ReadFloat(r + 9);
            g.vBottom = ReadFloat(r + 13);
        }
    int clamped = 0;
    for (int c = 0; c < 256; ++c) {
        const guiGlyph& g = glyphs_[size_t(c)];
        leadPage_[c] = -1;
        // Negated so that a NaN uLeft counts as a plain byte.
        if (!(g.uLeft <= -9.0f)) continue;
        const float v = g.vTop;
        // The range is checked before the cast because converting NaN or a float beyond int's
        // range is undefined. With 4 pages, a vTop of 2.7 gives page 2, while 4.0 gives page 3 and
        // counts as clamped.
        int page = std::isfinite(v) && v >= 0 && v < float(pages) ? int(v) : pages - 1;
        if (!(std::isfinite(v) && v >= 0 && v < float(pages))) ++clamped;
        leadPage_[c] = int16_t(page);
    }
    if (clamped)
        LogPrint("GUI font: %d lead bytes name a page outside the font's %d pages; the last page is used", clamped,
                 pages);
}

int guiFont::NextChar(const char* p, const guiGlyph** glyph) const {
    const uint8_t b = uint8_t(p[0]);
    const int page = leadPage_[b];
    if (page < 0) {
        *glyph = &glyphs_[b];
        if (glyphs_[b].Width == 0) LogMissingGlyph(mTexture ? mTexture->Name : "", b);
        return 1;
    }
    // A lead byte right before the terminator takes one byte, so the caller's next step lands on
    // the terminator instead of past it.
    if (p[1] == 0) {
        *glyph = nullptr;
        return 1;
    }
    *glyph = &Glyph(page, uint8_t(p[1]));
    if ((*glyph)->Width == 0) LogMissingGlyph(mTexture ? mTexture->Name : "", uint32_t(b) << 8 | uint8_t(p[1]));
    return 2;
}

// Sums in float and truncates once at the end: two glyphs of 4.5 pixels give 9, not 8. maxChars
// counts characters, not bytes; a negative value means the whole text.
int guiFont::Measure(const char* text, int maxChars) const {
    if (!text) return 0;
    float w = 0;
    int chars = 0;
    for (const char* p = text; *p && (maxChars < 0 || chars < maxChars); ++chars) {
        const guiGlyph* g;
        p += NextChar(p, &g);
        if (g) w += float(int(g->Width) - int(Spacing())) * mScale;
    }
    return int(w);
}

// Places each word at the pen without looking ahead and checks the width only when the word ends;
// if it does not fit, its quads are dropped and it is read again from its first byte. New quads
// are appended to those already in the vector. The positions array needs an entry for each byte
// plus one for the terminator.
float guiFont::WrapLayout(const char* text, const guiPoint& start, float width, char breakChar,
                         std::vector<guiWrapQuad>* quads, guiPoint* positions) const {
    const float lh = LineHeight();
    const float x0 = start.x;
    float x = start.x, y = start.y;
    std::vector<guiWrapQuad> local;
    std::vector<guiWrapQuad>& q = quads ? *quads : local;
    const char* word = nullptr;  // first byte of the current word
    float wordX = 0;
    size_t wordQuads = 0;
    bool breakMode = false;
    const char* p = text ? text : "";
    const float spaceAdv = Advance(glyphs_[uint8_t(' ')]);
    // The current word ends: when the pen passed the width, the word is laid
    // out again, on a new line or (too wide for any line) broken inside.
    auto endWord = [&]() {
        if (!word) return false;
        // With width 100 and a word starting 60 into the line, a 50-wide word ends at 110 and
        // moves to the next line; a 130-wide word stays at 60 and is broken there. An overflowing
        // word that began at the line start is itself wider than the line, so it is broken rather
        // than moved down again.
        if (!breakMode && x - x0 > width) {
            const float wordWidth = x - wordX;
            q.resize(wordQuads);
            if (wordWidth > width) {
                x = wordX;
                breakMode = true;
            } else {
                x = x0;
                y += lh;
            }
            // True makes the caller restart at p, now the word's first byte again. breakMode stays
            // set through that second pass.
            p = word;
            word = nullptr;
            return true;
        }
        word = nullptr;
        breakMode = false;
        return false;
    };
    for (;;) {
        char ch = *p;
        // Written on each pass, so a word laid out twice keeps the positions of its final
        // placement.
        if (positions) positions[p - text] = {x, y};
        if (ch == 0) {
            if (endWord()) continue;
            break;
        }
        if (ch == '\t' || ch == '\r') ch = ' ';
        if (ch == '\n' || ch == breakChar) {
            if (endWord()) continue;
            x = x0;
            y += lh;
            ++p;
            continue;
        }
        if (ch == ' ') {
            if (endWord()) continue;
            x += spaceAdv;
            ++p;
            continue;
        }
        if (!word) {
            word = p;
            wordX = x;
            wordQuads = q.size();
        }
        const guiGlyph* g;
        // Takes both bytes of a double-byte character, so a trail byte equal to the break
        // character does not end the line.
        const int n = NextChar(p, &g);
        if (g) {
            const float adv = Advance(*g);
            // Breaking inside a word: a character that would pass the width
            // starts a new line (never on an empty line, so this ends).
            if (breakMode && x + adv > x0 + width && x > x0) {
                x = x0;
                y += lh;
            }
            q.push_back({x, y, g});
            x += adv;
        }
        if (positions && n == 2) positions[p - text + 1] = {x, y};
        p += n;
    }
    return y + lh - start.y;
}

int guiFont::MeasureWrapped(const char* text, int width, char breakChar) const {
    const float total = WrapLayout(text, {0, 0}, float(width), breakChar, nullptr, nullptr);
    const float lh = LineHeight();
    // The first line and the rest are truncated separately: two lines of 10.5 give 10 + 10 = 20,
    // not 21.
    return int(lh) + int(total - lh);
}

// Holding unique_ptrs keeps each font's address stable when the vector grows, so pointers returned
// earlier stay valid.
static std::vector<std::unique_ptr<guiFont>>& FontList() {
    static std::vector<std::unique_ptr<guiFont>> list;
    return list;
}

guiFont* CreateGuiFont(DTexture* texture, const uint8_t* data, size_t size, float scale) {
    FontList().push_back(std::make_unique<guiFont>(texture, data, size, scale));
    return FontList().back().get();
}

guiFont* CreateGuiFontFromTexture(DTexture* texture, float scale) {
    GUI_ASSERT(texture, "pTexture");
    return CreateGuiFont(texture, texture->Extra, texture->ExtraSize, scale);
}

void SetGameFonts(DTexture* texture) {
    GuiFontSmall = CreateGuiFontFromTexture(texture, 0.3928571f);
    GuiFontFull = CreateGuiFontFromTexture(texture, 1.0f);
    GuiFontMedium = CreateGuiFontFromTexture(texture, 0.5f);
    GuiFontLarge = CreateGuiFontFromTexture(texture, 0.75f);
}

// ---------------------------------------------------------------------------
// guiLabel
// ---------------------------------------------------------------------------

QUARN_DEFINE_TYPE_TAG(guiLabel)

my_string guiLabel::NextName() {
    static int counter = 0;
    char name[32];
    std::snprintf(name, sizeof name, "_Label%i", ++counter);
    return my_string(name);
}

guiLabel::guiLabel(guiControl* parent, const char* text, guiFont* font, const guiPoint& p, uint32_t colour,
                   bool centred)
    : guiControl(NextName().c_str(), parent, {p.x, p.y, p.x + 1, p.y + 1}, nullptr) {
    mAnchor = p;
    mCentred = centred;
    mText = text;
    mFont = font;
    mColors[0] = colour;
    Layout();
}

guiLabel::guiLabel(guiScreen* screen, const char* text, guiFont* font, const guiPoint& p, uint32_t colour)
    : guiLabel(static_cast<guiControl*>(nullptr), text, font, p, colour, false) {
    if (screen) screen->Controls().Add(this);
}

guiLabel::guiLabel(guiScreen* screen, const char* text, const guiPoint& p, float wrapWidth)
    : guiControl(NextName().c_str(), nullptr, {p.x, p.y, p.x + 1, p.y + 1}, nullptr) {
    mAnchor = p;
    mWrapped = true;
    mWrapWidth = wrapWidth;
    mText = text;
    mFont = GuiFontSmall;
    mColors[0] = 0xFFD19F00u;
    Layout();
    if (screen) screen->Controls().Add(this);
}

guiLabel::~guiLabel() { delete mGeometry; }

// The count is clamped to 1..32, so colours must point to at least one entry even when count is 0.
void guiLabel::SetColors(const uint32_t* colours, int count) {
    if (count < 1) count = 1;
    if (count > kColors) count = kColors;
    std::memcpy(mColors, colours, size_t(count) * 4);
    mColorCount = count;
    mDirty = true;
}

// Layout allocates a new buffer sized for the new text without freeing the old one, so that is
// deleted first.
void guiLabel::SetText(const char* text) {
    delete mGeometry;
    mGeometry = nullptr;
    mText = text;
    Layout();
}

void guiLabel::Layout() {
    const int32_t len = mText.Length;
    mGeometry = new guiVertexBuffer(true, 4 * len, 6 * len, 0);
    const float x = mAnchor.x, y = mAnchor.y;
    const float h = mFont ? float(mFont->Height()) : 0.0f;
    if (mWrapped) {
        float th = mFont ? float(mFont->MeasureWrapped(mText.c_str(), int(mWrapWidth), '\n')) : 0.0f;
        mRect = {x, y, x + mWrapWidth, y + th};
    } else if (mCentred) {
        const float w = mFont ? float(mFont->Measure(mText.c_str(), -1)) : 0.0f;
        // An anchor x of 100 and a width of 41 give 79.5 to 120.5; Rebuild recovers the centre as
        // the midpoint of the absolute rectangle.
        mRect = {x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
    } else {
        const float w = mFont ? float(mFont->Measure(mText.c_str(), -1)) : 0.0f;
        mRect = {x, y, x + w, y + h};
    }
    UpdateAbsoluteRect();
}

// The order of the tests matters: a wrapped label uses only colour 0 even if several were set, and
// colour coding comes before centring, relying on the rectangle Layout has already centred.
void guiLabel::Rebuild() {
    mDirty = false;
    if (!mGeometry) return;
    const guiPoint tl{mAbsRect.x1, mAbsRect.y1};
    if (mWrapped) {
        mGeometry->SetWrappedText(tl, mText.c_str(), mColors[0], mFont, mWrapWidth, '\n', nullptr);
    } else if (mColorCount >= 2) {
        mGeometry->SetColorCodedText(mAbsRect, mText.c_str(), mColors, kColors, mFont);
    } else if (mCentred) {
        mGeometry->SetTextCentered({(mAbsRect.x1 + mAbsRect.x2) * 0.5f, (mAbsRect.y1 + mAbsRect.y2) * 0.5f},
                                   mText.c_str(), mColors[0], mFont, -1);
    } else {
        mGeometry->SetText(tl, mText.c_str(), mColors[0], mFont, -1);
    }
}

void guiLabel::OnDraw(int phase) {
    if (phase == 0 && mGeometry) mGeometry->Draw();
}
