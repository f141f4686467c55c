#pragma once
// Bitmap fonts and labels. A font is a texture holding the glyph images plus
// its glyph pages (the extra data stored with a font texture, as fontgen
// writes it): pages of 4355 bytes, each a 3-byte header (cell height,
// spacing, line gap; only page 0's is used) and 256 glyph records of 17
// bytes (width, then uLeft, vTop, uRight, vBottom as little-endian floats).
// A record of page 0 whose uLeft is -9 or less marks a double-byte lead
// byte: its vTop names the page holding the glyphs of the characters that
// start with it (the trail byte indexes that page). Page numbers outside the
// font are clamped to its last page, with one log line per font.
//
// Double-byte code pages (932, 936) draw every font half as large again.
// guiLabel is the static text control: plain, centred, wrapped or
// colour-coded ("{n}" switches to colour n, "{{" is a brace).
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "newgui/guicontrol.h"

class DTexture;
class guiScreen;
class guiVertexBuffer;

struct guiGlyph {
    uint8_t Width = 0;
    float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;
};

// A glyph placed by the wrapping layout: its pen position.
struct guiWrapQuad {
    float x, y;
    const guiGlyph* glyph;
};

class guiFont {
public:
    static constexpr size_t kPageSize = 4355;
    guiFont(DTexture* texture, const uint8_t* data, size_t size, float scale);

    // One character of the text: its glyph (null when a lead byte ends the
    // text) and the bytes it takes (1, or 2 for a double-byte character).
    int NextChar(const char* p, const guiGlyph** glyph) const;
    const guiGlyph& Glyph(int page, uint8_t c) const { return glyphs_[size_t(page) * 256 + c]; }
    // Advance of a glyph in pixels (not truncated).
    float Advance(const guiGlyph& g) const { return float(int(g.Width) - int(Spacing())) * mScale; }
    int Measure(const char* text, int maxChars) const;
    // Height of the text wrapped at the width (whole lines): the same layout
    // as the wrapped text builder.
    int MeasureWrapped(const char* text, int width, char breakChar) const;
    // Wrapped layout: TAB and CR count as spaces, LF and the break character
    // end a line; a word that passes the width moves to a new line, or, wider
    // than a line itself, breaks inside. Fills the placed glyphs and the pen
    // position before each byte (and after the last); returns the height
    // (last line's y + line height - start y).
    float WrapLayout(const char* text, const guiPoint& start, float width, char breakChar,
                     std::vector<guiWrapQuad>* quads, guiPoint* positions) const;

    uint8_t CellHeight() const { return pages_[0]; }
    uint8_t Spacing() const { return pages_[1]; }
    uint8_t LineGap() const { return pages_[2]; }
    // Integer part of the cell height times the scale.
    int Height() const { return int(float(CellHeight()) * mScale); }
    float LineHeight() const { return float(int(CellHeight()) - int(LineGap())) * mScale; }
    float Scale() const { return mScale; }
    DTexture* Texture() const { return mTexture; }
    int PageCount() const { return int(pages_.size() / kPageSize); }

private:
    std::vector<uint8_t> pages_;
    std::vector<guiGlyph> glyphs_;
    int16_t leadPage_[256];  // -1 for a plain byte
    DTexture* mTexture;
    float mScale;
};

// Creates a font and keeps it in the program-wide font list (fonts live
// until the program ends).
guiFont* CreateGuiFont(DTexture* texture, const uint8_t* data, size_t size, float scale);
// The font of a font texture: its glyph pages are the texture's extra data.
guiFont* CreateGuiFontFromTexture(DTexture* texture, float scale);

// The GUI fonts, set by the screen factory at start-up (null until then).
extern guiFont* GuiFontSmall;
extern guiFont* GuiFontMedium;
extern guiFont* GuiFontLarge;
extern guiFont* GuiFontFull;
// Sets the four GUI fonts from the game's font texture at their sizes.
void SetGameFonts(DTexture* texture);

class guiLabel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    guiLabel(guiControl* parent, const char* text, guiFont* font, const guiPoint& p, uint32_t colour, bool centred);
    guiLabel(guiScreen* screen, const char* text, guiFont* font, const guiPoint& p, uint32_t colour);
    guiLabel(guiScreen* screen, const char* text, const guiPoint& p, float wrapWidth);
    ~guiLabel() override;

    void SetText(const char* text);
    const char* Text() const { return mText.c_str(); }
    void OnDraw(int phase) override;
    void Rebuild() override;

    // Colours: entry 0 is the label's colour; two or more make the text
    // colour-coded.
    void SetColors(const uint32_t* colours, int count);
    guiVertexBuffer* Geometry() const { return mGeometry; }

    static const int kColors = 32;

private:
    static my_string NextName();
    void Layout();

    guiPoint mAnchor;
    bool mCentred = false;
    bool mWrapped = false;
    my_string mText;
    float mWrapWidth = 0;
    guiFont* mFont = nullptr;
    uint32_t mColors[kColors] = {};
    int32_t mColorCount = 1;
    guiVertexBuffer* mGeometry = nullptr;
};
