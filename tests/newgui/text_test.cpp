#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "fontfixture.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "support/tempdir.h"

using ::testing::HasSubstr;
using fontfix::Adv;

namespace {

class GuiTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gui_.Start(false, 800, 600));
        logPath_ = (dir_.Path() / "gui.log").string();
        LogSetPath(logPath_.c_str());
        LogEnable(true);
        data_ = fontfix::MakePages(2);
        fontfix::MarkLead(data_, 0x81, 1);
        font_ = std::make_unique<guiFont>(nullptr, reinterpret_cast<const uint8_t*>(data_.data()), data_.size(), 1.0f);
    }
    void TearDown() override {
        LogSetPath("");
        font_.reset();
        gui_.Stop();
    }
    std::string Log() const { return quarn::test::TempDir::Read(logPath_); }
    static int Quads(const guiVertexBuffer& b) { return b.mVtxCnt / 4; }
    // Character of quad k (from its u).
    static int CharOf(const guiVertexBuffer& b, int k) { return int(std::lround(b.Vertices[4 * k].u * 256)); }

    quarn::test::GuiHarness gui_;
    quarn::test::TempDir dir_;
    std::string logPath_;
    std::string data_;
    std::unique_ptr<guiFont> font_;
};

}  // namespace

// Text is cut by the vertex capacity and by the character limit; each quad
// is a glyph at the pen, which moves by width - spacing.
TEST_F(GuiTextTest, SetTextCutsAtCapacityAndLimit) {
    guiVertexBuffer small(true, 8, 12, GuiTriangleList);
    small.SetText({10.4f, 20.6f}, "Hello", 0xFF00FF00u, font_.get(), -1);
    ASSERT_EQ(Quads(small), 2);
    EXPECT_EQ(CharOf(small, 0), 'H');
    EXPECT_EQ(CharOf(small, 1), 'e');
    EXPECT_EQ(small.Vertices[0].x, 10);
    EXPECT_EQ(small.Vertices[0].y, 21);
    EXPECT_EQ(small.Vertices[3].x, 10 + 4);  // width of 'H'
    EXPECT_EQ(small.Vertices[3].y, 21 + 10);
    EXPECT_EQ(small.Vertices[4].x, 10 + Adv('H'));
    EXPECT_EQ(small.mIdxCnt, 12);
    EXPECT_EQ(small.Indices[7], 5);  // 4 + 1: the second quad uses its own vertices
    EXPECT_EQ(small.mPrimCnt, 4);
    EXPECT_EQ(small.mBlend, 69u);
    EXPECT_EQ(small.mFilter, 1);

    guiVertexBuffer big(true, 400, 600, GuiTriangleList);
    big.SetText({0, 0}, "Hello", 0xFFFFFFFFu, font_.get(), 3);
    EXPECT_EQ(Quads(big), 3);
    big.SetText({0, 0}, "", 0xFFFFFFFFu, font_.get(), -1);
    EXPECT_EQ(big.mVtxCnt, 0);
    big.SetText({0, 0}, "Hello", 0xFFFFFFFFu, nullptr, -1);
    EXPECT_EQ(big.mVtxCnt, 0);
    // Right-aligned and centred texts start where their width says.
    big.SetTextRight({100, 0}, "He", 0xFFFFFFFFu, font_.get(), -1);
    EXPECT_EQ(big.Vertices[0].x, 100 - Adv('H') - Adv('e'));
    big.SetTextCentered({100, 50}, "He", 0xFFFFFFFFu, font_.get(), -1);
    EXPECT_EQ(big.Vertices[0].x, std::floor(100 - (Adv('H') + Adv('e')) / 2.0f + 0.5f));
    EXPECT_EQ(big.Vertices[0].y, 45);
}

// A double-byte character is one quad from its lead byte's page and takes
// two bytes; measuring with a limit counts characters.
TEST_F(GuiTextTest, DoubleByteCharacters) {
    guiVertexBuffer b(true, 40, 60, GuiTriangleList);
    b.SetText({0, 0}, "a\x81\x41" "b", 0xFFFFFFFFu, font_.get(), -1);
    ASSERT_EQ(Quads(b), 3);
    EXPECT_EQ(CharOf(b, 1), 0x41);
    EXPECT_EQ(b.Vertices[4].v, 1.0f);  // page 1
    EXPECT_EQ(b.Vertices[8].x, Adv('a') + Adv(0x41));
    EXPECT_EQ(font_->Measure("\x81\x41\x81\x42", 1), Adv(0x41));
    EXPECT_EQ(font_->Measure("\x81\x41\x81\x42", -1), Adv(0x41) + Adv(0x42));
    // Three bytes allowed: the second character's lead byte still takes its trail.
    b.SetText({0, 0}, "\x81\x41\x81\x42", 0xFFFFFFFFu, font_.get(), 3);
    EXPECT_EQ(Quads(b), 2);
    // A lead byte at the very end draws nothing.
    b.SetText({0, 0}, "a\x81", 0xFFFFFFFFu, font_.get(), -1);
    EXPECT_EQ(Quads(b), 1);
}

// Double-byte code pages draw fonts half as large again.
TEST_F(GuiTextTest, DoubleByteCodePagesScaleFonts) {
    const uint32_t saved = GetLanguageIndex();
    SetLanguageCodePage(7);
    ASSERT_EQ(GetCodePage(), 936u);
    guiFont big(nullptr, reinterpret_cast<const uint8_t*>(data_.data()), data_.size(), 1.0f);
    SetLanguageCodePage(saved);
    EXPECT_EQ(big.Scale(), 1.5f);
    EXPECT_EQ(font_->Scale(), 1.0f);
    EXPECT_EQ(big.Measure("aaaa", -1), int(4 * Adv('a') * 1.5f));
    EXPECT_EQ(big.Height(), 15);
}

// A lead byte naming a page outside the font is clamped to the last page,
// with one log line for the font.
TEST_F(GuiTextTest, LeadBytePageOutsideTheFontIsClamped) {
    std::string d = fontfix::MakePages(2);
    fontfix::MarkLead(d, 0x82, 7);
    fontfix::MarkLead(d, 0x83, -3);
    guiFont f(nullptr, reinterpret_cast<const uint8_t*>(d.data()), d.size(), 1.0f);
    guiVertexBuffer b(true, 40, 60, GuiTriangleList);
    b.SetText({0, 0}, "\x82\x41\x83\x42", 0xFFFFFFFFu, &f, -1);
    ASSERT_EQ(Quads(b), 2);
    EXPECT_EQ(b.Vertices[0].v, 1.0f);
    EXPECT_EQ(b.Vertices[4].v, 1.0f);
    const std::string log = Log();
    EXPECT_THAT(log, HasSubstr("2 lead bytes name a page outside"));
    EXPECT_EQ(log.find("lead bytes"), log.rfind("lead bytes"));
}

// "{n}" switches the colour, "{{" draws a brace; numbers past the table
// take its last entry, with one log line.
TEST_F(GuiTextTest, ColourCodedText) {
    const uint32_t table[2] = {0xFF000001u, 0xFF000002u};
    guiVertexBuffer b(true, 40, 60, GuiTriangleList);
    b.SetColorCodedText({3.6f, 4.2f, 100, 100}, "a{1}b{{c", table, 2, font_.get());
    ASSERT_EQ(Quads(b), 4);
    const int chars[4] = {'a', 'b', '{', 'c'};
    const uint32_t colours[4] = {table[0], table[1], table[1], table[1]};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(CharOf(b, k), chars[k]);
        EXPECT_EQ(b.Vertices[4 * k].color, colours[k]);
    }
    EXPECT_EQ(b.Vertices[0].x, 4);
    b.SetColorCodedText({0, 0, 1, 1}, "{}a{0}b", table, 2, font_.get());
    EXPECT_EQ(b.Vertices[0].color, table[0]);

    uint32_t big[32];
    for (int i = 0; i < 32; ++i) big[i] = 0xFF000000u + uint32_t(i);
    b.SetColorCodedText({0, 0, 1, 1}, "{40}x{999}y", big, 32, font_.get());
    ASSERT_EQ(Quads(b), 2);
    EXPECT_EQ(b.Vertices[0].color, big[31]);
    EXPECT_EQ(b.Vertices[4].color, big[31]);
    EXPECT_EQ(Log().find("colour code {40}"), Log().rfind("colour code"));

    EXPECT_EXIT(b.SetColorCodedText({0, 0, 1, 1}, "ab{", table, 2, font_.get()), ::testing::ExitedWithCode(3),
                HasSubstr("*p3"));
    EXPECT_EXIT(b.SetColorCodedText({0, 0, 1, 1}, "a{12345}b", table, 2, font_.get()),
                ::testing::ExitedWithCode(3), HasSubstr("p3 && (p3-p2)<5"));
    EXPECT_EXIT(b.SetColorCodedText({0, 0, 1, 1}, "a{1b", table, 2, font_.get()), ::testing::ExitedWithCode(3),
                HasSubstr("p3 && (p3-p2)<5"));
}

// Wrapped text: a word that passes the width moves to a new line; a word
// wider than a line breaks inside; the height is a whole number of lines
// and agrees with the measure.
TEST_F(GuiTextTest, WrappedText) {
    const float lh = 8;  // (cell 10 - gap 2) x scale 1
    guiVertexBuffer b(true, 400, 600, GuiTriangleList);
    guiPoint pos[6];
    float h = b.SetWrappedText({100, 50}, "aa bb", 0xFFFFFFFFu, font_.get(), 20, '\n', pos);
    EXPECT_EQ(h, 2 * lh);
    ASSERT_EQ(Quads(b), 4);
    EXPECT_EQ(b.Vertices[8].x, 100);  // "bb" starts the second line
    EXPECT_EQ(b.Vertices[8].y, 50 + lh);
    EXPECT_EQ(pos[3].x, 100);
    EXPECT_EQ(pos[5].x, 100 + 2 * Adv('b'));
    EXPECT_EQ(font_->MeasureWrapped("aa bb", 20, '\n'), int(2 * lh));

    struct Row {
        const char* text;
        int width;
        char brk;
        int lines;
    } rows[] = {
        {"ab\ncd", 100, '\n', 2},
        {"ab|cd", 100, '|', 2},
        {"ab\tcd\r", 100, '\n', 1},
        {"abcdefghij", 12, '\n', 4},       // 4 + 3 + 4 + 3 ... broken in pieces of at most 12
        {"\nabcdefghijklmnop", 10, '\n', 0},  // a break, then an over-long word: ends
        {"x", 1, '\n', 1},
        {"", 50, '\n', 1},
    };
    for (const Row& r : rows) {
        const float height = b.SetWrappedText({0, 0}, r.text, 0xFFFFFFFFu, font_.get(), float(r.width), r.brk, nullptr);
        EXPECT_EQ(std::fmod(height, lh), 0.0f) << r.text;
        EXPECT_EQ(font_->MeasureWrapped(r.text, r.width, r.brk), int(height)) << r.text;
        if (r.lines) {
            EXPECT_EQ(height, r.lines * lh) << r.text;
        }
        float maxX = 0;
        for (int k = 0; k < b.mVtxCnt; ++k) maxX = std::max(maxX, b.Vertices[k].x);
        if (r.width > 6) {
            EXPECT_LE(maxX, float(r.width) + 6) << r.text;  // no glyph starts past the width
        }
    }
}

TEST_F(GuiTextTest, FontDataMustBeWholePages) {
    std::string d = fontfix::MakePages(1) + "x";
    EXPECT_EXIT(guiFont(nullptr, reinterpret_cast<const uint8_t*>(d.data()), d.size(), 1.0f),
                ::testing::ExitedWithCode(3), HasSubstr("pDataSize % sizeof(SFontDesc) == 0"));
    EXPECT_EXIT(guiFont(nullptr, reinterpret_cast<const uint8_t*>(d.data()), 0, 1.0f), ::testing::ExitedWithCode(3),
                HasSubstr("pDataSize % sizeof(SFontDesc) == 0"));
}

// Labels: named from one counter, sized by their text, rebuilt when dirty;
// colour-coded with two or more colours.
TEST_F(GuiTextTest, Labels) {
    guiLabel first(static_cast<guiControl*>(nullptr), "Hello", font_.get(), {10, 20}, 0xFFFFFFFFu, false);
    guiLabel second(static_cast<guiControl*>(nullptr), "a", font_.get(), {0, 0}, 0xFFFFFFFFu, false);
    int n1 = 0, n2 = 0;
    ASSERT_EQ(std::sscanf(first.Name(), "_Label%d", &n1), 1);
    ASSERT_EQ(std::sscanf(second.Name(), "_Label%d", &n2), 1);
    EXPECT_EQ(n2, n1 + 1);
    EXPECT_TRUE(first.IsA(guiLabel::Class));
    EXPECT_EQ(first.Rect().x2, 10 + font_->Measure("Hello", -1));
    EXPECT_EQ(first.Rect().y2, 30);
    EXPECT_EQ(first.Geometry()->mVtxCap, 20);
    first.SetText("Hello world");
    EXPECT_EQ(first.Geometry()->mVtxCap, 44);
    EXPECT_EQ(first.Rect().x2, 10 + font_->Measure("Hello world", -1));
    first.RebuildDirty();
    EXPECT_EQ(Quads(*first.Geometry()), 11);

    guiLabel centred(static_cast<guiControl*>(nullptr), "ab", font_.get(), {100, 100}, 0xFFFFFFFFu, true);
    const float w = float(font_->Measure("ab", -1));
    EXPECT_EQ(centred.Rect().x1, 100 - w / 2);
    EXPECT_EQ(centred.Rect().y1, 95);

    guiLabel coded(static_cast<guiControl*>(nullptr), "a{1}b", font_.get(), {0, 0}, 0xFF000001u, false);
    const uint32_t colours[2] = {0xFF000001u, 0xFF000002u};
    coded.SetColors(colours, 2);
    coded.RebuildDirty();
    ASSERT_EQ(Quads(*coded.Geometry()), 2);
    EXPECT_EQ(coded.Geometry()->Vertices[0].color, colours[0]);
    EXPECT_EQ(coded.Geometry()->Vertices[4].color, colours[1]);

    GuiFontSmall = font_.get();
    guiLabel wrapped(static_cast<guiScreen*>(nullptr), "aa bb", {0, 0}, 20);
    GuiFontSmall = nullptr;
    EXPECT_EQ(wrapped.Rect().y2, 16);
    wrapped.RebuildDirty();
    EXPECT_EQ(wrapped.Geometry()->Vertices[0].color, 0xFFD19F00u);
}
