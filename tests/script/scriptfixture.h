#pragma once
// Shared fixture of the script engine tests: core built-ins registered, a
// host double that records boxes, a string-value double, a captured console
// and a clean engine state per test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/expr.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scripthost.h"
#include "script/scriptio.h"
#include "script/vars.h"

namespace scripttest {

struct RecordingHost : ScriptHost {
    bool noBoxes = false;
    bool client = false;
    ScriptBoxAnswer answer = ScriptBoxAnswer::Ignore;
    std::vector<std::string> errorBoxes;
    std::vector<std::string> messageBoxes;
    int debugStops = 0;
    bool NoBoxes() override { return noBoxes; }
    ScriptBoxAnswer ScriptErrorBox(const char* title, const char* text) override {
        errorBoxes.push_back(std::string(title) + "|" + text);
        return answer;
    }
    void MessageBox(const char* title, const char* text) override {
        messageBoxes.push_back(std::string(title) + "|" + text);
    }
    void DebugBreakLoop(const char*, const char*) override { ++debugStops; }
    bool RunningAsClient() override { return client; }
};

// A script string value as the value module will provide it.
class TestString : public Vars {
public:
    explicit TestString(std::string t) : text(std::move(t)) {}
    const char* GetTypeName() override { return "string"; }
    std::string Describe() override { return "\"" + text + "\""; }
    std::string text;
};

struct TestValues : ScriptValueObjects {
    std::vector<std::unique_ptr<TestString>> strings;
    Vars* NewString(const char* text) override {
        strings.push_back(std::make_unique<TestString>(text));
        return strings.back().get();
    }
    bool StringText(Vars* object, std::string& text) override {
        for (auto& s : strings)
            if (s.get() == object) {
                text = s->text;
                return true;
            }
        return false;
    }
    bool VectorOf(Vars*, float*) override { return false; }
    bool RotationOf(Vars*, float*) override { return false; }
    bool ColourOf(Vars*, float*) override { return false; }
};

std::vector<std::string>& Console();

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Parses a console line (no source file) in the given rule set.
    ExpElement* Parse(const char* text, cRuleSet* rs = nullptr);
    // Parses and evaluates in the pool; fails the test when it does not parse.
    float Eval(const char* text, Vars* pool = nullptr, cRuleSet* rs = nullptr);
    // A rule set read from in-memory text.
    cRuleSet* LoadSet(const std::string& text, const char* file = "test.rules");
    bool ConsoleHas(const std::string& piece) const;

    RecordingHost host;
    TestValues values;
    VarTree* global = nullptr;  // the U pool
    VarTree* pool = nullptr;    // the evaluation pool
    std::vector<cRuleSet*> sets;
};

}  // namespace scripttest
