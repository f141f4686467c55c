/*
 * Sets up and clears the process-wide state of the script engine around each test. SetUp installs
 * the recording host, the string values and fresh pools; TearDown frees the rule sets, then the
 * pools, and resets the flags. In between, LoadSet reads a set and leaves it to TearDown, while
 * Eval parses, evaluates and destroys one expression.
 */
#include "scriptfixture.h"

#include "enginestate.h"

namespace scripttest {

std::vector<std::string>& Console() { return scriptstate::ConsoleLines(); }

void ScriptTest::SetUp() {
    RegisterCoreBuiltins();
    SetScriptHost(&host);
    SetScriptValueObjects(&values);
    StepOverFlag = false;
    scriptstate::BeginEngineState(global, pool);
}

void ScriptTest::TearDown() {
    for (cRuleSet* s : sets) cRuleSet::Delete(s);
    sets.clear();
    DeleteRetiredRuleSets();
    ActiveMissionRules = nullptr;
    SetScriptBattle(nullptr);
    scriptstate::EndEnginePools(global, pool);
    values.strings.clear();
    SetScriptConsoleTap(nullptr);
    SetScriptValueObjects(nullptr);
    SetScriptHost(nullptr);
    TraceFlag = false;
    DebugCounter = 1;
    PoolTable.paramCheck = 0;
    // Unbalanced event or rule stacks fail the test that left them, not a later one.
    EXPECT_TRUE(EventResultStack.empty());
    EXPECT_TRUE(RuleCallStack.empty());
    EXPECT_EQ(EventDepth, 0);
}

ExpElement* ScriptTest::Parse(const char* text, cRuleSet* rs) {
    ExpElement* tree = nullptr;
    if (!ExprParse(text, tree, rs, nullptr, 1)) return nullptr;
    return tree;
}

float ScriptTest::Eval(const char* text, Vars* p, cRuleSet* rs) {
    ExpElement* tree = Parse(text, rs);
    EXPECT_NE(tree, nullptr) << text << ": " << ExprLastError();
    // EXPECT lets the test go on, so a failed parse needs some value to return.
    if (!tree) return -12345.0f;
    float v = tree->Evaluate(p ? p : pool, true);
    tree->Destroy();
    return v;
}

cRuleSet* ScriptTest::LoadSet(const std::string& text, const char* file) {
    cRuleSet* s = new cRuleSet();
    ScriptTextReader r(text, file);
    s->Load(r);
    sets.push_back(s);
    return s;
}

bool ScriptTest::ConsoleHas(const std::string& piece) const {
    return scriptstate::ConsoleLinesHave(piece);
}

}  // namespace scripttest
