// CVFile reading any file content. The first byte chooses how: bit 0
// scrambled (signature "Quarn Saved Game"), bit 1 compressed, bits 2-3 the
// block limit, bit 4 scrambles the content here first (so the fuzzer can
// work on the plain structure of a scrambled file). The rest is the file,
// served from memory. Reads it all, seeks around and reads again. Plain and
// scrambled files are also read from a file descriptor (an in-memory file),
// whole and as views of a part, the way the virtual disk reads an archive.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "basic/files/vfile.h"

namespace {

void ReadAll(CVFile& f) {
    uint8_t buf[3000];
    while (f.Read(buf, sizeof buf)) {
    }
    if (f.Position() > f.Size()) std::abort();
}

void ReadThroughHandle(const std::vector<uint8_t>& file, bool scrambled, uint8_t pick) {
    static int fd = memfd_create("vfile_fuzz", 0);
    if (fd < 0) return;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size())) return;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    CVFile host;
    if (!host.OpenIn(path.c_str(), "Quarn Saved Game", false, scrambled, false)) return;
    uint32_t size = host.Size();
    uint32_t offset = size ? pick % size : 0;
    CVFile view;
    if (view.OpenRange(host, offset, pick * 37u, pick & 1)) {
        if (view.Size() > size - offset) std::abort();
        ReadAll(view);
        view.Seek(view.Size() / 3);
        ReadAll(view);
    }
    host.SetReadLimit(offset + pick);
    host.SetKeepPlain(pick & 2);
    host.Seek(offset);
    ReadAll(host);
    if (host.ReadLimit() && host.Position() > host.ReadLimit()) std::abort();
}

}  // namespace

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
    if (!compressed) ReadThroughHandle(file, scrambled, data[size - 1]);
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
