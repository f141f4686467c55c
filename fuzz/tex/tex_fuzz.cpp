// The ".tex" reader on any bytes, parsed from memory. The first byte picks
// the texture quality (bits 0-1) and the pool (bit 2: default, filled
// through a copy); the rest is the file. The layout is read and checked,
// then the whole loader runs on a device that keeps textures in memory
// (the null device), copying the levels into the device texture, so a
// level or extra block read past the file or written past a level is a
// sanitizer report.
#include <cstdint>
#include <cstdlib>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/texformats.h"
#include "basic/files/vreader.h"

namespace {

DSpace* Space() {
    static DSpace* ds = [] {
        auto* d = new DSpace();
        DSpaceHost host;
        host.Null = true;
        host.NullCaps.maxTextureWidth = host.NullCaps.maxTextureHeight = 1024;
        d->Init(host, 0, 64, 64, DM_WINDOW, false, DSpaceSettings());
        return d;
    }();
    return ds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 22)) return 0;
    DSpace* ds = Space();
    ds->TexQuality = data[0] & 3;
    const uint32_t pool = (data[0] & 4) ? GFXPOOL_DEFAULT : GFXPOOL_MANAGED;
    CVReader r;
    if (!r.OpenMemory("fuzz.tex", data + 1, size - 1)) return 0;
    auto* layout = new TexFileLayout;
    const bool ok = TexReadLayout(r, "fuzz", layout);
    if (ok) {
        // Every level record lies inside the file.
        for (int f = 0; f < TEX_FORMAT_COUNT; ++f)
            for (int l = 0; l < layout->Header.Chains[f].Levels; ++l) {
                const TexLevelRecord& rec = layout->Levels[f][l];
                if (uint64_t(rec.DataOffset) + uint64_t(rec.Rows) * rec.RowBytes > size - 1) std::abort();
            }
    }
    delete layout;
    DTexture* t = DTexture::FromReader(ds, "fuzz", r, pool);
    if (t) {
        if (!ok) std::abort();  // the loader took a file the layout check refused
        if (t->ExtraSize > size) std::abort();
        t->Destroy();
    }
    return 0;
}
