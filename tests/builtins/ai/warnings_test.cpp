// Warnings raised by scripts and the host's records of them, and the
// developer output: debug and write lines, their separators, literal "%",
// the cut of long text, and break's end of the program.
#include <string>
#include <vector>

#include "aibuiltinsfixture.h"
#include "tactics/ship/tbattle.h"
#include "tactics/warnings/twarnings.h"
#include "universe/uwarning.h"

using namespace aibuiltinstest;

namespace {

// The host's session as the built-ins see it: every record kept.
struct HostLink : TNetLink {
    std::vector<std::vector<uint8_t>> records;
    bool HostSession() const override { return true; }
    bool InSession() const override { return true; }
    bool IsClient() const override { return false; }
    void Append(const uint8_t* data, size_t size) override { records.emplace_back(data, data + size); }
    void Send(const uint8_t*, size_t) override {}
};

class Warnings : public AIBuiltins {
protected:
    void TearDown() override {
        SetTNetLink(nullptr);
        AIBuiltins::TearDown();
    }
    HostLink link_;
};

constexpr int kDefined = 5;

std::vector<uint8_t> Record(uint16_t id, uint16_t unit, int32_t warning) {
    return {uint8_t(id), uint8_t(id >> 8), uint8_t(unit), uint8_t(unit >> 8),
            uint8_t(warning), uint8_t(warning >> 8), uint8_t(warning >> 16), uint8_t(warning >> 24)};
}

TEST_F(Warnings, RaiseEndAndRemoveTellTheClients) {
    ASSERT_NE(BuildBattle(), nullptr);
    TShip* ship = Own(0);
    ASSERT_NE(ship->Warnings, nullptr);
    ASSERT_NE(FindWarning(kDefined), nullptr);
    ASSERT_EQ(FindWarning(199), nullptr) << "the demo table stops below 199";
    SetTNetLink(&link_);
    const uint16_t unit = UnitNumber(ship);
    struct Case {
        const char* call;
        float result;
        int entries;                  // entries of the list afterwards
        std::vector<uint8_t> record;  // empty: none
        const char* error;
    };
    const Case cases[] = {
        {"tSetWarning(5)", 1, 1, Record(1380, unit, kDefined), ""},
        {"tSetWarning(5)", 1, 1, Record(1380, unit, kDefined), ""},
        {"tClearWarning(3)", 1, 1, Record(1381, unit, 3), ""},
        {"tDeleteWarning(5.9)", 1, 0, Record(1382, unit, kDefined), ""},
        {"tSetWarning(0)", 0, 0, {}, "Parameter 1: Invalid warning ID"},
        {"tSetWarning(200)", 0, 0, {}, "Parameter 1: Invalid warning ID"},
        // An id the table lacks: nothing is raised, the clients hear of it.
        {"tSetWarning(199)", 1, 0, Record(1380, unit, 199), ""},
        {"tClearWarning(198.5)", 1, 0, Record(1381, unit, 198), ""},
    };
    for (const Case& c : cases) {
        link_.records.clear();
        EXPECT_EQ(EvalIn(ship, c.call), c.result) << c.call;
        EXPECT_EQ(ship->Warnings->Entries.Count, c.entries) << c.call;
        if (c.record.empty())
            EXPECT_TRUE(link_.records.empty()) << c.call;
        else
            EXPECT_EQ(link_.records, std::vector<std::vector<uint8_t>>{c.record}) << c.call;
        if (*c.error)
            EXPECT_TRUE(OneErrorSaying(c.error)) << c.call;
        else
            EXPECT_TRUE(TakeErrors().empty()) << c.call;
    }
    EXPECT_EQ(EvalIn(global_, "tSetWarning(5)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 0: Not a ship"));
    TWarnings* list = ship->Warnings;
    ship->Warnings = nullptr;
    EXPECT_EQ(EvalIn(ship, "tSetWarning(5)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 0: Ship cannot signal warnings"));
    ship->Warnings = list;
    // Outside a session the warning is raised and nothing is sent.
    SetTNetLink(nullptr);
    link_.records.clear();
    EXPECT_EQ(EvalIn(ship, "tSetWarning(5)"), 1);
    EXPECT_EQ(ship->Warnings->Entries.Count, 1);
    EXPECT_TRUE(link_.records.empty());
}

TEST_F(Warnings, DebugAndWritePrintTheirArgumentsAsData) {
    ASSERT_NE(BuildBattle(), nullptr);
    const std::string ship = Ref("ship", Own(1));
    const std::string lines[3] = {std::string(8000, 'a'), std::string(8000, 'b'), std::string(8000, 'c')};
    struct Case {
        std::string call;
        std::string want;
    };
    const Case cases[] = {
        {"debug(\"hp\", 12.5, " + ship + ")", "hp  12.5  " + Own(1)->Describe()},
        {"write(\"100%s %d\", 3)", "100%s %d  3"},
        {"write()", ""},
        {"debug(U:nothing, 123456789)", "0  1.23457E+08"},
        {"debug(\"" + lines[0] + "\", \"" + lines[1] + "\", \"" + lines[2] + "\")",
         (lines[0] + "  " + lines[1] + "  " + lines[2]).substr(0, 19999)},
    };
    for (const Case& c : cases) {
        ConsoleLines().clear();
        EXPECT_EQ(EvalIn(global_, c.call), 1) << c.call.substr(0, 60);
        ASSERT_EQ(ConsoleLines().size(), 1u) << c.call.substr(0, 60);
        EXPECT_EQ(ConsoleLines()[0], c.want) << c.call.substr(0, 60);
    }
    EXPECT_TRUE(TakeErrors().empty());
}

// break is the developer's stop: the assertion box reports "false" in the
// tactical script library and the program ends.
TEST_F(Warnings, BreakEndsTheProgramThroughTheAssertionBox) {
    ASSERT_NE(BuildBattle(), nullptr);
    EXPECT_EXIT(EvalIn(global_, "break()"), ::testing::ExitedWithCode(3),
                "Assertion failed(.|\n)*File: cFuncsTact(.|\n)*Expression: false");
}

}  // namespace
