// Listing a campaign folder of 200 saved games as the load/save screen does
// (every file's date, and its header read from at most the first 100
// unpacked bytes of its first compressed block) beside a plain directory
// listing with stat. The closing line gives the ratio.
//
// The listing with headers takes some 22 to 28 times the plain listing
// (9.5 ms against 0.43 ms of CPU for 200 saves). Half of it (54%) is the
// block decoder: a save's first compressed block holds its header and its
// mini shot (38,400 bytes written as 115 KB of hexadecimal text), and the
// block is decoded whole before its first 100 bytes are read, since the
// file layer takes a block only once it has decoded all of it and found it
// sound. The rest is opening and reading each file. The plain listing with
// stat is the reference: it is the part of the screen's listing that any
// listing of the folder does, so the ratio is the price of the headers.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "game/game.h"
#include "game/saves/savefiles.h"
#include "universe/usave.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSaves = 200;

struct Fixture {
    fs::path root;
    CVDisk disk;
    GGame game;

    Fixture() {
        char templ[] = "/tmp/quarn-bench-XXXXXX";
        root = mkdtemp(templ);
        const fs::path folder = root / "save" / "bench";
        fs::create_directories(folder);
        // Saves of the usual shape: header, mini shot, then a body.
        std::string shot = "MiniShot {";
        for (uint32_t i = 0; i < kMiniShotBytes; ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", (i * 37u) & 255u);
            shot += hex;
        }
        shot += " }\r\n";
        std::string body;
        for (int i = 0; i < 2000; ++i) body += "\tShip_" + std::to_string(i) + " 12.5 -3 7\r\n";
        for (int i = 0; i < kSaves; ++i) {
            CVFile f;
            const std::string path = (folder / ("save_" + std::to_string(i) + ".sav")).string();
            f.OpenOut(path.c_str(), kSaveSignature, true, true);
            f.WriteFormatted("Header 2 \"2112.03.%02d.\" \"m001_title\"\n", 1 + i % 28);
            f.Write(shot.data(), uint32_t(shot.size()));
            f.EndCompressedBlock();
            f.Write(body.data(), uint32_t(body.size()));
            f.Close();
        }
        disk.Init();
        disk.SetFolder(root.string().c_str());
        CVDisk::ForgetListings();
        VDisk = &disk;
        TheGame = &game;
        std::snprintf(game.SaveRoot, sizeof game.SaveRoot, "%s/save/", root.string().c_str());
        std::snprintf(game.SaveDir, sizeof game.SaveDir, "%s/save/bench/", root.string().c_str());
        std::snprintf(game.SaveDirRel, sizeof game.SaveDirRel, "save\\bench\\");
    }
    ~Fixture() {
        VDisk = nullptr;
        TheGame = nullptr;
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

// The files of the folder with their stat; `headers` also reads each header.
int ListFolder(bool headers) {
    Fixture& f = F();
    int listed = 0;
    DIR* d = opendir(f.game.SaveDir);
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".sav") != 0) continue;
        struct stat st {};
        if (stat((std::string(f.game.SaveDir) + name).c_str(), &st) != 0) continue;
        if (headers) {
            name.resize(name.size() - 4);
            int level = 0;
            double date = 0;
            std::string title;
            if (!f.game.ReadSaveHeader(name.c_str(), level, date, title)) continue;
        }
        ++listed;
    }
    closedir(d);
    return listed;
}

void BM_ListSavesWithHeaders(benchmark::State& state) {
    for (auto _ : state) {
        const int n = ListFolder(true);
        if (n != kSaves) state.SkipWithError("a header did not read");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ListSavesWithHeaders)->Unit(benchmark::kMillisecond);

void BM_ListFolderWithStat(benchmark::State& state) {
    for (auto _ : state) {
        const int n = ListFolder(false);
        if (n != kSaves) state.SkipWithError("files missing");
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ListFolderWithStat)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    using bench_support::kCpuTime;
    return bench_support::RunWithRatios(argc, argv, "Ratios (CPU time per iteration)",
                                        {{"listing with headers / plain listing with stat", "BM_ListSavesWithHeaders",
                                          "BM_ListFolderWithStat", kCpuTime, "none set"}});
}
