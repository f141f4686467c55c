// The text scroller lays its rich text out again every frame while it
// scrolls: ParseParagraphText of 4 KB of marked-up text (colours, line
// breaks, a heading, paragraphs) into glyph buffers, in the justified and
// the flow layout. The reference measures the same text without markup
// with guiFont::MeasureWrapped, the plain word wrap. The ratio is what the
// markup and the glyph geometry cost over measuring alone.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "support/ratios.h"

#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guirichtext.h"

namespace {

// One glyph page: characters 5 to 9 pixels wide.
std::string FontPage() {
    std::string d(guiFont::kPageSize, '\0');
    d[0] = 12;
    d[1] = 1;
    d[2] = 2;
    for (int c = 0; c < 256; ++c) {
        char* r = d.data() + 3 + 17 * c;
        r[0] = char(5 + c % 5);
        const float f[4] = {(c % 16) / 16.0f, (c / 16) / 16.0f, (c % 16 + 1) / 16.0f, (c / 16 + 1) / 16.0f};
        std::memcpy(r + 1, f, 16);
    }
    return d;
}

const guiFont& Font() {
    static const std::string page = FontPage();
    static guiFont font(nullptr, reinterpret_cast<const uint8_t*>(page.data()), page.size(), 1.0f);
    return font;
}

// About 4 KB of server information as the game marks it up, and the same
// words as plain text.
void Texts(std::string* rich, std::string* plain) {
    static const char* const kWords[] = {"fleet", "carrier", "sector", "orbit", "shields", "reactor", "beacon",
                                         "convoy", "station", "nebula"};
    rich->assign("\\h{Server information}");
    plain->clear();
    for (int i = 0; rich->size() < 4096; ++i) {
        const char* w = kWords[(i * 7) % 10];
        if (i % 40 == 0 && i > 0) {
            *rich += "\\p{}";
            *plain += "\n";
        }
        if (i % 9 == 0) *rich += "\\c" + std::to_string(i % 10);
        *rich += w;
        *plain += w;
        if (i % 13 == 12) {
            *rich += "\\n";
            *plain += "\n";
        } else {
            *rich += ' ';
            *plain += ' ';
        }
    }
}

void BM_RichTextLayout(benchmark::State& state) {
    std::string rich, plain;
    Texts(&rich, &plain);
    VertexBufferList list(true);
    const auto layout = [&] {
        ParagraphAlignment = int32_t(state.range(0));
        return ParseParagraphText(list, {0, 0}, 400, rich.c_str(), "", &Font(), &Font(), RichTextColors, 0, nullptr);
    };
    for (auto _ : state) benchmark::DoNotOptimize(layout());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rich.size()));
    state.counters["height"] = double(layout());
}
BENCHMARK(BM_RichTextLayout)->Arg(GuiAlignJustified)->Arg(GuiAlignFlow);

void BM_MeasureWrapped(benchmark::State& state) {
    std::string rich, plain;
    Texts(&rich, &plain);
    for (auto _ : state) benchmark::DoNotOptimize(Font().MeasureWrapped(plain.c_str(), 400, 10));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(plain.size()));
    state.counters["height"] = double(Font().MeasureWrapped(plain.c_str(), 400, 10));
}
BENCHMARK(BM_MeasureWrapped);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Rich-text layout of 4 KB against measuring the plain text",
        {{"justified layout / MeasureWrapped", "BM_RichTextLayout/3", "BM_MeasureWrapped", bench_support::kCpuTime, ""},
         {"flow layout / MeasureWrapped", "BM_RichTextLayout/-1", "BM_MeasureWrapped", bench_support::kCpuTime,
          ""}});
}
