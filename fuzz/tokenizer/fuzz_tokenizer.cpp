// Keyword text from outside: every token kind, the typed reads, includes
// and named constants. Input errors leave through the hook instead of ending
// the run; anything else (a crash, a sanitizer report, a hang) is a fault.
//
// The first byte chooses what is read; the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "basic/core/common.h"
#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"

namespace {

struct InputErrorSeen {};

std::filesystem::path& Root() {
    static std::filesystem::path root;
    return root;
}

void RemoveRoot() {
    std::error_code ec;
    std::filesystem::remove_all(Root(), ec);
}

void Throw(const char*, const char*) { throw InputErrorSeen{}; }

CVDisk* Disk() {
    static CVDisk* disk = [] {
        // A small folder for includes: one file, and a file including itself.
        std::filesystem::path root = std::filesystem::temp_directory_path() / ("quarn-fuzz-tok-" + std::to_string(getpid()));
        std::filesystem::create_directories(root);
        Root() = root;
        std::atexit(RemoveRoot);
        std::ofstream(root / "a.ini") << "A 1 #SPEED \"s\"\r\n";
        std::ofstream(root / "self.ini") << "#include \"self.ini\"";
        CVDisk::SetCurrentFolder(root.c_str());
        auto* d = new CVDisk;
        d->Init();
        AddConstant("SPEED", 3.0f);
        AddConstant("HALF", 0.5f);
        SetInputErrorHook(Throw);
        return d;
    }();
    return disk;
}

void ReadTyped(CVReader& r, uint8_t mode) {
    char buf[TOKEN_BUFFER_SIZE];
    Vector3 v;
    float c[4];
    Matrix4 m;
    uint8_t bytes[16];
    uint8_t flags[64];
    int32_t values[8];
    int32_t count = 0;
    char big[4096];
    for (int i = 0; i < 64; ++i) {
        switch ((mode + i) % 15) {
            case 0: r.ReadIdentifier(buf, nullptr, true); break;
            case 1: r.ReadInteger(true); break;
            case 2: r.ReadFloat(); break;
            case 3: r.ReadString(buf, true); break;
            case 4: r.ReadVector(&v, true, true); break;
            case 5: r.ReadAngles(&v, false); break;
            case 6: r.ReadRGBA(c, true); break;
            case 7: r.ReadMatrix(&m); break;
            case 8: r.ReadPaletteColor(c); break;
            case 9: r.ReadHexBytes(bytes, sizeof(bytes)); break;
            case 10: r.ReadIdSet(flags, 0, 64); break;
            case 11: count = 0; r.ReadIntList(values, &count, 8, -100, 100); break;
            case 12: r.ReadLocalized(buf); break;
            case 13: r.ReadUntilTerminator(big, sizeof(big), "END"); break;
            case 14: r.ReadSymbolIf(";/<x"[i % 4]); break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CVDisk* disk = Disk();
    uint8_t mode = data[0];
    CVReader r(disk);
    r.OpenMemory("fuzz.ini", data + 1, size - 1);
    SetLanguageCodePage(mode & 7);
    try {
        if (mode < 128) {
            char buf[TOKEN_BUFFER_SIZE];
            bool raw = (mode & 1) != 0;
            for (int i = 0; i < 100000; ++i) {
                if (r.NextToken(buf, raw) == TOKEN_END) break;
                if ((mode & 2) && i % 3 == 0) {
                    r.UnreadToken();
                    r.NextToken(buf, !raw);
                }
            }
        } else {
            ReadTyped(r, mode);
        }
    } catch (const InputErrorSeen&) {
    }
    return 0;
}
