// Edit boxes: the caret after SetText, colour codes, typing and focus, the
// typed reveal, what they draw, and block errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "boxworld.h"
#include "gui/text/guieditbox.h"

namespace {

using quarn::test::BoxWorld;

const char* kWindow =
    "0 0 1024 768\n"
    "EDITBOX \"w\" 10 10 100 20\n Writable\n FontSize 4\n Align left\nEND\n"
    "EDITBOX \"r\" 10 40 100 20\n FontSize 4\nEND\n";

TEST(EditBox, CaretTypingAndFocus) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    b.Open(kWindow);
    auto* w = b.Find<GUIEditBox>("w");
    auto* r = b.Find<GUIEditBox>("r");
    ASSERT_TRUE(w && r);
    w->SetText("abc");
    r->SetText("abc");
    EXPECT_EQ(w->caret, 3) << "writable: after the text";
    EXPECT_EQ(r->caret, 0) << "read-only: at the start";

    // Unfocused boxes leave typed characters alone.
    EXPECT_FALSE(b.Char('x'));
    EXPECT_STREQ(w->text, "abc");
    EXPECT_EQ(b.events.Count(EDIT_CHANGED), 0);

    // A click focuses; each typed character then sends 2006.
    b.Send(20, 15, GUIMSG_LDOWN);
    EXPECT_TRUE(w->focused);
    EXPECT_EQ(b.events.Count(EDIT_CLICK), 1);
    EXPECT_EQ(b.events.Count(EDIT_FOCUS), 1);
    struct Case {
        const char* text;
        int caret;
        char typed;
        const char* after;
        int caretAfter;
    } cases[] = {
        {"abc", 1, 'X', "aXc", 2},   // typing overwrites the character at the caret
        {"abc", 1, 8, "bc", 0},      // Backspace removes the one before it
        {"abc", 3, 'd', "abcd", 4},  // at the end it appends
        {"abc", 0, 8, "abc", 0},     // nothing before the caret
    };
    int changes = 0;
    for (const Case& c : cases) {
        w->SetText(c.text);
        w->caret = c.caret;
        const bool consumed = b.Char(c.typed);
        EXPECT_STREQ(w->text, c.after) << c.text << " + " << int(c.typed);
        EXPECT_EQ(w->caret, c.caretAfter) << c.text << " + " << int(c.typed);
        if (std::strcmp(c.text, c.after) != 0) {
            ++changes;
            EXPECT_TRUE(consumed);
        }
        EXPECT_EQ(b.events.Count(EDIT_CHANGED), changes);
    }
    // Enter and Escape in the focused box; Tab is never taken.
    EXPECT_TRUE(b.Char(13));
    EXPECT_TRUE(b.Char(27));
    EXPECT_FALSE(b.Char(9));
    EXPECT_EQ(b.events.Count(EDIT_ENTER), 2);
    EXPECT_EQ(b.events.events.back(), std::make_pair(int(EDIT_ENTER), 1)) << "Escape: 2005 + 65536";
}

TEST(EditBox, ColourCodesAreNeitherDrawnNorMeasured) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    b.Open(kWindow);
    auto* w = b.Find<GUIEditBox>("w");
    GUIColors()[5][0] = 0, GUIColors()[5][1] = 1, GUIColors()[5][2] = 0, GUIColors()[5][3] = 1;
    EXPECT_GT(w->MeasureText("Hello"), 0);
    EXPECT_FLOAT_EQ(w->MeasureText("#05Hello"), w->MeasureText("Hello"));
    EXPECT_EQ(GUIEditBox::CountChars("#05Hello"), 5);
    w->SetText("#05Hello");
    b.Tick(0.01f);
    ASSERT_EQ(w->printedChars, 5);
    for (const DScreenVertex& v : w->textVerts) EXPECT_EQ(v.colour, 0xFF00FF00u);
}

TEST(EditBox, FitTextTakesTheLongestStartThatMeasuresWithinTheWidth) {
    // The word wrap asks how much of a line fits in one pass; that must be
    // what MeasureText gives for every start, colour codes and all.
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    b.Open(kWindow);
    auto* w = b.Find<GUIEditBox>("w");
    // Long texts are taken a chunk at a time: a colour code across a
    // chunk's end still counts whole.
    std::string longText;
    for (int i = 0; i < 300; ++i) longText += char('a' + i % 26);
    std::string cut = longText;
    cut.replace(127, 3, "#05");
    const std::string texts[] = {"Hello world", "#05He#07llo", "ab#0", std::string("ab\0cd", 5), "WWWWiiii",
                                 "a#b##1#23c\x01\x02d", longText, cut};
    // A negative spacing makes some longer starts narrower than shorter
    // ones: the answer is still the first start that does not fit.
    for (float spacing : {0.0f, 1.5f, -40.0f}) {
        w->es.CharSpacing = spacing;
        for (const std::string& t : texts)
            for (float width : {-1.0f, 0.0f, 3.0f, 10.0f, 25.0f, w->MeasureText(t.c_str(), 200),
                                w->MeasureText(t.c_str(), 129), 1e9f, NAN}) {
                size_t expect = 0;
                for (size_t len = 1; len <= t.size(); ++len)
                    if (w->MeasureText(t.c_str(), int(len)) <= width) expect = len;
                    else break;
                EXPECT_EQ(w->FitText(t.c_str(), t.size(), width), expect)
                    << t << " in " << width << " spaced " << spacing;
                EXPECT_EQ(w->FitText(t.c_str(), 2, width), std::min<size_t>(expect, 2))
                    << t << " in " << width << " spaced " << spacing;
            }
    }
}

TEST(EditBox, TypeModeRevealsSeventyCharactersASecond) {
    BoxWorld b;
    ASSERT_TRUE(b.Start(false));
    GUISettings layout;
    layout.width = 400;
    layout.height = 20;
    GUIEditSettings es;
    es.FontSize = 4;
    es.Align = 0;
    es.TypeMode = 1;
    std::unique_ptr<GUIEditBox> box(GUIEditBox::Create(b.world.space.get(), "t", layout, es));
    ASSERT_TRUE(box);
    box->SetText(std::string(100, 'A').c_str());
    box->Open();
    for (auto [dt, shown] : {std::pair{0.25f, 18}, {0.25f, 35}, {1.0f, 100}}) {
        b.world.Begin();
        box->Tick(0, 0, dt, nullptr, nullptr, nullptr);
        b.world.End();
        EXPECT_EQ(box->printedChars, shown) << dt;
    }
    EXPECT_FALSE(box->Typing());
    // A new text restarts the reveal unless the box is held.
    box->SetText("BBBB");
    EXPECT_TRUE(box->Typing());
    box->held = 1;
    box->typing = 0;
    box->SetText("CCCC");
    EXPECT_FALSE(box->Typing());
}

TEST(EditBox, TextIsDrawnInItsColourOnScreen) {
    BoxWorld b;
    if (!b.Start(true, 128, 64)) GTEST_SKIP() << "no GL context";
    b.Open(kWindow);
    auto* w = b.Find<GUIEditBox>("w");
    GUIColors()[5][0] = 0, GUIColors()[5][1] = 1, GUIColors()[5][2] = 0, GUIColors()[5][3] = 1;
    w->SetText("#05Hello");
    b.world.Frame(0.01f);
    // Size 7 at the box's vertical middle (y 20), from x 13 on.
    EXPECT_EQ(b.world.gui.Pixel(15, 20) & 0xFFFFFFu, 0x00FF00u);
    EXPECT_EQ(b.world.gui.Pixel(15, 28) & 0xFFFFFFu, 0u);
    EXPECT_EQ(b.world.gui.Pixel(40, 20) & 0xFFFFFFu, 0u) << "five characters of 3.5 units";
}

void LoadBlock(const char* block) {
    BoxWorld b;
    if (!b.Start(false)) std::_Exit(0);
    b.Open(std::string("0 0 1024 768\n") + block);
    std::_Exit(0);
}

TEST(EditBoxDeathTest, BlockErrorsAreInputErrorsWithFileAndLine) {
    struct Case {
        const char* block;
        const char* pattern;
    } cases[] = {
        {"EDITBOX \"e\" 0 0 10 10\n FontSize 30\nEND\n", "Line: 3.*Value out of range"},
        {"EDITBOX \"e\" 0 0 10 10\n Font -1\nEND\n", "Line: 3.*Value out of range"},
        {"EDITBOX \"e\" 0 0 10 10\n Blink\nEND\n", "Line: 3.*Blink"},
        {"LISTBOX \"l\" 0 0 10 10\n Column\n CellWidth 5\n END\nEND\n", "Column without a component"},
        {"TEXTBOX \"t\" 0 0 10 10\n Column\n FontSize 31\n END\nEND\n", "Line: 4.*Value out of range"},
    };
    for (const Case& c : cases)
        EXPECT_EXIT(LoadBlock(c.block), ::testing::ExitedWithCode(3), c.pattern) << c.block;
}

}  // namespace
