/*
 * Steps two separate generator states through one shared lock-free function, so drawing from one
 * never moves the other.
 */
#include "platform/random.h"

#include <atomic>

namespace {
std::atomic<uint32_t> state{1};
std::atomic<uint32_t> visualState{1};

int Next(std::atomic<uint32_t>& st) {
    uint32_t s = st.load(std::memory_order_relaxed);
    uint32_t next;
    // A failed exchange reloads s, so the step is redone from the newest state.
    do {
        next = s * 214013u + 2531011u;
    } while (!st.compare_exchange_weak(s, next, std::memory_order_relaxed));
    // State 1 steps to 2745024, which gives 41.
    return static_cast<int>((next >> 16) & 0x7FFF);
}
}  // namespace

void Rand15Seed(uint32_t seed) { state.store(seed, std::memory_order_relaxed); }

int Rand15() { return Next(state); }
int VisualRand15() { return Next(visualState); }

uint32_t Rand15State() { return state.load(std::memory_order_relaxed); }
void Rand15SetState(uint32_t s) { state.store(s, std::memory_order_relaxed); }
void VisualRand15SetState(uint32_t s) { visualState.store(s, std::memory_order_relaxed); }
