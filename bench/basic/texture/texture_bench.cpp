// Loading a 2048 x 2048 DXT5 texture with its eleven smaller levels into the
// device (virtual disk, layout check, level copies, upload) against the
// least a loader must do: read the file in one go and upload the top level
// once. Read the pair as a ratio. The device draws through a headless GL
// context when one can be made, else it is the null device (memory only).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/texformats.h"
#include "gl/glcontext.h"
#include "support/ratios.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSide = 2048;
constexpr int kLevels = 12;

struct Fixture {
    fs::path root, file;
    uint64_t bytes = 0;
    uint32_t topOffset = 0;  // first row of the top level
    std::unique_ptr<quarn::test::GlContext> gl;
    std::unique_ptr<DSpace> ds;
    CVDisk disk;

    Fixture() {
        char templ[] = "/tmp/quarn-texbench-XXXXXX";
        root = mkdtemp(templ);
        fs::create_directories(root / "textures");
        file = root / "textures" / "big.tex";
        // Header, then the DXT5 chain (slot 10) of pseudo-random blocks.
        std::string s(TEX_HEADER_SIZE, '\0');
        for (uint32_t i = 0; i < TEX_SIGNATURE_SIZE; ++i) s[i] = char(TexSignature[i]);
        s[11] = char(kSide & 255), s[12] = char(kSide >> 8), s[13] = char(kSide & 255),
        s[14] = char(kSide >> 8);
        const size_t slot = 15 + 5 * 10;
        const uint32_t at = TEX_HEADER_SIZE;
        for (int i = 0; i < 4; ++i) s[slot + size_t(i)] = char((at >> (8 * i)) & 255);
        s[slot + 4] = char(kLevels);
        uint32_t seed = 12345;
        for (int l = 0; l < kLevels; ++l) {
            uint32_t rows = 0, rowBytes = 0;
            TexLevelGeometry(10, kSide, kSide, l, &rows, &rowBytes);
            s += char(rows & 255), s += char(rows >> 8), s += char(rowBytes & 255), s += char(rowBytes >> 8);
            if (l == 0) topOffset = uint32_t(s.size());
            for (uint32_t i = 0; i < rows * rowBytes; ++i) {
                seed = seed * 1103515245u + 12345u;
                s += char(seed >> 16);
            }
        }
        std::ofstream(file, std::ios::binary) << s;
        bytes = s.size();

        disk.Init();
        disk.SetFolder(root.c_str());
        VDisk = &disk;
        DSpaceHost host;
        gl = std::make_unique<quarn::test::GlContext>(64, 64);
        if (gl->Ok())
            host.Gl.framebuffer = gl->Framebuffer();
        else
            host.Null = true;
        ds = std::make_unique<DSpace>();
        ds->Init(host, 0, 64, 64, DM_WINDOW, false, DSpaceSettings());
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\");
    }
    ~Fixture() {
        ForgetTextureNameMap(ds.get());
        ds.reset();
        gl.reset();
        VDisk = nullptr;
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void BM_LoadDxt5TextureWithMips(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        DTexture* t = DTexture::GetTexture(f.ds.get(), "big");
        if (!t) {
            state.SkipWithError("the texture did not load");
            return;
        }
        benchmark::DoNotOptimize(t->Texture);
        t->Release();
        t->Destroy();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
    state.SetLabel(f.gl->Ok() ? "GL" : "null device");
}
BENCHMARK(BM_LoadDxt5TextureWithMips)->Unit(benchmark::kMillisecond);

// Reference: one read of the whole file, one upload of its top level.
void BM_PlainReadAndOneUpload(benchmark::State& state) {
    Fixture& f = F();
    std::vector<char> buffer(f.bytes);
    for (auto _ : state) {
        FILE* in = std::fopen(f.file.c_str(), "rb");
        if (!in || std::fread(buffer.data(), 1, buffer.size(), in) != buffer.size()) {
            if (in) std::fclose(in);
            state.SkipWithError("read failed");
            return;
        }
        std::fclose(in);
        GfxTexture* t = nullptr;
        if (f.ds->Device->CreateTexture(kSide, kSide, 1, 0, GFXFMT_DXT5, GFXPOOL_MANAGED, &t) < 0) {
            state.SkipWithError("no texture");
            return;
        }
        GfxLockedRect lr{};
        t->LockRect(0, 0, &lr, 0);
        std::memcpy(lr.pBits, buffer.data() + f.topOffset, t->LevelBytes(0));
        t->UnlockRect(0, 0);
        f.ds->Device->PreLoad(t);
        t->Release();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes));
    state.SetLabel(f.gl->Ok() ? "GL" : "null device");
}
BENCHMARK(BM_PlainReadAndOneUpload)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Loading a 2048 x 2048 DXT5 texture (higher is faster)",
        {{"loader with every level / one read and one upload", "BM_LoadDxt5TextureWithMips",
          "BM_PlainReadAndOneUpload", "bytes_per_second", ""}});
}
