// Converting a 100,000-polygon LightWave object into a mesh file: time and
// peak memory, beside the floor a user would otherwise compare against
// (reading the object and writing a file of the mesh file's size), the
// object reading alone, and a common open-source converter importing the
// same object and writing it in its binary format (`assimp export in.lwo
// out.assbin`, Debian's assimp-utils; the row is skipped, saying so, when
// the tool is not installed). The closing lines give the conversion's time
// over assimp's, as CPU time (the child's user + system time) and as wall
// time, from the medians with --benchmark_repetitions=3.
//
// The object has four layers of 25,000 triangles each with a UV-mapped,
// textured surface: each body stays within the mesh file's 16-bit shadow
// counts (a single 100,000-triangle body would be refused).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "support/ratios.h"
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
// The converter allocates with the nothrow form too: it must come from the
// same counted heap, or the delete above would free a block it never made.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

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

extern "C" char** environ;

// The assimp command-line tool on the search path, or empty.
std::string FindAssimp() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/assimp";
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// assimp importing the same object and exporting it as .assbin, run as a
// child process per iteration; the iteration time is the child's wall time,
// and its CPU time (user + system) is the counter cpu_s.
void BM_AssimpExport(benchmark::State& state) {
    Fixture& f = Fix();
    std::string tool = FindAssimp();
    if (tool.empty()) {
        state.SkipWithError("assimp not installed (Debian package assimp-utils): row skipped");
        return;
    }
    std::string out = (f.folder / "big.assbin").string();
    std::vector<std::string> args = {tool, "export", f.object, out};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    double cpu = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            state.SkipWithError("assimp could not be started");
            return;
        }
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("assimp export failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["assbin_MB"] = double(std::filesystem::file_size(out)) / (1 << 20);
}

}  // namespace

BENCHMARK(BM_ReadAndWriteFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadObjectOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpExport)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    using bench_support::kCpuTime;
    using bench_support::kRealTime;
    return bench_support::RunWithRatios(
        argc, argv, "Conversion time over assimp's (lower is faster for the converter)",
        {{"convert / assimp export (CPU time)", "BM_ConvertObject", "BM_AssimpExport/manual_time", kCpuTime, "<= 0.6", "cpu_s"},
         {"convert / assimp export (wall time)", "BM_ConvertObject", "BM_AssimpExport/manual_time", kRealTime, "<= 0.6"}});
}
