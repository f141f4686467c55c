#pragma once
// The save-block benchmarks: a block written and read back with input errors
// thrown, and their reference, a file's bytes read back and the same number
// of bytes written in one go and read back through the game's reader.
// Header-only, no target.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"

namespace bench_support {

inline std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

// Thrown by the input-error hook while a block is read back.
struct BlockInputError {};
inline void ThrowBlockInputError(const char*, const char*) { throw BlockInputError{}; }

// Each iteration `write()` (the block's size, 0 on failure) then `read(bytes)`
// over the file at `path` (false on failure); `items` per block for the
// per-item counter.
template <class W, class R>
void RunBlockWriteAndRead(benchmark::State& state, const std::string& path, int items, const char* failure, W write,
                          R read) {
    SetInputErrorHook(ThrowBlockInputError);
    uint32_t size = 0;
    for (auto _ : state) {
        size = write();
        bool ok = false;
        try {
            ok = size != 0 && read(FileBytes(path));
        } catch (const BlockInputError&) {
        }
        if (!ok) {
            state.SkipWithError(failure);
            break;
        }
    }
    SetInputErrorHook(nullptr);
    state.counters["bytes"] = double(size);
    state.counters["bytes_per_ship"] = double(size) / items;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// `size` bytes written to `path` and read back into a reader, each iteration.
inline void RunPlainWriteAndRead(benchmark::State& state, const std::string& path, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 31);
    for (auto _ : state) {
        CVFile f;
        if (!f.OpenOut(path.c_str(), nullptr, false, false) || !f.Write(bytes.data(), size) || !f.Close()) {
            state.SkipWithError("the plain file did not write");
            break;
        }
        const std::vector<uint8_t> back = FileBytes(path);
        CVReader r;
        if (back.size() != size || !r.OpenMemory("plain.sav", back.data(), back.size())) {
            state.SkipWithError("the plain file did not read");
            break;
        }
        benchmark::DoNotOptimize(r.Data());
    }
    state.counters["bytes"] = double(size);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

}  // namespace bench_support
