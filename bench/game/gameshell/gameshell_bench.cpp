// One frame of the game object (its tick and render order, the interface
// modes, the overlays and an active screen of 200 controls, no world view)
// beside one frame of the bare application shell, at 1024 x 768 on a
// headless GL context. Read the result as the ratio of the two: what the
// game shell adds to every frame before any world is drawn. Each frame
// waits for the GL work (a pixel read) so the GPU's time is counted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "basic/app/dapplication.h"
#include "basic/render/dspace.h"
#include "game/game.h"
#include "gl/glcontext.h"
#include "newgui/guicontrol.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"
#include "platform/clock.h"
#include "support/benchapp.h"
#include "support/ratios.h"

namespace {

constexpr int kW = 1024, kH = 768;

// The application shell with its base operations only.
class EmptyApp : public DApplication {};

template <class App>
struct Fixture {
    std::unique_ptr<quarn::test::GlContext> ctx;
    App* app = nullptr;
    guiScreen* screen = nullptr;
    bool ok = false;
    explicit Fixture(bool withScreen) {
        app = new App();
        if (!bench_support::StartBenchApp(app, kW, kH, ctx)) return;
        if (auto* game = dynamic_cast<GGame*>(app)) game->RelaunchLauncher = false;
        if (withScreen) {
            new guiRender();
            auto* source = dynamic_cast<guiMessageSource*>(app);
            screen = new guiScreen(source, "Bench");
            // 20 rows of 10 controls, two levels deep.
            for (int r = 0; r < 20; ++r) {
                char name[16];
                std::snprintf(name, sizeof name, "row%d", r);
                auto* row = new guiControl(name, nullptr, guiRect{0, float(r * 38), float(kW), float(r * 38 + 36)},
                                           screen);
                screen->Controls().Add(row);
                for (int c = 0; c < 9; ++c) {
                    std::snprintf(name, sizeof name, "c%d", c);
                    new guiControl(name, row, guiRect{float(c * 110), 0, float(c * 110 + 100), 36}, row);
                }
            }
            screen->Show(false);
        }
        ok = true;
    }
    ~Fixture() {
        if (screen) {
            guiScreen::ActiveScreen = nullptr;
            delete screen;
            delete guiRender::Instance;
        }
        if (app) {
            app->ShutdownSequence();
            delete app;
        }
        Game = nullptr;
        TheGame = nullptr;
    }
};

template <class App>
void RunFrames(benchmark::State& state, bool withScreen) {
    Fixture<App> f(withScreen);
    if (!f.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    f.app->RunFrame();
    for (auto _ : state) {
        f.app->RunFrame();
        benchmark::DoNotOptimize(f.ctx->Pixel(0, 0));
    }
}

void BM_ShellEmptyFrame(benchmark::State& s) { RunFrames<EmptyApp>(s, false); }
void BM_GameFrame200Controls(benchmark::State& s) { RunFrames<GGame>(s, true); }

BENCHMARK(BM_ShellEmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFrame200Controls)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Frame time ratio (wall time per frame)",
        {{"game object frame, 200-control screen / application shell's empty frame", "BM_GameFrame200Controls",
          "BM_ShellEmptyFrame", bench_support::kRealTime, ""}});
}
