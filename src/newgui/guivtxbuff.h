#pragma once
// GUI vertex buffers: one piece of a widget's 2D geometry, a client array of
// vertices and indices plus its draw settings (colour, texture, blend flags,
// primitive type, filter), bound to one chunk of the shared render buffers.
// Widgets fill them with the builders below (text, rectangles, lines) when
// their look changes; filling marks them dirty and the renderer copies them
// into the device buffer once before the next draw. Capacities are fixed at
// construction: fills never allocate, text builders stop adding glyphs when
// the capacity is used up.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "newgui/guianim.h"
#include "newgui/guicontrol.h"

class DTexture;
class guiFont;
struct guiGlyph;
struct guiBufferChunk;

struct guiVertex {
    float x, y;
    uint32_t color;
    float u, v;
};

// Primitive types.
enum : int32_t {
    GuiTriangleList = 0,
    GuiTriangleStrip = 1,
    GuiTriangleFan = 2,
    GuiLineList = 3,
    GuiLineStrip = 4,
    GuiPointList = 5,
};

class guiVertexBuffer {
public:
    guiVertexBuffer(bool dynamic, int32_t vtxCap, int32_t idxCap, int32_t primitive);
    guiVertexBuffer(bool dynamic, int32_t vtxCap, int32_t primitive);
    virtual ~guiVertexBuffer();
    guiVertexBuffer(const guiVertexBuffer&) = delete;
    guiVertexBuffer& operator=(const guiVertexBuffer&) = delete;

    virtual void DumpTrace();

    void Reserve(int32_t vertices, int32_t indices, int32_t primitives);
    void SetRect(const guiRect& r, uint32_t colour, DTexture* texture);
    void SetTexturedRect(const guiRect& r, uint32_t colour, DTexture* texture, const guiRect& uv);
    void SetLines(const guiPoint* points, int32_t count, uint32_t colour, uint32_t blend);
    void SetIndexedLines(const guiPoint* points, int32_t count, const uint16_t* indices, int32_t indexCount,
                         uint32_t colour);
    void Transform(const float m[4][4]);

    void SetText(const guiPoint& p, const char* text, uint32_t colour, const guiFont* font, int maxChars);
    void SetTextRight(const guiPoint& p, const char* text, uint32_t colour, const guiFont* font, int maxChars);
    void SetTextCentered(const guiPoint& p, const char* text, uint32_t colour, const guiFont* font, int maxChars);
    void SetTextVCentered(const guiPoint& p, const char* text, uint32_t colour, const guiFont* font, int maxChars);
    void SetTextRightVCentered(const guiPoint& p, const char* text, uint32_t colour, const guiFont* font,
                               int maxChars);
    // "{n}" (at most three digits; none = 0) switches to table entry n, "{{"
    // is a literal brace. Entries past the table are clamped (one log line).
    void SetColorCodedText(const guiRect& r, const char* text, const uint32_t* colours, int colourCount,
                           const guiFont* font);
    // Returns the text height; positions (when given) receive the pen
    // position before each byte and after the last.
    float SetWrappedText(const guiPoint& p, const char* text, uint32_t colour, const guiFont* font, float width,
                         char breakChar, guiPoint* positions);

    // Writes glyph quad k (4 vertices, 6 indices) at the pen position into
    // the arrays; the caller checks the room and sets the counts.
    static void PutGlyph(guiVertex* vertices, uint16_t* indices, int32_t k, float x, float y, const guiGlyph& g,
                         uint32_t colour, const guiFont* font);

    void Draw();
    // The renderer went away before this buffer: it has no chunk any more.
    void ForgetChunk() { mChunk = nullptr; }
    guiBufferChunk* Chunk() const { return mChunk; }

    guiVertex* Vertices = nullptr;
    uint16_t* Indices = nullptr;
    bool mVisible = false;
    uint32_t mColor = 0xFFFFFFFFu;
    DTexture* mTexture = nullptr;
    uint32_t mBlend = 69;
    int32_t mPrimitive = GuiTriangleList;
    int32_t mFilter = 0;
    int32_t mVtxCap = 0, mVtxCnt = 0;
    int32_t mIdxCap = 0, mIdxCnt = 0;
    int32_t mPrimCnt = 0;
    bool mDynamic = false;
    bool mDirty = false;

private:
    void Init(bool dynamic, int32_t vtxCap, int32_t idxCap, int32_t primitive);
    // Text: glyph quads are appended while room remains.
    void BeginText();
    bool AddGlyph(float x, float y, const guiGlyph& g, uint32_t colour, const guiFont* font);
    void EndText(const guiFont* font);
    int32_t quads_ = 0;
    guiBufferChunk* mChunk = nullptr;
};

// A widget's list of vertex buffers with builders of its own.
class VertexBufferList {
public:
    explicit VertexBufferList(bool dynamic) : mDynamic(dynamic) {}
    ~VertexBufferList() { Clear(); }
    VertexBufferList(const VertexBufferList&) = delete;
    VertexBufferList& operator=(const VertexBufferList&) = delete;

    guiVertexBuffer* AddIndexed(DTexture* texture, uint32_t colour, int32_t vtxCap, int32_t idxCap);
    guiVertexBuffer* AddQuad(DTexture* texture, uint32_t colour);
    // Takes ownership of a buffer made by the caller (e.g. one that holds a
    // texture reference), drawn after the others.
    void Append(guiVertexBuffer* b) { buffers_.push_back(b); }
    void Draw();
    void AddFramedBox(const guiRect& r, const guiRect& border, DTexture* corner, DTexture* hEdge, DTexture* vEdge,
                      DTexture* fill, float edgeTileW, float edgeTileH, float fillTileW, float fillTileH,
                      uint32_t colour);
    void Clear();
    int Count() const { return int(buffers_.size()); }
    guiVertexBuffer* At(int i) const { return buffers_[size_t(i)]; }

private:
    bool mDynamic;
    std::vector<guiVertexBuffer*> buffers_;
};
