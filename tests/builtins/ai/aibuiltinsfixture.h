#pragma once
// Fixture of the AI built-in tests: the AI tests' seeded battle of two
// hostile races (three ships each, both with race AIs; rule sets from
// text) with the built-in library bound, script calls evaluated in a
// chosen pool, object references through U variables, and the script
// error boxes and console lines of each call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tactics/ai/rulesfixture.h"
#include "builtins/builtins.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"

namespace aibuiltinstest {

inline std::vector<std::string>& ConsoleLines() {
    static std::vector<std::string> lines;
    return lines;
}
inline void TapConsole(const char* line) { ConsoleLines().push_back(line); }

class AIBuiltins : public aitest::RulesFixture {
protected:
    void SetUp() override {
        RulesFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(RegisterBuiltins());
        PoolTable.paramCheck = 0;
        ConsoleLines().clear();
        SetScriptConsoleTap(TapConsole);
    }
    void TearDown() override {
        SetScriptConsoleTap(nullptr);
        RulesFixture::TearDown();
    }
    // "U:<name>" holding the object's id.
    std::string Ref(const char* name, Vars* object) {
        global_->SetVar(name, Vars::IdOrZero(object));
        return std::string("U:") + name;
    }
    float EvalIn(Vars* pool, const std::string& text) {
        ExpElement* tree = nullptr;
        EXPECT_TRUE(ExprParse(text.c_str(), tree, nullptr, nullptr, 1)) << text << ": " << ExprLastError();
        if (!tree) return -12345.0f;
        const float v = tree->Evaluate(pool, true);
        tree->Destroy();
        return v;
    }
    std::vector<std::string> TakeErrors() {
        std::vector<std::string> out;
        out.swap(errors_.boxes);
        return out;
    }
    // Exactly one error box since the last call, holding the piece.
    bool OneErrorSaying(const std::string& piece) {
        const std::vector<std::string> e = TakeErrors();
        EXPECT_EQ(e.size(), 1u) << piece;
        return e.size() == 1 && e[0].find(piece) != std::string::npos;
    }
    TAIDecMaker* DM(const TShip* ship) const { return DecMakerOf(ship); }
    // The ship's own race stops steering it: its unit keeps no decision
    // maker, so the `t` built-ins find no acting unit.
    void Unsteer(TShip* ship) {
        ship->uShip->Behaviour = 1;
        UnitOf(ship->GetRaceIndex(), ship)->UpdateStance();
        ASSERT_EQ(DM(ship), nullptr);
    }
};

}  // namespace aibuiltinstest
