// The built-in registry, overload tests, the script error boxes and the
// argument readers.
#include "script/function.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_map>

#include "basic/core/error.h"
#include "script/expr.h"
#include "script/ruleset.h"
#include "script/scripthost.h"

// Holds the functions that scripts can call by name, tests calls against their signatures, reads
// compound arguments and reports script failures. RegisterBuiltin fills one shared registry;
// FindBuiltin gives the first function of a name and FindNextOverload steps on from it, so
// SignatureAccepts can be tried on overloads in registration order. The argument readers evaluate
// parameters and let the object given to SetScriptValueObjects unpack a value that stands for an
// object. The error reporters build their text from the failing element and the rule call stack,
// then go through ErrorBox, which may end the process.
uint32_t ScriptWhileLimit = 1000000;
int32_t ScriptEventDepthLimit = 64;

// ---------------------------------------------------------------- descriptors

float cFunction::Execute(ExpElement*, Vars*) { return 0; }

const cSignature* cFunction::Signature() {
    static const cSignature none{};
    return &none;
}

bool cFunction::Check(ExpElement*, cRuleSet*) { return true; }
bool cFunction::Preprocess(ExpElement*, cRuleSet*) { return true; }

// Each mask describes one parameter, so the count becomes an exact parameter count. The list must
// fit the fixed mask array, because the copy loop has no bound of its own.
cSimpleFunction::cSimpleFunction(const char* name, std::initializer_list<uint32_t> masks, BuiltinBody body)
    : name_(name), body_(body) {
    QASSERT(masks.size() <= sizeof(sig_.masks) / sizeof(sig_.masks[0]));
    sig_.count = static_cast<int32_t>(masks.size());
    int i = 0;
    for (uint32_t m : masks) sig_.masks[i++] = m;
}

// For the negative counts that SignatureAccepts treats specially: -1 takes any number of
// parameters, -2 an even number. The masks are not read for either.
cSimpleFunction::cSimpleFunction(const char* name, int32_t specialCount, BuiltinBody body)
    : name_(name), body_(body) {
    sig_.count = specialCount;
}

// ---------------------------------------------------------------- registry

namespace {
// Holds pointers only and deletes no function. The name maps are keyed in lower case; nextOverload
// links a function to the next one registered under the same name.
struct Registry {
    std::vector<cFunction*> list;
    std::unordered_map<std::string, cFunction*> firstByName;
    std::unordered_map<std::string, cFunction*> lastByName;
    std::unordered_map<cFunction*, cFunction*> nextOverload;
};
// The static is built on first use, so registration from another file's static initialiser does
// not depend on initialisation order.
Registry& Reg() {
    static Registry r;
    return r;
}
std::string Lower(const char* s) {
    std::string out = s;
    // tolower is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
// While this is null, the readers treat values as plain numbers.
ScriptValueObjects* g_values = nullptr;
}  // namespace

void RegisterBuiltin(cFunction* fn) {
    Registry& r = Reg();
    std::string key = Lower(fn->Name());
    r.list.push_back(fn);
    // The previous last entry must be linked before it is overwritten, while emplace leaves an
    // existing first entry alone. Registering A, B and C under one name gives first A, links A to
    // B and B to C, and last C. Register a function once only: a repeat straight after itself
    // would make it its own successor, and a walk over the overloads would not end.
    auto last = r.lastByName.find(key);
    if (last != r.lastByName.end()) r.nextOverload[last->second] = fn;
    r.lastByName[key] = fn;
    r.firstByName.emplace(key, fn);
}

const std::vector<cFunction*>& BuiltinRegistry() { return Reg().list; }

cFunction* FindBuiltin(const char* name) {
    auto it = Reg().firstByName.find(Lower(name));
    return it == Reg().firstByName.end() ? nullptr : it->second;
}

cFunction* FindNextOverload(cFunction* fn) {
    auto it = Reg().nextOverload.find(fn);
    return it == Reg().nextOverload.end() ? nullptr : it->second;
}

void ClearBuiltinRegistry() {
    Registry& r = Reg();
    r.list.clear();
    r.firstByName.clear();
    r.lastByName.clear();
    r.nextOverload.clear();
}

// A parameter fits when its bits share at least one with the mask. A variable gives 6, so mask 2
// or mask 4 accepts it; a constant gives 1, so mask 2 alone rejects it.
uint32_t ParamKindBits(const ExpElement* e) {
    if (!e) return 0;
    switch (e->type) {
        case EXPELEMENT_OPERATOR:
        case EXPELEMENT_FUNCTION:
            return 2 | 8;
        case EXPELEMENT_CONSTANT:
            return 1;
        case EXPELEMENT_STRING:
            return 2;
        case EXPELEMENT_VARIABLE:
            return 2 | 4;
        case EXPELEMENT_POOLID:
            return 4;
        default:
            return 0;
    }
}

// badParam is one-based and stays 0 when the call is accepted.
bool SignatureAccepts(const cSignature* sig, ExpElement* call, unsigned& badParam) {
    int n = call->ParamCount();
    badParam = 0;
    if (sig->count == -1) return true;
    if (sig->count == -2) {
        // No parameters at all also passes; with three, the unpaired third is reported.
        if (n % 2 == 0) return true;
        badParam = static_cast<unsigned>(n);
        return false;
    }
    // With a signature of 2, a call with 3 parameters reports 3, the first extra one, and a call
    // with 1 reports 2, the first missing one.
    if (sig->count != n) {
        // The first position where the call and the signature differ.
        badParam = static_cast<unsigned>(std::min(n, static_cast<int>(sig->count)) + 1);
        return false;
    }
    int i = 0;
    // Parameters hang on a chain of L links, each node holding its parameter in R. The counts are
    // known to match here, which keeps i inside the signature's masks.
    for (ExpElement* h = call->L; h; h = h->L, ++i) {
        if (!(ParamKindBits(h->R) & sig->masks[i])) {
            badParam = static_cast<unsigned>(i + 1);
            return false;
        }
    }
    return true;
}

void SetScriptValueObjects(ScriptValueObjects* values) { g_values = values; }
ScriptValueObjects* GetScriptValueObjects() { return g_values; }

// ---------------------------------------------------------------- errors

bool ParamCheckSilent() { return PoolTable.paramCheck > 0; }

namespace {
// Set while a failing parameter is evaluated again. An error raised by that evaluation is still
// reported but starts no further evaluation, which would otherwise recurse without end.
bool g_inScriptError = false;

std::string RuleLines(bool withCalls) {
    std::string out;
    char buf[700];
    // Runs from the innermost rule outwards. A stack of A, then B, prints B first and A behind the
    // arrow, with the place of A's call in progress if withCalls is set. An empty stack gives
    // empty text.
    for (size_t k = RuleCallStack.size(); k-- > 0;) {
        cRule* rule = RuleCallStack[k];
        bool first = k + 1 == RuleCallStack.size();
        if (!first) out += "\t<<< ";
        out += "Rule: ";
        if (!rule->name.empty()) {
            std::snprintf(buf, sizeof buf, "\"%s\", ", rule->name.c_str());
            out += buf;
        }
        std::snprintf(buf, sizeof buf, "event %s", rule->event.c_str());
        out += buf;
        if (!first && withCalls && rule->callInProgress && !rule->callInProgress->source.empty()) {
            std::snprintf(buf, sizeof buf, " (%s, line %u)", rule->callInProgress->source.c_str(),
                          rule->callInProgress->line);
            out += buf;
        }
        out += "\n";
    }
    return out;
}

// Logs the text and echoes every intermediate value of the failing
// parameter, then shows the box.
void ErrorBox(const std::string& text, ExpElement* again, Vars* againPool) {
    ScriptHost& host = GetScriptHost();
    host.ConsoleToFront();
    // Logging is forced on at nesting 0 so the report is recorded whatever the current settings;
    // both are put back before the box appears.
    bool logOn = LogEnabled();
    int nesting = LogNesting();
    LogEnable(true);
    LogSetNesting(0);
    ScriptPrintColour(kConsoleColourError, "\n***** SCRIPT ERROR");
    ScriptPrintColour(kConsoleColourError, "%s", text.c_str());
    if (again && againPool && !g_inScriptError) {
        g_inScriptError = true;
        bool trace = TraceFlag;
        int32_t counter = DebugCounter;
        // A DebugCounter at or below 0 turns debug output on even with tracing off. This is a real
        // evaluation, so side effects of the parameter happen again.
        TraceFlag = false;
        DebugCounter = -1000;
        LogIndent();
        again->Evaluate(againPool, true);
        LogUnindent();
        TraceFlag = trace;
        DebugCounter = counter;
        g_inScriptError = false;
    }
    ScriptPrintColour(kConsoleColourError, "*****\n");
    LogSetNesting(nesting);
    LogEnable(logOn);
    std::string title = ScriptProgramNameUpper() + " SCRIPT ERROR";
    if (host.NoBoxes()) {
        // Headless or dedicated: the text is in the log; the default answer
        // (Ignore) lets the script go on.
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        return;
    }
    host.EnableMainWindow(false);
    ScriptBoxAnswer a = host.ScriptErrorBox(title.c_str(), text.c_str());
    // _exit skips atexit handlers and static destructors. Other answers enable the window again
    // and let the script go on.
    if (a == ScriptBoxAnswer::Abort) _exit(3);
    host.EnableMainWindow(true);
}
}  // namespace

// The start of a script error box: its title, the file and line of the
// element when it came from a file, then the rule lines.
static std::string ErrorHead(const char* title, const ExpElement* E, bool withCalls) {
    std::string text = title;
    if (E && !E->source.empty()) {
        char buf[700];
        std::snprintf(buf, sizeof buf, "File: %s\nLine: %u\n\n", E->source.c_str(), E->line);
        text += buf;
    }
    text += RuleLines(withCalls);
    return text;
}

// paramIndex is zero-based but shown from one. A negative index refers to the left side of the
// operator above E and prints as parameter 0 when it is -1.
void ScriptError(ExpElement* E, Vars* pool, int paramIndex, const char* message) {
    std::string text = ErrorHead("Bad function parameter passed.\n\n", E, true);
    char buf[700];
    const ExpElement* shown = E;
    bool memberParent = E && E->parent && E->parent->type == EXPELEMENT_OPERATOR && E->parent->op == 15;
    if (memberParent) shown = E->parent;
    text += "\nExpression: ";
    if (shown) text += shown->Text();
    std::snprintf(buf, sizeof buf, "\nParameter %u: ", static_cast<unsigned>(paramIndex + 1));
    text += buf;
    text += message ? message : "";
    ExpElement* again = nullptr;
    Vars* againPool = pool;
    // Only an existing parameter of a call is evaluated again; otherwise again stays null and
    // ErrorBox prints the text alone.
    if (E && paramIndex >= 0 && E->type == EXPELEMENT_FUNCTION && paramIndex < E->ParamCount()) {
        again = (*E)[paramIndex];
    } else if (E && paramIndex < 0 && memberParent) {
        again = E->parent->L;
        // The left side is evaluated in the pool held in this slot, not in the one passed in.
        againPool = PoolTable.slots[kPoolSlotC];
    }
    ErrorBox(text, again, againPool);
}

void ScriptAssertError(ExpElement* E, Vars* pool) {
    std::string text = ErrorHead("Assertion failed.\n\n", E, false);
    // Evaluating the first parameter again echoes the values that made the assertion fail.
    ExpElement* p0 = (E && E->ParamCount() > 0) ? (*E)[0] : nullptr;
    text += "\nExpression: ";
    if (p0) text += p0->Text();
    ErrorBox(text, p0, pool);
}

// There is no element here, so no file, line or echoed values appear. The message must not be
// null, whereas ScriptError shows a null one as empty.
void ScriptErrorText(const char* message) {
    std::string text = "Script error.\n\n";
    text += RuleLines(true);
    text += "\nDescription: ";
    text += message;
    ErrorBox(text, nullptr, nullptr);
}

// ---------------------------------------------------------------- readers

std::string ParamAsWritten(ExpElement* E, int i) {
    ExpElement* p = (*E)[i];
    // Nothing is evaluated: a variable yields its name, not its value.
    switch (p->type) {
        case EXPELEMENT_STRING:
        case EXPELEMENT_VARIABLE:
            return p->text;
        case EXPELEMENT_POOLID:
            return "this";
        default:
            return p->Text();
    }
}

// An object fills the vector from one parameter, plain numbers take three. The first is evaluated
// once in either case, and the parameters at i + 1 and i + 2 must exist when it is not an object
// with a vector.
ScriptVector __EVALVEC(ExpElement* E, Vars* pool, int i) {
    float v = (*E)[i]->Evaluate(pool, true);
    float out[3];
    if (g_values)
        if (Vars* obj = Vars::FromID(v))
            if (g_values->VectorOf(obj, out)) return {out[0], out[1], out[2]};
    ScriptVector r;
    r.x = v;
    r.y = (*E)[i + 1]->Evaluate(pool, true);
    r.z = (*E)[i + 2]->Evaluate(pool, true);
    return r;
}

ScriptVector EvalRotationParam(ExpElement* E, Vars* pool, int i) {
    float v = (*E)[i]->Evaluate(pool, true);
    float out[3];
    if (g_values)
        if (Vars* obj = Vars::FromID(v))
            if (g_values->RotationOf(obj, out)) return {out[0], out[1], out[2]};
    const float pi = 3.1415927f;
    float a = v;
    float b = (*E)[i + 1]->Evaluate(pool, true);
    float c = (*E)[i + 2]->Evaluate(pool, true);
    // Degrees become radians, the first two values swap places, and the first and third change
    // sign: 90, 0, 180 gives about 0, -1.571, -3.142. A rotation taken from an object is returned
    // above without this conversion.
    return {b * pi / 180.0f, -(a * pi / 180.0f), -(c * pi / 180.0f)};
}

void __EVALCOL(ExpElement* E, Vars* pool, int i, float out[4]) {
    float v = (*E)[i]->Evaluate(pool, true);
    if (g_values)
        if (Vars* obj = Vars::FromID(v))
            if (g_values->ColourOf(obj, out)) return;
    out[0] = v;
    out[1] = (*E)[i + 1]->Evaluate(pool, true);
    out[2] = (*E)[i + 2]->Evaluate(pool, true);
    // Three plain numbers carry no fourth component, so it is set to 1.
    out[3] = 1.0f;
}

// Always starts at parameter 0 and, unlike __EVALCOL, reads the fourth component from the call
// when the first value is not an object with a colour.
void EvalColor4Param(ExpElement* E, Vars* pool, float out[4]) {
    float v = (*E)[0]->Evaluate(pool, true);
    if (g_values)
        if (Vars* obj = Vars::FromID(v))
            if (g_values->ColourOf(obj, out)) return;
    out[0] = v;
    out[1] = (*E)[1]->Evaluate(pool, true);
    out[2] = (*E)[2]->Evaluate(pool, true);
    out[3] = (*E)[3]->Evaluate(pool, true);
}
