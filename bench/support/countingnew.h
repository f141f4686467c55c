#pragma once
// Counts every allocation of a benchmark program: include it in exactly one
// source file of the program (it replaces the global operator new and
// delete) and read CountedAllocations() before and after the measured work.
// Benchmarks only: tests never read allocator figures.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench_support {
inline std::atomic<uint64_t> gCountedAllocations{0};
inline uint64_t CountedAllocations() { return gCountedAllocations.load(); }
}  // namespace bench_support

void* operator new(size_t size) {
    ++bench_support::gCountedAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++bench_support::gCountedAllocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
