#pragma once
// Fixture of the built-in library's tests: the demo universe loaded, the
// world view over doubles of its scenes (the world view tests' fixture),
// the whole catalogue with the library's bodies bound, and a host that
// records every script error box. Eval runs one console line in a pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/scripthost.h"
#include "script/vars.h"
#include "wvfixture.h"

namespace builtinstest {

struct ErrorRecorder : ScriptHost {
    std::vector<std::string> errors;
    bool NoBoxes() override { return false; }
    ScriptBoxAnswer ScriptErrorBox(const char*, const char* text) override {
        errors.push_back(text);
        return ScriptBoxAnswer::Ignore;
    }
    void MessageBox(const char*, const char*) override {}
};

class BuiltinsTest : public wvtest::WorldViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Parses a console line and evaluates it in the pool (default: the
    // global pool U); fails the test when it does not parse.
    float Eval(const std::string& line, Vars* pool = nullptr);
    // The error boxes shown since the last call, and whether exactly one
    // was shown whose text holds `piece` ("Parameter 1: Invalid date").
    std::vector<std::string> TakeErrors();
    // The same without the errors of built-ins that need the battle scene:
    // the world view's doubles build none, so the demo mission's rules that
    // stage its ships (selectShip at "SceneInit") fail there, and those that
    // set the races' relations then (setRelation) find no battle AI.
    std::vector<std::string> TakeErrorsButBattleScene();
    bool OneErrorSaying(const std::string& piece);
    // The object id of an object as a script number text ("0xF0000012"
    // cannot be written; the id is passed through a U variable instead):
    // sets U:<name> to the object's id and returns "U:<name>".
    std::string Ref(const char* name, Vars* object);
    // Appends rules to the story's rule set (read from text).
    void AddStoryRules(const std::string& text);
    float U(const char* name);

    ErrorRecorder host;
};

}  // namespace builtinstest
