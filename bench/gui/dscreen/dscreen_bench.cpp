// The text overlay and the text box on the CPU, no device drawing:
// - one Tick of an overlay showing 5000 glyphs, half of them blinking or
//   pulsing (their colours rewritten every tick), beside a plain loop that
//   writes the same number of colour words (6 per rewritten glyph);
// - FormatText of 2 KB of text into a text box (markup scan, word wrap
//   measured with the cell's font, rows written), beside a plain scan of
//   the same bytes for spaces;
// - the word wrap of a 6,000-character run without spaces (what a long
//   script string expands to) measured with the cell's font, beside a
//   plain scan of the same bytes.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/ratios.h"

#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"
#include "gui/text/dscreen.h"
#include "gui/text/guitextbox.h"
#include "toolimage.h"

namespace {

// Times three pieces of CPU text work, each paired with a plain loop over a like amount of data,
// and main prints the ratio of each pair. The overlay pair needs no files: it fills a DScreen once
// and then only ticks it. The box and wrap benchmarks each build a TextWorld before their timed
// loop, which supplies made-up fonts, a null device and a window read from memory whose first
// control is the text box. Both sides of a text pair take their input from the same function, so
// they pass over identical bytes.
constexpr int kGlyphs = 5000;

void BM_OverlayTick(benchmark::State& state) {
    DScreen screen;
    screen.Init(nullptr);
    screen.pen.color = Colour{1, 1, 1, 1};
    for (int i = 0; i < kGlyphs; ++i) {
        // Of every four glyphs the first blinks, the second pulses and the other two stay plain,
        // so 2500 of the 5000 change. The times are close to the largest float, where taking off a
        // 0.016 step leaves the value as it was.
        screen.pen.blinkTime = i % 4 == 0 ? 3.4e38f : 0;
        screen.pen.pulseTime = i % 4 == 1 ? 3.4e38f : 0;
        // The grid has 100 columns and 50 rows, and an 8 by 12 box fits its 10 by 15 cell without
        // touching a neighbour. Glyph 4999 lands at x 990, y 735.
        const float x = float(i % 100) * 10, y = float(i / 100) * 15;
        screen.DrawBox(x, y, x + 8, y + 12);
    }
    // One tick runs before the count is checked and before timing starts, so the loop measures a
    // filled overlay.
    screen.Tick(0.01f);
    if (screen.ShownCount() != kGlyphs) state.SkipWithError("glyphs not shown");
    for (auto _ : state) {
        screen.Tick(0.016f);
        benchmark::DoNotOptimize(screen.LayerVertices(kDScreenBoxLayer).data());
    }
    state.counters["glyphs"] = kGlyphs;
}
BENCHMARK(BM_OverlayTick)->Unit(benchmark::kMicrosecond);

void BM_ColourWords(benchmark::State& state) {
    std::vector<DScreenVertex> verts(size_t(kGlyphs) * 6);
    float phase = 1;
    for (auto _ : state) {
        // The phase falls by 0.02 a frame and returns to 1 once it is no longer above 0.1, so the
        // words differ from frame to frame.
        phase = phase > 0.1f ? phase - 0.02f : 1;
        // Stepping by 2 visits 2500 glyphs, and with 6 vertices each that makes 15,000 colour
        // words, the count the overlay's changing half needs.
        for (int g = 0; g < kGlyphs; g += 2) {
            // The divisor 1.001 lies just above 1, so a product of exactly 1 is kept and not
            // wrapped to 0. At phase 1, a remainder of 1 gives alpha 1.0, and a remainder of 2
            // gives fmod 0.999 and alpha 0.9995.
            const uint32_t w = GlyphColourWord(Colour{1, 1, 1, 0.5f + 0.5f * std::fmod(phase * float(g % 3), 1.001f)});
            for (int k = 0; k < 6; ++k) verts[size_t(g) * 6 + size_t(k)].colour = w;
        }
        benchmark::DoNotOptimize(verts.data());
    }
}
BENCHMARK(BM_ColourWords)->Unit(benchmark::kMicrosecond);

// A game folder with the text fonts, a null device and the GUI root.
struct TextWorld {
    std::filesystem::path dir;
    CVDisk disk;
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<GUISpace> space;
    std::unique_ptr<GUIWindow> window;

    // Returns false at the first step that fails, and the caller must then leave the window alone.
    // The order matters: the font files must exist before the GUI root loads, and the device
    // before the root that takes it.
    bool Start() {
        // mkdtemp writes the final name into its argument, so this has to be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/quarn-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return false;
        dir = tmpl;
        std::vector<uint8_t> page(SFontDesc::kBytes, 0);
        page[0] = 16;
        for (int c = 32; c < 127; ++c) {
            // Each character has a 17-byte record from offset 3: this byte, then four floats. The
            // byte varies from 6 to 10, for example 8 for 'a' (97) and 10 for 'w' (119), so
            // characters do not all measure alike.
            page[3 + 17 * size_t(c)] = uint8_t(6 + c % 5);
            const float r[4] = {0, 0, 0.5f, 1};
            // The floats start at odd and even offsets alike, so they are copied as bytes and not
            // stored through a float pointer.
            std::memcpy(&page[4 + 17 * size_t(c)], r, sizeof r);
        }
        Image img(32, 32);
        img.Fill(Rgba{1, 1, 1, 1});
        for (const char* f : {"textures/fonts/ocr.tex", "textures/fonts/arial.tex", "textures/fonts/aero.tex",
                              "textures/fx/bluelace.tex"}) {
            std::filesystem::create_directories((dir / f).parent_path());
            if (!WriteTex((dir / f).string(), img, false, page)) return false;
        }
        disk.Init();
        disk.SetFolder(dir.string().c_str());
        VDisk = &disk;
        ds = std::make_unique<DSpace>();
        DSpaceHost host;
        host.Null = true;
        if (!ds->Init(host, 0, 1024, 768, DM_WINDOW, false, DSpaceSettings())) return false;
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\");
        space = std::make_unique<GUISpace>(ds.get(), nullptr);
        space->Load();
        // The box is the only control in this window, which is what lets the benchmarks cast the
        // window's first control to GUITextBox unchecked.
        const std::string text =
            "0 0 1024 768\nTEXTBOX \"t\" 0 0 300 700\n CellHeight 10\n Rows 80\n"
            " Column\n  CellWidth 300\n  FontSize 4\n END\nEND\n";
        CVReader r(&disk);
        r.OpenMemory("bench.gui", text.data(), text.size());
        window.reset(LoadGUIWindowFrom(space.get(), "bench", nullptr, r));
        return window && window->first;
    }
    // Also runs after a failed Start, when some pointers are still null and dir may be empty. The
    // window goes before the GUI root and the root before its device, all while VDisk is still
    // set.
    ~TextWorld() {
        window.reset();
        space.reset();
        ds.reset();
        VDisk = nullptr;
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

std::string TwoKilobytes() {
    std::string t;
    const char* words[] = {"fleet", "of", "the", "outer", "colonies", "jumps@", "<captain>", "towards", "Kesh"};
    // One round of the nine words with their spaces is 58 characters. After 35 rounds (2030) four
    // more words reach 2049, and the resize cuts the last space to leave exactly 2048.
    for (int i = 0; t.size() < 2048; ++i) {
        t += words[i % 9];
        t += ' ';
    }
    t.resize(2048);
    return t;
}

void BM_FormatText(benchmark::State& state) {
    TextWorld w;
    if (!w.Start()) {
        state.SkipWithError("no text world");
        return;
    }
    auto* box = static_cast<GUITextBox*>(w.window->first);
    const std::string text = TwoKilobytes();
    int rows = 0;
    for (auto _ : state) rows = box->FormatText(text.c_str(), 0);
    state.counters["rows"] = rows;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FormatText)->Unit(benchmark::kMicrosecond);

void BM_ByteScan(benchmark::State& state) {
    const std::string text = TwoKilobytes();
    for (auto _ : state) {
        int spaces = 0;
        for (char c : text) spaces += c == ' ';
        benchmark::DoNotOptimize(spaces);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ByteScan)->Unit(benchmark::kMicrosecond);

const std::string& LongRun() {
    // Built on first use and then shared by both long-run benchmarks. Every seventh character is
    // replaced, giving a, h, o, v, c and so on, so the run mixes letters but holds no space to
    // break at.
    static const std::string run = [] {
        std::string t(6000, 'w');
        for (size_t i = 0; i < t.size(); i += 7) t[i] = char('a' + i % 26);
        return t;
    }();
    return run;
}

void BM_WrapLongRun(benchmark::State& state) {
    TextWorld w;
    if (!w.Start()) {
        state.SkipWithError("no text world");
        return;
    }
    const auto* cell = static_cast<const GUIEditBox*>(static_cast<GUITextBox*>(w.window->first)->GetCell(0, 0));
    const std::string& text = LongRun();
    const TextFit fit = [&](const char* from, size_t max, float width) { return cell->FitText(from, max, width); };
    size_t lines = 0;
    for (auto _ : state) {
        lines = 0;
        // The callback adds one per line reported and, through the comma operator, returns true.
        // The count restarts in each iteration, so the counter shows the lines of a single wrap.
        WrapText(text.c_str(), text.size(), {}, 300, fit, [&](size_t, size_t) { return ++lines, true; });
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
    // Fewer than 20 lines would put over 300 characters on an average line of width 300, which
    // means the width was not applied.
    if (lines < 20) state.SkipWithError("the run was not wrapped");
}
BENCHMARK(BM_WrapLongRun)->Unit(benchmark::kMicrosecond);

void BM_ByteScanLongRun(benchmark::State& state) {
    const std::string& text = LongRun();
    for (auto _ : state) {
        int letters = 0;
        for (char c : text) letters += c == 'w';
        benchmark::DoNotOptimize(letters);
    }
}
BENCHMARK(BM_ByteScanLongRun)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The pairs are given by benchmark name, so renaming a function above means changing its
    // string here too.
    return bench_support::RunWithRatios(
        argc, argv, "Text overlay and text box (CPU time per iteration)",
        {{"overlay Tick, 5000 glyphs / plain colour-word loop", "BM_OverlayTick", "BM_ColourWords",
          bench_support::kCpuTime, ""},
         {"FormatText 2 KB / plain byte scan", "BM_FormatText", "BM_ByteScan", bench_support::kCpuTime, ""},
         {"wrap of a 6,000-character run without spaces / plain byte scan", "BM_WrapLongRun", "BM_ByteScanLongRun",
          bench_support::kCpuTime, ""}});
}
