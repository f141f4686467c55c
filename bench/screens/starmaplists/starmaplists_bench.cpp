// The star map's objects list runs its build every frame: it walks the
// system view's markers for objects that newly qualify, then sorts the rows
// with the toolkit's exchange sort (the Astro view's comparison climbs the
// tree). Measured on a system of 300 markers in both views, beside a
// stable sort of the same rows by the same comparison: the ratio is what
// the per-frame scan and the exchange sort cost over a plain sort.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/ratios.h"

#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "screens/starmap/gsstarmap.h"
#include "screens/starmap/panels/smobjects.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

GSSMMarker Read(ULocation*) {
    GSSMMarker m;
    m.Exists = m.OnScreen = true;
    m.X = m.Y = 300;
    return m;
}

template <class T>
T* Add(UEntity* parent, const std::string& name) {
    T* e = new T;
    e->Init();
    e->Name = name;
    e->SetParent(parent, 0);
    return e;
}

struct Scene {
    CVDisk disk;
    quarn::test::GuiHarness gui;
    DTexture* fontTex = nullptr;
    std::unique_ptr<UUniverse> universe;
    USystemView view;
    std::unique_ptr<GSStarMap> screen;

    bool Start(bool tactical) {
        if (!disk.Init()) return false;
        disk.SetFolder(QUARN_GAME_DIR);
        VDisk = &disk;
        if (!gui.Start(true, 1024, 768)) return false;
        std::snprintf(gui.Space().TexturePath, sizeof gui.Space().TexturePath, "textures\\");
        fontTex = DTexture::GetTexture(&gui.Space(), "fonts\\arial__1252");
        if (!fontTex) return false;
        SetGameFonts(fontTex);
        universe = std::make_unique<UUniverse>();
        for (int r = 0; r < 4; ++r) universe->Races[r].ID = r;
        universe->Relations[0][2] = universe->Relations[2][0] = 2;
        auto* system = Add<USystem>(universe.get(), "Bench");
        auto* sun = Add<UCelestial>(system, "Star");
        sun->Type = kSun;
        // 300 markers: the sun, 60 planets with a moon each, a station on
        // every planet and 119 fleets of the four races.
        for (int p = 0; p < 60; ++p) {
            auto* planet = Add<UCelestial>(sun, "P" + std::to_string(p));
            planet->Type = kPlanet;
            Add<UCelestial>(planet, "M" + std::to_string(p))->Type = kMoon;
            auto* station = Add<UStation>(planet, "S" + std::to_string(p));
            station->SetRace(p % 4);
            station->SetDetectionLevel(4);
        }
        for (int f = 0; f < 119; ++f) {
            auto* fleet = Add<UFleet>(sun, "F" + std::to_string(f));
            fleet->SetRace(f % 4);
            fleet->SetDetectionLevel(4);
        }
        SetSystemView(&view);
        view.Show(system);
        GSStarMap::ReadMarker = Read;
        screen = std::make_unique<GSStarMap>(&gui.Source());
        screen->Show(false);
        screen->TacticalView = tactical ? 1 : 0;
        screen->EnemyPanel()->RebuildList();
        return view.Markers().size() == 300 && screen->EnemyPanel()->List()->ItemCount() > 100;
    }
    ~Scene() {
        screen.reset();
        guiScreen::ActiveScreen = nullptr;
        SetSystemView(nullptr);
        universe.reset();
        if (fontTex) fontTex->Release();
        gui.Stop();
        VDisk = nullptr;
    }
};

// One frame's build of the list (arg: 1 Tactical, 0 Astro).
void BM_ObjectsListBuild(benchmark::State& state) {
    Scene s;
    if (!s.Start(state.range(0) != 0)) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    GSSM_EnemyList* list = s.screen->EnemyPanel()->List();
    for (auto _ : state) list->Build();
    state.counters["rows"] = double(list->ItemCount());
}
BENCHMARK(BM_ObjectsListBuild)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The reference: the same rows, in the same order, stable-sorted by the
// same comparison.
void BM_StableSortRows(benchmark::State& state) {
    Scene s;
    if (!s.Start(state.range(0) != 0)) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    GSSM_EnemyList* list = s.screen->EnemyPanel()->List();
    std::vector<guiListItem*> rows;
    for (int i = 0; i < list->ItemCount(); ++i) rows.push_back(list->Item(i));
    GSSM_EnemyList::AstroSortFlag = state.range(0) == 0;
    for (auto _ : state) {
        std::vector<guiListItem*> copy = rows;
        std::stable_sort(copy.begin(), copy.end(),
                         [](guiListItem* a, guiListItem* b) { return GSSM_EnemyList::CompareItems(a, b) < 0; });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StableSortRows)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "The objects list's per-frame build of 300 markers against a stable sort of its rows",
        {{"Tactical build / stable sort", "BM_ObjectsListBuild/1", "BM_StableSortRows/1", bench_support::kCpuTime, ""},
         {"Astro build / stable sort", "BM_ObjectsListBuild/0", "BM_StableSortRows/0", bench_support::kCpuTime, ""}});
}
