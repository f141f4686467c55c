// The keyword tokenizer: lexing rules, typed reads, includes and the
// input-error box.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basic/core/common.h"
#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "platform/paths.h"
#include "support/tempdir.h"

namespace {

// Tests CVReader, which splits keyword files into tokens and offers typed reads on top of them,
// using texts in memory and, through CVDisk, files in a temporary folder. Several tests run two
// readers over one text, one through a typed read and one through NextToken, and demand the same
// values, lines, error marks and following tokens. Input errors end the process with code 3, so
// they are checked in death-test children. Named constants, the language and the current folder
// are global, so tests that depend on them set them first and reset them afterwards.
struct Token {
    TokenKind kind;
    std::string text;
};

// Collects tokens until TOKEN_END. TOKEN_ERROR does not stop the loop, so a case can also state
// what follows a bad token. The limit of 100 tokens keeps a reader that stops advancing from
// hanging the test.
std::vector<Token> Lex(const std::string& text, bool raw = false) {
    CVReader r;
    EXPECT_TRUE(r.OpenMemory("mem.ini", text.data(), text.size()));
    std::vector<Token> out;
    char buf[TOKEN_BUFFER_SIZE];
    for (int guard = 0; guard < 100; ++guard) {
        TokenKind k = r.NextToken(buf, raw);
        if (k == TOKEN_END) break;
        out.push_back({k, buf});
    }
    return out;
}

// Joins the tokens as "kind:text " so that two lists can be compared as one string, and a failure
// prints both lists in full.
std::string Describe(const std::vector<Token>& tokens) {
    std::string s;
    for (const Token& t : tokens) s += std::to_string(t.kind) + ":" + t.text + " ";
    return s;
}

// Escapes a text for the extended regular expressions of death tests.
std::string RegexEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        // For example, the dot of "err.ini" gets a backslash and then matches only a dot, not any
        // character.
        if (std::strchr(".[]{}()\\*+?^$|", c)) out += '\\';
        out += c;
    }
    return out;
}

// Hex numbers come out as signed 32-bit decimal text, so 0xFFFFFFFF reads "-1", and only a
// lower-case x starts one: 0X1F is the integer 0 followed by a word. A lone sign counts as an
// integer and a lone point as a float. A sign inside a digit run stays in the token ("1-2"), while
// a second point or an exponent without digits makes the whole run an error token.
TEST(Tokenizer, LexingTable) {
    // A double-quoted string may span lines; a single-quoted one is broken off at the line end. In
    // 'broken\r\nx' that gives an error token, then the word x, and then the closing quote opens a
    // new string that finds only the end of the data, hence the empty error token.
    struct Case {
        const char* input;
        std::vector<Token> tokens;
    } cases[] = {
        {"0x1F", {{TOKEN_INTEGER, "31"}}},
        {"0xFFFFFFFF 0xabc", {{TOKEN_INTEGER, "-1"}, {TOKEN_INTEGER, "2748"}}},
        {"0X1F", {{TOKEN_INTEGER, "0"}, {TOKEN_IDENTIFIER, "X1F"}}},
        {"0x", {{TOKEN_ERROR, "0x"}}},
        {"0xg", {{TOKEN_INTEGER, "0"}, {TOKEN_IDENTIFIER, "g"}}},
        {"1.#INF -1.#inf 2.5#INF", {{TOKEN_FLOAT, "0.0"}, {TOKEN_FLOAT, "0.0"}, {TOKEN_FLOAT, "0.0"}}},
        {"1.5#INFx", {{TOKEN_FLOAT, "0.0"}, {TOKEN_IDENTIFIER, "x"}}},
        {"- . +", {{TOKEN_INTEGER, "-"}, {TOKEN_FLOAT, "."}, {TOKEN_INTEGER, "+"}}},
        {"1-2 3e-5 -7", {{TOKEN_INTEGER, "1-2"}, {TOKEN_FLOAT, "3e-5"}, {TOKEN_INTEGER, "-7"}}},
        {"1..2 1e5e 3", {{TOKEN_ERROR, "1..2"}, {TOKEN_ERROR, "1e5e"}, {TOKEN_INTEGER, "3"}}},
        {"file.ini $v_1 _x", {{TOKEN_IDENTIFIER, "file.ini"}, {TOKEN_IDENTIFIER, "$v_1"}, {TOKEN_IDENTIFIER, "_x"}}},
        {"()*,/;<=>[]{}",
         {{TOKEN_SYMBOL, "("}, {TOKEN_SYMBOL, ")"}, {TOKEN_SYMBOL, "*"}, {TOKEN_SYMBOL, ","}, {TOKEN_SYMBOL, "/"},
          {TOKEN_SYMBOL, ";"}, {TOKEN_SYMBOL, "<"}, {TOKEN_SYMBOL, "="}, {TOKEN_SYMBOL, ">"}, {TOKEN_SYMBOL, "["},
          {TOKEN_SYMBOL, "]"}, {TOKEN_SYMBOL, "{"}, {TOKEN_SYMBOL, "}"}}},
        {"a // comment\r\nb /* c\r\n d */ c", {{TOKEN_IDENTIFIER, "a"}, {TOKEN_IDENTIFIER, "b"}, {TOKEN_IDENTIFIER, "c"}}},
        {"a // to the end", {{TOKEN_IDENTIFIER, "a"}}},
        {"a /* never closed", {{TOKEN_IDENTIFIER, "a"}}},
        {"\"two\r\nlines\" 'x'", {{TOKEN_STRING, "two\r\nlines"}, {TOKEN_STRING, "x"}}},
        {"'broken\r\nx'", {{TOKEN_ERROR, "broken"}, {TOKEN_IDENTIFIER, "x"}, {TOKEN_ERROR, ""}}},
        {"\"open", {{TOKEN_ERROR, "open"}}},
        {"#12 #", {{TOKEN_COLOR, "12"}, {TOKEN_ERROR, "#"}}},
        {"@ a", {{TOKEN_ERROR, "@"}, {TOKEN_IDENTIFIER, "a"}}},
        {"last", {{TOKEN_IDENTIFIER, "last"}}},
        {"12", {{TOKEN_INTEGER, "12"}}},
    };
    for (const Case& c : cases) {
        auto got = Lex(c.input);
        EXPECT_EQ(Describe(got), Describe(c.tokens)) << "input: " << c.input;
    }
}

TEST(Tokenizer, RawModeAndNamedConstants) {
    // Raw mode splits at blanks only, so "abc,def" stays whole. Quoted strings keep their own
    // kind, and a leading # is dropped.
    EXPECT_EQ(Describe(Lex("abc,def \t\"q s\" #7 ghi", true)),
              Describe({{TOKEN_RAW, "abc,def"}, {TOKEN_STRING, "q s"}, {TOKEN_RAW, "7"}, {TOKEN_RAW, "ghi"}}));
    // The constants are a global table; clearing it first keeps entries of other tests out of the
    // lookups.
    ClearConstants();
    AddConstant("SPEED", 3);
    AddConstant("HALF", 0.5f);
    // Names are found in any case, and the token takes the kind of the constant's value: 3 gives
    // an integer, 0.5 a float.
    EXPECT_EQ(Describe(Lex("#SPEED #speed #HALF")),
              Describe({{TOKEN_INTEGER, "3"}, {TOKEN_INTEGER, "3"}, {TOKEN_FLOAT, "0.5"}}));
    EXPECT_EQ(Describe(Lex("#HALF", true)), Describe({{TOKEN_RAW, "0.5"}}));
    EXPECT_EXIT(Lex("x #MISSING"), ::testing::ExitedWithCode(3), "Description: Constant not defined");
    ClearConstants();
}

TEST(Tokenizer, LongTokensAreCutAndFullyConsumed) {
    std::string longWord(5000, 'a');
    std::string longString = "\"" + std::string(3000, 's') + "\"";
    auto got = Lex(longWord + " next " + longString + " " + std::string(2000, '7') + " end");
    // If the tail of a cut token stayed in the reader, it would come back as a further token and
    // the count would exceed five.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].text, std::string(TOKEN_BUFFER_SIZE - 1, 'a'));
    EXPECT_EQ(got[1].text, "next");
    EXPECT_EQ(got[2].text.size(), TOKEN_BUFFER_SIZE - 1);
    EXPECT_EQ(got[3].kind, TOKEN_INTEGER);
    EXPECT_EQ(got[4].text, "end");
}

TEST(Tokenizer, LineCounting) {
    struct Case {
        const char* text;
        // Lines count from 1, and the value is taken after TOKEN_END, so line ends behind the last
        // token are included.
        uint32_t lineAtEnd;
    } cases[] = {
        {"a\r\nb\r\nc", 3},             // CR LF
        {"a\nb\nc", 3},                 // LF written on this system
        {"\"x\r\ny\" z", 2},             // a string spanning two lines counts one
        {"// one\r\n// two\r\nx", 3},
        {"/* a\r\nb\r\n */ x", 3},
        {"a\rb\rc", 3},                // a lone CR ends a line too
        {"a\r\r\nb", 3},              // CR, then CR LF
        {"a\n\r\nb", 3},              // LF, then CR LF
        {"\t\ta \t\r\n\t\t\tb\r\n", 3},  // indents, and a line end closing the data
        {"a\r", 2},                    // a CR last, before the data's closing 0
        {"'x\r\ny", 2},                // a quote cut by a line end leaves the line end to count
    };
    for (const Case& c : cases) {
        CVReader r;
        r.OpenMemory("m", c.text, std::strlen(c.text));
        char buf[TOKEN_BUFFER_SIZE];
        while (r.NextToken(buf) != TOKEN_END) {
        }
        EXPECT_EQ(r.Line(), c.lineAtEnd) << c.text;
    }
    // A position between a CR and its LF: the LF ends no second line.
    CVReader r;
    const char text[] = "a\r\nb";
    r.OpenMemory("m", text, sizeof text - 1);
    // Offset 2 is the LF itself: 'a' is at 0 and the CR at 1. The reader has to look back at the
    // CR to know that this LF belongs to a line end already passed.
    r.Seek(2);
    char buf[TOKEN_BUFFER_SIZE];
    ASSERT_EQ(r.NextToken(buf), TOKEN_IDENTIFIER);
    EXPECT_STREQ(buf, "b");
    EXPECT_EQ(r.Line(), 1u);
}

// Whether only blanks and comments follow the token just read; the reader
// itself stays where it was.
TEST(Tokenizer, OnlyBlanksFollowTheLastToken) {
    struct Case {
        std::string text;
        bool last;
    } cases[] = {
        {"a", true},
        {"a \t\r\n\t", true},
        {"a // note", true},
        {"a // note\r\n", true},
        {"a /* note */ \r\n", true},
        {"a /* never closed", true},
        {"a b", false},
        {"a\r\n\t\tb", false},
        {"a /* note */ b", false},
        {"a /", false},
        {std::string("a \0b", 4), false},  // a 0 byte inside the data is no blank
    };
    for (const Case& c : cases) {
        CVReader r;
        // The size comes from the string object, not from strlen, so the case with an embedded 0
        // byte reaches the reader whole.
        r.OpenMemory("m", c.text.data(), c.text.size());
        char buf[TOKEN_BUFFER_SIZE];
        ASSERT_EQ(r.NextToken(buf), TOKEN_IDENTIFIER) << c.text;
        // The look-ahead runs over comments and line ends, so both the position and the line count
        // have to be restored or left alone. With "a // note\r\n", a line counted during the look
        // would be counted again by the next read.
        const uint32_t at = r.Tell(), line = r.Line();
        EXPECT_EQ(r.OnlyBlanksFollow(), c.last) << c.text;
        EXPECT_EQ(r.Tell(), at) << c.text;
        EXPECT_EQ(r.Line(), line) << c.text;
    }
}

// One reader walks through one text, each call starting where the last one stopped. The calls must
// stay in the order of the text, and adding a value to the text needs a matching read at the same
// place.
TEST(Tokenizer, TypedReads) {
    const std::string text =
        "Name - . 0x10 2.5 \"str\" <1, 2, 3> 7 <4,5,6> 1 2 3 "
        "<0.5, 0.25, 1> <1,2,3,4> <<1,0,0,0>,<0,1,0,0>,<0,0,1,0>,<7,8,9,1>> "
        "{ 0A ff 1 02 03 } { 01 } 3 5 9 ; 1 2 ; <90, 0, 45>";
    CVReader r;
    r.OpenMemory("typed.ini", text.data(), text.size());
    char buf[TOKEN_BUFFER_SIZE];
    EXPECT_STREQ(r.ReadIdentifier(buf, "Name"), "Name");
    EXPECT_EQ(r.ReadInteger(), 0);        // lone minus
    EXPECT_DOUBLE_EQ(r.ReadFloat(), 0.0);  // lone point
    EXPECT_EQ(r.ReadInteger(), 16);
    EXPECT_DOUBLE_EQ(r.ReadFloat(), 2.5);
    EXPECT_STREQ(r.ReadString(buf), "str");
    Vector3 v;
    r.ReadVector(&v);
    EXPECT_EQ(v.y, 2);
    r.ReadVector(&v, true);  // a scalar fills all three
    EXPECT_EQ(v.x, 7);
    EXPECT_EQ(v.z, 7);
    // Allowing a scalar does not rule out the bracketed form; the reader decides by what it finds.
    r.ReadVector(&v, true);
    EXPECT_EQ(v.z, 6);
    // With the last argument false, the three numbers stand without brackets or commas.
    r.ReadVector(&v, false, false);
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.z, 3);
    float c[4];
    r.ReadRGB(c);
    EXPECT_EQ(c[1], 0.25f);
    // The text gives only three components; c was never initialised, so this 1 is the alpha that
    // ReadRGB fills in itself.
    EXPECT_EQ(c[3], 1.0f);
    r.ReadRGBA(c);
    EXPECT_EQ(c[3], 4.0f);
    Matrix4 m;
    r.ReadMatrix(&m);
    // The groups fill the matrix row by row, so the fourth one, <7,8,9,1>, lands in m[3].
    EXPECT_EQ(m.m[3][0], 7);
    EXPECT_EQ(m.m[3][3], 1);
    uint8_t bytes[4] = {};
    r.ReadHexBytes(bytes, 4);  // a fifth byte is read and dropped
    // The block is 0A ff 1 02 03: upper and lower case are accepted, and the single digit 1 is a
    // byte of its own.
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[3], 0x02);
    // A block shorter than the array is accepted and sets only the bytes it has.
    r.ReadHexBytes(bytes, 4);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0xFF);  // untouched
    uint8_t flags[10] = {};
    // Sets one flag for each id listed, up to the closing ";". The upper bound is exclusive: ids 0
    // to 9 fit these ten flags, and 10 is an input error.
    r.ReadIdSet(flags, 0, 10);
    EXPECT_EQ(flags[3] + flags[5] + flags[9], 3);
    EXPECT_EQ(flags[4], 0);
    int32_t values[4];
    int32_t count = 0;
    // Reads up to the ";" and reports how many values it stored; 4 is the room in the array, and a
    // value beyond that room is an input error.
    r.ReadIntList(values, &count, 4, 0, 10);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(values[1], 2);
    // The text is in degrees, the result in radians with the axes exchanged: for <90, 0, 45>, the
    // first value goes to y as -pi/2, the second to x, and the third to z as -pi/4.
    r.ReadAngles(&v);
    EXPECT_NEAR(v.x, 0, 1e-6);
    EXPECT_NEAR(v.y, -1.5707964f, 1e-6);
    EXPECT_NEAR(v.z, -0.7853982f, 1e-6);
    // The text is used up here. With the optional flag set, the end of the data yields 0, an empty
    // text or a null pointer where the plain reads raise an input error.
    EXPECT_EQ(r.ReadInteger(true), 0);
    EXPECT_STREQ(r.ReadIdentifier(buf, nullptr, true), "");
    EXPECT_EQ(r.ReadString(buf, true), nullptr);
}

// Numbers the lexer converts on its way (a sign, digits, a point) and those
// left to the library (exponents, long digit runs, inner signs) read as the
// C library reads their text.
TEST(Tokenizer, HexBlocksReadEveryTokenAsTheLexerSplitsIt) {
    // A saved image's bytes are read straight from the buffer where they
    // are plain hex digits; every other spelling must give what the lexer's
    // token and its hex value give, and the reader must end where it would.
    struct Case {
        const char* text;
        // A long digit run keeps its last two digits, so 1FF gives FF and 123456789 gives 89. A
        // word without hex digits, such as zz, still takes up a place and gives 0.
        std::vector<uint8_t> bytes;
        uint32_t line;  // after the block and the "next" word
    } cases[] = {
        {"{ 00 7F ff 1 }\r\nnext", {0x00, 0x7F, 0xFF, 0x01}, 2},
        {"{\n 0A\r\n 0B\n\n 0C } next", {0x0A, 0x0B, 0x0C}, 5},
        {"{ 1FF 12345678 123456789 } next", {0xFF, 0x78, 0x89}, 1},  // long runs keep their low byte
        {"{ 0A 0x1F zz 0B } next", {0x0A, 0x1F, 0x00, 0x0B}, 1},     // 0x.. and words as the lexer reads them
        {"{ 0A // note\n 0B } next", {0x0A, 0x0B}, 2},                // a comment between bytes
        {"{ 0A\t0B } next", {0x0A, 0x0B}, 1},
    };
    for (const Case& c : cases) {
        CVReader r;
        r.OpenMemory("hex.sav", c.text, std::strlen(c.text));
        uint8_t bytes[8];
        // The filler shows a write past the requested count: the byte just behind the block must
        // still be 0xEE afterwards.
        std::memset(bytes, 0xEE, sizeof bytes);
        r.ReadHexBytes(bytes, uint32_t(c.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + c.bytes.size()), c.bytes) << c.text;
        EXPECT_EQ(bytes[c.bytes.size()], 0xEE) << c.text;
        char buf[TOKEN_BUFFER_SIZE];
        // Finding "next" at once proves that the closing brace was consumed and nothing after it.
        EXPECT_STREQ(r.ReadIdentifier(buf, "next"), "next") << c.text;
        EXPECT_EQ(r.Line(), c.line) << c.text;
    }
}

TEST(Tokenizer, NumbersReadAsTheLibraryReadsTheirText) {
    const char* numbers[] = {"0", "-0", "+7", "1234567.125", "0.1", "-.5", "3.", "9007199254740991",
                             "12345678901234567", "1e3", "2.5E-3", "0.30000000000000004", "1-2",
                             "99999999999999999999", "123456789012345678901234.5",
                             "0.0000000000000000000000012", "#HALF", "0x7FFFFFFF", "3.4028235E+38", "1.#INF"};
    ClearConstants();
    AddConstant("HALF", 0.5f);
    for (const char* text : numbers) {
        CVReader r;
        ASSERT_TRUE(r.OpenMemory("n.ini", text, std::strlen(text)));
        char tok[TOKEN_BUFFER_SIZE];
        const TokenKind kind = r.NextToken(tok);
        // Puts the token back so that ReadFloat converts the very token whose text is in tok.
        r.UnreadToken();
        const double value = r.ReadFloat();
        // The reference is the token's text, not the source: "#HALF" has become "0.5", the hex
        // number a decimal one and "1.#INF" the text "0.0". For "1-2", strtod stops at the inner
        // sign, and the reader must give 1 as well.
        EXPECT_EQ(value, std::strtod(tok, nullptr)) << text;
        if (kind == TOKEN_INTEGER) {
            r.UnreadToken();
            int64_t wide = 0;
            // Even the full 64-bit range refuses some texts: 99999999999999999999 exceeds
            // INT64_MAX, so the call returns false and there is nothing to compare.
            if (r.ReadIntegerIn(INT64_MIN, INT64_MAX, &wide)) {
                EXPECT_EQ(wide, std::strtoll(tok, nullptr, 10)) << text;
            }
        }
    }
    ClearConstants();
}

// The typed number reads take the common numbers in place without lexing a
// token: whichever way a number goes, the value, the line, the marks an
// input error shows and the tokens after it are those of reading the token
// and converting its text.
TEST(Tokenizer, TypedNumberReadsLeaveTheReaderAsTheTokenDoes) {
    const char* texts[] = {"7", "-0", "+12", "1.5", "3.", ".5", "-.25", " \r\n\t 42 x", "/*c*/ 9 x",
                           "// c\r\n 8\r\n", "\n\n-3.25\n;", "12abc", "5#7", "1.5#INF x", "1e3",
                           "0x10", "-", "1-2", "99999999999999999999", "9007199254740993", "9007199254740991",
                           "4294967295", "-2147483648", "1.0000000000000000000000001", "0.30000000000000004",
                           "2 3", "7\r\n", "7\r", "6\n\r\n5"};
    enum Read { kInteger, kIntegerIn, kFloat, kSingle, kFloatIn };
    for (const char* text : texts) {
        for (Read read : {kInteger, kIntegerIn, kFloat, kSingle, kFloatIn}) {
            // lexed takes the first number as a plain token and provides the expected result;
            // typed takes the same number through the read under test. From then on both must
            // behave alike.
            CVReader typed, lexed;
            ASSERT_TRUE(typed.OpenMemory("n.ini", text, std::strlen(text)));
            ASSERT_TRUE(lexed.OpenMemory("n.ini", text, std::strlen(text)));
            char tok[TOKEN_BUFFER_SIZE];
            const TokenKind kind = lexed.NextToken(tok);
            const bool integer = kind == TOKEN_INTEGER;
            if (!integer && kind != TOKEN_FLOAT) continue;
            // Reading a float as an integer would end the test process, so the pair is skipped
            // here and checked as a death test in TypedReadErrors.
            if (!integer && (read == kInteger || read == kIntegerIn)) continue;  // an input error
            const std::string what = std::string(text) + " read " + std::to_string(read);
            int32_t field = 0;
            const bool fits32 = IntegerTokenValue(tok, &field);
            const double number = std::strtod(tok, nullptr);
            switch (read) {
            case kInteger:
                if (!fits32) continue;  // "Value out of range"
                EXPECT_EQ(typed.ReadInteger(), field) << what;
                break;
            case kIntegerIn: {
                // strtoll sets errno on overflow but never clears it, so an old ERANGE would make
                // a good number look out of range.
                errno = 0;
                const long long wide = std::strtoll(tok, nullptr, 10);
                const bool expected = errno != ERANGE && wide >= -5 && wide <= 10;
                // Starting at -1 makes the 0 that a refused read stores visible: with the bounds
                // -5 and 10, "7" gives true and 7, while "+12" gives false and 0.
                int64_t v = -1;
                EXPECT_EQ(typed.ReadIntegerIn(-5, 10, &v), expected) << what;
                EXPECT_EQ(v, expected ? wide : 0) << what;
                break;
            }
            case kFloat: EXPECT_EQ(typed.ReadFloat(), number) << what; break;
            case kSingle: EXPECT_EQ(typed.ReadSingle(), static_cast<float>(number)) << what; break;
            case kFloatIn: {
                double v = -1;
                // Both bounds are inclusive. A number outside them is still consumed, so the
                // comparison of the following tokens below holds for it too.
                const bool inside = typed.ReadFloatIn(-1, 8, &v);
                EXPECT_EQ(inside, number >= -1 && number <= 8) << what;
                EXPECT_EQ(v, inside ? number : 0) << what;
                break;
            }
            }
            for (int guard = 0; guard < 10; ++guard) {
                EXPECT_EQ(typed.Line(), lexed.Line()) << what;
                std::string a, b;
                // The error text contains the source line with marks around the last token.
                // Comparing it checks where each reader believes that token starts and ends, which
                // the values alone would not show.
                typed.FormatInputError("x", nullptr, &a);
                lexed.FormatInputError("x", nullptr, &b);
                EXPECT_EQ(a, b) << what;
                char t1[TOKEN_BUFFER_SIZE], t2[TOKEN_BUFFER_SIZE];
                const TokenKind k1 = typed.NextToken(t1), k2 = lexed.NextToken(t2);
                EXPECT_EQ(k1, k2) << what;
                EXPECT_STREQ(t1, t2) << what;
                if (k1 == TOKEN_END || k2 == TOKEN_END) break;
            }
        }
    }
}

// Looking for a symbol leaves the reader as reading and unreading the next
// token would: the same tokens, lines and error marks follow.
TEST(Tokenizer, ReadSymbolIfIsReadAndUnread) {
    struct Case {
        const char* text;
        char symbol;
    } cases[] = {
        {"  ; x", ';'}, {"x ;", ';'}, {" /* a\r\n b */ ;\r\n7", ';'}, {"// c\r\n/ 1", '/'},
        {"\r\n\r\n 5 ;", ';'}, {"", ';'}, {"  \r\n", ';'}, {"/ /", '/'}, {"<1>", '<'},
        {"\"a;\" ;", ';'}, {"'x' ;", ';'}, {" x", 'x'},
    };
    for (const Case& c : cases) {
        CVReader looked, lexed;
        ASSERT_TRUE(looked.OpenMemory("s.ini", c.text, std::strlen(c.text)));
        ASSERT_TRUE(lexed.OpenMemory("s.ini", c.text, std::strlen(c.text)));
        char tok[TOKEN_BUFFER_SIZE];
        const TokenKind k = lexed.NextToken(tok);
        // The kind matters as well as the character: in " x" the token is an identifier, so asking
        // for the symbol 'x' must fail although the first character agrees.
        const bool expected = k == TOKEN_SYMBOL && tok[0] == c.symbol;
        // The model for the call under test: a token that is not the wanted symbol goes back. At
        // the end of the data no token was read, so there is none to put back.
        if (!expected && k != TOKEN_END) lexed.UnreadToken();
        EXPECT_EQ(looked.ReadSymbolIf(c.symbol), expected) << c.text;
        for (int guard = 0; guard < 10; ++guard) {
            std::string a, b;
            looked.FormatInputError("x", nullptr, &a);
            lexed.FormatInputError("x", nullptr, &b);
            EXPECT_EQ(a, b) << c.text;
            char t1[TOKEN_BUFFER_SIZE], t2[TOKEN_BUFFER_SIZE];
            const TokenKind k1 = looked.NextToken(t1), k2 = lexed.NextToken(t2);
            EXPECT_EQ(k1, k2) << c.text;
            EXPECT_STREQ(t1, t2) << c.text;
            EXPECT_EQ(looked.Line(), lexed.Line()) << c.text;
            if (k1 == TOKEN_END || k2 == TOKEN_END) break;
        }
    }
}

TEST(Tokenizer, TypedReadErrors) {
    struct Case {
        const char* text;
        // A lambda without captures converts to this plain function pointer; it gets a reader
        // opened on the case's text and makes the one call expected to fail.
        void (*read)(CVReader&);
        const char* description;
    } cases[] = {
        {"12", [](CVReader& r) { char b[TOKEN_BUFFER_SIZE]; r.ReadIdentifier(b); }, "Not an identifier"},
        {"abc", [](CVReader& r) { char b[TOKEN_BUFFER_SIZE]; r.ReadIdentifier(b, "ABC"); }, "Not the expected identifier"},
        {"", [](CVReader& r) { char b[TOKEN_BUFFER_SIZE]; r.ReadIdentifier(b, "X", true); }, "Unexpected end of file"},
        {"1.5", [](CVReader& r) { r.ReadInteger(); }, "Not an integer"},
        {"", [](CVReader& r) { r.ReadFloat(); }, "Unexpected end of file"},
        {"x", [](CVReader& r) { r.ReadFloat(); }, "Not a float"},
        {"x", [](CVReader& r) { char b[TOKEN_BUFFER_SIZE]; r.ReadString(b); }, "Not a string"},
        {"x", [](CVReader& r) { Vector3 v; r.ReadVector(&v); }, "Not a vector"},
        {"<1 2", [](CVReader& r) { Vector3 v; r.ReadVector(&v); }, "Not the expected symbol"},
        {"#100", [](CVReader& r) { float c[4]; r.ReadPaletteColor(c); }, "Invalid color index"},
        {"10 ;", [](CVReader& r) { uint8_t f[10]; r.ReadIdSet(f, 0, 10); }, "Id out of range"},
        {"1 2 3 ;", [](CVReader& r) { int32_t v[2]; int32_t n = 0; r.ReadIntList(v, &n, 2, 0, 10); }, "Too many values"},
        {"-1 ;", [](CVReader& r) { int32_t v[2]; int32_t n = 0; r.ReadIntList(v, &n, 2, 0, 10); }, "Value out of range"},
        {"{ x }", [](CVReader& r) { char b[TOKEN_BUFFER_SIZE]; r.ReadLocalized(b); }, "Bad localized text"},
        {"text", [](CVReader& r) { char b[64]; r.ReadUntilTerminator(b, sizeof(b), "END"); }, "'END' terminator not found"},
    };
    for (const Case& c : cases) {
        // The reader is opened inside the statement, so it lives only in the child process that
        // the input error ends.
        EXPECT_EXIT(
            {
                CVReader r;
                r.OpenMemory("err.ini", c.text, std::strlen(c.text));
                c.read(r);
            },
            ::testing::ExitedWithCode(3), RegexEscape(std::string("Description: ") + c.description))
            << c.text;
    }
    // A missing ";" is an input error without description.
    EXPECT_EXIT(
        {
            CVReader r;
            r.OpenMemory("err.ini", "1 x", 3);
            uint8_t f[10];
            r.ReadIdSet(f, 0, 10);
        },
        ::testing::ExitedWithCode(3), "File: err\\.ini\nLine: 1\n\n1 >>>x<<<\n\n\\(Press OK to quit\\)");
}

TEST(Tokenizer, PaletteColorsAndLocalizedText) {
    // Each palette entry is four floats, alpha last. A colour in a file is either "#" and an index
    // into this table or four plain numbers; the text below holds one of each.
    PaletteColors[7][0] = 0.5f;
    PaletteColors[7][3] = 1.0f;
    const char* text = "#7 0.1 0.2 0.3 0.4";
    CVReader r;
    r.OpenMemory("c", text, std::strlen(text));
    float c[4];
    r.ReadPaletteColor(c);
    EXPECT_EQ(c[0], 0.5f);
    r.ReadPaletteColor(c);
    EXPECT_FLOAT_EQ(c[3], 0.4f);

    // In a block, the last entry that has either the current language or language 0 wins, so the
    // order counts: with language 2, { 0 "A" 2 "B" } gives B but { 2 "B" 0 "A" } gives A. If no
    // entry fits, the buffer keeps the opening brace. A $$DATA part, its name in any case, is
    // skipped with its two strings and its number.
    struct Case {
        const char* text;
        uint32_t language;
        const char* result;
    } cases[] = {
        {"{ 0 \"A\" 2 \"B\" }", 2, "B"},
        {"{ 0 \"A\" 2 \"B\" }", 1, "A"},
        {"{ 2 \"B\" 0 \"A\" }", 2, "A"},
        {"{ 2 \"B\" 0 \"A\" }", 0, "A"},
        {"{ 3 \"C\" 4 \"D\" }", 1, "{"},
        {"\"plain\"", 5, "plain"},
        {"{ 0 \"A\" $$DATA \"x\" \"y\" 5 2 \"B\" $$data \"x\" \"y\" 6 }", 2, "B"},
    };
    for (const Case& k : cases) {
        SetLanguageCodePage(k.language);
        CVReader lr;
        lr.OpenMemory("l", k.text, std::strlen(k.text));
        char buf[TOKEN_BUFFER_SIZE];
        EXPECT_STREQ(lr.ReadLocalized(buf), k.result) << k.text << " language " << k.language;
        // The whole block is consumed whichever entry was chosen, so the next read starts behind
        // the closing brace.
        EXPECT_EQ(lr.NextToken(buf), TOKEN_END);
    }
    // The language is global; 0 is put back for the tests that follow.
    SetLanguageCodePage(0);
}

TEST(Tokenizer, ReadUntilTerminator) {
    const char* text = "SCRIPT\r\n  a = b; // note END\r\n  /* END */ c\nendx END tail";
    CVReader r;
    r.OpenMemory("s", text, std::strlen(text));
    char buf[TOKEN_BUFFER_SIZE];
    r.ReadIdentifier(buf, "SCRIPT");
    char body[256];
    r.ReadUntilTerminator(body, sizeof(body), "end");
    // Comments and CRs are left out of the body while line feeds and blanks stay. The END inside
    // each comment does not count, nor does the start of "endx"; the terminator is a whole word,
    // matched in any case, and is not part of the body.
    EXPECT_STREQ(body, "\n  a = b; \n   c\nendx ");
    // Three line ends were passed, including those behind the skipped comments, so the count still
    // agrees with the source.
    EXPECT_EQ(r.Line(), 4u);
    EXPECT_STREQ(r.ReadIdentifier(buf), "tail");
}

TEST(Tokenizer, RawDataLinesAndChunks) {
    const char* text = "one\r\ntwo\nthree";
    CVReader r;
    r.OpenMemory("t", text, std::strlen(text));
    char line[8];
    ASSERT_TRUE(r.ReadLine(line, sizeof(line)));
    EXPECT_STREQ(line, "one");
    ASSERT_TRUE(r.ReadLine(line, sizeof(line)));
    EXPECT_STREQ(line, "two");
    // A size of 4 leaves room for three characters and the closing 0. The rest of the line is
    // dropped, not kept for the next call, which therefore finds no more data.
    ASSERT_TRUE(r.ReadLine(line, 4));  // cut to the buffer
    EXPECT_STREQ(line, "thr");
    EXPECT_FALSE(r.ReadLine(line, sizeof(line)));

    // A chunk is a four-letter tag, a four-byte length with the lowest byte first, and then the
    // data. The explicit size of 8 keeps the zero bytes of the length, at which a plain literal
    // would end.
    std::string riff = std::string("fmt \x04\0\0\0", 8) + "abcd" + std::string("data\x03\0\0\0", 8) + "xyz";
    CVReader c;
    c.OpenMemory("riff", riff.data(), riff.size());
    // The budget is the number of bytes that may still be read, here all 23. The calls take it by
    // pointer and lower it as they go.
    uint32_t budget = static_cast<uint32_t>(riff.size()), length = 0;
    ASSERT_TRUE(c.FindChunk("data", &length, &budget));
    EXPECT_EQ(length, 3u);
    char data[8] = {};
    // Ten bytes are asked for, but only the three of the last chunk remain; the return value says
    // how many were copied.
    EXPECT_EQ(c.ReadChunkBytes(data, 10, &budget), 3u);
    EXPECT_STREQ(data, "xyz");
    c.Seek(0);
    // The first header uses 8 of the 10 bytes, leaving 2 for a chunk of 4. The search has to stop
    // there with nothing left, although "data" does follow in the memory.
    budget = 10;  // the budget ends inside the first chunk
    EXPECT_FALSE(c.FindChunk("data", &length, &budget));
    EXPECT_EQ(budget, 0u);
}

class TokenizerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        CVDisk::SetCurrentFolder(dir.Path().c_str());
        // Each test has its own temporary folder, so folder listings remembered from an earlier
        // one must not answer for this one.
        CVDisk::ForgetListings();
        disk.Init();
    }
    void TearDown() override { CVDisk::SetCurrentFolder(nullptr); }
    quarn::test::TempDir dir;
    CVDisk disk;
};

TEST_F(TokenizerFiles, IncludeContinuesAfterTheFileName) {
    // The names are written in other cases and with backslashes than the files on disk, so the
    // test also covers lookup without regard to case. Sub.ini is found beside main.ini in Data,
    // not in the current folder.
    dir.Write("Data/main.ini", "a #include \"Sub.ini\" b");
    dir.Write("Data/SUB.ini", "x\r\n#include \"deeper\\more.ini\" y");
    dir.Write("Data/Deeper/More.INI", "z");
    CVReader* r = disk.Open("DATA\\MAIN.INI");
    ASSERT_NE(r, nullptr);
    std::vector<std::string> words;
    char buf[TOKEN_BUFFER_SIZE];
    while (r->NextToken(buf) != TOKEN_END) words.push_back(buf);
    // The tokens of an included file appear in place of the directive, at two levels here: z from
    // the innermost file comes before y, and b only after SUB.ini has ended.
    EXPECT_EQ(words, (std::vector<std::string>{"a", "x", "z", "y", "b"}));
    delete r;
    // Readers opened for the includes must be closed as well, not just the one deleted here.
    EXPECT_EQ(disk.OpenReaderCount(), 0u);
}

TEST_F(TokenizerFiles, InputErrorNamesTheInnermostFileAndLine) {
    dir.Write("main.ini", "VALUE 1\r\n#include \"sub.ini\"\r\nVALUE 3\r\n");
    dir.Write("sub.ini", "VALUE 2\r\nVALUE  oops  # tail\r\n");
    // The loop has no exit of its own. It reads 1 from main.ini and 2 from sub.ini, and the third
    // pass meets "oops", where ReadInteger ends the child process.
    auto run = [this]() {
        CVReader* r = disk.Open("main.ini");
        char buf[TOKEN_BUFFER_SIZE];
        for (;;) {
            r->ReadIdentifier(buf, "VALUE");
            r->ReadInteger();
        }
    };
    const std::string caption = std::string(GetExeName()) + " input error";
    std::string upper = caption;
    UpperCaseText(upper);
    const std::string text =
        "File: sub.ini\nLine: 2\n\nVALUE  >>>oops<<<  # tail\n\nDescription: Not an integer\n\n(Press OK to quit)";
    // The anchors make the pattern cover the child's entire error output, so an extra line before
    // or after the box text fails the test.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(3), "^" + RegexEscape(upper + "\n" + text + "\n") + "$");

    // The same text without the box, through FormatInputError.
    CVReader* r = disk.Open("main.ini");
    char buf[TOKEN_BUFFER_SIZE];
    // Two passes take the values 1 and 2, which leaves the reader inside sub.ini, in front of its
    // second line.
    for (int i = 0; i < 2; ++i) {
        r->ReadIdentifier(buf, "VALUE");
        r->ReadInteger();
    }
    r->ReadIdentifier(buf, "VALUE");
    // NextToken accepts "oops" without complaint and makes it the last token, the one the error
    // text marks.
    r->NextToken(buf);
    std::string gotCaption, gotText;
    r->FormatInputError("Not an integer", &gotCaption, &gotText);
    EXPECT_EQ(gotCaption, upper);
    // The closing hint belongs to the box; FormatInputError leaves it out, so it is added here for
    // the comparison.
    EXPECT_EQ(gotText + "\n\n(Press OK to quit)", text);
    delete r;
}

TEST_F(TokenizerFiles, IncludeFailures) {
    // A file that includes itself would never end; the nesting limit turns it into an input error.
    dir.Write("self.ini", "#include \"self.ini\"");
    dir.Write("missing.ini", "#include \"nothere.ini\"");
    dir.Write("notstring.ini", "#include nothere");
    auto lexAll = [this](const char* name) {
        CVReader* r = disk.Open(name);
        char buf[TOKEN_BUFFER_SIZE];
        while (r->NextToken(buf) != TOKEN_END) {
        }
    };
    EXPECT_EXIT(lexAll("self.ini"), ::testing::ExitedWithCode(3), "Include files nested too deeply");
    EXPECT_EXIT(lexAll("missing.ini"), ::testing::ExitedWithCode(3), "Cannot find include file");
    EXPECT_EXIT(lexAll("notstring.ini"), ::testing::ExitedWithCode(3), "Not a string");
    // A reader without disk reads "#include" as a named constant.
    ClearConstants();
    EXPECT_EXIT(Lex("#include \"x\""), ::testing::ExitedWithCode(3), "Constant not defined");
}

TEST_F(TokenizerFiles, TokenizingAStreamingReaderIsAnAssertion) {
    dir.Write("s.ini", "abc");
    // The third argument, false, opens the file without loading it whole. NextToken needs the
    // loaded buffer, so the call fails an assertion, which also exits with code 3.
    CVReader* r = disk.Open("s.ini", nullptr, false);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(r->IsLoaded());
    char buf[TOKEN_BUFFER_SIZE];
    EXPECT_EXIT(r->NextToken(buf), ::testing::ExitedWithCode(3), "Expression: Buffer");
    delete r;
}

}  // namespace
