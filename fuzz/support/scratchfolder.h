#pragma once
// The folder of a fuzz target whose reader takes files from a folder: made
// once for the process and removed at exit, below $TMPDIR when the run
// gives one, otherwise in memory below /dev/shm (a folder on disk costs a
// disk write for every input), otherwise in the folder the run is started
// in. Never a fixed path.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzsupport {

inline std::filesystem::path& ScratchRoot() {
    static std::filesystem::path root;
    return root;
}

inline void RemoveScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(ScratchRoot(), ec);
}

// Makes the folder (once); `stem` names it.
inline const std::filesystem::path& ScratchFolder(const char* stem) {
    if (ScratchRoot().empty()) {
        const char* base = std::getenv("TMPDIR");
        std::error_code ec;
        if (!base || !base[0]) base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : ".";
        std::string templ = std::string(base) + "/" + stem + "-XXXXXX";
        if (!mkdtemp(templ.data())) std::abort();
        ScratchRoot() = std::filesystem::absolute(templ);
        std::atexit(RemoveScratchFolder);
    }
    return ScratchRoot();
}

inline void WriteScratchFile(const std::filesystem::path& file, const void* data, size_t size) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzzsupport
