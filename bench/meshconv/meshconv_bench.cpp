// Converting a 100,000-polygon LightWave object into a mesh file: time and
// peak memory, beside the floor a user would otherwise compare against
// (reading the object and writing a file of the mesh file's size) and the
// object reading alone.
//
// The object has four layers of 25,000 triangles each with a UV-mapped,
// textured surface: each body stays within the mesh file's 16-bit shadow
// counts (a single 100,000-triangle body would be refused).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "meshconv/convutil.h"
#include "meshconv/lwoobject.h"
#include "meshconv/lwowriter.h"
#include "meshconv/meshconv.h"

// Peak of the bytes held through operator new (the converter allocates
// through it, also inside the shared library).
namespace {
std::atomic<size_t> gCurrent{0}, gPeak{0};
}  // namespace

void* operator new(size_t size) {
    void* p = std::malloc(size + 16);
    if (!p) throw std::bad_alloc();
    *static_cast<size_t*>(p) = size;
    size_t now = gCurrent += size;
    size_t peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    char* base = static_cast<char*>(p) - 16;
    gCurrent -= *reinterpret_cast<size_t*>(base);
    std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

struct Fixture {
    std::filesystem::path folder;
    std::string object, mesh, copy;
    size_t objectBytes = 0;

    Fixture() {
        folder = std::filesystem::temp_directory_path() / ("meshconv-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        object = (folder / "big.lwo").string();
        mesh = (folder / "big.msh").string();
        copy = (folder / "copy.bin").string();
        LwoWriter w;
        const int across = 125, down = 100;
        for (int layer = 0; layer < 4; ++layer) {
            w.Layer(uint16_t(layer), "part");
            std::vector<std::pair<int, std::vector<float>>> uv;
            for (int y = 0; y <= down; ++y)
                for (int x = 0; x <= across; ++x) {
                    int p = w.Point(float(x) * 0.1f + float(layer) * 20.0f, 0.05f * float((x * y) % 7),
                                    float(y) * 0.1f);
                    uv.push_back({p, {float(x) / across, float(y) / down}});
                }
            w.VertexMap(LwoId("TXUV"), "uv", 2, uv);
            for (int y = 0; y < down; ++y)
                for (int x = 0; x < across; ++x) {
                    int a = y * (across + 1) + x, b = a + 1, c = a + across + 1, d = c + 1;
                    w.Polygon({a, b, d}, "Hull");
                    w.Polygon({a, d, c}, "Hull");
                }
        }
        auto& s = w.Surface("Hull");
        s.smoothingAngle = 3.1f;  // every corner of a point smoothed alike: one vertex per point
        LwoWriterTexture t;
        t.clip = w.Clip("Images/hull.tga");
        t.uvMap = "uv";
        s.textures.push_back(t);
        auto bytes = w.Bytes();
        objectBytes = bytes.size();
        w.Save(object);
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& Fix() {
    static Fixture f;
    return f;
}

void BM_ConvertObject(benchmark::State& state) {
    Fixture& f = Fix();
    char error[MESHCONV_ERROR_TEXT_SIZE];
    size_t before = gCurrent.load();
    gPeak = before;
    for (auto _ : state) {
        if (LWO_Convert(f.mesh.c_str(), f.object.c_str(), MESHCONV_FLAG_DECALS, error) != 0) {
            state.SkipWithError(error);
            return;
        }
    }
    state.counters["peak_MB"] = double(gPeak.load() - before) / (1 << 20);
    state.counters["object_MB"] = double(f.objectBytes) / (1 << 20);
    state.counters["mesh_MB"] = double(std::filesystem::file_size(f.mesh)) / (1 << 20);
    state.counters["polygons"] = 100000;
}

void BM_ReadObjectOnly(benchmark::State& state) {
    Fixture& f = Fix();
    size_t before = gCurrent.load();
    gPeak = before;
    for (auto _ : state) {
        auto object = ReadLwoObject(f.object);
        benchmark::DoNotOptimize(object.get());
    }
    state.counters["peak_MB"] = double(gPeak.load() - before) / (1 << 20);
}

// The floor: read the object file and write a file as large as the mesh.
void BM_ReadAndWriteFloor(benchmark::State& state) {
    Fixture& f = Fix();
    char error[MESHCONV_ERROR_TEXT_SIZE];
    LWO_Convert(f.mesh.c_str(), f.object.c_str(), MESHCONV_FLAG_DECALS, error);
    std::vector<uint8_t> out(std::filesystem::file_size(f.mesh), 0x5A);
    for (auto _ : state) {
        std::vector<uint8_t> in;
        ReadWholeFile(f.object, in, size_t(1) << 30);
        benchmark::DoNotOptimize(in.data());
        WriteFileAtomic(f.copy, out.data(), out.size());
    }
}

}  // namespace

BENCHMARK(BM_ReadAndWriteFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadObjectOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertObject)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
