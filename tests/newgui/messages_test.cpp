/*
 * Feeds window messages to a message source and checks the GUI messages taken back out, with
 * modifiers read from the keys and buttons held at that moment. Translate and Push append to a
 * bounded queue and Take removes from its front, so a test has to drain the queue before it can
 * tie a result to one input. The key query and the swapped-buttons flag are static and shared by
 * every source, so the fixture resets them around each test. The closing tests check the message
 * builders and the notification codes without a source.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "gui/guiharness.h"
#include "newgui/guicontrol.h"
#include "newgui/guimessage.h"

using quarn::test::GuiHarness;

namespace {

class MessageSourceTest : public ::testing::Test {
protected:
    void SetUp() override { GuiHarness::ReleaseAll(); }
    // Both settings are static and outlive the fixture, so a value left here would change the
    // modifiers seen by later tests.
    void TearDown() override {
        guiWindowsMessageSource::KeyState = &guiWindowsMessageSource::SdlKeyState;
        guiWindowsMessageSource::SwapMouseButtons = false;
    }
    // Take returns the oldest entry, so the result belongs to msg only if the queue was empty
    // before the call.
    guiMessage Translate(uint32_t msg, uint64_t w, int64_t l) {
        guiMessage m;
        src_.Translate(msg, w, l);
        EXPECT_TRUE(src_.Take(&m)) << std::hex << msg;
        return m;
    }
    guiWindowsMessageSource src_;
};

}  // namespace

// Each window message gives its GUI message, with the live modifiers.
TEST_F(MessageSourceTest, TranslationTable) {
    // Keys must be held before the first Translate, because modifiers are sampled live and not
    // taken from w.
    GuiHarness::Hold(true, false, true);
    // A key code keeps only the low byte of w (0x141 gives 0x41). Mouse positions are signed
    // 16-bit halves of l, x in the low one. The wheel step is the signed high half of w's low 32
    // bits, so 0xFF88 gives -120, and it arrives in y.
    struct Row {
        uint32_t msg;
        uint64_t w;
        int64_t l;
        int kind, mods, code;
        float x, y;
        int wheelKind;
    } rows[] = {
        {WM_KEYDOWN, 0x141, 0, GuiMsgDown, 20, 0x41, 0, 0, 0},
        {WM_KEYUP, 0x1B, 0, GuiMsgUp, 20, 0x1B, 0, 0, 0},
        {WM_CHAR, 'q', 0, GuiMsgChar, 0, 'q', 0, 0, 0},
        {WM_MOUSEMOVE, 0, (500 << 16) | 800, GuiMsgMove, 20, 0, 800, 500, 0},
        {WM_MOUSEMOVE, 0, MakeMouseLParam(-3, -40), GuiMsgMove, 20, 0, -3, -40, 0},
        {WM_LBUTTONDOWN, 0, 0, GuiMsgDown, 20, 1, 0, 0, 0},
        {WM_LBUTTONUP, 0, 0, GuiMsgUp, 20, 1, 0, 0, 0},
        {WM_LBUTTONDBLCLK, 0, 0, GuiMsgDoubleClick, 20, 1, 0, 0, 0},
        {WM_RBUTTONDOWN, 0, 0, GuiMsgDown, 20, 2, 0, 0, 0},
        {WM_RBUTTONUP, 0, 0, GuiMsgUp, 20, 2, 0, 0, 0},
        {WM_RBUTTONDBLCLK, 0, 0, GuiMsgDoubleClick, 20, 2, 0, 0, 0},
        {WM_MOUSEWHEEL, 0xFF880000ull, 0, GuiMsgWheel, 20, 0, 0, -120, 1},
        {WM_MOUSEWHEEL, 0x00F00000ull, 0, GuiMsgWheel, 20, 0, 0, 240, 1},
    };
    for (const Row& r : rows) {
        guiMessage m = Translate(r.msg, r.w, r.l);
        EXPECT_EQ(m.Kind, r.kind) << std::hex << r.msg;
        EXPECT_EQ(m.Modifiers, r.mods) << std::hex << r.msg;
        EXPECT_EQ(m.Code, r.code) << std::hex << r.msg;
        EXPECT_EQ(m.X, r.x) << std::hex << r.msg;
        EXPECT_EQ(m.Y, r.y) << std::hex << r.msg;
        EXPECT_EQ(m.WheelKind, r.wheelKind) << std::hex << r.msg;
    }
    // The middle button and anything else give nothing.
    for (uint32_t msg : {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_SYSKEYDOWN, WM_PAINT})
        src_.Translate(msg, 0, 0);
    EXPECT_EQ(src_.Count(), 0);
}

// The physical buttons report the logical ones; with the platform's
// swapped-buttons flag on, the left button is the right one.
TEST_F(MessageSourceTest, ModifiersAndSwappedButtons) {
    // The second argument holds Ctrl, the fourth the physical left button and the fifth the
    // physical right.
    GuiHarness::Hold(false, true, false, true, false);
    EXPECT_EQ(src_.GetModifiers(), GuiModCtrl | GuiModLeftButton);
    guiWindowsMessageSource::SwapMouseButtons = true;
    EXPECT_EQ(src_.GetModifiers(), GuiModCtrl | GuiModRightButton);
    GuiHarness::Hold(false, false, false, false, true);
    EXPECT_EQ(src_.GetModifiers(), GuiModLeftButton);
    guiWindowsMessageSource::SwapMouseButtons = false;
    EXPECT_EQ(src_.GetModifiers(), GuiModRightButton);
    // The default query reads SDL's state live: nothing held here.
    guiWindowsMessageSource::KeyState = &guiWindowsMessageSource::SdlKeyState;
    EXPECT_EQ(src_.GetModifiers(), 0);
}

// The 65th message drops the oldest; a burst of 10 000 keeps the newest 64
// in order and drops nothing else.
TEST_F(MessageSourceTest, RingDropsTheOldest) {
    // Codes 0 to 64 go in, so code 0 is the one lost and 1 comes out first.
    for (int i = 0; i < 65; ++i) src_.Push(GuiMsgMakeChar(uint8_t(i)));
    EXPECT_EQ(src_.Count(), 64);
    guiMessage m;
    ASSERT_TRUE(src_.Take(&m));
    EXPECT_EQ(m.Code, 1);
    // The check after the loop relies on the final, failing Take leaving m as the last message
    // delivered.
    while (src_.Take(&m)) {
    }
    EXPECT_EQ(m.Code, 64);
    EXPECT_FALSE(src_.Take(&m));

    for (int i = 0; i < 10000; ++i) src_.Translate(WM_MOUSEMOVE, 0, MakeMouseLParam(i % 1000, i / 1000));
    EXPECT_EQ(src_.Count(), 64);
    // The first survivor is i = 9936, which comes back as X 936, Y 9.
    for (int i = 10000 - 64; i < 10000; ++i) {
        ASSERT_TRUE(src_.Take(&m));
        EXPECT_EQ(m.X, float(i % 1000));
        EXPECT_EQ(m.Y, float(i / 1000));
    }
    EXPECT_EQ(src_.Count(), 0);
}

TEST(GuiMessages, BuildersFillOnlyTheirFields) {
    guiMessage c = GuiMsgMakeChar('a');
    EXPECT_EQ(c.Kind, GuiMsgChar);
    EXPECT_EQ(c.Modifiers, 0);
    guiMessage n = GuiMsgMakeNotify(nullptr, 4200, 99);
    EXPECT_EQ(n.Kind, GuiMsgNotify);
    EXPECT_EQ(n.NotifyCode, 4200);
    EXPECT_EQ(n.NotifyData, 99);
    // A field the builder takes no argument for stays zero.
    EXPECT_EQ(n.X, 0);
    guiMessage w = GuiMsgMakeWheel(8, 1, -120);
    EXPECT_EQ(w.WheelKind, 1);
    EXPECT_EQ(w.Modifiers, 8);
}

// Notification codes are distinct and come from the counter at 4096.
TEST(GuiMessages, NotificationCodesAreDistinctFromTheCounter) {
    // The set merges equal values, so a size of 3 proves that no two codes match.
    std::set<int32_t> codes = {ButtonClicked, ButtonRightClicked, ScrollChanged};
    EXPECT_EQ(codes.size(), 3u);
    for (int32_t c : codes) EXPECT_GE(c, 4096);
}
