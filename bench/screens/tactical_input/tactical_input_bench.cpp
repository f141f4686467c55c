// The battle screen's pointer move with 300 ships on the screen, beside a
// reference:
// - the screen's move handler during a box selection: the pick of the
//   smallest ship rectangle under the pointer (the hover and the order it
//   offers) and the live box, whose ships become the selection, for 16
//   pointer positions sweeping the screen;
// - a plain loop over the same 300 rectangles per position: the smallest
//   one holding the pointer and those overlapping the box.
// 150 ships of the player's race and 150 hostile ones stand in a grid of
// 20 x 15 rectangles on a 1024 x 768 screen. The demo universe and the
// order registry come from the built game folder; the device is the null
// device. The ratio table closes the output.
#include <benchmark/benchmark.h>

#include "support/demoworld.h"
#include "support/ratios.h"

#include <array>
#include <vector>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "newgui/guimessage.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "tactics/orders/tcommand.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/uship.h"

namespace {

constexpr int kShips = 300, kColumns = 20;
constexpr int kOwn = 1, kEnemy = 2;
constexpr int kPositions = 16;

struct Rect {
    float x1, y1, x2, y2;
};

struct World : bench_support::DemoWorld {
    std::unique_ptr<TScene> scene;
    ULocation* location = nullptr;
    guiWindowsMessageSource source;
    std::unique_ptr<GSTactical> screen;
    std::vector<Rect> rects;
    std::vector<guiPoint> moves;
    bool ok = false;

    World() {
        if (!Open(QUARN_GAME_DIR)) return;
        universe->PlayersRace = kOwn;
        universe->Relations[kOwn][kEnemy] = universe->Relations[kEnemy][kOwn] = 2;
        RegisterCommands();
        location = new ULocation;
        location->Init();
        location->SetName("Bench");
        location->SetParent(universe.get(), 0);
        scene = std::make_unique<TScene>();
        scene->DS = ds.get();
        if (!scene->Init(nullptr, 0, {location})) return;
        tScene = scene.get();
        for (int i = 0; i < kShips; ++i) {
            // Built beside the scene's own ship creation, which would give
            // each ship a unit of its race AI (there are 29 such places).
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(1)) return;
            u->SetName("Bench");
            u->SetParent(location, 0);
            u->SetRace(i % 2 ? kEnemy : kOwn);
            auto* s = new TShip();
            if (!s->Init(scene.get(), u, true)) return;
            // Init links the ship into the scene's list unless it is there.
            if (scene->Ships.Last != s) scene->LinkShip(s, false);
            s->Active = true;
            s->Detected[kOwn] = 1;
            const float x = 10.0f + 50.0f * float(i % kColumns), y = 10.0f + 50.0f * float(i / kColumns);
            const Rect r{x, y, x + 30.0f + float(i % 7), y + 30.0f + float(i % 5)};
            rects.push_back(r);
            s->OnScreen = s->OnScreenView[0] = true;
            s->ScreenRect[0][0] = Vector3{r.x1, r.y1, 2000};
            s->ScreenRect[0][1] = Vector3{r.x2, r.y2, 2000};
        }
        for (int i = 0; i < kPositions; ++i)
            moves.push_back({60.0f + 56.0f * float(i), 40.0f + 40.0f * float(i)});
        // The screen's HUD textures come from the game folder.
        DS = ds.get();
        screen = std::make_unique<GSTactical>(&source);
        screen->Show(false);
        // A left press at the top left, then a move past the threshold: the
        // box runs for every later move.
        screen->OnButtonDown({5, 5}, 1, 0);
        screen->OnMouseMove({40, 40}, 1);
        ok = screen->DragState() == 2;
    }
    ~World() override {
        screen.reset();
        DS = nullptr;
        TacState.Selection.Forget();
        scene.reset();
        tScene = nullptr;
        GSTactical::SyncScene();
        ReleaseCommands();
    }
};

World* gWorld = nullptr;
World* Get() {
    if (!gWorld) gWorld = new World();
    return gWorld;
}

void PickAndBoxPerMove(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo battle could not be built");
        return;
    }
    for (auto _ : state) {
        for (const guiPoint& p : w->moves) w->screen->OnMouseMove(p, 1);
        benchmark::DoNotOptimize(TacState.Selection.Count());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPositions);
}

// The same rectangles in a plain loop: the smallest holding the pointer and
// those overlapping the box from the press to the pointer.
void PlainRectangleLoop(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("the demo battle could not be built");
        return;
    }
    std::vector<int> inside;
    inside.reserve(kShips);
    for (auto _ : state) {
        int picked = -1;
        for (const guiPoint& p : w->moves) {
            float best = 0;
            picked = -1;
            inside.clear();
            for (int i = 0; i < kShips; ++i) {
                const Rect& r = w->rects[size_t(i)];
                if (r.x1 < p.x && p.x < r.x2 && r.y1 < p.y && p.y < r.y2) {
                    const float a = (r.x2 - r.x1) * (r.y2 - r.y1);
                    if (picked < 0 || a < best) picked = i, best = a;
                }
                if (i % 2 == 0 && r.x1 < p.x && r.x2 > 5 && r.y1 < p.y && r.y2 > 5) inside.push_back(i);
            }
            benchmark::DoNotOptimize(inside.data());
        }
        benchmark::DoNotOptimize(picked);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPositions);
}

}  // namespace

BENCHMARK(PickAndBoxPerMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainRectangleLoop)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    LogEnable(false);
    const int code = bench_support::RunWithRatios(
        argc, argv, "Battle screen: pointer pick and live box selection",
        {{"pick + live box per move, 300 ships / plain loop over the 300 rectangles", "PickAndBoxPerMove",
          "PlainRectangleLoop", bench_support::kCpuTime, ""}});
    delete gWorld;
    gWorld = nullptr;
    return code;
}
