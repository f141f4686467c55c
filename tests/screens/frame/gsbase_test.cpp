// The game screens' base: the flash message's timing, placement and
// dismissal, the tooltip layout, the shortcut code, the tooltip options, and
// the screen shown last.
#include <algorithm>
#include <cmath>
#include <vector>
#include <functional>

#include "framefixture.h"
#include "platform/window/messages.h"
#include "screens/frame/gingamemenu.h"
#include "screens/frame/gmessagebox.h"

namespace frametest {
namespace {

// A control that remembers the flash text its screen had when a key or
// button reached it.
class PressProbe : public guiControl {
public:
    // The probe covers the whole screen and can take the focus, so one control can receive both
    // clicks and keys. The tests hand it to the screen's control list and never delete it
    // themselves.
    PressProbe(GSBase* s) : guiControl("Probe", nullptr, guiRect{0, 0, kW, kH}, nullptr), screen(s) {
        SetFlag(GuiFlagFocusable, true);
        s->Controls().Add(this);
    }
    // Keys and mouse buttons both arrive here as a code. The flash text is copied during the press
    // itself, because reading it afterwards could not tell whether the flash went before or after
    // the control was called.
    bool OnButtonDown(const guiPoint&, uint8_t code, int32_t) override {
        ++presses;
        lastCode = code;
        flashSeen = screen->FlashText().c_str();
        return true;
    }
    GSBase* screen;
    int presses = 0;
    int lastCode = 0;
    // Starts as a non-empty word, so a probe that was never pressed cannot pass for one that saw
    // an already cleared flash.
    std::string flashSeen = "unset";
};

// Steps of 0.25 s are exact in binary, so the summed times carry no rounding error and full alpha
// can be compared with EXPECT_EQ.
TEST_F(FrameTest, FlashStaysThreeSecondsFadesHalfASecondAndASecondOneRestartsTheTime) {
    GSBase& s = Screen();
    GSBase::ShowFlashMessage("refused");
    EXPECT_STREQ(s.FlashText().c_str(), "REFUSED") << "flash texts are upper-cased";
    EXPECT_EQ(s.FlashAlpha(), 1.0f);
    Frames(10, 0.25f);  // 2.5 s
    EXPECT_EQ(s.FlashAlpha(), 1.0f);
    // Sent at 2.5 s on purpose. Had the time run on, the next twelve frames would bring it to 5.5
    // s, long after the text is gone, so full alpha at that point proves the restart.
    GSBase::ShowFlashMessage("second");
    EXPECT_STREQ(s.FlashText().c_str(), "SECOND");
    EXPECT_EQ(s.FlashTime(), 0.0f) << "a second message restarts the time";
    Frames(12, 0.25f);  // 3.0 s: still fully shown
    EXPECT_EQ(s.FlashAlpha(), 1.0f);
    Frames(1, 0.25f);  // 3.25 s: halfway through the fade
    // The fade runs from 3.0 to 3.5 s, so at 3.25 s the alpha is (3.5 - 3.25) / 0.5 = 0.5.
    EXPECT_NEAR(s.FlashAlpha(), 0.5f, 1e-4);
    EXPECT_FALSE(s.FlashText().IsEmpty());
    Frames(1, 0.25f);  // 3.5 s: gone
    EXPECT_TRUE(s.FlashText().IsEmpty());
}

TEST_F(FrameTest, FlashIsCentredInItsAreaAndATooWideOneKeepsItsRightEdgeFourPixelsIn) {
    GSBase& s = Screen();
    GSBase::ShowFlashMessage("short");
    const GRect4 b = s.FlashBox();
    // The area runs from 300 to 50 before the far edge on both axes: 300..750 across gives the
    // centre 525, and 300..550 down gives 425.
    EXPECT_NEAR((b.Left + b.Right) / 2, (300 + (kW - 50)) / 2.0f, 0.01f);
    EXPECT_NEAR((b.Top + b.Bottom) / 2, (300 + (kH - 50)) / 2.0f, 0.01f);
    // The text is measured in capitals because that is how it is stored. The extra 32 pixels are
    // the box's width beyond the text.
    EXPECT_NEAR(b.Right - b.Left, float(GuiFontLarge->Measure("SHORT", -1)) + 32, 0.01f);

    // Centred on 525, a text this wide would run past the right edge. The box is moved left
    // instead of being shrunk, so its right edge stands at 796 and its left edge falls below zero.
    GSBase::ShowFlashMessage(std::string(120, 'w').c_str());
    const GRect4 wide = s.FlashBox();
    EXPECT_EQ(wide.Right, float(kW - 4));
    EXPECT_LT(wide.Left, 0.0f) << "the left part may leave the screen";
}

TEST_F(FrameTest, FlashIsDrawnInOrangeOnItsBox) {
    GSBase& s = Screen();
    GSBase::ShowFlashMessage("notice");
    // The black clear colour leaves the flash as the source of any orange, and the short step
    // keeps it in its fully shown phase, where no fading mixes the colour with the background.
    gui_.Frame(0.01f, 0xFF000000u);
    const GRect4 b = s.FlashBox();
    // The outline's top edge is orange (0xFF9000). One read-back of the
    // frame serves every pixel.
    const std::vector<uint32_t> frame = gui_.Pixels();
    int orange = 0;
    // Skips 4 pixels at both ends of the edge and looks at three rows around it, as the box's top
    // may be a fraction. The clamps keep the index inside the frame, whose pixels are stored row
    // after row, kW to a row.
    for (int x = std::max(int(b.Left) + 4, 0); x < std::min(int(b.Right) - 4, kW); ++x)
        for (int y = std::max(int(b.Top) - 1, 0); y <= std::min(int(b.Top) + 1, kH - 1); ++y)
            orange += (frame[size_t(y) * kW + size_t(x)] & 0xFFFFFFu) == 0xFF9000u;
    EXPECT_GT(orange, 10);
}

TEST_F(FrameTest, AnyKeyOrButtonRemovesTheFlashBeforeThePressIsRouted) {
    GSBase& s = Screen();
    auto* probe = new PressProbe(&s);
    // The key case depends on this focus, while the button cases depend on the mouse standing over
    // the probe.
    probe->SetFocus();
    struct Press {
        const char* what;
        std::function<void()> send;
    };
    const Press presses[] = {
        {"key", [&] { gui_.KeyDown('A'); }},
        {"left button", [&] { gui_.LeftDown(), gui_.LeftUp(); }},
        {"right button", [&] { gui_.RightDown(); }},
    };
    gui_.Move(400, 300);
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        GSBase::ShowFlashMessage("hello");
        // The count is taken anew for every press, so a press that never reached the probe fails
        // here instead of leaving an old flashSeen to be judged.
        const int before = probe->presses;
        p.send();
        EXPECT_GT(probe->presses, before);
        EXPECT_EQ(probe->flashSeen, "");
        EXPECT_TRUE(s.FlashText().IsEmpty());
        EXPECT_EQ(s.FlashAlpha(), 0.0f);
    }
}

TEST_F(FrameTest, FlashServiceWithoutAnActiveScreenDoesNothing) {
    // No screen has been made in this test yet. The one made afterwards must start without a
    // flash, which shows that the message is not kept for the next screen.
    guiScreen::ActiveScreen = nullptr;
    GSBase::ShowFlashMessage("nobody");  // must not crash
    GSBase& s = Screen();
    EXPECT_TRUE(s.FlashText().IsEmpty());
}

TEST_F(FrameTest, TooltipWrapsAtThreeHundredOnAnAtSignAndStaysInsideATenPixelMargin) {
    GSBase& s = Screen();
    struct Case {
        const char* what;
        const char* text;
        guiPoint mouse;
        bool wrapped;
    };
    const std::string longText(80, 'w');
    const Case cases[] = {
        {"short, one line", "fire", {100, 100}, false},
        {"short with @", "a@b", {100, 100}, true},
        {"short with line feed", "a\nb", {100, 100}, true},
        {"wider than 300", longText.c_str(), {100, 100}, true},
        {"near the bottom-right corner", "corner", {kW - 3, kH - 3}, false},
        {"at the top-left corner", "corner", {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.BuildTooltip(nullptr, c.text, c.mouse);
        const GRect4 b = s.TooltipBox();
        EXPECT_EQ(s.TooltipWrapped(), c.wrapped);
        if (c.wrapped) {
            // The wrap width of 300 plus 10 pixels. It holds for a text as short as "a@b" too, so
            // a wrapped box does not shrink to its text.
            EXPECT_EQ(b.Right - b.Left, 310.0f);
        }
        EXPECT_GE(b.Left, 10.0f);
        EXPECT_GE(b.Top, 10.0f);
        EXPECT_LE(b.Right, float(kW - 10));
        EXPECT_LE(b.Bottom, float(kH - 10));
    }
    // The anchor: 8 right of the mouse, the cursor's height + 4 below it.
    s.BuildTooltip(nullptr, "fire", guiPoint{100, 100});
    // 100 + 8 across; the top is 100 + 32 + 4 = 136, with 32 the height of the fixture's cursor.
    EXPECT_EQ(s.TooltipBox().Left, 108.0f);
    EXPECT_EQ(s.TooltipBox().Top, 100.0f + kCursorH + 4);
    // Near the corner the box is pushed to exactly the margin.
    s.BuildTooltip(nullptr, "corner", guiPoint{kW - 3, kH - 3});
    // Unmoved, the anchor would be 805 across and 633 down, off the screen on both axes. The box
    // ends at 790 and 590 instead.
    EXPECT_EQ(s.TooltipBox().Right, float(kW - 10));
    EXPECT_EQ(s.TooltipBox().Bottom, float(kH - 10));
}

TEST_F(FrameTest, TooltipOnAScreenWithoutCursorAnchorsAsIfTheCursorHadNoHeight) {
    GSBase& s = Screen();
    // Takes away the cursor that Screen() had set, so its height counts as zero and the top is 100
    // + 0 + 4.
    s.SetCursor(-1);
    s.BuildTooltip(nullptr, "fire", guiPoint{100, 100});
    EXPECT_EQ(s.TooltipBox().Top, 104.0f);
}

TEST_F(FrameTest, TooltipLevelOptionChoosesTheScreensTooltipMode) {
    // 0 = off; 1 = short text only; 2 and anything above = short, blank
    // line, long text.
    struct Case {
        uint32_t option;
        bool on;
        const char* composed;
    };
    const Case cases[] = {{0, false, nullptr}, {1, true, "SHORT"}, {2, true, "SHORT\n\nLONG"},
                          {3, true, "SHORT\n\nLONG"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Set before the screen is made, so that the new screen sees the option from its start.
        // TearDown puts the saved options back.
        Options::Block.Misc.TooltipLevel = c.option;
        // The new screen is constructed before the one of the previous round is destroyed, because
        // Screen() assigns over the owning pointer. The old probe must not be used after this.
        GSBase& s = Screen();
        auto* probe = new PressProbe(&s);
        probe->mTooltip = "SHORT";
        probe->mDescription = "LONG";
        my_string out;
        s.GetTooltipText(probe, guiPoint{}, out);
        // With tooltips off there is no expected text: the table holds a null pointer, which would
        // not compare equal to an empty string.
        if (c.on) {
            EXPECT_STREQ(out.c_str(), c.composed);
        }
        // The probe fills the screen, so this point lies on it. Two seconds of frames follow, and
        // a tooltip either still counting or already shown is accepted.
        gui_.Move(200, 200);
        Frames(20, 0.1f);
        EXPECT_EQ(s.TooltipRunning() || s.TooltipVisible(), c.on);
    }
}

TEST_F(FrameTest, ShortcutCodeAddsShiftAndCtrlExceptForThoseKeysThemselves) {
    struct Case {
        int key, mods, code;
    };
    // Bit 4 of mods adds 0x10000 and bit 8 adds 0x20000; bits 1 and 2 add nothing. Key 16 ignores
    // bit 4 and key 17 ignores bit 8, so key 16 with mods 12 keeps just 0x20000.
    const Case cases[] = {
        {'S', 0, 'S'},           {'S', 4, 0x10000 + 'S'}, {'S', 8, 0x20000 + 'S'}, {'S', 12, 0x30000 + 'S'},
        {16, 4, 16},             {17, 8, 17},             {16, 12, 0x20000 + 16},  {17, 12, 0x10000 + 17},
        {'S', 1 | 2, 'S'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GSBase::ComposeKeyCode(c.key, c.mods), c.code) << c.key << " mods " << c.mods;
}

TEST_F(FrameTest, TheScreenShownLastIsTheInstanceUntilItIsDestroyed) {
    GSBase& s = Screen();
    EXPECT_EQ(GSBase::Instance, &s);
    EXPECT_TRUE(s.IsA(GSBase::Class));
    EXPECT_TRUE(s.IsA(guiScreen::Class));
    EXPECT_FALSE(s.IsA(guiControl::Class));
    GRect4 m;
    s.GetTutorialMargins(m);
    EXPECT_EQ(m.Left + m.Top + m.Right + m.Bottom, 200.0f);
    // The owned windows lie above every control the derived screen adds.
    auto* probe = new PressProbe(&s);
    for (guiControl* c = s.Controls().Head(); c && c != probe; c = c->NextSibling()) EXPECT_NE(c, probe);
    // An added control goes to the tail, behind the windows the screen made for itself. Input is
    // offered from the head, so those windows come first.
    EXPECT_EQ(s.Controls().Tail(), probe);
    // Destroys the screen early to look at the two static pointers. TearDown then resets an empty
    // pointer, which is harmless.
    screen_.reset();
    EXPECT_EQ(GSBase::Instance, nullptr);
    EXPECT_EQ(guiScreen::ActiveScreen, nullptr);
}

TEST_F(FrameTest, EachScreenResetsTheValueEditorStyle) {
    // The style is shared by all screens, so it is spoiled first; otherwise values left at their
    // defaults would pass without any reset.
    ValueEditorStyle.MultiLine = true;
    ValueEditorStyle.TextInsets[0] = 9;
    Screen();
    EXPECT_EQ(ValueEditorStyle.Font, GuiFontSmall);
    EXPECT_FALSE(ValueEditorStyle.MultiLine);
    for (float inset : ValueEditorStyle.TextInsets) EXPECT_EQ(inset, 2.0f);
    EXPECT_EQ(ValueEditorStyle.MaxLength, DefaultGuiStyle.MaxLength);
}

}  // namespace
}  // namespace frametest
