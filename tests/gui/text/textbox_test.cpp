// Text boxes: markup, word wrap, forced breaks and the rows they fill, and
// the reveal effects.
#include <gtest/gtest.h>

#include "boxworld.h"
#include "gui/text/guitextbox.h"
#include "script/values.h"
#include "script/vars.h"

namespace {

using quarn::test::BoxWorld;

// Rows of 35 units: ten characters of the test font at size 7.
std::string TextWindow(const std::string& extra, int rows = 4) {
    // The extra text lands inside the TEXTBOX block, after Rows and before Column, so a caller
    // passes whole lines ending in a newline, such as " Efx 1\n".
    return "0 0 1024 768\nTEXTBOX \"t\" 10 10 35 40\n CellHeight 8\n Rows " + std::to_string(rows) + "\n" + extra +
           " Column\n  CellWidth 35\n  FontSize 4\n  Spacing 0\n END\nEND\n";
}

// Reads the first column only. The cast is unchecked, so each cell there must be an edit box; with
// Multiline the cells are text boxes themselves, and this may only be called on the nested box.
std::vector<std::string> RowTexts(GUITextBox* t) {
    std::vector<std::string> v;
    for (int r = 0; r < t->RowCount(); ++r) v.push_back(static_cast<GUIEditBox*>(t->GetCell(0, r))->text);
    return v;
}

TEST(TextBox, WrapBreaksAndMarkup) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    VarTree globals(Vars::GlobalPoolTag{});
    // The variables set below live in this pool, so the test pops it again at its end.
    globals.PushPool('U');
    VString* hi = new VString("hi");
    globals.SetVar("s", Vars::IdOrZero(hi));
    globals.SetVar("v", 5);
    b.Open(TextWindow(""));
    auto* t = b.Find<GUITextBox>("t");
    ASSERT_TRUE(t);
    struct Case {
        const char* text;
        int used;
        std::vector<std::string> rows;
    } cases[] = {
        {"AB@CD", 2, {"AB", "CD", "", ""}},                          // forced break
        {"aaaa bbbb cccc", 2, {"aaaa bbbb ", "cccc", "", ""}},       // trailing spaces kept
        {"abcdefghijklmnopqrstuvwxy", 3, {"abcdefghij", "klmnopqrst", "uvwxy", ""}},  // hard break
        {"aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp", 4,       // overflow stops at the last row
         {"aa bb cc ", "dd ee ff ", "gg hh ii ", "jj kk ll "}},
        {"x<v>y", 1, {"xy", "", "", ""}},    // a variable that is not a string
        {"x<s>y", 1, {"xhiy", "", "", ""}},  // a string variable
        {"x<nope>y", 1, {"xy", "", "", ""}},
        {"@@a", 3, {"", "", "a", ""}},
    };
    // The cases share one box, so each also shows that the rows of the one before are gone:
    // "x<v>y" follows a text that filled all four rows and must leave three empty.
    for (const Case& c : cases) {
        // The result counts rows used, empty ones included: "@@a" uses 3, two of them blank.
        EXPECT_EQ(t->FormatText(c.text, 0), c.used) << c.text;
        EXPECT_EQ(RowTexts(t), c.rows) << c.text;
    }
    // From row 2: rows 0 and 1 stay, the rest is cleared before writing.
    t->FormatText("k0@k1@k2@k3", 0);
    // The count starts at the given row, so one line written at row 2 gives 1, not 3. Row 3 held
    // "k3" and must end up empty.
    EXPECT_EQ(t->FormatText("new", 2), 1);
    EXPECT_EQ(RowTexts(t), (std::vector<std::string>{"k0", "k1", "new", ""}));
    EXPECT_EQ(t->FormatText(nullptr, 0), 0);
    globals.PopPool('U');
}

TEST(TextBox, BadMarkupKeepsTheTextAndLogsOnce) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    VarTree globals(Vars::GlobalPoolTag{});
    globals.PushPool('U');
    VString* big = new VString(std::string(3000, 'x').c_str());
    globals.SetVar("big", Vars::IdOrZero(big));
    b.Open(TextWindow(""));
    auto* t = b.Find<GUITextBox>("t");
    // Markup without its closing bracket is shown as typed, so the row keeps the "<" as well.
    EXPECT_EQ(t->FormatText("ab<cd", 0), 1);
    EXPECT_EQ(RowTexts(t)[0], "ab<cd");
    EXPECT_NE(b.Log().find("*****ERROR: no terminating > in dialog string"), std::string::npos);
    // An expansion far past 2048 bytes grows; the rows take what they can.
    std::string out;
    std::vector<size_t> breaks;
    // The "@" is not copied to the output but recorded as an offset: 3000 bytes, a break at 3000,
    // then 3000 more make 6000.
    ASSERT_TRUE(ExpandTextMarkup("<big>@<big>", out, breaks));
    EXPECT_EQ(out.size(), 6000u);
    EXPECT_EQ(breaks, (std::vector<size_t>{3000}));
    // With no spaces, 3000 characters at ten a row would need 300 rows; the box has four, and the
    // last is still filled to its full ten.
    EXPECT_EQ(t->FormatText("<big>", 0), 4);
    EXPECT_EQ(RowTexts(t)[3], "xxxxxxxxxx");
    globals.PopPool('U');
}

TEST(TextBox, Efx1TypesRowAfterRow) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    b.Open(TextWindow(" Efx 1\n", 3));
    auto* t = b.Find<GUITextBox>("t");
    t->FormatText("aaaa@bbbb@cccc", 0);
    auto cell = [&](int r) { return static_cast<GUIEditBox*>(t->GetCell(0, r)); };
    EXPECT_TRUE(cell(0)->Typing());
    EXPECT_TRUE(cell(1)->held && cell(2)->held);
    // Tick numbers, with -1 for "not yet". Row 0 starts as released because it is already typing
    // before the first tick.
    int released[3] = {0, -1, -1}, finished[3] = {-1, -1, -1};
    for (int tick = 1; tick <= 60; ++tick) {
        b.Tick(0.01f);
        for (int r = 0; r < 3; ++r) {
            // Release is noted before the finish is tested, so a row that does both within one
            // tick gets the same number twice.
            if (released[r] < 0 && !cell(r)->held) released[r] = tick;
            // A row still held may not be typing either, so it can count as finished only after
            // its release.
            if (released[r] >= 0 && finished[r] < 0 && !cell(r)->Typing()) finished[r] = tick;
        }
    }
    // This has to come first: a finish left at -1 would let the comparisons below pass for a row
    // that never ended.
    for (int r = 0; r < 3; ++r) ASSERT_GE(finished[r], 0) << r;
    // Equal ticks are allowed, since a row may be released in the very tick that ends the row
    // above.
    EXPECT_GE(released[1], finished[0]) << "row 1 waits for row 0";
    EXPECT_GE(released[2], finished[1]) << "row 2 waits for row 1";
    EXPECT_GT(released[2], released[1]);
    EXPECT_FALSE(t->running);
}

TEST(TextBox, Efx4ShowsFiveRowsASecond) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    b.Open(TextWindow(" Efx 4\n", 10));
    auto* t = b.Find<GUITextBox>("t");
    auto visible = [&] {
        int n = 0;
        for (int r = 0; r < t->RowCount(); ++r) n += t->GetRow(r)->visible;
        return n;
    };
    EXPECT_EQ(visible(), 0);
    // Ten ticks of 0.1 make one second, hence five rows; the second round reaches all ten.
    for (int i = 0; i < 10; ++i) b.Tick(0.1f);
    EXPECT_EQ(visible(), 5);
    for (int i = 0; i < 10; ++i) b.Tick(0.1f);
    EXPECT_EQ(visible(), 10);
}

TEST(TextBox, MultilineCellsWrapTheirLineAgain) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    b.Open("0 0 1024 768\nTEXTBOX \"t\" 0 0 70 40\n CellHeight 40\n Rows 2\n Multiline\n"
           " Column\n  CellWidth 35\n  FontSize 4\n END\nEND\n");
    auto* t = b.Find<GUITextBox>("t");
    // With Multiline each cell is a text box of its own, which the checked cast proves before its
    // rows are read.
    auto* nested = dynamic_cast<GUITextBox*>(t->GetCell(0, 0));
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->RowCount(), 5);
    // The nested box wraps at the same ten characters, so the line splits into "aaaa bbbb " and
    // "cccc", and the result is the nested row count.
    EXPECT_EQ(t->SetCellText(0, 0, "aaaa bbbb cccc"), 2);
    EXPECT_EQ(RowTexts(nested)[1], "cccc");
    // The box has one column and two rows, so 3 is out of range whichever index it is.
    EXPECT_EQ(t->SetCellText(3, 0, "x"), 0) << "no such cell";
}

}  // namespace
