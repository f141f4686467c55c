#include "basic/core/memory.h"

#include <malloc.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QUARN_ASAN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARN_ASAN_HEAP 1
#endif
#endif

#ifdef QUARN_ASAN_HEAP
// Part of the sanitizer runtime (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

void* ZeroingNew(size_t size) { return std::calloc(size ? size : 1, 1); }

void ZeroingDelete(void* block) { std::free(block); }

int32_t HeapUsageFromCounts(size_t inUse, size_t mapped) {
    constexpr size_t kMax = INT32_MAX;
    if (inUse >= kMax || mapped >= kMax - inUse) return INT32_MAX;
    return static_cast<int32_t>(inUse + mapped);
}

int32_t GetHeapUsage() {
#ifdef QUARN_ASAN_HEAP
    // Under AddressSanitizer the C heap is the sanitizer's own allocator.
    return HeapUsageFromCounts(__sanitizer_get_current_allocated_bytes(), 0);
#else
    struct mallinfo2 info = mallinfo2();
    return HeapUsageFromCounts(info.uordblks, info.hblkhd);
#endif
}
