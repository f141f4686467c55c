// The message box: what Enter, Esc and the buttons answer for each kind,
// the layout of its buttons, and what it lets through to the screen.
#include "framefixture.h"
#include "game/game.h"
#include "game/screenfactory.h"
#include "platform/window/messages.h"
#include "newgui/drawing/guiframes.h"
#include "screens/frame/gmessagebox.h"

namespace frametest {
namespace {

struct KindCase {
    int kind;
    int enter, escape;
    std::vector<int> buttons;  // results shown, left to right
};

const KindCase kKinds[] = {
    {0, 1, 1, {1}},
    {1, 1, 2, {1, 2}},
    {2, 3, 4, {3, 4}},
    {3, 3, 2, {3, 4, 2}},
};

TEST_F(FrameTest, EnterAndEscAnswerByKindAndOnlyYesNoCancelLetsTheKeyTravelOn) {
    GSBase& s = Screen();
    GMessageBox* box = s.MessageBox();
    for (const KindCase& c : kKinds) {
        for (bool escape : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << (escape ? " Esc" : " Enter"));
            box->Open("QUESTION", c.kind);
            EXPECT_EQ(box->Visibility(), GuiShown);
            EXPECT_EQ(s.FocusedControl(), box);
            EXPECT_EQ(s.Controls().Head(), box) << "an open box is first to receive input";
            const bool handled = box->OnButtonDown(guiPoint{}, escape ? 27 : 13, 0);
            EXPECT_EQ(box->LastResult(), escape ? c.escape : c.enter);
            EXPECT_EQ(handled, c.kind != 3);
            EXPECT_EQ(box->Visibility(), GuiHidden);
        }
    }
}

TEST_F(FrameTest, ButtonsOfEachKindAreCentredAHundredAndTwentyApart) {
    GSBase& s = Screen();
    GMessageBox* box = s.MessageBox();
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        box->Open("QUESTION", c.kind);
        std::vector<float> lefts;
        for (int r = 1; r <= 4; ++r) {
            GMsgBoxBtn* b = box->Button(r);
            const bool expected = std::find(c.buttons.begin(), c.buttons.end(), r) != c.buttons.end();
            EXPECT_EQ(b->Visibility() == GuiShown, expected) << "button " << r;
        }
        for (int r : c.buttons) {
            const guiRect& rc = box->Button(r)->AbsRect();
            EXPECT_EQ(rc.x2 - rc.x1, 100);
            EXPECT_EQ(rc.y2 - rc.y1, 25);
            EXPECT_EQ(rc.y2, box->Frame()->Rect().y2 - 20) << "the row ends 20 above the box bottom";
            lefts.push_back(rc.x1);
        }
        for (size_t i = 1; i < lefts.size(); ++i) EXPECT_EQ(lefts[i] - lefts[i - 1], 120);
        const float rowCentre = (lefts.front() + lefts.back() + 100) / 2;
        EXPECT_NEAR(rowCentre, kW / 2.0f, 0.5f);
        EXPECT_EQ(box->Frame()->Rect().x2 - box->Frame()->Rect().x1, 400);
        box->Close(1);
    }
}

TEST_F(FrameTest, OnlyTheLeftButtonOnAMessageBoxButtonAnswers) {
    GSBase& s = Screen();
    GMessageBox* box = s.MessageBox();
    box->Open("LEAVE?", 2);
    Frames(1, 0.01f);
    const guiRect no = box->Button(MsgResultNo)->AbsRect();
    gui_.Move(int(no.x1 + 50), int(no.y1 + 12));
    EXPECT_TRUE(box->Button(MsgResultNo)->Hovered());
    gui_.RightDown();
    EXPECT_EQ(box->Visibility(), GuiShown) << "a right click on a button does nothing";
    EXPECT_EQ(box->LastResult(), 0);
    gui_.LeftDown();
    gui_.LeftUp();
    EXPECT_EQ(box->LastResult(), MsgResultNo);
    EXPECT_EQ(box->Visibility(), GuiHidden);
}

TEST_F(FrameTest, AnOpenBoxSwallowsTypingAndMovesButNotPressesOutsideItsButtons) {
    GSBase& s = Screen();
    GMessageBox* box = s.MessageBox();
    box->Open("A@TWO LINE MESSAGE", 0);
    EXPECT_TRUE(box->OnChar('x'));
    EXPECT_TRUE(box->OnMouseMove(guiPoint{5, 5}, 0));
    EXPECT_TRUE(box->OnWheel(0, guiPoint{0, 1}, 0));
    EXPECT_FALSE(box->OnButtonDown(guiPoint{5, 5}, 1, 0)) << "a press outside the buttons goes on to the screen";
    EXPECT_FALSE(box->OnButtonDown(guiPoint{5, 5}, 'A', 0));
    // A second line makes the box taller than a one-line box.
    const float twoLines = box->Frame()->Rect().y2 - box->Frame()->Rect().y1;
    box->Open("ONE LINE", 0);
    const float oneLine = box->Frame()->Rect().y2 - box->Frame()->Rect().y1;
    EXPECT_GT(twoLines, oneLine);
    EXPECT_GE(oneLine, 85);
}

TEST_F(FrameTest, TheBoxDarkensTheScreenAndDrawsItsFrame) {
    GSBase& s = Screen();
    Frames(1, 0.01f);
    s.MessageBox()->Open("QUESTION", 0);
    gui_.Frame(0.01f, 0xFFFFFFFFu);
    // Half-transparent black over white outside the box.
    const uint32_t outside = At(10, 10);
    EXPECT_NEAR(int(outside & 255), 127, 3);
    // The frame's fill (0xA00086B4 over the darkened screen) inside the box.
    const guiRect box = s.MessageBox()->Frame()->Rect();
    const uint32_t inside = At(int(box.x1 + 5), int(box.y1 + 5));
    EXPECT_GT(int(inside & 255), int((inside >> 16) & 255)) << std::hex << inside;
}

TEST_F(FrameTest, AButtonAnswersTheGamesModalLoop) {
    auto game = std::make_unique<GGame>();
    TheGame = game.get();
    GSBase& s = Screen();
    s.MessageBox()->Open("SURE?", 1);
    s.MessageBox()->Button(MsgResultCancel)->OnButtonDown(guiPoint{}, 1, 0);
    EXPECT_TRUE(game->ModalDone);
    EXPECT_EQ(game->ModalResult, MsgResultCancel);
    TheGame = nullptr;
}

// A screen switched away from while its box waits (a script selecting
// another screen during the nested loop) is put aside, its box answered as
// Esc would so the loop ends, and deleted only when no loop waits.
TEST_F(FrameTest, AScreenClosedWhileItsBoxWaitsIsDeletedLaterAndAnswersTheBox) {
    struct Case {
        int kind, answer;
    };
    for (const Case& c : {Case{2, MsgResultNo}, Case{3, MsgResultCancel}, Case{0, MsgResultOk}}) {
        SCOPED_TRACE(c.kind);
        GSBase* s = &Screen();
        screen_.release();  // the deferred list owns it now
        GMessageBox* box = s->MessageBox();
        box->Open("LEAVE?", c.kind);
        DeleteScreenLater(s);
        EXPECT_EQ(guiScreen::ActiveScreen, nullptr);
        // Still alive (ASan would report a freed screen here) and hidden.
        EXPECT_EQ(s->State(), GuiHidden);
        EXPECT_EQ(box->Visibility(), GuiHidden);
        EXPECT_EQ(box->LastResult(), c.answer);
        EXPECT_EQ(GSBase::Instance, s);
        DeleteDeferredScreens();
        EXPECT_EQ(GSBase::Instance, nullptr) << "the screen's destructor ran";
    }
}

}  // namespace
}  // namespace frametest
