#pragma once
// Fixture of the value, list, catalogue and text tests: the whole catalogue
// registered, a host double that records script error boxes, the console
// captured, a global pool U and an evaluation pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/catalogue.h"
#include "script/expr.h"
#include "script/scripthost.h"
#include "script/values.h"
#include "script/vars.h"

namespace valuestest {

struct BoxHost : ScriptHost {
    std::vector<std::string> errors;
    ScriptBoxAnswer ScriptErrorBox(const char*, const char* text) override {
        errors.push_back(text);
        return ScriptBoxAnswer::Ignore;
    }
    bool NoBoxes() override { return false; }
};

class ValuesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Parses and evaluates a console line in the pool.
    float Eval(const std::string& text, Vars* in = nullptr);
    // The last script error box's parameter line, e.g. "Parameter 1: Not a vector".
    bool ErrorSaid(const std::string& piece) const;
    bool ConsoleHas(const std::string& piece) const;

    BoxHost host;
    VarTree* global = nullptr;
    VarTree* pool = nullptr;
};

std::vector<std::string>& Console();

}  // namespace valuestest
