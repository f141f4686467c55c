#pragma once
// Memory conventions of the foundation.
//
// Objects of the program start zero-filled: every field that is not set
// explicitly reads as 0, null, false or 0.0. We do not replace the global
// operator new for that; instead every class gives its fields default
// member initialisers (`int Count = 0;`, `Foo* Next = nullptr;`), which
// gives the same guarantee for objects created with new, on the stack or
// as members. ZeroingNew is for raw blocks (C-style records, buffers) that
// must start cleared; release them with ZeroingDelete (a plain free).
// Main thread and worker threads alike may call these.

#include <cstddef>
#include <cstdint>

// Allocates `size` bytes filled with zeros; null on failure. A size of 0
// still returns a unique block.
void* ZeroingNew(size_t size);
// Typed form for plain records: a zero-filled block of sizeof(T) bytes.
template <class T>
T* ZeroingNewRecord() {
    return static_cast<T*>(ZeroingNew(sizeof(T)));
}
// Releases a block from ZeroingNew; null is ignored.
void ZeroingDelete(void* block);

// Bytes currently allocated from the C heap by the whole program (blocks in
// use, including large mapped ones), clamped to the int32 range. The memory
// usage log reads it.
int32_t GetHeapUsage();
// The figure GetHeapUsage gives for the heap's counters: bytes in ordinary
// blocks in use plus bytes in large mapped blocks, clamped to the int32 range.
int32_t HeapUsageFromCounts(size_t inUse, size_t mapped);
