// 45 device buttons (the manual, repair and enemy device panels' worth)
// refreshed and rebuilt per frame: each button a loading look split in two
// quads, a side box, a mark and a health bar, beside the same quads built
// in a plain loop straight into vertex buffers. The heap allocations per
// frame after warm-up are printed beside them: the buttons' buffers are
// made once, so a frame should allocate nothing. Textures come from the
// built demo game folder; the device is the null device.
#include <benchmark/benchmark.h>

#include "support/countingnew.h"
#include "support/demoworld.h"
#include "support/ratios.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guivtxbuff.h"
#include "screens/tactical/panels/devicebutton.h"
#include "screens/tactical/panels/panelsupport.h"

namespace {

constexpr int kButtons = 45;

DTexture* Tex(const char* name) { return PanelTexture(name, "t", "bench", 0); }

struct BenchButton : GSTacDeviceButton {
    explicit BenchButton(int i) : GSTacDeviceButton("B", nullptr, {float(i % 5) * 110, float(i / 5) * 25, 10, 10}, nullptr) {
        mTexBkg = Tex("Gui\\Tactics\\ManualPanel\\WeapBtnLeft");
        mTexBkgDis = Tex("Gui\\Tactics\\ManualPanel\\WeapBtnLeftDis");
        mTexBkgHover = Tex("Gui\\Tactics\\ManualPanel\\WeapBtnLeftHov");
        mTexBkgLoad = Tex("Gui\\Tactics\\ManualPanel\\WeapBtnLeftLoad");
        mTexBox = Tex("Gui\\Tactics\\ManualPanel\\BoxLeft");
        mTexBoxDis = Tex("Gui\\Tactics\\ManualPanel\\BoxLeftDis");
        mTexBoxHover = Tex("Gui\\Tactics\\ManualPanel\\BoxLeftHov");
        mBoxSide = 1;
        mShowBar = true;
        BuildLayout();
    }
    void UpdateFromDevice(float dt) override {
        mLook = 3;
        mLoadFraction += dt;
        if (mLoadFraction > 1) mLoadFraction = 0;
        mBoxChar = '1';
        mBarValue = 1 - mLoadFraction;
    }
};

struct World : bench_support::DemoWorld {
    std::vector<std::unique_ptr<BenchButton>> buttons;
    // The plain loop's own buffers: two halves and a box per button.
    std::vector<std::unique_ptr<guiVertexBuffer>> plain;
    DTexture* hover = nullptr;
    DTexture* load = nullptr;
    DTexture* box = nullptr;
    bool ok = false;
    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        DS = ds.get();
        for (int i = 0; i < kButtons; ++i) buttons.push_back(std::make_unique<BenchButton>(i));
        for (int i = 0; i < 3 * kButtons; ++i) plain.push_back(std::make_unique<guiVertexBuffer>(true, 4, GuiTriangleFan));
        hover = Tex("Gui\\Tactics\\ManualPanel\\WeapBtnLeftHov");
        load = Tex("Gui\\Tactics\\ManualPanel\\WeapBtnLeftLoad");
        box = Tex("Gui\\Tactics\\ManualPanel\\BoxLeftHov");
        ok = hover && load && box;
    }
    ~World() override {
        buttons.clear();
        GuiReleaseTexture(hover);
        GuiReleaseTexture(load);
        GuiReleaseTexture(box);
        DS = nullptr;
    }
};

World* gWorld = nullptr;
World* Get() {
    if (!gWorld) gWorld = new World();
    return gWorld;
}

void ButtonsFrame(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo game folder's textures are missing");
        return;
    }
    auto frame = [w] {
        for (auto& b : w->buttons) b->OnUpdate(0.01f, true), b->Rebuild();
    };
    for (int i = 0; i < 10; ++i) frame();  // warm-up
    const uint64_t before = bench_support::CountedAllocations();
    int64_t frames = 0;
    for (auto _ : state) {
        frame();
        ++frames;
        benchmark::DoNotOptimize(w->buttons[0]->BackgroundBuffer(0)->mVtxCnt);
    }
    const uint64_t allocs = bench_support::CountedAllocations() - before;
    state.counters["allocs_per_frame"] = frames ? double(allocs) / double(frames) : 0.0;
    std::printf("device buttons: %.2f heap allocations per frame after warm-up\n",
                frames ? double(allocs) / double(frames) : 0.0);
    state.SetItemsProcessed(frames * kButtons);
}

void PlainQuads(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo game folder's textures are missing");
        return;
    }
    float f = 0;
    for (auto _ : state) {
        f = f > 1 ? 0 : f + 0.01f;
        for (int i = 0; i < kButtons; ++i) {
            const guiRect r{float(i % 5) * 110, float(i / 5) * 25, float(i % 5) * 110 + 90, float(i / 5) * 25 + 13};
            AddSplitBar(w->plain[size_t(3 * i)].get(), w->hover, w->plain[size_t(3 * i + 1)].get(), w->load, r,
                        r.x2 - (r.x2 - r.x1) * f);
            AddTexturedRect(w->plain[size_t(3 * i + 2)].get(), guiPoint{r.x2, r.y1}, w->box, 0xFFFFFFFFu, 65);
        }
        benchmark::DoNotOptimize(w->plain[0]->mVtxCnt);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kButtons);
}

}  // namespace

BENCHMARK(ButtonsFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainQuads)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Battle screen: 45 device buttons per frame",
        {{"buttons refreshed and rebuilt / the same quads in a plain loop", "ButtonsFrame", "PlainQuads",
          bench_support::kCpuTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
