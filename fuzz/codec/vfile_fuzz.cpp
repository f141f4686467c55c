// CVFile reading any file content. The first byte chooses how: bit 0
// scrambled (signature "Quarn Saved Game"), bit 1 compressed, bits 2-3 the
// block limit, bit 4 scrambles the content here first (so the fuzzer can
// work on the plain structure of a scrambled file). The rest is the file,
// served from memory. Reads it all, seeks around and reads again.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "basic/vfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 22)) return 0;
    uint8_t mode = data[0];
    bool scrambled = mode & 1;
    bool compressed = mode & 2;
    uint32_t maxBlocks = (mode >> 2) & 3;
    std::vector<uint8_t> file(data + 1, data + size);
    if (mode & 16) {
        // Scramble as a writer would: the whole file, or the block payloads
        // only (headers are read as they are) when compressed.
        uint8_t key = kScrambleStartKey;
        if (!compressed) {
            for (auto& b : file) b ^= key, key = static_cast<uint8_t>(key + kScrambleKeyStep);
        } else {
            size_t at = 0;
            while (at + 12 <= file.size()) {
                uint32_t c = file[at + 8] | (file[at + 9] << 8) | (file[at + 10] << 16) |
                             (static_cast<uint32_t>(file[at + 11]) << 24);
                at += 12;
                for (size_t i = 0; i < c && at < file.size(); ++i, ++at)
                    file[at] ^= key, key = static_cast<uint8_t>(key + kScrambleKeyStep);
            }
        }
    }
    CVFile f;
    auto* source = new CVMemorySource(file.data(), static_cast<uint32_t>(file.size()));
    if (!f.OpenIn(source, "fuzz", "Quarn Saved Game", scrambled, compressed, maxBlocks)) {
        if (f.IsOpen()) std::abort();
        return 0;
    }
    uint8_t buf[4096];
    uint32_t total = 0;
    while (uint32_t n = f.Read(buf, sizeof buf)) total += n;
    if (f.Position() > f.Size()) std::abort();
    const uint32_t positions[] = {0, 1, f.Size() / 2, f.Size() - 1, f.Size(), 0xFFFFFFFFu};
    for (uint32_t pos : positions) {
        f.Seek(pos);
        if (f.Position() > f.Size()) std::abort();
        f.Read(buf, 100);
    }
    (void)total;
    return 0;
}
