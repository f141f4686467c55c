// Expression scanner, tree builder, check pass, text of a tree, evaluation
// and the operators.
#include "script/expr.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "basic/core/error.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scripthost.h"
#include "script/vars.h"

// Turns the text of a script expression into a tree of ExpElement nodes and computes a float from
// it. ExprParse scans into a flat element list in the shared state P, Build links that list by
// precedence, and CheckTree validates the tree and lets functions rewrite their calls. Evaluate
// then walks the tree against a variable pool, through OperatorTable and each function's Execute,
// while Operand short-cuts common cases when no debug output is wanted. Parent links must be
// current before evaluating or printing, because trace stops and parentheses depend on them. P is
// global, so one parse must end before the next begins.
bool TraceFlag = false;
int32_t DebugCounter = 1;
bool StepOverFlag = false;
int EventDepth = 0;

namespace {
// One listener at most: it gets the same text as the host's console, after it and without the
// colour. Null means no listener.
ScriptConsoleTap g_tap = nullptr;

// The formatted line is cut at 1023 characters by the buffer. The argument list is used up here,
// so a caller must not read it again after this call.
void EmitLine(uint32_t colour, const char* format, va_list ap) {
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, format, ap);
    GetScriptHost().ConsoleLine(buf, colour);
    if (g_tap) g_tap(buf);
}
}  // namespace

void SetScriptConsoleTap(ScriptConsoleTap tap) { g_tap = tap; }

// Silent unless debug output is on, unlike ScriptPrint, which writes regardless. Diagnostics that
// scripts may trigger constantly go through here.
void ScriptTrace(const char* format, ...) {
    if (!ScriptDebugOutputOn()) return;
    va_list ap;
    va_start(ap, format);
    EmitLine(kConsoleColourDefault, format, ap);
    va_end(ap);
}

void ScriptTraceColour(uint32_t colour, const char* format, ...) {
    if (!ScriptDebugOutputOn()) return;
    va_list ap;
    va_start(ap, format);
    EmitLine(colour, format, ap);
    va_end(ap);
}

void ScriptPrint(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    EmitLine(kConsoleColourDefault, format, ap);
    va_end(ap);
}

// Takes finished text rather than a format, so percent signs in it are harmless and it is not cut
// to EmitLine's buffer.
void ScriptPrintText(const char* text) {
    GetScriptHost().ConsoleLine(text, kConsoleColourDefault);
    if (g_tap) g_tap(text);
}

void ScriptPrintColour(uint32_t colour, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    EmitLine(colour, format, ap);
    va_end(ap);
}

// ================================================================ operators

namespace {
// These are row numbers of OperatorTable, as are the 12 and 13 in ToText. Moving a row there means
// changing them too.
constexpr int kOpSequence = 0, kOpMember = 15;

// No trace stop and no value echo can happen: TraceFlag off
// and DebugCounter above 0.
inline bool Quiet() { return !TraceFlag && DebugCounter > 0; }

// A variable element's value in pool p (not null), through its resolved
// slot while p is the same variable tree with the same layout stamp.
inline float* Resolve(ExpElement* e, Vars* p) {
    auto* tree = static_cast<VarTree*>(p);  // only variable trees have a stamp
    e->slot = tree->FindSlot(e->text.c_str());
    e->slotPool = reinterpret_cast<uintptr_t>(p);
    e->slotStamp = p->VarStamp();
    return e->slot;
}

// The cached slot holds while both the pool's address and its layout stamp match. A cached null
// slot is a valid answer as well: the variable does not exist in this layout and reads as 0,
// without another search. A pool whose stamp is 0 has no slots to cache and is asked by name each
// time.
inline float ReadVar(ExpElement* e, Vars* p) {
    if (reinterpret_cast<uintptr_t>(p) == e->slotPool && p->VarStamp() == e->slotStamp)
        return e->slot ? *e->slot : 0.0f;
    if (p->VarStamp()) {
        float* cell = Resolve(e, p);
        return cell ? *cell : 0.0f;
    }
    float v = 0;
    if (!p->GetVar(e->text.c_str(), v)) v = 0;
    return v;
}

// An operand's value. While Quiet, a constant or a variable of a present
// pool is read here: Evaluate would do exactly this (no stop, no echo)
// without the call. Everything else goes through Evaluate with echo.
void EchoValue(ExpElement* e, float v);

// Must give the same result and the same output as Evaluate with echo. Unary operators, sequences,
// calls, strings and variables without a pool take the slow path, the last so that Evaluate can
// trace the missing pool.
inline float Operand(ExpElement* e, Vars* pool) {
    if (Quiet()) {
        switch (e->type) {
            case EXPELEMENT_CONSTANT:
                return e->number;
            case EXPELEMENT_VARIABLE:
                if (Vars* p = e->poolSlot ? PoolTable.slots[e->poolSlot] : pool) return ReadVar(e, p);
                break;
            case EXPELEMENT_OPERATOR: {
                // An operator with both operands, as Evaluate runs it; its
                // operands may switch debug output on, so the echo is
                // tested after, as Evaluate does.
                const OperatorRow& row = OperatorTable[e->op];
                if (e->L && e->R && row.infix && e->op != kOpSequence) {
                    float v = row.infix(e->L, e->R, pool);
                    if (!Quiet() && ScriptDebugOutputOn()) EchoValue(e, v);
                    return v;
                }
                break;
            }
            default:
                break;
        }
    }
    return e->Evaluate(pool, true);
}

// The left side runs first for its effects and its value is dropped. Since equal precedence groups
// to the left, "a; b; c" is (a; b); c and runs in written order.
float OpSequence(ExpElement* l, ExpElement* r, Vars* pool) {
    l->Evaluate(pool, true);
    return r->Evaluate(pool, true);
}
// The right side is not evaluated when the left is 0, so assignments or calls in it do not happen.
// The result is exactly 0 or 1: 5 & 3 gives 1.
float OpAnd(ExpElement* l, ExpElement* r, Vars* pool) {
    if (Operand(l, pool) == 0.0f) return 0;
    return Operand(r, pool) != 0.0f ? 1.0f : 0.0f;
}
float OpOr(ExpElement* l, ExpElement* r, Vars* pool) {
    if (Operand(l, pool) != 0.0f) return 1;
    return Operand(r, pool) != 0.0f ? 1.0f : 0.0f;
}
// The left operand goes into a local first because C++ does not fix the order in which the two
// sides of an operator are evaluated. A call on the right may change a variable the left side
// reads, so scripts depend on left before right. The other comparisons and the arithmetic below do
// the same.
float OpLe(ExpElement* l, ExpElement* r, Vars* p) {
    float a = Operand(l, p);
    return a <= Operand(r, p) ? 1.0f : 0.0f;
}
float OpGe(ExpElement* l, ExpElement* r, Vars* p) {
    float a = Operand(l, p);
    return a >= Operand(r, p) ? 1.0f : 0.0f;
}
float OpLt(ExpElement* l, ExpElement* r, Vars* p) {
    float a = Operand(l, p);
    return a < Operand(r, p) ? 1.0f : 0.0f;
}
float OpGt(ExpElement* l, ExpElement* r, Vars* p) {
    float a = Operand(l, p);
    return a > Operand(r, p) ? 1.0f : 0.0f;
}
float OpNe(ExpElement* l, ExpElement* r, Vars* p) {
    float a = Operand(l, p);
    return a != Operand(r, p) ? 1.0f : 0.0f;
}
float OpEq(ExpElement* l, ExpElement* r, Vars* p) {
    float a = Operand(l, p);
    return a == Operand(r, p) ? 1.0f : 0.0f;
}
float OpAdd(ExpElement* l, ExpElement* r, Vars* p) {
    float a = Operand(l, p);
    return a + Operand(r, p);
}
float OpSub(ExpElement* l, ExpElement* r, Vars* p) {
    float a = Operand(l, p);
    return a - Operand(r, p);
}
// A minus directly before digits never gets here when an operand may start, as the scanner makes
// it part of the constant. With precedence 20, "-a*b" is -(a*b), while "-a+b" is (-a)+b.
float OpNeg(ExpElement*, ExpElement* r, Vars* p) { return -Operand(r, p); }
float OpMul(ExpElement* l, ExpElement* r, Vars* p) {
    float a = Operand(l, p);
    return a * Operand(r, p);
}
float OpDiv(ExpElement* l, ExpElement* r, Vars* p) {
    float a = Operand(l, p);
    float b = Operand(r, p);
    if (b != 0.0f) return a / b;
    // Division by zero gives the largest float with the dividend's sign.
    if (a > 0) return kScriptMaxFloat;
    if (a < 0) return -kScriptMaxFloat;
    if (a == 0) return 0;
    return a;  // NaN stays NaN
}
// Precedence 40 lies between the comparisons and the member operator, so "!a = b" compares (!a)
// with b, whereas "!a:b" negates the member a:b.
float OpNot(ExpElement*, ExpElement* r, Vars* p) { return Operand(r, p) == 0.0f ? 1.0f : 0.0f; }

bool IsOp(const ExpElement* e, int op) { return e && e->type == EXPELEMENT_OPERATOR && e->op == op; }

// A one-character variable naming a pool letter whose slot holds a pool.
Vars* LetterPool(ExpElement* e) {
    if (!e || e->type != EXPELEMENT_VARIABLE || e->poolSlot != 0 || e->text.size() != 1) return nullptr;
    int s = PoolIndexFromPrefix(e->text[0], true);
    return s ? PoolTable.slots[s] : nullptr;
}

// Evaluates the right side with the object named on the left as its pool. The left side is either
// a pool letter or an expression whose value is an object id, evaluated in the calling pool.
// PushPool and PopPool must stay paired on that calling pool, so the missing-object case falls
// through to the pop with the value 0 instead of returning early.
float OpMember(ExpElement* l, ExpElement* r, Vars* pool) {
    if (!pool) return 0;
    pool->PushPool('C');
    Vars* obj = LetterPool(l);
    if (!obj) obj = Vars::FromID(l->Evaluate(pool, false));
    float v = 0;
    if (obj)
        v = r->Evaluate(obj, false);
    else if (!ParamCheckSilent())
        ScriptError(r, pool, -1, "Not an object");
    pool->PopPool('C');
    return v;
}

// Sets a variable element: in its pool slot's object when it names one (a
// missing pool is traced), otherwise in pool when there is one.
void SetVariable(ExpElement* y, Vars* pool, float v) {
    if (y->poolSlot) {
        Vars* p = PoolTable.slots[y->poolSlot];
        if (!p)
            ScriptTrace("ERROR : Can't set variable %s. Pool not present", y->text.c_str());
        else
            y->WriteVariable(p, v);
    } else if (pool) {
        y->WriteVariable(pool, v);
    }
}

// Stores into the variable at the end of the right side of a member expression. For "a:(b:c) := 5"
// OpAssign finds a, this call finds b within a, and the recursion sets c in b. A pool prefix on
// the last variable overrides the target, because SetVariable looks at poolSlot first.
float AssignMember(Vars* target, ExpElement* y, float v) {
    if (y->type == EXPELEMENT_VARIABLE) {
        SetVariable(y, target, v);
        return v;
    }
    if (IsOp(y, kOpMember)) {
        Vars* obj = LetterPool(y->L);
        if (!obj) obj = Vars::FromID(y->L->Evaluate(target, true));
        if (!obj) {
            ScriptTrace("WARNING : No pool for :");
            return v;
        }
        return AssignMember(obj, y->R, v);
    }
    return v;
}

// The right side is evaluated before the target is looked up, so it may create or change the
// object that the left side names. The result is the stored value for a plain variable, but 0 when
// the member's left side is a pool letter or names no object.
float OpAssign(ExpElement* l, ExpElement* r, Vars* pool) {
    float v = r->Evaluate(pool, true);
    if (l->type == EXPELEMENT_VARIABLE) {
        SetVariable(l, pool, v);
        return v;
    }
    if (IsOp(l, kOpMember)) {
        // The letter is tried before evaluation: in "P:x := 1" the P stands for the pool in that
        // slot. If the slot is empty, P is read as an ordinary variable holding an object id.
        if (Vars* letter = LetterPool(l->L)) {
            AssignMember(letter, l->R, v);
            return 0;
        }
        Vars* obj = Vars::FromID(l->L->Evaluate(pool, true));
        if (!obj) {
            ScriptTrace("WARNING : No pool for :");
            return 0;
        }
        return AssignMember(obj, l->R, v);
    }
    return v;
}

// Runs from CheckTree, before any evaluation. It follows right sides through member operators
// until a variable is found, so "a:b := 1" passes and "a + b := 1" fails. Because := groups to the
// left, "a := b := 5" has the operator a := b as its target and fails too, while "a := (b := 5)"
// passes.
bool LvalueCheck(ExpElement* e) {
    ExpElement* x = e->L;
    while (IsOp(x, kOpMember)) x = x->R;
    if (x && x->type == EXPELEMENT_VARIABLE) return true;
    ScriptTrace("ERROR : operator := Lvalue needed!");
    return false;
}
}  // namespace

// Row order matters twice: an element's op is its row number, and the scanner takes the first name
// that matches, so "<=", ">=", "!=" and ":=" must stand before "<", ">", "!" and ":". Precedences
// must stay below 100, because the scanner adds 100 for each open parenthesis. Rows of equal
// precedence group to the left: "a | b & c" is (a | b) & c.
const OperatorRow OperatorTable[kOperatorCount] = {
    {";", 1, OpSequence, nullptr, nullptr, nullptr},
    {":=", 2, OpAssign, nullptr, nullptr, LvalueCheck},
    {"&", 3, OpAnd, nullptr, nullptr, nullptr},
    {"|", 3, OpOr, nullptr, nullptr, nullptr},
    {"<=", 10, OpLe, nullptr, nullptr, nullptr},
    {">=", 10, OpGe, nullptr, nullptr, nullptr},
    {"<", 10, OpLt, nullptr, nullptr, nullptr},
    {">", 10, OpGt, nullptr, nullptr, nullptr},
    {"!=", 10, OpNe, nullptr, nullptr, nullptr},
    {"=", 10, OpEq, nullptr, nullptr, nullptr},
    {"+", 20, OpAdd, nullptr, nullptr, nullptr},
    {"-", 20, OpSub, OpNeg, nullptr, nullptr},
    {"*", 30, OpMul, nullptr, nullptr, nullptr},
    {"/", 30, OpDiv, nullptr, nullptr, nullptr},
    {"!", 40, nullptr, OpNot, nullptr, nullptr},
    {":", 50, OpMember, nullptr, nullptr, nullptr},
};
static_assert(sizeof(OperatorTable) / sizeof(OperatorTable[0]) == 16, "sixteen operators");

// ================================================================ elements

ExpElement* ExpElement::operator[](int i) {
    QASSERT_AT(i >= 0, "index>=0", __FILE__, static_cast<unsigned>(__LINE__));
    ExpElement* h = L;
    for (int k = 0; h && k < i; ++k) h = h->L;
    QASSERT_AT(h != nullptr, "false", __FILE__, static_cast<unsigned>(__LINE__));
    return h->R;
}

int ExpElement::ParamCount() const {
    int n = 0;
    for (const ExpElement* h = L; h; h = h->L) ++n;
    return n;
}

// Frees the whole subtree, including this element, which must come from new. The parent's pointer
// to it is not cleared, so the caller has to drop or replace that link.
void ExpElement::Destroy() {
    if (L) L->Destroy();
    if (R) R->Destroy();
    delete this;
}

// Sets the links below this element but not its own parent, so a root keeps whatever it had. Call
// it again after changing the tree's shape.
void ExpElement::SetParents() {
    if (L) {
        L->parent = this;
        L->SetParents();
    }
    if (R) {
        R->parent = this;
        R->SetParents();
    }
}

void ExpElement::ToText(std::string& out) const {
    switch (type) {
        case EXPELEMENT_OPERATOR: {
            const OperatorRow& row = OperatorTable[op];
            // Source parentheses leave no element behind, so they are worked out again from the
            // table. In (a + b)*c the parent's 30 exceeds 20 and the sum is put in parentheses; in
            // a*b + c the product needs none.
            bool paren = parent && parent->type == EXPELEMENT_OPERATOR &&
                         OperatorTable[parent->op].precedence > row.precedence;
            if (paren) out += '(';
            if (L && R) {
                L->ToText(out);
                bool tight = op == 12 || op == 13 || op == kOpMember;
                if (!tight) out += ' ';
                out += row.name;
                if (!tight) out += ' ';
                R->ToText(out);
            } else if (R) {
                out += row.name;
                R->ToText(out);
            } else if (L) {
                L->ToText(out);
                out += row.name;
            } else {
                out += row.name;
            }
            if (paren) out += ')';
            break;
        }
        case EXPELEMENT_CONSTANT:
            out += FormatScriptValue(number);
            break;
        case EXPELEMENT_STRING:
            out += '"';
            out += text;
            out += '"';
            break;
        case EXPELEMENT_VARIABLE:
            if (poolSlot) {
                // Indexed by pool slot, with a blank standing for slot 0, which means no prefix.
                // Slot 4 prints "P.". The letters must keep the order of the slots that
                // PoolIndexFromPrefix returns.
                out += " UMEPCSDTO"[poolSlot];
                out += '.';
            }
            out += text;
            break;
        case EXPELEMENT_FUNCTION: {
            out += fn ? fn->Name() : "?";
            out += '(';
            bool first = true;
            // The loop itself walks the holders, and a holder's own text below is just its
            // parameter. If the holder case also printed its L, the later parameters would appear
            // twice.
            for (const ExpElement* h = L; h; h = h->L) {
                if (!first) out += ", ";
                first = false;
                if (h->R) h->R->ToText(out);
            }
            out += ')';
            break;
        }
        case EXPELEMENT_POOLID:
            if (poolSlot) {
                out += " UMEPCSDTO"[poolSlot];
                out += '.';
            }
            out += "this";
            break;
        case EXPELEMENT_SEPARATOR:
        case EXPELEMENT_CLOSING:
            if (R) R->ToText(out);
            break;
        default:
            break;
    }
}

std::string ExpElement::Text() const {
    std::string s;
    ToText(s);
    return s;
}

// Turns this element into a call without parameters, in place, so pointers to it from its parent
// stay valid. The old children are destroyed; parameters to be kept must be removed with
// TakeParams first. The name must belong to a known function.
void ExpElement::MakeFunction(const char* name, int32_t prec) {
    cFunction* f = FindBuiltin(name);
    QASSERT_AT(f != nullptr, "i", __FILE__, static_cast<unsigned>(__LINE__));
    if (L) L->Destroy();
    if (R) R->Destroy();
    L = R = nullptr;
    type = EXPELEMENT_FUNCTION;
    precedence = prec;
    fn = f;
    text.clear();
}

// Adds a parameter at the end of the holder chain and takes ownership of the tree, which Destroy
// will free with the call. The last holder is the one of type CLOSING, as if read from text, so
// the former last one becomes a SEPARATOR.
void ExpElement::AppendParam(ExpElement* tree) {
    ExpElement* last = L;
    while (last && last->L) last = last->L;
    ExpElement* h = new ExpElement();
    h->source = source;
    h->line = line;
    h->type = EXPELEMENT_CLOSING;
    h->precedence = last ? last->precedence : precedence;
    h->R = tree;
    h->parent = last ? last : this;
    if (tree) tree->parent = h;
    if (last) {
        if (last->type == EXPELEMENT_CLOSING) last->type = EXPELEMENT_SEPARATOR;
        last->L = h;
    } else {
        L = h;
    }
}

// Hands the parameter trees to the caller, in order, and frees their holders. Clearing L at the
// end matters: a later Destroy or MakeFunction would otherwise follow deleted holders. The caller
// must append the trees to a call again or destroy them.
void ExpElement::TakeParams(std::vector<ExpElement*>& list) {
    ExpElement* h = L;
    while (h) {
        ExpElement* next = h->L;
        if (h->R) {
            h->R->parent = nullptr;
            list.push_back(h->R);
        }
        delete h;
        h = next;
    }
    L = nullptr;
}

// ================================================================ evaluation

float ExpElement::ReadVariable(Vars* p) { return ReadVar(this, p); }

namespace {
// The value echo of debug output.
void EchoValue(ExpElement* e, float v) {
    std::string t = e->Text();
    std::string val = FormatScriptValue(v);
    ScriptPrint("%s  ==>  %s", t.c_str(), val.c_str());
}
}  // namespace

// The cached slot is used only if the variable exists there. A stale or null slot goes by name
// through SetVar, which can create the variable.
void ExpElement::WriteVariable(Vars* p, float value) {
    if (reinterpret_cast<uintptr_t>(p) == slotPool && p->VarStamp() == slotStamp && slot) {
        *slot = value;
        return;
    }
    // Creating a variable renews the tree's stamp; the next read resolves.
    p->SetVar(text.c_str(), value);
}

// The result is a float in every case; objects and strings are passed as ids. With echo set, the
// value is also printed when debug output is on.
float ExpElement::Evaluate(Vars* pool, bool echo) {
    // Stops once per statement, not once per element: at the root or directly below a sequence,
    // but not at the sequence itself. "a := 1; b := 2" stops at the two assignments and not at the
    // constants within them.
    if (TraceFlag && (!parent || IsOp(parent, kOpSequence)) && !IsOp(this, kOpSequence)) {
        char loc[400];
        if (!source.empty())
            std::snprintf(loc, sizeof loc, "%s, line %u", source.c_str(), line);
        else
            loc[0] = 0;
        GetScriptHost().DebugBreakLoop(loc, Text().c_str());
    }
    float v = 0;
    switch (type) {
        case EXPELEMENT_OPERATOR: {
            const OperatorRow& row = OperatorTable[op];
            if (L && R && row.infix)
                v = row.infix(L, R, pool);
            else if (!L && R && row.prefix)
                v = row.prefix(nullptr, R, pool);
            else if (L && !R && row.postfix)
                v = row.postfix(L, nullptr, pool);
            else
                QASSERT_AT(false, "false", __FILE__, static_cast<unsigned>(__LINE__));
            // Returns before the echo, because both sides have already echoed their own values.
            if (op == kOpSequence) return v;
            break;
        }
        case EXPELEMENT_CONSTANT:
            v = number;
            // Plain numbers are not worth echoing. The echo is reached just for a constant that is
            // the id of an existing object.
            if (!echo || !ScriptDebugOutputOn() || !Vars::FromID(v)) return v;
            break;
        // Each evaluation asks for a new string object and returns its id, or 0 when there is no
        // object provider. Code that needs just the text should use EvalString.
        case EXPELEMENT_STRING: {
            ScriptValueObjects* values = GetScriptValueObjects();
            Vars* s = values ? values->NewString(text.c_str()) : nullptr;
            return Vars::IdOrZero(s);
        }
        case EXPELEMENT_VARIABLE: {
            Vars* p = poolSlot ? PoolTable.slots[poolSlot] : pool;
            if (!p) {
                if (poolSlot) ScriptTrace("ERROR : NO varpool for %s", text.c_str());
                v = 0;
            } else {
                v = ReadVar(this, p);
            }
            break;
        }
        case EXPELEMENT_FUNCTION: {
            // The rule on top of the call stack is told which call is running. Evaluating a
            // parameter may run another call, so the previous value is kept and put back: in
            // f(g(x)) the rule points at f, then g, then f again. The rule pointer is read once,
            // so the same rule is restored whatever happens to the stack meanwhile.
            cRule* rule = RuleCallStack.empty() ? nullptr : RuleCallStack.back();
            ExpElement* before = nullptr;
            if (rule) {
                before = rule->callInProgress;
                rule->callInProgress = this;
            }
            v = fn->Execute(this, pool);
            if (rule) rule->callInProgress = before;
            break;
        }
        case EXPELEMENT_POOLID: {
            Vars* p = poolSlot ? PoolTable.slots[poolSlot] : pool;
            if (!p) {
                ScriptTrace("NO varpool!!!");
                v = 0;
            } else {
                v = Vars::IdOrZero(p);
            }
            break;
        }
        default:
            QASSERT_AT(false, "false", __FILE__, static_cast<unsigned>(__LINE__));
    }
    if (echo && ScriptDebugOutputOn()) EchoValue(this, v);
    return v;
}

// A literal gives its text without creating a string object. Anything else is evaluated to an id,
// and a value that is no object, or has no provider to read it, gives an empty string.
std::string ExpElement::EvalString(Vars* pool) {
    if (type == EXPELEMENT_STRING) return text;
    float v = Evaluate(pool, true);
    std::string out;
    ScriptValueObjects* values = GetScriptValueObjects();
    if (Vars* obj = Vars::FromID(v))
        if (values) values->StringText(obj, out);
    return out;
}

// ================================================================ parser

namespace {
// raw owns the elements until the tree is complete. depth equals the number of entries in parens,
// as both change together at every opening and closing parenthesis. lastError outlives the parse
// for ExprLastError.
struct ExprParserState {
    std::vector<ExpElement*> raw;
    std::vector<char> parens;  // 0 grouping, 1 call
    int depth = 0;
    const char* text = nullptr;
    size_t length = 0;
    size_t pos = 0;
    size_t tokenStart = 0;
    std::string source;
    unsigned line = 0;
    bool error = false;
    std::string lastError;
};
ExprParserState P;

// Characters that end a word. The dot is absent on purpose of the scanner's prefix test: "P.x"
// must arrive as one word to be split into pool and name.
const char kWordStops[] = "<>=!/*&|+-,():;";

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Scanner errors mark the stretch from tokenStart to pos in the source text, so pos must be moved
// past the bad token before calling. Builder errors have no such position and print the element
// instead. Showing the error may throw, so P.error and the message are set first.
void ExprInputError(const char* message, const ExpElement* at, bool scanner) {
    P.error = true;
    P.lastError = message;
    std::string text = "Error in expression.\n\n";
    if (!P.source.empty()) {
        char buf[600];
        std::snprintf(buf, sizeof buf, "File: %s\nLine: %u\n\n", P.source.c_str(), at ? at->line : P.line);
        text += buf;
    }
    if (at && !scanner) {
        text += "Expression: ";
        text += at->Text();
        text += "\n\n";
    } else {
        text += MarkErrorInLine(std::string(P.text, P.length), P.tokenStart, P.pos);
        text += "\n\n";
    }
    text += "Description: ";
    text += message;
    ShowScriptInputError(text, !P.source.empty());
}

// Elements are listed in raw as soon as they exist, so an error at any later point can free them.
ExpElement* NewElement(int32_t type, int32_t prec) {
    ExpElement* e = new ExpElement();
    e->source = P.source;
    e->line = P.line;
    e->type = type;
    e->precedence = prec;
    P.raw.push_back(e);
    return e;
}

// Decides whether a minus is a sign or an operator. After the variable in "a-1" no operand may
// start, so it subtracts; after the operator in "a*-1" it belongs to the number. Grouping
// parentheses add no element, so the one before them decides: "(a)-1" still subtracts.
bool OperandMayStart() {
    if (P.raw.empty()) return true;
    int t = P.raw.back()->type;
    return t == EXPELEMENT_OPERATOR || t == EXPELEMENT_FUNCTION || t == EXPELEMENT_SEPARATOR;
}

size_t WordEnd(size_t from) {
    size_t p = from;
    while (p < P.length && !IsBlankChar(P.text[p]) && !std::strchr(kWordStops, P.text[p])) ++p;
    return p;
}

// 1: element made or scanning continues, 0: end of text, -1: error.
int ExprNextToken() {
    while (P.pos < P.length && IsBlankChar(P.text[P.pos])) {
        if (P.text[P.pos] == '\n') ++P.line;
        ++P.pos;
    }
    P.tokenStart = P.pos;
    if (P.pos >= P.length) return 0;
    const char* t = P.text;
    char c = t[P.pos];
    const bool operand = OperandMayStart();

    if (c == '(') {
        ++P.depth;
        P.parens.push_back(0);
        ++P.pos;
        return 1;
    }
    if (c == ')') {
        ++P.pos;
        if (P.depth == 0) {
            ExprInputError("Unmatched parenthesis", nullptr, true);
            return -1;
        }
        // The closing element is made before depth drops, so it has the same precedence number as
        // its call. Build matches them by that number.
        if (P.parens.back() == 1) NewElement(EXPELEMENT_CLOSING, P.depth * 100);
        P.parens.pop_back();
        --P.depth;
        return 1;
    }
    // Must come before the operator table, or "-5" would always begin with the minus operator. At
    // least one digit and at most one dot are needed, so ".5" is a number, while "-x" falls
    // through and becomes a prefix minus.
    if (operand) {
        size_t p = P.pos;
        if (t[p] == '-') ++p;
        int dots = 0, digits = 0;
        while (p < P.length && (std::isdigit(static_cast<unsigned char>(t[p])) || t[p] == '.')) {
            if (t[p] == '.')
                ++dots;
            else
                ++digits;
            ++p;
        }
        if (digits > 0 && dots <= 1) {
            std::string num(t + P.pos, p - P.pos);
            ExpElement* e = NewElement(EXPELEMENT_CONSTANT, P.depth * 100);
            e->number = static_cast<float>(std::strtod(num.c_str(), nullptr));
            P.pos = p;
            return 1;
        }
    }
    if (c == ',') {
        ++P.pos;
        if (P.parens.empty() || P.parens.back() != 1) {
            ExprInputError("Unexpected separator: not in function call", nullptr, true);
            return -1;
        }
        NewElement(EXPELEMENT_SEPARATOR, P.depth * 100);
        return 1;
    }
    for (int i = 0; i < kOperatorCount; ++i) {
        size_t n = std::strlen(OperatorTable[i].name);
        if (P.pos + n <= P.length && std::strncmp(t + P.pos, OperatorTable[i].name, n) == 0) {
            ExpElement* e = NewElement(EXPELEMENT_OPERATOR, P.depth * 100 + OperatorTable[i].precedence);
            e->op = i;
            P.pos += n;
            return 1;
        }
    }
    size_t wend = WordEnd(P.pos);
    bool quoteInside = false;
    for (size_t i = P.pos; i < wend; ++i)
        if (t[i] == '"' || t[i] == '\'') quoteInside = true;
    // A word containing a quote is left to the string branch below, since quotes do not end a
    // word.
    bool isWord = wend > P.pos && !quoteInside;
    if (isWord) {
        size_t p = wend;
        while (p < P.length && IsBlankChar(t[p])) ++p;
        // Blanks and line breaks may stand between a function's name and its parenthesis. The scan
        // position jumps over them, so their line breaks are counted here rather than in the loop
        // at the top.
        if (p < P.length && t[p] == '(') {
            std::string word(t + P.pos, wend - P.pos);
            cFunction* f = FindBuiltin(word.c_str());
            if (!f) {
                P.pos = wend;
                ExprInputError("Undefined function", nullptr, true);
                return -1;
            }
            for (size_t i = P.pos; i < p; ++i)
                if (t[i] == '\n') ++P.line;
            // Depth rises before the element is made, so the call shares its number with its
            // separators and closing. In f(a, g(b)) the elements of f have 100 and those of g have
            // 200.
            ++P.depth;
            P.parens.push_back(1);
            ExpElement* e = NewElement(EXPELEMENT_FUNCTION, P.depth * 100);
            e->fn = f;
            P.pos = p + 1;
            return 1;
        }
    }
    if (operand && isWord) {
        std::string word(t + P.pos, wend - P.pos);
        P.pos = wend;
        // Named constants are resolved while parsing. The tree keeps just the number, so a later
        // change of the constant does not reach expressions already parsed.
        if (word[0] == '#') {
            float v = 0;
            if (!ScriptFindConstant(word.c_str() + 1, v)) {
                ExprInputError("Constant not defined", nullptr, true);
                return -1;
            }
            ExpElement* e = NewElement(EXPELEMENT_CONSTANT, P.depth * 100);
            e->number = v;
            return 1;
        }
        int slot = 0;
        std::string name = word;
        // One letter and a dot select a pool slot. If the letter names no pool, the whole word,
        // dot included, stays the variable's name.
        if (word.size() >= 2 && word[1] == '.') {
            slot = PoolIndexFromPrefix(word[0]);
            if (slot) name = word.substr(2);
        }
        bool isThis = name.size() == 4 && ScriptStricmp(name.c_str(), "this") == 0;
        ExpElement* e = NewElement(isThis ? EXPELEMENT_POOLID : EXPELEMENT_VARIABLE, P.depth * 100);
        e->poolSlot = slot;
        if (!isThis) e->text = name;
        return 1;
    }
    if (operand && (c == '"' || c == '\'')) {
        size_t p = P.pos + 1;
        while (p < P.length && t[p] != c) ++p;
        ExpElement* e = NewElement(EXPELEMENT_STRING, P.depth * 100);
        e->text.assign(t + P.pos + 1, p - P.pos - 1);
        P.pos = p < P.length ? p + 1 : p;
        return 1;
    }
    // Moves at least one character on, so that the marked stretch is not empty when the bad
    // character itself ends a word.
    P.pos = std::max(wend, P.pos + 1);
    ExprInputError("Bad token", nullptr, true);
    return -1;
}

ExpElement* Build(size_t lo, size_t hi, int depth);

// Bounds the recursion. Depth counts tree levels, not parentheses: a sum of n terms leans to the
// left and takes n - 1 levels. The range must not be empty, and each caller tests that before
// calling.
ExpElement* BuildRange(size_t lo, size_t hi, int depth) {
    if (depth > kExprMaxDepth) {
        ExprInputError("Expression nested too deeply", P.raw[lo], false);
        return nullptr;
    }
    return Build(lo, hi, depth);
}

// Makes a tree from raw[lo, hi). Its root is the operator or call with the lowest precedence
// number, and the parts to either side become its operands. In "a*(b + c)" the * has 30 and the +
// has 120, so * is the root and the parentheses need no elements of their own.
ExpElement* Build(size_t lo, size_t hi, int depth) {
    if (hi - lo == 1) {
        ExpElement* e = P.raw[lo];
        if (e->type == EXPELEMENT_OPERATOR) {
            ExprInputError("Operator needs two sides", e, false);
            return nullptr;
        }
        if (e->type == EXPELEMENT_FUNCTION) {
            ExprInputError("Function call: missing closing parenthesis", e, false);
            return nullptr;
        }
        if (e->type == EXPELEMENT_SEPARATOR || e->type == EXPELEMENT_CLOSING) {
            ExprInputError("Bad syntax near here", e, false);
            return nullptr;
        }
        return e;
    }
    // A trailing ";" is allowed and left out of the tree; ParseInto frees its element afterwards.
    if (IsOp(P.raw[hi - 1], kOpSequence)) return BuildRange(lo, hi - 1, depth);
    size_t root = hi;
    for (size_t i = lo; i < hi; ++i) {
        ExpElement* e = P.raw[i];
        if (e->type != EXPELEMENT_OPERATOR && e->type != EXPELEMENT_FUNCTION) continue;
        // The "<=" picks the rightmost of equals, which makes operators group to the left: "a - b
        // - c" is split at the second minus into (a - b) - c. With "<" it would become a - (b -
        // c).
        if (root == hi || e->precedence <= P.raw[root]->precedence) root = i;
    }
    if (root == hi) {
        ExprInputError("Bad syntax near here", P.raw[lo], false);
        return nullptr;
    }
    ExpElement* r = P.raw[root];
    if (r->type == EXPELEMENT_OPERATOR) {
        const OperatorRow& row = OperatorTable[r->op];
        bool hasL = root > lo, hasR = root + 1 < hi;
        bool ok = (hasL && hasR && row.infix) || (!hasL && hasR && row.prefix) || (hasL && !hasR && row.postfix);
        if (!ok) {
            ExprInputError("Operator needs two sides", r, false);
            return nullptr;
        }
        if (hasL && !(r->L = BuildRange(lo, root, depth + 1))) return nullptr;
        if (hasR && !(r->R = BuildRange(root + 1, hi, depth + 1))) return nullptr;
        return r;
    }
    // A call: its holders carry the call's own precedence number.
    if (root > lo) {
        // Something stands before the call with no operator between.
        ExprInputError("Bad syntax near here", P.raw[lo], false);
        return nullptr;
    }
    size_t start = root + 1, closing = hi;
    ExpElement* lastHolder = nullptr;
    for (size_t i = root + 1; i < hi; ++i) {
        ExpElement* h = P.raw[i];
        // Marks with another number belong to nested calls and are left to the recursion for that
        // parameter.
        if ((h->type != EXPELEMENT_SEPARATOR && h->type != EXPELEMENT_CLOSING) || h->precedence != r->precedence)
            continue;
        // The mark that ends a parameter becomes its holder: in f(a, b) the comma holds a and the
        // closing holds b. Where nothing stands before the mark no holder is linked, so f() has no
        // parameters.
        if (i > start) {
            if (!(h->R = BuildRange(start, i, depth + 1))) return nullptr;
            if (lastHolder)
                lastHolder->L = h;
            else
                r->L = h;
            lastHolder = h;
        }
        start = i + 1;
        if (h->type == EXPELEMENT_CLOSING) {
            closing = i;
            break;
        }
    }
    if (closing == hi) {
        ExprInputError("Function call: missing closing parenthesis", r, false);
        return nullptr;
    }
    if (closing + 1 < hi) {
        ExprInputError("Bad syntax near here", P.raw[closing + 1], false);
        return nullptr;
    }
    // Overloads are tried in turn until one accepts the parameters, which are already built, so
    // their kinds are known. If none fits, the message describes the last one tried.
    for (;;) {
        unsigned bad = 0;
        if (SignatureAccepts(r->fn->Signature(), r, bad)) break;
        cFunction* next = FindNextOverload(r->fn);
        if (!next) {
            char msg[200];
            std::snprintf(msg, sizeof msg, "Parameter %u: type mismatch. Function needs %u parameters and %u passed.",
                          bad, static_cast<unsigned>(r->fn->Signature()->count),
                          static_cast<unsigned>(r->ParamCount()));
            ExprInputError(msg, r, false);
            return nullptr;
        }
        r->fn = next;
    }
    return r;
}

bool CheckTree(ExpElement* e, cRuleSet* ruleSet, int depth) {
    if (!e) return true;
    // The limit is wider than the builder's because holders add levels that Build does not count.
    // It also ends the repetition when a preprocess keeps producing calls that need preprocessing.
    if (depth > kExprMaxDepth * 2 + 16) {
        ScriptTrace("ERROR : Expression nested too deeply");
        return false;
    }
    if (e->type == EXPELEMENT_OPERATOR && OperatorTable[e->op].check) {
        if (!OperatorTable[e->op].check(e)) {
            ScriptTrace("ERROR : Operator %s check failed", OperatorTable[e->op].name);
            P.lastError = "Operator check failed";
            return false;
        }
    }
    if (e->type == EXPELEMENT_FUNCTION) {
        if (!e->fn->Check(e, ruleSet)) {
            ScriptTrace("ERROR : Function %s check failed", e->fn->Name());
            P.lastError = "Function check failed";
            return false;
        }
        if (e->fn->HasPreprocess()) {
            if (!e->fn->Preprocess(e, ruleSet)) {
                ScriptTrace("Preprocess failed");
                P.lastError = "Preprocess failed";
                return false;
            }
            // The signature is read again because the preprocess may have changed the function as
            // well as its parameters. Each parameter the signature names must be present and of a
            // fitting kind; further ones are accepted here.
            const cSignature* sig = e->fn->Signature();
            bool ok = sig->count >= 0 && e->ParamCount() >= sig->count;
            for (int i = 0; ok && i < sig->count; ++i)
                if (!(ParamKindBits((*e)[i]) & sig->masks[i])) ok = false;
            if (!ok) {
                ScriptTrace("Preprocess error : param mismatch");
                P.lastError = "Preprocess error : param mismatch";
                return false;
            }
            e->SetParents();
            // The rewritten call is checked from the start, not just its children, as it may now
            // be a different function.
            return CheckTree(e, ruleSet, depth + 1);
        }
    }
    // Both sides of a member operator are checked without a rule set, so Check and Preprocess must
    // cope with null.
    cRuleSet* below = IsOp(e, kOpMember) ? nullptr : ruleSet;
    return CheckTree(e->L, below, depth + 1) && CheckTree(e->R, below, depth + 1);
}

void CollectTree(ExpElement* e, std::unordered_set<ExpElement*>& seen) {
    if (!e) return;
    seen.insert(e);
    CollectTree(e->L, seen);
    CollectTree(e->R, seen);
}
}  // namespace

// Refers to the parser's own string, which the next ExprParse clears. Copy it to keep it.
const std::string& ExprLastError() { return P.lastError; }

// Checks a tree that is already built. Functions may rewrite elements in place, hence the second
// SetParents. The caller keeps the tree even when the check fails, whereas ParseInto destroys a
// tree that fails.
bool ExprCheckTree(ExpElement* tree, cRuleSet* ruleSet) {
    if (!tree) return true;
    tree->SetParents();
    bool ok = CheckTree(tree, ruleSet, 0);
    tree->SetParents();
    return ok;
}

namespace {
bool ParseInto(ExpElement*& tree, cRuleSet* ruleSet);
}  // namespace

// On success the caller owns the tree and frees it with Destroy. Blank text also succeeds, with a
// null tree, so a true result alone does not mean there is something to evaluate.
bool ExprParse(const char* text, ExpElement*& tree, cRuleSet* ruleSet, const char* sourceName, unsigned firstLine) {
    tree = nullptr;
    P.raw.clear();
    P.parens.clear();
    P.depth = 0;
    P.text = text ? text : "";
    P.length = std::strlen(P.text);
    P.pos = 0;
    P.tokenStart = 0;
    P.source = sourceName ? sourceName : "";
    P.line = firstLine;
    P.error = false;
    P.lastError.clear();
    // An error box the host turns into an exception unwinds through the
    // scanner or the builder; the elements made so far go with it.
    try {
        return ParseInto(tree, ruleSet);
    } catch (...) {
        // Deletes element by element from the list instead of using Destroy, since linked elements
        // are listed too and would be freed twice. If the check pass throws, the list is already
        // empty and ParseInto has destroyed the tree.
        for (ExpElement* e : P.raw) delete e;
        P.raw.clear();
        throw;
    }
}

namespace {
bool ParseInto(ExpElement*& tree, cRuleSet* ruleSet) {
    int r;
    while ((r = ExprNextToken()) == 1) {
    }
    // Reports an open grouping parenthesis at the end of the text. An open call is left to Build,
    // which can name the function.
    if (r == 0 && P.depth > 0 && !P.parens.empty() && P.parens.back() == 0) {
        P.tokenStart = P.pos;
        ExprInputError("Unmatched parenthesis", nullptr, true);
    }
    auto dropAll = [] {
        for (ExpElement* e : P.raw) delete e;
        P.raw.clear();
    };
    if (P.error) {
        dropAll();
        return false;
    }
    if (P.raw.empty()) return true;
    ExpElement* root = BuildRange(0, P.raw.size(), 0);
    if (!root || P.error) {
        for (ExpElement* e : P.raw) e->L = e->R = nullptr;
        dropAll();
        return false;
    }
    // Elements the tree does not use (a trailing ";", empty holders) go now.
    std::unordered_set<ExpElement*> used;
    CollectTree(root, used);
    for (ExpElement* e : P.raw)
        if (!used.count(e)) delete e;
    // From here the tree owns its elements. The list must be empty before the checks run, or an
    // exception there would free them a second time in ExprParse.
    P.raw.clear();
    root->parent = nullptr;
    root->SetParents();
    bool checked;
    try {
        checked = CheckTree(root, ruleSet, 0);
    } catch (...) {
        root->Destroy();
        throw;
    }
    if (!checked) {
        root->Destroy();
        return false;
    }
    // Preprocessing may have moved or added elements, so the parent links are renewed before the
    // tree is handed out.
    root->SetParents();
    tree = root;
    return true;
}
}  // namespace
