#include <algorithm>
#include <functional>

#include "basic/app/dapplication.h"
#include "guifixture.h"
#include "newgui/guivtxbuff.h"
#include "platform/window/window.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using quarn::test::GuiHarness;

namespace {

struct Step {
    std::function<void()> act;
    std::vector<std::string> expect;
};
struct Row {
    const char* name;
    std::vector<Step> steps;
};

// The active screen owns the system pointer: a screen without a cursor
// (-1) hides the window's pointer and one with a cursor shows it again. The
// application remembers the state, so the pointer is switched only on a
// change.
TEST_F(GuiScreenTest, TheScreensCursorShowsOrHidesTheSystemPointer) {
    DApplication app;
    DApplication* before = Game;
    Game = &app;
    app.Window = new PlatformWindow;  // the application's to delete
    app.Window->ShowCursor(true);
    app.SystemCursorShown = true;
    struct Step {
        int cursor;
        bool shown;
    } steps[] = {{-1, false}, {-1, false}, {0, true}, {-1, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.cursor);
        screen_->SetCursor(s.cursor);
        gui_.Frame(0.1f);
        EXPECT_EQ(app.Window->CursorShown(), s.shown) << "the window's pointer";
        EXPECT_EQ(guiScreen::SystemPointerShown, s.shown);
        EXPECT_EQ(app.SystemCursorShown, s.shown);
    }
    Game = before;
}

}  // namespace

// One routing table over the fixture tree: each row starts from a fresh
// screen and checks the hooks every step reaches, in order.
TEST_F(GuiScreenTest, RoutingTable) {
    GuiHarness& g = gui_;
    auto focusA = [&] {
        g.Move(150, 130);
        g.LeftDown();
        g.LeftUp();
        Trace().clear();
    };
    const std::vector<Row> rows = {
        {"enter and leave, deepest control first",
         {{[&] { g.Move(150, 130); }, {"a.enter"}},
          {[&] { g.Move(150, 220); }, {"a.leave", "b.enter"}},
          {[&] { g.Move(300, 300); }, {"b.leave", "panel.enter"}},
          {[&] { g.Move(700, 500); }, {"panel.leave"}}}},
        {"a press focuses a focusable control; a press on nothing clears the focus",
         {{[&] { g.Move(150, 130); }, {"a.enter"}},
          {[&] { g.LeftDown(); }, {"a.state 8", "a.down 1 40,20 mods 0"}},
          {[&] { g.LeftUp(); }, {"a.up 1 40,20 mods 0"}},
          {[&] { g.Move(150, 220); }, {"a.leave", "b.enter"}},
          {[&] { g.LeftDown(); }, {"a.state 8", "b.down 1 40,20 mods 0"}},
          {[&] { g.LeftUp(); }, {"b.up 1 40,20 mods 0"}},
          {[&] { focusA(); }, {}},
          {[&] { g.Move(700, 500); }, {"a.leave"}},
          {[&] { g.LeftDown(); }, {"a.state 8"}}}},
        {"a hotkey registered for Ctrl fires with Ctrl+Shift, not without Ctrl",
         {{[&] { solo_->AddHotkey('S', GuiModCtrl); }, {}},
          {[&] {
               GuiHarness::Hold(true, true, false);
               g.KeyDown('S');
           },
           {"solo.down 83 0,0 mods 12"}},
          {[&] {
               GuiHarness::Hold(true, false, false);
               g.KeyDown('S');
           },
           {}}}},
        {"key releases reach only hotkeys; presses without a hotkey go to the focus",
         {{[&] {
               solo_->AddHotkey('S', GuiModCtrl);
               focusA();
               GuiHarness::Hold(false, true, false);
           },
           {}},
          {[&] { g.KeyUp('S'); }, {"solo.up 83 0,0 mods 8"}},
          {[&] { g.KeyUp('X'); }, {}},
          {[&] { g.KeyDown('X'); }, {"a.down 88 0,0 mods 8"}},
          {[&] { g.KeyDown('S'); }, {"solo.down 83 0,0 mods 8"}}}},
        {"characters reach only the focused control, hotkey or not",
         {{[&] {
               solo_->AddHotkey('x', 0);
               g.Char('x');
           },
           {}},
          {[&] { focusA(); }, {}},
          {[&] { g.Char('x'); }, {"a.char x"}}}},
        {"with capture buttons go to the captured control; double clicks and the wheel to the hovered one",
         {{[&] { g.Move(150, 130); }, {"a.enter"}},
          {[&] { a_->CaptureMouse(); }, {"a.state 32"}},
          {[&] { g.Move(150, 220); }, {}},
          {[&] { g.LeftDown(); }, {"a.state 8", "a.down 1 40,110 mods 0"}},
          {[&] { g.LeftUp(); }, {"a.up 1 40,110 mods 0"}},
          {[&] { g.Send(WM_LBUTTONDBLCLK); }, {"a.dbl 1 40,110"}},
          {[&] { g.Wheel(-120); }, {"a.wheel 1 -120"}},
          {[&] { a_->ReleaseMouse(); }, {"a.leave", "b.enter", "a.state 32"}},
          {[&] { g.Send(WM_RBUTTONDBLCLK); }, {"b.dbl 2 40,20"}},
          {[&] { g.Wheel(240); }, {"b.wheel 1 240"}}}},
        {"a disabled control takes no input but still its notifications",
         {{[&] { b_->SetEnabled(false); }, {"b.state 1"}},
          {[&] { g.Move(150, 220); }, {"b.enter"}},
          {[&] { g.LeftDown(); }, {}},
          {[&] { a_->NotifyListener(ButtonClicked, 0); }, {}},
          {[&] {
               a_->SetListener(b_);
               a_->NotifyListener(ButtonClicked, 0);
           },
           {"b.notify a " + std::to_string(ButtonClicked)}}}},
    };
    for (const Row& row : rows) {
        TearDown();
        SetUp();
        int i = 0;
        for (const Step& s : row.steps) {
            s.act();
            EXPECT_EQ(Take(), s.expect) << row.name << ", step " << i;
            ++i;
        }
    }
}

// The mouse is clamped to the screen; coordinates are signed, so a pointer
// left of the window is at 0, not at the right edge.
TEST_F(GuiScreenTest, MouseIsClampedToTheScreen) {
    gui_.Move(5000, 10);
    EXPECT_EQ(screen_->Mouse().x, 799);
    gui_.Move(-20, 7000);
    EXPECT_EQ(screen_->Mouse().x, 0);
    EXPECT_EQ(screen_->Mouse().y, 599);
}

// Without a cursor moves update the position, but nothing is hovered.
TEST_F(GuiScreenTest, NoCursorHoversNothing) {
    screen_->SetCursor(-1);
    gui_.Move(150, 130);
    EXPECT_EQ(screen_->Mouse().x, 150);
    EXPECT_EQ(screen_->Hovered(), nullptr);
    EXPECT_TRUE(Take().empty());
}

// The tooltip shows 0.9 s after hovering began and goes 16.5 s after it; a
// text that changes while shown shows at once with a fresh display period.
TEST_F(GuiScreenTest, TooltipTiming) {
    gui_.Move(150, 130);
    ASSERT_EQ(screen_->Hovered(), a_);
    guiScreen::UpdateGuiScreen(0.5f);
    EXPECT_FALSE(screen_->TooltipVisible());
    guiScreen::UpdateGuiScreen(0.5f);
    EXPECT_TRUE(screen_->TooltipVisible());
    EXPECT_STREQ(screen_->TooltipText().c_str(), "A tip");
    guiScreen::UpdateGuiScreen(1.0f);  // 2 s hovered
    a_->mTooltip = "New tip";
    guiScreen::UpdateGuiScreen(0.0f);
    EXPECT_STREQ(screen_->TooltipText().c_str(), "New tip");
    EXPECT_FLOAT_EQ(screen_->TooltipTimer(), 0.9f);
    EXPECT_TRUE(screen_->TooltipVisible());
    guiScreen::UpdateGuiScreen(15.5f);  // 16.5 - 0.9 - 0.1 more
    EXPECT_TRUE(screen_->TooltipVisible());
    guiScreen::UpdateGuiScreen(0.2f);
    EXPECT_FALSE(screen_->TooltipVisible());
    // A text differing only in case is the same text: nothing restarts.
    a_->mTooltip = "NEW TIP";
    guiScreen::UpdateGuiScreen(0.0f);
    EXPECT_STREQ(screen_->TooltipText().c_str(), "New tip");
    // Leaving stops it; entering another control starts from zero.
    gui_.Move(700, 500);
    EXPECT_FALSE(screen_->TooltipRunning());
    EXPECT_TRUE(screen_->TooltipText().IsEmpty());
}

TEST_F(GuiScreenTest, TooltipLevelsComposeShortAndLongText) {
    a_->mDescription = "Long help";
    screen_->SetTooltipLevel(2);
    gui_.Move(150, 130);
    EXPECT_STREQ(screen_->TooltipText().c_str(), "A tip\n\nLong help");
    screen_->SetTooltipLevel(1);
    a_->mDescription = "Other";
    guiScreen::UpdateGuiScreen(0);
    EXPECT_STREQ(screen_->TooltipText().c_str(), "Other");
}

// The hovered control chooses the cursor entry of the frame.
TEST_F(GuiScreenTest, HoveredControlChoosesTheCursor) {
    MouseDefs.Add(MouseDef{nullptr, 8, 8, 1, 1, 0xFFFFFFFFu});
    a_->mCursor = 1;
    gui_.Move(150, 130);
    EXPECT_EQ(screen_->CurrentCursorEntry(), 1);
    gui_.Move(150, 220);
    EXPECT_EQ(screen_->CurrentCursorEntry(), -1);
    EXPECT_EXIT(screen_->SetCursor(2), ::testing::ExitedWithCode(3), HasSubstr("pIdx>=-1 && pIdx<MouseDefs.Count()"));
}

// ---------------------------------------------------------------------------
// Drag and drop
// ---------------------------------------------------------------------------

class GuiDragTest : public GuiScreenTest {
protected:
    void SetUp() override {
        GuiScreenTest::SetUp();
        a_->SetFlag(GuiFlagDraggable, true);
        gui_.Move(150, 130);
        gui_.LeftDown();
        Take();
    }
};

TEST_F(GuiDragTest, FourPixelsDoNotDragFiveAskOnceAPress) {
    gui_.Move(154, 130);
    EXPECT_TRUE(Take().empty());
    gui_.Move(153, 134);  // 5 pixels from the press
    EXPECT_THAT(Take(), ElementsAre("a.querydrag 43,24"));
    EXPECT_EQ(screen_->DragSource(), a_);
    gui_.Move(180, 150);
    EXPECT_TRUE(Take().empty());
    // Not draggable: asked once, then never again in this press.
    gui_.LeftUp();
    Take();
    a_->SetFlag(GuiFlagDraggable, false);
    gui_.Move(150, 130);
    gui_.LeftDown();
    Take();
    gui_.Move(160, 130);
    gui_.Move(170, 130);
    EXPECT_THAT(Take(), ElementsAre("a.querydrag 50,20"));
    EXPECT_EQ(screen_->DragSource(), nullptr);
}

TEST_F(GuiDragTest, DropAcceptedRefusedOrOverNothing) {
    b_->acceptDrop = true;
    gui_.Move(150, 220);
    EXPECT_THAT(Take(), ElementsAre("a.querydrag 40,110", "a.leave", "b.enter"));
    EXPECT_TRUE(screen_->DropAccepted());
    gui_.LeftUp();
    EXPECT_THAT(Take(), ElementsAre("b.drop a 77", "a.dragdone b"));
    EXPECT_EQ(screen_->DragSource(), nullptr);

    b_->acceptDrop = false;
    gui_.Move(150, 130);
    gui_.LeftDown();
    gui_.Move(150, 220);
    Take();
    EXPECT_FALSE(screen_->DropAccepted());
    gui_.LeftUp();
    EXPECT_THAT(Take(), ElementsAre("a.dragcancelled"));

    gui_.Move(150, 130);
    gui_.LeftDown();
    gui_.Move(700, 500);
    Take();
    gui_.LeftUp();
    EXPECT_THAT(Take(), ElementsAre("a.dragcancelled"));
}

// The source destroyed mid-drag: the screen forgets it (no pointer to it
// stays; ASan would see a use after the free).
TEST_F(GuiDragTest, SourceDestroyedMidDrag) {
    b_->acceptDrop = true;
    b_->logDrops = true;
    gui_.Move(150, 220);
    ASSERT_EQ(screen_->DragSource(), a_);
    Take();
    delete a_;
    a_ = nullptr;
    EXPECT_EQ(screen_->DragSource(), nullptr);
    gui_.Move(160, 225);
    gui_.LeftUp();
    gui_.Move(150, 130);
    EXPECT_THAT(Take(), ElementsAre("b.up 1 50,25 mods 0", "b.leave", "panel.enter"));
    EXPECT_EQ(panel_->Children().Count(), 1);
}

// ---------------------------------------------------------------------------
// Destruction and focus
// ---------------------------------------------------------------------------

// Destroying the focused, hovered, captured control with hotkeys leaves no
// pointer to it in the screen.
TEST_F(GuiScreenTest, DestroyingAControlClearsFocusCaptureHoverAndHotkeys) {
    gui_.Move(150, 130);
    gui_.LeftDown();
    a_->AddHotkey('K', 0);
    a_->CaptureMouse();
    ASSERT_EQ(screen_->FocusedControl(), a_);
    delete a_;
    a_ = nullptr;
    EXPECT_EQ(screen_->FocusedControl(), nullptr);
    EXPECT_EQ(screen_->Captured(), nullptr);
    EXPECT_NE(screen_->Hovered(), nullptr);  // the hover was refreshed: the panel
    EXPECT_EQ(screen_->FindHotkey('K', 0), nullptr);
    Take();
    gui_.KeyDown('K');
    gui_.Char('k');
    gui_.LeftUp();
    EXPECT_THAT(Take(), ElementsAre("panel.up 1 50,30 mods 0"));
}

TEST_F(GuiScreenTest, HidingAControlDropsItsFocusAndCapture) {
    gui_.Move(150, 130);
    gui_.LeftDown();
    a_->CaptureMouse();
    Take();
    a_->Hide(false);
    EXPECT_EQ(screen_->FocusedControl(), nullptr);
    EXPECT_EQ(screen_->Captured(), nullptr);
    EXPECT_FALSE(a_->HasCapture());
    EXPECT_THAT(Take(), ElementsAre("a.state 8", "a.leave", "panel.enter", "a.state 32"));
    // Hidden controls are not hovered.
    gui_.Move(151, 131);
    EXPECT_EQ(screen_->Hovered(), panel_);
}

TEST_F(GuiScreenTest, BrokenFocusInvariantsStopTheProgram) {
    EXPECT_EXIT(b_->SetFocus(), ::testing::ExitedWithCode(3),
                HasSubstr("VisibleOnScreen() && Focusable() && Enabled()"));
    a_->Hide(false);
    EXPECT_EXIT(a_->SetFocus(), ::testing::ExitedWithCode(3),
                HasSubstr("VisibleOnScreen() && Focusable() && Enabled()"));
    EXPECT_EXIT(a_->CaptureMouse(), ::testing::ExitedWithCode(3), HasSubstr("VisibleOnScreen()"));
}

// The pump hands one message at a time to the active screen; an inactive
// screen takes none.
TEST_F(GuiScreenTest, PumpTakesOneMessageForTheActiveScreen) {
    gui_.Source().Translate(WM_MOUSEMOVE, 0, MakeMouseLParam(150, 130));
    gui_.Source().Translate(WM_MOUSEMOVE, 0, MakeMouseLParam(150, 220));
    EXPECT_TRUE(guiScreen::PumpGuiMessage());
    EXPECT_EQ(screen_->Hovered(), a_);
    screen_->Hide(false);
    EXPECT_EQ(guiScreen::ActiveScreen, nullptr);
    EXPECT_FALSE(guiScreen::PumpGuiMessage());
    EXPECT_EQ(gui_.Source().Count(), 1);
    screen_->Show(false);
    EXPECT_TRUE(guiScreen::PumpGuiMessage());
    EXPECT_EQ(screen_->Hovered(), b_);
    EXPECT_FALSE(guiScreen::PumpGuiMessage());
}

// ReleaseInput hands the input away: nothing hovered, keys not routed.
TEST_F(GuiScreenTest, ReleasedInputRoutesNothing) {
    gui_.Move(150, 130);
    gui_.LeftDown();
    gui_.LeftUp();
    Take();
    screen_->ReleaseInput();
    EXPECT_THAT(Take(), ElementsAre("a.leave"));
    EXPECT_EQ(screen_->Hovered(), nullptr);
    gui_.Move(150, 220);
    gui_.KeyDown('X');
    gui_.Char('x');
    EXPECT_TRUE(Take().empty());
    screen_->Hide(false);
    screen_->Show(false);  // showing gives the input back
    gui_.Move(150, 221);
    EXPECT_THAT(Take(), ElementsAre("b.enter"));
}

// The frame places the cursor quad with its hot spot on the mouse, the drag
// icon likewise, rebuilds dirty controls once and draws tail first.
TEST_F(GuiScreenTest, FramePlacesTheCursorAndRebuildsDirtyControls) {
    MouseDefs[0] = MouseDef{nullptr, 16, 24, 3, 5, 0xFFFFFFFFu};
    MouseDef icon{nullptr, 8, 8, 4, 4, 0xFF00FF00u};
    a_->SetFlag(GuiFlagDraggable, true);
    struct Counting : TraceControl {
        using TraceControl::TraceControl;
        void Rebuild() override {
            Log("rebuild");
            mDirty = false;
        }
    };
    auto* c = new Counting("c", solo_, {0, 0, 10, 10});
    gui_.Move(150, 130);
    gui_.Frame(0.1f);
    gui_.Frame(0.1f);
    std::vector<std::string> t = Take();
    EXPECT_EQ(std::count(t.begin(), t.end(), "c.rebuild"), 1);
    guiVertexBuffer* q = screen_->CursorQuad();
    EXPECT_EQ(q->Vertices[0].x, 147);
    EXPECT_EQ(q->Vertices[0].y, 125);
    EXPECT_EQ(q->Vertices[2].x, 163);
    EXPECT_EQ(q->Vertices[2].y, 149);
    c->SetDirty();
    a_->BeginDrag(1, 0, 1, &icon, 0, 0);
    gui_.Move(160, 140);
    gui_.Frame(0.1f);
    EXPECT_EQ(screen_->DragIconQuad()->Vertices[0].x, 156);
    EXPECT_EQ(screen_->DragIconQuad()->mColor, 0xFF00FF00u);
    t = Take();
    EXPECT_EQ(std::count(t.begin(), t.end(), "c.rebuild"), 1);
    EXPECT_TRUE(guiScreen::SystemPointerShown);
}
