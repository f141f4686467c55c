#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "basic/core/error.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/guirender.h"
#include "newgui/guivtxbuff.h"
#include "support/tempdir.h"

using quarn::test::GuiHarness;

namespace {

class GuiRenderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gui_.Start(false, 800, 600)); }
    void TearDown() override {
        bufs_.clear();
        gui_.Stop();
    }
    guiVertexBuffer* Alloc(int v, int i, bool dynamic = true) {
        bufs_.push_back(std::make_unique<guiVertexBuffer>(dynamic, v, i, GuiTriangleList));
        return bufs_.back().get();
    }
    void Free(guiVertexBuffer* b) {
        for (auto it = bufs_.begin(); it != bufs_.end(); ++it)
            if (it->get() == b) {
                bufs_.erase(it);
                return;
            }
    }
    // The chunks of a buffer as (start, vertices, indices, used).
    static std::vector<std::tuple<int, int, int, bool>> Layout(guiRenderBuffer* b) {
        std::vector<std::tuple<int, int, int, bool>> v;
        for (guiBufferChunk* c = b->Chunks; c; c = c->Next)
            v.emplace_back(c->VtxStart, c->VtxCnt, c->IdxCnt, c->Owner != nullptr);
        return v;
    }
    // Chunks cover the buffer without gaps, no two free ones touch, and the
    // free counts add up.
    static void CheckBuffer(guiRenderBuffer* b) {
        int vs = 0, is = 0, freeV = 0, freeI = 0;
        bool prevFree = false;
        for (guiBufferChunk* c = b->Chunks; c; c = c->Next) {
            ASSERT_EQ(c->VtxStart, vs);
            ASSERT_EQ(c->IdxStart, is);
            ASSERT_EQ(c->Buffer, b);
            vs += c->VtxCnt;
            is += c->IdxCnt;
            const bool isFree = c->Owner == nullptr;
            ASSERT_FALSE(isFree && prevFree) << "two free neighbours at " << c->VtxStart;
            prevFree = isFree;
            if (isFree) {
                freeV += c->VtxCnt;
                freeI += c->IdxCnt;
            }
        }
        ASSERT_EQ(vs, b->mVtxCap);
        ASSERT_EQ(is, b->mIdxCap);
        ASSERT_EQ(freeV, b->mFreeVtx);
        ASSERT_EQ(freeI, b->mFreeIdx);
    }

    GuiHarness gui_;
    std::vector<std::unique_ptr<guiVertexBuffer>> bufs_;
};

}  // namespace

// Best fit: fewest vertices, then fewest indices, then the later chunk; a
// chunk with at most 4 spare vertices or indices is handed out whole.
TEST_F(GuiRenderTest, AllocatorTable) {
    guiRenderBuffer* head = guiRender::DynamicChain;
    guiVertexBuffer* a = Alloc(10, 20);
    Alloc(100, 100);
    guiVertexBuffer* c = Alloc(12, 20);
    Alloc(100, 100);
    guiVertexBuffer* e = Alloc(10, 16);
    Alloc(100, 100);
    guiVertexBuffer* g = Alloc(10, 16);
    Alloc(100, 100);
    const int aStart = a->Chunk()->VtxStart, cStart = c->Chunk()->VtxStart;
    const int eStart = e->Chunk()->VtxStart, gStart = g->Chunk()->VtxStart;
    Free(a);
    Free(c);
    // 10 and 12 vertices free: 8 takes the 10, whole (10 - 8 <= 4).
    guiVertexBuffer* r1 = Alloc(8, 8);
    EXPECT_EQ(r1->Chunk()->VtxStart, aStart);
    EXPECT_EQ(r1->Chunk()->VtxCnt, 10);
    EXPECT_EQ(r1->Chunk()->IdxCnt, 20);
    Free(r1);
    Free(e);
    // 10/20 (a) and 10/16 (e): 8,8 takes the one with fewer indices.
    guiVertexBuffer* r2 = Alloc(8, 8);
    EXPECT_EQ(r2->Chunk()->VtxStart, eStart);
    Free(r2);
    Free(g);
    // e and g are both 10/16: the later one wins.
    guiVertexBuffer* r3 = Alloc(8, 8);
    EXPECT_EQ(r3->Chunk()->VtxStart, gStart);
    // Free now: a 10/20, c 12/20, e 10/16. 7,15 takes e whole (3 and 1 spare).
    guiVertexBuffer* r4 = Alloc(7, 15);
    EXPECT_EQ(r4->Chunk()->VtxStart, eStart);
    EXPECT_EQ(r4->Chunk()->VtxCnt, 10);
    EXPECT_EQ(r4->Chunk()->IdxCnt, 16);
    // 5,10 takes a and splits it: 5 spare vertices and 10 spare indices.
    guiVertexBuffer* r5 = Alloc(5, 10);
    EXPECT_EQ(r5->Chunk()->VtxStart, aStart);
    EXPECT_EQ(r5->Chunk()->VtxCnt, 5);
    EXPECT_EQ(r5->Chunk()->IdxCnt, 10);
    EXPECT_EQ(r5->Chunk()->Next->Owner, nullptr);
    EXPECT_EQ(r5->Chunk()->Next->VtxCnt, 5);
    // c stays free.
    guiVertexBuffer* r6 = Alloc(12, 20);
    EXPECT_EQ(r6->Chunk()->VtxStart, cStart);
    CheckBuffer(head);
    EXPECT_EQ(head->Next, nullptr);
}

// A chain of its own: each buffer is carved into the given pieces and the
// rest, so that no free room is left until the holes are given back.
class CarvedChain {
public:
    struct Piece {
        int v, i;
        bool hole;
    };
    explicit CarvedChain(guiVertexBuffer* marker) : marker_(marker) {}
    ~CarvedChain() {
        for (guiBufferChunk* c : walls_) c->Buffer->FreeChunk(c);
    }
    // Fills a buffer: the head first, then each call chains a new one (all
    // others being full, its first piece fits nowhere else). Returns the
    // buffer and records the holes' chunks as (buffer, start).
    guiRenderBuffer* Carve(std::initializer_list<Piece> pieces) {
        guiRenderBuffer* buffer = nullptr;
        int usedV = 0, usedI = 0;
        auto take = [&](int v, int i, bool hole) {
            guiBufferChunk* c = head_.GetChunk(v, i);
            buffer = c->Buffer;
            c->Owner = marker_;
            usedV += c->VtxCnt, usedI += c->IdxCnt;
            if (hole) holes_.emplace_back(c->Buffer, c->VtxStart);
            (hole ? holeChunks_ : walls_).push_back(c);
        };
        for (const Piece& p : pieces) take(p.v, p.i, p.hole);
        take(buffer->mVtxCap - usedV, buffer->mIdxCap - usedI, false);
        return buffer;
    }
    void OpenHoles() {
        for (guiBufferChunk* c : holeChunks_) c->Buffer->FreeChunk(c);
        holeChunks_.clear();
    }
    guiRenderBuffer& Head() { return head_; }
    std::pair<guiRenderBuffer*, int> Hole(int k) const { return holes_[size_t(k)]; }

private:
    guiRenderBuffer head_{true, 4096, 6144};
    guiVertexBuffer* marker_;
    std::vector<guiBufferChunk*> walls_, holeChunks_;
    std::vector<std::pair<guiRenderBuffer*, int>> holes_;
};

// The best fit is over the whole chain: the fewest vertices, then the
// fewest indices, and of equal chunks the one furthest along the chain
// (new buffers go right after the head, so the oldest is last).
TEST_F(GuiRenderTest, BestFitOverTheChainTable) {
    CarvedChain chain(Alloc(4, 0));
    enum { A, B, C, D, E, F };
    // Head: A 10/20, B 30/30. Then X1: C 10/20, D 12/14. Then X2: E 10/20,
    // F 11/40; the chain runs head, X2, X1.
    chain.Carve({{10, 20, true}, {5, 5, false}, {30, 30, true}});
    guiRenderBuffer* x1 = chain.Carve({{10, 20, true}, {5, 5, false}, {12, 14, true}});
    guiRenderBuffer* x2 = chain.Carve({{10, 20, true}, {5, 5, false}, {11, 40, true}});
    ASSERT_EQ(chain.Head().Next, x2);
    ASSERT_EQ(x2->Next, x1);
    chain.OpenHoles();
    struct Row {
        int v, i, hole;
    } rows[] = {
        {8, 8, C},     // A, C and E tie: X1 is last
        {10, 20, C},   // exact
        {10, 21, F},   // no 10/20 holds 21 indices: 11 vertices beat 12 and 30
        {11, 10, F},   // 11 vertices beat 12
        {12, 10, D},   // 12 beats 30
        {12, 15, B},   // D has too few indices
        {0, 30, F},    // 40 indices, but 11 vertices beat 30
    };
    for (const Row& r : rows) {
        guiBufferChunk* c = chain.Head().GetChunk(r.v, r.i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(std::make_pair(c->Buffer, c->VtxStart), chain.Hole(r.hole)) << r.v << "/" << r.i;
        c->Buffer->FreeChunk(c);
    }
    // Nothing holds 31 vertices: a fresh buffer after the head.
    guiBufferChunk* c = chain.Head().GetChunk(31, 0);
    EXPECT_EQ(c->Buffer, chain.Head().Next);
    EXPECT_NE(c->Buffer, x2);
    c->Buffer->FreeChunk(c);
}

// Past the first few dozen buffers chained after the head, ties still go
// to the oldest buffer and the free chunks stay findable.
TEST_F(GuiRenderTest, LongChainKeepsItsOrder) {
    CarvedChain chain(Alloc(4, 0));
    constexpr int kBuffers = 70;
    for (int k = 0; k < kBuffers; ++k) chain.Carve({{5, 5, false}, {10 + k % 2, 20, true}});
    chain.OpenHoles();
    for (int round = 0; round < 2; ++round) {
        // 10/20 holes in the head and every other buffer after it; of the
        // chained ones the oldest is last.
        guiBufferChunk* c = chain.Head().GetChunk(10, 20);
        EXPECT_EQ(std::make_pair(c->Buffer, c->VtxStart), chain.Hole(2));
        guiBufferChunk* d = chain.Head().GetChunk(11, 20);
        EXPECT_EQ(std::make_pair(d->Buffer, d->VtxStart), chain.Hole(1));
        c->Buffer->FreeChunk(c);
        d->Buffer->FreeChunk(d);
    }
    int buffers = 0;
    for (guiRenderBuffer* b = &chain.Head(); b; b = b->Next) {
        ASSERT_NO_FATAL_FAILURE(CheckBuffer(b));
        if (b->Next) EXPECT_LT(b->Rank(), b->Next->Rank());
        ++buffers;
    }
    EXPECT_EQ(buffers, kBuffers);
}

// 5000 vertices do not fit a fresh chain: a buffer of 8192 x 6144 is
// chained right after the head and serves the request.
TEST_F(GuiRenderTest, LargeRequestChainsADoubledBuffer) {
    const uint32_t before = guiRender::DeviceMemory();
    EXPECT_EQ(before, 2u * (4096u * 28u + 6144u * 2u));
    guiVertexBuffer* b = Alloc(5000, 100);
    guiRenderBuffer* chained = guiRender::DynamicChain->Next;
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(chained->mVtxCap, 8192);
    EXPECT_EQ(chained->mIdxCap, 6144);
    EXPECT_EQ(b->Chunk()->Buffer, chained);
    EXPECT_EQ(guiRender::DeviceMemory(), before + 8192u * 28u + 6144u * 2u);
    Alloc(100, 7000);
    EXPECT_EQ(guiRender::DynamicChain->Next->mIdxCap, 12288);
    EXPECT_EQ(guiRender::DynamicChain->Next->Next, chained);
    EXPECT_EQ(guiRender::VerticesInUse, 5100);
}

// 16-bit indices reach 65 536 vertices: a larger buffer is refused with a
// log line and draws nothing; 65 536 itself is served.
TEST_F(GuiRenderTest, BuffersPastTheIndexRangeAreRefused) {
    quarn::test::TempDir dir;
    const std::string log = (dir.Path() / "gui.log").string();
    LogSetPath(log.c_str());
    LogEnable(true);
    guiVertexBuffer* big = Alloc(65537, 6);
    EXPECT_EQ(big->Chunk(), nullptr);
    big->Reserve(3, 3, 1);  // filling still works on the client side
    big->Draw();
    guiRender::Instance->UploadDirty();
    guiVertexBuffer* max = Alloc(65536, 6);
    ASSERT_NE(max->Chunk(), nullptr);
    EXPECT_EQ(max->Chunk()->Buffer->mVtxCap, 65536);
    LogSetPath("");
    EXPECT_THAT(quarn::test::TempDir::Read(log), ::testing::HasSubstr("65537 vertices refused"));
}

// Three neighbours freed in any order leave one free chunk covering them.
TEST_F(GuiRenderTest, NeighboursCoalesceInAnyOrder) {
    int order[3] = {0, 1, 2};
    do {
        bufs_.clear();
        guiVertexBuffer* x[3] = {Alloc(10, 10), Alloc(20, 20), Alloc(30, 30)};
        guiVertexBuffer* wall = Alloc(5, 5);
        const int start = x[0]->Chunk()->VtxStart;
        for (int k : order) Free(x[k]);
        guiBufferChunk* c = guiRender::DynamicChain->Chunks;
        ASSERT_EQ(c->VtxStart, start);
        EXPECT_EQ(c->Owner, nullptr);
        EXPECT_EQ(c->VtxCnt, 60);
        EXPECT_EQ(c->IdxCnt, 60);
        EXPECT_EQ(c->Next->Owner, wall);
        CheckBuffer(guiRender::DynamicChain);
    } while (std::next_permutation(order, order + 3));
}

// Random takes and frees against a model: the chunks always tile every
// buffer, hold their requests without overlap, and all coalesce back.
TEST_F(GuiRenderTest, RandomAllocFreeModel) {
    std::mt19937 rng(1234);
    struct Live {
        guiVertexBuffer* b;
        int v, i;
    };
    std::vector<Live> live;
    for (int step = 0; step < 3000; ++step) {
        if (live.empty() || rng() % 3 != 0) {
            const int v = int(rng() % 700), i = int(rng() % 900);
            guiVertexBuffer* b = Alloc(v, i, (step & 1) != 0);
            ASSERT_NE(b->Chunk(), nullptr);
            ASSERT_GE(b->Chunk()->VtxCnt, v);
            ASSERT_GE(b->Chunk()->IdxCnt, i);
            // Split to the exact request, or handed out whole with at most 4 spare in a count.
            ASSERT_TRUE(b->Chunk()->VtxCnt - v <= 4 || b->Chunk()->IdxCnt - i <= 4);
            live.push_back({b, v, i});
        } else {
            const size_t k = rng() % live.size();
            Free(live[k].b);
            live.erase(live.begin() + long(k));
        }
        if (step % 100 == 0) {
            for (guiRenderBuffer* head : {guiRender::StaticChain, guiRender::DynamicChain})
                for (guiRenderBuffer* b = head; b; b = b->Next) ASSERT_NO_FATAL_FAILURE(CheckBuffer(b));
        }
    }
    int used = 0;
    for (const Live& l : live) used += l.b->Chunk()->VtxCnt;
    EXPECT_EQ(guiRender::VerticesInUse, used);
    bufs_.clear();
    EXPECT_EQ(guiRender::VerticesInUse, 0);
    for (guiRenderBuffer* head : {guiRender::StaticChain, guiRender::DynamicChain})
        for (guiRenderBuffer* b = head; b; b = b->Next) {
            ASSERT_NO_FATAL_FAILURE(CheckBuffer(b));
            EXPECT_EQ(b->Chunks->Next, nullptr);
            EXPECT_EQ(b->mFreeVtx, b->mVtxCap);
        }
}

// The clip rectangle becomes the viewport: far edges inclusive, limited to
// the display; an empty rectangle clips to the whole display.
TEST_F(GuiRenderTest, SetClipTable) {
    struct Row {
        guiRect in;
        GfxViewport out;
    } rows[] = {
        {{10, 10, 9, 50}, {0, 0, 800, 600, 0, 1}},
        {{-5, 0, 100, 100}, {0, 0, 101, 101, 0, 1}},
        {{700, 500, 900, 700}, {700, 500, 100, 100, 0, 1}},
        {{900, 0, 1000, 10}, {0, 0, 800, 600, 0, 1}},
        {{20, 30, 40, 31}, {20, 30, 21, 2, 0, 1}},
    };
    for (const Row& r : rows) {
        guiRender::Instance->SetClip(r.in);
        const GfxViewport& vp = gui_.Space().GetViewport();
        EXPECT_EQ(vp.X, r.out.X) << r.in.x1;
        EXPECT_EQ(vp.Y, r.out.Y) << r.in.x1;
        EXPECT_EQ(vp.Width, r.out.Width) << r.in.x1;
        EXPECT_EQ(vp.Height, r.out.Height) << r.in.x1;
        const guiRect back = guiRender::Instance->GetClip();
        EXPECT_EQ(back.x2, float(r.out.X + r.out.Width));
    }
}

// Upload: positions move by half a pixel except for lines, indices by the
// chunk's start; a static buffer rewrites only changed geometry, a dynamic
// one every used chunk.
TEST_F(GuiRenderTest, UploadRewritesWhatChanged) {
    for (bool dynamic : {false, true}) {
        bufs_.clear();
        guiVertexBuffer* pad = Alloc(3, 3, dynamic);
        guiVertexBuffer* tri = Alloc(4, 6, dynamic);
        guiVertexBuffer* lines = Alloc(4, 0, dynamic);
        pad->Reserve(0, 0, 0);
        tri->SetRect({1, 2, 3, 4}, 0xFF112233u, nullptr);
        tri->Indices[0] = 2;
        const guiPoint pts[4] = {{5, 6}, {7, 8}, {9, 10}, {11, 12}};
        lines->SetLines(pts, 4, 0xFF445566u, 66);
        guiRender::Instance->UploadDirty();
        auto read = [&](guiVertexBuffer* b, int k) {
            void* p = nullptr;
            b->Chunk()->Buffer->VtxBuff->Buffer->Lock(0, 0, &p, GFXLOCK_READONLY);
            DScreenVertex v = static_cast<DScreenVertex*>(p)[b->Chunk()->VtxStart + k];
            b->Chunk()->Buffer->VtxBuff->Buffer->Unlock();
            return v;
        };
        DScreenVertex v = read(tri, 0);
        EXPECT_EQ(v.x, 1.5f);
        EXPECT_EQ(v.y, 2.5f);
        EXPECT_EQ(v.rhw, 1.0f);
        EXPECT_EQ(v.colour, 0xFF112233u);
        v = read(lines, 1);
        EXPECT_EQ(v.x, 7.0f);
        EXPECT_EQ(v.y, 8.0f);
        // Change the lines' client copy without marking them, and the
        // rectangle properly: only a dynamic buffer rewrites the lines too.
        lines->Vertices[1].x = 70;
        tri->SetRect({100, 2, 3, 4}, 0xFF112233u, nullptr);
        guiRender::Instance->UploadDirty();
        EXPECT_EQ(read(tri, 0).x, 100.5f) << dynamic;
        EXPECT_EQ(read(lines, 1).x, dynamic ? 70.0f : 7.0f) << dynamic;
        EXPECT_FALSE(tri->mDirty);
    }
}

// A framed box: four corners from the corner texture's quadrants, edges and
// fill tiled by their tile sizes; the list's first four buffers are reused.
TEST_F(GuiRenderTest, FramedBox) {
    DTexture* corner = DTexture::CreateBlank(&gui_.Space(), 16, 16, 4, GFXPOOL_MANAGED, 0, false);
    ASSERT_NE(corner, nullptr);
    {
        VertexBufferList list(false);
        list.AddFramedBox({10.4f, 20.6f, 110.4f, 80.6f}, {4, 6, 8, 10}, corner, nullptr, nullptr, nullptr, 16, 8, 32,
                          16, 0xFF808080u);
        ASSERT_EQ(list.Count(), 4);
        guiVertexBuffer* c = list.At(0);
        const float F = 16 * 0.5f / 15;
        EXPECT_EQ(c->mVtxCnt, 16);
        EXPECT_EQ(c->Vertices[0].x, 10);
        EXPECT_EQ(c->Vertices[0].y, 21);
        EXPECT_EQ(c->Vertices[3].x, 14);  // left border 4
        EXPECT_EQ(c->Vertices[3].y, 27);  // top border 6
        EXPECT_FLOAT_EQ(c->Vertices[3].u, F);
        EXPECT_EQ(c->Vertices[4].x, 102);  // the top-right corner: width 100 - right 8
        EXPECT_EQ(c->Vertices[4].u, 0.5f);
        EXPECT_EQ(c->Vertices[15].y, 81);
        guiVertexBuffer* h = list.At(1);
        EXPECT_FLOAT_EQ(h->Vertices[3].u, (100 - 4 - 8) / 16.0f);
        guiVertexBuffer* f = list.At(3);
        EXPECT_EQ(f->Vertices[0].x, 14);
        EXPECT_FLOAT_EQ(f->Vertices[2].v, (60 - 6 - 10) / 16.0f);
        EXPECT_EQ(f->mBlend, 65u);
        list.AddFramedBox({0, 0, 50, 50}, {4, 4, 4, 4}, corner, nullptr, nullptr, nullptr, 16, 8, 32, 16,
                          0xFF808080u);
        EXPECT_EQ(list.Count(), 4);
        EXPECT_EQ(list.At(0)->Vertices[0].x, 0);
        list.At(0)->DumpTrace();
    }
    corner->Destroy();
}

// After a device reset every buffer is refilled whole at the next upload.
TEST_F(GuiRenderTest, ResetRefillsEverything) {
    guiVertexBuffer* a = Alloc(4, 6, false);
    a->SetRect({1, 1, 2, 2}, 0xFF000000u, nullptr);
    guiRender::Instance->UploadDirty();
    EXPECT_FALSE(guiRender::StaticChain->Dirty);
    guiRender::StaticChain->OnRestore();
    a->Vertices[0].x = 50;  // changed behind the buffer's back
    guiRender::Instance->UploadDirty();
    void* p = nullptr;
    a->Chunk()->Buffer->VtxBuff->Buffer->Lock(0, 0, &p, GFXLOCK_READONLY);
    EXPECT_EQ(static_cast<DScreenVertex*>(p)[a->Chunk()->VtxStart].x, 50.5f);
    a->Chunk()->Buffer->VtxBuff->Buffer->Unlock();
}
