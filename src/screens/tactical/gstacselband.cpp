/*
 * Fills a caller's vertex buffer with two quads that meet in the middle of the rectangle, and
 * checks the input and the buffer's room before it writes more than the visible flag.
 */
#include "screens/tactical/gstacselband.h"

#include <algorithm>

#include "newgui/drawing/guidraw.h"
#include "newgui/guivtxbuff.h"

void AddSelectionBand(guiVertexBuffer* b, const guiRect& r, DTexture* t) {
    if (!b) return;
    b->mVisible = false;
    const float top = r.y1, bottom = r.y2 - 2;
    if (!t || r.x2 <= r.x1 || bottom <= top) return;
    if (b->mVtxCap < kSelectionBandVertices || b->mIdxCap < kSelectionBandIndices) return;
    const float mid = (r.x1 + r.x2) / 2;
    const float tw = std::max(1.0f, TexImageWidth(t)), th = std::max(1.0f, TexImageHeight(t));
    // Texture coordinates count repeats: a band 200 pixels wide with a 64-pixel texture gets u1 =
    // 1.5625 and u2 = 3.125.
    const float u0 = 0, u1 = (mid - r.x1) / tw, u2 = (r.x2 - r.x1) / tw, v = (bottom - top) / th;
    constexpr uint32_t kClear = 0x00ffffffu, kOpaque = 0xffffffffu;
    const guiVertex v6[6] = {{r.x1, top, kClear, u0, 0},   {mid, top, kOpaque, u1, 0},
                             {r.x2, top, kClear, u2, 0},   {r.x1, bottom, kClear, u0, v},
                             {mid, bottom, kOpaque, u1, v}, {r.x2, bottom, kClear, u2, v}};
    // Both quads share the edge 1-4, where the opaque vertices lie.
    static const uint16_t kIdx[12] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
    std::copy(v6, v6 + 6, b->Vertices);
    std::copy(kIdx, kIdx + 12, b->Indices);
    b->mColor = kOpaque;
    b->mTexture = t;
    b->mPrimitive = GuiTriangleList;
    b->mBlend = 69;
    b->Reserve(6, 12, 4);
}
