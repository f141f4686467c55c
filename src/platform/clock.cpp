/*
 * Reads monotonic time from the system, or a value set by hand once the fake is on. The
 * millisecond clock and the performance counter both go through ClockMicroseconds, so the fake
 * reaches them too, while processor time bypasses it.
 */
#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<bool> fakeOn{false};
std::atomic<int64_t> fakeNow{0};
}  // namespace

int64_t ClockMicroseconds() {
    if (fakeOn.load(std::memory_order_acquire)) return fakeNow.load(std::memory_order_acquire);
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t ClockProcessMicroseconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

uint32_t ClockMilliseconds() { return static_cast<uint32_t>(ClockMicroseconds() / 1000); }

int64_t ClockPerfCounter() { return ClockMicroseconds(); }
int64_t ClockPerfFrequency() { return 1000000; }

void ClockSetFake(int64_t microseconds) {
    // The time is stored before the flag, so a thread that sees the fake switched on also sees its
    // time.
    fakeNow.store(microseconds, std::memory_order_release);
    fakeOn.store(true, std::memory_order_release);
}

void ClockAdvanceFake(int64_t microseconds) { fakeNow.fetch_add(microseconds, std::memory_order_acq_rel); }

void ClockUseReal() { fakeOn.store(false, std::memory_order_release); }

bool ClockIsFake() { return fakeOn.load(std::memory_order_acquire); }
