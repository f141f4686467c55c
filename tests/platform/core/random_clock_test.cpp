/*
 * Checks the 15-bit random generator against a separately written formula and known values, and
 * the clock in both its faked and real modes. Generator state and clock mode are shared by the
 * whole process, so tests seed or set them first, and the clock tests switch back to real time at
 * the end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/random.h"

namespace {

// The classic run-time generator written out independently: 64-bit
// arithmetic reduced modulo 2^32.
std::vector<int> ReferenceSequence(uint64_t seed, int count) {
    std::vector<int> out;
    uint64_t s = seed;
    for (int i = 0; i < count; ++i) {
        // The state stays below 2^32, so the product fits easily in 64 bits. Seed 1 gives 2745024,
        // and dividing by 65536 yields 41, the first value expected below.
        s = (s * 214013 + 2531011) % 4294967296ull;
        out.push_back(static_cast<int>((s / 65536) % 32768));
    }
    return out;
}

// Advances the shared main sequence by count steps, so successive calls continue from one another.
std::vector<int> Draw(int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(Rand15());
    return out;
}

TEST(Rand15Test, SeededSequencesFollowTheRunTimeFormula) {
    // The large seeds exercise the wrap at 2^32. The top state bit never reaches the output, so
    // 0x80000000 yields the same values as 0.
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu, 0x80000000u}) {
        Rand15Seed(seed);
        EXPECT_EQ(Draw(50), ReferenceSequence(seed, 50)) << "seed " << seed;
    }
}

TEST(Rand15Test, SeedOneGivesTheWellKnownFirstValues) {
    Rand15Seed(1);
    // Fixed numbers, so a mistake made in both the generator and ReferenceSequence would still
    // show.
    EXPECT_EQ(Draw(5), (std::vector<int>{41, 18467, 6334, 26500, 19169}));
}

TEST(Rand15Test, UnseededStartsLikeSeedOne) {
    // The default style may fork with the state earlier tests left behind; this one starts the
    // binary again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, untouched state
    EXPECT_EXIT(
        {
            int first = Rand15();
            _exit(first == 41 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Rand15Test, ValuesCoverFifteenBitsOnly) {
    Rand15Seed(777);
    int lo = kRand15Max, hi = 0;
    // With 32768 possible values, about 98 draws fall into each 16-value end range, and the fixed
    // seed makes the outcome repeatable.
    for (int i = 0; i < 200000; ++i) {
        int v = Rand15();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, kRand15Max);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 16);
    EXPECT_GT(hi, kRand15Max - 16);
}

TEST(Rand15Test, StateSaveAndRestoreRepeatsTheSequence) {
    Rand15Seed(99);
    // Moves off the seed, so the saved state is one from mid-sequence.
    Draw(7);
    uint32_t saved = Rand15State();
    std::vector<int> first = Draw(10);
    Rand15SetState(saved);
    EXPECT_EQ(Draw(10), first);
}

// The shown-only sequence put at a state goes on from it by the same
// formula, and the main sequence goes on as if nothing had happened.
TEST(Rand15Test, VisualSequenceSetToAStateLeavesTheMainOneAlone) {
    Rand15Seed(5);
    VisualRand15SetState(1234);
    std::vector<int> visual;
    for (int i = 0; i < 20; ++i) visual.push_back(VisualRand15());
    EXPECT_EQ(visual, ReferenceSequence(1234, 20));
    // Starts at the first value for seed 5, although twenty visual draws came in between.
    EXPECT_EQ(Draw(5), ReferenceSequence(5, 5));
}

TEST(PerfClock, FakeClockDrivesBothUnits) {
    ClockSetFake(5'000'000);
    EXPECT_TRUE(ClockIsFake());
    EXPECT_EQ(ClockMicroseconds(), 5'000'000);
    EXPECT_EQ(ClockMilliseconds(), 5000u);
    // Multiplying before dividing keeps the precision and makes the check independent of the
    // counter's frequency.
    EXPECT_EQ(ClockPerfCounter() * 1000 / ClockPerfFrequency(), 5000);
    ClockAdvanceFake(1'999);
    EXPECT_EQ(ClockMicroseconds(), 5'001'999);
    // Milliseconds are cut, not rounded: 5001999 microseconds give 5001.
    EXPECT_EQ(ClockMilliseconds(), 5001u);
    ClockUseReal();
    EXPECT_FALSE(ClockIsFake());
}

TEST(PerfClock, MillisecondsWrapLikeATickCounter) {
    // This is 2^32 + 7 milliseconds, of which a 32-bit counter keeps 7. The 64-bit one is needed
    // for the shift by 32.
    ClockSetFake((int64_t{1} << 32) * 1000 + 7000);
    EXPECT_EQ(ClockMilliseconds(), 7u);
    ClockUseReal();
}

TEST(PerfClock, RealClockIsMonotonicAndAgreesInUnits) {
    ClockUseReal();
    int64_t a = ClockMicroseconds();
    int64_t prev = a;
    for (int i = 0; i < 1000; ++i) {
        int64_t t = ClockMicroseconds();
        // Equal readings are allowed, as two calls can fall within the same microsecond.
        ASSERT_GE(t, prev);
        prev = t;
    }
    uint32_t ms = ClockMilliseconds();
    int64_t us = ClockMicroseconds();
    EXPECT_LE(static_cast<int64_t>(ms), us / 1000 + 1);
    EXPECT_GE(static_cast<int64_t>(ms) + 1000, us / 1000);  // same source, not another epoch
}

}  // namespace
