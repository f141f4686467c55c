// The briefing editor over a briefing read from a small fixture text: the
// clock label, item lines and properties, selection, dragging with the
// held letters, the keys' colour presets, input routing, and saving.

#include <cfloat>
#include <string>
#include <vector>

#include "astron/acelestial.h"
#include "astron/asystem.h"
#include "game/editor/brief/gibriefeditor.h"
#include "screens/briefing/timeline/timelinefixture.h"

namespace timelinetest {
namespace {

// Stands in for the Qt dialog: remembers what the editor shows.
class FakeDialog : public BriefEditorDialog {
public:
    void SetItems(const std::vector<std::string>& l) override { lines = l; }
    void SetProperties(const std::string& t) override { properties = t; }
    void EnableSave(bool on) override { saveEnabled = on; }
    void SetTimeText(const std::string& t) override { time = t; }
    void SetDateText(const std::string& t) override { date = t; }
    int AskSaveChanges() override {
        ++asked;
        return answer;
    }
    bool AskDiscardAndReload() override { return true; }
    std::vector<std::string> lines;
    std::string properties, time, date;
    bool saveEnabled = true;
    int answer = -1, asked = 0;
};

FakeDialog* g_fake = nullptr;
ABriefing* g_briefing = nullptr;

const char kFixture[] =
    "System \"Sol\"\n"
    ": start\n"
    "Wait 2\n"
    "GRAPH Dur 1.5 Shape 2 Pos 100 100 To 300 200 ArcPoint 150 120 END\n"
    "BOX Dur 3 Pos 10 20 To 200 100 From 5 6 END\n"
    "CAMMOVE Dur 1 Target \"Earth\" 10 0 0 0 END\n"
    "DATESLIDE Dur 2 Date 12.5 END\n"
    "Res start\n"
    "HideLoc \"Base\"\n";

constexpr uint32_t kKeyDown = 0x100, kKeyUp = 0x101, kMouseMove = 0x200;

int64_t At(int x, int y) { return int64_t(uint16_t(x)) | int64_t(uint16_t(y)) << 16; }

class BriefEditor : public TimelineTest {
protected:
    void SetUp() override {
        TimelineTest::SetUp();
        if (HasFatalFailure()) return;
        MustRead(kFixture);
        b.fileName = "universe\\story\\briefings\\fx.brief";
        b.saveFolder = dir.File("out").string();
        g_briefing = &b;
        GIBriefEditor::SetDialogMaker([](GIBriefEditor*) -> BriefEditorDialog* {
            g_fake = new FakeDialog;
            return g_fake;
        });
        editor.BriefingSource = [] { return g_briefing; };
        editor.OnActivated();
        ASSERT_NE(g_fake, nullptr);
        fake = g_fake;
    }
    void TearDown() override {
        editor.OnDeactivated();
        GIBriefEditor::SetDialogMaker(nullptr);
        g_fake = nullptr;
        TimelineTest::TearDown();
    }
    // Selects row n, holds the key, moves the mouse by (dx, dy), releases.
    void Drag(int row, char key, int dx, int dy) {
        editor.OnListSelection(row);
        editor.OnInput(kMouseMove, 0, At(100, 100));
        editor.OnInput(kKeyDown, uint64_t(key), 0);
        editor.OnInput(kMouseMove, 0, At(100 + dx, 100 + dy));
        editor.OnInput(kKeyUp, uint64_t(key), 0);
    }
    GIBriefEditor editor;
    FakeDialog* fake = nullptr;
};

TEST(BriefingClock, MinutesAndHundredths) {
    const std::pair<float, const char*> cases[] = {
        {125.5f, "02:05.50"}, {0, "00:00.00"}, {59.994f, "00:59.99"}, {600.25f, "10:00.25"}, {-3, "00:00.00"}};
    for (const auto& [t, text] : cases) EXPECT_EQ(FormatBriefingClock(t), text) << t;
}

TEST_F(BriefEditor, ListsEveryItemAndShowsItsProperties) {
    EXPECT_EQ(fake->lines, (std::vector<std::string>{":::::::::: start", "     Wait", "GRAPH 2", "BOX", "CAMMOVE",
                                                     "DATESLIDE 12.5", "     Res start", "     HideLoc \"Base\""}));
    EXPECT_FALSE(fake->saveEnabled);
    EXPECT_EQ(fake->properties, "");
    editor.OnListSelection(2);
    const ABriefingItem* graph = Item(2);
    EXPECT_EQ(editor.selectedItem, graph);
    EXPECT_FALSE(b.playing);
    EXPECT_FLOAT_EQ(b.time, graph->startTime + 0.001f);
    EXPECT_EQ(fake->properties, "Dur / 1.50\r\nTime / 2.00 - 3.50\r\nPos / 100, 100\r\nTo / 300, 200\r\n"
                                "ArcPoint / 150, 120\r\nSize / 30\r\n");
    editor.OnListSelection(3);
    EXPECT_EQ(fake->properties, "Dur / 3.00\r\nTime / 3.50 - 6.50\r\nFrom / 5, 6\r\nPos / 10, 20\r\nTo / 200, 100\r\n");
    editor.OnListSelection(-1);
    EXPECT_EQ(editor.selectedItem, nullptr);
    EXPECT_EQ(b.time, 0.0f);
    // The clock label follows the briefing's time on the next tick.
    b.time = 125.5f;
    editor.Tick(0);
    EXPECT_EQ(fake->time, "02:05.50");
}

TEST_F(BriefEditor, HeldLettersDragOnlyWhatTheyName) {
    auto* graph = static_cast<ABIShape*>(Item(2));
    auto* box = static_cast<ABIBox*>(Item(3));
    // D changes only the duration, 0.01 s per unit, never below 0.
    Drag(2, 'D', 50, 30);
    EXPECT_FLOAT_EQ(graph->duration, 2.0f);
    EXPECT_EQ(graph->pos[0], 100.0f);
    EXPECT_EQ(graph->to[1], 200.0f);
    EXPECT_FLOAT_EQ(graph->endTime, graph->startTime + 2.0f);  // the times follow
    EXPECT_TRUE(editor.modified);
    EXPECT_TRUE(fake->saveEnabled);
    Drag(2, 'D', -900, 0);
    EXPECT_EQ(graph->duration, 0.0f);
    // T keeps a box at least 20 x 20; R moves the whole box.
    Drag(3, 'T', -500, -500);
    EXPECT_EQ(box->to[0], 30.0f);
    EXPECT_EQ(box->to[1], 40.0f);
    Drag(3, 'R', 7, 9);
    EXPECT_EQ(box->pos[0], 17.0f);
    EXPECT_EQ(box->pos[1], 29.0f);
    EXPECT_EQ(box->to[0], 37.0f);
    EXPECT_EQ(box->to[1], 49.0f);
    // S keeps a graph's size at least 4; without a held letter nothing moves.
    Drag(2, 'S', -100, 0);
    EXPECT_EQ(graph->size, 4.0f);
    editor.OnInput(kMouseMove, 0, At(400, 400));
    EXPECT_EQ(graph->size, 4.0f);
    EXPECT_EQ(editor.dragMode, kDragNone);
}

TEST_F(BriefEditor, KeysAndMouseRouting) {
    // Enter on an item other than a camera move changes nothing.
    editor.OnListSelection(2);
    EXPECT_TRUE(editor.OnInput(kKeyDown, 0x0D, 0));
    EXPECT_FALSE(editor.modified);
    // 1..4 set the colour preset of graphs and boxes.
    editor.OnInput(kKeyDown, '3', 0);
    EXPECT_EQ(static_cast<ABIShape*>(Item(2))->colorPreset, 3);
    EXPECT_TRUE(editor.modified);
    // With a camera move selected and the briefing stopped, clicks and the
    // wheel reach the view's camera; otherwise they are swallowed.
    struct Case {
        int row;
        bool playing;
        uint32_t message;
        bool handled;
    };
    const Case cases[] = {{4, false, 0x201, false}, {4, false, 0x20A, false}, {2, false, 0x201, true},
                          {4, true, 0x204, true},   {4, false, 0x123, false}};
    for (const Case& c : cases) {
        editor.OnListSelection(c.row);
        b.playing = c.playing;
        EXPECT_EQ(editor.OnInput(c.message, 0, 0), c.handled) << c.row << " " << c.message;
    }
}

TEST_F(BriefEditor, EnterRecordsTheViewsCameraIntoTheSelectedCameraMove) {
    ASystem view;
    view.Scale = 2;
    b.systemView = &view;
    editor.systemView = &view;
    auto* cam = static_cast<ABICamMove*>(Item(4));
    // The view stands where a camera move at 25 units and (30, -20, 10)
    // degrees puts it.
    cam->distance = 25;
    cam->angles[0] = 30, cam->angles[1] = -20, cam->angles[2] = 10;
    cam->Jump();
    view.Rig.Update(0);
    editor.OnListSelection(4);
    cam->distance = 1;
    cam->angles[0] = cam->angles[1] = cam->angles[2] = 0;
    EXPECT_TRUE(editor.OnInput(kKeyDown, 0x0D, 0));
    EXPECT_TRUE(editor.modified);
    EXPECT_NEAR(cam->distance, 25, 1e-3);
    EXPECT_NEAR(cam->angles[0], 30, 1e-2);
    EXPECT_NEAR(cam->angles[1], -20, 1e-2);
    EXPECT_NEAR(cam->angles[2], 10, 1e-2);
    b.systemView = nullptr;
}

TEST_F(BriefEditor, PlayClearsTheSystemMapsSelectionAndPlaysOnFromJustBefore) {
    ASystem view;
    ALocation marker;
    view.Selected = &marker;
    b.systemView = &view;
    b.playing = false;
    b.SetTime(3);
    editor.OnPlay();
    EXPECT_EQ(view.Selected, nullptr);
    EXPECT_TRUE(b.playing);
    EXPECT_NEAR(b.time, 2.99f, 1e-4);
    b.systemView = nullptr;
}

TEST_F(BriefEditor, SaveRoundTripsAndClosingAsks) {
    Drag(3, 'R', 5, 5);
    ASSERT_TRUE(editor.modified);
    // Cancel keeps the editor open with the changes.
    fake->answer = -1;
    EXPECT_FALSE(editor.QueryClose());
    EXPECT_TRUE(editor.modified);
    // Yes saves.
    fake->answer = 1;
    EXPECT_TRUE(editor.QueryClose());
    EXPECT_FALSE(editor.modified);
    EXPECT_FALSE(fake->saveEnabled);
    const std::string written = quarn::test::TempDir::Read(dir.File("out/universe/story/briefings/fx.brief"));
    EXPECT_EQ(written, Saved());
    EXPECT_NE(written.find("\tPos 15 25\r\n"), std::string::npos) << written;
    // Read back, the moved box stands where it was left.
    Reread(written);
    EXPECT_EQ(static_cast<ABIBox*>(Item(3))->pos[0], 15.0f);
    EXPECT_EQ(static_cast<ABIBox*>(Item(3))->to[1], 105.0f);
    EXPECT_TRUE(editor.QueryClose());
}

}  // namespace
}  // namespace timelinetest
