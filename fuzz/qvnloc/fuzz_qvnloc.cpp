// QvnLoc's text files from outside: the tokenizer over the bytes, then the
// bytes as one file of a text tree, loaded, regenerated and loaded again.
// Reading errors are LocError; anything else (a crash, a sanitizer report,
// a hang) is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "locdb.h"
#include "locfile.h"

namespace {
std::filesystem::path& Root() {
    static std::filesystem::path root;
    return root;
}

void RemoveRoot() {
    std::error_code ec;
    std::filesystem::remove_all(Root(), ec);
}

void Write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}
}  // namespace

// The text tree lives in a folder made once for the process and removed at
// exit: below $TMPDIR when the run gives one, otherwise in memory below
// /dev/shm (a folder on disk costs a disk write for every input), otherwise
// in the folder the run is started in.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = std::getenv("TMPDIR");
    std::error_code ec;
    if (!base || !base[0]) base = std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : ".";
    std::string templ = std::string(base) + "/qvnloc-fuzz-XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    Root() = std::filesystem::absolute(templ);
    std::filesystem::create_directories(Root() / "texts" / "t");
    std::atexit(RemoveRoot);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CTokenFile t;
    t.OpenBytes(bytes, "fuzz");
    std::string token;
    try {
        while (t.NextToken(&token) != kTokEnd) {
        }
    } catch (const LocError&) {
    }
    const std::filesystem::path file = Root() / "texts" / "t" / "f.ini";
    Write(file, bytes);
    CLocDB db;
    try {
        db.Load((Root() / "texts").string());
        CLocFile* f = db.FindFile("/t/f.ini");
        if (!f) std::abort();
        Write(file, CLocDB::FileText(*f, 1.0));
        CLocDB again;
        again.Load((Root() / "texts").string());
    } catch (const LocError&) {
    }
    return 0;
}
