#pragma once
// Fixed-size block pools: one pool per item size, handing out items in a
// few pointer moves and growing by one chunk of about 10 KB at a time
// (particles use them). Pools and their chunks live until the program ends;
// items must go back to the pool they came from. Freeing an item twice, or
// a pointer the pool never gave out, ends the program with an assertion box.
// Not thread-safe: main thread only.
//
// Every slot is a header followed by the item. The header is 16 bytes on
// our 64-bit build: an 8-byte link (next free slot while free, the previous
// allocation while in use), 4 bytes of padding and the 4-byte mark directly
// before the item (0x19690212 free, 0x42424242 in use). A slot is the item
// size rounded up to a multiple of 4 plus the header; a chunk holds
// 10240 / slot size slots.

#include <cstdint>

struct sAllocItemHdr {
    sAllocItemHdr* Link;
    uint32_t Pad;
    uint32_t Mark;
};
static_assert(sizeof(sAllocItemHdr) == 16, "slot header size");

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

    int32_t Users = 0;            // GetPool calls that returned this pool
    uint32_t ItemSize = 0;        // as requested
    uint32_t SlotSize = 0;        // WoxSlotSize(ItemSize)
    uint32_t SlotsPerChunk = 0;   // kAllocChunkBytes / SlotSize
    int32_t ChunkCount = 0;
    uint8_t** Chunks = nullptr;   // ChunkCount chunk pointers
    int32_t InUse = 0;            // items handed out
    sAllocItemHdr* LastAllocated = nullptr;
    sAllocItemHdr* FreeList = nullptr;

private:
    bool IsSlotItem(const void* item) const;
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
