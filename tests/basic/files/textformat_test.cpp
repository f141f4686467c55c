// The formatted text of the keyword-file writers: printf's text with every
// line feed as CR LF, on the short path and the long one alike, and at any
// length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "basic/files/textformat.h"

namespace {

std::string Format(const char* format, ...) {
    std::string out;
    va_list ap;
    va_start(ap, format);
    AppendFormattedLines(out, format, ap);
    va_end(ap);
    return out;
}

TEST(TextFormat, ConversionsAndLineEnds) {
    struct Case {
        std::string got, expected;
    };
    const Case cases[] = {
        {Format("%sIndex %u\n", "\t\t", 7u), "\t\tIndex 7\r\n"},
        {Format("%d %i %u", -12, 0, 4000000000u), "-12 0 4000000000"},
        {Format("VarsID 0x%08X\n", 0xF000002Bu), "VarsID 0xF000002B\r\n"},
        {Format("%G %G %G", 0.1, 1e20, 600000.0), "0.1 1E+20 600000"},
        {Format("%G", INFINITY), "INF"},
        {Format("100%%\n\n"), "100%\r\n\r\n"},
        {Format("Name \"%s\"", "two\nlines"), "Name \"two\r\nlines\""},
        {Format("%s|", static_cast<const char*>(nullptr)), "(null)|"},
        // The long path (flags, widths, precisions) between short ones.
        {Format("%-4s|%5d|%.2f|%c\n", "ab", 42, 2.5, '\n'), "ab  |   42|2.50|\r\n\r\n"},
        {Format("%s %lu %zu", "x", 5ul, static_cast<size_t>(6)), "x 5 6"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(TextFormat, LongTextsWhole) {
    // Longer than any buffer on the way, with line feeds inside and around.
    std::string body(1000, 'a');
    body[10] = '\n';
    body[999] = '\n';
    std::string expected = "<" + body.substr(0, 10) + "\r\n" + body.substr(11, 988) + "\r\n>\r\n";
    EXPECT_EQ(Format("<%s>\n", body.c_str()), expected);
    const std::string tabs(300, '\t');
    EXPECT_EQ(Format("%s%sEND\n", tabs.c_str(), tabs.c_str()), tabs + tabs + "END\r\n");
}

// Plain characters are copied a few at a time up to the next line feed,
// conversion or end: every length and every place of the line feed, in the
// format and in a text value alike.
TEST(TextFormat, LineFeedsAtEveryPlace) {
    for (size_t length = 0; length <= 11; ++length) {
        for (size_t at = 0; at <= length; ++at) {
            std::string text(length, 'x');
            for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i);
            if (at < length) text[at] = '\n';
            std::string expected;
            for (char c : text) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
            EXPECT_EQ(Format(text.c_str()), expected) << length << " " << at;
            EXPECT_EQ(Format("%s", text.c_str()), expected) << length << " " << at;
            EXPECT_EQ(Format("%s%%%s", text.c_str(), text.c_str()), expected + "%" + expected);
        }
    }
}

// The pieces a writer gets, in order: together the whole text, a long value
// whole; the first refused piece ends the writing, and an empty text is
// one empty piece (so that a writer that cannot write says so).
TEST(TextFormat, PiecesGoToTheWriterInOrder) {
    struct Pieces {
        std::vector<std::string> got;
        size_t refuseFrom = SIZE_MAX;
    };
    const TextPieceWriter to{[](void* context, const char* text, size_t count) {
                                 auto* p = static_cast<Pieces*>(context);
                                 if (p->got.size() >= p->refuseFrom) return false;
                                 p->got.emplace_back(text, count);
                                 return true;
                             },
                             nullptr};
    const auto write = [&to](Pieces& pieces, const char* format, ...) {
        TextPieceWriter mine = to;
        mine.context = &pieces;
        va_list ap;
        va_start(ap, format);
        const bool ok = WriteFormattedLines(mine, format, ap);
        va_end(ap);
        return ok;
    };
    const std::string longText(5000, 'y');
    const std::string tabs(700, '\t');
    Pieces all;
    ASSERT_TRUE(write(all, "%sName %s %G\n", tabs.c_str(), longText.c_str(), 0.25));
    std::string joined;
    for (const std::string& piece : all.got) joined += piece;
    EXPECT_EQ(joined, tabs + "Name " + longText + " 0.25\r\n");
    EXPECT_GT(all.got.size(), 2u);

    Pieces refused;
    refused.refuseFrom = 1;
    EXPECT_FALSE(write(refused, "%s|%s\n", tabs.c_str(), longText.c_str()));
    ASSERT_EQ(refused.got.size(), 1u);
    EXPECT_EQ(refused.got[0], tabs.substr(0, refused.got[0].size()));

    Pieces empty;
    EXPECT_TRUE(write(empty, ""));
    EXPECT_EQ(empty.got, std::vector<std::string>{""});
    Pieces none;
    none.refuseFrom = 0;
    EXPECT_FALSE(write(none, "%s", ""));
}

TEST(TextFormat, GeneralText) {
    struct Case {
        const char* conversion;
        double value;
        const char* expected;  // nullptr: left to printf
    };
    const Case cases[] = {
        {"%G", 0.1, "0.1"},          {"%G", 1e-5, "1E-05"},     {"%lG", 2451545.5, "2.45155E+06"},
        {"%.3G", 3.14159, "3.14"},   {"%.9G", 2.0 / 3, "0.666666667"}, {"%G", -0.0, "-0"},
        {"%G", INFINITY, nullptr},   {"%G", NAN, nullptr},      {"%.3f", 1.0, nullptr},
        {"%g", 1.0, nullptr},        {"%Gx", 1.0, nullptr},     {"%.0G", 1.0, nullptr},
    };
    for (const Case& c : cases) {
        std::string out = "=";
        const bool written = AppendGeneralText(out, c.conversion, c.value);
        EXPECT_EQ(written, c.expected != nullptr) << c.conversion << " " << c.value;
        EXPECT_EQ(out, std::string("=") + (c.expected ? c.expected : "")) << c.conversion;
    }
}

}  // namespace
