// The cosmic set reader (galaxy and system background files) on any bytes,
// read from memory into a set on the null device. A sound file is written
// back and read again: the second write must give the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "astron/cosmic.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/render/dspace.h"

namespace {

DSpace* Space() {
    static DSpace* ds = [] {
        static CVDisk disk;
        disk.Init();
        VDisk = &disk;
        auto* d = new DSpace();
        DSpaceHost host;
        host.Null = true;
        d->Init(host, 0, 64, 64, DM_WINDOW, false, DSpaceSettings());
        return d;
    }();
    return ds;
}

bool ReadInto(CCosmic& set, const void* data, size_t size) {
    CVFile f;
    if (!f.OpenIn(new CVMemorySource(data, uint32_t(size)), "fuzz.bg", nullptr, false, false)) return false;
    const bool ok = set.Read(&f);
    f.Close();
    return ok;
}

std::string Written(const CCosmic& set) {
    const char* path = "/tmp/quarn_cosmic_fuzz.bg";
    CVFile f;
    if (!f.OpenOut(path, nullptr, false, false)) std::abort();
    if (!set.Write(&f) || !f.Close()) std::abort();
    CVFile in;
    std::string bytes;
    if (!in.OpenIn(path, nullptr, false, false, false)) std::abort();
    char buf[4096];
    for (uint32_t n; (n = in.Read(buf, sizeof buf)) > 0;) bytes.append(buf, n);
    in.Close();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    CCosmic set;
    set.DS = Space();
    if (!ReadInto(set, data, size)) return 0;
    const std::string first = Written(set);
    CCosmic again;
    again.DS = set.DS;
    if (!ReadInto(again, first.data(), first.size())) std::abort();
    if (Written(again) != first) std::abort();
    return 0;
}
