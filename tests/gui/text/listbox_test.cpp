// List boxes: hover, selection and click events with and without Mark,
// disabled rows, removing rows under the marks, the row limit and rolling
// rows.
#include <gtest/gtest.h>

#include "boxworld.h"
#include "gui/text/guieditbox.h"
#include "gui/text/guilistbox.h"

namespace {

using quarn::test::BoxWorld;

// Two columns (50 and 30 wide), rows 10 high.
std::string ListWindow(const std::string& extra, int rows = 3) {
    // The extra lines land at list level, before the first Column, and each must end in a newline.
    // The size 10 by 10 given here does not last: the box takes the sum of its columns, 50 + 30,
    // and its rows times 10.
    return "0 0 1024 768\nLISTBOX \"l\" 0 0 10 10\n CellHeight 10\n Rows " + std::to_string(rows) + "\n" + extra +
           " Column\n  CellWidth 50\n  Component EDITBOX \"c\" 0 0 50 10\n   FontSize 4\n  END\n END\n"
           " Column\n  CellWidth 30\n  Component EDITBOX \"d\" 0 0 30 10\n  END\n END\nEND\n";
}

TEST(ListBox, WithoutMarkClicksReachTheWindowButNothingIsMarked) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    b.Open(ListWindow(""));
    auto* l = b.Find<GUIListBox>("l");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->s.width, 80);
    EXPECT_EQ(l->s.height, 30);
    // The point (60, 15) is past the first column's 50 units and in the second row of 10, so it is
    // column 1, row 1.
    b.Send(60, 15, GUIMSG_MOVE);
    EXPECT_EQ(l->hovered, -1);
    // The message's param tells a single click (0) from a double click (1), and each button has
    // its own pair of events.
    struct Case {
        int code, param, event;
    } cases[] = {
        {GUIMSG_LDOWN, 0, LIST_CLICK},
        {GUIMSG_LDOWN, 1, LIST_DOUBLECLICK},
        {GUIMSG_RDOWN, 0, LIST_RCLICK},
        {GUIMSG_RDOWN, 1, LIST_RDOUBLECLICK},
    };
    for (const Case& c : cases) {
        // Emptied before every click so that the size check sees that click alone. One event also
        // means the list kept the click and the cell beneath sent none.
        b.events.events.clear();
        b.Send(60, 15, c.code, c.param);
        ASSERT_EQ(b.events.events.size(), 1u) << c.event;
        // The event's number is column * 256 + row, here 257. Rows stay distinguishable from
        // columns only while row numbers are below 256.
        EXPECT_EQ(b.events.events[0], std::make_pair(c.event, 1 * 256 + 1)) << "column 1, row 1";
    }
    EXPECT_EQ(l->selected, -1);
    EXPECT_EQ(b.events.Count(LIST_HOVER) + b.events.Count(LIST_SELECTED), 0);
    // Without clicks the box sends nothing (the click goes on to the cell).
    l->DisableClicks();
    // Drops the last click of the loop, which would otherwise fall in the range checked next.
    b.events.events.clear();
    b.Send(60, 15, GUIMSG_LDOWN);
    for (auto& e : b.events.events) EXPECT_TRUE(e.first < LIST_CLICK || e.first > LIST_RELEASED) << e.first;
    EXPECT_EQ(b.events.Count(EDIT_CLICK), 1) << "the cell under the mouse";
}

TEST(ListBox, MarkHoversAndSelectsButNotDisabledRows) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    b.Open(ListWindow(" Mark 1 1 1 1\n"));
    auto* l = b.Find<GUIListBox>("l");
    b.Send(20, 5, GUIMSG_MOVE);
    EXPECT_EQ(l->hovered, 0);
    EXPECT_EQ(b.events.Count(LIST_HOVER), 1);
    b.Send(20, 5, GUIMSG_LDOWN);
    EXPECT_EQ(l->selected, 0);
    EXPECT_EQ(b.events.Count(LIST_SELECTED), 1);
    // Row 0 stays selected from the click above while row 1 is disabled, so the next click has a
    // selection to take away.
    l->GetRow(1)->disabled = 1;
    b.Send(20, 15, GUIMSG_MOVE);
    EXPECT_EQ(l->hovered, -1) << "a disabled row is not hovered";
    b.events.events.clear();
    b.Send(20, 15, GUIMSG_LDOWN);
    // A disabled row still reports its click, with 0 * 256 + 1 = 1, but it cannot take the
    // selection. The old selection is given up first, then the click is sent.
    ASSERT_EQ(b.events.events.size(), 2u);
    EXPECT_EQ(b.events.events[0], std::make_pair(int(LIST_UNSELECTED), 0));
    EXPECT_EQ(b.events.events[1], std::make_pair(int(LIST_CLICK), 1));
    EXPECT_EQ(l->selected, -1) << "nothing selected";
}

TEST(ListBox, RemovingRowsRenumbersCellsAndMarks) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    b.Open(ListWindow(" Mark 1 1 1 1\n", 4));
    auto* l = b.Find<GUIListBox>("l");
    // The texts mark the cells, so the test can tell which row moved where after a removal.
    static_cast<GUIEditBox*>(l->GetCell(0, 2))->SetText("two");
    static_cast<GUIEditBox*>(l->GetCell(0, 3))->SetText("three");
    b.Send(20, 25, GUIMSG_LDOWN);  // select row 2
    b.Send(20, 35, GUIMSG_MOVE);   // hover row 3
    ASSERT_EQ(l->selected, 2);
    ASSERT_EQ(l->hovered, 3);
    // With four rows the valid numbers are 0 to 3; one past the end and a negative number are
    // refused and change nothing.
    EXPECT_FALSE(l->RemoveRow(4));
    EXPECT_FALSE(l->RemoveRow(-1));
    // Row 1 lies before both marks, so each drops by one: selected from 2 to 1, hovered from 3 to
    // 2.
    ASSERT_TRUE(l->RemoveRow(1));
    EXPECT_EQ(l->RowCount(), 3);
    EXPECT_STREQ(static_cast<GUIEditBox*>(l->GetCell(0, 1))->text, "two") << "row 2 is now row 1";
    EXPECT_FLOAT_EQ(l->GetRow(1)->y, 10) << "and one pitch higher";
    EXPECT_EQ(l->GetCell(0, 3), nullptr);
    EXPECT_EQ(l->selected, 1) << "the selection follows its row";
    EXPECT_EQ(l->hovered, 2);
    // This time the selected row itself goes. The selection is cleared and does not pass to the
    // row that slides into its place, while the hover mark still follows its row.
    ASSERT_TRUE(l->RemoveRow(1));
    EXPECT_EQ(l->selected, -1) << "the selected row went";
    EXPECT_EQ(l->hovered, 1);
    // The tick and the marks never reach past the rows.
    b.Tick(0.1f);
}

TEST(ListBox, RowLimitAndRollingRows) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    b.Open(ListWindow(" Efx 5\n", 4));
    auto* l = b.Find<GUIListBox>("l");
    // One roll period: a pitch of 10 at 10 units a second, ended by the
    // tick that passes it (four ticks of 0.3 s).
    std::vector<int> rollRows;
    for (int i = 0; i < 16; ++i) {
        b.Tick(0.3f);
        // Sampled after every fourth tick, when 1.2 seconds have passed the period of 1.0. With
        // four rows the number runs 1, 2, 3 and wraps to 0.
        if (i % 4 == 3) rollRows.push_back(l->rollRow);
    }
    EXPECT_EQ(rollRows, (std::vector<int>{1, 2, 3, 0}));
    // A count above the limit is cut to it, and AddRow then reports failure without changing the
    // count.
    l->SetRowCount(300);
    EXPECT_EQ(l->RowCount(), kGUIListMaxRows);
    EXPECT_FALSE(l->AddRow());
    EXPECT_EQ(l->RowCount(), kGUIListMaxRows);
    // Shrinking drops rows from the end: rows 0 and 1 remain, and asking for a cell in row 2 gives
    // null.
    l->SetRowCount(2);
    EXPECT_EQ(l->RowCount(), 2);
    EXPECT_EQ(l->GetCell(1, 2), nullptr);
}

}  // namespace
