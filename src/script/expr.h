#pragma once
// The expression language: every script (rule conditions and actions,
// console lines, watch expressions) is an infix expression over 32-bit
// floats. ExprParse cuts the text into elements, builds a tree by picking the
// operator or call of lowest precedence as the root of each range, and runs a
// check pass in which built-ins validate or rewrite their calls. The tree is
// evaluated directly (ExpElement::Evaluate) in a pool; built-ins evaluate
// their own parameters, which is how if, while and the event built-ins
// control evaluation.
// Main thread only; the parser is not re-entrant.

#include <cstdint>
#include <string>
#include <vector>

class Vars;
class cFunction;
class cRuleSet;

enum ExpElementType : int32_t {
    EXPELEMENT_NONE = -1,
    EXPELEMENT_OPERATOR = 0,
    EXPELEMENT_CONSTANT = 1,
    EXPELEMENT_STRING = 2,
    EXPELEMENT_VARIABLE = 3,
    EXPELEMENT_FUNCTION = 4,
    EXPELEMENT_SEPARATOR = 5,
    EXPELEMENT_CLOSING = 6,
    EXPELEMENT_POOLID = 7,
};

class ExpElement {
public:
    ExpElement() = default;
    ExpElement(const ExpElement&) = delete;
    ExpElement& operator=(const ExpElement&) = delete;

    std::string source;  // empty: no source file
    uint32_t line = 0;
    int32_t type = EXPELEMENT_NONE;
    int32_t precedence = 0;
    int32_t poolSlot = 0;
    float number = 0;         // constant
    std::string text;         // string, variable name
    int32_t op = -1;          // operator index
    cFunction* fn = nullptr;  // call
    ExpElement* parent = nullptr;
    ExpElement* L = nullptr;
    ExpElement* R = nullptr;

    // A variable element's resolved slot: the value cell `slot` (null: the
    // variable did not exist) of the variable tree at address `slotPool`
    // while that tree's layout stamp was `slotStamp` (Vars::VarStamp). Used
    // only while the pool read has that address and stamp, so a tree that
    // changed or died (another object at the same address has another
    // stamp) is looked up by name again; the cell is never reached through
    // a stale entry.
    uintptr_t slotPool = 0;
    uint64_t slotStamp = 0;
    float* slot = nullptr;

    float Evaluate(Vars* pool, bool echo = true);
    // A variable element's value in pool p (not null), and setting it: the
    // name's meaning in p (Vars::GetVar / SetVar), through the resolved slot
    // when p is a variable tree.
    float ReadVariable(Vars* p);
    void WriteVariable(Vars* p, float value);
    // Text of a string element, or of a script string value the element
    // evaluates to; empty otherwise. Valid until the next evaluation.
    std::string EvalString(Vars* pool);
    ExpElement* operator[](int i);
    int ParamCount() const;

    void ToText(std::string& out) const;
    std::string Text() const;
    void Destroy();
    void SetParents();

    // Call rewriting for built-ins with a preprocess step.
    void MakeFunction(const char* name, int32_t prec);
    void AppendParam(ExpElement* tree);
    void TakeParams(std::vector<ExpElement*>& list);
};

struct OperatorRow {
    const char* name;
    int32_t precedence;
    float (*infix)(ExpElement* l, ExpElement* r, Vars* pool);
    float (*prefix)(ExpElement* l, ExpElement* r, Vars* pool);
    float (*postfix)(ExpElement* l, ExpElement* r, Vars* pool);
    bool (*check)(ExpElement* e);
};
constexpr int kOperatorCount = 16;
extern const OperatorRow OperatorTable[kOperatorCount];

// Parses a whole text. The tree is always written (null for an empty text).
// With a source name, an error box ends the program (exit 3); without one
// (console, watch window) the parse just fails.
bool ExprParse(const char* text, ExpElement*& tree, cRuleSet* ruleSet, const char* sourceName,
               unsigned firstLine);
// The check pass alone, for trees that a built-in's preprocess step moves
// out of the call it rewrites (they are checked where they now stand).
bool ExprCheckTree(ExpElement* tree, cRuleSet* ruleSet);
// The description of the last failed parse (also for check-pass failures).
const std::string& ExprLastError();

// Limits that keep hostile text from exhausting the stack.
constexpr int kExprMaxDepth = 512;

// Developer switches.
extern bool TraceFlag;
extern int32_t DebugCounter;
extern bool StepOverFlag;
inline bool ScriptDebugOutputOn() { return TraceFlag || DebugCounter <= 0; }
// A console line printed only while tracing or debug output is on.
void ScriptTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ScriptTraceColour(uint32_t colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A console line printed always.
void ScriptPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ScriptPrintColour(uint32_t colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A console line printed always, as it stands: no format, and no cut
// below the caller's own limit (debug output holds up to 19,999
// characters).
void ScriptPrintText(const char* text);
// Extra indent for console lines (event nesting).
extern int EventDepth;

// Hook for a test or tool that wants every console line (also those the
// host receives). Null: none.
using ScriptConsoleTap = void (*)(const char* line);
void SetScriptConsoleTap(ScriptConsoleTap tap);
