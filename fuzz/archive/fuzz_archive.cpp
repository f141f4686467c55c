// Archives from outside: the directory reader must refuse damaged
// directories without crashing, and entries must never be read past their
// size. The input is the archive after its signature, unscrambled; the
// harness scrambles it so that the fuzzer works on the directory itself.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "basic/files/vdisk.h"
#include "basic/files/vdiskwriter.h"

namespace {

// The archive lives in an in-memory file, rewritten for each input and
// opened by the disk through its /proc name (its patch archive, the name
// with a 'p' for its last digit, does not exist): nothing touches a file
// system. Loose files are looked up in a folder that cannot exist
// (/proc/self/fdinfo holds only numbers), so every name comes from the
// archive.
struct Archive {
    int fd = -1;
    std::string path;
    Archive() {
        fd = memfd_create("quarn_00.dat", 0);
        if (fd < 0) std::abort();
        path = "/proc/self/fd/" + std::to_string(fd);
        CVDisk::SetCurrentFolder("/proc/self/fdinfo/none");
    }
    void Put(const std::string& bytes) const {
        if (ftruncate(fd, 0) != 0 ||
            pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            std::abort();
    }
};

void Walk(CVDisk& disk, const CVItem& folder, const std::string& prefix, int depth) {
    for (const auto& child : folder.Children) {
        std::string path = prefix + child->Name;
        if (child->Folder) {
            if (depth < 8) Walk(disk, *child, path + "\\", depth + 1);
            continue;
        }
        // Names may repeat (in any case) or hold separators: the entry a
        // name reaches is the one the disk finds.
        const CVItem* item = disk.FindItem(path.c_str());
        if (!item || item->Folder) continue;
        for (bool load : {false, true}) {
            CVReader* r = disk.Open(path.c_str(), nullptr, load, false, nullptr, false, load ? 64 : 0);
            if (!r) continue;
            char buf[512];
            uint32_t total = 0, n;
            while ((n = r->Read(buf, sizeof(buf))) > 0) total += n;
            if (total > item->Size || (load && total > 64)) __builtin_trap();  // read past the entry
            delete r;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Archive archive;
    std::string bytes = "quarn" + std::string(reinterpret_cast<const char*>(data), size);
    ScrambleArchiveBytes(&bytes, 0, bytes.size());
    archive.Put(bytes);
    CVDisk disk;
    if (!disk.Init(archive.path.c_str(), "quarn")) return 0;
    Walk(disk, disk, "", 0);
    if (CVFindData* f = disk.FindFirst("", nullptr, false, false)) {
        int guard = 0;
        while (disk.FindNext(f) && ++guard < 1000) {
        }
        disk.FindClose(f);
    }
    return 0;
}
