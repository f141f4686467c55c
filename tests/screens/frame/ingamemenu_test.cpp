// The in-game menu: its layout, the commands it hands to the screen, greyed
// commands, Esc opening and closing it, and what it keeps from the screen
// below while open.
#include <vector>

#include "framefixture.h"
#include "platform/window/messages.h"
#include "screens/frame/gingamemenu.h"
#include "screens/frame/gmessagebox.h"

namespace frametest {
namespace {

// A game screen that records the menu's commands and refuses one.
class RecordingScreen : public GSBase {
public:
    // Takes the one command to refuse; the menu asks through IsCommandEnabled below.
    RecordingScreen(guiMessageSource* source, const char* refused)
        : GSBase("Recording", source), refused_(refused) {}
    bool IsCommandEnabled(const char* command) override { return std::string(command) != refused_; }
    // Notes the command and then passes it to the base class, which does the real work, such as
    // closing the menu on "resume". Without that call the menu would stay open.
    void OnCommand(const char* command) override {
        commands.emplace_back(command);
        GSBase::OnCommand(command);
    }
    // Counts the calls in place of the base behaviour. The tests use it to check that closing the
    // menu refreshes the dialog once.
    void RefreshDialog() override { ++refreshes; }
    std::vector<std::string> commands;
    int refreshes = 0;

private:
    std::string refused_;
};

// A control under the menu that counts what reaches it.
class Below : public guiControl {
public:
    explicit Below(guiScreen* s) : guiControl("Below", nullptr, guiRect{0, 0, kW, kH}, nullptr) {
        s->Controls().Add(this);
    }
    // Counts the press and reports it as handled.
    bool OnButtonDown(const guiPoint&, uint8_t, int32_t) override { return ++presses, true; }
    int presses = 0;
};

class IngameMenuTest : public FrameTest {
protected:
    // Does what Screen() does, but for the recording class, so screen_ still owns the result. The
    // reference is valid until the next screen is made or TearDown runs.
    RecordingScreen& Recording(const char* refused = "") {
        auto* s = new RecordingScreen(&gui_.Source(), refused);
        screen_.reset(s);
        s->Show(false);
        s->SetCursor(0);
        return *s;
    }
    // Presses and releases at the button's centre through the harness, so the click takes the same
    // route as a real one: whatever lies on top gets it, and a disabled button can show that it
    // ignores it.
    void Click(GIngameMenuCmd* b) {
        const guiRect& r = b->AbsRect();
        gui_.Move(int((r.x1 + r.x2) / 2), int((r.y1 + r.y2) / 2));
        gui_.LeftDown();
        gui_.LeftUp();
    }
};

TEST_F(IngameMenuTest, ColumnOfSixIsCentredWithTenPixelGapsInsideItsFrame) {
    // The menu is never opened here: its buttons and frame already have their places while it is
    // hidden.
    GSBase& s = Screen();
    GIngameMenu* menu = s.IngameMenu();
    ASSERT_EQ(menu->Count(), 6);
    const char* const commands[] = {"resume", "savegame", "loadgame", "restartmission", "options", "mainmenu"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(menu->Command(i), commands[i]);
    const int n = 6;
    // Six items of 40 and five gaps of 10 make 290.
    const float column = float(n * kItemH + (n - 1) * 10);
    const guiRect first = menu->Button(0)->AbsRect();
    const guiRect last = menu->Button(n - 1)->AbsRect();
    EXPECT_EQ(last.y2 - first.y1, column);
    // 300 - 145 = 155; adding a half before floor rounds to a whole pixel.
    EXPECT_EQ(first.y1, std::floor(kH / 2.0f - column / 2 + 0.5f));
    EXPECT_EQ(first.x1, kW / 2.0f - kItemW / 2.0f);
    EXPECT_EQ(first.x2 - first.x1, float(kItemW));
    for (int i = 1; i < n; ++i)
        EXPECT_EQ(menu->Button(i)->AbsRect().y1 - menu->Button(i - 1)->AbsRect().y1, float(kItemH + 10));
    const guiRect frame = menu->FrameRect();
    // The column, 32 pixels of padding in all and one 16 pixel frame piece at either end: 290 + 32
    // + 32 = 354. The width is 200 + 32 + 32 = 264 in the same way.
    EXPECT_EQ(frame.y2 - frame.y1, column + 32 + 2 * kFramePiece);
    EXPECT_EQ(frame.x2 - frame.x1, float(kItemW + 32 + 2 * kFramePiece));
    EXPECT_EQ((frame.y1 + frame.y2) / 2, kH / 2.0f);
}

TEST_F(IngameMenuTest, EscActionOpensTheMenuOnTopAndEscInsideClosesItLikeResume) {
    RecordingScreen& s = Recording();
    auto* below = new Below(&s);
    EXPECT_EQ(s.IngameMenu()->Visibility(), GuiHidden);
    s.OpenIngameMenu();
    EXPECT_EQ(s.IngameMenu()->Visibility(), GuiShown);
    EXPECT_EQ(s.Controls().Head(), s.IngameMenu());
    EXPECT_EQ(s.FocusedControl(), s.IngameMenu());
    // Goes through the harness to the focused control, which is the menu, so this also checks the
    // focus set on opening.
    gui_.KeyDown(27);
    EXPECT_EQ(s.IngameMenu()->Visibility(), GuiHidden);
    EXPECT_EQ(s.refreshes, 1) << "the conversation hidden by Esc comes back";
    EXPECT_EQ(below->presses, 0);
}

TEST_F(IngameMenuTest, ClicksHandTheCommandToTheScreenAndResumeClosesTheMenu) {
    RecordingScreen& s = Recording();
    s.OpenIngameMenu();
    Frames(1, 0.01f);
    // "restartmission" goes first because it leaves the menu open; after "resume" there would be
    // no button left to click.
    Click(s.IngameMenu()->Button(3));
    Click(s.IngameMenu()->Button(0));
    EXPECT_EQ(s.commands, (std::vector<std::string>{"restartmission", "resume"}));
    EXPECT_EQ(s.IngameMenu()->Visibility(), GuiHidden);
    EXPECT_EQ(s.refreshes, 1);
    // "resume" on a closed menu does nothing more.
    s.OnCommand("RESUME");
    EXPECT_EQ(s.refreshes, 1);
}

TEST_F(IngameMenuTest, ARefusedCommandIsHalfTransparentAndInertWhileTheOthersWork) {
    RecordingScreen& s = Recording("savegame");
    s.OpenIngameMenu();
    Frames(1, 0.01f);
    GIngameMenuCmd* save = s.IngameMenu()->Button(1);
    EXPECT_FALSE(save->Enabled());
    EXPECT_TRUE(s.IngameMenu()->Button(0)->Enabled());
    EXPECT_EQ(save->VisualState(), 0);
    // Alpha 0x80 is half of 255, and white leaves the texture's own colour unchanged. State 0 is
    // the look the refused button is drawn with.
    EXPECT_EQ(save->Look(0).BackgroundColor, 0x80FFFFFFu);
    EXPECT_EQ(save->Look(0).CaptionColor, 0x80FFFFFFu);
    Click(save);
    EXPECT_TRUE(s.commands.empty());
    // Half-transparent blue item over the darkened black screen vs. the
    // enabled one: the refused button is visibly dimmer.
    gui_.Frame(0.01f);
    // The mouse leaves the buttons and a further frame is drawn before pixels are read, as a
    // hovered item could use the green texture, which has no blue to compare.
    gui_.Move(0, 0);
    gui_.Frame(0.01f);
    const guiRect on = s.IngameMenu()->Button(2)->AbsRect(), off = save->AbsRect();
    // Three pixels in from the corner, away from the caption. The low byte is blue: 0xC0 = 192 for
    // the enabled item and about half of that for the refused one, well over the margin of 40.
    const uint32_t lit = At(int(on.x1 + 3), int(on.y1 + 3)), dim = At(int(off.x1 + 3), int(off.y1 + 3));
    EXPECT_GT(lit & 255, (dim & 255) + 40) << std::hex << lit << " " << dim;
    Click(s.IngameMenu()->Button(2));
    EXPECT_EQ(s.commands, std::vector<std::string>{"loadgame"});
}

TEST_F(IngameMenuTest, ClicksOutsideTheButtonsReachNothingBelow) {
    RecordingScreen& s = Recording();
    auto* below = new Below(&s);
    s.OpenIngameMenu();
    // Far outside the menu's frame, which begins 268 pixels across and 123 down, so the open menu
    // itself must stop these presses.
    gui_.Move(5, 5);
    gui_.LeftDown();
    gui_.LeftUp();
    gui_.RightDown();
    EXPECT_EQ(below->presses, 0);
    EXPECT_TRUE(s.commands.empty());
    EXPECT_EQ(s.IngameMenu()->Visibility(), GuiShown);
    s.IngameMenu()->Hide(false);
    gui_.Move(6, 6);
    gui_.LeftDown();
    // Exactly one: the three presses made while the menu was open were dropped, not held back for
    // later.
    EXPECT_EQ(below->presses, 1) << "with the menu closed the control below takes the click";
}

}  // namespace
}  // namespace frametest
