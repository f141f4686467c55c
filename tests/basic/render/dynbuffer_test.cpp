#include <cstring>

#include "basic/render/ddynres.h"
#include "devicefixture.h"

namespace {

struct Vertex {
    float x, y, z;
    uint32_t colour;
};
constexpr uint32_t kFvf = 0x42;  // position and diffuse, 16 bytes

DDynVertexBuffer* Holder(DSpace* ds, int step, bool discard) {
    return DDynVertexBuffer::Create(ds, step, kFvf, sizeof(Vertex), false, true, discard);
}

void Fill(DDynVertexBuffer* h, int first, int count, float base) {
    auto* v = static_cast<Vertex*>(h->Reserve(first, count));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < count; ++i) v[i] = {base + float(i), 0, 0, 0xFF000000u};
}

}  // namespace

TEST_F(NullSpaceTest, CreateStoresTheFlagsTheWayTheHolderUsesThem) {
    struct Case {
        bool managed, dynamic, discard;
        bool wantDynamic, wantDiscard;
    } cases[] = {{true, true, true, false, false},
                 {false, true, false, true, false},
                 {false, true, true, true, true},
                 {false, false, true, false, false}};
    for (const Case& c : cases) {
        DDynVertexBuffer* h = DDynVertexBuffer::Create(ds_.get(), 4, kFvf, 16, c.managed, c.dynamic, c.discard);
        EXPECT_EQ(h->Dynamic, c.wantDynamic);
        EXPECT_EQ(h->Discard, c.wantDiscard);
        EXPECT_EQ(h->WriteOnly, c.wantDynamic);
        EXPECT_EQ(h->Capacity, 0);
        EXPECT_EQ(h->Buffer, nullptr);
        h->Release();
    }
}

// Growth by the table of the holder: first request, requests within
// capacity, growth by at least the step, keep and discard modes.
TEST_F(NullSpaceTest, HolderGrowsKeepsAndDiscardsAsItsModeSays) {
    DDynVertexBuffer* h = Holder(ds_.get(), 4, false);
    void* start = h->Reserve(0, 1);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(h->Capacity, 4);
    EXPECT_EQ(h->Used, 1);
    EXPECT_EQ(h->Buffer->Desc.Pool, GFXPOOL_DEFAULT);
    EXPECT_EQ(h->Buffer->Desc.Usage, GFXUSAGE_DYNAMIC | GFXUSAGE_WRITEONLY);

    // Within capacity: same buffer, same lock, used is the high-water mark.
    IDirect3DVertexBuffer* first = h->Buffer;
    void* second = h->Reserve(2, 1);
    EXPECT_EQ(h->Buffer, first);
    EXPECT_EQ(static_cast<uint8_t*>(second), static_cast<uint8_t*>(start) + 2 * sizeof(Vertex));
    EXPECT_EQ(h->Used, 3);
    h->Reserve(0, 2);
    EXPECT_EQ(h->Used, 3);
    h->Unlock();
    EXPECT_EQ(h->Locked, nullptr);

    // Growth below capacity + step creates capacity + step.
    h->Grow(5);
    EXPECT_EQ(h->Capacity, 8);
    EXPECT_EQ(h->Locked, nullptr);  // not locked after a growth
    // Growth beyond capacity + step creates exactly the request.
    h->Grow(30);
    EXPECT_EQ(h->Capacity, 30);
    EXPECT_EQ(h->Used, 30);
    h->Release();
}

TEST_F(NullSpaceTest, KeepModeCopiesExactlyTheUsedVertices) {
    for (bool discard : {false, true}) {
        DDynVertexBuffer* h = Holder(ds_.get(), 16, discard);
        Fill(h, 0, 10, 100.0f);
        // Poison the unused rest of the old buffer: it must not be copied.
        auto* v = static_cast<Vertex*>(h->Locked);
        for (int i = 10; i < 16; ++i) v[i] = {-1, -1, -1, 0xDEADBEEFu};
        h->Unlock();
        ASSERT_TRUE(h->Grow(40));
        ASSERT_TRUE(h->Lock());
        v = static_cast<Vertex*>(h->Locked);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(v[i].x, discard ? 0.0f : 100.0f + float(i)) << i;
        for (int i = 10; i < 40; ++i) EXPECT_EQ(v[i].colour, 0u) << i;
        h->Release();
    }
}

TEST_F(NullSpaceTest, IndexHolderGrowsAndKeepsIndices) {
    DDynIndexBuffer* ib = new DDynIndexBuffer();
    ib->Device = ds_.get();
    ib->GrowStep = 6;
    ib->Managed = true;
    auto* p = static_cast<uint16_t*>(ib->Reserve(0, 3));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ib->Capacity, 6);
    EXPECT_EQ(ib->Buffer->Desc.Pool, GFXPOOL_MANAGED);
    p[0] = 7, p[1] = 8, p[2] = 9;
    auto* q = static_cast<uint16_t*>(ib->Reserve(3, 10));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(ib->Capacity, 13);
    auto* all = static_cast<uint16_t*>(ib->Locked);
    EXPECT_EQ(all[0], 7);
    EXPECT_EQ(all[2], 9);
    EXPECT_EQ(q, all + 3);
    ib->Release();
}

// A request for nothing on a new holder creates no buffer; locking it then
// is the assertion of the holder.
TEST(DynBufferDeathTest, ZeroRequestAndEmptyLocksEndInTheAssertion) {
    EXPECT_EXIT(
        {
            auto ds = MakeNullSpace();
            DDynVertexBuffer* h = Holder(ds.get(), 4, false);
            h->Reserve(0, 0);
        },
        ::testing::ExitedWithCode(3), "Buffer");
    EXPECT_EXIT(
        {
            auto ds = MakeNullSpace();
            DDynVertexBuffer* h = Holder(ds.get(), 4, false);
            h->Lock();
        },
        ::testing::ExitedWithCode(3), "Buffer");
    EXPECT_EXIT(
        {
            auto ds = MakeNullSpace();
            DDynIndexBuffer ib;
            ib.Device = ds.get();
            ib.GrowStep = 4;
            ib.Lock();
        },
        ::testing::ExitedWithCode(3), "false");
}
