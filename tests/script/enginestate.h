#pragma once
// Engine state both script test programs start each test with and clear
// after it: the console captured, trace and debug state reset, a fresh
// global pool U and an evaluation pool.
#include <string>
#include <vector>

#include "script/expr.h"
#include "script/vars.h"

namespace scriptstate {

// Lines the console printed during the current test.
inline std::vector<std::string>& ConsoleLines() {
    static std::vector<std::string> lines;
    return lines;
}

inline bool ConsoleLinesHave(const std::string& piece) {
    for (const std::string& l : ConsoleLines())
        if (l.find(piece) != std::string::npos) return true;
    return false;
}

inline void BeginEngineState(VarTree*& global, VarTree*& pool) {
    SetScriptConsoleTap([](const char* line) { ConsoleLines().push_back(line); });
    ConsoleLines().clear();
    TraceFlag = false;
    DebugCounter = 1;
    PoolTable.paramCheck = 0;
    global = new VarTree(Vars::GlobalPoolTag{});
    PoolTable.slots[kPoolSlotU] = nullptr;
    global->PushPool('U');
    pool = new VarTree();
}

// Frees both pools and every pool stack.
inline void EndEnginePools(VarTree*& global, VarTree*& pool) {
    delete pool;
    delete global;
    pool = global = nullptr;
    ClearPoolStacks();
}

}  // namespace scriptstate
