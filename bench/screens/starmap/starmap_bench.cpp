// One star-map icon update with 100 icons (creation check, removal check,
// layout from the marker projection, the search for each child's parent
// icon, badges) against a plain loop that projects the same 100 markers and
// places a rectangle for each. The ratio is what the icon bookkeeping costs
// on top of the projection every frame needs anyway.

#include <benchmark/benchmark.h>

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
#include "screens/starmap/starmaplogic.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

std::unordered_map<const ULocation*, GSSMMarker>& Projections() {
    static std::unordered_map<const ULocation*, GSSMMarker> p;
    return p;
}

GSSMMarker Read(ULocation* l) {
    auto it = Projections().find(l);
    return it == Projections().end() ? GSSMMarker{} : it->second;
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
    std::vector<ULocation*> locations;
    std::unique_ptr<GSStarMap> screen;

    void Place(ULocation* l, float x, float y) {
        GSSMMarker m;
        m.Exists = m.OnScreen = true;
        m.X = x, m.Y = y, m.BoxW = m.BoxH = 8;
        Projections()[l] = m;
        locations.push_back(l);
    }
    bool Start() {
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
        Place(sun, 512, 384);
        // 33 planets, each with a station on it (merged, badge), a fleet
        // beside it and, for every third, a moon on it: 100 locations with
        // the sun.
        for (int p = 0; p < 33 && locations.size() < 100; ++p) {
            auto* planet = Add<UCelestial>(sun, "P" + std::to_string(p));
            planet->Type = kPlanet;
            const float x = 40 + float(p % 11) * 90, y = 100 + float(p / 11) * 200;
            Place(planet, x, y);
            auto* station = Add<UStation>(planet, "S" + std::to_string(p));
            station->SetRace(p % 4);
            station->SetDetectionLevel(4);
            Place(station, x + 3, y + 2);
            if (locations.size() < 100) {
                auto* fleet = Add<UFleet>(sun, "F" + std::to_string(p));
                fleet->SetRace(2);
                fleet->SetDetectionLevel(4);
                Place(fleet, x + 40, y + 60);
            }
        }
        SetSystemView(&view);
        view.Show(system);
        GSStarMap::ReadMarker = Read;
        screen = std::make_unique<GSStarMap>(&gui.Source());
        screen->Show(false);
        screen->UpdateIcons();
        return screen->IconCount() == 100;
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

void BM_StarMapUpdateIcons(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    for (auto _ : state) s.screen->UpdateIcons();
}
BENCHMARK(BM_StarMapUpdateIcons)->Unit(benchmark::kMicrosecond);

void BM_ProjectMarkers(benchmark::State& state) {
    Scene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    std::vector<guiRect> rects(s.locations.size());
    for (auto _ : state) {
        for (size_t i = 0; i < s.locations.size(); ++i) {
            ULocation* l = s.locations[i];
            const GSSMMarker m = GSStarMap::ReadMarker(l);
            const uint32_t c = starmap::LocationColorFor(l->race != nullptr, l->KindIndex(), 3);
            rects[i] = guiRect{m.X - 16, m.Y - 16, m.X + 16 + float(c & 1), m.Y + 16};
        }
        benchmark::DoNotOptimize(rects.data());
    }
}
BENCHMARK(BM_ProjectMarkers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "A star-map icon update of 100 icons against projecting the same 100 markers",
        {{"icon update / projection", "BM_StarMapUpdateIcons", "BM_ProjectMarkers", bench_support::kCpuTime, ""}});
}
