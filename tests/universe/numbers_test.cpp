// Numbers in entity blocks and saves: what the writer puts down must read
// back as the same value, also where a whole-number layout would round a
// small radius to one the reader refuses, and where values are too big for
// six digits or not finite at all.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/vars.h"
#include "universe/umapobjects.h"
#include "universefixture.h"

using namespace unitest;

namespace {

class NumberText : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        UseFolder(DemoGameDir());
        universe->Init();
    }
    // What WriteEntityText puts into a file for one float conversion.
    std::string Written(const char* format, double value) {
        const std::string path = (tmp.Path() / "n.txt").string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        EXPECT_TRUE(WriteEntityText(&f, format, value));
        EXPECT_TRUE(f.Close());
        return quarn::test::TempDir::Read(path);
    }
    float ReadBack(const std::string& text) {
        CVReader r(VDisk);
        EXPECT_TRUE(r.OpenMemory("n.txt", text.data(), text.size()));
        return r.ReadFloat();
    }
};

TEST_F(NumberText, EveryFloatReadsBackAsItWas) {
    const float cases[] = {0.3f, 0.25f, 4e-7f, 1234567.5f, 16777216.f, -2.5e9f, 1.f / 3.f, 1e-30f, FLT_MAX,
                           -FLT_MAX, 12.f, 0.f, -7.75f, 6.02e23f, 123456789.f};
    for (const char* format : {"%G", "%.0f"}) {
        for (float v : cases) {
            SCOPED_TRACE(std::string(format) + " " + std::to_string(v));
            const std::string text = Written(format, v);
            EXPECT_EQ(ReadBack(text), v) << text;
        }
    }
}

TEST_F(NumberText, WholeNumbersKeepTheirLayoutAndOddValuesBecomeReadable) {
    struct Case {
        const char* format;
        double value;
        const char* text;
    } cases[] = {
        {"%.0f", 1500000, "1500000"},
        {"%.0f", -42, "-42"},
        {"%G", 100, "100"},
        {"%G", 0.3f, "0.3"},
        {"%.0f", 0.3f, "0.3"},
        {"%G", std::numeric_limits<double>::quiet_NaN(), "0"},
        {"%.6G", std::numeric_limits<double>::quiet_NaN(), "0"},
        {"%G", std::numeric_limits<double>::infinity(), "3.4028235E+38"},
        {"%.6G", -std::numeric_limits<double>::infinity(), "-3.40282E+38"},
        // A float product handed over as a double is written at the
        // precision it is read back into.
        {"%G", 0.4f * 100.0, "40"},
        {"%.0f", -0.0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Written(c.format, c.value), c.text);
    }
    for (const Case& c : cases) EXPECT_TRUE(std::isfinite(ReadBack(c.text))) << c.text;
}

TEST_F(NumberText, OtherConversionsAreAsPrintfWritesThem) {
    const std::string path = (tmp.Path() / "mixed.txt").string();
    CVFile f;
    ASSERT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
    ASSERT_TRUE(WriteEntityText(&f, "%s|%-4s|%u|%d|%08X|%c|%3d|%lu|%zu|%%|%.3f\n", "Name", "ab", 7u, -3, 0xABCDu, 'Q',
                                5, 123456789012UL, size_t{9}, 2.0 / 3.0));
    // Long texts go out whole, although the file's own formatter stops at
    // 1,023 characters a call.
    const std::string longText(3000, 'x');
    ASSERT_TRUE(WriteEntityText(&f, "%s %G\n", longText.c_str(), 0.5));
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(quarn::test::TempDir::Read(path),
              "Name|ab  |7|-3|0000ABCD|Q|  5|123456789012|9|%|0.667\r\n" + longText + " 0.5\r\n");
}

// The save's float text is written without printf; it must be the very text
// of the printf way (the fewest "%G" digits, six or more, that read back as
// the float) for floats of every size, sign and precision.
TEST_F(NumberText, FloatTextWithoutPrintfIsPrintfsText) {
    std::vector<float> values = {0.f, -0.f, 1.f, -1.f, 0.1f, 0.3f, 1e-45f, FLT_MIN, FLT_MAX, -FLT_MAX, 999999.f,
                                 1e6f, -1e6f, 999999.5f, 1234567.f, 1e-4f, 1e-5f, 123456.5f, 16777217.f, 0.5f};
    uint32_t bits = 12345;
    for (int i = 0; i < 200000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f)) values.push_back(f);
    }
    for (int i = -50000; i < 50000; ++i) {
        values.push_back(static_cast<float>(i) / 1000.0f);
        values.push_back(static_cast<float>(i) * 0.37f);
        values.push_back(static_cast<float>(i) * 97.5f);
    }
    int wrong = 0;
    for (float v : values) {
        char buf[48];
        const std::string fast(EntityFloatText(v, buf));
        const std::string slow = SaveFloatText(v);
        if (fast != slow && ++wrong <= 5) ADD_FAILURE() << fast << " instead of " << slow;
    }
    EXPECT_EQ(wrong, 0);
}

// Numbers of the data are converted once, mostly without the C library:
// every value must still be the one strtod and strtoll give (integers kept
// to 32 bits as the reader always kept them).
TEST_F(NumberText, NumbersReadAreTheLibrarysValues) {
    std::string text;
    std::vector<std::string> floats, integers;
    uint32_t seed = 99;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string digits;
        const uint32_t count = 1 + next(20);
        for (uint32_t d = 0; d < count; ++d) digits += static_cast<char>('0' + next(10));
        const char* sign = next(3) == 0 ? "-" : next(5) == 0 ? "+" : "";
        // Integers outside a 32-bit field are input errors (tested with the
        // typed reads); every other one must read as the library reads it.
        const long long value = std::strtoll((sign + digits).c_str(), nullptr, 10);
        if (digits.size() <= 12 && value >= INT32_MIN && value <= static_cast<long long>(UINT32_MAX))
            integers.push_back(sign + digits);
        std::string fraction;
        const uint32_t decimals = next(26);
        for (uint32_t d = 0; d < decimals; ++d) fraction += static_cast<char>('0' + next(10));
        floats.push_back(sign + digits + "." + fraction);
        if (next(4) == 0) floats.push_back(std::string(sign) + "." + (fraction.empty() ? "5" : fraction));
    }
    for (const char* edge : {"0", "-0", "+0", "4294967295", "-2147483648", "2147483648", "2147483647", "0004294967295"})
        integers.push_back(edge);
    for (const std::string& f : floats) text += f + " ";
    for (const std::string& n : integers) text += n + " ";
    CVReader r(VDisk);
    ASSERT_TRUE(r.OpenMemory("numbers.txt", text.data(), text.size()));
    int wrong = 0;
    for (const std::string& f : floats) {
        const double got = r.ReadFloat(), want = std::strtod(f.c_str(), nullptr);
        if (std::memcmp(&got, &want, sizeof got) != 0 && ++wrong <= 5)
            ADD_FAILURE() << f << " read as " << got;
    }
    for (const std::string& n : integers) {
        const long long want = std::strtoll(n.c_str(), nullptr, 10);
        const int32_t got = r.ReadInteger();
        if (got != static_cast<int32_t>(static_cast<uint32_t>(want)) && ++wrong <= 5)
            ADD_FAILURE() << n << " read as " << got;
    }
    EXPECT_EQ(wrong, 0);
}

// The universe's own formatter writes what the file writer's formatter
// writes, line feeds included.
TEST_F(NumberText, UniverseTextIsTheFileWritersText) {
    const std::string fast = (tmp.Path() / "fast.txt").string(), slow = (tmp.Path() / "slow.txt").string();
    CVFile a, b;
    ASSERT_TRUE(a.OpenOut(fast.c_str(), nullptr, false, false));
    ASSERT_TRUE(b.OpenOut(slow.c_str(), nullptr, false, false));
    auto both = [&](auto... args) {
        EXPECT_TRUE(WriteUniverseText(&a, args...));
        EXPECT_TRUE(b.WriteFormatted(args...));
    };
    both("\n%sName \"%s\"\n", "\t\t", "Gate\nKeeper");
    both("%sIndex %u\n%sTechCat %u %u\n", "\t", 4294967295u, "\t", 0u, 17u);
    both("%sRace %d %i\n", "", -2147483647 - 1, 42);
    both("%sVarsID 0x%08X %08X\n", "\t", 0xF0000010u, 0x1Au);
    both("%sPosition %G %G %G\n", "", 1.5, -2.25e-7, 123456789.0);
    both("%sAngle %.6G %.3f %4.2f %.0f\n", "", 1.0 / 3.0, 2.0 / 3.0, 3.14159, 2.5);
    both("%c%-4s|%5d|%lu|%%\n", 'Q', "ab", 7, 123456789012UL);
    uint32_t bits = 777;
    for (int i = 0; i < 3000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        both("%G|%.6G|%.9G|%.3G|%G\n", static_cast<double>(v), static_cast<double>(v), static_cast<double>(v),
             static_cast<double>(v), static_cast<double>(i) / 7.0);
    }
    both("no line end");
    ASSERT_TRUE(a.Close());
    ASSERT_TRUE(b.Close());
    EXPECT_EQ(quarn::test::TempDir::Read(fast), quarn::test::TempDir::Read(slow));
}

// A map object with a fractional decay radius and centre: written as whole
// numbers, 0.3 came back as 0 and the save could not be loaded again.
TEST_F(NumberText, EffectWithSmallDecayRadiusSurvivesASave) {
    const std::string text = "EFFECT\n\tName \"Pull\"\n\tCategory 2\n\tDecayType 1\n\tCenter 0.25 -1.5 3\n"
                             "\tRadius 0.3\n\tDecayRad 0.3\n\tStrength 40\nEND\n";
    CVReader r(VDisk);
    ASSERT_TRUE(r.OpenMemory("e.txt", text.data(), text.size()));
    char kw[TOKEN_BUFFER_SIZE];
    r.ReadIdentifier(kw);
    auto* effect = static_cast<UEffect*>(Entity_Load(&r, kw));
    ASSERT_NE(effect, nullptr);
    effect->SetParent(universe.get(), 0);
    EntitySaveMode = 1;
    const std::string path = (tmp.Path() / "pull.effect").string();
    ASSERT_TRUE(effect->SaveEntityFile(path.c_str()));
    const std::string saved = quarn::test::TempDir::Read(path);
    EXPECT_NE(saved.find("DecayRad 0.3\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Center 0.25 -1.5 3\r\n"), std::string::npos) << saved;
    disk->SetFolder(tmp.Path().string().c_str());
    CVDisk::ForgetListings();
    auto* again = static_cast<UEffect*>(LoadEntityFile("pull.effect"));
    ASSERT_NE(again, nullptr);
    EXPECT_FLOAT_EQ(again->DecayRad, 0.3f);
    EXPECT_FLOAT_EQ(again->Center[0], 0.25f);
    delete effect;
    again->SetParent(universe.get(), 0);
    const std::string path2 = (tmp.Path() / "again.effect").string();
    ASSERT_TRUE(again->SaveEntityFile(path2.c_str()));
    EntitySaveMode = 0;
    EXPECT_EQ(quarn::test::TempDir::Read(path2), saved);
}

}  // namespace
