// Themed scroll bars and sliders sized by their textures and drawing the
// highlighted, normal or empty looks; gauges of the five styles; the text
// scroller's scrolling by wheel, bar and ScrollToEnd.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "basic/files/vdisk.h"
#include "newgui/fontfixture.h"
#include "gui/guiharness.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/drawing/texfix.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guirichtext.h"
#include "newgui/richtext/guitextscroller.h"

namespace {

// Texture sizes of the fixture: each style's pieces differ so that a bar
// sized from the wrong texture shows.
struct Named {
    const char* name;
    int w, h;
};
// The up and down buttons of styles 0 and 1 differ in height as well, which shows that the arrow
// size comes from the down button: 11 and 13, not 12.
const Named kBarTextures[] = {
    {"Gui\\SBLBtnUp", 14, 12},         {"Gui\\SBLBtnUpSel", 14, 12},      {"Gui\\SBLBtnUpEmpty", 14, 12},
    {"Gui\\SBLBtnDown", 14, 11},       {"Gui\\SBLBtnDownSel", 14, 11},    {"Gui\\SBLBtnDownEmpty", 14, 11},
    {"Gui\\SBLSlider", 18, 30},        {"Gui\\SBLSliderSel2", 18, 30},    {"Gui\\SBRBtnUp", 12, 12},
    {"Gui\\SBRBtnUpSel", 12, 12},      {"Gui\\SBRBtnUpEmpty", 12, 12},    {"Gui\\SBRBtnDown", 12, 13},
    {"Gui\\SBRBtnDownSel", 12, 13},    {"Gui\\SBRBtnDownEmpty", 12, 13},  {"Gui\\SBRSlider", 12, 24},
    {"Gui\\SBRSliderSel", 12, 24},     {"Gui\\SBRBBtnUp", 16, 16},        {"Gui\\SBRBBtnUpSel", 16, 16},
    {"Gui\\SBRBBtnUpEmpty", 16, 16},   {"Gui\\SBRBBtnDown", 16, 16},      {"Gui\\SBRBBtnDownSel", 16, 16},
    {"Gui\\SBRBBtnDownEmpty", 16, 16}, {"Gui\\SBRBSlider", 16, 32},       {"Gui\\SBRBSliderSel", 16, 32},
    {"Gui\\StarMap\\SolSysScrollThumb", 40, 10},                          {"Gui\\slider", 12, 14},
    {"Gui\\slidersel", 12, 14},        {"Gui\\hpbkgleft", 4, 8},          {"Gui\\hpbkgtile", 16, 8},
    {"Gui\\hpbkgright", 4, 8},         {"Gui\\hpyellow", 16, 6},          {"Gui\\hpred", 16, 6},
    {"Gui\\hporange", 16, 6},          {"Gui\\hpblue", 16, 6},            {"Gui\\hpbigbkgleft", 8, 16},
    {"Gui\\hpbigbkgtile", 32, 16},     {"Gui\\hpbigbkgright", 8, 16},     {"Gui\\hpbiggreen", 32, 14},
    {"Gui\\hpbigred", 32, 14},         {"Gui\\hpbigorange", 32, 14},      {"Gui\\hpbigblue", 32, 12},
};

class GuiBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gui_.Start(false, 800, 600));
        tex_ = std::make_unique<texfix::Textures>(&gui_.Space());
        // The textures must exist before the first bar is made, because the bar's constructor
        // looks them up and a missing one ends the program.
        for (const Named& n : kBarTextures) ASSERT_NE(tex_->Add(n.name, n.w, n.h), nullptr) << n.name;
        MouseDefs.Clear();
        // SetCursor(0) below needs an entry at index 0. An empty one lets hovering work without a
        // cursor picture.
        MouseDefs.Add(MouseDef{});
        screen_ = std::make_unique<guiScreen>(&gui_.Source(), "Bars");
        screen_->Show(false);
        screen_->SetCursor(0);
    }
    void TearDown() override {
        // The screen and its controls go first, while the textures they refer to still exist; the
        // textures go before the device is stopped.
        screen_.reset();
        MouseDefs.Clear();
        tex_.reset();
        gui_.Stop();
    }
    // The caller has to release the result, as GaugeFillLengthTable does.
    DTexture* Tex(const char* name) { return DTexture::GetTexture(&gui_.Space(), name); }
    // The bar belongs to the screen once added, though a test may delete it earlier. The rectangle
    // is only a request, since the bar sets its own thickness.
    guiQuarnScrollBar* Bar(int32_t type, const guiRect& r) {
        auto* b = new guiQuarnScrollBar(type, "bar", nullptr, r, nullptr);
        screen_->Controls().Add(b);
        return b;
    }

    quarn::test::GuiHarness gui_;
    std::unique_ptr<texfix::Textures> tex_;
    std::unique_ptr<guiScreen> screen_;
};

TEST_F(GuiBarsTest, EachStyleSizesItselfFromItsTextures) {
    struct Case {
        int32_t type;
        bool vertical;
        float thickness, arrow, thumb;
        bool buttons;
    };
    // Thickness and thumb length are the slider texture's two sides, swapped for horizontal bars:
    // style 0's 18 x 30 gives thickness 18 and thumb 30, while style 3's 40 x 10 gives thickness
    // 10 and thumb 40.
    const Case cases[] = {
        {0, true, 18, 11, 30, true},  {1, true, 12, 13, 24, true},    {2, true, 16, 16, 32, true},
        {3, false, 10, 0, 40, false}, {4, false, 14, 0, 12, false},
    };
    for (const Case& c : cases) {
        // The same rectangle, 200 wide and 400 high, serves both directions, so the side along the
        // bar must stay and the other must shrink to the thumb.
        guiQuarnScrollBar* b = Bar(c.type, {100, 50, 300, 450});
        SCOPED_TRACE(c.type);
        EXPECT_EQ(b->Vertical(), c.vertical);
        const guiRect& r = b->Rect();
        if (c.vertical) {
            EXPECT_EQ(r.x2 - r.x1, c.thickness) << "as wide as the thumb, whatever the rectangle";
            EXPECT_EQ(r.y2 - r.y1, 400);
        } else {
            EXPECT_EQ(r.y2 - r.y1, c.thickness) << "as high as the thumb";
            EXPECT_EQ(r.x2 - r.x1, 200);
        }
        EXPECT_EQ(b->ArrowSize(), c.arrow);
        EXPECT_EQ(b->ThumbLength(), c.thumb);
        EXPECT_EQ(b->mTexUpBtn != nullptr, c.buttons);
        EXPECT_EQ(b->mTexDownBtnEmpty != nullptr, c.buttons);
        EXPECT_TRUE(b->IsA(guiScrollBar::Class) && b->IsA(guiControl::Class) && b->IsA(guiQuarnScrollBar::Class));
        EXPECT_FALSE(b->IsA(guiSlider::Class));
        // With a range, the buttonless styles are all track: the thumb
        // reaches both ends and nothing is drawn there.
        b->SetRange(10);
        // Position equal to the range puts the thumb at the far end of its track.
        b->SetPosition(10, false);
        b->RebuildDirty();
        gui_.Frame(0);
        const guiVertexBuffer* thumb = b->ThumbBuffer();
        ASSERT_EQ(thumb->mVtxCnt, 4);
        if (!c.buttons) {
            // Vertex 0 is the top left corner, 1 the top right and 2 the bottom right, so this
            // reads the thumb's right edge.
            EXPECT_EQ(thumb->Vertices[1].x, 300) << "thumb at the very end";
            EXPECT_EQ(b->StartButtonTexture(), nullptr);
            EXPECT_EQ(b->EndButtonTexture(), nullptr);
            EXPECT_EQ(b->StartButtonBuffer()->mVtxCnt, 0);
            EXPECT_EQ(b->EndButtonBuffer()->mVtxCnt, 0);
        } else {
            EXPECT_EQ(thumb->Vertices[2].y, 450 - c.arrow) << "thumb ends at the end button";
            EXPECT_EQ(b->EndButtonBuffer()->Vertices[0].y, 450 - c.arrow);
        }
        // The next case puts its bar in the same place, so this one has to go first.
        delete b;
    }
}

TEST_F(GuiBarsTest, ButtonsShowEmptyNormalAndHighlightedLooks) {
    guiQuarnScrollBar* b = Bar(0, {100, 50, 120, 450});
    gui_.Frame(0);
    // Range 0: empty buttons, no thumb.
    EXPECT_EQ(b->Range(), 0);
    EXPECT_EQ(b->StartButtonBuffer()->mTexture, b->mTexUpBtnEmpty);
    EXPECT_EQ(b->EndButtonBuffer()->mTexture, b->mTexDownBtnEmpty);
    EXPECT_EQ(b->ThumbBuffer()->mVtxCnt, 0);
    // A range above 0 is what makes the bar usable: the buttons get their normal look and the
    // thumb appears.
    b->SetRange(100);
    gui_.Frame(0);
    EXPECT_EQ(b->StartButtonBuffer()->mTexture, b->mTexUpBtn);
    EXPECT_EQ(b->EndButtonBuffer()->mTexture, b->mTexDownBtn);
    ASSERT_EQ(b->ThumbBuffer()->mVtxCnt, 4);
    EXPECT_EQ(b->ThumbBuffer()->Vertices[0].y, 50 + 11) << "thumb one arrow size (the end button's height) down";
    EXPECT_EQ(b->ThumbBuffer()->mTexture, b->mTexSlider);
    // The pointer over the start button highlights it; on the thumb, the thumb.
    gui_.Move(105, 55);
    gui_.Frame(0);
    // The press state tells which part the pointer is over even with no button held: 3 is the
    // start button, 9 the thumb.
    EXPECT_EQ(b->PressState(), 3);
    EXPECT_EQ(b->StartButtonBuffer()->mTexture, b->mTexUpBtnHover);
    EXPECT_EQ(b->EndButtonBuffer()->mTexture, b->mTexDownBtn);
    // The end button is 11 high and so covers 439 to 450.
    gui_.Move(105, 445);
    gui_.Frame(0);
    EXPECT_EQ(b->EndButtonBuffer()->mTexture, b->mTexDownBtnHover);
    // At position 0 the 30 pixel thumb covers 61 to 91.
    gui_.Move(105, 70);
    gui_.Frame(0);
    EXPECT_EQ(b->PressState(), 9);
    EXPECT_EQ(b->ThumbBuffer()->mTexture, b->mTexSliderHover);
    // Disabled with a range: empty buttons again.
    gui_.Move(400, 300);
    // The pointer has left the bar, so the change of look comes from disabling alone; the range is
    // still 100.
    b->SetEnabled(false);
    gui_.Frame(0);
    EXPECT_EQ(b->StartButtonBuffer()->mTexture, b->mTexUpBtnEmpty);
}

TEST_F(GuiBarsTest, HeldButtonScrollsAtThreeHundredUnitsASecond) {
    guiQuarnScrollBar* b = Bar(2, {100, 50, 120, 450});
    // The range is wide enough that the expected 300 is not cut off at the end.
    b->SetRange(1000);
    gui_.Move(105, 445);
    gui_.LeftDown();
    // The toolkit's auto-repeat runs in both update passes of a frame.
    gui_.Frame(0.5f);
    // Each pass adds 300 * 0.5 = 150 units, and the two passes of the frame make 300.
    EXPECT_FLOAT_EQ(b->Position(), 2 * 150);
    gui_.LeftUp();
}

TEST_F(GuiBarsTest, SliderTakesItsThumbsSize) {
    auto* s = new guiQuarnSlider("volume", nullptr, {10, 10, 110, 60}, nullptr);
    screen_->Controls().Add(s);
    EXPECT_STREQ(s->Name(), "volume");
    // The rectangle asked for a height of 50, but the thumb texture is 14 high.
    EXPECT_EQ(s->Rect().y2 - s->Rect().y1, 14);
    EXPECT_EQ(s->ThumbLength(), 12);
    EXPECT_TRUE(s->IsA(guiSlider::Class) && s->IsA(guiScrollBar::Class));
    // No range is set here: 0.5 already means halfway.
    s->SetPosition(0.5f, false);
    gui_.Frame(0);
    ASSERT_EQ(s->ThumbBuffer()->mVtxCnt, 4);
    // The thumb's left edge can travel 100 - 12 = 88 pixels, so halfway is 10 + 44 = 54.
    EXPECT_EQ(s->ThumbBuffer()->Vertices[0].x, std::floor(10 + (100 - 12) * 0.5f + 0.5f));
    EXPECT_EQ(s->ThumbBuffer()->mTexture, s->mTexSlider);
}

TEST_F(GuiBarsTest, MissingThemedTextureNamesTheLookup) {
    tex_->Clear();
    // The constructor ends a child process, so the fixture can still be torn down normally. The
    // message quotes the source text, where the path has two backslashes; each dot in the pattern
    // matches one of them.
    EXPECT_EXIT(Bar(0, {0, 0, 10, 100}), ::testing::ExitedWithCode(3),
                "mTexDownBtn = Game->DS->GetTexture\\(\"Gui..SBLBtnDown\"\\)");
    EXPECT_EXIT(
        {
            guiQuarnProgressBar g({0, 0, 100, 10});
            g.LoadTextures(1);
        },
        ::testing::ExitedWithCode(3), "mTexBkgLeft = Game->DS->GetTexture\\(\"Gui..hpbigbkgleft\"\\)");
}

// ---- gauges ----

TEST_F(GuiBarsTest, GaugeFillLengthTable) {
    // One gauge set-up and the fill it must give. The width is the inner width times value /
    // maximum, and the value is not limited when set directly, so 150 of 100 gives 98 * 1.5 = 147.
    struct Case {
        const char* what;
        int32_t type;  // -1: untextured guiProgressBar with a fill texture
        float value, maximum;
        float width;  // expected fill width; 0: no fill drawn
    };
    // Rectangle 10 .. 110 wide; insets 1 (98 inside), style 4 insets 0 (100).
    const Case cases[] = {
        {"value 0 gives no fill", -1, 0, 100, 0},
        {"maximum fills the inner width", -1, 100, 100, 98},
        {"above the maximum is longer", -1, 150, 100, 147},
        {"maximum 0 draws no fill", -1, 5, 0, 0},
        {"half", -1, 50, 100, 49},
        {"style 4 is value x width", 4, 0.25f, 1, 25},
        {"style 4 full", 4, 1, 1, 100},
        {"style 0 full", 0, 1, 1, 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        guiQuarnProgressBar g({10, 20, 110, 30});
        if (c.type >= 0) {
            g.LoadTextures(c.type);
        } else {
            // Without LoadTextures the gauge has no themed pieces, so it gets just a fill texture
            // and keeps its default insets.
            g.mTexNormal = Tex("Gui\\hpblue");
        }
        g.mValue = c.value;
        g.mMaximum = c.maximum;
        g.mDirty = true;
        g.Rebuild();
        // Buffer 3 holds the fill; 0 and 2 hold the left and right caps of the background.
        guiVertexBuffer* fill = g.Buffers().At(3);
        if (c.width == 0) {
            EXPECT_EQ(fill->mVtxCnt, 0);
            EXPECT_FALSE(fill->mVisible);
        } else {
            ASSERT_EQ(fill->mVtxCnt, 4);
            // The fill starts inside the left inset, which is 1 except in style 4, where it is 0.
            const float x1 = c.type == 4 ? 10 : 11;
            EXPECT_EQ(fill->Vertices[0].x, x1);
            EXPECT_EQ(fill->Vertices[2].x - fill->Vertices[0].x, c.width);
            // The texture repeats instead of stretching: a 49 pixel fill over a 16 pixel texture
            // ends at u = 3.0625. Style 4 uses a texture 32 wide, hence the further division by 2.
            EXPECT_FLOAT_EQ(fill->Vertices[2].u, c.width / 16 / (c.type == 4 ? 2 : 1)) << "tiled along the bar";
        }
        // This reference was taken by Tex above, so it is given back here.
        if (c.type < 0) GuiReleaseTexture(g.mTexNormal);
    }
}

TEST_F(GuiBarsTest, GaugeStylesLoadTheirPieces) {
    guiQuarnProgressBar g({10.4f, 20.6f, 110.4f, 99});
    // Set before LoadTextures, because it is that call which makes the maximum 1 and lowers the
    // value to it.
    g.mValue = 7;
    g.LoadTextures(1);
    EXPECT_EQ(g.mMaximum, 1);
    EXPECT_EQ(g.mValue, 1) << "a value above 1 is lowered";
    // The given bottom edge, 99, is ignored: the height comes from the tile, and the other edges
    // are rounded to whole pixels.
    EXPECT_EQ(g.mRect.y2 - g.mRect.y1, 16) << "as high as the background tile";
    EXPECT_EQ(g.mRect.x1, 10);
    EXPECT_EQ(g.mRect.y1, 21);
    EXPECT_EQ(g.mRect.x2, 110);
    // The state picks the fill texture and the critical colour tints it; both take effect at the
    // next Rebuild.
    g.mState = GuiGaugeCritical;
    g.mCriticalColor = 0xFFFF0000u;
    g.Rebuild();
    EXPECT_EQ(g.Buffers().At(3)->mTexture, g.mTexRed);
    EXPECT_EQ(g.Buffers().At(3)->mColor, 0xFFFF0000u);
    EXPECT_EQ(g.Buffers().At(0)->mTexture, g.mTexBkgLeft);
    EXPECT_EQ(g.Buffers().At(2)->Vertices[0].x, 110 - 8) << "right cap at the end";
    g.mState = GuiGaugeWarning;
    g.Rebuild();
    EXPECT_EQ(g.Buffers().At(3)->mTexture, g.mTexYellow);
    EXPECT_TRUE(g.IsA(guiProgressBar::Class) && g.IsA(guiQuarnProgressBar::Class));
    // Loading another style into the same gauge must also clear pieces the new style lacks, or the
    // old background would stay.
    g.LoadTextures(4);
    EXPECT_EQ(g.mTexBkgLeft, nullptr);
    EXPECT_EQ(g.mInsets.x1, 0);
    EXPECT_EQ(g.mRect.y2 - g.mRect.y1, 12) << "no tile: as high as the fill";
    g.LoadTextures(2);
    // Style 2 has a background but no red fill, so code that uses the pieces has to expect null
    // for some of them.
    EXPECT_EQ(g.mTexRed, nullptr);
    EXPECT_NE(g.mTexBkgTile, nullptr);
}

// ---- text scroller ----

class GuiTextScrollerTest : public GuiBarsTest {
protected:
    // The scroller takes no font argument, so the test font is put into the global small and
    // medium fonts after the old ones are saved.
    void SetUp() override {
        GuiBarsTest::SetUp();
        // Cell 10, line height 8; characters 3 .. 5 pixels wide.
        data_ = fontfix::MakePages(1, 10, 1, 2);
        font_ = std::make_unique<guiFont>(nullptr, reinterpret_cast<const uint8_t*>(data_.data()), data_.size(), 1.0f);
        savedSmall_ = GuiFontSmall;
        savedMedium_ = GuiFontMedium;
        GuiFontSmall = GuiFontMedium = font_.get();
    }
    void TearDown() override {
        // The globals are restored here because font_ is freed with the fixture and would leave
        // them dangling. That happens after the base tear-down, so the screen is gone before its
        // font.
        GuiFontSmall = savedSmall_;
        GuiFontMedium = savedMedium_;
        GuiBarsTest::TearDown();
    }
    guiTextScroller* Scroller() {
        // The screen is passed as the parent, so no separate Add is needed. On screen the scroller
        // is 200 x 80 with its corner at (100, 100).
        return new guiTextScroller("log", screen_.get(), {100, 100, 300, 180}, 0xFFFFFFFFu);
    }
    // The lowest glyph top of the rich text.
    static float LastGlyphY(guiTextScroller* s) {
        float y = -1e9f;
        for (int i = 0; i < s->RichBuffers()->Count(); ++i) {
            const guiVertexBuffer* b = s->RichBuffers()->At(i);
            // Each glyph takes four vertices starting at its top left corner, so every fourth
            // vertex gives a glyph's top.
            for (int v = 0; v < b->mVtxCnt; v += 4) y = std::max(y, b->Vertices[v].y);
        }
        return y;
    }

    // Declared before font_, which is built over these bytes, so it is destroyed after the font.
    std::string data_;
    std::unique_ptr<guiFont> font_;
    guiFont* savedSmall_ = nullptr;
    guiFont* savedMedium_ = nullptr;
};

std::string Lines(int n) {
    std::string t;
    // This adds a backslash and the letter n, the line break of the rich text's own notation, not
    // a newline character.
    for (int i = 0; i < n; ++i) t += "line " + std::to_string(i) + "\\n";
    return t;
}

TEST_F(GuiTextScrollerTest, BarSitsAtTheRightAndTheAreaLeavesRoom) {
    guiTextScroller* s = Scroller();
    EXPECT_STREQ(s->ScrollBar()->Name(), "SB");
    // Rect is relative to the scroller and AbsRect to the screen, so the two differ by the
    // scroller's left edge, 100.
    EXPECT_EQ(s->ScrollBar()->Rect().x1, 200 - 16);
    EXPECT_EQ(s->ScrollBar()->Rect().x2, 200);
    EXPECT_EQ(s->ScrollBar()->AbsRect().x1, 300 - 16);
    // The text stops 4 pixels short of the 16 pixel bar.
    EXPECT_EQ(s->TextArea().x2, 200 - 20);
}

TEST_F(GuiTextScrollerTest, ShortTextHasNothingToScroll) {
    guiTextScroller* s = Scroller();
    s->SetText("two words", "");
    EXPECT_EQ(s->MaxScroll(), 0);
    EXPECT_EQ(s->ScrollBar()->Range(), 0);
    // The wheel counts as handled even with nothing to scroll, but it must start no movement.
    EXPECT_TRUE(s->OnWheel(1, {0, -120}, 0));
    EXPECT_EQ(s->Target(), 0);
    EXPECT_EQ(s->Velocity(), 0);
    EXPECT_EQ(ParagraphAlignment, GuiAlignJustified);
    s->Clear();
    EXPECT_EQ(s->MaxScroll(), 0);
    EXPECT_FALSE(s->Rich());
}

TEST_F(GuiTextScrollerTest, WheelScrollsSmoothlyAndKindTwoIsIgnored) {
    guiTextScroller* s = Scroller();
    s->SetText(Lines(40).c_str(), "");
    // There must be room for the 36 pixels below, or the target would be cut off at the end.
    ASSERT_GT(s->MaxScroll(), 100);
    EXPECT_TRUE(s->OnWheel(2, {0, -120}, 0)) << "handled";
    EXPECT_EQ(s->Target(), 0);
    EXPECT_TRUE(s->OnWheel(1, {0, -120}, 0));
    // One wheel step of 120 moves the target 36 pixels; the offset follows only as frames pass.
    EXPECT_EQ(s->Target(), 36);
    EXPECT_EQ(s->Velocity(), 300) << "at least 300 px/s";
    gui_.Frame(0.05f);
    // 300 px/s for 0.05 s is 15 pixels: the scroller moves once in a frame, unlike the held
    // button's auto-repeat, which runs in both passes.
    EXPECT_FLOAT_EQ(s->Offset(), 15);
    EXPECT_EQ(s->ScrollBar()->Position(), 15);
    // A full second would cover 300 pixels, so this shows that the offset stops at the target.
    gui_.Frame(1);
    EXPECT_EQ(s->Offset(), 36) << "snaps to the target";
    // A wheel far past the end stops at the maximum.
    s->OnWheel(1, {0, -100000}, 0);
    // The target is kept on whole pixels, so the end is the rounded maximum.
    EXPECT_EQ(s->Target(), std::floor(s->MaxScroll() + 0.5f));
}

TEST_F(GuiTextScrollerTest, ScrollToEndShowsTheLastLinesAtOnce) {
    guiTextScroller* s = Scroller();
    s->SetText(Lines(30).c_str(), "");
    s->ScrollToEnd();
    EXPECT_EQ(s->Offset(), std::floor(s->MaxScroll() + 0.5f));
    EXPECT_EQ(s->Velocity(), 0);
    EXPECT_EQ(s->ScrollBar()->Position(), s->Offset());
    // The glyph vertices still belong to the old offset until they are rebuilt.
    s->RebuildDirty();
    // The last line lies inside the text area (100 .. 180 on screen).
    const float last = LastGlyphY(s);
    EXPECT_GE(last, 100);
    // The cell is 10 high, so a glyph whose top is at most 170 fits wholly above the bottom edge.
    EXPECT_LE(last + 10, 180);
}

TEST_F(GuiTextScrollerTest, DraggedBarIsFollowedPracticallyAtOnce) {
    guiTextScroller* s = Scroller();
    s->SetText(Lines(60).c_str(), "");
    // Lets the bar be laid out for the new text before its thumb is grabbed.
    gui_.Frame(0);
    guiQuarnScrollBar* bar = s->ScrollBar();
    // Grab the thumb (just below the start button) and drag it down 100 px.
    const int x = int(bar->AbsRect().x1) + 8, y = int(bar->AbsRect().y1) + 16 + 4;
    gui_.Move(x, y);
    gui_.LeftDown();
    gui_.Move(x, y + 30);
    const float target = std::floor(bar->Position() + 0.5f);
    // Fails early if the thumb was missed, since a target of 0 would make the checks below pass
    // without any scrolling.
    ASSERT_GT(target, 0);
    // The target changes during the pointer move itself; only the offset needs a frame.
    EXPECT_EQ(s->Target(), target);
    EXPECT_EQ(s->Velocity(), 10000);
    gui_.Frame(0.001f);
    // 10000 px/s for 0.001 s is 10 pixels, or less if the target is nearer than that.
    EXPECT_NEAR(s->Offset(), std::min(target, 10.0f), 0.01f);
    gui_.Frame(0.05f);
    EXPECT_EQ(s->Offset(), target) << "10 000 px/s covers the drag within a frame";
    gui_.LeftUp();
}

}  // namespace
