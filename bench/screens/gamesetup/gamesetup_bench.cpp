// The allowance popup of the game setup screen filling its ship and device
// lists from full tables (400 ship types, 500 device types, every one
// offered to a team of any civilization) against a plain loop that applies
// the same tests to the same records and keeps the indices. The ratio is
// what making the rows (names, pictures, geometry buffers) costs over
// choosing them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/ratios.h"

#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "net/session/gserver.h"
#include "newgui/guifont.h"
#include "newgui/guimessage.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"
#include "screens/multiplayer/allowance.h"
#include "screens/multiplayer/gamesetup.h"
#include "universe/uuniverse.h"

namespace {

// The timed work is refilling the allowance popup's two lists, set against a bare selection loop
// over identical records. FillTables prepares the records for both sides, so they choose from the
// same data. SetupScene then builds what the popup needs in order: disk, GL space, font, cursor,
// renderer, universe, server, screen, and last the popup itself. The plain loop needs none of that
// and works on a universe of its own. Both report a "rows" counter, and equal values show that the
// two sides picked equally many records.
constexpr int kW = 1024, kH = 768;

// Full tables: every record defined and available, classes of any
// civilization.
void FillTables(UUniverse& u) {
    u.ShipClasses[1].Civilization = -1;
    for (int i = 0; i < kShipTypeCount; ++i) {
        UShipType& t = u.ShipTypes[i];
        // IDs start at 1 because the selection loop treats ID 0 as an empty record and skips it.
        t.ID = i + 1;
        t.Name = "ShipType" + std::to_string(i + 1);
        // All ship types share one class, and the pointer leads into u itself, so the universe
        // must stay in place while its types are in use.
        t.Class = &u.ShipClasses[1];
        t.Available = true;
    }
    for (int i = 0; i < kDeviceTypeCount; ++i) {
        UDeviceType& d = u.DeviceTypes[i];
        d.ID = i + 1;
        d.Name = "DeviceType" + std::to_string(i + 1);
        d.Civilization = -1;
        d.Available = true;
    }
}

struct SetupScene {
    // StartGlSpace receives this pointer to fill in. As the first member it is destroyed last,
    // after the space that draws through it.
    std::unique_ptr<quarn::test::GlContext> ctx;
    CVDisk disk;
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<guiRender> render;
    DTexture* font = nullptr;
    guiWindowsMessageSource source;
    std::unique_ptr<UUniverse> universe;
    std::unique_ptr<GServer> server;
    std::unique_ptr<GSMP_Games> screen;

    bool Start() {
        disk.Init();
        disk.SetFolder(QUARN_GAME_DIR);
        VDisk = &disk;
        ds = quarn::test::StartGlSpace(kW, kH, ctx);
        if (!ds) return false;
        DS = ds.get();
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\");
        font = DTexture::GetTexture(DS, "fonts\\arial__1252");
        if (!font) return false;
        SetGameFonts(font);
        // The front-end screens show cursor 0.
        MouseDef cursor;
        // The font texture doubles as the cursor picture, which saves loading another one.
        cursor.Texture = font, cursor.Width = 16, cursor.Height = 16;
        MouseDefs.Add(cursor);
        render = std::make_unique<guiRender>();
        universe = std::make_unique<UUniverse>();
        FillTables(*universe);
        Universe = universe.get();
        server = std::make_unique<GServer>();
        server->InitWithoutTransport();
        screen = std::make_unique<GSMP_Games>(&source);
        screen->Show(false);
        // The team's settings and the editable mask are in place before the popup opens. A
        // civilization of -1 leaves the team unrestricted.
        MPTeamSettings& a = screen->WorkingSettings.Teams[1];
        a.TeamId = 1;
        a.Civilization = -1;
        screen->WorkingSettings.EditableMask = mpedit::ShipTypes | mpedit::DevTypeStock | mpedit::Civilization;
        screen->OpenShipDevPopup();
        return true;
    }
    // The screen goes first, while the server, universe and renderer it was built over still
    // exist. Universe is cleared before its object is freed, and the font is released before the
    // space. After a failed Start some of these are null, which reset() accepts.
    ~SetupScene() {
        screen.reset();
        guiScreen::ActiveScreen = nullptr;
        server.reset();
        Universe = nullptr;
        universe.reset();
        render.reset();
        GuiFontSmall = GuiFontMedium = GuiFontLarge = nullptr;
        MouseDefs.Clear();
        if (font) font->Release(), font = nullptr;
        ForgetTextureNameMap(ds.get());
        ds.reset();
        DS = nullptr;
        VDisk = nullptr;
    }
};

void BM_PopupFillsBothLists(benchmark::State& state) {
    SetupScene s;
    if (!s.Start()) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    GMPGO_ShipDevPopup& p = *s.screen->Popup();
    for (auto _ : state) {
        p.FillShipList();
        p.FillDeviceList();
        benchmark::DoNotOptimize(p.ShipList()->ItemCount() + p.DeviceList()->ItemCount());
    }
    state.counters["rows"] = double(p.ShipList()->ItemCount() + p.DeviceList()->ItemCount());
}
BENCHMARK(BM_PopupFillsBothLists)->Unit(benchmark::kMicrosecond);

// The same records through the same tests, keeping only the indices.
void BM_PlainLoopOverTheRecords(benchmark::State& state) {
    UUniverse u;
    FillTables(u);
    // With both at -1 no record is turned away, so the loop keeps every index.
    const int team = -1, filter = -1;
    std::vector<int> ships, devices;
    for (auto _ : state) {
        // clear() keeps the vectors' capacity, so after the first pass the loop no longer pays for
        // allocations.
        ships.clear();
        devices.clear();
        for (int i = 0; i < kShipTypeCount; ++i) {
            const UShipType& t = u.ShipTypes[i];
            // A ship type without a class counts as belonging to any civilization.
            const int cs = t.Class ? t.Class->Civilization : -1;
            if (t.ID == 0 || !t.Available || !(cs == team || cs == -1 || team == -1)) continue;
            // The filter is stricter than the team test: with team 2 a record of civilization -1
            // passes, but with filter 2 it is dropped, because 2 != -1.
            if (filter != -1 && filter != cs) continue;
            ships.push_back(i);
        }
        for (int i = 0; i < kDeviceTypeCount; ++i) {
            const UDeviceType& d = u.DeviceTypes[i];
            if (d.ID == 0 || !d.Available || !(d.Civilization == team || d.Civilization == -1 || team == -1)) continue;
            if (filter != -1 && filter != d.Civilization) continue;
            devices.push_back(i);
        }
        // Handing the results to the benchmark library keeps the compiler from discarding the
        // loops as unused work.
        benchmark::DoNotOptimize(ships.data());
        benchmark::DoNotOptimize(devices.data());
    }
    state.counters["rows"] = double(ships.size() + devices.size());
}
BENCHMARK(BM_PlainLoopOverTheRecords)->Unit(benchmark::kMicrosecond);

}  // namespace

// The ratio divides CPU times, and the two strings must match the benchmark functions' names.
int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Filling the allowance popup's lists against choosing the same records",
        {{"popup lists / plain loop", "BM_PopupFillsBothLists", "BM_PlainLoopOverTheRecords",
          bench_support::kCpuTime, ""}});
}
