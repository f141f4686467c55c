#include "valuesfixture.h"

#include "script/function.h"
#include "script/selection.h"

namespace valuestest {

std::vector<std::string>& Console() {
    static std::vector<std::string> lines;
    return lines;
}

namespace {
void Tap(const char* line) { Console().push_back(line); }
}  // namespace

void ValuesTest::SetUp() {
    RegisterCatalogue();
    SetScriptHost(&host);
    SetScriptConsoleTap(Tap);
    Console().clear();
    TraceFlag = false;
    DebugCounter = 1;
    PoolTable.paramCheck = 0;
    global = new VarTree(Vars::GlobalPoolTag{});
    PoolTable.slots[kPoolSlotU] = nullptr;
    global->PushPool('U');
    pool = new VarTree();
}

void ValuesTest::TearDown() {
    SetScriptSelectionWorld(nullptr);
    delete pool;
    delete global;
    ClearPoolStacks();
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
    for (const std::string& l : Console())
        if (l.find(piece) != std::string::npos) return true;
    return false;
}

}  // namespace valuestest
