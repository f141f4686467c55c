// Opening a 50,000-item text tree in QvnLoc: loading it into the database
// and filtering it for the five views (every item tested against each
// view's filter, the states of every file and folder as the trees colour
// them), beside the floor of only tokenizing the same files. The closing
// line gives the load's time over the tokenizing, as CPU time.
//
// The tree has 50 files in 5 folders: per file 600 texts in three languages
// with their "$$data", 20 subtitles and 127 dialogs with 2 choices each
// (50,050 items).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/ratios.h"
#include "filer.h"
#include "locdb.h"
#include "locfile.h"

namespace {

namespace fs = std::filesystem;

struct Tree {
    fs::path root;
    std::vector<std::string> files;
    size_t items = 0;
    Tree() {
        char templ[] = "/tmp/qvnloc-bench-XXXXXX";
        if (!mkdtemp(templ)) std::abort();
        root = fs::path(templ) / "universe" / "texts";
        for (int f = 0; f < 50; ++f) {
            const fs::path dir = root / ("folder" + std::to_string(f % 5));
            fs::create_directories(dir);
            const std::string path = (dir / ("file" + std::to_string(f) + ".ini")).string();
            std::string text;
            for (int i = 0; i < 600; ++i) {
                const std::string id = "f" + std::to_string(f) + "_t" + std::to_string(i);
                text += "TEXT \"" + id + "\"\r\n\t0 \"The fleet gathers at gate " + std::to_string(i) +
                        ".\" $$data \"03/15/2006 14:05:09\" \"note\" 1\r\n\t1 \"Die Flotte sammelt sich.\" $$data "
                        "\"03/16/2006 09:00:00\" \"\" " + std::to_string(i % 2) +
                        "\r\n\t3 \"La flotte se rassemble.\" $$data \"03/14/2006 09:00:00\" \"\" 0\r\nEND\r\n\r\n";
                ++items;
            }
            for (int i = 0; i < 20; ++i) {
                char time[32];
                std::snprintf(time, sizeof time, "00:%02d:%02d:00", i / 60, i % 60);
                text += std::string(time) + " text {\r\n\t0 \"Subtitle line\" $$data \"03/15/2006 14:05:09\" \"\" 1\r\n}\r\n";
                ++items;
            }
            for (int i = 0; i < 127; ++i) {
                text += "DIALOG\r\n\tname f" + std::to_string(f) + "_d" + std::to_string(i) + "\r\n\tNPC " +
                        std::to_string(i % 7) + "\r\n\ttext\r\n\t{\r\n\t\t0 \"Report in.\" $$data \"03/15/2006 "
                        "14:05:09\" \"\" 1\r\n\t}\r\n\toptions\r\n\t\t{ 0 \"Yes\" } yes\r\n\t\t{ 0 \"No\" 1 \"Nein\" } "
                        "no\r\n\tend\r\nEND\r\n\r\n";
                items += 3;
            }
            std::ofstream(path, std::ios::binary) << text;
            files.push_back(path);
        }
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(root.parent_path().parent_path(), ec);
    }
};

const Tree& TheTree() {
    static Tree tree;
    return tree;
}

void BM_TokenizeOnly(benchmark::State& state) {
    const Tree& tree = TheTree();
    size_t tokens = 0;
    for (auto _ : state) {
        for (const std::string& path : tree.files) {
            CTokenFile t;
            t.Open(path);
            std::string token;
            while (t.NextToken(&token) != kTokEnd) ++tokens;
        }
    }
    benchmark::DoNotOptimize(tokens);
}
BENCHMARK(BM_TokenizeOnly)->Unit(benchmark::kMillisecond);

// What building one view does besides making the tree's nodes.
size_t FilterView(const CLocDir& dir, const CSearchOptions& f) {
    size_t shown = 0;
    for (const auto& d : dir.dirs) {
        shown += FilterView(*d, f);
        benchmark::DoNotOptimize(d->State(0, 1));
        benchmark::DoNotOptimize(d->IsChanged());
    }
    for (const auto& file : dir.files) {
        benchmark::DoNotOptimize(file->State(0, 1));
        for (const auto& x : file->texts)
            if (x->Matches(f, 0, 1)) {
                ++shown;
                benchmark::DoNotOptimize(x->State(0, 1));
            }
        for (const auto& x : file->dialogs)
            if (x->Matches(f, 0, 1)) {
                shown += 1 + x->choices.size();
                benchmark::DoNotOptimize(x->State(0, 1));
            }
    }
    return shown;
}

void BM_LoadAndViews(benchmark::State& state) {
    const Tree& tree = TheTree();
    CSearchOptions filters[5];
    filters[1].states = 3;
    filters[2].states = 15;
    filters[3].undubbed = true;
    filters[4].file = "$$$$$";
    size_t shown = 0;
    for (auto _ : state) {
        CLocDB db;
        db.Load(tree.root.string());
        if (db.items.Count() != tree.items) state.SkipWithError("the tree did not load whole");
        for (const CSearchOptions& f : filters) shown += FilterView(*db.root, f);
    }
    benchmark::DoNotOptimize(shown);
    state.counters["items"] = static_cast<double>(tree.items);
}
BENCHMARK(BM_LoadAndViews)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Opening a 50,000-item text tree",
        {{"load + five views over tokenizing alone (CPU time)", "BM_LoadAndViews", "BM_TokenizeOnly",
          bench_support::kCpuTime, "<= 4"}});
}
