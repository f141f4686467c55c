/*
 * Serves fixed-size items out of large malloc'd chunks and keeps the pools in a ring ordered by
 * latest request. GetPool finds or creates the pool for a size; the caller then takes items with
 * Alloc and returns them with Free. Alloc pops the pool's free list and calls Grow when that is
 * empty, while Free checks the address and the mark before pushing the slot back. One global
 * manager owns the pools, and deleting it releases their chunks.
 */
#include "basic/woxallocmanager.h"

#include <cstdlib>
#include <cstring>

#include "basic/error.h"

namespace {
WoxAllocManager* theManager = nullptr;

inline sAllocItemHdr* HeaderOf(void* item) {
    return reinterpret_cast<sAllocItemHdr*>(static_cast<uint8_t*>(item) - kAllocItemHeaderSize);
}
}  // namespace

// Example: 30-byte items round up to 32, plus 16 for the header makes 48-byte slots, and 10240 /
// 48 gives 213 slots per chunk with 16 bytes left over.
WoxAllocPool::WoxAllocPool(uint32_t itemSize)
    : ItemSize(itemSize), SlotSize(WoxSlotSize(itemSize)), SlotsPerChunk(kAllocChunkBytes / SlotSize) {
    // Items larger than a chunk still get one slot per chunk.
    if (SlotsPerChunk == 0) SlotsPerChunk = 1;
}

WoxAllocPool::~WoxAllocPool() {
    for (int32_t i = 0; i < ChunkCount; ++i) std::free(Chunks[i]);
    std::free(Chunks);
}

bool WoxAllocPool::Grow() {
    // The result goes to a temporary first, because a failed realloc leaves the old table
    // allocated and Chunks must still point to it.
    uint8_t** table = static_cast<uint8_t**>(std::realloc(Chunks, sizeof(uint8_t*) * (ChunkCount + 1)));
    if (!table) return false;
    Chunks = table;
    uint8_t* chunk = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(SlotsPerChunk) * SlotSize));
    if (!chunk) return false;
    // ChunkCount rises only once the chunk exists, so after a failed malloc the larger table
    // merely has a spare entry that no loop visits.
    Chunks[ChunkCount++] = chunk;
    for (uint32_t i = 0; i < SlotsPerChunk; ++i) {
        sAllocItemHdr* slot = reinterpret_cast<sAllocItemHdr*>(chunk + static_cast<size_t>(i) * SlotSize);
        slot->Link = FreeList;
        slot->Pad = 0;
        slot->Mark = kAllocMarkFree;
        FreeList = slot;
    }
    return true;
}

void* WoxAllocPool::Alloc() {
    if (!FreeList && !Grow()) return nullptr;
    sAllocItemHdr* slot = FreeList;
    FreeList = slot->Link;
    slot->Link = LastAllocated;
    LastAllocated = slot;
    slot->Mark = kAllocMarkUsed;
    ++InUse;
    return reinterpret_cast<uint8_t*>(slot) + kAllocItemHeaderSize;
}

// With 48-byte slots, items start at chunk offsets 16, 64, 112 and so on; offset 68 leaves
// remainder 4 and is refused. Testing p >= first beforehand keeps the unsigned subtraction from
// wrapping.
bool WoxAllocPool::IsSlotItem(const void* item) const {
    uintptr_t p = reinterpret_cast<uintptr_t>(item);
    for (int32_t i = 0; i < ChunkCount; ++i) {
        uintptr_t first = reinterpret_cast<uintptr_t>(Chunks[i]) + kAllocItemHeaderSize;
        uintptr_t end = reinterpret_cast<uintptr_t>(Chunks[i]) + static_cast<uintptr_t>(SlotsPerChunk) * SlotSize;
        if (p >= first && p < end) return (p - first) % SlotSize == 0;
    }
    return false;
}

void WoxAllocPool::Free(void* item) {
    if (!item) return;
    // A pointer from elsewhere has no header to read: treat it like a
    // damaged mark instead of reading memory the pool does not own.
    bool used = IsSlotItem(item) && HeaderOf(item)->Mark == kAllocMarkUsed;
    QASSERT_AT(used, "((sAllocItemHdr*)item)->Mark == 0x42424242", "_basic/WoxAllocManager.cpp", 138);
    sAllocItemHdr* slot = HeaderOf(item);
    --InUse;
    LastAllocated = slot->Link;
    slot->Link = FreeList;
    FreeList = slot;
    slot->Mark = kAllocMarkFree;
}

// An empty ring is the sentinel linked to itself, which spares LinkFront and the unlinking in
// GetPool any null checks.
WoxAllocManager::WoxAllocManager() { Sentinel.Next = Sentinel.Prev = &Sentinel; }

WoxAllocManager::~WoxAllocManager() {
    WoxPoolLink* link = Sentinel.Next;
    while (link != &Sentinel) {
        // Read before the delete, since the link lives inside the pool being destroyed.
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
        // Compares the requested size, not the slot size: 30 and 32 get separate pools although
        // both use 48-byte slots.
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

// GetPool reorders the ring, so calling it during a First/Next walk can make the walk skip or
// repeat pools.
WoxAllocPool* WoxAllocManager::Next(const WoxAllocPool* pool) const {
    if (!pool || pool->Next == &Sentinel) return nullptr;
    return static_cast<WoxAllocPool*>(pool->Next);
}

int WoxAllocManager::PoolCount() const {
    int n = 0;
    for (WoxPoolLink* link = Sentinel.Next; link != &Sentinel; link = link->Next) ++n;
    return n;
}
