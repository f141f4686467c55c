// Expression parsing and evaluation: values, errors, short circuits,
// assignments through pools, echo and the text of trees.
#include <cmath>
#include <limits>

#include "scriptfixture.h"

using namespace scripttest;

namespace {
// Feeds expression text to the parser and evaluator and checks results, error messages, tree
// shapes, pool contents and console lines. Eval runs a text against the fixture's pools, while
// Parse hands out a tree that the test has to Destroy. A counting builtin, probe, shows which
// arguments were really evaluated; its counter restarts with each test, but its registration lasts
// for the whole program. Flags and limits that scripts or tests change are global too, so some
// tests put them back themselves.
int g_probeCalls = 0;
float Probe(ExpElement* E, Vars* pool) {
    ++g_probeCalls;
    // Returns the value of its argument, so a case can choose whether the call counts as true or
    // false.
    return (*E)[0]->Evaluate(pool, true);
}

void RegisterProbe() {
    // Static, because its address is handed to RegisterBuiltin and the object has to outlive this
    // call.
    static cSimpleFunction probe("probe", {kMaskAny}, Probe);
    static bool done = false;
    // SetUp calls this before each test, and the guard keeps the builtins and the constant from
    // being registered again.
    if (!done) {
        RegisterCoreBuiltins();
        RegisterBuiltin(&probe);
        ScriptAddConstant("ANSWER_BASE", 41.0f);
        done = true;
    }
}

class ExprTest : public ScriptTest {
protected:
    void SetUp() override {
        RegisterProbe();
        ScriptTest::SetUp();
        g_probeCalls = 0;
    }
};

struct ValueCase {
    const char* text;
    float value;
};

TEST_F(ExprTest, ValuesOfExpressions) {
    const float maxf = std::numeric_limits<float>::max();
    // Dividing by zero gives the largest float with the sign of the dividend, and 0 / 0 gives 0.
    // The logical operators give 0 or 1, so 2 & 3 is 1. Halves round away from zero, an unset
    // variable reads as 0, names ignore case, and an if without a third part gives 0 when false.
    const ValueCase cases[] = {
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"10 - 4 - 3", 3},
        {"-1", -1},
        {"a := 5; a-1", 4},
        {"a := 2; a*-2", -4},
        {"a := 2; a * (-a)", -4},
        {"7 / 2", 3.5f},
        {"1 / 0", maxf},
        {"-1 / 0", -maxf},
        {"0 / 0", 0},
        {"1 < 2", 1},
        {"2 <= 2", 1},
        {"3 >= 4", 0},
        {"1 != 1", 0},
        {"2 = 2", 1},
        {"!0", 1},
        {"!5", 0},
        {"0 & 1", 0},
        {"2 & 3", 1},
        {"0 | 0", 0},
        {"0 | 7", 1},
        {"x + 1", 1},
        {"x := x + 1; x", 1},
        {"x := 1;", 1},
        {"Speed := 1; SPEED", 1},
        {"round(2.5)", 3},
        {"round(-2.5)", -3},
        {"round(0.2)", 0},
        {"round(-0.2)", 0},
        {"min(1, 2)", 1},
        {"max(1, 2)", 2},
        {"rnd(5, 5)", 5},
        {"if(0, 1, 2)", 2},
        {"if(1, 3)", 3},
        {"if(0, 3)", 0},
        {"pow(2, 10)", 1024},
        {"sqrt(16)", 4},
        {"ceil(1.2)", 2},
        {"floor(-1.5)", -2},
        {"rad2deg(3.1415927)", 180},
        {"not(0)", 1},
        {"#ANSWER_BASE + 1", 42},
        {"if(sqrt(-1), 1, 2)", 1},  // NaN is true
        {"!sqrt(-1)", 0},
        {"n := 0; while(n < 5, n := n + 1); n", 5},
        {"choosefirst(0, 1, 2, 3)", 3},
    };
    for (const ValueCase& c : cases) {
        // A new pool for each case, because many share names: "x + 1" gives 1 only while x has not
        // been set. The fixture frees the last pool.
        delete pool;
        pool = new VarTree();
        EXPECT_FLOAT_EQ(Eval(c.text), c.value) << c.text;
    }
}

// The rule for a zero divisor would give 0 or the largest float, but a NaN dividend passes
// through.
TEST_F(ExprTest, NaNDivisionStaysNaN) { EXPECT_TRUE(std::isnan(Eval("sqrt(-1) / 0"))); }

struct ErrorCase {
    const char* text;
    const char* message;
};

TEST_F(ExprTest, ConsoleLinesWithErrorsFailWithTheirMessage) {
    // The odd count in the choose message, 4294967294, is 2^32 - 2, which is -2 seen as an
    // unsigned 32 bit number. The text is compared whole, so it has to stay exactly like this.
    const ErrorCase cases[] = {
        {")", "Unmatched parenthesis"},
        {"(1 + 2", "Unmatched parenthesis"},
        {"min(1, 2", "Function call: missing closing parenthesis"},
        {"1, 2", "Unexpected separator: not in function call"},
        {"foo(1)", "Undefined function"},
        {"min 2", "Bad token"},
        {"this 5", "Bad token"},
        {"'a' 'b'", "Bad token"},
        {"#NOT_DEFINED_ANYWHERE", "Constant not defined"},
        {"1 +", "Operator needs two sides"},
        {"a * -b", "Operator needs two sides"},
        {"; x", "Operator needs two sides"},
        {"a min(1, 2)", "Bad syntax near here"},
        {"a := b := c", "Operator check failed"},
        {"3 := 4", "Operator check failed"},
        {"if(1)", "Parameter 2: type mismatch. Function needs 2 parameters and 1 passed."},
        {"choose(1, 2, 3)", "Parameter 3: type mismatch. Function needs 4294967294 parameters and 3 passed."},
        {"rnd(1)", "Parameter 2: type mismatch. Function needs 2 parameters and 1 passed."},
        {"debugOn(1)", "Parameter 1: type mismatch. Function needs 0 parameters and 1 passed."},
        {"sqrt(\"x\")", "Parameter 1: type mismatch. Function needs 1 parameters and 1 passed."},
        {"delay(a, 1, b := 1, 0)", "Function check failed"},  // no rule set
    };
    for (const ErrorCase& c : cases) {
        // A value that is neither null nor a real tree. It is never followed, and it proves that a
        // failed parse sets the pointer to null itself.
        ExpElement* tree = reinterpret_cast<ExpElement*>(1);
        EXPECT_FALSE(ExprParse(c.text, tree, nullptr, nullptr, 1)) << c.text;
        EXPECT_EQ(tree, nullptr) << c.text;
        EXPECT_EQ(ExprLastError(), c.message) << c.text;
    }
}

TEST_F(ExprTest, BlankTextParsesToNoTree) {
    ExpElement* tree = reinterpret_cast<ExpElement*>(1);
    // Blank text succeeds and yet gives no tree, so a caller has to check the pointer as well as
    // the result.
    EXPECT_TRUE(ExprParse("  \t\n ", tree, nullptr, nullptr, 1));
    EXPECT_EQ(tree, nullptr);
}

TEST_F(ExprTest, TreeShapeFollowsPrecedence) {
    struct ShapeCase {
        const char* text;
        const char* root;
        const char* shown;
    };
    // The text is rebuilt from the tree: brackets appear where precedence needs them, and * is
    // written without spaces. An empty root marks a tree whose top is not an operator, and the
    // operator check is skipped.
    const ShapeCase cases[] = {
        {"1 + 2 * 3", "+", "1 + 2*3"},
        {"(1 + 2) * 3", "*", "(1 + 2)*3"},
        {"a - b - c", "-", "a - b - c"},
        {"E:x + 1", "+", "E:x + 1"},
        {"x := 1; y := x + 1", ";", "x := 1 ; y := x + 1"},
        {"E.x := U:y", ":=", "E.x := U:y"},
        {"min(1, 2)", "", "min(1, 2)"},
        {"'it\"s'", "", "\"it\"s\""},
    };
    for (const ShapeCase& c : cases) {
        ExpElement* t = Parse(c.text);
        ASSERT_NE(t, nullptr) << c.text << ": " << ExprLastError();
        if (*c.root) {
            ASSERT_EQ(t->type, EXPELEMENT_OPERATOR) << c.text;
            EXPECT_STREQ(OperatorTable[t->op].name, c.root) << c.text;
        }
        EXPECT_EQ(t->Text(), c.shown) << c.text;
        t->Destroy();
    }
    // a - b - c associates to the left: the root's right side is c.
    ExpElement* t = Parse("a - b - c");
    // The tree is (a - b) - c. Grouped the other way, the right side would be a subtraction and
    // not the plain name.
    EXPECT_EQ(t->R->text, "c");
    t->Destroy();
}

TEST_F(ExprTest, ElementKindsAndPoolSlots) {
    ExpElement* t = Parse("E.x");
    EXPECT_EQ(t->type, EXPELEMENT_VARIABLE);
    // The letter E becomes the pool slot and is taken off the name.
    EXPECT_EQ(t->poolSlot, kPoolSlotE);
    EXPECT_EQ(t->text, "x");
    t->Destroy();
    t = Parse("U.this");
    EXPECT_EQ(t->type, EXPELEMENT_POOLID);
    EXPECT_EQ(t->poolSlot, kPoolSlotU);
    t->Destroy();
    // Q is no pool letter: the whole word is the name, in the current pool.
    t = Parse("Q.x");
    EXPECT_EQ(t->type, EXPELEMENT_VARIABLE);
    EXPECT_EQ(t->poolSlot, 0);
    EXPECT_EQ(t->text, "Q.x");
    t->Destroy();
    // Two dots make no number, so the whole word is taken as a variable's name.
    t = Parse("1.2.3");
    EXPECT_EQ(t->type, EXPELEMENT_VARIABLE);
    EXPECT_EQ(t->text, "1.2.3");
    t->Destroy();
    t = Parse("min(1, 2)");
    EXPECT_EQ(t->ParamCount(), 2);
    t->Destroy();
    t = Parse("rnd()");
    EXPECT_EQ(t->ParamCount(), 0);
    t->Destroy();
    t = Parse("\"say 'hi' + 1\"");
    EXPECT_EQ(t->type, EXPELEMENT_STRING);
    EXPECT_EQ(t->text, "say 'hi' + 1");
    t->Destroy();
    // A string without its closing quote runs to the end of the text and is no error.
    t = Parse("\"never closed");
    EXPECT_EQ(t->text, "never closed");
    t->Destroy();
}

TEST_F(ExprTest, ShortCircuitsSkipCalls) {
    // With weights 1 and 3, choose may take either branch, so -1 marks a value that is not
    // checked; exactly one probe call must happen either way. With both weights 0 no branch runs,
    // which gives the console error checked at the end.
    const struct {
        const char* text;
        float value;
        int calls;
    } cases[] = {
        {"0 & probe(1)", 0, 0},      {"1 | probe(1)", 1, 0},       {"1 & probe(0)", 0, 1},
        {"0 | probe(2)", 1, 1},      {"if(0, probe(1))", 0, 0},    {"if(1, 5, probe(1))", 5, 0},
        {"choose(0, probe(1), 0, probe(2))", 0, 0},                {"choose(1, probe(1), 3, probe(2))", -1, 1},
        {"choosefirst(1, 7, probe(1), 8)", 7, 0},
    };
    for (const auto& c : cases) {
        g_probeCalls = 0;
        float v = Eval(c.text);
        if (c.value >= 0) {
            EXPECT_FLOAT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(g_probeCalls, c.calls) << c.text;
    }
    EXPECT_TRUE(ConsoleHas("ERROR : Choose - no possible branches!"));
}

TEST_F(ExprTest, AssignmentsThroughPools) {
    VarTree other;
    // An object is held in a variable as its numeric id, and "obj:" finds the pool again through
    // that id.
    pool->SetVar("obj", Vars::IdOrZero(&other));
    EXPECT_FLOAT_EQ(Eval("U.g := 3"), 3);
    EXPECT_FLOAT_EQ(global->GetVarOrZero("g"), 3);
    EXPECT_FLOAT_EQ(Eval("U:x := 4"), 0);  // into a lettered pool: result 0
    EXPECT_FLOAT_EQ(global->GetVarOrZero("x"), 4);
    EXPECT_FLOAT_EQ(Eval("obj:hp := 3"), 3);
    EXPECT_FLOAT_EQ(other.GetVarOrZero("hp"), 3);
    EXPECT_FLOAT_EQ(Eval("obj:hp + 1"), 4);
    EXPECT_FLOAT_EQ(Eval("obj:(C.y := 9)"), 9);  // C names the caller
    EXPECT_FLOAT_EQ(pool->GetVarOrZero("y"), 9);
    EXPECT_FLOAT_EQ(Eval("M.x := 1"), 1);  // no M pool: nothing set
    EXPECT_FLOAT_EQ(Eval("M.x"), 0);
    EXPECT_FLOAT_EQ(Eval("U:this = U.this"), 1);
    EXPECT_FLOAT_EQ(Eval("set(U.s, 6)"), 6);
    EXPECT_FLOAT_EQ(global->GetVarOrZero("s"), 6);
    // Slot C is set while a member expression runs and must be empty again afterwards.
    EXPECT_EQ(PoolTable.slots[kPoolSlotC], nullptr);
}

TEST_F(ExprTest, MemberOfANonObjectRaisesAScriptErrorUnlessSilenced) {
    EXPECT_FLOAT_EQ(Eval("5 : x"), 0);
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    EXPECT_NE(host.errorBoxes[0].find("ZERITH SCRIPT ERROR|Bad function parameter passed."), std::string::npos);
    EXPECT_NE(host.errorBoxes[0].find("Expression: 5:x"), std::string::npos);
    EXPECT_NE(host.errorBoxes[0].find("Parameter 0: Not an object"), std::string::npos);
    EXPECT_EQ(PoolTable.slots[kPoolSlotC], nullptr);
    // The check is switched off by the first statement of the same text, so the access behind it
    // gives 0 without a second error box.
    EXPECT_FLOAT_EQ(Eval("paramCheckOff(); 5 : x"), 0);
    EXPECT_EQ(host.errorBoxes.size(), 1u);
    // The slot is given back after a failed access too.
    EXPECT_EQ(PoolTable.slots[kPoolSlotC], nullptr);
}

TEST_F(ExprTest, StringsAndVariablesOfOtherObjects) {
    VarTree obj;
    pool->SetVar("obj", Vars::IdOrZero(&obj));
    EXPECT_FLOAT_EQ(Eval("\"abc\" = \"abc\""), 0);  // two new values, two ids
    EXPECT_FLOAT_EQ(Eval("setval(obj, \"hp\", 3)"), 3);
    EXPECT_FLOAT_EQ(Eval("getval(obj, \"hp\")"), 3);
    EXPECT_FLOAT_EQ(Eval("s := \"hp\"; getval(obj, s)"), 3);  // the string names the variable
    EXPECT_FLOAT_EQ(Eval("setval(obj, s, 7)"), 7);             // the name itself is s
    EXPECT_FLOAT_EQ(obj.GetVarOrZero("s"), 7);
    EXPECT_FLOAT_EQ(obj.GetVarOrZero("hp"), 3);
    // A number that is no object's id gives 0 and a console line.
    EXPECT_FLOAT_EQ(Eval("getval(5, \"hp\")"), 0);
    EXPECT_TRUE(ConsoleHas("ERROR : No pool!"));
}

TEST_F(ExprTest, EchoOnlyWithDebugOutput) {
    Eval("1 + 2");
    EXPECT_FALSE(ConsoleHas("==>"));
    Eval("debugOn()");
    // Drops what debugOn itself may have printed, so that the lines below come from the
    // assignment.
    Console().clear();
    Eval("a := 1 + 2");
    // The inner sum is echoed on its own, and the whole assignment as well.
    EXPECT_TRUE(ConsoleHas("1 + 2  ==>  3"));
    EXPECT_TRUE(ConsoleHas("a := 1 + 2  ==>  3"));
    Eval("debugOff()");
    Console().clear();
    Eval("a := 1 + 2");
    EXPECT_TRUE(Console().empty());
}

TEST_F(ExprTest, TracingStopsAtEveryStatement) {
    Eval("traceOn(); x := 1; y := 2");
    // The flag is global and the script leaves it on.
    TraceFlag = false;
    EXPECT_EQ(host.debugStops, 2);  // the statements after traceOn
}

TEST_F(ExprTest, DeepNestingIsRefusedNotOverflowed) {
    std::string deep;
    // Subtraction groups to the left, so 5000 of them would make a tree about 5000 levels deep.
    for (int i = 0; i < 5000; ++i) deep += "a - ";
    deep += "a";
    ExpElement* tree = nullptr;
    EXPECT_FALSE(ExprParse(deep.c_str(), tree, nullptr, nullptr, 1));
    EXPECT_EQ(ExprLastError(), "Expression nested too deeply");
    // Brackets that never close are reported as unmatched, not as too deep, even at this number.
    std::string parens(100000, '(');
    EXPECT_FALSE(ExprParse(parens.c_str(), tree, nullptr, nullptr, 1));
    EXPECT_EQ(ExprLastError(), "Unmatched parenthesis");
}

TEST_F(ExprTest, WhileEndsAtItsRoundLimit) {
    // The limit is global. The check that follows is an EXPECT, so a failure still reaches the
    // line that restores it.
    uint32_t saved = ScriptWhileLimit;
    ScriptWhileLimit = 1000;
    EXPECT_FLOAT_EQ(Eval("n := 0; while(1, n := n + 1); n"), 1000);
    ScriptWhileLimit = saved;
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    EXPECT_NE(host.errorBoxes[0].find("while: loop stopped after 1000 rounds"), std::string::npos);
    // Nested loops share the budget instead of multiplying it.
    ScriptWhileLimit = 1000;
    // With a budget for each loop, n could reach 1000 * 1000. The shared one stops it at 1000.
    EXPECT_FLOAT_EQ(Eval("n := 0; while(1, while(1, n := n + 1)); n"), 1000);
    ScriptWhileLimit = saved;
    EXPECT_EQ(host.errorBoxes.size(), 2u);
}

TEST_F(ExprTest, FormatStringsInDataStayText) {
    // Names with conversion specifiers are printed, never interpreted.
    Eval("debugOn(); %s%n%x := 1; debugOff()");
    // The variable's name is itself %s%n%x and has to come out letter for letter. Used as a printf
    // format it would read arguments that do not exist, and %n would write to memory.
    EXPECT_TRUE(ConsoleHas("%s%n%x := 1  ==>  1"));
}

}  // namespace
