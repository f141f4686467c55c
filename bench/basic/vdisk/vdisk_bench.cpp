// The tokenizer against a plain read and word scan of the same 2 MB keyword
// file, opening files through the virtual disk with 10,000 loose files
// present against opening the exact paths, and opening an archive entry in a
// folder of 300,000 names against one in a folder of 10 names (the time of
// an open must not grow with the folder). The closing lines give the ratios.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "basic/files/vdisk.h"
#include "basic/files/vdiskwriter.h"
#include "basic/files/vreader.h"

namespace {

namespace fs = std::filesystem;

struct Fixture {
    fs::path root;
    std::string keywordFile;  // relative name
    size_t keywordBytes = 0;
    std::vector<std::string> names;  // data names, other case than on disk
    std::vector<std::string> exact;  // absolute paths

    Fixture() {
        char templ[] = "/tmp/quarn-bench-XXXXXX";
        root = mkdtemp(templ);
        // A 2 MB keyword file of the kind the universe files are.
        std::string text;
        for (int i = 0; text.size() < 2u * 1024 * 1024; ++i) {
            text += "SHIP Ship_" + std::to_string(i) + "\r\n";
            text += "\tName \"Escort " + std::to_string(i) + "\" // a comment\r\n";
            text += "\tPosition <" + std::to_string(i % 100) + ".5, -2.25, 1e3>\r\n";
            text += "\tFlags 0x" + std::to_string(1000 + i % 9000) + " Speed -12.75 Mass 4500\r\n";
            text += "END\r\n";
        }
        fs::create_directories(root / "Universe");
        std::ofstream(root / "Universe/Ships.ini", std::ios::binary) << text;
        keywordFile = "universe\\ships.ini";
        keywordBytes = text.size();
        // 10,000 loose files in 100 folders.
        for (int d = 0; d < 100; ++d) {
            fs::path folder = root / ("Textures" + std::to_string(d));
            fs::create_directories(folder);
            for (int f = 0; f < 100; ++f) {
                std::string file = "Tex_" + std::to_string(f) + ".TEX";
                std::ofstream(folder / file) << "x";
                names.push_back("textures" + std::to_string(d) + "\\tex_" + std::to_string(f) + ".tex");
                exact.push_back((folder / file).string());
            }
        }
        CVDisk::SetCurrentFolder(root.c_str());
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Fixture& Data() {
    static Fixture f;
    return f;
}

void BM_TokenizeKeywordFile(benchmark::State& state) {
    Fixture& f = Data();
    CVDisk disk;
    disk.Init();
    int64_t tokens = 0;
    for (auto _ : state) {
        CVReader* r = disk.Open(f.keywordFile.c_str());
        char buf[TOKEN_BUFFER_SIZE];
        while (r->NextToken(buf) != TOKEN_END) ++tokens;
        delete r;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.keywordBytes));
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenizeKeywordFile)->Unit(benchmark::kMillisecond);

// Reference: reading the same file whole with stdio and splitting it into
// words at the blanks (space, TAB, CR, LF), the least a tokenizer must do.
void BM_ReadAndScanKeywordFile(benchmark::State& state) {
    Fixture& f = Data();
    std::string path = (f.root / "Universe/Ships.ini").string();
    std::vector<char> buf(f.keywordBytes + 1);
    int64_t words = 0;
    for (auto _ : state) {
        FILE* in = std::fopen(path.c_str(), "rb");
        size_t n = std::fread(buf.data(), 1, buf.size(), in);
        std::fclose(in);
        bool inWord = false;
        for (size_t i = 0; i < n; ++i) {
            const char c = buf[i];
            const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
            words += !blank && !inWord;
            inWord = !blank;
        }
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.keywordBytes));
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAndScanKeywordFile)->Unit(benchmark::kMillisecond);

void BM_OpenLooseThroughDisk(benchmark::State& state) {
    Fixture& f = Data();
    CVDisk disk;
    disk.Init();
    size_t i = 0;
    int64_t opened = 0;
    for (auto _ : state) {
        CVReader* r = disk.Open(f.names[i].c_str(), nullptr, false);
        // Only read-only uses of r: the read-write form of DoNotOptimize
        // lets this compiler assume the pointer changed.
        opened += r ? 1 : 0;
        delete r;
        i = (i + 7919) % f.names.size();
    }
    if (opened != static_cast<int64_t>(state.iterations())) state.SkipWithError("a file was not found");
}
BENCHMARK(BM_OpenLooseThroughDisk);

// Reference: opening the exact paths.
void BM_OpenExactPath(benchmark::State& state) {
    Fixture& f = Data();
    size_t i = 0;
    for (auto _ : state) {
        int fd = ::open(f.exact[i].c_str(), O_RDONLY);
        if (fd < 0) state.SkipWithError("a file was not found");
        ::close(fd);
        i = (i + 7919) % f.exact.size();
    }
}
BENCHMARK(BM_OpenExactPath);

// An archive with a folder of 300,000 files and a folder of 10, every file
// one byte; the names are looked up in another case than stored.
struct ArchiveFixture {
    static constexpr int kLarge = 300000;
    static constexpr int kSmall = 10;
    fs::path root;
    std::string archive;
    std::vector<std::string> large, small;

    static std::string FileName(int i) {
        char name[32];
        std::snprintf(name, sizeof name, "File_%06d.Tex", i);
        return name;
    }
    ArchiveFixture() {
        char templ[] = "/tmp/quarn-bench-archive-XXXXXX";
        root = mkdtemp(templ);
        std::string dir;
        AppendEntryRecord(&dir, true, "", 0, 0, true, 2);
        AppendEntryRecord(&dir, true, "Large", 0, 0, true, kLarge);
        for (int i = 0; i < kLarge; ++i) AppendEntryRecord(&dir, false, FileName(i), uint32_t(i), 1, true, 0);
        AppendEntryRecord(&dir, true, "Small", 0, 0, true, kSmall);
        for (int i = 0; i < kSmall; ++i) AppendEntryRecord(&dir, false, FileName(i), uint32_t(i), 1, true, 0);
        std::string bytes = "quarn" + dir + std::string(kLarge, 'x');
        ScrambleArchiveBytes(&bytes, 0, bytes.size());
        archive = (root / "quarn_00.dat").string();
        std::ofstream(archive, std::ios::binary) << bytes;
        for (int i = 0; i < kLarge; ++i) large.push_back("large\\file_" + FileName(i).substr(5, 6) + ".TEX");
        for (int i = 0; i < kSmall; ++i) small.push_back("SMALL\\file_" + FileName(i).substr(5, 6) + ".tex");
    }
    ~ArchiveFixture() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

ArchiveFixture& Archive() {
    static ArchiveFixture f;
    return f;
}

void OpenArchiveEntries(benchmark::State& state, const std::vector<std::string>& names) {
    ArchiveFixture& f = Archive();
    // The archive's folder is the current folder while this runs; the loose
    // file benchmarks get theirs back.
    const std::string before = CVDisk::GetCurrentFolder();
    CVDisk::SetCurrentFolder(f.root.c_str());
    CVDisk disk;
    if (!disk.Init(f.archive.c_str(), "quarn")) {
        state.SkipWithError("the archive was refused");
        CVDisk::SetCurrentFolder(before.c_str());
        return;
    }
    size_t i = 0;
    int64_t opened = 0;
    for (auto _ : state) {
        CVReader* r = disk.Open(names[i].c_str(), nullptr, false);
        opened += r ? 1 : 0;
        delete r;
        i = (i + 7919) % names.size();
    }
    CVDisk::SetCurrentFolder(before.c_str());
    if (opened != static_cast<int64_t>(state.iterations())) state.SkipWithError("a file was not found");
}

void BM_OpenInFolderOf300000Names(benchmark::State& state) { OpenArchiveEntries(state, Archive().large); }
BENCHMARK(BM_OpenInFolderOf300000Names);

// Reference: the same open in a folder of 10 names.
void BM_OpenInFolderOf10Names(benchmark::State& state) { OpenArchiveEntries(state, Archive().small); }
BENCHMARK(BM_OpenInFolderOf10Names);

}  // namespace

int main(int argc, char** argv) {
    using bench_support::kCpuTime;
    // Same bytes on both sides: the time ratio is the rate ratio inverted.
    return bench_support::RunWithRatios(
        argc, argv, "Ratios (CPU time per iteration)",
        {{"tokenizer rate / (read + word scan) rate", "BM_ReadAndScanKeywordFile", "BM_TokenizeKeywordFile",
          kCpuTime, "none set"},
         {"open through the disk / open the exact path", "BM_OpenLooseThroughDisk", "BM_OpenExactPath", kCpuTime,
          "none set"},
         {"open in a folder of 300,000 names / of 10 names", "BM_OpenInFolderOf300000Names",
          "BM_OpenInFolderOf10Names", kCpuTime, "<= 2"}});
}
