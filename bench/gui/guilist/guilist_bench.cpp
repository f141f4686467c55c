// A list of 1000 rows scrolling smoothly: each frame advances the offset
// and lays every visible row out again (the full layout a scroll causes),
// then picks the row under the pointer. The reference places the same
// 1000 rectangles in a plain array and searches it, the least any list
// must do per frame. The ratio is what the list's bookkeeping costs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "support/ratios.h"

#include "newgui/lists/guilist.h"

namespace {

constexpr int kRows = 1000;

class Row : public guiListItem {
public:
    float GetHeight() override { return 20; }
};

void BM_ListScrollFrame(benchmark::State& state) {
    guiList list("list", nullptr, {0, 0, 300, 400}, nullptr);
    for (int i = 0; i < kRows; ++i) list.AddItem(new Row);
    list.SetScrollSpeed(1000);
    list.Rebuild();
    float target = 0;
    for (auto _ : state) {
        if (list.ScrollOffset() == list.ScrollTarget()) {
            target = target > 0 ? 0 : list.MaxScroll();
            list.ScrollTo(target, true);
        }
        list.Update(1.0f / 60);
        list.Rebuild();
        benchmark::DoNotOptimize(list.ItemAtPoint({150, 200}));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_ListScrollFrame);

void BM_PlainRectsFrame(benchmark::State& state) {
    std::vector<guiRect> rects(kRows);
    float offset = 0;
    for (auto _ : state) {
        offset = std::fmod(offset + 83.3f, 19600.0f);
        float y = -std::floor(offset + 0.5f);
        for (guiRect& r : rects) {
            r = {0, y, 300, y + 20};
            y += 20;
        }
        const guiRect* hit = nullptr;
        for (const guiRect& r : rects)
            if (r.y1 <= 200 && 200 < r.y2) {
                hit = &r;
                break;
            }
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_PlainRectsFrame);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "A 1000-row list scrolling, per frame, against placing plain rectangles",
        {{"list frame / plain rectangles", "BM_ListScrollFrame", "BM_PlainRectsFrame", bench_support::kCpuTime,
          ""}});
}
