#pragma once
// Parameter helpers shared by the families of built-in functions: the value
// of parameter i of a call, and the error about it (not shown while
// parameters are only being checked silently).

#include "script/expr.h"
#include "script/function.h"

inline float ParamValue(ExpElement* E, Vars* pool, int i) { return (*E)[i]->Evaluate(pool, true); }
inline void ParamFail(ExpElement* E, Vars* pool, int i, const char* message) {
    if (!ParamCheckSilent()) ScriptError(E, pool, i, message);
}

// The truth values a built-in function gives back.
inline constexpr float kScriptTrue = 1.0f;
inline constexpr float kScriptFalse = 0.0f;
