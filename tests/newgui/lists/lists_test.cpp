// The list control: hit tests, hover and click notifications, selection
// bookkeeping, smooth scrolling, layout levels, sorting, paths, the attached
// scroll bar and the broken invariants that end the program.

#include <string>
#include <vector>

#include "newgui/guifixture.h"
#include "newgui/guiscrollbar.h"
#include "newgui/lists/guilist.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A row with a name and a height that logs its hooks into the trace.
class Row : public guiListItem {
public:
    Row(std::string name, float height = 10) : name_(std::move(name)), height_(height) {}
    const char* GetName() const override { return name_.c_str(); }
    float GetHeight() override { return height_; }
    void OnMouseEnter() override { Trace().push_back(name_ + ".enter"); }
    void OnMouseLeave() override { Trace().push_back(name_ + ".leave"); }
    void OnButtonDown(uint8_t b, int32_t) override { Trace().push_back(name_ + ".down " + std::to_string(b)); }
    void Rebuild() override {
        ++rebuilds;
        guiListItem::Rebuild();
    }
    std::string name_;
    float height_;
    int rebuilds = 0;
};

// The listener: logs the list's notifications with the event record.
class Listener : public TraceControl {
public:
    using TraceControl::TraceControl;
    bool OnNotify(guiControl*, int32_t code, intptr_t data) override {
        const auto* e = reinterpret_cast<const ListItemEvent*>(data);
        const char* what = code == ListItemEnter   ? "Enter"
                           : code == ListItemLeave ? "Leave"
                           : code == ListItemClick ? "Click"
                           : code == ListItemDoubleClick ? "Double"
                                                         : "?";
        Trace().push_back(std::string(what) + " " + static_cast<Row*>(e->Item)->name_ + " b" +
                          std::to_string(e->Button));
        return true;
    }
};

// A list at (100,100)-(300,200) with insets 5 on every side: a client area
// of 190 x 90 at (105,105); rows of 10 px.
class GuiListTest : public GuiScreenTest {
protected:
    void SetUp() override {
        GuiScreenTest::SetUp();
        listener_ = new Listener("listener", nullptr, {0, 0, 1, 1});
        screen_->Controls().Add(listener_);
        list_ = new guiList("list", nullptr, {100, 100, 300, 200}, listener_);
        screen_->Controls().BringToFront(list_);
        list_->SetInsets(5, 5, 5, 5);
        Trace().clear();
    }
    std::vector<Row*> Fill(int n, float height = 10) {
        std::vector<Row*> rows;
        for (int i = 0; i < n; ++i) {
            rows.push_back(new Row("r" + std::to_string(i), height));
            list_->AddItem(rows.back());
        }
        list_->Rebuild();
        return rows;
    }
    // Runs frames of dt until the offset stops moving (at most n).
    void Settle(float dt, int n = 1000) {
        for (int i = 0; i < n && list_->ScrollOffset() != list_->ScrollTarget(); ++i) list_->Update(dt);
    }
    Listener* listener_ = nullptr;
    guiList* list_ = nullptr;
};

}  // namespace

TEST_F(GuiListTest, EmptyListHasNoScrollAndHitsNoRow) {
    list_->Rebuild();
    EXPECT_EQ(list_->MaxScroll(), 0);
    EXPECT_EQ(list_->LayoutLevel(), 0);
    EXPECT_EQ(list_->ItemAtPoint({50, 50}), nullptr);
    // The background still takes the mouse unless it passes through.
    EXPECT_TRUE(list_->HitTest({150, 150}));
    list_->SetBackgroundPassThrough(true);
    EXPECT_FALSE(list_->HitTest({150, 150}));
    EXPECT_TRUE(list_->IsA(guiControl::Class));
    EXPECT_TRUE(list_->Flags() & GuiFlagClip);
}

// Rows stack from the client's top-left at whole pixels; hidden rows take
// no space; the insets are not part of any row.
TEST_F(GuiListTest, LayoutPlacesVisibleRowsAndHitsThem) {
    auto rows = Fill(3, 10.4f);
    rows[1]->SetVisible(false);
    list_->Rebuild();
    EXPECT_FLOAT_EQ(rows[0]->Rect().y1, 105);
    EXPECT_FLOAT_EQ(rows[0]->Rect().y2, 115);
    EXPECT_FLOAT_EQ(rows[2]->Rect().y1, 115);
    EXPECT_FLOAT_EQ(rows[2]->Rect().x1, 105);
    EXPECT_FLOAT_EQ(rows[2]->Rect().x2, 295);
    EXPECT_EQ(list_->ItemAtPoint({10, 12}), rows[0]);
    EXPECT_EQ(list_->ItemAtPoint({10, 22}), rows[2]);
    EXPECT_EQ(list_->ItemAtPoint({2, 2}), nullptr);     // inset
    EXPECT_EQ(list_->ItemAtPoint({10, 60}), nullptr);   // below the rows
    EXPECT_EQ(list_->ItemAtPoint({197, 7}), nullptr);   // right inset
    EXPECT_FLOAT_EQ(list_->CachedContentHeight(), 20.8f);
}

// Enter, leave and click go to the listener with the row, then to the row;
// a disabled row takes no click; other buttons are not taken.
TEST_F(GuiListTest, HoverAndClickNotifications) {
    auto rows = Fill(3);
    gui_.Move(150, 108);
    gui_.Move(150, 118);
    gui_.LeftDown();
    gui_.LeftUp();
    rows[1]->mEnabled = false;
    gui_.RightDown();
    EXPECT_THAT(Take(), ElementsAre("Enter r0 b0", "r0.enter", "Leave r0 b0", "r0.leave", "Enter r1 b0", "r1.enter",
                                    "Click r1 b1", "r1.down 1"));
    EXPECT_EQ(list_->Event().Item, rows[1]);
    EXPECT_FALSE(list_->HandleMessage(GuiMsgMakeDown(0, 13)));  // keys are not taken
    gui_.Move(500, 500);
    EXPECT_THAT(Take(), ElementsAre("Leave r1 b0", "r1.leave"));
    EXPECT_EQ(list_->HoveredItem(), nullptr);
}

// Deleting the hovered row clears the hover: no leave is sent for it later.
TEST_F(GuiListTest, RemovingTheHoveredRowSendsNoLaterLeave) {
    auto rows = Fill(3);
    gui_.Move(150, 108);
    Take();
    delete rows[0];
    EXPECT_EQ(list_->HoveredItem(), nullptr);
    EXPECT_EQ(list_->ItemCount(), 2);
    gui_.Move(500, 500);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GuiListTest, SelectionBookkeeping) {
    auto rows = Fill(4);
    // Multiple selection counts selected visible rows.
    rows[0]->SetSelected(true);
    rows[2]->SetSelected(true);
    rows[2]->SetSelected(true);
    EXPECT_EQ(list_->SelectedCount(), 2);
    EXPECT_EQ(list_->LayoutLevel(), 1);
    rows[2]->SetVisible(false);
    EXPECT_FALSE(rows[2]->Selected());
    EXPECT_EQ(list_->SelectedCount(), 1);
    delete rows[0];
    EXPECT_EQ(list_->SelectedCount(), 0);
    // Single selection keeps an index; hiding the selected row drops it.
    list_->SetMultipleSelection(false);
    rows[3]->SetSelected(true);
    EXPECT_EQ(list_->SelectedIndex(), 2);
    EXPECT_EQ(list_->SelectedCount(), 1);
    rows[3]->SetVisible(false);
    EXPECT_EQ(list_->SelectedIndex(), -1);
    EXPECT_EQ(list_->SelectedCount(), 0);
    EXPECT_EQ(list_->LayoutLevel(), 2);
    EXPECT_EQ(rows[3]->GetIndex(), 2);
    list_->DeleteAllItems();
    EXPECT_EQ(list_->ItemCount(), 0);
}

TEST_F(GuiListTest, InsertFollowsArrayRules) {
    Fill(2);
    Row* first = new Row("first");
    Row* last = new Row("last");
    EXPECT_EQ(list_->InsertItem(first, -3), 3);
    EXPECT_EQ(list_->InsertItem(last, 99), 4);
    EXPECT_EQ(list_->Item(0), first);
    EXPECT_EQ(list_->Item(3), last);
    EXPECT_EQ(last->GetIndex(), 3);
    Row lone("lone");
    EXPECT_EQ(lone.GetIndex(), -1);
}

// Scrolling: 400 rows of 10 px in a client of 90 px (maximum 3910).
struct SpeedCase {
    const char* name;
    float speed;    // the list's minimum scroll speed
    int wheel;      // wheel delta (step 1 px), or 0 for a fast scroll
    float fastTo;   // target of the fast scroll
    float dt;       // first frame
    float offsetAfter;
    float velocity;
};

class GuiListSpeedTest : public GuiListTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(GuiListSpeedTest, MovesAtTheExpectedSpeed) {
    const SpeedCase& c = GetParam();
    Fill(400);
    EXPECT_FLOAT_EQ(list_->MaxScroll(), 3910);
    list_->SetScrollSpeed(c.speed);
    if (c.wheel) {
        gui_.Move(150, 150);
        gui_.Wheel(c.wheel);
    } else {
        list_->ScrollTo(c.fastTo, true);
    }
    EXPECT_FLOAT_EQ(list_->ScrollVelocity(), c.velocity) << c.name;
    list_->Update(c.dt);
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), c.offsetAfter) << c.name;
    Settle(0.01f);
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), list_->ScrollTarget()) << c.name;
    EXPECT_FLOAT_EQ(list_->ScrollTarget(), c.wheel ? float(-c.wheel) : c.fastTo) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuiListSpeedTest,
    ::testing::Values(SpeedCase{"speed 0 jumps", 0, -300, 0, 0, 300, 0},
                      SpeedCase{"300 px at the minimum 1000", 1000, -300, 0, 0.1f, 100, 1000},
                      SpeedCase{"3000 px at 3000", 1000, -3000, 0, 0.5f, 1500, 3000},
                      SpeedCase{"fast at 5000", 1000, 0, 2000, 0.1f, 500, 5000},
                      SpeedCase{"snaps within 1 px", 1000, -300, 0, 0.2995f, 300, 1000},
                      SpeedCase{"snaps when passing", 1000, -300, 0, 0.5f, 300, 1000}));

// Upward scrolls move with negative velocity; the target is clamped to the
// range; a wheel with only a first value scrolls by it.
TEST_F(GuiListTest, ScrollDirectionsAndClamping) {
    Fill(400);
    list_->SetScrollSpeed(0);
    list_->ScrollTo(99999, false);
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 3910);
    list_->SetScrollSpeed(1000);
    list_->ScrollTo(-50, false);
    EXPECT_FLOAT_EQ(list_->ScrollTarget(), 0);
    EXPECT_FLOAT_EQ(list_->ScrollVelocity(), -3910);
    list_->SetScrollSpeed(0);
    list_->ScrollTo(100, false);
    EXPECT_TRUE(list_->HandleMessage(GuiMsgMakeWheel(0, -40, 0)));
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 140);
    guiMessage other = GuiMsgMakeWheel(0, 0, -40);
    other.WheelKind = 3;
    EXPECT_FALSE(list_->HandleMessage(other));
    // Scrolled rows move up by the offset.
    list_->Rebuild();
    EXPECT_FLOAT_EQ(list_->Item(14)->Rect().y1, 105);
}

TEST_F(GuiListTest, ShrinkingContentPullsTheOffsetBack) {
    auto rows = Fill(40);  // 400 px, maximum 310
    list_->SetScrollSpeed(0);
    list_->ScrollTo(300, false);
    for (int i = 10; i < 40; ++i) delete rows[size_t(i)];  // 100 px left
    list_->Rebuild();
    EXPECT_FLOAT_EQ(list_->MaxScroll(), 10);
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 10);
    EXPECT_FLOAT_EQ(list_->ScrollTarget(), 10);
    EXPECT_FLOAT_EQ(rows[1]->Rect().y1, 105);
}

// Only dirty rows are rebuilt unless a full layout is due; sorting rows
// already in order lays nothing out.
TEST_F(GuiListTest, LayoutLevelsAndSorting) {
    auto rows = Fill(5);
    EXPECT_EQ(rows[0]->rebuilds, 1);
    rows[3]->SetSelected(true);
    list_->Rebuild();
    EXPECT_EQ(rows[0]->rebuilds, 1);
    EXPECT_EQ(rows[3]->rebuilds, 2);
    auto byName = [](guiListItem* a, guiListItem* b) {
        return static_cast<Row*>(a)->name_.compare(static_cast<Row*>(b)->name_);
    };
    list_->SortItems(byName);
    EXPECT_EQ(list_->LayoutLevel(), 0);
    EXPECT_FALSE(list_->Dirty());
    auto reverse = [](guiListItem* a, guiListItem* b) {
        return static_cast<Row*>(b)->name_.compare(static_cast<Row*>(a)->name_);
    };
    list_->SortItems(reverse);
    EXPECT_EQ(list_->LayoutLevel(), 2);
    EXPECT_EQ(list_->Item(0), rows[4]);
    EXPECT_EQ(list_->Item(4), rows[0]);
    // Equal rows keep their order.
    list_->SortItems([](guiListItem*, guiListItem*) { return 0; });
    EXPECT_EQ(list_->Item(0), rows[4]);
}

// A path names a row by its name (ignoring case): the row is scrolled into
// view and answers; a name matching no visible row gives the list's centre.
TEST_F(GuiListTest, PathsNameRows) {
    auto rows = Fill(40);
    list_->SetScrollSpeed(0);
    guiPoint p;
    ASSERT_TRUE(screen_->GetPointOf("list.R25", &p));
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 260 - 90);
    EXPECT_FLOAT_EQ(p.x, 200);
    EXPECT_FLOAT_EQ(p.y, 190);
    ASSERT_TRUE(screen_->GetPointOf("list.nothing.here", &p));
    EXPECT_FLOAT_EQ(p.x, 200);
    EXPECT_FLOAT_EQ(p.y, 150);
    rows[2]->SetVisible(false);
    ASSERT_TRUE(screen_->GetPointOf("list.r2", &p));
    EXPECT_FLOAT_EQ(p.y, 150);
    // Scrolling back up to a row above the view.
    ASSERT_TRUE(screen_->GetPointOf("list.r0", &p));
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 0);
    EXPECT_FLOAT_EQ(p.y, 110);
}

// The list and its bar follow each other: the layout pushes range and
// position; a moved bar scrolls the list fast; the guard keeps them from
// echoing.
TEST_F(GuiListTest, AttachedScrollBar) {
    auto* bar = new guiScrollBar("bar", nullptr, {300, 100, 316, 200}, true, nullptr);
    screen_->Controls().Add(bar);
    list_->SetWheelStep(2);
    list_->SetScrollBar(bar);
    Fill(40);
    EXPECT_FLOAT_EQ(bar->Range(), 310);
    EXPECT_FLOAT_EQ(bar->WheelFactor(), 2);
    bar->SetPosition(100, true);
    EXPECT_FLOAT_EQ(list_->ScrollTarget(), 100);
    EXPECT_FLOAT_EQ(list_->ScrollVelocity(), 5000);
    list_->ScrollTo(50, false);
    EXPECT_FLOAT_EQ(bar->Position(), 50);
    list_->Update(1);
    EXPECT_FLOAT_EQ(list_->ScrollOffset(), 50);
}

TEST_F(GuiListTest, BrokenInvariantsStopTheProgram) {
    auto rows = Fill(2);
    EXPECT_EXIT(list_->AddItem(rows[0]), ::testing::ExitedWithCode(3), HasSubstr("!pItem->mList"));
    rows[1]->SetVisible(false);
    EXPECT_EXIT(rows[1]->SetSelected(true), ::testing::ExitedWithCode(3), HasSubstr("mList && mVisible"));
    Row lone("lone");
    EXPECT_EXIT(lone.SetSelected(true), ::testing::ExitedWithCode(3), HasSubstr("mList && mVisible"));
    EXPECT_EXIT(list_->Item(2), ::testing::ExitedWithCode(3), HasSubstr("pIdx>=0 && pIdx<mCount"));
    EXPECT_EXIT(list_->Item(-1), ::testing::ExitedWithCode(3), HasSubstr("pIdx>=0 && pIdx<mCount"));
}

// The array grows by its step and keeps its order.
TEST(PtrArrayTest, GrowsByStepAndKeepsOrder) {
    PtrArray<int> a(2, 3);
    int v[7] = {0, 1, 2, 3, 4, 5, 6};
    for (int i = 1; i < 7; ++i) a.Add(&v[i]);
    EXPECT_EQ(a.Capacity(), 8);
    a.Insert(&v[0], -5);
    EXPECT_EQ(a.Count(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(a[i], &v[i]);
    a.RemoveAt(3);
    EXPECT_EQ(a[3], &v[4]);
    EXPECT_EQ(a.IndexOf(&v[3]), -1);
}

namespace {

// Rows that start drags and accept drops by name; a list that takes drops
// on its background.
class DragRow : public Row {
public:
    using Row::Row;
    bool QueryDrag(const guiPoint& p, intptr_t* data, int*, MouseDef**, int*, int*) override {
        Trace().push_back(name_ + ".querydrag y" + std::to_string(int(p.y)));
        *data = 5;
        return true;
    }
    bool QueryDrop(guiControl*, intptr_t, const guiPoint&, MouseDef**) override { return name_ == "r3"; }
    void OnDrop(guiControl* src, intptr_t data, const guiPoint& p) override {
        Trace().push_back(name_ + ".drop " + src->Name() + " " + std::to_string(data) + " y" +
                          std::to_string(int(p.y)));
    }
    void OnDragDone(guiControl* target) override { Trace().push_back(name_ + ".dragdone " + target->Name()); }
    void OnDragCancelled() override { Trace().push_back(name_ + ".dragcancelled"); }
};

class DropList : public guiList {
public:
    using guiList::guiList;
    bool QueryDropBackground(guiControl*, intptr_t, const guiPoint&, MouseDef**) override { return true; }
    void OnDropBackground(guiControl*, intptr_t data, const guiPoint& p) override {
        Trace().push_back("background.drop " + std::to_string(data) + " y" + std::to_string(int(p.y)));
    }
};

class GuiListDragTest : public GuiScreenTest {
protected:
    void SetUp() override {
        GuiScreenTest::SetUp();
        list_ = new DropList("list", nullptr, {100, 100, 300, 200}, nullptr);
        screen_->Controls().BringToFront(list_);
        list_->SetInsets(5, 5, 5, 5);
        for (int i = 0; i < 5; ++i) list_->AddItem(new DragRow("r" + std::to_string(i)));
        list_->Rebuild();
        Take();
    }
    // Presses at fromY, moves 5 px (the screen then asks for a drag at the
    // pointer) and on to toY.
    void Drag(int fromY, int toY) {
        gui_.Move(150, fromY);
        gui_.LeftDown();
        gui_.Move(150, fromY + 5);
        gui_.Move(150, toY);
    }
    // The drag and drop entries of the trace since the last call.
    std::vector<std::string> Drops() {
        std::vector<std::string> out;
        for (const std::string& t : Take())
            if (t.find("drag") != std::string::npos || t.find("drop") != std::string::npos) out.push_back(t);
        return out;
    }
    guiList* list_ = nullptr;
};

}  // namespace

// A drag starts at the row under the pointer when the screen asks (with a
// row-relative point), drops go to the row under the pointer or to the background, and
// the dragged row hears the end; the list forgets it afterwards.
TEST_F(GuiListDragTest, RowsDragAndDrop) {
    Drag(108, 139);
    EXPECT_EQ(list_->DragItem(), list_->Item(0));
    EXPECT_EQ(screen_->DragSource(), list_);
    EXPECT_TRUE(screen_->DropAccepted());
    gui_.LeftUp();
    EXPECT_THAT(Drops(), ElementsAre("r0.querydrag y8", "r3.drop list 5 y4", "r0.dragdone list"));
    EXPECT_EQ(list_->DragItem(), nullptr);
    // To the background below the rows.
    Drag(118, 180);
    gui_.LeftUp();
    EXPECT_THAT(Drops(), ElementsAre("r1.querydrag y8", "background.drop 5 y80", "r1.dragdone list"));
    // Cancelled by the list: the row hears it and the screen's drag ends.
    Drag(128, 170);
    list_->CancelDrag();
    EXPECT_EQ(screen_->DragSource(), nullptr);
    EXPECT_EQ(list_->DragItem(), nullptr);
    EXPECT_THAT(Drops(), ElementsAre("r2.querydrag y8", "r2.dragcancelled"));
    // Deleting the dragged row leaves no dangling drag item.
    gui_.LeftUp();
    Drag(148, 170);
    EXPECT_THAT(Drops(), ElementsAre("r4.querydrag y8"));
    delete list_->Item(4);
    EXPECT_EQ(list_->DragItem(), nullptr);
    gui_.LeftUp();
    EXPECT_THAT(Drops(), ElementsAre("background.drop 5 y70"));
}

// Tooltips come from the row under the point, else from the list.
TEST_F(GuiListDragTest, TooltipsOfRowsAndList) {
    list_->Item(1)->mTooltip = "second";
    list_->Item(1)->mDescription = "the second row";
    list_->mTooltip = "the list";
    my_string t;
    list_->GetTooltip({50, 18}, t);
    EXPECT_STREQ(t.c_str(), "second");
    list_->GetDescription({50, 18}, t);
    EXPECT_STREQ(t.c_str(), "the second row");
    list_->GetTooltip({50, 90}, t);
    EXPECT_STREQ(t.c_str(), "the list");
}
