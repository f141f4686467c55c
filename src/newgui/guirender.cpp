/*
 * Packs the geometry of many vertex buffers into a few shared device buffers and draws each one
 * from its own range there. A request goes to the head of the static or dynamic chain, which hands
 * out the best fitting free range or chains another buffer. Upload copies changed geometry to the
 * device, so it must precede drawing, which belongs between BeginState and EndState. The ranges of
 * a buffer form a linked list that covers it without gaps, and the free ones also sit, sorted by
 * size, in a set kept by the chain's head.
 */
#include "newgui/guirender.h"

#include <cmath>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "newgui/guiassert.h"
#include "newgui/guivtxbuff.h"

guiRender* guiRender::Instance = nullptr;
guiRenderBuffer* guiRender::StaticChain = nullptr;
guiRenderBuffer* guiRender::DynamicChain = nullptr;
int32_t guiRender::VerticesInUse = 0;
int32_t guiRender::IndicesInUse = 0;

// ---------------------------------------------------------------------------
// Render buffers and the chunk allocator
// ---------------------------------------------------------------------------

guiRenderBuffer::guiRenderBuffer(bool dynamic, int32_t vertices, int32_t indices) : mDynamic(dynamic) {
    // Capacities double until the request fits: 5000 vertices give 8192, and 7000 indices give
    // 12288. The largest vertex request GetChunk lets through, 65536, is 4096 doubled four times.
    int32_t vtxn = 4096;
    while (vtxn < vertices) vtxn *= 2;
    int32_t idxn = 6144;
    while (idxn < indices) idxn *= 2;
    mVtxCap = vtxn;
    mIdxCap = idxn;
    const uint32_t usage = GFXUSAGE_WRITEONLY | (dynamic ? GFXUSAGE_DYNAMIC : 0u);
    GUI_ASSERT(VtxBuff = DS->CreateVertexBuffer(FVF_SCREEN, sizeof(DScreenVertex), uint32_t(vtxn), 0, usage),
               "VtxBuff = Game->DS->CreateVertexBuffer((0x004 | 0x040 | 0x100), sizeof(D3DPLANEVERTEX), vtxn, 0, "
               "usage)");
    GUI_ASSERT(IdxBuff = DS->CreateIndexBuffer(uint32_t(idxn), 0, usage),
               "IdxBuff = Game->DS->CreateIndexBuffer(idxn, 0, usage)");
    mFreeVtx = vtxn;
    mFreeIdx = idxn;
    Chunks = new guiBufferChunk{0, vtxn, 0, idxn, nullptr, this, nullptr};
    mFreeChunks.insert(Chunks);
}

// The order reads the chunk's current sizes and its buffer's rank, so a chunk has to leave the
// index before its sizes change, and a buffer needs its rank before its chunks enter.
bool guiFreeChunkOrder::operator()(const guiBufferChunk* a, const guiBufferChunk* b) const {
    if (a->VtxCnt != b->VtxCnt) return a->VtxCnt < b->VtxCnt;
    if (a->IdxCnt != b->IdxCnt) return a->IdxCnt < b->IdxCnt;
    if (a->Buffer != b->Buffer) return a->Buffer->mRank > b->Buffer->mRank;
    return a->VtxStart > b->VtxStart;
}

void guiRenderBuffer::InsertAfter(guiRenderBuffer* added) {
    constexpr int64_t kGap = int64_t(1) << 32;
    // Ranks only need to keep the chain's order: when no rank is left
    // between this buffer and the next, the chain is spread out again in
    // the same order, which leaves the free index sorted as it is.
    if (Next && Next->mRank - mRank < 2) {
        int64_t r = 0;
        for (guiRenderBuffer* b = mHead; b; b = b->Next, r += kGap) b->mRank = r;
    }
    // Halving the gap leaves room for further inserts: behind a head of rank 0 the first buffer
    // gets 2^32, the second 2^31, the 33rd 1, and the 34th finds a gap below 2 and has the chain
    // renumbered.
    added->mRank = Next ? mRank + (Next->mRank - mRank) / 2 : mRank + kGap;
    added->mHead = mHead;
    added->Next = Next;
    Next = added;
    // Its whole-buffer chunk moves into the chain's index.
    added->mFreeChunks.clear();
    Free().insert(added->Chunks);
}

// Deleting the head deletes the whole chain, each buffer taking its Next with it. Owners of chunks
// still in use are told before their chunk is deleted.
guiRenderBuffer::~guiRenderBuffer() {
    delete Next;
    for (guiBufferChunk* c = Chunks; c;) {
        guiBufferChunk* n = c->Next;
        if (c->Owner) c->Owner->ForgetChunk();
        delete c;
        c = n;
    }
    if (VtxBuff) VtxBuff->Release();
    if (IdxBuff) IdxBuff->Release();
}

// Both flags are needed: Dirty gets the next Upload past its early return, and FullUpload makes it
// write static chunks whose owners have not changed.
void guiRenderBuffer::OnRestore() {
    FullUpload = true;
    Dirty = true;
}

// With free chunks of 100 vertices and 50 indices, 100 and 300, and 200 and 80, a request for 90
// and 200 lands on the first, jumps to the key 100, 200 and returns the second.
guiBufferChunk* guiRenderBuffer::BestFit(int32_t v, int32_t i) {
    // The first free chunk of the chain in size order that holds v vertices
    // and i indices: the fewest vertices, then indices, the later of
    // equals. Of a run of equal vertex counts with too few indices the
    // search skips straight to the first with enough.
    FreeIndex& index = Free();
    for (auto it = index.lower_bound(guiFreeChunkKey{v, i}); it != index.end();) {
        if ((*it)->IdxCnt >= i) return *it;
        it = index.lower_bound(guiFreeChunkKey{(*it)->VtxCnt, i});
    }
    return nullptr;
}

// Meant for the head, since a new buffer is linked right behind this one. The chunk comes back
// without an owner: the caller has to set Owner before another chunk of the buffer is freed, or
// FreeChunk would merge it as a free neighbour.
guiBufferChunk* guiRenderBuffer::GetChunk(int32_t v, int32_t i) {
    if (v > kMaxVertices) {
        LogPrint("GUI: a vertex buffer of %d vertices refused (16-bit indices reach %d)", v, kMaxVertices);
        return nullptr;
    }
    guiBufferChunk* c = BestFit(v, i);
    if (!c) {
        guiRenderBuffer* added = new guiRenderBuffer(mDynamic, v, i);
        GUI_ASSERT(added, "Next = new guiRenderBuffer(mDynamic, pVtxCnt, pIdxCnt)");
        InsertAfter(added);
        c = added->BestFit(v, i);
        GUI_ASSERT(c, "newchunk = Next->GetChunk(pVtxCnt, pIdxCnt)");
    }
    guiRenderBuffer* b = c->Buffer;
    FreeIndex& index = Free();
    index.erase(c);
    // The rest is split off only when more than 4 vertices and more than 4 indices are left. From
    // 4096 and 6144, a request for 100 and 150 leaves 3996 and 5994, while one for 4092 vertices
    // takes all 4096.
    if (v + 4 < c->VtxCnt && i + 4 < c->IdxCnt) {
        auto* rest = new guiBufferChunk{c->VtxStart + v, c->VtxCnt - v, c->IdxStart + i, c->IdxCnt - i, nullptr,
                                        c->Buffer, c->Next};
        rest->Prev = c;
        if (rest->Next) rest->Next->Prev = rest;
        c->Next = rest;
        c->VtxCnt = v;
        c->IdxCnt = i;
        index.insert(rest);
    }
    // Counted by the chunk's size and not by v and i, because FreeChunk gives back that same size.
    b->mFreeVtx -= c->VtxCnt;
    b->mFreeIdx -= c->IdxCnt;
    guiRender::VerticesInUse += c->VtxCnt;
    guiRender::IndicesInUse += c->IdxCnt;
    GUI_ASSERT(b->mFreeVtx <= b->mVtxCap, "newchunk->Buffer->mFreeVtx <= newchunk->Buffer->mVtxCap");
    GUI_ASSERT(b->mFreeIdx <= b->mIdxCap, "newchunk->Buffer->mFreeIdx <= newchunk->Buffer->mIdxCap");
    return c;
}

// Joins the chunk with free neighbours on both sides, so that no two free chunks lie side by side:
// freeing 50 vertices between free chunks of 100 and 200 leaves one of 350.
void guiRenderBuffer::FreeChunk(guiBufferChunk* chunk) {
    GUI_ASSERT(chunk->Buffer == this, "pChunk->Buffer == this");
    chunk->Owner = nullptr;
    // Counted before any merge, while the chunk has just its own size; free neighbours are in
    // these totals already.
    mFreeVtx += chunk->VtxCnt;
    mFreeIdx += chunk->IdxCnt;
    GUI_ASSERT(mFreeVtx <= mVtxCap, "mFreeVtx <= mVtxCap");
    GUI_ASSERT(mFreeIdx <= mIdxCap, "mFreeIdx <= mIdxCap");
    guiRender::VerticesInUse -= chunk->VtxCnt;
    guiRender::IndicesInUse -= chunk->IdxCnt;
    FreeIndex& index = Free();
    if (guiBufferChunk* n = chunk->Next; n && !n->Owner) {
        index.erase(n);
        chunk->VtxCnt += n->VtxCnt;
        chunk->IdxCnt += n->IdxCnt;
        chunk->Next = n->Next;
        if (chunk->Next) chunk->Next->Prev = chunk;
        delete n;
    }
    // The first chunk has nothing before it. A merge keeps the earlier of the two chunks, so
    // Chunks stays valid.
    if (chunk != Chunks) {
        guiBufferChunk* nc = chunk->Prev;
        GUI_ASSERT(nc && nc->Next == chunk, "nc");
        if (!nc->Owner) {
            index.erase(nc);  // its size is its place among the free
            nc->VtxCnt += chunk->VtxCnt;
            nc->IdxCnt += chunk->IdxCnt;
            nc->Next = chunk->Next;
            if (nc->Next) nc->Next->Prev = nc;
            index.insert(nc);
            delete chunk;
            return;
        }
    }
    index.insert(chunk);
}

// A dynamic buffer is locked with discard, which drops its old contents, so its visible chunks are
// all written again. A static one keeps its contents and gets just the changed chunks, or all
// visible ones after a restore.
void guiRenderBuffer::Upload() {
    if (!Dirty) return;
    void* vp = nullptr;
    void* ip = nullptr;
    const uint32_t flags = mDynamic ? GFXLOCK_DISCARD : 0u;
    DS->LockVertexBuffer(VtxBuff, 0, 0, &vp, flags,
                         "Game->DS->LockVertexBuffer(VtxBuff, 0, 0, (void**)&VA, mDynamic ? D3DLOCK_DISCARD : 0)");
    DS->LockIndexBuffer(IdxBuff, 0, 0, &ip, flags,
                        "Game->DS->LockIndexBuffer(IdxBuff, 0, 0, (void**)&IA, mDynamic ? D3DLOCK_DISCARD : 0)");
    auto* va = static_cast<DScreenVertex*>(vp);
    auto* ia = static_cast<uint16_t*>(ip);
    if (va && ia) {
        // These running positions equal each chunk's VtxStart and IdxStart, so they have to
        // advance past skipped chunks too.
        int32_t vpos = 0, ipos = 0;
        for (guiBufferChunk* c = Chunks; c; c = c->Next) {
            guiVertexBuffer* o = c->Owner;
            if (o && o->mVtxCnt > 0 && o->mVisible && (FullUpload || mDynamic || o->mDirty)) {
                // Lines are drawn on the pixel grid; everything else half a
                // pixel further, as the GUI's art is laid out for.
                const float off = (o->mPrimitive == 3 || o->mPrimitive == 4) ? 0.0f : 0.5f;
                for (int32_t k = 0; k < o->mVtxCnt; ++k) {
                    const guiVertex& s = o->Vertices[k];
                    va[vpos + k] = {s.x + off, s.y + off, 0.0f, 1.0f, s.color, s.u, s.v};
                }
                // Client indices count from the owner's first vertex, device indices from the
                // start of the buffer: index 2 in a chunk starting at vertex 100 is stored as 102.
                for (int32_t k = 0; k < o->mIdxCnt; ++k) ia[ipos + k] = uint16_t(o->Indices[k] + c->VtxStart);
                o->mDirty = false;
            }
            vpos += c->VtxCnt;
            ipos += c->IdxCnt;
        }
    }
    // The check reads its result more than once: unlock first.
    const GfxResult ir = IdxBuff->Buffer->Unlock();
    DS_CHECK(ir, "IdxBuff->Unlock()");
    const GfxResult vr = VtxBuff->Buffer->Unlock();
    DS_CHECK(vr, "VtxBuff->Unlock()");
    Dirty = false;
}

// ---------------------------------------------------------------------------
// guiRender
// ---------------------------------------------------------------------------

guiRender::guiRender() {
    GUI_ASSERT(!guiRender::Instance, "!guiRender::Instance");
    StaticChain = new guiRenderBuffer(false, 4096, 6144);
    DynamicChain = new guiRenderBuffer(true, 4096, 6144);
    Instance = this;
}

// The counts are zeroed by hand because the buffers do not subtract chunks still in use. With null
// heads a later GetChunk returns null.
guiRender::~guiRender() {
    delete StaticChain;
    delete DynamicChain;
    StaticChain = DynamicChain = nullptr;
    VerticesInUse = IndicesInUse = 0;
    Instance = nullptr;
}

guiBufferChunk* guiRender::GetChunk(bool dynamic, int32_t v, int32_t i) {
    guiRenderBuffer* head = dynamic ? DynamicChain : StaticChain;
    return head ? head->GetChunk(v, i) : nullptr;
}

void guiRender::FreeChunk(guiBufferChunk* chunk) {
    if (chunk) chunk->Buffer->FreeChunk(chunk);
}

void guiRender::UploadDirty() {
    for (guiRenderBuffer* b = StaticChain; b; b = b->Next) b->Upload();
    for (guiRenderBuffer* b = DynamicChain; b; b = b->Next) b->Upload();
}

uint32_t guiRender::DeviceMemory() {
    uint32_t sum = 0;
    for (guiRenderBuffer* head : {StaticChain, DynamicChain})
        for (guiRenderBuffer* b = head; b; b = b->Next)
            sum += uint32_t(b->mVtxCap) * sizeof(DScreenVertex) + uint32_t(b->mIdxCap) * 2u;
    return sum;
}

// Types 3 and 4 are the line types that Upload leaves without the half pixel offset. A type
// outside 0 to 5 becomes a triangle list.
static uint32_t DevicePrimitive(int32_t type) {
    static const uint32_t map[6] = {GFXPT_TRIANGLELIST, GFXPT_TRIANGLESTRIP, GFXPT_TRIANGLEFAN,
                                    GFXPT_LINELIST,     GFXPT_LINESTRIP,     GFXPT_POINTLIST};
    return type >= 0 && type < 6 ? map[type] : GFXPT_TRIANGLELIST;
}

// The chunk gives the place in the device buffers and its owner the counts, since a chunk can be
// larger than what it holds.
void guiRender::DrawChunk(guiBufferChunk* chunk, uint32_t colour, uint32_t flags, DTexture* texture,
                          int32_t primitive, int32_t filter) {
    if (!chunk || !chunk->Owner || chunk->Owner->mVtxCnt <= 0) return;
    guiVertexBuffer* o = chunk->Owner;
    GfxDevice* dev = DS->Device;
    if (texture && texture->Texture) {
        dev->SetTexture(0, texture->Texture);
        SetFilter(filter);
    } else {
        dev->SetTexture(0, nullptr);
        // A stage without a texture passes the colour it is given: geometry
        // drawn with the textured flags but no texture (frame lines, filled
        // backgrounds) shows its vertex colours instead of a white texel.
        flags &= ~uint32_t(GuiBlendTextured);
    }
    // The colour has an effect only if flags has factor bits that make SetBlend use it.
    dev->SetRenderState(GFXRS_TEXTUREFACTOR, colour);
    SetBlend(flags);
    DS->SetStreamSource(chunk->Buffer->VtxBuff, sizeof(DScreenVertex));
    DS->SetIndices(chunk->Buffer->IdxBuff);
    const uint32_t type = DevicePrimitive(primitive);
    if (o->mIdxCnt > 0) {
        DS->DrawIndexedPrimitive(type, uint32_t(chunk->VtxStart), uint32_t(o->mVtxCnt), uint32_t(chunk->IdxStart),
                                 uint32_t(o->mPrimCnt));
    } else {
        DS->DrawPrimitive(type, uint32_t(chunk->VtxStart), uint32_t(o->mPrimCnt));
    }
}

void guiRender::SetFilter(int32_t mode) {
    uint32_t f;
    switch (mode) {
    case 0: f = GFXTEXF_POINT; break;
    case 1: f = GFXTEXF_LINEAR; break;
    case 2: f = GFXTEXF_ANISOTROPIC; break;
    default: return;
    }
    DS->Device->SetSamplerState(0, GFXSAMP_MAGFILTER, f);
    DS->Device->SetSamplerState(0, GFXSAMP_MINFILTER, f);
}

static void SetStage(uint32_t stage, uint32_t op, uint32_t a1, uint32_t a2) {
    GfxDevice* dev = DS->Device;
    dev->SetTextureStageState(stage, GFXTSS_COLOROP, op);
    dev->SetTextureStageState(stage, GFXTSS_COLORARG1, a1);
    dev->SetTextureStageState(stage, GFXTSS_COLORARG2, a2);
    dev->SetTextureStageState(stage, GFXTSS_ALPHAOP, op);
    dev->SetTextureStageState(stage, GFXTSS_ALPHAARG1, a1);
    dev->SetTextureStageState(stage, GFXTSS_ALPHAARG2, a2);
}

static uint32_t CombineOp(uint32_t bits) {
    switch (bits) {
    case 1: return GFXTOP_ADD;
    case 2: return GFXTOP_MODULATE;
    case 3: return GFXTOP_MODULATE2X;
    default: return 0;
    }
}

// Flags 85 (1 + 4 + 16 + 64) make stage 0 texture times vertex colour and stage 1 that result
// times the buffer's colour, with stage 2 disabled and blend preset 1.
void guiRender::SetBlend(uint32_t flags) {
    GfxDevice* dev = DS->Device;
    const uint32_t diffuseOp = CombineOp((flags & GuiBlendDiffuseMask) >> 1);
    const uint32_t factorOp = CombineOp((flags & GuiBlendFactorMask) >> 3);
    uint32_t s = 0;
    if (flags & GuiBlendTextured) {
        if (diffuseOp) {
            SetStage(s, diffuseOp, GFXTA_TEXTURE, GFXTA_DIFFUSE);
            s = 1;
        }
        if (factorOp) {
            SetStage(s, factorOp, s > 0 ? GFXTA_CURRENT : GFXTA_TEXTURE, GFXTA_TFACTOR);
            ++s;
        }
        if (s == 0) {
            SetStage(0, GFXTOP_SELECTARG1, GFXTA_TEXTURE, GFXTA_DIFFUSE);
            s = 1;
        }
    } else if (diffuseOp) {
        // Untextured vertex colours without a factor need no stage: with stage 0 disabled the
        // vertex colour passes through.
        if (factorOp) {
            SetStage(0, factorOp, GFXTA_DIFFUSE, GFXTA_TFACTOR);
            s = 1;
        }
    } else if (factorOp) {
        SetStage(0, GFXTOP_SELECTARG1, GFXTA_TFACTOR, GFXTA_DIFFUSE);
        s = 1;
    }
    // s is the first unused stage. Disabling it ends the cascade, so whatever an earlier draw left
    // in later stages has no effect.
    dev->SetTextureStageState(s, GFXTSS_COLOROP, GFXTOP_DISABLE);
    dev->SetTextureStageState(s, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    dev->SetTexture(s, nullptr);
    switch (flags & GuiBlendAlphaMask) {
    case 0: DS->SetBlendMode(0); break;
    case 32: DS->SetBlendMode(2); break;
    case 64: DS->SetBlendMode(1); break;
    default: DS->SetBlendMode(4); break;  // source alpha, one, add
    }
}

// Without shaders the texture stages of SetBlend take effect. Three samplers are prepared because
// SetBlend reaches stage 2 at most.
void guiRender::BeginState() {
    GfxDevice* dev = DS->Device;
    dev->SetVertexDeclaration(nullptr);
    dev->SetVertexProgram(nullptr);
    dev->SetPixelProgram(nullptr);
    DS->SetFVF(FVF_SCREEN);
    for (uint32_t s = 0; s < 3; ++s) {
        dev->SetSamplerState(s, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
        dev->SetSamplerState(s, GFXSAMP_MINFILTER, GFXTEXF_POINT);
        dev->SetSamplerState(s, GFXSAMP_ADDRESSU, GFXTADDRESS_WRAP);
        dev->SetSamplerState(s, GFXSAMP_ADDRESSV, GFXTADDRESS_WRAP);
    }
    dev->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    DS->SetDepthMode(false, false);
}

// Puts back fixed values, not those found by BeginState. Stages 0 and 1 follow the anisotropic
// setting, while stage 2 is linear.
void guiRender::EndState() {
    GfxDevice* dev = DS->Device;
    const uint32_t f01 = DS->Anisotropic ? GFXTEXF_ANISOTROPIC : GFXTEXF_LINEAR;
    for (uint32_t s = 0; s < 3; ++s) {
        const uint32_t f = s < 2 ? f01 : GFXTEXF_LINEAR;
        dev->SetSamplerState(s, GFXSAMP_MAGFILTER, f);
        dev->SetSamplerState(s, GFXSAMP_MINFILTER, f);
    }
    dev->SetRenderState(GFXRS_TEXTUREFACTOR, 0);
    DS->SetBlendMode(0);
    for (int s = 2; s >= 0; --s) {
        dev->SetTextureStageState(uint32_t(s), GFXTSS_COLOROP, GFXTOP_DISABLE);
        dev->SetTextureStageState(uint32_t(s), GFXTSS_ALPHAOP, GFXTOP_DISABLE);
        dev->SetTexture(uint32_t(s), nullptr);
    }
    for (uint32_t s = 0; s < 3; ++s) {
        dev->SetSamplerState(s, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
        dev->SetSamplerState(s, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
    }
}

// Edges are inclusive: x from 10 to 109 gives a viewport 100 pixels wide. An empty rectangle, or
// one wholly outside the window, selects the whole window.
void guiRender::SetClip(const guiRect& r) {
    GfxViewport vp{0, 0, uint32_t(DS->Width), uint32_t(DS->Height), 0.0f, 1.0f};
    if (r.x1 < r.x2 && r.y1 < r.y2) {
        float x1 = std::fmax(r.x1, 0.0f), y1 = std::fmax(r.y1, 0.0f);
        float x2 = std::fmin(r.x2 + 1, float(DS->Width)), y2 = std::fmin(r.y2 + 1, float(DS->Height));
        if (x1 < x2 && y1 < y2) {
            vp.X = uint32_t(std::lround(x1));
            vp.Y = uint32_t(std::lround(y1));
            vp.Width = uint32_t(std::lround(x2 - x1));
            vp.Height = uint32_t(std::lround(y2 - y1));
        }
    }
    DS->SetViewport(vp);
}

// The far edges are one past the last pixel: after SetClip from 10 to 109, x2 reads 110.
guiRect guiRender::GetClip() const {
    const GfxViewport& vp = DS->GetViewport();
    return {float(vp.X), float(vp.Y), float(vp.X + vp.Width), float(vp.Y + vp.Height)};
}
