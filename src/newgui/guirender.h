#pragma once
// The GUI renderer: all 2D geometry of the GUI lives in a few large vertex
// and index buffers of the graphics device shared by every widget. Two
// chains of guiRenderBuffer (static geometry that rarely changes, dynamic
// geometry rebuilt often) are carved into chunks, one per guiVertexBuffer.
// Once a frame every buffer holding changed geometry is refilled from the
// client copies; each vertex buffer then draws with its own texture, colour,
// blend flags, primitive type and filter. Clipping sets the viewport (and
// the scissor) to a rectangle.
//
// Buffers start at 4096 vertices and 6144 16-bit indices and double to fit
// a request; since indices are 16-bit, no buffer passes 65 536 vertices: a
// larger request is refused with a log line (the vertex buffer draws
// nothing).
// Main thread only; the device is the global DS.

#include <cstdint>
#include <set>

#include "basic/render/dresource.h"
#include "newgui/guianim.h"

class guiVertexBuffer;
class guiRenderBuffer;
class DTexture;

struct guiBufferChunk {
    int32_t VtxStart = 0, VtxCnt = 0, IdxStart = 0, IdxCnt = 0;
    guiVertexBuffer* Owner = nullptr;
    guiRenderBuffer* Buffer = nullptr;
    guiBufferChunk* Next = nullptr;
    guiBufferChunk* Prev = nullptr;  // the chunk before in the buffer
};

// The free chunks of a whole chain by size (vertices, then indices), of
// equal ones the later first (further along the chain, then further into
// its buffer): a request finds the best fit of the chain with one search,
// walking neither the chunks in use nor the buffers.
struct guiFreeChunkKey {
    int32_t VtxCnt, IdxCnt;
};
struct guiFreeChunkOrder {
    using is_transparent = void;
    bool operator()(const guiBufferChunk* a, const guiBufferChunk* b) const;
    bool operator()(const guiBufferChunk* a, const guiFreeChunkKey& k) const {
        return a->VtxCnt != k.VtxCnt ? a->VtxCnt < k.VtxCnt : a->IdxCnt < k.IdxCnt;
    }
    bool operator()(const guiFreeChunkKey& k, const guiBufferChunk* a) const {
        return k.VtxCnt != a->VtxCnt ? k.VtxCnt < a->VtxCnt : k.IdxCnt < a->IdxCnt;
    }
};

// Blend flags of a vertex buffer.
enum : uint32_t {
    GuiBlendTextured = 1,
    GuiBlendDiffuseMask = 6,  // 2 add, 4 modulate, 6 modulate twice (texture with vertex colour)
    GuiBlendFactorMask = 24,  // 8 add, 16 modulate, 24 modulate twice (with the buffer's colour)
    GuiBlendAlphaMask = 96,   // 0 off, 32 preset 2, 64 preset 1 (alpha over), 96 additive
};

class guiRenderBuffer : public DDeviceResetSensitive {
public:
    static constexpr int32_t kMaxVertices = 65536;
    guiRenderBuffer(bool dynamic, int32_t vertices, int32_t indices);
    ~guiRenderBuffer() override;
    void OnRestore() override;

    // On a chain's head: a chunk of at least v vertices and i indices from
    // a buffer of the chain (a new buffer is chained right after the head
    // when none fits); null for a request past the vertex limit.
    guiBufferChunk* GetChunk(int32_t v, int32_t i);
    void FreeChunk(guiBufferChunk* chunk);
    void Upload();

    IDirect3DVertexBuffer* VtxBuff = nullptr;
    IDirect3DIndexBuffer* IdxBuff = nullptr;
    guiBufferChunk* Chunks = nullptr;
    guiRenderBuffer* Next = nullptr;
    bool mDynamic;
    bool FullUpload = false;
    bool Dirty = false;
    int32_t mFreeVtx = 0, mFreeIdx = 0;
    int32_t mVtxCap = 0, mIdxCap = 0;

    // The buffer's place in its chain: rises along Next.
    int64_t Rank() const { return mRank; }

private:
    friend struct guiFreeChunkOrder;
    using FreeIndex = std::set<guiBufferChunk*, guiFreeChunkOrder>;
    guiBufferChunk* BestFit(int32_t v, int32_t i);
    // Chains a new buffer right after this one, ranked between the two.
    void InsertAfter(guiRenderBuffer* added);
    FreeIndex& Free() { return mHead->mFreeChunks; }
    guiRenderBuffer* mHead = this;  // the buffer the chain was started from
    int64_t mRank = 0;
    FreeIndex mFreeChunks;  // the chain's, kept by its head
};

class guiRender {
public:
    guiRender();
    ~guiRender();
    guiRender(const guiRender&) = delete;
    guiRender& operator=(const guiRender&) = delete;

    static guiRender* Instance;
    static guiRenderBuffer* StaticChain;
    static guiRenderBuffer* DynamicChain;
    static int32_t VerticesInUse, IndicesInUse;

    static guiBufferChunk* GetChunk(bool dynamic, int32_t v, int32_t i);
    static void FreeChunk(guiBufferChunk* chunk);
    void UploadDirty();
    void DrawChunk(guiBufferChunk* chunk, uint32_t colour, uint32_t flags, DTexture* texture, int32_t primitive,
                   int32_t filter);
    void BeginState();
    void EndState();
    void SetBlend(uint32_t flags);
    void SetFilter(int32_t mode);
    void SetClip(const guiRect& r);
    guiRect GetClip() const;
    // Bytes of all vertex and index buffers of both chains.
    static uint32_t DeviceMemory();
};
