// The two system maps over one system of 100 locations (a sun, 33 planets
// each with an own fleet and a station of another race, moons):
// - one tick of the legacy system mode: the 100 icon groups bound to the
//   scene's locations, their markers counted, the own and other lists (60
//   rows) filled;
// - one icon update of the star map over the same locations.
// Headless GL for the star map. The ratio table closes the output.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/ratios.h"

#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "game/interface/gisystem.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "screens/starmap/gsstarmap.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

std::unordered_map<const ULocation*, GSSMMarker>& Markers() {
    static std::unordered_map<const ULocation*, GSSMMarker> m;
    return m;
}

GSSMMarker ReadMarker(ULocation* l) {
    auto it = Markers().find(l);
    return it == Markers().end() ? GSSMMarker{} : it->second;
}

// The legacy mode's view of the same locations, all on screen.
class BenchScene : public SystemMapScene {
public:
    bool Exists() override { return true; }
    std::vector<ULocation*> Locations() override { return order; }
    sysmap::ScreenPoint Point(ULocation*) override { return {}; }
    bool FreeMode() override { return false; }
    void Orbit(float, float, float, float) override {}
    void Roll(float, float) override {}
    void Pick(int, int) override {}
    void FocusCentre(float) override {}
    void Focus(ULocation*, float) override {}
    void Highlight(ULocation*) override {}
    ULocation* Highlighted() override { return nullptr; }
    std::vector<ULocation*> order;
};

struct Maps {
    CVDisk disk;
    quarn::test::GuiHarness gui;
    DTexture* font = nullptr;
    std::unique_ptr<UUniverse> universe;
    USystemView view;
    BenchScene scene;
    std::unique_ptr<GSStarMap> starMap;
    std::unique_ptr<GISystem> legacy;

    template <class T>
    T* Make(UEntity* parent, const std::string& name, int race, float x, float y) {
        T* e = new T;
        e->Init();
        e->Name = name;
        e->SetParent(parent, 0);
        if (race >= 0) e->SetRace(race);
        e->SetDetectionLevel(4);  // artificial objects start unknown
        GSSMMarker m;
        m.Exists = m.OnScreen = true;
        m.X = x, m.Y = y, m.BoxW = m.BoxH = 8;
        Markers()[e] = m;
        scene.order.push_back(e);
        return e;
    }
    bool Start() {
        if (!disk.Init()) return false;
        disk.SetFolder(QUARN_GAME_DIR);
        VDisk = &disk;
        if (!gui.Start(true, 1024, 768)) return false;
        std::snprintf(gui.Space().TexturePath, sizeof gui.Space().TexturePath, "textures\\");
        font = DTexture::GetTexture(&gui.Space(), "fonts\\arial__1252");
        if (!font) return false;
        SetGameFonts(font);
        universe = std::make_unique<UUniverse>();
        for (int r = 0; r < 4; ++r) universe->Races[r].ID = r;
        universe->Relations[2][0] = universe->Relations[0][2] = 2;
        auto* system = new USystem;
        system->Init();
        system->Name = "Bench";
        system->SetParent(universe.get(), 0);
        auto* sun = Make<UCelestial>(system, "Star", -1, 512, 384);
        sun->Type = kSun;
        for (int p = 0; scene.order.size() < 100; ++p) {
            const float x = 40 + float(p % 11) * 90, y = 100 + float(p / 11) * 200;
            auto* planet = Make<UCelestial>(sun, "P" + std::to_string(p), -1, x, y);
            planet->Type = kPlanet;
            if (scene.order.size() < 100) Make<UFleet>(planet, "F" + std::to_string(p), 0, x + 30, y + 30);
            if (scene.order.size() < 100) Make<UStation>(planet, "S" + std::to_string(p), 1 + p % 3, x + 3, y + 2);
        }
        SetSystemView(&view);
        view.Show(system);
        GSStarMap::ReadMarker = ReadMarker;
        starMap = std::make_unique<GSStarMap>(&gui.Source());
        starMap->Show(false);
        starMap->UpdateIcons();
        legacy = std::make_unique<GISystem>();
        legacy->sceneOverride = &scene;
        legacy->otherOrder = 1;
        legacy->Tick(0.016f);
        return starMap->IconCount() == 100 && legacy->groups[99].object != nullptr;
    }
    ~Maps() {
        legacy.reset();
        starMap.reset();
        guiScreen::ActiveScreen = nullptr;
        SetSystemView(nullptr);
        universe.reset();
        if (font) font->Release();
        gui.Stop();
        VDisk = nullptr;
    }
};

void BM_LegacySystemTick(benchmark::State& state) {
    Maps m;
    if (!m.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    for (auto _ : state) m.legacy->Tick(0.016f);
    state.counters["rows"] = double(m.legacy->ownRows.size() + m.legacy->otherRows.size());
}
BENCHMARK(BM_LegacySystemTick)->Unit(benchmark::kMicrosecond);

void BM_StarMapIcons(benchmark::State& state) {
    Maps m;
    if (!m.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    for (auto _ : state) m.starMap->UpdateIcons();
}
BENCHMARK(BM_StarMapIcons)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "A legacy system-map tick against a star-map icon update of the same 100 locations",
        {{"legacy tick / star-map icons", "BM_LegacySystemTick", "BM_StarMapIcons", bench_support::kCpuTime, ""}});
}
