// Key names, time codes, text helpers, code pages, the rolling XOR and the
// animation ramps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "basic/core/common.h"
#include "support/tempdir.h"

namespace {

// '^' adds 0x20000 and '~' adds 0x10000, in either order, and a doubled '~' still adds 0x10000
// once: "^~F10" is 0x20000 + 0x10000 + 0x79. A leading '-' yields 0, so "-Esc" means no key. Names
// such as "esc" and "pgdn" match in any case, but the function keys need a capital F: "f1" falls
// through to its first letter and gives 'F'.
TEST(KeyNames, ParseTable) {
    struct Case {
        const char* text;
        uint32_t code;
    } cases[] = {
        {"^~F10", 0x30079}, {"-", 0},          {"-Esc", 0},       {"x", 'X'},        {"f1", 'F'},
        {"F1", 0x70},       {"F12", 0x7B},     {"esc", 0x1B},     {"SPACE", 0x20},   {"Enter", 0x0D},
        {"Tab", 0x09},      {"Back", 0x08},    {"Ins", 0x2D},     {"Del", 0x2E},     {"Home", 0x24},
        {"End", 0x23},      {"PgUp", 0x21},    {"pgdn", 0x22},    {"n0", 0x60},      {"n9", 0x69},
        {"^A", 0x20041},    {"~^a", 0x30041},  {"~~Tab", 0x10009}, {"5", '5'},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseKeyName(c.text), c.code) << c.text;
}

// The way back from code to text spells modifiers as "Ctrl_" and "Shift_", Ctrl first, not as the
// '^' and '~' of the parser. KEY_ALT leaves no trace in the name. Code 0 is a valid empty name,
// while a code without a name, such as 0x7C just past F12, returns null, so callers must check the
// result before they use it.
TEST(KeyNames, NameTable) {
    struct Case {
        uint32_t code;
        const char* name;  // null: no name
    } cases[] = {
        {0, ""},           {0x20048, "Ctrl_H"},     {KEY_ALT | 'A', "A"}, {0x30070, "Ctrl_Shift_F1"},
        {0x7B, "F12"},     {0x60, "n0"},            {0x69, "n9"},         {0x1B, "Esc"},
        {0x08, "Back"},    {0x21, "PgUp"},          {0x10022, "Shift_PgDn"}, {'7', "7"},
        {0x7C, nullptr},   {0xBA, nullptr},         {0x61 - 0x20 + 0x20, "n1"},
    };
    for (const Case& c : cases) {
        char buf[32];
        char* r = KeyCodeToName(buf, c.code);
        if (!c.name) {
            EXPECT_EQ(r, nullptr) << c.code;
        } else {
            ASSERT_NE(r, nullptr) << c.code;
            EXPECT_STREQ(r, c.name) << c.code;
        }
    }
}

// The codes count 30 frames to the second, so 1800 make a minute and 108000 an hour. The last case
// adds 1 h, 2 min, 3 s and 4 frames: 108000 + 3600 + 90 + 4 = 111694.
TEST(Timecode, Table) {
    struct Case {
        uint32_t frames;
        const char* text;
    } cases[] = {{108000, "01:00:00:00"}, {1799, "00:00:59:29"}, {0, "00:00:00:00"}, {1800, "00:01:00:00"},
                 {108000 + 1800 * 2 + 30 * 3 + 4, "01:02:03:04"}};
    for (const Case& c : cases) {
        char buf[32];
        FormatTimecode(buf, c.frames);
        EXPECT_STREQ(buf, c.text);
    }
}

// A start past the end empties the buffer, but a negative count leaves the old content, which is
// why "keep" is put back before each of the two calls.
TEST(Text, CopySubstringEdges) {
    char buf[16];
    std::strcpy(buf, "keep");
    CopySubstring(buf, sizeof(buf), "abc", 5, 2);
    EXPECT_STREQ(buf, "");
    std::strcpy(buf, "keep");
    CopySubstring(buf, sizeof(buf), "abc", 0, -1);
    EXPECT_STREQ(buf, "keep");
    CopySubstring(buf, sizeof(buf), "abcdef", 2, 3);
    EXPECT_STREQ(buf, "cde");
    CopySubstring(buf, sizeof(buf), "abcdef", 4, 100);
    EXPECT_STREQ(buf, "ef");
    // Four bytes hold three characters and the terminator, so the cut comes from the buffer size
    // and not from the count of 8.
    char small[4];
    CopySubstring(small, sizeof(small), "abcdefgh", 0, 8);
    EXPECT_STREQ(small, "abc");
}

// Characters an identifier cannot hold, here '-', ' ' and '.', become '_'. The size includes the
// terminator: 8 leaves the seven characters "a_very_". AppendToHeapString accepts a null string as
// empty and may replace the pointer, hence the address; the caller owns the result and releases it
// with free.
TEST(Text, MakeIdentifierAndHeapString) {
    char id[16];
    MakeIdentifier(id, "MAX-SPEED 2.x", sizeof(id));
    EXPECT_STREQ(id, "MAX_SPEED_2_x");
    MakeIdentifier(id, "a-very-long-name-indeed", 8);
    EXPECT_STREQ(id, "a_very_");
    char* s = nullptr;
    AppendToHeapString(&s, "one");
    AppendToHeapString(&s, " two");
    EXPECT_STREQ(s, "one two");
    std::free(s);
}

// The two offsets count from the start of the whole text, yet just the line around them is
// returned, without its line break. Equal offsets at the very end give an empty mark after
// "third". A short buffer cuts the result wherever it is full, even before the mark: 8 bytes hold
// "second " and the terminator.
TEST(Text, MarkErrorInLine) {
    const char* text = "first line\r\nsecond BAD token\r\nthird";
    size_t start = std::strstr(text, "BAD") - text;
    char buf[128];
    MarkErrorInLine(buf, sizeof(buf), text, std::strlen(text), start, start + 3);
    EXPECT_STREQ(buf, "second >>>BAD<<< token");
    MarkErrorInLine(buf, sizeof(buf), text, std::strlen(text), std::strlen(text), std::strlen(text));
    EXPECT_STREQ(buf, "third>>><<<");
    char tiny[8];
    MarkErrorInLine(tiny, sizeof(tiny), text, std::strlen(text), start, start + 3);
    EXPECT_STREQ(tiny, "second ");
}

// Each call moves the cursor past the word it returns. Both kinds of quote group blanks, and text
// that touches a closing quote joins the same word: 'a b'c gives "a bc". An empty word marks the
// end of the line.
TEST(Text, NextCommandLineWord) {
    const char* cursor = "  /mod \"My Mod\" 'a b'c  last";
    char word[32];
    const char* expect[] = {"/mod", "My Mod", "a bc", "last", ""};
    for (const char* e : expect) {
        NextCommandLineWord(word, sizeof(word), &cursor);
        EXPECT_STREQ(word, e);
    }
}

// The chosen page outlives the call that sets it, so each part below sets its own language first
// and the test ends by restoring language 0.
TEST(Language, CodePagesAndUpperCase) {
    struct Case {
        uint32_t index, page;
    } cases[] = {{0, 1252}, {1, 1252}, {2, 1250}, {3, 1252}, {6, 1251}, {7, 936}, {8, 932}, {9, 1252}};
    for (const Case& c : cases) {
        SetLanguageCodePage(c.index);
        EXPECT_EQ(GetCodePage(), c.page) << c.index;
    }
    // Language 0: only ASCII letters change.
    SetLanguageCodePage(0);
    std::string s = "abc\xE9z";
    UpperCaseText(s);
    EXPECT_EQ(s, "ABC\xE9Z");
    // Cyrillic in 1251: 0xE0 (a) becomes 0xC0 (A).
    SetLanguageCodePage(6);
    s = "ab\xE0\xFF";
    UpperCaseText(s);
    EXPECT_EQ(s, "AB\xC0\xDF");
    // 932: the trail byte 0x61 of a double-byte character stays; 'a' after
    // it changes, and so does a full-width a (0x8281 -> 0x8260).
    SetLanguageCodePage(8);
    // The literal is split because a hex escape takes in all hex digits that follow: in one piece,
    // the 'a' would become part of \x61.
    s = "\x83\x61" "a\x82\x81";
    UpperCaseText(s);
    EXPECT_EQ(s, "\x83\x61" "A\x82\x60");
    // Bytes that are no character of the code page stay as they are.
    SetLanguageCodePage(8);
    // The 'b' between the two unknown sequences still becomes 'B', so bytes that cannot be
    // converted do not stop the rest of the text.
    s = "\x85\x40" "b\xFD";
    UpperCaseText(s);
    EXPECT_EQ(s, "\x85\x40" "B\xFD");
    std::string empty;
    UpperCaseText(empty);
    EXPECT_EQ(empty, "");
    // The conversions use the page they are given: 932 is still set here, yet 0xE9 is read as the
    // 1252 letter.
    EXPECT_EQ(CodePageToUtf8("\xE9", 1252), "\xC3\xA9");
    EXPECT_EQ(Utf8ToCodePage("\xC3\xA9", 1252), "\xE9");
    SetLanguageCodePage(0);
}

// The first byte is the starting key and stays as it is; the key then drops by XOR_ROLL_STEP for
// each further byte, modulo 256. As a second pass finds the same first byte, it runs through the
// same keys and restores the text. 'h' is 0x68 and becomes 0x68 ^ 0x20 = 0x48.
TEST(Scrambling, RollingXorIsItsOwnInverse) {
    uint8_t data[6] = {0x20, 'h', 'e', 'l', 'l', 'o'};
    XorUnscramble(data, sizeof(data));
    EXPECT_EQ(data[0], 0x20);
    EXPECT_EQ(data[1], 'h' ^ 0x20);
    EXPECT_EQ(data[2], 'e' ^ static_cast<uint8_t>(0x20 - XOR_ROLL_STEP));
    XorUnscramble(data, sizeof(data));
    EXPECT_EQ(std::memcmp(data + 1, "hello", 5), 0);
}

TEST(Files, CreateDirectoryPathAndWriteTime) {
    quarn::test::TempDir dir;
    std::string path = dir.Path().string() + "\\a\\b/c";
    for (char& c : path)
        if (c == '\\') c = '/';
    // A backslash is an ordinary file name character on this platform, so a/b/c exists afterwards
    // only if the function treats both signs as separators.
    std::string mixed = dir.Path().string() + "/a\\b/c";
    CreateDirectoryPath(mixed.c_str());
    struct stat st;
    EXPECT_EQ(stat((dir.Path() / "a/b/c").c_str(), &st), 0);
    CreateDirectoryPath(mixed.c_str());  // existing: no error
    // Starts at 1 so that the 0 expected after the failed call must have been written by it.
    uint64_t t = 1;
    EXPECT_FALSE(GetFileWriteTime((dir.Path() / "none.txt").c_str(), &t));
    EXPECT_EQ(t, 0u);
    dir.Write("a/file.txt", "x");
    EXPECT_TRUE(GetFileWriteTime((dir.Path() / "a/file.txt").c_str(), &t));
    EXPECT_GT(t, 116444736000000000ull);  // after 1970 in file-time units
    uint64_t t2 = 0;
    // A wildcard in the last part finds the file by pattern; as one file matches, both calls must
    // report the same time.
    EXPECT_TRUE(GetFileWriteTime((dir.Path() / "a/*.txt").c_str(), &t2));
    EXPECT_EQ(t, t2);
}

// A step adds or takes Speed x dt: 0.9 + 2 x 0.1 = 1.1 passes the high end of 1. Bounce mirrors
// the excess to 0.9 and turns round, stop holds 1 and ends, wrap goes to low and drops the excess.
// Landing exactly on high, 0.5 + 0.5, does not count as passing it, so the ramp is still rising.
// With dt 5 the mirrored value would be 2 - 10.9 = -8.9, hence the raise to low.
TEST(Ramps, ValueRampTable) {
    struct Case {
        int32_t mode, direction;
        float low, high, speed, value, dt;
        float endValue;
        int32_t endDirection;
    } cases[] = {
        {ValueRamp::MODE_BOUNCE, ValueRamp::RISING, 0, 1, 2, 0.9f, 0.1f, 0.9f, ValueRamp::FALLING},
        {ValueRamp::MODE_STOP, ValueRamp::RISING, 0, 1, 2, 0.9f, 0.1f, 1.0f, ValueRamp::STOPPED},
        {ValueRamp::MODE_WRAP, ValueRamp::RISING, 0, 1, 2, 0.9f, 0.1f, 0.0f, ValueRamp::RISING},
        {ValueRamp::MODE_STOP, ValueRamp::RISING, 0, 1, 2, 0.5f, 0.25f, 1.0f, ValueRamp::RISING},  // exactly high
        {ValueRamp::MODE_STOP, ValueRamp::FALLING, 0, 1, 2, 0.1f, 0.1f, 0.0f, ValueRamp::STOPPED},
        {ValueRamp::MODE_BOUNCE, ValueRamp::FALLING, 0, 1, 2, 0.1f, 0.1f, 0.1f, ValueRamp::RISING},
        {ValueRamp::MODE_WRAP, ValueRamp::FALLING, 0, 1, 2, 0.1f, 0.1f, 1.1f, ValueRamp::FALLING},
        {ValueRamp::MODE_BOUNCE, ValueRamp::STOPPED, 0, 1, 2, 0.5f, 1.0f, 0.5f, ValueRamp::STOPPED},
        {ValueRamp::MODE_BOUNCE, ValueRamp::RISING, 0, 1, 2, 0.9f, 5.0f, 0.0f, ValueRamp::FALLING},  // raised to low
    };
    for (const Case& c : cases) {
        float v = c.value;
        ValueRamp r;
        r.Mode = c.mode;
        r.Direction = c.direction;
        r.Low = c.low;
        r.High = c.high;
        r.Speed = c.speed;
        // The ramp changes the value through this pointer and keeps no copy for the caller, so the
        // variable has to live as long as the ramp is advanced.
        r.Value = &v;
        r.Advance(c.dt);
        EXPECT_NEAR(v, c.endValue, 1e-5f) << c.mode << " " << c.direction;
        EXPECT_EQ(r.Direction, c.endDirection) << c.mode << " " << c.direction;
    }
}

// Keys may be added in any order and are used by position. Between keys the value is linear: 10 +
// 0.25 x (20 - 10) = 12.5; outside them the nearest key holds. Evaluate returns whether the target
// changed, so false can mean no keys or simply the same value again.
TEST(Ramps, KeyedRampInterpolatesAndDrives) {
    float target = 0;
    KeyedRamp k;
    k.Init(&target);
    EXPECT_FALSE(k.Evaluate(0.5f));  // no keys
    k.AddKey(1, 20);
    k.AddKey(0, 10);
    k.AddKey(1, 99);  // equal position: ignored
    ASSERT_EQ(k.Keys.size(), 2u);
    EXPECT_TRUE(k.Evaluate(0.25f));
    EXPECT_FLOAT_EQ(target, 12.5f);
    EXPECT_FALSE(k.Evaluate(0.25f));  // unchanged
    k.Evaluate(-1);
    EXPECT_FLOAT_EQ(target, 10);
    k.Evaluate(2);
    EXPECT_FLOAT_EQ(target, 20);
    k.Evaluate(1);
    EXPECT_FLOAT_EQ(target, 20);

    // A null target keeps the one given to Init, and the keys stay too. The speed moves Position
    // within 0 to 1: 0.25 x 2 = 0.5, which lies halfway between 10 and 20.
    k.InitOnce(nullptr, 2.0f);
    k.Position = 0;
    EXPECT_TRUE(k.Update(0.25f));  // position 0.5
    EXPECT_FLOAT_EQ(target, 15);
    k.Update(1.0f);  // past the end: stops at 1
    EXPECT_FLOAT_EQ(k.Position, 1);
    EXPECT_EQ(k.Direction, ValueRamp::STOPPED);
    // The position bounces by the same rule as a value ramp: 0.9 + 0.2 = 1.1 is mirrored to 0.9,
    // now falling.
    k.InitBounce(nullptr, 2.0f);
    k.Position = 0.9f;
    k.Update(0.1f);
    EXPECT_NEAR(k.Position, 0.9f, 1e-6f);
    EXPECT_EQ(k.Direction, ValueRamp::FALLING);
    k.ClearKeys();
    EXPECT_FALSE(k.Evaluate(0.5f));
}

}  // namespace
