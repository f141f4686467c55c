// The option rows: the combo box stepping through its choices and telling
// its owner screen and listener, the check box toggling (not when disabled),
// and the value editors' three kinds (numeric ranges with validation and
// focus-loss values, the check box that switches a row off, the "%" inset,
// SetValue limits, text and multi-line rows) with their layout by the
// option-row pictures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "gui/guiharness.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/drawing/texfix.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/values/uniformfont.h"
#include "newgui/values/gvalues.h"
#include "support/tempdir.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

std::vector<std::string>& Reports() {
    static std::vector<std::string> r;
    return r;
}

std::string CodeName(int32_t code) {
    if (code == ValueChanged) return "ValueChanged";
    if (code == ComboChanged) return "ComboChanged";
    return "code " + std::to_string(code);
}

// The rows' owner screen: logs what the rows tell it and the notifications
// it hears as their listener.
class OwnerScreen : public guiScreen, public GValueOwner {
public:
    OwnerScreen(guiMessageSource* source, const GuiStyleDesc& style) : guiScreen(source, "Values"), style_(style) {}
    guiScreen* ValueScreen() override { return this; }
    const GuiStyleDesc& ValueStyle() override { return style_; }
    void OnComboChanged(guiControl* c) override { Reports().push_back(std::string("owner combo ") + c->Name()); }
    void OnValueEditorChanged(guiControl* e) override {
        Reports().push_back(std::string("owner editor ") + e->Name());
    }
    bool OnNotify(guiControl* sender, int32_t code, intptr_t) override {
        Reports().push_back("screen " + CodeName(code) + " " + sender->Name());
        return true;
    }

private:
    GuiStyleDesc style_;
};

// A parent control that logs the notifications it hears.
class ListeningPanel : public guiControl {
public:
    ListeningPanel(const char* name, const guiRect& r) : guiControl(name, nullptr, r, nullptr) {}
    bool OnNotify(guiControl* sender, int32_t code, intptr_t) override {
        Reports().push_back("panel " + CodeName(code) + " " + sender->Name());
        return true;
    }
};

struct Named {
    const char* name;
    int w, h, sw, sh;
};
// Every picture a different size, so that a piece sized from the wrong one
// shows. The tile's picture is 20 high on a 32-high surface.
const Named kRowTextures[] = {
    {"GUI\\MP\\GameOptions\\OptionLeft", 8, 20, 0, 0},
    {"GUI\\MP\\GameOptions\\OptionLeftHov", 8, 20, 0, 0},
    {"GUI\\MP\\GameOptions\\OptionTile", 16, 20, 16, 32},
    {"GUI\\MP\\GameOptions\\OptionTileHov", 16, 20, 16, 32},
    {"GUI\\MP\\GameOptions\\OptionRightEq", 6, 20, 0, 0},
    {"GUI\\MP\\GameOptions\\OptionRightEqHov", 6, 20, 0, 0},
    {"GUI\\MP\\GameOptions\\ArrowUpDown", 10, 8, 0, 0},
    {"GUI\\IconSucc", 12, 12, 0, 0},
    {"GUI\\IconFail", 14, 10, 0, 0},
};

class ValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gui_.Start(false, 800, 600));
        tex_ = std::make_unique<texfix::Textures>(&gui_.Space());
        for (const Named& n : kRowTextures) ASSERT_NE(tex_->Add(n.name, n.w, n.h, n.sw, n.sh), nullptr) << n.name;
        savedSmall_ = GuiFontSmall;
        GuiFontSmall = font_.Get();
        GuiStyleDesc style = DefaultGuiStyle;
        style.Font = font_.Get();
        MouseDefs.Clear();
        MouseDefs.Add(MouseDef{});
        screen_ = std::make_unique<OwnerScreen>(&gui_.Source(), style);
        screen_->Show(false);
        screen_->SetCursor(0);
        Reports().clear();
    }
    void TearDown() override {
        screen_.reset();
        GuiFontSmall = savedSmall_;
        MouseDefs.Clear();
        tex_.reset();
        gui_.Stop();
        Reports().clear();
    }
    std::vector<std::string> Take() {
        std::vector<std::string> r = Reports();
        Reports().clear();
        return r;
    }
    void Click(float x, float y) {
        gui_.Move(int(x), int(y));
        gui_.LeftDown();
        gui_.LeftUp();
    }
    // A click on the screen's empty corner: the focus goes.
    void ClickAway() { Click(790, 590); }
    void Type(const char* text) {
        for (const char* p = text; *p; ++p) {
            if (*p == '#') gui_.KeyDown(8);
            else gui_.Char(uint8_t(*p));
        }
    }
    DTexture* Tex(const char* name) { return DTexture::GetTexture(&gui_.Space(), name); }
    // The leftmost and rightmost x of a buffer's vertices.
    static float MinX(const guiVertexBuffer* b) {
        float x = 1e9f;
        for (int i = 0; i < b->mVtxCnt; ++i) x = std::min(x, b->Vertices[i].x);
        return x;
    }
    static float MaxX(const guiVertexBuffer* b) {
        float x = -1e9f;
        for (int i = 0; i < b->mVtxCnt; ++i) x = std::max(x, b->Vertices[i].x);
        return x;
    }
    static float MinY(const guiVertexBuffer* b) {
        float y = 1e9f;
        for (int i = 0; i < b->mVtxCnt; ++i) y = std::min(y, b->Vertices[i].y);
        return y;
    }

    quarn::test::GuiHarness gui_;
    std::unique_ptr<texfix::Textures> tex_;
    rowfix::UniformFont font_;
    guiFont* savedSmall_ = nullptr;
    std::unique_ptr<OwnerScreen> screen_;
};

// ---------------------------------------------------------------------------
// GComboBox
// ---------------------------------------------------------------------------

// OFF/ON: each left click or double click steps to the other choice and
// tells the owner screen, then the listener; a right click and a click on
// a disabled row do nothing.
TEST_F(ValuesTest, ComboAlternatesItsChoicesAndReportsEachStep) {
    auto* combo = new GComboBox(60, screen_.get(), {100, 100, 300, 130}, "Music", nullptr);
    combo->AddItem("OFF");
    combo->AddItem("ON");
    EXPECT_EQ(combo->Container(), &screen_->Controls());
    EXPECT_EQ(combo->Listener(), screen_.get());
    const std::string name = combo->Name();
    const std::vector<std::string> step = {"owner combo " + name, "screen ComboChanged " + name};
    gui_.Move(250, 110);

    struct Step {
        const char* what;
        std::function<void()> act;
        int current;
        int reports;  // steps reported
    };
    const Step steps[] = {
        {"left click", [&] { gui_.LeftDown(); gui_.LeftUp(); }, 1, 1},
        {"left click again", [&] { gui_.LeftDown(); gui_.LeftUp(); }, 0, 1},
        {"double click (down, up, double, up)",
         [&] {
             gui_.LeftDown();
             gui_.LeftUp();
             gui_.Send(WM_LBUTTONDBLCLK);
             gui_.LeftUp();
         },
         0, 2},
        {"right click", [&] { gui_.RightDown(); }, 0, 0},
        {"left click when disabled",
         [&] {
             combo->SetEnabled(false);
             gui_.LeftDown();
             gui_.LeftUp();
             combo->SetEnabled(true);
         },
         0, 0},
        {"double click alone", [&] { gui_.Send(WM_LBUTTONDBLCLK); }, 1, 1},
    };
    for (const Step& s : steps) {
        Take();
        s.act();
        EXPECT_EQ(combo->Current(), s.current) << s.what;
        std::vector<std::string> want;
        for (int i = 0; i < s.reports; ++i) want.insert(want.end(), step.begin(), step.end());
        EXPECT_EQ(Take(), want) << s.what;
    }
}

// With a parent the row is the parent's child and its listener; the owner
// screen still hears each change. Names come from one counter.
TEST_F(ValuesTest, ComboUnderAParentTellsTheParentAndTheOwner) {
    auto* panel = new ListeningPanel("panel", {50, 50, 450, 450});
    screen_->Controls().Add(panel);
    auto* a = new GComboBox(60, screen_.get(), {10, 10, 300, 40}, "Detail", panel);
    auto* b = new GComboBox(60, screen_.get(), {10, 50, 300, 80}, "Shadows", panel);
    EXPECT_EQ(a->Parent(), panel);
    EXPECT_EQ(a->Listener(), panel);
    EXPECT_EQ(screen_->Controls().Count(), 1);
    EXPECT_STRNE(a->Name(), b->Name());
    EXPECT_EQ(std::string(a->Name()).rfind("Combo", 0), 0u);
    a->AddItem("LOW");
    a->AddItem("HIGH");
    Click(150, 70);  // inside a: (60, 60) .. (350, 80)
    EXPECT_EQ(a->Current(), 1);
    EXPECT_THAT(Take(), ElementsAre(std::string("owner combo ") + a->Name(),
                                    std::string("panel ComboChanged ") + a->Name()));
}

// Ten choices at most: the eleventh is left out with a log line. A row with
// no choice ignores clicks (there is nothing to step to).
TEST_F(ValuesTest, ComboKeepsTenChoicesAndIgnoresClicksWithoutChoices) {
    quarn::test::TempDir dir;
    const std::string log = (dir.Path() / "values.log").string();
    LogSetPath(log.c_str());
    LogEnable(true);
    auto* full = new GComboBox(60, screen_.get(), {100, 100, 300, 130}, "Full", nullptr);
    for (int i = 0; i < 11; ++i) full->AddItem(("choice " + std::to_string(i)).c_str());
    LogSetPath("");
    EXPECT_EQ(full->Count(), 10);
    EXPECT_STREQ(full->Item(9), "choice 9");
    EXPECT_THAT(quarn::test::TempDir::Read(log), HasSubstr("\"choice 10\" is ignored"));

    auto* empty = new GComboBox(60, screen_.get(), {100, 200, 300, 230}, "Empty", nullptr);
    Take();
    Click(250, 210);
    gui_.Send(WM_LBUTTONDBLCLK);
    EXPECT_EQ(empty->Current(), 0);
    EXPECT_TRUE(Take().empty());
    gui_.Frame(0.01f);  // drawing a row without choices is fine too
    EXPECT_EQ(empty->ValueText()->mVtxCnt, 0);
}

// The row is as high as the left cap; the bar runs to the value box, the
// caption and value text are centred on the cap's height, the arrow sits at
// the right end; colours and pictures follow the state.
TEST_F(ValuesTest, ComboLaysOutItsBarValueBoxAndArrow) {
    auto* combo = new GComboBox(60, screen_.get(), {100, 100, 300, 130}, "Music", nullptr);
    combo->AddItem("OFF");
    EXPECT_EQ(combo->Rect().y2, 120);
    EXPECT_EQ(combo->AbsRect().y2, 120);

    struct Case {
        const char* state;
        bool enabled, hovered;
        const char* left;
        uint32_t bar, edge, fill, text;
    };
    using namespace ValueColors;
    const Case cases[] = {
        {"normal", true, false, "GUI\\MP\\GameOptions\\OptionLeft", 0xFFFFFFFFu, EdgeNormal, FillNormal, TextNormal},
        {"hovered", true, true, "GUI\\MP\\GameOptions\\OptionLeftHov", 0xFFFFFFFFu, EdgeHighlight, FillHighlight,
         TextHighlight},
        {"disabled", false, false, "GUI\\MP\\GameOptions\\OptionLeft", 0x80FFFFFFu, EdgeDisabled, FillDisabled,
         TextDisabled},
    };
    for (const Case& c : cases) {
        gui_.Move(c.hovered ? 250 : 700, c.hovered ? 110 : 500);
        combo->SetEnabled(c.enabled);
        EXPECT_EQ(combo->Hovered(), c.hovered) << c.state;
        gui_.Frame(0.01f);
        VertexBufferList& bar = *combo->Bar();
        ASSERT_EQ(bar.Count(), 3);
        EXPECT_EQ(bar.At(0)->mTexture, Tex(c.left)) << c.state;
        EXPECT_EQ(bar.At(0)->Vertices[0].color, c.bar) << c.state;
        // Left cap 100..108, tile 108..234 (to the right cap before the
        // value box at 240), right cap 234..240.
        EXPECT_EQ(MinX(bar.At(0)), 100);
        EXPECT_EQ(MaxX(bar.At(0)), 108);
        EXPECT_EQ(MinX(bar.At(1)), 108);
        EXPECT_EQ(MaxX(bar.At(1)), 234);
        EXPECT_FLOAT_EQ(bar.At(1)->Vertices[2].v, 20.0f / 32.0f);
        EXPECT_EQ(MinX(bar.At(2)), 234);
        EXPECT_EQ(MaxX(bar.At(2)), 240);
        const guiRect box = combo->ValueBox()->Rect();
        EXPECT_EQ(box.x1, 240);
        EXPECT_EQ(box.y1, 100);
        EXPECT_EQ(box.x2, 300);
        EXPECT_EQ(box.y2, 120);
        EXPECT_EQ(combo->ValueBox()->Fill()->Vertices[0].color, c.fill) << c.state;
        EXPECT_EQ(combo->ValueBox()->Outline()->Vertices[0].color, c.edge) << c.state;
        // Caption at x 106, value at 244, both at y 110 - 8 / 2 = 106.
        EXPECT_EQ(MinX(combo->CaptionText()), 106);
        EXPECT_EQ(MinY(combo->CaptionText()), 106);
        EXPECT_EQ(combo->CaptionText()->Vertices[0].color, c.bar) << c.state;
        EXPECT_EQ(MinX(combo->ValueText()), 244);
        EXPECT_EQ(MinY(combo->ValueText()), 106);
        EXPECT_EQ(combo->ValueText()->Vertices[0].color, c.text) << c.state;
        // Arrow 10 x 8 at (300 - 2 - 10, 110 - 4).
        EXPECT_EQ(MinX(combo->ArrowQuad()), 288);
        EXPECT_EQ(MinY(combo->ArrowQuad()), 106);
        EXPECT_EQ(combo->ArrowQuad()->Vertices[0].color, c.text) << c.state;
        EXPECT_EQ(combo->ArrowQuad()->mBlend, 69u);
    }
}

TEST_F(ValuesTest, SetCurrentShowsAChoiceWithoutReporting) {
    auto* combo = new GComboBox(60, screen_.get(), {100, 100, 300, 130}, "Music", nullptr);
    for (const char* c : {"LOW", "MEDIUM", "HIGH"}) combo->AddItem(c);
    Take();
    const std::pair<int, int> cases[] = {{2, 2}, {7, 2}, {-1, 0}, {1, 1}};
    for (auto [set, shown] : cases) {
        combo->SetCurrent(set);
        EXPECT_EQ(combo->Current(), shown) << set;
    }
    EXPECT_TRUE(Take().empty());
}

// ---------------------------------------------------------------------------
// GValueCheck
// ---------------------------------------------------------------------------

// Left click toggles and tells the listener; a right click is not taken; a
// disabled box swallows the left click without toggling.
TEST_F(ValuesTest, CheckBoxTogglesOnlyOnAnEnabledLeftClick) {
    struct Case {
        const char* what;
        bool enabled;
        uint8_t button;
        bool taken;
        bool checked;
        bool notified;
    };
    const Case cases[] = {
        {"left", true, 1, true, false, true},
        {"right", true, 2, false, true, false},
        {"left when disabled", false, 1, true, true, false},
    };
    float x = 100;
    for (const Case& c : cases) {
        auto* box = new GValueCheck({x, 100, x + 20, 120}, screen_.get(), nullptr);
        screen_->Controls().Add(box);
        x += 30;
        box->SetEnabled(c.enabled);
        Take();
        EXPECT_EQ(box->OnButtonDown({5, 5}, c.button, 0), c.taken) << c.what;
        EXPECT_EQ(box->Checked(), c.checked) << c.what;
        EXPECT_EQ(Take().size(), c.notified ? 1u : 0u) << c.what;
    }
    // Through the screen: a click toggles and names the box.
    auto* box = new GValueCheck({400, 100, 420, 120}, screen_.get(), nullptr);
    screen_->Controls().Add(box);
    Click(410, 110);
    EXPECT_FALSE(box->Checked());
    EXPECT_THAT(Take(), ElementsAre(std::string("screen ValueChanged ") + box->Name()));
}

// Tick in green when checked, cross in red when not, either in the disabled
// text colour when disabled; centred on the box, whose frame follows the
// pointer.
TEST_F(ValuesTest, CheckBoxDrawsTickOrCrossCentred) {
    auto* box = new GValueCheck({100, 100, 120, 120}, screen_.get(), nullptr);
    screen_->Controls().Add(box);
    using namespace ValueColors;
    struct Case {
        const char* state;
        bool checked, enabled, hovered;
        const char* icon;
        float left, top;  // 12 x 12 tick or 14 x 10 cross centred on (110, 110)
        uint32_t colour, edge, fill;
    };
    const Case cases[] = {
        {"checked", true, true, false, "GUI\\IconSucc", 104, 104, Tick, EdgeNormal, FillNormal},
        {"unchecked hovered", false, true, true, "GUI\\IconFail", 103, 105, Cross, EdgeHighlight, FillHighlight},
        {"checked disabled", true, false, false, "GUI\\IconSucc", 104, 104, TextDisabled, EdgeDisabled,
         FillDisabled},
        {"unchecked disabled", false, false, false, "GUI\\IconFail", 103, 105, TextDisabled, EdgeDisabled,
         FillDisabled},
    };
    for (const Case& c : cases) {
        gui_.Move(c.hovered ? 110 : 700, c.hovered ? 110 : 500);
        box->SetEnabled(c.enabled);
        box->SetChecked(c.checked);
        gui_.Frame(0.01f);
        EXPECT_EQ(box->IconBuffer()->mTexture, Tex(c.icon)) << c.state;
        EXPECT_EQ(MinX(box->IconBuffer()), c.left) << c.state;
        EXPECT_EQ(MinY(box->IconBuffer()), c.top) << c.state;
        EXPECT_EQ(box->IconBuffer()->Vertices[0].color, c.colour) << c.state;
        EXPECT_EQ(box->IconBuffer()->mBlend, 69u);
        EXPECT_EQ(box->FrameBox()->Outline()->Vertices[0].color, c.edge) << c.state;
        EXPECT_EQ(box->FrameBox()->Fill()->Vertices[0].color, c.fill) << c.state;
    }
}

// Every box gets a name of its own, so one parent holds several.
TEST_F(ValuesTest, CheckBoxesUnderOneParentHaveDistinctNames) {
    auto* panel = new ListeningPanel("panel", {50, 50, 450, 450});
    screen_->Controls().Add(panel);
    auto* a = new GValueCheck({0, 0, 20, 20}, panel, panel);
    auto* b = new GValueCheck({30, 0, 50, 20}, panel, panel);
    EXPECT_STRNE(a->Name(), b->Name());
    EXPECT_EQ(std::string(a->Name()).rfind("ValCheck", 0), 0u);
    EXPECT_EQ(panel->Children().Count(), 2);
    EXPECT_TRUE(a->Checked());
    EXPECT_TRUE(b->Checked());
}

// ---------------------------------------------------------------------------
// GValueEditor
// ---------------------------------------------------------------------------

// A 2..12 row with a check box: unchecking disables the row and shows its
// empty hint, and the row no longer blocks its form whatever it holds;
// checking it again shows the number and validates it again.
TEST_F(ValuesTest, CheckBoxSwitchesANumericRowOffAndOn) {
    auto* row = new GValueEditor(50, screen_.get(), {100, 200, 300, 220}, "Players", 2, 12, false, true, nullptr);
    GValueCheck* box = row->CheckBox();
    ASSERT_NE(box, nullptr);
    // The box is the square at the row's right end, above the row.
    EXPECT_EQ(box->Rect().x1, 280);
    EXPECT_EQ(box->Rect().y1, 200);
    EXPECT_EQ(box->Rect().x2, 300);
    EXPECT_EQ(box->Rect().y2, 220);
    EXPECT_EQ(screen_->Controls().Head(), box);
    EXPECT_EQ(box->NextSibling(), row);
    EXPECT_EQ(box->Listener(), row);
    EXPECT_EQ(row->Style().FrameInsets[2], 22);
    EXPECT_STREQ(row->Text().c_str(), "2");
    EXPECT_EQ(row->Value(), 2);

    Click(290, 210);
    EXPECT_FALSE(box->Checked());
    EXPECT_FALSE(row->Enabled());
    EXPECT_TRUE(row->HintMode());
    EXPECT_STREQ(row->DisplayText().c_str(), "");
    for (const char* text : {"7", "99", ""}) {
        row->SetText(text);
        EXPECT_TRUE(row->CanEdit()) << text;
    }
    row->SetText("99");

    Click(290, 210);
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(row->Enabled());
    EXPECT_FALSE(row->HintMode());
    EXPECT_STREQ(row->DisplayText().c_str(), "99");
    EXPECT_FALSE(row->IsValid());
    EXPECT_FALSE(row->CanEdit());
    row->SetText("12");
    EXPECT_TRUE(row->CanEdit());
    // A disabled row never blocks its form either.
    row->SetText("1");
    EXPECT_FALSE(row->CanEdit());
    row->SetEnabled(false);
    EXPECT_TRUE(row->CanEdit());
}

// The check box of a row inside a parent takes the clicks on its square
// (it lies above the row), and both are the parent's children.
TEST_F(ValuesTest, CheckBoxOfARowInsideAParentTakesItsClicks) {
    auto* panel = new ListeningPanel("panel", {50, 50, 450, 450});
    screen_->Controls().Add(panel);
    auto* row = new GValueEditor(50, screen_.get(), {10, 10, 210, 30}, "Lives", 1, 9, false, true, panel);
    GValueCheck* box = row->CheckBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Parent(), panel);
    EXPECT_EQ(row->Parent(), panel);
    EXPECT_EQ(screen_->Controls().Count(), 1);
    Click(50 + 200, 50 + 20);  // inside the square (240 .. 260, 60 .. 80)
    EXPECT_FALSE(box->Checked());
    EXPECT_FALSE(row->Enabled());
}

// 1..65535 starts at "1" and takes at most five digits; losing the focus
// stores the number when it lies in the range and -1 otherwise.
TEST_F(ValuesTest, NumericRowTakesDigitsAndChecksTheRangeOnFocusLoss) {
    auto* row = new GValueEditor(80, screen_.get(), {100, 200, 300, 220}, "Port", 1, 65535, false, false, nullptr);
    EXPECT_STREQ(row->Text().c_str(), "1");
    EXPECT_EQ(row->Value(), 1);
    EXPECT_EQ(row->Style().MaxLength, 5);
    EXPECT_EQ(row->Style().FrameInsets[0], 120);
    EXPECT_EQ(row->CheckBox(), nullptr);

    struct Case {
        const char* typed;  // '#' is Backspace
        const char* text;
        int value;
        bool valid;
    };
    const Case cases[] = {
        {"#700001", "70000", -1, false},  // the sixth digit is refused
        {"#####", "", -1, false},
        {"6x5-5.35", "65535", 65535, true},  // only digits are taken
        {"#####0", "0", -1, false},
        {"#42", "42", 42, true},
    };
    for (const Case& c : cases) {
        Click(290, 210);
        ASSERT_TRUE(row->Focused()) << c.typed;
        Type(c.typed);
        EXPECT_STREQ(row->Text().c_str(), c.text) << c.typed;
        EXPECT_EQ(row->IsValid(), c.valid) << c.typed;
        ClickAway();
        EXPECT_FALSE(row->Focused());
        EXPECT_EQ(row->Value(), c.value) << c.typed;
    }
}

// With the "%" the text area ends before the sign (the right text inset is
// wider by the sign's width + 4), so typed digits never run under it.
TEST_F(ValuesTest, PercentSignNarrowsTheTextArea) {
    // Value box 36 wide: 36 - 2 - (2 + 8 + 4) = 20 pixels, two digits.
    auto* row = new GValueEditor(36, screen_.get(), {100, 200, 300, 220}, "Volume", 0, 100, true, false, nullptr);
    EXPECT_EQ(row->Style().TextInsets[2], 2 + 8 + 4);
    Click(290, 210);
    Type("#100");
    EXPECT_STREQ(row->Text().c_str(), "100");
    EXPECT_EQ(row->VisibleCount(), 2);
    gui_.Frame(0.01f);
    ASSERT_EQ(row->PercentText()->mVtxCnt, 4);
    // "%" right-aligned at 300 - 2; the digits end at 300 - 14 or before.
    EXPECT_EQ(MinX(row->PercentText()), 298 - 8);
    EXPECT_LE(MaxX(row->TextBuffer()), 286);
    EXPECT_LE(MaxX(row->TextBuffer()), MinX(row->PercentText()));

    // Without the sign the same box shows all three digits.
    auto* plain = new GValueEditor(36, screen_.get(), {100, 300, 300, 320}, "Volume", 0, 100, false, false, nullptr);
    Click(290, 310);
    Type("#100");
    EXPECT_EQ(plain->VisibleCount(), 3);
}

// SetValue keeps to the range and shows the number; the same value again
// changes nothing; each shown change reaches the owner screen.
TEST_F(ValuesTest, SetValueKeepsToTheRange) {
    auto* row = new GValueEditor(60, screen_.get(), {100, 200, 300, 220}, "Bots", 2, 12, false, false, nullptr);
    const std::string told = std::string("owner editor ") + row->Name();
    Take();
    struct Case {
        int set;
        const char* text;
        int value;
        size_t reports;
    };
    const Case cases[] = {{40, "12", 12, 1}, {12, "12", 12, 0}, {5, "5", 5, 1}, {-3, "2", 2, 1}};
    for (const Case& c : cases) {
        row->SetValue(c.set);
        EXPECT_STREQ(row->Text().c_str(), c.text) << c.set;
        EXPECT_EQ(row->Value(), c.value) << c.set;
        const std::vector<std::string> r = Take();
        EXPECT_EQ(r.size(), c.reports) << c.set;
        for (const std::string& s : r) EXPECT_EQ(s, told);
    }
}

// Typing reports every change to the owner screen and to nobody else.
TEST_F(ValuesTest, TextRowReportsOnlyToItsOwner) {
    auto* row = new GValueEditor(100, screen_.get(), {100, 200, 300, 220}, 8, 3, "Name", nullptr);
    EXPECT_EQ(row->Listener(), nullptr);
    EXPECT_EQ(row->Minimum(), 0);
    EXPECT_EQ(row->Maximum(), 0);
    EXPECT_EQ(row->Style().MaxLength, 8);
    EXPECT_EQ(std::string(row->Name()).rfind("ValueEditor", 0), 0u);
    Take();
    Click(290, 210);
    Type("ab");
    const std::string told = std::string("owner editor ") + row->Name();
    EXPECT_THAT(Take(), ElementsAre(told, told));
    // Validity is the editor's own (minimum length 3), and focus loss keeps
    // the value.
    EXPECT_FALSE(row->IsValid());
    Type("c");
    EXPECT_TRUE(row->IsValid());
    ClickAway();
    EXPECT_EQ(row->Value(), 0);
    // A text row's range is 0 .. 0 and its value 0: SetValue leaves its text.
    row->SetValue(5);
    EXPECT_STREQ(row->Text().c_str(), "abc");
}

// The multi-line box keeps the height it was given, takes up to 200
// characters of the printable set, ignores SetValue and lives at screen
// level.
TEST_F(ValuesTest, MultiLineBoxKeepsItsHeightAndTextSet) {
    auto* box = new GValueEditor(screen_.get(), {100, 100, 400, 300}, 200, "Description");
    EXPECT_EQ(box->Rect().y2, 300);
    EXPECT_EQ(box->Container(), &screen_->Controls());
    EXPECT_TRUE(box->MultiLineKind());
    EXPECT_TRUE(box->Style().MultiLine);
    EXPECT_EQ(box->Style().MaxLength, 200);
    EXPECT_EQ(box->Style().FrameInsets[0], 100);
    EXPECT_TRUE(box->Allowed('a'));
    EXPECT_TRUE(box->Allowed('?'));
    EXPECT_FALSE(box->Allowed(200));
    box->SetValue(7);
    EXPECT_STREQ(box->Text().c_str(), "");
    EXPECT_TRUE(box->IsValid());
}

// The editor rows draw the bar to the value box with the caption, in the
// hover pictures while focused or hovered.
TEST_F(ValuesTest, EditorRowBarFollowsHoverAndFocus) {
    auto* row = new GValueEditor(60, screen_.get(), {100, 200, 300, 230}, "Port", 1, 99, false, false, nullptr);
    EXPECT_EQ(row->Rect().y2, 220);
    struct Case {
        const char* state;
        std::function<void()> act;
        const char* tile;
    };
    const Case cases[] = {
        {"idle", [&] { gui_.Move(700, 500); }, "GUI\\MP\\GameOptions\\OptionTile"},
        {"hovered", [&] { gui_.Move(150, 210); }, "GUI\\MP\\GameOptions\\OptionTileHov"},
        {"focused, pointer away", [&] { Click(290, 210); gui_.Move(700, 500); }, "GUI\\MP\\GameOptions\\OptionTileHov"},
        {"focus lost", [&] { ClickAway(); }, "GUI\\MP\\GameOptions\\OptionTile"},
    };
    for (const Case& c : cases) {
        c.act();
        gui_.Frame(0.01f);
        ASSERT_EQ(row->Bar()->Count(), 3);
        EXPECT_EQ(row->Bar()->At(1)->mTexture, Tex(c.tile)) << c.state;
        EXPECT_EQ(MaxX(row->Bar()->At(2)), 240) << c.state;
        EXPECT_EQ(MinX(row->CaptionText()), 106) << c.state;
        EXPECT_EQ(MinY(row->CaptionText()), 206) << c.state;
    }
}

// A missing picture ends the program naming the field it was for.
TEST_F(ValuesTest, MissingPicturesNameTheirField) {
    tex_->Clear();
    EXPECT_EXIT(new GComboBox(60, screen_.get(), {0, 0, 200, 20}, "x", nullptr), ::testing::ExitedWithCode(3),
                "mTexLeft = Game->DS->GetTexture\\(\"GUI..MP..GameOptions..OptionLeft\"\\)");
    EXPECT_EXIT(new GValueCheck({0, 0, 20, 20}, nullptr, nullptr), ::testing::ExitedWithCode(3),
                "mTexCheckYes = Game->DS->GetTexture\\(\"GUI..IconSucc\"\\)");
}

}  // namespace
