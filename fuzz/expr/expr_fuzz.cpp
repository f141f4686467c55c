// Parses arbitrary text as a console line and, when it parses, evaluates it
// in a scratch pool with every loop and nesting limit small, so that no input
// can hang or exhaust the stack.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/expr.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scripthost.h"
#include "script/vars.h"

namespace {
// Boxes "shown" to nobody: keeps the fuzzer's output free of box texts.
struct QuietHost : ScriptHost {
    bool NoBoxes() override { return false; }
    void ConsoleLine(const char*, uint32_t) override {}
    ScriptBoxAnswer ScriptErrorBox(const char*, const char*) override { return ScriptBoxAnswer::Ignore; }
    void MessageBox(const char*, const char*) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QuietHost host;
    static bool ready = false;
    if (!ready) {
        SetScriptHost(&host);
        RegisterCoreBuiltins();
        ScriptWhileLimit = 100;
        ScriptEventDepthLimit = 16;
        ready = true;
    }
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    // Half the inputs are parsed for a rule set, so delay and when rewrite.
    cRuleSet set;
    VarTree pool;
    set.Attach(&pool);
    ExpElement* tree = nullptr;
    bool forSet = size > 0 && (data[0] & 1);
    if (ExprParse(text.c_str(), tree, forSet ? &set : nullptr, nullptr, 1) && tree) {
        (void)tree->ToText(text);
        tree->Evaluate(&pool, true);
        for (int i = 0; i < 3; ++i) set.TickMachines(1.0f);
        tree->Destroy();
    }
    set.Clear();
    DeleteRetiredRuleSets();
    while (PoolTable.paramCheck > 0) --PoolTable.paramCheck;
    TraceFlag = false;
    DebugCounter = 1;
    return 0;
}
