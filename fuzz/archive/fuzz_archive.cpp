// Archives from outside: the directory reader must refuse damaged
// directories without crashing, and entries must never be read past their
// size. The input is the archive after its signature, unscrambled; the
// harness scrambles it so that the fuzzer works on the directory itself.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "basic/files/vdisk.h"
#include "basic/files/vdiskwriter.h"

namespace {

std::filesystem::path root;

void RemoveRoot() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

struct Paths {
    std::filesystem::path loose, archive;
    Paths() {
        root = std::filesystem::temp_directory_path() / ("quarn-fuzz-arc-" + std::to_string(getpid()));
        std::atexit(RemoveRoot);
        loose = root / "loose";
        std::filesystem::create_directories(loose);
        archive = root / "quarn_00.dat";
        CVDisk::SetCurrentFolder(loose.c_str());  // empty: every name comes from the archive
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
    static Paths paths;
    std::string bytes = "quarn" + std::string(reinterpret_cast<const char*>(data), size);
    ScrambleArchiveBytes(&bytes, 0, bytes.size());
    {
        std::ofstream out(paths.archive, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    CVDisk disk;
    if (!disk.Init(paths.archive.c_str(), "quarn")) return 0;
    Walk(disk, disk, "", 0);
    if (CVFindData* f = disk.FindFirst("", nullptr, false, false)) {
        int guard = 0;
        while (disk.FindNext(f) && ++guard < 1000) {
        }
        disk.FindClose(f);
    }
    return 0;
}
