/*
 * Prepares a world in which a test can run script lines, and reads back what they did. SetUp
 * registers the catalogue, binds the built-ins and installs the recording host, and TearDown takes
 * the host away again. Errors raised during Eval gather in the host until TakeErrors or one of the
 * checks built on it empties the list, so an error left unread counts against the next check.
 */
#include "builtinsfixture.h"

#include "builtins/builtins.h"
#include "script/catalogue.h"
#include "script/dialogs/cdialogs.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "universe/uuniverse.h"

namespace builtinstest {

void BuiltinsTest::SetUp() {
    WorldViewTest::SetUp();
    RegisterCatalogue();
    ASSERT_TRUE(RegisterBuiltins());
    SetScriptHost(&host);
    // The counter is global. It is zeroed at both ends, so that a test stopped between
    // paramCheckOff and paramCheckOn does not silence the reports of the next.
    PoolTable.paramCheck = 0;
}

void BuiltinsTest::TearDown() {
    PoolTable.paramCheck = 0;
    SetScriptHost(nullptr);
    WorldViewTest::TearDown();
    // The universe's dialog definitions are the program's; a test's go with it.
    ClearDialogDefinitions();
}

float BuiltinsTest::Eval(const std::string& line, Vars* pool) {
    ExpElement* tree = nullptr;
    const bool parsed = ExprParse(line.c_str(), tree, nullptr, nullptr, 1);
    EXPECT_TRUE(parsed) << line << ": " << ExprLastError();
    if (!parsed || !tree) return -12345.0f;
    const float v = tree->Evaluate(pool ? pool : global, true);
    tree->Destroy();
    return v;
}

std::vector<std::string> BuiltinsTest::TakeErrors() {
    std::vector<std::string> out;
    out.swap(host.errors);
    return out;
}

std::vector<std::string> BuiltinsTest::TakeErrorsButBattleScene() {
    std::vector<std::string> out = TakeErrors();
    std::erase_if(out, [](const std::string& e) {
        return e.find("No battle scene") != std::string::npos || e.find("Not an AI race") != std::string::npos;
    });
    return out;
}

// Empties the list whether or not the text matches, so a second call for the same error fails.
bool BuiltinsTest::OneErrorSaying(const std::string& piece) {
    const std::vector<std::string> errors = TakeErrors();
    EXPECT_EQ(errors.size(), 1u) << "looking for \"" << piece << "\"";
    return errors.size() == 1 && errors[0].find(piece) != std::string::npos;
}

std::string BuiltinsTest::Ref(const char* name, Vars* object) {
    global->SetVar(name, Vars::IdOrZero(object));
    return std::string("U:") + name;
}

void BuiltinsTest::AddStoryRules(const std::string& text) {
    ASSERT_NE(universe->Story.Rules, nullptr);
    ScriptTextReader r(text, "test.rules");
    universe->Story.Rules->Load(r);
}

float BuiltinsTest::U(const char* name) {
    float v = 0;
    global->GetVar(name, v);
    return v;
}

}  // namespace builtinstest
