#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "basic/core/memory.h"
#include "basic/core/woxallocmanager.h"
#include "platform/paths.h"

using ::testing::HasSubstr;

namespace {

class WoxPools : public ::testing::Test {
protected:
    void SetUp() override { manager_ = WoxAllocManager::Recreate(); }
    WoxAllocManager* manager_ = nullptr;
};

TEST_F(WoxPools, GetPoolTwiceGivesTheSamePoolWithTwoUsers) {
    WoxAllocPool* a = manager_->GetPool(36);
    WoxAllocPool* b = manager_->GetPool(36);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Users, 2);
    EXPECT_EQ(a->ItemSize, 36u);
    EXPECT_EQ(a->ChunkCount, 0);  // no chunk until the first item
    EXPECT_EQ(manager_->PoolCount(), 1);
    EXPECT_EQ(WoxAllocManager::Instance(), manager_);
}

TEST_F(WoxPools, MostRecentlyRequestedPoolComesFirst) {
    WoxAllocPool* p36 = manager_->GetPool(36);
    WoxAllocPool* p52 = manager_->GetPool(52);
    WoxAllocPool* p28 = manager_->GetPool(28);
    std::vector<WoxAllocPool*> order;
    for (WoxAllocPool* p = manager_->First(); p; p = manager_->Next(p)) order.push_back(p);
    EXPECT_EQ(order, (std::vector<WoxAllocPool*>{p28, p52, p36}));
    EXPECT_EQ(manager_->GetPool(52), p52);  // a hit moves to the front
    order.clear();
    for (WoxAllocPool* p = manager_->First(); p; p = manager_->Next(p)) order.push_back(p);
    EXPECT_EQ(order, (std::vector<WoxAllocPool*>{p52, p28, p36}));
    EXPECT_EQ(p52->Users, 2);
    EXPECT_EQ(p36->Users, 1);
}

TEST_F(WoxPools, SlotSizing) {
    // Item size rounded up to a multiple of 4, plus the 8-byte header;
    // 10240 bytes of slots per chunk.
    struct Case {
        uint32_t item, slot, perChunk;
    } cases[] = {{36, 44, 232}, {52, 60, 170}, {28, 36, 284}, {1, 12, 853},
                 {37, 48, 213}, {40, 48, 213}, {0, 8, 1280},  {20000, 20008, 1}};
    for (const Case& c : cases) {
        WoxAllocPool* p = manager_->GetPool(c.item);
        EXPECT_EQ(p->SlotSize, c.slot) << c.item;
        EXPECT_EQ(p->SlotsPerChunk, c.perChunk) << c.item;
    }
}

TEST_F(WoxPools, FirstItemAfterGrowIsTheHighestSlotAndItemsGoDownward) {
    WoxAllocPool* p = manager_->GetPool(36);
    uint8_t* a = static_cast<uint8_t*>(p->Alloc());
    ASSERT_EQ(p->ChunkCount, 1);
    uint8_t* chunk = p->Chunks[0];
    EXPECT_EQ(a, chunk + (p->SlotsPerChunk - 1) * p->SlotSize + kAllocItemHeaderSize);
    uint8_t* b = static_cast<uint8_t*>(p->Alloc());
    EXPECT_EQ(b, a - p->SlotSize);
    EXPECT_EQ(p->InUse, 2);

    // Exhaust the chunk: the next item opens a second chunk, again at its top.
    std::set<uint8_t*> seen{a, b};
    for (uint32_t i = 2; i < p->SlotsPerChunk; ++i) seen.insert(static_cast<uint8_t*>(p->Alloc()));
    EXPECT_EQ(seen.size(), p->SlotsPerChunk);
    EXPECT_EQ(*seen.begin(), chunk + kAllocItemHeaderSize);
    EXPECT_EQ(p->ChunkCount, 1);
    uint8_t* c = static_cast<uint8_t*>(p->Alloc());
    ASSERT_EQ(p->ChunkCount, 2);
    EXPECT_EQ(c, p->Chunks[1] + (p->SlotsPerChunk - 1) * p->SlotSize + kAllocItemHeaderSize);
}

TEST_F(WoxPools, MarksLinksAndReuse) {
    WoxAllocPool* p = manager_->GetPool(40);
    void* a = p->Alloc();
    void* b = p->Alloc();
    auto hdr = [](void* item) { return reinterpret_cast<sAllocItemHdr*>(static_cast<uint8_t*>(item) - 8); };
    EXPECT_EQ(hdr(a)->Mark, 0x42424242u);
    EXPECT_EQ(p->SlotAt(hdr(b)->Link), hdr(a));  // in use: link to the previous allocation
    EXPECT_EQ(p->SlotAt(p->LastAllocated), hdr(b));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);  // pointer-sized fields stay aligned
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    p->Free(b);
    EXPECT_EQ(hdr(b)->Mark, 0x19690212u);
    EXPECT_EQ(p->SlotAt(p->LastAllocated), hdr(a));
    EXPECT_EQ(p->InUse, 1);
    EXPECT_EQ(p->Alloc(), b);  // the freed slot is handed out next
    p->Free(nullptr);          // ignored
    EXPECT_EQ(p->InUse, 2);
}

constexpr const char* kMarkAssertion =
    "Assertion failed.\n\nFile: WoxAllocManager.cpp\nLine: 138\n\n"
    "Expression: ((sAllocItemHdr*)item)->Mark == 0x42424242\n\n(Press OK to quit)";

TEST_F(WoxPools, DoubleFreeEndsWithTheAssertionBox) {
    setenv("QUARN_HEADLESS", "1", 1);
    SetExeName("zerith");
    WoxAllocPool* p = manager_->GetPool(36);
    void* item = p->Alloc();
    EXPECT_EXIT(
        {
            p->Free(item);
            p->Free(item);
        },
        ::testing::ExitedWithCode(3), HasSubstr(std::string("ZERITH ERROR\n") + kMarkAssertion));
}

TEST_F(WoxPools, ForeignPointersEndWithTheSameAssertion) {
    setenv("QUARN_HEADLESS", "1", 1);
    WoxAllocPool* p = manager_->GetPool(36);
    WoxAllocPool* other = manager_->GetPool(48);
    void* mine = p->Alloc();
    void* theirs = other->Alloc();
    EXPECT_EXIT(p->Free(theirs), ::testing::ExitedWithCode(3), HasSubstr(kMarkAssertion));
    EXPECT_EXIT(p->Free(static_cast<uint8_t*>(mine) + 4), ::testing::ExitedWithCode(3),
                HasSubstr(kMarkAssertion));
    int onStack = 0;
    EXPECT_EXIT(p->Free(&onStack), ::testing::ExitedWithCode(3), HasSubstr(kMarkAssertion));
}

TEST(HeapMemory, ZeroingNewClearsReusedBlocks) {
    for (size_t size : {size_t{1}, size_t{24}, size_t{4096}, size_t{1} << 20}) {
        void* dirty = std::malloc(size);
        std::memset(dirty, 0xAB, size);
        std::free(dirty);
        uint8_t* block = static_cast<uint8_t*>(ZeroingNew(size));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(block[i], 0) << "size " << size << " byte " << i;
        ZeroingDelete(block);
    }
    void* empty = ZeroingNew(0);
    EXPECT_NE(empty, nullptr);
    ZeroingDelete(empty);
    ZeroingDelete(nullptr);
}

// The figure folds the heap's two counters (ordinary blocks in use, large
// mapped blocks) and stays in the int32 range however large the heap grows.
// It is checked on counts, not on the live heap: what a heap reports for a
// block depends on the allocator and on the optimiser, never on this code.
TEST(HeapMemory, HeapUsageCountsMappedBlocksAndClamps) {
    constexpr size_t kMax = INT32_MAX;
    constexpr size_t kHuge = SIZE_MAX;
    struct Case {
        size_t inUse, mapped;
        int32_t expected;
    } cases[] = {
        {0, 0, 0},
        {4096, 0, 4096},
        {4096, size_t{8} << 20, 4096 + (8 << 20)},  // a large block is mapped, not in the heap's arena
        {0, size_t{8} << 20, 8 << 20},
        {kMax - 1, 1, INT32_MAX},
        {kMax, 0, INT32_MAX},
        {kMax, 1, INT32_MAX},
        {size_t{3} << 30, 0, INT32_MAX},
        {size_t{3} << 29, size_t{3} << 29, INT32_MAX},  // 1.5 GiB each
        {1, kHuge, INT32_MAX},
        {kHuge, kHuge, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeapUsageFromCounts(c.inUse, c.mapped), c.expected) << c.inUse << " + " << c.mapped;
}

}  // namespace
