/*
 * Builds 2D geometry in plain vertex and index arrays and hands it to the renderer through a chunk
 * obtained from guiRender. The setters for rectangles, lines and text write the arrays, choose
 * primitive, texture, blend and filter, then call Reserve, which records the counts and marks the
 * data as changed; Draw submits the result. Text goes through BeginText, AddGlyph for each glyph
 * and EndText, with the running quad count shared between them. VertexBufferList owns a series of
 * such buffers, draws them in the order they were added and can lay out a framed box over its
 * first four.
 */
#include "newgui/guivtxbuff.h"

#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/render/dtexture.h"
#include "newgui/guiassert.h"
#include "newgui/guifont.h"
#include "newgui/guirender.h"
#include "newgui/guigeometry.h"

guiVertexBuffer::guiVertexBuffer(bool dynamic, int32_t vtxCap, int32_t idxCap, int32_t primitive) {
    Init(dynamic, vtxCap, idxCap, primitive);
    mBlend = 69;
}

guiVertexBuffer::guiVertexBuffer(bool dynamic, int32_t vtxCap, int32_t primitive) {
    Init(dynamic, vtxCap, 0, primitive);
    mBlend = 8;
}

void guiVertexBuffer::Init(bool dynamic, int32_t vtxCap, int32_t idxCap, int32_t primitive) {
    mDynamic = dynamic;
    // A negative capacity counts as zero. One spare vertex is allocated, so Vertices has an
    // element even at capacity 0, while the index array is allocated only when indices are wanted.
    // Both allocations are written inside GUI_ASSERT, so the macro must evaluate its condition in
    // every build.
    mVtxCap = vtxCap < 0 ? 0 : vtxCap;
    mIdxCap = idxCap < 0 ? 0 : idxCap;
    mPrimitive = primitive;
    GUI_ASSERT(Vertices = new guiVertex[size_t(mVtxCap) + 1](), "Vertices = new guiVertex[mVtxCap]");
    if (mIdxCap > 0) GUI_ASSERT(Indices = new uint16_t[size_t(mIdxCap)](), "Indices = new WORD[mIdxCap]");
    mChunk = guiRender::GetChunk(dynamic, mVtxCap, mIdxCap);
    if (mChunk) mChunk->Owner = this;
}

guiVertexBuffer::~guiVertexBuffer() {
    // The chunk's Owner points at this buffer, so the chunk is given back before the arrays are
    // freed.
    guiRender::FreeChunk(mChunk);
    delete[] Vertices;
    delete[] Indices;
}

void guiVertexBuffer::DumpTrace() {
    LogPrint("\tguiVertexBuffer(%p) (VtxCap=%u, IdxCap=%u, chunk=%p) (created in %s)", static_cast<void*>(this),
             unsigned(mVtxCap), unsigned(mIdxCap), static_cast<void*>(mChunk), "Unknown");
}

void guiVertexBuffer::Reserve(int32_t vertices, int32_t indices, int32_t primitives) {
    // Records how much of the arrays is in use; it allocates nothing and cannot grow them. Code
    // that writes vertices directly must call it afterwards, or the dirty flags stay unset. It
    // also makes a hidden buffer visible again.
    GUI_ASSERT(vertices <= mVtxCap && indices <= mIdxCap, "pVtxCnt<=mVtxCap && pIdxCnt<=mIdxCap");
    mVtxCnt = vertices;
    mIdxCnt = indices;
    mPrimCnt = primitives;
    mDirty = true;
    mVisible = true;
    if (mChunk) mChunk->Buffer->Dirty = true;
}

void guiVertexBuffer::SetRect(const guiRect& r, uint32_t colour, DTexture* texture) {
    SetTexturedRect(r, colour, texture, {0, 0, 1, 1});
    // Only an untextured rectangle sets blend and filter here; a textured one keeps whatever the
    // buffer had.
    if (!texture) {
        mBlend = 66;
        mFilter = 0;
    }
}

void guiVertexBuffer::SetTexturedRect(const guiRect& r, uint32_t colour, DTexture* texture, const guiRect& uv) {
    // The capacity is checked before the writes, since the check in Reserve comes only after them.
    GUI_ASSERT(4 <= mVtxCap, "pVtxCnt<=mVtxCap && pIdxCnt<=mIdxCap");
    mColor = colour;
    mTexture = texture;
    mPrimitive = GuiTriangleFan;
    // The corners run around the rectangle, as a fan needs: triangles 0-1-2 and 0-2-3 cover it.
    Vertices[0] = {r.x1, r.y1, colour, uv.x1, uv.y1};
    Vertices[1] = {r.x2, r.y1, colour, uv.x2, uv.y1};
    Vertices[2] = {r.x2, r.y2, colour, uv.x2, uv.y2};
    Vertices[3] = {r.x1, r.y2, colour, uv.x1, uv.y2};
    Reserve(4, 0, 2);
}

void guiVertexBuffer::SetLines(const guiPoint* points, int32_t count, uint32_t colour, uint32_t blend) {
    GUI_ASSERT(points && count > 1, "pPoints && pCount>1");
    GUI_ASSERT(count <= mVtxCap, "pVtxCnt<=mVtxCap && pIdxCnt<=mIdxCap");
    for (int32_t i = 0; i < count; ++i) Vertices[i] = {points[i].x, points[i].y, colour, 0, 0};
    mColor = colour;
    mTexture = nullptr;
    mFilter = 0;
    mBlend = blend;
    mPrimitive = GuiLineList;
    // Each pair of points makes a separate line, not a connected path: 6 points give 3 lines, and
    // the last of 5 points is left over.
    Reserve(count, 0, count / 2);
}

void guiVertexBuffer::SetIndexedLines(const guiPoint* points, int32_t count, const uint16_t* indices,
                                      int32_t indexCount, uint32_t colour) {
    GUI_ASSERT(points && count > 1, "pPoints && pCount>1");
    GUI_ASSERT(indices && indexCount >= 2, "pIdxs && pIdxCnt>=2");
    GUI_ASSERT(count <= mVtxCap && indexCount <= mIdxCap, "pVtxCnt<=mVtxCap && pIdxCnt<=mIdxCap");
    for (int32_t i = 0; i < count; ++i) Vertices[i] = {points[i].x, points[i].y, colour, 0, 0};
    // Indices are two bytes each. Their values are copied unchecked, so the caller must keep each
    // one below count.
    std::memcpy(Indices, indices, size_t(indexCount) * 2);
    mColor = colour;
    mTexture = nullptr;
    mFilter = 0;
    mBlend = 66;
    mPrimitive = GuiLineList;
    Reserve(count, indexCount, indexCount / 2);
}

void guiVertexBuffer::Transform(const float m[4][4]) {
    for (int32_t i = 0; i < mVtxCnt; ++i) {
        // Both coordinates are read before either is written, because the new y needs the old x.
        // Points are row vectors, with the translation in row 3. The result replaces the stored
        // vertices, so repeated calls add up.
        const float x = Vertices[i].x, y = Vertices[i].y;
        Vertices[i].x = x * m[0][0] + y * m[1][0] + m[3][0];
        Vertices[i].y = x * m[0][1] + y * m[1][1] + m[3][1];
    }
    // The counts stay the same; the call is there to mark the moved vertices as changed.
    Reserve(mVtxCnt, mIdxCnt, mPrimCnt);
}

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

void guiVertexBuffer::BeginText() { quads_ = 0; }

bool guiVertexBuffer::AddGlyph(float x, float y, const guiGlyph& g, uint32_t colour, const guiFont* font) {
    const int32_t v0 = quads_ * 4, i0 = quads_ * 6;
    // A glyph takes 4 vertices and 6 indices, and the tighter capacity decides: 40 vertices and 48
    // indices hold 8 glyphs. False tells the caller to stop, leaving the glyphs added so far
    // intact.
    if (v0 + 4 > mVtxCap || i0 + 6 > mIdxCap) return false;
    PutGlyph(Vertices, Indices, quads_, x, y, g, colour, font);
    ++quads_;
    return true;
}

void guiVertexBuffer::PutGlyph(guiVertex* vertices, uint16_t* indices, int32_t k, float x, float y,
                               const guiGlyph& g, uint32_t colour, const guiFont* font) {
    const int32_t v0 = k * 4, i0 = k * 6;
    // The scaled width is cut to whole units: a width of 9 at scale 1.5 gives 13. The height comes
    // from the font, so all glyphs of a line are equally tall.
    const float w = float(int(float(g.Width) * font->Scale()));
    const float h = float(font->Height());
    vertices[v0 + 0] = {x, y, colour, g.uLeft, g.vTop};
    vertices[v0 + 1] = {x + w, y, colour, g.uRight, g.vTop};
    vertices[v0 + 2] = {x, y + h, colour, g.uLeft, g.vBottom};
    vertices[v0 + 3] = {x + w, y + h, colour, g.uRight, g.vBottom};
    // The corners are stored row by row, so the two triangles share the diagonal 1-2. Indices are
    // 16 bits wide, which makes quad 16383 the last one they can reach (4 * 16383 + 3 = 65535).
    static const uint16_t pattern[6] = {0, 1, 2, 1, 2, 3};
    for (int i = 0; i < 6; ++i) indices[i0 + i] = uint16_t(v0 + pattern[i]);
}

void guiVertexBuffer::EndText(const guiFont* font) {
    mPrimitive = GuiTriangleList;
    mTexture = font ? font->Texture() : nullptr;
    mFilter = 1;
    mBlend = 69;
    // With no glyphs added the counts become zero, so setting an empty text or passing no font
    // clears the previous text.
    Reserve(quads_ * 4, quads_ * 6, quads_ * 2);
}

void guiVertexBuffer::SetText(const guiPoint& p, const char* text, uint32_t colour, const guiFont* font,
                              int maxChars) {
    BeginText();
    if (font && text && *text) {
        int32_t n = int32_t(std::strlen(text));
        // A negative maxChars means no limit. The limit counts bytes of the text, and the buffer's
        // capacity lowers it further: 12 bytes with room for 32 vertices and 60 indices are cut to
        // 8.
        if (maxChars >= 0 && maxChars < n) n = maxChars;
        CheckDrawnText(text, n);
        if (mVtxCap / 4 < n) n = mVtxCap / 4;
        if (mIdxCap / 6 < n) n = mIdxCap / 6;
        float x = RoundHalfUp(p.x);
        const float y = RoundHalfUp(p.y);
        for (int32_t used = 0; text[used] && used < n;) {
            const guiGlyph* g;
            // NextChar returns how many bytes it used, so a character that begins before the limit
            // is taken whole. One without a glyph is skipped and takes no space.
            used += font->NextChar(text + used, &g);
            if (!g) continue;
            if (!AddGlyph(x, y, *g, colour, font)) break;
            x += font->Advance(*g);
        }
    }
    EndText(font);
}

void guiVertexBuffer::SetTextRight(const guiPoint& p, const char* text, uint32_t colour, const guiFont* font,
                                   int maxChars) {
    // p.x is the right edge. The width is measured with the same maxChars that SetText gets,
    // otherwise a shortened text would not end at p.x.
    const float w = font ? float(font->Measure(text, maxChars)) : 0.0f;
    SetText({p.x - w, p.y}, text, colour, font, maxChars);
}

void guiVertexBuffer::SetTextCentered(const guiPoint& p, const char* text, uint32_t colour, const guiFont* font,
                                      int maxChars) {
    const float w = font ? float(font->Measure(text, maxChars)) : 0.0f;
    const float h = font ? float(font->Height()) : 0.0f;
    // Rounding after the subtraction keeps the text on whole coordinates: a width of 31 centred on
    // 100 starts at 84.5, which becomes 85.
    SetText({RoundHalfUp(p.x - w / 2), RoundHalfUp(p.y - h / 2)}, text, colour, font, maxChars);
}

void guiVertexBuffer::SetTextVCentered(const guiPoint& p, const char* text, uint32_t colour, const guiFont* font,
                                       int maxChars) {
    const float h = font ? float(font->Height()) : 0.0f;
    // Only the height is centred on p.y; p.x stays the left edge.
    SetText({RoundHalfUp(p.x), RoundHalfUp(p.y - h / 2)}, text, colour, font, maxChars);
}

void guiVertexBuffer::SetTextRightVCentered(const guiPoint& p, const char* text, uint32_t colour,
                                            const guiFont* font, int maxChars) {
    const float w = font ? float(font->Measure(text, maxChars)) : 0.0f;
    const float h = font ? float(font->Height()) : 0.0f;
    // p.x is the right edge and p.y the middle of the line.
    SetText({RoundHalfUp(p.x - w), RoundHalfUp(p.y - h / 2)}, text, colour, font, maxChars);
}

void guiVertexBuffer::SetColorCodedText(const guiRect& r, const char* text, const uint32_t* colours,
                                        int colourCount, const guiFont* font) {
    BeginText();
    if (font && text && colours && colourCount > 0) {
        CheckDrawnText(text);
        // Only the top left corner of the rectangle is used; the text is neither wrapped nor
        // clipped to it.
        float x = RoundHalfUp(r.x1);
        const float y = RoundHalfUp(r.y1);
        uint32_t colour = colours[0];
        bool logged = false;
        for (const char* p = text; *p;) {
            if (*p == '{') {
                const char* p2 = p;
                const char* p3 = p + 1;
                GUI_ASSERT(*p3, "*p3");
                if (*p3 != '{') {
                    const char* close = std::strchr(p3, '}');
                    // The closing brace may stand at most four characters after the opening one,
                    // so a code holds up to three characters, as in "{123}".
                    GUI_ASSERT(close && (close - p2) < 5, "p3 && (p3-p2)<5");
                    int n = 0;
                    for (const char* d = p3; d < close; ++d)
                        if (*d >= '0' && *d <= '9') n = n * 10 + (*d - '0');
                    if (n >= colourCount) {
                        // Texts name colours by number; a number past the
                        // table takes its last entry.
                        if (!logged)
                            LogPrint("GUI: colour code {%d} past the %d-entry table in \"%.60s\"", n, colourCount,
                                     text);
                        logged = true;
                        n = colourCount - 1;
                    }
                    colour = colours[n];
                    // The code itself draws nothing and does not move x; the new colour holds
                    // until the next code.
                    p = close + 1;
                    continue;
                }
                ++p;  // "{{": the second brace is drawn
            }
            const guiGlyph* g;
            p += font->NextChar(p, &g);
            if (!g) continue;
            if (!AddGlyph(x, y, *g, colour, font)) break;
            x += font->Advance(*g);
        }
    }
    EndText(font);
}

float guiVertexBuffer::SetWrappedText(const guiPoint& p, const char* text, uint32_t colour, const guiFont* font,
                                      float width, char breakChar, guiPoint* positions) {
    BeginText();
    float height = 0;
    if (font) {
        if (text) CheckDrawnText(text);
        std::vector<guiWrapQuad> quads;
        // The font does the line breaking and returns placed glyphs. The height is that of the
        // whole layout, even when the buffer fills up and the loop below stops early.
        height = font->WrapLayout(text, p, width, breakChar, &quads, positions);
        for (const guiWrapQuad& q : quads)
            if (!AddGlyph(q.x, q.y, *q.glyph, colour, font)) break;
    }
    EndText(font);
    return height;
}

void guiVertexBuffer::Draw() {
    if (mVisible && guiRender::Instance)
        guiRender::Instance->DrawChunk(mChunk, mColor, mBlend, mTexture, mPrimitive, mFilter);
}

// ---------------------------------------------------------------------------
// VertexBufferList
// ---------------------------------------------------------------------------

guiVertexBuffer* VertexBufferList::AddIndexed(DTexture* texture, uint32_t colour, int32_t vtxCap, int32_t idxCap) {
    auto* b = new guiVertexBuffer(mDynamic, vtxCap, idxCap, GuiTriangleList);
    b->mTexture = texture;
    b->mColor = colour;
    // Replaces the blend the constructor chose. The list owns the buffer, so the returned pointer
    // is good only until Clear.
    b->mBlend = 65;
    buffers_.push_back(b);
    return b;
}

guiVertexBuffer* VertexBufferList::AddQuad(DTexture* texture, uint32_t colour) {
    // The constructor without an index capacity is used: four vertices drawn as a fan need no
    // indices.
    auto* b = new guiVertexBuffer(mDynamic, 4, GuiTriangleFan);
    b->mTexture = texture;
    b->mColor = colour;
    b->mBlend = 65;
    buffers_.push_back(b);
    return b;
}

void VertexBufferList::Draw() {
    for (guiVertexBuffer* b : buffers_) b->Draw();
}

void VertexBufferList::Clear() {
    // Pointers handed out by AddIndexed and AddQuad dangle after this.
    for (guiVertexBuffer* b : buffers_) delete b;
    buffers_.clear();
}

// One quad of an indexed buffer, laid out like a glyph quad.
static void PutQuad(guiVertexBuffer* b, int k, float x1, float y1, float x2, float y2, float u1, float v1, float u2,
                    float v2, uint32_t c) {
    // Quad k takes vertices 4k to 4k+3 and indices 6k to 6k+5. There is no capacity check here, so
    // the caller's buffer must have room, and the caller must call Reserve afterwards.
    guiVertex* v = b->Vertices + 4 * k;
    v[0] = {x1, y1, c, u1, v1};
    v[1] = {x2, y1, c, u2, v1};
    v[2] = {x1, y2, c, u1, v2};
    v[3] = {x2, y2, c, u2, v2};
    static const uint16_t pattern[6] = {0, 1, 2, 1, 2, 3};
    for (int i = 0; i < 6; ++i) b->Indices[6 * k + i] = uint16_t(4 * k + pattern[i]);
}

void VertexBufferList::AddFramedBox(const guiRect& r, const guiRect& border, DTexture* corner, DTexture* hEdge,
                                    DTexture* vEdge, DTexture* fill, float edgeTileW, float edgeTileH,
                                    float fillTileW, float fillTileH, uint32_t colour) {
    const float x = RoundHalfUp(r.x1), y = RoundHalfUp(r.y1), w = RoundHalfUp(r.x2 - r.x1), h = RoundHalfUp(r.y2 - r.y1);
    // The border holds four thicknesses (left, top, right, bottom), not the corners of a
    // rectangle.
    const float L = border.x1, T = border.y1, R = border.x2, B = border.y2;
    // The box takes slots 0 to 3, so the list must not hold other buffers before them. Later calls
    // reuse these buffers and rewrite the geometry. Corner and edge textures are set only on
    // creation, so keep passing the same ones; the fill texture is set on each call.
    if (buffers_.size() < 1) AddIndexed(corner, colour, 16, 24);
    if (buffers_.size() < 2) AddIndexed(hEdge, colour, 8, 12);
    if (buffers_.size() < 3) AddIndexed(vEdge, colour, 8, 12);
    if (buffers_.size() < 4) AddQuad(fill, colour);
    const float A = corner ? float(corner->Width) : 2.0f;
    // F is where the first half of a border texture ends, slightly past the middle: a width of 16
    // gives 8 / 15, about 0.533. A width of 1 would divide by zero and takes 0.5; no corner
    // texture counts as width 2, which gives 1.
    const float F = A > 1 ? A * 0.5f / (A - 1) : 0.5f;
    const float iw = w - L - R, ih = h - T - B;

    guiVertexBuffer* c = buffers_[0];
    PutQuad(c, 0, x, y, x + L, y + T, 0, 0, F, F, colour);
    PutQuad(c, 1, x + w - R, y, x + w, y + T, 0.5f, 0, 1, F, colour);
    PutQuad(c, 2, x, y + h - B, x + L, y + h, 0, 0.5f, F, 1, colour);
    PutQuad(c, 3, x + w - R, y + h - B, x + w, y + h, 0.5f, 0.5f, 1, 1, colour);
    c->Reserve(16, 24, 8);

    guiVertexBuffer* he = buffers_[1];
    // Texture coordinates above 1 repeat the edge texture: 180 units between the corners with a
    // tile of 64 give 2.8125 repeats. A tile size of zero or less stretches it once instead.
    const float hu = edgeTileW > 0 ? iw / edgeTileW : 1.0f;
    // One texture serves both edges, its upper part for the top and its lower half for the bottom.
    PutQuad(he, 0, x + L, y, x + w - R, y + T, 0, 0, hu, F, colour);
    PutQuad(he, 1, x + L, y + h - B, x + w - R, y + h, 0, 0.5f, hu, 1, colour);
    he->Reserve(8, 12, 4);

    guiVertexBuffer* ve = buffers_[2];
    const float vv = edgeTileH > 0 ? ih / edgeTileH : 1.0f;
    // The side edges split their texture the other way, left part and right half, and repeat it
    // downwards.
    PutQuad(ve, 0, x, y + T, x + L, y + h - B, 0, 0, F, vv, colour);
    PutQuad(ve, 1, x + w - R, y + T, x + w, y + h - B, 0.5f, 0, 1, vv, colour);
    ve->Reserve(8, 12, 4);

    guiVertexBuffer* f = buffers_[3];
    const float fu = fillTileW > 0 ? iw / fillTileW : 1.0f, fv = fillTileH > 0 ? ih / fillTileH : 1.0f;
    f->mColor = colour;
    f->mTexture = fill;
    f->mPrimitive = GuiTriangleFan;
    // The fill is a fan, so its corners run around the rectangle, unlike the row order PutQuad
    // writes.
    f->Vertices[0] = {x + L, y + T, colour, 0, 0};
    f->Vertices[1] = {x + w - R, y + T, colour, fu, 0};
    f->Vertices[2] = {x + w - R, y + h - B, colour, fu, fv};
    f->Vertices[3] = {x + L, y + h - B, colour, 0, fv};
    f->Reserve(4, 0, 2);
}
