// The "Briefing Editor" dialog as Qt widgets (offscreen): its controls by
// their ids, the list selecting items, the transport buttons driving the
// briefing, the save button following the unsaved changes and the labels
// following the clock.

#include <string>

#include "game/editor/brief/gibriefeditor.h"
#include "screens/briefing/timeline/timelinefixture.h"

// Last: Qt's own headers.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace timelinetest {
namespace {

ABriefing* g_briefing = nullptr;

QWidget* DialogWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "12003") return w;
    return nullptr;
}

template <class T>
T* Control(const char* id) {
    QWidget* w = DialogWindow();
    return w ? w->findChild<T*>(id) : nullptr;
}

class BriefEditorDialogTest : public TimelineTest {
protected:
    void SetUp() override {
        TimelineTest::SetUp();
        if (HasFatalFailure()) return;
        MustRead("System \"Sol\"\nWait 2\nGRAPH Dur 1.5 Shape 2 Pos 100 100 To 300 200 END\nBOX Dur 3 END\n");
        g_briefing = &b;
        RegisterBriefingEditor();
        editor.BriefingSource = [] { return g_briefing; };
        editor.OnActivated();
        if (!editor.dialog) GTEST_SKIP() << "no Qt platform to show the dialog on";
    }
    void TearDown() override {
        editor.OnDeactivated();
        GIBriefEditor::SetDialogMaker(nullptr);
        TimelineTest::TearDown();
    }
    GIBriefEditor editor;
};

TEST_F(BriefEditorDialogTest, ControlsDriveTheEditorAndFollowIt) {
    ASSERT_NE(DialogWindow(), nullptr);
    auto* list = Control<QListWidget>("1144");
    auto* properties = Control<QPlainTextEdit>("1145");
    auto* save = Control<QPushButton>("1146");
    ASSERT_TRUE(list && properties && save);
    for (const char* id : {"1147", "1148", "1149", "1150", "1151", "1165"})
        EXPECT_NE(Control<QPushButton>(id), nullptr) << id;
    EXPECT_EQ(DialogWindow()->windowTitle().toStdString(), "Briefing Editor");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text().toStdString(), "GRAPH 2");
    EXPECT_FALSE(save->isEnabled());

    // Choosing a row selects its item and stops the briefing there.
    list->setCurrentRow(1);
    EXPECT_EQ(editor.selectedItem, Item(1));
    EXPECT_NE(properties->toPlainText().toStdString().find("Pos / 100, 100"), std::string::npos);
    Control<QPushButton>("1149")->click();
    EXPECT_TRUE(b.playing);
    Control<QPushButton>("1148")->click();
    EXPECT_FALSE(b.playing);
    EXPECT_FLOAT_EQ(b.time, Item(1)->startTime + 0.001f);
    Control<QPushButton>("1151")->click();
    EXPECT_EQ(b.time, b.totalTime);
    Control<QPushButton>("1150")->click();
    EXPECT_EQ(b.time, 0.0f);

    // A change enables saving; the clock label shows minutes and seconds.
    editor.dragMode = kDragDur;
    editor.DragItem(10, 0);
    EXPECT_TRUE(save->isEnabled());
    b.time = 125.5f;
    editor.Tick(0);
    EXPECT_EQ(Control<QLabel>("1153")->text().toStdString(), "02:05.50");
    EXPECT_GT(Control<QLabel>("1153")->font().pixelSize(), Control<QLabel>("1154")->font().pixelSize());

    // Leaving the mode takes the dialog away.
    editor.OnDeactivated();
    EXPECT_EQ(DialogWindow(), nullptr);
}

}  // namespace
}  // namespace timelinetest
