// Built-in registry: overload binding, kind masks, the script error box and
// the argument readers.
#include "scriptfixture.h"

using namespace scripttest;

namespace {

// These tests bind script text to built-in functions and check which overload was chosen, which
// parameters were refused and what the error box says. A few small functions join the core ones in
// the registry, once per process, after the core set whose positions are checked by index. Parsing
// picks the function and stores it in the element, evaluation calls it with that element and the
// variable pool, and the function evaluates its own parameters. Boxes and console lines land in
// the fixture's host, where the tests read them back.
float NeedObject(ExpElement* E, Vars* pool) {
    float v = (*E)[0]->Evaluate(pool, true);
    if (!Vars::FromID(v)) {
        // During a silent check the result is still 0, but no box is raised. The 0 passed to
        // ScriptError is a zero-based index, which the box prints as "Parameter 1".
        if (!ParamCheckSilent()) ScriptError(E, pool, 0, "Not an object");
        return 0;
    }
    return 1;
}
// The two results differ so that a value alone tells which overload ran.
float TwinOne(ExpElement*, Vars*) { return 1; }
float TwinTwo(ExpElement*, Vars*) { return 2; }
float VecSum(ExpElement* E, Vars* pool) {
    ScriptVector v = __EVALVEC(E, pool, 0);
    return v.x + v.y + v.z;
}
float RotFirst(ExpElement* E, Vars* pool) { return EvalRotationParam(E, pool, 0).x; }
float RotSecond(ExpElement* E, Vars* pool) { return EvalRotationParam(E, pool, 0).y; }

// These objects live as long as the program because the registry keeps their addresses, and tests
// compare those addresses.
cSimpleFunction g_need("needObject", {kMaskNumber}, NeedObject);
cSimpleFunction g_twin1("twin", {kMaskNumber}, TwinOne);
// Registered between the two "twin" overloads, so binding has to search past an unrelated name to
// reach the second one.
cSimpleFunction g_between("between", {}, TwinOne);
cSimpleFunction g_twin2("twin", {kMaskNumber, kMaskNumber}, TwinTwo);
// A count of -1 in place of a mask list leaves the parameters unchecked by kind, which is why
// vecsum(1, "a", x) parses below.
cSimpleFunction g_vec("vecsum", -1, VecSum);
cSimpleFunction g_rot1("rotfirst", {kMaskNumber, kMaskNumber, kMaskNumber}, RotFirst);
cSimpleFunction g_rot2("rotsecond", {kMaskNumber, kMaskNumber, kMaskNumber}, RotSecond);

class VectorValue : public Vars {};

struct VectorValues : TestValues {
    VectorValue* vector = nullptr;
    // Only the one chosen object counts as a vector, with components 1, 2 and 4 that add up to 7.
    // False for anything else makes the reader take plain numbers.
    bool VectorOf(Vars* object, float* out) override {
        if (object != vector) return false;
        out[0] = 1;
        out[1] = 2;
        out[2] = 4;
        return true;
    }
};

class FunctionTest : public ScriptTest {
protected:
    void SetUp() override {
        // SetUp runs for each test but the registry outlives them, so a second registration would
        // add the same functions again.
        static bool done = false;
        if (!done) {
            RegisterCoreBuiltins();
            for (cFunction* f : {static_cast<cFunction*>(&g_need), static_cast<cFunction*>(&g_twin1),
                                 static_cast<cFunction*>(&g_between), static_cast<cFunction*>(&g_twin2),
                                 static_cast<cFunction*>(&g_vec), static_cast<cFunction*>(&g_rot1),
                                 static_cast<cFunction*>(&g_rot2)})
                RegisterBuiltin(f);
            done = true;
        }
        ScriptTest::SetUp();
        SetScriptValueObjects(&vectors);
    }
    VectorValues vectors;

    // The tree is destroyed before returning, but the function it was bound to belongs to the
    // registry, so the pointer stays valid.
    cFunction* BoundTo(const char* text) {
        ExpElement* t = Parse(text);
        EXPECT_NE(t, nullptr) << text << ": " << ExprLastError();
        if (!t) return nullptr;
        cFunction* f = t->fn;
        t->Destroy();
        return f;
    }
    int RegistryIndex(cFunction* f) {
        const auto& reg = BuiltinRegistry();
        for (size_t i = 0; i < reg.size(); ++i)
            if (reg[i] == f) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(FunctionTest, CoreBuiltinsComeFirstInTheirOrder) {
    const auto& reg = BuiltinRegistry();
    ASSERT_GE(reg.size(), static_cast<size_t>(kCoreBuiltinCount));
    EXPECT_STREQ(reg[0]->Name(), "msgbox");
    EXPECT_STREQ(reg[25]->Name(), "if");
    // Two entries are called "if": the one with three parameters at 25 and the one with two at 26.
    // A lookup by name alone gives the first.
    EXPECT_EQ(reg[25]->Signature()->count, 3);
    EXPECT_STREQ(reg[51]->Name(), "delay");
    EXPECT_STREQ(reg[52]->Name(), "when");
    EXPECT_EQ(FindBuiltin("IF"), reg[25]);
    EXPECT_EQ(FindBuiltin("timer"), FindBuiltin("Timer"));
    EXPECT_EQ(FindBuiltin("ifx"), nullptr);
}

TEST_F(FunctionTest, OverloadsBindForwardInRegistryOrder) {
    EXPECT_EQ(RegistryIndex(BoundTo("if(1, 2, 3)")), 25);
    EXPECT_EQ(RegistryIndex(BoundTo("if(1, 2)")), 26);
    EXPECT_EQ(BoundTo("rnd()")->Signature()->count, 0);
    EXPECT_EQ(BoundTo("rnd(1, 2)")->Signature()->count, 2);
    EXPECT_EQ(BoundTo("localEvent(A)")->Signature()->count, 1);
    EXPECT_EQ(BoundTo("localEvent(A, 0)")->Signature()->count, 2);
    // Overloads need not be neighbours in the registry.
    EXPECT_EQ(BoundTo("twin(1)"), &g_twin1);
    EXPECT_EQ(BoundTo("twin(1, 2)"), &g_twin2);
    // 2 * 10 + 1 = 21, so both overloads ran within one expression.
    EXPECT_FLOAT_EQ(Eval("twin(1, 2) * 10 + twin(5)"), 21);
}

TEST_F(FunctionTest, KindMasksTestTheParameterElement) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"sqrt(x)", true},          {"sqrt(\"4\")", false},        {"sqrt(this)", true},
        {"sqrt(1 + 1)", true},      {"Timer(name, 1, 0)", true},   {"Timer(this, 1, 0)", true},
        {"Timer(1, 1, 0)", false},  {"Timer(a + b, 1, 0)", false}, {"msgbox(\"t\")", true},
        {"msgbox(3)", false},       {"choose(1, 2)", true},        {"choose()", true},
        {"vecsum(1, \"a\", x)", true},
    };
    for (const Case& c : cases) {
        ExpElement* t = nullptr;
        bool ok = ExprParse(c.text, t, nullptr, nullptr, 1);
        EXPECT_EQ(ok, c.ok) << c.text << ": " << ExprLastError();
        if (t) t->Destroy();
    }
    ExpElement* t = nullptr;
    EXPECT_FALSE(ExprParse("Timer(1, 1, 0)", t, nullptr, nullptr, 1));
    EXPECT_EQ(ExprLastError(), "Parameter 1: type mismatch. Function needs 3 parameters and 3 passed.");
}

// Go runs R1, whose localEvent fires Inner; there x + 1 is 3, which is no object's id. The box
// lists the failing rule first and its caller below it. The lines given, 3 and 2, are those where
// each rule's Action keyword stands, not where the rule or the expression text begins.
TEST_F(FunctionTest, ScriptErrorBoxNamesFileRulesExpressionAndParameter) {
    ScriptTextReader r(
        "Rule Name R1 Event Go\n"
        "  Action \"localEvent(Inner)\" end\n"
        "Rule Event Inner Action\n"
        "  \"x := 2; needObject(x + 1)\" end\n",
        "universe\\test.rules");
    cRuleSet* rs = new cRuleSet();
    rs->Load(r);
    sets.push_back(rs);
    rs->Attach(pool);
    cRuleSet::FireEvent(rs, nullptr, "Go");
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    EXPECT_EQ(host.errorBoxes[0],
              "ZERITH SCRIPT ERROR|Bad function parameter passed.\n\n"
              "File: universe\\test.rules\nLine: 3\n\n"
              "Rule: event Inner\n"
              "\t<<< Rule: \"R1\", event Go (universe\\test.rules, line 2)\n"
              "\nExpression: needObject(x + 1)\nParameter 1: Not an object");
    // The failing parameter is evaluated again with every value echoed.
    EXPECT_TRUE(ConsoleHas("***** SCRIPT ERROR"));
    EXPECT_TRUE(ConsoleHas("x + 1  ==>  3"));
    EXPECT_EQ(DebugCounter, 1);
    EXPECT_FALSE(TraceFlag);
}

TEST_F(FunctionTest, AssertBoxShowsTheCondition) {
    // Evaluated outside a rule, so the box has no file, line or rule part, and it shows the
    // condition instead of the whole assert call.
    Eval("assert(1 > 2)");
    ASSERT_EQ(host.errorBoxes.size(), 1u);
    EXPECT_EQ(host.errorBoxes[0], "ZERITH SCRIPT ERROR|Assertion failed.\n\n\nExpression: 1 > 2");
}

// The block runs in a child process, so neither the exit nor the changed answer reaches this one.
TEST_F(FunctionTest, AbortInTheErrorBoxEndsTheProgram) {
    EXPECT_EXIT(
        {
            host.answer = ScriptBoxAnswer::Abort;
            Eval("needObject(1)");
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(FunctionTest, ArgumentReadersTakeValueObjectsOrPlainNumbers) {
    VectorValue v;
    vectors.vector = &v;
    // A script variable holds a number, so the object is stored as its id and the reader looks it
    // up again.
    pool->SetVar("v", Vars::IdOrZero(&v));
    EXPECT_FLOAT_EQ(Eval("vecsum(1, 2, 3)"), 6);
    // The first parameter already gives the whole vector, so x := 5 is never evaluated and x still
    // reads 0 afterwards.
    EXPECT_FLOAT_EQ(Eval("vecsum(v, x := 5, 0)"), 7);
    EXPECT_FLOAT_EQ(Eval("x"), 0);  // one parameter read for a vector value
    // The rotation reader turns degrees into radians and swaps the first two: x comes from the
    // second parameter, 90 giving about 1.571, and y is the first one negated, 10 giving about
    // -0.175.
    EXPECT_FLOAT_EQ(Eval("rotfirst(10, 90, 0)"), 90 * 3.1415927f / 180);
    EXPECT_FLOAT_EQ(Eval("rotsecond(10, 90, 0)"), -(10 * 3.1415927f / 180));
}

}  // namespace
