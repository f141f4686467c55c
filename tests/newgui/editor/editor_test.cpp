// The text editor: typing and editing keys, character sets, masks, hints,
// validity and its colours, the visible range of a single line, multi-line
// limits, focus and blink, notify keys and over-long texts.

#include <memory>
#include <string>

#include "basic/core/common.h"
#include "newgui/editor/guieditor.h"
#include "newgui/fontfixture.h"
#include "newgui/guifixture.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"

using ::testing::ElementsAre;

namespace {

// Listener that logs the editor's notifications and may take EditorKey.
class EditorListener : public TraceControl {
public:
    using TraceControl::TraceControl;
    bool OnNotify(guiControl*, int32_t code, intptr_t data) override {
        if (code == EditorFocusGained) Trace().push_back("gained");
        else if (code == EditorFocusLost) Trace().push_back("lost");
        else if (code == EditorTextChanged) Trace().push_back("changed");
        else if (code == EditorKey) {
            Trace().push_back("key " + std::to_string(reinterpret_cast<const EditorKeyEvent*>(data)->Key));
            return takeKeys;
        }
        return true;
    }
    bool takeKeys = false;
};

// Glyph advances of the test font: 3 + c % 3 ('a' 4, 'b' 5, 'c' 3, '*' 3);
// cell height 10, line height 8.
class GuiEditorTest : public GuiScreenTest {
protected:
    void SetUp() override {
        GuiScreenTest::SetUp();
        data_ = fontfix::MakePages(1);
        font_ = std::make_unique<guiFont>(nullptr, reinterpret_cast<const uint8_t*>(data_.data()), data_.size(), 1.0f);
        listener_ = new EditorListener("listener", nullptr, {0, 0, 1, 1});
        screen_->Controls().Add(listener_);
        style_ = DefaultGuiStyle;
        style_.Font = font_.get();
        style_.MaxLength = 8;
    }
    void TearDown() override {
        SetLanguageCodePage(0);
        GuiScreenTest::TearDown();
    }
    // An editor at (100,300) of the given width and 20 px high: its text
    // area starts at x 102 and is width - 4 wide.
    guiEditor* Make(float width = 100) {
        editor_ = new guiEditor(style_, "edit", nullptr, {100, 300, 100 + width, 320}, listener_);
        screen_->Controls().BringToFront(editor_);
        return editor_;
    }
    void Focus() {
        gui_.Move(int(editor_->AbsRect().x1) + 1, 310);
        gui_.LeftDown();
        gui_.LeftUp();
    }
    // Types a script: '<' Left, '>' Right, '^' Home, '$' End, '#' Backspace,
    // '~' Delete, '|' Enter; other characters are typed.
    void Type(const char* script) {
        for (const char* p = script; *p; ++p) {
            switch (*p) {
            case '<': gui_.KeyDown(37); break;
            case '>': gui_.KeyDown(39); break;
            case '^': gui_.KeyDown(36); break;
            case '$': gui_.KeyDown(35); break;
            case '#': gui_.KeyDown(8); break;
            case '~': gui_.KeyDown(46); break;
            case '|': gui_.KeyDown(13); break;
            default: gui_.Char(uint8_t(*p)); break;
            }
        }
    }
    std::string data_;
    std::unique_ptr<guiFont> font_;
    EditorListener* listener_ = nullptr;
    GuiStyleDesc style_;
    guiEditor* editor_ = nullptr;
};

struct TypingCase {
    const char* name;
    int maxLength;
    int minLength;
    bool upper;
    int charset;
    char mask;
    const char* script;
    const char* text;
    int caret;
    const char* display;
    bool valid;
};

class GuiEditorTypingTest : public GuiEditorTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(GuiEditorTypingTest, TypesAndEdits) {
    const TypingCase& c = GetParam();
    style_.MaxLength = c.maxLength;
    style_.MinLength = c.minLength;
    style_.UpperCase = c.upper;
    Make();
    editor_->SetCharset(c.charset);
    editor_->mMask = c.mask;
    Focus();
    Type(c.script);
    EXPECT_STREQ(editor_->Text().c_str(), c.text) << c.name;
    EXPECT_EQ(editor_->Caret(), c.caret) << c.name;
    EXPECT_STREQ(editor_->DisplayText().c_str(), c.display) << c.name;
    EXPECT_EQ(editor_->IsValid(), c.valid) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuiEditorTypingTest,
    ::testing::Values(TypingCase{"mask over abc", 8, 0, false, 7, '*', "abc", "abc", 3, "***", true},
                      TypingCase{"minimum 3 with ab", 8, 3, false, 7, 0, "ab", "ab", 2, "ab", false},
                      TypingCase{"minimum 3 reached", 8, 3, false, 7, 0, "abc", "abc", 3, "abc", true},
                      TypingCase{"full editor ignores typing", 3, 0, false, 7, 0, "abcd", "abc", 3, "abc", true},
                      TypingCase{"upper case stores upper", 8, 0, true, 2, 0, "aB z", "AB Z", 4, "AB Z", true},
                      TypingCase{"letters both cases, no digits", 8, 0, false, 2, 0, "aB1_", "aB_", 3, "aB_", true},
                      TypingCase{"digits only", 8, 0, false, 5, 0, "1a-2.", "12", 2, "12", true},
                      TypingCase{"numbers", 8, 0, false, 6, 0, "-1a.5", "-1.5", 4, "-1.5", true},
                      TypingCase{"charset none", 8, 0, false, 0, 0, "ab1", "", 0, "", true},
                      TypingCase{"Home, Backspace at 0, End", 8, 0, false, 7, 0, "abc^#x$y", "xabcy", 5, "xabcy", true},
                      TypingCase{"Left at 0, Delete, Delete at the end", 8, 0, false, 7, 0, "ab<<<~$~", "b", 1, "b",
                                 true},
                      TypingCase{"Backspace inside", 8, 0, false, 7, 0, "abcd<<#", "acd", 1, "acd", true},
                      TypingCase{"Right stops at the end", 8, 0, false, 7, 0, "ab<>>>z", "abz", 3, "abz", true},
                      TypingCase{"Enter adds nothing to one line", 8, 0, false, 7, 0, "a|b", "ab", 2, "ab", true}));

// Keys and whether they count as handled: Left at 0 and Delete at the end
// are handled without a change; Up, Down and Enter only in multi-line
// editors; other keys never.
TEST_F(GuiEditorTest, KeysHandled) {
    struct KeyCase {
        bool multi;
        uint8_t key;
        bool handled;
    };
    const KeyCase cases[] = {{false, 37, true}, {false, 46, true}, {false, 38, false}, {false, 40, false},
                             {false, 13, false}, {false, 65, false}, {true, 38, true},  {true, 40, true},
                             {true, 13, true},   {true, 37, true},   {true, 65, false}};
    for (const KeyCase& k : cases) {
        style_.MultiLine = k.multi;
        guiEditor e(style_, "k", nullptr, {0, 0, 100, 40}, nullptr);
        e.SetCaret(0);
        EXPECT_EQ(e.HandleMessage(GuiMsgMakeDown(0, k.key)), k.handled) << int(k.key) << " multi " << k.multi;
        EXPECT_EQ(e.Caret(), k.multi && k.key == 13 ? 1 : 0);
    }
}

// Hint mode counts as valid and shows the hint; invalid content uses the
// invalid colours, focused or not; disabled editors use the disabled ones.
TEST_F(GuiEditorTest, ValidityChoosesTheColours) {
    style_.MinLength = 3;
    Make();
    editor_->SetText("ab");
    editor_->Rebuild();
    EXPECT_EQ(editor_->CurrentFrameColor(), style_.InvalidFrameColors[0]);
    EXPECT_EQ(editor_->CurrentBackColor(), style_.InvalidBackColors[0]);
    EXPECT_EQ(editor_->CurrentTextColor(), style_.InvalidTextColors[0]);
    Focus();
    editor_->Rebuild();
    EXPECT_EQ(editor_->CurrentFrameColor(), style_.InvalidFrameColors[2]);
    EXPECT_EQ(editor_->CurrentBackColor(), style_.InvalidBackColors[1]);
    editor_->SetHint("name");
    editor_->ShowHint(true);
    EXPECT_TRUE(editor_->IsValid());
    EXPECT_STREQ(editor_->DisplayText().c_str(), "name");
    EXPECT_EQ(editor_->Caret(), 0);
    editor_->Rebuild();
    EXPECT_EQ(editor_->CurrentFrameColor(), style_.FrameColors[2]);
    EXPECT_EQ(editor_->CurrentBackColor(), style_.BackColors[2]);
    editor_->ShowHint(false);
    EXPECT_EQ(editor_->Caret(), 2);
    editor_->SetEnabled(false);
    editor_->Rebuild();
    EXPECT_EQ(editor_->CurrentFrameColor(), style_.FrameColors[3]);
    EXPECT_EQ(editor_->CurrentTextColor(), style_.TextColors[2]);
}

// The space rules and the non-blank rule (an empty text is blank).
TEST_F(GuiEditorTest, SpaceRules) {
    struct SpaceCase {
        const char* text;
        bool nonBlank, noLeading, noTrailing;
        bool valid;
    };
    const SpaceCase cases[] = {{"", true, false, false, false},   {"   ", true, false, false, false},
                               {" a ", true, false, false, true},  {" a", false, true, false, false},
                               {"a ", false, false, true, false},  {"a b", false, true, true, true},
                               {"   ", false, false, false, true}};
    Make();
    for (const SpaceCase& c : cases) {
        editor_->mRequireNonBlank = c.nonBlank;
        editor_->mNoLeadingSpace = c.noLeading;
        editor_->mNoTrailingSpace = c.noTrailing;
        editor_->SetText(c.text);
        EXPECT_EQ(editor_->IsValid(), c.valid) << '"' << c.text << '"';
    }
}

// The caret of a password editor is measured over the masked text.
TEST_F(GuiEditorTest, MaskedCaretIsMeasuredOverTheMask) {
    Make();
    editor_->mMask = '*';
    Focus();
    Type("abc");
    editor_->Rebuild();
    EXPECT_FLOAT_EQ(editor_->CaretX(), 102 + 9);  // three '*' of 3 px, not a b c (12 px)
    EXPECT_EQ(editor_->TextBuffer()->mVtxCnt, 12);
}

// A narrow line shows the end of a long text, follows the caret home and
// back to the end.
TEST_F(GuiEditorTest, VisibleRangeFollowsTheCaret) {
    style_.MaxLength = 20;
    Make(24);  // 20 px of text area
    editor_->SetText("abcabcabc");  // 36 px
    EXPECT_EQ(editor_->FirstVisible(), 4);
    EXPECT_EQ(editor_->VisibleCount(), 5);
    Focus();
    Type("^");
    EXPECT_EQ(editor_->FirstVisible(), 0);
    EXPECT_EQ(editor_->VisibleCount(), 4);
    Type(">>>>>");
    EXPECT_EQ(editor_->FirstVisible(), 1);
    Type("$");
    EXPECT_EQ(editor_->FirstVisible(), 4);
    editor_->Rebuild();
    EXPECT_EQ(editor_->TextBuffer()->mVtxCnt, 5 * 4);
}

// Focus changes and text changes reach the listener; the caret blinks
// while focused; notify keys go to the listener first.
TEST_F(GuiEditorTest, FocusBlinkAndNotifyKeys) {
    Make();
    Take();
    Focus();
    EXPECT_TRUE(editor_->CaretShown());
    guiScreen::UpdateGuiScreen(0.3f);
    EXPECT_TRUE(editor_->CaretShown());
    guiScreen::UpdateGuiScreen(0.3f);
    EXPECT_FALSE(editor_->CaretShown());
    guiScreen::UpdateGuiScreen(0.5f);
    EXPECT_TRUE(editor_->CaretShown());
    Type("a");
    editor_->SetNotifyKeys(13, 27);
    Type("|");  // offered, not taken: Enter is then not handled by one line
    listener_->takeKeys = true;
    gui_.KeyDown(27);
    gui_.Move(700, 500);
    gui_.LeftDown();
    EXPECT_THAT(Take(), ElementsAre("gained", "changed", "key 13", "key 27", "lost"));
    EXPECT_FALSE(editor_->CaretShown());
}

// Derived editors veto edits; a vetoed edit changes nothing.
TEST_F(GuiEditorTest, AcceptTextVetoes) {
    class NoZ : public guiEditor {
    public:
        using guiEditor::guiEditor;
        bool AcceptText(const my_string& t) override { return std::string(t.c_str()).find('z') == std::string::npos; }
    };
    NoZ e(style_, "noz", nullptr, {0, 0, 100, 20}, nullptr);
    for (char c : std::string("azb")) e.InsertChar(uint8_t(c));
    EXPECT_STREQ(e.Text().c_str(), "ab");
    EXPECT_EQ(e.Caret(), 2);
}

// Upper-casing follows the text table's language: German upper-cases its
// own letters of the code page too.
TEST_F(GuiEditorTest, UpperCaseByLanguage) {
    style_.UpperCase = true;
    Make();
    SetLanguageCodePage(1);
    editor_->InsertChar(0xE4);  // a with diaeresis in code page 1252
    editor_->InsertChar('x');
    EXPECT_EQ(uint8_t(editor_->Text().c_str()[0]), 0xC4);
    EXPECT_EQ(editor_->Text().c_str()[1], 'X');
    editor_->SetText("\xF6k");
    EXPECT_STREQ(editor_->Text().c_str(), "\xD6K");
}

// Multi-line: Enter breaks the line, text that would pass the box's height
// is refused, and an over-long SetText is cut to the maximum length.
TEST_F(GuiEditorTest, MultiLineLimits) {
    style_.MultiLine = true;
    style_.MaxLength = 20;
    Make();  // text area 96 x 16: two lines of 8 px
    Focus();
    Type("a|b|c");
    EXPECT_STREQ(editor_->Text().c_str(), "a\nbc");
    editor_->Rebuild();
    EXPECT_FLOAT_EQ(editor_->CaretX(), 102 + 5 + 3);
    editor_->SetText(std::string(300, 'w').c_str());
    EXPECT_EQ(editor_->Text().Length, 20);
    EXPECT_EQ(editor_->Caret(), 20);
    editor_->Rebuild();  // lays out every caret position: within the array
    editor_->SetHint(std::string(40, 'h').c_str());
    editor_->ShowHint(true);
    editor_->Rebuild();
    EXPECT_EQ(editor_->TextBuffer()->mVtxCnt, 40 * 4);  // the hint, all of it, within its positions
}

}  // namespace
