// Block codec throughput on a save-like buffer, beside zlib (levels 1 and
// 6) and memcpy on the same bytes. Each benchmark reports bytes per second
// and, for the compressors, "ratio" = compressed size / input size; at the
// end the throughputs are printed relative to zlib and memcpy, from the
// medians when repetitions are asked for (--benchmark_repetitions=3; add
// --benchmark_enable_random_interleaving=true on a busy machine).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "basic/files/codec.h"
#include "platform/random.h"

namespace {

// Each codec, zlib and memcpy iteration handles these same 5,242,880 bytes, so their rates can be
// divided by one another directly.
constexpr size_t kSize = 5 * 1024 * 1024;

// Keyword text with numbers and repeated structures, as a save game holds.
const std::vector<uint8_t>& SaveLike() {
    // The buffer is built by the first benchmark that asks for it and then shared read-only.
    // Callers fetch it before their timed loop, so generation is never measured.
    static const std::vector<uint8_t> data = [] {
        static const char* const kinds[] = {"SHIP", "STATION", "FLEET", "PLANET", "ORDER", "CARGO"};
        static const char* const names[] = {"Vessel", "Outpost", "Hammer", "Dawn", "Ridge", "Corvus", "Tide"};
        Rand15Seed(2024);
        std::string s;
        // The loop stops only after a whole record, so the text can run past kSize; the extra 256
        // bytes take that last record without another reallocation.
        s.reserve(kSize + 256);
        char line[256];
        while (s.size() < kSize) {
            int kind = Rand15() % 6;
            std::snprintf(line, sizeof line,
                          "%s %d \"%s %d\"\r\n{\r\n    POS %.3f %.3f %.3f\r\n    HULL %d SHIELD %d\r\n    OWNER %d"
                          " FLAGS 0x%04X\r\n}\r\n",
                          kinds[kind], Rand15(), names[Rand15() % 7], Rand15() % 40, Rand15() / 7.0, Rand15() / 3.0,
                          -Rand15() / 11.0, Rand15() % 101, Rand15() % 101, Rand15() % 8, Rand15() & 0x0F0F);
            s += line;
            // Binary records between the text, as saves mix both.
            for (int i = 0; i < 16; ++i) s.push_back(static_cast<char>(i < 8 ? Rand15() % 4 : 0));
        }
        // Cuts the last record wherever it stands, so that the size is exactly kSize.
        s.resize(kSize);
        return std::vector<uint8_t>(s.begin(), s.end());
    }();
    return data;
}

// Rates count uncompressed bytes, also when decompressing. A compressed size of 0 means there is
// no ratio to report; 1,310,720 would give 0.25.
void Throughput(benchmark::State& state, size_t compressed) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kSize));
    if (compressed) state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(kSize);
}

// The work area and output are allocated before the loop, leaving only BlockCompress in the
// measured time.
void BM_CodecCompress(benchmark::State& state) {
    const auto& in = SaveLike();
    std::vector<uint8_t> out(kSize + kBlockCompressSlack);
    auto work = std::make_unique<BlockCodecWork>();
    uint32_t n = 0;
    for (auto _ : state) {
        n = BlockCompress(*work, in.data(), kSize, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    Throughput(state, n);
}

// The block is compressed once, untimed, and each iteration then unpacks that same block.
void BM_CodecDecompress(benchmark::State& state) {
    const auto& in = SaveLike();
    std::vector<uint8_t> block(kSize + kBlockCompressSlack), out(kSize);
    auto work = std::make_unique<BlockCodecWork>();
    uint32_t n = BlockCompress(*work, in.data(), kSize, block.data());
    for (auto _ : state) {
        uint32_t produced = 0;
        // A short result counts as a failure too, since the rate assumes that kSize bytes were
        // produced.
        if (!BlockDecompress(*work, block.data(), n, out.data(), kSize, &produced) || produced != kSize)
            state.SkipWithError("decompression failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Comparing the contents after the loop keeps the check out of the timing; it sees the output
    // of the last iteration.
    if (std::memcmp(out.data(), in.data(), kSize) != 0) state.SkipWithError("round trip differs");
    Throughput(state, 0);
}

// range(0) is the zlib level. compress2 sets up and frees its deflate state inside each call, so
// that cost is timed, while the codec's work area is reused.
void BM_ZlibCompress(benchmark::State& state) {
    const auto& in = SaveLike();
    // compressBound is zlib's worst case for this input size, so the output cannot run out of
    // room.
    uLongf cap = compressBound(kSize);
    std::vector<uint8_t> out(cap);
    uLongf n = 0;
    for (auto _ : state) {
        // compress2 takes the capacity in n and returns the compressed size there. Without this
        // reset the second iteration would offer only the first one's result as room.
        n = cap;
        compress2(out.data(), &n, in.data(), kSize, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(out.data());
    }
    Throughput(state, n);
}

// The level only selects how the stream was made before the loop; inflating has no level of its
// own.
void BM_ZlibDecompress(benchmark::State& state) {
    const auto& in = SaveLike();
    uLongf cap = compressBound(kSize);
    std::vector<uint8_t> block(cap), out(kSize);
    uLongf n = cap;
    compress2(block.data(), &n, in.data(), kSize, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Also an in-out value: room available going in, bytes written coming out.
        uLongf produced = kSize;
        if (uncompress(out.data(), &produced, block.data(), n) != Z_OK) state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(out.data());
    }
    Throughput(state, 0);
}

void BM_Memcpy(benchmark::State& state) {
    const auto& in = SaveLike();
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), kSize);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped as a
        // dead store.
        benchmark::ClobberMemory();
    }
    Throughput(state, 0);
}

BENCHMARK(BM_CodecCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CodecDecompress)->Unit(benchmark::kMillisecond);
// Each Arg is appended to the reported name, giving BM_ZlibCompress/1 and BM_ZlibCompress/6. The
// ratio table in main looks results up by these strings, so change both together.
BENCHMARK(BM_ZlibCompress)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDecompress)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    using bench_support::RatioLine;
    // The counter that SetBytesProcessed fills. As a rate it grows with speed, so a ratio of 2
    // means the codec is twice as fast.
    const char* rate = "bytes_per_second";
    return bench_support::RunWithRatios(
        argc, argv, "Throughput ratios (higher is faster for the codec)",
        {
            {"compress / zlib level 1", "BM_CodecCompress", "BM_ZlibCompress/1", rate, ">= 2"},
            {"compress / zlib level 6", "BM_CodecCompress", "BM_ZlibCompress/6", rate, ""},
            {"compress / memcpy", "BM_CodecCompress", "BM_Memcpy", rate, ""},
            {"decompress / zlib inflate (level 1 stream)", "BM_CodecDecompress", "BM_ZlibDecompress/1", rate, ">= 2"},
            {"decompress / zlib inflate (level 6 stream)", "BM_CodecDecompress", "BM_ZlibDecompress/6", rate, ""},
            {"decompress / memcpy", "BM_CodecDecompress", "BM_Memcpy", rate, ""},
        });
}
