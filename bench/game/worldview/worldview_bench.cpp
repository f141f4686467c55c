// The world view's frame in the star-system state (its tick and render:
// the state machine, the camera-target rule, the fade, the music and the
// system scene it drives) beside the system scene's own update and render
// on the same device. The ratio is what the world view adds to a frame of
// the star map.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "support/glgame.h"
#include "support/ratios.h"
#include "astron/asystem.h"
#include "game/worldview/dfadeoverlay.h"
#include "game/worldview/gvspace.h"

namespace {

constexpr int kSize = 256;

// The world view's system scene over a view the benchmark owns.
class BorrowedSystem : public GVSystemScene {
public:
    explicit BorrowedSystem(ASystem* s) : s_(s) {}
    void Process(float dt) override { s_->Update(dt); }
    void Render() override { s_->Render(); }
    bool CameraDone() override { return !s_->Rig.IsMoving(); }
    void ViewAll() override {}
    void FocusCentre(float) override {}
    void ResetView() override {}
    void FocusLocation(UEntity*, float) override {}
    UEntity* FocusedLocation() override { return nullptr; }
    bool FocusSelected(UEntity*) override { return true; }
    bool FocusObject(UEntity*) override { return true; }
    void ShowAllAndZoomToSelected() override {}
    void MarkEntered(UEntity*) override {}

private:
    ASystem* s_;
};

struct World : bench_support::GlGameDevice {
    USystem* sol = nullptr;
    std::unique_ptr<ASystem> system;
    std::unique_ptr<GVSpace> view;

    bool Init() {
        if (!Start(kSize)) return false;
        sol = bench_support::MakeSol().system;
        system = std::make_unique<ASystem>();
        if (!bench_support::StartSystemView(*system, ds.get(), sol)) return false;
        view = std::make_unique<GVSpace>();
        view->Device = ds.get();
        if (!view->Init()) return false;
        view->uSystem = sol;
        view->aSystem = new BorrowedSystem(system.get());
        view->worldState = 9;
        view->screenState = 2;
        view->fade->Intensity = view->fade->TargetIntensity = 0;
        // One frame first: textures and meshes are loaded before the timing.
        system->Update(0.016f);
        system->Render();
        return true;
    }
    ~World() {
        if (view) {
            delete view->aSystem;
            view->aSystem = nullptr;
        }
        view.reset();
        system.reset();
        SetSystemView(nullptr);
        delete sol;
        Stop();
    }
};

World* gWorld = nullptr;

void WorldViewFrame() {
    gWorld->Clear();
    gWorld->view->Tick(0.016f);
    gWorld->view->Render();
    gWorld->view->Render2D();
}

void SystemFrame() {
    gWorld->Clear();
    gWorld->system->Update(0.016f);
    gWorld->system->Render();
}

template <class F>
void Run(benchmark::State& state, F f) {
    bench_support::RunFrames(state, gWorld, f);
}

void BM_WorldViewSystemFrame(benchmark::State& s) { Run(s, WorldViewFrame); }
void BM_SystemSceneFrame(benchmark::State& s) { Run(s, SystemFrame); }
BENCHMARK(BM_WorldViewSystemFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SystemSceneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    auto world = std::make_unique<World>();
    if (world->Init()) gWorld = world.get();
    const int rc = bench_support::RunWithRatios(
        argc, argv, "World view in the star system",
        {{"world view frame / system scene frame", "BM_WorldViewSystemFrame", "BM_SystemSceneFrame",
          bench_support::kCpuTime, "<= 1.1"}});
    gWorld = nullptr;
    world.reset();
    return rc;
}
