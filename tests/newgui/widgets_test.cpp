#include "guifixture.h"
#include "newgui/guibutton.h"
#include "newgui/guiscrollbar.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using quarn::test::GuiHarness;

namespace {

class StateButton : public guiButton {
public:
    using guiButton::guiButton;
    void OnVisualStateChanged(int32_t o, int32_t n) override {
        Trace().push_back("visual " + std::to_string(o) + ">" + std::to_string(n));
    }
    void OnClick() override { Trace().push_back("click"); }
    void OnRightClick() override { Trace().push_back("rightclick"); }
};

class GuiWidgetTest : public GuiScreenTest {
protected:
    void SetUp() override {
        GuiScreenTest::SetUp();
        button_ = new StateButton("button", nullptr, {600, 300, 700, 340}, solo_);
        screen_->Controls().Add(button_);
        Trace().clear();
    }
    StateButton* button_ = nullptr;
};

std::string Clicked() { return "solo.notify button " + std::to_string(ButtonClicked); }

}  // namespace

TEST_F(GuiWidgetTest, ButtonTypeTokens) {
    EXPECT_TRUE(button_->IsA(guiButton::Class));
    EXPECT_TRUE(button_->IsA(guiControl::Class));
    EXPECT_FALSE(button_->IsA(guiScrollBar::Class));
}

// A toggle button clicked twice is unchecked again and has reported two
// clicks; clicks happen on press, double clicks give another.
TEST_F(GuiWidgetTest, ToggleClickedTwice) {
    button_->SetToggleMode(1);
    gui_.Move(650, 320);
    Take();
    gui_.LeftDown();
    EXPECT_TRUE(button_->IsChecked());
    gui_.LeftUp();
    gui_.Send(WM_LBUTTONDBLCLK);
    EXPECT_FALSE(button_->IsChecked());
    EXPECT_THAT(Take(), ElementsAre("visual 1>4", Clicked(), "click", "visual 4>3", Clicked(), "click"));
    gui_.RightDown();
    EXPECT_THAT(Take(), ElementsAre("solo.notify button " + std::to_string(ButtonRightClicked), "rightclick"));
}

// Entering a checked button: state 4 once the next update stores it.
TEST_F(GuiWidgetTest, VisualStates) {
    button_->SetChecked(true);
    guiScreen::UpdateGuiScreen(0);
    EXPECT_EQ(button_->VisualState(), 2);
    Take();
    gui_.Move(650, 320);
    EXPECT_EQ(button_->VisualState(), 2);
    EXPECT_THAT(Take(), ElementsAre("visual 2>4"));
    guiScreen::UpdateGuiScreen(0);
    EXPECT_EQ(button_->VisualState(), 4);
    EXPECT_TRUE(button_->IsHot());
    // Disabled: state 0 and no clicks.
    button_->SetEnabled(false);
    EXPECT_EQ(button_->VisualState(), 0);
    Take();
    gui_.LeftDown();
    EXPECT_TRUE(Take().empty());
}

// The accelerator Ctrl+S clicks with Ctrl or Ctrl+Shift, not with S alone; a
// button holds one accelerator only.
TEST_F(GuiWidgetTest, Accelerator) {
    button_->AddHotkey('S', GuiModCtrl);
    GuiHarness::Hold(false, true, false);
    gui_.KeyDown('S');
    gui_.KeyUp('S');
    GuiHarness::Hold(true, true, false);
    gui_.KeyDown('S');
    GuiHarness::ReleaseAll();
    gui_.KeyDown('S');
    EXPECT_THAT(Take(), ElementsAre(Clicked(), "click", Clicked(), "click"));
    EXPECT_EXIT(button_->AddHotkey('T', 0), ::testing::ExitedWithCode(3), HasSubstr("!mAccelKey && pKey"));
    button_->RemoveHotkeys();
    EXPECT_EQ(button_->AccelKey(), 0);
    EXPECT_EQ(screen_->FindHotkey('S', GuiModCtrl), nullptr);
    EXPECT_EXIT(button_->AddHotkey(0, 0), ::testing::ExitedWithCode(3), HasSubstr("!mAccelKey && pKey"));
}

// ---------------------------------------------------------------------------
// Scroll bars and sliders
// ---------------------------------------------------------------------------

namespace {

class GuiBarTest : public GuiScreenTest {
protected:
    void SetUp() override {
        GuiScreenTest::SetUp();
        bar_ = new guiScrollBar("bar", nullptr, {700, 100, 716, 300}, true, solo_);
        screen_->Controls().Add(bar_);
        bar_->Relayout();
        Trace().clear();
    }
    guiScrollBar* bar_ = nullptr;
};

std::string Scrolled() { return "solo.notify bar " + std::to_string(ScrollChanged); }

}  // namespace

// A vertical bar 16 x 200: arrows of 16, a thumb of 32, 136 pixels of
// travel: at ratio 0.5 the thumb is at 84. SetRange keeps the ratio.
TEST_F(GuiBarTest, GeometryAndRange) {
    EXPECT_EQ(bar_->ArrowSize(), 16);
    EXPECT_EQ(bar_->ThumbLength(), 32);
    bar_->SetRange(100);
    EXPECT_THAT(Take(), ElementsAre(Scrolled()));
    bar_->SetPosition(50, true);
    EXPECT_EQ(bar_->ThumbOffset(), 84);
    EXPECT_THAT(Take(), ElementsAre(Scrolled()));
    bar_->SetPosition(50, true);
    EXPECT_TRUE(Take().empty());  // unchanged: nothing told
    bar_->SetRange(200);
    EXPECT_EQ(bar_->Position(), 100);
    EXPECT_EQ(bar_->ThumbOffset(), 84);
    bar_->SetPosition(500, false);
    EXPECT_EQ(bar_->Position(), 200);
    EXPECT_TRUE(Take().size() == 1);  // the range change only
    const int parts[][2] = {{5, GuiPartFirstArrow}, {195, GuiPartSecondArrow}, {160, GuiPartThumb},
                            {100, GuiPartTrackBefore}, {250, GuiPartNone}};
    for (auto [y, part] : parts) EXPECT_EQ(bar_->HitPart({8, float(y)}), part) << y;
    bar_->SetPosition(0, false);
    EXPECT_EQ(bar_->HitPart({8, 100}), GuiPartTrackAfter);
}

// With range 0 the arrows do nothing; the thumb still starts a drag that
// cannot move the position.
TEST_F(GuiBarTest, RangeZero) {
    gui_.Move(708, 105);
    gui_.LeftDown();
    EXPECT_EQ(bar_->PressState(), 0);
    gui_.LeftUp();
    gui_.Move(708, 120);
    gui_.LeftDown();
    EXPECT_EQ(bar_->PressState(), 10);
    EXPECT_EQ(screen_->Captured(), bar_);
    gui_.Move(708, 250);
    EXPECT_EQ(bar_->Position(), 0);
    gui_.LeftUp();
    EXPECT_EQ(screen_->Captured(), nullptr);
}

// A wheel notch towards the user moves the bar by +1.2.
TEST_F(GuiBarTest, WheelMovesTheBar) {
    bar_->SetRange(100);
    bar_->SetPosition(50, false);
    gui_.Move(708, 200);
    Take();
    gui_.Wheel(-120);
    EXPECT_FLOAT_EQ(bar_->Position(), 51.2f);
    EXPECT_THAT(Take(), ElementsAre(Scrolled()));
    gui_.Wheel(120 * 100);
    EXPECT_EQ(bar_->Position(), 0);
}

// Dragging the thumb follows the pointer; 30 pixels beside the bar the
// drag leaves the position where it was.
TEST_F(GuiBarTest, ThumbDrag) {
    bar_->SetRange(100);
    bar_->SetPosition(50, false);
    gui_.Move(708, 190);  // on the thumb (184..216)
    gui_.LeftDown();
    ASSERT_EQ(bar_->PressState(), 10);
    gui_.Move(708, 258);  // 68 pixels down: the end of the travel
    EXPECT_FLOAT_EQ(bar_->Position(), 100);
    gui_.Move(708, 224);
    EXPECT_FLOAT_EQ(bar_->Position(), 75);
    gui_.Move(746, 150);  // 30 pixels beside the bar
    EXPECT_FLOAT_EQ(bar_->Position(), 75);
    gui_.LeftUp();
    EXPECT_EQ(bar_->PressState(), 0);
    EXPECT_FALSE(bar_->HasCapture());
}

// A held arrow repeats in both update phases of a frame; leaving the arrow
// stops it.
TEST_F(GuiBarTest, ArrowAutoRepeat) {
    bar_->SetRange(100);
    gui_.Move(708, 295);
    gui_.LeftDown();
    EXPECT_EQ(bar_->PressState(), 2);
    guiScreen::UpdateGuiScreen(0.1f);
    EXPECT_FLOAT_EQ(bar_->Position(), 1.0f);
    gui_.Move(708, 250);
    EXPECT_EQ(bar_->PressState(), 1);
    guiScreen::UpdateGuiScreen(0.1f);
    EXPECT_FLOAT_EQ(bar_->Position(), 1.0f);
    bar_->SetTrackMode(1);
    gui_.LeftUp();
    gui_.Move(708, 250);
    gui_.LeftDown();
    EXPECT_EQ(bar_->PressState(), 6);
    guiScreen::UpdateGuiScreen(0.1f);
    EXPECT_FLOAT_EQ(bar_->Position(), 4.0f);
}

// A slider snaps to its stops: 0.3 goes to 0.25, a tie to the lower stop.
TEST_F(GuiBarTest, SliderSnapsToStops) {
    auto* s = new guiSlider(solo_, {0, 0, 100, 10}, solo_);
    EXPECT_TRUE(s->IsA(guiScrollBar::Class));
    EXPECT_EQ(s->Range(), 1);
    EXPECT_EQ(s->ArrowSize(), 0);
    s->SetPosition(0.3f, true);
    EXPECT_EQ(s->Position(), 0.25f);
    EXPECT_EQ(s->StopIndex(), 1);
    s->SetPosition(0.625f, true);
    EXPECT_EQ(s->Position(), 0.5f);
    const float stops[9] = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.6f, 0.7f, 0.8f, 1};
    Take();
    s->SetStops(stops);
    EXPECT_EQ(s->Position(), 0.4f);  // snapped again, nobody told
    EXPECT_TRUE(Take().empty());
    // The slider takes no wheel.
    EXPECT_FALSE(s->OnWheel(1, {0, -120}, 0));
}
