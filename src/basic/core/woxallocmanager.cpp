/*
 * Hands out fixed-size items from pools that cut malloc chunks into slots, and keeps the pools in
 * a ring with the latest requested in front. Callers ask the manager for a pool by item size, then
 * call Alloc and Free on that pool directly. Slots are named by number, not address, so the free
 * list and the chain of allocations run through the slot headers as 32-bit links. SlotAt turns a
 * link into an address and LinkOfItem turns an item back into its link.
 */
#include "basic/core/woxallocmanager.h"

#include <cstdlib>
#include <cstring>

#include "basic/core/error.h"

namespace {
WoxAllocManager* theManager = nullptr;
}  // namespace

// Allocates no chunk; the first Alloc does that through Grow. SlotsPerChunk is computed from
// SlotSize, so SlotSize must stay declared before it.
WoxAllocPool::WoxAllocPool(uint32_t itemSize)
    : ItemSize(itemSize), SlotSize(WoxSlotSize(itemSize)), SlotsPerChunk(kAllocChunkBytes / SlotSize) {
    // Items larger than a chunk still get one slot per chunk.
    if (SlotsPerChunk == 0) SlotsPerChunk = 1;
}

WoxAllocPool::~WoxAllocPool() {
    for (int32_t i = 0; i < ChunkCount; ++i) std::free(Chunks[i]);
    std::free(Chunks);
}

// With 365 slots per chunk, link 366 gives n = 365, which is slot 0 of chunk 1.
sAllocItemHdr* WoxAllocPool::SlotAt(uint32_t link) const {
    if (link == 0) return nullptr;
    uint32_t n = link - 1;
    return reinterpret_cast<sAllocItemHdr*>(Chunks[n / SlotsPerChunk] +
                                            static_cast<size_t>(n % SlotsPerChunk) * SlotSize);
}

bool WoxAllocPool::Grow() {
    // Links are 32-bit, so a chunk that would push the slot numbers to the limit is refused.
    if (static_cast<uint64_t>(ChunkCount + 1) * SlotsPerChunk >= UINT32_MAX) return false;
    uint8_t** table = static_cast<uint8_t**>(std::realloc(Chunks, sizeof(uint8_t*) * (ChunkCount + 1)));
    if (!table) return false;
    // Stored at once, because realloc may have moved the table. If the chunk allocation then
    // fails, ChunkCount is unchanged and the spare entry is ignored.
    Chunks = table;
    uint8_t* chunk = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(SlotsPerChunk) * SlotSize));
    if (!chunk) return false;
    uint32_t firstLink = static_cast<uint32_t>(ChunkCount) * SlotsPerChunk + 1;
    Chunks[ChunkCount++] = chunk;
    for (uint32_t i = 0; i < SlotsPerChunk; ++i) {
        sAllocItemHdr* slot = reinterpret_cast<sAllocItemHdr*>(chunk + static_cast<size_t>(i) * SlotSize);
        slot->Link = FreeList;
        slot->Mark = kAllocMarkFree;
        FreeList = firstLink + i;
    }
    return true;
}

void* WoxAllocPool::Alloc() {
    if (!FreeList && !Grow()) return nullptr;
    uint32_t link = FreeList;
    sAllocItemHdr* slot = SlotAt(link);
    // The link field changes meaning here: the next free slot must be read before the previous
    // allocation overwrites it.
    FreeList = slot->Link;
    slot->Link = LastAllocated;
    LastAllocated = link;
    slot->Mark = kAllocMarkUsed;
    ++InUse;
    return reinterpret_cast<uint8_t*>(slot) + kAllocItemHeaderSize;
}

// Tries the chunks one by one, so the cost of Free grows with their number. With 28-byte slots, a
// pointer 56 bytes past the first item of chunk 1 gives 365 + 2 + 1 = 368; one 60 bytes past it
// lies inside an item and gives 0.
uint32_t WoxAllocPool::LinkOfItem(const void* item) const {
    uintptr_t p = reinterpret_cast<uintptr_t>(item);
    for (int32_t i = 0; i < ChunkCount; ++i) {
        uintptr_t first = reinterpret_cast<uintptr_t>(Chunks[i]) + kAllocItemHeaderSize;
        uintptr_t end =
            reinterpret_cast<uintptr_t>(Chunks[i]) + static_cast<uintptr_t>(SlotsPerChunk) * SlotSize;
        if (p < first || p >= end) continue;
        if ((p - first) % SlotSize != 0) return 0;
        return static_cast<uint32_t>(i) * SlotsPerChunk + static_cast<uint32_t>((p - first) / SlotSize) + 1;
    }
    return 0;
}

void WoxAllocPool::Free(void* item) {
    if (!item) return;
    // A pointer from elsewhere has no header to read: treat it like a
    // damaged mark instead of reading memory the pool does not own.
    uint32_t link = LinkOfItem(item);
    // The link is tested before the mark, since SlotAt gives null for 0.
    bool used = link != 0 && SlotAt(link)->Mark == kAllocMarkUsed;
    QASSERT_AT(used, "((sAllocItemHdr*)item)->Mark == 0x42424242", "_basic/WoxAllocManager.cpp", 138);
    sAllocItemHdr* slot = SlotAt(link);
    --InUse;
    LastAllocated = slot->Link;
    slot->Link = FreeList;
    FreeList = link;
    slot->Mark = kAllocMarkFree;
}

// An empty ring is the sentinel linked to itself, so linking and unlinking need no null tests.
WoxAllocManager::WoxAllocManager() { Sentinel.Next = Sentinel.Prev = &Sentinel; }

WoxAllocManager::~WoxAllocManager() {
    WoxPoolLink* link = Sentinel.Next;
    while (link != &Sentinel) {
        // Read before the delete, because the link is part of the pool being freed.
        WoxPoolLink* next = link->Next;
        delete static_cast<WoxAllocPool*>(link);
        link = next;
    }
}

WoxAllocManager* WoxAllocManager::Instance() {
    if (!theManager) theManager = new WoxAllocManager();
    return theManager;
}

WoxAllocManager* WoxAllocManager::Recreate() {
    // Pool pointers taken from the old manager dangle after this.
    delete theManager;
    theManager = new WoxAllocManager();
    return theManager;
}

void WoxAllocManager::LinkFront(WoxAllocPool* pool) {
    pool->Prev = &Sentinel;
    pool->Next = Sentinel.Next;
    Sentinel.Next->Prev = pool;
    Sentinel.Next = pool;
}

WoxAllocPool* WoxAllocManager::GetPool(uint32_t itemSize) {
    for (WoxPoolLink* link = Sentinel.Next; link != &Sentinel; link = link->Next) {
        WoxAllocPool* pool = static_cast<WoxAllocPool*>(link);
        // Compares the requested size, not the slot size: 18 and 20 bytes get separate pools
        // although both use 28-byte slots.
        if (pool->ItemSize != itemSize) continue;
        pool->Prev->Next = pool->Next;
        pool->Next->Prev = pool->Prev;
        LinkFront(pool);
        ++pool->Users;
        return pool;
    }
    WoxAllocPool* pool = new WoxAllocPool(itemSize);
    LinkFront(pool);
    ++pool->Users;
    return pool;
}

WoxAllocPool* WoxAllocManager::First() const {
    return Sentinel.Next == &Sentinel ? nullptr : static_cast<WoxAllocPool*>(Sentinel.Next);
}

WoxAllocPool* WoxAllocManager::Next(const WoxAllocPool* pool) const {
    if (!pool || pool->Next == &Sentinel) return nullptr;
    return static_cast<WoxAllocPool*>(pool->Next);
}

int WoxAllocManager::PoolCount() const {
    int n = 0;
    for (WoxPoolLink* link = Sentinel.Next; link != &Sentinel; link = link->Next) ++n;
    return n;
}
