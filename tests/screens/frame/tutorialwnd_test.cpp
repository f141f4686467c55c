// The tutorial hint: placement next to a target (above, below, left, right
// of and inside the area), the window on a screen, its history and current
// record, and the TUTORIAL block written and read back.
#include <cstdio>
#include <functional>
#include <string>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "conversefixture.h"
#include "support/tempdir.h"
#include "support/savetext.h"

namespace frametest {
namespace {

// One target with the window and arrow expected for it. The bend is compared for two-segment
// arrows and left at zero for the others.
struct PlacementCase {
    const char* what;
    float tx, ty;
    guiRect window;
    int segments;
    guiPoint bend, end;
};

// 800 x 600 screen, margins 50 (area 50..750 x 50..550), window 300 x 100
// with a 20 pixels' buttons strip.
const PlacementCase kPlacements[] = {
    {"above, centred on it", 400, 20, {250, 70, 550, 170}, 1, {}, {400, 70}},
    {"above, near the left", 30, 20, {80, 70, 380, 170}, 2, {230, 20}, {230, 70}},
    {"above, near the right, kept in the area", 790, 20, {440, 70, 740, 170}, 2, {590, 20}, {590, 70}},
    {"below, one segment up", 400, 580, {189, 430, 489, 530}, 1, {}, {400, 509}},
    {"below, near the right", 780, 580, {430, 430, 730, 530}, 2, {780, 470}, {730, 470}},
    {"below, near the left", 60, 580, {110, 430, 410, 530}, 2, {60, 470}, {110, 470}},
    {"left of the area", 20, 300, {70, 260, 370, 360}, 1, {}, {70, 300}},
    {"exactly on the right limit counts as right", 750, 300, {400, 260, 700, 360}, 1, {}, {700, 300}},
    {"inside, nearest the left limit", 60, 300, {110, 260, 410, 360}, 1, {}, {110, 300}},
    {"inside, nearest the top limit", 400, 60, {250, 110, 550, 210}, 1, {}, {400, 110}},
    {"inside, nearest the bottom limit", 400, 540, {189, 390, 489, 490}, 1, {}, {400, 469}},
    {"inside, equally near top and left: the top side, kept in the area", 60, 60, {50, 110, 350, 210}, 1, {}, {60, 110}},
};

// The window's near edge lies 50 pixels from the target: a target at y 20 gives a top of 70, one
// at y 580 a bottom of 530. Along the other axis it is centred where there is room and otherwise
// kept in the area. For the target 60, 60 centring would give 60 - 150 = -90, so the left edge
// becomes 50.
TEST(TutorialPlacement, WindowAndArrowNextToTheTarget) {
    const GRect4 margins{50, 50, 50, 50};
    for (const PlacementCase& c : kPlacements) {
        SCOPED_TRACE(c.what);
        const TutorialPlacement p = PlaceTutorialNextTo(c.tx, c.ty, 300, 100, 20, margins, 800, 600);
        EXPECT_EQ(p.Window.x1, c.window.x1);
        EXPECT_EQ(p.Window.y1, c.window.y1);
        EXPECT_EQ(p.Window.x2, c.window.x2);
        EXPECT_EQ(p.Window.y2, c.window.y2);
        // Stops the test on a wrong count, since the count decides whether the middle point means
        // anything.
        ASSERT_EQ(p.Segments, c.segments);
        EXPECT_EQ(p.Arrow[0].x, c.tx);
        EXPECT_EQ(p.Arrow[0].y, c.ty);
        if (c.segments == 2) {
            EXPECT_EQ(p.Arrow[1].x, c.bend.x);
            EXPECT_EQ(p.Arrow[1].y, c.bend.y);
        }
        // The arrow's end is at index 2 even when there is a single segment; index 1 is then
        // unused. An arrow from below ends 21 pixels above the window's bottom, just over the 20
        // pixel strip: 530 gives 509.
        EXPECT_EQ(p.Arrow[2].x, c.end.x);
        EXPECT_EQ(p.Arrow[2].y, c.end.y);
    }
}

TEST(TutorialPlacement, PositionCodes) {
    // Four different margins, so that a mixed-up side shows. Codes 1 to 4 are the corners: the
    // right column is 800 - 30 - 300 = 470 and the lower row 600 - 40 - 100 = 460. Other codes
    // centre the window and ignore the margins: (800 - 300) / 2 = 250.
    const GRect4 m{10, 20, 30, 40};
    struct Case {
        int32_t code;
        float x, y;
    } cases[] = {{1, 10, 20}, {2, 470, 20}, {3, 10, 460}, {4, 470, 460}, {0, 250, 250}, {7, 250, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const guiPoint p = TutorialPositionOf(c.code, 300, 100, m, 800, 600);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

class TutorialWndTest : public ConverseTest {
protected:
    // Makes a new screen on every call, which replaces the earlier one. A test must call it once
    // and keep the reference.
    GTutorialWnd& Wnd() { return *HintScreen().TutorialWnd(); }
};

TEST_F(TutorialWndTest, ShowSizesPlacesAndEnablesButtonsByEvents) {
    GTutorialWnd& w = Wnd();
    w.Show("", "done", "hint_title", "hint_text", 4, "");
    EXPECT_EQ(w.Visibility(), GuiShown);
    EXPECT_STREQ(w.Title().c_str(), "HINT_TITLE");  // no text: the id, upper-cased
    // The ids have no text in the tables, so the upper-cased id is what gets drawn and measured.
    // The wrap width is the window's 300 less 8.
    const float body = float(GuiFontSmall->MeasureWrapped("HINT_TEXT", 292, '@'));
    // The height grows with the text but never falls below 80.
    const float h = std::max(80.0f, kStripH + 27 + body);
    // Position 4 is the bottom right corner inside margins of 50.
    EXPECT_EQ(w.Rect().x1, 800 - 50 - 300);
    EXPECT_EQ(w.Rect().y1, std::floor(600 - 50 - h + 0.5f));
    EXPECT_FALSE(w.HasTarget());
    EXPECT_FALSE(w.NextButton()->Enabled());
    EXPECT_TRUE(w.CloseButton()->Enabled());
    // Only a button with an event is on the window: one without would be
    // an empty box.
    struct Events {
        const char *event0, *event1;
    } events[] = {{"", "done"}, {"next", ""}, {"next", "done"}, {"", "done"}};
    // The window is shown again without being closed between rounds. The last pair repeats the
    // first, so a button that was visible must also be hidden again.
    for (const Events& e : events) {
        w.Show(e.event0, e.event1, "hint_title", "hint_text", 4, "");
        SCOPED_TRACE(std::string(e.event0) + "/" + e.event1);
        EXPECT_EQ(w.NextButton()->Visibility(), *e.event0 ? GuiShown : GuiHidden);
        EXPECT_EQ(w.NextButton()->Enabled(), *e.event0 != 0);
        EXPECT_EQ(w.CloseButton()->Visibility(), *e.event1 ? GuiShown : GuiHidden);
        EXPECT_EQ(w.CloseButton()->Enabled(), *e.event1 != 0);
    }
    // Buttons at their places on the bottom edge.
    EXPECT_EQ(w.NextButton()->Rect().x1, 50);
    EXPECT_EQ(w.CloseButton()->Rect().x1, 94);
    // Button rectangles are relative to the window, so the bottom edge equals the window's height
    // and not its place on the screen.
    EXPECT_EQ(w.CloseButton()->Rect().y2, w.Rect().y2 - w.Rect().y1);
    EXPECT_EQ(w.CloseButton()->Rect().y1, w.Rect().y2 - w.Rect().y1 - kBtnH);
    // The record describes the latest Show, here the last pair of the loop.
    const CurrentTutorialRecord& r = CurrentTutorial();
    EXPECT_STREQ(r.Event1.c_str(), "done");
    EXPECT_STREQ(r.TextId.c_str(), "hint_text");
    EXPECT_EQ(r.Position, 4);
}

TEST_F(TutorialWndTest, PathNamingNoControlPointsAtTheScreenCentre) {
    GTutorialWnd& w = Wnd();
    w.Show("next", "", "t", "x", 1, "NoSuchPanel.NoSuchButton");
    // A path that names no control still counts as a target. The screen's centre stands in for it,
    // and the position code 1 is not used.
    ASSERT_TRUE(w.HasTarget());
    EXPECT_EQ(w.Target().x, 400);
    EXPECT_EQ(w.Target().y, 300);
    // The centre is equally far from top and bottom: the area is cut above
    // it and the window goes 50 pixels below.
    EXPECT_EQ(w.Rect().y1, 350);
    // The arrow ends on the window's top edge, 300 + 50.
    EXPECT_EQ(w.ArrowPoint(2).y, 350);
    // A path beginning with a blank names no target.
    w.Show("next", "", "t", "x", 1, " Panel");
    EXPECT_FALSE(w.HasTarget());
    // An over-long segment is cut, not overrun.
    w.Show("next", "", "t", "x", 1, (std::string(300, 'A') + ".B").c_str());
    EXPECT_TRUE(w.HasTarget());
    // The cut name matches no control either, so the centre is used again.
    EXPECT_EQ(w.Target().x, 400);
}

TEST_F(TutorialWndTest, PathToAControlPointsAtItsCentre) {
    GSBase& s = HintScreen();
    auto* panel = new guiControl("Panel", nullptr, guiRect{600, 500, 700, 540}, &s);
    s.Controls().Add(panel);
    // No frame runs between adding the panel and Show, so its absolute rectangle is brought up to
    // date by hand before the target is worked out from it.
    panel->UpdateAbsoluteRect();
    s.TutorialWnd()->Show("", "close", "t", "x", 1, "Panel");
    // The middle of 600..700 is 650, and of 500..540 it is 520.
    EXPECT_EQ(s.TutorialWnd()->Target().x, 650);
    EXPECT_EQ(s.TutorialWnd()->Target().y, 520);
}

TEST_F(TutorialWndTest, RefusingScreenDropsTheHintAndClearsTheRecord) {
    GSBase& s = Screen();  // the base screen refuses hints
    // Filled beforehand, so the empty id below proves that a refused hint clears the record and
    // does not merely leave it alone.
    CurrentTutorial().TextId = "earlier";
    s.TutorialWnd()->Show("", "e1", "t", "x", 1, "");
    EXPECT_EQ(s.TutorialWnd()->Visibility(), GuiHidden);
    EXPECT_TRUE(CurrentTutorial().TextId.IsEmpty());
    EXPECT_TRUE(TutorialHistory().empty());
}

TEST_F(TutorialWndTest, HistoryGrowsUnlessTheScreenSuppressesItOnce) {
    GSBase& s = HintScreen();
    s.TutorialWnd()->Show("", "e", "t1", "x1", 1, "");
    // Holds for one Show: "t2" uses it up and stays out of the history, so "t3" is recorded again
    // as the second entry.
    s.SetNoTutorialHistory(true);
    s.TutorialWnd()->Show("", "e", "t2", "x2", 1, "");
    EXPECT_FALSE(s.NoTutorialHistory());
    s.TutorialWnd()->Show("", "e", "t3", "x3", 1, "");
    ASSERT_EQ(TutorialHistory().size(), 2u);
    EXPECT_STREQ(TutorialHistory()[0].TitleId.c_str(), "t1");
    EXPECT_STREQ(TutorialHistory()[1].TextId.c_str(), "x3");
}

TEST_F(TutorialWndTest, ClickOnTheBodyDismissesAndClearsTheRecord) {
    GTutorialWnd& w = Wnd();
    w.Show("", "closed", "t", "x", 1, "");
    // Only code 1, the left button, dismisses the hint; code 2 is reported as not handled and
    // changes nothing.
    EXPECT_FALSE(w.OnButtonDown(guiPoint{5, 5}, 2, 0));
    EXPECT_EQ(w.Visibility(), GuiShown);
    EXPECT_TRUE(w.OnButtonDown(guiPoint{5, 5}, 1, 0));
    EXPECT_EQ(w.Visibility(), GuiHidden);
    EXPECT_TRUE(CurrentTutorial().TextId.IsEmpty());
}

TEST_F(TutorialWndTest, ScreenChangeShowsTheCurrentHintAgainWithoutASecondHistoryEntry) {
    HintScreen().TutorialWnd()->Show("n", "c", "t", "x", 2, "");
    // The first screen and its window are gone after this, so what is shown again must come from
    // the shared current record, not from the old window.
    GSBase& next = HintScreen();  // a new screen replaces the first
    GSBase::ReshowCurrentTutorial();
    EXPECT_EQ(next.TutorialWnd()->Visibility(), GuiShown);
    EXPECT_STREQ(next.TutorialWnd()->Event0().c_str(), "n");
    EXPECT_EQ(next.TutorialWnd()->Position(), 2);
    // Show normally adds an entry, so showing the hint again must avoid a second one for the same
    // hint.
    EXPECT_EQ(TutorialHistory().size(), 1u);
}

// ---- the TUTORIAL block ----

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

// A save file's text: lines end with CR LF.
std::string Crlf(const std::string& text) {
    // Expected texts are written with a plain line feed and turned into the file's form here. The
    // input must not hold CR LF already, or the CR would be doubled.
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

class TutorialBlockTest : public TutorialWndTest {
protected:
    // Saves through a real file and returns its bytes. Failures are reported with EXPECT, as
    // ASSERT cannot be used in a function that returns a value.
    std::string Write() {
        const std::string path = dir_.File("tutorial.sav").string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        EXPECT_TRUE(SaveTutorialBlock(&f, "\t"));
        // Closed before the file is read back, so that everything written has reached it.
        f.Close();
        return quarn::test::TempDir::Read(path);
    }
    // Reads a block (after its keyword); the input error's text, or "".
    std::string Read(const std::string& text) {
        CVReader r;
        EXPECT_TRUE(r.OpenMemory("game.sav", text.data(), text.size()));
        // The hook turns an input error into an exception, which leaves the loader at the point of
        // the error and is caught below.
        SetInputErrorHook(ThrowInputError);
        std::string seen;
        try {
            LoadTutorialBlock(&r);
        } catch (const InputErrorSeen& e) {
            // Caption and text are joined, so a search finds the message or the file name in
            // whichever of the two holds it.
            seen = e.caption + "|" + e.text;
        }
        // Reached with or without an input error, so the throwing hook does not stay installed for
        // later code.
        SetInputErrorHook(nullptr);
        return seen;
    }
    quarn::test::TempDir dir_;
};

TEST_F(TutorialBlockTest, HintOnScreenIsWrittenAsActualAndShownAgainWhenRead) {
    GSBase& s = HintScreen();
    GTutorialWnd& w = *s.TutorialWnd();
    w.Show("", "e", "first_t", "first_x", 1, "");
    w.Show("", "e", "second_t", "second_x", 1, "");
    w.Show("go_on", "stop", "now_t", "now_x", 3, "NoSuchControl");
    s.OpenIngameMenu();  // remembers the hint on screen
    ASSERT_EQ(GSBase::SavedTutorialWnd, &w);
    const std::string saved = Write();
    // Three hints were shown but only two become Store lines: the one on screen is written as
    // ACTUAL instead. Reading ACTUAL shows it again, which adds it back as the third entry.
    EXPECT_EQ(saved, Crlf(
              "\n\tTUTORIAL\n"
              "\t\tStore \"first_t\" \"first_x\"\n"
              "\t\tStore \"second_t\" \"second_x\"\n"
              "\n\t\tACTUAL\n"
              "\t\t\tmTitleID \"now_t\"\n"
              "\t\t\tmTextID \"now_x\"\n"
              "\t\t\tmEvent0 \"go_on\"\n"
              "\t\t\tmEvent1 \"stop\"\n"
              "\t\t\tmPos 3\n"
              "\t\t\tmPointToName \"NoSuchControl\"\n"
              "\t\tEND\n"
              "\tEND\n"));

    // Into a fresh screen with another history: the same history and hint.
    GSBase& other = HintScreen();
    // An entry that must disappear: three entries after reading, not four, prove that loading
    // replaces the history.
    other.TutorialWnd()->Show("", "e", "old_t", "old_x", 1, "");
    // Skips past the eight letters of the keyword, because the loader expects it to have been read
    // already.
    const size_t at = saved.find("TUTORIAL") + 8;
    EXPECT_EQ(Read(saved.substr(at)), "");
    GTutorialWnd& again = *other.TutorialWnd();
    EXPECT_EQ(again.Visibility(), GuiShown);
    EXPECT_STREQ(again.Event0().c_str(), "go_on");
    EXPECT_EQ(again.Position(), 3);
    EXPECT_TRUE(again.HasTarget());
    ASSERT_EQ(TutorialHistory().size(), 3u);
    EXPECT_STREQ(TutorialHistory()[0].TitleId.c_str(), "first_t");
    EXPECT_STREQ(TutorialHistory()[2].TextId.c_str(), "now_x");
    // Set directly here instead of by opening the menu. Writing again must then give the same
    // bytes, so nothing is lost on the way through loading and saving.
    GSBase::SavedTutorialWnd = &again;
    EXPECT_EQ(Write(), saved);
}

TEST_F(TutorialBlockTest, WithoutAHintOnScreenEveryHistoryEntryIsAStoreLine) {
    HintScreen().TutorialWnd()->Show("", "e", "a", "b", 1, "");
    // The hint is visible, but no menu was opened to remember it, so it is written as an ordinary
    // Store line and there is no ACTUAL part.
    EXPECT_EQ(Write(), Crlf("\n\tTUTORIAL\n\t\tStore \"a\" \"b\"\n\tEND\n"));
    // Keywords in any case; the block may end with the data.
    EXPECT_EQ(Read("store \"c\" \"d\" STORE \"e\" \"f\""), "");
    // Two entries and not three: "a" was dropped when the block was read.
    ASSERT_EQ(TutorialHistory().size(), 2u);
    EXPECT_STREQ(TutorialHistory()[1].TitleId.c_str(), "e");
    EXPECT_EQ(screen_->TutorialWnd()->Visibility(), GuiHidden);  // reading closes the hint on screen
}

TEST_F(TutorialBlockTest, MalformedDataIsAnInputErrorWithFileAndLine) {
    // Gives the loader an active screen, as some of the cases get as far as an ACTUAL part.
    HintScreen();
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"Store \"a\"\n", "Unexpected end of file"},
        {"Store \"a\" 12\n", "Not a string"},
        {"\n\nBogus\n", "Invalid keyword"},
        {"42\n", "Not an identifier"},
        {"ACTUAL mPos \"three\" END END\n", "Not an integer"},
        {"ACTUAL mTitleID \"t\" mColour \"red\" END END\n", "Invalid keyword"},
        {"ACTUAL mTitleID \"t\"\n", "Unexpected end of file"},
    };
    // Every round uses a new reader, so an error in one case does not affect the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string seen = Read(c.text);
        EXPECT_NE(seen.find(c.error), std::string::npos) << seen;
        EXPECT_NE(seen.find("game.sav"), std::string::npos) << seen;
    }
    EXPECT_NE(Read("\n\nBogus\n").find("3"), std::string::npos);  // the line
}

}  // namespace
}  // namespace frametest
