#pragma once
// Built-in functions. Each function a script can call is one cFunction
// descriptor in BuiltinRegistry; the parser finds calls by name (first entry
// wins) and resolves overloads forward through later entries of the same
// name; the evaluator runs the chosen descriptor's Execute. Upper modules
// (value objects, the built-in library of the game) register theirs at
// start-up after the core built-ins, in catalogue order.
// Main thread only; the registry is read-only once the game runs.

#include <cstdint>
#include <string>
#include <vector>

#include "script/vars.h"

class ExpElement;
class cRuleSet;

// Parameter kind masks: which root elements a parameter accepts.
enum : uint32_t {
    kKindLiteral = 1,   // number or named constant
    kKindText = 2,      // string literal, variable or computed
    kKindName = 4,      // variable or this
    kKindComputed = 8,  // operator or call
    kMaskNumber = 13,
    kMaskAny = 15,
    kMaskText = 2,
    kMaskName = 4,
    kMaskNoLiteral = 12,
};

struct cSignature {
    int32_t count = 0;  // -1 any number, -2 any even number
    uint32_t masks[12] = {};
};

class cFunction {
public:
    virtual ~cFunction() = default;
    virtual float Execute(ExpElement* E, Vars* pool);
    virtual const cSignature* Signature();
    virtual const char* Name() { return "skip"; }
    virtual bool Check(ExpElement* E, cRuleSet* ruleSet);
    virtual bool HasPreprocess() { return false; }
    virtual bool Preprocess(ExpElement* E, cRuleSet* ruleSet);
};

// A built-in made of a name, a signature and a plain function: the form the
// built-in tables use.
using BuiltinBody = float (*)(ExpElement* E, Vars* pool);
class cSimpleFunction : public cFunction {
public:
    cSimpleFunction(const char* name, std::initializer_list<uint32_t> masks, BuiltinBody body);
    // Special counts (-1 any, -2 pairs).
    cSimpleFunction(const char* name, int32_t specialCount, BuiltinBody body);
    float Execute(ExpElement* E, Vars* pool) override { return body_(E, pool); }
    const cSignature* Signature() override { return &sig_; }
    const char* Name() override { return name_; }

private:
    const char* name_;
    cSignature sig_;
    BuiltinBody body_;
};

void RegisterBuiltin(cFunction* fn);
const std::vector<cFunction*>& BuiltinRegistry();
cFunction* FindBuiltin(const char* name);
cFunction* FindNextOverload(cFunction* fn);
// Registers the 53 core built-ins once (idempotent); the full catalogue
// starts with them.
void RegisterCoreBuiltins();
constexpr int kCoreBuiltinCount = 53;
// Clears the registry (program exit, tests).
void ClearBuiltinRegistry();

// Root-element kind bits of a parameter tree.
uint32_t ParamKindBits(const ExpElement* e);
// Overload test of a call (count and kinds). On failure `badParam` is the
// 1-based parameter number refused.
bool SignatureAccepts(const cSignature* sig, ExpElement* call, unsigned& badParam);

// Script error boxes (shown only while the parameter-check counter is 0 or
// below; callers test ParamCheckSilent first).
bool ParamCheckSilent();
void ScriptError(ExpElement* E, Vars* pool, int paramIndex, const char* message);
void ScriptAssertError(ExpElement* E, Vars* pool);
// A script error that is not about one built-in's argument (event nesting
// too deep, loop limits): the rule lines and the description.
void ScriptErrorText(const char* message);

// Limits that stop runaway scripts with a script error instead of a hang.
extern uint32_t ScriptWhileLimit;      // rounds of one while call
extern int32_t ScriptEventDepthLimit;  // events nested on the stack

// Script value objects (strings, vectors, rotations, colours) belong to the
// value module above; it installs this interface. Without it, string
// literals evaluate to 0 and the readers fall back to plain numbers.
class ScriptValueObjects {
public:
    virtual ~ScriptValueObjects() = default;
    virtual Vars* NewString(const char* text) = 0;
    virtual bool StringText(Vars* object, std::string& text) = 0;
    virtual bool VectorOf(Vars* object, float out[3]) = 0;
    virtual bool RotationOf(Vars* object, float out[3]) = 0;
    virtual bool ColourOf(Vars* object, float out[4]) = 0;
};
void SetScriptValueObjects(ScriptValueObjects* values);
ScriptValueObjects* GetScriptValueObjects();

// Argument readers.
ScriptVector __EVALVEC(ExpElement* E, Vars* pool, int i);
ScriptVector EvalRotationParam(ExpElement* E, Vars* pool, int i);
void __EVALCOL(ExpElement* E, Vars* pool, int i, float out[4]);
void EvalColor4Param(ExpElement* E, Vars* pool, float out[4]);

// The text of parameter i as written: a string literal's content or a
// variable's name without pool prefix; a number's "%G" text otherwise.
std::string ParamAsWritten(ExpElement* E, int i);
