/*
 * Builds and clears the script state around each value test and runs script text in it. SetUp
 * installs the recording host before the pools are made, Eval parses and evaluates in the
 * evaluation pool unless given another, and the lookups search the recorded errors and console
 * lines. TearDown ends the pools before deleting the value objects, and detaches the host because
 * it dies with the fixture.
 */
#include "valuesfixture.h"

#include "../enginestate.h"

#include "script/function.h"
#include "script/selection.h"

namespace valuestest {

std::vector<std::string>& Console() { return scriptstate::ConsoleLines(); }

void ValuesTest::SetUp() {
    RegisterCatalogue();
    SetScriptHost(&host);
    scriptstate::BeginEngineState(global, pool);
}

void ValuesTest::TearDown() {
    SetScriptSelectionWorld(nullptr);
    scriptstate::EndEnginePools(global, pool);
    VObjects::DeleteAll();
    SetScriptConsoleTap(nullptr);
    SetScriptHost(nullptr);
    DebugCounter = 1;
    PoolTable.paramCheck = 0;
}

float ValuesTest::Eval(const std::string& text, Vars* in) {
    ExpElement* tree = nullptr;
    bool ok = ExprParse(text.c_str(), tree, nullptr, nullptr, 1);
    EXPECT_TRUE(ok) << text << ": " << ExprLastError();
    // The failure is already recorded but does not stop the test, so the caller gets this number
    // in place of a result.
    if (!ok || !tree) return -12345.0f;
    float v = tree->Evaluate(in ? in : pool, true);
    tree->Destroy();
    return v;
}

bool ValuesTest::ErrorSaid(const std::string& piece) const {
    for (const std::string& e : host.errors)
        if (e.find(piece) != std::string::npos) return true;
    return false;
}

bool ValuesTest::ConsoleHas(const std::string& piece) const {
    return scriptstate::ConsoleLinesHave(piece);
}

}  // namespace valuestest
