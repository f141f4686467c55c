// ShowLogEntry of the debriefing for an entry with 100 lost ships, 40
// medals and 20 rank steps (every row of the three pages made again, the
// title and outcome laid out) beside filling one list with as many plain
// text rows. The ratio is what the pages' row kinds cost over bare rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support/ratios.h"
#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "screens/debriefing/gsdebriefing.h"
#include "script/texts.h"
#include "universe/umission.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

// Builds one World, shared by both benchmarks, holding a GUI, a universe and a single large log
// entry in the story. The first benchmark has the debriefing screen lay that entry out again on
// each iteration, and the second fills the screen's statistics list with PlainRow items; both then
// run one GUI frame. World's constructor must run in its written order, since the global disk,
// fonts, texts and universe are set up before the screen that is shown last.
constexpr int kW = 1024, kH = 768;
constexpr int kShips = 100, kMedals = 40, kRanks = 20;

// A plain row: one line of text.
class PlainRow : public guiListItem {
public:
    // The row owns its vertex buffer and frees it in the destructor. It keeps its own copy of the
    // text, because the caller writes the next row into the same array.
    explicit PlainRow(const char* text) : mText(text), mBuf(new guiVertexBuffer(false, 256, 384, GuiTriangleList)) {}
    ~PlainRow() override { delete mBuf; }
    float GetHeight() override { return 20; }
    void Rebuild() override {
        // Vertices are placed at the row's current rectangle, so a row that has moved must be
        // rebuilt before it is drawn in its new place.
        mBuf->SetText({mRect.x1, mRect.y1}, mText.c_str(), 0xFFFFFFFFu, GuiFontSmall, 64);
        guiListItem::Rebuild();
    }
    void Draw() override { mBuf->Draw(); }

private:
    std::string mText;
    guiVertexBuffer* mBuf;
};

struct World {
    CVDisk disk;
    quarn::test::GuiHarness gui;
    DTexture* fontTex = nullptr;
    std::unique_ptr<UUniverse> universe;
    std::unique_ptr<UMission> mission;
    std::unique_ptr<GSDebriefing> screen;
    // Stays false when the constructor returns early, and both benchmarks check it before touching
    // `screen`, which is null in that case.
    bool ok = false;

    World() {
        disk.Init();
        disk.SetFolder(QUARN_GAME_DIR);
        // The global points at a member, so it is valid only as long as this World lives; Get
        // never deletes it.
        VDisk = &disk;
        if (!gui.Start(true, kW, kH)) return;
        std::snprintf(gui.Space().TexturePath, sizeof gui.Space().TexturePath, "textures\\");
        fontTex = DTexture::GetTexture(&gui.Space(), "fonts\\arial__1252");
        if (!fontTex) return;
        SetGameFonts(fontTex);
        LoadTextFolders(disk, 0);
        universe = std::make_unique<UUniverse>();
        Universe = universe.get();
        Universe->ShipClasses[1].Name = "Corvette";
        Universe->ShipClasses[1].GUIIcon = "icons\\classes\\corvette";
        mission = std::make_unique<UMission>(1);
        mission->StoryEpisode = mission->StoryMission = 1;
        mission->NameKey = "m001_name";
        mission->Objectives = {{1, true, 1}, {2, true, 2}, {3, false, 0}, {4, false, 1}};
        StoryLogEntry e;
        // The entry holds a plain pointer, while the mission itself is owned by World and so
        // outlives the benchmarks' use of the entry.
        e.Mission = mission.get();
        e.MissionSucceeded = true;
        for (int i = 0; i < kShips; ++i) {
            LostShipRecord r;
            std::snprintf(r.Ship.Name, sizeof r.Ship.Name, "Ship %d", i);
            r.Ship.ClassID = 1;
            r.Side = uint8_t(i % 2);
            r.Crew = 30;
            // Runs from 0 to 30 and so never exceeds the crew of 30: ship 30 saves everyone, ship
            // 31 no one. With every third ship marked destroyed (34 of 100) and sides alternating,
            // the rows vary in content.
            r.EvacuatedCrew = i % 31;
            r.Destroyed = uint8_t(i % 3 == 0);
            e.Statistics.LostShips.push_back(r);
        }
        for (int i = 0; i < kMedals; ++i) {
            MedalRecord m;
            std::snprintf(m.Captain.Name, sizeof m.Captain.Name, "Captain %d", i);
            m.Captain.Face = 0;  // no NPC manager here: the rows go without portraits
            m.Captain.Rank = 1 + i % 10;
            // Medals run from 1 to 20, so the 40 records hold each one twice; ranks run from 1 to
            // 10.
            m.Medal = 1 + unsigned(i % 20);
            e.Statistics.Medals.push_back(m);
        }
        for (int i = 0; i < kRanks; ++i) {
            RankStep r;
            std::snprintf(r.Captain.Name, sizeof r.Captain.Name, "Captain %d", i);
            r.Captain.Face = 0;
            r.NewRank = 1 + i % 10;
            e.Statistics.RankSteps.push_back(r);
        }
        // The story stores a copy, so the statistics have to be complete by now; later changes to
        // `e` would not reach it.
        Story().LogEntries.push_back(e);
        screen = std::make_unique<GSDebriefing>(&gui.Source());
        screen->Show(false);
        // More than 100 items means that the lost ships were really turned into rows; an empty or
        // half-filled page makes the benchmarks skip instead of timing nothing.
        ok = screen->Statistics()->ItemCount() > kShips;
    }
};

World* Get() {
    // Built on the first call, so the setup falls outside the timed loops, and reused by the later
    // ones.
    static World* w = new World();  // lives to the end of the program
    return w;
}

void BM_ShowLogEntry(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    for (auto _ : state) {
        w->screen->ShowLogEntry();
        w->gui.Frame(1.0f / 60);
    }
    state.counters["rows"] = w->screen->Objectives()->ItemCount() + w->screen->Statistics()->ItemCount() +
                             w->screen->Accomplishments()->ItemCount();
}
BENCHMARK(BM_ShowLogEntry)->Unit(benchmark::kMillisecond);

void BM_PlainRows(benchmark::State& state) {
    World* w = Get();
    if (!w->ok) {
        state.SkipWithError("no GL context or no demo textures");
        return;
    }
    guiList* list = w->screen->Statistics();
    const int rows = w->screen->Objectives()->ItemCount() + w->screen->Statistics()->ItemCount() +
                     w->screen->Accomplishments()->ItemCount();
    for (auto _ : state) {
        // Emptying the list is part of the timed work, so every iteration creates all its rows
        // anew instead of adding to the last ones.
        list->DeleteAllItems();
        char text[32];
        for (int i = 0; i < rows; ++i) {
            std::snprintf(text, sizeof text, "ROW %d", i);
            list->AddItem(new PlainRow(text));
        }
        w->gui.Frame(1.0f / 60);
    }
}
BENCHMARK(BM_PlainRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // CPU time is compared, and neither benchmark asks for real time, so the names stand without a
    // suffix.
    return bench_support::RunWithRatios(
        argc, argv, "Debriefing pages of a large log entry",
        {{"ShowLogEntry / as many plain rows", "BM_ShowLogEntry", "BM_PlainRows", bench_support::kCpuTime, ""}});
}
