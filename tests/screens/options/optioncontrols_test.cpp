// The options screen's controls: the radio group's layout (gap rule, boxes
// cut to their content), hover over boxes and gaps, clicks that choose (and
// clicks on the selected choice that do not); the choice chain's layout,
// hover and clicks; the slider that reports the user's moves but not the
// screen's own settings.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gui/guiharness.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/drawing/texfix.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/values/uniformfont.h"
#include "screens/options/goptioncontrols.h"

using ::testing::ElementsAre;

namespace {

// The screen the controls report to: logs "<code> <sender> <data>".
class OptionsScreen : public guiScreen {
public:
    explicit OptionsScreen(guiMessageSource* source) : guiScreen(source, "Options") {}
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override {
        const char* what = code == OptionChosen ? "OptionChosen" : code == SliderMoved ? "SliderMoved" : "other";
        log.push_back(std::string(what) + " " + sender->Name() + " " + std::to_string(long(data)));
        return true;
    }
    std::vector<std::string> Take() {
        std::vector<std::string> r;
        r.swap(log);
        return r;
    }
    std::vector<std::string> log;
};

class OptionControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gui_.Start(false, 800, 600));
        tex_ = std::make_unique<texfix::Textures>(&gui_.Space());
        ASSERT_NE(tex_->Add("Gui\\slider", 12, 14), nullptr);
        ASSERT_NE(tex_->Add("Gui\\slidersel", 12, 14), nullptr);
        savedSmall_ = GuiFontSmall;
        GuiFontSmall = font_.Get();
        MouseDefs.Clear();
        MouseDefs.Add(MouseDef{});
        screen_ = std::make_unique<OptionsScreen>(&gui_.Source());
        screen_->Show(false);
        screen_->SetCursor(0);
    }
    void TearDown() override {
        screen_.reset();
        GuiFontSmall = savedSmall_;
        MouseDefs.Clear();
        tex_.reset();
        gui_.Stop();
    }
    void Click(float x, float y) {
        gui_.Move(int(x), int(y));
        gui_.LeftDown();
        gui_.LeftUp();
    }

    quarn::test::GuiHarness gui_;
    std::unique_ptr<texfix::Textures> tex_;
    rowfix::UniformFont font_;
    guiFont* savedSmall_ = nullptr;
    std::unique_ptr<OptionsScreen> screen_;
};

const char* const kThree[] = {"ABCD", "EFGH", "IJKL"};  // 40 wide each

// ---------------------------------------------------------------------------
// GOptionsCtrl
// ---------------------------------------------------------------------------

TEST_F(OptionControlsTest, RadioGroupSpreadsItsChoicesAndCutsItsWidth) {
    const char* const two[] = {"AB", "ABCDEF"};  // 24 and 56 wide
    struct Case {
        const char* what;
        float width;
        const char* const* choices;
        int count;
        float gap;
        std::vector<float> xs;
        float right;
    };
    const Case cases[] = {
        // floor((200 - 6 - 12 - 120) / 2 + 0.5) = 31
        {"three of 40 in 200", 200, kThree, 3, 31, {10, 85, 160}, 200},
        // negative room: the gap stays 4
        {"three of 40 in 100", 100, kThree, 3, 4, {10, 58, 106}, 146},
        // floor((300 - 6 - 8 - 80) / 1 + 0.5) = 206
        {"two of 24 and 56 in 300", 300, two, 2, 206, {10, 244}, 300},
    };
    float y = 10;
    for (const Case& c : cases) {
        auto* g = new GOptionsCtrl(c.what, screen_.get(), {100, y, 100 + c.width, y + 200}, "Quality", c.choices,
                                   c.count);
        EXPECT_EQ(g->Gap(), c.gap) << c.what;
        ASSERT_EQ(g->Count(), c.count);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(g->ChoiceRect(i).x1, c.xs[size_t(i)]) << c.what << " " << i;
            EXPECT_EQ(g->ChoiceRect(i).y1, 22);
            EXPECT_EQ(g->ChoiceRect(i).y2, 38);
        }
        EXPECT_EQ(g->ChoiceRect(c.count - 1).x2, c.right) << c.what;
        EXPECT_EQ(g->Rect().x2, 100 + c.right) << c.what;
        EXPECT_EQ(g->AbsRect().x2, 100 + c.right) << c.what;
        EXPECT_EQ(g->Rect().y2, y + 38) << c.what;
        EXPECT_EQ(g->Container(), &screen_->Controls());
        EXPECT_EQ(g->Listener(), screen_.get());
        EXPECT_EQ(g->Selected(), 0);
        EXPECT_EQ(g->Hovered(), -1);
        y += 50;
    }
}

// Over a choice it is lit; in the gap between choices only the title stays
// lit; outside nothing is. Clicking the selected choice does nothing and
// sends nothing; another choice is chosen and reported with its index.
TEST_F(OptionControlsTest, RadioGroupHoverAndChoice) {
    auto* g = new GOptionsCtrl("quality", screen_.get(), {100, 100, 300, 300}, "Quality", kThree, 3);
    using namespace OptionColors;
    struct Step {
        const char* what;
        float x, y;
        bool click;
        int hovered, selected;
        uint32_t title, box1Edge;
        std::vector<std::string> sent;
    };
    // Choice boxes: 110..150, 185..225, 260..300, y 122..138.
    const std::vector<Step> steps = {
        {"over choice 1", 200, 130, false, 1, 0, EdgeHighlight, EdgeHighlight, {}},
        {"into the gap", 160, 130, false, 3, 0, EdgeHighlight, EdgeNormal, {}},
        {"onto the title", 200, 105, false, 3, 0, EdgeHighlight, EdgeNormal, {}},
        {"click the selected choice", 120, 130, true, 0, 0, EdgeHighlight, EdgeNormal, {}},
        {"click choice 1", 200, 130, true, 3, 1, EdgeHighlight, EdgeHighlight, {"OptionChosen quality 1"}},
        // The pointer has not moved: the group still counts it over no choice.
        {"click choice 1 again", 200, 130, true, 3, 1, EdgeHighlight, EdgeHighlight, {}},
        {"click choice 2", 280, 130, true, 3, 2, EdgeHighlight, EdgeNormal, {"OptionChosen quality 2"}},
        {"away", 600, 500, false, -1, 2, EdgeNormal, EdgeNormal, {}},
    };
    for (const Step& s : steps) {
        if (s.click) Click(s.x, s.y);
        else gui_.Move(int(s.x), int(s.y));
        EXPECT_EQ(g->Hovered(), s.hovered) << s.what;
        EXPECT_EQ(g->Selected(), s.selected) << s.what;
        EXPECT_EQ(screen_->Take(), s.sent) << s.what;
        gui_.Frame(0.01f);
        EXPECT_EQ(g->Box(0)->Outline()->Vertices[0].color, s.title) << s.what;
        EXPECT_EQ(g->Box(2)->Outline()->Vertices[0].color, s.box1Edge) << s.what;
    }
    // A right click on another choice does nothing.
    gui_.Move(120, 130);
    gui_.RightDown();
    EXPECT_EQ(g->Selected(), 2);
    EXPECT_TRUE(screen_->Take().empty());
}

// The selected box is lit and filled, a hovered one only outlined; texts are
// centred; connectors run left 4 pixels from each box's middle and up to the
// title bar.
TEST_F(OptionControlsTest, RadioGroupDrawsBoxesAndConnectors) {
    auto* g = new GOptionsCtrl("quality", screen_.get(), {100, 100, 300, 300}, "Quality", kThree, 3);
    gui_.Move(200, 130);  // over choice 1
    gui_.Frame(0.01f);
    using namespace OptionColors;
    const uint32_t edges[] = {EdgeHighlight, EdgeHighlight, EdgeNormal};
    const uint32_t fills[] = {FillHighlight, FillNormal, FillNormal};
    const uint32_t texts[] = {TextHighlight, TextNormal, TextNormal};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g->Box(i + 1)->Outline()->Vertices[0].color, edges[i]) << i;
        EXPECT_EQ(g->Box(i + 1)->Fill()->Vertices[0].color, fills[i]) << i;
        guiVertexBuffer* t = g->Texts()->At(i + 1);
        ASSERT_GT(t->mVtxCnt, 0);
        EXPECT_EQ(t->Vertices[0].color, texts[i]) << i;
        // 32-pixel text centred in the 40-pixel box.
        EXPECT_EQ(t->Vertices[0].x, g->AbsRect().x1 + g->ChoiceRect(i).x1 + 4) << i;
    }
    EXPECT_EQ(g->Box(0)->Rect().y2, 116);
    EXPECT_EQ(g->Texts()->At(0)->Vertices[0].x, 104);
    guiVertexBuffer* lines = g->Connectors();
    ASSERT_EQ(lines->mVtxCnt, 12);
    const float xs[] = {110, 185, 260};
    for (int i = 0; i < 3; ++i) {
        const guiVertex* v = lines->Vertices + 4 * i;
        EXPECT_EQ(v[0].x, xs[i]);
        EXPECT_EQ(v[0].y, 130);
        EXPECT_EQ(v[1].x, xs[i] - 4);
        EXPECT_EQ(v[1].y, 130);
        EXPECT_EQ(v[3].x, xs[i] - 4);
        EXPECT_EQ(v[3].y, 116);
        EXPECT_EQ(v[0].color, EdgeHighlight);
    }
}

// The screen may clear the selection (a row whose value matches no choice):
// no box is lit and any choice can then be clicked.
TEST_F(OptionControlsTest, RadioGroupSelectionCanBeCleared) {
    auto* g = new GOptionsCtrl("detail", screen_.get(), {100, 100, 300, 300}, "Detail", kThree, 3);
    const std::pair<int, int> sets[] = {{2, 2}, {3, 2}, {-2, 2}, {-1, -1}};
    for (auto [set, selected] : sets) {
        g->SetSelected(set);
        EXPECT_EQ(g->Selected(), selected) << set;
    }
    EXPECT_TRUE(screen_->Take().empty());
    gui_.Frame(0.01f);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(g->Box(i)->Fill()->Vertices[0].color, OptionColors::FillNormal) << i;
    Click(120, 130);
    EXPECT_EQ(g->Selected(), 0);
    EXPECT_THAT(screen_->Take(), ElementsAre("OptionChosen detail 0"));
}

// ---------------------------------------------------------------------------
// GOptionsChain
// ---------------------------------------------------------------------------

TEST_F(OptionControlsTest, ChainLaysOutBoxesAndChoosesOnClick) {
    const char* const sizes[] = {"A", "ABC", "AB"};  // 16, 32, 24 wide
    auto* chain = new GOptionsChain("size", screen_.get(), {100, 100, 999, 999}, sizes, 3);
    // Boxes 0..16, 24..56, 64..88; the control is 88 x 16.
    const float x1s[] = {0, 24, 64}, x2s[] = {16, 56, 88};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chain->BoxRect(i).x1, x1s[i]);
        EXPECT_EQ(chain->BoxRect(i).x2, x2s[i]);
        EXPECT_EQ(chain->BoxRect(i).y2, 16);
    }
    EXPECT_EQ(chain->Rect().x2, 188);
    EXPECT_EQ(chain->Rect().y2, 116);
    EXPECT_EQ(chain->Listener(), screen_.get());

    struct Step {
        const char* what;
        float x;
        bool click;
        int hovered, selected;
        std::vector<std::string> sent;
    };
    const std::vector<Step> steps = {
        {"over box 1", 130, false, 1, 0, {}},
        {"into the gap keeps the hover", 120, false, 1, 0, {}},
        {"over the selected box", 105, false, -1, 0, {}},
        {"click the selected box", 105, true, -1, 0, {}},
        {"click box 2", 170, true, -1, 2, {"OptionChosen size 0"}},
        {"click box 0", 105, true, -1, 0, {"OptionChosen size 0"}},
        {"away", 600, false, -1, 0, {}},
    };
    for (const Step& s : steps) {
        if (s.click) Click(s.x, 108);
        else gui_.Move(int(s.x), 108);
        EXPECT_EQ(chain->Hovered(), s.hovered) << s.what;
        EXPECT_EQ(chain->Selected(), s.selected) << s.what;
        EXPECT_EQ(screen_->Take(), s.sent) << s.what;
    }
}

// The chain's links run at mid-height across the gaps between the boxes,
// never through a box (where they would strike through its text); box
// colours follow selection and hover.
TEST_F(OptionControlsTest, ChainDrawsItsLinksAndBoxes) {
    auto* chain = new GOptionsChain("size", screen_.get(), {100, 100, 999, 999}, kThree, 3);
    chain->SetSelected(2);
    gui_.Move(110, 108);  // over box 0
    gui_.Frame(0.01f);
    guiVertexBuffer* line = chain->Line();
    // Boxes 100..140, 148..188, 196..236: links 140..148 and 188..196.
    ASSERT_EQ(line->mVtxCnt, 4);
    const float xs[] = {140, 148, 188, 196};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(line->Vertices[v].x, xs[v]) << v;
        EXPECT_EQ(line->Vertices[v].y, 108) << v;
        EXPECT_EQ(line->Vertices[v].color, OptionColors::EdgeNormal) << v;
    }
    EXPECT_EQ(line->mBlend, 66u);
    for (int v = 0; v + 1 < 4; v += 2)
        for (int i = 0; i < 3; ++i) {
            const float bx1 = 100 + chain->BoxRect(i).x1, bx2 = 100 + chain->BoxRect(i).x2;
            const float lo = std::min(line->Vertices[v].x, line->Vertices[v + 1].x);
            const float hi = std::max(line->Vertices[v].x, line->Vertices[v + 1].x);
            EXPECT_FALSE(lo < bx2 && hi > bx1) << "link " << v / 2 << " crosses box " << i;
        }
    using namespace OptionColors;
    const uint32_t edges[] = {EdgeHighlight, EdgeNormal, EdgeHighlight};
    const uint32_t fills[] = {FillNormal, FillNormal, FillHighlight};
    const uint32_t texts[] = {TextNormal, TextNormal, TextHighlight};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chain->Box(i)->Outline()->Vertices[0].color, edges[i]) << i;
        EXPECT_EQ(chain->Box(i)->Fill()->Vertices[0].color, fills[i]) << i;
        EXPECT_EQ(chain->Texts()->At(i)->Vertices[0].color, texts[i]) << i;
    }
}

// ---------------------------------------------------------------------------
// GOptionSlider
// ---------------------------------------------------------------------------

// The screen's own settings move the slider silently; the user's drag is
// reported.
TEST_F(OptionControlsTest, SliderReportsDragsButNotSettings) {
    auto* s = new GOptionSlider("music", screen_.get(), {100, 400, 300, 450});
    EXPECT_EQ(s->Rect().y2, 411);
    guiQuarnScrollBar* bar = s->Slider();
    ASSERT_NE(bar, nullptr);
    EXPECT_STREQ(bar->Name(), "slider");
    EXPECT_EQ(bar->Parent(), s);
    EXPECT_EQ(bar->Type(), GuiBarSliderTrack);
    EXPECT_EQ(bar->Rect().x1, 2);
    EXPECT_EQ(bar->Rect().x2, 198);
    EXPECT_EQ(bar->Range(), 1.0f);
    EXPECT_EQ(s->Value(), 0.0f);
    EXPECT_TRUE(screen_->Take().empty());

    for (float v : {0.5f, 1.0f, 0.25f}) {
        s->SetValue(v);
        EXPECT_FLOAT_EQ(s->Value(), v);
    }
    EXPECT_TRUE(screen_->Take().empty());
    EXPECT_FALSE(s->Updating());

    // Drag the thumb from the left end to the right.
    s->SetValue(0);
    gui_.Move(106, 405);
    gui_.LeftDown();
    gui_.Move(200, 405);
    gui_.LeftUp();
    EXPECT_GT(s->Value(), 0.3f);
    const std::vector<std::string> sent = screen_->Take();
    ASSERT_FALSE(sent.empty());
    for (const std::string& m : sent) EXPECT_EQ(m, "SliderMoved music 0");
}

// Two end ticks joined at mid-height: (x1, y1 + 4)-(x1, y2), (x1, m)-(x2, m),
// (x2, y1 + 4)-(x2, y2), as one polyline.
TEST_F(OptionControlsTest, SliderTrackIsABracket) {
    auto* s = new GOptionSlider("music", screen_.get(), {100, 400, 300, 450});
    gui_.Frame(0.01f);
    guiVertexBuffer* t = s->Track();
    ASSERT_EQ(t->mVtxCnt, 10);
    const float m = (404 + 411) / 2.0f;
    const float want[10][2] = {{100, 404}, {100, 411}, {100, 411}, {100, m},   {100, m},
                               {300, m},   {300, m},   {300, 404}, {300, 404}, {300, 411}};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(t->Vertices[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(t->Vertices[i].y, want[i][1]) << i;
    }
    EXPECT_EQ(t->Vertices[0].color, OptionColors::EdgeNormal);
    EXPECT_EQ(t->mBlend, 66u);
}

}  // namespace
