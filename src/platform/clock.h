#pragma once
// The performance clock: monotonic time since an arbitrary start, in
// microseconds (frame timing) and milliseconds (load-time stopwatch,
// timeouts). Tests replace it with a fake clock they advance by hand; the
// fake covers both units. Any thread may read the clock; the fake is set
// by the test's main thread.

#include <cstdint>

int64_t ClockMicroseconds();
// Milliseconds, wrapping at 2^32 like a tick counter.
uint32_t ClockMilliseconds();

// Processor time the process has used so far, all its threads together,
// in microseconds (the real one even while the fake clock is on).
int64_t ClockProcessMicroseconds();

// The performance counter and its ticks per second (1 000 000: the counter
// is ClockMicroseconds).
int64_t ClockPerfCounter();
int64_t ClockPerfFrequency();

// Fake clock for tests: from now on the clock reads `microseconds` until it
// is set again, advanced, or the real clock is restored.
void ClockSetFake(int64_t microseconds);
void ClockAdvanceFake(int64_t microseconds);
void ClockUseReal();
bool ClockIsFake();
