/*
 * Computes 32-bit colours and turns textures into positioned quads for the widgets. The bar, frame
 * and split builders work out rectangles and texture ranges and hand them to Quad, which fills one
 * vertex buffer and then sets its blend flags. A piece at natural size takes the range up to FullU
 * and FullV, a tiled one its length divided by the picture size. The list builders write to fixed
 * buffer indices, so those buffers must exist first; the two three-slice frame builders create
 * them. Textures from GuiTextureOrAssert and LoadNineSlice are references that the caller gives
 * back through the release functions here.
 */
#include "newgui/drawing/guidraw.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "newgui/guiassert.h"
#include "newgui/guigeometry.h"
#include "newgui/guivtxbuff.h"

// ---------------------------------------------------------------------------
// Colours
// ---------------------------------------------------------------------------

static uint32_t ScaledChannel(uint32_t colour, int shift, float factor) {
    // The channel is scaled as a number from 0 to 255 and moved back to its place afterwards.
    // Alpha 0x80 times 0.75 is 128 x 0.75 = 96, so 0x60; times 3 it is 384, which is held at 255.
    const float v = float((colour >> shift) & 255u) * factor;
    // Truncation toward zero, then the channel's limits (NaN counts as 0).
    const float t = std::trunc(v);
    // The test is written as !(t > 0) so that NaN ends up here as 0 and never reaches the integer
    // conversion, which is undefined for it.
    const uint32_t c = !(t > 0) ? 0u : t >= 255 ? 255u : uint32_t(t);
    return c << shift;
}

// The mask keeps red, green and blue bit for bit; the scaled alpha comes back already shifted, so
// a plain OR joins the two.
uint32_t ScaleColorAlpha(uint32_t colour, float factor) {
    return (colour & 0x00FFFFFFu) | ScaledChannel(colour, 24, factor);
}

uint32_t ScaleColorRGB(uint32_t colour, float factor) {
    return (colour & 0xFF000000u) | ScaledChannel(colour, 16, factor) | ScaledChannel(colour, 8, factor) |
           ScaledChannel(colour, 0, factor);
}

uint32_t LerpColor(uint32_t from, uint32_t to, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = float((from >> shift) & 255u) / 255.0f, b = float((to >> shift) & 255u) / 255.0f;
        // A t outside 0 to 1 runs past the end colours, and the next line limits the result for
        // each channel separately. Blending 0 to 255 at t = 0.5 gives 0.5 x 255 + 0.5 = 128, so
        // values here are rounded, unlike the truncation in ScaledChannel.
        const float c = a + (b - a) * t;
        const uint32_t v = c >= 1 ? 255u : !(c > 0) ? 0u : uint32_t(int(c * 255.0f + 0.5f));
        out |= v << shift;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

float TexImageWidth(const DTexture* t) { return t ? float(t->Width) : 0.0f; }
float TexImageHeight(const DTexture* t) { return t ? float(t->Height) : 0.0f; }
// The result is at least 1, for a null texture too, because FullU and the split bars divide by it.
// The larger of the two widths is taken so that the picture never covers more than the whole
// surface.
float TexSurfaceWidth(const DTexture* t) {
    if (!t) return 1.0f;
    const int32_t w = std::max(t->AllocWidth, t->Width);
    return w > 0 ? float(w) : 1.0f;
}
float TexSurfaceHeight(const DTexture* t) {
    if (!t) return 1.0f;
    const int32_t h = std::max(t->AllocHeight, t->Height);
    return h > 0 ? float(h) : 1.0f;
}

// Texture range of a piece tiled along x and/or y (length 0 or less keeps
// the picture's own extent on that axis).
static float TileU(const DTexture* t, float length) {
    // A piece 100 long with a picture 32 wide gets 100 / 32 = 3.125 repeats. A null or zero-width
    // texture gives 0 instead of a division by zero.
    const float w = TexImageWidth(t);
    return w > 0 ? length / w : 0.0f;
}
static float TileV(const DTexture* t, float length) {
    const float h = TexImageHeight(t);
    return h > 0 ? length / h : 0.0f;
}
// The picture may fill just a part of its surface: 48 pixels on a surface of 64 end at 0.75. Using
// 1 instead would show the unused rest of the surface.
static float FullU(const DTexture* t) { return TexImageWidth(t) / TexSurfaceWidth(t); }
static float FullV(const DTexture* t) { return TexImageHeight(t) / TexSurfaceHeight(t); }

DTexture* GuiTextureOrAssert(const char* name, const char* field) {
    // Without a device the lookup counts as a miss, so a call made too early ends in the same
    // assertion as a wrong name. The message is put together on the failing path only.
    DTexture* t = DS ? DTexture::GetTexture(DS, name) : nullptr;
    if (!t) {
        // The lookup as the game writes it, backslashes doubled.
        std::string text = std::string(field) + " = Game->DS->GetTexture(\"";
        for (const char* p = name; *p; ++p) text += *p == '\\' ? std::string("\\\\") : std::string(1, *p);
        text += "\")";
        GUI_ASSERT(false, text.c_str());
    }
    return t;
}

// The pointer is taken by reference and cleared, so releasing the same variable twice gives back
// one reference, not two.
void GuiReleaseTexture(DTexture*& t) {
    if (t) t->Release();
    t = nullptr;
}

// ---------------------------------------------------------------------------
// Single quads
// ---------------------------------------------------------------------------

static void Quad(guiVertexBuffer* b, const guiRect& r, DTexture* t, uint32_t colour, const guiRect& uv,
                 uint32_t blend) {
    b->SetTexturedRect(r, colour, t, uv);
    // The flags are written after the rectangle is set, so the caller's value is the one that
    // stays in the buffer.
    b->mBlend = blend;
}

void AddTexturedRect(guiVertexBuffer* b, const guiPoint& p, DTexture* t, uint32_t colour, uint32_t blend) {
    Quad(b, {p.x, p.y, p.x + TexImageWidth(t), p.y + TexImageHeight(t)}, t, colour, {0, 0, FullU(t), FullV(t)},
         blend);
}

void AddTexturedRectCentered(guiVertexBuffer* b, const guiPoint& c, DTexture* t, uint32_t colour, uint32_t blend) {
    // Centring an odd size lands on half a pixel: centre 100 and width 33 give 83.5. Rounding the
    // corner keeps texels on pixels, and as the size is added later, the quad keeps its exact
    // picture size.
    AddTexturedRect(b, {RoundHalfUp(c.x - TexImageWidth(t) * 0.5f), RoundHalfUp(c.y - TexImageHeight(t) * 0.5f)}, t, colour,
                    blend);
}

void AddTexturedRectScaled(guiVertexBuffer* b, const guiRect& r, DTexture* t, uint32_t colour, uint32_t blend) {
    Quad(b, r, t, colour, {0, 0, FullU(t), FullV(t)}, blend);
}

// ---------------------------------------------------------------------------
// Three-slice bars
// ---------------------------------------------------------------------------

void AddThreeSliceBar(VertexBufferList& list, int first, const guiRect& r, DTexture* left, DTexture* middle,
                      DTexture* right, uint32_t colour, uint32_t blend) {
    // The bar reads r.x1, r.x2 and r.y1; its thickness comes from the textures, so r.y2 has no
    // effect.
    GUI_ASSERT(first >= 0 && first + 2 < list.Count(), "pIdx>=0 && pIdx<mCount");
    GUI_ASSERT(left && middle && right, "pLeft && pMiddle && pRight");
    AddTexturedRect(list.At(first), {r.x1, r.y1}, left, colour, blend);
    // The caps keep their natural width and the middle takes what is left, so r must be wider than
    // both caps together. For r from 0 to 200 with caps 16 wide the middle runs from 16 to 184,
    // and a 32 wide middle texture repeats 168 / 32 = 5.25 times.
    const float mx1 = r.x1 + TexImageWidth(left), mx2 = r.x2 - TexImageWidth(right);
    Quad(list.At(first + 1), {mx1, r.y1, mx2, r.y1 + TexImageHeight(middle)}, middle, colour,
         {0, 0, TileU(middle, mx2 - mx1), FullV(middle)}, blend);
    AddTexturedRect(list.At(first + 2), {mx2, r.y1}, right, colour, blend);
}

// Adds blank quads up to the count and never removes one, so a list that already holds more keeps
// its other buffers.
static void EnsureQuads(VertexBufferList& list, int count) {
    while (list.Count() < count) list.AddQuad(nullptr, 0xFFFFFFFFu);
}

void AddThreeSliceFrame(VertexBufferList& list, const guiRect& r, DTexture* left, DTexture* middle, DTexture* right,
                        uint32_t colour) {
    // This has to come before AddThreeSliceBar, which asserts that its three buffers exist.
    EnsureQuads(list, 3);
    AddThreeSliceBar(list, 0, r, left, middle, right, colour, 65);
}

void AddVerticalThreeSliceFrame(VertexBufferList& list, const guiRect& r, DTexture* top, DTexture* middle,
                                DTexture* bottom) {
    GUI_ASSERT(top && middle && bottom, "pTop && pMiddle && pBottom");
    EnsureQuads(list, 3);
    AddTexturedRect(list.At(0), {r.x1, r.y1}, top, 0, 65);
    // As in the horizontal bar, but the middle is tiled downwards: with r from 0 to 100 and ends
    // 10 high it spans 10 to 90. The width comes from each texture, so r.x2 is not read.
    const float my1 = r.y1 + TexImageHeight(top), my2 = r.y2 - TexImageHeight(bottom);
    Quad(list.At(1), {r.x1, my1, r.x1 + TexImageWidth(middle), my2}, middle, 0,
         {0, 0, FullU(middle), TileV(middle, my2 - my1)}, 65);
    AddTexturedRect(list.At(2), {r.x1, my2}, bottom, 0, 65);
}

// ---------------------------------------------------------------------------
// Nine-slice frames
// ---------------------------------------------------------------------------

GuiNineSlice LoadNineSlice(const char* folder) {
    // Centre is not looked up and stays null. A caller that wants a filled frame sets it after
    // this call.
    GuiNineSlice s;
    const std::string f = std::string(folder) + "\\";
    s.TopLeft = GuiTextureOrAssert((f + "FrameTL").c_str(), "pTex->TL");
    s.Top = GuiTextureOrAssert((f + "FrameT").c_str(), "pTex->T");
    s.TopRight = GuiTextureOrAssert((f + "FrameTR").c_str(), "pTex->TR");
    s.Left = GuiTextureOrAssert((f + "FrameL").c_str(), "pTex->L");
    s.Right = GuiTextureOrAssert((f + "FrameR").c_str(), "pTex->R");
    s.BottomLeft = GuiTextureOrAssert((f + "FrameBL").c_str(), "pTex->BL");
    s.Bottom = GuiTextureOrAssert((f + "FrameB").c_str(), "pTex->B");
    s.BottomRight = GuiTextureOrAssert((f + "FrameBR").c_str(), "pTex->BR");
    return s;
}

void ReleaseNineSlice(GuiNineSlice& s) {
    // Centre is in the list as well, so a texture put there by the caller must come with a
    // reference of its own to give up.
    for (DTexture** t : {&s.TopLeft, &s.Top, &s.TopRight, &s.Left, &s.Centre, &s.Right, &s.BottomLeft, &s.Bottom,
                         &s.BottomRight})
        GuiReleaseTexture(*t);
}

// Buffers are numbered row by row: 0 to 2 the top, 3 to 5 the sides with the centre between them,
// 6 to 8 the bottom.
void AddNineSliceFrame(VertexBufferList& list, const GuiNineSlice& t, const guiRect& r) {
    GUI_ASSERT(list.Count() >= 9, "pIdx>=0 && pIdx<mCount");
    GUI_ASSERT(t.TopLeft && t.Top && t.TopRight && t.Left && t.Right && t.BottomLeft && t.Bottom && t.BottomRight,
               "pTex->TL && pTex->T && pTex->TR && pTex->L && pTex->R && pTex->BL && pTex->B && pTex->BR");
    const uint32_t white = 0xFFFFFFFFu;
    AddTexturedRect(list.At(0), {r.x1, r.y1}, t.TopLeft, white, 65);
    const float tx1 = r.x1 + TexImageWidth(t.TopLeft), tx2 = r.x2 - TexImageWidth(t.TopRight);
    Quad(list.At(1), {tx1, r.y1, tx2, r.y1 + TexImageHeight(t.Top)}, t.Top, white,
         {0, 0, TileU(t.Top, tx2 - tx1), FullV(t.Top)}, 65);
    AddTexturedRect(list.At(2), {tx2, r.y1}, t.TopRight, white, 65);
    // The height between the rows is taken from the left corners alone and used for both sides and
    // the centre, so the right corners should be as high as the left ones. With r.y from 0 to 100
    // and corners 16 high, A is 16 and B is 84.
    const float A = r.y1 + TexImageHeight(t.TopLeft), B = r.y2 - TexImageHeight(t.BottomLeft);
    // The centre is bounded by the side pieces, not by the corners, because an edge texture may be
    // narrower than the corner above it.
    const float lx2 = r.x1 + TexImageWidth(t.Left), rx1 = r.x2 - TexImageWidth(t.Right);
    Quad(list.At(3), {r.x1, A, lx2, B}, t.Left, white, {0, 0, FullU(t.Left), TileV(t.Left, B - A)}, 65);
    if (t.Centre)
        Quad(list.At(4), {lx2, A, rx1, B}, t.Centre, white, {0, 0, TileU(t.Centre, rx1 - lx2), TileV(t.Centre, B - A)},
             65);
    Quad(list.At(5), {rx1, A, r.x2, B}, t.Right, white, {0, 0, FullU(t.Right), TileV(t.Right, B - A)}, 65);
    AddTexturedRect(list.At(6), {r.x1, B}, t.BottomLeft, white, 65);
    // Worked out anew because the bottom corners may differ in width from the top ones.
    const float bx1 = r.x1 + TexImageWidth(t.BottomLeft), bx2 = r.x2 - TexImageWidth(t.BottomRight);
    Quad(list.At(7), {bx1, B, bx2, B + TexImageHeight(t.Bottom)}, t.Bottom, white,
         {0, 0, TileU(t.Bottom, bx2 - bx1), FullV(t.Bottom)}, 65);
    AddTexturedRect(list.At(8), {bx2, B}, t.BottomRight, white, 65);
}

// ---------------------------------------------------------------------------
// Split bars
// ---------------------------------------------------------------------------

void AddSplitBar(guiVertexBuffer* b, DTexture* a, guiVertexBuffer* b2, DTexture* bt, const guiRect& r, float split) {
    GUI_ASSERT(a && bt, "pTexA && pTexB");
    const float s = RoundHalfUp(split);
    const uint32_t white = 0xFFFFFFFFu;
    // A split on or beyond an end leaves one texture visible. It goes into the first buffer and
    // the second is hidden, which avoids a quad of zero or negative width.
    if (s <= r.x1 || s >= r.x2) {
        AddTexturedRect(b, {r.x1, r.y1}, s <= r.x1 ? bt : a, white, 65);
        b2->mVisible = false;
        return;
    }
    const float h = TexImageHeight(a);
    // Both pieces use the same distance from r.x1 to find their texture coordinate, so the
    // pictures meet without a jump. With r.x1 = 10, a split at 60 and surfaces 128 wide, A ends
    // and B starts at 50 / 128. The right edge and the height come from A, so B must have the same
    // picture size to appear undistorted.
    Quad(b, {r.x1, r.y1, s, r.y1 + h}, a, white, {0, 0, (s - r.x1) / TexSurfaceWidth(a), FullV(a)}, 65);
    Quad(b2, {s, r.y1, r.x1 + TexImageWidth(a), r.y1 + h}, bt, white,
         {(s - r.x1) / TexSurfaceWidth(bt), 0, FullU(bt), FullV(bt)}, 65);
}

void AddSplitBarTiled(guiVertexBuffer* b, DTexture* a, guiVertexBuffer* b2, DTexture* bt, const guiRect& r,
                      float split) {
    GUI_ASSERT(a && bt, "pTexA && pTexB");
    const float s = RoundHalfUp(split);
    const uint32_t white = 0xFFFFFFFFu;
    // Each piece starts its texture at coordinate 0, so the pattern of the right piece moves along
    // with the split instead of staying in place as it does in AddSplitBar.
    auto tiled = [&](guiVertexBuffer* into, DTexture* t, float x1, float x2) {
        Quad(into, {x1, r.y1, x2, r.y1 + TexImageHeight(t)}, t, white, {0, 0, TileU(t, x2 - x1), FullV(t)}, 65);
    };
    if (s <= r.x1 || s >= r.x2) {
        tiled(b, s <= r.x1 ? bt : a, r.x1, r.x2);
        b2->mVisible = false;
        return;
    }
    tiled(b, a, r.x1, s);
    tiled(b2, bt, s, r.x2);
}
