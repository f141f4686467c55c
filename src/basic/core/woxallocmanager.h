#pragma once
// Fixed-size block pools: one pool per item size, handing out items in a
// few pointer moves and growing by one chunk of about 10 KB at a time
// (particles use them). Pools and their chunks live until the program ends;
// items must go back to the pool they came from. Freeing an item twice, or
// a pointer the pool never gave out, ends the program with an assertion box.
// Not thread-safe: main thread only.
//
// Every slot is an 8-byte header followed by the item: a 4-byte link (next
// free slot while free, the previous allocation while in use) and the
// 4-byte mark directly before the item (0x19690212 free, 0x42424242 in
// use). On our 64-bit build the link is not a pointer but the slot's number
// in its pool plus one (0 = none), which keeps the header at 8 bytes and
// the slot sizes exact: the item size rounded up to a multiple of 4, plus
// 8; a chunk holds 10240 / slot size slots. Items are 8-byte aligned when
// their size is a multiple of 8 (every type with pointer or double fields);
// types that need more alignment cannot live in these pools.

#include <cstdint>

struct sAllocItemHdr {
    uint32_t Link;
    uint32_t Mark;
};
static_assert(sizeof(sAllocItemHdr) == 8, "slot header size");

constexpr uint32_t kAllocItemHeaderSize = sizeof(sAllocItemHdr);
constexpr uint32_t kAllocChunkBytes = 10240;
constexpr uint32_t kAllocMarkFree = 0x19690212;
constexpr uint32_t kAllocMarkUsed = 0x42424242;

// Slot size for an item size: rounded up to a multiple of 4, plus the header.
constexpr uint32_t WoxSlotSize(uint32_t itemSize) { return ((itemSize + 3) & ~3u) + kAllocItemHeaderSize; }

// Link of the manager's list of pools; the manager's sentinel is one.
struct WoxPoolLink {
    WoxPoolLink* Next = nullptr;
    WoxPoolLink* Prev = nullptr;
};

class WoxAllocPool : public WoxPoolLink {
public:
    explicit WoxAllocPool(uint32_t itemSize);
    ~WoxAllocPool();  // only the manager's re-creation at start-up frees pools
    WoxAllocPool(const WoxAllocPool&) = delete;
    WoxAllocPool& operator=(const WoxAllocPool&) = delete;

    // Hands out one item (not cleared); grows first when no slot is free.
    // Null only when the system is out of memory.
    void* Alloc();
    // Gives an item back. Null is ignored; anything but an item of this pool
    // that is in use is the assertion box.
    void Free(void* item);
    // Adds one chunk; its slots go onto the free list in address order, so
    // the slot at the highest address is handed out first.
    bool Grow();

    int32_t Users = 0;           // GetPool calls that returned this pool
    uint32_t ItemSize = 0;       // as requested
    uint32_t SlotSize = 0;       // WoxSlotSize(ItemSize)
    uint32_t SlotsPerChunk = 0;  // kAllocChunkBytes / SlotSize
    int32_t ChunkCount = 0;
    uint8_t** Chunks = nullptr;  // ChunkCount chunk pointers
    int32_t InUse = 0;           // items handed out
    uint32_t LastAllocated = 0;  // link of the slot handed out most recently
    uint32_t FreeList = 0;       // link of the first free slot

    // The slot header a link names (null for 0).
    sAllocItemHdr* SlotAt(uint32_t link) const;
    // Typed allocation for objects constructed in place by the caller.
    template <class T>
    T* AllocAs() {
        static_assert(alignof(T) <= 8, "pool items are at most 8-byte aligned");
        return static_cast<T*>(Alloc());
    }

private:
    // The link of the slot whose item this is, or 0 for anything else.
    uint32_t LinkOfItem(const void* item) const;
};

class WoxAllocManager {
public:
    // The one manager, created on first use.
    static WoxAllocManager* Instance();
    // Start-up makes a fresh manager: the old one is freed with all its pools
    // and chunks, so no item of it may still be in use.
    static WoxAllocManager* Recreate();

    // The pool for items of `itemSize` bytes: an existing pool of that
    // requested size moves to the front of the list, else a new empty pool
    // is put there. Either way its user count goes up by one.
    WoxAllocPool* GetPool(uint32_t itemSize);

    // Pools from the front (most recently requested) on: First(), then
    // Next(pool) until null.
    WoxAllocPool* First() const;
    WoxAllocPool* Next(const WoxAllocPool* pool) const;
    int PoolCount() const;

    WoxAllocManager();
    ~WoxAllocManager();
    WoxAllocManager(const WoxAllocManager&) = delete;
    WoxAllocManager& operator=(const WoxAllocManager&) = delete;

private:
    WoxPoolLink Sentinel;
    void LinkFront(WoxAllocPool* pool);
};
