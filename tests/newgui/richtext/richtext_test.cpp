// Rich text: markup, the aligned, justified and flow layouts, paragraphs
// with pictures, and marked-up texts from outside that are broken or name
// pictures they must not. Glyph quads are read back by character (the
// fixture font's u names it), position and colour.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "gui/guiharness.h"
#include "newgui/drawing/texfix.h"
#include "newgui/fontfixture.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guirichtext.h"
#include "support/tempdir.h"

namespace {

// Runs the rich text parser on short markup strings and compares the quads it emits with positions
// worked out by hand from the fixture fonts' advances. Parse fills the shared vertex buffer list,
// Glyphs flattens that list into one record per character quad, and Chars and Find search those
// records. Pictures share the same list and are told apart by having no indices. Parser messages
// go to a log file in a temporary directory, which the tests read back as text. The alignment is a
// global that has to be set before each parse.
struct Glyph {
    char c;
    float x, y, h;
    uint32_t colour;
};

// Colour entry i is 0xFF0000i0 + i, so a glyph's colour names its entry.
const uint32_t kColours[10] = {0xFF000000u, 0xFF000011u, 0xFF000022u, 0xFF000033u, 0xFF000044u,
                               0xFF000055u, 0xFF000066u, 0xFF000077u, 0xFF000088u, 0xFF000099u};

class GuiRichTextTest : public ::testing::Test {
protected:
    // The fonts are built from raw pointers into textData_ and headData_, so those strings must
    // not be changed while the fonts exist.
    void SetUp() override {
        ASSERT_TRUE(gui_.Start(false, 800, 600));
        tex_ = std::make_unique<texfix::Textures>(&gui_.Space());
        logPath_ = (dir_.Path() / "gui.log").string();
        LogSetPath(logPath_.c_str());
        LogEnable(true);
        // Text font: cell 10, line height 8, advances 3 + c % 3 (space 5).
        textData_ = fontfix::MakePages(1, 10, 1, 2);
        text_ = std::make_unique<guiFont>(nullptr, reinterpret_cast<const uint8_t*>(textData_.data()),
                                          textData_.size(), 1.0f);
        // Heading font: cell 20, line height 16.
        headData_ = fontfix::MakePages(1, 20, 1, 4);
        head_ = std::make_unique<guiFont>(nullptr, reinterpret_cast<const uint8_t*>(headData_.data()),
                                          headData_.size(), 1.0f);
    }
    // The buffers go before the textures they point to, and the textures before the harness whose
    // space they were created with. The alignment is global, so it is put back to justified to
    // keep one test's choice from reaching the next.
    void TearDown() override {
        list_.Clear();
        LogSetPath("");
        tex_.reset();
        gui_.Stop();
        ParagraphAlignment = GuiAlignJustified;
    }
    // Sets the alignment on every call because the parser puts it back to justified when it
    // returns. The tests call this repeatedly and expect list_ to hold only the latest text. The
    // result is the height the parser reports.
    float Parse(const char* text, int32_t align, float width, guiPoint at = {0, 0}, int tabs = 0,
                const float* stops = nullptr) {
        ParagraphAlignment = align;
        return ParseParagraphText(list_, at, width, text, "pics", head_.get(), text_.get(), kColours, tabs, stops);
    }
    // Each glyph takes four vertices, with the top left at v and the bottom right at v + 2, so h
    // is the height of the quad (10 for the text font) and not the line height of 8. A u of 97/256
    // reads back as 'a'; rounding keeps a small float error from naming the neighbouring
    // character.
    std::vector<Glyph> Glyphs() const {
        std::vector<Glyph> out;
        for (int i = 0; i < list_.Count(); ++i) {
            const guiVertexBuffer* b = list_.At(i);
            if (b->mIdxCnt == 0) continue;  // pictures
            for (int v = 0; v < b->mVtxCnt; v += 4)
                out.push_back({char(std::lround(b->Vertices[v].u * 256)), b->Vertices[v].x, b->Vertices[v].y,
                               b->Vertices[v + 2].y - b->Vertices[v].y, b->Vertices[v].color});
        }
        return out;
    }
    std::string Chars() const {
        std::string s;
        for (const Glyph& g : Glyphs()) s += g.c;
        return s;
    }
    // Returns the first match in drawing order, or null. The result lives in one static slot, so
    // the next successful Find overwrites it: copy the values out before comparing two glyphs.
    const Glyph* Find(char c) const {
        static Glyph found;
        for (const Glyph& g : Glyphs())
            if (g.c == c) return &(found = g);
        return nullptr;
    }
    std::string Log() const { return quarn::test::TempDir::Read(logPath_); }
    // Advances by one character after a match, so overlapping matches count too: "aa" occurs twice
    // in "aaa".
    static int Count(const std::string& hay, const std::string& needle) {
        int n = 0;
        for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
        return n;
    }

    quarn::test::GuiHarness gui_;
    quarn::test::TempDir dir_;
    std::unique_ptr<texfix::Textures> tex_;
    std::string logPath_;
    // Declared before the fonts so that it is destroyed after them, since members are destroyed in
    // reverse order.
    std::string textData_, headData_;
    std::unique_ptr<guiFont> text_, head_;
    VertexBufferList list_{true};
};

TEST_F(GuiRichTextTest, ColourEscapes) {
    struct Case {
        const char* text;
        std::string chars;
        std::vector<uint32_t> colours;
    };
    // A colour escape without a digit selects entry 0 and leaves the following character to be
    // drawn, which is why 'A' and 'q' appear in the output. The escape also works with a capital
    // C, a doubled backslash draws one, and a colour carries on across a line break.
    const Case cases[] = {
        {"\\cAb\\c2c", "Abc", {kColours[0], kColours[0], kColours[2]}},
        {"\\c7x\\cqy", "xqy", {kColours[7], kColours[0], kColours[0]}},
        {"\\C3d\\\\e", "d\\e", {kColours[3], kColours[3], kColours[3]}},
        {"\\c5a\\nb", "ab", {kColours[5], kColours[5]}},
    };
    for (int32_t align : {GuiAlignFlow, GuiAlignLeft, GuiAlignJustified}) {
        for (const Case& c : cases) {
            Parse(c.text, align, 300);
            SCOPED_TRACE(std::string(c.text) + " alignment " + std::to_string(align));
            EXPECT_EQ(Chars(), c.chars);
            const std::vector<Glyph> g = Glyphs();
            // Must stop the test on a mismatch, because the loop below indexes both vectors by the
            // same i.
            ASSERT_EQ(g.size(), c.colours.size());
            for (size_t i = 0; i < g.size(); ++i) EXPECT_EQ(g[i].colour, c.colours[i]) << i;
        }
    }
}

TEST_F(GuiRichTextTest, TwoSpacesAreOneGapAlignedAndTwoAdvancesInFlow) {
    // 'a' 4, 'b' 5 wide; a space advances 5.
    Parse("ab  cd", GuiAlignLeft, 300);
    EXPECT_EQ(Find('c')->x, 4 + 5 + 5);
    Parse("ab  cd", GuiAlignFlow, 300);
    EXPECT_EQ(Find('c')->x, 4 + 5 + 5 + 5);
    // Centred and right lines sit in the remaining room.
    Parse("ab", GuiAlignCentre, 100);
    // The line is 9 wide, so 91 pixels remain; half is 45.5, which rounds up to 46.
    EXPECT_EQ(Find('a')->x, std::floor(0.5f + (100 - 9) * 0.5f));
    Parse("ab", GuiAlignRight, 100);
    EXPECT_EQ(Find('a')->x, 91);
}

TEST_F(GuiRichTextTest, JustifiedLinesStretchButTheLastKeepsTheNormalGap) {
    // Words 8 (aa), 10 (bb), 6 (cc), 8 (dd) wide in 30: "aa bb" / "cc dd".
    Parse("aa bb cc dd", GuiAlignJustified, 30);
    const std::vector<Glyph> g = Glyphs();
    ASSERT_EQ(g.size(), 8u);
    // "aa" and "bb" take 18 of the 30 pixels. The single gap gets the rest less one pixel, 11
    // instead of the normal 5, so "bb" starts at 19 and the line ends at 29.
    EXPECT_EQ(g[2].x, 8 + std::floor(30 - 1 - 18 + 0.5f)) << "first line stretched";
    EXPECT_EQ(g[2].y, 0);
    EXPECT_EQ(g[4].y, 8) << "cc on the second line";
    EXPECT_EQ(g[6].x, 6 + 5) << "last line of the run: normal gap";
    // A line ending at a line break also keeps the normal gap.
    Parse("aa bb\\ncc", GuiAlignJustified, 100);
    EXPECT_EQ(Find('b')->x, 8 + 5);
    EXPECT_EQ(Find('c')->y, 8);
}

TEST_F(GuiRichTextTest, ParagraphStartsSixPixelsBelowATallerPicture) {
    DTexture* pic = tex_->Add("pics\\tall", 40, 40);
    // The picture covers y 20 to 60 while the text line ends at 28, so the lower edge of the
    // picture decides where the next paragraph starts.
    const float h = Parse("\\p{tall}ab\\p{}cd", GuiAlignLeft, 200, {10, 20});
    ASSERT_GE(list_.Count(), 1);
    const guiVertexBuffer* picture = list_.At(0);
    EXPECT_EQ(picture->mTexture, pic);
    EXPECT_EQ(picture->Vertices[0].x, 10);
    EXPECT_EQ(picture->Vertices[2].y, 60);
    EXPECT_EQ(Find('a')->x, 10 + 40 + 8) << "text flows right of the picture";
    EXPECT_EQ(Find('a')->y, 20);
    EXPECT_EQ(Find('c')->x, 10);
    EXPECT_EQ(Find('c')->y, 60 + 6);
    // The height is measured from the starting y of 20: the last line starts at 66, adds its line
    // height of 8 and then a further 10, giving 64.
    EXPECT_EQ(h, 66 + 8 + 10 - 20);
    EXPECT_NE(Log().find("Loading picture for paragraph: pics\\tall"), std::string::npos);
    // A paragraph after text taller than nothing starts 6 below the text.
    Parse("ab\\p{}cd", GuiAlignLeft, 200);
    EXPECT_EQ(Find('c')->y, 8 + 6);
}

TEST_F(GuiRichTextTest, OverLongWordPerLayout) {
    // a4 b5 c3 d4 e5 f3 repeated: 24 px of word in 20 px.
    Parse("abcdefabcdef xy", GuiAlignLeft, 20);
    EXPECT_EQ(Chars().substr(0, 4), "abcd") << "drawn up to the right edge";
    for (const Glyph& g : Glyphs()) {
        if (g.c == 'x' || g.c == 'y') EXPECT_EQ(g.y, 8);
        else EXPECT_EQ(g.y, 0) << "the rest of the word is dropped";
    }
    EXPECT_EQ(Chars(), "abcdxy");
    Parse("abcdefabcdef", GuiAlignFlow, 20);
    EXPECT_EQ(Chars(), "abcdefabcdef") << "broken over lines, nothing lost";
    const std::vector<Glyph> g = Glyphs();
    EXPECT_EQ(g[0].y, 0) << "no empty line before a word that starts the text";
    std::vector<float> lines;
    for (const Glyph& q : g) {
        EXPECT_LE(q.x + fontfix::Adv(static_cast<unsigned char>(q.c)), 20) << q.c;
        if (lines.empty() || lines.back() != q.y) lines.push_back(q.y);
    }
    // The lines are "abcd" (16), "efabc" (exactly 20, which still fits) and "def" (12).
    EXPECT_EQ(lines, (std::vector<float>{0, 8, 16}));
    // A word that does not fit after another moves to the next line whole.
    Parse("ab cdef", GuiAlignFlow, 20);
    EXPECT_EQ(Find('c')->x, 0);
    EXPECT_EQ(Find('c')->y, 8);
}

TEST_F(GuiRichTextTest, FlowTabStops) {
    // The stops act as successive widths, not positions: the first is at 40, the second at 40 + 60
    // = 100, and the last width then repeats, giving 160.
    const float stops[2] = {40, 60};
    struct Case {
        std::string before;  // 'e' advances 5
        float x;             // where the glyph after the tab lands, from x
    };
    // Ten 'e' end at 50 and move on to 100. Eight end at exactly 40 and stay there, so a tab
    // reached right on a stop adds nothing.
    const Case cases[] = {
        {std::string(2, 'e'), 40},
        {std::string(10, 'e'), 100},
        {std::string(24, 'e'), 160},
        {std::string(8, 'e'), 40},
        {std::string(20, 'e'), 100},
    };
    for (const Case& c : cases) {
        for (const char* tab : {"\t", "\\t"}) {
            // Stops count from the left edge of the text, here 7, and not from zero. A raw tab
            // character and the written escape must land alike.
            Parse((c.before + tab + "c").c_str(), GuiAlignFlow, 1000, {7, 0}, 2, stops);
            EXPECT_EQ(Find('c')->x, 7 + c.x) << c.before.size() << " e, tab " << tab;
        }
    }
    Parse("a\tc", GuiAlignFlow, 1000, {7, 0});
    EXPECT_EQ(Find('c')->x, 7 + 4 + 32) << "no stops: 32 pixels";
    Parse("a\tc", GuiAlignLeft, 1000, {7, 0}, 2, stops);
    EXPECT_EQ(Find('c')->x, 7 + 4 + 5) << "aligned: a tab is a word gap";
}

TEST_F(GuiRichTextTest, HeadingsUseTheHeadingFont) {
    // The text after the closing brace starts a new line without a line break in the markup.
    Parse("\\h{ab}cd", GuiAlignLeft, 200);
    EXPECT_EQ(Find('a')->h, 20);
    EXPECT_EQ(Find('c')->h, 10);
    EXPECT_EQ(Find('c')->y, 16) << "below the heading's line";
}

TEST_F(GuiRichTextTest, HeightAlignmentResetAndBatches) {
    EXPECT_EQ(Parse("", GuiAlignFlow, 100), 10) << "an empty text is one line high";
    EXPECT_EQ(ParagraphAlignment, GuiAlignJustified);
    // Two lines of 8 plus the same 10 that an empty text reports by itself.
    EXPECT_EQ(Parse("ab\\ncd", GuiAlignLeft, 100), 8 + 8 + 10);
    EXPECT_EQ(ParagraphAlignment, GuiAlignJustified);
    // Aligned layouts copy their glyphs out in batches of 1024.
    const std::string many(1500, 'c');
    // 1500 glyphs of 3 pixels need 4500, so the width keeps them on one line and only the batch
    // size splits them: 1024, then 476.
    Parse(many.c_str(), GuiAlignLeft, 100000);
    ASSERT_EQ(list_.Count(), 2);
    EXPECT_EQ(list_.At(0)->mVtxCnt, 4 * 1024);
    EXPECT_EQ(list_.At(1)->mVtxCnt, 4 * 476);
    EXPECT_EQ(list_.At(1)->mBlend, 69u);
    // Flow layout sizes one buffer from the counted characters.
    Parse("a b\\c1\\nc", GuiAlignFlow, 100);
    ASSERT_EQ(list_.Count(), 1);
    // Three drawn characters at four vertices each; the space, the colour escape and the line
    // break must not be counted.
    EXPECT_EQ(list_.At(0)->mVtxCap, 12);
}

TEST_F(GuiRichTextTest, BadInputShowsLiteralTextOrNoPictureWithOneLogLine) {
    tex_->Add("pics\\ok", 16, 16);
    struct Case {
        std::string text;
        std::string chars;  // what is drawn
        const char* logged;
        bool picture;
    };
    // Broken markup and a picture that cannot be found are drawn as written, while a refused name
    // removes the whole escape and leaves only 'z'. The second case has two bad escapes but may
    // still log only once.
    const Case cases[] = {
        {"a\\xb", "a\\xb", "broken markup", false},
        {"a\\x\\yb", "a\\x\\yb", "broken markup", false},
        {"a\\", "a\\", "broken markup", false},
        {"a\\p{abc", "a\\p{abc", "paragraph without", false},
        {"a\\h{abc", "a\\h{abc", "heading without", false},
        {"a\\pq", "a\\pq", "paragraph without", false},
        {"\\p{nosuch}z", "\\p{nosuch}z", "missing picture", false},
        {"\\p{../ok}z", "z", "refused", false},
        {"\\p{sub\\ok}z", "z", "refused", false},
        {"\\p{/ok}z", "z", "refused", false},
        {"\\p{C:ok}z", "z", "refused", false},
        {"\\p{" + std::string(128, 'o') + "}z", "z", "refused", false},
        {"\\p{ok}z", "z", "Loading picture", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        // The checks below count messages per case, so lines logged by an earlier case must not
        // remain in the file.
        LogSetPath(logPath_.c_str());
        LogWrite(nullptr);
        LogSetPath(logPath_.c_str());
        Parse(c.text.c_str(), GuiAlignLeft, 2000);
        EXPECT_EQ(Chars(), c.chars);
        bool picture = false;
        for (int i = 0; i < list_.Count(); ++i) picture |= list_.At(i)->mIdxCnt == 0;
        EXPECT_EQ(picture, c.picture);
        const std::string log = Log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_LE(Count(log, "Rich text:"), 1) << log;
        if (!c.picture) {
            // Compares only the first 20 characters, so the case with the 128 letter name does not
            // need its full text in the log.
            EXPECT_NE(log.find(c.text.substr(0, 20)), std::string::npos) << "names the text: " << log;
        }
    }
    // 127 characters is the longest accepted name, as the table above has 128 refused.
    EXPECT_TRUE(RichTextPictureNameOk(std::string(127, 'o').c_str()));
    // An empty name is not a valid picture name, although empty braces are valid markup for a
    // paragraph without a picture.
    EXPECT_FALSE(RichTextPictureNameOk(""));
}

}  // namespace
