// A host frame's wire work, beside the plain memory operations a frame could
// not do with less: the state delta of the 10604-byte settings block with
// 1 % of its bytes changed (scattered) beside memcmp of the block, sealing a
// bundle of 60 KB of battle records beside memcpy of those bytes, and the
// two together beside memcmp plus memcpy. Bytes per second; the ratio lines
// at the end (--benchmark_repetitions=3 for medians).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "support/ratios.h"
#include "net/bundle.h"
#include "net/mpsettings.h"
#include "platform/random.h"

namespace {

constexpr size_t kBlock = kMPGameSettingsSize;
constexpr size_t kRecord = 191;   // the largest battle record (1211)
constexpr size_t kRecords = 320;  // 320 x 192 bytes = 61,440 bytes in the bundle

struct Blocks {
    std::vector<uint8_t> a, b;  // b differs from a in 1 % of its bytes
};

const Blocks& TwoBlocks() {
    static const Blocks blocks = [] {
        Blocks s;
        Rand15Seed(65);
        s.a.resize(kBlock);
        for (uint8_t& v : s.a) v = static_cast<uint8_t>(Rand15());
        s.b = s.a;
        size_t changed = 0;
        while (changed < kBlock / 100) {
            size_t at = static_cast<size_t>(Rand15()) * kBlock / 32768;
            if (s.b[at] != s.a[at]) continue;
            s.b[at] = static_cast<uint8_t>(s.a[at] ^ 0x5A);
            ++changed;
        }
        return s;
    }();
    return blocks;
}

const std::vector<std::vector<uint8_t>>& Records() {
    static const std::vector<std::vector<uint8_t>> records = [] {
        std::vector<std::vector<uint8_t>> r(kRecords, std::vector<uint8_t>(kRecord));
        for (size_t i = 0; i < kRecords; ++i) {
            r[i][0] = 0xBB;  // 1211
            r[i][1] = 0x04;
            for (size_t j = 2; j < kRecord; ++j) r[i][j] = static_cast<uint8_t>(i * 31 + j);
        }
        return r;
    }();
    return records;
}

// One frame's delta: every other iteration the block changes back, so each
// one finds the same 1 % of bytes changed against its shadow.
size_t Delta(const Blocks& s, std::vector<uint8_t>& shadow, bool odd, MsgBundle& bundle) {
    const std::vector<uint8_t>& block = odd ? s.a : s.b;
    return SendStateDelta(block.data(), shadow.data(), kBlock, bundle);
}

void SealRecords(MsgBundle& bundle) {
    for (const auto& r : Records()) bundle.Append(r.data(), r.size());
    bundle.Seal();
}

void BM_StateDelta(benchmark::State& state) {
    const Blocks& s = TwoBlocks();
    std::vector<uint8_t> shadow = s.a;
    MsgBundle bundle;
    bool odd = false;
    size_t runs = 0;
    for (auto _ : state) {
        bundle.Reset();
        runs += Delta(s, shadow, odd, bundle);
        odd = !odd;
        benchmark::DoNotOptimize(bundle.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
    state.counters["runs"] = static_cast<double>(runs) / static_cast<double>(state.iterations());
}

void BM_Memcmp(benchmark::State& state) {
    const Blocks& s = TwoBlocks();
    std::vector<uint8_t> copy = s.a;  // equal bytes: memcmp reads them all
    for (auto _ : state) {
        int r = std::memcmp(s.a.data(), copy.data(), kBlock);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
}

void BM_SealBundle(benchmark::State& state) {
    MsgBundle bundle;
    size_t bytes = 0;
    for (auto _ : state) {
        bundle.Reset();
        SealRecords(bundle);
        bytes += bundle.Length();
        benchmark::DoNotOptimize(bundle.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_Memcpy(benchmark::State& state) {
    const size_t n = kRecords * (kRecord + 1);
    std::vector<uint8_t> from(n, 7), to(n);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// The host's frame: the delta runs and the battle records into the one
// reliable bundle, sealed.
void BM_HostFrame(benchmark::State& state) {
    const Blocks& s = TwoBlocks();
    std::vector<uint8_t> shadow = s.a;
    MsgBundle bundle;
    bool odd = false;
    for (auto _ : state) {
        bundle.Reset();
        Delta(s, shadow, odd, bundle);
        odd = !odd;
        SealRecords(bundle);
        benchmark::DoNotOptimize(bundle.Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (kBlock + kRecords * (kRecord + 1))));
}

void BM_MemcmpMemcpy(benchmark::State& state) {
    const Blocks& s = TwoBlocks();
    std::vector<uint8_t> copy = s.a;
    const size_t n = kRecords * (kRecord + 1);
    std::vector<uint8_t> from(n, 7), to(n);
    for (auto _ : state) {
        int r = std::memcmp(s.a.data(), copy.data(), kBlock);
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (kBlock + n)));
}

BENCHMARK(BM_StateDelta);
BENCHMARK(BM_Memcmp);
BENCHMARK(BM_SealBundle);
BENCHMARK(BM_Memcpy);
BENCHMARK(BM_HostFrame);
BENCHMARK(BM_MemcmpMemcpy);

}  // namespace

int main(int argc, char** argv) {
    const char* rate = "bytes_per_second";
    return bench_support::RunWithRatios(
        argc, argv, "Throughput ratios of the host's wire work (higher is faster)",
        {
            {"state delta (1 % changed) / memcmp", "BM_StateDelta", "BM_Memcmp", rate, ""},
            {"seal 60 KB bundle / memcpy", "BM_SealBundle", "BM_Memcpy", rate, ""},
            {"host frame / memcmp + memcpy", "BM_HostFrame", "BM_MemcmpMemcpy", rate, ""},
        });
}
