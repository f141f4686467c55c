// QvnLoc's text files from outside: the tokenizer over the bytes, then the
// bytes as one file of a text tree, loaded, regenerated and loaded again.
// Reading errors are LocError; anything else (a crash, a sanitizer report,
// a hang) is a fault.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "locdb.h"
#include "locfile.h"
#include "scratchfolder.h"

namespace {
const std::filesystem::path& Root() { return fuzzsupport::ScratchRoot(); }

void Write(const std::filesystem::path& file, const std::string& bytes) {
    fuzzsupport::WriteScratchFile(file, bytes.data(), bytes.size());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directories(fuzzsupport::ScratchFolder("qvnloc-fuzz") / "texts" / "t");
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
