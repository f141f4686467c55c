// The front-end template: frame layout, bottom sections, menu items, clicks
// by index, the client-options popup, the current front-end screen and the
// chat history.
#include <cmath>

#include "frontfixture.h"
#include "newgui/guivtxbuff.h"
#include "platform/window/messages.h"
#include "screens/frontend/gmpcontrols.h"

using namespace fronttest;

namespace {

struct QuadBox {
    float x1, y1, x2, y2;
};
QuadBox Box(const guiVertexBuffer* b) { return {b->Vertices[0].x, b->Vertices[0].y, b->Vertices[2].x, b->Vertices[2].y}; }

}  // namespace

TEST_F(FrontTest, TheFrameClosesRoundTheWindowAndTheMenuPanelStandsOnItsBottomLine) {
    GSMPBase& s = Screen();
    ASSERT_EQ(s.FrameQuadsUsed(), GSMPBase::kFrameQuads);
    VertexBufferList& f = *s.Frame();
    // Top edge: pieces join end to end from x 16 to W - 16; the middle piece
    // is 660 wide and centred under the title bar.
    float x = 16;
    for (int q = 0; q <= 6; ++q) {
        EXPECT_FLOAT_EQ(Box(f.At(q)).x1, x) << "quad " << q;
        EXPECT_FLOAT_EQ(Box(f.At(q)).y1, 16) << "quad " << q;
        x = Box(f.At(q)).x2;
    }
    EXPECT_FLOAT_EQ(x, kW - 16);
    EXPECT_FLOAT_EQ(Box(f.At(3)).x1, 182);
    EXPECT_FLOAT_EQ(Box(f.At(3)).x2, 842);
    // Left and right edges run from below the corners down to H - 16.
    for (int first : {7, 11}) {
        float y = 16 + 32;
        for (int q = first; q < first + 4; ++q) {
            EXPECT_FLOAT_EQ(Box(f.At(q)).y1, y) << "quad " << q;
            y = Box(f.At(q)).y2;
        }
        EXPECT_FLOAT_EQ(y, kH - 16);
    }
    EXPECT_FLOAT_EQ(Box(f.At(11)).x1, kW - 16 - 28);
    // A stretch repeats the picture along the edge and shows its whole
    // height across it (24 of a 32-pixel surface).
    const guiVertexBuffer* t = f.At(1);
    EXPECT_FLOAT_EQ(t->Vertices[2].u, (Box(t).x2 - Box(t).x1) / 16);
    EXPECT_FLOAT_EQ(t->Vertices[2].v, 24.0f / 32);
    const guiVertexBuffer* l1 = f.At(7);
    EXPECT_FLOAT_EQ(l1->Vertices[2].u, 28.0f / 32);
    EXPECT_FLOAT_EQ(l1->Vertices[2].v, (Box(l1).y2 - Box(l1).y1) / 16);
    for (int q = 0; q < GSMPBase::kFrameQuads; ++q) EXPECT_EQ(f.At(q)->mBlend, 65u) << "quad " << q;

    const GRect4 m = s.MenuRect();
    EXPECT_EQ((std::vector<float>{m.Left, m.Top, m.Right, m.Bottom}), (std::vector<float>{322, 542, 702, 752}));
    // The eight menu pieces (quads 19..26) frame exactly the panel.
    EXPECT_FLOAT_EQ(Box(f.At(19)).x1, 322);
    EXPECT_FLOAT_EQ(Box(f.At(19)).y1, 542);
    EXPECT_FLOAT_EQ(Box(f.At(21)).x2, 702);
    EXPECT_FLOAT_EQ(Box(f.At(23)).y1, 542 + 32);
    EXPECT_FLOAT_EQ(Box(f.At(23)).y2, 752 - 16);
    EXPECT_FLOAT_EQ(Box(f.At(26)).x2, 702);
    EXPECT_FLOAT_EQ(Box(f.At(26)).y2, 752);

    const GRect4 c = s.ContentRect();
    EXPECT_EQ((std::vector<float>{c.Left, c.Top, c.Right, c.Bottom}), (std::vector<float>{58, 50, 966, 540}));
    const QuadBox shade = Box(s.MenuShade());
    EXPECT_EQ((std::vector<float>{shade.x1, shade.y1, shade.x2, shade.y2}),
              (std::vector<float>{356, 555 + 46, 668, 740}));
    EXPECT_EQ(s.MenuShade()->mColor, 0x80000000u);
}

TEST_F(FrontTest, BottomSectionsPlaceTheirButtonsByCount) {
    // Section length n = (1024 - 32 - 380 - 2 * 28) / 2 = 278; the left
    // section starts at 44, the right one at 702; strips are FrameB.
    struct Case {
        int left, right;
        std::vector<std::vector<float>> rects;  // main buttons 0..3, empty = none
        std::vector<std::vector<float>> strips; // x ranges of the section quads
    };
    const Case cases[] = {
        {0, 0, {{}, {}, {}, {}}, {{44, 54}, {54, 322}, {702, 712}, {712, 980}}},
        {1, 1, {{83, 704, 283, 752}, {}, {741, 704, 941, 752}, {}}, {{44, 83}, {283, 322}, {702, 741}, {941, 980}}},
        {2, 2,
         {{83, 704, 183, 752}, {183, 704, 283, 752}, {741, 704, 841, 752}, {841, 704, 941, 752}},
         {{44, 83}, {283, 322}, {702, 741}, {941, 980}}},
        // A count out of range leaves its section empty; the right section
        // and the menu pieces take the next quads.
        {3, 1, {{}, {}, {741, 704, 941, 752}, {}}, {{702, 741}, {941, 980}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.left << " left, " << k.right << " right");
        Template t;
        t.leftCount = k.left, t.rightCount = k.right;
        GSMPBase& s = Screen(t);
        EXPECT_EQ(s.FrameQuadsUsed(), 15 + int(k.strips.size()) + 8);
        for (int i = 0; i < 4; ++i) {
            GMP_MainButton* b = s.MainButton(i);
            if (k.rects[size_t(i)].empty()) {
                EXPECT_EQ(b, nullptr) << "button " << i;
                continue;
            }
            ASSERT_NE(b, nullptr) << "button " << i;
            const guiRect& r = b->Rect();
            EXPECT_EQ((std::vector<float>{r.x1, r.y1, r.x2, r.y2}), k.rects[size_t(i)]) << "button " << i;
        }
        for (size_t q = 0; q < k.strips.size(); ++q) {
            const guiVertexBuffer* strip = s.Frame()->At(15 + int(q));
            EXPECT_FLOAT_EQ(Box(strip).x1, k.strips[q][0]) << "strip " << q;
            EXPECT_FLOAT_EQ(Box(strip).x2, k.strips[q][1]) << "strip " << q;
            EXPECT_FLOAT_EQ(Box(strip).y1, 704) << "strip " << q;
        }
        // The menu's top-left piece follows the section quads.
        EXPECT_FLOAT_EQ(Box(s.Frame()->At(15 + int(k.strips.size()))).x1, 322);
        EXPECT_FALSE(s.Frame()->At(26)->mVisible && k.strips.size() < 4) << "unused quads are not drawn";
    }
}

TEST_F(FrontTest, ButtonKindsFollowTheSectionCounts) {
    Template t;
    t.leftCount = 1, t.rightCount = 2;
    GSMPBase& s = Screen(t);
    EXPECT_EQ(s.MainButton(0)->Kind(), 0);
    EXPECT_EQ(s.MainButton(2)->Kind(), 2);
    EXPECT_EQ(s.MainButton(3)->Kind(), 3);
    EXPECT_EQ(std::string(s.MainButton(3)->Name()), "Btn3");
    EXPECT_EQ(std::string(s.MainButton(0)->Caption().c_str()), "LEFT 0");
    t.leftCount = 0, t.rightCount = 1;
    EXPECT_EQ(Screen(t).MainButton(2)->Kind(), 1);
}

TEST_F(FrontTest, MenuItemsStandInThePanelAndGoUpToFive) {
    for (int count : {0, 3, 5}) {
        SCOPED_TRACE(count);
        Template t;
        t.menuCount = count;
        GSMPBase& s = Screen(t);
        const float y0 = 542 + 13;
        const float anchors[5] = {y0 + 23, y0 + 74, y0 + 114, y0 + 154, y0 + 194};
        for (int i = 0; i < 5; ++i) {
            GMP_MenuItem* item = s.MenuItem(i);
            if (i >= count) {
                EXPECT_EQ(item, nullptr);
                continue;
            }
            ASSERT_NE(item, nullptr);
            EXPECT_FLOAT_EQ(item->Anchor().x, 512);
            EXPECT_FLOAT_EQ(item->Anchor().y, anchors[i]);
            // Centred on the anchor: the large first entry 300 x 40, the
            // others 200 x 30.
            const guiRect& r = item->Rect();
            EXPECT_FLOAT_EQ((r.x1 + r.x2) / 2, 512);
            EXPECT_FLOAT_EQ(r.x2 - r.x1, i == 0 ? 300 : 200);
        }
        if (count > 0) {
            const GRect4 a = s.MenuItemsRect();
            EXPECT_EQ((std::vector<float>{a.Left, a.Top, a.Right, a.Bottom}),
                      (std::vector<float>{356, 542 + 13 + 46, 668, 740}));
        }
    }
}

TEST_F(FrontTest, ClicksComeBackByIndex) {
    Template t;
    t.leftCount = 2, t.rightCount = 1;
    TestFrontScreen& s = Screen(t);
    Frames(1, 0.01f);
    auto centre = [](guiControl* c) {
        const guiRect& r = c->AbsRect();
        return guiPoint{(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
    };
    for (int i : {1, 2, 0}) {
        const guiPoint p = centre(s.MainButton(i));
        Click(p.x, p.y);
    }
    EXPECT_EQ(s.mainClicks, (std::vector<int>{1, 2, 0}));
    const guiPoint item = centre(s.MenuItem(2));
    Click(item.x, item.y);
    EXPECT_EQ(s.menuClicks, (std::vector<int>{2}));
    // A double click reports twice: the press, then the double click.
    gui_.Send(WM_LBUTTONDBLCLK);
    gui_.LeftUp();
    EXPECT_EQ(s.menuClicks, (std::vector<int>{2, 2}));

    // The first right button reports 2 also without left buttons.
    t.leftCount = 0, t.rightCount = 2;
    TestFrontScreen& s2 = Screen(t);
    Frames(1, 0.01f);
    const guiPoint right = centre(s2.MainButton(2));
    Click(right.x, right.y);
    EXPECT_EQ(s2.mainClicks, (std::vector<int>{2}));
}

TEST_F(FrontTest, DisabledButtonsAndItemsIgnoreClicksUntilEnabled) {
    Template t;
    t.leftCount = 1;
    TestFrontScreen& s = Screen(t);
    Frames(1, 0.01f);
    s.EnableMainButtons(false);
    s.EnableMenuItems(false);
    EXPECT_FALSE(s.MainButton(0)->Enabled());
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.MenuItem(i)->Enabled());
    const guiRect b = s.MainButton(0)->AbsRect(), m = s.MenuItem(1)->AbsRect();
    Click(b.x1 + 20, b.y1 + 20);
    Click(m.x1 + 20, m.y1 + 10);
    EXPECT_TRUE(s.mainClicks.empty());
    EXPECT_TRUE(s.menuClicks.empty());
    s.EnableMainButtons(true);
    s.EnableMenuItems(true);
    Click(b.x1 + 20, b.y1 + 20);
    Click(m.x1 + 20, m.y1 + 10);
    EXPECT_EQ(s.mainClicks, (std::vector<int>{0}));
    EXPECT_EQ(s.menuClicks, (std::vector<int>{1}));
}

TEST_F(FrontTest, TheFrameMenuPanelTitleAndLogoAreDrawn) {
    Template t;
    t.leftCount = 1;
    Screen(t);
    Frames(2, 0.02f);
    EXPECT_EQ(At(20, 300), 0xC00000u) << "left frame edge";
    EXPECT_EQ(At(100, 30), 0xC00000u) << "top frame edge";
    EXPECT_EQ(At(326, 650), 0x00C000u) << "menu panel's left side";
    EXPECT_EQ(At(100, 740), 0x0000C0u) << "left main button";
    EXPECT_EQ(At(185, 60), 0x404040u) << "title bar's left end";
    EXPECT_EQ(At(395, 410), 0x808080u) << "logo text";
    EXPECT_EQ(At(2, 2), 0x000000u) << "black background outside the frame";
}

// In a small window the logo in the middle reaches the menu panel: the
// panel and the frame lie over it, as the screen's controls do.
class SmallFrontTest : public FrontTest {
protected:
    SmallFrontTest() { width_ = 640, height_ = 480; }
};

TEST_F(SmallFrontTest, TheMenuPanelLiesOverTheLogo) {
    Template t;
    t.leftCount = 1;
    TestFrontScreen& s = Screen(t);
    Frames(2, 0.02f);
    // The logo text (256 x 64, centred) and the menu panel's top edge.
    const GRect4& p = s.MenuRect();
    const int y = int(p.Top) + 4;
    ASSERT_LT(y, 240 + 32) << "the panel reaches into the logo";
    EXPECT_EQ(At(320, y), 0x00C000u) << "the menu panel's top edge, not the logo";
    EXPECT_EQ(At(320 - 100, 240 - 20), 0x808080u) << "the logo above the panel";
}

namespace {

// A stand-in client-options popup that records the keys it is handed.
struct FakePopup : guiControl {
    explicit FakePopup(GSMPBase* owner) : guiControl("ClientOptions", nullptr, guiRect{300, 200, 700, 500}, owner) {
        owner->Controls().Add(this);
    }
    bool OnButtonDown(const guiPoint&, uint8_t code, int32_t) override {
        keys.push_back(code);
        return true;
    }
    std::vector<int> keys;
    int loads = 0;
};

}  // namespace

TEST_F(FrontTest, EnterAndEscapeReachTheClientOptionsOnlyWhileItIsShown) {
    TestFrontScreen& s = Screen();
    s.OpenClientOptions();  // no popup registered: logs and does nothing
    EXPECT_EQ(s.ClientOptions(), nullptr);

    GMPClientOptionsHooks saved = ClientOptionsHooks();
    ClientOptionsHooks().Create = [](GSMPBase* owner) -> guiControl* { return new FakePopup(owner); };
    ClientOptionsHooks().LoadFromOptions = [](guiControl* p) { ++static_cast<FakePopup*>(p)->loads; };
    s.OpenClientOptions();
    auto* popup = static_cast<FakePopup*>(s.ClientOptions());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Visibility(), GuiShown);
    EXPECT_EQ(popup->loads, 1);
    EXPECT_TRUE(s.OnNotify(popup, 1, 0));
    EXPECT_FALSE(s.OnNotify(s.MenuItem(0), 1, 0));

    gui_.KeyDown(13);
    gui_.KeyDown(27);
    gui_.KeyDown('A');
    EXPECT_EQ(popup->keys, (std::vector<int>{13, 27}));
    popup->Hide(false);
    gui_.KeyDown(13);
    EXPECT_EQ(popup->keys, (std::vector<int>{13, 27}));
    // Opening again shows the same popup and loads it again.
    s.OpenClientOptions();
    EXPECT_EQ(s.ClientOptions(), popup);
    EXPECT_EQ(popup->loads, 2);
    ClientOptionsHooks() = saved;
}

TEST_F(FrontTest, TheCurrentFrontEndScreenFollowsShowHideAndDestruction) {
    TestFrontScreen& a = Screen();
    EXPECT_EQ(GSMPBase::CurrentFrontEndScreen, &a);
    a.Hide(false);
    EXPECT_EQ(GSMPBase::CurrentFrontEndScreen, nullptr);
    a.Show(false);
    {
        // Destroying any front-end screen clears it, even another one.
        TestFrontScreen other(&gui_.Source(), Template{});
        EXPECT_EQ(GSMPBase::CurrentFrontEndScreen, &a);
    }
    EXPECT_EQ(GSMPBase::CurrentFrontEndScreen, nullptr);
    guiScreen::ActiveScreen = &a;
}

TEST_F(FrontTest, ChatHistoryKeepsTheLastTenLinesAndTellsTheCurrentScreen) {
    TestFrontScreen& s = Screen();
    GChatHistory& h = ChatHistory();
    GSMPBase::ClearChatHistory();
    EXPECT_EQ(h.Count, 0) << "clearing an empty history";
    for (int i = 0; i < 12; ++i)
        h.Append(uint32_t(i), i == 5 ? "" : ("s" + std::to_string(i)).c_str(), ("m" + std::to_string(i)).c_str());
    EXPECT_EQ(h.Count, 10);
    EXPECT_STREQ(h.Lines[0].Sender, "s2");
    EXPECT_STREQ(h.Lines[9].Message, "m11");
    EXPECT_STREQ(h.Lines[3].Sender, "") << "a line without sender";
    EXPECT_EQ(s.chatChanges, 12);
    // Resetting the in-game screen state empties it.
    GSBase::ResetInGameScreenState();
    EXPECT_EQ(h.Count, 0);
    EXPECT_EQ(h.Lines[0].Sender, nullptr);
}

TEST_F(FrontTest, UpdateAdvancesLogoAndGridOnlyBeforeTheControls) {
    TestFrontScreen& s = Screen();
    s.OnUpdate(0.5f, false);
    EXPECT_FLOAT_EQ(s.Logo()->mTime, 0);
    s.OnUpdate(0.5f, true);
    s.OnUpdate(0.25f, true);
    EXPECT_FLOAT_EQ(s.Logo()->mTime, 0.75f);
    EXPECT_FLOAT_EQ(s.Grid()->PhaseTime(), 0.75f);
    // The flash message ages as on every game screen.
    GSBase::ShowFlashMessage("HELLO");
    s.OnUpdate(3.25f, true);
    EXPECT_NEAR(s.FlashAlpha(), 0.5f, 1e-4);
}

TEST_F(FrontTest, AMissingFrameTextureEndsWithTheAssertionNamingItsField) {
    // The child runs this test alone in a fresh process (the GL device has
    // threads).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TextureNameMap(&gui_.Space()).Erase("GUI\\MP\\MenuB");
            std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "no_such_folder\\");
            TestFrontScreen s(&gui_.Source(), Template{});
        },
        testing::ExitedWithCode(3), "mTexMenuB = Game->DS->GetTexture");
}

TEST_F(FrontTest, ThereIsOnlyOneChatHistory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ChatHistory();
            GChatHistory second;
        },
        testing::ExitedWithCode(3), "!Instance");
}
