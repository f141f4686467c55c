// The popup frame and the OK/Cancel pair: the panel's pixels, showing and
// hiding (front of the owner's controls, focus), the pair's layout,
// captions, notifications and checked look, the plain button and a missing
// frame picture.
#include <cstdlib>
#include <cstring>

#include "newgui/drawing/guiframes.h"
#include "newgui/editor/guieditor.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "popupfixture.h"
#include "script/texts.h"

using namespace popuptest;

namespace {

// A popup with nothing of its own, and an editor in it to take the focus.
class TestPopup : public GMPPopupBase {
public:
    TestPopup(GSBase* owner, const guiRect& r, const char* caption) : GMPPopupBase("TestPopup", owner, r, caption) {
        GuiStyleDesc style = DefaultGuiStyle;
        style.Font = GuiFontSmall;
        field = new guiEditor(style, "field", this, {40, 100, 200, 116}, this);
    }
    guiEditor* field;
};

// Records what reaches a listener and answers the checked query for one
// button.
class Listener : public guiControl {
public:
    Listener() : guiControl("Listener", nullptr, guiRect{0, 0, 1, 1}, nullptr) {}
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override {
        if (code == GMP_OKCancel::MsgQueryChecked) {
            auto* q = reinterpret_cast<uint8_t*>(data);
            ++queries;
            if (checkOK >= 0 && q[0] == uint8_t(checkOK)) q[1] = 1;
            return true;
        }
        senders.push_back(sender);
        codes.push_back(code);
        return true;
    }
    int checkOK = -1;  // 1: answer checked for OK, 0: for Cancel, -1: never
    int queries = 0;
    std::vector<guiControl*> senders;
    std::vector<int32_t> codes;
};

int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

}  // namespace

TEST_F(PopupTest, ThePanelDarkensWhatLiesBehindAndHasTheBlueEdge) {
    GSMPBase& s = Screen();
    // Centred over the logo (mid grey in this fixture).
    auto* p = new TestPopup(&s, {312, 234, 712, 534}, "Caption");
    Frame();
    const int x = 512, y = 400;  // inside the logo, clear of band, frame pieces and field
    const uint32_t before = At(x, y);
    ASSERT_GT(Channel(before, 0), 0x40) << "the logo lies behind the sample point";
    p->Show(false);
    Frame();
    const uint32_t after = At(x, y);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(Channel(after, shift), Channel(before, shift) * 0x1F / 0xFF, 2) << "channel at bit " << shift;
    // The edge: one pixel in from the popup's left side, below the band.
    const uint32_t edge = At(313, 450) == 0x5C84AEu ? At(313, 450) : At(312, 450);
    EXPECT_EQ(edge, 0x5C84AEu);
    EXPECT_EQ(p->FrameBox()->Rect().x1, 312);
    EXPECT_EQ(p->FrameBox()->Fill()->mColor, 0xE0000000u);
    // The content rectangle in popup coordinates; the band spans it across.
    const guiRect& c = p->ContentRect();
    EXPECT_EQ((std::vector<float>{c.x1, c.y1, c.x2, c.y2}), (std::vector<float>{28, 63, 400 - 28, 300 - 14}));
    // The nine-piece frame is inset by 20 across and 14 down.
    EXPECT_FLOAT_EQ(p->FramePieces()->At(0)->Vertices[0].x, 312 + 20);
    EXPECT_FLOAT_EQ(p->FramePieces()->At(0)->Vertices[0].y, 234 + 14);
    EXPECT_FLOAT_EQ(p->FramePieces()->At(8)->Vertices[2].x, 712 - 20);
    EXPECT_FLOAT_EQ(p->FramePieces()->At(8)->Vertices[2].y, 534 - 14);
}

TEST_F(PopupTest, CaptionsAreCutAt64CharactersAndAnEmptyOneDrawsNothing) {
    GSMPBase& s = Screen();
    const std::string longCaption(100, 'W');
    auto* cut = new TestPopup(&s, {100, 100, 900, 400}, longCaption.c_str());
    auto* whole = new TestPopup(&s, {100, 100, 900, 400}, std::string(64, 'W').c_str());
    auto* none = new TestPopup(&s, {100, 100, 900, 400}, "");
    for (TestPopup* p : {cut, whole, none}) p->Rebuild();
    EXPECT_EQ(cut->CaptionText()->mVtxCnt, 4 * 64);
    EXPECT_EQ(whole->CaptionText()->mVtxCnt, 4 * 64);
    EXPECT_FALSE(none->CaptionText()->mVisible);
}

TEST_F(PopupTest, ShowingTwiceOnlyMovesToTheFrontAndHidingClearsTheFocus) {
    GSMPBase& s = Screen();
    auto* a = new TestPopup(&s, {300, 200, 700, 500}, "A");
    auto* b = new TestPopup(&s, {300, 200, 700, 500}, "B");
    EXPECT_EQ(a->Visibility(), GuiHidden) << "popups start hidden";
    a->Show(false);
    EXPECT_EQ(s.Controls().Head(), a);
    b->Show(false);
    EXPECT_EQ(s.Controls().Head(), b);
    const int count = s.Controls().Count();
    a->Show(false);  // already shown: only its place changes
    EXPECT_EQ(s.Controls().Head(), a);
    EXPECT_EQ(a->Visibility(), GuiShown);
    EXPECT_EQ(s.Controls().Count(), count);

    // Hiding while the field inside has the keyboard: no control keeps it.
    a->field->SetFocus();
    ASSERT_EQ(s.FocusedControl(), a->field);
    a->Hide(false);
    EXPECT_EQ(s.FocusedControl(), nullptr);
    EXPECT_FALSE(a->field->Focused());
    EXPECT_EQ(a->Visibility(), GuiHidden);
}

TEST_F(PopupTest, ThePairSitsSideBySideAndEachButtonKeepsItsOwnCaption) {
    GSMPBase& s = Screen();
    auto* popup = new TestPopup(&s, {300, 200, 700, 500}, "P");
    // Text look-ups share one buffer: the pair must copy each caption.
    auto* pair = new GMP_OKCancel(&s, popup, {50, 200});
    EXPECT_EQ(std::string(pair->OK()->Caption().c_str()), GetTextUpper("mpcap_OK"));
    EXPECT_EQ(std::string(pair->Cancel()->Caption().c_str()), GetTextUpper("mpcap_Cancel"));
    EXPECT_STRNE(pair->OK()->Caption().c_str(), pair->Cancel()->Caption().c_str());
    EXPECT_STREQ(pair->Name(), "OKCancel");
    EXPECT_STREQ(pair->OK()->Name(), "BtnOK");
    EXPECT_STREQ(pair->Cancel()->Name(), "BtnCancel");
    EXPECT_EQ(pair->Listener(), popup);
    // OK at the pair's origin, Cancel right of it, both as large as their
    // pictures; the pair spans both.
    EXPECT_EQ((std::vector<float>{pair->OK()->Rect().x1, pair->OK()->Rect().x2, pair->OK()->Rect().y2}),
              (std::vector<float>{0, kButtonW, kButtonH}));
    EXPECT_EQ((std::vector<float>{pair->Cancel()->Rect().x1, pair->Cancel()->Rect().x2}),
              (std::vector<float>{kButtonW, 2 * kButtonW}));
    EXPECT_EQ((std::vector<float>{pair->Rect().x2 - pair->Rect().x1, pair->Rect().y2 - pair->Rect().y1}),
              (std::vector<float>{2 * kButtonW, kButtonH}));
    EXPECT_FLOAT_EQ(pair->Cancel()->AbsRect().x1, 300 + 50 + kButtonW);

    // Given captions are copied as well.
    std::string ok = "YES", cancel = "NO";
    auto* other = new TestPopup(&s, {300, 200, 700, 500}, "Q");
    auto* given = new GMP_OKCancel(&s, other, {50, 100}, ok.c_str(), cancel.c_str());
    ok = "changed", cancel = "changed";
    EXPECT_STREQ(given->OK()->Caption().c_str(), "YES");
    EXPECT_STREQ(given->Cancel()->Caption().c_str(), "NO");
}

TEST_F(PopupTest, PairButtonsNotifyTheListenerAndShowItsCheckedAnswer) {
    GSMPBase& s = Screen();
    struct Case {
        const char* what;
        int checkOK;
        bool okHover, cancelHover;
    };
    const Case cases[] = {
        {"unanswered: both normal", -1, false, false},
        {"OK answered checked", 1, true, false},
        {"Cancel answered checked", 0, false, true},
    };
    for (const Case& c : cases) {
        auto* listener = new Listener;
        s.Controls().Add(listener);
        listener->checkOK = c.checkOK;
        auto* pair = new GMP_OKCancel(&s, listener, {10, 10});
        // The pointer rests away from both buttons.
        gui_.Move(900, 700);
        Frame();
        // A checked button shows state 2, whose picture is the hover one.
        EXPECT_EQ(pair->OK()->VisualState(), c.okHover ? 2 : 1) << c.what;
        EXPECT_EQ(pair->Cancel()->VisualState(), c.cancelHover ? 2 : 1) << c.what;
        const guiVertexBuffer* okBack = pair->OK()->BackgroundBuffer();
        const guiVertexBuffer* cancelBack = pair->Cancel()->BackgroundBuffer();
        EXPECT_EQ(okBack->mTexture == pair->OK()->Look(3).Background, c.okHover) << c.what;
        EXPECT_EQ(cancelBack->mTexture == pair->Cancel()->Look(3).Background, c.cancelHover) << c.what;
        EXPECT_EQ(pair->QueryChecked(true), c.checkOK == 1) << c.what;
        EXPECT_GT(listener->queries, 0) << c.what;

        pair->OK()->Click();
        pair->Cancel()->Click();
        EXPECT_EQ(listener->codes, (std::vector<int32_t>{GMP_OKCancel::MsgOK, GMP_OKCancel::MsgCancel})) << c.what;
        EXPECT_EQ(listener->senders, (std::vector<guiControl*>{pair, pair})) << c.what;
        delete listener;
    }
    // The four codes are distinct from each other and from the toolkit's.
    const std::vector<int32_t> codes{GMPPopupBase::MsgClosed, GMP_OKCancel::MsgOK, GMP_OKCancel::MsgCancel,
                                     GMP_OKCancel::MsgQueryChecked, ButtonClicked, ScrollChanged};
    for (size_t i = 0; i < codes.size(); ++i)
        for (size_t j = i + 1; j < codes.size(); ++j) EXPECT_NE(codes[i], codes[j]) << i << " " << j;
}

TEST_F(PopupTest, APairWithoutParentBelongsToTheScreenAndNotifiesIt) {
    struct Recorder : TestFrontScreen {
        using TestFrontScreen::TestFrontScreen;
        bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override {
            if (code == GMP_OKCancel::MsgOK) oks.push_back(sender);
            return GSMPBase::OnNotify(sender, code, data);
        }
        std::vector<guiControl*> oks;
    };
    Recorder s(&gui_.Source(), Template{});
    s.Show(false);
    auto* pair = new GMP_OKCancel(&s, nullptr, {200, 300});
    EXPECT_EQ(pair->Parent(), nullptr);
    EXPECT_EQ(pair->Container(), &s.Controls());
    EXPECT_EQ(pair->Listener(), &s);
    EXPECT_FLOAT_EQ(pair->OK()->AbsRect().x1, 200);
    // A real click on OK reaches the screen.
    Frame();
    Click(200 + kButtonW / 2, 300 + kButtonH / 2);
    EXPECT_EQ(s.oks, (std::vector<guiControl*>{pair}));
    s.Hide(false);
    guiScreen::ActiveScreen = nullptr;
}

TEST_F(PopupTest, ThePlainButtonTakesItsPictureAndIsNeverChecked) {
    GSMPBase& s = Screen();
    auto* popup = new TestPopup(&s, {300, 200, 700, 500}, "P");
    auto* b = new GMPPop_SimpleButton(popup, {10, 20}, popup, "TEST");
    b->CreateBuffers();
    EXPECT_STREQ(b->Name(), "btnTestVoice");
    EXPECT_EQ((std::vector<float>{b->Rect().x1, b->Rect().y1, b->Rect().x2, b->Rect().y2}),
              (std::vector<float>{10, 20, 90, 40}));
    EXPECT_FALSE(b->IsChecked());
    EXPECT_EQ(b->Look(0).Background, nullptr);
    EXPECT_EQ(b->Look(1).Background, b->Look(2).Background);
    EXPECT_EQ(b->Look(3).Background, b->Look(4).Background);
    EXPECT_NE(b->Look(1).Background, b->Look(3).Background);
}

TEST_F(PopupTest, AMissingFramePictureEndsWithTheAssertionNamingTheLookup) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            GSMPBase& s = Screen();
            TextureNameMap(&gui_.Space()).Erase("GUI\\MP\\Popup\\FrameBR");
            std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "no_such_folder\\");
            new TestPopup(&s, {300, 200, 700, 500}, "P");
        },
        testing::ExitedWithCode(3), "Popup\\\\\\\\FrameBR");
}
